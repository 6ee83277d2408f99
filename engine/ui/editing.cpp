/*
 * Carries out the editing commands: creating entities and links, deleting, pinning, filters, zoom
 * and the layout menu. editingEvent sends events to the new-entity dialog while that is open and
 * otherwise treats clicks as toolbar commands. Project changes run inside mutate, while view state
 * such as S.linkMode or S.anon is set directly and then redrawn. The dialog collects its input in
 * `ne`, event by event, until createEntity reads it. A link takes two steps: startLink stores the
 * sources and finishLink joins them to a target.
 */
#include "ui/editing.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "core/catalogue.hpp"
#include "core/icons.hpp"
#include "core/prefs.hpp"
#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/trig.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "layout/layouts.hpp"
#include "layout/overlap.hpp"
#include "money/money.hpp"
#include "ui/analysis.hpp"
#include "ui/dialogs.hpp"
#include "ui/fields.hpp"
#include "ui/panels.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

constexpr double kKindFocusMs = 50;
// Shorter than the 30 ms after which modal() focuses the card's first control; once the name
// field's focusin reaches overlayEvent, that timer is dropped and the name keeps the focus.
constexpr double kNameFocusMs = 20;
constexpr double kMenuGap = 4;
constexpr std::string_view kFieldId = "nF-";  // id of a field control: "nF-" + its key

// What the open new-entity dialog holds so far.
struct NewEnt {
  std::string type;
  std::string lab, src;
  // Texts as typed; createEntity trims them and drops the empty ones.
  TextMap f;
  // Where the entity should go; without it the centre of the view is used.
  std::optional<Pt> at;
};
NewEnt ne;

// The dialog is recognised by its "neOk" action, so renaming that act would cut off the dialog's
// events and its name focus.
bool newEntOpen() {
  return S.overlay.modalOpen && std::any_of(S.overlay.dlgActs.begin(), S.overlay.dlgActs.end(),
                                            [](const auto& a) { return a.first == "neOk"; });
}

const FieldDef* fieldOf(std::string_view type, std::string_view key) {
  if (key.empty()) return nullptr;
  for (const FieldDef& fd : typeDef(type).f)
    if (fd.k == key) return &fd;
  return nullptr;
}

// The name, the type's fields (registration section open) and the source.
std::string newEntFields() {
  const TypeDef& t = typeDef(ne.type);
  // The name control starts empty because `lab` is reset whenever these fields are built, while
  // the source is filled in from `ne`.
  return "<label class=\"lbl\">" + esc(t.lab) +
         "<input class=\"field\" id=\"neLab\" data-b=\"neLab\" autocomplete=\"off\"></label>" +
         fieldsBlock(ne.type, {}, "data-nf", true) +
         "<label class=\"lbl\">Fonte<input class=\"field\" id=\"neSrc\" data-b=\"neSrc\" autocomplete=\"off\" "
         "placeholder=\"Ex.: BO nº …, RIF nº …, fls. 12\" value=\"" +
         esc(ne.src) + "\"></label>";
}

void focusName() {
  host().setTimer(kNameFocusMs, [] {
    // The dialog may have closed, or another taken its place, before the timer fires.
    if (newEntOpen()) host().focus("neLab");
  });
}

// Changing the type discards the name, the fields and a source typed so far; the source returns to
// the last one used, and only the position is kept.
void chooseType(std::string_view type) {
  if (!TYPES.has(type)) return;
  for (const TypeDef& t : TYPES) host().setClass("neT-" + std::string(t.id), "on", t.id == type);
  ne = NewEnt{std::string(type), {}, S.ui.lastSrc.value_or(""), {}, ne.at};
  host().setHtml("neFields", newEntFields());
  focusName();
}

