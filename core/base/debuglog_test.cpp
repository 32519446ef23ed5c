/*
 * Checks the debug log by writing lines and then reading the file back from disk. The fixture
 * opens the log in a folder of its own before a test and turns logging off afterwards, so the
 * process-wide log state does not leak into the next test. Tests that need another state call
 * LogOpen again: the same folder to start over, a blocked folder, or null for no log.
 */
#include "core/base/debuglog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/test_env.h"

namespace {

class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The nested part is not made here, so LogOpen has to create both levels itself.
    dir_ = tbtest::MakeTempDir("log") + "/sub/folder";
    LogOpen(dir_.c_str());
  }
  void TearDown() override { LogOpen(nullptr); }
  std::string Read() { return tbtest::ReadFile(dir_ + "/logfile.txt"); }
  std::string dir_;
};

TEST_F(DebugLog, OpenCreatesTheFolderAndStartsFresh) {
  EXPECT_EQ(std::string(GetLogPath().CStr()), dir_ + "/logfile.txt");
  LogPrintf("first %d", 1);
  // Opening the same folder again must drop the old content, which is why "first" may no longer be
  // found.
  LogOpen(dir_.c_str());
  LogPrintf("second");
  std::string text = Read();
  EXPECT_EQ(text.find("first"), std::string::npos);
  EXPECT_NE(text.find("second"), std::string::npos);
}

TEST_F(DebugLog, AnUnwritableLogSaysSoOnceOnStderr) {
  // Something that is no file holds the log's name.
  std::string blocked = tbtest::MakeTempDir("blocked");
  // Writing a file below "logfile.txt" turns that name into a folder, so opening it for writing
  // fails.
  ASSERT_TRUE(tbtest::WriteFile(blocked + "/logfile.txt/inside", "x"));
  LogOpen(blocked.c_str());
  testing::internal::CaptureStderr();
  LogPrintf("one");
  LogPrintf("two");
  std::string err = testing::internal::GetCapturedStderr();
  // Exact equality proves both the wording and that the second failed line stays silent.
  EXPECT_EQ(err, "Cannot write the log file " + blocked + "/logfile.txt: Is a directory\n");
}

TEST_F(DebugLog, LogTextIsEscapedToOnePrintableLine) {
  EXPECT_EQ(LogEscape("plain text"), "plain text");
  EXPECT_EQ(LogEscape("a\nb\\c"), "a\\x0ab\\\\c");
  // The explicit length 3 is needed because the text starts with a zero byte and would otherwise
  // be empty.
  EXPECT_EQ(LogEscape(std::string("\0\x7f\xff", 3)), "\\x00\\x7f\\xff");
}

