/*
 * Pins down how the fake host orders and delivers what a test waits for: timers, frames, database
 * answers and aborted requests. A call queues its callback; settle() hands over ready answers, and
 * advance() moves the clock and runs what falls due. Results must be read after one of these two,
 * since before that they are still unset.
 */
#include <gtest/gtest.h>

#include "host/FakeHost.hpp"

namespace cv {
namespace {

TEST(FakeHostClock, TimersFramesAndAnswersRunInTimeOrder) {
  FakeHost fake;
  setHost(&fake);
  std::vector<std::string> log;
  fake.setTimer(450, [&] { log.push_back("save@" + std::to_string(int(fake.now()))); });
  const TimerId gone = fake.setTimer(100, [&] { log.push_back("cleared"); });
  fake.clearTimer(gone);
  fake.requestFrame([&](double t) { log.push_back("frame@" + std::to_string(int(t))); });
  fake.dbOpen([&](const Reply& r) { log.push_back(r.ok ? "open" : "refused"); });
  EXPECT_TRUE(log.empty());  // nothing runs inside the call that asked for it
  fake.settle();
  EXPECT_EQ(log, (std::vector<std::string>{"open"}));
  // Stops one millisecond short of the timer at 450, so the frame at 16 runs alone; the cleared
  // timer at 100 leaves no entry.
  fake.advance(449);
  EXPECT_EQ(log, (std::vector<std::string>{"open", "frame@16"}));
  fake.advance(1);
  EXPECT_EQ(log.back(), "save@450");
  EXPECT_EQ(fake.pendingTimers(), 0u);
  setHost(nullptr);
}

TEST(FakeHostStore, KeepsRecordsAndReportsRefusal) {
  FakeHost fake;
  setHost(&fake);
  std::string all;
  fake.dbOpen([](const Reply&) {});
  fake.dbPut(R"({"id":"p1","name":"A"})", [](const Reply& r) { EXPECT_TRUE(r.ok); });
  fake.dbAll([&](const Reply& r) { all = r.data; });
  fake.settle();
  EXPECT_EQ(all, R"([{"id":"p1","name":"A"}])");

  FakeHost refused;
  refused.dbRefused = true;
  bool ok = true;
  refused.dbOpen([&](const Reply& r) { ok = r.ok; });
  refused.settle();
  EXPECT_FALSE(ok);
  setHost(nullptr);
}

TEST(FakeHostNetwork, AnAbortedRequestAnswersTheAbortCode) {
  FakeHost fake;
  setHost(&fake);
  // The canned reply would succeed, so the failure below can come from the abort alone.
  fake.onFetch = [](std::string_view) { return Reply{true, R"({"status":200,"body":""})", {}}; };
  Reply got;
  const auto id = fake.fetch(R"({"url":"http://127.0.0.1/"})", [&](const Reply& r) { got = r; });
  fake.abortFetch(id);
  fake.settle();
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error, kFetchAbort);
  setHost(nullptr);
}

}  // namespace
}  // namespace cv
