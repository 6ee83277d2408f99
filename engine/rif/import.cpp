/*
 * Imports financial intelligence reports (RIF) into the open project in two stages, first reading
 * the tables without touching the project, then writing people, accounts, links and records. The
 * reading stage groups rows by indexer and turns the free text of a communication into items; its
 * result points into the source tables, so these must outlive it. The writing stage needs the
 * involved people registered first, since later steps look them up by document. An index of
 * entities and links is built once per batch and updated as things are created, which lets a later
 * report reuse what an earlier one made. The batch runs as one mutation, followed by placing new
 * entities and a single render.
 */
#include "rif/import.hpp"

#include <algorithm>
#include <boost/regex.hpp>
#include <cmath>
#include <numbers>

#include "core/json.hpp"
#include "core/state.hpp"
#include "core/trig.hpp"
#include "core/txdetail.hpp"
#include "core/undo.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "layout/force.hpp"
#include "view/render.hpp"

namespace cv {

// Keys are roles after norm(). The number gives the arrow: 1 points from the person to the holder,
// -1 from the holder to the person, and 0 draws none. BENEFICIARIO therefore yields a "transf"
// link that leaves the holder. A role absent from this table falls back to a generic kind in
// Writer::roles.
const std::map<std::string, RoleDef, std::less<>> ROLE_MAP = {
    {"REMETENTE", {"transf", 1}},
    {"BENEFICIARIO", {"transf", -1}},
    {"DEPOSITANTE", {"deposito", 1}},
    {"SACADOR", {"saque", -1}},
    {"SOCIO", {"socio", 0}},
    {"PROCURADOR / REPRESENTANTE LEGAL", {"procurador", 0}},
    {"PROCURADOR", {"procurador", 0}},
    {"REPRESENTANTE", {"procurador", 0}},
    {"RESPONSAVEL", {"procurador", 0}},
};

// Says where the date of a transaction line came from. The keys are values of TxLine::dp; addTx
// writes "com" when the item brings no origin of its own.
const std::map<std::string, std::string, std::less<>> DP_LAB = {
    {"op", "data da operação"},
    {"trecho", "período citado no trecho"},
    {"com", "período da comunicação"},
};

// Only an absent value gives the dash; a zero is still formatted as money.
std::string fmtBR(std::optional<double> v) { return v ? fmtMoney(v) : "—"; }

// Accepts at most one separator and needs three digits or more: "rif-12345.csv" gives "12345",
// while "RIF_12.csv" gives an empty string. Later digit groups in the name are ignored.
std::string rifNumberFrom(std::string_view fileName) {
  static const boost::regex re(R"(RIF[_.\-]?(\d{3,}))", boost::regex::icase);
  boost::match_results<std::string_view::const_iterator> m;
  if (!boost::regex_search(fileName.begin(), fileName.end(), m, re)) return {};
  return m[1].str();
}

namespace {

using RIFP::Record;

// A lone "-" in a cell counts as not filled in, the same as spaces or nothing.
bool blank(std::string_view v) {
  const std::string_view t = trimJs(v);
  return t.empty() || t == "-";
}

// At most n characters: a cut never splits a UTF-8 sequence.
std::string cutChars(std::string_view s, std::size_t n) {
  // The limit counts code points, not bytes: "ação" cut at 2 keeps "aç", which takes three bytes
  // in UTF-8.
  std::size_t i = 0;
  for (std::size_t c = 0; i < s.size() && c < n; ++c) nextCodePoint(s, i);
  return std::string(s.substr(0, i));
}

// Whether `text` holds `prefix` followed by a whole number or id: "com. 12"
// is not found in "com. 123".
bool hasWhole(std::string_view text, std::string_view prefix) {
  // A rejected hit only moves the search on by one byte, so "com. 123, com. 12" still finds "com.
  // 12" at its second place.
  for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
    const std::size_t end = at + prefix.size();
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for UTF-8 bytes.
    if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return true;
  }
  return false;
}

// Agency name, number and "city/state", each left out when not given.
std::string agText(std::string_view name, std::string_view num, std::string_view city, std::string_view uf) {
  // "Centro", "0012", "Natal" and "RN" become "Centro · 0012 · Natal/RN"; with no city the last
  // part is just "RN".
  std::vector<std::string> place;
  if (!blank(city)) place.emplace_back(trimJs(city));
  if (!blank(uf)) place.emplace_back(trimJs(uf));
  return joinNonEmpty({blank(name) ? "" : std::string(trimJs(name)), blank(num) ? "" : std::string(trimJs(num)),
               joinNonEmpty(place, "/")},
              " · ");
}

// The instrument named in a text, by the rule of the transaction detail.
std::string insOf(std::string_view text) {
  // txIns works on a whole transaction line, so the text is put in the quote field of an otherwise
  // empty one.
  if (text.empty()) return {};
  TxLine t;
  t.q = std::string(text);
  return txIns(t);
}

// The field is a "; " separated list in order of arrival. Entries are compared whole, so "12" is
// still added when the list holds only "123". An empty value changes nothing, which lets callers
// pass optional ids unchecked.
void addList(Entity& e, std::string_view field, std::string_view v) {
  if (v.empty()) return;
  const std::string cur = e.f.get(field);
  for (std::size_t p = 0;;) {
    const std::size_t q = cur.find("; ", p);
    if (std::string_view(cur).substr(p, q == std::string::npos ? std::string::npos : q - p) == v) return;
    if (q == std::string::npos) break;
    p = q + 2;
  }
  e.f.set(field, cur.empty() ? std::string(v) : cur + "; " + std::string(v));
}

// Unlike addList this is a substring test: a text already contained in a longer source is not
// added again.
void addSrc(std::string& src, std::string_view text) {
  if (src.find(text) != std::string::npos) return;
  src = src.empty() ? std::string(text) : src + "; " + std::string(text);
}

void addLine(std::string& note, std::string_view line) {
  note = note.empty() ? std::string(line) : note + "\n" + std::string(line);
}

// "sim" is sticky: once one row says SIM, a later NAO does not undo it, so the result does not
// depend on row order. A value other than these two leaves the field as it was.
void flag(Entity& e, std::string_view field, std::string_view v) {
  const std::string n = norm(trimJs(v));
  if (n == "SIM") e.f.set(field, "sim");
  if (n == "NAO" && e.f.get(field) != "sim") e.f.set(field, "nao");
}

// An end date equal to the start is dropped, so a one-day period shows one date. Without a start
// the result is empty even if an end is given.
std::string periodText(const std::optional<std::string>& d1, const std::optional<std::string>& d2) {
  if (!d1) return {};
  std::string out = fmtDate(*d1);
  if (d2 && *d2 != *d1) out += " a " + fmtDate(*d2);
  return out;
}

// Runs entKey on a throwaway entity, so a candidate not yet created gets its key by the same rule
// that rifIndex applies to existing ones.
std::optional<std::string> entKeyOf(std::string_view t, const TextMap& f) {
  Entity probe;
  probe.t = t;
  probe.f = f;
  return entKey(probe);
}

// The type is part of the key, which keeps a person and a company of the same name apart.
std::string nameKey(std::string_view t, std::string_view label) { return std::string(t) + "|" + norm(label); }

// Each part ends with a separator so that "ab" + "c" and "a" + "bc" give different keys. Direction
// counts: a to b and b to a are two links.
std::string linkKey(std::string_view a, std::string_view b, std::string_view k, std::string_view lab) {
  std::string key;
  for (auto part : {a, b, k, lab}) key.append(part).push_back('\x1f');
  return key;
}

// Detects a field A that is 100 times the total quoted in the text. With "TOTALIZANDO R$ 1.234,56"
// and A = 123456, the difference is 0 and the alert is returned; a gap above 1 returns nothing.
// Only the first such phrase is tested, and the values themselves are not altered.
std::string alertsOfTotal(const RifComRow& c, const std::string& text) {
  static const boost::regex re(R"(TOTALIZANDO R\$\s*(\d[\d.]*,\d{2}))");
  boost::smatch m;
  const std::string up = RIFP::UP(text);
  if (!c.A || !boost::regex_search(up, m, re)) return {};
  const auto amount = RIFP::money(m[1].str());
  if (!amount || std::fabs(*c.A - 100 * *amount) > 1) return {};
  return "Valor dos campos (" + fmtBR(c.A) + ") é 100 vezes o valor citado no texto (" + fmtBR(amount) +
         "): possível registro em centavos pelo comunicante. Os dois valores foram mantidos como "
         "constam.";
}

}  // namespace

