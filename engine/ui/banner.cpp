/*
 * Draws two overlays of the map from the shared state S, the banner and the legend, and handles
 * their buttons. renderBanner adds a pill for each mode that is on, in a fixed order, and
 * bannerEvent matches the action names written into those pills. Ending a mode means changing S,
 * or calling the function that does so, and redrawing. The legend and the filter counts read
 * S.vis, so the visible set must be up to date before either is drawn.
 */
#include "ui/banner.hpp"

#include "core/icons.hpp"
#include "core/prefs.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "money/money.hpp"
#include "money/page.hpp"
#include "reports/moneyreport.hpp"
#include "ui/analysis.hpp"
#include "ui/editing.hpp"
#include "ui/filters.hpp"
#include "ui/timeline.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// Text and buttons are inserted as HTML, so callers escape whatever comes from the project, as
// renderBanner does with the focus label and the date range.
std::string pill(std::string_view border, const std::string& text, const std::string& buttons) {
  std::string out = "<div class=\"pill bpill\"";
  if (!border.empty()) out += " style=\"border-color:" + std::string(border) + "\"";
  return out + ">" + text + buttons + "</div>";
}

// The action must have a branch in bannerEvent, or the button does nothing there.
std::string pillBtn(std::string_view act, std::string_view label) {
  return "<button data-act=\"" + std::string(act) + "\">" + std::string(label) + "</button>";
}

std::string lineSample(std::string_view colour, std::string_view width, std::string_view dash) {
  std::string out = "<svg width=\"30\" height=\"8\" aria-hidden=\"true\"><line x1=\"0\" y1=\"4\" x2=\"30\" y2=\"4\" "
                    "stroke=\"" + std::string(colour) + "\" stroke-width=\"" + std::string(width) + "\"";
  // An empty dash pattern leaves the attribute out, which gives a solid line.
  if (!dash.empty()) out += " stroke-dasharray=\"" + std::string(dash) + "\"";
  return out + "/></svg>";
}

// Hides by attribute and leaves the old content in place; renderLegend takes the attribute off
// again.
void hideLegend() { host().setAttr("legend", "hidden", ""); }

}  // namespace

std::string gradeLine(const GradeDef& g) { return lineSample(g.live, "2.4", g.dash); }

void renderBanner() {
  if (!S.P) return;
  std::string out;
  if (S.linkMode)
    out += pill("var(--focus)", "Clique na entidade de destino · ", pillBtn("bnLink", "Cancelar (Esc)"));
  if (S.focus)
    out += pill({}, "Vizinhança de " + std::to_string(S.focusN) + " nível(is): " + esc(trunc(focusLabel(), 30)) + " · ",
                pillBtn("bnFocus", "Mostrar tudo"));
  if (S.path)
    out += pill({}, "Caminho: " + std::to_string(S.path->hops.size()) + " salto(s) · ", pillBtn("bnPath", "Limpar"));
  if (S.money) {
    std::size_t flowsN = 0;
    // Links marked "tit" are not counted as flows: five links with two of them "tit" read "3
    // fluxos".
    for (const MoneyLink& m : S.money->L)
      if (m.dir != "tit") ++flowsN;
    out += pill("#e8590c",
                "<b style=\"color:#e8590c\">$</b> Caminho do dinheiro: " + std::to_string(S.money->E.size()) +
                    " entidades · " + std::to_string(flowsN) + " fluxos · ",
                pillBtn("bnMoneyTab", "Abrir em nova aba") + " · " + pillBtn("bnMoneyDoc", "Relatório Word") +
                    " · " + pillBtn("bnMoney", "Limpar"));
  }
  if (filtersActive()) {
    // The date range is named: the timeline's brush sets it.
    const std::string range = rangeText();
    // Visible entities against the whole project, such as "12 de 40 entidades"; the date range is
    // added when there is one.
    out += pill({}, "Filtros ativos: " + std::to_string(S.vis.E.size()) + " de " + std::to_string(S.P->ents.size()) +
                        " entidades · " + (range.empty() ? "" : esc(range) + " · "),
                pillBtn("bnFilt", "Limpar"));
  }
  if (S.anon) out += pill("var(--warn)", "Modo anonimizado · ", pillBtn("bnAnon", "Desligar"));
  // Written even when no mode is on, since the empty string is what removes the last pill.
  host().setHtml("banner", out);
}

