/*
 * Draws the strip of amounts over time and lets the user brush, play and clear a date range on it.
 * buildTimeline sorts dated amounts into buckets, and renderTimeline turns them into markup and
 * keeps them in S.tl.data for the event handlers. Drags, play and the clear button all end in
 * putRange, which writes S.filters; the redraw that follows sets S.tl.keep, because the buckets do
 * not depend on the range and can be reused. Days are whole numbers since 1970 and money is whole
 * cents, so the shares of a period add up exactly. timelineSVG draws the same buckets for export.
 */
#include "ui/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/catalogue.hpp"
#include "core/icons.hpp"
#include "core/prefs.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "io/files.hpp"
#include "ui/dialogs.hpp"
#include "ui/panels.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// tlUnit takes the finest unit that needs no more buckets than this.
constexpr int kMaxBuckets = 120;
constexpr double kEdgePx = 6;   // a press this near a brush edge resizes it
// Until the pointer has travelled this far a press still counts as a click, and release then lists
// the bar instead of changing the range.
constexpr double kDragPx = 3;
constexpr std::size_t kListMax = 200;
constexpr double kBarTop = 96;  // bars reach this height of 100: room above the tallest

// One colour per link kind, in catalogue order, readable on both themes and
// on white.
constexpr std::string_view kKindColour[] = {
    "#1c7ed6", "#0ca678", "#4263eb", "#f59f00", "#e8590c", "#ae3ec9", "#d6336c", "#66a80f", "#868e96",
    "#7048e8", "#495057", "#c2255c", "#15aabf", "#a0784b", "#5c7cfa", "#94d82d", "#adb5bd"};

// Index into KINDS; a kind not in the catalogue counts as the last, "outro".
std::size_t kindIndex(std::string_view k) {
  for (std::size_t i = 0; i < KINDS.size(); ++i)
    if (KINDS.items[i].id == k) return i;
  return KINDS.size() - 1;
}

// kKindColour needs an entry for each of KINDS, in the same order: the index is not checked
// against the colour table, so a kind added to the catalogue needs a colour here.
std::string_view kindColour(std::string_view k) { return kKindColour[kindIndex(k)]; }

// The timeline counts in days since 1970, which fit an int.
int dayOf(long long y, int m, int d) { return static_cast<int>(daysFromCivil(y, m, d)); }

// The factor is the milliseconds in a day. It is a double because the product would not fit an
// int.
CivilTime civilOf(int day) { return civilTime(day * 86400000.0); }

// Gives the Monday on or before `day`. Adding 7 keeps the remainder from going negative before
// 1970: day 0, a Thursday, steps back 3 to -3, and day -1 steps back 2 to the same Monday.
int weekStart(int day) { return day - ((day % 7 + 7 + 3) % 7); }  // 1970-01-01 was a Thursday

int unitStart(TlUnit u, int day) {
  if (u == TlUnit::Day) return day;
  if (u == TlUnit::Week) return weekStart(day);
  const CivilTime c = civilOf(day);
  if (u == TlUnit::Month) return dayOf(c.year, c.month, 1);
  // Integer division drops to the quarter's first month: August gives (8 - 1) / 3 * 3 + 1 = 7.
  if (u == TlUnit::Quarter) return dayOf(c.year, (c.month - 1) / 3 * 3 + 1, 1);
  return dayOf(c.year, 1, 1);
}

// Moves by calendar months and holds the day to the target month's last: 31 January 2024 plus one
// gives 29 February. The division is rounded down by hand for negative month counts. A shortened
// day is not restored by a further step, so stepping from the 31st drifts to the 29th; steps from
// the 1st stay on the 1st.
int addMonths(int day, int n) {
  const CivilTime c = civilOf(day);
  long long m = c.year * 12 + (c.month - 1) + n;
  const long long y = m >= 0 ? m / 12 : (m - 11) / 12;
  const int mo = static_cast<int>(m - y * 12) + 1;
  const int last = dayOf(mo == 12 ? y + 1 : y, mo == 12 ? 1 : mo + 1, 1) - dayOf(y, mo, 1);
  return dayOf(y, mo, std::min(c.day, last));
}

// `start` must be the first day of its unit. The result is then the first day of the next one, and
// serves as a bucket's exclusive end.
int unitNext(TlUnit u, int start) {
  switch (u) {
    case TlUnit::Day: return start + 1;
    case TlUnit::Week: return start + 7;
    case TlUnit::Month: return addMonths(start, 1);
    case TlUnit::Quarter: return addMonths(start, 3);
    case TlUnit::Year: return addMonths(start, 12);
  }
  return start + 1;
}

// Part `k` of `c` centavos spread evenly over `len` days: what the first k
// days carry. Differences of these sum to `c` exactly.
long long upTo(long long c, long long k, long long len) { return c / len * k + c % len * k / len; }

// One dated amount as the histogram counts it.
struct Item {
  int a = 0, b = 0;  // first and last day
  long long cents = 0;
  std::size_t kind = 0;  // index into KINDS
  // Both pointers lead into the open project, so an Item is good only while its links and lines
  // stay unchanged; the functions here use theirs up before returning.
  const Link* l = nullptr;
  const TxLine* t = nullptr;  // none for a dated link without lines
};

// The sign is dropped, so money back and money out both add to a bar's height. Rounding is needed
// because a decimal amount times 100 can land just under the whole cent.
long long centsOf(double v) { return std::llround(std::abs(v) * 100); }

