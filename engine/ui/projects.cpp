/*
 * Keeps the list of stored projects and moves the program from one project to another. S.list
 * holds a short entry for each project, S.P is the open one, and DB reads and writes the full
 * records through callbacks. Opening, renaming and duplicating first flush the pending save, so
 * that the record read back holds the latest edits. Opening and creating both end in show, which
 * installs the project, resets the state tied to the previous one and redraws.
 */
#include "ui/projects.hpp"

#include <algorithm>
#include <cmath>

#include "core/icons.hpp"
#include "core/save.hpp"
#include "core/store.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "io/files.hpp"
#include "io/projectfile.hpp"
#include "layout/force.hpp"
#include "maint/maintdlg.hpp"
#include "ui/dialogs.hpp"
#include "ui/panels.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// "15/12/2026 14:05": the browser's short pt-BR date and time.
std::string shortDateTime(double epochMs) {
  // The offset is added, so it is negative west of Greenwich: with -180 minutes, 17:05 UTC becomes
  // 14:05, which is minute 845 of the day.
  const double local = epochMs + host().tzOffsetMinutes(epochMs) * 60000.0;
  const auto minutes = static_cast<long long>(std::floor(std::fmod(local, 86400000.0) / 60000.0));
  // fmod keeps the sign of its operand, so a time before 1970 can give negative minutes; -5 wraps
  // to 1435, shown as 23:55.
  const long long m = (minutes + 1440) % 1440;
  auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return fmtDate(localIsoDate(epochMs)) + " " + two(m / 60) + ":" + two(m % 60);
}

void addMeta(const Project& p) { S.list.push_back(projMeta(p)); }

// The pointer leads into S.list and is good only until the list gains or loses an entry; look it
// up again after a callback.
ProjMeta* metaOf(const std::string& id) {
  for (auto& m : S.list)
    if (m.id == id) return &m;
  return nullptr;
}

// The stored project with the latest update (the first among equals).
std::optional<std::string> mostRecent() {
  const ProjMeta* best = nullptr;
  for (const auto& m : S.list)
    if (!best || m.updated > best->updated) best = &m;
  return best ? std::optional(best->id) : std::nullopt;
}

// Undo steps, selection, focus and the rest refer to the previous project, so none of them may
// outlive the switch. The "linking" class goes together with link mode.
void resetProjectState() {
  S.undo.clear();
  S.redo.clear();
  S.sel.clear();
  S.focus.reset();
  S.path.reset();
  S.money.reset();
  S.txF.reset();
  S.linkMode.reset();
  host().setClass("stage", "linking", false);
  S.filters = defFilters();
}

void renameDlg(const std::string& id) {
  flushSave([id] {
    // The rename works on the stored record, so a project need not be open to be renamed.
    DB::get(id, [id](std::optional<Project> p, const std::optional<std::string>&) {
      if (!p) return toast("Projeto não encontrado.");
      const std::string current = p->name;
      // The record waits in a shared pointer until the dialog is answered, since a std::function
      // can hold only what can be copied. A missing or empty name leaves the project unchanged.
      promptDlg("Renomear projeto", "Nome", current,
                [rec = std::make_shared<Project>(std::move(*p))](std::optional<std::string> name) {
                  if (!name || name->empty()) return;
                  rec->name = *name;
                  DB::put(*rec, [rec](const std::optional<std::string>&) {
                    // The open project is a separate object in memory; without the new name, its
                    // next save would write the old one back.
                    if (S.P && S.P->id == rec->id) {
                      S.P->name = rec->name;
                      host().setValue("projTitle", rec->name);
                    }
                    if (ProjMeta* m = metaOf(rec->id)) m->name = rec->name;
                    renderProjList();
                  });
                });
    });
  });
}

