/*
 * Turns the raw bytes of one RIF file into a table of records, and supplies readers for documents,
 * amounts and dates. The path is decode() for the encoding, csv() for the rows, then tableOf(),
 * which recognises the table by its header and sorts the rows into data, legend and discarded;
 * legendMap() turns the legend lines into field meanings. Input that cannot be used is answered
 * with a `refused` text or an empty optional, which callers have to test. UP() underlies the
 * comparison of header names and scale words, so case and the usual accents do not matter there.
 */
#include "rif/tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <boost/regex.hpp>

#include "core/unicode.hpp"
#include "core/values.hpp"

namespace cv::RIFP {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Simple (one-character) upper case of the Latin letters these reports use;
// a letter whose upper case is longer (ß) or outside Latin stays as it is.
char32_t upper1(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0xB5) return c;
  if (c == 0xB5) return 0x39C;
  // Small letters lie 32 above their capitals here; 0xF7, the division sign, falls inside the
  // range but is not a letter.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x137) return c & ~char32_t{1};
  // In these two ranges the pairs start on an odd number, so an even value is the small letter:
  // 0x13A becomes 0x139. Clearing the low bit, as in the neighbouring ranges, would be wrong here.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  if (c >= 0x14A && c <= 0x177) return c & ~char32_t{1};
  if (c == 0x131 || c == 0x17F) return c == 0x131 ? U'I' : U'S';
  return c;
}

// Knows capitals only, so it has to run after upper1(), as both forms of UP() do. Accented letters
// outside this list keep their accent.
char32_t unaccent(char32_t c) {
  switch (c) {
    case U'Á': case U'À': case U'Â': case U'Ã': case U'Ä': return U'A';
    case U'É': case U'È': case U'Ê': case U'Ë': return U'E';
    case U'Í': case U'Ì': case U'Î': case U'Ï': return U'I';
    case U'Ó': case U'Ò': case U'Ô': case U'Õ': case U'Ö': return U'O';
    case U'Ú': case U'Ù': case U'Û': case U'Ü': return U'U';
    case U'Ç': return U'C';
    case U'Ñ': return U'N';
    default: return c;
  }
}

std::string trimmed(std::string_view s) { return std::string(trimJs(s)); }

// The first n characters (code points) of a UTF-8 text.
std::string firstChars(std::string_view s, std::size_t n) {
  // Steps by whole code points, so the cut does not fall inside a multi-byte character; a shorter
  // text comes back whole.
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) nextCodePoint(s, i);
  return std::string(s.substr(0, i));
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// Turns the infinity that strtod() gives for a number too large for a double into no value.
std::optional<double> finite(double v) {
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The thousand/million form: "33 mil", "1,5 milhão", "1.500 mil".
std::optional<double> scaledAmount(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && i < 3 && isDigit(t[i])) ++i;
  if (i == 0) return std::nullopt;
  std::string head(t.substr(0, i)), tail;
  if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    std::size_t j = i + 1;
    while (j < t.size() && j - i - 1 < 3 && isDigit(t[j])) ++j;
    if (j > i + 1) {
      tail = std::string(t.substr(i + 1, j - i - 1));
      i = j;
    }
  }
  // Spaces between the number and the word are optional: "33mil" reads like "33 mil".
  std::size_t w = i;
  while (w < t.size()) {
    std::size_t k = w;
    if (!isJsSpace(nextCodePoint(t, k))) break;
    w = k;
  }
  // Only a word starting with "m" or "M" (or a letter beyond ASCII, left to
  // the upper-casing) can be one of the scales.
  if (w == t.size() || (static_cast<unsigned char>(t[w]) < 0x80 && t[w] != 'M' && t[w] != 'm')) return std::nullopt;
  // Sixteen bytes hold the longest scale word with its accents and the character after it, which
  // is all the tests below look at.
  const std::string word = UP(t.substr(w, 16));
  double scale = 0;
  std::size_t len = 0;
  // The longer names come first, because MIL is the beginning of both and would match in their
  // place.
  for (const auto& [name, factor] : {std::pair<const char*, double>{"MILHOES", 1e6},
                                     {"MILHAO", 1e6}, {"MIL", 1e3}}) {
    if (word.rfind(name, 0) == 0) {
      scale = factor;
      len = std::string_view(name).size();
      break;
    }
  }
  if (scale == 0) return std::nullopt;
  if (len < word.size()) {
    // The word has to end here: "MILHA" begins with MIL, but the H that follows rules it out.
    const char c = word[len];
    if (isDigit(c) || (c >= 'A' && c <= 'Z') || c == '_') return std::nullopt;
  }
  // A tail of exactly three digits is a thousands group, any other tail holds decimals: "1.500
  // mil" gives 1500 × 1000 and "1,5 milhão" gives 1.5 × 1000000, both 1500000. The result is
  // rounded to cents.
  const double v = tail.size() == 3 ? std::strtod((head + tail).c_str(), nullptr)
                                    : std::strtod((head + "." + tail).c_str(), nullptr);
  return std::round(v * scale * 100) / 100;
}

