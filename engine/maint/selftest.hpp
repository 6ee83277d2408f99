// The self-test: the engines of the application run on fixed inputs and a
// temporary project, their results compared with fixed expectations. It
// leaves the stored projects and the application state as they were.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "core/store.hpp"
#include "core/txdetail.hpp"
#include "io/projectfile.hpp"
#include "io/zip.hpp"
#include "money/money.hpp"
#include "rif/extract.hpp"

namespace cv {

struct Check {
  std::string n;  // the check's name
  bool ok = false;
  std::string det;  // detail, possibly empty
};

struct SelfTest {
  std::vector<Check> out;
  double ms = 0;
};

// The engines the checks reach, one entry each, so that a broken one can be
// put in its place and the check that watches it seen to fail.
struct SelfTestCalls {
  std::function<RIFP::Extraction(const RIFP::Record&, const std::vector<std::string>&)> extract =
      RIFP::extract;
  std::function<std::optional<double>(std::string_view)> money = RIFP::money;
  std::function<bool(std::string_view)> docValid = RIFP::docValid;
  std::function<Flow(std::string_view, bool)> flows = cv::flows;
  std::function<std::optional<DupCom>(const Link&)> dupCom = cv::dupCom;
  std::function<std::string(const Link&)> txShort = cv::txShort;
  std::function<MoneyPath(const std::vector<std::string>&, const MF&)> traceMoney = cv::traceMoney;
  std::function<Blob(const std::vector<ZipEntry>&)> zipStore = cv::zipStore;
  std::function<void(std::string, std::string, std::function<void(std::optional<std::string>)>)>
      encryptObj = cv::encryptObj;
  std::function<void(std::string_view, std::string, std::function<void(std::optional<std::string>)>)>
      decryptObj = cv::decryptObj;
  std::function<void(const Project&, DB::Done)> put = DB::put;
  std::function<void(const std::string&,
                     std::function<void(std::optional<Project>, const std::optional<std::string>&)>)>
      get = DB::get;
  std::function<void(const std::string&, DB::Done)> del = DB::del;
};
// What maintSelfTest calls; the real engines unless replaced.
extern SelfTestCalls selfTestCalls;

inline constexpr std::string_view kSelfTestRun = "Execução do autoteste";
inline constexpr std::string_view kSelfTestProject = "Autoteste (temporário)";
inline constexpr std::string_view kSelfTestRecord = "__autoteste__";

// Runs the twelve checks in order; `done` gets them and the elapsed time.
// The temporary project is open only while the synchronous checks run: the
// user's state is back before the first check that waits on the platform.
void maintSelfTest(std::function<void(SelfTest)> done);

}  // namespace cv
