/*
 * Reads money, dates and document numbers from loose text into canonical values, and writes them
 * back as display text. The parsers trim first, then narrow a view of the text, and answer bad
 * input with an empty optional. Amounts are rounded as an integer count of the smallest decimal
 * unit, with a slower path for values too large for that. Calendar work goes through day numbers
 * counted from 1970-01-01, converted by arithmetic alone. The clock, the time zone offset and
 * random numbers come from the host, so functions using them depend on more than their arguments.
 */
#include "core/values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <boost/json/detail/ryu/ryu.hpp>  // shortest round-trip digits, compiled in json.cpp

#include "core/unicode.hpp"
#include "host/Host.hpp"

namespace cv {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the white space that starts (or, backwards, ends) a UTF-8 text.
std::size_t leadingSpace(std::string_view s) {
  // Steps by code point, not byte, because white space such as U+00A0 takes several bytes in
  // UTF-8.
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    if (!isJsSpace(nextCodePoint(s, j))) break;
    i = j;
  }
  return i;
}
std::size_t trailingSpace(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t j = start;
    const char32_t cp = nextCodePoint(s, j);
    // The character found must reach exactly to `end`. For a space followed by a stray 0x80 the
    // step back lands on the space, which decodes to one byte only, so nothing is trimmed.
    if (j != end || !isJsSpace(cp)) break;
    end = start;
  }
  return s.size() - end;
}

// Sign rules of statements and spreadsheets: (1,00), 1,00-, -1,00, "1,00 D".
// A minus written right before the amount ("R$ -1,00") is negative as well.
bool moneySign(std::string_view& t) {
  // Only the parentheses are removed from `t`; minus signs and the D stay for the caller to drop.
  // The flag is set, never toggled, so "(-1,00)" is still negative.
  bool neg = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    neg = true;
    t = t.substr(1, t.size() - 2);
  }
  if (!t.empty() && (t.back() == '-' || t.front() == '-')) neg = true;
  if (t.size() >= 2 && (t.back() == 'D' || t.back() == 'd')) {
    std::string_view head = t.substr(0, t.size() - 1);
    // The D counts only after white space, so the end of "10 USD" does not make the amount
    // negative.
    if (trailingSpace(head) > 0) neg = true;
  }
  const std::size_t first = t.find_first_of("0123456789.,");
  if (first != std::string_view::npos) {
    // Looks back over spaces from the first digit or mark: in "R$ -1,00" the character before the
    // "1" is the minus.
    std::size_t k = first;
    while (k > 0 && t[k - 1] == ' ') --k;
    if (k > 0 && t[k - 1] == '-') neg = true;
  }
  return neg;
}

// The longest leading decimal number, as parseFloat reads it.
std::optional<double> leadingNumber(const std::string& s) {
  // `nd` counts digits on both sides of the point, so ".5" and "5." are numbers but a lone "." is
  // not. Reading stops at a second point: "1.2.3" gives 1.2.
  std::size_t i = 0, nd = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++nd;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++nd;
  }
  if (nd == 0) return std::nullopt;
  const double v = std::strtod(s.substr(0, i).c_str(), nullptr);
  // A digit string too long for a double becomes infinity and is reported as no number.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// a × 10^decimals (a ≥ 0, decimals ≤ 6) rounded half up on its exact value;
// none from 4e15, where whole numbers are printed as they are. The exact
// product is hi + lo, and only its place against the half decides: hi is
// exactly on the half only when the product is near it.
std::optional<std::uint64_t> roundedUnits(double a, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const double scale = kScale[decimals];
  const double hi = a * scale;
  // Written as a negated test so that NaN is turned away too.
  if (!(hi < 4e15)) return std::nullopt;
  // The fused operation yields the exact error of the rounded product. 1.45 is stored slightly
  // below 1.45, yet times 10 it rounds to 14.5; `lo` is then negative and the result is 14, not
  // 15.
  const double lo = std::fma(a, scale, -hi);
  const double fl = std::floor(hi);
  const double frac = hi - fl;
  return static_cast<std::uint64_t>(frac > 0.5 || (frac == 0.5 && lo >= 0) ? fl + 1 : fl);
}

