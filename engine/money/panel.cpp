/*
 * Builds the money panel's markup as strings and turns clicks and changes in it into option edits,
 * searches and exports. The options live in S.mf and the path found lives in S.money;
 * moneyPanelHTML reads both and the selection, so the text is a snapshot that must be rebuilt
 * after a change. While a path is shown, flowRows turns it into rows that summary and flowList
 * share, and summary adds the check from mfEnvCheck. In the other direction, bindMoneyPanel sends
 * option changes through readOption, which saves them and then either re-runs the search or
 * redraws the panel. Element ids and data attributes written here are the names bindMoneyPanel
 * tests, so the two sides must change together.
 */
#include "money/panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "core/prefs.hpp"
#include "core/selection.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "money/money.hpp"
#include "money/page.hpp"
#include "reports/moneyreport.hpp"
#include "reports/rifreport.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

constexpr std::array kHops{1, 2, 3, 4, 5, 6};
constexpr std::array kTopK{3, 5, 10, 20, 0};
constexpr std::string_view kWarnInk = "var(--warn)";

// A missing or NaN value counts as zero and the sign is dropped, so -1500 reads as 1500. Sorting
// depends on this, since a NaN in a comparison would break the strict ordering std::stable_sort
// needs.
double absOr0(std::optional<double> v) { return v && !std::isnan(*v) ? std::abs(*v) : 0; }

std::string num(std::size_t n) { return std::to_string(n); }

// The targets the panel speaks of: the selection, else the shown path's.
std::vector<std::string> panelTargets() {
  // Selected entities win outright; the path's seeds are used only when no entity is selected, and
  // seeds deleted since the search are left out.
  std::vector<std::string> out;
  for (const Entity* e : selEnts()) out.push_back(e->id);
  if (out.empty() && S.money)
    for (const auto& id : S.money->seeds)
      if (E(id)) out.push_back(id);
  return out;
}

// One flow of the path: the link, its record and its money reading.
struct FlowRow {
  // Both pointers are borrowed, from the project's links and from the path, so rows must be used
  // before either changes. Here they are built and consumed within one moneyPanelHTML call.
  const Link* l;
  const MoneyLink* m;
  // Empty when neither the money reading nor the link gives a value; absOr0 then counts it as zero
  // in sums and sorting.
  std::optional<double> v;
  std::string from, to;
};

// The path's money links that still exist, closest to the targets first,
// then by absolute value, largest first.
std::vector<FlowRow> flowRows(const MoneyPath& M) {
  std::vector<FlowRow> rows;
  for (std::size_t i = 0; i < M.L.size(); ++i) {
    const MoneyLink& m = M.L.at(i);
    const Link* l = Lk(M.L.keyAt(i));
    // The path can outlive edits to the project, so a link that is gone or lacks an end is
    // skipped. Ownership steps ("tit") carry no flow and are skipped too, which keeps them out of
    // the counts and sums.
    if (m.dir == "tit" || !l || !E(l->a) || !E(l->b)) continue;
    // moneyEdge decides the direction and value when it can read the link. Otherwise the link's
    // own value is used and the flow runs from a to b as stored.
    const auto e = moneyEdge(*l);
    rows.push_back({l, &m, e ? e->v : linkVal(*l), e ? e->from : l->a, e ? e->to : l->b});
  }
  // The sort is stable, so flows equal in hop and absolute value keep the path's order and the
  // list does not shuffle between redraws.
  std::stable_sort(rows.begin(), rows.end(), [](const FlowRow& x, const FlowRow& y) {
    if (x.m->hop != y.m->hop) return x.m->hop < y.m->hop;
    return absOr0(x.v) > absOr0(y.v);
  });
  return rows;
}

// Puts both sides on one number line: incoming hop 2 gives -2 and outgoing hop 1 gives 1.
// Ascending order then reads -2, -1, 1, 2, from the farthest origin to the farthest destination.
int signedHop(const MoneyLink& m) { return m.dir == "in" ? -m.hop : m.hop; }

// The text goes in unescaped, so callers must pass fixed wording or numbers, or escape it first.
std::string colSpan(std::string_view dir, std::string_view text) {
  return "<span style=\"color:" + std::string(mfCol(dir)) + "\">" + std::string(text) + "</span>";
}

