/*
 * Checks the strip of pills that names the modes in force and the legend that explains what is
 * drawn. Modes are started through their commands or set straight in the shared state S, and
 * renderAll then writes both pieces of HTML to the fake host. The banner is compared as a whole
 * string, which fixes the order of the pills as well as their text, and the buttons are then
 * clicked to see each mode end.
 */
#include <gtest/gtest.h>

#include "core/selection.hpp"
#include "core/visibility.hpp"
#include "map_fixture.hpp"
#include "ui/analysis.hpp"
#include "ui/banner.hpp"
#include "ui/editing.hpp"

namespace cv {
namespace {

struct BannerTest : MapTest {
  std::string banner() { return fake.html["banner"]; }
  std::string legend() { return fake.html["legend"]; }
  bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }
};

// Turns on six modes at once, then leaves them through their own buttons. A button may end only
// its own mode, so the remaining pills are checked along the way.
TEST_F(BannerTest, OnePillPerModeInOrderWithItsWayOut) {
  const std::string a = ent("pessoa", 0, 0, "Ana"), b = ent("conta", 200, 0, "Conta"), c = ent("empresa", 400, 0);
  const std::string ab = makeLink(a, b, "titular").id;
  const std::string bc = makeLink(b, c, "transf", [](Link& l) { l.val = 50; }).id;
  select({"e:" + a, "e:" + b});
  // The pill counts the two seeds, not what the focus reaches: the company lies one step from the
  // account and is in focus too.
  setFocus(1);
  runPath();
  // Only the types in this set are shown, so removing one leaves 2 of 3 entities visible. The
  // money pill still says 3, because it counts the path's own set.
  S.filters.types.erase("empresa");
  S.anon = true;
  startLink();
  // The money path is written by hand with two links. The ownership link belongs to it but is no
  // transfer, so the pill counts a single flow.
  S.money = MoneyPath{};
  S.money->E = IdSet{a, b, c};
  S.money->L.insert(ab, {"tit", 1});
  S.money->L.insert(bc, {"out", 1});
  S.money->opt.mf.only = false;
  renderAll();
  EXPECT_EQ(banner(),
            "<div class=\"pill bpill\" style=\"border-color:var(--focus)\">Clique na entidade de destino · "
            "<button data-act=\"bnLink\">Cancelar (Esc)</button></div>"
            "<div class=\"pill bpill\">Vizinhança de 1 nível(is): 2 entidades · "
            "<button data-act=\"bnFocus\">Mostrar tudo</button></div>"
            "<div class=\"pill bpill\">Caminho: 1 salto(s) · <button data-act=\"bnPath\">Limpar</button></div>"
            "<div class=\"pill bpill\" style=\"border-color:#e8590c\"><b style=\"color:#e8590c\">$</b> Caminho do "
            "dinheiro: 3 entidades · 1 fluxos · <button data-act=\"bnMoneyTab\">Abrir em nova aba</button> · "
            "<button data-act=\"bnMoneyDoc\">Relatório Word</button> · <button data-act=\"bnMoney\">Limpar</button></div>"
            "<div class=\"pill bpill\">Filtros ativos: 2 de 3 entidades · <button data-act=\"bnFilt\">Limpar</button></div>"
            "<div class=\"pill bpill\" style=\"border-color:var(--warn)\">Modo anonimizado · "
            "<button data-act=\"bnAnon\">Desligar</button></div>");
  click("bnLink");
  EXPECT_FALSE(S.linkMode);
  EXPECT_FALSE(has(banner(), "Clique na entidade"));
  click("bnMoney");
  EXPECT_FALSE(S.money);
  click("bnPath");
  EXPECT_FALSE(S.path);
  click("bnAnon");
  EXPECT_FALSE(S.anon);
  // The filters' way out leaves the focus; the toolbar's clears both.
  click("bnFilt");
  EXPECT_FALSE(filtersActive());
  EXPECT_TRUE(S.focus);
  EXPECT_EQ(banner(), "<div class=\"pill bpill\">Vizinhança de 1 nível(is): 2 entidades · "
                      "<button data-act=\"bnFocus\">Mostrar tudo</button></div>");
  S.filters.types.erase("empresa");
  click("clear", "", "tb-clear");
  EXPECT_FALSE(filtersActive());
  EXPECT_FALSE(S.focus);
  EXPECT_EQ(banner(), "");
}

TEST_F(BannerTest, LegendExplainsWhatIsInView) {
  const std::string a = ent("empresa", 0, 0), b = ent("pessoa", 200, 0), c = ent("conta", 400, 0);
  makeLink(a, b, "socio", [](Link& l) { l.g = "poss"; });
  makeLink(b, c, "titular");
  renderAll();
  // Both lists follow a fixed order, not the order of creation: the company was made before the
  // person, and the link marked "poss" before the other, yet each comes second. A link given no
  // grade appears as "conf".
  const LegendItems items = legendItems();
  EXPECT_EQ(items.ts, (std::vector<std::string>{"pessoa", "empresa", "conta"}));
  EXPECT_EQ(items.gs, (std::vector<std::string>{"conf", "poss"}));
  std::string h = legend();
  EXPECT_TRUE(has(h, "<span class=\"lbl\">LEGENDA</span><button class=\"ib\" id=\"legX\" style=\"width:20px;"
                     "height:20px\" title=\"Ocultar legenda (reabra em Filtros → Exibição)\">"));
  EXPECT_TRUE(has(h, "<line x1=\"0\" y1=\"4\" x2=\"30\" y2=\"4\" stroke=\"var(--g-poss)\" stroke-width=\"2.4\""));
  EXPECT_FALSE(has(h, "De onde veio"));
  EXPECT_FALSE(has(h, "Crédito/Débito"));
  EXPECT_FALSE(fake.attrs.count("legend hidden"));
  // Report lines with detail and link texts on: the note.
  makeLink(a, c, "transf", [](Link& l) { l.tx.emplace_back();
    l.tx.back().d = "2025-01-02"; });
  S.money = MoneyPath{};
  S.money->opt.mf.only = false;
  renderAll();
  h = legend();
  EXPECT_TRUE(has(h, "stroke=\"#2b8a3e\" stroke-width=\"3\"/></svg>De onde veio</div>"));
  EXPECT_TRUE(has(h, "Para onde foi") && has(h, "Titularidade"));
  EXPECT_TRUE(has(h, "<div class=\"fine\" style=\"max-width:170px\">Crédito/Débito = na conta do titular do RIF (a seta "
                     "aponta quem recebe). * = período; dia não informado. Passe o mouse no vínculo para o detalhe.</div>"));
  S.ui.txDetail = false;
  renderAll();
  EXPECT_FALSE(has(legend(), "Crédito/Débito"));
  // No entity visible: hidden, though the preference is on.
  S.money.reset();
  // An empty set of types shows no entity at all; it does not mean that the filter is off.
  S.filters.types.clear();
  renderAll();
  EXPECT_TRUE(S.ui.legend);
  EXPECT_TRUE(fake.attrs.count("legend hidden"));
}

}  // namespace
}  // namespace cv
