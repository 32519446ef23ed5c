/*
 * Checks how the publisher text travels from a temporary folder into the settings, and that the
 * remaining identity settings get their fixed values. Each case builds its own folder and passes
 * it as a "-wd=" command line.
 */
#include "src/game/gameentry.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/settings.h"
#include "harness/test_env.h"

namespace {

// A command line whose working folder holds "assets/publisher.txt" with the content given
// (no file for nullptr).
std::string FolderWithPublisher(const char* content, size_t length) {
  std::string folder = tbtest::MakeTempDir("identity");
  // Without a publisher file another asset is written, so the asset folder still exists and only
  // the file is missing.
  if (content) tbtest::WriteFile(folder + "/assets/publisher.txt", std::string(content, length));
  else tbtest::WriteFile(folder + "/assets/other.txt", "x");
  return "-wd=" + folder;
}

TEST(GameIdentityTest, ThePublisherFileIsTakenByteForByteWithinThePlainNameRule) {
  struct Case {
    // The length is stated apart from the text, so the comparison covers exactly the bytes
    // written, line end included.
    const char* what;
    const char* content;
    size_t length;
    bool read;
    std::string publisher;
    std::string refused;
  } cases[] = {
      {"a name", "Verdant Games", 13, true, "Verdant Games", ""},
      {"one byte", "Q", 1, true, "Q", ""},
      {"empty", "", 0, false, "Olma", ""},
      {"missing", nullptr, 0, false, "Olma", ""},
      // Read byte for byte; a line end is no part of a folder name.
      {"a line end", "Olma\n", 5, true, "Olma", "Olma\n"},
      {"a path", "../../escaped", 13, true, "Olma", "../../escaped"},
  };
  for (const Case& c : cases) {
    std::string commandLine = FolderWithPublisher(c.content, c.length);
    str read;
    EXPECT_EQ(ReadPublisherFile(commandLine.c_str(), read), c.read) << c.what;
    if (c.read) EXPECT_EQ(std::string(read.CStr(), read.Length()), std::string(c.content, c.length)) << c.what;
    SetGameIdentitySettings(commandLine.c_str());
    EXPECT_EQ(GetSetting(settingnames::kPublisher, "").ToStdString(), c.publisher) << c.what;
    // The cases share one process, so this also shows that an earlier refusal is cleared.
    EXPECT_EQ(RefusedPublisher(), c.refused) << c.what;
  }
}

TEST(GameIdentityTest, TheOtherSettings) {
  // Settings are global; without this, values from another test could hide a missing one.
  ClearSettings();
  std::string commandLine = FolderWithPublisher(nullptr, 0);
  SetGameIdentitySettings(commandLine.c_str());
  EXPECT_EQ(GetSetting(settingnames::kGameName, ""), "TansyBrookMeadowEmpress");
  // The two fallbacks differ, so the comparison fails if both settings are missing.
  EXPECT_EQ(GetSetting(settingnames::kVnGameHandle, ""), GetSetting(settingnames::kGameName, "x"));
  EXPECT_EQ(GetSetting("vngamemodename1", ""), "tansybrookmeadowempress_storymode");
  EXPECT_EQ(GetSetting(settingnames::kEncryptionKey, ""), DefaultEncryptionKey());
  EXPECT_EQ(DefaultEncryptionKey().Length(), 12u);
}

}  // namespace
