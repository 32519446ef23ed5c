// The text edit: length limits in bytes and characters, multi-byte deletes, the password
// mask, the cursor's blink, the Tab ring, filtered pasting, refused characters and the
// changed messages.
#include "core/ui/textedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gfx/fontcache.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/vecfont.h"
#include "core/ui/button.h"
#include "core/ui/widget_test_fixture.h"

namespace {

using uitest::WidgetTest;

// Records the refusal notifications.
class NotedEdit : public TTextEdit {
 public:
  bool AllowEdit(int kind, int c) override {
    if (kind == kRefused) notes.push_back("edit:" + std::to_string(c));
    return TTextEdit::AllowEdit(kind, c);
  }
  bool AllowCodePoint(int kind, uint32_t c) override {
    if (kind == kRefused) notes.push_back("code:" + std::to_string(c));
    return TTextEdit::AllowCodePoint(kind, c);
  }
  std::vector<std::string> notes;
};

class TextEditTest : public WidgetTest {
 protected:
  template <class T = TTextEdit>
  T* MakeEdit(const std::string& keys = "") {
    T* e = Make<T>("{name = 'field', x = 10, y = 10, w = 200, h = 24" + (keys.empty() ? "" : ", " + keys) + "}");
    wm->SetFocusWindow(e);
    return e;
  }
  void Type(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
      const int n = std::max(1, Utf8SequenceLength(utf8.c_str() + i));
      const uint32_t code = Utf8Decode(utf8.c_str() + i);
      if (code < 128) {
        Char(static_cast<int>(code));
      } else {
        Wide(static_cast<int>(code));
      }
      i += static_cast<size_t>(n);
    }
  }
  // The shown markup at a time with the cursor visible (t mod 800 above 400) or hidden.
  std::string Shown(TTextEdit* e, bool cursorPhase) {
    uitest::g_now = 1000 + (cursorPhase ? 500u : 100u) + 800u * phase_++;
    e->Refresh();
    return e->GetSprite()->GetText().ToStdString();
  }
  unsigned phase_ = 1;
};