// If current is not among the values, no option is marked selected and the browser shows the first
// one.
std::string options(std::string_view id, const auto& values, int current) {
  std::string out = "<select class=\"field\" id=\"" + std::string(id) + "\">";
  for (const int v : values) {
    out += "<option value=\"" + std::to_string(v) + "\"" + (v == current ? " selected" : "") + ">" +
           (v == 0 ? std::string("Todos") : std::to_string(v)) + "</option>";
  }
  return out + "</select>";
}

std::string check(std::string_view id, bool on, std::string_view label) {
  return "<label class=\"chk\"><input type=\"checkbox\" id=\"" + std::string(id) + "\"" + (on ? " checked" : "") +
         "> " + std::string(label) + "</label>";
}

// The label is inserted as it stands; a caller that puts project data in it, as summary does for
// the communication number, escapes that part itself.
std::string button(std::string_view id, std::string_view label, bool enabled = true,
                   std::string_view cls = "btn sm") {
  return "<button class=\"" + std::string(cls) + "\" id=\"" + std::string(id) + "\"" +
         (enabled ? "" : " disabled") + ">" + std::string(label) + "</button>";
}

std::string comSelect(const std::vector<std::string>& targets) {
  const auto choices = mfComOpts(targets);
  // With no communication to choose from, the whole control is left out instead of showing a
  // select with a single entry.
  if (choices.empty()) return {};
  std::string out =
      "<label class=\"lbl\" style=\"grid-column:1/-1\">Comunicação (indexador)<select class=\"field\" "
      "id=\"mfCom\"><option value=\"\">Todas as comunicações do projeto</option>";
  for (const MfComOpt& c : choices) {
    // The label stays raw while the targets' roles are appended and is escaped once on output.
    // Escaping it earlier as well would show entities such as &amp; to the reader.
    std::string label = mfComLabel(c.key, c.I);
    if (!c.pap.empty()) {
      std::string roles;
      for (const auto& r : c.pap) roles += (roles.empty() ? "" : "/") + r;
      label += " — alvo: " + roles;
    }
    out += "<option value=\"" + esc(c.key) + "\"" + (c.key == S.mf.com ? " selected" : "") + ">" + esc(label) +
           "</option>";
  }
  return out + "</select></label>";
}

std::string summary(const MoneyPath& M, const std::vector<FlowRow>& rows) {
  std::size_t ents = 0;
  // Counts the entities that still exist, so the figure can be lower than the size of the path
  // after a deletion.
  for (const auto& id : M.E) ents += E(id) != nullptr;
  std::string out = "<div class=\"card\" id=\"mfSum\"><b>" + num(ents) + " entidade(s) · " + num(rows.size()) +
                    " fluxo(s)</b><div>Alvo(s): ";
  std::string names;
  for (const auto& id : M.seeds) {
    if (const Entity* e = E(id)) names += (names.empty() ? "" : ", ") + esc(trunc(entName(e), 28));
  }
  out += names + "</div>";
  // Groups by side and hop: origins from the farthest, then destinations.
  std::vector<const FlowRow*> bySide;
  for (const FlowRow& r : rows) bySide.push_back(&r);
  std::stable_sort(bySide.begin(), bySide.end(),
                   [](const FlowRow* x, const FlowRow* y) { return signedHop(*x->m) < signedHop(*y->m); });
  if (rows.empty()) out += "<div class=\"fine\">Nenhum fluxo encontrado.</div>";
  // The outer loop has no step of its own: the inner one advances i across a run with the same
  // signed hop, and its first test always holds, so progress is certain. Signed hops -2, -2, -1, 1
  // give three groups of 2, 1 and 1 flows.
  for (std::size_t i = 0; i < bySide.size();) {
    const int h = signedHop(*bySide[i]->m);
    std::size_t n = 0;
    double sum = 0;
    for (; i < bySide.size() && signedHop(*bySide[i]->m) == h; ++i, ++n) sum += absOr0(bySide[i]->v);
    const bool in = h < 0;
    out += "<div class=\"mfgrp\">" +
           colSpan(in ? "in" : "out", std::string(in ? "Entrada" : "Saída") + " · salto " + std::to_string(std::abs(h))) +
           " <span>" + num(n) + " fluxo(s) · " + fmtMoney(sum) + "</span></div>";
  }
  out += mfEnvCheck(M);
  std::size_t back = 0;
  // Adds one for each returning link still in the project; when they are all gone the warning is
  // not shown.
  for (const auto& id : M.back) back += Lk(id) != nullptr;
  if (back) {
    out += "<div style=\"color:" + std::string(kWarnInk) + "\"><b>" + num(back) +
           " fluxo(s) voltam ao alvo</b> (possível circularidade: hipótese a verificar).</div>";
  }
  std::string conc;
  std::size_t shown = 0;
  for (const auto& [id, n] : M.conc) {
    const Entity* e = E(id);
    // Deleted entities are passed over before they count, so they do not use up one of the
    // kMfConcRows places.
    if (!e || shown == kMfConcRows) continue;
    ++shown;
    conc += "<div class=\"linkrow\" data-e=\"" + esc(id) + "\"><span>" + esc(trunc(entName(e), 30)) + "</span><span>" +
            std::to_string(n) + " entradas no caminho</span></div>";
  }
  if (!conc.empty()) out += "<div class=\"lbl\">Pontos de concentração</div>" + conc;
  out += "<div class=\"row\">" + button("mfTab", "Abrir em nova aba") + button("mfDoc", "Relatório Word");
  // The button follows the options stored with the path, not the select's present value, so it
  // names the communication the path was built for. For a key "123/45" it shows 45; without a
  // slash, rfind gives npos, adding 1 wraps to 0 and the whole key is shown.
  if (!M.opt.mf.com.empty())
    out += button("mfIdxDoc", "Relatório do indexador " + esc(M.opt.mf.com.substr(M.opt.mf.com.rfind('/') + 1)));
  // Arranging in columns is offered only while the rest of the map is visible.
  if (!S.mf.only) out += button("mfCols", "Organizar em colunas");
  return out + button("mfClr", "Limpar") + "</div></div>";
}

