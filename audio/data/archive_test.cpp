/*
 * Builds small archives in a fresh temporary folder, opens them directly or through the
 * process-wide registry, and compares the bytes, ids and messages that come back. The fixture
 * captures messages, so a test can check the exact texts or that there were none. The registry is
 * static state that outlives a test, so teardown shuts it down before the next test starts.
 * Several tests fill an out parameter with a wrong value first, which proves that the call wrote
 * it.
 */
#include "audio/data/archive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "audio/data/fifo_test_util.h"
#include "audio/data/message.h"
#include "audio/pack/ogg_fixture.h"
#include "audio/pack/vsk_writer.h"
#include "tests/harness/test_env.h"

namespace Torv {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads block by block until a read gives less than a full block. Ten bytes come as 7 and 3; a
// length that is a multiple of the block needs one more read that gives 0.
std::string ReadAll(cIReader* r, uint32_t block = 7) {
  std::string out;
  std::vector<char> buf(block);
  uint32_t n = 0;
  do {
    r->Read(buf.data(), block, &n);
    out.append(buf.data(), n);
  } while (n == block);
  return out;
}

// Overwrites one word in host byte order, which matches the archive layout on a little-endian
// machine. The caller keeps at + 4 within the buffer.
void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

class ArchiveTest : public ::testing::Test {
 protected:
  // The trailing "/" lets tests append names directly and compare the folder with GetDataFolder.
  void SetUp() override { dir = tbtest::MakeTempDir("vsk") + "/"; }
  // Runs before the fixture's members are destroyed, so the capture is still installed while the
  // archives close.
  void TearDown() override { cPersist::Shutdown(); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + name;
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
  }
  std::string dir;
  // Installed when the fixture is constructed, so messages from any step of a test land here
  // instead of on stderr.
  cMessageCapture capture;
};

TEST_F(ArchiveTest, MembersAreFoundByIdAndReadClamped) {
  std::string path = Write("Music.VSK", BuildVsk({{"Project.xml", Bytes("<Project/>")},
                                                  {"click.ogg", Bytes("0123456789")}}));
  cVskFile vsk(path.c_str());
  EXPECT_FALSE(vsk.IsCorrupt());
  EXPECT_EQ(vsk.GetEntryCount(), 2u);
  cIReader* raw = nullptr;
  ASSERT_EQ(vsk.OpenReader(NameId("click.ogg"), &raw), kOk);
  std::unique_ptr<cIReader> r(raw);
  r->Open();
  EXPECT_EQ(ReadAll(r.get()), "0123456789");
  char buf[32];
  // Starts at 9 so that the 0 below must come from Read.
  uint32_t n = 9;
  r->Read(buf, sizeof buf, &n);  // at the end
  EXPECT_EQ(n, 0u);
  // Another interface of the object that r owns, so it is not deleted separately.
  auto* seek = SeekFace(r.get());
  ASSERT_NE(seek, nullptr);
  int32_t at = 0;
  seek->Seek(6, &at);
  r->Read(buf, 100, &n);  // more than remains
  EXPECT_EQ(std::string(buf, n), "6789");
  seek->Seek(1000, &at);
  EXPECT_EQ(at, 10);
  seek->Seek(-1, &at);
  EXPECT_EQ(at, 10);
  int32_t len = 0;
  seek->GetLength(&len);
  EXPECT_EQ(len, 10);
  // Two readers share the archive position: each read seeks first.
  cIReader* raw2 = nullptr;
  ASSERT_EQ(vsk.OpenReader(NameId("Project.xml"), &raw2), kOk);
  std::unique_ptr<cIReader> p(raw2);
  // r stands at 2 and p at 0. If the reads did not restore their own positions, r would go on
  // after p's three bytes instead of giving "234".
  seek->Seek(2, nullptr);
  p->Read(buf, 3, &n);
  r->Read(buf + 3, 3, &n);
  EXPECT_EQ(std::string(buf, 6), "<Pr234");
  EXPECT_EQ(vsk.OpenReader(NameId("missing.ogg"), &raw), kNotFound);
  // raw still held the Project.xml reader, so null shows that a failed lookup clears the pointer.
  // That reader is owned by p and is not lost.
  EXPECT_EQ(raw, nullptr);
  uint32_t end = 0;
  vsk.GetSize(&end);
  // Header of 32 bytes, two table entries of 16 bytes, and two members of 10 bytes: 84 in all,
  // with no padding.
  EXPECT_EQ(end, 32u + 32u + 20u);
  // The archive has no side file here, and that must not cause a message.
  EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ArchiveTest, DuplicateIdFindsTheLaterEntry) {
  std::string path = Write("Dup.VSK", BuildVsk({{"a", Bytes("first")}, {"b", Bytes("other")},
                                                {"a", Bytes("second")}}));
  cVskFile vsk(path.c_str());
  cIReader* raw = nullptr;
  ASSERT_EQ(vsk.OpenReader(NameId("a"), &raw), kOk);
  std::unique_ptr<cIReader> r(raw);
  EXPECT_EQ(ReadAll(r.get()), "second");
}

TEST_F(ArchiveTest, EmptyArchiveFindsNothing) {
  std::string path = Write("Empty.VSK", BuildVsk({}));
  cVskFile vsk(path.c_str());
  EXPECT_FALSE(vsk.IsCorrupt());
  EXPECT_EQ(vsk.GetEntryCount(), 0u);
  cIReader* raw = nullptr;
  // Id 0 must not match by accident, for example through zeroed memory, when the table is empty.
  EXPECT_EQ(vsk.OpenReader(0, &raw), kNotFound);
  EXPECT_EQ(vsk.OpenReader(NameId("x"), &raw), kNotFound);
  uint32_t end = 0;
  vsk.GetSize(&end);
  EXPECT_EQ(end, 32u);  // the file size
}

TEST_F(ArchiveTest, CorruptTablesAreRejected) {
  // 72 bytes: header 32, table 32, data 8. The entry of a starts at 32 and that of b at 48; within
  // an entry the size is at +8 and the offset at +12.
  std::vector<uint8_t> good = BuildVsk({{"a", Bytes("aaaa")}, {"b", Bytes("bbbb")}});
  std::vector<uint8_t> truncatedTable = good;
  // A table of 40 entries would end at 32 + 640 = 672, far past the 72 bytes.
  PutWord(truncatedTable, 12, 40);  // 40 entries claimed, 2 present
  std::vector<uint8_t> pastEnd = good;
  // Offset 70 plus size 4 gives 74, two bytes past the end.
  PutWord(pastEnd, 32 + 16 + 12, uint32_t(good.size()) - 2);  // offset of b: runs past the end
  std::vector<uint8_t> hugeSize = good;
  // With the data of a at 64, the 32-bit sum is 48, which would look as if it fits.
  PutWord(hugeSize, 32 + 8, 0xFFFFFFF0u);  // offset + size wraps in 32 bits
  std::vector<uint8_t> hugeCount = good;
  // This count times 16 is exactly 2^32, so a 32-bit table size would become 0 and pass a simple
  // check.
  PutWord(hugeCount, 12, 0x10000000u);
  // Long enough to hold the count at byte 12, but not the whole 32-byte header.
  std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 20);
  // The table is intact, but the last member now ends one byte past the file.
  std::vector<uint8_t> cutData(good.begin(), good.end() - 1);
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
  } cases[] = {{"table.VSK", truncatedTable}, {"past.VSK", pastEnd},    {"wrap.VSK", hugeSize},
               {"count.VSK", hugeCount},      {"short.VSK", shortHeader}, {"cut.VSK", cutData}};
  for (const auto& c : cases) {
    // The comparison below expects exactly one message, so those of the previous case must go. It
    // also shows that the direct open reports corruption only through IsCorrupt, while OpenArchive
    // shows the message.
    capture.Clear();
    std::string path = Write(c.name, c.bytes);
    {
      cVskFile vsk(path.c_str());
      EXPECT_TRUE(vsk.IsCorrupt()) << c.name;
      EXPECT_EQ(vsk.GetEntryCount(), 0u) << c.name;
    }
    EXPECT_EQ(cPersist::OpenArchive(path.c_str()), -1) << c.name;
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"Error: VSK File appears to be corrupt:\n" + path})
        << c.name;
  }
  EXPECT_TRUE(cPersist::Archives().empty());
}

