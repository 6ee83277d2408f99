// Drawing the open project and keeping the view: the full render, the cheap
// moves between renders, pan and zoom with their limits and levels of detail,
// fitting and centring, and position animations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "view/markup.hpp"

namespace cv {

// Places entities without a finite position near a placed neighbour, or
// around the view's centre. True when it placed any.
bool ensurePositions();

// Full redraw of the map and of the panels that depend on it; `skipInspector`
// leaves the selection panel (and the filters panel) as they are, an edit
// under way in them.
void renderAll(bool skipInspector = false);

// Redraws one entity's node, and the drawn links with report lines that touch
// it, as a full render would draw them now: for an edit that changes nothing
// else (a name, a field, a note). False, drawing nothing, when the entity is
// not drawn or names the holder of report lines on links it does not end.
bool renderNodeOnly(std::string_view id);

// Moves the drawn nodes to their entities' positions and re-bends the links
// touching them; texts, widths, classes and parallel offsets stay as last
// rendered. Without ids, every drawn element.
void renderPos();
void renderPos(const std::vector<std::string>& ids);

// Applies S.view: the transform of "vp", the level-of-detail classes of
// "svg" and the zoom read-out. A moved picture still standing in for the view
// (moveView) is replaced by the exact drawing.
void applyView();

// Shows S.view while the user pans or zooms. Repainting every node of a large
// map for each move costs the browser far more than a frame, so there the
// picture already painted moves as one (a CSS transform of "svg", done by the
// compositor) and the exact view is applied once kGlideCommitMs pass without a
// further move, or by commitView. Below kGlideMin drawn entities (or the
// number in local storage "cv.glide") the view is applied at once.
void moveView();
// Applies the view now when a moved picture stands in for it (a gesture's end).
void commitView();

inline constexpr double kZoomMin = 0.08;
inline constexpr double kZoomMax = 4;
inline constexpr double kFitZoomMax = 1.6;
inline constexpr double kViewSaveMs = 800;
inline constexpr double kAnimMs = 420;
inline constexpr double kGlideCommitMs = 150;
inline constexpr std::size_t kGlideMin = 300;

// World point under a client point; world point at the surface's centre.
Pt toWorld(double clientX, double clientY);
Pt viewCenter();
// Zooms by a factor about a client point (default: the surface's centre),
// within kZoomMin..kZoomMax, then writes the view soon.
void zoomAt(double f, std::optional<Pt> client = std::nullopt);
// Writes the view into the project after 800 ms without a further change.
void saveViewSoon();
// Drops a view write still waiting.
void cancelViewSave();

// World box around entities and their texts; none when no id names an entity.
struct Box {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
std::optional<Box> bounds(const std::vector<std::string>& ids);
// Zooms and pans so that the entities fill the surface; without ids, the
// visible ones.
void fit();
void fit(const std::vector<std::string>& ids);
// Pans so that the entity is at the centre, zooming in to minK if below it.
void centerOn(std::string_view id, std::optional<double> minK = std::nullopt);

// Moves entities smoothly to their targets (fast start, slow end), then saves
// and fits. Cancels a running animation and stops the force simulation.
using Targets = std::vector<std::pair<std::string, Pt>>;
void animateTo(const Targets& targets, double ms = kAnimMs);

}  // namespace cv
