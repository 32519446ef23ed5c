/*
 * Checks the settings store: lookups and defaults, the cached flag, the line-wrap latch, the
 * cheat-mode test and the platform hook. The store is shared by the whole process, so the fixture
 * resets it before a test. Several tests depend on the order of the writes, because writing the
 * key or the code runs the cheat-mode test at once.
 */
#include "core/base/settings.h"

#include <gtest/gtest.h>

#include "core/base/cipher.h"

namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    // ClearSettings leaves the latch alone, so it needs its own reset.
    ResetLegacyLineWrapForTesting();
    SetSettingsPlatformHook(nullptr);
  }
  void TearDown() override {
    ClearSettings();
    SetSettingsPlatformHook(nullptr);
  }
  static str MakeCheatCode(const str& key, const str& plain) {
    CipherContext c(key);
    std::vector<uint8_t> text = c.EncryptBytes(plain.CStr(), plain.Length(), true);
    // This constructor reads up to the first zero byte, so the encrypted text has to bring its own
    // terminator.
    return str(reinterpret_cast<const char*>(text.data()));
  }
};

TEST_F(Settings, EmptyValueBeatsTheDefault) {
  SetSetting("foo", "");
  EXPECT_STREQ(GetSetting("foo", "dflt").CStr(), "");
  EXPECT_STREQ(GetSetting("bar", "dflt").CStr(), "dflt");
  EXPECT_FALSE(HasSetting("bar"));  // reading never adds
  SetSetting("foo", "x");
  SetSetting("foo", "y");
  EXPECT_STREQ(GetSetting("foo").CStr(), "y");
  // Names are case-sensitive: "Foo" does not find "foo".
  EXPECT_STREQ(GetSetting("Foo", "case").CStr(), "case");
}

TEST_F(Settings, BoolReadsTheLeadingInteger) {
  struct Case {
    const char* value;
    bool expected;
  };
  // The value is read like atoi: "7up" gives 7, " 3" skips the blank, and "abc" gives 0.
  const Case cases[] = {{"2", true}, {"1", true}, {"abc", false}, {"0", false},
                        {"", false}, {"-1", true}, {"7up", true}, {" 3", true}};
  for (const auto& c : cases) {
    SetSetting("flag", c.value);
    EXPECT_EQ(GetSettingBool("flag"), c.expected) << '"' << c.value << '"';
  }
  EXPECT_FALSE(GetSettingBool("missing"));
}

TEST_F(Settings, CachedBoolFollowsEveryChange) {
  CachedSettingBool cached("flag");
  EXPECT_FALSE(cached.Get());
  SetSetting("flag", "1");
  EXPECT_TRUE(cached.Get());
  SetSetting("flag", "0");
  EXPECT_FALSE(cached.Get());
  SetSetting("flag", "3");
  ClearSettings();
  // Clearing raises the generation as well, so the cached true from "3" must not survive.
  EXPECT_FALSE(cached.Get());
  // The cheat-mode test writes "cheatmode" itself.
  CachedSettingBool cheat("cheatmode");
  SetSetting("computerid", "abc");
  SetSetting("encryptionkey", "k");
  // This Get caches false; the code written next must invalidate it although nobody sets
  // "cheatmode" through SetSetting.
  EXPECT_FALSE(cheat.Get());
  SetSetting("cheatcode", MakeCheatCode("k", "abc"));
  EXPECT_TRUE(cheat.Get());
}

TEST_F(Settings, LegacyLineWrapLatchesOn) {
  EXPECT_FALSE(IsLegacyLineWrap());
  SetSetting("legacylinewrap", "0");
  EXPECT_TRUE(IsLegacyLineWrap());
  SetSetting("legacylinewrap", "0");
  ClearSettings();
  EXPECT_TRUE(IsLegacyLineWrap());
}

TEST_F(Settings, CheatModeWaitsForTheKey) {
  SetSetting("computerid", "ABCDEFGHJKLMNPQR");
  // The key is still empty here, so the test returns before it writes "cheatmode"; writing the key
  // later completes it.
  SetSetting("cheatcode", MakeCheatCode("secretkey", "ABCDEFGHJKLMNPQR"));
  EXPECT_FALSE(HasSetting("cheatmode"));
  SetSetting("encryptionkey", "secretkey");
  EXPECT_STREQ(GetSetting("cheatmode").CStr(), "1");
}

TEST_F(Settings, CheatModeTable) {
  struct Case {
    const char* codeKey;
    const char* codeText;
    const char* key;
    const char* id;
    const char* expected;
  };
  const Case cases[] = {
      {"k1", "MACHINE1", "k1", "MACHINE1", "1"},
      {"k1", "MACHINE1", "k2", "MACHINE1", "0"},   // wrong key
      {"k1", "MACHINE2", "k1", "MACHINE1", "0"},   // another machine's code
      {"k1", "", "k1", "", "0"},                   // empty plain never matches
  };
  for (const auto& c : cases) {
    // Without this, a row could see the "cheatmode" left by the row before.
    ClearSettings();
    SetSetting("computerid", c.id);
    SetSetting("encryptionkey", c.key);
    // Written last, so that the identifier and the key are already in place when the test runs.
    SetSetting("cheatcode", MakeCheatCode(c.codeKey, c.codeText));
    EXPECT_STREQ(GetSetting("cheatmode", "unset").CStr(), c.expected) << c.codeText;
  }
  ClearSettings();
  SetSetting("cheatcode", "garbage!!");
  SetSetting("encryptionkey", "k");
  // "computerid" is unset and therefore empty. Whatever the garbage deciphers to, an empty result
  // is refused and any other differs, so the answer is "0".
  EXPECT_STREQ(GetSetting("cheatmode", "unset").CStr(), "0");
  // The test adds the names it reads.
  ClearSettings();
  SetSetting("cheatcode", "x");
  EXPECT_TRUE(HasSetting("encryptionkey"));
  EXPECT_FALSE(HasSetting("cheatmode"));
}

TEST_F(Settings, PlatformActionsReachTheHookOnlyWhileInstalled) {
  std::vector<std::string> calls;
  // No hook is installed yet, so this write is stored but must not appear in calls.
  SetSetting("vsync", "1");
  SetSettingsPlatformHook([&](const str& n, const str& v) {
    calls.push_back(std::string(n.CStr()) + "=" + v.CStr());
  });
  SetSetting("vsync", "0");
  SetSetting("viewportscale", "1.5");
  SetSetting("other", "1");
  EXPECT_EQ(calls, (std::vector<std::string>{"vsync=0", "viewportscale=1.5"}));
  EXPECT_STREQ(GetSetting("vsync").CStr(), "0");  // stored before the action
}

TEST_F(Settings, DefaultEncryptionKeyComesFromTheBuild) {
  EXPECT_FALSE(DefaultEncryptionKey().IsEmpty());
  ApplyDefaultEncryptionKey();
  EXPECT_EQ(GetSetting("encryptionkey"), DefaultEncryptionKey());
  SetSetting("encryptionkey", "mine");
  // A stored key wins, so applying the default again must change nothing.
  ApplyDefaultEncryptionKey();
  EXPECT_STREQ(GetSetting("encryptionkey").CStr(), "mine");
}

}  // namespace
