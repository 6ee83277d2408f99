// A bank-secrecy delivery written into the open project: accounts, their
// holders and representatives, and each origin or destination of a statement
// entry as a transaction line on a financial link whose excerpt is the
// source records with file and line. Before anything is written the delivery
// is checked: every record read either reaches the map or is named in the
// checking report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "io/csv.hpp"
#include "io/tableimport.hpp"
#include "simba/reader.hpp"

namespace cv {

// One account of the checking report.
struct SimbaAccRow {
  std::string delivery, banco, agencia, conta;
  int entries = 0;  // entries that move money
  int neutral = 0;  // entries marked "*"
  long long cred = 0, deb = 0;  // centavos
  std::string d1, d2;           // ISO period of the entries
};

// A finding: what, where (file and line; line 0 for a whole file) and the detail.
struct SimbaFinding {
  std::string what, file;
  std::size_t line = 0;
  std::string text;
};

// A statement entry with the records of its counterparts that reach the map.
struct SimbaFlow {
  const SimbaDelivery* d = nullptr;
  const SimbaEntry* e = nullptr;
  std::vector<const SimbaOd*> ods;
};

// Points into the read it was made from, which must outlive it.
struct SimbaCheck {
  std::vector<SimbaAccRow> accounts;
  std::vector<SimbaFinding> findings;
  std::vector<SimbaFlow> flows;
};

// The integrity checks an analyst relies on, and the entries that go on the
// map: counterpart sums against the entry, entries and counterpart records
// without each other, repeated keys, balance continuity, entries outside the
// account's open period, invalid CPF/CNPJ, lines and files not read.
SimbaCheck simbaCheck(const SimbaRead& r);

// The checking report as CSV rows: the accounts, then the findings.
std::vector<CsvRow> simbaCheckRows(const SimbaCheck& c);

// The bank of a COMPE code as three digits; the text as written otherwise.
std::string simbaBank(std::string_view code);

// Writes the deliveries in one undo step, then lays out, draws and fits;
// nothing when no delivery was read. A failure leaves the project as it was
// and is thrown on. A delivery imported before adds nothing.
std::optional<TStats> simbaImport(const SimbaRead& r, const SimbaCheck& c);
std::string simbaToast(const TStats& s);

}  // namespace cv
