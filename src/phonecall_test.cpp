// The phone of level 1 in the real program, on a test copy of the level whose one phone order
// rings three seconds in and briefly: the ringing phone shakes in its waves with the ring-time
// stars over it, rings with a sound at every star and lights the call button; the missed call
// flies its red lost-order text from the phone; the call that comes back is answered with the
// call button. The screens are kept beside the run's files (their paths are logged).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "src/game/audioevents.h"
#include "src/gameclasses.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_hud_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvtextobject.h"
#include "src/gv/statenames.h"
#include "src/hud/accelerators.h"
#include "src/hud/flyingscore.h"

namespace {

using namespace gamerun;

RunSetup PhoneRun() { return {"phonecall", "", 120, 15000, nullptr}; }

// The sound events of the run, in order.
std::vector<std::string>& Sounds() {
  static std::vector<std::string> sounds;
  return sounds;
}

int CountSound(const std::string& name) {
  int n = 0;
  for (const std::string& s : Sounds()) n += s == name;
  return n;
}

// The state a child object of the phone's picture shows.
std::string PhoneState(const char* child) {
  GGameObject* phone = Find("phone_1");
  GVObject* visual = phone ? phone->GetVisual() : nullptr;
  GVObject* part = visual ? visual->FindChild(child) : nullptr;
  return part ? TStateNames::Instance().NameOf(part->GetCurrentStateKey()).ToStdString() : std::string("(none)");
}

TEST(PhoneCallTest, ARingingPhoneIsSeenAndHeardAMissedCallCostsInSightAndTheCallButtonAnswers) {
  const std::string folder = MakeProgramFolder("phonecall");
  RunGame<Driver>(folder, [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Check([] { SetAudioEventSink([](const str& name, bool, float) { Sounds().push_back(name.ToStdString()); }); });
    d->Click(400, 364);
    d->WaitFor("game");
    d->Check([] { ASSERT_TRUE(CallButton()) << "the level screen has no call button"; });
    // Until the call the phone stands quiet and the call button is hidden.
    d->UntilKeeping("the phone ringing", [] { return OrderState(false) == GOrder::kCalling; },
                    "a quiet phone and no call button with nobody calling", [] {
                      return PhoneState("main_view") == "normal" && CallButton() && !CallButton()->IsShown();
                    }, 15000);
    // Two seconds of the call on the level's clock (the stars count its ring time down).
    auto rang = std::make_shared<int>(0);
    d->Check([=] { *rang = Level() ? Level()->GetElapsedSeconds() : 0; });
    d->Until("two seconds of the call", [=] { return Level() && Level()->GetElapsedSeconds() >= *rang + 2; }, 10000);
    d->Check([] {
      EXPECT_EQ(PhoneState("main_view"), "phone_call");
      EXPECT_EQ(PhoneState("waves"), "phone_call");
      const std::string stars = PhoneState("stars");
      EXPECT_TRUE(stars == "star_8" || stars == "star_7" || stars == "star_9") << "the ring-time stars show " << stars;
      EXPECT_GE(CountSound("phone_ring"), 2) << "a ring at the start and at every star lost";
      GOrdersBarAccelerator* button = CallButton();
      ASSERT_TRUE(button);
      EXPECT_TRUE(button->IsShown()) << "the call button does not show the call";
      EXPECT_EQ(button->GetTargetName(), "phone_1");
      auto* icon = GVImage::From(TopChild("incoming_call_phone_icon"));
      GVObject* view = icon && icon->GetObject() ? icon->GetObject()->FindChild("main_view") : nullptr;
      ASSERT_TRUE(view);
      EXPECT_EQ(TStateNames::Instance().NameOf(view->GetCurrentStateKey()).ToStdString(), "taxophone");
      std::cout << "the ringing phone: " << KeepScreen("phone_ringing") << std::endl;
    });
    // Unanswered, the call is missed: its penalty flies from the phone in red.
    d->Until("the call missed", [] { return OrderState(false) == GOrder::kWaiting; }, 15000);
    d->Settle(400);
    d->Check([] {
      EXPECT_TRUE(Flying("Order lost! -$10")) << "flying: " << Joined(FlyingTexts());
      EXPECT_TRUE(Flying("FF0000FF")) << "the lost-order text is not red";
      EXPECT_EQ(PhoneState("main_view"), "normal");
      EXPECT_EQ(PhoneState("stars"), "normal");
      EXPECT_FALSE(CallButton() && CallButton()->IsShown()) << "the call button stays after the call";
      std::cout << "the missed call: " << KeepScreen("call_missed") << std::endl;
    });
    // The order rings again ten seconds later; the call button answers it.
    d->Until("the phone ringing again", [] { return OrderState(false) == GOrder::kCalling; }, 20000);
    d->Settle(500);
    d->Click(CallButtonPoint);
    d->Until("the call answered", [] { return OrderState(false) == GOrder::kAccepted; }, 5000);
    d->Check([] {
      EXPECT_EQ(PhoneState("main_view"), "normal");
      EXPECT_GE(CountSound("order_receive"), 1);
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
