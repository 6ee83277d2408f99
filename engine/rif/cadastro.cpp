/*
 * Turns the free text of a communication into registration facts, relations between documents and
 * a name per document. A Reader first finds the valid document numbers, decides which of them may
 * be the subject of the text around them and ties partner lists to their triggers. Each pattern
 * hit is then given to a document by subjectAt, which weighs the sentence, a company name label,
 * the nearest mention and finally the holders passed in. Hits without a subject are dropped, and
 * repeated facts and relations are kept once. Positions are offsets shared by the raw, upper-case
 * and folded forms of the text.
 */
#include "rif/cadastro.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "core/unicode.hpp"
#include "core/values.hpp"
#include "rif/extract.hpp"
#include "rif/text.hpp"

namespace cv::RIFP {

namespace {

// A valid document number in the text, at [b, e). Only an eligible mention can become the subject
// of a fact; the others still serve as partners, representatives and sources of names.
struct Mention {
  std::size_t b, e;
  std::string digits;
  bool eligible = false;
  int list = -1;  // the partner-list trigger that took it
};

// For the mentions before a position: the last eligible one, the last of
// each kind, the end of the last one in a partner list.
struct Before {
  // Indexes into Reader::docs, -1 when there is none. `near` is the later of `person` and
  // `company`.
  int near = -1, person = -1, company = -1;
  std::size_t listEnd = 0;
};

// Whom a hit is about. `mismatch` says that the nearest mention was taken although it is of the
// other kind than the one wanted.
struct Subject {
  std::string doc;
  bool mismatch = false;
};

// 'e' for a company, 'p' for a person. The length is enough because Reader keeps only numbers of
// 11 or 14 digits.
char kindOf(const std::string& digits) { return digits.size() == 14 ? 'e' : 'p'; }

// Stops at 0, since an unsigned subtraction near the start of the text would wrap to a huge
// offset.
std::size_t before(std::size_t pos, std::size_t n) { return pos >= n ? pos - n : 0; }

// 0xD7 is the multiplication sign, which sits among the Latin-1 capitals.
bool isCapital(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool isLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= 0xC0 && c <= 0xFF);
}

// A point, white space and a capital letter in raw[b, e), a single capital
// before the point (an initial) not counting.
bool sentenceEnds(const std::wstring& raw, std::size_t b, std::size_t e) {
  for (std::size_t i = b; i + 2 < e; ++i) {
    if (raw[i] != L'.' || !isSpace(raw[i + 1])) continue;
    // In "J. Silva" the J stands alone, so the point belongs to a name. In "SA. Outro" the A
    // follows a letter, so the point can end a sentence.
    const bool initial = i > b && isCapital(raw[i - 1]) && (i < b + 2 || !isLetter(raw[i - 2]));
    if (initial) continue;
    std::size_t k = i + 1;
    while (k < e && isSpace(raw[k])) ++k;
    if (k < e && isCapital(raw[k])) return true;
  }
  return false;
}

// Drops separators left at the end by a pattern, so "Solteiro, -" becomes "Solteiro". A final
// point stays.
std::string clean(const std::string& v) {
  std::string s = collapse(wide(v));
  while (!s.empty() && std::string_view(" ,;:-").find(s.back()) != std::string_view::npos) s.pop_back();
  return std::string(trimJs(s));
}

// An index of one text that answers whom a position is about. It keeps references to the text and
// the holders, so both must outlive it.
struct Reader {
  const Text& t;
  const std::vector<std::string>& holders;
  std::vector<Mention> docs;
  std::vector<Hit> socTrig;
  std::vector<std::size_t> sentenceStarts, razao;
  std::vector<Before> before_;  // before_[i]: over the first i mentions
  int firstEligible = -1;
  std::size_t headerEnd;