TEST_F(ArchiveTest, OpenAndMappingFailuresKeepAnEmptyArchive) {
  std::string missing = dir + "missing.VSK";
  // A file that cannot be opened still counts as success and stays registered; -1 is kept for
  // corrupt tables.
  EXPECT_EQ(cPersist::OpenArchive(missing.c_str()), kOk);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"VESK: Failed to open VSK file. Error 2\n"});
  capture.Clear();
  // A file of zero bytes opens, but a mapping of length 0 fails, which reaches the second message.
  std::string empty = Write("zero.VSK", {});
  EXPECT_EQ(cPersist::OpenArchive(empty.c_str()), kOk);
  EXPECT_TRUE(capture.Contains("VESK: Failed to create file mapping for VSK file. Error"));
  ASSERT_EQ(cPersist::Archives().size(), 2u);
  cIReader* r = nullptr;
  EXPECT_EQ(cPersist::OpenArchiveMember(tVariant("anything"), &r), kNotFound);
  char buf[4];
  uint32_t n = 1;
  // Index 1 is the zero-byte file. Reading without a mapping must give 0 bytes and set n.
  cPersist::Archives()[1]->Read(buf, 4, &n);
  EXPECT_EQ(n, 0u);
}

TEST_F(ArchiveTest, DataFolderOpensEveryVskInSortedOrder) {
  // Written out of order and with mixed case, so neither creation order nor a case-sensitive
  // pattern would pass. Byte-wise, "A" sorts before "b", and "b.vsk" before "broken.VSK".
  Write("b.vsk", BuildVsk({{"shared", Bytes("from b")}, {"only-b", Bytes("b!")}}));
  Write("A.VSK", BuildVsk({{"shared", Bytes("from A")}}));
  Write("c.Vsk", BuildVsk({{"shared", Bytes("from c")}}));
  Write("notes.txt", Bytes("not an archive"));
  Write("broken.VSK", Bytes("tiny"));
  cPersist::Init(dir.substr(0, dir.size() - 1).c_str());  // "/" is appended
  EXPECT_EQ(cPersist::GetDataFolder(), dir);
  ASSERT_EQ(cPersist::Archives().size(), 3u);  // broken one skipped
  EXPECT_TRUE(capture.Contains("Error: VSK File appears to be corrupt:\n" + dir + "broken.VSK"));
  EXPECT_EQ(cPersist::Archives()[0]->GetPath(), dir + "A.VSK");
  EXPECT_EQ(cPersist::Archives()[1]->GetPath(), dir + "b.vsk");
  EXPECT_EQ(cPersist::Archives()[2]->GetPath(), dir + "c.Vsk");
  cIReader* raw = nullptr;
  ASSERT_EQ(cPersist::OpenResource(tVariant("shared"), &raw), kOk);
  std::unique_ptr<cIReader> r(raw);
  // Three archives hold this name and the first in order wins, unlike duplicates inside one
  // archive, where the later entry wins.
  EXPECT_EQ(ReadAll(r.get()), "from A");
  // An integer variant is taken as the id itself, not hashed as a name.
  ASSERT_EQ(cPersist::OpenArchiveMember(tVariant(int32_t(NameId("only-b"))), &raw), kOk);
  r.reset(raw);
  EXPECT_EQ(ReadAll(r.get()), "b!");
  cPersist::SetDataFolder(nullptr);
  EXPECT_TRUE(cPersist::Archives().empty());
  EXPECT_EQ(cPersist::GetDataFolder(), "");
}

