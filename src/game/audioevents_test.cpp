/*
 * Checks that an event without values still passes enough zero arguments for the library's
 * variadic call, and that an installed sink receives events in place of the library.
 */
#include "src/game/audioevents.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "audio/api/vesk_exports.h"

namespace {

// The replaced library function is a plain function pointer and can't capture anything, so it
// leaves its results in these globals.
std::string gName;
std::vector<double> gValues;

// Takes what a patch with the most parameters would take.
void Receive(const char* name, ...) {
  gName = name;
  gValues.clear();
  va_list args;
  va_start(args, name);
  // Reading more arguments than the caller passed is undefined, so this relies on SendAudioEvent
  // sending the full number.
  for (int i = 0; i < VESK_MAX_EVENT_PARAMETERS; ++i) gValues.push_back(va_arg(args, double));
  va_end(args);
}

TEST(AudioEvents, AnEventWithoutValuesCarriesEnoughForAnyPatch) {
  SetVeskEventForTesting(&Receive);
  SendAudioEvent("Music Menu");
  SetVeskEventForTesting(nullptr);
  EXPECT_EQ(gName, "Music Menu");
  EXPECT_EQ(gValues, std::vector<double>(VESK_MAX_EVENT_PARAMETERS, 0.0));
}

TEST(AudioEvents, TheSinkTakesEventsInsteadOfTheLibrary) {
  // Clears what another test may have left, so an empty name at the end proves that the library
  // function was not called.
  gName.clear();
  std::vector<std::string> seen;
  SetVeskEventForTesting(&Receive);
  SetAudioEventSink([&](const str& name, bool hasValue, float) {
    seen.push_back(std::string(name.CStr()) + (hasValue ? "=value" : ""));
  });
  SendAudioEvent("a");
  SendAudioEventF("b", 0.5f);
  SetAudioEventSink(nullptr);
  SetVeskEventForTesting(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b=value"}));
  EXPECT_TRUE(gName.empty());
}

}  // namespace
