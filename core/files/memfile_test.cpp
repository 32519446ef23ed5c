// Memory files, forged names, folder listing and the special folders.
#include "core/files/memfile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files/file_test_fixture.h"

namespace {

using MemFileTest = FileLayerTest;

// Stops at the first read that returns 0. In text mode that could also be a chunk made up only of
// carriage returns, so the chunk size matters there.
std::string ReadAll(TFile& f, int chunk) {
  std::string out;
  std::vector<char> buf(static_cast<size_t>(chunk));
  int n;
  while ((n = f.Read(buf.data(), chunk)) > 0) out.append(buf.data(), static_cast<size_t>(n));
  return out;
}

TEST_F(MemFileTest, TextModeDropsCarriageReturns) {
  // Four bytes with no terminator, so the explicit length given at registration is what bounds the
  // reads.
  static const char block[] = {'a', '\r', '\n', 'b'};
  AddMemoryFile("crlf.txt", block, 4);
  TFile f;
  ASSERT_TRUE(f.Open("crlf.txt", kFileReadText));
  char out[8] = {0};
  // Four bytes are asked for and consumed, but the '\r' isn't stored, which leaves 3.
  EXPECT_EQ(f.Read(out, 4), 3);
  EXPECT_EQ(std::string(out, 3), "a\nb");
  EXPECT_TRUE(f.Eof());
  TFile binary;
  ASSERT_TRUE(binary.Open("crlf.txt", kFileReadBinary));
  // A chunk of 3 splits the block into reads of 3 and 1 bytes, so a short last read is covered as
  // well. Binary mode must keep the '\r'.
  EXPECT_EQ(ReadAll(binary, 3), std::string(block, 4));
}

TEST_F(MemFileTest, SeeksStayInsideTheBlock) {
  static const char block[] = "0123456789";
  // The array has an eleventh byte, the string's NUL, which is left out of the registered size and
  // must not become readable.
  AddMemoryFile("digits", block, 10);
  TFile f;
  // Registration stores the name in lower case, so opening it in capitals shows that the lookup
  // ignores case.
  ASSERT_TRUE(f.Open("DIGITS", kFileReadBinary));
  struct Step {
    int offset;
    int origin;
    // Each step starts where the previous one ended. After {5, kSeekEnd} has been clamped to 10,
    // -50 from the current position would be -40 and becomes 0. The last step then counts 2 from
    // there.
    int tell;
  } steps[] = {{4, kSeekStart, 4}, {100, kSeekStart, 10}, {-3, kSeekEnd, 7}, {5, kSeekEnd, 10},
               {-50, kSeekCurrent, 0}, {-1, kSeekStart, 0}, {2, kSeekCurrent, 2}};
  for (const Step& s : steps) {
    f.Seek(s.offset, s.origin);
    EXPECT_EQ(f.Tell(), s.tell) << s.offset << "/" << s.origin;
  }
  f.Seek(0, kSeekStart);
  f.UngetChar();  // at 0: stays at 0
  EXPECT_EQ(f.GetChar(), '0');
  // GetChar moved to 1, so this returns to 0 and the same digit is read again.
  f.UngetChar();
  EXPECT_EQ(f.GetChar(), '0');
  f.Seek(0, kSeekEnd);
  char c;
  EXPECT_EQ(f.Read(&c, 1), 0);
}

TEST_F(MemFileTest, EmptyBlockIsAtItsEndAtOnceAndWritesAreRefused) {
  static const char block[1] = {0};
  AddMemoryFile("empty", block, 0);
  TFile f;
  ASSERT_TRUE(f.Open("empty", kFileReadBinary));
  // No read is needed first: position and size are both 0, which TMemoryFile::Eof reports as the
  // end.
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Length(), 0);
  // The memory kind refuses writing modes (and nothing resolves for writing a plain name).
  TMemoryFile direct;
  // This block was registered above with size 0, so the name itself is valid and the refusal comes
  // from the mode alone.
  EXPECT_FALSE(direct.Open(MemoryFileName(block, 0), kFileWriteBinary));
  EXPECT_EQ(direct.Write("x", 1), 0);
}

TEST_F(MemFileTest, RegistrationLowerCasesAndErasesByTheGivenName) {
  static const char block[] = "blob";
  TAssetIndex& index = AssetIndex();
  RegisterMemoryFile(index, "Data/Blob.bin", block, 4);
  ASSERT_EQ(index.count("data/blob.bin"), 1u);
  EXPECT_EQ(index.count("Data/Blob.bin"), 0u);
  // Copied before the entry is erased, so that the registry can still be asked about the block
  // afterwards.
  str memoryName = index["data/blob.bin"];
  EXPECT_TRUE(IsRegisteredMemoryFile(memoryName));
  // A null address means erase, and erasing doesn't lower the case, so this mixed-case name
  // matches nothing.
  RegisterMemoryFile(index, "Data/Blob.bin", nullptr, 0);  // not the stored name
  EXPECT_EQ(index.count("data/blob.bin"), 1u);
  RegisterMemoryFile(index, "data/blob.bin", nullptr, 0);
  EXPECT_EQ(index.count("data/blob.bin"), 0u);
  // The only entry naming the block is gone, so its count fell to 0 and the name can no longer be
  // opened.
  EXPECT_FALSE(IsRegisteredMemoryFile(memoryName));
  // Covers both normalisations at once: backslashes become slashes at registration, and the lookup
  // below uses a different mix of capitals.
  AddMemoryFile("Data\\Sub\\x.bin", block, 4);
  EXPECT_EQ(ReadEngineFile("data/sub/X.bin"), "blob");
}

