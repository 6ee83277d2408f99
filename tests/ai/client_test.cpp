// The assistant's client on the fake host: each provider's requests and
// replies, the call wrapper's limits and messages, the settings dialog and
// the key, which never leaves memory in clear.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/client.hpp"
#include "ai/extract.hpp"
#include "core/json.hpp"
#include "core/prefs.hpp"
#include "../ui/map_fixture.hpp"

namespace cv {
namespace {

// Tests search stored data and markup for this exact text, so it must stay distinctive. The older
// record in RememberedKeyIsSealed spells it out again and has to match.
constexpr std::string_view kKey = "sk-SEGREDO-123";

// Builds the host's answer as the client receives it: status and body wrapped in one JSON text.
// The leading true says only that an answer arrived, so a 401 has it too; a failed connection is a
// Reply with false and an error text.
Reply http(int status, std::string_view body) {
  json::object o;
  o["status"] = status;
  o["body"] = body;
  return Reply{true, stringify(o), {}};
}

// Compares the serialized requests as whole texts, so the order of headers and body fields counts
// as well as their values. Requests are only built here, never sent.
TEST(AiRequests, EachProviderAsSent) {
  struct Case {
    AiCfg cfg;
    std::string key;
    std::string list, chat;  // request JSON
  };
  const std::string sys = "S", user = "U";
  // An empty base address selects the provider's own, as for anthropic and openai. Trailing
  // slashes are dropped, so "v1beta//" joins as "v1beta/models". Gemini takes the model in the
  // address, where "gemini 1.5/pro" must become "gemini%201.5%2Fpro" or its slash would split the
  // path. With an empty key, compat sends no Authorization header at all.
  const Case cases[] = {
      {{"anthropic", "claude-x", "", false, {}},
       "K",
       R"({"url":"https://api.anthropic.com/v1/models?limit=100","method":"GET","headers":{"x-api-key":"K","anthropic-version":"2023-06-01","anthropic-dangerous-direct-browser-access":"true"}})",
       R"({"url":"https://api.anthropic.com/v1/messages","method":"POST","headers":{"content-type":"application/json","x-api-key":"K","anthropic-version":"2023-06-01","anthropic-dangerous-direct-browser-access":"true"},"body":"{\"model\":\"claude-x\",\"max_tokens\":20,\"system\":\"S\",\"messages\":[{\"role\":\"user\",\"content\":\"U\"}]}"})"},
      {{"gemini", "gemini 1.5/pro", "https://g.example/v1beta//", false, {}},
       "K",
       R"({"url":"https://g.example/v1beta/models?pageSize=200","method":"GET","headers":{"x-goog-api-key":"K"}})",
       R"({"url":"https://g.example/v1beta/models/gemini%201.5%2Fpro:generateContent","method":"POST","headers":{"content-type":"application/json","x-goog-api-key":"K"},"body":"{\"systemInstruction\":{\"parts\":[{\"text\":\"S\"}]},\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":\"U\"}]}],\"generationConfig\":{\"maxOutputTokens\":20}}"})"},
      {{"openai", "gpt", "", false, {}},
       "K",
       R"({"url":"https://api.openai.com/v1/models","method":"GET","headers":{"Authorization":"Bearer K"}})",
       R"({"url":"https://api.openai.com/v1/chat/completions","method":"POST","headers":{"content-type":"application/json","Authorization":"Bearer K"},"body":"{\"model\":\"gpt\",\"messages\":[{\"role\":\"system\",\"content\":\"S\"},{\"role\":\"user\",\"content\":\"U\"}],\"max_tokens\":20}"})"},
      {{"compat", "llama", "http://127.0.0.1:8080/v1/", false, {}},
       "",
       R"({"url":"http://127.0.0.1:8080/v1/models","method":"GET","headers":{}})",
       R"({"url":"http://127.0.0.1:8080/v1/chat/completions","method":"POST","headers":{"content-type":"application/json"},"body":"{\"model\":\"llama\",\"messages\":[{\"role\":\"system\",\"content\":\"S\"},{\"role\":\"user\",\"content\":\"U\"}],\"max_tokens\":20}"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfg.prov);
    EXPECT_EQ(requestJson(listRequest(c.cfg, c.key)), c.list);
    // The 20 is the reply's token limit, which gemini carries as maxOutputTokens and the others as
    // max_tokens.
    EXPECT_EQ(requestJson(chatRequest(c.cfg, c.key, sys, user, 20)), c.chat);
  }
}

TEST(AiRequests, RepliesRead) {
  auto v = [](std::string_view t) { return *parseJson(t); };
  // Models: anthropic in the order given, openai sorted, gemini filtered and stripped.
  EXPECT_EQ(readModels("anthropic", v(R"({"data":[{"id":"b"},{"id":"a"},{"x":1}]})")),
            (std::vector<std::string>{"b", "a"}));
  // compat is sorted the way openai is: the same b, a that anthropic keeps comes out as a, b.
  EXPECT_EQ(readModels("compat", v(R"({"data":[{"id":"b"},{"id":"a"}]})")), (std::vector<std::string>{"a", "b"}));
  // A model stays when generateContent is anywhere among its methods, so g2 passes with it in
  // second place and emb is dropped. The "models/" prefix is removed where present, and a bare
  // name is accepted.
  EXPECT_EQ(readModels("gemini", v(R"({"models":[{"name":"models/g1","supportedGenerationMethods":["generateContent"]},
    {"name":"models/emb","supportedGenerationMethods":["embedContent"]},{"name":"g2","supportedGenerationMethods":["x","generateContent"]}]})")),
            (std::vector<std::string>{"g1", "g2"}));
  // A list of the wrong type gives no models rather than a failure.
  EXPECT_TRUE(readModels("openai", v(R"({"data":"nada"})")).empty());
  // Replies: parts joined by line breaks, missing parts give "".
  EXPECT_EQ(readReply("anthropic", v(R"({"content":[{"type":"text","text":"a"},{"type":"tool_use"},{"type":"text","text":"b"}]})")),
            "a\nb");
  // A gemini part without text still takes its place in the join: "a", "" and "c" give two line
  // breaks. The anthropic tool_use block above is skipped instead and leaves no gap.
  EXPECT_EQ(readReply("gemini", v(R"({"candidates":[{"content":{"parts":[{"text":"a"},{},{"text":"c"}]}}]})")), "a\n\nc");
  EXPECT_EQ(readReply("openai", v(R"({"choices":[{"message":{"content":"ok"}}]})")), "ok");
  // One object holds a malformed shape for each provider: no choices, a candidate without content,
  // and content that is a number. Each reader must give an empty text and not throw.
  for (const char* prov : {"anthropic", "gemini", "openai"}) {
    EXPECT_EQ(readReply(prov, v("null")), "");
    EXPECT_EQ(readReply(prov, v(R"({"choices":[],"candidates":[{}],"content":7})")), "");
  }
}

TEST(AiRequests, AddressesThatMayCarryTheKey) {
  // https is accepted for a remote host, while plain http needs a loopback name. Scheme and host
  // are compared without regard to case.
  for (const char* ok : {"https://api.example.com/v1", "http://localhost:11434/v1", "http://127.0.0.1/v1",
                         "HTTP://LOCALHOST:1/v1"})
    EXPECT_TRUE(aiAddressSafe(ok)) << ok;
  // The refused addresses include hosts that merely start with localhost, ones where localhost is
  // the user name before the "@", a port that isn't a number, other schemes, a missing scheme and
  // a missing host. The bracketed IPv6 loopback is refused too.
  for (const char* bad : {"http://10.0.0.5:8080/v1", "http://localhost.evil.com/v1", "http://localhost@evil.com/",
                          "http://evil.com\\@localhost/", "http://127.0.0.1:80x/", "ftp://localhost/", "javascript:x", "http://[::1]:8080/v1",
                          "localhost:11434/v1", "https://"})
    EXPECT_FALSE(aiAddressSafe(bad)) << bad;
}

using AiClient = MapTest;

// aiFetch: what a response or its absence becomes.
TEST_F(AiClient, FetchOutcomes) {
  struct Case {
    Reply reply;
    std::string error;  // empty: success
  };
  // The detail after the status comes from error.message, from error itself when it is a string,
  // from error's JSON when it has no message, or from a top-level message. A body that isn't JSON
  // leaves the status alone, so no HTML reaches the user. The last case exceeds the size limit by
  // one byte and must fail despite its status 200.
  const Case cases[] = {
      {http(200, R"({"a":1})"), ""},
      {http(401, R"({"error":{"type":"auth","message":"chave inválida"}})"), "Erro 401: chave inválida"},
      {http(500, "<html>falhou</html>"), "Erro 500"},
      {http(429, R"({"error":"devagar"})"), "Erro 429: devagar"},
      {http(400, R"({"error":{"code":3}})"), "Erro 400: {\"code\":3}"},
      {http(404, R"({"message":"sem modelo"})"), "Erro 404: sem modelo"},
      {Reply{false, {}, "TypeError: Failed to fetch"}, std::string(kAiNoConnection)},
      {Reply{false, {}, std::string(kFetchOversize)}, std::string(kAiTooBig)},
      {Reply{false, {}, std::string(kFetchPolicy)}, std::string(kAiInsecure)},
      {http(200, std::string(kFetchMaxBytes + 1, ' ')), std::string(kAiTooBig)},
  };
  for (const Case& c : cases) {
    fake.onFetch = [&](std::string_view) { return c.reply; };
    // Success is reported as no error, which would look the same as a callback that never ran.
    // Starting from this text makes a missing answer fail the comparison.
    std::optional<std::string> got = "unanswered";
    aiFetch({"GET", "https://x.example/v1/models", {}, {}},
            [&](const std::optional<std::string>& e, const json::value&) { got = e; });
    fake.settle();
    EXPECT_EQ(got.value_or(""), c.error);
  }
}

// An error text that quotes the refused key shows it masked, whatever header carried it.
TEST_F(AiClient, ErrorTextNeverShowsTheKey) {
  // The key is quoted twice, so masking just the first occurrence would fail.
  fake.onFetch = [](std::string_view) {
    return http(401, R"({"error":{"message":"chave sk-abc123 recusada; sk-abc123 expirou"}})");
  };
  // In the Authorization case the header holds "Bearer " before the key but the message quotes the
  // key alone, so the prefix must be removed before the search.
  for (const auto& header : std::vector<std::pair<std::string, std::string>>{
           {"Authorization", "Bearer sk-abc123"}, {"x-api-key", "sk-abc123"}, {"x-goog-api-key", "sk-abc123"}}) {
    std::optional<std::string> got;
    aiFetch({"GET", "https://x.example/v1/models", {header}, {}},
            [&](const std::optional<std::string>& e, const json::value&) { got = e; });
    fake.settle();
    EXPECT_EQ(got.value_or(""), "Erro 401: chave ••• recusada; ••• expirou") << header.first;
  }
}

// The limit covers the whole exchange: an answer at 179 999 ms is read, none
// by 180 000 ms (a late one, or a server that never finishes) is a timeout
// and the request is aborted.
TEST_F(AiClient, TimeLimit) {
  fake.onFetch = [](std::string_view) { return http(200, "{}"); };
  // The three delays fall just inside the limit, just past it, and never.
  for (double after : {179999.0, 180001.0, double(INFINITY)}) {
    fake.fetchAfter = after;
    fake.aborts.clear();
    std::optional<std::string> got = "unanswered";
    aiFetch({"GET", "https://x.example/v1/models", {}, {}},
            [&](const std::optional<std::string>& e, const json::value&) { got = e; });
    // Moves the clock exactly to the limit: the answer due at 179999 ms has arrived by then, the
    // one due at 180001 has not.
    fake.advance(180000);
    fake.settle();
    EXPECT_EQ(got.value_or(""), after < 180000 ? "" : "Tempo esgotado.") << after;
    EXPECT_EQ(fake.aborts.size(), after < 180000 ? 0u : 1u);
    // Moves past 180001 ms so that the late answer falls due within its own round, while the
    // variable its callback refers to still exists.
    fake.advance(2);
  }
}

// A private network address is not loopback, so plain http to it is refused. The empty request
// list shows that the check comes before sending, not after.
TEST_F(AiClient, InsecureAddressRefusedBeforeSending) {
  S.ai = AiCfg{"compat", "m", "http://192.168.0.9:11434/v1", false, {}};
  std::string got;
  aiCall("s", "u", 10, [&](const std::optional<std::string>& e, const std::string&) { got = e.value_or(""); });
  fake.settle();
  EXPECT_EQ(got, kAiInsecure);
  EXPECT_TRUE(fake.requests.empty());
}

// Takes the headers out of a recorded request as text, so a test can compare the exact set and not
// just look for one.
std::string headersOf(const std::string& request) {
  return stringify(parseJson(request)->at("headers"));
}

// Settings: readiness, the menu, the dialog's buttons, and the key.
TEST_F(AiClient, MenuLeadsThroughSettingsThenOn) {
  S.ai = AiCfg{"compat", "llama", "", false, {}};
  EXPECT_TRUE(aiReady());  // a local model needs no key
  S.ai = AiCfg{"anthropic", "claude", "", false, {}};
  // The same empty key that suits compat leaves a hosted provider not ready.
  EXPECT_FALSE(aiReady());
  click("", "", "btnAI");
  EXPECT_NE(fake.html["menu"].find("<span>Configurar IA</span>"), std::string::npos);
  click("menu", "0");  // extraction: not ready, so the settings first
  EXPECT_NE(fake.html["mcard"].find("<h2>Configurar IA (opcional)</h2>"), std::string::npos);
  EXPECT_EQ(fake.html["mcard"].find(kKey), std::string::npos);
  input("aiKey", std::string(kKey));
  // Saving a usable configuration goes on to the extraction dialog chosen at first, so the user
  // need not open the menu again.
  click("aiSave");
  EXPECT_NE(fake.html["mcard"].find("<h2>Extrair entidades e vínculos com IA</h2>"), std::string::npos);
  EXPECT_NE(toastText().find("IA configurada."), std::string::npos);
  EXPECT_TRUE(fake.requests.empty());  // nothing is sent without a button
  click("dlgNo");
  click("", "", "btnAI");
  // Once configured, the menu entry names the provider.
  EXPECT_NE(fake.html["menu"].find("<span>Configurar IA (Anthropic)</span>"), std::string::npos);
}

TEST_F(AiClient, ListTestAndProviderChange) {
  S.ai = AiCfg{"openai", "", "", false, {}};
  S.aiSessionKey = kKey;
  // Answers by address: a listing for paths with "/models", a chat reply for the rest. One model
  // name contains markup to test escaping, and the reply has spaces around it to test trimming.
  fake.onFetch = [](std::string_view req) {
    return req.find("/models") != std::string_view::npos
               ? http(200, R"({"data":[{"id":"z-model"},{"id":"a-model<img src=x>"}]})")
               : http(200, R"({"choices":[{"message":{"content":"  OK  "}}]})");
  };
  click("", "", "btnAI");
  click("menu", "2");
  EXPECT_EQ(fake.values["aiKey"], kKey);  // set as a value, never in markup
  click("aiList");
  EXPECT_EQ(fake.html["aiMsg"], "2 modelo(s) disponíveis. Clique no campo Modelo para escolher.");
  EXPECT_EQ(fake.styles["aiMsg color"], "var(--ok)");
  // The name is escaped where it becomes markup but stays raw as a field value, since escaping it
  // there would send a wrong model name. It is chosen because the model was empty and it sorts
  // before z-model.
  EXPECT_NE(fake.html["aiModels"].find("a-model&lt;img src=x&gt;"), std::string::npos);
  EXPECT_EQ(fake.values["aiModel"], "a-model<img src=x>");
  click("aiTest");
  EXPECT_EQ(fake.html["aiMsg"], "Conexão funcionando. Resposta: OK");
  // Stops the test here on a wrong count, because the next line indexes the second request.
  ASSERT_EQ(fake.requests.size(), 2u);
  // The body is JSON text inside the request's JSON, hence the two parses.
  EXPECT_EQ(parseJson(parseJson(fake.requests[1])->at("body").as_string())->at("max_tokens"), 20);
  // Another provider: the key field empties with the address and the model,
  // so the old key never goes to the new host.
  input("aiProv", "gemini", "change");
  EXPECT_EQ(fake.values["aiKey"], "");
  EXPECT_EQ(fake.values["aiModel"], "");
  EXPECT_EQ(fake.attrs["aiBase placeholder"], "https://generativelanguage.googleapis.com/v1beta");
  click("aiList");
  // The exact comparison shows both that the old key is gone and that gemini keeps its header,
  // with an empty value, when there is no key.
  EXPECT_EQ(headersOf(fake.requests.back()), R"({"x-goog-api-key":""})");
}

// An older listing still out when the provider changes answers nothing.
TEST_F(AiClient, SupersededListingDropped) {
  S.ai = AiCfg{"compat", "", "", false, {}};
  fake.onFetch = [](std::string_view) { return http(200, R"({"data":[{"id":"velho"}]})"); };
  // Keeps the listing pending for 5 seconds, so the provider changes while it is out; advancing 6
  // seconds then passes the moment it would have arrived.
  fake.fetchAfter = 5000;
  click("", "", "btnAI");
  click("menu", "2");
  click("aiList");
  input("aiProv", "openai", "change");
  fake.advance(6000);
  EXPECT_EQ(fake.html["aiModels"], "");
  // Changing the provider also aborts the old request, instead of only ignoring its answer.
  EXPECT_EQ(fake.aborts.size(), 1u);
}

TEST_F(AiClient, RememberedKeyIsSealed) {
  // Stands in for closing and reopening the application: memory is replaced by a fresh State while
  // the fake's storage remains. init reads it back, and settle lets pending work finish before the
  // key is checked.
  auto reload = [&] {
    S = State{};
    init();
    fake.settle();
  };
  // Looks for the clear key in local storage, page patches, markup, stored records and logged
  // errors. Field values are left out on purpose, because the key input has to hold the key
  // itself.
  auto noClearKey = [&] {
    for (const auto& [k, v] : fake.local) EXPECT_EQ(v.find(kKey), std::string::npos) << k;
    for (const auto& p : fake.patches) EXPECT_EQ(p.find(kKey), std::string::npos);
    for (const auto& [id, m] : fake.html) EXPECT_EQ(m.find(kKey), std::string::npos) << id;
    for (const auto& [id, r] : fake.store) EXPECT_EQ(r.find(kKey), std::string::npos);
    for (const auto& e : fake.errors) EXPECT_EQ(e.find(kKey), std::string::npos);
  };
  click("", "", "btnAI");
  click("menu", "2");
  // The spaces around the key must be trimmed on saving, as the check after the reload expects it
  // without them.
  input("aiKey", "  " + std::string(kKey) + " ");
  input("aiModel", "claude");
  input("aiRem", "true", "change");
  click("aiSave");
  // Without a stored copy the search that follows would pass for lack of anything to find.
  ASSERT_TRUE(fake.local.count("cv.aikey"));
  noClearKey();
  reload();
  EXPECT_EQ(S.aiSessionKey, kKey);
  EXPECT_TRUE(fake.requests.empty());  // opened at start, never sent
  // "Lembrar" off: the sealed copy goes.
  click("", "", "btnAI");
  click("menu", "2");
  input("aiRem", "false", "change");
  click("aiSave");
  EXPECT_FALSE(fake.local.count("cv.aikey"));
  // Dropping the stored copy isn't enough: a fresh start must also come up with no key.
  reload();
  EXPECT_EQ(S.aiSessionKey, "");
  // A clear key left by an older record is taken over and removed.
  fake.local["cv.ai"] = R"({"prov":"openai","model":"m","base":"","remember":true,"key":"sk-SEGREDO-123"})";
  reload();
  EXPECT_EQ(S.aiSessionKey, kKey);
  // Taking over the old key includes sealing it, since that record asked to remember it. The
  // search below also covers the old record, which must no longer hold the key.
  EXPECT_TRUE(fake.local.count("cv.aikey"));
  noClearKey();
  // A platform that refuses its key store: nothing is written.
  fake.local.erase("cv.aikey");
  // The session still has a key and remembering is on, so a save has every reason to write. The
  // sealed copy was erased first, so finding one afterwards would mean a new write.
  fake.deviceRefused = true;
  S.ai.remember = true;
  aiSaveCfg();
  fake.settle();
  EXPECT_FALSE(fake.local.count("cv.aikey"));
}

}  // namespace
}  // namespace cv
