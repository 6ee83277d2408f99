/*
 * Runs the exports of a map (SVG, PNG, CSV and Word) and the dialog that starts them, against a
 * fake host that records downloads, questions and picture requests. A test builds entities and
 * links, calls renderAll so that S.vis matches them, then exports either the visible part (true)
 * or the whole project (false). SVG comes back directly from buildSVG and CSV downloads are there
 * at once, but PNG and Word wait for a picture, so their results exist only after fake.settle().
 * Whole-project exports widen the shared visibility and the MAXV scale for a while, and the tests
 * check that both are put back.
 */
#include "io/export.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/values.hpp"
#include "core/visibility.hpp"
#include "io/csv.hpp"
#include "io/mapreport.hpp"
#include "package_check.hpp"
#include "png_fixture.hpp"
#include "ui/dialogs.hpp"
#include "ui/map_fixture.hpp"

namespace cv {
namespace {

// Counts hits by their starting position. A needle such as "<w:tr>" includes its closing bracket
// so that "<w:trPr>" is not counted with it.
std::size_t occurrences(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The export dialog and exports on a project drawn by the page; the host
// rasterises into a real PNG of the size asked.
struct ExportTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    // Set after the base SetUp so that this reply is the one that stands. It has the width and
    // height requested, which lets a test compare the embedded picture byte for byte.
    fake.onSvgToPng = [](std::string_view, int w, int h) { return Reply{true, test::solidPng(w, h), {}}; };
  }
  std::string dialog() { return fake.html["mcard"]; }
  // Compares the complete toast markup, so a longer or different message does not pass, and the
  // expected text is escaped as the toast escapes it.
  bool toasted(std::string_view m) { return toastText() == "<span>" + esc(m) + "</span>"; }
  // Drops the three bytes that precede the text; left in, they would become part of the first
  // header cell.
  std::vector<CsvRow> csv(const FakeHost::Download& d) { return parseCSV(d.bytes.substr(3)); }
  std::string docPart(const std::string& docx, const std::string& name = "word/document.xml") {
    std::vector<std::string> problems;
    // A name that is not in the archive gives an empty string, so a test that looks for absent
    // text should also look for something present.
    return test::unzipAll(docx, problems)[name];
  }
  // Entities in a row, `step` apart.
  void row(int n, double step) {
    // Entity i sits at x = i × step, so 301 entities at step 10 span 0 to 3000.
    for (int i = 0; i < n; ++i) makeEnt("pessoa", "P" + std::to_string(i), {}, [&](Entity& e) {
        e.x = i * step;
        e.y = 0;
      });
    renderAll();
  }
};

TEST_F(ExportTest, DialogOffersTheChoicesAndTicksTheBoxWhenTheMapIsNarrowed) {
  click("", "", "btnExport");
  EXPECT_NE(dialog().find("<h2>Exportar</h2>"), std::string::npos);
  for (const char* title : {"Relatório Word (.docx)", "Imagem PNG", "Imagem SVG", "CSV de entidades",
                            "CSV de vínculos", "CSV de lançamentos", "Projeto (.corvela)"})
    EXPECT_NE(dialog().find(title), std::string::npos) << title;
  EXPECT_EQ(dialog().find(" checked"), std::string::npos);
  EXPECT_EQ(dialog().find("warnbox"), std::string::npos);
  EXPECT_EQ(dialog().find("Relatório do caminho do dinheiro"), std::string::npos);
  closeModal();

  // A filter alone is enough to tick the box, because the screen then no longer shows the whole
  // project.
  S.filters.hideIsolated = true;
  exportDlg();
  EXPECT_NE(dialog().find("data-b=\"xVis\" checked"), std::string::npos);
  closeModal();

  // Filters go back to their defaults, so the tick expected next cannot come from the one set
  // above. A money path, even an empty one, also adds its own report to the choices.
  S.filters = defFilters();
  S.money = MoneyPath{};
  S.anon = true;
  exportDlg();
  EXPECT_NE(dialog().find("data-b=\"xVis\" checked"), std::string::npos);
  EXPECT_NE(dialog().find("Relatório do caminho do dinheiro (Word)"), std::string::npos);
  EXPECT_NE(dialog().find("Modo anonimizado ligado: imagens, relatório e CSV sairão com códigos no lugar de nomes e "
                          "documentos; notas, fontes e históricos são omitidos."),
            std::string::npos);
}

TEST_F(ExportTest, WholeProjectOfALargeProjectIsConfirmedFirst) {
  row(301, 10);
  makeLink(ents()[0]->id, ents()[1]->id);
  // Refuses the question. The text is checked in full since it must give the real counts, 301 and
  // 1, and an estimate in pages.
  fake.onConfirm = [](std::string_view) { return false; };
  exportDlg();
  click("xDocx");
  ASSERT_EQ(fake.confirms.size(), 1u);
  EXPECT_EQ(fake.confirms[0],
            "Exportar o PROJETO INTEIRO: 301 entidades e 1 vínculos (cerca de 13 páginas).\n\nPara exportar só o que "
            "está na tela, cancele e marque \"Somente o que está visível agora\".\n\nContinuar mesmo assim?");
  EXPECT_TRUE(S.overlay.modalOpen);  // refused: the dialog stays
  click("xSvg");
  // An SVG has no pages, so its question leaves the estimate out.
  EXPECT_EQ(fake.confirms.back().find("páginas"), std::string::npos);
  EXPECT_TRUE(fake.downloads.empty());

  // Ticking the box exports what is visible without asking.
  input("xVis", "true", "change");
  click("xSvg");
  // Still two, one for Word and one for the refused SVG: the visible scope asked nothing.
  EXPECT_EQ(fake.confirms.size(), 2u);
  EXPECT_FALSE(S.overlay.modalOpen);
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_TRUE(toasted("SVG exportado."));
}

TEST_F(ExportTest, EmptyScopeGivesTheFrameWithoutLegend) {
  // With nothing to draw the picture keeps its minimum width of 760 and a drawing area of 300. The
  // height is 76 + 300 + 44 = 420, with no legend term.
  const SvgPic pic = buildSVG(false);
  EXPECT_EQ(pic.W, 760);
  EXPECT_EQ(pic.H, 76 + 300 + 44);
  EXPECT_TRUE(pic.svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/"
                                  "xlink\" width=\"760\" height=\"420\" viewBox=\"0 0 760 420\">"));
  EXPECT_NE(pic.svg.find(">Caso</text>"), std::string::npos);
  EXPECT_NE(pic.svg.find(">Mapa de vínculos · 0 entidades · 0 vínculos · gerado em 31/12/2025</text>"),
            std::string::npos);
  EXPECT_NE(pic.svg.find("não constitui, por si, prova de autoria, vínculo ou ilicitude.</text>"), std::string::npos);
  EXPECT_EQ(pic.svg.find("LEGENDA"), std::string::npos);
}