// The whole text is one to three digits, groups of a comma and three digits
// (one at least), then a point and two decimals: "1,234.56".
bool commaThousands(std::string_view t) {
  // The scan goes up to four digits so that a run longer than three is noticed and refused.
  std::size_t i = 0;
  while (i < t.size() && i < 4 && isDigit(t[i])) ++i;
  if (i == 0 || i > 3) return false;
  std::size_t groups = 0;
  // For "1,234.56" one group is taken, i then stands at 5, and exactly three characters remain for
  // the point and the cents.
  for (; i + 4 <= t.size() && t[i] == ',' && isDigit(t[i + 1]) && isDigit(t[i + 2]) && isDigit(t[i + 3]); i += 4) ++groups;
  return groups > 0 && t.size() == i + 3 && t[i] == '.' && isDigit(t[i + 1]) && isDigit(t[i + 2]);
}

// A text read from its start as a decimal number with an optional sign.
std::optional<double> leadingNumber(const std::string& t) {
  // What follows the number is ignored: "1234.5 abc" gives 1234.5. At least one digit is needed
  // before or after the point, so a lone sign or a plain word gives no value.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t intStart = i;
  while (i < t.size() && isDigit(t[i])) ++i;
  bool any = i > intStart;
  if (i < t.size() && t[i] == '.') {
    std::size_t j = i + 1;
    while (j < t.size() && isDigit(t[j])) ++j;
    if (j > i + 1) any = true, i = j;
  }
  if (!any) return std::nullopt;
  return finite(std::strtod(t.substr(0, i).c_str(), nullptr));
}

const char* const kRefusedBytes = "não é um CSV em UTF-8 ou windows-1252";
const char* const kRefusedHeader = "cabeçalho não reconhecido como tabela do RIF";
const char* const kRefusedIndexer = "falta a coluna Indexador, que liga as tabelas do RIF";

// Indexador must stay first in each list: tableOf() learns of its absence by looking only at the
// first missing column.
const std::vector<std::string>& columnsOf(const std::string& kind) {
  static const std::vector<std::string> com = {
      "Indexador", "idComunicacao", "NumeroOcorrenciaBC", "Data_do_Recebimento",
      "Data_da_operacao", "DataFimFato", "cpfCnpjComunicante", "nomeComunicante", "NomeAgencia",
      "NumeroAgencia", "CidadeAgencia", "UFAgencia", "CodigoSegmento", "CampoA", "CampoB",
      "CampoC", "CampoD", "CampoE", "informacoesAdicionais"};
  static const std::vector<std::string> env = {
      "Indexador", "cpfCnpjEnvolvido", "nomeEnvolvido", "tipoEnvolvido", "agenciaEnvolvido",
      "contaEnvolvido", "DataAberturaConta", "DataAtualizacaoConta", "bitPepCitado",
      "bitPessoaObrigadaCitado", "intServidorCitado"};
  static const std::vector<std::string> oco = {"Indexador", "idOcorrencia", "Ocorrencia"};
  return kind == "com" ? com : kind == "env" ? env : oco;
}

