#pragma once
// Windows passes a program one command-line string, which the program splits
// back into arguments (CommandLineToArgvW, the C runtime). These build that
// string so that every argument comes back exactly as given.
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

std::string quoteArg(std::string_view arg);

// The program path in quotes (a path holds no quote, and the program name is
// read without escapes), then each argument quoted as needed.
std::string commandLine(std::string_view exe, const std::vector<std::string>& args);

}  // namespace launcher
