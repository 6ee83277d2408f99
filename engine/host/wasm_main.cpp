// The engine inside the page: the Host services forwarded to the web host's
// JavaScript object `Module.host`, and the engine's entry points exported to it.
// Every asynchronous answer, timer and frame comes back through resolve().
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <stdexcept>
#include <unordered_map>

#include "host/Event.hpp"
#include "host/Host.hpp"
#include "ui/shell.hpp"

namespace cv {

namespace {

using emscripten::val;

// Looked up at each use, so Module.host has to be in place before the engine makes its first host
// call.
val js() { return val::module_property("host"); }
// A bare memory view would alias the module's memory: its contents change once the string is
// freed, and it is detached when the memory grows. Asynchronous services read their input after
// the call returns, so they need bytes of their own.
val bytesOf(std::string_view s) {
  // A copy the JavaScript side may keep after the call.
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(s.size(), reinterpret_cast<const unsigned char*>(s.data())))
      .call<val>("slice");
}
std::string str(std::string_view s) { return std::string(s); }

// Brings a JavaScript answer into one std::string: text becomes UTF-8, a Uint8Array is copied byte
// for byte, null and undefined become empty, and other values go through String(), so the number
// 16.5 arrives as "16.5". requestFrame relies on that last case.
std::string textOrBytes(const val& v) {
  if (v.isString()) return v.as<std::string>();
  if (v.instanceof(val::global("Uint8Array"))) {
    const auto n = v["length"].as<std::size_t>();
    std::string out(n, '\0');
    // The view is made after `out` has its full size, since an allocation can grow the memory and
    // detach views made earlier. `set` then writes directly into the string's buffer.
    val view(emscripten::typed_memory_view(n, reinterpret_cast<unsigned char*>(out.data())));
    view.call<void>("set", v);
    return out;
  }
  if (v.isNull() || v.isUndefined()) return {};
  return val::global("String")(v).as<std::string>();
}

// Each pending answer is a callback in `waiting` under a numeric token. JavaScript receives the
// token, and hands it back to resolve(), which runs the callback. Timers, frames, fetches and the
// other asynchronous services share the one counter and table, so a token identifies a request
// whatever its kind.
struct WasmHost final : Host {
  // Starts at 1, so the first request does not get 0 as its id.
  std::uint32_t next = 1;
  std::unordered_map<std::uint32_t, std::function<void(const Reply&)>> waiting;

  // Stores the callback before the caller reaches JavaScript, so that even an answer given at once
  // would find its token.
  std::uint32_t wait(std::function<void(const Reply&)> fn) {
    const std::uint32_t t = next++;
    waiting.emplace(t, std::move(fn));
    return t;
  }
  // Services the web host does not offer yet answer with an error.
  void async(const char* name, Callback done, val a = val::undefined(), val b = val::undefined(),
             val c = val::undefined(), val d = val::undefined()) {
    // Unused arguments travel as undefined. The name is wrapped in std::string because embind does
    // not pass raw character pointers.
    js().call<void>("async", std::string(name), wait(std::move(done)), a, b, c, d);
  }

