/*
 * Sends maps through GraphML and GEXF text and checks that they come back whole, and that files
 * from elsewhere are merged, skipped or refused as intended. The path is to build text from S.P,
 * read it into a GraphRead, and import that into S.P; some tests stop at the GraphRead to see its
 * nodes, edges, error and skip count before the map is touched. The global S and the fixture's
 * fake host are shared by helpers and tests, so a second import in one test meets whatever the
 * first left behind.
 */
#include "io/graphfile.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/undo.hpp"
#include "core/values.hpp"
#include "io/files.hpp"
#include "io/xmlread.hpp"
#include "ui/map_fixture.hpp"

namespace cv {
namespace {

struct GraphFileTest : MapTest {
  // Looks for the escaped message anywhere in the toast, so the opening part of a longer message
  // is enough to match.
  bool toasted(std::string_view m) { return toastText().find(esc(m)) != std::string::npos; }

  // Entities as comparable text: type, label, fields, position.
  static std::vector<std::string> entRows() {
    std::vector<std::string> rows;
    // Ids are left out, so rows can be compared after an import that hands out other ids. A
    // missing coordinate reads as -1, the same as a real -1. Fields are joined in stored order, so
    // a change of field order shows up as a difference.
    for (const Entity& e : S.P->ents) {
      std::string r = e.t + "|" + e.label + "|" + e.note + "|" + numText(e.x.value_or(-1)) + "," +
                      numText(e.y.value_or(-1));
      for (const auto& [k, v] : e.f.items) r += "|" + k + "=" + v;
      rows.push_back(r);
    }
    // Sorting takes the order of the entities out of the comparison; duplicates stay as separate
    // rows.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // Links by their ends' labels: kind, grade, arrow, value, count, dates.
  static std::vector<std::string> linkRows() {
    std::vector<std::string> rows;
    for (const Link& l : S.P->links) {
      const auto [d1, d2] = linkDates(l);
      // Both ends must still be in the project, because their labels are read through E without a
      // check. An absent value or count becomes -1 and an absent date an empty text, so losing one
      // in a file changes the row.
      rows.push_back(E(l.a)->label + ">" + E(l.b)->label + "|" + l.k + "|" + l.g + "|" + l.arrow + "|" +
                     numText(linkVal(l).value_or(-1)) + "|" + numText(linkCnt(l).value_or(-1)) + "|" +
                     d1.value_or("") + "|" + d2.value_or("") + "|" + l.lab + "|" + l.note);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // A map with every arrow, parallel links, fields, notes with line breaks
  // and markup characters, and dated lines.
  void richMap() {
    const auto ana = ent("pessoa", 10, 20, "Ana <&> \"Souza\" 'A'");
    S.P->ents.find(ana)->f.set("cpf", "529.982.247-25");
    // Holds a bare line feed, a CR LF pair and a tab. An XML parser normalises these when they
    // stand raw in a file, so they survive only if written as character references.
    S.P->ents.find(ana)->note = "linha 1\nlinha 2\r\n\ttab";
    const auto beta = ent("empresa", -300.5, 40.25, "Beta Ltda");
    S.P->ents.find(beta)->f.set("cnpj", "11.222.333/0001-81");
    const auto conta = ent("conta", 0, -200, "Conta 1");
    const auto tel = ent("telefone", 500, 500, "Telefone");
    // The two dated lines are out of order on purpose of the GEXF check: March comes first here,
    // while the spells must come out with January first.
    makeLink(ana, beta, "pix", [](Link& l) {
      l.tx = {TxLine{.d = "2024-03-02", .v = 100}, TxLine{.d = "2024-01-15", .v = 50.5}};
      l.g = "prov";
    });
    makeLink(ana, beta, "pix", [](Link& l) { l.val = 7; });  // parallel
    // Stored as beta to conta with the arrow pointing back, so the writers must turn it into an
    // edge from conta to beta.
    makeLink(beta, conta, "ted", [](Link& l) {
      l.arrow = "back";
      l.val = 1e6;
      l.cnt = 3;
      l.d1 = "2023-05-01";
      l.d2 = "2023-06-01";
    });
    makeLink(conta, tel, "outro", [](Link& l) {
      l.arrow = "both";
      l.lab = "rótulo";
      l.g = "coinc";
    });
    makeLink(ana, tel, "ligacao", [](Link& l) {
      l.arrow = "none";
      l.note = "nota\ncom quebra";
    });
    renderAll();
  }
  // The open project emptied, as a new one would be.
  void emptyProject() {
    S.P->ents.clear();
    S.P->links.clear();
    // Undo is cleared too, so that a later count of steps shows what the import alone added.
    S.undo.clear();
    renderAll();
  }
};

TEST_F(GraphFileTest, RoundTripGivesTheSameMap) {
  for (const bool gexf : {false, true}) {
    richMap();
    // Both snapshots must be taken before the project is emptied, since the rows are read from
    // S.P.
    const auto ents = entRows(), links = linkRows();
    const std::string text = gexf ? buildGEXF(false) : buildGraphML(false);
    emptyProject();
    importGraph(gexf ? readGEXF(text) : readGraphML(text), {"mapa"});
    fake.settle();
    EXPECT_EQ(entRows(), ents) << (gexf ? "gexf" : "graphml");
    EXPECT_EQ(linkRows(), links) << (gexf ? "gexf" : "graphml");
    // The whole import has to be one undo step, however many entities and links it adds.
    EXPECT_EQ(S.undo.size(), 1u);
    // Leaves nothing for the next format's richMap to pile up on.
    emptyProject();
  }
}

TEST_F(GraphFileTest, WritersDirectEveryEdgeAsTheMoneyRuns) {
  richMap();
  const std::string g = buildGraphML(false);
  const GraphRead r = readGraphML(g);
  // Stops the test here on a refusal, since the edges below would mean nothing.
  ASSERT_TRUE(r.error.empty());
  // Five links, the two-headed one written both ways.
  ASSERT_EQ(r.edges.size(), 6u);
  // Looks file ids up in the open project, which works because the writer uses the entities' own
  // ids as node ids.
  auto labelOf = [&](const std::string& id) { return S.P->ents.find(id)->label; };
  std::vector<std::string> edges;
  for (const GraphEdge& e : r.edges) {
    std::string arrow;
    for (const auto& [k, v] : e.attrs)
      if (k == "arrow") arrow = v;
    // Four bytes of each label are enough to tell the ends apart: "Conta 1" to "Beta Ltda" with
    // arrow back gives "Cont>Beta back".
    edges.push_back(labelOf(e.source).substr(0, 4) + ">" + labelOf(e.target).substr(0, 4) + " " + arrow);
  }
  // Compared unsorted, so the order of writing counts as well. The turned edge still says "back"
  // and both halves of the two-headed link say "both"; with these marks the round trip can restore
  // beta to conta and fold the two halves into one link.
  EXPECT_EQ(edges, (std::vector<std::string>{"Ana >Beta fwd", "Ana >Beta fwd", "Cont>Beta back", "Cont>Tele both",
                                             "Tele>Cont both", "Ana >Tele none"}));
  EXPECT_NE(g.find("attr.name=\"pagerank\" attr.type=\"double\""), std::string::npos);
  EXPECT_NE(g.find("attr.name=\"cpf\" attr.type=\"string\""), std::string::npos);
  // The line feed, CR LF and tab of Ana's note, each as a character reference.
  EXPECT_NE(g.find("linha 1&#10;linha 2&#13;&#10;&#9;tab"), std::string::npos);

  const std::string x = buildGEXF(false);
  // Spells in date order, the type's colour, the y axis upwards.
  EXPECT_NE(x.find("<spells><spell start=\"2024-01-15\" end=\"2024-01-15\"/><spell start=\"2024-03-02\" "
                   "end=\"2024-03-02\"/></spells>"),
            std::string::npos);
  EXPECT_NE(x.find("mode=\"dynamic\" timeformat=\"date\""), std::string::npos);
  // Beta sits at y 40.25 on the map, so the sign is turned in the file while x stays as it is.
  EXPECT_NE(x.find("<viz:position x=\"-300.5\" y=\"-40.25\" z=\"0\"/>"), std::string::npos);
}

TEST_F(GraphFileTest, HostileTextStaysWellFormed) {
  // Mixes markup, the "]]>" sequence, two control characters that XML 1.0 forbids, a surrogate
  // encoded as ED A0 80 and the noncharacter U+FFFF as EF BF BF.
  const std::string bad = std::string("<&]]>\"'\x01\x0b\xED\xA0\x80\xEF\xBF\xBF\xC3", 15);
  const auto a = ent("pessoa", 0, 0, "Nome " + bad), b = ent("outro", 10, 10, bad);
  // The text serves as a field name as well as a value, so attribute declarations are put to the
  // test along with the data.
  S.P->ents.find(a)->f.set(bad, bad);
  makeLink(a, b, "outro", [&](Link& l) {
    l.note = bad;
    // A date that is no date must not break the GEXF spells either.
    l.tx = {TxLine{.d = "31/02/abc", .v = 1}};
  });
  renderAll();
  for (const bool gexf : {false, true}) {
    std::string text = gexf ? buildGEXF(false) : buildGraphML(false);
    EXPECT_TRUE(parseXml(text)) << gexf;
    // Built afresh, so that the read does not depend on what parseXml left of the first text.
    text = gexf ? buildGEXF(false) : buildGraphML(false);
    const GraphRead r = gexf ? readGEXF(text) : readGraphML(text);
    ASSERT_EQ(r.nodes.size(), 2u);
    bool named = false;
    // The legal characters must come back unchanged and in order; what stands after them is not
    // checked here.
    for (const auto& [k, v] : r.nodes[0].attrs) named = named || (k == "label" && v.starts_with("Nome <&]]>\"'"));
    EXPECT_TRUE(named) << gexf;
  }
}

TEST_F(GraphFileTest, RefusalsAndSkips) {
  // An empty error means the file is accepted. A refused file must report zero nodes, edges and
  // skips, so no partial graph gets out.
  struct Case {
    const char* what;
    bool gexf;
    std::string text;
    std::string error;
    std::size_t nodes, edges, skipped;
  };
  const std::string gml = "<graphml><graph edgedefault=\"directed\">";
  const std::string gx = "<gexf><graph><nodes>";
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<node>";
  // In the case of missing ids, the node without an id and the second "a" are dropped, as are the
  // edge to "zz" and the edge without a source: 2 nodes, 1 edge, 4 skipped. That case is used
  // again below by its index, 9, so entries put before it shift that index.
  const Case cases[] = {
      {"not XML", false, "isto não é xml <", "O arquivo não é um grafo GraphML.", 0, 0, 0},
      {"another XML", false, "<html><body/></html>", "O arquivo não é um grafo GraphML.", 0, 0, 0},
      {"GEXF read as GraphML", false, gx + "</nodes></graph></gexf>", "O arquivo não é um grafo GraphML.", 0, 0, 0},
      {"no graph", true, "<gexf/>", "O arquivo não é um grafo GEXF.", 0, 0, 0},
      {"entities declared", false,
       "<!DOCTYPE g [<!ENTITY x \"y\">]>" + gml + "<node id=\"&x;\"/></graph></graphml>",
       "O arquivo não é um grafo GraphML.", 0, 0, 0},
      {"nested too deep", false, gml + deep + "</graph></graphml>",
       "O arquivo não é um grafo GraphML.", 0, 0, 0},
      {"hyperedge", false,
       gml + "<node id=\"a\"/><hyperedge><endpoint node=\"a\"/></hyperedge></graph></graphml>",
       "O arquivo tem hiperarestas (ligações entre mais de duas entidades), que o mapa não representa.", 0, 0, 0},
      {"nested graph", false, gml + "<node id=\"a\"><graph id=\"in\"/></node></graph></graphml>",
       "O arquivo tem grafos aninhados (nós que contêm outros grafos), que o mapa não representa.", 0, 0, 0},
      {"nested GEXF nodes", true, gx + "<node id=\"a\"><nodes><node id=\"b\"/></nodes></node></nodes></graph></gexf>",
       "O arquivo tem grafos aninhados (nós que contêm outros grafos), que o mapa não representa.", 0, 0, 0},
      {"missing ids and unknown ends", false,
       gml + "<node id=\"a\"/><node/><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"/>"
             "<edge source=\"a\" target=\"zz\"/><edge target=\"b\"/></graph></graphml>",
       "", 2, 1, 4},
      {"GEXF unknown end", true,
       gx + "<node id=\"a\"/><node id=\"b\"/></nodes><edges><edge source=\"a\" target=\"b\"/><edge source=\"q\" "
            "target=\"b\"/></edges></graph></gexf>",
       "", 2, 1, 1},
  };
  for (const Case& c : cases) {
    const GraphRead r = c.gexf ? readGEXF(c.text) : readGraphML(c.text);
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.nodes.size(), c.nodes) << c.what;
    EXPECT_EQ(r.edges.size(), c.edges) << c.what;
    EXPECT_EQ(r.skipped, c.skipped) << c.what;
  }
  // A refusal changes nothing and says why.
  importGraph(readGraphML("<graphml/>"), {"x.graphml"});
  EXPECT_TRUE(toasted("O arquivo não é um grafo GraphML."));
  EXPECT_TRUE(S.P->ents.empty());
  EXPECT_TRUE(S.undo.empty());
  // Skipped items are counted in the summary.
  importGraph(readGraphML(cases[9].text), {"x.graphml"});
  EXPECT_TRUE(toasted("Grafo importado: 2 entidades novas, 0 já no mapa, 1 vínculos. 4 itens ignorados"))
      << toastText();
}

TEST_F(GraphFileTest, ForeignFilesMeetTheMapByIdentityKeys) {
  const auto known = ent("pessoa", 0, 0, "Ana Souza");
  // Digits alone here, but with dots and a dash in the file, and under another name: the match has
  // to rest on the digits of the document.
  S.P->ents.find(known)->f.set("cpf", "52998224725");
  renderAll();
  // As networkx writes it: undirected, "name" and "weight" attributes, a
  // type by its name, documents that repeat.
  const std::string file = R"(<?xml version='1.0' encoding='utf-8'?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
<key id="d0" for="node" attr.name="name" attr.type="string"/>
<key id="d1" for="node" attr.name="cpf" attr.type="string"/>
<key id="d2" for="node" attr.name="type" attr.type="string"/>
<key id="d3" for="node" attr.name="cnpj" attr.type="string"/>
<key id="d4" for="edge" attr.name="weight" attr.type="double"><default>2.5</default></key>
<graph edgedefault="undirected">
<node id="1"><data key="d0">A. Souza</data><data key="d1">529.982.247-25</data></node>
<node id="2"><data key="d0">Beta</data><data key="d2">Empresa</data><data key="d3">11222333000181</data></node>
<node id="3"><data key="d0">Beta filial</data><data key="d3">11.222.333/0001-81</data></node>
<node id="4"><data key="d2">nave espacial</data></node>
<edge source="1" target="2"/><edge source="3" target="4"><data key="d4">10</data></edge>
</graph></graphml>)";
  importGraph(readGraphML(file), {"rede.graphml"});
  fake.settle();
  // Ana is the map's; the two Betas are one company; the unknown type is "outro".
  ASSERT_EQ(S.P->ents.size(), 3u);
  // New entities follow those already in the map, in file order, so the positions are Ana 0, Beta
  // 1 and node "4" 2. Beta keeps the label of node 2, the first of the two that share a cnpj.
  const Entity& beta = S.P->ents.at(1);
  EXPECT_EQ(beta.t, "empresa");
  EXPECT_EQ(beta.label, "Beta");
  EXPECT_EQ(S.P->ents.at(2).t, "outro");
  // Node 4 has no name, so its id in the file becomes its label.
  EXPECT_EQ(S.P->ents.at(2).label, "4");
  ASSERT_EQ(S.P->links.size(), 2u);
  const Link& first = S.P->links.at(0);
  EXPECT_EQ(first.a, known);
  // An undirected graph gives links without an arrow.
  EXPECT_EQ(first.arrow, "none");
  EXPECT_EQ(first.g, "pend");
  // The first edge has no weight of its own and takes the key's default, 2.5; the second one's 10
  // overrides it.
  EXPECT_EQ(first.val, 2.5);
  // This edge starts at node 3 in the file, so it must be moved to the entity that node was merged
  // into.
  EXPECT_EQ(S.P->links.at(1).a, beta.id);
  EXPECT_EQ(S.P->links.at(1).val, 10);
  EXPECT_EQ(first.src, "Importado de rede.graphml");
  // Placed, and undone in one step.
  EXPECT_TRUE(S.P->ents.at(2).x && S.P->ents.at(2).y);
  // Four nodes give 2 new and 1 known: node 3 repeats node 2 and counts in neither.
  EXPECT_TRUE(toasted("Grafo importado: 2 entidades novas, 1 já no mapa, 2 vínculos."));
  undo();
  EXPECT_EQ(S.P->ents.size(), 1u);
  EXPECT_TRUE(S.P->links.empty());
}

TEST_F(GraphFileTest, LargeFlatFileAndTooLargeFile) {
  std::string text = "<graphml><graph edgedefault=\"directed\"><key id=\"x\" for=\"node\" attr.name=\"x\"/>"
                     "<key id=\"y\" for=\"node\" attr.name=\"y\"/>";
  // Lays the nodes on a grid of 300 columns, 40 apart, so node 301 is at x 40, y 40. The edges
  // form a chain, hence one fewer than the nodes.
  for (int i = 0; i < 50000; ++i)
    text += "<node id=\"n" + std::to_string(i) + "\"><data key=\"x\">" + std::to_string(i % 300 * 40) +
            "</data><data key=\"y\">" + std::to_string(i / 300 * 40) + "</data></node>";
  for (int i = 1; i < 50000; ++i)
    text += "<edge source=\"n" + std::to_string(i - 1) + "\" target=\"n" + std::to_string(i) + "\"/>";
  text += "</graph></graphml>";
  const GraphRead r = readGraphML(std::move(text));
  EXPECT_EQ(r.nodes.size(), 50000u);
  EXPECT_EQ(r.edges.size(), 49999u);
  importGraph(r, {"grande.graphml"});
  EXPECT_TRUE(toasted("Grafo importado: 50.000 entidades novas, 0 já no mapa, 49.999 vínculos.")) << toastText();

  bool read = false;
  // Reports 1 GiB, over the limit, while reading would succeed; the flag therefore tells whether
  // the size was checked before the bytes were asked for.
  fake.onPick = [](std::string_view, bool) {
    return Reply{true, R"([{"name":"enorme.graphml","type":"","size":1073741824}])", {}};
  };
  fake.onReadFile = [&](int) {
    read = true;
    return Reply{true, "<graphml/>", {}};
  };
  // The file can be dereferenced unchecked because the picker above always answers with one.
  pickFile(".graphml", [](std::optional<PickedFile> f) { importGraphFile(*f); });
  fake.settle();
  EXPECT_FALSE(read);
  EXPECT_TRUE(toasted("Arquivo grande demais para importar (máximo de 100 MB)."));
}

TEST_F(GraphFileTest, DialogsOfferTheFormats) {
  richMap();
  click("", "", "btnExport");
  EXPECT_NE(fake.html["mcard"].find("Grafo GEXF (Gephi)"), std::string::npos);
  click("xGexf");
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_EQ(fake.downloads[0].name, "CASO_20251231_2100.gexf");
  EXPECT_TRUE(toasted("GEXF exportado."));
  click("", "", "btnImport");
  // The bracket right after the action shows that no further attribute, such as disabled, follows
  // it.
  EXPECT_NE(fake.html["mcard"].find("data-act=\"impGraph\">"), std::string::npos);
}

}  // namespace
}  // namespace cv