LegendItems legendItems() {
  LegendItems out;
  // Keys are first gathered in sets and then read out by walking the catalogue, which removes
  // repeats and fixes the order. A key the catalogue lacks doesn't appear.
  IdSet ts, gs;
  for (const auto& id : S.vis.E)
    if (const Entity* e = S.P->ents.find(id)) ts.insert(e->t);
  for (const auto& id : S.vis.L)
    if (const Link* l = S.P->links.find(id)) gs.insert(l->g);
  for (const TypeDef& t : TYPES)
    if (ts.count(t.id)) out.ts.emplace_back(t.id);
  for (const GradeDef& g : GRADES)
    if (gs.count(g.id)) out.gs.emplace_back(g.id);
  return out;
}

void renderLegend() {
  if (!S.P || !S.ui.legend || S.vis.E.empty()) return hideLegend();
  const LegendItems items = legendItems();
  std::string out = "<div class=\"lghead\"><span class=\"lbl\">LEGENDA</span><button class=\"ib\" id=\"legX\" "
                    "style=\"width:20px;height:20px\" title=\"Ocultar legenda (reabra em Filtros → Exibição)\">" +
                    icon("x") + "</button></div>";
  for (const auto& t : items.ts) {
    const TypeDef& td = typeDef(t);
    out += "<div class=\"lgrow\"><span style=\"color:" + std::string(td.c) + "\">" + tIcon(t) + "</span>" +
           std::string(td.n) + "</div>";
  }
  // Without visible links the grades and their separator are left out.
  if (!S.vis.L.empty()) {
    out += "<div class=\"sep\"></div>";
    for (const auto& g : items.gs) {
      const GradeDef& gd = gradeDef(g);
      out += "<div class=\"lgrow\">" + gradeLine(gd) + std::string(gd.n) + "</div>";
    }
  }
  if (S.money) {
    out += "<div class=\"sep\"></div>";
    for (const auto& [colour, text] : {std::pair{"#2b8a3e", "De onde veio"}, std::pair{"#e8590c", "Para onde foi"},
                                       std::pair{"#7048e8", "Titularidade"}})
      out += "<div class=\"lgrow\">" + lineSample(colour, "3", {}) + text + "</div>";
  }
  if (S.ui.txDetail && S.ui.linkLabels) {
    bool tx = false;
    // Looks at all links of the project, not just the visible ones, so the note doesn't come and
    // go with the filters.
    for (const Link& l : S.P->links) tx = tx || !l.tx.empty();
    if (tx)
      out += "<div class=\"sep\"></div><div class=\"fine\" style=\"max-width:170px\">Crédito/Débito = na conta do "
             "titular do RIF (a seta aponta quem recebe). * = período; dia não informado. Passe o mouse no vínculo "
             "para o detalhe.</div>";
  }
  // The content is replaced before the legend is unhidden, so an outdated one doesn't appear.
  host().setHtml("legend", out);
  host().removeAttr("legend", "hidden");
}

bool bannerEvent(const Event& ev) {
  if (ev.type != "click" || !S.P) return false;
  const std::string& a = ev.act;
  if (a == "bnLink") {
    cancelLink();
  } else if (a == "bnFocus") {
    clearFocus();
  } else if (a == "bnPath") {
    S.path.reset();
    renderAll();
  } else if (a == "bnMoney") {
    clearMoney();
  } else if (a == "bnMoneyTab") {
    openMoneyTab();
  } else if (a == "bnMoneyDoc") {
    exportMoneyDOCX();
  } else if (a == "bnFilt") {
    // Puts every filter back to its default at once, including the date range named in the pill.
    S.filters = defFilters();
    renderAll();
  } else if (a == "bnAnon") {
    S.anon = false;
    renderAll();
  } else if (ev.target == "legX") {
    // The choice is a saved preference. The filter panel is redrawn too, because the legend is
    // switched on again there.
    S.ui.legend = false;
    saveUI();
    applyChrome();
    renderFilters();
  } else {
    return false;
  }
  return true;
}

}  // namespace cv
