/*
 * Turns the project's stored header record into texts for the reports and back into JSON for
 * storage. Both directions start from the same merge of the record over the defaults, so a record
 * with members absent still yields a value for each field. Text that does not parse counts as no
 * record.
 */
#include "reports/rel.hpp"

#include <cmath>
#include <cstdlib>

#include "core/json.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"

namespace cv {

const std::array<RelField, 11> REL_FIELDS{{
    {"num", "", "Nº do relatório", "ex.: 012/2026"},
    {"ip", "", "Inquérito / procedimento", "ex.: IP 2183405/2026"},
    {"portaria", "", "Portaria (data e folhas)", "ex.: 10/06/2026, fls. 12-13"},
    {"os", "", "Ordem de Serviço", ""},
    {"natureza", "", "Natureza (em tese)", "ex.: art. 171, § 2º-A, do CP"},
    {"cidade", "São Paulo", "Cidade", ""},
    {"subscritor", "", "Subscritor", ""},
    {"cargo", "Investigador de Polícia", "Cargo", ""},
    {"destinatario", "", "Delegado destinatário", ""},
    {"unidade", "", "Unidade", ""},
    {"gap", "90", "Alertar intervalo entre saltos acima de (dias)", "90"},
}};

namespace {

// The whole record's defaults, the RIF report's members included.
json::object relDefaults() {
  json::object o;
  for (const RelField& f : REL_FIELDS) o[f.k] = json::string(f.def);
  o["modo"] = "resumo";
  o["top"] = "3";
  o["integral"] = false;
  return o;
}

json::object merged(const std::optional<std::string>& stored) {
  json::object o = relDefaults();
  if (!stored) return o;
  const auto v = parseJson(*stored);
  if (!v || !v->is_object()) return o;
  // Stored members overwrite defaults even when null, and unknown ones are kept; readRel is what
  // turns an unusable value back into its default.
  for (const auto& [k, m] : v->get_object()) o[k] = m;
  return o;
}

}  // namespace

TextMap readRel(const std::optional<std::string>& stored) {
  const json::object defs = relDefaults();
  TextMap out;
  for (const auto& [k, v] : merged(stored)) {
    const bool plain = v.is_string() || v.is_bool() || v.is_int64() || v.is_uint64() || v.is_double();
    const json::value* def = defs.if_contains(k);
    // An unusable value under a key without a default becomes an empty text, so the key itself
    // survives.
    out.set(std::string_view(k.data(), k.size()), plain ? textOf(v) : def ? textOf(*def) : std::string());
  }
  return out;
}

std::string relWith(const std::optional<std::string>& stored, const TextMap& fields, std::optional<bool> integral) {
  json::object o = merged(stored);
  // Bytes that are not UTF-8 (a lone surrogate typed in the page) would make
  // the stored record unreadable: they are stored as U+FFFD.
  for (const auto& [k, v] : fields.items) o[k] = json::string(decodeUtf8Lossy(trimJs(v)));
  // Comes after the text loop, so the boolean wins over an integral text in fields.
  if (integral) o["integral"] = *integral;
  return stringify(o);
}

double relGap(std::string_view gap) {
  const std::string t(trimJs(gap));
  if (t.empty()) return 90;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // strtod must consume the whole text: 45.5 is kept, while 90 dias, inf, 0 and -5 give 90.
  if (end != t.c_str() + t.size() || !std::isfinite(v) || v <= 0) return 90;
  return v;
}

}  // namespace cv
