/*
 * Checks the filter tab of the map page: its boxes and counts, the effect of its controls on the
 * visible links and entities, and when its HTML is rebuilt. Each test opens the tab with a click,
 * sends events as the page would, and then reads the state in S or the HTML in pFilt. Fields with
 * an id of their own are sent through ev, the repeated boxes through change.
 */
#include <gtest/gtest.h>

#include "core/selection.hpp"
#include "core/visibility.hpp"
#include "map_fixture.hpp"

namespace cv {
namespace {

struct FiltersTest : MapTest {
  std::string pFilt() { return fake.html["pFilt"]; }
  void ev(std::string type, std::string target, std::string value = {}) {
    Event e;
    e.type = std::move(type);
    e.target = std::move(target);
    e.value = std::move(value);
    send(e);
  }
  // Boxes of one group share an act, so the id tells which type, grade, kind or preference is
  // meant; the value is "true" or "false" as text.
  void change(std::string act, std::string id, std::string value, std::string target = {}) {
    Event e;
    e.type = "change";
    e.act = std::move(act);
    e.id = std::move(id);
    e.value = std::move(value);
    e.target = std::move(target);
    send(e);
  }
  static std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
    return n;
  }
};

TEST_F(FiltersTest, BoxesAndCountsCoverTheWholeProject) {
  click("ptab", "filt");
  EXPECT_NE(pFilt().find("Sem entidades."), std::string::npos);
  const std::string a = ent("pessoa", 0, 0), b = ent("empresa", 200, 0), c = ent("pessoa", 400, 0);
  makeLink(a, b, "socio");
  makeLink(a, c, "parente", [](Link& l) { l.g = "poss"; });
  S.filters.types.erase("empresa");  // counts do not follow what is visible
  renderAll();
  const std::string h = pFilt();
  EXPECT_EQ(count(h, "data-act=\"fType\""), 2u);
  EXPECT_NE(h.find("Pessoa <span class=\"fine\">(2)</span>"), std::string::npos);
  EXPECT_NE(h.find("data-id=\"empresa\">"), std::string::npos);  // unchecked
  EXPECT_EQ(count(h, "data-act=\"fGrade\""), 5u);
  // The five grades are listed even when unused: one link has the default grade and one has poss,
  // which leaves 5 - 2 = 3 at zero.
  EXPECT_EQ(count(h, "(0)</span>"), 3u);
  EXPECT_EQ(count(h, "data-act=\"fKind\""), 2u);
  EXPECT_NE(h.find("<details id=\"fKinds\"><summary"), std::string::npos);  // closed
  EXPECT_NE(h.find("placeholder=\"Ex.: 10.000\""), std::string::npos);
  EXPECT_EQ(count(h, "data-ui=\""), 7u);
  EXPECT_NE(h.find("id=\"fClear\">"), std::string::npos);  // a filter is active
}

TEST_F(FiltersTest, EveryControlChangesTheFilterAndRedraws) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0), c = ent("empresa", 400, 0);
  // The minimum compares the size of a value without its sign and includes the limit: -10000
  // passes 10.000, 9999.99 does not, and neither does the link without a value.
  const std::string big = makeLink(a, b, "transf", [](Link& l) { l.val = -10000; }).id;
  const std::string small = makeLink(a, c, "transf", [](Link& l) { l.val = 9999.99; }).id;
  const std::string none = makeLink(b, c, "socio", [](Link& l) { l.d1 = "2025-01-10"; }).id;
  click("ptab", "filt");
  EXPECT_NE(pFilt().find("id=\"fClear\" disabled"), std::string::npos);
  ev("change", "fMin", "10.000");
  EXPECT_EQ(S.filters.minVal, 10000);
  EXPECT_EQ(std::vector<std::string>(S.vis.L.begin(), S.vis.L.end()), std::vector<std::string>{big});
  EXPECT_NE(pFilt().find("id=\"fMin\" inputmode=\"decimal\" placeholder=\"Ex.: 10.000\" value=\"10.000\""),
            std::string::npos);
  ev("change", "fMin", "");
  EXPECT_FALSE(S.filters.minVal);
  ev("change", "fFrom", "2025-02-01");
  EXPECT_EQ(S.vis.L.size(), 2u);  // the dated link ends before
  // The other two links have no date; once undated links are refused as well, none is left.
  ev("change", "fNoDate", "false");
  EXPECT_EQ(S.vis.L.size(), 0u);
  ev("change", "fFrom", "");
  ev("change", "fTo", "2025-01-09");
  EXPECT_EQ(S.filters.to, "2025-01-09");
  EXPECT_FALSE(S.vis.L.count(none));
  ev("change", "fTo", "");
  change("fKind", "transf", "false");
  EXPECT_EQ(S.vis.L.size(), 1u);
  change("fKind", "transf", "true");
  change("fGrade", "conf", "false");
  EXPECT_EQ(S.vis.L.size(), 0u);
  ev("change", "fIso", "true");
  EXPECT_TRUE(S.vis.E.empty());
  change("fGrade", "conf", "true");
  change("fType", "empresa", "false");
  // The two persons remain because their undated link shows again: the refusal of undated links,
  // still on, has no effect without a date limit. Were the link hidden, the filter on isolated
  // entities would remove both.
  EXPECT_EQ(S.vis.E.size(), 2u);
  EXPECT_FALSE(S.vis.L.count(small));
  click("", "", "fClear");
  EXPECT_FALSE(filtersActive());
}

TEST_F(FiltersTest, DisplayBoxesSaveTheirPreferenceAndTheLegendFollows) {
  ent("pessoa", 0, 0);
  click("ptab", "filt");
  change("fUi", "sizeByVol", "true");
  EXPECT_TRUE(S.ui.sizeByVol);
  EXPECT_NE(fake.local["cv.ui"].find("\"sizeByVol\":true"), std::string::npos);
  change("fUi", "legend", "false");
  // An attribute present in the fake page means hidden, so count() tells shown from hidden.
  EXPECT_TRUE(fake.attrs.count("legend hidden"));
  change("fUi", "legend", "true");
  EXPECT_FALSE(fake.attrs.count("legend hidden"));
  // The legend's own close button clears the box.
  click("", "", "legX");
  EXPECT_FALSE(S.ui.legend);
  EXPECT_TRUE(fake.attrs.count("legend hidden"));
  EXPECT_NE(pFilt().find("data-ui=\"legend\">Legenda"), std::string::npos);
}

TEST_F(FiltersTest, RebuildsKeepTheKindSectionAndTheFieldBeingTypedIn) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 200, 0);
  makeLink(a, b, "socio");
  click("ptab", "filt");
  click("fKindsTog");
  change("fKind", "socio", "false");
  // The change of a kind rebuilds the tab's HTML, which would close the section if its open state
  // were not written back.
  EXPECT_NE(pFilt().find("<details id=\"fKinds\" open>"), std::string::npos);
  ev("focusin", "fMin");
  const std::string before = pFilt();
  ev("change", "fMin", "5");
  EXPECT_EQ(pFilt(), before);  // the field and its caret stay
  // Leaving the field ends the hold on the tab; the next rendering writes the stored 5 into it.
  ev("focusout", "fMin");
  renderAll();
  EXPECT_NE(pFilt().find("value=\"5\""), std::string::npos);
}

}  // namespace
}  // namespace cv
