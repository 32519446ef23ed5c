// Per-user preferences: the record file, damaged files, the older XML form and safe saving.
#include "core/files/prefs.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/files/file_test_fixture.h"

namespace {

constexpr const char* kKey = "prefstestkey";

// One record as Records() cuts it out of a file image. storedLength is the length in the header,
// so for enciphered records it is larger than body.size(), which no longer holds the padding.
struct Record {
  std::string tag;
  std::vector<uint8_t> body;  // deciphered (USER bodies as stored)
  uint32_t storedLength = 0;
};

// Gives each test a clean file layer and a second cipher with the store's own key, so that files
// can be taken apart and built by hand independently of TPrefs. Records() reads an image; Raw,
// Ikey, User and Kvpr make the pieces of one, joined by plain string addition.
class PrefsTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    // Settings left by an earlier test, an install key for instance, would change what the store
    // loads. The encryption key must be set before a test constructs a TPrefs, which reads it in
    // its constructor.
    ClearSettings();
    SetSetting(settingnames::kEncryptionKey, kKey);
    cipher_ = std::make_unique<CipherContext>(kKey);
  }

  // Walks the image from header to header: 4 tag bytes, 4 length bytes, then the body. The lengths
  // are taken as they are, so the caller must pass a whole, well-formed file, not a damaged one.
  std::vector<Record> Records(const std::string& bytes) {
    std::vector<Record> out;
    size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
      Record r;
      r.tag = bytes.substr(pos, 4);
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + pos + 4);
      // Little-endian: the bytes 10 00 00 00 (hex) give 16. The top byte is widened to unsigned
      // before the shift, because 0x80 or more shifted by 24 does not fit a signed int.
      r.storedLength = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      const char* body = bytes.data() + pos + 8;
      if (r.tag == "USER") {
        r.body.assign(body, body + r.storedLength);
      } else {
        r.body = cipher_->DecryptBytes(body, static_cast<int>(r.storedLength), false);
      }
      out.push_back(r);
      pos += 8 + r.storedLength;
    }
    return out;
  }

  // Record builders for hand-made files.
  std::string Raw(const std::string& tag, const std::string& body) {
    // The length written is that of the body as given, so a body must be enciphered before it
    // comes here.
    std::string out = tag;
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out + body;
  }
  std::string Enciphered(const std::string& plain) {
    std::vector<uint8_t> c = cipher_->EncryptBytes(plain.data(), static_cast<int>(plain.size()), false);
    return std::string(c.begin(), c.end());
  }
  std::string Ikey(const std::string& key) { return Raw("IKEY", Enciphered(key + std::string(1, '\0'))); }
  // The older two-byte body without an id, low byte first: index 1024 becomes 00 04. The index
  // counts blocks, so User(1) opens the block of user 0.
  std::string User(unsigned index) {
    return Raw("USER", std::string{static_cast<char>(index & 0xFF), static_cast<char>(index >> 8)});
  }
  // Builds the older pair without a checksum. Key and value both get a NUL: "a" = "1" is 02 00 'a'
  // 00 '1' 00, six bytes, enciphered to 8. A keyLength of 0 or more replaces the true length, to
  // make a pair that contradicts its body.
  std::string Kvpr(const std::string& key, const std::string& value, int keyLength = -1) {
    uint16_t k = keyLength < 0 ? static_cast<uint16_t>(key.size() + 1) : static_cast<uint16_t>(keyLength);
    std::string plain{static_cast<char>(k & 0xFF), static_cast<char>(k >> 8)};
    plain += key + std::string(1, '\0') + value + std::string(1, '\0');
    return Raw("KVPR", Enciphered(plain));
  }

  std::unique_ptr<CipherContext> cipher_;
};

// Even without a block there are two IKEY records: the first names the install that saved, the
// second opens that install's data. "unknown" with its NUL is 8 bytes, and the padding adds at
// least one more, so 16 are stored; with the 8-byte header that is 24 per record.
TEST_F(PrefsTest, AnEmptyStoreSavesTwoRecordsOf24Bytes) {
  {
    TPrefs prefs(true);
    EXPECT_STREQ(prefs.GetInstallKey().CStr(), "unknown");
    EXPECT_TRUE(prefs.Save());
  }
  std::string file = Get("user/prefs.dat");
  ASSERT_EQ(file.size(), 48u);
  std::vector<Record> records = Records(file);
  ASSERT_EQ(records.size(), 2u);
  for (const Record& r : records) {
    EXPECT_EQ(r.tag, "IKEY");
    EXPECT_EQ(r.storedLength, 16u);
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), std::string("unknown\0", 8));
  }
}

// Setting a pair for user 0 in an empty store also creates the shared block before it, hence five
// records: two IKEY, USER 0, USER 1 and the pair.
TEST_F(PrefsTest, SettingAStringWritesBlocksAndOnePair) {
  TPrefs prefs(true);
  prefs.SetString("name", "Ann", 0, true);
  std::vector<Record> records = Records(Get("user/prefs.dat"));
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[2].tag, "USER");
  // The shared block is stored as its index alone, with no id behind it.
  EXPECT_EQ(records[2].body, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(records[3].tag, "USER");
  // A player block's index, then its id (the top bit set for a block made here).
  ASSERT_EQ(records[3].body.size(), 10u);
  EXPECT_EQ(std::vector<uint8_t>(records[3].body.begin(), records[3].body.begin() + 2),
            (std::vector<uint8_t>{1, 0}));
  // The id fills bytes 2 to 9 with the low byte first, so byte 9 is its highest and equals the id
  // shifted right by 56.
  EXPECT_NE(records[3].body[9] & 0x80, 0);
  EXPECT_EQ(prefs.GetUserId(0) >> 56, records[3].body[9]);
  // The pair with its CRC-32 at the end.
  EXPECT_EQ(records[4].tag, "KVPC");
  // The length is given because the literal holds NULs that would end it early: 2 length bytes,
  // "name" and its NUL (5, the stored key length), "Ann" and its NUL (4), 11 in all. Four CRC
  // bytes make the 15 checked below.
  const std::string plain("\x05\0name\0Ann\0", 11);
  ASSERT_EQ(records[4].body.size(), 15u);
  EXPECT_EQ(std::string(records[4].body.begin(), records[4].body.begin() + 11), plain);
  // The checksum covers the two length bytes as well as key and value, and is taken before
  // enciphering. It is stored low byte first.
  uint32_t crc = static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(plain.data()), 11));
  EXPECT_EQ(std::vector<uint8_t>(records[4].body.begin() + 11, records[4].body.end()),
            (std::vector<uint8_t>{static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                                  static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)}));
  EXPECT_EQ(prefs.GetUserCount(), 1);
}

