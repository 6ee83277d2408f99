#include "layout/layouts.hpp"

#include <cmath>
#include <map>
#include <numbers>

#include "core/selection.hpp"
#include "core/undo.hpp"
#include "layout_fixture.hpp"

namespace cv {
namespace {

std::map<std::string, Pt> byId(const Targets& t) {
  std::map<std::string, Pt> out;
  for (const auto& [id, p] : t) out[id] = p;
  return out;
}

double dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct LayoutsTest : LayoutTest {};

TEST_F(LayoutsTest, CircleRadiusGrowsWithTheCount) {
  for (auto [n, radius] : {std::pair{10, 180.0}, {100, 827.606}}) {
    S.P = std::make_shared<Project>(newProject());
    for (int i = 0; i < n; ++i) ent(i * 10, 50);
    show();
    const Pt c = centroid(visible());
    const Targets t = circleTargets();
    ASSERT_EQ(t.size(), static_cast<std::size_t>(n));
    for (const auto& [id, p] : t) EXPECT_NEAR(dist(p, c), radius, 1e-3) << n;
  }
}

TEST_F(LayoutsTest, CircleGroupsByTypeThenNameFromTheTopClockwise) {
  const auto erica = ent(0, 0, "Érica");
  const auto zeta = ent(0, 0, "Zeta", "empresa");
  const auto ana = ent(0, 0, "ana");
  const auto alvaro = ent(0, 0, "Álvaro");
  show();
  const Targets t = circleTargets();
  std::vector<std::string> order;
  for (const auto& [id, p] : t) order.push_back(id);
  EXPECT_EQ(order, (std::vector<std::string>{zeta, alvaro, ana, erica}));
  EXPECT_NEAR(t[0].second.x, 0, 1e-9);
  EXPECT_NEAR(t[0].second.y, -180, 1e-9);  // the first at the top
  EXPECT_NEAR(t[1].second.x, 180, 1e-9);   // the next to the right
}

TEST_F(LayoutsTest, RadialKeepsTheSelectedRootAndRingsItsNeighbours) {
  // r — a — c, r — b: rooted at a, r and c are neighbours, b two steps away.
  const auto r = ent(0, 0), a = ent(500, 300), b = ent(40, 40), c = ent(-70, 10);
  link(r, a);
  link(r, b);
  link(a, c);
  show();
  select({"e:" + a});
  const auto t = byId(radialTargets());
  const Pt centre{500, 300};
  EXPECT_NEAR(t.at(a).x, 500, 1e-9);
  EXPECT_NEAR(t.at(a).y, 300, 1e-9);
  EXPECT_NEAR(dist(t.at(r), centre), 190, 1e-9);
  EXPECT_NEAR(dist(t.at(c), centre), 190, 1e-9);
  EXPECT_NEAR(dist(t.at(b), centre), 380, 1e-9);
  // Two leaves share the turn: r's half centred to the right, c's to the left.
  EXPECT_NEAR(t.at(r).x, 690, 1e-9);
  EXPECT_NEAR(t.at(c).x, 310, 1e-9);
  EXPECT_NEAR(t.at(b).x, 880, 1e-9);
}

TEST_F(LayoutsTest, RadialWithoutSelectionRootsAtTheHubAndRingsTheIsolated) {
  const auto i1 = ent(900, 900), hub = ent(100, 100), x = ent(0, 0), y = ent(0, 0), z = ent(0, 0);
  const auto i2 = ent(-900, 0);
  for (const auto& leaf : {x, y, z}) link(hub, leaf);
  show();
  const auto t = byId(radialTargets());
  EXPECT_NEAR(t.at(hub).x, 100, 1e-9);
  const double outer = 2.3 * 190;  // one level deep, plus 1.3
  EXPECT_NEAR(t.at(i1).x, 100 + outer, 1e-9);  // the first to the right
  EXPECT_NEAR(t.at(i1).y, 100, 1e-9);
  EXPECT_NEAR(t.at(i2).x, 100 - outer, 1e-9);
  EXPECT_NEAR(t.at(i2).y, 100, 1e-6);
}

TEST_F(LayoutsTest, LayersPlaceComponentsSideBySide) {
  const auto a = ent(0, 0), b = ent(0, 0), c = ent(0, 0), d = ent(0, 0);
  link(a, b);
  link(c, d);
  show();
  const auto t = byId(layersTargets());
  // First pair: one wide (170), centred at 85; the second 120 further on.
  EXPECT_NEAR(t.at(a).x, 85, 1e-9);
  EXPECT_NEAR(t.at(b).x, 85, 1e-9);
  EXPECT_NEAR(t.at(b).y, 170, 1e-9);
  EXPECT_NEAR(t.at(c).x, 170 + 120 + 85, 1e-9);
  EXPECT_NEAR(t.at(c).y, 0, 1e-9);
  EXPECT_NEAR(t.at(d).y, 170, 1e-9);
}

TEST_F(LayoutsTest, LayersOrderARowByItsNeighboursAboveCountingEachLink) {
  // Row 1 is x, y; p and q hang from x (p found first). p has three links to
  // y, q one: by the mean of their neighbours above p goes right of q.
  const auto r = ent(0, 0), x = ent(0, 0), y = ent(0, 0), p = ent(0, 0), q = ent(0, 0);
  link(r, x);
  link(r, y);
  link(x, p);
  link(x, q);
  link(y, q);
  for (int i = 0; i < 3; ++i) link(y, p);
  show();
  select({"e:" + r});
  const auto t = byId(layersTargets());
  EXPECT_NEAR(t.at(x).x, 85, 1e-9);
  EXPECT_NEAR(t.at(y).x, 255, 1e-9);
  EXPECT_NEAR(t.at(q).x, 85, 1e-9);
  EXPECT_NEAR(t.at(p).x, 255, 1e-9);
  EXPECT_NEAR(t.at(p).y, 340, 1e-9);
}

TEST_F(LayoutsTest, ByTypeFillsColumnsOfTwelveAndSeparatesTypes) {
  const auto firm = ent(0, 0, "Empresa", "empresa");
  std::vector<std::string> people;
  for (int i = 0; i < 11; ++i) people.push_back(ent(0, 0, "Pessoa " + std::string(1, char('B' + i))));
  const auto alvaro = ent(0, 0, "Álvaro");
  const auto zoe = ent(0, 0, "Zoé");
  show();
  const auto t = byId(byTypeTargets());
  EXPECT_NEAR(t.at(alvaro).x, 0, 1e-9);  // the accent does not send it last
  EXPECT_NEAR(t.at(alvaro).y, 0, 1e-9);
  EXPECT_NEAR(t.at(people[10]).y, 11 * 95, 1e-9);
  EXPECT_NEAR(t.at(zoe).x, 200, 1e-9);  // thirteenth: second column
  EXPECT_NEAR(t.at(zoe).y, 0, 1e-9);
  EXPECT_NEAR(t.at(firm).x, 480, 1e-9);  // column 2.4
}

TEST_F(LayoutsTest, CircleMovesPinnedEntitiesToo) {
  const auto a = ent(0, 0);
  ent(10, 0);
  ent(20, 0);
  at(a).pin = true;
  show();
  const auto t = byId(circleTargets());
  runLayout("circle");
  fake.advance(600);
  EXPECT_DOUBLE_EQ(*at(a).x, t.at(a).x);
  EXPECT_DOUBLE_EQ(*at(a).y, t.at(a).y);
  EXPECT_NE(*at(a).y, 0);
  EXPECT_EQ(S.undo.size(), 1u);
}

TEST_F(LayoutsTest, ForceOnOneVisibleEntityIsAnUndoStepThatMovesNothing) {
  const auto a = ent(12, 34);
  show();
  runLayout("force");
  fake.advance(2000);
  EXPECT_EQ(S.undo.size(), 1u);
  EXPECT_EQ(*at(a).x, 12);
  EXPECT_EQ(*at(a).y, 34);
}

TEST_F(LayoutsTest, NothingToLayOutIsNoUndoStep) {
  runLayout("circle");  // no visible entity
  ent(0, 0);
  show();
  runLayout("spiral");  // no such layout
  EXPECT_TRUE(S.undo.empty());
}

TEST_F(LayoutsTest, AdjacencyAndRootCountRepeatedLinks) {
  const auto a = ent(0, 0), b = ent(0, 0), c = ent(0, 0), out = ent(0, 0);
  link(a, b);
  link(c, b);
  link(c, b);
  link(a, out);  // an end outside the ids
  show();
  const std::vector<std::string> ids{a, b, c};
  const Adjacency adj = adjacency(ids, S.vis.L);
  EXPECT_EQ(adj.at(b), (std::vector<std::string>{a, c, c}));
  EXPECT_EQ(adj.at(a), (std::vector<std::string>{b}));
  EXPECT_EQ(pickRoot(ids, adj), b);
  select({"e:" + out, "e:" + c});  // the first selected among the ids
  EXPECT_EQ(pickRoot(ids, adj), c);
  const BfsTree t = bfsTree(adj, a);
  EXPECT_EQ(t.order, (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(t.level.at(c), 2);
  EXPECT_EQ(t.parent.at(c), b);
}

}  // namespace
}  // namespace cv
