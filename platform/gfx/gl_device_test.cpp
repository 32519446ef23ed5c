// Pixel tests of the GL device on the software renderer (SDL offscreen video driver, EGL).
#include "platform/gfx/gl_device.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/gfx/d3dx.h"

namespace gfx {
namespace {

// Pixel tests that draw through the device interface and compare what comes back from a locked
// surface or from the window with known colours. Tests in the fixture start from a hidden 320x240
// window with a device, a primary surface and a back buffer that has a 16-bit z-buffer, set up for
// flat 2-D drawing. A test changes states on top of that, draws between BeginScene and EndScene,
// and reads pixels, mostly after the scene has ended. Tests that compare drawing paths make the
// device again with other options on the same window and require identical pictures. Surfaces go
// before their device, and the device before the window.
constexpr int kW = 320, kH = 240;

// The renderer's 2-D projection: left-handed off-centre ortho with z passed through.
Matrix Projection2d(float xOff, float yOff, float w, float h, float k) {
  // Bottom is given as the larger y, so y grows downwards. The offset k moves the picture: with k
  // = -0.5 and xOff = 0 the left edge is 0.5, so a vertex at x = 0 lands half a pixel left of the
  // first column's centre, and one at x = 16 half a pixel left of column 16. Columns 0 to 15 are
  // then covered exactly.
  Matrix m = d3dx::MatrixOrthoOffCenterLH(xOff - k, xOff + w - k, yOff + h - k, yOff - k, 0.1f,
                                          1000.0f);
  // Replaces the depth part of the matrix. Vertices are row vectors, so z comes out as z × 1 + 0
  // and w stays 1: a vertex at z = 0.1 gets depth 0.1, whatever near and far planes were passed
  // above.
  m.at(2, 2) = 1;
  m.at(2, 3) = 0;
  m.at(3, 2) = 0;
  m.at(3, 3) = 1;
  return m;
}

// Makes a vertex at depth 0.1, which lies inside [0, 1] and passes through Projection2d unchanged,
// so it is not cut off by the depth range.
LitVertex Lit(float x, float y, uint32_t argb, float u = 0, float v = 0) {
  return LitVertex{x, y, 0.1f, 0.5f, argb, 0xFF000000u, u, v};
}

// Four corners of a rectangle as a triangle fan.
void Quad(LitVertex out[4], float l, float t, float r, float b, uint32_t argb) {
  // The corners run clockwise on screen from the top left, so the fan's triangles are (0, 1, 2)
  // and (0, 2, 3), sharing the diagonal from top left to bottom right. The texture is laid over
  // the rectangle exactly once; tests that need other coordinates or a skewed shape change the
  // vertices afterwards.
  out[0] = Lit(l, t, argb, 0, 0);
  out[1] = Lit(r, t, argb, 1, 0);
  out[2] = Lit(r, b, argb, 1, 1);
  out[3] = Lit(l, b, argb, 0, 1);
}

// Shift 0 gives blue, 8 green, 16 red and 24 alpha.
int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// Compares blue, green and red each within tol and leaves alpha out, because the pixels it is
// given come from Pixel, which clears the alpha byte. A tol of 0 asks for the exact colour.
void ExpectNear(uint32_t got, uint32_t want, int tol, const char* what) {
  for (int s : {0, 8, 16}) {
    EXPECT_NEAR(Channel(got, s), Channel(want, s), tol)
        << what << ": got 0x" << std::hex << got << " want 0x" << want;
  }
}

// Owns the window, the device and the two surfaces that a test draws to and presents with. gtest
// makes a new fixture object for each test, so changed states do not carry over from one test to
// the next.
class GlDeviceTest : public ::testing::Test {
 protected:
  // The order matters: the GL attributes have to be set before SDL creates the window, and the
  // window has to exist before a context can be made on it. Swapping is off, so presents do not
  // wait for a display.
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SetGlWindowAttributes();
    window_ = SDL_CreateWindow("gfx", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    GlDeviceOptions opt;
    opt.swapOnPresent = false;
    MakeDevice(opt);
  }
  // (Re)makes the device, its surfaces and the 2-D states.
  void MakeDevice(const GlDeviceOptions& opt) {
    // Surfaces belong to the device that made them, so they are released first. The old device is
    // destroyed here and not by the assignment below, which would build the new one while the old
    // one still held its context on the same window. On the first call all three are null and
    // nothing happens.
    primary_.reset();
    back_.reset();
    dev_.reset();
    std::string err;
    dev_ = CreateGlDisplayDevice(window_, opt, &err);
    ASSERT_NE(dev_, nullptr) << err;
    ASSERT_EQ(dev_->Open(nullptr), Result::Ok);
    ASSERT_EQ(dev_->SetCooperativeLevel(CooperativeLevel::Normal, false), Result::Ok);
    // No size is given for the primary: it takes the window's client area, which is 320x240 here.
    SurfaceDesc pd;
    pd.caps = kCapsPrimary;
    ASSERT_EQ(dev_->CreateSurface(pd, &primary_), Result::Ok);
    SurfaceDesc bd;
    bd.width = kW;
    bd.height = kH;
    // kCaps3dDevice marks the back buffer as a surface that can be a render target. The z-buffer
    // made next has the same size and is attached before the back buffer is passed to
    // CreateDevice.
    bd.caps = kCapsOffscreenPlain | kCaps3dDevice;
    ASSERT_EQ(dev_->CreateSurface(bd, &back_), Result::Ok);
    SurfaceDesc zd;
    zd.width = kW;
    zd.height = kH;
    zd.caps = kCapsZBuffer;
    zd.zBits = 16;
    SurfacePtr z;
    ASSERT_EQ(dev_->CreateSurface(zd, &z), Result::Ok);
    ASSERT_EQ(back_->AttachZBuffer(z), Result::Ok);
    ASSERT_EQ(dev_->CreateDevice(dev_->EnumDevices()[0].guid, back_), Result::Ok);
    Set2dStates();
  }
  // Releases in the reverse of the order of creation; the device's context lives on the window, so
  // the window goes after it. The window can still be null when SetUp stopped early, as TearDown
  // runs then too.
  void TearDown() override {
    primary_.reset();
    back_.reset();
    dev_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The renderer's 2-D set-up: no lighting, no z, no culling, straight vertex colours.
  void Set2dStates(int w = kW, int h = kH) {
    // A new device starts with Direct3D's defaults, which include lighting and counter-clockwise
    // culling, so these states are set after each CreateDevice. w and h must fit the current
    // render target, because SetScreen asserts that the viewport is accepted.
    dev_->SetRenderState(RenderState::Lighting, 0);
    dev_->SetRenderState(RenderState::ZEnable, 0);
    dev_->SetRenderState(RenderState::ZWriteEnable, 0);
    dev_->SetRenderState(RenderState::CullMode, kCullNone);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 0);
    // Colour and alpha are both texture × diffuse. With no texture bound the diffuse colour comes
    // through unchanged, so the same states serve untextured fills.
    dev_->SetTextureStageState(StageState::ColorOp, kOpModulate);
    dev_->SetTextureStageState(StageState::ColorArg1, kArgTexture);
    dev_->SetTextureStageState(StageState::ColorArg2, kArgDiffuse);
    dev_->SetTextureStageState(StageState::AlphaOp, kOpModulate);
    dev_->SetTextureStageState(StageState::AlphaArg1, kArgTexture);
    dev_->SetTextureStageState(StageState::AlphaArg2, kArgDiffuse);
    // Clamping keeps linear filtering at a quad's edge from mixing in texels of the opposite side
    // of the texture.
    dev_->SetTextureStageState(StageState::AddressU, kAddressClamp);
    dev_->SetTextureStageState(StageState::AddressV, kAddressClamp);
    SetScreen(Viewport{0, 0, w, h, 0, 1});
  }
  // Sets viewport and projection together so that one unit stays one pixel. Vertex coordinates
  // then count from the viewport's corner: with a viewport at (200, 40), a quad corner at (0, 0)
  // covers the target from pixel (200, 40).
  void SetScreen(const Viewport& vp) {
    ASSERT_EQ(dev_->SetViewport(vp), Result::Ok);
    dev_->SetTransform(TransformType::Projection,
                       Projection2d(0, 0, float(vp.width), float(vp.height), -0.5f));
  }
  // Clears colour and depth, depth to the far end 1.0. Direct3D limits a clear to the current
  // viewport, so set the viewport first. RenderTargetTextureCanBeDrawnAndSampled also needs this
  // to return Ok on a target that has no z-buffer attached.
  void ClearTo(uint32_t argb) {
    ASSERT_EQ(dev_->Clear(nullptr, kClearTarget | kClearZBuffer, argb, 1.0f), Result::Ok);
  }
  void DrawQuad(float l, float t, float r, float b, uint32_t argb) {
    LitVertex v[4];
    Quad(v, l, t, r, b, argb);
    ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Lit, v, 4), Result::Ok);
  }
  // Locks the whole surface, which brings the GPU's pixels back to memory when they are newer,
  // then converts the value from the surface's format. Rows are reached through the pitch, which
  // can be larger than width × bytes per pixel. Alpha is masked off, so compare with 0xRRGGBB
  // values. Locking the back buffer also stops it being drawn into the window for a while.
  uint32_t Pixel(IDeviceSurface* s, int x, int y) {
    LockedRect lr;
    EXPECT_EQ(s->Lock(nullptr, &lr), Result::Ok);
    int bpp = s->Format().BytesPerPixel();
    uint32_t v = ReadPixel(lr.bits + y * lr.pitch + x * bpp, bpp);
    EXPECT_EQ(s->Unlock(), Result::Ok);
    return UnpackArgb(s->Format(), v) & 0x00FFFFFFu;
  }
  uint32_t BackPixel(int x, int y) { return Pixel(back_.get(), x, y); }
  // Pass kCaps3dDevice in extraCaps for a texture that is to be a render target or to be filled by
  // the GPU.
  SurfacePtr Texture(int w, int h, const PixelFormat& f, uint32_t extraCaps = 0) {
    SurfaceDesc d;
    d.width = w;
    d.height = h;
    d.format = f;
    d.caps = kCapsTexture | extraCaps;
    SurfacePtr t;
    EXPECT_EQ(dev_->CreateSurface(d, &t), Result::Ok);
    return t;
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<GlDisplayDevice> dev_;
  // Both are filled by MakeDevice and replaced by the full-screen test; reset them before dev_.
  SurfacePtr primary_, back_;
};

TEST_F(GlDeviceTest, ContextIsSoftwareRendererAndReportsCaps) {
  EXPECT_FALSE(dev_->RendererName().empty());
  DeviceDesc caps = dev_->GetCaps();
  EXPECT_GE(caps.maxTextureWidth, 1024);
  DeviceIdentifier id;
  ASSERT_EQ(dev_->GetDeviceIdentifier(&id), Result::Ok);
  EXPECT_EQ(id.description, dev_->RendererName());
  EXPECT_EQ(primary_->Width(), kW);
  EXPECT_EQ(primary_->Height(), kH);
}

// With the pixel centres at integers a quad at (0, 0)..(16, 16), offset by the -0.5 of the
// projection, covers exactly 16 pixels from the viewport's corner.
struct CentreCase {
  const char* name;
  Viewport viewport;   // device viewport (viewport cut by the clip rectangle)
  float xOffset;       // clip.left - viewport.left of the 2-D projection
  float quadLeft;      // vertex x of the quad
  int firstPixel;      // first covered column
};

TEST_F(GlDeviceTest, PixelCentreConventionCoversExactPixels) {
  const CentreCase cases[] = {
      {"viewport (100,100,300,200)", {100, 100, 200, 100, 0, 1}, 0, 0, 100},
      {"clip (150,100,300,200) inside it", {150, 100, 150, 100, 0, 1}, 50, 50, 150},
  };
  for (const CentreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole target becomes the viewport again before the clear; otherwise the second case
    // would clear only the rectangle left over from the first.
    ASSERT_EQ(dev_->SetViewport(Viewport{0, 0, kW, kH, 0, 1}), Result::Ok);
    ASSERT_EQ(dev_->BeginScene(), Result::Ok);
    ClearTo(0xFF000000);
    ASSERT_EQ(dev_->SetViewport(c.viewport), Result::Ok);
    // In the second case the left edge is 50 + 0.5, so the quad's vertex at x = 50 lands half a
    // pixel left of the viewport's first centre. The viewport starts at 150, and 150 is therefore
    // the first covered column.
    dev_->SetTransform(TransformType::Projection,
                       Projection2d(c.xOffset, 0, float(c.viewport.width),
                                    float(c.viewport.height), -0.5f));
    DrawQuad(c.quadLeft, 0, c.quadLeft + 16, 16, 0xFFFFFFFF);
    ASSERT_EQ(dev_->EndScene(), Result::Ok);
    // The diagonal runs along the edge the two triangles share, so a gap between them would show
    // there. The four reads after the loop are the neighbours just outside each side, for example
    // columns 99 and 116 in the first case.
    int f = c.firstPixel;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(BackPixel(f + i, 100 + i), 0xFFFFFFu) << "diagonal " << i;
      EXPECT_EQ(BackPixel(f + i, 100), 0xFFFFFFu) << "top row " << i;
      EXPECT_EQ(BackPixel(f + 15, 100 + i), 0xFFFFFFu) << "right column " << i;
    }
    EXPECT_EQ(BackPixel(f - 1, 100), 0u);
    EXPECT_EQ(BackPixel(f + 16, 100), 0u);
    EXPECT_EQ(BackPixel(f, 99), 0u);
    EXPECT_EQ(BackPixel(f, 116), 0u);
  }
}