std::string flowList(const std::vector<FlowRow>& rows) {
  std::string out = "<div class=\"lbl\">Fluxos (" + num(rows.size()) + ")</div><div id=\"mfFlows\">";
  // The list is cut at kMfFlowRows while the heading gives the full number: with 350 flows, 300
  // rows are written and the closing line says +50.
  for (std::size_t i = 0; i < rows.size() && i < kMfFlowRows; ++i) {
    const FlowRow& r = rows[i];
    const bool in = r.m->dir == "in";
    out += "<div class=\"linkrow\" data-l=\"" + esc(r.l->id) + "\">" +
           colSpan(r.m->dir, std::string(in ? "←" : "→") + std::to_string(r.m->hop)) + "<span>" +
           esc(trunc(entName(E(r.from)), 18)) + " → " + esc(trunc(entName(E(r.to)), 18)) +
           "</span><span class=\"money\">" + fmtMoney(r.v) + "</span></div>";
  }
  out += "</div>";
  if (rows.size() > kMfFlowRows)
    out += "<div class=\"fine\">+" + num(rows.size() - kMfFlowRows) + " fluxos. Veja todos na nova aba.</div>";
  return out;
}

// Whether a role, upper-cased without accents (norm), holds a word.
bool roleHas(const std::string& normRole, std::string_view word) {
  // A substring test, so a compound role such as COTITULAR also counts as TITULAR. The word must
  // be given in the same upper case, without accents, as norm() produces.
  return normRole.find(word) != std::string::npos;
}

}  // namespace

