#pragma once
// The display device on OpenGL 2.1 (compatibility profile, fixed function) in an SDL2 window.
//
// A frame is drawn into an off-screen framebuffer of the game's size (the back buffer);
// presenting (Flip of the primary, or a Blt onto it) copies it into the front buffer and draws
// that, scaled with its aspect kept, into the window. Where the window keeps its pixels (a
// single buffer, as headless) and has the back buffer's size and format, windowed frames are
// drawn straight into the window instead and a present copies nothing. The primary surface is
// the window's client area in game pixels: its rectangle is (0, 0, width, height), width ×
// height being the mode in full screen and the window's size otherwise.
//
// A flip swaps in step with the vertical blank; a windowed present does so only after
// WaitForVerticalBlank. Where the display does not pace those swaps, they are held to 60 a
// second by waiting (frame_pacer.h).
//
// Every surface keeps its pixels in memory in its declared format (16-bit formats included);
// locking reads the GPU copy back when it is newer and unlocking uploads. Drawing follows the
// Direct3D 7 conventions: pixel centres at integer coordinates, y down, z in [0, 1], row-major
// matrices with row vectors, counter-clockwise culling by default.
//
// Headless use: with SDL_VIDEODRIVER=offscreen SDL makes the GL context through EGL (Mesa's
// llvmpipe when GALLIUM_DRIVER=llvmpipe); a hidden SDL_WINDOW_OPENGL window is enough, no X
// server is needed. The tests and the benchmark run this way.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/frame_pacer.h"

namespace gfx {

struct GlDeviceOptions {
  // Video memory the device reports and lets surfaces use.
  uint32_t videoMemoryBytes = 256u << 20;
  // Swap the window after each present (tests and benchmarks may turn it off).
  bool swapOnPresent = true;
  // Queue consecutive triangle draws under one state and draw them together (same pixels).
  bool batchDraws = true;
  // Draw an untextured one-colour quad that replaces whole pixels as a clear (same pixels).
  bool clearQuads = true;
  // Draw texture x diffuse through a small shader instead of the fixed function (same pixels).
  bool modulateShader = true;
  // Where the window's framebuffer keeps its pixels and matches the back buffer, draw the
  // windowed frames straight into it and present without copies (same pixels).
  bool drawIntoWindow = true;
};

class GlDisplayDevice;

// GL calls made by the GL devices of this process since it started: all of them, and those
// that write pixels (draws, clears, framebuffer copies).
struct GlCallCounts {
  uint64_t calls = 0;
  uint64_t draws = 0;
};
GlCallCounts GlCalls();

// Sets the SDL_GL attributes for a 2.1 compatibility context; call before creating the window.
void SetGlWindowAttributes();

// The desktop as the device reports it (SDL's first display), without a device or context.
DesktopInfo ReadDesktop();

// Makes a GL context on the window (created with SDL_WINDOW_OPENGL) and the device over it.
// Null when no usable context can be made; *error then holds the reason.
std::unique_ptr<GlDisplayDevice> CreateGlDisplayDevice(SDL_Window* window,
                                                       const GlDeviceOptions& options = {},
                                                       std::string* error = nullptr);

class GlDisplayDevice : public IDisplayDevice {
 public:
  ~GlDisplayDevice() override;

  // The window as last presented: draws the front buffer into the window's framebuffer again
  // and reads it back as ARGB rows, top row first.
  std::vector<uint32_t> ReadPresentedWindow(int* width, int* height);
  // Forget the GL state the device believes is set; call after GL calls made outside it.
  void InvalidateGlState();
  // Whether the back buffer is drawn straight into the window now.
  bool DrawsIntoWindow() const;
  // GL_RENDERER of the context.
  const std::string& RendererName() const;
  // Who paces the presents in step with the vertical blank now.
  FramePacer::Mode PacingMode() const;
  SDL_Window* Window() const;

  DesktopInfo GetDesktop() override;
  std::vector<AdapterInfo> EnumerateAdapters() override;
  Result Open(const AdapterInfo* adapter) override;
  void Close() override;
  bool IsOpen() const override;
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
  bool HasDevice() const override;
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
  PictureFit GetPictureFit() override;

  struct Impl;

 private:
  explicit GlDisplayDevice(std::unique_ptr<Impl> impl);
  friend std::unique_ptr<GlDisplayDevice> CreateGlDisplayDevice(SDL_Window*,
                                                                const GlDeviceOptions&,
                                                                std::string*);
  std::unique_ptr<Impl> impl_;
};

}  // namespace gfx