// Envolvidos and Ocorrencias files may carry idComunicacao too, so the more
// particular headers are tested first.
std::string kindOf(const std::vector<std::string>& header) {
  const auto has = [&](const char* name) {
    return std::any_of(header.begin(), header.end(),
                       [&](const std::string& h) { return UP(h) == name; });
  };
  if (has("CPFCNPJENVOLVIDO")) return "env";
  if (has("IDOCORRENCIA") || has("OCORRENCIA")) return "oco";
  if (has("IDCOMUNICACAO")) return "com";
  return "";
}

// The column whose text may hold an unquoted delimiter: surplus cells of a
// row belong to it.
const char* freeTextColumn(const std::string& kind) {
  return kind == "com" ? "informacoesAdicionais" : kind == "oco" ? "Ocorrencia" : nullptr;
}

// Cells are matched to the header by position. A table without a free-text column leaves freeCol
// at n, so extra cells are left out; a row that is too short gets empty values for its last
// columns.
Record recordOf(const Table& t, const std::vector<std::string>& row, char delim, int line) {
  Record r;
  r.line = line;
  const std::size_t n = t.header.size();
  std::size_t freeCol = n;
  if (const char* col = freeTextColumn(t.kind)) {
    freeCol = std::find(t.header.begin(), t.header.end(), col) - t.header.begin();
  }
  // With the three columns of Ocorrencias and a row of five cells, surplus is 2: cells 2 to 4 are
  // joined again with the delimiter that split them. Columns to the right of the free text, if
  // there are any, are read that many cells further on.
  const std::size_t surplus = row.size() > n && freeCol < n ? row.size() - n : 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::string v;
    if (k == freeCol && surplus > 0) {
      for (std::size_t j = k; j <= k + surplus; ++j) {
        if (j > k) v += delim;
        v += row[j];
      }
    } else {
      const std::size_t at = k > freeCol ? k + surplus : k;
      if (at < row.size()) v = row[at];
    }
    r.cells[t.header[k]] = trimmed(v);
  }
  return r;
}

}  // namespace

// Maps one character to one, so a position in the result is the same position in the original.
std::u32string UP(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = unaccent(upper1(c));
  return out;
}

// Same mapping, but byte lengths may change: "ç" takes two bytes and becomes the one-byte "C", so
// offsets in the result do not apply to the input.
std::string UP(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // most of a text: no decoding
      out += static_cast<char>(upper1(b));
      ++i;
    } else {
      appendUtf8(out, unaccent(upper1(nextCodePoint(text, i))));
    }
  }
  return out;
}

std::string dig(std::string_view text) {
  std::string out;
  for (char c : text)
    if (isDigit(c)) out += c;
  return out;
}

// Each check digit comes from the digits before it, weighted from k+1 down to 2: the sum times
// ten, modulo 11, with 10 read as 0. A sum of 295 gives 2950 % 11 = 2. Eleven equal digits are
// refused first because they would pass this arithmetic.
bool cpfOk(std::string_view d) {
  if (d.size() != 11 || !allDigits(d) || d.find_first_not_of(d[0]) == std::string_view::npos)
    return false;
  for (int k = 9; k <= 10; ++k) {
    int sum = 0;
    for (int i = 0; i < k; ++i) sum += (d[i] - '0') * (k + 1 - i);
    if ((sum * 10) % 11 % 10 != d[k] - '0') return false;
  }
  return true;
}

