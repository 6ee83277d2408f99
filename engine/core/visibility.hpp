// What the map shows: the filter settings and the visible entity and link
// sets computed from them, the focus and the money path.
#pragma once

#include "core/state.hpp"

namespace cv {

Filters defFilters();
// Recomputes S.vis (new sets, new generation).
void computeVis();
// The links that would be visible with no date range: what a timeline of
// the visible links spans while the range is brushed on it.
IdSet visLinksAnyDate();
// A generation no visible set has had yet: for sets made elsewhere.
std::uint64_t newVisGen();
// Whether any filter differs from its default (focus, path and money tracing
// are not filters).
bool filtersActive();

}  // namespace cv
