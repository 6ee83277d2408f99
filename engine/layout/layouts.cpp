/*
 * Works out where each visible entity goes in the radial, layers, circle and by-type arrangements,
 * and hands the resulting targets to animateTo. runLayout checks the name and takes the undo
 * snapshot before a layout starts. The target functions only read the shared state S and leave the
 * entities where they are. Radial and layers build on the same chain: adjacency gives neighbour
 * lists, pickRoot chooses a start and bfsTree assigns levels. Circle and by-type ignore links and
 * take their order from sortedBy.
 */
#include "layout/layouts.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <unordered_set>

#include "core/catalogue.hpp"
#include "core/collate.hpp"
#include "core/state.hpp"
#include "core/trig.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "layout/force.hpp"

namespace cv {
namespace {

constexpr double kRing = 190;        // radial: distance between levels
constexpr double kLayerStep = 170;   // layers: between rows and between neighbours
constexpr double kLayerGap = 120;    // layers: between components
constexpr double kArcPerEntity = 52; // circle: circumference per entity
// Floor for the radius: at 52 per entity, 21 entities would need about 174 and get 180, while 22
// get about 182.
constexpr double kCircleMin = 180;
constexpr int kTypeRows = 12;        // by type: entities per column
constexpr double kTypeColW = 200, kTypeRowH = 95, kTypeSep = 0.4;

std::vector<std::string> visibleIds() { return {S.vis.E.begin(), S.vis.E.end()}; }

Pt posOf(const Entity& e) { return {e.x.value_or(0), e.y.value_or(0)}; }

// Entities sorted by a text, as the browser's collation orders it; equal
// texts keep their order.
std::vector<Entity*> sortedBy(std::vector<Entity*> list, std::string (*text)(const Entity&)) {
  // Keys are worked out once per entity, not at each comparison. Only the key is compared, so
  // pointer values do not affect the order.
  std::vector<std::pair<std::u32string, Entity*>> keyed;
  keyed.reserve(list.size());
  for (Entity* e : list) keyed.emplace_back(collationKey(text(*e)), e);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
  return list;
}

std::vector<Entity*> visibleEnts() {
  std::vector<Entity*> out;
  out.reserve(S.vis.E.size());
  for (const auto& id : S.vis.E)
    if (Entity* e = E(id)) out.push_back(e);
  return out;
}

}  // namespace

void runLayout(std::string_view name) {
  if (!S.P || S.vis.E.empty()) return;
  void (*layout)() = name == "radial"   ? layoutRadial
                     : name == "layers" ? layoutLayers
                     : name == "circle" ? layoutCircle
                     : name == "type"   ? layoutByType
                                        : nullptr;
  // "force" also ends up with a null layout, so its name is tested here. An unknown name leaves
  // before snap() and adds no undo step.
  if (!layout && name != "force") return;
  snap();
  if (layout) {
    layout();
  } else {
    layoutForce();
  }
}

Adjacency adjacency(const std::vector<std::string>& ids, const IdSet& linkIds) {
  Adjacency adj;
  adj.reserve(ids.size());
  // Gives each id a list even if it has no links; pickRoot and bfsTree tolerate a missing one, but
  // layersTargets reads with at(), which would throw.
  for (const auto& id : ids) adj[id];
  for (const auto& lid : linkIds) {
    const Link* l = Lk(lid);
    if (!l) continue;
    auto a = adj.find(l->a), b = adj.find(l->b);
    // A link with an end outside ids is dropped whole. Two links between the same pair list the
    // neighbour twice on both sides, so both count towards the degree.
    if (a == adj.end() || b == adj.end()) continue;
    a->second.push_back(l->b);
    b->second.push_back(l->a);
  }
  return adj;
}

std::string pickRoot(const std::vector<std::string>& ids, const Adjacency& adj) {
  const std::unordered_set<std::string_view> among(ids.begin(), ids.end());
  for (const auto& key : S.sel) {
    if (key.starts_with("e:") && among.count(std::string_view(key).substr(2))) return key.substr(2);
  }
  std::string best;
  std::size_t most = 0;
  for (const auto& id : ids) {
    const auto it = adj.find(id);
    const std::size_t n = it == adj.end() ? 0 : it->second.size();
    // The empty test admits the first id even with degree 0; the strict comparison then keeps the
    // earlier one on a tie. Degrees 2, 5, 5 pick the second id.
    if (best.empty() || n > most) {
      best = id;
      most = n;
    }
  }
  return best;
}

Pt centroid(const std::vector<std::string>& ids) {
  Pt sum;
  std::size_t n = 0;
  for (const auto& id : ids) {
    const Entity* e = E(id);
    if (!e) continue;
    // An entity without a position counts as lying at 0, whereas an id with no entity is left out
    // of both sum and count.
    sum.x += e->x.value_or(0);
    sum.y += e->y.value_or(0);
    ++n;
  }
  if (n == 0) return {};
  return {sum.x / n, sum.y / n};
}

BfsTree bfsTree(const Adjacency& adj, const std::string& root) {
  BfsTree t;
  t.level[root] = 0;
  t.order.push_back(root);
  std::deque<std::string> queue{root};
  while (!queue.empty()) {
    const std::string cur = std::move(queue.front());
    queue.pop_front();
    const auto it = adj.find(cur);
    if (it == adj.end()) continue;
    const int next = t.level[cur] + 1;
    for (const auto& nb : it->second) {
      if (t.level.count(nb)) continue;
      // The level doubles as the visited mark and is set on queueing, not on removal. An entity
      // reachable by two paths therefore enters order once, with its first discoverer as parent.
      t.level[nb] = next;
      t.parent[nb] = cur;
      t.order.push_back(nb);
      queue.push_back(nb);
    }
  }
  return t;
}

Targets circleTargets() {
  const auto list = sortedBy(visibleEnts(), [](const Entity& e) { return e.t + norm(e.label); });
  const double n = static_cast<double>(list.size());
  const double r = std::max(kCircleMin, n * kArcPerEntity / (2 * std::numbers::pi));
  const Pt c = centroid(visibleIds());
  Targets out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Starts at -π/2, the top of the screen since y grows downwards, and goes clockwise: four
    // entities land at the top, right, bottom and left.
    const double a = -std::numbers::pi / 2 + static_cast<double>(i) * 2 * std::numbers::pi / n;
    out.emplace_back(list[i]->id, Pt{c.x + r * cosine(a), c.y + r * sine(a)});
  }
  return out;
}

