// Arbitrary bytes as a tree JSON, imported as the page imports it: never more
// than the import takes, one entity per topic and one link per edge, and the
// project open before is open again after a refused file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json.hpp"
#include "core/state.hpp"
#include "host/FakeHost.hpp"
#include "io/files.hpp"
#include "io/tree_json.hpp"
#include "tree_limits.hpp"
#include "ui/projects.hpp"
#include "ui/shell.hpp"

namespace {

cv::FakeHost& started() {
  static cv::FakeHost fake;
  static bool once = [] {
    cv::setHost(&fake);
    cv::Project p = cv::newProject("Base");
    p.id = "base";
    fake.store["base"] = cv::saveProject(p);
    cv::init();
    fake.settle();
    return true;
  }();
  (void)once;
  return fake;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cv::FakeHost& fake = started();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto doc = cv::parseJson(cv::decodeText(bytes, cv::TextRule::project));
  if (!doc) return 0;
  const cv::Tree tree = cv::treeFromJson(*doc);
  const std::size_t topics = checkTree(tree);
  const std::size_t listed = cv::S.list.size();
  cv::importTreeObj(tree, {"fuzz.json"});
  fake.settle();
  if (!topics) {
    if (cv::S.list.size() != listed || cv::S.P->id != "base") std::abort();
    return 0;
  }
  if (cv::S.P->ents.size() != topics || cv::S.P->links.size() != topics - 1) std::abort();
  // Back to the base project alone, for the next input.
  cv::openProject("base");
  fake.settle();
  for (auto it = fake.store.begin(); it != fake.store.end();)
    it = it->first == "base" ? std::next(it) : fake.store.erase(it);
  cv::S.list.resize(1);
  return 0;
}
