#pragma once
// A display device without a display: surfaces are memory surfaces, every call is recorded,
// and faults can be injected so that set-up, fallback and restore paths can be tested.
//
// Recorded calls are texts "Name(args)", e.g. "SetDisplayMode(800,600,32)",
// "SetRenderState(ZEnable,1)", "DrawPrimitive(TriangleFan,Lit,4)", "Flip()".
// FailNext() takes the bare name ("Flip", "BeginScene", "CreateSurface", ...).
// Recording and fault injection may be used from several threads (a cursor thread);
// read Calls() and Draws() while no other thread calls in.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/picture_fit.h"

namespace gfx {

class FakeDisplayDevice : public IDisplayDevice {
 public:
  FakeDisplayDevice();
  ~FakeDisplayDevice() override;

  // --- Fault injection and configuration ---
  // The next `times` calls of `call` fail with `result` (before any other check).
  void FailNext(const std::string& call, Result result, int times = 1);
  // Every later call of `call` fails with `result` until ClearFailures().
  void FailAlways(const std::string& call, Result result);
  void ClearFailures();
  // Desktop facts: e.g. colours 256 (8-bit), bitsPerPixel 16, colours 16 (4-bit). On a
  // desktop of 8 bits or fewer a device on a windowed display fails with NoPaletteAttached.
  void SetDesktop(const DesktopInfo& d) { desktop_ = d; }
  // Adapters; position 0 stands for the primary display driver. Default: one, the primary.
  void SetAdapters(std::vector<AdapterInfo> a) { adapters_ = std::move(a); }
  // Open() on the adapter at this position fails with Fail.
  void FailAdapter(int position) { failedAdapters_.insert(position); }
  // Display modes offered; default 640x480, 800x600, 1024x768 at 16 and 32 bits.
  void SetDisplayModes(std::vector<DisplayMode> m) { modes_ = std::move(m); }
  // SetDisplayMode of this mode fails with InvalidMode although it is listed.
  void RefuseMode(int width, int height, int bitsPerPixel);
  // Video memory; surfaces in video memory beyond the free amount give OutOfVideoMemory.
  void SetVideoMemory(uint32_t total, uint32_t free);
  void SetDeviceIdentifier(const DeviceIdentifier& id) { identifier_ = id; }
  // Device types offered by EnumDevices (default: one hardware T&L device).
  void SetDevices(std::vector<DeviceDesc> d) { devices_ = std::move(d); }
  void SetZBufferFormats(std::vector<ZBufferFormat> f) { zformats_ = std::move(f); }
  void SetTextureFormats(std::vector<PixelFormat> f) { textureFormats_ = std::move(f); }
  // The next n flip-status and blit-status queries and flips report WasStillDrawing.
  void SetBusyFlips(int n) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    busyFlips_ = n;
  }
  // Every live surface becomes lost until restored.
  void LoseSurfaces();
  // TestCooperativeLevel answers this from now on (Ok by default).
  void SetCooperativeLevelResult(Result r) { cooperativeResult_ = r; }
  // GetPictureFit answers this (the empty fit by default).
  void SetPictureFit(const PictureFit& f) { pictureFit_ = f; }

