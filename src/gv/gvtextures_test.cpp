// Texture lists, frame lists and registration points.
#include "src/gv/gvtextures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/gfx/texture.h"
#include "src/gv/gv_test_fixture.h"

namespace {

// Root points into doc, so a Doc has to stay alive in a named variable while its nodes are used.
struct Doc {
  explicit Doc(const char* text) { doc.LoadFromString(text); }
  TXmlNode* Root() { return doc.Child(0); }
  TXmlNode doc;
};

using GVTexturesTest = GVTest;

// The nearest path wins: that of the image, then that of the list, then the folder given to the
// constructor. An empty path attribute counts as absent, as the last case shows.
TEST_F(GVTexturesTest, TexturePathRules) {
  // The same picture is stored under two folders because an item whose texture does not load is
  // dropped, and the name could then not be checked.
  Put("anim/beds/tree.png", ReadEngineFile("::anim/tiles.png"));
  Put("anim/x/tree.png", ReadEngineFile("::anim/tiles.png"));
  struct Case {
    const char* images;
    const char* name;  // the full file name of the first texture
  } cases[] = {
      {R"(<images path="::anim/beds/"><img name="tree.png"/></images>)", "::anim/beds/tree.png"},
      {R"(<images path="::anim/beds/"><img name="tree.png" path="::anim/x/"/></images>)", "::anim/x/tree.png"},
      {R"(<images><img name="tiles.png"/></images>)", "::anim/tiles.png"},  // the factory's prefix
      {R"(<images path=""><img name="tiles.png" path=""/></images>)", "::anim/tiles.png"},
  };
  for (const Case& c : cases) {
    Doc d(c.images);
    GVTextures list("::anim/");
    ASSERT_TRUE(list.Load(d.Root(), nullptr)) << c.images;
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetItem(0)->name, str(c.name));
    EXPECT_NE(list.TextureAt(0), nullptr);
    // The key of an item is its full file name, not the name attribute.
    EXPECT_EQ(list.Find(c.name), 0);
  }
}

// Only the first and the last child survive. The second names no existing file, the third has no
// name, and the fourth has another tag. The survivors name the same file and so share one texture.
TEST_F(GVTexturesTest, TextureItemsThatFailAreDroppedAndDuplicatesKept) {
  Doc d(R"(<images>
      <img name="tiles.png" centering="center" min_reg="3,4"/>
      <img name="nosuch.png"/>
      <img path="::anim/"/>
      <other name="arrow.png"/>
      <img name="tiles.png" centering="middle" min_reg="3"/>
    </images>)");
  GVTextures list("::anim/");
  ASSERT_TRUE(list.Load(d.Root(), nullptr));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetItem(0)->centering, kCenterCenter);
  EXPECT_EQ(list.GetItem(0)->minRegX, 3);
  EXPECT_EQ(list.GetItem(0)->minRegY, 4);
  EXPECT_EQ(list.GetItem(1)->centering, kCenterNone);  // not in the table
  // A min_reg of "3" has no comma, so neither half is taken and both stay unset.
  EXPECT_EQ(list.GetItem(1)->minRegX, GVTexture::kUnset);
  EXPECT_EQ(list.GetItem(1)->minRegY, GVTexture::kUnset);
  EXPECT_EQ(list.Find("::anim/tiles.png"), 0);  // the index keeps the first
  EXPECT_EQ(list.GetItem(0)->texture, list.GetItem(1)->texture);
  EXPECT_EQ(list.TextureAt(0)->GetWidth(), 60);
  EXPECT_EQ(list.TextureAt(5), nullptr);
  EXPECT_EQ(list.TextureAt(-1), nullptr);
  EXPECT_NE(LogText().find("texture ::anim/nosuch.png not loaded"), std::string::npos);
  // An "images" without a texture fails.
  Doc none(R"(<images><img name="nosuch.png"/></images>)");
  GVTextures empty("::anim/");
  // A list that ends up without items reports failure, just as a missing element does.
  EXPECT_FALSE(empty.Load(none.Root(), nullptr));
  EXPECT_FALSE(empty.Load(nullptr, nullptr));
}

