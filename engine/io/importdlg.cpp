/*
 * Builds the import menu as one HTML string of buttons and routes the pressed button's action name
 * to its handler. Handlers for project, tree and graph files close the menu, open a file picker
 * and pass the picked file on; the others open a further dialog. Adding a source takes two
 * matching entries, one in the table of texts and one in the handler list.
 */
#include "io/importdlg.hpp"

#include <string>

#include "ai/extract.hpp"
#include "io/files.hpp"
#include "io/graphfile.hpp"
#include "io/projectfile.hpp"
#include "io/tableimport.hpp"
#include "io/tree.hpp"
#include "rif/importdlg.hpp"
#include "simba/dialog.hpp"
#include "ui/dialogs.hpp"

namespace cv {

void importDlg() {
  // `act` ties a button to its handler: the same text must appear as a key in the list given to
  // modal() below.
  struct Choice {
    const char* act;
    const char* title;
    const char* text;
  };
  static const Choice choices[] = {
      {"impTable", "Tabela (extrato, transações, ligações, sócios)",
       "CSV, TXT, Excel (.xlsx/.xls/.ods) ou colar direto do Excel. Monta entidades e vínculos, sem "
       "duplicar CPF/CNPJ."},
      {"impRif", "RIF do COAF",
       "Comunicações, Envolvidos e Ocorrências (CSV). Monta a rede com titulares, contas, papéis e os "
       "valores citados nas informações adicionais, com quadro de conferência."},
      {"impSimba", "Sigilo bancário (SIMBA)",
       "Os cinco arquivos .txt de cada banco (agências, contas, titulares, extrato, origem/destino). Monta "
       "contas, titulares e lançamentos com o registro de origem, com quadro de conferência."},
      {"impProject", "Projeto Corvela", "Arquivo .corvela exportado deste aplicativo, com ou sem senha."},
      {"impTree", "Mapa mental (árvore)",
       "Corvela (.json), FreeMind/MindMeister (.mm), OPML, Markdown ou texto com recuo. Cada tópico vira "
       "entidade."},
      {"impGraph", "Grafo (GraphML, GEXF)",
       "De Gephi, Cytoscape, yEd ou scripts (networkx, igraph). Nós viram entidades e arestas viram vínculos, "
       "sem duplicar CPF/CNPJ."},
      {"impAI", "Extrair de texto com IA",
       "Cole um relatório, BO ou depoimento. A IA (sua chave) sugere entidades e vínculos para você revisar."},
  };
  std::string m = "<h2>Importar</h2><div class=\"xgrid\">";
  // Buttons appear in array order, so reordering `choices` reorders the menu.
  for (const Choice& c : choices) {
    // The texts go into the markup as they are, without escaping, so they must stay literals that
    // are valid HTML.
    m += std::string("<button data-act=\"") + c.act + "\"><b>" + c.title +
         "</b><span>" + c.text + "</span></button>";
  }
  m += "</div><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Fechar</button></div>";
  modal(m, false,
        {{"impProject",
          [] {
            closeModal();
            // The menu is already closed when the picker answers; an empty optional ends the
            // import with nothing further shown.
            pickFile(".corvela,.json", [](std::optional<PickedFile> f) {
              if (f) importProjectFile(*f);
            });
          }},
         {"impTable", [] { tableImportDlg(); }},
         {"impRif",
          [] {
            closeModal();
            rifImportDlg();
          }},
         {"impSimba",
          [] {
            closeModal();
            simbaImportDlg();
          }},
         {"impTree",
          [] {
            closeModal();
            pickFile(".json,.mm,.opml,.xml,.md,.txt", [](std::optional<PickedFile> f) {
              if (f) importTreeFile(*f);
            });
          }},
         {"impGraph",
          [] {
            closeModal();
            pickFile(".graphml,.gexf,.xml", [](std::optional<PickedFile> f) {
              if (f) importGraphFile(*f);
            });
          }},
         {"impAI",
          [] {
            closeModal();
            aiExtractDlg();
          }},
         {"dlgNo", [] { closeModal(); }}});
}

}  // namespace cv
