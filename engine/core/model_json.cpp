// The stored form of a Project: JSON text as the page's JSON.parse reads it
// and JSON.stringify writes it.
//
// Each record keeps, in `Rest::order`, one code per stored member:
//   0x00 | i  typed member i, written from its typed value;
//   0x40 | i  typed member i stored as null where its form has no null: null
//             is written back while the typed value is still empty;
//   0xC0 | i  typed member i stored in a form its type can't reproduce (a
//             number where a text belongs): the next entry of `Rest::more`
//             holds that form, written back while the typed value is unchanged;
//   0x80      a member the engine does not model: the next entry of `more`.
// Typed members not in `order` (missing when read, or made here) follow in
// their declared order: mandatory ones always, optional ones when set.
#include <boost/json/monotonic_resource.hpp>
#include <cmath>
#include <cstdlib>

#include "core/json.hpp"
#include "core/model.hpp"
#include "core/model_json.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"

namespace cv {

namespace {

// kKept is kNull and kUnknown together, so a test for one bit alone also matches kept codes;
// compare the whole byte or the masked pair. The low six bits hold the member index, which limits
// a table to 64 members, the width of the masks below. Member 3 in kept form is 0xC3, and 0xC3 &
// kIndex gives back 3.
constexpr unsigned char kNull = 0x40, kUnknown = 0x80, kKept = 0xC0, kIndex = 0x3F;

// How a codec's read reports to readRecord: exact means write can reproduce the stored value from
// the typed one, null that a null was stored where write has none, differs that the stored text
// must be kept beside the typed value.
enum class Read { exact, null, differs };

using Obj = json::object;

// --- Reading values as the page reads them ---------------------------------------

bool isNumber(const json::value& v) { return v.is_int64() || v.is_uint64() || v.is_double(); }

// Call only after isNumber: the last return takes for granted that a double is held. Integers
// beyond 2^53 are rounded to the nearest double.
double numberOf(const json::value& v) {
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  return v.get_double();
}

// Number(text): white space around a decimal, hexadecimal, octal or binary
// literal, or Infinity; empty is 0; anything else NaN.
double jsNumber(std::string_view text) {
  const std::string_view t = trimJs(text);
  if (t.empty()) return 0;
  const double nan = std::nan("");
  // At least one digit must follow the prefix: a bare "0x" falls through to the decimal scan,
  // which stops at the x and gives NaN. A signed "-0x10" ends there too, since its first character
  // is not 0.
  if (t.size() > 2 && t[0] == '0') {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "0X1F" and "0x1F" take the
    // same path.
    const char b = static_cast<char>(t[1] | 0x20);
    const int base = b == 'x' ? 16 : b == 'o' ? 8 : b == 'b' ? 2 : 0;
    if (base) {
      double v = 0;
      for (char c : t.substr(2)) {
        const char l = static_cast<char>(c | 0x20);
        // 99 lies above the three bases, so a character that is no digit fails the same test as a
        // digit too large for the base, such as the 8 in "0o8".
        const int d = c >= '0' && c <= '9' ? c - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : 99;
        if (d >= base) return nan;
        // "0x1F" runs 0*16+1 = 1, then 1*16+15 = 31. The sum is a double, so a long literal loses
        // precision instead of wrapping round.
        v = v * base + d;
      }
      return v;
    }
  }
  std::size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  // Matched by exact spelling and case; the sign, if there is one, is still at t[0].
  if (t.substr(i) == "Infinity") return t[0] == '-' ? -INFINITY : INFINITY;
  // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while "."
  // and "+" are not.
  std::size_t nd = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++nd;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++nd;
  }
  if (nd == 0) return nan;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t ne = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++ne;
    // An exponent mark needs a digit after it: "1e" and "1e+" are NaN.
    if (ne == 0) return nan;
  }
  // Leftover characters reject the whole text, so "12 km" and "1,5" are NaN rather than 12 and 1.
  if (i != t.size()) return nan;
  // strtod accepts more than the page does, such as "inf" and "nan", so the scan above settles the
  // syntax first. The copy supplies the terminating zero that a string_view lacks. "1e999" comes
  // out infinite, which is why callers test isfinite.
  return std::strtod(std::string(t).c_str(), nullptr);
}

