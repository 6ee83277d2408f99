/*
 * Runs whole reports through the import and checks what the project holds afterwards: entities,
 * links with their transaction lines, log entries for the files, and the index of communications.
 * A RifSet carries up to three parsed tables, built in place by makeSet or from files by
 * fixtureSet. rifImport applies the sets it is given as one undo step and returns reports as JSON,
 * which report and stat read. The project in S is shared by the calls within a test, so a second
 * import depends on what the first one left there.
 */
#include "rif/import.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "fixture_file.hpp"
#include "host/FakeHost.hpp"
#include "rif/text.hpp"
#include "ui/map_fixture.hpp"
#include "ui/shell.hpp"

namespace cv {
namespace {

// Nineteen columns. The rows built by com must supply the same number in the same order, with the
// last five coming from its fields argument.
const std::string kComHead =
    "Indexador;idComunicacao;NumeroOcorrenciaBC;Data_do_Recebimento;Data_da_operacao;DataFimFato;"
    "cpfCnpjComunicante;nomeComunicante;NomeAgencia;NumeroAgencia;CidadeAgencia;UFAgencia;"
    "informacoesAdicionais;CodigoSegmento;CampoA;CampoB;CampoC;CampoD;CampoE\n";
// Twelve columns, matched one for one by the rows that env builds.
const std::string kEnvHead =
    "Indexador;idComunicacao;cpfCnpjEnvolvido;nomeEnvolvido;tipoEnvolvido;agenciaEnvolvido;"
    "contaEnvolvido;DataAberturaConta;DataAtualizacaoConta;bitPepCitado;bitPessoaObrigadaCitado;"
    "intServidorCitado\n";

// One communication of segment 41 in March 2025 at a fictitious bank.
std::string com(std::string_view idx, std::string_view id, std::string_view text,
                std::string_view fields = "1.000,00;1.000,00;0,00;-;-") {
  // The text is the only quoted cell, which lets it hold line breaks and semicolons without
  // splitting the row; a double quote inside it would close the cell early.
  return std::string(idx) + ";" + std::string(id) +
         ";-;10/04/2025;01/03/2025;31/03/2025;00000000000191;BANCO FICTICIO S.A.;CENTRO;0001;"
         "CAMPINAS;SP;\"" +
         std::string(text) + "\";41;" + std::string(fields) + "\n";
}

std::string env(std::string_view idx, std::string_view doc, std::string_view name, std::string_view role,
                std::string_view conta = "-") {
  // idComunicacao is left empty, so Indexador is what ties a person to a communication.
  return std::string(idx) + ";;" + std::string(doc) + ";" + std::string(name) + ";" + std::string(role) +
         ";0001;" + std::string(conta) + ";-;-;NAO;NAO;NAO\n";
}

RifSet makeSet(std::string num, const std::string& coms, const std::string& envs) {
  RifSet s;
  s.num = std::move(num);
  // An empty argument leaves the table unset, which is not the same as a table with a header and
  // no rows.
  if (!coms.empty()) s.com = RIFP::tableOf(kComHead + coms).table;
  if (!envs.empty()) s.env = RIFP::tableOf(kEnvHead + envs).table;
  return s;
}

std::string fixture(const std::string& name) { return readFixture("rif/" + name); }

// The three fixture tables (windows-1252 and UTF-8, a legend-free file).
RifSet fixtureSet(std::string num) {
  RifSet s;
  s.num = std::move(num);
  // Decoding comes before tableOf because the files differ in encoding, and column names and
  // accented text can only be matched once they share one.
  s.com = RIFP::tableOf(RIFP::decode(fixture("Comunicacoes.csv")).text).table;
  s.env = RIFP::tableOf(RIFP::decode(fixture("Envolvidos.csv")).text).table;
  s.oco = RIFP::tableOf(RIFP::decode(fixture("Ocorrencias.csv")).text).table;
  return s;
}

json::value report(const std::string& text) { return *parseJson(text); }
// at throws on an unknown key, so a renamed counter fails the test instead of reading as 0.
// to_number accepts counters stored as integers or as doubles.
double stat(const json::value& rep, std::string_view k) { return rep.at("stats").at(k).to_number<double>(); }

struct RifImport : MapTest {
  // d has to be digits only, because just the stored fields are stripped of punctuation. The first
  // match is returned, or null when there is none.
  Entity* byCpf(std::string_view d) {
    for (Entity* e : ents())
      if (digits(e->f.get("cpf")) == d || digits(e->f.get("cnpj")) == d) return e;
    return nullptr;
  }
  // Direction counts: links from b to a are left out, so money received is asked for as payer
  // first, holder second.
  std::vector<Link*> between(const Entity* a, const Entity* b) {
    std::vector<Link*> out;
    for (Link* l : links())
      if (l->a == a->id && l->b == b->id) out.push_back(l);
    return out;
  }
  // Entities and links as stored, without positions, which the layout moves.
  std::string mapText() {
    // Works on a copy, so the project under test stays as it is. The index, reports, view and time
    // of change are cleared as well, leaving a text that must match character for character when
    // an import adds nothing.
    Project p = *S.P;
    for (Entity& e : p.ents) e.x.reset(), e.y.reset();
    p.rifIdx.reset();
    p.rifReports.reset();
    p.rifComs.reset();
    p.view.reset();
    p.updated = 0;
    return saveProject(p);
  }
};

// Matching goes by digits without the padding zeros: 529.982.247-25, 52998224725 and
// 00052998224725 are one CPF, and 011.222.333/0001-81 is the CNPJ 11222333000181.
TEST_F(RifImport, OneDocumentWrittenThreeWaysIsOneEntityFoundOnTheMap) {
  makeEnt("pessoa", "Márcia D.", TextMap{{{"cpf", "529.982.247-25"}}});
  const std::string credit = "Créditos: R$ 2.000,00 de ALFA COMERCIO LTDA, CNPJ 11.222.333/0001-81.";
  const RifSet s = makeSet("500",
                           com("1", "7001", credit) + com("2", "7002", "Sem contrapartes.") +
                               com("3", "7003", "Sem contrapartes."),
                           env("1", "529.982.247-25", "MARCIA FICTICIA", "Titular") +
                               env("1", "011.222.333/0001-81", "ALFA COMERCIO LTDA", "Remetente") +
                               env("2", "52998224725", "MARCIA FICTICIA", "Remetente") +
                               env("3", "00052998224725", "Márcia D.", "Titular"));
  const auto rep = report(rifImport({s}, {}).at(0));

  int people = 0;
  for (Entity* e : ents()) people += e->t == "pessoa";
  EXPECT_EQ(people, 1);
  Entity* m = byCpf("52998224725");
  ASSERT_TRUE(m);
  // The label already on the map wins over the name in the report. The other spelling is kept in
  // outrasGrafias, once, although two rows bring it.
  EXPECT_EQ(m->label, "Márcia D.");
  EXPECT_EQ(m->f.get("outrasGrafias"), "MARCIA FICTICIA");
  EXPECT_EQ(m->f.get("comunicacao"), "7001; 7002; 7003");
  // Each part reads report number, slash, Indexador, then the role in that communication.
  EXPECT_EQ(m->f.get("papelIdx"), "500/1: Titular; 500/2: Remetente; 500/3: Titular");
  // Counts entities and not rows: the holder stands in three rows and is one entity that was
  // already there.
  EXPECT_EQ(stat(rep, "oldE"), 1);

  // The CNPJ written with an extra leading zero is the counterpart of the flow.
  Entity* alfa = byCpf("11222333000181");
  ASSERT_TRUE(alfa);
  const auto flow = between(alfa, m);
  ASSERT_EQ(flow.size(), 1u);
  ASSERT_EQ(flow[0]->tx.size(), 1u);
  EXPECT_EQ(flow[0]->tx[0].h, "RIF nº 500 · idx 1 · com. 7001");
  // The letter is seen from the holder's side. C means that tit received the money, while the link
  // itself runs from the payer to the holder.
  EXPECT_EQ(flow[0]->tx[0].cd, "C");
  EXPECT_EQ(flow[0]->tx[0].tit, m->id);
  EXPECT_EQ(stat(rep, "flows"), 1);
  // ALFA has an amount: no role link besides the money link.
  EXPECT_EQ(stat(rep, "roles"), 0);
}

TEST_F(RifImport, EveryLineWrittenIsFoundInItsCommunicationsText) {
  rifImport({fixtureSet("123")}, {});
  int lines = 0;
  for (const Link* l : links()) {
    for (const TxLine& t : l->tx) {
      ++lines;
      // The key leads from a transaction line back to the record of the communication it was read
      // from.
      const auto key = txKey(t);
      ASSERT_TRUE(key);
      const RifCom* rec = S.P->rifIdx->find(*key);
      ASSERT_TRUE(rec);
      std::string com, text;
      // com and text are kept in the record as raw JSON members, so each value is parsed to lose
      // its quotes and escapes.
      for (const RawMember& m : rec->rest.more) {
        if (m.key == "com") com = parseJson(m.json)->as_string().c_str();
        if (m.key == "text") text = parseJson(m.json)->as_string().c_str();
      }
      // The id is whatever follows the last space of the heading: "RIF nº 500 · idx 1 · com. 7001"
      // gives 7001.
      EXPECT_EQ(t.h.substr(t.h.rfind(' ') + 1), com);
      // Quote and text go through the same two conversions, so they are compared in one form.
      EXPECT_NE(RIFP::collapse(RIFP::wide(text)).find(RIFP::collapse(RIFP::wide(*t.q))), std::string::npos);
    }
  }
  // Without this count the loops above would pass on a map that has no lines at all.
  EXPECT_EQ(lines, 3);
}

TEST_F(RifImport, ReimportAddsNothingAndSaysSo) {
  const auto first = report(rifImport({fixtureSet("123")}, {}).at(0));
  // The short row and the control lines after the legend.
  EXPECT_EQ(stat(first, "discarded"), 4);
  EXPECT_TRUE(first.at("stats").at("legendOk").as_bool());
  // Taken after the first import, so the comparison below shows the effect of the second one
  // alone.
  const std::string before = mapText();
  const auto rep = report(rifImport({fixtureSet("123")}, {}).at(0));
  EXPECT_EQ(mapText(), before);
  EXPECT_EQ(stat(rep, "skippedCom"), 3);
  EXPECT_EQ(stat(rep, "newE"), 0);
  EXPECT_EQ(stat(rep, "flows"), 0);
  for (const auto& row : rep.at("rows").as_array())
    EXPECT_EQ(row.at("alerts").at(0).as_string(),
              "Comunicação já importada neste projeto: ignorada para não duplicar.");
}

TEST_F(RifImport, EachTableIsLoggedAndEveryLineNamesItsFiles) {
  RifSet s = fixtureSet("123");
  // Each entry gives name, size and a 64-character string. The same three come in again at the
  // second import, which is then logged as a repeat.
  s.got = {{"RIF123_Comunicacoes.csv", 100, std::string(64, '1')},
           {"RIF123_Envolvidos.csv", 200, std::string(64, '2')},
           {"RIF123_Ocorrencias.csv", 300, std::string(64, '3')}};
  rifImport({s}, {});
  ASSERT_EQ(S.P->cust.size(), 3u);
  double lines = 0;
  for (const Link& l : S.P->links)
    for (const TxLine& t : l.tx) {
      ++lines;
      // The three tables are read as one set, so a line names all three log entries and not just
      // the table its amount stood in.
      EXPECT_EQ(t.org, "c1 c2 c3");
    }
  for (const CustEntry& c : S.P->cust) {
    EXPECT_EQ(c.k, "rif");
    // The line total belongs to the set as a whole, so the three entries carry the same number and
    // must not be added up.
    EXPECT_EQ(c.ln, lines);
    // This can be compared with the entire project only because the set is the first thing put on
    // the map.
    EXPECT_EQ(c.en, static_cast<double>(S.P->ents.size()));
  }
  EXPECT_EQ(S.P->cust[1].nome, "RIF123_Envolvidos.csv");
  EXPECT_EQ(S.P->cust[1].tam, 200);
  // The same report again: logged, pointing at the first entries, adding nothing.
  rifImport({s}, {});
  ASSERT_EQ(S.P->cust.size(), 6u);
  // Index 3 is the first entry of the second import, and it points back at the first entry of the
  // first one.
  EXPECT_EQ(S.P->cust[3].dup, std::optional<std::string>("c1"));
  EXPECT_EQ(S.P->cust[3].ln, 0);
  EXPECT_EQ(S.P->cust[3].en, 0);
}

TEST_F(RifImport, TwoReportsAreOneUndoStep) {
  // Placed at a known position beforehand, so the comparison after undo also shows that the
  // layout's changes to existing entities are taken back.
  makeEnt("pessoa", "Outra Pessoa", {}, [](Entity& e) { e.x = 5, e.y = 5; });
  const std::string before = saveProject(*S.P);
  const std::size_t steps = S.undo.size();
  RifSet b = makeSet("777", com("1", "8001", "Créditos: R$ 5.000,00 de ANA, CPF 123.456.789-09."),
                     env("1", "390.533.447-05", "OTAVIO NEVES", "Titular"));
  rifImport({fixtureSet("123"), b}, {});
  // Both reports go in with one call, so a single undo has to remove both.
  EXPECT_EQ(S.undo.size(), steps + 1);
  const std::string after = saveProject(*S.P);
  // What the store keeps reads back to the same project.
  EXPECT_EQ(saveProject(*loadProject(after)), after);

  undo();
  EXPECT_EQ(saveProject(*S.P), before);
  redo();
  EXPECT_EQ(saveProject(*S.P), after);
  undo();
  // Undo must also have taken back the index of communications, otherwise these would be skipped
  // as already imported and the entity count below would fall short.
  rifImport({fixtureSet("123"), b}, {});
  EXPECT_EQ(S.P->ents.size(), parseJson(after)->at("ents").as_object().size());
}

TEST_F(RifImport, AFailureWritingLeavesTheProjectAsBefore) {
  const std::string before = saveProject(*S.P);
  const std::size_t steps = S.undo.size();
  const RifSet s = fixtureSet("123");
  // The exception comes after rifApply has written to the project. mutate must therefore restore
  // the earlier state, pass the exception on and record no undo step.
  EXPECT_THROW(mutate([&] {
                 RifIndex ix = rifIndex();
                 rifApply(s, rifAnalyze(s), {}, ix);
                 throw std::runtime_error("forced");
               }),
               std::runtime_error);
  EXPECT_EQ(saveProject(*S.P), before);
  EXPECT_EQ(S.undo.size(), steps);
}

TEST_F(RifImport, RolesOptionsAndHolderlessIndexers) {
  // The texts name no counterpart, so the links that appear here come from the roles in the table
  // of people and carry no amounts.
  const RifSet s = makeSet(
      "600", com("1", "9101", "Sem contrapartes.") + com("2", "9102", "Sem contrapartes."),
      env("1", "529.982.247-25", "MARCIA", "Titular") + env("1", "123.456.789-09", "ANA", "Beneficiário") +
          env("1", "390.533.447-05", "OTAVIO", "Outros") + env("2", "111.444.777-35", "BRUNO", "Remetente"));
  RifOpts noOutros;
  // Switches off the links for the role Outros only; the person with that role is still put on the
  // map, as the lookup below expects.
  noOutros.outros = false;
  rifImport({s}, noOutros);
  Entity *m = byCpf("52998224725"), *ana = byCpf("12345678909"), *ot = byCpf("39053344705"),
         *bruno = byCpf("11144477735");
  ASSERT_TRUE(m && ana && ot && bruno);
  auto out = between(m, ana);
  // A Beneficiário is linked from the holder to the beneficiary, the way the money goes, even
  // though there is no transaction line.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->k, "transf");
  EXPECT_EQ(out[0]->arrow, "fwd");
  EXPECT_EQ(out[0]->lab, "Beneficiário (RIF)");
  EXPECT_TRUE(out[0]->tx.empty());
  EXPECT_TRUE(between(ot, m).empty());
  // Indexer 2 has no holder: its record, no links.
  EXPECT_TRUE(S.P->rifIdx->find("600/2"));
  for (const Link* l : links()) EXPECT_TRUE(l->a != bruno->id && l->b != bruno->id);

  undo();
  rifImport({s}, {});
  // Undo may replace the stored entities, so the pointers are looked up again instead of being
  // reused.
  ot = byCpf("39053344705");
  m = byCpf("52998224725");
  const auto ment = between(ot, m);
  ASSERT_EQ(ment.size(), 1u);
  // With default options a person in the role Outros is linked towards the holder as a mention,
  // the opposite direction to the Beneficiário link.
  EXPECT_EQ(ment[0]->k, "menciona");
  EXPECT_EQ(ment[0]->g, "pend");
}

TEST_F(RifImport, DefaultLegendTotalsAndTheirAlerts) {
  // Segment 41 without a legend: B is credit, C debit; read 150% of credit.
  const RifSet s = makeSet(
      "700",
      com("1", "9201", "Créditos: R$ 1.500,00 de ANA, CPF 123.456.789-09.", "1.000,00;1.000,00;0,00;-;-") +
          com("2", "9202", "Sem contrapartes.", "5.000,00;1.000,00;1.000,00;-;-"),
      env("1", "529.982.247-25", "MARCIA", "Titular") + env("2", "529.982.247-25", "MARCIA", "Titular"));
  // Only the analysis runs, so nothing is written to the map and the totals can be read straight
  // from its rows.
  const RifAnalysis an = rifAnalyze(s);
  ASSERT_EQ(an.comRows.size(), 2u);
  EXPECT_EQ(an.comRows[0].cred, 1000);
  EXPECT_EQ(an.comRows[0].deb, 0);
  EXPECT_TRUE(an.comRows[0].L && an.comRows[0].L->assumed);
  // sC is the sum read in the text, against 1.000,00 reported in CampoB; the excess is what raises
  // the alert below.
  EXPECT_EQ(an.comRows[0].sC, 1500);
  // Looks at the last alert, so others raised before it do not disturb the check.
  EXPECT_EQ(an.comRows[0].alerts.back(),
            "Soma das contrapartes a crédito lidas no texto (R$ 1.500,00) supera o total a crédito "
            "comunicado (R$ 1.000,00): possível leitura duplicada ou valor atribuído à pessoa errada.");
  // For this row 1.000,00 + 1.000,00 makes 2.000,00, while CampoA says 5.000,00.
  EXPECT_EQ(an.comRows[1].alerts.at(0),
            "CampoA (R$ 5.000,00) difere de CampoB + CampoC (R$ 2.000,00). Sem legenda no arquivo "
            "para confirmar o significado.");
  EXPECT_EQ(an.comRows[1].alerts.at(1),
            "Nenhuma contraparte com CPF/CNPJ e valor identificada automaticamente: ler o texto.");
}

// Faults of the writing that lost or misattributed data.
TEST_F(RifImport, MendedFaults) {
  const RifSet s = makeSet(
      "800",
      // Equal amounts on two dates are two payments.
      com("1", "123",
          "Créditos: R$ 10.000,00 de ANA, CPF 123.456.789-09 no dia 03/03/2025. R$ 10.000,00 de "
          "ANA, CPF 123.456.789-09 no dia 04/03/2025.") +
          // A communication id that is a prefix of the one before.
          com("2", "12", "Sem contrapartes.") +
          // No id: judged by its key, not taken as repeated.
          com("3", "", "Sem contrapartes.") + com("4", "", "Sem contrapartes.") +
          // Own accounts of one person: no link to itself.
          com("5", "125", "Créditos:\n05/03/2025 111.444.777-35 111.444.777-35 R$ 2.000,00"),
      env("1", "529.982.247-25", "MARCIA", "Titular") + env("2", "529.982.247-25", "MARCIA", "Titular") +
          env("3", "529.982.247-25", "MARCIA", "Titular") + env("4", "529.982.247-25", "MARCIA", "Titular") +
          env("5", "529.982.247-25", "MARCIA", "Titular") + env("1", "12.345", "JOAO CURTO", "Outros"));
  const auto rep = report(rifImport({s}, {}).at(0));
  Entity *m = byCpf("52998224725"), *ana = byCpf("12345678909");
  ASSERT_TRUE(m && ana);
  const auto flow = between(ana, m);
  ASSERT_EQ(flow.size(), 1u);
  EXPECT_EQ(flow[0]->tx.size(), 2u);
  // The trailing " ·" matters: a search for "com. 12" alone would also be met by "com. 123", which
  // belongs to the first communication.
  EXPECT_NE(m->note.find("com. 12 ·"), std::string::npos);
  EXPECT_EQ(stat(rep, "skippedCom"), 0);
  EXPECT_TRUE(S.P->rifIdx->find("800/3") && S.P->rifIdx->find("800/4"));
  // The transfer between the person's own accounts is still counted by the analysis, although no
  // link is drawn for it.
  EXPECT_EQ(rifAnalyze(s).comRows[4].nDir, 1);
  for (const Link* l : links()) EXPECT_NE(l->a, l->b);
  // A document of neither 11 nor 14 digits stays in the entity's note.
  Entity* joao = nullptr;
  for (Entity* e : ents())
    if (e->label == "JOAO CURTO") joao = e;
  ASSERT_TRUE(joao);
  EXPECT_NE(joao->note.find("Documento 12.345 com dígito verificador inválido"), std::string::npos);
  // 12.345 has five digits, so it cannot serve as a CPF or CNPJ; the person is kept, and the
  // document is counted as bad.
  EXPECT_EQ(stat(rep, "badDoc"), 1);

  // Re-imported: the communications without id are known by their key.
  const auto again = report(rifImport({s}, {}).at(0));
  // All five are skipped, including the two without an id, which are recognised as 800/3 and 800/4
  // in the index.
  EXPECT_EQ(stat(again, "skippedCom"), 5);
}

TEST_F(RifImport, AccountsRegistrationDataAndTheLastTenReports) {
  // Only the holder is in the table of people. The company and its partner can reach the map
  // through the text alone.
  const RifSet s =
      makeSet("900",
              com("1", "9301",
                  "Cliente com renda informada: R$ 5.000,00. Profissão: Analista de sistemas. A empresa ALFA "
                  "LTDA, CNPJ 11.222.333/0001-81, tem Sócios: ANA FICTICIA, CPF 123.456.789-09."),
              env("1", "529.982.247-25", "MARCIA", "Titular", "12345-6"));
  rifImport({s}, {});
  Entity *m = byCpf("52998224725"), *alfa = byCpf("11222333000181"), *ana = byCpf("12345678909");
  ASSERT_TRUE(m && alfa && ana);
  // The value carries its source, so a figure on the entity can be traced to the communication it
  // came from.
  EXPECT_NE(m->f.get("renda").find("(com. 9301)"), std::string::npos);
  EXPECT_NE(m->f.get("cadRif").find("com. 9301 · Ocupação: Analista de sistemas — \u201C"),
            std::string::npos);
  ASSERT_EQ(between(ana, alfa).size(), 1u);
  EXPECT_EQ(between(ana, alfa)[0]->k, "socio");
  EXPECT_EQ(alfa->f.get("socios"), "ANA FICTICIA (CPF 123.456.789-09) — RIF nº 900 · com. 9301");
  EXPECT_NE(alfa->note.find("Citado apenas no texto (dados cadastrais) da comunicação 9301"),
            std::string::npos);

  Entity* acc = nullptr;
  // One row gives an account number and the default "-" stands for none, so a single account
  // entity is expected.
  for (Entity* e : ents())
    if (e->t == "conta") acc = e;
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc->f.get("conta"), "12345-6");
  // Put together from the communication's row: agency name, number, then city and state.
  EXPECT_EQ(acc->f.get("agLocal"), "CENTRO · 0001 · CAMPINAS/SP");
  EXPECT_EQ(acc->f.get("titular"), "MARCIA");
  ASSERT_EQ(between(m, acc).size(), 1u);
  EXPECT_EQ(between(m, acc)[0]->k, "titular");

