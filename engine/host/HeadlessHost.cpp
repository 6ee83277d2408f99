/*
 * Serves the engine's platform calls inside one process: storage and keys live in maps, picked
 * files are read from disk, and downloads and toast texts are collected for the caller. Calls that
 * take a callback do their work at once and queue just the reply, through answer(), in the same
 * job list as timers and frames. That list moves only while run() plays it, so a callback hears
 * nothing before then. A change to the store is therefore visible to the next call even before its
 * own reply is delivered.
 */
#include "host/HeadlessHost.hpp"

#ifdef CORVELA_RSVG
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "core/json.hpp"
#include "core/unicode.hpp"
#include "host/NativeCrypto.hpp"
#include "ui/shell.hpp"

namespace cv {

namespace {

Reply fail(std::string msg) { return Reply{false, {}, std::move(msg)}; }

// The engine writes a record's id first: read it there rather than parse a
// project of many megabytes; any other record is parsed whole.
std::optional<std::string> recordId(std::string_view json) {
  constexpr std::string_view head = "{\"id\":\"";
  // For {"id":"p1",… the head is 7 characters and the closing quote is at 9, so the id is the 2
  // characters between.
  if (json.starts_with(head)) {
    const std::string_view id = json.substr(head.size(), json.find('"', head.size()) - head.size());
    // With no closing quote the view runs to the end of the text and the size test rejects it. A
    // backslash may mean an escaped quote cut the id short. Both cases, and an empty id, go to the
    // full lookup.
    if (!id.empty() && head.size() + id.size() < json.size() && id.find('\\') == std::string_view::npos)
      return std::string(id);
  }
  return jsonMemberText(json, "id");
}

// The text of a toast's markup: tags dropped, the escapes of esc() undone.
std::string textOf(std::string_view html) {
  std::string out;
  bool tag = false;
  for (char c : html) {
    // An unclosed '<' drops the rest of the text, and a bare '>' is dropped too.
    if (c == '<') tag = true;
    else if (c == '>') tag = false;
    else if (!tag) out += c;
  }
  // &amp; has to come last: undone first, it would turn &amp;lt; into &lt; and then into '<',
  // where the text meant was &lt;.
  static const std::pair<std::string_view, std::string_view> kEsc[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  // Stepping past the replacement keeps it from being read again: &amp;amp; gives &amp;, not a
  // lone '&'.
  for (auto [from, to] : kEsc)
    for (std::size_t i = 0; (i = out.find(from, i)) != std::string::npos; i += to.size()) out.replace(i, from.size(), to);
  return out;
}

}  // namespace

// --- Clock -----------------------------------------------------------------------

void HeadlessHost::run(double horizonMs) {
  // Fixed on entry, so a timer that keeps setting itself again can't hold the loop forever. From
  // clock 0 with the default horizon, one repeating every 25000 ms plays at 25000 and 50000; the
  // job due at 75000 stays queued and the clock rests at 50000.
  const double until = clock_ + horizonMs;
  for (;;) {
    auto it = std::min_element(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) {
      // Jobs due at the same instant run in the order they were queued.
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (it == jobs_.end() || it->due > until) return;
    // Taken out of the list before it runs: the job may add or cancel others, which would
    // invalidate the iterator.
    Job job = std::move(*it);
    jobs_.erase(it);
    clock_ = std::max(clock_, job.due);
    runGuarded(job.run);
  }
}

// Due at the current clock, behind whatever is already queued for that instant. Its id is 0, which
// clearTimer() refuses, so a pending reply can't be cancelled.
void HeadlessHost::answer(Callback done, Reply r) {
  jobs_.push_back({clock_, order_++, 0, false, [done = std::move(done), r = std::move(r)] { done(r); }});
}

TimerId HeadlessHost::setTimer(double ms, std::function<void()> fn) {
  const TimerId id = nextId_++;
  // A negative delay counts as zero. Even then the function waits for run() to reach it and isn't
  // called from here.
  jobs_.push_back({clock_ + std::max(0.0, ms), order_++, id, false, std::move(fn)});
  return id;
}
void HeadlessHost::clearTimer(TimerId id) {
  // Timers and frames draw ids from one counter, and the frame flag keeps each cancel call to its
  // own kind. An id that has already run matches nothing.
  std::erase_if(jobs_, [id](const Job& j) { return j.id == id && !j.frame && id != 0; });
}
TimerId HeadlessHost::requestFrame(std::function<void(double)> fn) {
  const TimerId id = nextId_++;
  // The next multiple of 16 strictly after the clock: 0 gives 16, 16 gives 32 and 20 gives 32. A
  // frame that requests another thus moves time forward, and frames requested within one step
  // share a due time.
  const double due = (static_cast<long long>(clock_ / 16) + 1) * 16.0;
  jobs_.push_back({due, order_++, id, true, [this, fn = std::move(fn)] { fn(clock_); }});
  return id;
}
void HeadlessHost::cancelFrame(TimerId id) {
  std::erase_if(jobs_, [id](const Job& j) { return j.id == id && j.frame; });
}

double HeadlessHost::epochMs() {
  // Held at the instant given, whatever timers the run played before: a
  // report of --data-hora 14:30 says it was made at 14:30:00.
  if (epochFixed) return *epochFixed;
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

int HeadlessHost::tzOffsetMinutes(double ms) {
  // With a fixed instant the zone is fixed too, whatever `ms` is asked about.
  if (epochFixed) return tzFixed;
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm local{}, utc{};
#ifdef _WIN32
  localtime_s(&local, &t);
  gmtime_s(&utc, &t);
#else
  localtime_r(&t, &local);
  gmtime_r(&t, &utc);
#endif
  // mktime reads both values as local time, so their difference is the zone's offset: 09:00 local
  // against 12:00 UTC gives -180. Clearing the daylight flag on both keeps a summer hour inside
  // that difference instead of letting mktime take it out.
  local.tm_isdst = 0;
  utc.tm_isdst = 0;
  return static_cast<int>(std::difftime(std::mktime(&local), std::mktime(&utc)) / 60);
}

double HeadlessHost::random() {
  // The state advances once per call, so the values depend only on how many calls came before; one
  // extra draw shifts those that follow.
  std::uint64_t z = (seed_ += 0x9e3779b97f4a7c15ull);  // splitmix64
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // stays below 1.
  return static_cast<double>(z >> 11) / 9007199254740992.0;
}

// --- Document and console ------------------------------------------------------------

void HeadlessHost::setHtml(std::string_view id, std::string_view html) {
  // Each call adds an entry, so markup without text leaves an empty message.
  if (id == "toast") messages.push_back(textOf(html));
}
void HeadlessHost::logError(std::string_view message) { std::cerr << message << '\n'; }
// Doesn't wait for input: the reply is answerYes, and both question and reply are written to the
// error stream.
bool HeadlessHost::confirm(std::string_view text) {
  std::cerr << text << (answerYes ? " — sim\n" : " — não\n");
  return answerYes;
}

// --- Storage in memory -----------------------------------------------------------------

std::optional<std::string> HeadlessHost::lsGet(std::string_view key) {
  auto it = local_.find(std::string(key));
  if (it == local_.end()) return std::nullopt;
  return it->second;
}
void HeadlessHost::lsSet(std::string_view key, std::string_view value) { local_[std::string(key)] = value; }
void HeadlessHost::lsRemove(std::string_view key) { local_.erase(std::string(key)); }
std::vector<std::string> HeadlessHost::lsKeys() {
  std::vector<std::string> out;
  // The map is ordered, so keys come out sorted whatever order they were written in.
  for (const auto& [k, v] : local_) out.push_back(k);
  return out;
}

void HeadlessHost::dbOpen(Callback done) { answer(std::move(done), Reply{true, "true", {}}); }
void HeadlessHost::dbAll(Callback done) {
  std::string out = "[";
  // Records are joined as stored, without parsing. The comma depends on `out` having grown past
  // "[", so an empty store gives []. The text is built now: a dbPut made before the reply runs
  // isn't in it.
  for (const auto& [id, rec] : store_) out += (out.size() > 1 ? "," : "") + rec;
  answer(std::move(done), Reply{true, out + "]", {}});
}
void HeadlessHost::dbGet(std::string_view id, Callback done) {
  auto it = store_.find(std::string(id));
  // An unknown id is a successful answer holding null, not a failure.
  answer(std::move(done), Reply{true, it == store_.end() ? "null" : it->second, {}});
}
void HeadlessHost::dbPut(std::string_view recordJson, Callback done) {
  auto id = recordId(recordJson);
  // Without an id there is no key to store under, so the store is left as it was. A known id
  // replaces its record.
  if (!id) return answer(std::move(done), fail("registro sem id"));
  store_[*id] = recordJson;
  answer(std::move(done), Reply{true, {}, {}});
}
void HeadlessHost::dbDelete(std::string_view id, Callback done) {
  store_.erase(std::string(id));
  answer(std::move(done), Reply{true, {}, {}});
}
void HeadlessHost::storagePersist(Callback done) { answer(std::move(done), Reply{true, "true", {}}); }
void HeadlessHost::storageEstimate(Callback done) { answer(std::move(done), fail("sem estimativa")); }

// --- Files --------------------------------------------------------------------------------

void HeadlessHost::pickFiles(std::string_view, bool multiple, Callback done) {
  std::string out = "[";
  // The position in this list is the index readFile() takes, since both count along `files`. A
  // single pick offers just the first file, and no files at all gives an empty list.
  for (std::size_t i = 0; i < files.size() && (multiple || i == 0); ++i) {
    if (i) out += ',';
    const std::string& path = files[i];
    out += "{\"name\":";
    // With no separator find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
    // name; "in/a.csv" is cut at 3 to "a.csv".
    appendQuoted(out, path.substr(path.find_last_of("/\\") + 1));
    out += ",\"type\":\"\",\"size\":0}";
  }
  answer(std::move(done), Reply{true, out + "]", {}});
}
void HeadlessHost::readFile(int index, Callback done) {
  if (index < 0 || static_cast<std::size_t>(index) >= files.size()) return answer(std::move(done), fail("NotFoundError"));
  // Binary mode keeps Windows from translating line ends in the bytes.
  std::ifstream in(pathOf(files[static_cast<std::size_t>(index)]), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Tests `in` rather than `bytes`: inserting from an empty file sets the fail bit on `bytes`, yet
  // such a file must still answer ok with no data.
  if (!in) return answer(std::move(done), fail("NotReadableError"));
  answer(std::move(done), Reply{true, bytes.str(), {}});
}
void HeadlessHost::download(std::string_view bytes, std::string_view mime, std::string_view name) {
  downloads.push_back({std::string(bytes), std::string(mime), std::string(name)});
}
std::string HeadlessHost::decodeText(std::string_view bytes, std::string_view encoding) {
  // Any name other than exactly "windows-1252" is decoded as UTF-8.
  return encoding == "windows-1252" ? decodeWindows1252(bytes) : decodeUtf8Lossy(bytes);
}
void HeadlessHost::readWorkbook(std::string_view, int, Callback done) {
  // The shared constant lets a caller tell a missing reader from a workbook that can't be read.
  answer(std::move(done), fail(std::string(kNoWorkbookReader)));
}
void HeadlessHost::resizeImage(std::string_view, int, double, Callback done) {
  answer(std::move(done), fail("sem leitor de imagens"));
}

#ifdef CORVELA_RSVG
bool HeadlessHost::drawsPictures() { return true; }

// librsvg draws what the page's canvas would: the document scaled to the size
// asked, on a transparent ground.
void HeadlessHost::svgToPng(std::string_view svg, int width, int height, Callback done) {
  GError* error = nullptr;
  RsvgHandle* doc = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!doc) {
    if (error) g_error_free(error);
    return answer(std::move(done), fail("load"));
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  // cairo reports a bad size through the surface's status, not a null pointer, so the status is
  // tested before anything is rendered.
  const bool drawn = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                     rsvg_handle_render_document(doc, cr, &viewport, &error);
  if (error) g_error_free(error);
  std::string png;
  if (drawn)
    cairo_surface_write_to_png_stream(
        surface,
        [](void* out, const unsigned char* data, unsigned int n) {
          // cairo hands over the PNG in pieces, so each is appended.
          static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
          return CAIRO_STATUS_SUCCESS;
        },
        &png);
  // Reached whether or not the drawing worked, so all three objects are released before the reply
  // is queued.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(doc);
  answer(std::move(done), drawn && !png.empty() ? Reply{true, std::move(png), {}} : fail("canvas"));
}
#else
// No SVG renderer in this build (Windows): the commands that need a picture
// ask drawsPictures() first and say so.
bool HeadlessHost::drawsPictures() { return false; }
void HeadlessHost::svgToPng(std::string_view, int, int, Callback done) { answer(std::move(done), fail("load")); }
#endif

// --- Crypto -----------------------------------------------------------------------------------

std::string HeadlessHost::randomBytes(std::size_t n) { return crypto::randomBytes(n); }
void HeadlessHost::deriveKey(std::string_view password, std::string_view salt, int iterations, Callback done) {
  // Answered here because pbkdf2Sha256() throws on a count below 1.
  if (iterations < 1) return answer(std::move(done), fail("OperationError"));
  // The counter only goes up (k1, k2, …), so a forgotten handle isn't given to a later key.
  const std::string handle = "k" + std::to_string(++derivations_);
  keys_[handle] = crypto::pbkdf2Sha256(password, salt, iterations);
  answer(std::move(done), Reply{true, handle, {}});
}
void HeadlessHost::aesEncrypt(std::string_view keyHandle, std::string_view iv, std::string_view plain, Callback done) {
  auto k = keys_.find(std::string(keyHandle));
  // gcm() throws on an empty IV, so that is turned into a failed reply first, as is a handle that
  // is unknown or forgotten.
  if (k == keys_.end() || iv.empty()) return answer(std::move(done), fail("OperationError"));
  answer(std::move(done), Reply{true, crypto::aesGcmSeal(k->second, iv, plain), {}});
}
void HeadlessHost::aesDecrypt(std::string_view keyHandle, std::string_view iv, std::string_view sealed, Callback done) {
  auto k = keys_.find(std::string(keyHandle));
  if (k == keys_.end() || iv.empty()) return answer(std::move(done), fail("OperationError"));
  auto plain = crypto::aesGcmOpen(k->second, iv, sealed);
  // A tag that doesn't verify gives the same error as an unknown handle.
  answer(std::move(done), plain ? Reply{true, std::move(*plain), {}} : fail("OperationError"));
}
void HeadlessHost::forgetKey(std::string_view keyHandle) { keys_.erase(std::string(keyHandle)); }
void HeadlessHost::sha256(std::string_view bytes, Callback done) {
  answer(std::move(done), Reply{true, crypto::sha256(bytes), {}});
}

// The command line keeps no profile key: nothing is remembered there.
void HeadlessHost::deviceKey(Callback done) { answer(std::move(done), fail("sem chave do perfil na linha de comando")); }

// --- No network, no clipboard -------------------------------------------------------------------

std::uint32_t HeadlessHost::fetch(std::string_view, Callback done) {
  answer(std::move(done), fail("sem rede na linha de comando"));
  // No request is left running, so the id has nothing to name and abortFetch() does nothing.
  return 0;
}
void HeadlessHost::copyText(std::string_view, Callback done) { answer(std::move(done), fail("sem área de transferência")); }

}  // namespace cv