TEST_F(ArchiveTest, ArchiveListAndProjectMemberNames) {
  Write("Music.VSK", BuildVsk({}));
  Write("sfx.vsk", BuildVsk({}));
  // Has ".VSK" in the middle but does not end in it, so the list must leave it out.
  Write("Music.VSK.symboltable.xml", Bytes("<x/>"));
  EXPECT_EQ(ListArchiveNames(dir), (std::vector<cString>{"Music.VSK", "sfx.vsk"}));
  EXPECT_EQ(ListArchiveNames(dir + "none/"), std::vector<cString>{});
  EXPECT_EQ(ProjectMemberName("Music.VSK"), "Music.xml");
  EXPECT_EQ(ProjectMemberName("a.b.VSK"), "a.b.xml");
  EXPECT_EQ(ProjectMemberName("NoDot"), "NoDot.xml");
}

TEST_F(ArchiveTest, BackslashFolderGetsNoSlash) {
  // The folder need not exist: it is stored as given and simply yields no archives.
  cPersist::SetDataFolder("C:\\Game\\Audio\\");
  EXPECT_EQ(cPersist::GetDataFolder(), "C:\\Game\\Audio\\");
}

TEST_F(ArchiveTest, LooseFileFallbackStaysInsideTheDataFolder) {
  ASSERT_TRUE(tbtest::WriteFile(dir + "Sounds/Click.ogg", "loose bytes"));
  // This file really exists beside the data folder, so the refusals below come from the name and
  // not from a missing file.
  ASSERT_TRUE(tbtest::WriteFile(dir + "../outside.ogg", "secret"));
  cPersist::Init(dir.c_str());
  struct Case {
    const char* name;
    int32_t result;
    const char* content;  // null: reader exists but cannot open
  } cases[] = {
      {"Sounds/Click.ogg", kOk, "loose bytes"},
      {"Sounds\\Click.ogg", kOk, "loose bytes"},
      {"./Sounds//Click.ogg", kOk, "loose bytes"},
      {"SOUNDS\\click.OGG", kOk, "loose bytes"},  // case-blind data
      {"Sounds/Missing.ogg", kOk, nullptr},       // fails only at Open
      {"../outside.ogg", kNotFound, nullptr},
      {"Sounds\\..\\..\\outside.ogg", kNotFound, nullptr},
      {"/etc/passwd", kNotFound, nullptr},
      {"\\etc\\passwd", kNotFound, nullptr},
      {"C:\\Windows\\win.ini", kNotFound, nullptr},
      {"", kNotFound, nullptr},
  };
  for (const auto& c : cases) {
    // A non-null marker: refused names must reset it to null, also because r takes over whatever
    // is left in raw.
    cIReader* raw = reinterpret_cast<cIReader*>(1);
    EXPECT_EQ(cPersist::OpenResource(tVariant(c.name), &raw), c.result) << c.name;
    std::unique_ptr<cIReader> r(raw);
    if (c.result != kOk) {
      EXPECT_EQ(raw, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(raw, nullptr);
    if (c.content) {
      ASSERT_EQ(r->Open(), kOk) << c.name;
      EXPECT_EQ(ReadAll(r.get()), c.content) << c.name;
    } else {
      EXPECT_EQ(r->Open(), kNotFound) << c.name;
    }
  }
}

TEST_F(ArchiveTest, FifosAreNotOpenedAsArchivesSideFilesOrLooseFiles) {
  std::string path = Write("Music.VSK", BuildVsk({{"x", Bytes("y")}}));
  const std::string pipe = dir + "Pipe.VSK", side = path + ".symboltable.xml",
                    loose = dir + "loose.ogg";
  for (const std::string& f : {pipe, side, loose}) ASSERT_TRUE(vesktest::MakeFifo(f)) << f;
  // Stays -1 if no reader is made, which fails the last check.
  int32_t opened = -1;
  // Opening a FIFO for reading normally waits for a writer. The helper joins its thread before it
  // returns, so opened can be read afterwards.
  vesktest::RunWithoutBlockingOn({pipe, side, loose}, [&] {
    cPersist::Init(dir.c_str());
    cIReader* raw = nullptr;
    if (cPersist::OpenResource(tVariant("loose.ogg"), &raw) == kOk && raw) {
      opened = raw->Open();
      delete raw;
    }
  });
  // Only the FIFO posing as an archive is reported, with 22 (EINVAL); the side file and the loose
  // file fail silently.
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"VESK: Failed to open VSK file. Error 22\n"});
  ASSERT_EQ(cPersist::Archives().size(), 2u);
  EXPECT_EQ(cPersist::Archives()[0]->GetPath(), path);
  EXPECT_EQ(cPersist::Archives()[0]->Symbols().Size(), 0u);
  EXPECT_EQ(cPersist::Archives()[1]->GetEntryCount(), 0u);
  EXPECT_EQ(opened, kNotFound);
}

