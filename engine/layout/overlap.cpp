#include "layout/overlap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "layout/layouts.hpp"
#include "ui/dialogs.hpp"
#include "view/markup.hpp"
#include "view/render.hpp"

namespace cv {
namespace {

constexpr std::size_t kNameMax = 34, kSubMax = 40;
constexpr std::int64_t kRowsPerColumn = 131071;  // grid key = column × this + row
constexpr int kStallRounds = 120;
constexpr double kSpread = 1.03;
constexpr double kUntanglingMs = 8000, kUntangleDelayMs = 30;
constexpr int kPasses = 4;  // overlap removals after a spacing, or after untangle's first

// Capital letters A–Z and À–Ý, and digits, as the name's share of wide characters.
bool wide(char32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || (cp >= 0xC0 && cp <= 0xDD); }

double textLength(std::string_view text) { return static_cast<double>(utf16Length(text)); }

std::int64_t cellOf(double v, double size) {
  const double c = std::floor(v / size);
  return c > -1e9 && c < 1e9 ? static_cast<std::int64_t>(c) : (c > 0 ? 1'000'000'000 : -1'000'000'000);
}

std::vector<std::string> visibleIds() { return {S.vis.E.begin(), S.vis.E.end()}; }

// The boxes being separated and the pushes of one round.
struct Boxes {
  std::vector<double> cx, cy, hw, hh;
  std::vector<double> px, py;
  std::vector<std::uint32_t> pushes;
  double gap = 8;
  std::size_t count = 0;  // overlapping pairs this round

  // Boxes i and j (i before j in the list) pushed apart when they overlap.
  void pair(std::uint32_t i, std::uint32_t j) {
    if (i > j) std::swap(i, j);
    double ddx = cx[j] - cx[i], ddy = cy[j] - cy[i];
    const double ox = hw[i] + hw[j] + gap - std::abs(ddx);
    const double oy = hh[i] + hh[j] + gap - std::abs(ddy);
    if (ox <= 0 || oy <= 0) return;
    ++count;
    if (ddx == 0 && ddy == 0) {
      ddx = host().random() - 0.5;
      ddy = host().random() - 0.5;
    }
    // Apart along the axis where the overlap is smaller relative to the sizes.
    if (ox / (hw[i] + hw[j]) < oy / (hh[i] + hh[j])) {
      const double m = (ox / 2 + 0.5) * (ddx >= 0 ? 1 : -1);
      px[i] -= m;
      px[j] += m;
    } else {
      const double m = (oy / 2 + 0.5) * (ddy >= 0 ? 1 : -1);
      py[i] -= m;
      py[j] += m;
    }
    ++pushes[i];
    ++pushes[j];
  }
};

}  // namespace

NodeBox nodeBox(const Entity& e) {
  const std::string name = trunc(entName(&e), kNameMax);
  const std::string sub = S.ui.subLabels ? trunc(entSub(e), kSubMax) : std::string();
  const double r = nodeR(e);
  const double len = textLength(name);
  double up = 0;
  if (len > 0) {
    for (std::size_t i = 0; i < name.size();) up += wide(nextCodePoint(name, i)) ? 1 : 0;
    up /= len;
  }
  const double width = std::max({2 * r + 14, len * (6.6 + 1.8 * up) + 16, textLength(sub) * 6.5 + 16});
  const double y = e.y.value_or(0);
  const double top = y - r - 7, bottom = y + r + (sub.empty() ? 22 : 35);
  return {e.x.value_or(0), (top + bottom) / 2, width / 2, (bottom - top) / 2};
}

std::size_t removeOverlaps(const std::vector<std::string>& ids, int maxIter, double gap, double budgetMs) {
  const double start = host().now();
  std::vector<Entity*> ents;
  ents.reserve(ids.size());
  std::unordered_set<const Entity*> seen;  // an entity listed twice would push itself
  for (const auto& id : ids)
    if (Entity* e = E(id); e && seen.insert(e).second) ents.push_back(e);
  if (ents.size() < 2) return 0;

  const std::size_t n = ents.size();
  Boxes b;
  b.gap = gap;
  std::vector<double> offY(n);
  double maxHw = 0, maxHh = 0;
  for (const Entity* e : ents) {
    const NodeBox box = nodeBox(*e);
    b.cx.push_back(box.cx);
    b.cy.push_back(box.cy);
    b.hw.push_back(box.hw);
    b.hh.push_back(box.hh);
    offY[b.cy.size() - 1] = e->y.value_or(0) - box.cy;
    maxHw = std::max(maxHw, box.hw);
    maxHh = std::max(maxHh, box.hh);
  }
  // Cells at least as large as two boxes and the gap: boxes that overlap lie
  // in the same or in touching cells.
  const double cw = std::max(80.0, maxHw * 2 + gap), ch = std::max(60.0, maxHh * 2 + gap);

  std::vector<std::pair<std::int64_t, std::uint32_t>> cells(n);
  std::vector<std::int64_t> runKey;
  std::vector<std::uint32_t> runAt;
  std::size_t total = 0, least = std::numeric_limits<std::size_t>::max();
  int stall = 0;
  for (int round = 0; round < maxIter; ++round) {
    for (std::uint32_t i = 0; i < n; ++i)
      cells[i] = {cellOf(b.cx[i], cw) * kRowsPerColumn + cellOf(b.cy[i], ch), i};
    std::sort(cells.begin(), cells.end());
    runKey.clear();
    runAt.clear();
    for (std::size_t t = 0; t < n; ++t) {
      if (t == 0 || cells[t].first != cells[t - 1].first) {
        runKey.push_back(cells[t].first);
        runAt.push_back(static_cast<std::uint32_t>(t));
      }
    }
    const std::size_t runs = runKey.size();
    runAt.push_back(static_cast<std::uint32_t>(n));

    b.px.assign(n, 0);
    b.py.assign(n, 0);
    b.pushes.assign(n, 0);
    b.count = 0;
    // Each cell meets itself, the cell below it (next key) and the three
    // cells of the next column (one run of keys): every pair of touching
    // cells once.
    const auto across = [&](std::size_t from, std::size_t to, std::size_t from2, std::size_t to2) {
      for (std::size_t s = from; s < to; ++s)
        for (std::size_t t = from2; t < to2; ++t) b.pair(cells[s].second, cells[t].second);
    };
    std::size_t next = 0;
    for (std::size_t r = 0; r < runs; ++r) {
      const std::int64_t key = runKey[r];
      const std::size_t from = runAt[r], to = runAt[r + 1];
      for (std::size_t s = from; s < to; ++s)
        for (std::size_t t = s + 1; t < to; ++t) b.pair(cells[s].second, cells[t].second);
      if (r + 1 < runs && runKey[r + 1] == key + 1) across(from, to, to, runAt[r + 2]);
      while (next < runs && runKey[next] < key + kRowsPerColumn - 1) ++next;
      std::size_t end = next;
      while (end < runs && runKey[end] <= key + kRowsPerColumn + 1) ++end;
      if (end > next) across(from, to, runAt[next], runAt[end]);
    }
    if (b.count == 0) break;
    total += b.count;

    // Stuck: spread the whole arrangement a little about its centre.
    if (b.count < least) {
      least = b.count;
      stall = 0;
    } else if (++stall > kStallRounds) {
      double mx = 0, my = 0;
      for (std::size_t i = 0; i < n; ++i) {
        mx += b.cx[i];
        my += b.cy[i];
      }
      mx /= static_cast<double>(n);
      my /= static_cast<double>(n);
      for (std::size_t i = 0; i < n; ++i) {
        b.cx[i] = mx + (b.cx[i] - mx) * kSpread;
        b.cy[i] = my + (b.cy[i] - my) * kSpread;
      }
      stall = 0;
      least = std::numeric_limits<std::size_t>::max();
    }

    // A box caught in several overlaps moves less than the sum of its pushes.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t c = b.pushes[i];
      if (c == 0) continue;
      const double k = c == 1 ? 1 : 1.1 / std::sqrt(static_cast<double>(c));
      b.cx[i] += b.px[i] * k;
      b.cy[i] += b.py[i] * k;
    }
    if (host().now() - start > budgetMs) break;
  }

