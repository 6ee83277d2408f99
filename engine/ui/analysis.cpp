/*
 * Builds one tab's HTML from the shared state S and turns the clicks and changes made there back
 * into changes of S. renderAnalysis joins the sections into one string for the host; rows carry
 * their target in data attributes, single controls have an id, and analysisEvent dispatches on
 * either. Its handlers set the path, focus, selection or ranking choice in S and then ask for a
 * redraw. Two variables outlive a render: `rank`, the cached scores or the calculation still
 * producing them, and `dup`, the list behind the duplicates dialog. S.rank is the user's choice,
 * while the local `rank` is its result.
 */
#include "ui/analysis.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/catalogue.hpp"
#include "core/custody.hpp"
#include "core/json.hpp"
#include "core/prefs.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "io/export.hpp"
#include "layout/analysis.hpp"
#include "layout/centrality.hpp"
#include "money/panel.hpp"
#include "rif/importdlg.hpp"
#include "ui/dialogs.hpp"
#include "ui/entlist.hpp"
#include "reports/rifreport.hpp"
#include "ui/inspector.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// Zoom handed to centerOn when a row naming an entity is clicked.
constexpr double kRowZoom = 0.8;
// Rows kept after sorting: 20 in the ranking here, 5 in each list of largest flows below.
constexpr std::size_t kRankTop = 20;
constexpr std::size_t kTop = 5;
constexpr const char* kSep = "<div class=\"sep\"></div>";

// Id, label and class go into the markup unescaped, so pass fixed text here and never a name taken
// from the project.
std::string button(std::string_view id, std::string_view label, bool enabled, std::string_view cls = "btn") {
  return "<button class=\"" + std::string(cls) + "\" id=\"" + std::string(id) + "\"" + (enabled ? "" : " disabled") +
         ">" + std::string(label) + "</button>";
}

// "→" when the link carries money from the step's start to its end, "←" the
// other way, "—" without a money direction.
const char* stepSign(const Hop& h, const Link& l) {
  // A path may cross a link against its money: if the money goes A to B and the step goes B to A,
  // d->first is A, h.from is B, and the sign is "←".
  const auto d = flowDir(l);
  return !d ? "—" : d->first == h.from ? "→" : "←";
}

// Reads S.path without a check, so the caller must test it first. A step whose link can't be found
// gets no row. Names are cut before they are escaped, so the cut can't fall inside an HTML escape.
std::string pathCard() {
  std::string out = "<div class=\"card\"><b>" + std::to_string(S.path->hops.size()) + " salto(s)</b>";
  for (const Hop& h : S.path->hops) {
    const Link* l = Lk(h.l);
    if (!l) continue;
    const GradeDef& g = gradeDef(l->g);
    const auto v = linkVal(*l);
    out += "<div class=\"linkrow\"" + linkRowAttrs(l->id) + "><span>" + esc(trunc(entName(E(h.from)), 16)) + " " +
           stepSign(h, *l) + " " + esc(trunc(entName(E(h.to)), 16)) + "</span><span style=\"color:" +
           std::string(g.live) + "\">" + (v ? fmtMoney(v) : std::string(kindName(l->k))) + "</span></div>";
  }
  return out + "<p class=\"fine\">O menor caminho mostra uma ligação possível entre as entidades; não demonstra, por "
               "si, que os mesmos recursos percorreram todo o trajeto.</p>" +
         button("aPathClr", "Limpar caminho", true, "btn sm") + "</div>";
}

// The five visible entities with the most money in (or out) over visible
// links; ties keep the visible order.
std::string topFlows(bool in) {
  std::vector<std::pair<std::string, double>> rows;
  for (const auto& id : S.vis.E) {
    const Flow f = flows(id, true);
    const double v = in ? f.inV : f.outV;
    // Entities with no money in this direction are dropped, so the list may be shorter than five
    // or empty.
    if (v > 0) rows.emplace_back(id, v);
  }
  // A stable sort is what keeps ties in visible order: values 50, 80, 50 come out as 80, then the
  // first 50, then the second.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (rows.size() > kTop) rows.resize(kTop);
  if (rows.empty()) return "<p class=\"fine\">Sem vínculos com seta e valor.</p>";
  std::string out;
  for (const auto& [id, v] : rows)
    out += "<div class=\"linkrow\"" + entRowAttrs(id) + "><span>" + esc(trunc(entName(E(id)), 28)) +
           "</span><span class=\"money\">" + fmtMoney(v) + "</span></div>";
  return out;
}