// The renderer's pixel-offset calibration: a 16x16 white texture with black corner texels drawn
// with point filtering at offsets -0.5, -0.4, ... must show both corners first at -0.5.
TEST_F(GlDeviceTest, PixelOffsetCalibrationFindsMinusHalf) {
  SurfacePtr tex = Texture(16, 16, formats::kA8R8G8B8);
  ASSERT_EQ(tex->ColorFill(nullptr, 0xFFFFFFFF), Result::Ok);
  Rect c0{0, 0, 1, 1}, c15{15, 15, 16, 16};
  ASSERT_EQ(tex->ColorFill(&c0, 0xFF000000), Result::Ok);
  ASSERT_EQ(tex->ColorFill(&c15, 0xFF000000), Result::Ok);
  ASSERT_EQ(dev_->SetTexture(tex.get()), Result::Ok);
  dev_->SetTextureStageState(StageState::MagFilter, kFilterPoint);
  dev_->SetTextureStageState(StageState::MinFilter, kFilterPoint);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  // Red background, so that a pixel the quad misses cannot pass for one of the black corner
  // texels.
  ClearTo(0xFFFF0000);
  // Ten quads side by side, 16 pixels apart, with offsets from -0.5 for i = 0 up to 0.4 for i = 9.
  // Only the projection changes between them.
  for (int i = 0; i < 10; ++i) {
    dev_->SetTransform(TransformType::Projection, Projection2d(0, 0, kW, kH, i * 0.1f - 0.5f));
    DrawQuad(16.0f * i, 0, 16.0f * i + 16, 16, 0xFFFFFFFF);
  }
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  // The search stops at the first quad that shows both black corners at its first and last pixel;
  // -1 would mean that none does. The expected 0 stands for the offset -0.5.
  int found = -1;
  for (int i = 0; i < 10 && found < 0; ++i)
    if (BackPixel(16 * i, 0) == 0 && BackPixel(16 * i + 15, 15) == 0) found = i;
  EXPECT_EQ(found, 0);
}

TEST_F(GlDeviceTest, TransformedVerticesUseScreenCoordinates) {
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  // These vertices skip the projection. Edges at 9.5 and 13.5 enclose the pixel centres 10 to 13,
  // and 19.5 to 21.5 enclose rows 20 and 21, so 4 × 2 pixels turn green.
  TransformedVertex v[4] = {{9.5f, 19.5f, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                            {13.5f, 19.5f, 0.5f, 1, 0xFF00FF00, 0, 1, 0},
                            {13.5f, 21.5f, 0.5f, 1, 0xFF00FF00, 0, 1, 1},
                            {9.5f, 21.5f, 0.5f, 1, 0xFF00FF00, 0, 0, 1}};
  ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Transformed, v, 4),
            Result::Ok);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(10, 20), 0x00FF00u);
  EXPECT_EQ(BackPixel(13, 21), 0x00FF00u);
  EXPECT_EQ(BackPixel(9, 20), 0u);
  EXPECT_EQ(BackPixel(14, 20), 0u);
  EXPECT_EQ(BackPixel(10, 22), 0u);
}

