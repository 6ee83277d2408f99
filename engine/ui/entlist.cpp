/*
 * Builds the side panel's entity list and brings a chosen entity onto the map. Search and order
 * turn the project's entities into a list of pointers, which is drawn as HTML up to a fixed number
 * of entries. What matched and what was drawn is remembered from the last full drawing, so that a
 * later change to one entity can often be answered by replacing its entry alone. Events store the
 * new query or order and redraw, or hand a clicked entry on to be shown, selected and centred.
 */
#include "ui/entlist.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/catalogue.hpp"
#include "core/collate.hpp"
#include "core/icons.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "ui/analysis.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// The joined text is normalised once at the end; the query has to pass through the same norm(), or
// find() would compare unlike forms.
std::string haystack(const Entity& e) {
  std::string h = e.label + " " + e.code + " " + std::string(typeDef(e.t).n);
  for (const auto& [k, v] : e.f.items) h += " " + v;
  h += " " + e.note + " " + e.src;
  return norm(h);
}


// Digits are gathered field by field, the label's last, so a number is found whatever punctuation
// it was stored or typed with.
std::string digitsOf(const Entity& e) {
  std::string d;
  for (const auto& [k, v] : e.f.items) d += digits(v);
  return d + digits(e.label);
}

// `q` is the normalised query and `qd` its digits. The digit search starts at three: "12" is
// looked up only as text, "123" both ways.
bool matches(const Entity& e, const std::string& q, const std::string& qd) {
  return q.empty() || haystack(e).find(q) != std::string::npos ||
         (qd.size() >= 3 && digitsOf(e).find(qd) != std::string::npos);
}

// What the list last drew: the entities that matched its search, those given
// an entry, and whether its order reads their names.
std::unordered_set<std::string> matched, drawn;
bool byName = false;

// Both the full list and the single replacement draw through here, so an entry looks the same
// either way. Its data-id is what a click hands to chooseEnt.
void entryTo(std::string& out, const Entity& e) {
  const TypeDef& td = typeDef(e.t);
  const Flow f = flows(e.id);
  std::string cls;
  // Selection keys carry the prefix "e:" for entities, while the visible set on the next line
  // holds bare ids.
  if (S.sel.count("e:" + e.id)) cls += " on";
  if (!S.vis.E.count(e.id)) cls += " off";
  out += "<li class=\"ent" + cls + "\" data-act=\"ent\" data-id=\"";
  escTo(out, e.id);
  out += "\"><span class=\"ebadge\" style=\"--tc:";
  out += td.c;
  out += "\">" + tIcon(e.t) + "</span><span class=\"etx\"><b>";
  escTo(out, entName(&e));
  out += "</b><small>";
  escTo(out, e.code);
  if (const std::string sub = entSub(e); !sub.empty()) {
    out += " · ";
    escTo(out, sub);
  }
  // Money in and money out are added: 300 in and 200 out show as 500. A sum of zero is left out.
  if (const double v = f.inV + f.outV; v != 0) out += " · " + fmtMoney(v);
  out += "</small></span></li>";
}

// Links touching each entity, a loop counted once.
std::unordered_map<std::string_view, double> degrees() {
  // The keys are views into the links' own strings, so the map must not outlive a change of the
  // links.
  std::unordered_map<std::string_view, double> deg;
  for (const Link& l : S.P->links) {
    deg[l.a] += 1;
    if (l.b != l.a) deg[l.b] += 1;
  }
  return deg;
}

}  // namespace

// Filters first, then sorts. The sorts are stable, so entities that compare equal keep the
// project's order, and an unknown `sort` leaves that order as it is. The pointers lead into
// S.P->ents: use them before the entities change.
std::vector<const Entity*> entMatches(std::string_view q0, std::string_view sort) {
  std::vector<const Entity*> out;
  if (!S.P) return out;
  const std::string q = norm(q0), qd = digits(q0);
  for (const Entity& e : S.P->ents)
    if (matches(e, q, qd)) out.push_back(&e);
  if (sort == "vol") {
    // Each flow is computed once and kept beside its entity, instead of again in every comparison.
    std::vector<std::pair<double, const Entity*>> by;
    for (const Entity* e : out) {
      const Flow f = flows(e->id);
      by.emplace_back(f.inV + f.outV, e);
    }
    std::stable_sort(by.begin(), by.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < by.size(); ++i) out[i] = by[i].second;
  } else if (sort == "deg") {
    const auto deg = degrees();
    auto d = [&](const Entity* e) {
      auto it = deg.find(e->id);
      return it == deg.end() ? 0.0 : it->second;
    };
    std::stable_sort(out.begin(), out.end(), [&](const Entity* a, const Entity* b) { return d(a) > d(b); });
  } else if (sort == "rank") {
    // Entities outside the visible map have no score and come last.
    // Until the scores are known the list keeps its order.
    const auto* scores = visibleRank();
    // While there are no scores each entity gets -1, so all compare equal and the stable sort
    // moves nothing.
    auto r = [&](const Entity* e) {
      if (!scores) return -1.0;
      auto it = scores->find(e->id);
      return it == scores->end() ? -1.0 : it->second;
    };
    std::stable_sort(out.begin(), out.end(), [&](const Entity* a, const Entity* b) { return r(a) > r(b); });
  } else if (sort == "name" || sort == "type") {
    std::vector<std::pair<std::u32string, const Entity*>> by;
    for (const Entity* e : out) by.emplace_back(collationKey(norm(e->label)), e);
    const bool byType = sort == "type";
    std::stable_sort(by.begin(), by.end(), [&](const auto& a, const auto& b) {
      // Types are ordered by their key, not by the name the user sees; names decide only within
      // one type.
      if (byType && a.second->t != b.second->t) return a.second->t < b.second->t;
      return a.first < b.first;
    });
    for (std::size_t i = 0; i < by.size(); ++i) out[i] = by[i].second;
  }
  return out;
}