// The visible map's ranking, kept while the visible set, measure, direction
// and transaction filter stay; `run` is betweenness still computed in slices.
struct RankCache {
  // Compared with the open project's address and never dereferenced, so it does no harm once that
  // project is gone.
  const Project* p = nullptr;
  std::uint64_t gen = 0;
  std::string by;
  bool directed = false;
  std::optional<std::string> txF;
  // Filled once the scores are complete. While `run` is set this stays empty, and the code that
  // fills it also clears `run`.
  std::optional<std::unordered_map<std::string, double>> scores;
  std::shared_ptr<BetweennessRun> run;
};
RankCache rank;

// The whole cache key: if one of the five values differs, the scores belong to another view. A new
// setting that affects scores must be added here, in RankCache and where visibleRank fills it.
bool rankCurrent() {
  return rank.p == S.P.get() && rank.gen == S.vis.gen && rank.by == S.rank.by &&
         rank.directed == S.rank.directed && rank.txF == S.txF;
}

// Share of the betweenness work finished, from 0 to 1; 0 also when no calculation is running.
double rankDone() {
  return rank.run ? static_cast<double>(rank.run->done) / static_cast<double>(rank.run->n) : 0;
}
// The cast cuts the fraction off, so 2 of 3 shows as 66% and the bar doesn't reach 100% early.
std::string rankPct() { return std::to_string(static_cast<int>(rankDone() * 100)) + "%"; }

// A score as the ranking shows it: links as a count, the weighted degree as
// money, the shares of betweenness and PageRank with four decimals.
std::string scoreText(double v) {
  // The keys are those of RANK_MEASURES. One not tested here falls through to four decimals, so a
  // new measure in counts or money needs its own line.
  if (S.rank.by == "deg") return fmtNum(v);
  if (S.rank.by == "wdeg") return fmtMoney(v);
  return fixedComma(v, 4);
}

// The "Relevância" section: the measure, the direction, and the visible
// entities that score highest on it.
std::string ranking() {
  std::string out = "<div class=\"lbl\">Relevância (visível)</div><select id=\"aRankBy\">";
  for (const RankMeasure& m : RANK_MEASURES)
    out += "<option value=\"" + std::string(m.key) + "\"" + (m.key == S.rank.by ? " selected" : "") + ">" +
           std::string(m.name) + "</option>";
  out += "</select><label class=\"chk\"><input type=\"checkbox\" id=\"aRankDir\"" +
         std::string(S.rank.directed ? " checked" : "") +
         ">Seguir o sentido do dinheiro (setas) na intermediação e no PageRank</label>";
  // This call may start the calculation. Null means it is still running, and the two ids written
  // below are the ones its progress callback updates in place.
  const auto* scores = visibleRank();
  if (!scores)
    return out + "<div class=\"meter\"><i id=\"aRankBar\" style=\"width:" + rankPct() + "\"></i></div>" +
           "<p class=\"fine\" id=\"aRankPct\">" + betweennessWait(rankDone()) + "</p>";
  std::vector<std::pair<std::string, double>> rows(scores->begin(), scores->end());
  // Ties in project order, as the entity list keeps them.
  std::unordered_map<std::string_view, std::size_t> at;
  // The keys are views of the project's own ids, not copies, so the entities must not change while
  // this map is in use.
  for (std::size_t i = 0; i < S.P->ents.size(); ++i) at.emplace(S.P->ents.keyAt(i), i);
  std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    // The scores come from an unordered map, so without the second test tied rows could change
    // places, and so could the ones cut off at 20. With equal scores at positions 7 and 2,
    // position 2 goes first.
    return a.second != b.second ? a.second > b.second : at[a.first] < at[b.first];
  });
  if (rows.size() > kRankTop) rows.resize(kRankTop);
  if (rows.empty()) return out + "<p class=\"fine\">Nenhuma entidade visível.</p>";
  for (const auto& [id, v] : rows)
    out += "<div class=\"linkrow\"" + entRowAttrs(id) + "><span>" + esc(trunc(entName(E(id)), 28)) +
           "</span><span class=\"money\">" + scoreText(v) + "</span></div>";
  return out;
}

