/*
 * Follows money from chosen targets through the links of the open project and arranges what it
 * finds in columns. `traceMoney` first reduces the links to a graph, then searches it level by
 * level once per direction and merges the levels into signed hops: negative for origins, 0 for
 * targets, positive for destinations. `moneyLayout` turns the hops into positions. `runMoney` ties
 * this to the interface: it picks the targets, keeps the path in `S.money` and moves the entities,
 * remembering where they were. `restoreMoneyPos` must undo that move before another trace or
 * before the path is dropped. `S.txF` limits the amounts to one communication, during the search
 * and afterwards while the path is shown.
 */
#include "money/money.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/catalogue.hpp"
#include "core/collate.hpp"
#include "core/json.hpp"
#include "core/prefs.hpp"
#include "core/selection.hpp"
#include "core/values.hpp"
#include "layout/layouts.hpp"
#include "layout/overlap.hpp"
#include "ui/dialogs.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

constexpr std::string_view kRifTag = "RIF n\u00ba ";
constexpr int kConcMin = 3;
constexpr double kNoBary = 1e9;  // no placed neighbour: last in its column

// Absolute amount for ordering: a missing or undefined amount counts as 0.
double absOr0(std::optional<double> v) { return v && !std::isnan(*v) ? std::abs(*v) : 0; }

// A plain range test, because a byte of UTF-8 text may be negative as a `char`, which
// `std::isdigit` does not accept.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// RIF number and indexer of a communication key "RIF/indexer".
std::pair<std::string_view, std::string_view> splitKey(std::string_view key) {
  // Splits at the last slash: "12/3/45" gives "12/3" and "45". Without a slash the whole key is
  // the RIF number and the indexer is empty. The results are views and live only as long as `key`.
  const std::size_t slash = key.rfind('/');
  if (slash == std::string_view::npos) return {key, {}};
  return {key.substr(0, slash), key.substr(slash + 1)};
}

// The transaction filter, set for one search and put back however it ends.
struct TxFilterFor {
  std::optional<std::string> before;
  explicit TxFilterFor(std::optional<std::string> f) : before(std::move(S.txF)) { S.txF = std::move(f); }
  ~TxFilterFor() { S.txF = std::move(before); }
  TxFilterFor(const TxFilterFor&) = delete;
  TxFilterFor& operator=(const TxFilterFor&) = delete;
};

// An empty choice means all communications, and that is no filter at all, not a filter on empty
// text.
std::optional<std::string> comFilter(const MF& opt) {
  return opt.com.empty() ? std::nullopt : std::optional(opt.com);
}

// Whether a source text names the communication: the RIF number's digits,
// touching no other digit (a number without digits: "RIF nº " and the number
// as written), then, before any ";", "indexador " and the indexer not
// followed by a further digit. Numbers are compared as texts.
bool namesCom(std::string_view src, std::string_view rif, std::string_view idx) {
  // With RIF "12" and indexer "4", the text "RIF nº 12, indexador 4" matches, while "RIF nº 123,
  // indexador 4" and "RIF nº 12, indexador 45" do not.
  const std::string d = digits(rif);
  const std::string number = d.empty() ? std::string(kRifTag) + std::string(rif) : d;
  const std::string indexer = "indexador " + std::string(idx);
  for (std::size_t at = src.find(number); at != std::string_view::npos; at = src.find(number, at + 1)) {
    const std::size_t end = at + number.size();
    // A number inside a longer one is skipped, and the search goes on, since a proper mention may
    // follow later in the text.
    if (!d.empty() && ((at > 0 && isDigit(src[at - 1])) || (end < src.size() && isDigit(src[end])))) continue;
    // Without a ";" the length becomes very large and `substr` stops at the end of the text.
    const std::string_view run = src.substr(end, src.find(';', end) - end);
    for (std::size_t i = run.find(indexer); i != std::string_view::npos; i = run.find(indexer, i + 1)) {
      const std::size_t after = i + indexer.size();
      if (after == run.size() || !isDigit(run[after])) return true;
    }
  }
  return false;
}

// A member of a report record that the engine keeps as stored JSON.
std::optional<json::value> comMember(const RifCom& c, std::string_view key) {
  for (const RawMember& m : c.rest.more)
    if (m.key == key) return parseJson(m.json);
  return std::nullopt;
}

