/*
 * Turns the command line into an Args value and writes the help, both from the same two tables, so
 * an option added to a table is accepted and documented at once. parseArgs walks the words once:
 * the first plain word picks the command, which widens the set of known options for the words
 * after it. Misuse leaves as a Failure with code 2, while parseWhen answers bad text with an empty
 * optional. The terminal helpers are written once for Windows and once for POSIX, and the two
 * readHidden versions give the same kind of line.
 */
#include "cli/args.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <iostream>
#include <iterator>
#include <regex>

#include "core/values.hpp"

namespace cv {

namespace {

struct Opt {
  const char* name;
  char shortName;  // 0: none
  // True when the option needs a value, attached or as the next word; when false, an attached
  // value is an error.
  bool value;
  const char* help;
};

const std::vector<Opt> kCommon = {
    {"help", 'h', false, "mostra esta ajuda"},
    {"json", 0, false, "imprime um resumo em JSON na saída padrão"},
    {"data-hora", 0, true, "AAAA-MM-DDTHH:MM[:SS][fuso]: relógio fixo, para saída idêntica a cada execução"},
    {"senha-arquivo", 0, true, "arquivo cuja primeira linha é a senha (sem ele, a senha é pedida no terminal)"},
    {"sim", 's', false, "responde sim às perguntas (importar sem fonte, substituir a saída)"},
};

struct Command {
  const char* name;
  // helpText prints "uso: corvela-cli " before this, so a second usage line must bring its own
  // indent and program name.
  const char* usage;
  const char* what;
  std::vector<Opt> opts;
};

const std::vector<Command> kCommands = {
    {"importar", "importar [-o SAIDA.corvela | -p PROJETO.corvela] ENTRADA...",
     "Importa arquivos de RIF (ou pastas com eles), entregas de sigilo bancário (SIMBA: _AGENCIAS, _CONTAS, "
     "_TITULARES, _EXTRATO e _ORIGEM_DESTINO .txt), tabelas CSV/TSV e mapas em árvore (.mm, .opml, .md) "
     "para um projeto novo ou existente.",
     {{"saida", 'o', true, "projeto novo a gravar (com --projeto: onde gravar o resultado)"},
      {"projeto", 'p', true, "projeto existente onde importar (regravado no lugar, salvo com -o)"},
      {"nome", 'n', true, "nome do projeto novo"},
      {"fonte", 'f', true, "fonte das tabelas importadas (documento e folhas)"},
      {"titular", 't', true, "titular do extrato: código, CPF/CNPJ ou nome de uma entidade (ou o nome de uma nova)"},
      {"titular-doc", 0, true, "CPF/CNPJ do titular novo"},
      {"grau", 'g', true, "grau dos vínculos: conf, prov, pend ou coinc"},
      {"rif-numero", 0, true, "número do RIF cujos arquivos não o trazem no nome"},
      {"conferencia", 0, true, "grava a conferência do sigilo bancário (CSV) neste arquivo"},
      {"relatorio-rif", 0, true, "grava também o relatório Word de cada RIF importado (arquivo .docx, ou pasta)"},
      {"proteger", 0, false, "grava o projeto protegido por senha"}}},
    {"exportar", "exportar PROJETO.corvela -F FORMATO [-o SAIDA]",
     "Exporta o projeto inteiro: svg, csv (entidades, vínculos e lançamentos), docx (relatório Word do mapa), "
     "graphml ou gexf.",
     {{"formato", 'F', true, "svg, csv, docx, graphml ou gexf"},
      {"saida", 'o', true, "arquivo ou pasta de saída (padrão: a pasta atual, com os nomes da página)"}}},
    {"relatorio", "relatorio caminho PROJETO.corvela -a ALVO... [-o SAIDA.docx]\n"
                  "       corvela-cli relatorio rif PROJETO.corvela [--rif N] [--indexador I] [-o SAIDA.docx]",
     "Relatórios Word com o cabeçalho guardado no projeto: caminho do dinheiro a partir dos alvos, ou o "
     "relatório de um RIF importado (o RIF inteiro, em resumo ou completo, ou uma só comunicação).",
     {{"alvo", 'a', true, "caminho: alvo (código, CPF/CNPJ ou nome da entidade; repita para vários)"},
      {"saltos", 0, true, "caminho: saltos de 1 a 6 (padrão 3)"},
      {"minimo", 0, true, "caminho: valor mínimo dos fluxos"},
      {"sentido", 0, true, "caminho: out (para onde foi), in (de onde veio) ou both"},
      {"rif", 0, true, "rif: número do RIF (padrão: o primeiro do projeto)"},
      {"indexador", 0, true, "rif: só esta comunicação (indexador)"},
      {"modo", 0, true, "rif: resumo ou completo (padrão: o guardado no projeto)"},
      {"top", 0, true, "rif: maiores contrapartes por sentido no resumo"},
      {"integral", 0, false, "rif: no completo, anexa o texto integral de cada comunicação"},
      {"saida", 'o', true, "arquivo ou pasta de saída"}}},
    {"verificar", "verificar PROJETO.corvela [--arquivos PASTA]",
     "Lê o projeto (simples ou protegido), confere registros, vínculos e lançamentos e resume. "
     "Sai com 0 só quando o projeto está íntegro (e, com --arquivos, todos os arquivos importados estão na pasta).",
     {{"arquivos", 0, true,
       "pasta com os arquivos recebidos: diz, para cada arquivo do registro de custódia, se há nela um arquivo "
       "com o mesmo SHA-256"}}},
    {"info", "info PROJETO.corvela", "Contagens por tipo e por natureza, fontes e período coberto.", {}},
};

// The pointer leads into kCommands, which never changes, so it can be kept; null means no such
// command.
const Command* commandOf(const std::string& name) {
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

// The last value wins when an option is repeated: -o a -o b gives b. An absent option and a flag
// both give an empty string.
std::string Args::get(const std::string& name) const {
  auto [a, b] = opts.equal_range(name);
  return a == b ? std::string() : std::prev(b)->second;
}

// Values come in command-line order, as a repeated -a needs.
std::vector<std::string> Args::all(const std::string& name) const {
  std::vector<std::string> out;
  for (auto [a, b] = opts.equal_range(name); a != b; ++a) out.push_back(a->second);
  return out;
}

// Checks the form of the options, not their values or whether a command was given: --help alone
// returns with an empty command.
Args parseArgs(int argc, char** argv) {
  Args a;
  // The common options may come before the command, as in git: until the
  // first word that is not an option, only they are known.
  std::vector<Opt> known = kCommon;
  bool rest = false;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    // A lone "-" is a plain word, not an option. After "--" everything is, yet the first such word
    // still becomes the command if none came before.
    if (rest || s.size() < 2 || s[0] != '-') {
      if (!a.command.empty()) {
        a.pos.push_back(s);
        continue;
      }
      a.command = s;
      const Command* cmd = commandOf(s);
      if (!cmd) throw Failure{2, "comando desconhecido: " + s + " (veja corvela-cli --help)"};
      known.insert(known.end(), cmd->opts.begin(), cmd->opts.end());
      continue;
    }
    if (s == "--") {
      rest = true;
      continue;
    }
    const std::string hint = a.command.empty() ? " (opções de um comando vêm depois dele)" : "";
    std::string name, value;
    bool inline_ = false;
    if (s[1] == '-') {
      name = s.substr(2);
      // Splits at the first "=", so the value may contain others. With "--nome=" the value is
      // empty but counts as given, and the next word is left alone.
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        inline_ = true;
      }
    } else {
      // The last match wins here, so a command's letter would hide a common one; the search by
      // long name below takes the first.
      for (const auto& o : known)
        if (o.shortName == s[1]) name = o.name;
      if (name.empty()) throw Failure{2, "opção desconhecida: " + s + hint};
      // The rest of the word is the value: -oX gives X. Flags therefore can't be joined: -sh reads
      // as -s with the value "h" and is refused.
      if (s.size() > 2) {
        value = s.substr(2);
        inline_ = true;
      }
    }
    // Stands before the table lookup, which would only report an unknown option.
    if (name == "senha")
      throw Failure{2, "a senha não é aceita na linha de comando (outros usuários a veriam): use --senha-arquivo"};
    auto o = std::find_if(known.begin(), known.end(), [&](const Opt& k) { return name == k.name; });
    if (o == known.end()) throw Failure{2, "opção desconhecida: " + s + hint};
    if (o->value && !inline_) {
      if (i + 1 >= argc) throw Failure{2, "a opção --" + name + " pede um valor"};
      // The next word is taken as it stands, even when it begins with a dash.
      value = argv[++i];
    } else if (!o->value && inline_) {
      throw Failure{2, "a opção --" + name + " não leva valor"};
    }
    if (name == "help") a.help = true;
    if (name == "json") a.json = true;
    // Flags are stored too, with an empty value, so their presence shows in opts and not through
    // get.
    a.opts.emplace(name, value);
  }
  return a;
}

// An empty or unknown command name gives the general help.
std::string helpText(const std::string& command) {
  auto opts = [](const std::vector<Opt>& list) {
    std::string out;
    for (const auto& o : list) {
      std::string left = "  ";
      left += o.shortName ? std::string("-") + o.shortName + ", " : "    ";
      left += std::string("--") + o.name + (o.value ? " V" : "");
      // Help texts start at column 26, or one space after a longer left part: "  -h, --help" has
      // 12 characters and gets 14 spaces.
      out += left + std::string(left.size() < 26 ? 26 - left.size() : 1, ' ') + o.help + "\n";
    }
    return out;
  };
  if (const Command* c = commandOf(command))
    return std::string("uso: corvela-cli ") + c->usage + "\n\n" + c->what + "\n\nOpções:\n" + opts(c->opts) + opts(kCommon);
  std::string out = "uso: corvela-cli COMANDO [opções] [arquivos]\n\nComandos:\n";
  // The padding is an unsigned subtraction, so a command name must not exceed 12 characters.
  for (const auto& c : kCommands) out += std::string("  ") + c.name + std::string(12 - std::string(c.name).size(), ' ') + c.what + "\n";
  out += "\nOpções de todos os comandos (antes ou depois do nome do comando):\n" + opts(kCommon) +
         "\n`corvela-cli COMANDO --help` mostra as opções de cada comando.\n"
         "Saída: 0 sucesso, 1 entrada inválida, 2 uso incorreto.\n";
  return out;
}

#ifdef _WIN32
bool isTerminal(int fd) { return _isatty(fd) != 0; }

std::string utf8FromWide(std::wstring_view wide) {
  // The conversion call fails on a length of zero, so empty text returns first.
  if (wide.empty()) return {};
  const int n = static_cast<int>(wide.size());
  // The first call only measures; the second fills the buffer. With an explicit length no
  // terminating null is counted or written.
  std::string out(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

std::string readHidden(const std::string& prompt) {
  // The prompt goes to standard error, which keeps it out of the JSON summary on standard output.
  std::cerr << prompt << std::flush;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  // Fails when input is redirected; the line then comes from std::cin as plain bytes.
  const bool console = GetConsoleMode(in, &before) != 0;
  if (console) SetConsoleMode(in, before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::string line;
  if (console) {
    // Read as UTF-16 from the console: the narrow stream would give the
    // password in the console's code page.
    std::wstring wide;
    wchar_t c = 0;
    DWORD got = 0;
    while (ReadConsoleW(in, &c, 1, &got, nullptr) && got == 1 && c != L'\n') wide += c;
    SetConsoleMode(in, before);
    // Converted as a whole, because a character outside the basic plane arrives as two separate
    // wchar_t units.
    line = utf8FromWide(wide);
  } else {
    std::getline(std::cin, line);
  }
  // The user's Enter was not echoed, so the line is ended here.
  std::cerr << '\n';
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
#else
bool isTerminal(int fd) { return isatty(fd) != 0; }

std::string readHidden(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  termios before{};
  const bool tty = tcgetattr(0, &before) == 0;
  if (tty) {
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input typed before the echo went off.
    tcsetattr(0, TCSAFLUSH, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) tcsetattr(0, TCSAFLUSH, &before);
  std::cerr << '\n';
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
#endif

// Returns the instant in UTC milliseconds and the zone's offset in minutes. Without a zone the
// time is read as UTC-3: 12:00 becomes 15:00 UTC, with -180 beside it.
std::optional<std::pair<double, int>> parseWhen(const std::string& text) {
  static const std::regex kWhen(R"((\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?(Z|[+-]\d{2}:\d{2})?)");
  std::smatch m;
  if (!std::regex_match(text, m, kWhen)) return std::nullopt;
  // A group that took no part counts as 0, which is how missing seconds are read.
  auto n = [&](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
  if (n(2) < 1 || n(2) > 12 || n(3) < 1 || n(3) > 31 || n(4) > 23 || n(5) > 59 || n(6) > 59) return std::nullopt;
  int tz = -180;
  if (m[7].matched) {
    const std::string z = m[7].str();
    // The sign applies to hours and minutes together: -03:30 gives -210.
    tz = z == "Z" ? 0 : (z[0] == '-' ? -1 : 1) * (std::stoi(z.substr(1, 2)) * 60 + std::stoi(z.substr(4, 2)));
  }
  const double local = (static_cast<double>(daysFromCivil(n(1), n(2), n(3))) * 86400 + n(4) * 3600 + n(5) * 60 + n(6)) * 1000;
  return std::pair{local - tz * 60000.0, tz};
}

}  // namespace cv
