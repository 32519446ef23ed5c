#pragma once
// The display context: the device, the display's surfaces, the z-buffer, the desktop facts
// and the software mouse cursor. The cursor is blended onto the screen by the context itself,
// between frames (from the cursor thread) and into each presented frame, under one mutex.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/gfx/device/ddisplay.h"
#include "core/base/task.h"
#include "core/base/vec.h"
#include "platform/gfx/device.h"
#include "platform/gfx/picture_fit.h"

class TTexture;
class TDXContext;

// Makes the display device the context drives (the GL device on the game window by default;
// tests give a fake). Set before the first mode set.
using DisplayDeviceFactory = std::function<std::unique_ptr<gfx::IDisplayDevice>()>;
void SetDisplayDeviceFactory(DisplayDeviceFactory factory);

// Where the mouse is, in game pixels; false when unknown. Tests may replace it.
using MousePositionSource = std::function<bool(int* x, int* y)>;
void SetMousePositionSource(MousePositionSource source);

// The size test of a window with that client size on the desktop: true when it does not fit.
bool DesktopTooSmallFor(const gfx::DesktopInfo& desktop, int width, int height);

// The cursor image as ARGB pixels scaled by the factor (each new pixel the alpha-weighted
// average of the source pixels it covers), at least 1 x 1; its size in *width, *height.
std::vector<uint32_t> ScaleCursorImage(const std::vector<uint32_t>& argb, int width, int height,
                                       double scale, int* scaledWidth, int* scaledHeight);

// The cursor image as blend runs.
struct TCursorRunEntry {
  uint16_t r, g, b;     // colour premultiplied by alpha (and shifted for 15/16 bits)
  uint8_t inverseAlpha;
};
struct TCursorRun {
  uint16_t x, y;
  std::vector<TCursorRunEntry> entries;
};
// Scans ARGB pixels (rows of pitchPixels) into runs for a display of the format. A pixel is
// visible unless it is the colour key (R > 247, G = 0, B > 247) or fully transparent; it is
// blended with its alpha.
std::vector<TCursorRun> BuildCursorRuns(const uint32_t* argb, int width, int height,
                                        int pitchPixels, const gfx::PixelFormat& display);
// Blends the runs into locked pixels of the format (16, 24 or 32 bits; others: nothing).
void BlendCursorRuns(const std::vector<TCursorRun>& runs, uint8_t* bits, int pitch,
                     const gfx::PixelFormat& format, int width, int height);

// A timed recursive mutex with a name, local to the process.
class TNamedMutex {
 public:
  explicit TNamedMutex(std::string name) : name_(std::move(name)) {}
  void Lock() { mutex_.lock(); }
  bool TryLockFor(int ms) { return mutex_.try_lock_for(std::chrono::milliseconds(ms)); }
  void Unlock() { mutex_.unlock(); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::recursive_timed_mutex mutex_;
};

// Sets the context's mouse image again on the task list's next update.
class MouseTextureListener : public TTask {
 public:
  explicit MouseTextureListener(TDXContext* context) : context_(context) {}
  ~MouseTextureListener() override;
  bool Update() override;
  void Detach() { context_ = nullptr; }

 private:
  TDXContext* context_;
};

class TDXContext {
 public:
  TDXContext();
  virtual ~TDXContext();
  TDXContext(const TDXContext&) = delete;
  TDXContext& operator=(const TDXContext&) = delete;

  // flags: 1 always, 2 child of a host window, 4 anti-aliasing hint.
  bool Create(bool fullScreen, int width, int height, int bitsPerPixel, int flags);
  void Release();
  void SetDesktopMode(int colours, int width, int height);
  void ReadDesktopMode();
  void ClearZ();
  bool CopyFrontToBack();
  gfx::Result Present();

  // The device (made by the factory on first use); null when none can be made.
  gfx::IDisplayDevice* Device();
  // The desktop's facts; before the default device exists they are read without making it
  // (the device is made at the first mode set, on the window made for that mode).
  gfx::DesktopInfo GetDesktop();
  bool HasDevice() const { return device_ && device_->HasDevice(); }
  CDisplay& Display() { return display_; }
  gfx::SurfacePtr GetBackBuffer() const { return display_.GetBackBuffer(); }
  gfx::SurfacePtr GetFrontBuffer() const { return display_.GetFrontBuffer(); }
  const gfx::DisplayMode& Mode() const { return mode_; }
  const gfx::DeviceDesc& DeviceDescription() const { return deviceDesc_; }

