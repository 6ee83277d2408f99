/*
 * Exports and imports project files through the page's own dialogs on a fake host, plain and
 * password-protected, and checks what reaches downloads, store and screen. An export wraps the
 * open project in an envelope, and with a password seals that envelope under a derived key; an
 * import goes the other way and opens the result as a project. The tests share the global S and
 * the fake host, whose events must settle before results are read. Failed imports are judged by
 * comparing a snapshot taken before with the state after.
 */
#include <gtest/gtest.h>

#include <utility>

#include "core/json.hpp"
#include "core/save.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "fixture_file.hpp"
#include "host/FakeHost.hpp"
#include "host/NativeCrypto.hpp"
#include "io/projectfile.hpp"
#include "ui/shell.hpp"

namespace cv {
namespace {

// A protected file written without the page, as another program would.
std::string sealNative(const std::string& json, const std::string& password, int iter,
                       std::string salt = "0123456789abcdef", std::string iv = "0123456789ab") {
  // Derives the key with PBKDF2 and seals with AES-GCM, without going through the fake host, so
  // files can be made even while its crypto is off. The default salt has 16 bytes and the IV 12,
  // the same lengths the page writes.
  const std::string sealed = crypto::aesGcmSeal(crypto::pbkdf2Sha256(password, salt, iter), iv, json);
  // The count is written into the file because a reader needs it to derive the same key. The
  // format member comes first, which the syntax case of the damaged files relies on.
  return R"({"format":"corvela-cripto","v":1,"kdf":"PBKDF2-SHA256","iter":)" + std::to_string(iter) +
         R"(,"alg":"AES-256-GCM","salt":")" + b64(salt) + R"(","iv":")" + b64(iv) + R"(","data":")" +
         b64(sealed) + R"("})";
}

// Gives the member as JSON text, so a string keeps its quotes. Both unparseable text and an absent
// member give an empty result; text that does parse must hold an object.
std::string member(const std::string& objectJson, const std::string& key) {
  auto v = parseJson(objectJson);
  const json::value* m = v ? v->get_object().if_contains(key) : nullptr;
  return m ? stringify(*m) : "";
}

// The page started on the fake host with the demo project open.
struct ProjectFileTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override {
    // The host has to be in place before init starts the page, and S is reset so that nothing
    // carries over from an earlier test.
    setHost(&fake);
    S = State{};
    init();
    fake.settle();
  }
  void TearDown() override {
    S = State{};
    // The fake is a member of this fixture and dies after TearDown, so the global pointer to it
    // must be dropped here.
    setHost(nullptr);
  }
  // Returns once the fake host has settled. Tests that need the moment in between, such as a key
  // still being derived, call dispatch themselves.
  void send(Event ev) {
    dispatch(ev);
    fake.settle();
  }
  void click(std::string act, std::string target = {}) {
    Event e;
    e.type = "click";
    e.act = std::move(act);
    e.target = std::move(target);
    send(e);
  }
  void field(std::string type, std::string b, std::string value) {
    Event e;
    e.type = std::move(type);
    e.b = e.target = std::move(b);
    e.value = std::move(value);
    send(e);
  }
  // Compares the whole toast, unlike a search for a part. An earlier toast with the same text
  // would match too, so loops over cases clear it first.
  bool toasted(std::string_view message) { return fake.html["toast"] == "<span>" + esc(message) + "</span>"; }
  void clearToast() { fake.html["toast"].clear(); }

  // The export dialog filled in and confirmed; the file written, if any.
  std::optional<FakeHost::Download> exportFile(std::optional<std::pair<std::string, std::string>> passwords) {
    // The count before tells a new download from an old one: when it has not grown, the export was
    // refused and the result is empty.
    const std::size_t before = fake.downloads.size();
    exportProjectDlg();
    fake.settle();
    if (passwords) {
      // Protection is switched on before the passwords are typed, in the order a user would do it.
      field("change", "xpProt", "true");
      field("input", "xpPw1", passwords->first);
      field("input", "xpPw2", passwords->second);
    }
    click("xpGo");
    if (fake.downloads.size() == before) return std::nullopt;
    return fake.downloads.back();
  }
  // A file opened as the projects panel's button opens it; the password
  // typed when one is asked for.
  void openFile(const std::string& bytes, std::optional<std::string> password = {}) {
    fake.onPick = [](std::string_view, bool) { return Reply{true, R"([{"name":"caso.corvela","type":"","size":1}])", {}}; };
    // The bytes are captured by value because this handler stays installed in the fake after
    // openFile returns.
    fake.onReadFile = [bytes](int) { return Reply{true, bytes, {}}; };
    click("", "btnOpenFile");
    // Without a password the prompt, if any, is left open for the test to deal with. With one, a
    // file refused before the prompt leaves no dialog to type into, so damaged and good files can
    // share this call.
    if (!password || !S.overlay.modalOpen) return;
    field("input", "prompt", *password);
    click("dlgYes");
  }

  // What an import that fails must leave alone.
  struct Before {
    std::string open;
    std::size_t listed, stored, undo;
  };
  // Records the open project's id and three sizes, not contents; it must be called before the
  // import under test.
  Before before() { return {S.P->id, S.list.size(), fake.store.size(), S.undo.size()}; }
  void expectUntouched(const Before& b, const std::string& why) {
    EXPECT_EQ(S.P->id, b.open) << why;
    EXPECT_EQ(S.list.size(), b.listed) << why;
    EXPECT_EQ(fake.store.size(), b.stored) << why;
    EXPECT_EQ(S.undo.size(), b.undo) << why;
    // A failed import may leave neither a derived key nor a dialog behind.
    EXPECT_TRUE(fake.keys.empty()) << why;
    EXPECT_FALSE(S.overlay.modalOpen) << why;
  }
};

