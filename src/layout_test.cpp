// The layout of every level of our content as the real program shows it at the start: each
// object that stands on the field (beds, sources, machines, the phone, the drive-up place)
// lies inside the field the player sees, clear of the HUD, wherever the player scrolls the
// view, and none stands under another.
// A picture's box is its drawn frames (children with no alpha left out), less a margin of
// transparent edge; two boxes may touch but not overlap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/event.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/gameclasses.h"
#include "src/gv/gvobject.h"
#include "harness/test_env.h"

namespace {

using namespace gamerun;

struct Box {
  std::string name;
  float left, top, right, bottom;
};

// The union of the drawn frames of the visual and its children (two levels down), on the screen.
void Unite(GVObject* v, int depth, const TVec2& offset, Box* box) {
  if (!v || !v->effective.visible || v->effective.alpha < 0.05f) return;
  if (v->GetCurrentFrame()) {
    GVRect r = v->GetBounds(nullptr, false);
    if (r.right > r.left && r.bottom > r.top) {
      box->left = std::min(box->left, r.left - offset.x);
      box->top = std::min(box->top, r.top - offset.y);
      box->right = std::max(box->right, r.right - offset.x);
      box->bottom = std::max(box->bottom, r.bottom - offset.y);
    }
  }
  if (depth == 0) return;
  for (int i = 0; i < v->ChildCount(); ++i) Unite(v->ChildAt(i), depth - 1, offset, box);
}

std::vector<Box> StandingBoxes() {
  std::vector<Box> boxes;
  GLevel* level = Level();
  if (!level) return boxes;
  const TVec2 offset = GLogicalMediator::Instance().GetFieldOffset();
  // The same objects as the game frames the view on.
  for (GGameObject* o : level->StandingObjects()) {
    o->GetVisual()->UpdateVisual();
    Box b{o->GetName().ToStdString(), 1e9f, 1e9f, -1e9f, -1e9f};
    Unite(o->GetVisual(), 2, offset, &b);
    if (b.right > b.left) boxes.push_back(b);
  }
  return boxes;
}

// Pictures have a transparent edge: this much of each side does not count.
constexpr float kEdge = 0.12f;

Box Core(const Box& b) {
  float dx = (b.right - b.left) * kEdge, dy = (b.bottom - b.top) * kEdge;
  return {b.name, b.left + dx, b.top + dy, b.right - dx, b.bottom - dy};
}

std::string Describe(const Box& b) {
  return b.name + " (" + std::to_string(static_cast<int>(b.left)) + "," + std::to_string(static_cast<int>(b.top)) +
         ")-(" + std::to_string(static_cast<int>(b.right)) + "," + std::to_string(static_cast<int>(b.bottom)) + ")";
}

// The field the player sees between the HUD's bars, right of the orders panel.
constexpr float kFieldLeft = 190, kFieldTop = 46, kFieldRight = 800, kFieldBottom = 530;

void ExpectALayoutThatShowsEveryObject(int number) {
  std::vector<Box> boxes = StandingBoxes();
  ASSERT_GE(boxes.size(), 6u) << "level " << number << ": too few objects found";
  for (const Box& b : boxes) {
    Box c = Core(b);
    EXPECT_TRUE(c.left >= kFieldLeft && c.top >= kFieldTop && c.right <= kFieldRight && c.bottom <= kFieldBottom)
        << "level " << number << ": " << Describe(b) << " is not wholly on the field the player sees";
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      Box a = Core(boxes[i]), b = Core(boxes[j]);
      bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      EXPECT_FALSE(overlap) << "level " << number << ": " << Describe(boxes[i]) << " and " << Describe(boxes[j])
                            << " stand on one another";
    }
  }
}

class LayoutTest : public ::testing::TestWithParam<int> {};

TEST_P(LayoutTest, EveryObjectStandsOnTheVisibleFieldAndNoneUnderAnother) {
  const int number = GetParam();
  tbtest::ScopedUserHome home;
  // The program folder plays the level as its first (level 1's own test copy is replaced).
  const std::string folder = MakeProgramFolder();
  const std::string levels = folder + "/assets/scripts/levels/";
  ASSERT_EQ(unlink((levels + "level_1.lua").c_str()), 0);
  ASSERT_EQ(unlink((levels + "level_1_content.lua").c_str()), 0);
  Link(ProgramFolder() + "/assets/scripts/levels/level_" + std::to_string(number) + ".lua", levels + "level_1.lua");
  RunGame<Driver>(folder, [number](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(400, 364);
    d->WaitFor("game");
    d->Settle(1500);
    d->Check([number] { ExpectALayoutThatShowsEveryObject(number); });
    // However far the player scrolls the view, it keeps them in view.
    for (int key : {kKeyLeft, kKeyUp, kKeyRight, kKeyDown}) {
      for (int i = 0; i < 12; ++i) d->Key(static_cast<uint8_t>(key));
      d->Settle(300);
      d->Check([number] { ExpectALayoutThatShowsEveryObject(number); });
    }
    d->Check([number] {
      if (::testing::Test::HasFailure()) KeepScreen("layout_" + std::to_string(number));
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

INSTANTIATE_TEST_SUITE_P(Levels, LayoutTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "level_" + std::to_string(info.param); });

}  // namespace
