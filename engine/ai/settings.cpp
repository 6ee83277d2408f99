/*
 * Builds the assistant's settings dialog and the menu that leads to it. The dialog edits a private
 * Form shared by its handlers: input events write the fields into it, and the list, test and save
 * actions first copy it into S.ai and S.aiSessionKey. Only the save action goes on to call
 * aiSaveCfg. The menu checks aiReady when an assistant action is chosen and, if it fails, hands
 * that action to the dialog to run after a save that makes the assistant ready.
 */
#include "ai/settings.hpp"

#include <memory>

#include "ai/analyze.hpp"
#include "ai/client.hpp"
#include "ai/extract.hpp"
#include "core/prefs.hpp"
#include "core/state.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"

namespace cv {

const std::string_view AI_WARN =
    "<div class=\"warnbox\"><b>Atenção ao sigilo.</b> Ao usar a IA, o texto enviado sai deste computador e vai "
    "para o provedor escolhido, pela conta e pela chave de quem usa o aplicativo. Não envie dados sigilosos, de "
    "investigação em curso ou pessoais sem autorização e base legal. Prefira o envio anonimizado ou um modelo "
    "local. O resultado da IA é sugestão: confira tudo com o documento de origem.</div>";

// The colour is set on every call, even when empty, so a progress text does not keep the red of an
// earlier error.
void aiMsg(std::string_view id, std::string_view text, std::string_view color) {
  host().setHtml(id, esc(text));
  host().setStyle(id, "color", color);
}

namespace {

constexpr double kMenuGap = 4;
constexpr std::size_t kTestReplyChars = 60;

std::string keyPlaceholder(const Provider& p) {
  return p.needsKey ? "Cole a sua chave" : "Opcional para modelo local";
}

// What the dialog's fields hold, and its calls in flight.
struct Form {
  // A copy of S.ai: typing changes only this copy until take() runs.
  AiCfg cfg;
  std::string key;
  AiCallRef list, test;
};

}  // namespace

void aiSettingsDlg(Action after) {
  // Shared ownership, because the handlers and call callbacks use the form after this function has
  // returned.
  auto form = std::make_shared<Form>(Form{S.ai, S.aiSessionKey, {}, {}});
  const Provider& cur = provider(form->cfg.prov);
  std::string m = "<h2>Configurar IA (opcional)</h2>" + std::string(AI_WARN) +
                  "<div class=\"lbl\">Provedor</div><select class=\"field\" id=\"aiProv\" data-b=\"aiProv\">";
  // The preselected option is compared with the record provider() returned, not with the stored
  // key, so the list agrees with the hint and placeholders built from `cur`.
  for (const Provider& p : PROVIDERS)
    m += "<option value=\"" + std::string(p.key) + "\"" + (p.key == cur.key ? " selected" : "") + ">" +
         esc(p.name) + "</option>";
  m += "</select><p class=\"fine\" id=\"aiHint\">" + esc(cur.hint) +
       "</p><div class=\"lbl\">Endereço da API</div><input class=\"field\" id=\"aiBase\" data-b=\"aiBase\" "
       "autocomplete=\"off\" spellcheck=\"false\" placeholder=\"" +
       esc(cur.base) + "\" value=\"" + esc(form->cfg.base) +
       "\"><div class=\"lbl\">Chave da API</div><input class=\"field\" type=\"password\" id=\"aiKey\" "
       "data-b=\"aiKey\" autocomplete=\"off\" placeholder=\"" +
       keyPlaceholder(cur) + "\"><label class=\"chk\"><input type=\"checkbox\" id=\"aiRem\" data-b=\"aiRem\"" +
       (form->cfg.remember ? " checked" : "") +
       ">Lembrar a chave neste computador (fica guardada no navegador; desmarcado, vale só até fechar a "
       "página)</label><div class=\"lbl\">Modelo</div><div style=\"display:flex;gap:6px\"><input class=\"field\" "
       "id=\"aiModel\" data-b=\"aiModel\" list=\"aiModels\" autocomplete=\"off\" placeholder=\"Busque a lista ou "
       "digite o nome do modelo\" value=\"" +
       esc(form->cfg.model) +
       "\"><datalist id=\"aiModels\"></datalist><button class=\"btn\" data-act=\"aiList\">Buscar modelos</button>"
       "</div><p class=\"fine\" id=\"aiMsg\"></p><div class=\"mact\"><button class=\"btn\" "
       "data-act=\"dlgNo\">Cancelar</button><button class=\"btn\" data-act=\"aiTest\">Testar</button><button "
       "class=\"btn primary\" data-act=\"aiSave\">Salvar</button></div>";

  // The dialog's values into the settings in memory (and the key in use).
  auto take = [form] {
    S.ai.prov = form->cfg.prov;
    S.ai.base = std::string(trimJs(form->cfg.base));
    S.ai.model = std::string(trimJs(form->cfg.model));
    S.ai.remember = form->cfg.remember;
    S.aiSessionKey = std::string(trimJs(form->key));
  };
  // take() runs first because aiListModels is given no settings, only a callback. A listing still
  // pending is aborted before its handle is replaced.
  auto list = [form, take] {
    take();
    aiMsg("aiMsg", "Buscando…");
    aiAbort(form->list);
    form->list = aiListModels([form](const std::optional<std::string>& error, const std::vector<std::string>& models) {
      if (error) return aiMsg("aiMsg", *error, kDangerColor);
      std::string options;
      for (const std::string& id : models) options += "<option value=\"" + esc(id) + "\"></option>";
      // Written before the empty check, so an empty answer also clears the options of an earlier
      // listing.
      host().setHtml("aiModels", options);
      if (models.empty()) return aiMsg("aiMsg", "Nenhum modelo retornado.", kDangerColor);
      aiMsg("aiMsg",
            std::to_string(models.size()) + " modelo(s) disponíveis. Clique no campo Modelo para escolher.",
            kOkColor);
      // Looks at the form as it is when the answer arrives, so a model typed meanwhile is kept.
      // The form and the visible field are both set, to stay in step; front() relies on the empty
      // check above.
      if (trimJs(form->cfg.model).empty()) {
        form->cfg.model = models.front();
        host().setValue("aiModel", models.front());
      }
    });
  };
  auto test = [form, take] {
    take();
    aiMsg("aiMsg", "Testando…");
    aiAbort(form->test);
    // The reply is shown but not compared with "OK": any answer without an error counts as a
    // working connection.
    form->test = aiCall("Responda apenas: OK", "Teste de conexão.", 20,
                        [](const std::optional<std::string>& error, const std::string& reply) {
                          if (error) return aiMsg("aiMsg", *error, kDangerColor);
                          aiMsg("aiMsg", "Conexão funcionando. Resposta: " + trunc(trimJs(reply), kTestReplyChars),
                                kOkColor);
                        });
  };
  // take() must precede closeModal(), since the close handler empties form->key. `after` comes
  // last, so it can open a dialog of its own once this one is closed.
  auto save = [take, after] {
    take();
    aiSaveCfg();
    closeModal();
    const bool ready = aiReady();
    toast(ready ? "IA configurada." : "Configuração salva, mas falta chave ou modelo.");
    if (ready && after) after();
  };
  modal(m, false, {{"aiList", list}, {"aiTest", test}, {"aiSave", save}, {"dlgNo", [] { closeModal(); }}});
  // The key reaches its field as a value, never through the markup.
  host().setValue("aiKey", form->key);
  S.overlay.input = [form](const Event& ev) {
    if (ev.b == "aiProv") {
      // Choosing the current provider again keeps the address, model and key already typed.
      if (ev.value == form->cfg.prov) return;
      const Provider& p = provider(ev.value);
      form->cfg.prov = std::string(p.key);
      // One provider's key never goes to another's host; the pending
      // listing or test of the old provider answers nothing more.
      form->cfg.base.clear();
      form->cfg.model.clear();
      form->key.clear();
      aiAbort(form->list);
      aiAbort(form->test);
      for (const char* id : {"aiBase", "aiModel", "aiKey"}) host().setValue(id, "");
      host().setHtml("aiModels", "");
      host().setHtml("aiHint", esc(p.hint));
      host().setAttr("aiBase", "placeholder", p.base);
      host().setAttr("aiKey", "placeholder", keyPlaceholder(p));
    } else if (ev.b == "aiBase") {
      form->cfg.base = ev.value;
    } else if (ev.b == "aiKey") {
      form->key = ev.value;
    } else if (ev.b == "aiModel") {
      form->cfg.model = ev.value;
    } else if (ev.b == "aiRem") {
      // The checkbox state arrives as text; anything but "true" means unticked.
      form->cfg.remember = ev.value == "true";
    }
  };
  S.onModalClose = [form] {
    aiAbort(form->list);
    aiAbort(form->test);
    // Clears only the dialog's copy of the key; S.aiSessionKey keeps what take() last stored.
    form->key.clear();
  };
}

void aiMenu() {
  const StageSize b = host().measure("btnAI");
  // An action goes straight on when the assistant is ready, else through the
  // settings, and on after a save that makes it ready.
  auto through = [](Action fn) {
    return [fn] {
      if (aiReady()) return fn();
      aiSettingsDlg(fn);
    };
  };
  std::string conf = "Configurar IA";
  if (aiReady()) {
    const std::string_view name = provider(S.ai.prov).name;
    // Keeps the first word of the provider's name. Without a space, find gives npos and substr
    // returns the whole name.
    conf += " (" + std::string(name.substr(0, name.find(' '))) + ")";
  }
  showMenu(b.x, b.y + b.h + kMenuGap,
           {{"Extrair entidades e vínculos de um texto", "spark", false, through(aiExtractDlg)},
            {"Analisar a seleção ou o mapa visível", "focus", false, through(aiAnalyzeDlg)},
            {"-", "", false, {}},
            {conf, "layout", false, [] { aiSettingsDlg(); }}});
}

}  // namespace cv
