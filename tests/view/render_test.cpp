/*
 * Drives the map's drawing on a fake host: full renders, moves, zooming, fitting, centring and
 * animation. Tests build a project in the global state S, call the functions the page would call,
 * and read what the host recorded as layer HTML, attributes, classes and an ordered list of
 * patches. A full render comes first where a test moves things, because renderPos patches the
 * elements remembered in S.els. Time is the fake's clock, so delays and animation frames happen
 * only when a test advances it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/save.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "layout/force.hpp"
#include "view/render.hpp"

namespace cv {
namespace {

// Unless a test sets another size, the surface is 1200 × 800 and the view starts at zoom 1 with
// the world's origin in the top left corner. The expected centres of 600, 400 come from that.
struct RenderTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override {
    setHost(&fake);
    S = State{};
    S.P = std::make_shared<Project>(newProject("Caso Ômega"));
    S.filters = defFilters();
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
  // Coordinates may be left empty, which marks an entity as not yet placed; ensurePositions is
  // tested with such entities. The label and code are made from the id, so drawn texts differ
  // between entities.
  Entity& ent(const std::string& id, std::optional<double> x, std::optional<double> y) {
    Entity e;
    e.id = id;
    e.t = "pessoa";
    e.label = "Nome " + id;
    e.code = "P-" + id;
    e.x = x;
    e.y = y;
    return S.P->ents.insert(id, std::move(e));
  }
  // Makes a plain forward transfer; tests change its kind, grade, value or label through the
  // returned reference before they render.
  Link& link(const std::string& id, const std::string& a, const std::string& b) {
    Link l;
    l.id = id;
    l.a = a;
    l.b = b;
    l.k = "transf";
    l.arrow = "fwd";
    return S.P->links.insert(id, std::move(l));
  }
  // Where a world point appears on the surface.
  Pt screen(double wx, double wy) const {
    // Gives surface coordinates, without the surface's own place in the page. Zoom and toWorld
    // take page coordinates instead, so the two differ when the box in fake.sizes has an offset.
    return {S.view.x + S.view.k * wx, S.view.y + S.view.k * wy};
  }
  // Separates an attribute that is absent, "(none)", from one written as empty text. A boolean
  // attribute such as hidden is on when its value is "", so a plain empty default would confuse
  // the two.
  std::string attr(const std::string& key) const {
    auto it = fake.attrs.find(key);
    return it == fake.attrs.end() ? "(none)" : it->second;
  }
  bool cls(const std::string& key) const {
    // A class nobody has set reads as off, the same as one that was switched off.
    auto it = fake.classes.find(key);
    return it != fake.classes.end() && it->second;
  }
  std::size_t patchesLike(std::string_view prefix) const {
    std::size_t n = 0;
    // Adds a truth value for each patch, so the sum is the number of patches that begin with the
    // prefix.
    for (const auto& p : fake.patches) n += p.starts_with(prefix);
    return n;
  }
};

// Renders without calling computeVis first, so renderAll has to bring visibility up to date
// itself. Taking "coinc" out of the grades hides the link ca but none of the entities.
TEST_F(RenderTest, FullRenderDrawsVisibleElementsAndRemembersThem) {
  ent("a", 0, 0);
  ent("b", 200, 0);
  ent("c", 0, 200);
  link("ab", "a", "b").k = "outro";  // no text at all
  link("bc", "b", "c").lab = "Aluguel";
  link("ca", "c", "a").g = "coinc";
  S.filters.grades.erase("coinc");
  renderAll();

  const std::string& links = fake.html.at("gLinks");
  EXPECT_LT(links.find("data-id=\"ab\""), links.find("data-id=\"bc\""));
  EXPECT_EQ(links.find("data-id=\"ca\""), std::string::npos);
  EXPECT_EQ((std::vector<std::string>(S.els.n.begin(), S.els.n.end())),
            (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(S.els.ld.size(), 2u);
  EXPECT_EQ(S.els.ld[1].id, "bc");
  EXPECT_TRUE(S.els.ld[1].tx);
  EXPECT_FALSE(S.els.ld[0].tx);
  // S.els.at lists, for an entity, the positions in S.els.ld of the links that touch it. Entity b
  // is an end of ab and bc, hence 0 and 1; a move finds its links this way without going through
  // all of them.
  EXPECT_EQ(S.els.at.at("b"), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(attr("emptyHint hidden"), "");
  EXPECT_EQ(fake.values.at("projTitle"), "Caso Ômega");
}

TEST_F(RenderTest, EmptyProjectShowsTheHint) {
  renderAll();
  EXPECT_EQ(fake.html.at("gNodes"), "");
  EXPECT_EQ(attr("emptyHint hidden"), "(none)");
  ent("a", 0, 0);
  renderAll();
  EXPECT_EQ(attr("emptyHint hidden"), "");
}

// Off the path, c and the link bc are dimmed although bc touches b, which is on it: a link counts
// by its own id and not by its ends.
TEST_F(RenderTest, PathAndMoneyDimWhatIsOffThem) {
  ent("a", 0, 0);
  ent("b", 200, 0);
  ent("c", 0, 200);
  link("ab", "a", "b");
  link("bc", "b", "c");
  S.path = PathShown{.hops = {{"a", "b", "ab"}}, .E = {"a", "b"}, .L = {"ab"}, .a = "a", .b = "b"};
  renderAll();
  EXPECT_NE(fake.html.at("gNodes").find("<g class=\"n dim\" data-id=\"c\""), std::string::npos);
  EXPECT_NE(fake.html.at("gNodes").find("<g class=\"n\" data-id=\"a\""), std::string::npos);
  EXPECT_NE(fake.html.at("gLinks").find("<g class=\"l dim\" data-id=\"bc\""), std::string::npos);

  // The shown path goes first, so that the classes checked next come from the money trace alone.
  S.path.reset();
  S.money = MoneyPath{.seeds = {"a"}, .E = {"a", "b"}};
  S.money->opt.mf.only = false;
  S.money->L.insert("ab", {"out", 1});
  renderAll();
  const std::string& nodes = fake.html.at("gNodes");
  EXPECT_NE(nodes.find("<g class=\"n mf-node mf-seed\" data-id=\"a\""), std::string::npos);
  EXPECT_NE(nodes.find("<g class=\"n mf-node\" data-id=\"b\""), std::string::npos);
  EXPECT_NE(nodes.find("<g class=\"n dim\" data-id=\"c\""), std::string::npos);
  EXPECT_NE(fake.html.at("gLinks").find("<g class=\"l mf-out\" data-id=\"ab\""), std::string::npos);
  // Shown alone, nothing else is drawn to dim.
  S.money->opt.mf.only = true;
  renderAll();
  EXPECT_EQ(fake.html.at("gNodes").find("data-id=\"c\""), std::string::npos);
  EXPECT_EQ(fake.html.at("gNodes").find("dim"), std::string::npos);
}

TEST_F(RenderTest, SelectedEntityFadesTheUnrelated) {
  ent("a", 0, 0);
  ent("b", 200, 0);
  ent("c", 0, 200);
  link("ab", "a", "b");
  link("bc", "b", "c");
  S.sel.insert("e:a");
  renderAll();
  // The selection is part of the markup, while "rel" and "fade" are set as classes on elements
  // already drawn. The link bc fades even though b is related, since it does not touch the
  // selected a.
  EXPECT_TRUE(cls("gNodes/b rel"));
  EXPECT_TRUE(cls("gNodes/c fade"));
  EXPECT_TRUE(cls("gLinks/bc fade"));
  EXPECT_NE(fake.html.at("gNodes").find("<g class=\"n sel\" data-id=\"a\""), std::string::npos);
}

// Needs the full render before it, then clears the patches so that only the move is counted.
// Entity a has two links, while cd touches neither of them nor a and must stay as drawn.
TEST_F(RenderTest, MovingAnEntityTouchesOnlyItsNodeAndLinks) {
  ent("a", 0, 0);
  ent("b", 200, 0);
  ent("c", 0, 200);
  ent("d", 400, 400);
  link("ab", "a", "b").val = 1234.56;
  link("cd", "c", "d");
  link("ac", "a", "c").tx = {TxLine{.d = "2025-03-01", .v = 10, .h = "PIX RECEBIDO"}};
  renderAll();
  const std::string linksBefore = fake.html.at("gLinks");
  fake.patches.clear();

  S.P->ents.find("a")->x = 100.25;
  S.P->ents.find("a")->y = -50;
  renderPos({"a"});
  // One batch per layer.
  EXPECT_EQ(fake.patches, (std::vector<std::string>{"attrs gNodes", "attrs gLinks"}));
  EXPECT_EQ(attr("gNodes/a transform"), "translate(100.3,-50.0)");
  EXPECT_EQ(attr("gNodes/b transform"), "(none)");
  // The link's paths follow; its text moves to the new label point.
  const LinkGeom g = linkGeom(*S.P->links.find("ab"));
  // The number after the link's id is the child's place in its group: 0 the wide pointer path, 1
  // the line, 2 the arrow, 3 the text and 4 the detail text. Changing the order in linkMarkup
  // breaks these moves.
  EXPECT_EQ(attr("gLinks/ab/0 d"), g.d);
  EXPECT_EQ(attr("gLinks/ab/1 d"), g.d);
  EXPECT_EQ(attr("gLinks/ab/2 d"), g.arr);
  // The label point is midway between a at (100.25, -50) and b at (200, 0): x = 150.125, written
  // 150.1, and y = -25, less the 4 units the text stands above the line, -29.
  EXPECT_EQ(attr("gLinks/ab/3 x"), "150.1");
  EXPECT_EQ(attr("gLinks/ab/3 y"), "-29.0");
  // The detail text sits 12 units under the main text.
  EXPECT_EQ(attr("gLinks/ac/4 y"), [&] {
    std::string y;
    // Written with one decimal like the attribute itself, so that the texts can be compared
    // without floating-point remainders.
    fixedTo(y, std::stod(attr("gLinks/ac/3 y")) + 12, 1);
    return y;
  }());
  EXPECT_EQ(attr("gLinks/cd/0 d"), "(none)");
  // Texts are not rebuilt by a move.
  EXPECT_EQ(fake.html.at("gLinks"), linksBefore);

  // Without ids, everything drawn moves.
  fake.attrs.clear();
  renderPos();
  EXPECT_NE(attr("gNodes/d transform"), "(none)");
  EXPECT_NE(attr("gLinks/cd/1 d"), "(none)");
}

// A coordinate that is not a number counts as unplaced, even with a valid y beside it. New
// entities go 110 to 170 from a placed neighbour: near enough to belong to it, too far to cover
// it.
TEST_F(RenderTest, UnplacedEntitiesAreSetNearANeighbourOrTheCentre) {
  ent("placed", 1000, 1000);
  ent("new", std::nullopt, std::nullopt);
  ent("lonely", std::nullopt, std::nullopt);
  ent("nan", std::nan(""), 5);
  link("l", "new", "placed");
  link("m", "nan", "new");
  // The result tells whether anything was placed. The second call must return false, which also
  // shows that each entity got real coordinates the first time.
  EXPECT_TRUE(ensurePositions());
  const Entity& n = *S.P->ents.find("new");
  const double dn = std::hypot(*n.x - 1000, *n.y - 1000);
  EXPECT_GE(dn, 110);
  EXPECT_LE(dn, 170);
  // A neighbour placed earlier in the same pass counts.
  const Entity& nan = *S.P->ents.find("nan");
  const double dnan = std::hypot(*nan.x - *n.x, *nan.y - *n.y);
  EXPECT_GE(dnan, 110);
  EXPECT_LE(dnan, 170);
  // Alone: within 160 of the view's centre (600, 400 on a 1200 × 800 surface).
  const Entity& l = *S.P->ents.find("lonely");
  EXPECT_LE(std::hypot(*l.x - 600, *l.y - 400), 160);
  EXPECT_FALSE(ensurePositions());
}

TEST_F(RenderTest, ZoomStopsAtItsLimitsAndKeepsThePointUnderTheCursor) {
  fake.sizes["svg"] = {1000, 600, 200, 50};
  S.view = {10, 20, 1};
  const Pt before = toWorld(500, 300);
  zoomAt(1.25, Pt{500, 300});
  const Pt after = toWorld(500, 300);
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9);
  // The page point (500, 300) is (300, 250) on a surface that starts at (200, 50). Keeping it
  // still gives x = 300 - (300 - 10) × 1.25 = -62.5 and y = 250 - (250 - 20) × 1.25 = -37.5.
  EXPECT_EQ(attr("vp transform"), "translate(-62.5,-37.5) scale(1.25)");

  for (int i = 0; i < 30; ++i) zoomAt(1.25);
  // Compared exactly: the zoom is set to the limit itself and not left near it. From 1.25 the
  // seventh step would pass 4, so the later ones must change nothing.
  EXPECT_EQ(S.view.k, 4);
  EXPECT_EQ(fake.html.at("zoomPct"), "400%");
  for (int i = 0; i < 40; ++i) zoomAt(0.8);
  EXPECT_EQ(S.view.k, 0.08);
  EXPECT_EQ(fake.html.at("zoomPct"), "8%");
  // The surface's centre is the world point at its middle.
  const Pt c = viewCenter();
  // The middle of a 1000 × 600 surface is (500, 300) in its own coordinates; its offset in the
  // page plays no part here.
  EXPECT_NEAR(screen(c.x, c.y).x, 500, 1e-9);
  EXPECT_NEAR(screen(c.x, c.y).y, 300, 1e-9);
}

// Writing waits for 800 ms without a view change. The zoom at 500 starts the wait again, so
// nothing is stored 799 ms after it and the write comes one millisecond later.
TEST_F(RenderTest, TheViewIsWrittenAfterCalm) {
  ent("a", 0, 0);
  zoomAt(1.25);
  fake.advance(500);
  zoomAt(1.25);
  fake.advance(799);
  EXPECT_FALSE(S.memStore.find(S.P->id));
  fake.advance(1);
  const std::string* stored = S.memStore.find(S.P->id);
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->find("\"view\":{\"x\":"), std::string::npos);
  ASSERT_TRUE(S.P->view);
  // Two steps of 1.25 give 1.5625, so one write holds the outcome of both.
  EXPECT_EQ(S.P->view->k, 1.5625);

  // A change saved after the view moved writes the view with it, once.
  DB::open([](bool) {});
  fake.settle();
  int puts = 0;
  fake.onDbPut = [&](std::string_view) { ++puts; };
  zoomAt(1.25);
  ent("b", 300, 0);
  save();
  fake.advance(2000);
  // The waiting view write and the requested save must end in a single put, which holds the new
  // entity and the third zoom step, 1.25³ = 1.953125.
  EXPECT_EQ(puts, 1);
  EXPECT_EQ(loadProject(fake.store[S.P->id])->view->k, 1.953125);
}

TEST_F(RenderTest, FitFramesTheEntitiesClearOfTheToolbar) {
  ent("a", 100, 40);
  // Without ids, fit works on the visible entities, so visibility has to be worked out first.
  // Given ids, as further down, it takes those directly.
  computeVis();
  fit();
  // One entity: never closer than 1.6, its box's middle 25 px above centre.
  EXPECT_EQ(S.view.k, 1.6);
  const auto b = bounds({"a"});
  ASSERT_TRUE(b);
  // The box leaves room for texts around a node of radius 21: 60 more to the sides and 40 more
  // below. For a at (100, 40) the left edge is 19 and the bottom edge 101.
  EXPECT_EQ(b->x1, 100 - 21 - 60);
  EXPECT_EQ(b->y2, 40 + 21 + 40);
  const Pt mid = screen((b->x1 + b->x2) / 2, (b->y1 + b->y2) / 2);
  EXPECT_NEAR(mid.x, 600, 1e-9);
  EXPECT_NEAR(mid.y, 400 - 25, 1e-9);
  EXPECT_EQ(fake.pendingTimers(), 1u);  // the view is written soon

  // A wide map: the width decides.
  ent("b", 5100, 40);
  fit({"a", "b"});
  // The box is 5000 + 2 × 81 = 5162 wide and 60 pixels of the surface stay free, so the zoom is
  // 1140 / 5162, about 0.22.
  EXPECT_NEAR(S.view.k, (1200 - 60) / (5100.0 - 100 + 2 * 81), 1e-12);

  // Nothing to fit: zoom 1, the world origin in the middle, nothing written.
  fake.advance(1000);
  S.filters.types.clear();
  computeVis();
  fit();
  EXPECT_EQ(S.view.x, 600);
  EXPECT_EQ(S.view.y, 400);
  EXPECT_EQ(S.view.k, 1);
  EXPECT_EQ(fake.pendingTimers(), 0u);
  EXPECT_FALSE(bounds({"nobody"}));
}

// The second argument is a lower limit, not a target: 0.5 is raised to 0.8, but asking for 0.3 at
// 0.8 leaves the zoom alone. An unknown id does not change it either.
TEST_F(RenderTest, CenterOnRaisesTheZoomToAMinimum) {
  ent("a", 100, 50);
  S.view = {0, 0, 0.5};
  centerOn("a", 0.8);
  EXPECT_EQ(S.view.k, 0.8);
  EXPECT_EQ(screen(100, 50).x, 600);
  EXPECT_EQ(screen(100, 50).y, 400);
  centerOn("a", 0.3);
  EXPECT_EQ(S.view.k, 0.8);
  centerOn("nobody");
  EXPECT_EQ(S.view.k, 0.8);
}

// Detail drops only above 150 entities in the project, whatever the filters show. The second level
// is added to the first, so at 0.2 both classes are on, and zooming back in to 0.5 must take both
// away.
TEST_F(RenderTest, LevelOfDetailOnlyOnBigMaps) {
  for (int i = 0; i < 150; ++i) ent("e" + std::to_string(i), i, 0);
  struct Case {
    double k;
    bool lod1, lod2;
  };
  auto check = [&](std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.k);
      S.view.k = c.k;
      applyView();
      EXPECT_EQ(cls("svg lod1"), c.lod1);
      EXPECT_EQ(cls("svg lod2"), c.lod2);
    }
  };
  check({{0.3, false, false}, {0.2, false, false}});
  ent("one-more", 0, 0);  // 151, counting the hidden ones too
  S.filters.types.clear();
  check({{1, false, false}, {0.45, false, false}, {0.3, true, false}, {0.22, true, false},
         {0.2, true, true}, {0.5, false, false}});
}

TEST_F(RenderTest, AnimationEasesOutThenSavesAndFits) {
  ent("a", 0, 0);
  ent("b", 1000, 0);
  link("ab", "a", "b");
  renderAll();
  layoutForce(true);  // a running force layout gives way to the animation
  ASSERT_TRUE(S.sim);
  // Brings the clock to 14, so that the frame at half time falls on 14 + 210 = 224.
  fake.advance(14 - fake.clock);
  // The force layout may already have moved a; the expected half-way values need it to start from
  // the origin.
  S.P->ents.find("a")->x = 0;
  S.P->ents.find("a")->y = 0;
  animateTo({{"a", {400, 800}}, {"nobody", {1, 1}}});
  EXPECT_FALSE(S.sim);
  fake.advance(210);  // a frame at exactly half time
  const Entity& a = *S.P->ents.find("a");
  // At half of the time an ease-out by the cube has covered 1 - 0.5³ = 0.875 of the way, so a is
  // at (350, 700). The unknown id in the targets is passed over.
  EXPECT_DOUBLE_EQ(*a.x, 400 * 0.875);
  EXPECT_DOUBLE_EQ(*a.y, 800 * 0.875);
  EXPECT_NE(attr("gNodes/a transform"), "(none)");
  EXPECT_FALSE(S.saveNow);

  // A second animation replaces the first.
  animateTo({{"a", {0, 0}}}, 100);
  fake.advance(120);
  EXPECT_EQ(*a.x, 0);
  EXPECT_EQ(*a.y, 0);
  EXPECT_FALSE(S.anim);
  EXPECT_TRUE(S.saveNow);  // a save was requested
  // The two entities are 1000 apart again, so the width allows 1140 / 1162, about 0.98, and the
  // upper limit of 1.6 does not come into play.
  EXPECT_EQ(S.view.k, std::min(1.6, (1200 - 60) / (1000.0 + 2 * 81)));  // and the map fitted
}

// The picture's CSS transform: translate(Xpx,Ypx) scale(S).
struct Moved {
  // A point p on the painted surface appears at s × p + t. These three numbers are all a test
  // needs to follow a painted point to its place on screen.
  double tx = 0, ty = 0, s = 0;
};
Moved moved(const std::string& css) {
  Moved m;
  EXPECT_EQ(std::sscanf(css.c_str(), "translate(%lfpx,%lfpx) scale(%lf)", &m.tx, &m.ty, &m.s), 3) << css;
  return m;
}

// Writes the numbers with numText, so the result can be compared with the drawn attribute as text.
std::string vpOf(const View& v) {
  return "translate(" + numText(v.x) + "," + numText(v.y) + ") scale(" + numText(v.k) + ")";
}

TEST_F(RenderTest, LargeMapsZoomAsOnePictureAndApplyTheViewAfterCalm) {
  // Lowers the number of entities from which zooming moves the picture to 100. The 160 made here
  // pass it, and also the 150 above which levels of detail apply.
  fake.local["cv.glide"] = "100";
  for (int i = 0; i < 160; ++i) ent("e" + std::to_string(i), i * 10, i * 5);
  renderAll();
  const StageSize box{1000, 600, 200, 50};
  fake.sizes["svg"] = box;
  S.view = {10, 20, 0.5};
  applyView();
  EXPECT_TRUE(cls("svg glide"));
  const View painted = S.view;
  // The two steps lead from 0.5 to 0.4 and then 0.36. The second comes after 100 ms, inside the
  // calm of 150, so it has to start the wait again.
  zoomAt(0.8, Pt{500, 300});
  fake.advance(100);
  zoomAt(0.9, Pt{700, 400});  // to 0.36, across the first level of detail
  EXPECT_EQ(attr("vp transform"), vpOf(painted));
  EXPECT_FALSE(cls("svg lod1"));  // the picture keeps the detail it was painted with
  EXPECT_EQ(fake.html.at("zoomPct"), "36%");

  // Every painted point is shown where the exact view will draw it.
  const Moved m = moved(fake.layers.at("svg"));
  for (const Pt w : {Pt{0, 0}, Pt{1590, 795}, Pt{-300, 40}}) {
    const double px = painted.x + painted.k * w.x, py = painted.y + painted.k * w.y;
    EXPECT_NEAR(m.s * px + m.tx, screen(w.x, w.y).x, 1e-9);
    EXPECT_NEAR(m.s * py + m.ty, screen(w.x, w.y).y, 1e-9);
  }
  // The surface's box as the browser reports it moves with the picture; the
  // world under a client point does not.
  const Pt under = toWorld(700, 400);
  fake.sizes["svg"] = {box.w, box.h, box.x + m.tx, box.y + m.ty};
  EXPECT_NEAR(toWorld(700, 400).x, under.x, 1e-9);
  EXPECT_NEAR(toWorld(700, 400).y, under.y, 1e-9);
  EXPECT_NEAR(toWorld(700, 400).x, (700 - box.x - S.view.x) / S.view.k, 1e-9);
  fake.sizes["svg"] = box;

  fake.advance(149);
  EXPECT_EQ(attr("vp transform"), vpOf(painted));
  fake.advance(1);
  EXPECT_EQ(attr("vp transform"), vpOf(S.view));
  EXPECT_EQ(fake.layers.at("svg"), "");
  EXPECT_TRUE(cls("svg lod1"));
  // One write is from applyView before the zooms and one from the commit; the two zoom steps in
  // between write none.
  EXPECT_EQ(patchesLike("attr vp transform"), 2u);  // painted once, committed once
}

TEST_F(RenderTest, TheMovedPictureIsForMapsOfManyDrawnEntities) {
  struct Case {
    const char* knob;  // local storage "cv.glide"
    std::size_t ents;
    bool glides;
  };
  // Each number is tested just below and at its limit, which itself counts as enough. A setting
  // that is not a number is ignored and kGlideMin applies.
  for (const Case& c : {Case{nullptr, kGlideMin - 1, false}, Case{nullptr, kGlideMin, true},
                        Case{"50", 49, false}, Case{"50", 50, true}, Case{"muitos", kGlideMin - 1, false}}) {
    SCOPED_TRACE(std::to_string(c.ents) + " " + (c.knob ? c.knob : "-"));
    fake.local.clear();
    if (c.knob) fake.local["cv.glide"] = c.knob;
    S.P->ents.clear();
    for (std::size_t i = 0; i < c.ents; ++i) ent("e" + std::to_string(i), i, 0);
    renderAll();
    S.view = {};
    applyView();
    fake.patches.clear();
    zoomAt(1.25);
    // Directly after a zoom the drawn transform equals the new view only when the map is redrawn
    // at once; with a moved picture it lags until the calm is over.
    EXPECT_EQ(attr("vp transform") == vpOf(S.view), !c.glides);
    EXPECT_EQ(patchesLike("layer svg"), c.glides ? 1u : 0u);
    EXPECT_EQ(cls("svg glide"), c.glides);
    fake.advance(1000);
    EXPECT_EQ(attr("vp transform"), vpOf(S.view));
  }
}

TEST_F(RenderTest, FitCentreAndAnimationFirstReplaceAMovedPicture) {
  // With the limit at 1, even this map of two entities zooms by moving the picture.
  fake.local["cv.glide"] = "1";
  ent("a", 100, 50);
  ent("b", 400, 300);
  renderAll();
  const std::pair<const char*, std::function<void()>> ops[] = {
      {"fit", [] { fit(); }},
      {"centerOn", [] { centerOn("a"); }},
      {"animateTo", [] { animateTo({{"a", {0, 0}}}, 100); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    S.view = {0, 0, 1};
    applyView();
    zoomAt(2);
    ASSERT_NE(fake.layers.at("svg"), "");
    op();
    EXPECT_EQ(fake.layers.at("svg"), "");
    // The operation has to clear the picture's transform and write the true view together. Doing
    // only one would apply the zoom twice or not at all.
    EXPECT_EQ(attr("vp transform"), vpOf(S.view));
    fake.patches.clear();
    fake.advance(150);  // the calm after the zoom applies nothing more
    EXPECT_EQ(patchesLike("layer svg"), 0u);
    // Lets remaining timers and the animation run out, so that none of them fires during the next
    // operation.
    fake.advance(1000);
  }
}

}  // namespace
}  // namespace cv
