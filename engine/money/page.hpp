// The money path's own page: a self-contained HTML document with the path
// drawn in columns from origin to destination, pan and zoom, and a table of
// every flow, opened in a new tab (or downloaded when the browser refuses).
#pragma once

#include <string>
#include <string_view>

namespace cv {

// The page's one script, fixed (engine/money/moneytab.js), and the hash its
// policy and the application's allow it by.
extern const std::string_view kMoneyTabScript;
inline constexpr std::string_view kMoneyTabHash = "sha256-4l7q7eoD7xF5sUHNYMGLx47VmDtUuYIYh5y76C22A1E=";

inline constexpr std::string_view kMoneyFirst = "Siga o dinheiro primeiro.";
inline constexpr std::string_view kMoneyTabBlocked =
    "O navegador bloqueou a nova aba. Baixei o arquivo: abra-o para ver o caminho.";

// The page of the path shown; empty when no path is shown or none of its
// entities is left.
std::string moneyPageHTML();

// Opens the page in a new tab; downloads it when the tab is refused.
void openMoneyTab();

}  // namespace cv
