/*
 * Feeds small documents to the text, XML and JSON readers and compares the trees they return with
 * expected ones. Most tests are tables: each row's input goes through one reader, and shape()
 * flattens the result to a string that the row spells out. The limit tests build inputs too big to
 * spell out, so sizeOf() reduces those trees to a topic count and a greatest depth. A reader can
 * end in two ways without topics, no tree at all or a tree without a root; shape() keeps these
 * apart, while sizeOf() gives zeros for both.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/json.hpp"
#include "fixture_file.hpp"
#include "io/tree.hpp"
#include "io/tree_json.hpp"

namespace cv {
namespace {

std::string fixture(const std::string& name) { return readFixture("tree/" + name); }

// "Root(Child(Grandchild),Child)": texts and nesting at a glance.
std::string shape(const TreeNode& n) {
  std::string s = n.text;
  // The first child opens the parenthesis and later ones add a comma, so a leaf never prints "()".
  // Texts are not escaped: a comma or parenthesis inside a topic reads like structure in the
  // expected string.
  for (std::size_t i = 0; i < n.children.size(); ++i) s += (i ? "," : "(") + shape(n.children[i]);
  return n.children.empty() ? s : s + ")";
}
// Takes the result of every reader: treeFromText and treeFromJson return a plain Tree, which
// converts to a filled optional, so "<unreadable>" can come only from a reader that returns an
// optional. The markers also differ from a root whose text is empty, which prints as "".
std::string shape(const std::optional<Tree>& t) {
  if (!t) return "<unreadable>";
  return t->root ? shape(*t->root) : "<empty>";
}

// The root counts as a topic at depth 0, so a lone root gives 1 and 0, and a chain of 41 topics
// gives 41 and 40.
struct Size {
  std::size_t topics = 0;
  int depth = 0;
};
void measure(const TreeNode& n, int depth, Size& s) {
  ++s.topics;
  s.depth = std::max(s.depth, depth);
  for (const auto& c : n.children) measure(c, depth + 1, s);
}
// A missing tree and a tree without a root both leave the zeros in place; the limit table relies
// on this to expect 0, 0 for refused input.
Size sizeOf(const std::optional<Tree>& t) {
  Size s;
  if (t && t->root) measure(*t->root, 0, s);
  return s;
}

std::string repeat(std::string_view part, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += part;
  return out;
}

TEST(TreeRead, MarkdownAndIndentedText) {
  struct Case {
    const char* name;
    std::string text;
    std::string shape;
  };
  // With one line at the top, that line is the root; with several, they hang from a root named
  // "Mapa importado". Indent counts in steps of two columns, so one space stays at the level
  // above. A jump of four columns still nests by one: in "tabs", B hangs straight from A. A
  // heading closes whatever was open before it, which is why "Título" does not end up under
  // "item".
  const Case cases[] = {
      {"title, two sections, bullets", fixture("caso.md"),
       "Caso Ribeirão(Pessoas(Carlos Menezes,Lívia Santos),Empresas(Padaria Aurora,Transportadora Rio "
       "Claro))"},
      {"tabs", "A\n\tB\n\t\tC\n\tD", "A(B(C),D)"},
      {"four spaces per tab", "A\n    B\n        C\n    D", "A(B(C),D)"},
      {"one space is no level", "A\n B\nC", "Mapa importado(A,B,C)"},
      {"two spaces are one", "A\n  B\nC", "Mapa importado(A(B),C)"},
      {"list markers", "- a\n* b\n+ c\n• d\n1. e\n12) f", "Mapa importado(a,b,c,d,e,f)"},
      {"not markers", "-x\n1.5 kg\n**negrito**\n#semespaço",
       "Mapa importado(-x,1.5 kg,**negrito**,#semespaço)"},
      {"headings rank above any indent", "- item\n# Título\n  - sub", "Mapa importado(item,Título(sub))"},
      {"blank lines and CR LF", "\r\nA\r\n   \r\n\tB\r\n", "A(B)"},
      {"deeper heading after a shallower", "## A\n# B\n### C", "Mapa importado(A,B(C))"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(treeFromText(c.text)), c.shape) << c.name;

  // No line, no topic.
  for (const char* blank : {"", "\n\n", "  \t \r\n "})
    EXPECT_FALSE(treeFromText(blank).root) << '"' << blank << '"';
}

TEST(TreeRead, MindMapsAndOutlines) {
  // The text is a std::string because the PNG row holds NUL bytes: its length of 16 is given
  // explicitly, since a plain literal would end at the first NUL.
  struct Case {
    const char* name;
    std::string text, kind;
    std::string shape;
  };
  // The two kinds differ when no topic is found. An opml document that parses but has no outlines,
  // even one with a foreign root element, gives an empty tree, while a .mm without a map element
  // or a root node is unreadable. A DOCTYPE is passed over as long as it declares no entities. A
  // topic with missing or empty text is named "Tópico".
  const Case cases[] = {
      {"rich text in order", fixture("operacao.mm"), "mm",
       "Operação Vereda(Joana Prado 529.982.247-25(Conta 12345-6),Galpão alugado em Campinas,"
       "Transportadora Rio Claro 11.222.333/0001-81)"},
      {"three top outlines under the title", fixture("caso.opml"), "opml",
       "Caso Ribeirão(Carlos Menezes(Celular 11987654321),Padaria Aurora,Lívia Santos)"},
      {"one top outline is the root",
       R"(<opml><head><title>T</title></head><body><outline text="A"><outline/></outline></body></opml>)",
       "opml", "A(Tópico)"},
      {"no title", R"(<opml><body><outline text="A"/><outline text="B"/></body></opml>)", "opml",
       "Mapa importado(A,B)"},
      {"topic without text", R"(<map><node><node TEXT=""/></node></map>)", "mm", "Tópico(Tópico)"},
      {"entities and references", R"(<map><node TEXT="A &amp; B &#xE7;&#231;"/></map>)", "mm", "A & B çç"},
      {"bare DOCTYPE skipped", "<!DOCTYPE map SYSTEM \"map.dtd\"><map><node TEXT=\"A\"/></map>", "mm", "A"},
      {"subset without entities", "<!DOCTYPE map [<!ELEMENT map ANY>]><map><node TEXT=\"A\"/></map>", "mm",
       "A"},
      {"comments, CDATA and PIs",
       "<?xml version=\"1.0\"?><!-- <x> --><map><?pi <y>?><node TEXT=\"A\"><![CDATA[<z>]]></node></map>",
       "mm", "A"},
      {"opml without outlines", "<opml><head><title>T</title></head><body/></opml>", "opml", "<empty>"},
      {"xml that is no outline", "<graphml><graph/></graphml>", "opml", "<empty>"},
      {"closing tag of another element", R"(<opml><body><outline text="a"></wrong></body></opml>)", "opml",
       "<unreadable>"},
      {"empty document", "", "opml", "<unreadable>"},
      {"only a declaration", "<?xml version=\"1.0\"?>", "mm", "<unreadable>"},
      {"two root elements", "<map><node TEXT=\"A\"/></map><map/>", "mm", "<unreadable>"},
      {"text outside the root", "<map><node TEXT=\"A\"/></map>x", "mm", "<unreadable>"},
      {"unclosed", "<map><node TEXT=\"A\">", "mm", "<unreadable>"},
      {".mm without a root topic", "<map version=\"1.0\"></map>", "mm", "<unreadable>"},
      {".mm root element not a map", "<opml><node TEXT=\"A\"/></opml>", "mm", "<unreadable>"},
      {"binary bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "mm", "<unreadable>"},
      {"billion laughs", fixture("billion-laughs.mm"), "mm", "<unreadable>"},
      {"external entity", fixture("external-entity.opml"), "opml", "<unreadable>"},
      {"entity declared outside a DOCTYPE", "<!ENTITY a \"b\"><map><node TEXT=\"A\"/></map>", "mm",
       "<unreadable>"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(treeFromXML(c.text, c.kind)), c.shape) << c.name;

  const auto opml = treeFromXML(fixture("caso.opml"), "opml");
  // Stops the test here if the tree is missing, because the next line dereferences it.
  ASSERT_TRUE(opml && opml->root);
  // shape() prints texts only, so the note needs a check of its own.
  EXPECT_EQ(opml->root->children[0].note, "Sócio-administrador desde 2019");
}

TEST(TreeRead, JsonAliasesAndWrongTypes) {
  struct Case {
    const char* name;
    const char* json;
    std::string shape;
  };
  // The rows must be valid JSON, as the parse result is dereferenced unchecked; what varies is
  // names and types. A blank "text" yields to "t", but a "children" of the wrong type still hides
  // "c", and a "root" that is no object is not replaced by the members beside it. The
  // list-or-object row expects a root with empty text, not "<empty>".
  const Case cases[] = {
      {"long names", R"({"text":"A","children":[{"text":"B"}]})", "A(B)"},
      {"short names", R"({"t":"A","c":[{"t":"B","c":[{"title":"C"}]}]})", "A(B(C))"},
      {"under root", R"({"title":"Caso","root":{"text":"A","c":[{"t":"B"}]}})", "A(B)"},
      {"under map.root", R"({"map":{"root":{"text":"A"}}})", "A"},
      {"under maps[0].root", R"({"maps":[{"root":{"text":"A"}},{"root":{"text":"Z"}}]})", "A"},
      {"number as text", R"({"text":5,"c":[{"t":true}]})", "5(true)"},
      {"blank text falls to the next alias", R"({"text":"  ","t":"B"})", "B"},
      {"text that is a list or object", R"({"text":[1],"t":{"a":1}})", ""},
      {"children not a list", R"({"text":"A","children":5,"c":[{"t":"B"}]})", "A"},
      {"entries that are not objects", R"({"text":"A","c":[1,"x",null,[],{"t":"B"}]})", "A(B)"},
      {"root that is not an object", R"({"root":"A","text":"B"})", "<empty>"},
      {"no topic member", R"({"name":"Caso","autor":"x"})", "<empty>"},
      {"array", R"([{"text":"A"}])", "<empty>"},
      {"scalar", R"("A")", "<empty>"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(treeFromJson(*parseJson(c.json))), c.shape) << c.name;

  // B uses the short names and C mostly the long ones, with a number as its note and a string
  // where the link object "lk" belongs. The number becomes text, and the bad link leaves style,
  // arrow and label empty.
  const Tree t = treeFromJson(*parseJson(
      R"({"name":"Caso","text":"A","c":[{"t":"B","n":"nota","tp":"pessoa","lk":{"s":"dash","a":"fwd","t":"R$ 10"}},)"
      R"({"t":"C","note":7,"type":"empresa","lk":"x"}]})"));
  EXPECT_EQ(t.title, "Caso");
  const TreeNode& b = t.root->children[0];
  // The separators make a value that landed in the neighbouring field show up as a difference.
  EXPECT_EQ(b.note + "|" + b.type + "|" + b.style + "|" + b.arrow + "|" + b.label,
            "nota|pessoa|dash|fwd|R$ 10");
  const TreeNode& c = t.root->children[1];
  EXPECT_EQ(c.note + "|" + c.type + "|" + c.style + c.arrow + c.label, "7|empresa|");
}

// Every reader takes what the import's walk takes: 5001 topics depth-first,
// none deeper than 40 levels below the root; none is turned whole into
// topics, and nesting far beyond that is cut or refused, never a crash.
TEST(TreeRead, LimitsOfEveryReader) {
  // The map element is a level too: chainMm(998) nests 999 elements and is read, then cut to 41
  // topics, while chainMm(1000) nests 1001 and is refused whole.
  auto chainMm = [](int n) {
    return "<map>" + repeat("<node TEXT=\"x\">", n) + repeat("</node>", n) + "</map>";
  };
  auto chainOpml = [](int n) {
    return "<opml><body>" + repeat("<outline text=\"x\">", n) + repeat("</outline>", n) + "</body></opml>";
  };
  // Each level two columns deeper, in tabs of four.
  auto chainText = [](int n) {
    std::string s;
    // Line i starts at column 2 * i: i = 3 gives one tab and two spaces, 4 + 2 = 6 columns, which
    // is level 3. Mixing both forms checks that tabs and spaces add up.
    for (int i = 0; i < n; ++i) s += std::string(i / 2, '\t') + (i % 2 ? "  x\n" : "x\n");
    return s;
  };
  auto chainJson = [](int n) { return repeat(R"({"t":"x","c":[)", n) + repeat("]}", n); };
  // A failed parse becomes an empty optional, so too deep a JSON document is measured like a
  // refused XML one. The return type is spelled out because the two returns differ in type.
  auto fromJson = [](const std::string& text) -> std::optional<Tree> {
    auto doc = parseJson(text);
    if (!doc) return std::nullopt;
    return treeFromJson(*doc);
  };
  const std::string flatMm = "<map><node TEXT=\"r\">" + repeat("<node TEXT=\"x\"/>", 6000) + "</node></map>";
  const std::string flatOpml = "<opml><body>" + repeat("<outline text=\"x\"/>", 6000) + "</body></opml>";
  // The last child is written apart since JSON allows no trailing comma: 5999 with a comma and one
  // without make 6000.
  const std::string flatJson = R"({"t":"r","c":[)" + repeat(R"({"t":"x"},)", 5999) + R"({"t":"x"}]})";
  // Bushy: 100 branches of 100 leaves.
  const std::string bushyText = repeat("x\n" + repeat("  y\n", 100), 100);
  const std::string bushyJson =
      R"({"t":"r","c":[)" +
      repeat(R"({"t":"x","c":[)" + repeat(R"({"t":"y"},)", 99) + R"({"t":"y"}]},)", 99) +
      R"({"t":"x","c":[)" + repeat(R"({"t":"y"},)", 99) + R"({"t":"y"}]}]})";

  struct Case {
    const char* name;
    std::optional<Tree> tree;
    std::size_t topics;
    int depth;
  };
  // 5001 includes the root, made up or not, so a flat input keeps 5000 children. Rows with 41, 40
  // were read and cut; rows with 0, 0 were refused.
  const Case cases[] = {
      {"mm 6000 topics", treeFromXML(flatMm, "mm"), 5001, 1},
      {"opml 6000 top outlines", treeFromXML(flatOpml, "opml"), 5001, 1},
      {"text 6000 lines", treeFromText(repeat("x\n", 6000)), 5001, 1},
      {"text 6000 lines under one", treeFromText("r\n" + repeat("  x\n", 6000)), 5001, 1},
      {"json 6000 topics", fromJson(flatJson), 5001, 1},
      {"text bushy", treeFromText(bushyText), 5001, 2},
      {"json bushy", fromJson(bushyJson), 5001, 2},
      {"mm 50 levels", treeFromXML(chainMm(50), "mm"), 41, 40},
      {"opml 50 levels", treeFromXML(chainOpml(50), "opml"), 41, 40},
      {"text 50 levels", treeFromText(chainText(50)), 41, 40},
      {"json 50 levels", fromJson(chainJson(50)), 41, 40},
      {"mm 999 levels", treeFromXML(chainMm(998), "mm"), 41, 40},
      {"mm 1001 levels", treeFromXML(chainMm(1000), "mm"), 0, 0},
      {"mm 10000 levels", treeFromXML(chainMm(10000), "mm"), 0, 0},
      {"opml 10000 levels", treeFromXML(chainOpml(10000), "opml"), 0, 0},
      {"unclosed 10000 levels", treeFromXML("<map>" + repeat("<node>", 10000), "mm"), 0, 0},
      {"text 10000 levels", treeFromText(chainText(10000)), 41, 40},
      {"json 2000 levels", fromJson(chainJson(2000)), 41, 40},  // an object and a list each
      {"json 10000 levels", fromJson(chainJson(10000)), 0, 0},
  };
  for (const Case& c : cases) {
    const Size s = sizeOf(c.tree);
    EXPECT_EQ(s.topics, c.topics) << c.name;
    EXPECT_EQ(s.depth, c.depth) << c.name;
  }
}

// Text lines hang from a made-up root until the end says whether the first
// line stays alone at the top: the cut must be the walk's in both cases.
TEST(TreeRead, TextCutsAsTheWalkWould) {
  std::string chain;
  for (int i = 0; i < 45; ++i) chain += std::string(2 * i, ' ') + "x" + std::to_string(i) + "\n";
  // One line at the top: it is the root, 41 levels kept.
  EXPECT_EQ(sizeOf(treeFromText(chain)).topics, 41u);
  // A second top line at the very end: the made-up root is the root, so one
  // level less of the chain, and the second line.
  const Tree two = treeFromText(chain + "y\n");
  EXPECT_EQ(sizeOf(two).topics, 1 + 40 + 1u);
  EXPECT_EQ(two.root->children.back().text, "y");
  // Same for the count: 6000 lines under one, then a second top line far
  // beyond the limit.
  const Tree many = treeFromText("r\n" + repeat("  x\n", 6000) + "s\n");
  EXPECT_EQ(many.root->text, "Mapa importado");
  EXPECT_EQ(sizeOf(many).topics, 5001u);
  EXPECT_EQ(many.root->children.size(), 1u);  // "s" is beyond the 5001st topic
}

}  // namespace
}  // namespace cv
