// Arbitrary bytes as a table file: decoding and splitting never fail badly,
// and whatever cells come out survive a CSV file we write and read back
// (formula cells as text, with their apostrophe).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/values.hpp"
#include "io/csv.hpp"
#include "io/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<cv::CsvRow> rows = cv::parseCSV(cv::decodeText(bytes, cv::TextRule::table));

  // Under a header that makes ";" the delimiter, every row comes back.
  std::vector<cv::CsvRow> out = {{"h1", "h2", "h3"}};
  out.insert(out.end(), rows.begin(), rows.end());
  const auto back = cv::parseCSV(cv::decodeText(cv::csvBlob(out).bytes, cv::TextRule::table));
  if (back.size() != out.size()) std::abort();
  for (std::size_t r = 0; r < out.size(); ++r) {
    if (back[r].size() != out[r].size()) std::abort();
    for (std::size_t c = 0; c < out[r].size(); ++c) {
      const std::string& cell = out[r][c];
      const std::string written = cv::csvCell(cell);
      const bool guarded = written.substr(written[0] == '"', 1) == "'" && cell.substr(0, 1) != "'";
      if (back[r][c] != (guarded ? "'" + cell : cell)) std::abort();
    }
  }
  return 0;
}
