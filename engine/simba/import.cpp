/*
 * Checks parsed bank-secrecy deliveries and turns them into accounts, holders, links and
 * transaction lines of the project. simbaCheck runs a Checker over each delivery, which gathers
 * findings and account totals and decides which counterpart records become flows. simbaImport then
 * has one Writer carry out those flows inside a single mutate. Flows point into the SimbaRead and
 * are matched to their delivery by address, so the import must get the very object the check ran
 * on, alive and unmoved. Amounts stay in whole cents until they are written or shown.
 */
#include "simba/import.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/catalogue.hpp"
#include "core/model.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "rif/import.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

double reais(long long cents) { return static_cast<double>(cents) / 100; }
std::string money(long long cents) { return fmtMoney(reais(cents)); }

// Leading zeros of branch and account do not distinguish.
std::string accKey(const SimbaAcc& a) { return simbaBank(a.banco) + "|" + stripZ(a.agencia) + "|" + stripZ(a.conta); }

// The empty test matters: all_of is true for an empty string, and a missing branch would then pass
// for one of nines.
bool allNines(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '9'; });
}

// A counterpart who is no client of the bank is written with branch 9999
// and an account of nines: a person or company, no account.
bool realAccount(const SimbaOd& o) {
  // An account number made only of zeros counts as missing, as does an empty bank.
  if (stripZ(o.acc.conta).empty() || o.acc.banco.empty()) return false;
  if (allNines(o.acc.agencia) || allNines(digits(o.acc.conta))) return false;
  return norm(o.obs).find("NAO-CORRENTISTA") == std::string::npos;
}

// One of the three is enough. The document is judged by length alone, so one with wrong check
// digits still identifies its holder.
bool identified(const SimbaOd& o) { return realAccount(o) || o.doc.size() >= 11 || !o.nome.empty(); }

// Eleven characters are tested as CPF, fourteen as CNPJ, and any other length fails. A failure
// leads only to a finding; the record stays in play.
bool docOk(const std::string& d) { return d.size() == 11 ? cpfOk(d) : d.size() == 14 ? cnpjOk(d) : false; }

// Any nature other than C or D, such as '*', moves the balance by zero.
long long signedValue(const SimbaEntry& e) { return e.nat == 'C' ? e.valor : e.nat == 'D' ? -e.valor : 0; }

std::string place(const SimbaAcc& a) {
  return "banco " + simbaBank(a.banco) + " ag " + a.agencia + " conta " + a.conta;
}

// Gathers the findings, account rows and flows of all deliveries in one SimbaCheck, which
// simbaCheck moves out at the end.
struct Checker {
  SimbaCheck c;

  void find(std::string what, const SimbaSrc& s, std::string text) {
    c.findings.push_back({std::move(what), s.file, s.line, std::move(text)});
  }

  void doc(const std::string& d, const std::string& name, const SimbaSrc& s) {
    if (!d.empty() && !docOk(d))
      find("CPF/CNPJ inválido", s, (name.empty() ? std::string() : name + ": ") + d + " (mantido como consta)");
  }

  // Whether some order of a day's entries makes every balance follow from
  // the one before: breaks it explains come from the order the bank listed
  // the day in.
  // Gives the day's closing balance in that order.
  static std::optional<long long> reordered(long long start, std::vector<const SimbaEntry*> day) {
    // Repeatedly takes the first remaining entry whose balance follows from cur. From 10000 cents,
    // a day listed as credit 5000 with balance 12000, then debit 3000 with balance 7000, fails as
    // listed; taking the debit first gives 7000, and the credit then gives 12000, the closing
    // balance. An entry without a balance fits anywhere and just moves cur by its value.
    long long cur = start;
    while (!day.empty()) {
      auto next = std::find_if(day.begin(), day.end(), [&](const SimbaEntry* e) {
        return !e->saldo || cur + signedValue(*e) == *e->saldo;
      });
      if (next == day.end()) return std::nullopt;
      cur = (*next)->saldo ? *(*next)->saldo : cur + signedValue(**next);
      day.erase(next);
    }
    return cur;
  }

