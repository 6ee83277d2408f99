// Following the money on a large map: 10,000 entities, 20,000 links (about
// half financial, some ownership links) and 100,000 report lines over a dozen
// communications. traceMoney 4 hops each way from the hub entity, with the
// five largest flows per entity or all of them, over every communication or
// one; the column arrangement of the path found; and, for a path over one
// communication whose involved list has 200 entries, the panel's rebuild and
// the money page's text (its size reported).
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
#include "money/page.hpp"
#include "money/panel.hpp"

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

// The path shown, as traced over every communication, with communication
// 7/3 chosen afterwards so that the select and the involved-list check (200
// entries) are built too: the hub's lines of one indexer alone reach only a
// handful of entities.
void showPath(const benchmark::State& st) {
  open();
  if (!S.P->rifIdx || !S.P->rifIdx->find("7/3")) {
    std::string env = "[";
    for (int i = 0; i < 200; ++i) {
      env += std::string(i ? "," : "") + "{\"doc\":\"" + std::to_string(10000000000 + i * 7919) +
             "\",\"nome\":\"ENVOLVIDO " + std::to_string(i) + "\",\"tipo\":\"" + (i % 5 ? "Remetente" : "Titular") +
             "\"}";
    }
    RifCom c;
    c.rest.more.push_back({"env", env + "]", ""});
    auto idx = std::make_shared<RecordMap<RifCom>>();
    idx->insert("7/3", std::move(c));
    S.P->rifIdx = idx;
  }
  S.mf = options(st);
  S.money = traceMoney({"e0"}, S.mf);
  S.mf.com = S.money->opt.mf.com = "7/3";
  S.txF = S.mf.com;
}

void BM_MoneyPanel(benchmark::State& st) {
  showPath(st);
  std::size_t bytes = 0;
  for (auto _ : st) bytes = moneyPanelHTML().size();
  st.counters["entities"] = static_cast<double>(S.money->E.size());
  st.counters["bytes"] = static_cast<double>(bytes);
  S.money.reset();
  S.txF.reset();
}
BENCHMARK(BM_MoneyPanel)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_MoneyPage(benchmark::State& st) {
  showPath(st);
  std::size_t bytes = 0;
  for (auto _ : st) bytes = moneyPageHTML().size();
  st.counters["entities"] = static_cast<double>(S.money->E.size());
  st.counters["bytes"] = static_cast<double>(bytes);
  S.money.reset();
  S.txF.reset();
}
BENCHMARK(BM_MoneyPage)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