  // Ten further imports follow report 900, which makes eleven. Each has its own id, so none is
  // skipped as a repeat.
  for (int i = 1; i <= 10; ++i)
    rifImport({makeSet(std::to_string(i), com("1", "x" + std::to_string(i), "-"), "")}, {});
  const auto reports = parseJson(*S.P->rifReports)->as_array();
  // The oldest report, 900, has dropped out; the remaining ten stand in the order of import.
  ASSERT_EQ(reports.size(), 10u);
  EXPECT_EQ(reports[0].at("rif").as_string(), "1");
  EXPECT_EQ(reports[9].at("rif").as_string(), "10");
}

// Two digits are too few, so RIF12 gives an empty string while 987 is taken. Upper or lower case
// does not matter, and an underscore, hyphen, point or nothing may stand before the number. With
// "RIF 123 RIF999" the result is 999, not the number that stands first.
TEST(RifImportNames, NumberFromFileName) {
  const std::pair<const char*, const char*> cases[] = {{"RIF_12345_Comunicacoes.csv", "12345"},
                                                       {"rif-987.csv", "987"},
                                                       {"Rif.4567 Envolvidos.txt", "4567"},
                                                       {"RIF12_x.csv", ""},
                                                       {"Comunicacoes.csv", ""},
                                                       {"caso RIF 123 RIF999.csv", "999"}};
  for (auto [name, num] : cases) EXPECT_EQ(rifNumberFrom(name), num) << name;
}

}  // namespace
}  // namespace cv
