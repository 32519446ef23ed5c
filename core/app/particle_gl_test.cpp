// Pixel test of a sample particle effect on the GL device (software renderer): a fixed seed
// and a fixed number of steps give the same picture as our reference image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/gfx/animtexture.h"
#include "core/gfx/device/renderer.h"
#include "core/app/gl_test_fixture.h"
#include "core/gfx/texturedata.h"
#include "core/particles/luaparticlesystem.h"
#include "core/gfx/renderfront.h"
#include "core/base/settings.h"
#include "core/app/test_platform.h"
#include "platform/platform.h"

namespace {

constexpr int kW = 320, kH = 240;

// Copies the bytes unchanged in binary mode. The target folder must already exist, since an output
// stream does not create folders.
void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

class ParticleGlTest : public tbtest::GlDisplayFixture {
 protected:
  void SetUp() override {
    GlDisplayFixture::SetUp();
    wd_ = tbtest::MakeTempDir("particles");
    std::string dir = wd_ + "/assets/particles";
    // Written first so that the particle folder exists before CopyFile opens its targets there.
    tbtest::WriteFile(dir + "/.keep", "");
    for (const char* f : {"fountain.lua", "sparkle.lua", "petals.lua", "glow.png", "spark.png",
                          "petal.png", "petal.xml"})
      CopyFile(std::string(TB_PARTICLE_ASSETS) + "/" + f, dir + "/" + f);
  }

  // Runs the effect for steps updates of 16 ms and draws it at (160, 200) over black.
  std::vector<uint8_t> Render(const char* script, int steps, int* particles) {
    std::vector<uint8_t> rgb;
    // A failed ASSERT inside the lambda leaves only the lambda. The picture then stays empty, and
    // the callers notice it through their checks on size, particle count or lit pixels.
    tbtest::RunInPlatform("-wd=" + wd_, [&](TPlatform* p) {
      p->SetDisplay(kW, kH, false);
      TRenderer* r = GetDisplayRenderer();
      ASSERT_NE(r, nullptr);
      TRenderFront* f = TRenderFront::Instance();
      TLuaParticleSystem system;
      // Seeded before the script loads, so random numbers drawn during loading are repeatable as
      // well as those drawn in the updates.
      SeedParticleRandom(2026);
      ASSERT_TRUE(system.LoadScript(script));
      ASSERT_TRUE(static_cast<T2dParticleRenderer*>(system.GetRenderer())->GetTexture());
      // Fixed steps keep the picture independent of the machine's speed: 60 steps are 960 ms of
      // effect time and 120 steps are 1920 ms.
      for (int i = 0; i < steps; ++i) system.Update(16);
      *particles = system.GetParticleCount();
      ASSERT_TRUE(f->BeginDraw(false));
      // Clears to black, so that any light in the picture comes from the effect and the lit-pixel
      // counts mean something.
      r->GetContext()->GetBackBuffer()->ColorFill(nullptr, 0);
      ASSERT_TRUE(f->Begin2d());
      system.DrawAt(TVec3(160, 200, 0));
      f->End2d();
      f->EndDraw(false);
      rgb = tbtest::BackBufferRgb(r, kW, kH);
    });
    return rgb;
  }

  std::string wd_;
};

TEST_F(ParticleGlTest, FountainMatchesTheReference) {
  int count = 0;
  std::vector<uint8_t> got = Render("assets/particles/fountain.lua", 60, &count);
  // Three bytes a pixel, 230400 in all. This must hold before the loop below indexes the picture.
  ASSERT_EQ(got.size(), static_cast<size_t>(kW * kH * 3));
  EXPECT_GT(count, 50);
  std::string ref = std::string(TB_PARTICLE_REFERENCE) + "/fountain.png";
  std::vector<uint8_t> want;
  // When the picture has just been written as the new reference there is nothing to compare it
  // with, so the test is skipped rather than passed.
  if (tbtest::RewriteReference("TB_WRITE_PARTICLE_REFERENCE", ref, kW, kH, got, &want)) GTEST_SKIP() << "reference written";
  ASSERT_EQ(want.size(), got.size()) << ref;
  int off = 0, lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* e = &want[static_cast<size_t>((y * kW + x) * 3)];
      const uint8_t* g = &got[static_cast<size_t>((y * kW + x) * 3)];
      // A pixel differs by its worst channel: (100, 50, 20) against (110, 65, 20) gives 15, which
      // is over the tolerance of 12.
      int d = std::max({std::abs(e[0] - g[0]), std::abs(e[1] - g[1]), std::abs(e[2] - g[2])});
      if (d > 12) ++off;
      // The sum of the channels must pass 60, so a dark grey of (20, 20, 20) still counts as
      // unlit.
      if (g[0] + g[1] + g[2] > 60) ++lit;
    }
  EXPECT_GT(lit, 500) << "the effect is visible";
  // 76800 / 500 is 153 in whole numbers, so at most 152 pixels may differ.
  EXPECT_LT(off, kW * kH / 500) << "pixels differing from the reference";
}

