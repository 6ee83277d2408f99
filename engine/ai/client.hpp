// The assistant's client: the provider catalogue, the settings and the key
// in use, the one HTTP call wrapper with its time limit and messages, and the
// model listing and chat call of each provider. Requests go straight from the
// page to the provider; the engine builds each one and reads each reply.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "host/Host.hpp"

namespace cv {

struct AiCfg;

struct Provider {
  std::string_view key;
  std::string_view name;
  std::string_view base;  // full URL, no trailing slash
  bool needsKey;
  std::string_view hint;
};
extern const std::array<Provider, 4> PROVIDERS;
// The provider of a key; the first one for a key not in the catalogue.
const Provider& provider(std::string_view key);

inline constexpr double kChatMs = 180000;
inline constexpr double kListMs = 30000;

inline constexpr std::string_view kAiNotReady = "Configure a IA (provedor, chave e modelo).";
inline constexpr std::string_view kAiTimeout = "Tempo esgotado.";
inline constexpr std::string_view kAiNoConnection =
    "Falha de conexão. Verifique a internet, o endereço e se o provedor aceita chamadas diretas do navegador.";
inline constexpr std::string_view kAiInsecure =
    "Endereço inseguro: use https:// ou um servidor local (localhost).";
inline constexpr std::string_view kAiTooBig = "A resposta do provedor passou de 16 MB e foi descartada.";

// Settings at start: "cv.ai" and the remembered key, opened into
// S.aiSessionKey. A clear key left in an older record is sealed and removed.
void aiLoadCfg();
// Writes "cv.ai"; seals the key in use when remembered, else deletes the
// sealed copy.
void aiSaveCfg();
std::string aiBase();
bool aiReady();

// Whether the key and the case text may go to this address: https, or plain
// http to localhost or 127.0.0.1 (the page's policy can't name an IPv6 one).
bool aiAddressSafe(std::string_view url);

struct AiRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
// The host's fetch request: {url, method, headers, body}.
std::string requestJson(const AiRequest& r);

// A call in flight. Aborting it (a dialog closed, a newer call) makes sure
// its continuation never runs.
struct AiCall {
  std::uint32_t fetch = 0;
  std::optional<TimerId> timer;
  bool over = false;
};
using AiCallRef = std::shared_ptr<AiCall>;
void aiAbort(const AiCallRef& call);

// `error` is one of the texts above, or "Erro " + status (+ ": " + detail).
using AiBodyDone = std::function<void(const std::optional<std::string>& error, const json::value& body)>;
using AiTextDone = std::function<void(const std::optional<std::string>& error, const std::string& text)>;
using AiListDone =
    std::function<void(const std::optional<std::string>& error, const std::vector<std::string>& models)>;

// The response body as JSON (null when not JSON); the limit covers the whole
// exchange, body included.
AiCallRef aiFetch(const AiRequest& req, AiBodyDone done, double ms = kChatMs);
AiCallRef aiListModels(AiListDone done);
AiCallRef aiCall(std::string_view system, std::string_view user, int maxTokens, AiTextDone done);

// Each provider's requests and replies, from the settings in `cfg`.
AiRequest listRequest(const AiCfg& cfg, std::string_view key);
std::vector<std::string> readModels(std::string_view prov, const json::value& body);
AiRequest chatRequest(const AiCfg& cfg, std::string_view key, std::string_view system, std::string_view user,
                      int maxTokens);
std::string readReply(std::string_view prov, const json::value& body);
// The failure text of a response that is not a success.
std::string httpError(int status, const json::value& body);

}  // namespace cv
