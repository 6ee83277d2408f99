// The self-test: twelve checks that pass on the real engines, each failing
// when its engine is broken, and a run that leaves the user's state and
// stored projects exactly as they were.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/undo.hpp"
#include "core/visibility.hpp"
#include "maint/selftest.hpp"
#include "fixture_file.hpp"
#include "host/FakeHost.hpp"
#include "money/money.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {
namespace {

// Drives the self-test on a fake host in two ways: with the real engines, where every check has to
// pass, and with one engine at a time replaced through selfTestCalls, where one known check has to
// fail. SetUp builds a busy session, run() starts maintSelfTest and settles the host until the
// result arrives, and state() turns session and stores into text, so comparing two texts shows
// whether a run left traces. selfTestCalls, S and the host are globals, so they are reset around
// each test. Results come in the order of kNames, which Broken::fails indexes.
const char* const kNames[] = {
    "Leitura do RIF: valores, sentido, quantidade e período",
    "Leitura de valores por extenso (\"R$ 33 mil\")",
    "Validação de CPF e CNPJ",
    "Entidades e vínculos",
    "Entradas e saídas",
    "Aviso de possível dupla contagem",
    "Recorte por comunicação (indexador)",
    "Rótulo da transação",
    "Seguir o dinheiro (2 saltos)",
    "Gerador de arquivos Word (zip)",
    "Cópia com senha (AES-256): cifrar, abrir e recusar senha errada",
    "Gravação no computador (IndexedDB)",
};

// Key derivation with one round: the same password sensitivity, without the
// cost of the real count on every run.
struct QuickKeys : FakeHost {
  // The requested round count is the unnamed int, which is dropped in favour of 1. Encrypting and
  // decrypting both pass through here, so their keys still agree.
  void deriveKey(std::string_view password, std::string_view salt, int, Callback done) override {
    FakeHost::deriveKey(password, salt, 1, std::move(done));
  }
};

// The money-tracing project open with the money path shown in columns, a
// filter, a selection, undo and redo.
struct SelfTestTest : ::testing::Test {
  QuickKeys fake;

  void SetUp() override {
    setHost(&fake);
    S = State{};
    selfTestCalls = {};
    fake.sizes["svg"] = {1000, 800, 0, 0};
    // The record has to be in the store before init() opens it, and settle() has to finish that
    // loading before the first edit looks up W.
    fake.store["money1"] = readFixture("money-trace.json");
    fake.local["cv.ai"] = "{}";
    init();
    fake.settle();
    mutate([] { E("W")->label = "Editado"; });
    mutate([] { E("W")->label = "Editado 2"; });
    // Two edits and one undo leave an entry on each stack, so state() can notice a change to
    // either of them.
    undo();
    select({"e:T"});
    runMoney();
    S.filters.minVal = 10;
    S.view = View{12, -7, 0.75};
    renderAll();
    // Lets the delayed writes from the steps above run out. One still pending here would land
    // during the self-test and make the store differ for the wrong reason.
    fake.advance(2000);
  }
  void TearDown() override {
    selfTestCalls = {};
    S = State{};
    // The host pointer refers to the member fake, which dies with the fixture, so it must not stay
    // installed.
    setHost(nullptr);
  }

