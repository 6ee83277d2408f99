// The map's own Word report, "RELATÓRIO DE VÍNCULOS": the picture of the map,
// grades, entities, links, pending points and the imported lines, for the
// whole project or what is visible now.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "io/export.hpp"
#include "io/zip.hpp"

namespace cv {

// A picture's size on the page, in twentieths of a point: `maxW` wide, or
// `maxH` high with the width in proportion when it would be taller.
struct PicSize {
  long long tw = 0, th = 0;
};
PicSize docxPicSize(double W, double H, long long maxW = 9360, long long maxH = 11500);
// A picture of the package: its relationship, file, name and drawing id.
struct PicRef {
  std::string_view rel = "rIdImg", file = "mapa.png", name = "Mapa";
  int id = 1;
};
inline constexpr PicRef kTimelinePic{"rIdTl", "linha_do_tempo.png", "Linha do tempo", 2};
// The centred paragraph holding a picture, the map's unless named.
std::string wPicture(PicSize size, const PicRef& ref = {}, bool keepNext = false);

// The body of the report for ids given by withScope, with the picture's
// size; `vis` as passed to it. With `tl`, the timeline's picture follows the
// map's.
std::string mapReportBody(const Ids& E, const Ids& L, bool vis, PicSize pic,
                          std::optional<PicSize> tl = std::nullopt);
// The page and text defaults of a report package: font, size in half-points,
// line height, and margins in twentieths of a point.
struct DocxLook {
  std::string_view font;
  int sz = 20, line = 264;
  int top = 1134, right = 1134, bottom = 1134, left = 1134, footer = 708;
};
// A report package around a body with the picture "rIdImg" and, when given,
// the timeline's: parts in entry order, the PNGs moved in, not yet finished.
std::vector<ZipEntry> docxPictureParts(const std::string& body, std::string png, const DocxLook& look,
                                       std::string tlPng = {});
// This report's package; the timeline's picture only when given.
std::vector<ZipEntry> mapReportParts(const std::string& body, std::string png, std::string tlPng = {});

// Builds and downloads the report. Text and picture come from one state: the
// body and the SVG are made before the wait for the PNG.
void exportDOCX(bool vis);

}  // namespace cv