// These samples have no reference picture; the test asks only that particles are alive and that
// some pixels are lit.
TEST_F(ParticleGlTest, OtherSamplesLoadAndDraw) {
  for (const char* s : {"assets/particles/sparkle.lua", "assets/particles/petals.lua"}) {
    int count = 0;
    std::vector<uint8_t> got = Render(s, 120, &count);
    EXPECT_GT(count, 5) << s;
    int lit = 0;
    // The comparison is worked out before the addition, so each pixel adds 1 when its channel sum
    // is over 60 and 0 otherwise.
    for (size_t i = 0; i + 2 < got.size(); i += 3) lit += got[i] + got[i + 1] + got[i + 2] > 60;
    EXPECT_GT(lit, 50) << s;
  }
}

TEST_F(ParticleGlTest, AnimatedFramesPickTheirPartOfTheSheet) {
  tbtest::RunInPlatform("-wd=" + wd_, [&](TPlatform* p) {
    p->SetDisplay(kW, kH, false);
    TLuaParticleSystem system;
    ASSERT_TRUE(system.LoadScript("assets/particles/petals.lua"));
    auto* r = static_cast<T2dParticleRenderer*>(system.GetRenderer());
    auto anim = AssetCast<TAnimatedTexture>(r->GetTexture());
    ASSERT_TRUE(anim);
    ASSERT_EQ(anim->GetFrameCount(), 4);
    system.CreateParticles(1);
    ASSERT_EQ(system.GetParticleCount(), 1);
    // The values of the one live particle. Writing to them directly lets the test choose a frame
    // without running the script's updates.
    float* q = system.GetCollection()->live.Front()->block;
    const TTextureData* d = anim->GetData();
    ASSERT_NE(d, nullptr);
    // Texture coordinates are fractions of the surface size, so the expected values divide by it.
    const float sw = static_cast<float>(d->surfaceWidth), sh = static_cast<float>(d->surfaceHeight);
    struct Case {
      float frame;
      // Frames are 16 pixels wide and lie side by side. Frame 1.5 is cut to 1 and spans 16 to 32;
      // frame 3 spans 48 to 64. The sheet has frames 0 to 3, so 4 and -1 get zero coordinates.
      float u0, u1, v1;
    } cases[] = {{1.5f, 16 / sw, 32 / sw, 16 / sh}, {3, 48 / sw, 64 / sw, 16 / sh},
                 {4, 0, 0, 0}, {-1, 0, 0, 0}};
    r->EnsureBuffers(1);
    for (const Case& c : cases) {
      q[9] = c.frame;
      ASSERT_EQ(r->FillVertices(TVec3(0, 0, 0), 1, system.GetCollection()->live), 1);
      const TLitVertex* v = T2dParticleRenderer::SharedVertices();
      EXPECT_FLOAT_EQ(v[0].tu, c.u0) << c.frame;
      EXPECT_FLOAT_EQ(v[1].tu, c.u1) << c.frame;
      EXPECT_FLOAT_EQ(v[0].tv, 0) << c.frame;
      EXPECT_FLOAT_EQ(v[3].tv, c.v1) << c.frame;
    }
    // Sized by the frame itself: an unknown frame collapses the quad to its centre.
    SetSetting("animatedparticles", "1");
    // With the centre at 10 and a scale of 2, the 16-pixel frame reaches 16 pixels each way from
    // 9.5, so the left edge is at -6.5 and the bottom at 25.5. Frame 7 does not exist, so both
    // stay at 9.5.
    q[0] = q[1] = 10;
    q[4] = 2;
    for (float frame : {1.0f, 7.0f}) {
      q[9] = frame;
      r->FillVertices(TVec3(0, 0, 0), 1, system.GetCollection()->live);
      const TLitVertex* v = T2dParticleRenderer::SharedVertices();
      float half = frame == 1 ? 16 : 0;  // 16 x 16 frame at scale 2
      EXPECT_FLOAT_EQ(v[0].x, 9.5f - half) << frame;
      EXPECT_FLOAT_EQ(v[3].y, 9.5f + half) << frame;
    }
    SetSetting("animatedparticles", "");
  });
}

}  // namespace