  // Everything the self-test must leave as it found it.
  std::string state() {
    std::ostringstream o;
    // The address is written along with the content, so putting back an equal copy instead of the
    // same project object counts as a change.
    o << "P " << S.P.get() << ' ' << saveProject(*S.P) << '\n';
    for (const auto& stack : {&S.undo, &S.redo}) {
      o << "stack";
      for (const Snapshot& s : *stack) o << ' ' << s.json;
      o << '\n';
    }
    o << "view " << S.view.x << ' ' << S.view.y << ' ' << S.view.k << '\n';
    o << "sel";
    for (const auto& k : S.sel) o << ' ' << k;
    o << "\ntxF " << S.txF.value_or("-") << " minVal " << S.filters.minVal.value_or(-1) << " grades "
      << S.filters.grades.size() << " focus " << S.focus.has_value() << " path " << S.path.has_value() << '\n';
    if (S.money) {
      o << "money";
      for (const auto& id : S.money->E) o << ' ' << id;
      for (std::size_t i = 0; i < S.money->L.size(); ++i) o << ' ' << S.money->L.keyAt(i) << S.money->L.at(i).dir;
      for (std::size_t i = 0; i < S.money->hop.size(); ++i) o << ' ' << S.money->hop.at(i);
      for (const auto& [id, pos] : *S.money->saved) o << ' ' << id << pos.first.value_or(-1);
      o << '\n';
    }
    for (const Entity* e : ents()) o << e->id << ' ' << *e->x << ' ' << *e->y << '\n';
    for (const auto& m : S.list) o << "list " << m.id << ' ' << m.name << ' ' << m.updated << '\n';
    for (const auto& [id, rec] : fake.store) o << "store " << id << ' ' << rec << '\n';
    for (const auto& [k, v] : fake.local) o << "local " << k << ' ' << v << '\n';
    o << "vis " << S.vis.E.size() << ' ' << S.vis.L.size() << '\n';
    return o.str();
  }

