/*
 * Reads money flows out of a free text: one set of pattern scans, then a walk over the documents
 * found. Reader's constructor collects the positions of markers, documents, amounts and dates;
 * tables() takes rows of a fixed form and marks what they used; flowOf() pairs each document left
 * with a direction, an amount, a count, an instrument and a date. Order matters: flowOf() reserves
 * amounts and moves claimed and prevTailEnd forward, so tables() runs first and documents are
 * visited in text order. consolidate() then merges repeated counterparts, and read() hands the
 * same Text to cadastro().
 */
#include "rif/extract.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/unicode.hpp"
#include "core/values.hpp"

namespace cv::RIFP {

namespace {

const char* const kTooLong =
    "Texto de informações adicionais com mais de 1.000.000 caracteres: não foi lido "
    "automaticamente; ler o texto.";

// Spans here are half-open offsets [b, e) into the text. tables() sets inTable on documents of a
// row it took, and flowOf() skips those.
struct Mention {
  std::size_t b, e;
  std::string digits;
  bool inTable = false;
};

// Once reserved by a table row or by flowOf(), an amount is passed over when a later document
// looks for its own, so one sum is not counted for two counterparts.
struct Amount {
  std::size_t b, e;
  double v;
  bool reserved = false;
};

// Both ends are ISO dates that parsed; a match with one unreadable date is not kept.
struct Period {
  std::size_t b, e;
  std::string d1, d2;
};

struct Day {
  std::size_t b, e;
  std::string d;
};

// A marker's direction, 'C' or 'D', holds from pos up to the next marker.
struct Marker {
  std::size_t pos;
  char dir;
};

// Positions sorted ascending: index of the first element whose key is >= pos.
template <class V, class Key>
std::size_t firstAtOrAfter(const V& v, std::size_t pos, Key key) {
  // Binary search, so v has to be ascending by this same key; the result is v.size() when nothing
  // qualifies. Callers wanting the last element at or before pos ask for pos + 1 and step back:
  // with keys 10, 20, 30 and pos 20, asking for 21 gives index 2, and index 1 holds 20.
  return std::partition_point(v.begin(), v.end(), [&](const auto& x) { return key(x) < pos; }) -
         v.begin();
}

bool isHolder(const std::vector<std::string>& holders, const std::string& d) {
  return std::find(holders.begin(), holders.end(), d) != holders.end();
}

// Brings a plural to its singular, "BOLETOS" to "BOLETO". Only a capital S is tested, so the input
// must be upper-case text.
std::string withoutFinalS(std::wstring_view w) {
  if (!w.empty() && w.back() == L'S') w.remove_suffix(1);
  return utf8(w);
}

// Everything one reading of a text needs, computed once.
struct Reader {
  // Both references are borrowed: the text and the holder list must outlive the Reader.
  const Text& t;
  const std::vector<std::string>& holders;
  std::vector<Marker> markers;
  std::vector<std::size_t> stops, breaks;
  std::vector<Mention> docs;
  std::vector<Amount> amounts;
  std::vector<std::pair<std::size_t, std::size_t>> exampleZones;  // merged, sorted
  std::vector<Period> periods;
  std::vector<Day> days;
  std::vector<Hit> locC, locD, instr;
  std::vector<std::pair<std::size_t, std::size_t>> claimed;  // items' span and tail
  // End of the last produced item's tail. The searches before a span for a count or a single day
  // start no earlier, so they do not read the previous item's data.
  std::size_t prevTailEnd = 0;

  Reader(const Text& text, const std::vector<std::string>& h) : t(text), holders(h) {
    for (const Hit& m : t.all(Pat::C_MARK)) markers.push_back({m.b, 'C'});
    for (const Hit& m : t.all(Pat::D_MARK)) markers.push_back({m.b, 'D'});
    // At an equal position C sorts before D, and markerAt() takes the last marker at or before a
    // place, so D decides there.
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) {
      return a.pos != b.pos ? a.pos < b.pos : a.dir < b.dir;
    });
    for (const Hit& m : t.all(Pat::STOP)) stops.push_back(m.b);
    for (std::size_t i = 0; i < t.raw.size(); ++i) {
      const wchar_t c = t.raw[i];
      if (c == L';' || c == L'\n' || c == L'\r') breaks.push_back(i);
    }
    for (const Hit& m : t.all(Pat::DOC)) docs.push_back({m.b, m.e, normDoc(t.cut(m.b, m.e))});
    for (const Hit& m : t.all(Pat::MONEY)) {
      const auto v = money(t.cut(m.b, m.e));
      // An amount that does not parse or is not positive is dropped here, so it is neither chosen
      // nor used as a boundary by the later windows.
      if (v && *v > 0) amounts.push_back({m.b, m.e, *v});
    }
    for (const Hit& m : t.all(Pat::EX)) {
      // An example runs from its phrase to the next marker, or to the end of the text, which is
      // why the markers must be sorted by now. Phrases at 100 and 150 with the next marker at 400
      // merge into one zone, 100 to 400; inExample() checks a single zone and relies on zones not
      // overlapping.
      const std::size_t k = firstAtOrAfter(markers, m.b + 1, [](const Marker& x) { return x.pos; });
      const std::size_t end = k < markers.size() ? markers[k].pos : t.size();
      if (!exampleZones.empty() && m.b <= exampleZones.back().second) {
        exampleZones.back().second = std::max(exampleZones.back().second, end);
      } else {
        exampleZones.emplace_back(m.b, end);
      }
    }
    for (const Hit& m : t.all(Pat::PER)) {
      auto d1 = dateISO(t.cut(m.gb(1), m.ge(1))), d2 = dateISO(t.cut(m.gb(2), m.ge(2)));
      if (d1 && d2) periods.push_back({m.b, m.e, *d1, *d2});
    }
    for (const Hit& m : t.all(Pat::DAY)) {
      // A DAY_EXCL match in the 45 characters before a date rules it out as an operation's day.
      if (find(Pat::DAY_EXCL, t, m.b >= 45 ? m.b - 45 : 0, m.b)) continue;
      // The pattern captures the date in group 1 or, when that group took no part, in group 2.
      const std::size_t g = m.has(1) ? 1 : 2;
      if (auto d = dateISO(t.cut(m.gb(g), m.ge(g)))) days.push_back({m.b, m.e, *d});
    }
    locC = t.all(Pat::LOC_C);
    locD = t.all(Pat::LOC_D);
    instr = t.all(Pat::INSTR);
  }

