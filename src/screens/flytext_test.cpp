/*
 * Builds both windows from layout script text and checks their class identity, content and
 * position.
 */
#include "src/screens/flytext.h"

#include <string>

#include "core/ui/windowanim.h"
#include "src/screens/screens_test_fixture.h"

namespace {

using screentest::ScreenTest;

class FlyTextTest : public ScreenTest {};

TEST_F(FlyTextTest, AScriptCreatesAFlyTextThatShowsItsTextAndStaysPut) {
  Build("GFlyText{ name = 'fly', x = 30, y = 40, w = 200, h = 30, label = 'Well done' }");
  GFlyText* fly = Find<GFlyText>("fly");
  ASSERT_NE(fly, nullptr);
  EXPECT_TRUE(fly->IsKindOf(TText::GetClassId()));
  EXPECT_EQ(fly->GetClassName(), "GFlyText");
  EXPECT_EQ(fly->GetText(), "Well done");
  ASSERT_NE(fly->GetAnim(), nullptr);
  const TRect before = fly->GetRect();
  // Twenty rounds advance the test clock by 600 ms in the timer's own 30 ms steps, so a mover with
  // a motion would have had time to shift the rectangle.
  for (int i = 0; i < 20; ++i) {
    uitest::g_now += 30;
    dialog->GetTaskList()->Update(0);
  }
  EXPECT_EQ(uitest::RectText(fly->GetRect()), uitest::RectText(before));
  EXPECT_EQ(fly->GetText(), "Well done");
  EXPECT_TRUE(fly->OnTimer());  // the timer keeps running
}

TEST_F(FlyTextTest, TheInterfaceEditorIsAPlainContainer) {
  Build("InterfaceEditor{ name = 'editor', w = 300, h = 200, Window{ name = 'inner', x = 5, y = 6, w = 10, h = 10 } }");
  TWindow* editor = dialog->FindChild("editor", -1);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsKindOf(GControlEditor::GetClassId()));
  EXPECT_EQ(editor->GetClassName(), "GControlEditor");
  TWindow* inner = editor->FindChild("inner", 1);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetParent(), editor);
  // The text is left, top, right, bottom: 5 + 10 = 15 and 6 + 10 = 16, so the editor adds no
  // offset to its child.
  EXPECT_EQ(uitest::RectText(inner->GetGlobalRect()), "5,6,15,16");
}

}  // namespace
