// The money path's own page: diagram geometry, table, header, its one fixed
// script and the policies that let it run, the refused tab, and hostile
// project texts.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <boost/property_tree/detail/rapidxml.hpp>
#include <regex>

#include "core/selection.hpp"
#include "io/projectfile.hpp"
#include "money/page.hpp"
#include "money_fixture.hpp"

namespace cv {
namespace {

namespace rx = boost::property_tree::detail::rapidxml;

// Opens the traced path as a page of its own and examines the HTML as text: regular expressions
// for rows and link widths, an XML parser for the diagram, and a recomputed hash for the script.
// page() is the common route: it sets the options, selects T, runs the trace, opens the tab and
// returns what the fake host received, and svgOf() cuts the diagram out of that. The run reads the
// selection and S.mf, so both are set before it. Tests that need altered data edit the project
// before calling page().
struct PageTest : MoneyTest {
  // Works once per test, since it expects exactly one tab. With no tab it returns an empty string
  // instead of reading the back of an empty list.
  std::string page() {
    S.mf = all();
    select({"e:T"});
    runMoney();
    openMoneyTab();
    EXPECT_EQ(fake.tabs.size(), 1u);
    return fake.tabs.empty() ? std::string() : fake.tabs.back();
  }
  // The 6 is the length of the closing tag. The page must contain a diagram: without "<svg",
  // substr throws.
  static std::string svgOf(const std::string& page) {
    const auto a = page.find("<svg");
    return page.substr(a, page.find("</svg>") + 6 - a);
  }
  // Stroke width of each link drawing by its tooltip's "from → to".
  static std::map<std::string, std::string> strokes(const std::string& svg) {
    // The title must follow the drawing's tag directly, and its text is taken up to the first
    // colon. A pair with two links, such as A → B, keeps only the later width, so look up pairs
    // with a single link.
    std::map<std::string, std::string> out;
    const std::regex re("stroke-width=\"([0-9.]+)\"[^>]*><title>([^:]*):");
    for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it) out[(*it)[2]] = (*it)[1];
    return out;
  }
  static int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
  // Takes a copy because rapidxml parses in place and writes into the buffer. The flag makes a
  // mismatched closing tag an error, which the parser otherwise lets through.
  static bool parsesAsXml(std::string text) {
    rx::xml_document<char> doc;
    try {
      doc.parse<rx::parse_validate_closing_tags>(text.data());
    } catch (const rx::parse_error&) {
      return false;
    }
    return true;
  }
};

TEST_F(PageTest, DiagramOfTheFixture) {
  const std::string p = page();
  const std::string svg = svgOf(p);
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"g\" width=\"2400\" height=\"488\" "
                      "viewBox=\"0 0 2400 488\"><style>",
                      0),
            0u);
  // Column 0 holds K above T; shifted by (1000, 244).
  EXPECT_NE(svg.find("<title>T [P-01]</title><circle cx=\"1000\" cy=\"296\" r=\"27\""), std::string::npos);
  // Y is two hops before T and columns are 400 apart, so its x is 1000 - 2 * 400 = 200.
  EXPECT_NE(svg.find("<title>Y [P-10]</title><circle cx=\"200\" cy=\"244\" r=\"20\""), std::string::npos);
  const auto w = strokes(svg);
  EXPECT_EQ(w.at("K → G"), "8.8");
  EXPECT_EQ(w.at("T → A"), "6.7");
  EXPECT_EQ(w.at("X → T"), "5.3");
  EXPECT_EQ(w.at("T → K"), "1.6");
  // Same column: loops to the right.
  EXPECT_NE(svg.find("d=\"M1820 348 C1905.6 348 1905.6 244 1826 244\""), std::string::npos);  // D→C
  // K and T sit 52 above and below the middle line, at 192 and 296. The curve leaves 20 right of
  // the centre and ends at 26, which leaves room for the arrow head.
  EXPECT_NE(svg.find("d=\"M1020 296 C1105.6 296 1105.6 192 1026 192\""), std::string::npos);  // T–K
  EXPECT_NE(svg.find("marker-end=\"url(#ar-tit)\"><title>T → K: "), std::string::npos);
  EXPECT_NE(svg.find(">ALVO(S)</text>"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#2b8a3e\">ORIGEM · 2º salto</text>"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#e8590c\">DESTINO · 3º salto</text>"), std::string::npos);
  EXPECT_TRUE(parsesAsXml(svg));
}

TEST_F(PageTest, TableAndHeader) {
  const std::string p = page();
  std::vector<std::string> rows;
  const std::regex re("<tr data-l=\"([^\"]*)\"");
  // Rows follow the money through the target: incoming flows from the farthest hop inwards, then
  // outgoing ones from the nearest hop outwards.
  for (std::sregex_iterator it(p.begin(), p.end(), re), end; it != end; ++it) rows.push_back((*it)[1]);
  // F→A, Y→X, X→T, W→K, B→T, K→G, T→A, A→B 300, A→C, A→B 200, A→D, B→F,
  // C→F, D→F, D→C.
  EXPECT_EQ(rows, (std::vector<std::string>{"l10", "l12", "l11", "l17", "l9", "l14", "l1", "l2", "l4", "l3", "l5",
                                            "l6", "l7", "l8", "l16"}));
  EXPECT_NE(p.find("<title>Caminho do dinheiro — Rastreio do dinheiro</title>"), std::string::npos);
  EXPECT_NE(p.find("<div class=\"meta\">Rastreio do dinheiro · alvo(s): T · De onde veio e para onde foi · até 3 "
                   "salto(s) · 11 entidades · 15 fluxos · <b style=\"color:#b2750f\">1 fluxo(s) voltam ao alvo "
                   "(possível circularidade: hipótese a verificar)</b> · gerado em "),
            std::string::npos);
  EXPECT_EQ(p.find("maiores fluxos por entidade"), std::string::npos);
  EXPECT_NE(p.find("<td style=\"color:#2b8a3e\">Entrada 3</td><td>F [P-06]</td><td>A [P-02]</td><td>PIX</td>"),
            std::string::npos);
}

TEST_F(PageTest, OneFixedScriptAllowedByItsHash) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  // A browser compares the hash with the exact text between the script tags, so a changed script
  // with an old hash would not run. The digest is passed with its length because it may contain
  // zero bytes.
  SHA256(reinterpret_cast<const unsigned char*>(kMoneyTabScript.data()), kMoneyTabScript.size(), md);
  EXPECT_EQ("sha256-" + b64({reinterpret_cast<const char*>(md), sizeof md}), kMoneyTabHash)
      << "engine/money/moneytab.js changed: put its new hash into kMoneyTabHash";
  const std::string p = page();
  EXPECT_EQ(count(p, "<script"), 1);
  EXPECT_NE(p.find("<script>" + std::string(kMoneyTabScript) + "</script>"), std::string::npos);
  EXPECT_NE(p.find("script-src '" + std::string(kMoneyTabHash) + "';"), std::string::npos);
  EXPECT_FALSE(std::regex_search(p, std::regex(" on[a-z]+=")));  // no inline handlers
}

