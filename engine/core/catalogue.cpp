/*
 * Defines the map's fixed tables and the functions that interpret their keys. Each type record
 * ties its fields and icon to two functions: one derives an identity key from an entity's label or
 * fields, the other the short text under its name. An identity key is a prefix plus a normalised
 * value, or nothing when the data is too weak to identify anything. The lookups at the end turn an
 * unknown type, kind or grade into a fallback record, so those fallback records must stay in their
 * tables.
 */
#include "core/catalogue.hpp"

#include "core/model.hpp"
#include "core/unicode.hpp"
#include "core/values.hpp"

namespace cv {

namespace {

using Key = std::optional<std::string>;

std::string_view field(const Entity& e, std::string_view k) { return e.f.get(k); }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// --- Identity keys ---------------------------------------------------------------

Key keyPessoa(const Entity& e) {
  // Only the digit count is tested, not the check digits. "123.456.789-01" gives
  // "cpf:12345678901"; with one digit missing there is no key, so partial numbers never make two
  // people equal.
  const std::string d = digits(field(e, "cpf"));
  if (d.size() != 11) return std::nullopt;
  return "cpf:" + d;
}

Key keyEmpresa(const Entity& e) {
  // Same rule as for a CPF, with 14 digits. The differing prefix keeps company keys apart from
  // those of people.
  const std::string d = digits(field(e, "cnpj"));
  if (d.size() != 14) return std::nullopt;
  return "cnpj:" + d;
}

// Leading zeros do not distinguish accounts or branches.
Key keyConta(const Entity& e) {
  // The account number is required, while bank and branch may be blank and still leave a key.
  // Branch "0045" and account "00123" end the key in "|45|123". The bars keep branch 1 with
  // account 23 distinct from branch 12 with account 3.
  const std::string conta = stripZ(field(e, "conta"));
  if (conta.empty()) return std::nullopt;
  return "conta:" + norm(field(e, "banco")) + "|" + stripZ(field(e, "agencia")) + "|" + conta;
}

// E-mail and random keys keep their letters; CPF, CNPJ and phone keys compare
// by digits, however they were punctuated.
Key keyPix(const Entity& e) {
  const std::string s = lowerJs(trimJs(e.label));
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if ((c >= 'a' && c <= 'z') || c == '@') return "pix:" + s;
  return "pix:" + digits(s);
}

// Brazil's country code is dropped; the last 11 digits are the number.
Key keyTelefone(const Entity& e) {
  std::string d = digits(e.label);
  // The length test protects numbers whose area code is 55: "55 98765-4321" has 11 digits and
  // keeps them all, while "+55 11 98765-4321" has 13 and becomes "11987654321".
  if (d.size() >= 12 && d.compare(0, 2, "55") == 0) d.erase(0, 2);
  if (d.size() < 8) return std::nullopt;
  // Cuts leading extras such as a trunk zero: "011987654321" has 12 digits, so it starts at index
  // 1 and gives "tel:11987654321". Numbers of 8 to 11 digits are kept whole.
  return "tel:" + d.substr(d.size() > 11 ? d.size() - 11 : 0);
}

// The old (ABC1234) and the current (ABC1D23) plate forms.
Key keyVeiculo(const Entity& e) {
  std::string p;
  // Drops hyphens, spaces and other marks, so "ABC-1D23" becomes "ABC1D23". Lower-case letters
  // would be dropped as well, so this depends on norm giving capitals.
  for (char c : norm(e.label))
    if ((c >= 'A' && c <= 'Z') || isAsciiDigit(c)) p += c;
  // The size is tested first, which keeps the indexes below in range. Only the fifth character may
  // be a letter or a digit; that is the one place where the two plate forms differ.
  const bool plate = p.size() == 7 && isAsciiLetter(p[0]) && isAsciiLetter(p[1]) &&
                     isAsciiLetter(p[2]) && isAsciiDigit(p[3]) &&
                     (isAsciiLetter(p[4]) || isAsciiDigit(p[4])) && isAsciiDigit(p[5]) &&
                     isAsciiDigit(p[6]);
  if (!plate) return std::nullopt;
  return "placa:" + p;
}

// Hexadecimal addresses compare in lower case; others keep their case.
Key keyCripto(const Entity& e) {
  std::string s(trimJs(e.label));
  // Short labels, such as a nickname for a wallet, give no key. The test also guarantees that s[0]
  // and s[1] exist for the prefix check.
  if (utf16Length(s) < 20) return std::nullopt;
  // Lowering the whole text also unifies "0X" with "0x". Other formats, such as Base58, use case
  // to tell addresses apart, so lowering them could merge different wallets.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = lowerJs(s);
  return "cripto:" + s;
}

// The same profile written with or without scheme, "www." and final slash.
Key keyOnline(const Entity& e) {
  std::string s = lowerJs(trimJs(e.label));
  for (std::string_view scheme : {"http://", "https://"}) {
    if (s.starts_with(scheme)) {
      s.erase(0, scheme.size());
      if (s.starts_with("www.")) s.erase(0, 4);
      break;
    }
  }
  if (!s.empty() && s.back() == '/') s.pop_back();
  if (utf16Length(s) <= 2) return std::nullopt;
  return "on:" + s;
}

// Fills the key slot of types without an identifier, so the pointer can be called for every record
// in TYPES.
Key noKey(const Entity&) { return std::nullopt; }

// --- Subtitles ---------------------------------------------------------------------

std::string subPessoa(const Entity& e) {
  const auto cpf = field(e, "cpf");
  return cpf.empty() ? std::string() : fmtCPF(cpf);
}
std::string subEmpresa(const Entity& e) {
  const auto cnpj = field(e, "cnpj");
  return cnpj.empty() ? std::string() : fmtCNPJ(cnpj);
}
// Either part may be missing: "ag 0123 c/c 456", "ag 0123" or "c/c 456". The space before "c/c" is
// added only when a branch precedes it.
std::string subConta(const Entity& e) {
  std::string out;
  const auto ag = field(e, "agencia"), cc = field(e, "conta");
  if (!ag.empty()) out += "ag " + std::string(ag);
  if (!cc.empty()) out += (out.empty() ? "c/c " : " c/c ") + std::string(cc);
  return out;
}
// Makes one plain function per field name, which fits the `sub` pointer of TypeDef; a lambda
// capturing the name would not convert to it.
template <const char* K>
std::string subField(const Entity& e) {
  return std::string(field(e, K));
}
std::string noSub(const Entity&) { return {}; }

// Named arrays, because a string literal cannot be a template argument. Each text must equal a
// field key of the type that uses it, or the subtitle would look up the wrong field.
constexpr char kTipoChave[] = "tipoChave", kOperadora[] = "operadora", kModelo[] = "modelo",
               kCidade[] = "cidade", kRede[] = "rede", kPlataforma[] = "plataforma",
               kData[] = "data", kRef[] = "ref";

// --- Fields ------------------------------------------------------------------------

constexpr FieldDef kPessoa[] = {
    {"cpf", "CPF", ""},
    {"rg", "RG", ""},
    {"nasc", "Nascimento", ""},
    {"apelido", "Apelido / vulgo", ""},
    {"outrasGrafias", "Outras grafias do nome", "rif"},
    {"ocupacao", "Ocupação / profissão informada", "rif"},
    {"renda", "Renda / patrimônio informado (R$)", "money"},
    {"endereco", "Endereço", "rif"},
    {"cidade", "Cidade / UF", "rif"},
    {"telefone", "Telefone", "rif"},
    {"email", "E-mail", "rif"},
    {"papelRif", "Papel(éis) no RIF", "rif"},
    {"papelIdx", "Papel por indexador (RIF/idx: papel)", "rif"},
    {"indexador", "Indexador(es) do RIF", "rif"},
    {"comunicacao", "Nº da(s) comunicação(ões)", "rif"},
    {"pep", "PEP citado", "flag"},
    {"servidor", "Servidor público citado", "flag"},
    {"obrigada", "Pessoa obrigada citada", "flag"},
    {"cadRif", "Dados cadastrais citados no texto do RIF", "area"},
};

// "cnpj" is the key that keyEmpresa and subEmpresa read. Changing it here alone would cut both off
// from the field, and stored projects use these keys too.
constexpr FieldDef kEmpresa[] = {
    {"cnpj", "CNPJ", ""},
    {"fantasia", "Nome fantasia", ""},
    {"cnae", "Atividade (CNAE)", ""},
    {"situacao", "Situação cadastral", ""},
    {"outrasGrafias", "Outras grafias", "rif"},
    {"constituicao", "Data de constituição", "rif"},
    {"capital", "Capital social (R$)", "money"},
    {"faturamento", "Faturamento informado (R$)", "money"},
    {"socios", "Sócios / administradores", "area"},
    {"endereco", "Endereço", "rif"},
    {"cidade", "Cidade / UF", "rif"},
    {"telefone", "Telefone", "rif"},
    {"email", "E-mail", "rif"},
    {"papelRif", "Papel(éis) no RIF", "rif"},
    {"papelIdx", "Papel por indexador (RIF/idx: papel)", "rif"},
    {"indexador", "Indexador(es) do RIF", "rif"},
    {"comunicacao", "Nº da(s) comunicação(ões)", "rif"},
    {"obrigada", "Pessoa obrigada citada", "flag"},
    {"cadRif", "Dados cadastrais citados no texto do RIF", "area"},
};

// "banco", "agencia" and "conta" together form the identity in keyConta. "titular" is free text
// and plays no part in it.
constexpr FieldDef kConta[] = {
    {"banco", "Banco", ""},
    {"agencia", "Agência", ""},
    {"conta", "Conta", ""},
    {"titular", "Titular (texto)", ""},
    {"tipo", "Tipo de conta", ""},
    {"abertura", "Data de abertura da conta", "rif"},
    {"atualizacao", "Última atualização cadastral", "rif"},
    {"comunicante", "Instituição comunicante", "rif"},
    {"agLocal", "Agência: nome / cidade / UF", "rif"},
    {"periodo", "Período analisado", "rif"},
    {"credito", "Total a crédito informado (R$)", "money"},
    {"debito", "Total a débito informado (R$)", "money"},
    {"qtdOp", "Qtde de operações informada", "rif"},
    {"indexador", "Indexador(es) do RIF", "rif"},
    {"comunicacao", "Nº da(s) comunicação(ões)", "rif"},
};

// The PIX key itself is the entity's label, not a field, which is why keyPix reads e.label.
// Phones, plates, wallets and profiles work the same way.
constexpr FieldDef kPix[] = {
    {"tipoChave", "Tipo da chave", ""},
    {"titular", "Titular (texto)", ""},
    {"instituicao", "Instituição", "rif"},
};

constexpr FieldDef kTelefone[] = {
    {"operadora", "Operadora", ""},
    {"imei", "IMEI", ""},
    {"usuario", "Usuário (texto)", ""},
};

constexpr FieldDef kVeiculo[] = {
    {"modelo", "Marca / modelo", ""},
    {"cor", "Cor", ""},
    {"renavam", "Renavam", ""},
    {"chassi", "Chassi", ""},
};

constexpr FieldDef kEndereco[] = {
    {"cidade", "Cidade / UF", ""},
    {"cep", "CEP", ""},
};

constexpr FieldDef kCripto[] = {
    {"rede", "Rede / ativo", ""},
    {"exchange", "Exchange / custodiante", ""},
    {"tag", "Rótulo / tag", ""},
    {"indexador", "Indexador(es) do RIF", "rif"},
    {"comunicacao", "Nº da(s) comunicação(ões)", "rif"},
};

constexpr FieldDef kOnline[] = {
    {"plataforma", "Plataforma", ""},
    {"idp", "ID na plataforma", ""},
};

// "data" doubles as the subtitle, through subField<kData>.
constexpr FieldDef kEvento[] = {
    {"data", "Data", ""},
    {"local", "Local", ""},
};

constexpr FieldDef kDocumento[] = {
    {"ref", "Referência / folhas", ""},
};

}  // namespace

// Icons: stroked outlines in a 24 × 24 box, round caps and joins, no fill;
// drawn to read at 17 px in the interface and inside a 21 px node.
const Catalogue<TypeDef, 12> TYPES{{{
    {"pessoa", "Pessoa", "#2f6fb0", "P", "Nome", kPessoa,
     "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4.5 21a7.5 7.5 0 0 1 15 0", keyPessoa, subPessoa},
    {"empresa", "Empresa", "#8a5cc2", "E", "Razão social", kEmpresa,
     "M4.5 21V4.5A1.5 1.5 0 0 1 6 3h7.5A1.5 1.5 0 0 1 15 4.5V21M15 9h3A1.5 1.5 0 0 1 19.5 "
     "10.5V21M3 21h18M8 7h.5M11 7h.5M8 10.5h.5M11 10.5h.5M8 14h.5M11 14h.5M8.5 21v-3.5h2.5V21",
     keyEmpresa, subEmpresa},
    {"conta", "Conta bancária", "#3f8f5a", "C", "Identificação", kConta,
     "M3.5 9 12 4l8.5 5zM6 12v5.5M10 12v5.5M14 12v5.5M18 12v5.5M3.5 20.5h17", keyConta, subConta},
    {"pix", "Chave PIX", "#1f8f94", "X", "Chave", kPix,
     "M12 3.3l2.7 2.7L12 8.7 9.3 6zM18 9.3l2.7 2.7-2.7 2.7-2.7-2.7zM12 15.3l2.7 2.7-2.7 "
     "2.7-2.7-2.7z"
     "M6 9.3 8.7 12 6 14.7 3.3 12z",
     keyPix, subField<kTipoChave>},
    {"telefone", "Telefone", "#c0562f", "T", "Número", kTelefone,
     "M8.5 2.5h7A1.5 1.5 0 0 1 17 4v16a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 7 20V4a1.5 1.5 0 0 "
     "1 1.5-1.5zM10.5 5.5h3M12 18.5h.01",
     keyTelefone, subField<kOperadora>},
    {"veiculo", "Veículo", "#b8872a", "V", "Placa", kVeiculo,
     "M5 11l1.4-4.2A2 2 0 0 1 8.3 5.5h7.4a2 2 0 0 1 1.9 1.3L19 11M4.5 11h15A1.5 1.5 0 0 1 21 "
     "12.5V17H3v-4.5A1.5 1.5 0 0 1 4.5 11zM5.5 17v2.5M18.5 17v2.5M6.5 14h1.5M16 14h1.5",
     keyVeiculo, subField<kModelo>},
    {"endereco", "Endereço", "#5a6b7d", "L", "Endereço", kEndereco,
     "M12 21.5s-6.5-5.8-6.5-11.5a6.5 6.5 0 0 1 13 0c0 5.7-6.5 11.5-6.5 11.5zM12 12.3a2.3 2.3 0 1 "
     "0 0-4.6 2.3 2.3 0 0 0 0 4.6z",
     noKey, subField<kCidade>},
    {"cripto", "Carteira cripto", "#d0781a", "K", "Endereço da carteira", kCripto,
     "M12 2.5l8.2 4.75v9.5L12 21.5l-8.2-4.75v-9.5zM9.8 8h3a2 2 0 0 1 0 4h-3zM9.8 12h3.5a2 2 0 0 1 "
     "0 4H9.8zM9.8 8v8M11 6.5V8M11 16v1.5",
     keyCripto, subField<kRede>},
    {"online", "Perfil / site", "#c2456f", "W", "Perfil / URL", kOnline,
     "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM3 12h18M12 3c2.4 2.5 3.6 5.5 3.6 9s-1.2 6.5-3.6 "
     "9c-2.4-2.5-3.6-5.5-3.6-9S9.6 5.5 12 3z",
     keyOnline, subField<kPlataforma>},
    {"evento", "Evento / fato", "#6b7f2a", "F", "Descrição", kEvento,
     "M5.5 5h13A1.5 1.5 0 0 1 20 6.5v12a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 18.5v-12A1.5 "
     "1.5 0 0 1 5.5 5zM4 10h16M8.5 3v4M15.5 3v4M8 14h2M14 14h2M8 17h2",
     noKey, subField<kData>},
    {"documento", "Documento", "#7a6a5a", "D", "Descrição", kDocumento,
     "M14 3H7A1.5 1.5 0 0 0 5.5 4.5v15A1.5 1.5 0 0 0 7 21h10a1.5 1.5 0 0 0 1.5-1.5V7.5zM14 3v4.5h"
     "4.5M9 12h6M9 15h6M9 18h3.5",
     noKey, subField<kRef>},
    {"outro",
     "Outro",
     "#64748b",
     "O",
     "Descrição",
     {},
     "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM12 7.5v5.5M12 16.5h.01",
     noKey,
     noSub},
}}};

// The declared count must match the rows: a surplus row does not compile, but a missing one leaves
// an empty record at the end. Some keys, such as "pix" and "cripto", are also entity types; the
// two catalogues are looked up separately.
const Catalogue<KindDef, 17> KINDS{{{
    {"transf", "Transferência"},
    {"pix", "PIX"},
    {"ted", "TED / DOC"},
    {"deposito", "Depósito"},
    {"saque", "Saque"},
    {"boleto", "Boleto / pagamento"},
    {"cartao", "Cartão"},
    {"cripto", "Transação cripto"},
    {"socio", "Sócio / administrador"},
    {"titular", "Titularidade"},
    {"procurador", "Procurador"},
    {"parente", "Parentesco"},
    {"ligacao", "Ligação / mensagem"},
    {"endereco", "Mesmo endereço"},
    {"uso", "Uso / posse"},
    {"menciona", "Mencionado em"},
    {"outro", "Outro"},
}}};

// These texts must equal ids in KINDS; nothing checks it at compile time. A kind listed here also
// gets a forward arrow from defArrow.
const KeySet<8> FIN{{"transf", "pix", "ted", "deposito", "saque", "boleto", "cartao", "cripto"}};

// The dash text alternates stroke and gap lengths, so "9 6" draws 9 and skips 6. The export colour
// equals the light theme's except for "coinc", which is darker in exports.
const Catalogue<GradeDef, 5> GRADES{{{
    {"conf", "Confirmado", "Sustentado por fonte verificável e independente.", "", "var(--g-conf)",
     "#1d2733", "#dfe6ee", "#1d2733"},
    {"prov", "Provável", "Indícios convergentes, sem confirmação documental plena.", "9 6",
     "var(--g-prov)", "#1f5fa8", "#79aef0", "#1f5fa8"},
    {"poss", "Possível", "Hipótese plausível, com base limitada.", "2 5", "var(--g-poss)",
     "#b2750f", "#e6a93c", "#b2750f"},
    {"pend", "Pendente de confirmação", "Depende de diligência ou fonte adicional.", "10 4 2 4",
     "var(--g-pend)", "#7b8794", "#8d99a6", "#7b8794"},
    {"coinc", "Coincidência insuficiente", "Não sustenta vínculo.", "1 6", "var(--g-coinc)",
     "#b6bec8", "#4a5562", "#aab3be"},
}}};

// defArrow returns "fwd" and "none" as literals, so those two ids must keep their spelling.
const Catalogue<ArrowDef, 4> ARROWS{{{
    {"fwd", "A → B"},
    {"back", "B → A"},
    {"both", "A ↔ B"},
    {"none", "Sem seta"},
}}};

// Returns a reference into the static table, so callers may keep it. The second find is
// dereferenced unchecked and relies on the "outro" row being present.
const TypeDef& typeDef(std::string_view t) {
  const TypeDef* d = TYPES.find(t);
  return d ? *d : *TYPES.find("outro");
}

std::string_view kindName(std::string_view k) {
  const KindDef* d = KINDS.find(k);
  return d ? d->n : KINDS.find("outro")->n;
}

// The fallback is "pend", so an unreadable grade is shown as awaiting confirmation and never as
// confirmed evidence.
const GradeDef& gradeDef(std::string_view g) {
  const GradeDef* d = GRADES.find(g);
  return d ? *d : *GRADES.find("pend");
}

// "pix" gives "fwd", since money has a payer and a receiver; "socio" gives "none", as does a kind
// that is not in the catalogue.
std::string_view defArrow(std::string_view k) {
  return FIN.has(k) || k == "ligacao" ? "fwd" : "none";
}

std::string_view fKind(const FieldDef& fd) { return fd.kind.empty() ? "id" : fd.kind; }

// A flag holding anything but "sim" or "nao", the empty text included, is returned as stored. So
// are the other kinds: money values get no formatting here.
std::string fDisplay(const FieldDef& fd, std::string_view value) {
  if (fKind(fd) == "flag") {
    if (value == "sim") return "Sim";
    if (value == "nao") return "Não";
  }
  return std::string(value);
}

}  // namespace cv
