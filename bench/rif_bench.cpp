// Reading a RIF: the three tables of 1,000 communications with ~5 KB texts
// written in the banks' layouts (profiles, sections, dash lists, pasted
// tables), windows-1252, read and every text through both text readings;
// one text of ~5 KB against the same entries at ~50 KB (the cost should grow
// with the length); a file whose one field holds 50 MB; the import of a RIF
// of 1,000 communications, 5,000 Envolvidos rows and 10,000 flows into a map
// of 10,000 entities that already holds some of its documents, written
// otherwise: analysis, writing (with the undo snapshot), layout and drawing;
// and the Word report of the first RIF, in its summary and its complete
// version with the full texts (the goal: each under 2 s in the page).
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node), where bench/wasm supplies the part of Google Benchmark it uses.
//
//   build/native/bench/corvela_rif_bench
//   cmake --build build/wasm --target corvela_rif_bench
//   node build/wasm/bench/corvela_rif_bench.js
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#if !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#endif

#include "bigmap.hpp"
#include "rifgen.hpp"
#include "rifmap.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "rif/cadastro.hpp"
#include "rif/extract.hpp"
#include "rif/import.hpp"
#include "reports/rel.hpp"
#include "reports/rifreport.hpp"
#include "rif/tables.hpp"
#include "view/render.hpp"

using namespace cv::RIFP;
using namespace rifgen;

namespace {

// Results are added here so that the work is not optimised away.
std::size_t sink = 0;

void BM_RifReport1000(benchmark::State& state) {
  const Files& f = report();
  std::size_t items = 0, facts = 0;
  for (auto _ : state) {
    items = facts = 0;
    const Table com = *tableOf(decode(f.com).text).table;
    const Table env = *tableOf(decode(f.env).text).table;
    const Table oco = *tableOf(decode(f.oco).text).table;
    std::map<std::string, std::vector<std::string>> holders;
    for (const Record& e : env.data)
      if (cv::norm(e.get("tipoEnvolvido")) == "TITULAR")
        holders[e.get("Indexador")].push_back(normDoc(e.get("cpfCnpjEnvolvido")));
    for (const Record& c : com.data) {
      const Reading reading = read(c, holders[c.get("Indexador")]);
      items += reading.ex.items.size();
      facts += reading.cad.facts.size();
    }
    sink += oco.data.size();
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["facts"] = static_cast<double>(facts);
  state.counters["MB"] = static_cast<double>(f.com.size()) / 1e6;
}
BENCHMARK(BM_RifReport1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg: the text's length in kilobytes.
void BM_RifText(benchmark::State& state) {
  Rng r;
  const std::string text = textOf(r, 5000);
  Record com;
  for (std::int64_t k = 0; k < state.range(0) / 5; ++k) com.cells["informacoesAdicionais"] += text;
  const std::vector<std::string> holders = {"52998224725"};
  for (auto _ : state) {
    const Reading reading = read(com, holders);
    sink += reading.ex.items.size() + reading.cad.facts.size();
  }
}
BENCHMARK(BM_RifText)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_RifHugeField(benchmark::State& state) {
  std::string file = "Indexador;idComunicacao;informacoesAdicionais\r\n1;9;\"";
  const std::string line = "R$ 1.000,00 de ANA FICTICIA, CPF 123.456.789-09; ";
  while (file.size() < 50'000'000) file += line;
  file += "\"\r\n";
  for (auto _ : state) {
    const Table t = *tableOf(decode(file).text).table;
    const Reading reading = read(t.data.at(0), {});
    sink += reading.ex.alerts.size() + reading.cad.facts.size();
  }
#if !defined(__EMSCRIPTEN__)
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peakRssMB"] = static_cast<double>(u.ru_maxrss) / 1024;
#endif
}
BENCHMARK(BM_RifHugeField)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RifImport(benchmark::State& state) {
  const Files& f = rifgen::importSet();
  cv::RifSet set;
  set.num = "4242";
  set.com = tableOf(decode(f.com).text).table;
  set.env = tableOf(decode(f.env).text).table;
  set.oco = tableOf(decode(f.oco).text).table;
  const cv::Project base = cv::bench::mapForImport();
  static cv::FakeHost fake;
  cv::setHost(&fake);
  fake.sizes["svg"] = {1400, 800, 0, 0};
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  double analysis = 0, apply = 0, layout = 0, render = 0;
  std::size_t ents = 0, links = 0, flows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cv::S = cv::State{};
    cv::S.P = std::make_shared<cv::Project>(base);
    cv::S.filters = cv::defFilters();
    cv::flowsDirty();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const cv::RifAnalysis an = cv::rifAnalyze(set);
    const auto t1 = Clock::now();
    cv::mutate(
        [&] {
          cv::RifIndex ix = cv::rifIndex();
          cv::rifApply(set, an, {}, ix);
        },
        {.noRender = true});
    const auto t2 = Clock::now();
    cv::rifLayout();
    const auto t3 = Clock::now();
    cv::renderAll();
    cv::fit();
    const auto t4 = Clock::now();
    analysis = ms(t0, t1), apply = ms(t1, t2), layout = ms(t2, t3), render = ms(t3, t4);
    ents = cv::S.P->ents.size() - base.ents.size();
    links = cv::S.P->links.size() - base.links.size();
    flows = 0;
    for (const cv::RifComRow& c : an.comRows) flows += c.ex.items.size();
  }
  state.counters["analysisMs"] = analysis;
  state.counters["applyMs"] = apply;
  state.counters["layoutMs"] = layout;
  state.counters["renderMs"] = render;
  state.counters["newEnts"] = static_cast<double>(ents);
  state.counters["newLinks"] = static_cast<double>(links);
  state.counters["flows"] = static_cast<double>(flows);
  cv::S = cv::State{};
  fake.settle();
}
BENCHMARK(BM_RifImport)->Unit(benchmark::kMillisecond)->Iterations(1);

// The report of the 1,000 communications imported into an empty project,
// from the build to the download: 0 the summary, 1 the complete version with
// every full text.
void BM_RifDocx1000(benchmark::State& state) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  fake.sizes["svg"] = {1400, 800, 0, 0};
  const Files& f = report();
  cv::RifSet set;
  set.num = "4242";
  set.com = tableOf(decode(f.com).text).table;
  set.env = tableOf(decode(f.env).text).table;
  set.oco = tableOf(decode(f.oco).text).table;
  cv::S = cv::State{};
  cv::S.P = std::make_shared<cv::Project>(cv::newProject("RIF"));
  cv::S.filters = cv::defFilters();
  cv::rifImport({set}, {});
  cv::RifDocOpt o{cv::readRel(std::nullopt), {}};
  o.rel.set("modo", state.range(0) ? "completo" : "resumo");
  o.rel.set("integral", state.range(0) ? "true" : "false");
  std::size_t bytes = 0;
  for (auto _ : state) {
    cv::buildRifDOCX("4242", o);
    bytes = fake.downloads.back().bytes.size();
    fake.downloads.clear();
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  cv::S = cv::State{};
  fake.settle();
}
BENCHMARK(BM_RifDocx1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
