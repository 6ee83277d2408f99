/*
 * Turns a pasted text into suggested entities and links through the AI provider, lets the user
 * correct them in a table, and puts the ticked ones on the map. aiExtractDlg sends the text with
 * EXTRACT_SYS; the reply goes through parseJSONLoose and readSuggestions into an AiOut, which
 * aiReviewDlg turns into an AiReview shared by its handlers. The table and aiInsert both ask probe
 * whether a row is already on the map, so what is shown and what is inserted follow one matching
 * rule. The map changes only in aiInsert, inside a single mutate, with entities made before the
 * links that refer to them.
 */
#include "ai/extract.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "ai/client.hpp"
#include "ai/settings.hpp"
#include "core/catalogue.hpp"
#include "core/custody.hpp"
#include "core/json.hpp"
#include "core/prefs.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "core/visibility.hpp"
#include "host/Host.hpp"
#include "io/files.hpp"
#include "layout/force.hpp"
#include "ui/dialogs.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// Joins the ids with ", " so that the prompt lists exactly what the catalogue holds; an entry
// added there reaches the AI with no edit here.
std::string keysOf(const auto& catalogue) {
  std::string out;
  for (const auto& item : catalogue) out += (out.empty() ? "" : ", ") + std::string(item.id);
  return out;
}

}  // namespace

// The reply keys spelled out here are the ones readSuggestions looks up, so a key renamed on one
// side only is silently dropped. The type and link lists come from the catalogues, but the
// optional fields are written by hand: probe keeps a field only when typeDef lists it for that
// type, so a new field needs adding in both places.
const std::string EXTRACT_SYS =
    "Você é um assistente de análise documental para investigações. Extraia SOMENTE as entidades e os vínculos "
    "expressamente mencionados no texto do usuário.\n"
    "Não invente, não complete dados ausentes, não presuma identidade entre nomes parecidos e não una homônimos.\n"
    "Tipos de entidade permitidos: " +
    keysOf(TYPES) + ".\nTipos de vínculo permitidos: " + keysOf(KINDS) +
    ".\n"
    "sentido: \"fwd\" quando o vínculo vai de \"de\" para \"para\" (por exemplo, quem envia o dinheiro para quem "
    "recebe); \"none\" quando não há direção.\n"
    "valor: número em reais, com ponto como separador decimal, ou null.\n"
    "data: AAAA-MM-DD ou null.\n"
    "grau_sugerido: conf (documento ou registro citado confirma); prov (indícios convergentes); poss (plausível, "
    "base limitada); pend (apenas relatado, depende de confirmação). Na dúvida, pend.\n"
    "trecho: cópia literal e curta, de no máximo 200 caracteres, do texto que sustenta a entidade ou o vínculo.\n"
    "Campos opcionais por tipo, em \"campos\", somente quando estiverem no texto:\n"
    "- pessoa: cpf, rg, nasc, apelido, ocupacao, renda, endereco, cidade, telefone, email, papelRif, pep, "
    "servidor, obrigada, indexador, comunicacao;\n"
    "- empresa: cnpj, fantasia, cnae, situacao, constituicao, capital, faturamento, socios, endereco, cidade, "
    "telefone, email, papelRif, obrigada, indexador, comunicacao;\n"
    "- conta: banco, agencia, conta, titular, tipo, abertura, atualizacao, comunicante, agLocal, periodo, "
    "credito, debito, qtdOp, indexador, comunicacao;\n"
    "- telefone: operadora, imei; veiculo: modelo, cor, renavam; cripto: rede, exchange, indexador, "
    "comunicacao; online: plataforma, idp.\n"
    "pep, servidor e obrigada valem \"sim\" ou \"nao\"; papelRif vale um de: Titular, Sacador, Depositante, "
    "Responsável, Sócio, Beneficiário, Remetente, Procurador, Representante, Outros.\n"
    "Responda SOMENTE com JSON válido, sem comentários, neste formato: "
    "{\"entidades\":[{\"ref\":\"e1\",\"tipo\":\"pessoa\",\"nome\":\"...\",\"documento\":\"...\",\"campos\":{},"
    "\"trecho\":\"...\"}],\"vinculos\":[{\"de\":\"e1\",\"para\":\"e2\",\"tipo\":\"transf\",\"sentido\":\"fwd\","
    "\"valor\":1000.5,\"data\":\"2024-01-31\",\"grau_sugerido\":\"pend\",\"trecho\":\"...\"}]}";

