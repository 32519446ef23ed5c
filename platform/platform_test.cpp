/*
 * Checks the platform functions against the running system: real paths, real sleeps, the machine's
 * network adapters and files in temporary folders. Several tests change state that belongs to the
 * whole process, namely the working folder, time scale, library folder and message box handler,
 * and set it back at their end, because later tests expect the defaults. Time limits are kept wide
 * so that a busy machine does not fail them.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "harness/test_env.h"

namespace {

TEST(PlatformPaths, ExecutableAndCurrentFolder) {
  std::string exe = platform::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
  std::string folder = platform::ExecutableFolder();
  EXPECT_EQ(exe.substr(0, folder.size() + 1), folder + "/");
  // No further slash may follow the folder, which proves it is the direct parent and not some
  // folder higher up.
  EXPECT_EQ(exe.find('/', folder.size() + 1), std::string::npos);
  std::string dir = tbtest::MakeTempDir("cwd");
  std::string old = platform::CurrentFolder();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  char real[4096];
  // getcwd reports a path with symbolic links resolved, so the temporary folder's name must be
  // resolved too before comparing.
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(platform::CurrentFolder(), std::string(real));
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST(PlatformTime, MillisecondClockAdvances) {
  uint32_t a = platform::TimeGetTime();
  platform::SleepMs(20);
  uint32_t b = platform::TimeGetTime();
  // The lower bound is under the 20 ms slept to leave room for rounding to whole milliseconds.
  EXPECT_GE(b - a, 15u);  // unsigned difference works across the wrap
  EXPECT_LT(b - a, 5000u);
  EXPECT_EQ(platform::TimeBeginPeriod(1), 0u);
  EXPECT_EQ(platform::TimeEndPeriod(1), 0u);
}

// A test's time scale speeds the clock up without a jump, and going back to 1 keeps it going
// on from where it was (the clock never runs backwards).
TEST(PlatformTime, ATestsTimeScaleRunsTheClockFasterWithoutAJump) {
  EXPECT_EQ(platform::TimeScale(), 1u);
  uint32_t before = platform::TimeGetTime();
  platform::SetTimeScaleForTests(10);
  EXPECT_EQ(platform::TimeScale(), 10u);
  uint32_t a = platform::TimeGetTime();
  EXPECT_LT(a - before, 1000u);
  platform::SleepMs(50);
  uint32_t b = platform::TimeGetTime();
  // 50 ms at scale 10 should show about 500 ms; at real speed the difference would be near 50 and
  // fail.
  EXPECT_GE(b - a, 400u);
  EXPECT_LT(b - a, 20000u);
  // Also covers the rule that 0 counts as 1.
  platform::SetTimeScaleForTests(0);
  EXPECT_EQ(platform::TimeScale(), 1u);
  uint32_t c = platform::TimeGetTime();
  // Read as signed, the difference turns negative if the clock stepped back, and it still works
  // across the 32-bit wrap.
  EXPECT_GE(static_cast<int32_t>(c - b), 0);
  EXPECT_LT(c - b, 1000u);
  platform::SleepMs(20);
  uint32_t d = platform::TimeGetTime();
  // The clock keeps its lead over steady time here, so this checks that the offset path runs at
  // the normal rate.
  EXPECT_GE(d - c, 15u);
  EXPECT_LT(d - c, 5000u);
}

TEST(PlatformGuid, RandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    uint8_t g[16];
    platform::CreateGuid(g);
    EXPECT_EQ(g[6] >> 4, 4);
    // The top two bits must be binary 10, which is 2 after the shift.
    EXPECT_EQ(g[8] >> 6, 2);
    seen.insert(std::string(reinterpret_cast<char*>(g), 16));
  }
  // The set drops duplicates, so a repeated GUID would make it smaller than 100.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(PlatformAdapter, AddressIsNotAllZero) {
  uint8_t mac[6] = {0};
  // A machine or container may have only a loopback interface, which is no failure of the
  // function.
  if (!platform::FirstAdapterAddress(mac)) GTEST_SKIP() << "no network adapter with an address";
  bool any = false;
  for (uint8_t b : mac) any = any || b != 0;
  EXPECT_TRUE(any);
  uint8_t again[6];
  ASSERT_TRUE(platform::FirstAdapterAddress(again));
  // Two calls must pick the same adapter, as the search takes the first match in list order.
  EXPECT_EQ(0, memcmp(mac, again, 6));
}

TEST(PlatformLibrary, NameMappingTable) {
  const char* cases[][2] = {{"vnlocale.dll", "vnlocale.so"}, {"KOB.DLL", "KOB.so"},
                            {"x.vnmod.dll", "x.vnmod.so"},   {"plain.so", "plain.so"},
                            {"dir\\sub\\a.dll", "a.so"},     {"../../etc/evil.dll", "evil.so"}};
  for (const auto& c : cases) EXPECT_EQ(platform::MapLibraryName(c[0]), c[1]) << c[0];
  // Holds only while no library folder override is set.
  EXPECT_EQ(platform::LibraryPathFor("vnlocale.dll"),
            platform::ExecutableFolder() + "/vnlocale.so");
}

TEST(PlatformLibrary, LoadsOnlyByAbsolutePath) {
  EXPECT_EQ(platform::LoadLibraryAbsolute("libc.so.6"), nullptr);  // never the search path
  EXPECT_EQ(platform::LoadLibraryAbsolute(""), nullptr);
  EXPECT_EQ(platform::LoadOptionalLibrary("surely-missing.dll"), nullptr);
  EXPECT_EQ(platform::LibrarySymbol(nullptr, "x"), nullptr);
  platform::FreeLibrary(nullptr);
  std::string dir = tbtest::MakeTempDir("libs");
  // The file exists, is readable and has an absolute path, so it passes the checks before dlopen
  // and tests the failure of dlopen itself.
  ASSERT_TRUE(tbtest::WriteFile(dir + "/broken.so", "garbage"));
  platform::SetLibraryFolderForTesting(dir);
  EXPECT_EQ(platform::LoadOptionalLibrary("broken.dll"), nullptr);
  platform::SetLibraryFolderForTesting("");
}

TEST(PlatformText, Utf8Utf16Table) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16);
    // The same rows are used in both directions, so only well-formed text belongs in this table.
    EXPECT_EQ(platform::Utf16ToUtf8(c.utf16), c.utf8);
  }
  // Malformed input becomes U+FFFD and never reads past the given length.
  EXPECT_EQ(platform::Utf8ToUtf16(std::string("a\xE2\x82", 3)), (std::u16string{u'a', 0xFFFD}));
  // A continuation byte with no lead byte is replaced alone, and decoding resumes at the next
  // byte.
  EXPECT_EQ(platform::Utf8ToUtf16(std::string("\x80z")), (std::u16string{0xFFFD, u'z'}));
  // An overlong form of U+0000: both bytes together give one replacement character.
  EXPECT_EQ(platform::Utf8ToUtf16(std::string("\xC0\x80")), (std::u16string{0xFFFD}));
  // The lone high surrogate must not swallow the unit after it.
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(platform::Utf16Length(u"abcd"), 4u);
  EXPECT_EQ(platform::Utf16Length(nullptr), 0u);
}

TEST(PlatformMessageBox, SeamReplacesTheBox) {
  std::string seen;
  platform::SetMessageBoxHandler([&](const std::string& text, const std::string& caption,
                                     unsigned flags) {
    seen = caption + "|" + text + "|" + std::to_string(flags);
    return platform::kIdNo;
  });
  EXPECT_EQ(platform::MessageBox("Quit?", "Error", platform::kMbYesNo), platform::kIdNo);
  EXPECT_EQ(seen, "Error|Quit?|4");
  // The handler holds a reference to the local string, so it has to be removed before the test
  // returns.
  platform::SetMessageBoxHandler(nullptr);
}

TEST(PlatformMessageBox, HeadlessWritesToStderr) {
  ::testing::internal::CaptureStderr();
  // Needs the default handler and a run in which no box can be shown; with a usable display the
  // call would wait for a button.
  int r = platform::MessageBox("no display here", "Reconfiguring");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, platform::kIdOk);
  EXPECT_NE(err.find("Reconfiguring: no display here"), std::string::npos) << err;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::MessageBox("q", "c", platform::kMbYesNo), platform::kIdYes);
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
