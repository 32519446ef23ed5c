/*
 * Turns mouse events into button states, and a completed press into messages for the dialog and
 * the script. The mouse handlers test the point with IsOutside and go through SetState, whose
 * OnStateChange picks the image layer and the sound from the state and the toggle bit. A release
 * inside a pressed button runs Fire, which calls Click for the action and the messages and then
 * updates the toggle bit. Leaving the up state takes the mouse capture and OnMouseLeave gives it
 * back, so handlers must return to up through OnMouseLeave.
 */
#include "core/ui/button.h"

#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/gfx/texture.h"
#include "core/script/luawrap.h"
#include "core/sound/sound.h"
#include "core/ui/image.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "lua/lua.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

// GetButtonName(): the button's name, held as the closure's value.
int LuaGetButtonName(lua_State* L) {
  // LuaAction::Run copied the name into the closure, so this reads nothing from the button and
  // still works once the button is gone.
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

// The window hangs in the tree below the root window.
bool InRootTree(const TWindow* window) {
  TWindowManager* wm = Manager();
  const TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  if (!root) return false;
  for (const TWindow* w = window; w; w = w->GetParent()) {
    if (w == root) return true;
  }
  return false;
}

}  // namespace

// --- actions -----------------------------------------------------------------------------

TButton::LuaAction::~LuaAction() { delete function_; }

