/*
 * Checks the conversions between written and stored values: money, dates, names, document numbers,
 * markup and ids. The tests are largely tables of an input and its exact result. The fake host
 * matters to those that read the clock, the time zone or random numbers; the others depend on
 * their argument alone. For money, unreadable input parses to nullopt, and a missing or non-finite
 * number is written as an empty text.
 */
#include "core/values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <random>
#include <limits>

#include "host/FakeHost.hpp"

namespace cv {
namespace {

struct ValuesTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override { setHost(&fake); }
  void TearDown() override { setHost(nullptr); }
};

// When both marks occur, the later one is the decimal mark. A single mark followed by exactly
// three digits groups thousands, so "1.234" is 1234 and "0.500" is 500, while "12.5" and "12.3456"
// have decimals. A comma that repeats, as in "12,345,67", is no decimal mark.
TEST_F(ValuesTest, ParseMoneyReadsBrazilianAndForeignWriting) {
  // A minus before or after, or brackets around the amount, make it negative. A trailing D does so
  // after an amount with cents, as in "12,50 d", but "100D" stays positive.
  const struct {
    const char* in;
    std::optional<double> out;
  } cases[] = {
      {"1.234,56", 1234.56},       {"1,234.56", 1234.56},   {"R$ 1.234,56 D", -1234.56},
      {"1.234,56-", -1234.56},     {"(1.000,00)", -1000},   {"100 C", 100},
      {"100D", 100},               {"1.234", 1234},         {"0.500", 500},
      {"12.5", 12.5},              {"12,5", 12.5},          {"1,234", 1234},
      {"12,345,67", 1234567},      {"R$", std::nullopt},    {"", std::nullopt},
      {"   ", std::nullopt},       {"-50", -50},            {"1.234.567", 1234567},
      {"1.234.567,89", 1234567.89}, {"12,50 d", -12.5},     {"12,50 c", 12.5},
      {"R$ -1.234,56", -1234.56},  {"- 10,00", -10},        {"abc", std::nullopt},
      {",5", 0.5},                 {"1.2.3", 1.2},          {"12.3456", 12.3456},
      {"1234.5678", 1234.5678},    {"\u00a0 7,25 \u00a0", 7.25}, {"2025-03-05", 20250305},
      {"1.000,00 D", -1000},       {"(250)", -250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parseMoney(c.in), c.out);
  }
}

TEST_F(ValuesTest, ParseMoneyOfNumbers) {
  EXPECT_EQ(parseMoney(12.5), 12.5);
  // Not-a-number and infinity are refused here because one of them would spoil any sum it entered.
  EXPECT_EQ(parseMoney(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(parseMoney(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(parseMoney(std::string(400, '9')), std::nullopt);  // beyond a double
}

TEST_F(ValuesTest, ParseDateReadsTheWrittenForms) {
  // Day comes first unless the text starts with a four-digit year. Two-digit years up to 50 belong
  // to 2000 and later ones to 1900. Day-first dates are checked for range but not against the
  // calendar, so 31/02 passes; the year-first form is not range-checked.
  const struct {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"5/3/25", "2025-03-05"},          {"05.03.51", "1951-03-05"},
      {"05-03-50", "2050-03-05"},        {"2025-3-5", "2025-03-05"},
      {"2025-03-05T14:30:00", "2025-03-05"}, {"2025-03-05 14:30", "2025-03-05"},
      {"31/02/2025", "2025-02-31"},      {"32/01/2025", std::nullopt},
      {"01/13/2025", std::nullopt},      {"em 05/03/2025", std::nullopt},
      {"", std::nullopt},                {"0/3/2025", std::nullopt},
      {"5/3/125", "125-03-05"},          {"5/3/2025 extra", "2025-03-05"},
      {"05/03-2025", "2025-03-05"},      {"  05/03/2025  ", "2025-03-05"},
      {"2025-13-45", "2025-13-45"},      {"5/3/2", std::nullopt},
      {"123/4/25", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parseDate(c.in), c.out);
  }
  // A plain number is never taken for a date, even one that looks like a year.
  EXPECT_EQ(parseDate(2025.0), std::nullopt);
}

TEST_F(ValuesTest, LocalDatesFollowTheTimeZone) {
  // 2026-01-01T02:00Z is still 31 December in Brasília.
  EXPECT_EQ(localIsoDate(1767232800000), "2025-12-31");
  // At offset zero the same instant already falls in the new year. The offset is in minutes, so
  // the -180 below is three hours behind UTC.
  fake.tzOffset = 0;
  EXPECT_EQ(localIsoDate(1767232800000), "2026-01-01");
  EXPECT_EQ(localIsoDate(0), "1970-01-01");
  fake.tzOffset = -180;
  fake.epoch = 1767232800000;
  EXPECT_EQ(today(), "31/12/2025");
}

TEST_F(ValuesTest, NormFoldsAccentsCaseAndSpace) {
  // Spaces are trimmed and runs of them joined, letters are split from their accents and the
  // accents dropped, and the rest is put in upper case.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  joão   da\tsilva ", "JOAO DA SILVA"},
      {"JOÃO DA SILVA", "JOAO DA SILVA"},
      {"Ação Çedilha", "ACAO CEDILHA"},
      {"Øster Łódź Straße", "ØSTER ŁODZ STRASSE"},  // no decomposition for Ø and Ł
      {"Ångström ñandú ĳssel", "ANGSTROM NANDU ĲSSEL"},
      {"Nguyễn Thị Ắ", "NGUYEN THI A"},             // stacked Vietnamese marks
      {"e\u0301", "E"},                              // already decomposed
      {"a\u00a0b\u2003c", "A B C"},                  // no-break and em spaces
      {"", ""},
      {"ǰ", "J"},
      {"ŉ", "ʼN"},  // full upper case can lengthen a text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(norm(c.in), c.out);
  }
}

TEST_F(ValuesTest, DigitsAndStripZ) {
  EXPECT_EQ(digits("123.456.789-09"), "12345678909");
  EXPECT_EQ(digits("sem números"), "");
  // Punctuation goes first and leading zeros after it: "00.012-3" becomes 000123, then 123. Zeros
  // alone leave an empty text, not "0".
  EXPECT_EQ(stripZ("00.012-3"), "123");
  EXPECT_EQ(stripZ("000"), "");
  EXPECT_EQ(stripZ("x"), "");
}

TEST_F(ValuesTest, MoneyAndNumberText) {
  // Money has two decimals in every non-empty case. Plain numbers have at most three, without
  // trailing zeros. Rounding carries into the groups, so 999999.9999 becomes 1.000.000, and a
  // negative value that rounds to zero keeps its sign.
  const struct {
    std::optional<double> in;
    const char* money;
    const char* num;
  } cases[] = {
      {0, "R$\u00a00,00", "0"},
      {1234.56, "R$\u00a01.234,56", "1.234,56"},
      {-1234.56, "-R$\u00a01.234,56", "-1.234,56"},
      {1234567.891, "R$\u00a01.234.567,89", "1.234.567,891"},
      {0.125, "R$\u00a00,13", "0,125"},   // exact tie: away from zero
      {1.005, "R$\u00a01,00", "1,005"},   // 1.005 is stored a little below
      {2.0005, "R$\u00a02,00", "2,001"},
      {999.999, "R$\u00a01.000,00", "999,999"},
      {999999.9999, "R$\u00a01.000.000,00", "1.000.000"},
      {-0.001, "-R$\u00a00,00", "-0,001"},
      {12.5, "R$\u00a012,50", "12,5"},
      {100, "R$\u00a0100,00", "100"},
      {1e21, "R$\u00a01.000.000.000.000.000.000.000,00", "1.000.000.000.000.000.000.000"},
      {std::nullopt, "", ""},
      {std::numeric_limits<double>::quiet_NaN(), "", ""},
      {std::numeric_limits<double>::infinity(), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.money);
    EXPECT_EQ(fmtMoney(c.in), c.money);
    EXPECT_EQ(fmtNum(c.in), c.num);
  }
}

// Money text is rounded on the value's exact decimal expansion (a tie goes
// up): checked against the expansion printed in full, across magnitudes and
// next to half-centavos.
TEST_F(ValuesTest, MoneyTextFollowsTheExactDecimalExpansion) {
  auto expected = [](double v) {
    char buf[512];
    // Seventy decimals show the stored value instead of a rounded one. The third decimal then
    // settles the rounding: 0.125 gives 12 cents, and the 5 after them makes 13.
    std::snprintf(buf, sizeof buf, "%.70f", v);
    const std::string s(buf);
    const std::size_t dot = s.find('.');
    const long long cents = std::stoll(s.substr(0, dot)) * 100 + std::stoll(s.substr(dot + 1, 2)) + (s[dot + 3] >= '5');
    // Cents below ten need the extra zero: 5 becomes ",05".
    const long long part = cents % 100;
    return "R$\u00a0" + std::to_string(cents / 100) + (part < 10 ? ",0" : ",") + std::to_string(part);
  };
  // The fixed seed repeats the same values from run to run, so a failure can be reproduced.
  std::mt19937_64 rnd(7);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    // The exponent runs from -3 to 10, from tenths of a centavo to ten billion.
    const double mag = std::pow(10.0, static_cast<double>(rnd() % 14) - 3);
    values.push_back(std::uniform_real_distribution<double>(0, mag)(rnd));
    values.push_back(static_cast<double>(rnd() % 100000000) / 1000);
    // The value lies half a centavo above a whole one, for instance 12.345. Its two neighbouring
    // doubles are taken, as the smallest step there can change the rounding.
    const double half = static_cast<double>(rnd() % 1000000) / 100 + 0.005;
    values.push_back(std::nextafter(half, 0.0));
    values.push_back(std::nextafter(half, 1e9));
  }
  for (double v : values) {
    std::string text = fmtMoney(v);
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());  // the thousands' points
    // Seventeen significant digits are enough to identify the exact double that failed.
    ASSERT_EQ(text, expected(v)) << std::setprecision(17) << v;
  }
}

TEST_F(ValuesTest, DatesAndTruncation) {
  EXPECT_EQ(fmtDate("2025-03-05"), "05/03/2025");
  EXPECT_EQ(fmtDate(""), "");
  // The parts between dashes are reversed, so a year and month work too, and a text without dashes
  // stays as it is.
  EXPECT_EQ(fmtDate("2025-03"), "03/2025");
  EXPECT_EQ(fmtDate("sem data"), "sem data");

  EXPECT_EQ(trunc("abcdefghij", 10), "abcdefghij");
  // The ellipsis counts towards the limit: eight letters and the mark make nine.
  EXPECT_EQ(trunc("abcdefghij", 9), "abcdefgh\u2026");
  EXPECT_EQ(trunc("ação", 4), "ação");  // four characters, though eight bytes
  EXPECT_EQ(trunc("ações", 4), "açõ\u2026");
  // An emoji counts two UTF-16 units and is never split.
  EXPECT_EQ(trunc("ab\U0001F600cd", 4), "ab\u2026");
  // The letter counts 1, the emoji 2 and the ellipsis 1, which just fills the limit of 4.
  EXPECT_EQ(trunc("a\U0001F600cd", 4), "a\U0001F600\u2026");
}

TEST_F(ValuesTest, DocumentNumbers) {
  EXPECT_EQ(fmtCPF("12345678909"), "123.456.789-09");
  EXPECT_EQ(fmtCPF("123.456.789-0"), "1234567890");  // ten digits: bare, punctuation dropped
  EXPECT_EQ(fmtCNPJ("11222333000181"), "11.222.333/0001-81");
  EXPECT_EQ(fmtCNPJ("11.222.333/0001"), "112223330001");
  // The number of digits decides the form: 11 for a CPF, 14 for a CNPJ. Anything else keeps its
  // own writing, trimmed.
  EXPECT_EQ(fmtDoc(" 123.456.789-09 "), "123.456.789-09");
  EXPECT_EQ(fmtDoc("11222333000181"), "11.222.333/0001-81");
  EXPECT_EQ(fmtDoc("  RG 12.345 "), "RG 12.345");
  EXPECT_EQ(fmtDoc(""), "");

  struct Case {
    const char* d;
    bool cpf, cnpj;
  };
  // For 529982247 the sum with weights 10 down to 2 is 295, and 295 × 10 mod 11 gives the first
  // check digit, 2. Including it, with weights 11 down to 2, the sum is 347 and gives 5.
  const Case checks[] = {
      {"52998224725", true, false},
      {"12345678909", true, false},
      {"52998224726", false, false},  // last check digit wrong
      {"52998224735", false, false},  // first check digit wrong
      {"11987654321", false, false},  // a mobile number, not a CPF
      {"11111111111", false, false},  // one digit repeated passes the sums
      {"11222333000181", false, true},
      {"11222333000182", false, false},
      {"11222333000191", false, false},
      {"00000000000000", false, false},
      {"529.982.247-25", false, false},  // digits only
      {"5299822472", false, false},
  };
  // Both checks run on every number, so a valid CPF is also shown not to pass as a CNPJ.
  for (const Case& c : checks) {
    EXPECT_EQ(cpfOk(c.d), c.cpf) << c.d;
    EXPECT_EQ(cnpjOk(c.d), c.cnpj) << c.d;
  }
}

TEST_F(ValuesTest, EscapeMakesMarkupInert) {
  EXPECT_EQ(esc("<img src=x onerror=alert(1)>"), "&lt;img src=x onerror=alert(1)&gt;");
  // The ampersand must not be replaced after the other characters, or the "&" of their entities
  // would be escaped again. Quotes are replaced too, so that the text can stand inside an
  // attribute.
  EXPECT_EQ(esc("a&b \"c\" 'd'"), "a&amp;b &quot;c&quot; &#39;d&#39;");
  EXPECT_EQ(esc("José"), "José");
}

TEST_F(ValuesTest, UidIsRandomPlusTime) {
  // The clock does not move between the two calls, so the random part alone keeps the ids apart.
  // It takes one to six characters before the five of the time.
  const std::string a = uid(), b = uid();
  EXPECT_NE(a, b);
  EXPECT_LE(a.size(), 11u);
  EXPECT_GE(a.size(), 6u);
  for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << a;
  // The last five characters are the clock's base-36 tail.
  EXPECT_EQ(a.substr(a.size() - 5), b.substr(b.size() - 5));
}

TEST_F(ValuesTest, ClampAndNumberText) {
  EXPECT_EQ(clamp(5, 0, 3), 3);
  EXPECT_EQ(clamp(-1.0, 0.0, 3.0), 0.0);
  EXPECT_EQ(clamp(2.5, 0.0, 3.0), 2.5);

  // The text is the shortest that reads back as the same double, which is why 0.1 + 0.2 needs 17
  // digits. Exponents begin at 1e21 and below 0.000001, and negative zero loses its sign.
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {0, "0"},          {-0.0, "0"},       {1234.56, "1234.56"},   {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},   {1e20, "100000000000000000000"},          {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"}, {-42, "-42"},  {123456789012, "123456789012"},
  };
  for (const auto& c : cases) EXPECT_EQ(numText(c.in), c.out);
}

TEST_F(ValuesTest, FixedDecimalsAsTheBrowserWritesThem) {
  const struct {
    double in;
    int decimals;
    const char* out;
  } cases[] = {
      {10.25, 1, "10.3"},   // an exact half goes away from zero
      {-10.25, 1, "-10.3"},
      {0.15, 1, "0.1"},     // stored a little below the half
      {1.005, 2, "1.00"},
      {2.675, 2, "2.67"},
      {8.375, 1, "8.4"},
      {7.5, 2, "7.50"},
      {-0.04, 1, "-0.0"},   // the sign stays, as in toFixed
      {-0.0, 1, "0.0"},
      {0, 0, "0"},
      {2.5, 0, "3"},
      {123456.789, 1, "123456.8"},
      {1e16, 1, "10000000000000000.0"},
      {1e21, 1, "1e+21"},
      {std::numeric_limits<double>::quiet_NaN(), 1, "NaN"},
  };
  for (const auto& c : cases) {
    // The starting "x" has to survive: fixedTo appends to the text and does not replace it.
    std::string out = "x";
    fixedTo(out, c.in, c.decimals);
    EXPECT_EQ(out, std::string("x") + c.out) << c.in;
  }
  std::string out;
  // Two calls on one text show that escTo appends as well.
  escTo(out, "a<b");
  escTo(out, "&");
  EXPECT_EQ(out, "a&lt;b&amp;");
}

}  // namespace
}  // namespace cv
