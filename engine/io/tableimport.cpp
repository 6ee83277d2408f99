/*
 * Turns a spreadsheet, CSV or bank statement into entities and links of the open project. sniff
 * tells how the bytes must be read, then rowsOfCsv or bookOfJson brings either source to the same
 * rows of typed cells. chooseMode and guessMap match column titles to fields, and interpret reads
 * each row into a line with two parties, a value and an error text if it can't be used. doImport
 * takes the good lines, has a Resolver find or make both parties, and writes links and their
 * entries into the shared project state S inside one mutate call. Nothing before doImport changes
 * the project.
 */
#include "io/tableimport.hpp"

#include <algorithm>
#include <array>
#include <boost/regex.hpp>
#include <cmath>

#include "core/catalogue.hpp"
#include "core/json.hpp"
#include "core/model.hpp"
#include "core/prefs.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "layout/force.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// Searches anywhere in the text, so a pattern that must match the whole of it carries its own ^
// and $.
bool has(const std::string& text, const boost::regex& re) { return boost::regex_search(text, re); }

}  // namespace

// --- Cells and tables --------------------------------------------------------------

std::string TCell::str() const { return kind == num ? numText(n) : s; }

// A number cell is never blank, not even 0, so a row holding just a zero survives the removal of
// blank rows in bookOfJson.
bool TCell::blank() const { return kind == text && trimJs(s).empty(); }

// The order of the tests matters: known signatures first, then the UTF-16 marks, and only then the
// search for NUL bytes, which would otherwise refuse UTF-16 text. Empty input ends as text.
Sniff sniff(std::string_view b) {
  // substr shortens itself when the input is shorter than the signature, so a file of two bytes
  // just compares unequal.
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  using namespace std::string_view_literals;
  if (starts("PK\x03\x04"sv) || starts("PK\x05\x06"sv) || starts("PK\x07\x08"sv)) return Sniff::workbook;
  if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return Sniff::workbook;
  // Pictures and PDFs are not tables, whatever their bytes look like.
  for (std::string_view magic : {"%PDF"sv, "\x89PNG"sv, "\xFF\xD8\xFF"sv, "GIF8"sv})
    if (starts(magic)) return Sniff::unreadable;
  // UTF-16 text ("Unicode text" of a spreadsheet) is half NUL bytes.
  if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv)) return Sniff::text;
  // Only the first 4096 bytes are searched; a NUL further on goes unnoticed here.
  const std::string_view head = b.substr(0, 4096);
  if (head.find('\0') != std::string_view::npos) return Sniff::unreadable;
  // Skips a UTF-8 mark and leading white space, so that a mark, a line break and then "<table"
  // still counts as markup and goes the workbook way.
  std::size_t i = starts("\xEF\xBB\xBF"sv) ? 3 : 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  if (i < head.size() && head[i] == '<') return Sniff::workbook;
  return Sniff::text;
}

// Every CSV cell stays text, even "12,50"; interpret later reads it as money, date or document
// according to the column it was mapped to.
std::vector<TRow> rowsOfCsv(const std::vector<CsvRow>& rows) {
  std::vector<TRow> out;
  out.reserve(rows.size());
  for (const CsvRow& r : rows) {
    TRow row;
    row.reserve(r.size());
    for (const std::string& c : r) row.push_back(TCell{TCell::text, c, 0});
    out.push_back(std::move(row));
  }
  return out;
}

namespace {

// Cells a merged range may fill at most, per sheet: a range declared over a
// whole column of a million rows fills only the rows the sheet has.
constexpr std::size_t kMergeCells = 4'000'000;
// Widest merge that is filled, in columns: one starting at column 2 reaches column 1025 at most.
constexpr int kMergeCols = 1024;

// Dates arrive as an object with a "$date" text and become day cells if parseDate accepts them.
// Null, arrays, other objects and dates it can't read come out as a default cell, so the row keeps
// its column positions.
TCell cellOfJson(const json::value& v) {
  if (v.is_string()) return TCell{TCell::text, std::string(v.get_string()), 0};
  if (v.is_number()) return TCell{TCell::num, {}, v.to_number<double>()};
  if (v.is_bool()) return TCell{TCell::text, v.get_bool() ? "true" : "false", 0};
  if (const json::object* o = v.if_object()) {
    if (const json::value* d = o->if_contains("$date"); d && d->is_string()) {
      if (auto day = parseDate(std::string_view(d->get_string()))) return TCell{TCell::day, *day, 0};
    }
  }
  return {};
}

// Gives -1 for whatever can't be an index: no number, negative, NaN (both comparisons fail) or 2e9
// and more, which keeps the cast within int. Fractions are cut, so 3.7 gives 3.
int intOf(const json::value& v) {
  if (!v.is_number()) return -1;
  const double d = v.to_number<double>();
  return d >= 0 && d < 2e9 ? static_cast<int>(d) : -1;
}

// Copies the top left value of each merge into its other cells. A merge is four numbers counted
// from 0, both ends included: first row, first column, last row, last column.
void fillMerges(std::vector<TRow>& rows, const json::array& merges) {
  std::size_t budget = kMergeCells;
  for (const json::value& m : merges) {
    const json::array* a = m.if_array();
    if (!a || a->size() != 4) continue;
    const int r1 = intOf((*a)[0]), c1 = intOf((*a)[1]);
    int r2 = intOf((*a)[2]), c2 = intOf((*a)[3]);
    if (r1 < 0 || c1 < 0 || r2 < r1 || c2 < c1 || static_cast<std::size_t>(r1) >= rows.size()) continue;
    r2 = std::min(r2, static_cast<int>(rows.size()) - 1);
    c2 = std::min(c2, c1 + kMergeCols - 1);
    const TRow& top = rows[static_cast<std::size_t>(r1)];
    // A copy, not a reference: the resize below may move the cells of this very row.
    const TCell value = static_cast<std::size_t>(c1) < top.size() ? top[static_cast<std::size_t>(c1)] : TCell{};
    for (int r = r1; r <= r2; ++r) {
      TRow& row = rows[static_cast<std::size_t>(r)];
      const auto width = static_cast<std::size_t>(c2) + 1;
      // A row is charged its whole width up to c2, since resize may have to create all of it. The
      // merge (0,0)-(2,1) over three rows costs 3 × 2 = 6. Once the budget can't pay for a row,
      // that and all later merges stay unfilled.
      if (budget < width) return;
      budget -= width;
      if (row.size() < width) row.resize(width);
      for (int c = c1; c <= c2; ++c)
        if (r != r1 || c != c1) row[static_cast<std::size_t>(c)] = value;
    }
  }
}

}  // namespace