TEST_F(ArchiveTest, SideFileGivesStringProperties) {
  std::string path = Write("Music.VSK", BuildVsk({{"x", Bytes("y")}}));
  ASSERT_TRUE(tbtest::WriteFile(path + ".symboltable.xml",
                                "<SymbolTable><Property><Key>Title</Key><Value>Hello</Value>"
                                "</Property><Property><Key>0x10</Key><Value>Sixteen</Value>"
                                "</Property></SymbolTable>"));
  cVskFile vsk(path.c_str());
  EXPECT_EQ(vsk.Symbols().Find(NameId("Title")).GetString(), "Hello");
  // The key "0x10" is read as the number 16, while "Title" is found by its name id.
  EXPECT_EQ(vsk.Symbols().Find(16).GetString(), "Sixteen");
  cVskFile other(Write("Other.VSK", BuildVsk({})).c_str());
  EXPECT_EQ(other.Symbols().Size(), 0u);
}

TEST_F(ArchiveTest, OggMemberDecodes) {
  std::string path = Write("Sfx.VSK", BuildVsk({{"Project.xml", Bytes("<Project/>")},
                                                {"tone.ogg", EncodeOggSine(2, 44100, 44100)}}));
  cPersist::OpenArchive(path.c_str());
  cIReader* raw = nullptr;
  ASSERT_EQ(cPersist::OpenResource(tVariant("tone.ogg"), &raw), kOk);
  std::unique_ptr<cIReader> file(raw);
  // Declared after file, so it is destroyed first, while the reader it uses still exists.
  cOggReader ogg(file.get(), false);
  int32_t frames = 0;
  ogg.GetLengthInFrames(&frames);
  EXPECT_EQ(frames, 44100);
  EXPECT_EQ(capture.Count(), 0u);
}

}  // namespace
}  // namespace Torv