void duplicate(const std::string& id) {
  flushSave([id] {
    DB::get(id, [](std::optional<Project> p, const std::optional<std::string>&) {
      if (!p) return toast("Projeto não encontrado.");
      auto copy = std::make_shared<Project>(std::move(*p));
      // The fresh id makes the write below create a second record instead of replacing the
      // original.
      copy->id = uid();
      copy->name += " (cópia)";
      copy->updated = host().epochMs();
      DB::put(*copy, [copy](const std::optional<std::string>&) {
        addMeta(*copy);
        openProject(copy->id);
      });
    });
  });
}

void optionsMenu(const std::string& id, double x, double y) {
  showMenu(x, y,
           {{"Renomear", "layout", false, [id] { renameDlg(id); }},
            {"Duplicar", "plus", false, [id] { duplicate(id); }},
            {"Exportar projeto…", "download", false,
             [id] {
               if (S.P && S.P->id == id) return exportProjectDlg();
               // The export dialog takes no project, so another one is opened first and the dialog
               // follows once it is shown.
               openProject(id, [] { exportProjectDlg(); });
             }},
            {"-", "", false, {}},
            {"Excluir projeto", "trash", true, [id] { deleteProject(id); }}});
}

void commitTitle(const std::string& typed) {
  if (!S.P) return;
  // A title of nothing but spaces is refused and the field gets the current name back; an
  // unchanged title causes no save.
  const std::string name(trimJs(typed));
  if (name.empty()) {
    host().setValue("projTitle", S.P->name);
    return;
  }
  if (name == S.P->name) return;
  S.P->name = name;
  save();
}

}  // namespace

ProjMeta projMeta(const Project& p) {
  return {p.id, p.name, p.updated, p.ents.size(), p.links.size()};
}

void renderProjList() {
  std::vector<const ProjMeta*> order;
  // Pointers are sorted, so S.list keeps its own order. The latest update comes first, and equal
  // times stay in list order.
  for (const auto& m : S.list) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(),
                   [](const ProjMeta* a, const ProjMeta* b) { return a->updated > b->updated; });
  std::string m;
  for (const ProjMeta* p : order) {
    const bool on = S.P && S.P->id == p->id;
    m += "<li class=\"pi" + std::string(on ? " on" : "") + "\" data-id=\"" + esc(p->id) +
         "\"><button class=\"po\" data-act=\"projOpen\" data-id=\"" + esc(p->id) +
         "\"><span class=\"pn\">" + esc(p->name) + "</span><span class=\"pm\">" +
         shortDateTime(p->updated) + " · " + std::to_string(p->ne) + " ent. · " +
         std::to_string(p->nl) + " vínc.</span></button>"
         "<button class=\"ib sm\" data-act=\"projOpts\" data-id=\"" + esc(p->id) +
         "\" aria-label=\"Opções\">" + icon("dots") + "</button></li>";
  }
  host().setHtml("projList", m);
}

namespace {

// Makes `p`, as stored, the open project.
void show(std::shared_ptr<Project> p, const std::function<void()>& done) {
  // The simulation and any pending animation frame belong to the project being left and must end
  // before S.P changes.
  stopSim();
  if (S.anim) host().cancelFrame(*S.anim);
  S.anim.reset();
  S.P = std::move(p);
  // Written back only when something was repaired, so that the stored record carries the repair
  // too.
  if (repairFinKinds(*S.P) > 0) DB::put(*S.P, [](const std::optional<std::string>&) {});
  resetProjectState();
  S.ui.last = S.P->id;
  saveUI();
  const bool seen = S.P->view.has_value();
  if (seen) S.view = *S.P->view;
  renderAll();
  applyView();
  // A project without a stored view is framed only after renderAll has drawn it; one with a view
  // reopens where it was left.
  if (!seen) fit();
  renderProjList();
  updTop();
  if (done) done();
}

}  // namespace

void openProject(const std::string& id, std::function<void()> done) {
  flushSave([id, done] {
    DB::get(id, [done](std::optional<Project> p, const std::optional<std::string>&) {
      // When the record is not found, the open project stays and done is not called.
      if (!p) return toast("Projeto não encontrado.");
      show(std::make_shared<Project>(std::move(*p)), done);
    });
  });
}