// What the page's code makes of a stored value where it expects a text.
std::string textFrom(const json::value& v) {
  // Null, objects and arrays have no text here and read as empty; the codecs report them as null
  // or differs so that the stored form isn't lost.
  return v.is_object() || v.is_array() || v.is_null() ? std::string() : textOf(v);
}

// JavaScript truthiness: 0, NaN, the empty text and null are false; the text "0", an empty list
// and an empty object are true.
bool truthy(const json::value& v) {
  if (v.is_bool()) return v.get_bool();
  if (v.is_null()) return false;
  if (isNumber(v)) {
    const double d = numberOf(v);
    return d != 0 && !std::isnan(d);
  }
  if (v.is_string()) return !v.get_string().empty();
  return true;
}

// --- Member codecs: read a stored value, write the typed one ----------------------

struct TextC {
  static Read read(std::string& s, const json::value& v) {
    if (v.is_string()) {
      s.assign(v.get_string().data(), v.get_string().size());
      return Read::exact;
    }
    // A stored 12 becomes the text that textOf gives for it; differs then makes readRecord keep
    // the bare 12 for writing back.
    s = textFrom(v);
    return v.is_null() ? Read::null : Read::differs;
  }
  static void write(std::string& out, const std::string& s) { appendQuoted(out, s); }
  // Answering true makes the member mandatory: writeRecord adds it, even when empty, to a record
  // that didn't have it.
  static bool present(const std::string&) { return true; }
  static bool empty(const std::string& s) { return s.empty(); }
};

// A text that may be absent (nothing is written then).
struct OptTextC {
  using T = std::optional<std::string>;
  static Read read(T& s, const json::value& v) {
    if (v.is_string()) {
      s.emplace(v.get_string().data(), v.get_string().size());
      return Read::exact;
    }
    if (v.is_null()) {
      s.reset();
      return Read::null;
    }
    // An object or array ends up as a present but empty text, not as an absent one; only null
    // clears the member.
    s = textFrom(v);
    return Read::differs;
  }
  // Dereferences without a test, so present must have been checked first, as readRecord and
  // writeRecord do.
  static void write(std::string& out, const T& s) { appendQuoted(out, *s); }
  static bool present(const T& s) { return s.has_value(); }
  static bool empty(const T& s) { return !s; }
};

// A text or null.
struct TextOrNullC {
  using T = std::optional<std::string>;
  static Read read(T& s, const json::value& v) {
    // Null is exact here because write spells an absent value as null, so no null code is needed.
    // OptTextC's own null branch is therefore not reached from here.
    if (v.is_null()) {
      s.reset();
      return Read::exact;
    }
    return OptTextC::read(s, v);
  }
  static void write(std::string& out, const T& s) {
    if (s) {
      appendQuoted(out, *s);
    } else {
      out += "null";
    }
  }
  static bool present(const T&) { return true; }
  static bool empty(const T& s) { return !s; }
};

// A mandatory number with no empty state of its own: empty means 0, so a stored null goes back as
// null until the value becomes something other than 0.
struct NumC {
  static Read read(double& d, const json::value& v) {
    if (isNumber(v)) {
      d = numberOf(v);
      return Read::exact;
    }
    if (v.is_null()) {
      d = 0;
      return Read::null;
    }
    // True counts as 1, a text goes through jsNumber, and objects and arrays give 0.
    d = v.is_bool() ? (v.get_bool() ? 1 : 0) : v.is_string() ? jsNumber(v.get_string()) : 0;
    // JSON has no NaN or infinity, so "abc" and "1e999" are held as 0. The stored text still goes
    // back as long as the value stays 0.
    if (!std::isfinite(d)) d = 0;
    return Read::differs;
  }
  static void write(std::string& out, double d) { appendNumber(out, d); }
  static bool present(double) { return true; }
  static bool empty(double d) { return d == 0; }
};

