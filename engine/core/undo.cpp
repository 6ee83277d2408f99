#include "core/undo.hpp"

#include "core/save.hpp"
#include "core/selection.hpp"
#include "ui/panels.hpp"
#include "view/render.hpp"

namespace cv {

Snapshot snapOf(const Project& p) {
  // The columns of a money path are no edit: the open project's snapshots
  // hold the remembered positions, as its saves do.
  if (&p == S.P.get() && S.money && S.money->saved) return snapOf(*persistable());
  return Snapshot{saveProjectLight(p), p.rifIdx, p.rifReports, p.rifComs};
}

namespace {

// While money columns are shown, a restored project's own positions become
// the remembered ones and its path entities stay in their columns.
void keepColumns(Project& p) {
  if (!S.money || !S.money->saved) return;
  for (auto& [id, own] : *S.money->saved) {
    Entity* e = p.ents.find(id);
    const Entity* shown = S.P ? S.P->ents.find(id) : nullptr;
    if (!e || !shown) continue;
    own = {e->x, e->y};
    e->x = shown->x;
    e->y = shown->y;
  }
}

}  // namespace

void pushUndo(Snapshot s) {
  S.undo.push_back(std::move(s));
  if (S.undo.size() > kUndoSteps) S.undo.erase(S.undo.begin());
  std::size_t total = 0;
  for (const auto& u : S.undo) total += u.json.size();
  std::size_t drop = 0;
  while (total > kUndoChars && S.undo.size() - drop > kUndoFloor) total -= S.undo[drop++].json.size();
  S.undo.erase(S.undo.begin(), S.undo.begin() + static_cast<std::ptrdiff_t>(drop));
  S.redo.clear();
  flowsDirty();
  updTop();
}

void snap() {
  if (S.P) pushUndo(snapOf(*S.P));
}

void restore(const Snapshot& s) {
  const std::string id = S.P ? S.P->id : std::string();
  auto p = loadProject(s.json);
  if (!p) return;  // snapshots are our own text; this does not happen
  p->rifIdx = s.rifIdx;
  p->rifReports = s.rifReports;
  p->rifComs = s.rifComs;
  p->id = id;
  // The report header is not part of the history: what was typed last stays.
  if (S.P) p->rel = S.P->rel;
  keepColumns(*p);
  S.P = std::make_unique<Project>(std::move(*p));
  flowsDirty();
  dropVanishedSel();
  S.path.reset();
  renderAll();
  save();
}

void undo() {
  if (S.undo.empty() || !S.P) return;
  S.redo.push_back(snapOf(*S.P));
  Snapshot s = std::move(S.undo.back());
  S.undo.pop_back();
  restore(s);
  updTop();
}

void redo() {
  if (S.redo.empty() || !S.P) return;
  S.undo.push_back(snapOf(*S.P));
  Snapshot s = std::move(S.redo.back());
  S.redo.pop_back();
  restore(s);
  updTop();
}

void mutate(const std::function<void()>& change, MutateOpts opts) {
  snap();
  try {
    change();
  } catch (...) {
    // A change that fails half-way leaves the project as it was before it.
    Snapshot before = std::move(S.undo.back());
    S.undo.pop_back();
    restore(before);
    updTop();
    throw;
  }
  // A merge or deletion may have taken part of the shown path away.
  if (S.path) {
    bool gone = false;
    for (const auto& id : S.path->E) gone = gone || !S.P->ents.find(id);
    for (const auto& id : S.path->L) gone = gone || !S.P->links.find(id);
    if (gone) S.path.reset();
  }
  if (!opts.noRender) renderAll();
  save();
}

}  // namespace cv
