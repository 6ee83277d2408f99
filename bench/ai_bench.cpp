// The assistant on a large map: 10,000 entities and 20,000 links. Opening the
// review of a reply with 300 entities (a third of them already on the map by
// CPF) and 500 links; "Inserir selecionados" as one change without the force
// steps, and the 140 steps beside it; the anonymised description of the whole
// map sent for analysis.
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node), where bench/wasm supplies the part of Google Benchmark it uses.
//
//   build/native/bench/corvela_ai_bench
//   cmake --build build/wasm --target corvela_ai_bench
//   node build/wasm/bench/corvela_ai_bench.js
#include <benchmark/benchmark.h>

#include <memory>

#include "ai/analyze.hpp"
#include "ai/extract.hpp"
#include "bigmap.hpp"
#include "core/json.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "layout/force.hpp"
#include "ui/dialogs.hpp"

using namespace cv;

namespace {

FakeHost host;
std::shared_ptr<const Project> base;
std::string reply;

void open() {
  if (!base) {
    setHost(&host);
    host.sizes["svg"] = {1000, 800, 0, 0};
    base = std::make_shared<const Project>(bench::bigMap(10000, 20000));
    json::array es, ls;
    int known = 0;
    for (const Entity& e : base->ents) {
      if (es.size() >= 300) break;
      if (e.t != "pessoa" || known++ >= 100) continue;
      es.push_back(json::object{{"ref", "e" + std::to_string(es.size())}, {"tipo", "pessoa"}, {"nome", e.label},
                                {"documento", e.f.get("cpf")}, {"trecho", "citado no relatório"}});
    }
    while (es.size() < 300)
      es.push_back(json::object{{"ref", "e" + std::to_string(es.size())}, {"tipo", "empresa"},
                                {"nome", "Empresa Nova " + std::to_string(es.size())}, {"trecho", "citada"}});
    for (int i = 0; i < 500; ++i)
      ls.push_back(json::object{{"de", "e" + std::to_string(i % 300)}, {"para", "e" + std::to_string((i * 7 + 1) % 300)},
                                {"tipo", "pix"}, {"sentido", "fwd"}, {"valor", 1000 + i}, {"data", "2025-03-04"},
                                {"grau_sugerido", "prov"}, {"trecho", "transferiu"}});
    reply = "```json\n" + stringify(json::object{{"entidades", es}, {"vinculos", ls}}) + "\n```";
  }
  S = State{};
  S.filters = defFilters();
  S.P = std::make_shared<Project>(*base);
  flowsDirty();
  computeVis();
}

AiOut suggestions() {
  std::string error;
  return readSuggestions(*parseJSONLoose(reply, error));
}

void BM_OpenReview(benchmark::State& st) {
  open();
  for (auto _ : st) {
    aiReviewDlg(suggestions(), "BO 12/2025", {});
    closeModal();
  }
}
BENCHMARK(BM_OpenReview)->Unit(benchmark::kMillisecond);

void BM_InsertWithoutTicks(benchmark::State& st) {
  AiInserted n;
  for (auto _ : st) {
    st.PauseTiming();
    open();
    AiReview r = makeReview(suggestions(), "BO 12/2025");
    st.ResumeTiming();
    n = aiInsert(r, 0);
  }
  st.counters["new_ents"] = static_cast<double>(n.ents);
  st.counters["new_links"] = static_cast<double>(n.links);
}
BENCHMARK(BM_InsertWithoutTicks)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertTicks(benchmark::State& st) {
  open();
  AiReview r = makeReview(suggestions(), "BO 12/2025");
  aiInsert(r, 0);
  const std::vector<std::string> ids(S.vis.E.begin(), S.vis.E.end());
  for (auto _ : st) forceTicks(ids, kInsertTicks);
}
BENCHMARK(BM_InsertTicks)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DescribeWholeMap(benchmark::State& st) {
  open();
  const std::vector<std::string> ids(S.vis.E.begin(), S.vis.E.end()), lids(S.vis.L.begin(), S.vis.L.end());
  std::size_t bytes = 0;
  for (auto _ : st) bytes = describeScope(ids, lids, true).size();
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DescribeWholeMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
