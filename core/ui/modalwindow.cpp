/*
 * Gives a modal window its lifetime, keyboard handling, remembered focus and opaque bit, and draws
 * the root screen. Key presses go to OnKeyDown, which looks up hot keys by their normalised text,
 * while characters go to OnChar, which looks for a default or cancel button; both act through a
 * TButtonLink. focus_ and cover_ hold plain pointers to windows owned elsewhere, so ForgetWindow
 * must be called for a window that is going away.
 */
#include "core/ui/modalwindow.h"

#include <cctype>

#include "core/base/debuglog.h"
#include "core/gfx/texture.h"
#include "core/ui/buttonlink.h"
#include "core/ui/drawfront.h"
#include "core/ui/message.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowspider.h"

namespace {
// The address of this function is the class id, and nothing calls it. Its body differs from
// ScreenClassIdAnchor's, so folding identical functions cannot give both classes one id.
TClassId ModalClassIdAnchor() { return TModalWindow::GetClassId(); }
TClassId ScreenClassIdAnchor() { return TScreen::GetClassId(); }

bool Contains(const str& text, const char* part) { return text.Find(part) >= 0; }
}  // namespace

// A plain assignment, so flags left by the base constructor are replaced; TScreen then adds its
// own to these.
TModalWindow::TModalWindow() { flags_ = kFlagVisible | kFlagModal | kFlagFocusable; }

TModalWindow::~TModalWindow() {
  // The children go while the modal is whole: what they do on their way out (a timer for a
  // state they take) still reaches its task list, which is cleared after them.
  DestroyChildren();
  TWindowManager* wm = TWindowManager::GetInstance();
  if (wm) wm->PostMessage(new TMessage(kModalClosed, GetIdName(), nullptr));
  tasks_.Clear();
  // Done in the destructor body, while focus_ and cover_ still exist for any call the manager
  // makes back into this window.
  if (wm) wm->RemoveModal(this);
}

TClassId TModalWindow::GetClassId() { return reinterpret_cast<TClassId>(&ModalClassIdAnchor); }

bool TModalWindow::IsKindOf(TClassId id) const {
  return id == GetClassId() || TWindow::IsKindOf(id);
}

bool TModalWindow::OnAttach() {
  clock_.Resume();
  return true;
}

void TModalWindow::PostCreate(TWindowStyle& style) {
  FitToChildren();
  TWindow::PostCreate(style);
}

// A kCloseWindow without a name is consumed but pops nothing; other message types return false.
bool TModalWindow::OnMessage(TMessage* message) {
  if (!message || message->mType != kCloseWindow) return false;
  if (message->mName.IsEmpty()) return true;
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->PopModalsThrough(message->mName);
  return true;
}

// Takes 13 (Enter) and 27 (Esc) only. When there is no such button, or its Click returns false, a
// kDefaultAction message goes out instead, starting at the focus window or, without one, here.
bool TModalWindow::OnChar(uint8_t character) {
  if (character != 13 && character != 27) return false;
  FindDefault finder;
  ForEachChild(&finder, false);
  TWindow* button = character == 13 ? finder.mDefault : finder.mCancel;
  if (TButtonLink* link = dynamic_cast<TButtonLink*>(button)) {
    if (link->Click()) return true;
  }
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) return true;
  TWindow* start = wm->GetFocusWindow() ? wm->GetFocusWindow() : this;
  wm->DeliverMessage(start, new TMessage(kDefaultAction, str(), nullptr));
  return true;
}

bool TModalWindow::OnKeyDown(uint8_t key, int modifiers) {
  str text;
  if (modifiers & kModShift) text += "shift-";
  if (modifiers & kModCtrl) text += "ctrl-";
  if (modifiers & kModAlt) text += "alt-";
  text += static_cast<char>(key);
  auto it = hotKeys_.find(NormalizeHotKey(text));
  // The exact combination has priority; an "@" entry then matches the key whatever modifiers are
  // held, so "@X" also answers ctrl-X.
  if (it == hotKeys_.end()) it = hotKeys_.find(str("@") + static_cast<char>(key));
  if (it == hotKeys_.end()) return false;
  const str button = it->second;
  TWindow* window = FindChild(button, -1);
  if (TButtonLink* link = dynamic_cast<TButtonLink*>(window)) {
    link->Fire();
  } else {
    LogPrintf("ERROR: Hot key button not found. Button:'%s'", button.CStr());
  }
  // The character belonging to this key press must not be handled too: a hot key on Enter would
  // otherwise also press the default button in OnChar.
  SetSwallowNextChar(true);
  return true;
}

