/*
 * Moves bytes between the host and the rest of the program: it offers downloads, asks for files,
 * reads them by index, decodes them to text and has them hashed. Host answers arrive through
 * callbacks as a Reply, so an operation over several files keeps its progress in a shared state
 * object that the pending callback holds. After the first file, the next one is requested from the
 * previous one's answer, which keeps results in input order. A failed reply becomes an empty
 * result, so `done` still runs.
 */
#include "io/files.hpp"

#include <memory>

#include "core/json.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"

namespace cv {

void download(const Blob& blob, std::string_view name) { host().download(blob.bytes, blob.mime, name); }

std::string slug(std::string_view s) {
  constexpr std::size_t kMax = 60;
  std::string out;
  for (char c : norm(s)) {
    // Characters outside A-Z and 0-9 collapse into one underscore per run, so "A - B" gives "A_B".
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep) {
      out += c;
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
  }
  // Runs are already collapsed, so at most one underscore stands at each end and one removal per
  // end is enough.
  if (!out.empty() && out.front() == '_') out.erase(0, 1);
  if (!out.empty() && out.back() == '_') out.pop_back();
  if (out.size() > kMax) out.resize(kMax);
  return out.empty() ? "mapa" : out;
}

std::string stamp() {
  const CivilTime t = localTime(host().epochMs());
  // Two digits with a leading zero, so 7 gives "07"; holds for 0 to 99 only.
  auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  std::string y = std::to_string(t.year);
  while (y.size() < 4) y.insert(y.begin(), '0');
  return y + two(t.month) + two(t.day) + "_" + two(t.hour) + two(t.minute);
}

namespace {

// The files of a picker's answer, numbered for readFile.
std::vector<PickedFile> pickedOf(const Reply& r) {
  std::vector<PickedFile> out;
  // A failed reply, text that is not JSON and JSON that is not an array all give the same empty
  // list as a pick with no files.
  const auto list = r.ok ? parseJson(r.data) : std::nullopt;
  if (!list || !list->is_array()) return out;
  for (const auto& v : list->get_array()) {
    if (!v.is_object()) continue;
    const auto& o = v.get_object();
    PickedFile f;
    // A field that is missing or of another type keeps its default; the entry itself is still
    // listed.
    if (auto* x = o.if_contains("name"); x && x->is_string()) f.name = x->get_string();
    if (auto* x = o.if_contains("type"); x && x->is_string()) f.type = x->get_string();
    if (auto* x = o.if_contains("size"); x && x->is_number()) f.size = x->to_number<double>();
    f.index = static_cast<int>(out.size());
    out.push_back(std::move(f));
  }
  return out;
}

struct Reading {
  std::vector<PickedFile> files;
  std::function<bool(const PickedFile&)> skip;
  std::function<void(std::vector<std::optional<std::string>>)> done;
  // Doubles as the cursor: its size is the index of the next file, so each step must add exactly
  // one entry, read or not.
  std::vector<std::optional<std::string>> got;
};

void readNext(const std::shared_ptr<Reading>& st) {
  if (st->got.size() == st->files.size()) return st->done(std::move(st->got));
  const PickedFile& f = st->files[st->got.size()];
  if (st->skip && st->skip(f)) {
    // A skipped file gets an empty entry, which keeps `got` lined up with `files`.
    st->got.emplace_back();
    return readNext(st);
  }
  host().readFile(f.index, [st](const Reply& r) {
    st->got.push_back(r.ok ? std::optional(r.data) : std::nullopt);
    readNext(st);
  });
}

}  // namespace

void pickFile(std::string_view accept, std::function<void(std::optional<PickedFile>)> done) {
  host().pickFiles(accept, false, [done = std::move(done)](const Reply& r) {
    auto files = pickedOf(r);
    done(files.empty() ? std::nullopt : std::optional(std::move(files.front())));
  });
}

void pickFiles(std::string_view accept, std::function<void(std::vector<PickedFile>)> done) {
  host().pickFiles(accept, true, [done = std::move(done)](const Reply& r) { done(pickedOf(r)); });
}

void readFiles(std::vector<PickedFile> files, std::function<bool(const PickedFile&)> skip,
               std::function<void(std::vector<std::optional<std::string>>)> done) {
  readNext(std::make_shared<Reading>(Reading{std::move(files), std::move(skip), std::move(done), {}}));
}

std::string decodeText(std::string bytes, TextRule rule) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string text;
  // FF FE marks little-endian UTF-16 and FE FF big-endian, which is what the second argument tells
  // decodeUtf16.
  const std::string_view head = std::string_view(bytes).substr(0, 2);
  // Spreadsheets saved as "Unicode text" are UTF-16 with its mark.
  if (head == "\xFF\xFE" || head == "\xFE\xFF") return decodeUtf16(bytes, head == "\xFE\xFF");
  if (std::string_view(bytes).substr(0, 3) == kBom) {
    text = decodeUtf8Lossy(bytes);  // drops the mark
  } else if (rule == TextRule::project) {
    text = isUtf8(bytes) ? std::move(bytes) : decodeWindows1252(bytes);
  } else {
    text = decodeUtf8Lossy(bytes);
    // Decodes again from the original bytes, since the lossy text has lost the ones it replaced: a
    // lone E9 is U+FFFD at first and "é" after this.
    if (text.find("\xEF\xBF\xBD") != std::string::npos) text = decodeWindows1252(bytes);
  }
  if (std::string_view(text).substr(0, 3) == kBom) text.erase(0, 3);
  return text;
}

