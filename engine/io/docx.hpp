// The Word package writer: WordprocessingML assembled as text. Child elements
// are written in the schema's order (Word refuses a document that breaks it,
// where other readers forgive): rPr b, i, color, sz, szCs, highlight; pPr
// pStyle, keepNext, pageBreakBefore, spacing, ind, jc; tblPr tblW, tblBorders, tblLayout, tblCellMar; tcPr tcW, shd;
// sectPr footerReference, pgSz, pgMar.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/zip.hpp"

namespace cv {

// Text that any XML reader takes: control characters other than tab, line
// feed and carriage return, U+FFFE and U+FFFF removed; bytes that are not
// UTF-8 (a lone surrogate typed in the page among them) become U+FFFD.
std::string xmlLegal(std::string_view text);
void xmlLegalTo(std::string& out, std::string_view text);
// Escaped for XML text and attribute values ("&", "<", ">", the double
// quote; the apostrophe stays) and made XML-legal.
std::string xe(std::string_view text);
void xeTo(std::string& out, std::string_view text);

// Run options (b, i, color as six hex digits, sz in half-points, highlight
// colour name) and, for paragraphs, style, justification, keeping with the
// next paragraph, starting a new page, spacing, line height ("auto" rule) and first-line indent
// in twentieths of a point.
struct WOpt {
  bool b = false, i = false;
  std::string_view color{};
  int sz = 0;
  std::string_view hl{};
  std::string_view style{}, jc{};
  bool keepNext = false, pageBreak = false;
  int before = 0, after = 120, line = 0, firstLine = 0;
};

// One run per line of the text; lines after the first begin with a break.
std::string wRun(std::string_view text, const WOpt& o = {});
// A paragraph around run markup; wPText makes the runs of a plain text with
// the same options. The caller says which it has: a user's text that looks
// like markup must stay text.
std::string wP(std::string_view runs, const WOpt& o = {});
std::string wPText(std::string_view text, const WOpt& o = {});

// A table cell: its text and whether it is right-aligned.
struct WCell {
  std::string t;
  bool r = false;
  WCell(std::string text, bool right = false) : t(std::move(text)), r(right) {}
  WCell(const char* text) : t(text) {}
};
// A table with a repeated, shaded header row, then an empty paragraph.
// Widths in twentieths of a point, text size in half-points.
std::string wTable(const std::vector<std::string>& head, const std::vector<std::vector<WCell>>& rows,
                   const std::vector<int>& widths, int sz = 16);

// Adds a part with its content type and the relationship that reaches it from
// `rels`; each is written once.
void addPart(std::vector<ZipEntry>& entries, ZipEntry part, std::string_view type, std::string_view rels,
             std::string_view relId, std::string_view relType, std::string_view target);

// Completes a package right before it is zipped: the page-number footer
// (unless the package brings its own) and the core properties, each part
// registered once in the content types and relationships.
void finishDocx(std::vector<ZipEntry>& entries);

// Namespaces and the XML declaration the parts share.
inline constexpr std::string_view kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr std::string_view kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace cv