// The test for equal digits matters for fourteen zeros, whose sums of 0 would give matching check
// digits of 0.
bool cnpjOk(std::string_view d) {
  if (d.size() != 14 || !allDigits(d) || d.find_first_not_of(d[0]) == std::string_view::npos)
    return false;
  static const int w[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  for (int k = 12; k <= 13; ++k) {
    int sum = 0;
    // The first check digit starts at the second weight, 5, and the second one uses the whole
    // table from 6. A remainder below 2 gives 0, any other is taken from 11: 3 gives 8.
    for (int i = 0; i < k; ++i) sum += (d[i] - '0') * w[i + 13 - k];
    const int r = sum % 11;
    if ((r < 2 ? 0 : 11 - r) != d[k] - '0') return false;
  }
  return true;
}

// Strips padding zeros in two steps whose order matters: 15 digits become 14, and those may then
// prove to be a CPF behind three zeros. The three are cut only when the 14 fail as a CNPJ and the
// rest passes as a CPF, so a valid CNPJ beginning with 000 stays whole. The result may still be
// invalid or empty; docValid() tells.
std::string normDoc(std::string_view raw) {
  std::string d = dig(raw);
  if ((d.size() == 15 || d.size() == 12) && d[0] == '0') d.erase(0, 1);
  if (d.size() == 14 && d.rfind("000", 0) == 0 && !cnpjOk(d) && cpfOk(d.substr(3))) d.erase(0, 3);
  return d;
}

bool docValid(std::string_view d) {
  return d.size() == 11 ? cpfOk(d) : d.size() == 14 ? cnpjOk(d) : false;
}

std::optional<double> money(std::string_view text) {
  std::string s(text);
  // Only the first currency mark goes, with the spaces after it. A sign in front stays joined to
  // the number: "-R$ 5" becomes "-5".
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if ((s[i] == 'R' || s[i] == 'r') && s[i + 1] == '$') {
      std::size_t j = i + 2;
      while (j < s.size()) {
        std::size_t k = j;
        if (!isJsSpace(nextCodePoint(s, k))) break;
        j = k;
      }
      s.erase(i, j - i);
      break;
    }
  }
  const std::string t = trimmed(s);
  if (t.empty()) return std::nullopt;
  if (auto v = scaledAmount(t)) return v;
  const auto dot = t.find('.');
  // One point followed by two final digits is a decimal point: without this case "1234.56" would
  // lose its point below and be read as 123456.
  const bool plainCents = dot != std::string::npos && dot > 0 && t.size() == dot + 3 &&
                          allDigits(std::string_view(t).substr(0, dot)) &&
                          allDigits(std::string_view(t).substr(dot + 1));
  if (plainCents) return finite(std::strtod(t.c_str(), nullptr));
  if (commaThousands(t)) {
    std::string u;
    for (char c : t)
      if (c != ',') u += c;
    return finite(std::strtod(u.c_str(), nullptr));
  }
  // The Brazilian form comes last: points group thousands and the first comma marks the decimals,
  // so "1.234,56" becomes "1234.56".
  std::string u;
  bool comma = false;
  for (char c : t) {
    if (c == '.') continue;
    if (c == ',' && !comma) {
      u += '.';
      comma = true;
    } else {
      u += c;
    }
  }
  return leadingNumber(u);
}

// Finds the first day, month and four-digit year anywhere in the text, trying two digits before
// one for day and month: "em 5/3/2024" gives "2024-03-05".
std::optional<std::string> dateISO(std::string_view s) {
  const auto digitsAt = [&](std::size_t i, std::size_t n) {
    return i + n <= s.size() && std::all_of(s.begin() + i, s.begin() + i + n, isDigit);
  };
  const auto sepAt = [&](std::size_t i) { return i < s.size() && (s[i] == '/' || s[i] == '.'); };
  for (std::size_t i = 0; i < s.size(); ++i) {
    for (std::size_t l1 : {2, 1}) {
      if (!digitsAt(i, l1) || !sepAt(i + l1)) continue;
      const std::size_t m = i + l1 + 1;
      for (std::size_t l2 : {2, 1}) {
        if (!digitsAt(m, l2) || !sepAt(m + l2) || !digitsAt(m + l2 + 1, 4)) continue;
        const int day = std::atoi(std::string(s.substr(i, l1)).c_str());
        const int month = std::atoi(std::string(s.substr(m, l2)).c_str());
        // A day or month out of range ends the search with no date; the rest of the text is not
        // tried.
        if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
        char buf[16];
        std::snprintf(buf, sizeof buf, "-%02d-%02d", month, day);
        return std::string(s.substr(m + l2 + 1, 4)) + buf;
      }
    }
  }
  return std::nullopt;
}