// Exact decimal digits of |v| rounded half away from zero to `places`
// decimals: {integer digits, fraction digits}.
std::pair<std::string, std::string> roundedDigits(double v, int places) {
  v = std::fabs(v);
  if (const auto units = roundedUnits(v, places)) {
    std::string fp(static_cast<std::size_t>(places), '0');
    std::uint64_t rest = *units;
    // Peels digits off the right end; what remains in `rest` is the whole part. For 1234.5 with
    // two places, 123450 gives "50" and leaves 1234.
    for (int i = places - 1; i >= 0; --i, rest /= 10) fp[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
    return {std::to_string(rest), fp};
  }
  // Past the quick rounding's range the full expansion decides; such large
  // values have few fraction digits, all within the 80 printed.
  char buf[512];
  // The longest finite double has 309 whole digits, so with the point and 80 decimals the text
  // fits the buffer.
  std::snprintf(buf, sizeof buf, "%.80f", v);
  std::string s(buf);
  const std::size_t dot = s.find('.');
  std::string ip = s.substr(0, dot), fp = s.substr(dot + 1);
  const bool up = fp[places] >= '5';
  fp.resize(places);
  if (up) {
    // Adds one in the last kept place by hand: nines turn to zero and the carry moves left, into
    // the whole part once the fraction is used up.
    int k = places - 1;
    for (; k >= 0; --k) {
      if (fp[k] == '9') {
        fp[k] = '0';
      } else {
        ++fp[k];
        break;
      }
    }
    if (k < 0) {
      int j = static_cast<int>(ip.size()) - 1;
      for (; j >= 0; --j) {
        if (ip[j] == '9') {
          ip[j] = '0';
        } else {
          ++ip[j];
          break;
        }
      }
      // The carry ran through every digit, as in 99 becoming 00, so a leading 1 makes it 100.
      if (j < 0) ip.insert(ip.begin(), '1');
    }
  }
  return {ip, fp};
}

// Takes digits without a sign. A point goes in wherever the digits still to come are a multiple of
// three: "1234567" gives "1.234.567".
std::string grouped(const std::string& ip) {
  std::string out;
  const std::size_t n = ip.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += '.';
    out += ip[i];
  }
  return out;
}

}  // namespace