  // Null before the first marker. The pointer goes into markers, which does not change after
  // construction.
  const Marker* markerAt(std::size_t pos) const {
    const std::size_t k = firstAtOrAfter(markers, pos + 1, [](const Marker& x) { return x.pos; });
    return k == 0 ? nullptr : &markers[k - 1];
  }
  std::size_t sectionStart(std::size_t pos) const {
    const Marker* m = markerAt(pos);
    return m ? m->pos : 0;
  }
  // Without a stop this gives the text's length, so callers can use it in a std::min as it is.
  std::size_t firstStopAtOrAfter(std::size_t pos) const {
    const std::size_t k = firstAtOrAfter(stops, pos, [](std::size_t x) { return x; });
    return k < stops.size() ? stops[k] : t.size();
  }
  bool inExample(std::size_t pos) const {
    const std::size_t k =
        firstAtOrAfter(exampleZones, pos + 1, [](const auto& z) { return z.first; });
    return k > 0 && pos < exampleZones[k - 1].second;
  }
  bool excludedAmount(const Amount& a) const {
    // Offsets are unsigned, so each look-back tests before it subtracts: for an amount at 30 the
    // window starts at 0 instead of wrapping round.
    return find(Pat::MONEY_EXCL, t, a.b >= 45 ? a.b - 45 : 0, a.b).has_value();
  }
  // Lets dateOf() ignore a day that is merely one end of a period.
  bool inPeriod(std::size_t pos) const {
    const std::size_t k = firstAtOrAfter(periods, pos + 1, [](const Period& p) { return p.b; });
    return k > 0 && pos < periods[k - 1].e;
  }

  // The last local cue in [from, to): 'C', 'D' or 0; C wins an equal start.
  char cueBefore(std::size_t from, std::size_t to) const {
    // Walks back from the last hit that starts before to. A hit running past to is skipped and the
    // walk goes on; one that starts before from ends it.
    const auto last = [&](const std::vector<Hit>& hits) -> std::optional<std::size_t> {
      std::size_t k = firstAtOrAfter(hits, to, [](const Hit& h) { return h.b; });
      while (k > 0) {
        const Hit& h = hits[--k];
        if (h.b < from) break;
        if (h.e <= to) return h.b;
      }
      return std::nullopt;
    };
    const auto c = last(locC), d = last(locD);
    if (c && (!d || *c >= *d)) return 'C';
    return d ? 'D' : 0;
  }

  // VALOR RECEBIDO / VALOR ENVIADO after a document, not past the next one:
  // the nearer phrase decides.
  char cueAfter(std::size_t from, std::size_t to) const {
    const std::wstring_view w = std::wstring_view(t.ex).substr(from, to - from);
    const std::size_t c = w.find(L"VALOR RECEBIDO"), d = w.find(L"VALOR ENVIADO");
    if (c == npos && d == npos) return 0;
    // npos is the largest value, so an absent phrase loses the comparison: RECEBIDO at 12 and no
    // ENVIADO gives 'C'.
    return c < d ? 'C' : 'D';
  }

  // Where the text after a span stops belonging to its item: the first ";",
  // line break, document or amount.
  std::size_t tailEnd(std::size_t from) const {
    // A boundary exactly at from counts and makes the tail empty. From 200, with a break at 260, a
    // document at 240 and an amount at 250, the tail ends at 240.
    std::size_t end = t.size();
    const std::size_t k = firstAtOrAfter(breaks, from, [](std::size_t x) { return x; });
    if (k < breaks.size()) end = breaks[k];
    const std::size_t dk = firstAtOrAfter(docs, from, [](const Mention& m) { return m.b; });
    if (dk < docs.size()) end = std::min(end, docs[dk].b);
    const std::size_t ak = firstAtOrAfter(amounts, from, [](const Amount& a) { return a.b; });
    if (ak < amounts.size()) end = std::min(end, amounts[ak].b);
    return end;
  }

