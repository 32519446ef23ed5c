// Pixel tests of the renderer on the GL device (software renderer), and the cursor blending
// on memory surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "core/gfx/device/renderer.h"
#include "core/app/gl_test_fixture.h"
#include "core/gfx/renderfront.h"
#include "core/app/test_platform.h"
#include "core/gfx/texture.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/memory_surface.h"
#include "platform/platform.h"

namespace {

using tbtest::PixelAt;

// Compares red, green and blue and ignores alpha. The slack of 3 steps covers rounding in the
// blend and in the conversion to the surface's format.
void ExpectColour(uint32_t got, int r, int g, int b, const char* what) {
  EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), r, 3) << what;
  EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), g, 3) << what;
  EXPECT_NEAR(static_cast<int>(got & 0xFF), b, 3) << what;
}

// Builds an untransformed rectangle, its corners running clockwise from the top left, with the
// whole texture mapped onto it. The colour is given as one ARGB number and split into the
// fractions that BuildQuadVertices takes.
void Quad(TLitVertex v[4], float l, float t, float r, float b, uint32_t argb) {
  TVec2 c[4] = {TVec2(l, t), TVec2(r, t), TVec2(r, b), TVec2(l, b)};
  TVec2 uv[2] = {TVec2(0, 0), TVec2(1, 1)};
  const float rgb[3] = {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                        (argb & 0xFF) / 255.0f};
  // The small addition keeps alpha from landing one step low when it is turned back into a byte:
  // 0x80 gives 128 / 255 + 0.001, which times 255 is about 128.26 and so 128. At 0xFF the sum
  // exceeds 1, which is harmless because alpha is clamped. Colour wraps instead of being clamped,
  // so it gets no such addition.
  BuildQuadVertices(TVec2(0, 0), v, c, uv, TMat3(), ((argb >> 24) & 0xFF) / 255.0f + 0.001f, rgb);
}

// Gives each body the platform, the renderer and the draw front on a 640 x 480 display. Tests that
// check the screen size or fill the whole frame depend on these numbers.
class GlDisplayTest : public tbtest::GlDisplayFixture {
 protected:
  template <class F>
  void Run(F body) {
    RunWithDisplay(640, 480,
                   [&](TPlatform* p, TRenderer* r) { body(p, r, TRenderFront::Instance()); });
  }
};

// The body draws nothing before asking, so the offset must have been measured while the display
// was set up. The exact pixel edges checked in the viewport test need it to be right.
TEST_F(GlDisplayTest, CalibrationFindsTheOriginalOffset) {
  Run([](TPlatform*, TRenderer* r, TRenderFront*) {
    EXPECT_TRUE(r->IsCalibrated());
    EXPECT_TRUE(r->CalibrationMatched());
    EXPECT_FLOAT_EQ(r->GetPixelOffset(), -0.5f);
  });
}

TEST_F(GlDisplayTest, TheSystemCursorImageIsDrawnIntoFrames) {
  Run([](TPlatform*, TRenderer* r, TRenderFront* f) {
    TDXContext* c = r->GetContext();
    ASSERT_TRUE(c->GetGameImage());  // installed by the first mode set
    // Pins the pointer to a known place, so the result does not depend on where the real mouse is.
    // The source outlives this display and is therefore set back to null at the end.
    SetMousePositionSource([](int* x, int* y) {
      *x = 300;
      *y = 200;
      return true;
    });
    gfx::IDeviceSurface* back = c->GetBackBuffer().get();
    // ColorFill takes a value in the surface's own format, so the ARGB colour is packed first;
    // PixelAt gives it back as 8-bit channels.
    uint32_t bg = gfx::PackArgb(back->Format(), 0xFF123456u);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(f->BeginDraw(false));
      back->ColorFill(nullptr, bg);
      f->EndDraw(true);
    }
    gfx::IDeviceSurface* front = c->GetFrontBuffer().get();
    // The picture itself may differ between desktops, so only the number of changed pixels is
    // checked: more than 20 of the 2500 in a 50 x 50 box around (300, 200).
    int changed = 0;
    for (int y = 190; y < 240; ++y)
      for (int x = 290; x < 340; ++x)
        if ((PixelAt(front, x, y) & 0xFFFFFF) != 0x123456u) ++changed;
    EXPECT_GT(changed, 20);
    EXPECT_EQ(PixelAt(back, 305, 205) & 0xFFFFFF, 0x123456u);  // not left in the scene
    SetMousePositionSource(nullptr);
  });
}

