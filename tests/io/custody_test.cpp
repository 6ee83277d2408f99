// The chain of custody: the SHA-256 service, the log an import writes, the
// provenance of what it makes, and where both are shown (inspector, the
// analysis tab's card and its CSV, the map's Word report).
#include "core/custody.hpp"

#include <gtest/gtest.h>

#include "core/selection.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "io/csv.hpp"
#include "io/custodyannex.hpp"
#include "io/export.hpp"
#include "io/files.hpp"
#include "io/graphfile.hpp"
#include "io/mapreport.hpp"
#include "io/projectfile.hpp"
#include "io/tableimport.hpp"
#include "io/tree.hpp"
#include "layout/analysis.hpp"
#include "ui/map_fixture.hpp"

namespace cv {
namespace {

constexpr std::string_view kHead = "Data;Remetente;CPF/CNPJ remetente;Favorecido;CPF/CNPJ favorecido;Valor\n";
const std::string kStatement = std::string(kHead) +
                               "05/03/2025;Ana;529.982.247-25;Alfa Ltda;11.222.333/0001-81;1.234,56\n"
                               "06/03/2025;Ana;529.982.247-25;Alfa Ltda;11.222.333/0001-81;50,00\n";

struct CustodyTest : MapTest {
  // The bytes as the import dialogs receive them: hashed by the host.
  Received received(std::string name, std::string_view bytes) {
    Received got;
    receive(std::move(name), bytes, [&](Received r) { got = std::move(r); });
    fake.settle();
    return got;
  }
  TStats importCsv(const std::string& name, const std::string& csv, std::string src = "Extrato, fls. 3") {
    TableOpts o;
    auto rows = rowsOfCsv(parseCSV(csv));
    chooseMode(rows, o);
    o.src = std::move(src);
    return doImport(interpret(rows, o), o, received(name, csv)).value();
  }
  Entity& named(std::string_view label) {
    for (Entity* e : ents())
      if (e->label == label) return *e;
    throw std::runtime_error("no entity " + std::string(label));
  }
  Link& only() { return S.P->links.at(0); }
  std::string sha(std::string_view bytes) { return received("x", bytes).sha; }
};

TEST_F(CustodyTest, HashServiceGivesThePublishedVectors) {
  struct Case {
    std::string in, hex;
  };
  const Case cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    const Received r = received("f", c.in);
    EXPECT_EQ(r.sha, c.hex) << c.in.size();
    EXPECT_EQ(r.size, static_cast<double>(c.in.size()));
  }
  // Without Web Crypto the file is still received, with no hash to claim.
  fake.cryptoOff = true;
  EXPECT_EQ(received("f", "abc").sha, "");
}

TEST_F(CustodyTest, TableImportLogsStampsAndTellsAReimport) {
  const std::string hash = sha(kStatement);
  importCsv("extrato.csv", kStatement);
  ASSERT_EQ(S.P->cust.size(), 1u);
  const CustEntry& c = S.P->cust[0];
  EXPECT_EQ(c.id, "c1");
  EXPECT_EQ(c.k, "tabela");
  EXPECT_EQ(c.nome, "extrato.csv");
  EXPECT_EQ(c.tam, static_cast<double>(kStatement.size()));
  EXPECT_EQ(c.sha, hash);
  EXPECT_EQ(c.utc, "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(c.loc, "31/12/2025 21:00:00");
  EXPECT_EQ(c.ver, VERSION);
  EXPECT_EQ(c.fls, "Extrato, fls. 3");
  EXPECT_EQ((std::vector<double>{c.en, c.ee, c.vl, c.ln, c.rp}), (std::vector<double>{2, 0, 1, 2, 0}));
  EXPECT_FALSE(c.dup);
  for (Entity* e : ents()) EXPECT_EQ(e->org, "c1") << e->label;
  EXPECT_EQ(only().org, "c1");
  for (const TxLine& t : only().tx) EXPECT_EQ(t.org, "c1");

  // The same file again: an entry that says so, and that nothing was added.
  importCsv("extrato (1).csv", kStatement);
  ASSERT_EQ(S.P->cust.size(), 2u);
  const CustEntry& again = S.P->cust[1];
  EXPECT_EQ(again.dup, std::optional<std::string>("c1"));
  EXPECT_EQ((std::vector<double>{again.en, again.ee, again.vl, again.ln, again.rp}),
            (std::vector<double>{0, 0, 0, 0, 2}));
  EXPECT_EQ(only().org, "c1");

  // A file that enriches: one more line on the link, a new counterpart; the
  // entities it met carry both files, the old lines only their own.
  const std::string more = std::string(kHead) +
                           "07/03/2025;Ana;529.982.247-25;Alfa Ltda;11.222.333/0001-81;10,00\n"
                           "07/03/2025;Ana;529.982.247-25;Bia;;20,00\n";
  const std::string before = saveProject(*S.P);
  importCsv("extrato2.csv", more);
  const CustEntry& third = S.P->cust[2];
  EXPECT_EQ(third.id, "c3");
  EXPECT_EQ((std::vector<double>{third.en, third.ee, third.vl, third.ln}), (std::vector<double>{1, 2, 1, 2}));
  EXPECT_EQ(named("Ana").org, "c1 c3");
  EXPECT_EQ(named("Bia").org, "c3");
  EXPECT_EQ(only().org, "c1 c3");
  ASSERT_EQ(only().tx.size(), 3u);
  EXPECT_EQ(only().tx[0].org, "c1");
  EXPECT_EQ(only().tx[2].org, "c3");

  // One undo step takes the entry away with everything the import made.
  undo();
  EXPECT_EQ(saveProject(*S.P), before);
  EXPECT_EQ(S.P->cust.size(), 2u);
}

TEST_F(CustodyTest, ProvenanceSurvivesSaveLoadAndMerge) {
  importCsv("a.csv", std::string(kHead) + "05/03/2025;Ana;;Alfa Ltda;;1,00\n");
  importCsv("b.csv", std::string(kHead) + "05/03/2025;Ana Souza;;Beta Ltda;;2,00\n");
  const std::string ana = named("Ana").id, souza = named("Ana Souza").id;
  mutate([&] { mergeInto(ana, {souza}); });
  EXPECT_EQ(E(ana)->org, "c1 c2");

  const std::string text = saveProject(*S.P);
  const Project back = *loadProject(text);
  EXPECT_EQ(saveProject(back), text);
  ASSERT_EQ(back.cust.size(), 2u);
  EXPECT_EQ(back.cust[1].nome, "b.csv");
  EXPECT_EQ(back.ents.find(ana)->org, "c1 c2");
  EXPECT_EQ(back.links.at(0).tx.at(0).org, "c1");

  // A file of an older version has no log and gets none; members of a later
  // one inside an entry are kept.
  const std::string old =
      "{\"id\":\"p\",\"name\":\"n\",\"created\":1,\"updated\":2,\"seq\":{},\"ents\":{},\"links\":{},"
      "\"view\":null,\"fmt\":\"corvela\",\"v\":1}";
  EXPECT_EQ(saveProject(*loadProject(old)), old);
  ent("pessoa", 0, 0, "Manual");
  EXPECT_EQ(saveProject(*S.P).find("\"org\":\"\""), std::string::npos);
  const std::string later =
      "{\"id\":\"p\",\"cust\":[{\"id\":\"c1\",\"k\":\"ia\",\"nome\":\"x\",\"shaResp\":\"ab\"}],\"fmt\":\"corvela\"}";
  const Project l = *loadProject(later);
  EXPECT_EQ(l.cust.at(0).k, "ia");
  EXPECT_NE(saveProject(l).find("\"shaResp\":\"ab\""), std::string::npos);
}

TEST_F(CustodyTest, InspectorShowsWhereAnItemCameFrom) {
  const std::string hash = sha(kStatement);
  importCsv("extrato.csv", kStatement);
  const std::string hand = ent("pessoa", 0, 0, "Manual");
  const std::string origin = "Origem: extrato.csv (SHA-256 " + hash.substr(0, 12) + "…), importado em 31/12/2025 21:00:00";
  const std::string withTip = "title=\"SHA-256 " + hash + "\">" + origin + "</div>";
  select({"e:" + named("Ana").id});
  renderAll();
  EXPECT_NE(fake.html["pInsp"].find(withTip), std::string::npos);
  select({"l:" + only().id});
  renderAll();
  // The link and each of its two lines.
  std::size_t shown = 0;
  for (std::size_t at = 0; (at = fake.html["pInsp"].find(withTip, at)) != std::string::npos; ++at) ++shown;
  EXPECT_EQ(shown, 3u);
  select({"e:" + hand});
  renderAll();
  EXPECT_NE(fake.html["pInsp"].find(">Inserido manualmente</div>"), std::string::npos);
}

TEST_F(CustodyTest, SourcesCardSelectsWhatAFileGaveAndDownloadsTheLog) {
  click("ptab", "anal");
  EXPECT_NE(fake.html["pAnal"].find("Nenhum arquivo importado neste projeto."), std::string::npos);
  const std::string hash = sha(kStatement);
  importCsv("extrato.csv", kStatement);
  ent("pessoa", 0, 0, "Manual");
  const std::string& card = fake.html["pAnal"];
  EXPECT_NE(card.find("<td>extrato.csv</td><td>tabela</td><td>31/12/2025 21:00:00</td><td><code>" +
                      hash.substr(0, 12) + "…</code></td><td>2 entidades novas, 0 existentes, 1 vínculo, 2 "
                                           "lançamentos</td>"),
            std::string::npos);
  click("aCust", "c1");
  EXPECT_EQ(S.sel, (IdSet{"e:" + named("Ana").id, "e:" + named("Alfa Ltda").id, "l:" + only().id}));

  click("", "", "aCustCsv");
  ASSERT_EQ(fake.downloads.size(), 1u);
  const auto rows = parseCSV(fake.downloads[0].bytes.substr(3));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][4], "SHA-256");
  EXPECT_EQ(rows[1], (CsvRow{"c1", "tabela", "extrato.csv", std::to_string(kStatement.size()), hash,
                            "2026-01-01T00:00:00.000Z", "31/12/2025 21:00:00", VERSION, "Extrato, fls. 3", "2", "0", "1",
                            "2", "0", ""}));
}

