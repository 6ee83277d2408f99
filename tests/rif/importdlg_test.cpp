/*
 * Checks how picked files become numbered reports and how the import dialog turns them into
 * project data, cards and downloads. The plain tests call rifSets and rifNumberUnnamed on file
 * lists held in memory. The fixture tests put a fake picker behind the dialog: a test fills files,
 * choose() clicks through to the card, rifGo starts the import, and advancing the fake clock lets
 * the result show in the cards, the downloads and S.P. Other tests skip the dialog and call
 * rifImport or rifReportDlg directly, with tables or report text they supply.
 */
#include "rif/importdlg.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "fixture_file.hpp"
#include "host/FakeHost.hpp"
#include "io/csv.hpp"
#include "ui/map_fixture.hpp"
#include "ui/shell.hpp"

namespace cv {
namespace {

std::string fixture(const std::string& name) { return readFixture("rif/" + name); }

// A shuffled pick: two RIFs, a second Envolvidos for one, an Ocorrencias
// alone, a spreadsheet of another kind, an unreadable file and an empty one.
std::vector<RifFile> pick() {
  // Three entries carry the same Envolvidos bytes, so nothing but the name separates report 100
  // from 200, or the copy from its twin. The unreadable file has no bytes at all, unlike the empty
  // string of vazio.csv.
  return {{"RIF_200_Comunicacoes.csv", fixture("Comunicacoes.csv")},
          {"RIF_1000_Ocorrencias.csv", fixture("Ocorrencias.csv")},
          {"RIF_200_Envolvidos.csv", fixture("Envolvidos.csv")},
          {"planilha.csv", std::string("Nome;Valor\nAna;10\n")},
          {"RIF_100_Envolvidos.csv", fixture("Envolvidos.csv")},
          {"RIF_200_Envolvidos_copia.csv", fixture("Envolvidos.csv")},
          {"perdido.csv", std::nullopt},
          {"vazio.csv", std::string()}};
}

std::string brief(const RifPick& p) {
  std::string out;
  for (const RifSet& s : p.sets) {
    out += s.num + ":";
    for (const auto& f : s.files) out += " " + f;
    out += "\n";
  }
  for (const auto& [name, why] : p.ignored) out += "- " + name + " (" + why + ")\n";
  return out;
}

TEST(RifImportDlgSets, EveryFileIsUsedOrNamedWhateverThePickOrder) {
  auto files = pick();
  const std::string first = brief(rifSets(files));
  for (int turn = 0; turn < 4; ++turn) {
    // Rotations add up from turn to turn. The first already puts the copy (entry 5, counting from
    // 0) ahead of RIF_200_Envolvidos.csv (entry 2), so keeping whichever table comes first would
    // change the result.
    std::rotate(files.begin(), files.begin() + 3, files.end());
    if (turn == 2) std::reverse(files.begin(), files.end());
    EXPECT_EQ(brief(rifSets(files)), first);
  }
  const RifPick p = rifSets(pick());
  // Report 1000 has occurrences alone and forms no set. Three files are used and the five below
  // are ignored, which accounts for the eight picked.
  ASSERT_EQ(p.sets.size(), 2u);
  EXPECT_EQ(p.sets[0].num, "100");
  EXPECT_EQ(p.sets[1].num, "200");
  EXPECT_TRUE(p.sets[1].com && p.sets[1].env && !p.sets[1].oco);
  std::vector<std::string> ignored;
  for (const auto& [name, why] : p.ignored) {
    ignored.push_back(name);
    EXPECT_FALSE(why.empty()) << name;
  }
  std::sort(ignored.begin(), ignored.end());
  EXPECT_EQ(ignored, (std::vector<std::string>{"RIF_1000_Ocorrencias.csv", "RIF_200_Envolvidos_copia.csv",
                                               "perdido.csv", "planilha.csv", "vazio.csv"}));
}

TEST(RifImportDlgSets, UnnamedTablesJoinTheReportTheyComplete) {
  RifPick p = rifSets({{"RIF_200_Comunicacoes.csv", fixture("Comunicacoes.csv")},
                       {"Envolvidos.csv", fixture("Envolvidos.csv")}});
  ASSERT_EQ(p.sets.size(), 2u);
  rifNumberUnnamed(p, "200");
  ASSERT_EQ(p.sets.size(), 1u);
  EXPECT_TRUE(p.sets[0].com && p.sets[0].env);
  EXPECT_EQ(p.sets[0].files, (std::vector<std::string>{"RIF_200_Comunicacoes.csv", "Envolvidos.csv"}));

  // A second table of a kind the report has stays apart.
  p = rifSets({{"RIF_200_Comunicacoes.csv", fixture("Comunicacoes.csv")},
               {"Comunicacoes.csv", fixture("Comunicacoes.csv")}});
  rifNumberUnnamed(p, "200");
  EXPECT_EQ(p.sets.size(), 2u);
}

struct RifImportDlg : MapTest {
  std::vector<RifFile> files;
  void SetUp() override {
    MapTest::SetUp();
    // Both callbacks read files when they run, not here, so a test may fill or edit the list after
    // SetUp and before a pick.
    fake.onPick = [this](std::string_view accept, bool multiple) {
      EXPECT_EQ(accept, ".csv,.txt");
      EXPECT_TRUE(multiple);
      std::string list = "[";
      for (const auto& f : files)
        list += std::string(list.size() > 1 ? "," : "") + "{\"name\":\"" + f.name + "\"}";
      return Reply{true, list + "]", {}};
    };
    // The index is a position in the list onPick returned, so files must keep its order between
    // the pick and the reads. Missing bytes become a failed reply, empty ones a successful reply
    // with no text.
    fake.onReadFile = [this](int i) {
      const auto& b = files.at(static_cast<std::size_t>(i)).bytes;
      return b ? Reply{true, *b, {}} : Reply{false, {}, "NotReadableError"};
    };
  }
  void click(std::string act, std::string target = {}) {
    Event e;
    e.type = "click";
    e.act = std::move(act);
    e.target = std::move(target);
    dispatch(e);
    fake.settle();
  }
  // Goes from the import button through the RIF card to the picker, so files must be set first. A
  // failed ASSERT_NE leaves just this helper; the calling test runs on.
  void choose() {
    click("", "btnImport");
    click("impRif");
    ASSERT_NE(fake.html["mcard"].find("Importar RIF do COAF"), std::string::npos);
    click("rifPick");
  }
  bool toasted(std::string_view m) { return fake.html["toast"] == "<span>" + esc(m) + "</span>"; }
  // Keys read as report/Indexador, each followed by a space, so the expected list ends in one.
  std::string rifsInProject() {
    std::string out;
    for (std::size_t i = 0; i < S.P->rifIdx->size(); ++i) out += S.P->rifIdx->keyAt(i) + " ";
    return out;
  }
};

TEST_F(RifImportDlg, ChosenFilesAreCheckedImportedAndReported) {
  files = pick();
  choose();
  const std::string& card = fake.html["mcard"];
  ASSERT_NE(card.find("Importar RIF — conferência antes de gravar"), std::string::npos);
  EXPECT_NE(card.find("RIF nº 100"), std::string::npos);
  EXPECT_NE(card.find("Falta o Comunicacoes.csv: sem ele não há valores."), std::string::npos);
  EXPECT_NE(card.find("RIF_200_Envolvidos_copia.csv"), std::string::npos);
  // Taken before the import, so that the check after it proves the whole import is one undo step,
  // as the single undo() at the end relies on.
  const std::size_t steps = S.undo.size();
  // The grade must be chosen before rifGo. The value conf comes out as Confirmado in the last
  // exported column, where an import with default options gives Provável.
  Event grade;
  grade.type = "change";
  grade.b = "rifGFlow";
  grade.value = "conf";
  dispatch(grade);
  click("rifGo");
  EXPECT_TRUE(toasted("Importando o RIF…"));
  fake.advance(30);
  EXPECT_EQ(S.undo.size(), steps + 1);
  EXPECT_NE(fake.html["mcard"].find("Conferência da importação — RIF nº 200"), std::string::npos);

  click("rifConfCsv");
  click("rifValCsv");
  ASSERT_EQ(fake.downloads.size(), 2u);
  EXPECT_EQ(fake.downloads[0].name.rfind("RIF_200_conferencia_", 0), 0u);
  // The export opens with the three-byte UTF-8 mark, skipped here before parsing. Four rows are
  // the header and three communications.
  const auto conf = parseCSV(fake.downloads[0].bytes.substr(3));
  ASSERT_EQ(conf.size(), 4u);
  EXPECT_EQ(conf[1][0], "200");
  EXPECT_EQ(conf[1][7], "730000");
  const auto vals = parseCSV(fake.downloads[1].bytes.substr(3));
  EXPECT_EQ(vals.size(), 4u);
  EXPECT_EQ(vals[1][11].rfind("RIF nº 200 · idx 1 · com. ", 0), 0u);
  EXPECT_EQ(vals[1][13], "Confirmado");

  undo();
  EXPECT_TRUE(S.P->ents.empty());
}

TEST_F(RifImportDlg, UnnumberedFilesAskOnceAndTakeAFreeNumber) {
  files = {{"Comunicacoes.csv", fixture("Comunicacoes.csv")}, {"Envolvidos.csv", fixture("Envolvidos.csv")}};
  choose();
  ASSERT_NE(fake.html["mcard"].find("Número do RIF"), std::string::npos);
  click("dlgNo");
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_TRUE(S.P->ents.empty());

  // Two reports left without a number keep their communications apart.
  for (int i = 0; i < 2; ++i) {
    if (i == 1) {
      std::string& text = *files[0].bytes;
      // The replaced text no longer matches ";900", so searching again from the same position
      // moves on and the loop ends. An id such as 9003 becomes 9103.
      for (std::size_t at = text.find(";900"); at != std::string::npos; at = text.find(";900", at))
        text.replace(at, 4, ";910");
    }
    choose();
    click("dlgYes");
    click("rifGo");
    fake.advance(30);
    click("dlgNo");
  }
  // The second report left unnumbered takes "sem número 2", which keeps its 1, 2 and 3 from
  // colliding with those of the first.
  EXPECT_EQ(rifsInProject(),
            "sem número/1 sem número/2 sem número/3 sem número 2/1 sem número 2/2 sem número 2/3 ");
}

TEST_F(RifImportDlg, OnlyOccurrencesIsNoRif) {
  files = {{"RIF_5_Ocorrencias.csv", fixture("Ocorrencias.csv")}};
  choose();
  EXPECT_TRUE(toasted("Nenhum arquivo de RIF reconhecido (Comunicacoes, Envolvidos ou Ocorrencias)."));
}

TEST_F(RifImportDlg, ValuesOfOneRifAreNotThoseOfALongerNumber) {
  for (const char* n : {"123", "1234"}) {
    RifSet s;
    s.num = n;
    s.com = RIFP::tableOf(RIFP::decode(fixture("Comunicacoes.csv")).text).table;
    s.env = RIFP::tableOf(RIFP::decode(fixture("Envolvidos.csv")).text).table;
    // The second RIF's communications under other ids.
    if (std::string(n) == "1234")
      for (auto& r : s.com->data) r.cells["idComunicacao"] += "0";
    rifImport({s}, {});
  }
  const auto rows = rifValueRows("123");
  // The header and three values of this report. The prefix checked below needs the separator after
  // 123, because "RIF nº 123" alone also begins "RIF nº 1234".
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i][11].rfind("RIF nº 123 ·", 0), 0u);
}

