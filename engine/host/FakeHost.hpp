// A Host for native tests: records document patches, keeps an in-memory store
// and local storage, and runs a virtual clock. Nothing happens by itself:
// timers, frames and asynchronous answers run when the test advances time or
// calls settle(). Answers the browser would give come from the test's scripts.
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "host/Host.hpp"

namespace cv {

struct FakeHost : Host {
  // --- What the engine did --------------------------------------------------
  std::vector<std::string> patches;              // "op id args…", in call order
  std::map<std::string, std::string> html;       // last markup set per element
  std::map<std::string, std::string> attrs;      // "id name" or "layer/dataId name" -> value
  std::map<std::string, bool> classes;           // "id cls" or "layer/dataId cls" -> on
  std::map<std::string, std::string> styles;     // "id prop" -> value
  std::map<std::string, std::string> layers;     // id -> transform of moveLayer
  std::map<std::string, std::string> values;     // id -> control value
  std::string focused;
  std::vector<std::string> errors;               // console lines
  struct Download { std::string bytes, mime, name; };
  std::vector<Download> downloads;
  std::vector<std::string> copied, tabs, confirms;  // confirms: questions asked
  bool refuseTabs = false;  // the browser blocks new tabs
  int reloads = 0;

  // --- What the platform holds or answers -----------------------------------
  double clock = 0;             // virtual ms since page start
  double epoch = 1767225600000; // 2026-01-01T00:00:00Z
  int tzOffset = -180;          // Brasília
  std::map<std::string, std::string> local;      // local storage
  bool lsBroken = false;                         // reads give nothing, writes are lost
  std::optional<double> memory;                  // memoryUsed() answer
  bool dbRefused = false;                        // dbOpen answers false
  bool dbFailWrites = false;                     // dbPut answers an error
  std::map<std::string, std::string> store;      // id -> record JSON (insertion by id)
  std::map<std::string, StageSize> sizes;        // measure() answers
  StageSize window{1440, 900};
  std::map<std::string, bool> media;             // matchMedia answers
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;    // random() sequence
  // Scripted answers for services a test drives: called with the request,
  // they give the reply. Unscripted services answer ok=false.
  std::function<Reply(std::string_view accept, bool multiple)> onPick;
  std::function<Reply(int index)> onReadFile;
  std::function<Reply(std::string_view request)> onFetch;
  // Network: every request as sent, the ids of aborted ones, and when the
  // script's answer arrives (ms after the request; infinity: never).
  std::vector<std::string> requests;
  std::vector<std::uint32_t> aborts;
  double fetchAfter = 0;
  std::function<void(std::string_view record)> onDbPut;  // sees every write
  std::function<Reply(std::string_view bytes)> onWorkbook;
  int workbookRows = 0;  // the row limit the last readWorkbook asked for
  std::function<Reply(std::string_view bytes, int side)> onResize;
  std::function<bool(std::string_view text)> onConfirm;  // unscripted: yes
  // Rasterising: every request is recorded; the script answers it (PNG
  // bytes, or ok=false with "load" or "canvas").
  struct PngAsk {
    std::string svg;
    int w = 0, h = 0;
  };
  std::vector<PngAsk> pngAsks;
  std::function<Reply(std::string_view svg, int w, int h)> onSvgToPng;
  // Web Crypto over OpenSSL (native builds). `cryptoOff` makes the page one
  // without Web Crypto; `fixedKey` replaces every derivation by that key (a
  // fuzzer's inputs then reach the cipher without the derivation's cost).
  bool cryptoOff = false;
  std::optional<std::string> fixedKey;
  std::map<std::string, std::string> keys;  // handle -> key bytes, until forgotten
  int derivations = 0;
  // The profile's own key (deviceKey): made on first use, kept across
  // reloads of the same fake; `deviceRefused` makes the platform refuse it.
  std::optional<std::string> deviceKeyBytes;
  bool deviceRefused = false;

