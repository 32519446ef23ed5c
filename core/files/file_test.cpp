// The file layer: resolution, prefixes, the asset index, manifests, deletes and safe saves.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/file_test_fixture.h"
#include "core/files/memfile.h"

// Checks the file layer against real files in a temporary folder that the fixture makes the
// current one. Tests lay out files with Put, let IndexAssetFolders read the manifest and walk the
// folders, then ask for engine names and compare the bytes, index entries and log text. Manifests,
// links and assets must therefore be in place before the indexing call, while names with a folder
// prefix also resolve without it. The save tests look inside SaveFileAtomic through a hook that
// runs between writing the temporary file and renaming it, and use child processes to stand for
// other instances and killed writers.
extern char** environ;

namespace {

// The temporary files of saves of a file ("<name>.<...>.tmp") in a folder below the test root.
std::vector<std::string> TemporaryFilesIn(const std::string& folder, const std::string& name) {
  std::vector<std::string> out;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string n = e->d_name;
      // The name, two dots and "tmp" come to name.size() + 5 characters, and the strict comparison
      // asks for at least one more in between. For "data.bin" the limit is 13, so "data.bin.tmp"
      // with 12 characters is not counted, but "data.bin.7.tmp" is.
      if (n.size() > name.size() + 5 && n.compare(0, name.size() + 1, name + ".") == 0 &&
          n.compare(n.size() - 4, 4, ".tmp") == 0) {
        out.push_back(n);
      }
    }
    ::closedir(dir);
  }
  return out;
}

using FileIndexTest = FileLayerTest;

TEST(PlainFolderNameTest, OnlyOneFolderLevelIsAccepted) {
  // A single dot inside a name passes, but two in a row do not, and control characters, DEL and
  // both kinds of slash are refused. The length limit is 64: 64 letters pass and 65 fail. The case
  // with an embedded zero byte gives its length of 5 explicitly, since a plain literal would end
  // at "Ol" and test an ordinary name.
  const std::pair<std::string, bool> cases[] = {
      {"Olma", true},           {"Olma Games Ltd.", true}, {"a.b", true},
      {"", false},              {".", false},              {"..", false},
      {"../../escaped", false}, {"a/b", false},            {"a\\b", false},
      {"Olma\n", false},        {"Ol\tma", false},         {std::string("Ol\0ma", 5), false},
      {"a..b", false},          {"\x7f", false},           {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainFolderName(c.first), c.second) << c.first;
}

TEST_F(FileIndexTest, MixedCaseNamesOpenTheSameFileAndKeepTheirRealPath) {
  Put("assets/Scripts/MainLoop.lua", "print(1)");
  Put("assets/Settings.XML", "<settings/>");
  IndexAssetFolders();

  // Four spellings must reach one key: letters are folded to lower case, backslashes count as
  // slashes, and a leading "assets/" is dropped.
  EXPECT_EQ(ReadEngineFile("Scripts/MainLoop.lua"), "print(1)");
  EXPECT_EQ(ReadEngineFile("scripts/mainloop.lua"), "print(1)");
  EXPECT_EQ(ReadEngineFile("Scripts\\MainLoop.lua"), "print(1)");
  EXPECT_EQ(ReadEngineFile("assets/scripts/MAINLOOP.lua"), "print(1)");
  // Keys are lower case; values keep the case on disk.
  ASSERT_EQ(AssetIndex().count("scripts/mainloop.lua"), 1u);
  // The count is asserted first because operator[] on a map adds an empty entry for a key that is
  // not there, which would change the index under test.
  EXPECT_STREQ(AssetIndex()["scripts/mainloop.lua"].CStr(), "assets/Scripts/MainLoop.lua");
  EXPECT_STREQ(AssetIndex()["settings.xml"].CStr(), "assets/Settings.XML");
  EXPECT_TRUE(FileExists("SETTINGS.xml"));
  EXPECT_FALSE(FileExists("missing.xml"));
}

TEST_F(FileIndexTest, UserAndCommonFoldersAreIndexedUnderTheirPrefixes) {
  Put("user/Save/Slot1.dat", "u");
  Put("common/Display.xml", "c");
  IndexAssetFolders();
  // Values for the user folder are full paths, because SetFileFolders was given a full path. Asset
  // values stay relative to the working folder, as in "assets/Settings.XML".
  EXPECT_STREQ(AssetIndex()["user:save/slot1.dat"].CStr(), (root_ + "/user/Save/Slot1.dat").c_str());
  EXPECT_EQ(ReadEngineFile("common:display.xml"), "c");
  EXPECT_EQ(ReadEngineFile("user:Save/Slot1.dat"), "u");
}

TEST_F(FileIndexTest, ActiveXModeSkipsTheUserAndCommonFolders) {
  Put("user/a.txt", "u");
  // The setting is put back right after indexing, because the fixture's TearDown does not reset it
  // and a later test would otherwise index without the user and common folders.
  SetSetting(settingnames::kActiveX, "1");
  IndexAssetFolders();
  SetSetting(settingnames::kActiveX, "");
  EXPECT_EQ(AssetIndex().count("user:a.txt"), 0u);
}

struct ManifestCase {
  const char* manifest;
  std::vector<const char*> present;
  std::vector<const char*> absent;
};

TEST_F(FileIndexTest, ManifestExcludesFilesAndFolders) {
  // The cases cover the separators (line breaks, tab, space), the folding of case, and a folder
  // name that excludes everything below it. The token "-*" drops only the exclusions read before
  // it: "images -* readme.txt" first excludes images, then clears that, and ends with readme.txt
  // alone excluded.
  const ManifestCase cases[] = {
      {"", {"images/logo.png", "images/big/sky.png", "readme.txt"}, {}},
      {"images\r\nreadme.txt", {}, {"images/logo.png", "images/big/sky.png", "readme.txt"}},
      {"IMAGES/BIG\t", {"images/logo.png", "readme.txt"}, {"images/big/sky.png"}},
      {"images readme.txt -*", {"images/logo.png", "images/big/sky.png", "readme.txt"}, {}},
      {"images -* readme.txt", {"images/logo.png", "images/big/sky.png"}, {"readme.txt"}},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.manifest);
    // The asset files stay on disk from one case to the next, so the index is emptied to make sure
    // that a name found now was added by this case's own walk.
    ClearAssetIndex();
    Put("final.txt", c.manifest);
    Put("assets/images/logo.png", "p");
    Put("assets/images/big/sky.png", "s");
    Put("assets/readme.txt", "r");
    IndexAssetFolders();
    for (const char* name : c.present) EXPECT_TRUE(FileExists(name)) << name;
    for (const char* name : c.absent) {
      EXPECT_FALSE(FileExists(name)) << name;
      // The file is still on disk, so this shows that opening a plain name has no fallback from
      // the index to the asset folder.
      EXPECT_EQ(ReadEngineFile(name), "<closed>") << name;
    }
  }
}

