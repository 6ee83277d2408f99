/*
 * Creates the records of the open project and derives what is shown of them: names, codes, and the
 * values, counts, dates and direction of links. A link's figures come from its transaction lines
 * that pass the filter S.txF, and from its own fields when no line does. flows sums these figures
 * per entity through a cached index, which is rebuilt when the filter or the visible set's
 * generation changes or after flowsDirty.
 */
#include "core/model.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"

namespace cv {

// --- The open project ----------------------------------------------------------------

Project newProject(std::string_view name) {
  Project p;
  p.id = uid();
  p.name = name.empty() ? "Novo projeto" : std::string(name);
  p.created = p.updated = host().epochMs();
  return p;
}

// The pointers lead to the project's own entities, so a write through one changes the project.
// Without an open project the list is empty.
std::vector<Entity*> ents() {
  std::vector<Entity*> out;
  if (!S.P) return out;
  out.reserve(S.P->ents.size());
  for (Entity& e : S.P->ents) out.push_back(&e);
  return out;
}

std::vector<Link*> links() {
  std::vector<Link*> out;
  if (!S.P) return out;
  out.reserve(S.P->links.size());
  for (Link& l : S.P->links) out.push_back(&l);
  return out;
}

Entity* E(std::string_view id) { return S.P ? S.P->ents.find(id) : nullptr; }
Link* Lk(std::string_view id) { return S.P ? S.P->links.find(id) : nullptr; }

// --- Entities ------------------------------------------------------------------------

std::string nextCode(std::string_view t) {
  const std::string pre(typeDef(t).pre);
  double n = 1;
  if (S.P) {
    // The counter belongs to the prefix, not the type, so types with the same prefix share one
    // sequence. Without a project the number is 1 and nothing is stored.
    double* c = S.P->seq.find(pre);
    n = (c ? *c : 0) + 1;
    S.P->seq.set(pre, n);
  }
  std::string num = numText(n);
  // Pads to two digits at least: 9 gives "09", while 100 stays as it is.
  if (utf16Length(num) < 2) num.insert(0, "0");
  return pre + "-" + num;
}

std::optional<std::string> entKey(const Entity& e) {
  const TypeDef* t = TYPES.find(e.t);
  return t ? t->key(e) : std::nullopt;
}

std::string entName(const Entity* e) {
  if (!e) return "?";
  // Anonymous mode shows the code in place of the label; entSub likewise holds back everything but
  // the type's name.
  if (S.anon) return e->code;
  return e->label.empty() ? std::string(typeDef(e->t).n) : e->label;
}

std::string entSub(const Entity& e) {
  const TypeDef& t = typeDef(e.t);
  if (S.anon) return std::string(t.n);
  std::string out = t.sub(e);
  for (auto [field, mark] : {std::pair{"pep", "PEP"}, std::pair{"servidor", "SERVIDOR"},
                             std::pair{"obrigada", "P. OBRIGADA"}}) {
    if (e.f.get(field) != "sim") continue;
    if (!out.empty()) out += " · ";
    out += mark;
  }
  return out;
}

namespace {
// Creating a record without a project is a caller's error and throws, whereas the lookups above
// answer with null or an empty list.
Project& openProject() {
  if (!S.P) throw std::logic_error("nenhum projeto aberto");
  return *S.P;
}
}  // namespace

Entity& makeEnt(std::string_view t, std::string_view label, const TextMap& fields,
                const std::function<void(Entity&)>& extra) {
  Project& p = openProject();
  const TypeDef& type = typeDef(t);
  Entity e;
  // Ids are random within a millisecond and a large import makes thousands
  // in one: a repeated id would silently take the place of the other record.
  do e.id = uid(); while (p.ents.find(e.id));
  e.t = type.id;
  e.label = trimJs(label);
  e.code = nextCode(type.id);
  // Goes by the type's own field list, so a field the type does not define is dropped. Blank
  // values are not stored.
  for (const FieldDef& fd : type.f) {
    const std::string* v = fields.find(fd.k);
    if (!v) continue;
    const std::string_view s = trimJs(*v);
    if (!s.empty()) e.f.set(fd.k, std::string(s));
  }
  if (type.id == "pessoa") {
    if (std::string* cpf = e.f.find("cpf")) *cpf = fmtCPF(*cpf);
  } else if (type.id == "empresa") {
    if (std::string* cnpj = e.f.find("cnpj")) *cnpj = fmtCNPJ(*cnpj);
  } else if (type.id == "conta" && e.label.empty()) {
    // An account is named after its bank data.
    for (auto [key, prefix] :
         {std::pair{"banco", ""}, std::pair{"agencia", "ag "}, std::pair{"conta", "c/c "}}) {
      const std::string& v = e.f.get(key);
      if (v.empty()) continue;
      if (!e.label.empty()) e.label += ' ';
      e.label += prefix + v;
    }
  }
  if (e.label.empty()) e.label = type.n;
  // Runs after the defaults and the formatting, so what it sets stands as given. The key is read
  // after it and therefore matches the entity's final id.
  if (extra) extra(e);
  std::string key = e.id;
  return p.ents.insert(std::move(key), std::move(e));
}

Link& makeLink(std::string_view a, std::string_view b, std::string_view k,
               const std::function<void(Link&)>& extra) {
  Project& p = openProject();
  Link l;
  do l.id = uid(); while (p.links.find(l.id));
  l.a = a;
  l.b = b;
  // A kind not in the catalogue is stored as "outro".
  l.k = KINDS.has(k) ? k : "outro";
  l.arrow = defArrow(k);
  if (extra) extra(l);
  std::string key = l.id;
  return p.links.insert(std::move(key), std::move(l));
}

// --- Derived values of a link --------------------------------------------------------

namespace {

// Length of the JavaScript white space at s[i], 0 when there is none.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  std::size_t j = i;
  return i < s.size() && isJsSpace(nextCodePoint(s, j)) ? j - i : 0;
}
std::size_t skipSpace(std::string_view s, std::size_t i) {
  while (std::size_t n = spaceAt(s, i)) i += n;
  return i;
}

constexpr std::string_view kRif = "RIF n\u00ba";
constexpr std::string_view kDot = "\u00b7";

bool isReportLine(const TxLine& t) { return t.h.find(kRif) != std::string::npos; }

}  // namespace

