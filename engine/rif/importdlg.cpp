/*
 * Takes the files a user picks, sorts them into one set of tables per RIF number, shows what an
 * import would write and, once confirmed, runs it and opens the resulting report. Control passes
 * through a chain of callbacks: pick, read, receive, group, ask for a number if the names gave
 * none, preview, import, report. The sets, their analyses and the chosen options are held in
 * shared pointers, because each dialog function returns long before the user answers. The report
 * screen and its two CSV tables work from the stored JSON and the project's links, so they need
 * nothing from the import run itself.
 */
#include "rif/importdlg.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/catalogue.hpp"
#include "core/icons.hpp"
#include "core/json.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "io/files.hpp"
#include "reports/rifreport.hpp"
#include "ui/dialogs.hpp"

namespace cv {

namespace {

// True for digits without a leading zero, which is what lets rifSets() compare two numbers as
// text: with no zeros in front, the longer one is the larger. "0", "007" and an empty text are not
// plain.
bool plainInteger(std::string_view n) {
  return !n.empty() && n[0] != '0' &&
         std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const char* tableName(std::string_view k) {
  return k == "com" ? "Comunicacoes" : k == "env" ? "Envolvidos" : "Ocorrencias";
}

// The place for one kind of table in a set, returned by reference so that callers can test it,
// fill it or move it out. Any kind other than com and env lands on oco, so an unrecognised kind
// must not be passed.
std::optional<RIFP::Table>& slot(RifSet& s, std::string_view kind) {
  return kind == "com" ? s.com : kind == "env" ? s.env : s.oco;
}

// The reports and numbers already in the project.
std::vector<std::string> usedNumbers() {
  std::vector<std::string> out;
  if (!S.P) return out;
  if (S.P->rifIdx)
    for (std::size_t i = 0; i < S.P->rifIdx->size(); ++i) {
      const std::string& k = S.P->rifIdx->keyAt(i);
      // Cutting at the last slash keeps a number that has slashes of its own: "12/34/5" gives
      // "12/34". A key without a slash is kept whole, and a number comes back once for each of its
      // keys.
      out.push_back(k.substr(0, k.rfind('/')));
    }
  return out;
}

// Puts both arguments into the markup as they are: the key may carry tags, as the warning rows do,
// and the caller has to escape text from a file before passing it as the value.
std::string kv(std::string_view k, const std::string& valueMarkup) {
  return "<span>" + std::string(k) + "</span><span>" + valueMarkup + "</span>";
}

std::string num(double v) { return numText(v); }

// The name given in b comes back as ev.b when the choice changes, so it has to match one tested in
// the input handler of rifPreviewDlg(). When no grade equals `current`, no option is marked and
// the list shows its first one.
std::string gradeSelect(std::string_view b, std::string_view current) {
  std::string out = "<select class=\"field\" data-b=\"" + std::string(b) + "\">";
  for (const GradeDef& g : GRADES)
    out += "<option value=\"" + std::string(g.id) + "\"" + (g.id == current ? " selected" : "") + ">" +
           esc(g.n) + "</option>";
  return out + "</select>";
}

// A missing member and one of another type both read as no value, and an integer is converted to
// double, so callers need no checks of their own.
std::optional<double> numOf(const json::object& o, std::string_view k) {
  const json::value* v = o.if_contains(k);
  return v && v->is_number() ? std::optional(v->to_number<double>()) : std::nullopt;
}

std::string textOfMember(const json::object& o, std::string_view k) {
  const json::value* v = o.if_contains(k);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Share of the reported total that was read, as a whole percentage: 50 read of 200 gives "25%". A
// missing or zero total gives a dash, which also avoids dividing by zero, and results above 100
// are shown uncapped.
std::string cover(double read, std::optional<double> total) {
  if (!total || *total == 0) return "—";
  return num(std::round(read / *total * 100)) + "%";
}

// The count decides, not the sum: with no counterparty read the cell shows a dash instead of a
// zero amount.
std::string lido(double sum, double n) { return n == 0 ? "—" : fmtBR(sum) + " (" + num(n) + ")"; }

}  // namespace

// Recognises and groups the files in one pass, then filters and orders the sets. Each file ends up
// either as a table in the set of its number or in `ignored` with a reason. Files whose name gives
// no number share the set "?", so at most one such set can result, which rifNumberUnnamed() relies
// on.
RifPick rifSets(std::vector<RifFile> files) {
  // The pick order must not matter: files are taken in name order.
  std::sort(files.begin(), files.end(), [](const RifFile& a, const RifFile& b) {
    // Contents break the tie between equal names, so which of two namesakes is used does not
    // depend on the pick order. A file that could not be read sorts before one that could.
    return a.name != b.name ? a.name < b.name : a.bytes < b.bytes;
  });
  RifPick out;
  std::vector<RifSet> seen;
  for (const RifFile& f : files) {
    if (!f.bytes) {
      out.ignored.emplace_back(f.name, "não foi possível ler o arquivo");
      continue;
    }
    const RIFP::Decoded d = RIFP::decode(*f.bytes);
    if (!d.refused.empty()) {
      out.ignored.emplace_back(f.name, d.refused);
      continue;
    }
    RIFP::TableRead t = RIFP::tableOf(d.text);
    if (!t.table) {
      out.ignored.emplace_back(f.name, "não é tabela de RIF");
      continue;
    }
    std::string n = rifNumberFrom(f.name);
    if (n.empty()) n = "?";
    auto set = std::find_if(seen.begin(), seen.end(), [&](const RifSet& s) { return s.num == n; });
    if (set == seen.end()) {
      seen.push_back(RifSet{n, {}, {}, {}, {}, {}});
      // Taken again from the end, because push_back may move the vector's storage and leave the
      // old iterator dangling.
      set = seen.end() - 1;
    }
    auto& place = slot(*set, t.table->kind);
    // The first file of a kind wins, which after the sort is the first by name. A later one is not
    // added to the set's file list and appears only among the ignored.
    if (place) {
      out.ignored.emplace_back(f.name, std::string("outro arquivo ") + tableName(t.table->kind) +
                                           " do mesmo RIF; usado o primeiro por nome");
      continue;
    }
    // The name and the receipt are recorded only once the table has its place, so the set lists
    // just the files it was built from. Nothing may use t.table after this move.
    place = std::move(*t.table);
    set->files.push_back(f.name);
    set->got.push_back(Received{f.name, static_cast<double>(f.bytes->size()), f.sha});
  }
  for (RifSet& s : seen) {
    // Ocorrencias alone makes no set, as there would be neither communications nor persons to
    // attach it to; its file names move to the ignored list instead.
    if (s.com || s.env) {
      out.sets.push_back(std::move(s));
    } else {
      for (const auto& name : s.files)
        out.ignored.emplace_back(name, "Ocorrencias sem Comunicacoes nem Envolvidos do mesmo RIF");
    }
  }
  // Plain integers come first in numeric order, compared by length and then as text, so that no
  // number is too long to compare: 99 goes before 123, and 123 before 124. The others follow and
  // count as equal to one another, so the stable sort keeps them in the order they were first
  // seen.
  std::stable_sort(out.sets.begin(), out.sets.end(), [](const RifSet& a, const RifSet& b) {
    const bool pa = plainInteger(a.num), pb = plainInteger(b.num);
    if (pa != pb) return pa;
    if (!pa) return false;
    return a.num.size() != b.num.size() ? a.num.size() < b.num.size() : a.num < b.num;
  });
  return out;
}

// Does nothing when there is no "?" set. The number is given before the join is considered, so
// when both sets hold a table of the same kind they stay apart under one number.
void rifNumberUnnamed(RifPick& p, const std::string& num) {
  auto unnamed = std::find_if(p.sets.begin(), p.sets.end(), [](const RifSet& s) { return s.num == "?"; });
  if (unnamed == p.sets.end()) return;
  unnamed->num = num;
  // The renamed set now carries this number too, so it has to be excluded by its address.
  auto named = std::find_if(p.sets.begin(), p.sets.end(),
                            [&](const RifSet& s) { return s.num == num && &s != &*unnamed; });
  // Tables of one report named otherwise: joined when they complete it.
  if (named == p.sets.end() || (unnamed->com && named->com) || (unnamed->env && named->env) ||
      (unnamed->oco && named->oco))
    return;
  // Only tables the unnamed set holds are moved, and the test above has made sure that the places
  // they go to are empty.
  for (const char* kind : {"com", "env", "oco"})
    if (auto& t = slot(*unnamed, kind)) slot(*named, kind) = std::move(t);
  named->files.insert(named->files.end(), unnamed->files.begin(), unnamed->files.end());
  // Comes last, because erasing invalidates `unnamed` and, when it stands further on, `named` as
  // well.
  p.sets.erase(unnamed);
}

// Counts up from 2 until usedNumbers() has no such entry: with "sem número" and "sem número 2"
// taken, the result is "sem número 3". Without an open project nothing is taken and the bare text
// is returned.
std::string rifFreeNumber() {
  const auto used = usedNumbers();
  std::string n = "sem número";
  for (int i = 2; std::find(used.begin(), used.end(), n) != used.end(); ++i)
    n = "sem número " + std::to_string(i);
  return n;
}

void rifImportDlg() {
  const std::string m =
      "<h2>Importar RIF do COAF</h2><p>Selecione, de uma vez, os arquivos do RIF: <b>Comunicacoes.csv</b>, "
      "<b>Envolvidos.csv</b> e <b>Ocorrencias.csv</b>. O aplicativo reconhece cada um pelo cabeçalho.</p>"
      "<div class=\"card\"><b>O que acontece:</b><br>"
      "• cada CPF/CNPJ vira uma entidade única, com papel no RIF, indexadores, comunicações e "
      "sinalizações (PEP, servidor, pessoa obrigada);<br>"
      "• as contas dos titulares são criadas e ligadas a eles;<br>"
      "• o texto das <b>informações adicionais</b> é lido para achar contrapartes com valor (quem enviou "
      "ou recebeu quanto); cada valor guarda o trecho literal do RIF para conferência;<br>"
      "• envolvidos sem valor no texto ficam ligados ao titular pelo papel (remetente, beneficiário, "
      "sócio…), sem valor.</div>"
      "<div class=\"card warn\">A leitura do texto é automática e varia conforme o banco. O resultado é "
      "<b>ponto de partida para conferência</b>, não substitui a leitura do RIF. Ao final aparece um "
      "quadro de conferência por comunicação.</div>"
      "<div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button>"
      "<button class=\"btn primary\" data-act=\"rifPick\">" +
      icon("upload") + "Escolher arquivos do RIF</button></div>";
  auto pick = [] {
    pickFiles(".csv,.txt", [](std::vector<PickedFile> picked) {
      // An empty pick leaves this dialog open for another try; it closes only when there are files
      // to read.
      if (picked.empty()) return;
      closeModal();
      // Copied out of `picked`, because the callbacks below run later and match the bytes to the
      // names by position.
      std::vector<std::string> names;
      for (const PickedFile& f : picked) names.push_back(f.name);
      readFiles(picked, {}, [names](std::vector<std::optional<std::string>> read) {
        receiveAll(names, std::move(read), [names](std::vector<Received> got, std::vector<std::optional<std::string>> bytes) {
        std::vector<RifFile> files;
        // `got` is taken to hold one entry per file that was read, in the same order, so its
        // iterator advances only when bytes[i] has a value. If the second of three files failed,
        // the first and third use entries one and two; advancing for the failed file would give
        // those after it the wrong hash.
        auto g = got.begin();
        for (std::size_t i = 0; i < names.size(); ++i) {
          const bool readOk = bytes[i].has_value();
          files.push_back(RifFile{names[i], std::move(bytes[i]), readOk ? (g++)->sha : std::string()});
        }
        RifPick p = rifSets(std::move(files));
        if (p.sets.empty())
          return toast("Nenhum arquivo de RIF reconhecido (Comunicacoes, Envolvidos ou Ocorrencias).");
        // Shared because the number prompt is answered after this callback has returned; the same
        // object is then renamed and emptied into the preview.
        auto sets = std::make_shared<RifPick>(std::move(p));
        const bool unnamed =
            std::any_of(sets->sets.begin(), sets->sets.end(), [](const RifSet& s) { return s.num == "?"; });
        if (!unnamed) return rifPreviewDlg(std::move(sets->sets), std::move(sets->ignored));
        promptDlg("Número do RIF",
                  "Não encontrei o número no nome dos arquivos. Informe o número do RIF:", "",
                  [sets](std::optional<std::string> answer) {
                    // No answer ends the import here with nothing written. An empty answer is
                    // accepted and gets a free number instead.
                    if (!answer) return;
                    rifNumberUnnamed(*sets, answer->empty() ? rifFreeNumber() : *answer);
                    rifPreviewDlg(std::move(sets->sets), std::move(sets->ignored));
                  });
        });
      });
    });
  };
  modal(m, true, {{"rifPick", pick}, {"dlgNo", [] { closeModal(); }}});
}

void rifPreviewDlg(std::vector<RifSet> setsIn, std::vector<std::pair<std::string, std::string>> ignored) {
  // The analyses below point into these sets, so the vector must not be resized or reordered from
  // here on, and the import callback has to hold both.
  auto sets = std::make_shared<std::vector<RifSet>>(std::move(setsIn));
  // Ids of the communications already in the project, stored as a JSON list. Text that does not
  // parse counts as an empty list, and entries that are not strings are passed over.
  std::vector<std::string> imported;
  if (S.P && S.P->rifComs)
    if (auto v = parseJson(*S.P->rifComs); v && v->is_array())
      for (const auto& x : v->as_array())
        if (x.is_string()) imported.emplace_back(x.as_string());
  std::string m = "<h2>Importar RIF — conferência antes de gravar</h2>";
  auto analyses = std::make_shared<std::vector<RifAnalysis>>();
  for (const RifSet& s : *sets) {
    // The analyses keep the order of the sets, one for each, as rifImport() expects. The reference
    // serves this pass of the loop only: the next emplace_back may move the elements.
    const RifAnalysis& an = analyses->emplace_back(rifAnalyze(s));
    int again = 0, items = 0, facts = 0, rels = 0, alerted = 0;
    for (const RifComRow& c : an.comRows) {
      // A communication without an id cannot be recognised as imported before, so it does not add
      // to this count.
      again += !c.id.empty() && std::find(imported.begin(), imported.end(), c.id) != imported.end();
      items += static_cast<int>(c.ex.items.size());
      facts += static_cast<int>(c.cad.facts.size());
      rels += static_cast<int>(c.cad.rels.size());
      alerted += !c.alerts.empty();
    }
    std::string files;
    for (const auto& f : s.files) files += (files.empty() ? "" : ", ") + f;
    std::string coms = num(static_cast<double>(an.comRows.size()));
    if (again)
      coms += " <span style=\"color:var(--warn)\">(" + num(again) +
              " já importada(s) neste projeto serão ignoradas)</span>";
    const std::size_t envRows = s.env ? s.env->data.size() : 0;
    m += "<div class=\"card\"><b>RIF nº " + esc(s.num) + "</b><div class=\"kv\">" +
         kv("Arquivos", esc(files)) + kv("Comunicações", coms) +
         kv("Envolvidos", num(static_cast<double>(envRows)) + " registros · " +
                              num(static_cast<double>(an.docs.size())) + " CPF/CNPJ distintos") +
         kv("Ocorrências", num(s.oco ? static_cast<double>(s.oco->data.size()) : 0)) +
         kv("Contrapartes com valor lidas no texto",
            num(items) + " (" + num(an.onlyText) + " documento(s) citados só no texto, fora do Envolvidos)") +
         kv("Dados cadastrais lidos no texto",
            num(facts) + " informação(ões) · " + num(rels) + " vínculo(s) societário(s)/de representação") +
         kv("Comunicações com alerta", num(alerted)) +
         kv("Legenda dos campos A–E",
            an.legendOk
                ? "encontrada no arquivo"
                : "ausente no arquivo: usada a leitura padrão (41: A = total, B = crédito, C = débito; "
                  "42 e 58: A = valor da operação)");
    if (!s.env)
      m += kv("<span style=\"color:var(--danger)\">Atenção</span>",
              "Falta o Envolvidos.csv: sem ele não há titulares nem papéis.");
    if (!s.com)
      m += kv("<span style=\"color:var(--danger)\">Atenção</span>",
              "Falta o Comunicacoes.csv: sem ele não há valores.");
    m += "</div></div>";
  }
  if (!ignored.empty()) {
    std::string names;
    for (const auto& [n, why] : ignored)
      names += (names.empty() ? "" : ", ") + esc(n) + " (" + esc(why) + ")";
    m += "<p class=\"fine\">Arquivos não reconhecidos e ignorados: " + names + "</p>";
  }
  // The defaults reach the screen in two ways: the grades through gradeSelect(), the three boxes
  // through a fixed `checked` in the markup. Changing a boolean default in RifOpts means changing
  // the markup too, or an untouched box would show one thing and import another.
  auto o = std::make_shared<RifOpts>();
  m += "<div class=\"grid2\"><label>Grau dos vínculos com valor lidos no texto" +
       gradeSelect("rifGFlow", o->gFlow) + "</label><label>Grau dos vínculos por papel (sem valor)" +
       gradeSelect("rifGRole", o->gRole) + "</label><label>Grau dos envolvidos \"Outros\"" +
       gradeSelect("rifGOther", o->gOther) +
       "</label></div><label class=\"chk\"><input type=\"checkbox\" data-b=\"rifOutros\" checked>Incluir "
       "envolvidos \"Outros\"</label><label class=\"chk\"><input type=\"checkbox\" data-b=\"rifContas\" "
       "checked>Criar as contas dos titulares</label><label class=\"chk\"><input type=\"checkbox\" "
       "data-b=\"rifCad\" checked>Ler dados cadastrais do texto (renda, profissão, sócios…)</label>"
       "<p class=\"fine\">Sugestão: \"Provável\" para o que o comunicante informou, porque o RIF é produção "
       "de inteligência e os valores dependem de confirmação por extrato ou quebra de sigilo.</p>"
       "<div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button>"
       "<button class=\"btn primary\" data-act=\"rifGo\">Importar</button></div>";
  // The dialog closes and the message appears first. The import itself runs from a timer, after
  // this handler has returned, so that the screen can be redrawn before the long synchronous work
  // begins.
  auto go = [sets, analyses, o] {
    closeModal();
    toast("Importando o RIF…", {}, {}, 20000);
    host().setTimer(30, [sets, analyses, o] {
      std::vector<std::string> reports;
      // The message in the handler depends on rifImport() writing nothing at all when one of the
      // sets fails.
      try {
        reports = rifImport(*sets, *o, analyses.get());
      } catch (const std::exception&) {
        return toast("Não foi possível importar o RIF: nada foi gravado.");
      }
      host().setAttr("toast", "hidden", "");
      // With several RIFs only the last report is opened; the earlier ones remain in the project's
      // list of reports.
      if (!reports.empty()) rifReportDlg(reports.back());
    });
  };
  modal(m, true, {{"rifGo", go}, {"dlgNo", [] { closeModal(); }}});
  // Writes each change straight into the options that `go` also holds, so the import finds them up
  // to date. Checkboxes send their state as the text "true"; `on` has no meaning for the three
  // grade lists.
  S.overlay.input = [o](const Event& ev) {
    const bool on = ev.value == "true";
    if (ev.b == "rifGFlow") o->gFlow = ev.value;
    if (ev.b == "rifGRole") o->gRole = ev.value;
    if (ev.b == "rifGOther") o->gOther = ev.value;
    if (ev.b == "rifOutros") o->outros = on;
    if (ev.b == "rifContas") o->contas = on;
    if (ev.b == "rifCad") o->cad = on;
  };
}

// The header row is returned in every case, alone when the text does not parse or has no rows.
// Each data row has to keep the header's 14 columns in the same order. A missing count is written
// as 0.
std::vector<CsvRow> rifConfRows(std::string_view reportJson) {
  std::vector<CsvRow> out = {{"RIF", "Indexador", "Comunicação", "Comunicante", "Segmento", "Período",
                              "Titular", "Crédito comunicado", "Crédito lido", "Qtde contrapartes crédito",
                              "Débito comunicado", "Débito lido", "Qtde contrapartes débito", "Alertas"}};
  auto rep = parseJson(reportJson);
  if (!rep || !rep->is_object()) return out;
  const std::string rif = textOfMember(rep->as_object(), "rif");
  const json::value* rows = rep->as_object().if_contains("rows");
  if (!rows || !rows->is_array()) return out;
  for (const auto& v : rows->as_array()) {
    if (!v.is_object()) continue;
    const auto& r = v.as_object();
    std::string alerts;
    if (const json::value* a = r.if_contains("alerts"); a && a->is_array())
      for (const auto& x : a->as_array())
        if (x.is_string()) alerts += (alerts.empty() ? "" : " | ") + std::string(x.as_string());
    // When the communication has no credit figure, field A takes its column; the report screen
    // makes the same substitution and marks it with an asterisk.
    auto cred = numOf(r, "cred");
    out.push_back({rif, textOfMember(r, "idx"), textOfMember(r, "com"), textOfMember(r, "comunicante"),
                   textOfMember(r, "seg"), textOfMember(r, "per"), textOfMember(r, "titular"),
                   csvNum(cred ? cred : numOf(r, "A")), csvNum(numOf(r, "sC")),
                   num(numOf(r, "nC").value_or(0)), csvNum(numOf(r, "deb")), csvNum(numOf(r, "sD")),
                   num(numOf(r, "nD").value_or(0)), alerts});
  }
  return out;
}

// Reads the project's links instead of the stored report, so it lists the transaction lines as
// they stand at the moment of the export. The columns must stay in step with the header row.
std::vector<CsvRow> rifValueRows(std::string_view rifNum) {
  std::vector<CsvRow> out = {{"Origem (código)", "Origem", "Destino (código)", "Destino", "Valor (R$)",
                              "Qtde", "Data/início", "Fim", "Precisão da data", "Meio", "Débito / crédito",
                              "Origem do dado", "Trecho do RIF", "Grau"}};
  for (const Link* l : links()) {
    // When no direction is known, the link's own ends are used: a as the origin and b as the
    // destination.
    const auto dir = flowDir(*l);
    const Entity* from = E(dir ? dir->first : l->a);
    const Entity* to = E(dir ? dir->second : l->b);
    // A grade that is not in the catalogue is written below as its raw id.
    const GradeDef* g = GRADES.find(l->g);
    for (const TxLine& t : l->tx) {
      // The whole number: RIF 123 is not RIF 1234.
      const auto key = txKey(t);
      // Cut at the last slash, as in usedNumbers(); lines without a key are passed over.
      if (!key || key->substr(0, key->rfind('/')) != rifNum) continue;
      const std::string ins = txIns(t);
      auto dp = t.dp ? DP_LAB.find(*t.dp) : DP_LAB.end();
      out.push_back({from ? from->code : "", from ? from->label : "", to ? to->code : "", to ? to->label : "",
                     csvNum(t.v), t.n ? num(*t.n) : "", t.d ? fmtDate(*t.d) : "", t.d2 ? fmtDate(*t.d2) : "",
                     dp == DP_LAB.end() ? "" : dp->second, ins.empty() ? "não informado" : ins,
                     cdText(txCD(*l, t), true), t.h, t.q.value_or(""), g ? std::string(g->n) : l->g});
    }
  }
  return out;
}

// One toast covers three cases: no report, text that does not parse, and JSON that is not an
// object.
void rifReportDlg(const std::optional<std::string>& reportJson) {
  auto rep = reportJson ? parseJson(*reportJson) : std::nullopt;
  if (!rep || !rep->is_object()) return toast("Nenhuma importação de RIF neste projeto.");
  const auto& r = rep->as_object();
  const std::string rif = textOfMember(r, "rif");
  json::object stats;
  if (const json::value* s = r.if_contains("stats"); s && s->is_object()) stats = s->as_object();
  // Two ways to show a figure the report lacks: st() gives a dash, st0() gives 0.
  auto st = [&](std::string_view k) {
    auto v = numOf(stats, k);
    return v ? num(*v) : std::string("—");
  };
  auto st0 = [&](std::string_view k) { return num(numOf(stats, k).value_or(0)); };
  std::string novas = st("newE");
  if (numOf(stats, "oldE").value_or(0) != 0) novas += " (e " + st("oldE") + " que já existiam no projeto)";
  std::string bad = st0("badDoc");
  if (numOf(stats, "badDoc").value_or(0) != 0) bad += " (mantidos como constam; aviso na nota da entidade)";
  std::string m =
      "<h2>Conferência da importação — RIF nº " + esc(rif) + "</h2><div class=\"card kv\">" +
      kv("Entidades novas", novas) + kv("Valores lidos no texto", st("flows")) +
      kv("Vínculos por papel (sem valor)", st("roles")) + kv("Contas criadas", st("contas")) +
      kv("Dados cadastrais lidos no texto", st("cadFacts") + " informação(ões) · " + st("cadRels") +
                                                " vínculo(s) societário(s)/de representação") +
      kv("Comunicações não somadas (repetidas ou já importadas)", st0("skippedCom")) +
      kv("Linhas descartadas (controle/legenda)", st0("discarded")) +
      kv("CPF/CNPJ com dígito inválido", bad) + "</div>";
  m += "<p class=\"fine\"><b>Cobertura</b> = quanto do total comunicado (crédito/débito) foi atribuído a "
       "contrapartes identificadas por CPF/CNPJ. Cobertura baixa não é erro: o comunicante costuma listar só "
       "as principais contrapartes. Cobertura acima de 100% indica leitura a conferir.</p>";
  m += "<div style=\"max-height:52vh;overflow:auto\"><table class=\"tbl\"><tr>";
  for (auto h : {"Idx", "Comunicação", "Comunicante", "Seg.", "Período", "Titular", "Crédito", "Lido (qtde)",
                 "Cob.", "Débito", "Lido (qtde)", "Cob.", "Alertas"})
    m += std::string("<th>") + h + "</th>";
  m += "</tr>";
  if (const json::value* rows = r.if_contains("rows"); rows && rows->is_array())
    for (const auto& v : rows->as_array()) {
      if (!v.is_object()) continue;
      const auto& row = v.as_object();
      std::string alerts;
      if (const json::value* a = row.if_contains("alerts"); a && a->is_array())
        for (const auto& x : a->as_array())
          if (x.is_string()) alerts += (alerts.empty() ? "" : "<br>") + esc(std::string(x.as_string()));
      const auto cred = numOf(row, "cred"), deb = numOf(row, "deb"), A = numOf(row, "A");
      const double sC = numOf(row, "sC").value_or(0), sD = numOf(row, "sD").value_or(0);
      m += std::string("<tr") +
           (alerts.empty() ? "" : " style=\"background:color-mix(in srgb, var(--warn) 9%, transparent)\"") +
           ">";
      // Cells go in as markup, so text from the report is escaped here, and it is shortened before
      // escaping so that no escape sequence is cut in half. Coverage is worked out against the
      // credit alone: a row that shows A with an asterisk gets a dash there.
      for (const std::string& cell :
           {esc(textOfMember(row, "idx")), esc(textOfMember(row, "com")),
            esc(trunc(textOfMember(row, "comunicante"), 26)), esc(textOfMember(row, "seg")),
            esc(textOfMember(row, "per")), esc(trunc(textOfMember(row, "titular"), 30)),
            cred ? fmtBR(cred)
            : A  ? fmtBR(A) + "*"
                 : "—",
            lido(sC, numOf(row, "nC").value_or(0)), cover(sC, cred), fmtBR(deb),
            lido(sD, numOf(row, "nD").value_or(0)), cover(sD, deb), alerts})
        m += "<td>" + cell + "</td>";
      m += "</tr>";
    }
  m += "</table></div><p class=\"fine\">* valor da operação (segmentos sem crédito/débito). Cada valor lido "
       "guarda "
       "o trecho literal do RIF: selecione o vínculo e passe o mouse sobre o lançamento.</p>"
       "<div class=\"mact\"><button class=\"btn\" data-act=\"rifConfCsv\">" +
       icon("download") + "Exportar conferência (CSV)</button><button class=\"btn\" data-act=\"rifValCsv\">" +
       icon("download") +
       "Exportar valores lidos com trechos (CSV)</button><button class=\"btn primary\" data-act=\"rifDoc\">Relatório do "
       "RIF "
       "(Word)</button><button class=\"btn\" data-act=\"dlgNo\">Fechar</button></div>";
  // A copy for the export button, which may be pressed after the caller's string is gone. The
  // optional is known to hold a value here, since the report was parsed from it.
  const std::string text = *reportJson;
  modal(m, true,
        {{"rifConfCsv",
          [text, rif] {
            download(csvBlob(rifConfRows(text)), "RIF_" + slug(rif) + "_conferencia_" + stamp() + ".csv");
          }},
         {"rifValCsv",
          [rif] {
            download(csvBlob(rifValueRows(rif)), "RIF_" + slug(rif) + "_valores_lidos_" + stamp() + ".csv");
          }},
         {"rifDoc",
          [rif] {
            closeModal();
            rifDocDlg(rif);
          }},
         {"dlgNo", [] { closeModal(); }}});
}

}  // namespace cv
