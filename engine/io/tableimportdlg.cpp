// The table import's dialog: the source screen (a file or pasted cells) and
// the mapping screen (sheet, mode, titles, holder, columns, kind, grade,
// source, preview), then the import in one undo step.
#include <algorithm>
#include <memory>

#include "core/catalogue.hpp"
#include "core/icons.hpp"
#include "core/state.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "io/files.hpp"
#include "io/tableimport.hpp"
#include "ui/dialogs.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// Runs a two-screen dialog around one shared state object: rows come in from a picked file or from
// pasted text, are checked and given a guessed mapping, and are then shown for correction until
// the user imports them. A picked file passes through asynchronous host calls, and each callback
// first asks whether its dialog is still the open one. The mapping screen is drawn wholly from the
// shared state, so most of its controls change that state and draw the screen again. The preview
// and the import button read the rows through the same interpretation as the final write, which
// runs last and closes the dialog only when it succeeds.
constexpr double kDoneToastMs = 9000;

// State of one dialog, held by shared_ptr because the screen handlers and pending host callbacks
// each capture it and may outlast the screen that started them. rows is a padded copy of the table
// in use. book is set only for a workbook, and sheet then tells which of its sheets rows came
// from.
struct Dlg {
  std::vector<TRow> rows;
  std::shared_ptr<TBook> book;
  std::size_t sheet = 0;
  // Title of the mapping screen and the name shown for the table: the file's name, or the name of
  // the receipt for pasted text.
  std::string name;
  Received got;  // the file (or pasted text) as received, for the custody log
  TableOpts o;
  // Kept as the user types, so that going back from the mapping screen shows the pasted text
  // again.
  std::string paste;
};

// The dialog open now; a file read for an earlier one is dropped.
std::shared_ptr<Dlg> cur;
// Both tests are needed: the pointer differs once another dialog has been opened or this one was
// released, and modalOpen turns false when the modal was closed while cur still points here.
bool alive(const std::shared_ptr<Dlg>& d) { return cur == d && S.overlay.modalOpen; }

std::string numStr(std::size_t n) { return std::to_string(n); }

// Any mode other than B gets the list of mode A. The keys of a mapping belong to one of these
// lists, which is why a change of mode has to build the mapping anew.
std::span<const TField> fieldsOf(char mode) { return mode == 'B' ? FIELDS_B : FIELDS_A; }

// Declared ahead because the screens reach each other in a circle: the source screen leads through
// the loaders to the mapping screen, whose back button opens the source screen again.
void mappingScreen(const std::shared_ptr<Dlg>& d);
void sourceScreen(const std::shared_ptr<Dlg>& d);

// Takes rows read from a source; false (with its toast) when there are none
// or too many.
bool takeRows(const std::shared_ptr<Dlg>& d, std::vector<TRow> rows) {
  if (rows.empty()) {
    toast(kNoRows);
    return false;
  }
  // The title row counts towards the limit: 300000 rows pass, 300001 are refused. Both refusals
  // come before d is touched, so it keeps the rows and mapping it had.
  if (rows.size() > kTableRowLimit) {
    toast(tableTooBig(static_cast<double>(rows.size())));
    return false;
  }
  padRows(rows);
  d->rows = std::move(rows);
  // The old mapping holds column indexes of the previous table, which mean nothing in the new one.
  // The rows must be stored before the mode and mapping are guessed from them.
  d->o.map.clear();
  chooseMode(d->rows, d->o);
  return true;
}

// Takes the first sheet that has rows or was cut for its size. With sheets of 0, 12 and 40 rows it
// opens index 1. A cut sheet counts as found, so it is reported as too big instead of being passed
// over in silence.
void loadBook(const std::shared_ptr<Dlg>& d, TBook book, std::string name) {
  // The first sheet with rows: an empty first sheet does not hide the others.
  auto it = std::find_if(book.sheets.begin(), book.sheets.end(),
                         [](const TSheet& s) { return !s.rows.empty() || s.cut; });
  if (it == book.sheets.end()) return toast(kNoRows);
  if (it->cut) return toast(tableTooBig(it->size));
  const std::size_t index = static_cast<std::size_t>(it - book.sheets.begin());
  d->o.date1904 = book.date1904;
  // Copied, not moved: the book keeps every sheet as read for the sheet selector, while padding
  // changes only the copy. The index and this copy are taken before the book is moved into shared
  // ownership.
  std::vector<TRow> rows = it->rows;
  auto shared = std::make_shared<TBook>(std::move(book));
  if (!takeRows(d, std::move(rows))) return;
  d->book = std::move(shared);
  d->sheet = index;
  d->name = std::move(name);
  mappingScreen(d);
}

