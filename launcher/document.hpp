#pragma once
// The application document, carried inside the executable.
#include <string_view>

namespace launcher {

std::string_view document();

}  // namespace launcher
