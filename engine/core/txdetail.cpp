/*
 * Turns a link's transaction lines into short Portuguese texts. Each line gets an instrument from
 * `txIns` and an account side from `txCD`; `groupLines` sums the lines that share both, and
 * `txDetail` and `txShort` write the largest groups first. Names, anonymity and the report index
 * are read from the shared state `S`, so the same link can read differently when that state
 * changes. `repairFinKinds` stands apart: it alone writes to the project, choosing a link's kind
 * from the same instrument names.
 */
#include "core/txdetail.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"

namespace cv {

// The order matters: `txIns` tries the rules from top to bottom and lists names in this order, and
// "Espécie" has to come before "Depósito" for the cash test there to work. A new name also needs
// an entry in `finKindFromIns`, or it falls back to "transf".
const std::vector<InsRule> INS_MAP = {
    {"PIX", {"PIX", "PIXS"}, {}},
    {"TED/DOC", {"TED", "TEDS", "DOC", "DOCS"}, {}},
    {"Espécie", {}, {"ESPECIE"}},
    {"Depósito", {}, {"DEPOSITO"}},
    {"Saque", {}, {"SAQUE"}},
    {"Boleto", {}, {"BOLETO"}},
    {"Cheque", {}, {"CHEQUE"}},
    {"Transferência", {"TEF"}, {"TRANSFERENCIA"}},
    {"Cripto", {}, {"CRIPTO", "BITCOIN", "USDT"}},
};

namespace {

constexpr std::string_view kRif = "RIF n\u00ba";

bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A whole word of the text (word characters as regular expressions know
// them: ASCII letters, digits and "_").
bool hasWord(std::string_view text, std::string_view w) {
  // A refused hit does not end the search. In "LIMITED TED" the first "TED" follows a letter, so
  // the loop goes on from the next character and accepts the second.
  for (std::size_t at = text.find(w); at != std::string_view::npos; at = text.find(w, at + 1)) {
    const std::size_t end = at + w.size();
    if ((at == 0 || !isWordChar(text[at - 1])) && (end == text.size() || !isWordChar(text[end])))
      return true;
  }
  return false;
}

bool matches(const InsRule& r, std::string_view text) {
  for (auto w : r.words)
    if (hasWord(text, w)) return true;
  for (auto w : r.anywhere)
    if (text.find(w) != std::string_view::npos) return true;
  return false;
}

bool isReportLine(const TxLine& t) { return t.h.find(kRif) != std::string::npos; }

// Dated by the operation itself, not by a period of the report.
bool opDated(const TxLine& t) {
  if (!t.d || t.d->empty()) return false;
  // An end date equal to the start is still a single day.
  if (t.d2 && !t.d2->empty() && *t.d2 != *t.d) return false;
  return t.dp != "com" && t.dp != "trecho";
}

std::vector<std::string> sortedDates(const std::vector<const TxLine*>& lines) {
  std::vector<std::string> ds;
  for (const TxLine* t : lines) {
    if (t->d && !t->d->empty()) ds.push_back(*t->d);
    if (t->d2 && !t->d2->empty()) ds.push_back(*t->d2);
  }
  // Sorting as text gives time order only because the dates are written year first.
  std::sort(ds.begin(), ds.end());
  return ds;
}

// The single date, or the first " a " the last, each written by fmt.
template <class Fmt>
std::string span(const std::vector<std::string>& ds, Fmt fmt) {
  // `ds` must be sorted and not empty, as both ends are read unchecked; callers test for that
  // first.
  if (ds.front() == ds.back()) return fmt(ds.front());
  return fmt(ds.front()) + " a " + fmt(ds.back());
}

// Lines grouped in order of first appearance, then by sum, largest first.
struct Group {
  std::string key;
  CD cd;
  std::string ins;
  double sum = 0;
  std::vector<const TxLine*> lines;
};
std::vector<Group> groupLines(const Link& l, const std::vector<const TxLine*>& lines,
                              bool byHolder) {
  std::vector<Group> groups;
  for (const TxLine* t : lines) {
    CD cd = txCD(l, *t);
    std::string ins = txIns(*t);
    std::string key = ins + "|" + cd.cd;
    // The "\x01" keeps lines without a holder apart from lines whose holder id is an empty text.
    if (byHolder) key += "|" + cd.tit.value_or("\x01");
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
    if (it == groups.end()) {
      groups.push_back({std::move(key), std::move(cd), std::move(ins), 0, {}});
      // `push_back` may move the whole vector, so `it` is taken again before it is used below.
      it = groups.end() - 1;
    }
    it->sum += t->v;
    it->lines.push_back(t);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.sum > b.sum; });
  return groups;
}

std::string holderName(const std::optional<std::string>& id, bool full) {
  const Entity* e = id ? E(*id) : nullptr;
  // An id that is absent or matches no entity becomes "?". The anonymous mode is tested before
  // `full`, so asking for full names does not reveal them.
  if (!e) return "?";
  if (S.anon) return e->code;
  return full ? entName(e) : trunc(entName(e), 30);
}

}  // namespace

std::string txIns(const TxLine& t) {
  // An instrument set on the line wins even when it is empty, which leaves the line without one
  // instead of guessing from its texts.
  if (t.ins) return *t.ins;
  // The text `q` comes first, then `h`. The `h` of a report line is not searched, so without `q`
  // such a line gets no instrument.
  const std::string_view src = t.q && !t.q->empty() ? std::string_view(*t.q)
                               : isReportLine(t)    ? ""
                                                    : std::string_view(t.h);
  const std::string text = norm(src);
  std::vector<std::string_view> found;
  for (const InsRule& r : INS_MAP) {
    if (!matches(r, text)) continue;
    // A cash deposit is not also counted as a plain deposit.
    if (r.name == "Depósito" && std::find(found.begin(), found.end(), "Espécie") != found.end())
      continue;
    if (std::find(found.begin(), found.end(), r.name) == found.end()) found.push_back(r.name);
  }
  std::string out;
  // At most three names are written: a text that mentions PIX, saque, boleto and cheque gives
  // "PIX/Saque/Boleto".
  for (std::size_t i = 0; i < found.size() && i < 3; ++i) {
    if (i) out += '/';
    out += found[i];
  }
  return out;
}

std::string_view finKindFromIns(std::string_view ins) {
  static const std::pair<std::string_view, std::string_view> kIns2Kind[] = {
      {"PIX", "pix"},           {"TED/DOC", "ted"},          {"Espécie", "deposito"},
      {"Depósito", "deposito"}, {"Saque", "saque"},          {"Boleto", "boleto"},
      {"Cheque", "boleto"},     {"Transferência", "transf"}, {"Cripto", "cripto"},
  };
  // A slash marks several instruments, as in "PIX/Saque", which have no single kind. "TED/DOC" is
  // one instrument whose own name has a slash.
  if (ins.empty() || (ins.find('/') != std::string_view::npos && ins != "TED/DOC")) {
    return "transf";
  }
  for (auto [name, kind] : kIns2Kind)
    if (name == ins) return kind;
  return "transf";
}

// Links that carry report lines under a role kind (made by earlier versions)
// go back to a financial kind.
int repairFinKinds(Project& p) {
  int repaired = 0;
  for (Link& l : p.links) {
    if (l.tx.empty() || FIN.has(l.k)) continue;
    // One line from elsewhere is enough to leave the link's kind alone.
    if (!std::all_of(l.tx.begin(), l.tx.end(), isReportLine)) continue;
    std::vector<std::string> inss;
    for (const TxLine& t : l.tx) {
      std::string ins = txIns(t);
      if (!ins.empty() && std::find(inss.begin(), inss.end(), ins) == inss.end())
        inss.push_back(std::move(ins));
    }
    // Lines with no known instrument do not count against the others: two PIX lines and an unknown
    // one give "pix", while a PIX line and a Saque line give "transf".
    l.k = inss.size() == 1 ? finKindFromIns(inss[0]) : "transf";
    ++repaired;
  }
  return repaired;
}

bool isTit(const Entity* e) {
  if (!e) return false;
  const std::string& papel = e->f.get("papelRif");
  constexpr std::string_view kTitular = "titular";
  if (papel.size() < kTitular.size()) return false;
  // Looks for "titular" anywhere in the role, ignoring case: setting bit 0x20 turns an ASCII
  // capital into its small letter, so "Titular" and "COTITULAR" both match.
  for (std::size_t i = 0; i + kTitular.size() <= papel.size(); ++i) {
    std::size_t k = 0;
    while (k < kTitular.size() && (papel[i + k] | 0x20) == kTitular[k]) ++k;
    if (k == kTitular.size()) return true;
  }
  return false;
}

CD txCD(const Link& l, const TxLine& t) {
  // A side given on the line itself wins; otherwise it follows from which end of the flow is a
  // report holder.
  if (t.cd && !t.cd->empty()) return {*t.cd, t.tit, std::nullopt};
  const auto [from, to] = flowEnds(l);
  const bool sender = isTit(E(from)), receiver = isTit(E(to));
  if (receiver && !sender) return {"C", std::string(to), std::nullopt};
  if (sender && !receiver) return {"D", std::string(from), std::nullopt};
  // With holders at both ends, `tit` is the one debited and `tit2` the one credited; `cdText`
  // relies on that order.
  if (sender && receiver) return {"DC", std::string(from), std::string(to)};
  return {};
}

std::string cdText(const CD& r, bool full) {
  if (r.cd == "C") return "Crédito na conta de " + holderName(r.tit, full);
  if (r.cd == "D") return "Débito na conta de " + holderName(r.tit, full);
  if (r.cd == "DC") {
    return "Débito de " + holderName(r.tit, full) + " / crédito de " + holderName(r.tit2, full);
  }
  return {};
}

std::string txDateText(const std::vector<const TxLine*>& lines) {
  // The test for an empty list is needed because `all_of` is true for no lines, and `span` would
  // then read from an empty vector.
  if (!lines.empty() &&
      std::all_of(lines.begin(), lines.end(), [](auto* t) { return opDated(*t); })) {
    std::vector<std::string> ds;
    for (const TxLine* t : lines) ds.push_back(*t->d);
    std::sort(ds.begin(), ds.end());
    return span(ds, fmtDate);
  }
  const auto ds = sortedDates(lines);
  if (ds.empty()) return "data não informada";
  const std::string p = span(ds, fmtDate);
  // One line marked "op" is enough to show the dates without the wording for a period.
  if (std::any_of(lines.begin(), lines.end(), [](auto* t) { return t->dp == "op"; })) return p;
  return "período " + p + " · dia não informado";
}

std::vector<std::string> txDetail(const Link& l, int max, bool full) {
  std::vector<std::string> out;
  const auto lines = LTX(l);
  if (lines.empty()) return out;
  const auto groups = groupLines(l, lines, true);
  // Each group takes two lines of output, so `max` is halved: 3 shows one group and 6 shows three.
  // A negative `max` counts as 0 and still shows one. The line that counts the remaining groups
  // comes on top of this.
  const std::size_t shown = std::min(
      groups.size(), std::max<std::size_t>(1, static_cast<std::size_t>(std::max(max, 0) / 2)));
  for (std::size_t i = 0; i < shown; ++i) {
    const Group& g = groups[i];
    std::string amount;
    // With a single group the sum is left out.
    if (groups.size() > 1) {
      amount = fmtMoney(g.sum);
      if (g.lines.size() > 1) amount += " (" + std::to_string(g.lines.size()) + " lanç.)";
    }
    out.push_back(
        joinNonEmpty({cdText(g.cd, full), g.ins.empty() ? "meio não informado" : g.ins, amount}, " · "));
    out.push_back(txDateText(g.lines));
  }
  // Counted beyond the groups shown (with a maximum under 2, one is shown).
  if (groups.size() > shown) {
    out.push_back("+" + std::to_string(groups.size() - shown) + " grupo(s): ver painel do vínculo");
  }
  return out;
}

const RifCom* rifIdxInfo(const TxLine& t) {
  if (!S.P || !S.P->rifIdx) return nullptr;
  const auto key = txKey(t);
  return key ? S.P->rifIdx->find(*key) : nullptr;
}

std::string papelNoIdx(const Entity* e, std::string_view key) {
  if (!e || key.empty()) return {};
  const std::string& all = e->f.get("papelIdx");
  // The field holds "key:role" entries separated by ";". For key 12, "12:A; 13:B; 12:C" gives "A,
  // C". The colon belongs to the prefix so that key 1 does not match an entry of key 12.
  const std::string head = std::string(key) + ":";
  std::vector<std::string> roles;
  std::size_t start = 0;
  while (start <= all.size()) {
    // The last entry has no ";" after it, so the end of the text stands in for one and also ends
    // the loop.
    const std::size_t semi = std::min(all.find(';', start), all.size());
    const std::string_view entry = std::string_view(all).substr(start, semi - start);
    if (entry.starts_with(head)) {
      std::string role(trimJs(entry.substr(head.size())));
      if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(role);
    }
    if (semi == all.size()) break;
    start = semi + 1;
    // The white space after a ";" belongs to the separator.
    while (start < all.size()) {
      std::size_t j = start;
      if (!isJsSpace(nextCodePoint(all, j))) break;
      start = j;
    }
  }
  std::string out;
  for (const auto& r : roles) {
    if (!out.empty()) out += ", ";
    out += r;
  }
  return out;
}

// "III-b) …" gives III-b; other occurrences are known by their id.
std::string ocoCode(const Oco& o) {
  const std::string_view t = o.t;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t j = i;
    if (!isJsSpace(nextCodePoint(t, j))) break;
    i = j;
  }
  const std::size_t start = i;
  while (i < t.size() && (t[i] == 'I' || t[i] == 'V' || t[i] == 'X')) ++i;
  if (i > start && i < t.size() && t[i] == '-') {
    // One to three letters must stand between the hyphen and the ")". In "III-b) x" the scan stops
    // at index 5, and the first five characters are the code. With four letters the id is returned
    // instead.
    const std::size_t letters = ++i;
    while (i < t.size() && i - letters < 3 && ((t[i] | 0x20) >= 'a' && (t[i] | 0x20) <= 'z')) ++i;
    if (i > letters && i < t.size() && t[i] == ')') return std::string(t.substr(start, i - start));
  }
  return o.id;
}

