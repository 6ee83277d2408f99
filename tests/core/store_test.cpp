/*
 * Drives saving, undo and preferences against a fake host whose timers and database move when the
 * test calls advance or settle. mutate records an undo step, runs the change and schedules a save;
 * the tests then let time pass and look at the stored text, the status line and the history stacks
 * in S. Since S and the host are global, the fixture sets up and clears both around a test, and
 * the preferences test, which has no fixture, does so by hand.
 */
#include <gtest/gtest.h>

#include "core/prefs.hpp"
#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "core/undo.hpp"
#include "host/FakeHost.hpp"

namespace cv {
namespace {

// A page with an open project on the fake host's store.
struct StoreTest : ::testing::Test {
  FakeHost fake;
  void SetUp() override {
    setHost(&fake);
    S = State{};
    DB::open([](bool) {});
    // Opening answers through a callback, so it is run to its end here and the tests start with
    // the database ready.
    fake.settle();
    S.P = std::make_shared<Project>(newProject("Caso"));
  }
  void TearDown() override {
    S = State{};
    setHost(nullptr);
  }
  std::string status() { return fake.html["statusText"]; }
  // Parsing the stored text shows what a later load would see, and an id not in the store gives an
  // empty name.
  std::string storedName(const std::string& id) {
    auto it = fake.store.find(id);
    return it == fake.store.end() ? "" : loadProject(it->second)->name;
  }
};

TEST_F(StoreTest, SavesABurstOnce450msAfterTheLast) {
  int writes = 0;
  fake.onDbPut = [&](std::string_view) { ++writes; };
  mutate([] { S.P->name = "A"; });
  fake.advance(100);
  // This second change restarts the wait: the write comes 450 ms after it, at 550 ms in all, and
  // carries the name B.
  mutate([] { S.P->name = "B"; });
  EXPECT_EQ(status(), "Salvando…");
  EXPECT_EQ(fake.styles["status --st"], "var(--warn)");
  fake.advance(449);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(status(), "Salvando…");
  // The last millisecond fires the timer and also lets the write finish, so the status already
  // reads as saved.
  fake.advance(1);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(storedName(S.P->id), "B");
  EXPECT_EQ(status(), "Salvo neste computador");
  EXPECT_EQ(fake.styles["status --st"], "var(--ok)");
  // The save recorded its time and the view.
  EXPECT_EQ(S.P->updated, fake.epochMs());
  ASSERT_TRUE(S.P->view);
}

TEST_F(StoreTest, AFailedWriteIsReportedAndTheNextSaveRetries) {
  fake.dbFailWrites = true;
  save();
  fake.advance(450);
  EXPECT_EQ(status(), "Falha ao salvar: exporte o projeto");
  EXPECT_EQ(fake.styles["status --st"], "var(--danger)");
  ASSERT_EQ(fake.errors.size(), 1u);
  EXPECT_TRUE(fake.store.empty());
  // A failed write must not leave the saver stuck: a new save() goes the normal way and puts the
  // project in the store.
  fake.dbFailWrites = false;
  save();
  fake.advance(450);
  EXPECT_EQ(status(), "Salvo neste computador");
  EXPECT_EQ(storedName(S.P->id), "Caso");
}

TEST_F(StoreTest, FlushWritesAPendingSaveNowAndCompletesAfterTheWrite) {
  bool flushed = false;
  flushSave([&] { flushed = true; });  // nothing pending: completes at once
  EXPECT_TRUE(flushed);
  mutate([] { S.P->name = "Novo nome"; });
  flushed = false;
  // The callback waits for the database, not just for the write to start, so code that continues
  // in it can count on the stored copy.
  flushSave([&] { flushed = true; });
  EXPECT_FALSE(flushed);  // the write is under way
  fake.settle();
  EXPECT_TRUE(flushed);
  EXPECT_EQ(storedName(S.P->id), "Novo nome");
  EXPECT_EQ(fake.pendingTimers(), 0u);  // the timer was cancelled
}

TEST_F(StoreTest, APendingSaveWritesItsProjectEvenAfterAnotherOpens) {
  mutate([] { S.P->name = "Primeiro"; });
  const std::string first = S.P->id;
  // S now refers to another project, so the pending save has to keep hold of the one it was
  // scheduled for and write under that id.
  S.P = std::make_shared<Project>(newProject("Segundo"));
  fake.advance(450);
  EXPECT_EQ(storedName(first), "Primeiro");
}

TEST_F(StoreTest, UnloadStartsThePendingSaveAndWritesTheView) {
  mutate([] { S.P->name = "Antes de fechar"; });
  // The view is changed without mutate, so no save is scheduled for it; onUnload has to copy it
  // into the project before writing.
  S.view = {10, 20, 2};
  onUnload();
  fake.settle();
  auto stored = loadProject(fake.store[S.P->id]);
  EXPECT_EQ(stored->name, "Antes de fechar");
  ASSERT_TRUE(stored->view);
  EXPECT_EQ(stored->view->k, 2);
}

TEST_F(StoreTest, MemoryStoreWhenTheDatabaseIsRefused) {
  FakeHost refused;
  refused.dbRefused = true;
  setHost(&refused);
  S = State{};
  bool open = true;
  // The flag starts true so that the check below proves the callback ran and reported the refusal.
  DB::open([&](bool ok) { open = ok; });
  refused.settle();
  EXPECT_FALSE(open);
  S.P = std::make_shared<Project>(newProject("Só na memória"));
  save();
  refused.advance(450);
  EXPECT_EQ(refused.html["statusText"], "Sem armazenamento: exporte o projeto");
  EXPECT_EQ(refused.styles["status --st"], "var(--danger)");
  // Reads are copies: changing what was read leaves the store alone.
  std::optional<Project> got;
  // The memory store calls back at once, so no settle is needed before the result is checked.
  DB::get(S.P->id, [&](std::optional<Project> p, const auto&) { got = std::move(p); });
  ASSERT_TRUE(got);
  got->name = "mudado";
  std::vector<Project> all;
  DB::all([&](std::vector<Project> ps, const auto&) { all = std::move(ps); });
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "Só na memória");
  DB::del(S.P->id, [](const auto&) {});
  DB::all([&](std::vector<Project> ps, const auto&) { all = std::move(ps); });
  EXPECT_TRUE(all.empty());
}

TEST_F(StoreTest, UndoKeepsSixtyStepsAndRestoresCounters) {
  // Of 61 steps the oldest is dropped, and that one held the empty project. Sixty undos therefore
  // end at one entity, with sixty steps to redo.
  for (int i = 0; i < 61; ++i) mutate([] { makeEnt("pessoa", "X"); }, {.noRender = true});
  EXPECT_EQ(S.undo.size(), 60u);
  for (int i = 0; i < 60; ++i) undo();
  EXPECT_EQ(S.P->ents.size(), 1u);  // the empty first state is gone
  EXPECT_EQ(S.redo.size(), 60u);
  redo();
  EXPECT_EQ(S.P->ents.size(), 2u);

  // Codes issued after the undone state are issued again.
  S = State{};
  S.P = std::make_shared<Project>(newProject());
  mutate([] { makeEnt("pessoa", "Ana"); });
  mutate([] { makeEnt("pessoa", "Bia"); });
  undo();
  // The snapshot holds the code counters too. Undo takes the counter from 2 back to 1, so Bia's
  // code is free for Cid.
  EXPECT_EQ(makeEnt("pessoa", "Cid").code, "P-02");
}

TEST_F(StoreTest, HugeSnapshotsKeepAFloorOfFive) {
  // Seven texts of 20 million characters exceed the size limit, and the oldest are dropped until
  // five remain.
  for (int i = 0; i < 7; ++i) pushUndo(Snapshot{std::string(20'000'000, 'x')});
  EXPECT_EQ(S.undo.size(), 5u);
  // A sixth step comes in and the oldest goes out, leaving four large ones and this small one.
  pushUndo(Snapshot{"{}"});
  EXPECT_EQ(S.undo.size(), 5u);  // still over the limit: the floor of five holds
}

TEST_F(StoreTest, UndoDropsVanishedSelectionAndAMutationEmptiesRedo) {
  std::string id;
  mutate([&] { id = makeEnt("empresa", "ACME").id; });
  // Selection entries are a prefix and an id. Undo removes the entity, and an entry left behind
  // would name nothing.
  S.sel.insert("e:" + id);
  undo();
  EXPECT_FALSE(S.sel.count("e:" + id));
  EXPECT_EQ(S.redo.size(), 1u);
  // The redo steps belong to a course of changes that this new one replaces, so they can no longer
  // be applied.
  mutate([] { S.P->name = "outro"; });
  EXPECT_TRUE(S.redo.empty());
}

TEST_F(StoreTest, AFailingChangeLeavesTheProjectAsItWas) {
  mutate([] { makeEnt("pessoa", "Ana"); });
  // The entity is already in the project when the exception comes. mutate puts the earlier state
  // back, records no undo step and passes the exception on.
  EXPECT_THROW(mutate([] {
                 makeEnt("pessoa", "Meio feito");
                 throw std::runtime_error("quebrou");
               }),
               std::runtime_error);
  EXPECT_EQ(S.P->ents.size(), 1u);
  EXPECT_EQ(S.undo.size(), 1u);
}

TEST_F(StoreTest, UndoSharesTheReportMembersInsteadOfCopyingThem) {
  auto idx = std::make_shared<RecordMap<RifCom>>();
  idx->insert("1/1", RifCom{});
  S.P->rifIdx = idx;
  S.P->rifReports = std::make_shared<const std::string>("[\"relatório\"]");
  mutate([] { S.P->name = "com relatório"; });
  // The same object is expected, not an equal copy. Since snapshots and project share it, an index
  // edited in place would change in the history as well; a new one has to be put in its place.
  EXPECT_EQ(S.undo.back().rifIdx.get(), idx.get());
  EXPECT_EQ(S.undo.back().json.find("relatório"), std::string::npos);
  undo();
  EXPECT_EQ(S.P->rifIdx.get(), idx.get());
  EXPECT_EQ(*S.P->rifReports, "[\"relatório\"]");
  EXPECT_EQ(S.P->name, "Caso");
}

TEST(Prefs, DefaultsUnderStoredValuesAndUnknownMembersKept) {
  FakeHost fake;
  setHost(&fake);
  // A null stored text means nothing was saved yet. The third case shows the merge: stored values
  // replace defaults, lastType and rifOpen are written because they were stored, and the unknown
  // member "novo" follows at the end.
  const struct {
    const char* stored;
    const char* written;
  } cases[] = {
      {nullptr,
       R"({"theme":null,"last":null,"sideOff":false,"panelOff":false,"widthByVal":true,"sizeByVol":false,"linkLabels":true,"txDetail":true,"subLabels":true,"legend":true})"},
      {"não é JSON",
       R"({"theme":null,"last":null,"sideOff":false,"panelOff":false,"widthByVal":true,"sizeByVol":false,"linkLabels":true,"txDetail":true,"subLabels":true,"legend":true})"},
      {R"({"theme":"dark","legend":false,"lastType":"empresa","novo":{"a":[1,2]},"rifOpen":false})",
       R"({"theme":"dark","last":null,"sideOff":false,"panelOff":false,"widthByVal":true,"sizeByVol":false,"linkLabels":true,"txDetail":true,"subLabels":true,"legend":false,"lastType":"empresa","rifOpen":false,"novo":{"a":[1,2]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    fake.local.clear();
    if (c.stored) fake.local["cv.ui"] = c.stored;
    S.ui = readUI();
    saveUI();
    EXPECT_EQ(fake.local["cv.ui"], c.written);
  }
  // When local storage fails, lsGet returns the fallback it was given instead of passing the
  // failure on.
  fake.lsBroken = true;
  EXPECT_EQ(lsGet("cv.mf", "{\"hops\":3}"), "{\"hops\":3}");
  S = State{};
  setHost(nullptr);
}

}  // namespace
}  // namespace cv
