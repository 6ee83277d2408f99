/*
 * Reads JSON text into Boost values and writes them back in the page's form. parseJson feeds the
 * text to Boost's parser through ExactHandler, which builds the value and corrects doubles; if
 * that fails in a way a lone surrogate can cause, the text is repaired and parsed once more. On
 * the way out, write walks the value recursively and leaves texts to quoteTo and numbers to
 * numberTo, which the append functions also use directly. Boost's src.hpp compiles the library
 * into this translation unit, so no other one in the program should include it.
 */
#include "core/json.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/unicode.hpp"
#include "core/values.hpp"

namespace cv {

namespace {

// JSON.stringify's escapes: the quote, the backslash and control characters.
constexpr bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Ordinary characters are not copied one by one: run marks where the pending stretch starts, and
// it is appended whole when an escape, a bad byte or the end is reached.
void quoteTo(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  // Bytes copied as they are: printable ASCII but the quote and backslash.
  static constexpr auto kPlain = [] {
    // Bytes from 0x80 up stay false, so they leave the quick path and are checked as UTF-8.
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 0x80; ++c) t[c] = !needsEscape(static_cast<unsigned char>(c));
    return t;
  }();
  out += '"';
  std::size_t run = 0;  // start of the characters not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (kPlain[c]) continue;
    if (c >= 0x80) {
      // Bytes that are no UTF-8 (a file name read from a disk, say) would
      // make a text no reader accepts: they are written as U+FFFD.
      std::size_t next = i;
      // A U+FFFD that really stands in the text decodes to the same value as a bad sequence, so
      // its three bytes are compared too; the real one stays in the run like any other character.
      if (nextCodePoint(s, next) == U'\uFFFD' && s.substr(i, next - i) != "\xEF\xBF\xBD") {
        out.append(s.data() + run, i - run);
        out += "\xEF\xBF\xBD";
        run = next;
      }
      // The loop adds one, which lands on the byte after the sequence just decoded.
      i = next - 1;
      continue;
    }
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

// NaN and the infinities have no JSON form. Below 1e15 a whole double fits a long long exactly, so
// the cast loses nothing, and negative zero comes out as 0, as JSON.stringify writes it.
void numberTo(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
  } else if (d == std::trunc(d) && std::fabs(d) < 1e15) {
    // Whole numbers, the most common, without the general digit search.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
    out.append(buf, r.ptr);
  } else {
    out += numText(d);
  }
}

// depth is the level of the value being written: its members go one level deeper and its closing
// bracket returns to depth. With indent 0 newline adds nothing, which gives the compact form.
void write(std::string& out, const json::value& v, int indent, int depth) {
  auto newline = [&](int d) {
    if (indent <= 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(indent * d), ' ');
  };
  switch (v.kind()) {
    case json::kind::null: out += "null"; break;
    case json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case json::kind::int64: {
      const auto i = v.get_int64();
      // The page reads every number as a double; so does this writer past 2^53.
      if (i > (1LL << 53) || i < -(1LL << 53)) {
        numberTo(out, static_cast<double>(i));
      } else {
        out += std::to_string(i);
      }
      break;
    }
    case json::kind::uint64: numberTo(out, static_cast<double>(v.get_uint64())); break;
    case json::kind::double_: numberTo(out, v.get_double()); break;
    case json::kind::string: quoteTo(out, v.get_string()); break;
    case json::kind::array: {
      const auto& a = v.get_array();
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ',';
        newline(depth + 1);
        write(out, a[i], indent, depth + 1);
      }
      // An empty array stays "[]" even when indenting, and an empty object "{}" likewise.
      if (!a.empty()) newline(depth);
      out += ']';
      break;
    }
    case json::kind::object: {
      const auto& o = v.get_object();
      out += '{';
      bool first = true;
      for (const auto& kv : o) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        quoteTo(out, kv.key());
        out += indent > 0 ? ": " : ":";
        write(out, kv.value(), indent, depth + 1);
      }
      if (!o.empty()) newline(depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

namespace {

// Builds the document like Boost's own parser, but reads every fractional or
// long number again from its text: Boost's quick conversion can miss the
// nearest double by one unit (412.83749271659386 came back as ...9384), and
// the page must read back exactly the number it wrote.
struct ExactHandler {
  // The parser requires these four limits of its handler; they are the library's own maximums.
  static constexpr std::size_t max_object_size = json::object::max_size();
  static constexpr std::size_t max_array_size = json::array::max_size();
  static constexpr std::size_t max_key_size = json::string::max_size();
  static constexpr std::size_t max_string_size = json::string::max_size();

  json::value_stack st;
  // Must be empty between numbers: text left over would be joined to the front of the next double.
  // That is why the integer callbacks clear it as well.
  std::string num;  // the number's text, when it comes in parts

  explicit ExactHandler(json::storage_ptr sp) : st(std::move(sp)) {}

  static double exact(double quick, std::string_view text) {
    // Up to 15 characters without exponent: at most 14 digits, which the
    // quick conversion already rounds correctly.
    if (text.size() <= 15 && text.find_first_of("eE") == std::string_view::npos) return quick;
    // strtod needs a terminated string, which a view does not promise, hence the copy.
    // 412.83749271659386 has 18 characters and comes this way; so does a short 1.5e3, for its
    // exponent.
    return std::strtod(std::string(text).c_str(), nullptr);
  }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code&) { return true; }
  // The members already lie on the stack when the object closes; n tells how many to gather into
  // it. That is why nothing is done at its beginning. Arrays work alike.
  bool on_object_end(std::size_t n, json::error_code&) {
    st.push_object(n);
    return true;
  }
  bool on_array_begin(json::error_code&) { return true; }
  bool on_array_end(std::size_t n, json::error_code&) {
    st.push_array(n);
    return true;
  }
  // Pieces of a long or escaped key pile up on the stack until on_key brings the last one and
  // joins them. Strings use the same scheme.
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    st.push_chars(s);
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    st.push_key(s);
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    st.push_chars(s);
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code&) {
    st.push_string(s);
    return true;
  }
  bool on_number_part(json::string_view s, json::error_code&) {
    num.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, json::string_view, json::error_code&) {
    num.clear();
    st.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) {
    num.clear();
    st.push_uint64(u);
    return true;
  }
  bool on_double(double d, json::string_view s, json::error_code&) {
    if (num.empty()) {
      st.push_double(exact(d, {s.data(), s.size()}));
    } else {
      // The last piece arrives with the value, so the text is complete only after this append.
      num.append(s.data(), s.size());
      st.push_double(exact(d, num));
      num.clear();
    }
    return true;
  }
  bool on_bool(bool b, json::error_code&) {
    st.push_bool(b);
    return true;
  }
  bool on_null(json::error_code&) {
    st.push_null();
    return true;
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }
};

// The resulting value allocates from the resource behind sp. A storage_ptr made from a plain
// pointer does not own that resource, which must then outlive the value.
std::optional<json::value> parseExact(std::string_view text, const json::storage_ptr& sp,
                                      json::error_code& ec) {
  json::parse_options opt;
  // Boost's default of 32 levels would refuse deeply nested documents.
  opt.max_depth = 4096;
  json::basic_parser<ExactHandler> p(opt, sp);
  p.handler().st.reset(sp);
  // The false says that no more text will follow, so a number at the very end is finished instead
  // of waiting for further digits.
  p.write_some(false, text.data(), text.size(), ec);
  if (ec || !p.done()) return std::nullopt;
  return p.handler().st.release();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The \u escape at s[i] (pointing at the backslash), or -1.
long escapeAt(std::string_view s, std::size_t i) {
  // The length is tested first, so callers may pass a position near or past the end.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hexValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// The page writes a lone UTF-16 surrogate (a text cut inside an emoji) as a
// \u escape, and reads it back; Boost refuses it. Such escapes become U+FFFD,
// what the page itself makes of them wherever the text leaves it as UTF-8.
std::string replaceLoneSurrogates(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (!inString) {
      // Quotes open a string here; escapes are looked for inside strings alone, and everything
      // else is copied as it is.
      inString = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    const long u = escapeAt(s, i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      const long lo = escapeAt(s, i + 6);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        out.append(s.substr(i, 12));
        i += 11;
      } else {
        // Just the first escape is replaced. What follows is examined afresh, since it may begin a
        // proper pair of its own.
        out += "\\ufffd";
        i += 5;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out += "\\ufffd";
      i += 5;
    } else if (i + 1 < s.size()) {
      out += c;
      out += s[++i];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<json::value> parseJson(std::string_view text, json::storage_ptr sp) {
  json::error_code ec;
  auto v = parseExact(text, sp, ec);
  // The repair runs only after a failure, so good text is not copied. A syntax error may have many
  // other causes, so the second parse is tried only if the repair changed something.
  if (!v && (ec == json::error::illegal_leading_surrogate ||
             ec == json::error::illegal_trailing_surrogate || ec == json::error::syntax)) {
    const std::string fixed = replaceLoneSurrogates(text);
    if (fixed != text) v = parseExact(fixed, sp, ec);
  }
  return v;
}

std::string stringify(const json::value& v, int indent) {
  std::string out;
  write(out, v, indent, 0);
  return out;
}

// Appends to what out already holds, without clearing it.
void stringifyTo(std::string& out, const json::value& v) { write(out, v, 0, 0); }

void appendQuoted(std::string& out, std::string_view s) { quoteTo(out, s); }

void appendNumber(std::string& out, double d) { numberTo(out, d); }

// Goes down through arrays and objects because a number to be replaced may sit at any depth.
json::value clone(const json::value& v) {
  switch (v.kind()) {
    case json::kind::double_:
      return std::isfinite(v.get_double()) ? v : json::value(nullptr);
    case json::kind::array: {
      json::array a;
      a.reserve(v.get_array().size());
      for (const auto& x : v.get_array()) a.push_back(clone(x));
      return a;
    }
    case json::kind::object: {
      json::object o;
      o.reserve(v.get_object().size());
      for (const auto& kv : v.get_object()) o.emplace(kv.key(), clone(kv.value()));
      return o;
    }
    default: return v;
  }
}

// A member that is present but empty gives an empty text, not nullopt. Text that is not JSON, a
// value that is no object, and a missing or non-string member all give nullopt.
std::optional<std::string> jsonMemberText(std::string_view objectJson, std::string_view key) {
  auto v = parseJson(objectJson);
  if (!v || !v->is_object()) return std::nullopt;
  const auto* m = v->get_object().if_contains(key);
  if (!m || !m->is_string()) return std::nullopt;
  return std::string(m->get_string());
}

std::string textOf(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null: return "null";
    case json::kind::bool_: return v.get_bool() ? "true" : "false";
    case json::kind::int64: return std::to_string(v.get_int64());
    case json::kind::uint64: return numText(static_cast<double>(v.get_uint64()));
    case json::kind::double_: return numText(v.get_double());
    case json::kind::string: return std::string(v.get_string());
    case json::kind::array: {
      std::string out;
      const auto& a = v.get_array();
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ',';
        // A null inside an array gives nothing, though a null by itself gives "null":
        // [1,null,[2,3]] becomes "1,,2,3".
        if (!a[i].is_null()) out += textOf(a[i]);
      }
      return out;
    }
    case json::kind::object: return "[object Object]";
  }
  return {};
}

}  // namespace cv
