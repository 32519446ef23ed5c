// Text objects on the fake display: what reaches the sprite, when the text is rendered again,
// the anchor, the rendered texture and its quad, and the shadow pass (a recording rasteriser
// keeps the passes' origins and fill colours).
#include "src/gv/gvtextobject.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/gfx/textraster.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/texture.h"
#include "src/gv/gv_test_fixture.h"

namespace {

// Begin opens a pass with the colour known so far, and the first RenderCached of the pass replaces
// it with the latest one. A colour may therefore be set before or after Begin, while changes after
// the first shape are not recorded. Finish re-arms this for the next pass.
class PassRecorder : public TTextRasteriser {
 public:
  struct Pass {
    float x, y;
    bool toTarget;
    TColor fill;
    float alpha;
  };
  void SetLayerColor(int layer, const TColor& colour, float a) override {
    // Colours of other layers are dropped, since they would overwrite the one kept as the pass's
    // fill.
    if (layer != 1) return;
    fill_ = colour;
    alpha_ = a;
  }
  void Begin(float x, float y, const std::shared_ptr<TTexture>& target) override {
    passes.push_back({x, y, target != nullptr, fill_, alpha_});
  }
  void RenderCached(const uint8_t*, size_t, uint32_t, int, int) override {
    // The colour of the pass is the one set before its first shape.
    if (!passes.empty() && !shaped_) {
      passes.back().fill = fill_;
      passes.back().alpha = alpha_;
    }
    shaped_ = true;
  }
  void Finish() override { shaped_ = false; }
  std::vector<Pass> passes;