  // Expects the entries of one account sorted by date, so that each day is one unbroken run, with
  // the listed order kept inside the day.
  void balance(const std::vector<const SimbaEntry*>& es) {
    // Past this many entries a day is not reordered: the test is quadratic.
    constexpr std::size_t kDayLimit = 2000;
    // Empty until the first stated balance, which is accepted as it stands because nothing earlier
    // can contradict it.
    std::optional<long long> prev;
    for (std::size_t i = 0; i < es.size();) {
      std::size_t j = i;
      while (j < es.size() && es[j]->date == es[i]->date) ++j;
      // The day's opening balance is saved before the loop moves prev, since reordering has to
      // start from it.
      const std::optional<long long> start = prev;
      std::vector<const SimbaEntry*> breaks;
      for (std::size_t k = i; k < j; ++k) {
        const SimbaEntry& e = *es[k];
        if (!e.saldo) {
          // Without a stated balance the entry is carried into the running one, so the next stated
          // balance is tested against both movements.
          if (prev) *prev += signedValue(e);
          continue;
        }
        if (prev && *prev + signedValue(e) != *e.saldo) breaks.push_back(&e);
        // The stated balance becomes the new base even after a break, so one wrong step is not
        // reported again on every later entry.
        prev = e.saldo;
      }
      if (!breaks.empty()) {
        std::optional<long long> close;
        if (start && j - i <= kDayLimit)
          close = reordered(*start, std::vector<const SimbaEntry*>(es.begin() + static_cast<std::ptrdiff_t>(i),
                                                                   es.begin() + static_cast<std::ptrdiff_t>(j)));
        if (close) {
          // The next day must start from the closing balance of the order that works. In a
          // reordered day the last listed entry may hold an intermediate balance, which would
          // cause a false break on the following day.
          prev = close;
          find("Quebra de saldo explicada pela ordem do dia", breaks.front()->src,
               "em " + fmtDate(es[i]->date) + " os saldos conferem em outra ordem dos lançamentos do dia");
        } else {
          // Reached when no fitting order was found, the day is over the limit, or no opening
          // balance was known; each break then gets its own finding.
          for (const SimbaEntry* e : breaks)
            find("Quebra de saldo", e->src, "saldo informado " + money(*e->saldo) + " não segue do saldo anterior");
        }
      }
      i = j;
    }
  }

