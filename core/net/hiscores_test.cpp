/*
 * Exercises TVnHiscores through its public interface: ranking, the list limit, saving and loading,
 * damaged and oversized files, entry lookup and the local server library. The fixture gives each
 * test fresh folders, a key and a log, because the client reads its settings, score file and
 * configuration while it is being constructed. So a test prepares files and settings first, then
 * constructs the client, names a list and a player, and submits. With saving enabled a submission
 * also writes the file, and constructing a second client is how the tests read it back.
 */
#include "core/net/hiscores.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/base/settings.h"
#include "core/files/xml.h"
#include "harness/test_env.h"
#include "platform/platform.h"

namespace {

// Holds the temporary user folder and log folder of one test. Settings, file folders, asset index,
// log and library folder belong to the whole process, so SetUp and TearDown both reset what could
// leak between tests.
class HiscoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    ClearAssetIndex();
    user_ = tbtest::MakeTempDir("user");
    SetFileFolders(str(user_), str(tbtest::MakeTempDir("common")), str());
    // Must be set before any client is constructed: the constructor logs an error when there is no
    // key, which would also put text in the log that some tests expect to be free of it.
    SetSetting("encryptionkey", "TestKey12345");
    SetSetting("version", "1.2.3.4");
    log_ = tbtest::MakeTempDir("log");
    LogOpen(log_.c_str());
    // No server library unless a test asks for one.
    platform::SetLibraryFolderForTesting(tbtest::MakeTempDir("nolibs"));
  }
  void TearDown() override {
    LogOpen(nullptr);
    platform::SetLibraryFolderForTesting("");
    ClearSettings();
    ClearAssetIndex();
  }

  std::string Log() const { return tbtest::ReadFile(log_ + "/logfile.txt"); }
  std::string DataFile() const { return user_ + "/hiscore.dat"; }

  // Submits the scores in order for the named players (one entry per name).
  static void Submit(TVnHiscores& h, const std::vector<std::pair<const char*, int>>& scores) {
    // The player name stays set after the loop, so a later SubmitScore without SetUserInfo goes to
    // the last player in the list.
    for (const auto& s : scores) {
      h.SetUserInfo(TVnHiscores::kPlayerName, s.first);
      h.SubmitScore(s.second, true, "");
    }
  }

  // The local list as "rank score name" rows, in list order.
  static std::vector<std::string> Rows(const TVnHiscores& h) {
    // Reads through GetScore rather than FindList, so the rank, score and name are those a caller
    // sees. Names longer than 31 characters would be cut by the buffer.
    std::vector<std::string> out;
    for (int i = 0; i < h.GetScoreCount(true); ++i) {
      int rank = 0, score = 0;
      char name[32] = "";
      EXPECT_TRUE(h.GetScore(true, i, &rank, name, sizeof(name), nullptr, &score, nullptr, 0));
      out.push_back(std::to_string(rank) + " " + std::to_string(score) + " " + name);
    }
    return out;
  }

  std::string user_, log_;
};

TEST_F(HiscoresTest, EqualScoresShareARankAndNewOnesFollowThem) {
  struct Case {
    int added;
    std::vector<std::string> expected;
  };
  // Each new score goes after every equal one already listed, in the order they came.
  const Case cases[] = {
      {800, {"1 900 a", "2 800 b", "2 800 c", "2 800 new"}},
      {850, {"1 900 a", "2 850 new", "3 800 b", "3 800 c"}},
      {900, {"1 900 a", "1 900 new", "3 800 b", "3 800 c"}},
      {950, {"1 950 new", "2 900 a", "3 800 b", "3 800 c"}},
      {10, {"1 900 a", "2 800 b", "2 800 c", "4 10 new"}},
  };
  for (const Case& c : cases) {
    ::unlink(DataFile().c_str());
    // The constructor loads the saved file, so the unlink above is needed: without it the scores
    // of the previous case would be in the list already.
    TVnHiscores h(true);
    h.SetUserInfo(TVnHiscores::kListName, "normal");
    // A rank is one plus the number of strictly higher scores. Adding 900 gives two entries of
    // rank 1, and the 800s then have rank 3, not 2; adding 10 puts three entries above it, so it
    // gets rank 4.
    Submit(h, {{"a", 900}, {"b", 800}, {"c", 800}, {"new", c.added}});
    EXPECT_EQ(Rows(h), c.expected) << c.added;
    // The saved file keeps that order.
    TVnHiscores loaded(true);
    // Nothing called SaveScores or LoadScores: the submissions wrote the file and this client's
    // constructor read it. Only the list name has to be chosen again.
    loaded.SetUserInfo(TVnHiscores::kListName, "normal");
    EXPECT_EQ(Rows(loaded), c.expected) << c.added;
  }
}