bool pending(const Link& l) { return l.g == "poss" || l.g == "pend" || l.g == "coinc"; }
// A source made of nothing but white space counts as missing.
bool blank(const std::string& s) { return trimJs(s).empty(); }

// Selection keys of the visible links that pass the test, in visible order. The "l:" prefix marks
// a link, as "e:" marks an entity in analysisEvent.
template <class Pred>
std::vector<std::string> visibleLinkKeys(Pred pred) {
  std::vector<std::string> keys;
  for (const auto& id : S.vis.L)
    if (const Link* l = Lk(id); l && pred(*l)) keys.push_back("l:" + id);
  return keys;
}

// Counts types and then grades in the order they are first met, which is why pairs in a vector are
// used and not a map. Types p, c, p give p 2 and c 1.
std::string composition() {
  std::vector<std::pair<std::string, int>> types, grades;
  auto add = [](auto& list, const std::string& key) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == key; });
    if (it == list.end()) {
      list.emplace_back(key, 1);
    } else {
      ++it->second;
    }
  };
  for (const auto& id : S.vis.E)
    if (const Entity* e = E(id)) add(types, e->t);
  for (const auto& id : S.vis.L)
    if (const Link* l = Lk(id)) add(grades, l->g);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [t, n] : types) rows.emplace_back(std::string(typeDef(t).n), std::to_string(n));
  for (const auto& [g, n] : grades) rows.emplace_back(std::string(gradeDef(g).n), std::to_string(n));
  return kvCard(rows);
}

// The last checking report of the RIF imports, as JSON text.
std::optional<std::string> lastRifReport() {
  // No stored text, text that doesn't parse, a value that isn't an array and an empty array all
  // give nullopt, and renderAnalysis then leaves the RIF section out.
  if (!S.P->rifReports) return std::nullopt;
  const auto v = parseJson(*S.P->rifReports);
  if (!v || !v->is_array() || v->as_array().empty()) return std::nullopt;
  return stringify(v->as_array().back());
}

// --- Duplicates dialog ---------------------------------------------------------

// The groups as listed when the dialog opened, with their member lines, and
// which were merged since.
struct DupUi {
  // The three vectors run in parallel: index i means the same group in each, and also in the
  // dialog's "dupMerge" actions. Groups are therefore marked as merged and not removed.
  std::vector<DupGroup> groups;
  // Ready HTML made when the dialog opened, so a group still shows its members after they were
  // merged away.
  std::vector<std::string> lines;
  std::vector<bool> merged;
};
DupUi dup;

// Declared early because mergeGroup reopens the dialog, whose buttons in turn call mergeGroup.
void showDup();

// The group's members that still exist, the kept one first; empty when there
// is nothing left to merge.
std::vector<std::string> stillToMerge(const DupGroup& g) {
  // The first id is the one a merge keeps, so without it the group has no target. For A, B, C with
  // B gone the result is A, C; with just A left it is empty.
  if (!E(g.ids.front())) return {};
  std::vector<std::string> ids;
  for (const auto& id : g.ids)
    if (E(id)) ids.push_back(id);
  return ids.size() > 1 ? ids : std::vector<std::string>{};
}

// Asks before merging and then shows the dialog again whatever the answer. The callback holds
// copies of the index and the ids, so it doesn't depend on this function's locals.
void mergeGroup(std::size_t i) {
  const std::vector<std::string> ids = stillToMerge(dup.groups[i]);
  if (ids.empty() || dup.merged[i]) return;
  askDifferentDocs(ids, [i, ids](bool yes) {
    if (yes) {
      mutate([&] { mergeInto(ids.front(), ids); });
      dup.merged[i] = true;
    }
    showDup();
  });
}

