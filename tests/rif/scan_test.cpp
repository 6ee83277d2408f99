/*
 * Compares the quick ways of reading a report's text with the plain ones, which serve as the
 * reference. The first test sets the scan of Text against plainAll, pattern by pattern; the second
 * sets read, which makes both readings at once, against extract and cadastro run separately. Both
 * take fixtures and texts from madeText under fixed seeds, so a failure can be repeated. The last
 * test pins the positions that the copies inside Text share.
 */
#include "rif/text.hpp"

#include <gtest/gtest.h>

#include "rif/extract.hpp"

#include <random>

#include "fixture_file.hpp"

namespace cv::RIFP {
namespace {

std::string fixture(const std::string& name) { return readFixture("rif/" + name); }

// Texts made of the words the patterns look for, digits in every grouping,
// separators and accented letters, in random order.
std::string madeText(std::mt19937& rng, int tokens) {
  // Tokens are joined with nothing between them, so "R$ " and "1.234,56" can form an amount while
  // "12.345" and "9" run into 12.3459.
  static const char* const kTokens[] = {
      "R$ ", "r$", "1.234,56", "12345,67", "1234.56", "123.456.789-09", "11.222.333/0001-81",
      "00012345678909", "05/03/2025", "5.3.2025", "14:30", " às 10h30", "1,5 milhão", " mil",
      "%", " ", "  ", "\n", "\u00a0", ".", ",", ";", ":", "-", "–", "(", ")", "/", "@", "x",
      "Créditos", "DÉBITO", "cr??dito", "cartão de crédito", "origem dos recursos", "destino:",
      "Notas:", "por exemplo", "exemplos:", "entre", "de", "no período de", "no dia", "realizado em",
      "recebeu", "enviou", "via CPF", "para CNPJ", "valor recebido", "totalizando", "no total de",
      "lançamento(s)", "transferências via PIX", "em 12 TED", "boletos", "sócio", "razão social",
      "renda informada", "faturamento anual de", "Profissão", "idade", "tem 45 anos", "PEP",
      "não", "nome fantasia", "CNAE", "do ramo de", "fundada em", "situação cadastral: ativa",
      "capital social", "porte", "endereço", "sediada em", "ana.f@exemplo.com.br", "cliente desde",
      "sócios:", "participação societária em 2 empresas", "representante legal", "procurador:",
      "ALFA LTDA", "Maria", "ÇÃO", "9", "99", "999999", "0001-81", "12.345"};
  std::string s;
  // The output of mt19937 is fixed by the C++ standard and that of the library distributions is
  // not; the plain remainder keeps the texts the same across standard libraries.
  for (int i = 0; i < tokens; ++i) s += kTokens[rng() % std::size(kTokens)];
  return s;
}

void expectSameAsPlainScan(const std::string& text) {
  const Text t(text);
  // Needs the enumerators of Pat to run from 0 without gaps up to COUNT_. Patterns that scansWhole
  // turns down are left out of the comparison.
  for (int p = 0; p < static_cast<int>(Pat::COUNT_); ++p) {
    const Pat pat = static_cast<Pat>(p);
    if (!scansWhole(pat)) continue;
    const auto fast = t.all(pat), plain = plainAll(pat, t);
    // Sizes must agree before the loop indexes plain by the length of fast.
    ASSERT_EQ(fast.size(), plain.size()) << "pattern " << p << " in: " << text;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      ASSERT_EQ(fast[i].b, plain[i].b) << "pattern " << p << " in: " << text;
      ASSERT_EQ(fast[i].e, plain[i].e) << "pattern " << p << " in: " << text;
      // Two matches with the same ends can still capture different groups.
      ASSERT_EQ(fast[i].g, plain[i].g) << "pattern " << p << " in: " << text;
    }
  }
}

TEST(RifScan, CandidatePassFindsWhatThePlainScanFinds) {
  expectSameAsPlainScan(fixture("selftest.txt"));
  expectSameAsPlainScan(fixture("Comunicacoes.csv"));
  std::mt19937 rng(20250305);
  for (int i = 0; i < 300; ++i) expectSameAsPlainScan(madeText(rng, 40));
}

// Everything both readings produce, as lines to compare.
std::vector<std::string> linesOf(const Extraction& x, const Cadastro& c) {
  std::vector<std::string> out;
  // Order counts: the same items in another order fail. A missing count prints as -1.
  for (const Item& i : x.items)
    out.push_back(i.kind + "|" + i.from + "|" + i.to + "|" + i.doc + "|" + i.name + "|" +
                  std::to_string(i.v) + "|" + std::to_string(i.n.value_or(-1)) + "|" + i.d + "|" +
                  i.d2 + "|" + i.dp + "|" + i.ins + "|" + i.mode + "|" + i.qs + "|" + i.trecho);
  for (const std::string& a : x.alerts) out.push_back("alert|" + a);
  for (const Fact& f : c.facts) out.push_back("fact|" + f.doc + "|" + f.key + "|" + f.val);
  for (const Relation& r : c.rels) out.push_back("rel|" + r.a + "|" + r.b + "|" + r.k + "|" + r.nameA + "|" + r.nameB);
  for (const auto& [doc, name] : c.names) out.push_back("name|" + doc + "|" + name);
  return out;
}

// The import reads each text once for both readings, sharing the scans and
// the names found near documents: that must change nothing.
TEST(RifScan, BothReadingsOverOneTextGiveWhatEachGivesAlone) {
  std::vector<std::string> texts = {fixture("selftest.txt")};
  for (const Record& r : tableOf(decode(fixture("Comunicacoes.csv")).text).table->data)
    texts.push_back(r.get("informacoesAdicionais"));
  std::mt19937 rng(20261215);
  for (int i = 0; i < 100; ++i) texts.push_back(madeText(rng, 60));
  const std::vector<std::string> holders = {"52998224725"};
  for (const std::string& text : texts) {
    Record com;
    com.cells["informacoesAdicionais"] = text;
    const Reading both = read(com, holders);
    EXPECT_EQ(linesOf(both.ex, both.cad), linesOf(extract(com, holders), cadastro(com, holders)))
        << text;
  }
}

TEST(RifScan, CopiesShareTheirPositions) {
  const Text t("Movimentações à Crédito: cartão de crédito, ÉRICA");
  EXPECT_EQ(t.raw.size(), t.up.size());
  EXPECT_EQ(t.up.substr(0, 23), L"MOVIMENTACOES A CREDITO");
  EXPECT_EQ(t.fold.substr(0, 23), L"Movimentacoes a Credito");
  EXPECT_EQ(t.fold.substr(t.size() - 5), L"ERICA");
  // The examined copy blanks the card phrase, so it opens no section.
  EXPECT_EQ(t.ex.substr(25, 17), std::wstring(17, L' '));
  // Positions count characters, with the end excluded. In UTF-8 the same word begins at byte 19,
  // as three accented letters before it take two bytes each.
  EXPECT_EQ(t.cut(16, 23), "Crédito");
}

}  // namespace
}  // namespace cv::RIFP
