// A RIF's tables written into the open project: the analysis shown before
// anything is written (totals, holders, flows read in the text, alerts), and
// the writing itself — persons involved as entities found again by their
// documents, holders' accounts, flows as financial links whose transaction
// lines keep the literal excerpt, role links, registration data — with the
// per-communication records (`rifIdx`), the communications already imported
// (`rifComs`) and the checking reports (`rifReports`).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/custody.hpp"
#include "core/model.hpp"
#include "rif/cadastro.hpp"
#include "rif/extract.hpp"
#include "rif/tables.hpp"

namespace cv {

// The tables of one RIF chosen together; each kind may be missing.
struct RifSet {
  std::string num;
  std::vector<std::string> files;
  std::optional<RIFP::Table> com, env, oco;
  std::vector<Received> got;  // the files as received, for the custody log
};

struct RifEnvRow {
  const RIFP::Record* r = nullptr;
  std::string doc;  // normalised
};

struct RifComRow {
  const RIFP::Record* r = nullptr;
  std::string idx, id, seg;
  std::optional<RIFP::LegendEntry> L;
  std::optional<double> A, B, C, Ev, cred, deb;
  std::vector<std::string> tits;
  RIFP::Extraction ex;
  RIFP::Cadastro cad;
  int nC = 0, nD = 0, nDir = 0;
  double sC = 0, sD = 0;
  std::vector<std::string> alerts;
  std::vector<const RIFP::Record*> ocos;
};

// Points into the set it was made from, which must outlive it.
struct RifAnalysis {
  std::map<std::string, std::vector<RifEnvRow>> envByIdx;
  std::map<std::string, std::vector<std::string>> titByIdx;
  std::vector<RifComRow> comRows;
  std::set<std::string> docs;
  int onlyText = 0;
  bool legendOk = false;
  int discarded = 0;
};

struct RifOpts {
  std::string gFlow = "prov", gRole = "prov", gOther = "pend";
  bool outros = true, contas = true, cad = true;
};

struct RoleDef {
  std::string_view k;
  int dir;  // +1 into the holder, -1 out of the holder, 0 none
};
// Keyed by the role as norm() writes it.
extern const std::map<std::string, RoleDef, std::less<>> ROLE_MAP;
extern const std::map<std::string, std::string, std::less<>> DP_LAB;

// "—" for no value, else money as the page shows it.
std::string fmtBR(std::optional<double> v);
std::string rifNumberFrom(std::string_view fileName);

RifAnalysis rifAnalyze(const RifSet& set);

// The open project's entities and links as one import finds them: built once
// before the first RIF is written and kept up to date while writing.
struct RifIndex {
  std::unordered_map<std::string, std::string> byKey, byName, links;
  std::unordered_set<std::string> before;  // entity ids that existed before
};
RifIndex rifIndex();

// Writes one RIF into the open project and returns its report (JSON text, the
// entry appended to `rifReports`). Call inside a mutation.
std::string rifApply(const RifSet& set, const RifAnalysis& an, const RifOpts& o, RifIndex& ix);

// Places the entities without a position: holders on a circle, the rest near
// a neighbour, then a force layout.
void rifLayout();

// Every set written in one undo step, then laid out, drawn and fitted;
// returns the reports in order. Nothing is written when one fails. The
// analyses already shown, one per set, spare analysing again.
std::vector<std::string> rifImport(const std::vector<RifSet>& sets, const RifOpts& o,
                                   const std::vector<RifAnalysis>* analysed = nullptr);

}  // namespace cv
