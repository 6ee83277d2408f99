// The assistant's settings dialog, its privacy warning and the AI menu of the
// top bar.
#pragma once

#include <string>
#include <string_view>

#include "ui/dialogs.hpp"

namespace cv {

// The warning box atop every AI dialog (markup).
extern const std::string_view AI_WARN;

// Colours of a dialog's message line.
inline constexpr std::string_view kOkColor = "var(--ok)";
inline constexpr std::string_view kDangerColor = "var(--danger)";
// The message line `id` of a dialog: the text escaped, in a colour or the
// line's own.
void aiMsg(std::string_view id, std::string_view text, std::string_view color = {});

// `after` runs after a save that leaves the assistant ready.
void aiSettingsDlg(Action after = {});
// The menu of the top bar's AI button, under the button.
void aiMenu();

}  // namespace cv
