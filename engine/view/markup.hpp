// How big each node is, how thick and curved each link is, what text a link
// shows, and the SVG markup of one node and one link. The same markup draws
// the screen and the exported pictures, told apart by a palette record, so
// its element order, attributes and number forms are an output format.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/idset.hpp"
#include "core/model.hpp"

namespace cv {

// Colours and fonts of a drawing. The screen's (`LIVE`) takes its styles from
// the page's style sheet; an export's carries them inline.
struct Palette {
  bool live = false;          // hit paths, halo, pin mark, selection class, tooltips
  std::string_view pfx;       // prefix of the ids the markup makes (photo clip paths)
  std::string_view nodeBg;    // fill of the node disc
  std::string_view ink;       // name colour (export)
  std::string_view muted;     // subtitle colour (export)
  std::string_view paper;     // halo stroke behind texts (export)
  std::string_view font;      // names and link texts (export)
  std::string_view mono;      // subtitles (export)
};
extern const Palette LIVE;

// Numbers by entity or link id, looked up without making a string.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NumById = std::unordered_map<std::string, double, IdHash, std::equal_to<>>;

// Drawing metrics of the visible links (`prepMetrics`): the largest absolute
// link value, each entity's money volume and the largest volume (both at
// least 1).
extern double MAXV;
extern NumById VOL;
extern double MAXVOL;
// Parallel-link offsets in world units (`computePairs`); absent means 0.
extern NumById PAIR;

void prepMetrics();
double nodeR(const Entity& e);
double linkW(const Link& l);
void computePairs(const IdSet& linkIds);

struct Pt {
  double x = 0, y = 0;
};

// A link's curve: from S (just outside A's ring) through control point Q to
// T (just outside B's ring), with its width and arrow-head size.
struct Curve {
  Pt s, q, t;
  Pt u, v;         // unit vectors from A and from B towards Q
  double w = 0;    // stroke width
  double h = 0;    // arrow-head size
  Pt label() const { return {(s.x + 2 * q.x + t.x) / 4, (s.y + 2 * q.y + t.y) / 4}; }
};
// The curve of a link whose two ends exist; uses PAIR and the metrics as last
// prepared.
Curve linkCurve(const Link& l, const Entity& a, const Entity& b);
// Path data of the curve and of its arrow heads, appended.
void curvePathTo(std::string& out, const Curve& c);
void arrowPathTo(std::string& out, const Curve& c, std::string_view arrow);

struct LinkGeom {
  std::string d, arr;
  double lx = 0, ly = 0, w = 0;
};
LinkGeom linkGeom(const Link& l);
std::string linkText(const Link& l);

// The markup of one node or link group, appended. `extraCls` adds classes to
// the group (the screen's "dim" and money classes, decided by the render).
void nodeMarkupTo(std::string& out, const Entity& e, const Palette& pal,
                  std::string_view extraCls = {});
// What a link drew besides its lines: the main text, and how many detail
// texts under it. A link whose ends are missing draws nothing.
struct LinkTexts {
  bool tx = false;
  int subs = 0;
};
LinkTexts linkMarkupTo(std::string& out, const Link& l, const Palette& pal,
                       std::string_view extraCls = {});
std::string nodeMarkup(const Entity& e, const Palette& pal);
std::string linkMarkup(const Link& l, const Palette& pal);

}  // namespace cv
