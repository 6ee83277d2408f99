/*
 * Describes part of a map of entities and links as plain text, sends it with a question to a
 * language model and shows the answer in a dialog. aiAnalyzeDlg fixes the ids in scope when it
 * opens; describeScope turns them into text, both for the preview and for the request passed to
 * aiCall. When the text is anonymised, entities travel as bracketed codes, and putNamesBack sets
 * the labels before those codes once the reply is back. The dialog's handlers share one Form,
 * which holds the scope, the question, the answer and the running call.
 */
#include "ai/analyze.hpp"

#include <memory>
#include <unordered_map>

#include "ai/client.hpp"
#include "ai/settings.hpp"
#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "io/export.hpp"
#include "ui/dialogs.hpp"

namespace cv {

namespace {

// Joins the names in the order of GRADES, so the instructions follow that table when it changes.
// It runs while ANALYZE_SYS is being initialised, so GRADES has to be ready by then.
std::string gradeNames() {
  std::string out;
  for (const GradeDef& g : GRADES) out += (out.empty() ? "" : ", ") + std::string(g.n);
  return out;
}

}  // namespace

// The instruction to cite entities as "[P-01]" is tied to putNamesBack, which recognises only that
// form. Change the two together, or the labels no longer return to the answer.
const std::string ANALYZE_SYS =
    "Você é um analista de inteligência que apoia a investigação criminal no Brasil. Você recebe a descrição de "
    "um mapa de vínculos: entidades identificadas por códigos entre colchetes e vínculos com tipo, sentido, "
    "valor, período, grau e fonte.\n"
    "Regras obrigatórias:\n"
    "- Use somente os dados fornecidos; não invente fatos, valores, documentos nem identidades.\n"
    "- Separe com clareza: (1) o que os dados do mapa mostram; (2) inferências analíticas; (3) hipóteses a "
    "testar; (4) lacunas.\n"
    "- Não atribua autoria, intenção ou culpa: movimentação atípica ou concentração de valores não prova "
    "ilicitude, e correlação não é causalidade.\n"
    "- Respeite o grau de cada vínculo (" +
    gradeNames() +
    ") e não trate vínculos fracos como confirmados.\n"
    "- Quando útil, dê um grau de confiança (alto, médio, baixo) com uma razão curta.\n"
    "- Sugira diligências que possam confirmar OU refutar as hipóteses, dizendo quando dependem de autorização "
    "judicial.\n"
    "- Refira-se às entidades pelo código entre colchetes, como em \"[P-01]\".\n"
    "Responda em português, em texto corrido com títulos curtos, de forma objetiva.";

namespace {

// ASCII white space only. In UTF-8 the bytes of a longer character are all 0x80 or above, so
// testing byte by byte cannot split one.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// White space runs made single spaces, cut to 300 characters.
std::string shortNote(std::string_view note) {
  std::string out;
  for (std::size_t i = 0; i < note.size(); ++i) {
    if (isSpace(note[i])) {
      // The first character of a run writes the space and the loop below skips the rest, so "a
      // \n\n b" becomes "a b". Runs at either end are not trimmed and leave one space.
      out += ' ';
      while (i + 1 < note.size() && isSpace(note[i + 1])) ++i;
    } else {
      out += note[i];
    }
  }
  // The cut follows the collapsing, so the spaces dropped from a run do not use up the limit.
  return std::string(utf16Head(out, kNoteChars));
}

// An end whose entity cannot be found shows as "?", so the link still gets its line.
std::string code(const std::string& id) {
  const Entity* e = E(id);
  return e ? e->code : "?";
}

}  // namespace

// Writes one line per entity and per link, and skips ids that can no longer be found. With anon
// set, an entity is reduced to its code and type, and a link to its ends, direction, kind, value,
// count, dates and grade.
std::string describeScope(const std::vector<std::string>& ids, const std::vector<std::string>& lids, bool anon) {
  std::string out = "ENTIDADES\n";
  for (const std::string& id : ids) {
    const Entity* e = E(id);
    if (!e) continue;
    out += "[" + e->code + "] " + std::string(typeDef(e->t).n);
    // Whatever can identify an entity belongs inside this branch, because the dialog promises that
    // names, documents, sources and notes stay behind.
    if (!anon) {
      out += ": " + e->label;
      if (!e->f.empty()) {
        std::string fields;
        for (const auto& [k, v] : e->f.items) fields += (fields.empty() ? "" : "; ") + k + ": " + v;
        out += " (" + fields + ")";
      }
      if (!e->src.empty()) out += " | fonte: " + e->src;
      if (!e->note.empty()) out += " | nota: " + shortNote(e->note);
    }
    out += '\n';
  }
  out += "\nVÍNCULOS\n";
  for (const std::string& id : lids) {
    const Link* l = Lk(id);
    if (!l) continue;
    out += "[" + code(l->a) + "] " + std::string(arrowSym(*l)) + " [" + code(l->b) + "] | " +
           std::string(kindName(l->k));
    if (const auto v = linkVal(*l)) out += " | " + fmtMoney(v);
    if (const auto c = linkCnt(*l); c && *c != 0) out += " | " + fmtNum(c) + " ocorrência(s)";
    // The first date decides whether a period is printed at all. The second is added only when it
    // differs, so a link that starts and ends on one day shows a single date.
    if (const auto [d1, d2] = linkDates(*l); d1) {
      out += " | " + fmtDate(*d1);
      if (d2 && *d2 != *d1) out += " a " + fmtDate(*d2);
    }
    out += " | grau: " + std::string(gradeDef(l->g).n);
    if (!anon) {
      if (!l->src.empty()) out += " | fonte: " + l->src;
      if (!l->note.empty()) out += " | nota: " + shortNote(l->note);
    }
    out += '\n';
  }
  return out;
}

std::string putNamesBack(std::string_view answer, const std::vector<std::string>& ids) {
  // Labels by code; if two entities share a code, emplace keeps the label of the first.
  std::unordered_map<std::string, std::string> label;
  for (const std::string& id : ids)
    if (const Entity* e = E(id)) label.emplace(e->code, e->label);
  std::string out;
  out.reserve(answer.size());
  std::size_t i = 0;
  while (i < answer.size()) {
    // "[" capital "-" two or more digits "]"
    std::size_t j = i + 3;
    // For "[P-01]" at i = 0, j starts at 3 and stops at 5, on the bracket. That is two digits, the
    // code is the four characters from 1, and i moves on to 6. "[P-1]" has a single digit and is
    // copied unchanged.
    if (answer[i] == '[' && i + 2 < answer.size() && answer[i + 1] >= 'A' && answer[i + 1] <= 'Z' &&
        answer[i + 2] == '-') {
      while (j < answer.size() && answer[j] >= '0' && answer[j] <= '9') ++j;
      if (j - (i + 3) >= 2 && j < answer.size() && answer[j] == ']') {
        const std::string c(answer.substr(i + 1, j - i - 1));
        if (auto it = label.find(c); it != label.end()) {
          // The label goes straight to the output and is not scanned again, so a bracketed code
          // inside a label is not expanded.
          out += it->second + " [" + c + "]";
          i = j + 1;
          continue;
        }
      }
    }
    // Advancing by one byte lets a match begin at the very next character: in "[[P-01]" the first
    // bracket is copied and the second opens the code.
    out += answer[i++];
  }
  return out;
}

void aiAnalyzeDlg() {
  if (!S.P) return;
  // The selection and the ends of its links, else the visible map.
  IdSet scope;
  // Selection keys carry the prefix "e:" or "l:" before the id. Those whose entity or link no
  // longer exists add nothing.
  for (const std::string& s : S.sel) {
    if (s.starts_with("e:")) {
      if (E(s.substr(2))) scope.insert(s.substr(2));
    } else if (const Link* l = s.starts_with("l:") ? Lk(s.substr(2)) : nullptr) {
      scope.insert(l->a);
      scope.insert(l->b);
    }
  }
  // Taken before the fallback fills the scope, because the dialog tells the user which of the two
  // it is.
  const bool selection = !scope.empty();
  if (!selection) scope = S.vis.E;
  if (scope.empty()) return toast("Não há entidades para analisar.");
  struct Form {
    std::vector<std::string> ids, lids;
    bool anon = true;
    std::string q = "Descreva os fluxos financeiros e as concentrações, aponte entidades centrais, inconsistências "
                    "e lacunas, e sugira diligências para confirmar ou refutar as hipóteses.";
    std::string answer;
    AiCallRef call;
  };
  // The handlers below run after this function has returned, so they keep the Form alive through
  // the shared pointer.
  auto form = std::make_shared<Form>();
  form->ids.assign(scope.begin(), scope.end());
  // A link needs both ends in scope and must itself be visible. Selecting two entities thus brings
  // in the visible links between them, even though those were not selected.
  for (const std::string& id : S.vis.L)
    if (const Link* l = Lk(id); l && scope.contains(l->a) && scope.contains(l->b)) form->lids.push_back(id);
  // The checkbox starts checked and the preview is built with anon true; both have to agree with
  // the initial value of Form::anon.
  const std::string m =
      "<h2>Analisar com IA</h2>" + std::string(AI_WARN) + "<p>Escopo: <b>" +
      (selection ? "seleção" : "mapa visível") + "</b> — " + std::to_string(form->ids.size()) + " entidade(s), " +
      std::to_string(form->lids.size()) +
      " vínculo(s).</p><label class=\"chk\"><input type=\"checkbox\" id=\"aiAnon\" data-b=\"aiAnon\" "
      "checked>Enviar anonimizado (somente códigos, tipos, valores, datas e graus; sem nomes, documentos, fontes e "
      "notas). Os nomes são recolocados aqui, no seu computador.</label><div class=\"lbl\">Pergunta</div>"
      "<textarea class=\"field\" id=\"aiQ\" data-b=\"aiQ\" rows=\"3\">" +
      esc(form->q) +
      "</textarea><details><summary>Ver exatamente o que será enviado</summary><pre class=\"aiout\" "
      "id=\"aiPayload\">" +
      esc(describeScope(form->ids, form->lids, true)) +
      "</pre></details><div id=\"aiAnsBox\" hidden><div class=\"lbl\">Resposta</div><div class=\"aiout\" "
      "id=\"aiAns\"></div></div><p class=\"fine\" id=\"aiAMsg\"></p><div class=\"mact\"><button class=\"btn\" "
      "data-act=\"dlgNo\">Fechar</button><button class=\"btn\" id=\"aiCopy\" data-act=\"aiCopy\" hidden>Copiar "
      "resposta</button><button class=\"btn primary\" id=\"aiAGo\" data-act=\"aiAGo\">Enviar</button></div>";
  auto send = [form] {
    if (form->call && !form->call->over) return;  // one call at a time
    host().setAttr("aiAGo", "disabled", "");
    aiMsg("aiAMsg", "Aguardando a IA…");
    // Copied at sending, since the box can be changed while the call runs and the reply has to be
    // treated according to what was actually sent.
    const bool anon = form->anon;
    const std::string user = "PERGUNTA: " + std::string(trimJs(form->q)) + "\n\nMAPA:\n" +
                             describeScope(form->ids, form->lids, anon);
    form->call = aiCall(ANALYZE_SYS, user, kAnalyzeTokens,
                        [form, anon](const std::optional<std::string>& error, const std::string& reply) {
                          // Enabled again before the error is looked at, so a failed call can be
                          // repeated.
                          host().removeAttr("aiAGo", "disabled");
                          if (error) return aiMsg("aiAMsg", *error, kDangerColor);
                          form->answer = anon ? putNamesBack(reply, form->ids) : reply;
                          // Escaped, so markup in the reply is displayed as text.
                          host().setHtml("aiAns", esc(form->answer));
                          host().removeAttr("aiAnsBox", "hidden");
                          host().removeAttr("aiCopy", "hidden");
                          aiMsg("aiAMsg",
                                "Resposta gerada por IA: trate como apoio analítico e confira com os documentos.");
                        });
  };
  auto copy = [form] {
    host().copyText(form->answer,
                    [](const Reply& r) { toast(r.ok ? "Resposta copiada." : "Não foi possível copiar."); });
  };
  modal(m, true, {{"aiAGo", send}, {"aiCopy", copy}, {"dlgNo", [] { closeModal(); }}});
  S.overlay.input = [form](const Event& ev) {
    if (ev.b == "aiAnon") {
      form->anon = ev.value == "true";
      // The preview is rebuilt with the new setting. It shows only the map text, which is why a
      // change to the question does not redraw it.
      host().setHtml("aiPayload", esc(describeScope(form->ids, form->lids, form->anon)));
    } else if (ev.b == "aiQ") {
      form->q = ev.value;
    }
  };
  // A late answer never fills a dialog opened later.
  S.onModalClose = [form] { aiAbort(form->call); };
}

}  // namespace cv
