// Arbitrary bytes as a RIF table file: decoding, splitting and classifying
// never fail badly, and the value readers keep their forms on every cell.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/unicode.hpp"
#include "rif/tables.hpp"

namespace {

void checkCell(const std::string& cell) {
  using namespace cv::RIFP;
  if (cv::toU32(UP(cell)).size() != cv::toU32(cell).size()) std::abort();
  if (auto m = money(cell); m && !std::isfinite(*m)) std::abort();
  if (auto d = dateISO(cell); d && (d->size() != 10 || (*d)[4] != '-' || (*d)[7] != '-')) std::abort();
  const std::string d = normDoc(cell);
  if (d.find_first_not_of("0123456789") != std::string::npos) std::abort();
  if (docValid(d) && d.size() != 11 && d.size() != 14) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cv::RIFP;
  const Decoded d = decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!d.refused.empty()) return 0;
  const TableRead r = tableOf(d.text);
  if (r.table.has_value() == !r.refused.empty()) std::abort();  // a table or a reason
  if (!r.table) return 0;
  for (const Record& rec : r.table->data) {
    if (rec.cells.size() > r.table->header.size()) std::abort();
    for (const auto& [column, cell] : rec.cells) checkCell(cell);
  }
  for (const auto& [seg, entry] : legendMap(r.table->legend)) {
    for (const auto& [letter, meaning] : entry.f)
      if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'E') std::abort();
  }
  return 0;
}
