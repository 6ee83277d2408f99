/*
 * Turns the filters, the focus and the money trace held in S into the sets of entity and link ids
 * to show. visOf makes the full pass, entities first because a link needs both its ends visible.
 * computeVis stores that result in S.vis, while visLinksAnyDate runs it on a copy of the filters
 * without dates. When the range alone changes, computeVisInRange repeats just the date test on
 * spans built with spanOf.
 */
#include "core/visibility.hpp"

#include "core/catalogue.hpp"

namespace cv {

Filters defFilters() {
  Filters f;
  for (const auto& t : TYPES) f.types.insert(std::string(t.id));
  for (const auto& g : GRADES) f.grades.insert(std::string(g.id));
  for (const auto& k : KINDS) f.kinds.insert(std::string(k.id));
  return f;
}

namespace {

bool spanPasses(std::string_view first, std::string_view last, const Filters& f) {
  if (!f.from && !f.to) return true;
  // An undated link fits no range, so keepNoDate alone decides once a bound is set.
  if (first.empty()) return f.keepNoDate;
  // Overlap is enough and bounds are inclusive: a span ending on the from date still passes.
  if (f.from && last < *f.from) return false;
  if (f.to && first > *f.to) return false;
  return true;
}

bool passesDates(const Link& l, const Filters& f) {
  if (!f.from && !f.to) return true;
  const DateSpan s = linkSpan(l);
  return spanPasses(s.first, s.last, f);
}

Vis visOf(const Filters& f) {
  Vis vis;
  vis.gen = newVisGen();
  if (!S.P) return vis;
  vis.E.reserve(S.P->ents.size());
  for (const Entity& e : S.P->ents)
    if (f.types.count(e.t) && (!S.focus || S.focus->count(e.id))) vis.E.insert(e.id);
  vis.L.reserve(S.P->links.size());
  for (const Link& l : S.P->links) {
    if (l.a == l.b || !vis.E.count(l.a) || !vis.E.count(l.b)) continue;
    if (!f.grades.count(l.g) || !f.kinds.count(l.k)) continue;
    if (f.minVal) {
      const auto v = linkVal(l);
      // The size counts, not the sign: -500 passes a minimum of 500. A link without a value fails.
      if (!v || std::abs(*v) < *f.minVal) continue;
    }
    if (!passesDates(l, f)) continue;
    vis.L.insert(l.id);
  }
  if (S.money && S.money->opt.mf.only) {
    // Done before isolated entities are dropped, so one whose links are all untraced counts as
    // isolated.
    IdSet E, L;
    for (const auto& id : vis.E)
      if (S.money->E.count(id)) E.insert(id);
    for (const auto& id : vis.L)
      if (S.money->L.find(id)) L.insert(id);
    vis.E = std::move(E);
    vis.L = std::move(L);
  }
  if (f.hideIsolated) {
    IdSet ends;
    for (const auto& id : vis.L) {
      const Link* l = S.P->links.find(id);
      ends.insert(l->a);
      ends.insert(l->b);
    }
    IdSet E;
    for (const auto& id : vis.E)
      if (ends.count(id) || S.sel.count("e:" + id)) E.insert(id);
    vis.E = std::move(E);
  }
  return vis;
}

}  // namespace

std::uint64_t newVisGen() {
  static std::uint64_t generation = 0;
  return ++generation;
}

void computeVis() { S.vis = visOf(S.filters); }

void computeVisInRange(const std::vector<LinkSpan>& spans) {
  IdSet L;
  L.reserve(spans.size());
  for (const LinkSpan& s : spans)
    if (spanPasses(s.first, s.last, S.filters)) L.insert(s.id);
  S.vis.L = std::move(L);
  S.vis.gen = newVisGen();
}

LinkSpan spanOf(const Link& l) {
  const DateSpan s = linkSpan(l);
  return {l.id, std::string(s.first), std::string(s.last)};
}

IdSet visLinksAnyDate() {
  Filters f = S.filters;
  f.from.reset();
  f.to.reset();
  return visOf(f).L;
}

bool filtersActive() {
  const Filters& f = S.filters;
  return f.types.size() != TYPES.size() || f.grades.size() != GRADES.size() ||
         f.kinds.size() != KINDS.size() || f.minVal || f.from || f.to || f.hideIsolated;
}

}  // namespace cv
