#pragma once
// TOptions: the options dialog ("OptionsWindow"). It shows the full-screen switch, the mute box
// and the effects and music sliders of the current player, sends each volume change to the
// audio library and saves both volumes into the player's preferences. Switching the display
// and muting are left to the dialog's script.
// TMouseEventSlider: a slider ("SoundSlider") that plays an audio event, at most once per
// delay, while it is dragged.
#include "core/ui/slider.h"
#include "core/ui/window.h"
#include "src/screens/screenscript.h"

class TOptions : public TWindow {
 public:
  // Binds "SaveVolumes".
  TOptions();
  ~TOptions() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TOptions"; }
  bool IsKindOf(TClassId id) const override;
  // Sets the buttons and sliders from the preferences (the sliders with their messages, so
  // both volumes are sent once unless muted); the default post-create is not run.
  void PostCreate(TWindowStyle& style) override;
  bool OnMessage(TMessage* message) override;

  // Both sliders' values x 1000 into "soundlevel" and "musiclevel".
  void SaveVolumes();
  bool IsMuted() const { return muted_; }

 private:
  TSlider* FindSlider(const char* name);

  bool muted_ = false;
  TScreenBindings bindings_;
};

class TMouseEventSlider : public TSlider {
 public:
  TMouseEventSlider() = default;
  ~TMouseEventSlider() override = default;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TMouseEventSlider"; }
  bool IsKindOf(TClassId id) const override;
  // The slider's keys, then "move_vesk_sound" and "move_vesk_sound_delay".
  void Init(TWindowStyle& style) override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;

  const str& GetSoundEvent() const { return soundEvent_; }
  int GetSoundDelay() const { return soundDelay_; }

 private:
  bool soundDragging_ = false;
  int lastSoundTime_ = 0;
  str soundEvent_;
  int soundDelay_ = 0;
};
