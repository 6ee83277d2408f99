#include "cmdline.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

// Expected forms follow the splitting rules of CommandLineToArgvW: 2n
// backslashes before a quote give n and open or close quoting, 2n+1 give n
// and a literal quote, and other backslashes are literal.
TEST(CmdlineTest, QuotesOnlyWhatWindowsWouldSplit) {
  struct Case {
    const char* arg;
    const char* quoted;
  };
  const Case cases[] = {
      {"--window-size=1440,900", "--window-size=1440,900"},
      {"--app=file:///C:/Users/Jos%C3%A9/Corvela.html", "--app=file:///C:/Users/Jos%C3%A9/Corvela.html"},
      {"C:\\Users\\u1\\x.html", "C:\\Users\\u1\\x.html"},
      {"", "\"\""},
      {"C:\\Users\\José Maria\\Corvela.html", "\"C:\\Users\\José Maria\\Corvela.html\""},
      {"a\tb", "\"a\tb\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"C:\\Program Files\\\\", "\"C:\\Program Files\\\\\\\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteArg(c.arg), c.quoted) << c.arg;
}

TEST(CmdlineTest, ProgramNameIsQuotedAndArgumentsFollow) {
  EXPECT_EQ(commandLine("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                        {"--app=file:///C:/x.html", "--window-size=1440,900"}),
            "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" --app=file:///C:/x.html "
            "--window-size=1440,900");
  EXPECT_EQ(commandLine("C:\\Windows\\system32\\rundll32.exe",
                        {"url.dll,FileProtocolHandler", "C:\\Users\\Ana Maria\\Corvela\\Corvela.html"}),
            "\"C:\\Windows\\system32\\rundll32.exe\" url.dll,FileProtocolHandler "
            "\"C:\\Users\\Ana Maria\\Corvela\\Corvela.html\"");
}

}  // namespace
}  // namespace launcher