// Reads a set without writing to the project. The result keeps pointers to the set's records, so
// the set must stay alive and unchanged while the analysis is in use. Involved people and
// occurrences are grouped by indexer before the communications are read, because the communication
// loop looks both up.
RifAnalysis rifAnalyze(const RifSet& set) {
  RifAnalysis an;
  RIFP::LegendMap legend;
  if (set.com) {
    legend = RIFP::legendMap(set.com->legend);
    an.legendOk = !set.com->legend.empty();
  }
  for (const auto* t : {&set.com, &set.env, &set.oco})
    if (*t) an.discarded += static_cast<int>((*t)->discarded.size());
  if (set.env) {
    for (const Record& r : set.env->data) {
      const std::string idx(trimJs(r.get("Indexador")));
      RifEnvRow row{&r, RIFP::normDoc(r.get("cpfCnpjEnvolvido"))};
      if (!row.doc.empty()) {
        an.docs.insert(row.doc);
        if (norm(trimJs(r.get("tipoEnvolvido"))) == "TITULAR") an.titByIdx[idx].push_back(row.doc);
      }
      // Rows without a document are kept here too, although they count neither as holders nor as
      // known documents: the stored record lists every involved row.
      an.envByIdx[idx].push_back(row);
    }
  }
  std::map<std::string, std::vector<const Record*>> ocoByIdx;
  if (set.oco)
    for (const Record& r : set.oco->data) ocoByIdx[std::string(trimJs(r.get("Indexador")))].push_back(&r);
  // With no communications table the result still carries the involved people and the discarded
  // count.
  if (!set.com) return an;

  std::set<std::string> textDocs;
  for (const Record& r : set.com->data) {
    RifComRow c;
    c.r = &r;
    c.idx = trimJs(r.get("Indexador"));
    c.id = trimJs(r.get("idComunicacao"));
    c.seg = trimJs(r.get("CodigoSegmento"));
    // The legend that came with the data wins over the built-in one. A segment found in neither
    // leaves c.L unset, and then no credit or debit total is derived.
    if (auto it = legend.find(c.seg); it != legend.end()) {
      c.L = it->second;
    } else if (auto d = RIFP::DEFAULT_LEG.find(c.seg); d != RIFP::DEFAULT_LEG.end()) {
      c.L = d->second;
    }
    auto field = [&](std::string_view letter) { return RIFP::money(r.get("Campo" + std::string(letter))); };
    c.A = field("A");
    c.B = field("B");
    c.C = field("C");
    c.Ev = field("E");
    if (c.L) {
      // Picks the credit and debit totals by what the legend says about each letter. A meaning
      // that names both sides, or ESPECIE, is passed over, and the first match wins. The flags
      // record that a match was found even when its amount does not parse, so a later field cannot
      // take its place.
      bool credFound = false, debFound = false;
      for (const auto& [letter, meaning] : c.L->f) {
        const std::string m = norm(meaning);
        const bool cr = m.find("CREDIT") != std::string::npos, db = m.find("DEBIT") != std::string::npos,
                   es = m.find("ESPECIE") != std::string::npos;
        if (!credFound && cr && !db && !es) credFound = true, c.cred = field(letter);
        if (!debFound && db && !cr && !es) debFound = true, c.deb = field(letter);
      }
    }
    if (auto it = an.titByIdx.find(c.idx); it != an.titByIdx.end()) c.tits = it->second;
    // The text reader receives the holders because credits and debits are stated in relation to
    // them.
    auto reading = RIFP::read(r, c.tits);
    c.ex = std::move(reading.ex);
    c.cad = std::move(reading.cad);
    // A direct item names both ends and is only counted. Other items name one counterparty and are
    // summed by side; a kind that is neither "direct" nor "credito" falls on the debit side.
    for (const RIFP::Item& it : c.ex.items) {
      if (it.kind == "direct") {
        ++c.nDir;
        textDocs.insert(it.from);
        textDocs.insert(it.to);
      } else {
        (it.kind == "credito" ? c.nC : c.nD)++;
        (it.kind == "credito" ? c.sC : c.sD) += it.v;
        textDocs.insert(it.doc);
      }
    }
    if (auto it = ocoByIdx.find(c.idx); it != ocoByIdx.end()) c.ocos = it->second;

    c.alerts = c.ex.alerts;
    if (c.tits.empty())
      c.alerts.push_back("Sem titular no Envolvidos para este indexador: contrapartes não foram ligadas.");
    if (c.tits.size() > 1)
      c.alerts.push_back(std::to_string(c.tits.size()) +
                         " titulares no indexador: valores ligados ao primeiro titular; conferir.");
    // The 2% margin absorbs small differences: against a reported 1,000.00, counterparties adding
    // up to 1,015.00 raise nothing and 1,030.00 raises the alert. A zero or absent total is not
    // compared.
    if (c.cred && *c.cred != 0 && c.sC > *c.cred * 1.02)
      c.alerts.push_back("Soma das contrapartes a crédito lidas no texto (" + fmtBR(c.sC) +
                         ") supera o total a crédito comunicado (" + fmtBR(c.cred) +
                         "): possível leitura duplicada ou valor atribuído à pessoa errada.");
    if (c.deb && *c.deb != 0 && c.sD > *c.deb * 1.02)
      c.alerts.push_back("Soma das contrapartes a débito lidas no texto (" + fmtBR(c.sD) +
                         ") supera o total a débito comunicado (" + fmtBR(c.deb) + ").");
    // Runs only when all three fields parsed. For instance A = 1000 with B = 600 and C = 300 is
    // reported, while a gap of up to 1 is taken as rounding.
    if (c.seg == "41" && c.A && c.B && c.C && std::fabs(*c.A - (*c.B + *c.C)) > 1) {
      std::string a = "CampoA (" + fmtBR(c.A) + ") difere de CampoB + CampoC (" + fmtBR(*c.B + *c.C) + ")";
      if (c.Ev && *c.Ev != 0) a += "; CampoE = " + fmtBR(c.Ev);
      c.alerts.push_back(a + ". Sem legenda no arquivo para confirmar o significado.");
    }
    const std::string& text = r.get("informacoesAdicionais");
    if (std::string a = alertsOfTotal(c, text); !a.empty()) c.alerts.push_back(a);
    if (trimJs(text).empty()) {
      c.alerts.push_back("Comunicação sem texto de informações adicionais.");
    } else if (c.seg == "41" && c.ex.items.empty()) {
      c.alerts.push_back(
          "Nenhuma contraparte com CPF/CNPJ e valor identificada automaticamente: ler o texto.");
    }
    an.comRows.push_back(std::move(c));
  }
  // The set counts a document once however often the texts cite it; direct items supply both of
  // their ends.
  for (const auto& d : textDocs)
    if (!d.empty() && !an.docs.count(d)) ++an.onlyText;
  return an;
}