// A scene of every kind of draw the batching and the clear path take (and some they must
// not), drawn with both on and with both off: the pixels are the same.
TEST_F(GlDeviceTest, BatchedDrawsAndClearedFillsGiveThePixelsOfSingleDraws) {
  // Draws the whole scene on a fresh device and returns the back buffer. The textures are local,
  // so they are gone before the next call replaces the device.
  auto render = [&](bool fast, std::vector<uint32_t>* out) {
    GlDeviceOptions opt;
    opt.swapOnPresent = false;
    opt.batchDraws = fast;
    opt.clearQuads = fast;
    MakeDevice(opt);
    SurfacePtr a = Texture(64, 64, formats::kA8R8G8B8), b = Texture(16, 16, formats::kA8R8G8B8);
    // Alpha varies from texel to texel, so both the alpha test and the blend factors matter, and
    // blue holds the seed, so a refilled texture is told from the old one. Texel (10, 2) with seed
    // 0x40 has alpha 30 + 10 + 64 = 0x68, red 0x28, green 0x08 and blue 0x40: 0x68280840.
    auto fill = [](IDeviceSurface* t, uint32_t seed) {
      LockedRect lr;
      ASSERT_EQ(t->Lock(nullptr, &lr), Result::Ok);
      for (int y = 0; y < t->Height(); ++y)
        for (int x = 0; x < t->Width(); ++x)
          WritePixel(lr.bits + y * lr.pitch + x * 4, 4,
                     (uint32_t((x * 3 + y * 5 + seed) & 0xFF) << 24) | (uint32_t(x * 4) << 16) |
                         (uint32_t(y * 4) << 8) | seed);
      ASSERT_EQ(t->Unlock(), Result::Ok);
    };
    fill(a.get(), 0x40);
    fill(b.get(), 0xC0);
    dev_->SetTextureStageState(StageState::MagFilter, kFilterLinear);
    dev_->SetTextureStageState(StageState::MinFilter, kFilterLinear);
    // Fragments with alpha 0 fail ">= 1" and are dropped, on top of the blending.
    dev_->SetRenderState(RenderState::AlphaTestEnable, 1);
    dev_->SetRenderState(RenderState::AlphaRef, 1);
    dev_->SetRenderState(RenderState::AlphaFunc, kCmpGreaterEqual);
    EXPECT_EQ(dev_->BeginScene(), Result::Ok);
    ClearTo(0xFF102030);
    auto blend = [&](uint32_t src, uint32_t dst) {
      dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
      dev_->SetRenderState(RenderState::SrcBlend, src);
      dev_->SetRenderState(RenderState::DestBlend, dst);
    };
    blend(kBlendSrcAlpha, kBlendInvSrcAlpha);
    // Opaque untextured fills (the clear path), one at a fractional place, one translucent.
    dev_->SetTexture(nullptr);
    DrawQuad(0, 0, float(kW), float(kH), 0xFF203040);
    DrawQuad(30, 20, 90, 70, 0xFFFF8000);
    DrawQuad(100.5f, 20, 140, 60.25f, 0xFF00FF80);
    DrawQuad(150, 20, 200, 60, 0x80FFFFFF);
    uint32_t seed = 1;
    // A fixed starting seed and 32-bit wrap-around give the same sequence in both runs, which the
    // comparison depends on. Adding or removing a call changes everything drawn after it, but
    // equally in both runs.
    auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 300; ++i) {
      // Runs of 40 draws with one texture and 10 with the other, so there are long stretches under
      // one state as well as texture changes between them. The blend changes at 120, 200 and 250
      // break the stretches again.
      dev_->SetTexture(i % 50 < 40 ? a.get() : b.get());
      if (i == 120) blend(kBlendSrcAlpha, kBlendOne);
      if (i == 200) blend(kBlendZero, kBlendInvSrcColor);
      if (i == 250) blend(kBlendSrcAlpha, kBlendInvSrcAlpha);
      // x is at most 279 and w at most 47, so some quads reach column 326 and are cut at the right
      // edge of the target; the same happens at the bottom.
      float x = float(next() % (kW - 40)), y = float(next() % (kH - 40));
      float w = float(8 + next() % 40), h = float(8 + next() % 40);
      // The fixed 0x60 bits keep the alpha between 0x60 and 0x7F, so the quads are translucent and
      // a changed drawing order would change pixels.
      uint32_t colour = 0x60000000u | (next() & 0x00FFFFFFu) | ((next() & 0x7Fu) << 24);
      // The first matching branch wins: i = 38 leaves 3 on division by 7 and also 5 by 11, and is
      // drawn as the skewed quad. Indices that match no branch are plain rectangles.
      if (i % 7 == 3) {
        // A rotated quad.
        LitVertex v[4];
        Quad(v, x, y, x + w, y + h, colour);
        v[1].x += 5;
        v[3].x -= 5;
        ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Lit, v, 4),
                  Result::Ok);
      } else if (i % 11 == 5) {
        // Two triangles as a list, and the same quad indexed.
        LitVertex q[4];
        Quad(q, x, y, x + w, y + h, colour);
        LitVertex list[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
        ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleList, VertexFormat::Lit, list, 6),
                  Result::Ok);
        // These indices split the quad along the other diagonal, from corner 1 to corner 3, unlike
        // the list above. The vertices are moved 20 to the right first, so both shapes show.
        const uint16_t idx[6] = {3, 0, 1, 3, 1, 2};
        for (LitVertex& v : q) v.x += 20;
        ASSERT_EQ(dev_->DrawIndexedPrimitive(Primitive::TriangleList, VertexFormat::Lit, q, 4,
                                             idx, 6),
                  Result::Ok);
      } else if (i % 13 == 6) {
        // Screen-space vertices and a strip between the quads.
        TransformedVertex t[4] = {{x, y, 0.5f, 1, colour, 0xFF000000u, 0, 0},
                                  {x + w, y, 0.5f, 1, colour, 0xFF000000u, 1, 0},
                                  {x + w, y + h, 0.5f, 1, colour, 0xFF000000u, 1, 1},
                                  {x, y + h, 0.5f, 1, colour, 0xFF000000u, 0, 1}};
        ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Transformed, t, 4),
                  Result::Ok);
        LitVertex q[4];
        Quad(q, x, y, x + w, y + h, colour);
        // A strip needs its corners in zigzag order, so the last two are exchanged: its triangles
        // are (q0, q1, q3) and then (q1, q3, q2).
        LitVertex strip[4] = {q[0], q[1], q[3], q[2]};
        ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleStrip, VertexFormat::Lit, strip, 4),
                  Result::Ok);
      } else {
        DrawQuad(x, y, x + w, y + h, colour);
      }
      if (i == 150) {
        // A read-back, then a change of a texture that queued draws use.
        EXPECT_NE(BackPixel(5, 5), 0u);
        fill(a.get(), 0x90);
      }
      // From here to draw 220 the coordinates count from (20, 10) and everything outside the
      // smaller viewport is cut off, so the draws before and after must keep the viewport they
      // were made with.
      if (i == 180) SetScreen(Viewport{20, 10, kW - 60, kH - 40, 0, 1});
      if (i == 220) SetScreen(Viewport{0, 0, kW, kH, 0, 1});
    }
    EXPECT_EQ(dev_->EndScene(), Result::Ok);
    // Copies every pixel with its alpha, which Pixel would mask off, so the two runs must agree in
    // the back buffer's alpha as well. The step of 4 bytes relies on a 32-bit back buffer.
    LockedRect lr;
    ASSERT_EQ(back_->Lock(nullptr, &lr), Result::Ok);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        out->push_back(UnpackArgb(back_->Format(), ReadPixel(lr.bits + y * lr.pitch + x * 4, 4)));
    ASSERT_EQ(back_->Unlock(), Result::Ok);
  };
  std::vector<uint32_t> single, batched;
  render(false, &single);
  render(true, &batched);
  ASSERT_EQ(single.size(), batched.size());
  int differing = 0;
  for (size_t i = 0; i < single.size(); ++i) {
    // The counter goes up for every differing pixel, but only the first five are printed.
    if (single[i] != batched[i] && differing++ < 5) {
      ADD_FAILURE() << "pixel (" << i % kW << ", " << i / kW << "): 0x" << std::hex << single[i]
                    << " drawn singly, 0x" << batched[i] << " batched";
    }
  }
  EXPECT_EQ(differing, 0);
}

// One blend set-up. Each channel comes out as source × src factor + background × dst factor,
// limited to 255.
struct BlendCase {
  const char* name;
  uint32_t src, dst;
  uint32_t colour;  // ARGB of the quad
  uint32_t want;    // over a (64, 128, 192) background
};

