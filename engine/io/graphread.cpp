// Reading GraphML and GEXF, and adding what they hold to the open project.
#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "io/files.hpp"
#include "io/graphfile.hpp"
#include "io/tree.hpp"
#include "io/xmlread.hpp"
#include "ui/dialogs.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// 100 MiB, or 104,857,600 bytes, compared with the picked file's size before anything is read.
constexpr double kGraphFileMax = 100.0 * 1024 * 1024;
constexpr std::string_view kHyper =
    "O arquivo tem hiperarestas (ligações entre mais de duas entidades), que o mapa não representa.";
constexpr std::string_view kNested =
    "O arquivo tem grafos aninhados (nós que contêm outros grafos), que o mapa não representa.";

// Elements are compared without their namespace prefix, so "viz:position" is found as "position"
// whatever prefix a tool chose.
std::string_view nameOf(const XmlNode& el) { return localName(el); }

// The child elements of `el` with that local name.
template <class F>
void eachChild(const XmlNode& el, std::string_view name, F f) {
  for (const XmlNode* c = el.first_node(); c; c = c->next_sibling())
    if (c->type() == rx::node_element && nameOf(*c) == name) f(*c);
}

// The first direct child of that name, or null. Deeper descendants are not searched; `holds` does
// that.
const XmlNode* firstChild(const XmlNode& el, std::string_view name) {
  for (const XmlNode* c = el.first_node(); c; c = c->next_sibling())
    if (c->type() == rx::node_element && nameOf(*c) == name) return c;
  return nullptr;
}

// Whether an element of that name stands anywhere below `el`. Walked without
// recursion.
bool holds(const XmlNode& el, std::string_view name) {
  // Depth first: go down to a first child where there is one, otherwise climb until a sibling
  // follows. The climb stops at `el`, so the walk never enters the siblings of `el` itself.
  const XmlNode* n = el.first_node();
  while (n) {
    if (n->type() == rx::node_element && nameOf(*n) == name) return true;
    if (n->type() == rx::node_element && n->first_node()) {
      n = n->first_node();
      continue;
    }
    while (n != &el && !n->next_sibling()) n = n->parent();
    n = n == &el ? nullptr : n->next_sibling();
  }
  return false;
}

// Plain notation is tried first and must use up the whole text: "1.5e3" gives 1500. "1.234,56"
// stops strtod at the comma and goes on to parseMoney, as do infinities and NaN.
std::optional<double> number(std::string_view text) {
  const std::string t(trimJs(text));
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str() + t.size() && std::isfinite(v)) return v;
  return parseMoney(t);
}

// Attributes declared with defaults, by id.
struct AttrDef {
  std::string name, dflt;
};
using AttrDefs = std::unordered_map<std::string, AttrDef>;

// Adds the declared default of each attribute the element does not set. The comparison is by name,
// not id, so a written value wins even when another key of the same name carried it. An empty
// default counts as none.
void withDefaults(std::vector<std::pair<std::string, std::string>>& attrs, const AttrDefs& defs) {
  for (const auto& [id, d] : defs) {
    if (d.dflt.empty()) continue;
    bool has = false;
    for (const auto& [k, v] : attrs) has = has || k == d.name;
    if (!has) attrs.emplace_back(d.name, d.dflt);
  }
}

// The first value under that name, or null. The pointer goes into `attrs` and is good only until
// the vector changes.
const std::string* attrOf(const std::vector<std::pair<std::string, std::string>>& attrs, std::string_view name) {
  for (const auto& [k, v] : attrs)
    if (k == name) return &v;
  return nullptr;
}

GraphRead refused(std::string why) {
  GraphRead g;
  g.error = std::move(why);
  return g;
}

