/*
 * Checks the texts that describe a link's transaction lines: instrument, debit or credit side,
 * dates, grouped detail and short summary, plus the report records behind a line. The fixture
 * makes an account holder and another party, because the side is derived from which end holds the
 * account. Tests fill a link's tx and call the functions on it; S takes part as well, with txF
 * narrowing the lines, anon replacing names by codes and P->rifIdx supplying the records.
 */
#include "core/txdetail.hpp"

#include <gtest/gtest.h>

#include "core/state.hpp"
#include "host/FakeHost.hpp"

namespace cv {
namespace {

struct TxDetailTest : ::testing::Test {
  FakeHost fake;
  Entity* holder = nullptr;
  Entity* other = nullptr;
  void SetUp() override {
    setHost(&fake);
    S = State{};
    S.P = std::make_unique<Project>(newProject());
    // The name is too long for the short texts, so their cut shows. The role stands in capitals
    // next to another one, so isTit has to look inside the list and ignore case.
    holder = &makeEnt("pessoa", "Maria Aparecida dos Santos Oliveira Pereira",
                      {{{"papelRif", "TITULAR; Remetente"}}});
    other = &makeEnt("empresa", "Beta Ltda");
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
};

// The origin text is written so that its communication key is "1/" plus idx. With cd left out, the
// side is not stated and must be derived.
TxLine rifLine(double v, std::string idx, std::string d, std::optional<std::string> cd = {}) {
  TxLine t;
  t.v = v;
  t.h = "RIF nº 1 · idx " + idx + " · com. 1" + idx;
  t.d = std::move(d);
  t.cd = std::move(cd);
  return t;
}

TEST_F(TxDetailTest, InstrumentOfALine) {
  // A set ins wins, even when empty. Without it, a report line is searched through q, and another
  // line through its text h. Whole words count, plurals included: "PIXS" matches and "PIXEL" does
  // not.
  const struct {
    std::optional<std::string> ins, q;
    const char* h;
    const char* out;
  } cases[] = {
      {{}, {}, "PIX RECEBIDO", "PIX"},
      {{}, {}, "DEPOSITO EM ESPECIE", "Espécie"},
      {{}, {}, "Depósito em espécie", "Espécie"},
      {{}, {}, "DEPÓSITO", "Depósito"},
      {{}, {}, "TED PIX", "PIX/TED/DOC"},  // table order, not text order
      {{}, {}, "PIXS e TEDS", "PIX/TED/DOC"},
      {{}, {}, "PIXEL", ""},  // a word, not a part of one
      {{}, {}, "TRANSFERENCIAS", "Transferência"},
      {{}, {}, "TEF 123", "Transferência"},
      {{}, {}, "saque boleto cheque bitcoin", "Saque/Boleto/Cheque"},  // the first three
      {{}, {}, "RIF nº 1 · idx 2 · PIX", ""},  // a report origin is not read
      {{}, "Recebimentos via PIX", "RIF nº 1 · idx 2", "PIX"},
      {"", {}, "PIX", ""},  // as read by the import, even empty
      {"Boleto", {}, "PIX", "Boleto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    TxLine t;
    t.ins = c.ins;
    t.q = c.q;
    t.h = c.h;
    EXPECT_EQ(txIns(t), c.out);
  }
}

TEST_F(TxDetailTest, KindFromInstrument) {
  // Two instruments together give the general kind. "TED/DOC" is one instrument despite its slash,
  // so splitting the text at slashes would choose wrongly; unknown or empty instruments also end
  // in "transf".
  EXPECT_EQ(finKindFromIns("PIX/TED/DOC"), "transf");
  EXPECT_EQ(finKindFromIns("TED/DOC"), "ted");
  EXPECT_EQ(finKindFromIns("Cheque"), "boleto");
  EXPECT_EQ(finKindFromIns("Espécie"), "deposito");
  EXPECT_EQ(finKindFromIns("Cripto"), "cripto");
  EXPECT_EQ(finKindFromIns("Carnê"), "transf");
  EXPECT_EQ(finKindFromIns(""), "transf");
}

TEST_F(TxDetailTest, RepairBringsReportLinksBackToFinancialKinds) {
  Link& one = makeLink(holder->id, other->id, "socio");
  one.tx = {rifLine(1, "1", "2025-01-01"), rifLine(2, "1", "2025-01-02")};
  // The two lines agree on PIX, one through ins and the other through q, so the link gets that
  // exact kind. Differing instruments, as in the next link, give "transf".
  one.tx[0].ins = "PIX";
  one.tx[1].q = "via PIX";
  Link& mixed = makeLink(holder->id, other->id, "ligacao");
  mixed.tx = {rifLine(1, "1", "2025-01-01"), rifLine(2, "1", "2025-01-02")};
  mixed.tx[0].ins = "PIX";
  mixed.tx[1].ins = "Saque";
  Link& statement = makeLink(holder->id, other->id, "outro");
  statement.tx = {rifLine(1, "1", "2025-01-01")};
  statement.tx.push_back(TxLine{.v = 5, .h = "PIX extrato"});
  Link& fin = makeLink(holder->id, other->id, "saque");
  // This kind is already financial, so it stays although the line names no instrument. The next
  // link has no lines to judge by and stays too.
  fin.tx = {rifLine(1, "1", "2025-01-01")};
  Link& bare = makeLink(holder->id, other->id, "parente");

  EXPECT_EQ(repairFinKinds(*S.P), 2);
  EXPECT_EQ(one.k, "pix");
  EXPECT_EQ(mixed.k, "transf");
  EXPECT_EQ(statement.k, "outro");  // not only report lines
  EXPECT_EQ(fin.k, "saque");
  EXPECT_EQ(bare.k, "parente");
}

TEST_F(TxDetailTest, DebitAndCreditInTheHoldersAccount) {
  EXPECT_TRUE(isTit(holder));
  EXPECT_FALSE(isTit(other));
  EXPECT_FALSE(isTit(nullptr));

  Link& out = makeLink(holder->id, other->id, "pix");
  const TxLine plain{.v = 1, .h = "x"};
  // The default arrow sends money from A to B. The holder is A, so the money leaves the holder's
  // account: a debit.
  CD r = txCD(out, plain);
  EXPECT_EQ(r.cd, "D");
  EXPECT_EQ(r.tit, holder->id);
  // The short form cuts the name to 30 characters, the ellipsis included.
  EXPECT_EQ(cdText(r, false), "Débito na conta de Maria Aparecida dos Santos Ol…");
  EXPECT_EQ(cdText(r, true), "Débito na conta de Maria Aparecida dos Santos Oliveira Pereira");

  out.arrow = "back";  // the money comes to the holder
  EXPECT_EQ(cdText(txCD(out, plain), true), "Crédito na conta de " + holder->label);
  out.arrow = "none";  // no direction: A to B
  EXPECT_EQ(txCD(out, plain).cd, "D");

  // Stated by the report: kept as stated.
  TxLine stated = plain;
  stated.cd = "C";
  // The stated side wins over the derived debit, and an id without an entity is shown as "?".
  stated.tit = "gone";
  EXPECT_EQ(cdText(txCD(out, stated), false), "Crédito na conta de ?");

  // With holders at both ends the money is a debit in one account and a credit in the other, and
  // the text names both.
  other->f.set("papelRif", "Titular");
  r = txCD(makeLink(holder->id, other->id, "pix"), plain);
  EXPECT_EQ(r.cd, "DC");
  S.anon = true;
  EXPECT_EQ(cdText(r, true), "Débito de P-01 / crédito de E-01");
  // Now neither end of this link holds the account, so no side can be derived and the text is
  // empty.
  other->f.set("papelRif", "Sacado");
  EXPECT_EQ(cdText(txCD(makeLink(other->id, other->id, "pix"), plain), true), "");
}

TEST_F(TxDetailTest, DateTexts) {
  auto text = [](std::vector<TxLine> lines) {
    // The pointers refer to the lambda's own copy of the lines, which lives until txDateText has
    // returned its text.
    std::vector<const TxLine*> ps;
    for (const auto& t : lines) ps.push_back(&t);
    return txDateText(ps);
  };
  // The second line ends on the day it starts, so alone it would be one date, not a range.
  TxLine a{.d = "2025-03-05"}, b{.d = "2025-01-02", .d2 = "2025-01-02"};
  EXPECT_EQ(text({a}), "05/03/2025");
  EXPECT_EQ(text({a, b}), "02/01/2025 a 05/03/2025");
  EXPECT_EQ(text({a, a}), "05/03/2025");
  // A span marked "com" is the period of the communication, so the text adds that the day is not
  // given. A span marked "op" gets no such note, and mixing the two drops it.
  TxLine com{.d = "2025-06-01", .d2 = "2026-03-31", .dp = "com"};
  EXPECT_EQ(text({com}), "período 01/06/2025 a 31/03/2026 · dia não informado");
  TxLine op{.d = "2025-06-01", .d2 = "2025-06-09", .dp = "op"};
  EXPECT_EQ(text({op}), "01/06/2025 a 09/06/2025");
  EXPECT_EQ(text({com, op}), "01/06/2025 a 31/03/2026");
  EXPECT_EQ(text({TxLine{.v = 1}}), "data não informada");
  EXPECT_EQ(fmtD2("2025-03-05"), "05/03/25");
  EXPECT_EQ(fmtD2(""), "");
}

TEST_F(TxDetailTest, DetailGroupsLargestFirst) {
  Link& l = makeLink(holder->id, other->id, "transf");
  EXPECT_TRUE(txDetail(l).empty());
  TxLine pix{.d = "2025-01-10", .v = 100, .h = "PIX ENVIADO"};
  TxLine ted{.d = "2025-01-11", .v = 900, .h = "TED ENVIADA"};
  TxLine semMeio{.v = 50, .h = "TARIFA"};
  // Lines are grouped by side and instrument and sorted by sum: TED 900, then the two PIX lines as
  // 200, then 50 without an instrument.
  l.tx = {pix, ted, pix, semMeio};
  // A group takes two lines, its heading and its dates. A limit of 3 thus holds one group and the
  // note on the two left out.
  EXPECT_EQ(txDetail(l, 3), (std::vector<std::string>{
                                "Débito na conta de Maria Aparecida dos Santos Ol… · TED/DOC · "
                                "R$\u00a0900,00",
                                "11/01/2025", "+2 grupo(s): ver painel do vínculo"}));
  const auto all = txDetail(l, 8, true);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[2], "Débito na conta de " + holder->label + " · PIX · R$\u00a0200,00 (2 lanç.)");
  EXPECT_EQ(all[3], "10/01/2025");
  EXPECT_EQ(all[4],
            "Débito na conta de " + holder->label + " · meio não informado · R$\u00a050,00");
  EXPECT_EQ(all[5], "data não informada");

  // With room for less than one group, one is shown and the rest counted.
  EXPECT_EQ(txDetail(l, 1).back(), "+2 grupo(s): ver painel do vínculo");

  // A single group shows no amount, and it keeps both its lines even under a limit of 1.
  l.tx = {pix};
  EXPECT_EQ(txDetail(l, 1).size(), 2u);
  EXPECT_EQ(txDetail(l),
            (std::vector<std::string>{"Débito na conta de Maria Aparecida dos Santos Ol… · PIX",
                                      "10/01/2025"}));
}

TEST_F(TxDetailTest, ShortSummaryAndDoubleCounting) {
  Link& l = makeLink(holder->id, other->id, "transf");
  // The same 1000 is stated as a debit in one communication and as a credit in another, so the
  // link's total may hold it twice. The summary's (+1) is the credit line, which its opening
  // "Débito · 01/03/25" does not cover.
  l.tx = {rifLine(1000, "1", "2025-03-01", "D"), rifLine(1000, "2", "2025-03-02", "C")};
  EXPECT_EQ(txShort(l), "Débito · 01/03/25 · idx 1, 2 (+1) · ⚠ 2 comunicações");
  const auto dup = dupCom(l);
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->n, 2);
  EXPECT_EQ(dup->per, (std::vector<std::pair<std::string, double>>{{"1/1", 1000}, {"1/2", 1000}}));

