// The text a reader sees in WordprocessingML markup, for tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace cv::test {

// The text of document markup: the runs' texts, paragraphs and cells apart
// (a cell's end as "|").
inline std::string plain(const std::string& xml) {
  std::string out;
  for (std::size_t i = 0; i < xml.size();) {
    if (xml[i] != '<') {
      const std::size_t end = xml.find('<', i);
      out += xml.substr(i, end - i);
      i = end;
      continue;
    }
    const std::size_t end = xml.find('>', i);
    const std::string_view tag = std::string_view(xml).substr(i, end - i + 1);
    if ((tag == "</w:p>" && xml.compare(end + 1, 7, "</w:tc>") != 0) || tag == "<w:br/>") out += '\n';
    if (tag == "</w:tc>") out += '|';
    i = end + 1;
  }
  for (const auto& [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 1))
      out.replace(at, std::string_view(from).size(), to);
  }
  return out;
}

}  // namespace cv::test