// Checks both sides of every edge. In a viewport starting at (100, 100), a quad from 0 to 16 must
// cover pixels 100 to 115, leaving 99 and 116 black; a shift of half a pixel or more would show at
// one of them.
TEST_F(GlDisplayTest, ViewportAndClipPlaceQuadsOnExactPixels) {
  Run([](TPlatform*, TRenderer* r, TRenderFront* f) {
    gfx::IDeviceSurface* back = r->GetContext()->GetBackBuffer().get();
    ASSERT_TRUE(f->BeginDraw(false));
    back->ColorFill(nullptr, 0);
    ASSERT_TRUE(f->Begin2d());
    // Mode 1 writes the source colour as it is, so the pixels can be compared exactly.
    f->SetBlendMode(1);
    f->SetViewport(TRect(100, 100, 300, 200));
    TLitVertex v[4];
    Quad(v, 0, 0, 16, 16, 0xFFFFFFFF);
    TVertexSet set(v, 4);
    f->DrawVertices(6, set);
    // A clip rectangle inside the viewport does not move vertices.
    f->PushClipRect(TRect(0, 0, 640, 480));
    f->PushClipRect(TRect(150, 100, 300, 200));
    TLitVertex w[4];
    // The coordinates still count from the viewport's corner: 100 + 50 gives 150 and 100 + 40
    // gives 140. Had the clip rectangle moved the origin to its own left edge, the quad would
    // start at 200.
    Quad(w, 50, 40, 66, 56, 0xFF00FF00);
    TVertexSet set2(w, 4);
    f->DrawVertices(6, set2);
    f->PopClipRect();
    f->RestoreViewport();
    f->End2d();
    f->EndDraw(false);
    EXPECT_EQ(PixelAt(back, 99, 100) & 0xFFFFFF, 0u);
    EXPECT_EQ(PixelAt(back, 100, 99) & 0xFFFFFF, 0u);
    EXPECT_EQ(PixelAt(back, 100, 100) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(PixelAt(back, 115, 115) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(PixelAt(back, 116, 115) & 0xFFFFFF, 0u);
    EXPECT_EQ(PixelAt(back, 115, 116) & 0xFFFFFF, 0u);
    // Pixel 149 is outside both the quad and the clip rectangle, whose left edges meet at 150.
    EXPECT_EQ(PixelAt(back, 149, 141) & 0xFFFFFF, 0u);
    EXPECT_EQ(PixelAt(back, 150, 140) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(PixelAt(back, 165, 155) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(PixelAt(back, 166, 155) & 0xFFFFFF, 0u);
  });
}

// Per channel, with source s, background b = 128 and alpha a = 0.5, the rows follow from these
// sums: mode 0 is s * a + b * (1 - a), so red is 127.5 + 64 = 191; mode 1 is s; mode 2 is s * a +
// b, cut off at 255; mode 3 is b * (1 - s), so green is 128 * 0.5 = 64; mode 4 is b * s.
TEST_F(GlDisplayTest, BlendModesOverAKnownBackground) {
  struct Case {
    int mode, r, g, b;
  };
  // Source (255, 128, 0) at alpha 0.5 over grey 128.
  const Case cases[] = {{0, 191, 128, 64}, {1, 255, 128, 0}, {2, 255, 192, 128},
                        {3, 0, 64, 128},   {4, 128, 64, 0}};
  Run([&](TPlatform*, TRenderer* r, TRenderFront* f) {
    gfx::IDeviceSurface* back = r->GetContext()->GetBackBuffer().get();
    ASSERT_TRUE(f->BeginDraw(false));
    back->ColorFill(nullptr, gfx::PackArgb(back->Format(), 0xFF808080u));
    ASSERT_TRUE(f->Begin2d());
    for (const Case& c : cases) {
      f->SetBlendMode(c.mode);
      TLitVertex v[4];
      // The mode number also places the quad. Each is 16 wide in a step of 20, so neighbours never
      // overlap and every blend meets the untouched background. The check reads the middle, for
      // mode 3 at x = 68.
      Quad(v, 20.0f * c.mode, 0, 20.0f * c.mode + 16, 16, 0x80FF8000u);
      TVertexSet set(v, 4);
      f->DrawVertices(6, set);
    }
    f->End2d();
    f->EndDraw(false);
    for (const Case& c : cases) {
      ExpectColour(PixelAt(back, 20 * c.mode + 8, 8), c.r, c.g, c.b,
                   ("mode " + std::to_string(c.mode)).c_str());
    }
  });
}

// Covers two uses of alpha: mode 1 ignores the alpha stored in a texture, and a render target
// opened with mode 4 changes nothing but the alpha of its texture.
TEST_F(GlDisplayTest, OpaqueModeAndAlphaTargets) {
  Run([](TPlatform*, TRenderer* r, TRenderFront* f) {
    gfx::IDeviceSurface* back = r->GetContext()->GetBackBuffer().get();
    // A half-transparent red texture drawn with mode 1 is opaque.
    auto tex = TTexture::CreateBlank(16, 16, TTexture::kAlpha);
    ASSERT_TRUE(tex);
    tex->GetSurface()->ColorFill(nullptr, gfx::PackArgb(tex->GetSurface()->Format(), 0x80FF0000u));
    ASSERT_TRUE(f->BeginDraw(false));
    back->ColorFill(nullptr, gfx::PackArgb(back->Format(), 0xFF00FF00u));
    ASSERT_TRUE(f->Begin2d());
    TDrawSpec spec(TVec2(8, 8));
    spec.mBlendMode = 1;
    tex->Draw(spec);
    TDrawSpec blended(TVec2(48, 8));
    blended.mBlendMode = 0;
    tex->Draw(blended);
    f->End2d();
    f->EndDraw(false);
    ExpectColour(PixelAt(back, 8, 8), 255, 0, 0, "mode 1");
    // Red at alpha 128 over full green: 255 * 128 / 255 = 128 red and 255 * 127 / 255 = 127 green.
    ExpectColour(PixelAt(back, 48, 8), 128, 127, 0, "mode 0");

    // Mode 4: a white-on-black drawing becomes the texture's alpha.
    auto target = TTexture::CreateBlank(64, 64, TTexture::kAlpha | TTexture::kRenderTarget);
    ASSERT_TRUE(target);
    // Starts with alpha 0xFF everywhere, so the 0 expected outside the quad can only come from the
    // copy, and with a colour that shows whether the copy left it alone.
    target->GetSurface()->ColorFill(nullptr, gfx::PackArgb(target->GetSurface()->Format(), 0xFF336699u));
    ASSERT_TRUE(f->BeginRenderTarget(target, 4));
    ASSERT_TRUE(f->Begin2d());
    TLitVertex v[4];
    Quad(v, 8, 8, 24, 24, 0xFFFFFFFF);
    TVertexSet set(v, 4);
    f->DrawVertices(6, set);
    f->End2d();
    f->EndRenderTarget();
    // Read only after EndRenderTarget, which is what carries the drawing over into the texture.
    // (10, 10) is inside the quad from 8 to 24 and (40, 40) outside it.
    uint32_t inside = PixelAt(target->GetSurface(), 10, 10);
    uint32_t outside = PixelAt(target->GetSurface(), 40, 40);
    EXPECT_EQ(inside >> 24, 0xFFu);
    EXPECT_EQ(outside >> 24, 0u);
    EXPECT_EQ(inside & 0xFFFFFF, 0x336699u);  // colour bytes stay
  });
}

TEST_F(GlDisplayTest, FullScreenAndBack) {
  Run([](TPlatform* p, TRenderer* r, TRenderFront* f) {
    const float blue[4] = {0, 0, 1, 1};
    // A texture made before the switches gets a surface on each new device.
    auto tex = TTexture::CreateBlank(16, 16, TTexture::kAlpha);
    ASSERT_TRUE(tex);
    // Goes each way twice, so a switch also has to work on a device that itself came from a
    // switch.
    for (bool full : {true, false, true, false}) {
      EXPECT_TRUE(p->SetFullScreen(full));
      EXPECT_EQ(r->IsFullScreen(), full);
      EXPECT_EQ(p->IsFullScreen(), full);
      ASSERT_TRUE(r->IsDisplayUsable());
      int w = 0, h = 0;
      bool fs = false;
      // The size of the game's screen must stay the same in both modes; only the flag differs.
      r->GetScreenSize(w, h, fs);
      EXPECT_EQ(w, 640);
      EXPECT_EQ(h, 480);
      ASSERT_TRUE(f->BeginDraw(false));
      ASSERT_TRUE(f->Begin2d());
      f->FillRect(TRect(0, 0, 640, 480), blue);
      // The surface is asked for anew in every round, because the one from the round before
      // belonged to a device that is gone. A pointer kept across SetFullScreen would be stale.
      ASSERT_NE(tex->GetSurface(), nullptr);
      EXPECT_EQ(tex->GetSurface()->IsLost(), gfx::Result::Ok);
      const float red[4] = {1, 0, 0, 1};
      // With a texture as the last argument the rectangle is painted into that texture, not into
      // the frame. It is repeated in each round, so the red read below proves that the new surface
      // can be both filled and drawn.
      f->FillRect(TRect(0, 0, 16, 16), red, tex);
      TDrawSpec spec(TVec2(100, 100));
      tex->Draw(spec);
      f->End2d();
      f->EndDraw(true);
      // The front buffer is read because EndDraw(true) has shown the frame. The middle lies well
      // away from the small texture, so it must be plain blue.
      EXPECT_EQ(PixelAt(r->GetContext()->GetFrontBuffer().get(), 320, 240) & 0xFFFFFF, 0x0000FFu);
      EXPECT_EQ(PixelAt(r->GetContext()->GetFrontBuffer().get(), 100, 100) & 0xFFFFFF, 0xFF0000u);
    }
  });
}

// A render target is a block of its own: it opens without BeginDraw, needs Begin2d inside for
// drawing, and leaves no draw block open at the end.
TEST_F(GlDisplayTest, RenderTargetCopiesTheDrawingIntoTheTexture) {
  Run([](TPlatform*, TRenderer*, TRenderFront* f) {
    auto target = TTexture::CreateBlank(32, 32, TTexture::kAlpha | TTexture::kRenderTarget);
    ASSERT_TRUE(target);
    ASSERT_TRUE(f->BeginRenderTarget(target, 0));
    ASSERT_TRUE(f->Begin2d());
    const float black[4] = {0, 0, 0, 1};
    f->FillRect(TRect(0, 0, 32, 32), black);
    TLitVertex v[4];
    // No blend mode is set, so the block must start with alpha blending: 255 * 128 / 255 over
    // black gives 128, where opaque drawing would give 255. The quad covers only the left half,
    // leaving x = 24 black.
    Quad(v, 0, 0, 16, 32, 0x80FF0000u);
    TVertexSet set(v, 4);
    f->DrawVertices(6, set);
    f->End2d();
    f->EndRenderTarget();
    uint32_t drawn = PixelAt(target->GetSurface(), 4, 4);
    ExpectColour(drawn, 128, 0, 0, "half red over black");
    EXPECT_EQ(drawn >> 24, 0xFFu);  // alpha textures come out opaque
    ExpectColour(PixelAt(target->GetSurface(), 24, 4), 0, 0, 0, "black");
    EXPECT_FALSE(f->IsInDrawBlock());
  });
}

// --- Cursor blending on memory surfaces -----------------------------------------------------

TEST(CursorBlendTest, ColourKeyIsTransparentAtEveryDepth) {
  const gfx::PixelFormat formats[] = {gfx::formats::kR5G6B5, gfx::formats::kR8G8B8,
                                      gfx::formats::kA8R8G8B8};
  // Row: key, nearly key (drawn), white.
  const uint32_t image[3] = {0xFFFF00FFu, 0xFFFF01FFu, 0xFFFFFFFFu};
  for (const gfx::PixelFormat& f : formats) {
    gfx::SurfaceDesc d;
    d.width = 3;
    d.height = 1;
    d.format = f;
    gfx::MemorySurface s(d);
    const uint32_t bg = 0x40102030u;
    s.ColorFill(nullptr, gfx::PackArgb(f, bg));
    // The key pixel ends up in no run. The two that follow form a single run starting at x = 1.
    auto runs = BuildCursorRuns(image, 3, 1, 3, f);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].x, 1);
    EXPECT_EQ(runs[0].entries.size(), 2u);
    gfx::LockedRect lr;
    ASSERT_EQ(s.Lock(nullptr, &lr), gfx::Result::Ok);
    BlendCursorRuns(runs, lr.bits, lr.pitch, f, 3, 1);
    int bytes = f.BytesPerPixel();
    uint32_t p0 = gfx::ReadPixel(lr.bits, bytes);
    uint32_t p1 = gfx::UnpackArgb(f, gfx::ReadPixel(lr.bits + bytes, bytes));
    uint32_t p1raw = gfx::ReadPixel(lr.bits + bytes, bytes);
    s.Unlock();
    // The skipped pixel must keep its exact bits. The drawn one gets a slack of 8, about one step
    // of a 5-bit channel.
    EXPECT_EQ(p0, gfx::PackArgb(f, bg)) << f.bits;
    EXPECT_NEAR(static_cast<int>((p1 >> 16) & 0xFF), 255, 8) << f.bits;
    EXPECT_NEAR(static_cast<int>((p1 >> 8) & 0xFF), 0, 8) << f.bits;
    EXPECT_NEAR(static_cast<int>(p1 & 0xFF), 255, 8) << f.bits;
    if (f.bits == 32) {
      EXPECT_EQ(p1raw >> 24, 0x40u);  // the fourth byte stays
    }
  }
}

// The cursor picture is transparent around its shape: each pixel is blended with its alpha, and
// fully transparent pixels make no run.
TEST(CursorBlendTest, PixelsAreBlendedWithTheirAlpha) {
  const gfx::PixelFormat formats[] = {gfx::formats::kR5G6B5, gfx::formats::kR8G8B8,
                                      gfx::formats::kA8R8G8B8};
  // Row: transparent white, half white, opaque white, transparent white.
  const uint32_t image[4] = {0x00FFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu};
  const uint32_t bg = 0xFF204060u;
  struct Want {
    int x;
    int r, g, b;
  };
  // Half white over 0x20 is 255 * 128 / 255 = 128 plus 32 * 127 / 255 = 15, together 143 or 0x8F;
  // the other channels follow in the same way. Opaque white is set at 0xFE, so that with a slack
  // of 1 both 254 and 255 pass.
  const Want wants[] = {{0, 0x20, 0x40, 0x60}, {1, 0x8F, 0x9F, 0xAF}, {2, 0xFE, 0xFE, 0xFE},
                        {3, 0x20, 0x40, 0x60}};
  for (const gfx::PixelFormat& f : formats) {
    SCOPED_TRACE(f.bits);
    gfx::SurfaceDesc d;
    d.width = 4;
    d.height = 1;
    d.format = f;
    gfx::MemorySurface s(d);
    s.ColorFill(nullptr, gfx::PackArgb(f, bg));
    auto runs = BuildCursorRuns(image, 4, 1, 4, f);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].x, 1);
    // Stops here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(runs[0].entries.size(), 2u);
    // The entry keeps what is left of the background: 255 - 128 = 127 for the half pixel and 0 for
    // the opaque one.
    EXPECT_EQ(runs[0].entries[0].inverseAlpha, 255 - 0x80);
    EXPECT_EQ(runs[0].entries[1].inverseAlpha, 0);
    gfx::LockedRect lr;
    ASSERT_EQ(s.Lock(nullptr, &lr), gfx::Result::Ok);
    BlendCursorRuns(runs, lr.bits, lr.pitch, f, 4, 1);
    int bytes = f.BytesPerPixel();
    // 5 and 6 bits a channel, both terms of the sum cut down to them: up to two steps off.
    const int slack = bytes == 2 ? 17 : 1;
    for (const Want& w : wants) {
      uint32_t p = gfx::UnpackArgb(f, gfx::ReadPixel(lr.bits + w.x * bytes, bytes));
      EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), w.r, slack) << "x " << w.x;
      EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), w.g, slack) << "x " << w.x;
      EXPECT_NEAR(static_cast<int>(p & 0xFF), w.b, slack) << "x " << w.x;
    }
    s.Unlock();
  }
}

