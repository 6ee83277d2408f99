// The command-line tool on a RIF of 1,000 communications (bench/rifgen.hpp),
// the real program run as a user runs it: the RIF imported into a new
// project file with the whole RIF's Word report in the same run
// (`importar --relatorio-rif`); and, apart, the import alone and then the
// report from the project file (`relatorio rif`). Two RIFs:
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

double runMs(const std::string& command, benchmark::State& state) {
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) state.SkipWithError(command.c_str());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CliRifToProjectAndReport(benchmark::State& state) {
  const fs::path d = folder(static_cast<int>(state.range(0)));
  const std::string cli = std::string(CORVELA_CLI) + " --sim --data-hora 2026-03-10T14:30 ";
  const std::string project = "'" + (d / "caso.corvela").string() + "'", rif = "'" + (d / "RIF_1000").string() + "'";
  const std::string report = "'" + (d / "rif.docx").string() + "'";
  double oneRunMs = 0, importMs = 0, reportMs = 0;
  for (auto _ : state) {
    oneRunMs = runMs(cli + "importar -o " + project + " --relatorio-rif " + report + " " + rif, state);
    importMs = runMs(cli + "importar -o " + project + " " + rif, state);
    reportMs = runMs(cli + "relatorio rif -o " + report + " " + project, state);
  }
  state.counters["oneRunMs"] = oneRunMs;
  state.counters["importMs"] = importMs;
  state.counters["reportMs"] = reportMs;
  state.counters["projectMB"] = static_cast<double>(fs::file_size(d / "caso.corvela")) / 1e6;
  state.counters["reportMB"] = static_cast<double>(fs::file_size(d / "rif.docx")) / 1e6;
}
BENCHMARK(BM_CliRifToProjectAndReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
