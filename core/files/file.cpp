// The file layer: path resolution, the asset index and the disk file.
#include "core/files/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "core/base/debuglog.h"
#include "core/files/memfile.h"
#include "core/files/packfile.h"
#include "core/base/settings.h"

namespace {

// The one state shared by the free functions below. The three folders are held with forward
// slashes and no trailing slash, because ResolvePath adds its own.
struct FileLayerState {
  str userFolder;
  str commonFolder;
  str desktopFolder;
  bool firstPeek = false;
  // Keys are lower-case logical names with forward slashes. A value is a disk path, or a name
  // starting with '@' (pack) or '&' (memory), and that first character picks the backend in
  // NewFileDataFor.
  TAssetIndex index;
  // Names in the same lower-case form as the index keys, so the two can be compared directly.
  std::set<str> exclusions;
  std::function<void(const str&)> saveHook;
  TSaveFailureHandler saveFailure;
};

FileLayerState& State() {
  static FileLayerState* state = new FileLayerState();  // lives for the whole process
  return *state;
}

// The top folder has depth 0, so folders down to depth 48 are indexed and one at 49 is skipped
// with its contents.
constexpr int kMaxIndexDepth = 48;
constexpr long kMaxManifestSize = 100000;

// Changes A to Z alone and keeps the length, so UTF-8 bytes pass unharmed and an offset found in
// the lower-case copy also fits the original string.
std::string ToLowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string Slashes(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && s.compare(0, n, prefix) == 0;
}

}  // namespace

// Expects a name already in lower case: "User:x" would not be recognised.
bool HasFolderPrefix(const std::string& lowerName) {
  for (const char* prefix : {"user:", "common:", "desktop:", "::"}) {
    if (StartsWith(lowerName, prefix)) return true;
  }
  return false;
}

