/*
 * Pins the catalogue's tables and the functions that read them, so a changed id, order or fallback
 * fails here. One helper reduces a table to its ids for comparison with a written list, and a walk
 * over the types checks the shape of each entry. The remaining tests call the lookups with known
 * and unknown keys and expect a default entry in place of an error.
 */
#include "core/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/icons.hpp"

namespace cv {
namespace {

// Takes a table whose elements have an id. The views returned point into the table's own text, so
// the table must outlive the result.
template <class C>
std::vector<std::string_view> ids(const C& c) {
  std::vector<std::string_view> out;
  for (const auto& x : c) out.push_back(x.id);
  return out;
}

TEST(CatalogueTest, TablesInCatalogueOrder) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(ids(TYPES), (V{"pessoa", "empresa", "conta", "pix", "telefone", "veiculo", "endereco",
                           "cripto", "online", "evento", "documento", "outro"}));
  EXPECT_EQ(ids(KINDS), (V{"transf", "pix", "ted", "deposito", "saque", "boleto", "cartao",
                           "cripto", "socio", "titular", "procurador", "parente", "ligacao",
                           "endereco", "uso", "menciona", "outro"}));
  EXPECT_EQ(ids(GRADES), (V{"conf", "prov", "poss", "pend", "coinc"}));
  EXPECT_EQ(ids(ARROWS), (V{"fwd", "back", "both", "none"}));
  // Icons are only counted, so adding or removing one means changing this number.
  EXPECT_EQ(ids(IC).size(), 31u);
}

TEST(CatalogueTest, TypesAreWellFormed) {
  std::set<std::string_view> prefixes;
  for (const TypeDef& t : TYPES) {
    SCOPED_TRACE(t.id);
    EXPECT_TRUE(prefixes.insert(t.pre).second) << "code prefixes must differ";
    EXPECT_EQ(t.c.size(), 7u);
    EXPECT_FALSE(t.i.empty());
    // Made anew for each type: a key may occur in several types but only once within one.
    std::set<std::string_view> keys;
    for (const FieldDef& f : t.f) {
      EXPECT_TRUE(keys.insert(f.k).second) << f.k;
      const std::string_view k = fKind(f);
      EXPECT_TRUE(k == "id" || k == "rif" || k == "money" || k == "flag" || k == "area") << k;
    }
  }
  EXPECT_EQ(TYPES.find("pessoa")->f.size(), 19u);
  EXPECT_EQ(TYPES.find("empresa")->f.size(), 19u);
  EXPECT_EQ(TYPES.find("conta")->f.size(), 15u);
  EXPECT_TRUE(TYPES.find("outro")->f.empty());
  EXPECT_EQ(TYPES.find("cripto")->lab, "Endereço da carteira");
}

TEST(CatalogueTest, LookupsFallBackForUnknownKeys) {
  EXPECT_EQ(typeDef("navio").id, "outro");
  EXPECT_EQ(typeDef("veiculo").n, "Veículo");
  EXPECT_EQ(kindName("ted"), "TED / DOC");
  EXPECT_EQ(kindName("viagem"), "Outro");
  // An unknown grade falls to "pend", so it is never shown as confirmed.
  EXPECT_EQ(gradeDef("nova").id, "pend");
  EXPECT_EQ(gradeDef("coinc").hex, "#aab3be");
  EXPECT_EQ(gradeDef("coinc").light, "#b6bec8");
  EXPECT_EQ(gradeDef("prov").live, "var(--g-prov)");
}

TEST(CatalogueTest, ArrowsAndFields) {
  for (std::string_view k :
       {"transf", "pix", "ted", "deposito", "saque", "boleto", "cartao", "cripto"}) {
    EXPECT_TRUE(FIN.has(k)) << k;
    EXPECT_EQ(defArrow(k), "fwd") << k;
  }
  // A call has a direction without being financial, so the default arrow cannot be worked out from
  // FIN alone.
  EXPECT_EQ(defArrow("ligacao"), "fwd");
  EXPECT_FALSE(FIN.has("ligacao"));
  EXPECT_EQ(defArrow("socio"), "none");
  EXPECT_EQ(defArrow("viagem"), "none");

  const FieldDef pep{"pep", "PEP citado", "flag"}, cpf{"cpf", "CPF", ""};
  // An empty kind counts as "id", which is why the walk above tests fKind and not the raw member.
  EXPECT_EQ(fKind(cpf), "id");
  EXPECT_EQ(fDisplay(pep, "sim"), "Sim");
  EXPECT_EQ(fDisplay(pep, "nao"), "Não");
  // Only "sim" and "nao" in a flag field are reworded. Other values, and other kinds of field,
  // pass through unchanged.
  EXPECT_EQ(fDisplay(pep, "talvez"), "talvez");
  EXPECT_EQ(fDisplay(cpf, "sim"), "sim");
}

TEST(CatalogueTest, IconMarkup) {
  EXPECT_EQ(icon("x"),
            "<svg class=\"ic\" viewBox=\"0 0 24 24\" aria-hidden=\"true\">"
            "<path d=\"M6 6l12 12M18 6 6 18\"/></svg>");
  EXPECT_NE(icon("plus", "ic big").find("class=\"ic big\""), std::string::npos);
  // An unknown name still gives a whole svg element, with an empty path.
  EXPECT_NE(icon("nada").find("<path d=\"\"/>"), std::string::npos);
  EXPECT_NE(tIcon("pessoa").find(std::string(TYPES.find("pessoa")->i)), std::string::npos);
  EXPECT_EQ(tIcon("navio"), tIcon("outro"));
}

}  // namespace
}  // namespace cv