// The money reading of a link of that value.
std::optional<MoneyEdge> readEdge(const Link& l, std::optional<double> v) {
  // Kinds in `FIN` count as money even with no amount; other kinds need one. A result may
  // therefore carry an empty value.
  auto d = flowDir(l);
  if (!d || (!FIN.has(l.k) && !v)) return std::nullopt;
  return MoneyEdge{std::move(d->first), std::move(d->second), v};
}

// One entity's level in one directed search and the date the money reached
// it, which the next flow may not precede.
struct Level {
  int h = 0;
  std::optional<std::string> ref;
};
struct Levels {
  // Ids in order of arrival, since the map has none; the hops of the path are filled in this
  // order.
  std::vector<std::string> order;
  std::unordered_map<std::string, Level> at;
  // The first arrival wins. As the search goes level by level, that is the lowest level, and the
  // date kept is the one of that arrival. False tells the caller not to expand the entity again.
  bool reach(const std::string& id, int h, std::optional<std::string> ref) {
    if (!at.emplace(id, Level{h, std::move(ref)}).second) return false;
    order.push_back(id);
    return true;
  }
};

struct Edge {
  // Points into the project's links, so the graph must not outlive a change to them.
  const Link* l;
  MoneyEdge m;
};

// The links a search may use, in store order, indexed by their ends.
struct Graph {
  std::vector<Edge> edges;
  // These hold positions in `edges`, not pointers, because the vector may move its elements as it
  // grows.
  std::unordered_map<std::string, std::vector<std::size_t>> from, to;
  std::unordered_map<std::string, std::vector<const Link*>> owned;
};

// Sorts each usable link into a flow or an ownership crossing, applying grades, filter and minimum
// once, so that both searches work on the same links.
Graph classify(const MF& opt) {
  Graph g;
  g.edges.reserve(S.P->links.size());
  g.from.reserve(S.P->ents.size());
  g.to.reserve(S.P->ents.size());
  for (const Link& l : S.P->links) {
    // Cheap tests first: a link without arrow that no ownership crossing
    // takes is never used.
    const bool owner = l.k == "titular";
    if (l.a == l.b || (l.arrow != "fwd" && l.arrow != "back" && !(owner && opt.tit))) continue;
    if (!S.filters.grades.count(l.g) || !E(l.a) || !E(l.b)) continue;
    std::optional<double> v;
    // Ownership links skip this because they need no lines; `mfTitOk` decides below whether they
    // belong to the communication.
    if (S.txF && !owner) {
      // The communication's lines, read once: their sum is the link's value.
      const auto lines = LTX(l);
      if (lines.empty()) continue;
      v = 0;
      for (const TxLine* t : lines) *v += t->v;
    } else {
      v = linkVal(l);
    }
    // A link that reads as money is a flow even if its kind is ownership. If it then misses the
    // minimum it is dropped, not turned into a crossing. With a minimum set, a flow without an
    // amount is dropped too.
    if (auto m = readEdge(l, v)) {
      // NaN is no amount: it never reaches a minimum.
      if (opt.minVal && !(m->v && std::abs(*m->v) >= *opt.minVal)) continue;
      g.from[m->from].push_back(g.edges.size());
      g.to[m->to].push_back(g.edges.size());
      g.edges.push_back({&l, std::move(*m)});
    } else if (opt.tit && owner && mfTitOk(l, opt.com)) {
      // Entered under both ends, so it can be crossed in either direction.
      g.owned[l.a].push_back(&l);
      g.owned[l.b].push_back(&l);
    }
  }
  return g;
}

