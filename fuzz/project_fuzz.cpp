// Arbitrary bytes as a stored project: loading never fails badly, what loads
// writes back stably, and the model's functions cope with whatever loaded.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/model.hpp"
#include "core/state.hpp"
#include "core/txdetail.hpp"
#include "host/FakeHost.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto p = cv::loadProject(text);
  if (!p) return 0;
  // Written once, the record is complete: reading and writing it again gives
  // the same text.
  const std::string once = cv::saveProject(*p);
  auto again = cv::loadProject(once);
  if (!again || cv::saveProject(*again) != once) std::abort();

  cv::S.P = std::make_unique<cv::Project>(std::move(*p));
  cv::flowsDirty();
  for (cv::Entity* e : cv::ents()) {
    (void)cv::entKey(*e);
    (void)cv::entName(e);
    (void)cv::entSub(*e);
    (void)cv::flows(e->id);
  }
  for (cv::Link* l : cv::links()) {
    (void)cv::linkVal(*l);
    (void)cv::linkCnt(*l);
    (void)cv::linkCntMin(*l);
    (void)cv::linkDates(*l);
    (void)cv::txDetail(*l, 8, true);
    (void)cv::txShort(*l);
    for (const cv::TxLine& t : l->tx) {
      (void)cv::txOcos(t);
      for (const cv::Oco& o : cv::txOcos(t)) (void)cv::ocoCode(o);
      if (auto key = cv::txKey(t)) (void)cv::papelNoIdx(cv::E(l->a), *key);
    }
  }
  cv::repairFinKinds(*cv::S.P);
  (void)cv::saveProject(*cv::S.P);
  cv::S.P.reset();
  cv::flowsDirty();
  return 0;
}
