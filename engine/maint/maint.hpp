// Maintenance: how much the application keeps and how fast the open project
// is, and the cleaning and resets that are safe to do.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace cv {

// "—" for none; "1023 B", "1,0 KB", "1,5 MB".
std::string fmtBytes(std::optional<double> n);
// Bytes of the record's stored JSON text (UTF-8).
std::size_t jsonSize(const Project& p);

struct StoredSize {
  std::string id, name;
  std::size_t size = 0;
  std::size_t ne = 0, nl = 0;
  double updated = 0;
  bool cur = false;  // the open project
};

// What the open project holds beyond its map.
struct OpenDiag {
  std::size_t orphans = 0;  // links with a missing end or both ends on one entity
  std::size_t badPos = 0;   // entities with an x set but x or y not finite
  std::size_t reports = 0, reportsBytes = 0;
  std::size_t photos = 0, photoBytes = 0;
  std::size_t ne = 0, nl = 0;
};

struct Diag {
  std::optional<double> usage, quota;  // none without the browser's estimate
  std::vector<StoredSize> projects;    // largest first
  std::size_t undo = 0, undoBytes = 0;  // undo and redo steps, characters of their texts
  std::optional<double> mem;
  std::optional<OpenDiag> open;  // with a project open
  std::optional<std::string> error;  // the store could not be read
};

// Writes the pending save first, then reads the store and the estimate.
void maintDiag(std::function<void(Diag)> done);
OpenDiag openDiag(const Project& p);

struct Speed {
  double flows = 0, render = 0;  // ms
  std::string grade;
};
// "Rápido" under 250 ms, "Adequado" under 900, else "Lento".
std::string_view speedGrade(double ms);
// Times the flow index of every entity and one full render without the
// inspector, on the open project; changes nothing.
Speed maintSpeed();

// The project's import reports, keeping only the last; false when there was
// at most one.
bool keepLastReport(Project& p);
// Deletes the orphan links and unsets the positions that are not finite;
// how many it mended.
std::size_t repairProject(Project& p);
// Removes the stored screen and money-tracing preferences and puts their
// records in memory back to the defaults, keeping the project opened last.
void resetPrefs();

}  // namespace cv
