// An independent reader of the Word packages the system writes, for tests:
// minizip opens the archive (checking every entry's CRC), libxml2 parses
// every XML part without recovery, and the rules Word enforces where other
// readers forgive are checked: child elements in the schema's order, a
// content type for every part, every relationship target present, every
// r:id / r:embed resolved, ids unique. Every Word test runs it.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>
#include <unzip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cv::test {

// The entries of a ZIP archive by name; a problem for each one that can't be
// read or whose CRC is wrong.
inline std::map<std::string, std::string> unzipAll(const std::string& bytes, std::vector<std::string>& problems) {
  std::map<std::string, std::string> out;
  // The process id keeps test programs running side by side apart. Within one process the name is
  // the same at each call, so calls must follow one another and not overlap.
  const auto path = std::filesystem::temp_directory_path() /
                    ("cv_pkg_" + std::to_string(getpid()) + ".zip");
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before minizip opens it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  unzFile z = unzOpen64(path.c_str());
  if (!z) {
    problems.push_back("zip: not an archive");
    // This early return needs its own removal of the temporary file; the normal path does it after
    // closing the archive.
    std::filesystem::remove(path);
    return out;
  }
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    unz_file_info64 info;
    char name[1024];
    unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    // Method 0 is "stored". The packages are expected to hold their entries uncompressed, so any
    // other method is reported, though the entry is still read.
    if (info.compression_method != 0) problems.push_back(std::string("zip: compressed entry ") + name);
    std::string data(info.uncompressed_size, '\0');
    // The order matters: minizip compares the CRC when the entry is closed, and only if it was
    // read to its end. The buffer therefore has the full uncompressed size, and a shorter read is
    // a problem in itself.
    if (unzOpenCurrentFile(z) != UNZ_OK ||
        unzReadCurrentFile(z, data.data(), static_cast<unsigned>(data.size())) != static_cast<int>(data.size()) ||
        unzCloseCurrentFile(z) != UNZ_OK) {
      problems.push_back(std::string("zip: bad entry or CRC ") + name);
    }
    if (out.count(name)) problems.push_back(std::string("zip: duplicate entry ") + name);
    // The entry is kept even after a problem, so that the later checks still see the part and
    // don't also report it as missing. Of two entries with one name the last stays.
    out[name] = std::move(data);
  }
  unzClose(z);
  std::filesystem::remove(path);
  return out;
}

// A parsed XML part; nothing (and a problem) when it is not well-formed.
struct XmlDoc {
  // Owned by this object and freed with it. It is null when parsing failed, so every use has to
  // test it first.
  xmlDocPtr doc = nullptr;
  XmlDoc() = default;
  // A copy would free the same tree twice.
  XmlDoc(const XmlDoc&) = delete;
  // The source is emptied so that its destructor frees nothing. checkDocx needs this move to put
  // the parsed parts into its map.
  XmlDoc(XmlDoc&& o) noexcept : doc(o.doc) { o.doc = nullptr; }
  ~XmlDoc() {
    if (doc) xmlFreeDoc(doc);
  }
};

inline void quietXml(void*, const char*, ...) {}

inline XmlDoc parseXml(const std::string& text, const std::string& name, std::vector<std::string>& problems) {
  // libxml2 prints errors to stderr by default; they are silenced here because the message goes
  // into problems instead. The handler is a setting of the library, not of this one document.
  xmlSetGenericErrorFunc(nullptr, quietXml);
  XmlDoc d;
  // Without the recovery option a malformed part gives null, not a repaired tree that would hide
  // the error. NONET forbids fetching anything over the network, and the name serves for messages.
  d.doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, XML_PARSE_NONET);
  if (!d.doc) {
    // The last error is overwritten by later libxml2 failures, so it is read right after this one.
    const xmlError* e = xmlGetLastError();
    problems.push_back(name + ": not well-formed: " + (e && e->message ? e->message : "?"));
  }
  return d;
}