TEST_F(ExportTest, LegendRowsFollowTheWidth) {
  // Five items (three types, two grades) on a narrow map: three a row.
  const auto a = ent("pessoa", 0, 0), b = ent("empresa", 100, 0), c = ent("conta", 200, 0);
  makeLink(a, b, "outro", [](Link& l) { l.g = "poss"; });
  makeLink(b, c);
  renderAll();
  SvgPic pic = buildSVG(true);
  // Measured before c is moved, and still usable afterwards because only the heights are read and
  // the move changes x alone.
  const Box box = *bounds({a, b, c});
  EXPECT_EQ(pic.W, 760);
  // Five items at three a row need two rows, so the legend adds 2 × 24 + 30 = 78. In the wide case
  // below one row is enough and it adds 24 + 30 = 54.
  EXPECT_EQ(pic.H, 76 + (box.y2 - box.y1) + 2 * 24 + 30 + 44);
  EXPECT_NE(pic.svg.find(">Pessoa</text>"), std::string::npos);
  EXPECT_NE(pic.svg.find(">Possível</text>"), std::string::npos);

  // Spread wide, one row holds them all.
  S.P->ents.find(c)->x = 3000;
  renderAll();
  pic = buildSVG(true);
  EXPECT_GT(pic.W, 3000);
  EXPECT_EQ(pic.H, 76 + (box.y2 - box.y1) + 24 + 30 + 44);
}

