// Memory files, files inside mounted packs, read-only file mappings and folder helpers.
#include "core/files/memfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/files/packfile.h"
#include "core/base/settings.h"

namespace {

// Memory-file names of registered blocks, with the number of index entries naming each.
std::map<str, int>& Registered() {
  // Created on first use and never deleted, so the map stays usable while other static objects are
  // being destroyed.
  static auto* registered = new std::map<str, int>();
  return *registered;
}

// Two index entries may name the same block, so the block stays openable until the last of them is
// gone. With a count of 2, the first call leaves 1 and the second erases the name. An unknown name
// is ignored.
void Unregister(const str& memoryName) {
  auto it = Registered().find(memoryName);
  if (it == Registered().end()) return;
  if (--it->second <= 0) Registered().erase(it);
}

// The number after position `from` of the name (atoi-like, but 64-bit and never negative:
// -1 when there is no number).
long long NumberAt(const char* text) {
  // strtoll would accept leading spaces and a sign, so the first character must already be a
  // digit. Parsing stops at the first non-digit: "12,4" gives 12.
  if (text == nullptr || *text < '0' || *text > '9') return -1;
  errno = 0;
  long long v = std::strtoll(text, nullptr, 10);
  // strtoll reports overflow only through errno, which is why it is cleared just before the call.
  if (errno != 0 || v < 0) return -1;
  return v;
}

// Takes a 64-bit position so that callers can add two ints without overflow before clamping. The
// position equal to size is allowed and means the end.
int ClampPosition(long long position, int size) {
  if (position < 0) return 0;
  if (position > size) return size;
  return static_cast<int>(position);
}

// Copies up to n bytes from data[*position..size); text mode drops carriage returns.
int CopyOut(const uint8_t* data, int size, int* position, void* buffer, int n, int mode) {
  // Relies on 0 <= *position <= size, which ClampPosition and the copy below maintain. A negative
  // n falls out at the n <= 0 test.
  int available = size - *position;
  if (n > available) n = available;
  if (n <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (mode == kFileReadText) {
    int stored = 0;
    // Dropped bytes advance the position but not the stored count. For "a\r\nb" with n = 4, all
    // four bytes are consumed and 3 is returned, so the result can't be used to work out the new
    // position.
    while (stored < n && *position < size) {
      uint8_t c = data[(*position)++];
      if (c != 13) out[stored++] = c;
    }
    return stored;
  }
  std::memcpy(out, data + *position, static_cast<size_t>(n));
  *position += n;
  return n;
}

// HOME wins when it is absolute. When it is unset, empty or relative, the password database
// decides. An empty result means no home is known, and callers must check for it before appending
// a path.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd* pw = ::getpwuid(::getuid());
  if (pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return std::string();
}

// An XDG variable when it holds an absolute path, else the default below the home folder.
std::string XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  std::string home = HomeFolder();
  // Without this test the fallback would turn into a path below the root, such as "/.config".
  if (home.empty()) return std::string();
  return home + "/" + fallback;
}

void MakeFolders(const std::string& path) {
  if (path.empty()) return;
  // Starting the search at 1 skips the leading slash, so "/a/b" makes "/a" and then "/a/b". The
  // mkdir results are ignored because a folder that already exists also reports failure. Callers
  // notice a missing folder only later.
  size_t pos = 1;
  for (;;) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(0, slash);
    if (!part.empty()) ::mkdir(part.c_str(), 0755);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
}

// An empty folder stays empty rather than becoming "/", so callers can still test the result for
// failure.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Copies text into out (at most length bytes, always terminated when length > 0).
void CopyBounded(char* out, int length, const std::string& text) {
  if (out == nullptr || length <= 0) return;
  // One byte is kept for the terminator: with length 4, "abcdef" is stored as "abc" plus the NUL.
  size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Tries the environment, then the user-dirs file, then the default below the home folder. The
// result is only a candidate path; GetDesktopFolder checks that it exists.
std::string DesktopPath() {
  const char* env = std::getenv("XDG_DESKTOP_DIR");
  if (env != nullptr && env[0] == '/') return env;
  std::string home = HomeFolder();
  if (home.empty()) return std::string();
  std::string dirs = XdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs";
  int fd = OpenRegularFile(dirs.c_str(), O_RDONLY);
  if (fd >= 0) {
    // The file is a few lines; anything far longer is not one.
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The size test runs after each read, so the text can pass 65536 by less than one buffer
    // before the loop ends.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) {
      text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    std::string found = DesktopFromUserDirs(text, home);
    if (!found.empty()) return found;
  }
  return home + "/Desktop";
}

}  // namespace

std::string DesktopFromUserDirs(const std::string& text, const std::string& home) {
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string s = text.substr(start, end - start);
    start = end + 1;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // The key must start in the first column, so commented or indented lines don't count. The loop
    // goes on after a match, which lets a later line replace an earlier one.
    if (s.compare(0, key.size(), key) != 0) continue;
    size_t close = s.find('"', key.size());
    if (close == std::string::npos) continue;
    found = s.substr(key.size(), close - key.size());
  }
  // With home "/home/u", the value "$HOME/Bureau" becomes "/home/u/Bureau". A value that is still
  // relative afterwards gives an empty result, and DesktopPath then falls back to its default.
  if (found.compare(0, 5, "$HOME") == 0) found = home + found.substr(5);
  if (!found.empty() && found[0] == '/') return found;
  return std::string();
}

