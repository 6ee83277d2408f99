// The report says what the screen shows: on the money-tracing fixture, traced
// over every communication and over one, every per-hop sum of the money
// panel, every flow value of its list, and every value, count and date of
// the report tab's table are found in the report.
#include <gtest/gtest.h>

#include <regex>

#include "core/selection.hpp"
#include "money/money_fixture.hpp"
#include "money/page.hpp"
#include "money/panel.hpp"
#include "reports/moneyreport.hpp"
#include "reports/rel.hpp"

namespace cv {
namespace {

std::string plain(std::string xml) {
  xml = std::regex_replace(xml, std::regex("(</w:p>)?</w:tc>"), "|");
  xml = std::regex_replace(xml, std::regex("</w:p>|<w:br/>"), "\n");
  xml = std::regex_replace(xml, std::regex("<[^>]*>"), "");
  return xml;
}

using Match = std::vector<std::string>;
std::vector<Match> matches(const std::string& text, const std::string& pattern) {
  std::vector<Match> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back({it->begin(), it->end()});
  return out;
}

struct MoneyReportScreenTest : MoneyTest, ::testing::WithParamInterface<const char*> {};

TEST_P(MoneyReportScreenTest, FiguresEqualThePanelAndTheReportTab) {
  S.mf = all();
  S.mf.com = GetParam();
  select({"e:T"});
  runMoney();
  fake.settle();
  ASSERT_TRUE(S.money);
  const std::string panel = moneyPanelHTML(), page = moneyPageHTML();
  const std::string doc = plain(moneyReportBody(readRel(std::nullopt), {9071, 4000}));

  const auto groups = matches(panel, "mfgrp\"><span[^>]*>(Entrada|Saída) · salto (\\d+)</span> <span>(\\d+) fluxo\\(s\\) · ([^<]*)</span>");
  ASSERT_FALSE(groups.empty());
  for (const Match& g : groups) {
    const std::string row = g[1] + "|" + g[2] + "º|" + g[3] + "|" + g[4] + "|";
    EXPECT_NE(doc.find(row), std::string::npos) << row;
  }
  // A flow is told in a sentence, or, when the branch walk does not reach it
  // (an origin of an entity that the other direction reached first), listed
  // among the operations.
  const auto told = [&](const std::string& v) {
    return doc.find("Consta o registro de fluxo de " + v + ",") != std::string::npos ||
           doc.find("|" + v + "|") != std::string::npos || doc.find("|" + v + " (") != std::string::npos;
  };
  const auto values = matches(panel, "<span class=\"money\">([^<]+)</span>");
  ASSERT_FALSE(values.empty());
  for (const Match& v : values) EXPECT_TRUE(told(v[1])) << v[1];

  const auto rows = matches(page, "<tr data-l=\"[^\"]+\">.*?<td class=\"num\">([^<]*)</td><td class=\"num\">([^<]*)</td><td>([^<]*)</td>");
  ASSERT_GE(rows.size(), values.size());
  for (const Match& r : rows) {
    if (!r[1].empty()) EXPECT_TRUE(told(r[1])) << r[1];
    if (!r[2].empty() && doc.find("fluxo de " + r[1] + ",") != std::string::npos)
      EXPECT_NE(doc.find("fluxo de " + r[1] + ", em " + r[2] + " lançamento(s)"), std::string::npos) << r[2];
    for (const Match& d : matches(r[3], "\\d\\d/\\d\\d/\\d{4}")) EXPECT_NE(doc.find(d[0]), std::string::npos) << d[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Communications, MoneyReportScreenTest, ::testing::Values("", "777/3"));

}  // namespace
}  // namespace cv