// A run of windowed frames through every drawing path, with copies in and out of the back
// buffer, fills and front-buffer writes between the frames. Drawn straight into the window
// and through the shader, the back buffer, the front buffer and the window hold the pixels of
// the off-screen fixed-function device after every step.
TEST_F(GlDeviceTest, FramesDrawnIntoTheWindowGiveThePixelsOfTheOffscreenPath) {
  // The pictures taken during one run, in a fixed order so that entry i of two runs shows the same
  // moment, and the number of frames presented while the back buffer was in the window.
  struct Capture {
    std::vector<std::vector<uint32_t>> steps;
    int framesInWindow = 0;
  };
  // All pixels of a surface without alpha, top row first. As a lock of the back buffer takes it
  // out of the window, the calls below also make the device leave and re-enter the direct path
  // during a run.
  auto whole = [&](IDeviceSurface* s) {
    std::vector<uint32_t> px;
    LockedRect lr;
    EXPECT_EQ(s->Lock(nullptr, &lr), Result::Ok);
    int bpp = s->Format().BytesPerPixel();
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x)
        px.push_back(UnpackArgb(s->Format(), ReadPixel(lr.bits + y * lr.pitch + x * bpp, bpp)) &
                     0xFFFFFFu);
    EXPECT_EQ(s->Unlock(), Result::Ok);
    return px;
  };
  // Runs the same 24 frames with the two options given. Nothing in the scene depends on the
  // options, so any difference in the captures comes from the drawing path.
  auto run = [&](bool window, bool shader, Capture* out) {
    GlDeviceOptions opt;
    opt.swapOnPresent = false;
    opt.drawIntoWindow = window;
    opt.modulateShader = shader;
    MakeDevice(opt);
    SurfacePtr tex = Texture(32, 32, formats::kA8R8G8B8);
    LockedRect lr;
    ASSERT_EQ(tex->Lock(nullptr, &lr), Result::Ok);
    // Alpha is x × 8 + y, which passes 255 in the last column: at (31, 31) it is 279, and the
    // shift in 32 bits keeps the low byte, 23. The texture therefore covers alphas from 0 to 255.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        WritePixel(lr.bits + y * lr.pitch + x * 4, 4,
                   (uint32_t(x * 8 + y) << 24) | (uint32_t(x * 8) << 16) | (uint32_t(y * 8) << 8) |
                       0x55);
    ASSERT_EQ(tex->Unlock(), Result::Ok);
    // Both have the back buffer's own format, so saving and restoring the background keeps its
    // pixels exactly, and their 24x24 size matches the rectangle under the cursor.
    SurfacePtr save = Texture(24, 24, back_->Format()), cursor = Texture(24, 24, back_->Format());
    ASSERT_EQ(cursor->ColorFill(nullptr, PackArgb(cursor->Format(), 0xFFFF00FF)), Result::Ok);
    dev_->SetTextureStageState(StageState::MagFilter, kFilterLinear);
    dev_->SetTextureStageState(StageState::MinFilter, kFilterLinear);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    dev_->SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    Rect win{0, 0, kW, kH};
    for (int frame = 0; frame < 24; ++frame) {
      ASSERT_EQ(dev_->BeginScene(), Result::Ok);
      // Some frames draw over the last one instead of clearing it.
      if (frame % 4 != 2) ClearTo(0xFF000000u | (0x203040u * uint32_t(frame % 5 + 1)));
      dev_->SetTexture(tex.get());
      for (int i = 0; i < 40; ++i) {
        // Place and size come from i and the frame number alone, so each run draws the same quads.
        // Sizes such as 10.5 put edges between whole coordinates, where paths that rasterise
        // differently would show it.
        float x = float((i * 37 + frame * 11) % (kW - 60));
        float y = float((i * 53 + frame * 7) % (kH - 60));
        float size = 10.5f + float((i * 13) % 50);
        LitVertex v[4];
        uint32_t colour = 0x90000000u | ((0x1F3F5Fu * uint32_t(i + 1)) & 0xFFFFFFu);
        Quad(v, x, y, x + size, y + size * 0.75f, colour);
        if (i % 5 == 1) v[1].x += 6;  // not a rectangle
        ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Lit, v, 4),
                  Result::Ok);
      }
      // Screen-space vertices, a sub-viewport with its scissor, culling both ways, flat
      // shading and an untextured fill.
      TransformedVertex t[3] = {{20, 200, 0.5f, 1, 0xFFFF0000u, 0xFF000000u, 0, 0},
                                {90, 180, 0.5f, 1, 0xFF00FF00u, 0xFF000000u, 1, 0},
                                {60, 235, 0.5f, 1, 0xFF0000FFu, 0xFF000000u, 1, 1}};
      ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleList, VertexFormat::Transformed, t, 3),
                Result::Ok);
      SetScreen(Viewport{200, 40 + (frame % 6) * 10, 100, 80, 0, 1});
      // Even frames cull counter-clockwise triangles, which keeps the clockwise quad drawn next;
      // odd frames cull clockwise ones and drop it. The quad starts at (-10, -10), so the
      // viewport's edge cuts it.
      dev_->SetRenderState(RenderState::CullMode, frame % 2 ? kCullCw : kCullCcw);
      DrawQuad(-10, -10, 70, 50, 0xC0FFFFFF);
      LitVertex back[4];
      Quad(back, 70, 50, -10, -10, 0xC080FF80);
      ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Lit, back, 4),
                Result::Ok);
      dev_->SetRenderState(RenderState::CullMode, kCullNone);
      SetScreen(Viewport{0, 0, kW, kH, 0, 1});
      dev_->SetRenderState(RenderState::ShadeMode, kShadeFlat);
      LitVertex flat[4];
      Quad(flat, 240, 150, 300, 200, 0xFF4080C0);
      // With vertices of different colours, a path that interpolated under flat shading would give
      // other pixels than one that does not.
      flat[2].diffuse = 0xFFFFFF00u;
      ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Lit, flat, 4),
                Result::Ok);
      dev_->SetRenderState(RenderState::ShadeMode, kShadeGouraud);
      dev_->SetTexture(nullptr);
      DrawQuad(250, 10, 290, 30, 0xFF8040C0);
      ASSERT_EQ(dev_->EndScene(), Result::Ok);
      // A cursor drawn into the back buffer before the present, its background put back
      // after (on some frames).
      bool cursorOnBack = frame % 7 == 3 || frame == 20;
      Rect under{100 + (frame % 8) * 20, 60, 124 + (frame % 8) * 20, 84};
      if (cursorOnBack) {
        // The background has to be saved before the cursor covers it.
        ASSERT_EQ(save->BltFast(0, 0, back_.get(), &under), Result::Ok);
        ASSERT_EQ(back_->BltFast(under.left, under.top, cursor.get(), nullptr), Result::Ok);
      }
      ASSERT_EQ(primary_->Blt(&win, back_.get(), nullptr), Result::Ok);
      if (dev_->DrawsIntoWindow()) ++out->framesInWindow;
      if (cursorOnBack) {
        // The front buffer must go on showing the cursor although the back buffer loses it here.
        // Where both share the window's pixels, the device has to separate them before this write;
        // the capture at frame 20 would show it if it did not.
        ASSERT_EQ(back_->BltFast(under.left, under.top, save.get(), nullptr), Result::Ok);
      }
      int w = 0, h = 0;
      // With the captures below this makes 16 steps in a run: 8 window pictures, 5 of the front
      // buffer, one of the back buffer at frame 16 and the two after the loop.
      if (frame % 3 == 1) out->steps.push_back(dev_->ReadPresentedWindow(&w, &h));
      if (frame == 10) {
        // A cursor drawn on the front buffer between frames.
        ASSERT_EQ(primary_->BltFast(10, 10, cursor.get(), nullptr), Result::Ok);
      }
      if (frame == 12) {
        Rect fill{5, 100, 45, 140};
        ASSERT_EQ(back_->ColorFill(&fill, PackArgb(back_->Format(), 0xFF00C0C0)), Result::Ok);
      }
      if (frame % 5 == 0) out->steps.push_back(whole(primary_.get()));
      if (frame == 16) out->steps.push_back(whole(back_.get()));
    }
    out->steps.push_back(whole(back_.get()));
    out->steps.push_back(whole(primary_.get()));
  };
  Capture offscreen, windowOnly, shaderOnly, both;
  run(false, false, &offscreen);
  run(true, false, &windowOnly);
  run(false, true, &shaderOnly);
  run(true, true, &both);
  // The reference run must never use the window, and the window runs must use it for at least 8 of
  // 24 frames. Without these checks the pictures could agree just because the direct path was
  // never taken.
  EXPECT_EQ(offscreen.framesInWindow, 0);
  EXPECT_GE(windowOnly.framesInWindow, 8);
  EXPECT_GE(both.framesInWindow, 8);
  for (const Capture* c : {&windowOnly, &shaderOnly, &both}) {
    ASSERT_EQ(c->steps.size(), offscreen.steps.size());
    for (size_t i = 0; i < c->steps.size(); ++i) {
      ASSERT_EQ(c->steps[i].size(), offscreen.steps[i].size()) << "step " << i;
      // Finds the first differing pixel; reaching the end of the picture means the step is
      // identical.
      size_t diff = 0;
      while (diff < c->steps[i].size() && c->steps[i][diff] == offscreen.steps[i][diff]) ++diff;
      EXPECT_EQ(diff, c->steps[i].size())
          << "step " << i << " differs at pixel " << diff << " ("
          << (c == &windowOnly ? "window" : c == &shaderOnly ? "shader" : "both") << ")";
    }
  }
}

TEST_F(GlDeviceTest, BlendFunctionsGiveExpectedColours) {
  const uint32_t bg = 0xFF4080C0;
  const BlendCase cases[] = {
      // 0.5 × (255, 0, 0) + 0.5 × (64, 128, 192)
      {"alpha blend", kBlendSrcAlpha, kBlendInvSrcAlpha, 0x80FF0000, 0x9F405F},
      // (64, 128, 192) + 0.5 × (128, 64, 32)
      {"additive", kBlendSrcAlpha, kBlendOne, 0x80804020, 0x80A0D0},
      // background × (1 - source colour): (64·0.5, 128·0.75, 192·1)
      {"darken", kBlendZero, kBlendInvSrcColor, 0xFF804000, 0x2060C0},
      // background × source colour
      {"multiply", kBlendZero, kBlendSrcColor, 0xFF80FF00, 0x208000},
      {"one one", kBlendOne, kBlendOne, 0xFF101010, 0x5090D0},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dev_->BeginScene(), Result::Ok);
    ClearTo(bg);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, c.src);
    dev_->SetRenderState(RenderState::DestBlend, c.dst);
    DrawQuad(10, 10, 20, 20, c.colour);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 0);
    ASSERT_EQ(dev_->EndScene(), Result::Ok);
    // The tolerance takes up rounding: alpha 0x80 is 128/255, slightly more than one half. The
    // second read lies outside the quad and must be the background exactly.
    ExpectNear(BackPixel(15, 15), c.want, 2, c.name);
    ExpectNear(BackPixel(25, 25), bg, 0, "outside");
  }
}

// A draw whose every vertex has alpha 0 changes no pixel when the blend scales the source by
// that alpha and keeps the target: it is left out. Any other blend or alpha source draws.
TEST_F(GlDeviceTest, DrawsThatLeaveEveryPixelAsItWasAreNotSent) {
  const uint32_t bg = 0xFF4080C0;
  struct Case {
    const char* name;
    uint32_t src, dst, alphaOp, alphaArg1, colour;
    bool sent;
    uint32_t want;
  };
  // No texture is bound in this test, so texture alpha counts as 1. That is why the modulated
  // cases keep the vertices' alpha of 0, while the last case, which selects the texture's alpha,
  // paints full red despite the same diffuse alpha. Alpha 1 of 255 is still drawn: red goes from
  // 64 to about 64.7, stored as 0x41.
  const Case cases[] = {
      {"alpha blend, alpha 0", kBlendSrcAlpha, kBlendInvSrcAlpha, kOpModulate, kArgTexture,
       0x00FF0000, false, 0x4080C0},
      {"additive, alpha 0", kBlendSrcAlpha, kBlendOne, kOpModulate, kArgTexture, 0x00FFFFFF,
       false, 0x4080C0},
      {"diffuse alpha selected, alpha 0", kBlendSrcAlpha, kBlendInvSrcAlpha, kOpSelectArg1,
       kArgDiffuse, 0x00FF0000, false, 0x4080C0},
      {"alpha blend, alpha 1", kBlendSrcAlpha, kBlendInvSrcAlpha, kOpModulate, kArgTexture,
       0x01FF0000, true, 0x4180BF},
      {"one one, alpha 0", kBlendOne, kBlendOne, kOpModulate, kArgTexture, 0x00101010, true,
       0x5090D0},
      {"texture alpha selected", kBlendSrcAlpha, kBlendInvSrcAlpha, kOpSelectArg1, kArgTexture,
       0x00FF0000, true, 0xFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dev_->BeginScene(), Result::Ok);
    ClearTo(bg);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, c.src);
    dev_->SetRenderState(RenderState::DestBlend, c.dst);
    dev_->SetTextureStageState(StageState::AlphaOp, c.alphaOp);
    dev_->SetTextureStageState(StageState::AlphaArg1, c.alphaArg1);
    // Taken after ClearTo, because clears count as draws too.
    const uint64_t before = GlCalls().draws;
    DrawQuad(10, 10, 20, 20, c.colour);
    ASSERT_EQ(dev_->EndScene(), Result::Ok);
    // Compared after EndScene, since a batched draw may not have been sent when DrawQuad returns,
    // and before BackPixel, whose read-back could add to the count.
    EXPECT_EQ(GlCalls().draws > before, c.sent);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 0);
    dev_->SetTextureStageState(StageState::AlphaOp, kOpModulate);
    dev_->SetTextureStageState(StageState::AlphaArg1, kArgTexture);
    ExpectNear(BackPixel(15, 15), c.want, 1, c.name);
  }
}