void createProject(const std::string& name, std::optional<Project> data,
                   std::function<void(const Project&)> done, std::function<void()> failed) {
  auto p = std::make_shared<Project>(data ? std::move(*data) : newProject(name));
  // An empty name keeps the one that came with data.
  if (!name.empty()) p->name = name;
  p->updated = host().epochMs();
  DB::put(*p, [p, done, failed](const std::optional<std::string>& error) {
    // With a failed handler, a write error ends here, before the project enters the list or is
    // opened.
    if (error && failed) return failed();
    addMeta(*p);
    // Opened as written: reading it back from the store would parse it again.
    flushSave([p, done] {
      show(p, [p, done] {
        if (done) done(*p);
      });
    });
  });
}

void deleteProject(const std::string& id, std::function<void()> done) {
  const ProjMeta* meta = metaOf(id);
  const std::string name = meta ? meta->name : std::string();
  confirmDlg(
      "Excluir projeto",
      "O projeto <b>" + esc(name) +
          "</b> será apagado deste computador. Não há como desfazer. Se precisar dele, exporte antes.",
      [id, done](bool yes) {
        if (!yes) return;
        const bool open = S.P && S.P->id == id;
        auto remove = [id, open, done] {
          DB::del(id, [id, open, done](const std::optional<std::string>&) {
            // The entry goes before mostRecent runs, so the deleted project cannot be chosen as
            // the next one.
            std::erase_if(S.list, [&](const ProjMeta& m) { return m.id == id; });
            auto finish = [done] {
              renderProjList();
              if (done) done();
            };
            if (!open) return finish();
            if (auto next = mostRecent()) return openProject(*next, finish);
            // When the last project is deleted, a new empty one takes its place, so that one is
            // open again.
            createProject("Novo projeto", std::nullopt, [finish](const Project&) { finish(); });
          });
        };
        if (open) {
          // The deleted record must not be written back by its pending save.
          if (S.saveT) host().clearTimer(*S.saveT);
          S.saveT.reset();
          S.saveNow = nullptr;
          remove();
        } else {
          // Here the pending save belongs to the project that stays open, so it is written, not
          // dropped.
          flushSave(remove);
        }
      },
      "Excluir", true);
}

bool projectsEvent(const Event& ev) {
  if (ev.type == "click" && ev.target == "btnOpenFile") {
    pickFile(".corvela,.json", [](std::optional<PickedFile> f) {
      if (f) importProjectFile(*f);
    });
    return true;
  }
  if (ev.type == "click" && ev.target == "btnMaint") {
    maintDlg();
    return true;
  }
  if (ev.type == "click" && ev.target == "btnNewProj") {
    promptDlg("Novo projeto", "Nome do projeto (ex.: IP nº …/2026 – Operação …)", "",
              [](std::optional<std::string> name) {
                // No value means the dialog was cancelled; an empty one is accepted and gets the
                // default name.
                if (name) createProject(name->empty() ? "Novo projeto" : *name, std::nullopt);
              });
    return true;
  }
  if (ev.type == "click" && ev.act == "projOpen") {
    // A click on the project already open is taken but does not load it again.
    if (!S.P || S.P->id != ev.id) openProject(ev.id);
    return true;
  }
  if (ev.type == "click" && ev.act == "projOpts") {
    // The menu opens 4 px below the button, aligned with its left edge.
    optionsMenu(ev.id, ev.left, ev.top + ev.height + 4);
    return true;
  }
  if (ev.target == "projTitle") {
    if (ev.type == "change") {
      commitTitle(ev.value);
      return true;
    }
    if (ev.type == "keydown" && ev.key == "Enter") {
      host().focus("stage");  // leaving the field commits it
      return true;
    }
  }
  return false;
}

}  // namespace cv