// --- Reading the reply ----------------------------------------------------------------

std::optional<json::value> parseJSONLoose(std::string_view text, std::string& error) {
  // A copy of the reply without its triple backtick marks, nor a "json" tag right after one, in
  // upper or lower case. The marks go wherever they stand, inside quoted strings too.
  std::string t;
  t.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, 3) == "```") {
      i += 3;
      if (lowerJs(text.substr(i, 4)) == "json") i += 4;
      continue;
    }
    t += text[i++];
  }
  // Everything outside the outermost braces is dropped as prose. In Ok {"a":1} fim, open is 3 and
  // close is 9, so 7 characters are parsed. The test of close against open catches a text such as
  // "} {", where the length would wrap around. A stray closing brace in the prose after the object
  // stretches the span, and the parse then ends in kBadJson.
  const std::size_t open = t.find('{'), close = t.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    error = kNoJson;
    return std::nullopt;
  }
  auto v = parseJson(std::string_view(t).substr(open, close - open + 1));
  if (!v) error = kBadJson;
  return v;
}

namespace {

const json::value* at(const json::object& o, std::string_view k) { return o.if_contains(k); }
// A missing member and one that is not a string both read as empty, so callers need just one test
// for "not given".
std::string text(const json::object& o, std::string_view k) {
  const json::value* v = at(o, k);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}
std::string trimmed(const json::object& o, std::string_view k) { return std::string(trimJs(text(o, k))); }

// A number, or a text that is one plainly written ("1234.5"); "1.234,56",
// null and booleans are no value.
std::optional<double> number(const json::value* v) {
  if (v && v->is_number()) {
    const double d = v->to_number<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
  }
  if (!v || !v->is_string()) return std::nullopt;
  const std::string s(trimJs(std::string_view(v->get_string())));
  // Empty text must leave here: strtod would stop at its start, which is also its end, and the
  // value would pass as 0.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // The whole text must be used up, so "1500 reais" fails at the space. The finite test drops
  // "inf", "nan" and the overflow of "1e999"; the letter test drops hexadecimal such as "0x10",
  // which strtod would read as 16. "1e3" passes as 1000.
  if (end != s.c_str() + s.size() || !std::isfinite(d) || s.find_first_of("xXpP") != std::string::npos)
    return std::nullopt;
  return d;
}

// A date that names a real day: the reading alone takes "31/02/2025".
std::optional<std::string> calendarDate(std::string_view text) {
  // The text is read first and the day checked second; a failure of either gives no date, and the
  // link itself is still kept by readSuggestions.
  auto iso = parseDate(text);
  return iso && isoDay(*iso) ? iso : std::nullopt;
}

// Null unless `v` is an object whose member `k` is an array, so a reply lacking one of the two
// lists still yields the other.
const json::array* list(const json::value& v, std::string_view k) {
  const json::value* m = v.is_object() ? v.get_object().if_contains(k) : nullptr;
  return m && m->is_array() ? &m->get_array() : nullptr;
}

}  // namespace

