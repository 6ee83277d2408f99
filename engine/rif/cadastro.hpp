// Registration data cited in a communication's free text: income, occupation,
// company facts, addresses and the like, each attributed to the document it
// describes; and partner and attorney relations between documents.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "rif/tables.hpp"

namespace cv::RIFP {

struct Fact {
  std::string doc;  // the subject's digits
  std::string key;  // "renda", "ocupacao", "cnae", …
  std::string val;
  bool mismatch = false;  // the subject is of the other kind than the fact needs
  std::size_t s = 0;      // position of the match, in characters
  std::string trecho;
};

struct Relation {
  std::string a, b;  // digits
  std::string k;     // "socio" or "procurador"
  std::string lab;
  std::string nameA, nameB;
  std::string trecho;
};

struct Cadastro {
  std::vector<Fact> facts;
  std::vector<Relation> rels;
  std::map<std::string, std::string> names;  // digits → first name found near it
};

Cadastro cadastro(const Record& com, const std::vector<std::string>& titularDocs);
struct Text;
Cadastro cadastro(const Text& t, const std::vector<std::string>& titularDocs);

}  // namespace cv::RIFP
