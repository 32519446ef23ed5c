// The particle collection and the 2-D quad renderer's geometry.
#include "core/particles/particlecollection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/base/settings.h"
#include "core/gfx/texture.h"

namespace {

// A texture of a given size with no image behind it.
class SizedTexture : public TTexture {
 public:
  // Width and height are what SetTexture reads to size the quad, so these two overrides are enough
  // for the geometry tests.
  SizedTexture(int w, int h) : w_(w), h_(h) {}
  int GetWidth() const override { return w_; }
  int GetHeight() const override { return h_; }

 private:
  int w_, h_;
};

// A collection of n particles with the renderer's defaults.
struct Particles {
  // live must not exceed capacity, since Spawn would return null and the copy would write through
  // it. defaults must hold ten floats, the block size used here.
  explicit Particles(int capacity, int live, const float* defaults) {
    c.SetCapacity(capacity, 10, nullptr);
    for (int i = 0; i < live; ++i) {
      TParticleNode* n = c.Spawn();
      std::memcpy(n->block, defaults, 10 * sizeof(float));
    }
  }
  TParticleCollection c;
};

TEST(ParticleCollection, FreeBlocksComeLastFirst) {
  TParticleCollection c;
  c.SetCapacity(3, 10, nullptr);
  EXPECT_EQ(c.stride, 40);
  EXPECT_FALSE(c.external);
  TParticleNode* a = c.free.PopFront();
  TParticleNode* b = c.free.PopFront();
  // The blocks lie at offsets 0, 10 and 20 and were pushed in that order, so the one at 20 comes
  // out first.
  EXPECT_EQ(a->block, c.buffer + 20);
  EXPECT_EQ(b->block, c.buffer + 10);
  // Putting b back before a restores the original order, with a in front again.
  c.free.PushFront(b);
  c.free.PushFront(a);
  // Spawned particles enter the live list at the front; killed ones go back to the free front.
  TParticleNode* first = c.Spawn();
  TParticleNode* second = c.Spawn();
  EXPECT_EQ(c.live.Front(), second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(c.GetLiveCount(), 2);
  // first is at the tail of the live list here, so this covers unlinking a node that has a
  // predecessor.
  c.Kill(first);
  EXPECT_EQ(c.free.Front(), first);
  EXPECT_EQ(c.GetLiveCount(), 1);
  float external[30];
  // Switching to the caller's array frees the owned one and rebuilds the nodes, so a, b, first and
  // second must not be used from here on.
  c.SetCapacity(3, 10, external);
  EXPECT_TRUE(c.external);
  EXPECT_EQ(c.GetLiveCount(), 0);
  EXPECT_EQ(c.free.Size(), 3);
  c.Reset();
  EXPECT_EQ(c.buffer, nullptr);
  EXPECT_EQ(c.capacity, 0);
}

class ParticleRendererTest : public ::testing::Test {
 protected:
  // Renderers read this setting when constructed, so it is cleared to keep one test from changing
  // the layout used in the next.
  void TearDown() override { SetSetting("brokenindexedverts", ""); }
};

TEST_F(ParticleRendererTest, CornersOfAnUprightQuad) {
  T2dParticleRenderer r;
  r.SetTexture(std::make_shared<SizedTexture>(32, 16));
  EXPECT_EQ(r.GetQuadSize().x, 32);
  Particles p(1, 1, r.GetDefaults());
  // FillVertices is called directly in this test, so the room that Draw would normally make has to
  // be made by hand.
  r.EnsureBuffers(1);
  ASSERT_EQ(r.FillVertices(TVec3(100, 50, 0), 1.0f, p.c.live), 1);
  const TLitVertex* v = T2dParticleRenderer::SharedVertices();
  // The centre is (100 - 0.5, 50 - 0.5) = (99.5, 49.5). Half of 32 either side gives x = 83.5 and
  // 115.5, and half of 16 gives y = 41.5 and 57.5.
  const float want[4][2] = {{83.5f, 41.5f}, {115.5f, 41.5f}, {83.5f, 57.5f}, {115.5f, 57.5f}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
    EXPECT_EQ(v[i].tu, uv[i][0]);
    EXPECT_EQ(v[i].tv, uv[i][1]);
    EXPECT_EQ(v[i].reserved, 0.5f);
    EXPECT_EQ(v[i].specular, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
  }
}

TEST_F(ParticleRendererTest, UpRightTurnsTheQuadAQuarter) {
  T2dParticleRenderer r;
  r.SetTexture(std::make_shared<SizedTexture>(32, 16));
  Particles p(1, 1, r.GetDefaults());
  float* q = p.c.live.Front()->block;
  // Up now points along +x, so the texture's height of 16 spreads along x and its width of 32
  // along y.
  q[2] = 1;
  q[3] = 0;
  r.EnsureBuffers(1);
  r.FillVertices(TVec3(100, 50, 0), 1.0f, p.c.live);
  const TLitVertex* v = T2dParticleRenderer::SharedVertices();
  // C = (99.5, 49.5); corner (-0.5, -0.5) -> (C.x + 0.5 S.y, C.y - 0.5 S.x).
  EXPECT_FLOAT_EQ(v[0].x, 99.5f + 8);
  EXPECT_FLOAT_EQ(v[0].y, 49.5f - 16);
}

TEST_F(ParticleRendererTest, DrawAlphaScalesTheAlphaByte) {
  T2dParticleRenderer r;
  Particles p(2, 2, r.GetDefaults());
  // The front node is the last one spawned and is written first, so its changes show in vertices 0
  // to 3 and the untouched particle fills 4 to 7.
  float* q = p.c.live.Front()->block;
  q[5] = 1.5f;  // out of range colours clamp instead of spilling into other channels
  q[6] = 0;
  q[7] = -1;
  r.EnsureBuffers(2);
  ASSERT_EQ(r.FillVertices(TVec3(0, 0, 0.25f), 0.5f, p.c.live), 2);
  const TLitVertex* v = T2dParticleRenderer::SharedVertices();
  // Alpha is 255 * 0.5 = 127.5, cut to 127 or 7F. Red 1.5 clamps to FF, and blue -1 clamps to 00.
  EXPECT_EQ(v[0].diffuse, 0x7FFF0000u);
  EXPECT_EQ(v[4].diffuse, 0x7FFFFFFFu);
  EXPECT_EQ(v[4].z, 0.25f);
}

TEST_F(ParticleRendererTest, VertexCountsIndexedAndNot) {
  {
    // The inner scope destroys this renderer before the non-indexed one is created, so the release
    // of the shared arrays can be checked in between.
    T2dParticleRenderer r;
    EXPECT_FALSE(r.IsNonIndexed());
    Particles p(100, 3, r.GetDefaults());
    TVec3 o(0, 0, 0);
    r.Draw(&o, 1, p.c.live, 100);
    // Room is made for twice the capacity: 200 quads of 4 vertices and 6 indices each.
    EXPECT_EQ(T2dParticleRenderer::SharedVertexCapacity(), 800);
    EXPECT_EQ(T2dParticleRenderer::SharedIndexCount(), 1200);
    EXPECT_EQ(T2dParticleRenderer::LastDrawCalls(), 1);
    // Only the three live particles count, at 4 vertices each, not the capacity of 100.
    EXPECT_EQ(T2dParticleRenderer::LastDrawVertices(), 12);
    const TLitVertex* before = T2dParticleRenderer::SharedVertices();
    r.Draw(&o, 1, p.c.live, 100);
    // An unchanged address shows that a second draw of the same size reuses the array.
    EXPECT_EQ(T2dParticleRenderer::SharedVertices(), before);
    const uint16_t* idx = T2dParticleRenderer::SharedIndices();
    const uint16_t want[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(idx[i], want[i]);
  }
  EXPECT_EQ(T2dParticleRenderer::SharedVertexCapacity(), 0) << "freed with the last renderer";
  SetSetting("brokenindexedverts", "1");
  T2dParticleRenderer r;
  EXPECT_TRUE(r.IsNonIndexed());
  Particles p(10, 3, r.GetDefaults());
  TVec3 o(10, 10, 0);
  r.Draw(&o, 1, p.c.live, 10);
  EXPECT_EQ(T2dParticleRenderer::SharedIndices(), nullptr);
  // Twice the 10 particles at 6 vertices each makes 120, and the three live ones submit 18.
  EXPECT_EQ(T2dParticleRenderer::SharedVertexCapacity(), 120);
  EXPECT_EQ(T2dParticleRenderer::LastDrawVertices(), 18);
  const TLitVertex* v = T2dParticleRenderer::SharedVertices();
  // Corners 0, 1, 2, 1, 3, 2.
  EXPECT_EQ(v[3].x, v[1].x);
  EXPECT_EQ(v[3].y, v[1].y);
  EXPECT_EQ(v[5].tu, 0);
  EXPECT_EQ(v[5].tv, 1);
  EXPECT_EQ(v[4].tu, 1);
  EXPECT_EQ(v[4].tv, 1);
}

TEST_F(ParticleRendererTest, BatchesSplitPastTheIndexLimit) {
  T2dParticleRenderer r;
  // Ten quads more than one batch can hold, which forces a second draw call of 10 quads.
  const int n = T2dParticleRenderer::kMaxIndexedQuads + 10;
  Particles p(n, n, r.GetDefaults());
  TVec3 o(0, 0, 0);
  r.Draw(&o, 1, p.c.live, n);
  EXPECT_EQ(T2dParticleRenderer::LastDrawCalls(), 2);
  EXPECT_EQ(T2dParticleRenderer::LastDrawVertices(), 4 * n);
  // The index array stops at one full batch although twice n quads of vertices were allocated,
  // because both batches use the same indices.
  EXPECT_EQ(T2dParticleRenderer::SharedIndexCount(), 6 * T2dParticleRenderer::kMaxIndexedQuads);
}

TEST_F(ParticleRendererTest, OptionsDefaultsAndAttributes) {
  T2dParticleRenderer r;
  // The fraction shows that the option is cut to an integer, not rounded: 3.7 gives 3.
  float three = 3.7f;
  r.SetOption("blendmode", &three);
  EXPECT_EQ(r.GetBlendMode(), 3);
  float one = 1;
  r.SetOption("other", &one);
  EXPECT_EQ(r.GetBlendMode(), 3);
  ASSERT_EQ(r.GetDefaultCount(), 10);
  // In block order: position 0, 0; up 0, -1; scale 1; opaque white; frame 0.
  const float want[10] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.GetDefaults()[i], want[i]);
  str s;
  r.GetAttributeScript(&s);
  EXPECT_STREQ(s.CStr(),
               "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = "
               "Allocate(4);\npFrame = Allocate(1);\n");
  // No texture was set before, so the quad size is still its initial 1 by 1.
  r.SetTexture(nullptr);
  EXPECT_EQ(r.GetQuadSize().x, 1);
}

}  // namespace
