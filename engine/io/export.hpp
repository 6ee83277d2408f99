// The map leaving the system: the Export dialog, pictures of the map (SVG,
// PNG) and the CSV tables of entities, links and transaction lines, each for
// the whole project or for what is visible now.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/markup.hpp"

namespace cv {

// The export palette: inline styles, no interaction elements.
extern const Palette XPAL;

// "→" forward, "←" backward, "↔" both, "—" none.
std::string_view arrowSym(const Link& l);

using Ids = std::vector<std::string>;
// Runs `fn` with the exported entity and link ids: the visible ones, or the
// whole project's (every link whose two ends exist and differ), sized by the
// metrics and parallel offsets of that set. The visible sets, metrics and
// offsets are as before on every exit, a throw included.
void withScope(bool vis, const std::function<void(const Ids& E, const Ids& L)>& fn);
// Runs `then` once the betweenness of withScope's set is known, so that an
// export carrying the ranking finds it: at once for a small map, else after
// slices between frames with the progress in a toast.
void withRanks(bool vis, std::function<void()> then);
// Whether an export of the visible part is narrower than the project's
// filters allow: filters or a neighbourhood focus are active.
bool scopeFiltered(bool vis);

// A picture of the map: the standalone SVG document and its size.
struct SvgPic {
  std::string svg;
  double W = 0, H = 0;
};
// The picture of ids given by withScope; `vis` as passed to it.
SvgPic buildSVGOf(const Ids& E, const Ids& L, bool vis);
SvgPic buildSVG(bool vis);

// The scale a W × H picture is rasterised at, asked at `scale`: lowered by
// 0.25 while it exceeds 60 million pixels or 16,384 pixels a side and is
// above 0.5; below that, the largest scale within both limits.
inline constexpr double kPngMaxPixels = 60000000, kPngMaxSide = 16384;
double pngScale(double W, double H, double scale);

struct Png {
  std::string bytes;
  int w = 0, h = 0;
  double scale = 0;
};
// Rasterises through the host; `done` gets the picture, or none and the
// message that says why.
void svgToPNG(std::string svg, double W, double H, double scale,
              std::function<void(std::optional<Png>, std::string error)> done);

// "Falha na exportação: " and the message, also on the console.
void exportFailed(std::string_view message);
// The project's name as a file-name start.
std::string exportBase();

void exportSVGFile(bool vis);
void exportPNG(bool vis);
// kind 'E' entities, 'L' links, 'T' transaction lines.
void exportCSV(char kind, bool vis);
// The open project's custody log as CSV rows, title row first; and its download.
std::vector<std::vector<std::string>> custodyRows();
void exportCustodyCSV();

// The Export dialog (btnExport).
void exportDlg();

}  // namespace cv