// Snapshot of the project for finding duplicates quickly. Where two entities share a key or a
// name, the first one met stays in the index. The "before" ids are not extended during the import,
// which is how an entity that already existed is told apart from one made earlier in the same
// batch.
RifIndex rifIndex() {
  RifIndex ix;
  for (const Entity* e : ents()) {
    if (auto k = entKey(*e)) ix.byKey.emplace(*k, e->id);
    ix.byName.emplace(nameKey(e->t, e->label), e->id);
    ix.before.insert(e->id);
  }
  for (const Link* l : links()) ix.links.emplace(linkKey(l->a, l->b, l->k, l->lab), l->id);
  return ix;
}

namespace {

// Counters for the report of one RIF. "old" holds ids instead of a number, so an existing entity
// met in many rows counts once.
struct Stats {
  int cadEnts = 0, cadFacts = 0, cadRels = 0, cadSkip = 0, badDoc = 0, newE = 0, flows = 0, roles = 0,
      contas = 0, skippedCom = 0;
  std::unordered_set<std::string> old;
};

// Writes one RIF; the members shared by undo snapshots are built anew.
struct Writer {
  // Held by reference: a Writer is valid only during the rifApply call that builds it. The index
  // is the one member here that is changed, as entities and links are created.
  const RifSet& set;
  const RifAnalysis& an;
  const RifOpts& o;
  RifIndex& ix;
  std::string tag;
  Stats st;
  std::unordered_map<std::string, std::string> envByDoc;  // person involved: document → entity

  // Null means that no entity is indexed under the key, or that the lookup by id finds none.
  Entity* known(const std::string& key) {
    auto it = ix.byKey.find(key);
    return it == ix.byKey.end() ? nullptr : E(it->second);
  }

  // Finds or creates a person or company. Fourteen digits mean a company with a CNPJ; every other
  // length is a person, and only eleven digits are stored as a CPF.
  Entity& ent(std::string_view rawDoc, std::string_view name, std::string_view src) {
    const std::string d = RIFP::normDoc(rawDoc);
    const std::string t = d.size() == 14 ? "empresa" : "pessoa";
    TextMap f;
    if (d.size() == 14) f.set("cnpj", d);
    if (d.size() == 11) f.set("cpf", d);
    const std::string n(trimJs(name));
    const auto key = entKeyOf(t, f);
    Entity* e = nullptr;
    // When there is a key, it alone decides, so two people of the same name with different
    // documents stay separate. The name lookup serves documents that yield no key.
    if (key) {
      if ((e = known(*key))) {
        if (ix.before.count(e->id)) st.old.insert(e->id);
        // The label in the project stays; a different spelling in the RIF is only collected beside
        // it.
        if (!n.empty() && norm(n) != norm(e->label)) addList(*e, "outrasGrafias", n);
      }
    } else if (auto it = ix.byName.find(nameKey(t, n.empty() ? trimJs(rawDoc) : n)); it != ix.byName.end()) {
      e = E(it->second);
    }
    if (e) {
      addSrc(e->src, src);
      return *e;
    }
    // The label is the name, else the formatted document, else the document as written. Indexing
    // the new entity right afterwards is what makes the next row with the same document or name
    // reuse it.
    Entity& made = makeEnt(t, n.empty() ? (key ? fmtDoc(d) : std::string(trimJs(rawDoc))) : n, f,
                           [&](Entity& x) { x.src = src; });
    ++st.newE;
    if (key) ix.byKey.emplace(*key, made.id);
    ix.byName.emplace(nameKey(t, made.label), made.id);
    return made;
  }