  // Order matters here: accounts are indexed first, then entries by key and account, then
  // counterpart records are attached to entries, and only then are flows built.
  void delivery(const SimbaDelivery& d) {
    std::unordered_map<std::string, const SimbaConta*> contas;
    std::map<std::string, SimbaAccRow> rows;  // by account key, CONTAS order kept below
    std::vector<std::string> order;
    // Makes the row at an account's first mention and notes its key in order, because the map
    // itself sorts by key. Bank, branch and number keep the form of that first mention.
    auto row = [&](const SimbaAcc& a) -> SimbaAccRow& {
      auto [it, fresh] = rows.try_emplace(accKey(a));
      if (fresh) {
        SimbaAccRow& r = it->second;
        r.delivery = d.name;
        r.banco = simbaBank(a.banco);
        r.agencia = a.agencia;
        r.conta = a.conta;
        order.push_back(it->first);
      }
      return it->second;
    };
    for (const SimbaConta& k : d.contas) {
      // emplace keeps the first record, so a repeated account is reported and its own dates play
      // no part in the period test.
      if (!contas.emplace(accKey(k.acc), &k).second) find("Conta repetida", k.src, place(k.acc));
      row(k.acc);
    }
    // Without a CONTAS file every account would look unlisted, so the two tests for that are
    // skipped.
    const bool withContas = d.has(SimbaKind::contas);
    for (const SimbaTitular& t : d.titulares) {
      doc(t.doc, t.nome, t.src);
      if (withContas && !contas.contains(accKey(t.acc)))
        find("Conta fora do CONTAS", t.src, "titular de " + place(t.acc) + " (conta criada assim mesmo)");
    }
    // Entries: repeated keys left out, the rest by account.
    std::unordered_map<std::string, const SimbaEntry*> byKey;
    std::unordered_map<std::string, std::vector<const SimbaEntry*>> byAcc;
    std::vector<const SimbaEntry*> entries;
    for (const SimbaEntry& e : d.entries) {
      // The first entry with a key wins. A repeat is left out of the totals, the balance check and
      // the flows alike.
      if (auto [it, fresh] = byKey.emplace(e.chave, &e); !fresh) {
        find("Chave repetida", e.src,
             "CODIGO_CHAVE_EXTRATO " + e.chave + " já lido na linha " + std::to_string(it->second->src.line) +
                 "; este lançamento não foi lançado");
        continue;
      }
      entries.push_back(&e);
      byAcc[accKey(e.acc)].push_back(&e);
      SimbaAccRow& r = row(e.acc);
      if (withContas && !contas.contains(accKey(e.acc)))
        find("Conta fora do CONTAS", e.src, place(e.acc) + " (conta criada assim mesmo)");
      // Neutral entries are counted apart and add to neither sum, though their dates still widen
      // the period shown for the account.
      if (e.nat == '*') {
        ++r.neutral;
      } else {
        ++r.entries;
        (e.nat == 'C' ? r.cred : r.deb) += e.valor;
      }
      if (r.d1.empty() || e.date < r.d1) r.d1 = e.date;
      if (r.d2.empty() || e.date > r.d2) r.d2 = e.date;
      if (auto k = contas.find(accKey(e.acc)); k != contas.end()) {
        const SimbaConta& a = *k->second;
        // Both ends are inclusive: an entry on the opening or closing day passes. A missing date
        // sets no limit on its side.
        if ((a.abertura && e.date < *a.abertura) || (a.encerramento && e.date > *a.encerramento))
          find("Lançamento fora do período da conta", e.src,
               "lançamento de " + fmtDate(e.date) + "; conta aberta em " +
                   (a.abertura ? fmtDate(*a.abertura) : std::string("—")) +
                   (a.encerramento ? ", encerrada em " + fmtDate(*a.encerramento) : std::string()));
      }
    }
    for (auto& [key, list] : byAcc) {
      // The sort must be stable: balance reads the order within a day as the bank's listing and
      // reports when only another order fits.
      std::stable_sort(list.begin(), list.end(),
                       [](const SimbaEntry* a, const SimbaEntry* b) { return a->date < b->date; });
      balance(list);
    }
    // Counterpart records by entry.
    std::unordered_set<std::string> odKeys;
    std::unordered_map<const SimbaEntry*, std::vector<const SimbaOd*>> ods;
    const bool withOd = d.has(SimbaKind::od);
    for (const SimbaOd& o : d.ods) {
      // The key is taken before the entry is looked up, so a record without an entry also blocks
      // later ones with the same key.
      if (!odKeys.insert(o.chave).second) {
        find("Chave repetida", o.src, "CODIGO_CHAVE_OD " + o.chave + " já lido; este registro não foi lançado");
        continue;
      }
      // Where an entry key was repeated, byKey holds the first entry, and the counterpart records
      // go to that one.
      auto e = byKey.find(o.chaveExtrato);
      if (e == byKey.end()) {
        find("ORIGEM_DESTINO sem lançamento", o.src,
             "CODIGO_CHAVE_EXTRATO " + o.chaveExtrato + " não está no EXTRATO; " + money(o.valor) + " não lançados");
        continue;
      }
      doc(o.doc, o.nome, o.src);
      ods[e->second].push_back(&o);
    }
    for (const SimbaEntry* e : entries) {
      const auto it = ods.find(e);
      const std::vector<const SimbaOd*> mine = it == ods.end() ? std::vector<const SimbaOd*>{} : it->second;
      // Adds up every attached record, including those dropped further down, so the comparison is
      // with all that the file states for the entry.
      long long sum = 0;
      for (const SimbaOd* o : mine) sum += o->valor;
      // Stops before any flow is built, so a neutral entry stays out of the project even when it
      // has counterpart records.
      if (e->nat == '*') {
        find("Lançamento sem efeito no saldo (*)", e->src,
             e->desc + " " + money(e->valor) + ": mantido só na conferência" +
                 (mine.empty() ? std::string() : ", com " + std::to_string(mine.size()) + " ORIGEM_DESTINO"));
        continue;
      }
      if (mine.empty()) {
        find("Lançamento sem ORIGEM_DESTINO", e->src,
             e->desc + " " + money(e->valor) + " de " + fmtDate(e->date) + ": sem contraparte, fora do mapa" +
                 (withOd ? "" : " (entrega sem o arquivo ORIGEM_DESTINO)"));
        continue;
      }
      // A difference is reported but blocks nothing: the flow goes on with the amounts of the
      // counterpart records, not that of the entry.
      if (sum != e->valor)
        find("Soma de ORIGEM_DESTINO diferente do lançamento", e->src,
             "ORIGEM_DESTINO somam " + money(sum) + "; lançamento de " + money(e->valor));
      // The flow holds addresses of the delivery, the entry and its records, not copies.
      SimbaFlow f{&d, e, {}};
      for (const SimbaOd* o : mine) {
        // An unidentified record would give the link no other end, and one naming the entry's own
        // account would link the account to itself. Both are reported and dropped, while the
        // remaining records of the same entry go on.
        if (!identified(*o)) {
          find("Contraparte não identificada", o->src, money(o->valor) + " sem conta, CPF/CNPJ nem nome: fora do mapa");
        } else if (realAccount(*o) && accKey(o->acc) == accKey(e->acc)) {
          find("Contraparte é a própria conta", o->src, money(o->valor) + ": fora do mapa");
        } else {
          f.ods.push_back(o);
        }
      }
      // An entry whose records were all dropped leaves findings but no flow.
      if (!f.ods.empty()) c.flows.push_back(std::move(f));
    }
    for (const std::string& k : order) c.accounts.push_back(std::move(rows[k]));
  }
};

