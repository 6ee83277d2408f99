// The money panel on top of the analysis tab: the options of the search, the
// button that starts it and, while a path is shown, its summary, the check
// against the involved list of the chosen communication and the flows.
#pragma once

#include <string>

#include "core/state.hpp"
#include "host/Event.hpp"

namespace cv {

inline constexpr std::size_t kMfFlowRows = 300;
inline constexpr std::size_t kMfConcRows = 6;
inline constexpr std::size_t kMfEnvRows = 40;

// The panel's markup, built from the options, the path shown and the
// selection.
std::string moneyPanelHTML();

// The check of a path against the involved list of its communication; empty
// when no communication was chosen or the project has no record of it.
std::string mfEnvCheck(const MoneyPath& M);

// The panel's controls and rows: option changes are saved and re-run the
// search while a path is shown; a row names an entity (data-e) or a link
// (data-l). True when the event was the panel's.
bool bindMoneyPanel(const Event& ev);

}  // namespace cv
