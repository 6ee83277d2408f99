// The tree import on trees of about 10,000 topics (of which it takes 5,001),
// in each format and two shapes: bushy (100 branches of 100 leaves) and deep
// (250 chains 40 levels long). Reading alone (JSON: parsing included); the
// whole import (reading,
// building, layout, the store write and the first render on the fake host);
// and the layout alone, 120 ticks over the 5,001 topics from a circle of the
// given radius.
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node), like bench/layout_bench.cpp; bench/tree-timing.mjs times the import
// in Chromium from the file chosen to the map shown.
//
//   build/native/bench/corvela_tree_bench
//   cmake --build build/wasm --target corvela_tree_bench
//   node build/wasm/bench/corvela_tree_bench.js
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "io/tree.hpp"
#include "io/tree_json.hpp"
#include "layout/force.hpp"
#include "ui/shell.hpp"

using namespace cv;

namespace {

enum Shape { bushy, deep };

// One topic's text in every format: a person with a document now and then,
// as investigators' maps have.
std::string topicText(int i) {
  return i % 7 == 0 ? "Pessoa " + std::to_string(i) + " 529.982.247-25" : "Tópico número " + std::to_string(i);
}

// Each format's writer: open(text, depth) before the children, close(depth)
// after them.
struct Writer {
  std::string head, tail;
  std::string (*open)(const std::string& text, int depth);
  std::string (*close)(int depth);
};

const Writer kMm{"<map version=\"1.0.1\">", "</map>",
                 [](const std::string& t, int) { return "<node TEXT=\"" + t + "\">\n"; },
                 [](int) { return std::string("</node>\n"); }};
const Writer kOpml{"<?xml version=\"1.0\"?><opml version=\"2.0\"><head><title>Carga</title></head><body>",
                   "</body></opml>",
                   [](const std::string& t, int) { return "<outline text=\"" + t + "\">\n"; },
                   [](int) { return std::string("</outline>\n"); }};
const Writer kJson{"", "", [](const std::string& t, int) { return "{\"t\":\"" + t + "\",\"c\":["; },
                   [](int) { return std::string("]},"); }};
const Writer kText{"", "", [](const std::string& t, int d) { return std::string(2 * d, ' ') + t + "\n"; },
                   [](int) { return std::string(); }};

std::string writeTree(const Writer& w, Shape shape) {
  std::string out = w.head + w.open("Raiz", 0);
  int n = 1;
  const int branches = shape == bushy ? 100 : 250, length = shape == bushy ? 100 : 40;
  for (int b = 0; b < branches; ++b) {
    if (shape == bushy) {
      out += w.open(topicText(n++), 1);
      for (int l = 0; l < length; ++l) out += w.open(topicText(n++), 2) + w.close(2);
      out += w.close(1);
    } else {
      for (int l = 0; l < length; ++l) out += w.open(topicText(n++), l + 1);
      for (int l = length; l > 0; --l) out += w.close(l);
    }
  }
  out += w.close(0) + w.tail;
  if (&w != &kJson) return out;
  // JSON lists take no comma after their last member.
  std::string json;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] != ',' || (i + 1 < out.size() && out[i + 1] != ']')) json += out[i];
  return json;
}

struct Format {
  const char* ext;
  const Writer* writer;
};
const Format kFormats[] = {{"mm", &kMm}, {"opml", &kOpml}, {"json", &kJson}, {"txt", &kText}};

FakeHost fake;

void start() {
  setHost(&fake);
  S = State{};
  init();
  fake.settle();
}

void importText(const Format& f, const std::string& text) {
  fake.onReadFile = [&text](int) { return Reply{true, text, {}}; };
  PickedFile file;
  file.name = std::string("carga.") + f.ext;
  importTreeFile(file);
  fake.settle();
}

// The top topics read, so that the reading is used.
std::size_t readOnce(const Format& f, const std::string& text) {
  Tree tree;
  if (f.writer == &kText) {
    tree = treeFromText(text);
  } else if (f.writer == &kJson) {
    tree = treeFromJson(*parseJson(text));
  } else {
    tree = treeFromXML(text, f.ext == std::string("mm") ? "mm" : "opml").value_or(Tree{});
  }
  return tree.root ? tree.root->children.size() : 0;
}

template <int F>
void BM_TreeRead(benchmark::State& state) {
  const Format& f = kFormats[F];
  const std::string text = writeTree(*f.writer, static_cast<Shape>(state.range(0)));
  std::size_t top = 0;
  for (auto _ : state) top = readOnce(f, text);
  state.counters["top"] = static_cast<double>(top);
}

template <int F>
void BM_TreeImport(benchmark::State& state) {
  const Format& f = kFormats[F];
  const std::string text = writeTree(*f.writer, static_cast<Shape>(state.range(0)));
  start();
  for (auto _ : state) importText(f, text);
  state.counters["topics"] = static_cast<double>(S.P->ents.size());
}

// 120 ticks over the bushy tree's 5,001 topics from a circle of the given
// radius, all visible.
void BM_TreeLayout(benchmark::State& state) {
  start();
  importText(kFormats[3], writeTree(kText, bushy));
  computeVis();
  std::vector<std::string> ids(S.vis.E.begin(), S.vis.E.end());
  const double radius = static_cast<double>(state.range(0)), n = static_cast<double>(ids.size());
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const double a = static_cast<double>(i) / n * 2 * std::numbers::pi;
      E(ids[i])->x = radius * std::cos(a) + fake.random() * 20;
      E(ids[i])->y = radius * std::sin(a) + fake.random() * 20;
    }
    state.ResumeTiming();
    forceTicks(ids, 120);
  }
}

void BM_TreeReadMm(benchmark::State& s) { BM_TreeRead<0>(s); }
void BM_TreeReadOpml(benchmark::State& s) { BM_TreeRead<1>(s); }
void BM_TreeReadJson(benchmark::State& s) { BM_TreeRead<2>(s); }
void BM_TreeReadText(benchmark::State& s) { BM_TreeRead<3>(s); }
void BM_TreeImportMm(benchmark::State& s) { BM_TreeImport<0>(s); }
void BM_TreeImportOpml(benchmark::State& s) { BM_TreeImport<1>(s); }
void BM_TreeImportJson(benchmark::State& s) { BM_TreeImport<2>(s); }
void BM_TreeImportText(benchmark::State& s) { BM_TreeImport<3>(s); }

// Argument: 0 bushy, 1 deep.
BENCHMARK(BM_TreeReadMm)->Arg(bushy)->Arg(deep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeReadOpml)->Arg(bushy)->Arg(deep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeReadJson)->Arg(bushy)->Arg(deep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeReadText)->Arg(bushy)->Arg(deep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeImportMm)->Arg(bushy)->Arg(deep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeImportOpml)->Arg(bushy)->Arg(deep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeImportJson)->Arg(bushy)->Arg(deep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeImportText)->Arg(bushy)->Arg(deep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeLayout)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