TEST_F(RifImportDlg, ReportShowsHostileTextsAsTextAndExportsItsRows) {
  const std::string rep =
      R"({"rif":"77","date":"2026-01-01T00:00:00.000Z","rows":[{"idx":"1","com":"5","comunicante":"<i>BANCO</i>",)"
      R"("seg":"41","per":"01/03/2025 a 31/03/2025","cred":1000,"deb":0,"A":1000,"nC":1,"sC":1500,"nD":0,"sD":0,)"
      R"("nDir":0,"alerts":["a","b"],"titular":"<img src=x onerror=alert(1)> [P-01]"}],"stats":{"newE":2,"oldE":1}})";
  rifReportDlg(rep);
  const std::string& m = fake.html["mcard"];
  // Texts from the report are escaped for the card but kept as they are in the CSV further down.
  EXPECT_EQ(m.find("<img"), std::string::npos);
  EXPECT_NE(m.find("&lt;i&gt;BANCO&lt;/i&gt;"), std::string::npos);
  // Credit read over credit communicated: 1500 of 1000 is 150%.
  EXPECT_NE(m.find("<td>150%</td>"), std::string::npos);
  EXPECT_NE(m.find("2 (e 1 que já existiam no projeto)"), std::string::npos);
  EXPECT_EQ(csvBlob(rifConfRows(rep)).bytes,
            "\xEF\xBB\xBFRIF;Indexador;Comunicação;Comunicante;Segmento;Período;Titular;Crédito comunicado;"
            "Crédito lido;Qtde contrapartes crédito;Débito comunicado;Débito lido;Qtde contrapartes débito;"
            "Alertas\r\n77;1;5;<i>BANCO</i>;41;01/03/2025 a 31/03/2025;<img src=x onerror=alert(1)> [P-01];"
            "1000;1500;1;0;0;0;a | b");

  rifReportDlg(std::nullopt);
  EXPECT_TRUE(toasted("Nenhuma importação de RIF neste projeto."));
}

