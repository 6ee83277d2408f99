#pragma once
// What the launcher needs from the operating system. Paths and texts are
// UTF-8 throughout; the Windows backend converts at its edge.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// A failed step as the user reads it; `cause` is the text of the failure
// beneath it (already part of `text`), empty when there is none.
struct Error {
  std::string text;
  std::string cause;
};

enum class Os { windows, posix };

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Os os() const = 0;
  // The variable's value; empty when it is unset.
  virtual std::string env(const std::string& name) const = 0;
  virtual std::string tempDir() const = 0;
  virtual bool runsAsRoot() const = 0;
  // Creates the folder and any missing parents (0755 where that applies).
  virtual std::optional<Error> makeDirs(const std::string& path) = 0;
  // The whole file, or nothing when it can't be read.
  virtual std::optional<std::string> readFile(const std::string& path) = 0;
  // Creates or truncates the file (0644 where that applies) and writes `data`.
  virtual std::optional<Error> writeFile(const std::string& path, std::string_view data) = 0;
  // True when the path names something that exists and is not a directory.
  virtual bool exists(const std::string& path) const = 0;
  // Starts the program and returns without waiting for it.
  virtual std::optional<Error> start(const std::string& exe, const std::vector<std::string>& args) = 0;
  // Shows the error and returns once the user has seen it.
  virtual void msgBox(const std::string& title, const std::string& text) = 0;
};

}  // namespace launcher