  // Under a filter only that communication counts.
  S.txF = "1/2";
  EXPECT_FALSE(dupCom(l));
  EXPECT_EQ(txShort(l), "Crédito · 02/03/25 · idx 2");
  S.txF.reset();

  // One communication, both sides: no double count.
  l.tx = {rifLine(1000, "1", "2025-03-01", "D"), rifLine(1000, "1", "2025-03-02", "C")};
  EXPECT_FALSE(dupCom(l));
  // Derived sides don't count: only what the report states.
  l.tx = {rifLine(1000, "1", "2025-03-01"), rifLine(1000, "2", "2025-03-02")};
  EXPECT_FALSE(dupCom(l));

  TxLine period = rifLine(5, "3", "2025-06-01");
  period.d2 = "2026-03-31";
  period.dp = "com";
  period.ins = "PIX";
  l.tx = {period};
  // The asterisk marks a span that is a communication's period.
  EXPECT_EQ(txShort(l), "Débito · PIX · 01/06/25 a 31/03/26* · idx 3");

  // Indexes are sorted as numbers and listed once: 2, 9, 10. Two are shown and "+1" stands for the
  // 10; sorted as text, 10 would come first.
  l.tx = {rifLine(1, "10", "2025-01-01"), rifLine(1, "9", "2025-01-01"),
          rifLine(1, "2", "2025-01-01"), rifLine(1, "9", "2025-01-01")};
  EXPECT_EQ(txShort(l), "Débito · 01/01/25 · idx 2, 9 +1");
  l.tx.clear();
  EXPECT_EQ(txShort(l), "");
}

TEST_F(TxDetailTest, ReportRecordsOfALine) {
  auto idx = std::make_shared<RecordMap<RifCom>>();
  RifCom com;
  // A code is read from the start of the text up to the bracket, after spaces. "IV-abcd" has too
  // many letters to be one, so that record, like the one without a bracket, falls back to its id.
  com.ocos = {Oco{.id = "1001", .t = "  III-b) Movimentação atípica"},
              Oco{.id = "7", .t = "Saques"}, Oco{.id = "8", .t = "IV-abcd) longo"},
              Oco{.id = "9", .t = "X-ab)"}};
  idx->insert("1/1", com);
  S.P->rifIdx = idx;
  const TxLine t = rifLine(1, "1", "2025-01-01");
  // The result points at the record inside the index, not at a copy, so it lasts no longer than
  // that index.
  ASSERT_EQ(rifIdxInfo(t), S.P->rifIdx->find("1/1"));
  const auto& ocos = txOcos(t);
  ASSERT_EQ(ocos.size(), 4u);
  EXPECT_EQ(ocoCode(ocos[0]), "III-b");
  EXPECT_EQ(ocoCode(ocos[1]), "7");
  EXPECT_EQ(ocoCode(ocos[2]), "8");
  EXPECT_EQ(ocoCode(ocos[3]), "X-ab");
  EXPECT_TRUE(txOcos(rifLine(1, "2", "2025-01-01")).empty());
  EXPECT_EQ(rifIdxInfo(TxLine{.h = "extrato"}), nullptr);

  // Entries end at semicolons and are trimmed, so the repeated Titular appears once. Keys are
  // compared whole: "1/1" must not pick up the role given for "1/10".
  holder->f.set("papelIdx", "1/1: Titular;1/1:  Titular ; 1/10: Remetente;\t1/1: Procurador");
  EXPECT_EQ(papelNoIdx(holder, "1/1"), "Titular, Procurador");
  EXPECT_EQ(papelNoIdx(holder, "1/10"), "Remetente");
  EXPECT_EQ(papelNoIdx(holder, ""), "");
  EXPECT_EQ(papelNoIdx(nullptr, "1/1"), "");
}

}  // namespace
}  // namespace cv
