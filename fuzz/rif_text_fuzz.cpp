// Arbitrary bytes as a communication's text, its first line naming the
// holders: the readings never fail badly, amounts are finite and positive,
// and every document read from the text has 11 or 14 digits (a fact or
// relation may also name a holder as given).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/unicode.hpp"
#include "rif/cadastro.hpp"
#include "rif/extract.hpp"

namespace {

void checkDoc(const std::string& d) {
  if ((d.size() != 11 && d.size() != 14) || d.find_first_not_of("0123456789") != std::string::npos)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cv::RIFP;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = bytes.find('\n');
  std::vector<std::string> holders;
  if (nl != std::string::npos) {
    std::size_t from = 0;
    while (from < nl) {
      const std::size_t comma = std::min(bytes.find(',', from), nl);
      holders.push_back(normDoc(bytes.substr(from, comma - from)));
      from = comma + 1;
    }
  }
  Record com;
  com.cells["informacoesAdicionais"] = cv::decodeUtf8Lossy(nl == std::string::npos ? bytes : bytes.substr(nl + 1));

  const Extraction x = extract(com, holders);
  for (const Item& it : x.items) {
    if (!std::isfinite(it.v) || it.v <= 0) std::abort();
    if (it.kind == "direct") {
      checkDoc(it.from);
      checkDoc(it.to);
    } else {
      checkDoc(it.doc);
    }
  }
  for (const Example& e : x.examples) {
    if (!std::isfinite(e.v) || e.v <= 0) std::abort();
    checkDoc(e.doc);
  }
  const auto checkSubject = [&](const std::string& d) {
    if (std::find(holders.begin(), holders.end(), d) == holders.end()) checkDoc(d);
  };
  const Cadastro c = cadastro(com, holders);
  for (const Fact& f : c.facts) {
    checkSubject(f.doc);
    if (cv::utf16Length(f.val) < 2) std::abort();
  }
  for (const Relation& r : c.rels) {
    checkSubject(r.a);
    checkSubject(r.b);
  }
  return 0;
}