std::string pad2(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    // Tests the output, not the index, so empty parts at the front leave no separator behind.
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

std::string_view trimJs(std::string_view text) {
  // The end is measured after the start is cut, so a text of white space alone is not counted
  // twice and ends up empty.
  text.remove_prefix(leadingSpace(text));
  text.remove_suffix(trailingSpace(text));
  return text;
}

Money parseMoney(double n) {
  if (!std::isfinite(n)) return std::nullopt;
  return n;
}

// Works in stages: trim, take the sign, keep only digits and marks, decide which mark is the
// decimal one, then read the number. Text without a digit gives none, not zero.
Money parseMoney(std::string_view text) {
  std::string_view t = trimJs(text);
  if (t.empty()) return std::nullopt;
  // The sign must be read now, because the filter below throws away minus signs, parentheses and
  // letters.
  const bool neg = moneySign(t);
  // One trailing credit/debit marker: white space and C or D.
  if (t.size() >= 2 && (t.back() == 'C' || t.back() == 'c' || t.back() == 'D' || t.back() == 'd')) {
    std::string_view head = t.substr(0, t.size() - 1);
    const std::size_t sp = trailingSpace(head);
    if (sp > 0) t = head.substr(0, head.size() - sp);
  }
  std::string s;
  for (char c : t)
    if (isDigit(c) || c == '.' || c == ',') s += c;
  if (s.find_first_of("0123456789") == std::string::npos) return std::nullopt;

  const std::size_t lc = s.rfind(','), ld = s.rfind('.');
  const bool hasC = lc != std::string::npos, hasD = ld != std::string::npos;
  // With both marks present, the one that comes last is the decimal mark and the other groups
  // thousands.
  if (hasC && hasD) {
    if (lc > ld) {  // 1.234,56
      std::erase(s, '.');
      s[s.find(',')] = '.';
    } else {  // 1,234.56
      std::erase(s, ',');
    }
  } else if (hasC) {
    // A lone comma is decimal only with one or two digits after it: "12,5" is 12.5, but "1,234" is
    // 1234 and "1,234,567" is 1234567.
    const std::size_t tail = s.size() - lc - 1;
    const bool oneComma = s.find(',') == lc;
    bool decimal = oneComma && (tail == 1 || tail == 2);
    for (std::size_t i = lc + 1; decimal && i < s.size(); ++i) decimal = isDigit(s[i]);
    if (decimal) {
      s[lc] = '.';
    } else {
      std::erase(s, ',');
    }
  } else if (hasD) {
    // 1.234 and 1.234.567 are thousands; 12.5 is a decimal.
    std::size_t i = 0;
    while (i < s.size() && isDigit(s[i])) ++i;
    // Grouping needs one to three digits and then blocks of a point and exactly three digits.
    // "1.234" becomes 1234, while "1234.567" opens with four digits and keeps its decimal point.
    bool groups = i >= 1 && i <= 3 && i < s.size();
    while (groups && i < s.size()) {
      groups = s[i] == '.' && i + 4 <= s.size() && isDigit(s[i + 1]) && isDigit(s[i + 2]) &&
               isDigit(s[i + 3]);
      i += 4;
    }
    if (groups) std::erase(s, '.');
  }
  const auto v = leadingNumber(s);
  if (!v) return std::nullopt;
  return neg ? -*v : *v;
}

// Tries the year-first form, then the day-first one. Text after the date is ignored, so
// "05/03/2025 14:30" gives "2025-03-05".
std::optional<std::string> parseDate(std::string_view text) {
  const std::string_view t = trimJs(text);
  auto run = [&](std::size_t& i, std::size_t lo, std::size_t hi) -> std::string_view {
    // Takes at most `hi` digits. With fewer than `lo` the result is empty, yet `i` has already
    // moved past them.
    const std::size_t start = i;
    while (i < t.size() && i - start < hi && isDigit(t[i])) ++i;
    if (i - start < lo) return {};
    return t.substr(start, i - start);
  };
  auto num = [](std::string_view d) { return std::atoi(std::string(d).c_str()); };
  std::size_t i = 0;
  // YYYY-M-D, no range check.
  if (auto y = run(i, 4, 4); !y.empty() && i < t.size() && t[i] == '-') {
    ++i;
    auto m = run(i, 1, 2);
    if (!m.empty() && i < t.size() && t[i] == '-') {
      ++i;
      auto d = run(i, 1, 2);
      if (!d.empty()) return std::string(y) + "-" + pad2(num(m)) + "-" + pad2(num(d));
    }
  }
  // D/M/Y with "/", "." or "-" in any mix.
  auto sep = [&](std::size_t& k) {
    if (k < t.size() && (t[k] == '/' || t[k] == '.' || t[k] == '-')) return ++k, true;
    return false;
  };
  // The year-first attempt may have advanced `i`, so the second form must start over.
  i = 0;
  auto d = run(i, 1, 2);
  if (d.empty() || !sep(i)) return std::nullopt;
  auto m = run(i, 1, 2);
  if (m.empty() || !sep(i)) return std::nullopt;
  auto y = run(i, 2, 4);
  if (y.empty()) return std::nullopt;
  const int dd = num(d), mm = num(m);
  // The day is held to 31 whatever the month; isoDay is the test that knows month lengths.
  if (dd < 1 || dd > 31 || mm < 1 || mm > 12) return std::nullopt;
  std::string year(y);
  // Two-digit years split at 50: "51" is 1951 and "50" is 2050. A three-digit year is kept as
  // written.
  if (y.size() == 2) year = (num(y) > 50 ? "19" : "20") + year;
  return year + "-" + pad2(mm) + "-" + pad2(dd);
}

std::optional<std::string> parseDate(double n) { return parseDate(numText(n)); }

long long daysFromCivil(long long y, int m, int d) {
  // Years are counted from March, which puts the leap day at the end of the year; January and
  // February belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years as well, so `yoe` stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // The 153 formula gives the days before each month counted from March: 0, 31, 61 and so on.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the count at 1970-01-01. That date gives 4
  // * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

std::optional<int> isoDay(std::string_view s) {
  // The length test comes first, which makes the fixed positions read below valid.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  if (d > kMonthDays[m - 1] + (m == 2 && leap)) return std::nullopt;  // 31/04, 29/02 of a common year
  return static_cast<int>(daysFromCivil(y, m, d));
}

std::string dayIso(int day) {
  // The factor is a double on purpose: as an int product the milliseconds would overflow from day
  // 25 on.
  const CivilTime c = civilTime(day * 86400000.0);
  std::string y = std::to_string(c.year);
  while (y.size() < 4) y.insert(0, "0");
  return y + "-" + pad2(c.month) + "-" + pad2(c.day);
}

// The inverse of daysFromCivil, with the time of day split off first.
CivilTime civilTime(double ms) {
  const double dayMs = 86400000.0;
  // Rounds down, not toward zero, so instants before 1970 fall on the right day: -1 ms is day -1
  // with 86399999 ms left, 23:59:59.999 on 1969-12-31.
  const double days = std::floor(ms / dayMs);
  long long z = static_cast<long long>(days) + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes out the leap days gathered within the era before dividing by 365; the last term keeps
  // the era's final day in year 399.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year in the lines below.
  const long long mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2);
  const long long inDay = static_cast<long long>(ms - days * dayMs);
  t.hour = static_cast<int>(inDay / 3600000);
  t.minute = static_cast<int>(inDay / 60000 % 60);
  t.second = static_cast<int>(inDay / 1000 % 60);
  t.milli = static_cast<int>(inDay % 1000);
  return t;
}

CivilTime localTime(double epochMs) {
  // Shifts the instant by the offset and reads it as if it were UTC, so the offset is positive
  // east of Greenwich. With -180 minutes, midnight UTC becomes 21:00 of the day before.
  return civilTime(epochMs + host().tzOffsetMinutes(epochMs) * 60000.0);
}

namespace {

std::string year4(long long year) {
  std::string y = std::to_string(year);
  while (y.size() < 4) y.insert(y.begin(), '0');
  return y;
}

}  // namespace

std::string localIsoDate(double epochMs) {
  const CivilTime t = localTime(epochMs);
  return year4(t.year) + "-" + pad2(t.month) + "-" + pad2(t.day);
}

std::string isoUtc(double epochMs) {
  const CivilTime t = civilTime(epochMs);
  std::string ms = std::to_string(t.milli);
  while (ms.size() < 3) ms.insert(ms.begin(), '0');
  return year4(t.year) + "-" + pad2(t.month) + "-" + pad2(t.day) + "T" + pad2(t.hour) + ":" +
         pad2(t.minute) + ":" + pad2(t.second) + "." + ms + "Z";
}

// Folds the text first, then reduces white space, so two spellings of a name that differ in case,
// accents or spacing compare equal: "  São  Paulo " gives "SAO PAULO".
std::string norm(std::string_view text) {
  std::u32string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {  // ASCII needs no table
      folded += static_cast<char32_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
      ++i;
    } else {
      appendFolded(folded, nextCodePoint(text, i));
    }
  }
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (char32_t cp : folded) {
    if (isJsSpace(cp)) {
      space = true;
      continue;
    }
    // A run of white space is written only when another character follows, so runs at either end
    // vanish and inner ones become one space.
    if (space && !out.empty()) out += ' ';
    space = false;
    appendUtf8(out, cp);
  }
  return out;
}

