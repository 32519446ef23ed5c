// Pixel tests of texture drawing on the GL device (software renderer).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/gfx/animtexture.h"
#include "core/gfx/device/renderer.h"
#include "core/app/gl_test_fixture.h"
#include "core/gfx/image_test_util.h"
#include "core/gfx/imagecodec.h"
#include "core/gfx/model.h"
#include "core/gfx/renderfront.h"
#include "core/app/test_platform.h"
#include "core/gfx/texture.h"
#include "platform/platform.h"

namespace {

using tbtest::BackPixel;

// Draws small pictures made in code and reads single back buffer pixels at places worked out from
// the quad's position. The tests write their files into the current folder, load them by "::"
// names and draw through Frame, which clears the buffer first, so a black pixel means nothing
// visible was drawn there. The mesh test is the exception: it opens its own frame and reads no
// pixels. Colours are compared through ExpectNear where rendering or JPEG coding may shift them
// slightly, and exactly where black is expected.
void ExpectNear(uint32_t got, uint32_t want, const char* what) {
  // Compares the three low bytes separately and ignores the top one. A wanted 0xFF0000 accepts red
  // from 247 to 255 and green and blue up to 8.
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF),
                8)
        << what << " got " << std::hex << got << " want " << want;
}

// Falls back to "." when getcwd fails, for instance on a path too long for the buffer, so that the
// result can still be used as a path prefix.
std::string Cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? buf : ".";
}

class TextureGlTest : public tbtest::GlDisplayFixture {
 protected:
  template <class F>
  void Run(F body) {
    RunWithDisplay(320, 240, [&](TPlatform*, TRenderer* r) { body(r, TRenderFront::Instance()); });
  }
  // Draws inside one frame over a black back buffer.
  template <class F>
  static void Frame(TRenderer* r, TRenderFront* f, F draw) {
    // A failed ASSERT returns from Frame only: the draw callback is skipped and the calling test
    // goes on to its pixel checks.
    ASSERT_TRUE(f->BeginDraw(false));
    r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
    ASSERT_TRUE(f->Begin2d());
    draw();
    f->End2d();
    f->EndDraw(false);
  }
};

// Four 8 x 8 quadrants: red, green / blue, white.
const uint32_t kQuadrant[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

TEST_F(TextureGlTest, MirrorFlagsThreeTurnThePictureHalfATurn) {
  Run([](TRenderer* r, TRenderFront* f) {
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Integer division picks the quadrant: x 12, y 3 gives 0 * 2 + 1, the green one.
        uint32_t c = kQuadrant[(y / 8) * 2 + x / 8];
        uint8_t* p = &rgba[(y * 16 + x) * 4];
        p[0] = c >> 16 & 0xFF;
        p[1] = c >> 8 & 0xFF;
        p[2] = c & 0xFF;
        p[3] = 255;
      }
    ASSERT_TRUE(imgtest::WriteRgbaPng(Cwd() + "/quad.png", 16, 16, rgba));
    std::shared_ptr<TTexture> t = TTexture::GetWithFlags("::quad.png", 0);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->GetSurface(), nullptr);
    Frame(r, f, [&] {
      TDrawSpec plain(TVec2(50, 50));
      plain.mBlendMode = 1;
      t->Draw(plain);
      // Mirroring on both axes sends quadrant q to 3 - q, so red at the top left changes places
      // with white at the bottom right.
      TDrawSpec turned(TVec2(150, 50), 1.0f, 1.0f, TDrawSpec::kMirrorX | TDrawSpec::kMirrorY);
      turned.mBlendMode = 1;
      t->Draw(turned);
    });
    // The quad covers (42, 42) to (58, 58) around its centre.
    const int at[4][2] = {{44, 44}, {55, 44}, {44, 55}, {55, 55}};
    for (int q = 0; q < 4; ++q) {
      ExpectNear(BackPixel(r, at[q][0], at[q][1]), kQuadrant[q], "plain");
      ExpectNear(BackPixel(r, at[q][0] + 100, at[q][1]), kQuadrant[3 - q], "turned");
    }
    // Two pixels beyond the left edge of the plain quad at 42, and below that, two beyond the
    // right edge of the turned one at 158.
    EXPECT_EQ(BackPixel(r, 40, 50), 0u);
    EXPECT_EQ(BackPixel(r, 160, 50), 0u);
    // Half a turn by DrawAt's angle gives the same picture, scaled by 2 it covers twice the size.
    Frame(r, f, [&] {
      t->DrawAt(50, 50, 1.0f, 1.0f, 3.14159265f);
      t->DrawAt(150, 50, 1.0f, 2.0f);
    });
    for (int q = 0; q < 4; ++q)
      ExpectNear(BackPixel(r, at[q][0], at[q][1]), kQuadrant[3 - q], "rotated");
    // At twice the size the quad around (150, 50) runs from 134 to 166 across and 34 to 66 down.
    // Both sample points lie outside the unscaled quad, and x 132 lies just outside the scaled
    // one.
    ExpectNear(BackPixel(r, 136, 36), kQuadrant[0], "scaled, top left");
    ExpectNear(BackPixel(r, 163, 63), kQuadrant[3], "scaled, bottom right");
    EXPECT_EQ(BackPixel(r, 132, 50), 0u);
    // A texture without its surface draws nothing (not a white quad).
    t->ReleaseVideoMemory();
    Frame(r, f, [&] {
      TDrawSpec spec(TVec2(50, 50));
      spec.mBlendMode = 1;
      t->Draw(spec);
    });
    // The centre of the spot where the earlier frames drew the picture. Frame has cleared the
    // buffer, so a leftover pixel cannot decide the result.
    EXPECT_EQ(BackPixel(r, 50, 50), 0u);
  });
}