  // Markup goes as UTF-8 bytes read in place: a large map's layers are
  // megabytes, and a text argument would be copied twice before decoding.
  void setHtml(std::string_view id, std::string_view html) override {
    // The view is valid only during this call: JavaScript must decode it before returning and must
    // not keep it, as the markup belongs to the caller.
    js().call<void>("setHtml", str(id), val(emscripten::typed_memory_view(
        html.size(), reinterpret_cast<const unsigned char*>(html.data()))));
  }
  void setAttr(std::string_view id, std::string_view n, std::string_view v) override {
    js().call<void>("setAttr", str(id), str(n), str(v));
  }
  void removeAttr(std::string_view id, std::string_view n) override {
    js().call<void>("removeAttr", str(id), str(n));
  }
  void setClass(std::string_view id, std::string_view cls, bool on) override {
    js().call<void>("setClass", str(id), str(cls), on);
  }
  void setStyle(std::string_view id, std::string_view p, std::string_view v) override {
    js().call<void>("setStyle", str(id), str(p), str(v));
  }
  void moveLayer(std::string_view id, std::string_view transform) override {
    js().call<void>("moveLayer", str(id), str(transform));
  }
  void setValue(std::string_view id, std::string_view v) override {
    js().call<void>("setValue", str(id), str(v));
  }
  void focus(std::string_view id) override { js().call<void>("focus", str(id)); }
  void focusFirst(std::string_view id) override { js().call<void>("focusFirst", str(id)); }
  void selectText(std::string_view id) override { js().call<void>("selectText", str(id)); }
  void capturePointer(std::string_view id, int pointerId) override {
    js().call<void>("capturePointer", str(id), pointerId);
  }
  StageSize windowSize() override {
    // The answer is a JavaScript object read property by property; a missing or non-numeric `w` or
    // `h` would not give a usable size. measure() reads `x` and `y` in the same way.
    val r = js().call<val>("windowSize");
    return {r["w"].as<double>(), r["h"].as<double>()};
  }
  void setClassAt(std::string_view layer, std::string_view dataId, std::string_view cls,
                  bool on) override {
    js().call<void>("setClassAt", str(layer), str(dataId), str(cls), on);
  }
  void setAttrAt(std::string_view layer, std::string_view dataId, std::string_view name,
                 std::string_view value) override {
    js().call<void>("setAttrAt", str(layer), str(dataId), str(name), str(value));
  }
  void setHtmlAt(std::string_view layer, std::string_view dataId, std::string_view markup) override {
    js().call<void>("setHtmlAt", str(layer), str(dataId), str(markup));
  }
  void setAttrsAt(std::string_view layer, std::string_view batch) override {
    // The whole batch crosses to JavaScript as one string in one call, where setAttrAt makes a
    // call for each attribute.
    js().call<void>("setAttrsAt", str(layer), str(batch));
  }
  StageSize measure(std::string_view id) override {
    val r = js().call<val>("measure", str(id));
    return {r["w"].as<double>(), r["h"].as<double>(), r["x"].as<double>(), r["y"].as<double>()};
  }

  // The token doubles as the TimerId. The reply carries nothing the timer needs, so the wrapper
  // ignores it. resolve() removes the entry before running it, which makes each timer fire once; a
  // repeating one has to be set again.
  TimerId setTimer(double ms, std::function<void()> fn) override {
    const auto t = wait([fn = std::move(fn)](const Reply&) { fn(); });
    js().call<void>("setTimer", t, ms);
    return t;
  }
  void clearTimer(TimerId id) override {
    // Erasing the callback is what cancels: an answer already on its way finds no token and is
    // dropped. JavaScript is told only when something was pending, so clearing a fired or unknown
    // id does nothing. The table does not record the kind of request, so the id must be one that
    // setTimer gave.
    if (waiting.erase(id)) js().call<void>("clearTimer", id);
  }
  TimerId requestFrame(std::function<void(double)> fn) override {
    // The frame's time comes as the reply's text, because textOrBytes turns the number into a
    // string, and is parsed back here. Text that holds no number gives 0.
    const auto t = wait([fn = std::move(fn)](const Reply& r) { fn(std::strtod(r.data.c_str(), nullptr)); });
    js().call<void>("requestFrame", t);
    return t;
  }
  void cancelFrame(TimerId id) override {
    // Same scheme as clearTimer, for ids from requestFrame.
    if (waiting.erase(id)) js().call<void>("cancelFrame", id);
  }
  double now() override { return js().call<double>("now"); }
  double epochMs() override { return js().call<double>("epochMs"); }
  int tzOffsetMinutes(double ms) override { return js().call<int>("tzOffsetMinutes", ms); }
  double random() override { return js().call<double>("random"); }

  std::optional<std::string> lsGet(std::string_view key) override {
    val v = js().call<val>("lsGet", str(key));
    // An answer that is not a string means no such entry, which keeps a missing key apart from one
    // stored with an empty value.
    if (!v.isString()) return std::nullopt;
    return v.as<std::string>();
  }
  void lsSet(std::string_view key, std::string_view value) override {
    js().call<void>("lsSet", str(key), str(value));
  }
  std::vector<std::string> lsKeys() override {
    // The keys arrive as one array and are copied, so the caller may remove entries while it walks
    // the result.
    return emscripten::vecFromJSArray<std::string>(js().call<val>("lsKeys"));
  }
  void lsRemove(std::string_view key) override { js().call<void>("lsRemove", str(key)); }