// Copies the reply into plain structs, skipping entries it can't use instead of failing the whole
// reply. Types, kinds, directions and grades stay as the AI wrote them; makeReview, probe and
// aiInsert check them against the catalogues. A link may name a ref that no entity has: it is
// shown in the review and passed over at insertion.
AiOut readSuggestions(const json::value& reply) {
  AiOut out;
  std::unordered_map<std::string, bool> refs;
  if (const json::array* es = list(reply, "entidades"))
    for (const json::value& v : *es) {
      // The limit counts accepted entries, so skipped ones use up none of it.
      if (out.ents.size() >= kReviewEnts) break;
      if (!v.is_object()) continue;
      const json::object& o = v.get_object();
      AiEnt e{trimmed(o, "ref"), trimmed(o, "tipo"), trimmed(o, "nome"), {}, text(o, "trecho"), {}};
      // This comes before the ref is recorded, so an entry without a name can't take a ref from a
      // later one that has it. aiInsert also relies on it: the original name is its fallback when
      // the user blanks the field.
      if (e.nome.empty()) continue;
      if (const json::value* d = at(o, "documento"); d && (d->is_string() || d->is_number()))
        e.documento = trimJs(textOf(*d));
      if (const json::value* c = at(o, "campos"); c && c->is_object())
        for (const auto& kv : c->get_object())
          if (kv.value().is_string() || kv.value().is_number()) e.campos.set(kv.key(), textOf(kv.value()));
      // A second entity with ref "e1" stays in the list but loses its ref, so links to "e1" keep
      // pointing at one entity.
      if (!e.ref.empty() && !refs.emplace(e.ref, true).second) e.ref.clear();  // the first keeps it
      out.ents.push_back(std::move(e));
    }
  if (const json::array* ls = list(reply, "vinculos"))
    for (const json::value& v : *ls) {
      if (out.links.size() >= kReviewLinks) break;
      if (!v.is_object()) continue;
      const json::object& o = v.get_object();
      AiLink l{trimmed(o, "de"), trimmed(o, "para"), trimmed(o, "tipo"), trimmed(o, "sentido"),
               trimmed(o, "grau_sugerido"), text(o, "trecho"), number(at(o, "valor")), std::nullopt};
      // Both ends are required, since refs are the sole way aiInsert finds what to connect.
      if (l.de.empty() || l.para.empty()) continue;
      if (const json::value* d = at(o, "data"); d && d->is_string()) l.data = calendarDate(d->get_string());
      out.links.push_back(std::move(l));
    }
  return out;
}

// --- Matching --------------------------------------------------------------------------

namespace {
// The control character keeps type and label apart, so no two different pairs run together into
// one key. The type is part of it: a person and a company of the same name don't match.
std::string nameKey(std::string_view type, std::string_view label) {
  return std::string(type) + '\x1f' + norm(label);
}
// An unknown type becomes "outro", so the lookups that follow get an id from the catalogue.
std::string typeOr(std::string_view type) { return TYPES.has(type) ? std::string(type) : "outro"; }
}  // namespace

// Files an entity under its key or, only when it has none, under its type and name. One with a key
// is therefore never found by name, which keeps namesakes apart. emplace leaves an existing entry
// alone, so of two equal entities the first added is the one matched.
void MatchIx::add(const Entity& e) {
  if (const auto k = entKey(e)) {
    byKey.emplace(*k, e.id);
  } else {
    byName.emplace(nameKey(e.t, e.label), e.id);
  }
}

MatchIx matchIndex() {
  MatchIx ix;
  for (const Entity* e : ents()) ix.add(*e);
  return ix;
}

// Builds the entity a suggestion would become and looks for it in the index. It depends on the
// type passed in, so a type changed in the review also changes which fields are kept and which key
// is tried.
Probe probe(const MatchIx& ix, std::string_view type, std::string_view name, const AiEnt& s) {
  Probe p;
  p.cand.t = typeOr(type);
  p.cand.label = trimJs(name);
  // Only the type's own fields enter the map.
  for (const FieldDef& fd : typeDef(p.cand.t).f)
    if (const std::string* v = s.campos.find(fd.k)) p.cand.f.set(fd.k, *v);
  // The document number fills the key field only when its length fits the type: "111.222.333-44"
  // on a "pessoa" has 11 digits and becomes cpf "11122233344". It runs after the fields are
  // copied, so it replaces a cpf or cnpj given in "campos". With other lengths or types the number
  // is not put in a field.
  const std::string d = digits(s.documento);
  if (p.cand.t == "pessoa" && d.size() == 11) p.cand.f.set("cpf", d);
  if (p.cand.t == "empresa" && d.size() == 14) p.cand.f.set("cnpj", d);
  // A candidate with a key that isn't found counts as new and does not fall back to its name: the
  // same name with another document is another entity.
  if (const auto k = entKey(p.cand)) {
    if (auto it = ix.byKey.find(*k); it != ix.byKey.end()) p.match = it->second;
  } else if (auto it = ix.byName.find(nameKey(p.cand.t, p.cand.label)); it != ix.byName.end()) {
    p.match = it->second;
  }
  return p;
}

// --- Review and insertion -----------------------------------------------------------------