// A number read from a number or a numeric text; an empty or non-numeric
// text counts as no number.
std::optional<double> numberFrom(const json::value& v) {
  if (isNumber(v)) return numberOf(v);
  if (v.is_string()) {
    const std::string_view s = v.get_string();
    const double d = jsNumber(s);
    // The blank test is needed because jsNumber gives 0 for an empty text, which would turn "no
    // number" into a real zero.
    if (!trimJs(s).empty() && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// A number or null.
struct NumOrNullC {
  using T = std::optional<double>;
  static Read read(T& d, const json::value& v) {
    d = numberFrom(v);
    // The text "12" gives the number 12 but counts as differs, because write would drop the
    // quotes. A value without a number, such as true, leaves d empty, and its stored form is kept.
    return isNumber(v) || v.is_null() ? Read::exact : Read::differs;
  }
  static void write(std::string& out, const T& d) {
    if (d) {
      appendNumber(out, *d);
    } else {
      out += "null";
    }
  }
  static bool present(const T&) { return true; }
  static bool empty(const T& d) { return !d; }
};

// A number that may be absent.
struct OptNumC {
  using T = std::optional<double>;
  static Read read(T& d, const json::value& v) {
    d = numberFrom(v);
    // Unlike NumOrNullC, null is not exact: write has no form for an absent number, so the null
    // has to be remembered in the order code.
    return isNumber(v) ? Read::exact : v.is_null() ? Read::null : Read::differs;
  }
  static void write(std::string& out, const T& d) { appendNumber(out, *d); }
  static bool present(const T& d) { return d.has_value(); }
  static bool empty(const T& d) { return !d; }
};

struct BoolC {
  static Read read(bool& b, const json::value& v) {
    // A stored 1 reads as true and is kept as 1; once the flag is changed to false, the word false
    // is written in its place.
    b = truthy(v);
    return v.is_bool() ? Read::exact : v.is_null() ? Read::null : Read::differs;
  }
  static void write(std::string& out, bool b) { out += b ? "true" : "false"; }
  static bool present(bool) { return true; }
  static bool empty(bool b) { return !b; }
};

// Field values are texts; numbers and booleans are read as their text.
struct TextMapC {
  static Read read(TextMap& m, const json::value& v) {
    m.items.clear();
    if (!v.is_object()) return v.is_null() ? Read::null : Read::differs;
    Read r = Read::exact;
    for (const auto& kv : v.get_object()) {
      const json::value& x = kv.value();
      // One value that isn't a text makes the whole map differ, so the map is kept as a single
      // piece of stored text. {"a":1,"b":null} is held with only the entry for a; after a change
      // to the typed map, the new text holds just the typed entries.
      if (!x.is_string()) r = Read::differs;
      if (x.is_object() || x.is_array() || x.is_null()) continue;
      // Appended directly, without the search that set makes: the keys of a parsed object are
      // already distinct.
      m.items.emplace_back(std::string(kv.key()),
                           x.is_string() ? std::string(x.get_string()) : textOf(x));
    }
    return r;
  }
  static void write(std::string& out, const TextMap& m) {
    out += '{';
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      if (i) out += ',';
      appendQuoted(out, m.items[i].first);
      out += ':';
      appendQuoted(out, m.items[i].second);
    }
    out += '}';
  }
  static bool present(const TextMap&) { return true; }
  static bool empty(const TextMap& m) { return m.empty(); }
};

struct CountersC {
  static Read read(Counters& m, const json::value& v) {
    m.items.clear();
    if (!v.is_object()) return v.is_null() ? Read::null : Read::differs;
    Read r = Read::exact;
    for (const auto& kv : v.get_object()) {
      if (!isNumber(kv.value())) r = Read::differs;
      // A numeric text such as "5" still yields the counter 5, though it marks the map as
      // differing; an entry that gives no number is left out of the typed map.
      if (auto d = numberFrom(kv.value())) m.items.emplace_back(std::string(kv.key()), *d);
    }
    return r;
  }
  static void write(std::string& out, const Counters& m) {
    out += '{';
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      if (i) out += ',';
      appendQuoted(out, m.items[i].first);
      out += ':';
      appendNumber(out, m.items[i].second);
    }
    out += '}';
  }
  static bool present(const Counters&) { return true; }
  static bool empty(const Counters& m) { return m.empty(); }
};

// The view: {x, y, k} or null.
struct ViewC {
  using T = std::optional<View>;
  static Read read(T& view, const json::value& v) {
    view.reset();
    if (v.is_null()) return Read::exact;
    if (!v.is_object()) return Read::differs;
    const Obj& o = v.get_object();
    // Members that are missing or not numbers keep View's defaults of 0, 0 and 1.
    View w;
    // Exact requires what write produces: three members, in the order x, y, k, each a number. An
    // extra member or another order makes the stored text be kept instead.
    bool exact = o.size() == 3;
    std::size_t i = 0;
    for (const auto& kv : o) {
      const std::string_view k = kv.key();
      double* slot = k == "x" ? &w.x : k == "y" ? &w.y : k == "k" ? &w.k : nullptr;
      // Compares the key with the i-th letter of "xyk". The leading test of exact also guards the
      // index: in an object of another size it is false from the start, so the letter is not
      // looked up. For {"x":1,"k":2,"y":3} the second key, k, is not y, so exact turns false.
      exact = exact && k == std::string_view(&"xyk"[i], 1) && isNumber(kv.value());
      ++i;
      if (slot && isNumber(kv.value())) *slot = numberOf(kv.value());
    }
    view = w;
    return exact ? Read::exact : Read::differs;
  }
  static void write(std::string& out, const T& v) {
    if (!v) {
      out += "null";
      return;
    }
    out += "{\"x\":";
    appendNumber(out, v->x);
    out += ",\"y\":";
    appendNumber(out, v->y);
    out += ",\"k\":";
    appendNumber(out, v->k);
    out += '}';
  }
  static bool present(const T&) { return true; }
  static bool empty(const T& v) { return !v; }
};

// --- Records -----------------------------------------------------------------------

template <class R>
struct Member {
  // Must outlive the table, which holds only a view; the tables here pass string literals. The
  // quoted form is built without escaping, so a key must contain nothing that JSON would escape.
  std::string_view key;
  std::string quoted;  // "key":
  Read (*read)(R&, const json::value&);
  void (*write)(std::string&, const R&);
  bool (*present)(const R&);
  bool (*empty)(const R&);
};

// Left undefined on purpose of the specialisation below: only a pointer to a data member yields a
// record type, and other arguments fail to compile.
template <class P>
struct PtrInfo;
template <class R, class V>
struct PtrInfo<V R::*> {
  using Rec = R;
};

// Binds one data member to one codec. The member pointer is a template argument, so the lambdas
// capture nothing and convert to the plain function pointers that Member stores.
template <auto M, class C>
Member<typename PtrInfo<decltype(M)>::Rec> member(std::string_view key) {
  using R = typename PtrInfo<decltype(M)>::Rec;
  return {key,
          "\"" + std::string(key) + "\":",
          [](R& r, const json::value& v) { return C::read(r.*M, v); },
          [](std::string& out, const R& r) { C::write(out, r.*M); },
          [](const R& r) { return C::present(r.*M); },
          [](const R& r) { return C::empty(r.*M); }};
}

// A member's position is its index in the order codes and in the 64-bit masks, and also its place
// in the output of a record made here. Moving an entry therefore means updating the enum constants
// that name positions.
template <class R>
using Members = std::vector<Member<R>>;

// Fills a fresh record: order and more are appended to, not cleared. Each stored member adds one
// code to order, and unknown or differing ones also add an entry to more. The result has bit i set
// for each typed member found, which tells the FIX functions and loadProject which defaults to
// supply.
template <class R>
std::uint64_t readRecord(R& r, const Obj& o, const Members<R>& ms) {
  std::uint64_t seen = 0;
  std::string typed;
  for (const auto& kv : o) {
    const std::string_view key = kv.key();
    // A linear search that compares first letters before whole keys. An empty key skips the letter
    // test, which would read past its end, and lands among the unknown members.
    std::size_t i = 0;
    while (i < ms.size() && (key.empty() || ms[i].key[0] != key[0] || ms[i].key != key)) ++i;
    if (i == ms.size()) {
      r.rest.order += static_cast<char>(kUnknown);
      r.rest.more.push_back({std::string(key), stringify(kv.value()), {}});
      continue;
    }
    // Set for a null or differing value as well, so the mask tells a missing member from one
    // stored in an unusual form.
    seen |= 1ull << i;
    switch (ms[i].read(r, kv.value())) {
      case Read::exact:
        r.rest.order += static_cast<char>(i);
        break;
      case Read::null:
        r.rest.order += static_cast<char>(kNull | i);
        break;
      case Read::differs:
        // Records what the typed value would write right after reading, for writeRecord to compare
        // with later. A stored 12 in a text member gives json 12 and typed "12" with its quotes;
        // typed stays empty when the value reads as absent.
        typed.clear();
        if (ms[i].present(r)) ms[i].write(typed, r);
        r.rest.order += static_cast<char>(kKept | i);
        r.rest.more.push_back({std::string(key), stringify(kv.value()), typed});
        break;
    }
  }
  return seen;
}

// Writes the record; members whose bit is set in `skip` are left out.
template <class R>
void writeRecord(std::string& out, const R& r, const Members<R>& ms, std::uint64_t skip = 0) {
  out += '{';
  bool first = true;
  // Puts the comma before a member rather than after it, so members left out leave no stray comma
  // behind.
  auto key = [&](std::string_view quoted) {
    if (!first) out += ',';
    first = false;
    out += quoted;
  };
  // Collects the typed members that order has dealt with, including those that end up not written,
  // so the closing loop doesn't add them again.
  std::uint64_t done = 0;
  // The position in more. It has to advance once for each unknown or kept code, in the same order
  // in which readRecord added the entries.
  std::size_t more = 0;
  std::string typed;
  for (const char ch : r.rest.order) {
    const auto c = static_cast<unsigned char>(ch);
    // Tested as a whole byte and before the others, because kept codes carry this bit too.
    if (c == kUnknown) {
      const RawMember& m = r.rest.more[more++];
      if (!first) out += ',';
      first = false;
      appendQuoted(out, m.key);
      out += ':';
      out += m.json;
      continue;
    }
    const std::size_t i = c & kIndex;
    const Member<R>& m = ms[i];
    done |= 1ull << i;
    if (skip & (1ull << i)) {
      // A left-out member still uses up its kept entry; otherwise the codes after it would be
      // paired with the wrong texts.
      if ((c & kKept) == kKept) ++more;
      continue;
    }
    if ((c & kKept) == kKept) {
      const RawMember& kept = r.rest.more[more++];
      typed.clear();
      if (m.present(r)) m.write(typed, r);
      // With 12 stored in a text member, an unchanged value gives "12" again and the bare 12 is
      // written. After an edit to 13 the texts differ and "13" is written in quotes, in the
      // member's old place.
      if (typed == kept.typed) {
        key(m.quoted);
        out += kept.json;
      } else if (!typed.empty()) {
        // Reached when the value has changed and still has something to write; an optional member
        // that has since been cleared is dropped.
        key(m.quoted);
        out += typed;
      }
    } else if ((c & kNull) && m.empty(r)) {
      // A member read as null stays null while its value is empty. Once it holds something, it
      // falls to the next branch and is written normally.
      key(m.quoted);
      out += "null";
    } else if (m.present(r)) {
      key(m.quoted);
      m.write(out, r);
    }
  }
  // A record made here has an empty order, so its typed members are written by this loop alone.
  // For a record that was read, it appends what was missing, such as defaults set by a FIX
  // function.
  for (std::size_t i = 0; i < ms.size(); ++i) {
    if ((done | skip) & (1ull << i) || !ms[i].present(r)) continue;
    key(ms[i].quoted);
    ms[i].write(out, r);
  }
  out += '}';
}

// A list of records; elements that are not objects are left out.
template <class R, const Members<R>& (*MS)(), void (*FIX)(R&, std::uint64_t)>
struct ListC {
  static Read read(std::vector<R>& list, const json::value& v) {
    list.clear();
    if (!v.is_array()) return v.is_null() ? Read::null : Read::differs;
    const auto& a = v.get_array();
    list.reserve(a.size());
    Read r = Read::exact;
    for (const auto& x : a) {
      if (!x.is_object()) {
        // The dropped element survives only in the list's stored text, which is written back until
        // a record in the list changes; from then on only the typed records are written.
        r = Read::differs;
        continue;
      }
      R& rec = list.emplace_back();
      // Differences inside an element are kept in that element's own rest, so they don't make the
      // list itself differ.
      FIX(rec, readRecord(rec, x.get_object(), MS()));
    }
    return r;
  }
  static void write(std::string& out, const std::vector<R>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += ',';
      writeRecord(out, list[i], MS());
    }
    out += ']';
  }
  static bool present(const std::vector<R>&) { return true; }
  static bool empty(const std::vector<R>& list) { return list.empty(); }
};

