// The analyses on a large map: 10,000 entities and 20,000 links, where one
// person in ten shares a CPF with another (written with punctuation) and one
// in ten shares a name. The neighbourhood three levels from the hub; the
// shortest path between the hub and the entity farthest from it, undirected
// and directed; a search that finds no path and so visits everything
// reachable; and the duplicate groups.
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node), where bench/wasm supplies the part of Google Benchmark it uses.
//
//   build/native/bench/corvela_analysis_bench
//   cmake --build build/wasm --target corvela_analysis_bench
//   node build/wasm/bench/corvela_analysis_bench.js
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <unordered_map>

#include "bigmap.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "layout/analysis.hpp"

using namespace cv;

namespace {

FakeHost host;
std::string far;  // the entity farthest from the hub

Project duplicatesMap() {
  Project p = bench::bigMap(10000, 20000);
  std::vector<Entity*> persons;
  for (Entity& e : p.ents)
    if (e.t == "pessoa") persons.push_back(&e);
  for (std::size_t i = 0; i + 1 < persons.size(); i += 10) {
    persons[i + 1]->f.set("cpf", fmtCPF(persons[i]->f.get("cpf")));
    if (i + 5 < persons.size()) persons[i + 5]->label = persons[i + 4]->label;
  }
  Entity lone;
  lone.id = "lone";
  lone.t = "pessoa";
  lone.label = "Sem vínculos";
  p.ents.insert("lone", lone);
  return p;
}

void open() {
  if (S.P) return;
  setHost(&host);
  S = State{};
  S.filters = defFilters();
  S.P = std::make_shared<Project>(duplicatesMap());
  computeVis();
  // Breadth-first over the visible links for the last entity reached.
  std::unordered_map<std::string, std::vector<std::string>> adj;
  for (const auto& id : S.vis.L) {
    const Link& l = *S.P->links.find(id);
    adj[l.a].push_back(l.b);
    adj[l.b].push_back(l.a);
  }
  std::unordered_map<std::string, bool> seen{{"e0", true}};
  std::deque<std::string> queue{"e0"};
  while (!queue.empty()) {
    far = queue.front();
    queue.pop_front();
    for (const auto& v : adj[far])
      if (!seen[v]) {
        seen[v] = true;
        queue.push_back(v);
      }
  }
}

void BM_Neighborhood(benchmark::State& st) {
  open();
  std::size_t n = 0;
  for (auto _ : st) n = neighborhood({"e0"}, 3).size();
  st.counters["entities"] = static_cast<double>(n);
}
BENCHMARK(BM_Neighborhood)->Unit(benchmark::kMillisecond);

// Argument: 1 directed; 2 to the entity without links.
void BM_FindPath(benchmark::State& st) {
  open();
  const bool directed = st.range(0) % 2;
  const std::string to = st.range(0) >= 2 ? "lone" : far;
  std::optional<std::vector<Hop>> hops;
  for (auto _ : st) hops = findPath("e0", to, directed);
  st.counters["hops"] = hops ? static_cast<double>(hops->size()) : -1;
}
BENCHMARK(BM_FindPath)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_DuplicateGroups(benchmark::State& st) {
  open();
  std::size_t n = 0;
  for (auto _ : st) n = duplicateGroups().size();
  st.counters["groups"] = static_cast<double>(n);
}
BENCHMARK(BM_DuplicateGroups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
