// Following the money on a large map: 10,000 entities, 20,000 links (about
// half financial, some ownership links) and 100,000 report lines over a dozen
// communications. traceMoney 4 hops each way from the hub entity, with the
// five largest flows per entity or all of them, over every communication or
// one; the column arrangement of the path found; and, for a path over one
// communication whose involved list has 200 entries, the panel's rebuild and
// the money page's text (its size reported). Apart, the money path's Word
// report of a 500-link path whose flows carry 5,000 report lines: the engine's
// part (picture markup, body, package); the browser's rasterising is timed
// with the map's export.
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
#include "io/docx.hpp"
#include "money/money.hpp"
#include "money/page.hpp"
#include "money/panel.hpp"
#include "reports/moneyreport.hpp"
#include "reports/rel.hpp"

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

// A target paying five entities, each of them five more, four hops deep: 500
// links of ten report lines each over ten communications citing occurrences.
void openReportPath() {
  setHost(&host);
  S = State{};
  S.filters = defFilters();
  S.P = std::make_shared<Project>(newProject("Relatório"));
  auto idx = std::make_shared<RecordMap<RifCom>>();
  for (int c = 0; c < 10; ++c) {
    RifCom r;
    for (int o = 0; o < 3; ++o) r.ocos.push_back(Oco{std::to_string(100 + c + o), "IV-a) Movimentação atípica"});
    idx->insert("9/" + std::to_string(c), std::move(r));
  }
  S.P->rifIdx = idx;
  std::vector<std::string> level{makeEnt("pessoa", "Alvo").id};
  int links = 0;
  while (links < 500) {
    std::vector<std::string> next;
    for (const auto& from : level) {
      for (int i = 0; i < 5 && links < 500; ++i, ++links) {
        const std::string to = makeEnt(links % 3 ? "pessoa" : "conta", "Entidade " + std::to_string(links)).id;
        makeLink(from, to, "pix", [&](Link& l) {
          l.arrow = "fwd";
          for (int t = 0; t < 10; ++t) {
            const int c = (links + t) % 10;
            l.tx.push_back(TxLine{.d = "2024-0" + std::to_string(1 + t % 9) + "-1" + std::to_string(t % 10),
                                  .v = 1000.0 + links * 10 + t, .n = 1,
                                  .h = "RIF nº 9 · idx " + std::to_string(c) + " · com. " + std::to_string(500 + c),
                                  .cd = t % 2 ? "C" : "D"});
          }
        });
        next.push_back(to);
      }
    }
    level = std::move(next);
  }
  MF m;
  m.hops = 6;
  m.topK = 0;
  S.money = traceMoney({S.P->ents.keyAt(0)}, m);
  computeVis();
}

void BM_MoneyReport(benchmark::State& st) {
  openReportPath();
  const TextMap rel = readRel(std::nullopt);
  const std::string png = "png";
  std::size_t bytes = 0;
  for (auto _ : st) {
    SvgPic pic = buildSVG(true);
    std::vector<ZipEntry> parts =
        moneyReportParts(moneyReportBody(rel, docxPicSize(pic.W, pic.H, kMfPicW, kMfPicH)), png);
    finishDocx(parts);
    bytes = zipStore(parts).bytes.size();
  }
  st.counters["links"] = static_cast<double>(S.money->L.size());
  st.counters["bytes"] = static_cast<double>(bytes);
  S = State{};
}
BENCHMARK(BM_MoneyReport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();