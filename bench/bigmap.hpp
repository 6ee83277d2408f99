// A large map for the drawing benchmarks: entities of every type spread over
// the plane, links of every kind and grade, a third of them valued, one in
// ten with report lines, and one hub entity ("e0") with 50 links.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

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

}  // namespace cv::bench