std::string digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (isDigit(c)) out += c;
  return out;
}

std::string stripZ(std::string_view text) {
  std::string d = digits(text);
  const std::size_t first = d.find_first_not_of('0');
  // Digits that are all zeros give the empty string, the same as a text without digits.
  return first == std::string::npos ? std::string() : d.substr(first);
}

std::string fmtMoney(Money v) {
  if (!v || !std::isfinite(*v)) return {};
  // The digits come back without a sign, so it is taken from the value itself: -1234.5 gives
  // "-R$", a no-break space and "1.234,50". A negative amount that rounds to zero keeps its minus.
  auto [ip, fp] = roundedDigits(*v, 2);
  return std::string(*v < 0 ? "-" : "") + "R$\u00A0" + grouped(ip) + "," + fp;
}

std::string fmtNum(Money v) {
  if (!v || !std::isfinite(*v)) return {};
  // Up to three decimals remain, without trailing zeros: 1234.5 gives "1.234,5", and 2 gives "2"
  // with no comma.
  auto [ip, fp] = roundedDigits(*v, 3);
  while (!fp.empty() && fp.back() == '0') fp.pop_back();
  return std::string(*v < 0 ? "-" : "") + grouped(ip) + (fp.empty() ? "" : "," + fp);
}

std::string fmtDate(std::string_view iso) {
  // The hyphen-separated parts in reverse order: 2025-03-05 -> 05/03/2025.
  std::string out;
  std::size_t end = iso.size();
  while (true) {
    // Without the test for 0, `end - 1` would wrap to the largest position, and a text starting
    // with a hyphen would find that hyphen again forever.
    const std::size_t h = end == 0 ? std::string_view::npos : iso.rfind('-', end - 1);
    const std::size_t start = h == std::string_view::npos ? 0 : h + 1;
    out += iso.substr(start, end - start);
    if (h == std::string_view::npos) break;
    out += '/';
    end = h;
  }
  return out;
}