// A map of records keyed by id. A list of records is read too, keyed by
// their ids (or new ones); elements that are not objects are left out.
template <class R, const Members<R>& (*MS)(), void (*FIX)(R&, std::uint64_t, std::string_view)>
struct MapC {
  static Read read(RecordMap<R>& map, const json::value& v) {
    map.clear();
    Read r = Read::exact;
    auto add = [&](std::string key, const json::value& x) {
      if (!x.is_object()) {
        r = Read::differs;
        return;
      }
      R rec;
      // FIX sees the key before the next line moves it into the map, and the mask tells it which
      // members to supply.
      FIX(rec, readRecord(rec, x.get_object(), MS()), key);
      map.insert(std::move(key), std::move(rec));
    };
    if (v.is_object()) {
      map.reserve(v.get_object().size());
      for (const auto& kv : v.get_object()) add(std::string(kv.key()), kv.value());
    } else if (v.is_array()) {
      for (const auto& x : v.get_array()) {
        const json::value* id = x.is_object() ? x.get_object().if_contains("id") : nullptr;
        // Two elements with the same id share a key, and insert lets the later record take the
        // earlier one's place.
        add(id && id->is_string() && !id->get_string().empty() ? std::string(id->get_string())
                                                               : uid(),
            x);
      }
      // Even a list of well-formed records differs, because write produces an object keyed by id;
      // the original list is written back until the typed records change.
      r = Read::differs;
    } else {
      r = v.is_null() ? Read::null : Read::differs;
    }
    return r;
  }
  static void write(std::string& out, const RecordMap<R>& map) {
    out += '{';
    for (std::size_t i = 0; i < map.size(); ++i) {
      if (i) out += ',';
      appendQuoted(out, map.keyAt(i));
      out += ':';
      writeRecord(out, map.at(i), MS());
    }
    out += '}';
  }
  static bool present(const RecordMap<R>&) { return true; }
  static bool empty(const RecordMap<R>& map) { return map.empty(); }
};