void mergeAllStrong() {
  // The lists are gathered before the first merge, and groups with nothing left to merge are
  // skipped, so the message counts just the groups handed to mergeInto.
  std::vector<std::vector<std::string>> todo;
  for (const DupGroup& g : dup.groups)
    if (g.strong)
      if (auto ids = stillToMerge(g); !ids.empty()) todo.push_back(std::move(ids));
  closeModal();
  const std::string msg = std::to_string(todo.size()) + " grupo(s) mesclado(s).";
  if (todo.empty()) return toast(msg);  // nothing changed: no undo to offer
  // All groups share one mutate call, matching the single undo() that the toast offers.
  mutate([&] {
    for (const auto& ids : todo) mergeInto(ids.front(), ids);
  });
  toast(msg, "Desfazer", [] { undo(); });
}

void showDup() {
  std::string m = "<h2>Entidades possivelmente duplicadas</h2><p class=\"fine\">Grupos com o <b>mesmo "
                  "identificador</b> (CPF, CNPJ, conta, telefone, placa, carteira) são quase certamente a mesma "
                  "entidade. Grupos com <b>apenas o mesmo nome</b> podem ser homônimos: confira antes de mesclar.</p>";
  // Each data-act in the markup needs an entry here under the same name; the group buttons add
  // theirs in the loop.
  DialogActs acts{{"dlgNo", [] { closeModal(); }}, {"dupAll", mergeAllStrong}};
  bool anyStrong = false;
  for (std::size_t i = 0; i < dup.groups.size(); ++i) {
    const DupGroup& g = dup.groups[i];
    anyStrong = anyStrong || g.strong;
    // The number is the index in `dup`: the third group gets "dupMerge2" and calls mergeGroup(2).
    const std::string act = "dupMerge" + std::to_string(i);
    m += "<div class=\"card\"><div class=\"row\"><b style=\"color:var(" + std::string(g.strong ? "--ok" : "--warn") +
         ")\">" + esc(g.why) + "</b><button class=\"btn sm\" data-act=\"" + act + "\"" +
         (dup.merged[i] ? " disabled>Mesclado" : ">Mesclar") + "</button></div>" + dup.lines[i] + "</div>";
    acts.emplace_back(act, [i] { mergeGroup(i); });
  }
  m += "<div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Fechar</button>";
  if (anyStrong) m += "<button class=\"btn primary\" data-act=\"dupAll\">Mesclar todas com mesmo identificador</button>";
  modal(m + "</div>", true, std::move(acts));
}

}  // namespace

// The result starts with a space so that it can follow a class attribute directly. The "e" action
// and data-id are what analysisEvent reads to select the entity.
std::string entRowAttrs(std::string_view id) {
  const std::string e = esc(id);
  return " data-e=\"" + e + "\" data-act=\"e\" data-id=\"" + e + "\"";
}

std::string linkRowAttrs(std::string_view id) {
  const std::string l = esc(id);
  return " data-l=\"" + l + "\" data-act=\"l\" data-id=\"" + l + "\"";
}

