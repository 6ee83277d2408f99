// A RIF of 1,000 communications written as the banks write them: the three
// tables in windows-1252, each communication with a ~5 KB text of profiles,
// sections, dash lists and pasted tables, a titular and a sender. The same
// report every time (a fixed seed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace rifgen {

// One generator is passed by reference through the helpers below, so a report is fixed by its seed
// and by the exact order of draws. Adding, removing or reordering a single draw changes what
// follows it in the stream.
struct Rng {
  // Must not be zero: shifts and xors of zero give zero again, and the sequence would never leave
  // it.
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return static_cast<std::uint32_t>(s);
  }
  // Gives 0 to n-1. n has to be positive, since zero would divide by zero.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

inline std::string digitsOf(Rng& r, int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + r.below(10));
  return d;
}

// Nine random digits, then two check digits, so the number passes a CPF validation.
inline std::string cpf(Rng& r) {
  std::string d = digitsOf(r, 9);
  // The second pass includes the digit the first one appended. Weights fall from k+1 to 2: for
  // 529982247 the first sum is 295, 2950 % 11 = 2; the second is 347, 3470 % 11 = 5, giving
  // 529.982.247-25. The last % 10 turns a remainder of 10 into 0.
  for (int k = 9; k <= 10; ++k) {
    int sum = 0;
    for (int i = 0; i < k; ++i) sum += (d[i] - '0') * (k + 1 - i);
    d += static_cast<char>('0' + sum * 10 % 11 % 10);
  }
  return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9);
}

// Eight random digits and the fixed branch 0001, then two check digits computed over what precedes
// them.
inline std::string cnpj(Rng& r) {
  std::string d = digitsOf(r, 8) + "0001";
  static const int w[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  for (int k = 12; k <= 13; ++k) {
    int sum = 0;
    // The offset 13 - k lines the weights up with the end of the number: with 12 digits they start
    // at w[1] = 5, with 13 at w[0] = 6, and the last digit weighs 2 in both passes.
    for (int i = 0; i < k; ++i) sum += (d[i] - '0') * w[i + 13 - k];
    // A remainder of 0 or 1 gives 0, otherwise 11 minus it: a remainder of 3 gives 8.
    d += static_cast<char>('0' + (sum % 11 < 2 ? 0 : 11 - sum % 11));
  }
  return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" +
         d.substr(12);
}

// The parts in order: unlike the operands of +, the elements of a braced list
// are evaluated left to right, so every compiler draws the same report.
inline std::string cat(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s += p;
  return s;
}

// From 1.000,00 to 900.999,99, with a dot for thousands and a comma for cents. It holds no
// semicolon, so it can stand unquoted in a table field.
inline std::string amount(Rng& r) {
  return cat({std::to_string(1 + r.below(900)), ".", digitsOf(r, 3), ",", digitsOf(r, 2)});
}

// Only 28 combinations exist, so names repeat often; pools() appends an index to tell its parties
// apart. The bounds given to below() must match the array lengths.
inline std::string name(Rng& r) {
  static const char* const first[] = {"ANA", "BRUNO", "CARLA", "DIEGO", "ELISA", "FABIO", "GILDA"};
  static const char* const last[] = {"FICTICIA", "INVENTADO", "SOUZA TESTE", "LIMA EXEMPLO"};
  return cat({first[r.below(7)], " ", last[r.below(4)]});
}

inline std::string company(Rng& r) {
  static const char* const names[] = {"ALFA COMERCIO", "BETA SERVICOS", "GAMA TRANSPORTES",
                                      "DELTA ALIMENTOS", "EPSILON IMPORTADORA"};
  // A plain + is enough here because there is a single draw, so evaluation order cannot matter.
  return std::string(names[r.below(5)]) + " LTDA";
}

// One bank's way of writing: profile, sections, lists and pasted rows.
inline std::string entries(Rng& r) {
  std::string s;
  s += cat({"O cliente, ", name(r), ", tem ", std::to_string(25 + r.below(50)),
            " anos, estado civil: casado, Profissão: Comerciante, renda informada: R$ ", amount(r),
            ". Reside em Campinas/SP. Cliente desde 05/06/2015.\n"});
  s += cat({"A empresa ", company(r), ", CNPJ ", cnpj(r),
            ", situação cadastral: ativa, capital social de R$ 100.000,00, faturamento anual de R$ ",
            amount(r), ". Sócios: ", name(r), ", CPF ", cpf(r), ", e ", name(r), ", CPF ", cpf(r), ".\n"});
  s += "Movimentações à Crédito no período de 01/03/2025 a 31/03/2025 (recebimentos via PIX):\n";
  for (int i = 0; i < 6; ++i)
    s += cat({"- ", name(r), " – CPF ", cpf(r), " – R$ ", amount(r), " em ", std::to_string(1 + r.below(40)),
              " PIX;\n"});
  s += "Débitos (principais destinatários):\n";
  for (int i = 0; i < 5; ++i)
    s += cat({"R$ ", amount(r), " enviados para ", company(r), " (CNPJ ", cnpj(r), ") em ",
              std::to_string(1 + r.below(30)), " TED entre 03/03/2025 e 28/03/2025, com valor médio de R$ ",
              amount(r), ".\n"});
  s += "Lançamentos:\n";
  // The leading digit is fixed to keep the days valid: 01 to 09 here, 10 to 18 in the next loop,
  // whose rows carry two documents and no name.
  for (int i = 0; i < 4; ++i)
    s += cat({"0", std::to_string(1 + r.below(9)), "/03/2025 PIX - Crédito ", name(r), " ", cpf(r), " ",
              amount(r), "\n"});
  for (int i = 0; i < 2; ++i)
    s += cat({"1", std::to_string(r.below(9)), "/03/2025 ", cpf(r), " ", cnpj(r), " R$ ", amount(r), "\n"});
  return s;
}

// Adds whole blocks until the target is reached, so the text runs past `bytes` by up to one block
// plus the closing note. The length is counted in UTF-8, before the conversion shortens accented
// letters and dashes.
inline std::string textOf(Rng& r, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += entries(r);
  return s + "Notas: análise concluída por amostragem.";
}

// The texts contain semicolons and line breaks, which would split the row if the field were not
// quoted. Inner quotes are doubled.
inline std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// UTF-8 to windows-1252 for the characters the generator writes.
inline std::string cp1252(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == 0xE2) {  // "–"
      // Every sequence starting with 0xE2 becomes an en dash, so no other such character may be
      // added to the generator's texts.
      out += '\x96';
      i += 2;
    } else {
      // Joins the two bytes of a UTF-8 pair: "ã" is C3 A3, giving 0xC0 | 0x23 = 0xE3. This holds
      // for U+00A0 to U+00FF, where windows-1252 has the same codes as Unicode. The ++i consumes
      // the second byte.
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F));
    }
  }
  return out;
}

