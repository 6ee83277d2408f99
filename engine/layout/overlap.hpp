// Keeping nodes and their texts from covering each other: overlap removal
// nudges entities apart until no two label boxes overlap; squeeze and expand
// scale the arrangement about its centre and then remove overlaps; untangle
// is a longer overlap removal on demand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace cv {

// The rectangle a node occupies with its name and subtitle, by its centre and
// half sizes.
struct NodeBox {
  double cx = 0, cy = 0, hw = 0, hh = 0;
};
NodeBox nodeBox(const Entity& e);

// Moves the given entities apart until no two boxes overlap (with `gap`
// between them), within `maxIter` rounds and `budgetMs` of the clock. Returns
// the overlapping pairs met over all rounds: 0 when none overlapped at the
// start. Entities outside the list are neither moved nor avoided.
std::size_t removeOverlaps(const std::vector<std::string>& ids, int maxIter = 400, double gap = 8,
                           double budgetMs = 2500);

inline constexpr double kSqueeze = 0.8;
inline constexpr double kExpand = 1.25;
// Scales the selected entities (two or more), else all visible ones, about
// their centroid by f, then removes overlaps on the whole visible map. One
// undo step.
void spacing(double f);

// A long overlap removal of the visible map, told to the user before and
// after. One undo step.
void untangle();

inline constexpr std::string_view kSpacingTooFew = "Selecione duas ou mais entidades, ou use no mapa inteiro.";
inline constexpr std::string_view kUntangling = "Desembaralhando…";
inline constexpr std::string_view kUntangled = "Sobreposições desfeitas. Ctrl+Z desfaz.";
inline constexpr std::string_view kNothingOverlaps = "Não há entidades sobrepostas.";

}  // namespace cv
