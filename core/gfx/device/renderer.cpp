// The display handler: construction, mode sets with their fallbacks, lost-device restore.
#include "core/gfx/device/renderer.h"

#include <SDL.h>

#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/base/commandline.h"
#include "core/gfx/device/displayhost.h"
#include "core/base/settings.h"
#include "core/gfx/texture.h"
#include "core/files/xml.h"
#include "platform/gfx/d3dx.h"
#include "platform/events.h"
#include "platform/platform.h"

using gfx::Result;

const char* const kDxDisplayHandlerFile = ".\\dxdisplayhandler.cpp";

namespace {

// Set at the end of the constructor and cleared by the destructor, so it is null outside the
// renderer's life.
TRenderer* g_renderer = nullptr;

TDisplayHost* PlatformImpl() { return GetDisplayHost(); }

void Redraw() {
  if (TDisplayHost* d = PlatformImpl()) {
    d->Invalidate();
  }
}

uint32_t Now() { return platform::TimeGetTime(); }

int Box(const char* text, const char* caption, unsigned flags) {
  return platform::MessageBox(text, caption, flags);
}

// The compiler drops whatever follows a call to this, so callers such as SetDisplay need no return
// after it.
[[noreturn]] void Exit() { EndProcess(-1); }

const char* const kOutOfMemoryText =
    "You cannot run this application at your current screen resolution or bit depth (out of "
    "memory). Change your display settings and run again. Closing other applications might also "
    "help.";

// Holds the mouse mutex for the length of a mode set.
class MutexHold {
 public:
  // The mutex is recursive, so SetDisplay can call itself for a fallback while the outer call
  // still holds it.
  explicit MutexHold(TNamedMutex& m) : m_(m) { m_.Lock(); }
  ~MutexHold() { m_.Unlock(); }

 private:
  TNamedMutex& m_;
};

}  // namespace

TRenderer* GetDisplayRenderer() { return g_renderer; }

namespace {
// While empty, SetDisplay asks the display host whether it is in the foreground.
std::function<bool()> g_foreground;
}

void SetForegroundCheck(std::function<bool()> check) { g_foreground = std::move(check); }

TRenderer::TRenderer() {
  gfx::d3dx::Initialize();
  context_.reset(new TDXContext());
  // "vsync" set before the display handler existed (the settings file's) takes effect now.
  context_->waitForVBlank = GetSettingBool(settingnames::kVsync);
  // The low memory setting that OutOfVideoMemory saved is read back here, unless the command line
  // has "-pq=".
  if (!CommandLineHas("-pq=") && FileExists("common:display.xml")) {
    TXmlNode doc;
    doc.LoadFromFile("common:display.xml");
    if (TXmlNode* settings = doc.FindChild("Settings")) {
      lowMemoryVideo_ = settings->GetAttribute("LowMemoryVideo").ToInt() != 0;
      LogPrintf("Low memory video card setting enabled!");
    }
  }
  g_renderer = this;
}

TRenderer::~TRenderer() {
  indexBuffer_.clear();
  savedViewports_.clear();
  targetTexture_.reset();
  // The device belongs to the context, so the borrowed pointer and the texture reference are
  // dropped before the context is destroyed.
  device_ = nullptr;
  context_.reset();
  // A renderer made later may have taken the place already; then it is left alone.
  if (g_renderer == this) g_renderer = nullptr;
  gfx::d3dx::Uninitialize();
}

float TRenderer::DisplayScale() const {
  TDisplayHost* d = PlatformImpl();
  return (d && d->embedded) ? d->viewportScaleX : 1.0f;
}

// True when running inside another program's window. Full screen is no way out there, so
// SetDisplay ends the program where it would otherwise force full screen.
bool TRenderer::HasHostWindow() const {
  TDisplayHost* d = PlatformImpl();
  return d && d->embedded && !d->testHarnessMode && d->mExternalWindowParent != 0;
}

