// The widgets built by a dialog script through the window library and used through the
// script window functions.
#include <gtest/gtest.h>

#include <string>

#include "core/ui/button.h"
#include "core/ui/image.h"
#include "core/ui/slider.h"
#include "core/ui/text.h"
#include "core/ui/textedit.h"
#include "core/ui/widget_test_fixture.h"

namespace {

using uitest::WidgetTest;

// Looks up widgets from C++ and evaluates Lua against them, so each effect can be checked from
// both sides.
class WidgetScriptTest : public WidgetTest {
 protected:
  template <class T>
  T* Find(const char* name) {
    TWindow* w = wm->GetTopModal()->FindChild(name, -1);
    // The class is checked before the static_cast, so a window of the right name but another class
    // gives null instead of a wrongly typed pointer.
    return w && w->IsKindOf(T::GetClassId()) ? static_cast<T*>(w) : nullptr;
  }
  std::string Eval(const std::string& code) {
    // Clearing r first makes code that assigns nothing yield "nil" instead of the previous answer.
    // tostring turns booleans into text that GetGlobalString can read.
    ws->DoLuaString(str(("r = nil " + code + " r = tostring(r)").c_str()));
    return ws->GetGlobalString("r").ToStdString();
  }
};

TEST_F(WidgetScriptTest, ADialogScriptBuildsAndDrivesTheWidgets) {
  // Img adds the Lua quotes, so this is a piece of style text that the buttons below share.
  const std::string faces = "graphics = {" + Img("button_up.png") + "," + Img("button_down.png") + "," +
                            Img("button_over.png") + "," + Img("button_onover.png") + "}";
  ws->DoLuaString(str((
      "MakeDialog{ "
      "  Button{ name = 'ok', x = 10, y = 10, " + faces + ", command = function() gPressed = GetButtonName() end, "
      "    Text{ name = 'label', w = 40, h = 20, label = 'OK' } }, "
      "  BeginGroup(), Button{ name = 'r1', type = 2, x = 10, y = 40, " + faces + " }, "
      "  Button{ name = 'r2', type = 2, on = true, x = 60, y = 40, " + faces + " }, "
      "  BeginGroup(), Button{ name = 'r3', type = 2, on = true, x = 110, y = 40, " + faces + " }, "
      "  Text{ name = 'caption', x = 10, y = 70, w = 200, h = 20, label = 'Hello' }, "
      "  Bitmap{ name = 'pic', x = 10, y = 100, image = " + Img("card.png") + " }, "
      "  Slider{ name = 'volume', x = 10, y = 160, w = 200, h = 20, sliderimage = " + Img("thumb.png") + ", value = 0.5 }, "
      "  TextEdit{ name = 'player', x = 10, y = 190, w = 150, h = 24, label = 'Ann', length = 12 }, "
      "}").c_str()));
  TButton* ok = Find<TButton>("ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetWidth(), 40);
  ASSERT_NE(Find<TImage>("pic"), nullptr);
  // The style gives no width, so 100 comes from the picture; at scale 0.5 further down it becomes
  // 50.
  EXPECT_EQ(Find<TImage>("pic")->GetWidth(), 100);
  ASSERT_NE(Find<TSlider>("volume"), nullptr);
  EXPECT_FLOAT_EQ(Find<TSlider>("volume")->GetValue(), 0.5f);
  ASSERT_NE(Find<TTextEdit>("player"), nullptr);

  // One script function reads three kinds of widget: a button through its child text, a text
  // window and a text edit.
  EXPECT_EQ(Eval("r = GetLabel('ok')"), "OK");
  EXPECT_EQ(Eval("r = GetLabel('caption')"), "Hello");
  EXPECT_EQ(Eval("r = GetLabel('player')"), "Ann");
  Eval("SetLabel('ok', 'Go') SetLabel('player', 'Bea')");
  EXPECT_EQ(GetChildLabel(ok), "Go");
  EXPECT_EQ(Find<TTextEdit>("player")->GetText(), "Bea");
  // The groups split at BeginGroup: r3 did not turn r2 off.
  EXPECT_EQ(Eval("r = GetButtonToggleState('r2')"), "true");
  EXPECT_EQ(Eval("r = GetButtonToggleState('r3')"), "true");
  // r1 and r2 share a group, so turning r1 on turns r2 off, while r3 in the next group keeps its
  // state.
  Eval("SetButtonToggleState('r1', true)");
  EXPECT_EQ(Eval("r = GetButtonToggleState('r2')"), "false");
  EXPECT_EQ(Eval("r = GetButtonToggleState('r3')"), "true");
  Eval("SetBitmap('pic', '::img/card.png', 0.5)");
  EXPECT_EQ(Find<TImage>("pic")->GetWidth(), 50);

  // A click runs the command in the script with the button's name.
  Mouse(kEventLButtonDown, 120, 115);
  // With the dialog at 100,100 and the button at 10,10, the point lies 10,5 inside the button;
  // press and release must both land there.
  Mouse(kEventLButtonUp, 120, 115);
  // The click leaves the command in gCommandQueue, and gPressed is set only once this loop calls
  // it.
  ws->DoLuaString("for _, f in ipairs(gCommandQueue) do f() end");
  EXPECT_EQ(ws->GetGlobalString("gPressed"), "ok");
  // The command goes out ahead of the press notice. The list covers the whole test, so the label
  // and toggle changes above delivered nothing to the script.
  EXPECT_EQ(ws->received, (std::vector<std::string>{"8:LuaAction:ok", "3:ok"}));
}

}  // namespace
