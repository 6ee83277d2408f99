#include "core/json.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/src.hpp>
#include <cmath>

#include "core/values.hpp"

namespace cv {

namespace {

void quoteTo(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void numberTo(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
  } else {
    out += numText(d);
  }
}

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

std::optional<json::value> parseJson(std::string_view text) {
  boost::system::error_code ec;
  json::parse_options opt;
  opt.max_depth = 4096;
  json::value v = json::parse(text, ec, {}, opt);
  if (ec) return std::nullopt;
  return v;
}

std::string stringify(const json::value& v, int indent) {
  std::string out;
  write(out, v, indent, 0);
  return out;
}

void stringifyTo(std::string& out, const json::value& v) { write(out, v, 0, 0); }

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
        if (!a[i].is_null()) out += textOf(a[i]);
      }
      return out;
    }
    case json::kind::object: return "[object Object]";
  }
  return {};
}

}  // namespace cv
