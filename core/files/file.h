#pragma once
// The file layer: engine paths, the asset index and the engine's file handle.
//
// Engine paths:
//   "scripts/mainloop.lua"   a logical asset name, looked up (lower-cased) in the asset index
//   "user:", "common:", "desktop:"  a name in the per-user, shared or desktop folder
//   "assets/" (or "assets\")  a name below the asset folder (the rest is a logical name)
//   "::"                     a raw path relative to the working folder
// Index values are real paths (their case as on disk), "@slot:offset,size" for a file inside a
// mounted pack, or "&address,size" for a registered memory block.
//
// Names from data never leave their folder: a "user:"/"common:"/"desktop:" or "::" name with
// a ".." segment or an absolute remainder is refused (one log line). Backslashes become "/".
// Main thread only.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/str.h"

// Open modes of TFileData::Open / TFile::Open.
enum TFileMode : int {
  kFileReadBinary = 0,
  kFileReadText = 1,
  kFileWriteBinary = 2,
  kFileWriteText = 3,
  kFileAppendBinary = 4,
  kFileAppendText = 5,
};

// Seek origins.
enum TFileSeek : int {
  kSeekCurrent = 0,
  kSeekStart = 1,
  kSeekEnd = 2,
};

inline bool IsReadMode(int mode) { return mode < 2; }

// The abstract file: a disk file, a memory block or a file inside a mounted pack.
class TFileData {
 public:
  virtual ~TFileData() = default;
  virtual bool Open(const str& name, int mode) = 0;
  virtual void Close() = 0;
  virtual void UngetLast() = 0;
  virtual void Seek(int offset, int origin) = 0;
  virtual int Length() = 0;
  virtual int Tell() = 0;
  virtual int Read(void* buffer, int n) = 0;
  virtual int Write(const void* buffer, int n) = 0;
  virtual bool Eof() = 0;
};

// A file on disk through the C runtime. `Open` takes a real path (not an engine path) and opens
// only regular files (OpenRegularFile). Text mode (1) reads CR LF as LF, as the engine's data
// files expect.
class TDiskFileData : public TFileData {
 public:
  TDiskFileData() = default;
  ~TDiskFileData() override;
  bool Open(const str& name, int mode) override;
  void Close() override;
  void UngetLast() override;
  void Seek(int offset, int origin) override;
  int Length() override;
  int Tell() override;
  int Read(void* buffer, int n) override;
  int Write(const void* buffer, int n) override;
  bool Eof() override;
  // Flushes the C buffer and the file's data to the disk (fflush + fsync). False on failure.
  bool Sync();

 private:
  FILE* file_ = nullptr;
  int last_ = -1;
  int mode_ = 0;
};

// The engine's file handle: owns one TFileData while open.
class TFile {
 public:
  TFile() = default;
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Resolves the engine path (ResolvePath with the reading checks for modes 0 and 1) and opens
  // the matching file kind. Writing modes create missing folders below the user or common
  // folder first.
  bool Open(const str& path, int mode);
  // Opens a real file-system path given by the program itself (never a name from data).
  bool OpenSystemPath(const str& path, int mode);
  void Close();
  bool IsClosed() const { return data_ == nullptr; }

  void Seek(int offset, int origin);
  int Tell();         // -1 when closed
  int Length();       // 0 when closed
  int Read(void* buffer, int n);         // 0 when closed
  int Write(const void* buffer, int n);  // 0 when closed
  bool Eof();         // true when closed
  int GetChar();      // 0..255, -1 at the end
  void UngetChar();
  // Reads at most n - 1 bytes, up to and including a line feed or carriage return; NUL
  // terminates. Returns a pointer to that NUL, or null when the file is at its end after the
  // read (even when bytes were stored).
  char* Gets(char* buffer, int n);
  // Disk files: flush to disk. Other kinds: true.
  bool Sync();

  TFileData* Data() { return data_; }

 private:
  TFileData* data_ = nullptr;
};

// --- C-style API (each takes the TFile first) -----------------------------------------------
TFile* FileOpen(const str& path, int mode);  // null on failure
void FileClose(TFile* file);                  // null accepted
void FileSeek(TFile* file, int offset, int origin);
int FileTell(TFile* file);
int FileRead(TFile* file, void* buffer, int n);
int FileWrite(TFile* file, const void* buffer, int n);
bool FileEof(TFile* file);
int FileGetChar(TFile* file);
void FileUngetChar(TFile* file);
bool FileIsClosed(TFile* file);
char* FileGets(TFile* file, char* buffer, int n);

