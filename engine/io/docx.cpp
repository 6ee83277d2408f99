/*
 * Writes the WordprocessingML pieces of a report as strings and completes the package that holds
 * them. Text goes through escaping into runs, runs into paragraphs, and paragraphs into table
 * cells. The package is a list of zip entries: adding a part also edits the content types and the
 * relationships, so those entries must already be in the list. finishDocx comes last, once the
 * main document is complete, and adds the footer and the core properties.
 */
#include "io/docx.hpp"

#include "core/unicode.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "ui/shell.hpp"

namespace cv {

namespace {

// The pointer goes into the vector, so adding an entry can invalidate it; look the entry up again
// after each addPart.
ZipEntry* findEntry(std::vector<ZipEntry>& entries, std::string_view name) {
  for (auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// Inserts `what` before the closing tag `close` of the entry, unless the
// entry already holds `mark` (registered before).
void registerIn(std::vector<ZipEntry>& entries, std::string_view entry, std::string_view close,
                std::string_view mark, std::string_view what) {
  // A missing entry or closing tag leaves the package as it was, with no error.
  ZipEntry* e = findEntry(entries, entry);
  if (!e || e->data.find(mark) != std::string::npos) return;
  const std::size_t at = e->data.rfind(close);
  if (at != std::string::npos) e->data.insert(at, what);
}

// Writes its own leading space, so it can follow an element name directly.
void intAttr(std::string& out, std::string_view name, long long v) {
  out += ' ';
  out += name;
  out += "=\"";
  out += std::to_string(v);
  out += '"';
}

// The child elements follow the order the WordprocessingML schema fixes (b, i, color, sz, szCs,
// highlight); a new property has to go in its place in that sequence. Sizes are in half-points, so
// 24 is 12 pt, and 0 leaves the size to the style. szCs repeats it for complex scripts.
void rPrTo(std::string& out, const WOpt& o) {
  if (!o.b && !o.i && o.color.empty() && !o.sz && o.hl.empty()) {
    out += "<w:rPr/>";
    return;
  }
  out += "<w:rPr>";
  if (o.b) out += "<w:b/>";
  if (o.i) out += "<w:i/>";
  if (!o.color.empty()) {
    out += "<w:color w:val=\"";
    xeTo(out, o.color);
    out += "\"/>";
  }
  if (o.sz) {
    out += "<w:sz";
    intAttr(out, "w:val", o.sz);
    out += "/><w:szCs";
    intAttr(out, "w:val", o.sz);
    out += "/>";
  }
  if (!o.hl.empty()) {
    out += "<w:highlight w:val=\"";
    xeTo(out, o.hl);
    out += "\"/>";
  }
  out += "</w:rPr>";
}

// Schema order matters here too: style, keepNext, page break, spacing, indent, alignment. Spacing
// is in twentieths of a point, so 360 is 18 pt.
void pPrTo(std::string& out, const WOpt& o) {
  out += "<w:pPr>";
  if (!o.style.empty()) {
    out += "<w:pStyle w:val=\"";
    xeTo(out, o.style);
    out += "\"/>";
  }
  if (o.keepNext) out += "<w:keepNext/>";
  if (o.pageBreak) out += "<w:pageBreakBefore/>";
  out += "<w:spacing";
  // Written even when both are 0, which overrides the spacing of the paragraph's style.
  intAttr(out, "w:before", o.before);
  intAttr(out, "w:after", o.after);
  // With the "auto" rule the value is in 240ths of a line: 360 means one and a half.
  if (o.line) {
    intAttr(out, "w:line", o.line);
    out += " w:lineRule=\"auto\"";
  }
  out += "/>";
  if (o.firstLine) {
    out += "<w:ind";
    intAttr(out, "w:firstLine", o.firstLine);
    out += "/>";
  }
  if (!o.jc.empty()) {
    out += "<w:jc w:val=\"";
    xeTo(out, o.jc);
    out += "\"/>";
  }
  out += "</w:pPr>";
}

std::string footerXml() {
  std::string out(kXmlDecl);
  out += "<w:ftr xmlns:w=\"";
  out += kNsW;
  out += "\"><w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"40\"/><w:jc w:val=\"center\"/></w:pPr>";
  const std::string rPr = "<w:rPr><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr>";
  // A page-number field takes five runs: begin, instruction, separator, a stored result and end.
  // The "1" is only that stored result, which Word replaces with the real number.
  for (std::string_view inner :
       {"<w:fldChar w:fldCharType=\"begin\"/>", "<w:instrText xml:space=\"preserve\"> PAGE </w:instrText>",
        "<w:fldChar w:fldCharType=\"separate\"/>", "<w:t>1</w:t>", "<w:fldChar w:fldCharType=\"end\"/>"}) {
    out += "<w:r>";
    out += rPr;
    out += inner;
    out += "</w:r>";
  }
  out += "</w:p></w:ftr>";
  return out;
}

std::string coreXml() {
  std::string created = isoUtc(host().epochMs());
  // Drops the fraction of a second: a time ending in "45.123Z" becomes one ending in "45Z".
  if (const auto dot = created.find('.'); dot != std::string::npos) created = created.substr(0, dot) + "Z";
  std::string out(kXmlDecl);
  out +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Corvela v";
  out += VERSION;
  out += "</dc:creator><dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  out += created;
  out += "</dcterms:created></cp:coreProperties>";
  return out;
}

// What XML text cannot hold: control characters other than tab, LF and CR
// (dropped), the two non-characters (dropped), and bytes that are no UTF-8
// (decoded as U+FFFD and written so; a real U+FFFD stays).
bool legalAscii(unsigned char c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }
// U+FFFD is accepted only when the source bytes are its own encoding; from other bytes it signals
// a decoding failure. U+FFFE and U+FFFF fail both comparisons.
bool legalSequence(std::string_view bytes, char32_t cp) {
  return cp < 0xFFFD || cp > 0xFFFF || (cp == 0xFFFD && bytes == "\xEF\xBF\xBD");
}

}  // namespace

void xmlLegalTo(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the bytes not yet copied, all legal
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!legalAscii(c)) {
        // Copies the legal stretch and restarts just past the bad byte: "ab", a 0x01 and "cd" come
        // out as "abcd".
        out.append(text.data() + run, i - run);
        run = i + 1;
      }
      ++i;
      continue;
    }
    const std::size_t from = i;
    const char32_t cp = nextCodePoint(text, i);
    if (!legalSequence(text.substr(from, i - from), cp)) {
      out.append(text.data() + run, from - run);
      if (cp == 0xFFFD) out += "\xEF\xBF\xBD";
      run = i;
    }
  }
  out.append(text.data() + run, text.size() - run);
}

