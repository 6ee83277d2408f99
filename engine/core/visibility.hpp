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
// A link visible whatever the date range, with its date span as the date
// filter reads it (`linkSpan`; empty when undated).
struct LinkSpan {
  std::string id, first, last;
};
LinkSpan spanOf(const Link& l);
// S.vis after a change of the date range alone, from the links visible under
// every other filter (`spans`, in drawing order): the entities stay, the links
// are those the range keeps (new set, new generation). Not when isolated
// entities are hidden: their visibility follows the links.
void computeVisInRange(const std::vector<LinkSpan>& spans);
// A generation no visible set has had yet: for sets made elsewhere.
std::uint64_t newVisGen();
// Whether any filter differs from its default (focus, path and money tracing
// are not filters).
bool filtersActive();

}  // namespace cv