int OpenRegularFile(const char* path, int flags) {
  if (path == nullptr || *path == '\0') return -1;
  // Without O_NONBLOCK a FIFO would block here until a peer opened its other end.
  int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // The type is checked on the open descriptor, not on the path, so the thing examined is the
  // thing that was opened. A folder can be opened for reading and is turned away here.
  struct stat sb;
  bool stated = ::fstat(fd, &sb) == 0;
  if (!stated || !S_ISREG(sb.st_mode)) {
    // Folders are simply not files; FIFOs, devices and sockets are worth a line.
    if (stated && !S_ISDIR(sb.st_mode)) {
      LogPrintf("Not a regular file, not opened: %s", LogEscape(path).c_str());
    }
    ::close(fd);
    return -1;
  }
  // The flag served just the open; the caller gets a descriptor in ordinary blocking mode and has
  // to close it.
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

namespace {

// A remainder that stays inside its folder: not absolute and no ".." segment.
bool StaysInside(const std::string& rest) {
  if (!rest.empty() && rest[0] == '/') return false;
  size_t start = 0;
  // Walks the segments between slashes: "a/../b" fails on its second one, while "a..b" passes
  // because the segment is longer than two characters. Callers turn backslashes into slashes
  // first, or ".." could hide between them.
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (rest.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

bool Accessible(const std::string& path, int how) { return ::access(path.c_str(), how) == 0; }

// True when an index value may stand for a "user:", "common:" or "desktop:" name: a file in
// that folder, or a disk file outside the asset folder.
bool IsUserFileEntry(const std::string& value, const std::string& base) {
  if (value.empty() || value[0] == '@' || value[0] == '&') return false;
  if (StartsWith(value, base.c_str())) return true;
  if (StartsWith(ToLowerAscii(value), "assets/")) return false;
  char* assets = ::realpath("assets", nullptr);
  if (assets == nullptr) return true;
  std::string top(assets);
  std::free(assets);
  // The folder holding the file is resolved, not the file itself, so a linked file is judged by
  // where the link stands.
  size_t slash = value.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : value.substr(0, slash);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return true;
  std::string where(real);
  std::free(real);
  // The '/' after the common part is required, so that "/g/assets2/x" does not count as lying in
  // "/g/assets".
  return !(where == top || (where.size() > top.size() && where.compare(0, top.size(), top) == 0 &&
                            where[top.size()] == '/'));
}

// Creates the missing folders of a path that lies below the user or the common folder.
void CreateFoldersFor(const std::string& resolved) {
  const FileLayerState& st = State();
  std::string base;
  for (const str* folder : {&st.userFolder, &st.commonFolder}) {
    std::string f = folder->ToStdString();
    // The separator must follow the folder's name, or "/home/u2/x" would pass as lying below
    // "/home/u".
    if (!f.empty() && resolved.size() > f.size() + 1 && resolved.compare(0, f.size(), f) == 0 &&
        resolved[f.size()] == '/') {
      base = f;
      break;
    }
  }
  if (base.empty()) return;
  // One mkdir makes the base folder itself; its own parents have to exist already.
  if (!Accessible(base, F_OK)) ::mkdir(base.c_str(), 0755);
  std::string rest = resolved.substr(base.size() + 1);
  std::string path = base;
  size_t start = 0;
  for (;;) {
    // The piece after the last slash is the file's name and is left alone: "a/b/c.dat" creates a
    // and then a/b. Failures are not reported here; the open that follows fails if a folder is
    // missing.
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) break;
    path += "/" + rest.substr(start, slash - start);
    if (!Accessible(path, R_OK | W_OK)) ::mkdir(path.c_str(), 0755);
    start = slash + 1;
  }
}

// Expects a name that ResolvePath produced, since that function writes a raw file called "&x" as
// "./&x" to keep it out of the memory branch. The caller owns the result.
TFileData* NewFileDataFor(const str& resolved) {
  char c = resolved.IsEmpty() ? 0 : resolved.At(0);
  if (c == '@') return new TFlatFileMap();
  if (c == '&') return new TMemoryFile();
  return new TDiskFileData();
}

// Folders already indexed in one pass, by device and inode: links to a folder (or to one
// above it) are followed once, never in a loop.
using TVisitedFolders = std::set<std::pair<dev_t, ino_t>>;

// One pass over a folder tree: the real path of its top and the folders seen.
struct TIndexPass {
  std::string top;  // real path, no trailing '/'
  TVisitedFolders visited;
};

// True when real lies in folder (or is it).
bool IsInside(const std::string& real, const std::string& folder) {
  // The root needs its own case: the test below looks for a '/' right after the folder's name, and
  // in "/usr" that place holds a 'u'.
  if (folder == "/") return true;
  return real == folder || (real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0 &&
                            real[folder.size()] == '/');
}

// Why a linked entry is not followed (null when it is): a link may lead out of the asset folder
// (the build links its folders to the sources), but never to the disk's root or to a folder
// that holds the asset folder, which would index the disk.
const char* RefusedLinkReason(const std::string& linkPath, const TIndexPass& pass) {
  struct stat lsb;
  // Entries that are not links need no judging. lstat looks at the link itself, where stat would
  // describe its target.
  if (::lstat(linkPath.c_str(), &lsb) != 0 || !S_ISLNK(lsb.st_mode)) return nullptr;
  char* resolved = ::realpath(linkPath.c_str(), nullptr);
  if (resolved == nullptr) return "leads nowhere";
  std::string real(resolved);
  std::free(resolved);
  // A link to a place inside the tree is allowed; the set of visited folders keeps it from being
  // indexed twice or forever.
  if (IsInside(real, pass.top)) return nullptr;
  if (real == "/" || IsInside(pass.top, real)) return "leads to a folder that holds the asset folder";
  return nullptr;
}

void BuildAssetIndexAt(const str& folder, const str& logicalPrefix, int depth, TIndexPass& pass);

// The writer's pid of a SaveFileAtomic temporary name ("<name>.<pid>-<n>.tmp"), or 0.
pid_t TemporaryWriter(const std::string& name) {
  // Reads the name from its end. In "save.dat.1234-7.tmp" the dash is found first, then the dot
  // before it, and the digits between them give 1234. The pattern must stay in step with the names
  // SaveFileAtomic makes.
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) return 0;
  size_t end = name.size() - 4;
  size_t dash = name.rfind('-', end);
  if (dash == std::string::npos || dash + 1 == end) return 0;
  size_t dot = name.rfind('.', dash);
  if (dot == std::string::npos || dot + 1 == dash || dot == 0) return 0;
  for (size_t i = dot + 1; i < end; ++i) {
    if (i != dash && (name[i] < '0' || name[i] > '9')) return 0;
  }
  // At most nine digits, so the number fits a pid_t.
  if (dash - dot - 1 > 9) return 0;
  return static_cast<pid_t>(std::strtol(name.c_str() + dot + 1, nullptr, 10));
}

std::string ExecutableOf(const std::string& pid) {
  char buf[4096];
  // readlink writes no terminator, so the string is built from the returned length. The result is
  // empty when the link cannot be read.
  ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// True while the writer may still finish its save: a live process of this program other than
// this one (which is only starting).
bool WriterMayBeSaving(pid_t pid) {
  // A file carrying this process's own pid was left by an earlier process that had the same
  // number.
  if (pid <= 0 || pid == ::getpid()) return false;
  // Signal 0 sends nothing and just tests whether the process exists. EPERM means that it does but
  // belongs to someone else.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  std::string theirs = ExecutableOf(std::to_string(static_cast<long>(pid)));
  // A process that cannot be looked at may be ours: its file stays.
  if (theirs.empty()) return true;
  return theirs == ExecutableOf("self");
}

// Entries indexed before the manifest was read (the game may index the asset folder early)
// leave the index when the manifest names them or a folder above them.
void DropExcludedEntries() {
  FileLayerState& st = State();
  if (st.exclusions.empty()) return;
  for (auto it = st.index.begin(); it != st.index.end();) {
    std::string key = it->first.ToStdString();
    bool excluded = st.exclusions.count(it->first) != 0;
    // Tests each folder above the entry: for "music/a/b.ogg" these are "music" and then "music/a".
    for (size_t slash = key.find('/'); !excluded && slash != std::string::npos; slash = key.find('/', slash + 1)) {
      excluded = st.exclusions.count(str(key.substr(0, slash))) != 0;
    }
    it = excluded ? st.index.erase(it) : std::next(it);
  }
}

}  // namespace

// --- TDiskFileData ------------------------------------------------------------------------

TDiskFileData::~TDiskFileData() { Close(); }

bool TDiskFileData::Open(const str& name, int mode) {
  Close();
  if (name.IsEmpty()) return false;
  const char* cmode = "rb";
  int flags = O_RDONLY;
  // The open flags and the stdio mode must agree. Creating and truncating happen in the open call,
  // because fdopen with "w" does not truncate.
  switch (mode) {
    case kFileReadBinary: cmode = "rb"; break;
    case kFileWriteBinary: cmode = "wb"; flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case kFileWriteText: cmode = "w"; flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case kFileAppendBinary: cmode = "ab"; flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case kFileAppendText: cmode = "a"; flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: cmode = "r"; break;
  }
  int fd = OpenRegularFile(name.CStr(), flags);
  if (fd < 0) return false;
  file_ = ::fdopen(fd, cmode);
  if (file_ == nullptr) {
    ::close(fd);
    return false;
  }
  // Read needs the mode later to decide whether line ends are translated.
  mode_ = mode;
  return true;
}

void TDiskFileData::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  last_ = -1;
}

void TDiskFileData::UngetLast() {
  // One byte can be put back per read; last_ is then cleared, so a second call does nothing. After
  // a CR LF in text mode the byte put back is the LF.
  if (file_ != nullptr && last_ >= 0) std::ungetc(last_, file_);
  last_ = -1;
}

void TDiskFileData::Seek(int offset, int origin) {
  if (file_ == nullptr) return;
  int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
  std::fseek(file_, offset, whence);
}

int TDiskFileData::Length() {
  if (file_ == nullptr) return 0;
  // Measured by seeking to the end and back, so the position survives but the end-of-file flag is
  // cleared. Lengths beyond int's range are reported as 0x7FFFFFFF.
  long pos = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  long len = std::ftell(file_);
  std::fseek(file_, pos, SEEK_SET);
  if (len < 0) return 0;
  return len > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(len);
}

int TDiskFileData::Tell() { return file_ == nullptr ? 0 : static_cast<int>(std::ftell(file_)); }

int TDiskFileData::Read(void* buffer, int n) {
  if (file_ == nullptr || n <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (mode_ == kFileReadText) {
    // Text mode reads line ends written as CR LF as a single LF.
    int stored = 0;
    while (stored < n) {
      int c = std::getc(file_);
      if (c == EOF) break;
      if (c == '\r') {
        // A CR needs one byte of lookahead. "a\r\nb" is returned as three bytes, while a CR
        // followed by something else stays and the other byte goes back to the stream.
        int d = std::getc(file_);
        if (d == '\n') {
          c = '\n';
        } else if (d != EOF) {
          std::ungetc(d, file_);
        }
      }
      out[stored++] = static_cast<uint8_t>(c);
    }
    if (stored > 0) last_ = out[stored - 1];
    return stored;
  }
  size_t got = std::fread(buffer, 1, static_cast<size_t>(n), file_);
  if (got > 0) last_ = out[got - 1];
  return static_cast<int>(got);
}

int TDiskFileData::Write(const void* buffer, int n) {
  if (file_ == nullptr || n <= 0) return 0;
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(n), file_));
}

