/*
 * Checks how registration data is read out of a communication's free text: facts about a person or
 * company, relations between two documents, and a name for a document. The tables put a Portuguese
 * text into the informacoesAdicionais cell through read, which passes a single holder document to
 * cadastro and flattens the result into strings. Vectors are compared whole, so a missing,
 * additional or reordered entry fails the case. The table cases share no state, because read
 * builds a new Record for each.
 */
#include "rif/cadastro.hpp"

#include <gtest/gtest.h>

namespace cv::RIFP {
namespace {

// Digits only, the form in which documents come out in the results, whatever punctuation the text
// uses.
const char* const kPerson = "52998224725";      // a holder who is a person
const char* const kCompany = "45377821000180";  // a holder that is a company

// Both vectors keep the order in which cadastro returned its entries, which makes that order part
// of the expectations below.
struct Read {
  std::vector<std::string> facts, rels;
};

// One line per fact ("doc key [value]", "!" for a mismatch) and relation
// ("a > b kind [name]").
Read read(const std::string& text, const std::string& holder) {
  Record com;
  com.cells["informacoesAdicionais"] = text;
  // Facts whose sentence points at the client rather than at another document come out under this
  // holder.
  const Cadastro c = cadastro(com, {holder});
  Read out;
  for (const Fact& f : c.facts)
    out.facts.push_back(f.doc + " " + f.key + " [" + f.val + "]" + (f.mismatch ? "!" : ""));
  // The two names are joined without a separator, so the string does not tell which side of the
  // relation a name came from.
  for (const Relation& r : c.rels)
    out.rels.push_back(r.a + " > " + r.b + " " + r.k + " [" + r.nameA + r.nameB + "]");
  return out;
}

// The nearest document before a label does not settle whose fact it is. In the second case "O
// cliente" brings the subject back to the holder although a CNPJ stands nearer, and after
// "trabalha na" the employer's CNPJ is passed over in favour of the employee's CPF.
TEST(RifCadastro, FactsAndTheirSubjects) {
  const struct {
    const char* what;
    const char* text;
    const char* holder;
    // The revenue text has Faturamento before Situação cadastral and still expects situacao first.
    // In the last case "Porte: MEDIO" counts as a repeat of "Porte: Médio", so repeats are found
    // regardless of case and accents, and the first spelling stays.
    std::vector<std::string> facts;
  } cases[] = {
      {"income in the holder's profile",
       "Cliente com renda informada: R$ 5.000,00. Profissão: Analista de sistemas. Créditos: "
       "R$ 1.000,00 de ALFA LTDA, CNPJ 11.222.333/0001-81.",
       kPerson,
       {"52998224725 renda [Renda informada: R$ 5.000,00]",
        "52998224725 ocupacao [Analista de sistemas]"}},
      {"a sentence about the client after another document",
       "Consta ALFA LTDA, CNPJ 11.222.333/0001-81, na análise. O cliente tem 45 anos, estado "
       "civil: casado.",
       kPerson,
       {"52998224725 idade [Idade informada: 45 anos]",
        "52998224725 estadoCivil [Estado civil: casado]"}},
      {"a person's CPF inside a company's sentence",
       "ALFA LTDA, CNPJ 11.222.333/0001-81, representada por ANA 123.456.789-09, capital social "
       "de R$ 100.000,00.",
       kPerson, {"11222333000181 capital [R$ 100.000,00]"}},
      {"an occupation next to a CNPJ after the header",
       "Créditos: R$ 1.000,00 de ALFA LTDA, CNPJ 11.222.333/0001-81. Profissão: Comerciante. Fim",
       kPerson, {"11222333000181 ocupacao [Comerciante]!"}},
      {"an employer is no subject",
       "ANA, CPF 123.456.789-09, trabalha na ALFA LTDA, CNPJ 11.222.333/0001-81. Profissão: "
       "Gerente, idade: 40 anos.",
       kPerson,
       {"12345678909 ocupacao [Gerente]", "12345678909 idade [Idade informada: 40 anos]"}},
      {"revenue without the sentence's point, in rule order",
       "ALFA LTDA, CNPJ 11.222.333/0001-81. Faturamento anual: R$ 3.100.000,00. Situação "
       "cadastral: ativa",
       kPerson,
       {"11222333000181 situacao [ativa]",
        "11222333000181 faturamento [Faturamento anual: R$ 3.100.000,00]"}},
      {"a label needs a capital as written",
       "Profissão: gerente de vendas da filial de campinas obs: cliente antigo", kPerson,
       {"52998224725 ocupacao [gerente de vendas da filial de campinas obs: cliente antigo]"}},
      {"denied PEP", "O cliente não foi identificado como PEP.", kPerson,
       {"52998224725 pep [nao]"}},
      {"stated PEP", "O cliente consta como PEP.", kPerson, {"52998224725 pep [sim]"}},
      {"one-character values dropped, repeats once",
       "A empresa tem nome fantasia: X - Porte: Médio. Porte: MEDIO. E-mail: Contato@Alfa.com.br",
       kCompany,
       {"45377821000180 porte [Porte: Médio]", "45377821000180 email [contato@alfa.com.br]"}},
  };
  for (const auto& c : cases) {
    // The title goes into the failure message, and EXPECT rather than ASSERT lets the remaining
    // cases run after one has failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.text, c.holder).facts, c.facts);
  }
}

// A relation runs from the partner or representative to the company. The holder can stand on
// either side: it is the company when its own partners are listed, and the partner when its
// holdings are.
TEST(RifCadastro, PartnerAndAttorneyRelations) {
  const struct {
    const char* what;
    const char* text;
    const char* holder;
    // An empty list is an expectation of its own: a denied role must give nothing, even with a
    // name and a document right behind it.
    std::vector<std::string> rels;
  } cases[] = {
      {"partners of the company the list is about",
       "A empresa ALFA LTDA, CNPJ 11.222.333/0001-81, tem Sócios: ANA FICTICIA, CPF "
       "123.456.789-09, e BRUNO INVENTADO, CPF 987.654.321-00.",
       kPerson,
       {"12345678909 > 11222333000181 socio [ANA FICTICIA]",
        "98765432100 > 11222333000181 socio [BRUNO INVENTADO]"}},
      {"a partner list ends at a sentence",
       "Sócios: ANA FICTICIA, CPF 123.456.789-09. Informamos que BRUNO INVENTADO, CPF "
       "987.654.321-00 é cliente.",
       kCompany, {"12345678909 > 45377821000180 socio [ANA FICTICIA]"}},
      {"a partner list ends at an amount",
       "Sócios: ANA FICTICIA, CPF 123.456.789-09, R$ 5.000,00, BRUNO, CPF 987.654.321-00.",
       kCompany, {"12345678909 > 45377821000180 socio [ANA FICTICIA]"}},
      {"holdings",
       "O cliente possui participação societária em 1 empresa: Razão social: GAMA COMERCIO LTDA - "
       "CNPJ 07.123.146/0001-73.",
       kPerson, {"52998224725 > 07123146000173 socio [GAMA COMERCIO LTDA]"}},
      {"denied holdings and roles",
       "ANA FICTICIA, CPF 123.456.789-09, não possui participação societária em 2 empresas: "
       "ALFA LTDA, CNPJ 11.222.333/0001-81. Também não é sócio da empresa BETA LTDA, CNPJ "
       "07.123.146/0001-73. A empresa não possui representante legal cadastrado, BRUNO, CPF "
       "987.654.321-00.",
       kPerson, {}},
      {"a representative",
       "A empresa tem como representante legal BRUNO INVENTADO, CPF 987.654.321-00.", kCompany,
       {"98765432100 > 45377821000180 procurador [BRUNO INVENTADO]"}},
      {"a representative never past the sentence",
       "A empresa possui representante legal. Cliente antigo no banco. BRUNO INVENTADO, CPF "
       "987.654.321-00, reside em Campinas/SP.",
       kCompany, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.text, c.holder).rels, c.rels);
  }
}

TEST(RifCadastro, NamesAndBlankText) {
  Record com;
  com.cells["informacoesAdicionais"] =
      "Créditos: R$ 1.000,00 de ANA FICTICIA, CPF 123.456.789-09; R$ 2,00 do CPF 123.456.789-09 "
      "(Ana F. Souza).";
  const Cadastro c = cadastro(com, {kPerson});
  // The document is named twice in the text, and the map is expected to hold the name from the
  // first mention. at throws if there is no entry, which fails the test as well.
  EXPECT_EQ(c.names.at("12345678909"), "ANA FICTICIA");
  // Spaces alone count as no text, so nothing is recorded even for the holder, whose document is
  // still passed in.
  com.cells["informacoesAdicionais"] = "  ";
  const Cadastro blank = cadastro(com, {kPerson});
  EXPECT_TRUE(blank.facts.empty() && blank.rels.empty() && blank.names.empty());
}

}  // namespace
}  // namespace cv::RIFP
