/*
 * Scores the entities of a network by degree, value, betweenness or PageRank. rankNet turns ids
 * into positions and links into sums or arcs, the algorithms work on positions alone, and scoresOf
 * turns the figures back into scores by id. Both algorithms read arcs through the compressed rows
 * that adjacency builds. Betweenness goes through BetweennessRun, whose step advances whole
 * sources until a budget is spent, so the same code serves the blocking call and the timer slices.
 * The last completed result stays in `known`, where the next run's constructor looks first.
 */
#include "layout/centrality.hpp"

#include <algorithm>
#include <cmath>

#include "core/model.hpp"
#include "core/state.hpp"
#include "host/Host.hpp"

namespace cv {

// rankNet and rankScores compare against these keys as literals, so a key changed here must change
// there too.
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

// Betweenness asks for unique arcs, because a parallel arc would count as another shortest path;
// PageRank keeps them as weight.
Adj adjacency(std::size_t n, std::vector<Arc> arcs, bool directed, bool unique) {
  if (!directed) {
    // The count is fixed first because the loop appends to the list it reads.
    const std::size_t m = arcs.size();
    for (std::size_t i = 0; i < m; ++i) arcs.push_back({arcs[i].to, arcs[i].from});
  }
  // A node number of n or more would index past the rows built below.
  std::erase_if(arcs, [n](const Arc& a) { return a.from == a.to || a.from >= n || a.to >= n; });
  // Sorting by source lets the targets be appended row after row, and by target puts equal arcs
  // side by side for std::unique.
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
  // Counts become row starts. For n = 3 and arcs 0→1, 0→2, 2→1, start goes from 0,2,0,1 to
  // 0,2,2,3; node 1 has an empty row, as start[1] equals start[2].
  for (std::size_t v = 0; v < n; ++v) g.start[v + 1] += g.start[v];
  return g;
}

}  // namespace

// One Brandes search a source; the scratch lives in the run so that slices
// reuse it.
struct BetweennessRun::Work {
  Adj g;
  // sigma counts the shortest paths from the source to a node. It is a double because such counts
  // multiply along the network and can outgrow an integer.
  std::vector<double> sigma, share;
  std::vector<int> dist;
  std::vector<std::size_t> order;  // the nodes reached, nearest first
  // The next nodes on shortest paths out of order[k] are next[ends[k - 1]]
  // up to next[ends[k]] (from 0 for the source).
  std::vector<std::size_t> next, ends;
};

namespace {

// Adds the dependencies of every node on `s`, and tells how many arcs it
// walked.
std::size_t fromSource(BetweennessRun::Work& w, std::vector<double>& bc, std::size_t s) {
  // Plain pointers into the scratch: the compiler then keeps them in
  // registers while the lists grow.
  const std::size_t* start = w.g.start.data();
  const std::size_t* at = w.g.at.data();
  double* sigma = w.sigma.data();
  double* share = w.share.data();
  int* dist = w.dist.data();
  auto &order = w.order, &next = w.next, &ends = w.ends;
  // Only the nodes the last search reached need clearing.
  for (std::size_t v : order) {
    // share needs no clearing: the backward pass writes a node's share before any nearer node
    // reads it.
    sigma[v] = 0;
    dist[v] = -1;
  }
  order.assign(1, s);
  next.clear();
  ends.clear();
  sigma[s] = 1;
  dist[s] = 0;
  std::size_t walked = 0;
  for (std::size_t head = 0; head < order.size(); ++head) {
    const std::size_t v = order[head];
    const int d = dist[v] + 1;
    const double paths = sigma[v];
    walked += start[v + 1] - start[v];
    for (std::size_t i = start[v]; i < start[v + 1]; ++i) {
      const std::size_t x = at[i];
      if (dist[x] < 0) {
        dist[x] = d;
        order.push_back(x);
      }
      // Also true for a node just discovered above. Each further way in at the same distance adds
      // its paths: in 0→1, 0→2, 1→3, 2→3, node 3 ends with sigma 2.
      if (dist[x] == d) {
        sigma[x] += paths;
        next.push_back(x);
      }
    }
    ends.push_back(next.size());
  }
  // Dependencies flow back from the farthest nodes: v's is σv Σ (1 + δx)/σx
  // over its next nodes x, each already complete, whose share (1 + δx)/σx
  // is kept.
  for (std::size_t k = order.size(); k-- > 0;) {
    const std::size_t v = order[k];
    double sum = 0;
    for (std::size_t i = k ? ends[k - 1] : 0; i < ends[k]; ++i) sum += share[next[i]];
    // In that same network node 3 has delta 0 and share 1/2, so nodes 1 and 2 each get delta 1 ×
    // 0.5 = 0.5.
    const double delta = sigma[v] * sum;
    share[v] = (1 + delta) / sigma[v];
    // order[0] is the source, an end of all these paths and never between, so it gets nothing.
    if (k) bc[v] += delta;
  }
  return walked;
}

// The last betweenness completed, by the network it was computed on: the
// ranking on screen and the exports of the same map share it.
struct Known {
  std::size_t n = 0;
  std::vector<Arc> arcs;
  bool directed = false;
  std::vector<double> bc;
};
// Holds one network only; each run that completes a computation replaces it.
Known known;

// Compared in order, so the same arcs listed differently are computed anew.
bool sameArcs(const std::vector<Arc>& x, const std::vector<Arc>& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const Arc& a, const Arc& b) { return a.from == b.from && a.to == b.to; });
}