// The tables' whole contents, in UTF-8 while rows are being added and in windows-1252 once
// finished() has returned them.
struct Files {
  std::string com, env, oco;
};

// The three tables as files named as COAF names them: `prefix` + the kind.
inline void writeSet(const std::filesystem::path& dir, const std::string& prefix, const Files& f) {
  std::filesystem::create_directories(dir);
  // Binary mode keeps the \r\n row ends and the converted bytes as they are on every platform.
  std::ofstream(dir / (prefix + "Comunicacoes.csv"), std::ios::binary) << f.com;
  std::ofstream(dir / (prefix + "Envolvidos.csv"), std::ios::binary) << f.env;
  std::ofstream(dir / (prefix + "Ocorrencias.csv"), std::ios::binary) << f.oco;
}

// The three tables' header lines.
inline Files heads() {
  // Rows are built by position, so each must supply as many fields as its header: 19, 11 and 3.
  return {"Indexador;idComunicacao;NumeroOcorrenciaBC;Data_do_Recebimento;Data_da_operacao;"
          "DataFimFato;cpfCnpjComunicante;nomeComunicante;NomeAgencia;NumeroAgencia;"
          "CidadeAgencia;UFAgencia;informacoesAdicionais;CodigoSegmento;CampoA;CampoB;CampoC;"
          "CampoD;CampoE\r\n",
          "Indexador;cpfCnpjEnvolvido;nomeEnvolvido;tipoEnvolvido;agenciaEnvolvido;"
          "contaEnvolvido;DataAberturaConta;DataAtualizacaoConta;bitPepCitado;"
          "bitPessoaObrigadaCitado;intServidorCitado\r\n",
          "Indexador;idOcorrencia;Ocorrencia\r\n"};
}

// The segment's legend after the last communication, all in windows-1252.
inline Files finished(Files f) {
  f.com += "\r\n41 - SFN – Atípicas (COS): CampoA = Total, CampoB = Crédito, CampoC = Débito\r\n";
  // Conversion comes last and only once: a second pass would misread the accented bytes as UTF-8
  // leads.
  return {cp1252(f.com), cp1252(f.env), cp1252(f.oco)};
}

inline const Files& report() {
  // Built on the first call and kept for the program's life, so callers can hold the reference and
  // later calls cost nothing.
  static const Files f = [] {
    Rng r;
    Files f = heads();
    for (int i = 1; i <= 1000; ++i) {
      const std::string idx = std::to_string(i);
      // The text is drawn before the three amounts, and the rows of the involved continue the same
      // stream.
      f.com += cat({idx, ";", std::to_string(90000 + i),
                    ";-;10/04/2025 14:32:10;01/03/2025;31/03/2025;00000000000191;BANCO FICTÍCIO S.A.;"
                    "CENTRO;0001;CAMPINAS;SP;", quoted(textOf(r, 5000)), ";41;", amount(r), ";", amount(r), ";",
                    amount(r), ";-;-\r\n"});
      f.env += cat({idx, ";", cpf(r), ";", name(r), ";Titular;0001;12345-6;05/06/2019;-;NAO;NAO;NAO\r\n"});
      f.env += cat({idx, ";", cnpj(r), ";", company(r), ";Remetente;-;-;-;-;NAO;NAO;NAO\r\n"});
      f.oco += idx + ";301;Movimentação incompatível com a renda\r\n";
    }
    return finished(std::move(f));
  }();
  return f;
}

