// The interface's named icons and the markup of one inline icon.
#pragma once

#include <string>
#include <string_view>

#include "core/catalogue.hpp"

namespace cv {

struct IconDef {
  std::string_view id;
  std::string_view d;  // path data, 24 × 24 box, stroked
};

extern const Catalogue<IconDef, 31> IC;

// An inline SVG icon of the set `IC` (an unknown name draws nothing), or of an
// entity type (`outro`'s icon for a type not in the catalogue).
std::string icon(std::string_view name, std::string_view cls = "ic");
std::string tIcon(std::string_view type, std::string_view cls = "ic");

}  // namespace cv
