/*
 * Turns the stored record of one communication into WordprocessingML paragraphs and tables, as a
 * short card or as a full reorganisation by topic. readRifRec decodes the raw JSON members into a
 * RifRec; rifSection then prints the part heading and calls rifComSection for each chosen RifData.
 * The complete form also splits the free text into sentences, quotes observations and technical
 * traces, and lists the amounts that no earlier topic used, from which a fidelity score is worked
 * out. Person lookups by document go through an index that lives as long as a RifDocScope; S.anon
 * replaces names and quotations throughout.
 */
#include "reports/rifsection.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <boost/regex.hpp>
#include <cmath>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "core/json.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "reports/mftext.hpp"
#include "rif/tables.hpp"
#include "rif/text.hpp"

namespace cv {

namespace {

constexpr std::string_view kNi = "não informado";

// A word character of the patterns' \b: ASCII letters, digits and "_".
template <class C>
bool asciiWord(C c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Whether any of `words` (at most 32) occurs in `up` (with `atWordStart`,
// only where no ASCII letter, digit or "_" precedes it). One pass looks up
// each position's character among the words' first ones, rather than one
// search along the text per word.
bool findsWord(std::string_view up, std::span<const std::string_view> words, bool atWordStart) {
  // Bit k stands for words[k], so 32 bits set the limit on the list. The words must not be empty,
  // because their first character is read here.
  std::array<std::uint32_t, 256> startsWith{};  // per character, the words it starts
  for (std::size_t k = 0; k < words.size(); ++k) startsWith[static_cast<unsigned char>(words[k][0])] |= 1u << k;
  for (std::size_t i = 0; i < up.size(); ++i) {
    std::uint32_t m = startsWith[static_cast<unsigned char>(up[i])];
    if (!m || (atWordStart && i > 0 && asciiWord(up[i - 1]))) continue;
    // Clearing the lowest set bit visits the words that share this first character in list order:
    // for a mask of 0b101 words[0] is compared, then words[2]. Near the end of the text substr
    // gives a shorter piece, which simply compares unequal.
    for (; m; m &= m - 1)
      if (const std::string_view w = words[std::countr_zero(m)]; up.substr(i, w.size()) == w) return true;
  }
  return false;
}

// Observations of the institution, negative findings and registration
// lines, and technical traces, on the upper-cased accent-free text. An IPv4
// address is not the start of an amount ("1.234.567.890,00").
// The words of an observation: any of them anywhere in the sentence. Plain
// substrings, looked for without a pattern: most sentences hold none.
bool hasObservationWord(std::string_view up) {
  // Stems are cut before the ending so that one entry serves several forms: "SUSPEIT" finds
  // SUSPEITA, SUSPEITO and SUSPEITAS. They must stay upper case without accents, like the text
  // they are compared with, and within the 32 words findsWord can hold.
  static constexpr std::string_view kWords[] = {
      "PONTO DE ATEN",     "PONTOS DE ATEN",   "SUSPEIT",         "ATIPIC",
      "FATO RELEVANTE",    "FATOS RELEVANTE",  "INDICIO",         "MOTIVO DA COMUNICA",
      "LEVANTA DUVIDA",    "LEVANTAM DUVIDA",  "INCOMPATIV",      "FRAGMENTAD",
      "ARREDONDAD",        "BENEFICIO DE TERCEIROS",              "SEM FUNDAMENTA",
      "SEM MOTIVACAO",     "SEM JUSTIFICATIVA", "PASSAGEM DE RECURSOS", "CONTA DE PASSAGEM",
      "INCONSISTEN"};
  return findsWord(up, kWords, false);
}
const boost::regex& negRe() {
  // The anchor belongs to the first alternative alone: a registration label counts at the start of
  // the sentence, after optional punctuation and a dash, while the negative findings count
  // wherever they stand. A sentence matching here is no observation even when it holds one of the
  // observation words.
  static const boost::regex r(
      "^\\W*-?\\s*(REGISTRO|RAZAO SOCIAL|NOME FANTASIA|CNPJ|CPF|ATIVIDADE PRINCIPAL)|NAO SINALIZAD|NAO "
      "IDENTIFICAD|SEM RESULTADOS|NAO HA MIDIA|NAO POSSUI");
  return r;
}
const boost::regex& tecRe() {
  static const boost::regex r(
      "\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b(?!,\\d)|\\b[0-9A-F]{1,4}(?::[0-9A-F]{0,4}){3,7}\\b|\\bIPS?\\b|\\bENDERECOS? "
      "IP|\\bLOGINS?\\b|\\bLOGADO|\\bGEOLOCALIZ|\\bLATITUDE|\\bLONGITUDE|\\bDISPOSITIVOS?\\b|\\bDEVICES?\\b|"
      "\\bIMEI\\b|\\bMODELO DO APARELHO|\\bSESSO[EO]S?\\b|\\bSESSAO\\b");
  return r;
}
// The amounts of a text, on its characters: hand-written scans, since a
// pattern tried at each "R$" and number of a long report costs far more than
// the few comparisons each form needs. "\s" here is the white space of the
// "C" locale (a no-break space is none); digits and word characters are
// ASCII.
bool amountSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool amountDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// Gives 0 for a position at or past the end, so callers may ask about the character after a
// separator without checking the length first.
std::size_t digitRun(std::wstring_view w, std::size_t i) {
  std::size_t n = 0;
  while (i + n < w.size() && amountDigit(w[i + n])) ++n;
  return n;
}
// Can return w.size(); whoever reads the character at the result has to test for that.
std::size_t pastSpaces(std::wstring_view w, std::size_t i) {
  while (i < w.size() && amountSpace(w[i])) ++i;
  return i;
}
// "R$" at c, the R upper case or, with `anyCase`, either.
bool realSign(std::wstring_view w, std::size_t c, bool anyCase) {
  return c + 1 < w.size() && (w[c] == L'R' || (anyCase && w[c] == L'r')) && w[c + 1] == L'$';
}
// "milhões", "milhão" or "mil" at i (any case, with or without the accent):
// its length, 0 when none; with `whole`, only when no word character follows.
std::size_t thousandWord(std::wstring_view w, std::size_t i, bool whole) {
  // `lower` has to be plain ASCII small letters, since the capital is found by subtracting the
  // fixed distance between "a" and "A". The accented letters are therefore matched apart, by
  // oneOf.
  const auto letters = [&](std::size_t at, std::wstring_view lower) {
    if (at + lower.size() > w.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k)
      if (w[at + k] != lower[k] && w[at + k] != lower[k] - (L'a' - L'A')) return false;
    return true;
  };
  const auto oneOf = [&](std::size_t at, std::wstring_view set) {
    return at < w.size() && set.find(w[at]) != std::wstring_view::npos;
  };
  std::size_t n = 0;
  // The long words are tried before "mil", which begins both of them; the other way round,
  // "milhões" would yield 3 and leave "hões" outside the amount.
  if (letters(i, L"milh") && oneOf(i + 4, L"Oo\u00D5\u00F5") && letters(i + 5, L"es")) n = 7;
  else if (letters(i, L"milh") && oneOf(i + 4, L"Aa\u00C3\u00E3") && letters(i + 5, L"o")) n = 6;
  else if (letters(i, L"mil")) n = 3;
  // Rejects a "mil" that merely begins another word: in "5 milhas" the "h" follows, so the result
  // is 0. An accented letter isn't a word character here and doesn't block the match.
  if (whole && n && i + n < w.size() && asciiWord(w[i + n])) return 0;
  return n;
}

// The length of a leftover amount starting at c, 0 when none. After "R$"
// (either case) and white space, the first of: comma thousands and a point
// decimal ("R$ 1,234.56"); up to three digits, optionally a point or comma
// and up to three more, then mil, milhões or milhão as a whole word; the
// Brazilian form ("R$ 1.234,56", "R$ 12,34"); digits, a comma and two
// decimals; digits, a point and two decimals not followed by a comma.
// Without "R$", not after a word character: a Brazilian amount with at least
// one thousands group ("1.234,56"). Decimals are exactly two digits.
std::size_t leftoverAt(std::wstring_view w, std::size_t c) {
  // Reading past the end yields a null character, which equals no separator or digit, so the forms
  // below can look ahead freely.
  const auto at = [&](std::size_t i) { return i < w.size() ? w[i] : L'\0'; };
  // Past groups of `sep` and three digits, counted; -1 when a `sep` is
  // followed by other than three digits, which no form accepts.
  const auto thousands = [&](std::size_t& i, wchar_t sep) {
    // Moves the caller's i past the groups: for "1.234.567,00" with i at the first point, i ends
    // on the comma and 2 is returned. On -1 i may already have moved past some good groups, so it
    // must be reset before another form is tried.
    int k = 0;
    for (; at(i) == sep; i += 4, ++k)
      if (digitRun(w, i + 1) != 3) return -1;
    return k;
  };
  // Three decimals fail as well as one, because the whole run of digits is measured: ",567" is not
  // taken as ",56".
  const auto decimals = [&](std::size_t i, wchar_t sep) { return at(i) == sep && digitRun(w, i + 1) == 2; };
  if (amountDigit(at(c))) {
    // The scan in rifLeftovers goes on one character at a time after a failure. In "12345.678,90"
    // the first digit fails because its run is too long, and without this test the scan would then
    // pick up "345.678,90" from the middle.
    if (c > 0 && asciiWord(w[c - 1])) return 0;
    std::size_t i = c + digitRun(w, c);
    // Traced for "1.234,56" at c = 0: the first run ends at i = 1, one group moves i to 5, the
    // comma and two digits match, and 5 + 3 gives the length 8. A plain "12,34" has no group and
    // gives 0.
    return i - c <= 3 && thousands(i, L'.') >= 1 && decimals(i, L',') ? i + 3 - c : 0;
  }
  if (!realSign(w, c, true)) return 0;
  // p is the first digit, d the length of its run and q the position just after it; each form
  // below starts again from q.
  const std::size_t p = pastSpaces(w, c + 2), d = digitRun(w, p), q = p + d;
  if (d == 0) return 0;
  if (d <= 3) {
    std::size_t i = q;
    // For "R$ 1,234.56" q is 4, one comma group moves i to 8, and the point with two digits brings
    // the length to 11. At least one group is required, so "R$ 12.34" is left to the last form.
    if (thousands(i, L',') >= 1 && decimals(i, L'.')) return i + 3 - c;
    i = q;
    // Stays true when there is no separator at all, so "R$ 5 mil" qualifies. A separator followed
    // by no digit, or by more than three, rules this form out.
    bool fraction = true;
    if (at(i) == L'.' || at(i) == L',') {
      const std::size_t e = digitRun(w, i + 1);
      fraction = e >= 1 && e <= 3;
      i += 1 + e;
    }
    if (fraction) {
      i = pastSpaces(w, i);
      // "R$ 2,5 milhões" ends its fraction at 6, skips the space to 7 and adds the 7 letters,
      // giving 14. This has to come before the forms with two decimals, or "R$ 2,50 milhões" would
      // be cut to "R$ 2,50" and read a million times too small.
      if (const std::size_t k = thousandWord(w, i, true)) return i + k - c;
    }
    i = q;
    // Zero groups are enough here, unlike the case without "R$": the sign already shows that "R$
    // 12,34" is money. Only a malformed group, counted as -1, is refused.
    if (thousands(i, L'.') >= 0 && decimals(i, L',')) return i + 3 - c;
  }
  // Adds the runs of more than three digits, such as "R$ 12345,67"; with three or fewer the form
  // above has already accepted the same text.
  if (decimals(q, L',')) return q + 3 - c;
  if (decimals(q, L'.') && at(q + 3) != L',') return q + 3 - c;
  // A bare "R$ 500", with neither decimals nor a thousands word, ends here and is not a leftover.
  return 0;
}

// The length of a "R$" amount of registration lines or observations at c, 0
// when none: "R$" (either case for registration lines), white space, digits,
// points and commas ending in a digit; in registration lines, then
// optionally white space and mil, milhões or milhão.
std::size_t usedAmountAt(std::wstring_view w, std::size_t c, bool registration) {
  // Looser than leftoverAt on purpose of coverage: a whole number such as "R$ 500" is accepted
  // here, and the digit grouping isn't checked; RIFP::money decides later whether the text has a
  // value.
  if (!realSign(w, c, registration)) return 0;
  const std::size_t p = pastSpaces(w, c + 2);
  if (p >= w.size() || !amountDigit(w[p])) return 0;
  // e follows the last digit seen, not the last character scanned, so the full stop in "R$
  // 1.234,56." is left out of the amount.
  std::size_t e = p + 1;
  for (std::size_t i = e; i < w.size() && (amountDigit(w[i]) || w[i] == L'.' || w[i] == L','); ++i)
    if (amountDigit(w[i])) e = i + 1;
  if (registration) {
    const std::size_t i = pastSpaces(w, e);
    if (const std::size_t k = thousandWord(w, i, false)) e = i + k;
  }
  return e - c;
}

// Maps the digits of a document to its entity while a RifDocScope lives, and is null otherwise.
// The pointers lead into S.P->ents, so that list must not be changed or replaced during the scope.
const std::unordered_map<std::string, const Entity*>* gDocs = nullptr;

// The CPF wins when both fields are filled, so such an entity can't be found by its CNPJ. The
// result is empty when neither field has a digit.
std::string docOf(const Entity& e) {
  std::string d = digits(e.f.get("cpf"));
  return d.empty() ? digits(e.f.get("cnpj")) : d;
}

std::string num(std::size_t n) { return fmtNum(static_cast<double>(n)); }

// Whole cents make amounts usable as set keys: 19.99 * 100 can fall a hair below 1999 in binary,
// and rounding brings it back to 1999, whereas a plain cast would give 1998.
long long cents(double v) { return std::llround(v * 100); }

// At most n characters: the first n - 1 and "…".
std::string cutTo(std::string_view text, std::size_t max) {
  // Length and cut are taken on wide characters, so that an accented letter, which needs several
  // bytes in UTF-8, is never split.
  const std::wstring w = RIFP::wide(text);
  if (w.size() <= max) return std::string(text);
  return RIFP::utf8(std::wstring_view(w).substr(0, max - 3)) + "…";
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string run(std::string_view text, int sz, bool b = false) { return wRun(text, {.b = b, .sz = sz}); }

// Drops the " [code]" ending to keep the card short. In an anonymised report the text is returned
// as mfEntTxt gives it, and a text without that exact ending is also left whole.
std::string entNoCode(std::string_view id) {
  std::string t = mfEntTxt(id);
  if (S.anon) return t;
  if (const Entity* e = E(id)) {
    const std::string tail = " [" + e->code + "]";
    if (t.ends_with(tail)) t.erase(t.size() - tail.size());
  }
  return t;
}

// `from` lets cardList total the lines it doesn't name; a start at or past the end gives 0.
double sumOf(const std::vector<RifLine>& ls, std::size_t from = 0) {
  double s = 0;
  for (std::size_t i = from; i < ls.size(); ++i) s += ls[i].v;
  return s;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// --- Summary card

std::string cardList(const std::vector<RifLine>& ls, int top) {
  // Covers the case where just one side is empty; with both empty, card prints a single joint line
  // and doesn't call this function.
  if (ls.empty()) return "não informado no texto com CPF/CNPJ e valor";
  std::vector<std::string> parts;
  // Takes the first lines as they come, without sorting, so the "maiores" of the card rests on the
  // order of d.C and d.D. `top` is expected to be at least 1: a negative number would become a
  // huge unsigned one and show the whole list.
  const std::size_t shown = std::min(ls.size(), static_cast<std::size_t>(top));
  for (std::size_t i = 0; i < shown; ++i) {
    const RifLine& r = ls[i];
    std::string p = entNoCode(r.cp) + " " + fmtMoney(r.v);
    if (r.n) p += " (" + fmtNum(*r.n) + " tr.)";
    if (!r.ins.empty()) p += " " + r.ins;
    parts.push_back(std::move(p));
  }
  std::string out = joined(parts, "; ");
  // With five lines and top = 3 this adds "; demais 2: " and the sum of the fourth and fifth, so
  // the card still accounts for the whole side.
  if (ls.size() > shown) out += "; demais " + num(ls.size() - shown) + ": " + fmtMoney(sumOf(ls, shown));
  return out;
}

std::string ownersCard(const RifRec& I) {
  std::vector<std::string> owners;
  for (const RifEnv& e : I.env) {
    if (!rifIsOwner(e)) continue;
    std::string t = rifPersonTxt(e);
    if (rifHas(e.conta)) t += ", ag. " + rifNi(e.ag) + " c/c " + e.conta;
    owners.push_back(std::move(t));
  }
  return owners.empty() ? std::string(kNi) : joined(owners, "; ");
}

std::string card(const RifData& d, int top) {
  const RifRec& I = d.I;
  std::string head = rifNi(I.comunicante) + "; segmento " + rifNi(I.seg);
  if (!I.segName.empty()) head += " (" + I.segName + ")";
  head += "; período " + rifNi(I.per) + "; ";
  // Either total is enough to print both, the missing one as "não inf."; the single value A is a
  // fallback for when neither is known.
  if (I.cred || I.deb) {
    head += "créditos " + (I.cred ? fmtMoney(*I.cred) : "não inf.") + ", débitos " +
            (I.deb ? fmtMoney(*I.deb) : "não inf.");
  } else if (I.A) {
    head += "valor " + fmtMoney(*I.A);
  } else {
    head += "valores não informados";
  }
  WOpt p1 = rrFlat(30, 140);
  // Keeps the card's opening line on the same page as the paragraph after it.
  p1.keepNext = true;
  std::string out = wP(run("Indexador " + I.idx + " — comunicação " + I.com + ". ", 20, true) + run(head + ".", 20), p1);
  out += wP(run("Titular: ", 19, true) + run(ownersCard(I) + ". ", 19) + run("Envolvidos: ", 19, true) +
                run(rifRoleCounts(I) + ".", 19),
            rrFlat(30));
  if (d.C.empty() && d.D.empty()) {
    out += wP(run("Origem e destino: ", 19, true) + run("não informados no texto com CPF/CNPJ e valor.", 19), rrFlat(30));
  } else {
    out += wP(run("Origem (maiores): ", 19, true) + run(cardList(d.C, top) + ".", 19), rrFlat(30));
    out += wP(run("Destino (maiores): ", 19, true) + run(cardList(d.D, top) + ".", 19), rrFlat(30));
  }
  const std::string ocos = rifOcoList(I);
  std::string last = run("Ocorrências: ", 19, true) + run((ocos.empty() ? std::string(kNi) : ocos) + ".", 19);
  if (!I.alerts.empty()) last += run(" Alerta de conferência: ", 19, true) + run(joined(I.alerts, " | "), 19);
  return out + wP(last, rrFlat(60));
}

// --- Complete reorganisation

std::string identification(const RifRec& I) {
  std::string out = rrH3("Identificação");
  out += rrKV("RIF", rifNi(I.rif));
  out += rrKV("Indexador", rifNi(I.idx));
  out += rrKV("Comunicação", rifNi(I.com) + (rifHas(I.ocorrBC) ? " (nº ocorrência BC " + I.ocorrBC + ")" : ""));
  std::string com = rifNi(I.comunicante);
  if (const std::string dc = digits(I.cnpjCom); !dc.empty()) com += " (" + rifDocTxt(dc) + ")";
  if (rifHas(I.ag)) com += " — agência: " + I.ag;
  out += rrKV("Comunicante", com);
  std::string seg = rifNi(I.seg);
  if (!I.segName.empty()) seg += " — " + I.segName;
  // The reader is told when the segment rests on a default reading of the fields rather than on a
  // legend in the source.
  if (I.segAssumed) seg += " (legenda dos campos ausente no arquivo; leitura padrão)";
  out += rrKV("Segmento", seg);
  out += rrKV("Período", rifNi(I.per));
  out += rrKV("Recebimento pelo COAF", rifNi(I.receb));
  std::vector<std::string> fields;
  for (const char* L : {"A", "B", "C", "D", "E"}) {
    const std::string& v = I.campos.get(L);
    // A blank field is skipped, but one holding "-" passes this test and is printed as "não
    // informado", since the source did record it.
    if (trimJs(v).empty()) continue;
    const std::string& label = I.legenda.get(L);
    // A value that reads as money is reprinted in the common format; one that doesn't is shown as
    // it was written.
    const auto m = rifHas(v) ? RIFP::money(v) : std::nullopt;
    fields.push_back((label.empty() ? "Campo" + std::string(L) : label) + ": " + (m ? fmtMoney(*m) : rifNi(v)));
  }
  out += rrKV("Valores dos campos", fields.empty() ? std::string(kNi) : joined(fields, "; "));
  return out;
}

// The order of the role groups in the complete form. Names are compared through norm, and a role
// not listed gets rank 9, after all of these.
constexpr std::array<std::string_view, 9> kRoleOrder{"Titular",     "Beneficiário", "Remetente",
                                                     "Depositante", "Sacador",      "Procurador / Representante Legal",
                                                     "Representante", "Sócio",      "Outros"};

std::string envEntry(const RifEnv& e) {
  std::string t = rifPersonTxt(e);
  // Account data is printed for owners alone, and the opening and update dates depend on an
  // account being present.
  if (rifIsOwner(e) && rifHas(e.conta)) {
    t += " — ag. " + rifNi(e.ag) + ", conta " + e.conta;
    if (rifHas(e.abertura)) t += ", aberta em " + e.abertura;
    if (rifHas(e.atualizacao)) t += ", atualização cadastral " + e.atualizacao;
  }
  if (rifFlag(e.pep)) t += " — PEP citado";
  if (rifFlag(e.servidor)) t += " — servidor público citado";
  if (rifFlag(e.obrigada)) t += " — pessoa obrigada citada";
  return t;
}

std::string involved(const RifData& d) {
  std::string out = rrH3("Envolvidos");
  if (d.I.env.empty()) return out + rrText("Não informado (sem registros no Envolvidos para este indexador).");
  std::vector<std::pair<std::string, std::vector<const RifEnv*>>> groups;
  for (const RifEnv& e : d.I.env) {
    const std::string t = trimJs(e.tipo).empty() ? std::string(kNi) : std::string(trimJs(e.tipo));
    // Groups are told apart by the exact trimmed role, so two spellings of a role stay separate
    // groups even though norm may give them the same rank.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == t; });
    if (it == groups.end()) {
      groups.push_back({t, {}});
      it = groups.end() - 1;
    }
    it->second.push_back(&e);
  }
  auto rank = [](const std::string& t) {
    const std::string n = norm(t);
    for (std::size_t i = 0; i < kRoleOrder.size(); ++i)
      if (norm(kRoleOrder[i]) == n) return i;
    return kRoleOrder.size();
  };
  // Stability keeps roles of equal rank, such as all the unlisted ones, in the order in which the
  // source first names them.
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  // Documents of the counterparts in the two tables further down; persons found here needn't be
  // spelled out twice.
  std::unordered_set<std::string> tables;
  for (const auto* list : {&d.C, &d.D})
    for (const RifLine& r : *list)
      if (const Entity* e = E(r.cp)) tables.insert(docOf(*e));
  for (const auto& [t, entries] : groups) {
    const std::string head = t + " (" + num(entries.size()) + "): ";
    std::vector<std::string> all;
    for (const RifEnv* e : entries) all.push_back(envEntry(*e));
    if (!contains(RIFP::UP(t), "TITULAR")) {
      std::vector<std::string> shown;
      // A flagged person is listed even when present in the tables, because the tables don't show
      // the PEP, public servant or obliged person marks. Owners skip this filter altogether.
      for (const RifEnv* e : entries)
        if (!tables.count(digits(e->doc)) || rifFlag(e->pep) || rifFlag(e->servidor) || rifFlag(e->obrigada))
          shown.push_back(envEntry(*e));
      const std::size_t hidden = entries.size() - shown.size();
      if (shown.empty()) {
        out += wP(run(head, 20, true) + run("todos constam das tabelas de origem/destino abaixo.", 20), rrFlat(60));
        continue;
      }
      // With five entries of which three are hidden, the line reads "3 constam das tabelas…; os
      // demais 2: " and the two. When nothing is hidden, control falls through to the full list
      // below.
      if (hidden) {
        out += wP(run(head, 20, true) + run(num(hidden) + " constam das tabelas de origem/destino abaixo; os demais " +
                                                num(shown.size()) + ": " + joined(shown, "; ") + ".",
                                            20),
                  rrFlat(60));
        continue;
      }
    }
    out += wP(run(head, 22, true) + run(joined(all, "; ") + ".", 20), rrFlat(60));
  }
  return out;
}

// A registration line without its trailing quote (" — “…”").
std::string cadLine(std::string_view line) {
  // Searches from the end, so that an earlier quotation within the line survives, and cuts only if
  // the closing quote really ends the line.
  const std::size_t at = line.rfind(" — \u201C");
  if (at != std::string_view::npos && line.ends_with("\u201D")) line = line.substr(0, at);
  return std::string(trimJs(line));
}

// Lines that say the same are kept once: upper case, letters and digits only.
// Only zero decimals are dropped, so that "R$ 5.000,00" and "R$ 50.000,00"
// stay apart.
std::string cadKey(std::string_view line) {
  std::string s(trimJs(line));
  std::size_t z = s.size();
  while (z > 0 && s[z - 1] == '0') --z;
  // "R$ 5.000,00" loses ",00" and, like "R$ 5.000", ends up as "R5000". In "R$ 5.000" the zeros
  // follow a point, so nothing is cut; "R$ 1,50" stays too, because a 5 stands before the zero.
  if (z > 0 && z < s.size() && s[z - 1] == ',') s.erase(z - 1);
  std::string out;
  for (char c : RIFP::UP(s))
    if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) out += c;
  return out;
}

std::string registration(const RifData& d) {
  std::string out = rrH3("Informações cadastrais citadas no texto");
  if (d.cad.empty() && d.rels.empty()) return out + rrText("Não informado.");
  for (const auto& [ent, lines] : d.cad) {
    std::vector<std::string> kept;
    // One omission mark per entity, however many lines it has.
    if (S.anon) {
      kept.push_back(std::string(kRifOmit));
    } else {
      std::unordered_set<std::string> keys;
      for (const std::string& l : lines) {
        std::string c = cadLine(l);
        // The first wording of a repeated line is the one printed; later ones with the same key
        // are dropped.
        if (keys.insert(cadKey(c)).second) kept.push_back(std::move(c));
      }
    }
    out += rrBullet(mfEntTxt(ent) + ": " + joined(kept, "; ") + ".", 19);
  }
  // Per company and kind, the persons.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const Link* l : d.rels) {
    const bool socio = l->k == "socio";
    // A "socio" link may have been drawn in either direction. The ends are swapped only when a is
    // a company and b isn't; if both are companies, a remains the partner and b the company.
    const bool swap = socio && E(l->a) && E(l->a)->t == "empresa" && !(E(l->b) && E(l->b)->t == "empresa");
    const std::string& person = swap ? l->b : l->a;
    const std::string& company = swap ? l->a : l->b;
    // The leading letter separates the two kinds for the same company; the output loop reads it
    // back with key[0] and recovers the company's id with substr(1).
    const std::string key = std::string(socio ? "s" : "p") + company;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (it == groups.end()) {
      groups.push_back({key, {}});
      it = groups.end() - 1;
    }
    const std::string p = mfEntTxt(person);
    // Repeats are detected on the printed text, so several links between the same person and
    // company name the person once.
    if (std::find(it->second.begin(), it->second.end(), p) == it->second.end()) it->second.push_back(p);
  }
  for (const auto& [key, persons] : groups)
    out += rrBullet(std::string(key[0] == 's' ? "Sócio(s)" : "Procurador(es)/representante(s)") + " de " +
                        mfEntTxt(key.substr(1)) + ", conforme o texto: " + joined(persons, "; ") + ".",
                    20);
  return out;
}

std::string movement(const RifData& d) {
  const RifRec& I = d.I;
  std::string out = rrH3("Movimentação financeira");
  out += rrKV("Créditos comunicados", I.cred ? fmtMoney(*I.cred) : std::string(kNi));
  out += rrKV("Débitos comunicados", I.deb ? fmtMoney(*I.deb) : std::string(kNi));
  std::string cps = "origem: " + num(d.C.size()) + " registro(s), " + fmtMoney(sumOf(d.C)) + "; destino: " +
                    num(d.D.size()) + " registro(s), " + fmtMoney(sumOf(d.D));
  if (!d.X.empty()) cps += "; entre terceiros: " + num(d.X.size());
  out += rrKV("Contrapartes identificadas no texto", cps);
  // Without a counterpart on either side there is nothing to break down by means of payment.
  if (d.C.empty() && d.D.empty()) return out;
  struct Mode {
    std::string key;
    double sum = 0, count = 0;
    std::size_t lines = 0;
    bool allCounted = true;
  };
  std::vector<Mode> modes;
  for (const auto& [list, side] : {std::pair{&d.C, "créditos"}, {&d.D, "débitos"}})
    for (const RifLine& r : *list) {
      const std::string key = (r.ins.empty() ? "meio não informado" : r.ins) + " — " + side;
      auto it = std::find_if(modes.begin(), modes.end(), [&](const Mode& m) { return m.key == key; });
      if (it == modes.end()) {
        modes.push_back({key});
        it = modes.end() - 1;
      }
      it->sum += r.v;
      ++it->lines;
      if (r.n) it->count += *r.n;
      // One line without a count makes the total for its mode unknown: counts of 3 and none print
      // "quantidade não informada", since "3" would pass a partial sum off as the whole.
      it->allCounted = it->allCounted && r.n.has_value();
    }
  std::vector<std::string> parts;
  for (const Mode& m : modes)
    parts.push_back(m.key + ": " + fmtMoney(m.sum) + " (" + num(m.lines) + " contraparte(s); " +
                    (m.allCounted ? fmtNum(m.count) + " transação(ões)" : "quantidade não informada") + ")");
  return out + rrKV("Por modalidade (valores lidos no texto)", joined(parts, "; "));
}

std::string sideTable(const RifData& d, bool credits) {
  const std::vector<RifLine>& ls = credits ? d.C : d.D;
  std::string out = rrH3(credits ? "Origem dos recursos (créditos na conta do titular)"
                                 : "Destino dos recursos (débitos na conta do titular)");
  if (ls.empty()) return out + rrText("Não informado no texto com CPF/CNPJ e valor.");
  const std::string expected = credits ? "Remetente" : "Beneficiário";
  auto expectedRole = [&](const std::string& role) {
    // RIFP::UP also removes accents, which is why the comparison is with "BENEFICIARIO".
    const std::string u = RIFP::UP(std::string(trimJs(role)));
    return credits ? u == "REMETENTE" : u == "BENEFICIARIO";
  };
  std::vector<std::string> ins, pers;
  for (const RifLine& r : ls) {
    const std::string i = r.ins.empty() ? "não inf." : r.ins, p = rifLinePeriod(r);
    if (std::find(ins.begin(), ins.end(), i) == ins.end()) ins.push_back(i);
    if (std::find(pers.begin(), pers.end(), p) == pers.end()) pers.push_back(p);
  }
  // A column whose value is the same on every line is left out and its value moved into the note.
  // Both lists have at least one item, because an empty side has already returned, so ins[0] and
  // pers[0] exist.
  const bool insCol = ins.size() > 1, perCol = pers.size() > 1;
  std::string note = num(ls.size()) + " contraparte(s)";
  if (!insCol) note += "; meio: " + (ins[0] == "não inf." ? std::string("não informado no texto") : ins[0]);
  if (!perCol) note += "; período: " + pers[0];
  note += ". Formato: contraparte — valor (qtde de transações, quando informada). Papel no Envolvidos indicado "
          "apenas quando diverge de " +
          expected + ".";
  // Relies on rifLinePeriod ending such periods with an asterisk; a change of the mark there must
  // be made here too.
  if (std::any_of(pers.begin(), pers.end(), [](const std::string& p) { return p.ends_with("*"); }))
    note += " * período, sem o dia da operação na fonte.";
  out += rrNote(note);
  std::vector<std::vector<WCell>> rows;
  for (const RifLine& r : ls) {
    std::string who = mfEntTxt(r.cp);
    const std::string role = papelNoIdx(E(r.cp), d.I.key);
    if (!role.empty() && !expectedRole(role)) who += " — " + role;
    // The first three cells are fixed and the optional ones follow. The headings and widths below
    // and the running list, which reads cells from index 3 on, depend on this order.
    std::vector<WCell> row{who, {fmtMoney(r.v), true}, r.n ? fmtNum(*r.n) : "n/i"};
    if (insCol) row.push_back(r.ins.empty() ? "não inf." : r.ins);
    if (perCol) row.push_back(rifLinePeriod(r));
    rows.push_back(std::move(row));
  }
  // Up to 15 counterparts make a table; from 16 on they are run together in one numbered
  // paragraph, which takes less room.
  if (rows.size() <= 15) {
    std::vector<std::string> head{"Contraparte", "Valor", "Qtde"};
    if (insCol) head.push_back("Meio");
    if (perCol) head.push_back("Período");
    // Each set adds up to 9071, as do the widths in thirdParties, so the tables come out equally
    // wide. A new column must take its width from the others.
    const std::vector<int> widths = insCol && perCol ? std::vector<int>{4100, 1400, 800, 1200, 1571}
                                    : insCol || perCol ? std::vector<int>{5071, 1500, 900, 1600}
                                                       : std::vector<int>{6071, 1800, 1200};
    return out + wTable(head, rows, widths, 15);
  }
  std::vector<std::string> items;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RifLine& r = ls[i];
    std::string t = std::to_string(i + 1) + ") " + rows[i][0].t + " — " + rows[i][1].t;
    // Tests the count itself rather than the cell, so that the "n/i" of the table doesn't appear
    // in the running list.
    if (r.n) t += " (" + fmtNum(*r.n) + ")";
    for (std::size_t c = 3; c < rows[i].size(); ++c) t += " · " + rows[i][c].t;
    items.push_back(std::move(t));
  }
  return out + wP(run(joined(items, "; ") + ".", 17), rrFlat(60));
}

std::string thirdParties(const RifData& d) {
  // No operation between third parties means no heading either, unlike the other topics, which
  // state that nothing was informed.
  if (d.X.empty()) return {};
  std::vector<std::vector<WCell>> rows;
  for (const RifLine& r : d.X)
    rows.push_back({mfEntTxt(r.from), mfEntTxt(r.to), {fmtMoney(r.v), true}, rifLinePeriod(r)});
  return rrH3("Operações entre terceiros citadas") +
         wTable({"Remetente", "Beneficiário", "Valor", "Data"}, rows, {3000, 3000, 1400, 1671}, 15);
}

std::string occurrences(const RifRec& I) {
  std::string out = rrH3("Comunicações de atipicidade");
  if (I.ocos.empty()) return out + rrText("Ocorrências: não informado.");
  for (const Oco& o : I.ocos)
    out += rrBullet(ocoCode(o) + " (" + o.id + ") — " + rifNi(ocoSummary(o.t)), 20);
  return out;
}

}  // namespace

// The body paragraph without its first-line indent, for lines that begin with a label or bullet.
WOpt rrFlat(int after, int before) {
  WOpt p = kRrBody;
  p.firstLine = 0;
  p.after = after;
  p.before = before;
  return p;
}

std::string rrH1(std::string_view text, bool newPage) {
  // keepNext stops a heading from being stranded at the foot of a page. The named initialisers
  // must follow the order in which WOpt declares its fields, or the code won't compile.
  return wP(wRun(text, {.b = true, .sz = 26}),
            {.jc = "left", .keepNext = true, .pageBreak = newPage, .before = 280, .after = 140});
}

std::string rrH2(std::string_view text) {
  return wP(wRun(text, {.b = true, .sz = 24}), {.jc = "left", .keepNext = true, .before = 220, .after = 100});
}

std::string rrH3(std::string_view text) {
  return wP(wRun(text, {.b = true, .i = true, .sz = 22}), {.jc = "left", .keepNext = true, .before = 140, .after = 60});
}

std::string rrKV(std::string_view key, std::string_view value) {
  return wP(run(std::string(key) + ": ", 22, true) + run(value, 22), rrFlat(40));
}

// The bullet is a plain character in the text, so no list numbering needs to be defined in the
// document.
std::string rrBullet(std::string_view text, int sz) { return wP(run("•  " + std::string(text), sz), rrFlat(60)); }

std::string rrNote(std::string_view text) {
  return wP(wRun(text, {.i = true, .color = "5B6875", .sz = 18}), rrFlat(100));
}

std::string rrText(std::string_view text, int sz) { return wP(run(text, sz), rrFlat()); }

const Entity* rifEntOfDoc(std::string_view doc) {
  const std::string d = digits(doc);
  if (d.empty() || !S.P) return nullptr;
  // While an index exists its answer is final and the list isn't searched again. Both ways return
  // the first entity that has the document, so the result doesn't depend on whether a scope is
  // open.
  if (gDocs) {
    const auto it = gDocs->find(d);
    return it == gDocs->end() ? nullptr : it->second;
  }
  for (const Entity& e : S.P->ents)
    if (docOf(e) == d) return &e;
  return nullptr;
}

RifDocScope::RifDocScope() {
  // Build it once the project is loaded; with no project the map is empty and lookups find
  // nothing. Scopes must not overlap, because they share one global pointer, which the end of any
  // of them clears.
  auto* m = new std::unordered_map<std::string, const Entity*>();
  if (S.P)
    for (const Entity& e : S.P->ents)
      if (std::string d = docOf(e); !d.empty()) m->emplace(std::move(d), &e);
  gDocs = m;
}

RifDocScope::~RifDocScope() {
  delete gDocs;
  gDocs = nullptr;
}

RifRec readRifRec(std::string_view key, const RifCom& c) {
  RifRec I;
  I.key = std::string(key);
  I.ocos = c.ocos;
  // An amount that isn't a finite number stays absent, which the report prints as not informed
  // instead of as zero.
  auto num = [](const json::value& v) -> std::optional<double> {
    if (!v.is_number()) return std::nullopt;
    const double d = v.to_number<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
  };
  auto texts = [](const json::value& v, TextMap& out) {
    if (v.is_object())
      for (const auto& [k, m] : v.get_object()) out.set(std::string_view(k.data(), k.size()), textOf(m));
  };
  for (const RawMember& m : c.rest.more) {
    const auto v = parseJson(m.json);
    // A member that can't be parsed is passed over, and its field keeps its default.
    if (!v) continue;
    const std::string& k = m.key;
    // Booleans, null, lists and objects give an empty string here; the fields that expect such
    // types read *v themselves.
    const std::string t = v->is_string() ? std::string(v->get_string()) : v->is_number() ? textOf(*v) : "";
    if (k == "rif") I.rif = t;
    else if (k == "idx") I.idx = t;
    else if (k == "com") I.com = t;
    else if (k == "ocorrBC") I.ocorrBC = t;
    else if (k == "receb") I.receb = t;
    else if (k == "dataOp") I.dataOp = t;
    else if (k == "dataFim") I.dataFim = t;
    else if (k == "cnpjCom") I.cnpjCom = t;
    else if (k == "comunicante") I.comunicante = t;
    else if (k == "ag") I.ag = t;
    else if (k == "seg") I.seg = t;
    else if (k == "segName") I.segName = t;
    else if (k == "per") I.per = t;
    else if (k == "tit") I.tit = t;
    else if (k == "segAssumed") I.segAssumed = v->is_bool() && v->get_bool();
    else if (k == "campos") texts(*v, I.campos);
    else if (k == "legenda") texts(*v, I.legenda);
    else if (k == "cred") I.cred = num(*v);
    else if (k == "deb") I.deb = num(*v);
    else if (k == "A") I.A = num(*v);
    else if (k == "text") I.text = v->is_string() ? t : textOf(*v);
    else if (k == "alerts" && v->is_array()) {
      // Appends, whereas the single fields above are overwritten if their key comes again.
      for (const auto& a : v->get_array()) I.alerts.push_back(textOf(a));
    } else if (k == "env" && v->is_array()) {
      for (const auto& e : v->get_array()) {
        if (!e.is_object()) continue;
        const auto& o = e.get_object();
        auto f = [&](std::string_view n) {
          const json::value* x = o.if_contains(n);
          return x ? textOf(*x) : std::string();
        };
        // Filled by position, so this order must match RifEnv's declaration: "obrigada" comes
        // before "servidor".
        I.env.push_back({f("doc"), f("nome"), f("tipo"), f("ag"), f("conta"), f("abertura"), f("atualizacao"),
                         f("pep"), f("obrigada"), f("servidor")});
      }
    }
  }
  // An owner merged or deleted since: the entity of the first owner's
  // document, else none.
  if (!I.tit.empty() && !E(I.tit)) {
    I.tit.clear();
    for (const RifEnv& e : I.env)
      if (rifIsOwner(e)) {
        if (const Entity* x = rifEntOfDoc(e.doc)) I.tit = x->id;
        // Stops at the first owner whether or not the document was found; a second owner is not
        // tried in its place.
        break;
      }
  }
  return I;
}

std::string rifNi(std::string_view v) {
  const std::string_view t = trimJs(v);
  // A lone dash counts as missing. Otherwise the value is returned as received, outer spaces
  // included.
  return t.empty() || t == "-" ? std::string(kNi) : std::string(v);
}

bool rifHas(std::string_view v) {
  // Must keep the same rule as rifNi: callers use it to decide whether to add a detail that would
  // otherwise read "não informado".
  const std::string_view t = trimJs(v);
  return !t.empty() && t != "-";
}

std::string rifDocTxt(std::string_view doc) {
  const std::string d = digits(doc);
  if (d.empty()) return "documento não informado";
  // The kind is told by length alone, 11 digits for a CPF and 14 for a CNPJ; any other length is
  // labelled "doc.", and check digits aren't verified.
  return (d.size() == 11 ? "CPF " : d.size() == 14 ? "CNPJ " : "doc. ") + fmtDoc(d);
}

std::string rifPersonTxt(std::string_view name, std::string_view doc) {
  if (S.anon) {
    // Anonymised, a person appears by entity code if the document leads to one and as "[omitido]"
    // if not; neither name nor document is printed.
    const Entity* e = rifEntOfDoc(doc);
    return e ? "[" + e->code + "]" : "[omitido]";
  }
  return (rifHas(name) ? std::string(trimJs(name)) : std::string("nome não informado")) + " (" + rifDocTxt(doc) + ")";
}

std::string rifPersonTxt(const RifEnv& e) { return rifPersonTxt(e.nome, e.doc); }

std::string rifLinePeriod(const RifLine& r) {
  if (r.d1.empty() && r.d2.empty()) return std::string(kNi);
  // A single known date stands for both ends, so it prints once, without " a ".
  const std::string& a = r.d1.empty() ? r.d2 : r.d1;
  const std::string& b = r.d2.empty() ? r.d1 : r.d2;
  std::string out = fmtDate(a);
  if (b != a) out += " a " + fmtDate(b);
  if (r.dp == "com" || r.dp == "trecho") out += " *";
  return out;
}

bool rifFlag(std::string_view v) { return norm(v) == "SIM"; }

// Looks for the word inside the role, so a longer role that contains it, such as "Cotitular", also
// counts as owner.
bool rifIsOwner(const RifEnv& e) { return contains(RIFP::UP(e.tipo), "TITULAR"); }

std::string rifOcoList(const RifRec& I, std::string_view sep) {
  std::vector<std::string> out;
  for (const Oco& o : I.ocos) out.push_back(ocoCode(o) + " (" + o.id + ")");
  return joined(out, sep);
}

std::string rifRoleCounts(const RifRec& I) {
  if (I.env.empty()) return std::string(kNi);
  // A list of pairs rather than a map keeps the roles in the order in which the source first names
  // them.
  std::vector<std::pair<std::string, std::size_t>> roles;
  for (const RifEnv& e : I.env) {
    const std::string t(trimJs(e.tipo));
    auto it = std::find_if(roles.begin(), roles.end(), [&](const auto& r) { return r.first == t; });
    if (it == roles.end()) roles.push_back({t, 1});
    else ++it->second;
  }
  std::vector<std::string> parts;
  for (const auto& [t, n] : roles) parts.push_back((t.empty() ? std::string(kNi) : t) + " " + num(n));
  return joined(parts, "; ");
}

std::vector<std::string> rifSentences(std::string_view text) {
  // Runs of white space are collapsed first, so a break can be recognised by looking at one space
  // and its two neighbours.
  const std::wstring w = RIFP::collapsed(RIFP::wide(text));
  auto starts = [](wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'"' || c == L'(' || c == L'\u2022' ||
           c == L'-' || std::wstring_view(L"ÁÉÍÓÚÂÊÔÃÕÇ").find(c) != std::wstring_view::npos;
  };
  std::vector<std::string> out;
  auto keep = [&](std::size_t b, std::size_t e) {
    while (b < e && w[b] == L' ') ++b;
    while (e > b && w[e - 1] == L' ') --e;
    // Pieces of three characters or fewer, such as a stray "1.", are dropped.
    if (e - b > 3) out.push_back(RIFP::utf8(std::wstring_view(w).substr(b, e - b)));
  };
  std::size_t from = 0;
  // "Conta nova. Sem renda; sem bens" breaks after "nova." but not after "renda;", because a small
  // letter follows. The point in "1.234" is never a break, as no space comes after it. The bounds
  // keep both neighbours within the text.
  for (std::size_t i = 1; i + 1 < w.size(); ++i)
    if (w[i] == L' ' && std::wstring_view(L".;!?").find(w[i - 1]) != std::wstring_view::npos && starts(w[i + 1])) {
      keep(from, i);
      from = i + 1;
    }
  keep(from, w.size());
  return out;
}

namespace {

// Observations and traces on a sentence already upper-cased (RIFP::UP).
bool observationUp(const std::string& up) { return hasObservationWord(up) && !boost::regex_search(up, negRe()); }

// Whether an upper-case sentence may hold a trace at all: an IPv4 address
// needs four groups of digits joined by points, an IPv6 one a hexadecimal
// digit and three colons with at most four such digits between them, and
// every other trace is a word starting with one of these. Most sentences have
// none and skip the pattern, which would try its address forms at every word.
bool mayHoldTrace(std::string_view up) {
  // Has to cover the start of each word in tecRe, and may let through more than the pattern
  // accepts. "ENDERECO IP" needs no entry, because its "IP" begins a word itself.
  static constexpr std::string_view kStarts[] = {"IP",        "LOGIN",       "LOGADO", "GEOLOCALIZ", "LATITUDE",
                                                 "LONGITUDE", "DISPOSITIVO", "DEVICE", "IMEI",       "MODELO DO APARELHO",
                                                 "SESS"};
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto hex = [&](char c) { return digit(c) || (c >= 'A' && c <= 'F'); };
  const auto colons = [&](std::size_t i) {
    for (int k = 0; k < 3; ++k) {
      if (i >= up.size() || up[i++] != ':') return false;
      // Empty groups are allowed: in "2001:DB8::1" the scan from the first colon passes "DB8",
      // then nothing, then "1", and has met its three colons.
      for (int n = 0; n < 4 && i < up.size() && hex(up[i]); ++n) ++i;
    }
    return true;
  };
  for (std::size_t c = up.find(':'); c != std::string_view::npos; c = up.find(':', c + 1))
    if (c > 0 && hex(up[c - 1]) && colons(c)) return true;
  // Groups of one to three digits and the points between them, from i.
  const auto dottedQuad = [&](std::size_t i) {
    for (int group = 0; group < 4; ++group) {
      if (group > 0 && (i >= up.size() || up[i++] != '.')) return false;
      std::size_t n = 0;
      while (i < up.size() && digit(up[i]) && n < 3) ++i, ++n;
      if (n == 0) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < up.size(); ++i)
    if (digit(up[i]) && (i == 0 || !digit(up[i - 1])) && dottedQuad(i)) return true;
  return findsWord(up, kStarts, true);
}

bool traceUp(const std::string& up) { return mayHoldTrace(up) && boost::regex_search(up, tecRe()); }

}  // namespace

bool rifIsObservation(std::string_view sentence) { return observationUp(RIFP::UP(sentence)); }
bool rifIsTrace(std::string_view sentence) { return traceUp(RIFP::UP(sentence)); }

void rifUsedAmounts(std::unordered_set<long long>& used, std::string_view text, bool registration) {
  const std::wstring w = RIFP::wide(text);
  for (std::size_t c = 0; c < w.size(); ++c)
    if (const std::size_t n = usedAmountAt(w, c, registration)) {
      // Text that looks like an amount but that RIFP::money can't read is skipped and marks
      // nothing as used.
      if (const auto v = RIFP::money(RIFP::utf8(std::wstring_view(w).substr(c, n)))) used.insert(cents(*v));
      // Together with the loop's own step this continues just after the amount.
      c += n - 1;
    }
}

RifLeftovers rifLeftovers(std::string_view text, std::unordered_set<long long>& used) {
  RifLeftovers r;
  const std::wstring w = RIFP::wide(text);
  for (std::size_t c = 0; c < w.size();) {
    const wchar_t ch = w[c];
    // Tests the character first, since an amount can begin only with a digit or the R of "R$".
    const std::size_t n = amountDigit(ch) || ch == L'R' || ch == L'r' ? leftoverAt(w, c) : 0;
    if (n == 0) {
      ++c;
      continue;
    }
    const std::size_t e = c + n;
    // Counts each amount found, including those already used and repeats, because rifScore needs
    // the total as the base of its share.
    ++r.total;
    std::string raw = RIFP::utf8(std::wstring_view(w).substr(c, n));
    const auto v = RIFP::money(raw);
    // The insertion both tests and marks: an amount repeated in the text is listed once, with the
    // context of its first occurrence. The caller's set is changed by this.
    if (v && used.insert(cents(*v)).second) {
      // 90 characters before and 40 after, cut at the ends of the text: an amount of 11 characters
      // at c = 100 gets the stretch from 10 to 151.
      const std::size_t from = c > 90 ? c - 90 : 0, to = std::min(w.size(), e + 40);
      r.out.push_back({*v, std::move(raw), RIFP::collapse(std::wstring_view(w).substr(from, to - from))});
    }
    c = e;
  }
  return r;
}

RifScore rifScore(std::size_t matches, std::size_t leftovers, bool attached, bool alerts, bool overLimit) {
  RifScore s;
  // Taking the smaller number keeps the unsigned subtraction from wrapping. With no amounts in the
  // text the share is 1 and costs nothing.
  const double share = matches ? static_cast<double>(matches - std::min(leftovers, matches)) / static_cast<double>(matches) : 1;
  const std::string pct = fmtNum(std::round((1 - share) * 100)) + "%";
  if (!attached) {
    --s.score;
    s.why.push_back(
        "a narrativa do comunicante não foi reproduzida integralmente (texto integral não anexado); os valores não "
        "estruturados estão transcritos acima");
  }
  // For 20 amounts and 12 leftovers the share is 0.4: two points off and "60%" in the reason. With
  // 5 leftovers it is 0.75, one point and "25%"; a share of exactly 0.8 loses none.
  if (share < 0.5) {
    s.score -= 2;
    s.why.push_back(pct + " dos valores do texto não se referem a contraparte identificada e foram mantidos só na "
                          "transcrição");
  } else if (share < 0.8) {
    --s.score;
    s.why.push_back(pct + " dos valores do texto ficaram na transcrição de \"outras informações\"");
  }
  if (alerts) {
    --s.score;
    s.why.push_back("há alerta de conferência para este indexador");
  }
  if (overLimit) {
    --s.score;
    s.why.push_back("volume de trechos acima do limite de transcrição por tópico");
  }
  // However many deductions add up, the score never goes below 1.
  s.score = std::max(1, s.score);
  return s;
}

std::string rifComSection(const RifData& d, const RifSectionOpt& o) {
  if (!o.complete) return card(d, o.top);
  const RifRec& I = d.I;
  std::string out = rrH2("Indexador " + I.idx + " — comunicação " + I.com);
  out += identification(I);
  out += involved(d);
  out += registration(d);
  out += movement(d);
  out += sideTable(d, true);
  out += sideTable(d, false);
  out += thirdParties(d);
  out += occurrences(I);

  const std::string text = I.text.value_or("");
  std::vector<std::string> obs, tec;
  for (std::string& s : rifSentences(text)) {
    const std::string up = RIFP::UP(s);
    // A sentence goes to one list at most, and an observation takes precedence over a trace.
    // Testing `up` rather than s avoids upper-casing the sentence twice.
    if (observationUp(up)) obs.push_back(std::move(s));
    else if (traceUp(up)) tec.push_back(std::move(s));
  }
  if (!obs.empty()) {
    out += wP(run("Observações do comunicante (transcrição):", 20, true), rrFlat(60));
    if (S.anon) {
      out += rrBullet(kRifOmit, 19);
    } else {
      // The limits of 8 observations, 10 traces and 25 amounts are repeated in the call to
      // rifScore below and in the notes, and must be changed together.
      for (std::size_t i = 0; i < obs.size() && i < 8; ++i) out += rrBullet(quoted(cutTo(obs[i], 420)), 19);
    }
    if (obs.size() > 8) out += rrNote("Mais " + num(obs.size() - 8) + " trecho(s) com observações; ver texto integral.");
  }
  out += rrH3("Logins, IPs e geolocalização");
  if (tec.empty()) {
    out += rrText("Não informado.");
  } else if (S.anon) {
    out += rrBullet(kRifOmit, 19);
  } else {
    for (std::size_t i = 0; i < tec.size() && i < 10; ++i) out += rrBullet(quoted(cutTo(tec[i], 300)), 19);
  }

  out += rrH3("Outras informações relevantes");
  // Gathers the amounts already given in the topics above. It must be complete before rifLeftovers
  // runs, or structured values would be listed again as additional ones and lower the score.
  std::unordered_set<long long> used;
  for (const auto* list : {&d.C, &d.D, &d.X})
    for (const RifLine& r : *list) used.insert(cents(r.v));
  for (const auto& v : {I.cred, I.deb, I.A})
    if (v) used.insert(cents(*v));
  for (const auto& [ent, lines] : d.cad)
    for (const std::string& l : lines) rifUsedAmounts(used, l, true);
  // Stops at the same eighth observation as the transcription, so amounts in the ones not quoted
  // can still appear as leftovers.
  for (std::size_t i = 0; i < obs.size() && i < 8; ++i) rifUsedAmounts(used, obs[i], false);
  const RifLeftovers left = rifLeftovers(text, used);
  if (left.out.empty()) {
    out += rrText("Não há valores adicionais no texto além dos já estruturados.");
  } else {
    out += rrText(
        "Valores do texto não estruturados nas seções acima (totais, médias, rendas, operações do próprio titular, "
        "valores sem CPF/CNPJ associado etc.), com o contexto:");
    // Anonymised, the amount stays and its context gives way to the omission mark, since the
    // surrounding words may name someone.
    for (std::size_t i = 0; i < left.out.size() && i < 25; ++i)
      out += rrBullet(fmtMoney(left.out[i].v) + " — " + (S.anon ? std::string(kRifOmit) : "\"…" + left.out[i].ctx + "…\""), 18);
    if (left.out.size() > 25) out += rrNote("Mais " + num(left.out.size() - 25) + " valor(es); ver texto integral.");
  }

  // A text omitted from an anonymised report is not attached.
  const bool attached = o.integral && !S.anon;
  const RifScore sc = rifScore(left.total, left.out.size(), attached, !I.alerts.empty(),
                               obs.size() > 8 || tec.size() > 10 || left.out.size() > 25);
  out += wP(run("Nota de fidelidade da reorganização: " + std::to_string(sc.score) + "/10. ", 20, true) +
                run(sc.why.empty() ? "Justificativa: todos os valores e documentos do texto foram estruturados ou "
                                     "transcritos; texto integral anexado."
                                   : "Justificativa: " + joined(sc.why, "; ") + ".",
                    20) +
                wRun(" A nota mede apenas a preservação do conteúdo da fonte, não avalia o caso.", {.i = true, .sz = 18}),
            rrFlat(120, 80));
  if (o.integral) {
    // The heading appears whenever the full text was asked for; in an anonymised report the
    // omission mark stands under it.
    out += rrH3("Texto integral das informações adicionais");
    out += wP(run(S.anon ? std::string(kRifOmit) : rifNi(RIFP::collapse(RIFP::wide(text))), 18), rrFlat());
  }
  return out;
}

void rifSection(std::string& out, const std::vector<const RifData*>& sel, const RifSectionOpt& o) {
  // Begins on a new page and appends to `out`, leaving what the caller has already built in place.
  out += rrH1(o.single ? "PARTE III — CONTEÚDO DA COMUNICAÇÃO" : "PARTE III — COMUNICAÇÕES, POR INDEXADOR", true);
  if (o.complete) {
    out += wP(run("Esta parte reorganiza, de forma neutra, o conteúdo de cada comunicação: os dados estão distribuídos "
                  "em tópicos, com as palavras e os valores do próprio RIF, sem inferências. Campo sem registro na "
                  "fonte consta como \"não informado\". Ao final de cada indexador, uma nota de fidelidade indica o "
                  "grau de preservação do conteúdo da fonte.",
                  24),
              kRrBody);
  } else {
    out += wP(run("Ficha resumida de cada comunicação, com os dados do próprio RIF e sem inferências: comunicante, "
                  "período, totais, titular, quantidade de envolvidos por papel, as " +
                      std::to_string(o.top) +
                      " maiores contrapartes de origem e de destino identificadas no texto e as ocorrências. A versão "
                      "resumida não substitui a leitura integral; a versão completa traz a reorganização de cada "
                      "indexador.",
                  24),
              kRrBody);
  }
  for (const RifData* d : sel) out += rifComSection(*d, o);
}

}  // namespace cv
