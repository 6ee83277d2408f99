// Synthetic bank-secrecy deliveries for the tests: documents with valid check
// digits made from a seed, records joined by tabs, names of no real person.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "simba/reader.hpp"

namespace cv::simba_test {

// A CPF (9 base digits) or CNPJ (12) with its two check digits.
inline std::string withChecks(std::string base) {
  // Decided once, before the loop, because base grows by a digit each round: a CNPJ has 13 digits
  // in the second round and would then get the CPF weights.
  const bool cnpj = base.size() == 12;
  for (int round = 0; round < 2; ++round) {
    int sum = 0;
    const int n = static_cast<int>(base.size());
    for (int i = 0; i < n; ++i) {
      // CPF weights fall to 2 at the last digit, from 10 in the first round and 11 in the second;
      // CNPJ weights run from 2 to 9 from the right and start again. For cpf(1) the base 100007919
      // sums to 102, remainder 3, digit 8; then 145, remainder 2, digit 9.
      const int w = cnpj ? 2 + (n - 1 - i) % 8 : n + 1 - i;
      sum += (base[static_cast<std::size_t>(i)] - '0') * w;
    }
    const int r = sum % 11;
    base += static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
  }
  return base;
}
// The product is taken before the remainder, so the base has nine digits for seeds from 0 to
// 271181; beyond that the int product overflows.
inline std::string cpf(int seed) { return withChecks(std::to_string(100000000 + seed * 7919 % 899999999)); }
inline std::string cnpj(int seed) {
  // Eight digits from the seed and the fixed 0001 make the twelve that withChecks takes for a
  // CNPJ.
  std::string b = std::to_string(10000000 + seed * 104729 % 89999999) + "0001";
  return withChecks(b);
}

inline std::string rec(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (std::string_view f : fields) {
    // A tab goes in when out already has text, so the first field must not be empty; later empty
    // fields still keep their column.
    if (!out.empty()) out += '\t';
    out += f;
  }
  return out + "\r\n";
}

// The five files of a delivery named `name`, each as text.
struct Files {
  std::string name, agencias, contas, titulares, extrato, od;
  std::vector<SimbaFile> all() const {
    std::vector<SimbaFile> out;
    auto add = [&](const std::string& text, const char* kind) {
      // An empty text means that the delivery has no file of that kind. The order of the calls
      // below fixes the indices that tests use on the result.
      if (!text.empty()) out.push_back({name + "_" + kind + ".txt", text, 0});
    };
    add(agencias, "AGENCIAS");
    add(contas, "CONTAS");
    add(titulares, "TITULARES");
    add(extrato, "EXTRATO");
    add(od, "ORIGEM_DESTINO");
    return out;
  }
};

inline std::string agencia(std::string_view bank, std::string_view ag, std::string_view name,
                           std::string_view city, std::string_view uf) {
  return rec({bank, ag, name, "RUA DAS FLORES 10", city, uf, "BRASIL", "13000000", "1930000000", "01012000", ""});
}
inline std::string conta(std::string_view bank, std::string_view ag, std::string_view acc, std::string_view open,
                         std::string_view close = "") {
  return rec({bank, ag, acc, "1", open, close, "1"});
}
inline std::string titular(std::string_view bank, std::string_view ag, std::string_view acc, std::string_view rel,
                           std::string_view tipoPessoa, std::string_view doc, std::string_view name,
                           std::string_view renda = "") {
  return rec({bank, ag, acc, "1", rel, "1", tipoPessoa, doc, name, "RG", "1234567", "RUA DAS FLORES 10",
              "CAMPINAS", "SP", "BRASIL", "13000000", "1930001111", renda, "01012024", "01012020", ""});
}
inline std::string entry(std::string_view key, std::string_view bank, std::string_view ag, std::string_view acc,
                         std::string_view date, std::string_view desc, std::string_view code,
                         std::string_view value, std::string_view nat, std::string_view saldo,
                         std::string_view docNum = "100") {
  // Fourteen fields, the count the reader expects of an EXTRATO line; amounts are in cents and
  // dates are DDMMYYYY.
  return rec({key, bank, ag, acc, "1", date, docNum, desc, code, value, nat, saldo, "C", "CAMPINAS"});
}
inline std::string od(std::string_view key, std::string_view entryKey, std::string_view value,
                      std::string_view bank, std::string_view ag, std::string_view acc, std::string_view tipoPessoa,
                      std::string_view doc, std::string_view name, std::string_view obs = "",
                      std::string_view endorser = "", std::string_view endorserDoc = "",
                      std::string_view docNum = "") {
  return rec({key, entryKey, value, docNum, bank, ag, acc, "1", tipoPessoa, doc, name, "", "", "", endorser,
              endorserDoc, "1", obs});
}

}  // namespace cv::simba_test
