/*
 * Builds requests for the providers in PROVIDERS, sends them through the host and reduces the JSON
 * replies to text or a list of model names. aiCall and aiListModels take the settings from S.ai
 * and the key from S.aiSessionKey, so aiLoadCfg has to run first. Their requests pass through
 * aiFetch, and readReply or readModels interprets the body for the provider that was asked. An
 * answer, a timeout and an abort all compete for the call's `over` flag; the first to set it wins,
 * so `done` runs at most once, and not at all after an abort.
 */
#include "ai/client.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/prefs.hpp"
#include "core/state.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "io/projectfile.hpp"

namespace cv {

// The first entry is also what provider() falls back to, so the order matters. Base addresses
// include the version path and end without a slash, because the request builders append paths that
// begin with one.
const std::array<Provider, 4> PROVIDERS{{
    {"anthropic", "Anthropic (Claude)", "https://api.anthropic.com/v1", true,
     "Chave criada em console.anthropic.com. Cobrança na conta do próprio usuário."},
    {"openai", "OpenAI (ChatGPT)", "https://api.openai.com/v1", true,
     "Chave criada em platform.openai.com. Cobrança na conta do próprio usuário."},
    {"gemini", "Google (Gemini)", "https://generativelanguage.googleapis.com/v1beta", true,
     "Chave criada no Google AI Studio."},
    {"compat", "Modelo local ou compatível (Ollama, LM Studio…)", "http://localhost:11434/v1", false,
     "Roda no próprio computador: o texto não sai da máquina. No Ollama, defina OLLAMA_ORIGINS=* para aceitar "
     "chamadas desta página."},
}};

// An unknown key yields the first entry, so callers can use the result without checking it.
const Provider& provider(std::string_view key) {
  for (const Provider& p : PROVIDERS)
    if (p.key == key) return p;
  return PROVIDERS[0];
}

namespace {

// The remembered key, sealed with the profile's own key.
constexpr std::string_view kSealedKey = "cv.aikey";
constexpr std::size_t kIvBytes = 12;

// Removes every trailing slash, so a typed base ending in "/v1//" joins with "/models" as
// "/v1/models".
std::string stripSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// encodeURIComponent.
std::string encodeComponent(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum is undefined for negative values and c >> 4 has to stay within 0 to
  // 15 to index hex.
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      // Each byte is written as two hex digits: "/" is 0x2F and becomes "%2F", and "é", two bytes
      // in UTF-8, becomes "%C3%A9".
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Gives null both for a missing key and for a value that is not an object, so replies of an
// unexpected shape can be probed without exceptions.
const json::value* member(const json::value& v, std::string_view k) {
  return v.is_object() ? v.get_object().if_contains(k) : nullptr;
}
const json::array* arrayAt(const json::value& v, std::string_view k) {
  const json::value* m = member(v, k);
  return m && m->is_array() ? &m->get_array() : nullptr;
}
// A missing member, one of another type and an empty string all come back as "", and callers
// cannot tell them apart.
std::string textAt(const json::value& v, std::string_view k) {
  const json::value* m = member(v, k);
  return m && m->is_string() ? std::string(m->get_string()) : std::string();
}
// JavaScript's truthiness of a JSON value.
bool truthy(const json::value* v) {
  if (!v || v->is_null()) return false;
  if (v->is_bool()) return v->get_bool();
  if (v->is_string()) return !v->get_string().empty();
  if (v->is_number()) {
    const double d = v->to_number<double>();
    return d != 0 && !std::isnan(d);
  }
  // Objects and arrays count as true even when empty.
  return true;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Works in two asynchronous steps, fetching the device key and then encrypting, so it returns
// before anything is stored. If either step fails, an entry sealed earlier stays as it was.
void sealKey(const std::string& key) {
  host().deviceKey([key](const Reply& k) {
    if (!k.ok) return;  // the platform refuses: nothing is written
    // A new IV is drawn for each sealing and stored beside the ciphertext, since decryption needs
    // the same one.
    const std::string iv = host().randomBytes(kIvBytes);
    host().aesEncrypt(k.data, iv, key, [iv](const Reply& r) {
      if (!r.ok) return;
      json::object o;
      o["iv"] = b64(iv);
      o["data"] = b64(r.data);
      lsSet(kSealedKey, stringify(o));
    });
  });
}

// Each failure is silent and leaves the session key alone. With nothing stored, the default "null"
// parses to a JSON null, which is not an object, and the function returns.
void openSealedKey() {
  const auto stored = parseJson(lsGet(kSealedKey, "null"));
  if (!stored || !stored->is_object()) return;
  const auto iv = unb64(textAt(*stored, "iv"));
  const auto data = unb64(textAt(*stored, "data"));
  if (!iv || !data) return;
  // The decoded bytes are copied into the callback because the locals may be gone by the time the
  // device key arrives.
  host().deviceKey([iv = *iv, data = *data](const Reply& k) {
    if (!k.ok) return;
    host().aesDecrypt(k.data, iv, data, [](const Reply& r) {
      // A key typed meanwhile wins over the remembered one.
      if (r.ok && S.aiSessionKey.empty()) S.aiSessionKey = r.data;
    });
  });
}

std::string baseOf(const AiCfg& cfg) {
  return stripSlashes(cfg.base.empty() ? provider(cfg.prov).base : cfg.base);
}

// The provider's key headers; the OpenAI-style ones only with a key.
std::vector<std::pair<std::string, std::string>> keyHeaders(const AiCfg& cfg, std::string_view key) {
  if (cfg.prov == "anthropic")
    return {{"x-api-key", std::string(key)},
            {"anthropic-version", "2023-06-01"},
            {"anthropic-dangerous-direct-browser-access", "true"}};
  if (cfg.prov == "gemini") return {{"x-goog-api-key", std::string(key)}};
  // A server that runs without a key gets no Authorization header at all, instead of an empty
  // "Bearer ".
  if (key.empty()) return {};
  return {{"Authorization", "Bearer " + std::string(key)}};
}

// Runs `done` as the call's answer, later, unless the call is aborted first.
AiCallRef failLater(std::string error, AiBodyDone done) {
  auto call = std::make_shared<AiCall>();
  // Even an immediate failure goes through a timer, so the caller has stored the returned
  // reference before `done` runs, and aiAbort can still cancel it.
  call->timer = host().setTimer(0, [call, error = std::move(error), done = std::move(done)] {
    if (call->over) return;
    call->over = true;
    done(error, json::value());
  });
  return call;
}

// A provider's error text may quote the key it refused; the dialog shows the
// text, never the key.
std::string withoutKey(std::string text, const AiRequest& req) {
  for (const auto& [name, value] : req.headers) {
    std::string_view key = value;
    // The scheme word is dropped before searching, because an error text may quote the key without
    // it. Headers that carry no key are skipped, so their values are not masked.
    if (name == "Authorization" && key.starts_with("Bearer ")) key.remove_prefix(7);
    else if (name != "x-api-key" && name != "x-goog-api-key") continue;
    // An empty key would match at every position, and the replacement loop would never end.
    if (key.empty()) continue;
    constexpr std::string_view mask = "•••";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + mask.size()))
      text.replace(at, key.size(), mask);
  }
  return text;
}

}  // namespace

// --- Settings ---------------------------------------------------------------------

void aiLoadCfg() {
  S.ai = readAI();
  // A key found by readAI in the settings moves to the session. It is cleared from S.ai before the
  // settings are written again, so the new copy cannot contain it, and it is then stored sealed.
  if (S.ai.legacyKey) {
    S.aiSessionKey = std::move(*S.ai.legacyKey);
    S.ai.legacyKey.reset();
    lsSet("cv.ai", aiJson(S.ai));
    sealKey(S.aiSessionKey);
    return;
  }
  // The key arrives in a later callback. Until then aiReady stays false for a provider that needs
  // one.
  if (S.ai.remember) openSealedKey();
}

void aiSaveCfg() {
  lsSet("cv.ai", aiJson(S.ai));
  // Saving with remember off, or with no key in the session, also deletes the sealed copy, so
  // switching the option off forgets the stored key at once.
  if (S.ai.remember && !S.aiSessionKey.empty()) {
    sealKey(S.aiSessionKey);
  } else {
    host().lsRemove(kSealedKey);
  }
}

std::string aiBase() { return baseOf(S.ai); }

// A model must be chosen in every case; a key is required only where the provider's entry says so,
// which "compat" does not.
bool aiReady() { return !S.ai.model.empty() && (!provider(S.ai.prov).needsKey || !S.aiSessionKey.empty()); }

bool aiAddressSafe(std::string_view url) {
  const std::string u = lowerJs(url);
  if (u.starts_with("https://")) return u.size() > 8;
  if (!u.starts_with("http://")) return false;
  std::string_view rest = std::string_view(u).substr(7);
  // The authority ends where the browser ends it; a user part is not the host.
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) return false;
  // "localhost:11434" splits into the name "localhost" and the port ":11434", with the colon kept
  // in the port. Without a colon, the name is everything and the port is empty.
  const std::string_view name = rest.substr(0, rest.find(':'));
  const std::string_view port = rest.substr(name.size());
  if (!port.empty() && (port[0] != ':' || port.find_first_not_of("0123456789", 1) != std::string_view::npos))
    return false;
  // Compared as a whole, so a longer host name that merely begins with "localhost" is refused.
  return name == "localhost" || name == "127.0.0.1";
}

