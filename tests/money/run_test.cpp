// Entering, refreshing and leaving money mode on the page: the toolbar
// button, the keys, the columns and the positions they move, undo, saving.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/selection.hpp"
#include "core/undo.hpp"
#include "core/visibility.hpp"
#include "money_fixture.hpp"
#include "ui/editing.hpp"

namespace cv {
namespace {

using Pos = std::map<std::string, OwnPos>;

struct RunTest : MoneyTest {
  int writes = 0;
  void SetUp() override {
    MoneyTest::SetUp();
    fake.onDbPut = [this](std::string_view) { ++writes; };
  }
  Pos where() {
    Pos out;
    for (const Entity* e : cv::ents()) out[e->id] = {e->x, e->y};
    return out;
  }
  // The positions the store holds once the pending save is written.
  Pos stored() {
    const int before = writes;
    fake.advance(2000);
    EXPECT_GT(writes, before);
    const auto p = loadProject(fake.store.at("money1"));
    Pos out;
    for (const Entity& e : p->ents) out[e.id] = {e.x, e.y};
    return out;
  }
  void rename(const std::string& id, const std::string& label) {
    select({"e:" + id});
    showTab("insp");
    for (const char* type : {"focusin", "input", "change", "focusout"}) {
      Event ev;
      ev.type = type;
      ev.target = "iLabel";
      ev.b = "label";
      ev.value = label;
      send(ev);
    }
  }
};

TEST_F(RunTest, DArrangesThePathInColumnsAndEscapePutsEverythingBack) {
  const Pos own = where();
  select({"e:T"});
  key("d");
  ASSERT_TRUE(S.money);
  // Default options: where the money went, only the path shown.
  EXPECT_EQ(ents(*S.money), (std::vector<std::string>{"T", "K", "A", "G", "B", "C", "D", "F"}));
  EXPECT_EQ(S.vis.E.size(), 8u);
  EXPECT_EQ(fake.html.at("gNodes").find("data-id=\"W\""), std::string::npos);
  EXPECT_NE(fake.html.at("gNodes").find("mf-node mf-seed\" data-id=\"T\""), std::string::npos);
  EXPECT_TRUE(S.undo.empty());  // not an edit
  EXPECT_EQ(S.panelTab, "anal");
  // One x per column, 420 apart with the detail labels on; T and K share
  // the first.
  std::map<int, std::set<double>> xs;
  for (std::size_t i = 0; i < S.money->hop.size(); ++i)
    xs[S.money->hop.at(i)].insert(*E(S.money->hop.keyAt(i))->x);
  ASSERT_EQ(xs.size(), 4u);
  for (const auto& [c, x] : xs) {
    ASSERT_EQ(x.size(), 1u) << c;
    EXPECT_DOUBLE_EQ(*x.begin() - *xs[0].begin(), c * 420.0) << c;
  }
  EXPECT_EQ(*E("T")->x, *E("K")->x);
  ASSERT_TRUE(S.money->saved);
  EXPECT_EQ(S.money->saved->size(), 8u);
  EXPECT_EQ(S.money->saved->at("A"), own.at("A"));
  EXPECT_EQ(stored(), own);  // saves write the entities' own positions

  select({});
  key("Escape");
  EXPECT_FALSE(S.money);
  EXPECT_FALSE(S.txF);
  EXPECT_EQ(where(), own);
  EXPECT_EQ(S.vis.E.size(), 11u);
}

TEST_F(RunTest, ButtonAndDTraceWithASelectionAndClearWithout) {
  for (bool button : {true, false}) {
    SCOPED_TRACE(button ? "button" : "key");
    auto press = [&] { button ? moneyButton() : (void)key("d"); };
    select({"e:T"});
    press();
    ASSERT_TRUE(S.money);
    press();  // still selected: traced again
    ASSERT_TRUE(S.money);
    EXPECT_EQ(S.money->seeds, IdSet{"T"});
    select({});
    press();
    EXPECT_FALSE(S.money);
  }
}

TEST_F(RunTest, EscapeEndsThePathThenTheMoneyPathThenTheSelection) {
  select({"e:T"});
  key("d");
  S.path = PathShown{.hops = {{"T", "A", "l1"}}, .E = {"T", "A"}, .L = {"l1"}, .a = "T", .b = "A"};
  key("Escape");
  EXPECT_FALSE(S.path);
  EXPECT_TRUE(S.money);
  key("Escape");
  EXPECT_FALSE(S.money);
  EXPECT_EQ(S.sel, IdSet{"e:T"});
  key("Escape");
  EXPECT_TRUE(S.sel.empty());
}

TEST_F(RunTest, RunDropsThePathAndFocusAndSetsTheFilter) {
  S.mf.com = "777/3";
  S.path = PathShown{.hops = {{"T", "A", "l1"}}, .E = {"T", "A"}, .L = {"l1"}, .a = "T", .b = "A"};
  S.focus = IdSet{"T", "A"};
  select({"e:T"});
  runMoney();
  EXPECT_FALSE(S.path || S.focus);
  EXPECT_EQ(S.txF, "777/3");
  EXPECT_EQ(S.mf.com, "777/3");  // offered for T
  clearAllFilters();
  EXPECT_FALSE(S.money || S.txF);
}

TEST_F(RunTest, ToastsOfAnEmptyRun) {
  const Pos own = where();
  runMoney();
  EXPECT_NE(toastText().find(std::string(kMoneyNoTargets)), std::string::npos);
  EXPECT_FALSE(S.money);
  EXPECT_EQ(where(), own);

  struct Case {
    const char* target;
    const char* com;
    std::string_view toast;
  };
  const Case cases[] = {
      {"G", "", kMoneyNoFlow},         // G sends nothing on
      {"T", "777/3", kMoneyNoFlowCom},  // T sends nothing of that communication
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    S.mf.com = c.com;
    S.mf.tit = false;
    select({std::string("e:") + c.target});
    runMoney();
    ASSERT_TRUE(S.money);
    EXPECT_EQ(S.money->E.size(), 1u);
    EXPECT_NE(toastText().find(std::string(c.toast)), std::string::npos);
    fake.advance(6990);
    EXPECT_TRUE(toastShown());
    fake.advance(20);
    EXPECT_FALSE(toastShown());
  }
}

TEST_F(RunTest, ACommunicationNotOfferedIsResetAndSaved) {
  S.mf.com = "555/1";  // a report of somebody else
  select({"e:T"});
  runMoney();
  EXPECT_EQ(S.mf.com, "");
  EXPECT_FALSE(S.txF);
  EXPECT_NE(fake.local.at("cv.mf").find("\"com\":\"\""), std::string::npos);
}

TEST_F(RunTest, NothingSelectedRetracesFromTheShownTargetsThatStillExist) {
  select({"e:T", "e:A"});
  runMoney();
  select({});
  S.mf.hops = 1;
  runMoney();  // an option changed in the panel
  ASSERT_TRUE(S.money);
  EXPECT_EQ(S.money->seeds, (IdSet{"T", "A"}));
  EXPECT_EQ(S.money->opt.mf.hops, 1);

  // Targets deleted meanwhile are no targets: no ghost at level 0.
  S.P->ents.erase("T");
  runMoney();
  EXPECT_EQ(S.money->seeds, IdSet{"A"});
  EXPECT_FALSE(S.money->hop.find("T"));
  EXPECT_EQ(*S.money->hop.find("A"), 0);
  S.P->ents.erase("A");
  runMoney();
  EXPECT_NE(toastText().find(std::string(kMoneyNoTargets)), std::string::npos);
  EXPECT_EQ(S.money->seeds, IdSet{"A"});  // unchanged
}

TEST_F(RunTest, DeletedEntitiesAndLinksAreSkippedWhereThePathIsRead) {
  const Pos own = where();
  S.mf.dir = "both";
  select({"e:T"});
  runMoney();
  select({"e:C"});
  deleteSel();
  S.P->links.erase("l2");
  EXPECT_EQ(moneyLayout(*S.money, 280, 96).pos.size(), 11u);
  select({});
  key("d");
  EXPECT_FALSE(S.money);
  Pos want = own;
  want.erase("C");
  EXPECT_EQ(where(), want);
}

TEST_F(RunTest, UndoKeepsTheColumnsOutOfTheHistory) {
  const Pos own = where();
  select({"e:T"});
  key("d");
  const Pos columns = where();
  ASSERT_NE(columns, own);
  rename("A", "A2");
  ASSERT_EQ(S.undo.size(), 1u);

  // Undone while the columns are shown: they stay, the name goes back.
  key("z", true);
  EXPECT_EQ(E("A")->label, "A");
  EXPECT_EQ(where(), columns);
  EXPECT_EQ(stored(), own);
  key("y", true);
  EXPECT_EQ(E("A")->label, "A2");
  EXPECT_EQ(where(), columns);

  // Undone after leaving: every entity where it was before the run.
  select({});
  key("d");
  EXPECT_EQ(where(), own);
  key("z", true);
  EXPECT_EQ(E("A")->label, "A");
  EXPECT_EQ(where(), own);
  EXPECT_EQ(stored(), own);
}

TEST_F(RunTest, WithoutOnlyNothingMoves) {
  const Pos own = where();
  S.mf.only = false;
  select({"e:T"});
  key("d");
  EXPECT_FALSE(S.money->saved);
  EXPECT_EQ(where(), own);
  EXPECT_EQ(S.vis.E.size(), 11u);
  EXPECT_NE(fake.html.at("gNodes").find("class=\"n dim\" data-id=\"W\""), std::string::npos);
}

}  // namespace
}  // namespace cv
