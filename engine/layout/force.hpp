// The force simulation: entities repel each other, links pull like springs
// and a weak gravity holds the map together. It gives imported networks their
// first shape and is the organic layout of the layout menu, animated on
// small maps and computed at once on large ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/idset.hpp"
#include "core/model.hpp"
#include "host/Host.hpp"

namespace cv {

struct Sim {
  const Project* proj = nullptr;   // the project the nodes belong to
  std::vector<std::string> ids;
  std::vector<Entity*> nodes;
  std::vector<std::uint32_t> la, lb;  // springs, as node indexes
  std::vector<double> lw;             // spring weights: 1 ÷ √(the smaller degree)
  std::vector<double> vx, vy;         // velocities, kept from tick to tick
  double alpha = 1;                   // temperature
  // Entities a drag holds where the pointer puts them; the pointer gestures
  // fill it while a drag moves and empty it at the release.
  IdSet held;
  std::optional<TimerId> frame;       // the animation's pending frame
  int frames = 0;                     // animation frames run

  // One step: forces from the positions at its start, then movement.
  void tick();

  // Working storage of a tick, kept to avoid allocating on every one.
  struct Scratch {
    std::vector<double> x, y, fx, fy;                 // by node
    struct InCell {
      std::int64_t key;  // grid cell
      double y;          // order within the cell
      std::uint32_t node;
      bool operator<(const InCell& o) const { return key != o.key ? key < o.key : y < o.y; }
    };
    std::vector<InCell> cell;                         // nodes in grid order
    std::vector<double> sx, sy, sfx, sfy;             // in grid order
    std::vector<std::int64_t> runKey;
    std::vector<std::uint32_t> runAt;
  } scratch;
};

// Runs n ticks at once over the given entities, with the visible links
// between them as springs, starting at temperature alpha0; returns the
// simulation to go on with.
Sim forceTicks(const std::vector<std::string>& ids, int n, double alpha0 = 1);

// The organic layout of the visible entities: animated in frames of 4 ticks
// unless told otherwise or the map is large, then overlaps removed and saved.
void layoutForce(bool animated = true);

// Ends the animated simulation where it stands (no overlap removal, no save).
void stopSim();

}  // namespace cv
