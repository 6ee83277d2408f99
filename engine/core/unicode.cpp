/*
 * Moves text between UTF-8 and code points, and builds the case mappings and browser-style
 * decoders on that. Non-ASCII UTF-8 is read through nextCodePoint, which turns malformed input
 * into U+FFFD instead of failing, and is written through appendUtf8. Folding and case mapping look
 * a code point up in an included table whose entries point into a pool of replacement code points.
 * The functions share no mutable state, so the order of calls is free.
 */
#include "core/unicode.hpp"

#include <algorithm>
#include <cstdint>

namespace cv {

namespace {
// Maps one code point to the slice of the table's pool that starts at `off` and holds `len` code
// points.
struct FoldEntry {
  char32_t cp;
  std::uint16_t off;
  std::uint8_t len;
};
#include "core/unicode_fold.inc"
#include "core/unicode_lower.inc"
#include "core/unicode_upper.inc"

// Binary search, so a table must be in ascending order of `cp`. A null result means there is no
// mapping, and the callers then copy the code point unchanged.
template <std::size_t N>
const FoldEntry* findEntry(const FoldEntry (&table)[N], char32_t cp) {
  const auto* it = std::lower_bound(std::begin(table), std::end(table), cp,
                                    [](const FoldEntry& e, char32_t c) { return e.cp < c; });
  return it != std::end(table) && it->cp == cp ? it : nullptr;
}
}  // namespace

// Needs i < s.size() on entry. At least one byte is consumed even on an error, which is what lets
// the callers' loops end.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i++);
  if (c < 0x80) return c;
  int need;
  char32_t cp;
  unsigned lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to U+FFFD with
  // the stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F;
    // The narrowed second byte rejects overlong forms after 0xE0 and the surrogates U+D800–U+DFFF
    // after 0xED.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07;
    // After 0xF0 this keeps the result at U+10000 or above; after 0xF4, at U+10FFFF or below.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0xFFFD;
  }
  while (need-- > 0) {
    // The offending byte is not consumed, so decoding resumes at it: E2 82 41 gives U+FFFD and
    // then "A".
    if (i >= s.size() || b(i) < lo || b(i) > hi) return 0xFFFD;
    cp = (cp << 6) | (b(i++) & 0x3F);
    // Only the second byte has a special range; later ones take any continuation byte.
    lo = 0x80, hi = 0xBF;
  }
  return cp;
}

// Expects a code point up to U+10FFFF that is no surrogate; neither is checked here.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return;
  }
  char b[4];
  std::size_t n;
  if (cp < 0x800) {
    b[0] = static_cast<char>(0xC0 | (cp >> 6));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (cp >> 12));
    b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (cp >> 18));
    b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    n = 4;
  }
  // The last byte has the same form at every length: U+20AC gives E2 82 and then AC here.
  b[n - 1] = static_cast<char>(0x80 | (cp & 0x3F));
  out.append(b, n);  // one capacity check for the whole sequence
}

std::u32string toU32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out += nextCodePoint(utf8, i);
  return out;
}

std::string toUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) appendUtf8(out, cp);
  return out;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) n += nextCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

// The result is a view into `utf8` and lives no longer than its bytes.
std::string_view utf16Head(std::string_view utf8, std::size_t n) {
  std::size_t units = 0, i = 0;
  while (i < utf8.size()) {
    std::size_t j = i;
    // Decodes on a copy of the position, so `i` moves only once the whole character fits. With n =
    // 2, "a" followed by U+1F600 counts 1 and then 3 units, and only "a" is kept.
    units += nextCodePoint(utf8, j) >= 0x10000 ? 2 : 1;
    if (units > n) break;
    i = j;
  }
  return utf8.substr(0, i);
}


void appendFolded(std::u32string& out, char32_t cp) {
  if (cp >= 0xAC00 && cp <= 0xD7A3) {  // Hangul syllables decompose by formula
    // 588 is 21 vowels times 28 finals. U+D55C has s = 10588, which gives 18, 0 and 4: U+1112,
    // U+1161, U+11AB.
    const char32_t s = cp - 0xAC00;
    out += static_cast<char32_t>(0x1100 + s / 588);
    out += static_cast<char32_t>(0x1161 + (s % 588) / 28);
    // Remainder 0 means the syllable has no final consonant.
    if (s % 28) out += static_cast<char32_t>(0x11A7 + s % 28);
    return;
  }
  if (const auto* e = findEntry(kFold, cp)) {
    out.append(kFoldPool + e->off, e->len);
  } else {
    out += cp;
  }
}

namespace {

// A case mapping code point by code point: ASCII letters from `a` to `z`
// moved by `shift`, the others through the table.
template <std::size_t N, std::size_t M>
std::string mapCase(std::string_view text, const FoldEntry (&table)[N], const char32_t (&pool)[M], char a, char z,
                    int shift) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // A byte below 0x80 never occurs inside a longer sequence, so it can be mapped without
    // decoding.
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c >= a && c <= z ? static_cast<char>(c + shift) : c;
      ++i;
      continue;
    }
    const char32_t cp = nextCodePoint(text, i);
    if (const auto* e = findEntry(table, cp)) {
      // One code point may become several, so the output can outgrow the reserved size.
      for (std::uint8_t k = 0; k < e->len; ++k) appendUtf8(out, pool[e->off + k]);
    } else {
      appendUtf8(out, cp);
    }
  }
  return out;
}

}  // namespace

std::string lowerJs(std::string_view text) { return mapCase(text, kLower, kLowerPool, 'A', 'Z', 32); }

std::string upperJs(std::string_view text) { return mapCase(text, kUpper, kUpperPool, 'a', 'z', -32); }

std::string decodeUtf8Lossy(std::string_view bytes) {
  // Only a mark at the very start is dropped; a later one stays in the text as U+FEFF.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) appendUtf8(out, nextCodePoint(bytes, i));
  return out;
}

std::string decodeWindows1252(std::string_view bytes) {
  // 0x80–0x9F differ from Latin-1; the five unassigned bytes map to C1 controls.
  static const char16_t k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  std::size_t run = 0;  // start of the ASCII bytes not yet copied: they stay as they are
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    out.append(bytes.data() + run, i - run);
    // From 0xA0 on the byte is its own code point: 0xE9 gives U+00E9, while 0x80 gives U+20AC
    // through the table.
    appendUtf8(out, c < 0xA0 ? k80[c - 0x80] : c);
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
  return out;
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char32_t {
    // The flag serves as 0 or 1: little-endian text has its high byte at 2 * i + 1, big-endian
    // text at 2 * i.
    const auto hi = static_cast<unsigned char>(bytes[2 * i + !bigEndian]);
    const auto lo = static_cast<unsigned char>(bytes[2 * i + bigEndian]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = units && unit(0) == 0xFEFF ? 1 : 0;
  for (; i < units; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      // The `++i` consumes the low surrogate as well. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // U+1F600.
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(++i) - 0xDC00));
    } else {
      appendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  if (bytes.size() % 2) appendUtf8(out, 0xFFFD);
  return out;
}

bool isUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t at = i;
    // U+FFFD comes back both for an error and for a real U+FFFD in the text; the consumed bytes
    // tell them apart.
    if (nextCodePoint(bytes, i) == 0xFFFD && bytes.substr(at, i - at) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

}  // namespace cv
