// Brazilian values: money, dates, document numbers and names read from text
// into canonical values and written back as Brazilian display text; and the
// small general helpers every part of the engine uses.
//
// Canonical forms: money is a double in reais (nullopt when missing); a date
// is "YYYY-MM-DD" text compared as text; document numbers compare by digits().
// No function here throws on bad input.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

using Money = std::optional<double>;

Money parseMoney(std::string_view text);
Money parseMoney(double n);  // a finite number is itself
std::optional<std::string> parseDate(std::string_view text);
std::optional<std::string> parseDate(double n);  // read as its text, like any value
// An instant broken into calendar fields (proleptic Gregorian calendar).
struct CivilTime {
  long long year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, milli = 0;
};
CivilTime civilTime(double ms);       // of milliseconds since 1970, as UTC
CivilTime localTime(double epochMs);  // in the host's time zone at that instant
// Days since 1970-01-01 of a calendar date (the month 1–12; a day past the
// month's end runs into the next).
long long daysFromCivil(long long year, int month, int day);
// Days since 1970-01-01 of a calendar date YYYY-MM-DD; none when the text is
// not one. And back.
std::optional<int> isoDay(std::string_view iso);
std::string dayIso(int day);
// A number of two digits or more: 3 gives "03".
std::string pad2(int v);
// The calendar date in local time of an instant (a date cell of a workbook).
std::string localIsoDate(double epochMs);
// The instant as JavaScript's toISOString writes it: "2026-01-01T00:00:00.000Z".
std::string isoUtc(double epochMs);

std::string norm(std::string_view text);  // comparison key of a name
std::string digits(std::string_view text);
std::string stripZ(std::string_view text);

std::string fmtMoney(Money v);
std::string fmtNum(Money v);
std::string fmtDate(std::string_view iso);
std::string today();

// At most n UTF-16 code units, the last being "…" when cut.
std::string trunc(std::string_view text, std::size_t n);

std::string fmtCPF(std::string_view text);
std::string fmtCNPJ(std::string_view text);
std::string fmtDoc(std::string_view text);
// Whether a digit string is a valid CPF (11 digits) or CNPJ (14): its two
// modulo-11 check digits hold and it is not one digit repeated.
bool cpfOk(std::string_view d);
bool cnpjOk(std::string_view d);

std::string esc(std::string_view text);
void escTo(std::string& out, std::string_view text);  // esc, appended
std::string uid();

// A number as the page's JavaScript writes it (String(n)): shortest text that
// reads back to the same number, exponent only below 1e-6 or from 1e21.
std::string numText(double n);
// A number with a fixed count of decimals, as JavaScript's toFixed writes it
// (the exact value rounded, halves away from zero), appended.
void fixedTo(std::string& out, double n, int decimals);
// The same with a decimal comma and no thousands marks ("0,1234").
std::string fixedComma(double n, int decimals);
// The non-empty parts joined by `sep`.
std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view sep);
// JavaScript's trim(): white space in its Unicode sense, both ends.
std::string_view trimJs(std::string_view text);

template <class T>
T clamp(T v, T a, T b) {
  return std::min(b, std::max(a, v));
}

}  // namespace cv
