// The gallery's stored records as the game reads them: a stored count (the input's first four
// bytes) and the records' bytes (the rest) in a player's preferences, loaded, paged through,
// selected, replaced, added to, stored and read again, and their pictures deleted. A picture
// name from the store never reaches a file outside the player's folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/fuzz_workfolder.h"
#include "core/files/prefs.h"
#include "src/game/gallery.h"

namespace {

const std::string& Root() {
  static const std::string root = SetUpFuzzWorkFolder("gallery-fuzz");
  return root;
}

// Files a picture name could reach by leaving the player's folder.
const char* const kCanaries[] = {"canary.jpg", "common/canary.jpg", "desktop/canary.jpg"};

void PutCanaries() {
  for (const char* name : kCanaries) {
    std::string path = Root() + "/" + name;
    if (access(path.c_str(), F_OK) != 0) {
      if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 64 * 1024) return 0;
  PutCanaries();
  int32_t count;
  std::memcpy(&count, data, 4);
  // Up to the most records a gallery keeps, every one is held cleared: slow, and no different.
  if (count > 256 && count <= 10000) return 0;
  TPrefs prefs(false);
  prefs.SetInt("gallery_count", count, 0);
  prefs.SetBinary("gallery", data + 4, static_cast<int>(size - 4), 0);

  GGallery gallery(&prefs);
  gallery.Reload(0);
  std::vector<GGalleryRecord> page;
  gallery.FirstPage(&page);
  for (int i = 0; i < 4 && gallery.HasNextPage(); ++i) gallery.NextPage(&page);
  gallery.PrevPage(&page);
  gallery.RefreshPage(&page);
  for (int i = -1; i <= GGallery::kPageSize; ++i) {
    if (const GGalleryRecord* r = gallery.GetRecordOnPage(i, true, true)) {
      gallery.IsNameUsed(r->Name(), i);
      GalleryPictureFile(r->Name());
    }
  }
  gallery.GetSelectedRecord();
  if (gallery.Count() > 0) {
    GGalleryRecord copy = gallery.GetRecord(gallery.Count() - 1);
    gallery.ReplaceRecord(0, copy);
    gallery.AddPendingRecord(copy);
    gallery.CommitPending();
  }
  int loaded = gallery.Count();
  gallery.SaveToPrefs(0);
  GGallery again(&prefs);
  again.Reload(0);
  if (again.Count() != loaded) __builtin_trap();
  again.DeletePictures(0);
  for (const char* name : kCanaries) {
    if (access((Root() + "/" + name).c_str(), F_OK) != 0) {
      std::fprintf(stderr, "gallery: a stored picture name deleted %s\n", name);
      __builtin_trap();
    }
  }
  return 0;
}
