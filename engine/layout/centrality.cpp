#include "layout/centrality.hpp"

#include <algorithm>
#include <cmath>

#include "core/model.hpp"
#include "core/state.hpp"

namespace cv {

const RankMeasure RANK_MEASURES[4] = {{"deg", "Grau (nº de vínculos)"},
                                      {"wdeg", "Grau ponderado pelo valor"},
                                      {"btw", "Intermediação"},
                                      {"pr", "PageRank"}};

namespace {

// Adjacency in compressed rows: the arcs out of node v are at[start[v]] up
// to at[start[v + 1]].
struct Adj {
  std::vector<std::size_t> start, at;
};

Adj adjacency(std::size_t n, std::vector<Arc> arcs, bool directed, bool unique) {
  if (!directed) {
    const std::size_t m = arcs.size();
    for (std::size_t i = 0; i < m; ++i) arcs.push_back({arcs[i].to, arcs[i].from});
  }
  std::erase_if(arcs, [n](const Arc& a) { return a.from == a.to || a.from >= n || a.to >= n; });
  std::sort(arcs.begin(), arcs.end(),
            [](const Arc& x, const Arc& y) { return x.from != y.from ? x.from < y.from : x.to < y.to; });
  if (unique)
    arcs.erase(std::unique(arcs.begin(), arcs.end(),
                           [](const Arc& x, const Arc& y) { return x.from == y.from && x.to == y.to; }),
               arcs.end());
  Adj g{std::vector<std::size_t>(n + 1, 0), {}};
  g.at.reserve(arcs.size());
  for (const Arc& a : arcs) {
    ++g.start[a.from + 1];
    g.at.push_back(a.to);
  }
  for (std::size_t v = 0; v < n; ++v) g.start[v + 1] += g.start[v];
  return g;
}

}  // namespace

std::vector<double> betweenness(std::size_t n, const std::vector<Arc>& arcs, bool directed) {
  const Adj g = adjacency(n, arcs, directed, true);
  std::vector<double> bc(n, 0), sigma(n, 0), share(n, 0);
  std::vector<long> dist(n, -1);
  std::vector<std::size_t> order;  // the nodes reached, nearest first
  order.reserve(n);
  // The next nodes on shortest paths out of order[k] are next[ends[k - 1]]
  // up to next[ends[k]] (from 0 for the source).
  std::vector<std::size_t> next, ends;
  next.reserve(g.at.size());
  ends.reserve(n);
  for (std::size_t s = 0; s < n; ++s) {
    // Only the nodes the last search reached need clearing.
    for (std::size_t v : order) {
      sigma[v] = 0;
      dist[v] = -1;
    }
    order.assign(1, s);
    next.clear();
    ends.clear();
    sigma[s] = 1;
    dist[s] = 0;
    for (std::size_t head = 0; head < order.size(); ++head) {
      const std::size_t v = order[head];
      const long d = dist[v] + 1;
      const double paths = sigma[v];
      for (std::size_t i = g.start[v]; i < g.start[v + 1]; ++i) {
        const std::size_t w = g.at[i];
        if (dist[w] < 0) {
          dist[w] = d;
          order.push_back(w);
        }
        if (dist[w] == d) {
          sigma[w] += paths;
          next.push_back(w);
        }
      }
      ends.push_back(next.size());
    }
    // Dependencies flow back from the farthest nodes: v's is σv Σ (1 + δw)/σw
    // over its next nodes w, each already complete, whose share (1 + δw)/σw
    // is kept.
    for (std::size_t k = order.size(); k-- > 0;) {
      const std::size_t v = order[k];
      double sum = 0;
      for (std::size_t i = k ? ends[k - 1] : 0; i < ends[k]; ++i) sum += share[next[i]];
      const double delta = sigma[v] * sum;
      share[v] = (1 + delta) / sigma[v];
      if (k) bc[v] += delta;
    }
  }
  if (n > 2) {
    const double scale = 1.0 / (static_cast<double>(n - 1) * static_cast<double>(n - 2));
    for (double& b : bc) b *= scale;
  }
  return bc;
}

std::vector<double> pageRank(std::size_t n, const std::vector<Arc>& arcs) {
  constexpr double kAlpha = 0.85, kTol = 1e-13;
  constexpr int kMaxIter = 1000;
  if (n == 0) return {};
  const Adj g = adjacency(n, arcs, true, false);
  const double N = static_cast<double>(n);
  std::vector<double> x(n, 1.0 / N), next(n);
  for (int it = 0; it < kMaxIter; ++it) {
    double dangling = 0;
    for (std::size_t v = 0; v < n; ++v)
      if (g.start[v] == g.start[v + 1]) dangling += x[v];
    std::fill(next.begin(), next.end(), (kAlpha * dangling + 1 - kAlpha) / N);
    for (std::size_t v = 0; v < n; ++v) {
      const std::size_t out = g.start[v + 1] - g.start[v];
      if (!out) continue;
      const double share = kAlpha * x[v] / static_cast<double>(out);
      for (std::size_t i = g.start[v]; i < g.start[v + 1]; ++i) next[g.at[i]] += share;
    }
    double err = 0;
    for (std::size_t v = 0; v < n; ++v) err += std::abs(next[v] - x[v]);
    x.swap(next);
    if (err < N * kTol) break;
  }
  return x;
}

std::unordered_map<std::string, double> rankScores(const std::vector<std::string>& E,
                                                   const std::vector<std::string>& L, std::string_view by,
                                                   bool directed) {
  std::unordered_map<std::string_view, std::size_t> index;
  std::vector<std::string_view> ids;
  for (const auto& id : E)
    if (S.P->ents.find(id) && index.emplace(id, ids.size()).second) ids.push_back(id);
  std::vector<double> score(ids.size(), 0);
  std::vector<Arc> arcs;
  for (const auto& lid : L) {
    const Link* l = S.P->links.find(lid);
    if (!l || l->a == l->b) continue;
    const auto a = index.find(l->a), b = index.find(l->b);
    if (a == index.end() || b == index.end()) continue;
    if (by == "deg" || by == "wdeg") {
      const double w = by == "deg" ? 1 : std::abs(linkVal(*l).value_or(0));
      score[a->second] += w;
      score[b->second] += w;
    } else if (!directed || l->arrow == "both") {
      arcs.push_back({a->second, b->second});
      if (directed || by == "pr") arcs.push_back({b->second, a->second});
    } else if (const auto d = flowDir(*l)) {
      arcs.push_back(d->first == l->a ? Arc{a->second, b->second} : Arc{b->second, a->second});
    }
  }
  if (by == "btw") score = betweenness(ids.size(), arcs, directed);
  if (by == "pr") score = pageRank(ids.size(), arcs);
  std::unordered_map<std::string, double> out;
  out.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) out.emplace(std::string(ids[i]), score[i]);
  return out;
}

const std::unordered_map<std::string, double>& visibleRank() {
  struct Cache {
    const Project* p = nullptr;
    std::uint64_t gen = 0;
    std::string by;
    bool directed = false;
    std::optional<std::string> txF;
    std::unordered_map<std::string, double> scores;
  };
  static Cache c;
  if (c.p != S.P.get() || c.gen != S.vis.gen || c.by != S.rank.by || c.directed != S.rank.directed ||
      c.txF != S.txF) {
    c.scores = S.P ? rankScores(std::vector<std::string>(S.vis.E.begin(), S.vis.E.end()),
                                std::vector<std::string>(S.vis.L.begin(), S.vis.L.end()), S.rank.by, S.rank.directed)
                   : std::unordered_map<std::string, double>{};
    c = {S.P.get(), S.vis.gen, S.rank.by, S.rank.directed, S.txF, std::move(c.scores)};
  }
  return c.scores;
}

}  // namespace cv
