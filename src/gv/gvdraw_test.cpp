// Draw specifications, culling, cropping, bounds and hit tests of visual objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/gfx/texture.h"
#include "src/gv/gv_test_fixture.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvhittest.h"
#include "src/gv/gvtextures.h"

namespace {

// Answers as told and remembers the last point it was asked about.
class ProbeTester : public GVHitTester {
 public:
  bool HitTest(int x, int y, const GVFrame& frame) override {
    (void)frame;
    lastX = x;
    lastY = y;
    ++calls;
    return answer;
  }
  bool Attach(GVObject* object) override { return object != nullptr; }
  str GetTypeName() const override { return "probe"; }
  static int lastX, lastY, calls;
  static bool answer;
};
int ProbeTester::lastX = 0, ProbeTester::lastY = 0, ProbeTester::calls = 0;
bool ProbeTester::answer = true;

class GVDrawTest : public GVTest {
 protected:
  void SetUp() override {
    GVTest::SetUp();
    ProbeTester::answer = true;
    GVHitTesterRegistry::Instance().Register("probe", [] { return new ProbeTester(); });
    // One 20 x 20 frame with its registration point at (5, 4); "left" keeps it as read.
    PutXml("one", R"(<d><main id="one" hit_test="probe"><images><img name="tiles.png"/></images>
        <framelist><frame x="20" y="0" w="20" h="20" regx="5" regy="4" centering="left"/></framelist>
        </main></d>)");
    // A parent and two overlapping children, all 20 x 20 at (0, 0).
    PutXml("stack", R"(<d><main id="stack" hit_test="probe"><images><img name="tiles.png"/></images>
        <framelist><frame w="20" h="20" centering="left"/></framelist>
        <objects>
          <obj id="low" deltaZ="1"><framelist><frame w="20" h="20" centering="left"/></framelist>
            <objects><obj id="grand"><framelist><frame w="20" h="20" centering="left"/></framelist></obj></objects>
          </obj>
          <obj id="high" deltaZ="2"><framelist><frame w="20" h="20" centering="left"/></framelist></obj>
        </objects></main></d>)");
  }
  std::unique_ptr<GVObject> Make(const char* reference) {
    std::unique_ptr<GVObject> o(GVFactory::Instance().CreateObject(reference));
    if (o) manager.Update();
    return o;
  }
  void Move(GVObject* o, float x, float y) {
    o->deltaX = x;
    o->deltaY = y;
    o->dirty = true;
    manager.Update();
  }
  static bool Near(float a, float b) { return std::fabs(a - b) < 1e-4f; }
};

TEST_F(GVDrawTest, DrawSpecFlagsAndFields) {
  std::unique_ptr<GVObject> o = Make("one");
  ASSERT_TRUE(o);
  for (int flip = 0; flip < 4; ++flip) {
    o->flip = flip;
    o->dirty = true;
    manager.Update();
    EXPECT_EQ(o->GetDrawSpec()->mFlags, 12 + 2 * ((flip & 2) ? 1 : 0) + ((flip & 1) ? 1 : 0)) << flip;
  }
  o->flip = 0;
  o->alpha = 0.5f;
  o->SetTint(255, 0, 0, 255);
  o->blend = 0;
  o->descData.blend = GVData::kBlendAdd;  // the blend comes from the description
  o->dirty = true;
  manager.Update();
  const TDrawSpec* s = o->GetDrawSpec();
  EXPECT_EQ(s->mAlpha, 0.5f);
  EXPECT_EQ(s->mBlendMode, GVData::kBlendAdd);
  EXPECT_EQ(s->mTint[0], 1.0f);
  EXPECT_EQ(s->mTint[1], 0.0f);
  EXPECT_EQ(s->mSourceRect, TRect(20, 0, 40, 20));
  EXPECT_EQ(s->mPivot, TVec2(5, 4));
  // Under a horizontal flip the mirrored point: w - rx.
  o->flip = GVData::kFlipH;
  o->dirty = true;
  manager.Update();
  EXPECT_EQ(o->GetDrawSpec()->mPivot, TVec2(15, 4));
}

TEST_F(GVDrawTest, TheMatrixTurnsAndScalesAboutTheCenter) {
  std::unique_ptr<GVObject> o = Make("one");
  o->deltaX = 30;
  o->deltaY = 40;
  o->scaling = 2;
  o->centerX = 10;
  o->centerY = 10;
  o->rotate = 3.14159265f / 2;
  o->dirty = true;
  manager.Update();
  TVec2 c = o->GetDrawSpec()->mMatrix.TransformPoint(TVec2(10, 10));
  EXPECT_TRUE(Near(c.x, 50) && Near(c.y, 60)) << c.x << "," << c.y;  // s * center + delta
  TVec2 p = o->GetDrawSpec()->mMatrix.TransformPoint(TVec2(11, 10));
  EXPECT_TRUE(Near(p.x, 50) && Near(p.y, 62)) << p.x << "," << p.y;  // a quarter turn, twice as far
}

TEST_F(GVDrawTest, CullingByUnrotatedBoundsAndTheViewOffset) {
  std::unique_ptr<GVObject> o = Make("one");
  ASSERT_TRUE(o);
  // Bounds of the frame at (x, y): (x - 5, y - 4) to (x + 15, y + 16).
  struct Case {
    float x, y, rotate;
    bool drawn;
  } cases[] = {
      {85, 200, 0, true},     // right edge on the view's left (100)
      {84, 200, 0, false},    // one unit further
      {305, 200, 0, true},    // left edge on the view's right (300)
      {306, 200, 0, false},
      {200, 84, 0, true},     // bottom edge on the view's top
      {200, 83, 0, false},
      {200, 304, 0, true},    // top edge on the view's bottom
      {200, 305, 0, false},
      {0, 0, 0.5f, true},     // rotated: always handed over
  };
  GVRect view(100, 100, 300, 300);
  for (const Case& c : cases) {
    o->rotate = c.rotate;
    Move(o.get(), c.x, c.y);
    front.Clear();
    o->Draw(view);
    ASSERT_EQ(front.draws.size(), c.drawn ? 1u : 0u) << c.x << "," << c.y;
    if (!c.drawn) continue;
    const TDrawSpec& s = front.draws[0].spec;
    EXPECT_EQ(front.draws[0].texture, o->GetTextures()->TextureAt(0));
    if (c.rotate == 0) {
      EXPECT_EQ(s.mMatrix.m[2][0], c.x - 100);
      EXPECT_EQ(s.mMatrix.m[2][1], c.y - 100);
    }
    // The object's own specification keeps world coordinates.
    EXPECT_EQ(o->GetDrawSpec()->mMatrix.m[2][0], c.x);
  }
  o->rotate = 0;
  Move(o.get(), 200, 200);
  o->visible = false;
  o->dirty = true;
  manager.Update();
  front.Clear();
  o->Draw(view);
  EXPECT_TRUE(front.draws.empty());
}

TEST_F(GVDrawTest, Cropping) {
  std::unique_ptr<GVObject> o = Make("one");
  struct Case {
    int w, h;
    TRect source;
  } cases[] = {
      {-1, -1, TRect(20, 0, 40, 20)},
      {10, 5, TRect(20, 0, 30, 5)},
      {0, 0, TRect(20, 0, 20, 0)},     // an empty source is handed over
      {-1, 5, TRect(20, 0, 40, 20)},   // -1 disables cropping
      {50, 50, TRect(20, 0, 40, 20)},  // larger than the frame: nothing to cut
  };
  Move(o.get(), 50, 50);
  for (const Case& c : cases) {
    o->cropWidth = c.w;
    o->cropHeight = c.h;
    front.Clear();
    o->Draw(GVRect(0, 0, 800, 600));
    ASSERT_EQ(front.draws.size(), 1u) << c.w << "x" << c.h;
    EXPECT_EQ(front.draws[0].spec.mSourceRect, c.source) << c.w << "x" << c.h;
  }
  EXPECT_EQ(o->GetDrawSpec()->mSourceRect, TRect(20, 0, 40, 20));
}

TEST_F(GVDrawTest, FramesOutsideTheTextureListOrTheTextureAreNeverRead) {
  std::unique_ptr<GVObject> o = Make("faults");
  ASSERT_TRUE(o);
  ASSERT_EQ(o->GetTextures()->GetCount(), 1);  // "nosuch.png" dropped
  ASSERT_EQ(o->GetFrames()->GetCount(), 5);
  std::string log = LogText();
  EXPECT_NE(log.find("frame 1 of \"faults\" uses image 3 of 1"), std::string::npos) << log;
  EXPECT_NE(log.find("frame 4 of \"faults\" uses image -1 of 1"), std::string::npos) << log;
  struct Case {
    int frame;
    bool drawn;
    TRect source;
    TVec2 pivot;
  } cases[] = {
      {0, true, TRect(0, 0, 20, 20), TVec2(0, 0)},
      {1, false, TRect(), TVec2()},                      // image 3 of a list of 1
      {2, true, TRect(40, 0, 60, 20), TVec2(2, -2)},     // (40,-5)-(80,25) cut to the 60 x 20 sheet
      {3, false, TRect(), TVec2()},                      // wholly right of the sheet
      {4, false, TRect(), TVec2()},                      // a negative image index
  };
  for (const Case& c : cases) {
    o->SetFrame(c.frame);
    front.Clear();
    o->Draw(GVRect(-1000, -1000, 1000, 1000));
    ASSERT_EQ(front.draws.size(), c.drawn ? 1u : 0u) << c.frame;
    if (!c.drawn) continue;
    EXPECT_EQ(front.draws[0].spec.mSourceRect, c.source) << c.frame;
    EXPECT_EQ(front.draws[0].spec.mPivot, c.pivot) << c.frame;
  }
}

TEST_F(GVDrawTest, Bounds) {
  std::unique_ptr<GVObject> o = Make("one");
  o->scaling = 2;
  Move(o.get(), 100, 50);
  EXPECT_EQ(o->GetBounds(nullptr, false), GVRect(90, 42, 130, 82));  // pivot and size scaled
  // Without frames: the first child's rectangle, widened by all children on request.
  std::unique_ptr<GVObject> g = Make("group");
  ASSERT_TRUE(g);
  GVRect left = g->ChildAt(0)->GetBounds(nullptr, false);
  EXPECT_EQ(left, GVRect(10, 10, 34, 26));
  EXPECT_EQ(g->GetBounds(nullptr, false), left);
  GVRect all = g->GetBounds(nullptr, true);
  EXPECT_EQ(all.left, -4.0f);  // "right" is flipped: its mirrored point (24, 0) lies left of it
  EXPECT_EQ(all.top, 10.0f);
  // The exported flower's frame: (100, 50) less the registration point (16, 16).
  EXPECT_EQ(all.right, 116.0f);
  EXPECT_EQ(all.bottom, 66.0f);
}

TEST_F(GVDrawTest, PointInObjectEdgesFlipsAndScale) {
  std::unique_ptr<GVObject> o = Make("one");
  Move(o.get(), 105, 104);  // the frame covers (100, 100) to (120, 120)
  struct Case {
    float x, y;
    bool inside;
    int px, py;
  } cases[] = {
      {100, 100, true, 0, 0},  {119.5f, 119.5f, true, 19, 19}, {120, 110, false, 0, 0},
      {110, 120, false, 0, 0}, {99.9f, 110, false, 0, 0},      {107.7f, 103.2f, true, 7, 3},
  };
  for (const Case& c : cases) {
    ProbeTester::calls = 0;
    EXPECT_EQ(o->PointInObject(TVec2(c.x, c.y)), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(ProbeTester::calls, c.inside ? 1 : 0);
    if (c.inside) {
      EXPECT_EQ(ProbeTester::lastX * 100 + ProbeTester::lastY, c.px * 100 + c.py) << c.x << "," << c.y;
    }
  }
  // A horizontal flip tests the mirrored pixel. The mirrored point (15, 4) moves the frame:
  // it now covers (90, 100) to (110, 120).
  o->flip = GVData::kFlipH;
  o->dirty = true;
  manager.Update();
  ASSERT_TRUE(o->PointInObject(TVec2(93, 101)));
  EXPECT_EQ(ProbeTester::lastX, 17);  // 20 - 3
  EXPECT_EQ(ProbeTester::lastY, 1);
  o->flip = GVData::kFlipV;
  o->dirty = true;
  manager.Update();
  ASSERT_TRUE(o->PointInObject(TVec2(103, 88)));  // the mirrored y 16: (100, 88) to (120, 108)
  EXPECT_EQ(ProbeTester::lastX, 3);
  EXPECT_EQ(ProbeTester::lastY, 20);  // h - y with y = 0
  o->flip = 0;
  o->scaling = 2;
  o->dirty = true;
  manager.Update();
  ASSERT_TRUE(o->PointInObject(TVec2(96, 96)));  // (95, 96) to (135, 136): pixel (0, 0)
  EXPECT_EQ(ProbeTester::lastX * 100 + ProbeTester::lastY, 0);
  EXPECT_FALSE(o->PointInObject(TVec2(135, 100)));
  // Never hit: invisible, zero scale, no tester.
  o->scaling = 0;
  o->dirty = true;
  manager.Update();
  EXPECT_FALSE(o->PointInObject(TVec2(100, 100)));
  o->scaling = 1;
  o->visible = false;
  o->dirty = true;
  manager.Update();
  EXPECT_FALSE(o->PointInObject(TVec2(105, 104)));
  o->visible = true;
  o->dirty = true;
  manager.Update();
  o->hitTester.reset();
  EXPECT_FALSE(o->PointInObject(TVec2(105, 104)));
}

// A turned (and scaled) picture is tested at the pixel drawn there: the renderer puts pixel q at
// matrix x (q - pivot), so the centre of q maps back to q.
TEST_F(GVDrawTest, PointInObjectFollowsTheRotation) {
  std::unique_ptr<GVObject> o = Make("one");
  Move(o.get(), 105, 104);
  struct Case {
    float rotate, scaling;
  } cases[] = {{0.18f, 1}, {-0.35f, 1}, {3.14159265f / 2, 1}, {2.5f, 1}, {0.6f, 2}};
  for (const Case& c : cases) {
    o->rotate = c.rotate;
    o->scaling = c.scaling;
    o->dirty = true;
    manager.Update();
    const TMat3& m = o->GetDrawSpec()->mMatrix;
    const TVec2 pivot = o->GetDrawSpec()->mPivot;
    for (int qx : {0, 4, 5, 12, 19}) {
      for (int qy : {0, 3, 4, 15, 19}) {
        TVec2 drawn = m.TransformPoint(TVec2(qx + 0.5f, qy + 0.5f) - pivot);
        ASSERT_TRUE(o->PointInObject(drawn)) << c.rotate << " pixel " << qx << "," << qy;
        EXPECT_EQ(ProbeTester::lastX * 100 + ProbeTester::lastY, qx * 100 + qy) << c.rotate << " pixel " << qx << "," << qy;
      }
    }
    // Just outside the picture's edge (turned with it) is not the picture.
    EXPECT_FALSE(o->PointInObject(m.TransformPoint(TVec2(20.5f, 10) - pivot))) << c.rotate;
    EXPECT_FALSE(o->PointInObject(m.TransformPoint(TVec2(10, -0.5f) - pivot))) << c.rotate;
  }
}

TEST_F(GVDrawTest, HitTestDepthAndTopmost) {
  std::unique_ptr<GVObject> s = Make("stack");
  ASSERT_TRUE(s);
  GVObject *low = s->FindChild("low"), *high = s->FindChild("high"), *grand = low->FindChild("grand");
  ASSERT_TRUE(low && high && grand);
  EXPECT_EQ(low->hitTester->GetTypeName(), str("probe"));  // inherited
  TVec2 p(5, 5);
  ProbeTester::answer = true;
  EXPECT_EQ(s->HitTest(p, 0), s.get());
  EXPECT_EQ(s->HitTestTopmost(p, 5), high);  // both children deeper than the parent: the later
  TVec2 offset(-100, -100);
  EXPECT_EQ(s->HitTest(TVec2(105, 105), 0, &offset), s.get());
  // Only the children and the grandchild are hit when the parent is hidden.
  s->visible = false;
  s->dirty = true;
  manager.Update();
  s->visible = true;  // the parent's own effective data stays hidden until the next pass
  EXPECT_EQ(s->HitTest(p, 0), nullptr);
  low->effective.visible = true;
  high->effective.visible = true;
  grand->effective.visible = true;
  EXPECT_EQ(s->HitTest(p, 1), low);
  low->effective.visible = false;
  EXPECT_EQ(s->HitTest(p, 1), high);
  high->effective.visible = false;
  EXPECT_EQ(s->HitTest(p, 1), nullptr);  // depth 1 does not reach the grandchild
  EXPECT_EQ(s->HitTest(p, 2), grand);
  EXPECT_EQ(s->HitTestTopmost(p, 2), grand);
  ProbeTester::answer = false;
  EXPECT_EQ(s->HitTestTopmost(p, 5), nullptr);
}

TEST_F(GVDrawTest, TheManagerDrawsInDepthOrderThroughTheFront) {
  std::unique_ptr<GVObject> s = Make("stack");
  front.Clear();
  manager.Draw();
  ASSERT_EQ(front.draws.size(), 4u);
  EXPECT_EQ(front.begins, 1);
  EXPECT_EQ(front.ends, 1);
  EXPECT_EQ(manager.DrawList().begin()->second, s.get());
  EXPECT_EQ(manager.DrawList().rbegin()->second, s->FindChild("high"));
}

}  // namespace
