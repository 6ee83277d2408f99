// corvela-cli: the application's imports, exports, reports and checks from a
// shell, on project files. Each command starts the engine on a headless host
// and calls the functions the page's dialogs call, so a file made here is the
// file the page would make from the same inputs and clock.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "cli/args.hpp"
#include "cli/check.hpp"
#include "core/json.hpp"
#include "core/model.hpp"
#include "core/state.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"
#include "host/HeadlessHost.hpp"
#include "host/NativeCrypto.hpp"
#include "io/csv.hpp"
#include "io/export.hpp"
#include "io/files.hpp"
#include "io/graphfile.hpp"
#include "io/mapreport.hpp"
#include "io/projectfile.hpp"
#include "io/tableimport.hpp"
#include "io/tree.hpp"
#include "money/money.hpp"
#include "reports/moneyreport.hpp"
#include "reports/rel.hpp"
#include "reports/rifreport.hpp"
#include "rif/import.hpp"
#include "rif/importdlg.hpp"
#include "simba/import.hpp"
#include "simba/reader.hpp"
#include "ui/projects.hpp"
#include "ui/shell.hpp"
#include "view/render.hpp"

namespace fs = std::filesystem;
using namespace cv;

namespace {

HeadlessHost H;
Args A;
json::object summary;  // --json: what the command did

void append(std::string_view key, json::value v) {
  json::value& list = summary[key];
  if (!list.is_array()) list.emplace_array();
  list.as_array().push_back(std::move(v));
}

// --- Files and passwords -------------------------------------------------------------

std::string readAll(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw Failure{1, "arquivo não encontrado: " + utf8Of(path)};
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in) throw Failure{1, "não foi possível ler " + utf8Of(path)};
  return bytes.str();
}
std::string readAll(const std::string& path) { return readAll(pathOf(path)); }

// Written beside the target, then renamed over it: a failed write never
// leaves half a project where the old one was.
void writeAll(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw Failure{1, "não foi possível gravar " + utf8Of(path)};
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) throw Failure{1, "não foi possível gravar " + utf8Of(path) + ": " + ec.message()};
  if (!A.json) std::cerr << "gravado: " << utf8Of(path) << '\n';
  append("arquivos", json::value(utf8Of(path)));
}

// The password of the protected project opened, kept so that writing it
// back never leaves it in clear.
std::optional<std::string> openedPassword;

// The password: the first line of --senha-arquivo, or typed at the terminal
// without echo. Never an argument: others on the machine would see it.
std::string password(bool twice) {
  if (A.has("senha-arquivo")) {
    std::string pw = readAll(A.get("senha-arquivo"));
    pw = pw.substr(0, pw.find_first_of("\r\n"));
    return pw;
  }
  if (!isTerminal(0)) throw Failure{2, "sem terminal para pedir a senha: informe-a com --senha-arquivo ARQUIVO"};
  std::string pw = readHidden("Senha do arquivo: ");
  if (twice && readHidden("Repita a senha: ") != pw) throw Failure{1, "As senhas não conferem."};
  return pw;
}

// --- The engine --------------------------------------------------------------------------

void startEngine() {
  if (A.has("data-hora")) {
    auto at = parseWhen(A.get("data-hora"));
    if (!at) throw Failure{2, "--data-hora: use AAAA-MM-DDTHH:MM[:SS] com fuso opcional (Z, -03:00)"};
    H.epochFixed = at->first;
    H.tzFixed = at->second;
  }
  H.answerYes = A.has("sim");
  setHost(&H);
  init();
  H.run();
}

// The last message the engine showed since `from`, or `fallback`.
std::string lastMessage(std::size_t from, std::string fallback) {
  return H.messages.size() > from ? H.messages.back() : std::move(fallback);
}

