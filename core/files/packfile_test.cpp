// Packed asset files: mounting order, lookups, and damaged packs.
#include "core/files/packfile.h"

#include <string>
#include <vector>

#include "core/files/file_test_fixture.h"

namespace {

// PutPack writes well-formed packs through the real builder, while U32 and Entry spell out raw
// index bytes, so a test can claim counts, offsets and sizes that the builder would not produce.
class PackTest : public FileLayerTest {
 protected:
  // A failed ASSERT_TRUE leaves just this helper: the pack is then not written, and the calling
  // test runs on without it.
  void PutPack(const std::string& relative, const std::vector<TPackEntry>& entries) {
    std::string image;
    ASSERT_TRUE(BuildPackImage(entries, image));
    Put(relative, image);
  }
  // Low byte first, as the pack format wants: 0x80000000 becomes 00 00 00 80.
  static std::string U32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  }
  // Offset and size go in unchecked. The name length takes one byte, so a name here must not
  // exceed 255 bytes.
  static std::string Entry(const std::string& name, uint32_t offset, uint32_t size) {
    return std::string(1, static_cast<char>(name.size())) + name + U32(offset) + U32(size);
  }
};

// b.vnp is written before a.vnp, so the slot order checked here can come from the names and not
// from the order of creation.
TEST_F(PackTest, PacksMountInNameOrderAndTheLaterOneWins) {
  PutPack("assets/b.vnp", {{"shared.txt", "from b"}, {"only-b.txt", "b"}});
  PutPack("assets/a.vnp", {{"shared.txt", "from a"}, {"only-a.txt", "a"}});
  PutPack("assets/readme.vnp.txt", {{"extra.txt", "extra"}});
  Put("assets/notes.txt", "notes");
  IndexAssetFolders();

  ASSERT_EQ(PackTable().size(), 3u);
  EXPECT_STREQ(PackTable()[0].GetPath().CStr(), "::assets/a.vnp");
  EXPECT_STREQ(PackTable()[1].GetPath().CStr(), "::assets/b.vnp");
  EXPECT_STREQ(PackTable()[2].GetPath().CStr(), "::assets/readme.vnp.txt");
  EXPECT_EQ(ReadEngineFile("shared.txt"), "from b");
  EXPECT_EQ(ReadEngineFile("only-a.txt"), "a");
  EXPECT_EQ(ReadEngineFile("extra.txt"), "extra");
  EXPECT_EQ(ReadEngineFile("notes.txt"), "notes");
  // The leading @ shows that the index points into a pack and not at a loose file.
  EXPECT_EQ(AssetIndex()["only-a.txt"].At(0), '@');
}

TEST_F(PackTest, EntryNamesAreLowerCasedAndUseSlashes) {
  PutPack("assets/data.vnp", {{"Images/Logo.PNG", "png"}, {"Sounds\\Click.OGG", "ogg"}});
  IndexAssetFolders();
  EXPECT_EQ(ReadEngineFile("images/logo.png"), "png");
  EXPECT_EQ(ReadEngineFile("IMAGES/LOGO.png"), "png");
  EXPECT_EQ(ReadEngineFile("sounds/click.ogg"), "ogg");
}