TEST_F(CustodyTest, GraphTreeAndProjectFilesAreLogged) {
  const std::string graph =
      "<graphml><graph edgedefault=\"directed\"><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" "
      "target=\"b\"/></graph></graphml>";
  importGraph(readGraphML(graph), received("rede.graphml", graph));
  ASSERT_EQ(S.P->cust.size(), 1u);
  EXPECT_EQ(S.P->cust[0].k, "grafo");
  EXPECT_EQ((std::vector<double>{S.P->cust[0].en, S.P->cust[0].vl}), (std::vector<double>{2, 1}));
  EXPECT_EQ(only().org, "c1");
  undo();
  EXPECT_TRUE(S.P->cust.empty());

  // A tree becomes a project of its own, its file the first entry.
  importTreeObj(treeFromText("Caso\n  Ana\n  Bia\n"), received("caso.md", "Caso\n  Ana\n  Bia\n"));
  fake.settle();
  ASSERT_EQ(S.P->cust.size(), 1u);
  EXPECT_EQ(S.P->cust[0].k, "arvore");
  EXPECT_EQ(S.P->cust[0].nome, "caso.md");
  EXPECT_EQ((std::vector<double>{S.P->cust[0].en, S.P->cust[0].vl}), (std::vector<double>{3, 2}));
  EXPECT_EQ(named("Bia").org, "c1");

  // A project file brings its log along and adds its own entry; what it holds
  // carries both, a hand-made item the file's alone.
  S.P->name = "Exportado";
  ent("pessoa", 0, 0, "Manual");
  const std::string file = saveProject(*S.P);
  importProjectText(file, received("caso.corvela", file));
  fake.settle();
  EXPECT_EQ(S.P->name, "Exportado (importado)");
  ASSERT_EQ(S.P->cust.size(), 2u);
  EXPECT_EQ(S.P->cust[1].k, "projeto");
  EXPECT_EQ(S.P->cust[1].en, 4);
  EXPECT_EQ(named("Bia").org, "c1 c2");
  EXPECT_EQ(named("Manual").org, "c2");
  // Opened by a tool rather than imported: no entry.
  importProjectText(file);
  fake.settle();
  EXPECT_EQ(S.P->cust.size(), 1u);
}