TEST_F(FileIndexTest, ManifestAlsoRemovesEntriesIndexedBeforeIt) {
  Put("assets/images/logo.png", "p");
  Put("assets/a.txt", "a");
  Put("assets/b.txt", "b");
  BuildAssetIndex("assets", "");  // the game's early pass, before the manifest
  ASSERT_TRUE(FileExists("images/logo.png"));
  Put("final.txt", "images a.txt");
  // The entries for images/logo.png and a.txt exist already, so it is not enough for the walk to
  // skip excluded names: the manifest has to take out what an earlier pass added.
  IndexAssetFolders();
  EXPECT_FALSE(FileExists("images/logo.png"));
  EXPECT_FALSE(FileExists("a.txt"));
  EXPECT_TRUE(FileExists("b.txt"));
}

TEST_F(FileIndexTest, FirstPeekReadsItsOwnManifest) {
  Put("final.txt", "a.txt");
  Put("firstpeek.txt", "b.txt");
  Put("assets/a.txt", "a");
  Put("assets/b.txt", "b");
  // The flag selects firstpeek.txt instead of final.txt, not in addition to it. That is why a.txt
  // stays available although final.txt names it.
  SetFirstPeek(true);
  IndexAssetFolders();
  EXPECT_TRUE(FileExists("a.txt"));
  EXPECT_FALSE(FileExists("b.txt"));
}

TEST_F(FileIndexTest, ManifestParsingReportsTheClearToken) {
  // The second argument says whether the names are added to the exclusions (true) or taken out
  // (false), and the result says whether "-*" was met. Here "a b" gives {a, b}, removing "a"
  // leaves {b}, and "c -*" adds c and then clears the whole set, returning true.
  EXPECT_FALSE(ParseAssetManifest("a b", true));
  EXPECT_FALSE(IsAssetAllowed("A"));
  EXPECT_FALSE(ParseAssetManifest("a", false));
  EXPECT_TRUE(IsAssetAllowed("a"));
  EXPECT_FALSE(IsAssetAllowed("b"));
  EXPECT_TRUE(ParseAssetManifest("c -*", true));
  EXPECT_TRUE(AssetExclusions().empty());
}

