// ".VSK" audio archives: a flat table of members addressed by name ids,
// mapped read-only; the member reader; the process-wide archive registry that
// opens every archive of the data folder and resolves resource names (falling
// back to loose files inside the data folder); a directory enumerator.
//
// Archive layout (little-endian 32-bit words):
//   0..11 header words (not interpreted), 12 entry count N, 16..31 header
//   words, 32 + 16*N entry table {name id, unused, size, offset}, data.
// When two entries have the same id, the later one is found.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "audio/data/property_set.h"
#include "audio/data/sound_reader.h"
#include "audio/data/torv_base.h"

namespace Torv {

struct tVskEntry {
  uint32_t muId;
  uint32_t muReserved;
  uint32_t muSize;
  uint32_t muOffset;
};

class cVskFile {
 public:
  // Opens, maps and indexes the archive. Open and mapping failures show a
  // message and leave an archive with no entries; a table that does not fit
  // the file marks the archive corrupt (IsCorrupt) with no entries.
  explicit cVskFile(const char* path);
  virtual ~cVskFile();
  cVskFile(const cVskFile&) = delete;
  cVskFile& operator=(const cVskFile&) = delete;

  virtual int32_t Open() { return kOk; }
  // Reads from the shared position, never past the data end.
  virtual int32_t Read(void* dst, uint32_t bytes, uint32_t* read);
  // Sets the position to the smaller of the position and the data end.
  virtual int32_t Seek(uint32_t position, uint32_t* newPosition);
  virtual int32_t GetSize(uint32_t* dataEnd);
  virtual int32_t Close() { return kOk; }

  // 0 with a new reader over the member (owned by the caller), or 2.
  int32_t OpenReader(uint32_t id, cIReader** reader);

  bool IsCorrupt() const { return mbCorrupt; }
  bool IsMapped() const { return mBase != nullptr; }
  const cString& GetPath() const { return mPath; }
  uint32_t GetEntryCount() const { return uint32_t(mEntries.size()); }
  const std::vector<tVskEntry>& Entries() const { return mEntries; }
  const std::map<uint32_t, uint32_t>& Index() const { return mIndex; }
  // Properties of the optional side file (path + ".symboltable.xml").
  const cPropertySet& Symbols() const { return mSymbols; }
  // Bytes of a member, or null (bounds checked).
  const uint8_t* MemberData(uint32_t id, uint32_t* size) const;

 private:
  void Unmap();

  cString mPath;
  uint32_t mHeader[8] = {};
  std::vector<tVskEntry> mEntries;
  uint32_t muDataEnd = 0;
  std::map<uint32_t, uint32_t> mIndex;
  cPropertySet mSymbols;
  int mFd = -1;
  uint8_t* mBase = nullptr;
  size_t mMapSize = 0;
  uint32_t muPosition = 0;
  bool mbCorrupt = false;
};

// Reads one member of an archive (the archive must outlive it).
class cVskReader : public cIReader, public cISeek {
 public:
  cVskReader(cVskFile* archive, uint32_t offset, uint32_t size)
      : mArchive(archive), muOffset(offset), muSize(size) {}
  int32_t Open() override {
    muPosition = 0;
    return kOk;
  }
  int32_t Close() override { return kOk; }
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override;
  // -1 is the end; positions clamp to the member size.
  int32_t Seek(int32_t position, int32_t* newPosition) override;
  int32_t GetLength(int32_t* length) override {
    if (length) *length = int32_t(muSize);
    return kOk;
  }

 private:
  cVskFile* mArchive;
  uint32_t muOffset;
  uint32_t muSize;
  uint32_t muPosition = 0;
};

// Enumerates the files of a folder that match a pattern ("dir/*.VSK"),
// without regard to case, in byte-wise sorted name order.
class cTorvDir {
 public:
  cTorvDir() = default;
  ~cTorvDir() = default;
  int32_t FindFirst(const char* pattern, cString* name);  // 0, or 2
  int32_t FindNext(cString* name);                        // 0, or 2

 private:
  std::vector<cString> mNames;
  size_t mNext = 0;
  bool mbSearched = false;
};

// The file names of the archives ("*.VSK" without regard to case) in a
// folder, in the order cPersist opens them.
std::vector<cString> ListArchiveNames(const cString& folder);

// The project member of an archive: the file name cut at its last "." with
// ".xml" appended ("Music.VSK" gives "Music.xml"; a name without "." keeps
// all its characters).
cString ProjectMemberName(const cString& archiveFileName);

// Whether a resource name stays inside the data folder: relative, no ".."
// part (after "\" becomes "/"). Gives the cleaned relative path.
bool SafeResourcePath(const char* name, std::string* cleaned);

// The process-wide archive registry. No lock: used under the global lock.
class cPersist {
 public:
  static int32_t Init(const char* dataFolder);
  // Closes every archive; with a folder, stores it (a "/" appended unless it
  // ends in "\" or "/") and opens every "*.VSK" in it in sorted name order.
  static void SetDataFolder(const char* dataFolder);
  static void Shutdown();
  // 0, or -1 after "Error: VSK File appears to be corrupt:\n<path>".
  static int32_t OpenArchive(const char* path);
  // Asks each archive in order: 0 with the first reader, or 2.
  static int32_t OpenArchiveMember(const tVariant& name, cIReader** reader);
  // The archive member of the name's id, else the loose file of the name.
  static int32_t OpenResource(const tVariant& name, cIReader** reader);
  // A file reader (not opened) for data folder + name, mode "rb": 0, or 2
  // when the name would leave the data folder.
  static int32_t OpenLooseFile(const char* name, cIReader** reader);

  static const cString& GetDataFolder();
  static const std::vector<std::unique_ptr<cVskFile>>& Archives();
};

}  // namespace Torv
