// Automatic layouts of the visible part of the map: radial tree, layers,
// circle and columns by type (the force layout is in force.hpp). Each works
// on the visible entities and links only and ends by animating the entities
// to their places, which saves and fits the view.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/idset.hpp"
#include "view/render.hpp"

namespace cv {

// The user's entry point: one undo step, then the layout of that name
// ("force", "radial", "layers", "circle" or "type"). Nothing without an open
// project or a visible entity.
void runLayout(std::string_view name);

// Entity id -> neighbour ids, one entry per link between two of the ids (in
// link order), so that the length of a list is the entity's degree.
using Adjacency = std::unordered_map<std::string, std::vector<std::string>>;
Adjacency adjacency(const std::vector<std::string>& ids, const IdSet& linkIds);

// The first selected entity among ids, else the one with the most links (the
// first of ids on a tie). Empty for no ids.
std::string pickRoot(const std::vector<std::string>& ids, const Adjacency& adj);

// Mean position of the entities; (0, 0) for none.
Pt centroid(const std::vector<std::string>& ids);

// Breadth-first search from the root over the adjacency: each reached
// entity's discoverer and level, and the order of discovery.
struct BfsTree {
  std::unordered_map<std::string, std::string> parent;
  std::unordered_map<std::string, int> level;
  std::vector<std::string> order;
};
BfsTree bfsTree(const Adjacency& adj, const std::string& root);

// Where each layout puts the visible entities.
Targets circleTargets();
Targets radialTargets();
Targets layersTargets();
Targets byTypeTargets();

void layoutCircle();
void layoutRadial();
void layoutLayers();
void layoutByType();

}  // namespace cv