TEST_F(PackTest, EntriesNamingFilesOutsideTheAssetFolderAreRefused) {
  Put("user/prefs.dat", "the user's own");
  PutPack("assets/data.vnp", {{"user:prefs.dat", "shadow"},
                              {"COMMON:display.xml", "shadow"},
                              {"desktop:x.txt", "shadow"},
                              {"::etc/passwd", "shadow"},
                              {"../outside.txt", "shadow"},
                              {"images/../../up.txt", "shadow"},
                              {"/abs/file.txt", "shadow"},
                              {"\\abs\\back.txt", "shadow"},
                              {"user:\nFake log line", "shadow"},
                              {"images/ok..png", "kept"}});
  IndexAssetFolders();
  // The keys are spelled as they would stand in the index, in lower case and with forward slashes,
  // since a search for the packed spelling would miss an entry that got through.
  for (const char* key : {"user:prefs.dat", "common:display.xml", "desktop:x.txt", "::etc/passwd",
                          "../outside.txt", "images/../../up.txt", "/abs/file.txt",
                          "/abs/back.txt"}) {
    // A key may be present for another reason, so the test fails just when its value starts with
    // @, that is, when it leads into the pack.
    auto it = AssetIndex().find(str(key));
    EXPECT_TRUE(it == AssetIndex().end() || it->second.At(0) != '@') << key;
  }
  EXPECT_EQ(ReadEngineFile("images/ok..png"), "kept");
  // The user's file is still the one read, and saves to it still work.
  EXPECT_EQ(ReadEngineFile("user:prefs.dat"), "the user's own");
  EXPECT_TRUE(SaveFileAtomic("user:prefs.dat", "saved", 5));
  EXPECT_EQ(Get("user/prefs.dat"), "saved");
  // Refusals are logged, with unprintable bytes escaped: no forged line enters the log.
  std::string log = LogText();
  EXPECT_NE(log.find("entry \"user:prefs.dat\" carries a folder prefix, refused"), std::string::npos)
      << log;
  EXPECT_NE(log.find("entry \"../outside.txt\" leaves the asset folder, refused"), std::string::npos);
  EXPECT_NE(log.find("entry \"/abs/file.txt\" is an absolute path, refused"), std::string::npos);
  EXPECT_NE(log.find("user:\\x0afake log line"), std::string::npos) << log;
  EXPECT_EQ(log.find("\nfake log line"), std::string::npos) << log;
}

TEST_F(PackTest, LooseFilesOfTheSameFolderOverridePackEntries) {
  PutPack("assets/data.vnp", {{"a.txt", "packed"}});
  Put("assets/a.txt", "loose");
  IndexAssetFolders();
  EXPECT_EQ(ReadEngineFile("a.txt"), "loose");
}

TEST_F(PackTest, EmptyPacksAndEmptyEntries) {
  PutPack("assets/none.vnp", {});
  PutPack("assets/one.vnp", {{"empty.bin", ""}, {"next.bin", "n"}});
  IndexAssetFolders();
  // A pack with no entries still takes a slot.
  EXPECT_EQ(PackTable().size(), 2u);
  TFile f;
  ASSERT_TRUE(f.Open("empty.bin", kFileReadBinary));
  EXPECT_EQ(f.Length(), 0);
  EXPECT_FALSE(f.Eof());  // a flat file reports its end only after a read hit it
  char c;
  EXPECT_EQ(f.Read(&c, 1), 0);
  EXPECT_TRUE(f.Eof());
}

TEST_F(PackTest, FlatFileReadsSeeksAndTextMode) {
  PutPack("assets/data.vnp", {{"t.txt", "ab\r\ncd"}});
  IndexAssetFolders();
  TFile f;
  ASSERT_TRUE(f.Open("t.txt", kFileReadText));
  char buf[16];
  // The six stored bytes come back as five because text mode drops the carriage return; asking for
  // 16 runs into the end, which sets Eof.
  EXPECT_EQ(f.Read(buf, 16), 5);
  EXPECT_EQ(std::string(buf, 5), "ab\ncd");
  EXPECT_TRUE(f.Eof());
  f.Seek(1, kSeekStart);
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(f.GetChar(), 'b');
  // A seek past the end stops at the raw size of 6, not at the 5 characters text mode delivers.
  f.Seek(99, kSeekStart);
  EXPECT_EQ(f.Tell(), 6);
  f.UngetChar();
  EXPECT_EQ(f.Tell(), 5);
  EXPECT_FALSE(f.Eof());
  // A flat file accepts a write mode; writes do nothing.
  TFlatFileMap direct;
  ASSERT_TRUE(direct.Open(AssetIndex()["t.txt"], kFileWriteBinary));
  EXPECT_EQ(direct.Write("zz", 2), 0);
}

TEST_F(PackTest, MountingTheSamePathAgainReusesItsSlot) {
  PutPack("assets/data.vnp", {{"x.txt", "one"}});
  MountPackFile(AssetIndex(), "::assets/data.vnp");
  PutPack("assets/data.vnp", {{"y.txt", "two"}});
  MountPackFile(AssetIndex(), "::assets/data.vnp");
  EXPECT_EQ(PackTable().size(), 1u);
  EXPECT_EQ(ReadEngineFile("y.txt"), "two");
  // The old entry still names the slot, but its range is checked against the new mapping.
  PutPack("assets/data.vnp", {{"z", ""}});
  MountPackFile(AssetIndex(), "::assets/data.vnp");
  // y.txt was at offset 22 (8 header, 1 + 5 name, 8 offset and size) with 3 bytes. The new pack is
  // 18 bytes in all, so that range no longer fits and the open fails.
  EXPECT_EQ(ReadEngineFile("y.txt"), "<closed>");
  EXPECT_NE(LogText().find("outside the pack"), std::string::npos);
}

