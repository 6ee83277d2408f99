// Arbitrary bytes as Markdown or indented text: every text is read, never
// into more than the import takes.
#include <cstdint>
#include <string>

#include "io/files.hpp"
#include "tree_limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  checkTree(cv::treeFromText(cv::decodeText(bytes, cv::TextRule::table)));
  return 0;
}
