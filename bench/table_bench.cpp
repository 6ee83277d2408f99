// The table import of a 100,000-row bank statement: one holder, about 2,000
// counterparts (three in four people, one in four companies) whose documents
// are written several ways, and 1 % of rows repeated. Reading the CSV text
// into rows; one change of the mapping screen (the preview and the counts
// over every row); reading every row as the import does; and the whole
// import (resolving, de-duplication, links and lines, layout, the first
// render on the fake host) into an empty project; and what the custody log
// adds to that import and to a reimport of it.
//
//   build/native/bench/corvela_table_bench
#include <benchmark/benchmark.h>

#include <string>

#include "core/custody.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "host/FakeHost.hpp"
#include "io/files.hpp"
#include "io/tableimport.hpp"
#include "ui/shell.hpp"

using namespace cv;

namespace {

std::string cpfOf(int base) {
  std::string d = std::to_string(100000000 + base * 37);
  d = d.substr(d.size() - 9);
  for (int len = 9; len <= 10; ++len) {
    int sum = 0;
    for (int i = 0; i < len; ++i) sum += (d[static_cast<std::size_t>(i)] - '0') * (len + 1 - i);
    const int r = sum % 11;
    d += static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
  }
  return d;
}

std::string cnpjOf(int base) {
  std::string d = std::to_string(10000000 + base * 53).substr(0, 8) + "0001";
  for (int len = 12; len <= 13; ++len) {
    static const int w12[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, w13[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < len; ++i) sum += (d[static_cast<std::size_t>(i)] - '0') * (len == 12 ? w12[i] : w13[i]);
    const int r = sum % 11;
    d += static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
  }
  return d;
}

// The statement as a bank exports it: ";" and decimal commas.
const std::string& statement() {
  static const std::string csv = [] {
    std::string out = "Data;Histórico;Nome;CPF/CNPJ;Valor;C/D\r\n";
    std::string last;
    for (int i = 0; i < 100000; ++i) {
      if (i % 100 == 99) {  // 1 % repeated
        out += last;
        continue;
      }
      const int who = (i * 7919) % 2000;
      const bool company = who % 4 == 3;
      const std::string doc = company ? cnpjOf(who) : cpfOf(who);
      std::string written;
      switch (i % 3) {
        case 0: written = company ? fmtCNPJ(doc) : fmtCPF(doc); break;
        case 1: written = doc; break;
        default: written = " " + doc.substr(0, 3) + " " + doc.substr(3) + " ";
      }
      const std::string name = (company ? "Empresa " + std::to_string(who) + " Comercio Ltda"
                                        : "Pessoa " + std::to_string(who) + " da Silva");
      const int day = 1 + i % 28, month = 1 + (i / 28) % 12;
      const char* hist[] = {"PIX recebido", "PIX enviado", "TED", "Pagamento boleto", "Depósito"};
      last = (day < 10 ? "0" : "") + std::to_string(day) + "/" + (month < 10 ? "0" : "") + std::to_string(month) +
             "/2025;" + hist[i % 5] + " " + std::to_string(i % 997) + ";" + name + ";" + written + ";" +
             std::to_string(1 + i % 5000) + "," + std::to_string(10 + i % 90) + ";" + (i % 2 ? "D" : "C") + "\r\n";
      out += last;
    }
    return out;
  }();
  return csv;
}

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
  ~Page() {
    S = State{};
    setHost(nullptr);
  }
};

std::vector<TRow> rowsOf() {
  auto rows = rowsOfCsv(parseCSV(decodeText(statement(), TextRule::table)));
  padRows(rows);
  return rows;
}

TableOpts optsFor(const std::vector<TRow>& rows) {
  TableOpts o;
  chooseMode(rows, o);
  o.holderName = "Titular do Extrato";
  o.holderDoc = "529.982.247-25";
  o.src = "Extrato Banco X";
  return o;
}

void BM_ReadCsv(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(rowsOf());
}

void BM_MappingChange(benchmark::State& st) {
  Page page;
  const auto rows = rowsOf();
  const TableOpts o = optsFor(rows);
  for (auto _ : st) benchmark::DoNotOptimize(interpret(rows, o, false));
}

void BM_Interpret(benchmark::State& st) {
  Page page;
  const auto rows = rowsOf();
  const TableOpts o = optsFor(rows);
  for (auto _ : st) benchmark::DoNotOptimize(interpret(rows, o, true));
}

void BM_Import(benchmark::State& st) {
  Page page;
  const auto rows = rowsOf();
  const TableOpts o = optsFor(rows);
  const TRead read = interpret(rows, o, true);
  TStats last;
  for (auto _ : st) {
    st.PauseTiming();
    S.P = std::make_shared<Project>(newProject("Carga"));
    S.undo.clear();
    st.ResumeTiming();
    last = doImport(read, o).value();
  }
  st.counters["entities"] = last.n;
  st.counters["links"] = last.k;
  st.counters["lines"] = last.t;
  st.counters["repeated"] = last.r;
}

void BM_ReimportNothingNew(benchmark::State& st) {
  Page page;
  const auto rows = rowsOf();
  const TableOpts o = optsFor(rows);
  const TRead read = interpret(rows, o, true);
  doImport(read, o);
  for (auto _ : st) {
    st.PauseTiming();
    S.undo.clear();
    st.ResumeTiming();
    benchmark::DoNotOptimize(doImport(read, o));
  }
}

// What the custody log adds to the import above: its walk over what the
// import made (ids stamped on every entity, link and line, the entry
// logged), timed alone by letting the items arrive in an empty change.
void BM_CustodyOfImport(benchmark::State& st) {
  Page page;
  const auto rows = rowsOf();
  const TableOpts o = optsFor(rows);
  doImport(interpret(rows, o, true), o);
  const Project made = *S.P;
  const Received file{"extrato.csv", static_cast<double>(statement().size()), std::string(64, 'a')};
  for (auto _ : st) {
    st.PauseTiming();
    Project fresh = made;
    for (Entity& e : fresh.ents) e.org.clear();
    for (Link& l : fresh.links) {
      l.org.clear();
      for (TxLine& t : l.tx) t.org.clear();
    }
    RecordMap<Entity> ents = std::move(fresh.ents);
    RecordMap<Link> links = std::move(fresh.links);
    fresh.ents.clear();
    fresh.links.clear();
    fresh.cust.clear();
    S.P = std::make_shared<Project>(std::move(fresh));
    st.ResumeTiming();
    withCustody("tabela", {file}, "", [&](CustCounts&) {
      S.P->ents = std::move(ents);
      S.P->links = std::move(links);
    });
  }
}

// The same walk when the project already holds all of it (a reimport).
void BM_CustodyOfReimport(benchmark::State& st) {
  Page page;
  const auto rows = rowsOf();
  const TableOpts o = optsFor(rows);
  doImport(interpret(rows, o, true), o);
  const Received file{"extrato.csv", static_cast<double>(statement().size()), std::string(64, 'a')};
  for (auto _ : st) withCustody("tabela", {file}, "", [](CustCounts&) {});
}

}  // namespace

BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappingChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpret)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReimportNothingNew)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CustodyOfImport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CustodyOfReimport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