TEST_F(ProjectFileTest, EnvelopeCarriesTheProjectWithTheViewOnScreen) {
  // Set on S alone, not on the project, so the envelope shows which of the two views it takes.
  S.view = {12.5, -3, 0.75};
  // 1234 ms on the fake clock becomes 00:00:01.234 on the first day of 2026 in the envelope.
  fake.clock = 1234;
  const std::string stored = saveProject(*S.P);
  const std::string env = exportEnvelope();
  Project withView = *S.P;
  withView.view = S.view;
  // An exact text match, so the order of the members counts too.
  EXPECT_EQ(env, R"({"format":"corvela","exported":"2026-01-01T00:00:01.234Z","app":"1.9.8-beta","project":)" +
                     saveProject(withView) + "}");
  EXPECT_EQ(member(member(env, "project"), "view"), R"({"x":12.5,"y":-3,"k":0.75})");
  EXPECT_EQ(saveProject(*S.P), stored);  // the open project itself is unchanged
}

TEST_F(ProjectFileTest, PlainExportDownloadsTheEnvelope) {
  const auto file = exportFile(std::nullopt);
  ASSERT_TRUE(file);
  // The name is put in capitals without accents, with underscores between words. The time is
  // local, three hours behind UTC: midnight on 1 January reads as 21:00 on 31 December.
  EXPECT_EQ(file->name, "EXEMPLO_DADOS_FICTICIOS_20251231_2100.corvela");
  EXPECT_EQ(file->mime, "application/json");
  // The envelope contains the time of export, so this second one is equal only while the fake
  // clock stands still.
  EXPECT_EQ(file->bytes, exportEnvelope());
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_TRUE(toasted("Projeto exportado."));
}

