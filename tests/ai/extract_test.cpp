// Extraction and analysis on the fake host: the requests, the loose reading
// of the model's JSON, the review's matching and insertion as one undoable
// step, and the map description with the names put back.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/analyze.hpp"
#include "ai/client.hpp"
#include "ai/extract.hpp"
#include "core/json.hpp"
#include "core/values.hpp"
#include "../ui/map_fixture.hpp"

namespace cv {
namespace {

// Builds the answer as two layers of JSON: the chat body is serialised first and then stored as a
// plain string beside the status. The code under test therefore has to parse twice, once for the
// envelope and once for the body, before it reaches the model's text.
Reply chat(std::string_view content) {
  json::object body{{"choices", json::array{json::object{{"message", json::object{{"content", content}}}}}}};
  json::object o{{"status", 200}, {"body", stringify(body)}};
  return Reply{true, stringify(o), {}};
}

// Map fixture with a configured assistant and a scripted model. A test fills reply before the
// click that sends the request, then reads the outgoing body with sent and the open dialog with
// card.
struct AiMap : MapTest {
  std::string reply;  // the model's answer text
  void SetUp() override {
    MapTest::SetUp();
    S.ai = AiCfg{"compat", "llama", "", false, {}};
    // The lambda holds this rather than a copy of the text, so it answers with whatever reply
    // contains when it runs. That lets one test change the answer between two calls.
    fake.onFetch = [this](std::string_view) { return chat(reply); };
  }
  // Mirrors chat on the outgoing side: a recorded request is JSON whose body member is again JSON
  // text, hence the two parses. The index counts requests from the start of the test, and at()
  // throws if that request was not made.
  json::value sent(std::size_t i = 0) {
    return *parseJson(parseJson(fake.requests.at(i))->at("body").as_string());
  }
  std::string card() { return fake.html["mcard"]; }
  void openExtract() {
    click("", "", "btnImport");
    click("impAI");
  }
  // Sends the change event of one cell in the review table. The row number k counts from zero in
  // the order of the model's list, so 3 addresses the fourth entity, and a tick box passes its
  // state as the text "true" or "false".
  void row(std::string b, int k, std::string value) {
    Event ev;
    ev.type = "change";
    ev.b = std::move(b);
    ev.k = std::to_string(k);
    ev.value = std::move(value);
    send(ev);
  }
};

TEST_F(AiMap, ExtractionRequest) {
  S.ui.lastSrc = "BO 12/2025";
  openExtract();
  EXPECT_NE(card().find("value=\"BO 12/2025\""), std::string::npos);
  EXPECT_NE(card().find("Provedor: Modelo local ou compatível (Ollama, LM Studio…) · modelo: llama"), std::string::npos);
  click("aiXGo");  // no text: nothing
  EXPECT_TRUE(fake.requests.empty());
  // 60 000 characters are taken, two bytes each; one more is refused.
  std::string text;
  for (int i = 0; i < 60001; ++i) text += "é";
  input("aiText", text);
  click("aiXGo");
  EXPECT_NE(toastText().find("Texto muito longo. Envie em partes de até 60 mil caracteres."), std::string::npos);
  EXPECT_TRUE(fake.requests.empty());
  input("aiSrc", "  Termo, fls. 3 ");
  // The new start has 12 characters and replaces 13 of the 60 001, so 60 001 - 13 + 12 = 60 000,
  // exactly the limit. The cut is 26 bytes because each é takes two. In bytes the text is far
  // longer, which shows that characters are counted.
  input("aiText", "  Ana pagou\n" + text.substr(2 * 13));  // 60 000 characters
  reply = "sem json";
  click("aiXGo");
  ASSERT_EQ(fake.requests.size(), 1u);
  const json::value body = sent();
  const json::array& msgs = body.at("messages").as_array();
  EXPECT_EQ(msgs[0].at("content").as_string(), EXTRACT_SYS);
  EXPECT_EQ(msgs[1].at("content").as_string(), "  Ana pagou\n" + text.substr(26));  // as pasted
  EXPECT_EQ(body.at("max_tokens").as_int64(), 8000);
  EXPECT_NE(EXTRACT_SYS.find("Tipos de entidade permitidos: pessoa, empresa, conta, pix, telefone, veiculo, endereco, "
                             "cripto, online, evento, documento, outro.\nTipos de vínculo permitidos: transf, pix, ted, "
                             "deposito, saque, boleto, cartao, cripto, socio, titular, procurador, parente, ligacao, "
                             "endereco, uso, menciona, outro.\n"),
            std::string::npos);
  // Only the source is trimmed before it is remembered. The pasted text went out above with its
  // leading spaces, so the two fields must not share one clean-up.
  EXPECT_EQ(S.ui.lastSrc, "Termo, fls. 3");
  // No JSON: the message, the dialog and its text stay, the map untouched.
  EXPECT_EQ(fake.html["aiXMsg"], "A IA não devolveu JSON.");
  EXPECT_EQ(fake.styles["aiXMsg color"], "var(--danger)");
  EXPECT_EQ(fake.attrs.count("aiXGo disabled"), 0u);  // enabled again
  EXPECT_TRUE(S.P->ents.empty());
  // Without a ready assistant the import's path tells so on the line.
  S.ai.model.clear();
  click("aiXGo");
  EXPECT_EQ(fake.html["aiXMsg"], "Configure a IA (provedor, chave e modelo).");
}

TEST(AiParse, LooseJson) {
  struct Case {
    std::string text;
    std::string error;  // empty: read
  };
  // The two messages tell apart a text with no opening brace followed by a closing one, and a text
  // that has such a pair but does not parse. In the cut case the last closing brace belongs to
  // Ana's row, so the list around it is never closed.
  const Case cases[] = {
      {"Segue o resultado:\n```json\n{\"entidades\":[]}\n```", ""},
      {"```JSON\n{\"a\":{\"b\":1}}```", ""},
      {"texto } antes { depois", "A IA não devolveu JSON."},
      {"nada aqui", "A IA não devolveu JSON."},
      {"{\"entidades\":[{\"nome\":\"Ana\"}, {\"nome\":", "A IA devolveu JSON inválido ou incompleto."},  // cut
      {"{\"entidades\":[{\"nome\":\"Ana\"}, {\"nome\":}", "A IA devolveu JSON inválido ou incompleto."},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto v = parseJSONLoose(c.text, error);
    // The value and the message are checked together: a successful read must leave error empty,
    // and a failed one must both return nothing and say why.
    EXPECT_EQ(v.has_value(), c.error.empty()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(AiParse, WrongSchemaKeepsOnlyGoodRows) {
  const auto v = parseJson(R"({"entidades":[
    {"ref":"e1","tipo":"nave","nome":" Ana ","campos":{"cpf":52998224725,"apelido":{"x":1},"rg":[1],"pep":true,"cidade":"Recife"}},
    {"ref":"e1","tipo":"pessoa","nome":"Bia"},
    {"ref":"e3","nome":7},
    "texto", null,
    {"ref":"e4","tipo":"empresa","nome":"Ltda","documento":"12.345.678/0001-95"}],
   "vinculos":[
    {"de":"e1","para":"e4","valor":"1.234,56","data":"31/02/2025"},
    {"de":"e1","para":"e4","valor":null,"data":"2025-02-03"},
    {"de":"e1","para":"e4","valor":true},
    {"de":"e1","para":"e4","valor":"1500.5"},
    {"de":"e1","para":"e4","valor":2.5e3},
    {"de":"e1"}]})");
  const AiOut out = readSuggestions(*v);
  // Six rows go in and three come out: Ana, Bia and Ltda. The numeric name, the bare text and the
  // null are dropped, while the unknown type "nave" does not cost Ana her row.
  ASSERT_EQ(out.ents.size(), 3u);
  EXPECT_EQ(out.ents[0].nome, "Ana");
  // Of five fields only cpf and cidade survive. A number is accepted and becomes text, but an
  // object, a list and a boolean are left out one by one without losing the entity.
  EXPECT_EQ(out.ents[0].campos.size(), 2u);
  EXPECT_EQ(out.ents[0].campos.get("cpf"), "52998224725");
  EXPECT_EQ(out.ents[0].campos.get("cidade"), "Recife");
  EXPECT_EQ(out.ents[1].ref, "");  // the first e1 keeps the reference
  ASSERT_EQ(out.links.size(), 5u);
  // A bad amount or date empties that member and keeps the link. "1.234,56" is not guessed at,
  // since reading it as 1.234 would put a wrong sum on the map, and 31 February is no date. Only
  // the sixth row, which has no "para", is dropped whole.
  EXPECT_FALSE(out.links[0].valor);
  EXPECT_FALSE(out.links[0].data);
  EXPECT_EQ(out.links[1].data, "2025-02-03");
  EXPECT_FALSE(out.links[2].valor);
  EXPECT_EQ(out.links[3].valor, 1500.5);
  EXPECT_EQ(out.links[4].valor, 2500);
  // Lists that are not lists: nothing.
  const AiOut none = readSuggestions(*parseJson(R"({"entidades":{"nome":"x"},"vinculos":"y"})"));
  EXPECT_TRUE(none.ents.empty() && none.links.empty());
  // At most 300 entities.
  json::array many;
  // These rows carry a name and nothing else, which is enough for a row to be kept, so the one
  // that goes missing is lost to the limit alone.
  for (int i = 0; i < 301; ++i) many.push_back(json::object{{"nome", "N" + std::to_string(i)}});
  EXPECT_EQ(readSuggestions(json::object{{"entidades", many}}).ents.size(), 300u);
}

TEST_F(AiMap, ReviewMatchesAndInsertsOneStep) {
  // The three records each try one matching rule. Ana is found by her CPF although the answer
  // names her differently, and the company by its name despite accents and case. The homonym has
  // the company's name but another type, so it must not be chosen.
  const std::string ana = ent("pessoa", 0, 0, "Ana Existente");
  E(ana)->f.set("cpf", "52998224725");
  const std::string acme = ent("empresa", 300, 0, "ACME Comércio Ltda");
  const std::string homonym = ent("pessoa", 0, 300, "Acme Comercio LTDA");
  link(ana, acme);
  // Also serves as the index of the first inserted link further down, because new links are
  // appended after those already there.
  const std::size_t linksBefore = S.P->links.size();
  const auto posBefore = std::make_pair(*E(acme)->x, *E(acme)->y);
  // Rows e2 and e3 hold the same CPF, once with punctuation and once without, so they become one
  // person. The link between them would then join him to himself, as e1 to e1 does. With e4
  // unticked later, only e1 to e2 and e5 to e2 remain: two links, and two new entities, Beto and
  // the vehicle.
  reply = R"(Aqui está: ```json
{"entidades":[
 {"ref":"e1","tipo":"pessoa","nome":"Ana S.","documento":"529.982.247-25","trecho":"Ana, CPF 529.982.247-25"},
 {"ref":"e2","tipo":"pessoa","nome":"Beto","documento":"111.444.777-35"},
 {"ref":"e3","tipo":"pessoa","nome":"Roberto","documento":"11144477735"},
 {"ref":"e4","tipo":"empresa","nome":"acme comercio ltda"},
 {"ref":"e5","tipo":"veiculo","nome":"<img src=x onerror=alert(1)>"}],
"vinculos":[
 {"de":"e1","para":"e2","tipo":"pix","sentido":"fwd","valor":1500.5,"data":"2025-03-04","grau_sugerido":"conf","trecho":"pagou"},
 {"de":"e2","para":"e3","tipo":"socio"},
 {"de":"e1","para":"e1","tipo":"outro"},
 {"de":"e5","para":"e2","tipo":"xyz","sentido":"lado","grau_sugerido":"talvez"},
 {"de":"e4","para":"e1","tipo":"socio","sentido":"none"}]}
```)";
  openExtract();
  input("aiText", "texto do BO");
  click("aiXGo");
  const std::string m = card();
  ASSERT_NE(m.find("<h2>Revisar sugestões da IA</h2>"), std::string::npos);
  EXPECT_NE(m.find("<td>usa " + E(ana)->code + "</td>"), std::string::npos);
  EXPECT_NE(m.find("<td>usa " + E(acme)->code + "</td>"), std::string::npos);
  EXPECT_EQ(m.find("usa " + E(homonym)->code), std::string::npos);  // a company is never a person
  // Names come from the model, so markup in them must reach the card escaped and show as
  // characters instead of becoming an element.
  EXPECT_EQ(m.find("<img"), std::string::npos);
  EXPECT_NE(m.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(m.find("<option value=\"pend\" selected>"), std::string::npos);
  EXPECT_EQ(m.find("<option value=\"conf\" selected>"), std::string::npos);  // suggested, not preset
  EXPECT_NE(m.find("<td>Confirmado</td>"), std::string::npos);               // "IA sugeriu"
  // The symbol and the amount are joined by a no-break space, so a search with an ordinary space
  // would not find this text.
  EXPECT_NE(m.find("R$\u00a01.500,50"), std::string::npos);
  EXPECT_NE(m.find("04/03/2025"), std::string::npos);
  EXPECT_EQ(S.P->links.size(), linksBefore);  // nothing enters before the insertion
  row("aiEOn", 3, "false");                    // the company unticked: its link goes too
  row("aiEName", 1, "  Beto Silva ");
  click("aiInsert");
  // Beto (once, whatever the two rows said) and the vehicle are new; Ana reused.
  EXPECT_EQ(S.P->ents.size(), 5u);
  EXPECT_NE(toastText().find("2 entidade(s) e 2 vínculo(s) inseridos. Confira com o documento de origem."),
            std::string::npos);
  // The id is made during the insertion, so the new person is looked up by the corrected name.
  // This pointer and the link references below refer to records that the undo removes, so they
  // must not be used after the Ctrl+Z.
  const Entity* beto = nullptr;
  for (Entity* e : ents())
    if (e->label == "Beto Silva") beto = e;
  ASSERT_TRUE(beto);
  // Compared by digits because the two merged rows wrote the number differently, and either
  // spelling would be the same CPF.
  EXPECT_EQ(digits(beto->f.get("cpf")), "11144477735");
  // No source was typed in this dialog, so the record gets this reminder in its place.
  EXPECT_EQ(beto->src, "extraído com IA, conferir");
  const Link& pix = S.P->links.at(linksBefore);
  EXPECT_EQ(pix.a, ana);
  EXPECT_EQ(pix.b, beto->id);
  // The grade comes from the review's own choice, still "pend", and not from the "conf" that the
  // model suggested.
  EXPECT_EQ(pix.g, "pend");
  EXPECT_EQ(pix.val, 1500.5);
  EXPECT_EQ(pix.d1, "2025-03-04");
  EXPECT_EQ(pix.arrow, "fwd");
  EXPECT_EQ(pix.note, "Trecho: \"pagou\"");
  // An unknown type falls back to "outro" and an unknown direction to "none", so odd words from
  // the model do not stop the link.
  const Link& odd = S.P->links.at(linksBefore + 1);
  EXPECT_EQ(odd.k, "outro");
  EXPECT_EQ(odd.arrow, "none");
  EXPECT_EQ(E(ana)->label, "Ana Existente");  // a match is left as it was
  // The custody log fingerprints the text sent and the answer read; what the
  // batch made or joined names both entries, what the steps only moved none.
  ASSERT_EQ(S.P->cust.size(), 2u);
  EXPECT_EQ(S.P->cust[0].k, "ia");
  EXPECT_EQ(S.P->cust[0].nome, "Texto enviado à IA (llama)");
  // This digest and the size 11 both belong to "texto do BO". Changing the text entered above
  // means changing both.
  EXPECT_EQ(S.P->cust[0].sha, "3164c92416354c50b5ee6bfb54b5b920dee17e8fdb73545bc7eb9f26d5472123");
  EXPECT_EQ(S.P->cust[0].tam, 11);
  EXPECT_EQ(S.P->cust[1].nome, "Resposta da IA (llama)");
  // The size is that of the whole answer in bytes, including the words and the fence around the
  // JSON.
  EXPECT_EQ(S.P->cust[1].tam, static_cast<double>(reply.size()));
  EXPECT_EQ(S.P->cust[1].en, 2);
  EXPECT_EQ(S.P->cust[1].vl, 2);
  const std::string both = S.P->cust[0].id + " " + S.P->cust[1].id;
  EXPECT_EQ(beto->org, both);
  EXPECT_EQ(pix.org, both);
  EXPECT_EQ(E(ana)->org, both);
  EXPECT_EQ(E(acme)->org, "");
  // One Ctrl+Z takes the batch away and puts back what the ticks moved.
  EXPECT_NE(std::make_pair(*E(acme)->x, *E(acme)->y), posBefore);
  key("z", true);
  EXPECT_EQ(S.P->ents.size(), 3u);
  EXPECT_EQ(S.P->links.size(), linksBefore);
  EXPECT_EQ(std::make_pair(*E(acme)->x, *E(acme)->y), posBefore);
  EXPECT_TRUE(S.P->cust.empty());
}

TEST_F(AiMap, DiscardLeavesTheProject) {
  reply = R"({"entidades":[{"ref":"a","nome":"A"}]})";
  // Comparing the saved text covers every member that is written to a project, not just the counts
  // of entities and links.
  const std::string before = saveProject(*S.P);
  openExtract();
  input("aiText", "t");
  click("aiXGo");
  click("dlgNo");
  EXPECT_EQ(saveProject(*S.P), before);
}

// A dialog closed while its call is out aborts it; the answer opens nothing.
TEST_F(AiMap, ClosedDialogDropsItsReply) {
  reply = R"({"entidades":[{"ref":"a","nome":"A"}]})";
  fake.fetchAfter = 1000;
  openExtract();
  input("aiText", "t");
  click("aiXGo");
  EXPECT_EQ(fake.html["aiXMsg"], "Aguardando a IA…");
  click("dlgNo");
  EXPECT_EQ(fake.aborts.size(), 1u);
  // Goes far beyond the delay of 1000, so a reply that had survived the abort would have arrived
  // by now.
  fake.advance(200000);
  EXPECT_EQ(card(), "");
  // The analysis: a late answer never fills a dialog opened again.
  ent("pessoa", 0, 0, "Ana");
  reply = "resposta velha";
  click("", "", "btnAI");
  click("menu", "1");
  click("aiAGo");
  click("dlgNo");
  // The reopened dialog has the same element ids as the closed one, so an old answer could land in
  // it if it were matched by id alone.
  click("", "", "btnAI");
  click("menu", "1");
  fake.advance(200000);
  EXPECT_EQ(fake.html["aiAns"], "");
}

TEST_F(AiMap, DescribeScope) {
  const std::string a = ent("pessoa", 0, 0, "Ana");
  E(a)->f.set("cpf", "52998224725");
  E(a)->src = "BO 1";
  E(a)->note = std::string("linha\n\n  dois\t") + std::string(400, 'x');
  const std::string b = ent("empresa", 100, 0, "Beta");
  const std::string l = link(a, b);
  Link& lk = *Lk(l);
  lk.k = "pix";
  lk.arrow = "back";
  lk.val = 1500;
  lk.d1 = "2025-01-02";
  lk.d2 = "2025-02-03";
  lk.g = "prov";
  lk.src = "Extrato";
  const std::string plain = describeScope({a, b}, {l}, false);
  // Each run of white space becomes one space, giving "linha dois " with 11 characters. Adding 289
  // x's makes 300, where the note is cut.
  const std::string note = "linha dois " + std::string(289, 'x');
  EXPECT_EQ(plain, "ENTIDADES\n[P-01] Pessoa: Ana (cpf: 52998224725) | fonte: BO 1 | nota: " + note +
                       "\n[E-01] Empresa: Beta\n\nVÍNCULOS\n[P-01] ← [E-01] | " + std::string("PIX") +
                       " | R$\u00a01.500,00 | 02/01/2025 a 03/02/2025 | grau: Provável | fonte: Extrato\n");
  // Anonymising removes labels, fields, notes and sources, the link's source included. Codes,
  // types, amounts, dates and grades stay, so the model can still reason about the map.
  const std::string anon = describeScope({a, b}, {l}, true);
  EXPECT_EQ(anon, "ENTIDADES\n[P-01] Pessoa\n[E-01] Empresa\n\nVÍNCULOS\n[P-01] ← [E-01] | " +
                      std::string("PIX") + " | R$\u00a01.500,00 | 02/01/2025 a 03/02/2025 | grau: Provável\n");
  // Names back in one pass: a label holding a code is not replaced again.
  E(b)->label = "Beta [P-01]";
  // A second pass would turn the inserted label into "Beta Ana [P-01]". Codes that match no entity
  // in the scope stay as written, and a known code is kept after its name.
  EXPECT_EQ(putNamesBack("[P-01] paga [E-01]; [P-99] e [X-1] ficam; [P-01]", {a, b}),
            "Ana [P-01] paga Beta [P-01] [E-01]; [P-99] e [X-1] ficam; Ana [P-01]");
}

TEST_F(AiMap, AnalysisSendsCodesAndShowsNames) {
  const std::string a = ent("pessoa", 0, 0, "Ana <b>Secreta</b>");
  const std::string b = ent("pessoa", 100, 0, "Bruno");
  const std::string far = ent("pessoa", 900, 0, "Fora");
  link(a, b);
  link(b, far);
  // A press and release at one point, with no move between them, selects the entity.
  send(at("pointerdown", 0, 0, a));
  send(at("pointerup", 0, 0, a));
  ASSERT_TRUE(S.sel.contains("e:" + a));
  reply = "Central: [P-01]. <img src=x onerror=alert(1)> [P-03]";
  click("", "", "btnAI");
  click("menu", "1");
  // The link from Ana to Bruno is not counted, because only one of its ends is selected.
  EXPECT_NE(card().find("Escopo: <b>seleção</b> — 1 entidade(s), 0 vínculo(s)."), std::string::npos);
  click("dlgNo");
  S.sel.clear();
  click("", "", "btnAI");
  click("menu", "1");
  EXPECT_NE(card().find("Escopo: <b>mapa visível</b> — 3 entidade(s), 2 vínculo(s)."), std::string::npos);
  input("aiQ", "  Quem concentra?  ");
  click("aiAGo");
  const json::value body = sent();
  const std::string user(body.at("messages").as_array()[1].at("content").as_string());
  EXPECT_TRUE(user.starts_with("PERGUNTA: Quem concentra?\n\nMAPA:\nENTIDADES\n[P-01] Pessoa\n"));
  // The anonymous mode has not been touched, so this also checks that it is on by default.
  EXPECT_EQ(user.find("Ana"), std::string::npos);
  EXPECT_EQ(body.at("max_tokens").as_int64(), 6000);
  // Names are put back before the text is escaped, so markup in a label is escaped along with the
  // model's own. The copy below takes the same text unescaped.
  EXPECT_EQ(fake.html["aiAns"],
            "Central: Ana &lt;b&gt;Secreta&lt;/b&gt; [P-01]. &lt;img src=x onerror=alert(1)&gt; Fora [P-03]");
  EXPECT_EQ(fake.html["aiAMsg"], "Resposta gerada por IA: trate como apoio analítico e confira com os documentos.");
  click("aiCopy");
  EXPECT_EQ(fake.copied.back(), "Central: Ana <b>Secreta</b> [P-01]. <img src=x onerror=alert(1)> Fora [P-03]");
  EXPECT_NE(toastText().find("Resposta copiada."), std::string::npos);
  // Not anonymised: the labels go, and the answer is shown as sent.
  input("aiAnon", "false", "change");
  // The preview must follow the switch at once, before anything is sent, so that the user sees
  // what will leave.
  EXPECT_NE(fake.html["aiPayload"].find("Pessoa: Ana &lt;b&gt;"), std::string::npos);
  click("aiAGo");
  EXPECT_NE(std::string(sent(1).at("messages").as_array()[1].at("content").as_string()).find("Pessoa: Ana"),
            std::string::npos);
  EXPECT_EQ(fake.html["aiAns"], "Central: [P-01]. &lt;img src=x onerror=alert(1)&gt; [P-03]");
}

}  // namespace
}  // namespace cv
