#include "cmdline.hpp"

namespace launcher {

std::string quoteArg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  // Inside quotes, backslashes are literal unless they precede a quote: those
  // before a quote are doubled and the quote escaped, and those at the end are
  // doubled so that the closing quote stays a quote.
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string commandLine(std::string_view exe, const std::vector<std::string>& args) {
  std::string line = "\"";
  line += exe;
  line += '"';
  for (const std::string& a : args) {
    line += ' ';
    line += quoteArg(a);
  }
  return line;
}

}  // namespace launcher