// --- Calls --------------------------------------------------------------------------

std::string requestJson(const AiRequest& r) {
  json::object headers;
  for (const auto& [k, v] : r.headers) headers[k] = v;
  json::object o;
  o["url"] = r.url;
  o["method"] = r.method;
  o["headers"] = std::move(headers);
  // The key is left out when there is no body, as with listRequest, which sets none.
  if (!r.body.empty()) o["body"] = r.body;
  return stringify(o);
}

// Accepts a null or finished call, so a dialog can use it on closing without checking. The flag is
// set before the fetch is aborted, so a callback caused by the abort finds the call over and does
// nothing.
void aiAbort(const AiCallRef& call) {
  if (!call || call->over) return;
  call->over = true;
  if (call->timer) host().clearTimer(*call->timer);
  if (call->fetch) host().abortFetch(call->fetch);
}

std::string httpError(int status, const json::value& body) {
  std::string out = "Erro " + std::to_string(status);
  const json::value* err = member(body, "error");
  const json::value* detail = nullptr;
  // Handles three shapes. With status 401, an error object whose message is "bad key", an error
  // that is itself the string "bad key" and a top-level message "bad key" all give "Erro 401: bad
  // key". Without any of them the text is just "Erro 401".
  if (truthy(err)) {
    const json::value* msg = member(*err, "message");
    detail = truthy(msg) ? msg : err;
  } else {
    detail = member(body, "message");
  }
  if (truthy(detail)) out += ": " + (detail->is_string() ? std::string(detail->get_string()) : stringify(*detail));
  return out;
}

