/*
 * Runs the application's engines on fixed inputs and records a named pass or failure for each
 * check. `maintSelfTest` keeps a shared `Run` that collects the results, does the synchronous
 * checks first, and then chains the encryption and storage checks, which hand over through `next`
 * until `Run::finish` delivers the result. The checks call the engines they watch through
 * `selfTestCalls`. The checks that need a project work under `TempProject`, which swaps the global
 * state and restores it on leaving. An exception in the synchronous part skips the remaining
 * checks, while in the chained part it counts as that check's failure and the chain goes on.
 */
#include "maint/selftest.hpp"

#include <exception>
#include <memory>

#include "core/json.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "view/render.hpp"

namespace cv {

// Global and changeable: a function put in here stays in force for later runs until it is set
// back.
SelfTestCalls selfTestCalls;

namespace {

// A report text with three flows: two credits from companies, one debit to
// a person, each with its count and period.
constexpr std::string_view kRifText =
    "Movimentações à Crédito - R$ 480.000,00 referente a 12 TED recebidas no período entre "
    "03/03/2025 e 28/03/2025, com valor médio de R$ 40.000,00 em cada transação, oriundos de "
    "ORION COMERCIO DE GRAOS LTDA (CNPJ 11222333000181). - R$ 250.000,00 referente a 85 PIX "
    "recebidos no período entre 01/03/2025 e 31/03/2025, com valor médio de R$ 2.941,18 em cada "
    "transação, oriundos de VEGA LOGISTICA E TRANSPORTES S.A. (CNPJ 11444777000161). Movimentações "
    "à Débito - R$ 310.000,00 referente a 31 PIX enviados no período entre 04/03/2025 e 31/03/2025, "
    "com valor médio de R$ 10.000,00 em cada transação, destinados a JOAO BATISTA FERREIRA "
    "(CPF 52998224725).";

constexpr std::string_view kCryptoName = "Cópia com senha (AES-256): cifrar, abrir e recusar senha errada";
// The name recorded when an exception ends the encryption check; an ordinary result carries the
// longer name above.
constexpr std::string_view kCryptoFault = "Cópia com senha (AES-256)";
constexpr std::string_view kStoreName = "Gravação no computador (IndexedDB)";
// Protects only the test's own throwaway record.
constexpr std::string_view kTestPassword = "autoteste-Corvela-2025";

// Held by shared pointer, because the callbacks of the last checks still add to it after
// `maintSelfTest` has returned.
struct Run {
  SelfTest r;
  double t0 = 0;
  std::function<void(SelfTest)> done;
  void add(std::string_view n, bool ok, std::string det = {}) {
    r.out.push_back({std::string(n), ok, std::move(det)});
  }
  // Moves the results out, so nothing may be added afterwards and it must be the last call on the
  // run.
  void finish() {
    r.ms = host().now() - t0;
    done(std::move(r));
  }
};
using RunP = std::shared_ptr<Run>;

// Checks the reading of a report, of amounts and of document numbers, without needing a project.
// The record's own period is 01/03 to 31/03, but the first flow must come out as 2025-03-03 to
// 2025-03-28, which shows that dates written beside a flow win over those of the record.
void rifChecks(Run& run) {
  const SelfTestCalls& c = selfTestCalls;
  RIFP::Record com;
  com.cells["Data_da_operacao"] = "01/03/2025";
  com.cells["DataFimFato"] = "31/03/2025";
  com.cells["informacoesAdicionais"] = std::string(kRifText);
  const RIFP::Extraction x = c.extract(com, {});
  struct Want {
    const char *kind, *doc;
    double v;
    int n;
    const char *d, *d2;
  };
  // Compared by position, so the items must come in the order of the text.
  static const Want want[] = {
      {"credito", "11222333000181", 480000, 12, "2025-03-03", "2025-03-28"},
      {"credito", "11444777000161", 250000, 85, "2025-03-01", "2025-03-31"},
      {"debito", "52998224725", 310000, 31, "2025-03-04", "2025-03-31"},
  };
  // The count must match exactly: a fourth item fails the check even if the first three are right,
  // and it still appears in the detail.
  bool ok = x.items.size() == std::size(want);
  std::string det;
  for (std::size_t i = 0; i < x.items.size(); ++i) {
    const RIFP::Item& it = x.items[i];
    if (i) det += " ; ";
    det += it.kind + "|" + it.doc + "|" + numText(it.v) + "|" + (it.n ? std::to_string(*it.n) : "") +
           "|" + it.d + "|" + it.d2;
    if (i < std::size(want)) {
      // A missing count compares unequal to the expected number, so an absent `n` fails like a
      // wrong one.
      const Want& w = want[i];
      ok = ok && it.kind == w.kind && it.doc == w.doc && it.v == w.v && it.n == w.n && it.d == w.d &&
           it.d2 == w.d2;
    }
  }
  run.add("Leitura do RIF: valores, sentido, quantidade e período", ok, det);
  // Covers the word for thousand and the local notation, with the point for thousands and the
  // comma for decimals: "1.234,56" must give 1234.56.
  run.add("Leitura de valores por extenso (\"R$ 33 mil\")",
          c.money("R$ 33 mil") == 33000.0 && c.money("R$ 1.234,56") == 1234.56);
  // The refused number is the accepted CPF with its last two digits, the check digits, changed
  // from 25 to 00.
  run.add("Validação de CPF e CNPJ",
          c.docValid("52998224725") && c.docValid("11222333000181") && !c.docValid("52998224700"));
}

// The state the temporary project replaces, put back when it goes, however
// the checks end.
class TempProject {
 public:
  // Copies the user's state before replacing it. The shared pointer in `P_` keeps the user's
  // project alive while another one is open.
  TempProject()
      : P_(S.P), money_(S.money), txF_(S.txF), filters_(S.filters), focus_(S.focus), path_(S.path),
        sel_(S.sel) {
    S.P = std::make_shared<Project>(newProject(kSelfTestProject));
    S.money.reset();
    S.txF.reset();
    S.filters = defFilters();
    S.focus.reset();
    S.path.reset();
    S.sel.clear();
    // Sums kept from the user's project must not answer for the temporary one; the destructor does
    // the same in the other direction.
    flowsDirty();
  }
  // Runs on normal exit and also when a check throws, so the user's project returns before the
  // exception reaches `maintSelfTest`.
  ~TempProject() {
    S.P = std::move(P_);
    S.money = std::move(money_);
    S.txF = std::move(txF_);
    S.filters = std::move(filters_);
    S.focus = std::move(focus_);
    S.path = std::move(path_);
    S.sel = std::move(sel_);
    flowsDirty();
  }
  // A copy would put the saved state back a second time, so copying is ruled out.
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