// Routes the bytes by their content, not by the file's extension. Text is handled at once; a
// workbook goes to the host and continues in a callback, so this function can return before any
// screen has changed.
void loadBytes(const std::shared_ptr<Dlg>& d, std::string bytes, std::string name) {
  switch (sniff(bytes)) {
    case Sniff::unreadable:
      host().logError("Importar tabela: " + name + ": formato não reconhecido pelos primeiros bytes");
      return toast(kTableUnreadable);
    case Sniff::text: {
      std::vector<TRow> rows = rowsOfCsv(parseCSV(decodeText(std::move(bytes), TextRule::table)));
      if (!takeRows(d, std::move(rows))) return;
      // Drops the workbook of an earlier choice, or the mapping screen would offer its sheets for
      // a text table. The 1904 flag goes with it.
      d->book.reset();
      d->o.date1904 = false;
      d->name = std::move(name);
      return mappingScreen(d);
    }
    case Sniff::workbook:
      host().readWorkbook(bytes, static_cast<int>(kTableRowLimit), [d, name](const Reply& r) {
        // The answer may arrive after the user has closed the dialog or opened a new one; it is
        // then dropped without a message.
        if (!alive(d)) return;
        if (!r.ok) {
          // A missing reader gets its own message, which advises saving as CSV, and is not logged;
          // other failures are logged with the file's name.
          if (r.error == kNoWorkbookReader) return toast(kNoReader);
          host().logError("Importar tabela: " + name + ": " + r.error);
          return toast(kTableUnreadable);
        }
        std::optional<TBook> book = bookOfJson(r.data);
        if (!book) {
          host().logError("Importar tabela: " + name + ": resposta do leitor de planilhas ilegível");
          return toast(kTableUnreadable);
        }
        loadBook(d, std::move(*book), name);
      });
      return;
  }
}

// Chains three waits: the user's choice, the host's read and the custody receipt. Each step checks
// again that the dialog is current, since it can close during any of them.
void pick(const std::shared_ptr<Dlg>& d) {
  pickFile(".csv,.txt,.tsv,.xlsx,.xls,.xlsm,.ods", [d](std::optional<PickedFile> f) {
    if (!f || !alive(d)) return;
    host().readFile(f->index, [d, name = f->name](const Reply& r) {
      if (!alive(d)) return;
      if (!r.ok) {
        host().logError("Importar tabela: " + name + ": " + r.error);
        return toast(kTableUnreadable);
      }
      // Shared so that the receipt call and its callback reach the same bytes. The callback can
      // also move them out, which a string captured by value in a non-mutable lambda would not
      // allow: it would be copied.
      auto bytes = std::make_shared<std::string>(r.data);
      receive(name, *bytes, [d, bytes, name](Received got) {
        if (!alive(d)) return;
        // Stored before loading, because the import later passes this receipt on to doImport.
        d->got = std::move(got);
        loadBytes(d, std::move(*bytes), name);
      });
    });
  });
}

void sourceScreen(const std::shared_ptr<Dlg>& d) {
  const std::string m =
      "<h2>Importar tabela</h2><p class=\"fine\">Cada linha vira um vínculo (ou um lançamento dentro do "
      "vínculo). Linhas repetidas do mesmo arquivo não são contadas duas vezes se você importar de novo.</p>"
      "<div class=\"row\"><button class=\"btn primary\" data-act=\"tiPick\">" +
      icon("upload") +
      "Escolher arquivo (CSV, TXT, XLSX, XLS, ODS)</button></div>"
      "<label class=\"fine\" for=\"tiPaste\">…ou cole aqui as células copiadas do Excel (com a linha de "
      "títulos)</label><textarea class=\"field\" id=\"tiPaste\" data-b=\"tiPaste\" rows=\"7\" "
      "placeholder=\"Data&#9;Remetente&#9;CPF/CNPJ remetente&#9;Favorecido&#9;CPF/CNPJ favorecido&#9;Valor\">" +
      esc(d->paste) +
      "</textarea><div class=\"mact\"><button class=\"btn\" data-act=\"dlgNo\">Cancelar</button>"
      "<button class=\"btn\" data-act=\"tiUsePaste\">Usar texto colado</button></div>";
  modal(m, true,
        {{"tiPick", [d] { pick(d); }},
         {"tiUsePaste",
          [d] {
            if (trimJs(d->paste).empty()) return;
            // The pasted text goes through the same custody step as a file, under a fixed name.
            // Rows are taken first, and the remaining state changes only when they are accepted.
            receive("dados colados", d->paste, [d](Received got) {
              if (!alive(d) || !takeRows(d, rowsOfCsv(parseCSV(d->paste)))) return;
              d->book.reset();
              d->o.date1904 = false;
              // The name must be read before got is moved on the next line.
              d->name = got.name;
              d->got = std::move(got);
              mappingScreen(d);
            });
          }},
         {"dlgNo", [] { closeModal(); }}});
  S.overlay.input = [d](const Event& ev) {
    if (ev.b == "tiPaste" && ev.type == "input") d->paste = ev.value;
  };
}

