// A project open on the fake host, with the side panel's entity list and the
// selection panel shown, and events sent through the page's one door.
#pragma once

#include <gtest/gtest.h>

#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

struct UiTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override {
    setHost(&fake);
    S = State{};
    S.P = std::make_shared<Project>(newProject("Caso"));
    flowsDirty();
    S.filters = defFilters();
    S.sideTab = "ents";
    fake.sizes["svg"] = {1000, 700, 0, 0};
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
  void send(Event ev) {
    dispatch(ev);
    fake.settle();
  }
  void ev(std::string type, std::string target, std::string value = {}, std::string b = {},
          std::string k = {}) {
    Event e;
    e.type = std::move(type);
    e.target = std::move(target);
    e.value = std::move(value);
    e.b = std::move(b);
    e.k = std::move(k);
    send(e);
  }
  void click(std::string target, std::string act = {}, std::string id = {}, bool shift = false) {
    Event e;
    e.type = "click";
    e.target = std::move(target);
    e.act = std::move(act);
    e.id = std::move(id);
    e.shift = shift;
    send(e);
  }
  // Focus, keystrokes and the commit of one bound control.
  void edit(const std::string& target, const std::string& b, const std::vector<std::string>& typed,
            const std::string& k = {}) {
    ev("focusin", target, {}, b, k);
    for (const auto& v : typed) ev("input", target, v, b, k);
    if (!typed.empty()) ev("change", target, typed.back(), b, k);
    ev("focusout", target, {}, b, k);
  }
};

}  // namespace cv