// The RIF of the import benchmarks: 1,000 communications with five
// Envolvidos rows each (holder, sender, beneficiary, attorney and "Outros":
// 5,000 rows) and ten money flows in each text (10,000 flows), between
// parties drawn from fixed pools, so that holders and counterparts recur
// across communications as they do in a real report.
struct Party {
  std::string doc, name;  // the document formatted
};

// The sizes 600, 2500 and 1000 are repeated as literals where parties are drawn. Shrinking a pool
// without changing those would index past its end; growing it would leave the new parties unused.
struct Pools {
  std::vector<Party> holders, people, companies;
};

inline const Pools& pools() {
  static const Pools p = [] {
    // A seed of its own keeps the parties the same whatever the report texts draw.
    Rng r{0xC0FFEE123456789ull};
    Pools p;
    for (int i = 0; i < 600; ++i) p.holders.push_back({cpf(r), cat({name(r), " ", std::to_string(i)})});
    for (int i = 0; i < 2500; ++i) p.people.push_back({cpf(r), cat({name(r), " ", std::to_string(i)})});
    for (int i = 0; i < 1000; ++i) p.companies.push_back({cnpj(r), cat({company(r), " ", std::to_string(i)})});
    return p;
  }();
  return p;
}

// Six credits from people and four debits to companies.
inline std::string flowsText(Rng& r, const Pools& p) {
  std::string s = "Movimentações à Crédito no período de 01/03/2025 a 31/03/2025 (recebimentos via PIX):\n";
  for (int i = 0; i < 6; ++i) {
    // Drawn with replacement, so one person may appear twice in the same text.
    const Party& q = p.people[static_cast<std::size_t>(r.below(2500))];
    s += cat({"- ", q.name, " – CPF ", q.doc, " – R$ ", amount(r), " em ", std::to_string(1 + r.below(40)),
              " PIX;\n"});
  }
  s += "Débitos (principais destinatários):\n";
  for (int i = 0; i < 4; ++i) {
    const Party& q = p.companies[static_cast<std::size_t>(r.below(1000))];
    s += cat({"R$ ", amount(r), " enviados para ", q.name, " (CNPJ ", q.doc, ") em ",
              std::to_string(1 + r.below(30)), " TED entre 03/03/2025 e 28/03/2025.\n"});
  }
  return s + "Notas: análise concluída por amostragem.";
}

inline const Files& importSet() {
  static const Files f = [] {
    Rng r{0x5EED5EED5EEDull};
    const Pools& p = pools();
    Files f = heads();
    // Makes no draws itself; it writes the parties other than the holder, whose branch and account
    // columns stay "-".
    auto env = [&](const std::string& idx, const Party& q, const char* role) {
      f.env += idx + ";" + q.doc + ";" + q.name + ";" + role + ";-;-;-;-;NAO;NAO;NAO\r\n";
    };
    for (int i = 1; i <= 1000; ++i) {
      const std::string idx = std::to_string(i);
      f.com += cat({idx, ";", std::to_string(70000 + i),
                    ";-;10/04/2025 14:32:10;01/03/2025;31/03/2025;00000000000191;BANCO FICTÍCIO S.A.;"
                    "CENTRO;0001;CAMPINAS;SP;", quoted(flowsText(r, p)), ";41;", amount(r), ";", amount(r), ";",
                    amount(r), ";-;-\r\n"});
      // Holders recur in turn: i = 1 and i = 601 both take holder 1, so holders 1 to 400 have two
      // communications and the others one.
      const Party& holder = p.holders[static_cast<std::size_t>(i % 600)];
      // The account follows the holder: i = 1 and i = 601 both give 10001-1, since 600 is a
      // multiple of 10 and the final digit repeats too.
      f.env += idx + ";" + holder.doc + ";" + holder.name + ";Titular;0001;" + std::to_string(10000 + i % 600) +
               "-" + std::to_string(i % 10) + ";05/06/2019;-;NAO;NAO;NAO\r\n";
      // These parties are drawn apart from those in the text, so a listed person need not appear
      // in its flows, and one person may fill two roles.
      env(idx, p.people[static_cast<std::size_t>(r.below(2500))], "Remetente");
      env(idx, p.people[static_cast<std::size_t>(r.below(2500))], "Beneficiário");
      env(idx, p.people[static_cast<std::size_t>(r.below(2500))], "Procurador");
      env(idx, p.companies[static_cast<std::size_t>(r.below(1000))], "Outros");
      f.oco += idx + ";301;Movimentação incompatível com a renda\r\n";
    }
    return finished(std::move(f));
  }();
  return f;
}

}  // namespace rifgen
