/*
 * Builds the Word report on the traced money path, as numbered parts of text and tables, and runs
 * the dialog that collects its heading data. exportMoneyDOCX stores the typed fields in the
 * project and calls buildMoneyDOCX, which draws the path, has moneyReportBody write the text and,
 * once the picture is rendered, zips both for download. moneyReportBody sets the transaction
 * filter, gathers the flows and indexes in one Ctx and passes it to the part functions, which
 * mostly return markup to append. Their order matters: the walk over the branches leaves time
 * notes in the Ctx that the attention points print later. The path, the links and the entities are
 * read from the global S, so they must stay unchanged while the body is being written.
 */
#include "reports/moneyreport.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>

#include "core/catalogue.hpp"
#include "core/custody.hpp"
#include "core/save.hpp"
#include "core/txdetail.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "io/custodyannex.hpp"
#include "io/docx.hpp"
#include "io/export.hpp"
#include "io/files.hpp"
#include "money/money.hpp"
#include "reports/mftext.hpp"
#include "reports/rel.hpp"
#include "ui/dialogs.hpp"
#include "ui/shell.hpp"

namespace cv {

namespace {

constexpr std::string_view kNoPath = "Rode \"Seguir o dinheiro\" primeiro.";
// A missing, infinite or NaN value counts as 0, so one bad value can neither spoil a sum nor break
// the ordering that the sort in walk depends on.
double absOr0(std::optional<double> v) { return v && std::isfinite(*v) ? std::fabs(*v) : 0; }

std::string num(std::size_t n) { return fmtNum(static_cast<double>(n)); }

// Days since 1970-01-01 of an ISO date; none when it is not one.
std::optional<long long> isoDays(std::string_view d) {
  // Looks at the first ten characters alone, so a time after the date is ignored. Anything
  // shorter, or without hyphens at positions 4 and 7, gives none.
  if (d.size() < 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
  // The eight digit positions are checked before the conversions below, so stoll and stoi can't
  // throw on text such as "2025-0x-01".
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return std::nullopt;
  const long long y0 = std::stoll(std::string(d.substr(0, 4)));
  const int m = std::stoi(std::string(d.substr(5, 2))), day = std::stoi(std::string(d.substr(8, 2)));
  if (m < 1 || m > 12 || day < 1 || day > 31) return std::nullopt;
  return daysFromCivil(y0, m, day);
}

// What one report reads: the path, its flows and indexes.
struct Ctx {
  // References, not copies: the path and the heading fields must outlive the Ctx, which holds
  // because it is a local of moneyReportBody.
  const MoneyPath& M;
  const TextMap& rel;
  // Days allowed between consecutive flows; a longer interval is reported by timeNotes.
  double gap;
  // The indexes below hold positions in this vector and walk keeps references into it, so it must
  // not grow or be reordered once they are built.
  std::vector<MfFlow> flows;  // every path link that still exists
  MfRelIx rels;
  // flows by direction, hop and the entity they arrive at ("in") or leave
  // ("out"); ownership flows by either end
  std::unordered_map<std::string, std::vector<std::size_t>> children, tit;
  // The ids of M.seeds as a set, for the membership tests; M.seeds itself keeps the order in which
  // the targets are told.
  IdSet seeds;
  // Filled by timeNotes while targetsPart walks the branches and read by attentionPart, which must
  // therefore run later.
  std::vector<std::string> notes;  // the time notes, in order
};

// The line breaks keep the three pieces apart: without them hop 1 with node "2x" and hop 12 with
// node "x" would give the same key.
std::string childKey(std::string_view dir, int hop, std::string_view node) {
  return std::string(dir) + '\n' + std::to_string(hop) + '\n' + std::string(node);
}

// Ownership flows ("tit") carry no movement of money, so the counts, sums and tables skip them
// through this test.
bool isFin(const MfFlow& f) { return f.dir != "tit"; }

std::string moneyOr(std::optional<double> v, std::string_view none) {
  return v ? fmtMoney(v) : std::string(none);
}

// First and last date of a link, each standing in for the other when one is missing. The results
// are thus both filled or both empty, and a link with a single date is treated as lasting that one
// day.
std::pair<std::string, std::string> firstLast(const Link& l) {
  const auto [d1, d2] = linkDates(l);
  return {d1 ? *d1 : d2.value_or(""), d2 ? *d2 : d1.value_or("")};
}

// The time notes of a child flow against the flow it continues.
void timeNotes(Ctx& c, MfFlow& child, const MfFlow& parent, const std::string& number) {
  // Works on the two flows' date ranges and can add up to two kinds of note: too long an interval
  // between them, or an order in time that contradicts the path. A flow without dates gets
  // neither.
  const auto [cFirst, cLast] = firstLast(*child.l);
  const auto [pFirst, pLast] = firstLast(*parent.l);
  const bool out = child.dir == "out";
  const std::string tail = " A distância temporal não sustenta, por si, que se trate dos mesmos recursos.";
  const std::string seq = "; a sequência temporal não sustenta, por si, que se trate dos mesmos recursos.";
  // Which flow comes first in time depends on the direction. Going "out", the child continues the
  // parent, so the interval runs from the parent's end to the child's start; going "in", the child
  // feeds the parent, so it runs from the child's end to the parent's start.
  const std::string& early = out ? pLast : cLast;
  const std::string& late = out ? cFirst : pFirst;
  const auto a = isoDays(early), b = isoDays(late);
  if (a && b) {
    const long long days = *b - *a;
    // The limit itself still passes. With a limit of 30, a parent ending 2025-01-10 and an
    // outgoing child starting 2025-02-20 are 41 days apart and get the note; a child starting
    // 2025-02-09, exactly 30 days later, doesn't. Overlapping ranges give a negative number.
    if (static_cast<double>(days) > c.gap) {
      child.gapDays = days;
      c.notes.push_back(
          number + ": há intervalo de cerca de " + fmtNum(static_cast<double>(days)) + " dias entre " +
          (out ? "o fim do fluxo anterior do caminho (" + fmtDate(pLast) + ") e o início deste repasse (" +
                     fmtDate(cFirst) + ")."
               : "o fim desta remessa (" + fmtDate(cLast) + ") e o início do fluxo seguinte do caminho (" +
                     fmtDate(pFirst) + ").") +
          tail);
    }
  }
  // ISO dates sort as text, so plain string comparison is enough. The note needs the whole
  // outgoing flow to end before the parent begins; ranges that touch or overlap leave the order
  // open and stay without a note.
  if (out && !cLast.empty() && !pFirst.empty() && cLast < pFirst) {
    c.notes.push_back(number + ": o repasse de " + mfEntTxt(child.from) + " para " + mfEntTxt(child.to) + " (até " +
                      fmtDate(cLast) + ") é anterior à entrada que o antecede no caminho (desde " + fmtDate(pFirst) +
                      ")" + seq);
  }
  // The mirror case: money said to feed the next flow starts leaving only after that flow has
  // ended.
  if (!out && !cFirst.empty() && !pLast.empty() && cFirst > pLast) {
    c.notes.push_back(number + ": a remessa de " + mfEntTxt(child.from) + " para " + mfEntTxt(child.to) + " (desde " +
                      fmtDate(cFirst) + ") é posterior ao fluxo que a sucede no caminho (até " + fmtDate(pLast) +
                      ")" + seq);
  }
}

// The branches below `node`, numbered from `first`; returns how many.
std::size_t walk(Ctx& c, std::string& out, const std::string& node, std::string_view dir, int h,
                 const std::string& prefix, MfFlow* parent, IdSet& seen, std::size_t first = 1) {
  // Looks up the flows of this direction and hop at `node`, writes one paragraph for each, then
  // descends into the entity at its other end with the hop raised by one. Text is appended to
  // `out`, notes go to the Ctx, and `seen` is shared by the whole recursion.
  const auto it = c.children.find(childKey(dir, h, node));
  if (it == c.children.end()) return 0;
  // A copy, so that sorting leaves the index in path order for the other readers.
  std::vector<std::size_t> kids = it->second;
  // Largest value first, whatever the sign; flows of equal value keep the order of the path, so
  // the numbering is the same from one run to the next.
  std::stable_sort(kids.begin(), kids.end(),
                   [&](std::size_t x, std::size_t y) { return absOr0(c.flows[x].v) > absOr0(c.flows[y].v); });
  const bool in = dir == "in";
  const int maxHop = c.M.opt.mf.hops;
  std::size_t i = first;
  for (const std::size_t k : kids) {
    // A reference, because timeNotes stores gapDays in the flow itself.
    MfFlow& f = c.flows[k];
    // Numbers grow by one level per hop: prefix "E" gives "E1", whose own branches get prefix
    // "E1." and become "E1.1", "E1.2" and so on.
    const std::string number = prefix + std::to_string(i++);
    // The end away from `node`: the sender when going back to the origins, the receiver when going
    // forward. It's the entity the walk goes on from.
    const std::string far = in ? f.from : f.to;
    if (h == 1)
      out += rpH2("Ramo " + number + " — " + (in ? "origem" : "destino") + " de 1º nível: " + mfEntTxt(far) + " (" +
                  moneyOr(f.v, "sem valor") + ")");
    WOpt flowP = kRpBody;
    flowP.firstLine = 0;
    flowP.after = 100;
    out += rpBody(rpRun(number + ". ", {.b = true, .sz = 24}) +
                      rpRun(mfFlowSentenceR(f, mfFlowSource(*f.l), c.rels)),
                  flowP);
    // First-hop flows have no parent, as nothing on the path precedes them, and so get no time
    // notes. This call has to come before the gapDays test, which prints what it sets.
    if (parent) timeNotes(c, f, *parent, number);
    if (f.gapDays)
      out += rpBody(rpRun("Observação: intervalo de cerca de " + fmtNum(static_cast<double>(*f.gapDays)) +
                              " dias em relação ao fluxo anterior do caminho, acima do limite de " + fmtNum(c.gap) +
                              " dias adotado neste relatório; a continuidade dos recursos é hipótese frágil, a "
                              "critério de Vossa Excelência.",
                          {.i = true, .sz = 24}));
    // From the second hop on, reaching a target means the money has come back. At the first hop a
    // flow between two targets is simply part of the starting picture and isn't remarked on.
    if (c.seeds.count(far) && h > 1)
      out += rpBody(rpRun("Observação: este fluxo retorna a um alvo da análise (possível circularidade — hipótese a "
                          "verificar).",
                          {.i = true, .sz = 24}));
    // The flow has already been written at this point; what stops is the descent. An entity
    // already expanded isn't expanded again, which keeps a cycle such as A to B to A from
    // recursing forever and keeps the same branches from being told twice.
    if (seen.count(far) || h >= maxHop) continue;
    // Marked before the recursive call, so that a deeper flow leading back here finds it.
    seen.insert(far);
    const std::string sub = number + ".";
    std::size_t n = walk(c, out, far, dir, h + 1, sub, &f, seen);
    // The far entity's own accounts continue its numbering.
    if (const auto t = c.tit.find(far); t != c.tit.end()) {
      // The ownership index files a link under both ends, so the account is whichever end isn't
      // `far`.
      for (const std::size_t a : t->second) {
        const MfFlow& own = c.flows[a];
        const std::string& acct = own.from == far ? own.to : own.from;
        if (seen.count(acct)) continue;
        seen.insert(acct);
        // `n` counts the branches written so far below this flow, and numbering resumes at n + 1.
        // If the entity had two branches, "E1.1" and "E1.2", its first account starts at "E1.3".
        n += walk(c, out, acct, dir, h + 1, sub, &f, seen, n + 1);
      }
    }
  }
  // The number of branches at this level alone, which is what the caller needs to continue the
  // numbering; deeper ones are counted in their own calls.
  return i - first;
}

// Takes the Ctx by non-const reference because the walk records gapDays and time notes in it.
std::string targetsPart(Ctx& c) {
  std::string out = rpH1("4. PERCURSO DOS RECURSOS");
  std::size_t s = 0;
  for (const auto& id : c.M.seeds) {
    // A skipped target uses up no number, since `s` is raised only for those that are written.
    if (!E(id)) continue;
    out += rpH2("4." + std::to_string(++s) + " Alvo: " + mfEntTxt(id));
    // The target comes first and its accounts follow in index order. That order decides the branch
    // prefixes further down, so it shouldn't be changed between the two uses.
    std::vector<std::string> starts{id}, accts;
    if (const auto t = c.tit.find(id); t != c.tit.end()) {
      for (const std::size_t a : t->second) {
        const MfFlow& own = c.flows[a];
        const std::string& acct = own.from == id ? own.to : own.from;
        // Several ownership links may name the same account; a repeated start would count its
        // flows twice in the sum below.
        if (std::find(starts.begin(), starts.end(), acct) != starts.end()) continue;
        starts.push_back(acct);
        accts.push_back(mfEntTxt(acct));
      }
    }
    if (!accts.empty()) out += rpBodyText("Contas vinculadas ao alvo por titularidade: " + joined(accts, "; ") + ".");
    for (const std::string_view dir : {"in", "out"}) {
      const bool in = dir == "in";
      // A path traced in one direction skips the other altogether. Otherwise the report would
      // state that there are no flows on a side that wasn't examined.
      if (c.M.opt.mf.dir == (in ? "out" : "in")) continue;
      WOpt lead = kRpBody;
      lead.firstLine = 0;
      lead.keepNext = true;
      lead.before = 120;
      out += rpBody(rpRun(in ? "De onde vieram os recursos" : "Para onde foram os recursos",
                          {.b = true, .color = in ? "2B8A3E" : "C0501F", .sz = 24}),
                    lead);
      std::size_t n = 0;
      double sum = 0;
      // Totals are taken before walking because the summary sentence precedes the branches. The
      // starts are distinct and a flow is filed under one receiver or one sender, so none is added
      // twice.
      for (const auto& st : starts) {
        if (const auto it = c.children.find(childKey(dir, 1, st)); it != c.children.end()) {
          n += it->second.size();
          for (const std::size_t k : it->second) sum += absOr0(c.flows[k].v);
        }
      }
      if (!n) {
        out += rpBodyText(in ? "Não há registro de fluxo de entrada com sentido e valor para este alvo."
                             : "Não há registro de fluxo de saída com sentido e valor para este alvo.");
        continue;
      }
      out += rpBodyText("Há " + num(n) + (in ? " origem(ns)" : " destino(s)") + " de 1º nível, que somam " +
                        fmtMoney(sum) + ".");
      // Starts anew for each target and direction, with all starting points already in it: a
      // branch that leads back to the target or its accounts is told but not expanded.
      IdSet seen;
      for (const auto& st : starts) seen.insert(st);
      const std::string letter = in ? "E" : "S";
      for (std::size_t k = 0; k < starts.size(); ++k) {
        // With a single start the branches are "E1", "E2". With accounts, the start's position
        // comes first: "E1.1" is the target's own first branch and "E2.1" the first of its first
        // account.
        const std::string prefix = starts.size() > 1 ? letter + std::to_string(k + 1) + "." : letter;
        walk(c, out, starts[k], dir, 1, prefix, nullptr, seen);
      }
    }
  }
  return out;
}

// Callers pass the position in `ops` plus one. Parts 5 and 6 both name operations this way, so
// they must be given the same vector in the same order for the references to match.
std::string opName(std::size_t i) { return "O" + pad2(static_cast<int>(i)); }

std::string opsPart(const std::vector<MfOp>& ops) {
  std::string out = rpH1("5. OPERAÇÕES REGISTRADAS, EM ORDEM CRONOLÓGICA");
  std::vector<std::vector<WCell>> rows;
  // The table stops at kMfOpsMax rows; the note under it then says how many of the total are
  // shown.
  const std::size_t shown = std::min(ops.size(), kMfOpsMax);
  rows.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    const MfOp& o = ops[i];
    std::string date = o.d1.empty() ? std::string() : fmtDate(o.d1);
    // The second date is added only when it differs from the first, so an operation of one day
    // shows one date.
    if (!o.d2.empty() && o.d2 != o.d1) date += " a " + fmtDate(o.d2);
    // The asterisk refers to the note under the table: these two precisions mean the source gives
    // a period and not the day.
    if (o.dp == "com" || o.dp == "trecho") date += " *";
    auto party = [](const std::string& id, const std::string& role) {
      return mfEntTxt(id) + (role.empty() ? "" : " — " + role);
    };
    std::string value = fmtMoney(o.v);
    // A known count is shown. Without one, an operation from the RIF says so outright, while one
    // from another source gets the bare value.
    if (o.n) {
      value += " (" + fmtNum(*o.n) + " lanç.)";
    } else if (o.rif) {
      value += " (qtde não inf.)";
    }
    std::vector<std::string> codes;
    for (const Oco* x : o.ocos) codes.push_back(ocoCode(*x));
    rows.push_back({opName(i + 1) + " / " + o.hop, date, party(o.from, o.roleFrom), party(o.to, o.roleTo),
                    {value, true}, joinNonEmpty({o.ins, o.cd}, " · "), codes.empty() ? "—" : joined(codes, ", "),
                    o.src});
  }
  // Headings and widths follow the order of the cells pushed above. The widths add up to 9071, as
  // in the report's other tables, so widening one column means narrowing another to keep the
  // tables aligned.
  out += wTable({"Nº / salto", "Data / período", "Remetente (papel no RIF)", "Beneficiário (papel no RIF)", "Valor",
                 "Meio · déb./créd.", "Ocorr.", "Fonte"},
                rows, {700, 1000, 1850, 1850, 1050, 900, 700, 1021}, 15);
  std::string note =
      "* período, pois a fonte não informa o dia da operação. Remetente = quem enviou o valor; beneficiário = quem o "
      "recebeu. Entre parênteses, o papel da pessoa no RIF (tabela Envolvidos) no mesmo indexador. Débito/crédito "
      "refere-se à conta do titular da comunicação. E/S = entrada/saída e número do salto. Ocorr. = ocorrências da "
      "comunicação de origem, descritas no item 6.";
  if (ops.size() > kMfOpsMax) note += " Exibidas " + num(kMfOpsMax) + " de " + num(ops.size()) + " operações.";
  return out + rpNote(note);
}

std::string ocosPart(const Ctx& c, const std::vector<MfOp>& ops) {
  std::string out = rpH1("6. OCORRÊNCIAS COMUNICADAS");
  // One communication behind the path. `rec` can be null when its record isn't found, hence the
  // tests on it below.
  struct Group {
    std::string key;
    const RifCom* rec = nullptr;
    double sum = 0;
  };
  std::vector<Group> groups;
  // Holds positions in `groups` rather than pointers, because the vector moves its elements as it
  // grows.
  std::unordered_map<std::string, std::size_t> at;
  for (const MfFlow& f : c.flows) {
    if (!isFin(f)) continue;
    for (const TxLine* t : LTX(*f.l)) {
      // Lines without a communication key have no occurrences to tell and are left out, so the
      // sums cover only lines tied to a communication.
      const auto key = txKey(*t);
      if (!key) continue;
      auto [it, added] = at.emplace(*key, groups.size());
      if (added) groups.push_back({*key, rifIdxInfo(*t)});
      groups[it->second].sum += t->v;
    }
  }
  // Two different gaps get two different texts: no line comes from a communication at all, or the
  // communications are known but carry no occurrences. In both cases the part ends here, without
  // the legal explanation or the summary table.
  if (groups.empty())
    return out + rpBodyText("Os fluxos do caminho não provêm de comunicações do RIF importadas nesta versão do "
                            "aplicativo; não há ocorrências a relacionar.");
  if (std::none_of(groups.begin(), groups.end(), [](const Group& g) { return g.rec && !g.rec->ocos.empty(); }))
    return out + rpBodyText("As comunicações que sustentam o caminho não trazem ocorrências registradas no projeto. Se "
                            "o RIF foi importado antes da versão 1.7 do aplicativo, reimporte-o em um projeto novo, "
                            "com o arquivo Ocorrencias.csv, para que as ocorrências sejam vinculadas às transações.");
  out += rpBodyText(
      "As ocorrências são o enquadramento atribuído pela instituição comunicante às operações, segundo as normas de "
      "prevenção à lavagem de dinheiro que a regem (por exemplo, a Carta-Circular BCB n.º 4.001/2020, indicada no "
      "próprio RIF). Indicam, em tese, sinais de alerta e não constituem, por si, prova da origem ilícita dos "
      "recursos, da ocultação ou da dissimulação; sua relevância para eventual enquadramento na Lei 9.613/1998 fica "
      "à apreciação de Vossa Excelência, em conjunto com as demais provas.");
  // Communications that weigh most on the path come first; equal sums keep the order in which the
  // flows brought them up.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) { return x.sum > y.sum; });
  // Occurrence id -> (text, code, communications listing it), first seen first.
  std::vector<std::string> ocoOrder;
  std::unordered_map<std::string, std::pair<const Oco*, std::size_t>> ocoN;
  WOpt plain = kRpBody;
  plain.firstLine = 0;
  for (const Group& g : groups) {
    const std::string com = g.rec ? comText(*g.rec, "com") : std::string();
    std::string head = "RIF " + g.key;
    // Splits the key for reading: "123/4" becomes "RIF 123, indexador 4". A key without a slash is
    // shown as it is.
    if (const std::size_t slash = head.find('/'); slash != std::string::npos) head.replace(slash, 1, ", indexador ");
    if (!com.empty()) head += " — comunicação " + com;
    out += rpH2(head);
    const std::string comunicante = g.rec ? comText(*g.rec, "comunicante") : std::string();
    const std::string per = g.rec ? comText(*g.rec, "per") : std::string();
    const std::string tit = g.rec ? comText(*g.rec, "tit") : std::string();
    std::string text = "Comunicante: " + (comunicante.empty() ? "não informado" : comunicante) + "; titular: " +
                       (E(tit) ? mfEntTxt(tit) : "titular não identificado") +
                       "; período comunicado: " + (per.empty() ? "não informado" : per);
    const auto cred = g.rec ? comNum(*g.rec, "cred") : std::nullopt;
    const auto deb = g.rec ? comNum(*g.rec, "deb") : std::nullopt;
    // If just one of the two amounts is known, the other is printed as zero; with neither, the
    // sentence is left out.
    if (cred || deb)
      text += "; crédito comunicado " + fmtMoney(cred.value_or(0)) + ", débito comunicado " + fmtMoney(deb.value_or(0));
    std::vector<std::string> names[3];
    double sums[3] = {0, 0, 0};
    // Walks all operations for each communication, as the name of an operation comes from its
    // position in `ops`, not from anything stored in it.
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (ops[i].key != g.key) continue;
      // The index selects the matching entry of `labels`: 0 credit, 1 debit, 2 for an empty or
      // different text. The comparison is with the exact accented words.
      const int side = ops[i].cd == "crédito" ? 0 : ops[i].cd == "débito" ? 1 : 2;
      names[side].push_back(opName(i + 1));
      sums[side] += ops[i].v;
    }
    std::vector<std::string> parts;
    const char* labels[3] = {"créditos na conta do titular: ", "débitos na conta do titular: ", "outras: "};
    for (int s = 0; s < 3; ++s)
      if (!names[s].empty()) parts.push_back(labels[s] + joined(names[s], ", ") + " (" + fmtMoney(sums[s]) + ")");
    text += ". Operações deste relatório baseadas nesta comunicação — " + (parts.empty() ? "—" : joined(parts, "; ")) +
            ".";
    out += rpBody(rpRun(text), plain);
    // The heading and sums are still given when a communication has no occurrences, so the reader
    // sees that it was considered.
    if (!g.rec || g.rec->ocos.empty()) {
      out += rpBody(rpRun("Sem ocorrências registradas para este indexador.", {.i = true, .sz = 24}), plain);
      continue;
    }
    for (const Oco& o : g.rec->ocos) {
      out += rpBullet(o.id + " — " + o.t);
      // emplace leaves an existing entry alone, so the text shown in the summary is that of the
      // first communication listing the id; later ones just raise the count.
      auto [it, added] = ocoN.emplace(o.id, std::pair{&o, 0});
      if (added) ocoOrder.push_back(o.id);
      ++it->second.second;
    }
  }
  // Most frequent first. Every id in ocoOrder was added together with its entry in ocoN, so
  // operator[] finds it and doesn't create an empty one with a null pointer.
  std::stable_sort(ocoOrder.begin(), ocoOrder.end(),
                   [&](const std::string& x, const std::string& y) { return ocoN[x].second > ocoN[y].second; });
  std::vector<std::vector<WCell>> rows;
  for (const auto& id : ocoOrder) {
    const auto& [o, n] = ocoN[id];
    rows.push_back({ocoCode(*o) + " (" + id + ")", ocoSummary(o->t), num(n)});
  }
  out += rpH2("Síntese das ocorrências no caminho");
  return out + wTable({"Código", "Ocorrência (resumo)", "Comunicações"}, rows, {1400, 6571, 1100}, 16);
}

std::string hopsPart(const Ctx& c) {
  // Incoming hops are stored as negative keys, so the ordered map yields -2, -1, 1, 2: from the
  // farthest origin, through the flows next to the target, to the farthest destination. The sign
  // is turned back into "Entrada" or "Saída" below.
  std::map<int, std::pair<std::size_t, double>> byHop;
  for (const MfFlow& f : c.flows) {
    if (!isFin(f)) continue;
    auto& [n, sum] = byHop[f.dir == "in" ? -f.hop : f.hop];
    ++n;
    sum += absOr0(f.v);
  }
  std::vector<std::vector<WCell>> rows;
  for (const auto& [h, ns] : byHop)
    rows.push_back({h < 0 ? "Entrada" : "Saída", std::to_string(std::abs(h)) + "º", num(ns.first),
                    {fmtMoney(ns.second), true}});
  return rpH1("7. SÍNTESE POR SALTO") +
         wTable({"Sentido", "Salto", "Fluxos", "Soma dos valores"}, rows, {2400, 1400, 1400, 3871}, 18) +
         rpNote("As somas de saltos diferentes não devem ser acumuladas: os mesmos recursos podem aparecer em mais de "
                "um salto, e valores de saltos posteriores podem ter outras origens.");
}

// Each block adds an item only if it has something to report, so the list holds no points with
// zero counts. The order of the blocks is the order of the bullets.
std::string attentionPart(const Ctx& c) {
  std::vector<std::string> items;
  {
    std::vector<std::string> conc;
    // Stops at ten names, to keep the item readable.
    for (const auto& [id, n] : c.M.conc)
      if (E(id) && conc.size() < 10) conc.push_back(mfEntTxt(id) + " — " + std::to_string(n) + " entradas");
    if (!conc.empty())
      items.push_back("Pontos de concentração (entidades que recebem de 3 ou mais fontes no caminho): " +
                      joined(conc, "; ") +
                      ". Podem indicar conta concentradora ou de passagem, hipótese que depende da análise da "
                      "permanência dos recursos e da atividade econômica do titular.");
  }
  // The lines of all financial flows, gathered once; the counts of lines without a day or means
  // below are given out of this total.
  std::vector<const TxLine*> lines;
  std::size_t dups = 0, weak = 0;
  std::vector<std::string> dupTxt;
  for (const MfFlow& f : c.flows) {
    if (!isFin(f)) continue;
    for (const TxLine* t : LTX(*f.l)) lines.push_back(t);
    // The grades that don't support a conclusion alone. This runs before the `continue` below, so
    // flows without double counting are included.
    weak += f.l->g == "poss" || f.l->g == "pend" || f.l->g == "coinc";
    const auto d = dupCom(*f.l);
    if (!d) continue;
    // The counter goes on past eight while the details stop, so the sentence gives the full number
    // and lists the first eight.
    if (++dups > 8) continue;
    std::vector<std::string> per;
    // Keeps what follows the last slash: "123/4" gives "idx 4". Without a slash rfind returns
    // npos, npos + 1 wraps to 0 and the whole key is shown.
    for (const auto& [k, v] : d->per) per.push_back("idx " + k.substr(k.rfind('/') + 1) + ": " + fmtMoney(v));
    dupTxt.push_back(mfEntTxt(f.from) + " → " + mfEntTxt(f.to) + " (" + joined(per, "; ") + ")");
  }
  if (dups)
    items.push_back(num(dups) +
                    " fluxo(s) somam comunicações dos dois lados da mesma operação (débito numa comunicação, crédito "
                    "noutra), com possível dupla contagem: " +
                    joined(dupTxt, "; ") + ". Antes de usar os totais, confira se as comunicações descrevem as mesmas "
                                           "operações.");
  std::size_t back = 0;
  // Counts just the links that can still be found, since the path may name some that were deleted
  // after it was traced.
  for (const auto& id : c.M.back) back += Lk(id) != nullptr;
  if (back)
    items.push_back(num(back) + " fluxo(s) retornam a um alvo da análise (possível circularidade), hipótese a verificar "
                                "com extratos e datas exatas.");
  std::size_t undated = 0, noIns = 0;
  std::vector<std::string> ocoOrder;
  // The communications are held in a set, so an occurrence met in ten lines of one communication
  // still counts as one.
  std::unordered_map<std::string, std::pair<const Oco*, IdSet>> ocoKeys;
  for (const TxLine* t : lines) {
    undated += t->dp == "com" || t->dp == "trecho";
    noIns += txIns(*t).empty();
    const auto key = txKey(*t);
    if (!key) continue;
    for (const Oco& o : txOcos(*t)) {
      auto [it, added] = ocoKeys.emplace(o.id, std::pair{&o, IdSet{}});
      if (added) ocoOrder.push_back(o.id);
      it->second.second.insert(*key);
    }
  }
  if (undated)
    items.push_back(num(undated) + " de " + num(lines.size()) +
                    " lançamento(s) não têm o dia da operação na fonte (consta só o período); a ordem temporal entre "
                    "os saltos permanece em aberto.");
  if (noIns)
    items.push_back(num(noIns) + " de " + num(lines.size()) +
                    " lançamento(s) não informam o meio (PIX, TED, depósito etc.).");
  // An occurrence found in a single communication shows no repetition, so it is dropped before
  // sorting.
  std::erase_if(ocoOrder, [&](const std::string& id) { return ocoKeys[id].second.size() < 2; });
  std::stable_sort(ocoOrder.begin(), ocoOrder.end(), [&](const std::string& x, const std::string& y) {
    return ocoKeys[x].second.size() > ocoKeys[y].second.size();
  });
  if (!ocoOrder.empty()) {
    std::vector<std::string> rep;
    for (std::size_t i = 0; i < ocoOrder.size() && i < 6; ++i) {
      const auto& [o, keys] = ocoKeys[ocoOrder[i]];
      rep.push_back(ocoCode(*o) + " (" + o->id + ") em " + num(keys.size()) + " comunicações");
    }
    items.push_back("Ocorrências repetidas em mais de uma comunicação do caminho: " + joined(rep, "; ") +
                    ". A convergência de enquadramentos de diferentes comunicantes é elemento a ser considerado por "
                    "Vossa Excelência, sem valor conclusivo isolado.");
  }
  {
    std::vector<std::string> rels;
    IdSet done;
    for (const Link& l : S.P->links) {
      // Partner and attorney links with lines of their own are money flows and are told as such;
      // this item is about the bare relation between two different entities of the path.
      if ((l.k != "socio" && l.k != "procurador") || !l.tx.empty() || l.a == l.b) continue;
      if (!c.M.E.count(l.a) || !c.M.E.count(l.b) || !E(l.a) || !E(l.b)) continue;
      // Ordering the ends makes the pair independent of the link's direction: a link from X to Y
      // and one from Y to X of the same kind share a key, and the second is skipped.
      const std::string key = (l.a < l.b ? l.a + '\n' + l.b : l.b + '\n' + l.a) + '\n' + l.k;
      if (!done.insert(key)) continue;
      const auto s = mfRels(c.rels, l.a, l.b);
      // One sentence per pair is enough here. The search avoids a repeat when the pair is linked
      // in both kinds and mfRels starts with the same sentence twice.
      if (!s.empty() && std::find(rels.begin(), rels.end(), s.front()) == rels.end()) rels.push_back(s.front());
    }
    if (!rels.empty())
      items.push_back("Relações societárias ou de representação entre pessoas do caminho, registradas no RIF: " +
                      joined(rels, "; ") +
                      ". Remessas entre sócio e empresa podem ter explicação lícita (aporte, retirada, pró-labore), a "
                      "verificar.");
  }
  // Empty unless targetsPart has already run on this Ctx.
  for (const auto& n : c.notes) items.push_back(n);
  if (weak)
    items.push_back(num(weak) + " fluxo(s) com grau Possível, Pendente ou Coincidência insuficiente, que não sustentam "
                                "conclusão sem confirmação.");
  // Zero stands for no limit, in which case nothing was omitted and there is nothing to warn
  // about.
  if (c.M.opt.mf.topK)
    items.push_back("A análise considerou somente os " + std::to_string(c.M.opt.mf.topK) +
                    " maiores fluxos por entidade em cada salto; os demais foram omitidos por legibilidade.");
  if (items.empty()) items.push_back("Nenhum ponto adicional identificado.");
  std::string out = rpH1("8. PONTOS DE ATENÇÃO");
  for (const auto& i : items) out += rpBullet(i);
  return out;
}

// Roles and relations of one person of the table.
std::string personRoles(const Ctx& c, const std::string& id, const std::vector<std::string>& keys,
                        const std::unordered_map<std::string, std::vector<const Link*>>& relsAt) {
  // Roles come first from the given communications, then from the entity's own field, then a dash.
  // The caller must pass an id that E finds, as the result is used without a test.
  std::string roles = mfRoleTxt(id, keys);
  if (roles.empty()) roles = E(id)->f.get("papelRif");
  if (roles.empty()) roles = "—";
  std::vector<std::string> parts{roles};
  if (const auto it = relsAt.find(id); it != relsAt.end()) {
    for (const Link* l : it->second) {
      const bool socio = l->k == "socio";
      // A partner link may be stored from either end. If `a` is a company and `b` isn't, `b` is
      // taken as the partner. With company C1 as `a` and person P1 as `b`, P1's row reads
      // "sócio(a) de P1's company code", here C1, and C1's row "tem como sócio(a) P1". Attorney
      // links are read as stored.
      const bool swap = socio && E(l->a)->t == "empresa" && E(l->b)->t != "empresa";
      const std::string& person = swap ? l->b : l->a;
      const std::string& other = person == l->a ? l->b : l->a;
      const std::string& far = id == l->a ? l->b : l->a;
      // Relations leading out of the path are left out, as the reader would find no row or flow
      // for that entity.
      if (!c.M.E.count(far) || !E(far)) continue;
      const std::string word = socio ? "sócio(a)" : "procurador(a)";
      std::string s = person == id ? word + " de " + E(other)->code : "tem como " + word + " " + E(person)->code;
      if (std::find(parts.begin(), parts.end(), s) == parts.end()) parts.push_back(std::move(s));
    }
  }
  return joined(parts, "; ");
}

std::string personsPart(const Ctx& c) {
  std::string out = rpH1("9. QUADRO DE VÍNCULOS");
  WOpt lead = kRpBody;
  lead.keepNext = true;
  out += rpBody(
      rpRun("A escala adotada é: Confirmado (fonte verificável e independente); Provável (indícios convergentes, sem "
            "confirmação documental plena); Possível (hipótese plausível, com base limitada); Pendente de confirmação "
            "(depende de diligência ou fonte adicional); Coincidência insuficiente (não sustenta vínculo). O vínculo "
            "com o fluxo financeiro é aferido pelos registros; o vínculo com o fato investigado não decorre, por si, da "
            "titularidade ou do recebimento de valores e fica registrado como pendente, cabendo sua avaliação a Vossa "
            "Excelência à luz das demais provas."),
      lead);
  // Partner and attorney links by end, in store order.
  std::unordered_map<std::string, std::vector<const Link*>> relsAt;
  // Both ends are checked here because personRoles uses them without testing. The pointers stay
  // valid as long as the project's links aren't added to or removed.
  for (const Link& l : S.P->links) {
    if ((l.k != "socio" && l.k != "procurador") || !l.tx.empty() || l.a == l.b || !E(l.a) || !E(l.b)) continue;
    relsAt[l.a].push_back(&l);
    relsAt[l.b].push_back(&l);
  }
  std::unordered_map<std::string, std::vector<const MfFlow*>> at;
  for (const MfFlow& f : c.flows) {
    if (!isFin(f)) continue;
    at[f.from].push_back(&f);
    // A flow from an entity to itself is listed once, so its lines aren't doubled, yet it still
    // counts on both the sending and the receiving side below.
    if (f.to != f.from) at[f.to].push_back(&f);
  }
  // Strongest grade first. An id not in the list ranks after the last one, so a known grade is
  // preferred to it.
  constexpr std::array<std::string_view, 5> kStrength{"conf", "prov", "poss", "pend", "coinc"};
  auto rank = [&](std::string_view g) {
    return static_cast<std::size_t>(std::find(kStrength.begin(), kStrength.end(), g) - kStrength.begin());
  };
  std::vector<std::vector<WCell>> rows;
  for (const auto& id : c.M.E) {
    const Entity* e = E(id);
    const auto it = at.find(id);
    // Accounts get no row, and neither do entities that take part through ownership links alone,
    // since they sent and received nothing. Past this test the list of flows has at least one
    // entry, so `best` is set by the loop.
    if (!e || e->t == "conta" || it == at.end()) continue;
    std::size_t nOut = 0, nIn = 0;
    double sOut = 0, sIn = 0;
    std::vector<const TxLine*> lines;
    std::vector<std::string> keys, dates;
    const MfFlow* best = nullptr;
    for (const MfFlow* f : it->second) {
      if (f->from == id) ++nOut, sOut += absOr0(f->v);
      if (f->to == id) ++nIn, sIn += absOr0(f->v);
      for (const TxLine* t : LTX(*f->l)) {
        lines.push_back(t);
        if (auto k = txKey(*t); k && std::find(keys.begin(), keys.end(), *k) == keys.end()) keys.push_back(*k);
      }
      // Dates of the links themselves, used for the period only if no flow of this person has
      // lines.
      const auto [d1, d2] = linkDates(*f->l);
      if (d1) dates.push_back(*d1);
      if (d2) dates.push_back(*d2);
      // The row shows the strongest grade among the person's flows; on a tie the first one stays.
      if (!best || rank(f->l->g) < rank(best->l->g)) best = f;
    }
    std::vector<std::string> sides;
    if (nOut) sides.push_back("Remetente em " + num(nOut) + " fluxo(s): " + fmtMoney(sOut));
    if (nIn) sides.push_back("Beneficiário em " + num(nIn) + " fluxo(s): " + fmtMoney(sIn));
    std::string period;
    if (!lines.empty()) {
      period = mfPeriodTxt(lines);
      // The column heading already says it is a period, so the leading words go: "em 01/02/2025"
      // becomes "01/02/2025". A text that begins otherwise, such as "período não informado", is
      // left whole.
      for (const std::string_view lead : {"em ", "entre ", "no período de "})
        if (period.starts_with(lead)) {
          period.erase(0, lead.size());
          break;
        }
    } else if (!dates.empty()) {
      // Sorting ISO text puts the dates in time order, so the ends of the vector are the first and
      // last day.
      std::sort(dates.begin(), dates.end());
      period = fmtDate(dates.front()) + " a " + fmtDate(dates.back());
    } else {
      period = "não informado";
    }
    rows.push_back({mfEntTxt(id) + (c.seeds.count(id) ? " — alvo" : ""), joined(sides, "\n"),
                    personRoles(c, id, keys, relsAt), period,
                    "Fluxo: " + std::string(gradeDef(best->l->g).n) +
                        "\nFato: pendente de confirmação — a critério da Autoridade Policial"});
  }
  return out + wTable({"Pessoa / empresa", "Papel nas transações do caminho", "Papel no RIF",
                       "Período em que transacionou", "Vínculo"},
                      rows, {2100, 2100, 1300, 1500, 2071}, 15);
}

// Sorts the entities of the path into accounts, which the first measure names, and other entities
// that aren't targets, which the last measure counts.
std::string measuresPart(const Ctx& c) {
  std::vector<std::string> accts;
  std::size_t others = 0;
  for (const auto& id : c.M.E) {
    const Entity* e = E(id);
    if (!e) continue;
    if (e->t == "conta") {
      accts.push_back(mfEntTxt(id));
    } else if (!c.seeds.count(id)) {
      ++others;
    }
  }
  WOpt lead = kRpBody;
  lead.keepNext = true;
  std::string out = rpH1("10. PROVIDÊNCIAS SUGERIDAS") +
                    rpBody(rpRun("Submete-se à apreciação de Vossa Excelência, se entender pertinente:"), lead);
  // The size, the number of entries and the bound of the loop below go together; adding a measure
  // means changing all three.
  const std::string items[5] = {
      "Requisição de dados cadastrais (qualificação e endereço) dos titulares das contas e das pessoas do caminho, "
      "junto às instituições envolvidas, com base no art. 2º, § 2º, da Lei 12.830/2013" +
          (accts.empty() ? std::string() : " (contas já identificadas: " + joined(accts, "; ") + ")") + ".",
      "Representação ao Juízo competente, se Vossa Excelência entender presentes os requisitos, pelo afastamento do "
      "sigilo bancário das contas do caminho (LC 105/2001, art. 1º, § 4º), para obtenção de extratos com data, meio e "
      "contraparte de cada lançamento, dossiês de abertura e registros de acesso.",
      "Confronto dos extratos eventualmente obtidos com os valores e períodos aqui descritos, para confirmar ou "
      "afastar a sequência temporal entre entrada e repasse em cada salto.",
      "Avaliação, por Vossa Excelência, da pertinência de medidas assecuratórias sobre eventual saldo (CPP, arts. 125 "
      "a 133), que dependem de ordem judicial.",
      "Pesquisa cadastral e patrimonial das " + num(others) +
          " pessoa(s) e empresa(s) do caminho e verificação de hipóteses lícitas para os fluxos (atividade comercial, "
          "prestação de serviços, empréstimos, operações entre contas do mesmo titular).",
  };
  WOpt p = kRpBody;
  p.firstLine = 0;
  p.after = 90;
  for (int i = 0; i < 5; ++i)
    out += rpBody(rpRun(std::to_string(i + 1) + ". ", {.b = true, .sz = 24}) + rpRun(items[i]), p);
  return out;
}

std::string objectPart(const Ctx& c) {
  const MF& o = c.M.opt.mf;
  std::string text;
  if (!o.com.empty()) {
    // Splits at the last slash: "123/4" gives RIF "123" and index "4". Without a slash both take
    // the whole key.
    const std::size_t slash = o.com.rfind('/');
    const std::string rif = o.com.substr(0, slash), idx = slash == std::string::npos ? o.com : o.com.substr(slash + 1);
    text = "Recorte: somente os lançamentos da comunicação do indexador " + idx + " do RIF nº " + rif;
    // The index of communications may be absent, or may not hold this one; the excerpt is then
    // described by its key alone.
    if (const RifCom* r = S.P->rifIdx ? S.P->rifIdx->find(o.com) : nullptr) {
      const std::string per = comText(*r, "per");
      text += " (comunicação " + comText(*r, "com") + ", " + comText(*r, "comunicante") + ", período " +
              (per.empty() ? "não informado" : per) + ")";
    }
    text += "; valores de outras comunicações não foram somados. ";
  }
  text += "Foi analisado " +
          std::string(o.dir == "out"  ? "para onde foram os recursos (saídas)"
                      : o.dir == "in" ? "de onde vieram os recursos (entradas)"
                                      : "de onde vieram e para onde foram os recursos") +
          ", até " + std::to_string(o.hops) + " salto(s)";
  text += o.topK ? ", considerados os " + std::to_string(o.topK) + " maiores fluxos por entidade em cada salto"
                 : std::string(", considerados todos os fluxos");
  if (o.minVal) text += ", com valor mínimo de " + fmtMoney(o.minVal) + " por fluxo";
  if (o.chrono) text += ", respeitada a ordem das datas";
  if (o.tit) text += ", atravessando a titularidade de contas";
  // The grades the path was traced with, not those ticked now.
  std::vector<std::string> grades;
  // Going through GRADES and testing each id lists the grades in their defined order, not in that
  // of the set.
  for (const GradeDef& g : GRADES)
    if (c.M.opt.grades.count(std::string(g.id))) grades.push_back(std::string(g.n));
  text += ". Graus de vínculo considerados: " + joined(grades, ", ") + ".";
  std::size_t ents = 0, fin = 0, own = 0;
  for (const auto& id : c.M.E) ents += E(id) != nullptr;
  // Adds one to whichever counter the flow belongs to, so the two together make up the number of
  // flows.
  for (const MfFlow& f : c.flows) (isFin(f) ? fin : own) += 1;
  std::string second = "O caminho reúne " + num(ents) + " entidades e " + num(fin) + " fluxo(s) financeiro(s)";
  if (own) second += ", além de " + num(own) + " vínculo(s) de titularidade";
  return rpH1("1. OBJETO E PARÂMETROS") + rpBodyText(text) + rpBodyText(second + ".");
}

}  // namespace

