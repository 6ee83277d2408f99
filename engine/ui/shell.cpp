/*
 * Boots the page and routes its DOM events. init reads the saved preferences into the shared state
 * S, fills the fixed buttons, then waits for the store's answers before startWith picks the
 * project to open. Events enter through dispatch and pass down a chain of handlers in onEvent; the
 * first to return true ends the chain and has the browser's default action cancelled. The apply
 * functions, updToolbar and the tab functions copy S to the page, so code that changes a flag in S
 * must call the matching one afterwards. runGuarded turns an exception into a log entry and a
 * toast.
 */
#include "ui/shell.hpp"

#include <exception>

#include "ai/client.hpp"
#include "ai/settings.hpp"

#include "core/icons.hpp"
#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "core/undo.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "io/export.hpp"
#include "io/importdlg.hpp"
#include "money/panel.hpp"
#include "ui/analysis.hpp"
#include "ui/banner.hpp"
#include "ui/demo.hpp"
#include "ui/dialogs.hpp"
#include "ui/filters.hpp"
#include "ui/help.hpp"
#include "ui/interaction.hpp"
#include "ui/inspector.hpp"
#include "ui/panels.hpp"
#include "ui/projects.hpp"
#include "ui/timeline.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

constexpr double kStorageToastMs = 9000;

void fault(const char* what) {
  try {
    host().logError(std::string("Corvela: erro inesperado: ") + what);
    toast(std::string("Erro inesperado: ") + what);
  } catch (...) {
    // Reporting failed too; nothing more can be done without risking the page.
  }
}

// With no stored choice the first click picks the opposite of the system's preference, so a dark
// system gives "light" and the click has a visible effect. From then on the stored value
// alternates.
void toggleTheme() {
  if (!S.ui.theme) {
    S.ui.theme = host().matchMedia("(prefers-color-scheme: dark)") ? "light" : "dark";
  } else {
    S.ui.theme = *S.ui.theme == "dark" ? "light" : "dark";
  }
  saveUI();
  applyTheme();
}

}  // namespace

// Any name but "proj" reveals the entity pane, while each tab button lights up only on its exact
// name. S.sideTab is set before the refresh, so the panels are drawn with the new tab in place.
void showSideTab(std::string_view name) {
  S.sideTab = name;
  host().setClass("stab-proj", "on", name == "proj");
  host().setClass("stab-ents", "on", name == "ents");
  if (name == "proj") {
    host().removeAttr("sProj", "hidden");
    host().setAttr("sEnts", "hidden", "");
  } else {
    host().removeAttr("sEnts", "hidden");
    host().setAttr("sProj", "hidden", "");
  }
  refreshPanels({.entList = true});
}