void TModalWindow::OnSetFocus(TWindow* /*previous*/) {
  TWindowManager* wm = TWindowManager::GetInstance();
  // The test against this stops the window from handing the focus to itself over and over.
  if (focus_ && focus_ != this && wm) wm->SetFocusWindow(focus_);
}

// Adding and removing both use the normalised text, so "Control-s" and "ctrl-S" name the same
// entry, and a second registration replaces the first.
void TModalWindow::RegisterHotKey(const str& key, const str& button) {
  str normal = NormalizeHotKey(key);
  if (button.IsEmpty()) {
    hotKeys_.erase(normal);
  } else {
    hotKeys_[normal] = button;
  }
}

void TModalWindow::SetFocusWindow(TWindow* window) {
  focus_ = window;
  TWindowManager* wm = TWindowManager::GetInstance();
  // The focus moves at once only if this modal holds it, so a modal in the background merely
  // remembers the window.
  if (wm && window && window != this && wm->GetFocusWindow() == this) wm->SetFocusWindow(window);
}

// The flags change only when the set gains its first window or loses its last: with two covering
// windows, removing one keeps the opaque bit.
void TModalWindow::SetCovering(TWindow* window, bool covers) {
  bool changed = covers ? cover_.insert(window).second : cover_.erase(window) != 0;
  if (!changed) return;
  unsigned flags = cover_.empty() ? (flags_ & ~kFlagOpaque) : (flags_ | kFlagOpaque);
  if (flags != flags_) SetWindowFlags(flags);
}

// The pointer is only compared and erased, never followed, so a half-destroyed window can be
// passed.
void TModalWindow::ForgetWindow(TWindow* window) {
  if (focus_ == window) focus_ = nullptr;
  if (window != this) SetCovering(window, false);
}

// Modifiers are written in the fixed order shift, ctrl, alt, wherever they stood in the text. A
// leading "@" drops them: "@ctrl-x" becomes "@X". A lone "@" is an ordinary key.
str NormalizeHotKey(const str& text) {
  if (text.IsEmpty()) return str();
  str lower = text;
  lower.ToLower();
  str out;
  if (lower.Length() > 1 && lower.At(0) == '@') {
    out = "@";
  } else {
    if (Contains(lower, "shift-")) out += "shift-";
    if (Contains(lower, "ctrl-") || Contains(lower, "control-")) out += "ctrl-";
    if (Contains(lower, "alt-")) out += "alt-";
  }
  // toupper needs a value in the unsigned char range; a negative char would be undefined
  // behaviour.
  unsigned char last = static_cast<unsigned char>(lower.At(lower.Length() - 1));
  out += static_cast<char>(std::toupper(last));
  return out;
}

TScreen::TScreen() {
  name_ = "_screen_";
  flags_ |= kFlagBackdrop | kFlagOpaque;
}

TClassId TScreen::GetClassId() { return reinterpret_cast<TClassId>(&ScreenClassIdAnchor); }

bool TScreen::IsKindOf(TClassId id) const {
  return id == GetClassId() || TModalWindow::IsKindOf(id);
}

void TScreen::Draw() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowDrawFront* front = wm ? wm->GetDrawFront() : DefaultWindowDrawFront();
  if (!mBackgroundOff && mBackground && (mAlwaysDrawBackground || (wm && wm->GetTopModal() == this))) {
    // For a window at (100, 50) on an 800 x 600 screen the picture goes to (-100, -50, 700, 550),
    // which covers the whole screen.
    TRect screen = front->GetScreenRect();
    TRect global = GetGlobalRect();
    // Drawing coordinates start at this window's top-left.
    front->DrawTexture(mBackground, TRect(screen.left - global.left, screen.top - global.top,
                                          screen.right - global.left, screen.bottom - global.top));
  }
  // Drawn after the background and so on top of it, at the texture's own size and not stretched.
  if (wm && wm->GetBackdrop()) {
    const std::shared_ptr<TTexture>& backdrop = wm->GetBackdrop();
    front->DrawTexture(backdrop, TRect(0, 0, backdrop->GetWidth(), backdrop->GetHeight()));
  }
}