void TButton::LuaAction::Run(TButton* button) {
  TWindowManager* wm = Manager();
  if (!wm) return;
  auto* message = new TMessage(kCommandOnly, str("LuaAction:") + button->GetName());
  TLuaFunction* command = nullptr;
  if (TWindowScript* script = wm->GetScript()) {
    lua_State* L = script->GetState();
    const int top = lua_gettop(L);
    lua_pushstring(L, "GetButtonName");
    // The name is passed as data with its length and is not parsed as Lua source, so quotes or
    // brackets in it are harmless to the script.
    lua_pushlstring(L, button->GetName().CStr(), static_cast<size_t>(button->GetName().Length()));
    lua_pushcclosure(L, &LuaGetButtonName, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_settop(L, top);
  }
  if (function_) {
    lua_State* F = function_->GetState();
    const int top = lua_gettop(F);
    function_->Push();
    // The message gets its own function object. function_ stays with the action, which can run
    // again and deletes it at the end.
    command = new TLuaFunction(F);
    lua_settop(F, top);
  }
  wm->SendToScript(message, command);
}

// --- the button --------------------------------------------------------------------------

TButton::TButton() : TLayeredWindow(4) {}

TButton::~TButton() {
  // Comes first, while the sounds and the action still exist, because going back to up may play a
  // sound. Inside a destructor the virtual calls reach TButton's own versions, not an override.
  OnMouseLeave();
  delete action_;
  action_ = nullptr;
  mask_.clear();
  for (std::shared_ptr<TSound>& s : sounds_) s.reset();
}

TWindow* TButton::Create() { return new TButton(); }
TClassId TButton::GetClassId() { return reinterpret_cast<TClassId>(&TButton::Create); }

TButton* TButton::FromWindow(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<TButton*>(window) : nullptr;
}

bool TButton::IsKindOf(TClassId id) const {
  return id == GetClassId() || TLayeredWindow::IsKindOf(id);
}

bool TButton::OnAttach() {
  SetState(kUp);
  return true;
}

void TButton::PostCreate(TWindowStyle& style) {
  TLayeredWindow::PostCreate(style);
  // Init ends with no layer selected, so the up layer is chosen here.
  SetState(kUp);
}

void TButton::Init(TWindowStyle& style) {
  TLayeredWindow::Init(style);
  const str sound = style.GetString("sound", str());
  const str rollover = style.GetString("rolloversound", str());
  const str mask = style.GetString("mask", str());
  // The type must be known before "on" is applied, since only a radio button clears its group, and
  // before the images are counted.
  SetButtonType(style.GetInt("type", 0));
  const float scale = static_cast<float>(style.GetNumber("scale", 1));
  unsigned bits = 0;
  if (style.GetBool("sendToParent", false)) bits |= kSetSendToParent;
  const bool beginGroup = style.GetBool("beginGroup", false);
  if (beginGroup) bits |= kSetBeginGroup;
  if (style.GetBool("close", false)) bits |= kSetClose;
  if (style.GetBool("default", false)) bits |= kSetDefault;
  if (style.GetBool("cancel", false)) bits |= kSetCancel;
  // The group mark comes first: a button that begins its group and starts on must not
  // reach back into the group before it.
  if (beginGroup) flags_ |= kFlagRadioFirst;
  if (style.GetBool("on", false)) SetToggleState(true);
  SetButtonFlags(bits);
  if (!sound.IsEmpty()) SetSound(kClickSound, sound);
  if (!rollover.IsEmpty()) SetSound(kRolloverSound, rollover);
  if (!mask.IsEmpty()) {
    std::shared_ptr<TTexture> texture = TTexture::GetWithFlags(mask, 0);
    if (texture) {
      SetMask(texture);
    } else {
      LogPrintf("Button '%s': the mask %s did not load", GetName().CStr(), mask.CStr());
    }
  }

  if (TLuaTable* graphics = style.GetTable("graphics")) {
    const int count = buttonType_ == kPush ? 3 : 4;
    int flip = 0;
    if (style.GetBool("hflip", false)) flip |= TImage::kFlipX;
    if (style.GetBool("vflip", false)) flip |= TImage::kFlipY;
    const bool rotate = style.GetBool("rotate", false);
    TImage* previous = nullptr;
    // Layer i reads list item i + 1. A layer without a name shares the image before it: a push
    // button with two names shows the second for both down and over. After a file that fails to
    // load, previous is null, so the unnamed layers that follow stay empty instead of repeating an
    // older picture.
    for (int i = 0; i < count; ++i) {
      str name;
      if (graphics->PushFieldAt(i + 1)) {
        lua_State* L = graphics->GetState();
        if (lua_isstring(L, -1)) name = LuaToStr(L, -1);
        lua_pop(L, 1);
      }
      if (!name.IsEmpty()) {
        std::shared_ptr<TTexture> texture = TTexture::GetWithFlags(name, 0);
        if (!texture) {
          LogPrintf("Button '%s': the image %s did not load", GetName().CStr(), name.CStr());
          previous = nullptr;
          continue;
        }
        auto* image = new TImage(true);
        image->SetRotate(rotate);
        image->SetImage(texture, scale);
        image->SetName(str::Format("image%d", i));
        image->SetFlip(flip);
        SelectLayer(i);
        if (AddChild(image, true)) {
          previous = image;
        } else {
          // A refused image has no parent to own it, so it is deleted here.
          delete image;
          previous = nullptr;
        }
      } else if (previous) {
        SelectLayer(i);
        AddChild(previous, true);
      }
    }
    delete graphics;
    // Only a button with a graphics table takes its size from its images; others keep the size
    // they had.
    FitToChildren();
  }

  if (TLuaFunction* command = style.GetFunction("command")) SetAction(new LuaAction(command));
  // Children added after this, such as a label, belong to no single layer and show in every state.
  SelectLayer(-1);
}

// The argument bits are not the stored bits and must be translated one by one: 0x2 asks for send
// to parent, which is stored as 0x1, while a stored 0x2 is the toggle state.
void TButton::SetButtonFlags(unsigned bits) {
  if (bits & kSetBeginGroup) flags_ |= kFlagRadioFirst;
  if (bits & kSetSendToParent) buttonFlags_ |= kSendToParent;
  if (bits & kSetClose) buttonFlags_ |= kClose;
  if (bits & kSetDefault) buttonFlags_ |= kButtonDefault;
  if (bits & kSetCancel) buttonFlags_ |= kButtonCancel;
}

void TButton::SetAction(Action* action) {
  // Setting the same action again must not delete it, or action_ would point to freed memory.
  if (action == action_) return;
  delete action_;
  action_ = action;
}

void TButton::SetCommand(TLuaFunction* command) {
  SetAction(command ? new LuaAction(command) : nullptr);
}

void TButton::SetSound(int index, const str& name) {
  if (index < 0 || index > 2) return;
  sounds_[index] = TSound::Get(name, true, 0);
}

std::shared_ptr<TSound> TButton::GetSound(int index) const {
  return index >= 0 && index <= 2 ? sounds_[index] : nullptr;
}

void TButton::SetMask(const std::shared_ptr<TTexture>& texture) {
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!texture || !texture->Lock(&pixels, &pitch)) return;
  const int w = texture->GetWidth(), h = texture->GetHeight();
  // From here the old mask is lost, even if the new texture turns out to be empty and leaves the
  // button without one.
  mask_.clear();
  maskWidth_ = 0;
  maskHeight_ = 0;
  if (w > 0 && h > 0 && pixels) {
    mask_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;  // pitch in pixels
      // Rows are packed without the pitch's padding, so pixel (3, 1) of a 20 wide mask is entry
      // 23, the index IsOutside computes.
      std::copy(row, row + w, mask_.begin() + static_cast<ptrdiff_t>(y) * w);
    }
    maskWidth_ = w;
    maskHeight_ = h;
  }
  texture->Unlock();
}