TEST_F(FileIndexTest, LinksToAFolderAboveIndexEachRealFolderOnce) {
  Put("assets/images/logo.png", "png");
  Put("assets/readme.txt", "r");
  // Two links to the asset folder itself and one to a folder inside it: without a check the
  // walk grows exponentially.
  ASSERT_EQ(::symlink(".", (root_ + "/assets/a").c_str()), 0);
  ASSERT_EQ(::symlink(".", (root_ + "/assets/b").c_str()), 0);
  ASSERT_EQ(::symlink("..", (root_ + "/assets/images/up").c_str()), 0);
  ASSERT_EQ(::symlink("images", (root_ + "/assets/pictures").c_str()), 0);
  ::alarm(20);  // a walk that does not end fails the test here
  IndexAssetFolders();
  ::alarm(0);
  // "images" and "pictures" are the same folder on disk, and only one of them may be indexed. It
  // has to be the real name, whatever order the directory is read in, or assets would vanish under
  // the name the game asks for.
  EXPECT_EQ(ReadEngineFile("images/logo.png"), "png");
  EXPECT_EQ(ReadEngineFile("readme.txt"), "r");
  // Counting every key that contains the file name also catches copies reached through a chain of
  // links, such as one below "a/b/" or "images/up/".
  size_t logos = 0;
  for (const auto& entry : AssetIndex()) {
    if (entry.first.ToStdString().find("logo.png") != std::string::npos) ++logos;
  }
  EXPECT_EQ(logos, 1u);
  EXPECT_EQ(AssetIndex().count("a/readme.txt"), 0u);
  EXPECT_NE(LogText().find("leads to a folder indexed already, skipped"), std::string::npos);
}

TEST_F(FileIndexTest, LinksToTheDiskRootOrAboveTheAssetFolderAreNotFollowed) {
  Put("assets/readme.txt", "r");
  Put("elsewhere/pic.png", "p");
  Put("user/prefs.dat", "mine");
  ASSERT_EQ(::symlink("/", (root_ + "/assets/disk").c_str()), 0);
  // The test root holds the asset folder as well as the user folder. Following this link would
  // lead back into the assets and also offer user/prefs.dat as the asset "up/user/prefs.dat".
  ASSERT_EQ(::symlink(root_.c_str(), (root_ + "/assets/up").c_str()), 0);
  // A folder linked from elsewhere (as the build links the sources' folders) is indexed.
  ASSERT_EQ(::symlink((root_ + "/elsewhere").c_str(), (root_ + "/assets/linked").c_str()), 0);
  IndexAssetFolders();
  EXPECT_EQ(ReadEngineFile("linked/pic.png"), "p");
  EXPECT_EQ(ReadEngineFile("readme.txt"), "r");
  for (const auto& entry : AssetIndex()) {
    std::string key = entry.first.ToStdString();
    EXPECT_NE(key.compare(0, 5, "disk/"), 0) << key;
    EXPECT_NE(key.compare(0, 3, "up/"), 0) << key;
  }
  std::string log = LogText();
  EXPECT_NE(log.find("link assets/disk leads to a folder that holds the asset folder, not followed"),
            std::string::npos) << log;
  EXPECT_NE(log.find("link assets/up leads to a folder that holds the asset folder, not followed"),
            std::string::npos) << log;
}

// A loose asset, a memory block or an index entry named like a user file never stands in for
// it: the folder prefix decides first.
TEST_F(FileIndexTest, NamesWithAFolderPrefixNeverComeFromTheAssetFolder) {
  Put("assets/user:prefs.dat", "planted");
  Put("assets/User:HiScore.dat", "planted");
  Put("assets/common:shared.dat", "planted");
  Put("assets/desktop:note.txt", "planted");
  Put("assets/user:folder/inside.txt", "planted");
  Put("user/prefs.dat", "mine");
  IndexAssetFolders();
  for (const auto& entry : AssetIndex()) {
    EXPECT_EQ(entry.second.ToStdString().find("/assets/"), std::string::npos) << entry.first.CStr();
  }
  EXPECT_EQ(ReadEngineFile("user:prefs.dat"), "mine");
  EXPECT_EQ(ReadEngineFile("user:hiscore.dat"), "<closed>");
  // With false as the second argument, ResolvePath returns the place where the file would be,
  // whether it exists or not. Writers need this for new files, and here it shows that the planted
  // asset with the same name is not picked.
  EXPECT_EQ(ResolvePath("user:hiscore.dat", false).ToStdString(), root_ + "/user/hiscore.dat");
  EXPECT_EQ(ResolvePath("common:shared.dat", false).ToStdString(), root_ + "/common/shared.dat");
  EXPECT_TRUE(ResolvePath("assets/user:prefs.dat", false).IsEmpty());
  // The save must create a file in the user folder. Had the name resolved to the planted asset,
  // the save would have replaced that file instead, which the reads below rule out.
  ASSERT_TRUE(SaveFileAtomic("user:hiscore.dat", "saved", 5));
  EXPECT_EQ(Get("user/hiscore.dat"), "saved");
  EXPECT_EQ(Get("assets/User:HiScore.dat"), "planted");
  EXPECT_EQ(Get("assets/user:prefs.dat"), "planted");
  std::string log = LogText();
  EXPECT_NE(log.find("/User:HiScore.dat has a folder prefix in its name, not indexed"), std::string::npos)
      << log;
  EXPECT_NE(log.find("/user:folder has a folder prefix in its name, not indexed"), std::string::npos);

  static const char kBlock[] = "block";
  AddMemoryFile("USER:prefs.dat", kBlock, 5);
  EXPECT_EQ(ReadEngineFile("user:prefs.dat"), "mine");
  EXPECT_NE(LogText().find("Memory file \"USER:prefs.dat\" has a folder prefix in its name, refused"),
            std::string::npos);
  // An entry that points out of the user folder is passed over.
  AssetIndex()[str("user:other.dat")] = str((root_ + "/assets/user:prefs.dat").c_str());
  // The index value is used for a prefixed name only when it lies in that prefix's folder.
  // Otherwise the path is built from the folder and the rest of the name.
  EXPECT_EQ(ResolvePath("user:other.dat", false).ToStdString(), root_ + "/user/other.dat");
}