void TRenderer::CenterWindow() {
  TDisplayHost* d = PlatformImpl();
  gfx::IDisplayDevice* dev = context_->Device();
  if (!d || !dev || !d->window.Handle()) return;
  gfx::Rect area = dev->GetDesktop().workArea;
  int w = 0, h = 0;
  d->window.GetClientSize(&w, &h);
  // A window larger than the work area stays where it is. Otherwise half the spare room goes on
  // each side: 800 x 600 in a 1920 x 1040 area at the origin is put at 560, 220.
  if (w > area.Width() || h > area.Height()) return;
  SDL_SetWindowPosition(d->window.Handle(), area.left + (area.Width() - w) / 2,
                        area.top + (area.Height() - h) / 2);
}

// Sets a mode in stages: refuse or adjust the request, release everything tied to the old device,
// create the new one, then restore the assets. When creation fails it either flags the display
// broken for a later try or calls itself once with the other kind of mode. Apart from the case
// where nothing changes, an early return leaves ready_ false.
void TRenderer::SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet,
                           bool childWindow) {
  bool wasReady = ready_;
  ready_ = false;
  // Keeps the cursor thread from blending onto surfaces while they are torn down and made again.
  MutexHold hold(context_->MouseMutex());
  // Other threads wait at the mutex, so only a call made from inside a running mode set gets here.
  // It is dropped, since the outer one is still at work.
  if (inSetDisplay_) {
    platform::SleepMs(50);
    return;
  }
  // Clears the flag on the many ways out. The fallbacks disarm it, because the nested call sets
  // and clears the flag for itself.
  struct Guard {
    bool& flag;
    bool armed = true;
    ~Guard() {
      if (armed) flag = false;
    }
  } guard{inSetDisplay_};
  inSetDisplay_ = true;

  TDisplayHost* pd = PlatformImpl();
  if (pd && (pd->portalModeA || pd->portalModeB)) {
    fullScreen = false;
    quiet = true;
  }
  if (!pd) return;
  if (pd->minimised) {
    platform::SleepMs(100);
    return;
  }
  bool hostWindow = HasHostWindow();
  if (lowMemoryVideo_) {
    if (CommandLineHas("-pq=")) {
      Box(kOutOfMemoryText, "Error", platform::kMbIconWarning);
      Exit();
    }
    LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
    fullScreen = true;
  }
  bool active = pd->active;
  // While the activation notice is pending, the window's own flag is not enough; the application
  // must be active as well.
  if (pd->activationNoticePending) active = active && pd->applicationActive;
  if (!active && !force) return;
  if (hostWindow) childWindow = true;
  if (fatal_) Exit();
  // Restore requires this count to reach 3 before it takes its short way, so each mode set starts
  // it afresh.
  workingCount_ = 0;

  gfx::DesktopInfo desk = context_->GetDesktop();
  // A count of 0 or less is not taken as paletted, only a known count of up to 256.
  bool paletted = desk.colours > 0 && desk.colours <= 256;
  if (!fullScreen && paletted) {
    if (hostWindow) {
      Box("You cannot run this application when your video mode is 8 bits or less. Change your "
          "display settings and run again.",
          "Error", platform::kMbOk);
      Exit();
    }
    LogPrintf("SetDisplay Forcing Fullscreen (PALLETTED)");
    fullScreen = true;
  }
  // Tested before anything is released, so a repeated request costs nothing. Callers that need a
  // real reset must pass force.
  if (fullScreen == fullScreen_ && width == screenRect_.Width() && height == screenRect_.Height() &&
      !force) {
    ready_ = wasReady;  // nothing changes: the display stays as usable as it was
    return;
  }
  if (!fullScreen && !CommandLineHas("-pq=")) {
    // The window on the desktop is the scaled one: 800 x 600 at a scale of 1.5 is tested as 1200 x
    // 900.
    float s = DisplayScale();
    int sw = static_cast<int>(static_cast<float>(width) * s);
    int sh = static_cast<int>(static_cast<float>(height) * s);
    if (DesktopTooSmallFor(desk, sw, sh)) {
      if (hostWindow) {
        Box("You cannot run this application at your current screen resolution. Change your "
            "display settings and run again.",
            "Error", platform::kMbOk);
        Exit();
      }
      LogPrintf("SetDisplay Forcing Fullscreen (SMALL)");
      fullScreen = true;
    }
  }
  if (!fullScreen && context_->lowVideoMemory) {
    if (hostWindow) {
      Box(kOutOfMemoryText, "Error", platform::kMbOk);
      Exit();
    }
    LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
    fullScreen = true;
  }
  // From here on the old mode is gone. Assets are released first, while the device that made their
  // surfaces still exists.
  if (TAssetManager* m = TAssetManager::Instance()) m->ReleaseAll();
  pd->deviceResetPending = true;

  fullScreen_ = fullScreen;
  viewport_ = screenRect_ = clipRect_ = targetRect_ = TRect(0, 0, width, height);
  // Saved viewports refer to the old screen size and must not be brought back into the new one.
  savedViewports_.clear();
  haveDirectDraw_ = haveDirect3d_ = false;
  // The borrowed device and the render target are let go before the context releases what they
  // refer to.
  device_ = nullptr;
  renderTargetSurface_.reset();
  broken_ = false;
  SetSetting("dxbroken", "0");
  context_->Release();

  // Set by OutOfVideoMemory. The box is held back until now, when the old surfaces are released,
  // and is shown once.
  if (outOfMemoryPending_) {
    Box("Your video card doesn't have enough memory in the current mode. Changing to another "
        "mode. This setting will be saved so you won't see this box again. This will take less "
        "than a minute. Press OK to continue.",
        "Reconfiguring", platform::kMbIconWarning);
    outOfMemoryPending_ = false;
  }

  int depth = lowMemoryVideo_ ? 16 : 32;
  // A child window with the anti-aliasing hint gives 1 | 2 | 4 = 7.
  int flags = 1 | (childWindow ? 2 : 0) | (optHintAntialias_ ? 4 : 0);
  bool ok = context_->Create(fullScreen, width, height, depth, flags);
  // Runs at most once, as it clears the bit it tests. The anti-aliasing options stay off after
  // that, even if the second attempt works.
  while (!ok && (flags & 4)) {
    optAntialias_ = optHintAntialias_ = false;
    flags &= ~4;
    ok = context_->Create(fullScreen, width, height, depth, flags);
  }

  if (ok) {
    fallbackActive_ = false;
    if (!childWindow) {
      if (!fullScreen) {
        int x = 0, y = 0;
        if (pd->window.Handle()) SDL_GetWindowPosition(pd->window.Handle(), &x, &y);
        // A position of 0, 0 is taken to mean that the window has not been placed yet; any other
        // position is kept.
        if (x == 0 && y == 0) CenterWindow();
      }
      if (pd->window.IsCreated()) {
        pd->window.Show();
        if (fullScreen) pd->window.Raise();
      }
    }
    device_ = context_->Device();
    haveDirectDraw_ = haveDirect3d_ = device_ != nullptr;
    gfx::DeviceDesc caps = device_->GetCaps();
    separateTextureMemory_ = caps.separateTextureMemories;
    noSpecularGouraud_ = !caps.specularGouraud;
    // An aspect limit of 0 means none was reported. A limit from 1 to 63 is treated as needing
    // square textures, although the device did not say so itself.
    squareTexturesOnly_ = caps.squareTexturesOnly ||
                          (caps.maxTextureAspectRatio != 0 && caps.maxTextureAspectRatio < 64);
    renderTargetSurface_ = device_->GetRenderTarget();
    // The depth is known before the assets are restored, so that they pick formats for it.
    displayDepth_ = context_->Mode().bitsPerPixel;
    SetInitialStates();
    TAssetManager* assets = TAssetManager::Instance();
    if (assets && assets->GetCount() > 0) context_->Present();
    // If the new device is already unusable, IsReady flags it broken and ready_ stays false, which
    // leaves the work to a later Restore.
    if (IsReady()) {
      device_->SetTransform(gfx::TransformType::World, gfx::Matrix::Identity());
      device_->SetTransform(gfx::TransformType::View, gfx::Matrix::Identity());
      SetPerspective(0.1f, 1000.0f, 3.14159265f / 4.0f, 0.0f);
      const float white[4] = {1, 1, 1, 1};
      SetAmbient(white);
      gfx::Material m;
      m.diffuse = {1, 1, 1, 1};
      m.ambient = {0.5f, 0.5f, 0.5f, 1};
      m.specular = {1, 1, 1, 1};
      m.emissive = {0, 0, 0, 1};
      m.power = 1;
      SetMaterial(m);
      if (!context_->GetGameImage() && !defaultCursorInstalled_) {
        // Marked before the call and not reset, so the default cursor is installed once per
        // renderer, and only if the game has set no image.
        defaultCursorInstalled_ = true;
        if (TDisplayHost* h = GetDisplayHost()) h->SetCursor(nullptr, 2, 2, false);
      }
      RestoreAssets();
      Redraw();
      // Remembered so that a later failure to get full screen back is seen as temporary, not as an
      // unsupported card.
      if (fullScreen) wasFullScreen_ = true;
      SetSetting("monitorfrequency", str::Format("%d", context_->Mode().refreshRate));
      displayDepth_ = context_->Mode().bitsPerPixel;
      // Set last, so IsDisplayUsable turns true only after the assets are back.
      ready_ = true;
    }
    return;
  }

  // Every attempt failed.
  if (context_->tooFewColours) {
    if (!quiet) {
      Box("DirectX requires that you have your screen set to 256 color mode or higher for any "
          "DirectX application to run. Please go to your control panel and select 256 color mode "
          "or install new video drivers to run this game. Exiting.",
          "Error", platform::kMbOk);
    }
    fatal_ = true;
    Exit();
  }
  if (hostWindow) {
    // There is no other mode to fall back on inside a host window, so the display is flagged for
    // another try.
    FlagDxBroken();
    return;
  }
  // Full screen has worked before, so a failure now is taken to pass. It is flagged for another
  // try instead of dropping to a window.
  if (wasFullScreen_ && fullScreen) {
    FlagDxBroken();
    platform::SleepMs(150);
    return;
  }
  bool foreground = g_foreground ? g_foreground() : pd->IsForeground();
  // A failure in the background proves little about the card, so no fallback is started. Once a
  // fallback is running, its result counts wherever the window is.
  if (!fallbackActive_ && !(active && foreground)) {
    LogPrintf("SetDisplay marking DirectX Broken: %s, %s", active ? "ACTIVE" : "INACTIVE",
              foreground ? "FOREGROUND" : "BACKGROUND");
    FlagDxBroken();
    return;
  }
  // When a known obstacle explains why the window failed, full screen is tried with that reason
  // shown; without one the general fallback below is used.
  if (!fullScreen) {
    const char* why = nullptr;
    if (paletted) {
      why = "Cannot run in 256 color mode or lower in a window. Switching to full screen.";
    } else if (DesktopTooSmallFor(desk, width, height)) {
      why = "Cannot run in a window when your desktop is set to 800x600 or lower resolution. "
            "Switching to full screen.";
    } else if (context_->lowVideoMemory) {
      why = "Cannot run in a window: Insufficient video memory. Switching to full screen.";
    }
    if (why) {
      if (!quiet) Box(why, "Error", platform::kMbOk);
      fallbackActive_ = true;
      // Must be cleared before the nested call, which would otherwise be dropped as a repeated
      // entry.
      inSetDisplay_ = false;
      guard.armed = false;
      SetDisplay(width, height, true, true, false, false);
      return;
    }
  }
  // Both kinds of mode have now failed. Without this test the two fallbacks would call each other
  // without end; a mode set that works clears the flag.
  if (fallbackActive_) {
    LogPrintf("ERROR FALLBACK FAILED");
    Box("Failed to initialize window. Please try running the game again. If that doesn't help, "
        "try changing the screen resolution and color depth. If that fails, then your video card "
        "does not support this game.",
        "Error", platform::kMbIconError);
    platform::PostQuitMessage(0);
    fatal_ = true;
    return;
  }
  fallbackActive_ = true;
  inSetDisplay_ = false;
  guard.armed = false;
  if (fullScreen) {
    SetDisplay(width, height, false, true, false, false);
    if (!quiet) {
      Box("Failed to initialize full screen mode. Your video card is not supported. Trying to run "
          "in a window.",
          "Error", platform::kMbOk);
    }
  } else {
    if (!quiet) Box("Failed to initialize windowed mode. Trying full screen.", "Error", platform::kMbOk);
    // Force is not needed to get past the test for an unchanged mode, as fullScreen_ is already
    // false. The nested call does still require an active window.
    SetDisplay(width, height, true, false, false, false);
  }
}

