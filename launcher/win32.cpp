// The Windows launcher: a GUI-subsystem program with no window of its own
// beyond the error box. Every system call takes UTF-16; the launcher's texts
// are UTF-8 and are converted here.
#include <windows.h>

#include <algorithm>

#include "cmdline.hpp"
#include "document.hpp"
#include "launcher.hpp"

namespace launcher {

namespace {

// Converts in two passes: the first call only measures, the second fills a string of that size.
// The empty text returns early because the system call treats a length of zero as an error. The
// length is passed explicitly, so the result counts no terminator and a NUL inside the text is
// kept.
std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// "<op> <path>: <the system's message>", the message in the user's language.
Error sysError(const char* op, const std::string& path, DWORD code) {
  wchar_t* msg = nullptr;
  // The system allocates the message buffer itself, which is why the address of msg is passed in
  // place of a buffer. No insert arguments are supplied, so placeholders in the message must be
  // left as they are.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
  // A code without a system message still gives a readable text, such as "error 1234".
  std::wstring text = n ? std::wstring(msg, n) : L"error " + std::to_wstring(code);
  // A buffer allocated by FormatMessageW belongs to the caller; the text has been copied by now.
  if (msg) LocalFree(msg);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return Error{std::string(op) + " " + path + ": " + narrow(text), ""};
}

DWORD attributes(const std::string& path) { return GetFileAttributesW(widen(path).c_str()); }

class Win32Platform final : public Platform {
 public:
  Os os() const override { return Os::windows; }

  std::string env(const std::string& name) const override {
    const std::wstring wname = widen(name);
    std::wstring value(MAX_PATH, L'\0');
    // On success n leaves out the terminator and is below the buffer size. A value of 300
    // characters doesn't fit in the first 260, so n is 301; the second call then returns 300 and
    // the loop ends. Looping also covers a value that grows between two calls. An unset variable
    // gives 0 and so an empty text.
    for (;;) {
      const DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n < value.size()) return narrow(std::wstring_view(value.data(), n));
      value.resize(n);  // n counts the terminating NUL when the buffer was short
    }
  }

  std::string tempDir() const override {
    // One more than MAX_PATH is the longest result GetTempPathW can give, terminator included. A
    // failure returns 0 and so an empty path.
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    return narrow(std::wstring_view(buf, n));
  }

  bool runsAsRoot() const override { return false; }

  std::optional<Error> makeDirs(const std::string& path) override {
    const DWORD attrs = attributes(path);
    if (attrs != INVALID_FILE_ATTRIBUTES) {
      if (attrs & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
      return sysError("mkdir", path, ERROR_DIRECTORY);
    }
    const std::size_t sep = path.find_last_of("\\/");
    if (sep != std::string::npos && sep > 0) {
      // Recursion ends at the nearest ancestor that exists, and folders are then created from
      // there downwards.
      if (auto err = makeDirs(path.substr(0, sep))) return err;
    }
    // A folder created by another process since the attribute check counts as success.
    if (!CreateDirectoryW(widen(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return sysError("mkdir", path, GetLastError());
    return std::nullopt;
  }

  std::optional<std::string> readFile(const std::string& path) override {
    // Sharing read, write and delete lets the open succeed while another process has the file open
    // for writing.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string data;
    char buf[1 << 16];
    DWORD n = 0;
    // End of file is a successful read of zero bytes, so after the loop ok is false only when a
    // read failed. Data gathered before a failure is dropped, never returned as a whole file.
    bool ok;
    while ((ok = ReadFile(h, buf, sizeof buf, &n, nullptr)) && n > 0) data.append(buf, n);
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return data;
  }

  std::optional<Error> writeFile(const std::string& path, std::string_view data) override {
    // Share mode 0 keeps other processes from opening the file while it is half written.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
    while (!data.empty()) {
      // WriteFile takes a 32-bit length, so larger data goes in pieces of at most 1 MiB: 2.5 MiB
      // becomes 1, 1 and 0.5.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
      DWORD n = 0;
      if (!WriteFile(h, data.data(), chunk, &n, nullptr)) {
        // Read before CloseHandle, which may replace the last error.
        const DWORD code = GetLastError();
        CloseHandle(h);
        return sysError("write", path, code);
      }
      data.remove_prefix(n);
    }
    if (!CloseHandle(h)) return sysError("close", path, GetLastError());
    return std::nullopt;
  }

  bool exists(const std::string& path) const override {
    const DWORD attrs = attributes(path);
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::optional<Error> start(const std::string& exe, const std::vector<std::string>& args) override {
    // CreateProcessW may modify the command line in place, so it needs this writable string. The
    // program is also passed by its own path, which spares Windows from working it out of the
    // line.
    std::wstring line = widen(commandLine(exe, args));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(widen(exe).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return sysError("start", exe, GetLastError());
    // Closing the handles doesn't end the program; it only gives up this process's hold on it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return std::nullopt;
  }

  void msgBox(const std::string& title, const std::string& text) override {
    // A text holding a NUL can't be passed whole; the box gets none instead.
    const auto arg = [](const std::string& s, std::wstring& w) -> const wchar_t* {
      if (s.find('\0') != std::string::npos) return nullptr;
      w = widen(s);
      return w.c_str();
    };
    // Declared outside the lambda because the pointers it returns point into them and must last
    // until the box closes.
    std::wstring wtext, wtitle;
    MessageBoxW(nullptr, arg(text, wtext), arg(title, wtitle), 0x10);  // MB_OK | MB_ICONERROR
  }
};

}  // namespace

}  // namespace launcher

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  launcher::Win32Platform platform;
  return launcher::run(platform, launcher::document());
}
