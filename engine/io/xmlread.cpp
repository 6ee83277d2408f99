#include "io/xmlread.hpp"

#include "core/unicode.hpp"

namespace cv {

namespace {

// Far deeper than any real map, far shallower than the parser's recursion can
// go on the page's stack.
constexpr int kXmlDepthMax = 1000;

bool startsWith(std::string_view s, std::size_t i, std::string_view what) {
  return s.substr(i, what.size()) == what;
}

bool xmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the parser may be given the text: elements nested at most
// kXmlDepthMax deep (it recurses once per level) and no entity declared (it
// never expands one, so such a file could only be read wrong). The scan reads
// comments, CDATA, processing instructions, DOCTYPEs and quoted attribute
// values as the parser does, so it never counts fewer levels than the parser
// will meet; where the two part ways the parser refuses the text anyway.
bool xmlSafe(std::string_view s) {
  int depth = 0;
  std::size_t i = 0;
  auto skipPast = [&](std::string_view end) {
    const std::size_t at = s.find(end, i);
    i = at == std::string_view::npos ? s.size() : at + end.size();
  };
  while ((i = s.find('<', i)) != std::string_view::npos) {
    const std::size_t from = i;
    if (startsWith(s, i, "<!--")) {
      i += 4;
      skipPast("-->");
    } else if (startsWith(s, i, "<![CDATA[")) {
      i += 9;
      skipPast("]]>");
    } else if (startsWith(s, i, "<?")) {
      i += 2;
      skipPast("?>");
    } else if (startsWith(s, i, "<!")) {
      // A DOCTYPE ends at the first ">" outside its brackets; any other
      // declaration at the first ">".
      const bool doctype = startsWith(s, i, "<!DOCTYPE") && i + 9 < s.size() && xmlSpace(s[i + 9]);
      i += 2;
      while (i < s.size() && s[i] != '>') {
        if (doctype && s[i] == '[') {
          int nest = 0;
          do {
            if (s[i] == '[') ++nest;
            if (s[i] == ']') --nest;
            ++i;
          } while (nest > 0 && i < s.size());
        } else {
          ++i;
        }
      }
      if (s.substr(from, i - from).find("<!ENTITY") != std::string_view::npos) return false;
      ++i;
    } else if (startsWith(s, i, "</")) {
      if (--depth < 0) return false;
      skipPast(">");
    } else {
      char quote = 0;
      for (++i; i < s.size(); ++i) {
        if (quote) {
          if (s[i] == quote) quote = 0;
        } else if (s[i] == '"' || s[i] == '\'') {
          quote = s[i];
        } else if (s[i] == '>') {
          break;
        }
      }
      const bool empty = i < s.size() && s[i - 1] == '/';
      if (!empty && ++depth > kXmlDepthMax) return false;
      ++i;
    }
  }
  return true;
}

// Character references may encode what UTF-8 can't carry (lone surrogates).
std::string validText(std::string s) { return isUtf8(s) ? s : decodeUtf8Lossy(s); }

}  // namespace

std::unique_ptr<XmlDoc> parseXml(std::string& text) {
  if (!xmlSafe(text)) return nullptr;
  // The document holds a 64 KB pool: not on the stack.
  auto doc = std::make_unique<XmlDoc>();
  try {
    doc->parse<rx::parse_validate_closing_tags>(text.data());
  } catch (const rx::parse_error&) {
    return nullptr;
  }
  // The parser takes a document with no root element, or several.
  const XmlNode* top = doc->first_node();
  while (top && top->type() != rx::node_element) top = top->next_sibling();
  if (!top) return nullptr;
  for (const XmlNode* n = top->next_sibling(); n; n = n->next_sibling())
    if (n->type() == rx::node_element) return nullptr;
  return doc;
}

const XmlNode& xmlRoot(const XmlDoc& doc) {
  const XmlNode* top = doc.first_node();
  while (top->type() != rx::node_element) top = top->next_sibling();
  return *top;
}

std::string_view localName(const XmlNode& el) {
  std::string_view name(el.name(), el.name_size());
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string xmlAttr(const XmlNode& el, const char* name) {
  const auto* a = el.first_attribute(name);
  return a ? validText(std::string(a->value(), a->value_size())) : std::string();
}

// The element's text content, as the browser's textContent gives it: every
// text below it in document order. Walked without recursion.
std::string textContent(const XmlNode& el) {
  std::string out;
  const XmlNode* n = el.first_node();
  while (n) {
    if (n->type() == rx::node_data || n->type() == rx::node_cdata) out.append(n->value(), n->value_size());
    if (n->type() == rx::node_element && n->first_node()) {
      n = n->first_node();
      continue;
    }
    while (n != &el && !n->next_sibling()) n = n->parent();
    n = n == &el ? nullptr : n->next_sibling();
  }
  return validText(std::move(out));
}

}  // namespace cv
