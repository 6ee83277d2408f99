// The money flows of a communication's free text (informacoesAdicionais):
// who sent the holder how much, whom the holder paid, how many operations,
// when and by which instrument, each with the literal excerpt it came from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rif/cadastro.hpp"
#include "rif/tables.hpp"
#include "rif/text.hpp"

namespace cv::RIFP {

struct Item {
  std::string kind;      // "direct", "credito" or "debito"
  std::string from, to;  // "direct" only: the two documents
  std::string doc;       // "credito"/"debito": the counterpart's document
  std::string name;
  double v = 0;
  std::optional<int> n;
  std::string d, d2, dp;  // ISO dates; precision "op", "trecho" or "com"
  std::string ins, insq;
  std::string mode;  // "antes", "depois", "tabela"; empty for "direct"
  std::string qs, trecho, note;
};

struct Example {
  std::string doc;
  double v = 0;
  std::string trecho;
};

struct Extraction {
  std::vector<Item> items;
  std::vector<std::string> alerts;
  std::vector<Example> examples;
};

// Holder documents (normalised) are never counterparts.
Extraction extract(const Record& com, const std::vector<std::string>& titularDocs);

// Both readings of a communication's text, sharing one set-up of the text
// and its scans.
struct Reading {
  Extraction ex;
  Cadastro cad;
};
Reading read(const Record& com, const std::vector<std::string>& titularDocs);

// Longest free text that is read automatically, in characters.
constexpr std::size_t kMaxTextChars = 1000000;

// The counterpart's name as written right after a document, in parentheses,
// or before it; empty when none reads as a name.
std::string nameAfter(const Text& t, std::size_t docEnd);
std::string nameBefore(const Text& t, std::size_t docStart);
// The name after the document, else the one before it; kept in the text,
// since both readings ask it of the same mentions.
const std::string& nameNear(const Text& t, std::size_t docStart, std::size_t docEnd);

// An amount in Brazilian notation with two decimals: 480.000,00.
std::string fmtBR(double v);

}  // namespace cv::RIFP
