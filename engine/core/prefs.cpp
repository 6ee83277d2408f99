/*
 * Turns three preference records into JSON text in the host's local storage and back. Reading goes
 * from lsGet, which returns text that parses or a default, through parseJson to a struct that
 * starts with its defaults and is overwritten member by member where the stored type fits. Writing
 * builds the object text with member() and hands it to lsSet. The "cv.ui" and "cv.mf" records are
 * saved whole from the global S, so S.ui and S.mf must hold what readUI and readMF returned before
 * saveUI or saveMF runs; otherwise stored settings are replaced by defaults.
 */
#include "core/prefs.hpp"

#include <cmath>
#include <initializer_list>

#include "core/json.hpp"
#include "core/state.hpp"
#include "host/Host.hpp"

namespace cv {

namespace {

// A JSON null clears the value, matching what textJson writes for an empty optional; a value of
// another type leaves `out` as it was.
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
// The optional stays empty unless a boolean is stored, so a setting never chosen remains distinct
// from false.
void readBool(const json::value& v, std::optional<bool>& out) {
  if (v.is_bool()) out = v.get_bool();
}

// Appends one pair to an object under construction. `out` must already hold the opening brace: a
// length of 1 means no member yet, hence no comma. `jsonValue` goes in verbatim and must be JSON
// text, while the key is quoted and escaped here.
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
std::string numberJson(double d) {
  std::string out;
  appendNumber(out, d);
  return out;
}

std::optional<double> numberIn(const json::value& v) {
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  if (v.is_double()) return v.get_double();
  return std::nullopt;
}
// A stored number that is one of the allowed whole numbers.
void readInt(const json::value& v, int& out, std::initializer_list<int> allowed) {
  // An empty optional equals no allowed value, so a non-number changes nothing. For hops, 4.0 is
  // taken as 4, while 2.5 and 7 leave the default 3.
  const auto d = numberIn(v);
  for (int a : allowed)
    if (d == a) out = a;
}

}  // namespace

// The parse only tests the text and its result is dropped, so callers parse again. An empty entry
// counts as missing.
std::string lsGet(std::string_view key, std::string_view def) {
  const auto stored = host().lsGet(key);
  if (!stored || stored->empty() || !parseJson(*stored)) return std::string(def);
  return *stored;
}

// The text is not checked: anything that is not JSON would be stored, and lsGet would then answer
// with its default.
void lsSet(std::string_view key, std::string_view jsonText) { host().lsSet(key, jsonText); }

UiPrefs readUI() {
  UiPrefs ui;
  const auto v = parseJson(lsGet("cv.ui", "{}"));
  // Valid JSON that is not an object, such as [1], also gives the defaults.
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
    else if (k == "timeline") readBool(x, ui.timeline);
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
  if (ui.timeline) member(out, "timeline", "true");  // absent while closed, the default
  // Empty optionals are left out rather than written as a value, so the next readUI finds them
  // empty again.
  if (ui.lastType) member(out, "lastType", textJson(ui.lastType));
  if (ui.lastSrc) member(out, "lastSrc", textJson(ui.lastSrc));
  if (ui.pathDir) member(out, "pathDir", boolJson(*ui.pathDir));
  if (ui.rifOpen) member(out, "rifOpen", boolJson(*ui.rifOpen));
  // These values are already JSON text and go in unquoted. readUI puts only keys it did not match
  // here, so they cannot repeat a member written above.
  for (const auto& [k, v] : ui.more) member(out, k, v);
  out += '}';
  return out;
}

void saveUI() { lsSet("cv.ui", uiJson(S.ui)); }

MF readMF() {
  MF mf;
  const auto v = parseJson(lsGet("cv.mf", "{}"));
  if (!v || !v->is_object()) return mf;
  for (const auto& kv : v->get_object()) {
    const std::string_view k = kv.key();
    const json::value& x = kv.value();
    if (k == "dir") {
      if (x.is_string() && (x.get_string() == "out" || x.get_string() == "in" || x.get_string() == "both"))
        mf.dir = x.get_string();
    } else if (k == "hops") {
      readInt(x, mf.hops, {1, 2, 3, 4, 5, 6});
    } else if (k == "topK") {
      readInt(x, mf.topK, {0, 3, 5, 10, 20});
    } else if (k == "minVal") {
      // Null is a proper value here, meaning no minimum; for the other members it is a wrong type
      // and the default stays.
      if (x.is_null()) {
        mf.minVal.reset();
      } else if (const auto d = numberIn(x); d && std::isfinite(*d)) {
        mf.minVal = d;
      }
    } else if (k == "chrono") {
      readBool(x, mf.chrono);
    } else if (k == "tit") {
      readBool(x, mf.tit);
    } else if (k == "only") {
      readBool(x, mf.only);
    } else if (k == "com") {
      if (x.is_string()) mf.com = x.get_string();
    } else {
      mf.more.emplace_back(std::string(k), stringify(x));
    }
  }
  return mf;
}

std::string mfJson(const MF& mf) {
  std::string out = "{";
  member(out, "dir", stringify(json::string(mf.dir)));
  member(out, "hops", numberJson(mf.hops));
  member(out, "topK", numberJson(mf.topK));
  member(out, "minVal", mf.minVal ? numberJson(*mf.minVal) : "null");
  member(out, "chrono", boolJson(mf.chrono));
  member(out, "tit", boolJson(mf.tit));
  member(out, "only", boolJson(mf.only));
  member(out, "com", stringify(json::string(mf.com)));
  for (const auto& [k, v] : mf.more) member(out, k, v);
  out += '}';
  return out;
}

void saveMF() { lsSet("cv.mf", mfJson(S.mf)); }

// Unlike readUI and readMF, this looks up named members and keeps no others, so unknown ones are
// gone once aiJson's text is stored.
AiCfg readAI() {
  AiCfg ai;
  const auto v = parseJson(lsGet("cv.ai", "{}"));
  if (!v || !v->is_object()) return ai;
  const json::object& o = v->get_object();
  auto text = [&](std::string_view k, std::string& out) {
    if (const json::value* x = o.if_contains(k); x && x->is_string()) out = x->get_string();
  };
  text("prov", ai.prov);
  text("model", ai.model);
  text("base", ai.base);
  if (const json::value* x = o.if_contains("remember")) readBool(*x, ai.remember);
  if (const json::value* x = o.if_contains("key"); x && x->is_string() && !x->get_string().empty())
    ai.legacyKey = std::string(x->get_string());
  return ai;
}

// legacyKey is left out, so storing this text over an older record removes the clear key from it;
// a caller that still needs the key must take it from `ai` first.
std::string aiJson(const AiCfg& ai) {
  std::string out = "{";
  member(out, "prov", stringify(json::string(ai.prov)));
  member(out, "model", stringify(json::string(ai.model)));
  member(out, "base", stringify(json::string(ai.base)));
  member(out, "remember", boolJson(ai.remember));
  out += '}';
  return out;
}

}  // namespace cv