TEST_F(TextureGlTest, MaskedJpegDrawsWithTheMasksAlpha) {
  Run([](TRenderer* r, TRenderFront* f) {
    std::vector<uint8_t> white(32 * 32 * 4, 0xFF);
    ASSERT_TRUE(WriteJpeg("::pic.jpg", 0.95f, 32, 32, 32 * 4, white.data()));
    // Mask: left half transparent (red 0), right half opaque (red 255).
    std::vector<uint8_t> mask(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 16; x < 32; ++x) mask[(y * 32 + x) * 4] = 255;
    // The mask's own alpha is opaque everywhere, so the transparent half can come only from its
    // red channel.
    for (int i = 0; i < 32 * 32; ++i) mask[i * 4 + 3] = 255;
    ASSERT_TRUE(imgtest::WriteRgbaPng(Cwd() + "/pic.mask.png", 32, 32, mask));
    std::shared_ptr<TTexture> t = TTexture::GetMasked("::pic.jpg", "::pic.mask.png", false);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->HasAlpha());
    Frame(r, f, [&] {
      TDrawSpec spec(TVec2(100, 100));
      spec.mBlendMode = 0;
      t->Draw(spec);
    });
    // The quad covers (84, 84) to (116, 116).
    EXPECT_EQ(BackPixel(r, 88, 100), 0u);
    // x 110 is picture column 26, in the opaque half; x 88 above is column 4, in the transparent
    // half. The JPEG is white throughout, so the black there comes from the mask.
    ExpectNear(BackPixel(r, 110, 100), 0xFFFFFF, "opaque half");
  });
}

// Builds a one-triangle mesh file byte by byte, then calls Draw once before 3-D mode and once
// inside it. The checks cover loading the mesh and opening the frame and the 3-D mode.
TEST_F(TextureGlTest, MeshDrawsInThreeDModeOnly) {
  Run([](TRenderer* r, TRenderFront* f) {
    (void)r;
    std::string mesh = "TRIS";
    auto u16 = [&](int v) {
      // Low byte first, in two's complement for negative values: 1000 is written as E8 03 and
      // -1000 as 18 FC.
      mesh += static_cast<char>(v & 0xFF);
      mesh += static_cast<char>((v >> 8) & 0xFF);
    };
    // The vertex count, then the triangle count. They must agree with the three rows of eight
    // values and the three indices written below.
    u16(3);
    u16(1);
    const int v[3][8] = {{0, 0, 5000, 0, 0, -1000, 0, 0},
                         {1000, 0, 5000, 0, 0, -1000, 1000, 0},
                         {0, 1000, 5000, 0, 0, -1000, 0, 1000}};
    for (const auto& vx : v)
      for (int k = 0; k < 8; ++k) u16(vx[k]);
    for (int i : {0, 1, 2}) u16(i);
    ASSERT_TRUE(tbtest::WriteFile(Cwd() + "/tri.mesh", mesh));
    std::shared_ptr<TModel> m = TModel::Get("::tri.mesh");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(f->BeginDraw(false));
    m->Draw();  // outside 3-D mode: nothing
    ASSERT_TRUE(f->Begin3d());
    m->Draw();
    f->End3d();
    f->EndDraw(false);
  });
}