TEST_F(TextEditTest, TheLengthCountsBytesOrInUtf8ModeCharacters) {
  TTextEdit* bytes = MakeEdit("length = 10");
  Type("abcdefghijkl");
  EXPECT_EQ(bytes->GetText(), "abcdefghi");
  TTextEdit* chars = MakeEdit("length = 10, utf8 = true");
  Type("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_EQ(Utf8Length(chars->GetText().CStr()), 10);
  // Outside UTF-8 mode a multi-byte character is not taken.
  TTextEdit* plain = MakeEdit("length = 10");
  Type("a\xC3\xA9");
  EXPECT_EQ(plain->GetText(), "a");
}

TEST_F(TextEditTest, BackspaceAndDeleteRemoveWholeCharacters) {
  TTextEdit* e = MakeEdit("utf8 = true, label = 'a\xC3\xA9' .. 'b'");
  EXPECT_EQ(e->GetCursor(), 4);
  Char(8);
  EXPECT_EQ(e->GetText(), "a\xC3\xA9");
  Char(8);
  EXPECT_EQ(e->GetText(), "a");
  e->SetText("x\xC3\xA9y");
  Key(TTextEdit::kKeyLeft);
  Key(TTextEdit::kKeyLeft);
  EXPECT_EQ(e->GetCursor(), 1);
  Key(TTextEdit::kKeyDelete);
  EXPECT_EQ(e->GetText(), "xy");
  Key(TTextEdit::kKeyRight);
  Key(TTextEdit::kKeyRight);
  EXPECT_EQ(e->GetCursor(), 2);
  EXPECT_EQ(TTextEdit::Utf8PrevCharLength(3, str("x\xC3\xA9y")), 2);
  EXPECT_EQ(TTextEdit::Utf8PrevCharLength(4, str("x\xC3\xA9y")), 1);
}

TEST_F(TextEditTest, APasswordShowsStarsAndTheCursorBlinks) {
  TTextEdit* e = MakeEdit("password = true");
  Type("abc");
  EXPECT_EQ(e->GetText(), "abc");
  EXPECT_EQ(Shown(e, false), "***");
  EXPECT_EQ(Shown(e, true), "***<cursor>");
  Key(TTextEdit::kKeyLeft);
  EXPECT_EQ(Shown(e, true), "**<cursor>*");
  // Each change of phase redraws; without the focus there is no cursor.
  wm->mRedrawNeeded = false;
  Shown(e, false);
  EXPECT_TRUE(wm->mRedrawNeeded);
  wm->SetFocusWindow(dialog);
  EXPECT_EQ(Shown(e, true), "***");
  // The blink timer refreshes every 200 ms on the dialog's clock.
  wm->SetFocusWindow(e);
  EXPECT_TRUE(e->GetAnim() != nullptr);
}

TEST_F(TextEditTest, TypedMarkupShowsAsTyped) {
  TTextEdit* e = MakeEdit("length = 20");
  Type("<b>a\\");
  EXPECT_EQ(e->GetText(), "<b>a\\");
  EXPECT_EQ(Shown(e, false), "\\<b>a\\\\");
}

TEST_F(TextEditTest, TabMovesTheFocusAroundTheShownEdits) {
  // Away from the dialog's origin, where unhandled keys would fall to a sibling.
  TTextEdit* a = Make<TTextEdit>("{name = 'a', x = 10, y = 10, w = 50, h = 20}");
  TTextEdit* b = Make<TTextEdit>("{name = 'b', x = 70, y = 10, w = 50, h = 20}");
  TTextEdit* c = Make<TTextEdit>("{name = 'c', x = 130, y = 10, w = 50, h = 20}");
  ASSERT_EQ(a->GetGroup(), c->GetGroup());
  ASSERT_EQ(a->GetGroup()->size(), 3u);
  b->SetWindowFlags(b->GetFlags() & ~TWindow::kFlagVisible);
  wm->SetFocusWindow(c);
  Char(9);
  EXPECT_EQ(wm->GetFocusWindow(), a);
  Char(9);
  EXPECT_EQ(wm->GetFocusWindow(), c);
  // A deleted edit leaves the ring.
  dialog->RemoveChild(b);
  delete b;
  EXPECT_EQ(a->GetGroup()->size(), 2u);
}

TEST_F(TextEditTest, PastingFiltersAndReplacesTheText) {
  TTextEdit* e = MakeEdit("length = 8, ignore = '#', label = 'old'");
  host.clipboardText = "ab\ncd#ef\tgh";
  Key('V', 0x2);
  EXPECT_EQ(e->GetText(), "abcdef");  // the first 8 characters, then filtered
  host.clipboardText = "xyz";
  Key(TTextEdit::kKeyInsert, 0x1);
  EXPECT_EQ(e->GetText(), "xyz");
  // Outside UTF-8 mode a text with a multi-byte character is refused; an empty one too.
  host.clipboardText = "caf\xC3\xA9";
  Key('V', 0x2);
  host.clipboardText = "";
  Key('V', 0x2);
  EXPECT_EQ(e->GetText(), "xyz");
  // Pasting tells nothing (the refused ones go on as key presses); typing does.
  EXPECT_EQ(ws->received, (std::vector<std::string>{"4:raw:V", "4:raw:V"}));
  Type("!");
  EXPECT_EQ(ws->received.back(), "7:field");
}

TEST_F(TextEditTest, RefusedInputIsNotHandledAndPostsNothing) {
  auto* e = MakeEdit<NotedEdit>("length = 3, utf8 = true, ignore = 'q'");
  VecFont* font = GetCachedFont("__DEFAULT");
  ASSERT_NE(font, nullptr);
  const uint32_t kSnowman = 0x2603;
  ASSERT_LT(font->FindGlyph(kSnowman), 0);
  EXPECT_FALSE(e->OnText(StrFromCodePoint(kSnowman)));
  EXPECT_EQ(e->GetText(), "");
  EXPECT_TRUE(e->OnText("q"));  // ignored, but handled
  EXPECT_EQ(e->GetText(), "");
  Type("abcd");
  EXPECT_EQ(e->GetText(), "abc");
  EXPECT_TRUE(e->OnChar(8));
  EXPECT_EQ(e->GetText(), "ab");
  // The snowman's notice goes on to the base's answer for kind 5.
  EXPECT_EQ(e->notes, (std::vector<std::string>{"code:9731", "edit:32", "edit:100"}));
  // "q", a, b, c, and the backspace above; not the snowman or d.
  wm->ProcessMessages();
  EXPECT_EQ(ws->received, std::vector<std::string>(5, "7:field"));
  // Without editing nothing is taken.
  e->SetEditable(false);
  EXPECT_FALSE(e->OnText("x"));
  EXPECT_FALSE(e->OnKeyDown(TTextEdit::kKeyLeft, 0));
}

TEST_F(TextEditTest, EnterPressesTheDialogsDefaultButton) {
  TButton* ok = Make<TButton>("{name = 'ok', default = true, w = 20, h = 20}");
  Post(ok);
  MakeEdit();
  Type("hi");
  wm->ProcessMessages();
  ws->received.clear();
  Char(13);
  // The button's press, after the dialog's default action.
  EXPECT_EQ(ws->received, (std::vector<std::string>{"2:", "3:ok"}));
  EXPECT_EQ(ws->FindWindowType("TextEdit"), &TTextEdit::Create);
}

}  // namespace