const std::vector<Oco>& txOcos(const TxLine& t) {
  // A static empty list lets the function return a reference in both cases. The other reference
  // points into the report index and holds only as long as that index does.
  static const std::vector<Oco> none;
  const RifCom* r = rifIdxInfo(t);
  return r ? r->ocos : none;
}

std::string fmtD2(std::string_view iso) {
  std::string s = fmtDate(iso);
  const std::size_t slash = s.rfind('/');
  // Four digits after the last slash are cut to two: "05/03/2024" becomes "05/03/24". Other forms
  // stay as they are.
  if (slash != std::string::npos && s.size() - slash == 5) s.erase(slash + 1, 2);
  return s;
}

std::optional<DupCom> dupCom(const Link& l) {
  std::vector<std::pair<std::string, double>> per;
  bool credit = false, debit = false;
  for (const TxLine* t : LTX(l)) {
    const auto key = txKey(*t);
    if (!key) continue;
    auto it = std::find_if(per.begin(), per.end(), [&](const auto& p) { return p.first == *key; });
    if (it == per.end()) {
      per.emplace_back(*key, 0);
      it = per.end() - 1;
    }
    it->second += t->v;
    // Only the side written on the line counts here, not the one `txCD` would deduce from the
    // holders.
    credit = credit || t->cd == "C";
    debit = debit || t->cd == "D";
  }
  // Needs two different communications and both sides; two credits alone are no sign of a flow
  // reported twice.
  if (per.size() < 2 || !credit || !debit) return std::nullopt;
  return DupCom{static_cast<int>(per.size()), std::move(per)};
}

