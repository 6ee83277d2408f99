// A project open on a fake host, with helpers to place entities and link them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"

namespace cv {

struct LayoutTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override {
    setHost(&fake);
    S = State{};
    S.P = std::make_shared<Project>(newProject());
    S.filters = defFilters();
    fake.sizes["svg"].w = 1000;
    fake.sizes["svg"].h = 700;
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
  std::string ent(double x, double y, std::string_view label = "x", std::string_view type = "pessoa") {
    return makeEnt(type, label, {}, [&](Entity& e) {
             e.x = x;
             e.y = y;
           }).id;
  }
  void link(const std::string& a, const std::string& b) { makeLink(a, b); }
  // Makes the visible sets current, as a render does before any layout.
  void show() { computeVis(); }
  Entity& at(const std::string& id) { return *E(id); }
  std::vector<std::string> visible() { return {S.vis.E.begin(), S.vis.E.end()}; }
};

}  // namespace cv