// The address is checked before anything leaves, so the key headers go only to addresses that
// aiAddressSafe accepts. `done` receives either an error with a null body or no error with the
// parsed body.
AiCallRef aiFetch(const AiRequest& req, AiBodyDone done, double ms) {
  if (!aiAddressSafe(req.url)) return failLater(std::string(kAiInsecure), std::move(done));
  auto call = std::make_shared<AiCall>();
  call->fetch = host().fetch(requestJson(req), [call, done, req](const Reply& r) {
    if (call->over) return;
    call->over = true;
    if (call->timer) host().clearTimer(*call->timer);
    // Here the fetch itself failed. A provider's error status arrives as a successful host reply
    // and is handled below.
    if (!r.ok) {
      const std::string_view e = r.error;
      return done(std::string(e == kFetchAbort     ? kAiTimeout
                              : e == kFetchPolicy  ? kAiInsecure
                              : e == kFetchOversize ? kAiTooBig
                                                    : kAiNoConnection),
                  json::value());
    }
    // The host's reply is an envelope with a numeric status and the provider's answer as a string,
    // which is why the body is parsed a second time.
    const auto reply = parseJson(r.data);
    const json::value* status = reply ? member(*reply, "status") : nullptr;
    const json::value* text = reply ? member(*reply, "body") : nullptr;
    if (!status || !status->is_number() || !text || !text->is_string())
      return done(std::string(kAiNoConnection), json::value());
    if (text->get_string().size() > kFetchMaxBytes) return done(std::string(kAiTooBig), json::value());
    const int code = static_cast<int>(status->to_number<double>());
    // A body that is not JSON becomes null instead of an error of its own, so a 502 with an HTML
    // page still reports "Erro 502".
    json::value body = parseJson(text->get_string()).value_or(json::value());
    // The request is captured for this line: withoutKey needs its headers to know which key to
    // mask.
    if (code < 200 || code > 299) return done(withoutKey(httpError(code, body), req), json::value());
    done(std::nullopt, body);
  });
  call->timer = host().setTimer(ms, [call, done] {
    if (call->over) return;
    // Set before the abort, so that the fetch callback cannot run `done` a second time.
    call->over = true;
    host().abortFetch(call->fetch);
    done(std::string(kAiTimeout), json::value());
  });
  return call;
}

AiRequest listRequest(const AiCfg& cfg, std::string_view key) {
  AiRequest r;
  // aiListModels fetches a single page, so these parameters set how many models it can offer.
  r.url = baseOf(cfg) + (cfg.prov == "anthropic" ? "/models?limit=100"
                         : cfg.prov == "gemini" ? "/models?pageSize=200"
                                                : "/models");
  r.headers = keyHeaders(cfg, key);
  return r;
}

