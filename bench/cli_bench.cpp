// The command-line tool on a RIF of 1,000 communications (bench/rifgen.hpp):
// the real program, from its start to the project file written, run as a
// user runs it. The files are written once into a temporary folder.
//
//   build/native/bench/corvela_cli_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rifgen.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "corvela_cli_bench";
    fs::create_directories(d / "RIF_1000");
    const rifgen::Files& f = rifgen::report();
    std::ofstream(d / "RIF_1000" / "RIF1000_Comunicacoes.csv", std::ios::binary) << f.com;
    std::ofstream(d / "RIF_1000" / "RIF1000_Envolvidos.csv", std::ios::binary) << f.env;
    std::ofstream(d / "RIF_1000" / "RIF1000_Ocorrencias.csv", std::ios::binary) << f.oco;
    return d;
  }();
  return dir;
}

void BM_CliRifToProject(benchmark::State& state) {
  const fs::path d = folder();
  const std::string cmd = std::string(CORVELA_CLI) + " importar --sim --data-hora 2026-03-10T14:30 -o '" +
                          (d / "caso.corvela").string() + "' '" + (d / "RIF_1000").string() + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("corvela-cli falhou");
  state.counters["bytes"] = static_cast<double>(fs::file_size(d / "caso.corvela"));
}
BENCHMARK(BM_CliRifToProject)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