// --- TMemoryFile --------------------------------------------------------------------------

bool TMemoryFile::Open(const str& name, int mode) {
  // Closing first means that each refusal below leaves an empty file with no base pointer, which
  // Read treats as end of data.
  Close();
  mode_ = mode;
  if (!IsReadMode(mode)) return false;
  const char* text = name.CStr();
  if (text[0] == 0) return false;
  // Skips the one-character marker; the empty-name test above guarantees that text + 1 is still
  // inside the string.
  long long address = NumberAt(text + 1);
  if (address <= 0) return false;
  const char* comma = std::strchr(text, ',');
  if (comma == nullptr) {
    Close();
    return false;
  }
  long long size = NumberAt(comma + 1);
  // The registry is asked for the whole name, so the size is part of the match: a block registered
  // with size 6 can't be opened with size 600. The INT_MAX limit is there because positions and
  // lengths are ints.
  if (size < 0 || size > INT_MAX || !IsRegisteredMemoryFile(name)) {
    LogPrintf("Refused memory file %s: no such block", text);
    Close();
    return false;
  }
  // The file borrows the block and never frees it, so the memory must outlive the open file.
  base_ = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  size_ = static_cast<int>(size);
  position_ = 0;
  return true;
}

void TMemoryFile::Close() {
  base_ = nullptr;
  size_ = 0;
  position_ = 0;
}

// Steps back one stored byte and stops at 0.
void TMemoryFile::UngetLast() { Seek(-1, kSeekCurrent); }

void TMemoryFile::Seek(int offset, int origin) {
  // An origin other than current or end counts from the start. The sum is 64-bit: with size 10,
  // seeking +5 from the end computes 15 and clamps to 10.
  long long base = origin == kSeekCurrent ? position_ : origin == kSeekEnd ? size_ : 0;
  position_ = ClampPosition(base + offset, size_);
}

int TMemoryFile::Length() { return size_; }
int TMemoryFile::Tell() { return position_; }

int TMemoryFile::Read(void* buffer, int n) {
  if (base_ == nullptr) return 0;
  return CopyOut(base_, size_, &position_, buffer, n, mode_);
}

int TMemoryFile::Write(const void*, int) { return 0; }
// True as soon as the position reaches the end, even before a read fails; TFlatFileMap needs a
// read past the end first. An empty block is therefore at its end right after Open.
bool TMemoryFile::Eof() { return position_ == size_; }

// --- TFlatFileMap -------------------------------------------------------------------------

