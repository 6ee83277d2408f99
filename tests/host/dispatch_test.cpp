/*
 * Drives the start screen through dispatch() against a fake host and checks that an exception, in
 * an event handler or in a timer, is logged once and leaves the rest working. Events go in as act
 * or b names, and the result is read from the HTML the host recorded per element. The remaining
 * tests exercise the fake host itself, its clock, record store and network, whose answers wait
 * until settle() or advance() runs them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/FakeHost.hpp"
#include "ui/shell.hpp"

namespace cv {
namespace {

struct DispatchTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override {
    setHost(&fake);
    // start lives outside the fixture, so it is cleared before init() draws; the click counts
    // below begin at zero.
    start = {};
    init();
  }
  void TearDown() override { setHost(nullptr); }
  bool click(const char* act) {
    Event ev;
    ev.type = "click";
    ev.act = act;
    return dispatch(ev);
  }
};

TEST_F(DispatchTest, StartScreenAnswersClicksAndTyping) {
  ASSERT_NE(fake.html["app"].find("Nenhum clique ainda."), std::string::npos);
  EXPECT_TRUE(click("bridge"));
  click("bridge");
  EXPECT_EQ(fake.html["bridgeOut"], "Cliques: 2");

  Event typed;
  typed.type = "input";
  typed.b = "amount";
  typed.value = "<b>1.234,56 D";
  // False here does not mean ignored: amountOut below has changed. The trailing D makes the amount
  // negative, and the tag does not reach the output.
  EXPECT_FALSE(dispatch(typed));
  EXPECT_EQ(fake.html["amountOut"], "Lido como -R$\u00a01.234,56");
  EXPECT_FALSE(click("unknown"));
}

TEST_F(DispatchTest, FailureInsideAnEventIsCaughtAndReported) {
  click("bridge");
  EXPECT_NO_THROW(click("fault"));
  ASSERT_EQ(fake.errors.size(), 1u);
  EXPECT_NE(fake.errors[0].find("falha simulada"), std::string::npos);
  // The page was redrawn whole, with the notice and the state it had.
  const std::string& page = fake.html["app"];
  EXPECT_NE(page.find("Erro inesperado: falha simulada"), std::string::npos);
  EXPECT_NE(page.find("Cliques: 1"), std::string::npos);
  // One click before the failure and one after make 2, so the count survived and the redrawn page
  // still answers.
  click("bridge");
  EXPECT_EQ(fake.html["bridgeOut"], "Cliques: 2");
}

TEST_F(DispatchTest, FailureInsideACompletionIsCaught) {
  int after = 0;
  fake.setTimer(10, [] { throw std::logic_error("timer quebrado"); });
  // Due after the timer that throws; it must still run in the same advance().
  fake.setTimer(20, [&] { ++after; });
  EXPECT_NO_THROW(fake.advance(30));
  EXPECT_EQ(after, 1);
  ASSERT_EQ(fake.errors.size(), 1u);
  EXPECT_NE(fake.errors[0].find("timer quebrado"), std::string::npos);
}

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
  // settle() delivers the database answer without moving the clock to 16, where the frame is due.
  fake.settle();
  EXPECT_EQ(log, (std::vector<std::string>{"open"}));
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
  // Starts true, so the test also fails if the answer never comes.
  bool ok = true;
  refused.dbOpen([&](const Reply& r) { ok = r.ok; });
  refused.settle();
  EXPECT_FALSE(ok);
  setHost(nullptr);
}

TEST(FakeHostNetwork, AnAbortedRequestAnswersAbortError) {
  FakeHost fake;
  setHost(&fake);
  fake.onFetch = [](std::string_view) { return Reply{true, R"({"status":200,"body":""})", {}}; };
  Reply got;
  const auto id = fake.fetch(R"({"url":"http://127.0.0.1/"})", [&](const Reply& r) { got = r; });
  fake.abortFetch(id);
  fake.settle();
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.error, "AbortError");
  setHost(nullptr);
}

}  // namespace
}  // namespace cv