// The pointer leads into `known`, which a later run overwrites; the constructor therefore copies
// the figures at once.
const std::vector<double>* knownBetweenness(std::size_t n, const std::vector<Arc>& arcs, bool directed) {
  return known.n == n && known.directed == directed && sameArcs(known.arcs, arcs) && known.bc.size() == n
             ? &known.bc
             : nullptr;
}

}  // namespace

BetweennessRun::BetweennessRun(std::size_t n, std::vector<Arc> arcs, bool directed)
    : n(n), directed(directed), arcs(std::move(arcs)) {
  // this->arcs, because the parameter of that name has been moved from. With done at n and no
  // work, step reports completion at once.
  if (const auto* bc0 = knownBetweenness(n, this->arcs, directed)) {
    bc = *bc0;
    done = n;
    return;
  }
  bc.assign(n, 0);
  work = std::make_unique<Work>();
  work->g = adjacency(n, this->arcs, directed, true);
  work->sigma.assign(n, 0);
  work->share.assign(n, 0);
  // The first search finds order empty and clears nothing, so it relies on these starting values.
  work->dist.assign(n, -1);
  work->order.reserve(n);
  // A search walks each arc at most once, so next never outgrows this.
  work->next.reserve(work->g.at.size());
  work->ends.reserve(n);
}

// Defined here, where Work is complete, as the unique_ptr needs to delete it.
BetweennessRun::~BetweennessRun() = default;

bool BetweennessRun::step(std::size_t budget) {
  // The budget is tested between sources, so a slice can overrun by one source's arcs but never
  // leaves a search half done.
  std::size_t walked = 0;
  while (done < n && walked < budget) walked += fromSource(*work, bc, done++);
  // Without work the figures are already final; going on would scale them a second time.
  if (done < n || !work) return done == n;
  work.reset();
  // With one or two nodes nothing lies between others and the divisor would be zero.
  if (n > 2) {
    const double scale = 1.0 / (static_cast<double>(n - 1) * static_cast<double>(n - 2));
    for (double& b : bc) b *= scale;
  }
  known = {n, arcs, directed, bc};
  return true;
}

std::vector<double> betweenness(std::size_t n, const std::vector<Arc>& arcs, bool directed) {
  BetweennessRun run(n, arcs, directed);
  run.step(SIZE_MAX);
  return std::move(run.bc);
}

namespace {

// Each slice runs from a timer of its own, a millisecond on, so the page
// draws and answers between them.
void nextSlice(std::shared_ptr<BetweennessRun> run, std::function<void(double)> progress,
               std::function<void()> ready) {
  progress(static_cast<double>(run->done) / static_cast<double>(run->n));
  // The timer's closure owns a share of the run, so the run lives on even if the caller lets go of
  // it.
  host().setTimer(1, [run = std::move(run), progress = std::move(progress), ready = std::move(ready)]() mutable {
    // A stopped run ends here without calling progress or ready again.
    if (run->stopped) return;
    if (run->step(kBetweennessSlice)) return ready();
    nextSlice(std::move(run), std::move(progress), std::move(ready));
  });
}

}  // namespace

std::shared_ptr<BetweennessRun> betweennessInSlices(std::size_t n, std::vector<Arc> arcs, bool directed,
                                                    std::function<void(double)> progress,
                                                    std::function<void()> ready) {
  auto run = std::make_shared<BetweennessRun>(n, std::move(arcs), directed);
  // When the first slice finishes everything, neither callback is called; the returned run then
  // has done equal to n.
  if (!run->step(kBetweennessSlice)) nextSlice(run, std::move(progress), std::move(ready));
  return run;
}

