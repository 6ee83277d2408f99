// What a graph reader gives for any input: a refusal, or nodes with distinct
// non-empty ids and edges whose two ends are among them.
#pragma once

#include <cstdlib>
#include <unordered_set>

#include "core/unicode.hpp"
#include "io/graphfile.hpp"

inline void checkGraph(const cv::GraphRead& g) {
  if (!g.error.empty()) {
    if (!g.nodes.empty() || !g.edges.empty()) std::abort();
    return;
  }
  std::unordered_set<std::string> ids;
  for (const cv::GraphNode& n : g.nodes) {
    if (n.id.empty() || !ids.insert(n.id).second || !cv::isUtf8(n.id)) std::abort();
    for (const auto& [k, v] : n.attrs)
      if (!cv::isUtf8(k) || !cv::isUtf8(v)) std::abort();
  }
  for (const cv::GraphEdge& e : g.edges)
    if (!ids.count(e.source) || !ids.count(e.target)) std::abort();
}