// Refuses a window where SetDisplay would force full screen again. True means that the request was
// passed on, not that the new mode is in place.
bool TRenderer::ToggleFullScreen(bool fullScreen) {
  if (!fullScreen) {
    gfx::DesktopInfo desk = context_->GetDesktop();
    if ((desk.colours > 0 && desk.colours <= 256) ||
        DesktopTooSmallFor(desk, screenRect_.Width(), screenRect_.Height()) ||
        context_->lowVideoMemory || lowMemoryVideo_) {
      return false;
    }
  }
  SetDisplay(screenRect_.Width(), screenRect_.Height(), fullScreen, false, false, false);
  return true;
}

void TRenderer::GetScreenSize(int& width, int& height, bool& fullScreen) const {
  width = screenRect_.Width();
  height = screenRect_.Height();
  fullScreen = fullScreen_;
}

// Not a plain query: finding no working device flags the display broken. From then on it answers
// false until a mode set or a restore clears the flag.
bool TRenderer::IsReady() {
  if (broken_) return false;
  if (haveDirectDraw_ && haveDirect3d_ && device_ && device_->HasDevice()) return true;
  FlagDxBroken();
  return false;
}

// Has no side effect, and is also false during a mode set, when IsReady may already be true.
bool TRenderer::IsDisplayUsable() { return ready_ && !broken_; }