TEST_F(PrefsTest, ValuesSurviveASaveAndLoad) {
  // Zeros inside and a last byte other than zero show that binary values go by their length and
  // are neither cut at a NUL nor given one.
  const uint8_t blob[5] = {0, 1, 2, 0, 255};
  {
    TPrefs prefs(true);
    prefs.SetString("volume", "80");
    // User 1 is set before user 0 exists; the blocks below a new index are created with it. Users
    // 0 to 2 are therefore there after loading, which gives the count of 3.
    prefs.SetInt("level", 12, 1);
    prefs.SetBinary("blob", blob, 5, 2);
    prefs.SetString("name", "Bea", 0);
  }  // the destructor saves
  TPrefs prefs(true);
  EXPECT_STREQ(prefs.GetString("volume", "x").CStr(), "80");
  EXPECT_EQ(prefs.GetInt("level", -1, 1), 12);
  EXPECT_STREQ(prefs.GetString("name", "", 0).CStr(), "Bea");
  EXPECT_EQ(prefs.GetUserCount(), 3);
  uint8_t out[8] = {0};
  // Asking with a null buffer returns the length to allocate. Four bytes are too few for five, so
  // that call returns the length again; 0 means the value was copied.
  EXPECT_EQ(prefs.GetBinary("blob", nullptr, 0, 2), 5);
  EXPECT_EQ(prefs.GetBinary("blob", out, 4, 2), 5);
  EXPECT_EQ(prefs.GetBinary("blob", out, sizeof out, 2), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), std::vector<uint8_t>(blob, blob + 5));
  EXPECT_EQ(prefs.GetBinary("nothing", out, sizeof out, 2), -1);
}

TEST_F(PrefsTest, MissingBlocksAndKeysGiveTheDefaults) {
  TPrefs prefs(false);
  prefs.SetString("a", "1", 0);
  EXPECT_STREQ(prefs.GetString("a", "def", 5).CStr(), "def");
  // A missing block gives 0 here, while a missing key in an existing block gives -1. A caller that
  // tests only for -1 would take the missing block for a successful copy.
  EXPECT_EQ(prefs.GetBinary("a", nullptr, 0, 5), 0);
  EXPECT_EQ(prefs.GetInt("missing", 42, 0), 42);
  EXPECT_EQ(prefs.GetInt("a", 42, 0), 1);
  // User -1 means the shared block alone: a pair set for user 0 is not found through it.
  EXPECT_STREQ(prefs.GetString("a", "def", -1).CStr(), "def");
  EXPECT_FALSE(Exists("user/prefs.dat"));  // not persistent: never written
}

// Users are positions, not fixed names: removing user 0 turns users 1 and 2 into 0 and 1, so an
// index kept across a removal points at someone else. The shared block keeps its place.
TEST_F(PrefsTest, RemovingAUserMovesTheHigherOnesDown) {
  TPrefs prefs(false);
  for (int u = 0; u < 3; ++u) prefs.SetInt("id", 100 + u, u);
  prefs.SetString("shared", "s");
  prefs.RemoveUser(0);
  EXPECT_EQ(prefs.GetUserCount(), 2);
  EXPECT_EQ(prefs.GetInt("id", -1, 0), 101);
  EXPECT_EQ(prefs.GetInt("id", -1, 1), 102);
  EXPECT_STREQ(prefs.GetString("shared", "").CStr(), "s");
  // Two users are left, 0 and 1, so 2 is just past the end. For RemoveUser -1 is out of range too
  // and does not mean the shared block.
  prefs.RemoveUser(2);  // out of range: nothing
  prefs.RemoveUser(-1);
  EXPECT_EQ(prefs.GetUserCount(), 2);
}

