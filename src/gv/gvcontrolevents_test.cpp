/*
 * Checks event names and indexes in both directions, the shift to "_ch" variants, and then the
 * tutorial rule and the result bits.
 */
#include "src/gv/gvcontrolevents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GVControlEvents, NamesIndexesAndCheckedVariants) {
  const char* names[] = {"normal", "down", "up", "enter", "move", "leave", "press", "disable", "blink"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(GVControlEventName(i), names[i]);
    EXPECT_EQ(GVControlEventIndex(names[i]), i);
    // For "press", 6 becomes 15, whose name "press_ch" must lead back to 15.
    int ch = GVCheckedEvent(i);
    EXPECT_EQ(ch, i + 9);
    EXPECT_EQ(std::string(GVControlEventName(ch)), std::string(names[i]) + "_ch");
    EXPECT_EQ(GVControlEventIndex(GVControlEventName(ch)), ch);
  }
  EXPECT_STREQ(GVControlEventName(kGVEventReinit), "reinit");
  EXPECT_EQ(GVCheckedEvent(kGVEventReinit), kGVEventReinit);
  // An event already in its "_ch" form is not shifted again, so 12 stays 12 rather than becoming
  // 21.
  EXPECT_EQ(GVCheckedEvent(12), 12);
  EXPECT_STREQ(GVControlEventName(19), "");
  EXPECT_STREQ(GVControlEventName(-1), "");
  EXPECT_EQ(GVControlEventIndex("pressed"), -1);
}

TEST(GVControlEvents, TutorialBlockingAndResults) {
  for (int e = 0; e < kGVEventCount; ++e)
    EXPECT_EQ(GVTutorialMayBlock(e), e != kGVEventNormal && e != kGVEventMove) << e;
  EXPECT_EQ(GVCombineResult(false, false), 0);
  EXPECT_EQ(GVCombineResult(true, false), 1);
  EXPECT_EQ(GVCombineResult(false, true), 2);
  EXPECT_EQ(GVCombineResult(true, true), 3);
}

}  // namespace
