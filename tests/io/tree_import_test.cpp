/*
 * Imports mind maps and outlines through a fake host, from the bytes of a file to the new project
 * that opens, and checks that a failed import leaves the open project as it was. A test starts
 * from the demo project that init() opens, then plants bytes in the host, calls the import and
 * settles the host before reading anything. Results come from the global state S and from the
 * host's toast and store, so the fixture must set both up before each test and drop them after.
 * Trees are compared as one nested string, which covers labels, parents and the order of children
 * together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/save.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "fixture_file.hpp"
#include "host/FakeHost.hpp"
#include "io/projectfile.hpp"
#include "io/tree.hpp"
#include "io/tree_json.hpp"
#include "ui/shell.hpp"

namespace cv {
namespace {

std::string fixture(const std::string& name) { return readFixture("tree/" + name); }

std::string repeat(std::string_view part, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += part;
  return out;
}

// A host whose random numbers run out: an exception in the middle of a build.
struct FailingHost : FakeHost {
  // With left at 30, thirty draws pass and the next one throws, which stops a build halfway. A
  // negative value never throws, and the counter is negative again after the one failure.
  int left = -1;
  double random() override {
    if (left >= 0 && left-- == 0) throw std::runtime_error("sem números");
    return FakeHost::random();
  }
};

// The page started on the fake host with the demo project open.
struct TreeImportTest : ::testing::Test {
  FailingHost fake;
  // The host goes in before init(), which needs it for the start of the page. The fresh State
  // keeps anything from an earlier test out.
  void SetUp() override {
    setHost(&fake);
    S = State{};
    init();
    fake.settle();
  }
  // The fake host dies with the fixture while S and the host pointer are global, so both are
  // cleared here.
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
  // The whole toast is compared, so a message with a button or any other addition fails the check.
  bool toasted(std::string_view message) { return fake.html["toast"] == "<span>" + esc(message) + "</span>"; }
  // A file chosen for the tree import.
  void importFile(const std::string& name, const std::string& bytes) {
    fake.html["toast"].clear();
    // The bytes are captured by value because the host keeps this handler after importFile has
    // returned.
    fake.onReadFile = [bytes](int) { return Reply{true, bytes, {}}; };
    PickedFile f;
    f.name = name;
    importTreeFile(f);
    fake.settle();
  }
  // The open project as a tree: "Root(Child(Grandchild),Child)", children in
  // the order of their links.
  std::string outline(const Entity& e) {
    // Follows the links that start at e and calls itself for each end. The parenthesis is opened
    // by the first child and closed only if there was one. There is no guard against cycles, so
    // use it on trees only.
    std::string s = e.label;
    bool first = true;
    for (const Link& l : S.P->links) {
      if (l.a != e.id) continue;
      s += (first ? "(" : ",") + outline(*E(l.b));
      first = false;
    }
    return first ? s : s + ")";
  }
  // The import puts the root first, so the entity at 0 is where the outline starts. An empty
  // project gives an empty string.
  std::string outline() { return S.P->ents.empty() ? "" : outline(S.P->ents.at(0)); }
  const Entity* named(std::string_view label) {
    for (const Entity& e : S.P->ents)
      if (e.label == label) return &e;
    return nullptr;
  }
  // In a tree every topic but the root has one incoming link, so the first match is the only one.
  // Null means an unknown label or the root.
  const Link* linkTo(std::string_view label) {
    const Entity* e = named(label);
    for (const Link& l : S.P->links)
      if (e && l.b == e->id) return &l;
    return nullptr;
  }
};

TEST_F(TreeImportTest, EveryFormatBecomesANewProject) {
  const std::string demoId = S.P->id;
  const std::string demo = fake.store[demoId];
  struct Case {
    const char* file;
    std::string bytes;
    std::string name, outline;
  };
  // CASO.MD shows that the case of the extension does not matter, and the .xml entry that OPML is
  // recognised under that name too. In the last one the project takes the title while the root
  // keeps its own text.
  const Case cases[] = {
      {"operacao.mm", fixture("operacao.mm"), "Operação Vereda",
       "Operação Vereda(Joana Prado 529.982.247-25(Conta 12345-6),Galpão alugado em Campinas,"
       "Transportadora Rio Claro 11.222.333/0001-81)"},
      {"caso.opml", fixture("caso.opml"), "Caso Ribeirão",
       "Caso Ribeirão(Carlos Menezes(Celular 11987654321),Padaria Aurora,Lívia Santos)"},
      {"CASO.MD", fixture("caso.md"), "Caso Ribeirão",
       "Caso Ribeirão(Pessoas(Carlos Menezes,Lívia Santos),Empresas(Padaria Aurora,Transportadora Rio "
       "Claro))"},
      {"notas.txt", "Origem\n\tDestino", "Origem", "Origem(Destino)"},
      {"mapa.xml", fixture("caso.opml"), "Caso Ribeirão",
       "Caso Ribeirão(Carlos Menezes(Celular 11987654321),Padaria Aurora,Lívia Santos)"},
      {"arvore.json", R"({"title":"Árvore","root":{"text":"A","children":[{"t":"B"}]}})", "Árvore", "A(B)"},
  };
  std::size_t listed = S.list.size();
  for (const Case& c : cases) {
    importFile(c.file, c.bytes);
    ASSERT_NE(S.P->id, demoId) << c.file;
    EXPECT_EQ(S.P->name, c.name) << c.file;
    EXPECT_EQ(outline(), c.outline) << c.file;
    // Each import adds one project to the list, so the expected size grows by one per round and
    // earlier imports stay listed.
    EXPECT_EQ(S.list.size(), ++listed) << c.file;
    EXPECT_TRUE(fake.store.count(S.P->id)) << c.file;
    const std::size_t n = S.P->ents.size();
    // A tree of n topics has n - 1 links, so a lost or doubled link shows at once, whatever the
    // file.
    EXPECT_EQ(S.P->links.size(), n - 1) << c.file;
    EXPECT_TRUE(
        toasted(std::to_string(n) +
                " tópicos importados. Os vínculos da árvore entram como \"pendente de confirmação\" (ou "
                "provável/possível, se o traço indicava). Revise tipos e graus."))
        << c.file << ": " << fake.html["toast"];
    for (const Entity& e : S.P->ents) {
      EXPECT_EQ(e.src, std::string("Importado de ") + c.file);
      ASSERT_TRUE(e.x && e.y);
      EXPECT_TRUE(std::isfinite(*e.x) && std::isfinite(*e.y));
    }
    for (const Link& l : S.P->links) {
      EXPECT_EQ(l.g, "pend");
      EXPECT_EQ(l.arrow, "none");
      EXPECT_EQ(l.src, std::string("Importado de ") + c.file);
    }
    EXPECT_EQ(S.vis.E.size(), n);
  }
  EXPECT_EQ(fake.store[demoId], demo);  // the project open before is untouched

  // The toast stays up 8 seconds.
  importFile("notas.txt", "A");
  // 7900 and 200 milliseconds add up to 8100, so the two checks stand on either side of the 8
  // seconds.
  fake.advance(7900);
  EXPECT_FALSE(fake.attrs.count("toast hidden"));
  fake.advance(200);
  EXPECT_TRUE(fake.attrs.count("toast hidden"));
}

TEST_F(TreeImportTest, DocumentsInTopicsMakePeopleAndCompanies) {
  struct Case {
    const char* topic;  // a JSON topic
    const char* type;
    const char* cpf;
    const char* cnpj;
  };
  // A punctuated document is taken as written, even when its check digits are wrong, while bare
  // digits must pass the check, or phone and protocol numbers would become people and companies.
  // If both kinds occur, the company's wins unless the topic states a type. A stated type takes
  // only its own kind of document, and an unknown one falls back to outro.
  const Case cases[] = {
      {R"({"t":"Joana Prado 529.982.247-25"})", "pessoa", "529.982.247-25", ""},
      {R"({"t":"Joana Prado 52998224725"})", "pessoa", "529.982.247-25", ""},  // bare, valid
      {R"({"t":"Celular 11987654321"})", "outro", "", ""},                     // bare, not a CPF
      {R"({"t":"Conta 123.456.789-00"})", "pessoa", "123.456.789-00", ""},     // punctuated: as written
      {R"({"t":"Transportadora 11.222.333/0001-81"})", "empresa", "", "11.222.333/0001-81"},
      {R"({"t":"11222333000181"})", "empresa", "", "11.222.333/0001-81"},
      {R"({"t":"Protocolo 11222333000182"})", "outro", "", ""},
      {R"({"t":"CNPJ 11.222.333/0001-81 e CPF 529.982.247-25"})", "empresa", "", "11.222.333/0001-81"},
      {R"({"t":"Sócia 529.982.247-25","tp":"empresa"})", "empresa", "", ""},
      {R"({"t":"11.222.333/0001-81 529.982.247-25","type":"pessoa"})", "pessoa", "529.982.247-25", ""},
      {R"({"t":"Placa 529.982.247-25","type":"veiculo"})", "veiculo", "", ""},
      {R"({"t":"Nave","type":"nave"})", "outro", "", ""},
      {R"({"t":"Nave","type":3})", "outro", "", ""},
      {R"({"t":"x529.982.247-25"})", "outro", "", ""},  // inside a word
      {R"({"t":"529.982.247-255"})", "outro", "", ""},  // one digit too many
  };
  for (const Case& c : cases) {
    importFile("t.json", std::string(R"({"text":"Raiz","c":[)") + c.topic + "]}");
    ASSERT_EQ(S.P->ents.size(), 2u) << c.topic;
    // The topic under test is the only child of Raiz, so it comes second, after the root.
    const Entity& e = S.P->ents.at(1);
    EXPECT_EQ(e.t, c.type) << c.topic;
    EXPECT_EQ(e.f.get("cpf"), c.cpf) << c.topic;
    EXPECT_EQ(e.f.get("cnpj"), c.cnpj) << c.topic;
  }
}

TEST_F(TreeImportTest, EdgesGiveGradeArrowLabelAndValue) {
  struct Case {
    const char* lk;
    const char* g;
    const char* arrow;
    std::optional<double> val;
    const char* lab;
  };
  // The line style gives the grade: dash is prov, dot is poss, and anything else stays pend. An
  // unknown arrow counts as none. An amount in the text becomes the value and the label is left
  // empty, while "R$ a combinar" has no number and stays a label. In "R$2.000 em 2024" the dot
  // separates thousands, and the year is not read.
  const Case cases[] = {
      {R"({"s":"dash"})", "prov", "none", {}, ""},
      {R"({"s":"dot","a":"fwd"})", "poss", "fwd", {}, ""},
      {R"({"s":"solid","a":"back"})", "pend", "back", {}, ""},
      {R"({"a":"both","t":"sócio"})", "pend", "both", {}, "sócio"},
      {R"({"a":"left"})", "pend", "none", {}, ""},
      {R"({"t":"R$ 1.500,00"})", "pend", "none", 1500, ""},
      {R"({"t":"pagou R$2.000 em 2024"})", "pend", "none", 2000, ""},
      {R"({"t":"R$ a combinar"})", "pend", "none", {}, "R$ a combinar"},
      {R"("dash")", "pend", "none", {}, ""},  // not an object: no edge
  };
  for (const Case& c : cases) {
    // The edge is pasted in as raw JSON, so a case can also give something that is not an object.
    importFile("t.json", std::string(R"({"text":"A","c":[{"t":"B","lk":)") + c.lk + "}]}");
    const Link* l = linkTo("B");
    ASSERT_TRUE(l) << c.lk;
    EXPECT_EQ(l->g, c.g) << c.lk;
    EXPECT_EQ(l->arrow, c.arrow) << c.lk;
    EXPECT_EQ(l->val, c.val) << c.lk;
    EXPECT_EQ(l->lab, c.lab) << c.lk;
    EXPECT_EQ(l->k, "outro") << c.lk;
  }
}

TEST_F(TreeImportTest, NameNoteAndTheirCuts) {
  // 119 letters leave room for exactly one UTF-16 unit. An accented letter fits, but the emoji
  // needs two, and since half of it would be broken text it is left out whole.
  const std::string a119(119, 'a');
  struct Case {
    const char* file;
    std::string json;
    std::string name;
  };
  // The name comes from the first of these that is not blank: title, name, the root's text, the
  // file name, a fixed default. A root without text does not borrow its child's, so the fifth case
  // takes the file name.
  const Case cases[] = {
      {"f.json", R"({"title":"T","name":"N","text":"X"})", "T"},
      {"f.json", R"({"name":"N","root":{"text":"X"}})", "N"},
      {"f.json", R"({"title":" ","root":{"t":"X"}})", "X"},
      {"f.json", R"({"title":7,"text":"X"})", "7"},
      {"f.json", R"({"root":{"c":[{"t":"X"}]}})", "f.json"},
      {"", R"({"root":{"c":[]}})", "Mapa importado"},
      // Cut at 120 UTF-16 units: the accented letter at 120 stays whole.
      {"f.json", R"({"text":")" + a119 + R"(çã"})", a119 + "ç"},
      {"f.json", R"({"text":")" + a119 + R"(😀"})", a119},
  };
  for (const Case& c : cases) {
    // The tree is handed over directly, without a file, so that an empty file name can be tried as
    // well. The JSON must be valid here, as the result is dereferenced unchecked.
    importTreeObj(treeFromJson(*parseJson(c.json)), {c.file});
    fake.settle();
    EXPECT_EQ(S.P->name, c.name) << c.json;
    EXPECT_EQ(S.P->ents.at(0).src, std::string("Importado de ") + (*c.file ? c.file : "mapa")) << c.json;
  }

  // Each "é" is two bytes in UTF-8, so keeping 20000 of them shows that the limit counts
  // characters and not bytes.
  const std::string longNote = repeat("é", 20005);
  importFile("n.json", R"({"text":"A","note":")" + longNote + R"("})");
  EXPECT_EQ(S.P->ents.at(0).note, repeat("é", 20000));
  importFile("n.json", R"({"text":"A","n":"curta"})");
  EXPECT_EQ(S.P->ents.at(0).note, "curta");
}

TEST_F(TreeImportTest, LargeAndDeepTreesAreCut) {
  // 6000 topics under one root are cut to 5000 plus the root, and the message reports what was
  // kept, not what the file held.
  importFile("grande.txt", "Raiz\n" + repeat("  tópico\n", 6000));
  EXPECT_EQ(S.P->ents.size(), 5001u);
  EXPECT_EQ(S.P->links.size(), 5000u);
  EXPECT_TRUE(
      toasted("5001 tópicos importados. Os vínculos da árvore entram como \"pendente de confirmação\" (ou "
              "provável/possível, se o traço indicava). Revise tipos e graus."));
  // Spread out, not piled up.
  double minX = 1e9, maxX = -1e9;
  for (const Entity& e : S.P->ents) {
    minX = std::min(minX, *e.x);
    maxX = std::max(maxX, *e.x);
  }
  EXPECT_GT(maxX - minX, 600);

  // 50 nested topics leave 41 entities: the root and 40 levels below it. Deeper ones are dropped
  // and the import still succeeds.
  importFile("fundo.mm", "<map>" + repeat("<node TEXT=\"n\">", 50) + repeat("</node>", 50) + "</map>");
  EXPECT_EQ(S.P->ents.size(), 41u);
}

// What must leave the open project, its selection, what is visible, the undo
// stack and the pending save exactly as they were.
TEST_F(TreeImportTest, AFailureLeavesTheOpenProjectAsItWas) {
  const std::string openId = S.P->id;
  const Entity& first = S.P->ents.at(0);
  S.sel.insert("e:" + first.id);
  // The edit leaves a save waiting, which S.saveNow shows. A failed import must neither drop it
  // nor run it early.
  mutate([&] { E(first.id)->label = "Editado"; });
  ASSERT_TRUE(S.saveNow);
  // The pointer is kept beside the project's text, so replacing the project by an equal copy would
  // be noticed too.
  const auto P = S.P;
  const std::string project = saveProject(*S.P);
  const IdSet sel = S.sel, visE = S.vis.E, visL = S.vis.L;
  // The generation tells whether what is visible was worked out again, even if the outcome were
  // the same.
  const std::uint64_t gen = S.vis.gen;
  const std::size_t undo = S.undo.size(), listed = S.list.size(), stored = fake.store.size();
  // Two messages for two situations: the bytes could not be parsed, or they were parsed but held
  // no topic. Valid JSON such as 42 or a list belongs to the second.
  const std::string unreadable = "Não foi possível ler o mapa.", empty = "Mapa sem conteúdo.";

  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    std::string toast;
  };
  const Case cases[] = {
      {"malformed xml", "a.opml", R"(<opml><body><outline text="a"></wrong></body></opml>)", unreadable},
      {".mm without a root topic", "a.mm", "<map></map>", unreadable},
      {"invalid json", "a.json", R"({"text":"A",)", unreadable},
      {"binary as .mm", "a.mm", std::string("\x50\x4b\x03\x04\x00\x00\xff\xfe", 8), unreadable},
      {"binary as .opml", "a.opml", std::string("\x00\x01\x02<\x80", 5), unreadable},
      {"binary as .json", "a.json", std::string("\x1f\x8b\x08\x00", 4), unreadable},
      {"billion laughs", "a.mm", fixture("billion-laughs.mm"), unreadable},
      {"external entity", "a.opml", fixture("external-entity.opml"), unreadable},
      {"10000 levels of .mm", "a.mm", "<map>" + repeat("<node>", 10000) + repeat("</node>", 10000) + "</map>",
       unreadable},
      {"10000 levels of json", "a.json", repeat(R"({"c":[)", 10000) + repeat("]}", 10000), unreadable},
      {"json array", "a.json", R"([{"text":"A"}])", empty},
      {"json scalar", "a.json", "42", empty},
      {"json without a topic", "a.json", R"({"nome":"x"})", empty},
      {"empty markdown", "a.md", "", empty},
      {"blank text", "a.txt", "  \n\t\n", empty},
      {"opml without outlines", "a.opml", "<opml><head><title>T</title></head><body></body></opml>", empty},
  };
  auto expectAsBefore = [&](const std::string& why) {
    EXPECT_EQ(S.P, P) << why;
    EXPECT_EQ(saveProject(*S.P), project) << why;
    EXPECT_EQ(S.sel, sel) << why;
    EXPECT_EQ(S.vis.E, visE) << why;
    EXPECT_EQ(S.vis.L, visL) << why;
    EXPECT_EQ(S.vis.gen, gen) << why;
    EXPECT_EQ(S.undo.size(), undo) << why;
    EXPECT_TRUE(S.saveNow) << why;
    EXPECT_EQ(S.list.size(), listed) << why;
    EXPECT_EQ(fake.store.size(), stored) << why;
  };
  for (const Case& c : cases) {
    importFile(c.file, c.bytes);
    EXPECT_TRUE(toasted(c.toast)) << c.name << ": " << fake.html["toast"];
    expectAsBefore(c.name);
  }
  // Nothing of the declared entities reaches any text.
  EXPECT_EQ(fake.html["toast"].find("lol"), std::string::npos);

  // The store refuses the new project.
  fake.dbFailWrites = true;
  importFile("a.md", "# A\n- b");
  EXPECT_TRUE(toasted("Não foi possível guardar o projeto importado neste computador."));
  fake.dbFailWrites = false;
  expectAsBefore("store refuses");

  // An exception in the middle of the build (ids and positions draw random
  // numbers).
  fake.left = 30;
  importFile("a.md", "# A\n" + repeat("- b\n", 40));
  fake.left = -1;
  EXPECT_TRUE(toasted("Erro inesperado: sem números")) << fake.html["toast"];
  expectAsBefore("exception");

  // The pending save still writes the open project, edit included.
  fake.advance(kSaveDelayMs);
  EXPECT_EQ(loadProject(fake.store[openId])->ents.at(0).label, "Editado");
}

TEST_F(TreeImportTest, APendingEditIsSavedBeforeTheNewProjectOpens) {
  const std::string demoId = S.P->id;
  S.P->name = "Editado";
  save();
  // The clock is not moved on between save() and the import, so the import itself has to write the
  // waiting edit before it replaces the open project.
  importFile("a.md", "# A\n- b");
  EXPECT_NE(S.P->id, demoId);
  EXPECT_EQ(loadProject(fake.store[demoId])->name, "Editado");
}

TEST_F(TreeImportTest, ProjectFilesAndTreesFindTheirWay) {
  // A project file chosen as a mind map opens as a project.
  const std::string demoName = S.P->name;
  // The content decides, not the menu the file came through: a JSON file with a project inside is
  // opened as one and gets the suffix of an imported copy.
  importFile("caso.json", exportEnvelope());
  EXPECT_EQ(S.P->name, demoName + " (importado)");
  EXPECT_TRUE(toasted("Projeto importado: " + demoName + " (importado)"));
  importFile("caso.json", R"({"fmt":"corvela","id":"p2","name":"Bare","ents":{},"links":{}})");
  EXPECT_EQ(S.P->name, "Bare");

  // A tree opened as a project file is imported as a tree.
  struct Case {
    const char* json;
    std::string outline;
  };
  // Four places where the root topic may sit: under root, at the top level, under map.root and
  // under project. The last one looks like a project wrapper, so the inside must be examined
  // before choosing.
  const Case trees[] = {
      {R"({"root":{"text":"A","c":[{"t":"B"}]}})", "A(B)"},
      {R"({"text":"A","children":[{"text":"B"}]})", "A(B)"},
      {R"({"map":{"root":{"t":"A"}}})", "A"},
      {R"({"project":{"text":"A"}})", "A"},
  };
  for (const Case& c : trees) {
    fake.onPick = [](std::string_view, bool) {
      return Reply{true, R"([{"name":"arvore.json","type":"","size":1}])", {}};
    };
    fake.onReadFile = [json = std::string(c.json)](int) { return Reply{true, json, {}}; };
    Event e;
    e.type = "click";
    // This goes through the button for opening files, so it covers the way from the project reader
    // to the tree import.
    e.target = "btnOpenFile";
    dispatch(e);
    fake.settle();
    EXPECT_EQ(outline(), c.outline) << c.json;
    EXPECT_EQ(S.P->ents.at(0).src, "Importado de arvore.json") << c.json;
  }
}

TEST_F(TreeImportTest, ImportDialogChoice) {
  Event open;
  open.type = "click";
  open.target = "btnImport";
  dispatch(open);
  fake.settle();
  const std::string& m = fake.html["mcard"];
  const std::size_t at = m.find("data-act=\"impTree\"");
  ASSERT_NE(at, std::string::npos);
  // The cut runs from the attribute to the end of the tag, so a disabled attribute after it would
  // make the texts differ.
  EXPECT_EQ(m.substr(at, m.find('>', at) - at), "data-act=\"impTree\"");  // not disabled
  std::string accept;
  // The filter is copied out while the picker runs and compared later, once the host has settled
  // and the import is complete.
  fake.onPick = [&](std::string_view a, bool) {
    accept = a;
    return Reply{true, R"([{"name":"operacao.mm","type":"","size":1}])", {}};
  };
  fake.onReadFile = [](int) { return Reply{true, fixture("operacao.mm"), {}}; };
  Event choose;
  choose.type = "click";
  choose.act = "impTree";
  dispatch(choose);
  fake.settle();
  EXPECT_EQ(accept, ".json,.mm,.opml,.xml,.md,.txt");
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_EQ(S.P->name, "Operação Vereda");
}

}  // namespace
}  // namespace cv
