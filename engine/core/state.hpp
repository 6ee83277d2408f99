// The application state `S`: the open project and the transient settings the
// model's derived values depend on. The store, undo, selection, filters and
// the interface add their members here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/model.hpp"

namespace cv {

// Visible entity and link ids. Every computation of visibility makes a new
// set, with a new `gen`: derived indexes built on the old one are stale.
struct Vis {
  std::unordered_set<std::string> E, L;
  std::uint64_t gen = 0;
};

struct State {
  std::unique_ptr<Project> P;  // the open project, or none
  bool anon = false;           // entities show their codes instead of names
  Vis vis;
  std::optional<std::string> txF;  // transaction filter: a communication key
};

extern State S;

}  // namespace cv
