#include "launcher.hpp"

#include <cctype>

namespace launcher {

namespace {

char separator(Os os) { return os == Os::windows ? '\\' : '/'; }

// RFC 3986 path characters: unreserved, sub-delims, ":" and "@", plus "/".
bool keptInPath(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
    case ':': case '@': case '/':
      return true;
    default:
      return false;
  }
}

struct BrowserPlace {
  const char* base;  // environment variable
  const char* rel;
};

// Chrome before Edge; per-machine installs before the per-user one.
constexpr BrowserPlace kWindowsBrowsers[] = {
    {"ProgramFiles", "Google\\Chrome\\Application\\chrome.exe"},
    {"ProgramFiles(x86)", "Google\\Chrome\\Application\\chrome.exe"},
    {"LOCALAPPDATA", "Google\\Chrome\\Application\\chrome.exe"},
    {"ProgramFiles(x86)", "Microsoft\\Edge\\Application\\msedge.exe"},
    {"ProgramFiles", "Microsoft\\Edge\\Application\\msedge.exe"},
};

// The same families in the same order, by the names Linux packages use.
constexpr const char* kPosixBrowsers[] = {
    "chromium", "chromium-browser",
    "google-chrome", "google-chrome-stable",
    "microsoft-edge", "microsoft-edge-stable",
};

// The folders of PATH, absolute ones only: an empty or relative entry would
// mean the current directory, where anyone may have put a program.
std::vector<std::string> pathDirs(const Platform& p) {
  const char listSep = p.os() == Os::windows ? ';' : ':';
  const std::string path = p.env("PATH");
  std::vector<std::string> dirs;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find(listSep, from);
    if (to == std::string::npos) to = path.size();
    std::string dir = path.substr(from, to - from);
    if (isAbsolute(p.os(), dir)) dirs.push_back(dir);
    from = to + 1;
  }
  return dirs;
}

// The user's data folder before "Corvela" is added.
std::string dataHome(const Platform& p) {
  if (p.os() == Os::windows) {
    std::string local = p.env("LOCALAPPDATA");
    return local.empty() ? p.tempDir() : local;
  }
  // XDG: only absolute locations count.
  std::string xdg = p.env("XDG_DATA_HOME");
  if (isAbsolute(p.os(), xdg)) return xdg;
  std::string home = p.env("HOME");
  if (isAbsolute(p.os(), home)) return joinPath(p.os(), home, ".local/share");
  return p.tempDir();
}

std::vector<std::string> browserArgs(const Platform& p, const std::string& url) {
  std::vector<std::string> args = {"--app=" + url, "--window-size=1440,900"};
  // Chromium refuses to start as root with its sandbox on.
  if (p.os() == Os::posix && p.runsAsRoot()) args.push_back("--no-sandbox");
  return args;
}

// `name` in a folder of PATH, never in the current directory; empty when
// it is in none.
std::string findInPath(const Platform& p, const std::string& name) {
  std::string file = name;
  if (p.os() == Os::windows && file.find('.') == std::string::npos) file += ".exe";
  for (const std::string& dir : pathDirs(p)) {
    std::string candidate = joinPath(p.os(), dir, file);
    if (p.exists(candidate)) return candidate;
  }
  return {};
}

Error wrap(const char* text, const Error& cause) {
  return Error{text + cause.text, cause.text};
}

}  // namespace

std::string joinPath(Os os, std::string_view base, std::string_view rel) {
  const char sep = separator(os);
  std::string joined(base);
  if (!joined.empty()) joined += sep;
  joined += rel;
  std::string out;
  out.reserve(joined.size());
  for (char c : joined) {
    if (os == Os::windows && c == '/') c = '\\';
    const bool networkStart = os == Os::windows && out.size() == 1;
    if (c == sep && !out.empty() && out.back() == sep && !networkStart) continue;
    out += c;
  }
  return out;
}

bool isAbsolute(Os os, std::string_view path) {
  if (os == Os::posix) return !path.empty() && path[0] == '/';
  const auto isSep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      isSep(path[2]))
    return true;
  return path.size() >= 2 && isSep(path[0]) && isSep(path[1]);
}

std::string fileUrl(Os os, std::string_view path) {
  std::string p(path);
  if (os == Os::windows)
    for (char& c : p)
      if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/') p.insert(0, "/");
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : p) {
    if (keptInPath(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::optional<Error> appDataDir(Platform& p, std::string& dir) {
  dir = joinPath(p.os(), dataHome(p), "Corvela");
  return p.makeDirs(dir);
}

std::vector<std::string> browserCandidates(const Platform& p) {
  std::vector<std::string> out;
  if (p.os() == Os::windows) {
    for (const BrowserPlace& b : kWindowsBrowsers) out.push_back(joinPath(p.os(), p.env(b.base), b.rel));
    return out;
  }
  const std::vector<std::string> dirs = pathDirs(p);
  for (const char* name : kPosixBrowsers)
    for (const std::string& dir : dirs) out.push_back(joinPath(p.os(), dir, name));
  return out;
}

std::string findBrowser(const Platform& p) {
  for (const std::string& c : browserCandidates(p))
    if (p.exists(c)) return c;
  return {};
}

std::optional<Error> openApp(Platform& p, std::string_view document) {
  std::string dir;
  if (auto err = appDataDir(p, dir)) return wrap("nao foi possivel criar a pasta do aplicativo: ", *err);

  const std::string file = joinPath(p.os(), dir, "Corvela.html");
  // An equal copy is left alone so that its file times stay as they are.
  const std::optional<std::string> installed = p.readFile(file);
  if (!installed || *installed != document) {
    if (auto err = p.writeFile(file, document)) return wrap("nao foi possivel gravar o aplicativo: ", *err);
  }

  const std::string browser = findBrowser(p);
  if (!browser.empty() && !p.start(browser, browserArgs(p, fileUrl(p.os(), file)))) return std::nullopt;

  // The system's default handler for HTML gets the plain path.
  std::string opener;
  std::vector<std::string> args;
  if (p.os() == Os::windows) {
    opener = findInPath(p, "rundll32");
    args = {"url.dll,FileProtocolHandler", file};
  } else {
    opener = findInPath(p, "xdg-open");
    args = {file};
  }
  if (!opener.empty() && !p.start(opener, args)) return std::nullopt;

  return Error{"abra manualmente no Chrome ou Edge:\n" + file, ""};
}

int run(Platform& p, std::string_view document) {
  if (auto err = openApp(p, document)) p.msgBox(kTitle, err->text);
  return 0;
}

}  // namespace launcher
