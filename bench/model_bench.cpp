// Reading and writing a large project, the flow index over it and its undo
// snapshots: 10,000
// entities, 20,000 links and 100,000 transaction lines, made by the same
// generator as bench/project-json.mjs (which times the browser's JSON.parse and
// JSON.stringify on the same text).
//
//   bench/corvela_bench [--write-project=FILE] [benchmark flags]
//
// --write-project writes the generated project's JSON text, to compare with
// what the Node script generates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/catalogue.hpp"
#include "core/model.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "host/NativeCrypto.hpp"
#include "io/projectfile.hpp"
#include "ui/shell.hpp"

using namespace cv;

namespace {

// Keep in step with makeProject() in bench/project-json.mjs.
struct Rng {
  // The seed is fixed, so each run draws the same sequence and makeProject() gives the same
  // project text.
  std::uint32_t s = 12345;
  std::uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^32, and the sequence relies on that; a wider type would
    // change every later draw.
    s = s * 1664525u + 1013904223u;
    return s;
  }
};

// Pads on the left with zeros and never cuts: pad(7, 2) is "07" and pad(123, 2) stays "123". The
// size test keeps the unsigned subtraction from wrapping when the number is already wide enough.
std::string pad(std::uint32_t n, std::size_t w) {
  std::string s = std::to_string(n);
  return std::string(s.size() < w ? w - s.size() : 0, '0') + s;
}

// Entities take their types in turn from the catalogue, links their kinds and grades; the rest
// comes from the loop counters and one shared generator. The order and number of draws are
// therefore part of the result: a draw added, dropped or moved changes everything generated after
// it.
Project makeProject() {
  Rng r;
  Project p;
  p.id = "bench";
  p.name = "Projeto de carga — 10 mil entidades";
  p.created = p.updated = 1767225600000;
  for (int i = 0; i < 10000; ++i) {
    const TypeDef& t = TYPES.items[i % TYPES.size()];
    Entity e;
    e.id = "e" + std::to_string(i);
    e.t = t.id;
    e.label = std::string(t.n) + " Ação nº " + std::to_string(i);
    if (t.id == std::string_view("pessoa")) {
      // Nine drawn digits and two from the counter, so the value has 11 digits with its leading
      // zeros kept.
      e.f.set("cpf", pad(r.next() % 1000000000, 9) + pad(i % 100, 2));
      if (i % 5 == 0) e.f.set("papelRif", "Titular");
    } else if (t.id == std::string_view("conta")) {
      e.f.set("banco", "Banco " + std::to_string(i % 7));
      e.f.set("agencia", pad(i % 1000, 4));
      e.f.set("conta", std::to_string(r.next() % 1000000) + "-" + std::to_string(i % 10));
    }
    e.note = i % 10 == 0 ? "Observação \"importante\"\nsegunda linha" : "";
    e.x = static_cast<double>(r.next() % 200000) / 7 - 10000;
    e.y = static_cast<double>(r.next() % 200000) / 13 - 5000;
    e.pin = i % 7 == 0;
    // Counts per type prefix, and the project keeps the last number given, so its counters agree
    // with the codes its entities carry. Codes have at least two digits: 7 gives "07", 100 stays
    // "100".
    const double n = p.seq.get(std::string(t.pre)) + 1;
    p.seq.set(t.pre, n);
    e.code = std::string(t.pre) + "-" + pad(static_cast<std::uint32_t>(n), 2);
    // The key is copied first because the same call moves the entity, id included.
    std::string key = e.id;
    p.ents.insert(std::move(key), std::move(e));
  }
  for (int j = 0; j < 20000; ++j) {
    const KindDef& k = KINDS.items[j % KINDS.size()];
    Link l;
    l.id = "l" + std::to_string(j);
    // The ends are drawn independently, so a link may join an entity to itself and two links may
    // join the same pair.
    l.a = "e" + std::to_string(r.next() % 10000);
    l.b = "e" + std::to_string(r.next() % 10000);
    l.k = k.id;
    l.arrow = defArrow(k.id);
    l.g = GRADES.items[j % GRADES.size()].id;
    // Only every third link uses up a draw here; values run from 0 to 99,999.99.
    if (j % 3 == 0) l.val = static_cast<double>(r.next() % 10000000) / 100;
    l.src = "Extrato " + std::to_string(j);
    // Half of the 20,000 links get ten lines each, which makes the 100,000 lines.
    if (j % 2 == 0) {
      for (int m = 0; m < 10; ++m) {
        TxLine t;
        // Month is drawn before day. Days stop at 28, so every date exists in any month.
        const std::uint32_t month = 1 + r.next() % 12, day = 1 + r.next() % 28;
        t.d = "2025-" + pad(month, 2) + "-" + pad(day, 2);
        // Shifted down by 20,000, so amounts run from -20,000 to 79,999.99 and some are negative.
        t.v = static_cast<double>(r.next() % 10000000) / 100 - 20000;
        // Even lines are plain statement texts; odd ones carry a RIF reference, a count of 0 to 4
        // and a "C" or "D". Among the odd ones, m = 3 and 9 give "C", and 1, 5 and 7 give "D".
        if (m % 2 == 0) {
          t.h = "PIX RECEBIDO " + std::to_string(j);
        } else {
          t.h = "RIF nº 123 · idx " + std::to_string(r.next() % 20) + " · com. " + std::to_string(j);
          t.n = r.next() % 5;
          t.cd = m % 3 == 0 ? "C" : "D";
        }
        l.tx.push_back(std::move(t));
      }
    }
    std::string key = l.id;
    p.links.insert(std::move(key), std::move(l));
  }
  return p;
}

