// The maintenance dialog on the page: the diagnosis and its texts, cleaning,
// deleting stored projects, the two resets, and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/prefs.hpp"
#include "core/save.hpp"
#include "core/undo.hpp"
#include "maint/maint.hpp"
#include "ui/map_fixture.hpp"
#include "ui/projects.hpp"

namespace cv {
namespace {

// Import summaries as the RIF import keeps them.
std::shared_ptr<const std::string> reports(int n) {
  // For n = 2 this gives [{"rif":"1"},{"rif":"2"}], and for 0 an empty array. The number tells the
  // reports apart, so a test can check that the last one was kept.
  std::string s = "[";
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::string("{\"rif\":\"") + std::to_string(i) + "\"}";
  return std::make_shared<const std::string>(s + "]");
}

// Counts opening braces instead of parsing, which holds because each report made above is one flat
// object. A project without reports counts as 0.
std::size_t reportCount(const Project& p) {
  if (!p.rifReports) return 0;
  return std::count(p.rifReports->begin(), p.rifReports->end(), '{');
}

// Drives the dialog through page events and reads back the HTML it drew. The host is a parameter
// so that slow and failing hosts can reuse the same helpers; because the base class then depends
// on H, its members must be named with using before they can be called plainly.
template <class H>
struct MaintOn : MapTestOn<H> {
  using MapTestOn<H>::fake;
  using MapTestOn<H>::send;
  using MapTestOn<H>::click;

  // The base goes first, as it prepares the host and the open project. The extra key lets tests
  // tell a reset, which must keep it, from erasing everything.
  void SetUp() override {
    MapTestOn<H>::SetUp();
    fake.local["cv.ai"] = "{\"prov\":\"x\"}";
  }
  // Returns with the diagnosis already drawn, so callers can read the card at once. Tests that
  // need the waiting state dispatch the click themselves.
  void openDlg() {
    Event ev;
    ev.type = "click";
    ev.target = "btnMaint";
    send(ev);
  }
  std::string card() { return fake.html["mcard"]; }
  // Sets a box to the given state instead of toggling it, so the default doesn't matter. k carries
  // the project id for the boxes of the project list.
  void tick(const std::string& b, bool on, const std::string& k = {}) {
    Event ev;
    ev.type = "change";
    ev.b = b;
    ev.k = k;
    ev.value = on ? "true" : "false";
    send(ev);
  }
  // Stands for the whole content of the field, not for added letters. It has to come before the
  // click on dlgYes that reads it.
  void type(const std::string& text) {
    Event ev;
    ev.type = "input";
    ev.b = "prompt";
    ev.value = text;
    send(ev);
  }
  // Another stored project, not open.
  void storeProject(const std::string& id, const std::string& name, int nReports = 0, int nEnts = 0) {
    // Writes both the stored record and its entry in S.list, as the dialog and the project list
    // must agree on what exists. The bare entities serve to make the record larger.
    Project p = newProject(name);
    p.id = id;
    for (int i = 0; i < nEnts; ++i) {
      Entity e;
      e.id = id + std::to_string(i);
      p.ents.insert(e.id, e);
    }
    if (nReports) p.rifReports = reports(nReports);
    fake.store[id] = saveProject(p);
    S.list.push_back(projMeta(p));
  }
  // The page reloads: its unload handler runs first.
  void reloadNow() {
    // The fake host only counts reload requests, so a test plays the unload itself. This matters
    // after a reset: whatever the handler still writes lands in the store before the checks look
    // at it.
    onUnload();
    fake.settle();
  }
  bool shows(std::string_view text) { return card().find(text) != std::string::npos; }
};
using MaintTest = MaintOn<FakeHost>;

TEST(MaintFormat, BytesAndGrades) {
  // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in KB
  // and shows as 1024,0. An unknown size is a dash, distinct from 0 B.
  const std::pair<std::optional<double>, const char*> bytes[] = {
      {std::nullopt, "—"}, {0, "0 B"}, {1023, "1023 B"}, {1024, "1,0 KB"}, {1572864, "1,5 MB"}, {1048575, "1024,0 KB"}};
  for (const auto& [n, want] : bytes) EXPECT_EQ(fmtBytes(n), want);
  // Each limit belongs to the slower grade: 250 is already "Adequado" and 900 already "Lento".
  const std::pair<double, const char*> grades[] = {
      {0, "Rápido"}, {249, "Rápido"}, {250, "Adequado"}, {899.9, "Adequado"}, {900, "Lento"}};
  for (const auto& [ms, want] : grades) EXPECT_EQ(speedGrade(ms), want) << ms;
}

TEST_F(MaintTest, DiagnosisCountsBytesMarksTheOpenProjectAndFindsInconsistencies) {
  // Same number of entities and ids of equal length, so the two records differ by the one extra
  // byte of "ç". Counting characters instead of bytes would make them equal.
  storeProject("p2", "Maçã", 0, 40);
  storeProject("p3", "Macã", 0, 40);
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 100, 0);
  link(a, b);
  // Two kinds of orphan: lx points to an entity that doesn't exist, ly joins b to itself. The
  // sound link between a and b must not be counted.
  S.P->links.insert("lx", Link{.id = "lx", .a = a, .b = "nenhum"});
  S.P->links.insert("ly", Link{.id = "ly", .a = b, .b = b});
  S.P->ents.find(a)->y.reset();  // x set, y missing
  S.P->ents.find(b)->photo = "data:image/jpeg;base64,AAAA";
  save();  // pending: the diagnosis writes it first