std::string today() { return fmtDate(localIsoDate(host().epochMs())); }

std::string trunc(std::string_view text, std::size_t n) {
  if (utf16Length(text) <= n) return std::string(text);
  // Keep n - 1 code units; a character that would be split is left out whole.
  return std::string(utf16Head(text, n > 0 ? n - 1 : 0)) + "\u2026";
}

// With any count other than 11 the bare digits come back, so punctuation in the input is lost;
// fmtCNPJ does the same for 14.
std::string fmtCPF(std::string_view text) {
  const std::string d = digits(text);
  if (d.size() != 11) return d;
  return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9, 2);
}

std::string fmtCNPJ(std::string_view text) {
  const std::string d = digits(text);
  if (d.size() != 14) return d;
  return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" +
         d.substr(12, 2);
}

// The digit count alone picks the format. Other lengths return the trimmed text itself, letters
// and punctuation included.
std::string fmtDoc(std::string_view text) {
  const std::string d = digits(text);
  if (d.size() == 11) return fmtCPF(d);
  if (d.size() == 14) return fmtCNPJ(d);
  return std::string(trimJs(text));
}

namespace {
// One digit repeated is refused here because such numbers can satisfy the check digits: eleven
// ones do for a CPF. The size test comes first so that d[0] exists.
bool allDigits(std::string_view d, std::size_t n) {
  return d.size() == n && std::all_of(d.begin(), d.end(), isDigit) &&
         d.find_first_not_of(d[0]) != std::string_view::npos;
}
int digitAt(std::string_view d, std::size_t i) { return d[i] - '0'; }
}  // namespace

bool cpfOk(std::string_view d) {
  if (!allDigits(d, 11)) return false;
  for (std::size_t len : {9u, 10u}) {
    int sum = 0;
    // Weights run from len + 1 down to 2, and the second pass includes the first check digit. For
    // 123456789 the sum is 210 and 2100 % 11 = 10, which the final % 10 turns into 0; the second
    // digit is 9.
    for (std::size_t i = 0; i < len; ++i) sum += digitAt(d, i) * static_cast<int>(len + 1 - i);
    if (sum * 10 % 11 % 10 != digitAt(d, len)) return false;
  }
  return true;
}

bool cnpjOk(std::string_view d) {
  if (!allDigits(d, 14)) return false;
  static constexpr int kWeights[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  for (std::size_t len : {12u, 13u}) {
    int sum = 0;
    // The first check digit's weights are the second's without their first.
    for (std::size_t i = 0; i < len; ++i) sum += digitAt(d, i) * kWeights[i + 13 - len];
    // Remainders 0 and 1 would give 11 and 10, which are not digits, so they stand for 0. For
    // 112223330001 the sum is 102, the remainder 3 and the check digit 8.
    const int r = sum % 11;
    if ((r < 2 ? 0 : 11 - r) != digitAt(d, len)) return false;
  }
  return true;
}

std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  escTo(out, text);
  return out;
}

// One pass over the input, so the "&" of an entity just written is not escaped again. Ordinary
// characters are copied in whole runs.
void escTo(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view rep;
    switch (text[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      case '\'': rep = "&#39;"; break;
      // Continues the outer loop, so the copying below runs only for a character that is replaced.
      default: continue;
    }
    out.append(text, from, i - from);
    out += rep;
    from = i + 1;
  }
  out.append(text, from);
}

