// The entity list of the side panel: search, order, and bringing the chosen
// entity into view.
#pragma once

#include <string>
#include <vector>

#include "core/model.hpp"
#include "host/Event.hpp"

namespace cv {

inline constexpr std::size_t kEntListMax = 400;

// The entities matching the search `q`, in the order `sort` ("vol", "deg",
// "rank" for the ranking measure chosen in the analysis tab, "name" or
// "type").
std::vector<const Entity*> entMatches(std::string_view q, std::string_view sort);

// Rebuilds #entList; nothing while its tab is hidden or no project is open.
void renderEntList();

// Redraws the entry of one entity after a change of its texts (name, fields,
// note, source) as the whole list would draw it; the whole list when the
// order reads names or the entity enters or leaves the search's matches.
void renderEntOne(const std::string& id);

// Shows the entity (bringing back its type when the filter hides it),
// selects it, or adds it when `add`, and centres the view on it.
void chooseEnt(const std::string& id, bool add);

// The search field, the order select and the entries; true when taken.
bool entListEvent(const Event& ev);

}  // namespace cv
