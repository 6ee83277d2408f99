/*
 * Turns a set of picked files into SIMBA deliveries in two passes. The first sorts the files,
 * finds kind and delivery name from the file name, decodes the text and weighs its lines by field
 * count; what passes waits in memory beside the refusals of its delivery. The second runs once all
 * files are judged, because one refusal can sink a whole delivery, and only then builds records
 * line by line. Failures come back as data: refused files with a reason, and problems with file
 * and line number.
 */
#include "simba/reader.hpp"

#include <algorithm>
#include <array>
#include <type_traits>

#include "core/values.hpp"
#include "rif/tables.hpp"

namespace cv {

namespace {

// The name is compared with the end of an upper-cased file name, so it must stay in capitals;
// fields is the exact count a line must have.
struct KindDef {
  SimbaKind kind;
  const char* name;
  std::size_t fields;
};
// No name here is the ending of another, so the row order does not affect which kind a file gets.
constexpr std::array<KindDef, 5> kKinds{{{SimbaKind::agencias, "AGENCIAS", 11},
                                         {SimbaKind::contas, "CONTAS", 7},
                                         {SimbaKind::titulares, "TITULARES", 21},
                                         {SimbaKind::extrato, "EXTRATO", 14},
                                         {SimbaKind::od, "ORIGEM_DESTINO", 18}}};

// The search result is dereferenced without a check for the end, so every SimbaKind needs its row
// in kKinds.
const KindDef& def(SimbaKind k) {
  return *std::find_if(kKinds.begin(), kKinds.end(), [&](const KindDef& d) { return d.kind == k; });
}

// Changes ASCII letters only; accented bytes pass through and the length stays the same.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The part of the name before the kind: the delivery the file belongs to.
std::string deliveryOf(std::string_view name, SimbaKind k) {
  // Needs a name that simbaKindOf accepted with this same kind, or the subtraction below could
  // wrap. "x/BANCO1_CONTAS.txt" loses its folder, then 6 + 4 characters, then the underscore,
  // leaving "BANCO1". Case is kept, so "banco1" would be another delivery.
  std::string base = baseName(name);
  base.resize(base.size() - std::string_view(def(k).name).size() - 4);
  while (!base.empty() && (base.back() == '_' || base.back() == '-' || base.back() == ' ')) base.pop_back();
  return base;
}

// Gives one field more than there are tabs, so an empty line yields one empty field. The views
// point into the line.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t p = 0;;) {
    const std::size_t q = line.find('\t', p);
    out.push_back(line.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
    if (q == std::string_view::npos) return out;
    p = q + 1;
  }
}

// Fields of a line, trimmed; a line ending in empty fields beyond the
// layout's count (a trailing tab) reads as the layout's count.
std::optional<std::vector<std::string>> fieldsOf(std::string_view line, std::size_t want) {
  std::vector<std::string_view> f = split(line);
  while (f.size() > want && trimJs(f.back()).empty()) f.pop_back();
  // With 7 wanted, 8 fields whose last is blank pass, while 8 with text in the last, or 6, do not.
  if (f.size() != want) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(want);
  for (std::string_view x : f) out.emplace_back(trimJs(x));
  return out;
}

bool blankLine(std::string_view line) { return trimJs(line).empty(); }

// The lines of a text with their numbers; CR LF and LF both end a line.
template <class F>
void eachLine(std::string_view text, F&& f) {
  // The number advances for blank lines too, so it matches what an editor shows. A final line
  // break does not produce an extra empty line.
  std::size_t n = 0;
  for (std::size_t p = 0; p < text.size();) {
    std::size_t q = text.find('\n', p);
    if (q == std::string_view::npos) q = text.size();
    std::string_view line = text.substr(p, q - p);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(++n, line);
    p = q + 1;
  }
}

// Reads one record of its kind; the reason when a field cannot be read.
struct Reader {
  // Failure travels through why, not through return values: an empty optional may just mean an
  // empty field. When several fields of a record fail, the last reason set is the one reported.
  SimbaDelivery& d;
  std::string why;