// Opens a project file as the page does, protected or not; its plain JSON
// text is given back (for the checks, which read it member by member).
std::string openFile(const std::string& path) {
  std::string text = readAll(path);
  const std::string name = utf8Of(pathOf(path).filename());
  // A plain export needs no parse to tell (a large project is parsed once).
  const bool plainExport = text.starts_with(kPlainFileStart);
  if (!plainExport && jsonMemberText(text, "format") == std::optional<std::string>("corvela-cripto")) {
    std::optional<std::string> plain;
    bool answered = false;
    openedPassword = password(false);
    decryptObj(text, *openedPassword, [&](std::optional<std::string> t) {
      plain = std::move(t);
      answered = true;
    });
    H.run();
    if (!answered || !plain) throw Failure{1, name + ": " + std::string(kWrongPassword)};
    text = std::move(*plain);
  }
  const auto before = S.P;
  const std::size_t seen = H.messages.size();
  importProjectText(text);
  H.run();
  if (S.P == before) throw Failure{1, name + ": " + lastMessage(seen, "não foi possível abrir o projeto.")};
  return text;
}

// Writes the open project as the page's Export project does, protected when
// asked or when it was opened from a protected file.
void saveFile(const fs::path& path) {
  std::string envelope = exportEnvelope();
  if (A.has("proteger") || openedPassword) {
    const std::string pw = openedPassword ? *openedPassword : password(true);
    if (utf16Length(pw) < kMinPassword) throw Failure{1, std::string(kShortPassword)};
    std::optional<std::string> sealed;
    encryptObj(std::move(envelope), pw, [&](std::optional<std::string> w) { sealed = std::move(w); });
    H.run();
    if (!sealed) throw Failure{1, "Não foi possível proteger o arquivo."};
    envelope = std::move(*sealed);
  }
  writeAll(path, envelope);
}

// Progress on the terminal only: a script reading stderr gets the messages.
void progress(std::size_t done, std::size_t total, std::string_view what) {
  if (A.json || !isTerminal(2)) return;
  std::cerr << "\r[" << done << "/" << total << "] " << what << "\x1b[K" << (done == total ? "\n" : "");
}

void say(const std::string& line) {
  if (!A.json) std::cout << line << '\n';
  append("mensagens", json::value(line));
}

// The entity a text names: its code, its CPF/CNPJ or its name; none.
const Entity* entityNamed(const std::string& text) {
  const std::string d = digits(text), n = norm(text);
  for (const Entity& e : S.P->ents)
    if (e.code == text) return &e;
  if (d.size() == 11 || d.size() == 14)
    for (const Entity& e : S.P->ents)
      if (digits(e.f.get("cpf")) == d || digits(e.f.get("cnpj")) == d) return &e;
  for (const Entity& e : S.P->ents)
    if (norm(e.label) == n) return &e;
  return nullptr;
}

// --- importar ------------------------------------------------------------------------------

