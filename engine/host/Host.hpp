// The engine's only window on its platform. In the page these services are the
// browser's (web/src/host.ts through engine/host/wasm_main.cpp); in native tests
// they are FakeHost's. The engine never calls a browser or OS API any other way.
//
// Asynchronous services take a continuation. It runs later, from the host's
// single completion entry point, never inside the call that requested it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

// The outcome of an asynchronous platform operation. `data` holds the answer:
// JSON text for structured answers, raw bytes for file and crypto answers.
struct Reply {
  bool ok = false;
  std::string data;
  std::string error;  // the platform's message when !ok
};
using Callback = std::function<void(const Reply&)>;
using TimerId = std::uint32_t;

// One file chosen in the picker.
struct PickedFile {
  std::string name;
  std::string type;  // MIME type as the browser reports it
  double size = 0;
  int index = 0;     // its place in the pick, for readFile
};

inline constexpr std::string_view kNoWorkbookReader = "workbook reader unavailable";
inline constexpr std::string_view kFetchAbort = "abort";        // aborted by the caller
inline constexpr std::string_view kFetchPolicy = "policy";      // address not allowed
inline constexpr std::string_view kFetchOversize = "oversize";  // body above kFetchMaxBytes
inline constexpr std::size_t kFetchMaxBytes = 16u << 20;

struct StageSize {
  double w = 0, h = 0;
  double x = 0, y = 0;  // left and top, in client coordinates
};

struct Host {
  virtual ~Host() = default;

  // --- Document: patches applied synchronously, in call order; elements are
  // named by id, the empty id naming the root element -----------------------
  virtual void setHtml(std::string_view id, std::string_view html) = 0;
  // False for a host that shows no document (the command-line tool): the
  // map's markup, which only the document uses, is then not built.
  virtual bool hasDocument() { return true; }
  virtual void setAttr(std::string_view id, std::string_view name, std::string_view value) = 0;
  virtual void removeAttr(std::string_view id, std::string_view name) = 0;
  virtual void setClass(std::string_view id, std::string_view cls, bool on) = 0;
  virtual void setStyle(std::string_view id, std::string_view prop, std::string_view value) = 0;
  // Moves an element as one painted picture by a CSS transform that the
  // browser's compositor applies without drawing the element again (a plain
  // style change would lay out and layer its whole content anew each frame);
  // an empty transform puts it back in the same frame.
  virtual void moveLayer(std::string_view id, std::string_view transform) = 0;
  virtual void setValue(std::string_view id, std::string_view value) = 0;  // form controls
  virtual void focus(std::string_view id) = 0;
  // Focuses, inside an element, the first control with the autofocus
  // attribute, or else the first field (a text input, select or text area).
  virtual void focusFirst(std::string_view id) = 0;
  virtual void selectText(std::string_view id) = 0;  // of a text input
  // Sends a pointer's further events to an element until it is released; a
  // refusal is ignored.
  virtual void capturePointer(std::string_view id, int pointerId) = 0;
  // Drawn map elements: the child of a layer whose data-id is `dataId`.
  virtual void setClassAt(std::string_view layer, std::string_view dataId, std::string_view cls,
                          bool on) = 0;
  virtual void setAttrAt(std::string_view layer, std::string_view dataId, std::string_view name,
                         std::string_view value) = 0;
  // Replaces a drawn map element by the markup of one element.
  virtual void setHtmlAt(std::string_view layer, std::string_view dataId, std::string_view markup) = 0;
  // Many attribute changes on drawn map elements in one step (a drag frame).
  // `batch` holds records: dataId US child US name US value RS (US '\x1f',
  // RS '\x1e'); `child` is the index of an element inside the drawn one, or
  // empty for the drawn element itself.
  virtual void setAttrsAt(std::string_view layer, std::string_view batch) = 0;
  virtual StageSize measure(std::string_view id) = 0;  // client size and place of an element
  virtual StageSize windowSize() = 0;

  // --- Timers, frames and clock ---------------------------------------------
  virtual TimerId setTimer(double ms, std::function<void()> fn) = 0;
  virtual void clearTimer(TimerId id) = 0;
  virtual TimerId requestFrame(std::function<void(double now)> fn) = 0;
  virtual void cancelFrame(TimerId id) = 0;
  virtual double now() = 0;      // high-resolution milliseconds since page start
  virtual double epochMs() = 0;  // wall clock, milliseconds since 1970 UTC
  // Minutes to add to UTC for local time at that instant (Brasília: -180).
  virtual int tzOffsetMinutes(double epochMs) = 0;
  virtual double random() = 0;  // uniform in [0, 1)

  // --- Local storage: reads and writes may fail and are then ignored --------
  virtual std::optional<std::string> lsGet(std::string_view key) = 0;
  virtual void lsSet(std::string_view key, std::string_view value) = 0;
  virtual void lsRemove(std::string_view key) = 0;
  // Every key stored for the page's origin; empty when storage is refused.
  virtual std::vector<std::string> lsKeys() = 0;