AiReview makeReview(AiOut out, std::string src) {
  AiReview r;
  r.src = std::move(src);
  // The index is taken from the map once, here; later probes of this review read it rather than
  // the map, and aiInsert adds its new entities to it.
  r.ix = matchIndex();
  for (AiEnt& e : out.ents) {
    // Type and name are copied before `e` is moved into the row. The row keeps the suggestion
    // untouched in `s` beside the editable values.
    std::string type = typeOr(e.tipo), name = e.nome;
    r.ents.push_back({std::move(e), true, std::move(type), std::move(name)});
  }
  for (AiLink& l : out.links) {
    std::string kind = KINDS.has(l.tipo) ? l.tipo : "outro";
    // Each link starts as "pend" whatever grade the AI gave; that grade stays in `s` and is
    // displayed for comparison, so raising it takes a choice by the user.
    r.links.push_back({std::move(l), true, std::move(kind), "pend"});
  }
  return r;
}

// Inserts the ticked rows and returns how many entities and links were made; a row that matches an
// existing entity is not counted. It adds to r.ix as it goes, so a review is meant to be inserted
// once.
AiInserted aiInsert(AiReview& r, int ticks) {
  AiInserted n;
  const std::string tag = r.src.empty() ? "extraído com IA, conferir" : r.src + " — extraído com IA, conferir";
  auto quote = [](const std::string& q) { return q.empty() ? std::string() : "Trecho: \"" + q + "\""; };
  mutate([&] {
    withCustody("ia", r.files, r.src, [&](CustCounts&) {
      std::unordered_map<std::string, std::string> refs;  // suggestion ref -> entity id
      for (AiEntRow& row : r.ents) {
        if (!row.on) continue;
        std::string name(trimJs(row.name));
        if (name.empty()) name = row.s.nome;
        Probe p = probe(r.ix, row.type, name, row.s);
        std::string id;
        if (p.match) {
          // A matched entity is used as it stands: the suggestion's fields, source and quote are
          // not written to it.
          id = *p.match;
        } else {
          const Entity& e = makeEnt(p.cand.t, p.cand.label, p.cand.f, [&](Entity& e) {
            e.src = tag;
            e.note = quote(row.s.trecho);
          });
          id = e.id;
          // Lets later rows match what this run has just made. Two rows for a "pessoa" named "Ana"
          // with no document give one entity, and both refs lead to its id.
          r.ix.add(e);
          ++n.ents;
        }
        // Matched and new entities are both recorded, so links can join a new entity to one
        // already on the map. An unticked row records nothing, and its links fall out below.
        if (!row.s.ref.empty()) refs.emplace(row.s.ref, id);
      }
      for (const AiLinkRow& row : r.links) {
        if (!row.on) continue;
        const auto a = refs.find(row.s.de), b = refs.find(row.s.para);
        // Different refs can end at the same entity, as with the two "Ana" rows, and a link
        // between them would join the entity to itself.
        if (a == refs.end() || b == refs.end() || a->second == b->second) continue;
        const std::string kind = KINDS.has(row.kind) ? row.kind : "outro";
        makeLink(a->second, b->second, kind, [&](Link& l) {
          // The AI's direction is used when the catalogue knows it; otherwise the default follows
          // the kind as finally chosen, not the one suggested.
          l.arrow = ARROWS.has(row.s.sentido) ? row.s.sentido : std::string(defArrow(kind));
          l.g = GRADES.has(row.grade) ? row.grade : "pend";
          l.val = row.s.valor;
          l.d1 = row.s.data;
          l.src = tag;
          l.note = quote(row.s.trecho);
        });
        ++n.links;
      }
    });
    // The render after the change places and filters again; the steps need
    // both first.
    if (ticks <= 0) return;
    ensurePositions();
    computeVis();
    // Only the ids that computeVis left visible are handed to the layout steps.
    forceTicks(std::vector<std::string>(S.vis.E.begin(), S.vis.E.end()), ticks);
  });
  return n;
}

// --- Dialogs ------------------------------------------------------------------------------

