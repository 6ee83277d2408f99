// The page's shell: start-up, the top bar, the panels and tabs, the theme,
// the toolbar's states, and the one door every DOM event comes in by, with
// the guard that keeps the page alive when the engine fails.
#pragma once

#include <functional>
#include <string_view>

#include "host/Event.hpp"

namespace cv {

inline constexpr const char* VERSION = "1.9.8-beta";

// Start-up: fills the page, opens the store and the project to show.
void init();

// Handles one DOM event. True when the browser's default action must be
// cancelled. An exception from anywhere inside is caught here.
bool dispatch(const Event& ev);

// Runs an asynchronous completion (timer, frame, platform answer) under the
// same guard as dispatch.
void runGuarded(const std::function<void()>& fn);

void staticUI();
void applyTheme();
void applyChrome();
void updToolbar();
// Shows a tab of the side panel: "proj" or "ents".
void showSideTab(std::string_view name);
// Shows a tab of the right panel: "insp", "filt" or "anal".
void showTab(std::string_view name);

}  // namespace cv
