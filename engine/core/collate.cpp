#include "core/collate.hpp"

#include <vector>

#include "core/unicode.hpp"

namespace cv {
namespace {

// ASCII spaces, punctuation and symbols in collation order; digits and
// letters follow them.
constexpr std::string_view kAsciiOrder = "\t\n\v\f\r _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";

// Primary weights: group in the top byte, rank within the group below.
enum Group : char32_t { kPunct = 1, kOtherPunct = 2, kDigit = 3, kLatin = 4, kOther = 5 };
constexpr char32_t weight(Group g, char32_t rank) { return (g << 24) | rank; }

// Accent ranks, least first; 0 is none.
enum Accent : char32_t { kAcute = 1, kGrave = 2, kCirc = 4, kRing = 6, kDiaer = 7, kTilde = 9, kCedilla = 12 };

// The accent of a Latin-1 letter U+00C0–U+00FF (upper and lower case share a row).
char32_t latin1Accent(char32_t cp) {
  static constexpr char32_t row[32] = {
      kGrave, kAcute, kCirc, kTilde, kDiaer, kRing, 0,      kCedilla,  // À Á Â Ã Ä Å Æ Ç
      kGrave, kAcute, kCirc, kDiaer, kGrave, kAcute, kCirc, kDiaer,    // È É Ê Ë Ì Í Î Ï
      0,      kTilde, kGrave, kAcute, kCirc, kTilde, kDiaer, 0,        // Ð Ñ Ò Ó Ô Õ Ö ×
      0,      kGrave, kAcute, kCirc, kDiaer, kAcute, 0,      0,        // Ø Ù Ú Û Ü Ý Þ ß
  };
  if (cp == 0xFF) return kDiaer;  // ÿ
  return row[(cp - 0xC0) & 31];
}

bool ignorable(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         cp == 0xFEFF;
}

bool otherPunct(char32_t cp) {
  return (cp >= 0xA0 && cp <= 0xBF) || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2010 && cp <= 0x2BFF) ||
         (cp >= 0x3000 && cp <= 0x303F);
}

struct Element {
  char32_t primary, secondary, tertiary;
};

void elementsOf(std::string_view text, std::vector<Element>& out) {
  std::u32string folded;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      if (c >= 'a' && c <= 'z') {
        out.push_back({weight(kLatin, c - 'a'), 0, 0});
      } else if (c >= 'A' && c <= 'Z') {
        out.push_back({weight(kLatin, c - 'A'), 0, 1});
      } else if (c >= '0' && c <= '9') {
        out.push_back({weight(kDigit, c - '0'), 0, 0});
      } else if (const auto at = kAsciiOrder.find(static_cast<char>(c)); at != kAsciiOrder.npos) {
        out.push_back({weight(kPunct, static_cast<char32_t>(at) + 1), 0, 0});
      }  // control characters are ignored
      continue;
    }
    const char32_t cp = nextCodePoint(text, i);
    if (ignorable(cp)) continue;
    if (isJsSpace(cp)) {
      out.push_back({weight(kPunct, static_cast<char32_t>(kAsciiOrder.find(' ')) + 1), 0, 0});
      continue;
    }
    if (otherPunct(cp)) {
      out.push_back({weight(kOtherPunct, cp), 0, 0});
      continue;
    }
    std::string one;
    appendUtf8(one, cp);
    const char32_t upper = lowerJs(one) != one ? 1 : 0;
    folded.clear();
    appendFolded(folded, cp);  // base letters in capitals, accents dropped
    const bool latin = folded.size() == 1 && folded[0] >= 'A' && folded[0] <= 'Z';
    char32_t accent = 0;
    if (latin) accent = cp >= 0xC0 && cp <= 0xFF ? latin1Accent(cp) : 16 + cp;
    for (char32_t f : folded) {
      if (f >= 'A' && f <= 'Z') {
        out.push_back({weight(kLatin, f - 'A'), accent, upper});
      } else if (f >= '0' && f <= '9') {
        out.push_back({weight(kDigit, f - '0'), accent, upper});
      } else {
        out.push_back({weight(kOther, f), accent, upper});
      }
    }
  }
}

}  // namespace

// Three levels one after the other, as a collation sort key: every weight is
// 2 or more, so the level separator 1 makes a prefix sort first.
std::u32string collationKey(std::string_view text) {
  std::vector<Element> els;
  els.reserve(text.size());
  elementsOf(text, els);
  std::u32string key;
  key.reserve(els.size() * 3 + 2);
  for (const auto& e : els) key += e.primary + 2;
  key += 1;
  for (const auto& e : els) key += e.secondary + 2;
  key += 1;
  for (const auto& e : els) key += e.tertiary + 2;
  return key;
}

int cmpName(std::string_view a, std::string_view b) {
  return collationKey(a).compare(collationKey(b));
}

}  // namespace cv
