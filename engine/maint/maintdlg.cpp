/*
 * Builds the maintenance dialog as HTML and runs what its buttons ask for. `maintDlg` opens a
 * waiting page and asks `maintDiag` for the figures; when they arrive, `draw` turns them into the
 * full page and creates one `Ticks` that the button handlers and the input handler share. Actions
 * on the store run as chains of callbacks. Cleaning and deleting end by calling `maintDlg` again,
 * so the figures are read anew, while the two resets finish with a reload of the page. The counter
 * `shown` changes on opening and on closing, which is how a late answer learns that its dialog is
 * gone.
 */
#include "maint/maintdlg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "maint/maint.hpp"
#include "maint/selftest.hpp"
#include "ui/dialogs.hpp"
#include "ui/inspector.hpp"
#include "ui/panels.hpp"
#include "ui/projects.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

constexpr const char* kTitle = "<h2>Manutenção e desempenho</h2>";

// The opening of the dialog now shown; an answer for an earlier one, or for
// a dialog closed meanwhile, draws nothing.
std::uint64_t shown = 0;

// The ticks of the dialog's boxes.
struct Ticks {
  // `draw` sets `reports` and `repair` again from the diagnosis when a project is open; without
  // one they stay false, as their boxes are not drawn.
  bool undo = true, reports = false, repair = false, prefs = false;
  std::vector<std::string> del;  // project ids, in the table's order
  std::vector<std::pair<std::string, std::string>> names;  // id, name of every listed project
};

// The page starts again with what the store holds; after a failure, once the
// message has been read.
void reloadAfter(std::string_view message, double ms) {
  // The message stays at least as long as the page waits to reload: with `ms` 6000 it is asked to
  // last 6000 or `kToastMs`, whichever is longer.
  toast(message, {}, {}, std::max(ms, kToastMs));
  host().setTimer(ms, [] { host().reload(); });
}

std::string colour(std::string_view var, std::string_view text) {
  return "<b style=\"color:var(" + std::string(var) + ")\">" + std::string(text) + "</b>";
}

// `b` and `k` come back in the input event as `ev.b` and `ev.k`. `label` goes in as markup, so a
// caller that passes a project's name must escape it first; `k` is escaped here.
std::string box(std::string_view b, bool on, const std::string& label, std::string_view k = {},
                bool disabled = false) {
  return "<label class=\"chk\"><input type=\"checkbox\" data-b=\"" + std::string(b) + "\"" +
         (k.empty() ? std::string() : " data-k=\"" + esc(k) + "\"") + (on ? " checked" : "") +
         (disabled ? " disabled" : "") + ">" + label + "</label>";
}

// Collects label and value pairs and leaves the markup to `kvCard`. Figures that are zero or
// absent (quota, memory, open project, speed) lose their text or their whole row instead of being
// shown as 0.
std::string diagCard(const Diag& d, const std::optional<Speed>& sp) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::string space = fmtBytes(d.usage);
  if (d.quota) space += " de " + fmtBytes(d.quota) + " disponíveis";
  rows.emplace_back("Espaço usado no navegador", space);
  double total = 0;
  for (const StoredSize& p : d.projects) total += static_cast<double>(p.size);
  rows.emplace_back("Projetos gravados",
                    std::to_string(d.projects.size()) + " (" + fmtBytes(total) + ")");
  rows.emplace_back("Histórico de desfazer", std::to_string(d.undo) + " etapa(s), " +
                                                 fmtBytes(static_cast<double>(d.undoBytes)) + " na memória");
  if (d.mem) rows.emplace_back("Memória em uso pelo app", fmtBytes(d.mem));
  if (const auto& o = d.open) {
    std::string open = std::to_string(o->ne) + " entidades · " + std::to_string(o->nl) + " vínculos";
    if (o->photos)
      open += " · " + std::to_string(o->photos) + " foto(s), " + fmtBytes(static_cast<double>(o->photoBytes));
    rows.emplace_back("Projeto aberto", open);
    rows.emplace_back("Relatórios de importação guardados",
                      std::to_string(o->reports) + " (" + fmtBytes(static_cast<double>(o->reportsBytes)) + ")");
    // One nonzero count is enough to show both, so 2 orphans and 0 bad positions still print the
    // 0.
    rows.emplace_back("Inconsistências", o->orphans || o->badPos
                                             ? std::to_string(o->orphans) + " vínculo(s) órfão(s), " +
                                                   std::to_string(o->badPos) + " posição(ões) inválida(s)"
                                             : "nenhuma");
  }
  if (sp) {
    // A grade other than these two takes the good colour, so a new grade needs its own case here.
    const std::string_view var = sp->grade == "Lento" ? "--danger" : sp->grade == "Adequado" ? "--warn" : "--ok";
    rows.emplace_back("Velocidade do projeto aberto",
                      colour(var, sp->grade) + " · somas " + std::to_string(std::lround(sp->flows)) +
                          " ms · desenho " + std::to_string(std::lround(sp->render)) + " ms");
  }
  return kvCard(rows);
}