// Nodes with an id seen once; edges whose two ends are among them.
void keepKnown(GraphRead& g) {
  std::unordered_map<std::string, bool> ids;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    // The first node with an id wins. Ids A, B, A and an empty one leave two nodes and add 2 to
    // `skipped`.
    if (g.nodes[i].id.empty() || !ids.emplace(g.nodes[i].id, true).second) {
      ++g.skipped;
      continue;
    }
    // Compacts in place. The test avoids moving a node onto itself, which could empty its strings.
    if (kept != i) g.nodes[kept] = std::move(g.nodes[i]);
    ++kept;
  }
  g.nodes.resize(kept);
  // Runs after the nodes are settled, so `ids` holds every usable id. The empty id is never in it,
  // so an edge lacking an end goes too. importGraph looks ends up without a check and relies on
  // this.
  std::erase_if(g.edges, [&](const GraphEdge& e) {
    const bool bad = !ids.count(e.source) || !ids.count(e.target);
    g.skipped += bad;
    return bad;
  });
}

}  // namespace

GraphRead readGraphML(std::string text) {
  const auto doc = parseXml(text);
  if (!doc || nameOf(xmlRoot(*doc)) != "graphml") return refused("O arquivo não é um grafo GraphML.");
  const XmlNode& root = xmlRoot(*doc);
  const XmlNode* graph = firstChild(root, "graph");
  if (!graph) return refused("O arquivo não é um grafo GraphML.");
  // Both refusals come before any node is read, so a file the map can't represent is turned away
  // whole rather than imported in part.
  if (holds(root, "hyperedge")) return refused(std::string(kHyper));
  if (holds(*graph, "graph")) return refused(std::string(kNested));
  AttrDefs nodeDefs, edgeDefs;
  eachChild(root, "key", [&](const XmlNode& k) {
    AttrDef d{xmlAttr(k, "attr.name"), {}};
    // yEd keeps a node's drawn label in its graphics.
    if (d.name.empty()) d.name = xmlAttr(k, "yfiles.type") == "nodegraphics" ? "label" : xmlAttr(k, "id");
    if (const XmlNode* dv = firstChild(k, "default")) d.dflt = textContent(*dv);
    const std::string what = xmlAttr(k, "for");
    // Node and edge keys are kept apart, and a key declared for "all" goes into both tables.
    if (what == "node" || what == "all") nodeDefs[xmlAttr(k, "id")] = d;
    if (what == "edge" || what == "all") edgeDefs[xmlAttr(k, "id")] = d;
  });
  auto dataOf = [](const XmlNode& el, const AttrDefs& defs) {
    std::vector<std::pair<std::string, std::string>> attrs;
    eachChild(el, "data", [&](const XmlNode& d) {
      const std::string key = xmlAttr(d, "key");
      const auto def = defs.find(key);
      // A key that was not declared keeps its id as the attribute name, so its value is not lost.
      attrs.emplace_back(def == defs.end() ? key : def->second.name, textContent(d));
    });
    withDefaults(attrs, defs);
    return attrs;
  };
  GraphRead g;
  // The graph's default applies only to edges without a "directed" attribute of their own; on
  // those that have one, only "true" means directed.
  const bool directed = xmlAttr(*graph, "edgedefault") == "directed";
  eachChild(*graph, "node", [&](const XmlNode& n) {
    GraphNode& node = g.nodes.emplace_back(GraphNode{xmlAttr(n, "id"), dataOf(n, nodeDefs), {}, {}});
    const std::string* x = attrOf(node.attrs, "x");
    const std::string* y = attrOf(node.attrs, "y");
    // A position needs both values. They are taken as map coordinates with y unchanged, as
    // graphMLOf writes them, unlike the GEXF position below.
    if (x && y) {
      node.x = number(*x);
      node.y = number(*y);
    }
  });
  eachChild(*graph, "edge", [&](const XmlNode& e) {
    const std::string dir = xmlAttr(e, "directed");
    g.edges.push_back(
        {xmlAttr(e, "source"), xmlAttr(e, "target"), dir.empty() ? directed : dir == "true", dataOf(e, edgeDefs)});
  });
  keepKnown(g);
  return g;
}

