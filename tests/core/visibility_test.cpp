/*
 * Checks which entities and links computeVis() puts in S.vis, and which highlight classes a
 * selection then gives to the drawn items. Each test starts from the same small map in the shared
 * state S, changes filters, focus, money path or selection there, and recomputes. Expected lists
 * are compared in order, which is the order the fixture made the items. The last test reads the
 * classes back from the fake host, keyed by layer, id and class name.
 */
#include <gtest/gtest.h>

#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"

namespace cv {
namespace {

// Ana (person) — ACME (company) — Conta; a report link with two
// communications; an undated link; a self link.
struct VisTest : ::testing::Test {
  FakeHost fake;
  std::string ana, acme, conta, solo, ab, bc, ac, self;
  void SetUp() override {
    setHost(&fake);
    // S outlives a test, so it is replaced whole; the project must be in place before makeEnt()
    // and makeLink() fill it.
    S = State{};
    S.P = std::make_shared<Project>(newProject());
    S.filters = defFilters();
    ana = makeEnt("pessoa", "Ana").id;
    acme = makeEnt("empresa", "ACME").id;
    conta = makeEnt("conta", "Conta 1").id;
    solo = makeEnt("pessoa", "Sozinho").id;
    ab = makeLink(ana, acme, "socio", [](Link& l) {
           l.d1 = "2026-02-20";
           l.d2 = "2026-03-05";
           l.val = -20000;
         }).id;
    // Neither line reaches 10,000 alone, but together they make 14,000; the minimum value test
    // relies on this.
    bc = makeLink(acme, conta, "transf", [](Link& l) {
           l.g = "prov";
           l.tx = {TxLine{.d = "2026-04-02", .v = 5000, .h = "RIF nº 1 · idx 1 · com. 10"},
                   TxLine{.d = "2026-04-03", .v = 9000, .h = "RIF nº 1 · idx 2 · com. 20"}};
         }).id;
    ac = makeLink(ana, conta, "ligacao").id;  // no value, no dates
    self = makeLink(ana, ana, "outro").id;
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
  std::vector<std::string> visE() {
    computeVis();
    return {S.vis.E.begin(), S.vis.E.end()};
  }
  std::vector<std::string> visL() {
    computeVis();
    return {S.vis.L.begin(), S.vis.L.end()};
  }
  using V = std::vector<std::string>;
};

TEST_F(VisTest, DefaultsShowEverythingButSelfLinks) {
  EXPECT_EQ(visE(), (V{ana, acme, conta, solo}));
  EXPECT_EQ(visL(), (V{ab, bc, ac}));
  EXPECT_FALSE(filtersActive());
  const auto gen = S.vis.gen;
  computeVis();
  EXPECT_NE(S.vis.gen, gen);  // every computation is a new set
}

TEST_F(VisTest, TypesGradesAndKindsHideWhatTheyName) {
  S.filters.types.erase("pessoa");
  EXPECT_EQ(visE(), (V{acme, conta}));
  EXPECT_EQ(visL(), (V{bc}));  // links to the person went with her
  EXPECT_TRUE(filtersActive());
  S.filters = defFilters();
  S.filters.grades.erase("prov");
  S.filters.kinds.erase("ligacao");
  EXPECT_EQ(visL(), (V{ab}));
}

TEST_F(VisTest, MinimumValueUsesTheAbsoluteValueUnderTheTransactionFilter) {
  S.filters.minVal = 10000;
  EXPECT_EQ(visL(), (V{ab, bc}));  // −20,000 passes, no value never does
  S.txF = "1/1";                   // only the 5,000 line counts now
  EXPECT_EQ(visL(), (V{ab}));
}

TEST_F(VisTest, DateRangeKeepsOverlapsAndOptionallyUndated) {
  S.filters.from = "2026-03-01";
  S.filters.to = "2026-03-31";
  EXPECT_EQ(visL(), (V{ab, ac}));  // Feb 20 – Mar 5 overlaps; April is out
  S.filters.keepNoDate = false;
  EXPECT_EQ(visL(), (V{ab}));
  // With no start the range is open to the past, and it ends one day before ab begins; ac stays
  // out because keepNoDate is still false.
  S.filters.from.reset();
  S.filters.to = "2026-02-19";
  EXPECT_EQ(visL(), V{});
}

TEST_F(VisTest, HiddenIsolatedEntitiesExceptSelectedOnes) {
  S.filters.hideIsolated = true;
  EXPECT_EQ(visE(), (V{ana, acme, conta}));
  // Selection keys carry a prefix before the id, e: for entities and l: for links.
  S.sel.insert("e:" + solo);
  EXPECT_EQ(visE(), (V{ana, acme, conta, solo}));
}

TEST_F(VisTest, FocusAndMoneyPathRestrictWithoutBeingFilters) {
  // Both ends of ab lie in the focus, while bc and ac each have conta outside it.
  S.focus = IdSet{ana, acme};
  EXPECT_EQ(visE(), (V{ana, acme}));
  EXPECT_EQ(visL(), (V{ab}));
  EXPECT_FALSE(filtersActive());
  S.focus.reset();
  S.money = MoneyPath{.E = {acme, conta}};
  S.money->L.insert(bc, {"out", 1});
  EXPECT_EQ(visE(), (V{acme, conta}));
  EXPECT_EQ(visL(), (V{bc}));
}

TEST_F(VisTest, SelectionAndRelatedHighlighting) {
  computeVis();
  S.els.n = S.vis.E;  // as a full render draws them
  S.els.l = S.vis.L;
  select({"e:" + acme});
  EXPECT_TRUE(fake.classes["gNodes/" + acme + " sel"]);
  EXPECT_FALSE(fake.classes["gNodes/" + acme + " fade"]);
  EXPECT_TRUE(fake.classes["gNodes/" + ana + " rel"]);   // a direct neighbour
  EXPECT_TRUE(fake.classes["gNodes/" + solo + " fade"]);
  EXPECT_TRUE(fake.classes["gLinks/" + ab + " rel"]);
  // Both ends of ac are neighbours of ACME, yet that does not make the link related.
  EXPECT_TRUE(fake.classes["gLinks/" + ac + " fade"]);   // does not touch ACME

  select({"l:" + ac});  // only links selected: nothing fades
  EXPECT_FALSE(fake.classes["gNodes/" + acme + " sel"]);
  EXPECT_TRUE(fake.classes["gLinks/" + ac + " sel"]);
  EXPECT_FALSE(fake.classes["gNodes/" + solo + " fade"]);

  select({"e:" + acme});
  // The path is set straight into S, so the classes change only once markRelated() runs.
  S.path = PathShown{};  // a path shown suspends the highlighting
  markRelated();
  EXPECT_FALSE(fake.classes["gNodes/" + solo + " fade"]);

  // toggleSel() adds to the selection and leaves ACME in it, where select() replaces the whole
  // set.
  toggleSel("e:" + solo);
  EXPECT_EQ(selEnts().size(), 2u);
  select({});
  EXPECT_TRUE(S.sel.empty());
}

}  // namespace
}  // namespace cv
