// Reading a Project record from JSON already parsed (a member of a larger
// document, such as a project file). Include only where JSON values are
// handled: the library is heavy.
#pragma once

#include "core/json.hpp"
#include "core/model.hpp"

namespace cv {

// As loadProject(text); nullopt when the value is not an object.
std::optional<Project> loadProject(const json::value& doc);

}  // namespace cv
