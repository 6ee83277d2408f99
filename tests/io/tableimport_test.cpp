// The table import: guessing, reading and writing as tables, and
// the dialog through the fake host's picker, files and workbook answers.
#include "io/tableimport.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/json.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "host/FakeHost.hpp"
#include "ui/map_fixture.hpp"
#include "ui/shell.hpp"

namespace cv {
namespace {

// T, N and D build text, number and date cells by hand, so a test can give the reader a cell kind
// that CSV text would not state. T and D leave the number at 0, and N leaves the text empty.
TCell T(std::string s) { return TCell{TCell::text, std::move(s), 0}; }
TCell N(double n) { return TCell{TCell::num, {}, n}; }
TCell D(std::string day) { return TCell{TCell::day, std::move(day), 0}; }

// CSV text takes the same two steps here, parsing and then turning into typed rows, so the tests
// below can write their tables as plain strings.
std::vector<TRow> table(std::string_view csv) { return rowsOfCsv(parseCSV(csv)); }

// Flattens a column map to one line so that a single comparison covers keys and column numbers.
// The expected strings list the keys in alphabetical order, which is the order of iteration, not
// the order of the columns.
std::string mapText(const TMap& m) {
  std::string out;
  for (const auto& [k, v] : m) out += k + "=" + std::to_string(v) + " ";
  return out;
}

// --- Guessing ------------------------------------------------------------------------------

TEST(TableGuess, TheTwoTitleSetsOfThePart) {
  const std::vector<std::string> a = {"Data", "Remetente", "CPF/CNPJ remetente", "Favorecido",
                                      "CPF/CNPJ favorecido", "Valor"};
  EXPECT_EQ(mapText(guessMap(a, FIELDS_A)), "date=0 dd=4 dn=3 od=2 on=1 val=5 ");
  const std::vector<std::string> b = {"Data", "Histórico", "Valor", "C/D", "Nome"};
  EXPECT_EQ(mapText(guessMap(b, FIELDS_B)), "cn=4 date=0 hist=1 nat=3 val=2 ");

  // One TableOpts goes through all three calls on purpose. The second call must drop keys such as
  // od and on that the first one left, and the third must empty the map while the mode stays at B.
  TableOpts o;
  chooseMode(table("Data;Remetente;CPF/CNPJ remetente;Favorecido;CPF/CNPJ favorecido;Valor\n"), o);
  EXPECT_EQ(o.mode, 'A');
  EXPECT_EQ(mapText(o.map), "date=0 dd=4 dn=3 od=2 on=1 val=5 ");
  chooseMode(table("Data;Histórico;Valor;C/D;Nome\n"), o);
  EXPECT_EQ(o.mode, 'B');
  EXPECT_EQ(mapText(o.map), "cn=4 date=0 hist=1 nat=3 val=2 ");
  // Unknown titles: the mode stays, nothing is mapped.
  chooseMode(table("foo;bar;baz\n"), o);
  EXPECT_EQ(o.mode, 'B');
  EXPECT_EQ(mapText(o.map), "");
}

// An empty title takes its one-based column number, so the gap between Data and Valor becomes
// "Coluna 2". With titles off every column is named that way, and such names give the guess
// nothing to match.
TEST(TableGuess, TitlesOffAreColumnNumbers) {
  auto rows = table("Data;;Valor\n1;2;3\n");
  EXPECT_EQ(headersOf(rows, true), (std::vector<std::string>{"Data", "Coluna 2", "Valor"}));
  EXPECT_EQ(headersOf(rows, false), (std::vector<std::string>{"Coluna 1", "Coluna 2", "Coluna 3"}));
  EXPECT_TRUE(guessMap(headersOf(rows, false), FIELDS_A).empty());
}

// The second argument, "x", is the fallback and marks the texts that name no kind. Short codes
// count only as whole words: "(DOC)" and "doc 123" are ted, while DOCUMENTO, TEDx and TED2 are
// not, so a letter or digit right after the code spoils it. "TRANSF TED" shows that TED wins over
// the general transfer words.
TEST(TableGuess, KindFromText) {
  const std::pair<const char*, const char*> cases[] = {
      {"Pix enviado", "pix"},       {"TED", "ted"},          {"doc 123", "ted"},
      {"DOCUMENTO", "x"},           {"Depósito", "deposito"}, {"saque ATM", "saque"},
      {"Pagto boleto", "boleto"},   {"Título", "boleto"},    {"Cartão", "cartao"},
      {"compra BTC", "cripto"},     {"Transf. mesma tit.", "transf"}, {"TEF", "transf"},
      {"Ligação", "ligacao"},       {"SMS", "ligacao"},      {"Sócio", "socio"},
      {"Administrador", "socio"},   {"", "x"},               {"tarifa", "x"},
      {"TEDx", "x"},                {"TED2", "x"},           {"(DOC)", "ted"},
      {"envio TED", "ted"},         {"TRANSF TED", "ted"},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(kindFromText(text, "x"), kind) << text;
}

// An unrecognised text gives no type, which value_or turns into the empty string here. PFX shows
// that the two-letter codes need a word boundary, and Chave PIX that the key type is found inside
// a longer title.
TEST(TableGuess, TypeFromText) {
  const std::pair<const char*, const char*> cases[] = {
      {"PF", "pessoa"},           {"Pessoa física", "pessoa"}, {"FISICA", "pessoa"},
      {"PJ", "empresa"},          {"Pessoa Jurídica", "empresa"}, {"empresa", "empresa"},
      {"Conta bancária", "conta"}, {"conta", "conta"},       {"Chave PIX", "pix"},
      {"Telefone", "telefone"},   {"PFX", ""},                {"", ""},
      {"Cliente", ""},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(typeFromText(text).value_or(""), type) << text;
}

// The rejected names carry company endings inside longer words: "me" in Mercia, "sa" in Samuel,
// LTDA at the start of LTDAX. Matching by plain substring would turn these people into companies.
TEST(TableGuess, CompanyNames) {
  for (const char* n : {"Alfa Comercio Ltda", "BETA S/A", "Gama S.A.", "Delta SA", "Banco X", "Épsilon Serviços ME"})
    EXPECT_TRUE(companyName(n)) << n;
  for (const char* n : {"Ana Souza", "Mercia", "LTDAX", "Samuel"}) EXPECT_FALSE(companyName(n)) << n;
}

// --- Dates and documents -----------------------------------------------------------------

TEST(TableDates, SerialsAndDateCellsAreDaysWhateverTheZone) {
  // The host is a local variable, so it has to be taken out again with setHost(nullptr) before the
  // test returns, or the global pointer would outlive it.
  FakeHost fake;
  setHost(&fake);
  // The offsets lie on both sides of zero. A conversion that went through local time would slip to
  // the day before or after for some of them.
  for (int offset : {-180, 540, 330, 0}) {
    fake.tzOffset = offset;
    EXPECT_EQ(cellDate(N(45721), false).value_or(""), "2025-03-05") << offset;
    // The fraction of a serial is the time of day, .75 being 18:00. It is dropped rather than
    // rounded, since rounding 45721.75 would give the next day.
    EXPECT_EQ(cellDate(N(45721.75), false).value_or(""), "2025-03-05") << offset;
    EXPECT_EQ(cellDate(D("2025-03-05"), false).value_or(""), "2025-03-05") << offset;
    EXPECT_EQ(cellDate(T("05/03/2025"), false).value_or(""), "2025-03-05") << offset;
  }
  // The remaining checks run with no host set, so serialDate has to work from the number alone.
  setHost(nullptr);
  EXPECT_EQ(serialDate(1, false).value_or(""), "1900-01-01");
  // Spreadsheets count a 29 February 1900 that never existed as serial 60. That is why 59 is 28
  // February and 61 is 1 March: serials from 61 on need one day less than a plain count from the
  // first.
  EXPECT_EQ(serialDate(59, false).value_or(""), "1900-02-28");
  EXPECT_EQ(serialDate(61, false).value_or(""), "1900-03-01");
  EXPECT_EQ(serialDate(2958465, false).value_or(""), "9999-12-31");
  // The valid range is 1 to 2958465 in this date system, and a number outside it gives no date
  // instead of a clamped one.
  EXPECT_EQ(serialDate(0, false), std::nullopt);
  EXPECT_EQ(serialDate(2958466, false), std::nullopt);
  EXPECT_EQ(serialDate(44259, true).value_or(""), "2025-03-05");  // 45721 - 1462
  // The 1904 system counts from zero at 1 January 1904, so serial 1 is the second day. The same
  // day lies 1462 lower than in the 1900 system.
  EXPECT_EQ(serialDate(1, true).value_or(""), "1904-01-02");
}

// A spreadsheet that stores a document as a number loses its leading zeros. 1234567890 has ten
// digits and is padded to the eleven of a CPF, 7526557000100 has thirteen and is padded to the
// fourteen of a CNPJ. Padding is kept only when the check digits then agree, which is why 1234
// comes back unchanged.
TEST(TableDocs, NumbersGetTheirLeadingZerosBack) {
  EXPECT_EQ(cellDoc(N(1234567890), "Ana", ""), "01234567890");
  EXPECT_EQ(cellDoc(N(7526557000100), "", ""), "07526557000100");
  EXPECT_EQ(cellDoc(N(52998224725), "", ""), "52998224725");
  // A text keeps what it says.
  EXPECT_EQ(cellDoc(T("1234567890"), "Ana", ""), "1234567890");
  // Punctuation goes in any case, so documents written in different ways can be compared digit by
  // digit.
  EXPECT_EQ(cellDoc(T("529.982.247-25"), "", ""), "52998224725");
  // Not valid either way: as it was.
  EXPECT_EQ(cellDoc(N(1234), "", ""), "1234");
}

// --- The open project ---------------------------------------------------------------------

// A host whose random numbers run out: an exception in the middle of an import.
struct FailingHost : FakeHost {
  // Draws left before the failure, with -1 for no limit. At 2, two draws succeed and the third
  // throws. The decrement runs on the throwing call too, so the counter then stands at -1 and
  // later draws work again.
  int left = -1;
  double random() override {
    if (left >= 0 && left-- == 0) throw std::runtime_error("sem números");
    return FakeHost::random();
  }
};

// Runs imports against the open project in S.P, with helpers to count transaction lines, look up
// entities and go from CSV text to the import's counts.
struct TableTest : MapTestOn<FailingHost> {
  // Counts the transaction lines over all links. Equal lines count separately, which the tests on
  // repeated rows depend on.
  std::size_t lines() {
    std::size_t n = 0;
    for (const Link& l : S.P->links) n += l.tx.size();
    return n;
  }
  // Gives the first entity with exactly this label, or null when there is none. Labels need not be
  // unique, so use it only where the test data makes them so.
  const Entity* byLabel(std::string_view label) {
    for (const Entity& e : S.P->ents)
      if (e.label == label) return &e;
    return nullptr;
  }
  // Goes from CSV text to counts in the order the import needs: pad the rows, choose the mode,
  // interpret, write. Columns are guessed only when the caller gave no map. The options come by
  // value, so a guessed map does not leak into a later run with the same options.
  TStats run(const std::string& csv, TableOpts o) {
    auto rows = table(csv);
    padRows(rows);
    if (o.map.empty()) chooseMode(rows, o);
    auto st = doImport(interpret(rows, o), o);
    // A refused import shows as -1 in every count, which no real import can give.
    return st.value_or(TStats{-1, -1, -1, -1, -1});
  }
};

// The digits alone identify a party. The second call has no name and bare digits, the third has a
// company-like name and a numeric cell, and both must land on the person the first call made.
TEST_F(TableTest, OneDocumentHoweverWritten) {
  Resolver r = makeResolver("fls. 1");
  const auto a = r.resolve("Márcia", "529.982.247-25", "");
  const auto b = r.resolve("", "52998224725", "");
  TRow row = {N(52998224725)};
  const auto c = r.resolve("MARCIA LTDA", cellDoc(row[0], "", ""), "");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(r.created, 1);
  // Two later calls hit the same entity, yet the count is 1: reused() counts parties, not hits.
  EXPECT_EQ(r.reused(), 1);
  EXPECT_EQ(E(*a)->t, "pessoa");
  EXPECT_EQ(E(*a)->f.get("cpf"), "529.982.247-25");
  EXPECT_EQ(E(*a)->src, "fls. 1");
}

// The existing documents start with a zero that the numeric cells have lost. Without the padding
// in cellDoc both lookups would miss and create duplicates, so the entity count is compared with
// the one taken before.
TEST_F(TableTest, NumbersFindTheirZeroLedDocuments) {
  makeEnt("pessoa", "Ana", TextMap{{{"cpf", "012.345.678-90"}}});
  makeEnt("empresa", "Alfa", TextMap{{{"cnpj", "07.526.557/0001-00"}}});
  const std::size_t before = S.P->ents.size();
  Resolver r = makeResolver("");
  const auto ana = r.resolve("Ana", cellDoc(N(1234567890), "Ana", ""), "");
  const auto alfa = r.resolve("", cellDoc(N(7526557000100), "", ""), "");
  ASSERT_TRUE(ana && alfa);
  EXPECT_EQ(E(*ana)->label, "Ana");
  EXPECT_EQ(E(*alfa)->label, "Alfa");
  EXPECT_EQ(S.P->ents.size(), before);
  EXPECT_EQ(r.created, 0);
  EXPECT_EQ(r.reused(), 2);
}

// Three sources can give the type, in falling order of strength: the number of digits, the hint,
// the name. Eleven digits make a person even of a "Ltda", and fourteen make a company even against
// the hint "pessoa". The name is judged only when the other two are empty.
TEST_F(TableTest, TypesFollowTheDigits) {
  Resolver r = makeResolver("");
  const struct {
    const char* name;
    const char* doc;
    const char* hint;
    const char* type;
  } cases[] = {
      {"Alfa Comercio Ltda", "111.444.777-35", "", "pessoa"},
      {"Ana", "11.222.333/0001-81", "", "empresa"},
      {"Ana", "11.222.333/0001-81", "pessoa", "empresa"},
      {"Beta Serviços", "", "", "empresa"},
      {"Bruno", "", "", "pessoa"},
      {"Carro", "", "veiculo", "veiculo"},
      {"Conta 1", "", "conta", "conta"},
  };
  for (const auto& c : cases) {
    const auto id = r.resolve(c.name, c.doc, c.hint);
    ASSERT_TRUE(id) << c.name;
    EXPECT_EQ(E(*id)->t, c.type) << c.name << " " << c.doc;
  }
  // No name and fewer than 11 digits: no party.
  EXPECT_FALSE(r.resolve("", "1234567890", ""));
  // A name of blanks counts as no name, so this row has nothing to identify a party by.
  EXPECT_FALSE(r.resolve("  ", "", ""));
}

// A row with only a name must not be joined to an entity that carries a document, because it may
// be a namesake. Among entities without documents, the name is compared without regard to case or
// repeated spaces, and the type must agree.
TEST_F(TableTest, NamesMatchOnlyEntitiesWithoutDocuments) {
  const std::string withCpf = makeEnt("pessoa", "Ana Souza", TextMap{{{"cpf", "52998224725"}}}).id;
  Resolver r = makeResolver("");
  const auto first = r.resolve("ANA  SOUZA", "", "");
  ASSERT_TRUE(first);
  EXPECT_NE(*first, withCpf);
  EXPECT_EQ(r.created, 1);
  const std::string plain = makeEnt("pessoa", "Bia Lima").id;
  const std::string account = makeEnt("conta", "Conta Bia").id;
  // The new resolver counts from zero, so its created is 1 at the end although the test has made
  // more entities than that.
  Resolver r2 = makeResolver("");
  EXPECT_EQ(r2.resolve("BIA  LIMA", "", "").value_or(""), plain);
  EXPECT_EQ(r2.resolve("conta bia", "", "conta").value_or(""), account);
  EXPECT_NE(r2.resolve("conta bia", "", "").value_or(""), account);  // a person of that name
  EXPECT_EQ(r2.created, 1);
}

// A label that only repeats the document or the type name is a placeholder, and the first real
// name from a row replaces it. A label that is already a name stays: Ana is not renamed to Outra.
TEST_F(TableTest, NumberedOrTypeNamedLabelsTakeTheName) {
  const std::string a = makeEnt("pessoa", "529.982.247-25", TextMap{{{"cpf", "52998224725"}}}).id;
  const std::string b = makeEnt("empresa", "Empresa", TextMap{{{"cnpj", "11222333000181"}}}).id;
  const std::string c = makeEnt("pessoa", "Ana", TextMap{{{"cpf", "11144477735"}}}).id;
  Resolver r = makeResolver("");
  r.resolve("Márcia", "52998224725", "");
  r.resolve("Alfa SA", "11222333000181", "");
  r.resolve("Outra", "11144477735", "");
  EXPECT_EQ(E(a)->label, "Márcia");
  EXPECT_EQ(E(b)->label, "Alfa SA");
  EXPECT_EQ(E(c)->label, "Ana");
}

// In mode B each row has one counterpart, and the holder fills the other side. A credit puts the
// holder at the destination, a debit at the origin, and the stored value is the amount without its
// sign.
TEST_F(TableTest, ModeBDirections) {
  TableOpts o;
  o.mode = 'B';
  o.holderName = "Titular";
  o.map = {{"cn", 0}, {"val", 1}};
  // With no nature column, the value cell decides: a minus sign, parentheses or a trailing D means
  // a debit, anything else here a credit.
  const std::pair<TCell, bool> byValue[] = {
      {T("-150,00"), false}, {T("(150,00)"), false}, {T("150,00 D"), false}, {N(-150), false},
      {T("150,00"), true},   {N(150), true},         {T("150,00 C"), true},
  };
  for (const auto& [cell, credit] : byValue) {
    // Titles are switched off in a copy of the options, so the only row is read as data instead of
    // being used up as the title row.
    const TRead r = interpret({TRow{T("Ana"), cell}}, [&] { auto x = o; x.titles = false; return x; }());
    ASSERT_EQ(r.good.size(), 1u) << cell.str();
    const TLine& l = r.good[0];
    EXPECT_DOUBLE_EQ(l.v.value_or(0), 150) << cell.str();
    EXPECT_EQ(l.d.holder, credit) << cell.str();
    EXPECT_EQ(l.o.holder, !credit) << cell.str();
  }
  // The value stays at "-150,00" in every case below, so each expected credit proves that the
  // nature column outranks the sign.
  o.map["nat"] = 2;
  o.titles = false;
  // The first groups are plain words and signs. The last three mix words: with a debit mark in the
  // text, "Crédito estornado (DEB)" is a debit although it begins with the word for credit.
  const std::pair<const char*, bool> byNature[] = {
      {"C", true},  {"Crédito", true}, {"Entrada", true}, {"+", true},  {"Recebido", true},
      {"D", false}, {"Débito", false}, {"Saída", false},  {"-", false},
      {"Crédito estornado (DEB)", false}, {"Valor recebido", true}, {"Doc recebido", false},
  };
  for (const auto& [nat, credit] : byNature) {
    const TRead r = interpret({TRow{T("Ana"), T("-150,00"), T(nat)}}, o);
    ASSERT_EQ(r.good.size(), 1u) << nat;
    EXPECT_EQ(r.good[0].d.holder, credit) << nat;
    // The preview must show the same direction as the parsed line: on a credit the money comes
    // from Ana, on a debit from the holder.
    EXPECT_EQ(r.preview[0].oLab, credit ? "Ana" : "Titular") << nat;
  }
}

TEST_F(TableTest, RowErrors) {
  TableOpts o;
  auto rows = table(
      "Remetente;CPF remetente;Favorecido;CPF favorecido;Valor\n"
      "Ana;;Bia;;10\n"
      ";1234567890;Bia;;10\n"  // no name, under 11 digits
      "Ana;;Bia;;abc\n"
      ";52998224725;Bia;;5\n");
  chooseMode(rows, o);
  const TRead r = interpret(rows, o);
  ASSERT_EQ(r.preview.size(), 4u);
  EXPECT_EQ(r.preview[0].err, "");
  // Row numbers count from one and include the title row, so the first data row is number 2, as a
  // spreadsheet would show it.
  EXPECT_EQ(r.preview[0].num, 2u);
  EXPECT_EQ(r.preview[1].err, "sem nome/documento");
  EXPECT_EQ(r.preview[2].err, "sem valor");
  EXPECT_EQ(r.preview[3].err, "");
  // A party without a name is shown by its document, with the punctuation put in.
  EXPECT_EQ(r.preview[3].oLab, "529.982.247-25");
  EXPECT_EQ(r.total, 4u);
  // Rows 2 and 3 of the data fail, one for its party and one for its value. Failed rows still
  // count in the total and appear in the preview.
  EXPECT_EQ(r.bad, 2u);
  // Mode B without a holder.
  TableOpts b;
  b.mode = 'B';
  b.map = {{"cn", 0}};
  // Four digits do not make a holder, so the row is refused, but the preview still shows what was
  // typed. With no value column the row is read as a credit, which puts the holder at the
  // destination.
  b.holderDoc = "1234";
  const TRead rb = interpret(table("Nome\nAna\n"), b);
  EXPECT_EQ(rb.preview.at(0).err, "informe o titular");
  EXPECT_EQ(rb.preview.at(0).dLab, "1234");
  // Titles only.
  const TRead none = interpret(table("Nome\n"), b);
  EXPECT_EQ(none.total, 0u);
}

// The last two rows of the table are identical. Both are real lines of the statement, so the first
// import keeps both, yet the second import must see all three lines as repeats.
TEST_F(TableTest, ReimportAddsNothingAndCountsTheParties) {
  const std::string csv =
      "Data;Remetente;CPF/CNPJ remetente;Favorecido;CPF/CNPJ favorecido;Valor;Histórico\n"
      "05/03/2025;Ana;529.982.247-25;Alfa Ltda;11.222.333/0001-81;1.234,56;PIX enviado\n"
      "06/03/2025;Ana;52998224725;Bia;;50,00;TED\n"
      "06/03/2025;Ana;52998224725;Bia;;50,00;TED\n";
  TableOpts o;
  o.src = "Extrato, fls. 1";
  const TStats first = run(csv, o);
  EXPECT_EQ(importToast(first),
            "Importado: 3 entidade(s) nova(s), 0 já existente(s), 2 vínculo(s) novo(s), 3 lançamento(s).");
  EXPECT_EQ(lines(), 3u);
  const Entity* ana = byLabel("Ana");
  ASSERT_TRUE(ana);
  EXPECT_EQ(ana->src, "Extrato, fls. 1");
  // Taken after the first import, so that the checks below speak of the second one alone. That
  // import adds no line but still makes one undo step, and undoing it has to restore the project
  // text exactly.
  const std::size_t steps = S.undo.size();
  const std::string before = saveProject(*S.P);
  const TStats again = run(csv, o);
  EXPECT_EQ(importToast(again),
            "Importado: 0 entidade(s) nova(s), 3 já existente(s), 0 vínculo(s) novo(s), 0 lançamento(s), "
            "3 repetido(s) ignorado(s).");
  EXPECT_EQ(lines(), 3u);
  EXPECT_EQ(S.undo.size(), steps + 1);
  undo();
  EXPECT_EQ(saveProject(*S.P), before);
  // The links: financial, forward, the lines with date, value and history.
  bool seen = false;
  for (const Link& l : S.P->links) {
    // Only the link to Alfa is looked at here. The other one is of kind ted and holds the two
    // equal lines.
    if (l.k != "pix") continue;
    seen = true;
    EXPECT_EQ(l.arrow, "fwd");
    EXPECT_EQ(l.g, "conf");
    ASSERT_EQ(l.tx.size(), 1u);
    EXPECT_EQ(l.tx[0].d.value_or(""), "2025-03-05");
    EXPECT_DOUBLE_EQ(l.tx[0].v, 1234.56);
    EXPECT_EQ(l.tx[0].h, "PIX enviado");
  }
  // Without this check the loop above would pass even if no pix link had been made.
  EXPECT_TRUE(seen);
}

// Repeats are found by comparing with what the project held before the import, not with rows of
// the same file. Each row is written twice, so 2500 rounds give 5000 lines, and none may be
// dropped the first time.
TEST_F(TableTest, GenuineEqualPairsAreKept) {
  std::string csv = "Data;Nome;CPF;Valor;Histórico\n";
  for (int i = 0; i < 2500; ++i) {
    // Days run from 1 to 28 and months from 1 to 9, so every date exists and the single "0" prefix
    // is enough. Values run from -1 to -300, never zero. The history carries i, so a row equals
    // nothing but its own twin.
    const std::string row = std::to_string(1 + i % 28) + "/0" + std::to_string(1 + i % 9) + "/2025;Contraparte " +
                            std::to_string(i % 40) + ";;" + std::to_string(-(i % 300) - 1) + ",00;PIX " +
                            std::to_string(i) + "\n";
    csv += row + row;
  }
  TableOpts o;
  o.holderName = "Titular";
  o.src = "extrato";
  auto rows = table(csv);
  chooseMode(rows, o);
  ASSERT_EQ(o.mode, 'B');
  o.holderName = "Titular";
  const TRead r = interpret(rows, o);
  ASSERT_EQ(r.good.size(), 5000u);
  const TStats st = doImport(r, o).value();
  EXPECT_EQ(st.t, 5000);
  EXPECT_EQ(st.r, 0);
  EXPECT_EQ(lines(), 5000u);
  // The same parsed rows go in again. Each twin has to find its own match among the stored lines,
  // so all 5000 are repeats and none is left over as new.
  const TStats again = doImport(r, o).value();
  EXPECT_EQ(again.t, 0);
  EXPECT_EQ(again.r, 5000);
  EXPECT_EQ(again.m, 41);  // the holder and the 40 counterparts
}

// With no value column the rows become a count on the link instead of transaction lines. Three
// calls between Ana and Bia give a count of 3, and the dates, given out of order, widen the period
// to 1 to 9 March.
TEST_F(TableTest, WithoutValuesRowsAreCounted) {
  TableOpts o;
  const TStats st = run(
      "Data;Remetente;Destinatário;Tipo de operação\n"
      "05/03/2025;Ana;Bia;Ligação\n"
      "01/03/2025;Ana;Bia;ligação\n"
      "09/03/2025;Ana;Bia;chamada\n"
      ";Ana;Caio;Sócio\n"
      "02/03/2025;Ana;Ana;Ligação\n",
      o);
  // Five rows go in and four are counted: the row from Ana to herself joins nobody and is left
  // out.
  EXPECT_EQ(st.t, 4);
  EXPECT_EQ(st.k, 2);
  for (const Link& l : S.P->links) {
    if (l.k == "ligacao") {
      EXPECT_EQ(l.cnt.value_or(0), 3);
      EXPECT_EQ(l.d1.value_or(""), "2025-03-01");
      EXPECT_EQ(l.d2.value_or(""), "2025-03-09");
      EXPECT_EQ(l.arrow, "fwd");
      EXPECT_TRUE(l.tx.empty());
    } else {
      EXPECT_EQ(l.k, "socio");
      // A partnership has no direction, so its link gets no arrow, unlike the calls.
      EXPECT_EQ(l.arrow, "none");
      EXPECT_EQ(l.cnt.value_or(0), 1);
    }
  }
}

// "fls. 1" is part of "fls. 12", so a substring search would think it already listed and lose it.
// The third run repeats a source that is there, and the list must not grow.
TEST_F(TableTest, SourcesCompareAsWholeEntries) {
  TableOpts o;
  const std::string head = "Remetente;Favorecido;Valor;Fonte\n";
  run(head + "Ana;Bia;10;fls. 12\n", o);
  run(head + "Ana;Bia;11;fls. 1\n", o);
  run(head + "Ana;Bia;12;fls. 12\n", o);
  ASSERT_EQ(S.P->links.size(), 1u);
  EXPECT_EQ(S.P->links.at(0).src, "fls. 12; fls. 1");
}

// The holder is picked by id instead of by name or document. He does not count among the existing
// parties, hence m is 0. The map is given, so run() does not guess, and the two signs must put the
// holder once at each end.
TEST_F(TableTest, ModeBWithAnExistingHolder) {
  const std::string holder = makeEnt("conta", "Conta Ana").id;
  TableOpts o;
  o.mode = 'B';
  o.holderId = holder;
  o.map = {{"cn", 0}, {"cd", 1}, {"val", 2}};
  const TStats st = run("Nome;CPF;Valor\nBia;;-10\nCaio;;20\n", o);
  EXPECT_EQ(st.n, 2);
  EXPECT_EQ(st.m, 0);
  int out = 0, in = 0;
  for (const Link& l : S.P->links) {
    out += l.a == holder;
    in += l.b == holder;
  }
  EXPECT_EQ(out, 1);
  EXPECT_EQ(in, 1);
}

// --- Workbook answers ---------------------------------------------------------------------

TEST(TableBook, MergedRangesBlankRowsAndFlags) {
  // The merge is given as first row, first column, last row, last column, counted from zero, so
  // [1,0,2,0] spreads the date over two rows. The row of three empty strings is dropped, and the
  // five rows become four.
  const auto book = bookOfJson(
      R"({"SheetNames":["Vazia","Extrato"],"Sheets":{"Vazia":[],"Extrato":[["Data","Nome","Valor"],)"
      R"([{"$date":"2025-03-05"},"Ana",10],["","Bia",-2.5],["","",""],[45721,"Caio","1,5"]]},)"
      R"("Info":{"Extrato":{"rows":5,"merges":[[1,0,2,0]]}},"date1904":true})");
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->date1904);
  ASSERT_EQ(book->sheets.size(), 2u);
  // A sheet without rows stays in the list, so sheet indexes keep matching the workbook's own
  // order.
  EXPECT_TRUE(book->sheets[0].rows.empty());
  const auto& rows = book->sheets[1].rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][0].kind, TCell::day);
  EXPECT_EQ(rows[2][0].str(), "2025-03-05");  // the merged cell below
  EXPECT_EQ(rows[2][2].kind, TCell::num);
  EXPECT_EQ(rows[3][0].str(), "45721");
  // Answers of the wrong shape give no book at all: a list on top, a SheetNames that is not a
  // list, and text that is not JSON.
  EXPECT_FALSE(bookOfJson("[1]"));
  EXPECT_FALSE(bookOfJson("{\"SheetNames\":1}"));
  EXPECT_FALSE(bookOfJson("not json"));
}

TEST(TableBook, SniffingByFirstBytes) {
  using namespace std::string_literals;
  EXPECT_EQ(sniff("PK\x03\x04rest"), Sniff::workbook);
  EXPECT_EQ(sniff("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"), Sniff::workbook);
  // A byte order mark and blanks are skipped before looking for markup. Spreadsheets are also
  // saved as XML or HTML tables, so text starting with a tag goes to the workbook reader.
  EXPECT_EQ(sniff("\xEF\xBB\xBF  \n<?xml version"), Sniff::workbook);
  EXPECT_EQ(sniff("<table>"), Sniff::workbook);
  EXPECT_EQ(sniff("Data\tValor\n05/03/2025\t10\n"), Sniff::text);
  EXPECT_EQ(sniff(""), Sniff::text);
  // The s suffix makes a std::string that keeps the zero bytes. As a plain literal the text would
  // end at the first one.
  EXPECT_EQ(sniff("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s), Sniff::unreadable);
  EXPECT_EQ(sniff("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"), Sniff::unreadable);
  EXPECT_EQ(sniff("abc\0def"s), Sniff::unreadable);
  // Zero bytes normally mean a binary file, but UTF-16 text is full of them, so its mark has to be
  // checked first. The literal is split after \xFE because a following D would be read as another
  // hex digit.
  EXPECT_EQ(sniff("\xFF\xFE" "D\0a\0t\0a\0\t\0"s), Sniff::text);  // UTF-16 with its mark
  EXPECT_EQ(sniff("\xFE\xFF\0D\0a"s), Sniff::text);
}

// --- The dialog -----------------------------------------------------------------------------

struct TableDlg : TableTest {
  std::string fileName = "extrato.csv";
  std::string bytes;
  // The base set-up runs first, then the picker and reader are replaced. Both lambdas read
  // fileName and bytes when called, so a test only has to change those members. Each pick also
  // checks the accepted file types.
  void SetUp() override {
    TableTest::SetUp();
    fake.onPick = [this](std::string_view accept, bool multiple) {
      EXPECT_EQ(accept, ".csv,.txt,.tsv,.xlsx,.xls,.xlsm,.ods");
      EXPECT_FALSE(multiple);
      return Reply{true, "[{\"name\":\"" + fileName + "\"}]", {}};
    };
    fake.onReadFile = [this](int) { return Reply{true, bytes, {}}; };
  }
  // The host is settled after the event so that its queued answers have arrived before the test
  // looks at the page.
  void click(std::string act, std::string target = {}) {
    Event e;
    e.type = "click";
    e.act = std::move(act);
    e.target = std::move(target);
    dispatch(e);
    fake.settle();
  }
  // b names the control and k the field it maps, used by the column selects. Text boxes send
  // "input" while typing, selects send "change".
  void change(std::string b, std::string value, std::string k = {}, std::string type = "change") {
    Event e;
    e.type = std::move(type);
    e.b = std::move(b);
    e.k = std::move(k);
    e.value = std::move(value);
    dispatch(e);
    fake.settle();
  }
  void open() {
    click("", "btnImport");
    click("impTable");
    ASSERT_NE(card().find("<h2>Importar tabela</h2>"), std::string::npos);
  }
  // The old toast is cleared first, so a message left by an earlier file cannot satisfy the next
  // check.
  void choose(std::string name, std::string b) {
    fileName = std::move(name);
    bytes = std::move(b);
    fake.html["toast"].clear();
    click("tiPick");
  }
  const std::string& card() { return fake.html["mcard"]; }
  std::string toastText() { return fake.html["toast"]; }
  // Only the start of the toast is compared, because an undo button may follow the message. The
  // text is escaped first, as it is in the page.
  bool toasted(std::string_view m) { return toastText().find("<span>" + esc(m) + "</span>") == 0; }
};

TEST_F(TableDlg, ACsvStatementFromChoiceToUndo) {
  const std::string before = saveProject(*S.P);
  open();
  choose("extrato.csv",
         "Data;Remetente;CPF/CNPJ remetente;Favorecido;CPF/CNPJ favorecido;Valor\r\n"
         "05/03/2025;Ana;529.982.247-25;Alfa Ltda;11.222.333/0001-81;1.234,56\r\n"
         "06/03/2025;;123;Bia;;50,00\r\n");
  ASSERT_NE(card().find("Importar tabela — extrato.csv"), std::string::npos);
  EXPECT_NE(card().find("1 de 2 linhas válidas · 1 serão ignoradas (sem partes ou sem valor)."), std::string::npos);
  EXPECT_NE(card().find(">Importar 1 linha(s)</button>"), std::string::npos);
  EXPECT_NE(card().find("sem nome/documento"), std::string::npos);
  EXPECT_NE(card().find("05/03/2025"), std::string::npos);
  // No source: the browser asks; a refusal leaves the dialog as it was.
  fake.onConfirm = [](std::string_view) { return false; };
  // card() returns a reference to the live HTML, so a copy is needed to compare with what is there
  // after the click.
  const std::string shown = card();
  click("tiGo");
  ASSERT_EQ(fake.confirms.size(), 1u);
  EXPECT_EQ(fake.confirms[0],
            "Importar sem indicar a fonte? Recomenda-se informar documento e folhas para manter a rastreabilidade.");
  EXPECT_EQ(card(), shown);
  EXPECT_TRUE(S.P->ents.empty());
  change("tiSrc", "  Extrato Banco X, fls. 3  ", {}, "input");
  click("tiGo");
  // The count is still 1: once a source is typed, the question is not asked again. The blanks
  // around the source are trimmed before it is remembered.
  EXPECT_EQ(fake.confirms.size(), 1u);
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_TRUE(toasted("Importado: 2 entidade(s) nova(s), 0 já existente(s), 1 vínculo(s) novo(s), 1 lançamento(s)."));
  EXPECT_NE(toastText().find("data-act=\"toastAct\">Desfazer"), std::string::npos);
  EXPECT_EQ(S.ui.lastSrc.value_or(""), "Extrato Banco X, fls. 3");
  EXPECT_EQ(S.P->ents.size(), 2u);
  click("toastAct");
  EXPECT_EQ(saveProject(*S.P), before);
}

TEST_F(TableDlg, MappingChangesRedrawThePreview) {
  open();
  choose("extrato.txt", "Data\tHistórico\tValor\tC/D\tNome\n05/03/2025\tPIX\t150,00\tD\tAna\n");
  ASSERT_NE(card().find("Titular do extrato"), std::string::npos);
  EXPECT_NE(card().find("informe o titular"), std::string::npos);
  EXPECT_NE(card().find("disabled>Importar 0 linha(s)"), std::string::npos);
  // Typing the holder makes the row valid. The preview and the button are refreshed under their
  // own ids, and the debit puts Márcia at the origin.
  change("tiHName", "Márcia", {}, "input");
  EXPECT_NE(fake.html["tiPrev"].find("<td>Márcia</td><td>→</td><td>Ana</td><td>PIX</td>"), std::string::npos);
  EXPECT_EQ(fake.html["tiGo"], "Importar 1 linha(s)");
  // The value column cleared: the row is counted, not valued.
  change("tiCol", "", "val");
  EXPECT_EQ(card().find("R$"), std::string::npos);
  // With titles off the former title row becomes data, which makes two rows. The columns now have
  // only numbered names, so nothing is mapped and neither row is valid.
  change("tiTitles", "false");
  EXPECT_NE(card().find(">Coluna 1</option>"), std::string::npos);
  EXPECT_NE(card().find("0 de 2 linhas válidas"), std::string::npos);
  click("tiModeA");
  EXPECT_NE(card().find("Origem – nome"), std::string::npos);
  click("tiBack");
  EXPECT_NE(card().find("<h2>Importar tabela</h2>"), std::string::npos);
}

TEST_F(TableDlg, PastedCells) {
  open();
  click("tiUsePaste");  // empty: nothing
  EXPECT_NE(card().find("<h2>Importar tabela</h2>"), std::string::npos);
  change("tiPaste", "Remetente\tFavorecido\tValor\nAna\tBia\t10\n", {}, "input");
  click("tiUsePaste");
  EXPECT_NE(card().find("Importar tabela — dados colados"), std::string::npos);
  change("tiSrc", "colado", {}, "input");
  click("tiGo");
  EXPECT_EQ(S.P->links.size(), 1u);
}

TEST_F(TableDlg, UnicodeTextOfASpreadsheet) {
  // Saved as "Unicode text": UTF-16 little-endian with its mark, tabs between.
  std::string utf16 = "\xFF\xFE";
  // Each character is written as its byte followed by zero, which is UTF-16 little-endian for code
  // points below 256. \xE3 is the code of "ã", so it comes out right as well.
  for (char c : std::string("Remetente\tFavorecido\tValor\r\nAna\tJo\xE3o\t10,50\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  open();
  choose("extrato.txt", utf16);
  ASSERT_NE(card().find("Importar tabela — extrato.txt"), std::string::npos) << fake.html["toast"];
  change("tiSrc", "texto", {}, "input");
  click("tiGo");
  ASSERT_EQ(S.P->links.size(), 1u);
  const Link& l = *S.P->links.begin();
  EXPECT_EQ(S.P->ents.find(l.b)->label, "João");
  EXPECT_EQ(l.tx.at(0).v, 10.5);
}

TEST_F(TableDlg, AWorkbookAnswer) {
  std::string asked;
  fake.onWorkbook = [&](std::string_view b) {
    asked = std::string(b);
    return Reply{true,
                 R"({"SheetNames":["Capa","Extrato"],"Sheets":{"Capa":[["",""]],"Extrato":[)"
                 R"(["Data","Nome","CPF","Valor"],[{"$date":"2025-03-05"},"Ana",1234567890,-150],)"
                 R"([45722,"Bia",52998224725,20]]},"Info":{"Extrato":{"rows":3,"merges":[]}},"date1904":false})",
                 {}};
  };
  open();
  // The cover sheet has only empty cells, so the dialog must open on the second sheet. The first
  // bytes, not the file name, send the file to the workbook reader, and it gets them unchanged.
  choose("extrato.xls", "PK\x03\x04 zip");
  EXPECT_EQ(asked, "PK\x03\x04 zip");
  EXPECT_EQ(fake.workbookRows, 300000);
  ASSERT_NE(card().find("Importar tabela — extrato.xls"), std::string::npos);
  EXPECT_NE(card().find("data-b=\"tiSheet\""), std::string::npos);
  EXPECT_NE(card().find("<option value=\"1\" selected>Extrato</option>"), std::string::npos);
  change("tiHName", "Titular", {}, "input");
  change("tiSrc", "planilha", {}, "input");
  click("tiGo");
  std::vector<std::string> seen;
  for (const Link& l : S.P->links)
    for (const TxLine& t : l.tx) seen.push_back(t.d.value_or("") + " " + numText(t.v));
  // Sorted so that the check does not depend on the order of the links. The debit of -150 is
  // stored as 150, and serial 45722 is 6 March.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"2025-03-05 150", "2025-03-06 20"}));
  const Entity* ana = byLabel("Ana");
  ASSERT_TRUE(ana);
  EXPECT_EQ(ana->f.get("cpf"), "012.345.678-90");
}

TEST_F(TableDlg, BadInputsChangeNothing) {
  open();
  const std::string before = saveProject(*S.P);
  using namespace std::string_literals;
  choose("foto.xlsx", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s);
  EXPECT_TRUE(toasted("Não foi possível ler o arquivo."));
  EXPECT_FALSE(fake.errors.empty());
  std::string random(5000, '\0');
  // A fixed pattern instead of real random numbers keeps the test repeatable. As 251 is prime,
  // every 251 bytes run through all values from 0 to 250, zero included.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  choose("dados.xlsx", random);
  EXPECT_TRUE(toasted("Não foi possível ler o arquivo."));
  // The signature is that of a workbook, so the reader is asked and fails. Its own message goes to
  // the error log, while the user sees the general one.
  fake.onWorkbook = [](std::string_view) { return Reply{false, {}, "Error: File is password-protected"}; };
  choose("senha.xlsx", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  EXPECT_TRUE(toasted("Não foi possível ler o arquivo."));
  EXPECT_NE(fake.errors.back().find("password-protected"), std::string::npos);
  // The text for a missing reader is told apart from other failures, because here the user can
  // help himself by saving as CSV.
  fake.onWorkbook = [](std::string_view) { return Reply{false, {}, std::string(kNoWorkbookReader)}; };
  choose("a.xlsx", "PK\x03\x04");
  EXPECT_TRUE(toasted("Leitor de planilhas indisponível. Salve como CSV."));
  fake.onWorkbook = [](std::string_view) { return Reply{true, "{}", {}}; };
  choose("b.xlsx", "PK\x03\x04");
  EXPECT_TRUE(toasted("Não foi possível ler o arquivo."));
  fake.onWorkbook = [](std::string_view) {
    return Reply{true, R"({"SheetNames":["A"],"Sheets":{"A":[["",""],[]]}})", {}};
  };
  choose("c.xlsx", "PK\x03\x04");
  EXPECT_TRUE(toasted("Nenhuma linha encontrada."));
  // The flag says that the sheet was cut, and the message takes the row count from the answer,
  // since the rows themselves are not there.
  fake.onWorkbook = [](std::string_view) {
    return Reply{true, R"({"SheetNames":["A"],"Sheets":{"A":[]},"Info":{"A":{"rows":1048576,"cut":true}}})", {}};
  };
  choose("d.xlsx", "PK\x03\x04");
  EXPECT_TRUE(toasted("Planilha grande demais: 1.048.576 linhas (limite 300.000). Divida o arquivo."));
  choose("vazio.csv", "");
  EXPECT_TRUE(toasted("Nenhuma linha encontrada."));
  choose("branco.csv", " \r\n;;\r\n");
  EXPECT_TRUE(toasted("Nenhuma linha encontrada."));
  fake.onReadFile = [](int) { return Reply{false, {}, "NotReadableError"}; };
  choose("perdido.csv", "x");
  EXPECT_TRUE(toasted("Não foi possível ler o arquivo."));
  // After all these failures the dialog is still on its first page, ready for another file.
  EXPECT_NE(card().find("<h2>Importar tabela</h2>"), std::string::npos);
  EXPECT_EQ(saveProject(*S.P), before);
}

TEST_F(TableDlg, TitlesOnlyAndUnknownTitles) {
  open();
  choose("t.csv", "Remetente;Favorecido;Valor\n");
  EXPECT_NE(card().find("0 de 0 linhas válidas."), std::string::npos);
  EXPECT_NE(card().find("disabled>Importar 0 linha(s)"), std::string::npos);
  // The event is dispatched although the button is disabled, so the handler itself has to refuse
  // an import with no rows.
  click("tiGo");
  EXPECT_TRUE(S.P->ents.empty());
  click("tiBack");
  choose("u.csv", "foo;bar\n1;2\n");
  EXPECT_NE(card().find("0 de 1 linhas válidas · 1 serão ignoradas"), std::string::npos);
}

TEST_F(TableDlg, AFailureInsideTheImportWritesNothing) {
  makeEnt("pessoa", "Zé", {}, [](Entity& e) { e.x = 10, e.y = 20; });
  open();
  choose("e.csv", "Remetente;Favorecido;Valor\nAna;Bia;10\nCaio;Dora;20\n");
  change("tiSrc", "x", {}, "input");
  const std::string before = saveProject(*S.P);
  const std::size_t steps = S.undo.size();
  // Set only now, because opening the dialog or earlier steps could otherwise use up the draws.
  // Ana and Bia are built before the failure, and neither may remain.
  fake.left = 2;  // the third entity's id fails
  click("tiGo");
  EXPECT_TRUE(toasted("Não foi possível importar a tabela: nada foi gravado."));
  EXPECT_TRUE(S.overlay.modalOpen);
  EXPECT_EQ(saveProject(*S.P), before);
  EXPECT_EQ(S.undo.size(), steps);
  fake.left = -1;
  // The dialog stayed open with its rows, so a second click can finish the job: Zé and the four
  // new people make five.
  click("tiGo");
  EXPECT_EQ(S.P->ents.size(), 5u);
}

}  // namespace
}  // namespace cv
