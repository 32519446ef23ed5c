/*
 * Checks the options dialog and the sound slider through the values they show, the preferences
 * they store and the audio events the base fixture records. OptionsTest writes preferences, builds
 * the dialog and then feeds it messages directly, with no real mouse input. SoundSliderTest drives
 * mouse calls by hand while it advances the fake clock, so the times at which sounds play are
 * exact.
 */
#include "src/screens/options.h"

#include <string>
#include <vector>

#include "core/files/prefs.h"
#include "core/ui/button.h"
#include "core/ui/message.h"
#include "src/screens/screens_test_fixture.h"

namespace {

using screentest::ScreenTest;

class OptionsTest : public ScreenTest {
 protected:
  // Ann (player 0) with the stored volumes and mute box.
  TOptions* Open(int sound, int music, int soundOff, bool fullScreen = false) {
    // The preferences and the full-screen flag have to be in place before Build, because
    // PostCreate reads them as the dialog is created.
    GApplication* app = StartApp({"Ann"}, 0);
    app->GetPrefs()->SetInt("soundlevel", sound, 0);
    app->GetPrefs()->SetInt("musiclevel", music, 0);
    app->GetPrefs()->SetInt("soundoff", soundOff, 0);
    appHost.fullScreen = fullScreen;
    // The music slider is a SoundSlider, so the dialog must also accept a class derived from
    // TSlider.
    Build(
        "OptionsWindow{ name = 'options', w = 400, h = 300, "
        "  Button{ name = 'fullscreen', type = 1 }, Button{ name = 'mutebox', type = 1 }, "
        "  Slider{ name = 'sfxlevelslider', w = 200, h = 20 }, "
        "  SoundSlider{ name = 'musiclevelslider', y = 40, w = 200, h = 20, move_vesk_sound = 'Drag', "
        "    move_vesk_sound_delay = 100 } }");
    return Find<TOptions>("options");
  }
  // The default -99 is a value no test stores, which tells a missing preference from a saved one.
  int Stored(const char* key) { return GetApplication()->GetPrefs()->GetInt(key, -99, 0); }
  void Message(TWindow* to, int type, const char* name) {
    TMessage m(type, name);
    to->OnMessage(&m);
  }
};

TEST_F(OptionsTest, OpeningShowsThePlayersSettingsAndSendsBothVolumes) {
  TOptions* options = Open(750, 300, 0);
  ASSERT_NE(options, nullptr);
  EXPECT_FLOAT_EQ(Find<TSlider>("sfxlevelslider")->GetValue(), 0.75f);
  EXPECT_FLOAT_EQ(Find<TSlider>("musiclevelslider")->GetValue(), 0.3f);
  // The order is fixed by PostCreate, which sets the effects slider before the music slider.
  EXPECT_EQ(events, (std::vector<std::string>{"Sfx Volume 0.750", "Music Volume 0.300"}));
  // Windowed: the full-screen switch shows on; the mute box is off.
  EXPECT_TRUE(Find<TButton>("fullscreen")->GetToggleState());
  EXPECT_FALSE(Find<TButton>("mutebox")->GetToggleState());
  EXPECT_FALSE(options->IsMuted());
}

TEST_F(OptionsTest, OpeningMutedInFullScreenSendsNothing) {
  TOptions* options = Open(500, 500, 1, true);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(Find<TButton>("fullscreen")->GetToggleState());
  EXPECT_TRUE(Find<TButton>("mutebox")->GetToggleState());
  EXPECT_TRUE(options->IsMuted());
}

TEST_F(OptionsTest, AReleaseSavesBothVolumesTruncatedToThousandths) {
  TOptions* options = Open(750, 300, 0);
  // Drops the two events sent on opening, so that only the change below is compared.
  events.clear();
  Find<TSlider>("sfxlevelslider")->SetValue(0.7499f);
  // The recorder prints three decimals, so 0.7499 reads as 0.750 here, while the saved value is
  // cut down to 749.
  EXPECT_EQ(events, (std::vector<std::string>{"Sfx Volume 0.750"}));
  EXPECT_EQ(Stored("soundlevel"), 750);  // not saved before the release
  // The message names the music slider, yet the effects level must be saved as well.
  Message(options, kSliderMouseUp, "musiclevelslider");
  EXPECT_EQ(Stored("soundlevel"), 749);
  EXPECT_EQ(Stored("musiclevel"), 300);
  // The volumes reached the preference file.
  TPrefs reread(true);
  EXPECT_EQ(reread.GetInt("soundlevel", -1, 0), 749);
}

TEST_F(OptionsTest, WithTheMuteBoxOnDragsChangeAndSaveButSendNothing) {
  TOptions* options = Open(500, 500, 0);
  Find<TButton>("mutebox")->SetToggleState(true);
  // The dialog reads the button's state only when a message named "mutebox" reaches it, so the
  // test sends one after each switch.
  Message(options, kButtonPress, "mutebox");
  EXPECT_TRUE(options->IsMuted());
  events.clear();
  Find<TSlider>("sfxlevelslider")->SetValue(0.2f);
  Find<TSlider>("musiclevelslider")->SetValue(0.9f);
  Message(options, kSliderMouseUp, "sfxlevelslider");
  // Muting stops the events only; the slider values still change, and the release stores them.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Stored("soundlevel"), 200);
  EXPECT_EQ(Stored("musiclevel"), 900);
  // Off again: the next change is heard.
  Find<TButton>("mutebox")->SetToggleState(false);
  Message(options, kButtonPress, "mutebox");
  Find<TSlider>("musiclevelslider")->SetValue(0.5f);
  EXPECT_EQ(events, (std::vector<std::string>{"Music Volume 0.500"}));
}

TEST_F(OptionsTest, TheScriptSavesThroughSaveVolumesWhileTheWindowLives) {
  TOptions* options = Open(500, 500, 0);
  Find<TSlider>("musiclevelslider")->SetValue(0.25f);
  Run("SaveVolumes()");
  EXPECT_EQ(Stored("musiclevel"), 250);
  // The destructor clears the binding, which leaves the Lua global nil.
  delete options;
  EXPECT_EQ(Eval("SaveVolumes"), "nil");
}

TEST_F(OptionsTest, MissingOrOtherChildrenAreSkipped) {
  StartApp({"Ann"}, 0);
  // The first child has the right name but is no button, the second is no slider, and the music
  // slider is absent altogether.
  Build("OptionsWindow{ name = 'options', Text{ name = 'mutebox' }, Window{ name = 'sfxlevelslider' } }");
  TOptions* options = Find<TOptions>("options");
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(events.empty());
  Message(options, kSliderMouseUp, "sfxlevelslider");
  Message(options, kButtonPress, "mutebox");
  // Still the default: a save with no usable slider writes nothing.
  EXPECT_EQ(GetApplication()->GetPrefs()->GetInt("soundlevel", -99, 0), -99);
}

// --- the sound slider ----------------------------------------------------------------------------

class SoundSliderTest : public ScreenTest {
 protected:
  // A second slider in the same dialog needs its own name, or Find could return the first one.
  TMouseEventSlider* Make(int delay, const std::string& name = "s") {
    Build("SoundSlider{ name = '" + name + "', w = 200, h = 20, move_vesk_sound = 'Slider Drag', move_vesk_sound_delay = " +
          std::to_string(delay) + " }");
    return Find<TMouseEventSlider>(name.c_str());
  }
  // Moves every 30 ms from now until the end, collecting the times the sound played.
  std::vector<unsigned> Drag(TMouseEventSlider* s, unsigned until) {
    std::vector<unsigned> played;
    // Advances the shared clock and leaves it past the end, so a later call carries on from there:
    // after an end of 1400 the next call starts at 1420.
    for (; uitest::g_now <= until; uitest::g_now += 30) {
      // A longer event list after the move means that this move played the sound.
      size_t before = events.size();
      s->OnMouseMove(TPoint{10, 10});
      if (events.size() > before) played.push_back(uitest::g_now);
    }
    return played;
  }
};

TEST_F(SoundSliderTest, ReadsItsStyleAndIsAKindOfSlider) {
  TMouseEventSlider* s = Make(100);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetSoundEvent(), "Slider Drag");
  EXPECT_EQ(s->GetSoundDelay(), 100);
  EXPECT_TRUE(s->IsKindOf(TSlider::GetClassId()));
  EXPECT_EQ(s->GetClassName(), "TMouseEventSlider");
}

