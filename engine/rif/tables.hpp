// The three tables of a COAF financial intelligence report (RIF): decoding
// the files, splitting the CSV, recognising each table by its header and
// separating data rows from legends and stray lines; and the value readers
// every RIF reading shares (upper case without accents, documents and their
// check digits, amounts and dates as the reports write them).
//
// Self-contained: no Host, no project. Nothing here throws on bad input; a
// file that cannot be read as a table says why in `refused`.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::RIFP {

// Text in upper case with the Portuguese accents removed, character for
// character: positions in the result are positions in the input.
std::string UP(std::string_view text);
std::u32string UP(std::u32string_view text);
std::string dig(std::string_view text);
bool cpfOk(std::string_view d);
bool cnpjOk(std::string_view d);
std::string normDoc(std::string_view raw);
bool docValid(std::string_view d);
std::optional<double> money(std::string_view text);
std::optional<std::string> dateISO(std::string_view text);

struct Decoded {
  std::string text;     // UTF-8
  std::string as;       // "utf-8" or "windows-1252"
  bool bomRemoved = false;
  std::string refused;  // why the bytes are no CSV text; empty when read
};
Decoded decode(std::string_view bytes);

struct Csv {
  std::vector<std::vector<std::string>> rows;
  char delim = ';';
  // The line (counted as an editor does, from 1) where a quote opens that
  // never closes; 0 when every quote closes.
  std::size_t openQuoteLine = 0;
};
Csv csv(std::string_view text);

struct Record {
  std::map<std::string, std::string, std::less<>> cells;  // by header cell
  int line = 0;                                           // row number; header is 1
  // The cell under a column, empty when the column is absent.
  const std::string& get(std::string_view column) const;
};

struct LegendLine {
  std::string seg, name, text;
};

struct Discarded {
  int line = 0;
  std::string text;
};

struct Table {
  std::string kind;  // "com", "env" or "oco"
  std::vector<std::string> header;
  std::vector<Record> data;
  std::vector<LegendLine> legend;
  std::vector<Discarded> discarded;
  std::vector<std::string> missing;  // columns the system reads that the header lacks
};

struct TableRead {
  std::optional<Table> table;
  std::string refused;  // set exactly when there is no table
};
TableRead tableOf(std::string_view text);

struct LegendEntry {
  std::string name;
  std::map<std::string, std::string> f;  // field letter "A".."E" → meaning
  bool assumed = false;
};
using LegendMap = std::map<std::string, LegendEntry>;  // by segment code
LegendMap legendMap(const std::vector<LegendLine>& legend);
extern const LegendMap DEFAULT_LEG;

}  // namespace cv::RIFP
