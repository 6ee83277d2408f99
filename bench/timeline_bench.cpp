// The timeline on a large map: 10,000 entities, 20,000 links and 100,000
// report lines spread over three years (a quarter of them periods of up to
// two months). Building the histogram of the visible links, and the filter
// computation of one brush move (the visible sets under a new date range).
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node), where bench/wasm supplies the part of Google Benchmark it uses.
//
//   build/native/bench/corvela_timeline_bench
//   cmake --build build/wasm --target corvela_timeline_bench
//   node build/wasm/bench/corvela_timeline_bench.js
#include <benchmark/benchmark.h>

#include <memory>

#include "bigmap.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "ui/timeline.hpp"

using namespace cv;

namespace {

FakeHost host;

void open() {
  if (S.P) return;
  setHost(&host);
  S = State{};
  S.filters = defFilters();
  Project p = bench::moneyMap(10000, 20000, 100000);
  const int start = *isoDay("2024-01-01");
  int i = 0;
  for (Link& l : p.links)
    for (TxLine& t : l.tx) {
      ++i;
      const int d = start + i * 7 % 1096;
      t.d = dayIso(d);
      if (i % 4 == 0) t.d2 = dayIso(d + i % 60);
    }
  S.P = std::make_shared<Project>(std::move(p));
  computeVis();
}

void BM_BuildTimeline(benchmark::State& st) {
  open();
  Timeline tl;
  for (auto _ : st) tl = buildTimeline();
  st.counters["buckets"] = static_cast<double>(tl.b.size());
}
BENCHMARK(BM_BuildTimeline)->Unit(benchmark::kMillisecond);

// One brush move: a month's range, then the next month's, filtered as the
// brush's redraw does it (the strip's date spans); the full recomputation of
// every filter beside it.
void brushMoves(benchmark::State& st, void (*filter)(const Timeline&)) {
  open();
  const Timeline tl = buildTimeline();
  int m = 0;
  for (auto _ : st) {
    const int day = *isoDay("2025-01-01") + 30 * (m++ % 12);
    S.filters.from = dayIso(day);
    S.filters.to = dayIso(day + 30);
    filter(tl);
  }
  st.counters["links"] = static_cast<double>(S.vis.L.size());
  S.filters.from.reset();
  S.filters.to.reset();
  computeVis();
}

void BM_BrushFilter(benchmark::State& st) {
  brushMoves(st, [](const Timeline& tl) { computeVisInRange(tl.spans); });
}
BENCHMARK(BM_BrushFilter)->Unit(benchmark::kMillisecond);

void BM_AllFilters(benchmark::State& st) {
  brushMoves(st, [](const Timeline&) { computeVis(); });
}
BENCHMARK(BM_AllFilters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