  // Looking at one span is enough: items are added in text order, so claimed is sorted by start,
  // and only the last span starting before the hit's end is checked for overlap.
  bool claimedByOther(const Hit& h) const {
    const std::size_t k = firstAtOrAfter(claimed, h.e, [](const auto& c) { return c.first; });
    return k > 0 && claimed[k - 1].second > h.b;
  }

  void tables(std::vector<Item>& out);
  std::optional<Item> flowOf(std::size_t i, std::vector<Example>& examples);
  void dateOf(Item& it, const Mention& doc, std::size_t ai, std::size_t sb, std::size_t se,
              std::size_t prevEnd, std::size_t nextStart, std::size_t& dayStart,
              std::size_t& dayEnd) const;
};

// Turns matched rows into items and withholds their documents and amounts from flowOf(). FORM1
// gives a transfer between two documents, FORM2 an entry with one counterpart.
void Reader::tables(std::vector<Item>& out) {
  const auto markInside = [&](const Hit& m) {
    for (std::size_t k = firstAtOrAfter(docs, m.b, [](const Mention& x) { return x.b; });
         k < docs.size() && docs[k].b < m.e; ++k)
      docs[k].inTable = true;
    for (std::size_t k = firstAtOrAfter(amounts, m.b, [](const Amount& a) { return a.b; });
         k < amounts.size() && amounts[k].b < m.e; ++k)
      amounts[k].reserved = true;
  };
  for (const Hit& m : t.all(Pat::FORM1)) {
    const std::string a = normDoc(t.cut(m.gb(2), m.ge(2))), b = normDoc(t.cut(m.gb(3), m.ge(3)));
    const auto v = money(t.cut(m.gb(4), m.ge(4)));
    // A row that fails here is left unmarked, so its documents can still be read by flowOf().
    if (!docValid(a) || !docValid(b) || !v) continue;
    // The row's amount is taken: a document after the table must not take it again.
    markInside(m);
    Item it;
    it.kind = "direct";
    it.from = a;
    it.to = b;
    it.v = *v;
    it.n = 1;
    it.d = dateISO(t.cut(m.gb(1), m.ge(1))).value_or("");
    it.dp = "op";
    it.trecho = std::string(trimJs(t.cut(m.b, m.e)));
    out.push_back(std::move(it));
  }
  for (const Hit& m : t.all(Pat::FORM2)) {
    const std::string d = normDoc(t.cut(m.gb(5), m.ge(5)));
    const auto v = money(t.cut(m.gb(6), m.ge(6)));
    // Only the length is required here, 11 digits as in a CPF or 14 as in a CNPJ; the check digits
    // are not tested as they are for FORM1.
    if ((d.size() != 11 && d.size() != 14) || !v) continue;
    markInside(m);
    // The row is marked before this test on purpose: a holder's own row gives no item, yet its
    // amount must not fall to a neighbouring document.
    if (isHolder(holders, d)) continue;
    Item it;
    // rfind from position 0 tests only the prefix: a type that starts with CR is a credit and
    // whatever else the pattern accepts is a debit.
    it.kind = UP(t.cut(m.gb(3), m.ge(3))).rfind("CR", 0) == 0 ? "credito" : "debito";
    it.doc = d;
    it.name = std::string(trimJs(t.cut(m.gb(4), m.ge(4))));
    it.v = *v;
    it.n = 1;
    it.d = dateISO(t.cut(m.gb(1), m.ge(1))).value_or("");
    it.dp = "op";
    it.ins = std::string(trimJs(t.cut(m.gb(2), m.ge(2))));
    it.mode = "tabela";
    it.trecho = collapse(std::wstring_view(t.raw).substr(m.b, m.e - m.b));
    out.push_back(std::move(it));
  }
}

