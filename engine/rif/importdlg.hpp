// The RIF import as the user meets it: choosing the report's files, the
// checking screen before anything is written, and the checking report of an
// import with its two CSV tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/csv.hpp"
#include "rif/import.hpp"

namespace cv {

// One chosen file: its bytes, or none when the browser could not read it.
struct RifFile {
  std::string name;
  std::optional<std::string> bytes;
  std::string sha;  // SHA-256 in hex, for the custody log
};

// The chosen files grouped by RIF number, in writing order, and every file
// that is not used with the reason.
struct RifPick {
  std::vector<RifSet> sets;
  std::vector<std::pair<std::string, std::string>> ignored;  // name, why
};
// The same files in any order give the same result.
RifPick rifSets(std::vector<RifFile> files);

// Gives the set of files without a number the number the user typed; when
// another set has that number and lacks exactly its tables, they become one.
void rifNumberUnnamed(RifPick& p, const std::string& num);

// A number for a RIF whose files carry none, not yet used in the project:
// "sem número", then "sem número 2", …
std::string rifFreeNumber();

void rifImportDlg();
void rifPreviewDlg(std::vector<RifSet> sets, std::vector<std::pair<std::string, std::string>> ignored);
// The checking report of one import (an entry of `rifReports`); none: a toast.
void rifReportDlg(const std::optional<std::string>& reportJson);

// The two CSV tables of the checking report.
std::vector<CsvRow> rifConfRows(std::string_view reportJson);
std::vector<CsvRow> rifValueRows(std::string_view num);

}  // namespace cv
