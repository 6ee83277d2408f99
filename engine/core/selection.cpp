/*
 * Keeps the set of selected keys in S.sel and mirrors it as classes on the drawn elements. select
 * and toggleSel change the set, then call refreshSel, which sets "sel", runs markRelated and
 * refreshes the dependent panels. Keys are resolved against the open project at each use, so one
 * whose record is gone simply yields nothing.
 */
#include "core/selection.hpp"

#include "core/state.hpp"
#include "host/Host.hpp"
#include "ui/panels.hpp"

namespace cv {

namespace {
// Needs a key of at least two characters, as substr throws otherwise; selObj checks the prefix
// first.
std::string_view idOf(std::string_view key) { return key.substr(2); }
bool isEnt(std::string_view key) { return key.starts_with("e:"); }
bool isLink(std::string_view key) { return key.starts_with("l:"); }
}  // namespace

// At most one pointer is set; both are null without a project, for an unknown prefix or for a
// missing id.
SelObj selObj(std::string_view key) {
  if (!S.P) return {};
  if (isEnt(key)) return {S.P->ents.find(idOf(key)), nullptr};
  if (isLink(key)) return {nullptr, S.P->links.find(idOf(key))};
  return {};
}

std::vector<Entity*> selEnts() {
  std::vector<Entity*> out;
  for (const auto& k : S.sel)
    if (Entity* e = selObj(k).e) out.push_back(e);
  return out;
}

std::vector<Link*> selLinks() {
  std::vector<Link*> out;
  for (const auto& k : S.sel)
    if (Link* l = selObj(k).l) out.push_back(l);
  return out;
}

// An empty `keys` without `add` clears the selection.
void select(const std::vector<std::string>& keys, bool add) {
  if (!add) S.sel.clear();
  for (const auto& k : keys) S.sel.insert(k);
  refreshSel();
}

void toggleSel(const std::string& key) {
  if (!S.sel.erase(key)) S.sel.insert(key);
  refreshSel();
}

// Redraws nothing, so the caller has to refresh afterwards. Without an open project every key is
// dropped.
void dropVanishedSel() {
  IdSet kept;
  for (const auto& k : S.sel) {
    const SelObj o = selObj(k);
    if (o.e || o.l) kept.insert(k);
  }
  S.sel = std::move(kept);
}

void markRelated() {
  // A found entity implies S.P is set, which the loop below relies on. When off, the last two
  // loops still run and clear both classes.
  const bool on = !selEnts().empty() && !S.money && !S.path;
  IdSet relLinks, relNodes;
  if (on) {
    for (const auto& id : S.els.l) {
      const Link* l = S.P->links.find(id);
      if (!l) continue;
      if (S.sel.count("e:" + l->a) || S.sel.count("e:" + l->b)) {
        relLinks.insert(id);
        relNodes.insert(l->a);
        relNodes.insert(l->b);
      }
    }
    // Keeps a selected entity without drawn links from fading. With links A-B and B-C and A
    // selected, A-B and B get "rel", B-C and C get "fade", and A gets neither.
    for (const Entity* e : selEnts()) relNodes.insert(e->id);
  }
  for (const auto& id : S.els.n) {
    const bool related = on && relNodes.count(id);
    host().setClassAt("gNodes", id, "rel", related && !S.sel.count("e:" + id));
    host().setClassAt("gNodes", id, "fade", on && !related);
  }
  for (const auto& id : S.els.l) {
    host().setClassAt("gLinks", id, "rel", on && relLinks.count(id));
    host().setClassAt("gLinks", id, "fade", on && !relLinks.count(id));
  }
}

void refreshSel() {
  for (const auto& id : S.els.n) host().setClassAt("gNodes", id, "sel", S.sel.count("e:" + id) > 0);
  for (const auto& id : S.els.l) host().setClassAt("gLinks", id, "sel", S.sel.count("l:" + id) > 0);
  markRelated();
  refreshPanels({.inspector = true, .entList = true, .toolbar = true, .analysis = true, .timeline = true});
}

}  // namespace cv