namespace {

constexpr double kInsertedToastMs = 8000;
// These cut the text shown in the table cells; the notes written by aiInsert carry the full quote.
constexpr std::size_t kQuoteChars = 160, kEndChars = 26;

std::string option(const auto& item, bool chosen) {
  return "<option value=\"" + std::string(item.id) + "\"" + (chosen ? " selected" : "") + ">" + esc(item.n) +
         "</option>";
}

// A review may hold hundreds of rows, each with its choices: a row's select
// carries only its chosen option and names the dialog's template that holds
// them all, which the page copies in when the user first reaches the select.
// The dialog is then a third of the markup to draw.
std::string choice(std::string_view b, std::size_t i, std::string_view list, const auto& catalogue,
                   std::string_view chosen) {
  // `list` must equal the id given to optionList for the same catalogue. A `chosen` outside the
  // catalogue would leave the select with no option, which is why makeReview and the input handler
  // replace unknown values first.
  std::string out = "<select data-b=\"" + std::string(b) + "\" data-k=\"" + std::to_string(i) +
                    "\" data-opts=\"" + std::string(list) + "\">";
  for (const auto& item : catalogue)
    if (item.id == chosen) out += option(item, true);
  return out + "</select>";
}

std::string optionList(std::string_view id, const auto& catalogue) {
  std::string out = "<template id=\"" + std::string(id) + "\">";
  for (const auto& item : catalogue) out += option(item, false);
  return out + "</template>";
}

// data-b says which control changed and data-k which row; the dialog's input handler reads them as
// ev.b and ev.k. The other row controls use the same pair.
std::string tick(std::string_view b, std::size_t i, bool on) {
  return "<input type=\"checkbox\" data-b=\"" + std::string(b) + "\" data-k=\"" + std::to_string(i) + "\"" +
         (on ? " checked" : "") + ">";
}

std::string entRows(const AiReview& r) {
  std::string m;
  for (std::size_t i = 0; i < r.ents.size(); ++i) {
    const AiEntRow& row = r.ents[i];
    // A blank name is probed under the suggestion's own name, as at insertion. Nothing is added to
    // the index while drawing, so two rows for the same new entity both read "nova", although the
    // second will reuse the first.
    const Probe p = probe(r.ix, row.type, row.name.empty() ? row.s.nome : row.name, row.s);
    const Entity* match = p.match ? E(*p.match) : nullptr;
    m += "<tr><td>" + tick("aiEOn", i, row.on) + "</td><td>" + choice("aiEType", i, "aiTypes", TYPES, row.type) +
         "</td><td><input class=\"field\" "
         "data-b=\"aiEName\" data-k=\"" + std::to_string(i) + "\" value=\"" + esc(row.name) + "\"></td><td>" +
         esc(row.s.documento) + "</td><td>" + (match ? "usa " + esc(match->code) : std::string("nova")) +
         "</td><td class=\"wrap\">" + esc(trunc(row.s.trecho, kQuoteChars)) + "</td></tr>";
  }
  return m;
}

std::string linkRows(const AiReview& r) {
  // The views point into the strings of `r`, which stays unchanged while the rows are built. The
  // names are the AI's own, not the edited ones.
  std::unordered_map<std::string_view, std::string_view> names;
  for (const AiEntRow& e : r.ents)
    if (!e.s.ref.empty()) names.emplace(e.s.ref, e.s.nome);
  auto end = [&](const std::string& ref) {
    auto it = names.find(ref);
    // A ref that no entity carries is displayed as it is, so the user can tell that the link has
    // an unknown end.
    return esc(trunc(it == names.end() ? std::string_view(ref) : it->second, kEndChars));
  };
  std::string m;
  for (std::size_t i = 0; i < r.links.size(); ++i) {
    const AiLinkRow& row = r.links[i];
    // The grade the AI suggested, for its read-only column; one not in the catalogue leaves the
    // cell blank.
    const GradeDef* said = GRADES.find(row.s.grau);
    m += "<tr><td>" + tick("aiLOn", i, row.on) + "</td><td>" + end(row.s.de) + "</td><td>" + end(row.s.para) +
         "</td><td>" + choice("aiLKind", i, "aiKinds", KINDS, row.kind) + "</td><td class=\"num\">" +
         (row.s.valor ? fmtMoney(row.s.valor) : std::string()) + "</td><td>" +
         (row.s.data ? fmtDate(*row.s.data) : std::string()) + "</td><td>" +
         choice("aiLGrade", i, "aiGrades", GRADES, row.grade) + "</td><td>" +
         (said ? esc(said->n) : std::string()) + "</td><td class=\"wrap\">" + esc(trunc(row.s.trecho, kQuoteChars)) +
         "</td></tr>";
  }
  return m;
}

std::string head(std::string_view all, std::initializer_list<std::string_view> cols) {
  // The box for all rows starts checked because makeReview ticks each row.
  std::string m = "<tr><th><input type=\"checkbox\" data-b=\"" + std::string(all) + "\" checked></th>";
  for (auto c : cols) m += "<th>" + std::string(c) + "</th>";
  return m + "</tr>";
}

}  // namespace