bool TFlatFileMap::Open(const str& name, int mode) {
  Close();
  const char* text = name.CStr();
  if (text[0] == 0) return false;
  // The name has the form PackEntryName builds, "@slot:offset,size". The slot is an index into
  // PackTable, so table positions must not shift while such names are in use.
  long long slot = NumberAt(text + 1);
  const std::vector<TFileMapHandler>& table = PackTable();
  if (table.empty() || slot < 0 || slot >= static_cast<long long>(table.size())) return false;
  const uint8_t* view = nullptr;
  size_t mapped = 0;
  // Fails for a slot whose mapping is closed, which covers packs that are in the table but could
  // not be mapped.
  if (!GetPackSlotView(static_cast<int>(slot), &view, &mapped)) {
    LogPrintf("error reading %s from flat file", text);
    return false;
  }
  const char* colon = std::strchr(text, ':');
  const char* comma = std::strchr(text, ',');
  mode_ = mode;
  if (colon == nullptr || comma == nullptr) {
    Close();
    return false;
  }
  long long offset = NumberAt(colon + 1);
  long long size = NumberAt(comma + 1);
  // The offset is tested first so that the subtraction can't wrap. With 100 bytes mapped, offset
  // 90 and size 20 are refused because 20 > 10, while offset 100 with size 0 passes.
  if (offset < 0 || size < 0 || size > INT_MAX || static_cast<unsigned long long>(offset) > mapped ||
      static_cast<unsigned long long>(size) > mapped - static_cast<size_t>(offset)) {
    LogPrintf("error reading %s from flat file: outside the pack", text);
    Close();
    return false;
  }
  // Points into the slot's mapping without holding a reference to it. The slot must stay open for
  // as long as this file is read; Close here doesn't unmap anything.
  data_ = view + offset;
  size_ = static_cast<int>(size);
  position_ = 0;
  endReached_ = false;
  return true;
}

void TFlatFileMap::Close() {
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
  endReached_ = true;
}

// Stepping back also takes back an end-of-file seen by the previous read.
void TFlatFileMap::UngetLast() {
  Seek(-1, kSeekCurrent);
  endReached_ = false;
}

void TFlatFileMap::Seek(int offset, int origin) {
  long long base = origin == kSeekCurrent ? position_ : origin == kSeekEnd ? size_ : 0;
  long long target = base + offset;
  position_ = ClampPosition(target, size_);
  // A target beyond the end is clamped but leaves the flag as it was; seeking exactly to the end
  // clears it. Only Read sets the flag while a file is open.
  if (target <= size_) endReached_ = false;
}

int TFlatFileMap::Length() { return size_; }
int TFlatFileMap::Tell() { return position_; }

int TFlatFileMap::Read(void* buffer, int n) {
  if (data_ == nullptr || n < 0) return 0;
  // Asking for more than is left is what marks the end. Reading exactly 10 bytes of a 10-byte file
  // leaves Eof false, and the next read makes it true. The sum is widened so that a large n can't
  // overflow.
  if (static_cast<long long>(position_) + n > size_) {
    endReached_ = true;
    n = size_ - position_;
  }
  return CopyOut(data_, size_, &position_, buffer, n, mode_);
}

int TFlatFileMap::Write(const void*, int) { return 0; }
bool TFlatFileMap::Eof() { return endReached_; }

// --- File mappings ------------------------------------------------------------------------

TFileMapData::~TFileMapData() { Close(); }