  // --- Driving the clock ------------------------------------------------------
  // Runs every asynchronous answer already due (at the current time).
  void settle();
  // Moves the clock forward, running timers, frames (every 16 ms) and answers
  // in time order.
  void advance(double ms);
  std::size_t pendingTimers() const;

  // --- Host ---------------------------------------------------------------------
  void setHtml(std::string_view id, std::string_view markup) override;
  void setAttr(std::string_view id, std::string_view name, std::string_view value) override;
  void removeAttr(std::string_view id, std::string_view name) override;
  void setClass(std::string_view id, std::string_view cls, bool on) override;
  void setStyle(std::string_view id, std::string_view prop, std::string_view value) override;
  void moveLayer(std::string_view id, std::string_view transform) override;
  void setValue(std::string_view id, std::string_view value) override;
  void focus(std::string_view id) override;
  void focusFirst(std::string_view id) override;
  void selectText(std::string_view id) override;
  void capturePointer(std::string_view id, int pointerId) override;
  void setClassAt(std::string_view layer, std::string_view dataId, std::string_view cls,
                  bool on) override;
  void setAttrAt(std::string_view layer, std::string_view dataId, std::string_view name,
                 std::string_view value) override;
  // Splices the markup into the layer's last markup in place of the element.
  void setHtmlAt(std::string_view layer, std::string_view dataId, std::string_view markup) override;
  // Recorded like setAttrAt; an inner element's key is "layer/dataId/child name".
  void setAttrsAt(std::string_view layer, std::string_view batch) override;
  StageSize measure(std::string_view id) override;
  StageSize windowSize() override { return window; }

  TimerId setTimer(double ms, std::function<void()> fn) override;
  void clearTimer(TimerId id) override;
  TimerId requestFrame(std::function<void(double)> fn) override;
  void cancelFrame(TimerId id) override;
  double now() override { return clock; }
  double epochMs() override { return epoch + clock; }
  int tzOffsetMinutes(double) override { return tzOffset; }
  double random() override;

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
  std::optional<double> memoryUsed() override { return memory; }

  void pickFiles(std::string_view accept, bool multiple, Callback done) override;
  void readFile(int index, Callback done) override;
  void download(std::string_view bytes, std::string_view mime, std::string_view name) override;
  std::string decodeText(std::string_view bytes, std::string_view encoding) override;
  void readWorkbook(std::string_view bytes, int maxRows, Callback done) override;
  void resizeImage(std::string_view bytes, int side, double quality, Callback done) override;
  void svgToPng(std::string_view svg, int width, int height, Callback done) override;

  bool hasCrypto() override;
  std::string randomBytes(std::size_t n) override;
  void deriveKey(std::string_view password, std::string_view salt, int iterations,
                 Callback done) override;
  void aesEncrypt(std::string_view keyHandle, std::string_view iv, std::string_view plain,
                  Callback done) override;
  void aesDecrypt(std::string_view keyHandle, std::string_view iv, std::string_view sealed,
                  Callback done) override;
  void forgetKey(std::string_view keyHandle) override;
  void deviceKey(Callback done) override;
  void sha256(std::string_view bytes, Callback done) override;

  std::uint32_t fetch(std::string_view requestJson, Callback done) override;
  void abortFetch(std::uint32_t id) override;
  void copyText(std::string_view text, Callback done) override;
  bool openTab(std::string_view html, bool print) override;
  bool confirm(std::string_view text) override;
  bool matchMedia(std::string_view query) override;
  void reload() override { ++reloads; }
  void logError(std::string_view message) override { errors.emplace_back(message); }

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
  // Shared by every host of the process: a timer id the engine kept from an
  // earlier test never names a timer of this one.
  static inline TimerId nextId_ = 1;
  bool dbOpen_ = false;
  std::map<std::uint32_t, std::shared_ptr<Callback>> fetches_;
  void answer(Callback done, Reply r);  // queued, runs on settle()
  bool runNext(double until);
};

}  // namespace cv
