#include "view/render.hpp"

#include "core/state.hpp"
#include "core/visibility.hpp"
#include "ui/panels.hpp"

namespace cv {

void renderAll(bool skipInspector) {
  flowsDirty();
  computeVis();
  refreshPanels({.inspector = !skipInspector, .entList = true, .toolbar = true, .top = true,
                 .banner = true, .legend = true, .filters = !skipInspector, .analysis = true});
}

}  // namespace cv
