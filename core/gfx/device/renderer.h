#pragma once
// The display handler: one object (made with the draw front, reached through
// GetDisplayRenderer) owning the display context and all display state: mode sets with their
// refusals, message boxes and fallbacks, lost-device restore, frames, render states,
// viewports, blend modes and render targets.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/gfx/device/dxcontext.h"
#include "core/base/str.h"
#include "core/base/vec.h"
#include "platform/gfx/device.h"

class TTexture;
class TVertexSet;

class TRenderer {
 public:
  TRenderer();
  ~TRenderer();
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  // --- Display set-up ---
  void SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet,
                  bool childWindow);
  bool ToggleFullScreen(bool fullScreen);
  bool IsFullScreen() const { return fullScreen_; }
  void GetScreenSize(int& width, int& height, bool& fullScreen) const;
  bool IsReady();
  bool IsDisplayUsable();
  bool IsPresentDone();
  void WaitForFlip();
  void RefreshDesktopMode();
  void ResetWorkingCount() { workingCount_ = 0; }
  void FlipToGDISurface();
  void SetVSync(bool on) { context_->waitForVBlank = on; }
  void FlagDxBroken();
  void FlagDxBrokenThrottled();
  void OutOfVideoMemory();
  void RestoreAssets();
  // Restore after a lost device.
  void Restore();

  // --- Frames ---
  bool BeginDraw(bool refreshBack);
  void EndDraw(bool present);
  bool Begin2d();
  bool Begin3d();
  void End2d();
  void End3d();
  void DrawVertices(int primitive, const TVertexSet& set);
  void DrawIndexedVertices(int primitive, const TVertexSet& set, const uint16_t* indices,
                           unsigned count);
  void FillRect(const TRect& rect, const float colour[4], const std::shared_ptr<TTexture>& target);
  void SetTexture(const std::shared_ptr<TTexture>& texture);

  // --- States ---
  void SetBlendMode(int mode);
  int GetBlendMode() const { return blendMode_; }
  void SetFilter(int filter);
  void SetAddressMode(int u, int v);
  void SetCullMode(int mode);
  void SetShadeMode(int mode);
  void SetZEnable(bool on);
  void SetZWrite(bool on);
  void SetAmbient(const float colour[4]);
  void SetMaterial(const gfx::Material& material);
  void SetWorld(const TMat4& m);
  void SetView(const TMat4& m);
  void SetProjection(const TMat4& m);
  void SetPerspective(float nearZ, float farZ, float fieldOfView, float aspect);
  void SetOption(const str& name, const str& value);
  bool GetOption(const char* name) const;

  // --- Viewports ---
  void SetViewport(const TRect& rect);
  void RestoreViewport();
  void SetViewportRect(const TRect& rect);
  void SetClipRect(const TRect& rect);
  TRect GetViewport() const { return viewport_; }
  TRect GetScreenRect() const { return screenRect_; }
  TRect GetClipRect() const { return clipRect_; }

  // --- Render targets ---
  bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture, int mode);
  void EndRenderTarget();
  bool SetRenderTarget(const gfx::SurfacePtr& current, const gfx::SurfacePtr& next);

  // Finds the pixel offset of the 2-D projection once (after the first mode set).
  void CalibratePixelOffset();
  float GetPixelOffset() const { return pixelOffset_; }
  void SetPixelOffset(float k) { pixelOffset_ = k; }
  bool IsCalibrated() const { return calibrated_; }
  // Whether the calibration found its offset (rather than falling back to -0.5).
  bool CalibrationMatched() const { return calibrationMatched_; }

  TDXContext* GetContext() const { return context_.get(); }
  gfx::IDisplayDevice* GetDevice() const { return device_; }
  bool IsBroken() const { return broken_; }
  bool IsInScene() const { return inScene_; }
  bool RequiresSquareTextures() const { return squareTexturesOnly_; }
  bool SeparateTextureMemory() const { return separateTextureMemory_; }
  bool LowMemoryVideo() const { return lowMemoryVideo_; }
  void SetLowMemoryVideo(bool on) { lowMemoryVideo_ = on; }
  bool IsFatal() const { return fatal_; }
  bool FallbackActive() const { return fallbackActive_; }
  int DisplayDepth() const { return displayDepth_; }
  int WorkingCount() const { return workingCount_; }
  bool emulateIndexedVertices = false;
  bool emulationAllowed = true;

 private:
  void ApplyViewport();
  gfx::Result ApplyViewportResult();
  void Apply2dProjection();
  void SetInitialStates();
  void SetStageForBlend();
  bool HasHostWindow() const;
  void CenterWindow();
  void DrawSet(gfx::Primitive p, gfx::VertexFormat f, const void* v, unsigned n);
  float DisplayScale() const;

  std::unique_ptr<TDXContext> context_;
  gfx::IDisplayDevice* device_ = nullptr;  // the context's, while a mode is set
  bool haveDirectDraw_ = false, haveDirect3d_ = false;
  std::vector<TRect> savedViewports_;
  TRect viewport_, screenRect_, clipRect_, targetRect_;
  gfx::SurfacePtr renderTargetSurface_;
  bool fullScreen_ = false;
  int blendMode_ = -1;
  int displayDepth_ = 0;
  bool ready_ = false, broken_ = false, outOfMemoryPending_ = false, fallbackActive_ = false;
  bool fatal_ = false;
  bool separateTextureMemory_ = false, noSpecularGouraud_ = false, squareTexturesOnly_ = false;
  int workingCount_ = 0;
  uint32_t lastBrokenTime_ = 0;
  bool wasFullScreen_ = false;
  bool lowMemoryVideo_ = false;
  bool inSetDisplay_ = false, inRestore_ = false;
  bool defaultCursorInstalled_ = false;
  bool inScene_ = false;
  TMat4 projection_;
  float near_ = 0.1f, far_ = 1000.0f;
  float pixelOffset_ = -0.5f;
  bool calibrated_ = false;
  bool calibrationMatched_ = false;
  std::shared_ptr<TTexture> targetTexture_;
  int targetMode_ = 0;
  float savedScale_ = 1.0f;
  bool optAntialias_ = false, optHintAntialias_ = false, optNewSubtractive_ = false,
       optNewRenderBlend_ = false;
  std::vector<uint16_t> indexBuffer_;
  std::vector<uint8_t> emulated_;
  bool boundTexture_ = false;
  // What the last 2-D projection and stage set-up were made from (skipped when unchanged).
  struct ProjectionKey {
    TRect viewport, clip, screen;
    float k = 0, nearZ = 0, farZ = 0;
    bool valid = false;
  } projectionKey_;
  int stageKey_ = -1;
  bool brokenIndexed_ = false;  // the "brokenindexedverts" setting, read per frame
  bool in2d_ = false;
  bool warnedAlphaDepth_ = false;
};

// Whether the game window is the foreground window (the window's input focus unless
// replaced; tests replace it).
void SetForegroundCheck(std::function<bool()> check);

// The one renderer, or null before the draw front exists and after it is gone.
TRenderer* GetDisplayRenderer();

// Source names of the log lines.
extern const char* const kDxDisplayHandlerFile;
extern const char* const kDirectXFile;
extern const char* const kDdUtilFile;