void renderEntList() {
  if (!S.P || S.sideTab != "ents") return;
  host().setAttr("entSearch", "placeholder", "Buscar nome, documento, código… (Ctrl+F)");
  std::string opts;
  for (auto [v, n] : {std::pair<std::string_view, std::string_view>{"vol", "Ordenar por volume"},
                      {"deg", "Por nº de vínculos"}, {"rank", "Por relevância (medida da Análise)"},
                      {"name", "Por nome"}, {"type", "Por tipo"}}) {
    opts += "<option value=\"" + std::string(v) + "\"" + (v == S.entList.sort ? " selected" : "") + ">" +
            std::string(n) + "</option>";
  }
  host().setHtml("entSort", opts);

  const auto list = entMatches(S.entList.q, S.entList.sort);
  std::string out;
  // A rough guess of 700 bytes an entry avoids regrowing the string; a wrong guess costs memory or
  // a reallocation, not correctness.
  out.reserve(std::min(list.size(), kEntListMax) * 700 + 64);
  matched.clear();
  drawn.clear();
  // The order by type breaks ties by name, so it depends on names too.
  byName = S.entList.sort == "name" || S.entList.sort == "type";
  for (std::size_t i = 0; i < list.size(); ++i) {
    matched.insert(list[i]->id);
    // Not a break: matches past the limit must still be recorded, or renderEntOne would take them
    // for new matches and rebuild the whole list.
    if (i >= kEntListMax) continue;
    entryTo(out, *list[i]);
    drawn.insert(list[i]->id);
  }
  if (list.size() > kEntListMax) {
    // With 450 matches, 400 are drawn and this line says +50.
    out += "<li class=\"fine emore\">+" + std::to_string(list.size() - kEntListMax) +
           " entidades. Refine a busca.</li>";
  } else if (list.empty()) {
    out += "<li class=\"fine emore\">Nenhuma entidade encontrada.</li>";
  }
  host().setHtml("entList", out);
}

void renderEntOne(const std::string& id) {
  if (!S.P || S.sideTab != "ents") return;
  const Entity* e = S.P->ents.find(id);
  if (!e) return;
  // Only the entity's own match can have changed; the order reads names only
  // when sorting by them.
  if (byName || matches(*e, norm(S.entList.q), digits(S.entList.q)) != matched.count(id) > 0)
    return renderEntList();
  // The entity matches but lies past the limit, so there is no entry to replace.
  if (!drawn.count(id)) return;
  std::string out;
  entryTo(out, *e);
  host().setHtmlAt("entList", id, out);
}

void chooseEnt(const std::string& id, bool add) {
  const Entity* e = S.P ? S.P->ents.find(id) : nullptr;
  if (!e) return;
  if (!S.vis.E.count(id)) {
    // The focus and the type filter are the two restrictions lifted here; the other filters stay
    // as the user set them.
    S.focus.reset();
    S.filters.types.insert(e->t);
    renderAll();
  }
  if (S.ui.panelOff) {  // shown for this choice only: the preference stays
    S.ui.panelOff = false;
    applyChrome();
  }
  select({"e:" + id}, add);
  centerOn(id, 0.8);
}

bool entListEvent(const Event& ev) {
  if (ev.target == "entSearch" && ev.type == "input") {
    S.entList.q = ev.value;
    renderEntList();
    return true;
  }
  if (ev.target == "entSort" && ev.type == "change") {
    S.entList.sort = ev.value;
    renderEntList();
    return true;
  }
  if (ev.act == "ent" && ev.type == "click") {
    chooseEnt(ev.id, ev.shift || ev.ctrl);
    return true;
  }
  return false;
}

}  // namespace cv