TEST_F(CustodyTest, MapReportAnnexNamesTheFilesThatFedItAndNoOther) {
  const std::string a = std::string(kHead) + "05/03/2025;Ana;;Alfa Ltda;;1,00\n";
  const std::string b = std::string(kHead) + "05/03/2025;Caio;;Beta Ltda;;2,00\n";
  importCsv("extrato_529.982.247-25.csv", a);
  importCsv("b.csv", b);
  const Ids E{named("Ana").id, named("Alfa Ltda").id}, L{S.P->links.at(0).id};
  std::string body = mapReportBody(E, L, false, {100, 100});
  EXPECT_NE(body.find("Cadeia de custódia dos dados"), std::string::npos);
  EXPECT_NE(body.find(sha(a)), std::string::npos);
  EXPECT_EQ(body.find(sha(b)), std::string::npos);
  EXPECT_NE(body.find("extrato_529.982.247-25.csv"), std::string::npos);
  EXPECT_NE(body.find("Corvela v" + std::string(VERSION) + ". Relatório gerado em 31/12/2025 21:00:00."),
            std::string::npos);
  // Anonymised: hashes stay, a name holding a CPF does not.
  S.anon = true;
  body = mapReportBody(E, L, false, {100, 100});
  EXPECT_NE(body.find(sha(a)), std::string::npos);
  EXPECT_EQ(body.find("529"), std::string::npos);
  EXPECT_NE(body.find("[omitido]"), std::string::npos);
  EXPECT_EQ(annexFileName("extrato_2025-03.csv"), "extrato_2025-03.csv");
  // Hand-made items only: the annex says so.
  S.anon = false;
  const std::string hand = ent("pessoa", 0, 0, "Manual");
  EXPECT_NE(mapReportBody({hand}, {}, false, {100, 100}).find("Nenhum dado deste relatório veio de arquivo importado"),
            std::string::npos);
}

}  // namespace
}  // namespace cv