  // --- Recording ---
  const std::vector<std::string>& Calls() const { return calls_; }
  // Number of recorded calls with this bare name.
  int CountCalls(const std::string& name) const;
  // Whether a call with exactly this text was recorded.
  bool WasCalled(const std::string& text) const;
  void ClearCalls() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calls_.clear();
    draws_.clear();
  }

  struct DrawRecord {
    Primitive primitive;
    VertexFormat format;
    std::vector<uint8_t> vertices;   // vertexCount × 32 bytes
    std::vector<uint16_t> indices;   // empty for non-indexed draws
    IDeviceSurface* texture;
    std::map<RenderState, uint32_t> renderStates;  // every state at the time of the draw
    std::map<StageState, uint32_t> stageStates;
    Viewport viewport;
    Matrix world, view, projection;
  };
  const std::vector<DrawRecord>& Draws() const { return draws_; }

  // --- State inspection ---
  bool InScene() const { return inScene_; }
  CooperativeLevel Level() const { return level_; }
  bool ModeSet() const { return modeSet_; }
  DisplayMode CurrentMode() const { return mode_; }
  IDeviceSurface* BoundTexture() const { return texture_; }
  const Material& CurrentMaterial() const { return material_; }
  uint32_t VideoMemoryUsed() const;
  int LiveSurfaces() const;
  int PresentCount() const { return presents_; }

  // --- IDisplayDevice ---
  DesktopInfo GetDesktop() override;
  std::vector<AdapterInfo> EnumerateAdapters() override;
  Result Open(const AdapterInfo* adapter) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  Result SetCooperativeLevel(CooperativeLevel level, bool fpuPreserve) override;
  Result TestCooperativeLevel() override;
  Result GetAvailableVideoMemory(uint32_t* total, uint32_t* free) override;
  std::vector<DisplayMode> EnumDisplayModes() override;
  Result SetDisplayMode(int width, int height, int bitsPerPixel) override;
  Result RestoreDisplayMode() override;
  Result GetDisplayMode(DisplayMode* out) override;
  Result CreateSurface(const SurfaceDesc& desc, SurfacePtr* out) override;
  Result RestoreAllSurfaces() override;
  Result FlipToGdiSurface() override;
  Result WaitForVerticalBlank() override;
  Result EvictManagedTextures() override;
  Result GetDeviceIdentifier(DeviceIdentifier* out) override;
  std::vector<DeviceDesc> EnumDevices() override;
  std::vector<ZBufferFormat> EnumZBufferFormats() override;
  std::vector<PixelFormat> EnumTextureFormats() override;
  Result CreateDevice(const Guid& deviceType, SurfacePtr renderTarget) override;
  void ReleaseDevice() override;
  bool HasDevice() const override { return hasDevice_; }
  DeviceDesc GetCaps() override;
  Result BeginScene() override;
  Result EndScene() override;
  Result Clear(const std::vector<Rect>* rects, uint32_t flags, uint32_t argb, float z) override;
  Result SetRenderState(RenderState state, uint32_t value) override;
  uint32_t GetRenderState(RenderState state) override;
  Result SetTextureStageState(StageState state, uint32_t value) override;
  uint32_t GetTextureStageState(StageState state) override;
  Result SetTexture(IDeviceSurface* texture) override;
  Result SetTransform(TransformType type, const Matrix& m) override;
  Matrix GetTransform(TransformType type) override;
  Result SetViewport(const Viewport& vp) override;
  Viewport GetViewport() override;
  Result SetMaterial(const Material& m) override;
  Result SetRenderTarget(SurfacePtr target) override;
  SurfacePtr GetRenderTarget() override;
  Result DrawPrimitive(Primitive type, VertexFormat format, const void* vertices,
                       uint32_t vertexCount) override;
  Result DrawIndexedPrimitive(Primitive type, VertexFormat format, const void* vertices,
                              uint32_t vertexCount, const uint16_t* indices,
                              uint32_t indexCount) override;
  PictureFit GetPictureFit() override { return pictureFit_; }

  // Used by the fake's surfaces.
  struct Shared;
  // Records a call and answers an injected failure for `name` (Ok when none).
  Result Enter(const std::string& name, const std::string& args);

 private:
  PixelFormat DisplayFormat() const;
  Result Draw(Primitive type, VertexFormat format, const void* vertices, uint32_t vertexCount,
              const uint16_t* indices, uint32_t indexCount, const char* name);

  void Record(const std::string& text);

  std::shared_ptr<Shared> shared_;
  mutable std::recursive_mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<DrawRecord> draws_;
  struct Failure { Result result; int times; };  // times < 0: always
  std::map<std::string, Failure> failures_;

  DesktopInfo desktop_;
  std::vector<AdapterInfo> adapters_;
  std::set<int> failedAdapters_;
  std::vector<DisplayMode> modes_;
  std::set<std::tuple<int, int, int>> refusedModes_;
  uint32_t videoTotal_ = 64u << 20;
  DeviceIdentifier identifier_;
  std::vector<DeviceDesc> devices_;
  std::vector<ZBufferFormat> zformats_;
  std::vector<PixelFormat> textureFormats_;
  int busyFlips_ = 0;
  Result cooperativeResult_ = Result::Ok;
  std::atomic<int> presents_{0};
  PictureFit pictureFit_;

  bool open_ = false;
  CooperativeLevel level_ = CooperativeLevel::Normal;
  bool modeSet_ = false;
  DisplayMode mode_;
  bool hasDevice_ = false;
  DeviceDesc deviceCaps_;
  SurfacePtr renderTarget_;
  bool inScene_ = false;
  uint32_t renderStates_[static_cast<int>(RenderState::Count_)];
  uint32_t stageStates_[static_cast<int>(StageState::Count_)];
  IDeviceSurface* texture_ = nullptr;
  Matrix transforms_[3];
  Viewport viewport_;
  Material material_;

  friend class FakeSurface;
};

}  // namespace gfx
