/*
 * Draws the panel for the current selection and carries out the edits made in it. renderInspector
 * picks a view by how many items are selected and of which kind, and each view function only
 * returns HTML. Controls with a data-b attribute are served by the binding, which is given the
 * selected item's key just before the HTML is set. The other controls come back through
 * inspectorEvent, which changes the project inside mutate(). The group view's choices wait in
 * `multi` until a button uses them.
 */
#include "ui/inspector.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/catalogue.hpp"
#include "core/custody.hpp"
#include "core/icons.hpp"
#include "core/prefs.hpp"
#include "core/save.hpp"
#include "core/selection.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "core/undo.hpp"
#include "core/values.hpp"
#include "host/Host.hpp"
#include "layout/analysis.hpp"
#include "ui/analysis.hpp"
#include "ui/binding.hpp"
#include "ui/dialogs.hpp"
#include "ui/editing.hpp"
#include "ui/entlist.hpp"
#include "ui/fields.hpp"
#include "view/render.hpp"

namespace cv {

namespace {

// The group view's choices, read from its controls as they change.
struct MultiUi {
  std::string keep;  // entity id chosen in #mKeep
  std::string src;   // text of #mSrc
};
// Filled afresh whenever the group view is drawn, then updated by the events of its two controls.
// The merge and apply buttons read it, as their own click events do not carry the chosen entity or
// the typed text.
MultiUi multi;

// `id` is what inspectorEvent compares with the event's target, so it has to be unique on the
// page. The label is inserted as HTML.
std::string btn(std::string_view id, std::string_view label, std::string_view cls = {},
                std::string_view ic = {}) {
  std::string out = "<button class=\"btn";
  if (!cls.empty()) out += " " + std::string(cls);
  out += "\" id=\"" + std::string(id) + "\">";
  if (!ic.empty()) out += icon(ic);
  return out + std::string(label) + "</button>";
}

// One button for each grade, the current one marked. The group view passes an empty `current`, so
// none is marked for links whose grades may differ.
std::string gradeSeg(std::string_view id, std::string_view act, std::string_view current) {
  std::string out = "<div class=\"seg\" id=\"" + std::string(id) + "\">";
  for (const GradeDef& g : GRADES) {
    // Only the first word of the name is shown; the tooltip holds the description. For a name
    // without a blank, find() gives npos and substr() returns the whole name.
    const std::string_view first = g.n.substr(0, g.n.find(' '));
    out += "<button data-act=\"" + std::string(act) + "\" data-id=\"" + std::string(g.id) + "\" title=\"" +
           esc(g.d) + "\"" + (g.id == current ? " class=\"on\"" : "") + "><span style=\"color:" +
           std::string(g.live) + "\">●</span> " + std::string(first) + "</button>";
  }
  return out + "</div>";
}

// The size of a link's value regardless of sign, so -200 weighs as much as 200. A link without a
// value counts as 0, which keeps it in the lists and leaves the sums unchanged.
double absVal(const Link& l) {
  const auto v = linkVal(l);
  return v ? std::fabs(*v) : 0;
}

}  // namespace

// Captions and values are inserted as HTML, so text typed by a user must be escaped before it
// comes here.
std::string kvCard(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string out = "<div class=\"card kv\">";
  for (const auto& [k, v] : rows) out += "<span>" + k + "</span><span>" + v + "</span>";
  return out + "</div>";
}

std::string inspNone() {
  std::size_t fin = 0;
  double vol = 0;
  for (const Link& l : S.P->links) {
    // Only kinds listed in FIN add to the volume. The sum covers the whole project, hidden links
    // included, whereas the bracketed counts below cover what is visible.
    if (!FIN.has(l.k)) continue;
    ++fin;
    vol += absVal(l);
  }
  std::string out = kvCard({
      {"Entidades", std::to_string(S.P->ents.size()) + " (" + std::to_string(S.vis.E.size()) + " visíveis)"},
      {"Vínculos", std::to_string(S.P->links.size()) + " (" + std::to_string(S.vis.L.size()) + " visíveis)"},
      {"Volume financeiro", fmtMoney(vol)},
  });
  out += "<p class=\"fine\">Clique numa entidade ou num vínculo para ver e editar os dados. "
         "<b>Shift + clique</b> soma à seleção; <b>Shift + arrastar</b> no fundo seleciona por área.</p>";
  out += "<div class=\"lbl\">Começar</div><div class=\"fine\">"
         "<div>• Duplo clique no fundo: nova entidade.</div>"
         "<div>• Selecione uma entidade e tecle <span class=\"kbd\">V</span>, depois clique na outra: novo vínculo.</div>"
         "<div>• <b>Importar → Tabela</b>: monta a rede a partir de extrato, planilha de transações, bilhetagem ou lista de sócios.</div>"
         "<div>• Arrastar uma entidade fixa a posição dela.</div></div>";
  return out;
}

// Where an item came from: one line per file of its provenance, the whole
// hash in the tooltip.
std::string originBlock(std::string_view org) {
  // One provenance text can name several files. Ids without a custody entry add no line, and when
  // no line results the item is shown as entered by hand.
  std::string out;
  for (std::string_view id : orgIds(org))
    if (const CustEntry* c = custEntry(id))
      out += "<div class=\"fine orig\" title=\"SHA-256 " + esc(c->sha) + "\">" + esc(originText(*c)) + "</div>";
  return out.empty() ? "<div class=\"fine orig\">Inserido manualmente</div>" : out;
}

// What users typed passes through esc() on its way into the HTML, while texts from the catalogue
// are inserted as they are. Keep to this when adding a field, since a quote in a name would
// otherwise end the value attribute early.
std::string inspEntity(const Entity& e) {
  const TypeDef& td = typeDef(e.t);
  const std::string c(td.c);
  std::string out = "<div class=\"row\"><span class=\"pill\" style=\"border-color:" + c + ";color:" + c + "\">" +
                    tIcon(e.t) + esc(e.code) + "</span><select class=\"field\" id=\"iType\">" +
                    optList(TYPES, e.t) + "</select></div>";
  out += "<label class=\"lbl\">" + std::string(td.lab) +
         "<input class=\"field\" id=\"iLabel\" data-b=\"label\" value=\"" + esc(e.label) + "\"></label>";
  // Compared with false instead of tested directly: only an explicit false closes the section. The
  // "rifTog" branch of inspectorEvent follows the same rule, and the two must stay in step.
  out += fieldsBlock(e.t, e.f, "data-b", S.ui.rifOpen != false);
  out += "<label class=\"lbl\">Fonte<input class=\"field\" id=\"iSrc\" data-b=\"src\" placeholder=\"Ex.: RIF nº …, "
         "fls. 40; ficha JUCESP\" value=\"" + esc(e.src) + "\"></label>";
  out += "<label class=\"lbl\">Nota<textarea class=\"field\" id=\"iNote\" rows=\"4\" data-b=\"note\" "
         "placeholder=\"Observações, diligências, divergências…\">" + esc(e.note) + "</textarea></label>";
  out += originBlock(e.org);
  out += "<div class=\"row\">";
  // The picture and the button to remove it appear only when there is a photo, and the first
  // button's wording changes with it.
  if (e.photo) out += "<img class=\"photo-prev\" alt=\"\" src=\"" + esc(*e.photo) + "\">";
  out += btn("iPhoto", e.photo ? "Trocar foto" : "Foto", "sm", "camera");
  if (e.photo) out += btn("iPhotoDel", "Remover foto", "sm danger");
  // The checkbox carries data-b like the text fields, so inspectorEvent needs no branch for it.
  out += "<label class=\"chk\" style=\"margin-left:auto\"><input type=\"checkbox\" id=\"iPin\" data-b=\"pin\"" +
         std::string(e.pin ? " checked" : "") + ">Posição fixa</label></div>";

  const Flow f = flows(e.id);
  out += "<div class=\"sep\"></div><div class=\"flows\"><div><span class=\"lbl\">Entradas</span><b>" +
         fmtMoney(f.inV) + "</b><span class=\"fine\">" + numText(f.inN) +
         " lançamento(s)</span></div><div><span class=\"lbl\">Saídas</span><b>" + fmtMoney(f.outV) +
         "</b><span class=\"fine\">" + numText(f.outN) + " lançamento(s)</span></div></div>";
  out += "<p class=\"fine\">Somente vínculos com seta e valor entram nas somas. Os valores refletem o que foi "
         "registrado no mapa, não a movimentação total da conta.</p>";

  // Pointers into the project's links, used only while this string is built. One test covers both
  // ends, so a loop is listed once.
  std::vector<const Link*> mine;
  for (const Link& l : S.P->links)
    if (l.a == e.id || l.b == e.id) mine.push_back(&l);
  // Largest amounts first; links without a value count as 0 and follow in the project's order.
  std::stable_sort(mine.begin(), mine.end(), [](const Link* a, const Link* b) { return absVal(*a) > absVal(*b); });
  out += "<div class=\"lbl\">Vínculos (" + std::to_string(mine.size()) + ")</div><div>";
  for (const Link* l : mine) {
    const auto dir = flowDir(*l);
    // A dash when the link has no direction. Otherwise the arrow points right when the flow starts
    // at this entity and left when it starts at the other end.
    const char* mark = !dir ? "—" : dir->first == e.id ? "→" : "←";
    // The end that is not this entity; for a loop that is the entity itself.
    const std::string& other = l->a == e.id ? l->b : l->a;
    const GradeDef& g = gradeDef(l->g);
    // The row's right side shows the amount or, when there is none, the name of the grade; both
    // use the grade's colour.
    const auto v = linkVal(*l);
    out += "<div class=\"linkrow\" data-act=\"iLinkRow\" data-id=\"" + esc(l->id) + "\"><span>" + mark + " " +
           esc(trunc(entName(E(other)), 30)) + "<span class=\"fine\"> · " + std::string(kindName(l->k)) +
           "</span></span><span style=\"color:" + std::string(g.live) + "\">" +
           (v ? fmtMoney(v) : std::string(g.n)) + "</span></div>";
  }
  if (mine.empty()) out += "<p class=\"fine\">Nenhum vínculo.</p>";
  out += "</div><div class=\"row\">" + btn("iLink", "Novo vínculo", "sm", "link") +
         btn("iNb", "Vizinhança", "sm", "focus") + btn("iDel", "Excluir", "sm danger", "trash") + "</div>";
  return out;
}

std::string inspLink(const Link& l) {
  // Both end buttons share the action "iEnd" and differ only in data-id, so one branch of
  // inspectorEvent serves them.
  std::string out = "<div class=\"card row\"><button class=\"btn sm\" data-act=\"iEnd\" data-id=\"" + esc(l.a) +
                    "\">A: " + esc(trunc(entName(E(l.a)), 22)) + "</button>" +
                    "<button class=\"btn sm\" id=\"iSwap\" title=\"Trocar A e B\">" + icon("swap") + "</button>" +
                    "<button class=\"btn sm\" data-act=\"iEnd\" data-id=\"" + esc(l.b) + "\">B: " +
                    esc(trunc(entName(E(l.b)), 22)) + "</button></div>";
  out += "<label class=\"lbl\">Tipo de vínculo<select class=\"field\" id=\"iKind\">" + optList(KINDS, l.k) +
         "</select></label>";
  out += "<div class=\"lbl\">Sentido</div><div class=\"seg\" id=\"iArrow\">";
  for (const ArrowDef& a : ARROWS)
    out += "<button data-act=\"iArrow\" data-id=\"" + std::string(a.id) + "\"" + (a.id == l.arrow ? " class=\"on\"" : "") +
           ">" + std::string(a.n) + "</button>";
  out += "</div><div class=\"lbl\">Grau do vínculo</div>" + gradeSeg("iGrade", "iGrade", l.g);
  const GradeDef& g = gradeDef(l.g);
  out += "<div class=\"fine\">" + std::string(g.n) + ": " + std::string(g.d) + "</div>";

  // Decides how amounts are shown. A link with entries gets its total, number and period
  // calculated from them, read-only; a link without entries gets editable fields for the same
  // facts.
  const bool tx = !l.tx.empty();
  if (tx) {
    if (const auto dup = dupCom(l)) {
      out += "<div class=\"warnbox\"><b>Possível dupla contagem.</b> Este total soma " + std::to_string(dup->n) +
             " comunicações que descrevem o mesmo sentido pelos dois lados (débito numa, crédito noutra): ";
      for (std::size_t i = 0; i < dup->per.size(); ++i) {
        if (i) out += "; ";
        const std::string& key = dup->per[i].first;
        // Drops the key up to and including its first slash: "abc/12" shows as 12. Without a
        // slash, find() gives npos, adding 1 wraps to 0, and the whole key is shown.
        out += "idx " + esc(key.substr(key.find('/') + 1)) + ": " + fmtMoney(dup->per[i].second);
      }
      out += ". Podem ser as mesmas operações, comunicadas pelo banco de quem enviou e pelo de quem recebeu. "
             "Confira datas e quantidades antes de usar o total; use o recorte por comunicação no Seguir o "
             "dinheiro.</div>";
    }
    const auto [d1, d2] = linkDates(l);
    std::string per = d1 ? fmtDate(*d1) : std::string();
    // The end is added only when it exists and differs from the start, so entries of a single day
    // show one date instead of a range.
    if (d2 && d2 != d1) per += " a " + fmtDate(*d2);
    out += kvCard({{"Total", fmtMoney(linkVal(l))}, {"Lançamentos", std::to_string(l.tx.size())}, {"Período", per}});
    out += "<p class=\"fine\">Valores calculados a partir dos lançamentos importados, listados abaixo.</p>";
  } else {
    // data-k marks the amount as money and the quantity as a whole number for the binding; the two
    // dates carry no such mark. An absent value, count or date has to become text here, since the
    // attributes cannot hold "none".
    out += "<div class=\"grid2\"><label class=\"lbl\">Valor (R$)<input class=\"field\" id=\"iVal\" data-b=\"val\" "
           "data-k=\"money\" inputmode=\"decimal\" value=\"" + fmtNum(l.val) + "\"></label>"
           "<label class=\"lbl\">Quantidade<input class=\"field\" id=\"iCnt\" data-b=\"cnt\" data-k=\"int\" "
           "inputmode=\"numeric\" value=\"" + (l.cnt ? numText(*l.cnt) : std::string()) + "\"></label>"
           "<label class=\"lbl\">Data (início)<input class=\"field\" type=\"date\" id=\"iD1\" data-b=\"d1\" value=\"" +
           esc(l.d1.value_or("")) + "\"></label><label class=\"lbl\">Data (fim)<input class=\"field\" type=\"date\" "
           "id=\"iD2\" data-b=\"d2\" value=\"" + esc(l.d2.value_or("")) + "\"></label></div>";
  }
  out += "<label class=\"lbl\">Texto na linha (opcional)<input class=\"field\" id=\"iLab\" data-b=\"lab\" "
         "placeholder=\"Vazio = valor ou tipo\" value=\"" + esc(l.lab) + "\"></label>";
  out += "<label class=\"lbl\">Fonte<input class=\"field\" id=\"iLSrc\" data-b=\"src\" placeholder=\"Ex.: extrato "
         "Banco X, fls. 120\" value=\"" + esc(l.src) + "\"></label>";
  out += "<label class=\"lbl\">Folhas dos autos (opcional)<input class=\"field\" id=\"iLFls\" data-b=\"fls\" "
         "placeholder=\"Ex.: 75; 84-85\" value=\"" + esc(l.fls.value_or("")) + "\"></label>";
  out += "<label class=\"lbl\">Nota<textarea class=\"field\" id=\"iLNote\" rows=\"3\" data-b=\"note\">" +
         esc(l.note) + "</textarea></label>";
  out += originBlock(l.org);

  if (tx) {
    // Pointers are sorted instead of the entries, so drawing the panel leaves the link's own order
    // untouched.
    std::vector<const TxLine*> rows;
    for (const TxLine& t : l.tx) rows.push_back(&t);
    // Dates are compared as text, and an entry without one counts as empty, so undated entries
    // come first. Entries of the same date keep their stored order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TxLine* a, const TxLine* b) { return a->d.value_or("") < b->d.value_or(""); });
    // Cut only after sorting, so the table keeps the first rows by date and not the first ones
    // stored. The heading still gives the full number.
    if (rows.size() > kTxRowsMax) rows.resize(kTxRowsMax);
    // Becomes true once a drawn row has an excerpt; the hint below the table is printed only then,
    // as without one there is no tooltip to point to.
    bool quoted = false;
    out += "<div class=\"lbl\">Lançamentos (" + std::to_string(l.tx.size()) + ")</div>"
           "<div class=\"tblwrap\" style=\"max-height:260px\"><table class=\"txt\"><thead><tr><th>Data / período</th>"
           "<th>Meio</th><th>Débito / crédito</th><th>Valor</th><th>Qtde</th><th>Ocorr.</th><th>Origem do dado</th>"
           "</tr></thead><tbody>";
    for (const TxLine* t : rows) {
      const bool q = t->q && !t->q->empty();
      quoted = quoted || q;
      out += "<tr";
      if (q) out += " title=\"" + esc(*t->q) + "\"";
      out += "><td>" + (t->d ? esc(fmtDate(*t->d)) : std::string());
      if (t->d2 && t->d2 != t->d) out += " a " + esc(fmtDate(*t->d2));
      // An absent mark or "op" needs no remark. "trecho" gets its own wording, and any other mark
      // is described as the period of the communication.
      if (t->dp && *t->dp != "op")
        out += std::string("<div class=\"fine\">") +
               (*t->dp == "trecho" ? "período citado no trecho" : "período da comunicação") + "</div>";
      const std::string ins = txIns(*t);
      const std::string cd = cdText(txCD(l, *t), false);
      // Two texts grown side by side: the codes, parted by commas, fill the cell, and the full
      // descriptions, one to a line, become its tooltip.
      std::string codes, texts;
      for (const Oco& o : txOcos(*t)) {
        if (!codes.empty()) {
          codes += ", ";
          texts += "\n";
        }
        codes += ocoCode(o);
        texts += o.t;
      }
      out += "</td><td>" + esc(ins.empty() ? "não informado" : ins) + "</td><td>" + esc(cd.empty() ? "—" : cd) +
             "</td><td style=\"text-align:right\">" + fmtMoney(t->v) + "</td><td style=\"text-align:right\">" +
             (t->n ? numText(*t->n) : std::string()) + "</td><td title=\"" + esc(texts) + "\">" + esc(codes) +
             "</td><td>" + esc(trunc(t->h, 44)) + (q ? " ⓘ" : "") + originBlock(t->org) + "</td></tr>";
    }
    out += "</tbody></table></div>";
    if (quoted)
      out += "<p class=\"fine\">Passe o mouse sobre a linha para ver o trecho do RIF de onde o valor foi lido.</p>";
  }
  out += "<div class=\"row\">" + btn("iLDel", "Excluir vínculo", "sm danger", "trash") + "</div>";
  return out;
}

// Sections depend on what is selected: merging needs two entities, grade and source need a link,
// pinning needs an entity. Deleting is offered for any group.
std::string inspMulti(const std::vector<Entity*>& es, const std::vector<Link*>& ls) {
  std::string out = kvCard({{"Entidades", std::to_string(es.size())}, {"Vínculos", std::to_string(ls.size())}});
  if (es.size() >= 2) {
    out += "<div class=\"lbl\">Mesclar entidades</div><p class=\"fine\">Use quando forem a mesma pessoa, empresa ou "
           "conta. Os vínculos passam para a entidade mantida; campos vazios são completados e os nomes "
           "alternativos vão para a nota.</p><select class=\"field\" id=\"mKeep\">";
    for (const Entity* e : es)
      out += "<option value=\"" + esc(e->id) + "\"" + (e->id == multi.keep ? " selected" : "") + ">Manter: " +
             esc(entName(e)) + " [" + esc(e->code) + "]</option>";
    out += "</select>" + btn("mMerge", "Mesclar " + std::to_string(es.size()) + " entidades", "primary", "merge");
  }
  if (!ls.empty()) {
    out += "<div class=\"lbl\">Grau dos " + std::to_string(ls.size()) + " vínculo(s)</div>" + gradeSeg("mGrade", "mGrade", "");
    out += "<label class=\"lbl\">Fonte (aplicar a todos)<div class=\"row\"><input class=\"field\" id=\"mSrc\" "
           "placeholder=\"Ex.: Relatório de análise nº …\" value=\"" + esc(multi.src) + "\">" +
           btn("mSrcOk", "Aplicar", "sm") + "</div></label>";
  }
  if (!es.empty())
    out += "<div class=\"row\">" + btn("mPin", "Fixar", "sm", "pin") + btn("mUnpin", "Soltar", "sm") +
           btn("mNb", "Vizinhança", "sm", "focus") + "</div>";
  out += "<div class=\"row\">" + btn("mDel", "Excluir seleção", "danger", "trash") + "</div>";
  return out;
}

// Does nothing while the tab or the whole panel is hidden, so showing either has to be followed by
// a call to this function.
void renderInspector() {
  if (!S.P || S.ui.panelOff || S.panelTab != "insp") return;
  std::string out, key;
  const std::vector<std::string> keys(S.sel.begin(), S.sel.end());
  if (keys.size() == 1) {
    const SelObj o = selObj(keys[0]);
    // The key is kept only if it still leads to an entity or a link. For a key that finds neither,
    // the panel falls back to the project summary and binds to no item.
    if (o.e || o.l) key = keys[0];
    out = o.e ? inspEntity(*o.e) : o.l ? inspLink(*o.l) : inspNone();
  } else if (keys.size() > 1) {
    const auto es = selEnts();
    // The first selected entity is the default, the same one the select shows before it is
    // touched, so merging at once keeps the entity the user sees. With only links selected there
    // is none, and the id stays empty.
    multi = {es.empty() ? std::string() : es.front()->id, {}};
    out = inspMulti(es, selLinks());
  } else {
    out = inspNone();
  }
  // The binding learns which item the fields belong to before those fields appear. An empty key
  // stands for the views without a single item.
  bindInputs(key);
  host().setHtml("pInsp", out);
}

void setType(const std::string& id, const std::string& t) {
  Entity* e = S.P ? S.P->ents.find(id) : nullptr;
  // A type the catalogue does not know is refused before a mutation begins, so no undo step arises
  // from it.
  if (!e || !TYPES.has(t)) return;
  mutate([&] {
    e->t = t;
    // The code is renewed only when its prefix does not fit the new type. If that prefix is P, P-7
    // stays and Q-3 is replaced. The hyphen belongs to the test, so PX-1 does not pass for P.
    if (!e->code.starts_with(std::string(typeDef(t).pre) + "-")) e->code = nextCode(t);
  });
}

// The arrow is turned together with the ends, so the direction of the flow survives: X to Y with
// "fwd" becomes Y and X with "back", still from X to Y. Any other arrow value is left alone.
void swapEnds(const std::string& linkId) {
  Link* l = S.P ? S.P->links.find(linkId) : nullptr;
  if (!l) return;
  mutate([&] {
    std::swap(l->a, l->b);
    if (l->arrow == "fwd") {
      l->arrow = "back";
    } else if (l->arrow == "back") {
      l->arrow = "fwd";
    }
  });
}

// Calls `done` with true straight away unless at least two different identifiers are found,
// otherwise with the user's answer. Entities without an identifier are not counted: one with a
// number and one without are merged unasked.
void askDifferentDocs(const std::vector<std::string>& ids, const std::function<void(bool)>& done) {
  std::set<std::string> keys;
  for (const auto& id : ids)
    if (const Entity* e = E(id))
      if (auto k = entKey(*e)) keys.insert(*k);
  if (keys.size() <= 1) return done(true);
  confirmDlg("Documentos diferentes",
             "As entidades selecionadas têm identificadores diferentes (CPF, CNPJ, conta etc.). Mesclar pode unir "
             "pessoas ou contas distintas. Continuar?",
             done, "Mesclar mesmo assim", true);
}

void mergeSel(const std::string& keep) {
  // Ids are collected instead of pointers because the answer may come only after the dialog; by
  // then a pointer could lead to an entity that has moved or gone.
  std::vector<std::string> ids;
  for (const Entity* e : selEnts()) ids.push_back(e->id);
  if (ids.size() < 2 || !S.P->ents.find(keep)) return;
  askDifferentDocs(ids, [keep, ids](bool yes) {
    if (!yes) return;
    mutate([&] {
      // The selection still holds the merged ids, so it is reduced to the kept entity within the
      // same mutation.
      mergeInto(keep, ids);
      S.sel.clear();
      S.sel.insert("e:" + keep);
    });
    toast("Entidades mescladas.", "Desfazer", [] { undo(); });
  });
}

namespace {

// Choosing, reading and shrinking the picture run one after another through callbacks. The
// selection may change meanwhile, so the target is remembered in S.photoFor and not taken from the
// selection at the end.
void pickPhoto(const std::string& id) {
  S.photoFor = id;
  host().pickFiles("image/*", false, [](const Reply& r) {
    if (!r.ok || r.data.size() <= 2) return;  // cancelled: "[]"
    host().readFile(0, [](const Reply& file) {
      auto unreadable = [] { toast("Não foi possível ler a imagem."); };
      if (!file.ok) return unreadable();
      host().resizeImage(file.data, kPhotoSide, 0.85, [unreadable](const Reply& img) {
        // Only a JPEG data URL is stored, a form the preview can use directly as its source. Any
        // other reply is reported as unreadable and the entity keeps the photo it had.
        if (!img.ok || !img.data.starts_with("data:image/jpeg;base64,")) return unreadable();
        // Looked up again because the entity or even the project may have been closed or deleted
        // since the choice; in that case the picture is dropped silently.
        Entity* e = S.photoFor && S.P ? S.P->ents.find(*S.photoFor) : nullptr;
        if (!e) return;
        mutate([&] { e->photo = img.data; });
      });
    });
  });
}

// Runs `fn` on each selected link inside one mutation, so a change to twenty links is undone in
// one go. The links are passed by reference, and `fn` edits the project directly.
template <class Fn>
void eachSelLink(Fn fn) {
  mutate([&] {
    for (Link* l : selLinks()) fn(*l);
  });
}

template <class Fn>
void eachSelEnt(Fn fn) {
  mutate([&] {
    for (Entity* e : selEnts()) fn(*e);
  });
}

}  // namespace

// The entity list and the bound fields are offered the event first; only what they leave is
// compared with the panel's own controls. False means that the event is still free for others.
bool inspectorEvent(const Event& ev) {
  if (!S.P) return false;
  if (entListEvent(ev) || bindEvent(ev)) return true;
  const std::vector<std::string> keys(S.sel.begin(), S.sel.end());
  // Stays empty unless exactly one item is selected. The tests of one.e and one.l below therefore
  // also keep single-item commands from acting on a group.
  const SelObj one = keys.size() == 1 ? selObj(keys[0]) : SelObj{};
  const std::string& t = ev.target;
  if (ev.type == "change") {
    if (t == "iType" && one.e) {
      setType(one.e->id, ev.value);
    } else if (t == "iKind" && one.l) {
      Link* l = one.l;
      mutate([&] { l->k = ev.value; });
    } else if (t == "mKeep") {
      // Only noted here; the project changes when the merge button is pressed.
      multi.keep = ev.value;
    } else {
      return false;
    }
    return true;
  }
  if (ev.type == "input" && t == "mSrc") {
    multi.src = ev.value;
    return true;
  }
  if (ev.type != "click") return false;
  if (ev.act == "rifTog") {
    // False becomes true and anything else becomes false, the counterpart of the test that draws
    // the section.
    S.ui.rifOpen = S.ui.rifOpen == false;
    saveUI();
    return false;  // the browser opens or closes the section
  }
  // Controls that occur several times, such as rows and grade buttons, are recognised by their
  // action, with the item or choice in ev.id. Single buttons are recognised by their element id in
  // `t`.
  if (ev.act == "iLinkRow") {
    select({"l:" + ev.id});
  } else if (ev.act == "iEnd") {
    select({"e:" + ev.id});
    centerOn(ev.id);
  } else if (ev.act == "iArrow" && one.l) {
    Link* l = one.l;
    mutate([&] { l->arrow = ev.id; });
  } else if (ev.act == "iGrade" && one.l) {
    Link* l = one.l;
    mutate([&] { l->g = ev.id; });
  } else if (ev.act == "mGrade") {
    eachSelLink([&](Link& l) { l.g = ev.id; });
  } else if (t == "iSwap" && one.l) {
    swapEnds(one.l->id);
  } else if (t == "iPhoto" && one.e) {
    pickPhoto(one.e->id);
  } else if (t == "iPhotoDel" && one.e) {
    Entity* e = one.e;
    mutate([&] { e->photo.reset(); });
  } else if (t == "iNb" || t == "mNb") {
    setFocus(1);
  } else if (t == "iLink") {
    startLink();
  } else if (t == "iDel" || t == "iLDel" || t == "mDel") {
    // The three delete buttons share one command, which works from the selection, so it needs no
    // id from the event.
    deleteSel();
  } else if (t == "mMerge") {
    mergeSel(multi.keep);
  } else if (t == "mSrcOk") {
    // Blanks around the text are removed, and an empty result is ignored: pressing the button with
    // nothing typed does not wipe the sources of the selected links.
    const std::string src(trimJs(multi.src));
    if (!src.empty()) eachSelLink([&](Link& l) { l.src = src; });
  } else if (t == "mPin") {
    eachSelEnt([](Entity& e) { e.pin = true; });
  } else if (t == "mUnpin") {
    eachSelEnt([](Entity& e) { e.pin = false; });
  } else {
    return false;
  }
  return true;
}

}  // namespace cv