// The heading is green only if every check passed. An empty result counts as passed too, since 0
// equals 0.
std::string testCard(const SelfTest& t) {
  std::size_t passed = 0;
  for (const Check& c : t.out) passed += c.ok;
  const bool all = passed == t.out.size();
  std::string m = "<div class=\"card\"><div>" +
                  colour(all ? "--ok" : "--danger", std::to_string(passed) + " de " + std::to_string(t.out.size()) +
                                                        " verificações aprovadas") +
                  " (" + std::to_string(std::lround(t.ms)) + " ms)</div>";
  for (const Check& c : t.out) {
    m += "<div>" + std::string(c.ok ? "✓" : "✗") + " " + esc(c.n);
    // Details are shown for failed checks only. The text is cut before it is escaped, so the cut
    // cannot fall inside an escape sequence.
    if (!c.ok && !c.det.empty())
      m += " <span style=\"color:var(--danger)\">" + esc(trunc(c.det, 60)) + "</span>";
    m += "</div>";
  }
  if (!all)
    m += "<div class=\"fine\">Alguma verificação falhou. Exporte seus projetos e informe a versão e o item que "
         "falhou.</div>";
  return m + "</div>";
}

// The button stays disabled until the result arrives. A second run started meanwhile would write
// and delete the same stored test record as the first.
void runSelfTest() {
  host().setHtml("mtOut", "<p class=\"fine\">Rodando…</p>");
  host().setAttr("mTest", "disabled", "");
  maintSelfTest([](SelfTest t) {
    host().setHtml("mtOut", testCard(t));
    host().removeAttr("mTest", "disabled");
  });
}

// Applies the ticked steps in a fixed order, gathers a note for each one that did something, then
// saves, reports and opens the dialog again.
void clean(const Ticks& t) {
  std::vector<std::string> notes;
  if (t.undo) {
    S.undo.clear();
    S.redo.clear();
    updTop();
    notes.emplace_back("histórico liberado");
  }
  // `keepLastReport` tells whether it removed anything; if not, no note is added and the message
  // does not claim a removal.
  if (t.reports && S.P && keepLastReport(*S.P)) notes.emplace_back("relatórios antigos removidos");
  if (t.repair && S.P) {
    // A repair can remove links that are still selected, so the selection is pruned right after
    // it. A count of 0 leaves both the selection and the notes alone.
    if (const std::size_t n = repairProject(*S.P)) {
      dropVanishedSel();
      notes.push_back(std::to_string(n) + " inconsistência(s) reparada(s)");
    }
  }
  if (t.prefs) {
    resetPrefs();
    applyTheme();
    applyChrome();
    notes.emplace_back("preferências restauradas (valem ao reabrir o aplicativo)");
  }
  // `notes` is copied in because this may run from `flushSave`'s callback, after `clean` has
  // returned.
  auto finish = [notes] {
    std::string text = "Nada a limpar.";
    if (!notes.empty()) {
      text = "Feito: ";
      for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? "; " : "") + notes[i];
      text += ".";
    }
    toast(text, {}, {}, kCleanToastMs);
    maintDlg();
  };
  // Without an open project there is nothing to redraw or write, so the report comes at once.
  if (!S.P) return finish();
  // The sums must be marked stale before the redraw, or it could use figures from before the
  // repair.
  flowsDirty();
  renderAll();
  // The dialog is opened from the callback of the flush, so that the sizes it reads from the store
  // already reflect the cleaning.
  save();
  flushSave(finish);
}