TEST_F(ExportTest, PngScaleStaysWithinPixelsAndSides) {
  // At the 2.5 asked this map would be 10000 × 7500, or 75 million pixels; at 2.0 it is 8000 ×
  // 6000, or 48 million. The third case has few pixels, but 20000 × 0.75 gives a side of 15000.
  EXPECT_EQ(pngScale(4000, 3000, 2.5), 2.0);
  EXPECT_EQ(pngScale(760, 420, 2.5), 2.5);
  EXPECT_EQ(pngScale(20000, 300, 2.5), 0.75);  // the side, not the pixels
  for (auto [W, H] : {std::pair{100000.0, 400.0}, {40000.0, 40000.0}, {30000.0, 9000.0}}) {
    const double s = pngScale(W, H, 2.5);
    // The limits apply to whole pixels, so the sides are rounded half up first; a scale that fits
    // only before rounding would fail here.
    const double w = std::floor(W * s + 0.5), h = std::floor(H * s + 0.5);
    EXPECT_LT(s, 0.5) << W << "x" << H;
    EXPECT_LE(w * h, kPngMaxPixels);
    EXPECT_LE(std::max(w, h), kPngMaxSide);
    // and not much smaller than that
    EXPECT_TRUE((w + 2) * (h + 2) > kPngMaxPixels || std::max(w, h) + 2 > kPngMaxSide);
  }
}

TEST_F(ExportTest, PngAtTheScaleChosenOrAReducedOneOrAFailure) {
  ent("pessoa", 0, 0, "Ana");
  exportPNG(true);
  fake.settle();
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_EQ(fake.downloads[0].mime, "image/png");
  // The stamp is local time: 31 December at 21:00 is the same instant as the 2026-01-01T00:00:00Z
  // in the docx test's core.xml, three hours behind UTC.
  EXPECT_EQ(fake.downloads[0].name, "CASO_20251231_2100.png");
  EXPECT_EQ(fake.pngAsks.back().w, 1900);  // 760 × 2.5
  EXPECT_TRUE(toasted("PNG exportado."));

  // A row of 300 entities 100,000 units wide.
  row(300, 100000.0 / 299);
  // Called directly, not through the dialog, so this large whole-project export asks no question.
  exportPNG(false);
  fake.settle();
  EXPECT_EQ(fake.downloads.size(), 2u);
  EXPECT_LE(fake.pngAsks.back().w, kPngMaxSide);
  EXPECT_TRUE(toasted("PNG exportado em escala reduzida (mapa muito grande). Para ampliar sem perder nitidez, use "
                      "SVG."));

  const Vis before = S.vis;
  for (std::string kind : {"canvas", "load"}) {
    // The kind is captured by value because the handler stays installed after this pass of the
    // loop has ended.
    fake.onSvgToPng = [kind](std::string_view, int, int) { return Reply{false, {}, kind}; };
    exportPNG(false);
    fake.settle();
    // The "canvas" failure quotes the size that was refused, taken here from the last request;
    // "load" has a fixed text.
    const std::string message =
        kind == "load" ? "Falha na exportação: Falha ao desenhar a imagem"
                       : "Falha na exportação: o navegador não conseguiu criar uma imagem de " +
                             fmtNum(fake.pngAsks.back().w) + " × " + fmtNum(fake.pngAsks.back().h) + " pixels.";
    // Still the two earlier files: a failure downloads nothing, and its message goes to the error
    // log as well as the toast.
    EXPECT_EQ(fake.downloads.size(), 2u);
    EXPECT_TRUE(toasted(message)) << toastText();
    EXPECT_EQ(fake.errors.back(), message);
  }
  EXPECT_TRUE(S.vis.E == before.E && S.vis.L == before.L);
}

