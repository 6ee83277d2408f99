// Protected project files from the command line, for the browser tests: the
// page must open what a native program wrote, and the other way round.
//   corvela_projectfile seal IN PASSWORD OUT   JSON text of IN protected into OUT
//   corvela_projectfile open IN PASSWORD       the JSON text inside IN, on stdout
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "host/FakeHost.hpp"
#include "io/projectfile.hpp"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "seal" && argc == 5) || (mode == "open" && argc == 4))) {
    std::cerr << "uso: corvela_projectfile seal ENTRADA SENHA SAIDA | open ARQUIVO SENHA\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  cv::FakeHost fake;
  cv::setHost(&fake);
  std::optional<std::string> out;
  auto done = [&](std::optional<std::string> r) { out = std::move(r); };
  if (mode == "seal") {
    fake.seed = std::random_device{}();  // fresh salt and IV
    cv::encryptObj(text.str(), argv[3], done);
  } else {
    cv::decryptObj(text.str(), argv[3], done);
  }
  fake.settle();
  cv::setHost(nullptr);
  if (!out) {
    std::cerr << "senha incorreta ou arquivo corrompido\n";
    return 1;
  }
  if (mode == "seal") {
    std::ofstream(argv[4], std::ios::binary) << *out;
  } else {
    std::cout << *out;
  }
  return 0;
}