  Reader(const Text& text, const std::vector<std::string>& h) : t(text), holders(h) {
    for (const Hit& m : t.all(Pat::DOC)) {
      const std::string d = normDoc(t.cut(m.b, m.e));
      // A number that fails validation never becomes a mention, so it can neither own a fact nor
      // stand between a fact and its subject.
      if ((d.size() == 11 || d.size() == 14) && docValid(d)) docs.push_back({m.b, m.e, d});
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
      const wchar_t c = t.raw[i];
      if (c == L'\n' || c == L'\r') sentenceStarts.push_back(i + 1);
      // The space is required so that "12.345" does not start a sentence. Positions are pushed in
      // ascending order, which the binary search in subjectAt relies on.
      if ((c == L'.' || c == L':') && i + 1 < t.size() && t.raw[i + 1] == L' ')
        sentenceStarts.push_back(i + 2);
    }
    for (std::size_t at = t.up.find(L"RAZAO SOCIAL"); at != npos; at = t.up.find(L"RAZAO SOCIAL", at + 1))
      razao.push_back(at);
    const auto ends = t.all(Pat::HEADER_END);
    headerEnd = ends.empty() ? t.size() : ends.front().b;
    // The order matters: markPartnerLists withdraws eligibility that markEligible has set, and the
    // table below reads the result of both.
    markEligible();
    markPartnerLists();
    before_.resize(docs.size() + 1);
    for (std::size_t i = 0; i < docs.size(); ++i) {
      // Each entry starts as a copy of the one before, so a lookup needs no backward scan. With an
      // eligible company followed by an ineligible person, before_[2] has near = company = 0 and
      // person = -1.
      Before b = before_[i];
      const Mention& m = docs[i];
      if (m.list >= 0) b.listEnd = m.e;
      if (m.eligible) {
        b.near = static_cast<int>(i);
        (kindOf(m.digits) == 'e' ? b.company : b.person) = static_cast<int>(i);
        if (firstEligible < 0) firstEligible = static_cast<int>(i);
      }
      before_[i + 1] = b;
    }
  }

  // The first mention starting at or after p, by binary search; docs must stay in text order. Its
  // index is also the number of mentions before p, which is how before_ is addressed.
  std::vector<Mention>::const_iterator firstDocFrom(std::size_t p) const {
    return std::partition_point(docs.begin(), docs.end(), [&](const Mention& m) { return m.b < p; });
  }

  bool negated(std::size_t pos) const {
    return find(Pat::NEGATION, t, before(pos, 40), pos).has_value();
  }

  // Withdraws mentions that only accompany another one. A registration label within the 18
  // characters before a mention exempts it from the paired and embedded tests, but not from the
  // EMP_CTX one.
  void markEligible() {
    for (std::size_t i = 0; i < docs.size(); ++i) {
      Mention& m = docs[i];
      const bool labelled = find(Pat::CAD_LABEL, t, before(m.b, 18), m.b).has_value();
      bool paired = false, embedded = false;
      if (i > 0 && !labelled) {
        const Mention& p = docs[i - 1];
        if (m.b - p.e < 90) {
          const std::wstring_view between = std::wstring_view(t.raw).substr(p.e, m.b - p.e);
          const std::size_t open = between.rfind(L'(');
          // Paired means inside a parenthesis opened after the previous document and still open: a
          // gap of " (" pairs, a gap of " (x) e " does not.
          paired = open != npos && between.find(L')', open) == npos;
        }
      }
      if (!labelled) {
        embedded = find(Pat::EMBEDDED, t, before(m.b, 160), m.b).has_value();
        std::size_t k = m.e;
        while (k < t.size() && isSpace(t.up[k])) ++k;
        if (k < t.size() && t.up[k] == L'(') {
          ++k;
          while (k < t.size() && isSpace(t.up[k])) ++k;
          // A document followed by "(CNPJ" is given as a detail of that company. k may equal the
          // text size here, which compare accepts.
          if (t.up.compare(k, 4, L"CNPJ") == 0) embedded = true;
        }
        if (i > 0) {
          const Mention& p = docs[i - 1];
          // A person named shortly after a company in the same sentence is read as that company's
          // party, so the facts that follow stay with the company.
          if (kindOf(p.digits) == 'e' && kindOf(m.digits) == 'p' && m.b - p.e < 150 &&
              !sentenceEnds(t.raw, p.e, m.b))
            embedded = true;
        }
      }
      m.eligible = !paired && !embedded && !find(Pat::EMP_CTX, t, before(m.b, 160), m.b);
    }
  }

