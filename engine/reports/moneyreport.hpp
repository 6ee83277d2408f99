// The money path's Word report: a police financial-analysis report to the
// police chief in charge, telling the path shown branch by branch, with the
// map, the operations, the occurrences, points of attention, the persons
// involved and suggested measures.
#pragma once

#include <string>
#include <vector>

#include "core/model.hpp"
#include "io/mapreport.hpp"

namespace cv {

inline constexpr std::size_t kMfOpsMax = 1500;
inline constexpr double kMfDocToastMs = 8000;
// The picture's box on the page, in twentieths of a point.
inline constexpr long long kMfPicW = 9071, kMfPicH = 9500;

// The body of the report of the path shown, with the header `rel` (as
// readRel gives it) and the picture's size. Reads the path under its own
// transaction filter.
std::string moneyReportBody(const TextMap& rel, PicSize pic);
// The package's parts, not yet finished.
std::vector<ZipEntry> moneyReportParts(const std::string& body, std::string png);
// "RELATORIO_X_relatorio_analise_financeira_20260101_1200.docx".
std::string moneyReportName();

// Builds and downloads the report of the path shown. Everything it says is
// read before the picture is awaited, so a path cleared or a project opened
// meanwhile changes nothing in it.
void buildMoneyDOCX(const TextMap& rel);
// The header dialog, then the report; a toast when no path is shown.
void exportMoneyDOCX();

}  // namespace cv
