// Pointer and keyboard on the map: presses, drags, pans, band selection and
// pinches on the stage, the wheel, double-clicks, context menus and the
// document's keyboard shortcuts. Holds nothing beyond the gesture under way.
#pragma once

#include "host/Event.hpp"

namespace cv {

// True when the event was the map's or a shortcut's; the return value of
// the page's dispatch then cancels the browser's own handling where it must.
bool interactionEvent(const Event& ev);

}  // namespace cv
