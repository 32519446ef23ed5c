// The alpha hit tester on sheets drawn by gvsheet: a bare disc, a ring, and dots of alpha
// 255, 80 and 81 (one pixel at (5, 5) of each 10 x 10 cell).
#include "src/gv/gvalphahittest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/gfx/texture.h"
#include "src/gv/gv_test_fixture.h"
#include "src/gv/gvtextures.h"

namespace {

class GVAlphaTest : public GVTest {
 protected:
  void SetUp() override {
    GVTest::SetUp();
    auto put = [this](const char* id, const char* images, const char* frames, const char* test = "alpha") {
      PutXml(id, std::string("<d><main id=\"") + id + "\" hit_test=\"" + test + "\"><images>" + images +
                     "</images><framelist>" + frames + "</framelist></main></d>");
    };
    const char* whole = R"(<frame w="32" h="32" centering="left"/>)";
    put("disc", R"(<img name="disc.png"/>)", whole);
    put("ring", R"(<img name="ring.png"/>)", whole);
    put("dots", R"(<img name="dots.png"/>)",
        R"(<frame w="10" h="10" centering="left"/><frame x="10" w="10" h="10" centering="left"/>
           <frame x="20" w="10" h="10" centering="left"/>)");
    put("mixed", R"(<img name="disc.png"/><img name="ring.png"/>)",
        R"(<frame w="32" h="32" img="0" centering="left"/><frame w="32" h="32" img="1" centering="left"/>
           <frame w="32" h="32" img="0" centering="left"/>)");
    put("outside", R"(<img name="dots.png"/>)",
        R"(<frame x="-5" y="-5" w="12" h="12" centering="left"/>
           <frame x="20" w="16777216" h="16777216" centering="left"/>)");
    put("none", R"(<img name="disc.png"/>)", whole, "none");
  }
  std::unique_ptr<GVObject> Make(const char* reference) {
    std::unique_ptr<GVObject> o(GVFactory::Instance().CreateObject(reference));
    if (o) manager.Update();
    return o;
  }
  static GVAlphaHitTester* Tester(GVObject* o) { return dynamic_cast<GVAlphaHitTester*>(o->hitTester.get()); }
  static const GVFrame& Frame(GVObject* o, int i) { return *o->GetFrames()->GetItem(i); }
};

TEST_F(GVAlphaTest, DiscAndRingThroughTheObject) {
  std::unique_ptr<GVObject> disc = Make("disc"), ring = Make("ring");
  ASSERT_TRUE(disc && ring);
  ASSERT_TRUE(Tester(disc.get()));
  EXPECT_EQ(disc->hitTester->GetTypeName(), "alpha");
  struct Case {
    GVObject* object;
    float x, y;
    bool hit;
    const char* what;
  } cases[] = {
      {disc.get(), 16, 16, true, "disc centre"},       {disc.get(), 1, 1, false, "disc corner"},
      {disc.get(), 30.5f, 1, false, "disc far corner"}, {disc.get(), 16, 2, true, "disc top"},
      {ring.get(), 16, 16, true, "ring hole"},          {ring.get(), 1, 1, false, "ring corner"},
      {ring.get(), 16, 3, true, "ring band"},           {ring.get(), 32, 16, false, "right edge"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.object->PointInObject(TVec2(c.x, c.y)), c.hit) << c.what;
}

TEST_F(GVAlphaTest, ThresholdAndSpanWidening) {
  std::unique_ptr<GVObject> dots = Make("dots");
  ASSERT_TRUE(dots);
  GVAlphaHitTester* t = Tester(dots.get());
  ASSERT_TRUE(t);
  // Alpha 255: row 5 spans (4, 5) (one pixel wider on the left only); column 5 spans (4, 6).
  const GVAlphaHitTester::Mask* m = t->GetMask(0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Row(5).first, 4);
  EXPECT_EQ(m->Row(5).last, 5);
  EXPECT_EQ(m->Column(5).first, 4);
  EXPECT_EQ(m->Column(5).last, 6);
  EXPECT_EQ(m->Row(4).first, -1);
  EXPECT_EQ(m->Column(4).first, -1);
  EXPECT_TRUE(t->HitTest(5, 5, Frame(dots.get(), 0)));
  EXPECT_FALSE(t->HitTest(4, 5, Frame(dots.get(), 0)));  // column 4 has no opaque pixel
  EXPECT_FALSE(t->HitTest(6, 5, Frame(dots.get(), 0)));
  EXPECT_FALSE(t->HitTest(5, 6, Frame(dots.get(), 0)));  // row 6 has none either
  // Alpha 80 is transparent, 81 opaque.
  EXPECT_EQ(t->GetMask(1)->Row(5).first, -1);
  EXPECT_FALSE(t->HitTest(5, 5, Frame(dots.get(), 1)));
  EXPECT_TRUE(t->HitTest(5, 5, Frame(dots.get(), 2)));
  // Outside the frame's rectangle.
  for (auto p : {std::pair<int, int>{-1, 5}, {5, -1}, {10, 5}, {5, 10}})
    EXPECT_FALSE(t->HitTest(p.first, p.second, Frame(dots.get(), 0))) << p.first << "," << p.second;
}

TEST_F(GVAlphaTest, FramesOfTwoTexturesAndTheLockReleased) {
  std::unique_ptr<GVObject> mixed = Make("mixed");
  ASSERT_TRUE(mixed);
  GVAlphaHitTester* t = Tester(mixed.get());
  ASSERT_TRUE(t);
  // Frames 0 and 2 are the disc, frame 1 the ring: the centre is a hit on all three (the
  // ring's hole lies inside its spans), the corner on none.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(t->HitTest(16, 16, Frame(mixed.get(), i))) << i;
    EXPECT_FALSE(t->HitTest(1, 1, Frame(mixed.get(), i))) << i;
  }
  EXPECT_EQ(t->GetMask(1)->Row(16).first, t->GetMask(0)->Row(16).first);
  // The pass order built frame 2 (the last) before frame 1: both textures must be unlocked
  // again, or the next tester on them reads no pixels.
  for (int i = 0; i < 2; ++i) {
    TTexture* texture = mixed->GetTextures()->TextureAt(i);
    ASSERT_TRUE(texture);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    EXPECT_TRUE(texture->Lock(&pixels, &pitch)) << "texture " << i << " left locked";
    texture->Unlock();
  }
  std::unique_ptr<GVObject> disc = Make("disc");
  ASSERT_TRUE(disc);
  EXPECT_TRUE(disc->PointInObject(TVec2(16, 16)));
}

TEST_F(GVAlphaTest, FramesReachingPastTheTexture) {
  std::unique_ptr<GVObject> o = Make("outside");
  ASSERT_TRUE(o);
  GVAlphaHitTester* t = Tester(o.get());
  ASSERT_TRUE(t);
  // Frame 0 starts 5 pixels before the sheet: the dot at (5, 5) of the sheet is (10, 10) here.
  EXPECT_TRUE(t->HitTest(10, 10, Frame(o.get(), 0)));
  EXPECT_FALSE(t->HitTest(2, 2, Frame(o.get(), 0)));
  // A frame far larger than any sheet keeps spans for the part on the sheet only.
  const GVAlphaHitTester::Mask* huge = t->GetMask(1);
  ASSERT_TRUE(huge);
  EXPECT_LE(huge->rows.size(), 10u);
  EXPECT_LE(huge->columns.size(), 10u);
  EXPECT_TRUE(t->HitTest(5, 5, Frame(o.get(), 1)));
  EXPECT_FALSE(t->HitTest(5000, 5000, Frame(o.get(), 1)));
}

TEST_F(GVAlphaTest, NoFramesNoObjectNoneAndSharing) {
  GVAlphaHitTester t;
  EXPECT_FALSE(t.Attach(nullptr));
  GVObject bare;  // no frames
  EXPECT_TRUE(t.Attach(&bare));
  GVFrame frame;
  EXPECT_FALSE(t.HitTest(0, 0, frame));

  std::unique_ptr<GVObject> none = Make("none");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->hitTester);
  EXPECT_FALSE(none->PointInObject(TVec2(16, 16)));

  // Copies share the prototype's tester and its masks.
  std::unique_ptr<GVObject> a = Make("disc"), b = Make("disc");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->hitTester.get(), b->hitTester.get());
  EXPECT_EQ(a->hitTester.get(), GVFactory::Instance().GetPrototype("disc")->hitTester.get());
}

}  // namespace
