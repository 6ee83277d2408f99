/*
 * Searches the entity network breadth-first, groups entities that look alike and folds duplicates
 * into one, all on the global state S. Both searches number the entities they may enter with
 * EntIx, reduce links to pairs of those numbers and walk them through Adjacency, so the inner
 * loops touch integer arrays and ids return only in the result. neighborhood draws on the whole
 * project under the type filter, findPath on the visible sets alone. Only mergeInto changes the
 * project.
 */
#include "layout/analysis.hpp"

#include <cctype>
#include <unordered_map>

#include "core/custody.hpp"
#include "core/values.hpp"

namespace cv {

namespace {

// Entities numbered for the searches' arrays.
struct EntIx {
  // The keys are views of strings held elsewhere, so an EntIx is usable only while those strings
  // stay in place.
  std::unordered_map<std::string_view, int> of;
  std::vector<std::string_view> id;
  void add(std::string_view e) {
    // A repeated id fails to emplace and gets no second number, which keeps the numbers dense and
    // equal to places in id.
    if (of.emplace(e, static_cast<int>(id.size())).second) id.push_back(e);
  }
  int find(std::string_view e) const {
    auto it = of.find(e);
    return it == of.end() ? -1 : it->second;
  }
};

// Per entity, the links touching it (their places in `ends`), in link order.
struct Adjacency {
  std::vector<int> off, links;
  Adjacency(std::size_t n, const std::vector<std::pair<int, int>>& ends) : off(n + 1, 0), links(2 * ends.size()) {
    for (auto [a, b] : ends) {
      ++off[a + 1];
      ++off[b + 1];
    }
    // Counts become row starts. With 3 entities and links (0,1), (1,2), off goes from 0,1,2,1 to
    // 0,1,3,4 and links is filled as 0 | 0,1 | 1.
    for (std::size_t i = 0; i < n; ++i) off[i + 1] += off[i];
    std::vector<int> next(off.begin(), off.end() - 1);
    for (std::size_t e = 0; e < ends.size(); ++e) {
      links[next[ends[e].first]++] = static_cast<int>(e);
      links[next[ends[e].second]++] = static_cast<int>(e);
    }
  }
};

// Length as the page counts it: UTF-16 code units.
std::size_t jsLength(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    // Continuation bytes (10xxxxxx) add nothing, so a two-byte letter counts 1 and a four-byte
    // emoji 1 + 1 = 2.
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;  // outside the basic plane: a surrogate pair
  }
  return n;
}

}  // namespace

IdSet neighborhood(const std::vector<std::string>& seeds, int n) {
  IdSet out;
  for (const auto& s : seeds) out.insert(s);
  // Seeds come back even when unknown or hidden by the filter; such a seed gets no number and
  // starts no search below.
  if (!S.P || n <= 0) return out;
  // Entities whose type the filter shows, and the links between two of them.
  EntIx ix;
  ix.of.reserve(S.P->ents.size());
  for (const Entity& e : S.P->ents)
    if (S.filters.types.count(e.t)) ix.add(e.id);
  std::vector<std::pair<int, int>> ends;
  ends.reserve(S.P->links.size());
  for (const Link& l : S.P->links) {
    const int a = ix.find(l.a), b = ix.find(l.b);
    if (a >= 0 && b >= 0) ends.emplace_back(a, b);
  }
  const Adjacency adj(ix.id.size(), ends);
  std::vector<char> in(ix.id.size(), 0);
  std::vector<int> frontier, next;
  for (const auto& s : seeds)
    if (const int i = ix.find(s); i >= 0 && !in[i]) {
      in[i] = 1;
      frontier.push_back(i);
    }
  for (int level = 0; level < n && !frontier.empty(); ++level) {
    next.clear();
    for (int u : frontier)
      for (int k = adj.off[u]; k < adj.off[u + 1]; ++k) {
        const auto [a, b] = ends[adj.links[k]];
        // For a loop this is u itself, already marked, so it adds nothing.
        const int v = a == u ? b : a;
        if (in[v]) continue;
        in[v] = 1;
        out.insert(std::string(ix.id[v]));
        next.push_back(v);
      }
    frontier.swap(next);
  }
  return out;
}

