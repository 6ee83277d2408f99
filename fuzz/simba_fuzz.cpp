// Arbitrary bytes as a pick of bank-secrecy files, read, checked and imported
// twice into a project: nothing fails badly, the second import adds nothing,
// and the project written afterwards loads back to the same text.
//
// The input is split at each "\n@@" into at most six files; each part's
// first line is its file name, the rest its bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/model.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "simba/import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  fake.sizes["svg"] = {1000, 800, 0, 0};
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  std::vector<cv::SimbaFile> files;
  for (std::size_t at = 0; at <= in.size() && files.size() < 6;) {
    std::size_t end = in.find("\n@@", at);
    if (end == std::string_view::npos) end = in.size();
    const std::string_view part = in.substr(at, end - at);
    const std::size_t nl = part.find('\n');
    files.push_back({std::string(part.substr(0, nl)),
                     std::string(nl == std::string_view::npos ? std::string_view() : part.substr(nl + 1)), 0});
    at = end + 3;
  }

  cv::S = cv::State{};
  cv::S.P = std::make_shared<cv::Project>(cv::newProject("Caso"));
  cv::S.filters = cv::defFilters();
  cv::flowsDirty();
  const cv::SimbaRead read = cv::readSimba(files);
  const cv::SimbaCheck check = cv::simbaCheck(read);
  (void)cv::simbaCheckRows(check);
  if (cv::simbaImport(read, check)) {
    const auto again = cv::simbaImport(read, check);
    if (!again || again->n != 0 || again->k != 0 || again->t != 0) std::abort();
  }

  const std::string once = cv::saveProject(*cv::S.P);
  auto loaded = cv::loadProject(once);
  if (!loaded || cv::saveProject(*loaded) != once) std::abort();
  cv::S = cv::State{};
  fake.settle();
  return 0;
}
