// Arbitrary bytes as a table: sniffed, read as rows of cells (text) or as the
// host's workbook answer (JSON), guessed, interpreted in both modes and
// imported twice. Nothing fails badly; the second import adds no line; the
// project written afterwards loads back to the same text.
//
// The first byte chooses: even, the rest is a text file; odd, a workbook
// answer. Its bits also choose titles on or off and a typed holder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/model.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "io/files.hpp"
#include "io/tableimport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cv::FakeHost fake;
  cv::setHost(&fake);
  fake.sizes["svg"] = {1000, 800, 0, 0};
  if (size == 0) return 0;
  const std::uint8_t how = data[0];
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

  (void)cv::sniff(in);
  std::vector<cv::TRow> rows;
  bool date1904 = false;
  if (how & 1) {
    auto book = cv::bookOfJson(in);
    if (!book || book->sheets.empty()) return 0;
    rows = std::move(book->sheets[0].rows);
    date1904 = book->date1904;
  } else {
    rows = cv::rowsOfCsv(cv::parseCSV(cv::decodeText(std::string(in), cv::TextRule::table)));
  }
  if (rows.empty() || rows.size() > 2000) return 0;
  cv::padRows(rows);

  cv::S = cv::State{};
  cv::S.P = std::make_shared<cv::Project>(cv::newProject("Caso"));
  cv::S.filters = cv::defFilters();
  cv::flowsDirty();
  cv::TableOpts o;
  o.titles = !(how & 2);
  o.date1904 = date1904;
  if (how & 4) o.holderName = "Titular";
  cv::chooseMode(rows, o);
  // The other mode too, on the displayed titles.
  cv::TableOpts other = o;
  other.mode = o.mode == 'A' ? 'B' : 'A';
  other.map = cv::guessMap(cv::headersOf(rows, o.titles), other.mode == 'A' ? cv::FIELDS_A : cv::FIELDS_B);
  for (const cv::TableOpts* opts : {&o, &other}) {
    const cv::TRead preview = cv::interpret(rows, *opts, false);
    const cv::TRead read = cv::interpret(rows, *opts, true);
    if (preview.total != read.total || preview.bad != read.bad || read.good.size() != read.total - read.bad)
      std::abort();
    const auto first = cv::doImport(read, *opts);
    const auto second = cv::doImport(read, *opts);
    if (first && second && read.hasVal && second->t != 0) std::abort();
  }

  const std::string once = cv::saveProject(*cv::S.P);
  auto again = cv::loadProject(once);
  if (!again || cv::saveProject(*again) != once) std::abort();
  cv::S = cv::State{};
  fake.settle();
  return 0;
}
