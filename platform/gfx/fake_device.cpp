/*
 * Simulates a display device in ordinary memory so that calling code can run without graphics
 * hardware and be inspected afterwards. Device and surface calls log themselves through Enter,
 * which can also return a scripted failure, and only then check state and act. Blits, fills and
 * flips change real pixels, while draws are merely saved as records of their vertices and current
 * state. The device and its surfaces share one bookkeeping block that outlives whichever of them
 * goes first. A full session runs Open, SetCooperativeLevel, SetDisplayMode, CreateSurface,
 * CreateDevice, BeginScene, draws, EndScene.
 */
#include "platform/gfx/fake_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gfx/memory_surface.h"

namespace gfx {

// Owned jointly by the device and each surface it creates, so a surface released after the device
// can still return its memory here. There is no ownership cycle, because this block points back to
// both sides without owning them.
struct FakeDisplayDevice::Shared {
  // Null once the device is destroyed, so surface code must test it before use.
  FakeDisplayDevice* device = nullptr;
  // Bytes left, starting at 64 MiB (67108864). CreateSurface subtracts from it and the surface
  // destructor adds back.
  uint32_t videoFree = 64u << 20;
  int nextId = 1;
  // Weak, so that listing a surface here does not keep it alive. Entries for dead surfaces stay in
  // the list, and readers have to skip them.
  std::vector<std::weak_ptr<MemorySurface>> surfaces;
};

namespace {

std::string Str(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Str(const char* fmt, ...) {
  // Text beyond 255 characters is cut off by vsnprintf, which still terminates the buffer.
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

const char* PrimitiveName(Primitive p) {
  switch (p) {
    case Primitive::PointList: return "PointList";
    case Primitive::LineList: return "LineList";
    case Primitive::LineStrip: return "LineStrip";
    case Primitive::TriangleList: return "TriangleList";
    case Primitive::TriangleStrip: return "TriangleStrip";
    case Primitive::TriangleFan: return "TriangleFan";
  }
  return "?";
}

const char* FormatName(VertexFormat f) {
  switch (f) {
    case VertexFormat::Unlit: return "Unlit";
    case VertexFormat::Lit: return "Lit";
    case VertexFormat::Transformed: return "Transformed";
  }
  return "?";
}

// Anything not explicitly placed in system memory counts against the video budget, even when no
// video memory flag is set.
bool InVideoMemory(const SurfaceDesc& d) { return !(d.caps & kCapsSystemMemory); }

}  // namespace

// A memory surface that reports to the fake device.
class FakeSurface : public MemorySurface {
 public:
  // The id is read through the member shared_, because the parameter of similar name has already
  // been moved from. Ids are never reused, so a logged id identifies one surface for the lifetime
  // of the device.
  FakeSurface(const SurfaceDesc& d, std::shared_ptr<FakeDisplayDevice::Shared> shared,
              uint32_t bytes)
      : MemorySurface(d), shared_(std::move(shared)), bytes_(bytes), id_(shared_->nextId++) {}
  // Refunds exactly what CreateSurface charged, which is zero for system memory surfaces and for
  // back buffers.
  ~FakeSurface() override { shared_->videoFree += bytes_; }

  std::string Id() const { return Str("#%d", id_); }

  // Once the device is gone nothing is logged and no failure can be scripted, but the surface
  // keeps working as plain memory.
  Result Enter(const char* name, const std::string& args) {
    FakeDisplayDevice* dev = shared_->device;
    return dev ? dev->Enter(name, args) : Result::Ok;
  }

  // Runs the scripted failure check first, so a failed Lock never reaches the base class and
  // leaves its state alone. Unlock and ColorFill follow the same pattern.
  Result Lock(const Rect* rect, LockedRect* out) override {
    Result f = Enter("Lock", Id());
    return Failed(f) ? f : MemorySurface::Lock(rect, out);
  }
  Result Unlock() override {
    Result f = Enter("Unlock", Id());
    return Failed(f) ? f : MemorySurface::Unlock();
  }
  Result ColorFill(const Rect* rect, uint32_t value) override {
    Result f = Enter("ColorFill", Str("%s,0x%x", Id().c_str(), value));
    return Failed(f) ? f : MemorySurface::ColorFill(rect, value);
  }
  Result Blt(const Rect* dst, IDeviceSurface* src, const Rect* srcRect, BltFilter filt) override {
    // The cast serves the log only: a source of another type is shown as "?" and still handed to
    // the base class.
    auto* fs = dynamic_cast<FakeSurface*>(src);
    Result f = Enter("Blt", Id() + "<-" + (fs ? fs->Id() : std::string("?")));
    if (Failed(f)) return f;
    // Only a blit onto the primary can be held up by the busy counter or counted as a present;
    // offscreen blits skip both.
    if ((desc_.caps & kCapsPrimary)) {
      if (Failed(f = Busy())) return f;
    }
    Result r = MemorySurface::Blt(dst, src, srcRect, filt);
    if (Succeeded(r) && (desc_.caps & kCapsPrimary) && shared_->device)
      ++shared_->device->presents_;
    return r;
  }
  Result BltFast(int x, int y, IDeviceSurface* src, const Rect* srcRect) override {
    auto* fs = dynamic_cast<FakeSurface*>(src);
    Result f = Enter("BltFast", Str("%s<-%s,%d,%d", Id().c_str(),
                                    fs ? fs->Id().c_str() : "?", x, y));
    if (Failed(f)) return f;
    // Needed to read the source size when no source rectangle is given. A null source also ends
    // here, since the cast yields null.
    auto* ms = dynamic_cast<MemorySurface*>(src);
    if (!ms) return Result::InvalidArg;
    Rect s = srcRect ? *srcRect : Rect{0, 0, ms->Width(), ms->Height()};
    // The destination takes the source's size, so the copy is never scaled. A 32x16 source at
    // 10,20 gives the rectangle 10,20,42,36.
    Rect d{x, y, x + s.Width(), y + s.Height()};
    // Calls the base class directly, so one BltFast adds no second "Blt" entry to the log, uses up
    // no busy count and is not counted as a present.
    return MemorySurface::Blt(&d, src, &s, BltFilter::Point);
  }
  Result Flip() override {
    Result f = Enter("Flip", "");
    if (Failed(f)) return f;
    if (!(desc_.caps & kCapsPrimary) || !backBuffer_) return Result::InvalidArg;
    // Loss is tested before Busy, so that a flip on a lost surface does not use up one of the
    // scripted busy answers.
    if (lost_ || backBuffer_->IsLost() != Result::Ok) return Result::SurfaceLost;
    if (Failed(f = Busy())) return f;
    auto* back = static_cast<MemorySurface*>(backBuffer_.get());
    // Copies the back buffer to the front instead of swapping the two, so the back buffer keeps
    // its contents and both surface objects keep their identity.
    Result r = SoftwareCopy(WholeRect(), back, Rect{0, 0, back->Width(), back->Height()});
    if (Succeeded(r) && shared_->device) ++shared_->device->presents_;
    return r;
  }
  Result GetFlipStatus() override {
    Result f = Enter("GetFlipStatus", "");
    if (Failed(f)) return f;
    if (lost_) return Result::SurfaceLost;
    // Polling uses up the same counter as Flip and a blit to the primary. With busyFlips_ at 2,
    // two polls report WasStillDrawing and the third reports Ok.
    return Busy();
  }
  Result GetBltStatus() override {
    Result f = Enter("GetBltStatus", "");
    if (Failed(f)) return f;
    if (lost_) return Result::SurfaceLost;
    return Busy();
  }
  Result Restore() override {
    Result f = Enter("Restore", Id());
    if (Failed(f)) return f;
    // Without an open device a lost surface stays lost, while one that was never lost still
    // reports Ok.
    if (!shared_->device || !shared_->device->open_)
      return lost_ ? Result::SurfaceLost : Result::Ok;
    return MemorySurface::Restore();
  }

 private:
  // Reports WasStillDrawing once for each count left in busyFlips_, lowering it each time, so a
  // caller that retries will eventually get through.
  Result Busy() {
    FakeDisplayDevice* dev = shared_->device;
    if (!dev) return Result::Ok;
    std::lock_guard<std::recursive_mutex> lock(dev->mutex_);
    if (dev->busyFlips_ > 0) {
      --dev->busyFlips_;
      return Result::WasStillDrawing;
    }
    return Result::Ok;
  }

  // Must stay declared before id_: members are initialised in declaration order, and id_ takes its
  // number through this pointer.
  std::shared_ptr<FakeDisplayDevice::Shared> shared_;
  uint32_t bytes_;
  int id_;
};

FakeDisplayDevice::FakeDisplayDevice() : shared_(std::make_shared<Shared>()) {
  shared_->device = this;
  adapters_.push_back(AdapterInfo{false, Guid{}, "Primary Display Driver", "display"});
  // Six modes result, three sizes at each of two depths, all at 60 Hz. SetDisplayMode accepts only
  // what is in this list.
  for (int bpp : {16, 32})
    for (auto wh : {std::pair<int, int>{640, 480}, {800, 600}, {1024, 768}})
      modes_.push_back(DisplayMode{wh.first, wh.second, bpp, 60, {}});
  identifier_.driver = "fake.drv";
  identifier_.description = "Fake Display Adapter";
  DeviceDesc hw;
  hw.name = "Fake HAL T&L";
  hw.guid = Guid{{0x84e63de0, 0x46aa11cf, 0x816f0000, 0xc020156e}};
  devices_.push_back(hw);
  zformats_ = {ZBufferFormat{16, 0}, ZBufferFormat{24, 8}, ZBufferFormat{32, 0}};
  textureFormats_ = {formats::kA8R8G8B8, formats::kX8R8G8B8, formats::kR5G6B5,
                     formats::kA4R4G4B4, formats::kA1R5G5B5, formats::kX1R5G5B5};
  // Starts from the default states so that a draw made before any SetRenderState call still
  // records meaningful values.
  for (int i = 0; i < static_cast<int>(RenderState::Count_); ++i)
    renderStates_[i] = DefaultRenderState(static_cast<RenderState>(i));
  for (int i = 0; i < static_cast<int>(StageState::Count_); ++i)
    stageStates_[i] = DefaultStageState(static_cast<StageState>(i));
}

FakeDisplayDevice::~FakeDisplayDevice() {
  renderTarget_.reset();
  // Surfaces still held by callers see the null pointer from here on and stop logging, instead of
  // reaching into a destroyed device.
  shared_->device = nullptr;
}

void FakeDisplayDevice::FailNext(const std::string& call, Result result, int times) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Replaces any earlier script for the same call; the two are not added together. The name must
  // match the one passed to Enter, without parentheses or arguments.
  failures_[call] = Failure{result, times};
}
void FakeDisplayDevice::FailAlways(const std::string& call, Result result) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The count of -1 is never lowered by Enter, so the failure lasts until ClearFailures or a new
  // script for that name.
  failures_[call] = Failure{result, -1};
}
void FakeDisplayDevice::ClearFailures() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  failures_.clear();
}