void TButton::PlaySound(int slot) {
  if (slot >= 0 && slot <= 2 && sounds_[slot]) sounds_[slot]->Play(false);
}

bool TButton::IsOutside(TPoint point) {
  bool outside = false;
  if (!GetLocalRect().Contains(point.x, point.y)) {
    outside = true;
  } else if (!mask_.empty()) {
    // A 40 x 20 button over a 20 x 10 mask gives factors of 2. With the setting on, point (25, 5)
    // reads pixel (12, 2); with it off the point is doubled to (50, 10), which is off the mask.
    const float fx = static_cast<float>(GetWidth()) / static_cast<float>(maskWidth_);
    const float fy = static_cast<float>(GetHeight()) / static_cast<float>(maskHeight_);
    float u, v;
    if (GetSettingBool("fixbuttonmask")) {
      u = static_cast<float>(point.x) / fx;
      v = static_cast<float>(point.y) / fy;
    } else {
      // The old mapping, kept while the setting is off.
      u = static_cast<float>(point.x) * fx;
      v = static_cast<float>(point.y) * fy;
    }
    // Written as a negated test so that a NaN from a zero size also counts as outside and never
    // becomes an index.
    if (!(u >= 0 && v >= 0 && u < static_cast<float>(maskWidth_) && v < static_cast<float>(maskHeight_))) {
      outside = true;
    } else {
      const uint32_t p = mask_[static_cast<size_t>(static_cast<int>(v)) * static_cast<size_t>(maskWidth_) +
                               static_cast<size_t>(static_cast<int>(u))];
      const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // Near black is a miss, but a single channel of 20 or more makes a hit. Alpha is not looked
      // at.
      outside = r < 20 && g < 20 && b < 20;
    }
  }
  if (outside) OnMouseLeave();
  return outside;
}

void TButton::OnStateChange(int newState, int oldState) {
  // The state number is also the sound slot: entering over plays slot 2 and returning to up plays
  // slot 0. Down is silent here because Fire plays the click sound itself.
  if (newState != oldState && newState != kDown && oldState != kFired && newState >= 0 &&
      newState < 3 && sounds_[newState] && IsShownInModal()) {
    PlaySound(newState);
  }
  const bool on = GetToggleState();
  if (buttonType_ == kPush) {
    if (newState >= kUp && newState <= kOver) SelectLayer(newState);
  } else if (buttonType_ == kToggle || buttonType_ == kRadio) {
    // Down previews the result of the click by showing the opposite up picture: a button that is
    // on shows layer 1 when up, 0 when down and 3 when hovered.
    switch (newState) {
      case kUp: SelectLayer(on ? 1 : 0); break;
      case kDown: SelectLayer(on ? 0 : 1); break;
      case kOver: SelectLayer(on ? 3 : 2); break;
      default: break;
    }
  }
}

void TButton::SetState(int state) {
  const int previous = state_;
  state_ = state;
  // Called even when the state is unchanged. SetToggleState and Toggle depend on this to show the
  // new layer, and no sound plays because both states are equal.
  OnStateChange(state, previous);
}

bool TButton::OnMouseDown(TPoint point) {
  TWindowManager* wm = Manager();
  // A hovered button already took the capture in OnMouseMove, so only a press from up adds it.
  if (state_ == kUp && wm) wm->AddCapture(this);
  SetState(kDown);
  // Called for its side effect: a press on a masked pixel drops straight back to up and releases
  // the capture.
  IsOutside(point);
  return true;
}

bool TButton::OnMouseMove(TPoint point) {
  if (IsOutside(point)) return false;
  if (state_ == kUp) {
    SetState(kOver);
    if (TWindowManager* wm = Manager()) wm->AddCapture(this);
  }
  return true;
}

bool TButton::OnMouseLeave() {
  if (state_ != kUp) {
    if (TWindowManager* wm = Manager()) wm->ReleaseCapture(this);
    SetState(kUp);
  }
  return true;
}

