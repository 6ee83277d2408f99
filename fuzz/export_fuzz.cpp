// Random project content through every export: the SVG parses in libxml2
// without recovery, each CSV reads back with all its rows and cells, and the
// Word reports — the map's, and the money path's for a path traced with
// random options from random targets, with a random header record — pass
// the package checker (minizip reads every entry with its CRC, libxml2 every
// part, Word's ordering and reference rules hold).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "core/catalogue.hpp"
#include "core/state.hpp"
#include "core/visibility.hpp"
#include "host/FakeHost.hpp"
#include "io/csv.hpp"
#include "io/export.hpp"
#include "io/mapreport.hpp"
#include "money/money.hpp"
#include "package_check.hpp"
#include "png_fixture.hpp"
#include "reports/moneyreport.hpp"
#include "reports/rel.hpp"
#include "view/render.hpp"

namespace {

using namespace cv;

// Yields 0 to max bytes of any value, so quotes, control characters and broken UTF-8 all occur. A
// backslash followed by another character ends the string early, and used-up input gives an empty
// one.
std::string text(FuzzedDataProvider& in, std::size_t max) { return in.ConsumeRandomLengthString(max); }

// Absent and present but empty are different results here, and both occur; used-up input gives
// absent.
std::optional<std::string> maybe(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? std::optional(text(in, 12)) : std::nullopt;
}

// The catalogue must not be empty: size() - 1 would wrap round and the index would run past its
// items.
template <class C>
std::string pick(FuzzedDataProvider& in, const C& cat) {
  return std::string(cat.items[in.ConsumeIntegralInRange<std::size_t>(0, cat.size() - 1)].id);
}

// Aborting is what makes the fuzzer keep the input as a failing case; a plain return would count
// as a pass.
void fail(const char* what) {
  fprintf(stderr, "export_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

// Numbers and booleans are taken from the end of the input, strings from its front. Adding or
// reordering a draw therefore changes what saved inputs mean. Used-up input yields zero counts and
// false, so an empty input still runs the exports, on a project without entities or links.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FakeHost fake;
  static const std::string png = test::solidPng(4, 4);
  setHost(&fake);
  fake.onSvgToPng = [](std::string_view, int, int) { return Reply{true, png, {}}; };
  // The host outlives each input, so files left from the previous one could pass for this run's.
  fake.downloads.clear();
  fake.pngAsks.clear();
  FuzzedDataProvider in(data, size);
  S = State{};
  S.P = std::make_shared<Project>(newProject(text(in, 40)));
  S.filters = defFilters();
  S.anon = in.ConsumeBool();
  std::vector<std::string> ids;
  const int nEnts = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < nEnts; ++i) {
    ids.push_back(makeEnt(pick(in, TYPES), text(in, 40), {}, [&](Entity& e) {
                    // The range keeps both coordinates finite, so ensurePositions counts the
                    // entity as placed and leaves it where it is.
                    e.x = in.ConsumeFloatingPointInRange(-5000.0, 5000.0);
                    e.y = in.ConsumeFloatingPointInRange(-5000.0, 5000.0);
                    for (int f = in.ConsumeIntegralInRange(0, 3); f > 0; --f) e.f.set(text(in, 8), text(in, 20));
                    e.src = text(in, 20);
                    e.note = text(in, 20);
                    if (in.ConsumeBool()) e.photo = text(in, 30);
                  }).id);
  }
  const int nLinks = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < nLinks; ++i) {
    // && binds tighter than ||, so about one end in four is free text that need not name an
    // entity. With no entities every end is, which also keeps ids.size() - 1 from wrapping.
    auto end = [&] {
      return ids.empty() || in.ConsumeBool() && in.ConsumeBool() ? text(in, 4)
                                                                 : ids[in.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)];
    };
    const std::string a = end(), b = end();
    makeLink(a, b, pick(in, KINDS), [&](Link& l) {
      l.arrow = pick(in, ARROWS);
      l.g = in.ConsumeBool() ? pick(in, GRADES) : text(in, 4);
      // Finite, but up to about 1.8e308 either way, so a sum of two values can overflow to
      // infinity.
      if (in.ConsumeBool()) l.val = in.ConsumeFloatingPoint<double>();
      l.d1 = maybe(in);
      l.d2 = maybe(in);
      l.lab = text(in, 10);
      l.src = text(in, 10);
      l.note = text(in, 10);
      if (in.ConsumeBool()) l.fls = text(in, 10);
      for (int t = in.ConsumeIntegralInRange(0, 3); t > 0; --t) {
        TxLine x;
        x.d = maybe(in);
        x.d2 = maybe(in);
        x.dp = maybe(in);
        x.v = in.ConsumeFloatingPoint<double>();
        // Half the lines get this wording with random parts, as in "RIF nº 12 · idx 3 · com. 7",
        // which 20 random bytes would hardly ever form.
        x.h = in.ConsumeBool() ? "RIF nº " + text(in, 3) + " · idx " + text(in, 2) + " · com. " + text(in, 3)
                               : text(in, 20);
        x.q = maybe(in);
        if (in.ConsumeBool()) x.n = in.ConsumeFloatingPoint<double>();
        x.cd = maybe(in);
        x.ins = maybe(in);
        x.insq = maybe(in);
        l.tx.push_back(std::move(x));
      }
    });
  }
  // Report records, some without their members or with members of other
  // types, and a header record of any JSON text.
  auto idx = std::make_shared<RecordMap<RifCom>>();
  for (int r = in.ConsumeIntegralInRange(0, 3); r > 0; --r) {
    RifCom c;
    for (int o = in.ConsumeIntegralInRange(0, 3); o > 0; --o) c.ocos.push_back(Oco{text(in, 4), text(in, 30)});
    for (const char* k : {"com", "comunicante", "per", "tit", "cred", "deb"})
      if (in.ConsumeBool()) c.rest.more.push_back({k, in.ConsumeBool() ? "\"" + text(in, 6) + "\"" : "12.5", ""});
    idx->insert(text(in, 4) + "/" + text(in, 2), std::move(c));
  }
  S.P->rifIdx = idx;
  if (in.ConsumeBool()) S.P->rel = text(in, 80);
  renderAll();
  const bool vis = in.ConsumeBool();

  std::vector<std::string> problems;
  test::parseXml(buildSVG(vis).svg, "mapa.svg", problems);
  if (!problems.empty()) fail(problems.front().c_str());

  for (char kind : {'E', 'L', 'T'}) {
    const std::size_t before = fake.downloads.size();
    exportCSV(kind, vis);
    // A kind that downloads nothing is skipped, as back() would be an earlier file or read an
    // empty list.
    if (fake.downloads.size() == before) continue;
    // The first three bytes are left out of the parse; a shorter file would make substr throw.
    const auto rows = parseCSV(std::string_view(fake.downloads.back().bytes).substr(3));
    // The header sets the width: a label "a;b" written without quotes would give its row one cell
    // too many.
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    for (const auto& r : rows)
      if (r.size() != width) fail("CSV row of another width");
  }

  exportDOCX(vis);
  // Work still waiting in the host is run before the file is looked for.
  fake.settle();
  if (fake.downloads.empty() || !fake.downloads.back().name.ends_with(".docx")) fail("no Word file");
  problems = test::checkDocx(fake.downloads.back().bytes);
  if (!problems.empty()) fail(problems.front().c_str());

  MF opt;
  opt.dir = in.PickValueInArray({"out", "in", "both"});
  opt.hops = in.ConsumeIntegralInRange(1, 6);
  opt.topK = in.PickValueInArray({0, 3, 5});
  opt.chrono = in.ConsumeBool();
  opt.tit = in.ConsumeBool();
  if (in.ConsumeBool()) opt.minVal = in.ConsumeFloatingPoint<double>();
  // keyAt(0) needs a record, so an empty index gets random text instead.
  if (in.ConsumeBool()) opt.com = idx->empty() ? text(in, 6) : idx->keyAt(0);
  std::vector<std::string> seeds;
  for (const auto& id : ids)
    if (in.ConsumeBool()) seeds.push_back(id);
  S.money = traceMoney(seeds, opt);
  // Some of what was traced is deleted before the report.
  if (!ids.empty() && in.ConsumeBool()) S.P->ents.erase(ids[in.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)]);
  // Drawn again with S.money set, so nodes and links take the path's classes, while the path may
  // still name the entity just erased.
  renderAll();
  const std::size_t before = fake.downloads.size();
  buildMoneyDOCX(readRel(S.P->rel));
  fake.settle();
  // A report is demanded only if links were traced. The count is compared because the map's Word
  // file is still in the list.
  if (!S.money->L.empty()) {
    if (fake.downloads.size() == before) fail("no money report");
    problems = test::checkDocx(fake.downloads.back().bytes);
    if (!problems.empty()) fail(problems.front().c_str());
  }
  S = State{};
  return 0;
}