// The desktop's cursor is scaled as the picture is: 32 x 32 at 1.28 becomes 41 x 41, its
// transparent parts stay transparent and opaque colours keep their colour.
TEST(CursorScaleTest, ScaledImagesKeepTransparencyAndColour) {
  // Left half opaque red, right half transparent (with a colour that must not bleed in).
  std::vector<uint32_t> image(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) image[y * 32 + x] = x < 16 ? 0xFFFF0000u : 0x0000FF00u;
  struct Case {
    double scale;
    int w, h;
  };
  // Sizes are rounded to the nearest pixel: 32 * 1.28 = 40.96 gives 41 and 32 * 1.2 = 38.4 gives
  // 38. The lower limit is one pixel, since 32 * 0.01 = 0.32 would otherwise leave no picture.
  for (const Case& c : {Case{1.0, 32, 32}, Case{1.28, 41, 41}, Case{1.2, 38, 38}, Case{0.96, 31, 31},
                        Case{2.0, 64, 64}, Case{0.01, 1, 1}}) {
    SCOPED_TRACE(c.scale);
    int w = 0, h = 0;
    std::vector<uint32_t> out = ScaleCursorImage(image, 32, 32, c.scale, &w, &h);
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    ASSERT_EQ(out.size(), static_cast<size_t>(w) * h);
    // A picture of one pixel has no separate left and right side to check.
    if (w < 4) continue;
    EXPECT_EQ(out[0], 0xFFFF0000u);                 // opaque red stays
    EXPECT_EQ(out[w - 1] >> 24, 0u);                // transparent stays
    // Where red meets the transparent half: partly covered, and red where it shows at all.
    uint32_t edge = out[(h / 2) * w + w / 2];
    // Colour is checked only where something shows. At scale 1 this pixel is column 16, the first
    // transparent one, and nothing is compared; green in a visible edge would mean that the hidden
    // colour was mixed in without regard to alpha.
    if (edge >> 24) EXPECT_EQ(edge & 0x00FFFFFFu, 0x00FF0000u) << std::hex << edge;
  }
  int w = 0, h = 0;
  // An empty picture gives an empty result and a width of 0, not the one-pixel minimum.
  EXPECT_TRUE(ScaleCursorImage({}, 0, 0, 1.28, &w, &h).empty());
  EXPECT_EQ(w, 0);
}

}  // namespace

