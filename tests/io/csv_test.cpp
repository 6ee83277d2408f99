/*
 * Checks both directions of the CSV dialect, semicolons with decimal commas, and the text decoding
 * that comes before reading. Cells are quoted and guarded on the way into csvBlob(), and come back
 * through decodeText() and parseCSV(); the round trip test joins the two. Tables of cases hold
 * most of the rules, so a new rule is usually a new row. File name slugs and time stamps are
 * checked at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/FakeHost.hpp"
#include "io/csv.hpp"
#include "io/files.hpp"

namespace cv {
namespace {

using Rows = std::vector<CsvRow>;

TEST(CsvRead, DelimiterAndQuoting) {
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
  };
  // The delimiter is picked once, by counting candidates outside quotes in the first non-blank
  // line. In a;b,c,d,e three commas beat one semicolon, so a;b stays one cell; in a;b,c the counts
  // tie at one and the semicolon wins.
  const Case cases[] = {
      {"three commas beat one semicolon", "a;b,c,d,e\n1;2,3,4,5", {{"a;b", "c", "d", "e"}, {"1;2", "3", "4", "5"}}},
      {"a tie goes to the semicolon", "a;b,c\n1;2,3", {{"a", "b,c"}, {"1", "2,3"}}},
      {"no candidate reads with the semicolon", "abc\nx;y", {{"abc"}, {"x", "y"}}},
      {"tab", "a\tb\n1\t2", {{"a", "b"}, {"1", "2"}}},
      {"pipe", "a|b\n1|2", {{"a", "b"}, {"1", "2"}}},
      {"the first non-blank line decides", "  \r\n\na,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"delimiters inside quotes are not counted", "\"a;b;c\",d\n1,2", {{"a;b;c", "d"}, {"1", "2"}}},
      {"a quoted field keeps delimiters and line breaks", "a;\"x;y\r\nz\"\n1;2", {{"a", "x;y\r\nz"}, {"1", "2"}}},
      {"doubled quotes give one", "\"say \"\"hi\"\"\";b", {{"say \"hi\"", "b"}}},
      {"a quote inside an unquoted field is a character", "ab\"c;d", {{"ab\"c", "d"}}},
      {"text after a closing quote joins the cell", "\"ab\"cd;e", {{"abcd", "e"}}},
      {"CR, LF and CR LF all end a row", "a;b\r1;2\r\n3;4\n5;6", {{"a", "b"}, {"1", "2"}, {"3", "4"}, {"5", "6"}}},
      {"cells are not trimmed; rows differ in length", " a ;b\n1", {{" a ", "b"}, {"1"}}},
      {"blank rows are dropped", "a;b\n ; \n\n1;2\n", {{"a", "b"}, {"1", "2"}}},
      {"a last row without a line break", "a;b\n1;", {{"a", "b"}, {"1", ""}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseCSV(c.text), c.rows) << c.name;
}

TEST(CsvWrite, CellsAndNumbers) {
  // The separator, a quote, CR or LF forces quotes; a comma or tab does not. The apostrophe goes
  // in before the quoting, so a guarded cell with quotes gets both. A leading minus alone is not
  // enough: -2+3 is guarded, while -5 reads as a number and is kept.
  const std::pair<std::string, std::string> cells[] = {
      {"a;b", "\"a;b\""},        {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"l1\nl2", "\"l1\nl2\""}, {"l1\rl2", "\"l1\rl2\""},
      {"a,b,c", "a,b,c"},       {"a\tb", "a\tb"},
      {"", ""},                 {"Ação", "Ação"},
      // Texts a spreadsheet would run as formulas are made plain text.
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+5511999", "'+5511999"}, {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"}, {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      // Numbers in the dialect's own form stay numbers.
      {"-0,12", "-0,12"},       {"-5", "-5"},
  };
  for (const auto& [in, out] : cells) EXPECT_EQ(csvCell(in), out) << in;

  const double inf = std::numeric_limits<double>::infinity();
  // Two decimals with halves rounded upwards: 0.125 gives 0,13 but -0.125 gives -0,12. 1.005 is
  // stored just below its written value and gives 1. Trailing zeros and a minus before zero are
  // dropped, and NaN, infinities and no value give an empty cell.
  const std::pair<std::optional<double>, std::string> nums[] = {
      {0.125, "0,13"},  {7.5, "7,5"},     {1234.5, "1234,5"}, {-0.125, "-0,12"}, {1.005, "1"},
      {-0.004, "0"},    {3, "3"},         {1e6, "1000000"},   {std::nan(""), ""}, {inf, ""},
      {-inf, ""},       {std::nullopt, ""},
  };
  for (const auto& [in, out] : nums) EXPECT_EQ(csvNum(in), out) << (in ? *in : -1);
}

TEST(CsvWrite, BlobDialect) {
  const Blob b = csvBlob({{"Nome", "Valor"}, {"A;B", csvNum(10.5)}});
  EXPECT_EQ(b.mime, "text/csv;charset=utf-8");
  EXPECT_EQ(b.bytes, "\xEF\xBB\xBF" "Nome;Valor\r\n\"A;B\";10,5");
}

// Whatever a statement's cells hold comes back unchanged from a file we
// wrote, except formulas, which come back as text.
TEST(CsvRoundTrip, HostileCells) {
  const std::vector<std::string> cells = {
      "aspas \"dentro\"", "ponto;e;vírgula", "linha\r\nnova", "só\nLF", "só\rCR", "vírgulas, aqui",
      "tab\tno meio", "  brancos fora  ", "Ação Ênfase ÇÃO", "emoji 😀 🇧🇷", "\"", ";", "",
      "1234,5", "=1+1", "-1+1", "@cmd", "+55",
  };
  std::vector<CsvRow> rows = {{"Campo", "Valor", "Fim"}};
  // The cells on either side keep the row of an empty value from being dropped as blank.
  for (const auto& c : cells) rows.push_back({"x", c, "y"});
  const Rows read = parseCSV(decodeText(csvBlob(rows).bytes, TextRule::table));
  ASSERT_EQ(read.size(), rows.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::string& c = cells[i];
    const bool formula = !c.empty() && std::string("=+-@").find(c[0]) != std::string::npos && c != "1234,5";
    EXPECT_EQ(read[i + 1], (CsvRow{"x", formula ? "'" + c : c, "y"})) << c;
  }
}

// Writes the code units as they stand, so the caller puts U+FEFF first if a mark is wanted. The
// letter A is 41 00 in little-endian order and 00 41 in big-endian.
std::string utf16(std::u16string_view text, bool bigEndian) {
  std::string out;
  for (char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(ReadText, Decoding) {
  struct Case {
    const char* name;
    std::string bytes;
    // The rule matters when there is no mark: a table whose UTF-8 text holds U+FFFD is read as
    // windows-1252, while a project with it stays UTF-8.
    TextRule rule;
    std::string text;
  };
  const Case cases[] = {
      {"windows-1252 accents", "A\xE7\xE3o \x80", TextRule::table, "Ação €"},
      {"UTF-8 loses its mark", "\xEF\xBB\xBF" "Ação", TextRule::table, "Ação"},
      {"a table holding U+FFFD is read as windows-1252", "a\xEF\xBF\xBD", TextRule::table, "aï¿½"},
      {"a mark means UTF-8, bad bytes and all", "\xEF\xBB\xBF" "A\xE7\xE3o", TextRule::table,
       "A\xEF\xBF\xBD\xEF\xBF\xBDo"},
      {"a project holding U+FFFD stays UTF-8", "{\"a\":\"Ação \xEF\xBF\xBD\"}", TextRule::project,
       "{\"a\":\"Ação \xEF\xBF\xBD\"}"},
      {"a project that is not UTF-8 is windows-1252", "A\xE7\xE3o", TextRule::project, "Ação"},
      {"a project loses its mark", "\xEF\xBB\xBF{}", TextRule::project, "{}"},
      {"empty", "", TextRule::table, ""},
      // "Unicode text" from a spreadsheet: UTF-16 with its mark, either order.
      {"UTF-16 LE", utf16(u"\uFEFFAção\t€ \U0001F600", false), TextRule::table, "Ação\t€ \U0001F600"},
      {"UTF-16 BE", utf16(u"\uFEFFAção", true), TextRule::table, "Ação"},
      {"UTF-16 lone surrogate and odd last byte", utf16(u"\uFEFFa\xD800" u"b", false) + "x", TextRule::table,
       "a\uFFFDb\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeText(c.bytes, c.rule), c.text) << c.name;
}

TEST(FileNames, SlugAndStamp) {
  // Accents go, letters become capitals, and each run of other characters becomes one underscore,
  // with none at the ends. The result is cut at 60, and mapa stands in when nothing is left.
  const std::pair<std::string, std::string> slugs[] = {
      {"", "mapa"},
      {"!!!", "mapa"},
      {"  --Ação--  ", "ACAO"},
      {"IP nº 123/2026 – Operação Xis", "IP_N_123_2026_OPERACAO_XIS"},
      {std::string(70, 'a'), std::string(60, 'A')},
  };
  for (const auto& [in, out] : slugs) EXPECT_EQ(slug(in), out) << in;

  FakeHost fake;  // 2026-01-01T00:00Z, three hours behind in Brasília
  setHost(&fake);
  EXPECT_EQ(stamp(), "20251231_2100");
  fake.tzOffset = 0;
  // The clock counts milliseconds from the fake's start: 61 minutes make 01:01.
  fake.clock = 61 * 60000;
  EXPECT_EQ(stamp(), "20260101_0101");
  setHost(nullptr);
}

}  // namespace
}  // namespace cv
