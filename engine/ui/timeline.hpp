// The timeline strip under the map: when the money of the visible links
// moved, as bars of total value per day, week, month or quarter split by
// link kind; a brush that sets the filters' date range; play, which walks a
// window of the brushed width across the span; and the lines behind a bar.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/visibility.hpp"
#include "host/Event.hpp"
#include "io/export.hpp"

namespace cv {

enum class TlUnit { Day, Week, Month, Quarter, Year };

struct TlBucket {
  int d0 = 0, d1 = 0;            // its days: d0 up to, not including, d1
  std::vector<long long> kind;   // centavos per kind, in the order of Timeline::kinds
  long long total = 0;           // centavos
  long long sel = 0;             // centavos of the lines of the selection's links
  int n = 0;                     // lines and dated links that touch it
};

// The histogram of the links visible under every filter but the date range:
// each dated transaction line (a period spread evenly over its days) and
// each dated link without lines, by absolute value.
struct Timeline {
  TlUnit unit = TlUnit::Day;
  std::vector<std::string> kinds;  // the kinds present, catalogue order
  std::vector<TlBucket> b;
  long long max = 0;               // the largest bucket total
  std::size_t undated = 0;         // lines without a readable date
  std::vector<LinkSpan> spans;     // the links counted, for the brush's filter
  int d0() const { return b.empty() ? 0 : b.front().d0; }
  int d1() const { return b.empty() ? 0 : b.back().d1; }
};
Timeline buildTimeline();

// The unit that gives at most 120 buckets over the days first..last.
TlUnit tlUnit(int first, int last);
// A bucket's axis text: "05/03/26", "sem. 12/2026", "03/2026", "1º trim./2026", "2026".
std::string tlLabel(TlUnit u, int d0);

// Whether the open project has a dated line or link: without one there is
// no strip and the toolbar's button is disabled.
bool timelineAvailable();
// The filters' date range in words: "01/03/2026 a 31/03/2026", "desde …",
// "até …", or empty when unset.
std::string rangeText();
bool timelineShown();
// Rebuilds #timeline, or hides it; stops play that something else overtook.
void renderTimeline();

// The strip as a picture for exports (export palette, white background).
SvgPic timelineSVG();
void exportTimelineSVG();

// The strip's controls, the brush gesture and the toolbar's button; true
// when taken.
bool timelineEvent(const Event& ev);

inline constexpr double kPlayStepMs = 800;

}  // namespace cv