TEST_F(HiscoresTest, OneEntryPerNameKeepsTheBestAndItsGuid) {
  TVnHiscores h(true);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  Submit(h, {{"ann", 1000}});
  // Copied out as a string, because the later submissions change the entry it comes from.
  std::string guid = h.FindList("m")->entries[0].guid.ToStdString();
  EXPECT_EQ(guid.size(), 32u);
  Submit(h, {{"ann", 900}});
  ASSERT_EQ(h.GetScoreCount(true), 1);
  EXPECT_EQ(h.FindList("m")->entries[0].score, 1000);
  // A better score replaces the old one in the same entry, which keeps its GUID. GetPlayerEntry
  // matches server entries by that GUID, so it has to survive an improvement.
  Submit(h, {{"ann", 1100}});
  ASSERT_EQ(h.GetScoreCount(true), 1);
  EXPECT_EQ(h.FindList("m")->entries[0].score, 1100);
  EXPECT_EQ(h.FindList("m")->entries[0].guid.ToStdString(), guid);
  // Without the rule every score is kept.
  h.SubmitScore(5, false, "");
  // The player is still "ann", and the two equal scores are not merged: one entry from before plus
  // two makes three.
  h.SubmitScore(5, false, "");
  EXPECT_EQ(h.GetScoreCount(true), 3);
}

TEST_F(HiscoresTest, TheListHoldsAtMost500) {
  // Saving is off, so the 500 submissions do not each write a file.
  TVnHiscores h(false);
  h.SetUserInfo(TVnHiscores::kListName, "big");
  // Fills the list exactly, from p0 with 10000 down to p499 with 10000 - 4990 = 5010, in steps of
  // 10 that leave room for a score between two neighbours.
  for (int i = 0; i < kHiscoreListMax; ++i) {
    h.SetUserInfo(TVnHiscores::kPlayerName, str::Format("p%d", i));
    h.SubmitScore(10000 - i * 10, true, "");
  }
  ASSERT_EQ(h.GetScoreCount(true), 500);
  // Below every score: nothing is inserted.
  h.SetUserInfo(TVnHiscores::kPlayerName, "low");
  h.SubmitScore(1, true, "");
  EXPECT_EQ(h.GetScoreCount(true), 500);
  EXPECT_EQ(h.FindList("big")->entries.back().name.ToStdString(), "p499");
  // Equal to the last score: it would follow it, so it falls off.
  h.SetUserInfo(TVnHiscores::kPlayerName, "tie");
  h.SubmitScore(10000 - 499 * 10, true, "");
  EXPECT_EQ(h.FindList("big")->entries.back().name.ToStdString(), "p499");
  // In the middle: the last entry falls off.
  h.SetUserInfo(TVnHiscores::kPlayerName, "mid");
  // 7505 lies between p249 with 7510 and p250 with 7500, so it lands at index 250. The list would
  // then have 501 entries, so p499 is dropped and p498 becomes the last.
  h.SubmitScore(7505, true, "");
  ASSERT_EQ(h.GetScoreCount(true), 500);
  EXPECT_EQ(h.FindList("big")->entries.back().name.ToStdString(), "p498");
  EXPECT_EQ(h.FindList("big")->entries[500 - 250].name.ToStdString(), "mid");
}