FakeHost fake;

// Built on the first call and kept, so the benchmarks share one text. They call it before their
// timed loops, which keeps generation out of the figures.
const std::string& projectText() {
  static const std::string text = saveProject(makeProject());
  return text;
}

void BM_LoadProject(benchmark::State& state) {
  const std::string& text = projectText();
  for (auto _ : state) {
    auto p = loadProject(text);
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

void BM_SaveProject(benchmark::State& state) {
  const Project p = *loadProject(projectText());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = saveProject(p);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

void BM_BuildFlowIx(benchmark::State& state) {
  S.P = std::make_unique<Project>(*loadProject(projectText()));
  // Puts every link in the visible set directly, without running computeVis().
  for (const Link& l : S.P->links) S.vis.L.insert(l.id);
  for (auto _ : state) {
    FlowIx ix = buildFlowIx();
    benchmark::DoNotOptimize(ix);
  }
  // S is global to the program; resetting it keeps this project and its visible set from reaching
  // the next benchmark.
  S = State{};
}
BENCHMARK(BM_BuildFlowIx)->Unit(benchmark::kMillisecond);

void BM_BuildFlowIxFiltered(benchmark::State& state) {
  S.P = std::make_unique<Project>(*loadProject(projectText()));
  // The generated RIF lines all cite number 123, with an idx from 0 to 19.
  S.txF = "123/7";
  for (auto _ : state) {
    FlowIx ix = buildFlowIx();
    benchmark::DoNotOptimize(ix);
  }
  S = State{};
}
BENCHMARK(BM_BuildFlowIxFiltered)->Unit(benchmark::kMillisecond);

// The open project with 5 MB of report text in its report members.
void openWithReports() {
  S = State{};
  S.P = std::make_shared<Project>(loadProject(projectText()).value());
  std::string reports = "[";
  for (int i = 0; reports.size() < 5'000'000; ++i)
    reports += "\"Comunicação " + std::to_string(i) + ": movimentação atípica em espécie, " +
               std::string(200, 'x') + "\",";
  // Each entry ends in a comma; the last one is overwritten to close the JSON array.
  reports.back() = ']';
  S.P->rifReports = std::make_shared<const std::string>(std::move(reports));
}

// Reads the second field of statm, the resident pages, and counts them as 4,096 bytes each. Where
// the file can't be opened or parsed the result is 0.
std::size_t residentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * 4096;
}

// One undo step; the counters show what 60 of them hold in memory: the
// snapshot texts leave the report text out and share it.
void BM_Snapshot(benchmark::State& state) {
  openWithReports();
  for (auto _ : state) benchmark::DoNotOptimize(snapOf(*S.P));
  // Taken after the timed loop, so memory that loop left resident is in the baseline and not
  // charged to the 60 steps.
  const std::size_t before = residentBytes();
  for (int i = 0; i < 60; ++i) snap();
  state.counters["snapshot_MB"] = static_cast<double>(S.undo.back().json.size()) / 1e6;
  state.counters["report_MB"] = static_cast<double>(S.P->rifReports->size()) / 1e6;
  state.counters["report_owners"] = static_cast<double>(S.P->rifReports.use_count());
  state.counters["rss_60_steps_MB"] = static_cast<double>(residentBytes() - before) / 1e6;
  S = State{};
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state) {
  openWithReports();
  const Snapshot snapshot = snapOf(*S.P);
  for (auto _ : state) restore(snapshot);
  S = State{};
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

// Project files of the same project: the export envelope written, and a file
// opened into a new project (parse, load, store write and first render;
// BM_SaveProject is the store write's share). Protected files without the key
// derivation, which BM_DeriveKey times apart.
void openLarge() {
  S = State{};
  S.P = std::make_shared<Project>(*loadProject(projectText()));
  S.filters = defFilters();
}

void BM_ExportProject(benchmark::State& state) {
  openLarge();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = exportEnvelope();
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  S = State{};
}
BENCHMARK(BM_ExportProject)->Unit(benchmark::kMillisecond);

// Settling lets the import's pending work run, after which a protected file has its prompt open.
// The password is typed before the confirming click, and a second settle finishes the opening. It
// must be the password benchImport() seals with.
void importOnce(const std::string& file) {
  importProjectText(file);
  fake.settle();
  if (S.overlay.modalOpen) {  // the password prompt
    Event in;
    in.type = "input";
    in.b = "prompt";
    in.value = "senha-do-teste";
    dispatch(in);
    Event ok;
    ok.type = "click";
    ok.act = "dlgYes";
    dispatch(ok);
    fake.settle();
  }
}

void benchImport(benchmark::State& state, bool sealed) {
  openLarge();
  std::string file = exportEnvelope();
  // Set before sealing, so that sealing and opening both run with the same 32-byte key.
  fake.fixedKey = std::string(32, 'k');
  if (sealed) {
    // The sealed text arrives through the callback, so the host is settled before the loop reads
    // it.
    encryptObj(file, "senha-do-teste", [&](std::optional<std::string> w) { file = *w; });
    fake.settle();
  }
  for (auto _ : state) {
    importOnce(file);
    state.PauseTiming();
    // Clears what the import stored, untimed, so each iteration starts with an empty list and
    // store instead of a growing one.
    S.list.clear();
    S.memStore.clear();
    state.ResumeTiming();
  }
  // The fake host is shared by all benchmarks here, so the key must not outlive this one.
  fake.fixedKey.reset();
  S = State{};
}
void BM_ImportProject(benchmark::State& state) { benchImport(state, false); }
void BM_ImportProtectedProject(benchmark::State& state) { benchImport(state, true); }
BENCHMARK(BM_ImportProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportProtectedProject)->Unit(benchmark::kMillisecond);

void BM_DeriveKey(benchmark::State& state) {
  // Calls the derivation directly, not through the fake host, so a fixed key has no part in this
  // time.
  for (auto _ : state)
    benchmark::DoNotOptimize(crypto::pbkdf2Sha256("senha-do-teste", "0123456789abcdef", static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DeriveKey)->Arg(kIterMissing)->Arg(kIterWrite)->Unit(benchmark::kMillisecond);

}  // namespace

// Has its own main because --write-project must be handled before the benchmark library parses the
// arguments. The host is set first, as every benchmark relies on it.
int main(int argc, char** argv) {
  setHost(&fake);
  constexpr std::string_view kWrite = "--write-project=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kWrite.data(), kWrite.size()) != 0) continue;
    const std::string& text = projectText();
    // The path is whatever follows the equals sign. Binary mode keeps the bytes exact, without
    // newline translation, so the file can be compared byte for byte.
    std::FILE* f = std::fopen(argv[i] + kWrite.size(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) return 1;
    std::fclose(f);
    // Writing the project ends the program with no benchmark run; a failed open or short write has
    // already returned 1.
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
