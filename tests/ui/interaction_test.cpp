/*
 * Drives the map with pointer, wheel and key events and checks the selection, the positions, the
 * view and what was sent to the page. The tests make entities at known places, send events with
 * at(), key() or click(), and let fake time pass where saving or redrawing waits for a timer.
 * Until a test changes the view, screen and map coordinates are the same. With cv.glide set to 1 a
 * pan or zoom moves the drawn picture as a layer, and the exact view is applied to the drawing
 * after a pause or at the release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/selection.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "map_fixture.hpp"
#include "ui/dialogs.hpp"
#include "ui/editing.hpp"

namespace cv {
namespace {

using InteractionTest = MapTest;

// Everything a key or a gesture may change.
std::string fingerprint() {
  // Joined into one string so that before and after can be compared at once. The history is left
  // out: a key that changed just the undo or redo stack would go unnoticed here.
  std::string s = saveProject(*S.P);
  for (const auto& k : S.sel) s += " " + k;
  s += S.anon ? " anon" : "";
  s += S.linkMode ? " linking" : "";
  s += S.overlay.modalOpen ? " dialog" : "";
  s += S.path ? " path" : "";
  s += " " + std::to_string(S.view.x) + "," + std::to_string(S.view.y) + "," + std::to_string(S.view.k);
  return s;
}

TEST_F(InteractionTest, DragMovesTheSelectionByTheMapOffsetInOneUndoStep) {
  struct Case {
    // The zoom and the distance dragged on the screen; on the map that is dx / k, so 100 at zoom
    // 0.5 moves an entity by 200.
    double k, dx;
    const char* glideFrom;  // local storage "cv.glide": a map that pans as one picture
  };
  for (const Case& c : {Case{1, 30, nullptr}, Case{0.5, 100, nullptr}, Case{0.5, 100, "1"}}) {
    S.P->ents.clear();
    S.undo.clear();
    fake.local.erase("cv.glide");
    if (c.glideFrom) fake.local["cv.glide"] = c.glideFrom;
    const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0), d = ent("pessoa", 0, 200);
    S.view.k = c.k;
    applyView();
    fake.patches.clear();
    select({"e:" + a, "e:" + b, "e:" + d});
    send(at("pointerdown", 10, 10, b));
    EXPECT_EQ(fake.patches.back(), "capture stage 1");
    send(at("pointermove", 10 + c.dx / 3, 10, b));
    send(at("pointermove", 10 + c.dx, 10, b));
    send(at("pointerup", 10 + c.dx, 10, b));
    EXPECT_EQ(S.undo.size(), 1u);
    EXPECT_DOUBLE_EQ(*E(a)->x, c.dx / c.k);
    EXPECT_DOUBLE_EQ(*E(b)->x, 200 + c.dx / c.k);
    EXPECT_DOUBLE_EQ(*E(d)->x, c.dx / c.k);
    EXPECT_TRUE(E(a)->pin && E(b)->pin && E(d)->pin);
    // Dragging entities leaves the view alone, also on a map that moves as a layer.
    for (const auto& p : fake.patches) EXPECT_FALSE(p.starts_with("attr vp") || p.starts_with("layer svg")) << p;
    key("z", true);
    EXPECT_EQ(*E(a)->x, 0);
    EXPECT_EQ(*E(b)->x, 200);
    EXPECT_FALSE(E(a)->pin || E(b)->pin || E(d)->pin);
  }
}

TEST_F(InteractionTest, DragFramesRedrawOnlyTheDraggedNodesAndTheirLinks) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0), c = ent("pessoa", 400, 0);
  link(a, b);
  link(b, c);
  send(at("pointerdown", 0, 0, a));
  // Emptied after the press, so that drawing caused by the selection is not counted against the
  // drag frame.
  fake.patches.clear();
  send(at("pointermove", 50, 0, a));
  ASSERT_FALSE(fake.patches.empty());
  for (const auto& p : fake.patches) {
    EXPECT_EQ(p.find("html"), std::string::npos) << p;
    EXPECT_EQ(p.find(c), std::string::npos) << p;
  }
}

TEST_F(InteractionTest, APressWithoutMovingSelectsButNeitherPinsNorRecords) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0);
  select({"e:" + b});
  send(at("pointerdown", 0, 0, a));
  // Three pixels are still a click; the selection passes from b to a, but nothing is dragged.
  send(at("pointermove", 3, 0, a));
  send(at("pointerup", 3, 0, a));
  EXPECT_EQ(S.sel, IdSet{"e:" + a});
  EXPECT_EQ(*E(a)->x, 0);
  EXPECT_FALSE(E(a)->pin);
  EXPECT_TRUE(S.undo.empty());
}

TEST_F(InteractionTest, BackgroundClickClearsTheSelectionEvenAfterATinyPan) {
  const std::string a = ent("pessoa", 0, 0);
  select({"e:" + a});
  send(at("pointerdown", 500, 500));
  // The view follows even these 2 pixels, though the gesture counts as a click; the later pan of
  // 40 therefore ends at 42.
  send(at("pointermove", 502, 500));
  send(at("pointerup", 502, 500));
  EXPECT_TRUE(S.sel.empty());
  EXPECT_EQ(S.view.x, 2);
  // A real pan keeps the selection and writes the view later.
  select({"e:" + a});
  send(at("pointerdown", 500, 500));
  send(at("pointermove", 540, 520));
  EXPECT_TRUE(fake.classes["stage panning"]);
  send(at("pointerup", 540, 520));
  EXPECT_FALSE(fake.classes["stage panning"]);
  EXPECT_EQ(S.sel.size(), 1u);
  EXPECT_EQ(S.view.x, 42);
  EXPECT_EQ(S.view.y, 20);
  // The view is stored by a timer, so the write is read back only after fake time has passed.
  fake.advance(1000);
  EXPECT_EQ(loadProject(fake.store["p1"])->view->x, 42);
}

TEST_F(InteractionTest, ShiftBandSelectsTheEntitiesInsideAndCtrlAdds) {
  const std::string a = ent("pessoa", 100, 100), b = ent("pessoa", 200, 200), c = ent("pessoa", 600, 600);
  auto band = [&](double x0, double y0, double x1, double y1, bool ctrl) {
    // Only the press carries Shift and Ctrl; the move and the release are sent without them, so
    // the press settles what the gesture is.
    Event down = at("pointerdown", x0, y0);
    down.shift = true;
    down.ctrl = ctrl;
    send(down);
    send(at("pointermove", x1, y1));
    EXPECT_FALSE(fake.attrs.count("band hidden"));
    send(at("pointerup", x1, y1));
    EXPECT_TRUE(fake.attrs.count("band hidden"));
  };
  select({"e:" + c});
  band(250, 250, 50, 50, false);  // drawn backwards; borders count
  EXPECT_EQ(S.sel, (IdSet{"e:" + a, "e:" + b}));
  // c lies exactly on the corner at 600, 600 and still counts.
  band(550, 550, 600, 600, true);
  EXPECT_EQ(S.sel, (IdSet{"e:" + a, "e:" + b, "e:" + c}));
  // A Shift-click without moving changes nothing.
  Event down = at("pointerdown", 900, 900);
  down.shift = true;
  send(down);
  send(at("pointerup", 900, 900));
  EXPECT_EQ(S.sel.size(), 3u);
}

TEST_F(InteractionTest, ShiftOnAnEntityTogglesItWithoutDragging) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0);
  select({"e:" + a});
  Event down = at("pointerdown", 200, 0, b);
  down.shift = true;
  send(down);
  send(at("pointermove", 300, 0, b));
  send(at("pointerup", 300, 0, b));
  EXPECT_EQ(S.sel, (IdSet{"e:" + a, "e:" + b}));
  EXPECT_EQ(*E(b)->x, 200);
}

TEST_F(InteractionTest, TwoPointersPinchZoomAboutTheirMiddle) {
  Event one = at("pointerdown", 400, 400);
  send(one);
  Event two = at("pointerdown", 500, 400);
  // A second id makes this another pointer. The distance grows from 100 to 200, hence a zoom of 2;
  // lifting one pointer ends the gesture although the other is still down.
  two.pointerId = 2;
  send(two);
  two.type = "pointermove";
  two.x = 600;
  send(two);
  EXPECT_DOUBLE_EQ(S.view.k, 2);
  two.type = "pointerup";
  send(two);
  EXPECT_FALSE(S.g);
}

TEST_F(InteractionTest, WheelZoomsAboutThePointerWithinTheLimits) {
  Event w = at("wheel", 300, 200);
  // A step of 100 multiplies the zoom by exp(-0.15), about 0.86. The map point under the pointer
  // stays put: x 300 is still 300 at the new zoom.
  w.dy = 100;
  EXPECT_TRUE(send(w));  // the page does not scroll
  EXPECT_NEAR(S.view.k, std::exp(-0.15), 1e-12);
  const Pt still = toWorld(300, 200);
  EXPECT_NEAR(still.x, 300, 1e-9);
  w.dy = -5000;
  for (int i = 0; i < 5; ++i) send(w);
  EXPECT_EQ(S.view.k, 4);
  EXPECT_EQ(fake.html["zoomPct"], "400%");
}

TEST_F(InteractionTest, EveryShortcutActsButNotInAFieldNorUnderADialog) {
  struct Case {
    const char* key;
    bool ctrl, shift;
    std::function<void()> check;  // after the key, outside any field
  };
  std::string a, b;
  // Starts each case from the same two entities and view, since the cases share one project. The
  // entities stand only 40 apart, which gives untangling something to move.
  auto setUp = [&] {
    S.P->ents.clear();
    S.P->links.clear();
    S.undo.clear();
    S.redo.clear();
    S.anon = false;
    S.view = View{};
    a = ent("pessoa", 0, 0);
    b = ent("conta", 40, 0);
    select({"e:" + a});
  };
  const Case cases[] = {
      {"Delete", false, false, [&] { EXPECT_FALSE(E(a)); }},
      {"Backspace", false, false, [&] { EXPECT_FALSE(E(a)); }},
      {"N", false, false, [&] { EXPECT_TRUE(S.overlay.modalOpen); }},
      {"v", false, false, [&] { EXPECT_TRUE(S.linkMode); }},
      {"p", false, false, [&] { EXPECT_TRUE(E(a)->pin); }},
      {"a", false, false, [&] { EXPECT_TRUE(S.anon); }},
      {"f", false, false, [&] { EXPECT_GT(S.view.k, 1); }},
      {"+", false, false, [&] { EXPECT_DOUBLE_EQ(S.view.k, 1.2); }},
      {"=", false, false, [&] { EXPECT_DOUBLE_EQ(S.view.k, 1.2); }},
      {"-", false, false, [&] { EXPECT_DOUBLE_EQ(S.view.k, 1 / 1.2); }},
      {"[", false, false, [&] { EXPECT_EQ(S.undo.size(), 1u); }},
      {"]", false, false, [&] { EXPECT_EQ(S.undo.size(), 1u); }},
      {"u", false, false, [&] { EXPECT_EQ(S.undo.size(), 1u); }},
      {"a", true, false, [&] { EXPECT_EQ(S.sel.size(), 2u); }},
      {"z", true, false, [&] { EXPECT_EQ(S.redo.size(), 1u); }},
      {"Z", true, true, [&] { EXPECT_EQ(S.undo.size(), 1u); }},
      {"y", true, false, [&] { EXPECT_EQ(S.undo.size(), 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.ctrl ? " with Ctrl" : ""));
    // Undo and redo need something to undo or redo.
    const bool history = c.ctrl && (c.key[0] == 'z' || c.key[0] == 'Z' || c.key[0] == 'y');
    auto prepare = [&] {
      setUp();
      if (!history) return;
      // Ctrl+Z needs one recorded change; Ctrl+Shift+Z and Ctrl+Y need it already undone, so that
      // redoing brings the undo stack back to 1.
      mutate([&] { E(a)->label = "Y"; });
      if (c.key[0] != 'z') undo();
    };
    // Untangling starts after a pause; saves and view writes come later too.
    auto press = [&](bool editing) {
      key(c.key, c.ctrl, c.shift, editing);
      fake.advance(1000);
    };
    prepare();
    // Lets pending timers run out first, so that their effects are not taken for the key's.
    fake.advance(1000);
    std::string before = fingerprint();
    press(true);
    EXPECT_EQ(fingerprint(), before) << "in a field";
    // The fingerprint is taken again with the dialog open, so that only the key can make a
    // difference.
    newEntityDlg();
    before = fingerprint();
    press(false);
    EXPECT_EQ(fingerprint(), before) << "under a dialog";
    closeModal();
    prepare();
    fake.advance(1000);
    before = fingerprint();
    press(false);
    EXPECT_NE(fingerprint(), before);
    c.check();
    if (S.overlay.modalOpen) closeModal();
  }
}

TEST_F(InteractionTest, VTogglesLinkModeAndEscapeEndsOneThingAtATime) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0);
  select({"e:" + a});
  key("v");
  EXPECT_TRUE(S.linkMode);
  key("V");
  EXPECT_FALSE(S.linkMode);
  key("v");
  select({"e:" + a, "e:" + b});
  // Link mode, a shown path and a selection exist together here; Escape ends them in that order,
  // one for each press.
  S.path = PathShown{{{a, b, ""}}, {a, b}, {}, a, b};
  key("Escape");
  EXPECT_FALSE(S.linkMode);
  EXPECT_TRUE(S.path);
  key("Escape");
  EXPECT_FALSE(S.path);
  EXPECT_EQ(S.sel.size(), 2u);
  key("Escape");
  EXPECT_TRUE(S.sel.empty());
  // In a field Escape only leaves it.
  select({"e:" + a});
  key("Escape", false, false, true);
  EXPECT_EQ(fake.focused, "stage");
  EXPECT_EQ(S.sel.size(), 1u);
}

TEST_F(InteractionTest, CtrlFShowsTheEntitySearchAlsoFromAField) {
  S.ui.sideOff = true;
  // A true result means the event was handled, so the browser's own search does not open.
  EXPECT_TRUE(key("f", true, false, true));
  EXPECT_FALSE(S.ui.sideOff);
  EXPECT_FALSE(fake.classes["app side-off"]);
  EXPECT_EQ(fake.focused, "entSearch");
  EXPECT_FALSE(fake.attrs.count("sEnts hidden"));
}

TEST_F(InteractionTest, DoubleClicksEditOrCreate) {
  const std::string a = ent("pessoa", 0, 0);
  send(at("dblclick", 0, 0, a));
  EXPECT_EQ(S.sel, IdSet{"e:" + a});
  fake.advance(30);
  EXPECT_EQ(fake.focused, "iLabel");
  send(at("dblclick", 600, 300));
  ASSERT_TRUE(S.overlay.modalOpen);
  input("neLab", "Nova");
  click("neOk");
  ASSERT_EQ(S.P->ents.size(), 2u);
  EXPECT_EQ(*S.P->ents.at(1).x, 600);
  EXPECT_EQ(*S.P->ents.at(1).y, 300);
}

TEST_F(InteractionTest, ContextMenusOpenAtThePointer) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0);
  const std::string l = makeLink(a, b, "transf").id;
  renderAll();
  EXPECT_TRUE(send(at("contextmenu", 120, 80, a)));
  EXPECT_EQ(fake.styles["menu left"], "120px");
  EXPECT_EQ(fake.styles["menu top"], "80px");
  EXPECT_EQ(S.sel, IdSet{"e:" + a});
  EXPECT_NE(fake.html["menu"].find("Fixar posição"), std::string::npos);
  // The menu's entries are clicked by index, so these numbers shift when an entry is added before
  // them.
  click("menu", "5");  // Fixar posição
  EXPECT_TRUE(E(a)->pin);
  send(at("contextmenu", 120, 80, a));
  EXPECT_NE(fake.html["menu"].find("Soltar posição"), std::string::npos);
  send(at("contextmenu", 100, 0, {}, l));
  EXPECT_EQ(S.sel, IdSet{"l:" + l});
  EXPECT_EQ(Lk(l)->arrow, "fwd");
  click("menu", "1");  // Inverter sentido
  EXPECT_EQ(Lk(l)->arrow, "back");
  send(at("contextmenu", 700, 500));
  EXPECT_NE(fake.html["menu"].find("Nova entidade aqui"), std::string::npos);
  click("menu", "3");  // Selecionar tudo
  EXPECT_EQ(S.sel, (IdSet{"e:" + a, "e:" + b}));
}

// The picture's CSS transform, and "vp"'s, for a view.
std::string movedBy(double tx, double ty, double s) {
  // CSS lengths carry px, while the SVG attribute built by vpOf takes bare numbers; both use
  // numText because the tests compare the page's text exactly.
  return "translate(" + numText(tx) + "px," + numText(ty) + "px) scale(" + numText(s) + ")";
}
std::string vpOf(const View& v) {
  return "translate(" + numText(v.x) + "," + numText(v.y) + ") scale(" + numText(v.k) + ")";
}

TEST_F(InteractionTest, OnALargeMapPanAndPinchMoveThePictureUntilTheRelease) {
  fake.local["cv.glide"] = "1";
  ent("pessoa", 0, 0);
  applyView();
  int puts = 0;
  fake.onDbPut = [&](std::string_view) { ++puts; };

  send(at("pointerdown", 500, 500));
  send(at("pointermove", 540, 520));
  send(at("pointermove", 560, 530));
  // During the gesture the drawing keeps its old transform, and the layer carries the offset since
  // then: 60, 30.
  EXPECT_EQ(fake.attrs["vp transform"], vpOf({}));
  EXPECT_EQ(fake.layers["svg"], movedBy(60, 30, 1));
  EXPECT_EQ(S.view.x, 60);  // the view itself is exact all along
  EXPECT_EQ(toWorld(560, 530).x, 500);
  fake.advance(200);  // a pause with the button held applies the view
  EXPECT_EQ(fake.attrs["vp transform"], vpOf(S.view));
  EXPECT_EQ(fake.layers["svg"], "");
  send(at("pointermove", 580, 530));
  // The layer counts from the view applied in the pause, 60 and 30, so a pointer at 580 gives 20
  // and not 80.
  EXPECT_EQ(fake.layers["svg"], movedBy(20, 0, 1));
  send(at("pointerup", 580, 530));
  EXPECT_EQ(fake.attrs["vp transform"], vpOf({80, 30, 1}));
  EXPECT_EQ(fake.layers["svg"], "");
  fake.advance(1000);
  EXPECT_EQ(puts, 1);  // the view, once, after the gesture
  EXPECT_EQ(loadProject(fake.store["p1"])->view->x, 80);

  Event one = at("pointerdown", 400, 400), two = at("pointerdown", 500, 400);
  two.pointerId = 2;
  send(one);
  send(two);
  two.type = "pointermove";
  two.x = 600;
  send(two);
  // The layer starts from a picture already drawn at 80, 30. Scaling by 2 takes that offset to
  // 160, 60, so the translation is the new view minus 2 times the old one.
  EXPECT_EQ(fake.layers["svg"], movedBy(S.view.x - 2 * 80, S.view.y - 2 * 30, 2));
  two.type = "pointerup";
  send(two);
  EXPECT_EQ(fake.attrs["vp transform"], vpOf(S.view));
  EXPECT_EQ(fake.layers["svg"], "");
}

TEST_F(InteractionTest, OnALargeMapWheelStepsAreAppliedOnceAndStoredOnce) {
  fake.local["cv.glide"] = "1";
  ent("pessoa", 0, 0);
  applyView();
  int puts = 0;
  fake.onDbPut = [&](std::string_view) { ++puts; };
  fake.patches.clear();
  Event w = at("wheel", 300, 200);
  w.dy = -100;
  // Each wait of 40 ms is shorter than the pause that applies the view. Four steps give exp(4 *
  // 0.15) = 1.822, shown as 182%.
  for (int i = 0; i < 4; ++i) {
    send(w);
    fake.advance(40);
  }
  EXPECT_EQ(fake.attrs["vp transform"], vpOf({}));
  EXPECT_EQ(fake.html["zoomPct"], "182%");  // the read-out follows every step
  fake.advance(150);
  EXPECT_EQ(fake.attrs["vp transform"], vpOf(S.view));
  std::size_t applied = 0;
  for (const auto& p : fake.patches) applied += p.starts_with("attr vp transform");
  EXPECT_EQ(applied, 1u);
  fake.advance(2000);
  EXPECT_EQ(puts, 1);
  EXPECT_EQ(loadProject(fake.store["p1"])->view->k, S.view.k);

  // A double-click before the next step is applied creates the entity under
  // the pointer, though the browser reports the surface's box moved with the
  // picture.
  send(w);
  const View v = S.view;
  fake.sizes["svg"].x += 37;
  fake.sizes["svg"].y -= 12;
  send(at("dblclick", 600, 300));
  fake.sizes["svg"] = {1000, 800, 0, 0};
  ASSERT_TRUE(S.overlay.modalOpen);
  input("neLab", "Nova");
  click("neOk");
  ASSERT_EQ(S.P->ents.size(), 2u);
  // The expected place uses the exact view at the double-click; the shifted box must not add 37 or
  // -12 to the pointer's position.
  EXPECT_NEAR(*S.P->ents.at(1).x, (600 - v.x) / v.k, 1e-9);
  EXPECT_NEAR(*S.P->ents.at(1).y, (300 - v.y) / v.k, 1e-9);
  fake.advance(200);
  EXPECT_EQ(fake.attrs["vp transform"], vpOf(v));
}

}  // namespace
}  // namespace cv
