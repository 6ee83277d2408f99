/*
 * Turns links, transaction lines and money paths into the Portuguese prose, paragraphs and table
 * rows of the Word reports. The rp functions wrap text in paragraph markup, while the mf functions
 * read the project and return plain text or records. A path goes through mfFlows, whose records
 * feed mfFlowSentenceR for one sentence per flow and mfOps for one row per transaction line;
 * mfRelIx is built beforehand so that mfRels can look up a pair quickly. Two pieces of shared
 * state steer the output: S.anon replaces names and sources, and S.txF narrows the lines read
 * through LTX. TxFScope sets that filter for a block and puts it back afterwards.
 */
#include "reports/mftext.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "money/money.hpp"

namespace cv {

namespace {

constexpr std::string_view kRifTag = "RIF nº ";
constexpr std::array<std::string_view, 12> kMonths{"janeiro", "fevereiro", "março",    "abril",
                                                   "maio",    "junho",     "julho",    "agosto",
                                                   "setembro", "outubro",  "novembro", "dezembro"};

template <class T>
void addOnce(std::vector<T>& v, const T& x) {
  // Duplicates are dropped and the order of first appearance is kept, which the report's lists
  // rely on. The search is linear, so it suits short lists.
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

std::string pairKey(std::string_view a, std::string_view b) {
  // The smaller id goes first, so (b, a) and (a, b) give the same key and a relation is found
  // whichever way it was recorded.
  return a < b ? std::string(a) + '\n' + std::string(b) : std::string(b) + '\n' + std::string(a);
}

// The source of a relation: its first " (informações adicionais)", with the
// spaces before it, read as prose.
std::string relSource(const Link& l) {
  // Checked before the link is read, so an anonymised report never carries the source text.
  if (S.anon) return "fonte omitida";
  std::string s = l.src.empty() ? "fonte não indicada" : l.src;
  constexpr std::string_view kAdd = " (informações adicionais)";
  if (std::size_t at = s.find(kAdd); at != std::string::npos) {
    std::size_t from = at;
    while (from > 0 && s[from - 1] == ' ') --from;
    // The replaced stretch begins at the spaces found before the phrase: "X  (informações
    // adicionais)" becomes "X, texto das informações adicionais", with no gap left before the
    // comma.
    s.replace(from, at + kAdd.size() - from, ", texto das informações adicionais");
  }
  return s;
}

// A missing entity counts as not a company, so callers can pass the result of E() directly.
bool isCompany(const Entity* e) { return e && e->t == "empresa"; }

}  // namespace

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    // The separator depends on whether text has been written already, so empty parts at the start
    // vanish but later ones still get theirs: "a", "", "b" with "; " gives "a; ; b".
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}


std::string rpRun(std::string_view text, WOpt o) { return wRun(text, o); }

// Bold on yellow, so a field nobody filled in stands out in the finished document.
std::string rpPh(std::string_view text) { return wRun(text, {.b = true, .sz = 24, .hl = "yellow"}); }

// The placeholder replaces an empty value only; a value made of spaces is printed as it is.
std::string rpVal(std::string_view value, std::string_view ph) { return value.empty() ? rpPh(ph) : rpRun(value); }

std::string rpBody(std::string_view runs, WOpt p) { return wP(runs, p); }

std::string rpBodyText(std::string_view text) { return wP(rpRun(text), kRpBody); }

std::string rpH1(std::string_view text) {
  return wP(wRun(text, {.b = true, .sz = 24}), {.jc = "left", .keepNext = true, .before = 280, .after = 140});
}

std::string rpH2(std::string_view text) {
  return wP(wRun(text, {.b = true, .i = true, .sz = 24}), {.jc = "left", .keepNext = true, .before = 200, .after = 100});
}

std::string rpKV(std::string_view key, std::string_view valueRuns) {
  // A copy of the shared body style is adjusted, here and in the next two functions, so ordinary
  // paragraphs keep their first-line indent.
  WOpt p = kRpBody;
  p.firstLine = 0;
  p.after = 60;
  return wP(wRun(std::string(key) + ": ", {.b = true, .sz = 24}) + std::string(valueRuns), p);
}

std::string rpBullet(std::string_view text) {
  WOpt p = kRpBody;
  p.firstLine = 0;
  p.after = 90;
  // The bullet is an ordinary character in the text, not a Word list, so the document needs no
  // numbering definition for it.
  return wP(rpRun("•  " + std::string(text)), p);
}

std::string rpNote(std::string_view text) {
  WOpt p = kRpBody;
  p.firstLine = 0;
  p.after = 120;
  return wP(wRun(text, {.i = true, .color = "5B6875", .sz = 18}), p);
}

std::string ocoSummary(std::string t) {
  std::string lower = t;
  // Lowered byte by byte, so the copy keeps the length of t and a position found in it is valid in
  // the original. The cast to unsigned char is needed because std::tolower is undefined for
  // negative values, which accented UTF-8 bytes can be.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Cuts from the phrase to the end of the text, not just the phrase.
  if (const std::size_t at = lower.find("banco central do brasil"); at != std::string::npos) t.erase(at);
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  std::size_t j = i;
  while (j < t.size() && (t[j] == 'I' || t[j] == 'V' || t[j] == 'X')) ++j;
  // Removes a leading item number made of a Roman numeral, a hyphen, one to three letters and a
  // parenthesis: "IV-a) Texto" becomes "Texto". If a piece is missing, or there are four letters,
  // the text is kept whole.
  if (j > i && j < t.size() && t[j] == '-') {
    std::size_t k = j + 1, letters = 0;
    while (k < t.size() && std::isalpha(static_cast<unsigned char>(t[k])) && letters < 3) ++k, ++letters;
    if (letters && k < t.size() && t[k] == ')') t.erase(0, k + 1);
  }
  return std::string(trimJs(t));
}

std::string rpClosing(const TextMap& rel) {
  WOpt before = kRpBody;
  before.before = 200;
  std::string out = rpBody(rpRun("Submeto o presente relatório à apreciação de Vossa Excelência, a quem cabe decidir "
                                 "sobre a conveniência e a oportunidade das providências sugeridas."),
                           before);
  out += rpBodyText("É o relatório.");
  const CivilTime now = localTime(host().epochMs());
  // An empty city or post falls back to fixed wording, whereas the signatory, addressee and unit
  // show a highlighted placeholder, because no default could stand for them.
  const std::string& city = rel.get("cidade");
  // Months count from 1 and the array from 0, so month 3 reads index 2, "março".
  out += wP(rpRun((city.empty() ? "São Paulo" : city) + ", " + std::to_string(now.day) + " de " +
                  std::string(kMonths[now.month - 1]) + " de " + std::to_string(now.year) + "."),
            {.jc = "right", .before = 200, .after = 480});
  out += wP(rpVal(rel.get("subscritor"), "[NOME DO SUBSCRITOR]"), {.jc = "center", .after = 0});
  const std::string& cargo = rel.get("cargo");
  out += wP(rpRun(cargo.empty() ? "Investigador de Polícia" : cargo), {.jc = "center", .after = 480});
  const WOpt addr{.jc = "left", .after = 0};
  const WOpt bold{.b = true, .sz = 24};
  // Only a real value is put in upper case; the placeholder already has its final form and its own
  // highlight.
  auto upperOr = [&](std::string_view key, std::string_view ph) {
    const std::string& v = rel.get(key);
    return v.empty() ? rpPh(ph) : rpRun(upperJs(v), bold);
  };
  out += wP(rpRun("AO EXCELENTÍSSIMO SENHOR DOUTOR", bold), addr);
  out += wP(upperOr("destinatario", "[DELEGADO DESTINATÁRIO]"), addr);
  out += wP(rpRun("DELEGADO DE POLÍCIA", bold), addr);
  out += wP(upperOr("unidade", "[UNIDADE]"), addr);
  return out;
}

std::string mfEntTxt(std::string_view id) {
  const Entity* e = E(id);
  // A question mark keeps the sentence readable when the entity no longer exists.
  if (!e) return "?";
  // Returns before the name and documents are read, so the code alone identifies the entity in an
  // anonymised report.
  if (S.anon) return "[" + e->code + "]";
  std::string out = entName(e);
  // One document at most is shown: the CNPJ appears only when the CPF is blank.
  if (const std::string& cpf = e->f.get("cpf"); !cpf.empty()) {
    out += " (CPF " + fmtCPF(cpf) + ")";
  } else if (const std::string& cnpj = e->f.get("cnpj"); !cnpj.empty()) {
    out += " (CNPJ " + fmtCNPJ(cnpj) + ")";
  }
  return out + " [" + e->code + "]";
}

std::string mfSources(const Link& l) {
  std::vector<std::string> heads;
  for (const TxLine* t : LTX(l))
    if (!t->h.empty()) addOnce(heads, t->h);
  // The link's own source is used only when none of the lines read has a header. Those lines
  // depend on S.txF, so the same link can cite fewer sources inside a TxFScope.
  if (heads.empty()) return l.src.empty() ? "sem fonte indicada" : l.src;
  struct Group {
    std::string rif;  // empty for a plain header
    std::vector<std::string> items;
  };
  std::vector<Group> groups;
  for (const std::string& h : heads) {
    constexpr std::string_view kIdx = " · idx ", kCom = " · com. ";
    const std::size_t idx = h.find(kIdx), com = h.find(kCom);
    // A header that lacks one of the markers, or has them in the other order, is cited word for
    // word in a group of its own.
    if (!h.starts_with(kRifTag) || idx == std::string::npos || com == std::string::npos || com < idx) {
      groups.push_back({{}, {h}});
      continue;
    }
    const std::string rif = h.substr(kRifTag.size(), idx - kRifTag.size());
    const std::size_t from = idx + kIdx.size();
    const std::string item =
        "indexador " + h.substr(from, com - from) + ", comunicação " + h.substr(com + kCom.size());
    // Headers of the same RIF are gathered: "RIF nº 10 · idx 1 · com. 2" and "RIF nº 10 · idx 1 ·
    // com. 3" become "RIF nº 10 (indexador 1, comunicação 2; indexador 1, comunicação 3)". Plain
    // groups have no number and are never joined to.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return !x.rif.empty() && x.rif == rif; });
    if (g == groups.end()) {
      groups.push_back({rif, {item}});
    } else {
      addOnce(g->items, item);
    }
  }
  std::vector<std::string> parts;
  for (const Group& g : groups)
    parts.push_back(g.rif.empty() ? g.items.front() : std::string(kRifTag) + g.rif + " (" + joined(g.items, "; ") + ")");
  return joined(parts, "; ");
}

std::string mfFls(const Link& l) {
  if (!l.fls) return {};
  std::string_view f = trimJs(*l.fls);
  // A leading "fl", "fls", "fl." or "fls." the user typed, any case.
  if (f.size() >= 2 && (f[0] | 0x20) == 'f' && (f[1] | 0x20) == 'l') {
    // The typed prefix is removed so it is not doubled: "Fls. 12", "fl 12" and plain "12" all give
    // "fls. 12". A prefix with nothing after it gives an empty string.
    std::size_t i = 2;
    if (i < f.size() && (f[i] | 0x20) == 's') ++i;
    if (i < f.size() && f[i] == '.') ++i;
    f = trimJs(f.substr(i));
  }
  return f.empty() ? std::string() : "fls. " + std::string(f);
}

std::string mfFlowSource(const Link& l) {
  if (S.anon) return "[omitida]";
  // The sheet reference is optional, and joinNonEmpty leaves no stray separator when mfFls returns
  // nothing.
  return joinNonEmpty({mfSources(l), mfFls(l)}, "; ");
}

std::string mfRoleTxt(std::string_view id, const std::vector<std::string>& keys) {
  const Entity* e = E(id);
  // The same role in several communications is written once, and communications where the entity
  // has no role add nothing.
  std::vector<std::string> roles;
  for (const auto& k : keys)
    if (std::string r = papelNoIdx(e, k); !r.empty()) addOnce(roles, r);
  return joined(roles, "; ");
}

std::string mfPeriodTxt(const std::vector<const TxLine*>& lines) {
  std::vector<std::string> ds;
  bool partial = false;
  for (const TxLine* t : lines) {
    // Start and end dates share one list, since only the earliest and the latest matter in the
    // end.
    if (t->d) ds.push_back(*t->d);
    if (t->d2) ds.push_back(*t->d2);
    partial = partial || t->dp == "com" || t->dp == "trecho";
  }
  if (ds.empty()) return "período não informado";
  // Dates are compared as text, which matches calendar order only while they are stored with the
  // year first.
  std::sort(ds.begin(), ds.end());
  const bool one = ds.front() == ds.back();
  const std::string period = one ? fmtDate(ds.front()) : fmtDate(ds.front()) + " a " + fmtDate(ds.back());
  // One line whose day is not exact is enough to choose this wording for the whole period, even
  // when a single date was found.
  if (partial) return "no período de " + period + " (dia não informado na fonte)";
  return (one ? "em " : "entre ") + period;
}

std::string mfQtyTxt(const Link& l) {
  // An exact count is preferred. A minimum is stated only when above zero, since "at least 0"
  // would tell the reader nothing.
  if (const auto n = linkCnt(l)) return "em " + fmtNum(*n) + " lançamento(s)";
  if (const auto m = linkCntMin(l); m && *m > 0)
    return "em pelo menos " + fmtNum(*m) + " lançamento(s) (quantidade não informada em parte da fonte)";
  return "quantidade de lançamentos não informada na fonte";
}

MfRelIx mfRelIx() {
  MfRelIx ix;
  for (const Link& l : S.P->links)
    if ((l.k == "socio" || l.k == "procurador") && l.tx.empty() && l.a != l.b)
      ix.byPair[pairKey(l.a, l.b)].push_back(&l);
  return ix;
}

std::vector<std::string> mfRels(const MfRelIx& ix, std::string_view a, std::string_view b) {
  std::vector<std::string> out;
  const auto it = ix.byPair.find(pairKey(a, b));
  if (it == ix.byPair.end()) return out;
  for (const Link* l : it->second) {
    if (!S.P->links.find(l->id)) continue;
    const bool socio = l->k == "socio";
    // A partnership recorded from company to person is turned round, so the sentence reads person,
    // then company. Two companies, or a power of attorney, keep the recorded order.
    const bool swap = socio && isCompany(E(l->a)) && !isCompany(E(l->b));
    const std::string& person = swap ? l->b : l->a;
    const std::string& other = swap ? l->a : l->b;
    out.push_back(mfEntTxt(person) + " consta como " + (socio ? "sócio(a)" : "procurador(a)/representante") + " de " +
                  mfEntTxt(other) + " (" + relSource(*l) + ")");
  }
  return out;
}

std::vector<MfFlow> mfFlows(const MoneyPath& M) {
  std::vector<MfFlow> out;
  for (std::size_t i = 0; i < M.L.size(); ++i) {
    const Link* l = Lk(M.L.keyAt(i));
    // Flows are kept in the path's order. A link deleted since the search, or one missing an end,
    // is skipped, so the sentences can rely on both parties existing.
    if (!l || !E(l->a) || !E(l->b)) continue;
    const MoneyLink& m = M.L.at(i);
    MfFlow f{l, m.dir, m.hop, l->a, l->b, std::nullopt, std::nullopt};
    // Ownership steps stay in the list but keep the stored ends and no value, because no money
    // amount belongs to them.
    if (m.dir != "tit") {
      if (auto e = moneyEdge(*l)) {
        f.from = std::move(e->from);
        f.to = std::move(e->to);
        f.v = e->v;
      } else {
        f.v = linkVal(*l);
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::string mfFlowSentenceR(const MfFlow& f, std::string_view srcTxt, const MfRelIx& ix) {
  const Link& l = *f.l;
  const auto lines = LTX(l);
  // The communications behind these lines, each once; party() uses them to look up the role of
  // each side.
  std::vector<std::string> keys;
  for (const TxLine* t : lines)
    if (auto k = txKey(*t)) addOnce(keys, *k);
  std::string out = "Consta o registro de fluxo";
  const auto v = linkVal(l);
  // Without a value the amount is left out altogether, so an unknown sum is not reported as zero.
  if (v) out += " de " + fmtMoney(v);
  out += ", " + mfQtyTxt(l);
  auto party = [&](const std::string& id) {
    std::string s = mfEntTxt(id);
    if (std::string r = mfRoleTxt(id, keys); !r.empty()) s += " (papel no RIF: " + r + ")";
    return s;
  };
  out += ", tendo como remetente " + party(f.from) + " e como beneficiário " + party(f.to);
  if (!lines.empty()) {
    out += ", " + mfPeriodTxt(lines);
  } else if (const auto [d1, d2] = linkDates(l); d1 || d2) {
    // Used when the link has no lines. If just one date is known it serves as both ends, so a
    // start without an end gives the same day twice.
    const std::string first = fmtDate(d1 ? *d1 : *d2);
    out += ", entre " + first + " e " + (d2 ? fmtDate(*d2) : first);
  } else {
    out += ", período não informado";
  }
  // Instrument and debit/credit side, in order of first appearance.
  struct Group {
    std::string ins, cd;
    bool quoted = false;
    std::string insq;
  };
  std::vector<Group> groups;
  for (const TxLine* t : lines) {
    std::string ins = txIns(*t);
    if (ins.empty()) ins = "meio não informado";
    std::string cd = cdText(txCD(l, *t), true);
    // Lines with the same instrument and side share one group, so ten alike produce one phrase
    // instead of ten.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.ins == ins && x.cd == cd; });
    if (g == groups.end()) g = groups.insert(groups.end(), Group{ins, cd, false, {}});
    // The first non-empty heading quoted in the group is kept; later ones are not added, so the
    // phrase holds a single quotation.
    if (!g->quoted && t->insq && !t->insq->empty()) {
      g->quoted = true;
      g->insq = *t->insq;
    }
  }
  std::vector<std::string> detail;
  for (const Group& g : groups) {
    std::string ins = g.ins;
    if (g.quoted) ins += " (segundo o cabeçalho da lista no RIF: \"" + g.insq + "\")";
    // An unknown debit or credit side is empty and joinNonEmpty drops it, leaving the instrument
    // alone.
    detail.push_back(joinNonEmpty({g.cd, ins}, ", "));
  }
  if (!detail.empty()) out += " — " + joined(detail, "; ");
  std::vector<std::string> ocos;
  for (const TxLine* t : lines)
    for (const Oco& o : txOcos(*t)) addOnce(ocos, ocoCode(o) + " (" + o.id + ")");
  if (!ocos.empty()) out += ". Ocorrências comunicadas: " + joined(ocos, ", ");
  if (const auto rels = mfRels(ix, f.from, f.to); !rels.empty())
    out += ". Relação entre as partes registrada no RIF: " + joined(rels, "; ");
  // The source comes from the caller, so the sentence can carry a different citation without a
  // change here.
  return out + ". Fonte: " + std::string(srcTxt) + ". Grau do vínculo: " + std::string(gradeDef(l.g).n) + ".";
}

std::vector<MfOp> mfOps(const std::vector<MfFlow>& flows) {
  std::vector<MfOp> ops;
  for (const MfFlow& f : flows) {
    // Ownership steps are not operations and give no row.
    if (f.dir == "tit") continue;
    const Link& l = *f.l;
    const auto [from, to] = flowEnds(l);
    // E marks the incoming side and S the outgoing one, so an incoming flow at hop 2 is "E2".
    const std::string hop = (f.dir == "in" ? "E" : "S") + std::to_string(f.hop);
    const std::string fls = mfFls(l);
    const auto lines = LTX(l);
    for (const TxLine* t : lines) {
      MfOp op;
      if (auto k = txKey(*t)) op.key = *k;
      op.rif = !op.key.empty();
      op.d1 = t->d.value_or("");
      op.d2 = t->d2.value_or("");
      op.dp = t->dp.value_or("");
      op.ins = txIns(*t);
      if (op.ins.empty()) op.ins = "meio não inf.";
      const std::string cd = txCD(l, *t).cd;
      op.cd = cd == "C" ? "crédito" : cd == "D" ? "débito" : cd == "DC" ? "déb./créd." : "";
      op.from = from;
      op.to = to;
      op.roleFrom = papelNoIdx(E(from), op.key);
      op.roleTo = papelNoIdx(E(to), op.key);
      op.v = t->v;
      op.n = txN(*t);
      // Pointers to the occurrences are stored, not copies, so the rows must not outlive the data
      // they came from.
      for (const Oco& o : txOcos(*t)) op.ocos.push_back(&o);
      if (S.anon) {
        op.src = "[omitida]";
      } else {
        std::string h = t->h;
        if (h.starts_with("RIF nº")) {
          std::size_t i = std::string_view("RIF nº").size();
          while (i < h.size() && h[i] == ' ') ++i;
          // Shortens the header for the table: "RIF nº 12" becomes "RIF 12", whatever the number
          // of spaces after the sign.
          h = "RIF " + h.substr(i);
        }
        op.src = joinNonEmpty({h, fls}, "; ");
      }
      op.hop = hop;
      ops.push_back(std::move(op));
    }
    // A link with lines is already covered by them. Adding the row below as well would count its
    // value twice.
    if (!lines.empty()) continue;
    const auto [d1, d2] = linkDates(l);
    MfOp op;
    op.d1 = d1.value_or("");
    op.d2 = d2.value_or("");
    op.dp = "op";
    op.ins = std::string(kindName(l.k));
    op.from = from;
    op.to = to;
    // A missing value becomes 0 in the row, unlike in mfFlows, where it stays empty.
    op.v = linkVal(l).value_or(0);
    op.n = linkCnt(l);
    op.src = mfFlowSource(l);
    op.hop = hop;
    ops.push_back(std::move(op));
  }
  // Dates are compared as text, so rows without a start date come first. On the same date the
  // larger value leads, and full ties keep the order of the flows.
  std::stable_sort(ops.begin(), ops.end(), [](const MfOp& x, const MfOp& y) {
    if (x.d1 != y.d1) return x.d1 < y.d1;
    return x.v > y.v;
  });
  return ops;
}

TxFScope::TxFScope(std::optional<std::string> key) : before(S.txF) {
  // flowsDirty is called only when the filter really changes, so opening a scope on the filter
  // already in force costs no recomputation. An absent key and an empty one are different values
  // in this comparison.
  if (S.txF != key) {
    S.txF = std::move(key);
    flowsDirty();
  }
}

TxFScope::~TxFScope() {
  // Compares with the current filter, not the one the constructor set, so a change made inside the
  // block is undone too. Nested scopes must end in reverse order, as block scoping ensures.
  if (S.txF != before) {
    S.txF = std::move(before);
    flowsDirty();
  }
}

}  // namespace cv
