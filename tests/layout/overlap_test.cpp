#include "layout/overlap.hpp"

#include "core/selection.hpp"
#include "layout_fixture.hpp"

namespace cv {
namespace {

struct OverlapTest : LayoutTest {
  // The toast's text, or "" when none was shown.
  std::string toastText() {
    const auto it = fake.html.find("toast");
    return it == fake.html.end() ? "" : it->second;
  }
  static std::string shown(std::string_view text) { return "<span>" + std::string(text) + "</span>"; }
  static bool overlap(const NodeBox& a, const NodeBox& b) {
    return std::abs(a.cx - b.cx) < a.hw + b.hw && std::abs(a.cy - b.cy) < a.hh + b.hh;
  }
};

TEST_F(OverlapTest, BoxHoldsTheNodeWithItsTexts) {
  S.ui.subLabels = false;
  Entity& e = at(ent(100, 200, "Ana"));
  const NodeBox b = nodeBox(e);  // radius 21, no subtitle: short name, node width
  EXPECT_DOUBLE_EQ(b.cx, 100);
  EXPECT_DOUBLE_EQ(b.hw, 28);
  EXPECT_DOUBLE_EQ(b.cy - b.hh, 200 - 21 - 7);
  EXPECT_DOUBLE_EQ(b.cy + b.hh, 200 + 21 + 22);
  S.ui.subLabels = true;
  e.f.set("cpf", "52998224725");
  EXPECT_DOUBLE_EQ(nodeBox(e).cy + nodeBox(e).hh, 200 + 21 + 35);  // room for the subtitle
}

TEST_F(OverlapTest, UpperCaseNamesMakeWiderBoxes) {
  const NodeBox upper = nodeBox(at(ent(0, 0, "JOÃO DA SILVA SAURO")));
  const NodeBox lower = nodeBox(at(ent(0, 0, "joão da silva sauro")));
  // 19 characters, 16 of them capitals: 6.6 each plus 1.8 × 16 ÷ 19.
  EXPECT_NEAR(upper.hw * 2, 19 * 6.6 + 1.8 * 16 + 16, 1e-9);
  EXPECT_NEAR(lower.hw * 2, 19 * 6.6 + 16, 1e-9);
  // A name past 34 characters counts as cut, with its ellipsis.
  const NodeBox cut = nodeBox(at(ent(0, 0, std::string(60, 'a'))));
  EXPECT_NEAR(cut.hw * 2, 34 * 6.6 + 16, 1e-9);
}

TEST_F(OverlapTest, CoincidentEntitiesAreSeparatedAndOthersLeftAlone) {
  const auto a = ent(50, 50), b = ent(50, 50), other = ent(50, 50);
  const std::vector<std::string> ids{a, b};
  EXPECT_GT(removeOverlaps(ids), 0u);
  EXPECT_FALSE(overlap(nodeBox(at(a)), nodeBox(at(b))));
  EXPECT_EQ(removeOverlaps(ids), 0u);
  EXPECT_EQ(*at(other).x, 50);  // not in the list: neither moved nor avoided
  EXPECT_EQ(*at(other).y, 50);
}

TEST_F(OverlapTest, BoxesOverlappingMoreVerticallyArePushedSideways) {
  const auto a = ent(0, 0), b = ent(30, 5);
  EXPECT_EQ(removeOverlaps({a, b}), 1u);  // one push sideways settles it
  EXPECT_EQ(*at(a).y, 0);
  EXPECT_EQ(*at(b).y, 5);
  EXPECT_LT(*at(a).x, 0);
  EXPECT_GT(*at(b).x, 30);
  EXPECT_GE(*at(b).x - *at(a).x, 28 + 28 + 8);
}

TEST_F(OverlapTest, NonOverlappingArrangementIsUntouched) {
  const auto a = ent(0, 0), b = ent(64.5, 0), c = ent(0, 80);
  EXPECT_EQ(removeOverlaps({a, b, c}), 0u);
  EXPECT_EQ(*at(b).x, 64.5);
  EXPECT_EQ(*at(c).y, 80);
}

TEST_F(OverlapTest, DenseCrowdEndsWithoutOverlaps) {
  std::vector<std::string> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(ent(i % 17 * 7.0, i / 17 * 5.0, "Entidade " + std::to_string(i)));
  ids.push_back(ent(1e7, -1e7));  // far away, in a cell of its own
  EXPECT_GT(removeOverlaps(ids, 3000), 0u);
  for (std::size_t i = 0; i < ids.size(); ++i)
    for (std::size_t j = i + 1; j < ids.size(); ++j)
      ASSERT_FALSE(overlap(nodeBox(at(ids[i])), nodeBox(at(ids[j])))) << i << " " << j;
}

// A clock that moves one millisecond each time it is read.
struct SlowHost : FakeHost {
  int reads = 0;
  double now() override {
    ++reads;
    return clock += 1;
  }
};

TEST_F(OverlapTest, TimeBudgetEndsTheRounds) {
  SlowHost slow;
  setHost(&slow);
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(ent(0, 0));
  removeOverlaps(ids, 400, 8, 5);
  EXPECT_EQ(slow.reads, 1 + 6);  // the start, then once per round until past 5 ms
  setHost(&fake);
}

TEST_F(OverlapTest, SpacingScalesTheSelectionAboutItsCentre) {
  const auto a = ent(0, 0), b = ent(300, 0), c = ent(0, 300);
  show();
  select({"e:" + a, "e:" + b});
  spacing(kExpand);
  EXPECT_DOUBLE_EQ(*at(a).x, -37.5);
  EXPECT_DOUBLE_EQ(*at(b).x, 337.5);
  EXPECT_EQ(*at(c).y, 300);
  EXPECT_EQ(S.undo.size(), 1u);
  EXPECT_TRUE(S.saveNow);
}

TEST_F(OverlapTest, SqueezeWithOneSelectedActsOnTheWholeMapWithoutOverlaps) {
  const auto a = ent(0, 0), b = ent(100, 0), c = ent(0, 100);
  show();
  select({"e:" + a});
  for (int i = 0; i < 10; ++i) spacing(kSqueeze);
  EXPECT_EQ(S.undo.size(), 10u);
  EXPECT_EQ(removeOverlaps({a, b, c}), 0u);
  EXPECT_LT(*at(b).x - *at(a).x, 100);  // packed tighter than it was
  EXPECT_EQ(toastText(), "");
}

TEST_F(OverlapTest, SpacingNeedsTwoEntities) {
  ent(0, 0);
  show();
  spacing(kSqueeze);
  EXPECT_EQ(toastText(), shown(kSpacingTooFew));
  EXPECT_TRUE(S.undo.empty());
}

TEST_F(OverlapTest, UntangleSaysWhatItDid) {
  const auto a = ent(0, 0), b = ent(500, 0);
  show();
  untangle();
  EXPECT_EQ(toastText(), shown(kUntangling));
  EXPECT_TRUE(S.undo.empty());  // the work waits for the message to be painted
  fake.advance(30);
  EXPECT_EQ(toastText(), shown(kNothingOverlaps));
  EXPECT_EQ(S.undo.size(), 1u);  // an undo step all the same

  at(b).x = 3;
  untangle();
  fake.advance(30);
  EXPECT_EQ(toastText(), shown(kUntangled));
  EXPECT_EQ(S.undo.size(), 2u);
  EXPECT_EQ(removeOverlaps({a, b}), 0u);
}

}  // namespace
}  // namespace cv