TEST_F(ProjectFileTest, ProtectedFileGivesBackEveryMember) {
  const std::string rich = readFixture("project-rich.json");
  S.P = std::make_shared<Project>(*loadProject(rich));
  // The export writes the view on screen, so it must be the file's own view for the final
  // comparison to hold. The fixture has to contain a view.
  S.view = *S.P->view;
  // Spaces at both ends and a letter beyond ASCII go through sealing and opening alike.
  const std::string password = "  Sênha com brancos  ";
  const auto file = exportFile(std::make_pair(password, password));
  ASSERT_TRUE(file);
  EXPECT_TRUE(fake.keys.empty());  // the key is forgotten once used

  auto w = parseJson(file->bytes);
  ASSERT_TRUE(w && w->is_object());
  std::vector<std::string> keys;
  for (const auto& kv : w->get_object()) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "v", "kdf", "iter", "alg", "salt", "iv", "data"}));
  EXPECT_EQ(member(file->bytes, "format"), "\"corvela-cripto\"");
  EXPECT_EQ(member(file->bytes, "iter"), "600000");
  EXPECT_EQ(unb64(w->get_object().at("salt").get_string())->size(), 16u);
  EXPECT_EQ(unb64(w->get_object().at("iv").get_string())->size(), 12u);
  // Salt and IV are fresh for every file.
  const auto again = exportFile(std::make_pair(password, password));
  ASSERT_TRUE(again);
  EXPECT_NE(member(again->bytes, "salt"), member(file->bytes, "salt"));
  EXPECT_NE(member(again->bytes, "iv"), member(file->bytes, "iv"));

  // The rich project's id is not stored here: it keeps id and name.
  openFile(file->bytes, password);
  EXPECT_TRUE(toasted("Projeto importado: Operação Ônix — “núcleo” financeiro 😀"));
  ASSERT_TRUE(fake.store.count("p1x9k2m4q7r"));
  Project back = *loadProject(fake.store["p1x9k2m4q7r"]);
  Project orig = *loadProject(rich);
  // The import sets a new update time, so it is evened out before the comparison.
  back.updated = orig.updated;
  // The import logs the file and stamps what it brought; all else is the file's.
  ASSERT_EQ(back.cust.size(), 1u);
  EXPECT_EQ(back.cust[0].k, "projeto");
  back.cust.clear();
  // Checks the stamp and clears it in one go, bringing the entity back to what the file held.
  for (Entity& e : back.ents) EXPECT_EQ(std::exchange(e.org, {}), "c1");
  for (Link& l : back.links) {
    EXPECT_EQ(std::exchange(l.org, {}), "c1");
    for (TxLine& t : l.tx) t.org.clear();
  }
  // Comparing the saved texts covers all that saveProject writes, without naming the members one
  // by one.
  EXPECT_EQ(saveProject(back), saveProject(orig));
  EXPECT_EQ(S.P->id, "p1x9k2m4q7r");
  EXPECT_TRUE(fake.keys.empty());
  // The password went nowhere but the key derivation.
  auto has = [&](const std::string& s) { return s.find("Sênha") != std::string::npos; };
  for (const auto& p : fake.patches) EXPECT_FALSE(has(p)) << p;
  for (const auto& [id, rec] : fake.store) EXPECT_FALSE(has(rec));
  for (const auto& [k, v] : fake.local) EXPECT_FALSE(has(v));
  for (const auto& e : fake.errors) EXPECT_FALSE(has(e));
}

TEST_F(ProjectFileTest, PasswordRules) {
  struct Case {
    std::string pw1, pw2;
    bool crypto;
    const char* toast;  // null: exported
  };
  // The length is counted in characters, not bytes: seven accented letters are refused and eight
  // pass. Two empty passwords agree with each other and so fail on length.
  const Case cases[] = {
      {"áéíóúãõ", "áéíóúãõ", true, "A senha precisa ter pelo menos 8 caracteres."},  // 14 bytes, 7 characters
      {"áéíóúãõç", "áéíóúãõç", true, nullptr},
      {"12345678", "12345679", true, "As senhas não conferem."},
      {"", "", true, "A senha precisa ter pelo menos 8 caracteres."},
      {"12345678", "12345678", false, "Criptografia indisponível neste navegador."},
  };
  for (const Case& c : cases) {
    fake.cryptoOff = !c.crypto;
    clearToast();
    const auto file = exportFile(std::make_pair(c.pw1, c.pw2));
    if (c.toast) {
      EXPECT_FALSE(file) << c.pw1;
      EXPECT_TRUE(toasted(c.toast)) << c.pw1;
      EXPECT_TRUE(S.overlay.modalOpen) << c.pw1;  // the dialog stays for a correction
      // Closes the refused dialog so that the next case starts with a new one.
      click("dlgNo");
    } else {
      EXPECT_TRUE(file) << c.pw1;
    }
  }
}

