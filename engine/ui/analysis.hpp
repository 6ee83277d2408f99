// The "Análise" tab and the analyses it starts: the shortest path between two
// selected entities, the neighbourhood focus, the duplicate search with
// merging, the largest flows, what still lacks confirmation or a source, and
// the composition of what is visible.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "host/Event.hpp"

namespace cv {

// Rebuilds #pAnal while it is shown.
void renderAnalysis();

// The scores of the measure chosen in S.rank over the visible map, computed
// once per visible set. Betweenness of a large map is computed in slices
// between frames: until it is done this gives null, the ranking shows how
// far it is, and the tab and the entity list are redrawn when it is.
const std::unordered_map<std::string, double>* visibleRank();

// Attributes of a row that names an entity (selects it and centres on it) or
// a link (selects it), for any panel of the tab.
std::string entRowAttrs(std::string_view id);
std::string linkRowAttrs(std::string_view id);

// Shows the shortest path from the first selected entity to the second.
void runPath();
// Shows only the neighbourhood of the selected entities.
void setFocus(int levels);
// Leaves the focus and shows every entity again.
void clearFocus();
// The focus's seeds as the banner names them now: the entity's display name,
// or the number of seeds.
std::string focusLabel();
void dupDialog();

// The tab's controls and rows; true when taken.
bool analysisEvent(const Event& ev);

}  // namespace cv