  // Where the picture lies in the window: the one mapping between window points and game
  // pixels, the fit the device presents with (the empty fit, which passes points through,
  // while no mode is set).
  gfx::PictureFit GetPictureFit();
  // The game pixel under a window point (window coordinates, as mouse events give them);
  // false on the bars around the picture and outside the window, where the pixel is still
  // given, beyond the picture's edges.
  bool WindowToGame(int windowX, int windowY, TPoint* game);
  // The window point at the centre of a game pixel.
  TPoint GameToWindow(TPoint game);

  // Cursor (all under the mouse mutex). Where the desktop shows colour cursors the image
  // becomes the desktop's cursor over the window, scaled as the picture is, and follows the
  // mouse without any drawing here; elsewhere (or with the setting "drawncursor") the context
  // blends it onto the screen itself.
  bool SetMouseImage(const std::shared_ptr<TTexture>& image, int hotX, int hotY,
                     bool systemImage = false);
  void RestoreMouseImage();
  TPoint UpdateCursor(int x, int y, bool onBack);
  void HideCursor();
  void ShowCursor(bool show);
  void HideWindowsCursor();
  TPoint GetMousePosition();
  void OnWindowMoved();
  void ResetCursor();
  std::shared_ptr<TTexture> GetGameImage() const;
  bool CursorDrawn() const { return drawn_; }
  // Whether the desktop shows the cursor image now.
  bool UsesColorCursor() const { return colorCursor_; }
  bool CursorRecentlyDrawn() const;

  TNamedMutex& MouseMutex() { return mouseMutex_; }

  // Flags read by the display set-up.
  bool hardwareDevice = false;
  bool tooFewColours = false;
  bool lowVideoMemory = false;
  bool backBufferInVideoMemory = false;
  bool renderTarget16Failed = false;
  int desktopColours = -1, desktopWidth = 0, desktopHeight = 0;
  bool waitForVBlank = false;

 private:
  bool CreateCursorSurfaces();
  void DestroyCursorSurfaces();
  bool ConvertImage();
  // Makes the desktop's colour cursor from the image at the picture's scale; false (and the
  // drawn cursor is used) where there is none.
  bool MakeColorCursor();
  void DropColorCursor();
  bool ShouldDraw(bool periodic);
  bool ReadMouse();
  gfx::SurfacePtr CursorTarget(bool onBack) const;
  void EraseCursor(gfx::IDeviceSurface* target);

  std::unique_ptr<gfx::IDisplayDevice> device_;
  bool deviceMade_ = false;
  // The mode of the first Create, which the default device makes the window in.
  int firstWidth_ = 0, firstHeight_ = 0;
  bool firstFullScreen_ = false;
  CDisplay display_;
  gfx::DisplayMode mode_;
  gfx::DeviceDesc deviceDesc_;
  CSurface zbuffer_;
  TNamedMutex mouseMutex_;

  std::shared_ptr<TTexture> image_;
  std::vector<TCursorRun> runs_;
  std::vector<uint32_t> pixels_;  // the image's ARGB pixels (colour key made transparent)
  int pixelsW_ = 0, pixelsH_ = 0;
  bool colorCursor_ = false;
  double colorCursorScale_ = 0.0;
  int imageW_ = 0, imageH_ = 0;
  int hotX_ = 0, hotY_ = 0;  // negated
  gfx::SurfacePtr save_[2], composite_;
  int saveIndex_ = 0;
  bool drawn_ = false;
  bool drawnOnBack_ = false;
  TPoint drawnPos_{-1, -1};
  gfx::Rect drawnDst_, drawnSrc_;
  gfx::IDeviceSurface* drawnTarget_ = nullptr;
  TPoint mousePos_{-1, -1};
  bool positionKnown_ = false;
  uint32_t lastDrawTime_ = 0;
  bool imageLost_ = false, surfacesNeeded_ = false, surfacesFailed_ = false;
  bool shown_ = true;
  bool inRestoreImage_ = false;
  MouseTextureListener* listener_ = nullptr;
  friend class MouseTextureListener;
};
