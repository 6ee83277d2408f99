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
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep) {
      out += c;
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
  }
  if (!out.empty() && out.front() == '_') out.erase(0, 1);
  if (!out.empty() && out.back() == '_') out.pop_back();
  if (out.size() > kMax) out.resize(kMax);
  return out.empty() ? "mapa" : out;
}

std::string stamp() {
  const CivilTime t = localTime(host().epochMs());
  auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  std::string y = std::to_string(t.year);
  while (y.size() < 4) y.insert(y.begin(), '0');
  return y + two(t.month) + two(t.day) + "_" + two(t.hour) + two(t.minute);
}

void pickFile(std::string_view accept, std::function<void(std::optional<PickedFile>)> done) {
  host().pickFiles(accept, false, [done = std::move(done)](const Reply& r) {
    std::optional<PickedFile> first;
    if (r.ok) {
      auto list = parseJson(r.data);
      if (list && list->is_array() && !list->get_array().empty() && list->get_array()[0].is_object()) {
        const auto& o = list->get_array()[0].get_object();
        PickedFile f;
        if (auto* v = o.if_contains("name"); v && v->is_string()) f.name = v->get_string();
        if (auto* v = o.if_contains("type"); v && v->is_string()) f.type = v->get_string();
        if (auto* v = o.if_contains("size"); v && v->is_number()) f.size = v->to_number<double>();
        first = std::move(f);
      }
    }
    done(std::move(first));
  });
}

std::string decodeText(std::string bytes, TextRule rule) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string text;
  const std::string_view head = std::string_view(bytes).substr(0, 2);
  // Spreadsheets saved as "Unicode text" are UTF-16 with its mark.
  if (head == "\xFF\xFE" || head == "\xFE\xFF") return decodeUtf16(bytes, head == "\xFE\xFF");
  if (std::string_view(bytes).substr(0, 3) == kBom) {
    text = decodeUtf8Lossy(bytes);  // drops the mark
  } else if (rule == TextRule::project) {
    text = isUtf8(bytes) ? std::move(bytes) : decodeWindows1252(bytes);
  } else {
    text = decodeUtf8Lossy(bytes);
    if (text.find("\xEF\xBF\xBD") != std::string::npos) text = decodeWindows1252(bytes);
  }
  if (std::string_view(text).substr(0, 3) == kBom) text.erase(0, 3);
  return text;
}

void readText(const PickedFile& file, std::function<void(std::optional<std::string>)> done, TextRule rule) {
  host().readFile(file.index, [done = std::move(done), rule](const Reply& r) {
    if (!r.ok) return done(std::nullopt);
    // The reply's bytes are ours only for this call; decoding takes a copy.
    done(decodeText(r.data, rule));
  });
}

}  // namespace cv
