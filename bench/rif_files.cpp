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

#include "rifgen.hpp"
#include "rifmap.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: corvela_rif_files PASTA\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  rifgen::writeSet(dir / "importacao", "RIF_4242_", rifgen::importSet());
  rifgen::writeSet(dir / "relatorio", "RIF_4243_", rifgen::report());
  std::ofstream(dir / "mapa.json", std::ios::binary) << cv::saveProject(cv::bench::mapForImport());
  return 0;
}