namespace {

bool topBarEvent(const Event& ev) {
  if (ev.type != "click") return false;
  const std::string& t = ev.target;
  if (t == "btnSide") {
    S.ui.sideOff = !S.ui.sideOff;
    saveUI();
    applyChrome();
  } else if (t == "btnUndo") {
    undo();
  } else if (t == "btnRedo") {
    redo();
  } else if (t == "btnPanel") {
    S.ui.panelOff = !S.ui.panelOff;
    saveUI();
    applyChrome();
    // Only opening needs this: the inspector is brought up to date at the moment it becomes
    // visible.
    if (!S.ui.panelOff) refreshPanels({.inspector = true});
  } else if (t == "panelClose") {
    S.ui.panelOff = true;
    saveUI();
    applyChrome();
  } else if (t == "btnTheme") {
    toggleTheme();
  } else if (t == "btnHelp") {
    helpDlg();
  } else if (t == "btnAI") {
    aiMenu();
  } else if (t == "btnImport") {
    importDlg();
  } else if (t == "btnExport") {
    exportDlg();
  } else if (ev.act == "stab") {
    showSideTab(ev.id);
  } else if (ev.act == "ptab") {
    showTab(ev.id);
  } else {
    return false;
  }
  return true;
}

// The order matters. Overlays come first, and page gestures are offered the event even while a
// dialog is open; the top bar and the panels are reached only without one. Each handler must
// return false for events it does not know, or those after it never see them.
bool onEvent(const Event& ev) {
  if (overlayEvent(ev)) return true;
  if (ev.type == "resize") {
    applyView();
    return false;
  }
  if (ev.type == "beforeunload") {
    onUnload();
    // False leaves the browser's own action alone, so the page goes on closing.
    return false;
  }
  if (interactionEvent(ev)) return true;
  if (S.overlay.modalOpen) return false;  // the dialog owns the page meanwhile
  return topBarEvent(ev) || projectsEvent(ev) || inspectorEvent(ev) || filtersEvent(ev) || analysisEvent(ev) ||
         bannerEvent(ev) || timelineEvent(ev) ||
         bindMoneyPanel(ev);
}

// Start-up after the store has answered: the project list, the demo on a
// first run, and the project to open.
void startWith(std::vector<Project> stored) {
  S.list.clear();
  for (const auto& p : stored) S.list.push_back(projMeta(p));
  auto open = [] {
    std::string id;
    // The project open last time wins if it is still listed. Otherwise the one with the greatest
    // `updated` is taken, and on a tie the earlier in the list, because the comparison is strict.
    for (const auto& m : S.list)
      if (S.ui.last && m.id == *S.ui.last) id = m.id;
    if (id.empty()) {
      const ProjMeta* best = nullptr;
      for (const auto& m : S.list)
        if (!best || m.updated > best->updated) best = &m;
      if (best) id = best->id;
    }
    // The root's ready mark ends the start-up: the map and the project list
    // are drawn (browser tests and the start-up timing wait for it).
    openProject(id, [] {
      renderProjList();
      host().setAttr("", "data-ready", "1");
    });
  };
  if (!S.list.empty()) return open();
  // Shared, because the store's callback still needs the demo after startWith may have returned.
  // `open` captures nothing and reads S.list when it runs, so the demo has to be listed first.
  auto demo = std::make_shared<Project>(buildDemo());
  DB::put(*demo, [demo, open](const std::optional<std::string>&) {
    S.list.push_back(projMeta(*demo));
    open();
  });
}

}  // namespace

void staticUI() {
  setBtn("btnSide", "menu");
  setBtn("btnUndo", "undo");
  setBtn("btnRedo", "redo");
  setBtn("btnImport", "upload", "Importar");
  setBtn("btnExport", "download", "Exportar");
  setBtn("btnLayout", "layout", "Organizar");
  setBtn("btnAI", "spark", "IA");
  setBtn("btnPanel", "panel");
  setBtn("btnTheme", "moon");
  setBtn("btnHelp", "help");
  setBtn("panelClose", "x");
  setBtn("btnNewProj", "plus", "Novo projeto");
  setBtn("btnOpenFile", "open");
  host().setHtml("verTag", std::string("v") + VERSION);
  struct Tool {
    const char* act;
    const char* icon;
    const char* label;
    const char* key;
  };
  // An empty key means the button shows no shortcut badge. The act doubles as the element id after
  // "tb-", the same ids updToolbar switches on and off.
  static const Tool tools[] = {
      {"newEnt", "plus", "Entidade", "N"},  {"link", "link", "Vincular", "V"},
      {"focus", "focus", "Vizinhança", ""}, {"path", "path", "Caminho", ""},
      {"money", "money", "Dinheiro", "D"},  {"pin", "pin", "Fixar", "P"},
      {"tl", "timeline", "Linha do tempo", ""},
      {"anon", "anon", "Anonimizar", "A"},  {"clear", "x", "Limpar filtros", ""},
      {"del", "trash", "Excluir", "Del"},
  };
  for (const Tool& t : tools) {
    std::string m = icon(t.icon) + "<span class=\"lb\">" + t.label + "</span>";
    if (*t.key) m += std::string("<span class=\"kbd\">") + t.key + "</span>";
    host().setHtml(std::string("tb-") + t.act, m);
  }
  static const std::pair<const char*, const char*> zoom[] = {
      {"out", "zout"}, {"in", "zin"}, {"fit", "fit"}, {"squeeze", "squeeze"},
      {"expand", "expand"}, {"untangle", "untangle"}};
  for (const auto& [z, ic] : zoom) setBtn(std::string("z-") + z, ic);
}

