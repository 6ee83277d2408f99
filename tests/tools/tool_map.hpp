// What the file-writing test tools share: a fresh project to draw a fixture
// map on, entities placed where the map shows them, and files written into
// the output folder given on the command line.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include "core/model.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"

namespace cv::tool {

inline std::string folder;

inline void fresh(std::string name) {
  S = State{};
  S.P = std::make_shared<Project>(newProject(name));
  S.filters = defFilters();
  flowsDirty();
}

inline std::string place(std::string_view type, std::string_view label, double x, double y) {
  return makeEnt(type, label, {}, [&](Entity& e) {
           e.x = x;
           e.y = y;
         }).id;
}

inline void write(const std::string& name, const std::string& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

}  // namespace cv::tool