Decoded decode(std::string_view bytes) {
  Decoded d;
  if (bytes.find('\0') != std::string_view::npos) {
    d.refused = kRefusedBytes;
    return d;
  }
  // A byte-order mark settles the encoding: bad bytes after it stay U+FFFD
  // rather than turning the whole file (and its mark) into windows-1252.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    d.text = decodeUtf8Lossy(bytes.substr(3));
    d.as = "utf-8";
    d.bomRemoved = true;
    return d;
  }
  d.text = decodeUtf8Lossy(bytes);
  d.as = "utf-8";
  // U+FFFD marks bytes that are not UTF-8. In windows-1252 "ã" is the single byte 0xE3, which
  // UTF-8 takes as the start of a longer sequence, so ordinary accented text shows itself here.
  if (d.text.find("\xEF\xBF\xBD") != std::string::npos) {
    d.text = decodeWindows1252(bytes);
    d.as = "windows-1252";
  }
  return d;
}

Csv csv(std::string_view text) {
  Csv out;
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  // Judged by the first line alone; on a tie, as in a header with neither sign, the semicolon
  // wins.
  out.delim = std::count(first.begin(), first.end(), ';') >= std::count(first.begin(), first.end(), ',')
                  ? ';' : ',';
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  std::size_t line = 1, quoteLine = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool lineBreak = c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
    if (quoted) {
      // Inside quotes a doubled quote stands for one, while delimiters and line breaks are plain
      // text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"' && cell.empty()) {
      // A quote opens a quoted cell only where the cell is still empty; further on it is kept as
      // text.
      quoted = true;
      quoteLine = line;
    } else if (c == out.delim) {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n' || c == '\r') {
      row.push_back(std::move(cell));
      cell.clear();
      out.rows.push_back(std::move(row));
      // A moved-from vector has no promised content, so it is cleared before the next row is
      // collected.
      row.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cell += c;
    }
    if (lineBreak) ++line;
  }
  // A last line without a line break still makes a row; a text that ends with one adds no empty
  // row.
  if (!cell.empty() || !row.empty()) {
    row.push_back(std::move(cell));
    out.rows.push_back(std::move(row));
  }
  if (quoted) out.openQuoteLine = quoteLine;
  return out;
}

// An unknown column gives one shared empty text, so columns the file lacks read as blank and the
// returned reference does not dangle.
const std::string& Record::get(std::string_view column) const {
  static const std::string kEmpty;
  const auto it = cells.find(column);
  return it == cells.end() ? kEmpty : it->second;
}