void FakeDisplayDevice::RefuseMode(int w, int h, int bpp) { refusedModes_.insert({w, h, bpp}); }

void FakeDisplayDevice::SetVideoMemory(uint32_t total, uint32_t free) {
  videoTotal_ = total;
  // Sets the free amount directly, whatever existing surfaces hold. Their destructors still add
  // their bytes later, so free can climb above the total.
  shared_->videoFree = free;
}

void FakeDisplayDevice::LoseSurfaces() {
  for (auto& w : shared_->surfaces)
    if (auto s = w.lock()) s->SetLost(true);
}

uint32_t FakeDisplayDevice::VideoMemoryUsed() const {
  // Clamped at zero, because the unsigned subtraction would wrap to a huge number if free exceeded
  // the total.
  return videoTotal_ > shared_->videoFree ? videoTotal_ - shared_->videoFree : 0;
}

// A flip chain counts as two, since its back buffer is a surface of its own.
int FakeDisplayDevice::LiveSurfaces() const {
  int n = 0;
  for (auto& w : shared_->surfaces)
    if (!w.expired()) ++n;
  return n;
}

int FakeDisplayDevice::CountCalls(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int n = 0;
  for (const std::string& c : calls_)
    if (c.compare(0, name.size(), name) == 0 && c.size() > name.size() && c[name.size()] == '(')
      ++n;
  return n;
}