std::string mfEnvCheck(const MoneyPath& M) {
  const std::string& key = M.opt.mf.com;
  if (!S.P || key.empty() || !S.P->rifIdx) return {};
  const RifCom* record = S.P->rifIdx->find(key);
  if (!record) return {};
  // Documents to entities; an entity without a document never enters.
  std::unordered_map<std::string, std::string> byDoc;
  for (const Entity* e : ents()) {
    const std::string& cpf = e->f.get("cpf");
    // The CPF is preferred and the CNPJ is read only when it is blank. Comparing bare digits makes
    // punctuation irrelevant; if two entities share a document, the later one in ents() replaces
    // the earlier.
    if (std::string d = digits(cpf.empty() ? e->f.get("cnpj") : cpf); !d.empty()) byDoc[d] = e->id;
  }
  const auto env = mfEnv(*record);
  // The entities the involved entries name.
  IdSet named;
  for (const MfEnvEntry& p : env)
    if (const auto it = byDoc.find(digits(p.doc)); it != byDoc.end()) named.insert(it->second);
  // Which of them have value in the communication: a link at them with lines
  // of it. Other links are not read (their lines are most of a large RIF).
  IdSet valued;
  {
    // LTX reads the filter from S.txF, so it is pointed at this communication for the length of
    // the loop. The old filter goes back on both exits, since an exception that left it changed
    // would narrow what the rest of the program reads.
    const std::optional<std::string> before = S.txF;
    S.txF = key;
    try {
      for (const Link& l : S.P->links) {
        // The cheap end test comes first, so LTX runs only for links that touch a named entity.
        if ((!named.count(l.a) && !named.count(l.b)) || LTX(l).empty()) continue;
        // Both ends are marked, because a flow gives value to its counterpart as well as to the
        // entity that was named.
        valued.insert(l.a);
        valued.insert(l.b);
      }
    } catch (...) {
      S.txF = before;
      throw;
    }
    S.txF = before;
  }
  struct Entry {
    const MfEnvEntry* p;
    const Entity* e;
    std::string role;  // norm() of the role
  };
  // One record per entry on the list, without merging: a person listed twice counts twice, and
  // inside plus outside always equals the number of entries.
  std::vector<Entry> entries;
  IdSet owners, roles;
  bool targetOwns = false;
  for (const MfEnvEntry& p : env) {
    // An entry without digits is not looked up and stays without an entity, which later gives it
    // the reason "sem entidade no projeto".
    const std::string d = digits(p.doc);
    const auto it = d.empty() ? byDoc.end() : byDoc.find(d);
    const Entity* e = it == byDoc.end() ? nullptr : E(it->second);
    Entry en{&p, e, norm(p.tipo)};
    if (e && roleHas(en.role, "TITULAR")) {
      owners.insert(e->id);
      targetOwns = targetOwns || M.seeds.count(e->id);
    }
    if (e && M.seeds.count(e->id) && !p.tipo.empty()) roles.insert(p.tipo);
    entries.push_back(std::move(en));
  }
  // True when the communication has at least one known account holder and none of them is a
  // target. It turns on the warning box and changes the last reason in the chain below.
  const bool counterpart = !targetOwns && !owners.empty();
  std::size_t inside = 0;
  std::string rows;
  std::size_t outside = 0;
  for (const Entry& en : entries) {
    if (en.e && M.E.count(en.e->id)) {
      ++inside;
      continue;
    }
    // The first matching reason wins, so order matters: a missing entity must be tested before its
    // id is used, and a holder is called "titular" even without value. The filter is blamed only
    // once the entity is known to have value in the communication.
    const char* why = !en.e                          ? "sem entidade no projeto"
                      : roleHas(en.role, "TITULAR")  ? "titular"
                      : !valued.count(en.e->id)      ? (roleHas(en.role, "SOCIO") || roleHas(en.role, "PROCURADOR") ||
                                                       roleHas(en.role, "REPRESENTANTE") || roleHas(en.role, "OUTROS")
                                                            ? "papel sem fluxo financeiro"
                                                            : "sem valor associado no texto do RIF")
                      : counterpart                  ? "contraparte do titular, fora do alcance a partir do alvo"
                                                     : "fora do filtro (maiores fluxos / valor mínimo / saltos)";
    // The count goes on past the cap, so the totals stay true: 45 entries outside give 40 rows and
    // a closing "+5".
    if (++outside > kMfEnvRows) continue;
    // Anonymised, the list shows codes only: the entity's, or none.
    const std::string name = S.anon ? (en.e ? en.e->code : "[omitido]")
                                    : (en.p->nome.empty() ? fmtDoc(en.p->doc) : en.p->nome);
    rows += "<div class=\"linkrow\"" + (en.e ? " data-e=\"" + esc(en.e->id) + "\"" : std::string()) + "><span>" +
            esc(trunc(name, 26)) + " (" + esc(en.p->tipo) + ")</span><span>" + why + "</span></div>";
  }
  std::string out = "<div class=\"card\" id=\"mfEnv\"><div class=\"lbl\">Conferência com o Envolvidos · idx " +
                    esc(key.substr(key.rfind('/') + 1)) + "</div><div>" + num(entries.size()) +
                    " envolvido(s) na comunicação · " + num(inside) + " no mapa · " + num(outside) + " fora</div>";
  if (counterpart) {
    std::string roleText, names;
    for (const auto& r : roles) roleText += (roleText.empty() ? "" : "/") + r;
    for (const auto& id : owners) names += (names.empty() ? "" : ", ") + ("<b>" + esc(entName(E(id))) + "</b>");
    // The button carries one holder's id, the first in the set, even when several are named.
    // bindMoneyPanel receives it as mfTitRun and starts a new search from that entity.
    out += "<div class=\"card warnbox\">O alvo não é o titular desta comunicação" +
           (roleText.empty() ? std::string() : " (papel do alvo: " + esc(roleText) + ")") +
           ". A comunicação descreve a conta de " + names +
           "; a partir do alvo, o caminho só mostra os fluxos do próprio alvo com o titular. Para ver todos os "
           "envolvidos da comunicação, siga o dinheiro a partir do titular." +
           "<button class=\"btn sm\" id=\"mfTitRun\" data-act=\"mfTitRun\" data-id=\"" + esc(*owners.begin()) +
           "\">$ Seguir a partir do titular</button></div>";
  }
  out += rows;
  if (outside > kMfEnvRows) out += "<div class=\"fine\">+" + num(outside - kMfEnvRows) + "</div>";
  return out + "</div>";
}

