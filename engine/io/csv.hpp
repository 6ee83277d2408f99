// The CSV dialect read and written by the system. Written: UTF-8 with a
// byte-order mark, ";" between fields, CR LF between records (none after the
// last), a field quoted only when it holds a double quote, ";", CR or LF.
// Read: the delimiter guessed per text among ";", tab, "," and "|".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/files.hpp"

namespace cv {

using CsvRow = std::vector<std::string>;

// Rows of cells, not trimmed; rows may differ in length; blank rows dropped.
std::vector<CsvRow> parseCSV(std::string_view text);
// One field. A text that a spreadsheet would run as a formula (beginning with
// "=", "+", "-", "@", tab or CR) gets a leading apostrophe, unless it is a
// number in the dialect's own form ("-12,5").
std::string csvCell(std::string_view v);
// A number rounded to cents with a decimal comma ("1234,5"); "" when absent
// or not finite.
std::string csvNum(std::optional<double> v);
// The rows as a CSV file. Cells are texts; numbers are written by csvNum
// first, absent values as "".
Blob csvBlob(const std::vector<CsvRow>& rows);

}  // namespace cv