TEST_F(SoundSliderTest, ADragPlaysTheSoundAboutEvery120MsWithDelay100) {
  TMouseEventSlider* s = Make(100);
  s->OnMouseDown(TPoint{10, 10});
  // The dialog's clock began at 0 when it opened (at 1000): the first sound plays once it is
  // more than the delay past 0, then at the first move more than 100 ms after the last sound.
  EXPECT_EQ(Drag(s, 1400), (std::vector<unsigned>{1120, 1240, 1360}));
  // The drag sound is sent with the value 0, unlike the volume events, which carry the slider's
  // value.
  EXPECT_EQ(events.front(), "Slider Drag 0.000");
  // Released: moves are silent.
  s->OnMouseUp(TPoint{10, 10});
  // Empties the list so that a sound after the release cannot hide among the earlier ones.
  events.clear();
  Drag(s, 2000);
  EXPECT_TRUE(events.empty());
}

TEST_F(SoundSliderTest, WithoutADelayOrADragNothingPlays) {
  // With delay 0 the positive-delay condition fails, even though the button is held.
  TMouseEventSlider* s = Make(0);
  s->OnMouseDown(TPoint{10, 10});
  Drag(s, 1500);
  EXPECT_TRUE(events.empty());
  // This one has a delay but gets no press, so its moves count as hovering.
  TMouseEventSlider* hovered = Make(50, "s2");
  Drag(hovered, 2000);
  EXPECT_TRUE(events.empty());
}

}  // namespace
