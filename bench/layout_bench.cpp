// The force simulation and overlap removal on large maps: milliseconds per
// tick of random sparse networks (1.5 links per entity) spread as a laid-out
// map is (one entity per 140 × 140 units, the springs' rest length), a whole
// 120-tick layout of 10,000 entities from that spread and from the pile that
// placing unplaced entities makes (all within 160 units of one point), and
// overlap removal of 5,000 overlapping boxes.
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node, whose V8 is Chromium's), where bench/wasm supplies the part of Google
// Benchmark it uses; bench/force-tick.mjs times the tick written plainly in
// JavaScript on the same networks.
//
//   build/native/bench/corvela_layout_bench
//   cmake --build build/wasm --target corvela_layout_bench
//   node build/wasm/bench/corvela_layout_bench.js
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "layout/force.hpp"
#include "layout/overlap.hpp"

using namespace cv;

namespace {

// The wall clock, so that time budgets end long runs as they do in the page.
struct BenchHost : FakeHost {
  double now() override {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  }
};
BenchHost bench;

struct Rng {
  std::uint32_t s = 12345;
  double next() {  // uniform in [0, 1)
    s = s * 1664525u + 1013904223u;
    return s / 4294967296.0;
  }
};

struct Pos {
  double x, y;
};

// A project of n entities at random in a square of the given side (or a disc
// of radius 160 for side 0), with 1.5 links per entity between random pairs;
// visible sets computed. Returns the entity ids.
std::vector<std::string> network(int n, double side, int links) {
  setHost(&bench);
  S = State{};
  S.P = std::make_shared<Project>(newProject());
  S.filters = defFilters();
  Rng r;
  std::vector<std::string> ids;
  ids.reserve(n);
  for (int i = 0; i < n; ++i) {
    double x, y;
    if (side > 0) {
      x = r.next() * side;
      y = r.next() * side;
    } else {
      const double a = r.next() * 2 * std::numbers::pi, d = r.next() * 160;
      x = d * std::cos(a);
      y = d * std::sin(a);
    }
    ids.push_back(makeEnt("pessoa", "Entidade " + std::to_string(i), {}, [&](Entity& e) {
                    e.x = x;
                    e.y = y;
                  }).id);
  }
  for (int l = 0; l < links; ++l) {
    const auto a = static_cast<std::size_t>(r.next() * n), b = static_cast<std::size_t>(r.next() * n);
    if (a != b) makeLink(ids[a], ids[b]);
  }
  computeVis();
  return ids;
}

std::vector<Pos> positions(const std::vector<std::string>& ids) {
  std::vector<Pos> out;
  for (const auto& id : ids) out.push_back({*E(id)->x, *E(id)->y});
  return out;
}

void place(const std::vector<std::string>& ids, const std::vector<Pos>& at) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    E(ids[i])->x = at[i].x;
    E(ids[i])->y = at[i].y;
  }
}

double spreadSide(int n) { return std::sqrt(n * 140.0 * 140.0); }

void BM_ForceTick(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto ids = network(n, spreadSide(n), n * 3 / 2);
  const auto start = positions(ids);
  Sim sim = forceTicks(ids, 0);
  for (auto _ : state) {
    state.PauseTiming();  // every tick from the same arrangement
    place(ids, start);
    std::fill(sim.vx.begin(), sim.vx.end(), 0);
    std::fill(sim.vy.begin(), sim.vy.end(), 0);
    sim.alpha = 1;
    state.ResumeTiming();
    sim.tick();
  }
}
BENCHMARK(BM_ForceTick)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A whole layout of a large map: 120 ticks, as the force layout runs above
// 800 entities. Argument: 1 from the spread, 0 from the pile.
void BM_ForceLayout10k(benchmark::State& state) {
  const int n = 10000;
  const auto ids = network(n, state.range(0) ? spreadSide(n) : 0, n * 3 / 2);
  const auto start = positions(ids);
  for (auto _ : state) {
    state.PauseTiming();
    place(ids, start);
    state.ResumeTiming();
    forceTicks(ids, 120);
  }
}
BENCHMARK(BM_ForceLayout10k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// 5,000 boxes at random in a square of twice their area (boxes with their
// gaps): most of them overlap one or more others.
void BM_RemoveOverlaps5k(benchmark::State& state) {
  const int n = 5000;
  const auto ids = network(n, 1, 0);
  double area = 0;
  for (const auto& id : ids) {
    const NodeBox b = nodeBox(*E(id));
    area += (2 * b.hw + 8) * (2 * b.hh + 8);
  }
  const double side = std::sqrt(2 * area);
  for (const auto& id : ids) {
    E(id)->x = *E(id)->x * side;
    E(id)->y = *E(id)->y * side;
  }
  const auto start = positions(ids);
  std::size_t pairs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    place(ids, start);
    state.ResumeTiming();
    pairs = removeOverlaps(ids);
  }
  state.counters["pairs"] = static_cast<double>(pairs);                  // met over all rounds
  state.counters["left"] = static_cast<double>(removeOverlaps(ids, 1));  // still overlapping
}
BENCHMARK(BM_RemoveOverlaps5k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
