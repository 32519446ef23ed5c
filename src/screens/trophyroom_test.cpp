/*
 * Builds trophy rooms from Lua constructor text and checks hints, hovering, the shine and edit
 * mode through mouse events and script calls. Most checks read the controls directly, while the
 * edit-mode test also compares the written coordinate file character by character. SetUp registers
 * the window types and supplies the strings that the hint texts are built from, so both have to be
 * in place before a room is created.
 */
#include "src/screens/trophyroom.h"

#include <string>
#include <vector>

#include "core/files/file.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/particlewnd.h"
#include "src/gv/gv_control_fixture.h"

namespace {

// "<missing>" tells a file that was not written from one that is empty.
std::string ReadUserFile(const char* name) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(name, bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

class TrophyRoomTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    GVControlTest::SetUp();
    ws->RegisterWindowType("GTrophyRoomWnd", &GTrophyRoomWnd::Create);
    ws->RegisterWindowType("GTrophyItem", &GTrophyItem::Create);
    ws->RegisterWindowType("TPVOContoured", &TPVOContoured::Create);
    core.strings["decimal_separator"] = ",";
    core.strings["sell_hint"] = "Sell %s flowers";
    // A file left by an earlier run could otherwise pass for one written by the test.
    FileDelete("user:trophy_room_coords.lua");
  }
  // A room of the controls given (Lua constructors).
  void Room(const std::string& controls) {
    Run("GTrophyRoomWnd{ name = 'room', w = 800, h = 600, xml_anim = 'ctlpanel', " + controls + " }()");
    room = Find<GTrophyRoomWnd>("room");
    ASSERT_NE(room, nullptr);
  }
  GTrophyItem* Item(const char* name) { return Find<GTrophyItem>(name); }

  gametest::TestHost core;
  GTrophyRoomWnd* room = nullptr;
};

// The table covers the literal forms, the string key with and without grouped digits, and the
// empty hint. The unknown key finds no text, so just the "#" remains.
TEST_F(TrophyRoomTest, HintTextsByTheirKind) {
  const struct {
    const char* hint;
    int amount;
    const char* text;
  } cases[] = {
      {"#Best", 0, "#Best"},
      {"sell_hint", 12500, "#Sell 12,500 flowers"},
      {"sell_hint", 0, "#Sell 0 flowers"},
      {"", 7, "#"},
      {"3 stars", 7, "#3 stars"},
      {"unknown_label", 7, "#"},
  };
  for (const auto& c : cases) EXPECT_EQ(GTrophyItem::HintText(c.hint, c.amount), c.text) << c.hint;
}

// The first trophy has a proper popup. The second has a child with the right name but of class
// GVImage, which must not be taken for one.
TEST_F(TrophyRoomTest, ATrophyShowsItsHintPopupWhileHovered) {
  Room("GTrophyItem{ name = 'trophy_button_gold', xml_anim = 'ctlbutton', vx = 100, vy = 100, trophy = 'gold', "
       "  trophy_hint = 'sell_hint', trophy_req_amount = 12500.8, "
       "  GVPopupHint{ name = 'trophy_hint_gold', xml_anim = 'ctldisc', vx = 300, vy = 300 } }, "
       "GTrophyItem{ name = 'trophy_button_wrong', xml_anim = 'ctlbutton', vx = 200, vy = 100, trophy = 'wrong', "
       "  GVImage{ name = 'trophy_hint_wrong', xml_anim = 'ctldisc', vx = 300, vy = 400 } }");
  GTrophyItem* gold = Item("trophy_button_gold");
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->GetTrophyName(), "gold");
  EXPECT_EQ(gold->GetRequiredAmount(), 12500);
  ASSERT_NE(gold->GetHintPopup(), nullptr);
  EXPECT_EQ(gold->GetHintPopup()->GetHint(), "#Sell 12,500 flowers");
  EXPECT_EQ(Item("trophy_button_wrong")->GetHintPopup(), nullptr);
  // The point lies just inside the first trophy, placed at 100, 100; the next move goes to the
  // second one and so leaves the first.
  Move(105, 105);
  EXPECT_NE(gold->GetHintPopup()->GetPhase(), GVPhased::kHidden);
  Move(205, 105);  // a trophy without a popup takes hover all the same
  // Hiding may still be under way or already finished at this point, so either phase is accepted.
  const int phase = gold->GetHintPopup()->GetPhase();
  EXPECT_TRUE(phase == GVPhased::kHiding || phase == GVPhased::kHidden) << phase;
}