 private:
  std::shared_ptr<Project> P_;
  std::optional<MoneyPath> money_;
  std::optional<std::string> txF_;
  Filters filters_;
  std::optional<IdSet> focus_;
  std::optional<PathShown> path_;
  IdSet sel_;
};

// Builds a chain A to B to C. The first link carries two lines of 1000 and the second a value of
// 500, so A must send 2000, B must receive 2000 and send 500, and the later checks reuse the same
// figures.
void projectChecks(Run& run) {
  const SelfTestCalls& c = selfTestCalls;
  TempProject temp;
  auto at = [](double x) { return [x](Entity& e) {
      e.x = x;
      e.y = 0.0;
    }; };
  auto field = [](const char* k, const char* v) {
    TextMap f;
    f.set(k, v);
    return f;
  };
  const std::string A = makeEnt("empresa", "ALFA AUTOTESTE", field("cnpj", "11.222.333/0001-81"), at(0)).id;
  const std::string B = makeEnt("pessoa", "BETA AUTOTESTE", field("cpf", "529.982.247-25"), at(200)).id;
  const std::string C = makeEnt("pessoa", "GAMA AUTOTESTE", {}, at(400)).id;
  auto line = [](const char* d, const char* h, const char* cd) {
    TxLine t;
    t.d = d;
    t.v = 1000;
    t.h = h;
    t.cd = cd;
    t.n = 2;
    return t;
  };
  // The two lines come from different communications, indexers 1 and 2, with opposite sides. That
  // is what the double-count, filter and label checks below rely on.
  const std::string l1 = makeLink(A, B, "pix", [&](Link& l) {
                           l.g = "prov";
                           l.tx = {line("2025-03-01", "RIF nº 1 · idx 1 · com. 10", "D"),
                                   line("2025-03-02", "RIF nº 1 · idx 2 · com. 20", "C")};
                         }).id;
  makeLink(B, C, "ted", [](Link& l) {
    l.g = "conf";
    l.val = 500;
    l.arrow = "fwd";
  });
  run.add("Entidades e vínculos", S.P->ents.size() == 3 && S.P->links.size() == 2);

  const Flow fa = c.flows(A, false), fb = c.flows(B, false);
  run.add("Entradas e saídas", fa.outV == 2000 && fb.inV == 2000 && fb.outV == 500,
          "A saída " + numText(fa.outV) + "; B entrada " + numText(fb.inV) + ", saída " + numText(fb.outV));

  // The reference stays usable because no link is added or removed after this point.
  const Link& link1 = *S.P->links.find(l1);
  run.add("Aviso de possível dupla contagem", c.dupCom(link1).has_value());

  S.txF = "1/1";
  // Needed after each change of the filter; without it the sums worked out under the previous
  // filter could be returned. Key "1/1" admits one of the two lines, hence 1000 instead of 2000.
  flowsDirty();
  const double cut = c.flows(A, false).outV;
  S.txF.reset();
  flowsDirty();
  run.add("Recorte por comunicação (indexador)", cut == 1000, "A no idx 1: " + numText(cut));

  const std::string label = c.txShort(link1);
  // Either side is accepted, but both indexers must appear together in one list.
  const bool side = label.find("Débito") != std::string::npos || label.find("Crédito") != std::string::npos;
  run.add("Rótulo da transação", side && label.find("idx 1, 2") != std::string::npos, label);

  computeVis();
  // The options are set one by one, so the result does not depend on defaults: no cut by amount
  // (`topK` 0), no minimum and no test of dates.
  MF opt;
  opt.dir = "out";
  opt.hops = 2;
  opt.topK = 0;
  opt.minVal.reset();
  opt.chrono = false;
  opt.tit = true;
  opt.only = true;
  opt.com.clear();
  const MoneyPath path = c.traceMoney({A}, opt);
  // Ownership links in the path are not flows and are left out of the count.
  std::size_t flowLinks = 0;
  for (const MoneyLink& ml : path.L)
    if (ml.dir != "tit") ++flowLinks;
  // The target counts as an entity of the path: A at hop 0, B at 1 and C at 2 make three, joined
  // by two flows.
  run.add("Seguir o dinheiro (2 saltos)", path.E.size() == 3 && flowLinks == 2,
          std::to_string(path.E.size()) + " entidades");
}

void zipCheck(Run& run) {
  const Blob b = selfTestCalls.zipStore({{"a.txt", "teste"}});
  // The size is tested first, so the two bytes read next exist. They are the letters "PK" that
  // open a zip file; the content is not read back.
  run.add("Gerador de arquivos Word (zip)",
          b.bytes.size() > 40 && b.bytes[0] == 0x50 && b.bytes[1] == 0x4B);
}

// A continuation that records an exception as the check's failure and goes on.
template <class F>
auto guarded(RunP run, std::string_view name, std::function<void()> next, F body) {
  // These callbacks may run after the `try` of the caller has ended, so each needs its own.
  // Everything is captured by value for the same reason. The failure is recorded before `next`,
  // which may be the step that delivers the results.
  return [run, name, next, body](auto&&... args) {
    try {
      body(args...);
    } catch (const std::exception& e) {
      run->add(name, false, e.what());
      next();
    }
  };
}

// Encrypts a small text, opens it with the right password, compares it, then tries a wrong
// password, which must yield nothing. The steps are written last to first, because each one
// captures the step that follows it.
void cryptoCheck(RunP run, std::function<void()> next) {
  std::string plain = "{\"a\":1,\"t\":\"ç\"}";
  auto fail = [run, next] {
    run->add(kCryptoName, false);
    next();
  };
  auto opened = guarded(run, kCryptoFault, next, [run, next, fail](std::optional<std::string> wrapper,
                                                                   std::optional<std::string> back) {
    // Compares the parsed members and not the raw text. The "ç" takes more than one byte in UTF-8,
    // so damage to the encoding shows up too.
    const auto v = back ? parseJson(*back) : std::nullopt;
    const json::object* o = v && v->is_object() ? &v->as_object() : nullptr;
    const json::value* a = o ? o->if_contains("a") : nullptr;
    const json::value* t = o ? o->if_contains("t") : nullptr;
    const bool same = a && a->is_number() && a->to_number<double>() == 1 && t && t->is_string() &&
                      t->get_string() == "ç";
    if (!same) return fail();
    selfTestCalls.decryptObj(
        *wrapper, "senha-errada",
        guarded(run, kCryptoFault, next, [run, next](std::optional<std::string> wrong) {
          // Passes only when the wrong password gives no text at all.
          run->add(kCryptoName, !wrong);
          next();
        }));
  });
  auto sealed = guarded(run, kCryptoFault, next, [fail, opened](std::optional<std::string> wrapper) {
    if (!wrapper) return fail();
    // The sealed text is passed along with the opened one, because the attempt with the wrong
    // password needs it again.
    selfTestCalls.decryptObj(*wrapper, std::string(kTestPassword),
                             [wrapper, opened](std::optional<std::string> back) { opened(wrapper, back); });
  });
  // Catches what `encryptObj` throws directly, before it has called any continuation.
  try {
    selfTestCalls.encryptObj(std::move(plain), std::string(kTestPassword), sealed);
  } catch (const std::exception& e) {
    run->add(kCryptoFault, false, e.what());
    next();
  }
}

// Writes a record, reads it, deletes it and reads again; the check passes only if the last read
// finds nothing. As in `cryptoCheck`, the steps are defined in reverse.
void storeCheck(RunP run, std::function<void()> next) {
  const std::string id(kSelfTestRecord);
  auto failed = [run, next](const std::string& error) {
    run->add(kStoreName, false, error);
    next();
  };
  auto reread = guarded(run, kStoreName, next,
                        [run, next, failed](std::optional<Project> p, const std::optional<std::string>& e) {
                          if (e) return failed(*e);
                          run->add(kStoreName, !p);
                          next();
                        });
  auto removed = guarded(run, kStoreName, next, [id, failed, reread](const std::optional<std::string>& e) {
    if (e) return failed(*e);
    selfTestCalls.get(id, reread);
  });
  auto read = guarded(run, kStoreName, next,
                      [run, next, id, failed, removed](std::optional<Project> p, const std::optional<std::string>& e) {
                        if (e) return failed(*e);
                        // Deleted whatever was read, so nothing of the test stays.
                        if (!p || p->name != kSelfTestRecord) {
                          // The check has already failed here, so the outcome of this deletion is
                          // not looked at.
                          selfTestCalls.del(id, [run, next](const std::optional<std::string>&) {
                            run->add(kStoreName, false);
                            next();
                          });
                          return;
                        }
                        selfTestCalls.del(id, removed);
                      });
  auto written = guarded(run, kStoreName, next, [id, failed, read](const std::optional<std::string>& e) {
    if (e) return failed(*e);
    selfTestCalls.get(id, read);
  });
  try {
    // The name is what the first read compares; the fixed id set next lets each step find the same
    // record.
    Project p = newProject(kSelfTestRecord);
    p.id = id;
    selfTestCalls.put(p, written);
  } catch (const std::exception& e) {
    failed(e.what());
  }
}

}  // namespace

// The order matters: the checks that replace global state finish before the ones that wait. An
// exception in the first two groups or in the zip check adds one failed entry named
// `kSelfTestRun`, and the run ends with what it has.
void maintSelfTest(std::function<void(SelfTest)> done) {
  auto run = std::make_shared<Run>();
  run->t0 = host().now();
  run->done = std::move(done);
  bool ended = false;
  try {
    rifChecks(*run);
    projectChecks(*run);
  } catch (const std::exception& e) {
    run->add(kSelfTestRun, false, e.what());
    ended = true;
  }
  // The user's state is back; redraw it before anything waits.
  flowsDirty();
  renderAll();
  if (!ended) {
    try {
      zipCheck(*run);
    } catch (const std::exception& e) {
      run->add(kSelfTestRun, false, e.what());
      ended = true;
    }
  }
  // In this case `done` is called before this function returns, so callers must cope with an
  // immediate answer.
  if (ended) return run->finish();
  // The nested callbacks hold `run`, which keeps it alive until the storage check has finished.
  cryptoCheck(run, [run] { storeCheck(run, [run] { run->finish(); }); });
}

}  // namespace cv
