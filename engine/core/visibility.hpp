// What the map shows: the filter settings and the visible entity and link
// sets computed from them, the focus and the money path.
#pragma once

#include "core/state.hpp"

namespace cv {

Filters defFilters();
// Recomputes S.vis (new sets, new generation).
void computeVis();
// A generation no visible set has had yet: for sets made elsewhere.
std::uint64_t newVisGen();
// Whether any filter differs from its default (focus, path and money tracing
// are not filters).
bool filtersActive();

}  // namespace cv
