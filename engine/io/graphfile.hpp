// The map exchanged with general graph tools: GraphML and GEXF 1.3 written
// from the map and read into it.
//
// Both formats hold one directed graph, as the tools that read them (networkx
// among them) take no mix of directed and undirected edges. A link becomes an
// edge from a to b; a link whose arrow points back is written reversed, from
// its sender b to a, so that every edge runs as the money does; a two-headed
// link becomes two edges, one each way (the second's id ends in ".2"), so
// that paths and ranks computed elsewhere cross it both ways. Each edge
// carries the link's own arrow, which the import reads back to make the same
// link again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/custody.hpp"
#include "host/Host.hpp"
#include "io/export.hpp"

namespace cv {

// The documents of the given entities and links (as withScope passes them),
// nodes carrying the ranking scores computed over them.
std::string graphMLOf(const Ids& E, const Ids& L);
std::string gexfOf(const Ids& E, const Ids& L);
// The documents of the whole project or of what is visible now.
std::string buildGraphML(bool vis);
std::string buildGEXF(bool vis);
// Downloads them, as the Export dialog's choices do.
void exportGraphFile(std::string_view fmt, bool vis);  // "graphml" or "gexf"

// A graph as read from a file, before it meets the map.
struct GraphNode {
  std::string id;
  std::vector<std::pair<std::string, std::string>> attrs;  // name -> value, as written
  std::optional<double> x, y;
};
struct GraphEdge {
  std::string source, target;
  bool directed = true;
  std::vector<std::pair<std::string, std::string>> attrs;
};
struct GraphRead {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  std::size_t skipped = 0;  // nodes without an id, edges without both ends
  std::string error;        // why the file was refused; empty when read
};

// Refused when the text is not XML of that format, or holds hyperedges or
// graphs nested in nodes; missing ids and edges to unknown nodes are skipped
// and counted.
GraphRead readGraphML(std::string text);
GraphRead readGEXF(std::string text);

// Adds the graph to the open project as one undoable change: nodes become
// entities (the same identity key as an entity of the map, or of an earlier
// node, makes them that entity), edges become links; says what was done.
void importGraph(const GraphRead& g, const Received& file);
// Reads a picked .graphml or .gexf file and imports it.
void importGraphFile(const PickedFile& file);

}  // namespace cv
