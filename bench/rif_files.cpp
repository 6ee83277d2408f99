// Writes the benchmarks' RIFs and the map they are imported into, for the
// page's timing scripts (bench/rif-timing.mjs):
//   DIR/importacao/RIF_4242_{Comunicacoes,Envolvidos,Ocorrencias}.csv  the
//     import's report (1,000 communications, 5,000 Envolvidos rows, 10,000
//     flows), and DIR/mapa.json, the 10,000-entity map holding some of its
//     documents;
//   DIR/relatorio/RIF_4243_….csv  the reading's report (1,000 communications
//     with ~5 KB texts), for the Word report.
//   build/native/bench/corvela_rif_files DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "rifgen.hpp"
#include "rifmap.hpp"

namespace {

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void writeSet(const std::filesystem::path& dir, const std::string& num, const rifgen::Files& f) {
  write(dir / ("RIF_" + num + "_Comunicacoes.csv"), f.com);
  write(dir / ("RIF_" + num + "_Envolvidos.csv"), f.env);
  write(dir / ("RIF_" + num + "_Ocorrencias.csv"), f.oco);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: corvela_rif_files PASTA\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  writeSet(dir / "importacao", "4242", rifgen::importSet());
  writeSet(dir / "relatorio", "4243", rifgen::report());
  write(dir / "mapa.json", cv::saveProject(cv::bench::mapForImport()));
  return 0;
}
