// The page's entry points: start-up, the one door every DOM event comes in
// by, and the guard that keeps the page alive when the engine fails.
#pragma once

#include <functional>
#include <string>

#include "host/Event.hpp"

namespace cv {

inline constexpr const char* VERSION = "1.9.8-beta";

// Start-up: the first render of the page.
void init();

// Handles one DOM event. True when the browser's default action must be
// cancelled. An exception from anywhere inside is caught here.
bool dispatch(const Event& ev);

// Runs an asynchronous completion (timer, frame, platform answer) under the
// same guard as dispatch.
void runGuarded(const std::function<void()>& fn);

// What the start screen shows; replaced by the workspace state.
struct StartState {
  int clicks = 0;
  std::string amount;  // last text typed in the amount field
  std::string notice;  // last failure reported
};
extern StartState start;

}  // namespace cv