// Deletes the projects one after another; the list and the count say which
// were deleted.
struct Deleting {
  // Shared by the successive callbacks. `next` is the index of the following project to delete;
  // `failed` keeps the name of each one that could not be deleted.
  std::vector<std::pair<std::string, std::string>> todo;  // id, name
  std::size_t next = 0;
  int done = 0;
  std::vector<std::string> failed;
  // Only the latest error is kept; the message shows it once, after all the failed names.
  std::string error;
};

// Handles one project per call and calls itself from the callback, so one deletion ends before the
// next begins. With three projects of which the second fails, `done` ends at 2, `failed` holds one
// name, and the fourth call finds `next` equal to 3 and reports.
void deleteEach(std::shared_ptr<Deleting> d) {
  if (d->next == d->todo.size()) {
    renderProjList();
    std::string text = std::to_string(d->done) + " projeto(s) excluído(s).";
    if (!d->failed.empty()) {
      text += " Falha ao excluir ";
      for (std::size_t i = 0; i < d->failed.size(); ++i) text += (i ? ", " : "") + d->failed[i];
      text += " (" + d->error + ").";
    }
    toast(text);
    return maintDlg();
  }
  const std::string id = d->todo[d->next].first, name = d->todo[d->next].second;
  // Advanced before the deletion starts, so the callback finds the next index even if it runs at
  // once.
  ++d->next;
  DB::del(id, [d, id, name](const std::optional<std::string>& error) {
    if (error) {
      d->failed.push_back(name);
      d->error = *error;
    } else {
      ++d->done;
      // Taken off the list only after the store confirmed it; a project that failed to go stays
      // listed.
      std::erase_if(S.list, [&](const ProjMeta& m) { return m.id == id; });
    }
    deleteEach(d);
  });
}

// Walks `names` and not `del`, so projects are deleted in the order of the table, whatever the
// order of the ticks. The open project is left out here as well, although its box is disabled.
void deleteMarked(const Ticks& t) {
  auto d = std::make_shared<Deleting>();
  for (const auto& [id, name] : t.names)
    if (std::find(t.del.begin(), t.del.end(), id) != t.del.end() && !(S.P && S.P->id == id))
      d->todo.emplace_back(id, name);
  // This comes before the confirmation, so the user is not asked to confirm an empty list.
  if (d->todo.empty()) return toast("Marque os projetos a excluir.");
  std::string names;
  for (const auto& [id, name] : d->todo) names += (names.empty() ? "<b>" : ", <b>") + esc(name) + "</b>";
  confirmDlg(
      "Excluir projetos", "Serão apagados deste computador: " + names + ". Não há como desfazer.",
      [d](bool yes) {
        if (!yes) return maintDlg();
        deleteEach(d);
      },
      "Excluir", true);
}

// Restores preferences, empties the undo history and trims old reports in all stored projects,
// then reloads. Refusing leads back to the maintenance dialog.
void resetApp() {
  confirmDlg(
      "Redefinir o aplicativo",
      "Serão restauradas as preferências de tela e do Seguir o dinheiro, liberado o histórico de desfazer e "
      "mantido só o último relatório de importação em cada projeto. Projetos, entidades, vínculos e funções "
      "permanecem.",
      [](bool yes) {
        if (!yes) return maintDlg();
        // Pending edits are written first, because the projects are read from the store below and
        // written back trimmed; reading earlier would bring back a copy without those edits.
        flushSave([] {
          S.undo.clear();
          S.redo.clear();
          updTop();
          resetPrefs();
          // The page's unload writes the open project once more: trimmed too.
          if (S.P) keepLastReport(*S.P);
          DB::all([](std::vector<Project> stored, const std::optional<std::string>& error) {
            if (error) return toast("Não foi possível ler os projetos gravados: " + *error);
            // Starts at 1 for the loop itself, so callbacks that finish early cannot reach zero
            // while projects are still being queued. With two projects to trim it rises to 3, and
            // the two writes and the last call below bring it to 0; with none, that last call
            // alone triggers the reload.
            auto left = std::make_shared<std::size_t>(1);
            auto reload = [left] {
              if (--*left) return;
              reloadAfter("Aplicativo redefinido. Recarregando…", kReloadDelayMs);
            };
            for (Project& p : stored) {
              // A project with nothing to trim is not written again.
              if (!keepLastReport(p)) continue;
              ++*left;
              DB::put(p, [reload](const std::optional<std::string>&) { reload(); });
            }
            reload();
          });
        });
      },
      "Redefinir");
}