std::string betweennessWait(double done) {
  // The cast cuts the fraction, so 0.999 still shows 99%.
  return "Calculando a intermediação… " + std::to_string(static_cast<int>(done * 100)) + "%";
}

std::vector<double> pageRank(std::size_t n, const std::vector<Arc>& arcs) {
  constexpr double kAlpha = 0.85, kTol = 1e-13;
  constexpr int kMaxIter = 1000;
  if (n == 0) return {};
  // Rows are always one-way here: for an undirected network rankNet has already listed both
  // directions.
  const Adj g = adjacency(n, arcs, true, false);
  const double N = static_cast<double>(n);
  std::vector<double> x(n, 1.0 / N), next(n);
  for (int it = 0; it < kMaxIter; ++it) {
    double dangling = 0;
    for (std::size_t v = 0; v < n; ++v)
      if (g.start[v] == g.start[v + 1]) dangling += x[v];
    // What every node receives alike. For n = 2 and the arc 0→1, from 0.5 each, this is (0.425 +
    // 0.15) / 2 = 0.2875; node 1 adds 0.425, and the ranks 0.2875 and 0.7125 still sum to 1.
    std::fill(next.begin(), next.end(), (kAlpha * dangling + 1 - kAlpha) / N);
    for (std::size_t v = 0; v < n; ++v) {
      const std::size_t out = g.start[v + 1] - g.start[v];
      if (!out) continue;
      const double share = kAlpha * x[v] / static_cast<double>(out);
      for (std::size_t i = g.start[v]; i < g.start[v + 1]; ++i) next[g.at[i]] += share;
    }
    double err = 0;
    for (std::size_t v = 0; v < n; ++v) err += std::abs(next[v] - x[v]);
    // Swapped before the test, so the newest ranks are returned; after kMaxIter rounds they are
    // returned as they stand.
    x.swap(next);
    if (err < N * kTol) break;
  }
  return x;
}

RankNet rankNet(const std::vector<std::string>& E, const std::vector<std::string>& L, std::string_view by,
                bool directed) {
  RankNet net;
  // Positions follow E, without ids the project lacks and without repeats. The keys are views of
  // E's strings.
  std::unordered_map<std::string_view, std::size_t> index;
  for (const auto& id : E)
    if (S.P->ents.find(id) && index.emplace(id, net.ids.size()).second) net.ids.push_back(id);
  if (by == "deg" || by == "wdeg") net.sums.assign(net.ids.size(), 0);
  for (const auto& lid : L) {
    const Link* l = S.P->links.find(lid);
    if (!l || l->a == l->b) continue;
    const auto a = index.find(l->a), b = index.find(l->b);
    if (a == index.end() || b == index.end()) continue;
    if (by == "deg" || by == "wdeg") {
      // The size of the value counts, not its sign; a link without a value adds 0.
      const double w = by == "deg" ? 1 : std::abs(linkVal(*l).value_or(0));
      net.sums[a->second] += w;
      net.sums[b->second] += w;
    } else if (!directed || l->arrow == "both") {
      net.arcs.push_back({a->second, b->second});
      // Undirected betweenness gets one arc, since adjacency mirrors it; pageRank doesn't mirror,
      // so it needs both.
      if (directed || by == "pr") net.arcs.push_back({b->second, a->second});
    } else if (const auto d = flowDir(*l)) {
      // A link for which flowDir gives nothing adds no arc, but its ends stay in the network as
      // nodes.
      net.arcs.push_back(d->first == l->a ? Arc{a->second, b->second} : Arc{b->second, a->second});
    }
  }
  return net;
}

std::unordered_map<std::string, double> scoresOf(const RankNet& net, const std::vector<double>& score) {
  std::unordered_map<std::string, double> out;
  out.reserve(net.ids.size());
  // score must hold a figure for each position in ids.
  for (std::size_t i = 0; i < net.ids.size(); ++i) out.emplace(net.ids[i], score[i]);
  return out;
}

std::unordered_map<std::string, double> rankScores(const std::vector<std::string>& E,
                                                   const std::vector<std::string>& L, std::string_view by,
                                                   bool directed) {
  // directed has no effect on "deg" and "wdeg", whose sums credit both ends of a link.
  const RankNet net = rankNet(E, L, by, directed);
  if (by == "btw") return scoresOf(net, betweenness(net.ids.size(), net.arcs, directed));
  if (by == "pr") return scoresOf(net, pageRank(net.ids.size(), net.arcs));
  return scoresOf(net, net.sums);
}

}  // namespace cv
