/*
 * Builds the statements of two banks that name each other's account and drives them through
 * reading, checking, importing and the dialog. The reader turns file bytes into deliveries,
 * problems and refusals; the check derives findings and account totals from that result; the
 * import takes both and writes to the project in the shared state S. The bank 001 data has its
 * faults on fixed lines, so the tests expect exact line numbers, sums and counts, and a row moved
 * in the fixture breaks them. The dialog tests reach the same steps through clicks on a fake host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "host/FakeHost.hpp"
#include "simba/delivery.hpp"
#include "simba/import.hpp"
#include "ui/map_fixture.hpp"

namespace cv {
namespace {

using namespace simba_test;

const std::string kHolder = cpf(1), kCo = cpf(2), kAttorney = cpf(3), kAna = cpf(4), kPaula = cpf(5),
                  kBruno = cpf(6), kDario = cpf(7), kFirm = cnpj(1), kShop = cnpj(2);

// Two banks. Bank 001 holds the investigated account 12345 (a holder whose
// name is windows-1252, a co-holder, an attorney); bank 237 the account 777
// of a company, which pays into 12345 by PIX and receives from it.
Files bankA() {
  Files f;
  f.name = "CASO_001";
  f.agencias = agencia("001", "1234", "AGENCIA CENTRO", "CAMPINAS", "SP");
  f.contas = conta("001", "1234", "0000012345", "01012020");
  // Three zeros pad the CPF to 14 characters, and the reader must drop them. \xC3 is Ã in
  // windows-1252; the escape ends there because the O after it is not a hex digit.
  f.titulares = titular("001", "1234", "0000012345", "T", "1", "000" + kHolder, "JO\xC3O DA SILVA", "500000") +
                titular("001", "1234", "0000012345", "1", "1", kCo, "MARIA COTITULAR") +
                titular("001", "1234", "0000012345", "P", "1", kAttorney, "PEDRO PROCURADOR");
  // The saldo of E1 to E5 follows from the values, with E5 (nature *) changing nothing. E6 takes
  // 10000 from 500000 but states 480000, which is a break. E7 and E8 fit once swapped: 480000 +
  // 20000 = 500000, then 500000 - 5000 = 495000, from which E9 goes on to 494000. A row's position
  // here is the line number the tests expect.
  f.extrato =
      entry("E1", "001", "1234", "0000012345", "01032024", "DEPOSITO EM DINHEIRO", "220", "1000000", "C", "1000000") +
      entry("E2", "001", "1234", "0000012345", "05032024", "PIX ENVIADO", "120", "150000", "D", "850000") +
      entry("E3", "001", "1234", "0000012345", "06032024", "TED ENVIADA", "120", "300000", "D", "550000") +
      entry("E4", "001", "1234", "0000012345", "07032024", "CHEQUE COMPENSADO", "101", "50000", "D", "500000", "555") +
      entry("E5", "001", "1234", "0000012345", "07032024", "BLOQUEIO JUDICIAL", "105", "2000", "*", "500000") +
      entry("E6", "001", "1234", "0000012345", "08032024", "SAQUE", "114", "10000", "D", "480000") +
      // Listed out of order: the credit came first that day.
      entry("E7", "001", "1234", "0000012345", "09032024", "PAGAMENTO BOLETO", "112", "5000", "D", "495000") +
      entry("E8", "001", "1234", "0000012345", "09032024", "PIX RECEBIDO", "209", "20000", "C", "500000") +
      entry("E9", "001", "1234", "0000012345", "10032024", "TARIFA", "105", "1000", "D", "494000") +
      // Unreadable lines: a field short, an impossible date, a negative amount.
      rec({"E10", "001", "1234", "0000012345", "1", "11032024", "1", "X", "1", "1", "D", "1", "C"}) +
      entry("E11", "001", "1234", "0000012345", "31022024", "X", "1", "100", "D", "1") +
      entry("E12", "001", "1234", "0000012345", "12032024", "X", "1", "-100", "D", "1") +
      entry("E2", "001", "1234", "0000012345", "13032024", "PIX REPETIDO", "120", "7", "D", "498993");
  // Rows point to entries by key. E3 is split into three rows of 100000; O6 has its own document
  // number, 777, where E4 says 555; the second O9 repeats a key; O10 points to E99, which no entry
  // has; O11 gives 900 of E9's 1000 and a CPF whose check digits do not match.
  f.od = od("O1", "E1", "1000000", "001", "9999", "999999999", "1", kAna, "ANA DEPOSITANTE", "NAO-CORRENTISTA") +
         od("O2", "E2", "150000", "237", "0001", "00777", "2", kFirm, "FIRMA EXEMPLO LTDA") +
         od("O3", "E3", "100000", "", "", "", "1", kAna, "ANA DEPOSITANTE") +
         od("O4", "E3", "100000", "", "", "", "2", kShop, "LOJA FICTICIA ME") +
         od("O5", "E3", "100000", "", "", "", "", "", "CARLOS SEM DOCUMENTO") +
         od("O6", "E4", "50000", "", "", "", "1", kPaula, "PAULA BENEFICIARIA", "", "BRUNO ENDOSSANTE", kBruno, "777") +
         od("O7", "E6", "10000", "", "", "", "1", kHolder, "JOAO DA SILVA") +
         od("O8", "E7", "5000", "", "", "", "2", kShop, "LOJA FICTICIA ME") +
         od("O9", "E8", "20000", "", "", "", "1", kDario, "DARIO PAGADOR") +
         od("O9", "E8", "20000", "", "", "", "1", kDario, "DARIO PAGADOR") +
         od("O10", "E99", "700", "", "", "", "1", kDario, "DARIO PAGADOR") +
         od("O11", "E9", "900", "", "", "", "1", "12345678900", "BANCO TARIFADOR");
  return f;
}

Files bankB() {
  Files f;
  f.name = "caso_237";
  // The account is 777 here and 00777 in O2, and P1 writes agency 1234 as 01234: the import must
  // see the same accounts despite the zeros.
  f.contas = conta("237", "0001", "777", "01012023");
  f.titulares = titular("237", "0001", "777", "T", "2", kFirm, "FIRMA EXEMPLO LTDA");
  f.extrato = entry("K1", "237", "0001", "777", "05032024", "PIX RECEBIDO", "209", "150000", "C", "150000") +
              entry("K2", "237", "0001", "777", "06032024", "PIX ENVIADO", "120", "40000", "D", "110000");
  f.od = od("P1", "K1", "150000", "001", "01234", "12345", "1", kHolder, "JOAO DA SILVA") +
         od("P2", "K2", "40000", "001", "1234", "12345", "1", kHolder, "JOAO DA SILVA");
  return f;
}

std::vector<SimbaFile> twoBanks() {
  auto files = bankA().all();
  for (auto& f : bankB().all()) files.push_back(std::move(f));
  return files;
}

// --- Reading ---------------------------------------------------------------------

TEST(SimbaValues, CentsAndDaysAsTheLayoutWritesThem) {
  struct Case {
    std::string_view in;
    std::optional<long long> cents;
    std::optional<std::string> day;
  };
  // One text goes through both parsers, so a date is also an amount: 29022024 is a leap day and
  // 29022024 cents, while 29022023 is just an amount. A sign, separators or an empty text give no
  // amount. 1234567890123456789 would fit a long long, yet it must be refused, so the parser's
  // limit lies lower.
  const Case cases[] = {{"12345", 12345, std::nullopt},   {"00000000", 0, std::nullopt},
                        {"-100", std::nullopt, std::nullopt}, {"1.234,56", std::nullopt, std::nullopt},
                        {"", std::nullopt, std::nullopt},     {"29022024", 29022024, "2024-02-29"},
                        {"29022023", 29022023, std::nullopt}, {"31042024", 31042024, std::nullopt},
                        {"01132024", 1132024, std::nullopt},  {"1234567890123456789", std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(simbaCents(c.in), c.cents) << c.in;
    EXPECT_EQ(simbaDate(c.in), c.day) << c.in;
  }
  // The kind comes from the end of the name before .txt, in upper or lower case and after a
  // folder; a bank code is padded to three digits.
  EXPECT_EQ(simbaKindOf("x/Caso_1_origem_destino.TXT"), SimbaKind::od);
  EXPECT_EQ(simbaKindOf("CASO_CONTAS.txt"), SimbaKind::contas);
  EXPECT_EQ(simbaKindOf("CASO_CONTAS.csv"), std::nullopt);
  EXPECT_EQ(simbaBank("1"), "001");
}

TEST(SimbaReader, DeliveriesAreGroupedByNameAndBadLinesNamed) {
  const SimbaRead r = readSimba(twoBanks());
  ASSERT_EQ(r.deliveries.size(), 2u);
  EXPECT_TRUE(r.refused.empty());
  const SimbaDelivery& a = r.deliveries[0];
  EXPECT_EQ(a.name, "CASO_001");
  EXPECT_EQ(a.files.size(), 5u);
  EXPECT_EQ(a.entries.size(), 10u);  // 13 lines, 3 unreadable
  EXPECT_EQ(a.titulares[0].nome, "JOÃO DA SILVA");
  EXPECT_EQ(a.titulares[0].doc, kHolder);  // the CPF's padding zeros dropped
  EXPECT_EQ(a.titulares[0].renda, 500000);
  ASSERT_EQ(r.problems.size(), 3u);
  std::vector<std::pair<std::size_t, std::string>> lines;
  for (const SimbaProblem& p : r.problems) {
    EXPECT_EQ(p.file, "CASO_001_EXTRATO.txt");
    lines.emplace_back(p.line, p.why);
  }
  EXPECT_EQ(lines[0].first, 10u);
  EXPECT_EQ(lines[0].second, "linha com 13 campos (esperados 14)");
  EXPECT_EQ(lines[1].first, 11u);
  EXPECT_NE(lines[1].second.find("data impossível em DATA_LANCAMENTO"), std::string::npos);
  EXPECT_EQ(lines[2].first, 12u);
  EXPECT_NE(lines[2].second.find("valor ilegível em VALOR_LANCAMENTO"), std::string::npos);
  // The pick order does not matter.
  auto files = twoBanks();
  // Bank 237 has two entries, so ten in the first delivery show that bank 001 still comes first
  // when its files are given last.
  std::reverse(files.begin(), files.end());
  EXPECT_EQ(readSimba(files).deliveries[0].entries.size(), 10u);
}

TEST(SimbaReader, BadFilesRefuseTheirDeliveryWhole) {
  Files good = bankB();
  struct Case {
    const char* what;
    std::vector<SimbaFile> files;
    std::string why;
  };
  // Swaps one file of the delivery: the one of the same kind as extra goes out and extra comes in,
  // so that no case fails merely for a repeated kind. extra is moved last because the erase still
  // reads its name.
  auto with = [&](SimbaFile extra) {
    auto files = good.all();
    files.erase(std::remove_if(files.begin(), files.end(), [&](const SimbaFile& f) {
                  return simbaKindOf(f.name) == simbaKindOf(extra.name);
                }),
                files.end());
    files.push_back(std::move(extra));
    return files;
  };
  auto noContas = good;
  noContas.contas.clear();
  // The PNG text needs its explicit length of 9, as a string made from the literal alone would
  // stop at the first NUL. nullopt means there are no bytes: with a size of 2 GB the reason given
  // must be the size, with 10 bytes the failed read.
  const Case cases[] = {
      {"other layout", with({"caso_237_EXTRATO.txt", std::string("Nome;Valor\r\nAna;10\r\nBia;20\r\n"), 0}),
       "não está no leiaute SIMBA"},
      {"binary", with({"caso_237_EXTRATO.txt", std::string("\x89PNG\r\n\0\0\0", 9), 0}), "não é texto"},
      {"too large", with({"caso_237_EXTRATO.txt", std::nullopt, 2.0 * 1024 * 1024 * 1024}), "grande demais"},
      {"unreadable", with({"caso_237_TITULARES.txt", std::nullopt, 10}), "não foi possível ler"},
      {"no accounts", noContas.all(), "EXTRATO sem o arquivo CONTAS"},
  };
  for (const Case& c : cases) {
    const SimbaRead r = readSimba(c.files);
    EXPECT_TRUE(r.deliveries.empty()) << c.what;
    // One bad file takes the rest of its delivery with it, so all the files passed in are refused,
    // though the reason need appear on just one of them.
    EXPECT_EQ(r.refused.size(), c.files.size()) << c.what;  // every file named
    const bool said = std::any_of(r.refused.begin(), r.refused.end(),
                                  [&](const auto& x) { return x.second.find(c.why) != std::string::npos; });
    EXPECT_TRUE(said) << c.what;
  }
  // A second copy of a kind is named and leaves the delivery whole.
  auto twice = good.all();
  twice.push_back({"caso_237_CONTAS_.txt", good.contas, 0});
  twice.push_back({"caso_237__CONTAS.txt", good.contas, 0});
  const SimbaRead r = readSimba(twice);
  EXPECT_EQ(r.deliveries.size(), 1u);
  EXPECT_EQ(r.refused.size(), 2u);  // one foreign name, one second CONTAS
}

// --- Checking ------------------------------------------------------------------------

TEST(SimbaCheck, FindingsNameFileAndLine) {
  const SimbaRead r = readSimba(twoBanks());
  const SimbaCheck c = simbaCheck(r);
  std::vector<std::string> got;
  // Joined into one string so that a finding is matched exactly, whatever the order of the
  // findings.
  for (const SimbaFinding& f : c.findings) got.push_back(f.what + " @" + f.file + ":" + std::to_string(f.line));
  const std::string ex = "CASO_001_EXTRATO.txt:", od = "CASO_001_ORIGEM_DESTINO.txt:";
  for (const std::string& want : {
           "Linha não lida @" + ex + "10",
           "Chave repetida @" + ex + "13",
           "Chave repetida @" + od + "10",
           "ORIGEM_DESTINO sem lançamento @" + od + "11",
           "Lançamento sem efeito no saldo (*) @" + ex + "5",
           "Quebra de saldo @" + ex + "6",
           "Quebra de saldo explicada pela ordem do dia @" + ex + "7",
       })
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want;
  // Invalid document, and the sums of E9 (900 of 1000).
  EXPECT_NE(std::find(got.begin(), got.end(), "CPF/CNPJ inválido @" + od + "12"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "Soma de ORIGEM_DESTINO diferente do lançamento @" + ex + "9"),
            got.end());
  // Each break is named once; the delivery of bank 237 is clean.
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& s) { return s.starts_with("Quebra"); }), 2);
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& s) { return s.find("caso_237") != s.npos; }), 0);
  ASSERT_EQ(c.accounts.size(), 2u);
  const SimbaAccRow& a = c.accounts[0];
  EXPECT_EQ(a.conta, "0000012345");
  // Ten entries were read; without the repeated E2 and the neutral E5, eight remain. The debits
  // are 150000 + 300000 + 50000 + 10000 + 5000 + 1000 = 516000, without the 7 of the repeated E2;
  // the credits are 1000000 + 20000.
  EXPECT_EQ(a.entries, 8);
  EXPECT_EQ(a.neutral, 1);
  EXPECT_EQ(a.cred, 1020000);
  EXPECT_EQ(a.deb, 516000);
  EXPECT_EQ(a.d1, "2024-03-01");
  EXPECT_EQ(a.d2, "2024-03-10");
  // The CSV carries the accounts and every finding.
  const auto rows = simbaCheckRows(c);
  // The 1 is the header row, so rows[1] is the first account; its credits of 1020000 cents are
  // written as 10200 reais.
  EXPECT_EQ(rows.size(), 1 + c.accounts.size() + c.findings.size());
  EXPECT_EQ(rows[1][7], "10200");
}

TEST(SimbaCheck, EntriesOutsideTheOpenPeriod) {
  Files f = bankB();
  // K1, of 5 March, falls one day before the opening. K2, of 6 March, is on the opening day itself
  // and must pass, so that day counts as inside.
  f.contas = conta("237", "0001", "777", "06032024", "30032024");
  const SimbaRead r = readSimba(f.all());
  const SimbaCheck c = simbaCheck(r);
  ASSERT_EQ(c.findings.size(), 1u);
  EXPECT_EQ(c.findings[0].what, "Lançamento fora do período da conta");
  EXPECT_EQ(c.findings[0].line, 1u);
  EXPECT_EQ(c.findings[0].text, "lançamento de 05/03/2024; conta aberta em 06/03/2024, encerrada em 30/03/2024");
}

// --- Importing -------------------------------------------------------------------------

struct SimbaImport : MapTest {
  // The import gets the check made from the same read result. An empty return means that nothing
  // was imported.
  std::optional<TStats> run(const std::vector<SimbaFile>& files) {
    const SimbaRead r = readSimba(files);
    return simbaImport(r, simbaCheck(r));
  }
  // Goes by identity key and not by label, so JOAO and JOÃO with one CPF are one entity. Null if
  // there is none.
  Entity* byKey(const std::string& key) {
    for (Entity* e : ents())
      if (entKey(*e) == key) return e;
    return nullptr;
  }
  Entity* byLabel(std::string_view label) {
    for (Entity* e : ents())
      if (e->label == label) return e;
    return nullptr;
  }
  // Direction counts: a link from b to a is no match, so a payment drawn the wrong way round makes
  // the test fail.
  Link* between(const Entity* a, const Entity* b, std::string_view k) {
    for (Link* l : links())
      if (l->a == a->id && l->b == b->id && l->k == k) return l;
    return nullptr;
  }
};

TEST_F(SimbaImport, AccountsHoldersAndFlowsReachTheMap) {
  const auto st = run(twoBanks());
  ASSERT_TRUE(st);
  Entity* acc = byKey("conta:001|1234|12345");
  Entity* firmAcc = byKey("conta:237|1|777");
  Entity* holder = byKey("cpf:" + kHolder);
  Entity* firm = byKey("cnpj:" + kFirm);
  ASSERT_TRUE(acc && firmAcc && holder && firm);
  // One account each, whatever the zeros; none for the non-client.
  const auto all = ents();
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Entity* e) { return e->t == "conta"; }), 2);
  EXPECT_EQ(acc->f.get("agLocal"), "AGENCIA CENTRO · 1234 · CAMPINAS/SP");
  EXPECT_EQ(acc->f.get("tipo"), "Conta corrente");
  EXPECT_EQ(acc->f.get("abertura"), "01/01/2020");
  EXPECT_EQ(holder->label, "JOÃO DA SILVA");
  EXPECT_EQ(holder->f.get("renda"), "5.000");
  EXPECT_EQ(holder->f.get("cidade"), "CAMPINAS/SP");
  EXPECT_EQ(holder->f.get("rg"), "RG 1234567");
  // Holders and the attorney, with the relation in the note.
  Link* own = between(holder, acc, "titular");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->note, "Titular (T) · desde 01/01/2020 · pessoa investigada");
  ASSERT_TRUE(between(byKey("cpf:" + kCo), acc, "titular"));
  ASSERT_TRUE(between(byKey("cpf:" + kAttorney), acc, "procurador"));
  ASSERT_TRUE(between(firm, firmAcc, "titular"));
  // PIX from the account to the company's account, from both banks' files.
  Link* pix = between(acc, firmAcc, "pix");
  ASSERT_TRUE(pix);
  // E2 is the debit at one bank and K1 the credit at the other; both must become lines on the one
  // link from payer to payee. Bank 001's delivery comes first, so tx[0] is its debit.
  ASSERT_EQ(pix->tx.size(), 2u);  // the same PIX as each bank wrote it
  EXPECT_EQ(pix->arrow, "fwd");
  const TxLine& t = pix->tx[0];
  EXPECT_EQ(t.d, "2024-03-05");
  EXPECT_DOUBLE_EQ(t.v, 1500);
  EXPECT_EQ(t.cd, "D");
  EXPECT_EQ(t.tit, holder->id);
  EXPECT_EQ(t.ins, "PIX");
  EXPECT_EQ(t.h, "PIX ENVIADO · doc. 100");
  ASSERT_TRUE(t.q);
  EXPECT_TRUE(t.q->starts_with("CASO_001_EXTRATO.txt, linha 2: E2 | 001 | 1234 | 0000012345"));
  EXPECT_NE(t.q->find("\nCASO_001_ORIGEM_DESTINO.txt, linha 2: O2 | E2 | 150000"), std::string::npos);
  // The entry split in three: three links, one line each, adding up.
  double split = 0;
  // E3 is the third line of bank 001's statement, and bank 237's has two lines, so the search
  // finds just the parts of E3: three of 1000 reais.
  for (const Link* l : links())
    for (const TxLine& x : l->tx)
      if (x.q && x.q->find("linha 3: E3") != std::string::npos) split += x.v;
  EXPECT_DOUBLE_EQ(split, 3000);
  ASSERT_TRUE(byLabel("CARLOS SEM DOCUMENTO"));
  // The non-client depositor is a person paying into the account.
  Link* dep = between(byKey("cpf:" + kAna), acc, "deposito");
  ASSERT_TRUE(dep);
  EXPECT_DOUBLE_EQ(dep->tx.at(0).v, 10000);
  EXPECT_EQ(dep->tx.at(0).cd, "C");
  // The cheque: paid to Paula, endorsed by Bruno.
  Entity* paula = byKey("cpf:" + kPaula);
  Link* cheque = between(acc, paula, "boleto");
  ASSERT_TRUE(cheque);
  // The number is O6's own 777, not E4's 555. O2 has no number, which is why the PIX above shows
  // the 100 of its entry E2.
  EXPECT_EQ(cheque->tx.at(0).h, "CHEQUE COMPENSADO · doc. 777 · endosso: BRUNO ENDOSSANTE");
  Link* endorsed = between(byKey("cpf:" + kBruno), paula, "outro");
  ASSERT_TRUE(endorsed);
  EXPECT_EQ(endorsed->lab, "Endosso de cheque");
  // The "*" entry moves nothing.
  for (const Link* l : links())
    for (const TxLine& x : l->tx) EXPECT_EQ(x.q->find("BLOQUEIO"), std::string::npos);
  // Bank 001's twelve ORIGEM_DESTINO rows less the repeated O9 and the orphan O10 give ten, and P1
  // and P2 make twelve; the endorsement is not in the count.
  EXPECT_EQ(st->t, 12);
}

TEST_F(SimbaImport, ReimportAddsNothingAndUndoRemovesAll) {
  const std::size_t steps = S.undo.size();
  ASSERT_TRUE(run(twoBanks()));
  EXPECT_EQ(S.undo.size(), steps + 1);
  const std::size_t nE = S.P->ents.size(), nL = S.P->links.size();
  auto files = twoBanks();
  std::reverse(files.begin(), files.end());
  const auto again = run(files);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->n, 0);
  EXPECT_EQ(again->k, 0);
  EXPECT_EQ(again->t, 0);
  // All twelve lines of the first run now count as repeated, although the files came in reverse
  // order.
  EXPECT_EQ(again->r, 12);
  EXPECT_EQ(S.P->ents.size(), nE);
  EXPECT_EQ(S.P->links.size(), nL);
  EXPECT_EQ(simbaToast(*again), "Nada novo: esta entrega já foi importada (12 lançamento(s) repetido(s) ignorado(s)).");
  undo();
  undo();
  EXPECT_EQ(S.P->ents.size(), 0u);
  EXPECT_EQ(S.P->links.size(), 0u);
}

// An account number without a digit but zeros gives no identity key; a
// second import still finds the account the first one made.
TEST_F(SimbaImport, AnAccountWithoutAnIdentityIsNotMadeTwice) {
  for (const char* number : {"0000", "0\xFF\xFF"}) {
    SCOPED_TRACE(number);
    // A new project for each number; otherwise the second round would start with the first round's
    // account on the map and the count of one would prove nothing.
    S.P = std::make_shared<Project>(newProject("Caso"));
    Files d{.name = "B1", .contas = rec({"001", "1234", number, "1", "01012020", "", "1"})};
    ASSERT_TRUE(run(d.all()));
    const std::size_t n = S.P->ents.size();
    ASSERT_EQ(n, 1u);
    const auto again = run(d.all());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->n, 0);
    EXPECT_EQ(S.P->ents.size(), n);
  }
}

TEST_F(SimbaImport, EachFileOfADeliveryIsLoggedWithWhatTheDeliveryGave) {
  auto files = twoBanks();
  // 64 characters of one letter, a for the first file to i for the ninth, give each file a hash of
  // its own.
  for (SimbaFile& f : files) f.sha = std::string(64, 'a' + static_cast<char>(&f - files.data()));
  const auto st = run(files);
  ASSERT_TRUE(st);
  ASSERT_EQ(S.P->cust.size(), files.size());  // bank 001's five files, then bank 237's four
  for (const CustEntry& c : S.P->cust) EXPECT_EQ(c.k, "simba");
  EXPECT_EQ(S.P->cust[4].ln, S.P->cust[0].ln);
  // A line names the files of its own delivery, and every line is counted once.
  std::map<std::string, double> byOrg;
  for (const Link& l : S.P->links)
    for (const TxLine& t : l.tx) ++byOrg[t.org];
  // ln is the total of a delivery, repeated on each of its files, so it is compared through the
  // first file alone: index 0 for bank 001, index 5 for bank 237. org lists the log ids of the
  // files behind a line.
  EXPECT_EQ(byOrg, (std::map<std::string, double>{{"c1 c2 c3 c4 c5", S.P->cust[0].ln}, {"c6 c7 c8 c9", S.P->cust[5].ln}}));
  // Again: entries that point at the first ones and say the lines were skipped.
  run(files);
  ASSERT_EQ(S.P->cust.size(), 2 * files.size());
  // back() is the ninth file of the second run; its counterpart is the ninth of the first, at
  // index 8.
  EXPECT_EQ(S.P->cust.back().dup, std::optional<std::string>(S.P->cust[files.size() - 1].id));
  EXPECT_EQ(S.P->cust.back().ln, 0);
  EXPECT_GT(S.P->cust.back().rp, 0);
}

TEST_F(SimbaImport, NothingReadNothingWritten) {
  const std::size_t steps = S.undo.size();
  // The name fits a kind but the text does not fit the layout, so the import returns empty and
  // leaves no undo step.
  EXPECT_FALSE(run({{"x_EXTRATO.txt", std::string("lixo"), 0}}));
  EXPECT_EQ(S.undo.size(), steps);
  EXPECT_EQ(S.P->ents.size(), 0u);
}

// --- The dialog ----------------------------------------------------------------------------

struct SimbaDlg : SimbaImport {
  std::vector<SimbaFile> files;
  void SetUp() override {
    SimbaImport::SetUp();
    // Plays the file picker: it replies with a JSON list of names and sizes, and the content is
    // then asked for by index, so files must keep its order between the two hooks.
    fake.onPick = [this](std::string_view accept, bool multiple) {
      EXPECT_EQ(accept, ".txt");
      EXPECT_TRUE(multiple);
      std::string list = "[";
      for (const auto& f : files)
        list += std::string(list.size() > 1 ? "," : "") + "{\"name\":\"" + f.name +
                "\",\"size\":" + numText(f.size) + "}";
      return Reply{true, list + "]", {}};
    };
    fake.onReadFile = [this](int i) {
      const auto& f = files.at(static_cast<std::size_t>(i));
      EXPECT_LE(f.size, kSimbaMaxBytes) << "a file above the limit is never read";
      return f.bytes ? Reply{true, *f.bytes, {}} : Reply{false, {}, "NotReadableError"};
    };
  }
  void click(std::string act, std::string target = {}) {
    Event e;
    e.type = "click";
    e.act = std::move(act);
    e.target = std::move(target);
    dispatch(e);
    // Lets the fake host deliver its pending replies; without it the assertions could see the card
    // from before the pick or the read.
    fake.settle();
  }
  // A failed ASSERT in here leaves this helper, not the test, so the test's own checks still run.
  void choose() {
    click("", "btnImport");
    ASSERT_NE(fake.html["mcard"].find("Sigilo bancário (SIMBA)"), std::string::npos);
    click("impSimba");
    click("simbaPick");
  }
};

TEST_F(SimbaDlg, PickedFilesAreCheckedImportedAndReported) {
  files = twoBanks();
  choose();
  std::string card = fake.html["mcard"];
  ASSERT_NE(card.find("conferência antes de gravar"), std::string::npos);
  EXPECT_NE(card.find("Entrega CASO_001"), std::string::npos);
  EXPECT_NE(card.find("Quebra de saldo"), std::string::npos);
  // The card at this stage is a preview: nothing reaches the map until simbaGo.
  EXPECT_EQ(S.P->ents.size(), 0u);
  click("simbaGo");
  EXPECT_GT(S.P->ents.size(), 0u);
  EXPECT_NE(fake.html["toast"].find("Importado: "), std::string::npos);
  card = fake.html["mcard"];
  EXPECT_NE(card.find("Conferência da importação"), std::string::npos);
  click("simbaCsv");
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_TRUE(fake.downloads[0].name.starts_with("SIMBA_conferencia_"));
  EXPECT_NE(fake.downloads[0].bytes.find("Achado;;;;;;;;;;CASO_001_EXTRATO.txt;6;Quebra de saldo;"),
            std::string::npos);
}

TEST_F(SimbaDlg, AnUnusableDeliveryIsRefusedWithItsReason) {
  files = bankB().all();
  // bankB has no AGENCIAS, so index 0 is CONTAS. Its bytes are dropped too: the size alone must
  // give the reason, and the read hook fails the test if it is asked for this file.
  files[0].size = 3.0 * 1024 * 1024 * 1024;
  files[0].bytes.reset();
  choose();
  const std::string& card = fake.html["mcard"];
  EXPECT_NE(card.find("Nenhuma entrega pôde ser lida: nada será importado."), std::string::npos);
  EXPECT_NE(card.find("arquivo grande demais (mais de 512 MB)"), std::string::npos);
  EXPECT_NE(card.find("data-act=\"simbaGo\" disabled"), std::string::npos);
  // The event is dispatched directly and gets past the disabled button, so the action itself must
  // do nothing without a usable delivery.
  click("simbaGo");
  EXPECT_EQ(S.P->ents.size(), 0u);
}

}  // namespace
}  // namespace cv
