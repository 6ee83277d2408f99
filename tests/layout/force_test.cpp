/*
 * Checks the force layout in two ways: its sums against a plain model of every pair, and its
 * behaviour around pins, holds, stopping, undo and map size. The tests place entities, link them
 * where needed and call show() before any layout, so that the visible sets are current. Some then
 * step the simulation directly through forceTicks; others start the animation and move the fake
 * host's clock in 16 ms frames. S.sim holds the running animation and is empty once it has ended.
 */
#include "layout/force.hpp"

#include <cmath>
#include <random>

#include "core/undo.hpp"
#include "layout_fixture.hpp"
#include "layout/layouts.hpp"
#include "layout/overlap.hpp"

namespace cv {
namespace {

// The tick written plainly: every pair of nodes, in list order.
struct Reference {
  // Parallel arrays by node index. Velocities carry over between ticks, so the model must start at
  // rest along with its network.
  std::vector<double> x, y, vx, vy;
  std::vector<bool> pin;
  std::vector<std::pair<std::size_t, std::size_t>> links;
  std::vector<double> deg;
  double alpha = 1;

  // False when two nodes came closer than 1, where the tick draws random numbers.
  bool tick() {
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        const double dx = x[i] - x[j], dy = y[i] - y[j], d2 = dx * dx + dy * dy;
        if (d2 > 640000) continue;
        if (d2 < 1) return false;
        // Times dx and dy this is a push of 1600 × alpha ÷ distance: 16 at distance 100 with alpha
        // 1. The cut-off above is 800 squared.
        const double f = 1600 * alpha / d2;
        vx[i] += dx * f;
        vy[i] += dy * f;
        vx[j] -= dx * f;
        vy[j] -= dy * f;
      }
    }
    for (auto [i, j] : links) {
      const double dx = x[j] - x[i], dy = y[j] - y[i];
      double d = std::sqrt(dx * dx + dy * dy);
      if (d == 0) d = 1;
      // A spring with rest length 140. At distance 240 and alpha 1 the pull is 0.1 × 100 = 10; a
      // smaller degree of 4 halves it to 5. Linked nodes need a degree of at least 1, or the
      // weight divides by zero.
      const double k = 0.1 * alpha * (d - 140) / d, w = 1 / std::sqrt(std::min(deg[i], deg[j]));
      vx[i] += dx * k * w;
      vy[i] += dy * k * w;
      vx[j] -= dx * k * w;
      vy[j] -= dy * k * w;
    }
    double cx = 0, cy = 0;
    for (std::size_t i = 0; i < n; ++i) {
      cx += x[i] / n;
      cy += y[i] / n;
    }
    for (std::size_t i = 0; i < n; ++i) {
      vx[i] -= (x[i] - cx) * 0.004 * alpha;
      vy[i] -= (y[i] - cy) * 0.004 * alpha;
    }
    // Positions change only here, once all forces are summed, so no force sees a half-moved map. A
    // pinned node stays put but still acts on the others.
    for (std::size_t i = 0; i < n; ++i) {
      if (pin[i]) {
        vx[i] = vy[i] = 0;
        continue;
      }
      vx[i] *= 0.55;
      vy[i] *= 0.55;
      const double len = std::hypot(vx[i], vy[i]);
      if (len > 60) {
        vx[i] *= 60 / len;
        vy[i] *= 60 / len;
      }
      x[i] += vx[i];
      y[i] += vy[i];
    }
    alpha *= 0.985;
    return true;
  }
};

struct ForceTest : LayoutTest {};

TEST_F(ForceTest, GridGivesTheForcesOfEveryPair) {
  std::mt19937 rng(20260101);
  int compared = 0;
  for (int net = 0; net < 40; ++net) {
    S.P = std::make_shared<Project>(newProject());
    std::uniform_int_distribution<int> count(2, 160);
    const int n = count(rng);
    // Spread so that many pairs lie beyond the cut-off, and some across cell
    // borders at negative coordinates.
    std::uniform_real_distribution<double> pos(-1500, 2500);
    std::bernoulli_distribution pinned(0.1);
    Reference ref;
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) {
      const double x = pos(rng), y = pos(rng);
      ids.push_back(ent(x, y));
      at(ids.back()).pin = pinned(rng);
      ref.x.push_back(x);
      ref.y.push_back(y);
      ref.pin.push_back(at(ids.back()).pin);
    }
    std::uniform_int_distribution<int> pick(0, n - 1);
    ref.deg.assign(n, 0);
    for (int l = 0; l < n * 3 / 2; ++l) {
      const int a = pick(rng), b = pick(rng);
      // Self-links are dropped but repeats stay: each one pulls again and counts in both degrees.
      if (a == b) continue;
      link(ids[a], ids[b]);
      ref.links.emplace_back(a, b);
      ++ref.deg[a];
      ++ref.deg[b];
    }
    ref.vx.assign(n, 0);
    ref.vy.assign(n, 0);
    show();

    const int ticks = 25;
    bool apart = true;
    // The reference runs first, so a network it gives up on is skipped before forceTicks moves
    // anything.
    for (int t = 0; t < ticks && apart; ++t) apart = ref.tick();
    if (!apart) continue;  // random numbers decide; nothing to compare
    ++compared;
    forceTicks(ids, ticks);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(*at(ids[i]).x, ref.x[i], 1e-6) << "network " << net << " node " << i;
      ASSERT_NEAR(*at(ids[i]).y, ref.y[i], 1e-6) << "network " << net << " node " << i;
    }
  }
  // Keeps the test from passing by skipping nearly every network.
  EXPECT_GE(compared, 30);
}