  std::optional<long long> cents(const std::string& v, const char* field, bool required) {
    // Only an optional field may be empty; a required empty one falls through to simbaCents, which
    // rejects it and sets the reason.
    if (v.empty() && !required) return std::nullopt;
    auto c = simbaCents(v);
    if (!c) why = std::string("valor ilegível em ") + field + " (\"" + trunc(v, 20) + "\")";
    return c;
  }
  std::optional<std::string> date(const std::string& v, const char* field, bool required) {
    // Eight zeros count as no date in an optional field; in a required one they go on to
    // simbaDate.
    if (!required && (v.empty() || v == "00000000")) return std::nullopt;
    auto day = simbaDate(v);
    if (!day) why = std::string("data impossível em ") + field + " (\"" + trunc(v, 20) + "\")";
    return day;
  }

  // Indexes f without checks, so it must come from fieldsOf with this kind's count, and why must
  // be empty on entry. A record is stored only after all its fields were tried.
  void add(SimbaKind k, std::vector<std::string>& f, SimbaSrc src) {
    switch (k) {
      case SimbaKind::agencias:
        d.agencias.push_back({f[0], f[1], f[2], f[4], f[5], std::move(src)});
        return;
      case SimbaKind::contas: {
        // Both dates are parsed while the record is built, so why is already settled when the next
        // line tests it.
        SimbaConta c{{f[0], f[1], f[2]}, f[3], f[6], date(f[4], "DATA_ABERTURA_CONTA", false),
                     date(f[5], "DATA_ENCERRAMENTO_CONTA", false), std::move(src)};
        if (why.empty()) d.contas.push_back(std::move(c));
        return;
      }
      case SimbaKind::titulares: {
        SimbaTitular t;
        t.acc = {f[0], f[1], f[2]};
        t.tipoTitular = upper(f[4]);
        t.investigada = f[5] == "1";
        t.tipoPessoa = f[6];
        t.doc = digits(f[7]);
        // A CPF in the 14 places of the field keeps its padding zeros.
        if (t.tipoPessoa == "1" && t.doc.size() == 14 && t.doc.starts_with("000")) t.doc.erase(0, 3);
        t.nome = f[8];
        t.docNome = f[9];
        t.docNum = f[10];
        t.logradouro = f[11];
        t.cidade = f[12];
        t.uf = f[13];
        t.pais = f[14];
        t.cep = f[15];
        t.telefone = f[16];
        t.renda = cents(f[17], "VALOR_RENDA", false);
        t.inicio = date(f[19], "DATA_INICIO_RELACIONAMENTO", false);
        t.fim = date(f[20], "DATA_FIM_RELACIONAMENTO", false);
        t.src = std::move(src);
        if (why.empty()) d.titulares.push_back(std::move(t));
        return;
      }
      case SimbaKind::extrato: {
        SimbaEntry e;
        e.chave = f[0];
        e.acc = {f[1], f[2], f[3]};
        // The fallback value only fills the struct: a failed date sets why, and the entry is then
        // not stored.
        e.date = date(f[5], "DATA_LANCAMENTO", true).value_or("");
        e.doc = f[6];
        e.desc = f[7];
        e.code = f[8];
        e.valor = cents(f[9], "VALOR_LANCAMENTO", true).value_or(0);
        const std::string nat = upper(f[10]);
        if (nat != "C" && nat != "D" && nat != "*")
          why = "natureza do lançamento ilegível (\"" + trunc(f[10], 20) + "\"; esperado C, D ou *)";
        else
          e.nat = nat[0];
        // The file gives the balance without a sign and the next field supplies it: "15000" with
        // "D" becomes -15000, with "C" or nothing 15000. When the balance is empty its nature is
        // not looked at.
        if (auto s = cents(f[11], "VALOR_SALDO", false)) {
          const std::string ns = upper(f[12]);
          if (ns == "D")
            e.saldo = -*s;
          else if (ns == "C" || ns.empty())
            e.saldo = *s;
          else
            why = "natureza do saldo ilegível (\"" + trunc(f[12], 20) + "\"; esperado C ou D)";
        }
        e.local = f[13];
        e.src = std::move(src);
        if (why.empty()) d.entries.push_back(std::move(e));
        return;
      }
      case SimbaKind::od: {
        SimbaOd o;
        o.chave = f[0];
        o.chaveExtrato = f[1];
        o.valor = cents(f[2], "VALOR_TRANSACAO", true).value_or(0);
        o.docTx = f[3];
        o.acc = {f[4], f[5], f[6]};
        o.tipoPessoa = f[8];
        o.doc = digits(f[9]);
        // Same trimming as for holders, so one CPF reads alike in both files: 00012345678901
        // becomes 12345678901.
        if (o.tipoPessoa == "1" && o.doc.size() == 14 && o.doc.starts_with("000")) o.doc.erase(0, 3);
        o.nome = f[10];
        o.docNome = f[11];
        o.docNum = f[12];
        o.barras = f[13];
        o.endossante = f[14];
        o.docEndossante = f[15];
        o.obs = f[17];
        o.src = std::move(src);
        if (why.empty()) d.ods.push_back(std::move(o));
        return;
      }
    }
  }
};

// An accepted file held with its decoded text until its whole delivery can be judged.
struct Loaded {
  std::string name;
  SimbaKind kind;
  std::string text;
  Received got;
};

}  // namespace

