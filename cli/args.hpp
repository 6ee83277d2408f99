// The command line of corvela-cli: commands, options, help texts, the
// password prompt and the fixed instant of --data-hora.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv {

// A command that can't go on: exit status 1 for bad input, 2 for wrong usage.
struct Failure {
  int code;
  std::string message;
};

struct Args {
  std::string command;
  std::vector<std::string> pos;                    // files and words after the command
  std::multimap<std::string, std::string> opts;    // long name -> value ("" for a switch)
  bool help = false, json = false;

  bool has(const std::string& name) const { return opts.contains(name); }
  std::string get(const std::string& name) const;  // the last value given, or ""
  std::vector<std::string> all(const std::string& name) const;
};

// Throws Failure{2} for an unknown command or option, or a missing value.
Args parseArgs(int argc, char** argv);
// The help of a command, or the tool's when `command` is empty.
std::string helpText(const std::string& command);

// A line typed at the terminal without echo; the prompt goes to stderr.
std::string readHidden(const std::string& prompt);
// Whether standard input (0) or error (2) is a terminal.
bool isTerminal(int fd);
#ifdef _WIN32
// Windows hands arguments and console input over as UTF-16.
std::string utf8FromWide(std::wstring_view wide);
#endif

// "AAAA-MM-DDTHH:MM[:SS]" with an optional zone ("Z", "-03:00"; none:
// Brasília): milliseconds since 1970 UTC and the zone's offset in minutes.
std::optional<std::pair<double, int>> parseWhen(const std::string& text);

}  // namespace cv
