// Tree import: a mind map (FreeMind .mm), an OPML outline, Markdown or
// indented text, or a tree JSON becomes a new project. Every topic becomes an
// entity and every parent-child edge a link graded as unconfirmed, for the
// user to review. The open project is never changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/custody.hpp"
#include "host/Host.hpp"

namespace cv {

// One topic as read from any source.
struct TreeNode {
  std::string text;  // blank: "Tópico"
  std::string note;
  std::string type;  // an entity type key as written; anything else is "outro"
  // The edge from the parent: line style ("dash", "dot"), arrow ("fwd",
  // "back", "both") and label, as written.
  std::string style, arrow, label;
  std::vector<TreeNode> children;
};

struct Tree {
  std::string title;             // the file's own name for the map, if any
  std::optional<TreeNode> root;  // none when the source holds no topic
};

// What the import takes of a tree, walking it depth-first: at most this many
// topics, none deeper than this many levels below the root. Readers stop
// there, so that a huge or deep file is never turned whole into topics.
inline constexpr std::size_t kTreeTopics = 5001;
inline constexpr int kTreeDepth = 40;

// FreeMind/MindMeister ("mm") or OPML ("opml"); nothing when the text is not
// well-formed XML of one root element, declares entities, nests elements
// beyond any real map, or is a .mm without a root topic.
std::optional<Tree> treeFromXML(std::string text, std::string_view kind);
// Markdown headings and lists, or text indented by spaces or tabs.
Tree treeFromText(std::string_view text);

// Places new entities: on a circle in the given order, jittered so that no two coincide,
// then the force layout over all of them. The circle has a radius of 300 up
// to 50 entities and grows with the square root of their number beyond: packed
// tighter, every entity would start within reach of every other's repulsion,
// and the first ticks of a large tree would cost several times more for the
// same final spread.
// The entities and the links among them are made visible for the layout.
void layoutNew(const std::vector<std::string>& ids);

// Builds the new project from the tree, stores it and opens it; `file` is
// the file it came from, logged as the project's first custody entry.
void importTreeObj(const Tree& tree, const Received& file);
// Reads a picked file by its extension and imports it; a project file chosen
// here opens as a project.
void importTreeFile(const PickedFile& file);

}  // namespace cv