bool TFileMapData::Open(const str& path) {
  Close();
  std::string p = path.ToStdString();
  if (p.compare(0, 2, "::") == 0) p = p.substr(2);
  if (p.empty()) return false;
  fd_ = OpenRegularFile(p.c_str(), O_RDONLY);
  if (fd_ < 0) {
    Close();
    return false;
  }
  struct stat sb;
  // An empty file is refused here because mmap does not accept a zero length.
  if (::fstat(fd_, &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_size <= 0) {
    Close();
    return false;
  }
  void* view = ::mmap(nullptr, static_cast<size_t>(sb.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (view == MAP_FAILED) {
    Close();
    return false;
  }
  view_ = static_cast<const uint8_t*>(view);
  size_ = static_cast<size_t>(sb.st_size);
  return true;
}

void TFileMapData::Close() {
  // Needs the old size_, so the unmapping comes before the fields are reset. The reset makes
  // repeated calls harmless, which Open and the destructor depend on.
  if (view_ != nullptr) ::munmap(const_cast<uint8_t*>(view_), size_);
  if (fd_ >= 0) ::close(fd_);
  view_ = nullptr;
  size_ = 0;
  fd_ = -1;
}

TFileMapHandler::TFileMapHandler() : data_(std::make_shared<TFileMapData>()) {}

bool TFileMapHandler::Open(const str& path) {
  // The path is kept even if opening fails, because MountPackFile finds a pack's slot again by
  // this path.
  path_ = path;
  return data_->Open(path);
}

// The mapping is shared, so closing one handler closes it for its copies too, and views obtained
// earlier become invalid.
void TFileMapHandler::Close() { data_->Close(); }
const uint8_t* TFileMapHandler::GetView() const { return data_->View(); }
size_t TFileMapHandler::GetSize() const { return data_->View() == nullptr ? 0 : data_->Size(); }

// --- Memory-file registry -----------------------------------------------------------------

str MemoryFileName(const void* address, uint32_t size) {
  // A 4-byte block at address 4096 is named "&4096,4". The same text serves as registry key and as
  // the input TMemoryFile::Open parses, so both must change together.
  return str::Format("&%" PRIuPTR ",%" PRIu32, reinterpret_cast<uintptr_t>(address), size);
}

void RegisterMemoryFile(TAssetIndex& map, const str& name, const void* address, uint32_t size) {
  str given = name;
  given.Replace("\\", "/", str::kAll);
  if (address != nullptr) {
    str key = given;
    key.ToLower();
    auto old = map.find(key);
    // The replaced block loses one count, or its name would stay openable with no entry left.
    // Values starting with another character, such as "@" pack entries, are not counted.
    // Registering the same block again takes its count from 1 to 0 and back to 1.
    if (old != map.end() && !old->second.IsEmpty() && old->second.At(0) == '&') Unregister(old->second);
    str value = MemoryFileName(address, size);
    map[key] = value;
    ++Registered()[value];
    return;
  }
  // Slashes are normalised here but case is not, so "Data/Blob.bin" doesn't remove the entry
  // stored as "data/blob.bin".
  auto it = map.find(given);
  if (it == map.end()) return;
  if (!it->second.IsEmpty() && it->second.At(0) == '&') Unregister(it->second);
  map.erase(it);
}

bool IsRegisteredMemoryFile(const str& memoryName) { return Registered().count(memoryName) != 0; }

// Leaves the asset index alone: "&" names still stored there are refused by TMemoryFile::Open from
// now on.
void ClearMemoryFiles() { Registered().clear(); }

// --- Folder helpers -----------------------------------------------------------------------

str GetFullPath(const str& path) {
  std::string p = path.ToStdString();
  if (p.empty()) return str();
  // With a null buffer realpath allocates the result, which must be freed. It returns null when
  // part of the path doesn't exist; the code below then only prefixes the current folder and
  // leaves "." and ".." unresolved.
  char* real = ::realpath(p.c_str(), nullptr);
  if (real != nullptr) {
    str result(real);
    std::free(real);
    return result;
  }
  if (p[0] == '/') return path;
  str cwd = GetCurrentDir();
  if (cwd.IsEmpty()) return str();
  return cwd + "/" + path;
}

int GetDesktopFolder(char* out, int length) {
  if (out == nullptr) return -1;
  std::string desktop = DesktopPath();
  if (desktop.empty()) return -1;
  // Only read: a desktop the account does not have is not made for it.
  struct stat sb;
  if (::stat(desktop.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return -1;
  std::string full = WithSlash(GetFullPath(str(desktop)).ToStdString());
  if (full.empty()) return -1;
  CopyBounded(out, length, full);
  int needed = static_cast<int>(full.size());
  // The needed length leaves out the terminator, so a length equal to it is still too small. In
  // that case out holds the truncated path.
  return needed >= length ? needed : 0;
}

int GetDataFolder(bool allUsers, const char* gameFolder, char* out, int length) {
  std::string publisher = HasSetting(settingnames::kPublisher)
                              ? GetSetting(settingnames::kPublisher).ToStdString() + "/"
                              : std::string("Vornic/");
  // A publisher setting that is present but empty gives just "/", which is cleared so that the
  // game folder sits directly in the base folder.
  if (publisher == "/") publisher.clear();
  if (gameFolder == nullptr || out == nullptr) return -1;
  std::string base = allUsers ? XdgFolder("XDG_CONFIG_HOME", ".config")
                              : XdgFolder("XDG_DATA_HOME", ".local/share");
  if (base.empty()) return -1;
  // The base must exist before GetFullPath, since realpath resolves only existing paths.
  MakeFolders(base);
  std::string folder = WithSlash(GetFullPath(str(base)).ToStdString());
  CopyBounded(out, length, folder);
  // The 1 is the trailing slash: "/d/" + "Vornic/" + "Tansy" + "/" is 3 + 7 + 5 + 1 = 16. A length
  // of 16 has no room for the terminator and returns 16; 17 is enough. On that return out holds
  // the base folder, cut to fit.
  int sum = static_cast<int>(folder.size() + publisher.size() + std::strlen(gameFolder) + 1);
  if (length <= sum) return sum;
  // mkdir creates one level at a time, so the publisher folder has to come before the game folder.
  std::string result = folder + publisher;
  ::mkdir(result.c_str(), 0755);
  result += gameFolder;
  result = WithSlash(result);
  ::mkdir(result.c_str(), 0755);
  CopyBounded(out, length, result);
  return 0;
}

// --- TDirectoryIterator -------------------------------------------------------------------

namespace {
struct DirListing {
  std::vector<std::pair<std::string, bool>> entries;  // sorted by name
  size_t next = 0;
};
}  // namespace

TDirectoryIterator::TDirectoryIterator(const char* folder) {
  if (folder == nullptr) return;
  folder_ = folder;
  DIR* dir = ::opendir(folder_.empty() ? "." : folder_.c_str());
  if (dir == nullptr) return;
  // The whole folder is read here, so later changes on disk don't affect the iteration. When the
  // folder can't be opened, dir_ stays null and Next returns false at once.
  auto* listing = new DirListing();
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    bool isDir = false;
    if (e->d_type == DT_DIR) {
      isDir = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      // Not every file system fills in d_type, and a link says nothing about its target, so stat
      // decides. A link to a folder counts as a folder; one whose target is missing counts as a
      // file.
      struct stat sb;
      std::string full = folder_ + "/" + e->d_name;
      isDir = ::stat(full.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
    }
    listing->entries.emplace_back(e->d_name, isDir);
  }
  ::closedir(dir);
  // A stable order on every machine.
  std::sort(listing->entries.begin(), listing->entries.end());
  dir_ = listing;
}

TDirectoryIterator::~TDirectoryIterator() { CloseSearch(); }

void TDirectoryIterator::CloseSearch() {
  delete static_cast<DirListing*>(dir_);
  dir_ = nullptr;
}

bool TDirectoryIterator::Next(str& name, bool* isFolder) {
  auto* listing = static_cast<DirListing*>(dir_);
  if (listing == nullptr) return false;
  while (listing->next < listing->entries.size()) {
    const auto& entry = listing->entries[listing->next++];
    if (isFolder == nullptr && entry.second) continue;
    // The name and flag are copied out before CloseSearch, because entry refers into the listing
    // that it deletes.
    name = str(entry.first);
    if (isFolder != nullptr) *isFolder = entry.second;
    // Frees the listing together with the last entry instead of waiting for one more call. Later
    // calls find dir_ null and return false.
    if (listing->next >= listing->entries.size()) CloseSearch();
    return true;
  }
  CloseSearch();
  return false;
}
