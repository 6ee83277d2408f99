/*
 * Tests the commands that change the map: linking by click, deleting, pinning, creating entities,
 * clearing and the layout menu. Input goes in as keys, clicks and pointer events through the fake
 * host, and results are read from the project, the selection, the undo list and the toast. Linking
 * takes two steps: startLink turns the selected entities into sources, and a press on a target, or
 * finishLink, makes the links. One action is expected to leave a single undo step, however many
 * entities or links it touches.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/selection.hpp"
#include "core/undo.hpp"
#include "map_fixture.hpp"
#include "ui/editing.hpp"

namespace cv {
namespace {

using EditingTest = MapTest;

// Many pairs fit more than one rule, so the order of the rules decides and is what the table pins
// down.
TEST_F(EditingTest, DefaultKindTakesTheFirstRuleThatMatches) {
  struct Case {
    const char *a, *b, *kind, *arrow;
  };
  // Account with document gives "menciona" and not an account kind; pix with telephone and account
  // with address give "transf", not "uso" or "endereco". Only the transfers get an arrow by
  // default.
  const Case cases[] = {
      {"evento", "pessoa", "menciona", "none"},    {"conta", "documento", "menciona", "none"},
      {"pessoa", "conta", "titular", "none"},      {"pix", "empresa", "titular", "none"},
      {"cripto", "pessoa", "titular", "none"},     {"pessoa", "telefone", "uso", "none"},
      {"veiculo", "empresa", "uso", "none"},       {"online", "pessoa", "uso", "none"},
      {"pessoa", "endereco", "endereco", "none"},  {"empresa", "pessoa", "socio", "none"},
      {"pessoa", "empresa", "socio", "none"},      {"empresa", "empresa", "socio", "none"},
      {"conta", "conta", "transf", "fwd"},         {"pix", "telefone", "transf", "fwd"},
      {"conta", "endereco", "transf", "fwd"},      {"pessoa", "pessoa", "outro", "none"},
      {"telefone", "telefone", "outro", "none"},
  };
  for (const Case& c : cases) {
    // Entities from earlier cases stay in the project at the same places. They do not interfere,
    // as the target is given by id and not by position.
    const std::string a = ent(c.a, 0, 0), b = ent(c.b, 200, 0);
    EXPECT_EQ(defaultKind(a, b), c.kind) << c.a << " + " << c.b;
    // Going through link mode tests the arrow on a real link; the link just made is left selected,
    // which is how it is found again.
    S.sel = IdSet{"e:" + a};
    startLink();
    finishLink(b);
    ASSERT_EQ(selLinks().size(), 1u);
    EXPECT_EQ(selLinks()[0]->arrow, c.arrow) << c.a << " + " << c.b;
  }
}

TEST_F(EditingTest, LinkModeFromThreeSelectedMakesTwoPendingLinksToTheClickedOne) {
  const std::string a = ent("pessoa", 0, 0), b = ent("conta", 200, 0), c = ent("conta", 400, 0);
  select({"e:" + a, "e:" + b, "e:" + c});
  key("v");
  ASSERT_TRUE(S.linkMode);
  EXPECT_TRUE(fake.classes["stage linking"]);
  EXPECT_TRUE(fake.classes["tb-link on"]);
  // The target is itself among the three selected. It is skipped as a source, or it would be
  // linked to itself, so two links are made.
  send(at("pointerdown", 400, 0, c));
  EXPECT_FALSE(S.linkMode);
  EXPECT_FALSE(fake.classes["stage linking"]);
  const auto made = selLinks();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->a, a);
  EXPECT_EQ(made[0]->k, "titular");
  EXPECT_EQ(made[1]->a, b);
  EXPECT_EQ(made[1]->k, "transf");
  for (const Link* l : made) {
    EXPECT_EQ(l->b, c);
    EXPECT_EQ(l->g, "pend");
  }
  // Both links come from one press, so one undo must remove them together.
  EXPECT_EQ(S.undo.size(), 1u);
  EXPECT_NE(toastText().find("Vínculo criado como &quot;pendente de confirmação&quot;. Ajuste tipo, grau, "
                             "valor e fonte no painel."),
            std::string::npos);
}

TEST_F(EditingTest, LinkModeEndsWithoutLinksOnTheBackgroundAndSurvivesALinkPress) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0);
  const std::string l = link(a, b);
  select({"e:" + a});
  startLink();
  // Pressing a link only selects it and the mode goes on waiting for an entity; a press on the
  // empty background ends it.
  send(at("pointerdown", 100, 0, {}, l));
  EXPECT_TRUE(S.linkMode);
  EXPECT_TRUE(S.sel.count("l:" + l));
  send(at("pointerdown", 500, 500));
  EXPECT_FALSE(S.linkMode);
  EXPECT_EQ(S.P->links.size(), 1u);
  // Leaving the mode changes nothing in the project, so it must not add an undo step.
  EXPECT_TRUE(S.undo.empty());
}

TEST_F(EditingTest, ASourceGoneWhileLinkingGetsNoLink) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0), c = ent("pessoa", 400, 0);
  select({"e:" + a, "e:" + b});
  startLink();
  // The sources are remembered when the mode starts, so one may be gone by the time the target is
  // pressed. It has to be looked up again then, or a link would point to a missing entity.
  mutate([&] { S.P->ents.erase(b); });  // as an undo meanwhile could
  send(at("pointerdown", 400, 0, c));
  ASSERT_EQ(S.P->links.size(), 1u);
  EXPECT_EQ(S.P->links.at(0).a, a);
}

TEST_F(EditingTest, LinkModeNeedsASelectedEntity) {
  startLink();
  EXPECT_FALSE(S.linkMode);
  EXPECT_NE(toastText().find("Selecione a entidade de origem."), std::string::npos);
}

// Runs twice, with and without a link in the selection, to separate what the toast counts from
// what is really removed.
TEST_F(EditingTest, DeletingCountsWhatWasSelectedAndOneUndoBringsAllBack) {
  struct Case {
    bool withLink;
    const char* toast;
  };
  for (const Case& c : {Case{false, "1 entidade(s) excluído(s)."}, Case{true, "1 entidade(s) 1 vínculo(s) excluído(s)."}}) {
    S.P->ents.clear();
    S.P->links.clear();
    const std::string hub = ent("pessoa", 0, 0), x = ent("conta", 200, 0), y = ent("conta", 0, 200),
                      z = ent("telefone", -200, 0);
    link(hub, x);
    link(hub, y);
    link(z, hub);
    // This link does not touch the hub, so it survives the hub's deletion unless it was selected
    // itself.
    const std::string apart = link(x, y);
    // Drops any steps left from the setup or the previous case, so that the count below is the
    // deletion's alone.
    S.undo.clear();
    select({"e:" + hub});
    if (c.withLink) select({"l:" + apart}, true);
    key("Delete");
    EXPECT_EQ(S.P->ents.size(), 3u);
    // The hub's three links go with it. The toast leaves them out and names only what was
    // selected, so with the extra link it says one while four disappear.
    EXPECT_EQ(S.P->links.size(), c.withLink ? 0u : 1u);
    EXPECT_TRUE(S.sel.empty());
    EXPECT_NE(toastText().find(c.toast), std::string::npos) << toastText();
    EXPECT_EQ(S.undo.size(), 1u);
    click("toastAct");
    EXPECT_EQ(S.P->ents.size(), 4u);
    EXPECT_EQ(S.P->links.size(), 4u);
  }
}

// Starts with one of two pinned. The first click pins both, as flipping each by itself would
// merely swap them; only the second finds all pinned and releases them.
TEST_F(EditingTest, PinPinsAllUnlessAllArePinned) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0);
  E(b)->pin = true;
  select({"e:" + a, "e:" + b});
  click("pin", {}, "tb-pin");
  EXPECT_TRUE(E(a)->pin && E(b)->pin);
  EXPECT_NE(toastText().find("Posição fixada."), std::string::npos);
  click("pin", {}, "tb-pin");
  EXPECT_FALSE(E(a)->pin || E(b)->pin);
  EXPECT_NE(toastText().find("Posição liberada."), std::string::npos);
  EXPECT_EQ(S.undo.size(), 2u);
}

// The search tries the point itself, then places on growing rings around it in steps of 30°, and
// settles for the point if nothing is free.
TEST_F(EditingTest, FreeSpotSearchesRingsAroundThePoint) {
  struct Case {
    std::vector<Pt> taken;
    Pt want;
  };
  // In the last case the entity at (540, 500) lies about 69 from the 60° place on the first ring,
  // which is refused, and about 89 from the 90° place, which is taken.
  const Case cases[] = {
      {{}, {500, 500}},
      {{{500, 500}}, {580, 500}},                          // the first ring at 0°
      {{{540, 500}}, {500, 580}},  // 40 away: 0°, 30° and 60° of the first ring are near it too
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    S.P->ents.clear();
    for (const Pt& p : cases[i].taken) ent("pessoa", p.x, p.y);
    const Pt got = freeSpot({500, 500});
    EXPECT_NEAR(got.x, cases[i].want.x, 1e-9) << i;
    EXPECT_NEAR(got.y, cases[i].want.y, 1e-9) << i;
  }
  // Twelve entities 60 around the point cover the first two rings; the third
  // (radius 176) is free at 0°.
  S.P->ents.clear();
  for (int a = 0; a < 12; ++a) ent("pessoa", 500 + 60 * std::cos(a * M_PI / 6), 500 + 60 * std::sin(a * M_PI / 6));
  const Pt third = freeSpot({500, 500});
  // The place found is 500 + 176 = 676, which is 116 from the nearest entity at (560, 500).
  EXPECT_NEAR(third.x, 676, 1e-9);
  EXPECT_NEAR(third.y, 500, 1e-9);
  // Every candidate taken: the point itself.
  S.P->ents.clear();
  // With a grid of 50 no place inside it is more than about 36 from an entity, so every candidate
  // fails and the search must still come to an end.
  for (int x = -1000; x <= 2000; x += 50)
    for (int y = -1000; y <= 2000; y += 50) makeEnt("pessoa", "X", {}, [&](Entity& e) { e.x = x, e.y = y; });
  const Pt got = freeSpot({500, 500});
  EXPECT_EQ(got.x, 500);
  EXPECT_EQ(got.y, 500);
}

// A person needs a name, so the dialog stays open and the cursor goes to the name field. An
// account can do without one and takes the name of its type.
TEST_F(EditingTest, NewEntityRefusesAnEmptyPersonButMakesAnEmptyAccount) {
  key("n");
  ASSERT_TRUE(S.overlay.modalOpen);
  EXPECT_NE(fake.html["mcard"].find("Nova entidade"), std::string::npos);
  click("neOk");
  EXPECT_TRUE(S.overlay.modalOpen);
  EXPECT_EQ(fake.focused, "neLab");
  EXPECT_TRUE(S.P->ents.empty());
  click("neType", "conta");
  click("neOk");
  EXPECT_FALSE(S.overlay.modalOpen);
  ASSERT_EQ(S.P->ents.size(), 1u);
  EXPECT_EQ(S.P->ents.at(0).label, "Conta bancária");
  EXPECT_TRUE(S.sel.count("e:" + S.P->ents.at(0).id));
  EXPECT_EQ(S.undo.size(), 1u);
}

TEST_F(EditingTest, NewAccountIsNamedFromItsBankDataAndPlacedAtAFreeSpot) {
  const std::string there = ent("pessoa", 300, 200);
  // The double click lands on an existing entity, so the point it gives the dialog is already
  // taken.
  Event dbl = at("dblclick", 300, 200);
  send(dbl);
  click("neType", "conta");
  input("nF-banco", " Banco Um ");
  input("nF-conta", "1234");
  // Leaving the money field rewrites what was typed: 1.234,5 becomes 1.234,50 with the currency
  // sign and a no-break space, which the test has to spell out.
  input("nF-credito", "1.234,5", "change");
  EXPECT_EQ(fake.values["nF-credito"], "R$\u00A0" "1.234,50");
  input("neSrc", " RIF nº 9 ");
  // Enter pressed inside a field confirms the dialog just as its button does.
  Event enter;
  enter.type = "keydown";
  enter.key = "Enter";
  enter.target = "nF-conta";
  enter.editing = true;
  send(enter);
  ASSERT_EQ(S.P->ents.size(), 2u);
  const Entity& made = S.P->ents.at(1);
  EXPECT_EQ(made.label, "Banco Um c/c 1234");
  EXPECT_EQ(made.src, "RIF nº 9");
  // The spot clicked is occupied, so the entity moves to the first ring at 0°: 300 + 80 = 380, at
  // the same height.
  EXPECT_EQ(*made.x, 380);
  EXPECT_EQ(*made.y, 200);
  EXPECT_EQ(S.ui.lastType, "conta");
  EXPECT_EQ(S.ui.lastSrc, "RIF nº 9");
  // The next dialog starts on the same type and source.
  key("n");
  EXPECT_NE(fake.html["mcard"].find("class=\"ntype on\" id=\"neT-conta\""), std::string::npos);
  EXPECT_NE(fake.html["mcard"].find("value=\"RIF nº 9\""), std::string::npos);
}

// The CPF matches despite its different punctuation, so no second person is made; the typed name
// is dropped and the known entity selected.
TEST_F(EditingTest, NewPersonWithAKnownCpfSelectsTheExistingOne) {
  const std::string known = makeEnt("pessoa", "Ana", {{{"cpf", "111.444.777-35"}}}).id;
  renderAll();
  newEntityDlg();
  click("neType", "pessoa");
  input("neLab", "Outra Ana");
  input("nF-cpf", "11144477735");
  click("neOk");
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_EQ(S.P->ents.size(), 1u);
  EXPECT_EQ(S.sel, IdSet{"e:" + known});
  EXPECT_NE(toastText().find("Já existe: Ana [P-01]. Selecionada."), std::string::npos) << toastText();
}

TEST_F(EditingTest, AnonymisedModeTogglesWithItsToast) {
  click("anon", {}, "tb-anon");
  EXPECT_TRUE(S.anon);
  EXPECT_NE(toastText().find("Modo anonimizado: nomes e documentos substituídos por códigos na tela e nas "
                             "exportações."),
            std::string::npos);
  click("anon", {}, "tb-anon");
  EXPECT_FALSE(S.anon);
  EXPECT_NE(toastText().find("Modo anonimizado desligado."), std::string::npos);
}

TEST_F(EditingTest, ClearingPutsBackWhatAMoneyLayoutMoved) {
  const std::string a = ent("pessoa", 900, 900);
  S.filters.hideIsolated = true;
  S.focus = IdSet{a};
  S.money = MoneyPath{};
  // Holds where the entity stood before the money layout moved it. Clearing has to put it back
  // from (900, 900) to (10, 20) before the saved positions go with the money path.
  S.money->saved = {{{a, {10.0, 20.0}}}};
  click("clear", {}, "tb-clear");
  EXPECT_FALSE(S.focus || S.money || S.filters.hideIsolated);
  EXPECT_EQ(*E(a)->x, 10);
  EXPECT_EQ(*E(a)->y, 20);
  EXPECT_NE(toastText().find("Filtros, vizinhança e caminho limpos: o mapa inteiro está visível."),
            std::string::npos);
}

TEST_F(EditingTest, LayoutMenuOpensBelowItsButtonAndReleasesAllPins) {
  // The sizes are width, height, left and top. The menu opens at the button's left edge, 400, and
  // 4 below its lower edge: 10 + 30 + 4 = 44.
  fake.sizes["btnLayout"] = {90, 30, 400, 10};
  fake.sizes["menu"] = {220, 300, 0, 0};
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0);
  E(a)->pin = E(b)->pin = true;
  click({}, {}, "btnLayout");
  EXPECT_EQ(fake.styles["menu left"], "400px");
  EXPECT_EQ(fake.styles["menu top"], "44px");
  EXPECT_NE(fake.html["menu"].find("Soltar todas as posições fixas"), std::string::npos);
  click("menu", "5");  // the separator is not an item
  EXPECT_FALSE(E(a)->pin || E(b)->pin);
  EXPECT_EQ(S.undo.size(), 1u);
}

}  // namespace
}  // namespace cv
