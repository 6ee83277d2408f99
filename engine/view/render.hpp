// Drawing the open project: the full render and the moves between renders.
#pragma once

namespace cv {

// Full redraw of the map and of the panels that depend on it; `skipInspector`
// leaves the selection panel as it is (an edit under way in it).
void renderAll(bool skipInspector = false);

}  // namespace cv
