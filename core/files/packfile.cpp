// Packed asset files: mounting and the pack table.
#include "core/files/packfile.h"

#include <algorithm>
#include <cstring>

#include "core/base/debuglog.h"

namespace {

// Reads the low byte first, so 01 02 00 00 gives 1 + 2 * 256 = 513. On a short read *value is left
// untouched.
bool ReadU32(TFile& file, uint32_t* value) {
  uint8_t b[4];
  if (file.Read(b, 4) != 4) return false;
  *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

// Writes the low byte first, the order ReadU32 expects.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Lowers ASCII letters only, independent of the locale, and turns backslashes into slashes so that
// entries match the form of the index keys.
std::string LowerName(const char* bytes, size_t n) {
  std::string s(bytes, n);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  return s;
}

// Why an entry name may not enter the index (null when it may): a name with a folder prefix
// would shadow the user's own files, and one with ".." or an absolute path would name a file
// outside the asset folder.
const char* RefusedEntryReason(const std::string& name) {
  if (HasFolderPrefix(name)) return "carries a folder prefix";
  if (!name.empty() && name[0] == '/') return "is an absolute path";
  if (name.find('\0') != std::string::npos) return "holds a NUL byte";
  size_t start = 0;
  // Walks the name one folder part at a time. "a/../b" is refused at its second part, while "a..b"
  // passes because the whole part isn't "..".
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end - start == 2 && name.compare(start, 2, "..") == 0) return "leaves the asset folder";
    start = end + 1;
  }
  return nullptr;
}

}  // namespace

std::vector<TFileMapHandler>& PackTable() {
  static auto* table = new std::vector<TFileMapHandler>();
  return *table;
}

// Leaves both outputs untouched when it returns false, which also happens for a slot in range
// whose mapping is closed.
bool GetPackSlotView(int slot, const uint8_t** data, size_t* size) {
  std::vector<TFileMapHandler>& table = PackTable();
  if (slot < 0 || static_cast<size_t>(slot) >= table.size()) return false;
  const uint8_t* view = table[static_cast<size_t>(slot)].GetView();
  if (view == nullptr) return false;
  *data = view;
  *size = table[static_cast<size_t>(slot)].GetSize();
  return true;
}

str PackEntryName(int slot, long offset, long size) {
  // Slot 2, offset 40 and size 5 give "@2:40,5", the form TFlatFileMap::Open parses.
  return str::Format("@%d:%ld,%ld", slot, offset, size);
}

void ResetPackTableForTesting() { PackTable().clear(); }

void ScanPackFiles(const str& folder, TAssetIndex& map) {
  std::vector<str> names;
  TDirectoryIterator it(folder.CStr());
  str name;
  while (it.Next(name, nullptr)) {
    if (std::strstr(name.CStr(), ".vnp") != nullptr) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const str& a, const str& b) { return a.Compare(b) < 0; });
  // Mounting in sorted order makes the outcome repeatable: when two packs hold the same entry
  // name, the later one replaces the earlier in the index.
  for (const str& n : names) MountPackFile(map, str("::assets/") + n);
}

void MountPackFile(TAssetIndex& map, const str& path) {
  std::vector<TFileMapHandler>& table = PackTable();
  // A new pack goes at the end, but one mounted before keeps its slot, since index entries carry
  // the slot number.
  size_t slot = table.size();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].GetPath().Compare(path) == 0) {
      slot = i;
      table[i].Close();
      break;
    }
  }

  TFile file;
  if (!file.Open(path, kFileReadBinary)) return;
  char magic[5] = {0, 0, 0, 0, 0};
  if (file.Read(magic, 4) != 4 || str(magic).Compare(str("VNPK")) != 0) return;

  const long long fileSize = file.Length();
  uint32_t count = 0;
  if (!ReadU32(file, &count)) {
    LogPrintf("Pack %s is truncated: no entry count", path.CStr());
    return;
  }
  // The count is read as signed, so 0xFFFFFFFF becomes -1 and is treated as no entries.
  long long entries = static_cast<int32_t>(count) > 0 ? static_cast<int32_t>(count) : 0;
  // Every entry takes at least 9 bytes, so a count the file cannot hold is damage.
  if (entries > (fileSize - 8) / 9) {
    LogPrintf("Pack %s: entry count %u does not fit the file; reading what is there",
              path.CStr(), count);
  }
  for (long long i = 0; i < entries; ++i) {
    uint8_t length = 0;
    char nameBytes[256];
    uint32_t offset = 0;
    uint32_t size = 0;
    // The length is one byte, so at most 255 bytes go into the 256-byte buffer. The name isn't
    // terminated and must be used together with its length.
    if (file.Read(&length, 1) != 1 || file.Read(nameBytes, length) != length ||
        !ReadU32(file, &offset) || !ReadU32(file, &size)) {
      LogPrintf("Pack %s is truncated after %lld of %lld entries", path.CStr(), i, entries);
      break;
    }
    std::string name = LowerName(nameBytes, length);
    if (const char* reason = RefusedEntryReason(name)) {
      LogPrintf("Pack %s: entry \"%s\" %s, refused", path.CStr(), LogEscape(name).c_str(),
                reason);
      continue;
    }
    // The sum is made in 64 bits so that it can't wrap. An entry may end exactly at the end of the
    // file: offset 90 with size 10 fits in 100.
    if (name.empty() || offset > kPackMaxOffset || size > kPackMaxOffset ||
        static_cast<long long>(offset) + size > fileSize) {
      LogPrintf("Pack %s: entry \"%s\" (offset %u, size %u) lies outside the file, skipped",
                path.CStr(), LogEscape(name).c_str(), offset, size);
      continue;
    }
    map[str(name)] = PackEntryName(static_cast<int>(slot), static_cast<long>(offset),
                                   static_cast<long>(size));
  }

  TFileMapHandler handler;
  if (!handler.Open(path)) LogPrintf("Failed to open flat file %s", path.CStr());
  // The handler is stored even if mapping failed, because the entries added above already name
  // this slot and the next pack must not take its number. GetPackSlotView refuses the slot while
  // it has no view.
  if (slot == table.size()) {
    table.push_back(handler);
  } else {
    table[slot] = handler;
  }
  file.Close();
}

bool BuildPackImage(const std::vector<TPackEntry>& entries, std::string& out) {
  out.clear();
  size_t indexSize = 8;
  for (const TPackEntry& e : entries) {
    // The name length is stored in a single byte.
    if (e.name.size() > 255) return false;
    indexSize += 1 + e.name.size() + 8;
  }
  size_t total = indexSize;
  for (const TPackEntry& e : entries) total += e.bytes.size();
  // Keeps offsets and sizes within the limit MountPackFile checks, and out is still empty on this
  // return.
  if (total > kPackMaxOffset) return false;
  out.reserve(total);
  out.append("VNPK", 4);
  PutU32(out, static_cast<uint32_t>(entries.size()));
  // Data starts right after the index. One entry "a" with 3 bytes has an index of 8 + 1 + 1 + 8 =
  // 18 bytes, so its offset is 18 and the image is 21 bytes long.
  size_t offset = indexSize;
  for (const TPackEntry& e : entries) {
    out.push_back(static_cast<char>(e.name.size()));
    out.append(e.name);
    PutU32(out, static_cast<uint32_t>(offset));
    PutU32(out, static_cast<uint32_t>(e.bytes.size()));
    offset += e.bytes.size();
  }
  // The contents must follow in the same order as the index, because the offsets were added up
  // that way.
  for (const TPackEntry& e : entries) out.append(e.bytes);
  return true;
}