  // --- Project store (IndexedDB "corvela" v1, store "projects" by id) ------
  // dbOpen answers ok=false when the browser refuses the database.
  virtual void dbOpen(Callback done) = 0;
  virtual void dbAll(Callback done) = 0;  // JSON array of records
  virtual void dbGet(std::string_view id, Callback done) = 0;  // record or "null"
  virtual void dbPut(std::string_view recordJson, Callback done) = 0;
  virtual void dbDelete(std::string_view id, Callback done) = 0;

  // --- Storage manager: both may be missing (ok=false) ----------------------
  virtual void storagePersist(Callback done) = 0;   // "true" / "false"
  virtual void storageEstimate(Callback done) = 0;  // {"usage":n,"quota":n}
  // Bytes of memory the page uses (script heap and the engine's own memory,
  // where projects and undo history live); none where the browser keeps its
  // heap size to itself.
  virtual std::optional<double> memoryUsed() = 0;

  // --- Files in and out -----------------------------------------------------
  // Opens the picker; answers the chosen files as JSON [{name,type,size}],
  // or an empty list when the pick is cancelled (if the browser tells).
  virtual void pickFiles(std::string_view accept, bool multiple, Callback done) = 0;
  virtual void readFile(int index, Callback done) = 0;  // bytes of a picked file
  virtual void download(std::string_view bytes, std::string_view mime, std::string_view name) = 0;

  // --- Text -----------------------------------------------------------------
  // "utf-8" marks bad bytes with U+FFFD; "windows-1252" maps every byte.
  virtual std::string decodeText(std::string_view bytes, std::string_view encoding) = 0;

  // --- Workbooks (.xlsx, .xls, .xlsm, .ods, spreadsheet markup): every sheet
  // as rows of raw cell values, JSON {"SheetNames":[…],"Sheets":{name:[[cell,
  // …],…]},"Info":{name:{"rows":n,"cut":bool,"merges":[[r1,c1,r2,c2],…]}},
  // "date1904":bool}. Rows and columns start at the first cell present and
  // merged ranges count from there; blank rows are kept. Numbers stay
  // numbers, empty cells are "", a date cell is {"$date":"YYYY-MM-DD"}, the
  // calendar day the browser shows for it. A sheet of more than `maxRows`
  // rows is cut: no rows, its size in "rows". When the reader itself can't
  // run the answer is ok=false with the error kNoWorkbookReader.
  virtual void readWorkbook(std::string_view bytes, int maxRows, Callback done) = 0;

  // --- Images and canvas ----------------------------------------------------
  // Square-cropped, never enlarged JPEG of at most `side` pixels.
  virtual void resizeImage(std::string_view bytes, int side, double quality, Callback done) = 0;
  virtual void svgToPng(std::string_view svg, int width, int height, Callback done) = 0;

  // --- Web Crypto -----------------------------------------------------------
  // False when the page has no Web Crypto (an insecure context, an old
  // browser): nothing protected can be written or read then.
  virtual bool hasCrypto() = 0;
  virtual std::string randomBytes(std::size_t n) = 0;
  // Derives an AES-256-GCM key by PBKDF2-HMAC-SHA-256 and keeps it in the
  // platform (not exportable); answers the key's handle as text. aesEncrypt
  // answers the ciphertext followed by the 16-byte tag; aesDecrypt takes that
  // and fails when the tag does not verify. A key lives until forgetKey.
  virtual void deriveKey(std::string_view password, std::string_view salt, int iterations,
                         Callback done) = 0;
  virtual void aesEncrypt(std::string_view keyHandle, std::string_view iv, std::string_view plain,
                          Callback done) = 0;
  virtual void aesDecrypt(std::string_view keyHandle, std::string_view iv, std::string_view sealed,
                          Callback done) = 0;
  virtual void forgetKey(std::string_view keyHandle) = 0;
  // The handle of this browser profile's own AES-256-GCM key: made on first
  // use, not exportable, kept by the platform (in the page, a CryptoKey in an
  // IndexedDB database of its own). ok=false when the platform refuses.
  virtual void deviceKey(Callback done) = 0;
  // SHA-256 of the bytes: answers the 32-byte digest.
  virtual void sha256(std::string_view bytes, Callback done) = 0;

  // --- Network: JSON request {url, method, headers, body}; answers
  // {status, body}. Abortable; a timeout is the caller's timer. No cookies,
  // no referrer, redirects not followed; https addresses, or plain http on
  // this computer's loopback only. A failure's error is one of the kFetch*
  // codes below, or the platform's message when the connection failed.
  virtual std::uint32_t fetch(std::string_view requestJson, Callback done) = 0;
  virtual void abortFetch(std::uint32_t id) = 0;

  // --- Clipboard, tab and print --------------------------------------------
  virtual void copyText(std::string_view text, Callback done) = 0;
  // Opens an HTML document in a new tab; false when the browser blocks it.
  virtual bool openTab(std::string_view html, bool print) = 0;
  // The browser's own yes/no question (window.confirm): blocks until answered.
  virtual bool confirm(std::string_view text) = 0;

  // --- Media queries, reload, console ---------------------------------------
  virtual bool matchMedia(std::string_view query) = 0;
  virtual void reload() = 0;
  virtual void logError(std::string_view message) = 0;
};

// The host the engine talks to. Set once at start (or per test).
Host& host();
void setHost(Host* h);

}  // namespace cv
