// The map's drawing inside a bare page, for bench/render-timing.mjs: the
// engine renders a generated map and drags one entity, and its document
// patches go to the page's own web host (Module.host, from web/src/host.ts)
// as the page's engine sends them (engine/host/wasm_main.cpp).
// Timers, storage and the rest stay the fake host's: nothing else runs.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <memory>

#include "bigmap.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "view/render.hpp"

namespace cv {
namespace {

using emscripten::val;

val js() { return val::module_property("host"); }
std::string str(std::string_view s) { return std::string(s); }

struct PageHost : FakeHost {
  void setHtml(std::string_view id, std::string_view html) override {
    js().call<void>("setHtml", str(id), val(emscripten::typed_memory_view(
        html.size(), reinterpret_cast<const unsigned char*>(html.data()))));
  }
  void setAttr(std::string_view id, std::string_view n, std::string_view v) override {
    js().call<void>("setAttr", str(id), str(n), str(v));
  }
  void removeAttr(std::string_view id, std::string_view n) override {
    js().call<void>("removeAttr", str(id), str(n));
  }
  void setClass(std::string_view id, std::string_view cls, bool on) override {
    js().call<void>("setClass", str(id), str(cls), on);
  }
  void setClassAt(std::string_view layer, std::string_view dataId, std::string_view cls,
                  bool on) override {
    js().call<void>("setClassAt", str(layer), str(dataId), str(cls), on);
  }
  void setAttrsAt(std::string_view layer, std::string_view batch) override {
    js().call<void>("setAttrsAt", str(layer), str(batch));
  }
  StageSize measure(std::string_view id) override {
    val r = js().call<val>("measure", str(id));
    return {r["w"].as<double>(), r["h"].as<double>(), r["x"].as<double>(), r["y"].as<double>()};
  }
};

PageHost page;

void openMap(int nEnts, int nLinks) {
  setHost(&page);
  S = State{};
  S.filters = defFilters();
  S.P = std::make_shared<Project>(bench::bigMap(nEnts, nLinks));
}

void render() {
  renderAll();
  applyView();
}

// One pointer move of a drag.
void drag(const std::string& id, double dx) {
  Entity* e = S.P ? S.P->ents.find(id) : nullptr;
  if (!e) return;
  e->x = *e->x + dx;
  renderPos({id});
}

int linksOf(const std::string& id) {
  auto it = S.els.at.find(id);
  return it == S.els.at.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace
}  // namespace cv

EMSCRIPTEN_BINDINGS(render_page) {
  emscripten::function("openMap", &cv::openMap);
  emscripten::function("render", &cv::render);
  emscripten::function("drag", &cv::drag);
  emscripten::function("linksOf", &cv::linksOf);
}