// The first and last day of a date or a period into `it`; either end alone
// stands for both, and a period written backwards still covers its days.
// False when neither end is a date.
bool putDays(Item& it, const std::optional<std::string>& d1, const std::optional<std::string>& d2) {
  const auto a = d1 ? isoDay(*d1) : std::nullopt;
  const auto b = d2 ? isoDay(*d2) : std::nullopt;
  if (!a && !b) return false;
  it.a = a ? *a : *b;
  it.b = b ? *b : *a;
  // From here on b is not before a, which makes the length b - a + 1 used by histogram at least 1.
  if (it.b < it.a) std::swap(it.a, it.b);
  return true;
}

// Every dated amount of a link; `undated` counts the lines without a
// readable date.
template <class Fn>
void itemsOf(const Link& l, Fn&& fn, std::size_t* undated) {
  Item it{.kind = kindIndex(l.k), .l = &l};
  // As soon as one line passes inTxF the lines speak for the link, and its own dates and value are
  // ignored to avoid counting the money twice. Otherwise the link itself is the one item, and
  // without a date it is passed over without adding to `undated`.
  const bool lines = std::any_of(l.tx.begin(), l.tx.end(), inTxF);
  if (!lines) {
    if (!putDays(it, l.d1, l.d2)) return;
    it.cents = l.val ? centsOf(*l.val) : 0;
    return fn(it);
  }
  for (const TxLine& line : l.tx) {
    if (!inTxF(line)) continue;
    if (!putDays(it, line.d, line.d2)) {
      if (undated) ++*undated;
      continue;
    }
    it.cents = centsOf(line.v);
    it.t = &line;
    // The same Item is filled again for the next line, so `fn` must copy what it wants to keep.
    fn(it);
  }
}

template <class Fn>
void forEachItem(const IdSet& links, Fn&& fn, std::size_t* undated = nullptr) {
  for (const auto& id : links)
    if (const Link* l = S.P->links.find(id)) itemsOf(*l, fn, undated);
}

void histogram(Timeline& tl, const IdSet& links);

// Runs `fn` on the links the strip counts: the visible ones, as they would be
// without a date range.
template <class Fn>
void withStripLinks(Fn&& fn) {
  // Without a range the visible links are already the right set. With one, the links must be found
  // as if it were unset, or the bars outside the brush would vanish while it is being moved.
  if (!S.filters.from && !S.filters.to) return fn(S.vis.L);
  fn(visLinksAnyDate());
}

// Index of the bucket holding `day` (clamped to the span).
std::size_t bucketAt(const Timeline& tl, int day) {
  // Finds the first bucket starting after `day` and takes the one before it. An earlier day gives
  // 0 and a later one the last bucket. With no buckets it also gives 0, so callers must check for
  // that before indexing.
  const auto it = std::upper_bound(tl.b.begin(), tl.b.end(), day,
                                   [](int d, const TlBucket& b) { return d < b.d0; });
  return it == tl.b.begin() ? 0 : static_cast<std::size_t>(it - tl.b.begin() - 1);
}

// A link counts as selected when it is picked itself or when the entity at either end is.
bool selRelated(const Link& l) {
  return S.sel.count("l:" + l.id) || S.sel.count("e:" + l.a) || S.sel.count("e:" + l.b);
}

// --- The brushed range -------------------------------------------------------

struct Range {
  int from = 0, to = 0;  // first and last day
};

// The date range of the filters on the strip's span, none when unset or
// outside it.
std::optional<Range> brushed(const Timeline& tl) {
  const Filters& f = S.filters;
  if ((!f.from && !f.to) || tl.b.empty()) return std::nullopt;
  const auto a = f.from ? isoDay(*f.from) : std::nullopt;
  const auto b = f.to ? isoDay(*f.to) : std::nullopt;
  // A bound that is set but is not a date means no brush at all; an unset bound means the edge of
  // the span.
  if ((f.from && !a) || (f.to && !b)) return std::nullopt;
  // d1 is exclusive, so the last day is d1 - 1. With a span of days 100 to 199 and a range
  // starting at 250, from becomes 250 and to 199, and the next check reports none.
  const Range r{std::max(a.value_or(tl.d0()), tl.d0()), std::min(b.value_or(tl.d1() - 1), tl.d1() - 1)};
  if (r.from > r.to) return std::nullopt;
  return r;
}

std::string pct(double v) {
  std::string out;
  fixedTo(out, v * 100, 3);
  return out + "%";
}

}  // namespace

std::string rangeText() {
  const Filters& f = S.filters;
  if (!f.from && !f.to) return {};
  if (f.from && f.to) return f.from == f.to ? fmtDate(*f.from) : fmtDate(*f.from) + " a " + fmtDate(*f.to);
  return f.from ? "desde " + fmtDate(*f.from) : "até " + fmtDate(*f.to);
}

