/*
 * Turns the entities and links of the global state `S` into SVG text, appended to a caller's
 * string. `prepMetrics` and `computePairs` fill the shared scales and offsets first; the size
 * functions and `linkCurve` then read them, and the markup functions draw from those results.
 * After the visible links or their values change, both must run again before drawing, or sizes and
 * bends follow the old data. The ends of a link are trimmed by the node radius, so nodes and links
 * drawn together must use the same metrics.
 */
#include "view/markup.hpp"

#include <algorithm>
#include <cmath>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "money/money.hpp"

namespace cv {

// Texts, fonts and the halo colour come from the style sheet on screen.
const Palette LIVE{true, "v", "var(--node-bg)", {}, {}, {}, {}, {}};

// Both maxima start at 1 because `linkW` and `nodeR` divide by them, even before `prepMetrics` has
// run.
double MAXV = 1;
NumById VOL;
double MAXVOL = 1;
NumById PAIR;

namespace {

// Looks up with `find`, so reading an unknown id gives 0 and adds no entry to the map.
double num(const NumById& m, std::string_view id) {
  auto it = m.find(id);
  return it == m.end() ? 0 : it->second;
}

// An entity not yet placed is drawn at the origin.
Pt posOf(const Entity& e) { return {e.x.value_or(0), e.y.value_or(0)}; }

// Unit vector of (x, y); a zero length counts as 1.
Pt unit(double x, double y) {
  double len = std::hypot(x, y);
  // The result is then (0, 0) instead of NaN, which would otherwise end up in the path text.
  if (len == 0) len = 1;
  return {x / len, y / len};
}

void fix1(std::string& out, double v) { fixedTo(out, v, 1); }

void pointTo(std::string& out, Pt p) {
  fix1(out, p.x);
  out += ' ';
  fix1(out, p.y);
}

// A closed triangle at tip p pointing along d.
void headTo(std::string& out, Pt p, Pt d, double h) {
  // `n` is `d` turned a quarter, so the base lies `h` behind the tip and is `h` wide. Tip (100,
  // 50), `d` (1, 0) and `h` 10 give the corners (90, 55) and (90, 45). `d` must be a unit vector,
  // or the head changes size.
  const Pt n{-d.y, d.x};
  out += 'M';
  pointTo(out, p);
  out += 'L';
  pointTo(out, {p.x - d.x * h + n.x * h / 2, p.y - d.y * h + n.y * h / 2});
  out += 'L';
  pointTo(out, {p.x - d.x * h - n.x * h / 2, p.y - d.y * h - n.y * h / 2});
  out += 'Z';
}

void numTo(std::string& out, double v) { out += numText(v); }

// A text cut with `trunc`, escaped. A text of at most n bytes has at most n
// characters and is never cut: most names on a map.
void cutTo(std::string& out, std::string_view text, std::size_t n) {
  if (text.size() <= n) {
    escTo(out, text);
  } else {
    escTo(out, trunc(text, n));
  }
}

// The money-path colour of a traced link in an export.
std::string_view moneyColour(const Link& l) {
  // Empty when no money path is traced or the link is not on it; `linkMarkupTo` then falls back to
  // the grade's colour.
  const MoneyLink* m = S.money ? S.money->L.find(l.id) : nullptr;
  return m ? mfCol(m->dir) : std::string_view();
}

// An exported text: a halo copy in the paper colour first, then the text.
// Readers without paint-order (LibreOffice) would paint a halo given on the
// text itself over its letters. `head` is the element's start up to its
// style; `body` the escaped text.
void exportTextTo(std::string& out, const Palette& pal, std::string_view head, std::string_view fill,
                  std::string_view weight, std::string_view size, std::string_view font,
                  std::string_view halo, std::string_view body) {
  for (bool back : {true, false}) {
    out += head;
    out += " style=\"fill:";
    out += back ? pal.paper : fill;
    out += ";font-weight:";
    out += weight;
    out += ";font-size:";
    out += size;
    out += ";font-family:";
    out += font;
    if (back) {
      out += ";stroke:";
      out += pal.paper;
      out += ";stroke-width:";
      out += halo;
      out += ";stroke-linejoin:round";
    }
    out += "\">";
    out += body;
    out += "</text>";
  }
}

// A centred text under a node: its class, its offset below the centre, and
// for export its colour, weight, size and font; cut to `max` characters.
void nodeTextTo(std::string& out, const Palette& pal, std::string_view cls, double y,
                std::string_view fill, std::string_view weight, std::string_view size,
                std::string_view font, std::string_view text, std::size_t max) {
  if (!pal.live) {
    // `head` stays an open tag, since `exportTextTo` adds the style and closes it. The text is cut
    // and escaped once here because it is written twice.
    std::string head = "<text class=\"", body;
    head += cls;
    head += "\" y=\"";
    numTo(head, y);
    head += "\" text-anchor=\"middle\"";
    cutTo(body, text, max);
    exportTextTo(out, pal, head, fill, weight, size, font, "4px", body);
    return;
  }
  out += "<text class=\"";
  out += cls;
  out += "\" y=\"";
  numTo(out, y);
  out += "\" text-anchor=\"middle\">";
  cutTo(out, text, max);
  out += "</text>";
}

void tooltipTo(std::string& out, const Link& l, const std::vector<const TxLine*>& lines) {
  out += "<title>";
  const auto detail = txDetail(l, 8, true);
  for (std::size_t i = 0; i < detail.size(); ++i) {
    if (i) out += '\n';
    escTo(out, detail[i]);
  }
  // An occurrence can hang on several lines of the link, so its code is listed once, by id, in the
  // order first met. The views point at the occurrences' own ids, which must outlive the loop.
  std::vector<std::string_view> seen;
  std::string codes;
  for (const TxLine* t : lines) {
    for (const Oco& o : txOcos(*t)) {
      if (std::find(seen.begin(), seen.end(), o.id) != seen.end()) continue;
      seen.push_back(o.id);
      if (!codes.empty()) codes += ", ";
      codes += ocoCode(o);
    }
  }
  if (!codes.empty()) {
    out += "\nOcorrências do RIF: ";
    escTo(out, codes);
  }
  out += "</title>";
}

}  // namespace

// --- Metrics -------------------------------------------------------------------

void prepMetrics() {
  // The reset comes before the project check, so closing a project leaves no old scale behind.
  // `PAIR` is not touched here.
  MAXV = 1;
  MAXVOL = 1;
  VOL.clear();
  if (!S.P) return;
  for (const auto& id : S.vis.L) {
    const Link* l = S.P->links.find(id);
    if (!l) continue;
    const auto v = linkVal(*l);
    // A link without a value adds nothing to the scales, and its ends get no volume from it.
    if (!v) continue;
    const double a = std::fabs(*v);
    MAXV = std::max(MAXV, a);
    // Both ends get the full amount: a link of -1000 between A and B adds 1000 to each.
    VOL[l->a] += a;
    VOL[l->b] += a;
  }
  // Runs after all links are added, since a volume is final only then.
  for (const auto& [id, v] : VOL) MAXVOL = std::max(MAXVOL, v);
}

// By volume the radius runs from 15 to 37, with a square root so that small volumes stay visible:
// a quarter of the largest gives 15 + 22 * 0.5 = 26. An entity without volume gets 15.
double nodeR(const Entity& e) {
  if (S.ui.sizeByVol) return 15 + 22 * std::sqrt(num(VOL, e.id) / MAXVOL);
  return e.t == "evento" || e.t == "documento" ? 17 : 21;
}

// By value the width runs from 1.5 to 7.5 for links counted in `MAXV`; a quarter of the largest
// value gives 4.5. A link without a value keeps the fixed width even in this mode.
double linkW(const Link& l) {
  if (S.ui.widthByVal) {
    if (const auto v = linkVal(l)) return 1.5 + 6 * std::sqrt(std::fabs(*v) / MAXV);
  }
  return l.g == "conf" ? 2 : 1.8;
}

// Spreads the links between the same two entities evenly around the straight line, 30 units apart:
// two links get -15 and 15, three get -30, 0 and 30. The place within a group follows the
// iteration order of `linkIds`.
void computePairs(const IdSet& linkIds) {
  PAIR.clear();
  if (!S.P) return;
  std::unordered_map<std::string, std::vector<const std::string*>> groups;
  groups.reserve(linkIds.size());
  std::string key;
  for (const auto& id : linkIds) {
    const Link* l = S.P->links.find(id);
    if (!l) continue;
    // The smaller id goes first, so links from A to B and from B to A fall into the same group.
    const bool ab = l->a < l->b;
    key = ab ? l->a : l->b;
    key += '|';
    key += ab ? l->b : l->a;
    // Points into `linkIds`, which must not change while the groups are in use.
    groups[key].push_back(&id);
  }
  for (const auto& [k, g] : groups) {
    const double n = static_cast<double>(g.size());
    if (g.size() < 2) continue;  // a lone link is straight: offset 0
    for (std::size_t i = 0; i < g.size(); ++i)
      PAIR[*g[i]] = (static_cast<double>(i) - (n - 1) / 2) * 30;
  }
}

// --- Geometry --------------------------------------------------------------------

Curve linkCurve(const Link& l, const Entity& a, const Entity& b) {
  const Pt A = posOf(a), B = posOf(b);
  // The normal follows the pair's id order, so one group spreads to both
  // sides of the straight line whatever each link's direction.
  const bool aFirst = a.id < b.id;
  const Pt c1 = aFirst ? A : B, c2 = aFirst ? B : A;
  const Pt n = unit(-(c2.y - c1.y), c2.x - c1.x);
  const double o = num(PAIR, l.id);
  Curve c;
  // A quadratic curve passes halfway between its chord and its control point, so the control point
  // is moved by twice the offset. With A (0, 0), B (100, 0), A's id first and offset 15, it lands
  // on (50, 30) and the curve's middle lies about 15 off the line.
  c.q = {(A.x + B.x) / 2 + n.x * 2 * o, (A.y + B.y) / 2 + n.y * 2 * o};
  // The directions aim at the control point, not at the other end, so the trimmed ends and the
  // arrow heads follow the curve's tangent.
  c.u = unit(c.q.x - A.x, c.q.y - A.y);
  c.v = unit(c.q.x - B.x, c.q.y - B.y);
  // The 3 extra units keep the line and the arrow tip clear of the ring.
  const double rA = nodeR(a) + 3, rB = nodeR(b) + 3;
  c.s = {A.x + c.u.x * rA, A.y + c.u.y * rA};
  c.t = {B.x + c.v.x * rB, B.y + c.v.y * rB};
  c.w = linkW(l);
  // The head grows with the line, so a thick line does not hide it: width 1.5 gives 8.95, width
  // 7.5 gives 16.75.
  c.h = 7 + 1.3 * c.w;
  return c;
}

void curvePathTo(std::string& out, const Curve& c) {
  out += 'M';
  pointTo(out, c.s);
  out += 'Q';
  pointTo(out, c.q);
  out += ' ';
  pointTo(out, c.t);
}

// `v` and `u` run from the node out to the control point, so they are negated to make the heads
// point into the nodes. Any other `arrow` value appends nothing.
void arrowPathTo(std::string& out, const Curve& c, std::string_view arrow) {
  if (arrow == "fwd" || arrow == "both") headTo(out, c.t, {-c.v.x, -c.v.y}, c.h);
  if (arrow == "back" || arrow == "both") headTo(out, c.s, {-c.u.x, -c.u.y}, c.h);
}

// Gives the same paths as `linkMarkupTo`, as both use the same curve functions. Without a project
// or with an end missing, the result stays empty with zero numbers.
LinkGeom linkGeom(const Link& l) {
  LinkGeom g;
  const Entity* a = S.P ? S.P->ents.find(l.a) : nullptr;
  const Entity* b = S.P ? S.P->ents.find(l.b) : nullptr;
  if (!a || !b) return g;
  const Curve c = linkCurve(l, *a, *b);
  curvePathTo(g.d, c);
  arrowPathTo(g.arr, c, l.arrow);
  const Pt m = c.label();
  g.lx = m.x;
  g.ly = m.y;
  g.w = c.w;
  return g;
}

// The link's own label wins, then its value, then the name of its kind. In anonymous mode an own
// label gives way to the kind name, since it is free text that may identify someone.
std::string linkText(const Link& l) {
  if (!l.lab.empty()) return S.anon ? std::string(kindName(l.k)) : l.lab;
  if (const auto v = linkVal(l)) {
    std::string out = fmtMoney(v);
    const auto n = linkCnt(l);
    // The count is shown from 2 up: three lines give the amount followed by " (3x)".
    if (n && *n > 1) out += " (" + numText(*n) + "x)";
    return out;
  }
  // An "outro" or unknown kind has no telling name, so the link stays without text.
  if (l.k == "outro" || !KINDS.has(l.k)) return {};
  return std::string(kindName(l.k));
}

// --- Markup ------------------------------------------------------------------------

void nodeMarkupTo(std::string& out, const Entity& e, const Palette& pal, std::string_view extraCls) {
  const TypeDef& type = typeDef(e.t);
  const double r = nodeR(e);
  // Side of the square the icon fills. The icon path is drawn in a 24-unit box, so radius 21 gives
  // side 22.05, scale 0.91875 and a shift of -11.025 that centres it on the node.
  const double s = r * 1.05;
  const std::string name = entName(&e);
  const std::string sub = S.ui.subLabels ? entSub(e) : std::string();

  out += "<g class=\"n";
  // Nodes and links share one selection set; the "e:" and "l:" prefixes keep their ids apart.
  if (pal.live && S.sel.count("e:" + e.id)) out += " sel";
  if (!extraCls.empty()) {
    out += ' ';
    out += extraCls;
  }
  out += "\" data-id=\"";
  escTo(out, e.id);
  // Everything else in the group is placed relative to the node's centre.
  out += "\" transform=\"translate(";
  fix1(out, e.x.value_or(0));
  out += ',';
  fix1(out, e.y.value_or(0));
  out += ")\"><title>";
  escTo(out, name);
  if (!sub.empty()) {
    out += " — ";
    escTo(out, sub);
  }
  out += " [";
  escTo(out, e.code);
  out += "]</title>";

  if (pal.live) {
    out += "<circle class=\"halo\" r=\"";
    numTo(out, r + 5);
    out += "\" fill=\"none\"/>";
  }
  out += "<circle class=\"ring\" r=\"";
  numTo(out, r);
  out += "\" style=\"fill:";
  out += pal.nodeBg;
  out += ";stroke:";
  out += type.c;
  out += ";stroke-width:2.2\"/>";

  // An exported picture shows only photos it carries inside (data
  // addresses): any other address would be fetched by whoever opens the file.
  // It names them by xlink:href, which SVG 1.1 readers need.
  const bool photo = e.photo && !S.anon && (pal.live || e.photo->starts_with("data:image/"));
  if (photo) {
    // The id must be built exactly as in the `clip-path` reference below, prefix included, or the
    // photo loses its round cut.
    out += "<clipPath id=\"cp";
    out += pal.pfx;
    escTo(out, e.id);
    // Two units smaller than the ring, so the photo does not cover its stroke.
    out += "\"><circle r=\"";
    numTo(out, r - 2);
    out += pal.live ? "\"/></clipPath><image href=\"" : "\"/></clipPath><image xlink:href=\"";
    escTo(out, *e.photo);
    out += "\" x=\"";
    numTo(out, -r);
    out += "\" y=\"";
    numTo(out, -r);
    out += "\" width=\"";
    numTo(out, 2 * r);
    out += "\" height=\"";
    numTo(out, 2 * r);
    out += "\" preserveAspectRatio=\"xMidYMid slice\" clip-path=\"url(#cp";
    out += pal.pfx;
    escTo(out, e.id);
    out += ")\"/>";
  } else {
    out += "<g class=\"ico\" style=\"stroke:";
    out += type.c;
    out += ";fill:none;stroke-width:1.9;stroke-linecap:round;stroke-linejoin:round\" "
           "transform=\"translate(";
    numTo(out, -s / 2);
    out += ',';
    numTo(out, -s / 2);
    out += ") scale(";
    numTo(out, s / 24);
    out += ")\"><path d=\"";
    out += type.i;
    out += "\"/></g>";
  }

  if (pal.live && e.pin) {
    // 0.72 of the radius both ways is about 1.02 radii from the centre, so the mark sits on the
    // ring at the upper right; y grows downwards.
    out += "<circle class=\"pin\" cx=\"";
    numTo(out, 0.72 * r);
    out += "\" cy=\"";
    numTo(out, -0.72 * r);
    out += "\" r=\"3.2\"/>";
  }

  nodeTextTo(out, pal, "lab", r + 15, pal.ink, "600", "12.5px", pal.font, name, 34);
  if (!sub.empty()) nodeTextTo(out, pal, "sub", r + 28, pal.muted, "500", "10.5px", pal.mono, sub, 40);
  out += "</g>";
}

LinkTexts linkMarkupTo(std::string& out, const Link& l, const Palette& pal, std::string_view extraCls) {
  LinkTexts drawn;
  const Entity* a = S.P ? S.P->ents.find(l.a) : nullptr;
  const Entity* b = S.P ? S.P->ents.find(l.b) : nullptr;
  if (!a || !b) return drawn;
  const GradeDef& g = gradeDef(l.g);
  std::string_view colour = g.live;
  if (!pal.live) {
    // In an export the money-path colour replaces the grade's, written straight into the styles.
    colour = moneyColour(l);
    if (colour.empty()) colour = g.hex;
  }
  const Curve c = linkCurve(l, *a, *b);
  const Pt m = c.label();
  const std::string text = S.ui.linkLabels ? linkText(l) : std::string();
  const auto lines = LTX(l);

  out += "<g class=\"l";
  if (pal.live && S.sel.count("l:" + l.id)) out += " sel";
  if (!extraCls.empty()) {
    out += ' ';
    out += extraCls;
  }
  out += "\" data-id=\"";
  escTo(out, l.id);
  out += "\">";
  // Static so its capacity is reused from link to link; two threads must therefore not run this
  // function at once.
  static std::string d;  // the curve's path data, written once for both paths
  d.clear();
  curvePathTo(d, c);
  if (pal.live) {
    out += "<path class=\"hit\" d=\"";
    out += d;
    out += "\"/>";
  }
  out += "<path class=\"ln\" d=\"";
  out += d;
  out += "\" style=\"stroke:";
  out += colour;
  out += ";fill:none;stroke-linecap:round;stroke-width:";
  fixedTo(out, c.w, 2);
  if (!g.dash.empty()) {
    out += ";stroke-dasharray:";
    out += g.dash;
  }
  out += "\"/><path class=\"arr\" d=\"";
  // With no arrow the path data is empty, but the element is still written, so the group keeps its
  // structure.
  arrowPathTo(out, c, l.arrow);
  out += "\" style=\"fill:";
  out += colour;
  out += "\"/>";

  if (!text.empty()) {
    drawn.tx = true;
    // The detail text goes under a value or kind name, never under the link's own label, and needs
    // at least one line.
    const bool sub = S.ui.txDetail && l.lab.empty() && !lines.empty();
    if (sub) drawn.subs = 1;
    if (pal.live) {
      out += "<text class=\"llab\" x=\"";
      fix1(out, m.x);
      out += "\" y=\"";
      fix1(out, m.y - 4);
      out += "\" text-anchor=\"middle\" style=\"fill:";
      out += colour;
      out += "\">";
      cutTo(out, text, 40);
      out += "</text>";
      if (sub) {
        out += "<text class=\"lsub\" x=\"";
        fix1(out, m.x);
        out += "\" y=\"";
        fix1(out, m.y + 8);
        out += "\" text-anchor=\"middle\" style=\"fill:";
        out += colour;
        out += "\">";
        escTo(out, txShort(l));
        out += "</text>";
      }
    } else {
      // Builds the start of a `<text>` tag up to its style, left open for `exportTextTo`.
      auto head = [&](std::string_view cls, double y) {
        std::string h = "<text class=\"";
        h += cls;
        h += "\" x=\"";
        fix1(h, m.x);
        h += "\" y=\"";
        fix1(h, y);
        h += "\" text-anchor=\"middle\"";
        return h;
      };
      std::string body;
      cutTo(body, text, 40);
      exportTextTo(out, pal, head("llab", m.y - 4), colour, "600", "11px", pal.font, "4.5px", body);
      if (sub) {
        body.clear();
        escTo(body, txShort(l));
        exportTextTo(out, pal, head("lsub", m.y + 8), colour, "500", "9.5px", pal.font, "4px", body);
      }
    }
  }
  if (pal.live && !lines.empty()) tooltipTo(out, l, lines);
  out += "</g>";
  return drawn;
}

// For callers that want one node as a string of its own; no extra classes are added.
std::string nodeMarkup(const Entity& e, const Palette& pal) {
  std::string out;
  nodeMarkupTo(out, e, pal);
  return out;
}

// Returns an empty string when an end of the link is missing, and drops the record of which texts
// were drawn.
std::string linkMarkup(const Link& l, const Palette& pal) {
  std::string out;
  linkMarkupTo(out, l, pal);
  return out;
}

}  // namespace cv