void createEntity() {
  const std::string name(trimJs(ne.lab));
  TextMap f;
  for (const FieldDef& fd : typeDef(ne.type).f) {
    // Reads only the fields of the current type, so nothing else held in `ne.f` can reach the
    // entity.
    const std::string_view v = trimJs(ne.f.get(fd.k));
    if (!v.empty()) f.set(fd.k, std::string(v));
  }
  // With neither name nor field the dialog stays open and the name is focused; a "conta" may be
  // created empty.
  if (name.empty() && f.empty() && ne.type != "conta") {
    host().focus("neLab");
    return;
  }
  const std::string src(trimJs(ne.src));
  const std::string type = ne.type;
  // Remembered even when the entity turns out to exist already, since the duplicate check comes
  // later.
  S.ui.lastType = type;
  S.ui.lastSrc = src;
  saveUI();
  Entity probe;
  probe.t = type;
  probe.label = name;
  probe.f = f;
  // The probe gets the key the new entity would have. Without a key there is nothing to compare
  // and the entity is created; with an equal one the existing entity is selected and centred, and
  // the project stays unchanged.
  if (const auto key = entKey(probe)) {
    for (Entity* e : ents()) {
      if (entKey(*e) != key) continue;
      closeModal();
      select({"e:" + e->id});
      centerOn(e->id);
      toast("Já existe: " + entName(e) + " [" + e->code + "]. Selecionada.");
      return;
    }
  }
  const Pt at = freeSpot(ne.at ? *ne.at : viewCenter());
  closeModal();
  mutate([&] {
    const Entity& e = makeEnt(type, name, f, [&](Entity& n) {
      n.src = src;
      n.x = at.x;
      n.y = at.y;
    });
    S.sel = IdSet{"e:" + e.id};
  });
}

// The key of the field control an event came from, or empty.
std::string_view fieldKey(const Event& ev) {
  const std::string_view t = ev.target;
  // "nF-cpf" gives "cpf". The result is a view into the event's target, so it must not outlive the
  // event.
  return t.starts_with(kFieldId) ? t.substr(kFieldId.size()) : std::string_view();
}

// Input, Enter and type choice inside the open new-entity dialog.
bool newEntEvent(const Event& ev) {
  // "neType" isn't among the dialog's acts and modal() leaves S.overlay.input empty, so
  // overlayEvent returns false for these events and they can be handled here.
  if (ev.type == "click" && ev.act == "neType") {
    chooseType(ev.id);
    return true;
  }
  if (ev.type == "input" || ev.type == "change") {
    if (ev.b == "neLab") {
      ne.lab = ev.value;
    } else if (ev.b == "neSrc") {
      ne.src = ev.value;
    } else if (const FieldDef* fd = fieldOf(ne.type, fieldKey(ev))) {
      ne.f.set(fd->k, ev.value);
      // Only the committed change rewrites an amount in its control; while typing it is left as
      // entered.
      if (ev.type == "change" && fKind(*fd) == "money") {
        if (const Money m = parseMoney(ev.value)) host().setValue(ev.target, fmtMoney(m));
      }
    } else {
      return false;
    }
    return true;
  }
  if (ev.type == "keydown" && ev.key == "Enter" && ev.editing) {
    const FieldDef* fd = fieldOf(ne.type, fieldKey(ev));
    if (fd && fKind(*fd) == "area") return false;  // a new line
    createEntity();
    return true;
  }
  return false;
}

void releaseAllPins() {
  mutate([] {
    for (Entity* e : ents()) e->pin = false;
  });
}

