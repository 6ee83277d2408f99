/*
 * Measures what the stored and open projects take up and how fast the open one responds, and mends
 * or resets a few things in memory. maintDiag chains callbacks: pending save, storage estimate,
 * then the stored projects, and delivers one Diag at the end. The diagnosis and repairProject use
 * the same two tests, so what is counted is what gets mended. The repairs change the record they
 * are given but do not save it.
 */
#include "maint/maint.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/json.hpp"
#include "core/prefs.hpp"
#include "core/save.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

std::optional<double> number(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->to_number<double>();
}

bool finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

// What the diagnosis counts and the cleaning repairs: a link that loops or
// misses an end, and a position that is set but not a point.
bool orphan(const Project& p, const Link& l) { return l.a == l.b || !p.ents.find(l.a) || !p.ents.find(l.b); }
// An entity with no x passes as unplaced; one with x set and y missing does not.
bool badPos(const Entity& e) { return e.x && (!std::isfinite(*e.x) || !finite(e.y)); }

}  // namespace

std::string fmtBytes(std::optional<double> n) {
  if (!n) return "—";
  if (*n < 1024) return numText(*n) + " B";
  const bool kb = *n < 1048576;
  return fixedComma(*n / (kb ? 1024 : 1048576), 1) + (kb ? " KB" : " MB");
}

std::size_t jsonSize(const Project& p) { return saveProject(p).size(); }

OpenDiag openDiag(const Project& p) {
  OpenDiag d;
  d.ne = p.ents.size();
  d.nl = p.links.size();
  for (const Link& l : p.links)
    if (orphan(p, l)) ++d.orphans;
  for (const Entity& e : p.ents) {
    if (badPos(e)) ++d.badPos;
    if (e.photo) {
      ++d.photos;
      // Counts UTF-16 units, whereas reportsBytes below counts the bytes of the text.
      d.photoBytes += utf16Length(*e.photo);
    }
  }
  if (p.rifReports) {
    const auto v = parseJson(*p.rifReports);
    // Text that does not parse to an array counts as 0 reports, yet its size is still recorded.
    d.reports = v && v->is_array() ? v->as_array().size() : 0;
    d.reportsBytes = p.rifReports->size();
  }
  return d;
}

void maintDiag(std::function<void(Diag)> done) {
  flushSave([done = std::move(done)] {
    host().storageEstimate([done](const Reply& r) {
      // Shared because the callbacks may run after this function has returned; they hold the
      // result until it is moved into done.
      auto d = std::make_shared<Diag>();
      if (r.ok) {
        const auto v = parseJson(r.data);
        if (v && v->is_object()) {
          d->usage = number(v->as_object(), "usage");
          d->quota = number(v->as_object(), "quota");
        }
      }
      for (const auto* stack : {&S.undo, &S.redo})
        for (const Snapshot& s : *stack) {
          ++d->undo;
          d->undoBytes += utf16Length(s.json);
        }
      d->mem = host().memoryUsed();
      if (S.P) d->open = openDiag(*S.P);
      DB::all([d, done](std::vector<Project> stored, const std::optional<std::string>& error) {
        // An error does not stop the diagnosis: done still runs, with what was gathered before.
        d->error = error;
        for (const Project& p : stored)
          d->projects.push_back(
              {p.id, p.name, jsonSize(p), p.ents.size(), p.links.size(), p.updated, S.P && S.P->id == p.id});
        std::stable_sort(d->projects.begin(), d->projects.end(),
                         [](const StoredSize& a, const StoredSize& b) { return a.size > b.size; });
        done(std::move(*d));
      });
    });
  });
}

std::string_view speedGrade(double ms) {
  if (ms < 250) return "Rápido";
  if (ms < 900) return "Adequado";
  return "Lento";
}

Speed maintSpeed() {
  Speed s;
  double t = host().now();
  flowsDirty();
  for (const Entity* e : ents()) flows(e->id);
  s.flows = host().now() - t;
  // The clock restarts so that render excludes the flows. The grade judges the sum: 200 ms and 100
  // ms make 300, hence "Adequado".
  t = host().now();
  renderAll(true);
  s.render = host().now() - t;
  s.grade = speedGrade(s.flows + s.render);
  return s;
}

bool keepLastReport(Project& p) {
  if (!p.rifReports) return false;
  auto v = parseJson(*p.rifReports);
  if (!v || !v->is_array() || v->as_array().size() < 2) return false;
  json::array last;
  last.push_back(v->as_array().back());
  // A new string replaces the old one, so another holder of the former pointer keeps its text.
  p.rifReports = std::make_shared<const std::string>(stringify(last));
  return true;
}

std::size_t repairProject(Project& p) {
  std::size_t n = p.links.eraseIf([&](const std::string&, const Link& l) { return orphan(p, l); });
  for (Entity& e : p.ents) {
    if (badPos(e)) {
      // Both are unset even if only one is bad, because half a position is not a point.
      e.x.reset();
      e.y.reset();
      ++n;
    }
  }
  return n;
}

void resetPrefs() {
  host().lsRemove("cv.ui");
  host().lsRemove("cv.mf");
  // A later preference write stores the records in memory: they must say
  // what is stored now.
  const auto last = S.ui.last;
  // Replaces the whole record, last included, which is why that was copied out first.
  S.ui = UiPrefs{};
  S.ui.last = last;
  S.mf = MF{};
}

}  // namespace cv