  // The result comes through a callback, so the optional stays empty until the host has settled
  // and also shows if no answer ever came.
  std::optional<Diag> d;
  maintDiag([&](Diag r) { d = std::move(r); });
  fake.settle();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->projects.size(), 3u);
  EXPECT_EQ(d->projects[0].id, "p2");  // largest first: "ç" is two bytes
  EXPECT_EQ(d->projects[0].size, d->projects[1].size + 1);
  EXPECT_EQ(d->projects[1].id, "p3");
  EXPECT_EQ(d->projects[2].id, "p1");
  EXPECT_TRUE(d->projects[2].cur);
  EXPECT_FALSE(d->projects[0].cur);
  EXPECT_EQ(d->projects[2].size, fake.store.at("p1").size());  // the flushed record
  EXPECT_EQ(d->projects[2].ne, 2u);
  ASSERT_TRUE(d->open);
  EXPECT_EQ(d->open->orphans, 2u);
  EXPECT_EQ(d->open->badPos, 1u);
  EXPECT_EQ(d->open->photos, 1u);
  // The length of the whole data URL as stored: 23 characters of prefix plus 4 of content, not the
  // decoded image.
  EXPECT_EQ(d->open->photoBytes, 27u);
  ASSERT_TRUE(d->usage);
  EXPECT_EQ(*d->quota, 1e9);
  // The fake reports no memory figure unless a test sets one.
  EXPECT_FALSE(d->mem);
}