TEST_F(ForceTest, PinnedAndHeldEntitiesStayWhileOthersMove) {
  const auto a = ent(0, 0), b = ent(30, 0), c = ent(0, 30);
  link(a, b);
  at(a).pin = true;
  show();
  Sim sim = forceTicks({a, b, c}, 5);
  EXPECT_EQ(*at(a).x, 0);
  EXPECT_EQ(*at(a).y, 0);
  EXPECT_NE(*at(b).x, 30);
  // c has no pin of its own: being in the simulation's held set must be enough to stop it.
  sim.held.insert(c);
  const double cx = *at(c).x, cy = *at(c).y, bx = *at(b).x;
  sim.tick();
  EXPECT_EQ(*at(c).x, cx);
  EXPECT_EQ(*at(c).y, cy);
  EXPECT_NE(*at(b).x, bx);
  EXPECT_LT(sim.alpha, 1);
}

TEST_F(ForceTest, CoincidentNodesAreDrivenApart) {
  const auto a = ent(5, 5), b = ent(5, 5);
  show();
  forceTicks({a, b}, 10);
  // With no distance between them the offset gives no direction, so only the random draws can part
  // the two.
  EXPECT_GT(std::hypot(*at(a).x - *at(b).x, *at(a).y - *at(b).y), 10);
}

TEST_F(ForceTest, AnimatedLayoutRunsSeventyFramesThenRemovesOverlapsAndSaves) {
  // Close enough to overlap, too many links apart to be pulled back together.
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(ent(i * 3, i * 2));
  link(ids[0], ids[1]);
  show();
  layoutForce();
  ASSERT_TRUE(S.sim);
  fake.advance(16 * 35);
  EXPECT_TRUE(S.sim);
  EXPECT_EQ(S.sim->frames, 35);
  // 35 frames give 140 factors of 0.985, so each frame runs four ticks.
  EXPECT_NEAR(S.sim->alpha, std::pow(0.985, 140), 1e-12);
  const View before = S.view;
  EXPECT_FALSE(S.saveNow);
  fake.advance(16 * 35 + 5);
  EXPECT_FALSE(S.sim);
  EXPECT_TRUE(S.saveNow);  // a save requested
  EXPECT_EQ(removeOverlaps(visible()), 0u);
  EXPECT_NE(S.view.k, before.k);  // fitted at 900 ms
}

TEST_F(ForceTest, StopSimEndsItWhereItStands) {
  const auto a = ent(0, 0), b = ent(10, 0);
  show();
  layoutForce();
  fake.advance(16 * 3);
  stopSim();
  EXPECT_FALSE(S.sim);
  const double ax = *at(a).x, bx = *at(b).x;
  // Far longer than the 70 frames (1120 ms) of a full run, so a frame left scheduled would show.
  fake.advance(3000);
  EXPECT_EQ(*at(a).x, ax);
  EXPECT_EQ(*at(b).x, bx);
  EXPECT_FALSE(S.saveNow);  // no save of its own
}

TEST_F(ForceTest, UndoDuringTheAnimationEndsIt) {
  const auto a = ent(0, 0);
  ent(10, 0);
  show();
  // Started through runLayout, which records the undo step that undo() takes back.
  runLayout("force");
  fake.advance(16 * 3);
  undo();
  fake.advance(16 * 3);
  EXPECT_FALSE(S.sim);
  EXPECT_EQ(*at(a).x, 0);
}

TEST_F(ForceTest, LargeMapsAreLaidOutAtOnce) {
  std::vector<std::string> ids;
  for (int i = 0; i < 401; ++i) ids.push_back(ent(i % 20 * 5, i / 20 * 5));
  show();
  layoutForce();
  // No clock is advanced: the positions must be final when layoutForce returns.
  EXPECT_FALSE(S.sim);
  EXPECT_EQ(removeOverlaps(ids), 0u);
}

}  // namespace
}  // namespace cv