// Whatever a message carries (a player's name, a file's text), each call is one line.
TEST_F(DebugLog, EveryLineEscapesTheControlBytesOfItsMessage) {
  // The name holds a line feed, an imitation log line, a carriage return and an escape byte;
  // unescaped, the middle part would look like a real entry.
  LogPrintf("player '%s' joined", "Ann\nThu Jan  1 00:00:00 2026: ERROR: planted\r\x1b[2J");
  // Tabs, bytes from 0x80 up and backslashes pass unchanged here, whereas LogEscape doubles a
  // backslash and escapes 0xff.
  LogPrintf("tab\tand caf\xc3\xa9 stay, a backslash \\x0a too");
  // %s stops at the embedded zero, so "nul" is what reaches the log.
  LogPrintf("%s", std::string("nul\0byte", 8).c_str());
  LogPrintf("a trailing line break goes\n");
  std::string text = Read();
  EXPECT_NE(text.find(": player 'Ann\\x0aThu Jan  1 00:00:00 2026: ERROR: planted\\x0d\\x1b[2J' joined\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(": tab\tand caf\xc3\xa9 stay, a backslash \\x0a too\n"), std::string::npos) << text;
  EXPECT_NE(text.find(": nul\n"), std::string::npos) << text;
  EXPECT_NE(text.find(": a trailing line break goes\n"), std::string::npos) << text;
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 4u) << text;
  // The literal is split because a 'b' directly after \x02 would be read as another hex digit.
  EXPECT_EQ(LogEscapeControls(std::string("a\x7f\x01\x02" "b\\", 6)), "a\\x7f\\x01\\x02b\\");
}

TEST_F(DebugLog, LineHasTheTimePrefix) {
  LogPrintf("hello %s", "world");
  std::string text = Read();
  std::regex line("^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}: hello world\n$");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(DebugLog, FailureReports) {
  TFailure::Instance().Report("m", 12, "f");
  gFailure->Report("plain");
  std::string text = Read();
  EXPECT_NE(text.find(": f(12): m\n"), std::string::npos) << text;
  EXPECT_NE(text.find(": plain\n"), std::string::npos) << text;
}

TEST_F(DebugLog, LongLineIsWrittenWhole) {
  std::string big(10000, 'x');
  // The message is 10002 characters long; losing its end would also lose the closing '>'.
  LogPrintf("<%s>", big.c_str());
  std::string text = Read();
  EXPECT_NE(text.find("<" + big + ">\n"), std::string::npos);
}

TEST_F(DebugLog, LoggingOffWritesNothing) {
  LogOpen(nullptr);
  EXPECT_TRUE(GetLogPath().IsEmpty());
  LogPrintf("dropped");
  // SetUp had opened this folder, so a missing file also shows that opening alone leaves no file
  // behind.
  EXPECT_EQ(access((dir_ + "/logfile.txt").c_str(), F_OK), -1);
}

TEST_F(DebugLog, WrapKeepsTheStartAndTheBanner) {
  LogPrintf("FIRST LINE");
  std::string filler(90, 'y');
  // Each line takes 127 bytes (26 prefix, 10 number part, 90 filler, 1 line break), about 127000
  // in total, to push the log past its limit.
  for (int i = 0; i < 1000; ++i) LogPrintf("line %04d %s", i, filler.c_str());
  std::string text = Read();
  EXPECT_NE(text.find("FIRST LINE"), std::string::npos);
  // The text sits right behind its 26-byte time prefix, so a small offset means it is still at the
  // top.
  EXPECT_LT(text.find("FIRST LINE"), 100u);
  ASSERT_GE(text.size(), kLogWrapKeep + strlen(kLogWrapBanner));
  EXPECT_LE(text.size(), kLogWrapLimit + 300);  // never grows much past the limit
  size_t banner = text.find(kLogWrapBanner);
  ASSERT_NE(banner, std::string::npos);
  EXPECT_EQ(banner, static_cast<size_t>(kLogWrapKeep));
  // The newest line follows a banner (the ring restarted there at least once).
  size_t last = text.find("line 0999");
  ASSERT_NE(last, std::string::npos);
  EXPECT_GT(last, static_cast<size_t>(kLogWrapKeep));
  // The first 51200 bytes hold only the earliest lines.
  EXPECT_EQ(text.substr(0, kLogWrapKeep).find("line 0999"), std::string::npos);
}

TEST_F(DebugLog, FileIsOpenedOnceNotForEveryLine) {
  LogPrintf("one");
  // Lines keep going to the file the log opened, wherever it now is; none recreates the path.
  std::string moved = dir_ + "/moved.txt";
  // Renaming keeps an open file open, so "two" must land in the moved file.
  ASSERT_EQ(rename((dir_ + "/logfile.txt").c_str(), moved.c_str()), 0);
  LogPrintf("two");
  EXPECT_EQ(access((dir_ + "/logfile.txt").c_str(), F_OK), -1);
  std::string text = tbtest::ReadFile(moved);
  size_t one = text.find(": one\n");
  ASSERT_NE(one, std::string::npos) << text;
  // ": one\n" is 6 bytes and the next line's time is 24, hence 30.
  EXPECT_EQ(text.find(": two\n"), one + 30) << text;  // ": one\n" and the next time prefix
  // A new LogOpen starts a fresh file under the name again.
  LogOpen(dir_.c_str());
  LogPrintf("three");
  EXPECT_NE(Read().find(": three\n"), std::string::npos);
  EXPECT_EQ(tbtest::ReadFile(moved).find("three"), std::string::npos);
}

TEST_F(DebugLog, SeveralThreadsWriteWholeLines) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) LogPrintf("thread %d line %d end", t, i);
    });
  }
  for (auto& th : threads) th.join();
  std::string text = Read();
  int lines = 0;
  // The pattern covers a whole line, so text mixed in from another thread fails the match.
  std::regex line("^.{24}: thread \\d line \\d+ end$");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    ASSERT_NE(nl, std::string::npos);
    EXPECT_TRUE(std::regex_match(text.substr(pos, nl - pos), line)) << text.substr(pos, nl - pos);
    ++lines;
    pos = nl + 1;
  }
  // 4 threads times 50 lines; a lost line lowers the count.
  EXPECT_EQ(lines, 200);
}

}  // namespace