std::string previewMarkup(const TRead& r) {
  std::string m =
      "<div class=\"tblwrap\"><table class=\"t\"><thead><tr><th>#</th><th>De</th><th></th><th>Para</th>"
      "<th>Tipo</th><th>Data</th><th>Valor</th><th>Situação</th></tr></thead><tbody>";
  // Texts are shortened before they are escaped; the other order could cut an escape sequence in
  // half.
  for (const TLine& l : r.preview) {
    m += "<tr><td>" + numStr(l.num) + "</td><td>" + esc(trunc(l.oLab, 34)) + "</td><td>→</td><td>" +
         esc(trunc(l.dLab, 34)) + "</td><td>" + esc(kindName(l.kind)) + "</td><td>" +
         (l.date ? fmtDate(*l.date) : std::string()) + "</td><td class=\"num\">" +
         (l.v ? fmtMoney(l.v) : std::string()) + "</td><td>" +
         (l.err.empty() ? std::string("ok") : "<span style=\"color:var(--danger)\">" + esc(l.err) + "</span>") +
         "</td></tr>";
  }
  // Relies on bad never exceeding total, as the subtraction is unsigned. With 120 rows and 5 bad
  // ones the text reads "115 de 120 linhas válidas · 5 serão ignoradas (sem partes ou sem valor)".
  const std::size_t good = r.total - r.bad;
  m += "</tbody></table></div><p class=\"fine\" id=\"tiCount\">" + numStr(good) + " de " + numStr(r.total) +
       " linhas válidas";
  if (r.bad > 0) m += " · " + numStr(r.bad) + " serão ignoradas (sem partes ou sem valor)";
  return m + ".</p>";
}

std::string goLabel(const TRead& r) { return "Importar " + numStr(r.total - r.bad) + " linha(s)"; }

// Redraws only the preview and the import button: typing in a field keeps
// its focus.
void redrawPreview(const std::shared_ptr<Dlg>& d) {
  // Asks for the preview and counts only, without keeping every good row. The two element ids
  // written below exist only on the mapping screen.
  const TRead r = interpret(d->rows, d->o, false);
  host().setHtml("tiPrev", previewMarkup(r));
  host().setHtml("tiGo", goLabel(r));
  if (r.total - r.bad > 0) {
    host().removeAttr("tiGo", "disabled");
  } else {
    // In HTML the mere presence of disabled turns a button off, whatever its value, so enabling it
    // means removing the attribute.
    host().setAttr("tiGo", "disabled", "");
  }
}

// Escapes both value and text, so callers pass them raw.
std::string option(std::string_view value, std::string_view text, bool selected) {
  return "<option value=\"" + esc(value) + "\"" + (selected ? " selected" : "") + ">" + esc(text) + "</option>";
}

std::string holderCard(const Dlg& d) {
  std::vector<const Entity*> list;
  for (const Entity& e : S.P->ents)
    if (e.t == "pessoa" || e.t == "empresa" || e.t == "conta" || e.t == "pix" || e.t == "cripto")
      list.push_back(&e);
  // The normalised label is worked out once per entity instead of in every comparison. The stable
  // sort leaves entities with equal labels in project order. The pointers lead into the project's
  // entity list and are used only within this call.
  std::vector<std::pair<std::string, const Entity*>> sorted;
  sorted.reserve(list.size());
  for (const Entity* e : list) sorted.emplace_back(norm(e->label), e);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string m =
      "<div class=\"card\"><b>Titular do extrato</b><div class=\"grid2\"><label>Entidade existente"
      "<select class=\"field\" data-b=\"tiHolder\">" +
      option("", "— nova —", d.o.holderId.empty());
  for (const auto& [key, e] : sorted)
    m += option(e->id, trunc(entName(e), 50) + " [" + e->code + "]", e->id == d.o.holderId);
  // Choosing an existing entity disables the name and document fields but does not clear them, so
  // what was typed returns when "— nova —" is chosen again.
  const std::string off = d.o.holderId.empty() ? "" : " disabled";
  m += "</select></label><span></span><label>Nome (se nova)<input class=\"field\" data-b=\"tiHName\" value=\"" +
       esc(d.o.holderName) + "\"" + off + "></label><label>CPF/CNPJ (se nova)<input class=\"field\" "
       "data-b=\"tiHDoc\" value=\"" + esc(d.o.holderDoc) + "\"" + off +
       "></label></div><p class=\"fine\">Crédito = contraparte → titular. Débito = titular → contraparte. "
       "Sem coluna de natureza, valor negativo é tratado como débito.</p></div>";
  return m;
}

