#include "src/gv/statenames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "harness/test_env.h"

namespace {

// Each case starts from an empty dictionary; the words known before are put back after it
// with their ids, so keys built elsewhere in the process keep their meaning.
class StateNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TStateNames& n = TStateNames::Instance();
    for (int id = 1; id <= n.WordCount(); ++id) saved_.push_back(n.NameOf(id).CStr());
    n.Clear();
  }
  void TearDown() override {
    TStateNames& n = TStateNames::Instance();
    n.Clear();
    for (const std::string& w : saved_) n.GetWordId(w.c_str(), true);
  }
  std::vector<std::string> saved_;
  static uint64_t Key(const char* name, bool copy = true) { return TStateNames::Instance().MakeKey(name, copy); }
};

TEST_F(StateNamesTest, WorkedExampleOnAFreshDictionary) {
  EXPECT_EQ(Key("tab_new", false), 513u);
  EXPECT_EQ(Key("new_item", false), 2u | (3u << 8));
  EXPECT_EQ(Key("normal", false), 4u);
  EXPECT_EQ(TStateNames::Instance().WordCount(), 4);
  EXPECT_EQ(TStateNames::Instance().NameOf(Key("new_item")), str("new_item"));
}

TEST_F(StateNamesTest, UnderscoresAndEmptyWords) {
  uint64_t plain = Key("hide_arrow");
  struct Case {
    const char* name;
    uint64_t key;
  } cases[] = {
      {"hide_arrow_", plain},             // trailing "_": an empty last word
      {"hide__arrow", plain},             // the middle entry begins with "_"
      {"_hide_arrow", plain},             // so does a leading one
      {"hide_hide", 1u | (1u << 8)},      // the same word twice
      {"", 0},
      {nullptr, 0},
      {"_", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Key(c.name), c.key) << (c.name ? c.name : "(null)");
  EXPECT_EQ(TStateNames::Instance().WordCount(), 2);
}

TEST_F(StateNamesTest, NineWordsKeepTheFirstEight) {
  uint64_t key = Key("a_b_c_d_e_f_g_h_i");
  EXPECT_EQ(key, 0x0807060504030201ull);
  // The ninth word was still entered; it just found no byte.
  EXPECT_EQ(TStateNames::Instance().WordCount(), 9);
  GVStateKey full(key);
  full.AppendWordId(9);
  EXPECT_EQ(full.Get(), key);
}

TEST_F(StateNamesTest, CopiedAndLiteralNamesGiveOneWord) {
  std::string runtime = "show_arrow";
  uint64_t fromString = GVStateKey(str(runtime.c_str())).Get();
  runtime.assign("xxxx_yyyyy");  // the dictionary kept its own copy
  EXPECT_EQ(TStateNames::Instance().MakeKey("show_arrow", false), fromString);
  EXPECT_EQ(TStateNames::Instance().WordCount(), 2);
  EXPECT_EQ(GVStateKey(str()).Get(), 0u);
  EXPECT_EQ(GVStateKey(str("show_arrow")).Get(), fromString);
}

TEST_F(StateNamesTest, WordLookupStopsAtUnderscore) {
  TStateNames& n = TStateNames::Instance();
  int id = n.GetWordId("tab_anything", false);
  EXPECT_EQ(n.GetWordId("tab", true), id);
  EXPECT_EQ(n.GetWordId("tabs", true), id + 1);
  EXPECT_EQ(n.GetWordId("_tab", true), 0);
}

TEST_F(StateNamesTest, TheWordAfterTheLastIdIsRefusedWithALogLine) {
  std::string dir = tbtest::MakeTempDir("statenames");
  LogOpen((dir + "/log").c_str());
  TStateNames& n = TStateNames::Instance();
  for (int i = 1; i <= 255; ++i) ASSERT_EQ(n.GetWordId(str::Format("w%d", i).CStr(), true), i);
  // Id 256 would set a bit of the next word's byte: "w1_extra" would read as "w1_w1_...".
  EXPECT_EQ(n.MakeKey("w1_extra", true), 1u);
  EXPECT_EQ(n.GetWordId("extra", true), 0);
  EXPECT_EQ(n.WordCount(), 255);
  EXPECT_EQ(n.GetWordId("w255", true), 255);  // known words still resolve
  LogOpen(nullptr);
  EXPECT_NE(tbtest::ReadFile(dir + "/log/logfile.txt").find("\"extra\" refused"), std::string::npos);
}

TEST(StateKeysTest, StartUpKeysAreNormalAndAny) {
  EXPECT_NE(DefaultStateKey(), 0u);
  EXPECT_NE(FallbackStateKey(), DefaultStateKey());
  EXPECT_EQ(TStateNames::Instance().NameOf(DefaultStateKey()), str("normal"));
  EXPECT_EQ(GVStateKey(str("any")).Get(), FallbackStateKey());
}

}  // namespace