const std::unordered_map<std::string, double>* visibleRank() {
  if (!S.P) return nullptr;
  if (rankCurrent()) return rank.scores ? &*rank.scores : nullptr;
  // The old calculation is told to stop before `rank` is overwritten, because afterwards nothing
  // here could reach it and it would go on working for a view no longer shown.
  if (rank.run) rank.run->stopped = true;
  // The key is stored before the work starts, so a further call for the same view returns at the
  // check above and doesn't start a second calculation. The values must follow the field order of
  // RankCache.
  rank = {S.P.get(), S.vis.gen, S.rank.by, S.rank.directed, S.txF, std::nullopt, nullptr};
  // From here on E and L are these local lists and hide the lookup function E().
  const std::vector<std::string> E(S.vis.E.begin(), S.vis.E.end()), L(S.vis.L.begin(), S.vis.L.end());
  if (S.rank.by != "btw") {
    rank.scores = rankScores(E, L, S.rank.by, S.rank.directed);
    return &*rank.scores;
  }
  // Shared, because the callback needs it after this function has returned. Its arcs are moved out
  // below, so scoresOf must manage with what remains.
  auto net = std::make_shared<RankNet>(rankNet(E, L, "btw", S.rank.directed));
  rank.run = betweennessInSlices(
      net->ids.size(), std::move(net->arcs), S.rank.directed,
      [](double) {
        // Progress touches two elements and doesn't rebuild the tab, which would replace the
        // controls at every slice.
        host().setStyle("aRankBar", "width", rankPct());
        host().setHtml("aRankPct", betweennessWait(rankDone()));
      },
      [net] {
        // The view may have changed since the start; then the result is dropped and `rank` is left
        // alone. Otherwise the scores are stored first, so that the redraws below find them in the
        // cache.
        if (!rankCurrent()) return;
        rank.scores = scoresOf(*net, rank.run->bc);
        rank.run = nullptr;
        renderAnalysis();
        renderEntList();
      });
  // The work may already be complete on return; then the caller gets its scores at once and no
  // progress bar appears.
  if (rank.run->done == rank.run->n) {
    rank.scores = scoresOf(*net, rank.run->bc);
    rank.run = nullptr;
  }
  return rank.scores ? &*rank.scores : nullptr;
}

std::string countText(double n, const char* one, const char* many) {
  // Just 1 takes the singular, so zero reads "0 vínculos".
  return fmtNum(n) + " " + (n == 1 ? one : many);
}

// The custody log: one row per file received; a click selects what came
// from it.
std::string sourcesCard() {
  std::string out = "<div class=\"lbl\">Fontes importadas</div>";
  if (S.P->cust.empty()) return out + "<p class=\"fine\">Nenhum arquivo importado neste projeto.</p>";
  out += "<div class=\"tblwrap\" style=\"max-height:260px\"><table class=\"txt\" id=\"aCustTbl\"><thead><tr>"
         "<th>Arquivo</th><th>Tipo</th><th>Data</th><th>SHA-256</th><th>Produziu</th></tr></thead><tbody>";
  for (const CustEntry& c : S.P->cust) {
    // Reads like "1 entidade nova, 3 existentes, 2 vínculos, 0 lançamentos": zeros are written out
    // here, while ignored repeats are named only when there are some.
    std::string made = countText(c.en, "entidade nova", "entidades novas") + ", " +
                       countText(c.ee, "existente", "existentes") + ", " +
                       countText(c.vl, "vínculo", "vínculos") + ", " +
                       countText(c.ln, "lançamento", "lançamentos");
    if (c.rp > 0) made += ", " + countText(c.rp, "repetido ignorado", "repetidos ignorados");
    // c.dup refers to another log entry; if that entry isn't found, the note is left out.
    if (c.dup)
      if (const CustEntry* first = custEntry(*c.dup)) made += "; arquivo já importado em " + first->loc;
    out += "<tr data-act=\"aCust\" data-id=\"" + esc(c.id) + "\" title=\"SHA-256 " + esc(c.sha) +
           "\"><td>" + esc(c.nome) + "</td><td>" + esc(custKindText(c.k)) + "</td><td>" + esc(c.loc) +
           "</td><td><code>" + esc(shortHash(c.sha)) + "</code></td><td>" + esc(made) + "</td></tr>";
  }
  out += "</tbody></table></div><div class=\"row\">" + button("aCustCsv", "Baixar registro (CSV)", true, "btn sm") +
         "</div>";
  return out;
}