GraphRead readGEXF(std::string text) {
  const auto doc = parseXml(text);
  if (!doc || nameOf(xmlRoot(*doc)) != "gexf") return refused("O arquivo não é um grafo GEXF.");
  const XmlNode* graph = firstChild(xmlRoot(*doc), "graph");
  if (!graph) return refused("O arquivo não é um grafo GEXF.");
  AttrDefs nodeDefs, edgeDefs;
  eachChild(*graph, "attributes", [&](const XmlNode& a) {
    // Any class other than "edge" is treated as node attributes.
    AttrDefs& defs = xmlAttr(a, "class") == "edge" ? edgeDefs : nodeDefs;
    eachChild(a, "attribute", [&](const XmlNode& at) {
      AttrDef d{xmlAttr(at, "title"), {}};
      if (d.name.empty()) d.name = xmlAttr(at, "id");
      if (const XmlNode* dv = firstChild(at, "default")) d.dflt = textContent(*dv);
      defs[xmlAttr(at, "id")] = d;
    });
  });
  auto valuesOf = [](const XmlNode& el, const AttrDefs& defs) {
    std::vector<std::pair<std::string, std::string>> attrs;
    if (const XmlNode* vals = firstChild(el, "attvalues"))
      eachChild(*vals, "attvalue", [&](const XmlNode& v) {
        const std::string key = xmlAttr(v, "for");
        const auto def = defs.find(key);
        attrs.emplace_back(def == defs.end() ? key : def->second.name, xmlAttr(v, "value"));
      });
    withDefaults(attrs, defs);
    return attrs;
  };
  GraphRead g;
  const bool directed = xmlAttr(*graph, "defaultedgetype") == "directed";
  if (const XmlNode* nodes = firstChild(*graph, "nodes")) {
    // GEXF nests a graph by putting a second "nodes" list inside a node, so one such element below
    // this list is enough to refuse the file.
    if (holds(*nodes, "nodes")) return refused(std::string(kNested));
    eachChild(*nodes, "node", [&](const XmlNode& n) {
      GraphNode& node = g.nodes.emplace_back(GraphNode{xmlAttr(n, "id"), valuesOf(n, nodeDefs), {}, {}});
      // An attribute value titled "label" takes precedence; the element's own label only fills the
      // gap.
      if (!attrOf(node.attrs, "label") && n.first_attribute("label"))
        node.attrs.emplace_back("label", xmlAttr(n, "label"));
      // Gephi's y axis points up, the map's down.
      if (const XmlNode* pos = firstChild(n, "position"); pos && pos->first_attribute("x") && pos->first_attribute("y")) {
        node.x = number(xmlAttr(*pos, "x"));
        const auto y = number(xmlAttr(*pos, "y"));
        // gexfOf negates y as well, so a map position of 40 is written as -40 and comes back as
        // 40.
        if (y) node.y = -*y;
      }
    });
  }
  if (const XmlNode* edges = firstChild(*graph, "edges"))
    eachChild(*edges, "edge", [&](const XmlNode& e) {
      const std::string type = xmlAttr(e, "type");
      GraphEdge& edge = g.edges.emplace_back(GraphEdge{xmlAttr(e, "source"), xmlAttr(e, "target"),
                                                       type.empty() ? directed : type != "undirected",
                                                       valuesOf(e, edgeDefs)});
      // GEXF puts a two-way link in a single "mutual" edge. Without this it would pass for an edge
      // with one arrow head, as any type but "undirected" counts as directed.
      if (type == "mutual" && !attrOf(edge.attrs, "arrow")) edge.attrs.emplace_back("arrow", "both");
      if (!attrOf(edge.attrs, "label") && e.first_attribute("label"))
        edge.attrs.emplace_back("label", xmlAttr(e, "label"));
      // Kept under its own name; importGraph uses it when "value" gives no number.
      if (!attrOf(edge.attrs, "weight") && e.first_attribute("weight"))
        edge.attrs.emplace_back("weight", xmlAttr(e, "weight"));
    });
  keepKnown(g);
  return g;
}

namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