void applyTheme() {
  if (S.ui.theme) {
    host().setAttr("", "data-theme", *S.ui.theme);
  } else {
    host().removeAttr("", "data-theme");
  }
}

void applyChrome() {
  host().setClass("app", "side-off", S.ui.sideOff);
  host().setClass("app", "panel-off", S.ui.panelOff);
  if (S.ui.legend) {
    host().removeAttr("legend", "hidden");
  } else {
    host().setAttr("legend", "hidden", "");
  }
}

// Focus, path and money stay enabled while their mode is on, whatever is selected, so that they
// can be switched off again. With nothing selected and a focus set, `!any && !S.focus` is false
// and the button works. Path can be started only with exactly two entities selected.
void updToolbar() {
  const std::size_t ents = selEnts().size();
  const bool any = ents > 0;
  auto set = [](const char* act, bool disabled, bool on) {
    const std::string id = std::string("tb-") + act;
    if (disabled) {
      host().setAttr(id, "disabled", "");
    } else {
      host().removeAttr(id, "disabled");
    }
    host().setClass(id, "on", on);
  };
  set("newEnt", false, false);
  set("link", !any, S.linkMode.has_value());
  set("focus", !any && !S.focus, S.focus.has_value());
  set("path", ents != 2 && !S.path, S.path.has_value());
  set("money", !any && !S.money, S.money.has_value());
  set("pin", !any, false);
  const bool dated = timelineAvailable();
  set("tl", !dated, dated && S.ui.timeline);
  set("anon", false, S.anon);
  set("clear", !filtersActive() && !S.focus && !S.path && !S.money, false);
  set("del", S.sel.empty(), false);
}

void showTab(std::string_view name) {
  S.panelTab = name;
  // Asking for a tab also opens a closed panel, and that is saved like a click on the panel
  // button.
  if (S.ui.panelOff) {
    S.ui.panelOff = false;
    saveUI();
    applyChrome();
  }
  for (const char* t : {"insp", "filt", "anal"}) {
    host().setClass(std::string("ptab-") + t, "on", name == t);
    // The comparison goes through string_view to compare the text; two plain char pointers would
    // compare addresses.
    const std::string body = t == std::string_view("insp") ? "pInsp" : t == std::string_view("filt") ? "pFilt" : "pAnal";
    if (name == t) {
      host().removeAttr(body, "hidden");
    } else {
      host().setAttr(body, "hidden", "");
    }
  }
  refreshPanels({.inspector = name == "insp", .filters = name == "filt", .analysis = name == "anal"});
}

void init() {
  runGuarded([] {
    // The preferences must be in S before applyTheme and applyChrome run, since both only read
    // them.
    S.ui = readUI();
    S.mf = readMF();
    aiLoadCfg();
    staticUI();
    applyTheme();
    applyChrome();
    // A store that did not open does not stop the start-up: the user is warned and the list is
    // requested all the same. An empty answer leads startWith to the demo.
    DB::open([](bool open) {
      host().storagePersist([](const Reply&) {});
      if (!open)
        toast("Este navegador bloqueou o armazenamento local. Os dados valem só enquanto a página "
              "estiver aberta: exporte o projeto.",
              {}, {}, kStorageToastMs);
      DB::all([](std::vector<Project> stored, const std::optional<std::string>&) {
        startWith(std::move(stored));
      });
    });
  });
}

void runGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    fault(e.what());
  } catch (...) {
    fault("falha desconhecida");
  }
}

bool dispatch(const Event& ev) {
  bool cancel = false;
  // When a handler throws, `cancel` is still false, so the browser carries out its default action.
  runGuarded([&] { cancel = onEvent(ev); });
  return cancel;
}

}  // namespace cv