const char* accType(std::string_view t) {
  return t == "1" ? "Conta corrente" : t == "2" ? "Conta poupança" : t == "3" ? "Conta investimento" : t == "4" ? "Outra" : "";
}

// Code "2" becomes "2º cotitular"; a code outside the known ones is kept in the text rather than
// lost.
std::string relation(std::string_view t) {
  if (t == "T") return "Titular";
  if (t.size() == 1 && t[0] >= '1' && t[0] <= '9') return std::string(t) + "º cotitular";
  if (t == "R") return "Representante";
  if (t == "L") return "Responsável legal";
  if (t == "P") return "Procurador";
  if (t == "O") return "Outra relação";
  return "Relação " + std::string(t);
}
// Decides the link kind for a holder record: these three give "procurador", all others, joint
// holders included, "titular".
bool attorney(std::string_view t) { return t == "R" || t == "L" || t == "P"; }

// The link kind of an entry: named in its description, else by its CNAB-240
// entry code, else a transfer.
std::string entryKind(const SimbaEntry& e) {
  // The description wins only if it yields a kind in FIN. Otherwise code "120" gives "ted", for
  // example, and an unlisted code gives "transf".
  const std::string k = kindFromText(e.desc, "");
  if (FIN.has(k)) return k;
  static const std::pair<std::string_view, std::string_view> kCodes[] = {
      {"101", "boleto"}, {"114", "saque"}, {"117", "transf"}, {"120", "ted"}, {"209", "ted"}, {"213", "transf"}};
  for (auto [code, kind] : kCodes)
    if (e.code == code) return std::string(kind);
  return "transf";
}

std::string withTabs(const SimbaSrc& s) {
  std::string out = s.file + ", linha " + std::to_string(s.line) + ": ";
  out.reserve(out.size() + s.raw.size() + 64);
  for (char ch : s.raw) {
    if (ch == '\t')
      out += " | ";
    else
      out += ch;
  }
  return out;
}

// The cut is part of that comparison too: with another length, long excerpts would no longer equal
// those stored earlier.
constexpr std::size_t kExcerpt = 600;

// One Writer serves all deliveries of an import, so an account, person or link met in two of them
// is made once. The caller fills links and before from the project first; without that, a second
// import would double links and lines.
struct Writer {
  Resolver res = makeResolver("");
  std::unordered_map<std::string, Link*> links;  // a|b|k
  // The excerpts of the lines already in the project. Those of one import
  // differ by file and line, so only earlier imports can repeat them.
  std::unordered_set<std::string> before;
  // Ids of accounts created by this import and of accounts that were there already; the two feed
  // separate counts in the result.
  std::unordered_set<std::string> accMade, accSeen;
  std::unordered_map<std::string, Entity*> accounts;  // by account key
  // Entry code and description -> link kind and instrument.
  std::unordered_map<std::string, std::pair<std::string, std::string>> kinds;
  TStats st;

  Entity& account(const SimbaAcc& a) {
    // Statements name the same few accounts over and over.
    Entity*& known = accounts[accKey(a)];
    if (!known) known = &findOrMake(a);
    return *known;
  }