std::string txShort(const Link& l) {
  const auto lines = LTX(l);
  if (lines.empty()) return {};
  // This text names no holder, so lines that differ only in the holder share a group. Word,
  // instrument and dates describe the largest group, while the indexes below come from all the
  // lines.
  const auto groups = groupLines(l, lines, false);
  const Group& g = groups.front();

  const std::string word = g.cd.cd == "C"    ? "Crédito"
                           : g.cd.cd == "D"  ? "Débito"
                           : g.cd.cd == "DC" ? "Débito/crédito"
                                             : "";
  std::string dates;
  if (const auto ds = sortedDates(g.lines); !ds.empty()) {
    dates = span(ds, fmtD2);
    const bool exact =
        std::all_of(g.lines.begin(), g.lines.end(), [](auto* t) { return opDated(*t); }) ||
        std::any_of(g.lines.begin(), g.lines.end(), [](auto* t) { return t->dp == "op"; });
    if (!exact) dates += "*";  // a period whose day is not given
  }

  std::vector<std::string> idxs;
  for (const TxLine* t : lines) {
    const auto key = txKey(*t);
    if (!key) continue;
    // Keeps what follows the first slash: "77/12" gives "12". Without a slash, `npos + 1` wraps to
    // 0 and the whole key is kept.
    std::string idx = key->substr(key->find('/') + 1);
    if (std::find(idxs.begin(), idxs.end(), idx) == idxs.end()) idxs.push_back(std::move(idx));
  }
  // Compared as numbers, so "9" comes before "10"; as text it would come after.
  std::stable_sort(idxs.begin(), idxs.end(), [](const std::string& a, const std::string& b) {
    return std::strtod(a.c_str(), nullptr) < std::strtod(b.c_str(), nullptr);
  });
  std::string idxText;
  if (!idxs.empty()) {
    idxText = "idx " + idxs[0];
    // Two indexes are written out and the others counted: 3, 7, 8 and 12 give "idx 3, 7 +2".
    if (idxs.size() > 1) idxText += ", " + idxs[1];
    if (idxs.size() > 2) idxText += " +" + std::to_string(idxs.size() - 2);
  }

  std::string out = joinNonEmpty({word, g.ins, dates, idxText}, " · ");
  if (groups.size() > 1) out += " (+" + std::to_string(groups.size() - 1) + ")";
  if (const auto dup = dupCom(l)) out += " · ⚠ " + std::to_string(dup->n) + " comunicações";
  return out;
}

}  // namespace cv
