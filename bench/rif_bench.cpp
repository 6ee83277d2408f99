// Reading a RIF: the three tables of 1,000 communications with ~5 KB texts
// written in the banks' layouts (profiles, sections, dash lists, pasted
// tables), windows-1252, read and every text through both text readings;
// one text of ~5 KB against the same entries at ~50 KB (the cost should grow
// with the length); a file whose one field holds 50 MB; and the import of that
// report into a map of 10,000 entities that already holds some of its
// documents, written otherwise: analysis, writing (with the undo snapshot),
// layout and drawing; and the Word report of that RIF, in its summary and its
// complete version with the full texts (the goal: each under 2 s in the page).
//
// The same program runs natively and in the page's engine (WebAssembly under
// Node), where bench/wasm supplies the part of Google Benchmark it uses.
//
//   build/native/bench/corvela_rif_bench
//   cmake --build build/wasm --target corvela_rif_bench
//   node build/wasm/bench/corvela_rif_bench.js
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#if !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#endif

#include "bigmap.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "rif/cadastro.hpp"
#include "rif/extract.hpp"
#include "rif/import.hpp"
#include "reports/rel.hpp"
#include "reports/rifreport.hpp"
#include "rif/tables.hpp"
#include "view/render.hpp"

using namespace cv::RIFP;

namespace {

struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return static_cast<std::uint32_t>(s);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

std::string digitsOf(Rng& r, int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + r.below(10));
  return d;
}

std::string cpf(Rng& r) {
  std::string d = digitsOf(r, 9);
  for (int k = 9; k <= 10; ++k) {
    int sum = 0;
    for (int i = 0; i < k; ++i) sum += (d[i] - '0') * (k + 1 - i);
    d += static_cast<char>('0' + sum * 10 % 11 % 10);
  }
  return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
}

std::string cnpj(Rng& r) {
  std::string d = digitsOf(r, 8) + "0001";
  static const int w[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  for (int k = 12; k <= 13; ++k) {
    int sum = 0;
    for (int i = 0; i < k; ++i) sum += (d[i] - '0') * w[i + 13 - k];
    d += static_cast<char>('0' + (sum % 11 < 2 ? 0 : 11 - sum % 11));
  }
  return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" +
         d.substr(12);
}

std::string amount(Rng& r) {
  return std::to_string(1 + r.below(900)) + "." + digitsOf(r, 3) + "," + digitsOf(r, 2);
}

std::string name(Rng& r) {
  static const char* const first[] = {"ANA", "BRUNO", "CARLA", "DIEGO", "ELISA", "FABIO", "GILDA"};
  static const char* const last[] = {"FICTICIA", "INVENTADO", "SOUZA TESTE", "LIMA EXEMPLO"};
  return std::string(first[r.below(7)]) + " " + last[r.below(4)];
}

std::string company(Rng& r) {
  static const char* const names[] = {"ALFA COMERCIO", "BETA SERVICOS", "GAMA TRANSPORTES",
                                      "DELTA ALIMENTOS", "EPSILON IMPORTADORA"};
  return std::string(names[r.below(5)]) + " LTDA";
}

// One bank's way of writing: profile, sections, lists and pasted rows.
std::string entries(Rng& r) {
  std::string s;
  s += "O cliente, " + name(r) + ", tem " + std::to_string(25 + r.below(50)) +
       " anos, estado civil: casado, Profissão: Comerciante, renda informada: R$ " + amount(r) +
       ". Reside em Campinas/SP. Cliente desde 05/06/2015.\n";
  s += "A empresa " + company(r) + ", CNPJ " + cnpj(r) +
       ", situação cadastral: ativa, capital social de R$ 100.000,00, faturamento anual de R$ " +
       amount(r) + ". Sócios: " + name(r) + ", CPF " + cpf(r) + ", e " + name(r) + ", CPF " + cpf(r) +
       ".\n";
  s += "Movimentações à Crédito no período de 01/03/2025 a 31/03/2025 (recebimentos via PIX):\n";
  for (int i = 0; i < 6; ++i)
    s += "- " + name(r) + " – CPF " + cpf(r) + " – R$ " + amount(r) + " em " +
         std::to_string(1 + r.below(40)) + " PIX;\n";
  s += "Débitos (principais destinatários):\n";
  for (int i = 0; i < 5; ++i)
    s += "R$ " + amount(r) + " enviados para " + company(r) + " (CNPJ " + cnpj(r) + ") em " +
         std::to_string(1 + r.below(30)) + " TED entre 03/03/2025 e 28/03/2025, com valor médio de R$ " +
         amount(r) + ".\n";
  s += "Lançamentos:\n";
  for (int i = 0; i < 4; ++i)
    s += "0" + std::to_string(1 + r.below(9)) + "/03/2025 PIX - Crédito " + name(r) + " " + cpf(r) + " " +
         amount(r) + "\n";
  for (int i = 0; i < 2; ++i)
    s += "1" + std::to_string(r.below(9)) + "/03/2025 " + cpf(r) + " " + cnpj(r) + " R$ " + amount(r) + "\n";
  return s;
}

std::string textOf(Rng& r, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += entries(r);
  return s + "Notas: análise concluída por amostragem.";
}

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// UTF-8 to windows-1252 for the characters the generator writes.
std::string cp1252(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == 0xE2) {  // "–"
      out += '\x96';
      i += 2;
    } else {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F));
    }
  }
  return out;
}

