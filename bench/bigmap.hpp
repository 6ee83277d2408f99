// A large map for the drawing benchmarks: entities of every type spread over
// the plane, links of every kind and grade (about half financial, with
// forward arrows), a third of them valued, one in ten with report lines, and
// one hub entity ("e0") with 50 links. Its money variant spreads many more
// report lines over the financial links.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/catalogue.hpp"
#include "core/model.hpp"

namespace cv::bench {

inline Project bigMap(int nEnts, int nLinks) {
  std::uint32_t s = 2024;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  Project p;
  p.id = "map";
  p.name = "Mapa de carga";
  const double side = std::sqrt(static_cast<double>(nEnts)) * 140;
  for (int i = 0; i < nEnts; ++i) {
    const TypeDef& t = TYPES.items[i % TYPES.size()];
    Entity e;
    e.id = "e" + std::to_string(i);
    e.t = t.id;
    e.label = std::string(t.n) + " Silva de Oliveira nº " + std::to_string(i);
    if (e.t == "pessoa") e.f.set("cpf", std::to_string(10000000000ull + next() % 89999999999ull));
    e.x = static_cast<double>(next() % 1000000) / 1000000 * side;
    e.y = static_cast<double>(next() % 1000000) / 1000000 * side;
    e.pin = i % 9 == 0;
    e.code = std::string(t.pre) + "-" + std::to_string(i + 1);
    std::string id = e.id;
    p.ents.insert(std::move(id), std::move(e));
  }
  for (int j = 0; j < nLinks; ++j) {
    const KindDef& k = KINDS.items[j % KINDS.size()];
    Link l;
    l.id = "l" + std::to_string(j);
    // The first 50 links leave the hub.
    const auto a = j < 50 ? 0u : next() % static_cast<std::uint32_t>(nEnts);
    auto b = next() % static_cast<std::uint32_t>(nEnts);
    if (b == a) b = (b + 1) % static_cast<std::uint32_t>(nEnts);
    l.a = "e" + std::to_string(a);
    l.b = "e" + std::to_string(b);
    l.k = k.id;
    l.arrow = defArrow(k.id);
    l.g = GRADES.items[j % GRADES.size()].id;
    if (j % 3 == 0) l.val = static_cast<double>(next() % 10000000) / 100;
    if (j % 10 == 1) {
      const std::string idx = std::to_string(j % 4 + 1);
      l.tx = {TxLine{.d = "2025-03-01", .v = 1000, .h = "RIF nº 7 · idx " + idx + " · com. 1", .cd = "C"},
              TxLine{.d = "2025-03-09", .v = 2500, .h = "RIF nº 7 · idx " + idx + " · com. 1", .cd = "C"}};
    }
    std::string id = l.id;
    p.links.insert(std::move(id), std::move(l));
  }
  return p;
}

// The map with `nLines` more report lines, spread over its financial links and
// a dozen communications (RIF 7, indexers 1 to 12).
inline Project moneyMap(int nEnts, int nLinks, int nLines) {
  Project p = bigMap(nEnts, nLinks);
  std::vector<Link*> fin;
  for (Link& l : p.links)
    if (FIN.has(l.k)) fin.push_back(&l);
  for (int i = 0; i < nLines; ++i) {
    const std::string idx = std::to_string(i % 12 + 1);
    const int day = i % 28 + 1;
    fin[i % fin.size()]->tx.push_back(TxLine{.d = "2025-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day),
                                             .v = 100.0 + i % 9000,
                                             .h = "RIF nº 7 · idx " + idx + " · com. " + idx,
                                             .cd = "D"});
  }
  return p;
}

}  // namespace cv::bench