TEST_F(ExportTest, StandaloneSvgHoldsOnlyXmlLegalTextAndInsidePhotos) {
  // Used both as an entity label and as the project name, so the text passes through more than one
  // place in the SVG. It mixes markup, a control character, a lone surrogate and U+FFFF.
  const std::string hostile = std::string("A\x01<b>&\"]]>\xED\xA0\x80\xEF\xBF\xBF\v", 17);
  ent("pessoa", 0, 0, hostile);
  makeEnt("pessoa", "Foto", {}, [](Entity& e) {
    e.x = 100;
    e.y = 0;
    e.photo = "data:image/jpeg;base64,AAAA";
  });
  makeEnt("pessoa", "Fora", {}, [](Entity& e) {
    e.x = 200;
    e.y = 0;
    e.photo = "https://exemplo.com/x.jpg";
  });
  S.P->name = hostile;
  renderAll();
  const SvgPic pic = buildSVG(false);
  std::vector<std::string> problems;
  test::XmlDoc doc = test::parseXml(pic.svg, "mapa.svg", problems);
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(pic.svg.find('\x01'), std::string::npos);
  // The markup is escaped and the surrogate's three bytes become three U+FFFD; \x01, U+FFFF and
  // the vertical tab leave nothing behind.
  EXPECT_NE(pic.svg.find(">A&lt;b&gt;&amp;&quot;]]&gt;\uFFFD\uFFFD\uFFFD</text>"), std::string::npos);
  EXPECT_NE(pic.svg.find("xlink:href=\"data:image/jpeg;base64,AAAA\""), std::string::npos);
  EXPECT_EQ(pic.svg.find("exemplo.com"), std::string::npos);
  // Three entities but one image: only the photo stored as a data URI is drawn. A remote address
  // would make the file depend on the network.
  EXPECT_EQ(occurrences(pic.svg, "<image "), 1u);
}

TEST_F(ExportTest, EntityCsvAnonymised) {
  const auto a = ent("pessoa", 0, 0, "Ana");
  Entity& e = *S.P->ents.find(a);
  e.f.set("cpf", "52998224725");
  e.f.set("pep", "sim");
  e.src = "Ofício 1";
  e.note = "nota";
  exportCSV('E', true);
  ASSERT_EQ(fake.downloads.size(), 1u);
  EXPECT_EQ(fake.downloads[0].name, "CASO_entidades_20251231_2100.csv");
  EXPECT_TRUE(toasted("CSV exportado."));
  auto rows = csv(fake.downloads[0]);
  EXPECT_EQ(rows[0].back(), "PageRank");
  // A single entity without links has zero counts and holds the entire PageRank, 1.
  EXPECT_EQ(rows[1], (CsvRow{e.code, "Pessoa", "Ana", entSub(e), "CPF: 52998224725 | PEP citado: Sim", "0", "0", "0",
                             "Ofício 1", "nota", "0", "0", "0,000000", "1,000000"}));
  S.anon = true;
  exportCSV('E', true);
  rows = csv(fake.downloads.back());
  // Anonymising puts the code where the name was, empties the subtitle and replaces data, source
  // and note with "[omitido]". The type, counts and scores stay, so the table can still be
  // analysed.
  EXPECT_EQ(rows[1], (CsvRow{e.code, "Pessoa", e.code, "", "[omitido]", "0", "0", "0", "[omitido]",
                             "[omitido]", "0", "0", "0,000000", "1,000000"}));
}

TEST_F(ExportTest, LinkAndLineCsvReadTheLines) {
  const auto a = ent("pessoa", 0, 0, "Ana"), b = ent("empresa", 200, 0, "Beta");
  // Without lines the export stops at a message, with no file holding just a header.
  exportCSV('T', true);
  EXPECT_TRUE(fake.downloads.empty());
  EXPECT_TRUE(toasted("Não há lançamentos importados no recorte."));

  makeLink(a, b, "pix", [](Link& l) {
    // The link is made from a to b but its arrow points back, so the origin columns must follow
    // the arrow and not the order of the ends.
    l.arrow = "back";
    // Four lines cover the three kinds of dp and its absence, plus a period, an impossible date
    // and a missing one. Their values add up to 100 + 23.5 + 1 + 2 = 126.5.
    l.tx = {TxLine{.d = "2024-02-01", .dp = "op", .v = 100, .h = "extrato"},
            TxLine{.d = "2024-03-01", .d2 = "2024-03-31", .dp = "trecho", .v = 23.5, .n = 2},
            TxLine{.d = "31/02/2024", .dp = "com", .v = 1},
            TxLine{.v = 2}};
  });
  renderAll();
  exportCSV('L', true);
  auto rows = csv(fake.downloads.back());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][2], "←");
  EXPECT_EQ(rows[1][6], "126,5");  // the sum of the lines
  EXPECT_EQ(rows[1][8], "01/02/2024");

  exportCSV('T', true);
  EXPECT_EQ(fake.downloads.back().name, "CASO_lancamentos_20251231_2100.csv");
  rows = csv(fake.downloads.back());
  // One header row and one row for each of the four lines, in the order they were added.
  ASSERT_EQ(rows.size(), 5u);
  const std::string codeA = S.P->ents.find(a)->code, codeB = S.P->ents.find(b)->code;
  // Money runs b → a: origin first.
  EXPECT_EQ((CsvRow{rows[1][0], rows[1][1], rows[1][2], rows[1][3]}), (CsvRow{codeB, "Beta", codeA, "Ana"}));
  EXPECT_EQ(rows[1][7], "data da operação");
  EXPECT_EQ(rows[2][7], "período citado no trecho");
  EXPECT_EQ(rows[2][6], "31/03/2024");
  EXPECT_EQ(rows[3][7], "período da comunicação");
  EXPECT_EQ(rows[3][5], "31/02/2024");  // not a date: shown as stored
  // The last line has only a value: its kind of date stays blank, while column 8 says "não
  // informado".
  EXPECT_EQ(rows[4][7], "");
  EXPECT_EQ(rows[4][8], "não informado");
  EXPECT_EQ(rows[2][11], "2");
}

