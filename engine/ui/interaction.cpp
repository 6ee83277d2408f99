/*
 * Turns pointer, wheel and keyboard events into selections, drags, view changes and commands. A
 * press on the map records its pointer in S.pointers and may leave a gesture in S.g; moves update
 * that gesture, and the release takes it out and commits its result. interactionEvent offers each
 * event to the editing code first and then routes it by type. The handlers return true for what
 * they take, though the plain letter shortcuts mostly act and still return false.
 */
#include "ui/interaction.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "layout/force.hpp"
#include "layout/layouts.hpp"
#include "layout/overlap.hpp"
#include "money/money.hpp"
#include "ui/analysis.hpp"
#include "ui/dialogs.hpp"
#include "ui/editing.hpp"
#include "ui/panels.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// Screen pixels a pressed entity's pointer must travel before the press becomes a drag; a move of
// (3, 2), about 3.6 px, is still a click.
constexpr double kDragPx = 4;
constexpr double kPanPx = 3;
constexpr double kWheelRate = 0.0015;
constexpr double kKeyZoom = 1.2;
constexpr double kLabelFocusMs = 30;

// The drawing surface and its layers: a press there is on the map.
bool onMap(const Event& ev) {
  if (!ev.node.empty() || !ev.link.empty()) return true;
  for (std::string_view id : {"stage", "svg", "vp", "gLinks", "gNodes", "band"})
    if (ev.target == id) return true;
  return false;
}

// The map or one of the controls floating on it.
bool onStage(const Event& ev) {
  if (onMap(ev)) return true;
  const std::string_view t = ev.target;
  for (std::string_view id : {"toolbar", "zoombar", "zoomPct", "banner", "legend", "emptyHint"})
    if (t == id) return true;
  // Buttons with these prefixes count as the stage too, so the wheel zooms the map even while the
  // pointer is over a control.
  return t.starts_with("tb-") || t.starts_with("z-");
}

