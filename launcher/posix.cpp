/*
 * Carries out the launcher's platform requests with direct POSIX calls and keeps no state between
 * them. Steps that create, write or start something turn the error number of the failed call into
 * text through sysError and return it as a value. Reading a file gives up the reason and returns
 * nothing instead.
 */
#include "posix.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace launcher {

namespace {

// The number is a parameter because it isn't always errno: posix_spawn returns its code, and
// makeDirs supplies ENOTDIR itself.
Error sysError(const char* op, const std::string& path, int err) {
  return Error{std::string(op) + " " + path + ": " + std::strerror(err), ""};
}

}  // namespace

std::string PosixPlatform::env(const std::string& name) const {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

std::string PosixPlatform::tempDir() const {
  std::string dir = env("TMPDIR");
  // A relative TMPDIR would depend on the working directory, so it counts as unset.
  return !dir.empty() && dir[0] == '/' ? dir : "/tmp";
}

bool PosixPlatform::runsAsRoot() const { return geteuid() == 0; }

std::optional<Error> PosixPlatform::makeDirs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return sysError("mkdir", path, ENOTDIR);
  }
  const std::size_t slash = path.find_last_of('/');
  // Parents come first, up to the nearest existing one. For "/a", slash is 0 and the recursion
  // stops before an empty path.
  if (slash != std::string::npos && slash > 0) {
    if (auto err = makeDirs(path.substr(0, slash))) return err;
  }
  // EEXIST is success: another process may create the folder after the stat above.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return sysError("mkdir", path, errno);
  return std::nullopt;
}

std::optional<std::string> PosixPlatform::readFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return std::nullopt;
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return data;
}

std::optional<Error> PosixPlatform::writeFile(const std::string& path, std::string_view data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return sysError("open", path, errno);
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before close, which may overwrite errno.
      const int err = errno;
      close(fd);
      return sysError("write", path, err);
    }
    // write may take only part of the data; the loop sends the rest.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only on close.
  if (close(fd) != 0) return sysError("close", path, errno);
  return std::nullopt;
}

bool PosixPlatform::exists(const std::string& path) const {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<Error> PosixPlatform::start(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  // A session of its own: the window outlives the terminal that started it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid;
  const int rc = posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return sysError("start", exe, rc);
  return std::nullopt;
}

void PosixPlatform::msgBox(const std::string&, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace launcher