TEST_F(ProjectFileTest, ExportPressedAgainWhileDerivingDoesNothing) {
  exportProjectDlg();
  field("change", "xpProt", "true");
  field("input", "xpPw1", "segredo123");
  field("input", "xpPw2", "segredo123");
  Event go;
  go.type = "click";
  go.act = "xpGo";
  // Sent without settling, so the second press arrives while the first derivation is still
  // pending.
  dispatch(go);
  dispatch(go);  // before the key arrives
  fake.settle();
  EXPECT_EQ(fake.downloads.size(), 1u);
  EXPECT_EQ(fake.derivations, 1);
  // Cancelled while deriving: nothing is written.
  exportProjectDlg();
  field("change", "xpProt", "true");
  field("input", "xpPw1", "segredo123");
  field("input", "xpPw2", "segredo123");
  dispatch(go);
  // This click cancels first and settles after, so the key arrives when the dialog is already
  // gone. The count stays at the one download from the first half, and the late key must be
  // dropped.
  click("dlgNo");
  EXPECT_EQ(fake.downloads.size(), 1u);
  EXPECT_TRUE(fake.keys.empty());
}

TEST_F(ProjectFileTest, ANativelyProtectedFileOpensAndAWrongPasswordIsRefused) {
  const std::string env = exportEnvelope();
  // Uses 1000 rounds where the page writes 600000, so the file opens only if the count is taken
  // from the file.
  const std::string file = sealNative(env, "correta!", 1000);
  const Before b = before();
  openFile(file, "errada!!");
  EXPECT_TRUE(toasted("Senha incorreta ou arquivo corrompido."));
  expectUntouched(b, "wrong password");
  openFile(file, std::nullopt);
  click("dlgNo");  // the prompt cancelled: nothing said, nothing done
  expectUntouched(b, "cancelled");
  // The single derivation belongs to the wrong password; cancelling the prompt derives nothing.
  EXPECT_EQ(fake.derivations, 1);
  openFile(file, "correta!");
  EXPECT_EQ(S.list.size(), b.listed + 1);
  // The envelope holds the demo project, whose id is already taken, so the import becomes a
  // renamed copy.
  EXPECT_EQ(S.P->name, "Exemplo — dados fictícios (importado)");
}

TEST_F(ProjectFileTest, DamagedProtectedFiles) {
  const std::string good = sealNative(exportEnvelope(), "senha123", 1000);
  auto w = *parseJson(good);
  // Gives a copy of the good file with one member replaced, or removed when no value is passed;
  // the good file itself stays as it was.
  auto with = [&](const char* key, std::optional<json::value> v) {
    json::object o = w.get_object();
    if (v) {
      o[key] = *v;
    } else {
      o.erase(key);
    }
    return stringify(o);
  };
  auto flipped = [&](const char* key, bool last) {
    std::string bytes = *unb64(w.get_object().at(key).get_string());
    // Changes one bit of the decoded bytes and encodes them again, so the Base64 stays valid and
    // the damage is found by the decryption alone. In the data, the last byte belongs to the GCM
    // tag.
    bytes[last ? bytes.size() - 1 : 0] ^= 1;
    return with(key, json::value(b64(bytes)));
  };
  const std::string wrong = "Senha incorreta ou arquivo corrompido.";
  const std::string notJson = "Arquivo inválido (não é JSON).";
  const std::string notOurs = "Formato não reconhecido. Para mapas em árvore use Importar → Mapa mental.";
  struct Case {
    const char* name;
    std::string file;
    std::string toast;
    bool derives;
  };
  // The last column tells the two kinds of refusal apart. Malformed members are turned down before
  // any key is derived, such as 15 bytes of data, less than the 16-byte tag. Well-formed but
  // altered ones, such as 1001 rounds for 1000, are found out after one derivation. The syntax
  // case replaces index 9, the colon after "format", with a comma.
  const Case cases[] = {
      {"ciphertext", flipped("data", false), wrong, true},
      {"tag", flipped("data", true), wrong, true},
      {"salt", flipped("salt", false), wrong, true},
      {"iv", flipped("iv", false), wrong, true},
      {"iter altered", with("iter", json::value(1001)), wrong, true},
      {"data under 16 bytes", with("data", json::value(b64("0123456789abcde"))), wrong, false},
      {"data missing", with("data", std::nullopt), wrong, false},
      {"salt missing", with("salt", std::nullopt), wrong, false},
      {"iv empty", with("iv", json::value("")), wrong, false},
      {"data not Base64", with("data", json::value("@@@@AAAAAAAAAAAAAAAAAAAAAAAA")), wrong, false},
      {"salt not Base64", with("salt", json::value("QUJD")), wrong, true},  // valid after all: "ABC"
      {"iv bad length", with("iv", json::value("QUJ")), wrong, false},
      {"iter zero", with("iter", json::value(0)), wrong, false},
      {"iter negative", with("iter", json::value(-5)), wrong, false},
      {"iter fraction", with("iter", json::value(1.5)), wrong, false},
      {"iter text", with("iter", json::value("1000")), wrong, false},
      {"iter two billion", with("iter", json::value(2000000000)), wrong, false},
      {"iter beyond int", with("iter", json::value(1e300)), wrong, false},
      {"format byte changed", with("format", json::value("corvela-criptp")), notOurs, false},
      {"syntax", good.substr(0, 9) + "," + good.substr(10), notJson, false},
      {"truncated", good.substr(0, good.size() / 2), notJson, false},
  };
  for (const Case& c : cases) {
    clearToast();
    const Before b = before();
    // The fake's counter runs on through the cases, so the difference is what this case added.
    const int derived = fake.derivations;
    openFile(c.file, "senha123");
    EXPECT_TRUE(toasted(c.toast)) << c.name << ": " << fake.html["toast"];
    EXPECT_EQ(fake.derivations - derived, c.derives ? 1 : 0) << c.name;
    expectUntouched(b, c.name);
  }
  // A missing count is the old default.
  json::object old = parseJson(sealNative(exportEnvelope(), "senha123", 250000))->get_object();
  // Sealed with 250000 rounds and then stripped of the count, so it opens only if the reader falls
  // back to that same number.
  old.erase("iter");
  openFile(stringify(old), "senha123");
  EXPECT_EQ(S.P->name, "Exemplo — dados fictícios (importado)");
}