  void markPartnerLists() {
    // A negated trigger gets no id, so ids are always indexes into socTrig. A mention reached by
    // two triggers keeps the later one.
    for (const Hit& h : t.all(Pat::SOC_TRIG)) {
      if (negated(h.b)) continue;
      const int id = static_cast<int>(socTrig.size());
      socTrig.push_back(h);
      std::size_t from = h.e;
      for (auto k = firstDocFrom(h.e) - docs.begin(); k < static_cast<long>(docs.size()); ++k) {
        Mention& m = docs[k];
        // The 160 characters are counted from the previous entry, not from the trigger, so a list
        // can be of any length while its entries stay close together.
        if (m.b - from > 160 || badGap(from, m.b)) break;
        m.list = id;
        from = m.e;
      }
    }
    for (Mention& m : docs) {
      if (m.list < 0) continue;
      // A listed partner is normally just a name in the list. One followed within 70 characters by
      // profile data keeps the eligibility it had, so that data can be given to it.
      const bool profile = find(Pat::PROFILE_AFTER, t, m.e, m.e + 70) ||
                           find(Pat::PROFILE_NEAR, t, m.e, m.e + 70);
      if (!profile) m.eligible = false;
    }
  }

  // A gap between list entries that says something else than names.
  bool badGap(std::size_t b, std::size_t e) const {
    // Labels that repeat between entries are cut out in any case before the test, so that only the
    // remaining words decide whether the list goes on.
    std::wstring gap = t.fold.substr(b, e - b);
    for (const wchar_t* w : {L"CNPJ", L"CPF", L"NOME"}) {
      const std::wstring_view word(w);
      for (std::size_t i = 0; i + word.size() <= gap.size();) {
        if (std::equal(word.begin(), word.end(), gap.begin() + i,
                       [](wchar_t a, wchar_t c) { return a == (c >= L'a' && c <= L'z' ? c - 32 : c); })) {
          gap.erase(i, word.size());
        } else {
          ++i;
        }
      }
    }
    return findIn(Pat::SOC_GAP_BAD, gap, 0, gap.size()).has_value();
  }

  // The first holder of the wanted kind, or simply the first one for '*'; null when there is none.
  const std::string* holderOf(char want) const {
    for (const auto& h : holders) {
      if (want == '*' || (want == 'e') == (h.size() == 14)) return &h;
    }
    return nullptr;
  }

  std::optional<Subject> holderSubject(char want) const {
    if (const std::string* h = holderOf(want)) return Subject{*h, false};
    return std::nullopt;
  }