TEST_F(HiscoresTest, SavedListsLoadBack) {
  {
    TVnHiscores h(true);
    h.SetUserInfo(TVnHiscores::kListName, "story");
    h.SetUserInfo(TVnHiscores::kPlayerName, "Ann");
    h.SubmitScoreWithData(700, true, "lvl=3", "srv");
    h.SetUserInfo(TVnHiscores::kListName, "endless");
    // The name holds characters that XML reserves, so it comes back intact only if the document
    // escapes them on writing and restores them on reading.
    h.SetUserInfo(TVnHiscores::kPlayerName, "Bob <&>");
    h.SubmitScore(300, true, "");
    h.MedalLists()["Ann"].push_back(THiscoreMedal{"gold", "t", "story", "", true});
    // The medal was added straight to the map through the reference, after the last submission, so
    // nothing has saved it yet; this explicit save does.
    h.SaveScores();
  }
  TVnHiscores h(true);
  h.SetUserInfo(TVnHiscores::kListName, "story");
  ASSERT_EQ(h.GetScoreCount(true), 1);
  const THiscoreEntry& e = h.FindList("story")->entries[0];
  EXPECT_EQ(e.name.ToStdString(), "Ann");
  EXPECT_EQ(e.gameData.ToStdString(), "lvl=3");
  EXPECT_EQ(e.serverData.ToStdString(), "srv");
  EXPECT_EQ(e.version.ToStdString(), "1.2.3.4");
  EXPECT_EQ(e.submitted, 0);
  EXPECT_EQ(e.valid, 1);
  ASSERT_NE(h.FindList("endless"), nullptr);
  EXPECT_EQ(h.FindList("endless")->entries[0].name.ToStdString(), "Bob <&>");
  ASSERT_EQ(h.MedalLists()["Ann"].size(), 1u);
  EXPECT_EQ(h.MedalLists()["Ann"][0].medalName.ToStdString(), "gold");
  EXPECT_TRUE(h.MedalLists()["Ann"][0].submitted);
  // No temporary file is left behind.
  EXPECT_EQ(tbtest::ReadFile(DataFile() + ".tmp"), "");
}

TEST_F(HiscoresTest, DocumentLeavesOutEmptyAttributesButNotMedalGameData) {
  TVnHiscores h(false);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  h.SetUserInfo(TVnHiscores::kPlayerName, "Ann");
  h.SubmitScore(5, true, "");
  h.MedalLists()["Ann"].push_back(THiscoreMedal{"gold", "t", "m", "", false});
  std::string raw = h.BuildDocument().ToStdString();
  EXPECT_EQ(raw.compare(0, 22, "<?xml version=\"1.0\"?>\n"), 0) << raw;
  // Attribute layout aside, with white space squashed.
  std::string doc;
  // Collapses each run of blanks to one space, so that the searches below do not depend on
  // indentation or line breaks between attributes.
  for (char c : raw) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && !doc.empty() && doc.back() == ' ') continue;
    doc += blank ? ' ' : c;
  }
  EXPECT_EQ(doc.find("<hiscore"), std::string::npos);
  EXPECT_EQ(doc.find("serverData"), std::string::npos) << doc;
  // The search text stops at the opening quote of the GUID because its value is generated. The
  // attributes after it are looked for separately, starting from this row.
  size_t row = doc.find("<row rank=\"1\" score=\"5\" submit=\"0\" guid=\"");
  ASSERT_NE(row, std::string::npos) << doc;
  EXPECT_NE(doc.find("name=\"Ann\" version=\"1.2.3.4\">", row), std::string::npos) << doc;
  size_t medal = doc.find("<medal medalname=\"gold\" type=\"t\" mode=\"m\" gameData=\"\" submit=\"0\">");
  ASSERT_NE(medal, std::string::npos) << doc;
  // The first "gameData" in the whole document is the one found from the medal onwards, which
  // shows that the row, whose game data is empty, wrote no such attribute.
  EXPECT_EQ(doc.find("gameData"), doc.find("gameData", medal)) << doc;
}

TEST_F(HiscoresTest, ShortFilesLoadNothingAndLogNothing) {
  // These sizes are refused as too short before any checksum is compared, so unlike a damaged file
  // they leave no HiScores line in the log.
  for (int size : {0, 1, 8}) {
    ASSERT_TRUE(tbtest::WriteFile(DataFile(), std::string(static_cast<size_t>(size), 'x')));
    TVnHiscores h(false);
    h.SetUserInfo(TVnHiscores::kListName, "m");
    EXPECT_EQ(h.GetScoreCount(true), 0);
  }
  EXPECT_EQ(Log().find("HiScores"), std::string::npos) << Log();
}

