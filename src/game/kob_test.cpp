/*
 * Runs GKobModule against a stub library that logs the calls it gets, and against a fresh folder
 * that holds no module.
 */
#include "src/game/kob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness/test_env.h"
#include "platform/platform.h"

namespace {

TEST(KobTest, TheModuleGetsItsVersionAndEachTrophy) {
  std::string log = tbtest::MakeTempDir("kob") + "/calls.txt";
  // Set before LoadKob, because the stub's entry call is itself a line of the log.
  setenv("KOB_STUB_LOG", log.c_str(), 1);
  platform::SetLibraryFolderForTesting(TB_KOB_STUB_DIR);
  GKobModule kob;
  kob.LoadKob();
  ASSERT_TRUE(kob.IsLoaded());
  ASSERT_TRUE(kob.HasApi());
  kob.ReportTrophy("gold_medal");
  kob.ReportTrophy("first_bouquet");
  kob.FreeKob();
  EXPECT_FALSE(kob.IsLoaded());
  EXPECT_FALSE(kob.HasApi());
  kob.ReportTrophy("after_free");  // the interface went with the module: no call
  // The whole text is compared, so a call that slipped through after FreeKob would add a third
  // trophy line and fail here.
  EXPECT_EQ(tbtest::ReadFile(log), "GetKobGameAPI 2000\ntrophy gold_medal 0\ntrophy first_bouquet 0\n");
  platform::SetLibraryFolderForTesting("");
}

TEST(KobTest, WithoutTheModuleNothingIsReported) {
  platform::SetLibraryFolderForTesting(tbtest::MakeTempDir("nokob"));
  GKobModule kob;
  kob.LoadKob();
  EXPECT_FALSE(kob.IsLoaded());
  EXPECT_FALSE(kob.HasApi());
  kob.ReportTrophy("gold_medal");
  kob.FreeKob();
  platform::SetLibraryFolderForTesting("");
}

}  // namespace
