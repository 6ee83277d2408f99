/*
 * Checks the RIF report at three levels: the text helpers on plain strings, the report body as
 * readable text, and the finished .docx as the dialog delivers it. Fixture tests first file
 * records with `put` and draw money lines with `line` in the shared project state `S`, then build
 * a report that reads that state, so the setup has to come before the call to `body` or `text`.
 * The evidence tests run the real import on CSV fixtures instead and compare the document with the
 * links of the map. Dialog tests send events and advance a fake clock before they look at
 * downloads and toasts.
 */
#include "reports/rifreport.hpp"

#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <cmath>
#include <random>
#include <unordered_set>

#include "core/json.hpp"
#include "core/save.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "docx_text.hpp"
#include "fixture_file.hpp"
#include "io/docx.hpp"
#include "package_check.hpp"
#include "reports/rel.hpp"
#include "reports/mftext.hpp"
#include "reports/rifsection.hpp"
#include "rif/import.hpp"
#include "rif/tables.hpp"
#include "rif/text.hpp"
#include "ui/map_fixture.hpp"

namespace cv {
namespace {

using test::plain;

// Amounts are written with a no-break space after "R$".
std::string nb(std::string s) {
  // U+00A0 takes two bytes in UTF-8, so two bytes are replaced by one space. The search resumes at
  // the same position, which now holds that plain space and can't match again.
  for (std::size_t at = s.find("\u00A0"); at != std::string::npos; at = s.find("\u00A0", at)) s.replace(at, 2, " ");
  return s;
}

// The search moves on by one byte after a hit, so overlapping matches count separately. The
// patterns used here begin with "|" or "[" and can't overlap themselves.
std::size_t count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Communication records and lines written as the import writes them.
struct RifReportTest : MapTest {
  // Gives a full record that tests then alter. `text` is present but empty and `env` is an empty
  // array, both of which matter to tests below. The `rif` member stays "77" even when a test files
  // the record under another RIF, because the key given to `put` decides where it is stored.
  json::object com(const std::string& idx, const std::string& id) {
    json::object r;
    r["rif"] = "77";
    r["idx"] = idx;
    r["com"] = id;
    r["ocorrBC"] = "";
    r["receb"] = "10/04/2025";
    r["dataOp"] = "01/03/2025";
    r["dataFim"] = "31/03/2025";
    r["cnpjCom"] = "00000000000191";
    r["comunicante"] = "BANCO FICTÍCIO S.A.";
    r["ag"] = "CENTRO";
    r["seg"] = "41";
    r["segName"] = "Bancos";
    r["segAssumed"] = false;
    r["per"] = "01/03/2025 a 31/03/2025";
    r["cred"] = 1000;
    r["deb"] = 500;
    r["alerts"] = json::array();
    r["text"] = "";
    r["env"] = json::array();
    return r;
  }
  // Fields the tests don't vary hold "-". The flag `pep` defaults to "NAO", so a test has to pass
  // "SIM" to get a marked person.
  static json::object env(const std::string& doc, const std::string& nome, const std::string& tipo,
                          const std::string& pep = "NAO") {
    json::object p;
    for (const char* k : {"ag", "conta", "abertura", "atualizacao", "obrigada", "servidor"}) p[k] = "-";
    p["doc"] = doc;
    p["nome"] = nome;
    p["tipo"] = tipo;
    p["pep"] = pep;
    return p;
  }
  // The index is held by a shared pointer, so it is copied, extended and swapped in rather than
  // changed in place. Records put earlier stay, which lets a test build up several communications
  // one call at a time.
  void put(const std::string& key, const json::object& r, std::vector<Oco> ocos = {}) {
    auto idx = std::make_shared<RecordMap<RifCom>>(S.P->rifIdx ? *S.P->rifIdx : RecordMap<RifCom>{});
    RifCom rc;
    rc.ocos = std::move(ocos);
    for (const auto& m : r) {
      // Each JSON member adds one byte to `rest.order` and one entry to `rest.more`, so the two
      // must grow together. Members go in as raw JSON text, while occurrences travel separately
      // through `rc.ocos`.
      rc.rest.order += static_cast<char>(0x80);
      rc.rest.more.push_back(RawMember{std::string(m.key()), stringify(m.value()), {}});
    }
    idx->insert(key, std::move(rc));
    S.P->rifIdx = idx;
  }
  // The number is filed under "cnpj" for a company and under "cpf" otherwise. An empty number is
  // allowed and gives a person known by label alone. The returned id is what `line` needs.
  std::string person(const std::string& label, const std::string& cpf, const std::string& t = "pessoa") {
    TextMap f;
    f.set(t == "empresa" ? "cnpj" : "cpf", cpf);
    return makeEnt(t, label, f).id;
  }
  // A line of the communication on a new link from `a` to `b`.
  Link& line(const std::string& a, const std::string& b, double v, const std::string& cd, const std::string& key,
             const std::string& ins = "PIX", std::optional<double> n = std::nullopt, std::string d = "2025-03-01",
             std::string d2 = "2025-03-31") {
    // The link starts as a forward arrow from `a` to `b` with one line on it. The reference
    // returned lets a test turn the arrow or name the holder afterwards.
    return makeLink(a, b, "pix", [&](Link& l) {
      l.arrow = "fwd";
      TxLine t;
      t.v = v;
      t.n = n;
      t.cd = cd;
      t.d = d;
      t.d2 = d2;
      t.dp = "com";
      t.ins = ins;
      // A RIF number may itself contain a slash, so the key is cut at the last one: "12/2026/3"
      // gives RIF "12/2026" and idx "3". Those two parts in `t.h` are what tie the line to its
      // communication.
      const auto slash = key.rfind('/');
      t.h = "RIF nº " + key.substr(0, slash) + " · idx " + key.substr(slash + 1) + " · com. x";
      l.tx.push_back(t);
    });
  }
  std::string body(const std::string& modo = "completo", const std::string& idx = {}, const std::string& num = "77",
                   bool integral = false) {
    // Starts from the default report settings and overrides two of them. Settings are strings, so
    // the boolean becomes "true" or "false". An empty `idx` asks for the whole RIF, any other
    // value for one indexer.
    TextMap rel = readRel(std::nullopt);
    rel.set("modo", modo);
    rel.set("integral", integral ? "true" : "false");
    return rifReportBody(num, {rel, idx});
  }
  std::string text(const std::string& modo = "completo", const std::string& idx = {}) { return nb(plain(body(modo, idx))); }
};

// --- Reading the text -------------------------------------------------------------

TEST(RifText, SentencesSplitBeforeACapitalOrDigitOnly) {
  // An opening quote, a parenthesis or a dash can also start a new sentence, while a lower-case
  // word keeps the text joined. The end mark and the white space after it are both needed for a
  // split.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Cliente recebeu valores. Depois enviou.", {"Cliente recebeu valores.", "Depois enviou."}},
      {"Recebeu. 12 PIX depois.", {"Recebeu.", "12 PIX depois."}},
      {"Valor em conta. depois saiu", {"Valor em conta. depois saiu"}},
      {"Fim; \"Citação\" aqui. (Nota) final! Ótimo? Ãnimo", {"Fim;", "\"Citação\" aqui.", "(Nota) final!", "Ótimo?", "Ãnimo"}},
      {"Item a.\n\t - lista", {"Item a.", "- lista"}},
      {"Ok. Ab. Fim do texto", {"Fim do texto"}},  // pieces of 3 characters or fewer go
      {"", {}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(rifSentences(in), want) << in;
}

TEST(RifText, ObservationsAndTraces) {
  // The two flags are judged independently, so a sentence can be both, one or neither. Near misses
  // are included on purpose: a negated phrase, a long amount that resembles an address, and "IP"
  // inside "participação" and "tipo".
  struct Case {
    const char* s;
    bool obs, tec;
  } cases[] = {
      {"Não identificada movimentação atípica no período.", false, false},
      {"Movimentação incompatível com a renda declarada.", true, false},
      {"CPF 123.456.789-09 com operação suspeita", false, false},  // a registration line
      {"Acesso pelo IP 189.45.10.2 às 10h.", false, true},
      {"Cliente fez LOGIN pelo aplicativo.", false, true},
      {"Login suspeito do IP 10.0.0.1.", true, true},  // an observation, not a trace, in the report
      {"Recebeu 1.234.567.890,00 no período.", false, false},
      {"Geolocalização em São Paulo.", false, true},
      {"Acesso de 2001:db8::1 pelo app.", false, true},
      {"Em sessão do internet banking.", false, true},
      {"Sem participação de terceiros, tipo PIX.", false, false},  // "IP" inside words
      {"Pessoa com LOGINS distintos", false, true},
      {"Pontos de atenção: saques fracionados.", true, false},
      {"As operações levantam dúvidas quanto à origem.", true, false},
      {"Fato relevante: conta de passagem.", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rifIsObservation(c.s), c.obs) << c.s;
    EXPECT_EQ(rifIsTrace(c.s), c.tec) << c.s;
  }
}

TEST(RifText, LeftoversOnceEachAndNeverWhenUsed) {
  // Amounts are compared as whole cents, so 100000 is R$ 1.000,00. An amount already in this set
  // counts towards the total but isn't listed again.
  std::unordered_set<long long> used{100000};  // R$ 1.000,00
  // The prefix is longer than the 90 characters of context kept before an amount. " renda " takes
  // 7 of them, which leaves room for 83 of the 100 letters in the expected context.
  const std::string pre(100, 'x');
  const auto r = rifLeftovers(pre + " renda R$ 5.000,00 e de novo R$ 5.000,00, já R$ 1.000,00; e R$ 2 MILHÕES; "
                                    "R$ 3 milhões, R$ 2,5 mil, 12.345,67 e R$ 99.99",
                              used);
  // All eight amounts count, but six are listed: the second R$ 5.000,00 is a repeat and R$
  // 1.000,00 was already used.
  EXPECT_EQ(r.total, 8u);
  std::vector<double> vs;
  for (const auto& o : r.out) vs.push_back(o.v);
  EXPECT_EQ(vs, (std::vector<double>{5000, 2e6, 3e6, 2500, 12345.67, 99.99}));
  // 90 characters before, 40 after, white space collapsed.
  EXPECT_EQ(r.out[0].ctx, std::string(83, 'x') + " renda R$ 5.000,00 e de novo R$ 5.000,00, já R$ 1.000,00;");
  // The set is also an output: listed amounts are added to it, here R$ 5.000,00 as 500000 cents.
  // Passing the same set to a later call would therefore suppress them there.
  EXPECT_TRUE(used.count(500000));

  // Where an amount may begin: after a letter, digit or "_" a number is none.
  const std::pair<const char*, std::size_t> counts[] = {
      {"1.234,56 no início", 1},    {"x1.234,56", 0},           {"_1.234,56", 0},
      {"(1.234,56)", 1},            {"R$1.000,00R$ 2.000,00", 2}, {"rR$ 5,00", 1},
      {"R$ R$ 5,00", 1},            {"R$", 0},                  {"R$ 1.234,56 e 9.876,54", 2},
      {"12.345,678 e 1.000,00", 1}, {"r$ 7 mil", 1},
      {"1234.567,89 e 9.876,54", 1},  {"em 01/02/2024, 123", 0},   {"fim 123.", 0},
  };
  // Each text gets its own empty set, since the call adds what it finds and would otherwise carry
  // amounts into the next case.
  for (const auto& [text, n] : counts) {
    std::unordered_set<long long> none;
    EXPECT_EQ(rifLeftovers(text, none).total, n) << text;
  }
}

// The amount scans against the patterns they stand for, on random texts of
// the characters that matter to them. Registration lines take the longest
// word, so "R$ 2 milhões" is two million, not two thousand.
TEST(RifText, AmountScansAgreeWithThePatterns) {
  const auto flags = boost::regex::perl | boost::regex::icase;
  // MIL stands before the longer words, yet the \b after the group keeps it from matching inside
  // them. For "R$ 2 milhões" the try with "mil" fails because "h" follows, and the match goes on
  // to the full word.
  const boost::wregex leftover(
      L"R\\$\\s*\\d{1,3}(?:,\\d{3})+\\.\\d{2}(?!\\d)|R\\$\\s*\\d{1,3}(?:[.,]\\d{1,3})?\\s*(?:MIL|MILH[O\u00D5\u00F5]ES|"
      L"MILH[A\u00C3\u00E3]O)\\b|R\\$\\s*\\d{1,3}(?:\\.\\d{3})*,\\d{2}(?!\\d)|R\\$\\s*\\d+,\\d{2}(?!\\d)|R\\$\\s*\\d+\\.\\d{2}(?![\\d,])|"
      L"\\b\\d{1,3}(?:\\.\\d{3})+,\\d{2}(?!\\d)",
      flags);
  // No \b follows the words here, so the first alternative that fits wins. MIL has to come last,
  // or it would cut "milhões" short.
  const boost::wregex registration(
      L"R\\$\\s*\\d(?:[\\d.,]*\\d)?(?:\\s*(?:MILH[O\u00D5\u00F5]ES|MILH[A\u00C3\u00E3]O|MIL))?", flags);
  // This pattern has no multiplier words and no icase flag. In "R$ 2 milhões" it takes just "R$
  // 2", and it passes over "r$" altogether.
  const boost::wregex observation(L"R\\$\\s*\\d(?:[\\d.,]*\\d)?");
  // Rounding is needed because many decimal amounts have no exact double: 4.35 * 100 comes out
  // just under 435, and truncating would give 434. Equal amounts must give equal keys for the set
  // comparisons to hold.
  const auto key = [](double v) { return std::llround(v * 100); };
  const auto used = [&](const std::wstring& w, const boost::wregex& re) {
    std::unordered_set<long long> out;
    // A pattern can match text that `money` can't read as a number. Such matches add no amount to
    // the set.
    for (boost::wsregex_iterator it(w.begin(), w.end(), re), end; it != end; ++it)
      if (const auto v = RIFP::money(RIFP::utf8(it->str()))) out.insert(key(*v));
    return out;
  };

  // Texts made of amount-like chunks: a sign, white space, digit groups and
  // separators, white space and what may follow, each part often a near miss.
  const std::wstring_view signs[] = {L"", L"R$", L"r$", L"R", L"$", L"x", L"_", L"\u00E9"};
  // The empty string is listed twice to make missing white space more frequent. The no-break space
  // and U+2028 are there because the scan must agree with the pattern's \s beyond ASCII.
  const std::wstring_view spaces[] = {L"", L"", L" ", L"  ", L"\t", L"\n", L"\u00A0", L"\u2028"};
  const std::wstring_view ends[] = {L"",        L"MIL",     L"mil",         L"milh\u00F5es", L"MILH\u00D5ES", L"MILHOES",
                                    L"milh\u00E3o", L"MILH\u00C3O", L"MILHAO", L"MILH",    L"MILX",     L"\u0130",
                                    L",",       L".",       L"5",           L"x",       L"_",       L"\u00E9",
                                    L"%",       L" e "};
  // The seed is fixed and `pick` uses a plain remainder instead of a standard distribution, whose
  // results may differ between libraries. A failing text therefore comes back on each run.
  std::mt19937 rng(20261218);
  const auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
  for (int k = 0; k < 30000; ++k) {
    std::wstring w;
    for (std::size_t chunks = 1 + rng() % 3; chunks > 0; --chunks) {
      w += pick(signs);
      w += pick(spaces);
      // One to four groups of zero to four digits are joined by a point or a comma, with none
      // after the last group. Groups may be empty, so doubled, leading and trailing separators
      // occur too.
      for (std::size_t groups = 1 + rng() % 4; groups > 0; --groups) {
        for (std::size_t d = rng() % 5; d > 0; --d) w += static_cast<wchar_t>(L'0' + rng() % 10);
        if (groups > 1) w += rng() % 2 ? L'.' : L',';
      }
      w += pick(spaces);
      w += pick(ends);
    }
    const std::string text = RIFP::utf8(w);

    std::vector<std::string> want;
    std::size_t total = 0;
    std::unordered_set<long long> seen;
    // Each match raises the total, but just the first match of each readable value enters `want`.
    // This mirrors the counting that `rifLeftovers` must do from an empty set, so "R$ 5,00 R$
    // 5,00" gives a total of 2 and one entry.
    for (boost::wsregex_iterator it(w.begin(), w.end(), leftover), end; it != end; ++it) {
      ++total;
      const std::string raw = RIFP::utf8(it->str());
      if (const auto v = RIFP::money(raw); v && seen.insert(key(*v)).second) want.push_back(raw);
    }
    std::unordered_set<long long> none;
    const RifLeftovers got = rifLeftovers(text, none);
    std::vector<std::string> gotRaw;
    for (const RifLeftover& o : got.out) gotRaw.push_back(o.raw);
    // ASSERT stops at the first disagreement, so one failing text is printed instead of thousands.
    ASSERT_EQ(got.total, total) << text;
    ASSERT_EQ(gotRaw, want) << text;

    // The third argument of `rifUsedAmounts` selects the rule: registration lines read multiplier
    // words, observations don't. Each run starts from an empty set because the function adds to
    // the one it is given.
    for (const auto& [reg, re] : {std::pair{true, &registration}, std::pair{false, &observation}}) {
      std::unordered_set<long long> mine;
      rifUsedAmounts(mine, text, reg);
      ASSERT_EQ(mine, used(w, *re)) << text << (reg ? " (registration)" : " (observation)");
    }
  }
  // The expected keys are cents after the multiplier is applied: 3,5 MILHÃO is 3,500,000 reais,
  // hence 350000000. Singular and plural words multiply alike.
  std::unordered_set<long long> reg;
  rifUsedAmounts(reg, "Renda: R$ 2 milhões; capital R$ 3,5 MILHÃO e r$ 7 mil", true);
  EXPECT_EQ(reg, (std::unordered_set<long long>{200000000, 350000000, 700000}));
}

TEST(RifText, ScoreAndItsReasons) {
  // 60 % structured, no full text: 10 - 1 - 1.
  const RifScore s = rifScore(10, 4, false, false, false);
  EXPECT_EQ(s.score, 8);
  // There is one reason for each point taken off. The second quotes the share of amounts left
  // over, 4 of 10, which gives 40%.
  ASSERT_EQ(s.why.size(), 2u);
  EXPECT_EQ(s.why[1], "40% dos valores do texto ficaram na transcrição de \"outras informações\"");
  // With no amounts at all there is no share to compute, and the score stays at its full 10.
  EXPECT_EQ(rifScore(0, 0, true, false, false).score, 10);
  EXPECT_EQ(rifScore(10, 9, false, true, true).score, 5);
  // Whatever is taken off, the score doesn't drop below 1.
  EXPECT_GE(rifScore(10, 10, false, true, true).score, 1);
}

TEST(RifText, TopIsAWholeNumberAtLeastOne) {
  // Zero is treated like empty or unreadable text and gives the default 3, while a negative number
  // is raised to 1. Fractions are cut, not rounded, so "5.9" gives 5.
  const std::pair<const char*, int> cases[] = {{"3", 3}, {"", 3}, {"abc", 3}, {"0", 3}, {"5.9", 5}, {"-2", 1}, {" 7 ", 7}};
  for (const auto& [in, want] : cases) EXPECT_EQ(rifTop(in), want) << in;
}

// --- Communication data ---------------------------------------------------------

TEST_F(RifReportTest, DataTakesEveryLineOfTheKeyAndTheOtherEndOfBackArrows) {
  const auto h = person("Titular Um", "52998224725"), a = person("Alfa", "11222333000181", "empresa"),
             b = person("Beta", "45377821000180", "empresa");
  put("77/1", com("1", "12"));
  put("77/2", com("2", "123"));
  line(a, h, 300, "C", "77/1");
  // Drawn back: the money goes from h to b, the holder is h.
  Link& back = line(b, h, 200, "D", "77/1");
  // The link was drawn from `b` to `h`, so both the arrow and the holder have to be set. The
  // counterpart is the end that isn't the holder, here `b`.
  back.arrow = "back";
  back.tx[0].tit = h;
  // A line with neither "C" nor "D" isn't dropped but goes to the separate list `X`.
  line(a, b, 50, "", "77/1");
  line(a, h, 999, "C", "77/2");
  S.txF = "77/2";  // a transaction filter set elsewhere changes nothing
  // A partner link cites communication 123, not 12.
  makeLink(a, b, "socio", [](Link& l) { l.src = "RIF nº 77 · com. 123 (informações adicionais)"; });
  // Key 77/1 gets the 300 as credit, the 200 as debit and the 50 as undefined. The 999 belongs to
  // 77/2 and must stay out.
  const RifData d = rifIdxData("77/1");
  ASSERT_EQ(d.C.size(), 1u);
  ASSERT_EQ(d.D.size(), 1u);
  ASSERT_EQ(d.X.size(), 1u);
  EXPECT_EQ(d.C[0].cp, a);
  EXPECT_EQ(d.D[0].cp, b);
  EXPECT_TRUE(d.rels.empty());
  // The communication number has to match as a whole. "12" is a prefix of "123", so a plain
  // substring search would attach the partner link to 77/1 as well.
  EXPECT_EQ(rifIdxData("77/2").rels.size(), 1u);
  EXPECT_EQ(rifNumOf("12/2026/3"), "12/2026");
}

TEST_F(RifReportTest, OwnerMergedSinceIsFoundByDocument) {
  const auto h = person("Titular Um", "52998224725");
  json::object r = com("1", "9");
  r["tit"] = "gone";
  // The stored id "gone" matches no entity, so the holder is found through the entry of type
  // TITULAR. Its number is punctuated while the entity's is bare digits, so the comparison has to
  // ignore punctuation.
  r["env"] = json::array{env("529.982.247-25", "Titular Um", "TITULAR")};
  put("77/1", r);
  EXPECT_EQ(rifIdxData("77/1").I.tit, h);
  json::object r2 = com("2", "10");
  r2["tit"] = "gone";
  put("77/2", r2);
  // With no involved entry to fall back on, the stale id is cleared rather than passed on.
  EXPECT_EQ(rifIdxData("77/2").I.tit, "");
  EXPECT_NE(text().find("1. Requisição de dados cadastrais (qualificação e endereço) do titular das comunicações"),
            std::string::npos);
}

// --- The section ------------------------------------------------------------------

TEST_F(RifReportTest, SixteenCreditsMakeANumberedParagraph) {
  const auto h = person("Titular", "52998224725");
  put("77/1", com("1", "9"));
  // Amounts rise with the index, so the report's descending order reverses the order of creation.
  // The holder takes P-01, which makes P0 P-02 and P15, with R$ 115,00, P-17.
  for (int i = 0; i < 16; ++i) line(person("P" + std::to_string(i), ""), h, 100 + i, "C", "77/1");
  const std::string t = text();
  EXPECT_NE(t.find("1) P15 [P-17] — R$ 115,00; 2) P14"), std::string::npos) << t;
  EXPECT_NE(t.find("16) P0 [P-02] — R$ 100,00."), std::string::npos);
  EXPECT_EQ(t.find("Contraparte|"), std::string::npos);
}

TEST_F(RifReportTest, OneInstrumentAndPeriodGiveThreeColumnsAndTheNoteNamesThem) {
  const auto h = person("Titular", "52998224725");
  put("77/1", com("1", "9"));
  // This line has a quantity of 3 and the next has none, which must read "n/i" and not zero. Both
  // share instrument and period, so those move from the columns into the note above the table.
  line(person("A", ""), h, 100, "C", "77/1", "TED", 3);
  line(person("B", ""), h, 50, "C", "77/1", "TED");
  const std::string t = text();
  EXPECT_NE(t.find("2 contraparte(s); meio: TED; período: 01/03/2025 a 31/03/2025 *. Formato:"), std::string::npos);
  EXPECT_NE(t.find("Contraparte|Valor|Qtde|A [P-02]|R$ 100,00|3|B [P-03]|R$ 50,00|n/i|\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" * período, sem o dia da operação na fonte."), std::string::npos);
}

TEST_F(RifReportTest, PartnersAmongCounterpartsAreNotRepeated) {
  const auto h = person("Titular", "52998224725");
  const auto s1 = person("Sócio Um", "11144477735"), s2 = person("Sócio Dois", "39053344705");
  line(h, s1, 10, "D", "77/1");
  line(h, s2, 10, "D", "77/1");
  // With both partners among the debits no name is repeated; with one, the other is still named. A
  // partner flagged "SIM" is named even though he is a counterpart, since the tables would not
  // show the mark.
  const struct {
    std::vector<json::object> env;
    const char* want;
  } cases[] = {
      {{env("111.444.777-35", "Sócio Um", "Sócio"), env("390.533.447-05", "Sócio Dois", "Sócio")},
       "Sócio (2): todos constam das tabelas de origem/destino abaixo."},
      {{env("111.444.777-35", "Sócio Um", "Sócio"), env("123.456.789-09", "Sócio Três", "Sócio")},
       "Sócio (2): 1 constam das tabelas de origem/destino abaixo; os demais 1: Sócio Três (CPF 123.456.789-09)."},
      // A flag written "SIM" shows the partner and the mark.
      {{env("111.444.777-35", "Sócio Um", "Sócio", "SIM")}, "Sócio (1): Sócio Um (CPF 111.444.777-35) — PEP citado."},
  };
  for (const auto& c : cases) {
    // Each round files its record under the same key, so it must take the place of the one before.
    // The two debit lines drawn above serve all rounds.
    json::object r = com("1", "9");
    json::array a;
    for (const auto& e : c.env) a.push_back(e);
    r["env"] = a;
    put("77/1", r);
    EXPECT_NE(text().find(c.want), std::string::npos) << c.want;
  }
}

TEST_F(RifReportTest, RegistrationLinesKeptOnceByKeyKeepingAmountsApart) {
  const auto h = person("Titular", "52998224725");
  Entity* e = E(h);
  e->f.set("cadRif",
           "com. 9 · Renda: R$ 5.000,00 — “renda de R$ 5.000,00”\ncom. 9 · Renda: R$ 50.000,00\ncom. 9 · renda: r$ "
           "5.000,00\ncom. 9 · Rua X, 10\ncom. 9 · Rua X, 100\ncom. 91 · Outra");
  put("77/1", com("1", "9"));
  const std::string t = text();
  EXPECT_NE(t.find("Titular (CPF 529.982.247-25) [P-01]: Renda: R$ 5.000,00; Renda: R$ 50.000,00; Rua X, 10; Rua X, 100."),
            std::string::npos)
      << t;
  // "com. 91" begins with "com. 9", so the citation must be compared as a whole number.
  EXPECT_EQ(t.find("; Outra"), std::string::npos);
}

TEST_F(RifReportTest, NoInvolvedEntryReadsNotInformed) {
  put("77/1", com("1", "9"));
  // The summary and the single-indexer report word the absence differently, so both are built from
  // the same record, whose `env` is empty.
  const std::string summary = text("resumo"), single = text("completo", "1");
  EXPECT_NE(summary.find("Envolvidos: não informado."), std::string::npos);
  EXPECT_NE(single.find("Envolvidos (arquivo Envolvidos)|não informado|"), std::string::npos);
  EXPECT_NE(single.find("Não informado (sem registros no Envolvidos para este indexador)."), std::string::npos);
}

TEST_F(RifReportTest, AnonymisedOmitsTheTranscriptions) {
  const auto h = person("Maria Sigilosa", "52998224725");
  E(h)->f.set("cadRif", "com. 9 · Endereço: Rua Secreta, 1");
  json::object r = com("1", "9");
  // The second person has no entity on the map and so no P number to stand in for the name. That
  // name has to become "[omitido]".
  r["env"] = json::array{env("529.982.247-25", "Maria Sigilosa", "TITULAR"), env("39053344705", "Sem Entidade", "Outros")};
  // The three sentences reach the report by different routes: an observation, an access trace and
  // a leftover amount. Each repeats the name, so a route that skips the masking would show it.
  r["text"] = "Movimentação incompatível de Maria Sigilosa com a renda. Login do IP 10.1.1.1 de Maria Sigilosa. Saldo "
              "de R$ 7.000,00 de Maria Sigilosa em conta.";
  put("77/1", r);
  S.anon = true;
  // The full text is asked for here, and anonymising must win over that setting. The amount of R$
  // 7.000,00 stays visible while the words around it go.
  const std::string t = nb(plain(body("completo", {}, "77", true)));
  EXPECT_EQ(t.find("Maria"), std::string::npos) << t;
  EXPECT_EQ(t.find("Secreta"), std::string::npos);
  EXPECT_EQ(t.find("Sem Entidade"), std::string::npos);
  EXPECT_NE(t.find("[P-01]"), std::string::npos);
  EXPECT_NE(t.find("[omitido]"), std::string::npos);
  EXPECT_NE(t.find("R$ 7.000,00 — [omitido na versão anonimizada]"), std::string::npos);
  EXPECT_NE(t.find("texto integral não anexado"), std::string::npos);
  EXPECT_GE(count(t, "[omitido na versão anonimizada]"), 4u);
}

TEST_F(RifReportTest, HostileTextStaysTextAndXmlLegal) {
  json::object r = com("1", "9");
  // Combines a very long run without spaces, a tab, markup, a CDATA end, U+FFFF, a control
  // character and a four-byte emoji. The emoji is legal XML and has to survive, while U+FFFF and
  // the control character are not.
  r["text"] = std::string(20000, 'a') + "\t<w:p>&]]> \xEF\xBF\xBF ?? \x01 \xF0\x9F\x98\x80 fim";
  r["comunicante"] = "<b>&amp;</b>\xEF\xBF\xBE";
  put("77/1", r);
  // Covers the summary, the complete report and the single-indexer report, as each may write the
  // text through different code.
  for (const auto& [modo, idx] : {std::pair{"resumo", ""}, {"completo", ""}, {"completo", "1"}}) {
    RifDocOpt o{readRel(std::nullopt), idx};
    o.rel.set("modo", modo);
    std::vector<ZipEntry> parts = rifReportParts(rifReportBody("77", o), "77");
    // The parts must be completed before they are zipped. `checkDocx` then returns a list of
    // problems, and an empty list means the package passed.
    finishDocx(parts);
    EXPECT_EQ(test::checkDocx(zipStore(parts).bytes), std::vector<std::string>{}) << modo << idx;
  }
  // These checks read the raw XML rather than the plain text, because the escapes have to be seen
  // as written.
  const std::string b = body("completo", "1");
  EXPECT_EQ(b.find("\xEF\xBF\xBF"), std::string::npos);
  EXPECT_EQ(b.find("\xEF\xBF\xBE"), std::string::npos);
  EXPECT_NE(b.find("&lt;w:p&gt;&amp;]]&gt;"), std::string::npos);
  EXPECT_NE(b.find("\xF0\x9F\x98\x80"), std::string::npos);
  // Bytes that are not UTF-8, and U+FFFE and U+FFFF, never reach the XML.
  EXPECT_EQ(xe("a\xC3 b\xEF\xBF\xBF\xEF\xBF\xBE\x01<"), "a\xEF\xBF\xBD b&lt;");
}

// --- The frame ----------------------------------------------------------------------

TEST_F(RifReportTest, RecurringPersonsAcrossIndexers) {
  for (const char* i : {"2", "5", "7"}) {
    json::object r = com(i, std::string("10") + i);
    // Indexer 7 gets no involved entry, so the person recurs in two of the three communications.
    if (std::string(i) != "7") r["env"] = json::array{env("111.444.777-35", "Pessoa Recorrente", "Remetente")};
    put(std::string("77/") + i, r);
  }
  EXPECT_NE(text().find("Pessoa Recorrente (CPF 111.444.777-35)|2|2, 5|Remetente|"), std::string::npos);
  // The single report drops the column of indexers but keeps the count of 2, taken over the whole
  // RIF.
  EXPECT_NE(text("completo", "5").find("Pessoa Recorrente (CPF 111.444.777-35)|2|Remetente|"), std::string::npos);
  EXPECT_NE(text("completo", "7").find("Nenhum envolvido ou contraparte desta comunicação aparece"), std::string::npos);
}

TEST_F(RifReportTest, SummaryListsTwentyRecurringPersons) {
  for (const char* i : {"1", "2"}) {
    json::object r = com(i, i);
    json::array a;
    // Adding `k` to an eleven-digit base gives 25 distinct numbers, the same ones in both
    // communications. All 25 therefore recur, five more than the summary lists.
    for (int k = 0; k < 25; ++k) a.push_back(env(std::to_string(10000000000 + k), "P" + std::to_string(k), "Outros"));
    r["env"] = a;
    put(std::string("77/") + i, r);
  }
  const std::string s = text("resumo"), c = text("completo");
  EXPECT_NE(s.find("25 CPF/CNPJ aparecem em duas ou mais comunicações (no Envolvidos ou como contraparte citada com "
                   "valor no texto). Listados os 20 com mais comunicações; a lista completa está na versão completa."),
            std::string::npos);
  EXPECT_EQ(count(s, "|2|1, 2|Outros|"), 20u);
  EXPECT_EQ(count(c, "|2|1, 2|Outros|"), 25u);
}

TEST_F(RifReportTest, SegmentsInNumericOrderThenOthers) {
  // As text "10" would sort before "2", so the order shows that segments are compared as numbers.
  // "?" and "-" are both non-numeric and share one row, which is why it counts two communications.
  for (const auto& [i, seg] : {std::pair{"1", "10"}, {"2", "?"}, {"3", "2"}, {"4", "-"}}) {
    json::object r = com(i, i);
    r["seg"] = seg;
    // Without a name the row shows the number alone, which is the text searched for below.
    r["segName"] = "";
    put(std::string("77/") + i, r);
  }
  const std::string t = text("resumo");
  const auto s2 = t.find("Segmento 2|"), s10 = t.find("Segmento 10|"), sq = t.find("Segmento ?|2 comunicação(ões)");
  ASSERT_NE(sq, std::string::npos) << t;
  EXPECT_LT(s2, s10);
  EXPECT_LT(s10, sq);
  EXPECT_NE(t.find("dos 0 titulares das comunicações"), std::string::npos);
}

// --- Evidence: the fixture RIF through the real import ------------------------------

RifSet fixtureRif(std::string num) {
  RifSet s;
  s.num = std::move(num);
  // Each pair points at a table inside `s`, so one loop fills all three. The same CSV files serve
  // any RIF number, and two sets differ just in `num` and what the test adds.
  for (auto [t, name] : {std::pair{&s.com, "Comunicacoes"}, {&s.env, "Envolvidos"}, {&s.oco, "Ocorrencias"}})
    *t = RIFP::tableOf(RIFP::decode(readFixture("rif/" + std::string(name) + ".csv")).text).table;
  return s;
}

// The document's text: the report built as the dialog builds it.
std::string reportText(const std::string& modo, const std::string& idx, FakeHost& fake) {
  // The RIF number is fixed, so the caller must have imported the fixture as "777" first. The
  // newest download is then read back, and its main document part alone is returned, without
  // headers.
  RifDocOpt o{readRel(std::nullopt), idx};
  o.rel.set("modo", modo);
  buildRifDOCX("777", o);
  EXPECT_EQ(test::checkDocx(fake.downloads.back().bytes), std::vector<std::string>{});
  std::vector<std::string> problems;
  return nb(plain(test::unzipAll(fake.downloads.back().bytes, problems).at("word/document.xml")));
}

TEST_F(RifReportTest, CustodyAnnexHoldsTheReportsFilesAndNoOther) {
  RifSet mine = fixtureRif("777"), other = fixtureRif("888");
  // Each hash is one digit repeated 64 times, so a hit in the document identifies its file.
  mine.got = {{"RIF777_Comunicacoes.csv", 1, std::string(64, '1')}, {"RIF777_Envolvidos.csv", 1, std::string(64, '2')},
              {"RIF777_Ocorrencias.csv", 1, std::string(64, '3')}};
  other.got = {{"RIF888_Comunicacoes.csv", 1, std::string(64, '4')}};
  // Both RIFs are imported together and have the same table contents, so only the RIF number can
  // keep the fourth hash out of this report.
  rifImport({mine, other}, {});
  const std::string doc = rifReportBody("777", {readRel(std::nullopt), ""});
  EXPECT_NE(doc.find("Cadeia de custódia dos dados"), std::string::npos);
  for (char c : {'1', '2', '3'}) EXPECT_NE(doc.find(std::string(64, c)), std::string::npos) << c;
  EXPECT_EQ(doc.find(std::string(64, '4')), std::string::npos);
}

TEST_F(RifReportTest, EachSectionHoldsExactlyTheLinesOfTheMap) {
  rifImport({fixtureRif("777")}, {});
  const std::string whole = reportText("completo", "", fake);
  ASSERT_NE(whole.find("PARTE IV"), std::string::npos);
  for (std::size_t i = 0; i < S.P->rifIdx->size(); ++i) {
    const std::string key = S.P->rifIdx->keyAt(i);
    const RifData d = rifIdxData(key);
    const RifRec& I = d.I;
    // The line breaks on both sides make this match the section heading and not a mention of the
    // indexer elsewhere.
    const std::size_t from = whole.find("\nIndexador " + I.idx + " — comunicação " + I.com + "\n");
    ASSERT_NE(from, std::string::npos) << key;
    // The last section has no heading after it. The search then returns npos, the largest value,
    // and the start of Part IV is taken as the end.
    const std::size_t to = std::min(whole.find("\nIndexador ", from + 1), whole.find("\nPARTE IV"));
    const std::string sec = whole.substr(from, to - from);
    // The map's lines of the key, read from the links: the holder's other end.
    std::size_t credits = 0, debits = 0;
    // The expected rows are gathered straight from the links instead of from `rifIdxData`, so an
    // error there would show up as a difference.
    for (const Link& l : S.P->links)
      for (const TxLine& t : l.tx) {
        if (txKey(t) != key) continue;
        const std::string cd = txCD(l, t).cd;
        // The holder may be at either end of a link, so the counterpart is whichever end isn't
        // `t.tit`.
        const std::string& cp = t.tit == l.a ? l.b : l.a;
        (cd == "C" ? credits : debits) += 1;
        const std::string row = mfEntTxt(cp) + "|" + nb(fmtMoney(t.v)) + "|" + (t.n ? fmtNum(*t.n) : "n/i") + "|";
        EXPECT_NE(sec.find(row), std::string::npos) << key << ": " << row << "\n" << sec;
      }
    EXPECT_NE(sec.find("origem: " + std::to_string(credits) + " registro(s)"), std::string::npos) << sec;
    EXPECT_NE(sec.find("destino: " + std::to_string(debits) + " registro(s)"), std::string::npos);
    // The checks above show that no line is missing. Equal counts of amount cells show that none
    // was added or doubled.
    EXPECT_EQ(count(sec, "|R$ "), credits + debits) << sec;  // none added
    EXPECT_NE(sec.find("Créditos comunicados: " + (I.cred ? nb(fmtMoney(*I.cred)) : "não informado")), std::string::npos);
    for (const Oco& o : I.ocos) EXPECT_NE(sec.find("•  " + ocoCode(o) + " (" + o.id + ") — "), std::string::npos);
    // Alerts are looked for in the whole document and carry their indexer's number, since they
    // need not stand inside its section.
    for (const std::string& a : I.alerts) EXPECT_NE(whole.find("Indexador " + I.idx + ": " + a), std::string::npos);
    // The single report carries the full text, white space collapsed.
    const std::string one = reportText("resumo", I.idx, fake);
    // The expected text has to be collapsed in the same way as the report's before the two can be
    // compared.
    const std::string full = RIFP::collapse(RIFP::wide(*I.text));
    EXPECT_NE(one.find("Texto integral das informações adicionais\n" + full + "\n"), std::string::npos) << one;
  }
  // The summary cards list the largest counterparts and the rest's sum.
  const std::string summary = reportText("resumo", "", fake);
  // Counterparts come largest first, each with its sum, number of transactions and instrument.
  EXPECT_NE(summary.find("Origem (maiores): ALFA COMERCIO LTDA (CNPJ 11.222.333/0001-81) R$ 480.000,00 (12 tr.) TED/DOC; "
                         "BETA SERVICOS LTDA (CNPJ 45.377.821/0001-80) R$ 250.000,00 (85 tr.) PIX."),
            std::string::npos)
      << summary;
  EXPECT_TRUE(fake.downloads.back().name.starts_with("RIF_777_relatorio_resumo_"));
}

// --- Dialog and package -------------------------------------------------------------

struct RifDialogTest : RifReportTest {
  void go() {
    // The click alone doesn't produce the document; it is built after a delay. Without advancing
    // the fake clock there would be no download and no toast to check.
    click("rifGo");
    fake.advance(kRifDocDelayMs);
  }
};

TEST_F(RifDialogTest, RefusalsBeforeTheDialog) {
  rifDocDlg();
  EXPECT_NE(toastText().find("Nenhum RIF importado neste projeto."), std::string::npos);
  json::object r = com("1", "9");
  // A record whose `text` member is absent is refused, unlike one whose text is empty.
  r.erase("text");
  put("77/1", r);
  rifDocDlg();
  EXPECT_NE(toastText().find("Este RIF foi importado por uma versão anterior."), std::string::npos);
  EXPECT_FALSE(S.overlay.modalOpen);
  // An empty text is a text.
  json::object r2 = com("2", "10");
  r2["text"] = "";
  put("77/2", r2);
  // The first record still lacks its text and stays in the index, yet the dialog now opens thanks
  // to the second.
  rifDocDlg();
  EXPECT_TRUE(S.overlay.modalOpen);
}

TEST_F(RifDialogTest, OneIndexerForcesTheCompleteVersionAndTheFullText) {
  json::object r = com("3", "9");
  r["text"] = "Texto integral da comunicação.";
  put("77/3", r);
  put("78/1", com("1", "5"));
  rifDocDlg("77", "3");
  EXPECT_NE(fake.html["mcard"].find("<option value=\"3\" selected>Só o indexador 3 · BANCO FICTÍCIO S.A. · "
                                    "01/03/2025 a 31/03/2025</option>"),
            std::string::npos);
  EXPECT_NE(fake.html["mcard"].find("id=\"rifModeBox\" style=\"display:none\""), std::string::npos);
  input("rel", "");  // nothing
  Event ev;
  ev.type = "input";
  // `b` names the settings group and `k` the setting inside it. The value "x" is no number, and
  // the report still has to be produced.
  ev.b = "rel";
  ev.k = "top";
  ev.value = "x";
  send(ev);
  go();
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_TRUE(fake.downloads[0].name.starts_with("RIF_77_idx3_")) << fake.downloads[0].name;
  EXPECT_NE(toastText().find("Relatório do RIF (completo) exportado."), std::string::npos);
  EXPECT_EQ(test::checkDocx(fake.downloads[0].bytes), std::vector<std::string>{});
  std::vector<std::string> problems;
  const auto parts = test::unzipAll(fake.downloads[0].bytes, problems);
  EXPECT_NE(plain(parts.at("word/document.xml")).find("Texto integral da comunicação."), std::string::npos);
  EXPECT_NE(parts.at("word/header1.xml").find("RESERVADO — SIGILO BANCÁRIO (LC 105/2001) — RIF nº 77"), std::string::npos);
  // Stored without an undo step, `integral` a boolean.
  EXPECT_NE(S.P->rel->find("\"top\":\"x\""), std::string::npos);
  // The complete version with full text was forced for this one document. The saved settings keep
  // their own values, so the next whole-RIF report isn't affected.
  EXPECT_NE(S.P->rel->find("\"integral\":false"), std::string::npos);
  EXPECT_NE(S.P->rel->find("\"modo\":\"resumo\""), std::string::npos);
}

TEST_F(RifDialogTest, TheRifSelectReopensAndAnEmptyRifFallsBack) {
  put("77/1", com("1", "9"));
  put("78/4", com("4", "5"));
  // An unknown number doesn't leave the dialog empty: it falls back to RIF 77.
  rifDocDlg("99");  // no records under it
  EXPECT_NE(fake.html["mcard"].find("<option value=\"77\" selected>"), std::string::npos);
  Event ev;
  ev.type = "change";
  ev.b = "rifNum";
  ev.value = "78";
  send(ev);
  EXPECT_NE(fake.html["mcard"].find("Só o indexador 4"), std::string::npos);
  // The space after the 1 keeps the search from matching longer indexer numbers.
  EXPECT_EQ(fake.html["mcard"].find("Só o indexador 1 "), std::string::npos);
  click("rifModoC");
  go();
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_TRUE(fake.downloads[0].name.starts_with("RIF_78_relatorio_completo_"));
}

TEST_F(RifDialogTest, AnIndexerDeletedSinceFailsWithoutAFile) {
  put("77/1", com("1", "9"));
  rifDocDlg("77", "1");
  // The index is replaced while the dialog is open. RIF 77 still has a record afterwards, but not
  // the chosen indexer, so the failure comes from the indexer and not from an empty RIF.
  auto idx = std::make_shared<RecordMap<RifCom>>();
  S.P->rifIdx = idx;
  put("77/2", com("2", "10"));
  go();
  // The failure must surface before anything is handed over for download, and it is both shown to
  // the user and logged.
  EXPECT_TRUE(fake.downloads.empty());
  EXPECT_NE(toastText().find("Falha ao gerar: Indexador não encontrado neste RIF."), std::string::npos);
  ASSERT_FALSE(fake.errors.empty());
}

}  // namespace
}  // namespace cv
