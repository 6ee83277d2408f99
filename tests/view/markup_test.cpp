/*
 * Builds small projects in the global state S and compares the SVG text that nodeMarkup and
 * linkMarkup give for one entity or link, on the live map and in an export. Each test fills S.P
 * through the fixture, runs prepare() so that visibility, volumes and parallel offsets are in step
 * with the project, and then draws with LIVE or XP. Some texts are compared whole, so element
 * order, rounding and style order count as part of the result. Preferences such as S.anon or
 * S.ui.widthByVal are read while drawing and may change without another prepare().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>

#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "view/markup.hpp"

namespace cv {
namespace {

// An export palette as a picture export would give one.
const Palette XP{false, "x", "#ffffff", "#111111", "#666666", "#fefefe", "Inter, sans-serif",
                 "monospace"};

// Entities and links with fixed ids, so that markup can be compared whole.
struct MarkupTest : ::testing::Test {
  // Lives inside the fixture and dies with it, so the global host pointer set in SetUp must be
  // taken back in TearDown.
  FakeHost fake;
  void SetUp() override {
    setHost(&fake);
    // S is global and outlives a test; starting from a fresh State keeps selections, preferences
    // and traced paths of one test out of the next.
    S = State{};
    S.P = std::make_shared<Project>(newProject());
    S.filters = defFilters();
  }
  void TearDown() override {
    // The state is dropped while the host is still set, and only then is the host taken away.
    S = State{};
    setHost(nullptr);
  }
  // The id is both the map key and the entity's own field, and the two must agree. The returned
  // reference points into the project, so tests can go on setting fields such as pin or photo
  // before they draw.
  Entity& ent(const std::string& id, std::string_view t, std::string_view label, double x, double y,
              std::string_view code = "P-01") {
    Entity e;
    e.id = id;
    e.t = t;
    e.label = label;
    e.x = x;
    e.y = y;
    e.code = code;
    // Several tests keep this reference while they insert more entities, so they rely on insert
    // leaving earlier elements where they are.
    return S.P->ents.insert(id, std::move(e));
  }
  // Leaves value, count, grade and label at their defaults; tests set those through the returned
  // reference. The ends are given by id and their direction, a to b, decides where a "fwd" head
  // goes.
  Link& link(const std::string& id, const std::string& a, const std::string& b,
             std::string_view arrow = "fwd", std::string_view k = "transf") {
    Link l;
    l.id = id;
    l.a = a;
    l.b = b;
    l.arrow = arrow;
    l.k = k;
    return S.P->links.insert(id, std::move(l));
  }
  // What a render does before drawing.
  void prepare() {
    // Order matters: computeVis fills S.vis, and computePairs needs its link list to know which
    // links share a pair of ends. Run it all again after changing links, values or filters, or
    // sizes and bends come from the former project.
    computeVis();
    prepMetrics();
    computePairs(S.vis.L);
  }
  // The control point of a link's curve, from its path data.
  static std::pair<double, double> ctrl(const std::string& d) {
    // Reads the two numbers after Q, so "M24.0 0.0Q100.0 -30.0 176.0 0.0" gives (100, -30).
    // Comparing numbers lets a test check the bend without repeating the trimmed ends.
    std::smatch m;
    EXPECT_TRUE(std::regex_search(d, m, std::regex("Q(-?[0-9.]+) (-?[0-9.]+) ")));
    return {std::stod(m[1]), std::stod(m[2])};
  }
};

// The numbers hang together through the radius 21: the halo is 21 + 5, the name stands at 21 + 15
// and the subtitle 13 below that. The icon's 24-unit grid is scaled by 0.91875, so its middle, 12
// × 0.91875 = 11.025, is shifted back onto the node's centre.
TEST_F(MarkupTest, SelectedPinnedNodeInOrderLiveAndExport) {
  Entity& a = ent("a", "pessoa", "Ana Souza", 10.25, -20);
  a.f.set("cpf", "12345678909");
  a.pin = true;
  S.sel.insert("e:a");
  prepare();
  // The element order: title, halo, ring, icon, pin, name, subtitle. A half
  // is rounded away from zero (10.25 -> 10.3).
  EXPECT_EQ(nodeMarkup(a, LIVE),
            "<g class=\"n sel\" data-id=\"a\" transform=\"translate(10.3,-20.0)\">"
            "<title>Ana Souza — 123.456.789-09 [P-01]</title>"
            "<circle class=\"halo\" r=\"26\" fill=\"none\"/>"
            "<circle class=\"ring\" r=\"21\" style=\"fill:var(--node-bg);stroke:#2f6fb0;stroke-width:2.2\"/>"
            "<g class=\"ico\" style=\"stroke:#2f6fb0;fill:none;stroke-width:1.9;stroke-linecap:round;"
            "stroke-linejoin:round\" transform=\"translate(-11.025,-11.025) scale(0.9187500000000001)\">"
            "<path d=\"M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4.5 21a7.5 7.5 0 0 1 15 0\"/></g>"
            "<circle class=\"pin\" cx=\"15.12\" cy=\"-15.12\" r=\"3.2\"/>"
            "<text class=\"lab\" y=\"36\" text-anchor=\"middle\">Ana Souza</text>"
            "<text class=\"sub\" y=\"49\" text-anchor=\"middle\">123.456.789-09</text></g>");
  // An export: no selection, halo or pin; texts carry their styles.
  EXPECT_EQ(nodeMarkup(a, XP),
            "<g class=\"n\" data-id=\"a\" transform=\"translate(10.3,-20.0)\">"
            "<title>Ana Souza — 123.456.789-09 [P-01]</title>"
            "<circle class=\"ring\" r=\"21\" style=\"fill:#ffffff;stroke:#2f6fb0;stroke-width:2.2\"/>"
            "<g class=\"ico\" style=\"stroke:#2f6fb0;fill:none;stroke-width:1.9;stroke-linecap:round;"
            "stroke-linejoin:round\" transform=\"translate(-11.025,-11.025) scale(0.9187500000000001)\">"
            "<path d=\"M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4.5 21a7.5 7.5 0 0 1 15 0\"/></g>"
            // each text after its halo, a copy in the paper colour
            "<text class=\"lab\" y=\"36\" text-anchor=\"middle\" style=\"fill:#fefefe;font-weight:600;"
            "font-size:12.5px;font-family:Inter, sans-serif;stroke:#fefefe;stroke-width:4px;"
            "stroke-linejoin:round\">Ana Souza</text>"
            "<text class=\"lab\" y=\"36\" text-anchor=\"middle\" style=\"fill:#111111;font-weight:600;"
            "font-size:12.5px;font-family:Inter, sans-serif\">Ana Souza</text>"
            "<text class=\"sub\" y=\"49\" text-anchor=\"middle\" style=\"fill:#fefefe;font-weight:500;"
            "font-size:10.5px;font-family:monospace;stroke:#fefefe;stroke-width:4px;"
            "stroke-linejoin:round\">123.456.789-09</text>"
            "<text class=\"sub\" y=\"49\" text-anchor=\"middle\" style=\"fill:#666666;font-weight:500;"
            "font-size:10.5px;font-family:monospace\">123.456.789-09</text></g>");
}

// Radius comes from the type until sizeByVol is set, then from money alone: 15 + 22 × √(volume /
// MAXVOL). The square root makes the share of the volume show more in the area than in the radius.
TEST_F(MarkupTest, NodeSizesAndSubtitlePreference) {
  Entity& ev = ent("e", "evento", "Reunião", 0, 0, "V-01");
  Entity& p = ent("p", "pessoa", "Ana", 0, 0);
  S.ui.subLabels = false;
  prepare();
  EXPECT_EQ(nodeR(ev), 17);
  EXPECT_EQ(nodeR(p), 21);
  EXPECT_EQ(nodeMarkup(p, LIVE).find("class=\"sub\""), std::string::npos);
  // By money volume: 15 to 37 against the largest volume.
  link("l1", "e", "p").val = -400;
  // Volumes add up without sign over both ends: e has 400, p has 400 + 100 = 500 and q has 100. So
  // p is the largest at 15 + 22 = 37, and e gets √(400 / 500) = √0.8 of the 22.
  ent("q", "pessoa", "Bia", 0, 0, "P-02");
  link("l2", "p", "q").val = 100;
  S.ui.sizeByVol = true;
  prepare();
  EXPECT_EQ(MAXVOL, 500);
  EXPECT_DOUBLE_EQ(nodeR(p), 37);
  EXPECT_DOUBLE_EQ(nodeR(ev), 15 + 22 * std::sqrt(0.8));
  EXPECT_DOUBLE_EQ(nodeR(*S.P->ents.find("q")), 15 + 22 * std::sqrt(0.2));
  // Inserted after prepare(), so no volume was ever worked out for it; such an entity must get the
  // smallest radius and not fail.
  EXPECT_EQ(nodeR(S.P->ents.insert("z", Entity{.id = "z"})), 15);
}

// The drawn name keeps 33 characters and an ellipsis, with no space left before it. No field is
// set on this entity, so the tooltip goes straight from the name to the code, without a dash and
// subtitle.
TEST_F(MarkupTest, LongNamesAreCutOnTheMapButWholeInTheTooltip) {
  const std::string name = "Empresa de Participações Reunidas do Sul";  // 40 characters
  Entity& e = ent("e", "empresa", name, 0, 0, "E-01");
  prepare();
  const std::string m = nodeMarkup(e, LIVE);
  EXPECT_NE(m.find("<title>" + name + " [E-01]</title>"), std::string::npos);
  EXPECT_NE(m.find(">Empresa de Participações Reunidas…</text>"), std::string::npos);
}

// For radius 21 the picture is a 42 × 42 square centred on the node and clipped to radius 19,
// which leaves the ring in view around it.
TEST_F(MarkupTest, PhotoIsDrawnClippedUnlessAnonymised) {
  Entity& a = ent("a", "pessoa", "Ana", 0, 0);
  a.photo = "data:image/jpeg;base64,AAAA";
  prepare();
  EXPECT_NE(nodeMarkup(a, LIVE).find(
                "<clipPath id=\"cpva\"><circle r=\"19\"/></clipPath>"
                "<image href=\"data:image/jpeg;base64,AAAA\" x=\"-21\" y=\"-21\" width=\"42\" "
                "height=\"42\" preserveAspectRatio=\"xMidYMid slice\" clip-path=\"url(#cpva)\"/>"),
            std::string::npos);
  // The clip id is "cp", the palette's prefix and the entity id: "cpva" live, "cpxa" in an export.
  // Different prefixes keep url(#…) pointing to its own clip when both drawings are in one page.
  EXPECT_NE(nodeMarkup(a, XP).find("clip-path=\"url(#cpxa)\""), std::string::npos);

  // The photo stays on the entity and is only left out of the drawing; the type's icon takes its
  // place. No prepare() is needed, since the flag is read when the markup is built.
  S.anon = true;
  const std::string m = nodeMarkup(a, LIVE);
  EXPECT_EQ(m.find("<image"), std::string::npos);
  EXPECT_NE(m.find("<g class=\"ico\""), std::string::npos);
  // Codes for names, the type's name for the subtitle.
  EXPECT_NE(m.find("<title>P-01 — Pessoa [P-01]</title>"), std::string::npos);
  EXPECT_NE(m.find(">P-01</text><text class=\"sub\" y=\"49\" text-anchor=\"middle\">Pessoa</text>"),
            std::string::npos);
}

// Project texts land in two kinds of places, attribute values and element content, and each needs
// its escaping: a raw quote would end an attribute, a raw < would open an element. Ids count too,
// since they are written into data-id.
TEST_F(MarkupTest, ProjectTextsAreEscaped) {
  Entity& a = ent("a\"x", "pessoa", "<img src=x onerror=alert(1)>", 0, 0, "P-<1>");
  a.photo = "x\" onload=\"alert(2)";
  Entity& b = ent("b", "pessoa", "B", 100, 0);
  Link& l = link("l&1", "a\"x", "b");
  l.lab = "<script>alert(3)</script>";
  prepare();
  const std::string n = nodeMarkup(a, LIVE), m = linkMarkup(l, LIVE);
  // First the raw forms must be gone from both drawings; the checks after the loop then make sure
  // that the texts are still there in escaped form, not just dropped.
  for (const std::string& s : {n, m}) {
    EXPECT_EQ(s.find("<img"), std::string::npos);
    EXPECT_EQ(s.find("<script"), std::string::npos);
    EXPECT_EQ(s.find("\" onload"), std::string::npos);
  }
  EXPECT_NE(n.find("data-id=\"a&quot;x\""), std::string::npos);
  EXPECT_NE(n.find(">&lt;img src=x onerror=alert(1)&gt;</text>"), std::string::npos);
  EXPECT_NE(n.find("[P-&lt;1&gt;]"), std::string::npos);
  EXPECT_NE(n.find("href=\"x&quot; onload=&quot;alert(2)\""), std::string::npos);
  EXPECT_NE(m.find("data-id=\"l&amp;1\""), std::string::npos);
  EXPECT_NE(m.find(">&lt;script&gt;alert(3)&lt;/script&gt;</text>"), std::string::npos);
  (void)b;
}

TEST_F(MarkupTest, ValuedLinkLiveAndExport) {
  ent("a", "pessoa", "A", 0, 0);
  ent("b", "pessoa", "B", 200, 0, "P-02");
  Link& l = link("l1", "a", "b");
  l.val = 1234.56;
  l.cnt = 3;
  l.g = "prov";
  prepare();
  // The only valued link is the widest: 7.5; its head is 7 + 1.3 × 7.5 long.
  EXPECT_EQ(linkMarkup(l, LIVE),
            "<g class=\"l\" data-id=\"l1\"><path class=\"hit\" d=\"M24.0 0.0Q100.0 0.0 176.0 0.0\"/>"
            "<path class=\"ln\" d=\"M24.0 0.0Q100.0 0.0 176.0 0.0\" style=\"stroke:var(--g-prov);"
            "fill:none;stroke-linecap:round;stroke-width:7.50;stroke-dasharray:9 6\"/>"
            "<path class=\"arr\" d=\"M176.0 0.0L159.3 8.4L159.3 -8.4Z\" style=\"fill:var(--g-prov)\"/>"
            "<text class=\"llab\" x=\"100.0\" y=\"-4.0\" text-anchor=\"middle\" "
            "style=\"fill:var(--g-prov)\">R$\u00a01.234,56 (3x)</text></g>");
  // An export has no wide "hit" path, which only serves the pointer, and carries plain colours
  // where the live map uses CSS variables. The halo copy of the text comes first so that the
  // coloured one is painted over it.
  EXPECT_EQ(linkMarkup(l, XP),
            "<g class=\"l\" data-id=\"l1\">"
            "<path class=\"ln\" d=\"M24.0 0.0Q100.0 0.0 176.0 0.0\" style=\"stroke:#1f5fa8;"
            "fill:none;stroke-linecap:round;stroke-width:7.50;stroke-dasharray:9 6\"/>"
            "<path class=\"arr\" d=\"M176.0 0.0L159.3 8.4L159.3 -8.4Z\" style=\"fill:#1f5fa8\"/>"
            "<text class=\"llab\" x=\"100.0\" y=\"-4.0\" text-anchor=\"middle\" "
            "style=\"fill:#fefefe;font-weight:600;font-size:11px;font-family:Inter, sans-serif;"
            "stroke:#fefefe;stroke-width:4.5px;stroke-linejoin:round\">R$\u00a01.234,56 (3x)</text>"
            "<text class=\"llab\" x=\"100.0\" y=\"-4.0\" text-anchor=\"middle\" "
            "style=\"fill:#1f5fa8;font-weight:600;font-size:11px;font-family:Inter, sans-serif\">"
            "R$\u00a01.234,56 (3x)</text></g>");
  // linkGeom must give the very strings found in the markup, since a move writes them over the
  // drawn attributes. Its label point is on the line itself, y = 0; the markup puts the text 4
  // units above, at -4.
  const LinkGeom g = linkGeom(l);
  EXPECT_EQ(g.d, "M24.0 0.0Q100.0 0.0 176.0 0.0");
  EXPECT_EQ(g.arr, "M176.0 0.0L159.3 8.4L159.3 -8.4Z");
  EXPECT_EQ(g.lx, 100);
  EXPECT_EQ(g.ly, 0);
  EXPECT_EQ(g.w, 7.5);

  // On a traced money path the export paints the path's colour.
  S.money = MoneyPath{};
  // Here the path runs "in" through the link. The live markup keeps the grade's colour in its
  // style even then, so only the export's stroke changes.
  S.money->L.insert("l1", {"in", 1});
  EXPECT_NE(linkMarkup(l, XP).find("stroke:#2b8a3e;"), std::string::npos);
  EXPECT_NE(linkMarkup(l, LIVE).find("stroke:var(--g-prov);"), std::string::npos);
}

// Without a value the line is 2 wide, so a head is 7 + 1.3 × 2 = 9.6 long and 4.8 to each side:
// 176 - 9.6 = 166.4 forwards, 24 + 9.6 = 33.6 backwards. "both" is the two outlines in one path,
// forward head first.
TEST_F(MarkupTest, ArrowHeads) {
  ent("a", "pessoa", "A", 0, 0);
  ent("b", "pessoa", "B", 200, 0, "P-02");
  struct Case {
    std::string_view arrow, arr;
  } cases[] = {
      {"fwd", "M176.0 0.0L166.4 4.8L166.4 -4.8Z"},
      {"back", "M24.0 0.0L33.6 -4.8L33.6 4.8Z"},
      {"both", "M176.0 0.0L166.4 4.8L166.4 -4.8ZM24.0 0.0L33.6 -4.8L33.6 4.8Z"},
      {"none", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arrow);
    // The same id is used each time, so insert has to replace the former link. A second link
    // between a and b would bend both, and the straight outlines above would no longer match.
    Link& l = link("l", "a", "b", c.arrow);
    prepare();
    EXPECT_EQ(linkGeom(l).arr, c.arr);
    // Even for "none" the arrow path is written, with an empty d. The link's children thus keep
    // their places, which matters to moves that address them by index.
    EXPECT_NE(linkMarkup(l, LIVE).find("<path class=\"arr\" d=\"" + std::string(c.arr) + "\""),
              std::string::npos);
  }
}

// Offsets are 30 apart and centred on zero: two links get -15 and 15, three get -30, 0 and 30. The
// control point lies at twice the offset, because a quadratic curve reaches only half way to it.
TEST_F(MarkupTest, ParallelLinksSpreadAroundTheStraightLine) {
  ent("a", "pessoa", "A", 0, 0);
  ent("b", "pessoa", "B", 200, 0, "P-02");
  // Opposite directions still bend to opposite sides, 30 units off the middle.
  link("ab", "a", "b");
  link("ba", "b", "a");
  prepare();
  EXPECT_EQ(PAIR.at("ab"), -15);
  EXPECT_EQ(PAIR.at("ba"), 15);
  EXPECT_EQ(ctrl(linkGeom(*S.P->links.find("ab")).d), (std::pair{100.0, -30.0}));
  // Drawn from b to a, yet the bend is still at +30: the side is measured against one direction
  // for the pair. Taken along each link's own direction, both curves would fall on the same side.
  EXPECT_EQ(ctrl(linkGeom(*S.P->links.find("ba")).d), (std::pair{100.0, 30.0}));

  // Three: the middle one is straight.
  link("third", "a", "b", "none");
  prepare();
  EXPECT_EQ(PAIR.at("ab"), -30);
  EXPECT_EQ(PAIR.at("ba"), 0);
  EXPECT_EQ(PAIR.at("third"), 30);
  // The middle link keeps its own direction, so its path runs from 176 to 24 although it is
  // straight.
  EXPECT_EQ(linkGeom(*S.P->links.find("ba")).d, "M176.0 0.0Q100.0 0.0 24.0 0.0");
  EXPECT_EQ(ctrl(linkGeom(*S.P->links.find("third")).d), (std::pair{100.0, 60.0}));

  // A link off the map has no offset.
  S.filters.kinds.erase("transf");
  prepare();
  // The offsets are built anew from the visible links, so hidden ones leave no entry behind. Code
  // that looks up a link must allow for that.
  EXPECT_EQ(PAIR.count("ab"), 0u);
  EXPECT_EQ(PAIR.count("third"), 0u);
}

// With widthByVal the width is 1.5 + 6 × √(|value| / largest). The sign is ignored: -1000 is the
// largest and gives 7.5, and 250 gives 1.5 + 6 × √0.25 = 4.5. Links without a value keep the width
// of their grade in both modes.
TEST_F(MarkupTest, LinkWidths) {
  ent("a", "pessoa", "A", 0, 0);
  ent("b", "pessoa", "B", 200, 0, "P-02");
  link("big", "a", "b").val = -1000;
  link("quarter", "a", "b").val = 250;
  link("conf", "a", "b");
  link("prov", "a", "b").g = "prov";
  link("odd", "a", "b").g = "nada";  // not in the catalogue: drawn as pending
  prepare();
  struct Case {
    std::string id;
    double byVal, plain;
  } cases[] = {{"big", 7.5, 2}, {"quarter", 4.5, 2}, {"conf", 2, 2}, {"prov", 1.8, 1.8}, {"odd", 1.8, 1.8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Link& l = *S.P->links.find(c.id);
    S.ui.widthByVal = true;
    EXPECT_DOUBLE_EQ(linkW(l), c.byVal);
    S.ui.widthByVal = false;
    EXPECT_DOUBLE_EQ(linkW(l), c.plain);
  }
  S.ui.widthByVal = true;
  EXPECT_NE(linkMarkup(*S.P->links.find("odd"), LIVE).find("stroke:var(--g-pend);fill:none;"
                                                           "stroke-linecap:round;stroke-width:1.80;"
                                                           "stroke-dasharray:10 4 2 4"),
            std::string::npos);
}

// The text is the link's own label, else its value, else the name of its kind; the kind "outro"
// gives no text. A count is added only above one, so 1 shows the bare amount and 3 would add
// "(3x)".
TEST_F(MarkupTest, LinkTexts) {
  ent("a", "pessoa", "A", 0, 0);
  ent("b", "pessoa", "B", 200, 0, "P-02");
  Link& own = link("own", "a", "b", "fwd", "boleto");
  own.lab = "Aluguel";
  own.val = 10;
  Link& val = link("val", "a", "b");
  val.val = 1234.56;
  val.cnt = 1;
  Link& kind = link("kind", "a", "b", "none", "socio");
  Link& other = link("other", "a", "b", "none", "outro");
  EXPECT_EQ(linkText(own), "Aluguel");
  EXPECT_EQ(linkText(val), "R$\u00a01.234,56");  // one operation: no count
  EXPECT_EQ(linkText(kind), "Sócio / administrador");
  EXPECT_EQ(linkText(other), "");
  S.anon = true;
  // Anonymised, both the label and the value 10 are passed over and the kind's name is used, so
  // neither shows on the map.
  EXPECT_EQ(linkText(own), "Boleto / pagamento");
  S.anon = false;
  // Without link texts nothing is drawn on the line.
  S.ui.linkLabels = false;
  prepare();
  EXPECT_EQ(linkMarkup(own, LIVE).find("<text"), std::string::npos);
}

TEST_F(MarkupTest, ReportLinesGiveDetailTextAndTooltip) {
  ent("a", "pessoa", "Ana", 0, 0);
  ent("b", "pessoa", "Bia", 200, 0, "P-02");
  auto idx = std::make_shared<RecordMap<RifCom>>();
  RifCom com;
  // The first occurrence is named by the mark at the front of its text, "III-b"; the second has
  // none there and falls back to its id, 9.
  com.ocos = {Oco{.id = "7", .t = "III-b) Movimentação atípica"}, Oco{.id = "9", .t = "Outra"}};
  idx->insert("1/1", com);
  S.P->rifIdx = idx;
  Link& l = link("l", "a", "b", "fwd", "pix");
  // Both lines name the same report entry, stored in the index under "1/1", through their text h.
  // Its occurrences are therefore met twice, which is what the check for a single listing below
  // needs.
  l.tx = {TxLine{.d = "2025-03-01", .v = 1000, .h = "RIF nº 1 · idx 1 · com. 10", .cd = "C"},
          TxLine{.d = "2025-03-02", .v = 500, .h = "RIF nº 1 · idx 1 · com. 10", .cd = "C"}};
  prepare();
  const std::string m = linkMarkup(l, LIVE);
  // The detail text is at y = 8, 12 under the main text at -4, and must come directly after it:
  // moves address the two as neighbouring children.
  const std::string sub = "<text class=\"lsub\" x=\"100.0\" y=\"8.0\" text-anchor=\"middle\" "
                          "style=\"fill:var(--g-conf)\">" + esc(txShort(l)) + "</text>";
  EXPECT_NE(m.find("</text>" + sub + "<title>"), std::string::npos) << m;
  std::string tip;
  // The expected tooltip is built from txDetail itself, so this test covers the joining by line
  // breaks, the escaping and the place of the text, not its wording.
  for (const auto& line : txDetail(l, 8, true)) tip += (tip.empty() ? "" : "\n") + esc(line);
  // Occurrences once each, in order of first appearance.
  EXPECT_NE(m.find("<title>" + tip + "\nOcorrências do RIF: III-b, 9</title></g>"), std::string::npos)
      << m;
  // An export has the detail text but no tooltip.
  EXPECT_EQ(linkMarkup(l, XP).find("<title>"), std::string::npos);
  EXPECT_NE(linkMarkup(l, XP).find("class=\"lsub\""), std::string::npos);
  // Not under a text of the link's own, nor when the preference is off.
  S.ui.txDetail = false;
  EXPECT_EQ(linkMarkup(l, LIVE).find("lsub"), std::string::npos);
  S.ui.txDetail = true;
  // With the preference on again, the link's own label alone is now what keeps the detail text
  // away.
  l.lab = "Repasse";
  EXPECT_EQ(linkMarkup(l, LIVE).find("lsub"), std::string::npos);
}

}  // namespace
}  // namespace cv
