/*
 * Turns the open project in S.P into downloadable pictures and tables. The dialog's handlers lead
 * to exporters that get their entity and link ids from withScope, build an SVG text or CSV rows
 * from them, and pass the result to download. For a whole-project export withScope temporarily
 * replaces S.vis and recomputes the metrics, so the map's pictures and tables are built inside its
 * callback and downloaded after it returns. A PNG is the same SVG sent through the host, finished
 * in a callback; the entity table first waits in withRanks for the betweenness. S.anon is read
 * while building, and replaces free text with a fixed marker.
 */
#include "io/export.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "core/catalogue.hpp"
#include "core/custody.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "io/csv.hpp"
#include "io/docx.hpp"
#include "io/files.hpp"
#include "io/graphfile.hpp"
#include "io/mapreport.hpp"
#include "io/projectfile.hpp"
#include "layout/centrality.hpp"
#include "reports/moneyreport.hpp"
#include "reports/rifreport.hpp"
#include "ui/dialogs.hpp"
#include "ui/timeline.hpp"
#include "view/render.hpp"

namespace cv {

// Handed to linkMarkupTo and nodeMarkupTo in place of the screen's palette; frameText takes its
// font from here too, so the title and legend match the map's labels.
const Palette XPAL{false,     "x",       "#ffffff", "#17212b", "#5b6875", "#ffffff",
                   "'Segoe UI',Arial,Helvetica,sans-serif", "Consolas,'Courier New',monospace"};

namespace {

constexpr std::string_view kOmitted = "[omitido]";
constexpr std::string_view kOnlyVisible = "Somente o que está visível agora";
// Compared with the number of entities alone, and strictly: 300 entities export at once, 301 ask
// first, however many links there are.
constexpr std::size_t kConfirmAbove = 300;

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
double jsRound(double v) { return std::floor(v + 0.5); }

void numTo(std::string& out, double v) { out += numText(v); }

// A text element of the picture's frame, in the export font.
void frameText(std::string& out, double x, double y, std::string_view style, std::string_view text) {
  out += "<text x=\"";
  numTo(out, x);
  out += "\" y=\"";
  numTo(out, y);
  // The font list quotes its names with apostrophes, which is why it can stand inside this
  // double-quoted attribute.
  out += "\" style=\"font-family:";
  out += XPAL.font;
  out += ';';
  out += style;
  out += "\">";
  // Only the text is escaped. The style goes in as it is, so callers must pass fixed CSS there and
  // never a user's words.
  escTo(out, text);
  out += "</text>";
}

// The marker replaces an empty text as well, so an anonymised table does not show which records
// had a source or a note.
std::string hidden(std::string_view text) { return S.anon ? std::string(kOmitted) : std::string(text); }

std::string dateOr(const std::optional<std::string>& d) { return d ? fmtDate(*d) : std::string(); }

// One cell for all the filled-in fields of an entity, as "label: value" pieces joined by " | ".
// Anonymising drops the whole cell, labels included, before a field is looked at.
std::string otherFields(const Entity& e) {
  if (S.anon) return std::string(kOmitted);
  const TypeDef& type = typeDef(e.t);
  std::vector<std::string> parts;
  for (const auto& [k, v] : e.f.items) {
    if (v.empty()) continue;
    // A stand-by definition whose label is the key itself: a field that the entity's type does not
    // define is still exported, under its raw key.
    FieldDef fd{k, k, ""};
    for (const FieldDef& d : type.f)
      if (d.k == k) fd = d;
    parts.push_back(std::string(fd.n) + ": " + fDisplay(fd, v));
  }
  return joinNonEmpty(parts, " | ");
}

// Degree as a count, weighted degree as money, the shares of betweenness and
// PageRank with six decimals: all numbers a spreadsheet reads.
std::string scoreCell(std::string_view by, double v) {
  if (by == "deg") return numText(v);
  if (by == "wdeg") return csvNum(v);
  return fixedComma(v, 6);
}

// Builds the title row and one row per entity found. It must run inside withScope, since the flows
// and scores belong to the set exported there, and after withRanks, so that the betweenness is
// ready.
std::vector<CsvRow> entityRows(const Ids& E, const Ids& L) {
  std::vector<CsvRow> rows{{"Código", "Tipo", "Identificação", "Documento / complemento", "Outros campos",
                            "Entradas (R$)", "Saídas (R$)", "Nº de vínculos", "Fonte", "Nota"}};
  // The ranking scores over the exported set follow the table's own columns.
  std::vector<std::unordered_map<std::string, double>> scores;
  // Titles and score maps grow in the same loop, in the order of RANK_MEASURES. The cell loop
  // below relies on that order to put the score at index m under its own title.
  for (const RankMeasure& m : RANK_MEASURES) {
    rows[0].push_back(std::string(m.name));
    scores.push_back(rankScores(E, L, m.key, S.rank.directed));
  }
  for (const auto& id : E) {
    const Entity* e = S.P->ents.find(id);
    if (!e) continue;
    const Flow f = flows(e->id);
    // The reference stays valid only until the next emplace_back on rows, so the row is completed
    // within this turn of the loop.
    CsvRow& row = rows.emplace_back(CsvRow{e->code, std::string(typeDef(e->t).n), entName(e), S.anon ? "" : entSub(*e),
                                           otherFields(*e), csvNum(f.inV), csvNum(f.outV), numText(f.deg),
                                           hidden(e->src), hidden(e->note)});
    // at() throws when an entity has no score, so a gap stops the export instead of shifting the
    // columns that follow.
    for (std::size_t m = 0; m < scores.size(); ++m) row.push_back(scoreCell(RANK_MEASURES[m].key, scores[m].at(e->id)));
  }
  return rows;
}

// An id that leads to no entity gives an empty code, which keeps the row's columns in place.
std::string codeOf(std::string_view id) {
  const Entity* e = E(id);
  return e ? e->code : std::string();
}

// One row per link, with ends A and B as the link stores them; the direction is only in the
// "Sentido" column. A link with arrow "back" therefore keeps its A on the left and shows "←".
std::vector<CsvRow> linkRows(const Ids& L) {
  std::vector<CsvRow> rows{{"Código A", "Entidade A", "Sentido", "Código B", "Entidade B", "Tipo de vínculo",
                            "Valor total (R$)", "Quantidade", "Data inicial", "Data final", "Grau", "Fonte",
                            "Nota"}};
  for (const auto& id : L) {
    const Link* l = S.P->links.find(id);
    if (!l) continue;
    const auto [d1, d2] = linkDates(*l);
    rows.push_back({codeOf(l->a), entName(E(l->a)), std::string(arrowSym(*l)), codeOf(l->b), entName(E(l->b)),
                    std::string(kindName(l->k)), csvNum(linkVal(*l)), csvNum(linkCnt(*l)), dateOr(d1), dateOr(d2),
                    std::string(gradeDef(l->g).n), hidden(l->src), hidden(l->note)});
  }
  return rows;
}

// An absent precision compares unequal to each literal, so it ends at the empty label just as an
// unknown code does.
std::string_view precisionLabel(const std::optional<std::string>& dp) {
  if (dp == "op") return "data da operação";
  if (dp == "trecho") return "período citado no trecho";
  if (dp == "com") return "período da comunicação";
  return {};
}

// One row per transaction line, so a link without lines adds nothing and a result of one row means
// titles only; writeCSV tests for exactly that. Unlike linkRows, the ends are ordered by flowEnds,
// as origin and destination.
std::vector<CsvRow> lineRows(const Ids& L) {
  std::vector<CsvRow> rows{{"Código origem", "Origem", "Código destino", "Destino", "Tipo", "Data", "Data final",
                            "Precisão da data", "Meio", "Débito / crédito", "Valor (R$)", "Qtde",
                            "Histórico / origem do dado", "Trecho", "Grau", "Fonte"}};
  for (const auto& id : L) {
    const Link* l = S.P->links.find(id);
    if (!l) continue;
    const auto [from, to] = flowEnds(*l);
    for (const TxLine* t : LTX(*l)) {
      const std::string ins = txIns(*t);
      rows.push_back({codeOf(from), entName(E(from)), codeOf(to), entName(E(to)), std::string(kindName(l->k)),
                      dateOr(t->d), dateOr(t->d2), std::string(precisionLabel(t->dp)),
                      ins.empty() ? "não informado" : ins, cdText(txCD(*l, *t), true), csvNum(t->v), csvNum(t->n),
                      hidden(t->h), hidden(t->q.value_or("")), std::string(gradeDef(l->g).n), hidden(l->src)});
    }
  }
  return rows;
}

// Draws the types and then the grades in one grid of cells 190 wide and 24 high, starting at
// `top`. The columns per row must come from the same formula as in buildSVGOf, which reserves the
// height: at W = 760, floor(700 / 190) gives 3.
void legendTo(std::string& out, double W, double top, const std::vector<const TypeDef*>& types,
              const std::vector<const GradeDef*>& grades) {
  const std::size_t perRow = static_cast<std::size_t>(std::max(1.0, std::floor((W - 60) / 190)));
  frameText(out, 30, top + 20, "font-weight:700;font-size:11px;fill:#5b6875;letter-spacing:.06em", "LEGENDA");
  const std::string nameStyle = "font-size:11.5px;fill:#17212b";
  std::size_t i = 0;
  // The counter is shared by both loops, so the grades go on where the types stopped. With 3 per
  // row, the fifth item (i = 4) lands in column 1 of row 1: x = 30 + 190 = 220, y = top + 30 + 24
  // + 12 = top + 66.
  auto place = [&](double& x, double& y) {
    x = 30 + static_cast<double>(i % perRow) * 190;
    y = top + 30 + static_cast<double>(i / perRow) * 24 + 12;
    ++i;
  };
  for (const TypeDef* t : types) {
    double x, y;
    place(x, y);
    out += "<circle cx=\"";
    numTo(out, x + 9);
    out += "\" cy=\"";
    numTo(out, y);
    out += "\" r=\"9\" style=\"fill:#ffffff;stroke:";
    out += t->c;
    // The icon is drawn at half size, so its point (12, 12) falls at x + 3 + 6 and y - 6 + 6, the
    // centre of the circle just drawn.
    out += ";stroke-width:1.8\"/><g transform=\"translate(";
    numTo(out, x + 3);
    out += ',';
    numTo(out, y - 6);
    out += ") scale(.5)\" style=\"fill:none;stroke:";
    out += t->c;
    out += ";stroke-width:2.2;stroke-linecap:round;stroke-linejoin:round\"><path d=\"";
    out += t->i;
    out += "\"/></g>";
    frameText(out, x + 24, y + 4, nameStyle, t->n);
  }
  for (const GradeDef* g : grades) {
    double x, y;
    place(x, y);
    out += "<line x1=\"";
    numTo(out, x);
    out += "\" y1=\"";
    numTo(out, y);
    out += "\" x2=\"";
    numTo(out, x + 20);
    out += "\" y2=\"";
    numTo(out, y);
    out += "\" style=\"stroke:";
    out += g->hex;
    out += ";stroke-width:2.4";
    // A grade without a dash pattern gets no dasharray at all and is drawn as a solid line.
    if (!g->dash.empty()) {
      out += ";stroke-dasharray:";
      out += g->dash;
    }
    out += "\"/>";
    frameText(out, x + 24, y + 4, nameStyle, g->n);
  }
}

// The confirmation before a whole-project export of a large project.
std::string confirmText(bool docx) {
  const double n = static_cast<double>(S.P->ents.size()), m = static_cast<double>(S.P->links.size());
  std::string q = "Exportar o PROJETO INTEIRO: " + fmtNum(n) + " entidades e " + fmtNum(m) + " vínculos";
  // The page estimate counts an entity as two links and 45 links to a page: 1000 entities and 1500
  // links give 3500 / 45 = 77.8, shown as 78.
  if (docx) q += " (cerca de " + fmtNum(jsRound((2 * n + m) / 45)) + " páginas)";
  q += ".\n\nPara exportar só o que está na tela, cancele e marque \"";
  q += kOnlyVisible;
  q += "\".\n\nContinuar mesmo assim?";
  return q;
}

}  // namespace

// Any other value, an empty one included, counts as a link without direction.
std::string_view arrowSym(const Link& l) {
  if (l.arrow == "fwd") return "→";
  if (l.arrow == "back") return "←";
  if (l.arrow == "both") return "↔";
  return "—";
}

void withScope(bool vis, const std::function<void(const Ids& E, const Ids& L)>& fn) {
  // The visible set already has its metrics, so nothing is swapped here. The ids are passed as
  // copies, and without a project this path also avoids touching S.P.
  if (vis || !S.P) return fn(Ids(S.vis.E.begin(), S.vis.E.end()), Ids(S.vis.L.begin(), S.vis.L.end()));
  Vis all;
  all.gen = newVisGen();
  for (const Entity& e : S.P->ents) all.E.insert(e.id);
  for (const Link& l : S.P->links)
    if (l.a != l.b && S.P->ents.find(l.a) && S.P->ents.find(l.b)) all.L.insert(l.id);
  // The whole-project set is moved into S.vis itself because prepMetrics takes no argument and
  // works on the shared state. From here to restore(), S.vis does not describe the screen.
  Vis saved = std::exchange(S.vis, std::move(all));
  // The set goes back first and the metrics are computed after it; in the other order they would
  // be left describing the exported set.
  auto restore = [&] {
    S.vis = std::move(saved);
    prepMetrics();
    computePairs(S.vis.L);
  };
  try {
    prepMetrics();
    computePairs(S.vis.L);
    fn(Ids(S.vis.E.begin(), S.vis.E.end()), Ids(S.vis.L.begin(), S.vis.L.end()));
  } catch (...) {
    // Restoring before the rethrow means the caller that reports the error already sees the
    // screen's own state.
    restore();
    throw;
  }
  restore();
}

// Only the ranking network is taken inside withScope, and the scope is left before the slices
// start. The screen thus keeps its own S.vis between frames, and `then` has to enter withScope
// again for its own work.
void withRanks(bool vis, std::function<void()> then) {
  RankNet net;
  withScope(vis, [&](const Ids& E, const Ids& L) { net = rankNet(E, L, "btw", S.rank.directed); });
  const auto run = betweennessInSlices(
      net.ids.size(), std::move(net.arcs), S.rank.directed,
      [](double done) { toast(betweennessWait(done), {}, {}, 60000); }, then);
  // A run already complete on return is continued from here; a longer one has `then` as its
  // callback. That is why `then` was passed above without being moved.
  if (run->done == run->n) then();
}

bool scopeFiltered(bool vis) { return vis && (filtersActive() || S.focus); }

// Stacks a title band of 76, the map, the legend and a footer of 44. With no bounds the map counts
// as 400 × 300, so an empty export is 760 wide and 76 + 300 + 44 = 420 high. Call it inside
// withScope, whose metrics size the nodes.
SvgPic buildSVGOf(const Ids& E, const Ids& L, bool vis) {
  const Box b = bounds(E).value_or(Box{0, 0, 400, 300});
  const double bw = b.x2 - b.x1, bh = b.y2 - b.y1;
  const double W = std::max(760.0, bw + 80);

  std::vector<const TypeDef*> types;
  std::vector<const GradeDef*> grades;
  {
    // Ids are gathered in sets first and the catalogues walked afterwards, so the legend lists
    // each type and grade once, in catalogue order rather than in the order of the map.
    IdSet tPresent, gPresent;
    std::size_t n = 0, m = 0;
    for (const auto& id : E)
      if (const Entity* e = S.P->ents.find(id)) tPresent.insert(std::string(typeDef(e->t).id)), ++n;
    for (const auto& id : L)
      if (const Link* l = S.P->links.find(id)) gPresent.insert(std::string(gradeDef(l->g).id)), ++m;
    for (const TypeDef& t : TYPES)
      if (tPresent.count(t.id)) types.push_back(&t);
    for (const GradeDef& g : GRADES)
      if (gPresent.count(g.id)) grades.push_back(&g);
  }
  const std::size_t items = types.size() + grades.size();
  const std::size_t perRow = static_cast<std::size_t>(std::max(1.0, std::floor((W - 60) / 190)));
  // Rows are rounded up: 7 items at 3 per row take (7 + 2) / 3 = 3 rows, so 3 × 24 + 30 = 102.
  // Without items the legend takes no height and is not drawn.
  const double legendH = items ? static_cast<double>((items + perRow - 1) / perRow) * 24 + 30 : 0;
  const double H = 76 + bh + legendH + 44;
  const std::string Wr = numText(jsRound(W)), Hr = numText(jsRound(H));

  // Counts only the ids that still lead to a record, so the subtitle agrees with what is drawn
  // below.
  std::size_t n = 0, m = 0;
  for (const auto& id : E) n += S.P->ents.find(id) != nullptr;
  for (const auto& id : L) m += S.P->links.find(id) != nullptr;
  std::string sub = "Mapa de vínculos · " + fmtNum(static_cast<double>(n)) + " entidades · " +
                    fmtNum(static_cast<double>(m)) + " vínculos · gerado em " + today();
  if (S.anon) sub += " · ANONIMIZADO";
  if (scopeFiltered(vis)) sub += " · recorte filtrado";

  std::string out;
  out.reserve(4096 + L.size() * 800 + E.size() * 1000);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" + Wr +
         "\" height=\"" + Hr + "\" viewBox=\"0 0 " + Wr + " " + Hr + "\">";
  out += "<rect x=\"0\" y=\"0\" width=\"" + Wr + "\" height=\"" + Hr + "\" fill=\"#ffffff\"/>";
  frameText(out, 30, 36, "font-weight:700;font-size:20px;fill:#17212b", S.P->name);
  frameText(out, 30, 58, "font-weight:400;font-size:12px;fill:#5b6875", sub);
  out += "<line x1=\"30\" y1=\"68\" x2=\"";
  numTo(out, W - 30);
  out += "\" y2=\"68\" stroke=\"#d3d9e0\"/><g transform=\"translate(";
  // Moves the map's left edge to (W - bw) / 2 and its top edge to 76. A map 400 wide in the
  // minimum width of 760 starts at x = 180.
  fixedTo(out, (W - bw) / 2 - b.x1, 1);
  out += ',';
  fixedTo(out, 76 - b.y1, 1);
  out += ")\">";
  // SVG paints in document order: links come first so that the nodes cover their ends.
  for (const auto& id : L)
    if (const Link* l = S.P->links.find(id)) linkMarkupTo(out, *l, XPAL);
  for (const auto& id : E)
    if (const Entity* e = S.P->ents.find(id)) nodeMarkupTo(out, *e, XPAL);
  out += "</g>";
  if (items) legendTo(out, W, 76 + bh, types, grades);
  frameText(out, 30, H - 14, "font-size:10px;fill:#5b6875",
            "O mapa reflete os registros inseridos e as fontes indicadas; não constitui, por si, prova de "
            "autoria, vínculo ou ilicitude.");
  out += "</svg>";
  // The screen tolerates control characters and broken bytes in names; a
  // standalone document must not hold them.
  return {xmlLegal(out), W, H};
}

SvgPic buildSVG(bool vis) {
  SvgPic pic;
  withScope(vis, [&](const Ids& E, const Ids& L) { pic = buildSVGOf(E, L, vis); });
  return pic;
}

// A picture of 10000 × 5000 asked at 2.5 comes down in steps to 1.0: at 1.25 it would still have
// 78 million pixels, at 1.0 it has 50 million. One of 40000 × 1000 is too wide even at 0.5 and
// gets 16384 / 40000 = 0.4096.
double pngScale(double W, double H, double scale) {
  auto over = [&](double s) {
    return W * H * s * s > kPngMaxPixels || W * s > kPngMaxSide || H * s > kPngMaxSide;
  };
  while (over(scale) && scale > 0.5) scale -= 0.25;
  if (!over(scale)) return scale;
  // Still too big at half size: the largest scale whose rounded canvas fits.
  double s = std::min({std::sqrt(kPngMaxPixels / (W * H)), kPngMaxSide / W, kPngMaxSide / H});
  // The scale above was worked out from unrounded sizes, and rounding a side up can pass a limit
  // again. The same rounding as in svgToPNG is tested here, so the two must stay alike.
  while (s > 0 && (jsRound(W * s) * jsRound(H * s) > kPngMaxPixels || jsRound(W * s) > kPngMaxSide ||
                   jsRound(H * s) > kPngMaxSide))
    s -= 0.5 / std::max(W, H);  // half a pixel off the longer side
  return s;
}

// Sizes the canvas with pngScale and keeps each side at one pixel or more, since a very long, thin
// map could otherwise round to zero. The scale used is returned in the Png for the caller's
// message.
void svgToPNG(std::string svg, double W, double H, double scale,
              std::function<void(std::optional<Png>, std::string error)> done) {
  const double s = pngScale(W, H, scale);
  const int w = static_cast<int>(std::max(1.0, jsRound(W * s)));
  const int h = static_cast<int>(std::max(1.0, jsRound(H * s)));
  // The sizes and the callback are captured by value, so the reply can arrive after this function
  // has returned.
  host().svgToPng(svg, w, h, [w, h, s, done = std::move(done)](const Reply& r) {
    if (r.ok) return done(Png{r.data, w, h, s}, {});
    if (r.error == "canvas")
      return done(std::nullopt, "o navegador não conseguiu criar uma imagem de " + fmtNum(w) + " × " + fmtNum(h) +
                                    " pixels.");
    done(std::nullopt, "Falha ao desenhar a imagem");
  });
}

void exportFailed(std::string_view message) {
  const std::string text = "Falha na exportação: " + std::string(message);
  host().logError(text);
  toast(text);
}

std::string exportBase() { return slug(S.P ? S.P->name : ""); }

void exportSVGFile(bool vis) {
  SvgPic pic = buildSVG(vis);
  download({std::move(pic.svg), "image/svg+xml"}, exportBase() + "_" + stamp() + ".svg");
  toast("SVG exportado.");
}

void exportPNG(bool vis) {
  SvgPic pic = buildSVG(vis);
  // The name is fixed before rasterising starts, so the reply needs nothing from the project,
  // which may have changed by then.
  const std::string name = exportBase() + "_" + stamp() + ".png";
  svgToPNG(std::move(pic.svg), pic.W, pic.H, 2.5, [name](std::optional<Png> png, std::string error) {
    if (!png) return exportFailed(error);
    download({std::move(png->bytes), "image/png"}, name);
    // pngScale goes below 0.5 only when its steps were not enough. A scale lowered from 2.5 to,
    // say, 1.0 still gets the ordinary message.
    toast(png->scale < 0.5 ? "PNG exportado em escala reduzida (mapa muito grande). Para ampliar sem perder "
                             "nitidez, use SVG."
                           : "PNG exportado.");
  });
}

namespace {

void writeCSV(char kind, bool vis) {
  std::vector<CsvRow> rows;
  // The rows are plain text once built, so the scope can end before the download starts.
  withScope(vis, [&](const Ids& E, const Ids& L) {
    rows = kind == 'E' ? entityRows(E, L) : kind == 'L' ? linkRows(L) : lineRows(L);
  });
  // Only the title row is present. The other two kinds are downloaded even then.
  if (kind == 'T' && rows.size() == 1) return toast("Não há lançamentos importados no recorte.");
  const char* what = kind == 'E' ? "entidades" : kind == 'L' ? "vinculos" : "lancamentos";
  download(csvBlob(rows), exportBase() + "_" + what + "_" + stamp() + ".csv");
  toast("CSV exportado.");
}

}  // namespace

// Without a project the result is the title row alone, so a caller can rely on the first row being
// there.
std::vector<CsvRow> custodyRows() {
  std::vector<CsvRow> rows{{"Id", "Tipo", "Arquivo", "Tamanho (bytes)", "SHA-256", "Importado em (UTC)",
                            "Importado em (local)", "Versão", "Fonte", "Entidades novas", "Entidades existentes",
                            "Vínculos novos", "Lançamentos", "Repetidos ignorados", "Mesmo arquivo que"}};
  if (!S.P) return rows;
  for (const CustEntry& c : S.P->cust)
    rows.push_back({c.id, std::string(custKindText(c.k)), c.nome, csvNum(c.tam), c.sha, c.utc, c.loc, c.ver, c.fls,
                    csvNum(c.en), csvNum(c.ee), csvNum(c.vl), csvNum(c.ln), csvNum(c.rp), c.dup.value_or("")});
  return rows;
}

void exportCustodyCSV() {
  download(csvBlob(custodyRows()), exportBase() + "_fontes_" + stamp() + ".csv");
  toast("CSV exportado.");
}

// Only the entity table carries ranking scores, so it alone waits for them; the other two are
// written at once.
void exportCSV(char kind, bool vis) {
  if (kind == 'E') return withRanks(vis, [vis] { writeCSV('E', vis); });
  writeCSV(kind, vis);
}

void exportDlg() {
  if (!S.P) return;
  struct Choice {
    const char* act;
    const char* title;
    const char* text;
  };
  static const Choice choices[] = {
      {"xDocx", "Relatório Word (.docx)",
       "Mapa, legenda, tabela de entidades com entradas e saídas, tabela de vínculos com grau e fonte, "
       "pendências."},
      {"xPng", "Imagem PNG", "Alta resolução, com título, legenda e data."},
      {"xSvg", "Imagem SVG", "Vetorial, para ampliar sem perder nitidez."},
      {"xCsvE", "CSV de entidades", "Abre no Excel. Uma linha por entidade."},
      {"xCsvL", "CSV de vínculos",
       "Uma linha por vínculo, com códigos das pontas. Serve para outras ferramentas de análise de vínculos."},
      {"xCsvT", "CSV de lançamentos", "Uma linha por transação importada."},
      {"xGraphml", "Grafo GraphML",
       "Para Cytoscape, yEd, networkx e igraph: entidades, vínculos, atributos e relevância."},
      {"xGexf", "Grafo GEXF (Gephi)",
       "Com cores e posições do mapa e as datas dos lançamentos para a linha do tempo do Gephi."},
      {"xProj", "Projeto (.corvela)",
       "Cópia de segurança completa, para reabrir aqui ou em outro computador. Pode ter senha."},
  };
  // Shared by the checkbox handler and the buttons, which run after this function has returned. It
  // starts ticked when a filter, a focus, a money trail or a path already narrows the view.
  auto onlyVis = std::make_shared<bool>(filtersActive() || S.focus || S.money || S.path);
  std::string m = "<h2>Exportar</h2>";
  if (S.anon)
    m += "<p class=\"warnbox\">Modo anonimizado ligado: imagens, relatório e CSV sairão com códigos no lugar de "
         "nomes e documentos; notas, fontes e históricos são omitidos.</p>";
  m += "<label class=\"chk\"><input type=\"checkbox\" id=\"xVis\" data-b=\"xVis\"";
  if (*onlyVis) m += " checked";
  m += ">";
  m += kOnlyVisible;
  m += " (filtros, vizinhança, caminho do dinheiro)</label>";
  if (S.P->rifIdx && !S.P->rifIdx->empty())
    m += "<button class=\"btn primary\" data-act=\"xRifRep\">Relatório do RIF (Word) — por comunicação, "
         "no padrão de relatório ao Delegado</button>";
  if (S.money)
    m += "<button class=\"btn\" data-act=\"xMoneyRep\">Relatório do caminho do dinheiro (Word)</button>";
  m += "<div class=\"xgrid\">";
  for (const Choice& c : choices)
    m += std::string("<button data-act=\"") + c.act + "\"><b>" + c.title + "</b><span>" + c.text + "</span></button>";
  if (timelineShown())
    m += "<button data-act=\"xTlSvg\"><b>Linha do tempo (SVG)</b><span>As barras da linha do tempo, com o período "
         "escolhido.</span></button>";
  m += "</div><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Fechar</button></div>";

  // Wraps an exporter for its button. The project is checked again at the click, and the question
  // comes before closeModal, so declining leaves the dialog open to tick the box. The scope is
  // read at the click too, not when the dialog was built.
  auto choice = [onlyVis](bool docx, std::function<void(bool)> run) {
    return [onlyVis, docx, run = std::move(run)] {
      if (!S.P) return;
      if (!*onlyVis && S.P->ents.size() > kConfirmAbove && !host().confirm(confirmText(docx))) return;
      closeModal();
      // An exception thrown while the exporter runs becomes a message here; withScope has put the
      // screen's state back by then.
      try {
        run(*onlyVis);
      } catch (const std::exception& e) {
        exportFailed(e.what());
      }
    };
  };
  // The actions made with `choice` share the size question and the error message. The RIF report,
  // the money report and the project copy do not use the checkbox, so they close the dialog and go
  // straight on.
  modal(m, true,
        {{"xDocx", choice(true, exportDOCX)},
         {"xPng", choice(false, exportPNG)},
         {"xSvg", choice(false, exportSVGFile)},
         {"xCsvE", choice(false, [](bool vis) { exportCSV('E', vis); })},
         {"xCsvL", choice(false, [](bool vis) { exportCSV('L', vis); })},
         {"xCsvT", choice(false, [](bool vis) { exportCSV('T', vis); })},
         {"xTlSvg", choice(false, [](bool) { exportTimelineSVG(); })},
         {"xGraphml", choice(false, [](bool vis) { exportGraphFile("graphml", vis); })},
         {"xGexf", choice(false, [](bool vis) { exportGraphFile("gexf", vis); })},
         {"xRifRep",
          [] {
            closeModal();
            rifDocDlg();
          }},
         {"xMoneyRep",
          [] {
            closeModal();
            exportMoneyDOCX();
          }},
         {"xProj",
          [] {
            closeModal();
            exportProjectDlg();
          }},
         {"dlgNo", [] { closeModal(); }}});
  // The checkbox reports its state as text. Writing through the shared pointer is what lets the
  // button handlers see the change.
  S.overlay.input = [onlyVis](const Event& ev) {
    if (ev.b == "xVis") *onlyVis = ev.value == "true";
  };
}

}  // namespace cv