  for (std::size_t i = 0; i < n; ++i) {
    ents[i]->x = b.cx[i];
    ents[i]->y = b.cy[i] + offY[i];
  }
  return total;
}

void spacing(double f) {
  if (!S.P) return;
  std::vector<std::string> ids;
  if (const auto sel = selEnts(); sel.size() >= 2) {
    for (const Entity* e : sel) ids.push_back(e->id);
  } else {
    ids = visibleIds();
  }
  if (ids.size() < 2) {
    toast(kSpacingTooFew);
    return;
  }
  snap();
  const Pt c = centroid(ids);
  for (const auto& id : ids) {
    Entity* e = E(id);
    e->x = c.x + (e->x.value_or(0) - c.x) * f;
    e->y = c.y + (e->y.value_or(0) - c.y) * f;
  }
  const auto vis = visibleIds();
  for (int pass = 0; pass < kPasses; ++pass)
    if (removeOverlaps(vis, 1500, 8, 3000) == 0) break;
  renderPos();
  save();
}

void untangle() {
  if (!S.P) return;
  toast(kUntangling, {}, {}, kUntanglingMs);
  // After a pause, so that the message is painted before the work.
  host().setTimer(kUntangleDelayMs, [] {
    if (!S.P) return;
    snap();
    const auto vis = visibleIds();
    const std::size_t found = removeOverlaps(vis, 3000, 8, 6000);
    for (int pass = 0; pass < kPasses; ++pass)
      if (removeOverlaps(vis, 1500, 8, 3000) == 0) break;
    renderPos();
    save();
    toast(found ? kUntangled : kNothingOverlaps);
  });
}

}  // namespace cv