void renderAnalysis() {
  // Callers needn't know whether the tab is open: while it is hidden nothing is built, and no
  // ranking is started from here.
  if (!S.P || S.ui.panelOff || S.panelTab != "anal") return;
  const auto sel = selEnts();
  // The follow-the-money section comes first, above the path.
  std::string out = moneyPanelHTML();
  out += kSep;
  out += "<div class=\"lbl\">Caminho entre duas entidades</div><p class=\"fine\">Selecione exatamente duas entidades "
         "(Shift + clique).</p><label class=\"chk\"><input type=\"checkbox\" id=\"aDir\"" +
         std::string(S.ui.pathDir.value_or(false) ? " checked" : "") + ">Seguir o sentido do dinheiro (setas)</label>" +
         button("aPath", "Encontrar caminho", sel.size() == 2);
  if (S.path) out += pathCard();

  out += kSep;
  out += "<div class=\"lbl\">Vizinhança da seleção</div><div class=\"row\">";
  // The label's first character becomes data-id, so "2 níveis" sends "2", which analysisEvent
  // turns into two levels. A new label must start with its one-digit number.
  for (const char* n : {"1 nível", "2 níveis", "3 níveis"})
    out += "<button class=\"btn sm\" data-act=\"aNb\" data-id=\"" + std::string(1, n[0]) + "\"" +
           (sel.empty() ? " disabled" : "") + ">" + n + "</button>";
  if (S.focus) out += button("aNbClr", "Mostrar tudo", true, "btn sm");
  out += "</div>";

  out += kSep;
  if (lastRifReport())
    out += "<div class=\"lbl\">RIF importado</div>" + button("aRif", "Conferência da importação do RIF", true) +
           button("aRifDoc", "Relatório do RIF (Word)", true) + kSep;
  out += "<div class=\"lbl\">Duplicadas</div>" + button("aDup", "Procurar entidades duplicadas", true);

  out += kSep;
  out += sourcesCard();

  out += kSep;
  out += ranking();

  out += kSep;
  out += "<div class=\"lbl\">Maiores entradas (visível)</div>" + topFlows(true);
  out += "<div class=\"lbl\">Maiores saídas (visível)</div>" + topFlows(false);

  // These counts use the same tests as visibleLinkKeys, so a button is enabled just when its
  // selection would hold something. A pending link without a source counts in both link rows.
  std::size_t pend = 0, linkNoSrc = 0, entNoSrc = 0;
  for (const auto& id : S.vis.L)
    if (const Link* l = Lk(id)) {
      pend += pending(*l);
      linkNoSrc += blank(l->src);
    }
  for (const auto& id : S.vis.E)
    if (const Entity* e = E(id)) entNoSrc += blank(e->src);
  out += kSep;
  out += "<div class=\"lbl\">Pendências de confirmação</div>" +
         kvCard({{"Vínculos possíveis / pendentes / coincidência", std::to_string(pend)},
                 {"Vínculos sem fonte", std::to_string(linkNoSrc)},
                 {"Entidades sem fonte", std::to_string(entNoSrc)}}) +
         "<div class=\"row\">" + button("aSelPend", "Selecionar pendentes", pend > 0, "btn sm") +
         button("aSelNoSrc", "Selecionar vínculos sem fonte", linkNoSrc > 0, "btn sm") + "</div>";

  out += kSep;
  out += "<div class=\"lbl\">Composição (visível)</div>" + composition();
  host().setHtml("pAnal", out);
}

void runPath() {
  const auto sel = selEnts();
  if (sel.size() != 2) return toast("Selecione exatamente duas entidades.");
  const bool directed = S.ui.pathDir.value_or(false);
  // The order of selection matters when following the money: the search runs from the first entity
  // to the second.
  const std::string a = sel[0]->id, b = sel[1]->id;
  auto hops = findPath(a, b, directed);
  if (!hops) {
    toast(directed ? "Não há caminho seguindo o sentido do dinheiro entre as entidades visíveis."
                   : "Não há caminho entre as entidades visíveis.");
    // A failed search also removes the path shown before, so that it isn't taken for the answer.
    S.path.reset();
    renderAll();
    return;
  }
  // Start with `a`, then collect both ends and the link of each step: A-B and B-C give three
  // entities and two links.
  PathShown p{std::move(*hops), {a}, {}, a, b};
  for (const Hop& h : p.hops) {
    p.E.insert(h.from);
    p.E.insert(h.to);
    p.L.insert(h.l);
  }
  // Copied before `p` is moved into S.path, since fit needs the ids afterwards.
  const std::vector<std::string> ids(p.E.begin(), p.E.end());
  S.path = std::move(p);
  renderAll();
  showTab("anal");
  fit(ids);
}

