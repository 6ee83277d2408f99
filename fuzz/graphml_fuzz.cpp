// Arbitrary text as a GraphML file: read or refused, never a crash. Run with
// the dictionary graphml_fuzz.dict.
#include <cstdint>
#include <string>

#include "graph_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkGraph(cv::readGraphML(std::string(reinterpret_cast<const char*>(data), size)));
  return 0;
}