TEST_F(MaintTest, TheDialogShowsAnalysingThenTheDiagnosisAndSpeed) {
  const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 100, 0);
  mutate([&] { makeLink(a, b); });
  // Three times 1048576 bytes, shown below as 3,0 MB.
  fake.memory = 3 * 1048576;
  Event ev;
  ev.type = "click";
  ev.target = "btnMaint";
  // Dispatched without settling, so the card can be read while the diagnosis is still pending.
  dispatch(ev);
  EXPECT_TRUE(shows("<h2>Manutenção e desempenho</h2>"));
  EXPECT_TRUE(shows("Analisando…"));
  EXPECT_EQ(fake.attrs["mcard class"], "mcard wide");
  fake.settle();
  EXPECT_FALSE(shows("Analisando…"));
  // Sizes that depend on the length of the record are left out by ending a fragment before them.
  // The quota of 1e9 bytes reads 953,7 MB. Only the undo box starts ticked: the mutate above left
  // a step, while there are no reports and no inconsistencies. The clock stands still while the
  // dialog works, hence 0 ms twice.
  for (const char* text :
       {"<span>Espaço usado no navegador</span><span>", " de 953,7 MB disponíveis</span>",
        "<span>Projetos gravados</span><span>1 (", "<span>Histórico de desfazer</span><span>1 etapa(s), ",
        " na memória</span>", "<span>Memória em uso pelo app</span><span>3,0 MB</span>",
        "<span>Projeto aberto</span><span>2 entidades · 1 vínculos</span>",
        "<span>Relatórios de importação guardados</span><span>0 (0 B)</span>",
        "<span>Inconsistências</span><span>nenhuma</span>",
        "<span>Velocidade do projeto aberto</span><span><b style=\"color:var(--ok)\">Rápido</b> · somas 0 ms · "
        "desenho 0 ms</span>",
        "Limpeza (os dados das investigações e as funções do aplicativo não são afetados)",
        "data-b=\"mUndo\" checked>Liberar o histórico de desfazer desta sessão (",
        "data-b=\"mReports\">Manter só o último relatório de conferência de importação do projeto aberto (0 "
        "guardados)",
        "data-b=\"mRepair\">Reparar inconsistências (remover vínculos órfãos, corrigir posições inválidas)",
        "data-b=\"mPrefs\">Restaurar as preferências de tela e do Seguir o dinheiro ao padrão",
        "Projetos de teste ou antigos ocupam espaço. Exporte uma cópia antes de excluir (Exportar → Projeto).",
        "style=\"max-height:200px;flex-shrink:0\"", "data-k=\"p1\" disabled>Caso (aberto)</label>", "<td class=\"num\">",
        "data-act=\"mDelete\">Excluir projetos marcados</button>", "Rodar autoteste",
        "num projeto temporário na memória. Nenhum projeto seu é alterado.",
        "<p class=\"fine\">\"Redefinir o aplicativo\" restaura as preferências e limpa históricos e relatórios "
        "antigos de todos os projetos, sem apagar projetos nem funções. \"Apagar tudo\" remove todos os projetos "
        "deste computador.</p>",
        ">Fechar</button>"})
    EXPECT_TRUE(shows(text)) << text;
  EXPECT_FALSE(shows("O que mais pesa"));
}

// A slow map: each read of the clock moves it on.
struct SlowHost : FakeHost {
  // Milliseconds added per reading. At 0 the clock moves only when a test advances it.
  double step = 0;
  double now() override { return clock += step; }
};
using SlowMaint = MaintOn<SlowHost>;

TEST_F(SlowMaint, ASlowProjectIsGradedInItsColourWithTheAdvice) {
  // A single step of 130 or 460 would fall one grade short. The graded time must span more than
  // one: two steps give 260, past 250, and 920, past 900.
  const std::pair<double, const char*> cases[] = {{130, "--warn)\">Adequado"}, {460, "--danger)\">Lento"}};
  for (const auto& [step, want] : cases) {
    // The clock runs only while the dialog opens, so that the steps fall within its measurements
    // and not in the events around them.
    fake.step = step;
    openDlg();
    fake.step = 0;
    EXPECT_TRUE(shows(want)) << step;
    EXPECT_TRUE(shows("<p class=\"fine\">O que mais pesa é a quantidade de entidades e rótulos desenhados de uma "
                      "vez. Para ganhar velocidade: use <b>Mostrar só o caminho</b> no Seguir o dinheiro, trabalhe "
                      "com vizinhança ou filtros e mantenha um projeto por RIF ou investigação.</p>"));
    click("dlgNo");
  }
}

// A browser without an estimate, whose store can fail to read and delete.
struct FailingHost : FakeHost {
  // By default only the estimate fails; the store works until a test sets failAll or names ids in
  // failDelete. The failing calls borrow a plain read and replace its reply, so the error arrives
  // when the fake would answer a read and not by a route of its own.
  bool noEstimate = true, failAll = false;
  std::set<std::string> failDelete;
  void storageEstimate(Callback done) override {
    if (!noEstimate) return FakeHost::storageEstimate(std::move(done));
    FakeHost::dbGet("", [done](const Reply&) { done(Reply{false, {}, "indisponível"}); });
  }
  void dbAll(Callback done) override {
    if (!failAll) return FakeHost::dbAll(std::move(done));
    FakeHost::dbGet("", [done](const Reply&) { done(Reply{false, {}, "UnknownError"}); });
  }
  void dbDelete(std::string_view id, Callback done) override {
    // Only the named ids fail, which lets one batch of deletions succeed in part.
    if (!failDelete.count(std::string(id))) return FakeHost::dbDelete(id, std::move(done));
    FakeHost::dbGet("", [done](const Reply&) { done(Reply{false, {}, "QuotaExceededError"}); });
  }
};
using FailingMaint = MaintOn<FailingHost>;

