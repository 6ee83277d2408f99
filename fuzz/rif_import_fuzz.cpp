// Arbitrary bytes as a pick of RIF files, imported into a project: grouping,
// analysis, writing and layout never fail badly, and the project written
// afterwards loads back to the same text.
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
#include "rif/importdlg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  fake.sizes["svg"] = {1000, 800, 0, 0};
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  std::vector<cv::RifFile> files;
  for (std::size_t at = 0; at <= in.size() && files.size() < 6;) {
    std::size_t end = in.find("\n@@", at);
    if (end == std::string_view::npos) end = in.size();
    const std::string_view part = in.substr(at, end - at);
    const std::size_t nl = part.find('\n');
    files.push_back({std::string(part.substr(0, nl)),
                     std::string(nl == std::string_view::npos ? std::string_view() : part.substr(nl + 1))});
    at = end + 3;
  }

  cv::S = cv::State{};
  cv::S.P = std::make_shared<cv::Project>(cv::newProject("Caso"));
  cv::S.filters = cv::defFilters();
  cv::flowsDirty();
  cv::RifPick pick = cv::rifSets(files);
  for (cv::RifSet& s : pick.sets)
    if (s.num == "?") s.num = cv::rifFreeNumber();
  // Twice: the second import finds everything already there.
  for (int i = 0; i < 2 && !pick.sets.empty(); ++i) cv::rifImport(pick.sets, {});

  const std::string once = cv::saveProject(*cv::S.P);
  auto again = cv::loadProject(once);
  if (!again || cv::saveProject(*again) != once) std::abort();
  cv::S = cv::State{};
  fake.settle();
  return 0;
}
