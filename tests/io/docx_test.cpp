/*
 * Checks the WordprocessingML text helpers string by string, then a small document built with them
 * as a zipped package. The package tests run on a fixture that installs a fake host, builds the
 * parts with mapReportParts, completes them with finishDocx and hands the zipped bytes to
 * test::checkDocx, which returns a list of problems. An empty list means the package passed. The
 * last test turns this round: it damages one part at a time and expects the checker to name the
 * damage, so the passes elsewhere mean something.
 */
#include "io/docx.hpp"

#include <gtest/gtest.h>

#include "host/FakeHost.hpp"
#include "io/mapreport.hpp"
#include "package_check.hpp"
#include "png_fixture.hpp"

namespace cv {
namespace {

// Moves on by one character after a hit, not by the length of the needle, so overlapping hits
// count: "aa" is found twice in "aaa".
std::size_t occurrences(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(Xe, EscapesAndKeepsOnlyXmlLegalText) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
      {"fim]]>", "fim]]&gt;"},
      {"\v\fx", "x"},                          // vertical tab, form feed
      {"\t\n\r", "\t\n\r"},                    // kept
      {std::string("a\0b\x01\x08\x0e\x1f", 7), "ab"},
      {"\xEF\xBF\xBE\xEF\xBF\xBFok", "ok"},    // U+FFFE, U+FFFF
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a lone surrogate as the page encodes it
      {"\xC3", "\uFFFD"},                      // cut sequence
      {"\xFF<", "\uFFFD&lt;"},
      {"ação € 𝄞", "ação € 𝄞"},
      {"a\uFFFDb\x02" "c\xEF\xBF\xBE", "a\uFFFDbc"},  // a real U+FFFD stays
  };
  // Characters XML forbids vanish, while bytes that are not valid UTF-8 each become U+FFFD, which
  // is why the three-byte surrogate gives three of them. The case with an embedded zero passes its
  // length, 7, because a plain literal would end at the zero.
  for (const auto& c : cases) EXPECT_EQ(xe(c.in), c.out) << c.in;
}

TEST(WordMarkup, RunsParagraphsAndTables) {
  // A newline cannot stay inside w:t, so the text splits into two runs. The second repeats the
  // full properties and starts with w:br.
  EXPECT_EQ(wRun("um\ndois", {.b = true, .i = true, .color = "5B6875", .sz = 18}),
            "<w:r><w:rPr><w:b/><w:i/><w:color w:val=\"5B6875\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr>"
            "<w:t xml:space=\"preserve\">um</w:t></w:r><w:r><w:rPr><w:b/><w:i/><w:color w:val=\"5B6875\"/>"
            "<w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr><w:br/><w:t xml:space=\"preserve\">dois</w:t></w:r>");
  // Only before is given, so the 120 in w:after is the default. Markup in the text must come out
  // escaped, or it would become an element.
  EXPECT_EQ(wPText("<w:x>", {.style = "Normal", .jc = "center", .before = 60}),
            "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:before=\"60\" w:after=\"120\"/>"
            "<w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr/><w:t xml:space=\"preserve\">&lt;w:x&gt;</w:t></w:r></w:p>");
  // The table width is the sum of the columns, 1000 + 500 = 1500. Of the four cells two are
  // shaded, and just the one flagged true is aligned right.
  const std::string t = wTable({"A", "B"}, {{"1", {"2", true}}}, {1000, 500}, 15);
  EXPECT_NE(t.find("<w:tblW w:w=\"1500\" w:type=\"dxa\"/>"), std::string::npos);
  EXPECT_NE(t.find("<w:tr><w:trPr><w:tblHeader/></w:trPr>"), std::string::npos);
  EXPECT_EQ(occurrences(t, "w:fill=\"E6EBF1\""), 2u);
  EXPECT_EQ(occurrences(t, "<w:jc w:val=\"right\"/>"), 1u);
  // An empty paragraph closes the table's markup; the checker test below replaces that same
  // paragraph by its exact text.
  EXPECT_TRUE(t.ends_with("</w:tbl><w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>"));
}

struct PackageTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override { setHost(&fake); }
  // Clears the global host pointer before the fake, a member of the fixture, is destroyed.
  void TearDown() override { setHost(nullptr); }

  // A small finished package in the map report's shape.
  std::vector<ZipEntry> package() {
    // The fault table below searches for this exact markup: bold before italic, centred, spacing 0
    // and 120, and a table width of 1000 + 1000 = 2000. Changing the content here means changing
    // those search strings too.
    std::string body = wPText("Título", {.b = true, .i = true, .sz = 30, .jc = "center"});
    body += wPicture(docxPicSize(800, 600));
    body += wTable({"Código", "Valor"}, {{"E1", {"R$ 1,00", true}}}, {1000, 1000});
    auto parts = mapReportParts(body, test::solidPng(4, 3));
    finishDocx(parts);
    return parts;
  }
  // Returns a reference into the vector, so edits reach the package itself; it is valid only until
  // the vector grows. An unknown name throws and fails the test.
  static std::string& part(std::vector<ZipEntry>& parts, std::string_view name) {
    for (auto& p : parts)
      if (p.name == name) return p.data;
    throw std::out_of_range(std::string(name));
  }
};