Targets radialTargets() {
  const auto ids = visibleIds();
  const Adjacency adj = adjacency(ids, S.vis.L);
  const std::string root = pickRoot(ids, adj);
  const BfsTree t = bfsTree(adj, root);
  std::unordered_map<std::string, std::vector<std::string>> children;
  for (const auto& id : t.order)
    if (auto p = t.parent.find(id); p != t.parent.end()) children[p->second].push_back(id);
  std::unordered_map<std::string, double> leaves;
  // Walks the discovery order backwards, so the leaf counts of the children are ready before their
  // parent adds them up. A childless entity counts as 1, which also keeps the later division by
  // leaves[id] away from zero.
  for (auto it = t.order.rbegin(); it != t.order.rend(); ++it) {
    const auto ch = children.find(*it);
    double n = 0;
    if (ch == children.end()) {
      n = 1;
    } else {
      for (const auto& c : ch->second) n += leaves[c];
    }
    leaves[*it] = n;
  }

  const Entity* r = E(root);
  const Pt c = r ? posOf(*r) : Pt{};
  Targets out;
  out.reserve(ids.size());
  out.emplace_back(root, c);
  // Angular range of each placed entity; parents come before their children
  // in the visiting order.
  std::unordered_map<std::string, std::pair<double, double>> range;
  range[root] = {-std::numbers::pi / 2, 3 * std::numbers::pi / 2};
  int deepest = 0;
  for (const auto& id : t.order) {
    const auto ch = children.find(id);
    if (ch == children.end()) continue;
    auto [from, to] = range[id];
    const double per = (to - from) / leaves[id];
    for (const auto& kid : ch->second) {
      // Angle is shared out by leaves. A root with one childless child and one child with three
      // leaves splits the turn into 90° and 270°, and each child sits in the middle of its share.
      const double share = per * leaves[kid];
      range[kid] = {from, from + share};
      const double a = from + share / 2;
      const int level = t.level.at(kid);
      deepest = std::max(deepest, level);
      out.emplace_back(kid, Pt{c.x + level * kRing * cosine(a), c.y + level * kRing * sine(a)});
      from += share;
    }
  }

  std::vector<std::string> rest;
  for (const auto& id : ids)
    if (!t.level.count(id)) rest.push_back(id);
  // Entities the search did not reach share one circle 1.3 rings beyond the deepest level: with
  // deepest 2 the radius is 3.3 × 190 = 627.
  const double outer = (deepest + 1.3) * kRing;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const double a = static_cast<double>(i) * 2 * std::numbers::pi / static_cast<double>(rest.size());
    out.emplace_back(rest[i], Pt{c.x + outer * cosine(a), c.y + outer * sine(a)});
  }
  return out;
}