// One directed search. Both searches record the links they use in the
// path's `L`; the outgoing one also the flows that return to a target.
Levels search(const Graph& g, MoneyPath& M, bool out) {
  Levels lv;
  std::vector<std::string> frontier;
  // Targets start at level 0 without a date, so the first flow is accepted whatever its date.
  for (const auto& id : M.seeds)
    if (lv.reach(id, 0, std::nullopt)) frontier.push_back(id);
  // One step across ownership links: what it reaches is not expanded again.
  auto expand = [&](const std::vector<std::string>& list, int h) {
    std::vector<std::string> got;
    for (const auto& n : list) {
      const auto it = g.owned.find(n);
      if (it == g.owned.end()) continue;
      for (const Link* l : it->second) {
        if (!M.L.find(l->id)) M.L.insert(l->id, {"tit", h});
        const std::string& o = l->a == n ? l->b : l->a;
        // Crossing an ownership link moves no money: the entity reached takes the same level and
        // the same date as the one it was reached from.
        if (lv.reach(o, h, lv.at[n].ref)) got.push_back(o);
      }
    }
    return got;
  };
  const auto own = expand(frontier, 0);
  // What the targets own, or who owns them, also stands at level 0 and is searched from in the
  // first hop.
  frontier.insert(frontier.end(), own.begin(), own.end());
  const auto& index = out ? g.from : g.to;
  const std::string dir = out ? "out" : "in";
  for (int h = 1; h <= M.opt.mf.hops && !frontier.empty(); ++h) {
    std::vector<std::string> next;
    for (const auto& n : frontier) {
      const auto it = index.find(n);
      if (it == index.end()) continue;
      const std::optional<std::string> ref = lv.at[n].ref;
      // Sorted and cut as a copy, because the graph is shared by both searches. Equal amounts keep
      // the order of the store.
      std::vector<std::size_t> kept = it->second;
      std::stable_sort(kept.begin(), kept.end(), [&](std::size_t x, std::size_t y) {
        return absOr0(g.edges[x].m.v) > absOr0(g.edges[y].m.v);
      });
      // The cut comes before the date test: a flow the dates refuse is not
      // replaced by a smaller one.
      if (M.opt.mf.topK > 0 && kept.size() > static_cast<std::size_t>(M.opt.mf.topK)) kept.resize(M.opt.mf.topK);
      for (std::size_t i : kept) {
        const Edge& e = g.edges[i];
        const std::string& o = out ? e.m.to : e.m.from;
        const auto [d1, d2] = linkDates(*e.l);
        if (M.opt.mf.chrono && ref) {
          // A flow covers a period and is refused only if all of it lies on the wrong side. Going
          // out with money that arrived on 2025-03-10, a flow from 03-01 to 03-15 is kept and one
          // that ends on 03-09 is not. Dates written year first compare correctly as text, and
          // undated flows pass.
          const auto& last = d2 ? d2 : d1;
          const auto& first = d1 ? d1 : d2;
          if (out ? last && *last < *ref : first && *first > *ref) continue;
        }
        // A flow from one target straight to another counts here as well.
        if (out && M.seeds.count(o)) M.back.push_back(e.l->id);
        const MoneyLink* had = M.L.find(e.l->id);
        // A link met in both directions keeps the smaller hop. On a tie the outgoing mark stays,
        // because that search runs first.
        if (!had || had->hop > h) M.L.insert(e.l->id, {dir, h});
        // Takes the end of the period that restricts later steps least: the first date going out,
        // the last going in. A flow without dates passes on the date known so far.
        const auto& arrived = out ? (d1 ? d1 : d2) : (d2 ? d2 : d1);
        if (lv.reach(o, h, arrived ? arrived : ref)) next.push_back(o);
      }
    }
    frontier = next;
    // Also done after the last hop, so ownership links of the outermost entities are still shown,
    // though no flow is followed from them.
    const auto more = expand(next, h);
    frontier.insert(frontier.end(), more.begin(), more.end());
  }
  return lv;
}

// Non-target entities that receive three or more path flows, most first.
std::vector<std::pair<std::string, int>> concentration(const MoneyPath& M) {
  std::vector<std::pair<std::string, int>> counts;
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < M.L.size(); ++i) {
    if (M.L.at(i).dir == "tit") continue;
    const Link* l = Lk(M.L.keyAt(i));
    // The path keeps only direction and hop, so the receiver is read from the link again.
    const auto m = l ? moneyEdge(*l) : std::nullopt;
    if (!m) continue;
    const auto [it, added] = at.emplace(m->to, counts.size());
    if (added) counts.emplace_back(m->to, 0);
    ++counts[it->second].second;
  }
  // Targets are left out because they are where the search began. Equal counts keep the order in
  // which they were first met.
  std::erase_if(counts, [&](const auto& c) { return c.second < kConcMin || M.seeds.count(c.first); });
  std::stable_sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  return counts;
}

}  // namespace