// Each case puts a different tail behind the same sound start. The pair "a" from the start must be
// readable in all of them, and "b" only where the tail is sound.
TEST_F(PrefsTest, DamagedFilesKeepWhatCameBefore) {
  struct Case {
    const char* what;
    std::string tail;      // after IKEY unknown, IKEY unknown, USER 0, KVPR a=1
    bool bReadable;        // the pair b=2 that the tail tries to add
    // The user whose block the tail opens, one less than the block index: block 1024 is user 1023.
    int bUser = 0;
  };
  std::string bigLength = "KVPR";
  // One more than kPrefsMaxRecord, as the bytes 01 00 40 00. Only the length is wrong by the
  // limit; 64 bytes of filler follow it.
  for (uint32_t n = 4194305, i = 0; i < 4; ++i) bigLength.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  // The limits are tried from both sides: block 1024 is the last one accepted, 1025 is refused.
  // The false key length, 40, exceeds a plain body of 6 bytes. The cut at 13 leaves 5 of the 8
  // enciphered bytes. Behind the unknown tag sound records follow, yet "b" stays missing, since
  // reading ends at that tag.
  const Case cases[] = {
      {"intact", User(1) + Kvpr("b", "2"), true},
      {"block index 1024 accepted", User(1024) + Kvpr("b", "2"), true, 1023},
      {"block index 1025 stops", User(1025) + Kvpr("b", "2"), false},
      {"record length above 4 MiB", bigLength + std::string(64, 'x'), false},
      {"zero record length", Raw("KVPR", ""), false},
      {"key length beyond the body", User(1) + Kvpr("b", "2", 40), false},
      {"cut inside a record", User(1) + Kvpr("b", "2").substr(0, 13), false},
      {"cut inside a header", User(1) + std::string("KVP"), false},
      {"unknown tag", Raw("ZZZZ", "abcdefgh") + User(1) + Kvpr("b", "2"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy left by the case before is deleted as well. With it in place the new copy would be
    // named ".bad.1", and the comparison below would read the old one.
    LogOpen((root_ + "/log").c_str());
    ::unlink((root_ + "/user/prefs.dat.bad").c_str());
    std::string file = Ikey("unknown") + Ikey("unknown") + User(0) + Kvpr("a", "1") + c.tail;
    Put("user/prefs.dat", file);
    {
      TPrefs prefs(true);
      EXPECT_STREQ(prefs.GetString("a", "").CStr(), "1");
      EXPECT_EQ(prefs.GetString("b", "", c.bUser).IsEmpty(), !c.bReadable);
      EXPECT_EQ(prefs.LoadWasIncomplete(), !c.bReadable);
    }
    // The store has gone out of scope by now. Nothing was set in it, but its destructor saves, and
    // the damaged file is copied before it is replaced.
    if (!c.bReadable) {
      EXPECT_NE(LogText().find("is damaged"), std::string::npos);
      EXPECT_NE(LogText().find("a copy was kept"), std::string::npos);
      EXPECT_EQ(Get("user/prefs.dat.bad"), file);
    } else {
      EXPECT_FALSE(Exists("user/prefs.dat.bad"));
    }
  }
}

// Each pair carries its checksum: a damaged pair is reported and skipped, every other pair and
// player is kept, and the damaged file is kept aside before the next save. Files of the older
// form (pairs without a checksum) read as before.
TEST_F(PrefsTest, ADamagedPairIsSkippedAndTheOthersKept) {
  {
    TPrefs prefs(true);
    prefs.SetString("name", "Ann", 0);
    prefs.SetString("money", "100", 0);
    prefs.SetString("name", "Bob", 1);
    // Only this last call saves, and it writes the pairs set before it too.
    prefs.SetString("name", "Cy", 2, true);
  }
  std::string file = Get("user/prefs.dat");
  std::vector<Record> records = Records(file);
  // Flip a byte inside the enciphered body of player 0's "money" pair (the first pair of
  // block 1): the record's header stays sound.
  size_t pos = 0, moneyAt = 0;
  // Adds up record sizes to find the file offset of the "money" record. Pairs are written in key
  // order, so it comes before "name" of the same player, and a reader that stopped there would
  // lose all three names.
  for (const Record& r : records) {
    std::string text(r.body.begin(), r.body.end());
    if (r.tag == "KVPC" && text.find("money") != std::string::npos) moneyAt = pos;
    pos += 8 + r.storedLength;
  }
  // Offset 0 is the first IKEY record, so 0 can only mean that the pair was not found.
  ASSERT_GT(moneyAt, 0u);
  std::string damaged = file;
  // Skips the 8 header bytes and changes one bit in the fourth body byte. Tag and length stay
  // right, so the reader can still step to the next record.
  damaged[moneyAt + 8 + 3] ^= 0x20;
  Put("user/prefs.dat", damaged);
  {
    TPrefs prefs(true);
    EXPECT_TRUE(prefs.LoadWasIncomplete());
    EXPECT_STREQ(prefs.GetString("money", "lost", 0).CStr(), "lost");
    EXPECT_STREQ(prefs.GetString("name", "", 0).CStr(), "Ann");
    EXPECT_STREQ(prefs.GetString("name", "", 1).CStr(), "Bob");
    EXPECT_STREQ(prefs.GetString("name", "", 2).CStr(), "Cy");
    // The offset in the message is where the record's header starts, not the changed byte.
    EXPECT_NE(LogText().find(str::Format("the record at byte %zu is damaged; it is skipped", moneyAt).CStr()),
              std::string::npos)
        << LogText();
  }
  EXPECT_EQ(Get("user/prefs.dat.bad"), damaged);
  // The older form: the same pairs without checksums.
  std::string older = Ikey("unknown") + Ikey("unknown") + User(0) + User(1) + Kvpr("name", "Ann") + User(2) +
                      Kvpr("name", "Bob");
  Put("user/prefs.dat", older);
  TPrefs prefs(true);
  // A missing checksum is no damage in the older form, so this file counts as completely read.
  EXPECT_FALSE(prefs.LoadWasIncomplete());
  EXPECT_STREQ(prefs.GetString("name", "", 0).CStr(), "Ann");
  EXPECT_STREQ(prefs.GetString("name", "", 1).CStr(), "Bob");
}

TEST_F(PrefsTest, AFileOfAnotherFormatIsKeptAsABadCopy) {
  Put("user/prefs.dat", "this is not a preference file at all");
  {
    TPrefs prefs(true);
    EXPECT_TRUE(prefs.LoadWasIncomplete());
    prefs.SetString("k", "v", -1, true);
    prefs.SetString("k", "w", -1, true);  // the copy is made once, before the first overwrite
  }
  EXPECT_EQ(Get("user/prefs.dat.bad"), "this is not a preference file at all");
  // After the rewrite the file is a normal one: it loads to its end and holds the second value.
  TPrefs again(true);
  EXPECT_STREQ(again.GetString("k", "").CStr(), "w");
  EXPECT_FALSE(again.LoadWasIncomplete());
}

TEST_F(PrefsTest, AnUnreadableFileIsMovedAsideBeforeTheFirstSave) {
  // Creating a file below it makes "prefs.dat" a directory. It cannot be read as a file, nor can a
  // file be renamed over it, so the save has to move it away under the ".bad" name with its
  // contents.
  Put("user/prefs.dat/inside.txt", "kept");  // there, but not a readable file
  {
    TPrefs prefs(true);
    EXPECT_TRUE(prefs.LoadWasIncomplete());
    prefs.SetString("k", "v", -1, true);
  }
  EXPECT_NE(LogText().find("exists but cannot be read"), std::string::npos);
  EXPECT_EQ(Get("user/prefs.dat.bad/inside.txt"), "kept");
  TPrefs again(true);
  EXPECT_STREQ(again.GetString("k", "").CStr(), "v");
}

TEST_F(PrefsTest, InstallKeysSeparateInstallationsAndIgnoreCase) {
  Put("assets/install.txt", "ABC");
  IndexAssetFolders();
  {
    TPrefs prefs(true);
    // The key is turned to lower case when read, so "ABC" and the later "abc" select the same
    // install.
    EXPECT_STREQ(prefs.GetInstallKey().CStr(), "abc");
    prefs.SetString("who", "first", -1, true);
  }
  Put("assets/install.txt", "abc");
  {
    TPrefs prefs(true);
    EXPECT_STREQ(prefs.GetString("who", "").CStr(), "first");
  }
  Put("assets/install.txt", "other");
  {
    TPrefs prefs(true);
    EXPECT_STREQ(prefs.GetString("who", "none").CStr(), "none");
    // The data of "abc" stays in the store and is written back when "other" saves. An install that
    // is not the current one must not be lost by a save.
    EXPECT_EQ(prefs.Installs().size(), 2u);
  }
  // An empty install.txt takes the key of the file's first record ("other", saved last).
  Put("assets/install.txt", "");
  // In key order "abc" would come first. That "other" is found shows that the leading IKEY record
  // names the install that saved last.
  TPrefs prefs(true);
  EXPECT_STREQ(prefs.GetInstallKey().CStr(), "other");
}

TEST_F(PrefsTest, TheInstallKeySettingIsUsedWithoutInstallTxt) {
  SetSetting(settingnames::kInstallKey, "/Opt/Games/Tansy");
  TPrefs prefs(false);
  EXPECT_STREQ(prefs.GetInstallKey().CStr(), "/opt/games/tansy");
}

TEST_F(PrefsTest, LegacyXmlIsConvertedBeforeTheConstructorReturns) {
  std::string legacy;
  {
    // Not persistent, so this store only supplies the XML text and leaves no record file behind.
    TPrefs source(false);
    source.SetString("volume", "7");
    source.SetString("name", "Cy", 0);
    legacy = source.BuildLegacyXml(true).CStr();
  }
  ASSERT_EQ(legacy.substr(0, 2), "<>");
  Put("user/prefs.dat", legacy);
  TPrefs prefs(true);
  // Checked while the store is alive, so the rewriting cannot be the destructor's work.
  EXPECT_EQ(Get("user/prefs.dat").substr(0, 4), "IKEY");
  EXPECT_STREQ(prefs.GetString("volume", "").CStr(), "7");
  EXPECT_STREQ(prefs.GetString("name", "", 0).CStr(), "Cy");
  // The older form is read in full and so is not treated as damage.
  EXPECT_FALSE(Exists("user/prefs.dat.bad"));
}

TEST_F(PrefsTest, PlainLegacyXmlIsReadWithAnEmptyKey) {
  SetSetting(settingnames::kEncryptionKey, "");
  // The "shared" element becomes block 0 and "p1" block 1, which is user 0; each attribute is one
  // pair. The install key is in capitals here but must match the default "unknown".
  Put("user/prefs.dat",
      "<>\n<install vninstallkey=\"UNKNOWN\"><shared music=\"3\"/><p1 name=\"Di\" age=\"9\"/></install>\n</>\n");
  TPrefs prefs(true);
  EXPECT_STREQ(prefs.GetString("music", "").CStr(), "3");
  EXPECT_STREQ(prefs.GetString("name", "", 0).CStr(), "Di");
  EXPECT_EQ(prefs.GetInt("age", 0, 0), 9);
  EXPECT_EQ(Get("user/prefs.dat").substr(0, 4), "IKEY");
  EXPECT_NE(LogText().find("ERROR: No encryption key set before TPrefs construction!"), std::string::npos);
}

TEST_F(PrefsTest, LegacyChecksumMismatchStartsEmptyAndKeepsTheFile) {
  std::string legacy;
  {
    TPrefs source(false);
    source.SetString("volume", "7");
    legacy = source.BuildLegacyXml(true).CStr();
  }
  // Finds the opening quote of the stored checksum and puts a digit in front of the number. The
  // enciphered document itself stays intact, so only the comparison can fail.
  size_t at = legacy.find("data2");
  ASSERT_NE(at, std::string::npos);
  size_t quote = legacy.find('"', at);
  legacy.insert(quote + 1, "1");  // a different number
  Put("user/prefs.dat", legacy);
  TPrefs prefs(true);
  EXPECT_STREQ(prefs.GetString("volume", "none").CStr(), "none");
  // The store still exists here: the copy must be made during construction, because the older form
  // is rewritten at once and the original would be gone by then.
  EXPECT_EQ(Get("user/prefs.dat.bad"), legacy);
  EXPECT_NE(LogText().find("failed its checksum"), std::string::npos);
}

// Bytes are XORed into 32 bits at shifts 0, 8, 16, 24 and then 0 again. "abcd" gives 0x64636261,
// and the fifth byte, 0x65, falls on the lowest one: 0x64636204.
TEST_F(PrefsTest, ChecksumMatchesTheSignedByteRule) {
  EXPECT_EQ(TPrefs::LegacyChecksum(""), 0);
  EXPECT_EQ(TPrefs::LegacyChecksum("\x01\x02"), 0x0201);
  EXPECT_EQ(TPrefs::LegacyChecksum("abcde"), static_cast<int32_t>(0x64636261u ^ 0x65u));
  // A byte with the top bit set widens to all ones above it.
  EXPECT_EQ(TPrefs::LegacyChecksum("\x80"), static_cast<int32_t>(0xFFFFFF80u));
  // The second byte widens to 0xFFFFFF80 and is shifted by 8 to 0xFFFF8000; XOR with 0x61 gives
  // 0xFFFF8061. An unsigned byte would give 0x8061, and older files would then fail their check.
  EXPECT_EQ(TPrefs::LegacyChecksum("a\x80"), static_cast<int32_t>(0xFFFF8000u ^ 0x61u));
}

TEST_F(PrefsTest, FailedSavesAreReported) {
  TPrefs prefs(true);
  // Twice the limit set below, so the image cannot be written under it.
  prefs.SetString("a", std::string(8192, 'x').c_str());
  {
    FileSizeLimit full(4096);
    EXPECT_FALSE(prefs.Save());
  }
  EXPECT_NE(LogText().find("Preferences were not saved"), std::string::npos);
  // The failed save kept the value and its pending change in memory, so the same store can write
  // them once there is room.
  EXPECT_TRUE(prefs.Save());
}

// The reader's record limit holds for writing too: a value whose record would be refused when
// read back is not stored, and the players after it in the file stay readable.
TEST_F(PrefsTest, AValueLargerThanARecordIsRefusedAndTheFileKept) {
  // The largest value that fits: key "big" (4 bytes with its NUL), 2 length bytes, the CRC, and
  // the enciphered body padded to the next multiple of 8.
  const size_t fits = kPrefsMaxRecord - 8 - 2 - 4 - 4 + 7;
  {
    TPrefs prefs(true);
    prefs.SetString("name", "Ann", 0);
    prefs.SetString("name", "Bob", 1, true);
  }
  std::string before = Get("user/prefs.dat");
  {
    TPrefs prefs(true);
    std::vector<uint8_t> huge(kPrefsMaxRecord, 'h');
    prefs.SetBinary("big", huge.data(), static_cast<int>(huge.size()), 0, true);
    // -1 and not 0: the player's block exists, only the refused pair is missing. Even with saveNow
    // the file stays as it was.
    EXPECT_EQ(prefs.GetBinary("big", nullptr, 0, 0), -1);
    EXPECT_EQ(Get("user/prefs.dat"), before);
    prefs.SetBinary("big", huge.data(), static_cast<int>(fits + 1), 0, true);
    EXPECT_EQ(prefs.GetBinary("big", nullptr, 0, 0), -1);
    prefs.SetBinary("big", huge.data(), static_cast<int>(fits), 0, true);
    EXPECT_EQ(prefs.GetBinary("big", nullptr, 0, 0), static_cast<int>(fits));
    EXPECT_TRUE(TPrefs::PairFits("big", fits));
    EXPECT_FALSE(TPrefs::PairFits("big", fits + 1));
    // The key length is stored in 16 bits and counts the NUL: 65534 + 1 still fits, 65535 + 1 does
    // not.
    EXPECT_FALSE(TPrefs::PairFits(str(std::string(65535, 'k').c_str()), 1));
  }
  EXPECT_NE(LogText().find("Preference \"big\" (4194304 bytes) is larger than a record of user:prefs.dat "
                           "can hold; it is not stored"),
            std::string::npos)
      << LogText();
  TPrefs prefs(true);
  EXPECT_FALSE(prefs.LoadWasIncomplete());
  // The largest value is read back, and Bob, whose block comes after it in the file, is still
  // there.
  EXPECT_EQ(prefs.GetBinary("big", nullptr, 0, 0), static_cast<int>(fits));
  EXPECT_STREQ(prefs.GetString("name", "", 1).CStr(), "Bob");
}

TEST_F(PrefsTest, ADamagedFileIsNotReplacedWhenItsCopyCannotBeKept) {
  // A damaged file too big for the space left: its copy cannot be written.
  std::string damaged = Ikey("unknown") + User(0) + Kvpr("a", "1") + Raw("ZZZZ", std::string(8192, 'd'));
  Put("user/prefs.dat", damaged);
  {
    // Declared before the store, so it is destroyed after it and still limits the save in the
    // destructor. Otherwise that save would have room, make the copy and replace the file. The new
    // image itself is small, so what fails is the copy of more than 8192 bytes.
    FileSizeLimit full(4096);
    TPrefs prefs(true);
    EXPECT_TRUE(prefs.LoadWasIncomplete());
    prefs.SetString("k", "v");
    EXPECT_FALSE(prefs.Save());
  }
  EXPECT_EQ(Get("user/prefs.dat"), damaged);
  EXPECT_FALSE(Exists("user/prefs.dat.bad"));
  EXPECT_NE(LogText().find("no copy could be kept; it is not replaced"), std::string::npos);
  // With room again the copy is made and the save goes through.
  {
    // A new store reads the damaged file again and finds it incomplete, so its save has to copy it
    // first.
    TPrefs prefs(true);
    prefs.SetString("k", "v");
    EXPECT_TRUE(prefs.Save());
  }
  EXPECT_EQ(Get("user/prefs.dat.bad"), damaged);
}

// An existing copy is not overwritten; the next free name is taken: ".bad", ".bad.1", ".bad.2".
// Each round needs a new store, since one store makes its copy only once.
TEST_F(PrefsTest, EachDamagedFileKeepsACopyBesideTheEarlierOnes) {
  const std::string damaged[] = {"first damaged file", "second damaged file", "third"};
  for (const std::string& bytes : damaged) {
    Put("user/prefs.dat", bytes);
    TPrefs prefs(true);
    prefs.SetString("k", "v");
    EXPECT_TRUE(prefs.Save());
  }
  EXPECT_EQ(Get("user/prefs.dat.bad"), damaged[0]);
  EXPECT_EQ(Get("user/prefs.dat.bad.1"), damaged[1]);
  EXPECT_EQ(Get("user/prefs.dat.bad.2"), damaged[2]);
}

// A child process stops inside its save and is killed there. The pipe tells the parent when that
// point is reached, so the test does not depend on timing.
TEST_F(PrefsTest, AKillDuringSaveLeavesThePreviousFile) {
  {
    TPrefs prefs(true);
    prefs.SetString("state", "old", -1, true);
  }
  std::string before = Get("user/prefs.dat");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    TPrefs prefs(true);
    // Installed after the constructor, so only the save below can stop in it. The hook sends one
    // byte and then never returns, which keeps the save unfinished until the kill.
    SetSaveHookForTesting([&](const str&) {
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) _exit(3);
      for (;;) ::pause();
    });
    prefs.SetString("state", "new", -1, true);
    // Reached only if the save came back without stopping in the hook. _exit skips the destructor,
    // which would save again.
    _exit(2);
  }
  ::close(ready[1]);
  char c = 0;
  // The parent has closed its own writing end, so if the child dies early this read returns 0
  // instead of waiting for ever.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that ended through one of its _exit calls fails here, so the comparison below really
  // follows a kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Get("user/prefs.dat"), before);
  TPrefs prefs(true);
  EXPECT_STREQ(prefs.GetString("state", "").CStr(), "old");
  EXPECT_FALSE(prefs.LoadWasIncomplete());
}

