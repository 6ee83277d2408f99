#include "core/collate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cv {
namespace {

TEST(Collate, SortsNamesAsABrazilianReaderExpects) {
  // Each list is in the expected order; it is sorted from its reverse.
  const std::vector<std::vector<std::string>> cases = {
      // Accented initials stay among their letter.
      {"Álvaro", "Ana", "Bruno", "Édson", "Eduardo", "Érica", "Ítalo", "Óscar", "Úrsula", "Zé"},
      // Accents only decide between otherwise equal names, unaccented first.
      {"Joao", "João", "Jose", "José"},
      {"cote", "coté", "côte"},
      // Then case, lower first.
      {"ana", "Ana", "ANA", "Ana Maria", "Anabela"},
      // Ç is a C; spaces and punctuation before digits, digits before letters.
      {"Caca", "Caça", "Cacau", "Conceição"},
      {"A B", "A-B", "A1", "AB"},
      {"", " ", "0", "9", "a"},
  };
  for (const auto& expected : cases) {
    std::vector<std::string> names(expected.rbegin(), expected.rend());
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return cmpName(a, b) < 0; });
    EXPECT_EQ(names, expected);
  }
}

TEST(Collate, EqualTextsCompareEqualAndKeysAgree) {
  EXPECT_EQ(cmpName("Ana", "Ana"), 0);
  EXPECT_LT(cmpName("Ana", "Bia"), 0);
  EXPECT_GT(cmpName("Élida", "Eduardo"), 0);
  EXPECT_EQ(collationKey("pessoaMARIA") < collationKey("pessoaÉRICA"), cmpName("pessoaMARIA", "pessoaÉRICA") < 0);
  EXPECT_GT(cmpName("pessoaMARIA", "pessoaERICA"), 0);
}

}  // namespace
}  // namespace cv