// The second frame has a position but no size and is dropped, so the four elements give three
// frames, and item 2 is the fourth element.
TEST_F(GVTexturesTest, FramesReadTheirRectanglesAndDropEmptyOnes) {
  Doc d(R"(<framelist>
      <frame x="10" y="20" w="30" h="40" img="1" regx="12.7" regy="-3.9" centering="old"/>
      <frame x="5" y="5"/>
      <frame w="0" h="5"/>
      <frame x="a" w="7" h="b"/>
    </framelist>)");
  GVFrames frames;
  ASSERT_TRUE(frames.Load(d.Root(), nullptr));
  ASSERT_EQ(frames.GetCount(), 3);
  GVFrame* f = frames.GetItem(0);
  EXPECT_EQ(f->left, 10);
  EXPECT_EQ(f->top, 20);
  EXPECT_EQ(f->right, 40);
  EXPECT_EQ(f->bottom, 60);
  EXPECT_EQ(f->textureIndex, 1);
  EXPECT_EQ(frames.GetItem(1)->bottom, 5);  // width 0, height 5 loads
  EXPECT_EQ(frames.GetItem(2)->right, 7);   // "a" and "b" read as 0
  // The index counts the frames that were kept, not the elements of the description.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frames.GetItem(i)->index, i);
  // Loading again appends.
  ASSERT_TRUE(frames.Load(d.Root(), nullptr));
  EXPECT_EQ(frames.GetCount(), 6);
  Doc none(R"(<framelist><frame x="3" y="4"/></framelist>)");
  GVFrames empty;
  EXPECT_FALSE(empty.Load(none.Root(), nullptr));
}

// The edges are clamped before they are added: y and h both become 1 << 24, so the bottom is 1 <<
// 25 and the height is still 1 << 24. The "nan" of the second frame enters the common least point
// as 0, so it does not spread to the first frame.
TEST(GVFrameTest, HostileNumbersStayInRange) {
  Doc d(R"(<framelist centering="old">
      <frame x="-2000000000" w="2100000000" y="2000000000" h="2000000000" regx="1e30" regy="-1e30"/>
      <frame w="5" h="5" regx="nan"/>
    </framelist>)");
  GVFrames frames;
  ASSERT_TRUE(frames.Load(d.Root(), nullptr));
  GVFrame* f = frames.GetItem(0);
  EXPECT_EQ(f->left, -(1 << 24));
  EXPECT_EQ(f->Width(), 1 << 24);
  EXPECT_EQ(f->Height(), 1 << 24);
  TVec2 r = f->GetRegPoint(3);
  // A NaN is unequal to itself, so each comparison fails exactly when the coordinate is one.
  EXPECT_TRUE(r.x == r.x && r.y == r.y);
  EXPECT_EQ(GVTruncate(1e30f), 2147483647);
  EXPECT_EQ(GVTruncate(-1e30f), -2147483647 - 1);
  EXPECT_EQ(GVTruncate(std::nanf("")), 0);
  EXPECT_EQ(GVTruncate(-2.7f), -2);
}

// Truncation goes toward zero, so -3.9 gives -3 and not -4. Each flip bit selects its own axis:
// bit 1 swaps in the mirrored x and bit 2 the mirrored y.
TEST(GVFrameTest, RegPointTruncatesAndFollowsTheFlips) {
  GVFrame f;
  f.regX = 12.7f;
  f.regY = -3.9f;
  f.mirroredX = 5.5f;
  f.mirroredY = 6.5f;
  EXPECT_EQ(f.GetRegPoint(0), TVec2(12, -3));
  EXPECT_EQ(f.GetRegPoint(1), TVec2(5, -3));
  EXPECT_EQ(f.GetRegPoint(2), TVec2(12, 6));
  EXPECT_EQ(f.GetRegPoint(3), TVec2(5, 6));
  // Flip 1 stores the x in the mirrored value but the y in the plain one, since the vertical bit
  // is not set.
  f.SetRegPoint(1, 1, 2);
  EXPECT_EQ(f.mirroredX, 1.0f);
  EXPECT_EQ(f.regY, 2.0f);
  GVFrame copy;
  ASSERT_TRUE(f.CopyTo(&copy));
  EXPECT_EQ(copy.mirroredX, 1.0f);
  EXPECT_EQ(copy.centering, kCenterNone);
  EXPECT_EQ(GetCenteringName(kCenterDeltaLeft), str("delta_left"));
  EXPECT_EQ(GetCenteringName(kCenterNone), str(""));
  EXPECT_EQ(GetCenteringByName(""), kCenterNone);
}

