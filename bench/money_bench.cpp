// Following the money on a large map: 10,000 entities, 20,000 links (about
// half financial, some ownership links) and 100,000 report lines over a dozen
// communications. traceMoney 4 hops each way from the hub entity, with the
// five largest flows per entity or all of them, over every communication or
// one; and the column arrangement of the path found.
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node, whose V8 is Chromium's), where bench/wasm supplies the part of Google
// Benchmark it uses.
//
//   build/native/bench/corvela_money_bench
//   cmake --build build/wasm --target corvela_money_bench
//   node build/wasm/bench/corvela_money_bench.js
#include <benchmark/benchmark.h>

#include <memory>

#include "bigmap.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "money/money.hpp"

using namespace cv;

namespace {

FakeHost host;

void open() {
  if (S.P) return;
  setHost(&host);
  S = State{};
  S.filters = defFilters();
  S.P = std::make_shared<Project>(bench::moneyMap(10000, 20000, 100000));
}

// The argument is top-K (0 for all) times 2, plus 1 for one communication.
MF options(const benchmark::State& st) {
  MF m;
  m.dir = "both";
  m.hops = 4;
  m.topK = static_cast<int>(st.range(0) / 2);
  if (st.range(0) % 2) m.com = "7/3";
  return m;
}

void BM_TraceMoney(benchmark::State& st) {
  open();
  const MF m = options(st);
  MoneyPath M;
  for (auto _ : st) M = traceMoney({"e0"}, m);
  st.counters["entities"] = static_cast<double>(M.E.size());
  st.counters["links"] = static_cast<double>(M.L.size());
}
BENCHMARK(BM_TraceMoney)->Arg(10)->Arg(11)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MoneyLayout(benchmark::State& st) {
  open();
  const MF m = options(st);
  const MoneyPath M = traceMoney({"e0"}, m);
  S.txF = m.com.empty() ? std::nullopt : std::optional(m.com);
  std::size_t placed = 0;
  for (auto _ : st) placed = moneyLayout(M, 280, 96).pos.size();
  S.txF.reset();
  st.counters["entities"] = static_cast<double>(placed);
}
BENCHMARK(BM_MoneyLayout)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