// While the next frame is drawn into the window, the window shows it as it grows; between
// frames the presented frame stays the front buffer's picture, also when the back buffer is
// written outside a scene.
TEST_F(GlDeviceTest, PresentedPictureBetweenFramesAndTheFrameBeingDrawn) {
  GlDeviceOptions opt;
  opt.swapOnPresent = false;
  MakeDevice(opt);
  Rect win{0, 0, kW, kH};
  // Draws and presents one frame of a single colour that covers the whole window, so no clear is
  // needed.
  auto frame = [&](uint32_t colour) {
    ASSERT_EQ(dev_->BeginScene(), Result::Ok);
    DrawQuad(0, 0, float(kW), float(kH), colour);
    ASSERT_EQ(dev_->EndScene(), Result::Ok);
    ASSERT_EQ(primary_->Blt(&win, back_.get(), nullptr), Result::Ok);
  };
  // The device does not have to draw into the window from the first frame, so frames are presented
  // until it does, 12 at most. The assertion after the loop makes sure the rest tests the direct
  // path.
  for (int i = 0; i < 12 && !dev_->DrawsIntoWindow(); ++i) frame(0xFF000080);
  ASSERT_TRUE(dev_->DrawsIntoWindow());
  frame(0xFFFF0000);
  // Outside a scene: the front buffer keeps the red frame.
  Rect fill{0, 0, 8, 8};
  // At this point the back buffer and the presented picture share the window's pixels. Writing to
  // one must not show in the other: the primary stays red at (4, 4) and only the back buffer turns
  // green.
  ASSERT_EQ(back_->ColorFill(&fill, PackArgb(back_->Format(), 0xFF00FF00)), Result::Ok);
  EXPECT_EQ(Pixel(primary_.get(), 4, 4), 0xFF0000u);
  EXPECT_EQ(BackPixel(4, 4), 0x00FF00u);
  // (Locking the back buffer took it out of the window for a few frames.)
  for (int i = 0; i < 12 && !dev_->DrawsIntoWindow(); ++i) frame(0xFF0000FF);
  ASSERT_TRUE(dev_->DrawsIntoWindow());
  frame(0xFF0000FF);
  // Inside a scene the frame drawn so far is what the window, and so the front buffer, shows.
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  // The new frame is not cleared, so only the 16x16 corner turns white and (40, 40) keeps the blue
  // of the frame before.
  DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  int w = 0, h = 0;
  // Read before the present, and the white corner is already expected in the window. Pixels are
  // indexed as row × width + column.
  std::vector<uint32_t> px = dev_->ReadPresentedWindow(&w, &h);
  ASSERT_EQ(w, kW);
  EXPECT_EQ(px[4 * w + 4] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[40 * w + 40] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(BackPixel(40, 40), 0x0000FFu);
  ASSERT_EQ(primary_->Blt(&win, back_.get(), nullptr), Result::Ok);
  EXPECT_EQ(Pixel(primary_.get(), 4, 4), 0xFFFFFFu);
  EXPECT_EQ(Pixel(primary_.get(), 40, 40), 0x0000FFu);
}

// Frames drawn into the window and presented, none read back: each goes to the renderer at its
// present (a swap of the off-screen window flushes nothing) and is done before the next, so
// neither their draws nor the renderer's queued frames pile up.
TEST_F(GlDeviceTest, FramesPresentedFromTheWindowDoNotPileUpInTheRenderer) {
  GlDeviceOptions opt;
  opt.swapOnPresent = false;
  MakeDevice(opt);
  Rect win{0, 0, kW, kH};
  dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
  dev_->SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
  dev_->SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  // Each frame has one opaque fill and 150 translucent quads covering nearly the whole window,
  // enough work for a backlog to show. Nothing is read back in here, because a read-back would
  // make the renderer finish and hide the backlog.
  auto frames = [&](int n) {
    for (int f = 0; f < n; ++f) {
      ASSERT_EQ(dev_->BeginScene(), Result::Ok);
      DrawQuad(0, 0, float(kW), float(kH), 0xFF203040);
      for (int i = 0; i < 150; ++i)
        DrawQuad(float(i % 7), float(i % 5), float(kW - i % 3), float(kH - i % 4), 0x80000000u | uint32_t(i));
      ASSERT_EQ(dev_->EndScene(), Result::Ok);
      ASSERT_EQ(primary_->Blt(&win, back_.get(), nullptr), Result::Ok);
    }
  };
  for (int i = 0; i < 12 && !dev_->DrawsIntoWindow(); ++i) frames(1);
  ASSERT_TRUE(dev_->DrawsIntoWindow());
  // A few more frames first, so that buffers allocated once on this path are already counted in
  // the starting figure.
  frames(4);
  // Bytes in use on the C heap, as glibc reports them. A software renderer in this process keeps
  // its queues there, so frames that pile up make the figure grow.
  const size_t before = mallinfo2().uordblks;
  frames(40);
  ASSERT_TRUE(dev_->DrawsIntoWindow());
  // Signed, because the heap can also be smaller after the frames. The limit of 1 MiB over 40
  // frames allows about 26 KB a frame.
  const long long grown = static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(before);
  EXPECT_LT(grown, 1ll << 20) << "the heap grew by " << grown << " bytes over 40 frames";
}

// A draw whose fragments all have alpha 1 goes unblended; every way a texel or a vertex gets an
// alpha under 1 must still blend: parts uploaded again, GPU fills, the vertices' diffuse alpha.
TEST_F(GlDeviceTest, DrawsBlendedOnlyWhereAFragmentMayBeTranslucent) {
  const uint32_t bg = 0xFF0000FF, red = 0xFFFF0000, halfRed = 0x80FF0000;
  // Alpha 0x80 gives red 255 × 128/255 = 0x80 and leaves blue 255 × 127/255 = 0x7F.
  const uint32_t blended = 0x80007F;  // half red over blue
  // Locks only the rectangle r, so only that part is written and uploaded again; lr.bits points at
  // its first pixel, and x and y count from there.
  auto fill = [&](IDeviceSurface* t, const Rect& r, uint32_t argb) {
    LockedRect lr;
    ASSERT_EQ(t->Lock(&r, &lr), Result::Ok);
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) WritePixel(lr.bits + y * lr.pitch + x * 4, 4, argb);
    ASSERT_EQ(t->Unlock(), Result::Ok);
  };
  const Rect all{0, 0, 16, 16}, right{8, 0, 16, 16};
  struct Case {
    const char* name;
    std::function<void(IDeviceSurface*)> make;
    uint32_t diffuse;
    uint32_t left, right;  // the pixels over texels 3 and 12
  };
  const Case cases[] = {
      {"opaque texture", [&](IDeviceSurface* t) { fill(t, all, red); }, 0xFFFFFFFF, 0xFF0000, 0xFF0000},
      {"translucent texture", [&](IDeviceSurface* t) { fill(t, all, halfRed); }, 0xFFFFFFFF, blended, blended},
      {"half uploaded again translucent",
       [&](IDeviceSurface* t) {
         fill(t, all, red);
         // Only the right half changes. A device that noted the texture as opaque after the first
         // upload has to drop that note now.
         fill(t, right, halfRed);
       },
       0xFFFFFFFF, 0xFF0000, blended},
      {"translucent, then half uploaded opaque",
       [&](IDeviceSurface* t) {
         fill(t, all, halfRed);
         // The reverse: an opaque upload of one half must not make the whole texture count as
         // opaque, as the right half still needs blending.
         fill(t, Rect{0, 0, 8, 16}, red);
       },
       0xFFFFFFFF, 0xFF0000, blended},
      {"translucent, then all uploaded opaque",
       [&](IDeviceSurface* t) {
         fill(t, all, halfRed);
         fill(t, all, red);
       },
       0xFFFFFFFF, 0xFF0000, 0xFF0000},
      {"half filled translucent by the GPU",
       [&](IDeviceSurface* t) {
         fill(t, all, red);
         // This changes the texels without a lock, so alpha must be tracked on the fill path as
         // well as on the upload path.
         ASSERT_EQ(t->ColorFill(&right, PackArgb(t->Format(), halfRed)), Result::Ok);
       },
       0xFFFFFFFF, 0xFF0000, blended},
      {"opaque texture, translucent vertices", [&](IDeviceSurface* t) { fill(t, all, red); }, 0x80FFFFFF,
       blended, blended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr tex = Texture(16, 16, formats::kA8R8G8B8, kCaps3dDevice);
    c.make(tex.get());
    ASSERT_EQ(dev_->SetRenderTarget(back_), Result::Ok);
    // SetRenderTarget sets the viewport to the whole target, so the screen set-up comes after it.
    SetScreen(Viewport{0, 0, kW, kH, 0, 1});
    ASSERT_EQ(dev_->BeginScene(), Result::Ok);
    ClearTo(bg);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev_->SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
    dev_->SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
    ASSERT_EQ(dev_->SetTexture(tex.get()), Result::Ok);
    // The 16 texels lie one to one on columns 20 to 35, so column 23 shows texel 3 of the left
    // half and column 32 texel 12 of the right half.
    DrawQuad(20, 20, 36, 36, c.diffuse);
    // SetTexture takes a plain pointer, and tex goes out of scope at the end of this turn, so it
    // is unbound first.
    ASSERT_EQ(dev_->SetTexture(nullptr), Result::Ok);
    ASSERT_EQ(dev_->EndScene(), Result::Ok);
    dev_->SetRenderState(RenderState::AlphaBlendEnable, 0);
    ExpectNear(BackPixel(23, 28), c.left, 1, "left");
    ExpectNear(BackPixel(32, 28), c.right, 1, "right");
  }
}

TEST_F(GlDeviceTest, StageSetupsMapOntoCombiners) {
  SurfacePtr tex = Texture(4, 4, formats::kA8R8G8B8);
  ASSERT_EQ(tex->ColorFill(nullptr, 0x80FF8040), Result::Ok);  // half-transparent texels
  ASSERT_EQ(dev_->SetTexture(tex.get()), Result::Ok);
  struct Case {
    const char* name;
    uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1;
    uint32_t want;
  };
  // Modulate gives 0xFF × 0x80 = 0x80, 0x80 × 0x80 = 0x40 and 0x40 × 0x80 = 0x20 per channel,
  // taken as fractions of 255. With the colour operation disabled, the diffuse 0x808080 must come
  // through untouched.
  const Case cases[] = {
      // texture × diffuse (diffuse 0x808080)
      {"modulate", kOpModulate, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture, 0x804020},
      {"texture only", kOpSelectArg1, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgTexture,
       0xFF8040},
      // texture alpha replicated: 0x80 in every channel
      {"alpha replicate", kOpSelectArg1, kArgTexture | kArgAlphaReplicate, kArgDiffuse,
       kOpSelectArg1, kArgTexture, 0x808080},
      {"texture factor", kOpSelectArg1, kArgTFactor, kArgDiffuse, kOpSelectArg1, kArgTFactor,
       0xFFFFFF},
      {"disabled: diffuse", kOpDisable, kArgTexture, kArgDiffuse, kOpSelectArg1, kArgDiffuse,
       0x808080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_->SetTextureStageState(StageState::ColorOp, c.colorOp);
    dev_->SetTextureStageState(StageState::ColorArg1, c.colorArg1);
    dev_->SetTextureStageState(StageState::ColorArg2, c.colorArg2);
    dev_->SetTextureStageState(StageState::AlphaOp, c.alphaOp);
    dev_->SetTextureStageState(StageState::AlphaArg1, c.alphaArg1);
    dev_->SetRenderState(RenderState::TextureFactor, 0xFFFFFFFF);
    ASSERT_EQ(dev_->BeginScene(), Result::Ok);
    ClearTo(0xFF000000);
    DrawQuad(0, 0, 8, 8, 0xFF808080);
    ASSERT_EQ(dev_->EndScene(), Result::Ok);
    ExpectNear(BackPixel(4, 4), c.want, 2, c.name);
  }
}

TEST_F(GlDeviceTest, FilteringAddressingAndMipmaps) {
  // A 2x1 texture: black, white.
  SurfacePtr tex = Texture(2, 1, formats::kX8R8G8B8);
  LockedRect lr;
  ASSERT_EQ(tex->Lock(nullptr, &lr), Result::Ok);
  WritePixel(lr.bits, 4, 0x000000);
  WritePixel(lr.bits + 4, 4, 0xFFFFFF);
  ASSERT_EQ(tex->Unlock(), Result::Ok);
  ASSERT_EQ(dev_->SetTexture(tex.get()), Result::Ok);
  struct Case {
    const char* name;
    uint32_t filter, address;
    float u1;           // u at the quad's right edge (the quad is 40 px wide)
    int x;              // column read
    int lo, hi;         // expected grey range
  } cases[] = {
      {"point, left texel", kFilterPoint, kAddressClamp, 1, 5, 0, 0},
      {"point, right texel", kFilterPoint, kAddressClamp, 1, 35, 255, 255},
      {"linear blends at the middle", kFilterLinear, kAddressClamp, 1, 20, 100, 155},
      {"clamp keeps the last texel", kFilterPoint, kAddressClamp, 2, 35, 255, 255},
      {"wrap repeats", kFilterPoint, kAddressWrap, 2, 25, 0, 0},
      {"mirror reverses", kFilterPoint, kAddressMirror, 2, 25, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_->SetTextureStageState(StageState::MagFilter, c.filter);
    dev_->SetTextureStageState(StageState::MinFilter, c.filter);
    dev_->SetTextureStageState(StageState::AddressU, c.address);
    LitVertex v[4];
    Quad(v, 0, 0, 40, 4, 0xFFFFFFFF);
    // Pixel x samples u = (x + 0.5) / 40 × u1. Column 20 with u1 = 1 gives 0.51, nearly the middle
    // between the two texels. Column 25 with u1 = 2 gives 1.275: wrapping makes that 0.275, the
    // black texel, and mirroring 0.725, the white one.
    v[1].tu = v[2].tu = c.u1;
    ASSERT_EQ(dev_->BeginScene(), Result::Ok);
    ClearTo(0xFF000000);
    ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Lit, v, 4), Result::Ok);
    ASSERT_EQ(dev_->EndScene(), Result::Ok);
    int g = Channel(BackPixel(c.x, 2), 8);
    EXPECT_GE(g, c.lo);
    EXPECT_LE(g, c.hi);
  }
  // Mipmaps: a 4x4 black and white checker drawn into one pixel takes the grey of level 2.
  int w = 4, h = 4, levels = 0;
  PixelFormat f = formats::kX8R8G8B8;
  SurfacePtr mip;
  // levels = 0 asks for the whole chain, and the call writes back the count: 4x4, 2x2 and 1x1 make
  // 3.
  ASSERT_EQ(d3dx::CreateTexture(*dev_, &w, &h, &levels, &f, &mip), Result::Ok);
  EXPECT_EQ(levels, 3);
  std::vector<uint32_t> checker(16);
  // i / 4 is the row, so adding it shifts the pattern by one texel on each row and gives a checker
  // instead of stripes.
  for (int i = 0; i < 16; ++i) checker[i] = ((i + i / 4) & 1) ? 0xFFFFFFFF : 0xFF000000;
  ASSERT_EQ(d3dx::LoadTextureFromMemory(mip.get(), checker.data(), formats::kA8R8G8B8, 0,
                                        nullptr, d3dx::Filter::Point),
            Result::Ok);
  ASSERT_EQ(dev_->SetTexture(mip.get()), Result::Ok);
  dev_->SetTextureStageState(StageState::MinFilter, kFilterPoint);
  dev_->SetTextureStageState(StageState::MipFilter, kMipPoint);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  // One pixel spans four texels each way, and log2(4) = 2 selects the 1x1 level. It stands for 8
  // black and 8 white texels, hence a grey near 127.
  DrawQuad(50, 50, 51, 51, 0xFFFFFFFF);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  int g = Channel(BackPixel(50, 50), 8);
  EXPECT_GE(g, 100);
  EXPECT_LE(g, 155);
}

TEST_F(GlDeviceTest, UntexturedDrawUsesDiffuseColour) {
  ASSERT_EQ(dev_->SetTexture(nullptr), Result::Ok);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  DrawQuad(0, 0, 8, 8, 0xFF123456);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(3, 3), 0x123456u);
}

