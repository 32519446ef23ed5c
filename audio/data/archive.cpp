/*
 * Maps sound archives into memory, checks their index and gives out readers for the members, found
 * by numeric id. cPersist holds the one shared list of archives: setting a data folder drops the
 * old list and opens the folder's *.VSK files in sorted order, leaving out corrupt ones. A lookup
 * asks them in that order, and OpenResource turns to a loose file under the folder when none has
 * the member. Member readers hold no data of their own but move the position of their archive, so
 * the archive must outlive them.
 */
#include "audio/data/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio/data/message.h"
#include "audio/data/xml_reader.h"

namespace Torv {

namespace {

// Builds a little-endian word byte by byte, so neither the alignment of p nor the byte order of
// the machine matters: bytes 01 02 00 00 give 0x201, or 513.
uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Entry counts at or above this cannot be allocated.
constexpr uint32_t kMaxEntries = 0x10000000u;

}  // namespace

// ------------------------------------------------------------------- archive

cVskFile::cVskFile(const char* path) : mPath(path ? path : "") {
  // Non-blocking, so that a FIFO or device under an archive name cannot hold the open; only a
  // regular file is used.
  mFd = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (mFd < 0) {
    ShowMessage("VESK: Failed to open VSK file. Error %d\n", errno);
    return;
  }
  struct stat st;
  const bool statted = ::fstat(mFd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    // errno is saved before ShowMessage and close can change it. When fstat succeeded there is no
    // errno to report, so the code is chosen from the file type.
    int err = !statted ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    ShowMessage("VESK: Failed to open VSK file. Error %d\n", err);
    ::close(mFd);
    mFd = -1;
    return;
  }
  const uint64_t fileSize = uint64_t(st.st_size);
  // mmap refuses a length of zero, so an empty file skips the call and is reported as EINVAL, as
  // errno would be stale.
  void* base = fileSize ? ::mmap(nullptr, size_t(fileSize), PROT_READ, MAP_PRIVATE, mFd, 0) : MAP_FAILED;
  if (base == MAP_FAILED) {
    ShowMessage("VESK: Failed to create file mapping for VSK file. Error %d\n",
                fileSize ? errno : EINVAL);
    // Failing here does not set mbCorrupt, which marks a bad index. The index stays empty, so no
    // member is found, and the descriptor is closed by Unmap.
    return;
  }
  mBase = static_cast<uint8_t*>(base);
  mMapSize = size_t(fileSize);
  ::madvise(mBase, mMapSize, MADV_RANDOM);
  // Offsets are 32-bit: only the first 4 GiB can be addressed.
  const uint32_t usable = uint32_t(std::min<uint64_t>(fileSize, 0xFFFFFFFFu));
  muDataEnd = usable;

  // Optional side file.
  {
    cFileReader side((mPath + ".symboltable.xml").c_str(), "r");
    if (side.Open() == kOk) {
      ParsePropertySetDocument(&side, &mSymbols);
      side.Close();
    }
  }

  // The index, checked against the file before use.
  if (usable < 32) {
    mbCorrupt = true;
    return;
  }
  for (int i = 0; i < 8; ++i) mHeader[i] = Word(mBase + 4 * i);
  const uint32_t count = mHeader[3];
  // The sum is made in 64 bits so that a large count cannot wrap and pass. Three entries need 32 +
  // 48 = 80 bytes; a file of 79 is corrupt.
  if (count >= kMaxEntries || 32 + 16 * uint64_t(count) > usable) {
    mbCorrupt = true;
    return;
  }
  // Filled locally and moved to mEntries once each entry has passed, so a corrupt archive exposes
  // no entries.
  std::vector<tVskEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = mBase + 32 + 16 * size_t(i);
    entries[i] = {Word(e), Word(e + 4), Word(e + 8), Word(e + 12)};
    if (uint64_t(entries[i].muOffset) + entries[i].muSize > usable) {
      mbCorrupt = true;
      return;
    }
  }
  mEntries = std::move(entries);
  // If an id occurs twice, the later entry replaces the earlier one.
  for (uint32_t i = 0; i < count; ++i) mIndex[mEntries[i].muId] = i;
  // The check above keeps this sum within 32 bits. Read stops where the last index entry ends;
  // with no entries the limit stays at the usable file size.
  if (count > 0) muDataEnd = std::min(usable, mEntries.back().muOffset + mEntries.back().muSize);
}

cVskFile::~cVskFile() { Unmap(); }

// Resets what it releases, so a second call does nothing. Afterwards Read gives zero bytes and
// MemberData null.
void cVskFile::Unmap() {
  if (mBase) ::munmap(mBase, mMapSize);
  mBase = nullptr;
  mMapSize = 0;
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
}