// Compares the whole entry including arguments, for example "SetDisplayMode(640,480,16)".
bool FakeDisplayDevice::WasCalled(const std::string& text) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::find(calls_.begin(), calls_.end(), text) != calls_.end();
}

// For calls that have no Result to return and so cannot be made to fail.
void FakeDisplayDevice::Record(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  calls_.push_back(text);
}

// The call is logged before the failure lookup, so failed calls show up in the log too. The mutex
// is recursive because Draw already holds it when it gets here.
Result FakeDisplayDevice::Enter(const std::string& name, const std::string& args) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  calls_.push_back(name + "(" + args + ")");
  auto it = failures_.find(name);
  if (it == failures_.end()) return Result::Ok;
  Result r = it->second.result;
  // A script with times 2 fails two calls: the first leaves 1, the second reaches 0 and removes
  // the entry, so the third succeeds. The result is copied out beforehand because erasing destroys
  // it.
  if (it->second.times > 0 && --it->second.times == 0) failures_.erase(it);
  return r;
}

PixelFormat FakeDisplayDevice::DisplayFormat() const {
  // The desktop depth applies until a mode is set, and again after RestoreDisplayMode or Close.
  int bpp = modeSet_ ? mode_.bitsPerPixel : desktop_.bitsPerPixel;
  switch (bpp) {
    case 16: return formats::kR5G6B5;
    case 24: return formats::kR8G8B8;
    default: return formats::kX8R8G8B8;
  }
}