TEST_F(GlDeviceTest, RenderTargetTextureCanBeDrawnAndSampled) {
  SurfacePtr target = Texture(64, 64, formats::kA8R8G8B8, kCaps3dDevice);
  ASSERT_EQ(dev_->SetRenderTarget(target), Result::Ok);
  // Changing the target resets the viewport to the target's full size. The projection is not taken
  // along, so it is set by hand next.
  EXPECT_EQ(dev_->GetViewport().width, 64);
  dev_->SetTransform(TransformType::Projection, Projection2d(0, 0, 64, 64, -0.5f));
  ASSERT_EQ(dev_->SetTexture(nullptr), Result::Ok);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFFFF0000);
  DrawQuad(32, 0, 64, 64, 0xFF00FF00);  // right half green
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(Pixel(target.get(), 10, 10), 0xFF0000u);
  EXPECT_EQ(Pixel(target.get(), 40, 10), 0x00FF00u);

  // The back buffer becomes the target again before the texture is bound, so it is never sampled
  // while it is being drawn to.
  ASSERT_EQ(dev_->SetRenderTarget(back_), Result::Ok);
  SetScreen(Viewport{0, 0, kW, kH, 0, 1});
  ASSERT_EQ(dev_->SetTexture(target.get()), Result::Ok);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  DrawQuad(0, 0, 64, 64, 0xFFFFFFFF);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(10, 30), 0xFF0000u);
  EXPECT_EQ(BackPixel(50, 30), 0x00FF00u);
}

TEST_F(GlDeviceTest, AlphaTestDropsTransparentTexels) {
  SurfacePtr tex = Texture(2, 1, formats::kA8R8G8B8);
  LockedRect lr;
  ASSERT_EQ(tex->Lock(nullptr, &lr), Result::Ok);
  WritePixel(lr.bits, 4, 0x00FFFFFF);      // transparent white
  WritePixel(lr.bits + 4, 4, 0x01FFFFFF);  // alpha 1: passes ">= 1"
  ASSERT_EQ(tex->Unlock(), Result::Ok);
  ASSERT_EQ(dev_->SetTexture(tex.get()), Result::Ok);
  // Alpha 0 fails the test and leaves the black of the clear, while alpha 1 passes. Blending is
  // off, so the passing texel is written as full white despite its tiny alpha.
  dev_->SetRenderState(RenderState::AlphaTestEnable, 1);
  dev_->SetRenderState(RenderState::AlphaRef, 1);
  dev_->SetRenderState(RenderState::AlphaFunc, kCmpGreaterEqual);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  DrawQuad(0, 0, 20, 10, 0xFFFFFFFF);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(4, 4), 0u);
  EXPECT_EQ(BackPixel(15, 4), 0xFFFFFFu);
}