  // Finds whom the text at pos is about; `want` is 'p', 'e' or '*' for either kind. The steps run
  // from the most specific evidence to the least, and the first that yields a subject wins. An
  // empty result makes the caller drop the hit.
  std::optional<Subject> subjectAt(std::size_t pos, char want) const {
    // 1. A sentence about the holder.
    const std::size_t k = std::upper_bound(sentenceStarts.begin(), sentenceStarts.end(), pos) -
                          sentenceStarts.begin();
    const std::size_t sent = k > 0 ? sentenceStarts[k - 1] : 0;
    const auto inSentence = firstDocFrom(sent);
    // A document between the sentence start and pos is better evidence than holder wording, so
    // this step is then skipped.
    if (inSentence == docs.end() || inSentence->b >= pos) {
      if (find(Pat::HOLDER_OPEN, t, sent, pos) ||
          find(Pat::HOLDER_TAIL, t, std::max(sent, before(pos, 80)), pos)) {
        // Without a holder of that kind the search goes on with the next steps.
        if (auto h = holderSubject(want)) return h;
      }
    }
    // 2. After a company name, the CNPJ that follows it.
    const std::size_t r = std::upper_bound(razao.begin(), razao.end(), pos) - razao.begin();
    // The label and name come before their CNPJ, so looking backwards would give the new company's
    // data to the previous one. An eligible mention between the label and pos cancels this step.
    if (r > 0 && pos - razao[r - 1] < 300 && want != 'p') {
      const std::size_t rs = razao[r - 1];
      const bool eligibleBetween = std::any_of(firstDocFrom(rs + 1), firstDocFrom(pos + 1),
                                               [](const Mention& m) { return m.eligible; });
      if (!eligibleBetween) {
        for (auto it = firstDocFrom(pos); it != docs.end() && it->b < rs + 450; ++it) {
          if (it->eligible && it->digits.size() == 14) return Subject{it->digits, false};
        }
      }
    }
    // 3. The nearest mention before the position.
    const Before& b = before_[firstDocFrom(pos) - docs.begin()];
    const Mention* near = b.near >= 0 ? &docs[b.near] : nullptr;
    const int bestAt = want == '*' ? b.near : want == 'e' ? b.company : b.person;
    const Mention* best = bestAt >= 0 ? &docs[bestAt] : nullptr;
    if (near) {
      // Distance counts from the end of the last partner list when that is later. With the company
      // ending at 1000, its list at 2200 and pos at 2500, the distance is 300 and not 1500, so the
      // company is still in reach. The min avoids wrapping when `from` lies past pos.
      const std::size_t from = std::max(near->e, b.listEnd);
      if (pos - std::min(from, pos) < 1400) {
        if (near == best) return Subject{near->digits, false};
        // The nearest mention is of the other kind. Inside the header a holder of the right kind
        // is preferred; elsewhere the mention is returned with the mismatch marked.
        if (pos < headerEnd) {
          if (auto h = holderSubject(want)) return h;
        }
        return Subject{near->digits, true};
      }
    }
    // 4. The holder, where no mention speaks for the text.
    if (firstEligible < 0 || pos < docs[firstEligible].b || pos < headerEnd || !near)
      return holderSubject(want);
    return std::nullopt;
  }

  std::string nameNear(const Mention& m) const { return RIFP::nameNear(t, m.b, m.e); }

