#include "view/render.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "core/trig.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "layout/force.hpp"
#include "ui/panels.hpp"
#include "ui/timeline.hpp"

namespace cv {

namespace {

// Levels of detail apply to maps of more than this many entities.
constexpr std::size_t kLodMin = 150;

bool placed(const Entity& e) {
  return e.x && e.y && std::isfinite(*e.x) && std::isfinite(*e.y);
}

// The one animation that may run: its entities with start and target.
struct Anim {
  struct Move {
    std::string id;
    Pt from, to;
  };
  std::vector<Move> moves;
  std::vector<std::string> ids;
  double t0 = 0;  // start time
  double ms = kAnimMs;
};
Anim anim;

std::optional<TimerId> viewT;

// The view "vp" was last given: what the drawing is painted at.
View drawn;

// A picture moved by the compositor standing in for the view: the surface's
// place measured before it moved (the moved element's own box moves with it),
// and the timer that applies the view exactly.
struct Glide {
  StageSize surface;
  double shownK;  // the scale the zoom read-out shows
  TimerId commitT = 0;
};
std::optional<Glide> glide;

// Maps of at least this many drawn entities pan and zoom as one picture.
std::size_t glideMin() {
  if (const auto v = host().lsGet("cv.glide")) {
    std::size_t n = 0;
    const char* end = v->data() + v->size();
    const auto [p, ec] = std::from_chars(v->data(), end, n);
    if (ec == std::errc{} && p == end) return n;
  }
  return kGlideMin;
}

bool glides() { return S.P && S.els.n.size() >= glideMin(); }

StageSize surface() { return glide ? glide->surface : host().measure("svg"); }

void showZoom() {
  host().setHtml("zoomPct", std::to_string(static_cast<long long>(std::floor(S.view.k * 100 + 0.5))) + "%");
}

// Classes the render adds to a node or link group: off a shown path, outside
// the money path, or on it.
void nodeClasses(std::string& cls, const std::string& id) {
  cls.clear();
  if (S.path && !S.path->E.count(id)) cls = "dim";
  if (S.money) {
    if (S.money->E.count(id)) {
      cls = S.money->seeds.count(id) ? "mf-node mf-seed" : "mf-node";
    } else if (!S.money->opt.mf.only) {
      cls = "dim";
    }
  }
}

void linkClasses(std::string& cls, const std::string& id) {
  cls.clear();
  if (S.path && !S.path->L.count(id)) cls = "dim";
  if (S.money) {
    if (const MoneyLink* m = S.money->L.find(id)) {
      cls = "mf-" + m->dir;
    } else if (!S.money->opt.mf.only) {
      cls = "dim";
    }
  }
}

// A record of a drag batch (see Host::setAttrsAt). Ids holding the batch's
// separators are never moved: they could not be told apart from the record.
bool batchable(std::string_view id) { return id.find_first_of("\x1e\x1f") == std::string_view::npos; }

void recordTo(std::string& out, std::string_view id, std::string_view child, std::string_view name) {
  out += id;
  out += '\x1f';
  out += child;
  out += '\x1f';
  out += name;
  out += '\x1f';
}

void xyTo(std::string& out, std::string_view id, int child, double x, double y) {
  const std::string c = std::to_string(child);
  recordTo(out, id, c, "x");
  fixedTo(out, x, 1);
  out += '\x1e';
  recordTo(out, id, c, "y");
  fixedTo(out, y, 1);
  out += '\x1e';
}

void moveLinkTo(std::string& out, const DrawnLink& dl) {
  const Link* l = S.P->links.find(dl.id);
  const Entity* a = S.P->ents.find(dl.a);
  const Entity* b = S.P->ents.find(dl.b);
  if (!l || !a || !b || !batchable(dl.id)) return;
  const Curve c = linkCurve(*l, *a, *b);
  static std::string d;
  d.clear();
  curvePathTo(d, c);
  // Children of a live link group: hit path, line, arrows, text, detail texts.
  for (std::string_view child : {"0", "1"}) {
    recordTo(out, dl.id, child, "d");
    out += d;
    out += '\x1e';
  }
  recordTo(out, dl.id, "2", "d");
  arrowPathTo(out, c, l->arrow);
  out += '\x1e';
  if (!dl.tx) return;
  const Pt m = c.label();
  xyTo(out, dl.id, 3, m.x, m.y - 4);
  for (int i = 0; i < dl.subs; ++i) xyTo(out, dl.id, 4 + i, m.x, m.y + 8 + 12 * i);
}

void moveNodeTo(std::string& out, const Entity& e) {
  if (!batchable(e.id)) return;
  recordTo(out, e.id, "", "transform");
  out += "translate(";
  fixedTo(out, e.x.value_or(0), 1);
  out += ',';
  fixedTo(out, e.y.value_or(0), 1);
  out += ")\x1e";
}

void flush(std::string_view layer, const std::string& batch) {
  if (!batch.empty()) host().setAttrsAt(layer, batch);
}

void animFrame(double now) {
  S.anim.reset();
  if (!S.P) return;
  const double t = anim.ms > 0 ? std::clamp((now - anim.t0) / anim.ms, 0.0, 1.0) : 1;
  const double q = 1 - std::pow(1 - t, 3);
  for (const auto& m : anim.moves) {
    if (Entity* e = S.P->ents.find(m.id)) {
      e->x = m.from.x + (m.to.x - m.from.x) * q;
      e->y = m.from.y + (m.to.y - m.from.y) * q;
    }
  }
  renderPos(anim.ids);
  if (t < 1) {
    S.anim = host().requestFrame(animFrame);
  } else {
    save();
    fit();
  }
}

std::vector<std::string> visibleIds() { return {S.vis.E.begin(), S.vis.E.end()}; }

}  // namespace

bool ensurePositions() {
  if (!S.P) return false;
  std::vector<Entity*> todo;
  for (Entity& e : S.P->ents)
    if (!placed(e)) todo.push_back(&e);
  if (todo.empty()) return false;
  // Links of each entity to another one, in map order.
  std::unordered_map<std::string_view, std::vector<std::string_view>> nbrs;
  for (const Entity* e : todo) nbrs[e->id];
  for (const Link& l : S.P->links) {
    if (l.a == l.b) continue;
    if (auto it = nbrs.find(l.a); it != nbrs.end()) it->second.push_back(l.b);
    if (auto it = nbrs.find(l.b); it != nbrs.end()) it->second.push_back(l.a);
  }
  const Pt c = viewCenter();
  for (Entity* e : todo) {
    const Entity* near = nullptr;
    for (std::string_view id : nbrs[e->id]) {
      const Entity* o = S.P->ents.find(id);
      if (o && placed(*o)) {
        near = o;
        break;
      }
    }
    const double ang = host().random() * 2 * std::numbers::pi;
    const Pt from = near ? Pt{*near->x, *near->y} : c;
    const double dist = near ? 110 + host().random() * 60 : host().random() * 160;
    e->x = from.x + cosine(ang) * dist;
    e->y = from.y + sine(ang) * dist;
  }
  return true;
}

void renderAll(bool skipInspector) {
  if (!S.P) return;
  ensurePositions();
  flowsDirty();
  // A brush move on the timeline changes the date range alone: the links
  // come from the strip's date spans, and the entities stay as drawn unless
  // their size follows the visible links' values.
  const bool datesOnly = S.tl.keep && S.tl.data && !S.filters.hideIsolated;
  if (datesOnly) {
    computeVisInRange(S.tl.data->spans);
  } else {
    computeVis();
  }
  prepMetrics();
  computePairs(S.vis.L);

  const bool draw = host().hasDocument();
  Els els;
  std::string out, cls;
  if (draw) out.reserve(S.vis.L.size() * 700 + 64);
  els.ld.reserve(S.vis.L.size());
  els.l.reserve(S.vis.L.size());
  els.at.reserve(S.vis.E.size());
  for (const auto& id : S.vis.L) {
    const Link* l = S.P->links.find(id);
    if (!l) continue;
    LinkTexts drawn;
    if (draw) {
      linkClasses(cls, id);
      drawn = linkMarkupTo(out, *l, LIVE, cls);
    }
    const auto at = static_cast<std::uint32_t>(els.ld.size());
    els.l.insert(id);
    els.ld.push_back({id, l->a, l->b, drawn.tx, drawn.subs});
    els.at[l->a].push_back(at);
    els.at[l->b].push_back(at);
  }
  host().setHtml("gLinks", out);

  if (datesOnly && !S.ui.sizeByVol) {
    els.n = std::move(S.els.n);
  } else {
    out.clear();
    if (draw) out.reserve(S.vis.E.size() * 900 + 64);
    els.n.reserve(S.vis.E.size());
    for (const auto& id : S.vis.E) {
      const Entity* e = S.P->ents.find(id);
      if (!e) continue;
      if (draw) {
        nodeClasses(cls, id);
        nodeMarkupTo(out, *e, LIVE, cls);
      }
      els.n.insert(id);
    }
    host().setHtml("gNodes", out);
  }
  S.els = std::move(els);

  // Fresh elements carry neither "rel" nor "fade": marking is needed only
  // while related highlighting is on.
  if (!S.money && !S.path && !selEnts().empty()) markRelated();

  if (S.P->ents.empty()) {
    host().removeAttr("emptyHint", "hidden");
  } else {
    host().setAttr("emptyHint", "hidden", "");
  }
  host().setValue("projTitle", S.P->name);

  refreshPanels({.inspector = !skipInspector, .entList = true, .toolbar = true, .top = true,
                 .banner = true, .legend = true, .filters = !skipInspector, .analysis = true,
                 .timeline = true});
}

bool renderNodeOnly(std::string_view id) {
  const Entity* e = S.P ? S.P->ents.find(id) : nullptr;
  if (!e || !S.els.n.count(id)) return false;
  // Link texts name the holders of report lines.
  for (const Link& l : S.P->links) {
    if (l.a == id || l.b == id) continue;
    for (const TxLine& t : l.tx)
      if (t.tit == id) return false;
  }
  // Classes "rel" and "fade" as markRelated gives them.
  const bool on = !S.money && !S.path && !selEnts().empty();
  const bool selected = S.sel.count("e:" + e->id) > 0;
  bool related = selected;
  std::string out, cls;
  nodeClasses(cls, e->id);
  nodeMarkupTo(out, *e, LIVE, cls);
  host().setHtmlAt("gNodes", id, out);
  if (auto it = S.els.at.find(e->id); it != S.els.at.end()) {
    for (std::uint32_t i : it->second) {
      DrawnLink& dl = S.els.ld[i];
      const bool rel = on && (S.sel.count("e:" + dl.a) || S.sel.count("e:" + dl.b));
      related = related || rel;
      const Link* l = S.P->links.find(dl.id);
      if (!l || l->tx.empty()) continue;
      out.clear();
      linkClasses(cls, dl.id);
      const LinkTexts drawn = linkMarkupTo(out, *l, LIVE, cls);
      dl.tx = drawn.tx;
      dl.subs = drawn.subs;
      host().setHtmlAt("gLinks", dl.id, out);
      if (on) {
        host().setClassAt("gLinks", dl.id, "rel", rel);
        host().setClassAt("gLinks", dl.id, "fade", !rel);
      }
    }
  }
  if (on) {
    host().setClassAt("gNodes", id, "rel", related && !selected);
    host().setClassAt("gNodes", id, "fade", !related);
  }
  return true;
}

void renderPos() {
  if (!S.P) return;
  std::string nodes, links;
  for (const auto& id : S.els.n)
    if (const Entity* e = S.P->ents.find(id)) moveNodeTo(nodes, *e);
  for (const DrawnLink& dl : S.els.ld) moveLinkTo(links, dl);
  flush("gNodes", nodes);
  flush("gLinks", links);
}

void renderPos(const std::vector<std::string>& ids) {
  if (!S.P) return;
  std::string nodes, links;
  std::vector<std::uint32_t> touched;
  for (const auto& id : ids) {
    if (!S.els.n.count(id)) continue;
    if (const Entity* e = S.P->ents.find(id)) moveNodeTo(nodes, *e);
    if (auto it = S.els.at.find(id); it != S.els.at.end())
      touched.insert(touched.end(), it->second.begin(), it->second.end());
  }
  // A link between two moved entities is re-bent once.
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (std::uint32_t i : touched) moveLinkTo(links, S.els.ld[i]);
  flush("gNodes", nodes);
  flush("gLinks", links);
}

void applyView() {
  const View& v = S.view;
  host().setAttr("vp", "transform",
                 "translate(" + numText(v.x) + "," + numText(v.y) + ") scale(" + numText(v.k) + ")");
  drawn = v;
  // In the same task as the new transform of "vp", so that the browser paints
  // the exact drawing where the moved picture was, never a frame between.
  if (glide) {
    host().clearTimer(glide->commitT);
    host().moveLayer("svg", "");
    glide.reset();
  }
  const bool big = S.P && S.P->ents.size() > kLodMin;
  host().setClass("svg", "lod1", big && v.k < 0.45);
  host().setClass("svg", "lod2", big && v.k < 0.22);
  // A layer of its own, so that moving the picture needs no repaint.
  host().setClass("svg", "glide", glides());
  showZoom();
}

void moveView() {
  if (!glides()) {
    applyView();
    return;
  }
  if (glide) {
    host().clearTimer(glide->commitT);
  } else {
    glide = Glide{host().measure("svg"), drawn.k};
  }
  // Screen points of the drawing, painted at `drawn`, go where S.view puts
  // them: p' = s·p + t with s = k / drawn.k, about the surface's corner.
  const View& v = S.view;
  const double s = v.k / drawn.k;
  host().moveLayer("svg", "translate(" + numText(v.x - s * drawn.x) + "px," +
                             numText(v.y - s * drawn.y) + "px) scale(" + numText(s) + ")");
  // A pan keeps the read-out; patching it anyway repaints the page around the picture.
  if (v.k != glide->shownK) {
    showZoom();
    glide->shownK = v.k;
  }
  glide->commitT = host().setTimer(kGlideCommitMs, applyView);
}

void commitView() {
  if (glide) applyView();
}

Pt toWorld(double clientX, double clientY) {
  const StageSize r = surface();
  return {(clientX - r.x - S.view.x) / S.view.k, (clientY - r.y - S.view.y) / S.view.k};
}

Pt viewCenter() {
  const StageSize r = surface();
  return toWorld(r.x + r.w / 2, r.y + r.h / 2);
}

void zoomAt(double f, std::optional<Pt> client) {
  const StageSize r = surface();
  const Pt c = client ? *client : Pt{r.x + r.w / 2, r.y + r.h / 2};
  View& v = S.view;
  const double k = std::clamp(v.k * f, kZoomMin, kZoomMax);
  const double px = c.x - r.x, py = c.y - r.y;
  v.x = px - (px - v.x) * k / v.k;
  v.y = py - (py - v.y) * k / v.k;
  v.k = k;
  moveView();
  saveViewSoon();
}

void saveViewSoon() {
  if (viewT) host().clearTimer(*viewT);
  viewT = host().setTimer(kViewSaveMs, [] {
    viewT.reset();
    // A project save since the change wrote this view with the rest: a
    // large project is not written twice.
    if (!S.P || S.P->view == S.view) return;
    S.P->view = S.view;
    DB::put(*persistable(), [](const std::optional<std::string>&) {});
  });
}

void cancelViewSave() {
  if (viewT) host().clearTimer(*viewT);
  viewT.reset();
}

std::optional<Box> bounds(const std::vector<std::string>& ids) {
  if (!S.P) return std::nullopt;
  std::optional<Box> b;
  for (const auto& id : ids) {
    const Entity* e = S.P->ents.find(id);
    if (!e) continue;
    const double r = nodeR(*e), x = e->x.value_or(0), y = e->y.value_or(0);
    const Box one{x - r - 60, y - r - 10, x + r + 60, y + r + 40};
    if (!b) {
      b = one;
      continue;
    }
    b->x1 = std::min(b->x1, one.x1);
    b->y1 = std::min(b->y1, one.y1);
    b->x2 = std::max(b->x2, one.x2);
    b->y2 = std::max(b->y2, one.y2);
  }
  return b;
}

void fit() { fit(visibleIds()); }

void fit(const std::vector<std::string>& ids) {
  const auto b = bounds(ids);
  const StageSize r = surface();
  View& v = S.view;
  if (!b || r.w == 0) {
    v = {r.w / 2, r.h / 2, 1};
    applyView();
    return;
  }
  v.k = std::clamp(std::min((r.w - 60) / (b->x2 - b->x1), (r.h - 130) / (b->y2 - b->y1)), kZoomMin,
                   kFitZoomMax);
  // The map's centre sits 25 px above the surface's, clear of the toolbar.
  v.x = r.w / 2 - v.k * (b->x1 + b->x2) / 2;
  v.y = (r.h - 50) / 2 - v.k * (b->y1 + b->y2) / 2;
  applyView();
  saveViewSoon();
}

void centerOn(std::string_view id, std::optional<double> minK) {
  const Entity* e = S.P ? S.P->ents.find(id) : nullptr;
  if (!e) return;
  const StageSize r = surface();
  View& v = S.view;
  if (minK && v.k < *minK) v.k = *minK;
  v.x = r.w / 2 - v.k * e->x.value_or(0);
  v.y = r.h / 2 - v.k * e->y.value_or(0);
  applyView();
}

void animateTo(const Targets& targets, double ms) {
  commitView();
  if (S.anim) host().cancelFrame(*S.anim);
  S.anim.reset();
  stopSim();
  anim = {};
  anim.ms = ms;
  anim.t0 = host().now();
  if (!S.P) return;
  for (const auto& [id, to] : targets) {
    const Entity* e = S.P->ents.find(id);
    if (!e) continue;
    const Pt from = placed(*e) ? Pt{*e->x, *e->y} : to;
    anim.moves.push_back({id, from, to});
    anim.ids.push_back(id);
  }
  S.anim = host().requestFrame(animFrame);
}

}  // namespace cv
