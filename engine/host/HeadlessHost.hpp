// A Host without a browser, for the command-line tool: files come from disk
// and go back to it, the clock is the machine's (or a fixed instant, for
// reproducible output), the project store lives in memory, crypto is the
// platform's and messages go to the console. Nothing is drawn: document
// patches are dropped, except the toast, whose text is kept as a message.
// Timers and frames never wait: run() plays them in time order on a clock of
// its own.
#pragma once

#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "host/Host.hpp"

namespace cv {

// Paths travel as UTF-8 text. These convert at the file system's door: a
// narrow path on Windows would be read in the ANSI code page.
inline std::filesystem::path pathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

struct HeadlessHost : Host {
  // Given: the files a pick answers with, in order (UTF-8 paths on disk).
  std::vector<std::string> files;
  // A fixed wall clock and zone (--data-hora); none: the machine's.
  std::optional<double> epochFixed;
  int tzFixed = -180;
  bool answerYes = false;  // confirm() questions
  // Kept: every toast shown and every download asked for.
  std::vector<std::string> messages;
  struct Download { std::string bytes, mime, name; };
  std::vector<Download> downloads;

  // Runs every timer, frame and answer, in time order, until none is left or
  // the clock has moved `horizonMs` past where it was.
  void run(double horizonMs = 60000);

  void setHtml(std::string_view id, std::string_view html) override;
  bool hasDocument() override { return false; }
  void setAttr(std::string_view, std::string_view, std::string_view) override {}
  void removeAttr(std::string_view, std::string_view) override {}
  void setClass(std::string_view, std::string_view, bool) override {}
  void setStyle(std::string_view, std::string_view, std::string_view) override {}
  void moveLayer(std::string_view, std::string_view) override {}
  void setValue(std::string_view, std::string_view) override {}
  void focus(std::string_view) override {}
  void focusFirst(std::string_view) override {}
  void selectText(std::string_view) override {}
  void capturePointer(std::string_view, int) override {}
  void setClassAt(std::string_view, std::string_view, std::string_view, bool) override {}
  void setAttrAt(std::string_view, std::string_view, std::string_view, std::string_view) override {}
  void setHtmlAt(std::string_view, std::string_view, std::string_view) override {}
  void setAttrsAt(std::string_view, std::string_view) override {}
  // The map surface of a common laptop screen: pictures are drawn at its size.
  StageSize measure(std::string_view) override { return {1200, 800, 0, 0}; }
  StageSize windowSize() override { return {1440, 900, 0, 0}; }

  TimerId setTimer(double ms, std::function<void()> fn) override;
  void clearTimer(TimerId id) override;
  TimerId requestFrame(std::function<void(double)> fn) override;
  void cancelFrame(TimerId id) override;
  double now() override { return clock_; }
  double epochMs() override;
  int tzOffsetMinutes(double epochMs) override;
  double random() override;  // a fixed sequence: layouts come out the same

  std::optional<std::string> lsGet(std::string_view key) override;
  void lsSet(std::string_view key, std::string_view value) override;
  void lsRemove(std::string_view key) override;
  std::vector<std::string> lsKeys() override;

  void dbOpen(Callback done) override;
  void dbAll(Callback done) override;
  void dbGet(std::string_view id, Callback done) override;
  void dbPut(std::string_view recordJson, Callback done) override;
  void dbDelete(std::string_view id, Callback done) override;
  void storagePersist(Callback done) override;
  void storageEstimate(Callback done) override;
  std::optional<double> memoryUsed() override { return std::nullopt; }

  void pickFiles(std::string_view accept, bool multiple, Callback done) override;
  void readFile(int index, Callback done) override;
  void download(std::string_view bytes, std::string_view mime, std::string_view name) override;
  std::string decodeText(std::string_view bytes, std::string_view encoding) override;
  void readWorkbook(std::string_view bytes, int maxRows, Callback done) override;
  void resizeImage(std::string_view bytes, int side, double quality, Callback done) override;
  void svgToPng(std::string_view svg, int width, int height, Callback done) override;
  // Whether svgToPng can draw: with librsvg on Linux; the Windows build has none.
  static bool drawsPictures();

  bool hasCrypto() override { return true; }
  std::string randomBytes(std::size_t n) override;  // from the system's generator
  void deriveKey(std::string_view password, std::string_view salt, int iterations,
                 Callback done) override;
  void aesEncrypt(std::string_view keyHandle, std::string_view iv, std::string_view plain,
                  Callback done) override;
  void aesDecrypt(std::string_view keyHandle, std::string_view iv, std::string_view sealed,
                  Callback done) override;
  void forgetKey(std::string_view keyHandle) override;
  void sha256(std::string_view bytes, Callback done) override;

  void deviceKey(Callback done) override;
  std::uint32_t fetch(std::string_view requestJson, Callback done) override;
  void abortFetch(std::uint32_t) override {}
  void copyText(std::string_view text, Callback done) override;
  bool openTab(std::string_view, bool) override { return false; }
  bool confirm(std::string_view text) override;
  bool matchMedia(std::string_view) override { return false; }
  void reload() override {}
  void logError(std::string_view message) override;

 private:
  struct Job {
    double due;
    std::uint64_t order;
    TimerId id;
    bool frame;
    std::function<void()> run;
  };
  std::vector<Job> jobs_;
  std::uint64_t order_ = 0;
  TimerId nextId_ = 1;
  double clock_ = 0;
  std::uint64_t seed_ = 0x9e3779b97f4a7c15ull;
  std::map<std::string, std::string> local_, store_, keys_;
  int derivations_ = 0;
  void answer(Callback done, Reply r);
};

}  // namespace cv
