// What the map shows: the filter settings and the visible entity and link
// sets computed from them, the focus and the money path.
#pragma once

#include "core/state.hpp"

namespace cv {

Filters defFilters();
// Recomputes S.vis (new sets, new generation).
void computeVis();
// Whether any filter differs from its default (focus, path and money tracing
// are not filters).
bool filtersActive();

}  // namespace cv