DesktopInfo FakeDisplayDevice::GetDesktop() {
  Record("GetDesktop()");
  return desktop_;
}

std::vector<AdapterInfo> FakeDisplayDevice::EnumerateAdapters() {
  Record("EnumerateAdapters()");
  return adapters_;
}

Result FakeDisplayDevice::Open(const AdapterInfo* adapter) {
  // A null adapter, or one that matches no entry, resolves to position 0. The position is what
  // appears in the log and what failedAdapters_ is checked against.
  int position = 0;
  if (adapter) {
    for (size_t i = 0; i < adapters_.size(); ++i)
      if (adapters_[i].hasGuid == adapter->hasGuid && adapters_[i].guid == adapter->guid)
        position = static_cast<int>(i);
  }
  Result f = Enter("Open", Str("%d", position));
  if (Failed(f)) return f;
  if (failedAdapters_.count(position)) return Result::Fail;
  // Reopening closes the previous session first, which loses its surfaces. Since this follows the
  // failure checks, a failed Open leaves the current session untouched.
  if (open_) Close();
  open_ = true;
  level_ = CooperativeLevel::Normal;
  return Result::Ok;
}

void FakeDisplayDevice::Close() {
  Record("Close()");
  ReleaseDevice();
  // Callers may still hold these surfaces, so they are marked lost, not destroyed. Restore refuses
  // them until the device is open again.
  for (auto& w : shared_->surfaces)
    if (auto s = w.lock()) s->SetLost(true);
  open_ = false;
  modeSet_ = false;
  level_ = CooperativeLevel::Normal;
}

Result FakeDisplayDevice::SetCooperativeLevel(CooperativeLevel level, bool fpuPreserve) {
  Result f = Enter("SetCooperativeLevel",
                   Str("%s,%d", level == CooperativeLevel::Normal ? "Normal" : "Exclusive",
                       fpuPreserve ? 1 : 0));
  if (Failed(f)) return f;
  if (!open_) return Result::NotFound;
  level_ = level;
  return Result::Ok;
}

Result FakeDisplayDevice::TestCooperativeLevel() {
  Result f = Enter("TestCooperativeLevel", "");
  if (Failed(f)) return f;
  return cooperativeResult_;
}

Result FakeDisplayDevice::GetAvailableVideoMemory(uint32_t* total, uint32_t* free) {
  Result f = Enter("GetAvailableVideoMemory", "");
  if (Failed(f)) return f;
  if (total) *total = videoTotal_;
  if (free) *free = shared_->videoFree;
  return Result::Ok;
}

std::vector<DisplayMode> FakeDisplayDevice::EnumDisplayModes() {
  Record("EnumDisplayModes()");
  return modes_;
}

Result FakeDisplayDevice::SetDisplayMode(int w, int h, int bpp) {
  Result f = Enter("SetDisplayMode", Str("%d,%d,%d", w, h, bpp));
  if (Failed(f)) return f;
  if (!open_) return Result::NotFound;
  // A mode change needs exclusive full screen, so SetCooperativeLevel has to come first.
  if (level_ != CooperativeLevel::ExclusiveFullScreen) return Result::NoExclusiveMode;
  bool listed = std::any_of(modes_.begin(), modes_.end(), [&](const DisplayMode& m) {
    return m.width == w && m.height == h && m.bitsPerPixel == bpp;
  });
  // A refused mode is still listed by EnumDisplayModes, which lets a caller meet a mode that is
  // advertised but fails when set.
  if (!listed || refusedModes_.count({w, h, bpp})) return Result::InvalidMode;
  modeSet_ = true;
  mode_ = DisplayMode{w, h, bpp, 60, {}};
  return Result::Ok;
}