// No open project: nothing the page does before it reloads, its unload
// included, writes a project back.
void closeOpenProject() {
  // The timer is cancelled while its handle is still held; the reset on the following line forgets
  // it.
  if (S.saveT) host().clearTimer(*S.saveT);
  S.saveT.reset();
  S.saveNow = nullptr;
  cancelViewSave();
  S.P.reset();
}

// The open project is closed before anything is deleted, since a later save would put it back.
// From then on every outcome ends in a reload, because the page no longer has a project to show.
void wipeAll() {
  closeOpenProject();
  DB::all([](std::vector<Project> stored, const std::optional<std::string>& error) {
    if (error) return reloadAfter("Não foi possível ler os projetos gravados: " + *error, kCleanToastMs);
    // Counts as in `resetApp`: one for the loop plus one for each deletion under way.
    auto left = std::make_shared<std::size_t>(1);
    auto failed = std::make_shared<std::string>();
    auto finish = [left, failed] {
      if (--*left) return;
      if (!failed->empty()) return reloadAfter("Não foi possível apagar tudo: " + *failed, kCleanToastMs);
      // Reached only when every deletion succeeded; after a failure the settings stay. Only keys
      // that begin with "cv." go, so other entries in the same storage are kept.
      for (const std::string& k : host().lsKeys())
        if (k.starts_with("cv.")) host().lsRemove(k);
      reloadAfter("Dados apagados. Recarregando…", kReloadDelayMs);
    };
    for (const Project& p : stored) {
      ++*left;
      DB::del(p.id, [finish, failed](const std::optional<std::string>& e) {
        if (e) *failed = *e;
        finish();
      });
    }
    finish();
  });
}

// Asks twice: a plain confirmation, then a typed word.
void eraseAll() {
  confirmDlg(
      "Apagar tudo",
      "Todos os projetos deste computador serão apagados. Exporte antes o que precisar guardar (Exportar → "
      "Projeto). Não há como desfazer.",
      [](bool yes) {
        if (!yes) return maintDlg();
        promptDlg("Confirmação final", "Digite APAGAR para confirmar", "",
                  [](std::optional<std::string> word) {
                    // The word must match exactly, so "apagar" deletes nothing. An absent answer
                    // compares unequal as well, and it alone returns to the maintenance dialog.
                    if (word == "APAGAR") return wipeAll();
                    toast("Nada foi apagado.");
                    if (!word) maintDlg();
                  },
                  "Apagar tudo");
      },
      "Continuar", true);
}

