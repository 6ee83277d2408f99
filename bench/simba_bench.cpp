// The bank-secrecy import of a large delivery: 10 accounts, 200,000
// statement entries and 260,000 origin/destination records (three entries
// in ten split in two) with 2,000 counterparts, half of them by account at
// another bank, the rest by CPF/CNPJ. Reading the five files; the checking
// report; and the whole import (accounts, holders, links and lines, layout,
// the first render on the fake host) into an empty project.
//
//   build/native/bench/corvela_simba_bench
#include <benchmark/benchmark.h>

#include <string>

#include "core/state.hpp"
#include "host/FakeHost.hpp"
#include "simba/import.hpp"
#include "ui/shell.hpp"

using namespace cv;

namespace {

// Appends the two check digits to 9 CPF digits or 12 CNPJ digits, told apart by length alone. The
// second round also covers the first check digit, so cnpj is settled before the string grows. CPF
// weights fall from n + 1 to 2; CNPJ weights run from 2 to 9 from the right and start again. For
// "200000000" the sums are 20 and 26, the remainders 9 and 4, so 2 and 7 are appended.
std::string checked(std::string d) {
  const bool cnpj = d.size() == 12;
  for (int round = 0; round < 2; ++round) {
    const int n = static_cast<int>(d.size());
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += (d[static_cast<std::size_t>(i)] - '0') * (cnpj ? 2 + (n - 1 - i) % 8 : n + 1 - i);
    const int r = sum % 11;
    d += static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
  }
  return d;
}

// A number of n digits or more comes back whole; the test also keeps the unsigned subtraction from
// wrapping.
std::string pad(int v, std::size_t n) {
  std::string s = std::to_string(v);
  return std::string(n > s.size() ? n - s.size() : 0, '0') + s;
}

// An empty field still gets its tab, so the values after it keep their columns.
void rec(std::string& out, std::initializer_list<std::string_view> f) {
  bool first = true;
  for (std::string_view x : f) {
    if (!first) out += '\t';
    out += x;
    first = false;
  }
  out += "\r\n";
}

// Built on the first call and shared from then on. Every value derives from the loop indices, so
// each run imports the same data.
const std::vector<SimbaFile>& delivery() {
  static const std::vector<SimbaFile> files = [] {
    constexpr int kAccounts = 10, kEntries = 200000, kOthers = 2000;
    std::string contas, titulares, extrato, od, agencias;
    rec(agencias, {"001", "1234", "AGENCIA CENTRO", "RUA A 1", "CAMPINAS", "SP", "BRASIL", "13000000", "", "01012000", ""});
    for (int a = 0; a < kAccounts; ++a) {
      const std::string acc = pad(10000 + a, 10);
      rec(contas, {"001", "1234", acc, "1", "01012020", "", "1"});
      rec(titulares, {"001", "1234", acc, "1", "T", "1", "1", checked(std::to_string(200000000 + a)),
                      "TITULAR " + std::to_string(a), "RG", "1", "RUA A 1", "CAMPINAS", "SP", "BRASIL", "13000000",
                      "", "500000", "", "01012020", ""});
    }
    std::vector<long long> saldo(kAccounts, 0);
    int odKey = 0;
    for (int i = 0; i < kEntries; ++i) {
      const int a = i % kAccounts;
      const std::string acc = pad(10000 + a, 10);
      const bool credit = i % 3 == 0;
      // 7919 shares no factor with 500000, so the 200,000 amounts all differ.
      const long long v = 100 + (i * 7919LL) % 500000;
      saldo[static_cast<std::size_t>(a)] += credit ? v : -v;
      // The balance is kept signed here; the record takes its magnitude, with D or C for the sign.
      const long long s = saldo[static_cast<std::size_t>(a)];
      // Spreads the entries in order over 12 months of 28 days, so each date exists: the last
      // entry falls on day 335, written 28122024.
      const int day = static_cast<int>(i * 336LL / kEntries);
      const std::string date = pad(1 + day % 28, 2) + pad(1 + day / 28, 2) + "2024";
      const char* desc[] = {"PIX RECEBIDO", "PIX ENVIADO", "TED ENVIADA", "PAGAMENTO BOLETO", "DEPOSITO"};
      const std::string key = "E" + std::to_string(i);
      rec(extrato, {key, "001", "1234", acc, "1", date, std::to_string(i), desc[i % 5], credit ? "209" : "120",
                    std::to_string(v), credit ? "C" : "D", std::to_string(s < 0 ? -s : s), s < 0 ? "D" : "C", ""});
      const int parts = i % 10 < 3 ? 2 : 1;
      for (int p = 0; p < parts; ++p) {
        // The second part takes what the halving leaves, so the parts add up to v: entry 1 is 8019
        // and splits into 4009 and 4010.
        const long long pv = parts == 1 ? v : p == 0 ? v / 2 : v - v / 2;
        const int who = (i * 31 + p * 17) % kOthers;
        const bool company = who % 4 == 3;
        const std::string doc = company ? checked(pad(10000000 + who, 8) + "0001") : checked(std::to_string(300000000 + who));
        // Company numbers are all odd, so the counterparts given by account are people.
        const bool byAccount = who % 2 == 0;
        rec(od, {"O" + std::to_string(odKey++), key, std::to_string(pv), std::to_string(i), byAccount ? "237" : "",
                 byAccount ? "0001" : "", byAccount ? std::to_string(50000 + who) : "", byAccount ? "1" : "",
                 company ? "2" : "1", doc, (company ? "EMPRESA " : "PESSOA ") + std::to_string(who), "", "", "", "",
                 "", "1", ""});
      }
    }
    return std::vector<SimbaFile>{{"BENCH_AGENCIAS.txt", agencias, 0},
                                  {"BENCH_CONTAS.txt", contas, 0},
                                  {"BENCH_TITULARES.txt", titulares, 0},
                                  {"BENCH_EXTRATO.txt", extrato, 0},
                                  {"BENCH_ORIGEM_DESTINO.txt", od, 0}};
  }();
  return files;
}

// Registers its own member as the global host, so a Page must outlive all use of it.
struct Page {
  FakeHost fake;
  Page() {
    setHost(&fake);
    S = State{};
    fake.sizes["svg"] = {1000, 800, 0, 0};
    init();
    fake.settle();
    S.P = std::make_shared<Project>(newProject("Carga"));
  }
  // Clears the global pointer before fake is destroyed.
  ~Page() {
    S = State{};
    setHost(nullptr);
  }
};

void BM_Read(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(readSimba(delivery()));
}

void BM_Check(benchmark::State& st) {
  const SimbaRead r = readSimba(delivery());
  for (auto _ : st) benchmark::DoNotOptimize(simbaCheck(r));
}

void BM_Import(benchmark::State& st) {
  Page page;
  const SimbaRead r = readSimba(delivery());
  const SimbaCheck c = simbaCheck(r);
  TStats last;
  for (auto _ : st) {
    // Each pass needs an empty project, or the second would meet the entities of the first and
    // measure another case.
    st.PauseTiming();
    S.P = std::make_shared<Project>(newProject("Carga"));
    S.undo.clear();
    st.ResumeTiming();
    last = simbaImport(r, c).value();
  }
  st.counters["entities"] = last.n;
  st.counters["links"] = last.k;
  st.counters["lines"] = last.t;
  st.counters["findings"] = static_cast<double>(c.findings.size());
}

}  // namespace

// A fixed count spares the library's search for one, which would call the function, and its setup,
// several times.
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
