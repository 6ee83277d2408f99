/*
 * Turns the traced path in S.money into one self-contained HTML page, with a drawing and a table,
 * and hands it to a new tab or, failing that, to a download. moneyPageHTML lays the entities out
 * in columns, drops deleted ones, shifts the rest to positive coordinates and resolves the path's
 * links into Drawn records. The drawing and the table both work from those records, so ends and
 * values agree between them. The drawing must come after the shift, since linkTo and entityTo use
 * positions as given. An empty page string means there is nothing to show, and openMoneyTab relies
 * on that.
 */
#include "money/page.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "io/files.hpp"
#include "money/money.hpp"
#include "ui/dialogs.hpp"

namespace cv {

// The included fragment supplies the string literal that moneyPageHTML puts between the script
// tags. The page's policy accepts a script only by kMoneyTabHash, so text and hash must change
// together; a single differing byte makes the browser refuse to run it.
const std::string_view kMoneyTabScript =
#include "money/moneytab.inc"
    ;

namespace {

constexpr double kMargin = 140;
// Node radius. Links leave a node at this distance from its centre and stop 6 units further out at
// the other end, leaving room for the arrowhead. entityTo writes the same radius as a literal 20
// in its circle, so the two must agree.
constexpr double kR = 20;
constexpr std::string_view kInk = "#17212b";
constexpr std::string_view kSeedRing = "#f08c00";
constexpr std::string_view kWarnInk = "#b2750f";

// Missing, NaN and infinite values count as 0. This keeps stroke widths finite and gives the table
// sort a consistent order, which a NaN would break.
double absOr0(std::optional<double> v) { return v && std::isfinite(*v) ? std::abs(*v) : 0; }

// A coordinate or width to one decimal, without a trailing ".0".
std::string n1(double v) { return std::isfinite(v) ? numText(std::round(v * 10) / 10) : "0"; }
// A stroke width, always with one decimal.
std::string w1(double v) {
  std::string out;
  fixedTo(out, std::isfinite(v) ? v : 0, 1);
  return out;
}

std::string colour(std::string_view dir) { return std::string(mfCol(dir)); }

// One path link as drawn: its record, its money ends and value.
struct Drawn {
  // Both pointers are borrowed, from the project's link and from the path's entry, so a Drawn must
  // not outlive either.
  const Link* l;
  const MoneyLink* m;
  // Ends in the direction the money runs, which can be the reverse of the link's own a and b.
  std::string from, to;
  std::optional<double> v;
};

// Resolves the path's link ids against the current project, keeping path order. Links that no
// longer exist are skipped, and values are read anew from the records rather than taken from the
// trace.
std::vector<Drawn> pathLinks(const MoneyPath& M, const std::unordered_map<std::string, Pt>& pos) {
  std::vector<Drawn> out;
  for (std::size_t i = 0; i < M.L.size(); ++i) {
    const MoneyLink& m = M.L.at(i);
    const Link* l = Lk(M.L.keyAt(i));
    if (!l) continue;
    Drawn d{l, &m, l->a, l->b, std::nullopt};
    // Ownership links keep their stored ends and carry no value, which is what later leaves them
    // without a label.
    if (m.dir != "tit") {
      const auto e = moneyEdge(*l);
      // When the link gives no directed reading, it is still drawn, with its stored ends and its
      // plain value.
      d.v = e ? e->v : linkVal(*l);
      if (e) {
        d.from = e->from;
        d.to = e->to;
      }
    }
    // linkTo looks both ends up with at(), which throws on a missing key, so a link with an
    // unplaced end must be dropped here.
    if (!pos.count(d.from) || !pos.count(d.to)) continue;
    out.push_back(std::move(d));
  }
  return out;
}

// The result is already escaped; callers insert it as it is.
std::string nameCode(const Entity* e) { return esc(entName(e)) + " [" + esc(e ? e->code : "") + "]"; }

// Appends the curve and its text to separate strings, so that the labels of all links can be
// painted above all the curves. maxV must be positive, because it divides the value.
void linkTo(std::string& links, std::string& labels, const Drawn& d, const std::unordered_map<std::string, Pt>& pos,
            double maxV) {
  const Link& l = *d.l;
  const bool tit = d.m->dir == "tit";
  const Pt a = pos.at(d.from), b = pos.at(d.to);
  const std::string col = colour(d.m->dir);
  // The square root keeps small flows visible beside large ones: the largest value gives 8.8, a
  // quarter of it 1.8 + 7 * 0.5 = 5.3, and no value 1.8.
  const double w = tit ? 1.6 : 1.8 + 7 * std::sqrt(absOr0(d.v) / maxV);
  std::string path;
  Pt anchor;
  // Both ends share a column, so the curve leaves and enters on the right side and bulges
  // outwards, further for distant rows. From (200, 140) to (200, 348), cx is 200 + 90 + 31.2 =
  // 321.2, and the label sits 10 to its left at mid-height.
  if (std::abs(b.x - a.x) < 5) {
    const double cx = a.x + 90 + 0.15 * std::abs(b.y - a.y);
    path = "M" + n1(a.x + kR) + " " + n1(a.y) + " C" + n1(cx) + " " + n1(a.y) + " " + n1(cx) + " " + n1(b.y) + " " +
           n1(b.x + kR + 6) + " " + n1(b.y);
    anchor = {cx - 10, (a.y + b.y) / 2};
  } else {
    // The sign lets links run leftwards too. Control points halfway across, each at its own end's
    // height, make the curve start and finish horizontally, so the arrowhead lies flat. From x =
    // 200 to x = 530 the curve runs from 220 to 504, bending at 362.
    const double s = b.x > a.x ? 1 : -1;
    const double sx = a.x + s * kR, ex = b.x - s * (kR + 6), mx = (sx + ex) / 2;
    path = "M" + n1(sx) + " " + n1(a.y) + " C" + n1(mx) + " " + n1(a.y) + " " + n1(mx) + " " + n1(b.y) + " " +
           n1(ex) + " " + n1(b.y);
    anchor = {mx, (a.y + b.y) / 2};
  }
  const GradeDef& g = gradeDef(l.g);
  const std::string what = d.v ? fmtMoney(d.v) : std::string(kindName(l.k));
  links += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + col + "\" stroke-width=\"" + w1(w) +
           "\" stroke-opacity=\"0.85\"" + (g.dash.empty() ? "" : " stroke-dasharray=\"" + std::string(g.dash) + "\"") +
           " marker-end=\"url(#ar-" + d.m->dir + ")\"><title>" + esc(entName(E(d.from))) + " → " +
           esc(entName(E(d.to))) + ": " + esc(what) + " · " + esc(g.n) + "</title></path>";
  // A link without a value still has its curve and tooltip, which shows the kind's name instead of
  // an amount.
  if (tit || !d.v) return;
  std::string value = fmtMoney(d.v);
  if (const auto c = linkCnt(l); c && *c > 1) value += " (" + numText(*c) + "x)";
  labels += "<text class=\"vl\" x=\"" + n1(anchor.x) + "\" y=\"" + n1(anchor.y - 5) + "\" text-anchor=\"middle\" fill=\"" +
            col + "\">" + esc(value) + "</text>";
  // The second text hangs below the curve while the value stands above it, so the two don't
  // overlap.
  if (S.ui.txDetail && !l.tx.empty()) {
    std::string tip;
    for (const auto& line : txDetail(l, 8, true)) tip += (tip.empty() ? "" : " | ") + line;
    labels += "<text class=\"dl\" x=\"" + n1(anchor.x) + "\" y=\"" + n1(anchor.y + 7) +
              "\" text-anchor=\"middle\" dominant-baseline=\"hanging\"><title>" + esc(tip) + "</title>" +
              esc(txShort(l)) + "</text>";
  }
}

void entityTo(std::string& out, const Entity& e, Pt p, bool seed) {
  const TypeDef& t = typeDef(e.t);
  // Scale for the icon's path, centred on (12, 12): 1.05 * 20 / 24 = 0.875, which draws 24 units
  // as 21 and shifts the corner by 10.5. It is printed with numText because n1 would round it to
  // 0.9.
  const double s = 1.05 * kR / 24;
  out += "<g class=\"en\"><title>" + esc(entName(&e)) + " [" + esc(e.code) + "]</title>";
  if (seed) {
    out += "<circle cx=\"" + n1(p.x) + "\" cy=\"" + n1(p.y) + "\" r=\"27\" fill=\"none\" stroke=\"" +
           std::string(kSeedRing) + "\" stroke-width=\"3\"/>";
  }
  out += "<circle cx=\"" + n1(p.x) + "\" cy=\"" + n1(p.y) + "\" r=\"20\" fill=\"#fff\" stroke=\"" + std::string(t.c) +
         "\" stroke-width=\"2.4\"/><path d=\"" + std::string(t.i) + "\" transform=\"translate(" +
         n1(p.x - 12 * s) + " " + n1(p.y - 12 * s) + ") scale(" + numText(s) + ")\" fill=\"none\" stroke=\"" +
         std::string(t.c) + "\" stroke-width=\"1.9\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
  // In anonymous mode the second line is the code alone, without the entity's descriptive text.
  const std::string sub =
      S.anon ? e.code : joinNonEmpty({e.code, entSub(e)}, " · ");
  out += "<text class=\"nm\" x=\"" + n1(p.x) + "\" y=\"" + n1(p.y + kR + 15) + "\" text-anchor=\"middle\">" +
         esc(trunc(entName(&e), 34)) + "</text><text class=\"sb\" x=\"" + n1(p.x) + "\" y=\"" + n1(p.y + kR + 28) +
         "\" text-anchor=\"middle\">" + esc(trunc(sub, 44)) + "</text></g>";
}

// The diagram's own styles travel inside it, so a saved copy draws alone.
constexpr std::string_view kSvgStyle =
    "<style>text{font-family:system-ui,-apple-system,'Segoe UI',Roboto,Arial,sans-serif;paint-order:stroke;"
    "stroke:#fff;stroke-linejoin:round}.nm{font-weight:700;font-size:12px;fill:#17212b;stroke-width:4px}"
    ".sb{font:10.5px ui-monospace,Menlo,Consolas,monospace;fill:#5b6875;stroke-width:4px}"
    ".vl{font-weight:700;font-size:11px;stroke-width:4px}.dl{font-size:9.5px;fill:#5b6875;stroke-width:3px}"
    ".hd{font-weight:700;font-size:11px;letter-spacing:.08em;stroke:none}</style>";

// The viewport clips the drawing, whose id is g and whose transforms start from the top left
// corner. For printing, !important is needed to override a transform set inline on the element;
// the clipping and fixed height are lifted as well, so the whole drawing prints.
constexpr std::string_view kPageStyle =
    "body{margin:0;font:14px system-ui,-apple-system,'Segoe UI',Roboto,Arial,sans-serif;background:#f1f3f5;"
    "color:#17212b}header{background:#fff;padding:14px 18px;border-bottom:1px solid #dee2e6}h1{margin:0 0 4px;"
    "font-size:20px}.meta{color:#495057}.legend{display:flex;flex-wrap:wrap;gap:14px;margin-top:8px;font-size:12.5px;"
    "color:#495057}.legend i{display:inline-block;width:22px;height:4px;border-radius:2px;vertical-align:middle;"
    "margin-right:5px}.bar{display:flex;gap:8px;margin-top:10px}.bar button{font:inherit;font-weight:700;"
    "padding:5px 12px;border:1px solid #ced4da;border-radius:8px;background:#fff;cursor:pointer}"
    "#vp{position:relative;height:68vh;overflow:hidden;cursor:grab;background:#fff;margin:12px 18px;"
    "border:1px solid #dee2e6;border-radius:10px;touch-action:none}#vp.grabbing{cursor:grabbing}"
    "#g{position:absolute;left:0;top:0;transform-origin:0 0}.note{margin:0 18px 12px;font-size:12.5px;"
    "color:#495057}table{border-collapse:collapse;background:#fff;margin:0 18px 24px;font-size:12.5px}"
    "th,td{border:1px solid #dee2e6;padding:4px 7px;text-align:left;vertical-align:top}th{position:sticky;top:0;"
    "background:#f8f9fa}td.num{text-align:right;white-space:nowrap}"
    "@media print{.bar{display:none}#vp{height:auto;overflow:visible}"
    "#g{position:static;transform:none!important}}";

// Any direction other than "in" or "both" reads as outgoing.
std::string dirText(std::string_view dir) {
  return dir == "in" ? "De onde veio" : dir == "both" ? "De onde veio e para onde foi" : "Para onde foi";
}

std::string tableRow(const Drawn& d) {
  const Link& l = *d.l;
  const bool in = d.m->dir == "in";
  std::string detail;
  for (const auto& line : txDetail(l, 8)) detail += (detail.empty() ? "" : " | ") + line;
  if (detail.empty()) detail = kindName(l.k);
  // An occurrence shared by several transaction lines is listed once, in order of first
  // appearance: lines with ids 1, 2 and then 2, 3 give 1, 2, 3. The codes and the tooltip texts
  // are built in the same pass, so their order matches.
  std::vector<std::string> seen;
  std::string ocos, tips;
  for (const TxLine& t : l.tx) {
    for (const Oco& o : txOcos(t)) {
      if (std::find(seen.begin(), seen.end(), o.id) != seen.end()) continue;
      seen.push_back(o.id);
      ocos += (ocos.empty() ? "" : ", ") + ocoCode(o) + " (" + o.id + ")";
      tips += (tips.empty() ? "" : "\n") + o.t;
    }
  }
  const auto [d1, d2] = linkDates(l);
  // Equal dates print once, different ones as a range, and an end date without a start stands
  // alone.
  std::string per = d1 ? fmtDate(*d1) : std::string();
  if (d2 && d2 != d1) per += (per.empty() ? "" : " a ") + fmtDate(*d2);
  const auto cnt = linkCnt(l);
  return "<tr data-l=\"" + esc(l.id) + "\"><td style=\"color:" + colour(d.m->dir) + "\">" +
         (in ? "Entrada " : "Saída ") + std::to_string(d.m->hop) + "</td><td>" + nameCode(E(d.from)) + "</td><td>" +
         nameCode(E(d.to)) + "</td><td>" + esc(detail) + "</td><td title=\"" + esc(tips) + "\">" + esc(ocos) +
         "</td><td class=\"num\">" + fmtMoney(d.v) + "</td><td class=\"num\">" +
         (cnt ? numText(*cnt) : std::string()) + "</td><td>" + esc(per) + "</td><td>" + esc(gradeDef(l.g).n) +
         "</td><td>" + (S.anon ? std::string("[omitido]") : esc(l.src)) + "</td></tr>";
}

}  // namespace

std::string moneyPageHTML() {
  if (!S.P || !S.money) return {};
  const MoneyPath& M = *S.money;
  // Column headings are placed with this same width further down, so the layout and the headings
  // must share it.
  const double colW = S.ui.txDetail ? 400 : 330;
  MoneyLayout lay = moneyLayout(M, colW, 104);
  // Entities deleted since the trace have no place; with none left there is
  // nothing to draw.
  std::erase_if(lay.pos, [](const auto& p) { return !E(p.first); });
  if (lay.pos.empty()) return {};
  // Starting from infinities lets the first point set all four bounds; the check above guarantees
  // there is one.
  double x1 = std::numeric_limits<double>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
  for (const auto& [id, p] : lay.pos) {
    x1 = std::min(x1, p.x);
    y1 = std::min(y1, p.y);
    x2 = std::max(x2, p.x);
    y2 = std::max(y2, p.y);
  }
  // The extra 120 is 60 on each side, for names wider than their node. With columns at -330, 0 and
  // 330, W is 660 + 280 + 120 = 1060 and dx is 530, so they land at 200, 530 and 860, with 200
  // left on the right.
  const double W = x2 - x1 + 2 * kMargin + 120, H = y2 - y1 + 2 * kMargin;
  const double dx = kMargin + 60 - x1, dy = kMargin - y1;
  for (auto& [id, p] : lay.pos) p = {p.x + dx, p.y + dy};

  const auto drawn = pathLinks(M, lay.pos);
  // Starting at 1 keeps linkTo's division defined when no link has a value.
  double maxV = 1;
  for (const Drawn& d : drawn)
    if (d.m->dir != "tit") maxV = std::max(maxV, absOr0(d.v));

  std::string heads;
  std::vector<int> cols;
  // Hops come only from entities that still have a place, so an emptied column gets no heading.
  // Map order is arbitrary, and unique removes only neighbouring duplicates, hence the sort first.
  for (const auto& [id, p] : lay.pos)
    if (const int* h = M.hop.find(id)) cols.push_back(*h);
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  for (const int c : cols) {
    const std::string text = c == 0  ? std::string("ALVO(S)")
                             : c < 0 ? "ORIGEM · " + std::to_string(-c) + "º salto"
                                     : "DESTINO · " + std::to_string(c) + "º salto";
    // The hop number times the column width is the unshifted x, so dx has to be added here; the
    // positions themselves were already moved.
    heads += "<text class=\"hd\" x=\"" + n1(c * colW + dx) + "\" y=\"40\" text-anchor=\"middle\" fill=\"" +
             (c == 0 ? std::string(kInk) : colour(c < 0 ? "in" : "out")) + "\">" + text + "</text>";
  }
  std::string links, labels, nodes;
  for (const Drawn& d : drawn) linkTo(links, labels, d, lay.pos, maxV);
  std::size_t nEnts = 0;
  for (const auto& id : M.E) {
    const Entity* e = E(id);
    const auto p = lay.pos.find(id);
    if (!e || p == lay.pos.end()) continue;
    ++nEnts;
    entityTo(nodes, *e, p->second, M.seeds.count(id));
  }
  const std::string w = numText(std::round(W)), h = numText(std::round(H));
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"g\" width=\"" + w + "\" height=\"" + h +
                    "\" viewBox=\"0 0 " + w + " " + h + "\">" + std::string(kSvgStyle) + "<rect width=\"" + w +
                    "\" height=\"" + h + "\" fill=\"#fff\"/><defs>";
  // One arrowhead per direction; the ids must match the marker-end references written by linkTo.
  // User space units keep the head at 12 whatever the stroke width. With refX at 10 the tip
  // reaches 2 past the line's end, 24 from the node's centre and so 4 clear of its circle.
  for (const auto& [dir, col] : MF_COL) {
    svg += "<marker id=\"ar-" + std::string(dir) +
           "\" viewBox=\"0 0 12 12\" refX=\"10\" refY=\"6\" markerWidth=\"12\" markerHeight=\"12\" "
           "markerUnits=\"userSpaceOnUse\" orient=\"auto\"><path d=\"M0 0 L12 6 L0 12 z\" fill=\"" +
           std::string(col) + "\"/></marker>";
  }
  // SVG paints in document order: labels cover the curves, and nodes cover both.
  svg += "</defs>" + heads + links + labels + nodes + "</svg>";

  // The table: origins first, the farthest first; then destinations; by
  // value within a hop.
  std::vector<const Drawn*> rows;
  // The rows point into drawn, which must stay unchanged until the table is written.
  for (const Drawn& d : drawn)
    if (d.m->dir != "tit") rows.push_back(&d);
  // Incoming hops count as negative, so incoming 2, incoming 1, outgoing 1 sort as -2, -1, 1. The
  // stable sort leaves equal values in path order.
  auto signedHop = [](const Drawn* d) { return d->m->dir == "in" ? -d->m->hop : d->m->hop; };
  std::stable_sort(rows.begin(), rows.end(), [&](const Drawn* a, const Drawn* b) {
    if (signedHop(a) != signedHop(b)) return signedHop(a) < signedHop(b);
    return absOr0(a->v) > absOr0(b->v);
  });
  std::size_t back = 0;
  // Only returning links that still exist are counted; the comparison adds 0 or 1.
  for (const auto& id : M.back) back += Lk(id) != nullptr;

  const MF& o = M.opt.mf;
  std::string targets;
  for (const auto& id : M.seeds)
    if (const Entity* e = E(id)) targets += (targets.empty() ? "" : ", ") + esc(entName(e));
  std::string meta = esc(S.P->name) + " · alvo(s): " + targets + " · " + dirText(o.dir) + " · até " +
                     std::to_string(o.hops) + " salto(s)";
  // Options left at zero, empty or off are not mentioned in the heading.
  if (o.topK) meta += " · " + std::to_string(o.topK) + " maiores fluxos por entidade";
  // Keeps what follows the last slash: "a/3" gives "3". Without a slash, rfind's npos plus 1 wraps
  // to 0 and the whole key is kept.
  if (!o.com.empty()) meta += " · somente idx " + esc(o.com.substr(o.com.rfind('/') + 1));
  if (o.minVal) meta += " · valor mínimo " + fmtMoney(o.minVal);
  if (o.chrono) meta += " · ordem das datas";
  meta += " · " + std::to_string(nEnts) + " entidades · " + std::to_string(rows.size()) + " fluxos";
  if (back) {
    meta += " · <b style=\"color:" + std::string(kWarnInk) + "\">" + std::to_string(back) +
            " fluxo(s) voltam ao alvo (possível circularidade: hipótese a verificar)</b>";
  }
  meta += " · gerado em " + today();
  if (S.anon) meta += " · ANONIMIZADO";

  // The policy starts from 'none' and then admits the one hashed script, inline styles and data or
  // blob images, so the page can't load anything over the network and new content must be inlined.
  std::string page =
      "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; script-src '" +
      std::string(kMoneyTabHash) +
      "'; style-src 'unsafe-inline'; img-src data: blob:; base-uri 'none'; form-action 'none'\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Caminho do dinheiro — " +
      esc(S.P->name) + "</title><style>" + std::string(kPageStyle) + "</style></head><body><header>"
      "<h1>Caminho do dinheiro</h1><div class=\"meta\">" + meta +
      "</div><div class=\"legend\"><span><i style=\"background:" + colour("in") +
      "\"></i>De onde veio</span><span><i style=\"background:" + colour("out") +
      "\"></i>Para onde foi</span><span><i style=\"background:" + colour("tit") +
      "\"></i>Titularidade</span><span>Tracejado = vínculo não confirmado</span><span>Crédito/Débito = na conta do "
      "titular do RIF · * = período, dia não informado</span></div><div class=\"bar\"><button id=\"bFit\">Ajustar"
      "</button><button id=\"bSvg\">Baixar SVG</button><button id=\"bPrint\">Imprimir / PDF</button></div></header>"
      "<div id=\"vp\">" + svg + "</div><p class=\"note\">Colunas: à esquerda, as origens dos recursos (quanto mais à "
      "esquerda, mais distante do alvo); ao centro, o(s) alvo(s); à direita, os destinos. A espessura da linha "
      "acompanha o valor. O caminho mostra por onde os vínculos financeiros registrados permitem seguir; sozinho, não "
      "demonstra que os mesmos recursos percorreram todo o trajeto nem autoria, dolo ou ilicitude. Valores refletem o "
      "que foi registrado no mapa e nas fontes indicadas.</p><table><thead><tr><th>Salto</th><th>De</th><th>Para</th>"
      "<th>Detalhe (meio · débito/crédito · data)</th><th>Ocorrências do RIF</th><th>Valor</th><th>Qtde</th>"
      "<th>Período</th><th>Grau</th><th>Fonte</th></tr></thead><tbody>";
  for (const Drawn* d : rows) page += tableRow(*d);
  // The script comes last in the body, so the elements above it already exist when it runs.
  return page + "</tbody></table><script>" + std::string(kMoneyTabScript) + "</script></body></html>";
}

void openMoneyTab() {
  const std::string page = moneyPageHTML();
  if (page.empty()) {
    toast(kMoneyFirst);
    return;
  }
  // When the tab can't be opened, the same page is saved as a file instead, after a notice. S.P
  // can be used without a check there, because a non-empty page implies a project.
  if (host().openTab(page, false)) return;
  toast(kMoneyTabBlocked, {}, {}, kMoneyToastMs);
  download({page, "text/html;charset=utf-8"}, slug(S.P->name) + "_caminho_do_dinheiro_" + stamp() + ".html");
}

}  // namespace cv