  // Looks first by identity key, then, for an account that has none, by exact fields, and creates
  // an account only when both fail.
  Entity& findOrMake(const SimbaAcc& a) {
    TextMap f;
    f.set("banco", simbaBank(a.banco));
    f.set("agencia", a.agencia);
    f.set("conta", a.conta);
    Entity probe;
    probe.t = "conta";
    probe.f = f;
    const auto key = entKey(probe);
    if (key)
      if (auto it = res.byKey.find(*key); it != res.byKey.end())
        if (Entity* e = E(it->second)) {
          // Another spelling of an account made in this import can lead here; it must not count as
          // one found in the project.
          if (!accMade.contains(e->id)) accSeen.insert(e->id);
          return *e;
        }
    // A number without a digit but zeros has no identity key: an earlier
    // import of the delivery made the account with these same fields.
    if (!key)
      for (Entity& e : S.P->ents)
        if (e.t == "conta" && e.f.get("banco") == f.get("banco") && e.f.get("agencia") == a.agencia &&
            e.f.get("conta") == a.conta) {
          accSeen.insert(e.id);
          return e;
        }
    // The title drops leading zeros, "000123" giving "Conta 123", but a number of zeros only is
    // kept whole so that the title is not bare.
    Entity& made = makeEnt("conta", "Conta " + (stripZ(a.conta).empty() ? a.conta : stripZ(a.conta)), f,
                           [&](Entity& x) { x.src = res.src; });
    // Registers the new account under its key so that later lookups through the resolver's table
    // find it.
    if (key) res.byKey[*key] = made.id;
    accMade.insert(made.id);
    return made;
  }

  // The key has a direction: a to b and b to a are two links. The label is used only when the link
  // is made; a known link keeps its own.
  Link& link(const std::string& a, const std::string& b, const std::string& k, const std::string& lab = {}) {
    const std::string key = a + "|" + b + "|" + k;
    Link*& known = links[key];
    if (known) return *known;
    Link& l = makeLink(a, b, k, [&](Link& x) {
      x.g = "conf";
      x.src = res.src;
      x.lab = lab;
      x.arrow = FIN.has(k) ? "fwd" : std::string(defArrow(k));
    });
    known = &l;
    ++st.k;
    return l;
  }

  // Text already in the note is not added again, so importing the same delivery twice leaves the
  // note unchanged.
  static void note(Link& l, const std::string& text) {
    if (l.note.find(text) != std::string::npos) return;
    l.note += (l.note.empty() ? "" : "\n") + text;
  }

  // Fills gaps only: a value already present stays, whether it came from the project or from an
  // earlier record.
  static void fill(Entity& e, const char* k, const std::string& v) {
    if (!v.empty() && e.f.get(k).empty()) e.f.set(k, v);
  }

  // Gives nothing when the resolver finds no one for the name and document, and the caller then
  // skips the record.
  std::optional<std::string> holder(const SimbaTitular& t) {
    const char* hint = t.tipoPessoa == "2" || t.doc.size() == 14 ? "empresa" : "pessoa";
    auto id = res.resolve(t.nome, t.doc, hint);
    if (!id) return id;
    Entity& e = *E(*id);
    const std::string city = joinNonEmpty({t.cidade, t.uf}, "/");
    fill(e, "endereco", joinNonEmpty({t.logradouro, t.cep.empty() ? "" : "CEP " + t.cep}, ", "));
    fill(e, "cidade", city);
    fill(e, "telefone", t.telefone);
    const std::string income = t.renda ? fmtNum(reais(*t.renda)) : std::string();
    // Goes by the type of the entity found, not by the hint, since the resolver may return one
    // that already exists. The same amount is income for a person and turnover for a company.
    if (e.t == "pessoa") {
      fill(e, "rg", joinNonEmpty({t.docNome, t.docNum}, " "));
      fill(e, "renda", income);
    } else if (e.t == "empresa") {
      fill(e, "faturamento", income);
    }
    return id;
  }

