// The command-line tool on a RIF of 1,000 communications (bench/rifgen.hpp),
// the real program run as a user runs it: the RIF imported into a new
// project file, then the whole RIF's Word report from that file. Two RIFs:
// 0, the import benchmarks' one (5,000 Envolvidos rows, 10,000 flows, short
// texts), and 1, the reading benchmarks' one (~5 KB texts dense with
// parties: about 78,000 entities). The files are written once into a
// temporary folder.
//
//   build/native/bench/corvela_cli_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "rifgen.hpp"

namespace {

namespace fs = std::filesystem;

fs::path folder(int which) {
  const fs::path d = fs::temp_directory_path() / "corvela_cli_bench" / std::to_string(which);
  const fs::path rif = d / "RIF_1000";
  if (!fs::exists(rif / "RIF1000_Ocorrencias.csv"))
    rifgen::writeSet(rif, "RIF1000_", which ? rifgen::report() : rifgen::importSet());
  return d;
}

void BM_CliRifToProjectAndReport(benchmark::State& state) {
  const fs::path d = folder(static_cast<int>(state.range(0)));
  const std::string cli = std::string(CORVELA_CLI) + " --sim --data-hora 2026-03-10T14:30 ";
  const std::string project = "'" + (d / "caso.corvela").string() + "'";
  const std::string importar = cli + "importar -o " + project + " '" + (d / "RIF_1000").string() + "' >/dev/null 2>&1";
  const std::string relatorio = cli + "relatorio rif -o '" + (d / "rif.docx").string() + "' " + project +
                                " >/dev/null 2>&1";
  using Clock = std::chrono::steady_clock;
  double importMs = 0, reportMs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (std::system(importar.c_str()) != 0) state.SkipWithError("corvela-cli importar falhou");
    const auto t1 = Clock::now();
    if (std::system(relatorio.c_str()) != 0) state.SkipWithError("corvela-cli relatorio falhou");
    const auto t2 = Clock::now();
    importMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    reportMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  state.counters["importMs"] = importMs;
  state.counters["reportMs"] = reportMs;
  state.counters["projectMB"] = static_cast<double>(fs::file_size(d / "caso.corvela")) / 1e6;
  state.counters["reportMB"] = static_cast<double>(fs::file_size(d / "rif.docx")) / 1e6;
}
BENCHMARK(BM_CliRifToProjectAndReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
