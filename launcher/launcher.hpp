#pragma once
// Installs the application document in the user's data folder and opens it
// in a Chromium-family browser window, falling back to the system's default
// handler. The same steps on Windows and Linux; only the places differ.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace launcher {

inline constexpr const char* kTitle = "Corvela";

// Joins lexically: separators made the platform's own and runs of them
// collapsed (a leading "\\" of a network path stays). An empty base leaves
// `rel` as it is.
std::string joinPath(Os os, std::string_view base, std::string_view rel);
bool isAbsolute(Os os, std::string_view path);

// "file://" and the path percent-encoded for a URL path; a Windows path gets
// forward slashes and a leading "/".
std::string fileUrl(Os os, std::string_view path);

// The folder "Corvela" under the user's data folder (LOCALAPPDATA on
// Windows; XDG_DATA_HOME, else ~/.local/share, on Linux), or under the
// temporary directory when there is none. Created with any missing parents.
std::optional<Error> appDataDir(Platform& p, std::string& dir);

// Browser executables to try, best first.
std::vector<std::string> browserCandidates(const Platform& p);
// The first candidate that exists; empty when none does.
std::string findBrowser(const Platform& p);

std::optional<Error> openApp(Platform& p, std::string_view document);

// The whole start: open the application, or tell the user why not. Returns
// the process exit code, which is 0 either way.
int run(Platform& p, std::string_view document);

}  // namespace launcher