  // Reuses a link with the same ends, kind and label. The group, arrow and source passed in apply
  // only to a new link, so callers that want their source recorded on a reused one call addSrc on
  // the result.
  Link& link(const std::string& a, const std::string& b, std::string_view k, std::string_view lab,
             std::string_view g, std::string_view arrow, std::string_view src) {
    const std::string key = linkKey(a, b, k, lab);
    if (auto it = ix.links.find(key); it != ix.links.end())
      if (Link* l = Lk(it->second)) return *l;
    Link& l = makeLink(a, b, k, [&](Link& x) {
      x.g = g;
      x.arrow = arrow;
      x.lab = lab;
      x.src = src;
    });
    // Assignment, not emplace: if the indexed id no longer led to a link, the entry must be
    // replaced by the new one.
    ix.links[key] = l.id;
    return l;
  }

  // The entity of a document cited in a communication's text.
  Entity& cited(const std::string& doc, std::string_view name, std::string_view src) {
    // The person from the involved table goes first because a malformed document may have been
    // registered there under its name, where ent() with an empty name would not find it.
    if (auto it = envByDoc.find(doc); it != envByDoc.end())
      if (Entity* e = E(it->second)) return *e;
    return ent(doc, name, src);
  }

  // Must run before the communications are written: it fills envByDoc, which cited(), roles() and
  // registration() consult. Rows without a document create no entity.
  void persons() {
    if (!set.env) return;
    for (const Record& r : set.env->data) {
      const std::string doc = RIFP::normDoc(r.get("cpfCnpjEnvolvido"));
      if (doc.empty()) continue;
      Entity& e = ent(doc, r.get("nomeEnvolvido"), tag + " (Envolvidos)");
      // Wrong check digits or a wrong length: kept as written, with a warning.
      if (!RIFP::docValid(doc) && e.note.find("dígito verificador") == std::string::npos) {
        // The note doubles as the marker: another row or a later import of the same person adds no
        // second warning and is not counted again.
        addLine(e.note, "Documento " + std::string(trimJs(r.get("cpfCnpjEnvolvido"))) +
                            " com dígito verificador inválido no RIF (mantido como consta; confirmar "
                            "identificação).");
        ++st.badDoc;
      }
      const std::string role(trimJs(r.get("tipoEnvolvido")));
      // Indexers are qualified by the RIF number, as in "12345/7", so equal indexers of two
      // reports do not mix. rifApply stores its records under the same form of key.
      const std::string key = set.num + "/" + std::string(trimJs(r.get("Indexador")));
      addList(e, "papelRif", role);
      addList(e, "indexador", key);
      addList(e, "papelIdx", key + ": " + role);
      // The first two flags are recorded for people only; the third also applies to companies.
      if (e.t == "pessoa") {
        flag(e, "pep", r.get("bitPepCitado"));
        flag(e, "servidor", r.get("intServidorCitado"));
      }
      flag(e, "obrigada", r.get("bitPessoaObrigadaCitado"));
      envByDoc.emplace(doc, e.id);
    }
  }

  void addTx(const Entity& from, const Entity& to, const RIFP::Item& it, const RifComRow& c,
             const std::optional<std::string>& d1, const std::optional<std::string>& d2,
             const Entity* holder) {
    // The instrument is settled first because it decides the link's kind, so one pair of people
    // can have a separate link per kind. Order of choice: the item's own instrument, kept raw if
    // not recognised, then its quoted passage, then the start of the longer excerpt.
    std::string ins;
    if (!it.ins.empty()) {
      ins = insOf(it.ins);
      if (ins.empty()) ins = it.ins;
    } else {
      ins = insOf(it.qs);
      if (ins.empty()) ins = insOf(cutChars(it.trecho, 600));
    }
    Link& l = link(from.id, to.id, finKindFromIns(ins), "", o.gFlow, "fwd", "");
    addSrc(l.src, tag + " (informações adicionais)");
    TxLine t;
    // Source, dates and side are filled in before the rest because the duplicate test below
    // compares them. Reading the same communication again therefore yields no second line.
    t.h = tag + " · idx " + c.idx + " · com. " + c.id;
    t.d = it.d.empty() ? d1 : std::optional(it.d);
    // The end date comes from the same place as the start. An item dated 5 March with no end gets
    // none, even if the communication runs from 1 to 31 March.
    t.d2 = !it.d.empty() ? (it.d2.empty() ? std::nullopt : std::optional(it.d2)) : d2;
    // C and D are seen from the holder's side. A direct transfer between two cited people has no
    // such side and stays unmarked.
    if (it.kind != "direct") t.cd = it.kind == "credito" ? "C" : "D";
    // Equal amounts on other dates are other operations (a monthly payment).
    for (const TxLine& x : l.tx)
      if (x.h == t.h && std::fabs(x.v - it.v) < 0.005 && x.d == t.d && x.d2 == t.d2 && x.cd == t.cd) return;
    // Reached only by a line not yet on the link, so the flow counter below leaves duplicates out.
    t.dp = it.dp.empty() ? "com" : it.dp;
    t.v = it.v;
    if (it.n) t.n = *it.n;
    t.q = cutChars(it.trecho, 600);
    if (t.cd && holder) t.tit = holder->id;
    if (!ins.empty()) t.ins = ins;
    if (!it.insq.empty()) t.insq = it.insq;
    l.tx.push_back(std::move(t));
    if (!it.note.empty() && l.note.find(it.note) == std::string::npos) addLine(l.note, it.note);
    ++st.flows;
  }

