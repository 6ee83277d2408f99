// The banner at the top left of the map, one pill per active mode with its
// way out, and the legend at the bottom left that explains the symbols in view.
#pragma once

#include <string>
#include <vector>

#include "core/catalogue.hpp"
#include "host/Event.hpp"

namespace cv {

// Rebuilds #banner: link mode, focus, path, money path, filters, anonymised.
void renderBanner();

// The type keys of the visible entities and the grade keys of the visible
// links, each in catalogue order.
struct LegendItems {
  std::vector<std::string> ts, gs;
};
LegendItems legendItems();
// Rebuilds #legend, or hides it when the preference is off or nothing is visible.
void renderLegend();

// A 30 × 8 line sample in the grade's colour and dash pattern.
std::string gradeLine(const GradeDef& g);

// The banner's buttons and the legend's close button; true when taken.
bool bannerEvent(const Event& ev);

}  // namespace cv
