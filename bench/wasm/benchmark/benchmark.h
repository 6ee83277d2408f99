// The part of Google Benchmark's interface that the benchmark programs use,
// for the WebAssembly build, where the library is not available: the same
// program then runs in the page's engine (under Node). Each benchmark runs
// for about half a second of timed work (after as much again untimed, so that
// V8 has replaced its first quick compilation of the code by the optimised
// one), or the iterations it asks for, and prints its mean wall time and
// process CPU time per iteration, as the library does.
#pragma once

#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

// CPU time of the Node process in seconds; machines shared with other work
// slow the wall clock more than this.
inline double cpuSeconds() {
  return EM_ASM_DOUBLE({
    const u = process.cpuUsage();
    return (u.user + u.system) / 1e6;
  });
}

class State {
  using Clock = std::chrono::steady_clock;

 public:
  State(std::int64_t arg, std::int64_t iterations) : arg_(arg), iterations_(iterations) {}

  std::int64_t range(std::size_t) const { return arg_; }
  void PauseTiming() {
    timed_ += Clock::now() - since_;
    cpu_ += cpuSeconds() - cpuSince_;
  }
  void ResumeTiming() {
    since_ = Clock::now();
    cpuSince_ = cpuSeconds();
  }
  std::map<std::string, double> counters;

  struct Tick {};
  struct Iterator {
    State* s;
    std::int64_t left;
    Tick operator*() const { return {}; }
    Iterator& operator++() {
      --left;
      return *this;
    }
    bool operator!=(const Iterator&) {
      if (left > 0) return true;
      s->PauseTiming();
      return false;
    }
  };
  Iterator begin() {
    timed_ = {};
    cpu_ = 0;
    ResumeTiming();
    return {this, iterations_};
  }
  Iterator end() { return {this, 0}; }
  double seconds() const { return std::chrono::duration<double>(timed_).count(); }
  double cpu() const { return cpu_; }

 private:
  std::int64_t arg_, iterations_;
  Clock::time_point since_;
  Clock::duration timed_{};
  double cpu_ = 0, cpuSince_ = 0;
};

struct Benchmark {
  std::string name;
  std::function<void(State&)> fn;
  std::vector<std::int64_t> args;
  TimeUnit unit = kNanosecond;
  std::int64_t iterations = 0;
  Benchmark* Arg(std::int64_t a) {
    args.push_back(a);
    return this;
  }
  Benchmark* Unit(TimeUnit u) {
    unit = u;
    return this;
  }
  Benchmark* Iterations(std::int64_t n) {
    iterations = n;
    return this;
  }
};

inline std::vector<Benchmark*>& registry() {
  static std::vector<Benchmark*> all;
  return all;
}

inline Benchmark* RegisterBenchmark(const char* name, void (*fn)(State&)) {
  registry().push_back(new Benchmark{name, fn});
  return registry().back();
}

inline void RunAll() {
  static const char* units[] = {"ns", "us", "ms", "s"};
  static const double scale[] = {1e9, 1e6, 1e3, 1};
  std::printf("%-32s %14s %14s %12s\n", "Benchmark", "Time", "CPU", "Iterations");
  for (Benchmark* b : registry()) {
    std::vector<std::int64_t> args = b->args.empty() ? std::vector<std::int64_t>{0} : b->args;
    for (std::int64_t a : args) {
      std::int64_t n = b->iterations;
      if (n == 0) {  // warm up for half a second, then enough for half a second
        double spent = 0, each = 0;
        while (spent < 0.5) {
          State probe(a, 1);
          b->fn(probe);
          each = probe.seconds();
          spent += each;
        }
        n = std::max<std::int64_t>(1, static_cast<std::int64_t>(0.5 / std::max(each, 1e-9)));
        n = std::min<std::int64_t>(n, 1'000'000);
      }
      State s(a, n);
      b->fn(s);
      std::string name = b->name + (b->args.empty() ? "" : "/" + std::to_string(a));
      std::printf("%-32s %11.3f %-2s %11.3f %-2s %12lld", name.c_str(), s.seconds() / n * scale[b->unit],
                  units[b->unit], s.cpu() / n * scale[b->unit], units[b->unit], static_cast<long long>(n));
      for (const auto& [k, v] : s.counters) std::printf(" %s=%g", k.c_str(), v);
      std::printf("\n");
    }
  }
}

}  // namespace benchmark

#define BENCHMARK_CAT2(a, b) a##b
#define BENCHMARK_CAT(a, b) BENCHMARK_CAT2(a, b)
#define BENCHMARK(fn) \
  static ::benchmark::Benchmark* BENCHMARK_CAT(bench_, __LINE__) = ::benchmark::RegisterBenchmark(#fn, fn)
#define BENCHMARK_MAIN() \
  int main() {           \
    ::benchmark::RunAll(); \
    return 0;            \
  }