  // Creates or updates the accounts of the first holder in this communication. Rows of another
  // holder under the same indexer are passed over, as are rows with no account number.
  void accounts(const RifComRow& c, Entity& T, const std::string& tDoc, const std::string& per,
                const std::string& srcC) {
    const Record& r = *c.r;
    auto rows = an.envByIdx.find(c.idx);
    if (rows == an.envByIdx.end()) return;
    for (const RifEnvRow& row : rows->second) {
      const Record& v = *row.r;
      if (norm(trimJs(v.get("tipoEnvolvido"))) != "TITULAR" || row.doc != tDoc) continue;
      if (blank(v.get("contaEnvolvido"))) continue;
      TextMap f;
      // These fields must be complete before the key is computed, since it is derived from them.
      // The bank is whoever sent the communication, and a "-" for the branch is written as empty.
      f.set("banco", std::string(trimJs(r.get("nomeComunicante"))));
      f.set("agencia",
            blank(v.get("agenciaEnvolvido")) ? "" : std::string(trimJs(v.get("agenciaEnvolvido"))));
      f.set("conta", std::string(trimJs(v.get("contaEnvolvido"))));
      f.set("titular", T.label);
      const auto key = entKeyOf("conta", f);
      Entity* acc = key ? known(*key) : nullptr;
      if (!acc) {
        acc = &makeEnt("conta", "Conta " + f.get("conta"), f, [&](Entity& x) { x.src = srcC; });
        if (key) ix.byKey.emplace(*key, acc->id);
        ++st.contas;
      }
      // Opening and update dates are overwritten by the latest row that has them, whereas the
      // lists below accumulate over communications.
      for (auto field : {"abertura", "atualizacao"}) {
        const auto& val =
            v.get(std::string(field) == "abertura" ? "DataAberturaConta" : "DataAtualizacaoConta");
        if (!blank(val)) acc->f.set(field, std::string(trimJs(val)));
      }
      acc->f.set("comunicante", f.get("banco"));
      acc->f.set("agLocal", agText(r.get("NomeAgencia"), r.get("NumeroAgencia"), r.get("CidadeAgencia"),
                                   r.get("UFAgencia")));
      addList(*acc, "periodo", per);
      addList(*acc, "indexador", set.num + "/" + c.idx);
      addList(*acc, "comunicacao", c.id);
      // Each total carries its communication number, so amounts from several communications on one
      // account can still be told apart.
      if (c.cred) addList(*acc, "credito", fmtBR(c.cred) + " (com. " + c.id + ")");
      if (c.deb) addList(*acc, "debito", fmtBR(c.deb) + " (com. " + c.id + ")");
      addSrc(acc->src, srcC);
      // addSrc covers the case where the ownership link already existed; on a new link the text is
      // already there and is not repeated.
      addSrc(link(T.id, acc->id, "titular", "", o.gRole, "none", srcC).src, srcC);
    }
  }

  // Links to the holder those involved people who did not appear as parties in the text. It needs
  // the complete "used" set, so it must follow the item loop in rifApply.
  void roles(const RifComRow& c, const Entity& T, const std::string& tDoc,
             const std::set<std::string>& used) {
    auto rows = an.envByIdx.find(c.idx);
    if (rows == an.envByIdx.end()) return;
    for (const RifEnvRow& row : rows->second) {
      if (row.doc.empty() || row.doc == tDoc || used.count(row.doc)) continue;
      auto it = envByDoc.find(row.doc);
      const Entity* p = it == envByDoc.end() ? nullptr : E(it->second);
      if (!p || p->id == T.id) continue;
      const std::string role(trimJs(row.r->get("tipoEnvolvido")));
      const std::string nr = norm(role);
      if (nr == "OUTROS" && !o.outros) continue;
      std::string_view k = nr == "OUTROS" ? "menciona" : "outro";
      // Starts as person to holder without an arrow. "Remetente" (1) keeps that direction and
      // gains an arrow; "Beneficiário" (-1) also swaps the ends, so the arrow runs from the
      // holder.
      std::string from = p->id, to = T.id, arrow = "none";
      if (auto m = ROLE_MAP.find(nr); m != ROLE_MAP.end() && nr != "TITULAR") {
        k = m->second.k;
        if (m->second.dir) arrow = "fwd";
        if (m->second.dir < 0) std::swap(from, to);
      }
      // The role is part of the label and so of the link key: a person with two roles towards the
      // holder gets two links.
      Link& l = link(from, to, k, role + " (RIF)", nr == "OUTROS" ? o.gOther : o.gRole, arrow, "");
      addSrc(l.src, tag + " · idx " + c.idx + " (Envolvidos: " + role + ")");
      ++st.roles;
    }
  }

