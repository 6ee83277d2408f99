// The Word report of an imported RIF to the police chief of the case,
// organised by communication (indexer): the frame (banner, header, overview,
// consolidated tables, suggested measures, closing), the dialog that offers
// it for the whole RIF in summary or complete form or for one communication,
// and the package.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "io/zip.hpp"
#include "reports/rifsection.hpp"

namespace cv {

inline constexpr double kRifDocToastMs = 20000, kRifOldToastMs = 9000, kRifDocDelayMs = 30;

// The distinct RIF numbers of the project's communication keys, in key order.
std::vector<std::string> rifNums();
// The RIF number of a communication key: what precedes its last "/".
std::string rifNumOf(std::string_view key);

// The data of communications: every line of the key on every link, whatever
// the filters; one pass over links and entities for all keys.
std::vector<RifData> rifIdxData(const std::vector<std::string>& keys);
RifData rifIdxData(const std::string& key);

// The report's choices: the header `rel` (as readRel gives it, with `modo`,
// `top` and `integral`) and the chosen indexer, empty for the whole RIF.
struct RifDocOpt {
  TextMap rel;
  std::string idx;
};
// The number of largest counterparts: a whole number, 3 when that gives 0 or
// no number, at least 1.
int rifTop(std::string_view top);

// The document's body; throws with the message the dialog shows.
std::string rifReportBody(const std::string& num, const RifDocOpt& o);
// The package's parts, not yet finished.
std::vector<ZipEntry> rifReportParts(const std::string& body, const std::string& num);
std::string rifReportName(const std::string& num, const RifDocOpt& o);

// Why the open project, whose RIF numbers are `nums` (rifNums), gives no
// report (the message the dialog shows), or none.
std::optional<std::string> rifDocRefusal(const std::vector<std::string>& nums);
// The RIF a report tells: `num` when it has communications, else the first
// of `nums` that has.
std::string rifDocNum(const std::vector<std::string>& nums, std::string num);

// Builds and downloads the report; a failure is told as "Falha ao gerar: …"
// and leaves no file.
void buildRifDOCX(const std::string& num, const RifDocOpt& o);
// The dialog, preset to a RIF number and an indexer when given.
void rifDocDlg(std::string num = {}, std::string idx = {});

}  // namespace cv
