/*
 * Runs the launcher against an in-memory Platform, so that installing the document, picking a
 * browser, building the file URL and reporting failures are checked without a disk or a process.
 * The platform tests fill a FakePlatform, call run, openApp or one of their helpers, then read
 * what the fake recorded in dirs, files, writes, started and boxes. openApp returns its error,
 * while run shows it in a box and still returns 0. The fake keeps its state from call to call, so
 * a case that must start fresh builds a new one.
 */
#include "launcher.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace launcher {
namespace {

// An in-memory system: variables, files and folders, and a record of what
// was started and shown.
struct FakePlatform final : Platform {
  struct Started {
    std::string exe;
    std::vector<std::string> args;
  };

  Os system = Os::windows;
  std::map<std::string, std::string> vars;
  // The trailing backslash must not be doubled: the folder expected below this one is
  // Temp\Corvela.
  std::string temp = "C:\\Users\\u1\\AppData\\Local\\Temp\\";
  bool root = false;
  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  // Paths whose read fails although files holds them. A successful write takes the path out again.
  std::set<std::string> unreadable;
  // Successful writes by path. Needed because files alone can't tell a rewrite with equal content
  // from no write.
  std::map<std::string, int> writes;
  std::optional<std::string> mkdirFails, writeFails;
  std::set<std::string> startFails;
  std::vector<Started> started;
  std::vector<std::pair<std::string, std::string>> boxes;

  Os os() const override { return system; }
  std::string env(const std::string& name) const override {
    auto it = vars.find(name);
    return it == vars.end() ? "" : it->second;
  }
  std::string tempDir() const override { return temp; }
  bool runsAsRoot() const override { return root; }
  std::optional<Error> makeDirs(const std::string& path) override {
    if (mkdirFails) return Error{*mkdirFails, ""};
    dirs.insert(path);
    return std::nullopt;
  }
  std::optional<std::string> readFile(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end() || unreadable.count(path)) return std::nullopt;
    return it->second;
  }
  // The folder isn't checked, so a write succeeds without makeDirs; a test that cares has to look
  // at dirs.
  std::optional<Error> writeFile(const std::string& path, std::string_view data) override {
    if (writeFails) return Error{*writeFails, ""};
    files[path] = std::string(data);
    unreadable.erase(path);
    ++writes[path];
    return std::nullopt;
  }
  // A path in both files and dirs counts as a directory, which lets a test put a folder where a
  // program is expected.
  bool exists(const std::string& path) const override { return files.count(path) && !dirs.count(path); }
  std::optional<Error> start(const std::string& exe, const std::vector<std::string>& args) override {
    if (startFails.count(exe)) return Error{"start " + exe + ": denied", ""};
    started.push_back({exe, args});
    return std::nullopt;
  }
  void msgBox(const std::string& title, const std::string& text) override { boxes.emplace_back(title, text); }
};

const std::string kDoc = "<!doctype html><title>Corvela</title>\n";
const std::string kLocal = "C:\\Users\\u1\\AppData\\Local";
const std::string kInstalled = kLocal + "\\Corvela\\Corvela.html";
const std::string kUrl = "file:///C:/Users/u1/AppData/Local/Corvela/Corvela.html";
const std::string kRundll = "C:\\Windows\\system32\\rundll32.exe";
const std::string kChrome = "Google\\Chrome\\Application\\chrome.exe";
const std::string kEdge = "Microsoft\\Edge\\Application\\msedge.exe";
const std::string kPF = "C:\\Program Files";
const std::string kPF86 = "C:\\Program Files (x86)";

// A Windows user with the usual variables, rundll32 and no browser.
FakePlatform windowsUser() {
  FakePlatform p;
  p.vars = {{"LOCALAPPDATA", kLocal},
            {"ProgramFiles", kPF},
            {"ProgramFiles(x86)", kPF86},
            {"PATH", "C:\\Windows\\system32;C:\\Windows"}};
  // The content can stay empty since exists looks at the key alone. With this entry the default
  // handler can start, so a run without a browser ends with no box.
  p.files[kRundll] = "";
  return p;
}

