// The slider: clamping, orientation, the thumb's drag with its messages, page clicks on the
// rail, a single Init and the rail's drawing.
#include "core/ui/slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gfx/texture.h"
#include "core/ui/image.h"
#include "core/ui/widget_test_fixture.h"

namespace {

using uitest::WidgetTest;

// Builds sliders from Lua style tables inside the dialog that the base fixture provides. Messages
// that reach the script are logged in ws->received as "type:name", so "9:s" is a value change of
// the slider named s.
class SliderTest : public WidgetTest {
 protected:
  // A horizontal slider at (20, 30) of the dialog, 200 wide: (120, 130) on the screen. Its
  // thumb is 12 x 12, the rail pieces 10 wide.
  TSlider* MakeSlider(const std::string& keys = "") {
    // The extra keys are pasted in as further Lua fields, for example "value = 0.5".
    return Make<TSlider>("{name = 's', x = 20, y = 30, w = 200, h = 20, railtop = " + Img("rail_top.png") +
                         ", railmid = " + Img("rail_mid.png") + ", railbot = " + Img("rail_bot.png") +
                         ", sliderimage = " + Img("thumb.png") + ", sliderrollimage = " + Img("thumb_over.png") +
                         (keys.empty() ? "" : ", " + keys) + "}");
  }
  // Compares texture objects, not widths, and gives 1 or 0. A test must fill over_ first; while it
  // is null, a thumb with an image never matches.
  int ThumbTextureWidthIsOver(TSlider* s) { return s->GetThumb()->GetTexture() == over_ ? 1 : 0; }
  std::shared_ptr<TTexture> over_;
};

TEST_F(SliderTest, TheValueIsClampedAndPlacesTheThumb) {
  TSlider* s = MakeSlider();
  // The thumb's 12 beats the rail's 10, and the result replaces the 20 asked for in the style.
  EXPECT_EQ(s->GetThickness(), 12);
  EXPECT_EQ(s->GetHeight(), 12);
  // The expected x is the travel of 200 - 12 = 188 times the stored value, so 0.25 gives 47.
  struct Case {
    float set, stored;
    int x;
  } cases[] = {{1.5f, 1, 188}, {-1, 0, 0}, {0.5f, 0.5f, 94}, {0.25f, 0.25f, 47}};
  for (const Case& c : cases) {
    s->SetValue(c.set);
    EXPECT_FLOAT_EQ(s->GetValue(), c.stored);
    EXPECT_EQ(s->GetThumb()->GetRect().left, c.x) << c.set;
  }
  // Each change went to the parent (the dialog, then the script).
  EXPECT_EQ(ws->received, std::vector<std::string>(4, "9:s"));
  // A silent change leaves the log at four entries, none of which came from the initial value set
  // in Init.
  s->SetValue(0.7f, true);
  EXPECT_EQ(ws->received.size(), 4u);
}

// The first two cases leave the choice to the shape; the other two set "hslider" against it and
// must win.
TEST_F(SliderTest, OrientationFollowsTheStyle) {
  struct Case {
    const char* keys;
    bool horizontal;
  } cases[] = {
      {"w = 200, h = 20", true},
      {"w = 20, h = 200", false},
      {"w = 200, h = 20, hslider = false", false},
      {"w = 20, h = 200, hslider = true", true},
  };
  for (const Case& c : cases) {
    TSlider* s = Make<TSlider>(std::string("{") + c.keys + ", sliderimage = " + Img("thumb.png") + "}");
    EXPECT_EQ(s->IsHorizontal(), c.horizontal) << c.keys;
  }
  // In a vertical slider "yoffset" moves the thumb along x: the width becomes 3 + 12 = 15, and at
  // value 1 the top is 200 - 12 = 188.
  TSlider* v = Make<TSlider>("{w = 20, h = 200, yoffset = 3, value = 1, sliderimage = " + Img("thumb.png") + "}");
  EXPECT_EQ(v->GetWidth(), 15);
  EXPECT_EQ(v->GetThumb()->GetRect().left, 3);
  EXPECT_EQ(v->GetThumb()->GetRect().top, 188);
}

TEST_F(SliderTest, ARailClickPagesWithoutMovingTheThumb) {
  TSlider* s = MakeSlider("value = 0.5");
  Mouse(kEventLButtonDown, 130, 135);  // before the thumb (94..106)
  // On the slider this is x = 180, past the thumb's end at 106, so it pages down (12) where the
  // first press paged up (11).
  Mouse(kEventLButtonDown, 300, 135);
  EXPECT_EQ(ws->received, (std::vector<std::string>{"11:s", "12:s"}));
  EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
  EXPECT_FALSE(s->IsDragging());
}

// Screen x minus 120 is the position on the slider: 125 is 5, on the thumb at 0 to 12, and 220 is
// 100, half of 200. 500 gives 380 / 200 = 1.9, which is clamped to 1.
TEST_F(SliderTest, DraggingTheThumbClampsAndReportsEachMove) {
  TSlider* s = MakeSlider();
  // Relies on a second request for the same name returning the same texture object, since the
  // check compares pointers.
  over_ = TTexture::GetWithFlags("::img/thumb_over.png", 0);
  Mouse(kEventMouseMove, 125, 135);
  EXPECT_EQ(ThumbTextureWidthIsOver(s), 1);
  Mouse(kEventLButtonDown, 125, 135);
  EXPECT_TRUE(s->IsDragging());
  Mouse(kEventMouseMove, 220, 135);
  EXPECT_FLOAT_EQ(s->GetValue(), 0.5f);
  Mouse(kEventMouseMove, 500, 135);  // past the end, off the slider
  EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
  // Still reported although the value stays 1, so the three drag moves give three "9:s". The hover
  // move before the press gives none.
  Mouse(kEventMouseMove, 600, 180);
  EXPECT_FLOAT_EQ(s->GetValue(), 1.0f);
  EXPECT_EQ(ThumbTextureWidthIsOver(s), 1);
  // A release off the slider has to end the drag, restore the normal thumb and give up the
  // capture, with "10:s" as the last message.
  Mouse(kEventLButtonUp, 600, 180);
  EXPECT_FALSE(s->IsDragging());
  EXPECT_EQ(ThumbTextureWidthIsOver(s), 0);
  EXPECT_TRUE(wm->GetCaptures().empty());
  EXPECT_EQ(ws->received, (std::vector<std::string>{"9:s", "9:s", "9:s", "10:s"}));
}

TEST_F(SliderTest, ASecondInitChangesNothing) {
  TSlider* s = MakeSlider("value = 0.25");
  // If these settings were applied, the slider would turn vertical, jump to 0.9 and lose its thumb
  // image, so each check below would fail.
  TWindowStyle again(Table("{w = 20, h = 300, value = 0.9, sliderimage = ''}"));
  s->Init(again);
  EXPECT_TRUE(s->IsHorizontal());
  EXPECT_FLOAT_EQ(s->GetValue(), 0.25f);
  EXPECT_TRUE(s->GetThumb()->HasTexture());
  // Without a thumb the slider takes no presses.
  TSlider* bare = Make<TSlider>("{w = 100, h = 10}");
  EXPECT_FALSE(bare->OnMouseDown(TPoint{5, 5}));
}

// Checks the box around each piece's vertices, so the test does not depend on the order in which
// the corners are sent.
TEST_F(SliderTest, TheRailIsThreePiecesEndToEnd) {
  TSlider* s = MakeSlider();
  s->SetRailAlpha(0.5f);
  s->Draw();
  ASSERT_EQ(front.triangles.size(), 3u);
  // Along x: the top cap 0..6, the middle 6..194, the bottom cap 194..200; across, centred:
  // (12 - 10) / 2 = 1 to 11.
  const float starts[] = {0, 6, 194}, ends[] = {6, 194, 200};
  for (int i = 0; i < 3; ++i) {
    const std::vector<TLitVertex>& q = front.triangles[static_cast<size_t>(i)];
    // Each piece is two triangles of three vertices, with no sharing between them.
    ASSERT_EQ(q.size(), 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const TLitVertex& v : q) {
      minX = std::min(minX, v.x);
      maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y);
      maxY = std::max(maxY, v.y);
      // 0.5 * 255 = 127.5 is cut to 127, or 0x7F, above a white colour.
      EXPECT_EQ(v.diffuse, 0x7FFFFFFFu);
      EXPECT_FLOAT_EQ(v.z, 0.1f);
    }
    EXPECT_FLOAT_EQ(minX, starts[i]);
    EXPECT_FLOAT_EQ(maxX, ends[i]);
    EXPECT_FLOAT_EQ(minY, 1);
    EXPECT_FLOAT_EQ(maxY, 11);
  }
  EXPECT_EQ(ws->FindWindowType("Slider"), &TSlider::Create);
}

}  // namespace