// Builds the item for document i, or returns nothing when the document is no counterpart, has no
// direction or finds no amount. Call it with i ascending: it reserves the chosen amount, and a
// finished item updates claimed and prevTailEnd, which the following calls read.
std::optional<Item> Reader::flowOf(std::size_t i, std::vector<Example>& examples) {
  const Mention& doc = docs[i];
  const std::size_t prevEnd = i > 0 ? docs[i - 1].e : 0;
  const std::size_t nextStart = i + 1 < docs.size() ? docs[i + 1].b : t.size();
  if (doc.inTable) return std::nullopt;
  // A label in the 16 characters before lets in a document whose check digits fail; its length
  // must still be right.
  const bool labelled = find(Pat::LABEL, t, doc.b >= 16 ? doc.b - 16 : 0, doc.b).has_value();
  if (!docValid(doc.digits) && !labelled) return std::nullopt;
  if (doc.digits.size() != 11 && doc.digits.size() != 14) return std::nullopt;
  if (isHolder(holders, doc.digits)) return std::nullopt;

  const Marker* section = markerAt(doc.b);
  char dir = section ? section->dir : 0;
  const char before = cueBefore(std::max(prevEnd, doc.b >= 170 ? doc.b - 170 : 0), doc.b);
  const char after = cueAfter(doc.e, std::min(doc.e + 70, nextStart));
  // The closest evidence decides: the phrase after the document, then the last cue in the 170
  // characters before it, then the section's marker. Both windows stop at the neighbouring
  // documents, so a cue beside another counterpart is not borrowed.
  if (after) {
    dir = after;
  } else if (before) {
    dir = before;
  }
  if (!dir) return std::nullopt;
  // stops is ascending, so front() is the earliest: no document after the first stop gives a flow.
  if (!stops.empty() && stops.front() < doc.b) return std::nullopt;
  if (find(Pat::DOC_CAD, t, doc.b >= 70 ? doc.b - 70 : 0, doc.b)) return std::nullopt;
  // In a run of documents parted only by separators, just the last can go on to take the amount.
  // With this one ending at 50 and the next starting at 52, 52 <= 53 holds and this one is
  // dropped.
  if (i + 1 < docs.size() && nextStart <= doc.e + 3 &&
      std::all_of(t.raw.begin() + doc.e, t.raw.begin() + nextStart, [](wchar_t c) {
        return isSpace(c) || c == L',' || c == L';' || c == L'/';
      }))
    return std::nullopt;

  // The amount: after the document when a phrase says so, else before it.
  const std::size_t limit = std::min(nextStart, firstStopAtOrAfter(doc.e));
  // The index amounts.size() means that no amount has been found yet; the search backwards runs
  // only while it still holds.
  std::size_t ai = amounts.size();
  std::string mode;
  if (auto trig = find(Pat::AFTER_TRIG, t, doc.e, std::min(limit, doc.e + 300))) {
    // After "totalizando" and the like the total is the first amount past
    // the phrase, not an average cited on the way; "valor recebido" may
    // follow its amount.
    std::size_t minStart = doc.e;
    if (trig->has(2)) {
      const std::wstring_view phrase = std::wstring_view(t.ex).substr(trig->gb(2));
      for (std::wstring_view total : {L"TOTALIZANDO", L"NO TOTAL DE", L"VALOR DE"})
        if (phrase.substr(0, total.size()) == total) minStart = trig->gb(2);
    }
    // Takes the first usable amount before the next document or stop, and less than 300 characters
    // past this document.
    for (std::size_t k = firstAtOrAfter(amounts, minStart, [](const Amount& a) { return a.b; });
         k < amounts.size() && amounts[k].b < limit && amounts[k].b < doc.e + 300; ++k) {
      if (amounts[k].reserved || excludedAmount(amounts[k])) continue;
      ai = k;
      mode = "depois";
      break;
    }
  }
  if (ai == amounts.size()) {
    // Otherwise the nearest usable amount that ends before the document. For a document at 1000,
    // an amount ending at 700 is in reach, while one ending at 680 is 320 away and ends the
    // search, as does any that starts before the previous document's end.
    std::size_t k = firstAtOrAfter(amounts, doc.b + 1, [](const Amount& a) { return a.e; });
    while (k > 0) {
      const Amount& a = amounts[--k];
      if (a.b < prevEnd || doc.b - a.e >= 320) break;
      if (a.reserved || excludedAmount(a)) continue;
      ai = k;
      mode = "antes";
      break;
    }
  }
  if (ai == amounts.size()) return std::nullopt;
  Amount& a = amounts[ai];
  // Reserved before the example test, so an amount cited in an example is not offered to the next
  // document either.
  a.reserved = true;

  // It is enough that one of the two lies in an example. The pair is listed apart and gives no
  // item, so it does not enter the totals; claimed and prevTailEnd stay as they were.
  if (inExample(doc.b) || inExample(a.b)) {
    const std::size_t lo = std::min(doc.b, a.b), hi = std::max(doc.e, a.e);
    const std::size_t from = std::max(prevEnd, lo >= 40 ? lo - 40 : 0);
    const std::size_t to = std::min(nextStart, hi + 40);
    examples.push_back({doc.digits, a.v, collapse(std::wstring_view(t.raw).substr(from, to - from))});
    return std::nullopt;
  }

  // The span covers document and amount in either order: an amount at 100–112 and a document at
  // 130–148 give 100–148. The tail runs on from the span's end to the first boundary.
  const std::size_t sb = std::min(doc.b, a.b), se = std::max(doc.e, a.e);
  const std::size_t tail = std::max(se, tailEnd(se));
  Item it;
  it.kind = dir == 'C' ? "credito" : "debito";
  it.doc = doc.digits;
  it.v = a.v;
  it.mode = mode;

  // Count: a number alone in a column after the amount; else in the span,
  // its tail, then before it back to the previous item, never across a
  // document or amount.
  if (auto col = find(Pat::CNT_COL, t, a.e, a.e + 40)) {
    // std::stoi throws on a non-number or an overflow, so group 1 of CNT_COL and CNT has to remain
    // a short run of digits.
    it.n = std::stoi(t.cut(col->gb(1), col->ge(1)));
  } else {
    std::size_t left = std::max(prevTailEnd, prevEnd);
    const std::size_t ak = firstAtOrAfter(amounts, sb + 1, [](const Amount& x) { return x.e; });
    if (ak > 0) left = std::max(left, std::min(amounts[ak - 1].e, sb));
    std::optional<Hit> c = find(Pat::CNT, t, sb, se, true);
    if (!c) c = find(Pat::CNT, t, se, tail, true);
    if (!c && left < sb) {
      std::size_t from = left;
      // Each round restarts at the end of the last match, so c ends as the one nearest the span:
      // counts at 10 and 60 before a span at 90 leave the one at 60.
      while (auto h = find(Pat::CNT, t, from, sb, true)) {
        c = h;
        from = h->e;
      }
    }
    // Without a match n stays empty, which keeps an unknown count apart from a count of one.
    if (c) it.n = std::stoi(t.cut(c->gb(1), c->ge(1)));
  }

  // Instrument: the span, its tail, then the nearest heading before it that
  // no other item claims.
  const auto inside = [&](std::size_t b, std::size_t e) -> const Hit* {
    // Only the first heading from b on is tried, and it must end by e. The pointer goes into
    // instr, which stays unchanged.
    const std::size_t k = firstAtOrAfter(instr, b, [](const Hit& h) { return h.b; });
    return k < instr.size() && instr[k].e <= e ? &instr[k] : nullptr;
  };
  const Hit* ins = inside(sb, se);
  if (!ins) ins = inside(se, tail);
  if (!ins) {
    // The heading must lie in the same section and within 700 characters. One that touches another
    // item's span or tail is passed over and the walk continues to an earlier heading.
    const std::size_t from = std::max(sectionStart(sb), sb >= 700 ? sb - 700 : 0);
    std::size_t k = firstAtOrAfter(instr, sb, [](const Hit& h) { return h.b; });
    while (k > 0) {
      const Hit& h = instr[--k];
      if (h.b < from) break;
      if (h.e <= sb && !claimedByOther(h)) {
        ins = &h;
        break;
      }
    }
  }
  if (ins) {
    it.ins = withoutFinalS(std::wstring_view(t.ex).substr(ins->gb(2), ins->ge(2) - ins->gb(2)));
    it.insq = t.cut(ins->b, ins->e);
  }

  it.name = nameNear(t, doc.b, doc.e);

  // These starting values leave the excerpt's limits below untouched; dateOf() changes them only
  // when it settles on a single day by useDay().
  std::size_t dayStart = t.size(), dayEnd = 0;
  dateOf(it, doc, ai, sb, se, prevEnd, nextStart, dayStart, dayEnd);

  it.qs = t.cut(sb, se);
  // The excerpt reaches 60 characters to each side, short of the neighbouring documents, and
  // widens to show the day used: for a span at 500 and a day at 420, with the previous document
  // ending at 300, it starts at 420 instead of 440.
  const std::size_t from = std::min(std::max(prevEnd, sb >= 60 ? sb - 60 : 0), dayStart);
  const std::size_t to = std::max(std::min(nextStart, se + 60), std::min(dayEnd, t.size()));
  it.trecho = collapse(std::wstring_view(t.raw).substr(from, to - from));

  claimed.emplace_back(sb, tail);
  prevTailEnd = tail;
  return it;
}