TEST_F(PackTest, FilesWithoutTheMagicAreSkippedSilently) {
  Put("assets/x.vnp", "NOPE and more bytes");
  Put("assets/y.vnp", "VN");
  IndexAssetFolders();
  EXPECT_TRUE(PackTable().empty());
  EXPECT_EQ(LogText(), "");
}

TEST_F(PackTest, DamagedPacksAreLoggedAndNeverReadOutside) {
  struct Case {
    const char* what;
    std::string image;
    std::vector<const char*> readable;
    const char* logged;
  };
  const std::string body = "HELLO";
  // 8 + 14 + 12 = 34, where the five body bytes start; the file ends at 39, so a size of 500 from
  // there runs past it.
  const uint32_t dataAt = 8 + 1 + 5 + 8 + 1 + 3 + 8;  // two entries: "a.txt" and "bad"
  // An offset of 0xFFFFFFF0 plus 1 stays within 32 bits, so it tests the bound itself. In the
  // huge-count case the file is 22 bytes long, and an empty entry at offset 22 sits exactly at the
  // end and is valid. A null log text means no message is required.
  const Case cases[] = {
      {"truncated before the count", "VNPK\x01", {}, "no entry count"},
      {"index cut inside an entry", "VNPK" + U32(2) + Entry("a.txt", 8, 0) + "\x03" "ba",
       {"a.txt"}, "truncated after 1 of 2 entries"},
      {"entry past the end",
       "VNPK" + U32(2) + Entry("a.txt", dataAt, 5) + Entry("bad", dataAt, 500) + body,
       {"a.txt"}, "entry \"bad\""},
      {"offset past the end",
       "VNPK" + U32(2) + Entry("a.txt", dataAt, 5) + Entry("bad", 0xFFFFFFF0u, 1) + body,
       {"a.txt"}, "lies outside the file"},
      {"huge count", "VNPK" + U32(0x7FFFFFFFu) + Entry("a.txt", 22, 0), {"a.txt"},
       "does not fit the file"},
      {"negative count", "VNPK" + U32(0x80000000u) + Entry("a.txt", 22, 0), {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one path and the name a.txt, so index and slots are emptied first; otherwise
    // an entry from the case before could make this one pass.
    ClearAssetIndex();
    ResetPackTableForTesting();
    LogOpen((root_ + "/log").c_str());
    Put("assets/d.vnp", c.image);
    IndexAssetFolders();
    for (const char* name : c.readable) EXPECT_NE(ReadEngineFile(name), "<closed>") << name;
    EXPECT_EQ(AssetIndex().count("bad"), 0u);
    if (c.logged != nullptr) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
  }
}

TEST_F(PackTest, ForgedPackNamesAreRefused) {
  PutPack("assets/data.vnp", {{"a.txt", "abc"}});
  IndexAssetFolders();
  const uint8_t* view = nullptr;
  size_t size = 0;
  ASSERT_TRUE(GetPackSlotView(0, &view, &size));
  // In turn: a slot past the table, a size too large, an offset past the end, no range, no size, a
  // negative slot and a negative offset.
  const char* forged[] = {"@1:0,1", "@0:0,100000", "@0:999999,1", "@0", "@0:5", "@-1:0,1", "@0:-4,2"};
  for (const char* name : forged) {
    TFlatFileMap f;
    EXPECT_FALSE(f.Open(name, kFileReadBinary)) << name;
  }
  TFlatFileMap whole;
  EXPECT_TRUE(whole.Open(PackEntryName(0, 0, static_cast<long>(size)), kFileReadBinary));
}

TEST_F(PackTest, AnUnmappablePackLeavesEntriesThatFailToOpen) {
  PutPack("assets/data.vnp", {{"a.txt", "abc"}});
  IndexAssetFolders();
  // Closing drops the mapping but leaves the slot and the index entries, so the lookup still
  // succeeds and the open is what fails.
  PackTable()[0].Close();
  EXPECT_EQ(ReadEngineFile("a.txt"), "<closed>");
  EXPECT_NE(LogText().find("error reading @0:"), std::string::npos);
}

}  // namespace