Result FakeDisplayDevice::RestoreDisplayMode() {
  Result f = Enter("RestoreDisplayMode", "");
  if (Failed(f)) return f;
  modeSet_ = false;
  return Result::Ok;
}

Result FakeDisplayDevice::GetDisplayMode(DisplayMode* out) {
  Result f = Enter("GetDisplayMode", "");
  if (Failed(f)) return f;
  if (!out) return Result::InvalidArg;
  if (modeSet_) {
    *out = mode_;
  } else {
    *out = DisplayMode{desktop_.width, desktop_.height, desktop_.bitsPerPixel,
                       desktop_.refreshRate, {}};
  }
  // Filled in last because both branches leave the format empty.
  out->format = DisplayFormat();
  return Result::Ok;
}

Result FakeDisplayDevice::CreateSurface(const SurfaceDesc& in, SurfacePtr* out) {
  Result f = Enter("CreateSurface", Str("%dx%d,caps=0x%x,bits=%u", in.width, in.height, in.caps,
                                        in.format.bits));
  if (Failed(f)) return f;
  if (!out) return Result::InvalidArg;
  if (!open_) return Result::NotFound;
  SurfaceDesc d = in;
  bool primary = (d.caps & kCapsPrimary) != 0;
  if (primary) {
    // The primary covers the whole display, so the caller's size and format are replaced by those
    // of the current mode or desktop.
    d.width = modeSet_ ? mode_.width : desktop_.width;
    d.height = modeSet_ ? mode_.height : desktop_.height;
    d.format = DisplayFormat();
    if ((d.caps & kCapsFlip) && level_ != CooperativeLevel::ExclusiveFullScreen)
      return Result::NoExclusiveMode;
  } else if (!(d.caps & kCapsZBuffer)) {
    if (d.width <= 0 || d.height <= 0) return Result::InvalidArg;
    // A format with no bits means the caller left it out, and the surface then takes the display's
    // format.
    if (d.format.bits == 0) d.format = DisplayFormat();
    if (d.format.bits != 16 && d.format.bits != 24 && d.format.bits != 32)
      return Result::InvalidPixelFormat;
    if ((d.caps & kCapsTexture) &&
        std::find(textureFormats_.begin(), textureFormats_.end(), d.format) ==
            textureFormats_.end())
      return Result::InvalidPixelFormat;
  } else if (d.width <= 0 || d.height <= 0) {
    return Result::InvalidArg;
  }
  if (d.width > 16384 || d.height > 16384) return Result::InvalidArg;
  // A flip chain is the front plus at least one back buffer, so backBufferCount 0 still gives 2
  // and a count of 2 gives 3.
  int chain = primary && (d.caps & kCapsFlip) ? 1 + std::max(1, d.backBufferCount) : 1;
  uint32_t bytes = 0;
  if (InVideoMemory(d)) {
    // Depth bits are raised to at least 16 and rounded up to whole bytes: 0 gives 2 bytes and 24
    // gives 3. A 640x480 flip chain at 16-bit colour with one back buffer costs 640 * 480 * 2 * 2
    // = 1228800 bytes.
    uint32_t bpp = d.caps & kCapsZBuffer ? static_cast<uint32_t>((std::max(d.zBits, 16) + 7) / 8)
                                         : static_cast<uint32_t>(d.format.BytesPerPixel());
    bytes = static_cast<uint32_t>(d.width) * d.height * bpp * chain;
    if (bytes > shared_->videoFree) return Result::OutOfVideoMemory;
  }
  // Charged only after the checks have passed, so a rejected request costs nothing. The surface's
  // destructor gives the amount back.
  shared_->videoFree -= bytes;
  auto s = std::make_shared<FakeSurface>(d, shared_, bytes);
  shared_->surfaces.push_back(s);
  if (primary && (d.caps & kCapsFlip)) {
    SurfaceDesc bd = d;
    // Dropping the primary flag keeps blits into the back buffer from counting as presents, and
    // the new flags make it acceptable as a render target.
    bd.caps = kCapsBackBuffer | kCaps3dDevice | kCapsVideoMemory;
    // Charged zero bytes because the front surface already carries the cost of the whole chain.
    // One back surface is created whatever backBufferCount says.
    auto back = std::make_shared<FakeSurface>(bd, shared_, 0u);
    shared_->surfaces.push_back(back);
    s->SetBackBuffer(back);
  }
  *out = s;
  return Result::Ok;
}

