/*
 * Checks the HTML that fieldWidget and fieldsBlock build for form fields, as plain strings, with
 * no page or project set up. Single controls are compared whole, the block of a type's fields by a
 * few telling fragments.
 */
#include <gtest/gtest.h>

#include "ui/fields.hpp"

namespace cv {
namespace {

TEST(FieldWidget, ControlByKind) {
  struct Case {
    FieldDef fd;
    const char* value;
    const char* attr;
    const char* want;
  } cases[] = {
      {{"cpf", "CPF", ""}, "1<2", "data-b",
       "<label class=\"lbl\">CPF<input class=\"field\" id=\"iF-cpf\" data-b=\"f.cpf\" value=\"1&lt;2\"></label>"},
      {{"pep", "PEP citado", "flag"}, "nao", "data-nf",
       "<label class=\"lbl\">PEP citado<select class=\"field\" id=\"nF-pep\" data-nf=\"pep\"><option value=\"\">—"
       "</option><option value=\"sim\">Sim</option><option value=\"nao\" selected>Não</option></select></label>"},
      {{"obs", "Obs", "area"}, "a", "data-b",
       "<label class=\"lbl\" style=\"grid-column:1/-1\">Obs<textarea class=\"field\" rows=\"3\" id=\"iF-obs\" "
       "data-b=\"f.obs\">a</textarea></label>"},
      {{"renda", "Renda", "money"}, "", "data-b",
       "<label class=\"lbl\">Renda<input class=\"field\" id=\"iF-renda\" data-b=\"f.renda\" data-k=\"moneytxt\" "
       "inputmode=\"decimal\" value=\"\"></label>"},
  };
  // The attribute decides the naming: with data-b the id starts with iF- and the path with f.,
  // with data-nf the id starts with nF- and the attribute holds the bare key.
  for (const auto& c : cases) EXPECT_EQ(fieldWidget(c.fd, c.value, c.attr), c.want) << c.fd.k;
}

TEST(FieldsBlock, RegistrationSectionCountsFilledFields) {
  TextMap v;
  v.set("cpf", "1");
  v.set("ocupacao", "médico");
  v.set("pep", "sim");
  // Three fields are filled but the section counts 2, because cpf is drawn among the identifying
  // fields above it.
  const std::string open = fieldsBlock("pessoa", v, "data-b", true);
  EXPECT_NE(open.find("<details class=\"card\" open>"), std::string::npos);
  EXPECT_NE(open.find(">Dados do RIF e cadastrais (2/"), std::string::npos);
  EXPECT_EQ(fieldsBlock("pessoa", v, "data-b", false).find(" open>"), std::string::npos);
  EXPECT_LT(open.find("id=\"iF-cpf\""), open.find("<details"));  // identifying fields first
}

}  // namespace
}  // namespace cv
