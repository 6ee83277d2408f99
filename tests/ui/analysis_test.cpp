/*
 * Drives the analysis panel the way a user does: a test builds a small map, calls renderAll to
 * bring it into view, sends clicks, changes and keys through the fake host, and then reads back
 * the HTML written to the panel, banner, dialog and toast. The shared state S is checked
 * alongside, since path, focus, selection and ranking settings live there and the drawn text must
 * agree with them. Links made after a render need another renderAll before the panel can count
 * them. Most results are matched as fragments of HTML, so the wording and attribute order of the
 * markup are part of what is tested.
 */
#include <gtest/gtest.h>

#include "core/selection.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "io/graphfile.hpp"
#include "layout/centrality.hpp"
#include "map_fixture.hpp"
#include "ui/analysis.hpp"
#include "ui/inspector.hpp"

namespace cv {
namespace {

// The readers fetch the fake host's HTML anew on each call. A copy kept in a variable stays as it
// was, so after a click it must be read again.
struct AnalysisPanelTest : MapTest {
  std::string pAnal() { return fake.html["pAnal"]; }
  std::string banner() { return fake.html["banner"]; }
  std::string dialog() { return fake.html["mcard"]; }
  bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }
  // Returns the new link's id. Without val the link has no amount, and the panel's lists of
  // largest flows count links that have both an arrow and a value.
  std::string L(const std::string& a, const std::string& b, std::string_view k, std::string_view arrow,
                std::optional<double> val = std::nullopt) {
    return makeLink(a, b, k, [&](Link& l) {
             l.arrow = arrow;
             l.val = val;
           }).id;
  }
  // Puts the person on the line y = 0. The CPF is stored exactly as given, so a test can write one
  // number with punctuation and again without it.
  std::string person(std::string_view label, double x, std::string_view cpf = {}) {
    const std::string id = ent("pessoa", x, 0, label);
    if (!cpf.empty()) E(id)->f.set("cpf", std::string(cpf));
    return id;
  }
  // Stands for a control whose id is target taking a new value; a ticked checkbox is sent as the
  // text "true".
  void change(std::string target, std::string value) {
    Event e;
    e.type = "change";
    e.target = std::move(target);
    e.value = std::move(value);
    send(e);
  }
  // Replaces the selection. Selection keys carry a prefix, "e:" for entities and "l:" for links,
  // while the rest of the tests handle bare ids.
  void pick(std::initializer_list<std::string> ids) {
    std::vector<std::string> keys;
    for (const auto& id : ids) keys.push_back("e:" + id);
    select(keys);
  }
};

// The order of selection decides where the path starts, and each row shows its link's direction
// relative to the step being walked.
TEST_F(AnalysisPanelTest, PathBetweenTwoSelectedEntitiesInOrder) {
  const std::string a = person("Ana", 0), b = person("Bia", 200), c = person("Caio", 400), d = person("Davi", 600);
  // The second link has neither arrow nor value, so its row falls back to a dash and the name of
  // its kind where the first shows an arrow and its amount.
  const std::string ab = L(a, b, "transf", "fwd", 1500), bc = L(b, c, "socio", "none");
  renderAll();
  click("ptab", "anal");
  pick({a, b, c});
  EXPECT_TRUE(has(pAnal(), "id=\"aPath\" disabled>Encontrar caminho"));
  click("", "", "aPath");  // disabled: nothing, not even a toast
  EXPECT_FALSE(S.path);
  EXPECT_EQ(toastText(), "");
  pick({a, c});
  click("", "", "aPath");
  ASSERT_TRUE(S.path);
  // Each hop holds the entity left, the entity reached and the link used, in walking order; E and
  // L hold the same path as sets.
  EXPECT_EQ(S.path->hops, (std::vector<Hop>{{a, b, ab}, {b, c, bc}}));
  EXPECT_EQ(S.path->E, (IdSet{a, b, c}));
  EXPECT_EQ(S.path->L, (IdSet{ab, bc}));
  // Davi has no links and so lies off the path; entities off a shown path are drawn dimmed, not
  // removed.
  EXPECT_TRUE(has(fake.html["gNodes"], "<g class=\"n dim\" data-id=\"" + d + "\""));
  const std::string card = pAnal();
  EXPECT_TRUE(has(card, "<b>2 salto(s)</b>"));
  EXPECT_TRUE(has(card, "<span>Ana → Bia</span><span style=\"color:var(--g-conf)\">" + fmtMoney(1500) + "</span>"));
  EXPECT_TRUE(has(card, "<span>Bia — Caio</span><span style=\"color:var(--g-conf)\">Sócio / administrador</span>"));
  EXPECT_TRUE(has(card, "O menor caminho mostra uma ligação possível entre as entidades; não demonstra, por si, que os "
                        "mesmos recursos percorreram todo o trajeto."));
  EXPECT_TRUE(has(banner(), "Caminho: 2 salto(s) · <button data-act=\"bnPath\">Limpar</button>"));
  // Backwards the first step goes against the money.
  pick({c, a});
  click("path", "", "tb-path");  // the toolbar's button clears a shown path
  EXPECT_FALSE(S.path);
  // With no path shown, the same button searches again, now from Caio to Ana. The second hop walks
  // from Bia to Ana over a link that runs from Ana to Bia, hence the reversed arrow in its row.
  click("path", "", "tb-path");
  EXPECT_TRUE(has(pAnal(), "<span>Bia ← Ana</span>"));
  click("l", bc);
  EXPECT_EQ(S.sel, IdSet{"l:" + bc});
  click("", "", "aPathClr");
  EXPECT_FALSE(S.path);
}

// Covers the three ways a search can fail: no connection at all, none along the arrows, and a
// selection that is not a pair.
TEST_F(AnalysisPanelTest, NoPathSaysWhyAndClearsTheShownPath) {
  const std::string a = person("Ana", 0), b = person("Bia", 200), c = person("Caio", 400);
  L(a, b, "transf", "fwd", 10);
  renderAll();
  pick({a, b});
  runPath();
  ASSERT_TRUE(S.path);
  // Caio has no links, so this search finds nothing. The earlier path from Ana to Bia must go as
  // well, or the map would keep highlighting an answer to another question.
  pick({a, c});
  runPath();
  EXPECT_EQ(toastText(), "<span>Não há caminho entre as entidades visíveis.</span>");
  EXPECT_FALSE(S.path);
  click("ptab", "anal");
  // The choice is kept in the state and also written to the stored preferences, so both are
  // checked.
  change("aDir", "true");
  EXPECT_EQ(S.ui.pathDir, true);
  EXPECT_TRUE(has(fake.local["cv.ui"], "\"pathDir\":true"));
  // The only link runs from Ana to Bia. Starting from Bia goes against it, which fails once
  // direction counts, and the toast then names direction as the reason.
  pick({b, a});
  runPath();
  EXPECT_EQ(toastText(), "<span>Não há caminho seguindo o sentido do dinheiro entre as entidades visíveis.</span>");
  // Calling runPath directly goes round the disabled button, so the function has to check the
  // number of selected entities itself.
  pick({a});
  runPath();
  EXPECT_EQ(toastText(), "<span>Selecione exatamente duas entidades.</span>");
}

// The four people form a chain Ana, Bia, Caio, Davi, so each further level from Ana brings in
// exactly one more entity.
TEST_F(AnalysisPanelTest, FocusFromEveryControlAndItsWaysOut) {
  const std::string a = person("Ana", 0), b = person("Bia", 200), c = person("Caio", 400), d = person("Davi", 600);
  L(a, b, "parente", "none");
  L(b, c, "parente", "none");
  L(c, d, "parente", "none");
  renderAll();
  click("ptab", "anal");
  EXPECT_TRUE(has(pAnal(), "data-act=\"aNb\" data-id=\"1\" disabled>1 nível"));
  // Nothing is selected, so the button is disabled and the click must leave the focus unset.
  click("aNb", "1");
  EXPECT_FALSE(S.focus);
  pick({a});
  click("aNb", "2");
  // Two levels from Ana reach Bia and then Caio; Davi is three steps away and drops out of the
  // visible set.
  EXPECT_EQ(S.focus, (IdSet{a, b, c}));
  EXPECT_EQ(S.vis.E.size(), 3u);
  EXPECT_TRUE(has(banner(), "Vizinhança de 2 nível(is): Ana · <button data-act=\"bnFocus\">Mostrar tudo</button>"));
  EXPECT_TRUE(has(pAnal(), "id=\"aNbClr\">Mostrar tudo"));
  click("", "", "aNbClr");
  EXPECT_FALSE(S.focus);
  struct Way {
    std::function<void()> start;
    int levels;
  };
  // Each entry is one control that starts a focus, with the number of levels it must give:
  // inspector button, toolbar, two items of the entity's context menu, and the panel's own
  // buttons.
  const Way ways[] = {
      {[&] { click("", "", "iNb"); }, 1},
      {[&] { click("focus", "", "tb-focus"); }, 1},
      {[&] { send(at("contextmenu", 0, 0, a)); click("menu", "2"); }, 1},
      {[&] { send(at("contextmenu", 0, 0, a)); click("menu", "3"); }, 2},
      {[&] { click("aNb", "3"); }, 3},
  };
  for (const Way& w : ways) {
    pick({a});
    click("ptab", "insp");
    w.start();
    ASSERT_TRUE(S.focus);
    EXPECT_EQ(S.focusN, w.levels);
    // The seed counts too: three levels from the end of the chain give 3 + 1 = 4 entities.
    EXPECT_EQ(S.focus->size(), static_cast<std::size_t>(w.levels + 1));
    click("bnFocus");
    EXPECT_FALSE(S.focus);
  }
  // The seeds are the two ends of the chain. One level adds Bia from Ana's side and Caio from
  // Davi's, so all four are in focus, while the banner counts only the two seeds.
  pick({a, d});
  click("", "", "mNb");
  EXPECT_EQ(S.focus, (IdSet{a, d, b, c}));
  EXPECT_TRUE(has(banner(), "Vizinhança de 1 nível(is): 2 entidades · "));
  click("focus", "", "tb-focus");
  EXPECT_FALSE(S.focus);
  select({});
  setFocus(1);
  EXPECT_EQ(toastText(), "<span>Selecione uma ou mais entidades.</span>");
}

// Each press of Escape ends one thing, so it takes three presses to leave all of them. The later
// ones must still be in place after the earlier have gone.
TEST_F(AnalysisPanelTest, EscapeEndsThePathThenTheSelectionThenTheFocus) {
  const std::string a = person("Ana", 0), b = person("Bia", 200), c = person("Caio", 400);
  L(a, b, "parente", "none");
  L(b, c, "parente", "none");
  renderAll();
  pick({a, b});
  setFocus(1);
  // The search needs exactly two selected entities, which works here because setting the focus
  // leaves the selection alone.
  runPath();
  ASSERT_TRUE(S.path && S.focus);
  key("Escape");
  EXPECT_FALSE(S.path);
  EXPECT_EQ(S.sel.size(), 2u);
  key("Escape");
  EXPECT_TRUE(S.sel.empty());
  EXPECT_TRUE(S.focus);
  key("Escape");
  EXPECT_FALSE(S.focus);
  EXPECT_EQ(S.vis.E.size(), 3u);
}

// Three links are set up so that each count in the panel has a different mix behind it.
TEST_F(AnalysisPanelTest, LargestFlowsPendingCountsAndComposition) {
  const std::string a = person("Ana", 0), b = person("Bia", 200), c = ent("conta", 400, 0, "Conta muito comprida do banco X");
  // Two equal transfers leave Ana, so Bia and the account tie at 100 received, and Ana is the one
  // entity that sends.
  const std::string ab = L(a, b, "transf", "fwd", 100), ac = L(a, c, "transf", "fwd", 100);
  // A source made only of spaces must count as no source.
  const std::string bc = makeLink(b, c, "titular", [](Link& l) {
                           l.g = "pend";
                           l.src = "  ";
                         }).id;
  Lk(ab)->src = "extrato";
  Lk(ac)->g = "coinc";
  E(a)->src = "BO 1";
  renderAll();
  click("ptab", "anal");
  const std::string h = pAnal();
  // Ties keep the visible order; the name is cut at 28.
  EXPECT_TRUE(has(h, "Maiores entradas (visível)</div><div class=\"linkrow\" data-e=\"" + b + "\" data-act=\"e\" "
                     "data-id=\"" + b + "\"><span>Bia</span><span class=\"money\">" + fmtMoney(100) +
                     "</span></div><div class=\"linkrow\" data-e=\"" + c + "\""));
  // The limit of 28 includes the ellipsis: 27 characters of the name are kept and the ellipsis is
  // the 28th.
  EXPECT_TRUE(has(h, "<span>Conta muito comprida do ban…</span>"));
  EXPECT_TRUE(has(h, "Maiores saídas (visível)</div><div class=\"linkrow\" data-e=\"" + a + "\""));
  // Pending takes in the coincidence link and the pending one, so 2. Links without a source are
  // the coincidence link and the one with a blank source, again 2. Of the three entities only Ana
  // has a source, which leaves 2.
  EXPECT_TRUE(has(h, "<span>Vínculos possíveis / pendentes / coincidência</span><span>2</span><span>Vínculos sem "
                     "fonte</span><span>2</span><span>Entidades sem fonte</span><span>2</span>"));
  EXPECT_TRUE(has(h, "<span>Pessoa</span><span>2</span><span>Conta bancária</span><span>1</span><span>Confirmado"
                     "</span><span>1</span><span>Coincidência"));
  click("", "", "aSelPend");
  EXPECT_EQ(S.sel, (IdSet{"l:" + ac, "l:" + bc}));
  EXPECT_EQ(S.panelTab, "insp");
  // The same two links happen to lack a source. Entities without one are not selected, although
  // the panel counts them too.
  click("", "", "aSelNoSrc");
  EXPECT_EQ(S.sel, (IdSet{"l:" + ac, "l:" + bc}));
  // Clicking a row brings the entity into view, and a view zoomed out to 0.3 is raised to 0.8 on
  // the way.
  S.view.k = 0.3;
  click("e", c);
  EXPECT_EQ(S.sel, IdSet{"e:" + c});
  EXPECT_EQ(S.view.k, 0.8);
  // Nothing with arrow and value in view.
  S.filters.kinds.erase("transf");
  // With transfers filtered out only the ownership link is left, and it was given no value, so the
  // flow list shows its empty message.
  renderAll();
  click("ptab", "anal");
  EXPECT_TRUE(has(pAnal(), "Maiores entradas (visível)</div><p class=\"fine\">Sem vínculos com seta e valor.</p>"));
  EXPECT_FALSE(has(pAnal(), "RIF importado"));
  // The reports are held as one JSON text in the project; the section with its button is drawn
  // once that text is there.
  S.P->rifReports = std::make_shared<const std::string>("[{\"num\":\"1\"}]");
  renderAll();
  EXPECT_TRUE(has(pAnal(), "RIF importado</div><button class=\"btn\" id=\"aRif\">"));
}

// Three pairs are listed. The first two share a CPF and can be merged together by one button; the
// third shares only a name and has to be merged by itself.
TEST_F(AnalysisPanelTest, DuplicatesDialogMergesOneGroupThenAllWithTheSameKey) {
  // The map is still empty, so the answer is a toast and no dialog.
  click("", "", "aDup");
  EXPECT_EQ(toastText(), "<span>Nenhuma duplicada encontrada.</span>");
  // One CPF written with punctuation and once as bare digits. The pair is found only if the
  // numbers are compared without their punctuation.
  const std::string a1 = person("Ana Lima", 0, "529.982.247-25"), a2 = person("ANA LIMA", 100, "52998224725");
  person("Bruno", 200, "111.444.777-35");
  // The names differ here, so the shared CPF alone must bring this pair together.
  const std::string b2 = person("Bruno Reis", 300, "11144477735");
  person("Carla Dias", 400);
  const std::string c2 = person("carla dias", 500);
  E(c2)->src = std::string(50, 's');
  renderAll();
  click("", "", "aDup");
  std::string d = dialog();
  EXPECT_TRUE(has(d, "<h2>Entidades possivelmente duplicadas</h2><p class=\"fine\">Grupos com o <b>mesmo "
                     "identificador</b> (CPF, CNPJ, conta, telefone, placa, carteira) são quase certamente a mesma "
                     "entidade. Grupos com <b>apenas o mesmo nome</b> podem ser homônimos: confira antes de mesclar.</p>"));
  EXPECT_TRUE(has(d, "<b style=\"color:var(--ok)\">Mesmo identificador (CPF)</b><button class=\"btn sm\" "
                     "data-act=\"dupMerge0\">Mesclar</button>"));
  EXPECT_TRUE(has(d, "<b style=\"color:var(--warn)\">Mesmo nome e tipo (sem documento que confirme)</b>"));
  EXPECT_TRUE(has(d, "<div class=\"fine\">Ana Lima · " + E(a1)->code + " · " + entSub(*E(a1)) + "</div>"));
  // Of the 50 letters 39 are kept, and the ellipsis makes the shown source 40 characters long.
  EXPECT_TRUE(has(d, " · fonte: " + std::string(39, 's') + "…</div>"));
  EXPECT_TRUE(has(d, "data-act=\"dupAll\">Mesclar todas com mesmo identificador</button>"));
  // The number in the action is the group's place in the list. It must keep pointing at the same
  // group after a merge, which is why merged groups stay listed with a disabled button.
  click("dupMerge1");
  EXPECT_FALSE(E(b2));
  EXPECT_TRUE(fake.attrs.count("modal hidden") == 0);
  d = dialog();
  EXPECT_TRUE(has(d, "data-act=\"dupMerge1\" disabled>Mesclado</button>"));
  EXPECT_TRUE(has(d, "Bruno Reis · "));  // the group stays as listed
  // Only the group that still had something to merge counts.
  click("dupAll");
  EXPECT_FALSE(E(a2));
  // A shared name alone does not prove two entities are one, so merging everything leaves this
  // pair as it is.
  EXPECT_TRUE(E(c2));
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_EQ(toastText(), "<span>1 grupo(s) mesclado(s).</span><button data-act=\"toastAct\">Desfazer</button>");
  // The toast's undo takes back just the last merge. The Bruno pair was merged in an earlier step
  // and stays merged.
  click("toastAct");
  EXPECT_TRUE(E(a2));
  EXPECT_FALSE(E(b2));
}

// The pair has one name but two different CPFs, so it may be two people; merging it has to pass a
// confirmation.
TEST_F(AnalysisPanelTest, NameOnlyGroupWithDifferentDocumentsAsksFirst) {
  person("Ana Lima", 0, "529.982.247-25");
  const std::string b = person("Ana Lima", 100, "111.444.777-35");
  renderAll();
  click("", "", "aDup");
  ASSERT_TRUE(has(dialog(), "Mesmo nome e tipo"));
  // Comparing the whole saved project shows that answering no leaves nothing changed, not only
  // that both entities still exist.
  const std::string before = saveProject(*S.P);
  click("dupMerge0");
  EXPECT_TRUE(has(dialog(), "<h2>Documentos diferentes</h2><p>As entidades selecionadas têm identificadores "
                            "diferentes (CPF, CNPJ, conta etc.). Mesclar pode unir pessoas ou contas distintas. "
                            "Continuar?</p>"));
  EXPECT_TRUE(has(dialog(), "data-act=\"dlgYes\" autofocus>Mesclar mesmo assim"));
  click("dlgNo");
  EXPECT_EQ(saveProject(*S.P), before);
  EXPECT_TRUE(has(dialog(), "data-act=\"dupMerge0\">Mesclar</button>"));  // back in the list
  // Declining must leave the group open to merging, so the same button is tried again and this
  // time confirmed.
  click("dupMerge0");
  click("dlgYes");
  EXPECT_FALSE(E(b));
  EXPECT_TRUE(has(dialog(), "data-act=\"dupMerge0\" disabled>Mesclado"));
}

// Names come from the user and end up in HTML, so the path rows, the banner and the duplicates
// dialog must each escape them.
TEST_F(AnalysisPanelTest, ProjectTextsAreEscapedAndTheFocusIsNamedNow) {
  // Holds the five characters that have a meaning in HTML text or attributes: both angle brackets,
  // both quotes and the ampersand.
  const std::string bad = "<b>\"'&";
  const std::string a = person(bad, 0), b = person(bad, 200);
  L(a, b, "parente", "none");
  renderAll();
  click("ptab", "anal");
  pick({a, b});
  runPath();
  const std::string safe = "&lt;b&gt;&quot;&#39;&amp;";
  EXPECT_TRUE(has(pAnal(), "<span>" + safe + " — " + safe + "</span>"));
  pick({a});
  setFocus(1);
  EXPECT_TRUE(has(banner(), "Vizinhança de 1 nível(is): " + safe + " · "));
  EXPECT_FALSE(has(banner(), bad));
  // Anonymised later: the banner names the seed by its code.
  key("a");
  EXPECT_TRUE(has(banner(), "Vizinhança de 1 nível(is): " + E(a)->code + " · "));
  // Names are shown again, since the next checks look for the escaped name and not for the code.
  key("a");
  click("", "", "aDup");
  EXPECT_TRUE(has(dialog(), "<div class=\"fine\">" + safe + " · "));
  EXPECT_FALSE(has(dialog(), bad));
}

// The path stores entity and link ids, so it cannot outlive an entity that a merge removes.
TEST_F(AnalysisPanelTest, AMergeThatTakesPartOfThePathAwayClearsIt) {
  const std::string a = person("Ana", 0), b = person("Bia", 200), c = person("Caio", 400);
  L(a, b, "parente", "none");
  L(b, c, "parente", "none");
  renderAll();
  pick({a, c});
  runPath();
  ASSERT_TRUE(S.path);
  pick({c, b});
  // The argument names the entity that stays: Caio is kept and Bia, the middle of the path, is
  // absorbed.
  mergeSel(c);
  EXPECT_FALSE(E(b));
  EXPECT_FALSE(S.path);
  EXPECT_FALSE(has(banner(), "Caminho:"));
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

// Builds a star whose scores can be worked out by hand, then checks the ranking list, its limit of
// twenty and the entity list sorted by the same measure.
TEST_F(AnalysisPanelTest, RankingListsTheTopTwentyAndSortsTheEntityList) {
  // A hub linked to 24 leaves, one leaf linked on to a far entity outside
  // the type filter.
  const std::string hub = person("Hub <b>", 0);
  std::vector<std::string> leaves;
  for (int i = 0; i < 24; ++i) leaves.push_back(person("Folha " + std::to_string(i), 100 + i));
  for (const auto& l : leaves) L(hub, l, "transf", "fwd", 10);
  const std::string far = ent("empresa", 0, 500, "Longe");
  L(leaves[0], far, "transf", "fwd", 1000);
  // The set names the types that are shown. Taking the company out hides it and keeps its large
  // transfer out of the scores.
  S.filters.types.erase("empresa");
  renderAll();
  click("ptab", "anal");
  EXPECT_TRUE(has(pAnal(), "Relevância (visível)"));
  EXPECT_TRUE(has(pAnal(), "<option value=\"pr\" selected>PageRank</option>"));
  change("aRankBy", "btw");
  EXPECT_EQ(S.rank.by, "btw");
  // The hub first, shown as text; twenty rows; the hidden company absent.
  const std::size_t from = pAnal().find("Relevância");
  // Cuts out the ranking section, because the flow lists further down use the same row class and
  // would be counted too.
  const std::string p = pAnal().substr(from, pAnal().find("Maiores entradas") - from);
  const std::size_t first = p.find("class=\"linkrow\"");
  ASSERT_NE(first, std::string::npos);
  // The 24 leaves form 24 × 23 / 2 = 276 pairs, and each pair is joined only through the hub, so
  // its share is 1, written with a decimal comma.
  EXPECT_TRUE(has(p.substr(first, 200), "data-id=\"" + hub + "\"><span>Hub &lt;b&gt;</span><span class=\"money\">1,0000"));
  std::size_t rows = 0;
  for (std::size_t at = p.find("class=\"linkrow\""); at != std::string::npos; at = p.find("class=\"linkrow\"", at + 1))
    ++rows;
  // There are 25 visible entities, the hub and its leaves, so five are left out of the list.
  EXPECT_EQ(rows, 20u);
  EXPECT_FALSE(has(p, "Longe"));
  // Choosing a row selects and centres.
  click("e", leaves[3]);
  EXPECT_EQ(S.sel, (IdSet{"e:" + leaves[3]}));
  // Weighted degree: the leaf with the large transfer leads only while the
  // company is visible.
  change("aRankBy", "wdeg");
  EXPECT_TRUE(has(pAnal().substr(pAnal().find("class=\"linkrow\""), 200), "data-id=\"" + hub + "\""));
  // With the company hidden the hub leads with 24 × 10 = 240. Once it is visible the first leaf
  // has 10 + 1000 = 1010 and passes the hub.
  S.filters.types.insert("empresa");
  renderAll();
  EXPECT_TRUE(has(pAnal().substr(pAnal().find("class=\"linkrow\""), 200), "data-id=\"" + leaves[0] + "\""));
  // The entity list sorts by the chosen measure.
  S.sideTab = "ents";
  change("entSort", "rank");
  const std::string list = fake.html["entList"];
  auto at = [&](const std::string& id) { return list.find("data-id=\"" + id + "\""); };
  // A smaller offset in the HTML means an earlier row: 1010 for the first leaf, 240 for the hub,
  // 10 for an ordinary leaf.
  EXPECT_LT(at(leaves[0]), at(hub));
  EXPECT_LT(at(hub), at(leaves[1]));
}

// A map this large cannot be scored within one event, so the work is spread over timer steps, and
// both the panel and the export have to cope with figures that are not ready.
TEST_F(AnalysisPanelTest, BetweennessOfALargeMapComesInSlicesAndExportsWaitForIt) {
  // A 40 × 40 grid: some ten million arcs walked, five slices.
  constexpr int kSide = 40;
  std::vector<std::string> ids;
  for (int i = 0; i < kSide * kSide; ++i) ids.push_back(makeEnt("pessoa", "P" + std::to_string(i)).id);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      // Linking only to the right and downwards makes each grid edge once: 2 × 40 × 39 = 3120
      // links among 1600 entities.
      if (c + 1 < kSide) L(ids[r * kSide + c], ids[r * kSide + c + 1], "outro", "none");
      if (r + 1 < kSide) L(ids[r * kSide + c], ids[(r + 1) * kSide + c], "outro", "none");
    }
  renderAll();
  click("ptab", "anal");
  change("aRankBy", "btw");
  EXPECT_TRUE(has(pAnal(), "<p class=\"fine\" id=\"aRankPct\">Calculando a intermediação… "));
  EXPECT_FALSE(has(pAnal(), "data-act=\"e\""));
  // Moving the fake clock lets a part of the work run. The progress is written into its own text
  // and bar elements while no rows exist yet.
  fake.advance(1);
  EXPECT_TRUE(has(fake.html["aRankPct"], "Calculando a intermediação… "));
  EXPECT_NE(fake.styles["aRankBar width"], "0%");
  fake.advance(100);
  // The middle of the grid leads once the figures are in; the panel was
  // redrawn on its own.
  ASSERT_TRUE(has(pAnal(), "class=\"linkrow\""));
  const std::string top = pAnal().substr(pAnal().find("class=\"linkrow\""), 200);
  // With an even side there is no single centre. The four cells at rows and columns 19 and 20
  // score alike by symmetry, so any of them may come first.
  const int mid = kSide / 2;
  EXPECT_TRUE(has(top, ids[(mid - 1) * kSide + mid - 1]) || has(top, ids[mid * kSide + mid]) ||
              has(top, ids[(mid - 1) * kSide + mid]) || has(top, ids[mid * kSide + mid - 1]))
      << top;

  // The export of the map on screen finds the figures known.
  exportGraphFile("graphml", true);
  // The download is there at once, with no clock step, because the figures for this map are
  // already known.
  ASSERT_EQ(fake.downloads.size(), 1u);
  // Another map waits for its own, with the progress in the toast.
  click("ptab", "insp");
  // Joining two opposite corners changes the shortest paths, so the figures already known no
  // longer fit and must be computed again.
  L(ids[0], ids.back(), "outro", "none");
  renderAll();
  exportGraphFile("graphml", true);
  EXPECT_EQ(fake.downloads.size(), 1u);
  EXPECT_TRUE(has(fake.html["toast"], "Calculando a intermediação… "));
  fake.advance(100);
  ASSERT_EQ(fake.downloads.size(), 2u);
  EXPECT_TRUE(has(fake.html["toast"], "GraphML exportado."));
  // Works out the same scores directly in one call; the exported file must carry the same text for
  // the first corner, which shows it waited for the new figures.
  const auto btw = rankScores(std::vector<std::string>(S.vis.E.begin(), S.vis.E.end()),
                              std::vector<std::string>(S.vis.L.begin(), S.vis.L.end()), "btw", false);
  EXPECT_TRUE(has(fake.downloads[1].bytes, ">" + numText(btw.at(ids[0])) + "</data>"));
}

}  // namespace
}  // namespace cv