TEST_F(RifImportDlg, ValuesTableOfOneFlow) {
  RifSet s;
  s.num = "42";
  // One sentence gives the whole flow: 2.000,00 becomes 2000, "em 3 PIX" gives the count 3 and the
  // means PIX, and a credit runs from ANA to MARCIA, the account holder. It names no date, so the
  // communication's own period fills both date columns and the precision column says so.
  s.com = RIFP::tableOf(
              "Indexador;idComunicacao;Data_da_operacao;DataFimFato;nomeComunicante;informacoesAdicionais;"
              "CodigoSegmento\n1;77;01/03/2025;31/03/2025;BANCO;Créditos: R$ 2.000,00 de ANA, CPF "
              "123.456.789-09, em 3 PIX.;41\n")
              .table;
  s.env = RIFP::tableOf(
              "Indexador;cpfCnpjEnvolvido;nomeEnvolvido;tipoEnvolvido\n1;529.982.247-25;MARCIA;Titular\n")
              .table;
  rifImport({s}, {});
  EXPECT_EQ(csvBlob(rifValueRows("42")).bytes,
            "\xEF\xBB\xBFOrigem (código);Origem;Destino (código);Destino;Valor (R$);Qtde;Data/início;Fim;"
            "Precisão da data;Meio;Débito / crédito;Origem do dado;Trecho do RIF;Grau\r\n"
            "P-02;ANA;P-01;MARCIA;2000;3;01/03/2025;31/03/2025;período da comunicação;PIX;"
            "Crédito na conta de MARCIA;RIF nº 42 · idx 1 · com. 77;"
            "Créditos: R$ 2.000,00 de ANA, CPF 123.456.789-09, em 3 PIX.;Provável");
}

}  // namespace
}  // namespace cv