TEST_F(FileIndexTest, SpecialFilesAreNotOpenedAndDoNotBlock) {
  // FIFOs with the names of a manifest, a pack, the settings file and an asset.
  for (const char* name : {"final.txt", "assets/data.vnp", "assets/settings.xml",
                           "assets/images/logo.png"}) {
    // mkfifo does not create parent folders, so an ordinary file is written beside each FIFO first
    // to make "assets/images" exist.
    Put(std::string(name) + ".keep", "");
    ASSERT_EQ(::mkfifo((root_ + "/" + name).c_str(), 0644), 0) << name;
  }
  Put("assets/ok.txt", "ok");
  ::alarm(20);  // an open that waits for the FIFO's writer fails the test here
  IndexAssetFolders();
  EXPECT_EQ(ReadEngineFile("settings.xml"), "<closed>");
  EXPECT_EQ(ReadEngineFile("images/logo.png"), "<closed>");
  EXPECT_EQ(ReadEngineFile("::assets/settings.xml"), "<closed>");
  TFile file;
  // Opening a FIFO for writing waits for a reader just as opening it for reading waits for a
  // writer, so the check for a regular file has to cover both directions.
  EXPECT_FALSE(file.Open("::assets/settings.xml", kFileWriteBinary));
  ::alarm(0);
  EXPECT_EQ(ReadEngineFile("ok.txt"), "ok");
  EXPECT_TRUE(PackTable().empty());
  EXPECT_NE(LogText().find("Not a regular file, not opened: assets/settings.xml"), std::string::npos)
      << LogText();
}

TEST_F(FileIndexTest, FindNextAssetWalksKeysInOrder) {
  Put("assets/scripts/a.lua", "");
  Put("assets/scripts/b.lua", "");
  Put("assets/scripts/sub/c.lua", "");
  Put("assets/top.txt", "");
  IndexAssetFolders();
  // FindNextAsset keeps its position in the name alone: it starts from an empty name and each call
  // replaces it with the next matching key. The caller must pass the same variable back unchanged
  // to go on.
  auto walk = [](const char* prefix, bool recursive) {
    std::vector<std::string> names;
    str name;
    while (FindNextAsset(prefix, name, recursive)) names.push_back(name.CStr());
    return names;
  };
  EXPECT_EQ(walk("scripts/", true),
            (std::vector<std::string>{"scripts/a.lua", "scripts/b.lua", "scripts/sub/c.lua"}));
  // Without recursion a key counts only if no slash follows the prefix, so "scripts/sub/c.lua" is
  // left out. The prefix itself is matched without regard to case.
  EXPECT_EQ(walk("Scripts/", false), (std::vector<std::string>{"scripts/a.lua", "scripts/b.lua"}));
  EXPECT_EQ(walk("", false), (std::vector<std::string>{"top.txt"}));
  EXPECT_TRUE(walk("nothing/", true).empty());
}

TEST_F(FileIndexTest, FindNextAssetStartsAfterAPrefixThatIsAKey) {
  static const char kData[] = "x";
  AddMemoryFile("sc", kData, 1);
  AddMemoryFile("sc/a", kData, 1);
  AddMemoryFile("sc/b", kData, 1);
  str name;
  // "sc" is a key and also starts with the prefix, yet the walk begins behind it, at "sc/a". A
  // caller that wants the entry named exactly like the prefix has to look it up itself.
  ASSERT_TRUE(FindNextAsset("SC", name, true));
  EXPECT_STREQ(name.CStr(), "sc/a");
  ASSERT_TRUE(FindNextAsset("sc", name, true));
  EXPECT_STREQ(name.CStr(), "sc/b");
  EXPECT_FALSE(FindNextAsset("sc", name, true));
  // A name that is not a key continues at the next key after it.
  name = "sc/";
  ASSERT_TRUE(FindNextAsset("sc", name, true));
  EXPECT_STREQ(name.CStr(), "sc/a");
}