// Tries sources from the nearest to the widest and stops at the first that answers: a date right
// before the amount, a period in or around the span, a single day after or around it, then the
// section's last period. dp records the precision: "op" for a day, "trecho" for a period, "com"
// when nothing was found.
void Reader::dateOf(Item& it, const Mention& doc, std::size_t ai, std::size_t sb, std::size_t se,
                    std::size_t prevEnd, std::size_t nextStart, std::size_t& dayStart,
                    std::size_t& dayEnd) const {
  const Amount& a = amounts[ai];
  if (auto m = find(Pat::DATE_END, t, std::max(prevEnd, a.b >= 16 ? a.b - 16 : 0), a.b)) {
    it.d = dateISO(t.cut(m->gb(1), m->ge(1))).value_or("");
    // A match that is no real date leaves d empty and the search goes on.
    if (!it.d.empty()) {
      it.dp = "op";
      return;
    }
  }
  const auto usePeriod = [&](const Period& p) {
    it.d = p.d1;
    it.d2 = p.d2;
    it.dp = "trecho";
  };
  // Keeps only periods wholly inside the window, in text order, so back() is the last one.
  const auto periodsIn = [&](std::size_t b, std::size_t e) {
    std::vector<const Period*> out;
    for (std::size_t k = firstAtOrAfter(periods, b, [](const Period& p) { return p.b; });
         k < periods.size() && periods[k].b < e; ++k)
      if (periods[k].e <= e) out.push_back(&periods[k]);
    return out;
  };
  // Amounts other than the chosen one that bound the windows around the span.
  const std::size_t before = firstAtOrAfter(amounts, sb + 1, [](const Amount& x) { return x.e; });
  std::size_t prevAmountEnd = 0;
  for (std::size_t k = before; k > 0; --k) {
    if (k - 1 != ai) {
      prevAmountEnd = amounts[k - 1].e;
      break;
    }
  }
  // nextAny is the first other amount after the span, nextFree the first that no item has taken.
  // With a taken amount at 210 and a free one at 260, the search for a period may pass 210 up to
  // 260, while the search for a day stops at 210.
  std::size_t nextFree = t.size(), nextAny = t.size();
  for (std::size_t k = firstAtOrAfter(amounts, se, [](const Amount& x) { return x.b; });
       k < amounts.size() && amounts[k].b < se + 300; ++k) {
    if (k == ai) continue;
    nextAny = std::min(nextAny, amounts[k].b);
    if (!amounts[k].reserved) {
      nextFree = amounts[k].b;
      break;
    }
  }

  if (auto in = periodsIn(sb, se); !in.empty()) return usePeriod(*in.back());
  {
    const std::size_t lo = std::max({sb >= 200 ? sb - 200 : 0, prevEnd, prevAmountEnd});
    const std::size_t hi = std::min({se + 160, nextStart, nextFree});
    const Period* best = nullptr;
    std::size_t bestDist = 0;
    for (const Period* p : periodsIn(lo, hi)) {
      const auto dist = [](std::size_t x, std::size_t y) { return x > y ? x - y : y - x; };
      // The smaller distance is the gap between period and span, on whichever side it lies. For a
      // span at 300–340, a period at 345–370 is 5 away and one at 250–290 is 10 away, so the later
      // one wins; on a tie the earlier one stays.
      const std::size_t d = std::min(dist(p->b, se), dist(p->e, sb));
      if (!best || d < bestDist) best = p, bestDist = d;
    }
    if (best) return usePeriod(*best);
  }
  // Second look backwards, now past earlier amounts but still not past the previous document: one
  // period may head several amounts.
  if (auto in = periodsIn(std::max(sb >= 200 ? sb - 200 : 0, prevEnd), sb); !in.empty())
    return usePeriod(*in.back());

  const auto oneDay = [&](std::size_t lo, std::size_t hi) -> const Day* {
    const Day* found = nullptr;
    for (std::size_t k = firstAtOrAfter(days, lo, [](const Day& d) { return d.b; });
         k < days.size() && days[k].b < hi; ++k) {
      if (days[k].e > hi || inPeriod(days[k].b)) continue;
      // Two days in the window leave open which one belongs to the operation, so neither is used.
      if (found) return nullptr;
      found = &days[k];
    }
    return found;
  };
  const auto useDay = [&](const Day* d) {
    it.d = d->d;
    it.dp = "op";
    dayStart = d->b;
    dayEnd = d->e + 2;
  };
  const std::size_t dayLimit = std::min({nextAny, se + 300, firstStopAtOrAfter(se)});
  if (const Day* d = oneDay(se, dayLimit)) return useDay(d);
  {
    std::size_t lo = std::max({prevEnd, sb >= 120 ? sb - 120 : 0, prevAmountEnd, prevTailEnd});
    const std::size_t w = sb >= 40 ? sb - 40 : 0;
    const std::wstring_view near = std::wstring_view(t.raw).substr(w, sb + 3 - w);
    // A " - " shortly before the span is read as the edge of a field, and days before it are left
    // out. For a span at 500 the view starts at 460, so a dash at index 20 lifts the lower bound
    // to 480.
    const std::size_t dash = near.rfind(L" - ");
    if (dash != npos && w + dash <= sb && sb - (w + dash) < 40) lo = std::max(lo, w + dash);
    if (const Day* d = oneDay(lo, std::min(se + 120, nextStart))) return useDay(d);
  }
  // Last resort: the nearest period that ended before the document, in the same section and less
  // than 2500 characters back.
  const std::size_t secStart = sectionStart(doc.b);
  for (std::size_t k = firstAtOrAfter(periods, doc.b, [](const Period& p) { return p.b; }); k > 0; --k) {
    const Period& p = periods[k - 1];
    if (p.b < secStart || doc.b - p.b >= 2500) break;
    if (p.e <= doc.b) return usePeriod(p);
  }
  // d stays empty here, and consolidate() takes that as undated.
  it.dp = "com";
}

