// Drawing a large map: the markup of every node and link (5,000 entities and
// 7,500 links, or the sizes given), a whole render through the host, and one
// drag frame of an entity with 50 links.
//
//   bench/corvela_render_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <memory>

#include "bigmap.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "view/render.hpp"

using namespace cv;

namespace {

// The host's part is left out: a render's layers are taken and dropped.
struct QuietHost : FakeHost {
  std::size_t bytes = 0;
  void setHtml(std::string_view, std::string_view markup) override { bytes += markup.size(); }
  void setAttrsAt(std::string_view, std::string_view batch) override { bytes += batch.size(); }
  void setClassAt(std::string_view, std::string_view, std::string_view, bool) override {}
};

void open(QuietHost& h, int nEnts, int nLinks) {
  setHost(&h);
  S = State{};
  S.filters = defFilters();
  S.P = std::make_shared<Project>(bench::bigMap(nEnts, nLinks));
}

void BM_MapMarkup(benchmark::State& st) {
  QuietHost h;
  open(h, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  computeVis();
  std::string links, nodes;
  for (auto _ : st) {
    prepMetrics();
    computePairs(S.vis.L);
    links.clear();
    nodes.clear();
    for (const auto& id : S.vis.L) linkMarkupTo(links, *S.P->links.find(id), LIVE);
    for (const auto& id : S.vis.E) nodeMarkupTo(nodes, *S.P->ents.find(id), LIVE);
    benchmark::DoNotOptimize(links.data());
    benchmark::DoNotOptimize(nodes.data());
  }
  st.counters["MB"] = static_cast<double>(links.size() + nodes.size()) / 1e6;
}
BENCHMARK(BM_MapMarkup)->Args({2000, 3000})->Args({5000, 7500})->Unit(benchmark::kMillisecond);

void BM_RenderAll(benchmark::State& st) {
  QuietHost h;
  open(h, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  for (auto _ : st) renderAll();
  st.counters["MB"] = static_cast<double>(h.bytes) / 1e6 / static_cast<double>(st.iterations());
}
BENCHMARK(BM_RenderAll)->Args({2000, 3000})->Args({5000, 7500})->Unit(benchmark::kMillisecond);

// One pointer move while dragging the hub: its node and its 50 links.
void BM_DragFrame(benchmark::State& st) {
  QuietHost h;
  open(h, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  renderAll();
  Entity& hub = *S.P->ents.find("e0");
  const std::vector<std::string> ids{"e0"};
  int frame = 0;
  for (auto _ : st) {
    hub.x = *hub.x + (++frame % 200 < 100 ? 1 : -1);
    renderPos(ids);
  }
  st.counters["links"] = static_cast<double>(S.els.at.at("e0").size());
}
BENCHMARK(BM_DragFrame)->Args({5000, 7500})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