std::optional<SimbaKind> simbaKindOf(std::string_view fileName) {
  const std::string up = upper(baseName(fileName));
  if (!up.ends_with(".TXT")) return std::nullopt;
  // Only the ending counts; no underscore is required before the kind.
  const std::string_view stem = std::string_view(up).substr(0, up.size() - 4);
  for (const KindDef& k : kKinds)
    if (stem.ends_with(k.name)) return k.kind;
  return std::nullopt;
}

const char* simbaKindName(SimbaKind k) { return def(k).name; }

// True once a file of the kind was taken, even if none of its lines gave a record.
bool SimbaDelivery::has(SimbaKind k) const { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); }

std::optional<long long> simbaCents(std::string_view text) {
  // Eighteen digits at most, so the largest value, 999999999999999999, fits in a long long and the
  // loop below cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<std::string> simbaDate(std::string_view t) {
  if (t.size() != 8) return std::nullopt;
  // Reorders day, month and year: "05032021" becomes "2021-03-05". In that fixed-width form plain
  // string comparison follows the calendar, which the range test relies on.
  std::string iso = std::string(t.substr(4, 4)) + "-" + std::string(t.substr(2, 2)) + "-" + std::string(t.substr(0, 2));
  if (!isoDay(iso) || iso < "1900-01-01" || iso > "2199-12-31") return std::nullopt;
  return iso;
}