namespace {

void updBrush() {
  const Timeline* tl = S.tl.data.get();
  const auto r = tl ? brushed(*tl) : std::nullopt;
  if (r) {
    const double span = tl->d1() - tl->d0();
    host().setStyle("tlBrush", "left", pct((r->from - tl->d0()) / span));
    // Both ends of a Range are included, hence the extra day: a range of a single day in a span of
    // 50 is 2% wide, not 0.
    host().setStyle("tlBrush", "width", pct((r->to + 1 - r->from) / span));
    host().removeAttr("tlBrush", "hidden");
  } else {
    host().setAttr("tlBrush", "hidden", "");
  }
  host().setHtml("tlPer", esc(rangeText()));
  // Depends on the filters, not on `r`: a range outside the span shows no brush but can still be
  // cleared.
  if (S.filters.from || S.filters.to) {
    host().removeAttr("tlClear", "disabled");
  } else {
    host().setAttr("tlClear", "disabled", "");
  }
}

// The map under the date range as it is now; a redraw waiting for the next
// frame is no longer needed.
void redrawNow() {
  if (S.tl.frame) {
    host().cancelFrame(*S.tl.frame);
    S.tl.frame.reset();
  }
  // Tells the next renderTimeline to reuse S.tl.data. It holds for one rendering only, since
  // renderTimeline resets it.
  S.tl.keep = true;
  renderAll();
}

// Sets the filters' date range and redraws the map: at once, or with the
// next frame while the brush moves.
void putRange(std::optional<Range> r) {
  // Only writes the filters; redrawing is left to the caller. Both ends are always set or cleared
  // together.
  if (r) {
    S.filters.from = dayIso(r->from);
    S.filters.to = dayIso(r->to);
  } else {
    S.filters.from.reset();
    S.filters.to.reset();
  }
}

void setRange(std::optional<Range> r, bool now) {
  putRange(r);
  if (now) return redrawNow();
  // The brush follows the pointer at once, while the costly map redraw waits for the frame.
  // Further moves before that frame only change the filters, which the pending redraw then reads,
  // so at most one frame is outstanding.
  updBrush();
  if (!S.tl.frame)
    S.tl.frame = host().requestFrame([](double) {
      // Cleared first, so that a later move can request a new frame and redrawNow does not cancel
      // one that has already run.
      S.tl.frame.reset();
      S.tl.keep = true;
      renderAll();
    });
}

// --- Play --------------------------------------------------------------------

void stopPlay() {
  // Can be called when nothing plays. The brushed range stays, and the button's text changes only
  // when the strip is drawn again.
  S.tl.playing = false;
  if (S.tl.playT) {
    host().clearTimer(*S.tl.playT);
    S.tl.playT.reset();
  }
}

// True when the project, the filters, the focus or S.txF differ from what showWindow recorded,
// meaning that something other than play changed the view. Play then gives way instead of
// overwriting that change.
bool overtaken() {
  return S.P.get() != S.tl.playP || !(S.filters == S.tl.playF) || S.focus != S.tl.playFocus ||
         S.txF != S.tl.playTxF;
}

// The day a step after `day`; a window's end moves to the day before the
// step after the day that follows it, so that calendar months stay months.
int stepFrom(int day) {
  if (S.tl.step == "dia") return day + 1;
  if (S.tl.step == "semana") return day + 7;
  return addMonths(day, 1);
}

// Shows the window, remembering what play set; false once the window
// reaches the end of the span.
bool showWindow(const Timeline& tl, Range r) {
  // Worked out before the end is clipped and before the redraw, which may replace S.tl.data.
  // Callers hold their own shared pointer to keep `tl` alive meanwhile.
  const bool more = r.to < tl.d1() - 1;
  r.to = std::min(r.to, tl.d1() - 1);
  putRange(r);
  // Recorded after putRange, so play's own new range is part of the copy, and before redrawNow,
  // because renderTimeline asks overtaken and would otherwise stop play on its own step.
  S.tl.playP = S.P.get();
  S.tl.playF = S.filters;
  S.tl.playFocus = S.focus;
  S.tl.playTxF = S.txF;
  redrawNow();
  return more;
}

// One step of play: the window moves on by the step, or starts over at the
// span's beginning when there is none yet or it stands at the end. False
// when the end is reached.
bool stepPlay() {
  const auto tl = S.tl.data;
  if (!tl || tl->b.empty()) return false;
  const auto r = brushed(*tl);
  // Starting over keeps the width of the old window. Without one, the window is a single step
  // long: a span beginning on 1 January with monthly steps gives 1 to 31 January.
  if (!r || r->to >= tl->d1() - 1)
    return showWindow(*tl, {tl->d0(), r ? tl->d0() + (r->to - r->from) : stepFrom(tl->d0()) - 1});
  // Steps the day after the end and then goes back one: from 1–31 January the end goes to 1
  // February, then 1 March, less a day, so the whole of February is shown. Stepping the 31st
  // itself would get stuck on short months.
  return showWindow(*tl, {stepFrom(r->from), stepFrom(r->to + 1) - 1});
}

void playTick() {
  // This timer has fired, so its handle is dropped before stopPlay could try to clear it.
  S.tl.playT.reset();
  if (!S.tl.playing) return;
  // overtaken is asked first so that a changed view is not stepped over. stepPlay has already
  // shown the last window when it returns false, so play stops with the end in view.
  if (overtaken() || !stepPlay()) {
    stopPlay();
    renderTimeline();
    return;
  }
  S.tl.playT = host().setTimer(kPlayStepMs, playTick);
}

bool reducedMotion() { return host().matchMedia("(prefers-reduced-motion: reduce)"); }

void playClick() {
  if (S.tl.playing) {
    stopPlay();
    renderTimeline();
    return;
  }
  if (reducedMotion()) {
    stepPlay();  // one step per click, no timer
    return;
  }
  const auto tl = S.tl.data;
  if (!tl || tl->b.empty()) return;
  // Set before the first window is shown, because the redraw it causes reads the flag for the
  // button's text.
  S.tl.playing = true;
  const auto r = brushed(*tl);
  // A window already brushed short of the end plays on from where it is.
  if (r && r->to < tl->d1() - 1) {
    // Shows the range unchanged, chiefly to record it: without that the first tick would compare
    // against old values and stop.
    showWindow(*tl, *r);
  } else if (!stepPlay()) {
    stopPlay();
    renderTimeline();
    return;
  }
  S.tl.playT = host().setTimer(kPlayStepMs, playTick);
  renderTimeline();
}

// --- Markup ------------------------------------------------------------------

const char* unitName(TlUnit u) {
  switch (u) {
    case TlUnit::Day: return "dia";
    case TlUnit::Week: return "semana";
    case TlUnit::Month: return "mês";
    case TlUnit::Quarter: return "trimestre";
    case TlUnit::Year: return "ano";
  }
  return "";
}

std::string money(long long cents) { return fmtMoney(static_cast<double>(cents) / 100); }

std::string linesText(long long n) {
  return fmtNum(static_cast<double>(n)) + (n == 1 ? " lançamento" : " lançamentos");
}

std::string undatedText(std::size_t n) { return linesText(static_cast<long long>(n)) + " sem data"; }

std::string barTitle(const Timeline& tl, const TlBucket& b) {
  std::string t = tlLabel(tl.unit, b.d0) + " · " + money(b.total) + " · " + linesText(b.n);
  if (b.sel) t += " · seleção: " + money(b.sel);
  return t;
}

// The bars in a box of (span days) × 100, stacked by kind, the selection's
// share over them; `live` adds the hover titles.
std::string bars(const Timeline& tl, bool live) {
  std::string out;
  // At least 1, so that a strip whose amounts are all zero does not divide by zero.
  const double top = static_cast<double>(std::max<long long>(tl.max, 1));
  for (const TlBucket& b : tl.b) {
    // Horizontal units are days, so a bar for February is narrower than one for March.
    const double x = b.d0 - tl.d0(), w = b.d1 - b.d0;
    auto rect = [&](double x0, double wd, double y, double h, std::string_view fill, std::string_view cls) {
      out += "<rect";
      if (!cls.empty()) out += " class=\"" + std::string(cls) + "\"";
      out += " x=\"";
      fixedTo(out, x0, 3);
      out += "\" y=\"";
      fixedTo(out, y, 3);
      out += "\" width=\"";
      fixedTo(out, wd, 3);
      out += "\" height=\"";
      fixedTo(out, h, 3);
      out += "\" fill=\"" + std::string(fill) + "\"/>";
    };
    if (live) out += "<g><title>" + esc(barTitle(tl, b)) + "</title>";
    // An invisible full-height area, so that the title also appears over the empty space above a
    // low bar.
    if (live) rect(x, w, 0, 100, "transparent", "tlhit");
    double y = 100;
    for (std::size_t k = 0; k < tl.kinds.size(); ++k) {
      if (!b.kind[k]) continue;
      // Heights share one scale. With a tallest bar of 200000 cents, a kind worth 50000 gets 96 *
      // 0.25 = 24, and y, which grows downwards, rises from 100 to 76 for the next kind to stand
      // on.
      const double h = kBarTop * static_cast<double>(b.kind[k]) / top;
      y -= h;
      rect(x + w * 0.1, w * 0.8, y, h, kindColour(tl.kinds[k]), {});
    }
    if (b.sel) {
      const double h = kBarTop * static_cast<double>(b.sel) / top;
      // Stands on the baseline, half as wide as the stack and centred on it. The exported picture
      // gets a fixed colour, as the page's CSS variable does not exist there.
      rect(x + w * 0.3, w * 0.4, 100 - h, h, live ? "var(--ink)" : "#17212b", "tlsel");
    }
    if (live) out += "</g>";
  }
  return out;
}

// Every how many buckets an axis text fits.
std::size_t labelEvery(std::size_t n) { return std::max<std::size_t>(1, (n + 9) / 10); }

std::string legend(const Timeline& tl) {
  std::string out;
  for (const auto& k : tl.kinds)
    out += "<span class=\"tlkey\"><i style=\"background:" + std::string(kindColour(k)) + "\"></i>" +
           std::string(kindName(k)) + "</span>";
  return out;
}

std::string listMarkup(const Timeline& tl) {
  if (!S.tl.listed) return {};
  const std::size_t i = bucketAt(tl, *S.tl.listed);
  // S.tl.listed is a bucket's first day. If a rebuild has changed the unit or the span so that no
  // bucket starts there, the list disappears rather than show another bar's lines.
  if (tl.b.empty() || tl.b[i].d0 != *S.tl.listed) return {};
  const TlBucket& b = tl.b[i];
  std::vector<Item> items;
  withStripLinks([&](const IdSet& links) {
    forEachItem(links, [&](const Item& it) {
      // The bucket's end is exclusive and the item's last day inclusive, hence < on one side and
      // >= on the other. A period across several buckets is listed under each.
      if (it.a < b.d1 && it.b >= b.d0) items.push_back(it);
    });
  });
  std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.a < y.a; });
  // The sum here is the share that falls in this bar, while each row gives its whole amount, so
  // rows with periods can add up to more than the heading.
  std::string out = "<div class=\"tlhead\"><b>" + esc(tlLabel(tl.unit, b.d0)) + "</b><span class=\"fine\">" +
                    linesText(static_cast<long long>(items.size())) + " · " + money(b.total) +
                    "</span><span class=\"grow\"></span><button class=\"btn sm\" data-act=\"tlListX\">Fechar</button>"
                    "</div><div class=\"tlrows\">";
  for (std::size_t n = 0; n < items.size() && n < kListMax; ++n) {
    const Item& it = items[n];
    const Link& l = *it.l;
    const auto dir = flowDir(l);
    const std::string from = dir ? dir->first : l.a, to = dir ? dir->second : l.b;
    std::string date = fmtDate(dayIso(it.a));
    if (it.b != it.a) date += " a " + fmtDate(dayIso(it.b));
    const double v = it.t ? it.t->v : l.val.value_or(0);
    std::string origin = it.t ? it.t->h : l.src;
    const bool q = it.t && it.t->q && !it.t->q->empty();
    out += "<div class=\"tlrow\" data-act=\"tlLine\" data-id=\"" + esc(l.id) + "\"";
    if (q) out += " title=\"" + esc(*it.t->q) + "\"";
    out += "><span>" + esc(date) + "</span><span>" + esc(trunc(entName(E(from)), 30)) + (dir ? " → " : " — ") +
           esc(trunc(entName(E(to)), 30)) + "</span><span class=\"num\">" + fmtMoney(v) +
           "</span><span class=\"fine\">" + esc(trunc(origin, 44)) + (q ? " ⓘ" : "") + "</span></div>";
  }
  if (items.size() > kListMax)
    out += "<p class=\"fine\">+" + linesText(static_cast<long long>(items.size() - kListMax)) +
           ": veja o painel de cada vínculo.</p>";
  return out + "</div>";
}