int32_t cVskFile::Read(void* dst, uint32_t bytes, uint32_t* read) {
  uint32_t n = 0;
  // Subtracting only when the position is below the end keeps the unsigned difference from
  // wrapping. The end of the data is not an error: the result is kOk with a count of 0, so callers
  // must look at the count.
  if (mBase && muPosition < muDataEnd) n = std::min(bytes, muDataEnd - muPosition);
  if (n) std::memcpy(dst, mBase + muPosition, n);
  muPosition += n;
  if (read) *read = n;
  return kOk;
}

int32_t cVskFile::Seek(uint32_t position, uint32_t* newPosition) {
  muPosition = std::min(position, muDataEnd);
  if (newPosition) *newPosition = muPosition;
  return kOk;
}

int32_t cVskFile::GetSize(uint32_t* dataEnd) {
  if (dataEnd) *dataEnd = muDataEnd;
  return kOk;
}

// The caller owns the new reader and must delete it before the archive goes, as it points back to
// it.
int32_t cVskFile::OpenReader(uint32_t id, cIReader** reader) {
  if (reader) *reader = nullptr;
  auto it = mIndex.find(id);
  if (it == mIndex.end()) return kNotFound;
  const tVskEntry& e = mEntries[it->second];
  if (reader) *reader = new cVskReader(this, e.muOffset, e.muSize);
  return kOk;
}

const uint8_t* cVskFile::MemberData(uint32_t id, uint32_t* size) const {
  if (size) *size = 0;
  auto it = mIndex.find(id);
  if (it == mIndex.end() || !mBase) return nullptr;
  const tVskEntry& e = mEntries[it->second];
  // The pointer returned leads straight into the mapping, so it is valid only until Unmap. It
  // neither uses nor moves the position shared by the readers.
  if (uint64_t(e.muOffset) + e.muSize > mMapSize) return nullptr;
  if (size) *size = e.muSize;
  return mBase + e.muOffset;
}

// ------------------------------------------------------------- member reader

int32_t cVskReader::Read(void* dst, uint32_t bytes, uint32_t* read) {
  // Clipped to the member, so a read cannot run on into its neighbour: at position 90 of 100, a
  // request for 32 bytes becomes 10.
  uint32_t want = muPosition < muSize ? std::min(bytes, muSize - muPosition) : 0;
  uint32_t got = 0;
  if (want && mArchive) {
    // Readers of one archive share its position: seek before every read.
    uint64_t at = uint64_t(muOffset) + muPosition;
    if (at <= 0xFFFFFFFFu) {
      mArchive->Seek(uint32_t(at), nullptr);
      mArchive->Read(dst, want, &got);
    }
  }
  muPosition += got;
  if (read) *read = got;
  return kOk;
}

int32_t cVskReader::Seek(int32_t position, int32_t* newPosition) {
  // A negative position means the end of the member, and one past the end is pulled back to it.
  muPosition = position < 0 ? muSize : std::min(uint32_t(position), muSize);
  if (newPosition) *newPosition = int32_t(muPosition);
  return kOk;
}

// ------------------------------------------------------------------ folders

int32_t cTorvDir::FindFirst(const char* pattern, cString* name) {
  mNames.clear();
  mNext = 0;
  mbSearched = true;
  std::string p = pattern ? pattern : "";
  std::replace(p.begin(), p.end(), '\\', '/');
  size_t cut = p.find_last_of('/');
  std::string dir = cut == std::string::npos ? "." : p.substr(0, cut + 1);
  std::string filePattern = cut == std::string::npos ? p : p.substr(cut + 1);
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (::fnmatch(filePattern.c_str(), e->d_name, FNM_CASEFOLD) == 0) mNames.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  // readdir promises no order. Sorting fixes the order in which archives are opened, and so which
  // one wins when two hold the same member.
  std::sort(mNames.begin(), mNames.end());
  return FindNext(name);
}

int32_t cTorvDir::FindNext(cString* name) {
  if (!mbSearched || mNext >= mNames.size()) return kNotFound;
  if (name) *name = mNames[mNext];
  ++mNext;
  return kOk;
}

std::vector<cString> ListArchiveNames(const cString& folder) {
  std::vector<cString> names;
  std::string f = folder;
  if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '/';
  cTorvDir dir;
  cString name;
  for (int32_t r = dir.FindFirst((f + "*.VSK").c_str(), &name); r == kOk; r = dir.FindNext(&name))
    names.push_back(name);
  return names;
}

cString ProjectMemberName(const cString& archiveFileName) {
  size_t dot = archiveFileName.find_last_of('.');
  if (dot == std::string::npos) return cString(archiveFileName + ".xml");
  return cString(archiveFileName.substr(0, dot) + ".xml");
}