Result FakeDisplayDevice::RestoreAllSurfaces() {
  Result f = Enter("RestoreAllSurfaces", "");
  if (Failed(f)) return f;
  if (!open_) return Result::NotFound;
  for (auto& w : shared_->surfaces)
    if (auto s = w.lock()) s->SetLost(false);
  return Result::Ok;
}

Result FakeDisplayDevice::FlipToGdiSurface() { return Enter("FlipToGdiSurface", ""); }
Result FakeDisplayDevice::WaitForVerticalBlank() { return Enter("WaitForVerticalBlank", ""); }
Result FakeDisplayDevice::EvictManagedTextures() { return Enter("EvictManagedTextures", ""); }

Result FakeDisplayDevice::GetDeviceIdentifier(DeviceIdentifier* out) {
  Result f = Enter("GetDeviceIdentifier", "");
  if (Failed(f)) return f;
  if (!out) return Result::InvalidArg;
  *out = identifier_;
  return Result::Ok;
}

std::vector<DeviceDesc> FakeDisplayDevice::EnumDevices() {
  Record("EnumDevices()");
  return devices_;
}

std::vector<ZBufferFormat> FakeDisplayDevice::EnumZBufferFormats() {
  Record("EnumZBufferFormats()");
  return zformats_;
}

std::vector<PixelFormat> FakeDisplayDevice::EnumTextureFormats() {
  Record("EnumTextureFormats()");
  return textureFormats_;
}

Result FakeDisplayDevice::CreateDevice(const Guid& type, SurfacePtr target) {
  Result f = Enter("CreateDevice", "");
  if (Failed(f)) return f;
  // From here on hasDevice_ implies a non-null renderTarget_: ReleaseDevice clears both and
  // SetRenderTarget rejects null. BeginScene, Clear, SetViewport and Draw rely on this when they
  // use the target unchecked.
  if (!open_ || !target) return Result::InvalidArg;
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [&](const DeviceDesc& d) { return d.guid == type; });
  if (it == devices_.end()) return Result::InvalidArg;
  if (!(target->Desc().caps & (kCaps3dDevice | kCapsBackBuffer))) return Result::InvalidArg;
  if (it->hardware && (target->Desc().caps & kCapsSystemMemory))
    return Result::SurfaceNotInVidMem;
  // A palettised desktop is refused only while no display mode has been set.
  if (!modeSet_ && desktop_.bitsPerPixel <= 8) return Result::NoPaletteAttached;
  hasDevice_ = true;
  deviceCaps_ = *it;
  renderTarget_ = std::move(target);
  viewport_ = Viewport{0, 0, renderTarget_->Width(), renderTarget_->Height(), 0, 1};
  return Result::Ok;
}

void FakeDisplayDevice::ReleaseDevice() {
  // Close calls this whether or not a device exists, so without one it returns early and logs
  // nothing.
  if (!hasDevice_) return;
  Record("ReleaseDevice()");
  hasDevice_ = false;
  renderTarget_.reset();
  texture_ = nullptr;
  inScene_ = false;
}

DeviceDesc FakeDisplayDevice::GetCaps() { return hasDevice_ ? deviceCaps_ : DeviceDesc{}; }

Result FakeDisplayDevice::BeginScene() {
  Result f = Enter("BeginScene", "");
  if (Failed(f)) return f;
  if (!hasDevice_) return Result::InvalidArg;
  if (inScene_) return Result::SceneInScene;
  if (renderTarget_->IsLost() != Result::Ok) return Result::SurfaceLost;
  inScene_ = true;
  return Result::Ok;
}

Result FakeDisplayDevice::EndScene() {
  Result f = Enter("EndScene", "");
  // Cleared before the failure check, so even a scripted failure ends the scene and the next
  // BeginScene is not turned away with SceneInScene.
  inScene_ = false;
  if (Failed(f)) return f;
  if (!hasDevice_) return Result::InvalidArg;
  return Result::Ok;
}

