// Writes the graph exports that networkx judges (tests/tools/check_graphs.py):
// a fixture map as GraphML and GEXF, and three small networks as GraphML
// whose nodes carry our betweenness and PageRank, for networkx to compute
// its own on the graph it reads.
//   corvela_graph_files FOLDER
#include <iostream>

#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "io/graphfile.hpp"
#include "tool_map.hpp"
#include "view/render.hpp"

namespace {

using namespace cv;
using namespace cv::tool;

FakeHost fake;

void fixtureMap() {
  fresh("Operação Ágata");
  const auto ana = place("pessoa", "Ana <&> \"Souza\"\x01", 10, 20);
  S.P->ents.find(ana)->f.set("cpf", "529.982.247-25");
  S.P->ents.find(ana)->note = "linha 1\nlinha 2";
  const auto beta = place("empresa", "Beta Ltda", -300.5, 40.25);
  const auto conta = place("conta", "Conta 1", 0, -200);
  const auto tel = place("telefone", "Telefone", 500, 500);
  makeLink(ana, beta, "pix", [](Link& l) {
    l.tx = {TxLine{.d = "2024-03-02", .v = 100}, TxLine{.d = "2024-01-15", .v = 50.5}};
    l.g = "prov";
  });
  makeLink(ana, beta, "pix", [](Link& l) { l.val = 7; });
  makeLink(beta, conta, "ted", [](Link& l) {
    l.arrow = "back";
    l.val = 1e6;
    l.cnt = 3;
  });
  makeLink(conta, tel, "outro", [](Link& l) { l.arrow = "both"; });
  makeLink(ana, tel, "ligacao", [](Link& l) { l.arrow = "none"; });
  renderAll();
  write("mapa.graphml", buildGraphML(false));
  write("mapa.gexf", buildGEXF(false));
}

// A network of n entities named "0"… and links given as pairs, written with
// scores of the given direction.
void network(const std::string& name, int n, const std::vector<std::pair<int, int>>& pairs, bool directed) {
  fresh(name);
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) ids.push_back(place("outro", std::to_string(i), i * 50.0, 0));
  for (auto [a, b] : pairs) makeLink(ids[a], ids[b], "outro", [&](Link& l) { l.arrow = directed ? "fwd" : "none"; });
  S.rank.directed = directed;
  renderAll();
  write("rede_" + name + (directed ? "_dirigida" : "") + ".graphml", buildGraphML(false));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: corvela_graph_files PASTA\n";
    return 2;
  }
  tool::folder = argv[1];
  setHost(&fake);
  fake.sizes["svg"] = {1000, 700, 0, 0};
  fixtureMap();
  network("estrela", 6, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}, false);
  // Two groups of four, each fully joined, and one bridge between them.
  std::vector<std::pair<int, int>> groups;
  for (int g : {0, 4})
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) groups.emplace_back(g + i, g + j);
  groups.emplace_back(3, 4);
  network("comunidades", 8, groups, false);
  // A cycle of four with a tail of two leading into it.
  network("ciclo", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 0}}, true);
  S = State{};
  setHost(nullptr);
  return 0;
}
