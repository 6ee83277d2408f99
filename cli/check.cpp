/*
 * Finds damage in a stored project and sums up a loaded one. For the check, the raw JSON is cut
 * into id and object pairs, links are tested against the entity ids and against their own lines,
 * and problems are tallied by description. The summary reads only the loaded project: infoJson
 * builds on the counts of countsJson, and infoText turns the resulting object into lines of text.
 * No state outlives a call.
 */
#include "cli/check.hpp"

#include <cmath>
#include <map>
#include <set>

#include "core/catalogue.hpp"
#include "core/values.hpp"
#include "maint/maint.hpp"

namespace cv {

namespace {

// Tallies problems by their text: `by` holds the running count and `order` the sequence of first
// sight, which the sorted map would lose.
struct Found {
  std::map<std::string, Damage> by;
  std::vector<std::string> order;
  void add(const std::string& what, const std::string& id) {
    // try_emplace leaves an existing entry alone, so the example stays the first id seen. The
    // count starts at 0 because the increment below runs for the first find too.
    auto [it, fresh] = by.try_emplace(what, Damage{what, 0, id});
    if (fresh) order.push_back(what);
    ++it->second.count;
  }
};

// The records of a list as stored: an object by id (a record without an
// id takes its key), or an older array of records. A record that is not an
// object is counted as damage, with an empty id.
std::vector<std::pair<std::string, const json::object*>> records(const json::value* list, const char* what, Found& f) {
  // The pointers lead into the parsed document, which must outlive the result.
  std::vector<std::pair<std::string, const json::object*>> out;
  auto add = [&](std::string key, const json::value& v) {
    const json::object* o = v.if_object();
    if (!o) return f.add(std::string("registros de ") + what + " danificados (não são objetos)", key);
    const json::value* id = o->if_contains("id");
    // An array record comes with an empty key, so any string id passes here. A record refused here
    // never reaches the result, so links to such an entity are counted as broken too.
    if (id && !(id->is_string() && (key.empty() || id->get_string() == key)))
      return f.add(std::string("registros de ") + what + " com id que não confere com a chave", key);
    // get_string is sound only because the test above has turned away an id that is not a string.
    if (key.empty() && id) key = id->get_string();
    if (key.empty()) return f.add(std::string("registros de ") + what + " sem id", "");
    out.emplace_back(std::move(key), o);
  };
  if (list && list->is_object())
    for (const auto& kv : list->get_object()) add(std::string(kv.key()), kv.value());
  else if (list && list->is_array())
    for (const auto& v : list->get_array()) add({}, v);
  else
    f.add(std::string("lista de ") + what + " ausente ou danificada", "");
  return out;
}

// Cents, so that sums of decimal values compare exactly.
long long cents(double v) { return std::llround(v * 100); }

}  // namespace

std::vector<Damage> checkProject(std::string_view text, const Project& p) {
  Found f;
  auto doc = parseJson(text);
  const json::object* root = doc ? doc->if_object() : nullptr;
  // The project may sit inside an envelope under "project" or be the root itself. Text that
  // doesn't parse leaves root null, and both lists are then reported as missing.
  if (root)
    if (const json::value* inner = root->if_contains("project"); inner && inner->is_object()) root = &inner->get_object();
  const auto ents = records(root ? root->if_contains("ents") : nullptr, "entidade", f);
  const auto links = records(root ? root->if_contains("links") : nullptr, "vínculo", f);
  std::set<std::string> ids;
  for (const auto& rec : ents) ids.insert(rec.first);
  for (const auto& [id, l] : links) {
    const json::value* a = l->if_contains("a");
    const json::value* b = l->if_contains("b");
    if (!a || !a->is_string() || !b || !b->is_string() || !ids.contains(std::string(a->get_string())) ||
        !ids.contains(std::string(b->get_string())))
      f.add("vínculos com entidade ausente", id);
    else if (a->get_string() == b->get_string())
      f.add("vínculos de uma entidade com ela mesma", id);
    const json::value* tx = l->if_contains("tx");
    // A link without lines is normal, not damage.
    if (!tx || tx->is_null()) continue;
    if (!tx->is_array()) {
      f.add("lançamentos danificados", id);
      continue;
    }
    long long sum = 0;
    // One unreadable line makes the sum incomplete, so the comparison below is skipped rather than
    // reporting the same link for a second reason.
    bool sound = true;
    for (const json::value& t : tx->get_array()) {
      const json::object* line = t.if_object();
      const json::value* val = line ? line->if_contains("v") : nullptr;
      if (!val || !val->is_number() || !std::isfinite(val->to_number<double>())) {
        f.add("lançamentos danificados (sem valor numérico)", id);
        sound = false;
        continue;
      }
      // Lines of 0.1 and 0.2 add 10 + 20 = 30 and match a value of 0.3, which a sum of doubles
      // would miss.
      sum += cents(val->to_number<double>());
    }
    // A value typed on a link that has lines is not what the map shows: the
    // lines' sum is. The two disagreeing means one of them was altered.
    const json::value* val = l->if_contains("val");
    if (sound && !tx->get_array().empty() && val && val->is_number() && cents(val->to_number<double>()) != sum)
      f.add("vínculos cujo valor não confere com a soma dos lançamentos", id);
  }
  // The one check made on the loaded project; it counts as a single find, without an example.
  if (openDiag(p).badPos) f.add("entidades com posição inválida", "");
  std::vector<Damage> out;
  for (const auto& w : f.order) out.push_back(f.by[w]);
  return out;
}

json::object countsJson(const Project& p) {
  std::size_t lines = 0;
  for (const Link& l : p.links) lines += l.tx.size();
  return {{"entidades", p.ents.size()}, {"vinculos", p.links.size()}, {"lancamentos", lines}};
}

json::object infoJson(const Project& p) {
  // `sources` is shared by entities and links: one of each citing the same source gives 2.
  std::map<std::string, std::size_t> types, kinds, grades, sources;
  std::string first, last;
  // Widens the period by one date range; without an end, the start serves as both. Comparing text
  // works because ISO days sort in date order.
  auto span = [&](const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a && isoDay(*a) && (first.empty() || *a < first)) first = *a;
    const auto& end = b ? b : a;
    if (end && isoDay(*end) && (last.empty() || *end > last)) last = *end;
  };
  for (const Entity& e : p.ents) {
    ++types[std::string(typeDef(e.t).n)];
    if (!e.src.empty()) ++sources[e.src];
  }
  for (const Link& l : p.links) {
    ++kinds[std::string(kindName(l.k))];
    ++grades[std::string(gradeDef(l.g).n)];
    if (!l.src.empty()) ++sources[l.src];
    span(l.d1, l.d2);
    for (const TxLine& t : l.tx) span(t.d, t.d2);
  }
  auto obj = [](const std::map<std::string, std::size_t>& m) {
    json::object o;
    for (const auto& [k, n] : m) o[k] = n;
    return o;
  };
  json::object out{{"nome", p.name}};
  for (const auto& kv : countsJson(p)) out[kv.key()] = kv.value();
  out["porTipo"] = obj(types);
  out["porNatureza"] = obj(kinds);
  out["porGrau"] = obj(grades);
  out["fontes"] = obj(sources);
  // Null when no valid start date was found.
  out["periodo"] = first.empty() ? json::value(nullptr) : json::value(json::array{json::value(first), json::value(last)});
  return out;
}

// Needs the whole object infoJson builds: the counts alone lack the name, the groups and the
// period read here.
std::string infoText(const json::object& info) {
  auto n = [](const json::value& v) { return fmtNum(v.to_number<double>()); };
  std::string out = "Projeto: " + std::string(info.at("nome").as_string()) + "\n";
  out += "Entidades: " + n(info.at("entidades")) + " · Vínculos: " + n(info.at("vinculos")) +
         " · Lançamentos: " + n(info.at("lancamentos")) + "\n";
  for (auto [key, title] : {std::pair{"porTipo", "Por tipo"}, {"porNatureza", "Por natureza"},
                            {"porGrau", "Por grau"}, {"fontes", "Fontes"}}) {
    const json::object& m = info.at(key).as_object();
    if (m.empty()) continue;
    out += std::string(title) + ":\n";
    for (const auto& kv : m) out += "  " + std::string(kv.key()) + ": " + n(kv.value()) + "\n";
  }
  const json::value& per = info.at("periodo");
  out += "Período: " +
         (per.is_null() ? std::string("—")
                        : fmtDate(per.as_array()[0].as_string()) + " a " + fmtDate(per.as_array()[1].as_string())) +
         "\n";
  return out;
}

}  // namespace cv
