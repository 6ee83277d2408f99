/*
 * Draws the filter tab from the project and the current filters, and writes changes of its
 * controls back. A change sets one value in S.filters or S.ui and then redraws through
 * renderAll(). S.filtUi remembers which text field has the caret and whether the section of link
 * kinds is open, because replacing the tab's HTML would lose both. The numbers beside the boxes
 * count the whole project, not just what is visible.
 */
#include "ui/filters.hpp"

#include <map>
#include <string>

#include "core/catalogue.hpp"
#include "core/icons.hpp"
#include "core/prefs.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "ui/banner.hpp"
#include "ui/editing.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// The display preferences the tab's last boxes edit.
struct UiBox {
  const char* key;
  const char* label;
  // A pointer to member lets one table serve both directions: reading the preference to draw the
  // box and writing it when the box changes.
  bool UiPrefs::*pref;
};
// A further preference needs only a row here, provided it is a bool of UiPrefs. Keys must be
// unique, since the change event finds its row by key.
constexpr UiBox kUiBoxes[] = {
    {"widthByVal", "Espessura da linha pelo valor", &UiPrefs::widthByVal},
    {"sizeByVol", "Tamanho da entidade pelo volume", &UiPrefs::sizeByVol},
    {"linkLabels", "Texto nos vínculos", &UiPrefs::linkLabels},
    {"txDetail", "Detalhar transações (meio, débito/crédito, data)", &UiPrefs::txDetail},
    {"subLabels", "Documento sob o nome", &UiPrefs::subLabels},
    {"legend", "Legenda", &UiPrefs::legend},
    {"timeline", "Linha do tempo", &UiPrefs::timeline},
};

// `label` goes in as HTML because callers put icons and counts in it; plain text has to be escaped
// before it is passed.
std::string box(std::string_view act, std::string_view id, bool on, const std::string& label) {
  return "<label class=\"chk\"><input type=\"checkbox\" data-act=\"" + std::string(act) + "\" data-id=\"" +
         std::string(id) + "\"" + (on ? " checked" : "") + ">" + label + "</label>";
}

std::string count(std::size_t n) { return " <span class=\"fine\">(" + std::to_string(n) + ")</span>"; }

// Used by both paths of renderFilters, so the button follows one condition. A focus or a path
// counts too, though neither belongs to S.filters.
bool clearable() { return filtersActive() || S.focus || S.path; }

}  // namespace

void renderFilters() {
  if (!S.P || S.ui.panelOff || S.panelTab != "filt") return;
  // Only the button is updated while a field has the caret, as new HTML would replace that field
  // and drop what is being typed.
  if (!S.filtUi.typing.empty()) {
    if (clearable()) {
      host().removeAttr("fClear", "disabled");
    } else {
      // The mere presence of the attribute disables a button, so its value can be empty.
      host().setAttr("fClear", "disabled", "");
    }
    return;
  }
  const Filters& f = S.filters;
  // std::less<> lets find() take a string_view without building a string for each lookup.
  std::map<std::string, std::size_t, std::less<>> types, grades, kinds;
  for (const Entity& e : S.P->ents) ++types[e.t];
  for (const Link& l : S.P->links) {
    ++grades[l.g];
    ++kinds[l.k];
  }
  // Unlike operator[], this gives zero for an absent key without adding it to the map.
  auto n = [](const auto& m, std::string_view k) {
    auto it = m.find(k);
    return it == m.end() ? std::size_t{0} : it->second;
  };
  std::string out = "<div class=\"row\"><button class=\"btn sm\" id=\"fClear\"" +
                    std::string(clearable() ? "" : " disabled") + ">Limpar todos os filtros</button></div>";
  out += "<div class=\"lbl\">Tipos de entidade</div><div class=\"col\">";
  // Types the project does not use get no box, and the same goes for link kinds; grades are listed
  // even at zero.
  for (const TypeDef& t : TYPES)
    if (const std::size_t c = n(types, t.id))
      out += box("fType", t.id, f.types.count(t.id),
                 "<span style=\"color:" + std::string(t.c) + "\">" + tIcon(t.id) + "</span>" + std::string(t.n) + count(c));
  if (S.P->ents.empty()) out += "<p class=\"fine\">Sem entidades.</p>";
  out += "</div><div class=\"lbl\">Grau do vínculo</div><div class=\"col\">";
  for (const GradeDef& g : GRADES)
    out += box("fGrade", g.id, f.grades.count(g.id), gradeLine(g) + std::string(g.n) + count(n(grades, g.id)));
  out += "</div><details id=\"fKinds\"" + std::string(S.filtUi.kindsOpen ? " open" : "") +
         "><summary class=\"lbl\" data-act=\"fKindsTog\">Tipos de vínculo</summary><div class=\"col\">";
  for (const KindDef& k : KINDS)
    if (const std::size_t c = n(kinds, k.id)) out += box("fKind", k.id, f.kinds.count(k.id), std::string(k.n) + count(c));
  out += "</div></details>";
  out += "<label class=\"lbl\">Valor mínimo do vínculo (R$)<input class=\"field\" id=\"fMin\" inputmode=\"decimal\" "
         "placeholder=\"Ex.: 10.000\" value=\"" + fmtNum(f.minVal) + "\"></label>";
  // An unset bound becomes an empty value, which a date input shows as no date.
  out += "<div class=\"grid2\"><label class=\"lbl\">De<input class=\"field\" type=\"date\" id=\"fFrom\" value=\"" +
         esc(f.from.value_or("")) + "\"></label><label class=\"lbl\">Até<input class=\"field\" type=\"date\" "
         "id=\"fTo\" value=\"" + esc(f.to.value_or("")) + "\"></label></div>";
  out += "<label class=\"chk\"><input type=\"checkbox\" id=\"fNoDate\"" + std::string(f.keepNoDate ? " checked" : "") +
         ">Manter vínculos sem data no período</label>";
  out += "<label class=\"chk\"><input type=\"checkbox\" id=\"fIso\"" + std::string(f.hideIsolated ? " checked" : "") +
         ">Esconder entidades sem vínculo visível</label>";
  out += "<div class=\"sep\"></div><div class=\"lbl\">Exibição</div><div class=\"col\">";
  for (const UiBox& b : kUiBoxes)
    out += "<label class=\"chk\"><input type=\"checkbox\" data-act=\"fUi\" data-id=\"" + std::string(b.key) +
           "\" data-ui=\"" + b.key + "\"" + (S.ui.*b.pref ? " checked" : "") + ">" + b.label + "</label>";
  out += "</div>";
  host().setHtml("pFilt", out);
}