// The hook counts the saves that get as far as writing. Memory and file are compared through the
// pending change, not through the value passed: saveNow with an unchanged value still writes if
// something earlier is waiting.
TEST_F(PrefsTest, SavingAtOnceWritesOnlyWhatChanged) {
  TPrefs prefs(true);
  int writes = 0;
  SetSaveHookForTesting([&](const str&) { ++writes; });
  prefs.SetInt("curuser", 0, -1, true);
  EXPECT_EQ(writes, 1);
  prefs.SetInt("curuser", 0, -1, true);  // the same value
  prefs.SetString("name", "Ann", 0, false);
  prefs.SetString("name", "Ann", 0, true);  // unchanged here, but the first set is not written yet
  EXPECT_EQ(writes, 2);
  prefs.SetString("name", "Ann", 0, true);
  prefs.RemoveUser(5);  // out of range: nothing
  prefs.SetString("name", "Ann", 0, true);
  EXPECT_EQ(writes, 2);
  // Removing a user writes nothing by itself but leaves a pending change. The next call sets
  // "curuser" to the value it already has, and its saveNow writes the removal: the third write.
  prefs.RemoveUser(0);
  prefs.SetInt("curuser", 0, -1, true);
  EXPECT_EQ(writes, 3);
  // The hook refers to the local "writes", which is destroyed before "prefs" saves in its
  // destructor. It has to be removed before the test ends.
  SetSaveHookForTesting(nullptr);
  TPrefs again(true);
  EXPECT_EQ(again.GetUserCount(), 0);
}

}  // namespace

