// What every tree reader promises, whatever the input: at most kTreeTopics
// topics, none deeper than kTreeDepth below the root. Aborts otherwise;
// returns the number of topics.
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

#include "io/tree.hpp"

inline std::size_t checkTree(const cv::Tree& tree) {
  if (!tree.root) return 0;
  std::size_t topics = 0;
  std::vector<std::pair<const cv::TreeNode*, int>> todo{{&*tree.root, 0}};
  while (!todo.empty()) {
    const auto [n, depth] = todo.back();
    todo.pop_back();
    if (++topics > cv::kTreeTopics || depth > cv::kTreeDepth) std::abort();
    for (const auto& c : n->children) todo.emplace_back(&c, depth + 1);
  }
  return topics;
}