std::string stripMarkup(const Timeline& tl) {
  const bool reduced = reducedMotion();
  std::string out = "<div class=\"tlhead\"><b>Linha do tempo</b>";
  if (!tl.b.empty()) out += std::string("<span class=\"fine\">valor por ") + unitName(tl.unit) + "</span>";
  out += "<span class=\"tlkeys\">" + legend(tl) + "</span><span class=\"grow\"></span>";
  if (tl.undated) out += "<span class=\"fine\" id=\"tlUndated\">" + undatedText(tl.undated) + "</span>";
  // tlPer is left empty and the brush hidden: updBrush fills in both, so it has to run after this
  // markup is placed.
  out += "<b class=\"tlper\" id=\"tlPer\"></b><label class=\"fine\">Passo <select class=\"field sm\" "
         "data-act=\"tlStep\" id=\"tlStep\">";
  for (const auto& [v, n] : {std::pair{"dia", "dia"}, std::pair{"semana", "semana"}, std::pair{"mes", "mês"}})
    out += std::string("<option value=\"") + v + "\"" + (S.tl.step == v ? " selected" : "") + ">" + n + "</option>";
  out += "</select></label><button class=\"btn sm\" id=\"tlPlay\" data-act=\"tlPlay\"";
  if (tl.b.empty()) out += " disabled";
  out += std::string(">") + (S.tl.playing ? "❚❚ Pausar" : reduced ? "▶ Avançar" : "▶ Reproduzir") +
         "</button><button class=\"btn sm\" id=\"tlClear\" data-act=\"tlClear\">Limpar</button>"
         "<button class=\"ib sm\" data-act=\"tlClose\" aria-label=\"Fechar linha do tempo\">" +
         icon("x") + "</button></div>";
  if (tl.b.empty()) {
    out += "<p class=\"fine tlnone\">Nenhum lançamento datado entre os vínculos visíveis.</p>";
    return out;
  }
  const double span = tl.d1() - tl.d0();
  // The drawing is a box of days by 100, stretched to the element's size, which lets the bars and
  // the brush use plain fractions of the span.
  out += "<div class=\"tlplot\" id=\"tlPlot\" data-act=\"tlPlot\" title=\"Arraste para escolher um período; "
         "duplo clique limpa.\"><svg viewBox=\"0 0 " + numText(span) +
         " 100\" preserveAspectRatio=\"none\" aria-hidden=\"true\">" + bars(tl, true) +
         "</svg><div class=\"tlbrush\" id=\"tlBrush\" hidden></div></div><div class=\"tlaxis\">";
  // Rounds n / 10 up, which leaves at most ten texts: 11 buckets give every second one, 120 every
  // twelfth.
  const std::size_t every = labelEvery(tl.b.size());
  for (std::size_t i = 0; i < tl.b.size(); i += every)
    out += "<span style=\"left:" + pct((tl.b[i].d0 - tl.d0()) / span) + "\">" + esc(tlLabel(tl.unit, tl.b[i].d0)) +
           "</span>";
  out += "</div>";
  const std::string list = listMarkup(tl);
  return out + "<div class=\"tllist\" id=\"tlList\"" + (list.empty() ? " hidden>" : ">") + list + "</div>";
}