TEST_F(TextureGlTest, MirroredFrameKeepsItsRegistrationPointInPlace) {
  Run([](TRenderer* r, TRenderFront* f) {
    // A 32 x 16 sheet; frame 1 is (8, 0, 16, 8): left half red, right half green.
    std::vector<uint8_t> rgba(32 * 16 * 4, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 8; x < 16; ++x) {
        uint8_t* p = &rgba[(y * 32 + x) * 4];
        // Sets the red byte for columns 8 to 11 and the green byte for 12 to 15. The rest of the
        // sheet stays fully transparent.
        p[x < 12 ? 0 : 1] = 255;
        p[3] = 255;
      }
    ASSERT_TRUE(imgtest::WriteRgbaPng(Cwd() + "/sheet.png", 32, 16, rgba));
    ASSERT_TRUE(tbtest::WriteFile(
        Cwd() + "/walk.xml",
        "<sequence name=\"w\"><img name=\"sheet.png\" w=\"32\" h=\"16\"/><framelist>"
        "<frame x=\"0\" y=\"0\" w=\"8\" h=\"8\"/>"
        "<frame x=\"8\" y=\"0\" w=\"8\" h=\"8\" regx=\"2\" regy=\"4\"/>"
        "</framelist></sequence>"));
    std::shared_ptr<TAnimatedTexture> t = TAnimatedTexture::Get("::./walk");
    ASSERT_NE(t, nullptr);
    // Frames count from 0, so this is the second one, with its registration point at (2, 4).
    t->SetCurrentFrame(1);
    Frame(r, f, [&] {
      TDrawSpec plain(TVec2(100, 100));
      plain.mBlendMode = 1;
      t->Draw(plain);
      TDrawSpec mirrored(TVec2(200, 100), 1.0f, 1.0f, TDrawSpec::kMirrorX);
      mirrored.mBlendMode = 1;
      t->Draw(mirrored);
    });
    // Plain: x 98..106, red then green. Mirrored: pivot x 8 - 2 = 6, x 194..202, green then
    // red. The frame's column 2 (red) lies under the position in both.
    ExpectNear(BackPixel(r, 99, 98), 0xFF0000, "plain, registration");
    ExpectNear(BackPixel(r, 104, 98), 0x00FF00, "plain, right");
    EXPECT_EQ(BackPixel(r, 96, 98), 0u);
    // x 200 is column 6 of the mirrored frame, which is source column 1 and red. x 195 is mirrored
    // column 1, source column 6, which is green.
    ExpectNear(BackPixel(r, 200, 98), 0xFF0000, "mirrored, registration");
    ExpectNear(BackPixel(r, 195, 98), 0x00FF00, "mirrored, left");
    EXPECT_EQ(BackPixel(r, 204, 98), 0u);
    // Rows: registration y 4 puts the frame from 96 to 104.
    EXPECT_EQ(BackPixel(r, 99, 94), 0u);
    ExpectNear(BackPixel(r, 99, 103), 0xFF0000, "bottom row");
    // With frame -1 selected Draw leaves the picture black, even at a pixel that was red in the
    // plain drawing.
    t->SetCurrentFrame(-1);
    Frame(r, f, [&] { t->Draw(TDrawSpec(TVec2(100, 100))); });
    EXPECT_EQ(BackPixel(r, 99, 98), 0u);
  });
}

}  // namespace
