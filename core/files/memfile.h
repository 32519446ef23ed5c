#pragma once
// Read-only file kinds over memory: a registered memory block ("&address,size") and a file
// inside a mounted pack ("@slot:offset,size"), the read-only file mapping behind packs, and the
// folder helpers (full paths, special folders, folder listing).
//
// A "&" name opens only when it names a block registered through RegisterMemoryFile, and an
// "@" name only when its slot is mounted and the range lies inside the slot's mapping; reads
// never leave the block or the mapping.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/files/file.h"
#include "core/base/str.h"

// A file over a registered block of memory. Text mode (1) drops every carriage return.
class TMemoryFile : public TFileData {
 public:
  TMemoryFile() = default;
  bool Open(const str& name, int mode) override;  // reading modes only
  void Close() override;
  void UngetLast() override;
  void Seek(int offset, int origin) override;
  int Length() override;
  int Tell() override;
  int Read(void* buffer, int n) override;
  int Write(const void* buffer, int n) override;  // writes nothing
  bool Eof() override;

 private:
  const uint8_t* base_ = nullptr;
  int position_ = 0;
  int size_ = 0;
  int mode_ = 0;
};

// A file inside a mounted pack, read from the pack's mapping.
class TFlatFileMap : public TFileData {
 public:
  TFlatFileMap() = default;
  bool Open(const str& name, int mode) override;  // any mode; writes do nothing
  void Close() override;
  void UngetLast() override;
  void Seek(int offset, int origin) override;
  int Length() override;
  int Tell() override;
  int Read(void* buffer, int n) override;
  int Write(const void* buffer, int n) override;
  bool Eof() override;

 private:
  int mode_ = 0;
  const uint8_t* data_ = nullptr;
  int size_ = 0;
  int position_ = 0;
  bool endReached_ = true;
};

// A whole file mapped read-only (mmap). Shared by copies of TFileMapHandler.
class TFileMapData {
 public:
  TFileMapData() = default;
  ~TFileMapData();
  TFileMapData(const TFileMapData&) = delete;
  TFileMapData& operator=(const TFileMapData&) = delete;
  // "::" is dropped; the path must be a real path. False (all closed) on failure.
  bool Open(const str& path);
  void Close();
  const uint8_t* View() const { return view_; }
  size_t Size() const { return size_; }

 private:
  int fd_ = -1;
  const uint8_t* view_ = nullptr;
  size_t size_ = 0;
};

class TFileMapHandler {
 public:
  TFileMapHandler();
  virtual ~TFileMapHandler() = default;
  bool Open(const str& path);
  void Close();
  const uint8_t* GetView() const;  // null when closed
  size_t GetSize() const;          // 0 when closed
  const str& GetPath() const { return path_; }

 private:
  std::shared_ptr<TFileMapData> data_;
  str path_;
};

// The "&%llu,%llu" name of a block.
str MemoryFileName(const void* address, uint32_t size);
// With a block: map[lower-case name] = the block's memory-file name (and the block becomes
// openable). With a null address: erases the entry of the name as given.
void RegisterMemoryFile(TAssetIndex& map, const str& name, const void* address, uint32_t size);
// True when the "&" name belongs to a registered block.
bool IsRegisteredMemoryFile(const str& memoryName);
// Forgets every registered block (with ClearAssetIndex).
void ClearMemoryFiles();

// --- Folder helpers ------------------------------------------------------------------------
// The absolute form of a path (realpath of its folder, or the path made absolute); "" when the
// path is empty.
str GetFullPath(const str& path);
// The desktop folder with a trailing '/': $XDG_DESKTOP_DIR, the XDG user-dirs file, or
// ~/Desktop; never created. 0, the needed length when it does not fit, -1 when unknown or when
// that folder does not exist.
int GetDesktopFolder(char* out, int length);
// The desktop folder named by the text of a "user-dirs.dirs" file (its last XDG_DESKTOP_DIR line,
// "$HOME" replaced by home); empty when it names no absolute folder.
std::string DesktopFromUserDirs(const std::string& text, const std::string& home);
// The data folder: all users = $XDG_CONFIG_HOME (default ~/.config), per user = $XDG_DATA_HOME
// (default ~/.local/share); then the publisher folder (setting "publisher", else "Vornic") and
// the game folder, both created, with a trailing '/'. 0, the needed length when it does not
// fit (no folder created), -1 when unknown.
int GetDataFolder(bool allUsers, const char* gameFolder, char* out, int length);

// Lists one folder's entries ("." and ".." skipped), names only.
class TDirectoryIterator {
 public:
  explicit TDirectoryIterator(const char* folder);
  ~TDirectoryIterator();
  TDirectoryIterator(const TDirectoryIterator&) = delete;
  TDirectoryIterator& operator=(const TDirectoryIterator&) = delete;
  // With isFolder null only files are returned; otherwise folders too and the flag is set.
  bool Next(str& name, bool* isFolder);

 private:
  void CloseSearch();
  void* dir_ = nullptr;  // the sorted listing of the folder
  std::string folder_;
};