// A member that may be absent, read with codec C when present.
template <class C, class V>
struct OptC {
  using T = std::optional<V>;
  static Read read(T& m, const json::value& v) {
    if (v.is_null()) {
      m.reset();
      return Read::null;
    }
    m.emplace();
    const Read r = C::read(*m, v);
    // A differing value that the codec reads as empty counts as absent. RawC always reports exact,
    // so this doesn't arise for `rel`.
    if (r == Read::differs && C::empty(*m)) m.reset();
    return r;
  }
  static void write(std::string& out, const T& m) { C::write(out, *m); }
  static bool present(const T& m) { return m.has_value(); }
  static bool empty(const T& m) { return !m; }
};

// A member shared between copies of a record, read with codec C when present.
template <class C, class V>
struct SharedC {
  using T = std::shared_ptr<const V>;
  static Read read(T& m, const json::value& v) {
    if (v.is_null()) {
      m.reset();
      return Read::null;
    }
    // Built through a mutable pointer and then held as const, so later copies of the record can
    // share it without changing it for one another.
    auto fresh = std::make_shared<V>();
    const Read r = C::read(*fresh, v);
    m = std::move(fresh);
    return r;
  }
  static void write(std::string& out, const T& m) { C::write(out, *m); }
  static bool present(const T& m) { return m != nullptr; }
  static bool empty(const T& m) { return !m; }
};