bool SafeResourcePath(const char* name, std::string* cleaned) {
  std::string p = name ? name : "";
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty() || p[0] == '/') return false;
  if (p.size() >= 2 && p[1] == ':') return false;  // a drive letter
  std::string out;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(start, end - start);
    // A ".." part is refused even where it would stay inside, as in "a/../b"; a name such as
    // "a..b" passes. Empty and "." parts are dropped, so "a\.\b//c" becomes "a/b/c".
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  if (out.empty()) return false;
  if (cleaned) *cleaned = out;
  return true;
}

namespace {

// Finds a relative path under a folder, matching each part without regard to
// case when the exact name does not exist (data made on case-blind systems).
std::string ResolveCase(const std::string& folder, const std::string& relative) {
  std::string exact = folder + relative;
  if (::access(exact.c_str(), F_OK) == 0) return exact;
  std::string at = folder.empty() ? std::string() : folder;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    // For "Sounds/Hit.wav" where the disk has "sounds/hit.WAV", the first pass turns the path into
    // folder + "sounds/" and the second finds "hit.WAV" there.
    std::string candidate = at + part;
    if (::access(candidate.c_str(), F_OK) != 0) {
      std::string found;
      if (DIR* d = ::opendir(at.empty() ? "." : at.c_str())) {
        while (struct dirent* e = ::readdir(d)) {
          if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
          }
        }
        ::closedir(d);
      }
      // With no match the name as asked for is returned, so the path that then fails to open is
      // the requested one.
      if (found.empty()) return exact;
      candidate = at + found;
    }
    at = candidate;
    if (end < relative.size()) at += '/';
    start = end + 1;
  }
  return at;
}

struct tPersistState {
  cString mDataFolder;
  std::vector<std::unique_ptr<cVskFile>> mArchives;
};

tPersistState& State() {
  static tPersistState state;
  return state;
}

}  // namespace

// ------------------------------------------------------------------ registry

int32_t cPersist::Init(const char* dataFolder) {
  SetDataFolder(dataFolder);
  return kOk;
}

void cPersist::SetDataFolder(const char* dataFolder) {
  // The old archives go first, so readers made from them must no longer be in use. A null folder
  // leaves the list and the folder name empty.
  Shutdown();
  tPersistState& s = State();
  s.mDataFolder.clear();
  if (!dataFolder) return;
  s.mDataFolder = dataFolder;
  if (!s.mDataFolder.empty() && s.mDataFolder.back() != '\\' && s.mDataFolder.back() != '/')
    s.mDataFolder += '/';
  const cString folder = s.mDataFolder;
  for (const cString& name : ListArchiveNames(folder)) OpenArchive((folder + name).c_str());
}

// The data folder is kept, so loose files can still be opened after this.
void cPersist::Shutdown() { State().mArchives.clear(); }

int32_t cPersist::OpenArchive(const char* path) {
  std::unique_ptr<cVskFile> archive(new cVskFile(path));
  if (archive->IsCorrupt()) {
    ShowMessage("Error: VSK File appears to be corrupt:\n%s", path ? path : "");
    return -1;
  }
  State().mArchives.push_back(std::move(archive));
  return kOk;
}

int32_t cPersist::OpenArchiveMember(const tVariant& name, cIReader** reader) {
  if (reader) *reader = nullptr;
  uint32_t id = name.GetNameId();
  // The first archive that has the id wins. Without a reader argument this only tests for
  // existence, and the reader made for the test is deleted.
  for (auto& archive : State().mArchives) {
    cIReader* r = nullptr;
    if (archive->OpenReader(id, &r) == kOk) {
      if (reader) {
        *reader = r;
      } else {
        delete r;
      }
      return kOk;
    }
  }
  return kNotFound;
}

int32_t cPersist::OpenResource(const tVariant& name, cIReader** reader) {
  if (OpenArchiveMember(name, reader) == kOk) return kOk;
  return OpenLooseFile(name.GetString().c_str(), reader);
}

int32_t cPersist::OpenLooseFile(const char* name, cIReader** reader) {
  if (reader) *reader = nullptr;
  std::string relative;
  if (!SafeResourcePath(name, &relative)) {
    LogLine("VESK: resource name refused (outside the data folder): %s", name ? name : "");
    return kNotFound;
  }
  std::string path = ResolveCase(State().mDataFolder, relative);
  // kOk means that the name was acceptable, not that the file exists: the reader is only created
  // here, and its Open has still to be called and checked.
  if (reader) *reader = new cFileReader(path.c_str(), "rb");
  return kOk;
}

const cString& cPersist::GetDataFolder() { return State().mDataFolder; }

const std::vector<std::unique_ptr<cVskFile>>& cPersist::Archives() { return State().mArchives; }

}  // namespace Torv