TEST_F(MemFileTest, ForgedMemoryNamesAreRefused) {
  static const char block[] = "secret";
  // In order: no number at all, a zero address, an address that isn't a number, no comma, and a
  // well-formed name that was never registered. Only the last one gets as far as the registry
  // check in TMemoryFile::Open.
  const char* forged[] = {"&", "&0,4", "&abc,4", "&12345", "&99999,4"};
  for (const char* name : forged) {
    TMemoryFile f;
    EXPECT_FALSE(f.Open(name, kFileReadBinary)) << name;
  }
  // A real address but not registered, and a registered block with a bigger size.
  TMemoryFile f;
  // Must run before the block is registered, since the very same name is accepted two lines
  // further down.
  EXPECT_FALSE(f.Open(MemoryFileName(block, 6), kFileReadBinary));
  AddMemoryFile("secret", block, 6);
  EXPECT_TRUE(f.Open(MemoryFileName(block, 6), kFileReadBinary));
  // The size is part of the registered name, so the right address with a larger size isn't found.
  EXPECT_FALSE(f.Open(MemoryFileName(block, 600), kFileReadBinary));
  EXPECT_NE(LogText().find("Refused memory file"), std::string::npos);
  // A memory name typed as a path never reaches the memory reader.
  EXPECT_TRUE(ResolvePath(MemoryFileName(block, 6), true).IsEmpty());
}

TEST_F(MemFileTest, DirectoryIteratorListsFilesOrFoldersSorted) {
  Put("list/b.txt", "");
  Put("list/a.txt", "");
  Put("list/sub/c.txt", "");
  std::string folder = root_ + "/list";
  std::vector<std::string> files;
  {
    TDirectoryIterator it(folder.c_str());
    str name;
    while (it.Next(name, nullptr)) files.push_back(name.CStr());
  }
  // "sub" is skipped because no folder flag was passed, and c.txt is missing because the iterator
  // doesn't descend into folders.
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt"}));
  std::vector<std::pair<std::string, bool>> all;
  {
    // The trailing slash gives a doubled one when paths are joined inside the iterator, which must
    // not change the result.
    TDirectoryIterator it((folder + "/").c_str());
    str name;
    bool isFolder = false;
    while (it.Next(name, &isFolder)) all.emplace_back(name.CStr(), isFolder);
  }
  EXPECT_EQ(all, (std::vector<std::pair<std::string, bool>>{{"a.txt", false}, {"b.txt", false}, {"sub", true}}));
  // A folder that can't be opened and a null folder both behave like an empty listing.
  TDirectoryIterator missing((root_ + "/nope").c_str());
  str name;
  EXPECT_FALSE(missing.Next(name, nullptr));
  TDirectoryIterator none(nullptr);
  EXPECT_FALSE(none.Next(name, nullptr));
}

TEST_F(MemFileTest, DataFoldersFollowTheXdgFoldersAndThePublisher) {
  std::string data = root_ + "/xdgdata";
  std::string config = root_ + "/xdgconfig";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  char out[1024];
  // Without a publisher setting, GetDataFolder uses its built-in default name.
  ClearSettings();
  ASSERT_EQ(GetDataFolder(false, "Tansy", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), data + "/Vornic/Tansy/");
  EXPECT_TRUE(Exists("xdgdata/Vornic/Tansy"));
  ASSERT_EQ(GetDataFolder(true, "Tansy", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), config + "/Vornic/Tansy/");
  SetSetting(settingnames::kPublisher, "Acme");
  ASSERT_EQ(GetDataFolder(false, "Tansy", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), data + "/Acme/Tansy/");
  // Present but empty differs from absent: no publisher level is made, and the game folder lies
  // directly under the data folder.
  SetSetting(settingnames::kPublisher, "");
  ASSERT_EQ(GetDataFolder(false, "Solo", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), data + "/Solo/");
  EXPECT_EQ(GetDataFolder(false, nullptr, out, sizeof out), -1);
  EXPECT_EQ(GetDataFolder(false, "Tansy", nullptr, 10), -1);
}