// A member kept as the JSON text it was stored as.
struct RawC {
  static Read read(std::string& s, const json::value& v) {
    // Exact by definition, since the text itself is the typed value. Both wrappers used with this
    // codec, OptC and SharedC, deal with null before calling it.
    s = stringify(v);
    return Read::exact;
  }
  static void write(std::string& out, const std::string& s) { out += s; }
  static bool present(const std::string&) { return true; }
  static bool empty(const std::string& s) { return s.empty(); }
};

// A member written only when it holds something.
template <class C>
struct SomeC : C {
  // Hides the codec's own present, while read, write and empty are inherited. It takes effect
  // because the member table names this type when it calls present.
  template <class T>
  static bool present(const T& m) {
    return !C::empty(m);
  }
};

// For list elements, which have no key to take an id from and keep their struct defaults for
// missing members.
template <class R>
void noFix(R&, std::uint64_t) {}

// --- The four records and their members, in declared (stored) order ---------------

const Members<TxLine>& txMembers() {
  // Built once, on first use, like the other tables, and returned by reference. The order of
  // entries is the order in which a line made here is written.
  static const Members<TxLine> ms = {
      member<&TxLine::d, OptTextC>("d"),       member<&TxLine::d2, OptTextC>("d2"),
      member<&TxLine::dp, OptTextC>("dp"),     member<&TxLine::v, NumC>("v"),
      member<&TxLine::n, OptNumC>("n"),        member<&TxLine::h, TextC>("h"),
      member<&TxLine::q, OptTextC>("q"),       member<&TxLine::cd, OptTextC>("cd"),
      member<&TxLine::tit, OptTextC>("tit"),   member<&TxLine::ins, OptTextC>("ins"),
      member<&TxLine::insq, OptTextC>("insq"), member<&TxLine::org, SomeC<TextC>>("org"),
  };
  return ms;
}

