// The "Filtros" tab: the filters of what the map shows and the display
// preferences, each taking effect at once.
#pragma once

#include "host/Event.hpp"

namespace cv {

// Rebuilds #pFilt while it is shown; a field being typed in keeps its caret.
void renderFilters();

// The tab's controls; true when taken.
bool filtersEvent(const Event& ev);

}  // namespace cv