void receive(std::string name, std::string_view bytes, std::function<void(Received)> done) {
  // Taken now, because the view need not be valid any more when the digest arrives.
  const double size = static_cast<double>(bytes.size());
  host().sha256(bytes, [name = std::move(name), size, done = std::move(done)](const Reply& r) {
    done(Received{name, size, r.ok ? hexOf(r.data) : std::string()});
  });
}

namespace {

struct Receiving {
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> bytes;
  std::function<void(std::vector<Received>, std::vector<std::optional<std::string>>)> done;
  std::vector<Received> got;
  // Position in `names` and `bytes`. It can run ahead of `got`, which has no entry for a file that
  // was not read.
  std::size_t at = 0;
};

void receiveNext(const std::shared_ptr<Receiving>& st) {
  while (st->at < st->names.size() && !st->bytes[st->at]) ++st->at;
  if (st->at == st->names.size()) return st->done(std::move(st->got), std::move(st->bytes));
  // Advanced before the request, so that the callback goes on with the following file.
  const std::size_t i = st->at++;
  receive(st->names[i], *st->bytes[i], [st](Received r) {
    st->got.push_back(std::move(r));
    receiveNext(st);
  });
}

}  // namespace

void receiveAll(std::vector<std::string> names, std::vector<std::optional<std::string>> bytes,
                std::function<void(std::vector<Received>, std::vector<std::optional<std::string>>)> done) {
  // Pads with empty entries or drops extra ones, so that every name has an entry to test in
  // receiveNext.
  bytes.resize(names.size());
  receiveNext(std::make_shared<Receiving>(Receiving{std::move(names), std::move(bytes), std::move(done), {}, 0}));
}

void readReceived(const PickedFile& file, std::function<void(std::optional<std::string>, Received)> done,
                  TextRule rule) {
  host().readFile(file.index, [name = file.name, done = std::move(done), rule](const Reply& r) {
    if (!r.ok) return done(std::nullopt, Received{name, 0, {}});
    // The answer comes later: the digest runs while the text is decoded.
    auto text = std::make_shared<std::string>();
    receive(name, r.data, [text, done](Received got) { done(std::move(*text), std::move(got)); });
    *text = decodeText(r.data, rule);
  });
}

void readText(const PickedFile& file, std::function<void(std::optional<std::string>)> done, TextRule rule) {
  host().readFile(file.index, [done = std::move(done), rule](const Reply& r) {
    if (!r.ok) return done(std::nullopt);
    // The reply's bytes are ours only for this call; decoding takes a copy.
    done(decodeText(r.data, rule));
  });
}

}  // namespace cv