// The position of id in the table below; the two must agree, since fixEntity tests this bit.
enum EntMember { kEntId };
const Members<Entity>& entMembers() {
  static const Members<Entity> ms = {
      member<&Entity::id, TextC>("id"),          member<&Entity::t, TextC>("t"),
      member<&Entity::label, TextC>("label"),    member<&Entity::f, TextMapC>("f"),
      member<&Entity::note, TextC>("note"),      member<&Entity::src, TextC>("src"),
      member<&Entity::x, NumOrNullC>("x"),       member<&Entity::y, NumOrNullC>("y"),
      member<&Entity::pin, BoolC>("pin"),        member<&Entity::code, TextC>("code"),
      member<&Entity::photo, OptTextC>("photo"), member<&Entity::org, SomeC<TextC>>("org"),
  };
  return ms;
}

// An entity without an id takes its key in the map.
void fixEntity(Entity& e, std::uint64_t seen, std::string_view key) {
  // Only a missing id is filled in; one that was stored, even empty, is left as it was read.
  if (!(seen & (1ull << kEntId))) e.id = key;
}

// The first six positions of the table below, in the same order. An entry inserted among them
// would make fixLink test the wrong bits.
enum LinkMember { kLinkId, kLinkA, kLinkB, kLinkK, kLinkArrow, kLinkG };
const Members<Link>& linkMembers() {
  using Tx = ListC<TxLine, txMembers, noFix<TxLine>>;
  static const Members<Link> ms = {
      member<&Link::id, TextC>("id"),        member<&Link::a, TextC>("a"),
      member<&Link::b, TextC>("b"),          member<&Link::k, TextC>("k"),
      member<&Link::arrow, TextC>("arrow"),  member<&Link::g, TextC>("g"),
      member<&Link::val, NumOrNullC>("val"), member<&Link::cnt, NumOrNullC>("cnt"),
      member<&Link::d1, TextOrNullC>("d1"),  member<&Link::d2, TextOrNullC>("d2"),
      member<&Link::lab, TextC>("lab"),      member<&Link::src, TextC>("src"),
      member<&Link::note, TextC>("note"),    member<&Link::tx, Tx>("tx"),
      member<&Link::fls, OptTextC>("fls"),   member<&Link::org, SomeC<TextC>>("org"),
  };
  return ms;
}

// A link without a grade or arrow is taken as the page showed it: pending,
// without direction (not as a confirmed, directed link).
void fixLink(Link& l, std::uint64_t seen, std::string_view key) {
  if (!(seen & (1ull << kLinkId))) l.id = key;
  // Link's own default grade is "conf", meant for links made here, so a stored link without one
  // has to be set explicitly. Its g code is not in order, so saving appends the new grade after
  // the stored members.
  if (!(seen & (1ull << kLinkG))) l.g = "pend";
  if (!(seen & (1ull << kLinkArrow))) l.arrow = "none";
}

const Members<Oco>& ocoMembers() {
  static const Members<Oco> ms = {member<&Oco::id, TextC>("id"), member<&Oco::t, TextC>("t")};
  return ms;
}

// Only the occurrences are typed. The rest of a communication passes through as unknown members,
// text and position included.
const Members<RifCom>& rifComMembers() {
  using Ocos = ListC<Oco, ocoMembers, noFix<Oco>>;
  static const Members<RifCom> ms = {member<&RifCom::ocos, Ocos>("ocos")};
  return ms;
}

// A communication has no id member, so its key lives only in the map.
void fixRifCom(RifCom&, std::uint64_t, std::string_view) {}