// Shows the lines of the bar listed, or hides the list. The plot stays: a
// second click of a double-click must find it.
void showList() {
  const std::string list = S.tl.data ? listMarkup(*S.tl.data) : std::string();
  host().setHtml("tlList", list);
  if (list.empty()) {
    host().setAttr("tlList", "hidden", "");
  } else {
    host().removeAttr("tlList", "hidden");
  }
}

// --- Events ------------------------------------------------------------------

int dayAt(const Timeline& tl, const Event& ev) {
  // A plot 500 wide over 50 days, pressed 125 from its left edge, gives 0.25 * 50 = 12.5 and so
  // day d0 + 12. Positions beyond the edges are clamped to the first or last day, and a zero width
  // counts as the left edge.
  const double frac = ev.width > 0 ? (ev.x - ev.left) / ev.width : 0;
  const int day = tl.d0() + static_cast<int>(std::floor(frac * (tl.d1() - tl.d0())));
  return std::clamp(day, tl.d0(), tl.d1() - 1);
}

bool press(const Event& ev) {
  const auto tl = S.tl.data;
  if (!tl || tl->b.empty() || ev.button != 0) return true;
  // Play must not move the range while the pointer is dragging it.
  stopPlay();
  TimelineUi::Drag d;
  d.sx = ev.x;
  d.day = dayAt(*tl, ev);
  if (const auto r = brushed(*tl)) {
    const double span = tl->d1() - tl->d0();
    const double xw = ev.left + ev.width * (r->from - tl->d0()) / span;
    const double xe = ev.left + ev.width * (r->to + 1 - tl->d0()) / span;
    d.from = r->from;
    d.to = r->to;
    // The west edge is tested first, so on a brush only a few pixels wide it wins over the east
    // edge and over moving. A press that matches none of the three leaves the drag's initial mode.
    if (std::abs(ev.x - xw) <= kEdgePx) {
      d.mode = TimelineUi::Drag::West;
    } else if (std::abs(ev.x - xe) <= kEdgePx) {
      d.mode = TimelineUi::Drag::East;
    } else if (ev.x > xw && ev.x < xe) {
      d.mode = TimelineUi::Drag::Move;
    }
  }
  S.tl.drag = d;
  host().capturePointer("tlPlot", ev.pointerId);
  return true;
}

