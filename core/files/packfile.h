#pragma once
// Packed asset files: every file of a folder whose name contains ".vnp" (magic "VNPK") is
// mounted, in name order, into a slot of the pack table; its entries enter the asset index as
// "@slot:offset,size" and are read from the read-only mapping. Later packs win.
//
// Format (little-endian): "VNPK", u32 entry count, then per entry {u8 name length, name,
// u32 offset, u32 size}, then the files' bytes (offsets from the start of the pack).
// Entries that do not fit the file are logged and skipped; so are entries whose names carry a
// folder prefix ("user:", "common:", "desktop:", "::"), a ".." segment or an absolute path
// (names are logged with unprintable bytes escaped).
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/files/memfile.h"
#include "core/base/str.h"

constexpr uint32_t kPackMaxOffset = 0x7FFFFFFFu;

// Mounts every pack of the folder (not its subfolders) from "::assets/<name>".
void ScanPackFiles(const str& folder, TAssetIndex& map);
// Reads the pack's index into the map and maps the pack. A path mounted before reuses its slot.
void MountPackFile(TAssetIndex& map, const str& path);

// The pack table (slot = index).
std::vector<TFileMapHandler>& PackTable();
// The slot's mapping: false when the slot does not exist or is not mapped.
bool GetPackSlotView(int slot, const uint8_t** data, size_t* size);
// The "@%d:%ld,%ld" name of a contained file.
str PackEntryName(int slot, long offset, long size);
// Unmaps and forgets every slot (tests only: live pack entries then stop opening).
void ResetPackTableForTesting();

// One entry of a pack being written.
struct TPackEntry {
  std::string name;   // stored as given (readers lower-case it)
  std::string bytes;
};
// Builds a pack image: header, index, then the files in order. Names longer than 255 bytes
// are refused (false).
bool BuildPackImage(const std::vector<TPackEntry>& entries, std::string& out);
