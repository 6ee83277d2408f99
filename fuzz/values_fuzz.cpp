// Arbitrary bytes into the value readers: none may crash, hang or misbehave,
// and each result must keep its canonical form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/values.hpp"
#include "host/FakeHost.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto m = cv::parseMoney(text)) {
    if (!(*m == *m)) std::abort();  // never NaN
    (void)cv::fmtMoney(m);
    (void)cv::fmtNum(m);
  }
  if (auto d = cv::parseDate(text)) {
    if (d->size() < 8 || (*d)[d->size() - 3] != '-') std::abort();
    (void)cv::fmtDate(*d);
  }
  const std::string n = cv::norm(text);
  if (!n.empty() && (n.front() == ' ' || n.back() == ' ')) std::abort();
  (void)cv::trunc(text, size % 40);
  (void)cv::fmtDoc(text);
  return 0;
}