// True when the path resolves with the reading checks (and a disk file is readable).
bool FileExists(const str& path);
// Deletes a "user:" or "common:" file (or unregisters an "&" memory block). False otherwise.
bool FileDelete(const str& path);
// The current folder.
str GetCurrentDir();
// Registers a block of memory as a read-only file under the name (lower-cased). The block must
// outlive every file opened on it. A null block unregisters the name.
void AddMemoryFile(const str& name, const void* block, uint32_t size);
// The resolved name of an engine path, or empty. check = reading checks (exclusions, access).
str ResolvePath(const str& path, bool check);
// Walks index keys under prefix in index order: start with an empty name, call until false.
bool FindNextAsset(const str& prefix, str& name, bool recursive);

// True for a lower-case name that starts with a folder prefix ("user:", "common:", "desktop:"
// or "::"). Such names never enter the index from the asset folder, a pack or a memory block.
bool HasFolderPrefix(const std::string& lowerName);
// Opens a real path with open(2) flags, only when it names a regular file, without waiting on
// a FIFO or a device (a special file gets one log line). The descriptor (close-on-exec,
// blocking again), or -1.
int OpenRegularFile(const char* path, int flags);
// Reads a whole file through the layer. False when it cannot be opened or read completely.
bool ReadWholeFile(const str& path, std::vector<uint8_t>& out);
// Saves user data safely: writes a temporary file of this process beside the target
// ("<resolved>.<pid>-<n>.tmp"), flushes it to disk and renames it over the resolved path. Logs and returns false on any failure (the old file then stays).
// Temporary files of a writer that is gone (no such process, or not this program) are
// removed when the user and common folders are indexed at start.
bool SaveFileAtomic(const str& path, const void* data, int n);
// Where a damaged file is kept aside: the first of "<path>.bad", "<path>.bad.1", ".bad.2" ...
// (engine paths) that names no file yet, so earlier copies stay. Empty when none is free.
str FreeDamagedCopyName(const str& path);
// Called after the log line of every save of user data that failed (SaveFileAtomic, a
// preference too large for its file), with the engine path and the reason; the game installs
// one that tells the player. Empty function = none.
using TSaveFailureHandler = std::function<void(const str& path, const str& reason)>;
void SetSaveFailureHandler(TSaveFailureHandler handler);
void ReportSaveFailure(const str& path, const str& reason);
// Test seam: called with the temporary path after it was written and flushed, before the
// rename. Empty function = none.
void SetSaveHookForTesting(std::function<void(const str& tempPath)> hook);

// True for a name that can be one folder level of a path: not empty, at most
// kMaxPlainNameLength bytes, no "/", "\\", ".." or control characters, not ".".
constexpr size_t kMaxPlainNameLength = 64;
bool IsPlainFolderName(const std::string& name);

// --- Asset index -----------------------------------------------------------------------------
using TAssetIndex = std::map<str, str>;
// The process-wide index (key = lower-case logical name, value = resolved name).
TAssetIndex& AssetIndex();
// The process-wide exclusion set from the manifest.
std::set<str>& AssetExclusions();

// The start-up pass: manifest ("final.txt", or "firstpeek.txt" with the first-peek flag) from
// the current folder, then the asset folder "assets", then the user and common folders unless
// the setting "activex" is "1". The caller registers the built-in cursor image first.
void IndexAssetFolders();
// Mounts the folder's packs, then indexes its files (recursively; each real folder once, however
// many links lead to it).
void BuildAssetIndex(const str& folder, const str& logicalPrefix);
// Tokens at white space, lower-cased; "-*" empties the set (and the result is true).
bool ParseAssetManifest(const str& text, bool add);
bool IsAssetAllowed(const str& logicalName);
// Empties the index and the exclusion set (platform tear-down; tests).
void ClearAssetIndex();

// --- Folder strings (set by TPlatform::SetStartupStrings) ----------------------------------
// Folders without a trailing '/'. Empty = not set.
void SetFileFolders(const str& userFolder, const str& commonFolder, const str& desktopFolder);
const str& UserFolder();
const str& CommonFolder();
const str& DesktopFolder();
// The first-peek flag: the manifest "firstpeek.txt" in place of "final.txt".
void SetFirstPeek(bool on);
bool IsFirstPeek();