TEST_F(PackageTest, FinishedPackagePassesTheChecker) {
  auto parts = package();
  EXPECT_EQ(test::checkDocx(zipStore(parts).bytes), std::vector<std::string>{});
  const std::string& doc = part(parts, "word/document.xml");
  // The footer reference has to come first in w:sectPr, ahead of the page size.
  EXPECT_NE(doc.find("<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFt\"/><w:pgSz"), std::string::npos);
  EXPECT_NE(part(parts, "word/footer1.xml").find("> PAGE </w:instrText>"), std::string::npos);
  EXPECT_NE(part(parts, "docProps/core.xml").find("<dc:creator>Corvela v1.9.8-beta</dc:creator>"),
            std::string::npos);
  EXPECT_NE(part(parts, "docProps/core.xml").find(">2026-01-01T00:00:00Z</dcterms:created>"), std::string::npos);
}

TEST_F(PackageTest, FinishingAgainRegistersNothingTwiceAndKeepsAnOwnFooter) {
  auto parts = package();
  // Swaps the eight characters of "> PAGE <" for another field, marking the footer as one the
  // caller wrote. If the text were absent, replace would throw instead of leaving the mark out
  // unnoticed.
  part(parts, "word/footer1.xml") = part(parts, "word/footer1.xml").replace(
      part(parts, "word/footer1.xml").find("> PAGE <"), 8, "> NUMPAGES <");
  finishDocx(parts);
  // The second call finds its parts already present, so the count stays at eight and each
  // registration stays single.
  EXPECT_EQ(parts.size(), 8u);
  EXPECT_EQ(occurrences(part(parts, "[Content_Types].xml"), "/word/footer1.xml"), 1u);
  EXPECT_EQ(occurrences(part(parts, "[Content_Types].xml"), "/docProps/core.xml"), 1u);
  EXPECT_EQ(occurrences(part(parts, "_rels/.rels"), "rIdCore"), 1u);
  EXPECT_EQ(occurrences(part(parts, "word/document.xml"), "footerReference"), 1u);
  EXPECT_NE(part(parts, "word/footer1.xml").find("NUMPAGES"), std::string::npos);
  EXPECT_EQ(test::checkDocx(zipStore(parts).bytes), std::vector<std::string>{});
}

// The checker itself: each fault Word refuses is found.
TEST_F(PackageTest, CheckerFindsWhatWordRefuses) {
  // Each row replaces the first occurrence of from with to in one part. An empty problem marks a
  // harmless change that the checker must accept, which guards against it being too strict.
  const struct {
    std::string part, from, to, problem;
  } faults[] = {
      {"word/document.xml", "<w:b/><w:i/>", "<w:i/><w:b/>", "w:b out of order in w:rPr"},
      {"word/document.xml", "<w:pgSz", "<w:footerReference w:type=\"even\" r:id=\"rIdFt\"/><w:pgSz",
       ""},  // a second reference of the same rank is fine
      {"word/document.xml", "<w:spacing w:before=\"0\" w:after=\"120\"/><w:jc w:val=\"center\"/>",
       "<w:jc w:val=\"center\"/><w:spacing w:before=\"0\" w:after=\"120\"/>", "w:spacing out of order in w:pPr"},
      {"word/document.xml", "<w:tblLayout w:type=\"fixed\"/>", "", ""},
      {"word/document.xml", "<w:tblW w:w=\"2000\" w:type=\"dxa\"/>", "", ""},
      {"word/document.xml", "<w:tblBorders>", "<w:tblLayout w:type=\"fixed\"/><w:tblBorders>",
       "w:tblBorders out of order in w:tblPr"},
      {"word/document.xml", "r:embed=\"rIdImg\"", "r:embed=\"rIdNada\"", "unresolved r:embed rIdNada"},
      {"word/document.xml", "Título", "T\x01tulo", "not well-formed"},
      {"word/document.xml", "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"120\"/></w:pPr></w:p>",
       "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"1\" cy=\"1\"/><wp:docPr id=\"1\" name=\"x\"/></wp:inline>"
       "</w:drawing></w:r></w:p>",
       "drawing id twice: 1"},
      {"[Content_Types].xml", "<Default Extension=\"png\" ContentType=\"image/png\"/>", "",
       "no content type: word/media/mapa.png"},
      {"word/_rels/document.xml.rels", "media/mapa.png", "media/outro.png", "missing target word/media/outro.png"},
      {"word/_rels/document.xml.rels", "Id=\"rIdSt\"", "Id=\"rIdImg\"", "id twice: rIdImg"},
  };
  for (const auto& f : faults) {
    // A fresh package for each row keeps one fault from hiding or causing another.
    auto parts = package();
    std::string& data = part(parts, f.part);
    const std::size_t at = data.find(f.from);
    // Without this a search string that no longer matches would leave the package intact, and the
    // rows expecting no problem would pass without testing anything.
    ASSERT_NE(at, std::string::npos) << f.from;
    data.replace(at, f.from.size(), f.to);
    const auto problems = test::checkDocx(zipStore(parts).bytes);
    // Handled apart because searching for an empty string succeeds in any text, so the check below
    // would prove nothing.
    if (f.problem.empty()) {
      EXPECT_EQ(problems, std::vector<std::string>{}) << f.to;
      continue;
    }
    // One fault may raise several problems, so the expected one is looked for anywhere in the
    // joined list.
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    EXPECT_NE(all.find(f.problem), std::string::npos) << f.problem << " in\n" << all;
  }
}

}  // namespace
}  // namespace cv