TEST_F(GlDeviceTest, SixteenBitSurfacesLockConvertAndUpload) {
  // R5G6B5: pure channel values survive the trip through the GPU.
  SurfacePtr rgb = Texture(2, 1, formats::kR5G6B5);
  // Two pixels of two bytes each: the rows are packed without padding here.
  ASSERT_EQ(rgb->Desc().pitch, 4);
  LockedRect lr;
  ASSERT_EQ(rgb->Lock(nullptr, &lr), Result::Ok);
  WritePixel(lr.bits, 2, 0xF800);      // red
  WritePixel(lr.bits + 2, 2, 0x07E0);  // green
  ASSERT_EQ(rgb->Unlock(), Result::Ok);
  // A4R4G4B4: opaque blue and half-transparent white.
  SurfacePtr argb = Texture(2, 1, formats::kA4R4G4B4);
  ASSERT_EQ(argb->Lock(nullptr, &lr), Result::Ok);
  // Four bits a channel, alpha first: 0xF00F is opaque blue. In the next texel alpha 8 of 15
  // widens to 0x88, so white over black gives 0x888888 below.
  WritePixel(lr.bits, 2, 0xF00F);
  WritePixel(lr.bits + 2, 2, 0x8FFF);
  ASSERT_EQ(argb->Unlock(), Result::Ok);

  dev_->SetRenderState(RenderState::AlphaBlendEnable, 1);
  dev_->SetRenderState(RenderState::SrcBlend, kBlendSrcAlpha);
  dev_->SetRenderState(RenderState::DestBlend, kBlendInvSrcAlpha);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  ASSERT_EQ(dev_->SetTexture(rgb.get()), Result::Ok);
  DrawQuad(0, 0, 20, 10, 0xFFFFFFFF);
  ASSERT_EQ(dev_->SetTexture(argb.get()), Result::Ok);
  DrawQuad(0, 20, 20, 30, 0xFFFFFFFF);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(4, 4), 0xFF0000u);
  EXPECT_EQ(BackPixel(15, 4), 0x00FF00u);
  EXPECT_EQ(BackPixel(4, 24), 0x0000FFu);
  ExpectNear(BackPixel(15, 24), 0x888888, 2, "half-transparent white over black");

  // A 16-bit render target reads back in its own format.
  SurfacePtr rt16 = Texture(8, 8, formats::kR5G6B5, kCaps3dDevice);
  // ColorFill takes a value in the surface's own format, not ARGB, so the same 16 bits must come
  // back from the lock. The pixel read is (3, 3): three rows down and 3 × 2 bytes in.
  ASSERT_EQ(rt16->ColorFill(nullptr, 0x801F), Result::Ok);
  ASSERT_EQ(rt16->Lock(nullptr, &lr), Result::Ok);
  EXPECT_EQ(ReadPixel(lr.bits + lr.pitch * 3 + 2 * 3, 2), 0x801Fu);
  ASSERT_EQ(rt16->Unlock(), Result::Ok);
}

TEST_F(GlDeviceTest, IndexedDrawingWithSixteenBitIndices) {
  LitVertex v[8];
  Quad(v, 0, 0, 10, 10, 0xFFFF0000);
  Quad(v + 4, 20, 0, 30, 10, 0xFF0000FF);
  // Both quads go in one call; the second uses vertices 4 to 7.
  const uint16_t idx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  ASSERT_EQ(dev_->DrawIndexedPrimitive(Primitive::TriangleList, VertexFormat::Lit, v, 8, idx, 12),
            Result::Ok);
  // Index 8 is one past the last of the 8 vertices. The call must be refused before anything is
  // drawn, and the scene goes on as if it had not been made.
  const uint16_t bad[3] = {0, 1, 8};
  EXPECT_EQ(dev_->DrawIndexedPrimitive(Primitive::TriangleList, VertexFormat::Lit, v, 8, bad, 3),
            Result::InvalidArg);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(5, 5), 0xFF0000u);
  EXPECT_EQ(BackPixel(25, 5), 0x0000FFu);
  EXPECT_EQ(BackPixel(15, 5), 0u);
}

TEST_F(GlDeviceTest, CullingFollowsScreenWinding) {
  // Clockwise on screen (y down): (0,0) (10,0) (0,10).
  LitVertex cw[3] = {Lit(0, 0, 0xFFFFFFFF), Lit(10, 0, 0xFFFFFFFF), Lit(0, 10, 0xFFFFFFFF)};
  // Exchanging the last two corners reverses the winding but covers the same pixels, so the two
  // draws differ only in what culling does to them.
  LitVertex ccw[3] = {cw[0], cw[2], cw[1]};
  struct Case { uint32_t cull; bool cwDrawn, ccwDrawn; } cases[] = {
      {kCullNone, true, true}, {kCullCcw, true, false}, {kCullCw, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cull);
    dev_->SetRenderState(RenderState::CullMode, c.cull);
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(dev_->BeginScene(), Result::Ok);
      // Cleared before each of the two draws, so that a culled triangle shows black and not the
      // white of the one before.
      ClearTo(0xFF000000);
      ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleList, VertexFormat::Lit, k ? ccw : cw, 3),
                Result::Ok);
      ASSERT_EQ(dev_->EndScene(), Result::Ok);
      EXPECT_EQ(BackPixel(2, 2) != 0, k ? c.ccwDrawn : c.cwDrawn) << (k ? "ccw" : "cw");
    }
  }
}

TEST_F(GlDeviceTest, FlatShadingTakesTheFirstVertexColour) {
  // OpenGL by itself takes a flat triangle's colour from its last vertex, Direct3D from its first.
  // The pixel (15, 2) lies close to the green corner and must still be red.
  LitVertex v[3] = {Lit(0, 0, 0xFFFF0000), Lit(20, 0, 0xFF00FF00), Lit(0, 20, 0xFF0000FF)};
  dev_->SetRenderState(RenderState::ShadeMode, kShadeFlat);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleList, VertexFormat::Lit, v, 3), Result::Ok);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(2, 2), 0xFF0000u);
  EXPECT_EQ(BackPixel(15, 2), 0xFF0000u);
}

TEST_F(GlDeviceTest, LightingUsesMaterialAndAmbient) {
  UnlitVertex v[4] = {{0, 0, 0.1f, 0, 0, -1, 0, 0}, {10, 0, 0.1f, 0, 0, -1, 1, 0},
                      {10, 10, 0.1f, 0, 0, -1, 1, 1}, {0, 10, 0.1f, 0, 0, -1, 0, 1}};
  Material m;
  // No light is set, so the diffuse part adds nothing. The rest is emissive + ambient: red 0.25 +
  // 0.5 = 0.75 or 0xBF, green 0.25 or 0x40, blue 1.0 or 0xFF.
  m.diffuse = {1, 1, 1, 1};
  m.ambient = {0.5f, 0.25f, 1.0f, 1};
  m.emissive = {0.25f, 0, 0, 1};
  dev_->SetMaterial(m);
  dev_->SetRenderState(RenderState::Lighting, 1);
  dev_->SetRenderState(RenderState::Ambient, 0xFFFFFFFF);
  ASSERT_EQ(dev_->SetTexture(nullptr), Result::Ok);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Unlit, v, 4), Result::Ok);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  ExpectNear(BackPixel(5, 5), 0xBF40FF, 2, "emissive + ambient");
}

TEST_F(GlDeviceTest, DepthTestKeepsNearerQuad) {
  // The test needs both states: z writing records the near quad's depth, and z testing compares
  // the far quad with it.
  dev_->SetRenderState(RenderState::ZEnable, 1);
  dev_->SetRenderState(RenderState::ZWriteEnable, 1);
  TransformedVertex near_[4], far_[4];
  auto fill = [](TransformedVertex* q, float z, uint32_t c) {
    const float xy[4][2] = {{-0.5f, -0.5f}, {9.5f, -0.5f}, {9.5f, 9.5f}, {-0.5f, 9.5f}};
    for (int i = 0; i < 4; ++i) q[i] = {xy[i][0], xy[i][1], z, 1, c, 0, 0, 0};
  };
  fill(near_, 0.2f, 0xFF00FF00);
  fill(far_, 0.8f, 0xFFFF0000);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  // The near quad goes first. Drawn in the other order it would end on top even without a depth
  // test.
  ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Transformed, near_, 4),
            Result::Ok);
  ASSERT_EQ(dev_->DrawPrimitive(Primitive::TriangleFan, VertexFormat::Transformed, far_, 4),
            Result::Ok);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(5, 5), 0x00FF00u);
}

TEST_F(GlDeviceTest, ViewportOutsideTargetIsRefused) {
  // 300 + 100 goes past the target's 320 columns, and the next viewport has no width. Both are
  // refused, not cut to fit, and the old viewport stays in force.
  EXPECT_EQ(dev_->SetViewport(Viewport{300, 0, 100, 10, 0, 1}), Result::InvalidArg);
  EXPECT_EQ(dev_->SetViewport(Viewport{0, 0, 0, 10, 0, 1}), Result::InvalidArg);
  EXPECT_EQ(dev_->GetViewport().width, kW);
}

