// The annex every Word report ends with: the files whose data the report
// shows, with their SHA-256, so that a reader can check them against the
// files received.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace cv {

// A file name as a report shows it: in the anonymised mode a name holding
// eleven digits in a row (a CPF, with or without its dots and dash) is
// "[omitido]".
std::string annexFileName(std::string_view name);
// WordprocessingML of the annex "Cadeia de custódia dos dados" for the
// entries with these ids (in log order), the application's version and the
// report's own date and time.
std::string custodyAnnex(const std::set<std::string>& ids);

}  // namespace cv
