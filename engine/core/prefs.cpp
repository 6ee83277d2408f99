#include "core/prefs.hpp"

#include "core/json.hpp"
#include "core/state.hpp"
#include "host/Host.hpp"

namespace cv {

namespace {

void readText(const json::value& v, std::optional<std::string>& out) {
  if (v.is_string()) {
    out = std::string(v.get_string());
  } else if (v.is_null()) {
    out.reset();
  }
}
void readBool(const json::value& v, bool& out) {
  if (v.is_bool()) out = v.get_bool();
}
void readBool(const json::value& v, std::optional<bool>& out) {
  if (v.is_bool()) out = v.get_bool();
}

void member(std::string& out, std::string_view key, const std::string& jsonValue) {
  if (out.size() > 1) out += ',';
  out += stringify(json::string(key));
  out += ':';
  out += jsonValue;
}
std::string textJson(const std::optional<std::string>& v) {
  return v ? stringify(json::string(*v)) : "null";
}
std::string boolJson(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string lsGet(std::string_view key, std::string_view def) {
  const auto stored = host().lsGet(key);
  if (!stored || stored->empty() || !parseJson(*stored)) return std::string(def);
  return *stored;
}

void lsSet(std::string_view key, std::string_view jsonText) { host().lsSet(key, jsonText); }

UiPrefs readUI() {
  UiPrefs ui;
  const auto v = parseJson(lsGet("cv.ui", "{}"));
  if (!v || !v->is_object()) return ui;
  for (const auto& kv : v->get_object()) {
    const std::string_view k = kv.key();
    const json::value& x = kv.value();
    if (k == "theme") readText(x, ui.theme);
    else if (k == "last") readText(x, ui.last);
    else if (k == "sideOff") readBool(x, ui.sideOff);
    else if (k == "panelOff") readBool(x, ui.panelOff);
    else if (k == "widthByVal") readBool(x, ui.widthByVal);
    else if (k == "sizeByVol") readBool(x, ui.sizeByVol);
    else if (k == "linkLabels") readBool(x, ui.linkLabels);
    else if (k == "txDetail") readBool(x, ui.txDetail);
    else if (k == "subLabels") readBool(x, ui.subLabels);
    else if (k == "legend") readBool(x, ui.legend);
    else if (k == "lastType") readText(x, ui.lastType);
    else if (k == "lastSrc") readText(x, ui.lastSrc);
    else if (k == "pathDir") readBool(x, ui.pathDir);
    else if (k == "rifOpen") readBool(x, ui.rifOpen);
    else ui.more.emplace_back(std::string(k), stringify(x));
  }
  return ui;
}

std::string uiJson(const UiPrefs& ui) {
  std::string out = "{";
  member(out, "theme", textJson(ui.theme));
  member(out, "last", textJson(ui.last));
  member(out, "sideOff", boolJson(ui.sideOff));
  member(out, "panelOff", boolJson(ui.panelOff));
  member(out, "widthByVal", boolJson(ui.widthByVal));
  member(out, "sizeByVol", boolJson(ui.sizeByVol));
  member(out, "linkLabels", boolJson(ui.linkLabels));
  member(out, "txDetail", boolJson(ui.txDetail));
  member(out, "subLabels", boolJson(ui.subLabels));
  member(out, "legend", boolJson(ui.legend));
  if (ui.lastType) member(out, "lastType", textJson(ui.lastType));
  if (ui.lastSrc) member(out, "lastSrc", textJson(ui.lastSrc));
  if (ui.pathDir) member(out, "pathDir", boolJson(*ui.pathDir));
  if (ui.rifOpen) member(out, "rifOpen", boolJson(*ui.rifOpen));
  for (const auto& [k, v] : ui.more) member(out, k, v);
  out += '}';
  return out;
}

void saveUI() { lsSet("cv.ui", uiJson(S.ui)); }

}  // namespace cv