using FilePrefixTest = FileLayerTest;

TEST_F(FilePrefixTest, WritingAUserPathCreatesItsFolders) {
  EXPECT_EQ(ReadEngineFile("user:save/game.dat"), "<closed>");
  EXPECT_FALSE(FileExists("user:save/game.dat"));
  {
    // The inner scope closes the file at its end. Bytes still held in a buffer could be missing
    // when the test reads the file back from disk.
    TFile f;
    ASSERT_TRUE(f.Open("user:save/deeper/game.dat", kFileWriteBinary));
    EXPECT_EQ(f.Write("abc", 3), 3);
  }
  {
    TFile f;
    ASSERT_TRUE(f.Open("user:save/game.dat", kFileWriteBinary));
    EXPECT_EQ(f.Write("xyz", 3), 3);
  }
  EXPECT_EQ(Get("user/save/game.dat"), "xyz");
  EXPECT_EQ(Get("user/save/deeper/game.dat"), "abc");
  // Nothing was indexed in this test, so a file made after start must be found through its prefix
  // and the disk.
  EXPECT_EQ(ReadEngineFile("user:save/game.dat"), "xyz");
  EXPECT_TRUE(FileExists("user:save/game.dat"));
}

TEST_F(FilePrefixTest, OnDiskCaseIsKeptForNewFiles) {
  TFile f;
  // Only index keys are folded to lower case. A new file gets the spelling of the caller, which
  // matters on file systems that tell the two apart.
  ASSERT_TRUE(f.Open("user:Saves/Game.DAT", kFileWriteBinary));
  f.Close();
  EXPECT_TRUE(Exists("user/Saves/Game.DAT"));
  EXPECT_FALSE(Exists("user/saves/game.dat"));
}

TEST_F(FilePrefixTest, AppendAndTextModesWork) {
  // The order matters: the first mode starts the file afresh and the other two add to it, so three
  // writes of "ab" leave "ababab". A mode that truncated by mistake would leave a shorter text.
  for (int mode : {kFileWriteText, kFileAppendBinary, kFileAppendText}) {
    TFile f;
    ASSERT_TRUE(f.Open("desktop:notes.txt", mode)) << mode;
    f.Write("ab", 2);
  }
  EXPECT_EQ(Get("desktop/notes.txt"), "ababab");
  EXPECT_EQ(ReadEngineFile("desktop:notes.txt", kFileReadText), "ababab");
}

TEST_F(FilePrefixTest, RawPathsResolveOnlyWhenReadableAndAreNotCached) {
  Put("data/raw.bin", "raw");
  EXPECT_STREQ(ResolvePath("::data/raw.bin", true).CStr(), "data/raw.bin");
  EXPECT_TRUE(ResolvePath("::data/missing.bin", true).IsEmpty());
  EXPECT_EQ(ReadEngineFile("::data/raw.bin"), "raw");
  EXPECT_EQ(AssetIndex().count("::data/raw.bin"), 0u);
  // Raw paths keep their case.
  Put("data/Mixed.Bin", "m");
  EXPECT_EQ(ReadEngineFile("::data/Mixed.Bin"), "m");
  // A raw file whose name looks like a memory or pack name is still a disk file.
  Put("&1,1", "amp");
  Put("@0:0,1", "at");
  EXPECT_EQ(ReadEngineFile("::&1,1"), "amp");
  EXPECT_EQ(ReadEngineFile("::@0:0,1"), "at");
}

TEST_F(FilePrefixTest, PlainNamesMustBeInTheIndex) {
  Put("loose.txt", "x");
  // The file is really there in the working folder, but a name without a prefix is looked up in
  // the index only. For the same reason such a name cannot be opened for writing: no folder is
  // given for the new file.
  EXPECT_TRUE(ResolvePath("loose.txt", true).IsEmpty());
  TFile f;
  EXPECT_FALSE(f.Open("newfile.txt", kFileWriteBinary));
}

