/*
 * Follows a RIF file from raw bytes to records, and checks the small value readers by themselves.
 * decode settles the encoding and gives UTF-8 text, csv splits text into rows, and tableOf names
 * the kind of table from its header and sorts the rows into data, legend and discarded lines. A
 * refusal travels as text in refused, where an empty string means success, so the order is decode,
 * a look at refused, then tableOf. The value tests pin how documents, amounts and dates are
 * understood as reports write them.
 */
#include "rif/tables.hpp"

#include <gtest/gtest.h>

#include "fixture_file.hpp"

namespace cv::RIFP {
namespace {

std::string fixture(const std::string& name) { return readFixture("rif/" + name); }

Table readTable(const std::string& bytes) {
  const Decoded d = decode(bytes);
  EXPECT_EQ(d.refused, "");
  TableRead r = tableOf(d.text);
  EXPECT_EQ(r.refused, "");
  // A refused file fails the checks above and yields an empty Table, so the caller's size checks
  // stop the test instead of a read through an empty optional.
  return r.table.value_or(Table{});
}

TEST(RifValues, UpperCaseKeepsPositions) {
  EXPECT_EQ(UP("Movimentações à Crédito, ñandu"), "MOVIMENTACOES A CREDITO, NANDU");
  EXPECT_EQ(UP("straße"), "STRAßE");  // one character each, positions kept
  EXPECT_EQ(UP("ação\xC3"), "ACAO\xEF\xBF\xBD");  // a cut sequence reads as U+FFFD
  EXPECT_EQ(UP(std::u32string(U"çÃo")), U"CAO");
}

TEST(RifValues, DocumentsAndCheckDigits) {
  // For 529982247 the weighted sums are 295 and 347; they leave 9 and 6 when divided by 11, and 11
  // less those gives the check digits 2 and 5.
  EXPECT_TRUE(cpfOk("52998224725"));
  EXPECT_FALSE(cpfOk("52998224726"));
  // Eleven ones satisfy the check-digit sums, so repeated digits need a refusal of their own; the
  // same goes for the fourteen zeros below.
  EXPECT_FALSE(cpfOk("11111111111"));
  EXPECT_TRUE(cnpjOk("11222333000181"));
  EXPECT_FALSE(cnpjOk("11222333000182"));
  EXPECT_FALSE(cnpjOk("00000000000000"));
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"011.222.333/0001-81", "11222333000181"},  // 15 digits with a leading zero
      {"000.529.982.247-25", "52998224725"},      // CPF padded to 14 digits
      {"052998224725", "52998224725"},            // 12 digits with a leading zero
      {"00011222333000", "00011222333000"},       // last 11 no CPF: kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normDoc(c.in), c.out);
  }
  // Padded digits that form a valid CNPJ stay a CNPJ.
  EXPECT_EQ(normDoc("00000000000191"), "00000000000191");
  // The first three fail on length; the last two have a valid length but repeat one digit.
  for (const char* d : {"", "1234567890", "123456789012", "11111111111", "22222222222222"}) {
    EXPECT_FALSE(docValid(d)) << d;
  }
  EXPECT_TRUE(docValid("12345678909"));
  EXPECT_TRUE(docValid("45377821000180"));
}