// Builds the whole page in one string and fills `Ticks` on the way, so that boxes and ticks start
// out equal. A box added here needs its initial value from `t` and a case in the input handler
// below.
void draw(const Diag& d, const std::optional<Speed>& sp) {
  auto t = std::make_shared<Ticks>();
  std::string m = kTitle;
  m += "<div class=\"lbl\">Diagnóstico</div>" + diagCard(d, sp);
  // The advice appears only when a speed was measured and it is not the best grade.
  if (sp && sp->grade != "Rápido")
    m += "<p class=\"fine\">O que mais pesa é a quantidade de entidades e rótulos desenhados de uma vez. Para "
         "ganhar velocidade: use <b>Mostrar só o caminho</b> no Seguir o dinheiro, trabalhe com vizinhança ou "
         "filtros e mantenha um projeto por RIF ou investigação.</p>";

  m += "<div class=\"lbl\">Limpeza (os dados das investigações e as funções do aplicativo não são afetados)</div>"
       "<div class=\"col\">";
  m += box("mUndo", t->undo,
           "Liberar o histórico de desfazer desta sessão (" + fmtBytes(static_cast<double>(d.undoBytes)) + ")");
  if (const auto& o = d.open) {
    // With a single report there is nothing to drop, so the box starts ticked only from two
    // upwards.
    t->reports = o->reports > 1;
    t->repair = o->orphans + o->badPos > 0;
    m += box("mReports", t->reports,
             "Manter só o último relatório de conferência de importação do projeto aberto (" +
                 std::to_string(o->reports) + " guardados)");
    m += box("mRepair", t->repair, "Reparar inconsistências (remover vínculos órfãos, corrigir posições inválidas)");
  }
  m += box("mPrefs", t->prefs, "Restaurar as preferências de tela e do Seguir o dinheiro ao padrão");
  m += "</div><div class=\"row\"><button class=\"btn\" data-act=\"mClean\">Limpar selecionados</button></div>";

  m += "<div class=\"lbl\">Projetos gravados neste computador</div><p class=\"fine\">Projetos de teste ou antigos "
       "ocupam espaço. Exporte uma cópia antes de excluir (Exportar → Projeto).</p>"
       "<div class=\"tblwrap\" style=\"max-height:200px;flex-shrink:0\"><table class=\"t\"><thead><tr><th>Projeto</th>"
       "<th>Ent.</th><th>Vínc.</th><th class=\"num\">Tamanho</th></tr></thead><tbody>";
  for (const StoredSize& p : d.projects) {
    // Keeps the full name for the confirmation and the messages; the table shows at most a
    // shortened one.
    t->names.emplace_back(p.id, p.name);
    m += "<tr><td>" + box("mDel", false, esc(trunc(p.name, 46)) + (p.cur ? " (aberto)" : ""), p.id, p.cur) +
         "</td><td>" + std::to_string(p.ne) + "</td><td>" + std::to_string(p.nl) + "</td><td class=\"num\">" +
         fmtBytes(static_cast<double>(p.size)) + "</td></tr>";
  }
  m += "</tbody></table></div><div class=\"row\"><button class=\"btn danger\" data-act=\"mDelete\">Excluir "
       "projetos marcados</button></div>";

  m += "<div class=\"lbl\">Autoteste</div><p class=\"fine\">Confere os motores do aplicativo (leitura do RIF, "
       "somas, dupla contagem, recorte por indexador, rótulos, Seguir o dinheiro, gerador de Word, senha e "
       "gravação) num projeto temporário na memória. Nenhum projeto seu é alterado.</p><div class=\"row\">"
       "<button class=\"btn\" id=\"mTest\" data-act=\"mTest\">Rodar autoteste</button></div><div id=\"mtOut\"></div>";

  m += "<div class=\"lbl\">Redefinir</div><p class=\"fine\">\"Redefinir o aplicativo\" restaura as preferências e "
       "limpa históricos e relatórios antigos de todos os projetos, sem apagar projetos nem funções. \"Apagar "
       "tudo\" remove todos os projetos deste computador.</p><div class=\"row\"><button class=\"btn\" "
       "data-act=\"mReset\">Redefinir o aplicativo</button><button class=\"btn danger\" data-act=\"mWipe\">Apagar "
       "tudo</button></div>";
  m += "<div class=\"mact\"><button class=\"btn primary\" data-act=\"dlgNo\">Fechar</button></div>";

  // The handlers hold `t` by shared pointer, so the ticks outlive this function and are read as
  // they stand when a button is pressed.
  modal(m, true,
        {{"mClean", [t] { clean(*t); }},
         {"mDelete", [t] { deleteMarked(*t); }},
         {"mTest", runSelfTest},
         {"mReset", resetApp},
         {"mWipe", eraseAll},
         {"dlgNo", [] { closeModal(); }}});
  S.overlay.input = [t](const Event& ev) {
    const bool on = ev.value == "true";
    if (ev.b == "mUndo") t->undo = on;
    if (ev.b == "mReports") t->reports = on;
    if (ev.b == "mRepair") t->repair = on;
    if (ev.b == "mPrefs") t->prefs = on;
    if (ev.b == "mDel") {
      // The id is removed before it may be added, so repeated events for one box never list a
      // project twice.
      std::erase(t->del, ev.k);
      if (on) t->del.push_back(ev.k);
    }
  };
}

}  // namespace

// Takes a new number for each opening. If this is opening 5 and it is closed, `shown` becomes 6
// and the answer carrying 5 is dropped.
void maintDlg() {
  const std::uint64_t me = ++shown;
  modal(std::string(kTitle) + "<p class=\"fine\">Analisando…</p>", true, {{"dlgNo", [] { closeModal(); }}});
  S.onModalClose = [] { ++shown; };
  maintDiag([me](Diag d) {
    if (me != shown) return;
    // A read error is only reported; the dialog is still drawn with whatever figures came.
    if (d.error) toast("Não foi possível ler os projetos gravados: " + *d.error);
    std::optional<Speed> sp;
    if (S.P) {
      sp = maintSpeed();
      d.open = openDiag(*S.P);  // the render places entities that had no position
    }
    draw(d, sp);
  });
}

}  // namespace cv