// Joins up to six random base-36 digits to the last five base-36 digits of the clock in
// milliseconds. That clock part repeats after 36^5 ms, about 16.8 hours, so ids further apart
// differ by the random part alone.
std::string uid() {
  static const char* kB36 = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  double r = host().random();
  for (int i = 0; i < 6 && r > 0; ++i) {
    r *= 36;
    // Relies on the random number being below 1; otherwise the index would run past the 36
    // characters.
    const int d = static_cast<int>(r);
    out += kB36[d];
    r -= d;
  }
  long long t = static_cast<long long>(host().epochMs());
  std::string ts;
  do {
    ts.insert(ts.begin(), kB36[t % 36]);
    t /= 36;
  } while (t > 0);
  return out + (ts.size() > 5 ? ts.substr(ts.size() - 5) : ts);
}

std::string numText(double n) {
  if (std::isnan(n)) return "NaN";
  // Also catches negative zero, which is written without a sign.
  if (n == 0) return "0";
  if (std::isinf(n)) return n < 0 ? "-Infinity" : "Infinity";
  std::string sign = n < 0 ? "-" : "";
  char buf[32];
  // Shortest round-trip digits, as d.dddE±x (libc++ of the page's toolchain has
  // no floating-point to_chars; this is the same algorithm on both builds).
  const int len = boost::json::detail::ryu::d2s_buffered_n(std::fabs(n), buf);
  std::string_view sci(buf, static_cast<std::size_t>(len));
  const std::size_t e = sci.find('E');
  std::string digs;
  for (char c : sci.substr(0, e))
    if (c != '.') digs += c;
  const int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // For 1234.5 the digits are "12345" and the exponent 3, so the point belongs after 4 digits.
  const int k = static_cast<int>(digs.size()), pointAt = exp10 + 1;  // value = 0.digs × 10^pointAt
  std::string out;
  if (k <= pointAt && pointAt <= 21) {
    // A whole number, filled up with zeros: 1e20 has one digit and the point at 21, so 20 zeros
    // follow.
    out = digs + std::string(pointAt - k, '0');
  } else if (0 < pointAt && pointAt <= 21) {
    out = digs.substr(0, pointAt) + "." + digs.substr(pointAt);
  } else if (-6 < pointAt && pointAt <= 0) {
    // 0.000001 has the point at -5 and gets five zeros after "0."; one place smaller takes the
    // exponent form, "1e-7".
    out = "0." + std::string(-pointAt, '0') + digs;
  } else {
    const int x = pointAt - 1;
    out = digs.substr(0, 1) + (k > 1 ? "." + digs.substr(1) : "") + "e" + (x < 0 ? "-" : "+") +
          std::to_string(std::abs(x));
  }
  return sign + out;
}

// `decimals` must be 0 to 6, the range of the scale table in roundedUnits.
void fixedTo(std::string& out, double n, int decimals) {
  const double a = std::fabs(n);
  if (!std::isfinite(n) || a >= 1e21) {
    out += numText(n);
    return;
  }
  if (n < 0) out += '-';  // toFixed keeps the sign of a negative value that rounds to 0
  char buf[400];
  const auto units = roundedUnits(a, decimals);
  if (!units) {
    // Whole numbers at this size: the exact value is printed as it is.
    const int len = std::snprintf(buf, sizeof buf, "%.*f", decimals, a);
    out.append(buf, static_cast<std::size_t>(len));
    return;
  }
  // Digits from the last: the decimals, the point, then the whole part.
  char* end = buf + sizeof buf;
  char* p = end;
  std::uint64_t rest = *units;
  // Runs once per decimal even when `rest` is already 0, which supplies the zeros after the point:
  // 0.05 with two decimals is 5 units and gives "05".
  for (int i = 0; i < decimals; ++i) {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  if (decimals > 0) *--p = '.';
  // The body runs at least once, so a value below 1 still gets its "0" before the point.
  do {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  out.append(p, end);
}

std::string fixedComma(double n, int decimals) {
  std::string out;
  fixedTo(out, n, decimals);
  // fixedTo writes no thousands marks, so the only point there can be is the decimal one.
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

}  // namespace cv
