/*
 * Builds small maps of people, accounts and links, traces the money through them and checks the
 * wording and the Word package of the resulting financial report. Most report tests share one
 * order: make links, call trace() to fill S.money, then read the report either straight from the
 * body builder or through the dialog, where it arrives as a fake download. The state is the global
 * S plus the fake host, so edits made between tracing and reading show which facts are fixed by
 * the trace and which are read when the report is built. Header records and phrase helpers are
 * also tested on their own, without a document.
 */
#include "reports/moneyreport.hpp"

#include <gtest/gtest.h>

#include "core/custody.hpp"
#include "core/json.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "docx_text.hpp"
#include "money/money.hpp"
#include "package_check.hpp"
#include "png_fixture.hpp"
#include "reports/mftext.hpp"
#include "reports/rel.hpp"
#include "ui/dialogs.hpp"
#include "ui/map_fixture.hpp"

namespace cv {
namespace {

using test::plain;

// Matches may overlap, since the search resumes one character after the last hit: "aa" is counted
// twice in "aaa". The needles used here cannot overlap themselves, so the result is the plain
// number of occurrences.
std::size_t count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A run of that exact text, bold and highlighted.
bool highlighted(const std::string& xml, std::string_view text) {
  // The ">" and "</w:t>" around the text require a run holding exactly this text, not one that
  // merely contains it. Only the first such run is examined, and the text must be given as it
  // stands in the XML, with escapes already applied.
  const std::size_t at = xml.find(">" + std::string(text) + "</w:t>");
  if (at == std::string::npos) return false;
  // Searching backwards finds the start of the run that owns the text; what lies between the two
  // positions includes its properties. Searching forwards from the start of the document would
  // pick up the formatting of some other run.
  const std::size_t run = xml.rfind("<w:r>", at);
  const std::string rpr = xml.substr(run, at - run);
  return rpr.find("<w:b/>") != std::string::npos && rpr.find("w:highlight w:val=\"yellow\"") != std::string::npos;
}

// Helpers return ids rather than references, so a test can go on adding to the map and look an
// item up again later with Lk() or in S.P.
struct MoneyReportTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    // Rasterising answers with an image of the requested size, so the reports that go through the
    // dialog or buildMoneyDOCX have a picture to embed.
    fake.onSvgToPng = [](std::string_view, int w, int h) { return Reply{true, test::solidPng(w, h), {}}; };
  }
  // The CPF field is left out altogether when none is given, so such a person is told by label and
  // code alone.
  std::string person(std::string label, std::string cpf = {}) {
    TextMap f;
    if (!cpf.empty()) f.set("cpf", cpf);
    return makeEnt("pessoa", label, f).id;
  }
  // The arrow "fwd" gives the link its direction from a to b, and the amount sits on the link
  // itself, with no transaction lines. Empty dates are not written, which leaves the link's own
  // defaults for d1 and d2.
  std::string flow(const std::string& a, const std::string& b, double v, std::string d1 = {}, std::string d2 = {}) {
    return makeLink(a, b, "pix", [&](Link& l) {
             l.arrow = "fwd";
             l.val = v;
             if (!d1.empty()) l.d1 = d1;
             if (!d2.empty()) l.d2 = d2;
           }).id;
  }
  std::string own(const std::string& a, const std::string& b) { return makeLink(a, b, "titular").id; }
  // Call this after the links exist: the path is computed once and stored in S.money, so a link
  // added later is not on it. Fields of a link already on the path may still be changed
  // afterwards, and the next text() shows them, as the time gap test relies on.
  void trace(const std::vector<std::string>& seeds, std::string dir = "out", int hops = 3) {
    MF m;
    m.dir = std::move(dir);
    m.hops = hops;
    m.topK = 0;
    S.money = traceMoney(seeds, m);
    renderAll();
  }
  // Builds the body alone, with no picture request and no package, which is why text() can be
  // called repeatedly after small changes. The pair is the picture's size; the width 9071 is the
  // one the package test finds as 9071 × 635 in the drawing's extent.
  std::string body(const std::string& relJson = "{}") { return moneyReportBody(readRel(relJson), {9071, 4000}); }
  std::string text(const std::string& relJson = "{}") { return plain(body(relJson)); }
  // The report through the dialog: the fields typed, "Gerar Word".
  std::string viaDialog(const std::vector<std::pair<std::string, std::string>>& typed = {}) {
    // Opens the dialog afresh each time, sends one input event per field and then confirms. A path
    // must have been traced, otherwise the dialog does not open. With no download at all the
    // result is an empty string, which callers can test for; otherwise it is the latest one.
    exportMoneyDOCX();
    for (const auto& [k, v] : typed) {
      Event ev;
      ev.type = "input";
      ev.b = "rel";
      ev.k = k;
      ev.value = v;
      send(ev);
    }
    click("relGo");
    return fake.downloads.empty() ? std::string() : fake.downloads.back().bytes;
  }
  // Problems met while unzipping are dropped here; tests that care about the package's validity
  // call checkDocx on the same bytes.
  static std::string part(const std::string& docx, const std::string& name = "word/document.xml") {
    std::vector<std::string> problems;
    return test::unzipAll(docx, problems)[name];
  }
};