std::string moneyPanelHTML() {
  const MF& o = S.mf;
  // These targets only choose which communications comSelect offers; the count on the start button
  // comes from the selection itself.
  const auto targets = panelTargets();
  const std::size_t selected = selEnts().size();
  std::string out =
      "<div class=\"mfpanel\" id=\"mfPanel\"><div class=\"lbl\" style=\"color:" + std::string(mfCol("out")) +
      "\">Seguir o dinheiro</div><div class=\"fine\">Selecione um ou mais alvos (Shift + clique) e siga os "
      "vínculos financeiros <b>com seta</b>, salto a salto.</div><div class=\"seg\" id=\"mfDir\">";
  for (const auto& [v, label] : {std::pair{"out", "Para onde foi"}, std::pair{"in", "De onde veio"},
                                 std::pair{"both", "Os dois"}}) {
    out += std::string("<button data-act=\"mfDir\" data-id=\"") + v + "\"" + (o.dir == v ? " class=\"on\"" : "") +
           ">" + label + "</button>";
  }
  out += "</div><div class=\"mfgrid\" style=\"display:grid;grid-template-columns:1fr 1fr;gap:8px\">"
         "<label class=\"lbl\">Saltos" + options("mfHops", kHops, o.hops) +
         "</label><label class=\"lbl\">Maiores fluxos por entidade" + options("mfTop", kTopK, o.topK) + "</label>" +
         comSelect(targets) +
         "<label class=\"lbl\" style=\"grid-column:1/-1\">Valor mínimo por fluxo (R$)<input class=\"field\" "
         "id=\"mfMin\" inputmode=\"decimal\" placeholder=\"opcional\" value=\"" +
         (o.minVal ? esc(fmtNum(o.minVal)) : std::string()) + "\"></label></div>";
  out += "<div class=\"fine\">\"Maiores fluxos por entidade\" segue, a cada salto, só os N maiores valores de cada "
         "entidade. Mantém o gráfico legível em RIF grande; use \"Todos\" para o levantamento completo. "
         "\"Comunicação\" limita o mapa, os valores e o relatório aos lançamentos de um só indexador, para conferir "
         "com o Envolvidos daquela comunicação.</div>";
  out += check("mfChrono", o.chrono, "Respeitar a ordem das datas (só segue se o próximo fluxo não for anterior)") +
         check("mfTit", o.tit, "Atravessar titularidade (pessoa ↔ conta própria)") +
         check("mfOnly", o.only, "Mostrar só o caminho (esconder o resto do mapa)");
  std::string run = "$ Seguir o dinheiro";
  if (selected) run += " (" + num(selected) + " alvo" + (selected > 1 ? "s" : "") + ")";
  // Enabled by a selection or by a path already shown, so a search can be repeated after the
  // selection is cleared.
  out += button("mfRun", run, selected || S.money, "btn primary");
  if (S.money) {
    // Computed once and passed to both parts, so the summary's totals and the list describe the
    // same flows.
    const auto rows = flowRows(*S.money);
    out += summary(*S.money, rows) + flowList(rows) +
           "<div class=\"fine\">O caminho mostra por onde os vínculos financeiros registrados permitem seguir. "
           "Sozinho, não demonstra que os mesmos recursos percorreram todo o trajeto (o dinheiro se mistura na "
           "conta). Use as datas e os valores para testar a hipótese.</div>";
  }
  return out + "</div>";
}

