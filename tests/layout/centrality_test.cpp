#include "layout/centrality.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "ui/map_fixture.hpp"

namespace cv {
namespace {

TEST(Centrality, BetweennessOfSmallNetworks) {
  struct Case {
    const char* what;
    std::size_t n;
    std::vector<Arc> arcs;
    bool directed;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"star: the centre is on every path", 5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, false, {1, 0, 0, 0, 0}},
      {"path: the middle", 3, {{0, 1}, {1, 2}}, false, {0, 1, 0}},
      {"parallel edges and a loop change nothing", 3, {{0, 1}, {1, 0}, {0, 1}, {1, 2}, {1, 1}}, false, {0, 1, 0}},
      {"two equal routes share", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, false, {1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6}},
      {"directed cycle", 3, {{0, 1}, {1, 2}, {2, 0}}, true, {0.5, 0.5, 0.5}},
      {"directed chain against its arrows", 3, {{1, 0}, {2, 1}}, true, {0, 0.5, 0}},
      {"two nodes: nothing to normalise", 2, {{0, 1}}, false, {0, 0}},
  };
  for (const Case& c : cases) {
    const auto got = betweenness(c.n, c.arcs, c.directed);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12) << c.what << " node " << i;
  }
}

TEST(Centrality, BetweennessInSlicesEqualsItAtOnceAndIsThenKnown) {
  // A 12 × 12 grid with one diagonal, and the same grid with a second one.
  const std::size_t side = 12, n = side * side;
  std::vector<Arc> grid;
  for (std::size_t r = 0; r < side; ++r)
    for (std::size_t c = 0; c < side; ++c) {
      if (c + 1 < side) grid.push_back({r * side + c, r * side + c + 1});
      if (r + 1 < side) grid.push_back({r * side + c, (r + 1) * side + c});
    }
  grid.push_back({0, n - 1});
  std::vector<Arc> other = grid;
  other.push_back({side - 1, n - side});
  for (const bool directed : {false, true}) {
    const auto want = betweenness(n, other, directed);
    const auto first = betweenness(n, grid, directed);
    // The last network completed is known at once, the other is not.
    BetweennessRun again(n, grid, directed);
    EXPECT_EQ(again.done, n);
    EXPECT_EQ(again.bc, first);
    BetweennessRun run(n, other, directed);
    std::size_t slices = 1;
    while (!run.step(1)) ++slices;  // a source a slice
    EXPECT_EQ(slices, n);
    EXPECT_EQ(run.bc, want);
  }
}

TEST(Centrality, PageRankSpreadsDanglingRankAndSumsToOne) {
  // 0 → 1, and 1 has no way out: x0 = 0.5 / 1.425.
  auto pr = pageRank(2, {{0, 1}});
  EXPECT_NEAR(pr[0], 0.5 / 1.425, 1e-12);
  EXPECT_NEAR(pr[1], 1 - 0.5 / 1.425, 1e-12);
  // Parallel arcs weigh double: 0 sends two thirds of its rank to 1.
  pr = pageRank(3, {{0, 1}, {0, 1}, {0, 2}, {1, 0}, {2, 0}});
  EXPECT_NEAR(std::accumulate(pr.begin(), pr.end(), 0.0), 1, 1e-12);
  EXPECT_GT(pr[1], pr[2]);
  EXPECT_TRUE(pageRank(0, {}).empty());
}

struct RankTest : MapTest {};

TEST_F(RankTest, DirectedScoresFollowTheMoneyAndIgnoreWhatIsOutside) {
  // a → b by a link pointing back from b, b ↔ c, c — d without an arrow,
  // and d linked to an entity outside the scope.
  const auto a = ent("pessoa", 0, 0), b = ent("pessoa", 100, 0), c = ent("pessoa", 200, 0),
             d = ent("pessoa", 300, 0), out = ent("pessoa", 400, 0);
  makeLink(b, a, "pix", [](Link& l) {
    l.arrow = "back";
    l.val = 100;
  });
  makeLink(b, c, "outro", [](Link& l) { l.arrow = "both"; });
  makeLink(c, d, "outro", [](Link& l) { l.arrow = "none"; });
  makeLink(d, out, "ted", [](Link& l) { l.val = -50; });
  makeLink(a, a, "outro");
  std::vector<std::string> E{a, b, c, d}, L;
  for (const Link& l : S.P->links) L.push_back(l.id);

  auto deg = rankScores(E, L, "deg", true);
  EXPECT_EQ(deg[a], 1);
  EXPECT_EQ(deg[d], 1);  // the link leaving the scope does not count
  EXPECT_EQ(rankScores(E, L, "wdeg", false)[b], 100);

  // Directed: a → b ↔ c, and d unreachable; b lies on a → c.
  auto btw = rankScores(E, L, "btw", true);
  EXPECT_NEAR(btw[b], 1.0 / 6, 1e-12);
  EXPECT_EQ(btw[c], 0);
  // Undirected: a – b – c – d, a path of four.
  btw = rankScores(E, L, "btw", false);
  EXPECT_NEAR(btw[b], 4.0 / 6, 1e-12);
  EXPECT_NEAR(btw[c], 4.0 / 6, 1e-12);
  EXPECT_EQ(btw.count(out), 0u);

  const auto pr = rankScores(E, L, "pr", true);
  EXPECT_GT(pr.at(b), pr.at(a));
  EXPECT_NEAR(pr.at(a) + pr.at(b) + pr.at(c) + pr.at(d), 1, 1e-12);
}

}  // namespace
}  // namespace cv
