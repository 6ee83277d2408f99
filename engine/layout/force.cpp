#include "layout/force.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "core/save.hpp"
#include "core/state.hpp"
#include "layout/overlap.hpp"
#include "view/render.hpp"

namespace cv {
namespace {

constexpr double kReach = 800;            // pairs further apart do not repel
constexpr double kReach2 = kReach * kReach;
constexpr double kRepel = 1600;
constexpr double kSpring = 0.1, kRest = 140;
constexpr double kGravity = 0.004;
constexpr double kDamping = 0.55, kMaxStep = 60;
constexpr double kCooling = 0.985;

constexpr std::size_t kAnimatedMax = 400;  // larger maps are laid out at once
constexpr std::size_t kLargeMap = 800;     // and with fewer ticks
constexpr int kTicks = 260, kTicksLarge = 120;
constexpr int kFrames = 70, kTicksPerFrame = 4;
constexpr double kFitAfterMs = 900;

// Grid cell of a coordinate, held within a range whose keys can't overflow;
// clamping keeps cells that touch touching.
std::int64_t cellOf(double v) {
  const double c = std::floor(v / kReach);
  return c > -1e9 && c < 1e9 ? static_cast<std::int64_t>(c) : (c > 0 ? 1'000'000'000 : -1'000'000'000);
}

struct Repulsion {
  Sim::Scratch& s;
  double k;  // 1600 × α

  // Node a against the nodes [from, to), which follow it in grid order.
  void row(std::size_t a, std::size_t from, std::size_t to) {
    const double* x = s.sx.data();
    const double* y = s.sy.data();
    double* fx = s.sfx.data();
    double* fy = s.sfy.data();
    const double xa = x[a], ya = y[a];
    double ax = 0, ay = 0;
    for (std::size_t b = from; b < to; ++b) {
      double dx = xa - x[b], dy = ya - y[b], d2 = dx * dx + dy * dy;
      if (d2 > kReach2) continue;
      if (d2 < 1) {
        dx = host().random() - 0.5;
        dy = host().random() - 0.5;
        d2 = 1;
      }
      const double f = k / d2;
      ax += dx * f;
      ay += dy * f;
      fx[b] -= dx * f;
      fy[b] -= dy * f;
    }
    fx[a] += ax;
    fy[a] += ay;
  }
};

// Adds every node's repulsion to fx, fy. Nodes are put into cells of the
// cut-off distance, so that two nodes close enough to repel are in the same
// or in touching cells: only those pairs are looked at. Cells are numbered
// row by row and the nodes sorted by cell, and by y within a cell; each cell
// meets itself, the cell to its right and the three cells of the next row,
// so that each pair of touching cells is met once. In the next row only the
// nodes at most the cut-off further down can be reached: a prefix of each
// cell, which grows with the node's own y.
void repel(Sim::Scratch& s, std::size_t n, double alpha) {
  std::int64_t c0 = INT64_MAX, c1 = INT64_MIN, r0 = INT64_MAX;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t c = cellOf(s.x[i]), r = cellOf(s.y[i]);
    c0 = std::min(c0, c);
    c1 = std::max(c1, c);
    r0 = std::min(r0, r);
  }
  const std::int64_t w = c1 - c0 + 3;  // a free column each side: no wrapping
  s.cell.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    s.cell[i] = {(cellOf(s.y[i]) - r0) * w + (cellOf(s.x[i]) - c0 + 1), s.y[i], static_cast<std::uint32_t>(i)};
  std::sort(s.cell.begin(), s.cell.end());

  s.sx.resize(n);
  s.sy.resize(n);
  s.sfx.assign(n, 0);
  s.sfy.assign(n, 0);
  s.runKey.clear();
  s.runAt.clear();
  for (std::size_t t = 0; t < n; ++t) {
    s.sx[t] = s.x[s.cell[t].node];
    s.sy[t] = s.y[s.cell[t].node];
    if (t == 0 || s.cell[t].key != s.cell[t - 1].key) {
      s.runKey.push_back(s.cell[t].key);
      s.runAt.push_back(static_cast<std::uint32_t>(t));
    }
  }
  const std::size_t runs = s.runKey.size();
  s.runAt.push_back(static_cast<std::uint32_t>(n));