std::string xmlLegal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  xmlLegalTo(out, text);
  return out;
}

void xeTo(std::string& out, std::string_view text) {
  // One pass: ASCII is copied in runs, entities replace the four specials,
  // and what is not legal in XML goes as xmlLegalTo says.
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t at = i;
      const char32_t cp = nextCodePoint(text, i);
      if (!legalSequence(text.substr(at, i - at), cp)) {
        // The stretch from `from` holds legal text without specials up to this sequence, so
        // xmlLegalTo copies it unchanged and repairs only the end.
        xmlLegalTo(out, text.substr(from, i - from));
        from = i;
      }
      continue;
    }
    std::string_view rep;
    switch (c) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      default:
        if (legalAscii(c)) {
          ++i;
          continue;
        }
    }
    // Reached for the four specials and for control characters, whose `rep` is empty. In "a<b"
    // this copies "a", adds the entity and resumes at "b".
    out.append(text.data() + from, i - from);
    out += rep;  // a control character is dropped
    from = ++i;
  }
  out.append(text.data() + from, text.size() - from);
}

std::string xe(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  xeTo(out, text);
  return out;
}

std::string wRun(std::string_view text, const WOpt& o) {
  std::string out;
  out.reserve(text.size() + 160);
  std::size_t at = 0;
  // Each line becomes a run of its own with the same properties, and runs after the first begin
  // with a break: "a\nb" gives two. Empty text still gives one run, since the loop ends only after
  // writing.
  for (bool first = true;; first = false) {
    const std::size_t nl = text.find('\n', at);
    const std::string_view line = text.substr(at, nl == std::string_view::npos ? nl : nl - at);
    out += "<w:r>";
    rPrTo(out, o);
    if (!first) out += "<w:br/>";
    out += "<w:t xml:space=\"preserve\">";
    xeTo(out, line);
    out += "</w:t></w:r>";
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return out;
}

// `runs` is inserted as markup, so plain text must go through wRun first.
std::string wP(std::string_view runs, const WOpt& o) {
  std::string out;
  out.reserve(runs.size() + 160);
  out += "<w:p>";
  pPrTo(out, o);
  out += runs;
  out += "</w:p>";
  return out;
}

// The same options serve twice: the run takes the character settings, the paragraph takes the
// layout.
std::string wPText(std::string_view text, const WOpt& o) { return wP(wRun(text, o), o); }

std::string wTable(const std::vector<std::string>& head, const std::vector<std::vector<WCell>>& rows,
                   const std::vector<int>& widths, int sz) {
  long long total = 0;
  for (int w : widths) total += w;
  // Cells beyond the given widths get 0 instead of reading past the vector.
  auto width = [&](std::size_t i) { return i < widths.size() ? widths[i] : 0; };
  std::string out = "<w:tbl><w:tblPr><w:tblW";
  intAttr(out, "w:w", total);
  out += " w:type=\"dxa\"/><w:tblBorders>";
  for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += "<w:";
    out += side;
    out += " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"C9D1DA\"/>";
  }
  out +=
      "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left w:w=\"60\" w:type=\"dxa\"/>"
      "<w:right w:w=\"60\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
  for (int w : widths) {
    out += "<w:gridCol";
    intAttr(out, "w:w", w);
    out += "/>";
  }
  out += "</w:tblGrid>";
  const WOpt cellPara{.after = 0};
  auto cell = [&](std::size_t i, std::string_view text, bool header, bool right) {
    out += "<w:tc><w:tcPr><w:tcW";
    intAttr(out, "w:w", width(i));
    out += " w:type=\"dxa\"/>";
    if (header) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"E6EBF1\"/>";
    out += "</w:tcPr>";
    WOpt p = cellPara;
    p.b = header;
    p.sz = sz;
    if (right) p.jc = "right";
    // wPText yields a paragraph even for empty text, which a table cell requires.
    out += wPText(text, p);
    out += "</w:tc>";
  };
  // tblHeader makes Word repeat this row at the top of each page the table reaches.
  out += "<w:tr><w:trPr><w:tblHeader/></w:trPr>";
  for (std::size_t i = 0; i < head.size(); ++i) cell(i, head[i], true, false);
  out += "</w:tr>";
  for (const auto& row : rows) {
    out += "<w:tr>";
    for (std::size_t i = 0; i < row.size(); ++i) cell(i, row[i].t, false, row[i].r);
    out += "</w:tr>";
  }
  out += "</w:tbl>";
  // The empty paragraph keeps this table apart from a following one, as Word joins tables that
  // touch.
  out += wP("", {.after = 120});
  return out;
}

