/*
 * Tests which addresses are accepted and what is handed to the opening program. A recording runner
 * stands in for the process start in one test, while the last one starts real programs and so
 * needs the runner to be cleared.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_program, g_url;
// Must be a plain function, because the runner type is a function pointer and cannot hold
// captures; the globals carry the arguments out.
int Record(const std::string& program, const std::string& url) {
  g_program = program;
  g_url = url;
  return platform::kOpenUrlStarted;
}

TEST(OpenUrlTest, OnlyWebAddressesAreOpenable) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"http://example.com", true},
      {"https://example.com/a?b=c&d=e", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"http://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"-http://example.com", false},
      {"http://example.com/a b", false},
      {"http://example.com/\n--x", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsOpenableUrl(c.url), c.ok) << c.url;
}

TEST(OpenUrlTest, StartsTheProgramWithTheAddressAsOneArgument) {
  platform::SetOpenUrlRunnerForTesting(&Record);
  // Emptied first, so that a still empty name proves the refused address never reached the runner.
  g_program.clear();
  // The blank causes the refusal, not the semicolon, which is accepted below and passed on
  // unchanged.
  EXPECT_EQ(platform::OpenUrl("https://example.com/x;rm -rf"), platform::kOpenUrlRefused);
  EXPECT_TRUE(g_program.empty());
  EXPECT_EQ(platform::OpenUrl("https://example.com/x;y"), platform::kOpenUrlStarted);
  EXPECT_EQ(g_program, "xdg-open");
  EXPECT_EQ(g_url, "https://example.com/x;y");
  EXPECT_EQ(platform::OpenUrl("http://h.example", "/opt/host/open"), platform::kOpenUrlStarted);
  EXPECT_EQ(g_program, "/opt/host/open");
  platform::SetOpenUrlRunnerForTesting(nullptr);
}

TEST(OpenUrlTest, AMissingProgramIsReported) {
  EXPECT_EQ(platform::OpenUrl("http://example.com", "/nonexistent/program"),
            platform::kOpenUrlNotFound);
  // A real program starts and is reaped without waiting.
  EXPECT_EQ(platform::OpenUrl("http://example.com", "/bin/true"), platform::kOpenUrlStarted);
}

}  // namespace