// Registration points of two frames (10, 5) in 20 x 30 and (4, 8) in 10 x 20, under each mode.
TEST(GVRegCalcTest, Modes) {
  // The least point takes its x from the second frame and its y from the first. In the old mode
  // the second frame then gets (4 - 4, 8 - 5) = (0, 3), and mirrored (10 - 4 - 4, 20 - 8 - 5) =
  // (2, 7).
  struct Case {
    const char* centering;  // of the frame list
    float reg0[2], mirrored0[2], reg1[2], mirrored1[2];
  } cases[] = {
      {"old", {6, 0}, {6, 20}, {0, 3}, {2, 7}},            // minus the least point (4, 5)
      {"delta_left", {6, 0}, {6, 20}, {0, 3}, {2, 7}},     // no texture list: as "old"
      {"left", {10, 5}, {10, 25}, {4, 8}, {6, 12}},        // as read
      {"center", {10, 5}, {10, 25}, {4, 8}, {6, 12}},
      {"", {6, 0}, {6, 20}, {0, 3}, {2, 7}},               // nothing to inherit: "old"
  };
  for (const Case& c : cases) {
    std::string xml = std::string("<framelist centering=\"") + c.centering +
                      "\"><frame w=\"20\" h=\"30\" regx=\"10\" regy=\"5\"/>"
                      "<frame w=\"10\" h=\"20\" regx=\"4\" regy=\"8\"/></framelist>";
    Doc d(xml.c_str());
    GVFrames frames;
    ASSERT_TRUE(frames.Load(d.Root(), nullptr));
    GVFrame* f0 = frames.GetItem(0);
    GVFrame* f1 = frames.GetItem(1);
    EXPECT_EQ(TVec2(f0->regX, f0->regY), TVec2(c.reg0[0], c.reg0[1])) << c.centering;
    EXPECT_EQ(TVec2(f0->mirroredX, f0->mirroredY), TVec2(c.mirrored0[0], c.mirrored0[1])) << c.centering;
    EXPECT_EQ(TVec2(f1->regX, f1->regY), TVec2(c.reg1[0], c.reg1[1])) << c.centering;
    EXPECT_EQ(TVec2(f1->mirroredX, f1->mirroredY), TVec2(c.mirrored1[0], c.mirrored1[1])) << c.centering;
  }
}

// The first frame keeps its own mode but still counts for the least point (3, 4). The second has
// nothing to inherit and gets the old mode: (5 - 3, 6 - 4) = (2, 2).
TEST(GVRegCalcTest, FrameModesComeFromTheFrameTheListOrTheTexture) {
  Doc d(R"(<framelist><frame w="10" h="20" regx="3" regy="4" centering="left"/>
                      <frame w="10" h="20" regx="5" regy="6"/></framelist>)");
  GVFrames frames;
  ASSERT_TRUE(frames.Load(d.Root(), nullptr));
  EXPECT_EQ(frames.GetItem(0)->centering, kCenterLeft);
  EXPECT_EQ(TVec2(frames.GetItem(0)->mirroredX, frames.GetItem(0)->mirroredY), TVec2(7, 16));
  EXPECT_EQ(frames.GetItem(1)->centering, kCenterOld);
  EXPECT_EQ(TVec2(frames.GetItem(1)->regX, frames.GetItem(1)->regY), TVec2(2, 2));
}

// The least point is (4, 5). The first frame has no img attribute and so uses texture 0, whose
// mode it inherits.
TEST_F(GVTexturesTest, DeltaLeftAndTextureCenteringWithAnOwnerObject) {
  PutXml("reg", R"(<d><main id="reg">
      <images><img name="tiles.png" centering="delta_left"/></images>
      <framelist>
        <frame w="20" h="20" regx="10" regy="5"/>
        <frame w="20" h="20" regx="4" regy="8" img="7"/>
      </framelist></main></d>)");
  // Loading through the factory gives the frames an object as owner, and only then can GVRegCalc
  // reach a texture list. The tests that pass a null owner never get that far.
  GVObject* p = GVFactory::Instance().GetPrototype("reg");
  ASSERT_NE(p, nullptr);
  GVFrame* f0 = p->GetFrames()->GetItem(0);
  GVFrame* f1 = p->GetFrames()->GetItem(1);
  EXPECT_EQ(f0->centering, kCenterDeltaLeft);  // from its texture
  EXPECT_EQ(TVec2(f0->regX, f0->regY), TVec2(6, 0));
  EXPECT_EQ(TVec2(f0->mirroredX, f0->mirroredY), TVec2(14, 20));  // w - rx + mx, h - ry + my
  // The second frame's image is not in the list: no texture centering, and "old" values.
  EXPECT_EQ(f1->centering, kCenterOld);
  // The old mode subtracts the least point: 20 - 4 - 4 = 12 and 20 - 8 - 5 = 7.
  EXPECT_EQ(TVec2(f1->mirroredX, f1->mirroredY), TVec2(12, 7));
}

}  // namespace