TEST_F(FilePrefixTest, PathsThatLeaveTheirFolderAreRefusedInEveryMode) {
  Put("secret.txt", "s");
  Put("user/ok.txt", "k");
  // A check of the first path part alone would not do: "user:save/../../secret.txt" enters save,
  // returns to the user folder and then leaves it, ending at the secret.txt that exists. Absolute
  // paths and backslashes are tried as well, and raw "::" paths may not climb above the working
  // folder either.
  const char* paths[] = {
      "user:../secret.txt",  "user:save/../../secret.txt", "user:/etc/passwd", "user:..",
      "common:..\\secret.txt", "desktop:a/../../secret.txt", "::../secret.txt", "::/etc/passwd",
      "::data/../../x",      "assets/../secret.txt",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    for (int mode : {kFileReadBinary, kFileReadText, kFileWriteBinary, kFileAppendText}) {
      TFile f;
      EXPECT_FALSE(f.Open(path, mode)) << mode;
    }
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileDelete(path));
  }
  EXPECT_EQ(Get("secret.txt"), "s");
  EXPECT_NE(LogText().find("Refused path outside its folder: user:../secret.txt"), std::string::npos);
  // Names that merely contain dots stay usable.
  EXPECT_EQ(ReadEngineFile("user:ok.txt"), "k");
  TFile f;
  // Only a path part that is exactly ".." steps up, so "a..b" and "..c.txt" are ordinary names
  // here. IsPlainFolderName is stricter and refuses "a..b".
  EXPECT_TRUE(f.Open("user:a..b/..c.txt", kFileWriteBinary));
}

TEST_F(FilePrefixTest, DeleteRules) {
  Put("user/old.dat", "o");
  Put("common/shared.dat", "s");
  Put("assets/asset.txt", "a");
  IndexAssetFolders();
  static const uint8_t block[4] = {1, 2, 3, 4};
  AddMemoryFile("blob.bin", block, 4);

  // Deleting takes away the file and its index entry together. A stale entry would let the name
  // seem to exist, and the second delete below must report failure.
  EXPECT_TRUE(FileDelete("user:old.dat"));
  EXPECT_FALSE(Exists("user/old.dat"));
  EXPECT_EQ(AssetIndex().count("user:old.dat"), 0u);
  EXPECT_FALSE(FileDelete("user:old.dat"));
  EXPECT_TRUE(FileDelete("COMMON:shared.dat"));
  // Loose assets are read-only for FileDelete, whether or not the name carries "assets/". A memory
  // file has nothing on disk, so deleting it further down just makes its name unknown.
  EXPECT_FALSE(FileDelete("assets/asset.txt"));
  EXPECT_FALSE(FileDelete("asset.txt"));
  EXPECT_TRUE(Exists("assets/asset.txt"));
  EXPECT_TRUE(FileDelete("blob.bin"));
  EXPECT_FALSE(FileExists("blob.bin"));
}

using FileHandleTest = FileLayerTest;