void aiReviewDlg(AiOut out, std::string src, std::vector<Received> files) {
  // Shared by the insert action and the input handler, so the edits made in one are what the other
  // inserts, and the review lives as long as either handler.
  auto r = std::make_shared<AiReview>(makeReview(std::move(out), std::move(src)));
  // Held until insertion, when aiInsert hands them to the custody entry; discarding the dialog
  // records none of them through this path.
  r->files = std::move(files);
  const std::string m =
      "<h2>Revisar sugestões da IA</h2><p class=\"fine\">Nada entra no mapa sem a sua confirmação. Os vínculos "
      "entram por padrão como <b>pendente de confirmação</b>, com o trecho de origem na nota.</p><h3>Entidades (" +
      std::to_string(r->ents.size()) + ")</h3><div class=\"tblwrap\"><table class=\"t\"><thead>" +
      head("aiEAll", {"Tipo", "Nome", "Documento", "No mapa", "Trecho"}) + "</thead><tbody id=\"aiEBody\">" +
      entRows(*r) + "</tbody></table></div><h3>Vínculos (" + std::to_string(r->links.size()) +
      ")</h3><div class=\"tblwrap\"><table class=\"t\"><thead>" +
      head("aiLAll", {"De", "Para", "Tipo", "Valor", "Data", "Grau", "IA sugeriu", "Trecho"}) +
      "</thead><tbody id=\"aiLBody\">" + linkRows(*r) +
      "</tbody></table></div><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Descartar</button>"
      "<button class=\"btn primary\" data-act=\"aiInsert\">Inserir selecionados</button></div>" +
      optionList("aiTypes", TYPES) + optionList("aiKinds", KINDS) + optionList("aiGrades", GRADES);
  auto insert = [r] {
    // Without an open project there is nothing to insert into, and the dialog stays as it is.
    if (!S.P) return;
    const AiInserted n = aiInsert(*r);
    closeModal();
    fit();
    toast(std::to_string(n.ents) + " entidade(s) e " + std::to_string(n.links) +
              " vínculo(s) inseridos. Confira com o documento de origem.",
          "Desfazer", [] { undo(); }, kInsertedToastMs);
  };
  modal(m, true, {{"aiInsert", insert}, {"dlgNo", [] { closeModal(); }}});
  S.overlay.input = [r](const Event& ev) {
    // The boxes for all rows carry no row number, so their index is not used. A negative number
    // turns into a huge unsigned one and fails the range tests below.
    const std::size_t i = static_cast<std::size_t>(std::atoi(ev.k.c_str()));
    const bool on = ev.value == "true";
    if (ev.b == "aiEAll") {
      // The body is redrawn from the rows, which already hold earlier edits of type and name, so
      // ticking all loses none of them. Single edits need no redraw: the page already shows them.
      for (AiEntRow& row : r->ents) row.on = on;
      host().setHtml("aiEBody", entRows(*r));
    } else if (ev.b == "aiLAll") {
      for (AiLinkRow& row : r->links) row.on = on;
      host().setHtml("aiLBody", linkRows(*r));
    } else if (ev.b == "aiEOn" && i < r->ents.size()) {
      r->ents[i].on = on;
    } else if (ev.b == "aiEType" && i < r->ents.size()) {
      r->ents[i].type = typeOr(ev.value);
    } else if (ev.b == "aiEName" && i < r->ents.size()) {
      r->ents[i].name = ev.value;
    } else if (ev.b == "aiLOn" && i < r->links.size()) {
      r->links[i].on = on;
    } else if (ev.b == "aiLKind" && i < r->links.size()) {
      // Values from the page are checked against the catalogue again, so a row always holds a
      // kind, and below a grade, that choice can draw.
      r->links[i].kind = KINDS.has(ev.value) ? ev.value : "outro";
    } else if (ev.b == "aiLGrade" && i < r->links.size()) {
      r->links[i].grade = GRADES.has(ev.value) ? ev.value : "pend";
    }
  };
}

