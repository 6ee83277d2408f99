// The page started on the fake host with an empty project open at view
// (0, 0, 1) on a 1000 × 800 map surface, so that window and map coordinates
// agree; entities are placed by the test, and events are sent as the web
// host sends them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/model.hpp"
#include "core/state.hpp"
#include "host/FakeHost.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

// H: the fake host, or a test's own variant of it.
template <class H>
struct MapTestOn : ::testing::Test {
  H fake;

  void SetUp() override {
    setHost(&fake);
    S = State{};
    fake.sizes["svg"] = {1000, 800, 0, 0};
    Project p = newProject("Caso");
    p.id = "p1";
    p.view = View{};
    fake.store["p1"] = saveProject(p);
    init();
    fake.settle();
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }

  // An entity of a type at a place; the map is redrawn.
  std::string ent(std::string_view type, double x, double y, std::string_view label = "X") {
    const std::string id = makeEnt(type, label, {}, [&](Entity& e) {
                             e.x = x;
                             e.y = y;
                           }).id;
    renderAll();
    return id;
  }
  std::string link(const std::string& a, const std::string& b) {
    const std::string id = makeLink(a, b).id;
    renderAll();
    return id;
  }

  bool send(Event ev) {
    const bool r = dispatch(ev);
    fake.settle();
    return r;
  }
  static Event at(std::string type, double x, double y, std::string node = {}, std::string lnk = {}) {
    Event ev;
    ev.type = std::move(type);
    ev.x = x;
    ev.y = y;
    ev.node = std::move(node);
    ev.link = std::move(lnk);
    ev.target = ev.node.empty() && ev.link.empty() ? "svg" : ev.node.empty() ? "gLinks" : "gNodes";
    ev.pointerId = 1;
    return ev;
  }
  bool key(std::string k, bool ctrl = false, bool shift = false, bool editing = false) {
    Event ev;
    ev.type = "keydown";
    ev.key = std::move(k);
    ev.ctrl = ctrl;
    ev.shift = shift;
    ev.editing = editing;
    ev.target = editing ? "iLabel" : "stage";
    return send(ev);
  }
  bool click(std::string act, std::string id = {}, std::string target = {}) {
    Event ev;
    ev.type = "click";
    ev.act = std::move(act);
    ev.id = std::move(id);
    ev.target = std::move(target);
    return send(ev);
  }
  // Typing into the control of that id; the controls of entity fields carry
  // no data-b.
  void input(std::string id, std::string value, std::string type = "input") {
    Event ev;
    ev.type = std::move(type);
    ev.target = id;
    if (!id.starts_with("nF-")) ev.b = id;
    ev.value = std::move(value);
    ev.editing = true;
    send(ev);
  }
  std::string toastText() { return fake.html["toast"]; }
};
using MapTest = MapTestOn<FakeHost>;

}  // namespace cv
