// The readers of the tree import: XML mind maps and outlines, Markdown and
// indented text, and the tree JSON. Each takes what the import's walk takes
// and no more.
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "io/tree.hpp"
#include "io/tree_json.hpp"
#include "io/xmlread.hpp"

namespace cv {

namespace {

constexpr std::string_view kTopic = "Tópico";
constexpr std::string_view kUntitled = "Mapa importado";

// Counts topics in the order of the import's walk (depth-first, children in
// order) and says whether one more at a depth is taken.
struct Taker {
  std::size_t taken = 0;
  bool full() const { return taken >= kTreeTopics; }
  bool take(int depth) {
    if (full() || depth > kTreeDepth) return false;
    ++taken;
    return true;
  }
};

// --- XML ---------------------------------------------------------------------------

// A .mm topic's text: its TEXT, else its rich text (the node's own rich
// content rather than a note when it has both), else "Tópico".
std::string mmText(const XmlNode& el) {
  if (std::string t = xmlAttr(el, "TEXT"); !t.empty()) return t;
  const XmlNode* rich = nullptr;
  for (const XmlNode* r = el.first_node("richcontent"); r; r = r->next_sibling("richcontent")) {
    if (!rich) rich = r;
    const auto* type = r->first_attribute("TYPE");
    if (type && std::string_view(type->value(), type->value_size()) == "NODE") {
      rich = r;
      break;
    }
  }
  if (rich)
    if (std::string t(trimJs(textContent(*rich))); !t.empty()) return t;
  return std::string(kTopic);
}

TreeNode xmlTopic(const XmlNode& el, bool mm) {
  TreeNode n;
  if (mm) {
    n.text = mmText(el);
  } else {
    n.text = xmlAttr(el, "text");
    if (n.text.empty()) n.text = xmlAttr(el, "title");
    if (n.text.empty()) n.text = kTopic;
    n.note = xmlAttr(el, "_note");
  }
  return n;
}

// Adds the topic elements under `el` to `out`, at `depth` below the root.
// Recursion ends at the import's depth limit.
void xmlChildren(const XmlNode& el, TreeNode& out, int depth, bool mm, Taker& taker) {
  const char* tag = mm ? "node" : "outline";
  for (const XmlNode* c = el.first_node(tag); c; c = c->next_sibling(tag)) {
    if (!taker.take(depth)) return;
    out.children.push_back(xmlTopic(*c, mm));
    xmlChildren(*c, out.children.back(), depth + 1, mm, taker);
  }
}

// --- Text ----------------------------------------------------------------------------

struct TextLine {
  int level = 0;
  std::string_view text;
};

// A Markdown heading ranks by its "#"s; any other line by its indentation
// (a tab is four spaces, two spaces make a level), always below headings.
std::optional<TextLine> textLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (trimJs(line).empty()) return std::nullopt;
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  if (hashes >= 1 && hashes <= 6 && hashes < line.size() && (line[hashes] == ' ' || line[hashes] == '\t'))
    return TextLine{static_cast<int>(hashes) - 1, trimJs(line.substr(hashes))};
  std::size_t indent = 0, i = 0;
  for (; i < line.size() && (line[i] == ' ' || line[i] == '\t'); ++i) indent += line[i] == '\t' ? 4 : 1;
  std::string_view text = trimJs(line);
  // A list marker counts only with white space after it: "1.5" and "-x" are text.
  std::size_t marker = 0;
  if (text.starts_with("-") || text.starts_with("*") || text.starts_with("+")) {
    marker = 1;
  } else if (text.starts_with("•")) {
    marker = std::string_view("•").size();
  } else {
    while (marker < text.size() && text[marker] >= '0' && text[marker] <= '9') ++marker;
    marker =
        marker > 0 && marker < text.size() && (text[marker] == '.' || text[marker] == ')') ? marker + 1 : 0;
  }
  if (marker > 0 && marker < text.size() && (text[marker] == ' ' || text[marker] == '\t'))
    text = trimJs(text.substr(marker));
  return TextLine{10 + static_cast<int>(indent / 2), text};
}

// Cuts a tree to what the walk takes: `left` topics in depth-first order,
// none below kTreeDepth.
void keepWalked(TreeNode& n, int depth, std::size_t& left) {
  --left;
  if (depth == kTreeDepth) n.children.clear();
  std::size_t kept = 0;
  for (; kept < n.children.size() && left > 0; ++kept) keepWalked(n.children[kept], depth + 1, left);
  n.children.resize(kept);
}

// --- JSON -----------------------------------------------------------------------------

const json::value* present(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && !v->is_null() ? v : nullptr;
}

// The first of the members that holds a non-blank text, or a number or a
// truth value as its text; objects and lists are not texts.
std::string textMember(const json::object& o, std::initializer_list<std::string_view> keys) {
  for (std::string_view k : keys) {
    const json::value* v = o.if_contains(k);
    if (!v || !(v->is_string() || v->is_number() || v->is_bool())) continue;
    std::string t = textOf(*v);
    if (!trimJs(t).empty()) return t;
  }
  return {};
}

bool hasTopicMember(const json::object& o) {
  for (std::string_view k : {"text", "t", "title", "note", "n", "children", "c", "type", "tp"})
    if (present(o, k)) return true;
  return false;
}

TreeNode jsonTopic(const json::object& o) {
  TreeNode n;
  n.text = textMember(o, {"text", "t", "title"});
  n.note = textMember(o, {"note", "n"});
  n.type = textMember(o, {"type", "tp"});
  if (const json::value* lk = present(o, "lk"); lk && lk->is_object()) {
    n.style = textMember(lk->get_object(), {"s"});
    n.arrow = textMember(lk->get_object(), {"a"});
    n.label = textMember(lk->get_object(), {"t"});
  }
  return n;
}

const json::array* jsonChildren(const json::object& o) {
  const json::value* c = present(o, "children");
  if (!c) c = present(o, "c");
  return c ? c->if_array() : nullptr;
}

void jsonWalk(const json::object& o, TreeNode& out, int depth, Taker& taker) {
  const json::array* list = jsonChildren(o);
  if (!list) return;
  for (const json::value& c : *list) {
    if (!c.is_object()) continue;
    if (!taker.take(depth)) return;
    out.children.push_back(jsonTopic(c.get_object()));
    jsonWalk(c.get_object(), out.children.back(), depth + 1, taker);
  }
}

}  // namespace