TEST_F(FailingMaint, NoEstimateNoHeapAndAStoreThatCannotBeRead) {
  openDlg();
  // An unknown usage keeps its row with a dash, whereas an unknown memory figure drops the row
  // altogether.
  EXPECT_TRUE(shows("<span>Espaço usado no navegador</span><span>—</span>"));
  EXPECT_FALSE(shows("Memória em uso"));
  click("dlgNo");

  // A store that can't be read must still end the waiting state: the dialog is drawn with no
  // projects, and the reason goes to the toast.
  fake.failAll = true;
  openDlg();
  EXPECT_FALSE(shows("Analisando…"));
  EXPECT_TRUE(shows("<span>Projetos gravados</span><span>0 (0 B)</span>"));
  EXPECT_NE(toastText().find("Não foi possível ler os projetos gravados: UnknownError"), std::string::npos);
}

TEST_F(MaintTest, ClosingWhileAnalysingDrawsNothing) {
  Event ev;
  ev.type = "click";
  ev.target = "btnMaint";
  dispatch(ev);
  // The diagnosis is still under way here. Its late answer must find the dialog closed and leave
  // the card empty instead of drawing over the map.
  click("dlgNo");
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_EQ(card(), "");
}

// --- Cleaning -------------------------------------------------------------------

struct CleanCase {
  // The four flags say which boxes are ticked. The toast names the work done, in the order of the
  // boxes and joined by semicolons.
  const char* name;
  bool undo, reports, repair, prefs;
  const char* toast;
};

TEST_F(MaintTest, CleaningDoesWhatEachTickedBoxSays) {
  const CleanCase cases[] = {
      {"undo", true, false, false, false, "Feito: histórico liberado."},
      {"reports", false, true, false, false, "Feito: relatórios antigos removidos."},
      {"repair", false, false, true, false, "Feito: 2 inconsistência(s) reparada(s)."},
      {"prefs", false, false, false, true, "Feito: preferências restauradas (valem ao reabrir o aplicativo)."},
      {"all", true, true, true, true,
       "Feito: histórico liberado; relatórios antigos removidos; 2 inconsistência(s) reparada(s); preferências "
       "restauradas (valem ao reabrir o aplicativo)."},
      {"none", false, false, false, false, "Nada a limpar."},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh project, as cleaning changes it. The old state is torn down before
    // the host is replaced; the new host is assigned into the same object, so pointers to it stay
    // valid.
    TearDown();
    fake = FakeHost{};
    SetUp();
    const std::string a = ent("pessoa", 0, 0), b = ent("pessoa", 100, 0);
    // One mutate makes a single undo step and leaves three links, two of them orphans, and three
    // reports. Repairing must therefore leave one link, and trimming one report.
    mutate([&] {
      makeLink(a, b);
      S.P->links.insert("lx", Link{.id = "lx", .a = a, .b = "nenhum"});
      S.P->links.insert("ly", Link{.id = "ly", .a = b, .b = b});
      S.P->rifReports = reports(3);
    });
    S.ui.theme = "dark";
    S.ui.legend = false;
    // Writes the changed preferences out, so that their keys exist and their removal can be seen.
    saveUI();
    S.mf.hops = 5;
    saveMF();
    // Gives the pending save time to reach the store. Cases that clean nothing in the project
    // still read its stored record below.
    fake.advance(1000);

    openDlg();
    // The defaults: undo, reports and repair ticked, preferences not.
    EXPECT_TRUE(shows("data-b=\"mUndo\" checked"));
    EXPECT_TRUE(shows("data-b=\"mReports\" checked"));
    EXPECT_TRUE(shows("data-b=\"mRepair\" checked"));
    EXPECT_TRUE(shows("2 vínculo(s) órfão(s), 0 posição(ões) inválida(s)"));
    // Every box is set both ways, since three of them start ticked and would otherwise take part
    // in each case.
    tick("mUndo", c.undo);
    tick("mReports", c.reports);
    tick("mRepair", c.repair);
    tick("mPrefs", c.prefs);
    click("mClean");
    EXPECT_EQ(toastText(), "<span>" + std::string(c.toast) + "</span>");
    // Also shows that the other cleanings leave the history alone: neither trimming reports nor
    // repairing may empty it.
    EXPECT_EQ(S.undo.empty(), c.undo);
    // The stored record and the open project are both checked. Were only the store trimmed, the
    // next save would bring the old reports back.
    const auto stored = loadProject(fake.store.at("p1"));
    EXPECT_EQ(reportCount(*stored), c.reports ? 1u : 3u);
    EXPECT_EQ(reportCount(*S.P), c.reports ? 1u : 3u);
    EXPECT_EQ(stored->links.size(), c.repair ? 1u : 3u);
    EXPECT_EQ(fake.local.count("cv.mf"), c.prefs ? 0u : 1u);
    EXPECT_EQ(S.ui.theme.has_value(), !c.prefs);
    // 3 is the default number of hops.
    EXPECT_EQ(S.mf.hops, c.prefs ? 3 : 5);
    EXPECT_TRUE(fake.local.count("cv.ai"));
    EXPECT_TRUE(S.overlay.modalOpen);  // drawn again
    EXPECT_TRUE(shows("Limpar selecionados"));
    fake.advance(6000);
    EXPECT_TRUE(fake.attrs.count("toast hidden"));
  }
}