void setFocus(int levels) {
  std::vector<std::string> seeds;
  for (const Entity* e : selEnts()) seeds.push_back(e->id);
  // With nothing selected the current focus stays as it is.
  if (seeds.empty()) return toast("Selecione uma ou mais entidades.");
  // The seeds are read here before they are moved into S, where focusLabel finds them. A shown
  // path is dropped as well.
  S.focus = neighborhood(seeds, levels);
  S.focusN = levels;
  S.focusSeeds = std::move(seeds);
  S.path.reset();
  renderAll();
  fit();
}

void clearFocus() {
  S.focus.reset();
  S.focusSeeds.clear();
  renderAll();
  fit();
}

std::string focusLabel() {
  if (S.focusSeeds.size() == 1) return entName(E(S.focusSeeds.front()));
  return std::to_string(S.focusSeeds.size()) + " entidades";
}

void dupDialog() {
  if (!S.P) return;
  auto groups = duplicateGroups();
  if (groups.empty()) return toast("Nenhuma duplicada encontrada.");
  dup = {std::move(groups), {}, {}};
  for (const DupGroup& g : dup.groups) {
    std::string lines;
    for (const auto& id : g.ids) {
      // Dereferenced without a check because duplicateGroups has just returned these ids and
      // nothing changes the project in between.
      const Entity& e = *E(id);
      lines += "<div class=\"fine\">" + esc(entName(&e)) + " · " + esc(e.code) + " · " + esc(entSub(e));
      if (!e.src.empty()) lines += " · fonte: " + esc(trunc(e.src, 40));
      lines += "</div>";
    }
    dup.lines.push_back(std::move(lines));
  }
  dup.merged.assign(dup.groups.size(), false);
  showDup();
}

bool analysisEvent(const Event& ev) {
  if (!S.P) return false;
  const std::string& t = ev.target;
  if (ev.type == "change" && (t == "aRankBy" || t == "aRankDir")) {
    if (t == "aRankDir") S.rank.directed = ev.value == "true";
    // Only a key found in RANK_MEASURES is taken over; an unknown value leaves the measure as it
    // was.
    for (const RankMeasure& m : RANK_MEASURES)
      if (t == "aRankBy" && m.key == ev.value) S.rank.by = m.key;
    renderAnalysis();
    renderEntList();
    return true;
  }
  if (ev.type == "change" && t == "aDir") {
    // Stored for the next search; a path already shown stays as it is.
    S.ui.pathDir = ev.value == "true";
    saveUI();
    return true;
  }
  if (ev.type != "click") return false;
  const auto sel = selEnts();
  // Rows repeat, so they are told apart by action and id, while single controls are matched by
  // their element id in ev.target.
  if (ev.act == "e") {
    select({"e:" + ev.id});
    centerOn(ev.id, kRowZoom);
  } else if (ev.act == "l") {
    select({"l:" + ev.id});
  } else if (ev.act == "aNb") {
    if (!sel.empty()) setFocus(ev.id == "3" ? 3 : ev.id == "2" ? 2 : 1);
  } else if (t == "aPath") {
    if (sel.size() == 2) runPath();
  } else if (t == "aPathClr") {
    S.path.reset();
    renderAll();
  } else if (t == "aNbClr") {
    clearFocus();
  } else if (t == "aRif") {
    rifReportDlg(lastRifReport());
  } else if (t == "aRifDoc") {
    rifDocDlg();
  } else if (t == "aDup") {
    dupDialog();
  } else if (ev.act == "aCust") {
    const auto keys = custItems(ev.id);
    if (keys.empty()) {
      toast("Nada no mapa veio deste arquivo.");
    } else {
      select(keys);
      showTab("insp");
    }
  } else if (t == "aCustCsv") {
    exportCustodyCSV();
  } else if (t == "aSelPend" || t == "aSelNoSrc") {
    const auto keys = t == "aSelPend" ? visibleLinkKeys(pending) : visibleLinkKeys([](const Link& l) { return blank(l.src); });
    if (keys.empty()) return true;  // a disabled button does nothing
    select(keys);
    showTab("insp");
  } else {
    // A click not meant for this tab is handed back to the caller as not taken.
    return false;
  }
  return true;
}

}  // namespace cv
