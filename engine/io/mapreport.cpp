/*
 * Turns the map's entities and links into a Word document and downloads it. The export first fixes
 * the body text and the SVG pictures, then waits for the PNGs one after the other, and last packs
 * XML and pictures into a zip. The section builders return WordprocessingML strings that are
 * joined in reading order; they read the global state `S`, whose `anon` flag hides sources,
 * documents, notes and histories. Picture sizes, relationship ids and file names must agree
 * between the body and the package built around it.
 */
#include "io/mapreport.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "core/catalogue.hpp"
#include "core/custody.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "io/custodyannex.hpp"
#include "io/docx.hpp"
#include "io/files.hpp"
#include "ui/dialogs.hpp"
#include "ui/shell.hpp"
#include "ui/timeline.hpp"

namespace cv {

namespace {

// Limits the rows printed in the annex; its title still gives the full count.
constexpr std::size_t kAnnexMax = 3000;
constexpr std::string_view kNoSource = "— sem fonte —";

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
long long jsRound(double v) { return static_cast<long long>(std::floor(v + 0.5)); }

std::string heading(std::string_view text, int before) {
  return wPText(text, {.b = true, .sz = 24, .before = before});
}

// The anonymised case is tested first, so a missing source also prints "[omitido]" and the cell
// does not reveal which records lack one.
std::string sourceCell(const std::string& src) {
  if (S.anon) return "[omitido]";
  return src.empty() ? std::string(kNoSource) : src;
}

// Zero becomes an empty cell, so entities without flow don't fill the table with zero amounts.
std::string moneyCell(double v) { return v == 0 ? std::string() : fmtMoney(v); }

std::string count(std::size_t n) { return fmtNum(static_cast<double>(n)); }

// The entity may not be found: the code between the brackets is then left empty instead of being
// read through a null pointer.
std::string nameCode(std::string_view id) {
  const Entity* e = E(id);
  return entName(e) + " [" + (e ? e->code : std::string()) + "]";
}

// Gives one row per entry of GRADES, also when no link has that grade, so the table doubles as the
// legend the methodological note refers to. Links are matched through gradeDef() and not by their
// raw `g`, which puts them under the same grade the links table prints.
std::string gradesTable(const std::vector<const Link*>& links) {
  std::vector<std::vector<WCell>> rows;
  for (const GradeDef& g : GRADES) {
    std::size_t n = 0;
    for (const Link* l : links) n += gradeDef(l->g).id == g.id;
    rows.push_back({std::string(g.n), std::string(g.d), count(n)});
  }
  // The column widths add up to 9360 (2400 + 6060 + 900), the default picture width of
  // docxPicSize; the other tables here keep the same total, so change one column against another.
  return wTable({"Grau", "Significado", "Qtde"}, rows, {2400, 6060, 900}, 17);
}

// Takes the vector by value, so sorting here leaves the caller's order alone, unlike linksPart.
std::string entitiesPart(std::vector<const Entity*> ents) {
  // Largest total movement first: 100 in and 50 out ranks above 120 in and nothing out. Equal
  // totals fall back to the code, compared as text, where "10" comes before "2".
  std::stable_sort(ents.begin(), ents.end(), [](const Entity* x, const Entity* y) {
    const Flow fx = flows(x->id), fy = flows(y->id);
    const double vx = fx.inV + fx.outV, vy = fy.inV + fy.outV;
    if (vx != vy) return vx > vy;
    return x->code < y->code;
  });
  std::string out = heading("3. Entidades (" + count(ents.size()) + ")", 200);
  std::vector<std::vector<WCell>> rows;
  for (const Entity* e : ents) {
    const Flow f = flows(e->id);
    rows.push_back({e->code, std::string(typeDef(e->t).n), entName(e), S.anon ? "" : entSub(*e),
                    {moneyCell(f.inV), true}, {moneyCell(f.outV), true}, sourceCell(e->src)});
  }
  out += wTable({"Código", "Tipo", "Identificação", "Documento", "Entradas", "Saídas", "Fonte"}, rows,
                {800, 1100, 2100, 1500, 1250, 1250, 1360}, 16);
  out += wPText("Entradas e saídas consideram somente vínculos com sentido definido e valor registrado no mapa.",
                {.i = true, .color = "5B6875", .sz = 16});
  // The second table holds the registration details themselves, so an anonymised report ends the
  // section here.
  if (S.anon) return out;
  rows.clear();
  for (const Entity* e : ents) {
    const TypeDef& type = typeDef(e->t);
    std::string items;
    // Lines follow the order in which the entity stores its values. A value whose key the type
    // does not define is left out, as are empty values and fields of kind "id".
    for (const auto& [k, v] : e->f.items) {
      if (v.empty()) continue;
      for (const FieldDef& fd : type.f) {
        if (fd.k != k || fKind(fd) == "id") continue;
        if (!items.empty()) items += '\n';
        items += std::string(fd.n) + ": " + fDisplay(fd, v);
      }
    }
    if (!items.empty()) rows.push_back({e->code, entName(e), items});
  }
  // Without a single filled field, neither the subtitle nor its disclaimer is printed.
  if (rows.empty()) return out;
  out += wPText("Dados do RIF e cadastrais", {.b = true, .sz = 21, .before = 120});
  out += wTable({"Código", "Identificação", "Dados informados"}, rows, {900, 2600, 5860});
  out += wPText(
      "Dados conforme o comunicante ou a fonte indicada. Sinalizações de PEP, servidor público e pessoa obrigada "
      "são informadas pelo comunicante e não constituem confirmação.",
      {.i = true, .color = "5B6875", .sz = 16});
  return out;
}

// Either date may be missing. Two different dates print as "first a second"; two equal dates, or
// just one of them, print as a single date, and none gives an empty cell.
std::string period(const Link& l) {
  const auto [d1, d2] = linkDates(l);
  if (!d1 && !d2) return {};
  const std::string first = fmtDate(d1 ? *d1 : *d2);
  if (d1 && d2 && *d1 != *d2) return first + " a " + fmtDate(*d2);
  return first;
}

// Sorts the caller's vector in place. pendingPart and annexPart are called afterwards with the
// same vector and so inherit this order.
std::string linksPart(std::vector<const Link*>& links) {
  // Ranks by size regardless of sign: -500 comes before 300. A link without a value counts as 0,
  // and links that tie keep their earlier order.
  std::stable_sort(links.begin(), links.end(), [](const Link* x, const Link* y) {
    return std::fabs(linkVal(*x).value_or(0)) > std::fabs(linkVal(*y).value_or(0));
  });
  std::string out = heading("4. Vínculos (" + count(links.size()) + ")", 200);
  std::vector<std::vector<WCell>> rows;
  for (const Link* l : links) {
    // A link without a count gets a blank cell, not a zero.
    const auto n = linkCnt(*l);
    rows.push_back({nameCode(l->a), std::string(arrowSym(*l)), nameCode(l->b), std::string(kindName(l->k)),
                    {fmtMoney(linkVal(*l)), true}, n ? fmtNum(*n) : "", period(*l),
                    std::string(gradeDef(l->g).n), sourceCell(l->src)});
  }
  out += wTable({"Entidade A", "", "Entidade B", "Tipo", "Valor", "Qtde", "Período", "Grau", "Fonte"}, rows,
                {1500, 300, 1500, 1000, 1150, 500, 1150, 1000, 1260}, 15);
  return out;
}

// Lists the links of three uncertain grades one by one, then gives totals for records without a
// source. Those totals cover the links and entities of all grades, so a link can appear in both.
std::string pendingPart(const std::vector<const Link*>& links, const std::vector<const Entity*>& ents) {
  std::string out = heading("5. Pendências e pontos a confirmar", 200);
  const WOpt text{.sz = 19}, para{.sz = 19, .after = 60};
  std::size_t linksNoSrc = 0, entsNoSrc = 0;
  for (const Link* l : links) linksNoSrc += l->src.empty();
  for (const Entity* e : ents) entsNoSrc += e->src.empty();
  std::string items;
  for (const Link* l : links) {
    if (l->g != "poss" && l->g != "pend" && l->g != "coinc") continue;
    std::string rest = " (" + std::string(kindName(l->k));
    // Tests whether a value is present, not whether it is nonzero: a recorded 0 is still printed.
    if (const auto v = linkVal(*l)) rest += ", " + fmtMoney(v);
    rest += "): " + std::string(gradeDef(l->g).n) + ".";
    if (!S.anon && !l->note.empty()) rest += " " + l->note;
    items += wP(wRun("• ", text) +
                    wRun(entName(E(l->a)) + " " + std::string(arrowSym(*l)) + " " + entName(E(l->b)),
                         {.b = true, .sz = 19}) +
                    wRun(rest, text),
                para);
  }
  // The "nothing pending" sentence needs all three findings to be empty; a single entity without a
  // source is enough to suppress it.
  if (items.empty() && !linksNoSrc && !entsNoSrc)
    return out + wPText("Não há vínculos classificados como possíveis, pendentes ou coincidência, nem registros sem "
                        "fonte.",
                        text);
  out += items;
  if (linksNoSrc) out += wPText("• " + count(linksNoSrc) + " vínculo(s) sem fonte indicada.", para);
  if (entsNoSrc) out += wPText("• " + count(entsNoSrc) + " entidade(s) sem fonte indicada.", para);
  return out;
}

// Gathers the imported lines of all links into one list by date, and returns an empty string when
// there are none, so the report then has no annex heading.
std::string annexPart(const std::vector<const Link*>& links) {
  struct Row {
    // Kept beside the formatted cells because the displayed date is not what the sort compares;
    // ISO dates sort correctly as plain text.
    std::string date;  // ISO, for the order
    std::vector<WCell> cells;
  };
  std::vector<Row> rows;
  for (const Link* l : links) {
    // The columns are origin and destination, so the ends come from flowEnds() and not directly
    // from the link's `a` and `b`.
    const auto [from, to] = flowEnds(*l);
    for (const TxLine* t : LTX(*l)) {
      // A line without a date gets an empty key, which sorts before any date: undated lines open
      // the annex.
      rows.push_back({t->d.value_or(""),
                      {t->d ? fmtDate(*t->d) : "", entName(E(from)), entName(E(to)), std::string(kindName(l->k)),
                       {fmtMoney(t->v), true}, S.anon ? "" : t->h}});
    }
  }
  if (rows.empty()) return {};
  // Must run before the cut to kAnnexMax, so that the rows kept are the first by date. Being
  // stable, it leaves lines of one day in the order of the links.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.date < y.date; });
  // With 4200 lines the title counts 4200 and adds that 3000 are shown; up to 3000 it gives the
  // count alone.
  std::string title = "Anexo — Lançamentos importados (" + count(rows.size());
  if (rows.size() > kAnnexMax) title += ", exibidos " + count(kAnnexMax);
  title += ")";
  std::vector<std::vector<WCell>> cells;
  const std::size_t shown = std::min(rows.size(), kAnnexMax);
  cells.reserve(shown);
  // The cells are moved out, so the rows must not be read after this loop.
  for (std::size_t i = 0; i < shown; ++i) cells.push_back(std::move(rows[i].cells));
  return heading(title, 240) + wTable({"Data", "Origem", "Destino", "Tipo", "Valor", "Histórico"}, cells,
                                      {1000, 2300, 2300, 1100, 1260, 1400}, 15);
}

}  // namespace

// Example with the default limits: 1600 by 900 gives 9360 wide and 9360 * 900 / 1600 = 5265 high,
// which fits. 1000 by 2000 would be 18720 high, so the height becomes 11500 and the width 11500 *
// 1000 / 2000 = 5750. `W` is a divisor and must not be zero.
PicSize docxPicSize(double W, double H, long long maxW, long long maxH) {
  PicSize p{maxW, jsRound(static_cast<double>(maxW) * H / W)};
  if (p.th > maxH) p = {jsRound(static_cast<double>(maxH) * W / H), maxH};
  return p;
}

std::string wPicture(PicSize size, const PicRef& ref, bool keepNext) {
  // DrawingML measures in EMU, 12700 to the point, hence 635 to a twentieth of a point: a width of
  // 9360 becomes 5943600.
  const std::string cx = std::to_string(size.tw * 635), cy = std::to_string(size.th * 635);
  // The size is needed twice, for the inline frame and for the picture's own transform. Sharing
  // one string keeps the two equal; otherwise the picture would be stretched within its frame.
  const std::string ext = "cx=\"" + cx + "\" cy=\"" + cy + "\"";
  // The strings of `ref` enter the XML unescaped, so they must hold no markup characters.
  // `ref.rel` must be an Id written in document.xml.rels by docxPictureParts, and `ref.id` should
  // differ between the drawings of one document, which is why the timeline uses 2.
  return wP("<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + ext +
                "/><wp:docPr id=\"" + std::to_string(ref.id) + "\" name=\"" + std::string(ref.name) + "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
                "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
                "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr "
                "id=\"0\" name=\"" + std::string(ref.file) + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
                "r:embed=\"" + std::string(ref.rel) + "\"/>"
                "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                "<a:ext " + ext + "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
                "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>",
            {.jc = "center", .keepNext = keepNext});
}

// The parameters `E` and `L` hide the lookup function E() in here, so records are fetched from
// `S.P` directly. Ids without a record are skipped, and the counts in the headings are of the
// records found.
std::string mapReportBody(const Ids& E, const Ids& L, bool vis, PicSize pic, std::optional<PicSize> tl) {
  std::vector<const Entity*> ents;
  std::vector<const Link*> links;
  for (const auto& id : E)
    if (const Entity* e = S.P->ents.find(id)) ents.push_back(e);
  for (const auto& id : L)
    if (const Link* l = S.P->links.find(id)) links.push_back(l);

  std::string gen = "Gerado em " + today() + " com a Corvela v" + VERSION;
  if (S.anon) gen += " · versão anonimizada";
  if (scopeFiltered(vis)) gen += " · recorte filtrado";

  std::string out;
  out += wPText("RELATÓRIO DE VÍNCULOS", {.b = true, .sz = 30, .jc = "center", .after = 60});
  out += wPText(S.P->name, {.b = true, .sz = 24, .jc = "center", .after = 60});
  out += wPText(gen, {.color = "5B6875", .sz = 18, .jc = "center", .after = 240});
  out += wP(wRun("Nota metodológica. ", {.b = true, .sz = 18}) +
                wRun("Este relatório organiza os registros inseridos no mapa e as fontes indicadas pelo usuário. Os "
                     "vínculos estão classificados segundo o grau de confirmação (legenda abaixo). Valores somados "
                     "referem-se apenas aos vínculos registrados no mapa, sem implicar, por si, a origem ilícita dos "
                     "recursos, autoria ou dolo. Correlação e proximidade na rede não demonstram, isoladamente, nexo "
                     "causal. Conclusões dependem de conferência com os documentos de origem e de diligências "
                     "complementares.",
                     {.sz = 18}),
            {.jc = "both", .after = 200});
  out += heading("1. Mapa", 120);
  out += wPicture(pic);
  // `tl` decides whether the body refers to the timeline's relationship, so the package must be
  // given the timeline's PNG in exactly the same case.
  if (tl) {
    out += wPText("Linha do tempo dos lançamentos", {.b = true, .sz = 20, .before = 200});
    out += wPicture(*tl, kTimelinePic);
  }
  out += heading("2. Graus de vínculo", 200);
  out += gradesTable(links);
  out += entitiesPart(ents);
  // Reorders `links`, so moving this call changes the order of the pending points and of same-day
  // annex lines too.
  out += linksPart(links);
  out += pendingPart(links, ents);
  out += annexPart(links);
  out += wP("", {.after = 240});
  out += wPText("Responsável pela elaboração: ______________________________________", {.sz = 19, .before = 360});
  // A set, because the same origin can be named by an entity, a link and many lines; the custody
  // annex receives it once.
  std::set<std::string> sources;
  for (const Entity* e : ents) addOrgIds(sources, e->org);
  for (const Link* l : links) {
    addOrgIds(sources, l->org);
    for (const TxLine* t : LTX(*l)) addOrgIds(sources, t->org);
  }
  out += custodyAnnex(sources);
  return out;
}

std::vector<ZipEntry> docxPictureParts(const std::string& body, std::string png, const DocxLook& look,
                                       std::string tlPng) {
  // Decided while `tlPng` still holds its bytes, since they are moved out at the end. The
  // relationship and the media file are added under the same condition, so neither exists without
  // the other.
  const std::string tlRel =
      tlPng.empty() ? std::string()
                    : "<Relationship Id=\"" + std::string(kTimelinePic.rel) +
                          "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                          "Target=\"media/" + std::string(kTimelinePic.file) + "\"/>";
  std::vector<ZipEntry> parts;
  // The png default covers both pictures by extension, so adding the timeline needs no change to
  // the content types.
  parts.push_back(
      {"[Content_Types].xml",
       std::string(kXmlDecl) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
           "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Override "
           "PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override "
           "PartName=\"/word/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>"});
  parts.push_back({"_rels/.rels",
                   std::string(kXmlDecl) +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"});
  parts.push_back({"word/_rels/document.xml.rels",
                   std::string(kXmlDecl) +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rIdSt\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rIdImg\" "
                       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                       "Target=\"media/mapa.png\"/>" + tlRel + "</Relationships>"});
  std::string doc(kXmlDecl);
  // Room for the body plus the fixed text around it, to avoid copying a large body again as the
  // string grows.
  doc.reserve(body.size() + 1024);
  doc += "<w:document xmlns:w=\"";
  doc += kNsW;
  doc += "\" xmlns:r=\"";
  doc += kNsR;
  // The root declares the prefixes w, r and wp; wPicture declares `a` and `pic` on its own
  // elements. A body using a further prefix must declare it itself.
  doc += "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>";
  doc += body;
  // Adds quotes without escaping, so the font name in `look` must be valid inside an XML
  // attribute.
  const auto q = [](std::string_view v) { return "\"" + std::string(v) + "\""; };
  const auto n = [&](int v) { return q(std::to_string(v)); };
  // The page is A4 in twentieths of a point. With the default side margins, 11906 - 2 * 1134 =
  // 9638 remain, enough for tables and pictures of 9360. The section properties must be the last
  // element of the body.
  doc += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=" + n(look.top) + " w:right=" + n(look.right) +
         " w:bottom=" + n(look.bottom) + " w:left=" + n(look.left) + " w:header=\"708\" w:footer=" + n(look.footer) +
         " w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  parts.push_back({"word/document.xml", std::move(doc)});
  // Defaults for text that sets nothing itself. Size 20 means 10 points; with the "auto" rule the
  // line is in 240ths, so 264 is 1.1 lines.
  parts.push_back(
      {"word/styles.xml",
       std::string(kXmlDecl) + "<w:styles xmlns:w=\"" + std::string(kNsW) +
           "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=" + q(look.font) +
           " w:hAnsi=" + q(look.font) + " w:eastAsia=" + q(look.font) +
           " w:cs=" + q(look.font) + "/><w:sz w:val=" + n(look.sz) + "/><w:szCs w:val=" +
           n(look.sz) +
           "/><w:lang w:val=\"pt-BR\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"120\" "
           "w:line=" + n(look.line) +
           " w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type=\"paragraph\" "
           "w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style></w:styles>"});
  // The name must match the target written in document.xml.rels above.
  parts.push_back({"word/media/mapa.png", std::move(png)});
  if (!tlPng.empty()) parts.push_back({"word/media/" + std::string(kTimelinePic.file), std::move(tlPng)});
  return parts;
}

// Sets the font alone; size, line height and margins stay at the defaults of DocxLook.
std::vector<ZipEntry> mapReportParts(const std::string& body, std::string png, std::string tlPng) {
  return docxPictureParts(body, std::move(png), {.font = "Calibri"}, std::move(tlPng));
}

void exportDOCX(bool vis) {
  SvgPic pic;
  std::string body;
  // The timeline as shown on screen follows the map.
  std::optional<SvgPic> tl;
  // Taken before the body is built, because the body needs the timeline's size and its presence.
  if (timelineShown()) tl = timelineSVG();
  // `pic` and `body` are filled here and used right below, so the callback has to run before
  // withScope returns.
  withScope(vis, [&](const Ids& E, const Ids& L) {
    pic = buildSVGOf(E, L, vis);
    body = mapReportBody(E, L, vis, docxPicSize(pic.W, pic.H),
                         tl ? std::optional(docxPicSize(tl->W, tl->H)) : std::nullopt);
  });
  // Named now and not in `finish`, so the stamp belongs to the state exported and not to the end
  // of the rendering.
  const std::string name = exportBase() + "_relatorio_" + stamp() + ".docx";
  // Owns the body, because it runs from a callback when exportDOCX may have returned. It is copied
  // into both callbacks, each path calling one copy.
  auto finish = [body = std::move(body), name](std::string png, std::string tlPng) {
    // Building the package can throw inside a callback, where the caller of exportDOCX can no
    // longer catch it, so the failure is reported here.
    try {
      std::vector<ZipEntry> parts = mapReportParts(body, std::move(png), std::move(tlPng));
      finishDocx(parts);
      download(zipStore(parts), name);
    } catch (const std::exception& e) {
      return exportFailed(e.what());
    }
    toast("Relatório Word exportado.");
  };
  // The second picture starts after the first has succeeded, and the map's bytes wait in the inner
  // callback. If either fails, the export ends with an error and no partial report. The lambdas
  // are mutable because they move their captures out.
  svgToPNG(std::move(pic.svg), pic.W, pic.H, 2,
           [finish, tl = std::move(tl)](std::optional<Png> png, std::string error) mutable {
             if (!png) return exportFailed(error);
             // An empty string is how docxPictureParts learns that there is no timeline.
             if (!tl) return finish(std::move(png->bytes), {});
             svgToPNG(std::move(tl->svg), tl->W, tl->H, 2,
                      [finish, map = std::move(png->bytes)](std::optional<Png> tlPng, std::string error) mutable {
                        if (!tlPng) return exportFailed(error);
                        finish(std::move(map), std::move(tlPng->bytes));
                      });
           });
}

}  // namespace cv