std::string moneyReportBody(const TextMap& rel, PicSize pic) {
  // An empty result tells the caller that there is no project or no path, before either is
  // dereferenced.
  if (!S.P || !S.money) return {};
  const MoneyPath& M = *S.money;
  // Must exist before mfFlows runs, because the flows' values depend on the filter, and must last
  // to the end, since the parts and the list of sources read the lines through it. With no
  // communication chosen, the filter is set to none.
  const TxFScope txf(M.opt.mf.com.empty() ? std::nullopt : std::optional<std::string>(M.opt.mf.com));
  // The values follow the order in which Ctx declares its members; moving or adding a member there
  // means changing this list too.
  Ctx c{M, rel, relGap(rel.get("gap")), mfFlows(M), mfRelIx(), {}, {}, {}, {}};
  for (const auto& id : M.seeds) c.seeds.insert(id);
  for (std::size_t i = 0; i < c.flows.size(); ++i) {
    const MfFlow& f = c.flows[i];
    if (f.dir == "tit") {
      c.tit[f.from].push_back(i);
      if (f.to != f.from) c.tit[f.to].push_back(i);
    } else {
      // Filed under the end the walk arrives from: the receiver for incoming flows, followed back
      // to their senders, and the sender for outgoing ones. Swapping the ends would leave walk
      // without branches.
      c.children[childKey(f.dir, f.hop, f.dir == "in" ? f.to : f.from)].push_back(i);
    }
  }

  std::string out;
  out.reserve(64 * 1024);
  out += wP(wRun("RELATÓRIO DE ANÁLISE FINANCEIRA N.º ", {.b = true, .sz = 26}) +
                (rel.get("num").empty() ? wRun("[número]", {.b = true, .sz = 26, .hl = "yellow"})
                                        : wRun(rel.get("num"), {.b = true, .sz = 26})),
            {.jc = "center", .after = 60});
  out += wP(wRun("Caminho do dinheiro — subsídio à Autoridade Policial", {.i = true, .sz = 22}),
            {.jc = "center", .after = 240});
  // Missing heading fields come out as highlighted placeholders, so the report can be produced
  // early and completed in Word.
  std::string ref = rpVal(rel.get("ip"), "[procedimento a preencher]");
  if (!rel.get("portaria").empty()) ref += rpRun(" (Portaria: " + rel.get("portaria") + ")");
  out += rpKV("Referência", ref);
  out += rpKV("Ordem de Serviço", rpVal(rel.get("os"), "[não informada — a confirmar]"));
  out += rpKV("Natureza", rel.get("natureza").empty() ? rpPh() : rpRun(rel.get("natureza") + ", em tese"));
  out += rpKV("Critério de alerta temporal", rpRun("intervalo superior a " + fmtNum(c.gap) +
                                                   " dias entre fluxos consecutivos do caminho"));
  std::vector<std::string> targets;
  for (const auto& id : M.seeds)
    if (E(id)) targets.push_back(mfEntTxt(id));
  out += rpKV("Alvo(s) da análise", rpRun(joined(targets, "; ")));
  out += rpKV("Fontes", rpRun("dados registrados no projeto \"" + S.P->name + "\" da Corvela v" + VERSION +
                              (S.anon ? " (versão anonimizada)" : "") + ", com a origem indicada em cada fluxo"));
  out += wP(rpRun("EXCELENTÍSSIMO SENHOR DOUTOR DELEGADO DE POLÍCIA,", {.b = true, .sz = 24}),
            {.jc = "left", .before = 280});
  out += rpBodyText(
      "Cumprimento respeitosamente Vossa Excelência e apresento, para sua apreciação, a análise do caminho dos "
      "recursos a partir do(s) alvo(s) indicado(s), conforme segue. O presente relatório descreve registros e aponta "
      "elementos para avaliação; as decisões sobre enquadramento e providências cabem a Vossa Excelência.");
  out += objectPart(c);
  out += rpH1("2. NOTA METODOLÓGICA");
  out += rpBodyText(
      "Os valores, datas e meios são os que constam das fontes registradas. O Relatório de Inteligência Financeira "
      "(RIF), quando utilizado, é produção de inteligência: indica operações comunicadas como atípicas ou suspeitas e "
      "não constitui, por si, prova da origem ilícita dos recursos, de autoria ou de dolo.");
  out += rpBodyText(
      "O encadeamento de saltos mostra por onde os registros permitem seguir; não demonstra, isoladamente, que os "
      "mesmos recursos percorreram todo o trajeto, porque os valores se misturam nas contas intermediárias. Quando a "
      "fonte não informa o dia da operação, indica-se o período; quando não informa o meio, consta \"meio não "
      "informado\". \"Crédito\" e \"débito\" referem-se à conta do titular da comunicação de origem.");
  out += rpH1("3. REPRESENTAÇÃO GRÁFICA");
  out += wPicture(pic, {}, true);
  out += rpNote("Figura 1 — Caminho exibido na análise (representação gráfica de apoio, sem valor probatório "
                "autônomo). Verde: de onde veio; laranja: para onde foi; roxo: titularidade de contas.");
  // Comes before attentionPart because the walk in it collects the time notes printed there.
  out += targetsPart(c);
  // Computed once and given to both parts, so that "O" plus a number means the same operation in
  // the table and in the occurrences.
  const auto ops = mfOps(c.flows);
  out += opsPart(ops);
  out += ocosPart(c, ops);
  out += hopsPart(c);
  out += attentionPart(c);
  out += personsPart(c);
  out += measuresPart(c);
  out += rpClosing(rel);
  // The files behind the figures: the lines a flow counts, or the link
  // itself when it has none.
  std::set<std::string> sources;
  for (const MfFlow& f : c.flows) {
    // The link's own origins count only when it has no lines at all. If it has lines but the
    // filter excludes them, the loop below adds nothing, so the annex leaves out files that the
    // figures don't use.
    if (f.l->tx.empty()) addOrgIds(sources, f.l->org);
    for (const TxLine* t : LTX(*f.l)) addOrgIds(sources, t->org);
  }
  out += custodyAnnex(sources);
  return out;
}

