// The map the benchmarks import the RIF into: bench/bigmap.hpp's 10,000
// entities, where one person in five already holds the CPF of a party of the
// report written bare, and one company in five its CNPJ with a leading zero
// more, as hand-made entities and older imports write them.
#pragma once

#include <string>

#include "bigmap.hpp"
#include "rifgen.hpp"

namespace cv::bench {

inline Project mapForImport() {
  Project p = bigMap(10000, 20000);
  p.id = "rifmap";
  p.name = "Mapa de carga com RIF";
  const rifgen::Pools& pools = rifgen::pools();
  auto bare = [](const std::string& doc) {
    std::string d;
    for (char c : doc)
      if (c >= '0' && c <= '9') d += c;
    return d;
  };
  std::size_t people = 0, companies = 0;
  for (Entity& e : p.ents) {
    if (e.t == "pessoa" && people++ % 5 == 0) {
      const std::size_t i = people / 5;
      e.f.set("cpf", bare(i % 2 ? pools.holders[i % pools.holders.size()].doc
                                : pools.people[i % pools.people.size()].doc));
    } else if (e.t == "empresa" && companies++ % 5 == 0) {
      e.f.set("cnpj", "0" + bare(pools.companies[companies / 5 % pools.companies.size()].doc));
    }
  }
  return p;
}

}  // namespace cv::bench