TEST_F(ExportTest, WholeProjectUnderAFilterExportsAllAndRestoresTheScreen) {
  const auto a = ent("pessoa", 0, 0), b = ent("empresa", 200, 0), c = ent("conta", 400, 0);
  // Keeps the id and not the reference, since adding more links may move the stored ones.
  const auto small = makeLink(a, b, "pix", [](Link& l) { l.val = 10; }).id;
  makeLink(b, c, "pix", [](Link& l) { l.val = 1000; });
  makeLink(c, c, "outro");  // to itself: never drawn
  // The other end names no entity in the project, so this link cannot be drawn either.
  makeLink(a, "sumida", "outro");
  S.ui.widthByVal = true;
  S.filters.types.erase("conta");
  renderAll();
  // Hiding the account type takes b → c off the screen. The small link is then the only one left
  // and also the largest in view.
  ASSERT_EQ(S.vis.L.size(), 1u);
  const Vis before = S.vis;
  const double maxv = MAXV;

  exportCSV('E', false);
  // A header and three entities: the hidden account is included although the filter is still on.
  EXPECT_EQ(csv(fake.downloads.back()).size(), 4u);
  const SvgPic pic = buildSVG(false);
  // The small link is sized against the whole project's largest value.
  const Link& l = *S.P->links.find(small);
  // Against the largest value of the whole project, 1000, the width is 1.5 + 6 × √(10 ÷ 1000) =
  // 2.1. Against the filtered view it would be 7.5.
  EXPECT_NE(pic.svg.find("stroke-width:" + [&] {
    std::string w;
    fixedTo(w, 1.5 + 6 * std::sqrt(10.0 / 1000), 2);
    return w;
  }()), std::string::npos);
  // Two of the four links are drawn; the self-link and the one with a missing end are left out,
  // and the printed count agrees.
  EXPECT_EQ(occurrences(pic.svg, "<g class=\"l\""), 2u);
  EXPECT_NE(pic.svg.find("3 entidades · 2 vínculos"), std::string::npos);
  EXPECT_EQ(S.vis.gen, before.gen);
  EXPECT_TRUE(S.vis.E == before.E && S.vis.L == before.L);
  EXPECT_EQ(MAXV, maxv);
  // On screen the link is again the largest, so √(10 ÷ 10) gives the full 7.5. This shows that
  // MAXV was really restored and used.
  EXPECT_EQ(linkW(l), 1.5 + 6);

  // The scope must also be undone when the callback throws, otherwise the screen would go on
  // showing entities that the filter hides.
  EXPECT_THROW(withScope(false, [](const Ids&, const Ids&) { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_TRUE(S.vis.E == before.E && S.vis.L == before.L);
  EXPECT_EQ(MAXV, maxv);
  EXPECT_EQ(S.filters.types.count("conta"), 0u);
}

TEST_F(ExportTest, WordReportOfTheMap) {
  const auto a = ent("pessoa", 0, 0, "José da Silva"), b = ent("empresa", 200, 0, "Beta Ltda");
  S.P->name = "Operação Ágata";
  S.P->ents.find(a)->f.set("pep", "sim");
  makeLink(a, b, "pix", [](Link& l) {
    l.arrow = "fwd";
    l.g = "pend";
    l.val = 1234.56;
    l.note = "checar";
  });
  renderAll();
  exportDOCX(true);
  fake.settle();
  ASSERT_EQ(fake.downloads.size(), 1u);
  const auto& d = fake.downloads[0];
  EXPECT_EQ(d.name, "OPERACAO_AGATA_relatorio_20251231_2100.docx");
  EXPECT_EQ(d.mime, kDocxMime);
  EXPECT_TRUE(toasted("Relatório Word exportado."));
  EXPECT_EQ(test::checkDocx(d.bytes), std::vector<std::string>{});
  std::vector<std::string> problems;
  const auto parts = test::unzipAll(d.bytes, problems);
  std::vector<std::string> names;
  for (const auto& [name, data] : parts) names.push_back(name);
  // The picture in the package must be exactly the one the host returned, at twice the map's 760
  // units.
  EXPECT_EQ(parts.at("word/media/mapa.png"), test::solidPng(fake.pngAsks.back().w, fake.pngAsks.back().h));
  EXPECT_EQ(fake.pngAsks.back().w, 1520);  // scale 2
  const std::string& doc = parts.at("word/document.xml");
  // Texts from different sections, to show that each reached the document. The amount has a
  // no-break space after R$, so an ordinary space would not match. Neither entity nor the link has
  // a source, hence the two remarks on missing sources.
  for (const char* text : {"RELATÓRIO DE VÍNCULOS", "Operação Ágata", "Gerado em 31/12/2025 com a Corvela v1.9.8-beta",
                           "3. Entidades (2)", "4. Vínculos (1)", "José da Silva [", "R$\u00A01.234,56",
                           "Dados do RIF e cadastrais", "PEP citado: Sim", "): Pendente de confirmação.", " checar",
                           "• 1 vínculo(s) sem fonte indicada.", "• 2 entidade(s) sem fonte indicada.",
                           "Responsável pela elaboração: "})
    EXPECT_NE(doc.find(text), std::string::npos) << text;
  EXPECT_EQ(doc.find("Anexo"), std::string::npos);  // no lines, no annex
  // The request is at scale 2, so halving it gives back the map's own size before fitting it to
  // the page.
  const PicSize size = docxPicSize(fake.pngAsks.back().w / 2.0, fake.pngAsks.back().h / 2.0);
  EXPECT_EQ(size.tw, 9360);
  // The drawing uses EMU and the size is in twips, 635 EMU each: 9360 × 635 = 5943600.
  EXPECT_NE(doc.find("<wp:extent cx=\"" + std::to_string(9360 * 635) + "\" cy=\"" + std::to_string(size.th * 635)),
            std::string::npos);
}

TEST_F(ExportTest, WordPictureOfATallMapKeepsItsProportion) {
  // Full width would make this picture far too tall, so the height is held at 11500 and the width
  // shrinks with it. The last case is wide enough to keep 9360, and its height is half of that,
  // 4680.
  EXPECT_EQ(docxPicSize(760, 5000).th, 11500);
  EXPECT_EQ(docxPicSize(760, 5000).tw, 1748);  // 11500 × 760 ÷ 5000, rounded
  EXPECT_EQ(docxPicSize(1000, 500).th, 4680);
}

TEST_F(ExportTest, WordAnnexShowsTheFirst3000Lines) {
  const auto a = ent("pessoa", 0, 0), b = ent("empresa", 200, 0);
  makeLink(a, b, "pix", [](Link& l) {
    l.arrow = "fwd";
    // Every other line has no date, so the annex also has to cope with undated ones.
    for (int i = 0; i < 3500; ++i) l.tx.push_back(TxLine{.d = i % 2 ? std::optional<std::string>("2024-01-02") : std::nullopt, .v = 1.0 * i});
  });
  renderAll();
  exportDOCX(true);
  fake.settle();
  ASSERT_EQ(fake.downloads.size(), 1u);
  const std::string doc = docPart(fake.downloads[0].bytes);
  // The heading gives the total as well as the number shown, so a reader knows that 500 lines were
  // left out.
  const std::size_t annex = doc.find("Anexo — Lançamentos importados (3.500, exibidos 3.000)");
  ASSERT_NE(annex, std::string::npos);
  // Counting starts at the annex heading so that rows of earlier tables do not enter the sum.
  EXPECT_EQ(occurrences(doc.substr(annex), "<w:tr>"), 1 + 3000u);  // the header row and the lines
  EXPECT_EQ(test::checkDocx(fake.downloads[0].bytes), std::vector<std::string>{});
}

TEST_F(ExportTest, WordTextAndPictureComeFromOneState) {
  ent("pessoa", 0, 0, "Ana");
  // Only requests the picture; the download waits for settle(). Text, picture and file name must
  // therefore be fixed at this call, or the edits below would leak into a report whose picture
  // shows the older map.
  exportDOCX(true);
  // Before the picture arrives, the map changes.
  S.P->name = "Outro caso";
  ent("pessoa", 100, 0, "Bruno");
  fake.settle();
  ASSERT_EQ(fake.downloads.size(), 1u);
  const std::string doc = docPart(fake.downloads[0].bytes);
  EXPECT_NE(doc.find(">Caso<"), std::string::npos);
  EXPECT_EQ(doc.find("Outro caso"), std::string::npos);
  EXPECT_EQ(doc.find("Bruno"), std::string::npos);
  EXPECT_EQ(fake.downloads[0].name, "CASO_relatorio_20251231_2100.docx");
}

TEST_F(ExportTest, WordReportOfHostileAndAnonymisedContentStillOpens) {
  const std::string hostile = std::string("<&]]>\"\x02\xED\xA0\x80\xEF\xBF\xBE'", 14);
  // The same text goes into names, note, source and a line's history, since each reaches the
  // document by its own route. The very long note checks that size alone does not spoil the
  // package.
  const auto a = ent("pessoa", 0, 0, hostile);
  S.P->ents.find(a)->note = std::string(100000, 'n');
  // Nothing in this name can be used in a file name, so "mapa" takes its place.
  S.P->name = "***";
  const auto b = ent("empresa", 100, 0, hostile);
  makeLink(a, b, "pix", [&](Link& l) {
    l.g = "coinc";
    l.note = hostile;
    l.src = hostile;
    // Not a date, so it must be printed as stored and never computed with, which would show up as
    // NaN.
    l.tx = {TxLine{.d = "nunca", .v = 5, .h = hostile}};
  });
  // A link from an entity to itself, which the report has to handle even though the map does not
  // draw it.
  makeLink(a, a, "outro");
  renderAll();
  for (bool anon : {false, true}) {
    S.anon = anon;
    exportDOCX(false);
    fake.settle();
    const auto& d = fake.downloads.back();
    EXPECT_EQ(d.name, "mapa_relatorio_20251231_2100.docx");
    EXPECT_EQ(test::checkDocx(d.bytes), std::vector<std::string>{}) << anon;
    const std::string doc = docPart(d.bytes);
    // Holds in both passes: anonymising does not remove the stored date text.
    EXPECT_NE(doc.find(">nunca<"), std::string::npos);
    EXPECT_EQ(doc.find("NaN"), std::string::npos);
    EXPECT_EQ(doc.find('\x02'), std::string::npos);
  }
  // The last download is the anonymised one. The plain report would contain this escaped piece of
  // the name.
  EXPECT_EQ(docPart(fake.downloads.back().bytes).find("&lt;&amp;]]&gt;"), std::string::npos);  // codes only
}

TEST_F(ExportTest, WordReportFailsWithoutAPicture) {
  ent("pessoa", 0, 0);
  fake.onSvgToPng = [](std::string_view, int, int) { return Reply{false, {}, "load"}; };
  exportDOCX(true);
  fake.settle();
  // No report is saved without its picture, and the message is the same one the PNG export gives
  // for this failure.
  EXPECT_TRUE(fake.downloads.empty());
  EXPECT_TRUE(toasted("Falha na exportação: Falha ao desenhar a imagem"));
}

}  // namespace
}  // namespace cv
