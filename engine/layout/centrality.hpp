// Who matters most in the network: degree, degree weighted by the money of
// the links, betweenness (Brandes) and PageRank, over a set of entities and
// links. Betweenness and PageRank are those of general graph tools (networkx
// with its defaults), so that figures agree with what an analyst computes
// elsewhere.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cv {

// An edge between nodes numbered from 0; one way when the network is
// directed.
struct Arc {
  std::size_t from, to;
};

// Betweenness of every node, normalised by (n − 1)(n − 2) (undirected pairs
// counted both ways, as Brandes's sum gives them). Parallel arcs and loops
// count once and not at all.
std::vector<double> betweenness(std::size_t n, const std::vector<Arc>& arcs, bool directed);

// Betweenness taken a few sources at a time, so that a large network is
// ranked without holding the page. A network whose figures were the last
// completed is known at once.
struct BetweennessRun {
  BetweennessRun(std::size_t n, std::vector<Arc> arcs, bool directed);
  ~BetweennessRun();
  // Runs sources until about `budget` arcs were walked; true once every
  // source is done and `bc` holds the figures.
  bool step(std::size_t budget);

  std::size_t n, done = 0;  // sources, and how many are done
  bool directed;
  std::vector<Arc> arcs;
  std::vector<double> bc;
  bool stopped = false;  // set by the caller to drop a run in slices
  struct Work;
  std::unique_ptr<Work> work;
};
// Arcs walked in one slice: some 25 ms in the page.
inline constexpr std::size_t kBetweennessSlice = 2'000'000;
// Runs the first slice at once; when that does not finish, the rest runs a
// slice per timer, `progress` told the share done (0 to 1) before each, and
// `ready` once the run holds the figures.
std::shared_ptr<BetweennessRun> betweennessInSlices(std::size_t n, std::vector<Arc> arcs, bool directed,
                                                    std::function<void(double)> progress,
                                                    std::function<void()> ready);
// "Calculando a intermediação… 37%", for a share done of 0.37.
std::string betweennessWait(double done);
// PageRank with damping 0.85 over directed arcs (parallel arcs add weight, a
// node without arcs out spreads its rank over all), iterated until it moves
// by less than n × 1e-13.
std::vector<double> pageRank(std::size_t n, const std::vector<Arc>& arcs);

// The measures, by key: "deg" (links), "wdeg" (sum of the links' values),
// "btw" and "pr".
struct RankMeasure {
  std::string_view key, name;
};
extern const RankMeasure RANK_MEASURES[4];

// The network a measure is taken on: the given entities by position and the
// links among them (a link to an entity outside, or a loop, does not count).
// Degree and weighted degree are summed at once into `sums`; betweenness and
// PageRank get `arcs`. Directed, a link runs from sender to receiver, both
// ways when two-headed and not at all without an arrow, as a path follows
// the money; undirected, every link runs both ways.
struct RankNet {
  std::vector<std::string> ids;
  std::vector<Arc> arcs;
  std::vector<double> sums;
};
RankNet rankNet(const std::vector<std::string>& E, const std::vector<std::string>& L, std::string_view by,
                bool directed);
// Each entity's score, from one per position of the network.
std::unordered_map<std::string, double> scoresOf(const RankNet& net, const std::vector<double>& score);

// Each entity's score on a measure over the given entities and the links
// among them.
std::unordered_map<std::string, double> rankScores(const std::vector<std::string>& E,
                                                   const std::vector<std::string>& L, std::string_view by,
                                                   bool directed);

}  // namespace cv
