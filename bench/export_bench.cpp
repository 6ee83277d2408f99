// The package writer and the map's exports: CRC-32 throughput, a 20 MB
// archive, and the engine's part of a whole-project export of 2,000 entities
// and 3,000 links with 3,000 report lines (picture markup and Word body; the
// browser's rasterising is timed in the page).
//
//   bench/corvela_export_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include "bigmap.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "io/export.hpp"
#include "io/mapreport.hpp"
#include "io/zip.hpp"

using namespace cv;

namespace {

void BM_Crc32(benchmark::State& st) {
  const std::string data(static_cast<std::size_t>(st.range(0)), 'x');
  for (auto _ : st) benchmark::DoNotOptimize(crc32(data));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * st.range(0));
}
BENCHMARK(BM_Crc32)->Arg(1 << 20);

void BM_ZipStore20MB(benchmark::State& st) {
  FakeHost h;
  setHost(&h);
  std::vector<ZipEntry> parts;
  for (int i = 0; i < 20; ++i) parts.push_back({"parte" + std::to_string(i) + ".bin", std::string(1 << 20, 'a' + i)});
  for (auto _ : st) benchmark::DoNotOptimize(zipStore(parts).bytes.data());
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 20 * (1 << 20));
  setHost(nullptr);
}
BENCHMARK(BM_ZipStore20MB)->Unit(benchmark::kMillisecond);

// The map with exactly 3,000 report lines spread over its links.
void openMap(FakeHost& h) {
  setHost(&h);
  S = State{};
  S.filters = defFilters();
  S.P = std::make_shared<Project>(bench::bigMap(2000, 3000));
  int lines = 0;
  for (Link& l : S.P->links) lines += static_cast<int>(l.tx.size());
  for (Link& l : S.P->links) {
    if (lines >= 3000) break;
    l.tx.push_back(TxLine{});
    l.tx.back().d = "2024-05-0" + std::to_string(1 + lines % 9);
    l.tx.back().v = 100 + lines;
    ++lines;
  }
  flowsDirty();
  computeVis();
}

void BM_WholeProjectSvg(benchmark::State& st) {
  FakeHost h;
  openMap(h);
  std::size_t bytes = 0;
  for (auto _ : st) bytes = buildSVG(false).svg.size();
  st.counters["MB"] = static_cast<double>(bytes) / 1e6;
  S = State{};
  setHost(nullptr);
}
BENCHMARK(BM_WholeProjectSvg)->Unit(benchmark::kMillisecond);

void BM_WholeProjectWordBody(benchmark::State& st) {
  FakeHost h;
  openMap(h);
  std::size_t bytes = 0;
  for (auto _ : st) {
    withScope(false, [&](const Ids& E, const Ids& L) {
      const SvgPic pic = buildSVGOf(E, L, false);
      bytes = mapReportBody(E, L, false, docxPicSize(pic.W, pic.H)).size();
    });
  }
  st.counters["MB"] = static_cast<double>(bytes) / 1e6;
  S = State{};
  setHost(nullptr);
}
BENCHMARK(BM_WholeProjectWordBody)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