TEST_F(ProjectFileTest, WhatIsNotAProjectFile) {
  const std::string notJson = "Arquivo inválido (não é JSON).";
  const std::string notOurs = "Formato não reconhecido. Para mapas em árvore use Importar → Mapa mental.";
  // The first two fail to parse; the rest are valid JSON of the wrong shape, down to an envelope
  // whose inner project has another fmt. The garbage needs its length of 12 spelled out, because
  // it begins with a zero byte that would otherwise end the string at once.
  const std::pair<std::string, std::string> cases[] = {
      {"", notJson},
      {std::string("\x00\xff\x10\x80garbage\x01", 12), notJson},
      {"null", notOurs},
      {"5", notOurs},
      {"\"x\"", notOurs},
      {"[]", notOurs},
      {"{}", notOurs},
      {R"({"format":"corvela"})", notOurs},
      {R"({"project":5})", notOurs},
      {R"({"fmt":"corvela","ents":{}})", notOurs},
      {R"({"format":"corvela","project":{"fmt":"outro","ents":{},"links":{}}})", notOurs},
  };
  for (const auto& [file, message] : cases) {
    clearToast();
    const Before b = before();
    openFile(file);
    EXPECT_TRUE(toasted(message)) << file;
    expectUntouched(b, file);
  }
  // A file the browser could not read is not JSON either.
  fake.onReadFile = [](int) { return Reply{false, {}, "NotReadableError"}; };
  clearToast();
  // The picker still answers as the last openFile set it up, so a file is chosen and the reading
  // is what fails.
  click("", "btnOpenFile");
  EXPECT_TRUE(toasted(notJson));
}

