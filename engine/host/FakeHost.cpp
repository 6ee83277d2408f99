/*
 * Stands in for the browser by recording what the engine asks and replying from data the test
 * sets. Document calls append to patches and, where there is state to keep, update the last value
 * at once. Timers, frames and replies become entries in jobs_, which runNext takes in order of due
 * time while settle and advance drive it. Asynchronous calls work out their reply immediately but
 * hand it over through that queue, so a callback never runs inside the call that received it.
 * Store calls fail until dbOpen has succeeded.
 */
#include "host/FakeHost.hpp"

#include <algorithm>
#include <cmath>

#include "core/json.hpp"
#include "core/unicode.hpp"
#ifdef CORVELA_NATIVE_CRYPTO
#include "host/NativeCrypto.hpp"
#endif
#include "ui/shell.hpp"

namespace cv {

namespace {
// Nested calls build longer keys: key2("attr", key2("a", "b")) gives "attr a b", so patch lines
// and map keys share one form.
std::string key2(std::string_view a, std::string_view b) {
  std::string k(a);
  k += ' ';
  k += b;
  return k;
}
Reply fail(std::string msg) { return Reply{false, {}, std::move(msg)}; }
constexpr std::string_view kUnscripted = "sem resposta programada";
}  // namespace

// --- Driving the clock -------------------------------------------------------

bool FakeHost::runNext(double until) {
  // The list is unsorted, so the earliest job is searched for at every step. Jobs due at the same
  // moment run in the order they were queued.
  auto it = std::min_element(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  if (it == jobs_.end() || it->due > until) return false;
  // The job leaves the list before it runs, because its callback may add or cancel jobs and so
  // invalidate the iterator.
  Job job = std::move(*it);
  jobs_.erase(it);
  // A job whose due time has already passed must not turn the clock back.
  clock = std::max(clock, job.due);
  runGuarded(job.run);  // as the page does: a failing completion never escapes
  return true;
}

void FakeHost::settle() {
  // Includes replies and zero-delay timers queued by the callbacks it runs.
  while (runNext(clock)) {
  }
}

void FakeHost::advance(double ms) {
  // Fixed up front, since runNext moves the clock. From 10, advance(20) runs a timer due at 15; if
  // that sets another for 10 ms later, it runs at 25, and the clock ends at 30.
  const double until = clock + ms;
  while (runNext(until)) {
  }
  clock = until;
}

// Counts queued frames and replies as well as timers.
std::size_t FakeHost::pendingTimers() const { return jobs_.size(); }

void FakeHost::answer(Callback done, Reply r) {
  // Due now, so the next settle delivers it. Id 0 marks a job that no timer id refers to.
  jobs_.push_back({clock, order_++, 0, false, [done = std::move(done), r = std::move(r)] { done(r); }});
}

// --- Document ------------------------------------------------------------------

void FakeHost::setHtml(std::string_view id, std::string_view markup) {
  // The patch names just the element; the markup itself is read from html.
  patches.push_back(key2("html", id));
  html[std::string(id)] = markup;
}
void FakeHost::setAttr(std::string_view id, std::string_view name, std::string_view value) {
  patches.push_back(key2("attr", key2(id, name)) + "=" + std::string(value));
  attrs[key2(id, name)] = value;
}
void FakeHost::removeAttr(std::string_view id, std::string_view name) {
  patches.push_back(key2("unattr", key2(id, name)));
  attrs.erase(key2(id, name));
}
void FakeHost::setClass(std::string_view id, std::string_view cls, bool on) {
  patches.push_back(key2(on ? "class+" : "class-", key2(id, cls)));
  // Switching off stores false instead of erasing, so a test can tell a class turned off from one
  // never touched.
  classes[key2(id, cls)] = on;
}
void FakeHost::setStyle(std::string_view id, std::string_view prop, std::string_view value) {
  patches.push_back(key2("style", key2(id, prop)) + "=" + std::string(value));
  styles[key2(id, prop)] = value;
}
void FakeHost::moveLayer(std::string_view id, std::string_view transform) {
  patches.push_back(key2("layer", id) + "=" + std::string(transform));
  layers[std::string(id)] = transform;
}
void FakeHost::setValue(std::string_view id, std::string_view value) {
  patches.push_back(key2("value", id));
  values[std::string(id)] = value;
}
void FakeHost::focus(std::string_view id) {
  patches.push_back(key2("focus", id));
  focused = id;
}
void FakeHost::setClassAt(std::string_view layer, std::string_view dataId, std::string_view cls,
                          bool on) {
  // The joined path serves as the id: layer "nodes" and data-id "e1" log as "class+ nodes/e1 sel".
  setClass(std::string(layer) + "/" + std::string(dataId), cls, on);
}
void FakeHost::setAttrAt(std::string_view layer, std::string_view dataId, std::string_view name,
                         std::string_view value) {
  setAttr(std::string(layer) + "/" + std::string(dataId), name, value);
}
void FakeHost::focusFirst(std::string_view id) {
  patches.push_back(key2("focusFirst", id));
  // The inner element is not looked up; the suffix tells this apart from focus on the element
  // itself.
  focused = std::string(id) + " first";
}
void FakeHost::selectText(std::string_view id) { patches.push_back(key2("select", id)); }
void FakeHost::capturePointer(std::string_view id, int pointerId) {
  patches.push_back(key2("capture", id) + " " + std::to_string(pointerId));
}
void FakeHost::setHtmlAt(std::string_view layer, std::string_view dataId, std::string_view markup) {
  patches.push_back(key2("htmlAt", std::string(layer) + "/" + std::string(dataId)));
  std::string& s = html[std::string(layer)];
  // The layer's children are elements; find the one with that data-id at depth 0.
  const std::string mark = "data-id=\"" + std::string(dataId) + "\"";
  // Tags are counted, not parsed: elements must be closed or self-closing, and attribute values
  // must hold no bare angle brackets. If no child matches, the markup stays as it was, though the
  // patch is already recorded.
  std::size_t i = 0, start = std::string::npos;
  int depth = 0;
  while ((i = s.find('<', i)) != std::string::npos) {
    const std::size_t close = s.find('>', i);
    if (close == std::string::npos) return;
    const std::string_view tag(s.data() + i, close - i + 1);
    if (tag.starts_with("</")) {
      // Since start is set at depth 0, the first return to depth 0 is the end of that same
      // element.
      if (--depth == 0 && start != std::string::npos) {
        s.replace(start, close + 1 - start, markup);
        return;
      }
    } else if (!tag.ends_with("/>")) {
      // Tested before depth grows, so a nested element with the same data-id is passed over.
      if (depth == 0 && tag.find(mark) != std::string_view::npos) start = i;
      ++depth;
    } else if (depth == 0 && tag.find(mark) != std::string_view::npos) {
      // A self-closing child is complete in one tag, so it is replaced here and depth does not
      // change.
      s.replace(i, close + 1 - i, markup);
      return;
    }
    i = close + 1;
  }
}
void FakeHost::setAttrsAt(std::string_view layer, std::string_view batch) {
  patches.push_back(key2("attrs", layer));
  // Records are split by \x1e and their fields by \x1f: data-id, inner child name, attribute name,
  // value. Capping at the size lets the last record go without a separator. On layer "nodes", the
  // fields n1, empty, x, 5 set "nodes/n1 x" to 5; with child "label" the key is "nodes/n1/label
  // x".
  while (!batch.empty()) {
    const std::size_t end = std::min(batch.find('\x1e'), batch.size());
    std::string_view rec = batch.substr(0, end);
    batch.remove_prefix(std::min(end + 1, batch.size()));
    std::string_view f[4];
    for (int i = 0; i < 3; ++i) {
      const std::size_t us = std::min(rec.find('\x1f'), rec.size());
      f[i] = rec.substr(0, us);
      rec.remove_prefix(std::min(us + 1, rec.size()));
    }
    // The value takes the rest of the record, so it may itself contain \x1f.
    f[3] = rec;
    std::string el = std::string(layer) + "/" + std::string(f[0]);
    if (!f[1].empty()) el += "/" + std::string(f[1]);
    attrs[key2(el, f[2])] = f[3];
  }
}
StageSize FakeHost::measure(std::string_view id) {
  auto it = sizes.find(std::string(id));
  // An element the test gave no size measures 1200 by 800.
  return it == sizes.end() ? StageSize{1200, 800} : it->second;
}

// --- Timers, frames, randomness -----------------------------------------------

TimerId FakeHost::setTimer(double ms, std::function<void()> fn) {
  TimerId id = nextId_++;
  // A negative delay counts as zero, and even then the callback waits for the clock to be driven.
  jobs_.push_back({clock + std::max(0.0, ms), order_++, id, false, std::move(fn)});
  return id;
}
void FakeHost::clearTimer(TimerId id) {
  // Replies carry id 0, so without the last test clearTimer(0) would drop them all. Frames are
  // left to cancelFrame.
  std::erase_if(jobs_, [id](const Job& j) { return j.id == id && !j.frame && id != 0; });
}
TimerId FakeHost::requestFrame(std::function<void(double)> fn) {
  TimerId id = nextId_++;
  // Frames come at the next 16 ms tick of the virtual clock.
  const double due = (static_cast<long long>(clock / 16) + 1) * 16.0;
  jobs_.push_back({due, order_++, id, true, [this, fn = std::move(fn)] { fn(clock); }});
  return id;
}
void FakeHost::cancelFrame(TimerId id) {
  std::erase_if(jobs_, [id](const Job& j) { return j.id == id && j.frame; });
}
double FakeHost::random() {
  // splitmix64: a fixed sequence, so tests are repeatable.
  std::uint64_t z = (seed += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // The top 53 bits divided by 2^53 give a value from 0 up to, but not including, 1.
  return static_cast<double>(z >> 11) / 9007199254740992.0;
}
std::string FakeHost::randomBytes(std::size_t n) {
  std::string out(n, '\0');
  // Draws on the same sequence as random(), so each byte taken shifts later random() results.
  for (auto& c : out) c = static_cast<char>(static_cast<int>(random() * 256));
  return out;
}

// --- Local storage -------------------------------------------------------------

std::optional<std::string> FakeHost::lsGet(std::string_view key) {
  // A broken storage reads just like a missing key.
  if (lsBroken) return std::nullopt;
  auto it = local.find(std::string(key));
  if (it == local.end()) return std::nullopt;
  return it->second;
}
void FakeHost::lsSet(std::string_view key, std::string_view value) {
  if (!lsBroken) local[std::string(key)] = value;
}
void FakeHost::lsRemove(std::string_view key) {
  if (!lsBroken) local.erase(std::string(key));
}
std::vector<std::string> FakeHost::lsKeys() {
  std::vector<std::string> out;
  if (!lsBroken)
    for (const auto& [k, v] : local) out.push_back(k);
  return out;
}

// --- Project store -------------------------------------------------------------

void FakeHost::dbOpen(Callback done) {
  // Takes effect at once, before the reply is delivered; a later refused open closes the store
  // again.
  dbOpen_ = !dbRefused;
  answer(std::move(done), dbRefused ? fail("IndexedDB recusado") : Reply{true, "true", {}});
}
void FakeHost::dbAll(Callback done) {
  if (!dbOpen_) return answer(std::move(done), fail("banco fechado"));
  std::string out = "[";
  for (const auto& [id, rec] : store) {
    // A length above 1 means a record already follows the bracket. Records are pasted in as
    // stored, in id order, and an empty store gives "[]".
    if (out.size() > 1) out += ',';
    out += rec;
  }
  out += ']';
  answer(std::move(done), Reply{true, out, {}});
}
void FakeHost::dbGet(std::string_view id, Callback done) {
  if (!dbOpen_) return answer(std::move(done), fail("banco fechado"));
  auto it = store.find(std::string(id));
  // A missing record is a success holding null, not an error.
  answer(std::move(done), Reply{true, it == store.end() ? "null" : it->second, {}});
}
void FakeHost::dbPut(std::string_view recordJson, Callback done) {
  if (!dbOpen_) return answer(std::move(done), fail("banco fechado"));
  // Called before the failure check, so a test also sees writes that are then refused.
  if (onDbPut) onDbPut(recordJson);
  if (dbFailWrites) return answer(std::move(done), fail("QuotaExceededError"));
  // The key comes from the record's own id member; a record with the same id is replaced.
  auto id = jsonMemberText(recordJson, "id");
  if (!id) return answer(std::move(done), fail("registro sem id"));
  store[*id] = recordJson;
  answer(std::move(done), Reply{true, {}, {}});
}
void FakeHost::dbDelete(std::string_view id, Callback done) {
  if (!dbOpen_) return answer(std::move(done), fail("banco fechado"));
  // Deleting an id that is not stored also succeeds.
  store.erase(std::string(id));
  answer(std::move(done), Reply{true, {}, {}});
}
void FakeHost::storagePersist(Callback done) { answer(std::move(done), Reply{true, "true", {}}); }
void FakeHost::storageEstimate(Callback done) {
  std::size_t usage = 0;
  for (const auto& [id, rec] : store) usage += rec.size();
  answer(std::move(done),
         Reply{true, "{\"usage\":" + std::to_string(usage) + ",\"quota\":1000000000}", {}});
}

// --- Files, text, images ---------------------------------------------------------

void FakeHost::pickFiles(std::string_view accept, bool multiple, Callback done) {
  // Without a script the reply is an empty list, where the other file services fail.
  answer(std::move(done), onPick ? onPick(accept, multiple) : Reply{true, "[]", {}});
}
void FakeHost::readFile(int index, Callback done) {
  answer(std::move(done), onReadFile ? onReadFile(index) : fail(std::string(kUnscripted)));
}
void FakeHost::download(std::string_view bytes, std::string_view mime, std::string_view name) {
  downloads.push_back({std::string(bytes), std::string(mime), std::string(name)});
}
std::string FakeHost::decodeText(std::string_view bytes, std::string_view encoding) {
  // Any label other than exactly "windows-1252" is read as UTF-8.
  return encoding == "windows-1252" ? decodeWindows1252(bytes) : decodeUtf8Lossy(bytes);
}
void FakeHost::readWorkbook(std::string_view bytes, int maxRows, Callback done) {
  // The limit is just noted for the test; the script does not receive it, so the reply is not cut
  // to it.
  workbookRows = maxRows;
  answer(std::move(done), onWorkbook ? onWorkbook(bytes) : fail(std::string(kUnscripted)));
}
void FakeHost::resizeImage(std::string_view bytes, int side, double, Callback done) {
  answer(std::move(done), onResize ? onResize(bytes, side) : fail(std::string(kUnscripted)));
}
void FakeHost::svgToPng(std::string_view svg, int w, int h, Callback done) {
  pngAsks.push_back({std::string(svg), w, h});
  answer(std::move(done), onSvgToPng ? onSvgToPng(svg, w, h) : fail(std::string(kUnscripted)));
}

// --- Crypto ------------------------------------------------------------------------

#ifdef CORVELA_NATIVE_CRYPTO
bool FakeHost::hasCrypto() { return !cryptoOff; }

void FakeHost::deriveKey(std::string_view password, std::string_view salt, int iterations,
                         Callback done) {
  if (cryptoOff) return answer(std::move(done), fail("Web Crypto ausente"));
  if (iterations < 1) return answer(std::move(done), fail("OperationError"));
  // The engine receives a handle such as "k1" while the bytes stay in keys. The counter never goes
  // back, so a forgotten handle is not reused, and it also counts derivations answered by
  // fixedKey.
  const std::string handle = "k" + std::to_string(++derivations);
  keys[handle] = fixedKey ? *fixedKey : crypto::pbkdf2Sha256(password, salt, iterations);
  answer(std::move(done), Reply{true, handle, {}});
}
void FakeHost::aesEncrypt(std::string_view keyHandle, std::string_view iv, std::string_view plain,
                          Callback done) {
  auto k = keys.find(std::string(keyHandle));
  // A forgotten or unknown handle and an empty iv give the same error.
  if (k == keys.end() || iv.empty()) return answer(std::move(done), fail("OperationError"));
  answer(std::move(done), Reply{true, crypto::aesGcmSeal(k->second, iv, plain), {}});
}
void FakeHost::aesDecrypt(std::string_view keyHandle, std::string_view iv, std::string_view sealed,
                          Callback done) {
  auto k = keys.find(std::string(keyHandle));
  if (k == keys.end() || iv.empty()) return answer(std::move(done), fail("OperationError"));
  auto plain = crypto::aesGcmOpen(k->second, iv, sealed);
  // When aesGcmOpen returns no plaintext, the caller sees the same error as for a missing handle.
  answer(std::move(done), plain ? Reply{true, std::move(*plain), {}} : fail("OperationError"));
}
void FakeHost::forgetKey(std::string_view keyHandle) { keys.erase(std::string(keyHandle)); }
void FakeHost::deviceKey(Callback done) {
  if (cryptoOff || deviceRefused) return answer(std::move(done), fail("NotAllowedError"));
  if (!deviceKeyBytes) deviceKeyBytes = randomBytes(32);
  // Put back on every call, so the handle works again after forgetKey.
  keys["device"] = *deviceKeyBytes;
  answer(std::move(done), Reply{true, "device", {}});
}
void FakeHost::sha256(std::string_view bytes, Callback done) {
  if (cryptoOff) return answer(std::move(done), fail("Web Crypto ausente"));
  answer(std::move(done), Reply{true, crypto::sha256(bytes), {}});
}
#else
// The WebAssembly test build has no OpenSSL: a page without Web Crypto.
bool FakeHost::hasCrypto() { return false; }
void FakeHost::deriveKey(std::string_view, std::string_view, int, Callback done) {
  answer(std::move(done), fail("Web Crypto ausente"));
}
void FakeHost::aesEncrypt(std::string_view, std::string_view, std::string_view, Callback done) {
  answer(std::move(done), fail("Web Crypto ausente"));
}
void FakeHost::aesDecrypt(std::string_view, std::string_view, std::string_view, Callback done) {
  answer(std::move(done), fail("Web Crypto ausente"));
}
void FakeHost::forgetKey(std::string_view) {}
void FakeHost::deviceKey(Callback done) { answer(std::move(done), fail("Web Crypto ausente")); }
void FakeHost::sha256(std::string_view, Callback done) { answer(std::move(done), fail("Web Crypto ausente")); }
#endif

// --- Network, clipboard, tab, media --------------------------------------------

std::uint32_t FakeHost::fetch(std::string_view requestJson, Callback done) {
  TimerId id = nextId_++;
  // Shared by the reply job and abortFetch. Whichever first removes the id from fetches_ gets to
  // call it, so the callback runs at most once.
  auto cb = std::make_shared<Callback>(std::move(done));
  fetches_[id] = cb;
  requests.emplace_back(requestJson);
  // The script runs when the request is made; fetchAfter delays just the delivery of its reply.
  Reply r = onFetch ? onFetch(requestJson) : fail(std::string(kUnscripted));
  // With an infinite delay no job is queued, and the request stays open until it is aborted.
  if (std::isfinite(fetchAfter))
    jobs_.push_back({clock + fetchAfter, order_++, 0, false, [this, id, cb, r] {
                       if (fetches_.erase(id)) (*cb)(r);
                     }});
  return id;
}
void FakeHost::abortFetch(std::uint32_t id) {
  auto it = fetches_.find(id);
  // An id already answered or aborted does nothing and is not recorded in aborts.
  if (it == fetches_.end()) return;
  aborts.push_back(id);
  auto cb = it->second;
  fetches_.erase(it);
  // The abort is reported through the queue too. The original reply job stays queued, finds its id
  // gone and does nothing.
  answer([cb](const Reply& r) { (*cb)(r); }, fail(std::string(kFetchAbort)));
}
void FakeHost::copyText(std::string_view text, Callback done) {
  copied.emplace_back(text);
  answer(std::move(done), Reply{true, {}, {}});
}
bool FakeHost::openTab(std::string_view page, bool) {
  // A blocked tab is not recorded in tabs.
  if (refuseTabs) return false;
  tabs.emplace_back(page);
  return true;
}
bool FakeHost::confirm(std::string_view text) {
  confirms.emplace_back(text);
  return onConfirm ? onConfirm(text) : true;
}
bool FakeHost::matchMedia(std::string_view query) {
  auto it = media.find(std::string(query));
  // A query the test did not list does not match.
  return it != media.end() && it->second;
}

}  // namespace cv
