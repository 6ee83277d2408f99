// The one place through which the core asks for the page's panels to be
// redrawn after a change. Each panel plugs in here as it is built.
#pragma once

namespace cv {

struct PanelRefresh {
  bool inspector = false;  // the selection panel
  bool entList = false;
  bool toolbar = false;
  bool top = false;        // undo and redo buttons
  bool banner = false;
  bool legend = false;
  bool filters = false;    // only while open
  bool analysis = false;   // only while open
  bool projList = false;
  bool timeline = false;   // only while shown
};
void refreshPanels(const PanelRefresh& what);

// Undo and redo buttons follow the stacks.
void updTop();

}  // namespace cv