TEST_F(HiscoresTest, ChecksumMismatchIsLoggedAndTheFileKeptAside) {
  {
    TVnHiscores h(true);
    h.SetUserInfo(TVnHiscores::kListName, "m");
    Submit(h, {{"ann", 10}});
  }
  std::string bytes = tbtest::ReadFile(DataFile());
  ASSERT_GT(bytes.size(), 16u);
  // The checksum covers the enciphered bytes, so flipping one bit here changes its byte for
  // offsets 3, 7, 11 and so on, and the stored value no longer matches.
  bytes[3] ^= 0x40;  // one enciphered byte of the document
  ASSERT_TRUE(tbtest::WriteFile(DataFile(), bytes));

  TVnHiscores h(true);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  EXPECT_EQ(h.GetScoreCount(true), 0);
  EXPECT_NE(Log().find("HiScores: Checksum did not match! Ignoring saved score data."),
            std::string::npos)
      << Log();
  // The next save keeps the damaged file aside before writing the new one.
  Submit(h, {{"bob", 20}});
  EXPECT_EQ(tbtest::ReadFile(DataFile() + ".bad"), bytes);
  TVnHiscores again(true);
  again.SetUserInfo(TVnHiscores::kListName, "m");
  EXPECT_EQ(again.GetScoreCount(true), 1);
  // A second damaged file is kept beside the first copy, not over it.
  std::string second = bytes;
  // Offset 3 is still damaged from before. Offset 5 belongs to another checksum column (5 mod 4 =
  // 1), so the two flips cannot cancel out; the same flip at offset 7 would restore the column of
  // offset 3 and the file would pass.
  second[5] ^= 0x40;
  ASSERT_TRUE(tbtest::WriteFile(DataFile(), second));
  {
    TVnHiscores third(true);
    third.SetUserInfo(TVnHiscores::kListName, "m");
    Submit(third, {{"cat", 30}});
  }
  EXPECT_EQ(tbtest::ReadFile(DataFile() + ".bad"), bytes);
  EXPECT_EQ(tbtest::ReadFile(DataFile() + ".bad.1"), second);
}

