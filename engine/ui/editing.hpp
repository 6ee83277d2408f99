// The commands that change the map's contents or its view modes, whichever
// control starts them: new entities, link mode, deleting, pinning, the
// anonymised mode, clearing filters, and the map toolbar, zoom bar and layout
// menu. Each change of the project is one mutation, so one undo step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/Event.hpp"
#include "view/markup.hpp"

namespace cv {

// The kind a new link between two entities gets, from their types.
std::string defaultKind(std::string_view a, std::string_view b);

void startLink();
void cancelLink();
// Links every source but the target itself to the target, graded "pend".
void finishLink(const std::string& target);

void deleteSel();
void togglePin();

// The given point when no entity lies within `gap` of it, else the first
// free point on rings around it; the point itself when none is free.
Pt freeSpot(Pt p, double gap = 80);

// The new-entity dialog; without a position the entity goes near the view's
// centre.
void newEntityDlg(std::optional<Pt> at = std::nullopt);

// Anonymised mode on or off; the toolbar's button tells the user, the key
// does not.
void toggleAnon(bool tell);

void clearAllFilters();
// Zoom bar: "in", "out", "fit", "squeeze", "expand" or "untangle".
void zoomBar(std::string_view z);
// The layout menu, opened below the button's box.
void layoutMenu(double left, double bottom);

// Controls of the map toolbar, the zoom bar, the layout menu's button and the
// new-entity dialog; true when the event was one of theirs.
bool editingEvent(const Event& ev);

}  // namespace cv
