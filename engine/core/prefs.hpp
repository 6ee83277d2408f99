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
  bool timeline = false;  // the timeline strip under the map
  std::optional<std::string> lastType;  // absent means "pessoa"
  std::optional<std::string> lastSrc;
  std::optional<bool> pathDir;
  std::optional<bool> rifOpen;  // only false closes the report section
  std::vector<std::pair<std::string, std::string>> more;  // key -> JSON text
};

// The money tracing's options, "cv.mf": one record per browser profile, not
// per project. Stored members that this version does not know are kept.
struct MF {
  std::string dir = "out";       // follow "out"going money, "in"coming or "both"
  int hops = 3;                  // 1 to 6
  int topK = 5;                  // 3, 5, 10 or 20 largest flows per entity; 0 for all
  std::optional<double> minVal;  // flows of a smaller absolute value are ignored
  bool chrono = false;           // a next flow may not end before the money arrived
  bool tit = true;               // cross ownership links
  bool only = true;              // show only the path, in columns
  std::string com;               // communication key, or "" for all
  std::vector<std::pair<std::string, std::string>> more;  // key -> JSON text
};

// The assistant's settings, "cv.ai": one record per browser profile. The
// key itself is never a member: it lives in memory, and sealed elsewhere
// when remembered. `legacyKey` holds a clear key an older record carried,
// until it is sealed; the record is then written without it.
struct AiCfg {
  std::string prov = "anthropic";
  std::string model;
  std::string base;  // the user's own API address; empty: the provider's
  bool remember = false;
  std::optional<std::string> legacyKey;
};

// The stored JSON text of a key, or `def` when missing or not JSON.
std::string lsGet(std::string_view key, std::string_view def);
void lsSet(std::string_view key, std::string_view json);

// "cv.ui" laid over the defaults: stored members win.
UiPrefs readUI();
std::string uiJson(const UiPrefs& ui);
// Writes S.ui under "cv.ui".
void saveUI();

// "cv.mf" laid over the defaults: a stored member of the wrong type or outside
// its values keeps its default, the others win.
MF readMF();
std::string mfJson(const MF& mf);
// Writes S.mf under "cv.mf".
void saveMF();

// "cv.ai" laid over the defaults.
AiCfg readAI();
std::string aiJson(const AiCfg& ai);

}  // namespace cv