// --- Several stores of one file ------------------------------------------------------------

namespace {

// Two stores opened on the same file, as two instances of the game are: every save merges with
// what is on disk.
class SharedPrefsTest : public PrefsTest {
 protected:
  using Players = std::map<std::string, std::map<std::string, std::string>>;

  // Writes one file with a shared "volume" and the players Ann, Bob and Cy as users 0, 1 and 2.
  // Stores opened on it read the same block ids, which is what lets their saves match players
  // later.
  void SetUp() override {
    PrefsTest::SetUp();
    TPrefs start(true);
    start.SetString("volume", "50");
    for (const char* name : {"Ann", "Bob", "Cy"}) {
      int user = start.GetUserCount();
      start.SetString("name", name, user);
      start.SetString("level", "1", user);
    }
    ASSERT_TRUE(start.Save());
    start_ = Get("user/prefs.dat");
  }
  // Back to the three players and the volume of the start.
  void Reset() { Put("user/prefs.dat", start_); }

  // The players of a store by name, each with its pairs as text.
  static Players PlayersOf(const TPrefs& prefs) {
    Players out;
    for (int u = 0; u < prefs.GetUserCount(); ++u) {
      // Block 0 is the shared one, so user u is found at u + 1.
      const TPrefs::Block& block = prefs.Installs().at(prefs.GetInstallKey()).blocks[static_cast<size_t>(u) + 1];
      auto& pairs = out[prefs.GetString("name", "", u).CStr()];
      for (const auto& kv : block) {
        // Drops the NUL that SetString stores. An empty value has none, and stepping back from its
        // end would leave the buffer.
        pairs[kv.first.CStr()] = std::string(kv.second.begin(), kv.second.end() - (kv.second.empty() ? 0 : 1));
      }
    }
    return out;
  }
  // Opened as not persistent, so that looking at the file cannot change it.
  static Players OnDisk() {
    TPrefs prefs(false);
    return PlayersOf(prefs);
  }
  // Indexes shift when a store removes a player or merges at a save, so the tests look players up
  // by name each time instead of keeping an index.
  static int UserNamed(const TPrefs& prefs, const char* name) {
    for (int u = 0; u < prefs.GetUserCount(); ++u) {
      if (prefs.GetString("name", "", u) == str(name)) return u;
    }
    return -1;
  }
  // The user count is the first free index; the first SetString creates the block and the second
  // adds to it.
  static void AddPlayer(TPrefs& prefs, const char* name) {
    int user = prefs.GetUserCount();
    prefs.SetString("name", name, user);
    prefs.SetString("level", "1", user);
  }
  // The player must be in the store: for an unknown name the index is -1, which SetString takes as
  // the shared block.
  static void SetLevel(TPrefs& prefs, const char* name, const char* level) {
    prefs.SetString("level", level, UserNamed(prefs, name));
  }
  static void Remove(TPrefs& prefs, const char* name) { prefs.RemoveUser(UserNamed(prefs, name)); }