// Gives nothing when the text isn't a JSON object with a "SheetNames" array and a "Sheets" object.
// Sheets come out in the order of the names, and a name without rows becomes an empty sheet.
std::optional<TBook> bookOfJson(std::string_view text) {
  auto doc = parseJson(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  const json::object& o = doc->get_object();
  const json::value* names = o.if_contains("SheetNames");
  const json::value* sheets = o.if_contains("Sheets");
  if (!names || !names->is_array() || !sheets || !sheets->is_object()) return std::nullopt;
  const json::value* info = o.if_contains("Info");
  TBook book;
  if (const json::value* f = o.if_contains("date1904")) book.date1904 = f->is_bool() && f->get_bool();
  for (const json::value& n : names->get_array()) {
    if (!n.is_string()) continue;
    TSheet sh;
    sh.name = std::string(n.get_string());
    if (const json::value* rows = sheets->get_object().if_contains(n.get_string()); rows && rows->is_array()) {
      sh.rows.reserve(rows->get_array().size());
      for (const json::value& r : rows->get_array()) {
        TRow row;
        if (const json::array* cells = r.if_array()) {
          row.reserve(cells->size());
          for (const json::value& c : *cells) row.push_back(cellOfJson(c));
        }
        // Empty and malformed rows are kept for now, because the merges address rows by their
        // position in the sheet.
        sh.rows.push_back(std::move(row));
      }
    }
    // The size is taken before blank rows are dropped. "rows" in the sheet's info can raise it,
    // when the sheet had more rows than were delivered, but never lower it.
    sh.size = static_cast<double>(sh.rows.size());
    const json::object* in = nullptr;
    if (info && info->is_object())
      if (const json::value* x = info->get_object().if_contains(n.get_string())) in = x->if_object();
    if (in) {
      if (const json::value* m = in->if_contains("merges"); m && m->is_array()) fillMerges(sh.rows, m->get_array());
      if (const json::value* c = in->if_contains("cut"); c && c->is_bool()) sh.cut = c->get_bool();
      if (const json::value* s = in->if_contains("rows"); s && s->is_number())
        sh.size = std::max(sh.size, s->to_number<double>());
    }
    // Must follow fillMerges, as it shifts the row numbers, and a row that looked blank may have
    // got its values from a merge. Rows with no cells go as well.
    std::erase_if(sh.rows, [](const TRow& r) { return std::all_of(r.begin(), r.end(), [](const TCell& c) { return c.blank(); }); });
    book.sheets.push_back(std::move(sh));
  }
  return book;
}

// Widens short rows to the widest of the first 50 and cuts none. If the title row has 2 cells and
// a row below it 5, the title row gets 5 too, and headersOf, which looks at the first row alone,
// then offers five columns.
void padRows(std::vector<TRow>& rows) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < rows.size() && i < 50; ++i) width = std::max(width, rows[i].size());
  for (TRow& r : rows)
    if (r.size() < width) r.resize(width);
}

// --- Fields and guessing -------------------------------------------------------------

