// Arbitrary bytes as communication records: the first byte chooses the
// version (summary or complete), the full text, anonymised mode and the top;
// the rest, split at NUL bytes, gives the text, the involved entries, the
// occurrences and transaction lines (amount, date, side, instrument, quote)
// between a holder and the entities they name. The section writer and the
// text readings never fail badly: the section is XML-legal UTF-8, the score
// lies within 1 to 10, and the leftovers list each amount once.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/state.hpp"
#include "host/FakeHost.hpp"
#include "io/docx.hpp"
#include "reports/rifreport.hpp"
#include "reports/rifsection.hpp"

namespace {

std::vector<std::string_view> pieces(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (std::size_t at = s.find('\0'); at != std::string_view::npos; at = s.find('\0', from)) {
    out.push_back(s.substr(from, at - from));
    from = at + 1;
  }
  out.push_back(s.substr(from));
  return out;
}

double amountOf(std::string_view s) {
  double v = 0;
  std::memcpy(&v, s.data(), std::min<std::size_t>(s.size(), sizeof v));
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  if (size < 1) return 0;
  const unsigned choice = data[0];
  const auto parts = pieces(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (parts.size() > 200) return 0;

  cv::S = cv::State{};
  cv::S.P = std::make_shared<cv::Project>(cv::newProject("fuzz"));
  cv::S.anon = choice & 4;
  const std::string holder = cv::makeEnt("pessoa", "Titular").id;

  cv::RifData d;
  d.I.key = "1/1";
  d.I.idx = "1";
  d.I.com = std::string(parts[0].substr(0, 12));
  d.I.text = std::string(parts.size() > 1 ? parts[1] : std::string_view());
  d.I.comunicante = std::string(parts[0]);
  d.I.cred = parts[0].size() >= 8 ? std::optional(amountOf(parts[0])) : std::nullopt;
  if (d.I.cred && !std::isfinite(*d.I.cred)) d.I.cred.reset();
  for (std::size_t i = 2; i < parts.size(); ++i) {
    const std::string_view p = parts[i];
    const unsigned kind = p.empty() ? 0 : static_cast<unsigned char>(p[0]) % 4;
    const std::string rest(p.empty() ? p : p.substr(1));
    if (kind == 0) {
      d.I.env.push_back({rest.substr(0, 14), rest, rest.substr(0, 8), rest, rest.substr(0, 6), "-", "-", rest, "SIM", "n"});
    } else if (kind == 1) {
      d.I.ocos.push_back({rest.substr(0, 4), rest, {}});
      d.I.alerts.push_back(rest);
    } else if (kind == 2) {
      cv::Entity& e = cv::makeEnt(rest.size() % 2 ? "pessoa" : "empresa", rest);
      e.f.set("cadRif", "com. " + d.I.com + " · " + rest);
      d.cad.push_back({e.id, {rest, rest}});
    } else {
      const std::string other = cv::makeEnt("pessoa", rest).id;
      cv::Link& l = cv::makeLink(holder, other, "pix");
      cv::TxLine t;
      t.v = amountOf(rest);
      t.n = rest.size() > 3 ? std::optional(static_cast<double>(rest[3])) : std::nullopt;
      t.d = rest.substr(0, 10);
      t.d2 = rest.size() > 10 ? rest.substr(10, 10) : "";
      t.dp = rest.size() % 3 ? "com" : "op";
      t.ins = rest.substr(0, 5);
      t.q = rest;
      l.tx.push_back(t);
      cv::RifLine r{&l, &l.tx.back(), holder, other, other, std::isfinite(t.v) ? t.v : 0, t.n, *t.ins, *t.d, *t.d2,
                    *t.dp};
      (rest.size() % 3 == 0 ? d.C : rest.size() % 3 == 1 ? d.D : d.X).push_back(r);
    }
  }

  for (const bool complete : {false, true}) {
    const cv::RifSectionOpt o{.single = (choice & 8) != 0, .complete = complete, .integral = (choice & 2) != 0,
                              .top = static_cast<int>(choice >> 4) + 1};
    const std::string out = cv::rifSection({&d}, o);
    if (cv::xmlLegal(out) != out) std::abort();
    constexpr std::string_view kNote = "Nota de fidelidade da reorganização: ";
    if (complete) {
      const std::size_t at = out.find(kNote);
      if (at == std::string::npos) std::abort();
      // A record's own text may quote the note; the score is then not told
      // apart from the quotes, and only the section's legality is checked.
      const int score = std::atoi(out.c_str() + at + kNote.size());
      if (out.find(kNote, at + 1) == std::string::npos && (score < 1 || score > 10)) std::abort();
    }
  }
  const std::string text = *d.I.text;
  for (const std::string& s : cv::rifSentences(text))
    if (cv::xmlLegal(cv::xe(s)) != cv::xe(s)) std::abort();
  std::unordered_set<long long> used;
  const cv::RifLeftovers left = cv::rifLeftovers(text, used);
  if (left.out.size() > left.total || used.size() != left.out.size()) std::abort();
  cv::S = cv::State{};
  return 0;
}
