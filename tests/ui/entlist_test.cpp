/*
 * Checks the side list of entities: what a search text finds, in what order the matches come and
 * what the page shows of them. The search and sort tests create entities and call entMatches
 * through labels(), with no rendering. The later tests render, send input or clicks and read the
 * fake page, whose entList entry holds the list's HTML. The last one follows a click on an entry
 * through to the selection, the filters and the view.
 */
#include "core/selection.hpp"
#include "ui/entlist.hpp"
#include "ui_fixture.hpp"

namespace cv {
namespace {

struct EntListTest : UiTest {
  // Keeps the order of entMatches, so that one vector comparison checks both the matches and their
  // sorting. Without links the volumes tie, and the entities are expected in the order they were
  // made.
  std::vector<std::string> labels(std::string_view q, std::string_view sort = "vol") {
    std::vector<std::string> out;
    for (const Entity* e : entMatches(q, sort)) out.push_back(e->label);
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(EntListTest, SearchByTextAndByDigits) {
  makeEnt("pessoa", "João da Silva", {{{"cpf", "529.982.247-25"}}});
  makeEnt("empresa", "Padaria 52998", {}, [](Entity& e) { e.note = "cliente"; });
  makeEnt("pessoa", "Márcia", {}, [](Entity& e) { e.src = "Ficha 12"; });
  struct Case {
    const char* q;
    V found;
  } cases[] = {
      {"52998", {"João da Silva", "Padaria 52998"}},  // bare digits of the dotted CPF
      {"529.982", {"João da Silva"}},                  // its groups as written
      {"98224725", {"João da Silva"}},
      {"777", {}},                                     // in no field nor label
      {"12", {"Márcia"}},                              // two digits: text only (the source)
      {"joao silva", {}},                              // not a substring
      {"JOAO DA", {"João da Silva"}},
      {"marcia", {"Márcia"}},
      {"empresa", {"Padaria 52998"}},                  // the type's name
      {"CLIENTE", {"Padaria 52998"}},
      {"", {"João da Silva", "Padaria 52998", "Márcia"}},
  };
  for (const auto& c : cases) EXPECT_EQ(labels(c.q), c.found) << c.q;
}

TEST_F(EntListTest, ThreeDigitsUseTheDigitRuleTwoDoNot) {
  // The digits 123 stand in neither field alone; they match because 1-2 and 3 are joined with the
  // punctuation dropped. By that rule 12 would match too, but two digits are compared as text, and
  // the text has 1-2.
  makeEnt("conta", "Conta", {{{"agencia", "1-2"}, {"conta", "3"}}});
  EXPECT_EQ(labels("123"), V{"Conta"});
  EXPECT_EQ(labels("12"), V{});
}

TEST_F(EntListTest, SortOrders) {
  const std::string c = makeEnt("empresa", "Zeta").id;
  const std::string a = makeEnt("pessoa", "Álvaro").id;
  const std::string b = makeEnt("cripto", "beta").id;
  makeEnt("documento", "Alfa");
  makeEnt("conta", "Ômega");
  makeLink(a, b, "transf", [](Link& l) { l.val = 10; });
  makeLink(c, b, "transf", [](Link& l) { l.val = 500; });
  // Volumes: beta 10 + 500 = 510, Zeta 500, Álvaro 10. By number of links Zeta leads with those to
  // beta, itself and Álvaro; Álvaro and beta tie at two, and the larger volume does not put beta
  // first.
  makeLink(c, c, "outro");
  makeLink(c, a, "socio");
  EXPECT_EQ(labels("", "vol"), (V{"beta", "Zeta", "Álvaro", "Alfa", "Ômega"}));
  EXPECT_EQ(labels("", "deg"), (V{"Zeta", "Álvaro", "beta", "Alfa", "Ômega"}));
  EXPECT_EQ(labels("", "name"), (V{"Alfa", "Álvaro", "beta", "Ômega", "Zeta"}));
  // By type key (conta, cripto, documento, empresa, pessoa), not display name.
  EXPECT_EQ(labels("", "type"), (V{"Ômega", "beta", "Alfa", "Zeta", "Álvaro"}));
}

TEST_F(EntListTest, DrawsAtMost400AndCountsTheRest) {
  for (int i = 0; i < 450; ++i) makeEnt("pessoa", "Pessoa " + std::to_string(i));
  // Does not match the search, so it is missing from the remainder too: 450 - 400 = 50.
  makeEnt("empresa", "Outra");
  renderAll();
  ev("input", "entSearch", "pessoa ");
  const std::string& html = fake.html["entList"];
  std::size_t rows = 0;
  for (std::size_t p = 0; (p = html.find("data-act=\"ent\"", p)) != std::string::npos; ++p) ++rows;
  EXPECT_EQ(rows, 400u);
  EXPECT_NE(html.find("+50 entidades. Refine a busca."), std::string::npos);
  ev("input", "entSearch", "ninguém");
  EXPECT_EQ(fake.html["entList"], "<li class=\"fine emore\">Nenhuma entidade encontrada.</li>");
}

TEST_F(EntListTest, HiddenTabDrawsNothing) {
  makeEnt("pessoa", "Ana");
  S.sideTab = "proj";
  renderAll();
  EXPECT_FALSE(fake.html.count("entList"));
}

TEST_F(EntListTest, ChoosingAFilteredOutTypeBringsItBack) {
  const std::string ana = makeEnt("pessoa", "Ana").id;
  const std::string acme = makeEnt("empresa", "ACME", {}, [](Entity& e) {
                             e.x = 300;
                             e.y = 200;
                           }).id;
  S.filters.types.erase("empresa");
  S.ui.panelOff = true;
  S.view.k = 0.5;
  renderAll();
  ASSERT_FALSE(S.vis.E.count(acme));
  click("entList", "ent", acme);
  EXPECT_TRUE(S.vis.E.count(acme));
  EXPECT_TRUE(S.filters.types.count("empresa"));
  EXPECT_EQ(std::vector<std::string>(S.sel.begin(), S.sel.end()), V{"e:" + acme});
  // The zoom rises from 0.5 to 0.8, and the entity at 300 lands at 500 on the screen: 0.8 * 300 +
  // 260 = 500.
  EXPECT_EQ(S.view.k, 0.8);
  EXPECT_EQ(S.view.x, 500 - 0.8 * 300);
  EXPECT_FALSE(S.ui.panelOff);
  EXPECT_EQ(fake.local.count("cv.ui") ? fake.local["cv.ui"].find("\"panelOff\":false") : std::string::npos,
            std::string::npos);  // shown, the preference not saved
  click("entList", "ent", ana, true);
  EXPECT_EQ(S.sel.size(), 2u);
}

}  // namespace
}  // namespace cv