  Repulsion rep{s, kRepel * alpha};
  std::size_t below = 0;  // first run of the next row's three cells
  for (std::size_t r = 0; r < runs; ++r) {
    const std::int64_t key = s.runKey[r];
    const std::size_t from = s.runAt[r], to = s.runAt[r + 1];
    for (std::size_t a = from; a < to; ++a) rep.row(a, a + 1, to);
    if (r + 1 < runs && s.runKey[r + 1] == key + 1)
      for (std::size_t a = from; a < to; ++a) rep.row(a, to, s.runAt[r + 2]);
    while (below < runs && s.runKey[below] < key + w - 1) ++below;
    for (std::size_t q = below; q < runs && s.runKey[q] <= key + w + 1; ++q) {
      const std::size_t first = s.runAt[q], last = s.runAt[q + 1];
      std::size_t reach = first;
      for (std::size_t a = from; a < to; ++a) {
        while (reach < last && s.sy[reach] <= s.sy[a] + kReach) ++reach;
        rep.row(a, first, reach);
      }
    }
  }
  for (std::size_t t = 0; t < n; ++t) {
    s.fx[s.cell[t].node] += s.sfx[t];
    s.fy[s.cell[t].node] += s.sfy[t];
  }
}

void stopAnimation() {
  if (S.anim) host().cancelFrame(*S.anim);
  S.anim.reset();
}

// Whether the simulation's entities are still those of the open project: an
// undo or a deletion between frames ends it.
bool stillThere(const Sim& sim) {
  if (S.P.get() != sim.proj) return false;
  for (std::size_t i = 0; i < sim.ids.size(); ++i)
    if (S.P->ents.find(sim.ids[i]) != sim.nodes[i]) return false;
  return true;
}

std::vector<std::string> visibleIds() { return {S.vis.E.begin(), S.vis.E.end()}; }

void simFrame(double) {
  Sim* sim = S.sim.get();
  if (!sim) return;
  sim->frame.reset();
  if (!stillThere(*sim)) {
    stopSim();
    return;
  }
  for (int i = 0; i < kTicksPerFrame; ++i) sim->tick();
  renderPos(sim->ids);
  if (++sim->frames < kFrames) {
    sim->frame = host().requestFrame(simFrame);
    return;
  }
  S.sim.reset();
  removeOverlaps(visibleIds());
  renderPos();
  save();
}

}  // namespace

void Sim::tick() {
  const std::size_t n = nodes.size();
  auto& s = scratch;
  s.x.resize(n);
  s.y.resize(n);
  s.fx.assign(n, 0);
  s.fy.assign(n, 0);
  double cx = 0, cy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    s.x[i] = nodes[i]->x.value_or(0);
    s.y[i] = nodes[i]->y.value_or(0);
    cx += s.x[i];
    cy += s.y[i];
  }
  if (n > 0) {
    cx /= static_cast<double>(n);
    cy /= static_cast<double>(n);
    repel(s, n, alpha);
  }

  for (std::size_t e = 0; e < la.size(); ++e) {
    const std::uint32_t a = la[e], b = lb[e];
    const double dx = s.x[b] - s.x[a], dy = s.y[b] - s.y[a];
    double d = std::sqrt(dx * dx + dy * dy);
    if (d == 0) d = 1;
    const double k = kSpring * alpha * (d - kRest) / d * lw[e];
    s.fx[a] += dx * k;
    s.fy[a] += dy * k;
    s.fx[b] -= dx * k;
    s.fy[b] -= dy * k;
  }

  const double g = kGravity * alpha;
  for (std::size_t i = 0; i < n; ++i) {
    Entity& e = *nodes[i];
    if (e.pin || (!held.empty() && held.contains(ids[i]))) {
      vx[i] = vy[i] = 0;
      continue;
    }
    double ux = (vx[i] + s.fx[i] - (s.x[i] - cx) * g) * kDamping;
    double uy = (vy[i] + s.fy[i] - (s.y[i] - cy) * g) * kDamping;
    const double len = std::sqrt(ux * ux + uy * uy);
    if (len > kMaxStep) {
      ux *= kMaxStep / len;
      uy *= kMaxStep / len;
    }
    vx[i] = ux;
    vy[i] = uy;
    e.x = s.x[i] + ux;
    e.y = s.y[i] + uy;
  }
  alpha *= kCooling;
}

Sim forceTicks(const std::vector<std::string>& ids, int n, double alpha0) {
  Sim sim;
  sim.proj = S.P.get();
  sim.alpha = alpha0;
  std::unordered_map<std::string_view, std::uint32_t> index;
  for (const auto& id : ids) {
    Entity* e = E(id);
    if (!e || index.count(id)) continue;
    index.emplace(e->id, static_cast<std::uint32_t>(sim.nodes.size()));
    sim.nodes.push_back(e);
    sim.ids.push_back(id);
  }
  std::vector<double> deg(sim.nodes.size(), 0);
  for (const auto& lid : S.vis.L) {
    const Link* l = Lk(lid);
    if (!l) continue;
    const auto a = index.find(l->a), b = index.find(l->b);
    if (a == index.end() || b == index.end()) continue;
    sim.la.push_back(a->second);
    sim.lb.push_back(b->second);
    ++deg[a->second];
    ++deg[b->second];
  }
  for (std::size_t e = 0; e < sim.la.size(); ++e)
    sim.lw.push_back(1 / std::sqrt(std::min(deg[sim.la[e]], deg[sim.lb[e]])));
  sim.vx.assign(sim.nodes.size(), 0);
  sim.vy.assign(sim.nodes.size(), 0);
  for (int i = 0; i < n; ++i) sim.tick();
  return sim;
}

void layoutForce(bool animated) {
  if (!S.P || S.vis.E.size() < 2) return;
  stopSim();
  stopAnimation();
  const auto ids = visibleIds();
  if (!animated || ids.size() > kAnimatedMax) {
    forceTicks(ids, ids.size() > kLargeMap ? kTicksLarge : kTicks);
    removeOverlaps(ids);
    renderPos();
    fit();
    save();
    return;
  }
  S.sim = std::make_shared<Sim>(forceTicks(ids, 0));
  S.sim->frame = host().requestFrame(simFrame);
  host().setTimer(kFitAfterMs, [] { fit(); });
}

void stopSim() {
  if (!S.sim) return;
  if (S.sim->frame) host().cancelFrame(*S.sim->frame);
  S.sim.reset();
}

}  // namespace cv
