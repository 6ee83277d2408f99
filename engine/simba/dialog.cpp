#include "simba/dialog.hpp"

#include <functional>

#include "core/icons.hpp"
#include "core/json.hpp"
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

std::string kv(std::string_view k, const std::string& valueMarkup) {
  return "<span>" + std::string(k) + "</span><span>" + valueMarkup + "</span>";
}

std::string count(std::size_t n) { return fmtNum(static_cast<double>(n)); }

std::string textOf(const json::object& o, std::string_view k) {
  const json::value* v = o.if_contains(k);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

void readPicked(std::vector<PickedFile> picked) {
  // One file after the other; a file above the limit is never read.
  auto files = std::make_shared<std::vector<SimbaFile>>();
  auto next = std::make_shared<std::function<void()>>();
  *next = [files, picked, next] {
    if (files->size() == picked.size()) {
      auto read = std::make_shared<const SimbaRead>(readSimba(std::move(*files)));
      *next = nullptr;  // ends this closure's cycle: nothing captured is used below
      return simbaCheckDlg(std::move(read));
    }
    const PickedFile& f = picked[files->size()];
    if (f.size > kSimbaMaxBytes) {
      files->push_back(SimbaFile{f.name, std::nullopt, f.size});
      return (*next)();
    }
    host().readFile(f.index, [files, name = f.name, size = f.size, next](const Reply& r) {
      files->push_back(SimbaFile{name, r.ok ? std::optional(r.data) : std::nullopt, size});
      (*next)();
    });
  };
  (*next)();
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
    host().pickFiles(".txt", true, [](const Reply& r) {
      auto list = r.ok ? parseJson(r.data) : std::nullopt;
      if (!list || !list->is_array() || list->as_array().empty()) return;
      closeModal();
      std::vector<PickedFile> picked;
      for (const auto& v : list->as_array()) {
        if (!v.is_object()) continue;
        PickedFile f;
        f.name = textOf(v.as_object(), "name");
        if (const json::value* s = v.as_object().if_contains("size"); s && s->is_number())
          f.size = s->to_number<double>();
        f.index = static_cast<int>(picked.size());
        picked.push_back(f);
      }
      readPicked(std::move(picked));
    });
  };
  modal(m, true, {{"simbaPick", pick}, {"dlgNo", [] { closeModal(); }}});
}

void simbaCheckDlg(std::shared_ptr<const SimbaRead> read, bool imported) {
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
  auto go = [read, check] {
    std::optional<TStats> st;
    try {
      st = simbaImport(*read, *check);
    } catch (const std::exception& e) {
      host().logError(std::string("Importar sigilo bancário: ") + e.what());
      return toast("Não foi possível importar o sigilo bancário: nada foi gravado.");
    }
    if (!st) return;
    simbaCheckDlg(read, true);
    toast(simbaToast(*st), "Desfazer", [] { undo(); }, kDoneToastMs);
  };
  modal(m, true,
        {{"simbaCsv",
          [check] { download(csvBlob(simbaCheckRows(*check)), "SIMBA_conferencia_" + stamp() + ".csv"); }},
         {"simbaGo", go},
         {"dlgNo", [] { closeModal(); }}});
}

}  // namespace cv