bool TRenderer::IsPresentDone() {
  gfx::SurfacePtr front = context_->GetFrontBuffer();
  if (!context_->GetBackBuffer() || !front) return false;
  // Full screen frames are flipped and windowed ones copied, so each asks for its own status.
  Result r = fullScreen_ ? front->GetFlipStatus() : front->GetBltStatus();
  return r != Result::WasStillDrawing;
}

void TRenderer::WaitForFlip() {
  gfx::SurfacePtr front = context_->GetFrontBuffer();
  if (!front) return;
  // Gives up after 1000 polls with a sleep of 1 ms each, so a flip that does not finish cannot
  // hang the program.
  for (int i = 0; i < 1000 && front->GetFlipStatus() == Result::WasStillDrawing; ++i) {
    platform::SleepMs(1);
  }
}

void TRenderer::RefreshDesktopMode() { context_->ReadDesktopMode(); }

void TRenderer::FlipToGDISurface() {
  if (haveDirectDraw_ && device_) device_->FlipToGdiSurface();
}

void TRenderer::FlagDxBroken() {
  lastBrokenTime_ = Now();
  broken_ = true;
  SetSetting("dxbroken", "1");
}

void TRenderer::FlagDxBrokenThrottled() {
  uint32_t now = Now();
  // Failures within 250 ms of the last one do not restart the time. The unsigned difference
  // survives the clock wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms. A time of 0 stands for never.
  if (lastBrokenTime_ != 0 && now - lastBrokenTime_ <= 250) return;
  FlagDxBroken();
}

