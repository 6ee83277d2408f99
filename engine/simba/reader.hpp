// The bank-secrecy delivery in the SIMBA layout: five tab-separated text
// files per bank (agencies, accounts, holders, statement entries and the
// origin or destination of each entry), read into plain records. A file is
// known by the end of its name and confirmed by its field count; a line that
// cannot be read field for field is named with its file and line number and
// the rest of the file is read.
//
// Self-contained: no Host, no project. Nothing here throws on bad input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/custody.hpp"

namespace cv {

enum class SimbaKind { agencias, contas, titulares, extrato, od };

// The kind a file name announces ("…_CONTAS.txt", any case), or none.
std::optional<SimbaKind> simbaKindOf(std::string_view fileName);
// The layout's name of a kind ("CONTAS", "ORIGEM_DESTINO"…).
const char* simbaKindName(SimbaKind k);

// Above this size a file is refused before it is read: a delivery of a
// million entries stays far below it, and the page could not hold more.
inline constexpr double kSimbaMaxBytes = 512.0 * 1024 * 1024;

// Where a record was read: file, line (from 1) and the line as written.
struct SimbaSrc {
  std::string file;
  std::size_t line = 0;
  std::string raw;
};

// An account as the files write it (bank, branch and number, trimmed).
struct SimbaAcc {
  std::string banco, agencia, conta;
};

struct SimbaAgencia {
  std::string banco, agencia, nome, cidade, uf;
  SimbaSrc src;
};

struct SimbaConta {
  SimbaAcc acc;
  std::string tipo, mov;
  std::optional<std::string> abertura, encerramento;  // ISO days
  SimbaSrc src;
};

struct SimbaTitular {
  SimbaAcc acc;
  std::string tipoTitular;  // T, 1–9, R, L, P, O
  bool investigada = false;
  std::string tipoPessoa;   // "1" CPF, "2" CNPJ
  std::string doc;          // digits
  std::string nome, docNome, docNum, logradouro, cidade, uf, pais, cep, telefone;
  std::optional<long long> renda;  // centavos
  std::optional<std::string> inicio, fim;
  SimbaSrc src;
};

struct SimbaEntry {
  std::string chave;
  SimbaAcc acc;
  std::string date;  // ISO
  std::string doc, desc, code, local;
  long long valor = 0;  // centavos
  char nat = 'C';       // 'C', 'D' or '*'
  std::optional<long long> saldo;  // signed centavos
  SimbaSrc src;
};

struct SimbaOd {
  std::string chave, chaveExtrato;
  long long valor = 0;  // centavos
  std::string docTx;
  SimbaAcc acc;
  std::string tipoPessoa, doc, nome, docNome, docNum, barras, endossante, docEndossante, obs;
  SimbaSrc src;
};

// The files of one bank's delivery: those whose names share the part before
// the kind.
struct SimbaDelivery {
  std::string name;
  std::vector<std::string> files;
  std::vector<Received> got;  // the files as received, for the custody log
  std::vector<SimbaAgencia> agencias;
  std::vector<SimbaConta> contas;
  std::vector<SimbaTitular> titulares;
  std::vector<SimbaEntry> entries;
  std::vector<SimbaOd> ods;
  std::vector<SimbaKind> kinds;  // the files it has
  bool has(SimbaKind k) const;
};

// A line left out: file, line and why.
struct SimbaProblem {
  std::string file;
  std::size_t line = 0;
  std::string why;
};

// One chosen file: its bytes, or none when it could not be read.
struct SimbaFile {
  std::string name;
  std::optional<std::string> bytes;
  double size = 0;  // as the picker reported it: a file too large is never read
  std::string sha;  // SHA-256 in hex, for the custody log
};

struct SimbaRead {
  std::vector<SimbaDelivery> deliveries;
  std::vector<SimbaProblem> problems;                         // lines not read
  std::vector<std::pair<std::string, std::string>> refused;  // file, why
};

// Reads every file; the pick order does not matter. A delivery with a file
// that could not be read at all, or with statement entries but no accounts
// file, is refused whole, its other files named as well: an import never
// takes half a delivery.
SimbaRead readSimba(std::vector<SimbaFile> files);

// Amounts and dates as the layout writes them: centavos in digits only,
// days as DDMMAAAA. Nothing for anything else.
std::optional<long long> simbaCents(std::string_view text);
std::optional<std::string> simbaDate(std::string_view text);

}  // namespace cv
