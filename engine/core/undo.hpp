// Undo and redo of the open project, and the one mutation path every edit
// goes through: a snapshot first, then the change, a full render and a save.
#pragma once

#include <functional>

#include "core/state.hpp"

namespace cv {

inline constexpr std::size_t kUndoSteps = 60;
inline constexpr std::size_t kUndoChars = 80'000'000;
inline constexpr std::size_t kUndoFloor = 5;

// A snapshot of a project; of the open one with the positions a money
// layout moved temporarily put back.
Snapshot snapOf(const Project& p);
// Pushes a snapshot of the open project onto `undo`, within the limits.
void snap();
// Pushes an already taken snapshot (an edit that changed the project).
void pushUndo(Snapshot s);
// Replaces the open project by the snapshot's; money columns shown stay.
void restore(const Snapshot& s);
void undo();
void redo();

struct MutateOpts {
  bool noRender = false;
};
void mutate(const std::function<void()>& change, MutateOpts opts = {});

}  // namespace cv
