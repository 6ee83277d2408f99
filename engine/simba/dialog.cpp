/*
 * Leads the user from picking files to a checked import of bank statements. The picker's callback
 * reads and registers the files, parses them into one SimbaRead and hands that to simbaCheckDlg,
 * which runs the check and draws the report. Nothing is imported until the import button runs
 * simbaImport; the same function then draws the report again without that button. The parsed data
 * and its check sit behind shared pointers captured by the button handlers, so they live as long
 * as a handler needs them.
 */
#include "simba/dialog.hpp"

#include <functional>

#include "core/icons.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "io/files.hpp"
#include "simba/import.hpp"
#include "ui/dialogs.hpp"

namespace cv {

namespace {

constexpr double kDoneToastMs = 9000;
// Findings shown in the dialog; the CSV holds them all.
constexpr std::size_t kShownFindings = 300;

// The value goes in as markup, unescaped: a caller escapes text first, as is done for the file
// list, while counts arrive as formatted numbers.
std::string kv(std::string_view k, const std::string& valueMarkup) {
  return "<span>" + std::string(k) + "</span><span>" + valueMarkup + "</span>";
}

std::string count(std::size_t n) { return fmtNum(static_cast<double>(n)); }

// Works in three steps, each in the callback of the one before: read the bytes, register them with
// receiveAll, then parse and open the report. The callbacks copy picked because its order ties
// names, sizes and bytes together by index.
void readPicked(std::vector<PickedFile> picked) {
  // A file above the limit is never read.
  auto tooBig = [](const PickedFile& f) { return f.size > kSimbaMaxBytes; };
  readFiles(picked, tooBig, [picked](std::vector<std::optional<std::string>> read) {
    std::vector<std::string> names;
    for (const PickedFile& f : picked) names.push_back(f.name);
    receiveAll(names, std::move(read), [picked](std::vector<Received> got, std::vector<std::optional<std::string>> bytes) {
      std::vector<SimbaFile> files;
      auto g = got.begin();
      // Only files that were read take a record from got, so g moves on those alone while i runs
      // over every pick. With A, B and C picked and B unread, A gets the first hash, B an empty
      // string and C the second. An unread file still goes to readSimba, without bytes.
      for (std::size_t i = 0; i < picked.size(); ++i) {
        const bool readOk = bytes[i].has_value();
        files.push_back(SimbaFile{picked[i].name, std::move(bytes[i]), picked[i].size, readOk ? (g++)->sha : std::string()});
      }
      simbaCheckDlg(std::make_shared<const SimbaRead>(readSimba(std::move(files))));
    });
  });
}

}  // namespace

void simbaImportDlg() {
  const std::string m =
      "<h2>Importar sigilo bancário (SIMBA)</h2><p>Selecione, de uma vez, os arquivos de uma ou mais "
      "entregas: <b>_AGENCIAS</b>, <b>_CONTAS</b>, <b>_TITULARES</b>, <b>_EXTRATO</b> e "
      "<b>_ORIGEM_DESTINO</b> (.txt). O aplicativo reconhece cada um pelo fim do nome e confere o número de "
      "campos.</p><div class=\"card\"><b>O que acontece:</b><br>"
      "• cada conta vira uma entidade, ligada aos titulares, cotitulares e procuradores por CPF/CNPJ, sem "
      "duplicar;<br>• cada registro de origem/destino vira um lançamento no vínculo entre a conta e a "
      "contraparte, com o registro original (arquivo e linha) como trecho;<br>• antes de gravar aparece a "
      "conferência: somas, saldos, chaves repetidas, períodos, CPF/CNPJ e linhas não lidas.</div>"
      "<div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button>"
      "<button class=\"btn primary\" data-act=\"simbaPick\">" +
      icon("upload") + "Escolher arquivos</button></div>";
  auto pick = [] {
    pickFiles(".txt", [](std::vector<PickedFile> picked) {
      // Picking nothing leaves the dialog open for another try.
      if (picked.empty()) return;
      closeModal();
      readPicked(std::move(picked));
    });
  };
  modal(m, true, {{"simbaPick", pick}, {"dlgNo", [] { closeModal(); }}});
}

void simbaCheckDlg(std::shared_ptr<const SimbaRead> read, bool imported) {
  // The flows in check point into *read, so an import needs both alive; that is why the go handler
  // captures the two together.
  auto check = std::make_shared<const SimbaCheck>(simbaCheck(*read));
  std::string m = imported ? "<h2>Conferência da importação — sigilo bancário (SIMBA)</h2>"
                           : "<h2>Importar sigilo bancário — conferência antes de gravar</h2>";
  for (const SimbaDelivery& d : read->deliveries) {
    std::string files;
    for (const auto& f : d.files) files += (files.empty() ? "" : ", ") + f;
    m += "<div class=\"card\"><b>Entrega " + esc(d.name.empty() ? "(sem nome)" : d.name) + "</b><div class=\"kv\">" +
         kv("Arquivos", esc(files)) + kv("Agências", count(d.agencias.size())) +
         kv("Contas", count(d.contas.size())) + kv("Titulares e relacionados", count(d.titulares.size())) +
         kv("Lançamentos", count(d.entries.size())) + kv("Origem/destino", count(d.ods.size())) + "</div></div>";
  }
  if (read->deliveries.empty())
    m += "<div class=\"card warn\">Nenhuma entrega pôde ser lida: nada será importado. Veja abaixo o motivo de "
         "cada arquivo.</div>";
  if (!check->accounts.empty()) {
    m += "<h3>Contas</h3><div style=\"max-height:24vh;overflow:auto\"><table class=\"tbl\"><tr>";
    for (auto h : {"Banco", "Agência", "Conta", "Lançamentos", "Créditos", "Débitos", "Período"})
      m += std::string("<th>") + h + "</th>";
    m += "</tr>";
    // Sums are whole cents and are divided only for display: 123456 becomes 1234.56 before
    // formatting. Entries without effect on the balance are shown apart, as in "12 (+2 *)".
    for (const SimbaAccRow& a : check->accounts) {
      m += "<tr><td>" + esc(a.banco) + "</td><td>" + esc(a.agencia) + "</td><td>" + esc(a.conta) + "</td><td>" +
           std::to_string(a.entries) + (a.neutral ? " (+" + std::to_string(a.neutral) + " *)" : "") + "</td><td>" +
           fmtMoney(static_cast<double>(a.cred) / 100) + "</td><td>" + fmtMoney(static_cast<double>(a.deb) / 100) +
           "</td><td>" + (a.d1.empty() ? "—" : fmtDate(a.d1) + " a " + fmtDate(a.d2)) + "</td></tr>";
    }
    m += "</table></div>";
  }
  m += "<h3>Achados (" + count(check->findings.size()) + ")</h3>";
  if (check->findings.empty()) {
    m += "<p class=\"fine\">Nenhum: somas, saldos, chaves, períodos e documentos conferem.</p>";
  } else {
    m += "<div style=\"max-height:30vh;overflow:auto\"><table class=\"tbl\"><tr><th>Achado</th><th>Arquivo</th>"
         "<th>Linha</th><th>Detalhe</th></tr>";
    // With 305 findings the heading says 305, the table stops at 300 and the line below it counts
    // the other 5.
    for (std::size_t i = 0; i < check->findings.size() && i < kShownFindings; ++i) {
      const SimbaFinding& f = check->findings[i];
      m += "<tr><td>" + esc(f.what) + "</td><td>" + esc(f.file) + "</td><td>" +
           (f.line ? std::to_string(f.line) : std::string()) + "</td><td>" + esc(f.text) + "</td></tr>";
    }
    m += "</table></div>";
    if (check->findings.size() > kShownFindings)
      m += "<p class=\"fine\">… e mais " + count(check->findings.size() - kShownFindings) +
           " no CSV da conferência.</p>";
  }
  m += "<div class=\"mact\"><button class=\"btn\" data-act=\"simbaCsv\">" + icon("download") +
       "Exportar conferência (CSV)</button>";
  if (imported) {
    m += "<button class=\"btn primary\" data-act=\"dlgNo\">Fechar</button></div>";
  } else {
    m += std::string("<button class=\"btn\" data-act=\"dlgNo\">Cancelar</button><button class=\"btn primary\" "
                     "data-act=\"simbaGo\"") +
         (read->deliveries.empty() ? " disabled" : "") + ">Importar</button></div>";
  }
  // A failure is logged and announced, and the report stays as it is because the redraw comes
  // after the import. An empty result, which simbaImport gives when there is no delivery, ends the
  // handler silently.
  auto go = [read, check] {
    std::optional<TStats> st;
    try {
      st = simbaImport(*read, *check);
    } catch (const std::exception& e) {
      host().logError(std::string("Importar sigilo bancário: ") + e.what());
      return toast("Não foi possível importar o sigilo bancário: nada foi gravado.");
    }
    if (!st) return;
    // Checks the same read again and draws it as the finished report, with a close button in place
    // of cancel and import.
    simbaCheckDlg(read, true);
    toast(simbaToast(*st), "Desfazer", [] { undo(); }, kDoneToastMs);
  };
  // The handlers are the same in both modes; after an import the markup simply holds no button
  // with the simbaGo action.
  modal(m, true,
        {{"simbaCsv",
          [check] { download(csvBlob(simbaCheckRows(*check)), "SIMBA_conferencia_" + stamp() + ".csv"); }},
         {"simbaGo", go},
         {"dlgNo", [] { closeModal(); }}});
}

}  // namespace cv