// A score file larger than any save makes is not read (a sparse file stands in for a huge
// one), and it is kept aside at the next save.
TEST_F(HiscoresTest, AFileLargerThanAnyScoreFileIsNotRead) {
  ASSERT_TRUE(tbtest::WriteFile(DataFile(), "x"));
  ASSERT_EQ(::truncate(DataFile().c_str(), 2000000000L), 0);
  TVnHiscores h(true);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  EXPECT_EQ(h.GetScoreCount(true), 0);
  EXPECT_NE(Log().find("HiScores: user:hiscore.dat is 2000000000 bytes, larger than any score file can be"),
            std::string::npos)
      << Log();
  Submit(h, {{"ann", 10}});
  struct stat sb;
  // Only the size is looked at, since reading the kept file back would mean loading two billion
  // bytes.
  ASSERT_EQ(::stat((DataFile() + ".bad").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_size, 2000000000L);
  EXPECT_EQ(h.GetScoreCount(true), 1);
  // A save that would be larger than the limit is not written.
  h.SetUserInfo(TVnHiscores::kPlayerName, "bob");
  // The game data alone is as long as the limit, so the document around it must exceed it. The
  // score is refused for the file only, and the earlier file with "ann" stays in place, as the
  // next client shows.
  h.SubmitScore(20, true, str(std::string(kHiscoreMaxFileSize, 'g').c_str()));
  TVnHiscores again(false);
  again.SetUserInfo(TVnHiscores::kListName, "m");
  EXPECT_EQ(again.GetScoreCount(true), 1);
  EXPECT_NE(Log().find("more than 8388608; scores not saved"), std::string::npos) << Log();
}

TEST_F(HiscoresTest, ChecksumIsTheXorOfEachByteColumn) {
  const uint8_t data[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0xFF};
  // Offsets 0, 4 and 8 give 0x01 ^ 0x10 ^ 0xFF = 0xEE in the lowest byte; offsets 1 and 5 give
  // 0x22, 2 and 6 give 0x44, 3 and 7 give 0x88. The ninth byte shows that a length that is no
  // multiple of four is allowed.
  EXPECT_EQ(TVnHiscores::Checksum(data, 9), 0x884422EEu);
  EXPECT_EQ(TVnHiscores::Checksum(data, 0), 0u);
}

TEST_F(HiscoresTest, ScoreElementsWithoutRowsMakeNoList) {
  // A document written with the same cipher and checksum rules by hand.
  str doc =
      "<?xml version=\"1.0\"?>\n<score name=\"empty\"></score>"
      "<score name=\"full\"><row rank=\"1\" score=\"50\" submit=\"1\" name=\"x\"></row></score>"
      "<user player=\"p\" name=\"online\" pass=\"\"></user>";
  CipherContext cipher("TestKey12345");
  // The length includes the terminating null, so the loaded document ends in one.
  std::vector<uint8_t> body = cipher.EncryptBytes(doc.CStr(), doc.Length() + 1, false);
  // The order matters: the checksum is taken over the enciphered body, then written low byte
  // first, enciphered on its own and appended as the tail.
  uint32_t sum = TVnHiscores::Checksum(body.data(), static_cast<int>(body.size()));
  uint8_t sumBytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                         static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
  std::vector<uint8_t> tail = cipher.EncryptBytes(sumBytes, 4, false);
  body.insert(body.end(), tail.begin(), tail.end());
  ASSERT_TRUE(tbtest::WriteFile(DataFile(), std::string(body.begin(), body.end())));

  TVnHiscores h(false);
  EXPECT_EQ(h.FindList("empty"), nullptr);
  ASSERT_NE(h.FindList("full"), nullptr);
  EXPECT_EQ(h.FindList("full")->entries[0].submitted, 1);
  EXPECT_EQ(h.Users()["p"].name.ToStdString(), "online");
}

TEST_F(HiscoresTest, PlayerEntriesAndTheServerList) {
  TVnHiscores h(false);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  Submit(h, {{"ann", 500}, {"bob", 400}});
  h.SetUserInfo(TVnHiscores::kPlayerName, "bob");
  int score = 0, rank = 0;
  char data[8];
  ASSERT_TRUE(h.GetPlayerEntry(0, &score, &rank, data, sizeof(data)));
  EXPECT_EQ(score, 400);
  EXPECT_EQ(rank, 2);
  EXPECT_FALSE(h.GetPlayerEntry(1, &score, &rank, nullptr, 0));  // empty server list
  // A kind outside 0 to 2 is refused.
  EXPECT_FALSE(h.GetPlayerEntry(3, &score, &rank, nullptr, 0));

  // The server entry of the player is the one whose GUID matches a local entry.
  THiscoreEntry other;
  other.name = "bob";
  other.score = 400;
  other.rank = 7;
  other.guid = "not-ours";
  THiscoreEntry ours = other;
  ours.rank = 9;
  // Index 1 is bob, as 400 ranks below ann's 500. Both server entries have the same name and
  // score, so only the GUID can tell them apart, and rank 9 proves it was used.
  ours.guid = h.FindList("m")->entries[1].guid;
  h.ServerList().entries = {other, ours};
  ASSERT_TRUE(h.GetPlayerEntry(1, &score, &rank, nullptr, 0));
  EXPECT_EQ(rank, 9);
  // An index that has been set takes precedence over the GUID search: entry 0 is returned with
  // rank 7 although its GUID matches no local entry.
  h.SetServerIndex(0);
  ASSERT_TRUE(h.GetPlayerEntry(1, &score, &rank, nullptr, 0));
  EXPECT_EQ(rank, 7);
  EXPECT_EQ(h.GetScoreCount(false), 2);
}

TEST_F(HiscoresTest, GetScoreTruncatesIntoSmallBuffers) {
  TVnHiscores h(false);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  h.SetUserInfo(TVnHiscores::kPlayerName, "Alexandra");
  h.SubmitScore(1, true, "long game data");
  // Each buffer keeps its last byte for the terminator, so 4 bytes hold "Ale" and 5 hold "long".
  char name[4], data[5];
  uint8_t valid = 0;
  ASSERT_TRUE(h.GetScore(true, 0, nullptr, name, sizeof(name), &valid, nullptr, data, sizeof(data)));
  EXPECT_STREQ(name, "Ale");
  EXPECT_STREQ(data, "long");
  EXPECT_EQ(valid, 1);
  // With one entry, index 1 is just past the end and -1 just before the start; both return false.
  EXPECT_FALSE(h.GetScore(true, 1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(h.GetScore(true, -1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
  h.ClearListScores();
  EXPECT_EQ(h.GetScoreCount(true), 0);
}

TEST_F(HiscoresTest, MissingKeyIsLoggedAndTheListsStillWork) {
  // Removes the key that SetUp stored. Both clients below then run without one, so what the first
  // saves the second can still read.
  ClearSettings();
  TVnHiscores h(true);
  EXPECT_NE(Log().find("ERROR: No encryption key set before TVnHiscores construction!"),
            std::string::npos);
  h.SetUserInfo(TVnHiscores::kListName, "m");
  Submit(h, {{"a", 1}});
  TVnHiscores again(true);
  again.SetUserInfo(TVnHiscores::kListName, "m");
  EXPECT_EQ(again.GetScoreCount(true), 1);
}

TEST_F(HiscoresTest, ConfigFixesTheLanguage) {
  std::string wd = tbtest::MakeTempDir("wd");
  ASSERT_TRUE(tbtest::WriteFile(wd + "/hiscore.xml",
                                "<hiscore><language>de</language>"
                                "<defaulterror>offline</defaulterror></hiscore>"));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  // The configuration is looked up in the working directory while the client is being constructed,
  // so the directory is changed only around that line and restored before any check can end the
  // test.
  ASSERT_EQ(chdir(wd.c_str()), 0);
  TVnHiscores h(false);
  EXPECT_EQ(chdir(old), 0);
  EXPECT_TRUE(h.LanguageFixed());
  EXPECT_NE(h.Language().ToStdString().find("de"), std::string::npos);
  // The language from the configuration wins: a later SetUserInfo for it is ignored.
  h.SetUserInfo(TVnHiscores::kLanguage, "fr");
  EXPECT_NE(h.Language().ToStdString().find("de"), std::string::npos);
  EXPECT_NE(h.DefaultErrorText().ToStdString().find("offline"), std::string::npos);
}

// The stub server library records its calls; it is the same loaded copy the client uses.
std::string StubRecord() {
  std::string path = std::string(TB_WEB_TEST_LIB_DIR) + "/vnservlet_stub.so";
  // Opening a library that is already loaded returns the same copy with one more reference, so the
  // record includes the client's calls. With no client alive this loads a new copy.
  void* lib = dlopen(path.c_str(), RTLD_NOW);
  if (!lib) return "not loaded";
  auto record = reinterpret_cast<const char* (*)()>(dlsym(lib, "StubRecord"));
  // The text belongs to the library, so it is copied before dlclose can unload it.
  std::string out = record ? record() : "";
  dlclose(lib);
  return out;
}

TEST_F(HiscoresTest, LocalServerGetsTheModeAndMedalNames) {
  platform::SetLibraryFolderForTesting(TB_WEB_TEST_LIB_DIR);
  SetSetting("vngamehandle", "tansy");
  SetSetting("vngamemodename1", "story");
  SetSetting("vngamemodename2", "endless");
  // There is no name number 3, so the numbered names end at 2 and this one never reaches the
  // server, as the expected record shows.
  SetSetting("vngamemodename4", "skipped");
  SetSetting("vngamemedalname1", "gold");
  {
    // The inner scope destroys the client, which must release the library before the record is
    // read again below.
    TVnHiscores h(false);
    EXPECT_TRUE(h.HasLocalServer());
    EXPECT_EQ(StubRecord(), "create;info:5150:tansy:story,endless,:gold,;");
  }
  EXPECT_EQ(StubRecord(), "");  // unloaded with the client: a fresh copy remembers nothing
}

TEST_F(HiscoresTest, LocalServerWithoutAGameHandleLoadsItsDefinitions) {
  platform::SetLibraryFolderForTesting(TB_WEB_TEST_LIB_DIR);
  // With no "vngamehandle" set, the client makes the definition file call after creating the
  // server, in place of the one that passes handle, modes and medals.
  SetSetting("gamename", "Tansy");
  TVnHiscores h(false);
  EXPECT_TRUE(h.HasLocalServer());
  EXPECT_EQ(StubRecord(), "create;deffile:5150;");
}

}  // namespace