std::vector<ZipEntry> moneyReportParts(const std::string& body, std::string png) {
  // The default size of 24 half-points, or 12 pt, is the one the body paragraphs use.
  return docxPictureParts(body, std::move(png),
                          {.font = "Times New Roman", .sz = 24, .line = 276, .top = 1418, .left = 1701, .footer = 567});
}

std::string moneyReportName() { return exportBase() + "_relatorio_analise_financeira_" + stamp() + ".docx"; }

void buildMoneyDOCX(const TextMap& rel) {
  // Checked here as well as in exportMoneyDOCX, because the path may have gone while the dialog
  // was open.
  if (!S.P || !S.money || S.money->L.empty()) return toast(kNoPath);
  toast("Gerando o relatório…", {}, {}, kMfDocToastMs);
  SvgPic pic = buildSVG(true);
  // The body is written before the picture is rendered: it needs only the picture's size, worked
  // out from the drawing's width and height. Body and name are then captured, so the callback
  // doesn't depend on what S holds when it runs.
  std::string body = moneyReportBody(rel, docxPicSize(pic.W, pic.H, kMfPicW, kMfPicH));
  const std::string name = moneyReportName();
  svgToPNG(std::move(pic.svg), pic.W, pic.H, 2,
           [body = std::move(body), name](std::optional<Png> png, std::string error) {
             if (!png) return exportFailed(error);
             // Building and zipping the parts may throw; the message is shown as a failed export
             // instead of leaving the callback, and the success toast is skipped.
             try {
               std::vector<ZipEntry> parts = moneyReportParts(body, std::move(png->bytes));
               finishDocx(parts);
               download(zipStore(parts), name);
             } catch (const std::exception& e) {
               return exportFailed(e.what());
             }
             toast("Relatório exportado (Word).");
           });
}

