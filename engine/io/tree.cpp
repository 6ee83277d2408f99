// Building the project of a tree import, and choosing the reader of a file.
#include "io/tree.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <span>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/trig.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "io/files.hpp"
#include "io/projectfile.hpp"
#include "io/tree_json.hpp"
#include "layout/force.hpp"
#include "ui/dialogs.hpp"
#include "ui/projects.hpp"

namespace cv {

namespace {

constexpr std::string_view kUnreadable = "Não foi possível ler o mapa.";
constexpr std::size_t kNoteMax = 20000, kNameMax = 120;
constexpr double kTreeToastMs = 8000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWord(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// A document number written as digit groups of these sizes, each group but
// the first after its optional separator, standing apart from letters and
// digits. Punctuated numbers are taken as written; a bare run of digits is a
// phone or an account as often as a document, so it counts only when its
// check digits hold.
struct DocPattern {
  std::span<const int> groups;
  std::string_view seps;
  bool (*ok)(std::string_view digits);
};
constexpr int kCnpjGroups[] = {2, 3, 3, 4, 2};
constexpr int kCpfGroups[] = {3, 3, 3, 2};
constexpr DocPattern kCnpj{kCnpjGroups, "../-", cnpjOk};
constexpr DocPattern kCpf{kCpfGroups, "..-", cpfOk};

std::optional<std::string> findDoc(std::string_view text, const DocPattern& p) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isDigit(text[i]) || (i > 0 && isWord(text[i - 1]))) continue;
    std::size_t j = i;
    bool punctuated = false, whole = true;
    for (std::size_t g = 0; g < p.groups.size() && whole; ++g) {
      if (g > 0 && j < text.size() && text[j] == p.seps[g - 1]) {
        ++j;
        punctuated = true;
      }
      for (int d = 0; d < p.groups[g] && whole; ++d, ++j) whole = j < text.size() && isDigit(text[j]);
    }
    if (!whole || (j < text.size() && isWord(text[j]))) continue;
    const std::string_view found = text.substr(i, j - i);
    if (punctuated || p.ok(found)) return std::string(found);
  }
  return std::nullopt;
}

// An edge label "R$ 1.500,00" is the link's value, not its text.
std::optional<double> labelMoney(std::string_view label) {
  const std::size_t at = label.find("R$");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 2;
  while (i < label.size() && (label[i] == ' ' || label[i] == '\t')) ++i;
  std::size_t j = i;
  while (j < label.size() && (isDigit(label[j]) || label[j] == '.' || label[j] == ',')) ++j;
  if (j == i || !isDigit(label[i])) return std::nullopt;
  return parseMoney(label.substr(i, j - i));
}

struct Builder {
  std::string src;
  std::vector<std::string> ids;  // in walk order

  // Makes the topic's entity, and its link from the parent when it has one.
  void add(const TreeNode& n, const Entity* parent) {
    std::string label(trimJs(n.text));
    if (label.empty()) label = "Tópico";
    std::string type = TYPES.has(n.type) ? n.type : "";
    TextMap fields;
    if (auto cnpj = findDoc(label, kCnpj); cnpj && (type.empty() || type == "empresa")) {
      type = "empresa";
      fields.set("cnpj", *cnpj);
    } else if (auto cpf = findDoc(label, kCpf); cpf && (type.empty() || type == "pessoa")) {
      type = "pessoa";
      fields.set("cpf", *cpf);
    }
    const Entity& e = makeEnt(type.empty() ? "outro" : type, label, fields, [&](Entity& made) {
      made.note = utf16Head(n.note, kNoteMax);
      made.src = src;
    });
    ids.push_back(e.id);
    if (parent) {
      makeLink(parent->id, e.id, "outro", [&](Link& l) {
        l.g = n.style == "dash" ? "prov" : n.style == "dot" ? "poss" : "pend";
        l.arrow = n.arrow == "fwd" || n.arrow == "back" || n.arrow == "both" ? n.arrow : "none";
        l.src = src;
        l.val = labelMoney(n.label);
        if (!l.val) l.lab = n.label;
      });
    }
    // Readers keep trees within kTreeDepth levels: the recursion is bounded.
    for (const TreeNode& c : n.children) add(c, &e);
  }
};