bool toolbarEvent(const Event& ev) {
  const std::string& a = ev.act;
  if (a == "newEnt") {
    newEntityDlg();
  } else if (a == "link") {
    if (S.linkMode) {
      cancelLink();
    } else {
      startLink();
    }
  } else if (a == "focus") {
    if (S.focus) {
      clearFocus();
    } else if (!selEnts().empty()) {
      // Without a selected entity the button does nothing.
      setFocus(1);
    }
  } else if (a == "path") {
    if (S.path) {
      S.path.reset();
      renderAll();
    } else if (selEnts().size() == 2) {
      runPath();
    }
  } else if (a == "money") {
    toggleMoney();
  } else if (a == "pin") {
    togglePin();
  } else if (a == "anon") {
    toggleAnon(true);
  } else if (a == "clear") {
    clearAllFilters();
  } else if (a == "del") {
    deleteSel();
  } else if (a == "zoom") {
    zoomBar(ev.id);
  } else if (ev.target == "btnLayout") {
    const StageSize r = host().measure("btnLayout");
    layoutMenu(r.x, r.y + r.h);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The first matching rule wins, so the order matters: pessoa with documento is "menciona", pessoa
// with conta "titular", conta with conta "transf". An id without an entity counts as an empty type
// and matches no rule by itself.
std::string defaultKind(std::string_view a, std::string_view b) {
  const Entity* ea = E(a);
  const Entity* eb = E(b);
  const std::string_view ta = ea ? std::string_view(ea->t) : "", tb = eb ? std::string_view(eb->t) : "";
  auto either = [&](std::initializer_list<std::string_view> ts) {
    return std::any_of(ts.begin(), ts.end(), [&](std::string_view t) { return ta == t || tb == t; });
  };
  if (either({"documento", "evento"})) return "menciona";
  const bool party = either({"pessoa", "empresa"});
  if (party && either({"conta", "pix", "cripto"})) return "titular";
  if (party && either({"telefone", "veiculo", "online"})) return "uso";
  if (party && either({"endereco"})) return "endereco";
  // At least one side must be an empresa, so two pessoas fall through to "outro".
  auto partner = [](std::string_view t) { return t == "pessoa" || t == "empresa"; };
  if ((ta == "empresa" && partner(tb)) || (tb == "empresa" && partner(ta))) return "socio";
  // Pairs with a pessoa or empresa have already returned "titular", so these are accounts linked
  // to each other or to the remaining types.
  if (either({"conta", "pix", "cripto"})) return "transf";
  return "outro";
}

void startLink() {
  const auto sel = selEnts();
  if (sel.empty()) {
    toast("Selecione a entidade de origem.");
    return;
  }
  // Ids are kept instead of pointers, as entities may be deleted before the target is chosen;
  // finishLink looks each one up again.
  std::vector<std::string> from;
  for (const Entity* e : sel) from.push_back(e->id);
  S.linkMode = std::move(from);
  host().setClass("stage", "linking", true);
  refreshPanels({.toolbar = true, .banner = true});
}

void cancelLink() {
  S.linkMode.reset();
  host().setClass("stage", "linking", false);
  refreshPanels({.toolbar = true, .banner = true});
}

void finishLink(const std::string& target) {
  std::vector<std::string> from;
  // Leaves out the target itself, so no link joins an entity to itself, and sources that no longer
  // exist. This must come before cancelLink, which empties S.linkMode.
  if (S.linkMode)
    for (const auto& id : *S.linkMode)
      if (id != target && E(id)) from.push_back(id);
  cancelLink();
  if (from.empty() || !E(target)) return;
  mutate([&] {
    // The new links become the selection, one for each source: three sources give three selected
    // links.
    S.sel.clear();
    for (const auto& a : from)
      S.sel.insert("l:" + makeLink(a, target, defaultKind(a, target), [](Link& l) { l.g = "pend"; }).id);
  });
  showTab("insp");
  if (from.size() == 1) host().setTimer(kKindFocusMs, [] { host().focus("iKind"); });
  toast("Vínculo criado como \"pendente de confirmação\". Ajuste tipo, grau, valor e fonte no painel.");
}

void deleteSel() {
  if (S.sel.empty() || !S.P) return;
  IdSet gone, cut;
  // The ids are collected first, because the selection and the records behind these pointers go
  // away inside mutate.
  for (const Entity* e : selEnts()) gone.insert(e->id);
  for (const Link* l : selLinks()) cut.insert(l->id);
  // Counts what was selected, not the links that fall with an entity: deleting one entity with
  // four unselected links reports one entity. This `ne` hides the dialog state of the same name.
  const std::size_t ne = gone.size(), nl = cut.size();
  mutate([&] {
    // A link goes when either of its ends goes, so none is left naming a deleted entity.
    S.P->links.eraseIf([&](const std::string& id, const Link& l) {
      return cut.count(id) || gone.count(l.a) || gone.count(l.b);
    });
    S.P->ents.eraseIf([&](const std::string& id, const Entity&) { return gone.count(id) > 0; });
    S.sel.clear();
    S.path.reset();
  });
  std::string msg;
  if (ne) msg += std::to_string(ne) + " entidade(s) ";
  if (nl) msg += std::to_string(nl) + " vínculo(s) ";
  toast(msg + "excluído(s).", "Desfazer", [] { undo(); });
}

void togglePin() {
  const auto sel = selEnts();
  if (sel.empty()) return;
  // Releases only when every selected entity is pinned; with two pinned and one free, all three
  // end up pinned.
  const bool release = std::all_of(sel.begin(), sel.end(), [](const Entity* e) { return e->pin; });
  mutate([&] {
    for (Entity* e : sel) e->pin = !release;
  });
  toast(release ? "Posição liberada." : "Posição fixada.");
}

Pt freeSpot(Pt p, double gap) {
  const auto all = ents();
  auto isFree = [&](Pt c) {
    return std::none_of(all.begin(), all.end(), [&](const Entity* e) {
      // An entity without a position blocks nothing, and one exactly `gap` away leaves the spot
      // free.
      return e->x && e->y && std::hypot(*e->x - c.x, *e->y - c.y) < gap;
    });
  };
  if (isFree(p)) return p;
  for (int ring = 0;; ++ring) {
    // Rings grow by 0.6 gap: 1, 1.6, 2.2 and so on up to 11.8 gaps, which makes 19 rings of 12
    // spots, 30 degrees apart. The nearest ring with a free spot wins.
    const double r = gap + ring * 0.6 * gap;
    if (r >= 12 * gap) break;
    for (int step = 0; step < 12; ++step) {
      const double a = step * std::numbers::pi / 6;
      const Pt c{p.x + r * cosine(a), p.y + r * sine(a)};
      if (isFree(c)) return c;
    }
  }
  // Every spot tried was taken, so the wanted point is returned although it overlaps.
  return p;
}

void newEntityDlg(std::optional<Pt> at) {
  if (!S.P) return;
  // Filled before the markup is built, since the type grid and newEntFields read it; this also
  // drops what an earlier dialog left behind.
  ne = NewEnt{std::string(typeDef(S.ui.lastType.value_or("pessoa")).id), {}, S.ui.lastSrc.value_or(""), {}, at};
  std::string grid;
  for (const TypeDef& t : TYPES) {
    grid += "<button class=\"ntype" + std::string(t.id == ne.type ? " on" : "") + "\" id=\"neT-" +
            std::string(t.id) + "\" data-act=\"neType\" data-id=\"" + std::string(t.id) +
            "\"><svg class=\"ic\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"" + std::string(t.c) +
            "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"" +
            std::string(t.i) + "\"/></svg><b>" + esc(t.n) + "</b></button>";
  }
  modal("<h2>Nova entidade</h2><div class=\"ntypes\">" + grid + "</div><div id=\"neFields\">" +
            newEntFields() +
            "</div><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button>"
            "<button class=\"btn primary\" id=\"neOk\" data-act=\"neOk\">Criar</button></div>",
        true, {{"neOk", [] { createEntity(); }}, {"dlgNo", [] { closeModal(); }}});
  focusName();
}

void toggleAnon(bool tell) {
  // A view setting: it is flipped outside mutate and then drawn.
  S.anon = !S.anon;
  renderAll();
  if (tell)
    toast(S.anon ? "Modo anonimizado: nomes e documentos substituídos por códigos na tela e nas exportações."
                 : "Modo anonimizado desligado.");
}

void clearAllFilters() {
  // Comes first, while S.money still holds its state; the resets below remove it.
  restoreMoneyPos();
  S.filters = defFilters();
  S.focus.reset();
  S.path.reset();
  S.money.reset();
  S.txF.reset();
  renderAll();
  // Fits after the render, once the cleared filters have taken effect.
  fit();
  toast("Filtros, vizinhança e caminho limpos: o mapa inteiro está visível.");
}

void zoomBar(std::string_view z) {
  if (z == "in") {
    // 1.25 and 0.8 are inverse factors, so one step in and one step out multiply to 1.
    zoomAt(1.25);
  } else if (z == "out") {
    zoomAt(0.8);
  } else if (z == "fit") {
    fit();
  } else if (z == "squeeze") {
    spacing(kSqueeze);
  } else if (z == "expand") {
    spacing(kExpand);
  } else if (z == "untangle") {
    untangle();
  }
}

void layoutMenu(double left, double bottom) {
  // The separator's empty action is never stored, because showMenu skips it before numbering the
  // items.
  showMenu(left, bottom + kMenuGap,
           {{"Forças (rede orgânica)", "layout", false, [] { runLayout("force"); }},
            {"Radial a partir da seleção", "focus", false, [] { runLayout("radial"); }},
            {"Camadas a partir da seleção", "path", false, [] { runLayout("layers"); }},
            {"Círculo", "layout", false, [] { runLayout("circle"); }},
            {"Agrupar por tipo", "menu", false, [] { runLayout("type"); }},
            {"-", "", false, {}},
            {"Soltar todas as posições fixas", "pin", false, releaseAllPins},
            {"Aproximar entidades sem sobrepor ( [ )", "squeeze", false, [] { spacing(kSqueeze); }},
            {"Afastar entidades ( ] )", "expand", false, [] { spacing(kExpand); }},
            {"Desembaralhar sobreposições (U)", "untangle", false, [] { untangle(); }},
            {"Enquadrar (F)", "fit", false, [] { fit(); }}});
}

bool editingEvent(const Event& ev) {
  // While any dialog is open the toolbar gets nothing; events of other dialogs are turned down
  // here instead of acting on the map behind them.
  if (S.overlay.modalOpen) return newEntOpen() && newEntEvent(ev);
  if (ev.type != "click" || !S.P) return false;
  return toolbarEvent(ev);
}

}  // namespace cv
