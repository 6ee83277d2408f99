// The selection panel: the project summary, one entity, one link or a group,
// with their forms, merge and bulk edits, and the entity's photo.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "host/Event.hpp"

namespace cv {

inline constexpr std::size_t kTxRowsMax = 500;
inline constexpr int kPhotoSide = 220;

// Rebuilds #pInsp; nothing while it is hidden or no project is open.
void renderInspector();

// A card of key and value pairs (markup, already escaped).
std::string kvCard(const std::vector<std::pair<std::string, std::string>>& rows);

// The four views, as markup for the panel.
std::string inspNone();
std::string inspEntity(const Entity& e);
std::string inspLink(const Link& l);
std::string inspMulti(const std::vector<Entity*>& es, const std::vector<Link*>& ls);

// Changes of the type, the link's kind, arrow and grade, the swap, the
// photo, and the group's merge and bulk edits.
void setType(const std::string& id, const std::string& t);
void swapEnds(const std::string& linkId);
void mergeSel(const std::string& keep);
// Asks "Documentos diferentes" when the entities carry more than one distinct
// identity key, then tells whether to merge.
void askDifferentDocs(const std::vector<std::string>& ids, const std::function<void(bool)>& done);

// Events of the selection panel and of the entity list; true when taken.
bool inspectorEvent(const Event& ev);

}  // namespace cv