void dragMove(const Event& ev) {
  TimelineUi::Drag& d = *S.tl.drag;
  const auto tl = S.tl.data;
  // Once passed, the threshold no longer applies: `moved` stays set, so the pointer can come back
  // to where it started without turning the drag into a click.
  if (!d.moved && std::abs(ev.x - d.sx) < kDragPx) return;
  d.moved = true;
  const int day = dayAt(*tl, ev), last = tl->d1() - 1;
  Range r;
  switch (d.mode) {
    case TimelineUi::Drag::New:
      r = {std::min(d.day, day), std::max(d.day, day)};
      break;
    case TimelineUi::Drag::Move: {
      const int w = d.to - d.from;
      // Offsets are taken from the range at the press, so errors do not build up. Clamping the
      // start keeps the width: in a span of days 0 to 99, a window of 10 to 19 grabbed at 15 and
      // taken to 98 would start at 93, and is held at 90 to 99.
      r.from = std::clamp(d.from + day - d.day, tl->d0(), last - w);
      r.to = r.from + w;
      break;
    }
    case TimelineUi::Drag::West:
      // The dragged edge stops at the opposite one, so the range shrinks to a single day but never
      // turns over.
      r = {std::min(day, d.to), d.to};
      break;
    case TimelineUi::Drag::East:
      r = {d.from, std::max(day, d.from)};
      break;
  }
  setRange(r, false);
}

void release(const Event& ev) {
  const TimelineUi::Drag d = *S.tl.drag;
  // Reset before redrawNow, because renderTimeline leaves the markup alone while a drag is set.
  S.tl.drag.reset();
  if (d.moved) {
    redrawNow();
    return;
  }
  // A click: the lines of the bar under it.
  if (const auto tl = S.tl.data; tl && !tl->b.empty() && ev.type == "pointerup") {
    S.tl.listed = tl->b[bucketAt(*tl, dayAt(*tl, ev))].d0;
    showList();
  }
}

void toggleShown(bool on) {
  S.ui.timeline = on;
  saveUI();
  // Hiding ends play and forgets the listed bar, but the date range stays in the filters and goes
  // on applying to the map.
  if (!on) {
    stopPlay();
    S.tl.listed.reset();
  }
  refreshPanels({.toolbar = true, .filters = true, .timeline = true});
}

}  // namespace

TlUnit tlUnit(int first, int last) {
  for (TlUnit u : {TlUnit::Day, TlUnit::Week, TlUnit::Month, TlUnit::Quarter}) {
    int n = 0;
    // Stops counting one past the limit, so a long span costs at most 121 steps per unit. Days 0
    // to 119 make 120 buckets and stay with Day; one day more moves on to Week. Year is taken
    // without a limit.
    for (int d = unitStart(u, first); d <= last && n <= kMaxBuckets; d = unitNext(u, d)) ++n;
    if (n <= kMaxBuckets) return u;
  }
  return TlUnit::Year;
}

std::string tlLabel(TlUnit u, int d0) {
  const CivilTime c = civilOf(d0);
  switch (u) {
    case TlUnit::Day: return fmtD2(dayIso(d0));
    case TlUnit::Week: {
      // The ISO week: the one holding its Thursday, of that Thursday's year.
      const CivilTime th = civilOf(d0 + 3);
      // Counts whole weeks before the Thursday in its year. The week from Monday 30 December 2024
      // has its Thursday on 2 January 2025, one day into the year: 1 / 7 + 1 is week 1 of 2025.
      const int week = (d0 + 3 - dayOf(th.year, 1, 1)) / 7 + 1;
      return "sem. " + pad2(week) + "/" + std::to_string(th.year);
    }
    case TlUnit::Month: return pad2(c.month) + "/" + std::to_string(c.year);
    case TlUnit::Quarter: return std::to_string((c.month - 1) / 3 + 1) + "º trim./" + std::to_string(c.year);
    case TlUnit::Year: return std::to_string(c.year);
  }
  return {};
}