TEST_F(GlDeviceTest, ColorFillAndCopiesBetweenSurfaces) {
  // Back buffer (GPU) <-> texture (memory) in both directions, with conversion.
  ASSERT_EQ(back_->ColorFill(nullptr, 0xFF000000), Result::Ok);
  Rect r{10, 10, 20, 20};
  ASSERT_EQ(back_->ColorFill(&r, PackArgb(back_->Format(), 0xFF336699)), Result::Ok);
  SurfacePtr tex = Texture(16, 16, formats::kR5G6B5);
  // Texel (0, 0) comes from (8, 8), outside the filled square, and texel (5, 5) from (13, 13),
  // inside it. The tolerance of 8 is one step of a 5-bit channel.
  Rect src{8, 8, 24, 24};
  ASSERT_EQ(tex->BltFast(0, 0, back_.get(), &src), Result::Ok);
  EXPECT_EQ(Pixel(tex.get(), 0, 0), 0u);
  ExpectNear(Pixel(tex.get(), 5, 5), 0x336699, 8, "16-bit copy");
  SurfacePtr t32 = Texture(4, 4, formats::kA8R8G8B8);
  ASSERT_EQ(t32->ColorFill(nullptr, 0xFFABCDEF), Result::Ok);
  ASSERT_EQ(back_->BltFast(100, 50, t32.get(), nullptr), Result::Ok);
  EXPECT_EQ(BackPixel(100, 50), 0xABCDEFu);
  EXPECT_EQ(BackPixel(103, 53), 0xABCDEFu);
  EXPECT_EQ(BackPixel(104, 53), 0u);
  // Stretch 4x4 onto 8x8.
  Rect big{200, 100, 208, 108};
  ASSERT_EQ(back_->Blt(&big, t32.get(), nullptr), Result::Ok);
  EXPECT_EQ(BackPixel(207, 107), 0xABCDEFu);
  // The rectangle ends at column 330 of 320. A fill that does not fit is refused as a whole and
  // not clipped.
  Rect outside{310, 0, 330, 10};
  EXPECT_EQ(back_->ColorFill(&outside, 0), Result::InvalidArg);
}

TEST_F(GlDeviceTest, PresentIntoWindowedWindow) {
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF0000FF);
  // Only the top left quarter is red, so a picture presented upside down would show blue at (10,
  // 10).
  DrawQuad(0, 0, 160, 120, 0xFFFF0000);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  Rect win{0, 0, kW, kH};
  ASSERT_EQ(primary_->Blt(&win, back_.get(), nullptr), Result::Ok);
  int w = 0, h = 0;
  std::vector<uint32_t> px = dev_->ReadPresentedWindow(&w, &h);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  EXPECT_EQ(px[10 * w + 10] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(px[200 * w + 300] & 0xFFFFFF, 0x0000FFu);
  // The front buffer keeps the frame.
  EXPECT_EQ(Pixel(primary_.get(), 10, 10), 0xFF0000u);
  EXPECT_EQ(primary_->GetBltStatus(), Result::Ok);
}

TEST_F(GlDeviceTest, FullScreenFlipChainPresentsScaled) {
  // The windowed surfaces and the 3-D device are released before the mode changes; the flip chain
  // created below brings its own back buffer.
  back_.reset();
  primary_.reset();
  dev_->ReleaseDevice();
  ASSERT_EQ(dev_->SetCooperativeLevel(CooperativeLevel::ExclusiveFullScreen, false), Result::Ok);
  ASSERT_EQ(dev_->SetDisplayMode(160, 120, 16), Result::Ok);
  DisplayMode mode;
  ASSERT_EQ(dev_->GetDisplayMode(&mode), Result::Ok);
  EXPECT_EQ(mode.format, formats::kR5G6B5);
  SurfaceDesc pd;
  pd.caps = kCapsPrimary | kCapsFlip | kCapsComplex | kCaps3dDevice;
  pd.backBufferCount = 1;
  ASSERT_EQ(dev_->CreateSurface(pd, &primary_), Result::Ok);
  SurfacePtr back = primary_->GetAttachedBackBuffer();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 160);
  ASSERT_EQ(dev_->CreateDevice(dev_->EnumDevices()[0].guid, back), Result::Ok);
  // CreateDevice gives fresh states, so they are set again, with the size of the new target: the
  // default 320x240 viewport would not fit into 160x120 and would be refused.
  Set2dStates(160, 120);
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  // Only colour is cleared, as no z-buffer is attached to this back buffer.
  ASSERT_EQ(dev_->Clear(nullptr, kClearTarget, 0xFF00FF00, 1), Result::Ok);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(primary_->GetFlipStatus(), Result::Ok);
  ASSERT_EQ(primary_->Flip(), Result::Ok);
  int w = 0, h = 0;
  std::vector<uint32_t> px = dev_->ReadPresentedWindow(&w, &h);
  ASSERT_GT(w, 0);
  // The frame is scaled into the window with its aspect kept, so bars can lie along the edges. The
  // middle belongs to the picture at any window size.
  EXPECT_EQ(px[(h / 2) * w + w / 2] & 0xFFFFFF, 0x00FF00u);
  // The front buffer copied back (a full-screen refresh of the back buffer).
  ASSERT_EQ(back->ColorFill(nullptr, 0), Result::Ok);
  ASSERT_EQ(back->BltFast(0, 0, primary_.get(), nullptr), Result::Ok);
  // The 16-bit back buffer locks as R5G6B5.
  LockedRect lr;
  ASSERT_EQ(back->Lock(nullptr, &lr), Result::Ok);
  EXPECT_EQ(ReadPixel(lr.bits, 2), 0x07E0u);
  ASSERT_EQ(back->Unlock(), Result::Ok);
  EXPECT_EQ(dev_->RestoreDisplayMode(), Result::Ok);
}

TEST_F(GlDeviceTest, ClosingLosesSurfacesUntilReopened) {
  SurfacePtr tex = Texture(4, 4, formats::kA8R8G8B8);
  dev_->Close();
  EXPECT_EQ(tex->IsLost(), Result::SurfaceLost);
  LockedRect lr;
  EXPECT_EQ(tex->Lock(nullptr, &lr), Result::SurfaceLost);
  // While the device is closed a surface cannot be restored. After Open, Restore brings back only
  // the surface it is called on, so the back buffer stays lost until RestoreAllSurfaces. The test
  // checks that the texture can be locked again, not what it holds.
  EXPECT_EQ(tex->Restore(), Result::SurfaceLost);
  ASSERT_EQ(dev_->Open(nullptr), Result::Ok);
  EXPECT_EQ(tex->Restore(), Result::Ok);
  EXPECT_EQ(back_->IsLost(), Result::SurfaceLost);
  ASSERT_EQ(dev_->RestoreAllSurfaces(), Result::Ok);
  EXPECT_EQ(back_->IsLost(), Result::Ok);
  EXPECT_EQ(tex->Lock(nullptr, &lr), Result::Ok);
  EXPECT_EQ(tex->Unlock(), Result::Ok);
}

TEST_F(GlDeviceTest, OtherThreadsGetStillDrawingAndTouchNoGl) {
  SurfacePtr tex = Texture(8, 8, formats::kA8R8G8B8);
  ASSERT_EQ(tex->ColorFill(nullptr, 0xFF112233), Result::Ok);
  // Each result starts with a value other than the expected one, so a call that never ran on the
  // thread would fail the test.
  Result fill = Result::Ok, blt = Result::Ok, lock = Result::Ok, lost = Result::Fail;
  std::thread t([&] {
    LockedRect lr;
    fill = primary_->ColorFill(nullptr, 0);
    blt = primary_->BltFast(0, 0, tex.get(), nullptr);
    lock = tex->Lock(nullptr, &lr);
    lost = tex->IsLost();
    tex.reset();  // the last reference goes on this thread
  });
  // The results are plain variables written by the thread, so they may be read only after the
  // join.
  t.join();
  EXPECT_EQ(fill, Result::WasStillDrawing);
  EXPECT_EQ(blt, Result::WasStillDrawing);
  EXPECT_EQ(lock, Result::WasStillDrawing);
  EXPECT_EQ(lost, Result::Ok);
  // The released texture's GL objects go with the next frame.
  ASSERT_EQ(dev_->BeginScene(), Result::Ok);
  ClearTo(0xFF000000);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  ASSERT_EQ(dev_->EndScene(), Result::Ok);
  EXPECT_EQ(BackPixel(1, 1), 0xFFFFFFu);
}

TEST_F(GlDeviceTest, D3dxTextureCreationAndUpload) {
  int w = 300, h = 20, levels = 1;
  PixelFormat f = formats::kA8R8G8B8;
  SurfacePtr tex;
  // The sizes are passed by pointer and written back: 300x20 becomes 512x32, the next powers of
  // two.
  ASSERT_EQ(d3dx::CreateTexture(*dev_, &w, &h, &levels, &f, &tex), Result::Ok);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(f, formats::kA8R8G8B8);
  std::vector<uint32_t> src(300 * 20, 0xFF20A040);
  // Only the 300x20 part that the source covers is loaded. Pixel (299, 19) is its last one, and
  // its right-hand neighbour must still be zero.
  Rect d{0, 0, 300, 20};
  ASSERT_EQ(d3dx::LoadTextureFromMemory(tex.get(), src.data(), formats::kA8R8G8B8, 0, &d,
                                        d3dx::Filter::Point),
            Result::Ok);
  EXPECT_EQ(Pixel(tex.get(), 299, 19), 0x20A040u);
  EXPECT_EQ(Pixel(tex.get(), 300, 19), 0u);
}

}  // namespace
}  // namespace gfx