double dist(WinPt a, WinPt b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Selection keys carry a prefix, "e:" for entities and "l:" for links. Only entities are gathered
// here, so selecting everything leaves the links out.
std::vector<std::string> visibleKeys() {
  std::vector<std::string> keys;
  for (const auto& id : S.vis.E) keys.push_back("e:" + id);
  return keys;
}

void clearSel() {
  S.sel.clear();
  refreshSel();
}

bool pointerDown(const Event& ev) {
  if (ev.button == 2 || !onMap(ev) || !S.P) return false;
  host().focus("stage");
  // Recorded before the count is tested, so that a second pointer makes two and starts a pinch in
  // place of the gesture the first one began.
  S.pointers[ev.pointerId] = {ev.x, ev.y};
  if (S.pointers.size() == 2) {
    Gesture g;
    g.type = Gesture::Pinch;
    g.d = dist(S.pointers.begin()->second, std::next(S.pointers.begin())->second);
    S.g = g;
    return true;
  }
  // With the pointer captured, moves and the release keep coming to the stage even when the
  // pointer leaves it.
  host().capturePointer("stage", ev.pointerId);
  const bool toggle = ev.shift || ev.ctrl || ev.meta;
  if (!ev.node.empty()) {
    const std::string key = "e:" + ev.node;
    if (S.linkMode) {
      finishLink(ev.node);
    } else if (toggle) {
      toggleSel(key);
    } else {
      // An entity that is already selected keeps the whole selection, so the drag that may follow
      // moves the group.
      if (!S.sel.count(key)) select({key});
      Gesture g;
      g.type = Gesture::Node;
      g.sx = ev.x;
      g.sy = ev.y;
      // Each entity's starting place is kept because dragTo computes every position from the start
      // of the drag, not from the previous move.
      for (const Entity* e : selEnts()) {
        g.ids.push_back(e->id);
        g.start.emplace_back(e->x.value_or(0), e->y.value_or(0));
      }
      S.g = std::move(g);
    }
  } else if (!ev.link.empty()) {
    const std::string key = "l:" + ev.link;
    if (toggle) {
      toggleSel(key);
    } else {
      select({key});
    }
  } else if (S.linkMode) {
    cancelLink();
  } else if (ev.shift) {
    const Pt w = toWorld(ev.x, ev.y);
    Gesture g;
    g.type = Gesture::Band;
    g.x0 = w.x;
    g.y0 = w.y;
    // Shift starts the band; Ctrl or Meta held with it adds the result to the present selection
    // instead of replacing it.
    g.add = ev.ctrl || ev.meta;
    S.g = g;
  } else {
    Gesture g;
    g.type = Gesture::Pan;
    g.sx = ev.x;
    g.sy = ev.y;
    g.vx = S.view.x;
    g.vy = S.view.y;
    S.g = g;
  }
  return true;
}

void dragTo(Gesture& g, const Event& ev) {
  const double dx = ev.x - g.sx, dy = ev.y - g.sy;
  if (!g.moving) {
    if (std::hypot(dx, dy) < kDragPx) return;
    g.moving = true;
    // Taken before any position is written, so that undo brings back the places from before the
    // drag.
    snap();  // the whole drag is one undo step
    refreshPanels({.top = true});
    if (S.sim)
      for (const auto& id : g.ids) S.sim->held.insert(id);
  }
  // Screen distances are divided by the zoom to give world distances: at k = 2, a drag of 100 px
  // moves the entities by 50.
  const double k = S.view.k;
  for (std::size_t i = 0; i < g.ids.size(); ++i) {
    if (Entity* e = E(g.ids[i])) {
      e->x = g.start[i].first + dx / k;
      e->y = g.start[i].second + dy / k;
    }
  }
  renderPos(g.ids);
}

bool pointerMove(const Event& ev) {
  // Only pointers that were pressed on the map are in S.pointers; a pointer merely hovering is not
  // added here.
  if (auto it = S.pointers.find(ev.pointerId); it != S.pointers.end()) it->second = {ev.x, ev.y};
  if (!S.g) return false;
  Gesture& g = *S.g;
  switch (g.type) {
    case Gesture::Pinch:
      if (S.pointers.size() == 2) {
        const WinPt a = S.pointers.begin()->second, b = std::next(S.pointers.begin())->second;
        const double d = dist(a, b);
        // The factor is the ratio to the previous distance, applied about the midpoint: fingers
        // going from 200 to 220 px apart zoom by 1.1. A zero distance is skipped, since it would
        // give a zero or infinite factor.
        if (g.d > 0 && d > 0) zoomAt(d / g.d, Pt{(a.x + b.x) / 2, (a.y + b.y) / 2});
        g.d = d;
      }
      break;
    case Gesture::Node:
      dragTo(g, ev);
      break;
    case Gesture::Pan: {
      const double dx = ev.x - g.sx, dy = ev.y - g.sy;
      // The view follows from the first pixel; this flag only records that the press was more than
      // a click, and it stays set even if the pointer comes back.
      if (std::hypot(dx, dy) > kPanPx) g.moved = true;
      S.view.x = g.vx + dx;
      S.view.y = g.vy + dy;
      moveView();
      host().setClass("stage", "panning", true);
      break;
    }
    case Gesture::Band: {
      const Pt w = toWorld(ev.x, ev.y);
      // x1 and y1 stay empty until the first move, which is how endPointer tells a drawn band from
      // a mere Shift click.
      g.x1 = w.x;
      g.y1 = w.y;
      // The smaller corner and the absolute size keep the rectangle valid in whichever direction
      // it is drawn: from x = 50 to 20 gives x 20 and width 30.
      host().setAttr("band", "x", numText(std::min(g.x0, w.x)));
      host().setAttr("band", "y", numText(std::min(g.y0, w.y)));
      host().setAttr("band", "width", numText(std::abs(w.x - g.x0)));
      host().setAttr("band", "height", numText(std::abs(w.y - g.y0)));
      host().removeAttr("band", "hidden");
      break;
    }
  }
  return true;
}

void bandSelect(const Gesture& g) {
  // The caller must have checked that g.x1 is set; y1 is set together with it.
  const double x1 = std::min(g.x0, *g.x1), x2 = std::max(g.x0, *g.x1);
  const double y1 = std::min(g.y0, *g.y1), y2 = std::max(g.y0, *g.y1);
  std::vector<std::string> keys;
  for (const auto& id : S.vis.E) {
    const Entity* e = E(id);
    // An entity counts by its position alone, borders included, whatever its drawn size. One
    // without coordinates is left out.
    if (e && e->x && e->y && *e->x >= x1 && *e->x <= x2 && *e->y >= y1 && *e->y <= y2)
      keys.push_back("e:" + id);
  }
  select(keys, g.add);
}

bool endPointer(const Event& ev) {
  S.pointers.erase(ev.pointerId);
  if (!S.g) return false;
  // The gesture leaves S.g before its result is applied, so the saving and rendering below run
  // with no gesture under way.
  const Gesture g = std::move(*S.g);
  S.g.reset();
  host().setClass("stage", "panning", false);
  switch (g.type) {
    case Gesture::Node:
      if (!g.moving) break;  // a click: the selection made at the press stays
      for (const auto& id : g.ids) {
        // A dragged entity becomes pinned where it was dropped, and the running simulation no
        // longer lists it as held.
        if (Entity* e = E(id)) e->pin = true;
        if (S.sim) S.sim->held.erase(id);
      }
      save();
      renderAll(true);
      break;
    case Gesture::Pan:
      commitView();  // even a click may have moved the view a little
      if (g.moved) {
        saveViewSoon();
      } else if (!S.sel.empty()) {
        // A press on empty map that did not travel is a click there, and it clears the selection.
        clearSel();
      }
      break;
    case Gesture::Band:
      host().setAttr("band", "hidden", "");
      if (g.x1) bandSelect(g);
      break;
    case Gesture::Pinch:
      commitView();
      break;
  }
  return true;
}

bool wheel(const Event& ev) {
  if (!onStage(ev) || !S.P) return false;
  // The exponential makes opposite turns cancel out: a delta of 100 gives about 0.86 and one of
  // -100 about 1.16, whose product is 1.
  zoomAt(std::exp(-kWheelRate * ev.dy), Pt{ev.x, ev.y});
  return true;
}

bool doubleClick(const Event& ev) {
  if (!onMap(ev) || !S.P) return false;
  if (!ev.node.empty()) {
    select({"e:" + ev.node});
    showTab("insp");
    host().setTimer(kLabelFocusMs, [] {
      host().focus("iLabel");
      host().selectText("iLabel");
    });
  } else if (!ev.link.empty()) {
    select({"l:" + ev.link});
    showTab("insp");
  } else {
    newEntityDlg(toWorld(ev.x, ev.y));
  }
  return true;
}

void reverseLink(const std::string& id) {
  mutate([&] {
    if (Link* l = Lk(id)) {
      // Only "fwd" and "back" change places; a link with another arrow value stays as it is, and
      // its ends are not touched.
      if (l->arrow == "fwd") {
        l->arrow = "back";
      } else if (l->arrow == "back") {
        l->arrow = "fwd";
      }
    }
  });
}

bool contextMenu(const Event& ev) {
  if (!onMap(ev) || !S.P) return false;
  std::vector<MenuItem> items;
  if (!ev.node.empty()) {
    // Most entries act on the selection, so an entity outside it is selected first, while one
    // inside it keeps the group.
    if (!S.sel.count("e:" + ev.node)) select({"e:" + ev.node});
    const auto sel = selEnts();
    // Releasing is offered only when all the selected entities are pinned; a single loose one
    // turns the entry into pinning.
    const bool pinned = std::all_of(sel.begin(), sel.end(), [](const Entity* e) { return e->pin; });
    items = {{"Editar", "panel", false, [] { showTab("insp"); }},
             {"Novo vínculo a partir daqui", "link", false, startLink},
             {"Vizinhança (1 nível)", "focus", false, [] { setFocus(1); }},
             {"Vizinhança (2 níveis)", "focus", false, [] { setFocus(2); }},
             {"Organizar em volta (radial)", "layout", false, [] { runLayout("radial"); }},
             {pinned ? "Soltar posição" : "Fixar posição", "pin", false, togglePin},
             {"-", "", false, {}},
             {"Excluir", "trash", true, deleteSel}};
  } else if (!ev.link.empty()) {
    if (!S.sel.count("l:" + ev.link)) select({"l:" + ev.link});
    // The link's id is copied into the action, because the event may be gone by the time an entry
    // is chosen.
    items = {{"Editar", "panel", false, [] { showTab("insp"); }},
             {"Inverter sentido", "swap", false, [id = ev.link] { reverseLink(id); }},
             {"-", "", false, {}},
             {"Excluir", "trash", true, deleteSel}};
  } else {
    const Pt at = toWorld(ev.x, ev.y);
    items = {{"Nova entidade aqui", "plus", false, [at] { newEntityDlg(at); }},
             {"Enquadrar", "fit", false, [] { fit(); }},
             {"Organizar (forças)", "layout", false, [] { runLayout("force"); }},
             {"Selecionar tudo", "focus", false, [] { select(visibleKeys()); }}};
  }
  showMenu(ev.x, ev.y, std::move(items));
  return true;
}

// Escape ends one thing: the first that applies. The dialog and the menu
// are closed by the overlays before this runs.
bool escape(const Event& ev) {
  // The order of the tests sets the priority: with just a path and a selection active, the first
  // press drops the path and the second the selection.
  if (ev.editing) {
    host().focus("stage");  // leaves the field
  } else if (S.linkMode) {
    cancelLink();
  } else if (S.path) {
    S.path.reset();
    renderAll();
  } else if (S.money) {
    clearMoney();
  } else if (!S.sel.empty()) {
    clearSel();
  } else if (S.focus) {
    clearFocus();
  } else {
    return false;
  }
  return true;
}

bool keyDown(const Event& ev) {
  if (S.overlay.modalOpen) return false;  // the key goes to the dialog
  if (ev.key == "Escape") return escape(ev);
  const bool ctrl = ev.ctrl || ev.meta;
  std::string k = ev.key;
  // Single characters are lowered so that Shift or Caps Lock does not matter; names such as
  // "Delete" keep their case. The cast is needed because tolower is undefined for negative values.
  if (k.size() == 1) k[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(k[0])));
  // Tested before the check for editing, so the search opens even from within a field. A hidden
  // side panel is shown first, or its field could not take the focus.
  if (ctrl && k == "f") {
    if (S.ui.sideOff) {
      S.ui.sideOff = false;
      applyChrome();
    }
    showSideTab("ents");
    host().focus("entSearch");
    return true;
  }
  if (ev.editing) return false;  // the key goes to the field
  if (ctrl) {
    if (k == "z") {
      if (ev.shift) {
        redo();
      } else {
        undo();
      }
    } else if (k == "y") {
      redo();
    } else if (k == "a") {
      select(visibleKeys());
    } else {
      // Other Ctrl combinations leave here, so that Ctrl+V or Ctrl+P does not also run the plain
      // letter's command.
      return false;
    }
    return true;
  }
  if (k == "Delete" || k == "Backspace") {
    deleteSel();
    return true;
  }
  if (k == "n") {
    newEntityDlg();
    return true;  // the letter must not reach the dialog's first field
  }
  if (k == "v") {
    if (S.linkMode) {
      cancelLink();
    } else {
      startLink();
    }
  } else if (k == "f") {
    fit();
  } else if (k == "d") {
    toggleMoney();
  } else if (k == "p") {
    togglePin();
  } else if (k == "[") {
    spacing(kSqueeze);
  } else if (k == "]") {
    spacing(kExpand);
  } else if (k == "u") {
    untangle();
  } else if (k == "a") {
    toggleAnon(false);
  } else if (k == "+" || k == "=") {
    zoomAt(kKeyZoom);
  } else if (k == "-") {
    zoomAt(1 / kKeyZoom);
  }
  return false;
}

}  // namespace

bool interactionEvent(const Event& ev) {
  if (editingEvent(ev)) return true;
  if (ev.type == "keydown") return keyDown(ev);
  // Releases pass even while a dialog is open: a pointer left in S.pointers would make the next
  // press count as the second and start a pinch.
  if (ev.type == "pointerup" || ev.type == "pointercancel") return endPointer(ev);
  if (S.overlay.modalOpen) return false;
  if (ev.type == "pointerdown") return pointerDown(ev);
  if (ev.type == "pointermove") return pointerMove(ev);
  if (ev.type == "wheel") return wheel(ev);
  if (ev.type == "dblclick") return doubleClick(ev);
  if (ev.type == "contextmenu") return contextMenu(ev);
  return false;
}

}  // namespace cv
