// The pieces the reports to the police authority are written with: the
// paragraph kinds of their register, and the texts that tell a money flow in
// full sentences (entities, sources, roles, periods, quantities, relations
// between the parties), each callable alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/state.hpp"
#include "io/docx.hpp"

namespace cv {

// The parts with `sep` between them; empty parts at the start add nothing.
std::string joined(const std::vector<std::string>& parts, std::string_view sep);

// --- Paragraph kinds (sizes in half-points, spacing in twentieths of a point)

// Body: justified, first line indented.
inline constexpr WOpt kRpBody{.sz = 24, .jc = "both", .before = 0, .after = 140, .line = 300, .firstLine = 709};
// A run of body text, and one of a missing value: bold, highlighted.
std::string rpRun(std::string_view text, WOpt o = {.sz = 24});
std::string rpPh(std::string_view text = "[a preencher]");
// A value, or its placeholder when empty.
std::string rpVal(std::string_view value, std::string_view ph = "[a preencher]");
std::string rpBody(std::string_view runs, WOpt p = kRpBody);
std::string rpBodyText(std::string_view text);
std::string rpH1(std::string_view text);
std::string rpH2(std::string_view text);
// "Key: " in bold, then the value's runs.
std::string rpKV(std::string_view key, std::string_view valueRuns);
std::string rpBullet(std::string_view text);
std::string rpNote(std::string_view text);
// The closing: the submission, the date line in the header's city, the
// signatory and post, and the addressee block.
std::string rpClosing(const TextMap& rel);

// --- Texts of entities and flows

// An occurrence's text without the closing reference to the central bank
// and without the leading code.
std::string ocoSummary(std::string t);

// "?" for a missing entity; "[code]" anonymised; else the name, the CPF or
// CNPJ formatted, and the code in brackets.
std::string mfEntTxt(std::string_view id);
// The distinct origins of the link's lines under the transaction filter, the
// indexers of one RIF gathered: "RIF nº 1 (indexador 2, comunicação 3; …)".
// Without lines, the link's source, else "sem fonte indicada".
std::string mfSources(const Link& l);
// A flow's source in a report: "[omitida]" anonymised, else the sources and
// the case-file pages ("fls. …").
std::string mfFlowSource(const Link& l);
// The pages as "fls. " and the pages without the prefix the user typed, or
// empty.
std::string mfFls(const Link& l);
// The entity's distinct roles in the given communications, joined by "; ".
std::string mfRoleTxt(std::string_view id, const std::vector<std::string>& keys);
// "em 01/02/2025", "entre 01/02/2025 a 03/02/2025", "no período de … (dia
// não informado na fonte)" or "período não informado".
std::string mfPeriodTxt(const std::vector<const TxLine*>& lines);
// "em 3 lançamento(s)", "em pelo menos …" or "quantidade de lançamentos não
// informada na fonte".
std::string mfQtyTxt(const Link& l);

// The partner and attorney links without lines, by pair of ends: built once
// per report so that a long path does not read every link for each flow.
struct MfRelIx {
  std::unordered_map<std::string, std::vector<const Link*>> byPair;
};
MfRelIx mfRelIx();
// The sentences relating a and b ("X consta como sócio(a) de Y (fonte)"), in
// store order.
std::vector<std::string> mfRels(const MfRelIx& ix, std::string_view a, std::string_view b);

// One link of the money path as the report tells it: direction ("out",
// "in", "tit"), hop, money origin and destination (an ownership link's own
// ends) and value under the path's transaction filter. `gapDays` is set when
// the report found it too far in time from the flow before it.
struct MfFlow {
  const Link* l = nullptr;
  std::string dir;
  int hop = 0;
  std::string from, to;
  std::optional<double> v;
  std::optional<long long> gapDays;
};
// The path's links that still exist, with both ends, in path order.
std::vector<MfFlow> mfFlows(const MoneyPath& M);

// "Consta o registro de fluxo de R$ … , tendo como remetente … Fonte: …".
std::string mfFlowSentenceR(const MfFlow& f, std::string_view srcTxt, const MfRelIx& ix);

// One operation of the chronological table: a line of a flow, or the flow
// itself when it has none.
struct MfOp {
  std::string key;  // communication key, or empty
  bool rif = false;
  std::string d1, d2, dp;  // ISO dates (empty when missing), precision
  std::string ins, cd;
  std::string from, to, roleFrom, roleTo;
  double v = 0;
  std::optional<double> n;
  std::vector<const Oco*> ocos;
  std::string src, hop;  // source text; "E" or "S" and the hop
};
// The operations of the financial flows, by first date (undated first), then
// value, largest first.
std::vector<MfOp> mfOps(const std::vector<MfFlow>& flows);

// Sets the transaction filter for as long as it lives.
struct TxFScope {
  std::optional<std::string> before;
  explicit TxFScope(std::optional<std::string> key);
  ~TxFScope();
  TxFScope(const TxFScope&) = delete;
  TxFScope& operator=(const TxFScope&) = delete;
};

}  // namespace cv