  std::string start_;
};

TEST_F(SharedPrefsTest, DifferentChangesOfTwoStoresBothReachTheFileInEitherOrder) {
  struct Case {
    const char* what;
    std::function<void(TPrefs&)> first, second;
    Players expected;
  };
  auto player = [](const char* name, const char* level = "1") {
    return std::make_pair(std::string(name), std::map<std::string, std::string>{{"name", name}, {"level", level}});
  };
  // In the fourth case the first store removes Ann, so Cy moves there from user 2 to user 1, while
  // the second store sets the level of its user 2. Matching by index would miss him or hit nobody;
  // matching by id gives Cy level 7.
  const Case cases[] = {
      {"both add a player", [](TPrefs& p) { AddPlayer(p, "Dee"); }, [](TPrefs& p) { AddPlayer(p, "Eve"); },
       {player("Ann"), player("Bob"), player("Cy"), player("Dee"), player("Eve")}},
      {"one adds, the other removes", [](TPrefs& p) { AddPlayer(p, "Dee"); }, [](TPrefs& p) { Remove(p, "Bob"); },
       {player("Ann"), player("Cy"), player("Dee")}},
      {"both remove another player", [](TPrefs& p) { Remove(p, "Ann"); }, [](TPrefs& p) { Remove(p, "Cy"); },
       {player("Bob")}},
      {"one removes, the other changes a player after it",
       [](TPrefs& p) { Remove(p, "Ann"); }, [](TPrefs& p) { SetLevel(p, "Cy", "7"); },
       {player("Bob"), player("Cy", "7")}},
      {"each changes another player",
       [](TPrefs& p) { SetLevel(p, "Ann", "5"); }, [](TPrefs& p) { SetLevel(p, "Cy", "7"); },
       {player("Ann", "5"), player("Bob"), player("Cy", "7")}},
      {"each adds one and removes another",
       [](TPrefs& p) { AddPlayer(p, "Dee"); Remove(p, "Ann"); },
       [](TPrefs& p) { Remove(p, "Cy"); AddPlayer(p, "Eve"); },
       {player("Bob"), player("Dee"), player("Eve")}},
  };
  for (const Case& c : cases) {
    for (bool firstSavesFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (firstSavesFirst ? ", first saves first" : ", second saves first"));
      Reset();
      // Both stores load before either changes anything, so the second save always meets a file
      // that has moved on since its load.
      TPrefs one(true);
      TPrefs two(true);
      c.first(one);
      c.second(two);
      TPrefs& early = firstSavesFirst ? one : two;
      TPrefs& late = firstSavesFirst ? two : one;
      ASSERT_TRUE(early.Save());
      ASSERT_TRUE(late.Save());
      EXPECT_EQ(OnDisk(), c.expected);
      // The later store holds what the file holds; the earlier one finds it at its next save.
      EXPECT_EQ(PlayersOf(late), c.expected);
      // This store has no changes of its own left, so its save only takes over what the other one
      // wrote.
      ASSERT_TRUE(early.Save());
      EXPECT_EQ(PlayersOf(early), c.expected);
      EXPECT_EQ(OnDisk(), c.expected);
    }
  }
}

