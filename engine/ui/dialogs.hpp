// The dialog primitives every part of the page uses: the modal dialog, the
// confirmation and the prompt, the toast and the pop-up menu. Their controls
// carry data-act values; what those do is kept in S.overlay until the
// overlay closes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Event.hpp"

namespace cv {

using Action = std::function<void()>;
using DialogActs = std::vector<std::pair<std::string, Action>>;

// Shows `markup` in the dialog card (its values already escaped by the
// caller); `acts` say what its controls' data-act values do. Focuses the
// first field 30 ms later.
void modal(const std::string& markup, bool wide = false, DialogActs acts = {});
void closeModal();
void confirmDlg(std::string_view title, std::string_view textMarkup, std::function<void(bool)> done,
                std::string_view label = "Confirmar", bool danger = false);
// Resolves the trimmed text (the exact text for "password"), or none when
// dismissed.
void promptDlg(std::string_view title, std::string_view caption, std::string_view initial,
               std::function<void(std::optional<std::string>)> done, std::string_view label = "OK",
               std::string_view type = "text");

inline constexpr double kToastMs = 4200;
void toast(std::string_view message, std::string_view actionLabel = {}, Action action = {},
           double ms = kToastMs);

struct MenuItem {
  std::string label;  // "-" makes a separator
  std::string icon;
  bool danger = false;
  Action fn;
};
// Shows the menu with its top left corner at (x, y), kept 8 px inside the window.
void showMenu(double x, double y, std::vector<MenuItem> items);
void hideMenu();

// The icon and, when given, the label of a button.
void setBtn(std::string_view id, std::string_view iconName, std::string_view label = {});

// Events of the dialog, menu and toast; true when one of them took it.
bool overlayEvent(const Event& ev);

}  // namespace cv