void aiExtractDlg() {
  // The state of one opening of the dialog, shared by its handlers and by the reply, which may
  // arrive after the dialog has closed.
  struct Form {
    std::string src = S.ui.lastSrc.value_or(""), text;
    AiCallRef call;
    bool gone = false;  // the dialog closed: a late answer opens nothing
  };
  auto form = std::make_shared<Form>();
  const Provider& p = provider(S.ai.prov);
  const std::string m =
      "<h2>Extrair entidades e vínculos com IA</h2>" + std::string(AI_WARN) +
      "<div class=\"lbl\">Fonte do texto</div><input class=\"field\" id=\"aiSrc\" data-b=\"aiSrc\" "
      "placeholder=\"Ex.: Termo de declarações de …, fls. 22-25\" value=\"" +
      esc(form->src) +
      "\"><div class=\"lbl\">Texto</div><textarea class=\"field\" id=\"aiText\" data-b=\"aiText\" rows=\"12\" "
      "placeholder=\"Cole aqui o trecho do relatório, BO, depoimento ou comunicação.\"></textarea><p "
      "class=\"fine\">Provedor: " +
      esc(p.name) + " · modelo: " + esc(S.ai.model) +
      "</p><p class=\"fine\" id=\"aiXMsg\"></p><div class=\"mact\"><button class=\"btn\" "
      "data-act=\"dlgNo\">Cancelar</button><button class=\"btn primary\" id=\"aiXGo\" data-act=\"aiXGo\">Enviar "
      "para extração</button></div>";
  auto send = [form] {
    if (form->call && !form->call->over) return;  // one call at a time
    if (trimJs(form->text).empty()) return;
    // The length is counted in UTF-16 units, so a character outside the basic plane, such as an
    // emoji, counts as 2.
    if (utf16Length(form->text) > kAiMaxChars)
      return toast("Texto muito longo. Envie em partes de até 60 mil caracteres.");
    const std::string src(trimJs(form->src));
    // The source is remembered before the call, so it is offered again next time even if the call
    // fails.
    S.ui.lastSrc = src;
    saveUI();
    // The button stays disabled while waiting. The failure branch enables it again for another
    // try; after a success the review takes the dialog's place.
    host().setAttr("aiXGo", "disabled", "");
    aiMsg("aiXMsg", "Aguardando a IA…");
    form->call = aiCall(EXTRACT_SYS, form->text, kExtractTokens,
                        [form, src](const std::optional<std::string>& error, const std::string& reply) {
                          std::string failure;
                          std::optional<json::value> v;
                          if (error) {
                            failure = *error;
                          } else {
                            v = parseJSONLoose(reply, failure);
                          }
                          // A failed call and an unreadable reply meet here, each with its text in
                          // `failure`; the dialog stays open with the pasted text intact.
                          if (!v) {
                            aiMsg("aiXMsg", failure, kDangerColor);
                            host().removeAttr("aiXGo", "disabled");
                            return;
                          }
                          // The custody log keeps the fingerprints of the text
                          // sent and of the answer read.
                          const std::string model = " (" + S.ai.model + ")";
                          receiveAll({"Texto enviado à IA" + model, "Resposta da IA" + model},
                                     {form->text, reply},
                                     [form, src, out = readSuggestions(*v)](std::vector<Received> files, auto) {
                                       // Aborting the call can't stop this later step, so a dialog
                                       // closed after the reply came in is caught by the flag.
                                       if (form->gone) return;
                                       // The extraction dialog closes before the review opens; in
                                       // the other order the close would fall on the review.
                                       closeModal();
                                       aiReviewDlg(std::move(out), src, std::move(files));
                                     });
                        });
  };
  modal(m, true, {{"aiXGo", send}, {"dlgNo", [] { closeModal(); }}});
  // Mirrors the two fields into the form as they change, since send reads the form and not the
  // page.
  S.overlay.input = [form](const Event& ev) {
    if (ev.b == "aiSrc") form->src = ev.value;
    if (ev.b == "aiText") form->text = ev.value;
  };
  // A reply for a dialog that is gone opens nothing.
  S.onModalClose = [form] {
    form->gone = true;
    aiAbort(form->call);
  };
}

}  // namespace cv
