#include "layout/analysis.hpp"

#include <cctype>
#include <unordered_map>

#include "core/values.hpp"

namespace cv {

namespace {

// Entities numbered for the searches, with their links as adjacency lists.
struct Graph {
  std::unordered_map<std::string_view, int> ix;
  std::vector<std::string_view> id;
  int add(std::string_view e) {
    auto [it, fresh] = ix.emplace(e, static_cast<int>(id.size()));
    if (fresh) id.push_back(e);
    return it->second;
  }
  int find(std::string_view e) const {
    auto it = ix.find(e);
    return it == ix.end() ? -1 : it->second;
  }
};

// Length as the page counts it: UTF-16 code units.
std::size_t jsLength(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;  // outside the basic plane: a surrogate pair
  }
  return n;
}

}  // namespace

IdSet neighborhood(const std::vector<std::string>& seeds, int n) {
  IdSet out;
  for (const auto& s : seeds) out.insert(s);
  if (!S.P || n <= 0) return out;
  Graph g;
  std::vector<std::vector<int>> adj;
  for (const Link& l : S.P->links) {
    const Entity* a = S.P->ents.find(l.a);
    const Entity* b = S.P->ents.find(l.b);
    if (!a || !b || !S.filters.types.count(a->t) || !S.filters.types.count(b->t)) continue;
    const int ia = g.add(a->id), ib = g.add(b->id);
    adj.resize(g.id.size());
    adj[ia].push_back(ib);
    adj[ib].push_back(ia);
  }
  std::vector<char> in(g.id.size(), 0);
  std::vector<int> frontier, next;
  for (const auto& s : seeds)
    if (const int i = g.find(s); i >= 0 && !in[i]) {
      in[i] = 1;
      frontier.push_back(i);
    }
  for (int level = 0; level < n && !frontier.empty(); ++level) {
    next.clear();
    for (int u : frontier)
      for (int v : adj[u])
        if (!in[v]) {
          in[v] = 1;
          out.insert(std::string(g.id[v]));
          next.push_back(v);
        }
    frontier.swap(next);
  }
  return out;
}

std::optional<std::vector<Hop>> findPath(std::string_view a, std::string_view b, bool directed) {
  if (a == b) return std::vector<Hop>{};
  if (!S.P) return std::nullopt;
  // Per entity, in visible-set order: the link, the entity it leads to, and
  // whether a directed search may take it that way.
  struct Step {
    const Link* l;
    int to;
    bool fwd;
  };
  Graph g;
  std::vector<std::vector<Step>> adj;
  for (const auto& lid : S.vis.L) {
    const Link* l = S.P->links.find(lid);
    if (!l) continue;
    const int ia = g.add(l->a), ib = g.add(l->b);
    adj.resize(g.id.size());
    const bool both = l->arrow == "both";
    const auto dir = flowDir(*l);
    adj[ia].push_back({l, ib, both || (dir && dir->first == l->a)});
    adj[ib].push_back({l, ia, both || (dir && dir->first == l->b)});
  }
  const int start = g.find(a), goal = g.find(b);
  if (start < 0 || goal < 0) return std::nullopt;
  std::vector<int> from(g.id.size(), -1);
  std::vector<const Link*> by(g.id.size(), nullptr);
  std::vector<int> queue{start};
  from[start] = start;
  for (std::size_t head = 0; head < queue.size() && from[goal] < 0; ++head) {
    const int u = queue[head];
    for (const Step& s : adj[u]) {
      if (from[s.to] >= 0 || (directed && !s.fwd)) continue;
      from[s.to] = u;
      by[s.to] = s.l;
      queue.push_back(s.to);
    }
  }
  if (from[goal] < 0) return std::nullopt;
  std::vector<Hop> hops;
  for (int v = goal; v != start; v = from[v])
    hops.push_back({std::string(g.id[from[v]]), std::string(g.id[v]), by[v]->id});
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
    return fresh;
  };
  for (const Entity& e : S.P->ents) {
    if (auto k = entKey(e))
      if (put(byKey, keyGroups, *k, &e)) keys.push_back(*k);
    std::string name = norm(e.label);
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
      taken[e] = true;
    }
    strong.push_back(std::move(grp));
  }
  for (const auto& members : nameGroups) {
    DupGroup grp{"Mesmo nome e tipo (sem documento que confirme)", {}, false};
    for (const Entity* e : members)
      if (!taken.count(e)) grp.ids.push_back(e->id);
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
    if (id == kid) continue;
    Entity* o = S.P->ents.find(id);
    if (!o) continue;
    for (const auto& [k, v] : o->f.items) {
      const std::string* mine = K->f.find(k);
      if (!mine || mine->empty()) K->f.set(k, v);
    }
    if (!o->note.empty()) K->note = K->note.empty() ? o->note : K->note + "\n---\n" + o->note;
    if (!o->src.empty() && K->src.find(o->src) == std::string::npos)
      K->src = K->src.empty() ? o->src : K->src + "; " + o->src;
    if (!K->photo && o->photo) K->photo = o->photo;
    if (norm(o->label) != norm(K->label)) {
      const std::string line = "Também registrado como: " + o->label + " [" + o->code + "]";
      K->note = K->note.empty() ? line : K->note + "\n" + line;
    }
    // A link between the two becomes a loop on K and goes; K's own loops stay.
    S.P->links.eraseIf([&](const std::string&, Link& l) {
      const bool moved = l.a == id || l.b == id;
      if (l.a == id) l.a = kid;
      if (l.b == id) l.b = kid;
      return moved && l.a == kid && l.b == kid;
    });
    S.P->ents.erase(id);
    S.sel.erase("e:" + id);
  }
}

}  // namespace cv