Timeline buildTimeline() {
  Timeline tl;
  if (!S.P) return tl;
  withStripLinks([&](const IdSet& links) { histogram(tl, links); });
  return tl;
}

namespace {

// One walk over the links gathers their dated amounts and, for the brush's
// filter, each link's date span; the buckets are made once the span is known.
void histogram(Timeline& tl, const IdSet& links) {
  std::vector<Item> items;
  tl.spans.reserve(links.size());
  for (const auto& id : links) {
    const Link* l = S.P->links.find(id);
    if (!l) continue;
    // Stored for each link found, dated or not, and before the early return, so the spans are
    // there even when no bucket is made.
    tl.spans.push_back(spanOf(*l));
    itemsOf(*l, [&](const Item& it) { items.push_back(it); }, &tl.undated);
  }
  if (items.empty()) return;
  std::vector<bool> present(KINDS.size());
  int first = items.front().a, last = items.front().b;
  for (const Item& it : items) {
    first = std::min(first, it.a);
    last = std::max(last, it.b);
    present[it.kind] = true;
  }
  tl.unit = tlUnit(first, last);
  // Starts at the beginning of the unit holding the first day, so the outer buckets can reach
  // beyond the data. Each one begins where the last ended, the ordering bucketAt relies on.
  for (int d = unitStart(tl.unit, first); d <= last; d = unitNext(tl.unit, d))
    tl.b.push_back({.d0 = d, .d1 = unitNext(tl.unit, d), .kind = {}});
  // Maps a catalogue index to a position among the kinds present. Filling it in catalogue order
  // gives the stack and the legend a fixed order, whatever the order of the links.
  std::vector<std::size_t> slot(KINDS.size());
  for (std::size_t k = 0; k < KINDS.size(); ++k)
    if (present[k]) {
      slot[k] = tl.kinds.size();
      tl.kinds.emplace_back(KINDS.items[k].id);
    }
  for (TlBucket& b : tl.b) b.kind.assign(tl.kinds.size(), 0);
  const bool sel = !S.sel.empty();
  for (const Item& it : items) {
    const long long len = it.b - it.a + 1;
    const bool related = sel && selRelated(*it.l);
    for (std::size_t i = bucketAt(tl, it.a); i < tl.b.size() && tl.b[i].d0 <= it.b; ++i) {
      TlBucket& b = tl.b[i];
      // lo and hi are the item's days before this bucket and up to its end. For 100 cents over 3
      // days, two of them here, upTo gives 66 - 0 = 66, and the next bucket gets 100 - 66 = 34, so
      // no cent is lost.
      const long long lo = std::max(it.a, b.d0) - it.a, hi = std::min(it.b, b.d1 - 1) - it.a + 1;
      const long long part = upTo(it.cents, hi, len) - upTo(it.cents, lo, len);
      b.kind[slot[it.kind]] += part;
      b.total += part;
      if (related) b.sel += part;
      // Counts the item in every bucket it touches, so these numbers do not add up to the number
      // of lines.
      ++b.n;
    }
  }
  for (const TlBucket& b : tl.b) tl.max = std::max(tl.max, b.total);
}

}  // namespace

// Looks at all the project's links, without regard to filters. The strip can therefore be open
// with no bars, which stripMarkup answers with a message.
bool timelineAvailable() {
  if (!S.P) return false;
  for (const Link& l : S.P->links) {
    if ((l.d1 && isoDay(*l.d1)) || (l.d2 && isoDay(*l.d2))) return true;
    for (const TxLine& t : l.tx)
      if ((t.d && isoDay(*t.d)) || (t.d2 && isoDay(*t.d2))) return true;
  }
  return false;
}

bool timelineShown() { return S.ui.timeline && timelineAvailable(); }

void renderTimeline() {
  if (S.tl.playing && overtaken()) stopPlay();
  // Reuse needs both the request and existing data; a redraw asked for before the first build
  // still builds.
  const bool keep = S.tl.keep && S.tl.data;
  S.tl.keep = false;
  const bool shown = S.P && S.ui.timeline && (keep || timelineAvailable());
  host().setClass("stage", "tl-on", shown);
  if (!shown) {
    stopPlay();
    S.tl.data.reset();
    S.tl.listed.reset();
    host().setAttr("timeline", "hidden", "");
    host().setHtml("timeline", "");
    return;
  }
  // While the brush moves the plot stays: it holds the pointer.
  if (!keep) S.tl.data = std::make_shared<const Timeline>(buildTimeline());
  if (!S.tl.drag) {
    host().setHtml("timeline", stripMarkup(*S.tl.data));
    host().removeAttr("timeline", "hidden");
  }
  // Runs during a drag too, and after the markup was replaced, since the new brush starts out
  // hidden.
  updBrush();
}