namespace detail {

// The prefix is chosen by namespace, not taken from the document, so a part that binds another
// prefix to the same namespace is still matched against the table. An unknown namespace gives a
// name in braces, which the table doesn't contain: such an element is reported inside a parent
// that has a list and ignored elsewhere.
inline std::string prefixOf(const xmlNode* n) {
  if (!n->ns || !n->ns->href) return "";
  const std::string href = reinterpret_cast<const char*>(n->ns->href);
  if (href == "http://schemas.openxmlformats.org/wordprocessingml/2006/main") return "w:";
  if (href == "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing") return "wp:";
  if (href == "http://schemas.openxmlformats.org/drawingml/2006/picture") return "pic:";
  if (href == "http://schemas.openxmlformats.org/drawingml/2006/main") return "a:";
  return "{" + href + "}";
}
inline std::string qname(const xmlNode* n) { return prefixOf(n) + reinterpret_cast<const char*>(n->name); }

// Children in schema order, ECMA-376 (transitional). Names joined by "|"
// share a rank (a choice). A child not listed is out of place.
inline const std::map<std::string, std::vector<std::string>>& order() {
  // The position in a list is the rank. A parent without an entry, such as w:body, is not checked
  // for order. For w:trPr the adjacent strings join into one entry, so its children all have rank
  // 0 and may come in any order.
  static const std::map<std::string, std::vector<std::string>> m = {
      {"w:pPr",
       {"w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
        "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
        "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
        "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap",
        "w:jc", "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId",
        "w:cnfStyle", "w:rPr", "w:sectPr", "w:pPrChange"}},
      {"w:rPr",
       {"w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
        "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
        "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
        "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
        "w:specVanish", "w:oMath"}},
      {"w:sectPr",
       {"w:headerReference|w:footerReference", "w:footnotePr", "w:endnotePr", "w:type", "w:pgSz", "w:pgMar",
        "w:paperSrc", "w:pgBorders", "w:lnNumType", "w:pgNumType", "w:cols", "w:formProt", "w:vAlign",
        "w:noEndnote", "w:titlePg", "w:textDirection", "w:bidi", "w:rtlGutter", "w:docGrid", "w:printerSettings",
        "w:sectPrChange"}},
      {"w:tblPr",
       {"w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual", "w:tblStyleRowBandSize",
        "w:tblStyleColBandSize", "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd", "w:tblBorders", "w:shd",
        "w:tblLayout", "w:tblCellMar", "w:tblLook", "w:tblCaption", "w:tblDescription"}},
      {"w:trPr",
       {"w:cnfStyle|w:divId|w:gridBefore|w:gridAfter|w:wBefore|w:wAfter|w:cantSplit|w:trHeight|w:tblHeader|"
        "w:tblCellSpacing|w:jc|w:hidden"}},
      {"w:tcPr",
       {"w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders", "w:shd", "w:noWrap",
        "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"}},
      {"w:tblBorders", {"w:top", "w:left|w:start", "w:bottom", "w:right|w:end", "w:insideH", "w:insideV"}},
      {"w:tblCellMar", {"w:top", "w:left|w:start", "w:bottom", "w:right|w:end"}},
      {"w:tbl", {"w:tblPr", "w:tblGrid", "w:tr"}},
      {"w:tr", {"w:tblPrEx", "w:trPr", "w:tc"}},
      {"w:tc", {"w:tcPr", "w:p|w:tbl"}},
      {"w:docDefaults", {"w:rPrDefault", "w:pPrDefault"}},
      {"w:style",
       {"w:name", "w:aliases", "w:basedOn", "w:next", "w:link", "w:autoRedefine", "w:uiPriority", "w:semiHidden",
        "w:unhideWhenUsed", "w:qFormat", "w:locked", "w:personal", "w:personalCompose", "w:personalReply",
        "w:rsid", "w:pPr", "w:rPr", "w:tblPr", "w:trPr", "w:tcPr", "w:tblStylePr"}},
      {"wp:inline", {"wp:extent", "wp:effectExtent", "wp:docPr", "wp:cNvGraphicFramePr", "a:graphic"}},
      {"pic:pic", {"pic:nvPicPr", "pic:blipFill", "pic:spPr"}},
      {"pic:blipFill", {"a:blip", "a:srcRect", "a:tile|a:stretch"}},
      {"pic:spPr", {"a:xfrm", "a:custGeom|a:prstGeom", "a:noFill|a:solidFill|a:gradFill|a:blipFill|a:pattFill|a:grpFill", "a:ln"}},
      {"a:xfrm", {"a:off", "a:ext"}},
  };
  return m;
}

// Compares whole names between the bars, so that "w:p" doesn't match "w:pPr". In the list of w:tc,
// the entry "w:p|w:tbl" is cut at position 3 and then read from 4, so w:p and w:tbl both have rank
// 1. A name found nowhere gives -1.
inline int rankOf(const std::vector<std::string>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& entry = list[i];
    std::size_t at = 0;
    while (at <= entry.size()) {
      const std::size_t bar = entry.find('|', at);
      if (entry.substr(at, bar == std::string::npos ? std::string::npos : bar - at) == name)
        return static_cast<int>(i);
      // After the last name there is no bar; adding 1 to npos would wrap to 0 and read the same
      // entry forever.
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
  }
  return -1;
}

// Where a part's relationships live: dir/_rels/file.rels.
inline std::string relsOf(const std::string& part) {
  // "word/document.xml" gives "word/_rels/document.xml.rels". A part at the root has no slash, and
  // its relationships are in "_rels/" directly.
  const std::size_t slash = part.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  return dir + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

// A relationship's target as a part name, from the source part's folder.
inline std::string resolve(const std::string& dir, const std::string& target) {
  // From "word/", the target "../media/a.png" becomes "word/../media/a.png" and then
  // "media/a.png". A target with a leading slash starts at the root of the package. A ".." above
  // the root is ignored.
  std::vector<std::string> parts;
  std::string path = target.starts_with("/") ? target.substr(1) : dir + target;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t s = path.find('/', at);
    // The last segment has no slash after it, so it ends with the path; the next start is then
    // past the end and the loop stops.
    if (s == std::string::npos) s = path.size();
    const std::string seg = path.substr(at, s - at);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    at = s + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// A missing attribute and an empty one both give "". libxml2 returns a copy that the caller must
// free, so the text is moved into a string first.
inline std::string attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

// Visits n, its following siblings and everything below them in document order, a parent before
// its children. Text and comments are passed over. A return inside the callback ends the work on
// that one element; its children are still visited.
template <class F>
void walk(const xmlNode* n, F&& f) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    f(n);
    walk(n->children, f);
  }
}

}  // namespace detail