void addPart(std::vector<ZipEntry>& entries, ZipEntry part, std::string_view type, std::string_view rels,
             std::string_view relId, std::string_view relType, std::string_view target) {
  // Taken before `part` is moved from. Content types name parts with a leading slash, zip entries
  // without one.
  const std::string name = "/" + part.name;
  entries.push_back(std::move(part));
  registerIn(entries, "[Content_Types].xml", "</Types>", name,
             "<Override PartName=\"" + name + "\" ContentType=\"" + std::string(type) + "\"/>");
  // The id is searched with its quotes, so "rIdFt" is not mistaken for "rIdFt2". The target is
  // relative to the folder of the part that owns the relationships, which is why the footer's has
  // no "word/".
  registerIn(entries, rels, "</Relationships>", "\"" + std::string(relId) + "\"",
             "<Relationship Id=\"" + std::string(relId) + "\" Type=\"" + std::string(relType) + "\" Target=\"" +
                 std::string(target) + "\"/>");
}

void finishDocx(std::vector<ZipEntry>& entries) {
  // Tests for the part itself, so a second call does not add another footer.
  if (!findEntry(entries, "word/footer1.xml")) {
    addPart(entries, {"word/footer1.xml", footerXml()},
            "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml",
            "word/_rels/document.xml.rels", "rIdFt",
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer", "footer1.xml");
    if (ZipEntry* doc = findEntry(entries, "word/document.xml")) {
      // The last sectPr is the one of the document's final section. The reference goes right after
      // its opening tag because header and footer references come first there; a self-closed
      // element has no inside and is left alone.
      const std::size_t sect = doc->data.rfind("<w:sectPr");
      const std::size_t open = sect == std::string::npos ? sect : doc->data.find('>', sect);
      if (open != std::string::npos && doc->data[open - 1] != '/')
        doc->data.insert(open + 1, "<w:footerReference w:type=\"default\" r:id=\"rIdFt\"/>");
    }
  }
  if (!findEntry(entries, "docProps/core.xml")) {
    addPart(entries, {"docProps/core.xml", coreXml()}, "application/vnd.openxmlformats-package.core-properties+xml",
            "_rels/.rels", "rIdCore",
            "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
            "docProps/core.xml");
  }
}

}  // namespace cv