SimbaRead readSimba(std::vector<SimbaFile> files) {
  // Makes the result independent of pick order, and decides which of two files of the same kind
  // and delivery is kept. Equal names fall back to content.
  std::sort(files.begin(), files.end(), [](const SimbaFile& a, const SimbaFile& b) {
    return a.name != b.name ? a.name < b.name : a.bytes < b.bytes;
  });
  SimbaRead out;
  // Delivery name -> the files refused in it, and the files taken.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> refusedIn;
  std::vector<std::pair<std::string, std::vector<Loaded>>> taken;
  // Finds the entry of a delivery or appends an empty one. The reference is good only until the
  // next append to the same list.
  auto slot = [](auto& list, const std::string& name) -> auto& {
    for (auto& [n, v] : list)
      if (n == name) return v;
    return list.emplace_back(name, typename std::decay_t<decltype(list.front().second)>{}).second;
  };
  for (SimbaFile& f : files) {
    const auto kind = simbaKindOf(f.name);
    if (!kind) {
      // Goes straight to the final list: without a kind there is no delivery name, so such a file
      // spoils no delivery.
      out.refused.emplace_back(f.name, "o nome não indica arquivo do leiaute SIMBA (_AGENCIAS, _CONTAS, "
                                       "_TITULARES, _EXTRATO ou _ORIGEM_DESTINO .txt)");
      continue;
    }
    const std::string dname = deliveryOf(f.name, *kind);
    auto refuse = [&](std::string why) { slot(refusedIn, dname).emplace_back(f.name, std::move(why)); };
    // Tested before the missing bytes, so a file left unread for its size is refused for its size.
    // The larger of the reported and actual sizes counts.
    if (std::max(f.size, f.bytes ? static_cast<double>(f.bytes->size()) : 0) > kSimbaMaxBytes) {
      refuse("arquivo grande demais (mais de 512 MB)");
      continue;
    }
    if (!f.bytes) {
      refuse("não foi possível ler o arquivo");
      continue;
    }
    RIFP::Decoded dec = RIFP::decode(*f.bytes);
    // Must come before the reset below, since it records the size of the bytes as received.
    Received got{f.name, static_cast<double>(f.bytes->size()), f.sha};
    f.bytes.reset();
    if (!dec.refused.empty()) {
      refuse("não é texto (dados binários)");
      continue;
    }
    // The field count confirms the name: most lines of a file of another
    // layout have another count.
    std::size_t lines = 0, fitting = 0;
    const std::size_t want = def(*kind).fields;
    eachLine(dec.text, [&](std::size_t, std::string_view line) {
      if (blankLine(line)) return;
      ++lines;
      fitting += fieldsOf(line, want).has_value();
    });
    if (lines == 0) {
      refuse("arquivo vazio");
      continue;
    }
    // Exactly half is enough: of 4 non-blank lines, 2 fitting pass and 1 does not. The lines that
    // do not fit are reported one by one in the second pass.
    if (fitting * 2 < lines) {
      refuse(std::string("não está no leiaute SIMBA: a maioria das linhas não tem os ") + std::to_string(want) +
             " campos separados por tabulação do arquivo " + def(*kind).name);
      continue;
    }
    auto& list = slot(taken, dname);
    if (std::any_of(list.begin(), list.end(), [&](const Loaded& l) { return l.kind == *kind; })) {
      // The opening words "outro arquivo" are tested further down to tell this harmless refusal
      // from the others. Rewording them here alone would make a second copy refuse the whole
      // delivery.
      refuse(std::string("outro arquivo ") + def(*kind).name + " da mesma entrega; usado o primeiro por nome");
      continue;
    }
    list.push_back({f.name, *kind, std::move(dec.text), std::move(got)});
  }
  for (auto& [dname, loaded] : taken) {
    // May append an empty entry for a delivery without refusals; it adds nothing to the final
    // list.
    const auto& refusedHere = slot(refusedIn, dname);
    const bool hasContas =
        std::any_of(loaded.begin(), loaded.end(), [](const Loaded& l) { return l.kind == SimbaKind::contas; });
    const bool hasExtrato =
        std::any_of(loaded.begin(), loaded.end(), [](const Loaded& l) { return l.kind == SimbaKind::extrato; });
    // A second copy of a kind refuses nothing else; a file that could not be
    // read, or entries without their accounts, refuse the delivery.
    const bool broken = std::any_of(refusedHere.begin(), refusedHere.end(), [](const auto& r) {
      return !r.second.starts_with("outro arquivo");
    });
    // A delivery without an EXTRATO passes even if CONTAS is absent. When both conditions hold,
    // the reason given is the refused file.
    if (broken || (hasExtrato && !hasContas)) {
      for (const Loaded& l : loaded)
        out.refused.emplace_back(l.name, broken ? "entrega incompleta: outro arquivo dela foi recusado"
                                                : "EXTRATO sem o arquivo CONTAS da mesma entrega");
      continue;
    }
    SimbaDelivery d;
    d.name = dname;
    for (Loaded& l : loaded) {
      d.files.push_back(l.name);
      d.got.push_back(l.got);
      d.kinds.push_back(l.kind);
      const std::size_t want = def(l.kind).fields;
      Reader r{d, {}};
      eachLine(l.text, [&](std::size_t n, std::string_view line) {
        if (blankLine(line)) return;
        auto f = fieldsOf(line, want);
        if (!f) {
          // Counts the fields as written, before trailing empty ones are dropped.
          out.problems.push_back({l.name, n,
                                  "linha com " + std::to_string(split(line).size()) + " campos (esperados " +
                                      std::to_string(want) + ")"});
          return;
        }
        // Without this, one bad line would keep every later record of the file from being stored.
        r.why.clear();
        // The source keeps its own copy of the line, because the text is cleared after the loop.
        r.add(l.kind, *f, SimbaSrc{l.name, n, std::string(line)});
        if (!r.why.empty()) out.problems.push_back({l.name, n, r.why});
      });
      l.text.clear();
    }
    out.deliveries.push_back(std::move(d));
  }
  // Runs last because it moves out the reasons the loop above reads. Second copies from accepted
  // deliveries are listed here as well.
  for (auto& [dname, list] : refusedIn)
    for (auto& r : list) out.refused.push_back(std::move(r));
  return out;
}

}  // namespace cv