  SelfTest run() {
    // Stays empty until the callback delivers. If it never does, the expectation fails and callers
    // get a result without checks, which their size assertions catch before indexing.
    std::optional<SelfTest> r;
    maintSelfTest([&](SelfTest t) { r = std::move(t); });
    fake.settle();
    EXPECT_TRUE(r);
    return r.value_or(SelfTest{});
  }
};

TEST_F(SelfTestTest, TwelveOfTwelveOnTheRealEnginesAndNothingTouched) {
  // state() dereferences saved whenever a path exists, and without a path the test would not show
  // that one survives the run.
  ASSERT_TRUE(S.money && S.money->saved);
  const std::string before = state();
  const SelfTest t = run();
  ASSERT_EQ(t.out.size(), std::size(kNames));
  for (std::size_t i = 0; i < t.out.size(); ++i) {
    EXPECT_EQ(t.out[i].n, kNames[i]);
    EXPECT_TRUE(t.out[i].ok) << t.out[i].n << ": " << t.out[i].det;
  }
  EXPECT_EQ(t.out[0].det,
            "credito|11222333000181|480000|12|2025-03-03|2025-03-28 ; credito|11444777000161|250000|85|2025-03-01|"
            "2025-03-31 ; debito|52998224725|310000|31|2025-03-04|2025-03-31");
  EXPECT_EQ(t.out[4].det, "A saída 2000; B entrada 2000, saída 500");
  // Only the amount under indexer 1 counts, 1000 of A's total of 2000 in the check above. The
  // broken engine that ignores the filter reports 2000 here.
  EXPECT_EQ(t.out[6].det, "A no idx 1: 1000");
  EXPECT_EQ(t.out[8].det, "3 entidades");
  EXPECT_EQ(state(), before);
  // Longer than the 450 ms and 800 ms write delays, so a write the run had left on a timer would
  // show up now.
  fake.advance(5000);
  EXPECT_EQ(state(), before);
}

TEST_F(SelfTestTest, PendingWritesAndAnUnloadMidwayStoreOnlyTheUsersProject) {
  zoomAt(1.2);  // the view is written 800 ms later
  save();       // and an edit 450 ms later
  // No settle() follows, so the run is still waiting and the two writes above are still pending
  // when onUnload() comes.
  maintSelfTest([](SelfTest) {});
  // The page closes while the self-test waits on the platform.
  onUnload();
  fake.advance(5000);
  ASSERT_EQ(fake.store.size(), 1u);
  const auto stored = loadProject(fake.store.at("money1"));
  EXPECT_EQ(stored->name, S.P->name);
  EXPECT_EQ(stored->ents.size(), S.P->ents.size());
  EXPECT_EQ(stored->view->k, S.view.k);
  // The screen shows the column layout, but the stored project must hold the positions kept in
  // saved, from before the columns.
  for (const auto& [id, pos] : *S.money->saved) EXPECT_EQ(stored->ents.find(id)->x, pos.first) << id;
}

TEST_F(SelfTestTest, TheDialogShowsRunningThenTheCard) {
  Event ev;
  ev.type = "click";
  ev.target = "btnMaint";
  dispatch(ev);
  fake.settle();
  ev = {};
  ev.type = "click";
  ev.act = "mTest";
  dispatch(ev);
  EXPECT_EQ(fake.html["mtOut"], "<p class=\"fine\">Rodando…</p>");
  fake.settle();
  const std::string& out = fake.html["mtOut"];
  // The elapsed time varies, so the match stops at the opening bracket and the next one resumes at
  // " ms)".
  EXPECT_TRUE(out.starts_with("<div class=\"card\"><div><b style=\"color:var(--ok)\">12 de 12 verificações "
                              "aprovadas</b> ("));
  EXPECT_NE(out.find(" ms)</div><div>✓ Leitura do RIF: valores, sentido, quantidade e período</div>"),
            std::string::npos);
  EXPECT_EQ(out.find("✗"), std::string::npos);
  EXPECT_EQ(out.find("Alguma verificação falhou"), std::string::npos);
}

struct Broken {
  const char* engine;
  std::function<void(SelfTestCalls&)> breakIt;
  std::size_t fails;  // index of the check that must fail
  const char* det;
};

TEST_F(SelfTestTest, EachBrokenEngineFailsItsOwnCheckOnly) {
  const Broken cases[] = {
      {"money misreads mil",
       [](SelfTestCalls& c) {
         c.money = [](std::string_view s) {
           return s.find("mil") != std::string_view::npos ? std::optional(33.0) : RIFP::money(s);
         };
       },
       1, ""},
      {"extract loses an item",
       [](SelfTestCalls& c) {
         c.extract = [](const RIFP::Record& r, const std::vector<std::string>& t) {
           auto x = RIFP::extract(r, t);
           x.items.pop_back();
           return x;
         };
       },
       0,
       "credito|11222333000181|480000|12|2025-03-03|2025-03-28 ; credito|11444777000161|250000|85|2025-03-01|"
       "2025-03-31"},
      {"docValid accepts anything", [](SelfTestCalls& c) { c.docValid = [](std::string_view) { return true; }; },
       2, ""},
      {"flows ignore the filter",
       [](SelfTestCalls& c) {
         // The filter is global state, so it is cleared around the real call and put back.
         // flowsDirty() after both changes keeps totals computed under one filter from being
         // served under the other.
         c.flows = [](std::string_view id, bool vis) {
           const auto keep = S.txF;
           S.txF.reset();
           flowsDirty();
           const Flow f = flows(id, vis);
           S.txF = keep;
           flowsDirty();
           return f;
         };
       },
       6, "A no idx 1: 2000"},
      {"dupCom silent", [](SelfTestCalls& c) { c.dupCom = [](const Link&) { return std::optional<DupCom>(); }; }, 5,
       ""},
      {"txShort without indexers",
       [](SelfTestCalls& c) { c.txShort = [](const Link&) { return std::string("Débito"); }; }, 7, "Débito"},
      {"traceMoney one hop",
       [](SelfTestCalls& c) {
         c.traceMoney = [](const std::vector<std::string>& s, MF o) {
           o.hops = 1;
           return traceMoney(s, o);
         };
       },
       8, "2 entidades"},
      {"zipStore wrong signature",
       [](SelfTestCalls& c) {
         c.zipStore = [](const std::vector<ZipEntry>& e) {
           Blob b = zipStore(e);
           b.bytes[1] = 'J';
           return b;
         };
       },
       9, ""},
      {"decryption accepts any password",
       [](SelfTestCalls& c) {
         // The password passed in is unnamed and ignored, and the one that fits is used instead.
         // Opening with the right password still works, so only the refusal of a wrong one can
         // fail the check.
         c.decryptObj = [](std::string_view w, std::string, std::function<void(std::optional<std::string>)> done) {
           decryptObj(w, "autoteste-Corvela-2025", std::move(done));
         };
       },
       10, ""},
      {"decryption throws",
       [](SelfTestCalls& c) {
         c.decryptObj = [](std::string_view, std::string, std::function<void(std::optional<std::string>)>) {
           throw std::runtime_error("OperationError");
         };
       },
       10, "OperationError"},
      {"store drops writes",
       [](SelfTestCalls& c) { c.put = [](const Project&, DB::Done done) { done(std::nullopt); }; }, 11, ""},
      {"store fails writes",
       [](SelfTestCalls& c) {
         // This error reaches the detail text. The case before reports success without storing
         // anything, which can be noticed only by reading the record back.
         c.put = [](const Project&, DB::Done done) { done(std::string("QuotaExceededError")); };
       },
       11, "QuotaExceededError"},
  };
  const std::string before = state();
  for (const Broken& b : cases) {
    SCOPED_TRACE(b.engine);
    // Goes back to the real engines first, otherwise the replacements would pile up and more than
    // one check would fail.
    selfTestCalls = {};
    b.breakIt(selfTestCalls);
    const SelfTest t = run();
    ASSERT_EQ(t.out.size(), std::size(kNames));
    for (std::size_t i = 0; i < t.out.size(); ++i) EXPECT_EQ(t.out[i].ok, i != b.fails) << t.out[i].n;
    EXPECT_EQ(t.out[b.fails].det, b.det);
    EXPECT_EQ(state(), before);
  }
  EXPECT_FALSE(fake.store.count("__autoteste__"));

  // The card of a failed run.
  Event ev;
  // selfTestCalls still holds the last case, the failing write, so the dialog's run ends at 11 of
  // 12 with that error.
  ev.type = "click";
  ev.target = "btnMaint";
  dispatch(ev);
  fake.settle();
  ev = {};
  ev.type = "click";
  ev.act = "mTest";
  dispatch(ev);
  fake.settle();
  const std::string& out = fake.html["mtOut"];
  EXPECT_NE(out.find("<b style=\"color:var(--danger)\">11 de 12 verificações aprovadas</b>"), std::string::npos);
  EXPECT_NE(out.find("<div>✗ Gravação no computador (IndexedDB) <span style=\"color:var(--danger)\">"
                     "QuotaExceededError</span></div>"),
            std::string::npos);
  EXPECT_NE(out.find("<div class=\"fine\">Alguma verificação falhou. Exporte seus projetos e informe a versão e o "
                     "item que falhou.</div>"),
            std::string::npos);
}

TEST_F(SelfTestTest, AThrowOutsideAGuardEndsTheRunAndStillRestores) {
  const std::string before = state();
  // Reads the project name at the moment of the throw. The expected text carries the temporary
  // project's name, which shows that S.P is swapped during the run and that the restore has real
  // work to do.
  selfTestCalls.flows = [](std::string_view, bool) -> Flow {
    throw std::runtime_error("índice de fluxos corrompido: " + std::string(S.P->name));
  };
  const SelfTest t = run();
  // Four checks finish before the fifth calls flows. The error takes the fifth place under its own
  // name, and the remaining checks are not run.
  ASSERT_EQ(t.out.size(), 5u);
  EXPECT_TRUE(t.out[3].ok);
  EXPECT_EQ(t.out[4].n, "Execução do autoteste");
  EXPECT_FALSE(t.out[4].ok);
  EXPECT_EQ(t.out[4].det, "índice de fluxos corrompido: Autoteste (temporário)");
  EXPECT_EQ(state(), before);
}

TEST_F(SelfTestTest, ALongDetailIsCutInTheCard) {
  selfTestCalls.txShort = [](const Link&) { return std::string(80, 'x'); };
  Event ev;
  ev.type = "click";
  ev.target = "btnMaint";
  dispatch(ev);
  fake.settle();
  ev = {};
  ev.type = "click";
  ev.act = "mTest";
  dispatch(ev);
  fake.settle();
  // The 80 characters are cut to 59 plus the ellipsis, 60 in all.
  EXPECT_NE(fake.html["mtOut"].find("✗ Rótulo da transação <span style=\"color:var(--danger)\">" +
                                    std::string(59, 'x') + "…</span>"),
            std::string::npos);
}

}  // namespace
}  // namespace cv
