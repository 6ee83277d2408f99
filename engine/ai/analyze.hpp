// Analysis with the assistant: the map described in plain text (by default
// with codes instead of names), the instructions, and the answer with the
// names put back locally.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv {

extern const std::string ANALYZE_SYS;
inline constexpr int kAnalyzeTokens = 6000;
inline constexpr std::size_t kNoteChars = 300;

// The map description of these entities and links, in their order.
std::string describeScope(const std::vector<std::string>& ids, const std::vector<std::string>& lids, bool anon);
// Every bracketed code of an entity among `ids` followed by nothing else is
// preceded by its label, in one pass: "[P-01]" becomes "Ana [P-01]".
std::string putNamesBack(std::string_view answer, const std::vector<std::string>& ids);

void aiAnalyzeDlg();

}  // namespace cv