namespace {

// The keys link three places: the patterns in tmap, the map that guessMap fills and the columns
// interpret asks for. guessMap hands out columns in the order of this list.
constexpr TField kFieldsA[] = {
    {"on", "Origem – nome"},
    {"od", "Origem – CPF/CNPJ"},
    {"ot", "Origem – tipo (opcional)"},
    {"dn", "Destino – nome"},
    {"dd", "Destino – CPF/CNPJ"},
    {"dt", "Destino – tipo (opcional)"},
    {"val", "Valor"},
    {"date", "Data"},
    {"kind", "Tipo de operação (opcional)"},
    {"hist", "Histórico (opcional)"},
    {"src", "Fonte por linha (opcional)"},
};
// Fields of a statement, where each row names one counterpart and the other side is the account
// holder.
constexpr TField kFieldsB[] = {
    {"cn", "Contraparte – nome"},
    {"cd", "Contraparte – CPF/CNPJ"},
    {"val", "Valor"},
    {"nat", "Natureza C/D (opcional)"},
    {"date", "Data"},
    {"kind", "Tipo de operação (opcional)"},
    {"hist", "Histórico (opcional)"},
};

// TMAP: per field, the patterns tried in order on the normalised title.
const std::vector<boost::regex>& tmap(std::string_view k) {
  // Built on the first call and kept, so the expressions are compiled once. std::less<> lets find
  // take the string_view without making a string.
  static const auto table = [] {
    std::map<std::string, std::vector<boost::regex>, std::less<>> t;
    auto add = [&](const char* key, std::initializer_list<const char*> pats) {
      for (const char* p : pats) t[key].emplace_back(p);
    };
    add("od", {R"((CPF|CNPJ|DOC).*(ORIG|REMET|PAGAD|ORDENA|DEPOSIT|DEBIT))",
               R"((ORIG|REMET|PAGAD|ORDENA|DEPOSIT).*(CPF|CNPJ|DOC))"});
    add("on", {R"((ORIG|REMET|PAGAD|ORDENA|DEPOSIT))"});
    add("ot", {R"(TIPO.*(ORIG|REMET))"});
    add("dd", {R"((CPF|CNPJ|DOC).*(DEST|FAVOR|BENEF|RECEB))", R"((DEST|FAVOR|BENEF|RECEB).*(CPF|CNPJ|DOC))"});
    add("dn", {R"((DEST|FAVOR|BENEF|RECEB))"});
    add("dt", {R"(TIPO.*(DEST|FAVOR))"});
    // The last pattern accepts a title that is nothing but "CPF", "CNPJ" or "DOCUMENTO"; it comes
    // after the two that also name the party, so a more telling title wins.
    add("cd", {R"((CPF|CNPJ|DOC).*(CONTRA|FAVOR|REMET|BENEF|PAGAD))",
               R"((CONTRA|FAVOR|REMET|BENEF|PAGAD).*(CPF|CNPJ|DOC))", R"(^(CPF|CNPJ|CPF\/CNPJ|CPF_CNPJ|DOCUMENTO)$)"});
    // "NOME" at the start of a title serves only when no free column names the counterpart's role.
    add("cn", {R"((CONTRA|FAVOR|REMET|BENEF|PAGAD))", R"(^NOME)"});
    add("val", {R"(VALOR|MONTANTE|QUANTIA|VLR|AMOUNT)"});
    add("date", {R"(^DATA|^DT|DATE|DATA)"});
    add("hist", {R"(HIST|DESCRI|LANCAMENTO|OBSERV|MEMO)"});
    add("kind", {R"((TIPO|MODAL|FORMA).*(OPER|TRANS|LANC|PAGAM))", R"(MODALIDADE)"});
    add("nat", {R"(NATUREZA|D\/C|C\/D|CRED.*DEB|DEB.*CRED|^SINAL|^TIPO$)"});
    add("src", {R"(FONTE|ORIGEM DO DADO|ARQUIVO)"});
    return t;
  }();
  static const std::vector<boost::regex> none;
  auto it = table.find(k);
  return it == table.end() ? none : it->second;
}

}  // namespace

const std::span<const TField> FIELDS_A{kFieldsA};
const std::span<const TField> FIELDS_B{kFieldsB};

// Gives each field the leftmost free column that its earliest matching pattern finds; a column
// serves one field at most, and a field without a match is absent from the map. The titles DATA,
// CONTRAPARTE, CPF, VALOR with FIELDS_B give cn 1, cd 2, val 3 and date 0.
TMap guessMap(const std::vector<std::string>& headers, std::span<const TField> fields) {
  std::vector<std::string> titles;
  titles.reserve(headers.size());
  for (const auto& h : headers) titles.push_back(norm(h));
  std::vector<bool> taken(titles.size(), false);
  TMap out;
  for (const TField& f : fields) {
    for (const boost::regex& re : tmap(f.k)) {
      std::size_t found = titles.size();
      for (std::size_t c = 0; c < titles.size() && found == titles.size(); ++c)
        if (!taken[c] && has(titles[c], re)) found = c;
      if (found == titles.size()) continue;
      // Taken columns are closed to later fields, whose broader patterns could match the same
      // title.
      taken[found] = true;
      out[std::string(f.k)] = static_cast<int>(found);
      break;
    }
  }
  return out;
}