  void delivery(const SimbaDelivery& d, const std::vector<SimbaFlow>& flows) {
    res.src = "Sigilo bancário (SIMBA) " + d.name;
    std::unordered_map<std::string, std::string> agLocal;
    for (const SimbaAgencia& a : d.agencias)
      agLocal[simbaBank(a.banco) + "|" + stripZ(a.agencia)] =
          joinNonEmpty({a.nome, a.agencia, joinNonEmpty({a.cidade, a.uf}, "/")}, " · ");
    auto named = [&](Entity& acc, const SimbaAcc& a) {
      if (auto it = agLocal.find(simbaBank(a.banco) + "|" + stripZ(a.agencia)); it != agLocal.end())
        fill(acc, "agLocal", it->second);
    };
    for (const SimbaConta& k : d.contas) {
      Entity& acc = account(k.acc);
      fill(acc, "tipo", accType(k.tipo));
      fill(acc, "abertura", k.abertura ? fmtDate(*k.abertura) : "");
      named(acc, k.acc);
    }
    // The account holder ("T") of each account: whose account a line's
    // credit or debit is in.
    std::unordered_map<std::string, std::string> owner;
    // Runs before the flows because they look up owner to say whose account each line is in.
    for (const SimbaTitular& t : d.titulares) {
      Entity& acc = account(t.acc);
      named(acc, t.acc);
      const auto id = holder(t);
      if (!id) continue;
      if (t.tipoTitular == "T") {
        // The first "T" record of an account sets the owner; later ones still get their link.
        owner.try_emplace(accKey(t.acc), *id);
        fill(acc, "titular", entName(E(*id)));
      }
      Link& l = link(*id, acc.id, attorney(t.tipoTitular) ? "procurador" : "titular");
      note(l, joinNonEmpty({relation(t.tipoTitular) + " (" + t.tipoTitular + ")",
                            t.inicio ? "desde " + fmtDate(*t.inicio) : "", t.fim ? "até " + fmtDate(*t.fim) : "",
                            t.investigada ? "pessoa investigada" : ""},
                           " · "));
    }
    for (const SimbaFlow& f : flows) {
      // The list holds the flows of all deliveries, so those of the others are passed over here.
      if (f.d != &d) continue;
      const SimbaEntry& e = *f.e;
      Entity& acc = account(e.acc);
      // Kind and instrument depend only on code and description, so they are worked out once per
      // pair and reused.
      auto [known, fresh] = kinds.try_emplace(e.code + "|" + e.desc);
      if (fresh) {
        TxLine probe;
        probe.h = e.desc;
        known->second = {entryKind(e), txIns(probe)};
      }
      const auto& [kind, ins] = known->second;
      const auto ownerIt = owner.find(accKey(e.acc));
      for (const SimbaOd* o : f.ods) {
        std::string other;
        std::optional<std::string> person = res.resolve(o->nome, o->doc, o->tipoPessoa == "2" ? "empresa" : "");
        // With a real account the money runs to or from that account, and the person is linked to
        // it as holder. Otherwise the person or company is the other end; the check let through
        // only records with a name or a document of at least 11 characters.
        if (realAccount(*o)) {
          Entity& cacc = account(o->acc);
          other = cacc.id;
          if (person) {
            link(*person, cacc.id, "titular");
            fill(cacc, "titular", entName(E(*person)));
          }
        } else {
          other = *person;
        }
        const bool pays = e.nat == 'D';
        // A debit runs from the account to the counterpart, a credit the other way. A debit of
        // 150.00 with records of 100.00 and 50.00 gives two lines, one per record.
        Link& l = link(pays ? acc.id : other, pays ? other : acc.id, kind);
        TxLine t;
        t.d = e.date;
        t.v = reais(o->valor);
        // The document number of the counterpart record goes before that of the entry.
        const std::string& docNum = o->docTx.empty() ? e.doc : o->docTx;
        t.h = joinNonEmpty({e.desc, docNum.empty() ? "" : "doc. " + docNum,
                            o->endossante.empty() ? "" : "endosso: " + o->endossante},
                           " · ");
        // Holds both source lines, the entry's first; this text is what marks the line as
        // imported.
        t.q = trunc(withTabs(e.src) + "\n" + withTabs(o->src), kExcerpt);
        t.cd = std::string(1, e.nat);
        // Falls back to the account's own id when no "T" holder was resolved.
        t.tit = ownerIt != owner.end() ? ownerIt->second : acc.id;
        t.ins = ins;
        // A line already in the project is counted, not added. The endorsement step below still
        // runs for it, and note keeps that text from doubling.
        if (before.contains(*t.q)) {
          ++st.r;
        } else {
          l.tx.push_back(std::move(t));
          ++st.t;
        }
        // The payee who endorsed the cheque over to the counterpart.
        if (!o->endossante.empty() || o->docEndossante.size() >= 11)
          if (auto en = res.resolve(o->endossante, digits(o->docEndossante), ""); en && *en != other)
            note(link(*en, other, "outro", "Endosso de cheque"),
                 "Cheque doc. " + docNum + " de " + fmtDate(e.date) + ", " +
                     money(o->valor));
      }
    }
  }
};

}  // namespace