std::optional<Tree> treeFromXML(std::string text, std::string_view kind) {
  const auto doc = parseXml(text);
  if (!doc) return std::nullopt;
  const XmlNode* top = &xmlRoot(*doc);

  Tree tree;
  Taker taker;
  if (kind == "mm") {
    const XmlNode* root =
        std::string_view(top->name(), top->name_size()) == "map" ? top->first_node("node") : nullptr;
    if (!root) return std::nullopt;
    taker.take(0);
    tree.root = xmlTopic(*root, true);
    xmlChildren(*root, *tree.root, 1, true, taker);
    return tree;
  }
  const XmlNode* body = top->first_node("body");
  const XmlNode* first = body ? body->first_node("outline") : nullptr;
  if (!first) return tree;
  taker.take(0);
  if (!first->next_sibling("outline")) {
    tree.root = xmlTopic(*first, false);
    xmlChildren(*first, *tree.root, 1, false, taker);
    return tree;
  }
  // Several top topics hang from one named after the document.
  tree.root = TreeNode{};
  const XmlNode* head = top->first_node("head");
  const XmlNode* title = head ? head->first_node("title") : nullptr;
  if (title) tree.root->text = trimJs(textContent(*title));
  if (tree.root->text.empty()) tree.root->text = kUntitled;
  xmlChildren(*body, *tree.root, 1, false, taker);
  return tree;
}

Tree treeFromText(std::string_view text) {
  // Lines hang from a root at level -1, each under the last line of a lower
  // level. When that root ends with one child, the child is the map's root
  // and the lines are one level shallower: which of the two holds is known
  // only at the end, so lines are taken for both, each kind up to the limit.
  TreeNode top;
  top.text = kUntitled;
  struct Open {
    TreeNode* node;
    int level;
  };
  std::vector<Open> stack{{&top, -1}};
  std::size_t shallow = 0, deep = 0;  // lines within kTreeDepth of `top`, and one level more
  std::size_t at = 0;
  auto nextLine = [&]() -> std::optional<TextLine> {
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      auto line = textLine(text.substr(at, end - at));
      at = end + 1;
      if (line) return line;
    }
    return std::nullopt;
  };
  while (shallow < kTreeTopics) {
    const auto line = nextLine();
    if (!line) break;
    while (stack.size() > 1 && stack.back().level >= line->level) stack.pop_back();
    const int depth = static_cast<int>(stack.size());
    if (depth > kTreeDepth + 1) continue;
    std::size_t& count = depth <= kTreeDepth ? shallow : deep;
    if (count >= kTreeTopics) continue;
    ++count;
    TreeNode& parent = *stack.back().node;
    parent.children.emplace_back().text = line->text;
    stack.push_back({&parent.children.back(), line->level});
  }
  if (top.children.empty()) return {};
  bool single = top.children.size() == 1;
  // The rest of the file only decides whether the first line stays alone at
  // the top.
  if (single) {
    const int first = stack[1].level;
    while (const auto line = nextLine())
      if (line->level <= first) {
        single = false;
        break;
      }
  }
  Tree tree;
  tree.root = single ? std::move(top.children.front()) : std::move(top);
  std::size_t left = kTreeTopics;
  keepWalked(*tree.root, 0, left);
  return tree;
}

Tree treeFromJson(const json::value& doc) {
  Tree tree;
  const json::object* o = doc.if_object();
  if (!o) return tree;
  tree.title = textMember(*o, {"title", "name"});
  const json::value* root = present(*o, "root");
  if (const json::value* map = present(*o, "map"); !root && map && map->is_object())
    root = present(map->get_object(), "root");
  if (const json::value* maps = present(*o, "maps");
      !root && maps && maps->is_array() && !maps->get_array().empty() && maps->get_array()[0].is_object())
    root = present(maps->get_array()[0].get_object(), "root");
  if (!root) root = &doc;
  if (!root->is_object() || !hasTopicMember(root->get_object())) return tree;
  Taker taker;
  taker.take(0);
  tree.root = jsonTopic(root->get_object());
  jsonWalk(root->get_object(), *tree.root, 1, taker);
  return tree;
}

}  // namespace cv