// Becomes true once a read has run into the end, not when the position merely reaches it. A closed
// file counts as ended.
bool TDiskFileData::Eof() { return file_ == nullptr || std::feof(file_) != 0; }

bool TDiskFileData::Sync() {
  if (file_ == nullptr) return false;
  // The flush has to come first: fsync covers what the system holds, not bytes still in the stdio
  // buffer.
  if (std::fflush(file_) != 0) return false;
  return ::fsync(fileno(file_)) == 0;
}

// --- TFile -------------------------------------------------------------------------------

TFile::~TFile() { Close(); }

bool TFile::Open(const str& path, int mode) {
  Close();
  // Existence is checked for reading alone, since a file opened for writing may not exist yet.
  str resolved = ResolvePath(path, IsReadMode(mode));
  if (resolved.IsEmpty()) return false;
  TFileData* data = NewFileDataFor(resolved);
  // Pack and memory names have no folders on disk to create.
  if (!IsReadMode(mode) && resolved.At(0) != '@' && resolved.At(0) != '&') {
    CreateFoldersFor(resolved.ToStdString());
  }
  if (!data->Open(resolved, mode)) {
    delete data;
    return false;
  }
  data_ = data;
  return true;
}

bool TFile::OpenSystemPath(const str& path, int mode) {
  Close();
  // Skips ResolvePath, so the path is taken as it stands: no prefixes, no index and no folder
  // creation, and a leading '@' or '&' has no special meaning.
  auto* data = new TDiskFileData();
  if (!data->Open(path, mode)) {
    delete data;
    return false;
  }
  data_ = data;
  return true;
}

