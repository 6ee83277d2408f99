// What corvela-cli tells of a project file: its counts, its summary (by
// type, kind, grade, source and period) and the damage found in it.
#pragma once

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/model.hpp"

namespace cv {

struct Damage {
  std::string what;
  std::size_t count = 0;
  std::string example;  // the id of the first record found
};

// Reads the file's JSON text member by member (the loader mends or drops
// what it can't use, so the damage shows only there) and the loaded project.
// Empty when the project is sound.
std::vector<Damage> checkProject(std::string_view text, const Project& p);

json::object countsJson(const Project& p);
json::object infoJson(const Project& p);
std::string infoText(const json::object& info);

}  // namespace cv
