// The selection: keys "e:" + entity id and "l:" + link id, in the order they
// were selected; and the highlighting of what selected entities touch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace cv {

struct SelObj {
  Entity* e = nullptr;
  Link* l = nullptr;
};
SelObj selObj(std::string_view key);
std::vector<Entity*> selEnts();
std::vector<Link*> selLinks();

void select(const std::vector<std::string>& keys, bool add = false);
void toggleSel(const std::string& key);
// Drops keys whose entity or link no longer exists.
void dropVanishedSel();

// Classes "rel" and "fade" on the drawn elements.
void markRelated();
// Redraws what depends on the selection, without a full render.
void refreshSel();

}  // namespace cv