// The order of `names` is the priority: the first one with a value that is not blank wins,
// trimmed. Empty when none has one.
std::string text(const Attrs& attrs, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (const std::string* v = attrOf(attrs, n); v && !trimJs(*v).empty()) return std::string(trimJs(*v));
  return {};
}

// A catalogue key as written, or the key of the record whose name it is.
template <class Cat>
std::string catalogueKey(const Cat& cat, const std::string& v) {
  // An exact key comes first, so a key is never taken for another record's name. The name
  // comparison goes through norm on both sides, and a blank text matches nothing.
  if (cat.has(v)) return v;
  const std::string n = norm(v);
  for (const auto& rec : cat)
    if (!n.empty() && norm(rec.n) == n) return std::string(rec.id);
  return {};
}

Entity nodeEntity(const GraphNode& n, const std::string& src) {
  Entity e;
  e.t = catalogueKey(TYPES, text(n.attrs, {"type"}));
  // A document makes the type when none is named, so that it counts as an
  // identity key.
  if (e.t.empty()) e.t = !text(n.attrs, {"cnpj"}).empty() ? "empresa" : !text(n.attrs, {"cpf"}).empty() ? "pessoa" : "outro";
  e.label = text(n.attrs, {"label", "name", "Label", "Name"});
  if (e.label.empty()) e.label = n.id;
  // Only the fields defined for the chosen type are copied, so the type has to be settled before
  // this loop.
  for (const FieldDef& fd : typeDef(e.t).f)
    if (std::string v = text(n.attrs, {fd.k}); !v.empty()) e.f.set(fd.k, std::move(v));
  e.note = text(n.attrs, {"note"});
  e.src = text(n.attrs, {"source"});
  if (e.src.empty()) e.src = src;
  e.x = n.x;
  e.y = n.y;
  return e;
}

// True when parseDate returns the text unchanged; a date it has to rewrite, or can't read, is
// refused.
bool isoDate(std::string_view d) { return parseDate(d) == std::optional<std::string>(d); }

}  // namespace

