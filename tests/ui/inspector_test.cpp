/*
 * Checks the inspector panel: what it shows for a selection and how its controls change entities
 * and links. The InspTest cases make entities on the fake page, render, select by keys made of e:
 * or l: and an id, then edit or click and compare the project, the undo stack or the page's HTML.
 * Two of them compare the small redraws done while typing with a full rendering, which has to give
 * the same HTML. The setPath test needs neither page nor project.
 */
#include <algorithm>

#include "core/selection.hpp"
#include "core/undo.hpp"
#include "ui/binding.hpp"
#include "ui/inspector.hpp"
#include "ui_fixture.hpp"

namespace cv {
namespace {

struct InspTest : UiTest {
  std::string pInsp() { return fake.html["pInsp"]; }
  bool has(const std::string& text) { return pInsp().find(text) != std::string::npos; }
};

TEST_F(InspTest, ViewFollowsTheSelection) {
  const std::string a = makeEnt("pessoa", "Ana").id;
  const std::string b = makeEnt("empresa", "ACME").id;
  const std::string l = makeLink(a, b, "transf", [](Link& x) { x.val = -1500; }).id;
  renderAll();
  // The volume adds values without their sign, so -1500 shows as 1.500,00; the link's own field
  // further down keeps the minus.
  EXPECT_TRUE(has("<span>Volume financeiro</span><span>R$\u00A01.500,00</span>"));
  EXPECT_TRUE(has("2 (2 visíveis)"));
  select({"e:" + a});
  EXPECT_TRUE(has("id=\"iLabel\" data-b=\"label\" value=\"Ana\""));
  EXPECT_TRUE(has("Dados do RIF e cadastrais (0/"));
  EXPECT_TRUE(has("Vínculos (1)"));
  select({"l:" + l});
  EXPECT_TRUE(has("id=\"iVal\" data-b=\"val\" data-k=\"money\" inputmode=\"decimal\" value=\"-1.500\""));
  select({"e:" + a, "l:" + l});
  EXPECT_TRUE(has("Grau dos 1 vínculo(s)"));
  EXPECT_FALSE(has("Mesclar entidades"));
  // A key whose entity does not exist counts as no selection, and the project's view comes back.
  select({"e:gone"});
  EXPECT_TRUE(has("Volume financeiro"));
}

TEST_F(InspTest, ClearingAndFormattingOnCommit) {
  const std::string a = makeEnt("pessoa", "Ana", {{{"cpf", "52998224725"}}}, [](Entity& e) { e.note = "x"; }).id;
  const std::string c = makeEnt("empresa", "ACME").id;
  const std::string l = makeLink(a, c, "transf", [](Link& x) {
                          x.val = 10;
                          x.note = "n";
                        }).id;
  renderAll();
  select({"l:" + l});
  struct Case {
    const char* target;
    const char* b;
    const char* k;
    const char* typed;
    const char* shown;  // the control's value after the commit, when reset
  } linkCases[] = {
      {"iVal", "val", "money", "1.234,56", "1.234,56"},
      {"iCnt", "cnt", "int", "12 ops", nullptr},
      {"iLNote", "note", "", "", nullptr},
  };
  for (const auto& c : linkCases) {
    // After typing and commit, 1.234,56 is stored as 1234.56 and 12 ops as 12; a case without a
    // shown text leaves the control's value unchecked.
    edit(c.target, c.b, {c.typed}, c.k);
    if (c.shown) EXPECT_EQ(fake.values[c.target], c.shown) << c.b;
  }
  const Link& L = *S.P->links.find(l);
  EXPECT_EQ(L.val, 1234.56);
  EXPECT_EQ(L.cnt, 12);
  EXPECT_EQ(L.note, "");
  // An emptied amount becomes no value, not zero, and is written to the saved project as null.
  edit("iVal", "val", {""}, "money");
  EXPECT_EQ(S.P->links.find(l)->val, std::nullopt);
  EXPECT_NE(saveProject(*S.P).find("\"val\":null"), std::string::npos);

  select({"e:" + a});
  edit("iF-cpf", "f.cpf", {"11144477735"});
  EXPECT_EQ(S.P->ents.find(a)->f.get("cpf"), "111.444.777-35");
  EXPECT_EQ(fake.values["iF-cpf"], "111.444.777-35");
  edit("iF-cpf", "f.cpf", {""});
  // An emptied document field loses its key altogether, while an emptied note stays as an empty
  // string.
  EXPECT_FALSE(S.P->ents.find(a)->f.find("cpf"));
  edit("iNote", "note", {""});
  EXPECT_EQ(S.P->ents.find(a)->note, "");

  select({"e:" + c});
  struct Money {
    const char* typed;
    const char* stored;
  } capital[] = {{"1.000", "R$\u00A01.000,00"}, {"  não informado ", "não informado"}};
  // In a moneytxt field, text that reads as an amount is stored as formatted currency; other text
  // is kept, with the blanks around it removed.
  for (const auto& m : capital) {
    edit("iF-capital", "f.capital", {m.typed}, "moneytxt");
    EXPECT_EQ(S.P->ents.find(c)->f.get("capital"), m.stored) << m.typed;
    EXPECT_EQ(fake.values["iF-capital"], m.stored);
  }
}

TEST_F(InspTest, OneUndoStepPerCommittedEdit) {
  const std::string a = makeEnt("pessoa", "Ana").id;
  renderAll();
  select({"e:" + a});
  edit("iLabel", "label", {});
  EXPECT_EQ(S.undo.size(), 0u);
  // Two inputs before one commit give one step, which goes back to the text before the first of
  // them.
  edit("iLabel", "label", {"Anab", "Anabela"});
  EXPECT_EQ(S.undo.size(), 1u);
  EXPECT_EQ(S.P->ents.find(a)->label, "Anabela");
  // Same text committed again: no step.
  edit("iLabel", "label", {"Anabela"});
  EXPECT_EQ(S.undo.size(), 1u);
  undo();
  EXPECT_EQ(S.P->ents.find(a)->label, "Ana");
}

TEST_F(InspTest, TypingRedrawsOncePerFrameWithoutRebuildingThePanel) {
  const std::string a = makeEnt("pessoa", "Ana").id;
  renderAll();
  select({"e:" + a});
  const std::string panel = pInsp();
  fake.patches.clear();
  Event e;
  e.b = "label";
  e.target = "iLabel";
  e.type = "focusin";
  dispatch(e);
  e.type = "input";
  // The three inputs fall within one frame; the project has the last text at once, while the node
  // is drawn a single time for all of them.
  for (const char* v : {"A", "An", "Ann"}) {
    e.value = v;
    dispatch(e);
  }
  EXPECT_EQ(S.P->ents.find(a)->label, "Ann");
  fake.advance(16);
  int nodeRedraws = 0;
  for (const auto& p : fake.patches) {
    nodeRedraws += p.starts_with("htmlAt gNodes/");
    // A rebuilt panel would replace the field being typed in, and with it the caret.
    EXPECT_NE(p, "html pInsp");
    EXPECT_NE(p, "html gNodes");
  }
  EXPECT_EQ(nodeRedraws, 1);
  EXPECT_NE(fake.html["gNodes"].find(">Ann<"), std::string::npos);
}

TEST_F(InspTest, NodeRedrawLeavesThePageAsAFullRender) {
  const std::string a = makeEnt("conta", "Conta 1").id;
  const std::string b = makeEnt("pessoa", "Bia").id;
  const std::string c = makeEnt("pessoa", "Caio").id;
  const std::string ab = makeLink(a, b, "transf", [&](Link& l) {
    l.arrow = "fwd";
    // The transaction line names a as its holder, so this link's drawing has to follow a's label;
    // the link to c has no such line and is expected to stay untouched.
    l.tx = {TxLine{.d = "2026-01-02", .v = 50, .h = "RIF nº 1 · idx 2", .cd = "D", .tit = a}};
  }).id;
  const std::string bc = makeLink(a, c, "parente").id;
  renderAll();
  select({"e:" + a});
  edit("iLabel", "label", {});
  fake.patches.clear();
  Event e;
  e.b = "label";
  e.target = "iLabel";
  e.type = "input";
  // The second text holds markup characters, so the partial and the full drawing must escape them
  // alike.
  for (const char* v : {"Conta X", "Conta <Y>"}) {
    e.value = v;
    dispatch(e);
    fake.advance(16);
  }
  e.b = "note";
  e.target = "iNote";
  e.value = "nota & mais";
  dispatch(e);
  fake.advance(16);
  // Copied before the full rendering below writes over the same entries; equal contents afterwards
  // mean that the partial redraws left nothing stale in them.
  const auto live = fake.html;
  const auto liveCls = fake.classes;
  const auto redrawn = [&](const std::string& what) {
    return std::find(fake.patches.begin(), fake.patches.end(), what) != fake.patches.end();
  };
  EXPECT_TRUE(redrawn("htmlAt gNodes/" + a));
  EXPECT_TRUE(redrawn("htmlAt gLinks/" + ab));  // its text names the holder
  EXPECT_FALSE(redrawn("htmlAt gLinks/" + bc));
  EXPECT_FALSE(redrawn("html gNodes"));
  EXPECT_TRUE(redrawn("htmlAt entList/" + a));
  renderAll(true);
  EXPECT_EQ(fake.html["gNodes"], live.at("gNodes"));
  EXPECT_EQ(fake.html["gLinks"], live.at("gLinks"));
  EXPECT_EQ(fake.html["entList"], live.at("entList"));
  EXPECT_EQ(fake.classes, liveCls);
}

TEST_F(InspTest, TypeChangeGivesANewCodeOnlyForANewPrefix) {
  const std::string a = makeEnt("pessoa", "Ana", {{{"cpf", "52998224725"}}}).id;
  renderAll();
  select({"e:" + a});
  const std::string code = S.P->ents.find(a)->code;
  // Type and code change in one undo step. The label and the fields stay, the CPF included,
  // although the type is now empresa.
  ev("change", "iType", "empresa");
  const Entity& e = *S.P->ents.find(a);
  EXPECT_EQ(e.t, "empresa");
  EXPECT_NE(e.code, code);
  EXPECT_TRUE(e.code.starts_with("E-")) << e.code;
  EXPECT_EQ(e.label, "Ana");
  EXPECT_EQ(e.f.get("cpf"), "529.982.247-25");
  EXPECT_EQ(S.undo.size(), 1u);
  // Written directly, so that the code already has the prefix of outro before the type changes;
  // its number must then survive.
  S.P->ents.find(a)->code = "O-7";
  ev("change", "iType", "outro");
  EXPECT_EQ(S.P->ents.find(a)->code, "O-7");
}

TEST_F(InspTest, LinkControls) {
  const std::string x = makeEnt("pessoa", "X").id;
  const std::string y = makeEnt("pessoa", "Y").id;
  const std::string l = makeLink(x, y, "transf", [](Link& k) { k.val = 100; }).id;
  renderAll();
  select({"l:" + l});
  const auto before = flowDir(*S.P->links.find(l));
  // Exchanging the ends alone would reverse the flow; the arrow turns to back with them, so
  // flowDir gives the same answer as before.
  click("iSwap");
  const Link& L = *S.P->links.find(l);
  EXPECT_EQ(L.a, y);
  EXPECT_EQ(L.b, x);
  EXPECT_EQ(L.arrow, "back");
  EXPECT_EQ(flowDir(L), before);
  click("pInsp", "iGrade", "poss");
  click("pInsp", "iArrow", "both");
  ev("change", "iKind", "pix");
  EXPECT_EQ(L.g, "poss");
  EXPECT_EQ(L.arrow, "both");
  EXPECT_EQ(L.k, "pix");
  EXPECT_EQ(S.undo.size(), 4u);
  EXPECT_TRUE(has("data-id=\"poss\" title=\"Hipótese plausível, com base limitada.\" class=\"on\""));
}

TEST_F(InspTest, MergeAsksFirstAcrossDifferentDocuments) {
  const std::string a = makeEnt("pessoa", "Ana", {{{"cpf", "52998224725"}}}).id;
  const std::string b = makeEnt("pessoa", "Ana S.", {{{"cpf", "11144477735"}}}).id;
  const std::string c = makeEnt("pessoa", "Ana Souza").id;
  renderAll();
  struct Case {
    std::vector<std::string> sel;
    bool asks;
  } cases[] = {{{"e:" + a, "e:" + c}, false}, {{"e:" + a, "e:" + b}, true}};
  // c has no CPF and merges at once; b has a different one and needs an answer. a comes first in
  // both selections and is the entity that remains.
  for (const auto& cs : cases) {
    const std::string before = saveProject(*S.P);
    select(cs.sel);
    click("mMerge");
    EXPECT_EQ(S.overlay.modalOpen, cs.asks);
    if (cs.asks) {
      EXPECT_NE(fake.html["mcard"].find("Documentos diferentes"), std::string::npos);
      click("modal", "dlgNo");
      EXPECT_EQ(saveProject(*S.P), before);
      click("mMerge");
      click("modal", "dlgYes");
    }
    EXPECT_EQ(std::vector<std::string>(S.sel.begin(), S.sel.end()), std::vector<std::string>{"e:" + a});
    EXPECT_NE(fake.html["toast"].find("Entidades mescladas."), std::string::npos);
  }
  EXPECT_EQ(S.P->ents.size(), 1u);
  // Takes back the second merge only: a and b return, c stays merged.
  undo();
  EXPECT_EQ(S.P->ents.size(), 2u);
}

TEST_F(InspTest, BulkEdits) {
  const std::string a = makeEnt("pessoa", "A").id;
  const std::string b = makeEnt("pessoa", "B").id;
  const std::string l1 = makeLink(a, b).id;
  const std::string l2 = makeLink(b, a).id;
  renderAll();
  select({"e:" + a, "e:" + b, "l:" + l1, "l:" + l2});
  click("pInsp", "mGrade", "coinc");
  // The text is trimmed and, like the grade, goes to the links; the selected entities keep their
  // empty source.
  ev("input", "mSrc", "  Relatório 5 ");
  click("mSrcOk");
  click("mPin");
  for (const auto& id : {l1, l2}) {
    EXPECT_EQ(S.P->links.find(id)->g, "coinc");
    EXPECT_EQ(S.P->links.find(id)->src, "Relatório 5");
  }
  EXPECT_TRUE(S.P->ents.find(a)->pin && S.P->ents.find(b)->pin);
  EXPECT_EQ(S.P->ents.find(a)->src, "");
  click("mUnpin");
  EXPECT_FALSE(S.P->ents.find(a)->pin || S.P->ents.find(b)->pin);
  // Grade, source, pinning and unpinning make one step each, however many items were selected.
  EXPECT_EQ(S.undo.size(), 4u);
  click("mDel");
  EXPECT_TRUE(S.P->ents.empty() && S.P->links.empty());
}

TEST_F(InspTest, PhotoIsResizedOrRefused) {
  const std::string a = makeEnt("pessoa", "Ana").id;
  renderAll();
  select({"e:" + a});
  // The fake page answers the stages of the import in turn: picking, reading, resizing. The resize
  // hook notes the side it was asked for.
  fake.onPick = [](std::string_view, bool) { return Reply{true, R"([{"name":"f.png","type":"image/png","size":3}])"}; };
  fake.onReadFile = [](int) { return Reply{true, "PNG"}; };
  int side = 0;
  fake.onResize = [&](std::string_view, int s) {
    side = s;
    return Reply{true, "data:image/jpeg;base64,/9j/"};
  };
  click("iPhoto");
  EXPECT_EQ(side, 220);
  EXPECT_EQ(S.P->ents.find(a)->photo, "data:image/jpeg;base64,/9j/");
  EXPECT_TRUE(has("Trocar foto"));
  fake.onResize = [](std::string_view, int) { return Reply{false, "", "decode"}; };
  click("iPhoto");
  EXPECT_EQ(S.P->ents.find(a)->photo, "data:image/jpeg;base64,/9j/");
  EXPECT_NE(fake.html["toast"].find("Não foi possível ler a imagem."), std::string::npos);
  const auto steps = S.undo.size();
  click("iPhotoDel");
  EXPECT_FALSE(S.P->ents.find(a)->photo);
  EXPECT_EQ(S.undo.size(), steps + 1);
}

TEST(SetPath, ClearsByMember) {
  Entity e;
  Link l;
  e.f.set("cpf", "1");
  struct Case {
    const char* path;
    // Clearing works with an empty string as with a BVal that holds nothing. What is left depends
    // on the member: optional ones lose their value, plain strings become empty, and keys under f.
    // disappear.
    BVal v;
  } cases[] = {{"f.cpf", std::string()}, {"note", BVal()}, {"label", std::string()}};
  for (const auto& c : cases) setPath(e, c.path, c.v);
  EXPECT_FALSE(e.f.find("cpf"));
  // Index 0 is the alternative of a default-built BVal, so a missing key reads as nothing rather
  // than as an empty string.
  EXPECT_EQ(getPath(e, "f.cpf").index(), 0u);
  EXPECT_EQ(std::get<std::string>(getPath(e, "note")), "");
  l.val = 3;
  l.d1 = "2026-01-01";
  setPath(l, "val", std::string());
  setPath(l, "d1", BVal());
  setPath(l, "fls", BVal());
  EXPECT_EQ(l.val, std::nullopt);
  EXPECT_EQ(l.d1, std::nullopt);
  EXPECT_EQ(l.fls, "");
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

TEST_F(InspTest, EntityListWhileTypingEqualsAFullDrawing) {
  struct Case {
    const char* q;
    const char* sort;
    const char* typed;
  } cases[] = {
      {"", "vol", "Zé"},         // its entry alone
      {"an", "vol", "Ana Maria"}, // still matches
      {"an", "vol", "Bia"},       // leaves the matches
      {"", "name", "Aaron"},      // moves in the order
  };
  for (const auto& c : cases) {
    // A new project for each case, so that labels typed in an earlier one cannot match or sort
    // here.
    S.P = std::make_shared<Project>(newProject("Caso"));
    const std::string a = makeEnt("pessoa", "Ana").id;
    makeEnt("pessoa", "Caio");
    makeEnt("pessoa", "Anselmo");
    S.entList = {c.q, c.sort};
    renderAll();
    select({"e:" + a});
    Event e;
    e.type = "input";
    e.b = "label";
    e.target = "iLabel";
    e.value = c.typed;
    dispatch(e);
    fake.advance(16);
    const std::string live = fake.html["entList"];
    renderAll(true);
    EXPECT_EQ(fake.html["entList"], live) << c.q << " " << c.sort << " " << c.typed;
  }
}

}  // namespace
}  // namespace cv
