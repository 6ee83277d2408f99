// Preferences in local storage: "cv.ui" for the page, "cv.mf" and "cv.ai" for
// the money tracing and the assistant. Reading never fails (a missing or
// unreadable entry gives the default) and writing ignores storage errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

// The page's preferences, "cv.ui". Stored members that this version does not
// know are kept (as JSON text) and written back.
struct UiPrefs {
  std::optional<std::string> theme;  // none follows the system; "light" or "dark"
  std::optional<std::string> last;   // id of the project opened last
  bool sideOff = false;
  bool panelOff = false;
  bool widthByVal = true;
  bool sizeByVol = false;
  bool linkLabels = true;
  bool txDetail = true;
  bool subLabels = true;
  bool legend = true;
  std::optional<std::string> lastType;  // absent means "pessoa"
  std::optional<std::string> lastSrc;
  std::optional<bool> pathDir;
  std::optional<bool> rifOpen;  // only false closes the report section
  std::vector<std::pair<std::string, std::string>> more;  // key -> JSON text
};

// The stored JSON text of a key, or `def` when missing or not JSON.
std::string lsGet(std::string_view key, std::string_view def);
void lsSet(std::string_view key, std::string_view json);

// "cv.ui" laid over the defaults: stored members win.
UiPrefs readUI();
std::string uiJson(const UiPrefs& ui);
// Writes S.ui under "cv.ui".
void saveUI();

}  // namespace cv