TEST_F(ProjectFileTest, ImportsMakeNewProjectsAndKeepWhatTheyDoNotKnow) {
  const std::string demoId = S.P->id;
  // Kept as text, to show that the stored original does not change by a single byte.
  const std::string demo = fake.store[demoId];

  // The same project again: a new id and name, the original untouched.
  openFile(exportEnvelope());
  EXPECT_NE(S.P->id, demoId);
  EXPECT_EQ(S.P->name, "Exemplo — dados fictícios (importado)");
  EXPECT_EQ(fake.store[demoId], demo);

  // A bare record of a newer version, members unknown at every level; an id
  // that is not a text gets a fresh one.
  const std::string newer =
      R"({"id":5,"name":"Novo","fmt":"corvela","v":2,"ents":{"a":{"id":"a","t":"pessoa","label":"A","zz":[1,{"b":2}]}},)"
      R"("links":{},"futuro":{"x":true}})";
  openFile(newer);
  EXPECT_TRUE(toasted("Projeto importado: Novo"));
  // The number 5 must not be turned into the text "5" and used as an id.
  EXPECT_NE(S.P->id, "5");
  EXPECT_FALSE(S.P->id.empty());
  const std::string rec = fake.store[S.P->id];
  EXPECT_EQ(member(rec, "futuro"), R"({"x":true})");
  EXPECT_EQ(member(member(member(rec, "ents"), "a"), "zz"), R"([1,{"b":2}])");
  // The record keeps its own version number, along with the members unknown here.
  EXPECT_EQ(member(rec, "v"), "2");
  EXPECT_EQ(member(rec, "id"), "\"" + S.P->id + "\"");
}

TEST_F(ProjectFileTest, APendingEditIsSavedBeforeTheImportedProjectOpens) {
  const std::string demoId = S.P->id;
  S.P->name = "Editado";
  save();  // waiting for its 450 ms
  openFile(R"({"fmt":"corvela","id":"novo","name":"Outro","ents":{},"links":{}})");
  EXPECT_EQ(S.P->id, "novo");
  // The edit must reach the demo's own record, although another project is open by then.
  EXPECT_EQ(loadProject(fake.store[demoId])->name, "Editado");
}

TEST_F(ProjectFileTest, AStoreThatRefusesTheImportIsReported) {
  fake.dbFailWrites = true;
  const Before b = before();
  openFile(R"({"fmt":"corvela","id":"novo","name":"Outro","ents":{},"links":{}})");
  EXPECT_TRUE(toasted("Não foi possível guardar o projeto importado neste computador."));
  EXPECT_EQ(S.P->id, b.open);
  // The project may be listed and opened only once the store has taken it.
  EXPECT_EQ(S.list.size(), b.listed);
  EXPECT_EQ(fake.html["projList"].find("Outro"), std::string::npos);
}

TEST_F(ProjectFileTest, WithoutWebCrypto) {
  fake.cryptoOff = true;
  const Before b = before();
  // No password is passed, and no dialog may be left open afterwards: the refusal comes in place
  // of the password prompt.
  openFile(sealNative(exportEnvelope(), "senha123", 1000));
  EXPECT_TRUE(toasted("Este navegador não permite descriptografar aqui."));
  expectUntouched(b, "no crypto");
}

TEST_F(ProjectFileTest, ImportDialogAndProjectsMenu) {
  click("", "btnImport");
  const std::string& m = fake.html["mcard"];
  for (const char* title : {"Tabela (extrato, transações, ligações, sócios)", "RIF do COAF", "Projeto Corvela",
                            "Mapa mental (árvore)", "Extrair de texto com IA"})
    EXPECT_NE(m.find(esc(title)), std::string::npos) << title;
  std::string accept;
  fake.onPick = [&](std::string_view a, bool) {
    accept = a;
    // An empty list stands for a picker closed without a choice; the kinds of file offered have
    // been noted by then.
    return Reply{true, "[]", {}};
  };
  click("impProject");
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_EQ(accept, ".corvela,.json");

  // "Exportar projeto…" of another project opens it first.
  const std::string demoId = S.P->id;
  openFile(R"({"fmt":"corvela","id":"outro","name":"Outro","ents":{},"links":{}})");
  ASSERT_EQ(S.P->id, "outro");
  Event opts;
  opts.type = "click";
  opts.act = "projOpts";
  opts.id = demoId;
  send(opts);
  Event item;
  item.type = "click";
  item.act = "menu";
  // The entry is chosen by its number in the menu, so a change in the menu's order changes what is
  // pressed here.
  item.id = "2";
  send(item);
  EXPECT_EQ(S.P->id, demoId);
  EXPECT_NE(fake.html["mcard"].find("Exportar projeto"), std::string::npos);
}

}  // namespace
}  // namespace cv