bool treeFile(const fs::path& p) {
  static const std::set<std::string> kExt = {".mm", ".opml", ".xml", ".md", ".markdown", ".json"};
  std::string ext = utf8Of(p.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return kExt.contains(ext);
}

// Every file named, a folder standing for the files directly inside it, in
// name order.
std::vector<fs::path> inputFiles() {
  std::vector<fs::path> out;
  for (const auto& arg : A.pos) {
    std::error_code ec;
    const fs::path path = pathOf(arg);
    if (fs::is_directory(path, ec)) {
      std::vector<fs::path> inside;
      for (const auto& e : fs::directory_iterator(path))
        if (e.is_regular_file()) inside.push_back(e.path());
      std::sort(inside.begin(), inside.end());
      out.insert(out.end(), inside.begin(), inside.end());
    } else if (fs::is_regular_file(path, ec)) {
      out.push_back(path);
    } else {
      throw Failure{1, "arquivo não encontrado: " + arg};
    }
  }
  return out;
}

void reportRif(const std::string& reportJson) {
  auto rep = parseJson(reportJson);
  if (!rep || !rep->is_object()) return;
  const auto& r = rep->as_object();
  json::object stats;
  if (const json::value* s = r.if_contains("stats"); s && s->is_object()) stats = s->as_object();
  auto st = [&](std::string_view k) {
    const json::value* v = stats.if_contains(k);
    return fmtNum(v && v->is_number() ? v->to_number<double>() : 0);
  };
  const json::value* rif = r.if_contains("rif");
  say("RIF nº " + std::string(rif && rif->is_string() ? rif->get_string() : "") + ": entidades novas " + st("newE") + " (e " + st("oldE") +
      " que já existiam no projeto); valores lidos no texto " + st("flows") + "; vínculos por papel " +
      st("roles") + "; contas criadas " + st("contas") + "; comunicações não somadas " + st("skippedCom") +
      "; linhas descartadas " + st("discarded") + "; CPF/CNPJ com dígito inválido " + st("badDoc"));
  append("rif", json::object{{"rif", rif ? *rif : json::value()}, {"stats", stats}});
}

// Imports the RIF sets found among the files; gives their numbers.
std::vector<std::string> importRif(RifPick pick) {
  if (pick.sets.empty()) return {};
  if (std::any_of(pick.sets.begin(), pick.sets.end(), [](const RifSet& s) { return s.num == "?"; }))
    rifNumberUnnamed(pick, A.has("rif-numero") ? A.get("rif-numero") : rifFreeNumber());
  if (!A.json && isTerminal(2))
    for (const RifSet& s : pick.sets)
      std::cerr << "RIF nº " << s.num << ": importando "
                << fmtNum(s.com ? static_cast<double>(s.com->data.size()) : 0) << " comunicações…\n";
  RifOpts o;
  if (A.has("grau")) o.gFlow = o.gRole = A.get("grau");
  std::vector<std::string> reports;
  try {
    reports = rifImport(pick.sets, o);
  } catch (const std::exception& e) {
    host().logError(e.what());
    throw Failure{1, "Não foi possível importar o RIF: nada foi gravado."};
  }
  H.run();
  for (const auto& rep : reports) reportRif(rep);
  std::vector<std::string> nums;
  for (const RifSet& set : pick.sets) nums.push_back(set.num);
  return nums;
}

// The deliveries as the page's dialog reads, checks and imports them. A
// file refused writes nothing: a script must not take half of what it
// named. Lines not read and the other findings are told, as the dialog
// tells them before the import.
void importSimba(const std::vector<fs::path>& paths) {
  std::vector<SimbaFile> files;
  for (const fs::path& p : paths) {
    std::string bytes = readAll(p);
    const double size = static_cast<double>(bytes.size());
    std::string sha = hexOf(crypto::sha256(bytes));
    files.push_back({utf8Of(p.filename()), std::move(bytes), size, std::move(sha)});
  }
  const SimbaRead read = readSimba(std::move(files));
  if (!read.refused.empty()) {
    std::string why;
    for (const auto& [file, reason] : read.refused) why += (why.empty() ? "" : "\n") + file + ": " + reason;
    throw Failure{1, why + "\nNenhuma entrega foi importada."};
  }
  const SimbaCheck check = simbaCheck(read);
  for (const SimbaFinding& f : check.findings)
    std::cerr << f.file << (f.line ? ": linha " + std::to_string(f.line) : std::string()) << ": " << f.what
              << (f.text.empty() ? "" : " — " + f.text) << '\n';
  if (A.has("conferencia")) writeAll(A.get("conferencia"), csvBlob(simbaCheckRows(check)).bytes);
  std::optional<TStats> st;
  try {
    st = simbaImport(read, check);
  } catch (const std::exception& e) {
    host().logError(std::string("Importar sigilo bancário: ") + e.what());
    throw Failure{1, "Não foi possível importar o sigilo bancário: nada foi gravado."};
  }
  H.run();
  json::array deliveries;
  for (const SimbaDelivery& d : read.deliveries)
    deliveries.push_back(json::object{{"entrega", d.name},
                                      {"contas", d.contas.size()},
                                      {"titulares", d.titulares.size()},
                                      {"lancamentos", d.entries.size()},
                                      {"origemDestino", d.ods.size()}});
  json::object done{{"entregas", std::move(deliveries)}, {"achados", check.findings.size()}};
  if (st) {
    say(simbaToast(*st));
    done["novas"] = json::object{{"entidades", st->n}, {"vinculos", st->k}, {"lancamentos", st->t}, {"repetidos", st->r}};
  }
  append("simba", std::move(done));
}

void importTable(const fs::path& path, std::string bytes) {
  const std::string name = utf8Of(path.filename());
  const Received got{name, static_cast<double>(bytes.size()), hexOf(crypto::sha256(bytes))};
  auto refuse = [&](std::string_view why) { return Failure{1, name + ": " + std::string(why)}; };
  switch (sniff(bytes)) {
    case Sniff::unreadable: throw refuse(kTableUnreadable);
    case Sniff::workbook: throw refuse(kNoReader);
    case Sniff::text: break;
  }
  std::vector<TRow> rows = rowsOfCsv(parseCSV(decodeText(std::move(bytes), TextRule::table)));
  if (rows.empty()) throw refuse(kNoRows);
  if (rows.size() > kTableRowLimit) throw refuse(tableTooBig(static_cast<double>(rows.size())));
  padRows(rows);
  TableOpts o;
  chooseMode(rows, o);
  if (A.has("grau")) o.grade = A.get("grau");
  // A statement's holder: an entity of the project, or else a new one.
  if (A.has("titular")) {
    if (const Entity* e = entityNamed(A.get("titular"))) {
      o.holderId = e->id;
    } else {
      o.holderName = A.get("titular");
      o.holderDoc = digits(A.get("titular-doc"));
    }
  }
  o.src = std::string(trimJs(A.get("fonte")));
  if (o.src.empty() && !host().confirm(kNoSource))
    throw Failure{1, name + ": importação sem fonte recusada (informe --fonte, ou --sim para aceitar)"};
  const TRead read = interpret(rows, o, true);
  for (const TLine& l : read.preview)
    if (!l.err.empty()) std::cerr << name << ": linha " << l.num << ": " << l.err << '\n';
  if (read.good.empty()) throw refuse("nenhuma linha aproveitável (" + fmtNum(static_cast<double>(read.bad)) + " com erro).");
  std::optional<TStats> st;
  try {
    st = doImport(read, o, got);
  } catch (const std::exception& e) {
    host().logError(std::string("Importar tabela: ") + e.what());
    throw refuse("Não foi possível importar a tabela: nada foi gravado.");
  }
  H.run();
  if (st) say(name + ": " + importToast(*st));
}

// Writes what the engine downloaded: into the folder `to` names (none: the
// current one), or at `to` itself when one file was made and `to` is not a
// folder.
void writeDownloads(std::size_t from, const std::string& to) {
  if (H.downloads.size() == from) throw Failure{1, lastMessage(0, "nada foi exportado.")};
  const fs::path out = to.empty() ? fs::path(".") : pathOf(to);
  std::error_code ec;
  const bool single = H.downloads.size() - from == 1 && !fs::is_directory(out, ec) && out.has_extension();
  if (!single) fs::create_directories(out, ec);
  for (std::size_t i = from; i < H.downloads.size(); ++i)
    writeAll(single ? out : out / H.downloads[i].name, H.downloads[i].bytes);
}

// Writes the Word report of each RIF named, as the page's "Gerar Word"
// makes it, where `to` says (writeDownloads).
void writeRifReports(const std::vector<std::string>& nums, const RifDocOpt& o, const std::string& to) {
  const std::size_t seen = H.messages.size(), from = H.downloads.size();
  for (const std::string& num : nums) buildRifDOCX(num, o);
  H.run();
  if (H.downloads.size() - from != nums.size()) throw Failure{1, lastMessage(seen, "nada foi exportado.")};
  writeDownloads(from, to);
}

int cmdImportar() {
  const bool existing = A.has("projeto");
  if (!existing && !A.has("saida")) throw Failure{2, "informe -o SAIDA (projeto novo) ou --projeto ARQUIVO"};
  if (A.pos.empty()) throw Failure{2, "informe os arquivos ou pastas a importar"};
  const fs::path out = A.has("saida") ? pathOf(A.get("saida")) : pathOf(A.get("projeto"));
  if (!existing && fs::exists(out) && !A.has("sim"))
    throw Failure{2, utf8Of(out) + " já existe: use --projeto para importar nele, ou --sim para substituí-lo"};
  static const std::set<std::string> kGrades = {"conf", "prov", "pend", "coinc"};
  if (A.has("grau") && !kGrades.contains(A.get("grau"))) throw Failure{2, "--grau: conf, prov, pend ou coinc"};
  const std::vector<fs::path> files = inputFiles();
  startEngine();
  std::vector<std::string> rifNumbers;
  std::vector<fs::path> trees, others;
  for (const auto& f : files) (treeFile(f) ? trees : others).push_back(f);
  if (!trees.empty()) {
    // A mind map always becomes a project of its own, as on the page.
    if (existing || files.size() > 1) throw Failure{2, "um mapa em árvore vira um projeto novo: importe-o sozinho, com -o"};
    H.files = {utf8Of(trees[0])};
    const auto before = S.P;
    const std::size_t seen = H.messages.size();
    importTreeFile(PickedFile{utf8Of(trees[0].filename()), "", 0, 0});
    H.run();
    if (S.P == before) throw Failure{1, utf8Of(trees[0].filename()) + ": " + lastMessage(seen, std::string(kTableUnreadable))};
    say(lastMessage(seen, ""));
    if (A.has("nome")) S.P->name = A.get("nome");
  } else {
    if (existing) {
      openFile(A.get("projeto"));
    } else {
      createProject(A.has("nome") ? A.get("nome") : utf8Of(out.stem()), std::nullopt);
      H.run();
    }
    // Bank-secrecy files are told by the end of their names, RIF tables by
    // their headers; whatever the RIF reader leaves is a table of its own.
    std::vector<fs::path> simba;
    std::vector<RifFile> rif;
    std::map<std::string, fs::path> byName;
    for (std::size_t i = 0; i < others.size(); ++i) {
      progress(i + 1, others.size(), utf8Of(others[i].filename()));
      if (simbaKindOf(utf8Of(others[i].filename()))) {
        simba.push_back(others[i]);
        continue;
      }
      std::string bytes = readAll(others[i]);
      std::string sha = hexOf(crypto::sha256(bytes));
      rif.push_back({utf8Of(others[i].filename()), std::move(bytes), std::move(sha)});
      byName[utf8Of(others[i].filename())] = others[i];
    }
    RifPick pick = rifSets(std::move(rif));
    const auto ignored = pick.ignored;
    rifNumbers = importRif(std::move(pick));
    if (!simba.empty()) importSimba(simba);
    for (const auto& [name, why] : ignored) {
      const fs::path& p = byName[name];
      importTable(p, readAll(p));
    }
  }
  if (A.has("relatorio-rif") && rifNumbers.empty()) throw Failure{1, "--relatorio-rif: nenhum RIF foi importado"};
  summary["contagens"] = countsJson(*S.P);
  saveFile(out);
  // The reports of the RIFs just imported, from the project as written.
  if (A.has("relatorio-rif")) writeRifReports(rifNumbers, RifDocOpt{readRel(S.P->rel), ""}, A.get("relatorio-rif"));
  return 0;
}

// --- exportar ---------------------------------------------------------------------------------

// The Word reports carry a picture of the map, which this build may have no
// way to draw (Windows): said before any work.
void needPictures() {
  if (!HeadlessHost::drawsPictures())
    throw Failure{1, "esta versão (Windows) não desenha imagens, e o relatório Word leva o mapa: "
                     "gere-o com a versão para Linux ou na página"};
}

int cmdExportar() {
  if (A.pos.size() != 1) throw Failure{2, "informe um arquivo de projeto"};
  const std::string fmt = A.has("formato") ? A.get("formato") : "";
  static const std::set<std::string> kFormats = {"svg", "csv", "docx", "graphml", "gexf"};
  if (!kFormats.contains(fmt)) throw Failure{2, "--formato: svg, csv, docx, graphml ou gexf"};
  if (fmt == "docx") needPictures();
  startEngine();
  openFile(A.pos[0]);
  renderAll();
  const std::size_t from = H.downloads.size();
  if (fmt == "svg") exportSVGFile(false);
  if (fmt == "csv")
    for (char kind : {'E', 'L', 'T'}) exportCSV(kind, false);
  if (fmt == "docx") exportDOCX(false);
  if (fmt == "graphml" || fmt == "gexf") exportGraphFile(fmt, false);
  H.run();
  writeDownloads(from, A.get("saida"));
  return 0;
}

// --- relatorio ----------------------------------------------------------------------------------

int reportPath() {
  if (A.all("alvo").empty()) throw Failure{2, "informe ao menos um --alvo (código, CPF/CNPJ ou nome)"};
  needPictures();
  startEngine();
  openFile(A.pos[1]);
  S.mf = MF{};
  if (A.has("saltos")) S.mf.hops = std::clamp(std::atoi(A.get("saltos").c_str()), 1, 6);
  if (A.has("minimo")) {
    const auto v = parseMoney(A.get("minimo"));
    if (!v) throw Failure{2, "--minimo: valor inválido"};
    S.mf.minVal = *v;
  }
  if (A.has("sentido")) S.mf.dir = A.get("sentido");
  if (S.mf.dir != "out" && S.mf.dir != "in" && S.mf.dir != "both") throw Failure{2, "--sentido: out, in ou both"};
  S.sel.clear();
  for (const auto& t : A.all("alvo")) {
    const Entity* e = entityNamed(t);
    if (!e) throw Failure{1, "alvo não encontrado no projeto: " + t};
    S.sel.insert("e:" + e->id);
  }
  const std::size_t seen = H.messages.size();
  runMoney();
  H.run();
  if (!S.money || S.money->L.empty()) throw Failure{1, lastMessage(seen, std::string(kMoneyNoFlow))};
  const std::size_t from = H.downloads.size();
  buildMoneyDOCX(readRel(S.P->rel));
  H.run();
  writeDownloads(from, A.get("saida"));
  return 0;
}

// The RIF report with the header stored in the project; the mode, the
// number of counterparts and the full texts given here apply to this report
// only: the project file is not written.
int reportRif() {
  const std::string modo = A.get("modo");
  if (A.has("modo") && modo != "resumo" && modo != "completo") throw Failure{2, "--modo: resumo ou completo"};
  startEngine();
  openFile(A.pos[1]);
  const std::vector<std::string> nums = rifNums();
  if (const auto why = rifDocRefusal(nums)) throw Failure{1, *why};
  if (A.has("rif") && std::find(nums.begin(), nums.end(), A.get("rif")) == nums.end())
    throw Failure{1, "RIF nº " + A.get("rif") + " não está no projeto (há: " + joinNonEmpty(nums, ", ") + ")"};
  const std::string num = rifDocNum(nums, A.get("rif"));
  TextMap fields;
  if (A.has("modo")) fields.set("modo", modo);
  if (A.has("top")) fields.set("top", A.get("top"));
  const RifDocOpt o{readRel(relWith(S.P->rel, fields, A.has("integral") ? std::optional(true) : std::nullopt)),
                    A.get("indexador")};
  writeRifReports({num}, o, A.get("saida"));
  return 0;
}

int cmdRelatorio() {
  const std::string kind = A.pos.empty() ? "" : A.pos[0];
  if (A.pos.size() != 2 || (kind != "caminho" && kind != "rif"))
    throw Failure{2, "uso: relatorio caminho PROJETO --alvo X, ou relatorio rif PROJETO"};
  return kind == "caminho" ? reportPath() : reportRif();
}

// --- verificar, info --------------------------------------------------------------------------

// The custody log against the files in a folder (and its subfolders): an
// entry is found when a file there has its SHA-256. True when all are.
bool checkFiles(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(pathOf(dir), ec)) throw Failure{2, "--arquivos: " + dir + " não é uma pasta"};
  std::map<std::string, std::string> byHash;  // SHA-256 -> first file found with it
  for (auto it = fs::recursive_directory_iterator(pathOf(dir), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    byHash.emplace(hexOf(crypto::sha256(readAll(it->path()))), utf8Of(fs::relative(it->path(), pathOf(dir), ec)));
  }
  if (ec) throw Failure{1, "--arquivos: não foi possível ler " + dir + ": " + ec.message()};
  json::array list;
  std::size_t missing = 0;
  for (const CustEntry& c : S.P->cust) {
    auto hit = c.sha.empty() ? byHash.end() : byHash.find(c.sha);
    const bool found = hit != byHash.end();
    missing += !found;
    say(c.id + " " + c.nome + ": " +
        (found ? "encontrado (" + hit->second + ")"
               : c.sha.empty() ? std::string("sem SHA-256 registrado, não há como conferir")
                               : "nenhum arquivo com SHA-256 " + c.sha));
    list.push_back(json::object{{"id", c.id},
                                {"arquivo", c.nome},
                                {"sha256", c.sha},
                                {"encontrado", found ? json::value(hit->second) : json::value(nullptr)}});
  }
  summary["arquivos"] = std::move(list);
  say(missing == 0 ? "Todos os arquivos do registro de custódia foram encontrados."
                   : fmtNum(static_cast<double>(missing)) + " arquivo(s) do registro de custódia sem correspondente.");
  return missing == 0;
}

int cmdVerificar() {
  if (A.pos.size() != 1) throw Failure{2, "informe um arquivo de projeto"};
  startEngine();
  const std::string text = openFile(A.pos[0]);
  const std::vector<Damage> found = checkProject(text, *S.P);
  summary["contagens"] = countsJson(*S.P);
  json::array list;
  for (const Damage& d : found) {
    say(d.what + ": " + fmtNum(static_cast<double>(d.count)) + (d.example.empty() ? "" : " (ex.: " + d.example + ")"));
    list.push_back(json::object{{"problema", d.what}, {"quantidade", d.count}, {"exemplo", d.example}});
  }
  summary["problemas"] = std::move(list);
  say(found.empty() ? "Projeto íntegro." : "Projeto com problemas.");
  const bool filesOk = !A.has("arquivos") || checkFiles(A.get("arquivos"));
  return found.empty() && filesOk ? 0 : 1;
}

int cmdInfo() {
  if (A.pos.size() != 1) throw Failure{2, "informe um arquivo de projeto"};
  startEngine();
  openFile(A.pos[0]);
  const json::object info = infoJson(*S.P);
  summary["info"] = info;
  if (!A.json) std::cout << infoText(info);
  return 0;
}

int run(int argc, char** argv) {
  int code = 0;
  try {
    A = parseArgs(argc, argv);
    if (A.help || A.command.empty()) {
      std::cout << helpText(A.command);
      return A.command.empty() && !A.help ? 2 : 0;
    }
    summary["comando"] = A.command;
    if (A.command == "importar") code = cmdImportar();
    else if (A.command == "exportar") code = cmdExportar();
    else if (A.command == "relatorio") code = cmdRelatorio();
    else if (A.command == "verificar") code = cmdVerificar();
    else if (A.command == "info") code = cmdInfo();
  } catch (const Failure& f) {
    code = f.code;
    std::cerr << "corvela-cli: " << f.message << '\n';
    summary["erro"] = f.message;
  } catch (const std::exception& e) {
    code = 1;
    std::cerr << "corvela-cli: " << e.what() << '\n';
    summary["erro"] = e.what();
  }
  if (A.json && !A.help && !A.command.empty()) {
    summary["saida"] = code;
    std::cout << stringify(summary) << '\n';
  }
  return code;
}

// Every file is written and closed by now: the process ends without tearing
// down the project piece by piece (for a large RIF a good part of a second;
// the system takes the memory back at once).
[[noreturn]] void quit(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(code);
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

// Arguments arrive as UTF-16 and messages leave as UTF-8, whatever the
// console's code page.
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8FromWide(argv[i]));
  std::vector<char*> ptrs;
  for (auto& a : args) ptrs.push_back(a.data());
  quit(run(argc, ptrs.data()));
}
#else
int main(int argc, char** argv) { quit(run(argc, argv)); }
#endif