// Pads short numeric codes to three digits so that "1" and "001" give the same account key. Empty
// codes, longer ones and those with other characters come back only trimmed.
std::string simbaBank(std::string_view code) {
  const std::string_view t = trimJs(code);
  if (t.empty() || t.size() > 3 || digits(t).size() != t.size()) return std::string(t);
  return std::string(3 - t.size(), '0') + std::string(t);
}

// Refused files and unread lines come first in the findings, then those of each delivery in turn.
SimbaCheck simbaCheck(const SimbaRead& r) {
  Checker ch;
  for (const auto& [file, why] : r.refused) ch.c.findings.push_back({"Arquivo recusado", file, 0, why});
  for (const SimbaProblem& p : r.problems) ch.c.findings.push_back({"Linha não lida", p.file, p.line, p.why});
  for (const SimbaDelivery& d : r.deliveries) ch.delivery(d);
  return std::move(ch.c);
}

// Accounts and findings share one table of 14 columns; each kind of row leaves the other's columns
// empty, so a new column must be added to the header and both rows.
std::vector<CsvRow> simbaCheckRows(const SimbaCheck& c) {
  std::vector<CsvRow> out = {{"Seção", "Entrega", "Banco", "Agência", "Conta", "Lançamentos", "Sem efeito no saldo",
                              "Créditos (R$)", "Débitos (R$)", "Período", "Arquivo", "Linha", "Achado", "Detalhe"}};
  for (const SimbaAccRow& a : c.accounts)
    out.push_back({"Conta", a.delivery, a.banco, a.agencia, a.conta, std::to_string(a.entries),
                   std::to_string(a.neutral), csvNum(reais(a.cred)), csvNum(reais(a.deb)),
                   a.d1.empty() ? "" : fmtDate(a.d1) + " a " + fmtDate(a.d2), "", "", "", ""});
  for (const SimbaFinding& f : c.findings)
    out.push_back({"Achado", "", "", "", "", "", "", "", "", "", f.file, f.line ? std::to_string(f.line) : "",
                   f.what, f.text});
  return out;
}

// Without deliveries it returns before mutate, leaving the project untouched.
std::optional<TStats> simbaImport(const SimbaRead& r, const SimbaCheck& c) {
  if (r.deliveries.empty()) return std::nullopt;
  TStats st;
  mutate(
      [&] {
        Writer w;
        w.links.reserve(S.P->links.size());
        for (Link& l : S.P->links) {
          // If the project already holds several links with the same ends and kind, emplace keeps
          // the first, and new lines go there.
          w.links.emplace(l.a + "|" + l.b + "|" + l.k, &l);
          for (const TxLine& t : l.tx)
            if (t.q) w.before.insert(*t.q);
        }
        for (const SimbaDelivery& d : r.deliveries) {
          // The Writer's count runs on across deliveries, so the repeats of this one are the
          // difference: 5 before and 8 after gives 3.
          const int repeated = w.st.r;
          withCustody("simba", d.got, "", [&](CustCounts& counts) {
            w.delivery(d, c.flows);
            counts.rp = w.st.r - repeated;
          });
        }
        st = w.st;
        st.n = w.res.created + static_cast<int>(w.accMade.size());
        // The floor at zero keeps a negative difference from reducing the number of accounts
        // found.
        st.m = std::max(0, w.res.reused() - w.res.created) + static_cast<int>(w.accSeen.size());
        rifLayout();
      },
      {.noRender = true});
  // Rendering was held back in mutate and happens once here, after the flows are marked as
  // changed.
  flowsDirty();
  renderAll();
  fit();
  return st;
}

std::string simbaToast(const TStats& s) {
  // Holds only when nothing was created and at least one line was repeated; any new entity, link
  // or line gives the usual import message.
  if (s.n == 0 && s.k == 0 && s.t == 0 && s.r > 0)
    return "Nada novo: esta entrega já foi importada (" + std::to_string(s.r) + " lançamento(s) repetido(s) ignorado(s)).";
  return importToast(s);
}

}  // namespace cv