Result FakeDisplayDevice::Clear(const std::vector<Rect>* rects, uint32_t flags, uint32_t argb,
                                float z) {
  Result f = Enter("Clear", Str("%u,0x%08x,%g", flags, argb, z));
  if (Failed(f)) return f;
  if (!hasDevice_) return Result::InvalidArg;
  // Only the colour target is written. Other flags and the z value appear in the log but change
  // nothing.
  if (flags & kClearTarget) {
    auto* target = static_cast<MemorySurface*>(renderTarget_.get());
    Rect vr{viewport_.x, viewport_.y, viewport_.x + viewport_.width,
            viewport_.y + viewport_.height};
    uint32_t value = PackArgb(renderTarget_->Format(), argb);
    if (rects) {
      for (const Rect& r : *rects) {
        // Each rectangle is clipped to the viewport. With a 640x480 viewport at the origin,
        // 600,400,700,500 becomes 600,400,640,480. An empty list fills nothing, while a null list
        // fills the whole viewport.
        Rect c{std::max(r.left, vr.left), std::max(r.top, vr.top), std::min(r.right, vr.right),
               std::min(r.bottom, vr.bottom)};
        // The qualified call bypasses the FakeSurface override, so a Clear adds no "ColorFill"
        // entries and is unaffected by failures scripted for that name.
        if (!c.Empty()) target->MemorySurface::ColorFill(&c, value);
      }
    } else {
      target->MemorySurface::ColorFill(&vr, value);
    }
  }
  return Result::Ok;
}

Result FakeDisplayDevice::SetRenderState(RenderState s, uint32_t v) {
  Result f = Enter("SetRenderState", Str("%s,%u", RenderStateName(s), v));
  if (Failed(f)) return f;
  int i = static_cast<int>(s);
  if (i < 0 || i >= static_cast<int>(RenderState::Count_)) return Result::InvalidArg;
  renderStates_[i] = v;
  return Result::Ok;
}

// Reads are not logged, and a state outside the table yields 0.
uint32_t FakeDisplayDevice::GetRenderState(RenderState s) {
  int i = static_cast<int>(s);
  return i >= 0 && i < static_cast<int>(RenderState::Count_) ? renderStates_[i] : 0;
}

Result FakeDisplayDevice::SetTextureStageState(StageState s, uint32_t v) {
  Result f = Enter("SetTextureStageState", Str("%s,%u", StageStateName(s), v));
  if (Failed(f)) return f;
  int i = static_cast<int>(s);
  if (i < 0 || i >= static_cast<int>(StageState::Count_)) return Result::InvalidArg;
  stageStates_[i] = v;
  return Result::Ok;
}

uint32_t FakeDisplayDevice::GetTextureStageState(StageState s) {
  int i = static_cast<int>(s);
  return i >= 0 && i < static_cast<int>(StageState::Count_) ? stageStates_[i] : 0;
}

Result FakeDisplayDevice::SetTexture(IDeviceSurface* t) {
  auto* fs = dynamic_cast<FakeSurface*>(t);
  Result f = Enter("SetTexture", fs ? fs->Id() : std::string("null"));
  if (Failed(f)) return f;
  // Held as a plain pointer without ownership, so the caller has to keep the texture alive while
  // it is set.
  texture_ = t;
  return Result::Ok;
}

Result FakeDisplayDevice::SetTransform(TransformType type, const Matrix& m) {
  // This order has to match the enum values, and Draw relies on the same order when it reads slots
  // 0, 1 and 2 as world, view and projection.
  static const char* const kNames[] = {"World", "View", "Projection"};
  Result f = Enter("SetTransform", kNames[static_cast<int>(type)]);
  if (Failed(f)) return f;
  transforms_[static_cast<int>(type)] = m;
  return Result::Ok;
}

Matrix FakeDisplayDevice::GetTransform(TransformType type) {
  return transforms_[static_cast<int>(type)];
}