std::optional<std::vector<Hop>> findPath(std::string_view a, std::string_view b, bool directed) {
  // Tested before any lookup: equal ids give an empty path, not "unreachable", even if no such
  // entity is visible.
  if (a == b) return std::vector<Hop>{};
  if (!S.P) return std::nullopt;
  EntIx ix;
  ix.of.reserve(S.vis.E.size());
  for (const auto& id : S.vis.E) ix.add(id);
  // The visible links in visible-set order, with which ends may send in a
  // directed search: 1 end a, 2 end b, 3 either.
  std::vector<std::pair<int, int>> ends;
  // ends, by and sends grow together, one element per usable link, so a place in one is valid in
  // all three.
  std::vector<const Link*> by;
  std::vector<char> sends;
  ends.reserve(S.vis.L.size());
  by.reserve(S.vis.L.size());
  sends.reserve(S.vis.L.size());
  for (const auto& lid : S.vis.L) {
    const Link* l = S.P->links.find(lid);
    const int ia = l ? ix.find(l->a) : -1, ib = l ? ix.find(l->b) : -1;
    if (ia < 0 || ib < 0) continue;
    ends.emplace_back(ia, ib);
    by.push_back(l);
    sends.push_back(l->arrow == "both" ? 3 : l->arrow == "fwd" ? 1 : l->arrow == "back" ? 2 : 0);
  }
  const int start = ix.find(a), goal = ix.find(b);
  if (start < 0 || goal < 0) return std::nullopt;
  const Adjacency adj(ix.id.size(), ends);
  std::vector<int> from(ix.id.size(), -1), via(ix.id.size(), -1);
  std::vector<int> queue{start};
  // -1 means not reached. The start is its own predecessor, which marks it as visited and gives
  // the walk back its end.
  from[start] = start;
  for (std::size_t head = 0; head < queue.size() && from[goal] < 0; ++head) {
    const int u = queue[head];
    for (int k = adj.off[u]; k < adj.off[u + 1]; ++k) {
      const int e = adj.links[k];
      const bool atA = ends[e].first == u;
      const int v = atA ? ends[e].second : ends[e].first;
      // The first predecessor found is kept, which makes the path shortest. Directed, an arrow
      // "back" has mask 2: leaving from end a tests bit 1 and fails, leaving from end b tests bit
      // 2 and passes.
      if (from[v] >= 0 || (directed && !(sends[e] & (atA ? 1 : 2)))) continue;
      from[v] = u;
      via[v] = e;
      queue.push_back(v);
    }
  }
  if (from[goal] < 0) return std::nullopt;
  std::vector<Hop> hops;
  // Predecessors lead from goal to start, so the hops are gathered backwards and reversed on
  // return.
  for (int v = goal; v != start; v = from[v])
    hops.push_back({std::string(ix.id[from[v]]), std::string(ix.id[v]), by[via[v]]->id});
  return std::vector<Hop>(hops.rbegin(), hops.rend());
}

std::vector<DupGroup> duplicateGroups() {
  std::vector<DupGroup> strong, weak;
  if (!S.P) return strong;
  std::unordered_map<std::string, std::size_t> byKey, byName;
  std::vector<std::vector<const Entity*>> keyGroups, nameGroups;
  std::vector<std::string> keys;
  auto put = [](auto& index, auto& groups, std::string key, const Entity* e) {
    auto [it, fresh] = index.emplace(std::move(key), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(e);
    // Tells the caller that a group was just opened, so that keys gains exactly one element per
    // key group and keys[i] names keyGroups[i].
    return fresh;
  };
  for (const Entity& e : S.P->ents) {
    if (auto k = entKey(e))
      if (put(byKey, keyGroups, *k, &e)) keys.push_back(*k);
    std::string name = norm(e.label);
    // A normalised name of three code units or fewer forms no group. The type in the key keeps
    // namesakes of different types apart.
    if (jsLength(name) > 3) put(byName, nameGroups, e.t + "|" + name, &e);
  }
  std::unordered_map<const Entity*, bool> taken;
  for (std::size_t i = 0; i < keyGroups.size(); ++i) {
    if (keyGroups[i].size() < 2) continue;
    std::string prefix = keys[i].substr(0, keys[i].find(':'));
    for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    DupGroup grp{"Mesmo identificador (" + prefix + ")", {}, true};
    for (const Entity* e : keyGroups[i]) {
      grp.ids.push_back(e->id);
      // Only groups of two or more mark their members, so an entity whose key nobody shares can
      // still be grouped by name below.
      taken[e] = true;
    }
    strong.push_back(std::move(grp));
  }
  for (const auto& members : nameGroups) {
    DupGroup grp{"Mesmo nome e tipo (sem documento que confirme)", {}, false};
    for (const Entity* e : members)
      if (!taken.count(e)) grp.ids.push_back(e->id);
    // Counted after the marked members are left out, since a name group of three may shrink to
    // one.
    if (grp.ids.size() > 1) weak.push_back(std::move(grp));
  }
  strong.insert(strong.end(), std::make_move_iterator(weak.begin()), std::make_move_iterator(weak.end()));
  return strong;
}

void mergeInto(std::string_view keep, const std::vector<std::string>& ids) {
  if (!S.P) return;
  Entity* K = S.P->ents.find(keep);
  if (!K) return;
  const std::string kid = K->id;
  for (const std::string& id : ids) {
    // The kept entity may be in the list itself; without this it would be erased.
    if (id == kid) continue;
    Entity* o = S.P->ents.find(id);
    if (!o) continue;
    for (const auto& [k, v] : o->f.items) {
      // An empty value counts as lacking, so a later entity in the list can still fill it.
      const std::string* mine = K->f.find(k);
      if (!mine || mine->empty()) K->f.set(k, v);
    }
    if (!o->note.empty()) K->note = K->note.empty() ? o->note : K->note + "\n---\n" + o->note;
    // Text already contained in the kept sources is not added again, so merging entities of one
    // source doesn't repeat it.
    if (!o->src.empty() && K->src.find(o->src) == std::string::npos)
      K->src = K->src.empty() ? o->src : K->src + "; " + o->src;
    if (!K->photo && o->photo) K->photo = o->photo;
    addOrg(K->org, o->org);
    if (norm(o->label) != norm(K->label)) {
      const std::string line = "Também registrado como: " + o->label + " [" + o->code + "]";
      K->note = K->note.empty() ? line : K->note + "\n" + line;
    }
    // A link between the two becomes a loop on K and goes; K's own loops stay.
    S.P->links.eraseIf([&](const std::string&, Link& l) {
      // Read before the ends are rewritten: afterwards a loop K already had could not be told from
      // one just made.
      const bool moved = l.a == id || l.b == id;
      if (l.a == id) l.a = kid;
      if (l.b == id) l.b = kid;
      return moved && l.a == kid && l.b == kid;
    });
    // Comes last, once everything has been copied from o and no link names the id any more.
    S.P->ents.erase(id);
    S.sel.erase("e:" + id);
  }
}

}  // namespace cv
