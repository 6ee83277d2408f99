// The RIF report's pieces read per communication: the communication's data
// as the project holds it (its record, the transaction lines on the links,
// the registration lines and relations cited in its text), the texts every
// part of the report writes them with, and the section telling one
// communication, as a short card or as the complete reorganisation of what
// the RIF files say about it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "io/docx.hpp"

namespace cv {

// One entry of the Envolvidos file of a communication.
struct RifEnv {
  std::string doc, nome, tipo, ag, conta, abertura, atualizacao, pep, obrigada, servidor;
};

// A communication record of `rifIdx`, read once.
struct RifRec {
  std::string key, rif, idx, com, ocorrBC, receb, dataOp, dataFim, cnpjCom, comunicante, ag, seg, segName, per;
  bool segAssumed = false;
  TextMap campos, legenda;
  std::string tit;  // the owner entity, resolved in the open project; empty when none
  std::optional<double> cred, deb, A;
  std::vector<Oco> ocos;
  std::vector<std::string> alerts;
  std::optional<std::string> text;  // missing in records of older imports
  std::vector<RifEnv> env;
};
RifRec readRifRec(std::string_view key, const RifCom& c);

// A transaction line of the communication found on a link.
struct RifLine {
  const Link* l = nullptr;
  const TxLine* t = nullptr;
  // Money origin and destination; counterpart (none for X): views of the
  // link's ids, which outlive the report.
  std::string_view from, to, cp;
  double v = 0;
  std::optional<double> n;
  std::string ins, d1, d2, dp;
};

struct RifData {
  RifRec I;
  std::vector<RifLine> C, D, X;  // by amount, largest first
  // Registration lines, per entity in order of first appearance, without
  // their "com. <id> · " beginning.
  std::vector<std::pair<std::string, std::vector<std::string>>> cad;
  std::vector<const Link*> rels;
};

// --- Paragraph kinds of the RIF report (sizes in half-points)

inline constexpr WOpt kRrBody{.sz = 24, .jc = "both", .before = 0, .after = 120, .line = 276, .firstLine = 709};
// A paragraph of runs without first-line indent.
WOpt rrFlat(int after = 120, int before = 0);
std::string rrH1(std::string_view text, bool newPage = false);
std::string rrH2(std::string_view text);
std::string rrH3(std::string_view text);
// "Key: " in bold and the value, size 22.
std::string rrKV(std::string_view key, std::string_view value);
std::string rrBullet(std::string_view text, int sz = 22);
std::string rrNote(std::string_view text);
// A body paragraph of one text in that size, unindented.
std::string rrText(std::string_view text, int sz = 22);

// The entity holding a document (CPF, else CNPJ digits). While a scope
// lives the project's entities are indexed once, for a whole report.
const Entity* rifEntOfDoc(std::string_view doc);
struct RifDocScope {
  RifDocScope();
  ~RifDocScope();
  RifDocScope(const RifDocScope&) = delete;
  RifDocScope& operator=(const RifDocScope&) = delete;
};

// --- Texts

// "não informado" for a missing, empty or "-" value.
std::string rifNi(std::string_view v);
bool rifHas(std::string_view v);
// "CPF 123.456.789-09", "CNPJ …", "doc. …" or "documento não informado".
std::string rifDocTxt(std::string_view doc);
// The name and the document text; anonymised, the code of the entity with
// that document, else "[omitido]".
std::string rifPersonTxt(const RifEnv& e);
std::string rifPersonTxt(std::string_view name, std::string_view doc);
// "01/03/2025 a 31/03/2025 *".
std::string rifLinePeriod(const RifLine& r);
// Whether an Envolvidos flag says yes, in any case or accent.
bool rifFlag(std::string_view v);
// The role of the involved entry holds "TITULAR", in any case.
bool rifIsOwner(const RifEnv& e);
// Occurrences as "code (id)", joined by `sep`; empty when none.
std::string rifOcoList(const RifRec& I, std::string_view sep = ", ");
// Per role in order of first appearance, the role and its count, "; "
// between them; "não informado" when there is no entry.
std::string rifRoleCounts(const RifRec& I);
inline constexpr std::string_view kRifOmit = "[omitido na versão anonimizada]";

// --- Reading the text

// The text's sentences: white space collapsed, split after ".", ";", "!" or
// "?" before a capital, a digit, a quote, "(", "•" or "-"; pieces of more
// than 3 characters.
std::vector<std::string> rifSentences(std::string_view text);
bool rifIsObservation(std::string_view sentence);
bool rifIsTrace(std::string_view sentence);

struct RifLeftover {
  double v = 0;
  std::string raw, ctx;
};
struct RifLeftovers {
  std::vector<RifLeftover> out;
  std::size_t total = 0;
};
// Adds to `used` (cents) the "R$" amounts of a registration line (any case,
// optionally in mil, milhões or milhão) or of an observation ("R$" only).
void rifUsedAmounts(std::unordered_set<long long>& used, std::string_view text, bool registration);
// The amounts of the text not in `used` (cents), each once, with 90
// characters before and 40 after; adds the listed ones to `used`.
RifLeftovers rifLeftovers(std::string_view text, std::unordered_set<long long>& used);

// --- The section

struct RifSectionOpt {
  bool single = false, complete = false, integral = false;
  int top = 3;
};
// Appends "PARTE III", its introduction and every selected communication.
void rifSection(std::string& out, const std::vector<const RifData*>& sel, const RifSectionOpt& o);
// One communication: the card or the complete reorganisation.
std::string rifComSection(const RifData& d, const RifSectionOpt& o);

// The fidelity score and its reasons.
struct RifScore {
  int score = 10;
  std::vector<std::string> why;
};
RifScore rifScore(std::size_t matches, std::size_t leftovers, bool attached, bool alerts, bool overLimit);

}  // namespace cv