void importGraph(const GraphRead& g, const Received& file) {
  if (!S.P) return;
  if (!g.error.empty()) return toast(g.error);
  if (g.nodes.empty()) return toast("O grafo não tem nós.");
  const std::string src = "Importado de " + (file.name.empty() ? std::string("grafo") : file.name);
  // Starts from what the reader left out, so that the final message covers both stages.
  std::size_t made = 0, known = 0, linked = 0, skipped = g.skipped;
  mutate([&] { withCustody("grafo", {file}, "", [&](CustCounts&) {
    std::unordered_map<std::string, std::string> byKey, entOf;
    // Where several entities of the map share a key, the first keeps it.
    for (const Entity& e : S.P->ents)
      if (auto k = entKey(e)) byKey.emplace(*k, e.id);
    std::vector<std::string> unplaced;
    IdSet fresh;  // made from this file: a later node with the same key joins it
    for (const GraphNode& n : g.nodes) {
      Entity rec = nodeEntity(n, src);
      const auto key = entKey(rec);
      if (key)
        if (auto it = byKey.find(*key); it != byKey.end()) {
          // The existing entity stays as it is: nothing from the node is merged into it. Its id is
          // still recorded, so that the node's edges attach to it.
          entOf[n.id] = it->second;
          // Counts only entities that were in the map before. If two nodes share a new key, the
          // first adds 1 to `made` and the second adds nothing here.
          known += !fresh.count(it->second);
          continue;
        }
      const Entity& e = makeEnt(rec.t, rec.label, rec.f, [&](Entity& m) {
        m.note = rec.note;
        m.src = rec.src;
        m.x = rec.x;
        m.y = rec.y;
      });
      // One missing coordinate is enough to have the entity placed by the layout.
      if (!e.x || !e.y) unplaced.push_back(e.id);
      if (key) byKey.emplace(*key, e.id);
      fresh.insert(e.id);
      entOf[n.id] = e.id;
      ++made;
    }
    IdSet twins;  // two-headed links already made, by their id in the file
    for (const GraphEdge& edge : g.edges) {
      std::string arrow = text(edge.attrs, {"arrow"});
      // An arrow the map does not know, or none, falls back on the edge's direction.
      if (!ARROWS.has(arrow)) arrow = edge.directed ? "fwd" : "none";
      const std::string link = text(edge.attrs, {"link"});
      // The export writes a two-headed link as two edges with the same "link" value. The first
      // makes the link and the second is dropped here without counting as skipped. Edges with no
      // "link" value are not paired.
      if (arrow == "both" && !link.empty() && !twins.insert(link)) continue;
      // A link pointing back was written from its sender.
      const bool back = arrow == "back";
      // Undoes the reversal: a "back" link from X to Y was written as Y to X, so the target
      // becomes `a` again. Every node that remains has an entry in entOf, joined or made, so `at`
      // finds both ends.
      const std::string& a = entOf.at(back ? edge.target : edge.source);
      const std::string& b = entOf.at(back ? edge.source : edge.target);
      // Besides loops in the file, this catches an edge between two nodes that became the same
      // entity.
      if (a == b) {
        ++skipped;
        continue;
      }
      std::string kind = catalogueKey(KINDS, text(edge.attrs, {"kind"}));
      makeLink(a, b, kind.empty() ? "outro" : kind, [&](Link& l) {
        l.arrow = arrow;
        const std::string grade = catalogueKey(GRADES, text(edge.attrs, {"grade"}));
        l.g = grade.empty() ? "pend" : grade;
        // "value" comes before "weight", and a "value" that is not a number still lets "weight" be
        // tried.
        for (std::string_view name : {"value", "weight"})
          if (auto v = number(text(edge.attrs, {name}))) {
            l.val = v;
            break;
          }
        if (auto c = number(text(edge.attrs, {"count"}))) l.cnt = c;
        if (std::string d = text(edge.attrs, {"first_date"}); isoDate(d)) l.d1 = d;
        if (std::string d = text(edge.attrs, {"last_date"}); isoDate(d)) l.d2 = d;
        l.lab = text(edge.attrs, {"label"});
        l.src = text(edge.attrs, {"source"});
        if (l.src.empty()) l.src = src;
        l.note = text(edge.attrs, {"note"});
      });
      ++linked;
    }
    // Runs last, when the new links are already in the project.
    if (!unplaced.empty()) layoutNew(unplaced);
  }); });
  fit();
  std::string msg = "Grafo importado: " + fmtNum(static_cast<double>(made)) + " entidades novas, " +
                    fmtNum(static_cast<double>(known)) + " já no mapa, " + fmtNum(static_cast<double>(linked)) +
                    " vínculos.";
  if (skipped)
    msg += " " + fmtNum(static_cast<double>(skipped)) +
           " itens ignorados (sem identificador, com ponta desconhecida ou ligando uma entidade a ela mesma).";
  toast(msg, "Desfazer", [] { undo(); });
}

void importGraphFile(const PickedFile& file) {
  if (file.size > kGraphFileMax) return toast("Arquivo grande demais para importar (máximo de 100 MB).");
  const std::size_t dot = file.name.rfind('.');
  // From the last dot on, in lower case, so "Rede.GEXF" is read as GEXF. Any other ending, or
  // none, is tried as GraphML, whose reader refuses a file with another root element.
  const std::string ext = lowerJs(dot == std::string::npos ? std::string_view() : std::string_view(file.name).substr(dot));
  readReceived(
      file,
      [gexf = ext == ".gexf"](std::optional<std::string> body, Received got) {
        if (!body) return toast("Não foi possível ler o grafo.");
        // Caught inside the callback, because the reading is answered later and a handler around
        // readReceived would no longer be active. Parsing and importing both need memory well
        // beyond the file's text.
        try {
          importGraph(gexf ? readGEXF(std::move(*body)) : readGraphML(std::move(*body)), got);
        } catch (const std::bad_alloc&) {
          toast("Não foi possível ler o grafo.");
        }
      },
      TextRule::project);
}

}  // namespace cv