std::string lowerExt(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// A JSON file is a tree unless it says it is a project file (plain,
// protected or a bare record), which then opens as a project.
void importTreeJson(std::string text, const Received& file) {
  auto doc = parseJson(text);
  if (!doc) return toast(kUnreadable);
  const json::object* o = doc->if_object();
  const json::value* fmt = o ? o->if_contains("fmt") : nullptr;
  if (o && ((fmt && fmt->is_string() && fmt->get_string() == "corvela") || o->contains("format"))) {
    doc.reset();  // the project import parses the text its own way
    return importProjectText(std::move(text), file);
  }
  importTreeObj(treeFromJson(*doc), file);
}

}  // namespace

void layoutNew(const std::vector<std::string>& ids) {
  constexpr double kRadius = 300, kJitter = 20, kRadiusTopics = 50;
  for (const auto& id : ids) S.vis.E.insert(id);
  for (const Link& l : S.P->links) S.vis.L.insert(l.id);
  const double n = static_cast<double>(ids.size());
  const double radius = kRadius * std::sqrt(std::max(1.0, n / kRadiusTopics));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    Entity* e = E(ids[i]);
    const double angle = static_cast<double>(i) / n * 2 * std::numbers::pi;
    e->x = radius * cosine(angle) + host().random() * kJitter;
    e->y = radius * sine(angle) + host().random() * kJitter;
  }
  forceTicks(ids, ids.size() > 800 ? 120 : 300);
}

void importTreeObj(const Tree& tree, const Received& file) {
  if (!tree.root) return toast("Mapa sem conteúdo.");
  const std::string_view fname = file.name;
  std::string name;
  for (std::string_view s : {std::string_view(tree.title), std::string_view(tree.root->text), fname}) {
    if (!trimJs(s).empty()) {
      name = utf16Head(trimJs(s), kNameMax);
      break;
    }
  }
  if (name.empty()) name = "Mapa importado";
  auto built = std::make_shared<Project>(newProject(name));
  Builder b{"Importado de " + (fname.empty() ? std::string("mapa") : std::string(fname)), {}};
  {
    StandIn standIn(built);
    withCustody("arvore", {file}, "", [&](CustCounts&) {
      b.add(*tree.root, nullptr);
      layoutNew(b.ids);
    });
  }
  const std::size_t n = b.ids.size();
  createProject(
      "", std::move(*built),
      [n](const Project&) {
        toast(std::to_string(n) +
                  " tópicos importados. Os vínculos da árvore entram como \"pendente de confirmação\" (ou "
                  "provável/possível, se o traço indicava). Revise tipos e graus.",
              {}, {}, kTreeToastMs);
      },
      [] { toast("Não foi possível guardar o projeto importado neste computador."); });
}

void importTreeFile(const PickedFile& file) {
  const std::string ext = lowerExt(file.name);
  readReceived(
      file,
      [ext](std::optional<std::string> text, Received got) {
        if (!text) return toast(kUnreadable);
        try {
          if (ext == "json") return importTreeJson(std::move(*text), got);
          if (ext == "mm" || ext == "opml" || ext == "xml") {
            auto tree = treeFromXML(std::move(*text), ext == "mm" ? "mm" : "opml");
            if (!tree) return toast(kUnreadable);
            return importTreeObj(*tree, got);
          }
          importTreeObj(treeFromText(*text), got);
        } catch (const std::bad_alloc&) {
          toast(kUnreadable);
        }
      },
      ext == "json" ? TextRule::project : TextRule::table);
}

}  // namespace cv
