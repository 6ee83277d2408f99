// The search and the column arrangement on the fixture project.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/values.hpp"
#include "money_fixture.hpp"

namespace cv {
namespace {

using TraceTest = MoneyTest;

// The fixture's ids recur in the comments below: K is the account of T, reached through the
// ownership link l13, and l9 is B→T. B, A and F can be reached both against and along the money,
// so the expected values also fix which of the two searches decides an entity's hop and a link's
// direction.
TEST_F(TraceTest, BothWaysFromTheTargetWithItsAccount) {
  S.txF = "1/1";
  const MoneyPath M = traceMoney({"T"}, all());
  EXPECT_EQ(S.txF, "1/1");  // the search's own filter is put back
  // linkVal further down reads S.txF, so a filter left at 1/1 could change the counts and sums per
  // hop.
  S.txF.reset();

  // The sign gives the side: negative for where money came from, positive for where it went. The
  // ownership link costs no hop, so K stands at 0 beside T, and W, which pays K, is at -1. B pays
  // T directly but keeps 2, its outgoing hop, not -1.
  EXPECT_EQ(hops(M), (Hops{{"T", 0}, {"K", 0}, {"X", -1}, {"B", 2}, {"W", -1}, {"Y", -2}, {"A", 1},
                           {"F", 3}, {"G", 1}, {"C", 2}, {"D", 2}}));
  // Entities follow another order than links: this is the "in only" list of OptionsNarrowThePath
  // followed by what the outgoing search adds, G, C and D.
  EXPECT_EQ(ents(M), (std::vector<std::string>{"T", "K", "X", "B", "W", "Y", "A", "F", "G", "C", "D"}));

  // Links in the order first used; B→T, first used outgoing at hop 3, keeps
  // its place when the incoming search takes it at hop 1.
  std::vector<std::string> order;
  for (std::size_t i = 0; i < M.L.size(); ++i) order.push_back(M.L.keyAt(i));
  EXPECT_EQ(order, (std::vector<std::string>{"l13", "l1", "l14", "l2", "l4", "l3", "l5", "l6", "l9", "l7",
                                             "l8", "l16", "l11", "l17", "l12", "l10"}));
  auto dirHop = [&](const char* id) { return std::pair(M.L.find(id)->dir, M.L.find(id)->hop); };
  EXPECT_EQ(dirHop("l9"), std::pair(std::string("in"), 1));
  // l2 and l3 both run from A to B. The incoming search reaches B at hop 1 and would use them at
  // hop 2, the hop they already have as outgoing, and the tie leaves them outgoing. l9 changed
  // sides because 1 is less than 3.
  EXPECT_EQ(dirHop("l2"), std::pair(std::string("out"), 2));
  EXPECT_EQ(dirHop("l3"), std::pair(std::string("out"), 2));
  EXPECT_EQ(dirHop("l10"), std::pair(std::string("in"), 3));
  EXPECT_EQ(dirHop("l16"), std::pair(std::string("out"), 3));
  EXPECT_EQ(dirHop("l13"), std::pair(std::string("tit"), 0));
  EXPECT_FALSE(M.L.find("l15"));  // two-headed
  // A flow that the outgoing search follows back into a target is listed here, even though l9 is
  // finally labelled incoming. With the incoming search alone the list is empty.
  EXPECT_EQ(M.back, (std::vector<std::string>{"l9"}));
  EXPECT_EQ(M.conc, (std::vector<std::pair<std::string, int>>{{"F", 3}}));

  // Flows by direction and hop: count and sum.
  std::map<std::pair<std::string, int>, std::pair<int, double>> by;
  double total = 0;
  for (std::size_t i = 0; i < M.L.size(); ++i) {
    // The ownership link l13 is in M.L too, but carries no flow. Counting it would give 16 links
    // instead of 15 and an extra group at hop 0.
    if (M.L.at(i).dir == "tit") continue;
    const double v = *linkVal(*Lk(M.L.keyAt(i)));
    auto& [n, sum] = by[{M.L.at(i).dir, M.L.at(i).hop}];
    ++n;
    sum += v;
    total += v;
  }
  // The outgoing search alone finds 11 flows and the incoming one 8. Four are found by both (l1,
  // l2, l3 and l9) and count once: 11 + 8 - 4 = 15.
  EXPECT_EQ(flowCount(M), 15);
  // The sum of the six groups below: 40 + 700 + 650 + 3000 + 850 + 370 = 5610. The space after R$
  // is a non-breaking one, so an ordinary space would fail the comparison.
  EXPECT_EQ(fmtMoney(total), "R$\u00a05.610,00");
  using F = std::pair<int, double>;
  EXPECT_EQ(by, (std::map<std::pair<std::string, int>, F>{{{"in", 3}, F{1, 40}},
                                                          {{"in", 2}, F{1, 700}},
                                                          {{"in", 1}, F{3, 650}},
                                                          {{"out", 1}, F{2, 3000}},
                                                          {{"out", 2}, F{4, 850}},
                                                          {{"out", 3}, F{4, 370}}}));
  EXPECT_EQ(M.seeds, IdSet{"T"});
  EXPECT_EQ(M.opt.mf.dir, "both");
  EXPECT_EQ(M.opt.grades.size(), 5u);
  // A bare trace moves nothing and so has no positions to put back; saved is filled when runMoney
  // arranges the columns.
  EXPECT_FALSE(M.saved);
}

TEST_F(TraceTest, ColumnsFromOriginToDestination) {
  // 280 is the distance between columns and 96 the distance between rows.
  const MoneyLayout lay = moneyLayout(traceMoney({"T"}, all()), 280, 96);
  EXPECT_EQ(lay.keys, (std::vector<int>{-2, -1, 0, 1, 2, 3}));
  // x is the hop times 280, so F at hop 3 stands at 840 and Y at -2 stands at -560. Each column is
  // centred on y = 0: one entity at 0, two at -48 and 48, three at -96, 0 and 96.
  const std::map<std::string, std::pair<double, double>> want = {
      {"K", {0, -48}},   {"T", {0, 48}},     {"G", {280, -48}}, {"A", {280, 48}},
      {"B", {560, -96}}, {"C", {560, 0}},    {"D", {560, 96}},  {"F", {840, 0}},
      // W has less volume and comes later than X, but its neighbour K
      // stands above X's neighbour T.
      {"W", {-280, -48}}, {"X", {-280, 48}}, {"Y", {-560, 0}}};
  // The loop looks up the wanted ids alone, so an extra entity in the layout would pass unnoticed
  // without this comparison of sizes.
  ASSERT_EQ(lay.pos.size(), want.size());
  for (const auto& [id, p] : want) {
    EXPECT_EQ(lay.pos.at(id).x, p.first) << id;
    EXPECT_EQ(lay.pos.at(id).y, p.second) << id;
  }
}

TEST_F(TraceTest, OptionsNarrowThePath) {
  struct Case {
    const char* name;
    std::vector<std::string> seeds;
    void (*set)(MF&);
    std::vector<std::string> ents;
    int flows;
    std::vector<std::string> back;
  };
  // Each case changes one option of all() or the targets. Without ownership K goes, and with it G
  // and W, which are reached through K alone: 15 flows less those two leave 13. With A as a second
  // target, l1 (T→A) and l10 (F→A) also lead back into a target and join l9 in the last list.
  const Case cases[] = {
      {"out only", {"T"}, [](MF& m) { m.dir = "out"; }, {"T", "K", "A", "G", "B", "C", "D", "F"}, 11, {"l9"}},
      {"in only", {"T"}, [](MF& m) { m.dir = "in"; }, {"T", "K", "X", "B", "W", "Y", "A", "F"}, 8, {}},
      {"out, top 1", {"T"}, [](MF& m) {
         // The cut applies to each sender, not to the whole path: T keeps its flow to A, K to G, A
         // to B and B to F, which makes four. B's flow back to T loses its place to the one to F,
         // so nothing returns to the target.
         m.dir = "out";
         m.topK = 1;
       }, {"T", "K", "A", "G", "B", "F"}, 4, {}},
      {"minimum 200", {"T"}, [](MF& m) { m.minVal = 200; }, {"T", "K", "X", "Y", "A", "G", "B", "C"}, 7, {}},
      {"1 hop", {"T"}, [](MF& m) { m.hops = 1; }, {"T", "K", "X", "B", "W", "A", "G"}, 5, {}},
      {"no ownership", {"T"}, [](MF& m) { m.tit = false; }, {"T", "X", "B", "Y", "A", "F", "C", "D"}, 13, {"l9"}},
      {"targets T and A", {"T", "A"}, [](MF&) {},
       {"T", "A", "K", "X", "B", "F", "W", "Y", "C", "D", "G"}, 15, {"l1", "l9", "l10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that one case's option can't narrow the next.
    MF m = all();
    c.set(m);
    const MoneyPath M = traceMoney(c.seeds, m);
    EXPECT_EQ(ents(M), c.ents);
    EXPECT_EQ(flowCount(M), c.flows);
    EXPECT_EQ(M.back, c.back);
    for (const auto& s : c.seeds) EXPECT_EQ(*M.hop.find(s), 0);
  }
}

TEST_F(TraceTest, DateOrderFollowsOnlyFlowsAfterTheMoneyArrived) {
  // Money reaches A through l1 on the 10th. l2 ended on the 9th and is refused; l3 ends on the
  // 10th itself and is followed, so the same day counts as after.
  Lk("l1")->d1 = "2025-03-10";
  Lk("l2")->d1 = "2025-03-09";
  Lk("l3")->d1 = "2025-03-10";
  MF m = all();
  m.dir = "out";
  m.chrono = true;
  MoneyPath M = traceMoney({"T"}, m);
  // The larger A→B ended before the money reached A: B comes through the
  // second, after C.
  EXPECT_EQ(ents(M), (std::vector<std::string>{"T", "K", "A", "G", "C", "B", "D", "F"}));
  EXPECT_FALSE(M.L.find("l2"));
  EXPECT_TRUE(M.L.find("l3"));
  // The cut comes first: the one flow kept is refused, none replaces it.
  m.topK = 1;
  // l2, the larger, takes A's single place and then fails on its date. Nothing leaves A, and B, C,
  // D and F drop out.
  EXPECT_EQ(ents(traceMoney({"T"}, m)), (std::vector<std::string>{"T", "K", "A", "G"}));

  Lk("l11")->d1 = "2025-02-01";
  Lk("l12")->d1 = "2025-02-02";
  m.dir = "in";
  // topK returns to 0, so that the limit of 1 set above can't be what keeps Y out.
  m.topK = 0;
  M = traceMoney({"T"}, m);
  EXPECT_TRUE(M.E.count("X"));
  EXPECT_FALSE(M.E.count("Y"));  // Y→X happened after X→T
  m.chrono = false;
  // The same search without the date order finds Y, which shows that the dates alone had excluded
  // it.
  EXPECT_TRUE(traceMoney({"T"}, m).E.count("Y"));
}

TEST_F(TraceTest, GradeFilterCountsAndOtherFiltersDoNot) {
  // G hangs on l14 alone, so hiding that link's grade removes one of the 11 entities and no other.
  Lk("l14")->g = "poss";
  S.filters.grades.erase("poss");
  S.filters.kinds.erase("pix");
  S.filters.types.erase("pessoa");
  // No flow of this path reaches 5000, as the largest group in the first test sums to 3000. Had
  // this minimum counted, no flow would be left; the one that narrows a search is MF's own minVal.
  S.filters.minVal = 5000;
  const MoneyPath M = traceMoney({"T"}, all());
  EXPECT_FALSE(M.E.count("G"));
  EXPECT_EQ(M.E.size(), 10u);
  EXPECT_EQ(M.opt.grades.size(), 4u);
}

TEST_F(TraceTest, OneCommunicationCountsItsOwnLinesOnly) {
  MF m = all();
  m.com = "777/3";
  S.txF.reset();
  const MoneyPath M = traceMoney({"T"}, m);
  EXPECT_FALSE(S.txF);
  // B→T carries lines of two indexers; the ownership link names the
  // communication; nothing else has its lines.
  EXPECT_EQ(hops(M), (Hops{{"T", 0}, {"K", 0}, {"B", -1}}));
  EXPECT_EQ(M.L.size(), 2u);
  // linkVal, linkCnt and linkDates take the communication from S.txF, not from the path, so it has
  // to be set to read what the search saw on l9.
  S.txF = "777/3";
  const Link& bt = *Lk("l9");
  EXPECT_EQ(linkVal(bt), 30);
  EXPECT_EQ(linkCnt(bt), 3);
  EXPECT_EQ(linkDates(bt), std::pair(std::optional<std::string>("2025-03-03"), std::optional<std::string>("2025-03-05")));
}

TEST_F(TraceTest, OneLinkIsOneFlowOfItsValueUnderTheFilter) {
  S.P = std::make_shared<Project>(newProject());
  const std::string a = makeEnt("pessoa", "A").id, b = makeEnt("pessoa", "B").id, c = makeEnt("pessoa", "C").id;
  // The link has no value of its own; it is worth its two lines together, 2000, or 1000 when one
  // communication is chosen.
  makeLink(a, b, "pix", [](Link& l) {
    l.tx = {TxLine{.v = 1000, .h = "RIF nº 1 · idx 1 · com. 1"}, TxLine{.v = 1000, .h = "RIF nº 1 · idx 2 · com. 2"}};
  });
  makeLink(b, c, "ted", [](Link& l) { l.val = 500; });
  MF m = all();
  m.dir = "out";
  m.hops = 2;
  MoneyPath M = traceMoney({a}, m);
  EXPECT_EQ(M.E.size(), 3u);
  EXPECT_EQ(flowCount(M), 2);
  m.minVal = 2000;  // the two lines make one flow of 2000
  // A flow equal to the minimum passes: A→B at 2000 is followed, and B→C at 500 is not, which
  // leaves A and B.
  EXPECT_EQ(traceMoney({a}, m).E.size(), 2u);
  m.com = "1/1";  // 1000 of the chosen indexer
  // The minimum is compared with the filtered value: 1000 is below 2000, so even B drops out and
  // the target stands alone.
  EXPECT_EQ(traceMoney({a}, m).E.size(), 1u);
  m.minVal.reset();
  M = traceMoney({a}, m);
  EXPECT_EQ(M.E.size(), 2u);  // the TED has no line of 1/1

  m = all();
  m.dir = "in";
  M = traceMoney({a}, m);
  EXPECT_EQ(M.E.size(), 1u);
  EXPECT_TRUE(M.L.empty());
}

TEST_F(TraceTest, WhatIsAMoneyEdge) {
  S.P = std::make_shared<Project>(newProject());
  const std::string a = makeEnt("pessoa", "A").id, b = makeEnt("pessoa", "B").id;
  struct Case {
    const char *kind, *arrow;
    std::optional<double> val;
    bool edge;
    // "a" or "b" stands for the entity, since the real ids exist only once makeEnt has run; it is
    // empty where no edge is expected.
    const char* from;
  };
  // An edge needs an arrow pointing one way, and either a financial kind or a value. A "back"
  // arrow makes b the sender without touching the amount.
  const Case cases[] = {
      {"pix", "fwd", std::nullopt, true, "a"},  // financial without value
      {"outro", "fwd", 10, true, "a"},          // valued without being financial
      {"outro", "fwd", std::nullopt, false, ""},
      {"pix", "back", -5, true, "b"},  // the sign stays
      {"pix", "both", 10, false, ""},
      {"ted", "none", 10, false, ""},
  };
  for (const Case& c : cases) {
    Link& l = makeLink(a, b, c.kind, [&](Link& x) {
      x.arrow = c.arrow;
      x.val = c.val;
    });
    const auto m = moneyEdge(l);
    ASSERT_EQ(m.has_value(), c.edge) << c.kind << " " << c.arrow;
    if (!m) continue;
    EXPECT_EQ(m->from, std::string(c.from) == "a" ? a : b);
    // Both sides are optionals, so this also checks that a missing value stays missing and does
    // not become 0.
    EXPECT_EQ(m->v, c.val);
  }
  // A line's credit or debit side in the holder's account changes nothing.
  const Link& credit = makeLink(a, b, "pix", [&](Link& l) { l.tx = {TxLine{.v = 7, .cd = "C", .tit = a}}; });
  // The arrow alone names the sender. The line marks a credit for a, which read by itself would
  // make a the receiver.
  EXPECT_EQ(moneyEdge(credit)->from, a);
  EXPECT_EQ(moneyEdge(credit)->v, 7);
}

TEST_F(TraceTest, BrokenLinksAndAmountsAreSkippedWithoutFailing) {
  auto p = loadProject(R"({"id":"p","ents":{
      "T":{"id":"T","t":"pessoa","label":"T","f":{"cpf":"529.982.247-25"}},
      "A":{"id":"A","t":"pessoa","label":"A"}},
    "links":{
      "self":{"id":"self","a":"T","b":"T","k":"pix","arrow":"fwd","val":100},
      "ghost":{"id":"ghost","a":"T","b":"nobody","k":"pix","arrow":"fwd","val":100},
      "ta":{"id":"ta","a":"T","b":"A","k":"pix","arrow":"fwd","val":null,
            "tx":[{"v":"abc","h":"RIF nº ( · idx [ · com. 1"}]},
      "own":{"id":"own","a":"T","b":"A","k":"titular","arrow":"none","src":"RIF nº ( · indexador ["}},
    "rifIdx":{"(/[":{"env":"nobody"},"x":{"env":[null,{"doc":5,"tipo":"Titular"},{"doc":"529.982.247-25"}]}}})");
  ASSERT_TRUE(p);
  S.P = std::make_shared<Project>(std::move(*p));
  MF m = all();
  // "nobody" is no entity of the project, so it is dropped from the targets and the search runs
  // from T.
  MoneyPath M = traceMoney({"T", "nobody"}, m);
  EXPECT_EQ(M.seeds, IdSet{"T"});
  EXPECT_EQ(hops(M), (Hops{{"T", 0}, {"A", 0}}));  // reached by ownership first
  EXPECT_FALSE(M.L.find("self") || M.L.find("ghost"));
  S.txF = "(/[";
  EXPECT_EQ(linkVal(*Lk("ta")), 0);  // a non-numeric amount is 0
  S.txF.reset();

  // The key's odd characters are text, never a pattern.
  const auto opts = mfComOpts({"T"});
  ASSERT_EQ(opts.size(), 1u);
  EXPECT_EQ(opts[0].key, "(/[");
  EXPECT_EQ(opts[0].n, 1);
  EXPECT_TRUE(opts[0].pap.empty());
  // The ownership link writes "indexador" where the line of ta writes "idx"; both are read as the
  // same key.
  EXPECT_TRUE(mfTitOk(*Lk("own"), "(/["));
  m.com = "(/[";
  m.tit = false;
  M = traceMoney({"T"}, m);
  // With ownership off, A is reached through ta at hop 1 instead of sharing hop 0. Its amount
  // counts as 0, and a flow of 0 is still followed.
  EXPECT_EQ(hops(M), (Hops{{"T", 0}, {"A", 1}}));
  EXPECT_EQ(mfComLabel("(/[", S.P->rifIdx->find("(/[")), "idx [ ·  ·  (RIF ()");
}

}  // namespace
}  // namespace cv
