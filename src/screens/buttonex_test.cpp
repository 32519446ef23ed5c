/*
 * Checks the button on a small picture whose first pixel has a known grey. The fixture paints that
 * picture, saves it under a name that layouts can load and keeps the texture itself for the test
 * that builds its button by hand. Most cases build a button from Lua, switch it through SetEnabled
 * or its script global, and then compare the textures and alphas held by the child windows with
 * those the button reports.
 */
#include "src/screens/buttonex.h"

#include <memory>
#include <string>

#include "core/gfx/texture.h"
#include "core/ui/image.h"
#include "core/ui/text.h"
#include "core/ui/windowstyle.h"
#include "src/gv/gv_control_fixture.h"

namespace {

constexpr uint32_t kWarm = 0x80C86433u;  // alpha 128, R 200, G 100, B 51

class ButtonExTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    GVControlTest::SetUp();
    // The layouts below name this type, so it has to be registered before Make runs one.
    ws->RegisterWindowType("GButtonEx", &GButtonEx::Create);
    // A 4 x 2 picture: the warm pixel first, the rest opaque blue.
    std::shared_ptr<TTexture> t = TTexture::CreateBlank(4, 2, TTexture::kAlpha);
    ASSERT_TRUE(t);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(t->Lock(&pixels, &pitch));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) pixels[y * pitch + x] = 0xFF0000FFu;
    }
    pixels[0] = kWarm;
    t->Unlock();
    // The layouts load the picture by this name, so they get a texture that went through a file,
    // unlike face.
    ASSERT_TRUE(t->Save("::face.png", 1.0f));
    face = t;
  }
  // The keys must be empty or end with a comma, because the child windows follow them in the same
  // Lua table.
  GButtonEx* Make(const std::string& keys, const std::string& name = "go") {
    Run("GButtonEx{ name = '" + name + "', " + keys +
        " Bitmap{ name = 'image0', image = '::face.png' }, Text{ name = 'label', w = 40, h = 20, label = 'Go' } }()");
    return Find<GButtonEx>(name.c_str());
  }
  // A missing texture or a failed lock reads as 0, which differs from the greys expected below, so
  // it can't pass for one of them.
  static uint32_t FirstPixel(const std::shared_ptr<TTexture>& t) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!t || !t->Lock(&pixels, &pitch)) return 0;
    uint32_t p = pixels[0];
    t->Unlock();
    return p;
  }
  TImage* Image(GButtonEx* b) { return static_cast<TImage*>(b->FindChild("image0", -1)); }
  TText* Label(GButtonEx* b) { return static_cast<TText*>(b->FindChild("label", -1)); }

  std::shared_ptr<TTexture> face;
};

TEST(GButtonExPixelTest, AGreyPixelIsTheMeanOfItsColoursWithItsAlpha) {
  // The colours add up to 351, which divides by three exactly, so rounding plays no part in the
  // expected value.
  EXPECT_EQ(GButtonEx::GreyPixel(kWarm), 0x80757575u);
  EXPECT_EQ(GButtonEx::GreyPixel(0xFFFFFFFFu), 0xFFFFFFFFu);  // no overflow in the sum
  EXPECT_EQ(GButtonEx::GreyPixel(0x00000000u), 0x00000000u);
}

TEST_F(ButtonExTest, StartingDisabledShowsTheGreyImageAndSwallowsInput) {
  GButtonEx* b = Make("enabled = false,");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->IsEnabled());
  ASSERT_TRUE(b->GetGreyTexture());
  // The mask leaves the alpha out here; TheGreyCopyKeepsEachPixelsAlpha checks it on a texture
  // that was never saved and loaded.
  EXPECT_EQ(FirstPixel(b->GetNormalTexture()) & 0xFFFFFFu, 0xC86433u);  // the normal picture is untouched
  EXPECT_EQ(FirstPixel(b->GetGreyTexture()), GButtonEx::GreyPixel(FirstPixel(b->GetNormalTexture())));
  EXPECT_EQ(Image(b)->GetTexture(), b->GetGreyTexture());
  EXPECT_FLOAT_EQ(Image(b)->GetAlpha(), 0.9f);
  EXPECT_FLOAT_EQ(Label(b)->GetAlpha(), 0.7f);
  EXPECT_TRUE(b->OnMouseDown(TPoint{1, 1}));
  EXPECT_TRUE(b->OnMouseMove(TPoint{1, 1}));
  // True only says the input was taken; the state still being up shows that the press didn't reach
  // TButton.
  EXPECT_EQ(b->GetState(), TButton::kUp);
  // The script enables it again.
  Run("SetButtonEnabled_go(true)");
  EXPECT_TRUE(b->IsEnabled());
  EXPECT_EQ(Image(b)->GetTexture(), b->GetNormalTexture());
  EXPECT_FLOAT_EQ(Image(b)->GetAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(Label(b)->GetAlpha(), 1.0f);
}