std::vector<std::string> readModels(std::string_view prov, const json::value& body) {
  std::vector<std::string> out;
  if (prov == "gemini") {
    if (const json::array* models = arrayAt(body, "models"))
      for (const json::value& m : *models) {
        const json::array* ways = arrayAt(m, "supportedGenerationMethods");
        // Gemini also lists models that cannot hold a chat; only those that offer generateContent
        // are kept.
        if (!ways || std::find(ways->begin(), ways->end(), json::value("generateContent")) == ways->end()) continue;
        std::string name = textAt(m, "name");
        // The prefix is removed because chatRequest adds "/models/" itself: "models/abc" is listed
        // as "abc".
        if (name.starts_with("models/")) name.erase(0, 7);
        if (!name.empty()) out.push_back(std::move(name));
      }
    return out;
  }
  if (const json::array* data = arrayAt(body, "data"))
    for (const json::value& m : *data)
      if (std::string id = textAt(m, "id"); !id.empty()) out.push_back(std::move(id));
  // Only OpenAI-style lists are sorted. Gemini's has already been returned above, and both it and
  // Anthropic's keep the order received.
  if (prov != "anthropic") std::sort(out.begin(), out.end());
  return out;
}

// The instructions travel in a different place for each provider: a top-level "system", a
// "systemInstruction", or a first message with the role "system". The limit on the answer's length
// also has its own name for Gemini.
AiRequest chatRequest(const AiCfg& cfg, std::string_view key, std::string_view system, std::string_view user,
                      int maxTokens) {
  const std::string base = baseOf(cfg);
  AiRequest r;
  r.method = "POST";
  r.headers = keyHeaders(cfg, key);
  r.headers.insert(r.headers.begin(), {"content-type", "application/json"});
  json::object body;
  if (cfg.prov == "anthropic") {
    r.url = base + "/messages";
    body["model"] = cfg.model;
    body["max_tokens"] = maxTokens;
    body["system"] = system;
    body["messages"] = json::array{json::object{{"role", "user"}, {"content", user}}};
  } else if (cfg.prov == "gemini") {
    // Here the model is part of the path and not of the body, so it is encoded; a slash in its
    // name would otherwise start a new path segment.
    r.url = base + "/models/" + encodeComponent(cfg.model) + ":generateContent";
    body["systemInstruction"] = json::object{{"parts", json::array{json::object{{"text", system}}}}};
    body["contents"] =
        json::array{json::object{{"role", "user"}, {"parts", json::array{json::object{{"text", user}}}}}};
    body["generationConfig"] = json::object{{"maxOutputTokens", maxTokens}};
  } else {
    r.url = base + "/chat/completions";
    body["model"] = cfg.model;
    body["messages"] = json::array{json::object{{"role", "system"}, {"content", system}},
                                   json::object{{"role", "user"}, {"content", user}}};
    body["max_tokens"] = maxTokens;
  }
  r.body = stringify(body);
  return r;
}

// Returns "" when the expected members are missing, and aiCall passes that on as an answer without
// an error. For Gemini and the OpenAI style only the first candidate or choice is read.
std::string readReply(std::string_view prov, const json::value& body) {
  std::vector<std::string> parts;
  if (prov == "anthropic") {
    if (const json::array* content = arrayAt(body, "content"))
      for (const json::value& c : *content)
        if (textAt(c, "type") == "text") parts.push_back(textAt(c, "text"));
    return join(parts, "\n");
  }
  if (prov == "gemini") {
    const json::array* cands = arrayAt(body, "candidates");
    const json::value* content = cands && !cands->empty() ? member(cands->front(), "content") : nullptr;
    if (const json::array* ps = content ? arrayAt(*content, "parts") : nullptr)
      for (const json::value& p : *ps) parts.push_back(textAt(p, "text"));
    return join(parts, "\n");
  }
  const json::array* choices = arrayAt(body, "choices");
  const json::value* msg = choices && !choices->empty() ? member(choices->front(), "message") : nullptr;
  return msg ? textAt(*msg, "content") : std::string();
}

AiCallRef aiListModels(AiListDone done) {
  // Copied because the provider in the settings may change while the call runs, and the reply has
  // to be read in the format of the one that was asked.
  const std::string prov = S.ai.prov;
  return aiFetch(
      listRequest(S.ai, S.aiSessionKey),
      [prov, done](const std::optional<std::string>& error, const json::value& body) {
        done(error, error ? std::vector<std::string>{} : readModels(prov, body));
      },
      kListMs);
}

AiCallRef aiCall(std::string_view system, std::string_view user, int maxTokens, AiTextDone done) {
  auto text = [prov = S.ai.prov, done](const std::optional<std::string>& error, const json::value& body) {
    done(error, error ? std::string() : readReply(prov, body));
  };
  // Uses the same adapter as a real call, so the caller hears of missing settings through `done`,
  // just as it does of a network error.
  if (!aiReady()) return failLater(std::string(kAiNotReady), text);
  return aiFetch(chatRequest(S.ai, S.aiSessionKey, system, user, maxTokens), text, kChatMs);
}

}  // namespace cv
