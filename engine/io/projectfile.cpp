/*
 * Writes and reads the application's project files, plain or protected by a password. Export wraps
 * the current project in a JSON envelope and, on request, encrypts it into a second JSON object
 * holding salt, iv and data. Import parses the text and looks at its `format`: a protected file
 * goes through a password prompt and decryption, and both kinds end in openDocument, which checks
 * the project, settles its id and creates it. Key derivation and ciphers answer through callbacks,
 * so what they need later is captured by value or held in shared pointers.
 */
#include "io/projectfile.hpp"

#include <array>
#include <boost/json/monotonic_resource.hpp>
#include <cmath>
#include <memory>
#include <new>

#include "core/json.hpp"
#include "core/model_json.hpp"
#include "core/state.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "io/files.hpp"
#include "io/tree_json.hpp"
#include "ui/dialogs.hpp"
#include "ui/projects.hpp"
#include "ui/shell.hpp"

namespace cv {

namespace {

// The tag size is the lower limit for sealed data: AES-GCM adds 16 bytes even to an empty text, so
// anything shorter cannot be whole.
constexpr std::size_t kSaltBytes = 16, kIvBytes = 12, kTagBytes = 16;

constexpr std::string_view kNotJson = "Arquivo inválido (não é JSON).";
constexpr std::string_view kNotRecognised =
    "Formato não reconhecido. Para mapas em árvore use Importar → Mapa mental.";

// A character's position is its 6-bit value. The encoder indexes this table and the decoder builds
// its reverse from it, so the two cannot drift apart.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What a protected file holds, decoded.
struct Sealed {
  std::string salt, iv, data;
  // Stays at this value when the file has no iteration count or a null one.
  int iter = kIterMissing;
};

// The wrapper's members; nothing when one is missing, not Base64, or out of
// its range: such a file is damaged, and is reported like a wrong password.
std::optional<Sealed> readSealed(const json::object& o) {
  // Missing, not a string and not Base64 all come out as nothing, so the check below treats them
  // alike.
  auto bytes = [&](std::string_view key) -> std::optional<std::string> {
    const json::value* v = o.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return unb64(v->get_string());
  };
  auto salt = bytes("salt"), iv = bytes("iv"), data = bytes("data");
  if (!salt || !iv || iv->empty() || !data || data->size() < kTagBytes) return std::nullopt;
  Sealed s{std::move(*salt), std::move(*iv), std::move(*data)};
  if (const json::value* v = o.if_contains("iter"); v && !v->is_null()) {
    if (!v->is_number()) return std::nullopt;
    const double n = v->to_number<double>();
    // Written as a negated range so that NaN fails too; the floor test turns away fractions such
    // as 1000.5. Checking before the cast keeps the conversion to int within range.
    if (!(n >= 1 && n <= kIterMax) || n != std::floor(n)) return std::nullopt;
    s.iter = static_cast<int>(n);
  }
  return s;
}

// Derives the key, runs `use` with its handle and forgets the key once `use`
// has answered, whatever happened.
void withKey(const std::string& password, const std::string& salt, int iter,
             std::function<void(const std::string& handle, Callback answer)> use,
             std::function<void(std::optional<std::string>)> done) {
  host().deriveKey(password, salt, iter, [use = std::move(use), done](const Reply& k) {
    if (!k.ok) return done(std::nullopt);
    const std::string handle = k.data;
    // `use` may throw before the host has taken the request, and then no answer would come to
    // release the key; the catch below does it.
    try {
      use(handle, [handle, done](const Reply& r) {
        // Released before `done` runs, so the key does not outlive its one use even if `done`
        // throws or takes long.
        host().forgetKey(handle);
        done(r.ok ? std::optional<std::string>(r.data) : std::nullopt);
      });
    } catch (...) {
      host().forgetKey(handle);
      throw;
    }
  });
}

// The callbacks hold `s`, which keeps iv and data alive across both waits. A failed derivation and
// a failed decryption both reach `done` as nothing. The plain bytes are decoded by the same text
// rule as an unprotected file.
void openSealed(std::shared_ptr<const Sealed> s, std::string password,
                std::function<void(std::optional<std::string>)> done) {
  withKey(
      password, s->salt, s->iter,
      [s](const std::string& handle, Callback answer) { host().aesDecrypt(handle, s->iv, s->data, std::move(answer)); },
      [done](std::optional<std::string> plain) {
        if (!plain) return done(std::nullopt);
        done(decodeText(std::move(*plain), TextRule::project));
      });
}

bool sameId(const std::string& id) {
  for (const auto& m : S.list)
    if (m.id == id) return true;
  return false;
}

// Whether a document that is not a project holds a mind-map tree.
bool looksLikeTree(const json::object& o) {
  // Looks at member names alone, either at the top or a `root` inside `map`; whether the tree is
  // usable is left to the tree importer.
  if (o.contains("root") || o.contains("children") || o.contains("text")) return true;
  const json::value* map = o.if_contains("map");
  return map && map->is_object() && map->get_object().contains("root");
}

// Steps 3 to 6 of opening: the project inside the (decrypted) document.
void openDocument(const json::value& doc, const std::optional<Received>& file) {
  // Accepts both the exported envelope, with the project under "project", and a bare project
  // object.
  const json::value* cand = &doc;
  if (doc.is_object())
    if (const json::value* p = doc.get_object().if_contains("project")) cand = p;
  const json::object* o = cand->if_object();
  const json::value* fmt = o ? o->if_contains("fmt") : nullptr;
  // When the document is not an object `fmt` is null, so the test stops before `o` is
  // dereferenced.
  if (!fmt || !fmt->is_string() || fmt->get_string() != "corvela" || !o->contains("ents") ||
      !o->contains("links")) {
    // Tried after the project test has failed, so a real project is not taken for a tree because
    // of a member's name.
    if (o && looksLikeTree(*o)) return importTreeObj(treeFromJson(*cand), file.value_or(Received{}));
    return toast(kNotRecognised);
  }
  Project p = *loadProject(*cand);
  // An id that is not a text would be stored under a key no read finds.
  const json::value* id = o->if_contains("id");
  if (!id || !id->is_string() || id->get_string().empty()) p.id = uid();
  // Importing a file whose project is already in the list makes a second project, with a new id
  // and a marked name, so the existing one keeps its id to itself.
  if (sameId(p.id)) {
    p.id = uid();
    p.name += " (importado)";
  }
  // Copied because `p` is moved away next and the success message still needs the name.
  const std::string name = p.name;
  // Everything in an imported file arrives through this import: its items
  // are stamped with the file's entry beside the origins they carry.
  auto built = std::make_shared<Project>(std::move(p));
  if (file) {
    // The items are taken out and put back inside the withCustody callback, so that they arrive
    // during the import it records. A moved-from map has no guaranteed content, hence the clear()
    // calls.
    RecordMap<Entity> ents = std::move(built->ents);
    RecordMap<Link> links = std::move(built->links);
    built->ents.clear();
    built->links.clear();
    // Lives until the end of this block, so it is gone before `*built` is moved into
    // createProject.
    StandIn standIn(built);
    withCustody("projeto", {*file}, "", [&](CustCounts&) {
      built->ents = std::move(ents);
      built->links = std::move(links);
    });
  }
  createProject(
      "", std::move(*built), [name](const Project&) { toast("Projeto importado: " + name); },
      [] { toast("Não foi possível guardar o projeto importado neste computador."); });
}

// A damaged wrapper (no `sealed`) is asked for its password all the same: a
// damaged file and a wrong password are reported alike.
void askAndOpen(std::shared_ptr<const Sealed> sealed, const std::optional<Received>& file) {
  // Asked before the prompt, so nobody types a password that could not be used.
  if (!host().hasCrypto()) return toast("Este navegador não permite descriptografar aqui.");
  promptDlg(
      "Projeto protegido", "Senha do arquivo", "",
      [sealed, file](std::optional<std::string> password) {
        // Nothing here means the prompt was cancelled, which ends the import silently.
        if (!password) return;
        if (!sealed) return toast(kWrongPassword);
        openSealed(sealed, std::move(*password), [file](std::optional<std::string> text) {
          if (!text) return toast(kWrongPassword);
          // Text that decrypts but is not JSON gets the same message as a wrong password. The
          // document uses a monotonic resource, which frees its memory in one go when the document
          // is destroyed.
          auto doc = parseJson(*text, json::make_shared_resource<json::monotonic_resource>());
          if (!doc) return toast(kWrongPassword);
          openDocument(*doc, file);
        });
      },
      "Abrir", "password");
}

// Assembled by hand without escaping, which holds because Base64 uses no character that JSON would
// escape. The iteration count is stored so that opening derives the key with the same number, and
// the `format` text must stay the one importProjectText compares.
std::string wrapperText(std::string_view salt, std::string_view iv, std::string_view sealed) {
  std::string out = "{\"format\":\"corvela-cripto\",\"v\":1,\"kdf\":\"PBKDF2-SHA256\",\"iter\":";
  out += std::to_string(kIterWrite);
  out += ",\"alg\":\"AES-256-GCM\",\"salt\":\"" + b64(salt) + "\",\"iv\":\"" + b64(iv) + "\",\"data\":\"";
  out += b64(sealed);
  out += "\"}";
  return out;
}

}  // namespace

// Three bytes become four characters: "Man" gives "TWFu". A remainder is padded with "=", so "M"
// gives "TQ==" and the length is a multiple of 4.
std::string b64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Through unsigned char, because a negative char would spread its sign bits over the
  // neighbouring bytes in the shifts.
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kB64[v >> 18];
    out += kB64[v >> 12 & 63];
    out += kB64[v >> 6 & 63];
    out += kB64[v & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest) {
    // One leftover byte gives two characters and "==", two give three characters and "=".
    const unsigned v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kB64[v >> 18];
    out += kB64[v >> 12 & 63];
    out += rest == 2 ? kB64[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// Strict decoding: a length that is not a multiple of 4, a foreign character, a line break or a
// misplaced "=" all give nothing. Empty input is valid and gives an empty string.
std::optional<std::string> unb64(std::string_view text) {
  if (text.size() % 4) return std::nullopt;
  static const auto table = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kB64[i])] = static_cast<signed char>(i);
    return t;
  }();
  std::size_t pad = 0;
  // At most two "=" are taken as padding; one anywhere else is not in the table and fails the
  // loop.
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  const std::size_t end = text.size() - pad;
  unsigned acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = table[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    // At most 12 bits are still pending at this point, so masking to 24 drops only bits already
    // written out.
    acc = (acc << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  // Padding leaves bits that must be zero in canonical Base64.
  if (acc & ((1u << bits) - 1)) return std::nullopt;
  return out;
}

// Needs an open project, as `S.P` is dereferenced unchecked; exportProjectDlg tests it first.
// kPlainFileStart leaves the JSON object open, and the last brace here closes it.
std::string exportEnvelope() {
  std::string out(kPlainFileStart);
  out += "\"exported\":";
  appendQuoted(out, isoUtc(host().epochMs()));
  out += ",\"app\":";
  appendQuoted(out, VERSION);
  out += ",\"project\":";
  Project& p = *S.P;
  // The file carries the view as it is on screen, not as last stored.
  const std::optional<View> stored = p.view;
  // The live project is changed for the length of the save, so its stored view is put back on both
  // ways out, also when saving throws.
  p.view = S.view;
  try {
    saveProjectTo(out, p);
  } catch (...) {
    p.view = stored;
    throw;
  }
  p.view = stored;
  out += '}';
  return out;
}

void encryptObj(std::string json, std::string password, std::function<void(std::optional<std::string>)> done) {
  // Fresh for each call: the salt gives the same password a different key per file, and GCM must
  // not see the same iv twice under one key.
  auto salt = host().randomBytes(kSaltBytes), iv = host().randomBytes(kIvBytes);
  // Shared so that the callback can be copied without copying the whole project text, and so that
  // the text survives until the key is ready.
  auto plain = std::make_shared<const std::string>(std::move(json));
  withKey(
      password, salt, kIterWrite,
      [iv, plain](const std::string& handle, Callback answer) { host().aesEncrypt(handle, iv, *plain, std::move(answer)); },
      [salt, iv, done](std::optional<std::string> sealed) {
        if (!sealed) return done(std::nullopt);
        done(wrapperText(salt, iv, *sealed));
      });
}

// Answers nothing for unreadable JSON, a damaged wrapper and a wrong password alike; the caller
// cannot tell them apart.
void decryptObj(std::string_view wrapperJson, std::string password,
                std::function<void(std::optional<std::string>)> done) {
  auto doc = parseJson(wrapperJson);
  auto sealed = doc && doc->is_object() ? readSealed(doc->get_object()) : std::nullopt;
  if (!sealed) return done(std::nullopt);
  openSealed(std::make_shared<const Sealed>(std::move(*sealed)), std::move(password), std::move(done));
}

void importProjectText(std::string text, const std::optional<Received>& file) {
  try {
    // `o`, `format` and `sealed` are read from this document, so it must stay in place until the
    // sealed parts have been copied out by readSealed.
    auto doc = parseJson(text, json::make_shared_resource<json::monotonic_resource>());
    text = std::string();  // the parsed document replaces it
    if (!doc) return toast(kNotJson);
    const json::object* o = doc->if_object();
    const json::value* format = o ? o->if_contains("format") : nullptr;
    if (!format || !format->is_string() || format->get_string() != "corvela-cripto")
      return openDocument(*doc, file);
    auto sealed = readSealed(*o);
    // A wrapper that could not be read is passed on as a null pointer, which askAndOpen
    // understands as damaged.
    askAndOpen(sealed ? std::make_shared<const Sealed>(std::move(*sealed)) : nullptr, file);
  } catch (const std::bad_alloc&) {
    toast("Memória insuficiente para abrir este arquivo.");
  }
}

// Reads the file under the project text rule and hands on both the text and the record of what was
// received, which openDocument later stamps on the items.
void importProjectFile(const PickedFile& file) {
  readReceived(
      file,
      [](std::optional<std::string> text, Received got) {
        if (!text) return toast(kNotJson);
        importProjectText(std::move(*text), got);
      },
      TextRule::project);
}

void exportProjectDlg() {
  if (!S.P) return;
  struct Form {
    bool protect = false, busy = false, closed = false;
    std::string pw1, pw2;
  };
  // Shared by the button, the input handler, the close handler and the pending encryption, which
  // may answer after the dialog has gone.
  auto form = std::make_shared<Form>();
  const std::string m =
      "<h2>Exportar projeto</h2><p class=\"fine\">Gera um arquivo .corvela com todo o projeto "
      "(entidades, vínculos, lançamentos, fotos, posições). Guarde em local seguro.</p>"
      "<label class=\"chk\"><input type=\"checkbox\" id=\"xpProt\" data-b=\"xpProt\">Proteger com senha "
      "(criptografia AES-256)</label><div id=\"xpPw\" class=\"grid2\" hidden>"
      "<input class=\"field\" type=\"password\" id=\"xpPw1\" data-b=\"xpPw1\" "
      "placeholder=\"Senha (mín. 8 caracteres)\" autocomplete=\"new-password\">"
      "<input class=\"field\" type=\"password\" id=\"xpPw2\" data-b=\"xpPw2\" placeholder=\"Repita a senha\" "
      "autocomplete=\"new-password\"></div><p class=\"fine\" id=\"xpNote\" hidden>Sem a senha não há como "
      "recuperar o conteúdo.</p><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button>"
      "<button class=\"btn primary\" data-act=\"xpGo\">Exportar</button></div>";
  auto finish = [form](const std::string& text) {
    // Closing the dialog while the key is being derived cancels the export: the finished file is
    // dropped instead of downloaded.
    if (form->closed) return;
    const std::string name = slug(S.P ? S.P->name : "") + "_" + stamp() + ".corvela";
    download({text, "application/json"}, name);
    closeModal();
    toast("Projeto exportado.");
  };
  auto go = [form, finish] {
    if (form->busy) return;  // a key is still being derived for the last press
    // Taken at the press, so edits made while the key is derived do not get into the file.
    std::string envelope = exportEnvelope();
    if (!form->protect) return finish(envelope);
    // Length is counted in UTF-16 units, so a character outside the basic plane, such as an emoji,
    // counts as two.
    if (utf16Length(form->pw1) < kMinPassword) return toast(kShortPassword);
    if (form->pw1 != form->pw2) return toast("As senhas não conferem.");
    if (!host().hasCrypto()) return toast("Criptografia indisponível neste navegador.");
    form->busy = true;
    encryptObj(std::move(envelope), form->pw1, [form, finish](std::optional<std::string> wrapper) {
      form->busy = false;
      if (!wrapper) return toast("Não foi possível proteger o arquivo.");
      finish(*wrapper);
    });
  };
  modal(m, false, {{"xpGo", go}, {"dlgNo", [] { closeModal(); }}});
  S.overlay.input = [form](const Event& ev) {
    if (ev.b == "xpProt") {
      form->protect = ev.value == "true";
      // The password fields and the warning about losing the password appear and disappear
      // together with the checkbox.
      for (const char* id : {"xpPw", "xpNote"}) {
        if (form->protect) {
          host().removeAttr(id, "hidden");
        } else {
          host().setAttr(id, "hidden", "");
        }
      }
      if (form->protect) host().focus("xpPw1");
    } else if (ev.b == "xpPw1") {
      form->pw1 = ev.value;
    } else if (ev.b == "xpPw2") {
      form->pw2 = ev.value;
    }
  };
  // Wipes the typed passwords and tells a pending `finish` to stop. An encryption already started
  // was given its own copy, so clearing here does not alter it.
  S.onModalClose = [form] {
    form->closed = true;
    form->pw1.clear();
    form->pw2.clear();
  };
}

}  // namespace cv