void TFile::Close() {
  if (data_ == nullptr) return;
  data_->Close();
  delete data_;
  data_ = nullptr;
}

void TFile::Seek(int offset, int origin) {
  if (data_ != nullptr) data_->Seek(offset, origin);
}
int TFile::Tell() { return data_ == nullptr ? -1 : data_->Tell(); }
int TFile::Length() { return data_ == nullptr ? 0 : data_->Length(); }
int TFile::Read(void* buffer, int n) { return data_ == nullptr ? 0 : data_->Read(buffer, n); }
int TFile::Write(const void* buffer, int n) {
  return data_ == nullptr ? 0 : data_->Write(buffer, n);
}
bool TFile::Eof() { return data_ == nullptr || data_->Eof(); }

int TFile::GetChar() {
  // Read into an unsigned byte, so 0xFF comes back as 255 and stays distinct from the -1 for the
  // end.
  uint8_t c = 0;
  if (Read(&c, 1) != 1) return -1;
  return c;
}

void TFile::UngetChar() {
  if (data_ != nullptr) data_->UngetLast();
}

char* TFile::Gets(char* buffer, int n) {
  if (buffer == nullptr || n <= 0) return nullptr;
  int i = 0;
  // Stops after a line end, which stays in the buffer, or at n - 1 characters to leave room for
  // the terminator.
  while (i < n - 1) {
    int c = GetChar();
    if (c < 0) break;
    buffer[i++] = static_cast<char>(c);
    if (c == '\n' || c == '\r') break;
  }
  buffer[i] = 0;
  // Success returns the position of the terminator, not the start of the buffer. A last line
  // without a line end still fills the buffer, but the read past it sets the end flag and the
  // result is null.
  if (Eof()) return nullptr;
  return buffer + i;
}

bool TFile::Sync() {
  // Pack and memory files have nothing to push to a disk, so being open is enough for them to
  // succeed.
  auto* disk = dynamic_cast<TDiskFileData*>(data_);
  return disk == nullptr ? data_ != nullptr : disk->Sync();
}

// --- C-style API -------------------------------------------------------------------------

TFile* FileOpen(const str& path, int mode) {
  auto* file = new TFile();
  if (!file->Open(path, mode)) {
    delete file;
    return nullptr;
  }
  return file;
}

// Deleting also closes, through the destructor. These wrappers accept null and answer for it as a
// closed TFile would.
void FileClose(TFile* file) { delete file; }
void FileSeek(TFile* file, int offset, int origin) {
  if (file != nullptr) file->Seek(offset, origin);
}
int FileTell(TFile* file) { return file == nullptr ? -1 : file->Tell(); }
int FileRead(TFile* file, void* buffer, int n) { return file == nullptr ? 0 : file->Read(buffer, n); }
int FileWrite(TFile* file, const void* buffer, int n) {
  return file == nullptr ? 0 : file->Write(buffer, n);
}
bool FileEof(TFile* file) { return file == nullptr || file->Eof(); }
int FileGetChar(TFile* file) { return file == nullptr ? -1 : file->GetChar(); }
void FileUngetChar(TFile* file) {
  if (file != nullptr) file->UngetChar();
}
bool FileIsClosed(TFile* file) { return file == nullptr || file->IsClosed(); }
char* FileGets(TFile* file, char* buffer, int n) {
  return file == nullptr ? nullptr : file->Gets(buffer, n);
}

// --- Resolution ----------------------------------------------------------------------------

