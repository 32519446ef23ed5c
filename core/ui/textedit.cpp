/*
 * Edits a line of raw text and displays it through the base text window. text_ and the byte index
 * cursor_ hold the state; insertions, deletions and cursor moves end in Refresh, which builds an
 * escaped display string and passes it to TText::SetText. Typed input enters through OnText and
 * special keys through OnKeyDown, and both consult the virtual AllowEdit or AllowCodePoint.
 * EnsureGroup links the edits of one modal window in a shared list that Tab walks, and is tried
 * again at several points until a modal window exists.
 */
#include "core/ui/textedit.h"

#include <algorithm>

#include "core/gfx/fontcache.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/vecfont.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "lua/llibs.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

constexpr char kFallbackFont[] = "fonts/default.mvec";

// The bytes of the character starting at index (at least 1, never past the end).
int SequenceAt(const str& text, int index) {
  // At the end the result is 0. A sequence cut short counts just the bytes left: a 3-byte lead at
  // index 4 of 5 bytes gives 1.
  if (index >= text.Length()) return 0;
  int n = Utf8SequenceLength(text.CStr() + index);
  if (n < 1) n = 1;
  for (int i = 1; i < n; ++i) {
    if (index + i >= text.Length()) return i;
  }
  return n;
}

// The text's markup characters escaped, so typed text shows as typed.
str Escaped(const str& text) {
  str out;
  for (int i = 0; i < text.Length(); ++i) {
    const char c = text.CStr()[i];
    if (c == '<' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

TTextEdit::TTextEdit() {
  flags_ |= kFlagFocusable;
  clock_.Resume();
}

TTextEdit::~TTextEdit() {
  if (group_) {
    // The list holds raw pointers and may be shared, so this edit must take itself out, or Tab in
    // another edit could reach a deleted window.
    group_->erase(std::remove(group_->begin(), group_->end(), this), group_->end());
    group_.reset();
  }
}

TWindow* TTextEdit::Create() { return new TTextEdit(); }
TClassId TTextEdit::GetClassId() { return reinterpret_cast<TClassId>(&TTextEdit::Create); }
bool TTextEdit::IsKindOf(TClassId id) const { return id == GetClassId() || TText::IsKindOf(id); }

bool TTextEdit::OnAttach() {
  EnsureGroup();
  return true;
}

void TTextEdit::Init(TWindowStyle& style) {
  EnsureGroup();
  const bool password = style.GetBool("password", false);
  const double length = style.GetNumber("length", 10);
  const str ignore = style.GetString("ignore", str());
  SetUtf8(style.GetBool("utf8", false));
  TWindowManager* wm = Manager();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  const bool lookup = script && script->mStringTablePresent;
  // TText::Init translates the label, so the lookup is switched off around it to keep the first
  // text as given, and put back afterwards.
  if (script) script->mStringTablePresent = false;
  if (password) SetPassword(true);
  TText::Init(style);
  if (script) script->mStringTablePresent = lookup;
  maxLength_ = lua_numbertoint32(length);
  ignore_ = ignore;
}

void TTextEdit::Draw() {
  EnsureGroup();
  TText::Draw();
}

bool TTextEdit::OnTimer() {
  Refresh();
  return true;
}

void TTextEdit::EnsureGroup() {
  // A set group_ marks the work as done, so the timer is started once. Its 200 ms period samples
  // each 400 ms blink phase about twice.
  if (group_) return;
  TModalWindow* modal = GetModalWindow();
  if (!modal) return;
  SetTimer(200, true, true, false);
  TextSpider spider(this);
  modal->ForEachChild(&spider, false);
  if (spider.found) {
    // Both edits now hold the same list, and the order of joining becomes the Tab order.
    group_ = spider.found->group_;
    group_->push_back(this);
  } else {
    group_ = std::make_shared<Group>(Group{this});
  }
}

bool TextSpider::Visit(TWindow* window) {
  if (window != edit && window->IsKindOf(TTextEdit::GetClassId())) {
    auto* other = static_cast<TTextEdit*>(window);
    const auto& group = other->GetGroup();
    if (group && std::find(group->begin(), group->end(), edit) == group->end()) {
      found = other;
      return false;
    }
  }
  // Edits may sit in nested windows, so children are visited too; the return value passes a find
  // made below up to the outer levels.
  window->ForEachChild(this, false);
  return found == nullptr;
}

int TTextEdit::Utf8PrevCharLength(int index, const str& text) {
  index = std::min(index, text.Length());
  int at = 0, last = 0;
  // For "aé", 3 bytes long, index 3 steps 1 then 2 and gives 2. Index 2 falls inside the second
  // character and gives 1, the part before the index. Index 0 gives 0.
  while (at < index) {
    last = std::max(1, Utf8SequenceLength(text.CStr() + at));
    at += last;
  }
  return at > index ? last - (at - index) : last;
}

void TTextEdit::SetText(const str& text) {
  text_ = text;
  cursor_ = text_.Length();
  Refresh();
}

void TTextEdit::Refresh() {
  str shown;
  if (password_) {
    for (int i = 0; i < text_.Length(); ++i) shown += '*';
  } else {
    shown = text_;
  }
  const int at = cursor_;  // one "*" per byte keeps the byte index
  TWindowManager* wm = Manager();
  bool visible = false;
  // Shown in the second half of each 800 ms period while focused: at 1300 ms the remainder 500
  // shows it, at 900 ms the remainder 100 hides it.
  if (wm && wm->GetFocusWindow() == this) visible = clock_.GetTime() % kBlinkMs > kBlinkMs / 2;
  if (visible != cursorShown_) {
    cursorShown_ = visible;
    if (wm) wm->Invalidate();
  }
  str result;
  if (visible) {
    result = Escaped(shown.Substr(0, at));
    if (editable_) result += "<cursor>";
    result += Escaped(shown.Substr(at));
  } else {
    result = Escaped(shown);
  }
  // The qualified call is essential: this class's own SetText calls Refresh, so a virtual call
  // would recurse without end.
  TText::SetText(result);
}

bool TTextEdit::AllowEdit(int kind, int character) {
  switch (kind) {
    case kInsert:
      // In UTF-8 mode AllowCodePoint compares the limit in characters instead. Otherwise bytes are
      // counted here: with maxLength_ 10, a text of 8 bytes takes one more and a text of 9 takes
      // none.
      if (utf8_) return true;
      if (text_.Length() + 1 < maxLength_) return true;
      AllowEdit(kRefused, character);
      return false;
    case kDeleteOrMove:
    case kPaste:
      return true;
    default:
      // Enter and Tab end here as well, so a subclass must allow them itself.
      return false;
  }
}

bool TTextEdit::FontHasGlyph(uint32_t codePoint) const {
  VecFont* font = sprite_ ? GetCachedFont(sprite_->GetFont()) : GetCachedFont("__DEFAULT");
  if (!font || font->FindGlyph(codePoint) >= 0) return true;
  VecFont* fallback = GetCachedFont(kFallbackFont);
  return fallback && fallback->FindGlyph(codePoint) >= 0;
}

bool TTextEdit::AllowCodePoint(int kind, uint32_t codePoint) {
  if (kind == kInsert) {
    const bool full = utf8_ && Utf8Length(text_.CStr()) >= maxLength_;
    if (full || !FontHasGlyph(codePoint)) {
      if (codePoint < 128) {
        AllowEdit(kRefused, static_cast<int>(codePoint));
      } else {
        AllowCodePoint(kRefused, codePoint);
      }
      return false;
    }
  }
  // AllowEdit sees a space for code points from 128 up, so a subclass that needs the real one must
  // override this method.
  return AllowEdit(kind, codePoint < 128 ? static_cast<int>(codePoint) : ' ');
}

void TTextEdit::PostChanged() {
  if (TWindowManager* wm = Manager()) wm->PostMessage(new TMessage(kTextEditChanged, name_, nullptr));
}

void TTextEdit::DeleteBack() {
  if (cursor_ <= 0) return;
  const int n = std::min(cursor_, Utf8PrevCharLength(cursor_, text_));
  text_.Erase(cursor_ - n, n);
  cursor_ -= n;
  Refresh();
}

bool TTextEdit::OnChar(uint8_t character) {
  const char c = static_cast<char>(character);
  return OnText(str(&c, 1));
}

bool TTextEdit::OnText(str s) {
  if (!editable_ || s.IsEmpty()) return false;
  const unsigned char first = static_cast<unsigned char>(s.At(0));
  const uint32_t code = Utf8Decode(s.CStr());
  bool handled = false;
  if (first == 8) {
    if (cursor_ > 0) {
      if (!AllowEdit(kDeleteOrMove, 8)) return false;
      DeleteBack();
      handled = true;
    } else {
      handled = AllowCodePoint(kRefused, code);
    }
  } else if (first == 9) {
    if (AllowCodePoint(kTab, code)) {
      handled = true;
    } else {
      if (group_ && !group_->empty()) {
        // Tab was not allowed as input, so the focus moves on. The search uses a copy of the list
        // and wraps round: from index 1 of three, with index 2 hidden, it goes to 0. If no other
        // edit is shown, it comes back to this one.
        const Group members = *group_;
        auto self = std::find(members.begin(), members.end(), this);
        size_t at = self == members.end() ? 0 : static_cast<size_t>(self - members.begin());
        TTextEdit* next = this;
        for (size_t step = 0; step < members.size(); ++step) {
          at = (at + 1) % members.size();
          next = members[at];
          if (next->IsShownInModal()) break;
        }
        if (TWindowManager* wm = Manager()) wm->SetFocusWindow(next);
      }
      return false;
    }
  } else if (first == 13) {
    if (!AllowCodePoint(kEnter, code)) return false;
    handled = true;
  } else if (first < 32) {
    return false;
  } else if (first >= 0x80 && !utf8_ && !password_) {
    return false;
  } else {
    // An ignored character is swallowed: the text stays, but the input counts as handled and the
    // change message still goes out.
    if (ignore_.Find(s) < 0) {
      if (!AllowCodePoint(kInsert, code)) return false;
      text_ = text_.Substr(0, cursor_) + s + text_.Substr(cursor_);
      cursor_ += s.Length();
      Refresh();
    }
    handled = true;
  }
  if (handled) PostChanged();
  return handled;
}

bool TTextEdit::OnKeyDown(uint8_t key, int modifiers) {
  EnsureGroup();
  if (!editable_) return false;
  if (key == kKeyLeft) {
    if (cursor_ == 0) {
      AllowEdit(kRefused, key);
    } else if (AllowEdit(kDeleteOrMove, key)) {
      cursor_ -= std::max(1, Utf8PrevCharLength(cursor_, text_));
      cursor_ = std::max(cursor_, 0);
      Refresh();
    }
    return true;
  }
  if (key == kKeyRight) {
    if (cursor_ >= text_.Length()) {
      AllowEdit(kRefused, key);
    } else if (AllowEdit(kDeleteOrMove, key)) {
      cursor_ += SequenceAt(text_, cursor_);
      Refresh();
    }
    return true;
  }
  if (key == kKeyDelete) {
    if (cursor_ >= text_.Length()) {
      AllowEdit(kRefused, key);
    } else {
      text_.Erase(cursor_, SequenceAt(text_, cursor_));
      Refresh();
    }
    return true;
  }
  // The signed cast turns codes from 0x80 up negative, so kKeyInsert, 0x84, gets past this test
  // while 'a', 97, doesn't.
  if (static_cast<int8_t>(key) > 'Z') return false;
  const bool paste = (key == 'V' && (modifiers & 0x2)) || key == kKeyInsert;
  if (paste && AllowEdit(kPaste, 0)) {
    TWindowHost* host = GetWindowHost();
    str clip = host ? host->GetClipboardText() : str();
    bool refused = clip.IsEmpty();
    if (!refused && !utf8_) {
      for (int i = 0; i < clip.Length() && !refused; ++i) {
        // Bytes from 0xC0 up start multi-byte sequences, and a single one rejects the whole
        // clipboard outside UTF-8 mode.
        refused = static_cast<unsigned char>(clip.At(i)) >= 0xC0;
      }
    }
    if (!refused) {
      // The first maxLength characters, without the ignored ones, control bytes and
      // characters the font cannot draw.
      str kept;
      // The limit applies before the filtering: with maxLength_ 3 and "-" ignored, "a-bcd" is cut
      // to "a-b" and pastes as "ab".
      int characters = 0;
      for (int i = 0; i < clip.Length() && characters < maxLength_;) {
        const int n = std::max(1, SequenceAt(clip, i));
        kept += clip.Substr(i, n);
        i += n;
        ++characters;
      }
      for (int i = 0; i < ignore_.Length();) {
        const int n = std::max(1, SequenceAt(ignore_, i));
        kept.Replace(ignore_.Substr(i, n), str(), str::kAll);
        i += n;
      }
      str pasted;
      for (int i = 0; i < kept.Length();) {
        const int n = std::max(1, SequenceAt(kept, i));
        const str one = kept.Substr(i, n);
        i += n;
        if (static_cast<unsigned char>(one.At(0)) < 32) continue;
        if (!FontHasGlyph(Utf8Decode(one.CStr()))) continue;
        pasted += one;
      }
      // The paste replaces the whole text rather than going in at the cursor. Clearing first means
      // AllowCodePoint below measures against an empty text; its result is not used.
      SetText(str());
      if (!pasted.IsEmpty()) {
        AllowCodePoint(kInsert, 32);
        SetText(pasted);
      }
      return true;
    }
  }
  return (modifiers & 0xE) == 0;
}
