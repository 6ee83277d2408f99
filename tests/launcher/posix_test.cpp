/*
 * Runs PosixPlatform against a real temporary folder and real processes, to check file modes,
 * modification times, the system's error texts and the arguments as a started program receives
 * them. SetUp points XDG_DATA_HOME and PATH into that folder, so openApp and run install there and
 * find just the programs a test puts in bin. TearDown restores the variables and the umask, then
 * deletes the folder. installBrowser has to come before openApp and waitForArgs after it, since
 * the browser writes its arguments in its own time.
 */
#include "posix.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "launcher.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct stat statOf(const fs::path& p) {
  struct stat st {};
  // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st;
}

// A real folder holding the user's data folder and a PATH with a stand-in
// browser that records its arguments; the variables are put back afterwards.
class PosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvela-launcher-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    // Fixed so that modes don't depend on who runs the test: 0666 becomes 0644 and 0777 becomes
    // 0755.
    oldUmask_ = umask(022);
    for (const char* name : {"XDG_DATA_HOME", "PATH"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (root_ / "Área de dados").c_str(), 1);
    // With bin as the whole PATH, a browser installed on the machine can't be found.
    setenv("PATH", bin_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
    umask(oldUmask_);
    fs::remove_all(root_);
  }

  void installBrowser() {
    const fs::path browser = bin_ / "chromium";
    // The arguments go to a .part file that is then renamed, so chromium.args never shows up half
    // written. mv needs its full path because PATH holds just bin.
    spit(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && /bin/mv \"$0.part\" \"$0.args\"\n");
    fs::permissions(browser, fs::perms::owner_all);
  }

  std::string waitForArgs() {
    const fs::path args = bin_ / "chromium.args";
    // Waits up to 200 times 25 ms, or about five seconds; after that slurp returns an empty string
    // and the comparison fails.
    for (int i = 0; i < 200 && !fs::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return slurp(args);
  }

  fs::path installed() const { return root_ / "Área de dados" / "Corvela" / "Corvela.html"; }

  fs::path root_, bin_;
  mode_t oldUmask_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PosixTest, InstallsOpensAndRewritesOnlyWhatDiffers) {
  installBrowser();
  PosixPlatform p;
  const std::string doc = "<!doctype html>\n<p>mapa de vínculos</p>\n";

  ASSERT_FALSE(openApp(p, doc));
  EXPECT_EQ(slurp(installed()), doc);
  EXPECT_EQ(statOf(installed()).st_mode & 0777, 0644u);
  EXPECT_EQ(statOf(installed().parent_path()).st_mode & 0777, 0755u);
  std::string want = "--app=file://" + root_.string() + "/%C3%81rea%20de%20dados/Corvela/Corvela.html\n" +
                     "--window-size=1440,900\n" + (geteuid() == 0 ? "--no-sandbox\n" : "");
  EXPECT_EQ(waitForArgs(), want);

  // An equal copy keeps its modification time.
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(installed(), old);
  ASSERT_FALSE(openApp(p, doc));
  EXPECT_EQ(fs::last_write_time(installed()), old);

  // A shorter or a longer copy is replaced whole.
  for (const std::string& stale : {doc.substr(0, 10), doc + "<p>antigo</p>\n"}) {
    spit(installed(), stale);
    // Set after spit, which moves the time itself.
    fs::last_write_time(installed(), old);
    ASSERT_FALSE(openApp(p, doc));
    EXPECT_EQ(slurp(installed()), doc);
    EXPECT_NE(fs::last_write_time(installed()), old);
  }
}

TEST_F(PosixTest, ReadAndWriteFailuresAreReported) {
  PosixPlatform p;
  const fs::path dir = root_ / "a folder";
  fs::create_directories(dir);
  // A folder must count as unreadable, not as an empty file.
  EXPECT_FALSE(p.readFile(dir.string()));
  EXPECT_FALSE(p.exists(dir.string()));
  EXPECT_FALSE(p.readFile((root_ / "missing").string()));

  const std::optional<Error> err = p.writeFile(dir.string(), "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text, "open " + dir.string() + ": Is a directory");

  spit(root_ / "file", "x");
  const std::optional<Error> mkdirErr = p.makeDirs((root_ / "file" / "Corvela").string());
  ASSERT_TRUE(mkdirErr);
  // The message names the part of the path that failed, not the folder asked for.
  EXPECT_EQ(mkdirErr->text, "mkdir " + (root_ / "file").string() + ": Not a directory");
}

TEST_F(PosixTest, StartingAMissingProgramFails) {
  PosixPlatform p;
  EXPECT_TRUE(p.start((bin_ / "nothing-here").string(), {}));
}

TEST_F(PosixTest, WithoutBrowserOrOpenerItSaysSoAndExitsWithZero) {
  PosixPlatform p;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(p, "x"), 0);
  // On this platform the box is text on stderr, without its title.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "abra manualmente no Chrome ou Edge:\n" + installed().string() + "\n");
}

}  // namespace
}  // namespace launcher