str ResolvePath(const str& path, bool check) {
  // Tries the folder prefixes, then the index, then the name without "assets/". With check set, a
  // name has to lead to an accessible file; without it, the path of a file still to be created is
  // returned too. An empty result means the name is refused or unknown.
  FileLayerState& st = State();
  std::string given = Slashes(path.ToStdString());
  std::string lower = ToLowerAscii(given);
  if (lower.empty()) return str();

  // The folder prefixes come first: an asset can never stand in for a user's file.
  if (StartsWith(lower, "::")) {
    // A raw path, relative to the current directory. It is cut from the original spelling, because
    // case matters on disk.
    std::string rest = given.substr(2);
    if (rest.empty()) return str();
    if (!StaysInside(rest)) {
      LogPrintf("Refused path outside its folder: %s", path.CStr());
      return str();
    }
    if (check && !Accessible(rest, R_OK)) return str();
    // A raw file whose name starts like a memory or pack name is still a disk file.
    if (rest[0] == '&' || rest[0] == '@') rest = "./" + rest;
    return str(rest);
  }

  static const char* const kPrefixes[] = {"user:", "common:", "desktop:"};
  const str* folders[] = {&st.userFolder, &st.commonFolder, &st.desktopFolder};
  for (int i = 0; i < 3; ++i) {
    if (!StartsWith(lower, kPrefixes[i])) continue;
    // Exclusions matter to checked lookups; an unchecked one, as used for saving, still gets its
    // path.
    if (check && st.exclusions.count(str(lower)) != 0) return str();
    std::string rest = given.substr(std::strlen(kPrefixes[i]));
    if (!StaysInside(rest)) {
      LogPrintf("Refused path outside its folder: %s", path.CStr());
      return str();
    }
    if (folders[i]->IsEmpty()) return str();
    std::string base = folders[i]->ToStdString() + "/";
    // The index knows the file's real case (and where an earlier lookup put it), but an entry
    // that is no disk file or lies in the asset folder never stands in for the user's file.
    auto it = st.index.find(str(lower));
    if (it != st.index.end() && IsUserFileEntry(it->second.ToStdString(), base)) {
      if (check && !Accessible(it->second.ToStdString(), R_OK | W_OK)) return str();
      return it->second;
    }
    std::string result = base + rest;
    // A user file has to be writable as well as readable to count as present, unlike an asset,
    // which needs reading alone.
    if (check && !Accessible(result, R_OK | W_OK)) return str();
    // Without check this can record a file that does not exist yet. That is harmless because a
    // checked lookup tests access again when it finds the entry.
    st.index[str(lower)] = str(result);
    return str(result);
  }

  auto it = st.index.find(str(lower));
  if (it != st.index.end() && !it->second.IsEmpty()) {
    const str& value = it->second;
    char c = value.At(0);
    // Pack and memory entries have no path of their own on disk, so there is nothing to test for
    // them.
    if (check && c != '@' && c != '&' && !Accessible(value.ToStdString(), R_OK)) return str();
    return value;
  }

  if (check && st.exclusions.count(str(lower)) != 0) return str();

  if (StartsWith(lower, "assets/")) {
    // Index keys are relative to the asset folder, so "Assets/Gfx/a.png" is looked up as
    // "gfx/a.png".
    std::string rest = given.substr(7);
    // Without this test "assets/user:x" would lose its first part and then resolve as a file in
    // the user folder.
    if (HasFolderPrefix(ToLowerAscii(Slashes(rest)))) {
      LogPrintf("Refused asset name with a folder prefix: %s", LogEscape(path.ToStdString()).c_str());
      return str();
    }
    return ResolvePath(str(rest), false);
  }
  return str();
}

bool FileExists(const str& path) { return !ResolvePath(path, true).IsEmpty(); }

bool FileDelete(const str& path) {
  FileLayerState& st = State();
  str resolved = ResolvePath(path, true);
  if (resolved.IsEmpty() || resolved.At(0) == '@') return false;
  std::string lower = ToLowerAscii(Slashes(path.ToStdString()));
  if (resolved.At(0) == '&') {
    RegisterMemoryFile(st.index, str(lower), nullptr, 0);
    return true;
  }
  // Disk files can be deleted under these two prefixes; assets, desktop files and raw "::" paths
  // are left alone.
  if (!StartsWith(lower, "user:") && !StartsWith(lower, "common:")) return false;
  if (lower.find("..") != std::string::npos) return false;
  if (::unlink(resolved.CStr()) != 0) return false;
  // The entry goes after the unlink has succeeded, so a failed deletion leaves the name known.
  st.index.erase(str(lower));
  return true;
}