// "RIF nº <report> · idx <indexer>": the report number is everything up to
// the first middle dot, trimmed; the indexer runs to white space or a dot.
std::optional<std::string> txKey(const TxLine& t) {
  const std::string_view h = t.h;
  // Tries each occurrence of the mark until one has the full form. "RIF nº 123 · idx 45" gives
  // "123/45"; a text where none fits gives nullopt.
  for (std::size_t at = h.find(kRif); at != std::string_view::npos; at = h.find(kRif, at + 1)) {
    const std::size_t start = at + kRif.size();
    const std::size_t dot = h.find(kDot, start);
    if (dot == std::string_view::npos || dot == start) continue;
    std::size_t i = skipSpace(h, dot + kDot.size());
    if (h.substr(i, 3) != "idx") continue;
    i = skipSpace(h, i + 3);
    const std::size_t idxStart = i;
    while (i < h.size() && !spaceAt(h, i) && h.substr(i, kDot.size()) != kDot) {
      // Advances by whole characters, so the indexer is never cut inside a multi-byte one.
      nextCodePoint(h, i);
    }
    if (i == idxStart) continue;
    return std::string(trimJs(h.substr(start, dot - start))) + "/" +
           std::string(h.substr(idxStart, i - idxStart));
  }
  return std::nullopt;
}

// With a filter set, a line that has no key does not pass.
bool inTxF(const TxLine& t) { return !S.txF || txKey(t) == S.txF; }

// The pointers lead into l.tx and hold only while that list is unchanged.
std::vector<const TxLine*> LTX(const Link& l) {
  std::vector<const TxLine*> out;
  out.reserve(l.tx.size());
  for (const TxLine& t : l.tx)
    if (inTxF(t)) out.push_back(&t);
  return out;
}

std::optional<double> linkVal(const Link& l) {
  const auto lines = LTX(l);
  // This is also the case when the filter hides every line. Otherwise the lines win: 100 and 250
  // give 350 whatever l.val says.
  if (lines.empty()) return l.val;
  double sum = 0;
  for (const TxLine* t : lines) sum += t->v;
  return sum;
}

std::optional<double> txN(const TxLine& t) {
  if (t.n) return t.n;
  // A report line without a count may stand for several transactions, so its number is unknown;
  // another line counts as one.
  if (isReportLine(t)) return std::nullopt;
  return 1;
}

std::optional<double> linkCnt(const Link& l) {
  const auto lines = LTX(l);
  if (lines.empty()) {
    if (l.cnt && *l.cnt != 0) return l.cnt;
    return std::nullopt;
  }
  double sum = 0;
  for (const TxLine* t : lines) {
    const auto n = txN(*t);
    // A single unknown count makes the total unknown: lines of 3 and unknown give nullopt here and
    // 3 in linkCntMin.
    if (!n) return std::nullopt;
    sum += *n;
  }
  return sum;
}

