// Arbitrary bytes as a project file, plain or protected, opened as the page
// opens it. For protected files the derivation is replaced by a fixed key and
// the bytes are sealed with it, so they reach the cipher and the JSON behind
// it. Whatever happens: no key is left behind, and a failed import leaves
// the open project and the list as they were.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/state.hpp"
#include "host/FakeHost.hpp"
#include "host/NativeCrypto.hpp"
#include "io/files.hpp"
#include "io/projectfile.hpp"
#include "ui/projects.hpp"
#include "ui/shell.hpp"

namespace {

cv::FakeHost& started() {
  static cv::FakeHost fake;
  static bool once = [] {
    cv::setHost(&fake);
    fake.fixedKey = std::string(32, 'k');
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

void answerPrompt(cv::FakeHost& fake) {
  if (!cv::S.overlay.modalOpen) return;
  cv::Event in;
  in.type = "input";
  in.b = "prompt";
  in.value = "senha";
  cv::dispatch(in);
  cv::Event ok;
  ok.type = "click";
  ok.act = "dlgYes";
  cv::dispatch(ok);
  fake.settle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cv::FakeHost& fake = started();
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string file;
  switch (data[0] % 3) {
    case 0:  // plain file
      file = cv::decodeText(bytes, cv::TextRule::project);
      break;
    case 1: {  // sealed content: the JSON inside a protected file
      const std::string iv = "0123456789ab";
      file = R"({"format":"corvela-cripto","iter":1,"salt":"","iv":")" + cv::b64(iv) + R"(","data":")" +
             cv::b64(cv::crypto::aesGcmSeal(*fake.fixedKey, iv, bytes)) + "\"}";
      break;
    }
    default:  // the wrapper's members themselves
      file = R"({"format":"corvela-cripto",)" + cv::decodeText(bytes, cv::TextRule::project);
  }
  const std::string open = cv::S.P->id;
  const std::size_t listed = cv::S.list.size();
  cv::importProjectText(file);
  fake.settle();
  answerPrompt(fake);
  if (!fake.keys.empty() || cv::S.overlay.modalOpen) std::abort();
  if (cv::S.list.size() == listed && cv::S.P->id != open) std::abort();
  // Back to the base project alone, for the next input.
  if (cv::S.list.size() != listed) {
    cv::openProject("base");
    fake.settle();
    for (auto it = fake.store.begin(); it != fake.store.end();)
      it = it->first == "base" ? std::next(it) : fake.store.erase(it);
    cv::S.list.resize(1);
  }
  return 0;
}
