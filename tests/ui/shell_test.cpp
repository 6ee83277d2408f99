/*
 * Drives the whole page through its event entry point against a fake host, then checks global
 * state, the markup handed to the host and the stored records. A test seeds the host first, calls
 * start(), then sends events. Sending an event also settles the host's waiting completions, while
 * anything delayed needs the clock moved with fake.advance. The page state S is a single global,
 * so it is reset before and after each test. Covered are start-up and the choice of project,
 * dialogs, toasts, menus, project copying and deletion, theme and panels, and exceptions thrown
 * inside callbacks.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/catalogue.hpp"
#include "core/save.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "host/FakeHost.hpp"
#include "ui/dialogs.hpp"
#include "ui/projects.hpp"
#include "ui/shell.hpp"

namespace cv {
namespace {

// The page started on the fake host: store opened, projects read, one open.
struct ShellTest : ::testing::Test {
  FakeHost fake;
  // The page is left unstarted, so a test can still fill the store, the saved settings, the media
  // queries or the storage refusal that init() is to find.
  void SetUp() override {
    setHost(&fake);
    S = State{};
  }
  // The global host pointer is dropped here, before the member it points to is destroyed.
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
  void start() {
    init();
    fake.settle();
  }
  // The result is the one dispatch gave for the event itself; completions run afterwards, so
  // expectations that follow see their effects.
  bool send(Event ev) {
    const bool r = dispatch(ev);
    fake.settle();
    return r;
  }
  // The target comes first here, unlike the click of the map fixture, whose first argument is the
  // act.
  bool click(std::string target, std::string act = {}, std::string id = {}) {
    Event ev;
    ev.type = "click";
    ev.target = std::move(target);
    ev.act = std::move(act);
    ev.id = std::move(id);
    return send(ev);
  }
  void key(std::string k, std::string target = "stage") {
    Event ev;
    ev.type = "keydown";
    ev.key = std::move(k);
    ev.target = std::move(target);
    send(ev);
  }
  void type(std::string b, std::string value) {
    Event ev;
    ev.type = "input";
    ev.b = std::move(b);
    ev.value = std::move(value);
    send(ev);
  }
  void press(std::string target) {
    Event ev;
    ev.type = "pointerdown";
    ev.target = std::move(target);
    send(ev);
  }
  std::string toastText() { return fake.html["toast"]; }
  // Only the presence of the attribute is read, so an id that was never hidden, or never drawn,
  // counts as shown.
  bool shown(const std::string& id) { return !fake.attrs.count(id + " hidden"); }
  // The count guards operator[], which would otherwise insert an empty record and upset later
  // checks on what the store holds.
  std::string storedRecord(const std::string& id) { return fake.store.count(id) ? fake.store[id] : ""; }
  // Writes to the store directly, past the page, so it must run before start() for the project to
  // be listed. The updated value is what ranks projects when none is remembered.
  void storeProject(const std::string& id, const std::string& name, double updated) {
    Project p = newProject(name);
    p.id = id;
    p.updated = updated;
    fake.store[id] = saveProject(p);
  }
};

TEST_F(ShellTest, FirstStartBuildsStoresAndOpensTheDemo) {
  start();
  ASSERT_TRUE(S.P);
  EXPECT_EQ(S.P->name, "Exemplo — dados fictícios");
  EXPECT_EQ(S.P->ents.size(), 9u);
  EXPECT_EQ(S.P->links.size(), 9u);
  ASSERT_EQ(S.list.size(), 1u);
  EXPECT_EQ(fake.store.size(), 1u);
  const auto L = links();
  EXPECT_EQ(linkVal(*L[2]), 134700);
  EXPECT_EQ(linkDates(*L[2]), std::make_pair(std::optional<std::string>("2026-02-03"),
                                              std::optional<std::string>("2026-03-02")));
  EXPECT_EQ(linkVal(*L[3]), 21800);
  const auto E = ents();
  EXPECT_EQ(E[5]->label, "Banco Exemplo ag 0001 c/c 12345-6");
  EXPECT_EQ(E[0]->f.get("cpf"), "111.111.111-11");
  EXPECT_EQ(E[8]->code, "V-01");
  std::set<std::string> seen;
  for (const Link* l : L) seen.insert(l->g);
  EXPECT_EQ(seen.size(), GRADES.size());  // every grade at least once
  // Never shown before: opened fitted, the fitted view written soon after.
  fake.advance(1000);
  ASSERT_TRUE(loadProject(storedRecord(S.P->id))->view);
  EXPECT_NE(fake.html["projList"].find("Exemplo — dados fictícios"), std::string::npos);
  EXPECT_NE(fake.html["projList"].find("9 ent. · 9 vínc."), std::string::npos);
}

// The shell is drawn before the store answers; the page is marked ready
// only once the map is drawn, with or without storage.
TEST_F(ShellTest, ShellFirstThenReadyOnceTheMapIsDrawn) {
  // Both passes share one fixture, so the state, the ready mark and the markup of the first are
  // wiped; a mark left over would satisfy the second pass at once.
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "storage refused" : "storage open");
    fake.dbRefused = refused;
    S = State{};
    fake.attrs.erase(" data-ready");
    fake.html.clear();
    init();
    // Checked between init() and settle(), the only moment when the toolbar exists and the map
    // does not.
    EXPECT_NE(fake.html["tb-newEnt"].find("Entidade"), std::string::npos);
    EXPECT_FALSE(fake.attrs.count(" data-ready"));
    EXPECT_TRUE(fake.html["gNodes"].empty());
    fake.settle();
    EXPECT_EQ(fake.attrs[" data-ready"], "1");
    EXPECT_NE(fake.html["gNodes"], "");
  }
}

TEST_F(ShellTest, OpensTheLastProjectOrElseTheMostRecent) {
  storeProject("a", "Antigo", 1000);
  storeProject("b", "Recente", 3000);
  storeProject("c", "Meio", 2000);
  // The remembered project wins over a newer one: "c" was updated at 2000, "b" at 3000.
  fake.local["cv.ui"] = R"({"last":"c"})";
  start();
  EXPECT_EQ(S.P->id, "c");
  // Resetting the state while the fake keeps its store acts as a page reload. The remembered id
  // now matches no record, so the highest updated value, 3000, decides, and the setting is
  // rewritten to "b".
  S = State{};
  fake.local["cv.ui"] = R"({"last":"apagado"})";
  start();
  EXPECT_EQ(S.P->id, "b");
  EXPECT_EQ(S.ui.last, "b");
}

TEST_F(ShellTest, RefusedStorageWarnsForNineSecondsAndRunsOnMemory) {
  fake.dbRefused = true;
  start();
  EXPECT_NE(toastText().find("Este navegador bloqueou o armazenamento local."), std::string::npos);
  EXPECT_EQ(S.P->name, "Exemplo — dados fictícios");
  EXPECT_EQ(S.memStore.size(), 1u);
  // One millisecond short of the nine seconds; the next advance(1) completes 9000.
  fake.advance(8999);
  EXPECT_TRUE(shown("toast"));
  fake.advance(1);
  EXPECT_FALSE(shown("toast"));
  S.P->name = "editado";
  save();
  // save() only schedules the write, so the status text about missing storage appears once the
  // delay has run out.
  fake.advance(450);
  EXPECT_EQ(fake.html["statusText"], "Sem armazenamento: exporte o projeto");
}

TEST_F(ShellTest, PromptResolvesTrimmedTextOrNothing) {
  start();
  // Starts with a text no dialog returns, so a callback that never ran cannot pass for an empty
  // answer or for a dismissal.
  std::optional<std::string> got = "unset";
  promptDlg("Novo projeto", "Nome", "", [&](std::optional<std::string> v) { got = v; });
  // Blank text trims to an empty string, which still counts as an answer; only dismissal, as by
  // the backdrop below, gives nullopt.
  type("prompt", "   ");
  key("Enter", "pIn");
  EXPECT_EQ(got, "");
  EXPECT_FALSE(S.overlay.modalOpen);

  promptDlg("Novo projeto", "Nome", "x", [&](std::optional<std::string> v) { got = v; });
  press("modal");  // the backdrop
  EXPECT_EQ(got, std::nullopt);

  // A password keeps its outer spaces, since they may be part of it; this is the one input type
  // here that is not trimmed.
  promptDlg("Senha", "Senha", "", [&](std::optional<std::string> v) { got = v; }, "OK", "password");
  type("prompt", " com espaços ");
  click("mcard", "dlgYes");
  EXPECT_EQ(got, " com espaços ");
}

TEST_F(ShellTest, ConfirmationEscapeIsNoAndItsButtonHasTheFocus) {
  start();
  // Empty until the callback runs, which tells an Escape answered with false apart from no answer
  // at all.
  std::optional<bool> got;
  confirmDlg("Excluir", "Tem certeza?", [&](bool v) { got = v; });
  EXPECT_NE(fake.html["mcard"].find("data-act=\"dlgYes\" autofocus"), std::string::npos);
  fake.advance(30);
  EXPECT_EQ(fake.focused, "mcard first");  // the autofocused button: Enter confirms
  key("Escape");
  EXPECT_EQ(got, false);
  confirmDlg("Excluir", "Tem certeza?", [&](bool v) { got = v; });
  click("mcard", "dlgYes");
  EXPECT_EQ(got, true);
}

TEST_F(ShellTest, AFieldReachedBeforeTheFirstIsFocusedKeepsTheFocus) {
  start();
  promptDlg("Novo projeto", "Nome", "", [](std::optional<std::string>) {});
  Event in;
  in.type = "focusin";
  in.target = "pIn";
  in.b = "prompt";
  dispatch(in);  // the user clicks into a field within the dialog's first moments
  // Wipes what the fake recorded so far, so that any focus the dialog's delayed step sets after 30
  // ms would show up.
  fake.focused.clear();
  fake.advance(30);
  EXPECT_EQ(fake.focused, "");
  promptDlg("Novo projeto", "Nome", "", [](std::optional<std::string>) {});
  fake.advance(30);
  EXPECT_EQ(fake.focused, "mcard first");  // left alone, the first field takes it
}

TEST_F(ShellTest, ASecondToastReplacesTheFirstForItsFullTime) {
  start();
  toast("primeiro");
  fake.advance(3000);
  int undone = 0;
  toast("segundo", "Desfazer", [&] { ++undone; });
  EXPECT_EQ(toastText(), "<span>segundo</span><button data-act=\"toastAct\">Desfazer</button>");
  // By now 7199 ms have passed since the first toast but 4199 since the second, so a timer left
  // over from the first must not hide the second.
  fake.advance(4199);
  EXPECT_TRUE(shown("toast"));
  click("toast", "toastAct");
  EXPECT_EQ(undone, 1);
  EXPECT_FALSE(shown("toast"));
}

TEST_F(ShellTest, MenuStaysEightPixelsInsideTheWindow) {
  start();
  // The menu's size has to be known before it is placed. With 200 × 150 in a 1440 × 900 window,
  // the left edge is held at 1440 - 200 - 8 = 1232 and the top at 900 - 150 - 8 = 742.
  fake.sizes["menu"] = {200, 150};
  int chosen = 0;
  showMenu(1400, 880, {{"Um", "plus", false, [&] { chosen = 1; }}, {"-", "", false, {}},
                       {"Dois", "trash", true, [&] { chosen = 2; }}});
  EXPECT_EQ(fake.styles["menu left"], "1232px");
  EXPECT_EQ(fake.styles["menu top"], "742px");
  // The id counts the choices without the separator: "1" is "Dois", although it stands third in
  // the list.
  click("menu", "menu", "1");
  EXPECT_EQ(chosen, 2);
  EXPECT_FALSE(S.overlay.menuOpen);
  showMenu(10, 10, {{"Um", "", false, [&] { chosen = 3; }}});
  press("stage");  // a press elsewhere closes it
  EXPECT_FALSE(S.overlay.menuOpen);
}

TEST_F(ShellTest, DeletingTheOnlyProjectLeavesANewOne) {
  start();
  const std::string demo = S.P->id;
  deleteProject(demo);
  // The deletion waits for the dialog's yes, and the list is refilled with a fresh project so that
  // one is always open.
  click("mcard", "dlgYes");
  fake.settle();
  EXPECT_EQ(S.P->name, "Novo projeto");
  ASSERT_EQ(S.list.size(), 1u);
  EXPECT_FALSE(fake.store.count(demo));
}

TEST_F(ShellTest, DeletingAnotherProjectWritesTheOpenOnesEditFirst) {
  storeProject("other", "Outro", 1000);
  storeProject("mine", "Meu", 2000);
  start();
  ASSERT_EQ(S.P->id, "mine");
  S.P->name = "Meu, editado";
  // No time is advanced after this, so the delayed write cannot fire by itself; the edited name
  // reaches the store only because the deletion writes pending changes first.
  save();
  deleteProject("other");
  EXPECT_NE(fake.html["mcard"].find("O projeto <b>Outro</b> será apagado"), std::string::npos);
  click("mcard", "dlgYes");
  EXPECT_EQ(loadProject(storedRecord("mine"))->name, "Meu, editado");
  EXPECT_FALSE(fake.store.count("other"));
  EXPECT_EQ(S.P->id, "mine");
}

TEST_F(ShellTest, DuplicateAppendsCopyAndLeavesTheSourceAlone) {
  storeProject("src", "Operação X", 1000);
  start();
  click("projList", "projOpts", "src");
  click("menu", "menu", "1");  // "Duplicar"
  fake.settle();
  EXPECT_EQ(S.P->name, "Operação X (cópia)");
  EXPECT_NE(S.P->id, "src");
  // Editing the copy and letting its write through shows that the two projects share neither
  // record nor id.
  S.P->name = "mudado";
  save();
  fake.advance(450);
  EXPECT_EQ(loadProject(storedRecord("src"))->name, "Operação X");
  EXPECT_EQ(S.list.size(), 2u);
}

TEST_F(ShellTest, NewProjectAndTitleRename) {
  start();
  click("btnNewProj");
  type("prompt", "  IP 123/2026  ");
  click("mcard", "dlgYes");
  fake.settle();
  EXPECT_EQ(S.P->name, "IP 123/2026");
  EXPECT_EQ(S.list.size(), 2u);
  Event change;
  // A blank title is refused: the name stays, and the field is set back to it so that the page
  // does not show an empty title.
  change.type = "change";
  change.target = "projTitle";
  change.value = "   ";
  send(change);
  EXPECT_EQ(S.P->name, "IP 123/2026");
  EXPECT_EQ(fake.values["projTitle"], "IP 123/2026");
  change.value = "Operação Y";
  send(change);
  fake.advance(450);
  EXPECT_EQ(loadProject(storedRecord(S.P->id))->name, "Operação Y");
  EXPECT_TRUE(S.undo.empty());  // renaming records no undo step
}

TEST_F(ShellTest, ThemeToggleAndPanels) {
  // Set before start(), because with no theme saved the system preference decides the first one;
  // starting dark, the first toggle gives light.
  fake.media["(prefers-color-scheme: dark)"] = true;
  start();
  click("btnTheme");
  EXPECT_EQ(fake.attrs[" data-theme"], "light");
  click("btnTheme");
  EXPECT_EQ(fake.attrs[" data-theme"], "dark");
  EXPECT_NE(fake.local["cv.ui"].find("\"theme\":\"dark\""), std::string::npos);
  click("btnSide");
  EXPECT_TRUE(fake.classes["app side-off"]);
  click("panelClose");
  EXPECT_TRUE(fake.classes["app panel-off"]);
  // Choosing a tab also brings back the panel closed just before, and hides the pane of the tab
  // left behind.
  click("ptab-filt", "ptab", "filt");
  EXPECT_FALSE(fake.classes["app panel-off"]);
  EXPECT_TRUE(fake.classes["ptab-filt on"]);
  EXPECT_FALSE(shown("pInsp"));
}

TEST_F(ShellTest, AFailureInsideAnEventIsCaughtAndReported) {
  start();
  modal("<button data-act=\"boom\">x</button>", false,
        {{"boom", [] { throw std::runtime_error("falha simulada"); }}});
  // The exception must stop at the event boundary: it is logged once and its text shown in the
  // toast, instead of escaping through dispatch.
  EXPECT_NO_THROW(click("mcard", "boom"));
  ASSERT_EQ(fake.errors.size(), 1u);
  EXPECT_NE(fake.errors[0].find("falha simulada"), std::string::npos);
  EXPECT_EQ(toastText(), "<span>Erro inesperado: falha simulada</span>");
  key("Escape");  // the page goes on working: the dialog closes, the bar answers
  EXPECT_FALSE(S.overlay.modalOpen);
  click("btnTheme");
  EXPECT_TRUE(fake.attrs.count(" data-theme"));
}

TEST_F(ShellTest, AFailureInsideACompletionIsCaught) {
  start();
  int after = 0;
  // Timer callbacks come from the host rather than from dispatch, so they need a guard of their
  // own. The one due at 20 ms must still run after the one at 10 ms has thrown.
  fake.setTimer(10, [] { throw std::logic_error("timer quebrado"); });
  fake.setTimer(20, [&] { ++after; });
  EXPECT_NO_THROW(fake.advance(30));
  EXPECT_EQ(after, 1);
  ASSERT_FALSE(fake.errors.empty());
  EXPECT_NE(fake.errors.back().find("timer quebrado"), std::string::npos);
}

}  // namespace
}  // namespace cv