str GetCurrentDir() {
  std::string buffer(1200, '\0');
  for (;;) {
    if (::getcwd(&buffer[0], buffer.size()) != nullptr) return str(buffer.c_str());
    // ERANGE means the buffer was too small, so it grows from 1200 to 2400 and on. Other errors
    // give an empty string.
    if (errno != ERANGE) return str();
    buffer.resize(buffer.size() * 2);
  }
}

void AddMemoryFile(const str& name, const void* block, uint32_t size) {
  // The prefix test applies when a block is given; a call with null is passed on whatever the
  // name.
  if (block != nullptr && HasFolderPrefix(ToLowerAscii(Slashes(name.ToStdString())))) {
    LogPrintf("Memory file \"%s\" has a folder prefix in its name, refused",
              LogEscape(name.ToStdString()).c_str());
    return;
  }
  RegisterMemoryFile(State().index, name, block, size);
}

bool FindNextAsset(const str& prefix, str& name, bool recursive) {
  const TAssetIndex& index = State().index;
  // The caller starts with an empty name and passes the last result back in to go on. The index is
  // ordered, so the search resumes behind that key and ends at the first one without the prefix.
  std::string pre = ToLowerAscii(prefix.ToStdString());
  // The first key after name, or after the prefix itself when starting (a key equal to the
  // prefix is not under it).
  str start = name.IsEmpty() ? str(pre) : name;
  auto it = index.upper_bound(start);
  while (it != index.end()) {
    const str& key = it->first;
    std::string k = key.ToStdString();
    if (!StartsWith(k, pre.c_str())) return false;
    // Skips entries in deeper folders. With prefix "gfx" the search for a slash starts at index 4,
    // so "gfx/a.png" is reported and "gfx/ui/b.png" is passed over.
    if (!recursive && k.find('/', pre.size() + 1) != std::string::npos) {
      ++it;
      continue;
    }
    name = key;
    return true;
  }
  return false;
}

bool ReadWholeFile(const str& path, std::vector<uint8_t>& out) {
  out.clear();
  TFile file;
  // Binary mode matters: text mode would shrink CR LF pairs, and the bytes read would no longer
  // match Length.
  if (!file.Open(path, kFileReadBinary)) return false;
  int length = file.Length();
  if (length < 0) return false;
  out.resize(static_cast<size_t>(length));
  if (length == 0) return true;
  // After a short read the result is false, but out keeps its full size, so callers must go by the
  // result and not by the vector.
  return file.Read(out.data(), length) == length;
}