// Neither store set "volume", so it must come through both saves unchanged although each store
// holds a whole shared block in memory.
TEST_F(SharedPrefsTest, SettingsOfTheSharedBlockMergeByKey) {
  TPrefs one(true);
  TPrefs two(true);
  one.SetString("music", "3");
  two.SetString("fullscreen", "0");
  ASSERT_TRUE(one.Save());
  ASSERT_TRUE(two.Save());
  TPrefs after(false);
  EXPECT_STREQ(after.GetString("music", "").CStr(), "3");
  EXPECT_STREQ(after.GetString("fullscreen", "").CStr(), "0");
  EXPECT_STREQ(after.GetString("volume", "").CStr(), "50");
}

TEST_F(SharedPrefsTest, APairSetInBothTakesTheLaterSaveAndIsLogged) {
  for (bool firstSavesFirst : {true, false}) {
    SCOPED_TRACE(firstSavesFirst ? "first saves first" : "second saves first");
    Reset();
    TPrefs one(true);
    TPrefs two(true);
    SetLevel(one, "Bob", "4");
    SetLevel(two, "Bob", "9");
    one.SetString("volume", "10");
    two.SetString("volume", "20");
    ASSERT_TRUE((firstSavesFirst ? one : two).Save());
    ASSERT_TRUE((firstSavesFirst ? two : one).Save());
    TPrefs after(false);
    // The store that saves second wins, whatever the order of the SetString calls: "9" and "20"
    // come from the second store, "4" and "10" from the first.
    EXPECT_STREQ(after.GetString("level", "", UserNamed(after, "Bob")).CStr(), firstSavesFirst ? "9" : "4");
    EXPECT_STREQ(after.GetString("volume", "").CStr(), firstSavesFirst ? "20" : "10");
    // The message counts players from 0, so player 1 is Bob.
    EXPECT_NE(LogText().find("\"level\" of player 1 was changed by another instance too; this save's value is kept"),
              std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("\"volume\" of the shared block was changed by another instance too"), std::string::npos);
  }
}

// A player removed in one store and changed in the other is kept whole, never a part of it.
TEST_F(SharedPrefsTest, APlayerRemovedInOneAndChangedInTheOtherIsKeptWhole) {
  for (bool removerSavesFirst : {true, false}) {
    SCOPED_TRACE(removerSavesFirst ? "the remover saves first" : "the changer saves first");
    Reset();
    TPrefs remover(true);
    TPrefs changer(true);
    Remove(remover, "Bob");
    AddPlayer(remover, "Dee");
    // Only "gallery" is recorded as changed. If the remover saves first, Bob's block is gone from
    // the file, and writing just the changed pair would bring him back without name and level.
    changer.SetString("gallery", "pictures", UserNamed(changer, "Bob"));
    ASSERT_TRUE((removerSavesFirst ? remover : changer).Save());
    ASSERT_TRUE((removerSavesFirst ? changer : remover).Save());
    Players players = OnDisk();
    ASSERT_EQ(players.count("Bob"), 1u);
    EXPECT_EQ(players["Bob"], (std::map<std::string, std::string>{{"name", "Bob"}, {"level", "1"}, {"gallery", "pictures"}}));
    EXPECT_EQ(players.size(), 4u);
    EXPECT_NE(LogText().find(removerSavesFirst ? "was removed by another instance but is changed here; it is kept whole"
                                               : "was removed here but changed by another instance since; it is kept"),
              std::string::npos)
        << LogText();
    // One more save each lets both stores settle, the remover taking Bob back. They are compared
    // by name, not by index.
    ASSERT_TRUE(remover.Save());
    ASSERT_TRUE(changer.Save());
    EXPECT_EQ(PlayersOf(remover), players);
    EXPECT_EQ(PlayersOf(changer), players);
  }
}