Result FakeDisplayDevice::SetViewport(const Viewport& vp) {
  Result f = Enter("SetViewport", Str("%d,%d,%d,%d", vp.x, vp.y, vp.width, vp.height));
  if (Failed(f)) return f;
  if (!hasDevice_) return Result::InvalidArg;
  // The viewport must lie fully inside the render target. On a 640 wide target, x 320 with width
  // 320 fits, but x 321 with the same width is rejected.
  if (vp.x < 0 || vp.y < 0 || vp.width <= 0 || vp.height <= 0 ||
      vp.x + vp.width > renderTarget_->Width() || vp.y + vp.height > renderTarget_->Height())
    return Result::InvalidArg;
  viewport_ = vp;
  return Result::Ok;
}

Viewport FakeDisplayDevice::GetViewport() { return viewport_; }

Result FakeDisplayDevice::SetMaterial(const Material& m) {
  Result f = Enter("SetMaterial", "");
  if (Failed(f)) return f;
  material_ = m;
  return Result::Ok;
}

Result FakeDisplayDevice::SetRenderTarget(SurfacePtr target) {
  auto* fs = dynamic_cast<FakeSurface*>(target.get());
  Result f = Enter("SetRenderTarget", fs ? fs->Id() : std::string("null"));
  if (Failed(f)) return f;
  if (!hasDevice_ || !target) return Result::InvalidArg;
  if (!(target->Desc().caps & (kCaps3dDevice | kCapsBackBuffer))) return Result::InvalidArg;
  renderTarget_ = std::move(target);
  // A new target discards the caller's viewport and covers the full surface, so SetViewport has to
  // follow SetRenderTarget.
  viewport_ = Viewport{0, 0, renderTarget_->Width(), renderTarget_->Height(), 0, 1};
  return Result::Ok;
}

SurfacePtr FakeDisplayDevice::GetRenderTarget() { return renderTarget_; }

Result FakeDisplayDevice::Draw(Primitive type, VertexFormat format, const void* vertices,
                               uint32_t count, const uint16_t* indices, uint32_t indexCount,
                               const char* name) {
  // Held for the whole call, so the log entry and the draw record are made under one lock.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The caller's name goes into the log, so the indexed and plain variants can be counted and made
  // to fail separately.
  Result f = Enter(name, indices ? Str("%s,%s,%u,%u", PrimitiveName(type), FormatName(format),
                                       count, indexCount)
                                 : Str("%s,%s,%u", PrimitiveName(type), FormatName(format), count));
  if (Failed(f)) return f;
  if (!hasDevice_ || !vertices) return Result::InvalidArg;
  if (!inScene_) return Result::SceneNotInScene;
  if (renderTarget_->IsLost() != Result::Ok) return Result::SurfaceLost;
  DrawRecord d;
  d.primitive = type;
  d.format = format;
  const auto* v = static_cast<const uint8_t*>(vertices);
  // Copied so that the caller can reuse its buffer right away. The same vertex size applies to all
  // the formats.
  d.vertices.assign(v, v + static_cast<size_t>(count) * kVertexSize);
  if (indices) {
    // One index outside the vertex range rejects the whole draw. The record is appended only at
    // the end, so a rejected draw leaves none behind, though its call remains in the log.
    for (uint32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= count) return Result::InvalidArg;
    d.indices.assign(indices, indices + indexCount);
  }
  d.texture = texture_;
  // Takes a full copy of the states, so later changes do not alter what earlier draws recorded.
  for (int i = 0; i < static_cast<int>(RenderState::Count_); ++i)
    d.renderStates[static_cast<RenderState>(i)] = renderStates_[i];
  for (int i = 0; i < static_cast<int>(StageState::Count_); ++i)
    d.stageStates[static_cast<StageState>(i)] = stageStates_[i];
  d.viewport = viewport_;
  d.world = transforms_[0];
  d.view = transforms_[1];
  d.projection = transforms_[2];
  draws_.push_back(std::move(d));
  return Result::Ok;
}

Result FakeDisplayDevice::DrawPrimitive(Primitive type, VertexFormat format, const void* v,
                                        uint32_t count) {
  return Draw(type, format, v, count, nullptr, 0, "DrawPrimitive");
}

Result FakeDisplayDevice::DrawIndexedPrimitive(Primitive type, VertexFormat format, const void* v,
                                               uint32_t count, const uint16_t* indices,
                                               uint32_t indexCount) {
  // Returns before anything is logged. Passing null on would make Draw treat the call as a
  // non-indexed one.
  if (!indices) return Result::InvalidArg;
  return Draw(type, format, v, count, indices, indexCount, "DrawIndexedPrimitive");
}

}  // namespace gfx