TEST_F(FileHandleTest, GetsStopsAfterLineBreaksAndReportsTheEnd) {
  Put("user/lines.txt", "one\ntwo\rthree");
  TFile* f = FileOpen("user:lines.txt", kFileReadBinary);
  ASSERT_NE(f, nullptr);
  char buf[64];
  char* end = FileGets(f, buf, sizeof buf);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(buf, "one\n");
  // The result points at the terminating zero, not at the start of the buffer as with fgets, so
  // the length of the line is end - buf, here 4.
  EXPECT_EQ(end, buf + 4);
  ASSERT_NE(FileGets(f, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "two\r");
  // The last line has no break: its bytes are stored, but the end is reported.
  EXPECT_EQ(FileGets(f, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "three");
  FileClose(f);

  Put("user/short.txt", "abcdef\n");
  f = FileOpen("user:short.txt", kFileReadBinary);
  // A size of 4 leaves room for three characters and the terminating zero. A full buffer is not
  // the end of the file, so the result is not null even without a line break.
  ASSERT_NE(FileGets(f, buf, 4), nullptr);
  EXPECT_STREQ(buf, "abc");
  FileClose(f);
}

TEST_F(FileHandleTest, DiskFileSeekTellLengthAndUnget) {
  Put("user/d.bin", "0123456789");
  TFile f;
  ASSERT_TRUE(f.Open("user:d.bin", kFileReadBinary));
  EXPECT_EQ(f.Length(), 10);
  f.Seek(3, kSeekStart);
  EXPECT_EQ(f.GetChar(), '3');
  f.UngetChar();
  EXPECT_EQ(f.GetChar(), '3');
  // Reading '3' left the position at 4, so two further on is 6. Had UngetChar not been undone by
  // the second read, this would come out as 5.
  f.Seek(2, kSeekCurrent);
  EXPECT_EQ(f.Tell(), 6);
  f.Seek(-1, kSeekEnd);
  EXPECT_EQ(f.GetChar(), '9');
  // Taking the last byte does not yet set the end mark; it is set by the read that finds nothing,
  // as with stdio.
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ(f.GetChar(), -1);
  EXPECT_TRUE(f.Eof());
}

TEST_F(FileHandleTest, DiskTextModeReadsCrLfAsLf) {
  Put("user/t.txt", "a\r\nb\rc\r\n\r\n");
  EXPECT_EQ(ReadEngineFile("user:t.txt", kFileReadText), "a\nb\rc\n\n");
  EXPECT_EQ(ReadEngineFile("user:t.txt", kFileReadBinary), "a\r\nb\rc\r\n\r\n");
  // A pair split across two reads is still one line feed.
  TFile f;
  ASSERT_TRUE(f.Open("user:t.txt", kFileReadText));
  char buf[4];
  EXPECT_EQ(f.Read(buf, 1), 1);
  // The first read took 'a'. This one meets the carriage return, must look one byte ahead to find
  // the line feed, and returns a single '\n'. If the second byte were not used up, the next
  // character would be another '\n' instead of 'b'.
  EXPECT_EQ(f.Read(buf, 1), 1);
  EXPECT_EQ(buf[0], '\n');
  EXPECT_EQ(f.GetChar(), 'b');
}

TEST_F(FileHandleTest, ClosedHandlesAnswerSafely) {
  TFile f;
  char buf[4];
  EXPECT_TRUE(f.IsClosed());
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_EQ(f.Length(), 0);
  EXPECT_EQ(f.Read(buf, 4), 0);
  EXPECT_EQ(f.Write(buf, 4), 0);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.GetChar(), -1);
  EXPECT_EQ(FileOpen("user:none.txt", kFileReadBinary), nullptr);
  FileClose(nullptr);
  EXPECT_EQ(FileTell(nullptr), -1);
  EXPECT_TRUE(FileEof(nullptr));
  EXPECT_TRUE(FileIsClosed(nullptr));
  EXPECT_EQ(FileGetChar(nullptr), -1);
  // A folder is not a file.
  Put("user/folder/x", "");
  // On Linux fopen succeeds on a folder when reading, and only the later reads fail, so the
  // refusal has to come from a check of the file type.
  EXPECT_FALSE(f.Open("user:folder", kFileReadBinary));
}

TEST_F(FileHandleTest, CurrentDirIsTheWorkingFolder) {
  char buf[4096];
  ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
  EXPECT_STREQ(GetCurrentDir().CStr(), buf);
}

class FileSaveTest : public FileLayerTest {
 protected:
  std::vector<std::string> TemporaryFiles(const std::string& folder, const std::string& name) {
    return TemporaryFilesIn(root_ + "/" + folder, name);
  }
};

TEST_F(FileSaveTest, EachSaveWritesATemporaryOfItsOwnBesideTheTarget) {
  // Another instance is in the middle of its own save of the same file.
  Put("user/data.bin", "old");
  Put("user/data.bin.tmp", "the other instance's");
  std::vector<std::string> temps;
  // The hook refers to a local vector, so it must not outlive the test; the fixture's TearDown
  // takes it away.
  SetSaveHookForTesting([&](const str& temp) { temps.push_back(temp.ToStdString()); });
  ASSERT_TRUE(SaveFileAtomic("user:data.bin", "first", 5));
  ASSERT_TRUE(SaveFileAtomic("user:data.bin", "second", 6));
  EXPECT_EQ(Get("user/data.bin"), "second");
  EXPECT_EQ(Get("user/data.bin.tmp"), "the other instance's");
  ASSERT_EQ(temps.size(), 2u);
  EXPECT_NE(temps[0], temps[1]);
  for (const std::string& t : temps) {
    // 15 is the length of "/user/data.bin.", so the comparison covers the full path up to the dot.
    // The temporary must be in the target's own folder, since a rename cannot cross file systems.
    EXPECT_EQ(t.compare(0, root_.size() + 15, root_ + "/user/data.bin."), 0) << t;
    EXPECT_NE(t, root_ + "/user/data.bin.tmp");
  }
}

TEST_F(FileSaveTest, SaveReplacesTheFileAndLeavesNoTemporary) {
  Put("user/data.bin", "old");
  ASSERT_TRUE(SaveFileAtomic("user:data.bin", "new!", 4));
  EXPECT_EQ(Get("user/data.bin"), "new!");
  EXPECT_EQ(TemporaryFiles("user", "data.bin"), std::vector<std::string>());
  ASSERT_TRUE(SaveFileAtomic("user:sub/dir/made.bin", "m", 1));
  EXPECT_EQ(Get("user/sub/dir/made.bin"), "m");
}

TEST_F(FileSaveTest, SaveFailuresAreReportedAndKeepTheOldFile) {
  Put("user/data.bin", "old");
  {
    // The disk is full: the temporary file cannot be written whole.
    FileSizeLimit full(4096);
    // 8192 bytes are twice the limit, so the write stops part way. The limit ends with this scope,
    // before the checks that follow.
    std::string big(8192, 'n');
    EXPECT_FALSE(SaveFileAtomic("user:data.bin", big.data(), static_cast<int>(big.size())));
  }
  EXPECT_EQ(Get("user/data.bin"), "old");
  EXPECT_NE(LogText().find("Cannot save"), std::string::npos);
  EXPECT_EQ(TemporaryFiles("user", "data.bin"), std::vector<std::string>());
  EXPECT_FALSE(SaveFileAtomic("not-a-prefix.bin", "x", 1));
  EXPECT_FALSE(SaveFileAtomic("user:../escape.bin", "x", 1));
  EXPECT_FALSE(Exists("escape.bin"));
}

// At start the temporary files of killed saves go; those of a save that may still be running
// in another instance of the program stay.
TEST_F(FileSaveTest, TemporaryFilesOfWritersThatAreGoneAreRemovedAtStart) {
  // This child exits at once and is reaped, which leaves a process id that was real but no longer
  // belongs to a running process.
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ::waitpid(dead, nullptr, 0);
  // A live process of this program (a child of the test) and one of another program.
  pid_t sibling = ::fork();
  // A forked child runs the same executable, so it passes for a second instance of the program. It
  // only waits, and has to stay alive until indexing is over.
  ASSERT_GE(sibling, 0);
  if (sibling == 0) {
    for (;;) ::pause();
  }
  pid_t other = 0;
  char sleepName[] = "sleep";
  char sleepTime[] = "30";
  char* argv[] = {sleepName, sleepTime, nullptr};
  // This process is alive but runs another executable. It stands for an id that the system has
  // given to someone else since the save was killed, so being alive alone must not protect a
  // temporary file.
  ASSERT_EQ(::posix_spawnp(&other, "sleep", nullptr, nullptr, argv, environ), 0);
  // Builds "<name>.<pid>-<n>.tmp": for "prefs.dat", id 1234 and 3 that is "prefs.dat.1234-3.tmp".
  // The clean-up finds the writer from the id in the name.
  auto temp = [](const std::string& name, pid_t pid, int n) {
    return name + "." + std::to_string(static_cast<long>(pid)) + "-" + std::to_string(n) + ".tmp";
  };
  // The files with this process's own id go too: at start it has no save under way, so they must
  // come from an earlier process with the same id.
  const std::string gone[] = {
      "user/" + temp("prefs.dat", dead, 3),      "user/save/" + temp("game.dat", dead, 1),
      "user/" + temp("hiscore.dat", other, 2),   "user/" + temp("prefs.dat", ::getpid(), 7),
      "common/" + temp("shared.dat", dead, 1),
  };
  // These stay because the writer is a live instance, the name has no writer id, "12a" is not a
  // number, the file is no temporary, or it lies in the asset folder, which is not cleaned.
  const std::string kept[] = {
      "user/" + temp("prefs.dat", sibling, 4), "user/prefs.dat.tmp", "user/notes.12a-1.tmp",
      "user/prefs.dat", "assets/" + temp("readme.txt", dead, 1),
  };
  for (const std::string& f : gone) Put(f, "partial");
  for (const std::string& f : kept) Put(f, "keep");
  IndexAssetFolders();
  ::kill(sibling, SIGKILL);
  ::kill(other, SIGKILL);
  ::waitpid(sibling, nullptr, 0);
  ::waitpid(other, nullptr, 0);
  for (const std::string& f : gone) EXPECT_FALSE(Exists(f)) << f;
  for (const std::string& f : kept) EXPECT_TRUE(Exists(f)) << f;
  // The removed file must not be left behind as an index entry, or a name would lead to a file
  // that is gone.
  EXPECT_EQ(AssetIndex().count(str(("user:" + temp("prefs.dat", dead, 3)).c_str())), 0u);
  EXPECT_NE(LogText().find("/user/" + temp("prefs.dat", dead, 3) + ", left by a save that did not finish"),
            std::string::npos)
      << LogText();
}

TEST_F(FileSaveTest, AKilledSaveLeavesThePreviousFile) {
  Put("user/data.bin", "previous");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    // Set after the fork, so it exists in the child only. One byte tells the parent that the
    // temporary file is complete, and the endless pause keeps the rename from happening until the
    // kill.
    SetSaveHookForTesting([&](const str&) {
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) _exit(3);
      for (;;) ::pause();
    });
    SaveFileAtomic("user:data.bin", "replacement", 11);
    _exit(2);
  }
  ::close(ready[1]);
  char c = 0;
  // The read waits for the child's byte. The parent has closed its own write end, so if the child
  // ends early the read returns 0 and the test fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // The child wrote and flushed the temporary file and waits before the rename.
  std::vector<std::string> temps = TemporaryFiles("user", "data.bin");
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(Get("user/" + temps[0]), "replacement");
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that got past the hook would have left through _exit(2), so ending by a signal
  // confirms that it was stopped before the rename.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Get("user/data.bin"), "previous");
}

}  // namespace
