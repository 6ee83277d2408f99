// UTF-8 text as the engine holds it, and the few Unicode facts the page's
// JavaScript would otherwise supply: UTF-16 lengths, white space, the
// comparison-key folding used by `norm`, and the browser's text decoders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cv {

// Decodes one code point at s[i], advancing i; malformed bytes give U+FFFD
// (one per maximal ill-formed subpart, as the browser's decoder does).
char32_t nextCodePoint(std::string_view s, std::size_t& i);
void appendUtf8(std::string& out, char32_t cp);
std::u32string toU32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

// Length in UTF-16 code units: the length the page's strings have.
std::size_t utf16Length(std::string_view utf8);
// The longest start of the text that holds at most n UTF-16 code units and
// no part of a character: a cut never splits a UTF-8 sequence.
std::string_view utf16Head(std::string_view utf8, std::size_t n);

// White space as JavaScript's \s and trim() know it.
// Inline: called for each character of long texts.
inline bool isJsSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Appends the comparison key of one code point: canonical decomposition with
// the combining marks U+0300–U+036F removed, then full upper case.
void appendFolded(std::u32string& out, char32_t cp);

// JavaScript's toLowerCase(), code point by code point (the Greek final-sigma
// rule, which looks at neighbours, is not applied: Σ always gives σ).
std::string lowerJs(std::string_view text);
// JavaScript's toUpperCase(), full mappings included ("ß" gives "SS").
std::string upperJs(std::string_view text);

// The browser's TextDecoder: UTF-8 (a leading byte-order mark dropped, bad
// bytes as U+FFFD), windows-1252, and UTF-16 of either byte order (a leading
// mark dropped, a lone surrogate or an odd last byte as U+FFFD).
std::string decodeUtf8Lossy(std::string_view bytes);
std::string decodeWindows1252(std::string_view bytes);
std::string decodeUtf16(std::string_view bytes, bool bigEndian);
// True when the bytes are well-formed UTF-8 (a U+FFFD written in them is).
bool isUtf8(std::string_view bytes);

}  // namespace cv