// Items of one kind and counterpart: kept whole when every one is dated and
// none repeats a date and amount; otherwise the largest stands for all.
std::vector<Item> consolidate(std::vector<Item> items, std::vector<std::string>& alerts) {
  // The vector keeps groups in order of first appearance; the map only finds a key's place in it,
  // since iterating the map would sort the output by key.
  std::vector<std::pair<std::string, std::vector<Item>>> groups;
  std::map<std::string, std::size_t> index;
  for (auto& it : items) {
    const std::string key = it.kind + "|" + it.doc;
    auto [pos, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.emplace_back(key, std::vector<Item>{});
    groups[pos->second].second.push_back(std::move(it));
  }
  std::vector<Item> out;
  for (auto& [key, g] : groups) {
    bool whole = g.size() == 1;
    if (!whole) {
      // One undated item among several is enough to merge the group, as it may repeat one of the
      // others. Two items of 100,00 on the same day also merge, while 100,00 on two different days
      // stay as two.
      whole = std::all_of(g.begin(), g.end(), [](const Item& x) { return !x.d.empty(); });
      for (std::size_t i = 0; whole && i < g.size(); ++i)
        for (std::size_t j = i + 1; whole && j < g.size(); ++j)
          whole = !(g[i].d == g[j].d && g[i].v == g[j].v);
    }
    if (whole) {
      for (auto& x : g) out.push_back(std::move(x));
      continue;
    }
    std::size_t best = 0;
    std::string values;
    for (std::size_t i = 0; i < g.size(); ++i) {
      // The strict comparison keeps the first of equal maxima: of 100, 250 and 250 the second item
      // stays.
      if (g[i].v > g[best].v) best = i;
      values += (i ? " / " : "") + fmtBR(g[i].v);
    }
    Item kept = std::move(g[best]);
    kept.note = "Documento citado " + std::to_string(g.size()) + " vezes com valores " + values +
                "; mantido o maior para não somar em duplicidade.";
    alerts.push_back(kept.note);
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace

std::string fmtBR(double v) {
  std::string fixed;
  fixedTo(fixed, std::fabs(v), 2);  // halves away from zero, as the page rounds
  const std::size_t point = fixed.find('.');
  if (point == std::string::npos) return fixed;  // beyond 1e21, written with an exponent
  std::string whole = fixed.substr(0, point);
  // Separators go in from the right, so positions still to be used do not shift: "1234567" gets a
  // point at 4, then at 1, and becomes "1.234.567".
  for (int k = static_cast<int>(whole.size()) - 3; k > 0; k -= 3) whole.insert(k, ".");
  // The sign depends on the rounded text, so -0.001 prints as "0,00" and not as "-0,00".
  const bool negative = v < 0 && fixed != "0.00";
  return (negative ? "-" : "") + whole + "," + fixed.substr(point + 1);
}

std::string nameAfter(const Text& t, std::size_t docEnd) {
  auto m = find(Pat::NAME_AFTER, t, docEnd, docEnd + 90);
  if (!m) return "";
  const std::wstring_view g = std::wstring_view(t.raw).substr(m->gb(1), m->ge(1) - m->gb(1));
  int run = 0;
  for (wchar_t c : g) {
    run = c >= L'0' && c <= L'9' ? run + 1 : 0;
    // Three digits in a row mark the text as a number or code rather than a name; shorter runs
    // pass.
    if (run == 3) return "";
  }
  return std::string(trimJs(utf8(g)));
}

// Fills t.names through a const Text, keyed by the document's start alone, so callers must pass
// the matching docEnd. An empty result is kept too and not searched again. The returned reference
// lives no longer than the Text.
const std::string& nameNear(const Text& t, std::size_t docStart, std::size_t docEnd) {
  auto [it, fresh] = t.names.try_emplace(docStart);
  if (fresh) {
    it->second = nameAfter(t, docEnd);
    if (it->second.empty()) it->second = nameBefore(t, docStart);
  }
  return it->second;
}

// Takes the 120 characters before the document, cuts the label and separators at their end, then
// walks back word by word while the words can belong to a name.
std::string nameBefore(const Text& t, std::size_t docStart) {
  const std::size_t from = docStart >= 120 ? docStart - 120 : 0;
  std::size_t end = docStart;
  // A label is a few characters long: looking for it in the last 40 spares
  // trying every start of the 120.
  if (auto m = find(Pat::NAME_LABEL, t, std::max(from, end >= 40 ? end - 40 : 0), end)) end = m->b;
  // Drops what parts the name from the document, so "X LTDA - " is cut to "X LTDA".
  while (end > from && (isSpace(t.raw[end - 1]) || std::wstring_view(L"-–:(,/").find(t.raw[end - 1]) != npos))
    --end;
  // Words as positions, read in the text as written and compared in its
  // upper-case copy.
  std::vector<std::pair<std::size_t, std::size_t>> words;
  for (std::size_t i = from; i < end;) {
    while (i < end && isSpace(t.raw[i])) ++i;
    std::size_t j = i;
    while (j < end && !isSpace(t.raw[j])) ++j;
    if (j > i) words.emplace_back(i, j);
    i = j;
  }
  static const std::wstring_view kConnectives[] = {L"DE", L"DA",  L"DO",  L"DAS", L"DOS",
                                                   L"E",  L"&",   L"DEL", L"DI",  L"DU",
                                                   L"VAN", L"VON", L"Y"};
  // Instruments and prepositions end a name in texts written in capitals,
  // where every word would pass for one ("EM 18 TED DE X LTDA").
  static const std::wstring_view kStops[] = {L"PIX", L"TED", L"DOC", L"TEF", L"BOLETO", L"BOLETOS",
                                             L"A",   L"O",   L"AO",  L"PARA", L"VIA",  L"EM",
                                             L"COM", L"POR", L"PELO", L"PELA"};
  const auto upper = [&](std::pair<std::size_t, std::size_t> w) {
    // Word positions come from raw and are applied to up, so the two must match character for
    // character.
    return std::wstring_view(t.up).substr(w.first, w.second - w.first);
  };
  const auto inList = [](std::wstring_view w, const auto& list) {
    return std::find(std::begin(list), std::end(list), w) != std::end(list);
  };
  // Wants a capital or an opening parenthesis first, then only letters and a little punctuation.
  // Digits are in neither set, so a number ends the name.
  const auto isNameWord = [&](std::pair<std::size_t, std::size_t> w) {
    const wchar_t c = t.raw[w.first];
    if (!((c >= L'A' && c <= L'Z') || std::wstring_view(L"ÁÉÍÓÚÂÊÔÃÕÇÑ(").find(c) != npos))
      return false;
    return std::all_of(t.raw.begin() + w.first + 1, t.raw.begin() + w.second, [](wchar_t x) {
      return (x >= L'A' && x <= L'Z') || (x >= L'a' && x <= L'z') || x == L'_' ||
             (x >= 0xC0 && x <= 0xFF) || std::wstring_view(L".&'()/-").find(x) != npos;
    });
  };
  std::size_t first = words.size();  // the name is words[first..]
  bool named = false;
  // In "EM 18 TED DE X LTDA" the walk takes LTDA, X and DE, then stops at TED; the leading DE is
  // dropped afterwards, leaving "X LTDA".
  for (std::size_t k = words.size(); k > 0; --k) {
    const std::wstring_view u = upper(words[k - 1]);
    if (inList(u, kStops)) break;
    if (inList(u, kConnectives)) {
      // A connective with no name word after it means that the text before the document does not
      // end in a name.
      if (!named) break;
    } else if (isNameWord(words[k - 1])) {
      named = true;
    } else {
      break;
    }
    first = k - 1;
  }
  while (first < words.size() && inList(upper(words[first]), kConnectives)) ++first;
  // A leading VIA, DE or PARA cannot remain: they end the walk or are
  // connectives dropped at the front.
  std::wstring name;
  for (std::size_t k = first; k < words.size(); ++k) {
    if (!name.empty()) name += L' ';
    name.append(t.raw, words[k].first, words[k].second - words[k].first);
  }
  const std::string u = UP(utf8(name));
  // A lone label or a scrap of fewer than three characters is not a name.
  if (name.size() < 3 || u == "CPF" || u == "CNPJ" || u == "DOCUMENTO" || u == "BANCO" ||
      u == "BANCOS")
    return "";
  return utf8(name);
}

namespace {

Extraction extractFrom(const Text& t, const std::vector<std::string>& titularDocs) {
  Extraction out;
  Reader r(t, titularDocs);
  std::vector<Item> table;
  r.tables(table);
  std::vector<Item> flows;
  for (std::size_t i = 0; i < r.docs.size(); ++i) {
    if (auto it = r.flowOf(i, out.examples)) flows.push_back(std::move(*it));
  }
  out.items = std::move(table);
  // Only flows are consolidated. Table rows are separate operations and stay as they are, ahead of
  // the flows.
  for (auto& it : consolidate(std::move(flows), out.alerts)) out.items.push_back(std::move(it));
  if (!out.examples.empty()) {
    std::string a = std::to_string(out.examples.size()) +
                    " valor(es) citados em trecho exemplificativo (\"por exemplo\") não foram "
                    "somados, para não duplicar os totais por contraparte: ";
    for (std::size_t i = 0; i < out.examples.size(); ++i)
      a += (i ? "; " : "") + out.examples[i].doc + " R$ " + fmtBR(out.examples[i].v);
    out.alerts.push_back(a + ".");
  }
  return out;
}

// Whether a text is read: not blank, and not so long that reading it would
// hold the page (it then gets an alert instead).
enum class Readable { Blank, TooLong, Yes };
Readable readable(const std::string& text) {
  if (trimJs(text).empty()) return Readable::Blank;
  // The limit is inclusive: a text of exactly kMaxTextChars units is still read.
  return utf16Length(text) > kMaxTextChars ? Readable::TooLong : Readable::Yes;
}

// The alert tells an unread text from one that was read and held no flows.
Extraction tooLong() {
  Extraction out;
  out.alerts.push_back(kTooLong);
  return out;
}

}  // namespace

Extraction extract(const Record& com, const std::vector<std::string>& titularDocs) {
  const std::string& text = com.get("informacoesAdicionais");
  switch (readable(text)) {
    case Readable::Blank: return {};
    case Readable::TooLong: return tooLong();
    case Readable::Yes: break;
  }
  // The temporary Text lives until extractFrom() returns, so the Extraction must own its strings
  // and keep no view into it.
  return extractFrom(Text(text), titularDocs);
}

Reading read(const Record& com, const std::vector<std::string>& titularDocs) {
  const std::string& text = com.get("informacoesAdicionais");
  switch (readable(text)) {
    case Readable::Blank: return {};
    case Readable::TooLong: return {tooLong(), {}};
    case Readable::Yes: break;
  }
  // Built once and named because both readings use it; the braces evaluate left to right, so names
  // looked up by extractFrom() are already in the text when cadastro() runs.
  const Text t(text);
  return {extractFrom(t, titularDocs), cadastro(t, titularDocs)};
}

}  // namespace cv::RIFP