  // Writes registration data quoted in the text: relations first, then single facts. The holder
  // may be null; relations are still written, but a fact about an unknown document is then only
  // counted as skipped.
  void registration(const RifComRow& c, const Entity* T) {
    const std::string hC = tag + " · com. " + c.id;
    auto nameOf = [&](const std::string& doc, const std::string& given) {
      if (!given.empty()) return given;
      auto it = c.cad.names.find(doc);
      return it == c.cad.names.end() ? std::string() : it->second;
    };
    // Looks up without creating, so callers can tell a new document from a known one and mark only
    // the new one as cited in the text alone.
    auto knownDoc = [&](const std::string& doc) -> Entity* {
      if (auto it = envByDoc.find(doc); it != envByDoc.end()) return E(it->second);
      const std::string t = doc.size() == 14 ? "empresa" : "pessoa";
      TextMap f;
      f.set(doc.size() == 14 ? "cnpj" : "cpf", doc);
      auto key = entKeyOf(t, f);
      return key ? known(*key) : nullptr;
    };
    auto make = [&](const std::string& doc, const std::string& name) -> Entity& {
      Entity& e = ent(doc, name, tag + " (dados cadastrais citados no texto da com. " + c.id + ")");
      if (e.note.find("Citado apenas no texto") == std::string::npos)
        addLine(e.note, "Citado apenas no texto (dados cadastrais) da comunicação " + c.id +
                            "; não consta do Envolvidos.");
      ++st.cadEnts;
      return e;
    };
    for (const RIFP::Relation& rel : c.cad.rels) {
      Entity* a = knownDoc(rel.a);
      if (!a) a = &make(rel.a, nameOf(rel.a, rel.nameA));
      Entity* b = knownDoc(rel.b);
      if (!b) b = &make(rel.b, nameOf(rel.b, rel.nameB));
      // Two documents can lead to the same entity, which must not be linked to itself.
      if (a->id == b->id) continue;
      Link& l = link(a->id, b->id, rel.k, rel.lab, o.gRole, "none", "");
      addSrc(l.src, hC + " (informações adicionais)");
      const std::string line = hC + ": \u201C" + cutChars(rel.trecho, 220) + "\u201D";
      if (l.note.find(line) == std::string::npos) addLine(l.note, line);
      // The partner's name is searched in the whole field, so someone already listed is not added
      // again when another communication repeats the relation.
      if (rel.k == "socio" && b->t == "empresa" && b->f.get("socios").find(a->label) == std::string::npos) {
        std::string s = a->label;
        if (!a->f.get("cpf").empty())
          s += " (CPF " + fmtCPF(a->f.get("cpf")) + ")";
        else if (!a->f.get("cnpj").empty())
          s += " (CNPJ " + fmtCNPJ(a->f.get("cnpj")) + ")";
        addList(*b, "socios", s + " — " + hC);
      }
      ++st.cadRels;
    }
    // Prefixes for the lines of the "cadRif" field. Keys not listed here, such as "renda", are
    // written with their value alone.
    static const std::map<std::string, std::string, std::less<>> kLabel = {
        {"ocupacao", "Ocupação: "},      {"cidade", "Cidade: "},         {"endereco", "Endereço: "},
        {"email", "E-mail: "},           {"nasc", "Nascimento: "},       {"pep", "PEP: "},
        {"fantasia", "Nome fantasia: "}, {"cnae", "Atividade: "},        {"constituicao", "Constituição: "},
        {"situacao", "Situação: "},      {"capital", "Capital social: "}};
    // Facts that may become fields of a person, with the company set beside it. A fact outside the
    // set for its entity's type is still written to "cadRif".
    static const std::set<std::string, std::less<>> kPessoa = {"renda",    "ocupacao", "cidade",
                                                               "endereco", "email",    "nasc"};
    static const std::set<std::string, std::less<>> kEmpresa = {
        "fantasia", "cnae", "constituicao", "situacao", "capital", "faturamento", "endereco", "email"};
    for (const RIFP::Fact& fact : c.cad.facts) {
      Entity* s = knownDoc(fact.doc);
      // An unknown document becomes an entity only when there is a holder to tie it to, through a
      // "menciona" link, so that it does not stand alone in the graph.
      if (!s && T) {
        s = &make(fact.doc, nameOf(fact.doc, ""));
        addSrc(link(T->id, s->id, "menciona", "Citado no texto (RIF)", o.gOther, "none", "").src,
               hC + " (informações adicionais)");
      }
      if (!s) {
        ++st.cadSkip;
        continue;
      }
      // A label under three bytes is treated as no real name. The one read from the text replaces
      // it, and the old label is kept among the other spellings.
      if (s->label.size() < 3)
        if (auto it = c.cad.names.find(fact.doc); it != c.cad.names.end()) {
          addList(*s, "outrasGrafias", s->label);
          s->label = it->second;
        }
      if (s->t != "pessoa" && s->t != "empresa") continue;
      const bool pep = fact.key == "pep";
      const std::string val = pep ? (norm(fact.val).rfind("N", 0) == 0 ? "não" : "sim") : fact.val;
      if (pep && s->t == "pessoa") {
        s->f.set("pep", "sim");
      } else if (!fact.mismatch && (s->t == "pessoa" ? kPessoa : kEmpresa).count(fact.key)) {
        // Amounts carry the communication that stated them, because different communications may
        // give different figures.
        const bool withCom = fact.key == "renda" || fact.key == "capital" || fact.key == "faturamento";
        addList(*s, fact.key, withCom ? val + " (com. " + c.id + ")" : val);
      }
      auto lab = kLabel.find(fact.key);
      // The head is also the duplicate test: the same fact from the same communication is written
      // once, even if the excerpt around it differs.
      const std::string head = "com. " + c.id + " · " + (lab == kLabel.end() ? "" : lab->second) + val;
      std::string line = head;
      // A fact that does not fit the type of its document was kept out of the fields above; it
      // appears only in this line, with the caveat.
      if (fact.mismatch)
        line += std::string(" (atribuição a conferir: dado de ") +
                (fact.key == "renda" || fact.key == "ocupacao" ? "pessoa" : "empresa") +
                " citado junto a este documento)";
      line += " — \u201C" + cutChars(fact.trecho, 160) + "\u201D";
      std::string cadRif = s->f.get("cadRif");
      if (cadRif.find(head) == std::string::npos) {
        addLine(cadRif, line);
        s->f.set("cadRif", cadRif);
      }
      ++st.cadFacts;
    }
  }
};

// Absent text, invalid JSON and a value that is not an array all give an empty array, so a project
// with no earlier import starts from nothing.
json::array readArray(const std::shared_ptr<const std::string>& text) {
  if (!text) return {};
  auto v = parseJson(*text);
  return v && v->is_array() ? v->as_array() : json::array{};
}

// An absent value leaves the key out, which keeps "not known" distinct from 0 in the stored JSON.
void putNum(json::object& o, std::string_view k, std::optional<double> v) {
  if (v) o[k] = *v;
}

}  // namespace

