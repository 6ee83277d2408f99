// Writes an HTML page with every type and interface icon at the sizes the
// page uses (17 px in the interface, inside a node of radius 20, and in the
// exported legend), plus a large copy for checking the drawing.
#include <cstdio>
#include <string>

#include "core/catalogue.hpp"
#include "core/icons.hpp"

using namespace cv;

namespace {
// The picture is centred on the origin, with 4 units of margin around the circle for its stroke.
// For r = 20 the box is 48 wide and starts at -24; the 24-unit icon is scaled by 0.875 to 21 and
// moved by -10.5 to centre it.
std::string node(const TypeDef& t, double r) {
  const double s = 1.05 * r, box = 2 * r + 8;
  // Only the opening markup goes through the fixed buffer. The path data is appended as a string
  // afterwards, since its length has no bound here and snprintf would cut it off.
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "<svg width=\"%g\" height=\"%g\" viewBox=\"%g %g %g %g\"><circle r=\"%g\" "
                "fill=\"#fff\" stroke=\"%s\" stroke-width=\"2.4\"/><g style=\"stroke:%s\" "
                "fill=\"none\" stroke-width=\"1.9\" stroke-linecap=\"round\" "
                "stroke-linejoin=\"round\" transform=\"translate(%g %g) scale(%g)\"><path d=\"",
                box, box, -box / 2, -box / 2, box, box, r, std::string(t.c).c_str(),
                std::string(t.c).c_str(), -s / 2, -s / 2, s / 24);
  return buf + std::string(t.i) + "\"/></g></svg>";
}
// Here the 24-unit icon is halved to 12 and moved by -6 to centre it. The scale also halves its
// stroke, from 2.2 to 1.1.
std::string legend(const TypeDef& t) {
  return "<svg width=\"24\" height=\"24\" viewBox=\"-12 -12 24 24\"><circle r=\"9\" fill=\"#fff\" "
         "stroke=\"" +
         std::string(t.c) +
         "\" stroke-width=\"1.8\"/><path transform=\"translate(-6 "
         "-6) scale(.5)\" fill=\"none\" stroke=\"" +
         std::string(t.c) +
         "\" stroke-width=\"2.2\" "
         "stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"" +
         std::string(t.i) + "\"/></svg>";
}
}  // namespace

int main() {
  // The large copies are 72 px wide, 3 px for each unit of a 24-unit drawing, so the background
  // stripes repeating every 3 px mark whole units.
  std::string out =
      "<!doctype html><meta charset=utf-8><style>body{font:13px "
      "sans-serif;margin:16px;color:#17212b}"
      ".ic{width:17px;height:17px;fill:none;stroke:currentColor;stroke-width:1.8;"
      "stroke-linecap:round;stroke-linejoin:round}.big{width:72px;height:72px;fill:none;"
      "stroke:currentColor;stroke-width:1.8;stroke-linecap:round;stroke-linejoin:round;"
      "background:repeating-linear-gradient(0deg,#eee 0 1px,transparent 1px 3px)}"
      ".g{display:grid;grid-template-columns:repeat(8,150px);gap:10px}"
      ".c{display:flex;flex-direction:column;align-items:center;gap:4px;border:1px solid #ddd;"
      "padding:6px;border-radius:6px}.row{display:flex;align-items:center;gap:8px}"
      ".dark{background:#1b222b;color:#dfe6ee}</style><h3>Tipos</h3><div class=g>";
  // The colour is set on the row alone, so what is drawn there with currentColor takes the type's
  // colour while the large copy below keeps the page's.
  for (const TypeDef& t : TYPES) {
    out += "<div class=c><div class=row style=\"color:" + std::string(t.c) + "\">" + tIcon(t.id) +
           node(t, 20) + legend(t) + "</div>" + tIcon(t.id, "big") + "<b>" + std::string(t.id) +
           "</b></div>";
  }
  out += "</div><h3>Interface</h3><div class=g>";
  // The small icon appears twice, on the light page and on a dark patch, to compare its contrast.
  for (const IconDef& i : IC) {
    out += "<div class=c><div class=row>" + icon(i.id) +
           "<span class=\"dark row\" "
           "style=\"padding:3px\">" +
           icon(i.id) + "</span></div>" + icon(i.id, "big") + "<b>" + std::string(i.id) +
           "</b></div>";
  }
  out += "</div>";
  // The page goes to standard output; redirect it to keep it.
  std::fputs(out.c_str(), stdout);
}