// --- The header record ------------------------------------------------------------

TEST(RelTest, GapReadsOnlyPositiveFiniteNumbers) {
  // Besides text and negatives, zero falls back to 90 because it is not positive, and "1e999"
  // because it is beyond the range of a double. Surrounding blanks are tolerated: " 45 " gives 45.
  const std::pair<const char*, double> cases[] = {{"0", 90},   {"", 90},     {"abc", 90}, {"-30", 90},
                                                  {"1e999", 90}, {" 45 ", 45}, {"30", 30},  {"nan", 90}};
  for (const auto& [in, want] : cases) EXPECT_EQ(relGap(in), want) << in;
}

// The fallback depends on the key: cidade, cargo and gap have defaults of their own, while ip and
// os fall back to empty text. A record that is missing or is not an object yields those defaults,
// a number is read as its text (12 gives "12"), and null, arrays and objects count as not given.
TEST(RelTest, BadRecordsReadAsTextOrDefault) {
  struct Case {
    std::optional<std::string> stored;
    const char* key;
    const char* want;
  } cases[] = {
      {std::nullopt, "cidade", "São Paulo"},
      {"\"texto\"", "cargo", "Investigador de Polícia"},
      {"[1,2]", "gap", "90"},
      {"{\"num\":12}", "num", "12"},
      {"{\"ip\":null}", "ip", ""},
      {"{\"cidade\":null}", "cidade", "São Paulo"},
      {"{\"os\":{\"a\":1}}", "os", ""},
      {"{\"gap\":[3]}", "gap", "90"},
      {"{\"num\":\"7/2026\"}", "num", "7/2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(readRel(c.stored).get(c.key), c.want) << c.stored.value_or("none");
}

// The stored record has a fixed key order, so the comparison is on the whole string. The typed "
// 12/2026 " replaces "x" after trimming, absent fields are written with their defaults, modo keeps
// its value "integral" but moves behind gap, and the unknown key extra survives at the end.
TEST(RelTest, StoringTrimsAndKeepsTheRestOfTheRecord) {
  TextMap fields;
  fields.set("num", "  12/2026 ");
  fields.set("cidade", " Campinas");
  const std::string out = relWith(std::string("{\"modo\":\"integral\",\"extra\":[1],\"num\":\"x\"}"), fields);
  EXPECT_EQ(out,
            "{\"num\":\"12/2026\",\"ip\":\"\",\"portaria\":\"\",\"os\":\"\",\"natureza\":\"\",\"cidade\":\"Campinas\","
            "\"subscritor\":\"\",\"cargo\":\"Investigador de Polícia\",\"destinatario\":\"\",\"unidade\":\"\","
            "\"gap\":\"90\",\"modo\":\"integral\",\"top\":\"3\",\"integral\":false,\"extra\":[1]}");
}

// The header is carried as raw JSON text: the number 1 is not turned into "1" and the unknown key
// zz stays. Loading and saving must give back the same bytes, with rel still between name and
// created.
TEST(RelTest, KeptInItsPlaceThroughLoadAndSave) {
  const std::string json =
      "{\"id\":\"p\",\"name\":\"n\",\"rel\":{\"num\":1,\"zz\":{}},\"created\":1,\"updated\":2,\"seq\":{},\"ents\":{},"
      "\"links\":{},\"view\":null,\"fmt\":\"corvela\",\"v\":1}";
  const auto p = loadProject(json);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->rel, "{\"num\":1,\"zz\":{}}");
  EXPECT_EQ(saveProject(*p), json);
}

// --- Texts ------------------------------------------------------------------------

TEST_F(MoneyReportTest, CustodyAnnexHoldsTheFilesOfTheTracedFlowsOnly) {
  // Each file gets a hash made of one repeated digit, so finding 64 times that digit in the
  // document tells which file the annex lists.
  for (char c : {'1', '2', '3'}) logCustody("tabela", {std::string("f") + c + ".csv", 10, std::string(64, c)}, "", {});
  const auto a = person("A"), b = person("B"), c = person("C"), d = person("D");
  makeLink(a, b, "pix", [](Link& l) {
    l.arrow = "fwd";
    l.org = "c1 c3";  // enriched by file 3, whose lines are not on the path
    l.tx = {TxLine{.v = 5, .h = "Extrato", .org = "c1"}};
  });
  // This link has no transaction lines, so its own org decides the file. On the first link the
  // line's org "c1" counts instead, and the link's "c3" does not bring file 3 in.
  Link& bc = makeLink(b, c, "pix", [](Link& l) { l.arrow = "fwd"; l.val = 7; });
  bc.org = "c2";
  makeLink(d, a, "pix", [](Link& l) {
    l.arrow = "fwd";
    l.val = 9;
    l.org = "c3";
  });
  // Tracing outwards from A leaves out the incoming link from D, the other place where file 3 is
  // named.
  trace({a});
  const std::string doc = body();
  EXPECT_NE(doc.find("Cadeia de custódia dos dados"), std::string::npos);
  EXPECT_NE(doc.find(std::string(64, '1')), std::string::npos);
  EXPECT_NE(doc.find(std::string(64, '2')), std::string::npos);
  EXPECT_EQ(doc.find(std::string(64, '3')), std::string::npos);
}

// Lines of one report are gathered under its number in order of first appearance, and the repeated
// indexer 3 is told once. The link's own source is used only when there are no lines, and a fixed
// phrase stands in when that is empty too.
TEST_F(MoneyReportTest, SourcesGatherTheIndexersOfOneReport) {
  const auto a = person("A"), b = person("B");
  Link& l = makeLink(a, b, "pix", [](Link& l) {
    l.arrow = "fwd";
    l.src = "ignorada";
    l.tx = {TxLine{.v = 1, .h = "RIF nº 777 · idx 3 · com. 9001"}, TxLine{.v = 2, .h = "Extrato"},
            TxLine{.v = 3, .h = "RIF nº 777 · idx 10 · com. 9002"}, TxLine{.v = 4, .h = "RIF nº 777 · idx 3 · com. 9001"}};
  });
  EXPECT_EQ(mfSources(l), "RIF nº 777 (indexador 3, comunicação 9001; indexador 10, comunicação 9002); Extrato");
  l.tx.clear();
  EXPECT_EQ(mfSources(l), "ignorada");
  l.src.clear();
  EXPECT_EQ(mfSources(l), "sem fonte indicada");
}

// A line marked "com" covers a period without a known day. Mixed with an operation of 01/02/2025,
// the phrase takes the widest span, 01/01 to 31/03, and adds the remark that the day was not
// given.
TEST_F(MoneyReportTest, PeriodAndQuantityPhrases) {
  const TxLine op1{.d = "2025-02-01", .v = 1}, op2{.d = "2025-02-03", .v = 1},
      com{.d = "2025-01-01", .d2 = "2025-03-31", .dp = "com", .v = 1}, none{.v = 1};
  EXPECT_EQ(mfPeriodTxt({&op1}), "em 01/02/2025");
  EXPECT_EQ(mfPeriodTxt({&op1, &op2}), "entre 01/02/2025 a 03/02/2025");
  EXPECT_EQ(mfPeriodTxt({&op1, &com}), "no período de 01/01/2025 a 31/03/2025 (dia não informado na fonte)");
  EXPECT_EQ(mfPeriodTxt({&none}), "período não informado");
  const auto a = person("A"), b = person("B");
  Link& l = makeLink(a, b, "pix");
  // One line has a count and the other has none, so the known 2 can only be a minimum. With no
  // counts the quantity is unknown, and with both it is the sum, 2 + 3 = 5.
  l.tx = {TxLine{.v = 1, .n = 2, .h = "RIF nº 1 · idx 1 · com. 1"}, TxLine{.v = 1, .h = "RIF nº 1 · idx 1 · com. 1"}};
  EXPECT_EQ(mfQtyTxt(l), "em pelo menos 2 lançamento(s) (quantidade não informada em parte da fonte)");
  l.tx[0].n.reset();
  EXPECT_EQ(mfQtyTxt(l), "quantidade de lançamentos não informada na fonte");
  l.tx[0].n = 2;
  l.tx[1].n = 3;
  EXPECT_EQ(mfQtyTxt(l), "em 5 lançamento(s)");
}

// The link runs from the company to the person, yet the sentence keeps the person as its subject.
// The two calls also pass the ids in opposite orders, so neither the link's direction nor the
// argument order may decide who is the partner.
TEST_F(MoneyReportTest, PartnerSentenceNamesThePersonWhenTheCompanyComesFirst) {
  const auto co = makeEnt("empresa", "Beta Ltda").id, p = person("Ana", "529.982.247-25");
  makeLink(co, p, "socio", [](Link& l) { l.src = "RIF nº 9  (informações adicionais)"; });
  const MfRelIx ix = mfRelIx();
  const auto rels = mfRels(ix, p, co);
  ASSERT_EQ(rels.size(), 1u);
  EXPECT_EQ(rels[0], "Ana (CPF 529.982.247-25) [P-01] consta como sócio(a) de Beta Ltda [E-01] (RIF nº 9, texto das "
                     "informações adicionais)");
  // The anonymous switch is read when the sentence is made: the same index now gives codes without
  // names or CPF, and the source is withheld.
  S.anon = true;
  EXPECT_EQ(mfRels(ix, co, p)[0], "[P-01] consta como sócio(a) de [E-01] (fonte omitida)");
}

// --- The document -----------------------------------------------------------------

TEST_F(MoneyReportTest, EmptyHeaderGivesHighlightedPlaceholders) {
  // Fields with a default (city, post and gap) do not get a placeholder; they appear as ordinary
  // text. The raw XML is needed for the highlighting, the plain text for the line breaks around
  // the city and the signature.
  const auto t = person("T"), a = person("A");
  flow(t, a, 100);
  trace({t});
  const std::string doc = body();
  for (const char* ph : {"[número]", "[procedimento a preencher]", "[não informada — a confirmar]", "[a preencher]",
                         "[NOME DO SUBSCRITOR]", "[DELEGADO DESTINATÁRIO]", "[UNIDADE]"})
    EXPECT_TRUE(highlighted(doc, ph)) << ph;
  const std::string txt = plain(doc);
  EXPECT_NE(txt.find("\nSão Paulo, 31 de dezembro de 2025.\n"), std::string::npos);
  EXPECT_NE(txt.find("\nInvestigador de Polícia\n"), std::string::npos);
  EXPECT_NE(txt.find("Critério de alerta temporal: intervalo superior a 90 dias"), std::string::npos);
}

TEST_F(MoneyReportTest, FullHeaderInItsPlaces) {
  const auto t = person("T"), a = person("A");
  flow(t, a, 100);
  trace({t});
  const std::string txt =
      text("{\"num\":\"012/2026\",\"ip\":\"IP 2183405/2026\",\"portaria\":\"10/06/2026, fls. 12-13\",\"os\":\"OS 4\","
           "\"natureza\":\"art. 171 do CP\",\"cidade\":\"Campinas\",\"subscritor\":\"João Sá\",\"cargo\":\"Escrivão\","
           "\"destinatario\":\"Dra. Conceição Araújo\",\"unidade\":\"3ª DIG\",\"gap\":\"30\"}");
  // The addressee is put in capitals, accented letters included: "Conceição Araújo" must come out
  // as "CONCEIÇÃO ARAÚJO", which a byte-wise ASCII conversion would not do.
  for (const char* s : {"RELATÓRIO DE ANÁLISE FINANCEIRA N.º 012/2026\n",
                        "Referência: IP 2183405/2026 (Portaria: 10/06/2026, fls. 12-13)\n", "Ordem de Serviço: OS 4\n",
                        "Natureza: art. 171 do CP, em tese\n", "intervalo superior a 30 dias",
                        "Campinas, 31 de dezembro de 2025.\n", "João Sá\nEscrivão\n",
                        "AO EXCELENTÍSSIMO SENHOR DOUTOR\nDRA. CONCEIÇÃO ARAÚJO\nDELEGADO DE POLÍCIA\n3ª DIG\n"})
    EXPECT_NE(txt.find(s), std::string::npos) << s;
}

TEST_F(MoneyReportTest, TimeGapAboveTheLimitGetsANoteAndAnObservation) {
  const auto t = person("T"), a = person("A"), b = person("B");
  flow(t, a, 100, "2025-01-01", "2025-01-01");
  const auto child = flow(a, b, 50, "2025-04-11");  // 100 days later
  trace({t});
  std::string txt = text();
  EXPECT_NE(txt.find("S1.1: há intervalo de cerca de 100 dias entre o fim do fluxo anterior do caminho (01/01/2025) e "
                     "o início deste repasse (11/04/2025)."),
            std::string::npos);
  EXPECT_NE(txt.find("Observação: intervalo de cerca de 100 dias em relação ao fluxo anterior do caminho, acima do "
                     "limite de 90 dias"),
            std::string::npos);
  // From 1 January to 1 April 2025 is 31 + 28 + 31 = 90 days. A gap equal to the limit gives no
  // note, so the comparison is strictly greater. The path is not traced again; the new date is
  // read from the link.
  Lk(child)->d1 = "2025-04-01";  // 90 days
  txt = text();
  EXPECT_EQ(txt.find("há intervalo"), std::string::npos);
  EXPECT_EQ(txt.find("Observação: intervalo"), std::string::npos);
  // A repass that ends before the money arrived.
  Lk(child)->d1 = "2024-12-01";
  // With the repass now ending on 01/12/2024, a month before the money came in on 01/01/2025, the
  // report states the reversed order instead of a gap.
  EXPECT_NE(text().find("(até 01/12/2024) é anterior à entrada que o antecede no caminho (desde 01/01/2025)"),
            std::string::npos);
}

// The target has one flow each way, so a missing section can only come from the traced direction
// and not from a lack of data.
TEST_F(MoneyReportTest, OnlyTheTracedDirectionsAreTold) {
  const auto t = person("T"), a = person("A"), b = person("B");
  flow(t, a, 100);
  flow(b, t, 70);
  const struct {
    const char* dir;
    bool in, out;
  } cases[] = {{"out", false, true}, {"in", true, false}, {"both", true, true}};
  for (const auto& c : cases) {
    trace({t}, c.dir);
    const std::string txt = text();
    EXPECT_EQ(txt.find("De onde vieram os recursos") != std::string::npos, c.in) << c.dir;
    EXPECT_EQ(txt.find("Para onde foram os recursos") != std::string::npos, c.out) << c.dir;
  }
}

// Two roots pay here, the target T and its account K, so T's flows are S1.1 and S1.2 and K's is
// S2.1. Under A, the payments to X and Y take S1.1.1 and S1.1.2, and the one leaving through A's
// account AK goes on as S1.1.3 instead of starting a new count.
TEST_F(MoneyReportTest, BranchesOfTheTargetAndItsAccountAndAFarAccountContinueTheCount) {
  const auto t = person("T"), k = makeEnt("conta", "K").id, a = person("A"), b = person("B"), c = person("C");
  const auto ak = makeEnt("conta", "AK").id, x = person("X"), y = person("Y"), z = person("Z");
  own(t, k);
  flow(t, a, 500);
  flow(t, b, 300);
  flow(k, c, 200);
  own(a, ak);
  flow(a, x, 90);
  flow(a, y, 80);
  flow(ak, z, 70);
  trace({t});
  const std::string txt = text();
  // The leading line break restricts the count to the start of a paragraph, leaving out mentions
  // inside sentences. The space after the last dot keeps "S1.1. " from matching "S1.1.1. ".
  for (const char* n : {"\nS1.1. ", "\nS1.2. ", "\nS2.1. ", "\nS1.1.1. ", "\nS1.1.2. ", "\nS1.1.3. "})
    EXPECT_EQ(count(txt, n), 1u) << n;
  EXPECT_NE(txt.find("Ramo S1.1 — destino de 1º nível: A [P-02] (R$"), std::string::npos);
  EXPECT_NE(txt.find("\nS1.1.3. Consta o registro de fluxo de R$\u00A070,00"), std::string::npos);
  EXPECT_NE(txt.find("Contas vinculadas ao alvo por titularidade: K [C-01]."), std::string::npos);
}

TEST_F(MoneyReportTest, PagesTypedWithTheirPrefixShowItOnce) {
  const auto t = person("T"), a = person("A");
  const auto l = flow(t, a, 100);
  Lk(l)->fls = "FLS. 12-13";
  Lk(l)->src = "Extrato";
  trace({t});
  const std::string txt = text();
  EXPECT_NE(txt.find("Fonte: Extrato; fls. 12-13. Grau"), std::string::npos);
  EXPECT_NE(txt.find("|Extrato; fls. 12-13|"), std::string::npos);
  // One mention is in the flow's sentence and one in its row of the operations table. A third
  // would mean the pages were repeated somewhere.
  EXPECT_EQ(count(txt, "fls. 12-13"), 2u);
}

TEST_F(MoneyReportTest, OperationsTableShowsTheFirst1500) {
  const auto t = person("T"), a = person("A");
  makeLink(t, a, "pix", [](Link& l) {
    l.arrow = "fwd";
    // Amounts run upwards from 1 to 1600 on a single date, against the order in which the table
    // shows them, so the row O01 with 1.600,00 proves the sort and not the input order.
    for (int i = 0; i < 1600; ++i) l.tx.push_back(TxLine{.d = "2025-01-01", .v = 1.0 + i, .n = 1});
  });
  trace({t});
  const std::string doc = body();
  const std::size_t from = doc.find("5. OPERAÇÕES REGISTRADAS"), to = doc.find("6. OCORRÊNCIAS");
  // Counting rows between the two headings keeps the tables of other sections out; the extra row
  // is the header.
  EXPECT_EQ(count(doc.substr(from, to - from), "<w:tr>"), 1 + 1500u);
  const std::string txt = plain(doc);
  EXPECT_NE(txt.find("descritas no item 6. Exibidas 1.500 de 1.600 operações.\n"), std::string::npos);
  EXPECT_NE(txt.find("O1500 / S1|"), std::string::npos);
  EXPECT_NE(txt.find("O01 / S1|01/01/2025|"), std::string::npos);  // largest value first on a date
  EXPECT_NE(txt.find("|R$\u00A01.600,00 (1 lanç.)|"), std::string::npos);
}

TEST_F(MoneyReportTest, ReportLineWithoutCount) {
  const auto t = person("T"), a = person("A");
  makeLink(t, a, "pix", [](Link& l) {
    l.arrow = "fwd";
    // The line has a period and no count, so its row carries an asterisk on the dates and a short
    // remark beside the amount. The table shortens the source to "RIF 5", while the sentence
    // spells it out.
    l.tx = {TxLine{.d = "2025-01-01", .d2 = "2025-01-31", .dp = "com", .v = 10, .h = "RIF nº 5 · idx 1 · com. 7"}};
  });
  trace({t});
  const std::string txt = text();
  EXPECT_NE(txt.find("Consta o registro de fluxo de R$\u00A010,00, quantidade de lançamentos não informada na fonte,"),
            std::string::npos);
  EXPECT_NE(txt.find("|01/01/2025 a 31/01/2025 *|"), std::string::npos);
  EXPECT_NE(txt.find("R$\u00A010,00 (qtde não inf.)|"), std::string::npos);
  EXPECT_NE(txt.find("|RIF 5 · idx 1 · com. 7|"), std::string::npos);
  EXPECT_NE(txt.find("Fonte: RIF nº 5 (indexador 1, comunicação 7)."), std::string::npos);
}

TEST_F(MoneyReportTest, AnonymisedShowsCodesAndHidesSources) {
  const auto t = person("Tânia", "529.982.247-25"), a = person("Ana");
  const auto l = flow(t, a, 100);
  Lk(l)->src = "Extrato do Banco";
  makeLink(t, a, "socio", [](Link& l) { l.src = "Contrato social"; });
  trace({t});
  // Set after tracing, so the path is the same as in a named report and only the writing of it
  // changes.
  S.anon = true;
  const std::string txt = text();
  EXPECT_EQ(txt.find("Tânia"), std::string::npos);
  EXPECT_EQ(txt.find("529.982"), std::string::npos);
  EXPECT_EQ(txt.find("Extrato do Banco"), std::string::npos);
  EXPECT_EQ(txt.find("Contrato social"), std::string::npos);
  EXPECT_NE(txt.find("remetente [P-01] e como beneficiário [P-02]"), std::string::npos);
  EXPECT_NE(txt.find("Fonte: [omitida]."), std::string::npos);
  EXPECT_NE(txt.find("[P-01] consta como sócio(a) de [P-02] (fonte omitida)"), std::string::npos);
  EXPECT_NE(txt.find("(versão anonimizada)"), std::string::npos);
}

TEST_F(MoneyReportTest, AttentionBulletsKeepTheirCaps) {
  const auto t = person("T");
  // Nine flows reported by a debit in one communication and a credit in
  // another; both communications cite seven occurrences.
  RecordMap<RifCom> idx;
  RifCom rc;
  for (int i = 1; i <= 7; ++i) rc.ocos.push_back(Oco{std::to_string(100 + i), "texto " + std::to_string(i)});
  // The key joins report and indexer: "1/1" is what a line headed "RIF nº 1 · idx 1" refers to.
  idx.insert("1/1", rc);
  idx.insert("1/2", rc);
  S.P->rifIdx = std::make_shared<const RecordMap<RifCom>>(std::move(idx));
  std::vector<std::string> fars;
  for (int i = 0; i < 9; ++i) {
    const auto far = fars.emplace_back(person("F" + std::to_string(i)));
    makeLink(t, far, "pix", [](Link& l) {
      l.arrow = "fwd";
      // The same amount is a debit in one communication and a credit in the other, which is what
      // earns the flow its place in the bullet on summed communications.
      l.tx = {TxLine{.v = 5, .h = "RIF nº 1 · idx 1 · com. 1", .cd = "D"},
              TxLine{.v = 5, .h = "RIF nº 1 · idx 2 · com. 2", .cd = "C"}};
    });
  }
  trace({t});
  // Eleven entities receiving from three sources or more.
  S.money->conc.clear();
  // Each far entity receives from a single source, so the trace itself has no concentration to
  // report and the list is filled by hand. Nine people serve for eleven entries: the last two
  // repeat the first two.
  for (int i = 0; i < 11; ++i) S.money->conc.emplace_back(fars[i % 9], 3);
  const std::string txt = text();
  const std::size_t conc = txt.find("Pontos de concentração"), dup = txt.find("fluxo(s) somam comunicações"),
                    rep = txt.find("Ocorrências repetidas");
  ASSERT_NE(conc, std::string::npos);
  ASSERT_NE(dup, std::string::npos);
  ASSERT_NE(rep, std::string::npos);
  const auto line = [&](std::size_t at) { return txt.substr(at, txt.find('\n', at) - at); };
  // The caps cut what is listed: 10 of 11 concentrations, 8 of 9 flows and 6 of 7 repeated
  // occurrences. The total written in front of the flows still says 9.
  EXPECT_EQ(count(line(conc), " entradas"), 10u);
  EXPECT_EQ(line(dup - 2).substr(0, 2), "9 ");
  EXPECT_EQ(count(line(dup), " → "), 8u);
  EXPECT_NE(line(dup).find("(idx 1: R$\u00A05,00; idx 2: R$\u00A05,00)"), std::string::npos);
  EXPECT_EQ(count(line(rep), " em 2 comunicações"), 6u);
}

TEST_F(MoneyReportTest, BadInputStillGivesADocumentThatOpens) {
  // The explicit length must equal the literal's bytes: a smaller number would cut the text short,
  // a larger one would read beyond it.
  const std::string hostile = std::string("<&]]>\"\x02\xED\xA0\x80\xEF\xBF\xBE'", 14);
  const auto t = person(hostile), a = person("A"), gone = person("G");
  flow(t, a, 100, "nunca", "2025-13-45");
  const auto g = flow(a, gone, 5);
  makeLink(a, t, "pix", [&](Link& l) {
    l.arrow = "fwd";
    l.tx = {TxLine{.d = "2025-01-01", .v = 1, .h = "RIF nº 9 · idx 4 · com. 1"}};
  });
  RecordMap<RifCom> idx;
  RifCom rc;
  rc.ocos.push_back(Oco{"1", ""});
  // The value stored under "cred" is a JSON string where an amount is expected; the document must
  // not show it as NaN.
  rc.rest.more.push_back({"cred", "\"muito\"", ""});
  idx.insert("9/4", rc);
  S.P->rifIdx = std::make_shared<const RecordMap<RifCom>>(std::move(idx));
  trace({t}, "both");
  // The link and the entity are erased only after tracing, so S.money still holds ids that lead
  // nowhere. The report has to pass over them, which the check for "G [P-03]" confirms.
  S.P->links.erase(g);
  S.P->ents.erase(gone);
  S.P->name = hostile;
  // Each field is wrong in its own way: an object, a negative gap, a number and a null. Only the
  // number has a readable text, and it is expected on a line of its own.
  S.P->rel = "{\"num\":" + std::string("{\"a\":1}") + ",\"gap\":\"-30\",\"destinatario\":5,\"unidade\":null}";
  const std::string docx = viaDialog({{"subscritor", hostile}});
  ASSERT_FALSE(docx.empty());
  EXPECT_EQ(test::checkDocx(docx), std::vector<std::string>{});
  const std::string txt = plain(part(docx));
  EXPECT_EQ(txt.find("NaN"), std::string::npos);
  EXPECT_EQ(txt.find("G [P-03]"), std::string::npos);
  EXPECT_NE(txt.find("Comunicante: não informado; titular: titular não identificado; período comunicado: não "
                     "informado. Operações"),
            std::string::npos);
  EXPECT_NE(txt.find("\n5\n"), std::string::npos) << txt;  // the addressee stored as a number
  EXPECT_NE(txt.find("<&]]>\""), std::string::npos);  // the signatory typed
}

// Ownership links count as part of the path, so one link is enough for a report even though no
// money moves. Sections without data are still written, which keeps the numbering from 1 to 10
// unbroken.
TEST_F(MoneyReportTest, OwnershipOnlyPathWritesEverySection) {
  const auto t = person("T"), k = makeEnt("conta", "K").id;
  own(t, k);
  trace({t}, "both");
  ASSERT_EQ(S.money->L.size(), 1u);
  const std::string doc = body();
  const std::string txt = plain(doc);
  for (const char* s : {"1. OBJETO", "2. NOTA", "3. REPRESENTAÇÃO", "4. PERCURSO", "5. OPERAÇÕES", "6. OCORRÊNCIAS",
                        "7. SÍNTESE POR SALTO", "8. PONTOS", "9. QUADRO", "10. PROVIDÊNCIAS",
                        "Não há registro de fluxo de saída com sentido e valor para este alvo.",
                        "O caminho reúne 2 entidades e 0 fluxo(s) financeiro(s), além de 1 vínculo(s) de titularidade."})
    EXPECT_NE(txt.find(s), std::string::npos) << s;
  EXPECT_EQ(count(doc, "<w:tbl>"), 3u);  // operations, hops, persons: header rows only
  EXPECT_EQ(count(doc, "<w:tr>"), 3u);
}

// --- Dialog, state and package -----------------------------------------------------

TEST_F(MoneyReportTest, NoPathAsksToTraceFirst) {
  exportMoneyDOCX();
  EXPECT_EQ(toastText(), "<span>" + esc("Rode \"Seguir o dinheiro\" primeiro.") + "</span>");
  EXPECT_FALSE(S.overlay.modalOpen);
}

TEST_F(MoneyReportTest, DialogStoresTheHeaderTrimmedAndTheReportDownloads) {
  const auto t = person("T"), a = person("A");
  flow(t, a, 100);
  trace({t});
  S.P->name = "Operação Ágata";
  exportMoneyDOCX();
  const std::string card = fake.html["mcard"];
  for (const char* s : {"Relatório do caminho do dinheiro", "<b>[a preencher]</b>", "placeholder=\"ex.: 012/2026\"",
                        "value=\"São Paulo\"", "value=\"90\"", ">Cancelar</button>", ">Gerar Word</button>"})
    EXPECT_NE(card.find(s), std::string::npos) << s;
  // One input for each of the eleven text fields; modo, top and integral belong to the record but
  // are not edited here.
  EXPECT_EQ(count(card, "data-b=\"rel\""), 11u);
  click("dlgNo");
  const std::string docx = viaDialog({{"num", " 012/2026 "}, {"destinatario", "Dra. Conceição Araújo"}});
  EXPECT_EQ(readRel(S.P->rel).get("num"), "012/2026");
  EXPECT_EQ(S.undo.size(), 0u);  // not an edit of the map
  ASSERT_EQ(fake.downloads.size(), 1u);
  // The map's name goes into the file name in capitals, without accents and with underscores for
  // blanks; the date and time come from the fake clock.
  EXPECT_EQ(fake.downloads[0].name, "OPERACAO_AGATA_relatorio_analise_financeira_20251231_2100.docx");
  EXPECT_EQ(toastText(), "<span>Relatório exportado (Word).</span>");
  EXPECT_EQ(test::checkDocx(docx), std::vector<std::string>{});
  const std::string doc = part(docx);
  EXPECT_NE(doc.find("w:top=\"1418\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"708\" "
                     "w:footer=\"567\""),
            std::string::npos);
  EXPECT_NE(doc.find("<w:footerReference w:type=\"default\" r:id=\"rIdFt\"/>"), std::string::npos);
  // Word measures drawings in EMU, 635 to a twip, so a picture 9071 twips wide has an extent of
  // 5760085.
  EXPECT_NE(doc.find("<wp:extent cx=\"" + std::to_string(9071 * 635) + "\""), std::string::npos);
  EXPECT_NE(part(docx, "word/styles.xml").find("w:ascii=\"Times New Roman\""), std::string::npos);
  EXPECT_NE(plain(doc).find("DRA. CONCEIÇÃO ARAÚJO"), std::string::npos);
  // Saving is delayed; the clock has to move on before the stored project can contain the header.
  fake.advance(500);
  EXPECT_NE(fake.store["p1"].find("\"rel\":{\"num\":\"012/2026\""), std::string::npos);
  // Opened again, the dialog shows what was stored.
  exportMoneyDOCX();
  EXPECT_NE(fake.html["mcard"].find("value=\"012/2026\""), std::string::npos);
}

// The dialog can be reached by a button in the panel, by one in the banner and by an entry of the
// export dialog. The last exists only once that dialog is open, hence the extra click first.
TEST_F(MoneyReportTest, PanelBannerAndExportDialogOpenIt) {
  const auto t = person("T"), a = person("A");
  flow(t, a, 100);
  trace({t});
  S.panelTab = "anal";
  renderAll();
  const struct {
    const char* act;
    const char* target;
    bool viaExport;
  } cases[] = {{"", "mfDoc", false}, {"bnMoneyDoc", "", false}, {"xMoneyRep", "", true}};
  for (const auto& c : cases) {
    if (c.viaExport) click("btnExport", {}, "btnExport");
    click(c.act, {}, c.target);
    EXPECT_NE(fake.html["mcard"].find("<h2>Relatório do caminho do dinheiro</h2>"), std::string::npos)
        << c.act << c.target;
    click("dlgNo");
  }
}

// The header is stored after the rename was recorded, so undoing has to restore the old name
// without bringing back the header of that moment. Redoing must leave it alone as well.
TEST_F(MoneyReportTest, UndoAfterGeneratingKeepsTheHeader) {
  const auto t = person("T"), a = person("A");
  flow(t, a, 100);
  trace({t});
  mutate([] { S.P->name = "Renomeado"; });
  viaDialog({{"num", "5/2026"}});
  undo();
  EXPECT_EQ(S.P->name, "Caso");
  EXPECT_EQ(readRel(S.P->rel).get("num"), "5/2026");
  redo();
  EXPECT_EQ(readRel(S.P->rel).get("num"), "5/2026");
}

TEST_F(MoneyReportTest, GradesNamedAreThoseTheTraceUsed) {
  const auto t = person("T"), a = person("A");
  const auto l = flow(t, a, 100);
  Lk(l)->g = "poss";
  trace({t});
  // The report has to list the grades in force when the path was traced; reading the current
  // filter would drop "Possível" although a flow of that grade is in the report.
  S.filters.grades.erase("poss");  // unticked after tracing: no new trace
  const std::string txt = text();
  EXPECT_NE(txt.find("Graus de vínculo considerados: Confirmado, Provável, Possível, Pendente de confirmação, "
                     "Coincidência insuficiente."),
            std::string::npos);
  EXPECT_NE(txt.find("Grau do vínculo: Possível."), std::string::npos);
}

TEST_F(MoneyReportTest, StateChangedWhileThePictureIsDrawnDoesNotReachTheReport) {
  const auto t = person("Tânia"), a = person("Ana");
  flow(t, a, 100);
  trace({t});
  // Called without the dialog so that the picture request stays pending until settle(). What the
  // report needs from the map must be taken before that wait, since the changes below happen
  // during it.
  buildMoneyDOCX(readRel(std::nullopt));
  EXPECT_EQ(toastText(), "<span>Gerando o relatório…</span>");
  // Before the picture arrives the path is cleared and the map renamed.
  clearMoney();
  S.P->name = "Outro";
  S.P->ents.find(a)->label = "Bruna";
  fake.settle();
  ASSERT_EQ(fake.downloads.size(), 1u);
  const std::string txt = plain(part(fake.downloads[0].bytes));
  EXPECT_NE(txt.find("beneficiário Ana [P-02]"), std::string::npos);
  EXPECT_EQ(txt.find("Bruna"), std::string::npos);
  EXPECT_EQ(txt.find("Outro"), std::string::npos);
  // The file name, too, comes from the name the map had when the report was asked for.
  EXPECT_EQ(fake.downloads[0].name, "CASO_relatorio_analise_financeira_20251231_2100.docx");
}

}  // namespace
}  // namespace cv