Targets layersTargets() {
  const auto ids = visibleIds();
  const Adjacency adj = adjacency(ids, S.vis.L);
  std::vector<std::string> starts{pickRoot(ids, adj)};
  // The root comes first, so its component takes the left end. Its second appearance among ids is
  // skipped through reached, like the other entities an earlier search found.
  starts.insert(starts.end(), ids.begin(), ids.end());
  std::unordered_set<std::string> reached;
  Targets out;
  out.reserve(ids.size());
  double offset = 0;
  for (const auto& start : starts) {
    if (reached.count(start)) continue;
    const BfsTree t = bfsTree(adj, start);
    std::vector<std::vector<std::string>> rows;
    for (const auto& id : t.order) {
      reached.insert(id);
      const auto level = static_cast<std::size_t>(t.level.at(id));
      if (rows.size() <= level) rows.resize(level + 1);
      rows[level].push_back(id);
    }
    // Each row in the order that puts entities under the mean place of their
    // neighbours in the rows above; rows are centred on index 0.
    std::unordered_map<std::string, double> index;
    std::size_t widest = 0;
    for (std::size_t level = 0; level < rows.size(); ++level) {
      auto& row = rows[level];
      if (level > 0) {
        std::unordered_map<std::string, double> bary;
        for (const auto& id : row) {
          double sum = 0;
          int n = 0;
          for (const auto& nb : adj.at(id)) {
            // Only the rows above have their index yet; at() would throw for a neighbour in this
            // row or below.
            if (static_cast<std::size_t>(t.level.at(nb)) >= level) continue;
            sum += index.at(nb);
            ++n;
          }
          bary[id] = n ? sum / n : 0;
        }
        std::stable_sort(row.begin(), row.end(),
                         [&](const auto& a, const auto& b) { return bary[a] < bary[b]; });
      }
      // A row of 3 gets -1, 0, 1 and a row of 4 gets -1.5 to 1.5. Breadth-first levels have no
      // gaps, so no row is empty and size() - 1 cannot wrap.
      for (std::size_t i = 0; i < row.size(); ++i)
        index[row[i]] = static_cast<double>(i) - static_cast<double>(row.size() - 1) / 2;
      widest = std::max(widest, row.size());
    }
    const double width = static_cast<double>(widest) * kLayerStep;
    for (std::size_t level = 0; level < rows.size(); ++level)
      for (const auto& id : rows[level])
        out.emplace_back(id, Pt{offset + width / 2 + index[id] * kLayerStep,
                                static_cast<double>(level) * kLayerStep});
    // Components stand side by side: one whose widest row holds 3 is 510 wide, so the one after it
    // begins 630 further right.
    offset += width + kLayerGap;
  }
  return out;
}

Targets byTypeTargets() {
  const auto vis = visibleEnts();
  Targets out;
  out.reserve(vis.size());
  double col = 0;
  for (const TypeDef& type : TYPES) {
    std::vector<Entity*> group;
    // A type key the catalogue lacks counts as "outro", as everywhere else.
    for (Entity* e : vis)
      if (typeDef(e->t).id == type.id) group.push_back(e);
    if (group.empty()) continue;
    group = sortedBy(std::move(group), [](const Entity& e) { return norm(e.label); });
    for (std::size_t i = 0; i < group.size(); ++i) {
      // Whole division fills each column downwards: i = 13 falls in the group's second column,
      // second row.
      const double column = col + static_cast<double>(i / kTypeRows);
      out.emplace_back(group[i]->id, Pt{column * kTypeColW, static_cast<double>(i % kTypeRows) * kTypeRowH});
    }
    // Rounds up to whole columns: 13 entities from column 0 take 2, so the next type starts at
    // column 2.4, which is x = 480.
    col += static_cast<double>((group.size() + kTypeRows - 1) / kTypeRows) + kTypeSep;
  }
  return out;
}

void layoutCircle() { animateTo(circleTargets()); }
void layoutRadial() { animateTo(radialTargets()); }
void layoutLayers() { animateTo(layersTargets()); }
void layoutByType() { animateTo(byTypeTargets()); }

}  // namespace cv