bool TButton::OnMouseUp(TPoint point) {
  // The button is up when the press never began here or was cancelled by dragging off it.
  if (state_ == kUp) return true;
  if (IsOutside(point)) return true;
  // When Fire returns false it has already put the button back to up, and its dialog may be
  // closed, so the state is left alone.
  if (state_ == kDown && !Fire()) return true;
  if (IsShownInModal()) {
    SetState(kOver);
  } else {
    OnMouseLeave();
  }
  return true;
}

bool TButton::Fire() {
  // state_ does not change. kFired selects no layer and no sound in TButton, so this only informs
  // an override.
  OnStateChange(kFired, kDown);
  // The sound comes before Click, whose action may close the dialog and so fail the IsShownInModal
  // test.
  if (sounds_[kClickSound] && IsShownInModal()) PlaySound(kClickSound);
  if (Click()) {
    OnMouseLeave();
    return false;
  }
  // The toggle bit changes after Click, so an action's Run still reads the old value.
  if (buttonType_ == kRadio) {
    SetToggleState(true);
  } else if (buttonType_ == kToggle) {
    Toggle();
  }
  TWindowManager* wm = Manager();
  if (wm && wm->GetTopModal() && wm->GetTopModal() == GetModalWindow()) return true;
  OnMouseLeave();
  return false;
}

bool TButton::Click() {
  TWindowManager* wm = Manager();
  if (!wm) return false;
  TModalWindow* modal = GetModalWindow();
  if ((buttonFlags_ & kClose) && modal) {
    // The close message is queued ahead of the press, and the return value is set at once, before
    // either is processed.
    wm->PostMessage(new TMessage(kCloseWindow, modal->GetIdName(), nullptr));
    if (TWindowScript* script = wm->GetScript()) script->SetGlobalString("gReturnValue", GetName());
  }
  TWindow* target = parent_;
  if (buttonFlags_ & kSendToParent) {
    TModalWindow* top = wm->GetTopModal();
    target = top ? top->GetParent() : nullptr;
  }
  // The message and its target are settled before the action runs, because the action may pop the
  // dialog and change which modal is on top.
  auto* message = new TMessage(kButtonPress, GetName(), target);
  if (!action_) {
    wm->PostMessage(message);
    return false;
  }
  action_->Run(this);
  // Run may take the button out of the tree but must not delete it, since its members are still
  // read here. If it is out, its parent went with it, so the press is posted only when it is aimed
  // at the dialog's parent, and is otherwise deleted.
  if (InRootTree(this)) {
    wm->PostMessage(message);
    return false;
  }
  if (buttonFlags_ & kSendToParent) {
    wm->PostMessage(message);
  } else {
    delete message;
  }
  return true;
}

void TButton::SetToggleState(bool on) {
  // Turning a button off skips this block, so the spider's calls to SetToggleState(false) do not
  // start another search. If no window up to this button begins a group, the others keep their
  // state.
  if (on && buttonType_ == kRadio && parent_) {
    TRadioButtonSpider spider(this);
    parent_->ForEachChild(&spider, true);
    if (spider.groupStart) {
      spider.pass = 1;
      parent_->ForEachChild(&spider, true);
    }
  }
  if (on) {
    buttonFlags_ |= kToggledOn;
  } else {
    buttonFlags_ &= ~kToggledOn;
  }
  SetState(state_);
  if (TWindowManager* wm = Manager()) wm->Invalidate();
}

void TButton::Toggle() {
  buttonFlags_ ^= kToggledOn;
  SetState(state_);
  if (TWindowManager* wm = Manager()) wm->Invalidate();
}

// Returning false ends the walk. With a, b, c, d where a and d begin groups, turning on c makes
// pass 0 note a and stop at c; pass 1 then clears a and b, skips c and stops at d.
bool TRadioButtonSpider::Visit(TWindow* window) {
  const bool first = (window->GetFlags() & TWindow::kFlagRadioFirst) != 0;
  if (pass == 0) {
    // Overwritten at each mark, so the last one up to the button wins, which may be the button
    // itself.
    if (first) groupStart = window;
    return window != button;
  }
  if (!inGroup) {
    if (window != groupStart) return true;
    inGroup = true;
  } else if (first) {
    return false;
  }
  if (window != button) {
    // Windows of other kinds are passed over, but a TButton inside the group is turned off
    // whatever its type.
    if (TButton* other = TButton::FromWindow(window)) other->SetToggleState(false);
  }
  return true;
}