// Removing the stored keys is not enough. A later write stores the preferences held in memory as a
// whole, so these must go back to their defaults too, or the dark theme and the direction would
// return with it.
TEST_F(MaintTest, RestoredPreferencesStayRestoredAtTheNextPreferenceWrite) {
  S.ui.theme = "dark";
  S.ui.sideOff = true;
  saveUI();
  S.mf.dir = "in";
  saveMF();
  openDlg();
  tick("mUndo", false);
  tick("mPrefs", true);
  click("mClean");
  EXPECT_FALSE(fake.local.count("cv.ui"));
  // Opening a project stores "last"; a money option stores "cv.mf".
  storeProject("p2", "Outro");
  click("dlgNo");
  openProject("p2");
  fake.settle();
  saveMF();
  // Compared with a full set of defaults in which only "last" differs, so any old value that
  // survived makes the texts unequal.
  EXPECT_EQ(fake.local.at("cv.ui"), uiJson([] {
              UiPrefs d;
              d.last = "p2";
              return d;
            }()));
  EXPECT_EQ(fake.local.at("cv.mf"), mfJson(MF{}));
  EXPECT_FALSE(fake.attrs.count(" data-theme"));
}

TEST_F(MaintTest, OneStoredReportIsLeftAlone) {
  mutate([] { S.P->rifReports = reports(1); });
  fake.advance(1000);
  const std::string before = fake.store.at("p1");
  openDlg();
  // The fragment closes right after the box's name, with no "checked": a single report is nothing
  // to trim, so the box starts unticked.
  EXPECT_TRUE(shows("data-b=\"mReports\">Manter só o último relatório de conferência de importação do projeto "
                    "aberto (1 guardados)"));
  tick("mUndo", false);
  tick("mReports", true);
  click("mClean");
  // Ticking the box by hand must not count as work done, nor remove the one report.
  EXPECT_EQ(toastText(), "<span>Nada a limpar.</span>");
  EXPECT_EQ(*S.P->rifReports, *reports(1));
  EXPECT_EQ(reportCount(*loadProject(fake.store.at("p1"))), 1u);
}

// --- Deleting stored projects ---------------------------------------------------

