// Writing GraphML and GEXF: one table of attributes, two spellings.
#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "io/docx.hpp"
#include "io/files.hpp"
#include "io/graphfile.hpp"
#include "layout/centrality.hpp"
#include "ui/dialogs.hpp"
#include "ui/shell.hpp"

namespace cv {

namespace {

// Each format spells these its own way: `integer` is "int" in GraphML and "integer" in GEXF.
enum class AType { text, num, integer };

struct Key {
  std::string name;
  AType type;
};

// The attributes declared for nodes or edges, in order of first use.
struct Keys {
  std::vector<Key> list;
  std::unordered_map<std::string, std::size_t> at;
  std::size_t of(std::string_view name, AType type) {
    // The index is the position in `list` and becomes the attribute's id in the file. emplace
    // leaves a known name alone and returns its old index, so the type given at first use stays.
    auto [it, added] = at.emplace(std::string(name), list.size());
    if (added) list.push_back({std::string(name), type});
    return it->second;
  }
};

using Values = std::vector<std::pair<std::size_t, std::string>>;  // key -> value

struct OutNode {
  // Points into the open project, so a Doc has to be used up before the entities change.
  const Entity* e;
  Values vals;
};
struct OutEdge {
  std::string id, source, target;
  // Both edges of a two-headed link point to the same link.
  const Link* l;
  Values vals;
};

struct Doc {
  Keys nodeKeys, edgeKeys;
  std::vector<OutNode> nodes;
  std::vector<OutEdge> edges;
};

// Escaped for XML and with tab, line feed and carriage return as character
// references: attribute values keep them, and text keeps a lone CR.
void xeAllTo(std::string& out, std::string_view text) {
  // Escaping comes first: done after the loop, it would turn the "&" of "&#10;" into "&amp;" and
  // spoil the reference.
  std::string e = xe(text);
  for (char c : e) {
    if (c == '\n') out += "&#10;";
    else if (c == '\r') out += "&#13;";
    else if (c == '\t') out += "&#9;";
    else out += c;
  }
}

// Checks the shape only, ten characters as in "2024-03-05". Texts of that shape sort in date
// order, which the spells in gexfOf rely on.
bool isoDate(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

// Builds the one table both writers spell out, so an attribute added here appears in both formats.
// With S.anon set, the entities' fields, notes and sources and the links' labels, sources and
// notes are left out.
Doc collect(const Ids& E, const Ids& L) {
  Doc doc;
  const bool anon = S.anon;
  auto put = [](Keys& keys, Values& vals, std::string_view name, AType type, std::string value) {
    vals.emplace_back(keys.of(name, type), std::move(value));
  };
  std::array<std::unordered_map<std::string, double>, 4> scores;
  for (std::size_t m = 0; m < scores.size(); ++m)
    scores[m] = rankScores(E, L, RANK_MEASURES[m].key, S.rank.directed);
  // Matched to RANK_MEASURES by position: its first four measures must stay in this order, or the
  // scores would go out under the wrong names.
  static constexpr std::string_view kScoreNames[] = {"degree", "weighted_degree", "betweenness", "pagerank"};

  IdSet present;
  for (const auto& id : E) {
    const Entity* e = S.P->ents.find(id);
    // Skips ids with no entity and repeated ones. `present` ends up holding exactly the nodes
    // written, which the links are checked against.
    if (!e || !present.insert(id)) continue;
    OutNode& n = doc.nodes.emplace_back(OutNode{e, {}});
    Keys& k = doc.nodeKeys;
    put(k, n.vals, "code", AType::text, e->code);
    put(k, n.vals, "label", AType::text, entName(e));
    put(k, n.vals, "type", AType::text, std::string(typeDef(e->t).id));
    put(k, n.vals, "type_name", AType::text, std::string(typeDef(e->t).n));
    if (!anon) {
      // Written under the field's own key, which is where nodeEntity looks for it on import.
      for (const auto& [key, v] : e->f.items)
        if (!v.empty()) put(k, n.vals, key, AType::text, v);
      if (!e->note.empty()) put(k, n.vals, "note", AType::text, e->note);
      if (!e->src.empty()) put(k, n.vals, "source", AType::text, e->src);
    }
    // Map coordinates, y downwards, and only when both are set.
    if (e->x && e->y) {
      put(k, n.vals, "x", AType::num, numText(*e->x));
      put(k, n.vals, "y", AType::num, numText(*e->y));
    }
    // An entity with no score in a measure gets 0, since the lookup adds a zero entry.
    for (std::size_t m = 0; m < scores.size(); ++m)
      put(k, n.vals, kScoreNames[m], AType::num, numText(scores[m][e->id]));
  }
  for (const auto& id : L) {
    const Link* l = S.P->links.find(id);
    // A link with an end outside the node list would leave an edge pointing at nothing, so both
    // ends must have been written. Links from an entity to itself are left out, as the import does
    // too.
    if (!l || l->a == l->b || !present.count(l->a) || !present.count(l->b)) continue;
    Values vals;
    Keys& k = doc.edgeKeys;
    // The same on both edges of a two-headed link, which is how the import recognises the second
    // one.
    put(k, vals, "link", AType::text, l->id);
    put(k, vals, "kind", AType::text, l->k);
    put(k, vals, "kind_name", AType::text, std::string(kindName(l->k)));
    put(k, vals, "grade", AType::text, std::string(gradeDef(l->g).id));
    put(k, vals, "grade_name", AType::text, std::string(gradeDef(l->g).n));
    put(k, vals, "arrow", AType::text, l->arrow);
    if (const auto v = linkVal(*l)) put(k, vals, "value", AType::num, numText(*v));
    if (const auto c = linkCnt(*l)) put(k, vals, "count", AType::num, numText(*c));
    put(k, vals, "lines", AType::integer, std::to_string(LTX(*l).size()));
    const auto [d1, d2] = linkDates(*l);
    if (d1) put(k, vals, "first_date", AType::text, *d1);
    if (d2) put(k, vals, "last_date", AType::text, *d2);
    if (!anon) {
      if (!l->lab.empty()) put(k, vals, "label", AType::text, l->lab);
      if (!l->src.empty()) put(k, vals, "source", AType::text, l->src);
      if (!l->note.empty()) put(k, vals, "note", AType::text, l->note);
    }
    const bool back = l->arrow == "back";
    // The values are copied here and moved only in the next statement, which still needs them. A
    // two-headed link L1 from X to Y gives L1 from X to Y and L1.2 from Y to X.
    doc.edges.push_back({l->id, back ? l->b : l->a, back ? l->a : l->b, l, vals});
    if (l->arrow == "both") doc.edges.push_back({l->id + ".2", l->b, l->a, l, std::move(vals)});
  }
  return doc;
}

std::string_view graphMLType(AType t) {
  return t == AType::text ? "string" : t == AType::num ? "double" : "int";
}

// "#rrggbb" as GEXF's r, g and b.
void rgbTo(std::string& out, std::string_view hex) {
  // Two hexadecimal digits per channel, so "#ff8000" gives 255, 128 and 0. A channel that can't be
  // read stays 0.
  unsigned r = 0, g = 0, b = 0;
  std::sscanf(std::string(hex).c_str(), "#%02x%02x%02x", &r, &g, &b);
  out += "<viz:color r=\"" + std::to_string(r) + "\" g=\"" + std::to_string(g) + "\" b=\"" + std::to_string(b) +
         "\"/>";
}

}  // namespace

std::string graphMLOf(const Ids& E, const Ids& L) {
  const Doc doc = collect(E, L);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
      "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n";
  out.reserve(E.size() * 600 + L.size() * 500);
  // The prefix keeps node and edge keys apart, as GraphML declares both in one list: without it
  // each would have a key "0". dataTo must be given the same prefix for its references to match.
  auto keysTo = [&](const Keys& keys, std::string_view pfx, std::string_view domain) {
    for (std::size_t i = 0; i < keys.list.size(); ++i) {
      out += "<key id=\"" + std::string(pfx) + std::to_string(i) + "\" for=\"" + std::string(domain) +
             "\" attr.name=\"";
      xeAllTo(out, keys.list[i].name);
      out += "\" attr.type=\"" + std::string(graphMLType(keys.list[i].type)) + "\"/>\n";
    }
  };
  auto dataTo = [&](const Values& vals, std::string_view pfx) {
    for (const auto& [key, v] : vals) {
      out += "<data key=\"" + std::string(pfx) + std::to_string(key) + "\">";
      xeAllTo(out, v);
      out += "</data>";
    }
  };
  // `collect` has gone through all nodes and links by now, so every attribute in use is declared
  // ahead of the graph.
  keysTo(doc.nodeKeys, "n", "node");
  keysTo(doc.edgeKeys, "e", "edge");
  out += "<graph id=\"G\" edgedefault=\"directed\">\n";
  for (const OutNode& n : doc.nodes) {
    out += "<node id=\"";
    xeAllTo(out, n.e->id);
    out += "\">";
    dataTo(n.vals, "n");
    out += "</node>\n";
  }
  for (const OutEdge& e : doc.edges) {
    out += "<edge id=\"";
    xeAllTo(out, e.id);
    out += "\" source=\"";
    xeAllTo(out, e.source);
    out += "\" target=\"";
    xeAllTo(out, e.target);
    out += "\">";
    dataTo(e.vals, "e");
    out += "</edge>\n";
  }
  out += "</graph>\n</graphml>\n";
  return out;
}

std::string gexfOf(const Ids& E, const Ids& L) {
  const Doc doc = collect(E, L);
  // A spell per date of the link's lines, so that a timeline plays the money
  // in order.
  std::vector<std::vector<std::pair<std::string, std::string>>> spells(doc.edges.size());
  bool dynamic = false;
  for (std::size_t i = 0; i < doc.edges.size(); ++i) {
    for (const TxLine* t : LTX(*doc.edges[i].l)) {
      if (!t->d || !isoDate(*t->d)) continue;
      // The end date counts only if it is well formed and not before the start. From "2024-03-05"
      // to "2024-03-01" becomes the single day 2024-03-05.
      const std::string end = t->d2 && isoDate(*t->d2) && *t->d2 >= *t->d ? *t->d2 : *t->d;
      std::pair<std::string, std::string> s{*t->d, end};
      // Lines with the same dates give one spell.
      if (std::find(spells[i].begin(), spells[i].end(), s) == spells[i].end()) spells[i].push_back(std::move(s));
    }
    std::sort(spells[i].begin(), spells[i].end());
    // One dated line anywhere makes the whole graph dynamic; without one it is declared static and
    // has no time format.
    dynamic = dynamic || !spells[i].empty();
  }
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gexf xmlns=\"http://gexf.net/1.3\" "
      "xmlns:viz=\"http://gexf.net/1.3/viz\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://gexf.net/1.3 http://gexf.net/1.3/gexf.xsd\" version=\"1.3\">\n<meta "
      "lastmodifieddate=\"" +
      localIsoDate(host().epochMs()) + "\"><creator>Corvela " + VERSION + "</creator><description>";
  out.reserve(E.size() * 800 + L.size() * 600);
  xeAllTo(out, S.P->name);
  out += "</description></meta>\n<graph defaultedgetype=\"directed\" mode=\"";
  out += dynamic ? "dynamic\" timeformat=\"date\">\n" : "static\">\n";
  // Plain indexes do as ids here, without a prefix, because each class of attributes has its own
  // list.
  auto keysTo = [&](const Keys& keys, std::string_view cls) {
    out += "<attributes class=\"" + std::string(cls) + "\" mode=\"static\">\n";
    for (std::size_t i = 0; i < keys.list.size(); ++i) {
      out += "<attribute id=\"" + std::to_string(i) + "\" title=\"";
      xeAllTo(out, keys.list[i].name);
      out += "\" type=\"";
      out += keys.list[i].type == AType::text ? "string" : keys.list[i].type == AType::num ? "double" : "integer";
      out += "\"/>\n";
    }
    out += "</attributes>\n";
  };
  auto valsTo = [&](const Values& vals) {
    out += "<attvalues>";
    for (const auto& [key, v] : vals) {
      out += "<attvalue for=\"" + std::to_string(key) + "\" value=\"";
      xeAllTo(out, v);
      out += "\"/>";
    }
    out += "</attvalues>";
  };
  keysTo(doc.nodeKeys, "node");
  keysTo(doc.edgeKeys, "edge");
  out += "<nodes>\n";
  for (const OutNode& n : doc.nodes) {
    out += "<node id=\"";
    xeAllTo(out, n.e->id);
    out += "\" label=\"";
    // The name goes out twice, here for tools that show the element's label and among the values,
    // which readGEXF prefers.
    xeAllTo(out, entName(n.e));
    out += "\">";
    valsTo(n.vals);
    rgbTo(out, typeDef(n.e->t).c);
    // Gephi's y axis points up, the map's down.
    if (n.e->x && n.e->y)
      out += "<viz:position x=\"" + numText(*n.e->x) + "\" y=\"" + numText(-*n.e->y) + "\" z=\"0\"/>";
    out += "</node>\n";
  }
  out += "</nodes>\n<edges>\n";
  for (std::size_t i = 0; i < doc.edges.size(); ++i) {
    const OutEdge& e = doc.edges[i];
    out += "<edge id=\"";
    xeAllTo(out, e.id);
    out += "\" source=\"";
    xeAllTo(out, e.source);
    out += "\" target=\"";
    xeAllTo(out, e.target);
    // Each piece closes the quote of the attribute before it, so the label can be left out and the
    // text after this block still closes whichever came last.
    if (!S.anon && !e.l->lab.empty()) {
      out += "\" label=\"";
      xeAllTo(out, e.l->lab);
    }
    out += "\">";
    valsTo(e.vals);
    if (!spells[i].empty()) {
      out += "<spells>";
      for (const auto& [from, to] : spells[i]) out += "<spell start=\"" + from + "\" end=\"" + to + "\"/>";
      out += "</spells>";
    }
    // Edges take the colour of their grade, nodes that of their type.
    rgbTo(out, gradeDef(e.l->g).hex);
    out += "</edge>\n";
  }
  out += "</edges>\n</graph>\n</gexf>\n";
  return out;
}

std::string buildGraphML(bool vis) {
  std::string out;
  // The lambda fills a local variable, so this relies on withScope calling it before returning.
  withScope(vis, [&](const Ids& E, const Ids& L) { out = graphMLOf(E, L); });
  return out;
}

std::string buildGEXF(bool vis) {
  std::string out;
  withScope(vis, [&](const Ids& E, const Ids& L) { out = gexfOf(E, L); });
  return out;
}

void exportGraphFile(std::string_view fmt, bool vis) {
  // Settled before the lambda is made: it captures this flag and not the view `fmt`, whose text it
  // might outlive. Anything but "gexf" exports GraphML.
  const bool gexf = fmt == "gexf";
  withRanks(vis, [gexf, vis] {
    std::string text = gexf ? buildGEXF(vis) : buildGraphML(vis);
    // The name is the export's base name, the local time and the extension, ending for example in
    // "_20240305_0907.gexf".
    download({std::move(text), gexf ? "application/gexf+xml" : "application/graphml+xml"},
             exportBase() + "_" + stamp() + (gexf ? ".gexf" : ".graphml"));
    toast(gexf ? "GEXF exportado." : "GraphML exportado.");
  });
}

}  // namespace cv