TEST(RifValues, AmountsAsReportsWriteThem) {
  // 1,234.56 reads as 1234.56, but 1,234.567 and 1234,567.89 do not fit that grouping: their
  // points are dropped and the comma becomes the decimal mark, giving 1.234567 and 1234.56789. A
  // unit multiplies as a whole word: "1.500 mil" is 1500 times 1000, while "milhares" leaves 7 as
  // it is.
  const struct {
    const char* in;
    std::optional<double> out;
  } cases[] = {
      {"R$ 33 mil", 33000},        {"R$ 1.234,56", 1234.56},    {"R$ 1,5 milhão", 1500000},
      {"1.500 mil", 1500000},      {"2,5 MILHÕES", 2500000},    {"1,234.56", 1234.56},
      {"1234.56", 1234.56},        {"1234,56", 1234.56},        {"", std::nullopt},
      {"R$", std::nullopt},        {"-", std::nullopt},         {"r$ 10,00", 10},
      {"R$\u00a05.000,00", 5000},  {"7 milhares", 7},           {"-12,5", -12.5},
      {"1.000.000", 1000000},      {"12,345,678.90", 12345678.9}, {"1,234.567", 1.234567},
      {"1234,567.89", 1234.56789}, {"3 xis", 3},                  {"R$ 2 Mil", 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(money(c.in), c.out);
  }
  // 400 nines exceed the largest double, about 1.8e308, and must give no value instead of
  // infinity.
  EXPECT_EQ(money(std::string(400, '9')), std::nullopt);
}

TEST(RifValues, Dates) {
  // The day comes first, so 05/13/2025 has month 13 and is refused. Days are held to an upper
  // limit of 31 and not to the month's length: 32/01 is refused, 31/02 passes.
  const struct {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"5/3/2025", "2025-03-05"},   {"05.03.2025", "2025-03-05"},
      {"em 10/04/2025 14:32:10", "2025-04-10"}, {"05/13/2025", std::nullopt},
      {"32/01/2025", std::nullopt}, {"31/02/2025", "2025-02-31"},
      {"-", std::nullopt},          {"2025-03-05", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(dateISO(c.in), c.out);
  }
}

TEST(RifDecode, EncodingsAndByteOrderMark) {
  Decoded d = decode("Indexador;a\xe7\xe3o\r\n");  // windows-1252
  EXPECT_EQ(d.as, "windows-1252");
  EXPECT_EQ(d.text, "Indexador;ação\r\n");
  d = decode("\xEF\xBB\xBFIndexador;ação");
  EXPECT_EQ(d.as, "utf-8");
  EXPECT_TRUE(d.bomRemoved);
  EXPECT_EQ(d.text, "Indexador;ação");
  // A mark settles the encoding: one bad byte after it stays one U+FFFD and
  // the header keeps its first column.
  d = decode("\xEF\xBB\xBFIndexador;cpfCnpjEnvolvido\n1;caf\xe9\n");
  EXPECT_EQ(d.as, "utf-8");
  EXPECT_EQ(d.text, "Indexador;cpfCnpjEnvolvido\n1;caf\xEF\xBF\xBD\n");
  const TableRead r = tableOf(d.text);
  ASSERT_TRUE(r.table);
  // The lookup finds its column because the mark is gone from the header; otherwise the first
  // column's name would begin with it.
  EXPECT_EQ(r.table->data.at(0).get("Indexador"), "1");
  EXPECT_EQ(decode("\xEF\xBB\xBFIndexador;\xEF\xBF\xBD").text, "Indexador;\xEF\xBF\xBD");
  // Valid UTF-8 holding U+FFFD without a mark is read as windows-1252.
  EXPECT_EQ(decode("x\xEF\xBF\xBD").as, "windows-1252");
}

TEST(RifCsv, DelimiterQuotesAndLines) {
  // The first line has two commas against one semicolon, so the comma is taken as delimiter.
  Csv c = csv("a,b,c;d\n1,\"x,y\",3");
  EXPECT_EQ(c.delim, ',');
  ASSERT_EQ(c.rows.size(), 2u);
  EXPECT_EQ(c.rows[1], (std::vector<std::string>{"1", "x,y", "3"}));
  c = csv("a;b\r\n\r\n1;\"dito \"\"assim\"\";\r\nlinha 2\"\r\n");
  EXPECT_EQ(c.delim, ';');
  ASSERT_EQ(c.rows.size(), 3u);  // the blank row is kept here
  EXPECT_EQ(c.rows[2][1], "dito \"assim\";\r\nlinha 2");
  EXPECT_EQ(c.openQuoteLine, 0u);
  EXPECT_EQ(csv("a;b\n1;\"x\n\ny").openQuoteLine, 2u);
  EXPECT_EQ(csv("a;b\r\r1;2;\"x").openQuoteLine, 3u);
}

TEST(RifTables, CommunicationsFileOfTheLayout) {
  const Table t = readTable(fixture("Comunicacoes.csv"));
  EXPECT_EQ(t.kind, "com");
  EXPECT_TRUE(t.missing.empty());
  ASSERT_EQ(t.data.size(), 3u);
  const Record& first = t.data[0];
  EXPECT_EQ(first.line, 2);
  EXPECT_EQ(first.get("nomeComunicante"), "BANCO FICTÍCIO S.A.");
  EXPECT_EQ(first.get("Data_do_Recebimento"), "10/04/2025 14:32:10");
  EXPECT_NE(first.get("informacoesAdicionais").find("\"empresa familiar\"; sem outras notas."),
            std::string::npos);
  EXPECT_EQ(first.get("CodigoSegmento"), "41");
  // An unquoted ";" in the text: the surplus goes back into the text and the
  // columns after it keep their values.
  const Record& second = t.data[1];
  EXPECT_EQ(second.get("informacoesAdicionais"),
            "Cliente movimentou valores; sem contrapartes citadas");
  EXPECT_EQ(second.get("CodigoSegmento"), "42");
  EXPECT_EQ(second.get("CampoA"), "15.000,00");
  EXPECT_EQ(second.get("CampoE"), "-");
  // One cell short is data; two short is not.
  EXPECT_EQ(t.data[2].get("idComunicacao"), "9003");
  EXPECT_EQ(t.data[2].get("CampoE"), "");
  ASSERT_EQ(t.legend.size(), 2u);
  EXPECT_EQ(t.legend[0].seg, "41");
  EXPECT_EQ(t.legend[0].name, "SFN – Atípicas (COS)");
  ASSERT_EQ(t.discarded.size(), 4u);
  EXPECT_EQ(t.discarded[0].line, 5);  // a record's number, not its first line
  EXPECT_EQ(t.discarded[0].text.substr(0, 7), "4;9004;");
  EXPECT_EQ(t.discarded[3].text, "Total de registros: 4");

  const LegendMap legend = legendMap(t.legend);
  EXPECT_EQ(legend.at("41").name, "SFN – Atípicas (COS)");
  EXPECT_EQ(legend.at("41").f.at("A"), "Total (crédito + débito)");
  EXPECT_EQ(legend.at("41").f.at("C"), "Valor a débito");
  EXPECT_EQ(legend.at("42").f.size(), 1u);
  EXPECT_TRUE(DEFAULT_LEG.at("58").assumed);
}

TEST(RifTables, KindsByHeaderEvenWithIdComunicacao) {
  // Envolvidos and Ocorrencias carrying idComunicacao are still themselves.
  const Table env = readTable(fixture("Envolvidos.csv"));
  EXPECT_EQ(env.kind, "env");
  ASSERT_EQ(env.data.size(), 3u);
  EXPECT_EQ(env.data[0].get("nomeEnvolvido"), "Márcia Fictícia Duarte");
  EXPECT_EQ(env.data[0].get("Indexador"), "1");
  const Table oco = readTable(fixture("Ocorrencias.csv"));
  EXPECT_EQ(oco.kind, "oco");
  ASSERT_EQ(oco.data.size(), 2u);
  EXPECT_EQ(oco.data[0].get("Ocorrencia"),
            "Movimentação incompatível com a renda;\n\"fracionamento\" de depósitos");
  // Numbers count records: the first spans two lines of the file through its quoted break, yet the
  // second is still 3.
  EXPECT_EQ(oco.data[1].line, 3);
  EXPECT_EQ(tableOf("Indexador;Ocorrencia\n1;texto").table->kind, "oco");
}

TEST(RifTables, RefusedFilesSayWhy) {
  // The first case passes its length because the text holds zero bytes, at which a plain literal
  // would end.
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {std::string("I\0n\0d\0", 6), "não é um CSV em UTF-8 ou windows-1252"},
      {"Nome;Valor\nA;1\n", "cabeçalho não reconhecido como tabela do RIF"},
      {"", "cabeçalho não reconhecido como tabela do RIF"},
      {"Indexador;idComunicacao;informacoesAdicionais\n1;9;\"texto\r\ncortado;\r\n",
       "aspas abertas na linha 2 e não fechadas: arquivo truncado ou corrompido"},
      {"idComunicacao;informacoesAdicionais\n9;texto\n",
       "falta a coluna Indexador, que liga as tabelas do RIF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const Decoded d = decode(c.bytes);
    // tableOf sees just the texts that decode accepted; a refusal by decode comes first.
    const std::string reason = d.refused.empty() ? tableOf(d.text).refused : d.refused;
    EXPECT_EQ(reason, c.reason);
    if (d.refused.empty()) EXPECT_FALSE(tableOf(d.text).table);
  }
  // Other missing columns read as absent and are listed.
  const TableRead r = tableOf("Indexador;cpfCnpjEnvolvido;tipoEnvolvido\n1;123;Titular\n");
  ASSERT_TRUE(r.table);
  EXPECT_EQ(r.table->missing.front(), "nomeEnvolvido");
  EXPECT_EQ(r.table->data[0].get("nomeEnvolvido"), "");
}

}  // namespace
}  // namespace cv::RIFP