  std::string excerpt(std::size_t b, std::size_t e) const {
    return collapse(std::wstring_view(t.raw).substr(b, std::min(e, t.size()) - b));
  }
};

std::string group(const Text& t, const Hit& h, std::size_t i) {
  return h.has(i) ? t.cut(h.gb(i), h.ge(i)) : std::string();
}

// "Faturamento anual de" → "Faturamento anual".
std::string faturamentoLabel(std::string words) {
  words = std::string(trimJs(words));
  if (!words.empty() && words.back() == ':') words.pop_back();
  words = std::string(trimJs(words));
  // The space is part of the test, so a word that merely ends in "de" is kept whole.
  if (words.size() > 3 && UP(words.substr(words.size() - 3)) == " DE") words.resize(words.size() - 3);
  words = lowerJs(trimJs(words));
  if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') words[0] = static_cast<char>(words[0] - 32);
  return words;
}

// "Comércio varejista (4711302" → "Comércio varejista (CNAE 4711302)".
std::string cnaeValue(std::string v) {
  v = std::string(trimJs(v));
  const std::size_t open = v.rfind('(');
  if (open == std::string::npos) return v;
  std::string rest = UP(v.substr(open + 1));
  // With the label dropped, "(CNAE 4711302" and "(4711302" give the same value.
  if (rest.rfind("CNAE", 0) == 0) rest = std::string(trimJs(rest.substr(4)));
  const std::string head = std::string(trimJs(v.substr(0, open)));
  if (rest.size() == 7 && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return head + " (CNAE " + rest + ")";
  // "Comércio varejista (CNAE" has a label but no code, so only the description is kept. Anything
  // else in the parenthesis, such as a five-digit number, leaves the value as it was.
  if (rest.empty() && UP(v.substr(open + 1)).rfind("CNAE", 0) == 0) return head;
  return v;
}

// What a pattern yields: the key its facts are stored under and the kind of subject asked of
// subjectAt.
struct Rule {
  Pat pat;
  const char* key;
  char want;
};

}  // namespace

Cadastro cadastro(const Record& com, const std::vector<std::string>& titularDocs) {
  const std::string& text = com.get("informacoesAdicionais");
  // Blank text, or text over the length limit, gives an empty result without running a pattern.
  if (trimJs(text).empty() || utf16Length(text) > kMaxTextChars) return {};
  return cadastro(Text(text), titularDocs);
}

Cadastro cadastro(const Text& t, const std::vector<std::string>& titularDocs) {
  Cadastro out;
  const Reader r(t, titularDocs);

  // Facts come out in this order, not in text order. Several patterns share a key, so a "cnae"
  // value already found by an earlier rule is not repeated for the same document.
  static const Rule kRules[] = {
      {Pat::F_RENDA, "renda", 'p'},          {Pat::F_PATRIMONIO, "renda", 'p'},
      {Pat::F_OCUPACAO, "ocupacao", 'p'},    {Pat::F_HISTORICO, "ocupacao", 'p'},
      {Pat::F_IDADE, "idade", 'p'},          {Pat::F_ESTADO_CIVIL, "estadoCivil", 'p'},
      {Pat::F_NACIONALIDADE, "nacionalidade", 'p'}, {Pat::F_NASC, "nasc", 'p'},
      {Pat::F_CIDADE, "cidade", 'p'},        {Pat::F_PEP, "pep", '*'},
      {Pat::F_FANTASIA, "fantasia", 'e'},    {Pat::F_CNAE, "cnae", 'e'},
      {Pat::F_CNAE_CODE, "cnae", 'e'},       {Pat::F_RAMO, "cnae", 'e'},
      {Pat::F_CONSTITUICAO, "constituicao", 'e'}, {Pat::F_SITUACAO, "situacao", 'e'},
      {Pat::F_CAPITAL, "capital", 'e'},      {Pat::F_FATURAMENTO, "faturamento", 'e'},
      {Pat::F_PORTE, "porte", 'e'},          {Pat::F_ENDERECO, "endereco", '*'},
      {Pat::F_SEDE, "endereco", 'e'},        {Pat::F_EMAIL, "email", '*'},
      {Pat::F_CLIENTE_DESDE, "clienteDesde", '*'},
  };
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const Rule& rule : kRules) {
    for (const Hit& h : t.all(rule.pat)) {
      std::string v;
      switch (rule.pat) {
        case Pat::F_RENDA:
          v = "Renda" + (h.has(1) ? " " + lowerJs(group(t, h, 1)) : "") + ": " + group(t, h, 2);
          break;
        case Pat::F_PATRIMONIO: v = "Patrimônio: " + group(t, h, 1); break;
        case Pat::F_HISTORICO: v = "Histórico: " + group(t, h, 1); break;
        case Pat::F_IDADE: v = "Idade informada: " + group(t, h, 1) + " anos"; break;
        case Pat::F_ESTADO_CIVIL: v = "Estado civil: " + group(t, h, 1); break;
        case Pat::F_NACIONALIDADE: v = "Nacionalidade: " + group(t, h, 1); break;
        case Pat::F_PORTE: v = "Porte: " + group(t, h, 1); break;
        case Pat::F_CNAE: v = cnaeValue(group(t, h, 1)); break;
        case Pat::F_FATURAMENTO:
          v = faturamentoLabel(group(t, h, 1)) + ": " + group(t, h, 2);
          break;
        case Pat::F_EMAIL: v = lowerJs(t.cut(h.b, h.e)); break;
        case Pat::F_CLIENTE_DESDE: v = collapse(std::wstring_view(t.raw).substr(h.b, h.e - h.b)); break;
        // An explicit answer in group 1 decides, and anything but "SIM" is a no. Without it, group
        // 2 means no, and a bare mention means yes unless a negation precedes it.
        case Pat::F_PEP: {
          // "não foi identificado como PEP": a denial a few words before.
          bool yes = h.has(1) ? UP(group(t, h, 1)) == "SIM" : !h.has(2);
          if (!h.has(1) && yes && r.negated(h.b)) yes = false;
          v = yes ? "sim" : "nao";
          break;
        }
        default: v = group(t, h, 1); break;
      }
      v = clean(v);
      if (utf16Length(v) < 2) continue;
      const auto subject = r.subjectAt(h.b, rule.want);
      if (!subject) continue;
      // Values are compared in upper case and the first spelling found is kept. The document is
      // part of the key, so two people may share a value.
      if (!seen.emplace(subject->doc, rule.key, UP(v)).second) continue;
      out.facts.push_back({subject->doc, rule.key, v, subject->mismatch, h.b,
                           r.excerpt(before(h.b, 60), h.e + 30)});
    }
  }

