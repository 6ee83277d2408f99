#include "core/save.hpp"

#include "core/state.hpp"
#include "core/store.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "ui/panels.hpp"

namespace cv {

namespace {


void updateListEntry(const Project& p) {
  for (auto& m : S.list) {
    if (m.id != p.id) continue;
    m.name = p.name;
    m.updated = p.updated;
    m.ne = p.ents.size();
    m.nl = p.links.size();
  }
  refreshPanels({.projList = true});
}

// The save action: writes P, then reports in the status and the project list;
// `done` runs when the store has answered.
// Takes copies: the caller may be the very saveNow that this clears.
void write(std::shared_ptr<Project> p, std::function<void()> done) {
  S.saveT.reset();
  S.saveNow = nullptr;
  p->updated = host().epochMs();
  const bool open = S.P == p;
  if (open) p->view = S.view;
  DB::put(open ? *persistable() : *p, [pid = p->id, done](const std::optional<std::string>& error) {
    if (error) {
      setStatus(kSaveFailed, "var(--danger)");
      host().logError("Corvela: falha ao salvar: " + *error);
    } else {
      setStatus(S.db ? kSaved : kNoStorage, S.db ? "var(--ok)" : "var(--danger)");
    }
    if (S.P && S.P->id == pid) updateListEntry(*S.P);
    if (done) done();
  });
}

}  // namespace

void setStatus(std::string_view text, std::string_view colour) {
  host().setHtml("statusText", esc(text));
  host().setStyle("status", "--st", colour);
}

std::shared_ptr<const Project> persistable() {
  if (!S.money || !S.money->saved) return S.P;
  auto p = std::make_shared<Project>(*S.P);
  for (const auto& [id, pos] : *S.money->saved) {
    if (Entity* e = p->ents.find(id)) {
      e->x = pos.first;
      e->y = pos.second;
    }
  }
  return p;
}

void save() {
  if (!S.P) return;
  flowsDirty();
  setStatus(kSaving, "var(--warn)");
  if (S.saveT) host().clearTimer(*S.saveT);
  // The save writes this project even if another one is open by then.
  S.saveNow = [p = S.P](const std::function<void()>& done) { write(p, done); };
  S.saveT = host().setTimer(kSaveDelayMs, [] {
    if (S.saveNow) S.saveNow(nullptr);
  });
}

void flushSave(std::function<void()> done) {
  if (!S.saveNow) {
    if (done) done();
    return;
  }
  if (S.saveT) host().clearTimer(*S.saveT);
  S.saveNow(done);
}

void onUnload() {
  if (S.saveNow) {
    if (S.saveT) host().clearTimer(*S.saveT);
    S.saveNow(nullptr);
  }
  if (S.P) {
    S.P->view = S.view;
    DB::put(*persistable(), [](const std::optional<std::string>&) {});
  }
}

}  // namespace cv
