// The page started on the fake host with the money-tracing project open
// (tests/fixtures/money-trace.json): a target T with its account K and the
// flows around them, and three report communications.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/state.hpp"
#include "fixture_file.hpp"
#include "host/FakeHost.hpp"
#include "money/money.hpp"
#include "ui/shell.hpp"

namespace cv {

struct MoneyTest : ::testing::Test {
  FakeHost fake;

  void SetUp() override {
    setHost(&fake);
    S = State{};
    fake.sizes["svg"] = {1000, 800, 0, 0};
    fake.store["money1"] = readFixture("money-trace.json");
    init();
    fake.settle();
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }

  // Options: both directions, 3 hops, all flows, ownership on.
  static MF all() {
    MF m;
    m.dir = "both";
    m.topK = 0;
    return m;
  }
  using Hops = std::vector<std::pair<std::string, int>>;
  static Hops hops(const MoneyPath& M) {
    Hops out;
    for (std::size_t i = 0; i < M.hop.size(); ++i) out.emplace_back(M.hop.keyAt(i), M.hop.at(i));
    return out;
  }
  static std::vector<std::string> ents(const MoneyPath& M) { return {M.E.begin(), M.E.end()}; }
  // Path links that carry money (not ownership).
  static int flowCount(const MoneyPath& M) {
    int n = 0;
    for (std::size_t i = 0; i < M.L.size(); ++i) n += M.L.at(i).dir != "tit";
    return n;
  }

  bool send(Event ev) {
    const bool r = dispatch(ev);
    fake.settle();
    return r;
  }
  bool key(std::string k, bool ctrl = false) {
    Event ev;
    ev.type = "keydown";
    ev.key = std::move(k);
    ev.ctrl = ctrl;
    ev.target = "stage";
    return send(ev);
  }
  void moneyButton() {
    Event ev;
    ev.type = "click";
    ev.act = "money";
    ev.target = "tb-money";
    send(ev);
  }
  std::string toastText() { return fake.html["toast"]; }
  bool toastShown() { return !fake.attrs.count("toast hidden"); }
};

}  // namespace cv