TEST_F(ButtonExTest, TheGreyCopyKeepsEachPixelsAlpha) {
  auto* b = new GButtonEx();
  b->SetName("made");
  auto* image = new TImage();
  image->SetName("image0");
  image->SetImage(face, 1.0f);
  // The image must be a child before PostCreate runs, since that is when the button looks for it
  // and takes its texture.
  b->AddChild(image);
  dialog->AddChild(b);
  Run("__style = { enabled = false }");
  std::unique_ptr<TLuaTable> table(ws->GetGlobalTable("__style"));
  TWindowStyle style(table.get());
  b->PostCreate(style);
  EXPECT_EQ(FirstPixel(b->GetNormalTexture()), kWarm);
  EXPECT_EQ(FirstPixel(b->GetGreyTexture()), 0x80757575u);
  EXPECT_EQ(image->GetTexture(), b->GetGreyTexture());
}

// In Lua only nil and false are false, so 0 enables the button, while nil or no argument disables
// it.
TEST_F(ButtonExTest, TheScriptFunctionTakesLuaTruth) {
  GButtonEx* b = Make("");
  EXPECT_TRUE(b->IsEnabled());
  Run("SetButtonEnabled_go()");
  EXPECT_FALSE(b->IsEnabled());
  Run("SetButtonEnabled_go(0)");
  EXPECT_TRUE(b->IsEnabled());
  Run("SetButtonEnabled_go(nil)");
  EXPECT_FALSE(b->IsEnabled());
  delete b;
  EXPECT_EQ(Global("SetButtonEnabled_go"), "<nil>");
}

TEST_F(ButtonExTest, TheScaleSizesBothLooks) {
  GButtonEx* b = Make("scale = 0.5,");
  // Half of the 4 x 2 picture is 2 x 1, and the grey look must keep that size.
  EXPECT_EQ(Image(b)->GetWidth(), 2);
  EXPECT_EQ(Image(b)->GetHeight(), 1);
  b->SetEnabled(false);
  EXPECT_EQ(Image(b)->GetWidth(), 2);
  EXPECT_EQ(Image(b)->GetHeight(), 1);
}

TEST_F(ButtonExTest, ARestoreRemakesTheGreyPicture) {
  GButtonEx* b = Make("enabled = false,");
  // Holding the old texture keeps it alive, so the new one can't reuse its address and the
  // comparison below means something.
  std::shared_ptr<TTexture> before = b->GetGreyTexture();
  EXPECT_TRUE(b->Update());
  ASSERT_TRUE(b->GetGreyTexture());
  EXPECT_NE(b->GetGreyTexture(), before);
  EXPECT_EQ(FirstPixel(b->GetGreyTexture()) & 0xFFFFFFu, 0x757575u);
  EXPECT_EQ(Image(b)->GetTexture(), b->GetGreyTexture());
}

TEST_F(ButtonExTest, WithoutAnImageOnlyTheFlagAndTheInputGateChange) {
  Run("GButtonEx{ name = 'bare', enabled = false }()");
  GButtonEx* b = Find<GButtonEx>("bare");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->IsEnabled());
  EXPECT_FALSE(b->GetGreyTexture());
  EXPECT_TRUE(b->OnMouseDown(TPoint{0, 0}));
  // Two buttons of one name share the global, which calls the one made last.
  GButtonEx* second = Make("", "bare2");
  Run("GButtonEx{ name = 'bare2' }()");
  GButtonEx* last = nullptr;
  // Both buttons have the same name, so the children are walked to find the one that isn't the
  // first.
  for (TWindow* w : dialog->Children()) {
    if (w->GetName() == "bare2" && w != second) last = static_cast<GButtonEx*>(w);
  }
  ASSERT_NE(last, nullptr);
  Run("SetButtonEnabled_bare2(false)");
  EXPECT_FALSE(last->IsEnabled());
  EXPECT_TRUE(second->IsEnabled());
}

}  // namespace