// Gives def for empty text or when no rule fits. "Pagamento PIX" is "pix" and not "boleto",
// because the PIX rule stands above the one with PAGAMENTO.
std::string kindFromText(std::string_view text, std::string_view def) {
  // Plain searches in the normalised text, in order, the first found wins; a
  // statement asks this of every row. TED and DOC count as whole words only
  // ("DOCUMENTO" is none).
  struct Rule {
    std::initializer_list<std::string_view> words;
    bool whole;
    const char* kind;
  };
  static const Rule rules[] = {
      {{"PIX"}, false, "pix"},
      {{"TED", "DOC"}, true, "ted"},
      {{"DEPOS"}, false, "deposito"},
      {{"SAQUE"}, false, "saque"},
      {{"BOLETO", "PAGTO", "PAGAMENTO", "TITULO"}, false, "boleto"},
      {{"CARTAO"}, false, "cartao"},
      {{"CRIPTO", "BTC", "USDT", "BITCOIN"}, false, "cripto"},
      {{"TRANSF", "TEF"}, false, "transf"},
      {{"LIGA", "CHAMADA", "SMS", "MENSAG"}, false, "ligacao"},
      {{"SOCI", "ADMIN"}, false, "socio"},
  };
  const std::string t = norm(text);
  if (t.empty()) return std::string(def);
  const auto wordChar = [&](std::size_t i) {
    const char c = t[i];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  const auto found = [&](std::string_view w, bool whole) {
    // Goes on after a hit inside a longer word: in "DOCUMENTO DOC 12" the hit at 0 is followed by
    // U and fails, the one at 10 stands alone and counts.
    for (std::size_t at = t.find(w); at != std::string::npos; at = t.find(w, at + 1)) {
      const std::size_t end = at + w.size();
      if (!whole || ((at == 0 || !wordChar(at - 1)) && (end == t.size() || !wordChar(end)))) return true;
    }
    return false;
  };
  for (const Rule& r : rules)
    for (std::string_view w : r.words)
      if (found(w, r.whole)) return r.kind;
  return std::string(def);
}

std::optional<std::string> typeFromText(std::string_view text) {
  static const boost::regex pf(R"(^PF$|PESSOA F|FISICA)"), pj(R"(^PJ$|PESSOA J|JURIDICA|EMPRESA)");
  const std::string t = norm(text);
  if (t.empty()) return std::nullopt;
  if (has(t, pf)) return "pessoa";
  if (has(t, pj)) return "empresa";
  // Other types are recognised only when the whole text equals their name or id. The id is put in
  // capitals first, as the normalised text is.
  for (const TypeDef& d : TYPES) {
    std::string key(d.id);
    for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (norm(d.n) == t || key == t) return std::string(d.id);
  }
  return std::nullopt;
}

// Meant for normalised names, hence capitals without accents. The \b on both sides keep short
// forms to whole words: "SOL ME" matches, "ROMEU" doesn't.
const char* const COMPANY_RE =
    R"(\b(LTDA|S\/?A|S\.A\.?|ME|EPP|EIRELI|MEI|COMERCIO|SERVICOS|INDUSTRIA|BANCO|PAGAMENTOS|INSTITUICAO|)"
    R"(CORRETORA|DISTRIBUIDORA|ASSOCIACAO|FUNDACAO|IMPORTACAO|EXPORTACAO|TECNOLOGIA|INVESTIMENTOS|)"
    R"(PARTICIPACOES)\b)";

bool companyName(std::string_view name) {
  static const boost::regex re(COMPANY_RE);
  return has(norm(name), re);
}

// Turns a spreadsheet day number into year-month-day text. 45292 is 2024-01-01 in the 1900 system
// (45292 - 25569 = 19723 days after 1970-01-01) and 2028-01-02 in the 1904 system.
std::optional<std::string> serialDate(double serial, bool date1904) {
  // Serial 2958465 is 9999-12-31 in the 1900 system, the last day with a four-digit year. NaN and
  // infinity are refused before floor and the calendar see them.
  if (!std::isfinite(serial) || serial < 1 || serial >= 2958466) return std::nullopt;
  const double s = std::floor(serial);
  // Days since 1970-01-01. The 1900 system counts 1900-02-29, a day that
  // never was: serials from 61 on are one day late, 60 is read as 1 March.
  double days;
  if (date1904) {
    days = s - 24107;
  } else {
    // Two offsets step over the day that never was: 59 - 25568 = -25509 is 28 February 1900, and
    // 61 - 25569 = -25508 is 1 March, the day after.
    days = s >= 60 ? s - 25569 : s - 25568;
  }
  const CivilTime t = civilTime(days * 86400000.0);
  // Zero-padded parts in this order make text order the same as date order; doImport relies on
  // that when it compares dates as strings.
  std::string y = std::to_string(t.year);
  while (y.size() < 4) y.insert(y.begin(), '0');
  auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  return y + "-" + two(t.month) + "-" + two(t.day);
}

std::optional<std::string> cellDate(const TCell& c, bool date1904) {
  switch (c.kind) {
    case TCell::day:
      return c.s;
    case TCell::num:
      // The serial reading goes first. A number beyond its range, such as 20240115, is left to
      // parseDate.
      if (auto d = serialDate(c.n, date1904)) return d;
      return parseDate(c.n);
    default:
      return parseDate(std::string_view(c.s));
  }
}

// A document stored as a number has lost its leading zeros. They are put back only if the result
// passes the CPF or CNPJ check; otherwise the digits are returned as found. Text cells are never
// padded.
std::string cellDoc(const TCell& c, std::string_view name, std::string_view hint) {
  std::string d = digits(c.str());
  if (c.kind != TCell::num || d.empty() || d.size() >= 14) return d;
  const bool company = hint == "empresa" || companyName(name);
  // A short number may pass both checks, so the likelier length is tried first: 14 for a company
  // by hint or name, else 11. A person's 9 digits are tried with two zeros in front, then with
  // five.
  for (std::size_t len : company ? std::array<std::size_t, 2>{14, 11} : std::array<std::size_t, 2>{11, 14}) {
    if (d.size() > len) continue;
    const std::string p = std::string(len - d.size(), '0') + d;
    if (len == 11 ? cpfOk(p) : cnpjOk(p)) return p;
  }
  return d;
}

// --- Resolving parties -------------------------------------------------------------------

namespace {

// The type is part of the key, so a person and a company of the same name stay apart.
std::string nameKey(std::string_view type, std::string_view label) {
  return std::string(type) + "|" + norm(label);
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Indexes the entities already in the project, each in one table only: by key if entKey gives one,
// by type and name if not. Without an open project both tables stay empty.
Resolver makeResolver(std::string_view src) {
  Resolver r;
  r.src = src;
  if (!S.P) return r;
  for (const Entity& e : S.P->ents) {
    if (auto key = entKey(e)) {
      // emplace keeps the first entity of a key, while the assignment for names below keeps the
      // last.
      r.byKey.emplace(*key, e.id);
    } else {
      r.byName[nameKey(e.t, e.label)] = e.id;
    }
  }
  return r;
}

std::optional<std::string> Resolver::resolve(std::string_view nameIn, std::string_view doc,
                                             std::string_view typeHint) {
  const std::string name(trimJs(nameIn));
  const std::string d = digits(doc);
  // Same threshold as noParty and holderGiven, so a line that interpret passed as good isn't
  // refused here for lack of data.
  if (name.empty() && d.size() < 11) return std::nullopt;
  std::string type;
  if (!typeHint.empty() && TYPES.has(typeHint)) {
    type = typeHint;
  } else if (d.size() == 14) {
    type = "empresa";
  } else if (d.size() == 11) {
    type = "pessoa";
  } else {
    type = companyName(name) ? "empresa" : "pessoa";
  }
  // The length of the document outranks the hint: 14 digits make a company, and 11 turn a company
  // into a person. A hint of some other type is kept with 11 digits.
  if (d.size() == 14) type = "empresa";
  if (d.size() == 11 && type == "empresa") type = "pessoa";
  TextMap fields;
  if (type == "pessoa" && d.size() == 11) fields.set("cpf", d);
  if (type == "empresa" && d.size() == 14) fields.set("cnpj", d);
  // A throwaway entity, never added to the project, so that entKey works out the key exactly as it
  // does for stored ones.
  Entity probe;
  probe.t = type;
  probe.label = name;
  probe.f = fields;
  const std::optional<std::string> key = entKey(probe);
  const std::string label = name.empty() ? fmtDoc(d) : name;
  // A party with a key is looked up by key alone. If that fails a new entity is made, even if one
  // of the same name without a document exists, since equal names don't prove the same party.
  if (key) {
    if (auto it = byKey.find(*key); it != byKey.end()) {
      if (Entity* e = E(it->second)) {
        returned.insert(e->id);
        // A better name replaces only a label that says little: empty, the bare type name, or one
        // starting with a digit. An entity first met by document alone is labelled with that
        // number, and a later row with the name renames it.
        if (!name.empty() &&
            (e->label.empty() || e->label == typeDef(e->t).n || isAsciiDigit(e->label.front())))
          e->label = name;
        return e->id;
      }
    }
  } else if (auto it = byName.find(nameKey(type, label)); it != byName.end()) {
    // An entity listed by name may have got a key since it was indexed; it then no longer counts
    // as one without a document.
    if (Entity* e = E(it->second); e && !entKey(*e)) {
      returned.insert(e->id);
      return e->id;
    }
  }
  const Entity& made = makeEnt(type, label, fields, [&](Entity& e) { e.src = src; });
  ++created;
  returned.insert(made.id);
  // Registers the new entity at once, so the next row naming it finds it instead of making
  // another.
  if (auto k = entKey(made)) {
    byKey[*k] = made.id;
  } else {
    byName[nameKey(made.t, made.label)] = made.id;
  }
  return made.id;
}

// --- Reading rows ------------------------------------------------------------------------

std::string holderLabel(const TableOpts& o) {
  // Takes the first thing that identifies the holder: chosen entity, typed name, document, then a
  // placeholder. An id that isn't in the project falls through to the typed data.
  if (!o.holderId.empty())
    if (const Entity* e = E(o.holderId)) return entName(e);
  const std::string_view name = trimJs(o.holderName);
  if (!name.empty()) return std::string(name);
  const std::string d = digits(o.holderDoc);
  if (!d.empty()) return fmtDoc(d);
  return "(titular)";
}

// One name per cell of the first row, so its width decides how many columns there are. Without
// titles, or where one is blank, the third column is "Coluna 3".
std::vector<std::string> headersOf(const std::vector<TRow>& rows, bool titles) {
  std::vector<std::string> out;
  if (rows.empty()) return out;
  for (std::size_t c = 0; c < rows[0].size(); ++c) {
    std::string h = titles ? std::string(trimJs(rows[0][c].str())) : std::string();
    out.push_back(h.empty() ? "Coluna " + std::to_string(c + 1) : h);
  }
  return out;
}

// Mode A, with both parties on each row, is tried first and needs a column for either side. Titles
// REMETENTE and FAVORECIDO would satisfy B's counterpart patterns too, so testing B first would
// lose one party.
void chooseMode(const std::vector<TRow>& rows, TableOpts& o) {
  std::vector<std::string> titles;
  if (!rows.empty())
    for (const TCell& c : rows[0]) titles.push_back(c.str());
  TMap a = guessMap(titles, FIELDS_A), b = guessMap(titles, FIELDS_B);
  auto mapped = [](const TMap& m, const char* x, const char* y) { return m.contains(x) || m.contains(y); };
  if (mapped(a, "on", "od") && mapped(a, "dn", "dd")) {
    o.mode = 'A';
    o.map = std::move(a);
  } else if (mapped(b, "cn", "cd")) {
    o.mode = 'B';
    o.map = std::move(b);
  } else {
    // Neither layout was recognised: the mode stays as the caller set it, and the partial guess is
    // kept as a start.
    o.map = std::move(a);
  }
}

namespace {

// Accepts just what resolve can work with: an entity that exists, a name that isn't blank, or at
// least 11 digits.
bool holderGiven(const TableOpts& o) {
  return (!o.holderId.empty() && E(o.holderId)) || !trimJs(o.holderName).empty() ||
         digits(o.holderDoc).size() >= 11;
}

std::string partyLabel(const TParty& p, const std::string& holderLab) {
  if (p.holder) return holderLab;
  return p.name.empty() ? (p.doc.empty() ? std::string() : fmtDoc(p.doc)) : p.name;
}

// Whether a normalised nature column says credit: "C…", "CRED", "ENTRADA",
// "RECEB" or "+", and neither "D…" nor "DEB".
bool natureCredit(std::string_view nat) {
  const auto holds = [&](std::string_view w) { return nat.find(w) != std::string_view::npos; };
  const bool credit = nat.starts_with('C') || holds("CRED") || holds("ENTRADA") || holds("RECEB") || holds("+");
  // Debit signs win over credit signs, and text with neither, such as "-", is debit as well.
  return credit && !nat.starts_with('D') && !holds("DEB");
}

// A party no import can resolve: no name and fewer than 11 digits.
bool noParty(const TParty& p) { return !p.holder && p.name.empty() && p.doc.size() < 11; }

}  // namespace

// Each row is checked and counted in total and bad. With all unset, dates, history and kinds are
// worked out just for the first 8 rows and good stays empty, so doImport needs a result read with
// all set.
TRead interpret(const std::vector<TRow>& rows, const TableOpts& o, bool all) {
  static const TCell empty;
  TRead out;
  out.hasVal = o.map.contains("val");
  auto col = [&](std::string_view k) {
    auto it = o.map.find(k);
    return it == o.map.end() ? -1 : it->second;
  };
  const int cOn = col("on"), cOd = col("od"), cOt = col("ot"), cDn = col("dn"), cDd = col("dd"), cDt = col("dt"),
            cVal = col("val"), cDate = col("date"), cKind = col("kind"), cHist = col("hist"), cSrc = col("src"),
            cCn = col("cn"), cCd = col("cd"), cNat = col("nat");
  const bool modeB = o.mode == 'B';
  const std::string holderLab = modeB ? holderLabel(o) : std::string();
  const bool holderOk = !modeB || holderGiven(o);
  const std::size_t start = o.titles ? 1 : 0;
  if (all) out.good.reserve(rows.size());
  for (std::size_t i = start; i < rows.size(); ++i) {
    const TRow& row = rows[i];
    // An unmapped column (-1) or a row too short gives the shared empty cell, so the code below
    // needs no bounds checks.
    auto cell = [&](int c) -> const TCell& {
      return c >= 0 && static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : empty;
    };
    const bool full = all || out.preview.size() < 8;
    TLine l;
    l.num = i + 1;
    if (out.hasVal) {
      const TCell& v = cell(cVal);
      l.v = v.kind == TCell::num ? parseMoney(v.n) : v.kind == TCell::text ? parseMoney(std::string_view(v.s)) : std::nullopt;
    }
    if (!modeB) {
      l.o.name = trimJs(cell(cOn).str());
      l.o.hint = typeFromText(cell(cOt).str()).value_or("");
      l.o.doc = cellDoc(cell(cOd), l.o.name, l.o.hint);
      l.d.name = trimJs(cell(cDn).str());
      l.d.hint = typeFromText(cell(cDt).str()).value_or("");
      l.d.doc = cellDoc(cell(cDd), l.d.name, l.d.hint);
    } else {
      TParty cp;
      cp.name = trimJs(cell(cCn).str());
      cp.doc = cellDoc(cell(cCd), cp.name, "");
      const std::string nat = cNat >= 0 ? norm(cell(cNat).str()) : std::string();
      // Credit puts the counterpart at the origin and the holder at the destination. Without a
      // nature the sign decides: -150 makes the holder pay the counterpart, and a missing value
      // counts as credit.
      const bool isCredit = !nat.empty() ? natureCredit(nat) : !l.v || *l.v >= 0;
      (isCredit ? l.o : l.d) = std::move(cp);
      (isCredit ? l.d : l.o).holder = true;
    }
    if (l.v && !std::isfinite(*l.v)) l.v.reset();
    // The sign has done its work in choosing the direction, so only the amount remains: -150
    // becomes 150. This can't move above the choice of sides.
    if (l.v) l.v = std::fabs(*l.v);
    // Only the first problem found is reported, a missing party before a missing value. A row with
    // an error still appears in the preview.
    if (noParty(l.o) || noParty(l.d)) {
      l.err = "sem nome/documento";
    } else if (out.hasVal && !l.v) {
      l.err = "sem valor";
    } else if (!holderOk) {
      l.err = "informe o titular";
    }
    ++out.total;
    if (!l.err.empty()) ++out.bad;
    if (!full) continue;
    if (cDate >= 0) l.date = cellDate(cell(cDate), o.date1904);
    l.hist = trimJs(cell(cHist).str());
    // The kind comes from its own column, then from the history text, then from the chosen
    // default; the empty default of kindFromText marks "not found" between the steps.
    l.kind = kindFromText(cell(cKind).str(), "");
    if (l.kind.empty()) l.kind = kindFromText(l.hist, "");
    if (l.kind.empty()) l.kind = o.defKind;
    if (!modeB) l.src = trimJs(cell(cSrc).str());
    if (out.preview.size() < 8) {
      l.oLab = partyLabel(l.o, holderLab);
      l.dLab = partyLabel(l.d, holderLab);
      out.preview.push_back(l);
    }
    // Comes after the preview has taken its copy, because the move empties the line.
    if (all && l.err.empty()) out.good.push_back(std::move(l));
  }
  return out;
}

// --- Writing -------------------------------------------------------------------------------

namespace {

// Signature of a line: date (or a fixed marker), value with 2 decimals and the
// first 40 characters of the normalised history.
std::string signature(const std::optional<std::string>& date, double v, std::string_view hist) {
  // "~" keeps undated lines apart from dated ones. 2024-01-05, 150 and "Aluguel" give
  // "2024-01-05|150.00|ALUGUEL".
  std::string s = date ? *date : std::string("~");
  s += '|';
  fixedTo(s, v, 2);
  s += '|';
  s += utf16Head(norm(hist), 40);
  return s;
}

// Whether `entry` is one of the "; "-separated entries of `list`: "fls. 1"
// is not in "fls. 12".
bool hasEntry(std::string_view list, std::string_view entry) {
  // Compares piece by piece between separators: for "fls. 3" in "fls. 12; fls. 3" the first piece
  // fails and the second matches.
  for (std::size_t p = 0;;) {
    const std::size_t q = list.find("; ", p);
    if (list.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p) == entry) return true;
    if (q == std::string_view::npos) return false;
    p = q + 2;
  }
}

// Per link, kept beside it for the import only: how many lines of each
// signature it had before, and how many rows of each this import brought.
struct LinkSigs {
  std::unordered_map<std::string, int> had, seen;
};

}  // namespace

// Gives nothing, and changes nothing, when no line is good. Otherwise it finds or makes the
// parties and link of each line, adds its entry and returns the counts for importToast.
std::optional<TStats> doImport(const TRead& read, const TableOpts& o, const Received& file) {
  if (read.good.empty()) return std::nullopt;
  S.ui.lastSrc = o.src;
  saveUI();
  TStats st;
  mutate(
      [&] { withCustody("tabela", {file}, o.src, [&](CustCounts& counts) {
        Resolver res = makeResolver(o.src);
        std::optional<std::string> holder;
        if (o.mode == 'B') {
          // The holder is settled once, before the rows, since in mode B each row has it on one
          // side.
          if (!o.holderId.empty() && E(o.holderId)) {
            holder = o.holderId;
          } else {
            holder = res.resolve(o.holderName, o.holderDoc, "");
          }
        }
        std::unordered_map<std::string, std::string> ix;
        ix.reserve(S.P->links.size() + read.good.size());
        // Direction and kind are part of the key: payments from a to b and from b to a are two
        // links, as are a PIX and a TED between the same two. If the project has doubles, the
        // first is used.
        for (const Link& l : S.P->links) ix.emplace(l.a + "|" + l.b + "|" + l.k, l.id);
        std::unordered_map<std::string, LinkSigs> sigs;
        // A statement names the same few counterparts on row after row: each
        // party as written is resolved once. Nothing here changes what a
        // later resolve of it would find.
        std::unordered_map<std::string, std::optional<std::string>> parties;
        std::string partyKey, key;
        for (const TLine& row : read.good) {
          auto side = [&](const TParty& p) -> std::optional<std::string> {
            if (p.holder) return holder;
            // The line breaks keep the parts apart, so that name "ab" with document "1" can't pass
            // for name "ab1" without one.
            partyKey.assign(p.name).append(1, '\n').append(p.doc).append(1, '\n').append(p.hint);
            auto [it, fresh] = parties.try_emplace(partyKey);
            // A party that could not be resolved is remembered too, and not tried again.
            if (fresh) it->second = res.resolve(p.name, p.doc, p.hint);
            return it->second;
          };
          const std::optional<std::string> a = side(row.o), b = side(row.d);
          // A link needs two different ends. Such rows are passed over without adding to any
          // count.
          if (!a || !b || *a == *b) continue;
          key.assign(*a).append(1, '|').append(*b).append(1, '|').append(row.kind);
          const std::string& rowSrc = row.src.empty() ? o.src : row.src;
          Link* l = nullptr;
          // The index holds ids and the link is looked up afresh for each row, so no pointer has
          // to survive makeLink adding to the project.
          if (auto it = ix.find(key); it != ix.end()) l = Lk(it->second);
          if (!l) {
            // Money has a direction, so a financial kind or a mapped value column gives an arrow
            // from origin to destination; other kinds use their default.
            const bool fwd = FIN.has(row.kind) || read.hasVal;
            l = &makeLink(*a, *b, row.kind, [&](Link& made) {
              made.g = o.grade;
              made.src = rowSrc;
              made.arrow = fwd ? "fwd" : std::string(defArrow(row.kind));
            });
            ix[key] = l->id;
            ++st.k;
          } else if (!rowSrc.empty() && !hasEntry(l->src, rowSrc)) {
            l->src = l->src.empty() ? rowSrc : l->src + "; " + rowSrc;
          }
          // With a value column each row becomes a line of its own on the link; without one, the
          // link just counts occurrences and keeps the first and last date.
          if (read.hasVal && row.v) {
            auto [it, fresh] = sigs.try_emplace(l->id);
            LinkSigs& s = it->second;
            // Counts the link's earlier lines when this import first touches it. It has to happen
            // before any push_back below, or rows of this file would be taken for old ones.
            if (fresh)
              for (const TxLine& t : l->tx) ++s.had[signature(t.d, t.v, t.h)];
            // Only a link that had lines can repeat one; a new link's lines
            // are all taken without their signatures.
            if (!s.had.empty()) {
              const std::string sig = signature(row.date, *row.v, row.hist);
              const int seen = ++s.seen[sig];
              auto had = s.had.find(sig);
              // Only as many copies are skipped as were there before. With two equal lines on the
              // link and three in the file, seen 1 and 2 are skipped and the third is added, so
              // real repeats within one file aren't lost.
              if (had != s.had.end() && seen <= had->second) {
                ++st.r;
                continue;
              }
            }
            TxLine t;
            t.d = row.date;
            t.v = *row.v;
            t.h = row.hist;
            l->tx.push_back(std::move(t));
            ++st.t;
          } else {
            l->cnt = l->cnt.value_or(0) + 1;
            ++st.t;
            if (row.date) {
              // Widens the link's period at either end; a missing bound takes the row's date.
              if (!l->d1 || *row.date < *l->d1) l->d1 = row.date;
              if (!l->d2 || *row.date > *l->d2) l->d2 = row.date;
            }
          }
        }
        st.n = res.created;
        st.m = std::max(0, res.reused() - res.created);
        counts.rp = st.r;
        ensurePositions();
        computeVis();
        // The layout runs again only when entities were added. Above 800 visible ones it takes 100
        // steps instead of 220 to limit the time.
        if (res.created > 0) {
          const std::vector<std::string> ids(S.vis.E.begin(), S.vis.E.end());
          forceTicks(ids, ids.size() > 800 ? 100 : 220);
        }
      }); },
      {.noRender = true});
  // mutate was told not to render, so the flows are marked stale and the view is drawn once here,
  // after everything is written.
  flowsDirty();
  renderAll();
  return st;
}

std::string importToast(const TStats& s) {
  std::string m = "Importado: " + std::to_string(s.n) + " entidade(s) nova(s), " + std::to_string(s.m) +
                  " já existente(s), " + std::to_string(s.k) + " vínculo(s) novo(s), " + std::to_string(s.t) +
                  " lançamento(s)";
  // Skipped repeats are mentioned only if there were some.
  if (s.r > 0) m += ", " + std::to_string(s.r) + " repetido(s) ignorado(s)";
  return m + ".";
}

std::string tableTooBig(double n) {
  return "Planilha grande demais: " + fmtNum(n) + " linhas (limite " +
         fmtNum(static_cast<double>(kTableRowLimit)) + "). Divida o arquivo.";
}

}  // namespace cv
