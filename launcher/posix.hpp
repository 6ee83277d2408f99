#pragma once
// The launcher's platform on Linux and other POSIX systems.
#include "platform.hpp"

namespace launcher {

class PosixPlatform final : public Platform {
 public:
  Os os() const override { return Os::posix; }
  std::string env(const std::string& name) const override;
  std::string tempDir() const override;
  bool runsAsRoot() const override;
  std::optional<Error> makeDirs(const std::string& path) override;
  std::optional<std::string> readFile(const std::string& path) override;
  std::optional<Error> writeFile(const std::string& path, std::string_view data) override;
  bool exists(const std::string& path) const override;
  std::optional<Error> start(const std::string& exe, const std::vector<std::string>& args) override;
  // There is no window of its own here: the text goes to standard error.
  void msgBox(const std::string& title, const std::string& text) override;
};

}  // namespace launcher
