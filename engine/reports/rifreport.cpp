/*
 * Builds the Word report of one imported RIF, whole or for a single indexer, from the
 * communications, links and entities of the open project. The dialog stores the header choices and
 * schedules the build, which writes the body, wraps it in a package and downloads it. The whole
 * RIF is loaded even for one indexer, because people who recur in other communications could not
 * be found otherwise; they are consolidated before the first line of the document is written. The
 * loaded data points into the project's links, so these must stay unchanged during a build.
 */
#include "reports/rifreport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "core/custody.hpp"
#include "core/save.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "io/custodyannex.hpp"
#include "io/docx.hpp"
#include "io/export.hpp"
#include "io/files.hpp"
#include "reports/mftext.hpp"
#include "reports/rel.hpp"
#include "rif/import.hpp"
#include "rif/tables.hpp"
#include "ui/dialogs.hpp"
#include "ui/shell.hpp"

namespace cv {

namespace {

constexpr std::string_view kNi = "não informado";
constexpr std::string_view kNoIdx = "Indexador não encontrado neste RIF.";

std::string num(std::size_t n) { return fmtNum(static_cast<double>(n)); }

// Takes what follows the last slash, the complement of rifNumOf: the key 5512/7 gives 7 here and
// 5512 there. A key without a slash is returned whole, while rifNumOf gives an empty text for it.
std::string idxOf(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

// An indexer as a number, 0 when it is not one.
long long idxNum(std::string_view idx) {
  const std::string t(trimJs(idx));
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  // The parse must reach the end of the text, so 12a is 0 and not 12. Numbers beyond the range
  // saturate and tie.
  return !t.empty() && end == t.c_str() + t.size() ? v : 0;
}

// Orders indexers as numbers, so 2 comes before 10, and falls back on the text when the numbers
// tie. The fallback keeps 7 and 07, or two indexers that are not numbers, apart in a set, where a
// tie would drop one of them.
bool numLess(const std::string& a, const std::string& b) {
  const long long x = idxNum(a), y = idxNum(b);
  return x != y ? x < y : a < b;
}

// Lists the index keys of one RIF by the number of their indexers, the order in which the report
// then takes the communications. Without a project or an index the list is empty.
std::vector<std::string> keysOf(std::string_view rif) {
  std::vector<std::string> keys;
  if (!S.P || !S.P->rifIdx) return keys;
  for (std::size_t i = 0; i < S.P->rifIdx->size(); ++i)
    if (rifNumOf(S.P->rifIdx->keyAt(i)) == rif) keys.push_back(S.P->rifIdx->keyAt(i));
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return idxNum(idxOf(a)) < idxNum(idxOf(b));
  });
  return keys;
}

// The CPF wins over the CNPJ when an entity has both. The result is bare digits, the form that
// keys Gathered::persons, so an entity and an Envolvidos entry with the same document meet in one
// person.
std::string entDoc(const Entity* e) {
  if (!e) return {};
  std::string d = digits(e->f.get("cpf"));
  return d.empty() ? digits(e->f.get("cnpj")) : d;
}

// The id after "com. " in a text: its letters and digits, whole.
std::vector<std::string> comIds(std::string_view text) {
  std::vector<std::string> out;
  constexpr std::string_view kCom = "com. ";
  for (std::size_t at = text.find(kCom); at != std::string_view::npos; at = text.find(kCom, at + 1)) {
    // The cast below matters: accented letters arrive as bytes above 127, and a negative char
    // passed to isalnum is undefined behaviour.
    std::size_t e = at + kCom.size();
    while (e < text.size() && std::isalnum(static_cast<unsigned char>(text[e]))) ++e;
    if (e > at + kCom.size()) out.emplace_back(text.substr(at + kCom.size(), e - at - kCom.size()));
  }
  return out;
}

// --- Consolidation

struct Person {
  std::vector<std::string> names, roles;
  // The comparator is a function pointer and has to be passed in: a default-built set would hold a
  // null one and call it at the first comparison.
  std::set<std::string, decltype(&numLess)> idxs{&numLess};
  // Amounts seen from this person's side: a debit line of the holder adds to rec, a credit line to
  // env.
  double rec = 0, env = 0;
};

template <class T>
void addOnce(std::vector<T>& v, const T& x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// sel points into all and recurring into persons, so all must be complete before sel is filled,
// and a copy of the struct would still point into the original. persons is a map, whose nodes stay
// put while others are inserted.
struct Gathered {
  std::string num;
  bool single = false, complete = false;
  int top = 3;
  std::vector<RifData> all;
  std::vector<const RifData*> sel;
  std::map<std::string, Person> persons;
  std::vector<std::pair<std::string, const Person*>> recurring;
};

// Merges the RIF's involved people and counterparts into one Person per document number, then
// picks those present in two or more communications. It works on all rather than sel, since a
// single-indexer report needs the other communications to tell who recurs. sel must be filled
// beforehand when single is set.
void gatherPersons(Gathered& g) {
  auto add = [&](const std::string& doc, const std::string& name, const std::string& idx, const std::string& role) -> Person* {
    if (doc.empty()) return nullptr;
    Person& p = g.persons[doc];
    if (rifHas(name)) addOnce(p.names, std::string(trimJs(name)));
    p.idxs.insert(idx);
    if (rifHas(role)) addOnce(p.roles, std::string(trimJs(role)));
    return &p;
  };
  // Lines name the same counterparts again and again: each one's person is
  // found once, and what a line adds to it (indexer, role) only when new.
  struct Counterpart {
    Person* p = nullptr;
    const std::string* idx = nullptr;
    bool sent = false, received = false;
  };
  // Keyed by a view, so the counterpart's text must outlive the map; neither the lines nor the
  // project change here. A null p is remembered too: a counterpart without a document is looked up
  // once, not at each of its lines.
  std::unordered_map<std::string_view, Counterpart> seen;
  auto line = [&](const RifLine& r, const std::string& idx, bool credit) -> Person* {
    const char* role = credit ? "remetente (texto)" : "beneficiário (texto)";
    auto [it, fresh] = seen.try_emplace(r.cp);
    Counterpart& c = it->second;
    if (fresh) {
      const Entity* e = E(r.cp);
      c.p = add(entDoc(e), e ? e->label : "", idx, role);
      // The address stands for the communication: idx is a member of an element of all, so it is
      // one object for the lines of a communication and another for the next. Comparing addresses
      // spares a set lookup per line.
      c.idx = &idx;
    } else if (c.p && c.idx != &idx) {
      c.p->idxs.insert(idx);
      c.idx = &idx;
    }
    // A credit means the counterpart sent money, a debit that it received. The flags limit addOnce
    // to the first line on each side; one who appears on both sides ends up with both roles.
    if (c.p && !(credit ? c.sent : c.received)) addOnce(c.p->roles, std::string(role));
    (credit ? c.sent : c.received) = true;
    return c.p;
  };
  for (const RifData& d : g.all) {
    // The Envolvidos entries go first, so within a communication their spelling of a name comes
    // ahead of the entity label that a line adds. They bring names and roles but no amounts.
    for (const RifEnv& e : d.I.env) add(digits(e.doc), e.nome, d.I.idx, e.tipo);
    for (const RifLine& r : d.C)
      if (Person* p = line(r, d.I.idx, true)) p->env += r.v;
    for (const RifLine& r : d.D)
      if (Person* p = line(r, d.I.idx, false)) p->rec += r.v;
  }
  const std::string chosen = g.single ? g.sel.front()->I.idx : std::string();
  // In a single report a person must also appear in the chosen communication: someone in indexers
  // 3 and 8 counts for the whole RIF but is left out of the report on 5.
  for (const auto& [doc, p] : g.persons)
    if (p.idxs.size() >= 2 && (!g.single || p.idxs.count(chosen))) g.recurring.emplace_back(doc, &p);
  // More communications first, then the larger sum of received and sent. Remaining ties keep the
  // map's order, by document number, so the same data gives the same table.
  std::stable_sort(g.recurring.begin(), g.recurring.end(), [](const auto& a, const auto& b) {
    if (a.second->idxs.size() != b.second->idxs.size()) return a.second->idxs.size() > b.second->idxs.size();
    return a.second->rec + a.second->env > b.second->rec + b.second->env;
  });
}

std::string personCell(const std::string& doc, const Person& p) {
  if (S.anon) return rifPersonTxt("", doc);
  return (p.names.empty() ? std::string("nome não informado") : p.names.front()) + " (" + rifDocTxt(doc) + ")";
}

std::string moneyOrDash(double v) { return v ? fmtMoney(v) : "—"; }

std::string joinIdx(const Person& p, std::string_view except = {}) {
  std::vector<std::string> v;
  for (const auto& i : p.idxs)
    if (i != except) v.push_back(i);
  return joined(v, ", ");
}

// --- Document

std::string itemTable(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<std::vector<WCell>> cells;
  for (const auto& [k, v] : rows) cells.push_back({k, v});
  // The widths add up to 9071, as do those of the other tables built here; that is the text width
  // left by the page margins in rifReportParts. A column made wider has to be made up for in
  // another.
  return wTable({"Item", "Registro"}, cells, {3300, 5771}, 18);
}

std::string body(const std::string& text) { return wP(wRun(text, {.sz = 24}), kRrBody); }

std::string singleParts(const Gathered& g) {
  const RifData& d = *g.sel.front();
  const RifRec& I = d.I;
  std::string out = body("O presente trata exclusivamente da comunicação do indexador " + I.idx + " (comunicação " +
                         I.com + ", " + rifNi(I.comunicante) +
                         "). As Partes I e II situam essa comunicação no RIF; a Parte III reorganiza, de forma neutra, "
                         "o seu conteúdo.");
  out += rrH1("PARTE I — COMUNICAÇÃO ANALISADA");
  std::vector<std::string> owners;
  for (const RifEnv& e : I.env)
    if (rifIsOwner(e)) owners.push_back(rifPersonTxt(e));
  // Credit and debit are optional, so a reported zero still prints as money and an absent one as
  // not informed. The undirected total A is shown as a last resort, when both are absent.
  std::string cd = (I.cred ? fmtMoney(*I.cred) : std::string(kNi)) + " / " + (I.deb ? fmtMoney(*I.deb) : std::string(kNi));
  if (!I.cred && !I.deb && I.A) cd += " (valor: " + fmtMoney(*I.A) + ")";
  // These sums come from the lines quoted in the text and are shown beside the reported totals
  // without being reconciled with them. Lines of X, neither credit nor debit, are in neither sum.
  double sC = 0, sD = 0;
  for (const RifLine& r : d.C) sC += r.v;
  for (const RifLine& r : d.D) sD += r.v;
  const std::string ocos = rifOcoList(I);
  const std::string roles = rifRoleCounts(I);
  out += itemTable({
      {"Indexador / comunicação",
       I.idx + " / " + I.com + (rifHas(I.ocorrBC) ? " (nº ocorrência BC " + I.ocorrBC + ")" : "")},
      {"Comunicante", rifNi(I.comunicante)},
      {"Segmento", rifNi(I.seg) + (I.segName.empty() ? "" : " — " + I.segName)},
      {"Período", rifNi(I.per)},
      {"Recebimento pelo COAF", rifNi(I.receb)},
      {"Titular(es)", owners.empty() ? std::string(kNi) : joined(owners, "; ")},
      {"Créditos / débitos comunicados", cd},
      {"Envolvidos (arquivo Envolvidos)", I.env.empty() ? std::string(kNi) : num(I.env.size()) + ": " + roles},
      {"Contrapartes com valor no texto", "origem " + num(d.C.size()) + " (" + fmtMoney(sC) + "); destino " +
                                              num(d.D.size()) + " (" + fmtMoney(sD) + ")"},
      {"Ocorrências", ocos.empty() ? std::string(kNi) : ocos},
  });
  out += rrH1("PARTE II — ENVOLVIDOS DESTA COMUNICAÇÃO EM OUTRAS COMUNICAÇÕES DO RIF");
  if (g.recurring.empty()) {
    out += body("Nenhum envolvido ou contraparte desta comunicação aparece em outra comunicação do RIF nº " + g.num + ".");
  } else {
    out += body(num(g.recurring.size()) + " CPF/CNPJ desta comunicação aparecem também em outras comunicações do RIF nº " +
                g.num +
                " (no Envolvidos ou como contraparte citada com valor no texto). A recorrência é dado descritivo e não "
                "indica, por si, participação em ilícito.");
    // The current indexer is left out of the second column, so 5, 8 and 12 print as 8, 12 in the
    // report on 5. A recurring person has at least two indexers, so the cell has something to
    // show.
    std::vector<std::vector<WCell>> rows;
    for (const auto& [doc, p] : g.recurring)
      rows.push_back({personCell(doc, *p), joinIdx(*p, I.idx), joined(p->roles, "; "), {moneyOrDash(p->rec), true},
                      {moneyOrDash(p->env), true}});
    out += wTable({"Pessoa / empresa", "Outros indexadores", "Papéis registrados no RIF", "Recebeu (texto, RIF)",
                   "Enviou (texto, RIF)"},
                  rows, {2900, 1500, 2271, 1200, 1200}, 15);
    out += rrNote("Valores \"recebeu/enviou\" somam as citações com valor em todas as comunicações do RIF em que o "
                  "CPF/CNPJ aparece como contraparte; podem repetir operações comunicadas por mais de uma instituição.");
  }
  if (!I.alerts.empty()) {
    out += rrH2("Alertas de conferência da importação");
    for (const std::string& a : I.alerts) out += rrBullet(a, 20);
  }
  return out;
}

// One loop over sel collects segments, dates, institutions, people and occurrences, and the tables
// are printed from these collections. complete decides how many recurring people and which alert
// texts are written out.
std::string wholeParts(const Gathered& g) {
  std::string out = rrH1("PARTE I — VISÃO GERAL DO RIF");
  // Segments, covered dates, institutions, documents.
  struct Seg {
    std::string code, name;
    std::size_t n = 0;
    double cred = 0, deb = 0, A = 0;
  };
  std::vector<Seg> segs;
  std::vector<std::string> dates, insts;
  std::set<std::string> docs, owners;
  // Leads from an occurrence id to its first instance and the indexers that report it. The map
  // sorts by id, so ocoOrder keeps the order of discovery beside it.
  std::map<std::string, std::pair<const Oco*, std::vector<std::string>>> ocoIx;
  std::vector<std::string> ocoOrder;
  for (const RifData* d : g.sel) {
    const RifRec& I = d->I;
    const std::string code = rifHas(I.seg) ? std::string(trimJs(I.seg)) : "?";
    auto it = std::find_if(segs.begin(), segs.end(), [&](const Seg& s) { return s.code == code; });
    if (it == segs.end()) {
      segs.push_back({code, I.segName});
      it = segs.end() - 1;
    }
    ++it->n;
    it->cred += I.cred.value_or(0);
    it->deb += I.deb.value_or(0);
    it->A += I.A.value_or(0);
    // Start and end dates share one list, so after sorting its first and last items bound the
    // period covered. Dates that cannot be read are skipped. ISO text sorts in date order, which
    // lets a plain text sort do.
    for (const std::string* t : {&I.dataOp, &I.dataFim})
      if (const auto iso = RIFP::dateISO(*t)) dates.push_back(*iso);
    if (rifHas(I.comunicante)) addOnce(insts, std::string(trimJs(I.comunicante)));
    // People are counted by the digits of their document, so one written with and without
    // punctuation counts once, and one without a document is not counted.
    for (const RifEnv& e : I.env) {
      const std::string dd = digits(e.doc);
      if (dd.empty()) continue;
      docs.insert(dd);
      if (rifIsOwner(e)) owners.insert(dd);
    }
    for (const Oco& o : I.ocos) {
      auto [oi, added] = ocoIx.try_emplace(o.id, &o, std::vector<std::string>{});
      if (added) ocoOrder.push_back(o.id);
      addOnce(oi->second.second, I.idx);
    }
  }
  std::sort(dates.begin(), dates.end());
  auto isWhole = [](const std::string& c) {
    return !c.empty() && std::all_of(c.begin(), c.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  };
  // Numeric segment codes come first, by value, and the rest follow in order of discovery: 41, ?
  // and 9 become 9, 41, ?. Two codes that are not numeric compare as equal, which keeps the
  // ordering consistent for the sort.
  std::stable_sort(segs.begin(), segs.end(), [&](const Seg& a, const Seg& b) {
    const bool wa = isWhole(a.code), wb = isWhole(b.code);
    if (wa != wb) return wa;
    return wa && std::strtoll(a.code.c_str(), nullptr, 10) < std::strtoll(b.code.c_str(), nullptr, 10);
  });
  std::vector<std::string> firstInsts(insts.begin(), insts.begin() + static_cast<long>(std::min<std::size_t>(12, insts.size())));
  std::vector<std::pair<std::string, std::string>> rows{
      {"Comunicações (indexadores)", num(g.sel.size())},
      {"Período coberto pelas comunicações",
       dates.empty() ? std::string(kNi) : fmtDate(dates.front()) + " a " + fmtDate(dates.back())},
      {"Instituições comunicantes", num(insts.size()) + ": " + joined(firstInsts, "; ") + (insts.size() > 12 ? "…" : "")},
      {"Pessoas e empresas no Envolvidos", num(docs.size()) + " CPF/CNPJ distintos"},
      {"Titulares", num(owners.size())},
      {"Ocorrências distintas", num(ocoIx.size())},
  };
  for (const Seg& s : segs) {
    std::string v = num(s.n) + " comunicação(ões)";
    if (s.cred || s.deb) {
      v += "; créditos comunicados " + fmtMoney(s.cred) + "; débitos comunicados " + fmtMoney(s.deb);
    } else if (s.A) {
      v += "; valor comunicado " + fmtMoney(s.A);
    }
    rows.push_back({"Segmento " + s.code + (s.name.empty() ? "" : " — " + s.name), v});
  }
  out += itemTable(rows);
  out += rrNote("Somas de créditos e débitos de comunicações diferentes podem conter as mesmas operações quando há mais "
                "de um comunicante ou comunicações sucessivas sobre o mesmo titular; servem como ordem de grandeza.");

  out += rrH1("PARTE II — QUADROS CONSOLIDADOS");
  out += rrH2("II.1 Comunicações");
  std::vector<std::vector<WCell>> comRows;
  for (const RifData* d : g.sel) {
    const RifRec& I = d->I;
    std::string owner;
    // The holder's entity is preferred, provided it is found in the project. Otherwise the owners'
    // names in Envolvidos are used, withheld in anonymous mode; with no names the cell says not
    // informed in either mode.
    if (!I.tit.empty() && E(I.tit)) {
      owner = mfEntTxt(I.tit);
    } else {
      std::vector<std::string> names;
      for (const RifEnv& e : I.env)
        if (rifIsOwner(e) && rifHas(e.nome)) names.push_back(std::string(trimJs(e.nome)));
      owner = names.empty() ? std::string(kNi) : S.anon ? std::string(kRifOmit) : joined(names, "; ");
    }
    std::vector<std::string> codes;
    for (const Oco& o : I.ocos) codes.push_back(ocoCode(o));
    // A has no direction, so when it fills the credit column it carries the mark (valor) to tell
    // it from a reported credit.
    comRows.push_back({I.idx, I.com + " · " + rifNi(I.comunicante), owner, rifNi(I.per),
                       {I.cred ? fmtMoney(*I.cred) : I.A ? fmtMoney(*I.A) + " (valor)" : "—", true},
                       {I.deb ? fmtMoney(*I.deb) : "—", true}, codes.empty() ? "—" : joined(codes, ", ")});
  }
  out += wTable({"Idx", "Comunicação / comunicante", "Titular", "Período", "Crédito", "Débito", "Ocorrências"}, comRows,
                {450, 2050, 2050, 1150, 1100, 1100, 1171}, 15);

  out += rrH2("II.2 Pessoas e empresas presentes em mais de uma comunicação");
  if (g.recurring.empty()) {
    out += body("Nenhum CPF/CNPJ aparece em mais de uma comunicação.");
  } else {
    // With 35 recurring people the summary prints 20 rows while its text still gives 35 as the
    // count. recurring is already sorted, so the cut keeps those in the most communications.
    const std::size_t shown = g.complete ? g.recurring.size() : std::min<std::size_t>(20, g.recurring.size());
    std::string t = num(g.recurring.size()) +
                    " CPF/CNPJ aparecem em duas ou mais comunicações (no Envolvidos ou como contraparte citada com "
                    "valor no texto).";
    if (!g.complete && g.recurring.size() > 20)
      t += " Listados os 20 com mais comunicações; a lista completa está na versão completa.";
    out += body(t + " A recorrência é dado descritivo e não indica, por si, participação em ilícito.");
    std::vector<std::vector<WCell>> rows;
    for (std::size_t i = 0; i < shown; ++i) {
      const auto& [doc, p] = g.recurring[i];
      rows.push_back({personCell(doc, *p), num(p->idxs.size()), joinIdx(*p), joined(p->roles, "; "),
                      {moneyOrDash(p->rec), true}, {moneyOrDash(p->env), true}});
    }
    out += wTable({"Pessoa / empresa", "Nº de comunicações", "Indexadores", "Papéis registrados", "Recebeu (texto)",
                   "Enviou (texto)"},
                  rows, {2600, 900, 1300, 2071, 1100, 1100}, 15);
  }

  out += rrH2("II.3 Ocorrências comunicadas");
  out += body("Ocorrências são o enquadramento atribuído por cada instituição comunicante às operações (por exemplo, "
              "Carta-Circular BCB n.º 4.001/2020). São sinais de alerta e não constituem, por si, prova da origem "
              "ilícita dos recursos; sua relevância fica à apreciação de Vossa Excelência.");
  std::stable_sort(ocoOrder.begin(), ocoOrder.end(), [&](const std::string& a, const std::string& b) {
    return ocoIx.at(a).second.size() > ocoIx.at(b).second.size();
  });
  std::vector<std::vector<WCell>> ocoRows;
  for (const std::string& id : ocoOrder) {
    const auto& [o, idxs] = ocoIx.at(id);
    std::vector<std::string> sorted = idxs;
    std::stable_sort(sorted.begin(), sorted.end(), numLess);
    ocoRows.push_back({ocoCode(*o), rifNi(ocoSummary(o->t)), num(idxs.size()), joined(sorted, ", ")});
  }
  out += wTable({"Código", "Ocorrência", "Nº de comunicações", "Indexadores"}, ocoRows, {1300, 5071, 1100, 1600}, 15);

  out += rrH2("II.4 Alertas de conferência da importação");
  // alerts counts messages and withAlerts communications: two messages in one indexer and one in
  // another read as 3 alerts in 2. The summary stops at these counts and refers to Part III, while
  // the complete version lists the messages here.
  std::size_t alerts = 0;
  std::vector<std::string> withAlerts;
  for (const RifData* d : g.sel)
    if (!d->I.alerts.empty()) alerts += d->I.alerts.size(), withAlerts.push_back(d->I.idx);
  if (!alerts) {
    out += body("Nenhum alerta de conferência.");
  } else if (!g.complete) {
    out += body(num(alerts) + " alerta(s) em " + num(withAlerts.size()) + " indexador(es) (" + joined(withAlerts, ", ") +
                "); o texto de cada alerta consta da ficha do respectivo indexador, na Parte III.");
  } else {
    out += body("Pontos em que os dados do próprio RIF exigem conferência manual (divergências entre campos, valores "
                "lidos acima do total comunicado, possível registro em centavos etc.):");
    for (const RifData* d : g.sel)
      for (const std::string& a : d->I.alerts) out += rrBullet("Indexador " + d->I.idx + ": " + a, 20);
  }
  return out;
}

// The wording follows the number of distinct holders and whether one communication or the whole
// RIF is reported. Holders are counted by entity id, so one with several communications counts
// once.
std::string measures(const Gathered& g) {
  std::set<std::string> owners;
  for (const RifData* d : g.sel)
    if (!d->I.tit.empty()) owners.insert(d->I.tit);
  const std::size_t n = owners.size();
  WOpt lead = kRrBody;
  lead.keepNext = true;
  std::string out = rrH1("PARTE IV — PROVIDÊNCIAS SUGERIDAS", true) +
                    wP(wRun("Submete-se à apreciação de Vossa Excelência, se entender pertinente:", {.sz = 24}), lead);
  const std::string items[5] = {
      "Requisição de dados cadastrais (qualificação e endereço) " +
          (n == 1 ? std::string("do titular") : "dos " + num(n) + " titulares") + " " +
          (g.single ? "da comunicação" : "das comunicações") + " e das pessoas indicadas " +
          (g.single ? "na Parte II" : "no quadro II.2") + ", com base no art. 2º, § 2º, da Lei 12.830/2013.",
      "Representação ao Juízo competente, se Vossa Excelência entender presentes os requisitos, pelo afastamento do "
      "sigilo bancário das contas dos titulares (LC 105/2001, art. 1º, § 4º), para obtenção de extratos com data, meio "
      "e contraparte de cada lançamento, uma vez que o RIF, na maior parte das comunicações, informa apenas períodos e "
      "totais.",
      "Confronto dos extratos eventualmente obtidos com os valores, períodos e contrapartes aqui reorganizados, com "
      "atenção às pessoas presentes em mais de uma comunicação (" +
          std::string(g.single ? "Parte II" : "quadro II.2") + ").",
      "Verificação das hipóteses lícitas para as movimentações (atividade econômica declarada, relações societárias, "
      "operações entre contas do mesmo titular) antes de qualquer conclusão.",
      "Avaliação, por Vossa Excelência, da pertinência de solicitar ao COAF informações complementares ou Relatório de "
      "Inteligência Financeira de intercâmbio sobre pessoas identificadas.",
  };
  WOpt p = kRrBody;
  p.firstLine = 0;
  p.after = 90;
  for (int i = 0; i < 5; ++i)
    out += wP(wRun(std::to_string(i + 1) + ". ", {.b = true, .sz = 24}) + wRun(items[i], {.sz = 24}), p);
  return out;
}

// The custody entries behind the report: the RIF's own files (the report
// retells its communications) and those of the lines it counts. Links and
// entities are left out: another import may have enriched them without
// feeding anything the report says.
std::set<std::string> sourcesOf(const Gathered& g) {
  std::set<std::string> ids;
  if (S.P)
    for (const CustEntry& c : S.P->cust)
      if (c.k == "rif" && rifNumberFrom(c.nome) == g.num) ids.insert(c.id);
  // X is included: its lines have no side and enter no sum, but they belong to the communications
  // reported. The set drops the repeats that many lines of one import bring.
  for (const RifData* d : g.sel)
    for (const auto* side : {&d->C, &d->D, &d->X})
      for (const RifLine& r : *side)
        if (r.t) addOrgIds(ids, r.t->org);
  return ids;
}

// Assembles the document from top to bottom, with the custody annex last. A blank number,
// procedure, service order or nature becomes a highlighted placeholder to be filled in by hand,
// rather than stopping the export; a blank portaria is simply left out. sel must not be empty,
// which rifReportBody ensures by throwing.
std::string frame(const Gathered& g, const TextMap& rel) {
  std::string out;
  out += wP(wRun("RESERVADO — CONTÉM DADOS PROTEGIDOS POR SIGILO BANCÁRIO", {.b = true, .color = "B42318", .sz = 20}),
            {.jc = "center", .after = 40});
  out += wP(wRun("Informações de inteligência financeira (RIF/COAF), protegidas pela LC 105/2001 e tratadas nos termos "
                 "da Lei 9.613/1998. Uso restrito ao procedimento de referência; vedada a reprodução fora do necessário.",
                 {.i = true, .color = "B42318", .sz = 18}),
            {.jc = "center", .after = 240});
  const std::string& n = rel.get("num");
  out += wP(wRun("RELATÓRIO DE ANÁLISE DE RIF N.º ", {.b = true, .sz = 26}) +
                (n.empty() ? wRun("[número]", {.b = true, .sz = 26, .hl = "yellow"}) : wRun(n, {.b = true, .sz = 26})),
            {.jc = "center", .after = 60});
  const RifRec& I = g.sel.front()->I;
  const std::string sub = g.single ? "RIF nº " + g.num + " — indexador " + I.idx + " (comunicação " + I.com +
                                         ") — subsídio à Autoridade Policial"
                                   : "RIF nº " + g.num + " — " + (g.complete ? "versão completa" : "versão resumida") +
                                         " — subsídio à Autoridade Policial";
  out += wP(wRun(sub, {.i = true, .sz = 22}), {.jc = "center", .after = 240});
  const WOpt v{.sz = 22}, ph{.b = true, .sz = 22, .hl = "yellow"};
  auto val = [&](std::string_view value, std::string_view placeholder) {
    return value.empty() ? wRun(placeholder, ph) : wRun(value, v);
  };
  auto kv = [&](std::string_view key, const std::string& runs) {
    return wP(wRun(std::string(key) + ": ", {.b = true, .sz = 22}) + runs, rrFlat(40));
  };
  std::string ref = val(rel.get("ip"), "[procedimento a preencher]");
  if (!rel.get("portaria").empty()) ref += wRun(" (Portaria: " + rel.get("portaria") + ")", v);
  out += kv("Referência", ref);
  out += kv("Ordem de Serviço", val(rel.get("os"), "[não informada — a confirmar]"));
  out += kv("Natureza", rel.get("natureza").empty() ? wRun("[a preencher]", ph) : wRun(rel.get("natureza") + ", em tese", v));
  out += kv("Fonte", wRun("arquivos do RIF nº " + g.num + " importados na Corvela v" + VERSION +
                              " (Comunicacoes, Envolvidos e Ocorrencias)" + (S.anon ? "; versão anonimizada" : ""),
                          v));
  out += wP(wRun("EXCELENTÍSSIMO SENHOR DOUTOR DELEGADO DE POLÍCIA,", {.b = true, .sz = 24}),
            {.jc = "left", .before = 240});
  out += body("Cumprimento respeitosamente Vossa Excelência e apresento, para sua apreciação, a análise do Relatório de "
              "Inteligência Financeira acima indicado, organizada por comunicação (indexador). O relatório descreve e "
              "reorganiza os dados comunicados; as decisões sobre enquadramento e providências cabem a Vossa "
              "Excelência.");
  out += g.single ? singleParts(g) : wholeParts(g);
  // A single report always carries the full text. A whole one does when it is complete and the
  // header's integral is the text true, so a summary does not, even with the box ticked.
  rifSection(out, g.sel, {.single = g.single, .complete = g.complete, .integral = g.single || (g.complete && rel.get("integral") == "true"), .top = g.top});
  out += measures(g);
  out += rpClosing(rel);
  out += custodyAnnex(sourcesOf(g));
  return out;
}

}  // namespace

// The last slash is the separator, so a number that itself has a slash survives: 12/2026/7 gives
// 12/2026.
std::string rifNumOf(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : key.substr(0, slash));
}

std::vector<std::string> rifNums() {
  std::vector<std::string> out;
  if (!S.P || !S.P->rifIdx) return out;
  for (std::size_t i = 0; i < S.P->rifIdx->size(); ++i) addOnce(out, rifNumOf(S.P->rifIdx->keyAt(i)));
  return out;
}

// Loads the communications in the order of keys, skipping unknown and repeated ones, then fills
// them in one pass over the links and one over the entities instead of one per key. Lines and
// relations point into the project, so the result is valid only while its links stay as they are.
std::vector<RifData> rifIdxData(const std::vector<std::string>& keys) {
  std::vector<RifData> out;
  if (!S.P || !S.P->rifIdx) return out;
  // Positions, not pointers, as out may move its storage while it grows.
  std::unordered_map<std::string, std::size_t> at;
  // One communication id can belong to several indexers, so an id leads to a list of positions.
  std::unordered_map<std::string, std::vector<std::size_t>> byCom;
  for (const std::string& k : keys) {
    const RifCom* c = S.P->rifIdx->find(k);
    if (!c || at.count(k)) continue;
    at.emplace(k, out.size());
    out.push_back({readRifRec(k, *c), {}, {}, {}, {}, {}});
    if (!out.back().I.com.empty()) byCom[out.back().I.com].push_back(out.size() - 1);
  }
  // One pass over the links: every line of the keys, and the relations.
  for (const Link& l : S.P->links) {
    // A relation names its communications in its source text. seen adds it once per communication
    // even when the text cites the same id twice.
    if ((l.k == "socio" || l.k == "procurador") && l.tx.empty()) {
      std::vector<std::size_t> seen;
      for (const std::string& id : comIds(l.src))
        if (const auto it = byCom.find(id); it != byCom.end())
          for (std::size_t i : it->second)
            if (std::find(seen.begin(), seen.end(), i) == seen.end()) seen.push_back(i), out[i].rels.push_back(&l);
    }
    for (const TxLine& t : l.tx) {
      const auto key = txKey(t);
      if (!key) continue;
      const auto it = at.find(*key);
      if (it == at.end()) continue;
      RifData& d = out[it->second];
      const auto [from, to] = flowEnds(l);
      // A NaN or infinite amount counts as 0: it would spoil the sums, and a NaN would break the
      // ordering that the sort at the end needs.
      RifLine r{&l, &t, from, to, {}, std::isfinite(t.v) ? t.v : 0, txN(t), txIns(t),
                t.d.value_or(""), t.d2.value_or(""), t.dp.value_or("")};
      const std::string cd = txCD(l, t).cd;
      // The holder of the line is one end: the counterpart is the other,
      // whichever way the arrow was drawn.
      const bool titEnd = t.tit && (*t.tit == l.a || *t.tit == l.b) && l.a != l.b;
      // With holder B on a link between A and B, the counterpart is A for a credit and a debit
      // alike. When the holder is unknown or is neither end, or both ends are the same, other
      // stays empty and the flow decides: from for a credit, to for a debit.
      const std::string_view other = titEnd ? std::string_view(*t.tit == l.a ? l.b : l.a) : std::string_view();
      if (cd == "C") {
        r.cp = titEnd ? other : from;
        d.C.push_back(std::move(r));
      } else if (cd == "D") {
        r.cp = titEnd ? other : to;
        d.D.push_back(std::move(r));
      } else {
        d.X.push_back(std::move(r));
      }
    }
  }
  // One pass over the entities: the registration lines.
  for (const Entity& e : S.P->ents) {
    const std::string& cad = e.f.get("cadRif");
    if (cad.empty()) continue;
    std::size_t start = 0;
    while (start < cad.size()) {
      // The last line may lack a newline: the minimum turns a failed search into the end of the
      // text, and the next start then ends the loop.
      const std::size_t nl = std::min(cad.find('\n', start), cad.size());
      const std::string_view line = std::string_view(cad).substr(start, nl - start);
      start = nl + 1;
      if (!line.starts_with("com. ")) continue;
      const std::size_t dot = line.find(" ·");
      if (dot == std::string_view::npos) continue;
      // 5 is the length of the com. prefix with its space. From com. 881 · Rua A the id is 881 and
      // the rest Rua A; the separator's length is taken in bytes, as the middle dot has two in
      // UTF-8.
      const auto it = byCom.find(std::string(line.substr(5, dot - 5)));
      if (it == byCom.end()) continue;
      const std::string rest(trimJs(line.substr(dot + std::string_view(" ·").size())));
      for (std::size_t i : it->second) {
        auto& cadOf = out[i].cad;
        auto c = std::find_if(cadOf.begin(), cadOf.end(), [&](const auto& p) { return p.first == e.id; });
        if (c == cadOf.end()) {
          cadOf.push_back({e.id, {}});
          c = cadOf.end() - 1;
        }
        c->second.push_back(rest);
      }
    }
  }
  // Largest amounts first; equal ones stay in link order, so the top entries can be taken from the
  // front.
  for (RifData& d : out)
    for (auto* list : {&d.C, &d.D, &d.X})
      std::stable_sort(list->begin(), list->end(), [](const RifLine& a, const RifLine& b) { return a.v > b.v; });
  return out;
}

// An unknown key throws here, where the list form skips it silently. The move is explicit because
// the result is an element of the list, not a local variable.
RifData rifIdxData(const std::string& key) {
  auto all = rifIdxData(std::vector<std::string>{key});
  if (all.empty()) throw std::runtime_error(std::string(kNoIdx));
  return std::move(all.front());
}

// Reads the leading number and drops its fraction: 5 maiores and 5.9 give 5, -2 is raised to 1,
// and blank, abc or 0.5 give 3. Trailing text is tolerated, unlike in idxNum. The clamp comes
// before the cast because converting a double beyond the range of int is undefined.
int rifTop(std::string_view top) {
  const std::string t(trimJs(top));
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (t.empty() || end == t.c_str() || !std::isfinite(v)) return 3;
  const double whole = std::trunc(v);
  if (whole == 0) return 3;
  return static_cast<int>(std::clamp(whole, 1.0, 1e6));
}

// The order is fixed: all is complete before sel takes pointers into it, and both are ready before
// gatherPersons runs. An empty idx means the whole RIF; a given one makes the report complete
// whatever the stored mode.
std::string rifReportBody(const std::string& rifNum, const RifDocOpt& o) {
  Gathered g;
  g.num = rifNum;
  g.single = !o.idx.empty();
  g.complete = g.single || o.rel.get("modo") == "completo";
  g.top = rifTop(o.rel.get("top"));
  const RifDocScope docs;
  const std::vector<std::string> keys = keysOf(rifNum);
  g.all = rifIdxData(keys);
  for (const RifData& d : g.all)
    if (!g.single || d.I.idx == o.idx) g.sel.push_back(&d);
  if (g.sel.empty()) throw std::runtime_error(std::string(kNoIdx));
  gatherPersons(g);
  return frame(g, o.rel);
}

// Inserts body as it stands, so it must already be escaped WordprocessingML. The relationship ids
// tie the parts together and have to agree between the document and its relationships.
std::vector<ZipEntry> rifReportParts(const std::string& body, const std::string& rifNum) {
  std::vector<ZipEntry> parts;
  parts.push_back(
      {"[Content_Types].xml",
       std::string(kXmlDecl) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
           "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override "
           "PartName=\"/word/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>"});
  parts.push_back({"_rels/.rels",
                   std::string(kXmlDecl) +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"});
  parts.push_back({"word/_rels/document.xml.rels",
                   std::string(kXmlDecl) +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rIdSt\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/styles\" Target=\"styles.xml\"/></Relationships>"});
  std::string doc(kXmlDecl);
  doc.reserve(body.size() + 1024);
  doc += "<w:document xmlns:w=\"";
  doc += kNsW;
  doc += "\" xmlns:r=\"";
  doc += kNsR;
  doc += "\"><w:body>";
  doc += body;
  // The page is A4 in twentieths of a point: 11906 wide, less margins of 1701 and 1134, leaves
  // 9071 for text, the width the tables fill. The section properties must be the last child of the
  // body.
  doc += "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHd\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
         "<w:pgMar w:top=\"1418\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"567\" "
         "w:footer=\"567\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  parts.push_back({"word/document.xml", std::move(doc)});
  parts.push_back({"word/styles.xml",
                   std::string(kXmlDecl) + "<w:styles xmlns:w=\"" + std::string(kNsW) +
                       "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                       "w:hAnsi=\"Times New Roman\" w:eastAsia=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz "
                       "w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"pt-BR\"/></w:rPr></w:rPrDefault><w:pPrDefault>"
                       "<w:pPr><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
                       "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
                       "w:val=\"Normal\"/></w:style></w:styles>"});
  std::string hdr(kXmlDecl);
  hdr += "<w:hdr xmlns:w=\"";
  hdr += kNsW;
  hdr += "\">" +
         wP(wRun("RESERVADO — SIGILO BANCÁRIO (LC 105/2001) — RIF nº " + rifNum, {.b = true, .color = "B42318", .sz = 16}),
            {.jc = "center", .after = 0}) +
         "</w:hdr>";
  // Runs after the content types and document relationships are in the list, since the header is
  // entered in both; rIdHd must match the id in the section properties.
  addPart(parts, {"word/header1.xml", std::move(hdr)},
          "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml", "word/_rels/document.xml.rels",
          "rIdHd", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header", "header1.xml");
  return parts;
}

std::string rifReportName(const std::string& rifNum, const RifDocOpt& o) {
  const bool complete = o.rel.get("modo") == "completo";
  return "RIF_" + slug(rifNum) + "_" +
         (o.idx.empty() ? std::string("relatorio_") + (complete ? "completo" : "resumo") : "idx" + o.idx) + "_" +
         stamp() + ".docx";
}

// Builds the file synchronously. Failures in writing, finishing or zipping are logged and shown,
// and the early return means that no partial file is downloaded.
void buildRifDOCX(const std::string& rifNum, const RifDocOpt& o) {
  Blob blob;
  try {
    const std::string b = rifReportBody(rifNum, o);
    std::vector<ZipEntry> parts = rifReportParts(b, rifNum);
    finishDocx(parts);
    blob = zipStore(parts);
  } catch (const std::exception& e) {
    host().logError(std::string("Falha ao gerar o relatório do RIF: ") + e.what());
    return toast(std::string("Falha ao gerar: ") + e.what());
  }
  download(blob, rifReportName(rifNum, o));
  const bool complete = !o.idx.empty() || o.rel.get("modo") == "completo";
  toast(std::string("Relatório do RIF (") + (complete ? "completo" : "resumo") + ") exportado.");
}

std::optional<std::string> rifDocRefusal(const std::vector<std::string>& nums) {
  if (nums.empty()) return "Nenhum RIF importado neste projeto.";
  // One communication with a text member is enough to accept the project. The index can be
  // dereferenced because nums, as rifNums gives it, has items only when the index exists.
  for (const RifCom& c : *S.P->rifIdx)
    for (const RawMember& m : c.rest.more)
      if (m.key == "text") return std::nullopt;
  return "Este RIF foi importado por uma versão anterior. Reimporte-o em um projeto novo (Comunicacoes, "
         "Envolvidos e Ocorrencias) para gerar o relatório por indexador.";
}

std::string rifDocNum(const std::vector<std::string>& nums, std::string num) {
  // A number without communications (an import without Comunicacoes) falls
  // back to the first one, whose indexers exist.
  if (std::find(nums.begin(), nums.end(), num) != nums.end() && !keysOf(num).empty()) return num;
  for (const std::string& n : nums)
    if (!keysOf(n).empty()) return n;
  return nums.empty() ? std::string() : nums.front();
}

// Edits live in rel and chosen, shared because the handlers outlive this call and must see each
// other's changes. The project's record is written only when the report is requested, so
// cancelling leaves it as it was.
void rifDocDlg(std::string num, std::string idx) {
  if (!S.P) return;
  const std::vector<std::string> nums = rifNums();
  if (const auto why = rifDocRefusal(nums)) return toast(*why, {}, {}, nums.empty() ? kToastMs : kRifOldToastMs);
  num = rifDocNum(nums, std::move(num));
  auto rel = std::make_shared<TextMap>(readRel(S.P->rel));
  auto chosen = std::make_shared<std::string>(idx);
  const std::vector<std::string> keys = keysOf(num);
  std::string m =
      "<h2>Relatório do RIF (Word)</h2><p>Relatório por comunicação (indexador), no padrão de relatório à Autoridade "
      "Policial. A parte dos indexadores é uma <b>reorganização neutra</b> do que consta nos arquivos do RIF, sem "
      "inferências.</p>";
  if (nums.size() > 1) {
    m += "<label class=\"lbl\">RIF<select class=\"field\" id=\"rifNum\" data-b=\"rifNum\" data-k=\"num\">";
    for (const std::string& n : nums)
      m += "<option value=\"" + esc(n) + "\"" + (n == num ? " selected" : "") + ">" + esc(n) + "</option>";
    m += "</select></label>";
  }
  m += "<label class=\"lbl\">Abrangência<select class=\"field\" id=\"rifIdx\" data-b=\"rifIdx\" data-k=\"idx\">"
       "<option value=\"\">RIF inteiro (todas as comunicações)</option>";
  for (const std::string& k : keys) {
    const RifRec I = readRifRec(k, *S.P->rifIdx->find(k));
    m += "<option value=\"" + esc(I.idx) + "\"" + (I.idx == idx ? " selected" : "") + ">Só o indexador " +
         esc(I.idx) + " · " + esc(trunc(I.comunicante, 26)) + " · " + esc(I.per) + "</option>";
  }
  m += "</select></label>";
  auto explain = [](const std::string& modo) {
    return modo == "completo"
               ? "Completo: cada indexador na íntegra estruturada (envolvidos por papel, dados cadastrais, todas as "
                 "contrapartes, ocorrências, observações do comunicante, valores não estruturados). Pode ter dezenas de "
                 "páginas; com o texto integral, muito mais."
               : "Resumo: identificação, titular, maiores contrapartes de origem e destino, ocorrências e alertas de "
                 "cada indexador, mais os quadros consolidados. Não substitui a leitura integral.";
  };
  auto modeButtons = [explain](const std::string& modo) {
    return "<div class=\"row\"><button class=\"btn" + std::string(modo != "completo" ? " primary" : "") +
           "\" data-act=\"rifModoR\">Resumo</button><button class=\"btn" +
           std::string(modo == "completo" ? " primary" : "") + "\" data-act=\"rifModoC\">Completo</button></div><p class=\"fine\">" +
           explain(modo) + "</p>";
  };
  // Both blocks are in the page and one is hidden, so changing the scope swaps them without
  // redrawing the dialog and losing what was typed.
  const bool one = !idx.empty();
  m += "<div id=\"rifModeBox\"" + std::string(one ? " style=\"display:none\"" : "") +
       "><div class=\"lbl\">Modo</div><div id=\"rifMode\">" + modeButtons(rel->get("modo")) + "</div></div>";
  m += "<p class=\"fine\" id=\"rifOne\"" + std::string(one ? "" : " style=\"display:none\"") +
       ">Relatório de um só indexador: situa a comunicação no RIF, lista os envolvidos que aparecem em outras "
       "comunicações e reorganiza todo o conteúdo da comunicação (padrão da análise de indexadores, com nota de "
       "fidelidade), com o texto integral da comunicação anexado ao final.</p>";
  m += "<label class=\"lbl\">Resumo: maiores contrapartes por sentido<input class=\"field\" id=\"rel_top\" "
       "data-b=\"rel\" data-k=\"top\" placeholder=\"3\" value=\"" +
       esc(rel->get("top")) + "\"></label>";
  m += "<label class=\"chk\"><input type=\"checkbox\" id=\"rel_integral\" data-b=\"rel\" data-k=\"integral\"" +
       std::string(rel->get("integral") == "true" ? " checked" : "") +
       ">Completo: anexar o texto integral de cada comunicação</label>";
  m += "<div class=\"lbl\">Cabeçalho</div><div style=\"display:grid;grid-template-columns:1fr 1fr;gap:8px\">";
  for (const RelField& f : REL_FIELDS) {
    // gap belongs to the money-path report. Leaving it out here and again when saving keeps its
    // stored value as it was.
    if (f.k == "gap") continue;
    m += "<label class=\"lbl\">" + std::string(f.label) + "<input class=\"field\" id=\"rel_" + std::string(f.k) +
         "\" data-b=\"rel\" data-k=\"" + std::string(f.k) + "\" value=\"" + esc(rel->get(f.k)) + "\"></label>";
  }
  m += "</div><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button><button class=\"btn "
       "primary\" data-act=\"rifGo\">Gerar Word</button></div>";
  auto setModo = [rel, modeButtons](std::string modo) {
    rel->set("modo", modo);
    host().setHtml("rifMode", modeButtons(modo));
  };
  auto go = [rel, chosen, num] {
    if (!S.P) return closeModal();
    TextMap fields;
    for (const RelField& f : REL_FIELDS)
      if (f.k != "gap") fields.set(f.k, std::string(trimJs(rel->get(f.k))));
    // Any mode but completo is stored as resumo, so an odd stored value is normalised.
    fields.set("modo", rel->get("modo") == "completo" ? "completo" : "resumo");
    fields.set("top", std::string(trimJs(rel->get("top"))));
    S.P->rel = relWith(S.P->rel, fields, rel->get("integral") == "true");
    save();
    closeModal();
    toast("Gerando o relatório do RIF…", {}, {}, kRifDocToastMs);
    RifDocOpt o{readRel(S.P->rel), *chosen};
    // The build runs from a timer so that this handler returns first, with the dialog closed and
    // the notice posted. The lambda holds copies of the number and options, but the project is
    // read when the timer fires; one closed meanwhile ends in the not-found message.
    host().setTimer(kRifDocDelayMs, [num, o] { buildRifDOCX(num, o); });
  };
  modal(m, true,
        {{"rifGo", go},
         {"rifModoR", [setModo] { setModo("resumo"); }},
         {"rifModoC", [setModo] { setModo("completo"); }},
         {"dlgNo", [] { closeModal(); }}});
  S.overlay.input = [rel, chosen](const Event& ev) {
    if (ev.b == "rel" && rel->find(ev.k)) rel->set(ev.k, ev.value);
    if (ev.b == "rifIdx") {
      *chosen = ev.value;
      host().setStyle("rifModeBox", "display", ev.value.empty() ? "" : "none");
      host().setStyle("rifOne", "display", ev.value.empty() ? "none" : "");
    }
    // Indexers belong to one RIF, so another number reopens the dialog with its own list and none
    // chosen, reading the header again from the project.
    if (ev.b == "rifNum" && ev.type == "change") {
      const std::string n = ev.value;
      closeModal();
      rifDocDlg(n);
    }
  };
}

}  // namespace cv