namespace {

void rerunOrRender() {
  // Options are saved even when nothing is searched. Without a path, a change never starts a
  // search: the panel is redrawn, and only if its tab is the open one.
  saveMF();
  if (S.money) {
    runMoney();
  } else if (S.panelTab == "anal") {
    host().setHtml("pAnal", moneyPanelHTML());
  }
}

// The column arrangement as an ordinary edit: one undo step, animated, saved.
void arrangeColumns() {
  if (!S.money) return;
  const bool wide = S.ui.txDetail;
  // Larger layout figures are used while transaction detail is switched on.
  const MoneyLayout lay = moneyLayout(*S.money, wide ? 420 : 280, wide ? 118 : 96);
  Targets to;
  for (const auto& id : S.money->E)
    if (const auto p = lay.pos.find(id); p != lay.pos.end() && E(id)) to.emplace_back(id, p->second);
  // Leaves before snap() when no entity can be placed, so an undo step that changes nothing is not
  // recorded.
  if (to.empty()) return;
  // Taken before the move starts, so undo returns to the positions the entities had.
  snap();
  animateTo(to);
}

// An option control changed: its value into the options.
bool readOption(const Event& ev) {
  MF& o = S.mf;
  const std::string& t = ev.target;
  if (t == "mfHops" || t == "mfTop") {
    char* end = nullptr;
    const long v = std::strtol(ev.value.c_str(), &end, 10);
    // Text that does not start with a number changes nothing, yet the event is still claimed
    // because the control belongs to this panel.
    if (end == ev.value.c_str()) return true;
    if (t == "mfHops") {
      // Clamped to the range of kHops, so a value of 9 becomes 6.
      o.hops = static_cast<int>(std::clamp(v, 1L, 6L));
    } else if (std::find(kTopK.begin(), kTopK.end(), v) != kTopK.end()) {
      // A number outside kTopK, such as 7, leaves the old limit in place, though the rerun below
      // still happens.
      o.topK = static_cast<int>(v);
    }
  } else if (t == "mfCom") {
    o.com = ev.value;
  } else if (t == "mfMin") {
    const auto v = parseMoney(ev.value);
    // Empty, unreadable or infinite input removes the minimum, so no flow is held back by a value
    // that could not be understood.
    o.minVal = v && std::isfinite(*v) ? v : std::nullopt;
  } else if (t == "mfChrono" || t == "mfTit" || t == "mfOnly") {
    (t == "mfChrono" ? o.chrono : t == "mfTit" ? o.tit : o.only) = ev.value == "true";
  } else {
    return false;
  }
  rerunOrRender();
  return true;
}

}  // namespace

bool bindMoneyPanel(const Event& ev) {
  // Without a project the event is declined, and the handlers below can rely on S.P.
  if (!S.P) return false;
  if (ev.type == "change") return readOption(ev);
  if (ev.type != "click") return false;
  const std::string& t = ev.target;
  if (ev.act == "mfDir") {
    // An unknown direction is swallowed without touching the options, so S.mf.dir receives one of
    // these three words here.
    if (ev.id != "out" && ev.id != "in" && ev.id != "both") return true;
    S.mf.dir = ev.id;
    rerunOrRender();
  } else if (t == "mfRun") {
    saveMF();
    runMoney();
  } else if (t == "mfTab") {
    openMoneyTab();
  } else if (t == "mfDoc") {
    exportMoneyDOCX();
  } else if (t == "mfIdxDoc") {
    if (S.money && !S.money->opt.mf.com.empty()) {
      const std::string& com = S.money->opt.mf.com;
      rifDocDlg(rifNumOf(com), com.substr(com.rfind('/') + 1));
    }
  } else if (t == "mfClr") {
    clearMoney();
  } else if (t == "mfCols") {
    arrangeColumns();
  } else if (ev.act == "mfTitRun") {
    if (!E(ev.id)) return true;
    // The holder is selected before the search starts, and both directions with no flow limit are
    // set so that the search can reach the parties the narrower options left out.
    select({"e:" + ev.id});
    S.mf.dir = "both";
    S.mf.topK = 0;
    saveMF();
    runMoney();
  } else if (!ev.e.empty() && E(ev.e)) {
    // Rows come after the named controls. An entity deleted since the panel was drawn fails the
    // test, and the click ends up declined unless its link still exists.
    select({"e:" + ev.e});
    centerOn(ev.e, 0.8);
  } else if (!ev.l.empty() && Lk(ev.l)) {
    select({"l:" + ev.l});
  } else {
    return false;
  }
  return true;
}

}  // namespace cv
