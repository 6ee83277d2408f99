// The bytes of a file in tests/fixtures/.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace cv {

inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(CORVELA_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace cv
