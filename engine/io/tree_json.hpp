// The tree JSON, read from a document already parsed (a file chosen as a mind
// map, or a project file that holds a tree). Include only where JSON values
// are handled: the library is heavy.
#pragma once

#include "core/json.hpp"
#include "io/tree.hpp"

namespace cv {

// The root under `root`, `map.root`, `maps[0].root` or the document itself,
// with every alias of a topic's members; members of the wrong type are read
// as absent, numbers as their text. No root when the document is not an
// object or its root holds no topic member.
Tree treeFromJson(const json::value& doc);

}  // namespace cv