void exportMoneyDOCX() {
  if (!S.P || !S.money || S.money->L.empty()) return toast(kNoPath);
  // Shared by the two handlers set below, which outlive this call: the input handler writes what
  // is typed and `go` reads it. The project isn't touched until the user confirms, so cancelling
  // discards the changes.
  auto rel = std::make_shared<TextMap>(readRel(S.P->rel));
  std::string m =
      "<h2>Relatório do caminho do dinheiro</h2><p>Dados do cabeçalho. Campos vazios saem no Word como "
      "<b>[a preencher]</b>, em destaque. Ficam salvos neste projeto.</p><div class=\"mfrel\" "
      "style=\"display:grid;grid-template-columns:1fr 1fr;gap:8px\">";
  for (const RelField& f : REL_FIELDS) {
    // data-b and data-k come back as ev.b and ev.k in the input handler, so "rel" here and there
    // must agree. The stored value is escaped, as it may hold quotes or angle brackets that would
    // break the markup.
    m += "<label class=\"lbl\">" + std::string(f.label) + "<input class=\"field\" id=\"rel_" + std::string(f.k) +
         "\" data-b=\"rel\" data-k=\"" + std::string(f.k) + "\" value=\"" + esc(rel->get(f.k)) + "\"";
    if (!f.ph.empty()) m += " placeholder=\"" + esc(f.ph) + "\"";
    m += "></label>";
  }
  m += "</div><p class=\"fine\">O texto é redigido como subsídio: descreve os registros e submete as providências à "
       "apreciação da Autoridade Policial, a quem cabe decidir.</p><div class=\"mact\"><button class=\"btn\" "
       "data-act=\"dlgNo\">Cancelar</button><button class=\"btn primary\" data-act=\"relGo\">Gerar Word</button></div>";
  auto go = [rel] {
    // The project may have been closed while the dialog was open, and S.P is dereferenced further
    // down.
    if (!S.P) return closeModal();
    TextMap fields;
    // Trimming turns a field of blanks into an empty one, so it gets its placeholder in the report
    // and not an invisible value.
    for (const RelField& f : REL_FIELDS) fields.set(f.k, std::string(trimJs(rel->get(f.k))));
    S.P->rel = relWith(S.P->rel, fields);
    save();
    closeModal();
    // Reads the fields back from the project, so the report is built from what was stored and not
    // from the dialog's working copy.
    buildMoneyDOCX(readRel(S.P->rel));
  };
  modal(m, true, {{"relGo", go}, {"dlgNo", [] { closeModal(); }}});
  S.overlay.input = [rel](const Event& ev) {
    // Input from other controls is ignored, and so is a key that `rel` doesn't already hold.
    if (ev.b == "rel" && rel->find(ev.k)) rel->set(ev.k, ev.value);
  };
}

}  // namespace cv