// Writes one analysed set into the project and returns its report as JSON text. The analysis must
// come from this same set. The communications and the index entries made here are visible to the
// next call that shares ix.
std::string rifApply(const RifSet& set, const RifAnalysis& an, const RifOpts& o, RifIndex& ix) {
  Project& P = *S.P;
  Writer w{set, an, o, ix, "RIF nº " + set.num, {}, {}};
  w.persons();

  json::array coms = readArray(P.rifComs);
  // Ids from earlier imports only. The list that grows in the loop is separate, so repeats inside
  // this set are caught by "seen" and get a different message.
  std::unordered_set<std::string> before;
  for (const auto& v : coms)
    if (v.is_string()) before.emplace(v.as_string());
  // The previous map is kept for the test on communications without an id; new records go to a
  // copy, so this import does not mistake its own entries for old ones.
  const auto oldIdx = P.rifIdx;
  auto idx = std::make_shared<RecordMap<RifCom>>(oldIdx ? *oldIdx : RecordMap<RifCom>{});
  std::unordered_set<std::string> seen;
  json::array rows;

  for (const RifComRow& c : an.comRows) {
    const Record& r = *c.r;
    const std::string key = set.num + "/" + c.idx;
    const auto d1 = parseDate(r.get("Data_da_operacao"));
    const auto d2p = parseDate(r.get("DataFimFato"));
    // Without a usable end date the period is the single day of the operation.
    const auto d2 = d2p ? d2p : d1;
    const std::string per = periodText(d1, d2);
    const std::string comunicante(trimJs(r.get("nomeComunicante")));
    json::object row;
    row["idx"] = c.idx;
    row["com"] = c.id;
    row["comunicante"] = comunicante;
    row["seg"] = c.seg;
    row["per"] = per;
    putNum(row, "cred", c.cred);
    putNum(row, "deb", c.deb);
    putNum(row, "A", c.A);
    row["nC"] = c.nC;
    row["sC"] = c.sC;
    row["nD"] = c.nD;
    row["sD"] = c.sD;
    row["nDir"] = c.nDir;
    // A copy, so that a skip message reaches the report but not the analysis.
    std::vector<std::string> alerts = c.alerts;
    // Closes the report row. It moves the row away, so it must be the last use of it and run once
    // per communication.
    auto finish = [&](std::string titular) {
      json::array a;
      for (const auto& s : alerts) a.emplace_back(s);
      row["alerts"] = std::move(a);
      row["titular"] = std::move(titular);
      rows.emplace_back(std::move(row));
    };

    // Without an id, a communication is known by its key (RIF and indexer).
    const std::string seenKey = c.id.empty() ? "\x1f" + key : c.id;
    // The id is compared across all earlier imports, whatever their RIF number; the key test
    // applies only where there is no id. The control character in front of the key keeps it from
    // matching a real id.
    const bool imported = c.id.empty() ? oldIdx && oldIdx->find(key) : before.count(c.id) > 0;
    if (imported || seen.count(seenKey)) {
      alerts.insert(alerts.begin(),
                    imported ? "Comunicação já importada neste projeto: ignorada para não duplicar."
                             : "idComunicacao repetido no próprio arquivo (outro indexador ou linha "
                               "duplicada): valores contados uma única vez.");
      // A skipped communication still gets a report row, with no holder. People from the involved
      // table were already updated by persons().
      ++w.st.skippedCom;
      finish("");
      continue;
    }
    seen.insert(seenKey);

    Entity* T = nullptr;
    std::string tDoc;
    // All holders are looked up or created, but the first one becomes T, to whom accounts, flows
    // and roles are tied.
    for (const std::string& d : c.tits) {
      Entity& h = w.cited(d, "", w.tag);
      if (!T) T = &h, tDoc = d;
    }
    if (auto rowsOf = an.envByIdx.find(c.idx); rowsOf != an.envByIdx.end())
      for (const RifEnvRow& er : rowsOf->second)
        if (auto it = w.envByDoc.find(er.doc); it != w.envByDoc.end())
          if (Entity* e = E(it->second)) addList(*e, "comunicacao", c.id);

    // The communication's record.
    {
      json::object rec;
      rec["rif"] = set.num;
      rec["idx"] = c.idx;
      rec["com"] = c.id;
      auto keep = [&](std::string_view k, std::string_view col) {
        rec[k] = blank(r.get(col)) ? "" : std::string(trimJs(r.get(col)));
      };
      keep("ocorrBC", "NumeroOcorrenciaBC");
      keep("receb", "Data_do_Recebimento");
      keep("dataOp", "Data_da_operacao");
      keep("dataFim", "DataFimFato");
      keep("cnpjCom", "cpfCnpjComunicante");
      rec["comunicante"] = comunicante;
      rec["ag"] =
          agText(r.get("NomeAgencia"), r.get("NumeroAgencia"), r.get("CidadeAgencia"), r.get("UFAgencia"));
      rec["seg"] = c.seg;
      rec["segName"] = c.L ? c.L->name : "";
      rec["segAssumed"] = c.L && c.L->assumed;
      json::object campos;
      // The fields are stored as written in the table, next to the parsed totals, so the source
      // values can still be consulted.
      for (auto l : {"A", "B", "C", "D", "E"}) campos[l] = r.get(std::string("Campo") + l);
      rec["campos"] = std::move(campos);
      if (c.L) {
        json::object leg;
        for (const auto& [l, m] : c.L->f) leg[l] = m;
        rec["legenda"] = std::move(leg);
      }
      rec["per"] = per;
      if (T) rec["tit"] = T->id;
      putNum(rec, "cred", c.cred);
      putNum(rec, "deb", c.deb);
      putNum(rec, "A", c.A);
      // Holds the position only: the occurrences are stored as typed objects, and the loop below
      // needs to know where they stood among the members.
      rec["ocos"] = nullptr;  // the typed member's place
      json::array al;
      for (const auto& s : c.alerts) al.emplace_back(s);
      rec["alerts"] = std::move(al);
      rec["text"] = r.get("informacoesAdicionais");
      json::array env;
      if (auto rowsOf = an.envByIdx.find(c.idx); rowsOf != an.envByIdx.end())
        for (const RifEnvRow& er : rowsOf->second) {
          const Record& v = *er.r;
          json::object p;
          p["doc"] = er.doc;
          p["nome"] = v.get("nomeEnvolvido");
          p["tipo"] = v.get("tipoEnvolvido");
          p["ag"] = v.get("agenciaEnvolvido");
          p["conta"] = v.get("contaEnvolvido");
          p["abertura"] = v.get("DataAberturaConta");
          p["atualizacao"] = v.get("DataAtualizacaoConta");
          p["pep"] = v.get("bitPepCitado");
          p["obrigada"] = v.get("bitPessoaObrigadaCitado");
          p["servidor"] = v.get("intServidorCitado");
          env.emplace_back(std::move(p));
        }
      rec["env"] = std::move(env);
      RifCom rc;
      for (const auto& o2 : c.ocos)
        rc.ocos.push_back(Oco{std::string(trimJs(o2->get("idOcorrencia"))), o2->get("Ocorrencia"), {}});
      // The order string receives one byte per member: 0 for the occurrences and 0x80 for a member
      // stored as raw JSON text. Together with the raw list this preserves the sequence in which
      // the record was filled.
      for (const auto& m : rec) {
        if (m.key() == "ocos") {
          rc.rest.order += '\0';
        } else {
          rc.rest.order += static_cast<char>(0x80);
          rc.rest.more.push_back(RawMember{std::string(m.key()), stringify(m.value()), {}});
        }
      }
      idx->insert(key, std::move(rc));
    }

    const std::string srcC =
        w.tag + " · indexador " + c.idx + " · comunicação " + c.id + " (" + comunicante + ")";
    if (T) {
      // Keeps the history line from being written twice. With an id, any whole mention of that
      // number counts; without one, the RIF and indexer identify the line.
      if (c.id.empty() ? T->note.find(w.tag + " · idx " + c.idx + " ·") == std::string::npos
                       : !hasWhole(T->note, "com. " + c.id)) {
        std::string line =
            w.tag + " · idx " + c.idx + " · com. " + c.id + " · " + comunicante + " · seg. " + c.seg;
        if (c.L) line += " (" + c.L->name + ")";
        line += " · " + per;
        // If only one of the totals is known, the other is shown as a dash. Field A is used when
        // neither is.
        if (c.cred || c.deb) {
          line += " · crédito " + fmtBR(c.cred) + " · débito " + fmtBR(c.deb);
        } else if (c.A) {
          line += " · valor " + fmtBR(c.A);
        }
        std::vector<std::string> ids;
        for (const auto* oc : c.ocos) ids.emplace_back(trimJs(oc->get("idOcorrencia")));
        if (!ids.empty()) line += " · ocorrências " + joinNonEmpty(ids, ", ");
        addLine(T->note, line);
      }
      addList(*T, "comunicacao", c.id);
      if (o.contas) w.accounts(c, *T, tDoc, per, srcC);

      std::set<std::string> used;
      for (const RIFP::Item& it : c.ex.items) {
        if (it.kind == "direct") {
          const std::string src = w.tag + " (texto da com. " + c.id + ")";
          // Reference a is still used after the second lookup, which may create an entity, so
          // creating one must not move existing entities in memory. The same holds for T
          // throughout the loop.
          Entity& a = w.cited(it.from, "", src);
          Entity& b = w.cited(it.to, "", src);
          used.insert(it.from);
          used.insert(it.to);
          // Own accounts of one person: a link to itself is no flow.
          if (a.id != b.id) w.addTx(a, b, it, c, d1, d2, T);
          continue;
        }
        used.insert(it.doc);
        // Recorded so that only someone outside the involved table receives the note about being
        // cited in the text alone.
        const bool inEnv = w.envByDoc.count(it.doc) > 0;
        Entity& cp = w.cited(it.doc, it.name, w.tag + " (citado só no texto da com. " + c.id + ")");
        if (!inEnv && cp.note.find("Citado apenas no texto") == std::string::npos)
          addLine(cp.note, "Citado apenas no texto da comunicação " + c.id + "; não consta do Envolvidos.");
        if (cp.id == T->id) continue;
        // Money flows towards the holder on a credit and away from the holder on a debit.
        if (it.kind == "credito") {
          w.addTx(cp, *T, it, c, d1, d2, T);
        } else {
          w.addTx(*T, cp, it, c, d1, d2, T);
        }
      }
      w.roles(c, *T, tDoc, used);
    }
    // Comes after the items, so people they created are found again. It also runs for
    // communications without a holder.
    if (o.cad) w.registration(c, T);
    if (!c.id.empty()) coms.emplace_back(c.id);
    finish(T ? T->label + " [" + T->code + "]" : "—");
  }

  json::object stats;
  stats["cadEnts"] = w.st.cadEnts;
  stats["cadFacts"] = w.st.cadFacts;
  stats["cadRels"] = w.st.cadRels;
  stats["cadSkip"] = w.st.cadSkip;
  stats["badDoc"] = w.st.badDoc;
  stats["newE"] = w.st.newE;
  stats["oldE"] = static_cast<int>(w.st.old.size());
  stats["flows"] = w.st.flows;
  stats["roles"] = w.st.roles;
  stats["contas"] = w.st.contas;
  stats["skippedCom"] = w.st.skippedCom;
  stats["discarded"] = an.discarded;
  stats["legendOk"] = an.legendOk;
  json::object rep;
  rep["rif"] = set.num;
  rep["date"] = isoUtc(host().epochMs());
  rep["rows"] = std::move(rows);
  rep["stats"] = std::move(stats);
  // Serialised before the report is moved into the stored list, where it can no longer be read.
  const std::string repText = stringify(rep);

  json::array reports = readArray(P.rifReports);
  reports.emplace_back(std::move(rep));
  // Only the ten most recent reports stay in the project; an eleventh pushes out the oldest.
  if (reports.size() > 10) reports.erase(reports.begin(), reports.end() - 10);
  // The project gets its new index, id list and report list only here, after every communication
  // has been processed.
  P.rifIdx = std::move(idx);
  P.rifComs = std::make_shared<const std::string>(stringify(coms));
  P.rifReports = std::make_shared<const std::string>(stringify(reports));
  return repText;
}

