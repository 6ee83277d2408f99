// How a link's transaction lines are described to people: the instrument the
// money moved by, credit or debit in the report holder's account, dates,
// report communication and occurrences, and possible double counting. These
// texts appear on the map, in tooltips, forms, exports and reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model.hpp"

namespace cv {

struct InsRule {
  std::string_view name;  // the instrument
  // Matched in a norm() text: whole words, or anywhere (inside longer words).
  std::vector<std::string_view> words, anywhere;
};
extern const std::vector<InsRule> INS_MAP;

std::string txIns(const TxLine& t);
std::string_view finKindFromIns(std::string_view ins);
int repairFinKinds(Project& p);

bool isTit(const Entity* e);

// Credit or debit of a line in a holder's account.
struct CD {
  std::string cd;  // "C", "D", "DC" or empty
  std::optional<std::string> tit, tit2;
};
CD txCD(const Link& l, const TxLine& t);
std::string cdText(const CD& r, bool full);
std::string txDateText(const std::vector<const TxLine*>& lines);
std::vector<std::string> txDetail(const Link& l, int max = 3, bool full = false);

const RifCom* rifIdxInfo(const TxLine& t);
std::string papelNoIdx(const Entity* e, std::string_view key);
std::string ocoCode(const Oco& o);
const std::vector<Oco>& txOcos(const TxLine& t);
std::string fmtD2(std::string_view iso);

// One flow reported by two communications, as a debit and as a credit.
struct DupCom {
  int n = 0;
  std::vector<std::pair<std::string, double>> per;  // communication key, sum
};
std::optional<DupCom> dupCom(const Link& l);
std::string txShort(const Link& l);

}  // namespace cv
