/*
 * Turns delimited text into rows of cells and rows back into a file. Reading guesses the delimiter
 * from one line, then walks the text once, byte by byte, with a flag for being inside quotes.
 * Writing passes each cell through csvCell, which guards against formulas before it quotes.
 * Numbers are expected to have gone through csvNum already, whose output csvCell recognises and
 * leaves bare.
 */
#include "io/csv.hpp"

#include <cmath>

#include "core/unicode.hpp"
#include "core/values.hpp"

namespace cv {

namespace {

// The delimiter of a text: the candidate found most often outside quotes in
// its first non-blank line; ties go to the earlier candidate, none to ";".
char guessDelimiter(std::string_view text) {
  // Stays empty when the text has no line with content; the counts are then zero and ";" wins.
  std::string_view line;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!trimJs(l).empty()) {
      line = l;
      break;
    }
    at = end + 1;
  }
  static constexpr char kCandidates[] = {';', '\t', ',', '|'};
  int counts[4] = {0, 0, 0, 0};
  bool quoted = false;
  for (char c : line) {
    // A doubled quote flips the flag twice and so changes nothing. In `a,b,"x;y;z"` only the two
    // commas count.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    for (int i = 0; i < 4; ++i) counts[i] += c == kCandidates[i];
  }
  int best = 0;
  // The strict comparison is what leaves a tie with the earlier candidate: "a;b,c" is split at
  // ";".
  for (int i = 1; i < 4; ++i)
    if (counts[i] > counts[best]) best = i;
  return kCandidates[best];
}

bool blank(const CsvRow& row) {
  for (const auto& c : row)
    if (!trimJs(c).empty()) return false;
  return true;
}

// "-12", "0,5": what csvNum writes, which a spreadsheet reads as a number.
bool dialectNumber(std::string_view v) {
  std::size_t i = !v.empty() && v[0] == '-';
  const std::size_t start = i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  if (i == start) return false;
  if (i == v.size()) return true;
  if (v[i] != ',') return false;
  // At least one digit must follow the comma, so "5," is refused, and so is "1,2,3".
  const std::size_t frac = ++i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  return i > frac && i == v.size();
}

}  // namespace

std::vector<CsvRow> parseCSV(std::string_view text) {
  const char delim = guessDelimiter(text);
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string cell;
  bool quoted = false;
  auto endCell = [&] {
    row.push_back(std::move(cell));
    // A moved-from string has no specified content, so it is cleared before reuse.
    cell.clear();
  };
  auto endRow = [&] {
    endCell();
    if (!blank(row)) rows.push_back(std::move(row));
    row.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes delimiters and line breaks are plain content, and `""` stands for one quote.
      // A quote left open runs to the end of the text. Outside, a quote opens only at the start of
      // a cell, so `5"` keeps its mark.
      if (c != '"') {
        cell += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && cell.empty()) {
      quoted = true;
    } else if (c == delim) {
      endCell();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRow();
    } else {
      cell += c;
    }
  }
  // Closes a last record that has no line break. After "a;" the cell is empty but the row is not,
  // and the second, empty cell is kept.
  if (!cell.empty() || !row.empty()) endRow();
  return rows;
}

std::string csvCell(std::string_view v) {
  std::string text;
  const char first = v.empty() ? '\0' : v[0];
  const bool formula = first == '=' || first == '+' || first == '-' || first == '@' ||
                       first == '\t' || first == '\r';
  // The apostrophe goes in before the quoting test, so it ends up inside the quotes: `=A1;B1`
  // becomes `"'=A1;B1"`. "-12,5" stays as it is, but "-12.5" gets one.
  if (formula && !dialectNumber(v)) text += '\'';
  text += v;
  if (text.find_first_of("\";\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csvNum(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return "";
  // Math.round: halves toward positive infinity.
  const double x = *v * 100;
  // -0.125 gives x = -12.5 and floor -13; the difference of 0.5 moves it up to -12, hence "-0,12".
  double r = std::floor(x);
  if (x - r >= 0.5) r += 1;
  std::string s = numText(r / 100 + 0.0);  // + 0.0: no "-0"
  for (auto& c : s)
    if (c == '.') c = ',';
  return s;
}

Blob csvBlob(const std::vector<CsvRow>& rows) {
  Blob b{"\xEF\xBB\xBF", "text/csv;charset=utf-8"};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r) b.bytes += "\r\n";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c) b.bytes += ';';
      b.bytes += csvCell(rows[r][c]);
    }
  }
  return b;
}

}  // namespace cv
