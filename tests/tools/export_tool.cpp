// Writes the exports that independent readers check (tests/tools/check_exports.sh):
// the map's Word report for a plain, an anonymised, a hostile, an empty
// project and one with 3,500 lines, an SVG with a photo, and the money
// path's report with an empty header, a full one, anonymised, hostile and
// with 1,600 operations, and the RIF report of an imported RIF in its summary,
// complete, single-indexer, anonymised and hostile forms (each also passing
// the package checker). The host
// rasterises into a real PNG of the size asked; its size goes beside each
// report as NAME.png-size ("W H").
//   corvela_export_files FOLDER
#include <iostream>

#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "io/export.hpp"
#include "io/mapreport.hpp"
#include "io/projectfile.hpp"
#include "money/money.hpp"
#include "package_check.hpp"
#include "png_fixture.hpp"
#include "reports/moneyreport.hpp"
#include "reports/rel.hpp"
#include "reports/rifreport.hpp"
#include "rif/import.hpp"
#include "rif/tables.hpp"
#include "tool_map.hpp"
#include "view/render.hpp"

namespace {

using namespace cv;
using namespace cv::tool;

// One host serves the whole run and its lists keep growing, so the functions below compare the
// number of downloads before and after an export and then take the last element.
FakeHost fake;

void report(const std::string& name) {
  renderAll();
  const std::size_t before = fake.downloads.size();
  exportDOCX(false);
  fake.settle();
  // Without this check, an export that gave nothing would write the previous report again under
  // the new name.
  if (fake.downloads.size() == before) throw std::runtime_error("nada exportado: " + name);
  write(name + ".docx", fake.downloads.back().bytes);
  write(name + ".png-size", std::to_string(fake.pngAsks.back().w) + " " + std::to_string(fake.pngAsks.back().h));
}

void plain(bool anon) {
  fresh("Operação Ágata");
  const auto a = place("pessoa", "José da Silva", 0, 0), b = place("empresa", "Beta Comércio Ltda", 260, 40);
  S.P->ents.find(a)->f.set("cpf", "52998224725");
  S.P->ents.find(a)->f.set("pep", "sim");
  S.P->ents.find(a)->src = "Ofício 12/2025";
  makeLink(a, b, "pix", [](Link& l) {
    l.val = 1234.56;
    l.g = "pend";
    l.note = "Conferir extrato.";
  });
  // Set after the map is built, so the name and CPF enter the project in clear and hiding them is
  // left to the export.
  S.anon = anon;
  report(anon ? "anonimizado" : "simples");
}

void hostile() {
  // Text that breaks careless XML: markup characters, ]]> which would end a CDATA section, the
  // controls 01 and 0B, an encoded lone surrogate (ED A0 80) and U+FFFF (EF BF BF). XML 1.0 allows
  // none of the last four, even escaped.
  const std::string bad = std::string("<&]]>\"'\x01\x0b\xED\xA0\x80\xEF\xBF\xBF\xC3", 15);
  fresh("***");
  const auto a = place("pessoa", "Nome " + bad, 0, 0), b = place("empresa", bad, 200, 100);
  S.P->ents.find(a)->note = std::string(100000, 'x');
  S.P->ents.find(b)->src = bad;
  makeLink(a, b, "ted", [&](Link& l) {
    l.g = "coinc";
    l.note = bad;
    // Neither this date nor the one on the line below can be parsed; the report must still come
    // out, since report() throws when there is no download.
    l.d1 = "não é data";
    l.tx = {TxLine{.d = "31/02/abc", .v = 10, .h = bad, .q = bad}};
  });
  // A link from an entity to itself, then one whose far end is an id that no entity here was
  // given.
  makeLink(a, a, "outro");
  makeLink(a, "sumida", "outro");
  report("hostil");
}

void lines() {
  fresh("Lançamentos");
  const auto a = place("conta", "Conta A", 0, 0), b = place("conta", "Conta B", 300, 0);
  makeLink(a, b, "pix", [](Link& l) {
    // The lines differ by value alone, from 10 to 3509, so none can be told apart by date or text.
    for (int i = 0; i < 3500; ++i) l.tx.push_back(TxLine{.d = "2024-01-15", .v = 10.0 + i, .h = "extrato"});
  });
  report("lancamentos");
}

void svgWithPhoto() {
  fresh("Operação Ágata");
  place("pessoa", "José da Silva", 0, 0);
  makeEnt("pessoa", "Maria Foto", {}, [](Entity& e) {
    e.x = 200;
    e.y = 0;
    e.photo = "data:image/png;base64," + b64(test::solidPng(16, 16));
  });
  renderAll();
  write("mapa.svg", buildSVG(false).svg);
}

// A target paying two persons by report lines, one of them paying on.
void moneyReport(const std::string& name, const std::string& rel, bool anon = false, const std::string& who = "José da Silva",
                 int lines = 2) {
  fresh("Operação Ágata");
  const auto t = place("pessoa", who, 0, 0), a = place("empresa", "Beta Comércio Ltda", 260, 40),
             b = place("pessoa", "Maria Souza", 520, 0);
  S.P->ents.find(t)->f.set("cpf", "52998224725");
  makeLink(t, a, "pix", [&](Link& l) {
    l.arrow = "fwd";
    // The day is one digit after a fixed 0, hence i % 9: days run from 01 to 09 and start again.
    // The first line is 1234.56 and each further one 1.00, so the default two give 1235.56.
    for (int i = 0; i < lines; ++i)
      l.tx.push_back(TxLine{.d = "2025-03-0" + std::to_string(1 + i % 9), .v = i ? 1.0 : 1234.56, .n = 1,
                            .h = "RIF nº 777 · idx 3 · com. 9001", .cd = "D"});
  });
  // Dated 10 March, after the latest day the first flow can have, so the money arrives before it
  // goes on. This link has a value and no lines.
  makeLink(a, b, "ted", [](Link& l) {
    l.arrow = "fwd";
    l.val = 800;
    l.d1 = "2025-03-10";
    l.src = "Extrato";
    l.fls = "fls. 40";
  });
  S.anon = anon;
  MF m;
  m.topK = 0;
  // The path must be traced after both links exist and before buildMoneyDOCX, which is handed the
  // header alone.
  S.money = traceMoney({t}, m);
  renderAll();
  const std::size_t before = fake.downloads.size();
  buildMoneyDOCX(readRel(rel));
  fake.settle();
  if (fake.downloads.size() == before) throw std::runtime_error("nada exportado: " + name);
  const std::string& docx = fake.downloads.back().bytes;
  // The first problem found ends the run before this report is written.
  for (const auto& problem : test::checkDocx(docx)) throw std::runtime_error(name + ": " + problem);
  write(name + ".docx", docx);
  write(name + ".png-size", std::to_string(fake.pngAsks.back().w) + " " + std::to_string(fake.pngAsks.back().h));
}

void moneyReports() {
  const std::string full =
      "{\"num\":\"012/2026\",\"ip\":\"IP 2183405/2026\",\"portaria\":\"10/06/2026, fls. 12-13\",\"os\":\"OS 7\","
      "\"natureza\":\"art. 171, § 2º-A, do CP\",\"cidade\":\"Ribeirão Preto\",\"subscritor\":\"Antônio Ávila\","
      "\"destinatario\":\"Dra. Conceição Araújo\",\"unidade\":\"1ª Delegacia Seccional\",\"gap\":\"30\"}";
  const std::string bad = std::string("<&]]>\"'\x01\x0b\xED\xA0\x80\xEF\xBF\xBF\xC3", 15);
  moneyReport("caminho_vazio", "{}");
  moneyReport("caminho_cheio", full);
  moneyReport("caminho_anonimizado", full, true);
  // bad goes in by two ways, the JSON header and the target's name; the name is on the map
  // whatever readRel makes of a header with a raw quote in it.
  moneyReport("caminho_hostil", "{\"num\":\"" + bad + "\",\"subscritor\":\"Nome " + bad + "\"}", false, "Nome " + bad);
  moneyReport("caminho_operacoes", full, false, "José da Silva", 1599);  // and the second flow: 1,600
}

// One RIF with two communications: a credit of R$ 12.345,67 from a person
// with a CPF, and one with a text that looks like markup.
void rifReport(const std::string& name, const std::string& modo, const std::string& idx, bool anon,
               const std::string& rel = "{\"num\":\"013/2026\",\"integral\":true}") {
  fresh("Caso RIF");
  const std::string head =
      "Indexador;idComunicacao;NumeroOcorrenciaBC;Data_do_Recebimento;Data_da_operacao;DataFimFato;"
      "cpfCnpjComunicante;nomeComunicante;NomeAgencia;NumeroAgencia;CidadeAgencia;UFAgencia;"
      "informacoesAdicionais;CodigoSegmento;CampoA;CampoB;CampoC;CampoD;CampoE\n";
  // Opens the quote of informacoesAdicionais, which each row closes after its own text; with the
  // segment code and the five Campo fields a row then has the 19 columns of head.
  const std::string tail = ";-;10/04/2025;01/03/2025;31/03/2025;00000000000191;BANCO FICTICIO S.A.;CENTRO;0001;"
                           "CAMPINAS;SP;\"";
  RifSet set;
  set.num = "777";
  set.com = RIFP::tableOf(head + "1;9001" + tail +
                          "Movimentações à Crédito: recebeu R$ 12.345,67 em 3 PIX entre 03/03/2025 e 28/03/2025 de "
                          "JOSE EXEMPLO (CPF 111.444.777-35). Movimentação incompatível com a renda de R$ 3.000,00.\";"
                          "41;12.345,67;12.345,67;0,00;-;-\n" +
                          "2;9002" + tail + "Texto <w:p>&]]> com \x01 controle e \xEF\xBF\xBF.\";42;1.000,00;-;-;-;-\n")
                .table;
  // The one involved person belongs to communication 1; communication 2 has none, and rif_vazio
  // reports on that one with an empty header.
  set.env = RIFP::tableOf(
                "Indexador;idComunicacao;cpfCnpjEnvolvido;nomeEnvolvido;tipoEnvolvido;agenciaEnvolvido;contaEnvolvido;"
                "DataAberturaConta;DataAtualizacaoConta;bitPepCitado;bitPessoaObrigadaCitado;intServidorCitado\n"
                "1;9001;529.982.247-25;José da Silva;Titular;0001;12345-6;-;-;NAO;NAO;NAO\n")
                .table;
  rifImport({set}, {});
  S.anon = anon;
  RifDocOpt o{readRel(rel), idx};
  o.rel.set("modo", modo);
  const std::size_t before = fake.downloads.size();
  // Unlike the reports above, no settle follows: the download has to be there when the call
  // returns, and no png-size is written.
  buildRifDOCX("777", o);
  if (fake.downloads.size() == before) throw std::runtime_error("nada exportado: " + name);
  const std::string& docx = fake.downloads.back().bytes;
  for (const auto& problem : test::checkDocx(docx)) throw std::runtime_error(name + ": " + problem);
  write(name + ".docx", docx);
}

void rifReports() {
  rifReport("rif_resumo", "resumo", "", false);
  rifReport("rif_completo", "completo", "", false);
  rifReport("rif_idx", "resumo", "1", false);
  rifReport("rif_anonimizado", "completo", "", true);
  rifReport("rif_vazio", "resumo", "2", false, "{}");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: corvela_export_files PASTA\n";
    return 2;
  }
  tool::folder = argv[1];
  setHost(&fake);
  fake.sizes["svg"] = {1000, 700, 0, 0};
  fake.onSvgToPng = [](std::string_view, int w, int h) { return Reply{true, test::solidPng(w, h), {}}; };
  // Exceptions from the calls below are not caught, so the run ends at the first failure with the
  // earlier files already written.
  plain(false);
  plain(true);
  hostile();
  fresh("");
  report("vazio");
  lines();
  svgWithPhoto();
  moneyReports();
  rifReports();
  // The state is emptied while a host is still set; then the pointer is cleared, so that it does
  // not outlive fake at exit.
  S = State{};
  setHost(nullptr);
  return 0;
}