TEST_F(SharedPrefsTest, AnUnchangedPlayerRemovedElsewhereGoesFromBoth) {
  TPrefs remover(true);
  TPrefs other(true);
  Remove(remover, "Ann");
  ASSERT_TRUE(remover.Save());
  // The other store still has Ann in memory when it saves. Since it did not touch her, its old
  // copy must not put her back into the file.
  other.SetString("volume", "20");
  ASSERT_TRUE(other.Save());
  EXPECT_EQ(OnDisk().count("Ann"), 0u);
  EXPECT_EQ(UserNamed(other, "Ann"), -1);
  EXPECT_EQ(other.GetUserCount(), 2);
}

// The current player is a user index: it names the same player after blocks moved, in the
// store and in the file, and its player is not removed under it.
TEST_F(SharedPrefsTest, TheCurrentPlayerFollowsItsBlock) {
  TPrefs one(true);
  TPrefs two(true);
  one.SetUserIndexKey("curuser");
  two.SetUserIndexKey("curuser");
  // Cy is user 2 at this point, and the file names him as the current player.
  two.SetInt("curuser", UserNamed(two, "Cy"));
  ASSERT_TRUE(two.Save());
  Remove(one, "Ann");
  // With Ann removed Bob is user 0 and Cy user 1 in this store. This choice replaces the 2 in the
  // file with 0.
  one.SetInt("curuser", UserNamed(one, "Bob"));
  ASSERT_TRUE(one.Save());
  // The file names Bob (the later choice) at his new index.
  EXPECT_EQ(one.GetInt("curuser", -1), 0);
  // The merge brings Ann's removal to this store and moves Cy from 2 to 1, so its "curuser"
  // becomes 1 in memory. The file keeps 0, because this store has not set the key since its last
  // save.
  SetLevel(two, "Cy", "3");
  ASSERT_TRUE(two.Save());
  EXPECT_STREQ(two.GetString("name", "", two.GetInt("curuser", -1)).CStr(), "Cy");
  TPrefs after(false);
  EXPECT_STREQ(after.GetString("name", "", after.GetInt("curuser", -1)).CStr(), "Bob");

  // Cy, in use in two, is removed in one (which has seen two's change): two keeps it.
  ASSERT_TRUE(one.Save());
  // The save just before took over Cy's new level, so his removal here does not conflict with a
  // change. What keeps him is only that the other store uses him as its current player.
  Remove(one, "Cy");
  ASSERT_TRUE(one.Save());
  ASSERT_TRUE(two.Save());
  EXPECT_EQ(OnDisk().count("Cy"), 1u);
  EXPECT_STREQ(two.GetString("name", "", two.GetInt("curuser", -1)).CStr(), "Cy");
  EXPECT_NE(LogText().find("was removed by another instance but is in use here; it is kept whole"), std::string::npos);
}

// Files written before blocks had ids: each store numbers them alike.
TEST_F(SharedPrefsTest, StoresOfAFileWithoutBlockIdsAgreeOnItsPlayers) {
  // Without stored ids the block index serves as the id: Ann 1, Bob 2, Cy 3 in both stores. Dee's
  // new id has its top bit set and so cannot equal one of these.
  Put("user/prefs.dat", Ikey("unknown") + Ikey("unknown") + User(0) + Kvpr("volume", "50") + User(1) +
                            Kvpr("name", "Ann") + User(2) + Kvpr("name", "Bob") + User(3) + Kvpr("name", "Cy"));
  TPrefs one(true);
  TPrefs two(true);
  Remove(one, "Ann");
  two.SetString("level", "6", UserNamed(two, "Cy"));
  two.SetString("name", "Dee", two.GetUserCount());
  ASSERT_TRUE(one.Save());
  ASSERT_TRUE(two.Save());
  Players players = OnDisk();
  EXPECT_EQ(players.size(), 3u);
  EXPECT_EQ(players.count("Ann"), 0u);
  EXPECT_EQ(players["Cy"]["level"], "6");
  EXPECT_EQ(players.count("Dee"), 1u);
}

// Two processes add players to one file at the same time, each saving at once: none is lost.
TEST_F(SharedPrefsTest, TwoProcessesSavingTogetherLoseNoPlayer) {
  constexpr int kProcesses = 2;
  constexpr int kPlayersEach = 25;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      TPrefs prefs(true);  // both start from the same file
      char c;
      // read returns 0 only when the writing ends are closed in all processes, which is why each
      // child closes its own first. Nothing is ever sent through the pipe.
      if (::read(go[0], &c, 1) != 0) _exit(3);  // released together when the pipe closes
      for (int i = 0; i < kPlayersEach; ++i) {
        // Asked anew in each round, since every save can bring in players of the other process and
        // move the free index.
        int user = prefs.GetUserCount();
        // Set without saving; the next call writes level and name in one save, so the other
        // process does not find a player without a name.
        prefs.SetString("level", str::Format("%d", i), user);
        prefs.SetString("name", str::Format("p%d-%d", p, i), user, true);
        // At i = 4, 9, 14, 19 and 24 the player added one round earlier is removed. The removal
        // waits for the next save; the last one is written by the Save below, as _exit runs no
        // destructor.
        if (i % 5 == 4) prefs.RemoveUser(UserNamed(prefs, str::Format("p%d-%d", p, i - 1).CStr()));
      }
      _exit(prefs.Save() ? 0 : 2);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Players players = OnDisk();
  // Each process adds 25 players and removes 5, so 3 + 2 * 20 = 43 remain.
  EXPECT_EQ(players.size(), 3u + kProcesses * (kPlayersEach - kPlayersEach / 5));
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kPlayersEach; ++i) {
      std::string name = str::Format("p%d-%d", p, i).CStr();
      bool removed = i % 5 == 3;
      EXPECT_EQ(players.count(name), removed ? 0u : 1u) << name;
      if (!removed) {
        // The level repeats the number in the name, so a pair written to another player's block
        // after indexes moved would show here.
        EXPECT_EQ(players[name]["level"], std::to_string(i)) << name;
      }
    }
  }
  for (const char* name : {"Ann", "Bob", "Cy"}) EXPECT_EQ(players.count(name), 1u) << name;
}

}  // namespace