  void dbOpen(Callback done) override { async("dbOpen", std::move(done)); }
  void dbAll(Callback done) override { async("dbAll", std::move(done)); }
  void dbGet(std::string_view id, Callback done) override { async("dbGet", std::move(done), val(str(id))); }
  void dbPut(std::string_view rec, Callback done) override { async("dbPut", std::move(done), val(str(rec))); }
  void dbDelete(std::string_view id, Callback done) override {
    async("dbDelete", std::move(done), val(str(id)));
  }
  void storagePersist(Callback done) override { async("storagePersist", std::move(done)); }
  void storageEstimate(Callback done) override { async("storageEstimate", std::move(done)); }
  // The browser's script heap, where it tells it, plus this module's linear
  // memory: the projects and undo history live there, out of the heap's sight.
  std::optional<double> memoryUsed() override {
    val heap = js().call<val>("jsHeap");
    if (!heap.isNumber()) return std::nullopt;
    // The builtin counts WebAssembly pages of 65536 bytes: 256 pages add 16777216. That is the
    // memory's full extent, including parts the allocator holds free, and it does not go down,
    // since linear memory cannot shrink.
    return heap.as<double>() + static_cast<double>(__builtin_wasm_memory_size(0)) * 65536;
  }

  void pickFiles(std::string_view accept, bool multiple, Callback done) override {
    async("pickFiles", std::move(done), val(str(accept)), val(multiple));
  }
  void readFile(int index, Callback done) override { async("readFile", std::move(done), val(index)); }
  void download(std::string_view bytes, std::string_view mime, std::string_view name) override {
    // The bytes are copied first, as the browser may still read them after this call has returned.
    js().call<void>("download", bytesOf(bytes), str(mime), str(name));
  }
  std::string decodeText(std::string_view bytes, std::string_view enc) override {
    return js().call<std::string>("decodeText", bytesOf(bytes), str(enc));
  }
  void readWorkbook(std::string_view bytes, int maxRows, Callback done) override {
    async("readWorkbook", std::move(done), bytesOf(bytes), val(maxRows));
  }
  void resizeImage(std::string_view bytes, int side, double q, Callback done) override {
    async("resizeImage", std::move(done), bytesOf(bytes), val(side), val(q));
  }
  void svgToPng(std::string_view svg, int w, int h, Callback done) override {
    async("svgToPng", std::move(done), bytesOf(svg), val(w), val(h));
  }

  bool hasCrypto() override { return js().call<bool>("hasCrypto"); }
  std::string randomBytes(std::size_t n) override {
    // The count crosses as a JavaScript number, and the answer, when it is a Uint8Array, lands in
    // the string as raw bytes with no text decoding.
    return textOrBytes(js().call<val>("randomBytes", static_cast<double>(n)));
  }
  void deriveKey(std::string_view pw, std::string_view salt, int iter, Callback done) override {
    async("deriveKey", std::move(done), bytesOf(pw), bytesOf(salt), val(iter));
  }
  void aesEncrypt(std::string_view key, std::string_view iv, std::string_view plain, Callback done) override {
    // The key crosses as text while the IV and the data cross as bytes. Embind decodes a
    // std::string as UTF-8, so arbitrary binary would not survive here: the key has to be valid
    // text, the same that forgetKey takes.
    async("aesEncrypt", std::move(done), val(str(key)), bytesOf(iv), bytesOf(plain));
  }
  void aesDecrypt(std::string_view key, std::string_view iv, std::string_view sealed, Callback done) override {
    async("aesDecrypt", std::move(done), val(str(key)), bytesOf(iv), bytesOf(sealed));
  }
  void forgetKey(std::string_view key) override { js().call<void>("forgetKey", str(key)); }
  void deviceKey(Callback done) override { async("deviceKey", std::move(done)); }
  void sha256(std::string_view bytes, Callback done) override { async("sha256", std::move(done), bytesOf(bytes)); }

