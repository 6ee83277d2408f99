// Who matters most in the network: degree, degree weighted by the money of
// the links, betweenness (Brandes) and PageRank, over a set of entities and
// links. Betweenness and PageRank are those of general graph tools (networkx
// with its defaults), so that figures agree with what an analyst computes
// elsewhere.
#pragma once

#include <cstddef>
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

// Each entity's score on a measure over the given entities and the links
// among them (a link to an entity outside, or a loop, does not count).
// Directed, a link runs from sender to receiver, both ways when two-headed
// and not at all without an arrow, as a path follows the money; undirected,
// every link runs both ways.
std::unordered_map<std::string, double> rankScores(const std::vector<std::string>& E,
                                                   const std::vector<std::string>& L, std::string_view by,
                                                   bool directed);

// The scores of the measure chosen in S.rank over the visible map, computed
// once per visible set.
const std::unordered_map<std::string, double>& visibleRank();

}  // namespace cv