TableRead tableOf(std::string_view text) {
  TableRead out;
  Csv parsed = csv(text);
  // An unclosed quote draws the rest of the file into one cell, so the whole file is refused
  // before any row is used.
  if (parsed.openQuoteLine) {
    out.refused = "aspas abertas na linha " + std::to_string(parsed.openQuoteLine) +
                  " e não fechadas: arquivo truncado ou corrompido";
    return out;
  }
  auto& rows = parsed.rows;
  if (rows.empty()) {
    out.refused = kRefusedHeader;
    return out;
  }
  Table t;
  for (const auto& h : rows[0]) t.header.push_back(trimmed(h));
  t.kind = kindOf(t.header);
  if (t.kind.empty()) {
    out.refused = kRefusedHeader;
    return out;
  }
  // Missing columns other than Indexador do not stop the reading: they are listed in `missing`,
  // and Record::get() reads them as empty.
  for (const auto& col : columnsOf(t.kind)) {
    if (std::find(t.header.begin(), t.header.end(), col) == t.header.end()) t.missing.push_back(col);
  }
  if (!t.missing.empty() && t.missing.front() == "Indexador") {
    out.refused = kRefusedIndexer;
    return out;
  }
  // Matches lines such as "41 - Nome: CampoA=Total": up to three digits, a name ending at the
  // first colon, then the field list. With no_mod_s the dot does not cross a line break.
  static const boost::regex kLegend(R"(\A\s*(\d{1,3})\s*-\s*([^:]+):\s*(Campo[A-E].*)\z)",
                                    boost::regex::perl | boost::regex::icase |
                                        boost::regex::no_mod_m | boost::regex::no_mod_s);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (std::all_of(row.begin(), row.end(), [](const std::string& c) { return trimJs(c).empty(); }))
      continue;
    const int line = static_cast<int>(i + 1);
    // A data row starts with a numeric index and may be at most one cell short: two cells are
    // enough under three columns. Other rows are tried as a legend and, failing that, kept in
    // `discarded`.
    if (allDigits(trimJs(row[0])) && row.size() + 1 >= t.header.size()) {
      t.data.push_back(recordOf(t, row, parsed.delim, line));
      continue;
    }
    std::string joined;
    for (std::size_t k = 0; k < row.size(); ++k) {
      // Joined with a semicolon whatever the file's delimiter, since legendMap() splits at both
      // signs.
      if (k) joined += ';';
      joined += row[k];
    }
    boost::smatch m;
    if (boost::regex_match(joined, m, kLegend)) {
      t.legend.push_back({m.str(1), trimmed(m.str(2)), trimmed(m.str(3))});
    } else {
      t.discarded.push_back({line, firstChars(joined, 200)});
    }
  }
  out.table = std::move(t);
  return out;
}

// Entries are keyed by segment, and a later line for the same segment replaces the earlier one.
LegendMap legendMap(const std::vector<LegendLine>& legend) {
  static const boost::regex kField(R"(Campo([A-E])\s*=\s*(.+))",
                                   boost::regex::perl | boost::regex::icase | boost::regex::no_mod_s);
  LegendMap out;
  for (const auto& l : legend) {
    LegendEntry e;
    e.name = l.name;
    std::size_t from = 0;
    while (from <= l.text.size()) {
      // npos is the largest possible size, so the minimum is the nearer separator, or npos when
      // neither is left and this is the last piece.
      const std::size_t to = std::min(l.text.find(',', from), l.text.find(';', from));
      const std::string piece = l.text.substr(from, to == std::string::npos ? std::string::npos : to - from);
      boost::smatch m;
      if (boost::regex_search(piece, m, kField)) {
        std::string letter = m.str(1);
        // The pattern ignores case, so the letter is raised to keep the keys within "A" to "E".
        letter[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
        e.f[letter] = trimmed(m.str(2));
      }
      if (to == std::string::npos) break;
      from = to + 1;
    }
    out[l.seg] = std::move(e);
  }
  return out;
}

// The preview dialog describes these three segments in words when a file has no legend, so its
// message has to change together with this table.
const LegendMap DEFAULT_LEG = {
    {"41", {"SFN – Atípicas (COS)",
            {{"A", "Total (crédito + débito)"}, {"B", "Valor a crédito"}, {"C", "Valor a débito"}},
            true}},
    {"42", {"SFN – Espécie (COE)", {{"A", "Valor da operação"}}, true}},
    {"58", {"Registros / cartórios", {{"A", "Valor da operação"}}, true}},
};

}  // namespace cv::RIFP