std::optional<double> linkCntMin(const Link& l) {
  const auto lines = LTX(l);
  if (lines.empty()) return linkCnt(l);
  double sum = 0;
  for (const TxLine* t : lines) sum += txN(*t).value_or(0);
  return sum;
}

namespace {

// The earliest and latest date of a link's lines under the transaction
// filter, without a list of the lines: the date filter asks this of every
// link at each move of the timeline's brush. `lines` is false when no line
// passes; then the link's own dates count.
struct LineDates {
  bool lines = false;
  std::string_view lo, hi;  // empty when no line has a date
};

LineDates lineDates(const Link& l) {
  LineDates out;
  for (const TxLine& t : l.tx) {
    if (!inTxF(t)) continue;
    out.lines = true;
    // Either date of a line may set either end. They are compared as text, which follows time only
    // for forms with the year first and fixed widths.
    for (const auto* d : {&t.d, &t.d2}) {
      if (!*d || (*d)->empty()) continue;
      if (out.lo.empty() || **d < out.lo) out.lo = **d;
      if (out.hi.empty() || **d > out.hi) out.hi = **d;
    }
  }
  return out;
}

}  // namespace

std::pair<std::optional<std::string>, std::optional<std::string>> linkDates(const Link& l) {
  const LineDates ld = lineDates(l);
  if (!ld.lines) {
    auto d1 = l.d1 && !l.d1->empty() ? l.d1 : std::nullopt;
    auto d2 = l.d2 && !l.d2->empty() ? l.d2 : d1;
    return {d1, d2};
  }
  // Lines that pass but carry no date leave the link undated; its own dates are not used instead.
  if (ld.lo.empty()) return {};
  return {std::string(ld.lo), std::string(ld.hi)};
}

// Unlike linkDates, this returns views into the link and fills a missing date from the other in
// both directions: with d2 alone, both ends are d2.
DateSpan linkSpan(const Link& l) {
  const LineDates ld = lineDates(l);
  if (ld.lines) return {ld.lo, ld.hi};
  const std::string_view d1 = l.d1 ? std::string_view(*l.d1) : std::string_view();
  const std::string_view d2 = l.d2 ? std::string_view(*l.d2) : std::string_view();
  return {d1.empty() ? d2 : d1, d2.empty() ? d1 : d2};
}

std::optional<std::pair<std::string, std::string>> flowDir(const Link& l) {
  if (l.arrow == "fwd") return std::pair{l.a, l.b};
  if (l.arrow == "back") return std::pair{l.b, l.a};
  return std::nullopt;
}

// Always gives a pair, taking a to b unless the arrow is "back", where flowDir gives none for a
// link without a single direction.
std::pair<std::string_view, std::string_view> flowEnds(const Link& l) {
  if (l.arrow == "back") return {l.b, l.a};
  return {l.a, l.b};
}

// --- Flow index -----------------------------------------------------------------------

namespace {
std::optional<FlowIx> FLOWIX;
}

// To be called after a change to the links that moves neither the filter nor the visible
// generation, since flows notices just those two.
void flowsDirty() { FLOWIX.reset(); }

FlowIx buildFlowIx() {
  FlowIx ix;
  ix.txF = S.txF;
  ix.visGen = S.vis.gen;
  if (!S.P) return ix;
  ix.all.reserve(S.P->ents.size());
  for (const Link& l : S.P->links) {
    const auto v = linkVal(l);
    const auto d = flowDir(l);
    double n = 0;
    if (v && d) {
      const auto c = linkCnt(l);
      // An unknown or zero count enters the sums as one transaction.
      n = c && *c != 0 ? *c : 1;
    }
    auto add = [&](std::unordered_map<std::string, Flow>& m) {
      m[l.a].deg += 1;
      // A link from an entity to itself adds one to its degree, not two.
      if (l.b != l.a) m[l.b].deg += 1;
      // Without a value or a direction the link counts for the degree alone.
      if (!v || !d) return;
      Flow& to = m[d->second];
      to.inV += *v;
      to.inN += n;
      Flow& from = m[d->first];
      from.outV += *v;
      from.outN += n;
    };
    add(ix.all);
    if (S.vis.L.count(l.id)) add(ix.vis);
  }
  return ix;
}

Flow flows(std::string_view id, bool visibleOnly) {
  if (!FLOWIX || FLOWIX->txF != S.txF || FLOWIX->visGen != S.vis.gen) FLOWIX = buildFlowIx();
  const auto& m = visibleOnly ? FLOWIX->vis : FLOWIX->all;
  auto it = m.find(std::string(id));
  // An entity without links is not in the index and gets a Flow of default values.
  return it == m.end() ? Flow{} : it->second;
}

}  // namespace cv
