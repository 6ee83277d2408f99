// The table import: a bank statement, a list of transfers, a call
// list or a list of partners — CSV or text, a workbook read by the host, or
// cells pasted from a spreadsheet — mapped column by column onto a fixed set
// of fields and written as entities, links and transaction lines in one undo
// step. People and companies are found again by CPF/CNPJ; rows already
// imported are not counted twice.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/custody.hpp"
#include "io/csv.hpp"

namespace cv {

// --- Cells and tables ------------------------------------------------------------

// One cell as read: a text (every CSV cell), a number or a calendar day (a
// workbook's date cell, the day the browser showed for it).
struct TCell {
  enum Kind : unsigned char { text, num, day };
  Kind kind = text;
  std::string s;  // the text; the ISO day of a day
  double n = 0;   // the number
  // As shown and read as text: the text, the number as JavaScript writes it,
  // the ISO day.
  std::string str() const;
  bool blank() const;
};
using TRow = std::vector<TCell>;

struct TSheet {
  std::string name;
  std::vector<TRow> rows;  // merged ranges filled in, blank rows dropped
  double size = 0;         // rows the sheet holds, as the reader counted them
  bool cut = false;        // above the row limit: its rows were not sent
};
struct TBook {
  std::vector<TSheet> sheets;
  bool date1904 = false;
};

// Above this many rows a table is refused before anything changes: a full
// sheet of a million rows costs the browser a minute and gigabytes to parse.
inline constexpr std::size_t kTableRowLimit = 300'000;

// How the first bytes of a file say to read it: ZIP, OLE2 or markup are
// workbooks; bytes without NUL in the first 4 KiB are text; anything else
// (a picture, a PDF, random bytes) is unreadable.
enum class Sniff { workbook, text, unreadable };
Sniff sniff(std::string_view bytes);

std::vector<TRow> rowsOfCsv(const std::vector<CsvRow>& rows);
// The host's workbook answer (Host::readWorkbook) as sheets: every cell of a
// merged range reads its top-left value, then blank rows are dropped. None
// when the answer is not a workbook.
std::optional<TBook> bookOfJson(std::string_view json);
// Pads every row with empty cells up to the greatest length among the first
// 50 rows (longer rows stay as they are).
void padRows(std::vector<TRow>& rows);

// --- Fields and guessing ----------------------------------------------------------

struct TField {
  std::string_view k;
  std::string_view label;
};
extern const std::span<const TField> FIELDS_A;
extern const std::span<const TField> FIELDS_B;

// Field key -> column index.
using TMap = std::map<std::string, int, std::less<>>;
// Each field in list order takes the lowest free column whose normalised
// title matches its first pattern that finds one (TMAP).
TMap guessMap(const std::vector<std::string>& headers, std::span<const TField> fields);

// A link kind key from a free text; `def` when no rule matches.
std::string kindFromText(std::string_view text, std::string_view def);
// An entity type key from a free text ("PF", "Pessoa jurídica", "Conta
// bancária"…), or nothing.
std::optional<std::string> typeFromText(std::string_view text);
// The pattern that marks a name as a company's (on the normalised name).
extern const char* const COMPANY_RE;
bool companyName(std::string_view name);

// The day of a date cell: a day cell as is; a number from 1 to 2958465 as a
// spreadsheet serial (the 1900 system with its leap-day quirk, or 1904); a
// text as parseDate reads it.
std::optional<std::string> cellDate(const TCell& c, bool date1904);
// The digits of a document cell. A number lost its leading zeros: padded to
// 11 when that is a valid CPF, else to 14 when a valid CNPJ (CNPJ first for a
// company name or an `empresa` hint).
std::string cellDoc(const TCell& c, std::string_view name, std::string_view hint);
// A spreadsheet serial (1 to 2958465) as an ISO day.
std::optional<std::string> serialDate(double serial, bool date1904);

// --- Resolving parties --------------------------------------------------------------

struct Resolver {
  std::string src;
  std::unordered_map<std::string, std::string> byKey, byName;  // -> entity id
  std::unordered_set<std::string> returned;                    // distinct ids handed out
  int created = 0;

  // The entity of a party, made when it is new; nothing when the party has no
  // name and fewer than 11 digits.
  std::optional<std::string> resolve(std::string_view name, std::string_view doc, std::string_view typeHint);
  int reused() const { return static_cast<int>(returned.size()); }
};
// Indexes the open project: identity key -> entity, and type and normalised
// label -> entity for entities without an identity key.
Resolver makeResolver(std::string_view src);

// --- Reading rows --------------------------------------------------------------------

struct TableOpts {
  bool titles = true;
  char mode = 'A';
  TMap map;
  std::string defKind = "transf";
  std::string grade = "conf";
  std::string src;
  std::string holderId;  // mode B: an existing entity, or else…
  std::string holderName, holderDoc;  // …a new one
  bool date1904 = false;
};

struct TParty {
  bool holder = false;
  std::string name, doc, hint;  // doc: digits
};
struct TLine {
  std::size_t num = 0;  // row number in the table, the title row counting as 1
  TParty o, d;
  std::string oLab, dLab;  // as the preview shows the parties (preview rows only)
  std::optional<double> v;
  std::optional<std::string> date;
  std::string hist, kind, src, err;
};
struct TRead {
  std::vector<TLine> good;     // every good row (when asked for)
  std::vector<TLine> preview;  // the first 8 data rows, good or bad
  std::size_t total = 0, bad = 0;
  bool hasVal = false;
};
// Reads the data rows as the import will; `all` keeps every good row, else
// only the preview and the counts are made.
TRead interpret(const std::vector<TRow>& rows, const TableOpts& o, bool all = true);
// The holder's label in mode B.
std::string holderLabel(const TableOpts& o);
// The column titles shown: the first row's texts with titles on ("Coluna n"
// for an empty one), else "Coluna 1"…
std::vector<std::string> headersOf(const std::vector<TRow>& rows, bool titles);
// The mode and mapping guessed after a load or a change of sheet.
void chooseMode(const std::vector<TRow>& rows, TableOpts& o);

// --- Writing ---------------------------------------------------------------------------

struct TStats {
  int n = 0;  // entities made
  int m = 0;  // distinct entities that existed and were matched
  int k = 0;  // links made
  int t = 0;  // lines added or counted
  int r = 0;  // repeated lines skipped
};
// Writes the good rows into the open project in one mutation (one undo step)
// and lays out the new entities; nothing when no row is good. A failure
// leaves the project as it was and is thrown on.
// `file` is logged in the custody log, and what the rows make carries its entry.
std::optional<TStats> doImport(const TRead& read, const TableOpts& o, const Received& file = {});
std::string importToast(const TStats& s);

// The messages of a table that can't be imported, and the question asked
// before importing without a source.
inline constexpr std::string_view kTableUnreadable = "Não foi possível ler o arquivo.";
inline constexpr std::string_view kNoRows = "Nenhuma linha encontrada.";
inline constexpr std::string_view kNoReader = "Leitor de planilhas indisponível. Salve como CSV.";
inline constexpr std::string_view kNoSource =
    "Importar sem indicar a fonte? Recomenda-se informar documento e folhas para manter a rastreabilidade.";
// A table of n rows, above kTableRowLimit.
std::string tableTooBig(double n);

// The dialog: source screen, then mapping screen.
void tableImportDlg();

}  // namespace cv