// Works once, since the low memory flag blocks later calls. The mode is not changed here: the
// pending flag makes Restore call SetDisplay, which then uses 16 bits and full screen.
void TRenderer::OutOfVideoMemory() {
  if (lowMemoryVideo_ || !haveDirect3d_) return;
  LogPrintf("OutOfVideoMemory triggered!");
  lowMemoryVideo_ = true;
  FlagDxBroken();
  outOfMemoryPending_ = true;
  TXmlNode doc;
  TXmlNode* settings = doc.AddChild("Settings");
  // Saved at once, so the next start goes straight to the low memory mode.
  settings->SetAttribute("LowMemoryVideo", "1");
  str text = settings->ToString();
  if (!SaveFileAtomic("common:display.xml", text.CStr(), text.Length())) {
    LogPrintf("Cannot write common:display.xml");
  }
}

void TRenderer::RestoreAssets() {
  if (!IsReady()) {
    LogPrintf("RestoreAssets: DX broken");
    return;
  }
  if (TAssetManager* m = TAssetManager::Instance()) m->RestoreAll();
  if (TDisplayHost* h = GetDisplayHost()) {
    // Tasks get a turn after the assets are back and before the redraw, so work they do after a
    // reset is in the next picture.
    if (TTaskList* tasks = h->GetTaskList()) tasks->Update(0);
  }
  Redraw();
}

