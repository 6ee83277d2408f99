/*
 * Checks how money flows are read from a communication's free text: amounts are tied to a
 * counterpart document and a direction, with count, dates, instrument and name where the text
 * gives them. Texts go through run, which wraps them in a Record and calls extract with the holder
 * list, and brief turns an item into one line that can be compared as a string. The large table
 * covers single readings. Further tests cover repeated mentions, amounts quoted as examples,
 * number formatting, and texts that are blank or too long.
 */
#include "rif/extract.hpp"

#include <gtest/gtest.h>

#include "fixture_file.hpp"

namespace cv::RIFP {
namespace {

// The flows below use other documents for the second party, because an amount next to the holder's
// own CPF gives no item.
const std::vector<std::string> kHolder = {"52998224725"};

Extraction run(const std::string& text, const std::vector<std::string>& holders = kHolder) {
  Record com;
  com.cells["informacoesAdicionais"] = text;
  return extract(com, holders);
}

// One line per item: kind, document(s), amount, count, dates, precision,
// instrument, mode and name.
std::string brief(const Item& it) {
  // A direct item has two parties and is shown as from>to; the other kinds carry one document in
  // doc.
  std::string s = it.kind + " " + (it.kind == "direct" ? it.from + ">" + it.to : it.doc) + " " +
                  fmtBR(it.v);
  // The count is optional. Left unset it prints nothing, which keeps an unknown count apart from a
  // count of zero.
  if (it.n) s += " n=" + std::to_string(*it.n);
  if (!it.d.empty()) s += " " + it.d;
  // A single day fills only d, while a period also fills d2, as in 2025-03-03..2025-03-28.
  if (!it.d2.empty()) s += ".." + it.d2;
  // In the expectations dp is "trecho" for a period, "op" for a single day and "com" where the
  // text gives no date for the entry.
  s += " " + it.dp;
  if (!it.ins.empty()) s += " " + it.ins;
  if (!it.mode.empty()) s += " " + it.mode;
  if (!it.name.empty()) s += " [" + it.name + "]";
  return s;
}

// Keeps the items only; a test that also needs alerts or examples calls run itself.
std::vector<std::string> briefs(const std::string& text) {
  std::vector<std::string> out;
  for (const Item& it : run(text).items) out.push_back(brief(it));
  return out;
}

// Being a function, it reads the fixture when the test calls it and not during static
// initialisation.
std::string selfTestText() { return readFixture("rif/selftest.txt"); }

TEST(RifExtract, SelfTestTextGivesItsThreeItems) {
  const Extraction x = run(selfTestText());
  // ASSERT stops the test here, because the lines below index three items and would read past the
  // end of a shorter list.
  ASSERT_EQ(x.items.size(), 3u);
  EXPECT_EQ(brief(x.items[0]),
            "credito 11222333000181 480.000,00 n=12 2025-03-03..2025-03-28 trecho antes "
            "[ALFA COMERCIO LTDA]");
  EXPECT_EQ(brief(x.items[1]),
            "credito 45377821000180 250.000,00 n=85 2025-03-01..2025-03-31 trecho antes "
            "[BETA SERVICOS LTDA]");
  EXPECT_EQ(brief(x.items[2]),
            "debito 12345678909 310.000,00 n=31 2025-03-04..2025-03-31 trecho antes [JOAO FICTICIO]");
  // The quote runs from the amount to the last digit of the document, so the bracket opened before
  // CNPJ stays unclosed.
  EXPECT_EQ(x.items[0].qs,
            "R$ 480.000,00 em 12 TED entre 03/03/2025 e 28/03/2025 de ALFA COMERCIO LTDA (CNPJ "
            "11.222.333/0001-81");
  EXPECT_TRUE(x.alerts.empty());
}

// A heading such as "Créditos:" or "Débitos:" sets the direction of the entries after it, and
// wording at the entry itself overrides it: "valor recebido" makes a credit under Débitos, and
// "(valor enviado)" makes a debit under Créditos.
TEST(RifExtract, FlowsAsBanksWriteThem) {
  // The word antes or depois in an expectation says where the amount stands relative to the
  // document. "R$ 1.000,00 de ANA, CPF ..." gives antes, "ANA, CPF ..., R$ 5.000,00" gives depois,
  // and a row of the second table form gives tabela.
  const struct {
    const char* what;
    const char* text;
    // Documents come out at their plain length: 00012345678909 has fourteen digits, loses its
    // three leading zeros and becomes the CPF 12345678909. An amount in words is scaled, so "1,5
    // milhão" is 1.5 times 1,000,000. Declared income, net worth and revenue expect an empty list,
    // since they describe the client and not a payment, even under a credit heading with a CNPJ
    // beside them.
    std::vector<std::string> items;
  } cases[] = {
      {"amount in millions", "Créditos: R$ 1,5 milhão recebido de ALFA LTDA, CNPJ 11.222.333/0001-81.",
       {"credito 11222333000181 1.500.000,00 com antes [ALFA LTDA]"}},
      {"padded document",
       "Débitos: R$ 2.000,00 para ANA, CPF 00012345678909.",
       {"debito 12345678909 2.000,00 com antes [ANA]"}},
      {"VALOR RECEBIDO makes a credit in a debit section",
       "Débitos: ALFA LTDA, CNPJ 11.222.333/0001-81, valor recebido R$ 4.000,00",
       {"credito 11222333000181 4.000,00 com depois [ALFA LTDA]"}},
      {"amounts without cents are no amounts",
       "Créditos: R$ 5.000 de ANA, CPF 123.456.789-09.", {}},
      {"accent lost as ??", "Cr??ditos: R$ 1.000,00 de ANA, CPF 123.456.789-09",
       {"credito 12345678909 1.000,00 com antes [ANA]"}},
      {"card credit does not open credits",
       "Débitos: compras com cartão de crédito. R$ 700,00 para ANA, CPF 123.456.789-09",
       {"debito 12345678909 700,00 com antes [ANA]"}},
      {"the holder is no counterpart",
       "Créditos: R$ 2.000,00 da própria titular, CPF 529.982.247-25.", {}},
      {"registration context", "Créditos: R$ 1.000,00 do sócio ANA, CPF 123.456.789-09", {}},
      {"after a note", "Notas: créditos de R$ 1.000,00 de ANA, CPF 123.456.789-09", {}},
      {"second table form with wrong check digits",
       "Créditos:\n05/03/2025 PIX - Crédito MARIA FICTICIA 123.456.789-00 1.500,00",
       {"credito 12345678900 1.500,00 n=1 2025-03-05 op PIX tabela [MARIA FICTICIA]"}},
      {"first table form, and its amount is not taken again",
       "Créditos:\n05/03/2025 111.444.777-35 123.456.789-09 R$ 2.000,00\n"
       "recebido de ALFA LTDA, CNPJ 11.222.333/0001-81.",
       {"direct 11144477735>12345678909 2.000,00 n=1 2025-03-05 op"}},
      {"count standing after the span, never from a number's cents",
       "Débitos: R$ 380.000,00 transferidos para GAMA LTDA, CNPJ 07.123.146/0001-73.",
       {"debito 07123146000173 380.000,00 com antes [GAMA LTDA]"}},
      {"count in each entry's own tail",
       "Créditos: R$ 150.000,00 de ALFA LTDA, CNPJ 11.222.333/0001-81, em 6 transferências, e "
       "R$ 98.750,00 de BETA LTDA, CPF 987.654.321-00, em 12 PIX.",
       {"credito 11222333000181 150.000,00 n=6 com antes [ALFA LTDA]",
        "credito 98765432100 98.750,00 n=12 com antes [BETA LTDA]"}},
      {"dash between document and amount",
       "Créditos: ANA FICTICIA – CPF 123.456.789-09 – R$ 5.000,00; BRUNO INVENTADO – CPF "
       "987.654.321-00 – R$ 7.000,00",
       {"credito 12345678909 5.000,00 com depois [ANA FICTICIA]",
        "credito 98765432100 7.000,00 com depois [BRUNO INVENTADO]"}},
      {"a total after an average",
       "Créditos: ALFA LTDA, CNPJ 11.222.333/0001-81, saldo médio de R$ 3.000,00, totalizando "
       "R$ 61.000,00.",
       {"credito 11222333000181 61.000,00 com depois [ALFA LTDA]"}},
      {"declared income", "Créditos: renda informada de R$ 9.000,00 - ALFA LTDA, CNPJ 11.222.333/0001-81.", {}},
      {"declared net worth",
       "Créditos: patrimônio declarado de R$ 900.000,00 - ALFA LTDA, CNPJ 11.222.333/0001-81.", {}},
      {"informed revenue",
       "Créditos: faturamento mensal informado de R$ 80.000,00 - ALFA LTDA, CNPJ 11.222.333/0001-81.",
       {}},
      {"lançamento(s)",
       "Créditos: ALFA LTDA, CNPJ 11.222.333/0001-81, em 3 lançamento(s) de R$ 5.000,00",
       {"credito 11222333000181 5.000,00 n=3 com depois [ALFA LTDA]"}},
      {"cue after a document stops at the next one",
       "Créditos: ANA, CPF 123.456.789-09, R$ 5.000,00 (valor enviado); BRUNO, CPF 987.654.321-00, "
       "valor recebido R$ 3.000,00",
       {"debito 12345678909 5.000,00 com depois [ANA]",
        "credito 98765432100 3.000,00 com depois [BRUNO]"}},
      {"instrument of each entry, never the previous one's",
       "Créditos: ALFA LTDA – CNPJ 11.222.333/0001-81, totalizando R$ 50.000,00 em 14 "
       "transferências via PIX; BETA LTDA – CNPJ 45.377.821/0001-80, totalizando R$ 20.000,00 em 9 "
       "boletos",
       {"credito 11222333000181 50.000,00 n=14 com PIX depois [ALFA LTDA]",
        "credito 45377821000180 20.000,00 n=9 com depois [BETA LTDA]"}},
      {"a list heading serves every entry",
       "Principais ordenantes (recebimentos via PIX):\n- R$ 1.000,00 de ANA, CPF 123.456.789-09\n"
       "- R$ 2.000,00 de BRUNO, CPF 987.654.321-00",
       {"credito 12345678909 1.000,00 com PIX antes [ANA]",
        "credito 98765432100 2.000,00 com PIX antes [BRUNO]"}},
      {"the day of the previous entry stays there",
       "Créditos: R$ 5.000,00 recebidos de ANA (CPF 123.456.789-09) no dia 19/08/2025; R$ 7.300,00 "
       "recebidos de BRUNO (CPF 987.654.321-00)",
       {"credito 12345678909 5.000,00 2025-08-19 op antes [ANA]",
        "credito 98765432100 7.300,00 com antes [BRUNO]"}},
      {"names in capitals end at instruments and prepositions",
       "DÉBITOS: EM 18 TED DE X COMERCIAL LTDA, CNPJ 11.222.333/0001-81, TOTALIZANDO R$ 90.000,00. "
       "ENVIADOS VIA PIX PARA JOAO FICTICIO, CPF 123.456.789-09, NO TOTAL DE R$ 1.000,00",
       {"debito 11222333000181 90.000,00 n=18 com depois [X COMERCIAL LTDA]",
        "debito 12345678909 1.000,00 com depois [JOAO FICTICIO]"}},
  };
  // Each text is read on its own, so a date, count or instrument could only pass from one entry to
  // another inside the same text. The cases with two entries watch for that: the 7.300,00 entry
  // has no date although the entry before it ends in 19/08/2025.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(briefs(c.text), c.items);
  }
}

// Two undated mentions of one document are taken for one amount told twice, so the larger is kept
// instead of the sum: 10.000,00 and 12.000,00 give 12.000,00, not 22.000,00.
TEST(RifExtract, ConsolidationAndExamplesAlerts) {
  Extraction x = run(
      "Créditos: R$ 10.000,00 de ANA, CPF 123.456.789-09. Em outra data, R$ 12.000,00 de ANA, CPF "
      "123.456.789-09. Por exemplo: R$ 3.000,00 de BRUNO, CPF 987.654.321-00.");
  ASSERT_EQ(x.items.size(), 1u);
  EXPECT_EQ(x.items[0].v, 12000);
  const std::string note =
      "Documento citado 2 vezes com valores 10.000,00 / 12.000,00; mantido o maior para não somar "
      "em duplicidade.";
  EXPECT_EQ(x.items[0].note, note);
  ASSERT_EQ(x.alerts.size(), 2u);
  // The sentence stored on the item is raised as an alert too, so the dropped figure shows in both
  // places.
  EXPECT_EQ(x.alerts[0], note);
  // The example amount stays out of the items, but the alert still lists its document and value.
  EXPECT_EQ(x.alerts[1],
            "1 valor(es) citados em trecho exemplificativo (\"por exemplo\") não foram somados, "
            "para não duplicar os totais por contraparte: 98765432100 R$ 3.000,00.");
  ASSERT_EQ(x.examples.size(), 1u);
  // The excerpt begins with the point that closes the previous sentence, hence the leading ". ".
  EXPECT_EQ(x.examples[0].trecho, ". Por exemplo: R$ 3.000,00 de BRUNO, CPF 987.654.321-00.");

  // Dated mentions with distinct dates are both kept.
  x = run("Créditos: R$ 10.000,00 de ANA, CPF 123.456.789-09 no dia 03/03/2025. R$ 12.000,00 de "
          "ANA, CPF 123.456.789-09 no dia 04/03/2025.");
  // With a day on each mention these are two payments, so the smaller amount is no longer dropped.
  ASSERT_EQ(x.items.size(), 2u);
  EXPECT_EQ(x.items[1].d, "2025-03-04");
  EXPECT_TRUE(x.alerts.empty());
}

TEST(RifExtract, BrazilianAmounts) {
  EXPECT_EQ(fmtBR(480000), "480.000,00");
  // 0.125 is exact in binary, so this is a true tie at 12.5 cents. It has to go up to 0,13, where
  // rounding half to even would give 0,12.
  EXPECT_EQ(fmtBR(0.125), "0,13");
  EXPECT_EQ(fmtBR(1234567.5), "1.234.567,50");
  // A 64-bit integer ends near 9.2e18, so a conversion through one would overflow here. A double
  // holds 1e20 exactly, which makes all 21 digits before the comma certain.
  EXPECT_EQ(fmtBR(1e20), "100.000.000.000.000.000.000,00");
}

TEST(RifExtract, BlankAndOverlongTexts) {
  EXPECT_TRUE(run("").items.empty());
  // A blank text is not a problem to report, so there is no alert, unlike for the overlong text
  // below.
  EXPECT_TRUE(run(" \n\t").alerts.empty());
  // Every pass of the loop doubles the text: 51 bytes in UTF-8, doubled 15 times, make 1,671,168,
  // above the 1.000.000 named in the alert. The text is full of readable entries, so an empty
  // result shows that it is refused as a whole and not read up to the limit.
  std::string big = "Créditos: R$ 1.000,00 de ANA, CPF 123.456.789-09. ";
  while (big.size() <= kMaxTextChars) big += big;
  const Extraction x = run(big);
  EXPECT_TRUE(x.items.empty());
  ASSERT_EQ(x.alerts.size(), 1u);
  EXPECT_EQ(x.alerts[0],
            "Texto de informações adicionais com mais de 1.000.000 caracteres: não foi lido "
            "automaticamente; ler o texto.");
}

}  // namespace
}  // namespace cv::RIFP