// Headless (SDL's offscreen driver keeps a window's first size for its GL surface), the
// presented window is still the whole frame at the game's size, not a cropped part of it.
TEST_F(GlDisplayTest, TheHeadlessWindowShowsTheWholeFrame) {
  // Calls RunWithDisplay directly because Run is fixed at 640 x 480. The marks sit in opposite
  // corners, so a cropped or shifted picture loses at least one of them.
  RunWithDisplay(800, 600, [](TPlatform*, TRenderer* r) {
    TRenderFront* f = TRenderFront::Instance();
    // The cursor is drawn into shown frames and could cover one of the marks.
    r->GetContext()->ShowCursor(false);
    ASSERT_TRUE(f->BeginDraw(false));
    ASSERT_TRUE(f->Begin2d());
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    f->FillRect(TRect(0, 0, 800, 600), grey);
    f->FillRect(TRect(0, 0, 10, 10), red);        // top left
    f->FillRect(TRect(790, 590, 800, 600), blue);  // bottom right
    f->End2d();
    f->EndDraw(true);
    // Reading the window back is particular to the GL device, hence the cast; it gives null if the
    // renderer runs on another kind.
    auto* gl = dynamic_cast<gfx::GlDisplayDevice*>(r->GetDevice());
    ASSERT_NE(gl, nullptr);
    int w = 0, h = 0;
    std::vector<uint32_t> px = gl->ReadPresentedWindow(&w, &h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    ASSERT_EQ(px.size(), 800u * 600u);
    ExpectColour(px[0], 255, 0, 0, "top left");
    // Rows run from the top down, so a pixel is at y * 800 + x; this one is (5, 5) and the next
    // (795, 595).
    ExpectColour(px[5 * 800 + 5], 255, 0, 0, "inside the top-left mark");
    ExpectColour(px[595 * 800 + 795], 0, 0, 255, "bottom right");
    ExpectColour(px[300 * 800 + 400], 127, 127, 127, "middle");
  });
}