// The problems of a Word package; empty when Word would open it.
inline std::vector<std::string> checkDocx(const std::string& bytes) {
  using namespace detail;
  // Problems are collected rather than stopping at the first, so one run shows everything wrong
  // with a package. The later steps must therefore cope with missing and unparsed parts.
  std::vector<std::string> problems;
  const auto parts = unzipAll(bytes, problems);
  std::map<std::string, XmlDoc> xml;
  for (const auto& [name, data] : parts) {
    const std::string ext = name.substr(name.rfind('.') + 1);
    // A part that failed to parse also enters the map, with a null doc. Its problem is already
    // recorded, and the checks below skip it.
    if (ext == "xml" || ext == "rels") xml.emplace(name, parseXml(data, name, problems));
  }
  if (!parts.count("[Content_Types].xml")) problems.push_back("no [Content_Types].xml");
  if (!parts.count("_rels/.rels")) problems.push_back("no _rels/.rels");
  if (!parts.count("word/document.xml")) problems.push_back("no word/document.xml");

  // Content types.
  std::set<std::string> defaults, overrides;
  if (auto it = xml.find("[Content_Types].xml"); it != xml.end() && it->second.doc) {
    walk(xmlDocGetRootElement(it->second.doc), [&](const xmlNode* n) {
      const std::string local = reinterpret_cast<const char*>(n->name);
      if (local == "Default") defaults.insert(attr(n, "Extension"));
      if (local == "Override") {
        // Part names here begin with a slash, while the names in the archive have none; hence the
        // substr(1) below and the "/" added when overrides is searched.
        if (!overrides.insert(attr(n, "PartName")).second)
          problems.push_back("content type registered twice: " + attr(n, "PartName"));
        if (!parts.count(attr(n, "PartName").substr(1)))
          problems.push_back("content type for a missing part: " + attr(n, "PartName"));
      }
    });
  }
  for (const auto& [name, data] : parts) {
    if (name == "[Content_Types].xml") continue;
    const std::string ext = name.substr(name.rfind('.') + 1);
    // Either form is enough: an Override for this very part or a Default for its extension. The
    // .rels parts are held to the same rule.
    if (!overrides.count("/" + name) && !defaults.count(ext)) problems.push_back("no content type: " + name);
  }

  // Relationships: ids unique, targets present.
  std::map<std::string, std::set<std::string>> idsOf;  // rels part -> ids
  // This pass has to finish before the next one, which looks up in idsOf the ids of whichever part
  // it is reading.
  for (const auto& part : xml) {
    const std::string& name = part.first;  // named, not bound: lambdas below use it
    const XmlDoc& doc = part.second;
    if (!name.ends_with(".rels") || !doc.doc) continue;
    const std::size_t r = name.find("_rels/");
    // Targets are relative to the folder of the part that owns the relationships, not to _rels
    // itself: "word/_rels/document.xml.rels" gives "word/", and "_rels/.rels" gives the root.
    const std::string dir = name.substr(0, r);
    auto& ids = idsOf[name];
    walk(xmlDocGetRootElement(doc.doc), [&](const xmlNode* n) {
      if (std::string(reinterpret_cast<const char*>(n->name)) != "Relationship") return;
      if (!ids.insert(attr(n, "Id")).second) problems.push_back(name + ": id twice: " + attr(n, "Id"));
      // An external target, such as a web link, has no part in the package. Its id was recorded
      // just above, so an r:id that uses it still resolves.
      if (attr(n, "TargetMode") == "External") return;
      const std::string target = resolve(dir, attr(n, "Target"));
      if (!parts.count(target)) problems.push_back(name + ": missing target " + target);
    });
  }

  // Parts: r:id and r:embed resolved, drawing ids unique, schema order.
  std::set<std::string> docPrIds;
  for (const auto& part : xml) {
    const std::string& name = part.first;  // named, not bound: lambdas below use it
    const XmlDoc& doc = part.second;
    if (name.ends_with(".rels") || !doc.doc) continue;
    const auto relIt = idsOf.find(relsOf(name));
    walk(xmlDocGetRootElement(doc.doc), [&](const xmlNode* n) {
      for (const xmlAttr* a = n->properties; a; a = a->next) {
        // The test is on the namespace, not on the attribute's name, so besides r:id and r:embed
        // any other attribute of that namespace must also resolve.
        if (!a->ns || std::string(reinterpret_cast<const char*>(a->ns->href)) !=
                          "http://schemas.openxmlformats.org/officeDocument/2006/relationships")
          continue;
        xmlChar* raw = xmlGetNsProp(n, a->name, a->ns->href);
        const std::string id = raw ? reinterpret_cast<const char*>(raw) : "";
        xmlFree(raw);
        // Two cases end here: the part has no relationships at all, or it has some but not this
        // id.
        if (relIt == idsOf.end() || !relIt->second.count(id))
          problems.push_back(name + ": unresolved r:" + reinterpret_cast<const char*>(a->name) + " " + id);
      }
      const std::string q = qname(n);
      // The id is inserted only for a wp:docPr, thanks to the order of the two conditions. A
      // missing id reads as "", so two drawings without one count as a repetition.
      if (q == "wp:docPr" && !docPrIds.insert(attr(n, "id")).second)
        problems.push_back(name + ": drawing id twice: " + attr(n, "id"));
      const auto ord = order().find(q);
      if (ord == order().end()) return;
      // The highest rank met so far. Equal ranks pass, so the rows of a table may repeat.
      int last = -1;
      for (const xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const int rank = rankOf(ord->second, qname(c));
        if (rank < 0) {
          problems.push_back(name + ": " + qname(c) + " not allowed in " + q);
        } else if (rank < last) {
          // last keeps its value here, so one misplaced child gives one problem. With top, bottom,
          // left, right in w:tblBorders the ranks are 0, 2, 1, 3: left is reported, and right is
          // accepted because 3 is above 2.
          problems.push_back(name + ": " + qname(c) + " out of order in " + q);
        } else {
          last = rank;
        }
      }
    });
  }
  // The document's section ends the body.
  if (auto it = xml.find("word/document.xml"); it != xml.end() && it->second.doc) {
    // w:body has no list in order(), so the place of its w:sectPr is checked here.
    const xmlNode* body = nullptr;
    for (const xmlNode* c = xmlDocGetRootElement(it->second.doc)->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && qname(c) == "w:body") body = c;
    // Only elements count, so white space after the section doesn't matter. Without a body, or
    // with an empty one, this stays null and gives the same problem as a body that ends in
    // something else.
    const xmlNode* lastChild = nullptr;
    for (const xmlNode* c = body ? body->children : nullptr; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) lastChild = c;
    if (!lastChild || qname(lastChild) != "w:sectPr") problems.push_back("word/document.xml: body without final sectPr");
  }
  return problems;
}

}  // namespace cv::test
