/*
 * Checks the graph searches, the finding of duplicates and their merging, all on the global state
 * S. AnalysisTest compares results with ones worked out by hand, then compares neighborhood and
 * findPath on random maps with slow scans written here. Neighbourhoods follow the type filters
 * directly, while paths follow the visible links, so show has to run after links or filters change
 * and before a path is searched. MergeTest starts from an empty project and checks what mergeInto
 * does with fields, links and the selection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "layout/analysis.hpp"
#include "layout_fixture.hpp"

namespace cv {
namespace {

std::vector<std::string> sorted(const IdSet& s) {
  std::vector<std::string> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

// The searches as plain scans over every link for every step: slow, and
// obviously what the user is promised.
IdSet scanNeighborhood(const std::vector<std::string>& seeds, int n) {
  IdSet result, frontier;
  for (const auto& s : seeds) {
    result.insert(s);
    frontier.insert(s);
  }
  for (int i = 0; i < n; ++i) {
    IdSet next;
    for (const Link& l : S.P->links) {
      const Entity* a = S.P->ents.find(l.a);
      const Entity* b = S.P->ents.find(l.b);
      // A link counts only if both ends exist and have a visible type; its grade and arrow play no
      // part.
      if (!a || !b || !S.filters.types.count(a->t) || !S.filters.types.count(b->t)) continue;
      for (auto [end, other] : {std::pair{l.a, l.b}, std::pair{l.b, l.a}}) {
        if (frontier.count(end) && !result.count(other)) {
          result.insert(other);
          next.insert(other);
        }
      }
    }
    // Swapped after the full pass, so an entity found in this step is expanded in the next. On a
    // chain a–b–c one step from a gives a and b, whatever order the links come in.
    frontier = next;
  }
  return result;
}

std::optional<std::vector<Hop>> scanPath(const std::string& a, const std::string& b, bool directed) {
  // Maps each reached id to the id before it and the link used. The start has an empty pair, so it
  // counts as reached and is not entered again.
  std::map<std::string, std::pair<std::string, std::string>> reached{{a, {}}};
  std::deque<std::string> queue{a};
  while (!queue.empty()) {
    const std::string u = queue.front();
    queue.pop_front();
    if (u == b) break;
    // Among equally short paths the first link in this order wins, as a reached entity is never
    // overwritten. findPath has to settle ties the same way to match.
    for (const auto& lid : S.vis.L) {
      const Link& l = *S.P->links.find(lid);
      std::string v;
      if (!directed || l.arrow == "both") {
        // An empty v means the link can't be crossed from u. A loop gives u itself, which is
        // already reached.
        v = l.a == u ? l.b : l.b == u ? l.a : "";
      } else if (const auto d = flowDir(l); d && d->first == u) {
        v = d->second;
      }
      if (!v.empty() && !reached.count(v)) {
        reached[v] = {u, lid};
        queue.push_back(v);
      }
    }
  }
  if (!reached.count(b)) return std::nullopt;
  std::vector<Hop> hops;
  // Walks back from b and puts each hop in front. If a equals b the loop doesn't run and the
  // result is an empty path, not nullopt.
  for (std::string v = b; v != a; v = reached[v].first) hops.insert(hops.begin(), {reached[v].first, v, reached[v].second});
  return hops;
}

struct AnalysisTest : LayoutTest {
  std::string L(const std::string& a, const std::string& b, std::string_view arrow = "none",
                std::string_view grade = "conf") {
    return makeLink(a, b, "outro", [&](Link& l) {
             l.arrow = arrow;
             l.g = grade;
           }).id;
  }
};

TEST_F(AnalysisTest, NeighbourhoodIgnoresGradesButNotHiddenTypes) {
  const std::string a = ent(0, 0), b = ent(1, 0), c = ent(2, 0, "ACME", "empresa"), d = ent(3, 0);
  const std::string weak = L(a, b, "none", "coinc");
  L(a, c);
  L(c, d);
  S.filters.grades.erase("coinc");
  S.filters.types.erase("empresa");
  EXPECT_EQ(sorted(neighborhood({a}, 1)), sorted(IdSet{a, b}));
  EXPECT_EQ(sorted(neighborhood({a}, 3)), sorted(IdSet{a, b}));  // never through the company
  S.focus = neighborhood({a}, 1);
  computeVis();
  EXPECT_EQ(sorted(S.vis.E), sorted(IdSet{a, b}));
  EXPECT_FALSE(S.vis.L.count(weak));
  S.filters = defFilters();
  // S.focus still holds a and b, yet c and d are found: the focus doesn't limit the search, and
  // with the company's type back the way through c is open.
  EXPECT_EQ(sorted(neighborhood({a}, 2)), sorted(IdSet{a, b, c, d}));
  EXPECT_EQ(sorted(neighborhood({a}, 0)), std::vector<std::string>{a});
}

TEST_F(AnalysisTest, DirectedPathsFollowTheArrows) {
  const std::string a = ent(0, 0), b = ent(1, 0), c = ent(2, 0), x = ent(3, 0), y = ent(4, 0);
  const std::string ab = L(a, b, "none"), bc = L(b, c, "fwd");
  const std::string xy = L(x, y, "back");  // money from y to x
  show();
  EXPECT_EQ(findPath(a, c, false), (std::vector<Hop>{{a, b, ab}, {b, c, bc}}));
  // a–b has no arrow, so a directed search can't cross it, although b to c would be open.
  EXPECT_EQ(findPath(a, c, true), std::nullopt);
  // The hop is written in the direction walked, not in the order of the link's own ends.
  EXPECT_EQ(findPath(y, x, true), (std::vector<Hop>{{y, x, xy}}));
  EXPECT_EQ(findPath(x, y, true), std::nullopt);
  EXPECT_EQ(findPath(x, y, false), (std::vector<Hop>{{x, y, xy}}));
  EXPECT_EQ(findPath(a, x, false), std::nullopt);
}

TEST_F(AnalysisTest, PathCrossesOnlyVisibleLinksAndTheFirstOfEquals) {
  const std::string a = ent(0, 0), b = ent(1, 0), c = ent(2, 0), d = ent(3, 0);
  const std::string ab = L(a, b);
  L(a, c);
  const std::string bd = L(b, d);
  L(c, d);
  const std::string ad = L(a, d, "both", "coinc");
  show();
  EXPECT_EQ(findPath(a, d, true), (std::vector<Hop>{{a, d, ad}}));
  S.filters.grades.erase("coinc");
  show();
  // a–b–d and a–c–d are equally short; the one whose links were made first wins, in both
  // directions.
  EXPECT_EQ(findPath(a, d, false), (std::vector<Hop>{{a, b, ab}, {b, d, bd}}));
  EXPECT_EQ(findPath(d, a, false), (std::vector<Hop>{{d, b, bd}, {b, a, ab}}));
}

TEST_F(AnalysisTest, DuplicatesBySameKeyThenSameNameAndType) {
  const std::string p1 = makeEnt("pessoa", "Ana Paula", {{{"cpf", "529.982.247-25"}}}).id;
  // This entity and its lower-case twin below agree in name and type but belong to no expected
  // group, so this short name alone isn't reported.
  makeEnt("pessoa", "Ana");
  const std::string p2 = makeEnt("pessoa", "João", {{{"cpf", "52998224725"}}}).id;
  makeEnt("pessoa", "ana");
  const std::string m1 = makeEnt("pessoa", "Maria Lima", {{{"cpf", "111.444.777-35"}}}).id;
  // Different CPFs don't keep these apart, but the match stays weak. Case and repeated spaces are
  // ignored, and the company of the same name is left out.
  const std::string m2 = makeEnt("pessoa", "MARIA  LIMA", {{{"cpf", "390.533.447-05"}}}).id;
  makeEnt("empresa", "Maria Lima");
  const std::string m3 = makeEnt("pessoa", "maria lima").id;
  makeEnt("pessoa", "ana paula");  // its namesake is taken by the CPF group
  const auto groups = duplicateGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].why, "Mesmo identificador (CPF)");
  EXPECT_EQ(groups[0].ids, (std::vector<std::string>{p1, p2}));
  EXPECT_TRUE(groups[0].strong);
  EXPECT_EQ(groups[1].why, "Mesmo nome e tipo (sem documento que confirme)");
  EXPECT_EQ(groups[1].ids, (std::vector<std::string>{m1, m2, m3}));
  EXPECT_FALSE(groups[1].strong);
}

// Random maps with all four arrows, parallel links, loops, links to missing
// entities and hidden types and grades: the indexed searches give what the
// scans give, hop for hop.
TEST_F(AnalysisTest, SearchesEqualThePlainScansOnRandomMaps) {
  // A fixed seed lets a failing round be repeated with the same build.
  std::mt19937 rnd(7);
  const char* types[] = {"pessoa", "empresa", "conta"};
  const char* arrows[] = {"none", "fwd", "back", "both"};
  for (int round = 0; round < 150; ++round) {
    S.P = std::make_shared<Project>(newProject());
    S.filters = defFilters();
    const int n = 2 + static_cast<int>(rnd() % 14);
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back(ent(i, 0, "x", types[rnd() % 3]));
    const int m = static_cast<int>(rnd() % (3 * n));
    for (int j = 0; j < m; ++j) {
      // About one link in twenty points to an id that doesn't exist. Since the ends are drawn
      // independently, loops and parallel links turn up by themselves.
      const std::string b = rnd() % 20 ? ids[rnd() % n] : std::string("missing");
      L(ids[rnd() % n], b, arrows[rnd() % 4], GRADES.items[rnd() % 5].id);
    }
    if (rnd() % 3 == 0) S.filters.types.erase(types[rnd() % 3]);
    if (rnd() % 3 == 0) S.filters.grades.erase(GRADES.items[rnd() % 5].id);
    show();
    for (int q = 0; q < 8; ++q) {
      // The two seeds may be the same, and so may a and b below, which covers the empty path.
      const std::vector<std::string> seeds{ids[rnd() % n], ids[rnd() % n]};
      const int levels = 1 + static_cast<int>(rnd() % 3);
      ASSERT_EQ(sorted(neighborhood(seeds, levels)), sorted(scanNeighborhood(seeds, levels))) << round;
      const std::string a = ids[rnd() % n], b = ids[rnd() % n];
      for (bool directed : {false, true}) ASSERT_EQ(findPath(a, b, directed), scanPath(a, b, directed)) << round;
    }
  }
}

struct MergeTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override {
    setHost(&fake);
    S = State{};
    S.P = std::make_shared<Project>(newProject());
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
};

TEST_F(MergeTest, KeptEntityGainsWhatItLacksAndTakesTheLinks) {
  Entity& k = makeEnt("pessoa", "Ana Souza", {{{"cpf", "52998224725"}}}, [](Entity& e) {
    e.note = "vista em março";
    e.src = "RIF 1";
    e.pin = true;
  });
  Entity& o = makeEnt("pessoa", "ANA  SOUZA", {{{"cpf", "111"}, {"nasc", "1980-01-02"}}}, [](Entity& e) {
    e.note = "outra nota";
    e.src = "RIF 1";
    e.photo = "data:image/jpeg;base64,AAA";
  });
  Entity& p = makeEnt("pessoa", "Aninha", {}, [](Entity& e) { e.src = "ficha JUCESP"; });
  const std::string K = k.id, O = o.id, P = p.id;
  // Copied before the merge, which removes o and p and leaves those references dangling.
  const std::string O_code = o.code, P_code = p.code;
  Entity& x = makeEnt("empresa", "ACME");
  const std::string X = x.id;
  const std::string lo = makeLink(O, X, "socio").id;
  const std::string lx = makeLink(X, P, "transf").id;
  const std::string between = makeLink(K, O, "parente").id;
  const std::string loop = makeLink(K, K, "outro").id;
  S.sel.insert("e:" + K);
  S.sel.insert("e:" + O);
  S.sel.insert("e:" + P);

  mergeInto(K, {K, O, P});

  ASSERT_EQ(S.P->ents.size(), 2u);
  const Entity& kept = *S.P->ents.find(K);
  EXPECT_EQ(kept.label, "Ana Souza");
  EXPECT_TRUE(kept.pin);
  EXPECT_EQ(kept.f.get("cpf"), "529.982.247-25");  // its own value wins
  EXPECT_EQ(kept.f.get("nasc"), "1980-01-02");
  // The third entity is mentioned because its name differs; the second matches the kept name but
  // for case and spaces, so just its note is added.
  EXPECT_EQ(kept.note, "vista em março\n---\noutra nota\nTambém registrado como: Aninha [" + P_code + "]");
  EXPECT_EQ(kept.src, "RIF 1; ficha JUCESP");
  EXPECT_EQ(kept.photo, "data:image/jpeg;base64,AAA");
  EXPECT_EQ(S.P->links.find(lo)->a, K);
  EXPECT_EQ(S.P->links.find(lx)->b, K);
  EXPECT_FALSE(S.P->links.find(between));  // became a loop on K
  EXPECT_TRUE(S.P->links.find(loop));      // was one already
  EXPECT_EQ(std::vector<std::string>(S.sel.begin(), S.sel.end()), std::vector<std::string>{"e:" + K});
}

TEST_F(MergeTest, IntoItselfOrMissingChangesNothing) {
  const std::string K = makeEnt("pessoa", "Ana").id;
  const std::string before = saveProject(*S.P);
  // K is skipped as its own duplicate, and the other id doesn't exist.
  mergeInto(K, {K, "nope"});
  mergeInto("nope", {K});
  EXPECT_EQ(saveProject(*S.P), before);
}

}  // namespace
}  // namespace cv
