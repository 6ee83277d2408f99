/*
 * Assembles the help dialog as one HTML string and opens it. The keyboard list and the link grades
 * are generated from tables, the rest is fixed text. The grades come from the shared catalogue, so
 * a change there appears here without further work.
 */
#include "ui/help.hpp"

#include "core/catalogue.hpp"
#include "core/values.hpp"
#include "maint/maintdlg.hpp"
#include "ui/dialogs.hpp"

namespace cv {

void helpDlg() {
  std::string m =
      "<h2>Corvela — ajuda</h2>"
      "<h3>Mouse</h3><p>Duplo clique no fundo: nova entidade · arrastar entidade: move e fixa a "
      "posição · arrastar o fundo: move a tela · roda do mouse: zoom · Shift + clique: soma à "
      "seleção · Shift + arrastar no fundo: seleção por área · botão direito: menu.</p>"
      "<h3>Teclado</h3><p>";
  // This table only describes the keys and handles none of them, so a changed shortcut has to be
  // changed here as well. The texts go into the HTML unescaped and must be valid as they stand.
  static const std::pair<const char*, const char*> keys[] = {
      {"N", "nova entidade"},         {"V", "vincular (depois clique no destino)"},
      {"Del", "excluir"},             {"F", "enquadrar"},
      {"P", "fixar/soltar"},          {"A", "anonimizar"},
      {"Ctrl+Z / Ctrl+Y", "desfazer/refazer"}, {"Ctrl+F", "buscar entidade"},
      {"Ctrl+A", "selecionar tudo"},  {"Esc", "cancelar"},
  };
  bool first = true;
  for (const auto& [k, what] : keys) {
    // The separator goes before each entry except the first, so none is left over ahead of the
    // closing full stop.
    if (!first) m += " · ";
    first = false;
    m += std::string("<span class=\"kbd\">") + k + "</span> " + what;
  }
  m += ".</p><h3>Grau dos vínculos</h3>";
  for (const GradeDef& g : GRADES) {
    // The sample line runs at half the height of an 8-unit drawing. A grade without a dash pattern
    // omits the attribute, which SVG draws as a solid line.
    m += "<div class=\"help-grade\"><svg width=\"36\" height=\"8\" aria-hidden=\"true\"><line x1=\"0\" "
         "y1=\"4\" x2=\"36\" y2=\"4\" stroke=\"" +
         std::string(g.live) + "\" stroke-width=\"2.6\"" +
         (g.dash.empty() ? std::string() : " stroke-dasharray=\"" + std::string(g.dash) + "\"") +
         "/></svg><span><b>" + esc(g.n) + "</b> — " + esc(g.d) + "</span></div>";
  }
  // This text tells users where their data is kept and when it leaves the computer; a change to
  // storage or to network use has to be reflected here.
  m += "<h3>Dados e segurança</h3><p>Tudo é processado e guardado neste computador, dentro do "
       "navegador. Nada é enviado a servidor algum, exceto quando você usa a IA opcional, e "
       "somente o texto que você mandar. Limpar os dados do navegador apaga os projetos: exporte "
       "cópias de segurança (Exportar → Projeto, com senha se o conteúdo for sigiloso). Use sempre "
       "o mesmo navegador (Chrome ou Edge recomendados) e mantenha o arquivo no mesmo lugar.</p>"
       "<h3>Uso responsável</h3><p>A Corvela é ferramenta de organização e visualização. O mapa "
       "reflete os dados inseridos pelo usuário e não constitui, por si, prova de autoria, vínculo "
       "ou ilicitude. Confira os vínculos com os documentos de origem e observe as normas de "
       "sigilo e de segurança da informação da sua instituição.</p>"
       "<p class=\"fine\">Leitura de planilhas: SheetJS Community Edition (Apache License 2.0).</p>"
       "<div class=\"mact\"><button class=\"btn\" id=\"hMaint\" data-act=\"hMaint\">Manutenção e "
       "desempenho</button><button class=\"btn primary\" data-act=\"dlgNo\">Fechar</button></div>";
  // The names must equal the data-act values of the two buttons above, which is how a click finds
  // its action.
  modal(m, true, {{"hMaint", maintDlg}, {"dlgNo", [] { closeModal(); }}});
}

}  // namespace cv