// One shine is a contoured particle window and must receive its trophy's visual object. The other
// is a plain window, which the class test has to pass over without a cast.
TEST_F(TrophyRoomTest, TheShineFollowsTheTrophysOutline) {
  Room("GTrophyItem{ name = 'a', xml_anim = 'ctlbutton', shine = 'sparkle', TPVOContoured{ name = 'sparkle' } }, "
       "GTrophyItem{ name = 'b', xml_anim = 'ctlbutton', shine = 'plain', Window{ name = 'plain' } }");
  auto* sparkle = dynamic_cast<TPVOContoured*>(dialog->FindChild("sparkle", -1));
  ASSERT_NE(sparkle, nullptr);
  ASSERT_NE(sparkle->GetHitTester(), nullptr);
  EXPECT_EQ(sparkle->GetHitTester()->mObject, Item("a")->GetObject());
  EXPECT_NE(Item("a")->GetObject(), nullptr);
}

TEST_F(TrophyRoomTest, TrophiesMoveOnlyInEditModeAndOnlyTrophiesAreWritten) {
  Room("GTrophyItem{ name = 'trophy_button_b', xml_anim = 'ctlbutton', vx = 100, vy = 100, dragable = true }, "
       "GTrophyItem{ name = 'trophy_button_a', xml_anim = 'ctlbutton', vx = 10.9, vy = 20 }, "
       "GTrophyItem{ name = 'other', xml_anim = 'ctlbutton', vx = 30, vy = 20 }, "
       "GVButton{ name = 'trophy_button_c', xml_anim = 'ctlbutton', vx = 400, vy = 400 }");
  GTrophyItem* b = Item("trophy_button_b");
  // The same kind of drag is tried before edit mode is on, and the trophy must stay at 100
  // although it is marked as dragable.
  Down(105, 105);
  Move(150, 160);
  Up(150, 160);
  EXPECT_FLOAT_EQ(b->GetPosition().x, 100);
  Run("CPP_Trophies_EnterEditMode()");
  EXPECT_TRUE(room->IsEditMode());
  Down(105, 105);
  Move(140, 150);
  Move(150, 160);
  Up(150, 160);
  EXPECT_FLOAT_EQ(b->GetPosition().x, 150);
  Run("CPP_Trophies_QuitEditMode()");
  EXPECT_FALSE(room->IsEditMode());
  // The file has the dragged place of b and cuts 10.9 to 10 for a. It lists a first although b was
  // created first. The trophy named "other" fails on its name and trophy_button_c on its class.
  EXPECT_EQ(ReadUserFile("user:trophy_room_coords.lua"),
            "trophies_coords = {\n"
            "trophy_button_a = { x=10, y=20 },\n"
            "trophy_button_b = { x=150, y=160 },\n"
            "};");
}

// The functions are bound to the room object, so deleting it must also remove their names from the
// script.
TEST_F(TrophyRoomTest, TheEditFunctionsGoWithTheRoom) {
  Room("");
  EXPECT_EQ(Global("CPP_Trophies_EnterEditMode"), "<function>");
  delete room;
  EXPECT_EQ(Global("CPP_Trophies_EnterEditMode"), "<nil>");
  EXPECT_EQ(Global("CPP_Trophies_QuitEditMode"), "<nil>");
}

}  // namespace
