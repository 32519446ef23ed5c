/*
 * Links the options dialog's controls to the current player's preferences and to sound events. In
 * TOptions, PostCreate loads the controls, OnMessage turns slider changes into volume events, and
 * a slider release or the script's SaveVolumes call stores the levels. Levels are whole
 * thousandths in the preferences and fractions in the sliders. TMouseEventSlider stands apart: it
 * times a drag sound by the animation clock and leaves the movement to TSlider.
 */
#include "src/screens/options.h"

#include "core/files/prefs.h"
#include "core/ui/button.h"
#include "core/ui/message.h"
#include "core/ui/windowanim.h"
#include "core/ui/windowstyle.h"
#include "src/game/application.h"
#include "src/game/mediator.h"

namespace {

// Gives -1 when there is no application; the preference helpers pass it on as the player index.
int CurrentUser() {
  GApplication* app = GetApplication();
  return app ? app->GetCurrentUser() : -1;
}

int GetPref(const char* key, int def) {
  TPrefs* prefs = GetGamePrefs();
  return prefs ? prefs->GetInt(key, def, CurrentUser()) : def;
}

void SetPref(const char* key, int value) {
  if (TPrefs* prefs = GetGamePrefs()) prefs->SetInt(key, value, CurrentUser(), true);
}

}  // namespace

// --- TOptions ----------------------------------------------------------------------------------

TOptions::TOptions() { bindings_.Member("SaveVolumes", this, &TOptions::SaveVolumes); }

TOptions::~TOptions() { bindings_.Clear(); }

TWindow* TOptions::Create() { return new TOptions(); }
TClassId TOptions::GetClassId() { return reinterpret_cast<TClassId>(&TOptions::Create); }
bool TOptions::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

// The kind check comes before the cast, so a child of another class under this name counts as
// missing.
TSlider* TOptions::FindSlider(const char* name) {
  TWindow* child = FindChild(name, -1);
  return child && child->IsKindOf(TSlider::GetClassId()) ? static_cast<TSlider*>(child) : nullptr;
}

void TOptions::PostCreate(TWindowStyle& /*style*/) {
  if (TButton* full = TButton::FromWindow(FindChild("fullscreen", -1))) {
    GApplication* app = GetApplication();
    // The switch is inverted: on means windowed, off means full screen.
    full->SetToggleState(!(app && app->IsFullScreen()));
  }
  // Must be set before the sliders below: SetValue sends a change message to OnMessage, which
  // reads muted_ to decide whether to play the event.
  muted_ = GetPref("soundoff", 0) != 0;
  if (TButton* mute = TButton::FromWindow(FindChild("mutebox", -1))) mute->SetToggleState(muted_);
  if (TSlider* sfx = FindSlider("sfxlevelslider")) {
    // A stored 750 becomes 0.75.
    sfx->SetValue(static_cast<float>(GetPref("soundlevel", GApplication::kDefaultVolume)) / 1000.0f);
  }
  if (TSlider* music = FindSlider("musiclevelslider")) {
    music->SetValue(static_cast<float>(GetPref("musiclevel", GApplication::kDefaultVolume)) / 1000.0f);
  }
}

bool TOptions::OnMessage(TMessage* message) {
  // Matches by name alone, whatever the message type, and does not consume the message.
  if (message->mName == "mutebox") {
    if (TButton* mute = TButton::FromWindow(FindChild("mutebox", -1))) muted_ = mute->GetToggleState();
  }
  if (message->mType == kSliderValChanged) {
    if (message->mName == "sfxlevelslider") {
      if (TSlider* sfx = FindSlider("sfxlevelslider")) {
        if (!muted_) GLogicalMediator::Instance().PlaySoundEvent("Sfx Volume", sfx->GetValue());
        return true;
      }
    } else if (message->mName == "musiclevelslider") {
      if (TSlider* music = FindSlider("musiclevelslider")) {
        if (!muted_) GLogicalMediator::Instance().PlaySoundEvent("Music Volume", music->GetValue());
        return true;
      }
    }
  } else if (message->mType == kSliderMouseUp) {
    SaveVolumes();
  }
  return false;
}

void TOptions::SaveVolumes() {
  if (TSlider* sfx = FindSlider("sfxlevelslider")) {
    // The cast truncates: 0.7499 is stored as 749. A missing slider leaves its preference as it
    // was.
    SetPref("soundlevel", static_cast<int>(sfx->GetValue() * 1000.0f));
  }
  if (TSlider* music = FindSlider("musiclevelslider")) {
    SetPref("musiclevel", static_cast<int>(music->GetValue() * 1000.0f));
  }
}

// --- TMouseEventSlider -------------------------------------------------------------------------

TWindow* TMouseEventSlider::Create() { return new TMouseEventSlider(); }
TClassId TMouseEventSlider::GetClassId() { return reinterpret_cast<TClassId>(&TMouseEventSlider::Create); }
bool TMouseEventSlider::IsKindOf(TClassId id) const { return id == GetClassId() || TSlider::IsKindOf(id); }

void TMouseEventSlider::Init(TWindowStyle& style) {
  TSlider::Init(style);
  soundEvent_ = style.GetString("move_vesk_sound", str());
  // The default 0 turns the drag sound off, because OnMouseMove requires a positive delay.
  soundDelay_ = style.GetInt("move_vesk_sound_delay", 0);
}

bool TMouseEventSlider::OnMouseDown(TPoint point) {
  soundDragging_ = true;
  return TSlider::OnMouseDown(point);
}

bool TMouseEventSlider::OnMouseUp(TPoint point) {
  soundDragging_ = false;
  return TSlider::OnMouseUp(point);
}

bool TMouseEventSlider::OnMouseMove(TPoint point) {
  TWindowAnim* anim = GetAnim();
  const int now = anim ? static_cast<int>(anim->GetTime()) : 0;
  // The test is strict: with delay 100 and the last sound at 120, a move at 220 is silent and one
  // at 221 plays. lastSoundTime_ is kept between drags, so a quick new press still waits out the
  // delay. Without an animation the time reads 0 and nothing plays.
  if (soundDragging_ && soundDelay_ > 0 && now - lastSoundTime_ > soundDelay_) {
    lastSoundTime_ = now;
    GLogicalMediator::Instance().PlaySoundEvent(soundEvent_, 0);
  }
  return TSlider::OnMouseMove(point);
}