TEST(InstallTest, RewritesOnlyACopyThatDiffersOrCantBeRead) {
  struct Case {
    const char* name;
    std::optional<std::string> installed;
    bool readable;
    int writes;
  };
  // kDoc is 38 bytes long. The case of equal length would catch a comparison by size alone, and
  // the 37 and 39 byte copies one that stops at the shorter end. A copy that can't be read counts
  // as different and is written once.
  const Case cases[] = {
      {"absent", std::nullopt, true, 1},
      {"equal", kDoc, true, 0},
      {"changed, same length", std::string(kDoc.size(), 'x'), true, 1},
      {"shorter", kDoc.substr(0, kDoc.size() - 1), true, 1},
      {"longer", kDoc + " ", true, 1},
      {"empty", std::string(), true, 1},
      {"unreadable", kDoc, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p = windowsUser();
    if (c.installed) p.files[kInstalled] = *c.installed;
    if (!c.readable) p.unreadable.insert(kInstalled);

    EXPECT_EQ(run(p, kDoc), 0);

    EXPECT_EQ(p.writes[kInstalled], c.writes);
    // In the equal and unreadable cases the content was right from the start, so the count above
    // is what shows whether a write took place.
    EXPECT_EQ(p.files[kInstalled], kDoc);
    EXPECT_TRUE(p.boxes.empty());
  }
}

TEST(InstallTest, FolderIsCreatedUnderLocalAppDataOrElseTheTemporaryDirectory) {
  struct Case {
    const char* name;
    std::optional<std::string> local;
    std::string dir;
  };
  const Case cases[] = {
      {"set", kLocal, kLocal + "\\Corvela"},
      {"unset", std::nullopt, "C:\\Users\\u1\\AppData\\Local\\Temp\\Corvela"},
      {"empty", "", "C:\\Users\\u1\\AppData\\Local\\Temp\\Corvela"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p = windowsUser();
    if (c.local) p.vars["LOCALAPPDATA"] = *c.local; else p.vars.erase("LOCALAPPDATA");

    std::string dir;
    EXPECT_FALSE(appDataDir(p, dir));
    EXPECT_EQ(dir, c.dir);
    // Compared before openApp runs, so it was appDataDir that created the folder, and no other
    // one.
    EXPECT_EQ(p.dirs, std::set<std::string>{c.dir});
    ASSERT_FALSE(openApp(p, kDoc));
    EXPECT_EQ(p.files[c.dir + "\\Corvela.html"], kDoc);
  }
}

TEST(InstallTest, LinuxFolderFollowsXdg) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string dir;
  };
  // A trailing slash is absorbed, so /data/u1/ gives /data/u1/Corvela. A relative XDG_DATA_HOME is
  // ignored, as the XDG rules ask, and HOME is used instead; with neither, the temporary directory
  // remains.
  const Case cases[] = {
      {"XDG_DATA_HOME", {{"XDG_DATA_HOME", "/data/u1/"}, {"HOME", "/home/u1"}}, "/data/u1/Corvela"},
      {"HOME", {{"HOME", "/home/u1"}}, "/home/u1/.local/share/Corvela"},
      {"relative XDG_DATA_HOME", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u1"}}, "/home/u1/.local/share/Corvela"},
      {"neither", {}, "/tmp/Corvela"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.system = Os::posix;
    p.temp = "/tmp";
    p.vars = c.vars;
    std::string dir;
    EXPECT_FALSE(appDataDir(p, dir));
    EXPECT_EQ(dir, c.dir);
  }
}

TEST(BrowserTest, WindowsCandidatesInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> installed;
    std::string chosen;
  };
  // The order is Chrome under ProgramFiles, ProgramFiles(x86) and LOCALAPPDATA, then Edge under
  // ProgramFiles(x86) and ProgramFiles, so Edge tries the two machine folders the other way round.
  // Each case with several programs expects the earliest in that order. An empty string means that
  // none was found.
  const Case cases[] = {
      {"Chrome under ProgramFiles(x86) before Edge",
       {kPF86 + "\\" + kChrome, kPF86 + "\\" + kEdge, kPF + "\\" + kEdge},
       kPF86 + "\\" + kChrome},
      {"Chrome per machine before per user", {kLocal + "\\" + kChrome, kPF + "\\" + kChrome}, kPF + "\\" + kChrome},
      {"Chrome per user before Edge", {kLocal + "\\" + kChrome, kPF86 + "\\" + kEdge}, kLocal + "\\" + kChrome},
      {"Edge candidate 4 before 5", {kPF + "\\" + kEdge, kPF86 + "\\" + kEdge}, kPF86 + "\\" + kEdge},
      {"Edge under ProgramFiles only", {kPF + "\\" + kEdge}, kPF + "\\" + kEdge},
      {"none", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p = windowsUser();
    for (const std::string& path : c.installed) p.files[path] = "";
    EXPECT_EQ(findBrowser(p), c.chosen);
  }
}

TEST(BrowserTest, DirectoryIsNoCandidate) {
  FakePlatform p = windowsUser();
  p.files[kPF + "\\" + kChrome] = "";
  // The path is now in both files and dirs, so exists denies it and the search goes on to Edge.
  p.dirs.insert(kPF + "\\" + kChrome);
  p.files[kPF + "\\" + kEdge] = "";
  EXPECT_EQ(findBrowser(p), kPF + "\\" + kEdge);
}

TEST(BrowserTest, CandidatesAreJoinedLexically) {
  FakePlatform p = windowsUser();
  p.vars["ProgramFiles"] = "C:/Program Files/";  // forward slashes and a trailing one
  p.vars.erase("ProgramFiles(x86)");             // an empty base leaves the bare relative path
  // A missing base drops no candidate: there are still five in the same order, with the second and
  // fourth left relative.
  EXPECT_EQ(browserCandidates(p), (std::vector<std::string>{
                                      kPF + "\\" + kChrome,
                                      kChrome,
                                      kLocal + "\\" + kChrome,
                                      kEdge,
                                      kPF + "\\" + kEdge,
                                  }));
}

TEST(BrowserTest, LinuxLooksForEachFamilyOnThePathInTurn) {
  FakePlatform p;
  p.system = Os::posix;
  p.vars = {{"HOME", "/home/u1"}, {"PATH", "bin:/usr/local/bin::/usr/bin"}};
  p.files["/usr/local/bin/google-chrome"] = "";
  p.files["/usr/bin/microsoft-edge"] = "";
  p.files["bin/chromium"] = "";  // relative PATH entries are never searched
  p.files["/usr/bin/chromium"] = "";
  p.dirs.insert("/usr/bin/chromium");
  // Neither chromium counts: one is under a relative entry and the other is a directory. The
  // search moves on to another name.
  EXPECT_EQ(findBrowser(p), "/usr/local/bin/google-chrome");
  p.files["/usr/bin/chromium-browser"] = "";
  // The name decides before the folder: chromium-browser wins from /usr/bin although google-chrome
  // sits in /usr/local/bin, which comes earlier on PATH.
  EXPECT_EQ(findBrowser(p), "/usr/bin/chromium-browser");
}

TEST(BrowserTest, StartsTheBrowserInAppModeWithTheWindowSize) {
  FakePlatform p = windowsUser();
  p.files[kPF + "\\" + kChrome] = "";
  EXPECT_EQ(run(p, kDoc), 0);
  ASSERT_EQ(p.started.size(), 1u);
  EXPECT_EQ(p.started[0].exe, kPF + "\\" + kChrome);
  EXPECT_EQ(p.started[0].args, (std::vector<std::string>{"--app=" + kUrl, "--window-size=1440,900"}));
}

TEST(BrowserTest, LinuxAsRootAddsNoSandbox) {
  for (bool root : {false, true}) {
    SCOPED_TRACE(root ? "root" : "user");
    FakePlatform p;
    p.system = Os::posix;
    p.root = root;
    p.vars = {{"HOME", "/home/u 1"}, {"PATH", "/usr/bin"}};
    p.files["/usr/bin/chromium"] = "";
    ASSERT_FALSE(openApp(p, kDoc));
    ASSERT_EQ(p.started.size(), 1u);
    std::vector<std::string> want = {"--app=file:///home/u%201/.local/share/Corvela/Corvela.html",
                                     "--window-size=1440,900"};
    // Chromium refuses to run as root with its sandbox on, so the flag is added for root alone,
    // after the other arguments.
    if (root) want.push_back("--no-sandbox");
    EXPECT_EQ(p.started[0].args, want);
  }
}

TEST(UrlTest, PathIsPercentEncoded) {
  struct Case {
    Os os;
    const char* path;
    const char* url;
  };
  const Case cases[] = {
      {Os::windows, "C:\\Users\\u1\\AppData\\Local\\Corvela\\Corvela.html",
       "file:///C:/Users/u1/AppData/Local/Corvela/Corvela.html"},
      {Os::windows, "C:\\Users\\Ana Maria\\x.html", "file:///C:/Users/Ana%20Maria/x.html"},
      {Os::windows, "C:\\100%\\a?b#c.html", "file:///C:/100%25/a%3Fb%23c.html"},
      {Os::windows, "C:\\Users\\José Conceição\\x.html",
       "file:///C:/Users/Jos%C3%A9%20Concei%C3%A7%C3%A3o/x.html"},
      {Os::windows, "C:\\Program Files (x86)\\a-b_c.d~e!$&'*+,;=@x", "file:///C:/Program%20Files%20(x86)/a-b_c.d~e!$&'*+,;=@x"},
      {Os::windows, "\\\\server\\share\\x.html", "file:////server/share/x.html"},
      {Os::windows, "a\"b<c>d[e]f{g}h|i^j`k", "file:///a%22b%3Cc%3Ed%5Be%5Df%7Bg%7Dh%7Ci%5Ej%60k"},
      {Os::posix, "/home/ana maria/Área/x.html", "file:///home/ana%20maria/%C3%81rea/x.html"},
      {Os::posix, "/home/a\\b/x.html", "file:///home/a%5Cb/x.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileUrl(c.os, c.path), c.url) << c.path;
}

TEST(PathTest, JoinCleansSeparators) {
  struct Case {
    Os os;
    const char* base;
    const char* rel;
    const char* joined;
  };
  // Runs of separators shrink to one, and on Windows slashes become backslashes, so C:/a//b with
  // c/d gives C:\a\b\c\d. The double backslash that opens a network share is kept, whereas a POSIX
  // path starting with two slashes loses one. An empty base adds no separator.
  const Case cases[] = {
      {Os::windows, "C:\\Program Files\\", "Google\\x.exe", "C:\\Program Files\\Google\\x.exe"},
      {Os::windows, "C:/a//b", "c/d", "C:\\a\\b\\c\\d"},
      {Os::windows, "\\\\server\\share", "x", "\\\\server\\share\\x"},
      {Os::windows, "", "Google\\x.exe", "Google\\x.exe"},
      {Os::posix, "/home/u1/", ".local/share", "/home/u1/.local/share"},
      {Os::posix, "//srv", "a\\b", "/srv/a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(joinPath(c.os, c.base, c.rel), c.joined) << c.base << " + " << c.rel;
}

TEST(FallbackTest, NoBrowserOpensThePlainPathWithTheDefaultHandler) {
  struct Case {
    const char* name;
    bool browserFails;
  };
  for (const Case& c : {Case{"no browser", false}, Case{"browser fails to start", true}}) {
    SCOPED_TRACE(c.name);
    FakePlatform p = windowsUser();
    if (c.browserFails) {
      p.files[kPF + "\\" + kChrome] = "";
      p.startFails.insert(kPF + "\\" + kChrome);
    }
    EXPECT_EQ(run(p, kDoc), 0);
    // One entry in both cases, because the refused browser start isn't recorded.
    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_EQ(p.started[0].exe, kRundll);
    EXPECT_EQ(p.started[0].args, (std::vector<std::string>{"url.dll,FileProtocolHandler", kInstalled}));
    EXPECT_TRUE(p.boxes.empty());
  }
}

TEST(FallbackTest, LinuxUsesXdgOpen) {
  FakePlatform p;
  p.system = Os::posix;
  p.vars = {{"XDG_DATA_HOME", "/home/u1/.local/share"}, {"PATH", "/usr/local/bin:/usr/bin"}};
  p.files["/usr/bin/xdg-open"] = "";
  ASSERT_FALSE(openApp(p, kDoc));
  ASSERT_EQ(p.started.size(), 1u);
  EXPECT_EQ(p.started[0].exe, "/usr/bin/xdg-open");
  EXPECT_EQ(p.started[0].args, std::vector<std::string>{"/home/u1/.local/share/Corvela/Corvela.html"});
}

TEST(ErrorTest, EachFailureShowsOneBoxAndExitsWithZero) {
  struct Case {
    const char* name;
    void (*setUp)(FakePlatform&);
    std::string text;
    std::string cause;
  };
  // A failed folder or write puts a sentence in front of the platform's text and keeps that text
  // in cause. When nothing can open the file, the text gives the installed path instead and cause
  // stays empty, even if a start was refused.
  const Case cases[] = {
      {"folder", [](FakePlatform& p) { p.mkdirFails = "mkdir C:\\x: Acesso negado."; },
       "nao foi possivel criar a pasta do aplicativo: mkdir C:\\x: Acesso negado.", "mkdir C:\\x: Acesso negado."},
      {"write", [](FakePlatform& p) { p.writeFails = "open C:\\x: Disco cheio."; },
       "nao foi possivel gravar o aplicativo: open C:\\x: Disco cheio.", "open C:\\x: Disco cheio."},
      {"no browser, no rundll32", [](FakePlatform& p) { p.files.erase(kRundll); },
       "abra manualmente no Chrome ou Edge:\n" + kInstalled, ""},
      {"nothing starts",
       [](FakePlatform& p) {
         p.files[kPF86 + "\\" + kEdge] = "";
         p.startFails = {kPF86 + "\\" + kEdge, kRundll};
       },
       "abra manualmente no Chrome ou Edge:\n" + kInstalled, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p = windowsUser();
    c.setUp(p);

    const std::optional<Error> err = openApp(p, kDoc);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, c.text);
    EXPECT_EQ(err->cause, c.cause);

    // A second platform with the same fault, so that the box counted below comes from run alone.
    FakePlatform again = windowsUser();
    c.setUp(again);
    EXPECT_EQ(run(again, kDoc), 0);
    EXPECT_EQ(again.boxes, (std::vector<std::pair<std::string, std::string>>{{"Corvela", c.text}}));
  }
}

TEST(ErrorTest, LinuxWithNothingToOpenItSaysSo) {
  FakePlatform p;
  p.system = Os::posix;
  p.vars = {{"HOME", "/home/u1"}, {"PATH", "/usr/bin"}};
  EXPECT_EQ(run(p, kDoc), 0);
  EXPECT_EQ(p.boxes, (std::vector<std::pair<std::string, std::string>>{
                         {"Corvela", "abra manualmente no Chrome ou Edge:\n/home/u1/.local/share/Corvela/Corvela.html"}}));
}

}  // namespace
}  // namespace launcher
