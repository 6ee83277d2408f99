/*
 * Checks the timeline strip, which sums the dated lines of visible links into calendar buckets,
 * and the brush that turns a stretch of it into the date filter. Date and unit helpers are tested
 * alone; the rest runs on a started page with three entities, where pointer events on a 1000 px
 * plot change S.filters and the map follows. Moves within a frame share one map redraw, and
 * playback steps on host timers, so tests advance the fake clock to see either. Links must be
 * added before the strip is opened, as it stays shut without dates. Later tests cover playback,
 * selection, the list of a bar and the exports.
 */
#include "ui/timeline.hpp"

#include <gtest/gtest.h>


#include "core/selection.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "io/mapreport.hpp"
#include "map_fixture.hpp"
#include "package_check.hpp"
#include "png_fixture.hpp"
#include "ui/dialogs.hpp"
#include "ui/projects.hpp"

namespace cv {
namespace {

// Dereferences without a check, so it is only for dates known to be valid; refusals are tested
// through isoDay itself.
int day(std::string_view iso) { return *isoDay(iso); }

TEST(TimelineDates, IsoDaysRoundTripAndRefuseNonDates) {
  EXPECT_EQ(day("1970-01-01"), 0);
  EXPECT_EQ(day("2026-03-01") - day("2026-02-28"), 1);
  EXPECT_EQ(day("2024-03-01") - day("2024-02-28"), 2);  // leap year
  // Covers days before 1970, whose numbers are negative, and a year that needs its leading zero
  // back to match the input.
  for (const char* d : {"1969-12-31", "2024-02-29", "2026-12-31", "0999-01-01"}) EXPECT_EQ(dayIso(day(d)), d);
  for (const char* bad : {"", "2026-02-29", "2026-04-31", "2026-13-01", "2026-00-10", "26-03-01", "2026/03/01",
                          "2026-03-1x", "01/03/2026"})
    EXPECT_FALSE(isoDay(bad)) << bad;
}

TEST(TimelineDates, UnitKeepsBucketsWithinAHundredAndTwentyAndLabelsThem) {
  struct Case {
    const char *first, *last;
    TlUnit unit;
  };
  // Each case outgrows the finer unit: 243 days become weeks, 72 months stand for over 300 weeks,
  // and 26 years give 104 quarters but 312 months. The last would need 508 quarters and so takes
  // years, even though 1900 to 2026 makes 127 of them.
  for (const Case& c : {Case{"2026-03-01", "2026-03-10", TlUnit::Day}, Case{"2026-03-05", "2026-03-05", TlUnit::Day},
                        Case{"2026-01-10", "2026-09-09", TlUnit::Week}, Case{"2020-02-01", "2026-01-31", TlUnit::Month},
                        Case{"2001-01-01", "2026-12-31", TlUnit::Quarter}, Case{"1900-01-01", "2026-12-31", TlUnit::Year}})
    EXPECT_EQ(tlUnit(day(c.first), day(c.last)), c.unit) << c.first << " " << c.last;
  EXPECT_EQ(tlLabel(TlUnit::Day, day("2026-03-05")), "05/03/26");
  EXPECT_EQ(tlLabel(TlUnit::Week, day("2026-03-16")), "sem. 12/2026");
  // The Thursday of that week is 1 January 2026, so a day in December 2025 carries week 1 of 2026.
  EXPECT_EQ(tlLabel(TlUnit::Week, day("2025-12-29")), "sem. 01/2026");  // ISO week of its Thursday
  EXPECT_EQ(tlLabel(TlUnit::Month, day("2026-03-01")), "03/2026");
  EXPECT_EQ(tlLabel(TlUnit::Quarter, day("2026-04-01")), "2º trim./2026");
}

// Three entities; links from the first to the others carry dated lines.
struct TimelineTest : MapTest {
  std::string a, b, c;
  void SetUp() override {
    MapTest::SetUp();
    a = ent("pessoa", 0, 0, "Ana");
    b = ent("conta", 200, 0, "Conta");
    c = ent("empresa", 400, 0, "Beta");
  }
  // The link starts at a, and its forward arrow is what makes lists name the pair as "Ana →
  // Conta". The map is redrawn so that the link counts as visible.
  std::string linkWith(const std::string& to, std::string_view kind, std::vector<TxLine> tx) {
    const std::string id = makeLink(a, to, kind, [&](Link& l) {
                             l.arrow = "fwd";
                             l.tx = std::move(tx);
                           }).id;
    renderAll();
    return id;
  }
  // Without d2 the line falls on a single day; with it, the value is spread over the period
  // between both dates.
  static TxLine line(std::string d, double v, std::optional<std::string> d2 = std::nullopt) {
    return TxLine{.d = std::move(d), .d2 = std::move(d2), .v = v, .h = "PIX RECEBIDO"};
  }
  // A line on the 15th of every month of 2024 to 2026: 36 month buckets.
  std::string monthly() {
    // Months below ten get a leading zero, since a date such as "2024-1-15" would not be read as
    // one.
    std::vector<TxLine> tx;
    for (int y = 2024; y <= 2026; ++y)
      for (int m = 1; m <= 12; ++m) tx.push_back(line(std::to_string(y) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "-15", 100));
    return linkWith(b, "pix", std::move(tx));
  }
  std::string strip() { return fake.html["timeline"]; }
  // The missing attribute alone would also hold before anything is drawn, so the markup must be
  // there too.
  bool shown() { return fake.attrs.count("timeline hidden") == 0 && !strip().empty(); }
  // Needs a timeline already built and held in the state, so tests open the strip before using
  // this or xOf.
  const Timeline& tl() { return *S.tl.data; }
  void open() { click("tl"); }
  // A pointer event on the plot, 1000 px wide from x = 0.
  void plot(std::string type, double x) {
    Event ev;
    ev.type = std::move(type);
    ev.act = "tlPlot";
    ev.target = "tlPlot";
    ev.x = x;
    // The width travels with the event, so the page can turn x into a day without measuring the
    // plot.
    ev.width = 1000;
    ev.pointerId = 1;
    send(ev);
  }
  // The x of a day's start on the plot.
  double xOf(std::string_view iso) { return 1000.0 * (day(iso) - tl().d0()) / (tl().d1() - tl().d0()) + 0.5; }
  // Counts writes of the links' markup since the fake was made; callers compare two readings
  // rather than rely on the total.
  std::size_t mapDraws() {
    std::size_t n = 0;
    for (const auto& p : fake.patches) n += p == "html gLinks";
    return n;
  }
  // An absent bound reads as an empty string, so a failed comparison prints instead of
  // dereferencing nothing.
  std::string from() { return S.filters.from.value_or(""); }
  std::string to() { return S.filters.to.value_or(""); }
};

TEST_F(TimelineTest, PeriodSpreadsOverItsDaysKeepingTheCentavos) {
  // The line of 2028 is there to stretch the span to 863 days, over 123 weeks, which pushes the
  // unit from weeks to months. January 2026 to June 2028 makes the 30 buckets.
  const std::string id = linkWith(b, "pix", {line("2026-01-20", -1000.01, "2026-03-10"), line("2028-06-01", 1)});
  Timeline t = buildTimeline();
  ASSERT_EQ(t.unit, TlUnit::Month);
  EXPECT_EQ(t.b.front().d0, day("2026-01-01"));
  EXPECT_EQ(t.b.size(), 30u);
  // 50 days: 12 in January, 28 in February, 10 in March, by absolute value.
  EXPECT_EQ(t.b[0].total, 24000);
  // At 2000.02 centavos a day the shares are 24000.24, 56000.56 and 20000.20. The first two lose
  // their fractions and the last bucket takes the remaining centavo, so the sum is still 100001.
  EXPECT_EQ(t.b[1].total, 56000);
  EXPECT_EQ(t.b[2].total, 20001);
  EXPECT_EQ(t.b[0].total + t.b[1].total + t.b[2].total, 100001);
  // A period counts as a line in a bucket it crosses, not just in the one where it starts.
  EXPECT_EQ(t.b[1].n, 1);
  EXPECT_EQ(t.b[3].total, 0);
  EXPECT_EQ(t.max, 56000);
  // A period written backwards covers the same days.
  S.P->links.find(id)->tx.push_back(line("2026-04-30", 2, "2026-04-01"));
  t = buildTimeline();
  EXPECT_EQ(t.b[3].total, 200);
  EXPECT_EQ(t.b[3].n, 1);
  EXPECT_EQ(t.b[4].total, 0);
}

TEST_F(TimelineTest, CountsVisibleLinesAndDatedLinksAndNotesTheUndated) {
  linkWith(b, "pix", {line("2026-03-02", 10), line("2026-03-02", 5), TxLine{.v = 7, .h = "sem data"},
                      line("2026-02-30", 3)});  // not a date
  makeLink(a, c, "ted", [](Link& l) {
    l.d1 = "2026-03-05";
    l.val = -200;
  });
  // Neither lines nor dates: it adds nothing to the undated count, which stays at the two lines of
  // the first link.
  makeLink(b, c, "socio");  // no date at all
  const std::string hidden = makeLink(b, c, "saque", [](Link& l) { l.tx = {line("2026-03-03", 99)}; }).id;
  S.filters.kinds.erase("saque");
  // This range excludes both lines of 2 March, yet they must still be in the first bucket, or the
  // brush would erase the very bars it is drawn over.
  S.filters.from = "2026-03-04";  // the date range does not narrow the strip
  renderAll();
  const Timeline t = buildTimeline();
  ASSERT_EQ(t.unit, TlUnit::Day);
  EXPECT_EQ(t.undated, 2u);
  EXPECT_EQ((std::vector<std::string>{t.kinds}), (std::vector<std::string>{"pix", "ted"}));
  ASSERT_EQ(t.b.size(), 4u);
  // The amounts follow the order of t.kinds, here pix then ted: 10 + 5 gives 1500 centavos.
  EXPECT_EQ(t.b[0].kind, (std::vector<long long>{1500, 0}));
  EXPECT_EQ(t.b[0].n, 2);
  // The 99 of 3 March belongs to the kind filtered out, so its day stays in the strip as an empty
  // bucket.
  EXPECT_EQ(t.b[1].total, 0);
  // A link without lines counts by its own date and value, and a negative value by its size: -200
  // gives 20000.
  EXPECT_EQ(t.b[3].kind, (std::vector<long long>{0, 20000}));

  open();
  EXPECT_NE(strip().find("2 lançamentos sem data"), std::string::npos);
  // The escape is a no-break space and takes exactly four hex digits, so the 15 after it is text.
  EXPECT_NE(strip().find("<title>02/03/26 · R$\u00A015,00 · 2 lançamentos</title>"), std::string::npos);
  EXPECT_NE(strip().find("PIX</span>"), std::string::npos);
  EXPECT_NE(strip().find("TED / DOC</span>"), std::string::npos);
}

TEST_F(TimelineTest, ClosedByDefaultAbsentWithoutDatesAndRemembered) {
  EXPECT_FALSE(shown());
  open();  // nothing dated: the button is disabled and nothing opens
  EXPECT_FALSE(shown());
  EXPECT_EQ(fake.attrs.count("tb-tl disabled"), 1u);
  // Dates enable the button but do not open the strip, so the earlier click on the disabled button
  // must not have been remembered.
  monthly();
  EXPECT_EQ(fake.attrs.count("tb-tl disabled"), 0u);
  EXPECT_FALSE(shown());
  open();
  EXPECT_TRUE(shown());
  EXPECT_TRUE(fake.classes["tb-tl on"]);
  EXPECT_TRUE(fake.classes["stage tl-on"]);
  EXPECT_NE(fake.local["cv.ui"].find("\"timeline\":true"), std::string::npos);
  EXPECT_EQ(readUI().timeline, true);
  click("tlClose");
  EXPECT_FALSE(shown());
  // The closed state is stored by leaving the key out, not by writing false.
  EXPECT_EQ(fake.local["cv.ui"].find("timeline"), std::string::npos);
  // The filters tab's display box does the same.
  click("ptab", "filt");
  EXPECT_NE(fake.html["pFilt"].find("data-ui=\"timeline\">Linha do tempo"), std::string::npos);
  Event ev;
  ev.type = "change";
  ev.act = "fUi";
  ev.id = "timeline";
  ev.value = "true";
  send(ev);
  EXPECT_TRUE(shown());
}

TEST_F(TimelineTest, BrushSetsTheDateRangeRedrawingTheMapOncePerFrame) {
  const std::string ab = monthly();
  const std::string ac = linkWith(c, "ted", {line("2025-06-10", 50)});
  open();
  click("ptab", "filt");
  plot("pointerdown", xOf("2026-03-01"));
  // Taken after the press, so that only the moves and the release are counted.
  const std::size_t before = mapDraws();
  plot("pointermove", xOf("2026-03-20"));
  plot("pointermove", xOf("2026-03-31"));
  // Sending settles completions but does not move the clock. The filter already holds the new
  // range, while the redraw of both moves waits for one frame.
  EXPECT_EQ(mapDraws(), before);  // waits for the frame
  EXPECT_EQ(from(), "2026-03-01");
  EXPECT_EQ(to(), "2026-03-31");
  fake.advance(16);
  EXPECT_EQ(mapDraws(), before + 1);
  plot("pointerup", xOf("2026-03-31"));
  // The release redraws at once instead of waiting for a frame.
  EXPECT_EQ(mapDraws(), before + 2);
  fake.advance(100);
  EXPECT_EQ(mapDraws(), before + 2);  // the frame was not also spent
  // The map, the filters tab and the banner show the brushed month.
  EXPECT_TRUE(S.vis.L.count(ab));
  EXPECT_FALSE(S.vis.L.count(ac));
  EXPECT_NE(fake.html["pFilt"].find("id=\"fFrom\" value=\"2026-03-01\""), std::string::npos);
  EXPECT_NE(fake.html["pFilt"].find("id=\"fTo\" value=\"2026-03-31\""), std::string::npos);
  EXPECT_NE(fake.html["banner"].find("01/03/2026 a 31/03/2026 · <button data-act=\"bnFilt\">"), std::string::npos);
  EXPECT_EQ(fake.html["tlPer"], "01/03/2026 a 31/03/2026");
  const std::string left = fake.styles["tlBrush left"];

  // Moved by its body, resized by an edge.
  plot("pointerdown", xOf("2026-03-15"));
  plot("pointermove", xOf("2026-05-15"));
  plot("pointerup", xOf("2026-05-15"));
  EXPECT_EQ(from(), "2026-05-01");
  EXPECT_EQ(to(), "2026-05-31");
  EXPECT_NE(fake.styles["tlBrush left"], left);
  // The range includes its last day, so the right edge is drawn where 1 June begins. Dragging it
  // to 1 July makes that day the new end and leaves the start alone.
  plot("pointerdown", xOf("2026-06-01"));  // the east edge
  plot("pointermove", xOf("2026-07-01"));
  plot("pointerup", xOf("2026-07-01"));
  EXPECT_EQ(from(), "2026-05-01");
  EXPECT_EQ(to(), "2026-07-01");

  // A date typed in the filters tab moves the brush; a double-click clears both.
  Event ev;
  ev.type = "change";
  ev.target = "fTo";
  ev.value = "2026-05-10";
  send(ev);
  // The change event is the only step here: the strip's period text follows the filter without a
  // pointer event.
  EXPECT_EQ(fake.html["tlPer"], "01/05/2026 a 10/05/2026");
  plot("dblclick", xOf("2026-05-05"));
  EXPECT_FALSE(S.filters.from || S.filters.to);
  EXPECT_EQ(fake.attrs.count("tlBrush hidden"), 1u);
  EXPECT_EQ(fake.html["banner"].find("Filtros ativos"), std::string::npos);
  // The banner's way out clears the brush too.
  plot("pointerdown", xOf("2025-01-01"));
  plot("pointermove", xOf("2025-02-01"));
  plot("pointerup", xOf("2025-02-01"));
  // Makes sure that there is a brush to clear, or the checks after the banner click would pass
  // without testing it.
  ASSERT_EQ(from(), "2025-01-01");
  click("bnFilt");
  EXPECT_EQ(fake.attrs.count("tlBrush hidden"), 1u);
  EXPECT_EQ(fake.attrs.count("tlClear disabled"), 1u);
}

// The brush filters the strip's links by their date spans instead of
// recomputing every filter: the sets must be those the full computation gives.
TEST_F(TimelineTest, BrushFilterGivesTheFullFiltersSets) {
  // One link mixes a single day, a period written backwards and an undated line, so its span alone
  // must answer for all three.
  linkWith(b, "pix", {line("2026-03-02", 10), line("2026-05-20", 5, "2026-04-01"), TxLine{.v = 7, .h = "sem data"}});
  linkWith(c, "ted", {line("2026-13-40", 3), line("2026-03-31", 1)});  // a date no calendar has, kept as text
  linkWith(c, "pix", {TxLine{.v = 4, .h = "sem data"}});
  for (auto [d1, d2] : std::vector<std::pair<const char*, const char*>>{
           {"2026-04-10", nullptr}, {nullptr, "2026-02-01"}, {"2026-06-01", "2026-01-01"}, {"", ""}})
    makeLink(b, c, "ted", [&](Link& l) {
      // A null leaves the field unset while "" sets it to an empty text; the filter has to treat
      // links of both sorts as the full computation does.
      if (d1) l.d1 = d1;
      if (d2) l.d2 = d2;
    });
  makeLink(b, c, "saque", [](Link& l) { l.tx = {line("2026-03-03", 99)}; });
  S.filters.kinds.erase("saque");
  renderAll();
  open();
  // Copied before any date range is set. The size check ties one span to each visible link; the
  // link of the erased kind has none.
  const std::vector<LinkSpan> spans = tl().spans;
  ASSERT_EQ(spans.size(), S.vis.L.size());
  struct Range {
    std::optional<std::string> from, to;
  };
  // Undated links stay or go by this flag, so each range is tried with both settings.
  for (bool keepNoDate : {true, false})
    for (const Range& r : {Range{"2026-03-01", "2026-03-31"}, Range{"2026-04-15", std::nullopt},
                           Range{std::nullopt, "2026-02-28"}, Range{"2026-12-01", "2026-12-31"},
                           Range{"2026-01-01", "2026-01-01"}, Range{std::nullopt, std::nullopt}}) {
      S.filters.keepNoDate = keepNoDate;
      S.filters.from = r.from;
      S.filters.to = r.to;
      computeVis();
      // Copied out because the next call overwrites the same sets; the full computation's result
      // is the reference.
      const std::vector<std::string> E(S.vis.E.begin(), S.vis.E.end()), L(S.vis.L.begin(), S.vis.L.end());
      computeVisInRange(spans);
      EXPECT_EQ(std::vector<std::string>(S.vis.E.begin(), S.vis.E.end()), E);
      EXPECT_EQ(std::vector<std::string>(S.vis.L.begin(), S.vis.L.end()), L)
          << r.from.value_or("-") << " " << r.to.value_or("-") << " " << keepNoDate;
    }
}

// A brush move redraws the links; the entities' markup does not change with
// the date range unless their size follows the visible values.
TEST_F(TimelineTest, BrushRedrawsEntitiesOnlyWhenSizedByValue) {
  monthly();
  linkWith(c, "ted", {line("2025-06-10", 50)});
  open();
  auto nodeDraws = [&] {
    std::size_t n = 0;
    for (const auto& p : fake.patches) n += p == "html gNodes";
    return n;
  };
  const std::size_t links = mapDraws(), nodes = nodeDraws();
  plot("pointerdown", xOf("2026-03-01"));
  plot("pointermove", xOf("2026-03-31"));
  plot("pointerup", xOf("2026-03-31"));
  // No frame passes between the move and the release, so the whole gesture costs one redraw.
  EXPECT_EQ(mapDraws(), links + 1);  // at the release
  EXPECT_EQ(nodeDraws(), nodes);
  EXPECT_EQ(S.els.n.size(), 3u);  // still known as drawn: a drag moves them
  // Sizes now depend on the amounts in range, so the next brush must redraw the entities as well.
  S.ui.sizeByVol = true;
  plot("pointerdown", xOf("2025-06-01"));
  plot("pointermove", xOf("2025-06-30"));
  plot("pointerup", xOf("2025-06-30"));
  EXPECT_EQ(nodeDraws(), nodes + 1);
}

TEST_F(TimelineTest, PlayStepsEveryEightHundredMillisecondsAndStopsAtTheEnd) {
  monthly();
  open();
  S.filters.from = "2026-09-01";
  S.filters.to = "2026-09-30";
  renderAll();
  click("tlPlay");
  EXPECT_TRUE(S.tl.playing);
  EXPECT_NE(strip().find("❚❚ Pausar"), std::string::npos);
  fake.advance(799);
  EXPECT_EQ(from(), "2026-09-01");
  fake.advance(1);
  EXPECT_EQ(from(), "2026-10-01");
  // A window of whole months moves by calendar month and takes the new month's length: 1 to 30
  // September becomes 1 to 31 October, then 1 to 30 November.
  EXPECT_EQ(to(), "2026-10-31");
  fake.advance(800);
  EXPECT_EQ(to(), "2026-11-30");
  fake.advance(800);
  EXPECT_EQ(from(), "2026-12-01");
  EXPECT_EQ(to(), "2026-12-31");
  EXPECT_FALSE(S.tl.playing);  // the window reached the end
  fake.advance(5000);
  EXPECT_EQ(from(), "2026-12-01");
  EXPECT_NE(strip().find("▶ Reproduzir"), std::string::npos);

  // From the end, play starts over at the beginning with a window of the
  // brushed width, stepping by the chosen size.
  Event step;
  step.type = "change";
  step.act = "tlStep";
  // A step of a week moves both ends by seven days and keeps the 31-day width: 1 to 31 January
  // becomes 8 January to 7 February.
  step.value = "semana";
  send(step);
  click("tlPlay");
  // The first window is shown at the click itself; the 800 ms wait applies to the steps after it.
  EXPECT_EQ(from(), "2024-01-01");
  EXPECT_EQ(to(), "2024-01-31");
  fake.advance(800);
  EXPECT_EQ(from(), "2024-01-08");
  EXPECT_EQ(to(), "2024-02-07");
  click("tlPlay");  // pause
  fake.advance(1600);
  EXPECT_EQ(from(), "2024-01-08");
}

TEST_F(TimelineTest, PlayStopsWhenSomethingElseChangesTheMap) {
  struct Case {
    const char* what;
    std::function<void(TimelineTest&)> act;
  };
  // Each action receives the fixture as an argument, so the table can be made of lambdas without
  // captures.
  const Case cases[] = {
      {"another filter", [](TimelineTest& t) {
         Event ev;
         ev.type = "change";
         ev.act = "fGrade";
         ev.id = "poss";
         ev.value = "false";
         t.send(ev);
       }},
      {"the date typed", [](TimelineTest& t) {
         Event ev;
         ev.type = "change";
         ev.target = "fFrom";
         ev.value = "2024-01-01";
         t.send(ev);
       }},
      {"undo", [](TimelineTest& t) { t.key("z", true); }},
      {"another project", [](TimelineTest& t) {
         Project copy = *S.P;  // as dated as the one open
         copy.id = "p2";
         t.fake.store["p2"] = saveProject(copy);
         openProject("p2");
         t.fake.settle();
       }},
  };
  monthly();
  open();
  for (const Case& c : cases) {
    // An empty change gives the undo case a step to take back while the dated links stay as they
    // are. The range is cleared so that each case plays from the start.
    mutate([] {});  // something to undo
    S.filters.from.reset();
    S.filters.to.reset();
    renderAll();
    click("tlPlay");
    fake.advance(800);
    ASSERT_TRUE(S.tl.playing) << c.what;
    c.act(*this);
    // Read after the action, since a typed date moves the start by itself; what matters is that
    // the 2400 ms after it, time for three steps, change nothing.
    const std::string at = from();
    fake.advance(2400);
    EXPECT_FALSE(S.tl.playing) << c.what;
    EXPECT_EQ(from(), at) << c.what;
  }
}

TEST_F(TimelineTest, ReducedMotionStepsOnlyOnClick) {
  fake.media["(prefers-reduced-motion: reduce)"] = true;
  monthly();
  open();
  EXPECT_NE(strip().find("▶ Avançar"), std::string::npos);
  click("tlPlay");
  // With no brush, the first click shows the first month bucket; each further click moves one
  // month, here to the 29 days of February 2024.
  EXPECT_EQ(from(), "2024-01-01");
  EXPECT_EQ(to(), "2024-01-31");
  fake.advance(5000);
  EXPECT_EQ(from(), "2024-01-01");
  // Nothing is left waiting, which shows that no step was scheduled, not merely that one had no
  // effect.
  EXPECT_EQ(fake.pendingTimers(), 0u);
  click("tlPlay");
  EXPECT_EQ(from(), "2024-02-01");
  EXPECT_EQ(to(), "2024-02-29");
}

TEST_F(TimelineTest, SelectionOverlayAndTheLinesOfABar) {
  const std::string ab = linkWith(b, "pix", {line("2026-03-02", 10), line("2026-03-04", 30)});
  const std::string cb = makeLink(c, b, "ted", [](Link& l) { l.tx = {line("2026-03-02", 5)}; }).id;
  renderAll();
  open();
  // Selections carry a prefix, "e:" for entities and "l:" for links. Selecting the entity
  // highlights the amounts of its links: 5 on 2 March gives 500 centavos in the first bucket.
  select({"e:" + c});
  ASSERT_EQ(tl().b.size(), 3u);
  EXPECT_EQ(tl().b[0].sel, 500);
  EXPECT_EQ(tl().b[2].sel, 0);
  select({"l:" + ab});
  EXPECT_EQ(tl().b[0].sel, 1000);
  EXPECT_EQ(tl().b[2].sel, 3000);
  EXPECT_NE(strip().find("seleção: R$\u00A030,00"), std::string::npos);

  // A click (no drag) on the first bar lists its two lines, by date.
  const std::string plotBefore = strip();
  // Three days share the 1000 px, so x = 10 lies in the first bar, and pressing and releasing at
  // the same place counts as a click.
  plot("pointerdown", 10);
  plot("pointerup", 10);
  EXPECT_EQ(strip(), plotBefore);  // the plot stays for a double-click's second press
  const std::string list = fake.html["tlList"];
  EXPECT_EQ(fake.attrs.count("tlList hidden"), 0u);
  EXPECT_NE(list.find("<b>02/03/26</b><span class=\"fine\">2 lançamentos · R$\u00A015,00"), std::string::npos);
  EXPECT_NE(list.find("data-act=\"tlLine\" data-id=\"" + cb + "\""), std::string::npos);
  EXPECT_NE(list.find("Ana → Conta"), std::string::npos);
  EXPECT_FALSE(S.filters.from);  // a click sets no range
  click("tlLine", cb);
  // Choosing a line replaces the earlier selection of the other link instead of adding to it.
  EXPECT_EQ(S.sel.size(), 1u);
  EXPECT_TRUE(S.sel.count("l:" + cb));
  EXPECT_NE(strip().find("<div class=\"tllist\" id=\"tlList\"><div class=\"tlhead\">"), std::string::npos);  // stays
  click("tlListX");
  EXPECT_EQ(fake.attrs.count("tlList hidden"), 1u);
}

TEST_F(TimelineTest, ExportsOfferTheStripAndTheReportCarriesIt) {
  monthly();
  exportDlg();
  EXPECT_EQ(fake.html["mcard"].find("xTlSvg"), std::string::npos);  // closed: not offered
  closeModal();
  open();
  S.filters.from = "2026-03-01";
  S.filters.to = "2026-03-31";
  renderAll();
  exportDlg();
  ASSERT_NE(fake.html["mcard"].find("data-act=\"xTlSvg\""), std::string::npos);
  click("xTlSvg");
  ASSERT_EQ(fake.downloads.size(), 1u);
  // This refers into the list of downloads, so it is read before the report adds another entry,
  // which may move the elements.
  const std::string& svg = fake.downloads[0].bytes;
  EXPECT_EQ(fake.downloads[0].mime, "image/svg+xml");
  EXPECT_NE(fake.downloads[0].name.find("_linha_do_tempo_"), std::string::npos);
  EXPECT_NE(svg.find("Linha do tempo · valor por mês · período 01/03/2026 a 31/03/2026"), std::string::npos);
  // A file opened by itself has no page stylesheet to resolve custom properties, so colours must
  // be written out.
  EXPECT_EQ(svg.find("var(--"), std::string::npos);  // export palette only

  // Set before the export, which asks for two images, the map and the strip. The reply has the
  // size asked for, so the package check sees images that match their request.
  fake.onSvgToPng = [](std::string_view, int w, int h) { return Reply{true, test::solidPng(w, h), {}}; };
  exportDOCX(false);
  fake.settle();
  ASSERT_EQ(fake.downloads.size(), 2u);
  const std::string& docx = fake.downloads[1].bytes;
  EXPECT_EQ(test::checkDocx(docx), std::vector<std::string>{});
  std::vector<std::string> problems;
  auto parts = test::unzipAll(docx, problems);
  EXPECT_EQ(fake.pngAsks.size(), 2u);
  EXPECT_EQ(parts.count("word/media/linha_do_tempo.png"), 1u);
  const std::string& doc = parts["word/document.xml"];
  const auto map = doc.find("r:embed=\"rIdImg\""), strip = doc.find("r:embed=\"rIdTl\"");
  // npos is the largest value, so a missing strip would pass the first comparison below; this
  // stops the test before that.
  ASSERT_NE(strip, std::string::npos);
  EXPECT_LT(map, strip);
  EXPECT_LT(strip, doc.find("2. Graus de vínculo"));
}

}  // namespace
}  // namespace cv