SvgPic timelineSVG() {
  // Works with the strip closed as well, by building the buckets for the occasion.
  const auto tl = S.tl.data ? *S.tl.data : buildTimeline();
  constexpr double W = 1000, plotX = 20, plotW = 960, plotY = 56, plotH = 120;
  SvgPic pic{.svg = {}, .W = W, .H = 222};
  std::string& out = pic.svg;
  auto text = [&](double x, double y, std::string_view t, std::string_view style) {
    out += "<text x=\"" + numText(x) + "\" y=\"" + numText(y) + "\" style=\"font-family:" +
           std::string(XPAL.font) + ";" + std::string(style) + "\">" + esc(t) + "</text>";
  };
  out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"222\" viewBox=\"0 0 1000 222\">"
        "<rect width=\"1000\" height=\"222\" fill=\"#ffffff\"/>";
  std::string title = "Linha do tempo";
  if (!tl.b.empty()) title += std::string(" · valor por ") + unitName(tl.unit);
  const std::string per = rangeText();
  if (!per.empty()) title += " · período " + per;
  text(plotX, 22, title, "font-size:14px;font-weight:700;fill:" + std::string(XPAL.ink));
  double lx = plotX;
  for (const auto& k : tl.kinds) {
    out += "<rect x=\"" + numText(lx) + "\" y=\"34\" width=\"10\" height=\"10\" fill=\"" +
           std::string(kindColour(k)) + "\"/>";
    text(lx + 14, 43, kindName(k), "font-size:11px;fill:" + std::string(XPAL.ink));
    // Estimates the text's width from its length in bytes, so accented letters count double and
    // leave a little more room: 8 bytes advance by 24 + 49.6 = 73.6.
    lx += 24 + 6.2 * static_cast<double>(kindName(k).size());
  }
  if (tl.undated) text(plotX, 214, undatedText(tl.undated), "font-size:11px;fill:" + std::string(XPAL.muted));
  if (tl.b.empty()) {
    text(plotX, plotY + 20, "Nenhum lançamento datado entre os vínculos visíveis.",
         "font-size:12px;fill:" + std::string(XPAL.muted));
    // `out` refers to pic.svg, so the closing tag is added before pic is returned.
    return (out += "</svg>", pic);
  }
  const double span = tl.d1() - tl.d0();
  // The inner drawing has the same box of days by 100 as the strip, so bars serves both. Texts are
  // placed outside it, where its uneven scaling does not distort them.
  out += "<svg x=\"" + numText(plotX) + "\" y=\"" + numText(plotY) + "\" width=\"" + numText(plotW) +
         "\" height=\"" + numText(plotH) + "\" viewBox=\"0 0 " + numText(span) +
         " 100\" preserveAspectRatio=\"none\">";
  if (const auto r = brushed(tl))
    out += "<rect x=\"" + numText(r->from - tl.d0()) + "\" y=\"0\" width=\"" + numText(r->to + 1 - r->from) +
           "\" height=\"100\" fill=\"#1c7ed6\" fill-opacity=\"0.12\"/>";
  out += bars(tl, false) + "</svg>";
  out += "<line x1=\"" + numText(plotX) + "\" y1=\"" + numText(plotY + plotH) + "\" x2=\"" + numText(plotX + plotW) +
         "\" y2=\"" + numText(plotY + plotH) + "\" stroke=\"" + std::string(XPAL.muted) + "\"/>";
  const std::size_t every = labelEvery(tl.b.size());
  for (std::size_t i = 0; i < tl.b.size(); i += every)
    text(plotX + plotW * (tl.b[i].d0 - tl.d0()) / span, plotY + plotH + 16, tlLabel(tl.unit, tl.b[i].d0),
         "font-size:10px;fill:" + std::string(XPAL.muted));
  out += "</svg>";
  return pic;
}

void exportTimelineSVG() {
  SvgPic pic = timelineSVG();
  download({std::move(pic.svg), "image/svg+xml"}, exportBase() + "_linha_do_tempo_" + stamp() + ".svg");
  toast("SVG da linha do tempo exportado.");
}

bool timelineEvent(const Event& ev) {
  if (!S.P) return false;
  const std::string& a = ev.act;
  if (ev.type == "pointerdown" && a == "tlPlot") return press(ev);
  // During a drag, moves and releases are taken whatever element they name; other events go on to
  // the checks that follow.
  if (S.tl.drag) {
    if (ev.type == "pointermove") {
      dragMove(ev);
      return true;
    }
    if (ev.type == "pointerup" || ev.type == "pointercancel") {
      release(ev);
      return true;
    }
  }
  if (ev.type == "dblclick" && a == "tlPlot") {
    stopPlay();
    setRange(std::nullopt, true);
    return true;
  }
  if (ev.type == "change" && a == "tlStep") {
    // Takes effect with the next step of play, since stepFrom reads it each time.
    S.tl.step = ev.value;
    return true;
  }
  if (ev.type != "click") return false;
  if (a == "tl") {
    // Without any dated link the click does nothing but still counts as handled.
    if (timelineAvailable()) toggleShown(!S.ui.timeline);
  } else if (a == "tlClose") {
    toggleShown(false);
  } else if (a == "tlPlay") {
    playClick();
  } else if (a == "tlClear") {
    stopPlay();
    setRange(std::nullopt, true);
  } else if (a == "tlListX") {
    S.tl.listed.reset();
    showList();
  } else if (a == "tlLine") {
    select({"l:" + ev.id});
  } else {
    return false;
  }
  return true;
}

}  // namespace cv