// Results are added here so that the work is not optimised away.
std::size_t sink = 0;

struct Files {
  std::string com, env, oco;
};

const Files& report() {
  static const Files f = [] {
    Rng r;
    Files f;
    f.com = "Indexador;idComunicacao;NumeroOcorrenciaBC;Data_do_Recebimento;Data_da_operacao;"
            "DataFimFato;cpfCnpjComunicante;nomeComunicante;NomeAgencia;NumeroAgencia;"
            "CidadeAgencia;UFAgencia;informacoesAdicionais;CodigoSegmento;CampoA;CampoB;CampoC;"
            "CampoD;CampoE\r\n";
    f.env = "Indexador;cpfCnpjEnvolvido;nomeEnvolvido;tipoEnvolvido;agenciaEnvolvido;"
            "contaEnvolvido;DataAberturaConta;DataAtualizacaoConta;bitPepCitado;"
            "bitPessoaObrigadaCitado;intServidorCitado\r\n";
    f.oco = "Indexador;idOcorrencia;Ocorrencia\r\n";
    for (int i = 1; i <= 1000; ++i) {
      const std::string idx = std::to_string(i);
      f.com += idx + ";" + std::to_string(90000 + i) +
               ";-;10/04/2025 14:32:10;01/03/2025;31/03/2025;00000000000191;BANCO FICTÍCIO S.A.;"
               "CENTRO;0001;CAMPINAS;SP;" + quoted(textOf(r, 5000)) + ";41;" + amount(r) + ";" +
               amount(r) + ";" + amount(r) + ";-;-\r\n";
      f.env += idx + ";" + cpf(r) + ";" + name(r) + ";Titular;0001;12345-6;05/06/2019;-;NAO;NAO;NAO\r\n";
      f.env += idx + ";" + cnpj(r) + ";" + company(r) + ";Remetente;-;-;-;-;NAO;NAO;NAO\r\n";
      f.oco += idx + ";301;Movimentação incompatível com a renda\r\n";
    }
    f.com += "\r\n41 - SFN – Atípicas (COS): CampoA = Total, CampoB = Crédito, CampoC = Débito\r\n";
    f.com = cp1252(f.com);
    f.env = cp1252(f.env);
    f.oco = cp1252(f.oco);
    return f;
  }();
  return f;
}