// Places entities that have no finite coordinates, and does nothing if there are none. Holders
// among them go on a circle, the best connected first; the rest get a start position and the force
// layout then settles the graph.
void rifLayout() {
  std::vector<Entity*> fresh;
  for (Entity* e : ents())
    if (!e->x || !e->y || !std::isfinite(*e->x) || !std::isfinite(*e->y)) fresh.push_back(e);
  if (fresh.empty()) return;
  std::unordered_map<std::string, int> degree;
  for (const Link* l : links()) ++degree[l->a], ++degree[l->b];
  std::vector<Entity*> holders;
  for (Entity* e : fresh)
    if (isTit(e)) holders.push_back(e);
  // A stable sort keeps holders with equally many links in their existing order, so the result is
  // repeatable.
  std::stable_sort(holders.begin(), holders.end(),
                   [&](const Entity* a, const Entity* b) { return degree[a->id] > degree[b->id]; });
  const double n = static_cast<double>(holders.size());
  // Gives each holder 280 units of circumference, since 2π · 140n/π = 280n. Up to 8 holders the
  // minimum of 400 applies; 20 holders give a radius of about 891.
  const double radius = std::max(400.0, 140 * n / std::numbers::pi);
  for (std::size_t i = 0; i < holders.size(); ++i) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(i) / n;
    holders[i]->x = radius * cosine(angle);
    holders[i]->y = radius * sine(angle);
  }
  ensurePositions();
  // Visibility is computed before its result is read on the next line; the layout runs on visible
  // entities only.
  computeVis();
  const std::vector<std::string> ids(S.vis.E.begin(), S.vis.E.end());
  // Larger graphs get fewer rounds to limit the running time: 200 up to 700 entities, 100 up to
  // 1500 and 60 beyond.
  forceTicks(ids, ids.size() > 1500 ? 60 : ids.size() > 700 ? 100 : 200);
}

// Imports several sets as one change and returns one report per set, in order. When given,
// "analysed" must match "sets" position by position; otherwise each set is analysed on the spot.
std::vector<std::string> rifImport(const std::vector<RifSet>& sets, const RifOpts& o,
                                   const std::vector<RifAnalysis>* analysed) {
  std::vector<std::string> reports;
  mutate(
      [&] {
        // Built once, inside the mutation and before the first set, so a person or link shared by
        // two reports is created only once.
        RifIndex ix = rifIndex();
        for (std::size_t i = 0; i < sets.size(); ++i)
          withCustody("rif", sets[i].got, "", [&](CustCounts&) {
            reports.push_back(analysed ? rifApply(sets[i], (*analysed)[i], o, ix)
                                       : rifApply(sets[i], rifAnalyze(sets[i]), o, ix));
          });
        rifLayout();
      },
      {.noRender = true});
  // Rendering was switched off during the mutation, so the screen is drawn once, after the layout
  // has set the positions.
  renderAll();
  fit();
  return reports;
}

}  // namespace cv
