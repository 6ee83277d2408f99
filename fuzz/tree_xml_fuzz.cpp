// Arbitrary bytes as a FreeMind map or an OPML outline (the first byte
// chooses): read or refused, never a crash, and never more than the import
// takes. Run with the dictionary tree_xml_fuzz.dict.
#include <cstdint>
#include <string>

#include "io/files.hpp"
#include "tree_limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto tree = cv::treeFromXML(cv::decodeText(bytes, cv::TextRule::table), data[0] % 2 ? "mm" : "opml");
  if (tree) checkTree(*tree);
  return 0;
}