 private:
  TColor fill_;
  float alpha_ = 0;
  bool shaped_ = false;
};

// The text code is handed a pointer to rec, which dies with the test object. TearDown therefore
// takes the pointer back first, and only then lets the base fixture clean up.
class GVTextObjectTest : public GVTest {
 protected:
  void SetUp() override {
    GVTest::SetUp();
    SetTextRasteriserForTesting(&rec);
  }
  void TearDown() override {
    SetTextRasteriserForTesting(nullptr);
    GVTest::TearDown();
  }
  // The anchor is handed on as a pointer, so callers keep the TVec2 in a variable that lives
  // through SetTextParams.
  static GVTextParams Style(int w, int h, const TVec2* anchor = nullptr) {
    GVTextParams p;
    p.boxWidth = w;
    p.boxHeight = h;
    p.anchor = anchor;
    return p;
  }
  PassRecorder rec;
};

TEST_F(GVTextObjectTest, TheSameTextIsNotRenderedAgain) {
  GVTextObject t;
  t.SetTextParams(Style(60, 20));
  EXPECT_EQ(t.GetRenderCount(), 0);  // an empty text renders nothing
  EXPECT_EQ(t.GetRendered(), nullptr);
  t.SetText("42");
  ASSERT_NE(t.GetRendered(), nullptr);
  // The address is kept to show that setting an equal text leaves the same texture in place, not
  // merely the same count.
  TTexture* first = t.GetRendered().get();
  EXPECT_EQ(t.GetRenderCount(), 1);
  t.SetText("42");
  EXPECT_EQ(t.GetRenderCount(), 1);
  EXPECT_EQ(t.GetRendered().get(), first);
  t.SetText("43");
  EXPECT_EQ(t.GetRenderCount(), 2);
  t.SetText("");
  EXPECT_EQ(t.GetRendered(), nullptr);
}

// Each colour component becomes two hex digits, so red (1, 0, 0) gives "ff0000" with its zeros
// padded, and the alpha does not appear. The markup reaches only the sprite: GetText still returns
// the bare text.
TEST_F(GVTextObjectTest, TheOutlineMarkupHasTwoDigitsPerComponentAndAQuotedSize) {
  GVTextObject t;
  t.SetText("first");  // no sprite yet: made from the bare text
  ASSERT_NE(t.GetSprite(), nullptr);
  EXPECT_EQ(std::string(t.GetSprite()->GetText().CStr()), "first");

  GVTextObject o;
  GVTextParams p = Style(80, 20);
  p.outlineColor = TColor(1, 0, 0, 1);
  p.outlineSize = 2;
  o.SetTextParams(p);
  o.SetText("Rose");
  EXPECT_EQ(std::string(o.GetSprite()->GetText().CStr()),
            "<outline color=\"ff0000\" size=\"2\">Rose</outline>");
  EXPECT_EQ(std::string(o.GetText().CStr()), "Rose");

  GVShadowTextObject s;  // the shadow kind has no outline
  s.SetTextParams(p);
  s.SetText("Rose");
  EXPECT_EQ(std::string(s.GetSprite()->GetText().CStr()), "Rose");
}

// The first change touches only the two outline fields and the count holds. The font size then
// adds exactly one render, which shows that the same call does render when another field differs.
TEST_F(GVTextObjectTest, AChangeOfTheOutlineAloneIsNotTakenUp) {
  GVTextObject t;
  GVTextParams p = Style(60, 20);
  t.SetTextParams(p);
  t.SetText("x");
  int renders = t.GetRenderCount();
  p.outlineSize = 3;
  p.outlineColor = TColor(0, 0, 1, 1);
  t.SetTextParams(p);
  EXPECT_EQ(t.GetRenderCount(), renders);
  p.fontSize = 20;
  t.SetTextParams(p);
  EXPECT_EQ(t.GetRenderCount(), renders + 1);
}

// An anchor component of 80000 gives half the box in whole pixels: 101 wide gives 50, not 50.5,
// and 30 high gives 15. The axes are independent, so {80000, 4} gives (50, 4). Smaller values are
// used as they are.
TEST_F(GVTextObjectTest, AnAnchorOfHalfTheBoxCentersTheObject) {
  struct Case {
    TVec2 anchor;
    float cx, cy;
  } cases[] = {{{80000, 80000}, 50, 15}, {{80000, 4}, 50, 4}, {{7, 80000}, 7, 15}, {{3, 2}, 3, 2}};
  for (const Case& c : cases) {
    GVTextObject t;
    t.SetTextParams(Style(101, 30, &c.anchor));
    EXPECT_EQ(t.centerX, c.cx);
    EXPECT_EQ(t.centerY, c.cy);
    t.SetText("abc");  // the text keeps the anchor's center
    EXPECT_EQ(t.centerX, c.cx);
    EXPECT_EQ(t.centerY, c.cy);
  }
}

// The texture is 41 wide for a box of 40, yet the pivot stays at half the box, (20, 8), and the
// bounds stay 40 by 16. The extra column is part of the source rectangle only.
TEST_F(GVTextObjectTest, TheTextIsOneQuadOfABoxOneWiderWithTheCenterAsPivot) {
  GVTextObject t;
  TVec2 anchor(80000, 80000);
  GVTextParams p = Style(40, 16, &anchor);
  p.rotation = 0.5f;
  t.SetTextParams(p);
  EXPECT_FLOAT_EQ(t.rotate, 0.5f);
  // This style no longer carries the rotation of 0.5. A turned quad would not have the 40 by 16
  // bounds expected below.
  t.SetTextParams(Style(40, 16, &anchor));
  t.SetText("Hi");
  ASSERT_NE(t.GetRendered(), nullptr);
  EXPECT_EQ(t.GetRendered()->GetWidth(), 41);
  EXPECT_EQ(t.GetRendered()->GetHeight(), 16);
  ASSERT_FALSE(rec.passes.empty());
  EXPECT_TRUE(rec.passes.back().toTarget);
  t.deltaX = 100;
  t.deltaY = 50;
  // The position fields are written directly, so the test marks the object dirty itself and runs
  // both updates before drawing.
  t.dirty = true;
  t.UpdateVisual();
  t.UpdateMatrix();
  // Cleared so that the single draw counted below can only come from the Draw call.
  front.Clear();
  t.Draw(GVRect(10, 0, 300, 300));
  ASSERT_EQ(front.draws.size(), 1u);
  const TDrawSpec& d = front.draws[0].spec;
  EXPECT_EQ(front.draws[0].texture, t.GetRendered().get());
  EXPECT_EQ(d.mSourceRect, TRect(0, 0, 41, 16));
  EXPECT_FLOAT_EQ(d.mPivot.x, 20);
  EXPECT_FLOAT_EQ(d.mPivot.y, 8);
  EXPECT_EQ(d.mFlags, TDrawSpec::kSourceRect | TDrawSpec::kPivot);
  GVRect b = t.GetBounds(nullptr, false);
  EXPECT_FLOAT_EQ(b.right - b.left, 40);
  EXPECT_FLOAT_EQ(b.bottom - b.top, 16);
  t.visible = false;
  t.dirty = true;
  t.UpdateVisual();
  front.Clear();
  t.Draw(GVRect(0, 0, 300, 300));
  EXPECT_TRUE(front.draws.empty());
}

TEST_F(GVTextObjectTest, TheShadowIsDrawnFirstOffsetInItsColourAtHalfAlpha) {
  GVShadowTextObject s;
  GVShadowTextParams p;
  p.boxWidth = 60;
  p.boxHeight = 20;
  p.color = TColor(1, 1, 0, 1);
  s.SetShadowTextParams(p);
  s.SetText("ab");
  ASSERT_FALSE(rec.passes.empty());
  size_t plain = rec.passes.size();  // offset 0: like a plain object, one pass
  // Only what SetShadowOffset causes is recorded from here: changing the offset renders again
  // without a new SetText.
  rec.passes.clear();
  s.SetShadowOffset(3);
  ASSERT_EQ(rec.passes.size(), plain * 2);
  const PassRecorder::Pass& shadow = rec.passes[0];
  // The passes of the shadow come first and are as many as those of the plain text, so index plain
  // is the first pass of the main text.
  const PassRecorder::Pass& main = rec.passes[plain];
  EXPECT_EQ(shadow.fill, TColor(0.1f, 0.25f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(shadow.alpha, 0.5f);
  // The difference of the origins is compared, which keeps the test independent of where the text
  // sits in its box.
  EXPECT_FLOAT_EQ(shadow.x - main.x, 3);
  EXPECT_FLOAT_EQ(shadow.y - main.y, 3);
  EXPECT_EQ(main.fill, TColor(1, 1, 0, 1));
  EXPECT_FLOAT_EQ(main.alpha, 1.0f);
  EXPECT_EQ(s.GetSprite()->GetColor(), TColor(1, 1, 0, 1));  // the colour is given back
}

}  // namespace

namespace {

// A texture that is not null does not mean that there is something to draw. Without render targets
// no pass is begun and no draw spec exists, so callers have to look at the spec.
TEST_F(GVTextObjectTest, WithoutRenderTargetsTheTextStaysUndrawn) {
  front.renderTargets = false;
  GVTextObject t;
  t.SetTextParams(Style(30, 10));
  t.SetText("no");
  EXPECT_NE(t.GetRendered(), nullptr);  // the blank texture is there
  EXPECT_TRUE(rec.passes.empty());
  EXPECT_EQ(t.GetDrawSpec(), nullptr);
}

}  // namespace