bool SaveFileAtomic(const str& path, const void* data, int n) {
  str resolved = ResolvePath(path, false);
  if (resolved.IsEmpty() || resolved.At(0) == '@' || resolved.At(0) == '&') {
    LogPrintf("Cannot save %s: no writable file of that name", path.CStr());
    ReportSaveFailure(path, "no writable file of that name");
    return false;
  }
  std::string target = resolved.ToStdString();
  // The target's folder has to exist before the temporary file can be created in it.
  CreateFoldersFor(target);
  // A temporary name of this process alone, beside the target (a second instance saving the
  // same file at once must not write into it).
  static unsigned counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + "." + std::to_string(static_cast<long>(::getpid())) + "-" +
           std::to_string(++counter) + ".tmp";
    // O_EXCL makes the call fail on an existing name instead of reusing it. The loop then goes on
    // to the next number, up to 100 tries, while other errors end it at once.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    // Taken before the log and clean-up calls, which may overwrite errno.
    int err = errno;
    LogPrintf("Cannot save %s: %s", temp.c_str(), std::strerror(err));
    ReportSaveFailure(path, std::strerror(err));
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
    }
    return false;
  }
  // A size of zero or less saves an empty file and does not touch data.
  bool ok = n <= 0 || std::fwrite(data, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
  // The contents reach the disk before the rename below. In the other order a crash could leave
  // the target's name on incomplete data.
  ok = ok && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  int err = errno;
  // fclose stands first in the condition so that it runs after a failed write too; its own error
  // counts just when nothing failed earlier.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    LogPrintf("Cannot save %s: %s", temp.c_str(), std::strerror(err));
    ::unlink(temp.c_str());
    ReportSaveFailure(path, std::strerror(err));
    return false;
  }
  if (State().saveHook) State().saveHook(str(temp));
  // The temporary file lies in the target's folder, so the rename stays on one file system and
  // replaces the old file in a single step. Readers see either the old contents or the new.
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    LogPrintf("Cannot save %s: %s", target.c_str(), std::strerror(err));
    ::unlink(temp.c_str());
    ReportSaveFailure(path, std::strerror(err));
    return false;
  }
  // Make the rename itself durable.
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  // A folder that cannot be opened does not turn the save into a failure: the new file is in place
  // by now.
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool IsPlainFolderName(const std::string& name) {
  if (name.empty() || name.size() > kMaxPlainNameLength || name == ".") return false;
  // Refuses two dots anywhere, so "a..b" is rejected as well as "..".
  if (name.find("..") != std::string::npos) return false;
  // The unsigned type lets UTF-8 bytes from 0x80 up pass; as signed chars they would be negative
  // and fail the test against 0x20.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

str FreeDamagedCopyName(const str& path) {
  for (int i = 0; i < 1000; ++i) {
    // The names tried are "x.bad", "x.bad.1" and so on up to "x.bad.999".
    str name = i == 0 ? path + ".bad" : path + str::Format(".bad.%d", i);
    str real = ResolvePath(name, false);
    if (real.IsEmpty()) return str();
    struct stat sb;
    // lstat makes a dangling link count as taken. A name is free just when the error is ENOENT;
    // after other errors the next number is tried.
    if (::lstat(real.CStr(), &sb) != 0 && errno == ENOENT) return name;
  }
  return str();
}

void SetSaveFailureHandler(TSaveFailureHandler handler) { State().saveFailure = std::move(handler); }

void ReportSaveFailure(const str& path, const str& reason) {
  // A copy: the handler may replace itself.
  TSaveFailureHandler handler = State().saveFailure;
  if (handler) handler(path, reason);
}

// The hook runs when the temporary file is complete and synced but not yet renamed, which lets a
// test step in between the two.
void SetSaveHookForTesting(std::function<void(const str& tempPath)> hook) {
  State().saveHook = std::move(hook);
}

// --- Asset index ---------------------------------------------------------------------------

TAssetIndex& AssetIndex() { return State().index; }
std::set<str>& AssetExclusions() { return State().exclusions; }

bool ParseAssetManifest(const str& text, bool add) {
  std::set<str>& exclusions = State().exclusions;
  bool cleared = false;
  const char* p = text.CStr();
  int n = text.Length();
  int i = 0;
  while (i < n) {
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) ++i;
    int start = i;
    while (i < n && !(p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) ++i;
    if (i == start) break;
    std::string token = ToLowerAscii(Slashes(std::string(p + start, static_cast<size_t>(i - start))));
    // Drops what has been collected so far, while later words still count: adding "a.png -* b.png"
    // leaves just b.png excluded.
    if (token == "-*") {
      exclusions.clear();
      cleared = true;
    } else if (add) {
      exclusions.insert(str(token));
    } else {
      exclusions.erase(str(token));
    }
  }
  return cleared;
}

bool IsAssetAllowed(const str& logicalName) {
  // Compares the full name alone; an excluded folder above it is not considered here.
  std::string lower = ToLowerAscii(Slashes(logicalName.ToStdString()));
  return State().exclusions.count(str(lower)) == 0;
}

void IndexAssetFolders() {
  FileLayerState& st = State();
  // The manifest comes first, because the indexing below leaves out the names it excludes.
  const char* manifest = st.firstPeek ? "firstpeek.txt" : "final.txt";
  int fd = OpenRegularFile(manifest, O_RDONLY);
  FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (fd >= 0 && f == nullptr) ::close(fd);
  if (f != nullptr) {
    std::fseek(f, 0, SEEK_END);
    long length = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A manifest of 100000 bytes or more is ignored as a whole, not cut short.
    if (length >= 0 && length < kMaxManifestSize) {
      std::string text(static_cast<size_t>(length), '\0');
      if (length == 0 || std::fread(&text[0], 1, text.size(), f) == text.size()) {
        ParseAssetManifest(str(text), true);
      }
    }
    std::fclose(f);
  }
  DropExcludedEntries();
  BuildAssetIndex("assets", "");
  if (GetSetting(settingnames::kActiveX) != str("1")) {
    if (!st.userFolder.IsEmpty()) BuildAssetIndex(st.userFolder, "user:");
    if (!st.commonFolder.IsEmpty()) BuildAssetIndex(st.commonFolder, "common:");
  }
}

namespace {

void BuildAssetIndexAt(const str& folder, const str& logicalPrefix, int depth, TIndexPass& pass) {
  FileLayerState& st = State();
  TVisitedFolders& visited = pass.visited;
  if (depth > kMaxIndexDepth) {
    LogPrintf("Asset folder nested too deeply, skipped: %s", folder.CStr());
    return;
  }
  struct stat sb;
  // stat follows links, so a link and its target give the same device and inode and the second
  // visit is caught.
  if (::stat(folder.CStr(), &sb) == 0) {
    if (!visited.insert(std::make_pair(sb.st_dev, sb.st_ino)).second) {
      LogPrintf("Asset folder %s leads to a folder indexed already, skipped", folder.CStr());
      return;
    }
  }
  // Packs come first, so a loose file found below replaces an existing entry with the same key.
  ScanPackFiles(folder, st.index);

  std::string folderPath = folder.ToStdString();
  std::string prefix;
  std::string relative;
  bool hasPrefix = !logicalPrefix.IsEmpty();
  if (hasPrefix) {
    prefix = ToLowerAscii(logicalPrefix.ToStdString());
    if (prefix == ".") prefix.clear();
  } else {
    if (StartsWith(ToLowerAscii(folderPath), "assets")) {
      // The seven characters of "assets/" are cut off: "assets" itself gives an empty base,
      // "assets/gfx" gives "gfx/". In a prefixed pass the base is the prefix, such as
      // "user:saves/".
      relative = folderPath.size() > 7 ? folderPath.substr(7) : std::string();
    } else {
      relative = folderPath;
    }
    if (!relative.empty()) relative += "/";
  }
  std::string keyBase = ToLowerAscii(Slashes(prefix + relative));

  TDirectoryIterator it(folderPath.c_str());
  str name;
  bool isFolder = false;
  while (it.Next(name, &isFolder)) {
    std::string real = name.ToStdString();
    std::string lowerName = ToLowerAscii(real);
    str key(keyBase + lowerName);
    // Skipping an excluded folder here leaves out its whole contents, since the pass does not
    // descend into it.
    if (st.exclusions.count(key) != 0) continue;
    // Only the folder's own pass makes prefixed keys: an asset named "user:prefs.dat" would
    // stand in for the player's file.
    if (!hasPrefix && HasFolderPrefix(key.ToStdString())) {
      LogPrintf("Asset %s has a folder prefix in its name, not indexed",
                LogEscape(folderPath + "/" + real).c_str());
      continue;
    }
    std::string childPath = folderPath + "/" + real;
    if (const char* reason = RefusedLinkReason(childPath, pass)) {
      LogPrintf("Asset link %s %s, not followed", LogEscape(childPath).c_str(), reason);
      continue;
    }
    if (isFolder) {
      if (lowerName == ".svn") continue;
      if (hasPrefix) {
        BuildAssetIndexAt(str(childPath), str(prefix + lowerName + "/"), depth + 1, pass);
      } else {
        // No prefix is handed down, because the child works out its key base from its own path.
        BuildAssetIndexAt(str(childPath), str(), depth + 1, pass);
      }
    } else {
      // What a killed save of a user or common file left behind goes at start.
      pid_t writer = hasPrefix ? TemporaryWriter(real) : 0;
      if (writer > 0 && !WriterMayBeSaving(writer)) {
        // If the file cannot be removed, it is indexed like an ordinary one.
        if (::unlink(childPath.c_str()) == 0) {
          LogPrintf("Removed %s, left by a save that did not finish", LogEscape(childPath).c_str());
          continue;
        }
      }
      st.index[key] = str(childPath);
    }
  }
}

}  // namespace

void BuildAssetIndex(const str& folder, const str& logicalPrefix) {
  // Each call starts with its own visited set, so a folder indexed under one prefix can be indexed
  // again under another.
  TIndexPass pass;
  char* top = ::realpath(folder.CStr(), nullptr);
  if (top == nullptr) return;  // no such folder: nothing to index
  pass.top = top;
  std::free(top);
  BuildAssetIndexAt(folder, logicalPrefix, 0, pass);
}

void ClearAssetIndex() {
  // Index and memory files are cleared together, so no '&' entry outlives the file it names. The
  // folders, the first-peek flag and the handlers stay as they are.
  State().index.clear();
  State().exclusions.clear();
  ClearMemoryFiles();
}

// --- Folder strings -------------------------------------------------------------------------

namespace {
// "saves//" becomes "saves", while a lone "/" is kept.
str TrimFolder(const str& folder) {
  std::string f = Slashes(folder.ToStdString());
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return str(f);
}
}  // namespace

void SetFileFolders(const str& userFolder, const str& commonFolder, const str& desktopFolder) {
  // The index is not touched: entries made under earlier folders stay until it is cleared.
  State().userFolder = TrimFolder(userFolder);
  State().commonFolder = TrimFolder(commonFolder);
  State().desktopFolder = TrimFolder(desktopFolder);
}

// These return references into the shared state, so their contents change with the next
// SetFileFolders.
const str& UserFolder() { return State().userFolder; }
const str& CommonFolder() { return State().commonFolder; }
const str& DesktopFolder() { return State().desktopFolder; }
// Has to be set before IndexAssetFolders, which chooses the manifest by it.
void SetFirstPeek(bool on) { State().firstPeek = on; }
bool IsFirstPeek() { return State().firstPeek; }
