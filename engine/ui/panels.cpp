/*
 * Redraws the page's panels on request: refreshPanels runs the renderer of each flag that is set,
 * in a fixed order, and leaves the other panels as they are.
 */
#include "ui/panels.hpp"

#include "core/state.hpp"
#include "host/Host.hpp"
#include "ui/analysis.hpp"
#include "ui/banner.hpp"
#include "ui/entlist.hpp"
#include "ui/filters.hpp"
#include "ui/inspector.hpp"
#include "ui/projects.hpp"
#include "ui/shell.hpp"
#include "ui/timeline.hpp"

namespace cv {

void refreshPanels(const PanelRefresh& what) {
  if (what.inspector) renderInspector();
  if (what.entList) renderEntList();
  if (what.toolbar) updToolbar();
  if (what.top) updTop();
  if (what.projList) renderProjList();
  if (what.banner) renderBanner();
  if (what.legend) renderLegend();
  if (what.filters) renderFilters();
  if (what.analysis) renderAnalysis();
  if (what.timeline) renderTimeline();
}

void updTop() {
  // The disabled attribute works by its presence, whatever its value, so enabling a button has to
  // remove it.
  auto enable = [](const char* id, bool on) {
    if (on) {
      host().removeAttr(id, "disabled");
    } else {
      host().setAttr(id, "disabled", "");
    }
  };
  enable("btnUndo", !S.undo.empty());
  enable("btnRedo", !S.redo.empty());
  enable("btnExport", S.P != nullptr);
}

}  // namespace cv
