/*
 * Turns a type's field definitions into HTML controls. Each field becomes a caption around a
 * select, a text area or an input, chosen by the field's kind, and a type's fields are split
 * between a plain grid and a collapsible section. The attribute name given by the caller is passed
 * down to each control unchanged and decides both its id and its binding.
 */
#include "ui/fields.hpp"

#include "core/values.hpp"

namespace cv {

namespace {

// The control's id ("iF-" or "nF-" and the key) and binding attribute.
std::string bindAttr(const FieldDef& fd, std::string_view attr) {
  // For a key "x", "data-b" gives the id iF-x bound to "f.x"; another attribute gives the id nF-x
  // bound to "x".
  std::string out = attr == "data-b" ? "id=\"iF-" : "id=\"nF-";
  out += fd.k;
  out += "\" ";
  out += attr;
  out += "=\"";
  if (attr == "data-b") out += "f.";
  out += fd.k;
  out += '"';
  return out;
}

}  // namespace

std::string fieldWidget(const FieldDef& fd, std::string_view value, std::string_view attr) {
  const std::string_view kind = fKind(fd);
  const std::string b = bindAttr(fd, attr);
  // A text area takes the full width of the two-column grid.
  std::string out = kind == "area" ? "<label class=\"lbl\" style=\"grid-column:1/-1\">" : "<label class=\"lbl\">";
  out += fd.n;
  if (kind == "flag") {
    out += "<select class=\"field\" " + b + ">";
    for (auto [v, n] : {std::pair<std::string_view, std::string_view>{"", "—"}, {"sim", "Sim"}, {"nao", "Não"}}) {
      out += "<option value=\"";
      out += v;
      out += '"';
      // A value that is none of the three marks no option, and the browser then shows the first
      // one, the dash.
      if (v == value) out += " selected";
      out += '>';
      out += n;
      out += "</option>";
    }
    out += "</select>";
  } else if (kind == "area") {
    out += "<textarea class=\"field\" rows=\"3\" " + b + ">" + esc(value) + "</textarea>";
  } else if (kind == "money") {
    out += "<input class=\"field\" " + b + " data-k=\"moneytxt\" inputmode=\"decimal\" value=\"" + esc(value) + "\">";
  } else {
    out += "<input class=\"field\" " + b + " value=\"" + esc(value) + "\">";
  }
  out += "</label>";
  return out;
}

std::string fieldsBlock(std::string_view type, const TextMap& values, std::string_view attr,
                        bool open) {
  const TypeDef& td = typeDef(type);
  std::string ids, rest;
  int others = 0, filled = 0;
  for (const FieldDef& fd : td.f) {
    const std::string& v = values.get(fd.k);
    if (fKind(fd) == "id") {
      ids += fieldWidget(fd, v, attr);
    } else {
      // Fields outside the "id" kind are counted whether filled or not: five of them with two
      // filled read "(2/5)".
      ++others;
      if (!v.empty()) ++filled;
      rest += fieldWidget(fd, v, attr);
    }
  }
  std::string out;
  if (!ids.empty()) out += "<div class=\"grid2\">" + ids + "</div>";
  if (others > 0) {
    out += std::string("<details class=\"card\"") + (open ? " open" : "") + ">";
    out += "<summary class=\"lbl\" data-act=\"rifTog\">Dados do RIF e cadastrais (" + std::to_string(filled) + "/" +
           std::to_string(others) + ")</summary>";
    out += "<div class=\"fine\">Como informado pelo comunicante ou pela fonte indicada. Sinalizações "
           "(PEP, servidor, pessoa obrigada) não são confirmação.</div>";
    out += "<div class=\"grid2\">" + rest + "</div></details>";
  }
  return out;
}

}  // namespace cv