void BM_RifReport1000(benchmark::State& state) {
  const Files& f = report();
  std::size_t items = 0, facts = 0;
  for (auto _ : state) {
    items = facts = 0;
    const Table com = *tableOf(decode(f.com).text).table;
    const Table env = *tableOf(decode(f.env).text).table;
    const Table oco = *tableOf(decode(f.oco).text).table;
    std::map<std::string, std::vector<std::string>> holders;
    for (const Record& e : env.data)
      if (cv::norm(e.get("tipoEnvolvido")) == "TITULAR")
        holders[e.get("Indexador")].push_back(normDoc(e.get("cpfCnpjEnvolvido")));
    for (const Record& c : com.data) {
      const Reading reading = read(c, holders[c.get("Indexador")]);
      items += reading.ex.items.size();
      facts += reading.cad.facts.size();
    }
    sink += oco.data.size();
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["facts"] = static_cast<double>(facts);
  state.counters["MB"] = static_cast<double>(f.com.size()) / 1e6;
}
BENCHMARK(BM_RifReport1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg: the text's length in kilobytes.
void BM_RifText(benchmark::State& state) {
  Rng r;
  const std::string text = textOf(r, 5000);
  Record com;
  for (std::int64_t k = 0; k < state.range(0) / 5; ++k) com.cells["informacoesAdicionais"] += text;
  const std::vector<std::string> holders = {"52998224725"};
  for (auto _ : state) {
    const Reading reading = read(com, holders);
    sink += reading.ex.items.size() + reading.cad.facts.size();
  }
}
BENCHMARK(BM_RifText)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_RifHugeField(benchmark::State& state) {
  std::string file = "Indexador;idComunicacao;informacoesAdicionais\r\n1;9;\"";
  const std::string line = "R$ 1.000,00 de ANA FICTICIA, CPF 123.456.789-09; ";
  while (file.size() < 50'000'000) file += line;
  file += "\"\r\n";
  for (auto _ : state) {
    const Table t = *tableOf(decode(file).text).table;
    const Reading reading = read(t.data.at(0), {});
    sink += reading.ex.alerts.size() + reading.cad.facts.size();
  }
#if !defined(__EMSCRIPTEN__)
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peakRssMB"] = static_cast<double>(u.ru_maxrss) / 1024;
#endif
}
BENCHMARK(BM_RifHugeField)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RifImport1000(benchmark::State& state) {
  const Files& f = report();
  cv::RifSet set;
  set.num = "4242";
  set.com = tableOf(decode(f.com).text).table;
  set.env = tableOf(decode(f.env).text).table;
  set.oco = tableOf(decode(f.oco).text).table;
  // One person in fifty of the map is a holder of the report, its CPF bare.
  cv::Project base = cv::bench::bigMap(10000, 20000);
  std::size_t row = 0;
  int people = 0;
  for (cv::Entity& e : base.ents) {
    if (e.t != "pessoa" || ++people % 50 != 0 || row >= set.env->data.size()) continue;
    e.f.set("cpf", normDoc(set.env->data[row].get("cpfCnpjEnvolvido")));
    row += 2;
  }
  static cv::FakeHost fake;
  cv::setHost(&fake);
  fake.sizes["svg"] = {1400, 800, 0, 0};
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  double analysis = 0, apply = 0, layout = 0, render = 0;
  std::size_t ents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    cv::S = cv::State{};
    cv::S.P = std::make_shared<cv::Project>(base);
    cv::S.filters = cv::defFilters();
    cv::flowsDirty();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const cv::RifAnalysis an = cv::rifAnalyze(set);
    const auto t1 = Clock::now();
    cv::mutate(
        [&] {
          cv::RifIndex ix = cv::rifIndex();
          cv::rifApply(set, an, {}, ix);
        },
        {.noRender = true});
    const auto t2 = Clock::now();
    cv::rifLayout();
    const auto t3 = Clock::now();
    cv::renderAll();
    cv::fit();
    const auto t4 = Clock::now();
    analysis = ms(t0, t1), apply = ms(t1, t2), layout = ms(t2, t3), render = ms(t3, t4);
    ents = cv::S.P->ents.size();
  }
  state.counters["analysisMs"] = analysis;
  state.counters["applyMs"] = apply;
  state.counters["layoutMs"] = layout;
  state.counters["renderMs"] = render;
  state.counters["ents"] = static_cast<double>(ents);
  cv::S = cv::State{};
  fake.settle();
}
BENCHMARK(BM_RifImport1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The report of the 1,000 communications imported into an empty project,
// from the build to the download: 0 the summary, 1 the complete version with
// every full text.
void BM_RifDocx1000(benchmark::State& state) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  fake.sizes["svg"] = {1400, 800, 0, 0};
  const Files& f = report();
  cv::RifSet set;
  set.num = "4242";
  set.com = tableOf(decode(f.com).text).table;
  set.env = tableOf(decode(f.env).text).table;
  set.oco = tableOf(decode(f.oco).text).table;
  cv::S = cv::State{};
  cv::S.P = std::make_shared<cv::Project>(cv::newProject("RIF"));
  cv::S.filters = cv::defFilters();
  cv::rifImport({set}, {});
  cv::RifDocOpt o{cv::readRel(std::nullopt), {}};
  o.rel.set("modo", state.range(0) ? "completo" : "resumo");
  o.rel.set("integral", state.range(0) ? "true" : "false");
  std::size_t bytes = 0;
  for (auto _ : state) {
    cv::buildRifDOCX("4242", o);
    bytes = fake.downloads.back().bytes.size();
    fake.downloads.clear();
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  cv::S = cv::State{};
  fake.settle();
}
BENCHMARK(BM_RifDocx1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