bool filtersEvent(const Event& ev) {
  if (!S.P) return false;
  const std::string& t = ev.target;
  const bool field = t == "fMin" || t == "fFrom" || t == "fTo";
  if (ev.type == "focusin" && field) {
    // From here to focusout the tab's HTML is left alone. Browsers fire change before the field
    // loses focus, so a redraw caused by that change still finds the name set.
    S.filtUi.typing = t;
    return true;
  }
  if (ev.type == "focusout" && field) {
    S.filtUi.typing.clear();
    return true;
  }
  if (ev.type == "click") {
    if (t == "fClear") {
      clearAllFilters();
      return true;
    }
    if (ev.act == "fKindsTog") S.filtUi.kindsOpen = !S.filtUi.kindsOpen;  // the browser opens or closes it
    return false;
  }
  if (ev.type != "change") return false;
  Filters& f = S.filters;
  // Meaningful for checkboxes only, which report their state as the text "true"; the money and
  // date fields read ev.value themselves.
  const bool on = ev.value == "true";
  auto toggle = [&](IdSet& set) {
    if (on) {
      set.insert(ev.id);
    } else {
      set.erase(ev.id);
    }
  };
  // An emptied field removes the bound instead of storing an empty string as a date.
  auto date = [&]() -> std::optional<std::string> {
    if (ev.value.empty()) return std::nullopt;
    return ev.value;
  };
  if (ev.act == "fType") {
    toggle(f.types);
  } else if (ev.act == "fGrade") {
    toggle(f.grades);
  } else if (ev.act == "fKind") {
    toggle(f.kinds);
  } else if (ev.act == "fUi") {
    for (const UiBox& b : kUiBoxes)
      if (ev.id == b.key) S.ui.*b.pref = on;
    // Display preferences are saved at once and applied to the window's frame; changes to the
    // filters skip both steps.
    saveUI();
    applyChrome();
  } else if (t == "fMin") {
    f.minVal = parseMoney(ev.value);
  } else if (t == "fFrom") {
    f.from = date();
  } else if (t == "fTo") {
    f.to = date();
  } else if (t == "fNoDate") {
    f.keepNoDate = on;
  } else if (t == "fIso") {
    f.hideIsolated = on;
  } else {
    // Leaves before renderAll(), so a change that belongs to another part of the page causes no
    // redraw here.
    return false;
  }
  renderAll();
  return true;
}

}  // namespace cv
