/*
 * Checks how ShowMessage formats text and where it goes: to the innermost live cMessageCapture, or
 * to the log file when no capture is in scope. The tests rely on scope alone to install and remove
 * captures, so the order of declarations matters.
 */
#include "audio/data/message.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/harness/test_env.h"

namespace Torv {
namespace {

TEST(MessageTest, CaptureSeesFormattedText) {
  cMessageCapture capture;
  ShowMessage("VESK: Failed to open VSK file. Error %d\n", 2);
  ASSERT_EQ(capture.Count(), 1u);
  EXPECT_EQ(capture.Messages()[0], "VESK: Failed to open VSK file. Error 2\n");
  EXPECT_TRUE(capture.Contains("Error 2"));
  capture.Clear();
  EXPECT_EQ(capture.Count(), 0u);
}

TEST(MessageTest, TextIsCutAt1023Characters) {
  cMessageCapture capture;
  std::string big(5000, 'x');
  ShowMessage("%s", big.c_str());
  ASSERT_EQ(capture.Count(), 1u);
  EXPECT_EQ(capture.Messages()[0].size(), 1023u);
}

TEST(MessageTest, CapturesNestAndRestore) {
  cMessageCapture outer;
  {
    cMessageCapture inner;
    ShowMessage("one");
    EXPECT_EQ(inner.Count(), 1u);
  }
  // The inner capture has ended, so this reaches the outer one. "one" was not passed on, which
  // leaves "two" as its sole entry.
  ShowMessage("two");
  EXPECT_EQ(outer.Messages(), std::vector<std::string>{"two"});
}

TEST(MessageTest, DefaultSinkWritesOneLineToTheLog) {
  std::string dir = tbtest::MakeTempDir("msglog");
  std::string log = dir + "/vesk.log";
  SetLogFile(log.c_str());
  // The log joins the two lines with " | " and ends the entry with a newline.
  ShowMessage("Duplicate Patch:\nA Patch with the name '%s' already exists", "Click");
  LogLine("plain %d", 5);
  SetLogFile(nullptr);
  EXPECT_EQ(tbtest::ReadFile(log),
            "Torv Framework Message: Duplicate Patch: | A Patch with the name 'Click' already exists\n"
            "plain 5\n");
}

TEST(MessageTest, ManyThreadsAtOnce) {
  cMessageCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) ShowMessage("m%d", i);
    });
  // Joining first makes the total exact: 4 threads times 100 messages is 400.
  for (auto& t : threads) t.join();
  EXPECT_EQ(capture.Count(), 400u);
}

}  // namespace
}  // namespace Torv
