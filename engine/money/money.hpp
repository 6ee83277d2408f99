// Following the money: from one or more target entities along the directed
// financial links of the map, hop by hop, towards where the money went, where
// it came from, or both; the path found, arranged in columns from origin to
// destination; and entering, refreshing and leaving money mode.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/state.hpp"
#include "view/markup.hpp"

namespace cv {

// Colours of path links by direction: where the money went, where it came
// from, ownership.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> MF_COL{
    {{"out", "#e8590c"}, {"in", "#2b8a3e"}, {"tit", "#7048e8"}}};
// The colour of a direction; empty for none.
std::string_view mfCol(std::string_view dir);

inline constexpr std::string_view kMoneyNoTargets =
    "Selecione um ou mais alvos (Shift + clique) e clique em Dinheiro.";
inline constexpr std::string_view kMoneyNoFlowCom =
    "Nenhum fluxo com valor desta comunicação a partir da seleção. Veja, no painel, os envolvidos do "
    "indexador e o motivo de não aparecerem.";
inline constexpr std::string_view kMoneyNoFlow =
    "Nenhum vínculo financeiro com sentido (seta) e valor a partir da seleção. Vínculos sem seta não "
    "entram no caminho do dinheiro.";
inline constexpr double kMoneyToastMs = 7000;

// The directed money reading of a link: its arrow gives the direction, its
// value under the transaction filter the amount (null when it has none).
// None for a two-headed or arrowless link, and for a link that is neither
// financial nor valued.
struct MoneyEdge {
  std::string from, to;
  std::optional<double> v;
};
std::optional<MoneyEdge> moneyEdge(const Link& l);

// The money path from the targets that exist, with the options and the grade
// filter's grades. Sets the transaction filter to the options' communication
// while it runs and puts the previous one back however it ends; touches
// nothing else.
MoneyPath traceMoney(const std::vector<std::string>& seeds, const MF& opt);

// The column arrangement: each entity's place relative to the origin (the
// targets' column at x = 0, every column centred on y = 0) and the column
// numbers in ascending order.
struct MoneyLayout {
  std::unordered_map<std::string, Pt> pos;
  std::vector<int> keys;
};
MoneyLayout moneyLayout(const MoneyPath& path, double colW, double rowH);

// One communication the tracing can be narrowed to: its report record, if
// the project has it, the targets' roles in it and how many transaction lines
// of the targets' links come from it.
struct MfComOpt {
  std::string key;
  const RifCom* I = nullptr;
  IdSet pap;
  int n = 0;
};
// The communications that concern the targets, by RIF number, then indexer.
std::vector<MfComOpt> mfComOpts(const std::vector<std::string>& seeds);
// One entry of a communication's involved list; a member that is missing or
// not a text is empty.
struct MfEnvEntry {
  std::string doc, nome, tipo;
};
std::vector<MfEnvEntry> mfEnv(const RifCom& record);
// A text member of a communication record (empty when missing or not a
// text), and a number member (none when missing or not a number).
std::string comText(const RifCom& c, std::string_view key);
std::optional<double> comNum(const RifCom& c, std::string_view key);
// "idx 3 · BANCO… · 01/03/2025 a 31/03/2025 (RIF 777)"; without a record,
// "idx 3 (RIF 777)".
std::string mfComLabel(std::string_view key, const RifCom* record);
// Whether an ownership link belongs to the communication: its source, or the
// source of an account at either end, names the RIF number and, before the
// next ";", the indexer. Every link belongs to no communication ("").
bool mfTitOk(const Link& l, std::string_view key);

// Traces from the selected entities (else the shown path's targets), shows
// the path, arranges it in columns when only the path is shown, and fits it.
void runMoney();
// Puts back the positions the columns moved, when there are any.
void restoreMoneyPos();
// Leaves money mode.
void clearMoney();
// The money button and the key D: leave money mode when a path is shown and
// no entity is selected, else trace.
void toggleMoney();

}  // namespace cv
