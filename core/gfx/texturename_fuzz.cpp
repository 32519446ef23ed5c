// Fuzzes texture names with their options ("name?slow,alpha,mipmap") and masks: the extension
// search and the option parsing over a few files that are there but are no images.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files/file.h"
#include "core/gfx/texturedata.h"

namespace {

// Texture data without a device: only the loader runs.
class TNoDeviceTextureData : public TTextureData {
 public:
  void Release() override {}
  bool Restore() override { return false; }
  bool LoadFromMemory(int, int, const uint32_t*) override { return false; }
  bool CreateSurface(int, int, bool) override { return false; }
  void Blit(int, int, const TRect*, TTexture*) override {}
  void Clear() override {}
  bool Lock(uint32_t**, int*) override { return false; }
  void Unlock() override {}
  gfx::IDeviceSurface* GetSurface() const override { return nullptr; }
  gfx::SurfacePtr GetSurfacePtr() const override { return gfx::SurfacePtr(); }
  bool DeviceNeedsSquareTextures() const override { return false; }
};

const char kJunk[] = "not an image at all";

bool SetUpOnce() {
  for (const char* name : {"a.png", "a.jpg", "a.mask.png", "b.jp2", "m.png", "m.jpg"}) {
    AddMemoryFile(name, kJunk, sizeof(kJunk) - 1);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  // "file\0mask": the mask is optional.
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string file = input.substr(0, nul);
  std::string mask = nul == std::string::npos ? std::string() : input.substr(nul + 1);
  if (mask.find('\0') != std::string::npos) return 0;
  TNoDeviceTextureData texture;
  texture.Load(file.c_str(), mask.empty() ? nullptr : mask.c_str());
  return 0;
}