// An absent member and one that is not a string both give empty text.
std::string comText(const RifCom& c, std::string_view key) {
  const auto v = comMember(c, key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Only JSON numbers count; a number stored as text, such as "12", gives no value.
std::optional<double> comNum(const RifCom& c, std::string_view key) {
  const auto v = comMember(c, key);
  if (!v || !(v->is_int64() || v->is_uint64() || v->is_double())) return std::nullopt;
  return v->to_number<double>();
}

std::string_view mfCol(std::string_view dir) {
  for (const auto& [d, colour] : MF_COL)
    if (d == dir) return colour;
  return {};
}

std::optional<MoneyEdge> moneyEdge(const Link& l) { return readEdge(l, linkVal(l)); }

MoneyPath traceMoney(const std::vector<std::string>& seeds, const MF& opt) {
  MoneyPath M;
  // The options and grades are copied into the path, so it still tells what it was traced with
  // after the settings change.
  M.opt = {opt, S.filters.grades};
  if (!S.P) return M;
  // Unknown ids are dropped here and repeated ones merge. With none left the searches find nothing
  // and the path is empty.
  for (const auto& id : seeds)
    if (E(id)) M.seeds.insert(id);
  // Needs a name: a temporary would put the old filter back at once. It stays in force until the
  // return, so `concentration` also reads under it.
  const TxFilterFor filter(comFilter(opt));
  const Graph g = classify(opt);
  std::optional<Levels> out, in;
  // A direction other than "in" or "out" runs both searches.
  if (opt.dir != "in") out = search(g, M, true);
  if (opt.dir != "out") in = search(g, M, false);
  // Origins first; an entity reached on both sides sits on the destination
  // side, and nothing leaves column 0.
  if (in)
    for (const auto& id : in->order) M.hop.insert(id, -in->at[id].h);
  // A positive level overrides a negative one: an entity at -2 as origin and 1 as destination ends
  // in column 1.
  if (out) {
    for (const auto& id : out->order) {
      const int h = out->at[id].h;
      if (!M.hop.find(id) || h > 0) M.hop.insert(id, h);
    }
  }
  for (std::size_t i = 0; i < M.hop.size(); ++i) M.E.insert(M.hop.keyAt(i));
  M.conc = concentration(M);
  return M;
}

// Places column by column, each row ordered by the mean height of its neighbours already placed,
// which tends to keep connected entities level. Positions are relative to the targets' column at x
// = 0.
MoneyLayout moneyLayout(const MoneyPath& M, double colW, double rowH) {
  MoneyLayout out;
  std::map<int, std::vector<std::string>> cols;
  for (std::size_t i = 0; i < M.hop.size(); ++i) cols[M.hop.at(i)].push_back(M.hop.keyAt(i));
  std::unordered_map<std::string, IdSet> nb;
  std::unordered_map<std::string, double> vol;
  for (std::size_t i = 0; i < M.L.size(); ++i) {
    const Link* l = Lk(M.L.keyAt(i));
    if (!l || l->a == l->b) continue;
    nb[l->a].insert(l->b);
    nb[l->b].insert(l->a);
    // Ownership links count as neighbours but add no volume.
    if (M.L.at(i).dir == "tit") continue;
    const double v = absOr0(linkVal(*l));
    vol[l->a] += v;
    vol[l->b] += v;
  }
  // Columns are placed outwards from the targets, so each has the nearer one to look at: -2 to 2
  // are taken as 0, 1, 2, -1, -2.
  std::vector<int> seq;
  for (const auto& [c, ids] : cols) {
    out.keys.push_back(c);
    if (c >= 0) seq.push_back(c);
  }
  for (auto it = cols.rbegin(); it != cols.rend(); ++it)
    if (it->first < 0) seq.push_back(it->first);
  for (int c : seq) {
    struct Row {
      std::string id;
      double bary, vol;
    };
    std::vector<Row> rows;
    for (const auto& id : cols[c]) {
      double sum = 0;
      int n = 0;
      // Column 0 ignores neighbours, so its rows are ordered by volume alone, largest first.
      if (const auto it = nb.find(id); c != 0 && it != nb.end()) {
        for (const auto& o : it->second) {
          if (const auto p = out.pos.find(o); p != out.pos.end()) {
            sum += p->second.y;
            ++n;
          }
        }
      }
      // Neighbours at -96 and 0 give a mean of -48. Positions of this column are written only
      // after all its rows are built, so its members do not influence each other.
      rows.push_back({id, n ? sum / n : kNoBary, vol[id]});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
      return x.bary != y.bary ? x.bary < y.bary : x.vol > y.vol;
    });
    // Centres the column on 0: three rows spaced 96 apart land at -96, 0 and 96, two rows at -48
    // and 48.
    const double mid = (static_cast<double>(rows.size()) - 1) / 2;
    for (std::size_t i = 0; i < rows.size(); ++i)
      out.pos[rows[i].id] = {c * colW, (static_cast<double>(i) - mid) * rowH};
  }
  return out;
}

// Lists the communications that concern the targets, from two sources: report records that name a
// target's document, and transaction lines on the targets' links. One found in both becomes a
// single entry with roles and a line count.
std::vector<MfComOpt> mfComOpts(const std::vector<std::string>& seeds) {
  std::vector<MfComOpt> out;
  if (!S.P) return out;
  std::vector<std::string> docs;
  for (const auto& id : seeds) {
    const Entity* e = E(id);
    if (!e) continue;
    // The CNPJ is used only when the CPF field is empty. Documents are compared by digits alone,
    // so "529.982.247-25" equals "52998224725".
    const std::string& cpf = e->f.get("cpf");
    // A document without digits identifies no one.
    if (std::string d = digits(cpf.empty() ? e->f.get("cnpj") : cpf); !d.empty()) docs.push_back(std::move(d));
  }
  std::unordered_map<std::string, std::size_t> at;
  if (S.P->rifIdx) {
    for (std::size_t i = 0; i < S.P->rifIdx->size(); ++i) {
      const RifCom& c = S.P->rifIdx->at(i);
      // People without a role are passed over, so a record where a target appears only that way is
      // not offered from this source.
      IdSet roles;
      for (const MfEnvEntry& p : mfEnv(c))
        if (!p.tipo.empty() && std::find(docs.begin(), docs.end(), digits(p.doc)) != docs.end()) roles.insert(p.tipo);
      if (roles.empty()) continue;
      // Notes the position before the entry is appended, which is when the size equals its future
      // index.
      at.emplace(S.P->rifIdx->keyAt(i), out.size());
      out.push_back({S.P->rifIdx->keyAt(i), &c, std::move(roles), 0});
    }
  }
  IdSet targets;
  for (const auto& id : seeds) targets.insert(id);
  for (const Link& l : S.P->links) {
    // Each link is visited once, so its lines are not counted twice when both ends are targets.
    if (!targets.count(l.a) && !targets.count(l.b)) continue;
    for (const TxLine& t : l.tx) {
      const auto key = txKey(t);
      if (!key) continue;
      auto [it, added] = at.emplace(*key, out.size());
      // No report record may exist for this key; the pointer is then null, a case `mfComLabel`
      // accepts.
      if (added) out.push_back({*key, S.P->rifIdx ? S.P->rifIdx->find(*key) : nullptr, {}, 0});
      ++out[it->second].n;
    }
  }
  // Compared as numbers, so 9 comes before 10.
  auto indexer = [](const std::string& key) {
    const std::string_view idx = splitKey(key).second;
    // Indexers that are not numbers go last.
    if (idx.empty() || !std::all_of(idx.begin(), idx.end(), isDigit)) return HUGE_VAL;
    return std::strtod(std::string(idx).c_str(), nullptr);
  };
  std::stable_sort(out.begin(), out.end(), [&](const MfComOpt& x, const MfComOpt& y) {
    if (const int c = cmpName(splitKey(x.key).first, splitKey(y.key).first)) return c < 0;
    return indexer(x.key) < indexer(y.key);
  });
  return out;
}

// Anything other than an array gives an empty list; a member that is missing or not text becomes
// empty text, so callers must test `tipo` and `doc`.
std::vector<MfEnvEntry> mfEnv(const RifCom& record) {
  std::vector<MfEnvEntry> out;
  const auto env = comMember(record, "env");
  if (!env || !env->is_array()) return out;
  for (const auto& p : env->get_array()) {
    if (!p.is_object()) continue;
    auto text = [&](std::string_view key) {
      const auto* v = p.get_object().if_contains(key);
      return v && v->is_string() ? std::string(v->get_string()) : std::string();
    };
    out.push_back({text("doc"), text("nome"), text("tipo")});
  }
  return out;
}

// Without a record the key "12/4" reads "idx 4 (RIF 12)"; with one, the reporter's name, cut to
// 22, and the period stand in between.
std::string mfComLabel(std::string_view key, const RifCom* record) {
  const auto [rif, idx] = splitKey(key);
  std::string out = "idx " + std::string(idx);
  if (record) out += " · " + trunc(comText(*record, "comunicante"), 22) + " · " + comText(*record, "per");
  return out + " (RIF " + std::string(rif) + ")";
}

// With no communication chosen every ownership link is accepted. Otherwise its own source must
// name the communication, or that of an account at either end. A key without an indexer matches
// nothing.
bool mfTitOk(const Link& l, std::string_view key) {
  if (key.empty()) return true;
  const auto [rif, idx] = splitKey(key);
  if (idx.empty()) return false;
  if (namesCom(l.src, rif, idx)) return true;
  for (const std::string* end : {&l.a, &l.b}) {
    const Entity* e = E(*end);
    if (e && e->t == "conta" && namesCom(e->src, rif, idx)) return true;
  }
  return false;
}

// The selection gives the targets; with nothing selected, those of the path now shown are used
// again, which lets changed options be applied to it.
void runMoney() {
  if (!S.P) return;
  std::vector<std::string> seeds;
  for (const Entity* e : selEnts()) seeds.push_back(e->id);
  // Targets deleted since the path was traced are no targets.
  if (seeds.empty() && S.money)
    for (const auto& id : S.money->seeds)
      if (E(id)) seeds.push_back(id);
  if (seeds.empty()) {
    toast(kMoneyNoTargets);
    return;
  }
  // Must precede the trace and the layout: otherwise the columns of the previous path would be
  // remembered as the entities' own positions. It follows the test for targets, so a refused run
  // leaves the shown path alone.
  restoreMoneyPos();
  // A communication chosen for earlier targets may not concern these; it is then cleared, and the
  // change is saved.
  if (!S.mf.com.empty()) {
    const auto offered = mfComOpts(seeds);
    if (std::none_of(offered.begin(), offered.end(), [](const MfComOpt& o) { return o.key == S.mf.com; })) {
      S.mf.com.clear();
      saveMF();
    }
  }
  S.money = traceMoney(seeds, S.mf);
  // Set after the trace, which restores the filter it found, and kept so that the display follows
  // the same communication.
  S.txF = comFilter(S.mf);
  S.path.reset();
  S.focus.reset();
  const std::vector<std::string> ids(S.money->E.begin(), S.money->E.end());
  // A single entity needs no arrangement and stays where it is.
  if (S.mf.only && ids.size() > 1) {
    const bool wide = S.ui.txDetail;
    const MoneyLayout lay = moneyLayout(*S.money, wide ? 420 : 280, wide ? 118 : 96);
    // Read before any entity moves, so the columns appear around the place where these entities
    // already were.
    const Pt c = centroid(ids);
    std::map<std::string, OwnPos> saved;
    for (const auto& id : ids) {
      Entity* e = E(id);
      const auto p = lay.pos.find(id);
      if (!e || p == lay.pos.end()) continue;
      // Remembered before it is overwritten, and before `removeOverlaps` shifts anything further.
      saved[id] = {e->x, e->y};
      e->x = c.x + p->second.x;
      e->y = c.y + p->second.y;
    }
    // Not an edit: no undo step, and saves write the remembered positions.
    S.money->saved = std::move(saved);
    removeOverlaps(ids);
  }
  if (S.money->L.empty()) toast(S.txF ? kMoneyNoFlowCom : kMoneyNoFlow, {}, {}, kMoneyToastMs);
  renderAll();
  fit(ids);
  showTab("anal");
}

// Entities deleted meanwhile are skipped. The memory is emptied at the end, so a second call does
// nothing and cannot undo later moves.
void restoreMoneyPos() {
  if (!S.money || !S.money->saved) return;
  for (const auto& [id, pos] : *S.money->saved) {
    if (Entity* e = E(id)) {
      e->x = pos.first;
      e->y = pos.second;
    }
  }
  S.money->saved.reset();
}

void clearMoney() {
  // Comes first because the remembered positions live inside `S.money`.
  restoreMoneyPos();
  S.money.reset();
  S.txF.reset();
  renderAll();
  fit();
}

void toggleMoney() {
  // A selection always starts a new trace, even with a path on screen; only an empty selection
  // clears it. With neither, `runMoney` tells the user that targets are needed.
  if (S.money && selEnts().empty()) {
    clearMoney();
  } else {
    runMoney();
  }
}

}  // namespace cv