TEST_F(MemFileTest, DataFolderTooSmallForTheTerminatorCreatesNothing) {
  std::string data = root_ + "/small";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ClearSettings();
  std::string expected = data + "/Vornic/Game/";
  int sum = static_cast<int>(expected.size());
  // The 8 extra bytes of 'x' lie beyond the length passed in, so a write past the buffer's stated
  // end would show.
  std::vector<char> out(static_cast<size_t>(sum) + 8, 'x');
  // The path has exactly sum characters, so a buffer of sum bytes lacks room only for the
  // terminator. This is the largest length that must still fail.
  EXPECT_EQ(GetDataFolder(false, "Game", out.data(), sum), sum);
  EXPECT_FALSE(Exists("small/Vornic"));
  // The failed call has already written the base folder, and its terminator must fall within the
  // stated length.
  EXPECT_LT(std::find(out.begin(), out.begin() + sum, '\0') - out.begin(), sum);  // terminated
  EXPECT_EQ(out[static_cast<size_t>(sum)], 'x');                                // nothing past it
  // One byte more is enough, and only now are the publisher and game folders created.
  EXPECT_EQ(GetDataFolder(false, "Game", out.data(), sum + 1), 0);
  EXPECT_EQ(std::string(out.data()), expected);
}

// The desktop folder is only read: a start on an account without one makes none (the
// platform then keeps its files in the user folder).
TEST_F(MemFileTest, TheDesktopFolderIsReadAndNeverMade) {
  const std::string home = root_ + "/home";
  ::mkdir(home.c_str(), 0755);
  const char* oldHome = ::getenv("HOME");
  // The environment belongs to the whole process, so the old values are put back at the end. A
  // variable that was unset comes back empty, which the folder helpers treat the same way because
  // it doesn't start with '/'.
  const std::string savedHome = oldHome ? oldHome : "";
  const char* oldConfig = ::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig ? oldConfig : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ + "/cfg").c_str(), 1);
  struct Case {
    const char* what;
    const char* env;       // XDG_DESKTOP_DIR under the root, or null
    const char* userDirs;  // the user-dirs file's text, or null
    const char* made;      // a folder under the root that exists beforehand, or null
    const char* expected;  // the answer under the root, or null for -1
    const char* absent;    // a folder under the root that must still be missing
  };
  // The rows follow the lookup order: the environment, then the user-dirs file, then ~/Desktop,
  // each once with the folder present and once without. In the missing rows the answer is -1;
  // there is no fallback to the next source.
  const Case cases[] = {
      {"the environment's folder", "/Schreibtisch", nullptr, "Schreibtisch", "/Schreibtisch/", nullptr},
      {"the environment's folder, missing", "/Escritorio", nullptr, nullptr, nullptr, "Escritorio"},
      {"the user-dirs folder", nullptr, "# dirs\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "home/Bureau",
       "/home/Bureau/", nullptr},
      {"the user-dirs folder, missing", nullptr, "XDG_DESKTOP_DIR=\"$HOME/Pulpit\"\n", nullptr, nullptr,
       "home/Pulpit"},
      {"~/Desktop", nullptr, nullptr, "home/Desktop", "/home/Desktop/", nullptr},
      {"no ~/Desktop", nullptr, nullptr, nullptr, nullptr, "home/Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::rmdir((home + "/Desktop").c_str());
    ::unlink((root_ + "/cfg/user-dirs.dirs").c_str());
    // Rows without an environment value need the variable removed, or the value from an earlier
    // row would win over the user-dirs file.
    if (c.env) {
      ::setenv("XDG_DESKTOP_DIR", (root_ + c.env).c_str(), 1);
    } else {
      ::unsetenv("XDG_DESKTOP_DIR");
    }
    if (c.userDirs) Put("cfg/user-dirs.dirs", c.userDirs);
    if (c.made) ::mkdir((root_ + "/" + c.made).c_str(), 0755);
    char out[1024] = "unchanged";
    if (c.expected) {
      EXPECT_EQ(GetDesktopFolder(out, sizeof out), 0);
      EXPECT_EQ(std::string(out), root_ + c.expected);
    } else {
      EXPECT_EQ(GetDesktopFolder(out, sizeof out), -1);
    }
    // Asking for the folder must not have created it.
    if (c.absent) EXPECT_FALSE(Exists(c.absent));
  }
  // A buffer too small gets the length needed; none gets -1.
  ::unsetenv("XDG_DESKTOP_DIR");
  ::mkdir((home + "/Desktop").c_str(), 0755);
  char small[4];
  // The answer is the home path plus "/Desktop/", which is 9 characters; the terminator isn't
  // counted.
  EXPECT_EQ(GetDesktopFolder(small, sizeof small), static_cast<int>(home.size() + 9));
  EXPECT_EQ(GetDesktopFolder(nullptr, 10), -1);
  ::setenv("HOME", savedHome.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST_F(MemFileTest, FullPathIsAbsolute) {
  Put("p/q.txt", "");
  EXPECT_EQ(std::string(GetFullPath("p/q.txt").CStr()), root_ + "/p/q.txt");
  // This file doesn't exist, so realpath fails and the path is joined to the current folder
  // instead.
  EXPECT_EQ(std::string(GetFullPath("p/new.txt").CStr()), root_ + "/p/new.txt");
  EXPECT_TRUE(GetFullPath("").IsEmpty());
}

}  // namespace