TEST_F(MaintTest, DeletingMarkedProjectsAsksFirstAndKeepsTheOpenOne) {
  // The angle brackets in the name check that the question shows it as text and not as markup.
  storeProject("p2", "Velho <1>");
  storeProject("p3", "Teste");
  storeProject("p4", "Fica");
  openDlg();
  click("mDelete");
  EXPECT_EQ(toastText(), "<span>Marque os projetos a excluir.</span>");
  tick("mDel", true, "p2");
  tick("mDel", true, "p3");
  // The event is sent as if the disabled box had changed. The question below must still name only
  // the other two.
  tick("mDel", true, "p1");  // the open project can't be ticked
  click("mDelete");
  EXPECT_TRUE(shows("<h2>Excluir projetos</h2><p>Serão apagados deste computador: <b>Velho &lt;1&gt;</b>, "
                    "<b>Teste</b>. Não há como desfazer.</p>"));
  EXPECT_TRUE(shows("btn danger\" data-act=\"dlgYes\" autofocus>Excluir</button>"));
  click("dlgNo");  // declined: the dialog again, nothing deleted
  EXPECT_TRUE(shows("Excluir projetos marcados"));
  EXPECT_EQ(fake.store.size(), 4u);

  // Marked again, because the dialog has been drawn anew since the refusal.
  tick("mDel", true, "p2");
  tick("mDel", true, "p3");
  click("mDelete");
  click("dlgYes");
  EXPECT_EQ(toastText(), "<span>2 projeto(s) excluído(s).</span>");
  EXPECT_EQ(fake.store.size(), 2u);
  EXPECT_TRUE(fake.store.count("p1") && fake.store.count("p4"));
  // The list in memory and the one drawn on the page must both follow the store.
  EXPECT_EQ(S.list.size(), 2u);
  EXPECT_EQ(fake.html["projList"].find("Teste"), std::string::npos);
  EXPECT_TRUE(shows("Excluir projetos marcados"));
  EXPECT_EQ(S.P->id, "p1");
}

TEST_F(FailingMaint, ADeletionThatFailsIsNotReportedAsDone) {
  storeProject("p2", "Um");
  storeProject("p3", "Dois");
  // One of the two deletions fails, so the toast has to count the first and give the reason for
  // the second.
  fake.failDelete = {"p3"};
  openDlg();
  tick("mDel", true, "p2");
  tick("mDel", true, "p3");
  click("mDelete");
  click("dlgYes");
  EXPECT_EQ(toastText(), "<span>1 projeto(s) excluído(s). Falha ao excluir Dois (QuotaExceededError).</span>");
  EXPECT_TRUE(fake.store.count("p3"));
  EXPECT_EQ(S.list.size(), 2u);  // p1 and the one that stayed
  EXPECT_NE(fake.html["projList"].find("Dois"), std::string::npos);
}

// --- Resets ---------------------------------------------------------------------

TEST_F(MaintTest, ResetTrimsEveryProjectTheOpenOneIncludedAndKeepsTheAssistant) {
  storeProject("p2", "Dois relatórios", 2);
  storeProject("p3", "Um relatório", 1);
  // The save is left pending on purpose. If the reset trimmed only stored records, this write
  // would later put all four reports back.
  mutate([] { S.P->rifReports = reports(4); });  // pending save
  saveUI();
  saveMF();
  openDlg();
  click("mReset");
  EXPECT_TRUE(shows("<h2>Redefinir o aplicativo</h2><p>Serão restauradas as preferências de tela e do Seguir o "
                    "dinheiro, liberado o histórico de desfazer e mantido só o último relatório de importação em "
                    "cada projeto. Projetos, entidades, vínculos e funções permanecem.</p>"));
  EXPECT_TRUE(shows("btn primary\" data-act=\"dlgYes\" autofocus>Redefinir</button>"));
  // Copied after the question is shown, so the comparison covers just what declining does.
  const auto localBefore = fake.local;
  click("dlgNo");
  EXPECT_TRUE(shows("Rodar autoteste"));
  EXPECT_EQ(fake.local, localBefore);
  EXPECT_EQ(S.undo.size(), 1u);

  click("mReset");
  click("dlgYes");
  EXPECT_EQ(toastText(), "<span>Aplicativo redefinido. Recarregando…</span>");
  EXPECT_TRUE(S.undo.empty());
  EXPECT_FALSE(fake.local.count("cv.ui") || fake.local.count("cv.mf"));
  EXPECT_TRUE(fake.local.count("cv.ai"));
  // The reload waits so that the toast can be read; it comes within the next 900 ms.
  EXPECT_EQ(fake.reloads, 0);
  fake.advance(900);
  EXPECT_EQ(fake.reloads, 1);
  // The store is read only after the unload, which is the last chance for an old copy of the
  // project or of the preferences to be written.
  reloadNow();
  for (const auto& [id, rec] : fake.store) {
    const auto p = loadProject(rec);
    EXPECT_LE(reportCount(*p), 1u) << id;
  }
  // Of the reports numbered 1 to 4, the last is the one kept.
  EXPECT_EQ(*loadProject(fake.store.at("p1"))->rifReports, "[{\"rif\":\"4\"}]");
  EXPECT_EQ(*loadProject(fake.store.at("p2"))->rifReports, "[{\"rif\":\"2\"}]");
  EXPECT_FALSE(fake.local.count("cv.ui"));
}