// Brings the display back after a loss. If the device works and has done so for long enough, its
// surfaces and the assets are restored in place; otherwise SetDisplay builds everything again.
// Several paths only wait and return, leaving the assets released until a later call succeeds.
void TRenderer::Restore() {
  if (inRestore_) {
    FlagDxBroken();
    platform::SleepMs(50);
    return;
  }
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{inRestore_};
  inRestore_ = true;
  TDisplayHost* pd = PlatformImpl();
  if (pd && pd->minimised) {
    platform::SleepMs(100);
    return;
  }
  if (TAssetManager* m = TAssetManager::Instance()) m->ReleaseAll();
  int w = screenRect_.Width(), h = screenRect_.Height();
  // Without a device there is nothing to test, and a pending memory switch needs a new mode
  // anyway.
  if (!haveDirectDraw_ || !device_ || outOfMemoryPending_) {
    LogPrintf("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()");
    SetDisplay(w, h, fullScreen_, true, true, false);
    return;
  }
  Result r = device_->TestCooperativeLevel();
  if (gfx::Failed(r)) {
    // Waits 100 ms per pass and gives up on the fifth, about half a second in all. A wrong mode
    // goes to SetDisplay at once; an inactive window, or another program holding exclusive mode,
    // ends the attempt. A device that recovers here also gets a full mode set.
    for (int pass = 1;; ++pass) {
      if (r == Result::WrongMode) break;
      if (pd && !pd->active) return;
      platform::SleepMs(100);
      if (r == Result::ExclusiveModeAlreadySet) return;
      if (r == Result::NoExclusiveMode) {
        r = device_->SetCooperativeLevel(gfx::CooperativeLevel::ExclusiveFullScreen, false);
      }
      if (pass >= 5) return;
      if (gfx::Failed(r)) {
        r = device_->TestCooperativeLevel();
        if (gfx::Failed(r)) continue;
      }
      if (r != Result::Ok) LogDxError(r, kDxDisplayHandlerFile, __LINE__);
      LogPrintf("Restore: Test Cooperative level failed. Calling SetDisplay");
      break;
    }
  } else {
    // The device answers but has not proved steady yet. An active window gets a full mode set, an
    // inactive one just stays flagged.
    if (workingCount_ < 3) {
      if (pd && pd->active) {
        LogPrintf("TPlatformData::Restore: Working count too small (%d). Calling SetDisplay()",
                  workingCount_);
      } else {
        FlagDxBroken();
        return;
      }
    } else {
      workingCount_ = 0;
      // Cleared before RestoreAssets, which does nothing while IsReady sees the broken flag.
      broken_ = false;
      SetSetting("dxbroken", "0");
      r = device_->RestoreAllSurfaces();
      if (gfx::Succeeded(r)) {
        RestoreAssets();
        Redraw();
        return;
      }
      if (r == Result::WrongMode) {
        LogPrintf("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.");
      } else {
        LogPrintf("RestoreAllSurfaces failed!\n");
        LogDxError(r, kDxDisplayHandlerFile, __LINE__);
      }
    }
  }
  // Forced, because the size and mode are the current ones and would otherwise be turned away as
  // no change.
  SetDisplay(w, h, fullScreen_, true, false, false);
}
