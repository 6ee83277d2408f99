// Arbitrary bytes as stored money options and a stored project: the first
// byte chooses how many of the first entities are targets and which grades
// the grade filter admits, the text up to the first NUL is "cv.mf", the rest
// the project. Tracing never fails badly: every traced link has both ends
// traced, the targets sit in column 0, the transaction filter is put back,
// and the columns place every traced entity. The panel, the involved-list
// check and the page are built from the same path; the page holds exactly
// one script, its own.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue.hpp"
#include "core/prefs.hpp"
#include "core/state.hpp"
#include "host/FakeHost.hpp"
#include "money/money.hpp"
#include "money/page.hpp"
#include "money/panel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  if (size < 1) return 0;
  const unsigned choice = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string_view mfText = rest.substr(0, nul);
  const std::string_view projText = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  auto p = cv::loadProject(projText);
  if (!p) return 0;
  cv::S = cv::State{};
  cv::S.P = std::make_shared<cv::Project>(std::move(*p));
  cv::flowsDirty();
  unsigned bit = 4;
  for (const cv::GradeDef& g : cv::GRADES) {
    if (choice & bit) cv::S.filters.grades.insert(std::string(g.id));
    bit <<= 1;
  }
  fake.local["cv.mf"] = std::string(mfText);
  const cv::MF opt = cv::readMF();

  std::vector<std::string> seeds;
  for (const cv::Entity& e : cv::S.P->ents) {
    if (seeds.size() > (choice & 3)) break;
    seeds.push_back(e.id);
  }
  cv::S.txF = "fuzz/1";
  const cv::MoneyPath M = cv::traceMoney(seeds, opt);
  if (cv::S.txF != "fuzz/1") std::abort();
  for (const auto& id : seeds)
    if (!M.hop.find(id) || *M.hop.find(id) != 0) std::abort();
  for (std::size_t i = 0; i < M.L.size(); ++i) {
    const cv::Link* l = cv::Lk(M.L.keyAt(i));
    if (!l || !M.E.count(l->a) || !M.E.count(l->b)) std::abort();
  }
  if (M.E.size() != M.hop.size()) std::abort();

  cv::S.txF = opt.com.empty() ? std::nullopt : std::optional(opt.com);
  const cv::MoneyLayout lay = cv::moneyLayout(M, 280, 96);
  for (const auto& id : M.E) {
    const auto it = lay.pos.find(id);
    if (it == lay.pos.end() || !std::isfinite(it->second.x) || !std::isfinite(it->second.y)) std::abort();
  }

  for (const cv::MfComOpt& o : cv::mfComOpts(seeds)) {
    (void)cv::mfComLabel(o.key, o.I);
    for (const cv::Link& l : cv::S.P->links) (void)cv::mfTitOk(l, o.key);
  }

  cv::S.money = M;
  cv::S.mf = opt;
  cv::S.anon = choice & 0x80;
  auto count = [](const std::string& s, std::string_view what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  if (count(cv::moneyPanelHTML(), "<script") || count(cv::mfEnvCheck(M), "<script")) std::abort();
  const std::string page = cv::moneyPageHTML();
  if (!page.empty() && (count(page, "<script") != 1 || page.find(cv::kMoneyTabScript) == std::string::npos))
    std::abort();
  cv::S = cv::State{};
  cv::flowsDirty();
  return 0;
}