  std::uint32_t fetch(std::string_view req, Callback done) override {
    // Does what async() does, but keeps the token, since the caller needs it to name the request
    // in abortFetch.
    const auto t = wait(std::move(done));
    js().call<void>("async", std::string("fetch"), t, str(req));
    return t;
  }
  // The callback stays in the table, so it still runs if JavaScript answers for the aborted
  // request.
  void abortFetch(std::uint32_t id) override { js().call<void>("abortFetch", id); }
  void copyText(std::string_view text, Callback done) override {
    async("copyText", std::move(done), val(str(text)));
  }
  bool openTab(std::string_view html, bool print) override {
    return js().call<bool>("openTab", str(html), print);
  }
  bool confirm(std::string_view text) override { return js().call<bool>("confirm", str(text)); }
  bool matchMedia(std::string_view q) override { return js().call<bool>("matchMedia", str(q)); }
  void reload() override { js().call<void>("reload"); }
  void logError(std::string_view message) override { js().call<void>("logError", str(message)); }
};

// Static, because setHost keeps working with its address after boot() returns and resolve() reads
// its table directly.
WasmHost theHost;

// A browser call that threw: raised as a C++ exception at the engine's call
// site, so the guard reports it and the engine's own state unwinds cleanly.
[[noreturn]] void hostFailed(std::string message) {
  throw std::runtime_error("o navegador recusou uma operação: " + message);
}

void boot() {
  // The host is installed before init(), so that whatever init() reaches through it is already
  // there. The page calls boot before sending events.
  setHost(&theHost);
  init();
}

// The one entry point of every asynchronous answer.
void resolve(std::uint32_t token, bool ok, val data, std::string error) {
  auto it = theHost.waiting.find(token);
  if (it == theHost.waiting.end()) return;  // cancelled meanwhile
  // The callback is moved out and its entry erased before it runs. It may start new requests, and
  // an insertion can rehash the table and invalidate `it`. It also means that a second answer for
  // the same token is ignored.
  auto fn = std::move(it->second);
  theHost.waiting.erase(it);
  Reply r{ok, textOrBytes(data), std::move(error)};
  runGuarded([&] { fn(r); });
}

}  // namespace
}  // namespace cv

EMSCRIPTEN_BINDINGS(corvela) {
  using namespace emscripten;
  // Events cross by value as plain JavaScript objects. The quoted names are the property names the
  // page must use, and embind raises an error when one is missing, so a field added here has to be
  // added in the page too.
  value_object<cv::Event>("Event")
      .field("type", &cv::Event::type)
      .field("act", &cv::Event::act)
      .field("id", &cv::Event::id)
      .field("target", &cv::Event::target)
      .field("node", &cv::Event::node)
      .field("link", &cv::Event::link)
      .field("e", &cv::Event::e)
      .field("l", &cv::Event::l)
      .field("b", &cv::Event::b)
      .field("k", &cv::Event::k)
      .field("value", &cv::Event::value)
      .field("key", &cv::Event::key)
      .field("x", &cv::Event::x)
      .field("y", &cv::Event::y)
      .field("dx", &cv::Event::dx)
      .field("dy", &cv::Event::dy)
      .field("left", &cv::Event::left)
      .field("top", &cv::Event::top)
      .field("width", &cv::Event::width)
      .field("height", &cv::Event::height)
      .field("button", &cv::Event::button)
      .field("buttons", &cv::Event::buttons)
      .field("pointerId", &cv::Event::pointerId)
      .field("detail", &cv::Event::detail)
      .field("shift", &cv::Event::shift)
      .field("ctrl", &cv::Event::ctrl)
      .field("alt", &cv::Event::alt)
      .field("meta", &cv::Event::meta)
      .field("editing", &cv::Event::editing);
  function("boot", &cv::boot);
  function("dispatch", &cv::dispatch);
  function("resolve", &cv::resolve);
  function("hostFailed", &cv::hostFailed);
}