// Trims the source, asks for confirmation when it is empty, and reads the table again with all
// good rows kept, since the preview's reading dropped them. Declining the question or a failed
// write leaves the dialog open with its settings.
void goImport(const std::shared_ptr<Dlg>& d) {
  d->o.src = std::string(trimJs(d->o.src));
  if (d->o.src.empty() && !host().confirm(kNoSource)) return;
  const TRead r = interpret(d->rows, d->o, true);
  if (r.good.empty()) return;
  std::optional<TStats> st;
  try {
    st = doImport(r, d->o, d->got);
  } catch (const std::exception& e) {
    host().logError(std::string("Importar tabela: ") + e.what());
    return toast("Não foi possível importar a tabela: nada foi gravado.");
  }
  if (!st) return;
  // Reached only after a successful write. Releasing cur makes any host callback still pending for
  // this dialog fail its alive check.
  cur.reset();
  closeModal();
  fit();
  toast(importToast(*st), "Desfazer", [] { undo(); }, kDoneToastMs);
}

// Builds the whole screen from d, so handlers change d first and then call this again. A full
// redraw replaces the input elements, which is why typing in a text field does not come through
// here.
void mappingScreen(const std::shared_ptr<Dlg>& d) {
  const TableOpts& o = d->o;
  const std::vector<std::string> heads = headersOf(d->rows, o.titles);
  std::string m = "<h2>Importar tabela — " + esc(d->name) + "</h2>";
  if (d->book && d->book->sheets.size() > 1) {
    m += "<label>Planilha<select class=\"field\" data-b=\"tiSheet\">";
    for (std::size_t i = 0; i < d->book->sheets.size(); ++i)
      m += option(numStr(i), d->book->sheets[i].name, i == d->sheet);
    m += "</select></label>";
  }
  m += std::string("<div class=\"seg\"><button data-act=\"tiModeA\"") + (o.mode == 'A' ? " class=\"on\"" : "") +
       ">Cada linha tem origem e destino</button><button data-act=\"tiModeB\"" +
       (o.mode == 'B' ? " class=\"on\"" : "") +
       ">Extrato de uma conta/pessoa (titular × contraparte)</button></div>"
       "<label class=\"chk\"><input type=\"checkbox\" data-b=\"tiTitles\"" +
       (o.titles ? " checked" : "") + ">A primeira linha contém os títulos das colunas</label>";
  if (o.mode == 'B') m += holderCard(*d);
  m += "<h3>Colunas</h3><div class=\"mapgrid\">";
  for (const TField& f : fieldsOf(o.mode)) {
    auto it = o.map.find(f.k);
    // -1 stands for a field without a column and selects the dash. Stored indexes count from 0.
    const int chosen = it == o.map.end() ? -1 : it->second;
    m += "<label class=\"fine\">" + std::string(f.label) + "<select class=\"field\" data-b=\"tiCol\" data-k=\"" +
         std::string(f.k) + "\">" + option("", "—", chosen < 0);
    for (std::size_t c = 0; c < heads.size(); ++c)
      m += option(numStr(c), trunc(heads[c], 40), static_cast<int>(c) == chosen);
    m += "</select></label>";
  }
  m += "</div><div class=\"grid2\"><label>Tipo de vínculo padrão<select class=\"field\" data-b=\"tiKind\">";
  for (const KindDef& k : KINDS) m += option(k.id, k.n, k.id == o.defKind);
  m += "</select></label><label>Grau dos vínculos<select class=\"field\" data-b=\"tiGrade\">";
  for (const GradeDef& g : GRADES) m += option(g.id, g.n, g.id == o.grade);
  const TRead r = interpret(d->rows, o, false);
  m += "</select></label></div><label>Fonte (vai para cada vínculo e entidade nova)<input class=\"field\" "
       "data-b=\"tiSrc\" value=\"" +
       esc(o.src) +
       "\" placeholder=\"Ex.: Extrato Banco X, conta 1234-5, período jan–mar/2026, fls. 120-160\"></label>"
       "<h3>Prévia (primeiras linhas, como serão lidas)</h3><div id=\"tiPrev\">" +
       previewMarkup(r) +
       "</div><div class=\"mact\"><button class=\"btn\" data-act=\"tiBack\">Outro arquivo</button>"
       "<button class=\"btn\" data-act=\"dlgNo\">Cancelar</button><button class=\"btn primary\" id=\"tiGo\" "
       "data-act=\"tiGo\"" +
       (r.total - r.bad > 0 ? "" : " disabled") + ">" + goLabel(r) + "</button></div>";
  // Makes the handler of one mode button. Pressing the current mode does nothing, which keeps
  // columns chosen by hand; a real change guesses them again for the other field list. Without
  // titles there is no text to match, so the mapping starts empty.
  auto mode = [d](char c) {
    return [d, c] {
      if (d->o.mode == c) return;
      d->o.mode = c;
      d->o.map = d->o.titles ? guessMap(headersOf(d->rows, true), fieldsOf(c)) : TMap{};
      mappingScreen(d);
    };
  };
  modal(m, true,
        {{"tiModeA", mode('A')},
         {"tiModeB", mode('B')},
         {"tiBack", [d] { sourceScreen(d); }},
         {"tiGo", [d] { goImport(d); }},
         {"dlgNo",
          [] {
            cur.reset();
            closeModal();
          }}});
  // Text fields act on events other than change, that is, while the user types; selects and the
  // checkbox act on change alone. The source needs no redraw because the preview does not show it,
  // while the holder's name and document refresh the preview only.
  S.overlay.input = [d](const Event& ev) {
    const bool change = ev.type == "change";
    if (ev.b == "tiSrc" && !change) d->o.src = ev.value;
    if ((ev.b == "tiHName" || ev.b == "tiHDoc") && !change) {
      (ev.b == "tiHName" ? d->o.holderName : d->o.holderDoc) = ev.value;
      redrawPreview(d);
    }
    if (!change) return;
    // A grade outside the catalogue falls back to "conf". The preview has no column for the grade,
    // so nothing is redrawn.
    if (ev.b == "tiGrade") d->o.grade = GRADES.has(ev.value) ? ev.value : "conf";
    if (ev.b == "tiKind") {
      d->o.defKind = KINDS.has(ev.value) ? ev.value : "transf";
      mappingScreen(d);
    }
    if (ev.b == "tiHolder") {
      d->o.holderId = ev.value;
      mappingScreen(d);
    }
    if (ev.b == "tiTitles") {
      d->o.titles = ev.value == "true";
      // Switching titles on or off discards columns chosen by hand: they are guessed from the
      // first row, or left empty when that row is data.
      d->o.map = d->o.titles ? guessMap(headersOf(d->rows, true), fieldsOf(d->o.mode)) : TMap{};
      mappingScreen(d);
    }
    if (ev.b == "tiCol") {
      if (ev.value.empty()) {
        d->o.map.erase(std::string(ev.k));
      } else {
        // The option's value is the zero-based column, so "3" maps the field to the fourth column.
        // The empty option removes the entry instead, because a field missing from the map is what
        // counts as unmapped.
        d->o.map[ev.k] = std::atoi(ev.value.c_str());
      }
      mappingScreen(d);
    }
    if (ev.b == "tiSheet" && d->book) {
      // A negative number becomes a huge unsigned value here, so the single upper bound check
      // below rejects it too.
      const std::size_t i = static_cast<std::size_t>(std::atoi(ev.value.c_str()));
      if (i >= d->book->sheets.size() || i == d->sheet) return;
      const TSheet& sh = d->book->sheets[i];
      if (sh.cut) {
        toast(tableTooBig(sh.size));
        // The browser's selector already shows the refused sheet; drawing the screen again sets it
        // back to the sheet still in use.
        return mappingScreen(d);
      }
      if (sh.rows.empty()) {
        toast(kNoRows);
        return mappingScreen(d);
      }
      // Works on a copy, so the book's sheet stays as read and can be chosen again later. The mode
      // is guessed anew as well and may change with the sheet.
      std::vector<TRow> rows = sh.rows;
      padRows(rows);
      d->rows = std::move(rows);
      d->sheet = i;
      d->o.map.clear();
      chooseMode(d->rows, d->o);
      mappingScreen(d);
    }
  };
}

}  // namespace

// Replacing cur cuts off callbacks of an earlier dialog. The source field starts with the last
// source remembered in the UI state, or empty when there is none.
void tableImportDlg() {
  cur = std::make_shared<Dlg>();
  cur->o.src = S.ui.lastSrc.value_or("");
  sourceScreen(cur);
}

}  // namespace cv