const Members<CustEntry>& custMembers() {
  static const Members<CustEntry> ms = {
      member<&CustEntry::id, TextC>("id"),     member<&CustEntry::k, TextC>("k"),
      member<&CustEntry::nome, TextC>("nome"), member<&CustEntry::tam, NumC>("tam"),
      member<&CustEntry::sha, TextC>("sha"),   member<&CustEntry::utc, TextC>("utc"),
      member<&CustEntry::loc, TextC>("loc"),   member<&CustEntry::ver, TextC>("ver"),
      member<&CustEntry::fls, TextC>("fls"),   member<&CustEntry::en, NumC>("en"),
      member<&CustEntry::ee, NumC>("ee"),      member<&CustEntry::vl, NumC>("vl"),
      member<&CustEntry::ln, NumC>("ln"),      member<&CustEntry::rp, NumC>("rp"),
      member<&CustEntry::dup, OptTextC>("dup"),
  };
  return ms;
}

using EntsC = MapC<Entity, entMembers, fixEntity>;
using LinksC = MapC<Link, linkMembers, fixLink>;
using RifIdxC = SharedC<MapC<RifCom, rifComMembers, fixRifCom>, RecordMap<RifCom>>;
using RawTextC = SharedC<RawC, std::string>;

// Positions in the table below: 4 to 9 are seq, ents, links, view, fmt and v, so rifIdx is 10. An
// entry inserted before cust must be checked against these values, which decide both the defaults
// on loading and what an undo snapshot leaves out.
enum ProjMember {
  kProjId, kProjName, kProjCreated, kProjUpdated,
  kProjRifIdx = 10, kProjRifReports, kProjRifComs
};
const Members<Project>& projectMembers() {
  static const Members<Project> ms = {
      member<&Project::id, TextC>("id"),           member<&Project::name, TextC>("name"),
      member<&Project::created, NumC>("created"),  member<&Project::updated, NumC>("updated"),
      member<&Project::seq, CountersC>("seq"),     member<&Project::ents, EntsC>("ents"),
      member<&Project::links, LinksC>("links"),    member<&Project::view, ViewC>("view"),
      member<&Project::fmt, TextC>("fmt"),         member<&Project::v, NumC>("v"),
      member<&Project::rifIdx, RifIdxC>("rifIdx"),
      member<&Project::rifReports, RawTextC>("rifReports"),
      member<&Project::rifComs, RawTextC>("rifComs"),
      member<&Project::rel, OptC<RawC, std::string>>("rel"),
      member<&Project::cust, SomeC<ListC<CustEntry, custMembers, noFix<CustEntry>>>>("cust"),
  };
  return ms;
}

}  // namespace

std::optional<Project> loadProject(std::string_view text) {
  // Declared before the document so that it is destroyed after it: the parsed values live in this
  // memory. The Project copies its texts into its own strings and doesn't depend on it afterwards.
  json::monotonic_resource mr;
  auto doc = parseJson(text, &mr);
  if (!doc) return std::nullopt;
  return loadProject(*doc);
}

std::optional<Project> loadProject(const json::value& doc) {
  if (!doc.is_object()) return std::nullopt;
  Project p;
  const std::uint64_t seen = readRecord(p, doc.get_object(), projectMembers());
  // What a record needs to be stored and listed.
  if (!(seen & (1ull << kProjId))) p.id = uid();
  // Applies when the name is missing; a stored empty name stays empty.
  if (!(seen & (1ull << kProjName))) p.name = "Novo projeto";
  if (!(seen & (1ull << kProjCreated))) p.created = host().epochMs();
  if (!(seen & (1ull << kProjUpdated))) p.updated = host().epochMs();
  return p;
}

// Appends to `out` without clearing it, so the caller can put text before the record.
void saveProjectTo(std::string& out, const Project& p) { writeRecord(out, p, projectMembers()); }

std::string saveProject(const Project& p) {
  std::string out;
  saveProjectTo(out, p);
  return out;
}

std::string saveProjectLight(const Project& p) {
  std::string out;
  // Bits 10, 11 and 12, which is 0x1C00. These members leave no trace in the text, not even a
  // null, so a Project loaded from it has the three pointers empty and they must be set again from
  // the project that holds them.
  const std::uint64_t heavy = 1ull << kProjRifIdx | 1ull << kProjRifReports | 1ull << kProjRifComs;
  writeRecord(out, p, projectMembers(), heavy);
  return out;
}

}  // namespace cv