TEST_F(MaintTest, EraseAllLeavesNothingAfterTheReload) {
  storeProject("p2", "Outro");
  // A key with the same prefix but no part in the current preferences must go as well, while the
  // next one lacks the prefix and must stay.
  fake.local["cv.ui.v1"] = "{}";
  fake.local["outra.coisa"] = "1";
  // Two writes still waiting. Either could recreate a project or a key after the erasure if it
  // were not dropped.
  mutate([] { makeEnt("pessoa", "Pendente"); });  // a save pending
  zoomAt(1.5);                                     // and a view write
  openDlg();
  // Taken once the dialog is open, as the diagnosis writes a pending save first and that would
  // otherwise look like a change.
  const auto before = fake.store;
  const auto localBefore = fake.local;

  // Declined, the lower-case word, and the prompt dismissed: nothing changes.
  click("mWipe");
  EXPECT_TRUE(shows("<h2>Apagar tudo</h2><p>Todos os projetos deste computador serão apagados. Exporte antes o "
                    "que precisar guardar (Exportar → Projeto). Não há como desfazer.</p>"));
  EXPECT_TRUE(shows("btn danger\" data-act=\"dlgYes\" autofocus>Continuar</button>"));
  click("dlgNo");
  EXPECT_TRUE(shows("Rodar autoteste"));
  click("mWipe");
  click("dlgYes");
  EXPECT_TRUE(shows("<h2>Confirmação final</h2><div class=\"lbl\">Digite APAGAR para confirmar</div>"));
  EXPECT_TRUE(shows("value=\"\""));
  EXPECT_TRUE(shows("data-act=\"dlgYes\">Apagar tudo</button>"));
  // The word is compared with its case, so this counts as a refusal.
  type("apagar");
  click("dlgYes");
  EXPECT_EQ(toastText(), "<span>Nada foi apagado.</span>");
  EXPECT_FALSE(S.overlay.modalOpen);
  EXPECT_EQ(fake.store.size(), before.size());
  EXPECT_EQ(fake.local, localBefore);
  ASSERT_TRUE(S.P);

  // A wrong word closed the dialog, so it has to be opened again. Dismissing the prompt, further
  // down, leads back to it, and there the next click on mWipe works straight away.
  openDlg();
  click("mWipe");
  click("dlgYes");
  click("dlgNo");
  EXPECT_EQ(toastText(), "<span>Nada foi apagado.</span>");
  EXPECT_TRUE(shows("Rodar autoteste"));
  ASSERT_TRUE(S.P);

  click("mWipe");
  click("dlgYes");
  type("APAGAR");
  click("dlgYes");
  EXPECT_EQ(toastText(), "<span>Dados apagados. Recarregando…</span>");
  EXPECT_TRUE(fake.store.empty());
  fake.advance(900);
  EXPECT_EQ(fake.reloads, 1);
  reloadNow();
  // Time for any timer that outlived the erasure to fire. Nothing may be written back, and no
  // second reload asked for.
  fake.advance(5000);
  EXPECT_TRUE(fake.store.empty());
  // Only the key without the prefix is left: unlike the reset, erasing everything also takes
  // cv.ai.
  EXPECT_EQ(fake.local.size(), 1u);
  EXPECT_TRUE(fake.local.count("outra.coisa"));
  EXPECT_EQ(fake.reloads, 1);
}

TEST_F(MaintTest, OpensFromTheHelpDialog) {
  Event ev;
  ev.type = "click";
  ev.target = "btnHelp";
  send(ev);
  EXPECT_TRUE(shows("id=\"hMaint\" data-act=\"hMaint\">Manutenção e desempenho</button>"));
  // The help dialog gives way to this one in the same card, with the diagnosis run as from its own
  // button.
  click("hMaint");
  EXPECT_TRUE(shows("<h2>Manutenção e desempenho</h2>"));
  EXPECT_TRUE(shows("Rodar autoteste"));
}

}  // namespace
}  // namespace cv
