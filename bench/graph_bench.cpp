// Ranking and graph interchange on a large map: 10,000 entities and 20,000
// links. PageRank and exact betweenness over the visible map, undirected and
// along the arrows, and one slice of it as the page takes it between frames;
// the map written as GraphML and GEXF, and GraphML read back.
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node), where bench/wasm supplies the part of Google Benchmark it uses.
//
//   build/native/bench/corvela_graph_bench
//   cmake --build build/wasm --target corvela_graph_bench
//   node build/wasm/bench/corvela_graph_bench.js
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "bigmap.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "io/graphfile.hpp"
#include "layout/centrality.hpp"

using namespace cv;

namespace {

FakeHost host;
Ids E, L;

void open() {
  if (S.P) return;
  setHost(&host);
  S = State{};
  S.filters = defFilters();
  S.P = std::make_shared<Project>(bench::bigMap(10000, 20000));
  computeVis();
  E.assign(S.vis.E.begin(), S.vis.E.end());
  L.assign(S.vis.L.begin(), S.vis.L.end());
}

// Argument: 1 along the arrows.
void BM_PageRank(benchmark::State& st) {
  open();
  std::size_t n = 0;
  for (auto _ : st) n = rankScores(E, L, "pr", st.range(0)).size();
  st.counters["entities"] = static_cast<double>(n);
}
BENCHMARK(BM_PageRank)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The last network completed is known at once, so the runs alternate
// between the map and the map less one link.
void BM_Betweenness(benchmark::State& st) {
  open();
  const Ids fewer(L.begin(), L.end() - 1);
  static std::size_t i = 0;  // across the runs the harness makes
  std::size_t n = 0;
  for (auto _ : st) n = rankScores(E, i++ % 2 ? fewer : L, "btw", st.range(0)).size();
  st.counters["entities"] = static_cast<double>(n);
}
BENCHMARK(BM_Betweenness)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One slice of the betweenness the page computes between frames.
void BM_BetweennessSlice(benchmark::State& st) {
  open();
  const RankNet net = rankNet(E, L, "btw", false);
  std::optional<BetweennessRun> run;
  for (auto _ : st) {
    st.PauseTiming();
    if (!run || run->done == run->n) run.emplace(net.ids.size(), net.arcs, false);
    st.ResumeTiming();
    run->step(kBetweennessSlice);
  }
}
BENCHMARK(BM_BetweennessSlice)->Unit(benchmark::kMillisecond);

// Argument: 1 GEXF. The betweenness the nodes carry is known, as the
// export's slices or the ranking on screen leave it; the other scores are
// computed inside.
void BM_Write(benchmark::State& st) {
  open();
  std::size_t bytes = 0;
  S.rank.directed = false;
  rankScores(E, L, "btw", false);
  for (auto _ : st) bytes = (st.range(0) ? gexfOf(E, L) : graphMLOf(E, L)).size();
  st.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadGraphML(benchmark::State& st) {
  open();
  const std::string text = graphMLOf(E, L);
  std::size_t n = 0;
  for (auto _ : st) n = readGraphML(text).edges.size();
  st.counters["edges"] = static_cast<double>(n);
}
BENCHMARK(BM_ReadGraphML)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