  std::set<std::tuple<std::string, std::string, std::string>> related;
  // The first relation of a pair and kind wins. Partner lists and participations both use "socio"
  // from partner to company, so a pair found by both keeps the partner list's label and excerpt.
  const auto relate = [&](Relation rel) {
    if (related.emplace(rel.a, rel.b, rel.k).second) out.rels.push_back(std::move(rel));
  };
  for (std::size_t i = 0; i < r.socTrig.size(); ++i) {
    const Hit& h = r.socTrig[i];
    const auto company = r.subjectAt(h.b, 'e');
    // A mismatch here means the nearest subject is a person, who cannot have the listed partners.
    if (!company || company->mismatch) continue;
    for (const Mention& m : r.docs) {
      if (m.list != static_cast<int>(i) || m.digits == company->doc) continue;
      relate({m.digits, company->doc, "socio", "Sócio (texto do RIF)", r.nameNear(m), "",
              r.excerpt(before(h.b, 40), m.e + 20)});
    }
  }
  for (const Hit& h : t.all(Pat::PART_TRIG)) {
    if (r.negated(h.b)) continue;
    const auto holder = r.subjectAt(h.b, 'p');
    if (!holder) continue;
    // The reach is long because one trigger can introduce many companies; it is cut at the first
    // PART_END.
    std::size_t end = std::min(t.size(), h.e + 3500);
    if (auto stop = find(Pat::PART_END, t, h.e, end)) end = stop->b;
    for (auto m = r.firstDocFrom(h.e); m != r.docs.end() && m->b < end; ++m) {
      if (m->digits.size() != 14 || m->digits == holder->doc) continue;
      std::string name;
      // The label search never goes back past the trigger, so a company named before it cannot
      // lend its name. Without a labelled name, the words near the document are used.
      if (auto rz = find(Pat::RAZAO_NAME, t, std::max(h.e, before(m->b, 200)), m->b))
        name = std::string(trimJs(group(t, *rz, 1)));
      if (name.empty()) name = r.nameNear(*m);
      relate({holder->doc, m->digits, "socio", "Participação societária (texto do RIF)", "", name,
              r.excerpt(std::max(h.b, before(m->b, 140)), m->e + 10)});
    }
  }
  for (const Hit& h : t.all(Pat::PROC_TRIG)) {
    if (r.negated(h.b)) continue;
    const auto party = r.subjectAt(h.b, '*');
    if (!party) continue;
    for (auto it = r.firstDocFrom(h.e); it != r.docs.end(); ++it) {
      const Mention& m = *it;
      if (m.b >= h.e + 320) break;
      // A representative belongs to the sentence that names the role.
      if (sentenceEnds(t.raw, h.e, m.b)) break;
      if (m.digits == party->doc) continue;
      // The relation runs from the representative to the party represented, with the name on the
      // representative's side.
      relate({m.digits, party->doc, "procurador", "Procurador / representante (texto do RIF)",
              r.nameNear(m), "", r.excerpt(before(h.b, 30), m.e + 10)});
    }
  }

  for (const Mention& m : r.docs) {
    // The first mention that yields a name wins. One without a name adds no entry, so a later
    // mention of the same document can still supply it. Ineligible mentions count too.
    if (out.names.count(m.digits)) continue;
    std::string n = r.nameNear(m);
    if (!n.empty()) out.names.emplace(m.digits, std::move(n));
  }
  return out;
}

}  // namespace cv::RIFP