TEST_F(PageTest, RefusedTabDownloadsThePage) {
  fake.refuseTabs = true;
  S.mf = all();
  select({"e:T"});
  runMoney();
  openMoneyTab();
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_TRUE(std::regex_match(fake.downloads[0].name,
                               std::regex("RASTREIO_DO_DINHEIRO_caminho_do_dinheiro_[0-9]{8}_[0-9]{4}\\.html")))
      << fake.downloads[0].name;
  EXPECT_EQ(fake.downloads[0].mime, "text/html;charset=utf-8");
  EXPECT_NE(fake.downloads[0].bytes.find("<h1>Caminho do dinheiro</h1>"), std::string::npos);
  EXPECT_NE(toastText().find(std::string(kMoneyTabBlocked)), std::string::npos);
}

TEST_F(PageTest, NoPathOrNothingLeftToDraw) {
  openMoneyTab();
  EXPECT_NE(toastText().find(std::string(kMoneyFirst)), std::string::npos);
  S.mf = all();
  select({"e:T"});
  runMoney();
  select({});
  // The path still lists these ids but none resolves any more, which must be treated like having
  // no path.
  for (const auto& id : S.money->E) S.P->ents.erase(id);
  // Without this the message from the first attempt would satisfy the last check.
  fake.html["toast"].clear();
  openMoneyTab();
  EXPECT_TRUE(fake.tabs.empty());
  EXPECT_TRUE(fake.downloads.empty());
  EXPECT_NE(toastText().find(std::string(kMoneyFirst)), std::string::npos);
}

TEST_F(PageTest, HostileTextsAndHugeAmountsStayText) {
  E("A")->label = "</text><script>alert(1)</script>";
  E("B")->label = "\"><img src=x onerror=alert(1)>";
  E("C")->label = std::string(5000, 'W');
  S.P->name = "</title><script>";
  Lk("l2")->tx.push_back(TxLine{.d = "2025-03-01", .v = 300, .h = "RIF nº <b>9</b> · idx 1"});
  // Close to the largest double, about 1.8e308, so adding or scaling such amounts can overflow to
  // infinity.
  Lk("l14")->val = 1e308;
  Lk("l1")->val = -1e308;
  flowsDirty();
  const std::string p = page();
  select({"e:A"});
  showTab("anal");
  const std::string panel = fake.html["pAnal"];
  for (const std::string& s : {p, panel}) {
    EXPECT_EQ(s.find("<script>alert"), std::string::npos);
    EXPECT_EQ(s.find("<img"), std::string::npos);
    EXPECT_EQ(s.find("<b>9"), std::string::npos);
    EXPECT_FALSE(std::regex_search(s, std::regex("\\b(inf|nan|NaN|Infinity)\\b")));
  }
  EXPECT_NE(panel.find("&lt;/text&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(panel.find("(RIF &lt;b&gt;9&lt;/b&gt;)"), std::string::npos);  // the select
  EXPECT_NE(p.find("&lt;/title&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(count(p, "<script"), 1);
  EXPECT_TRUE(parsesAsXml(svgOf(p)));
  // The same width as with the ordinary amount, so a huge value does not thicken the line further.
  EXPECT_EQ(strokes(svgOf(p)).at("K → G"), "8.8");
}

}  // namespace
}  // namespace cv
