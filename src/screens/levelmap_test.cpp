/*
 * Checks the level map by building it from Lua layout text, moving a simulated clock and mouse,
 * and reading back the popup, script globals and the written file. The fixture registers the
 * window types and deletes the coordinates file before each test. A test builds its layout with
 * Map and then calls Open before using the mouse, since the input guard would otherwise swallow
 * the events.
 */
#include "src/screens/levelmap.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "src/game/gamecore_test_util.h"
#include "src/gv/gv_control_fixture.h"
#include "src/screens/shop.h"
#include "src/screens/trophyroom.h"

namespace {

std::string ReadUserFile(const char* name) {
  std::vector<uint8_t> bytes;
  // A marker instead of an empty string, so that a file that can't be read differs from an empty
  // one.
  if (!ReadWholeFile(name, bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

class LevelMapTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    // The base goes first because it prepares what the lines below use.
    GVControlTest::SetUp();
    ws->RegisterWindowType("GMapWnd", &GMapWnd::Create);
    ws->RegisterWindowType("GMapItem", &GMapItem::Create);
    ws->RegisterWindowType("GVShopPopup", &GVShopPopup::Create);
    // These two strings decide how the score is written in the hover test: "," between groups and
    // "$" in front.
    core.strings["decimal_separator"] = ",";
    core.strings["currency_string"] = "$%s";
    // Without this a file left by an earlier test could satisfy a check that this test's save
    // should meet.
    FileDelete("user:map_coords.lua");
  }
  // A map of the buttons (the insides of GMapItem{...}) and, unless told, the level popup.
  void Map(const std::vector<std::string>& buttons, bool popup = true) {
    std::string layout = "GMapWnd{ name = 'map', w = 800, h = 600, xml_anim = 'ctlpanel', ";
    // Each entry supplies only the fields that differ; the comma after the last one is valid in a
    // Lua table.
    for (const std::string& b : buttons) layout += "GMapItem{ xml_anim = 'ctlbutton', " + b + " }, ";
    if (popup) layout += "GVShopPopup{ name = 'level_popup_hint', xml_anim = 'ctldisc', vx = 600, vy = 500 }, ";
    Run(layout + "}()");
    map = Find<GMapWnd>("map");
    // A failed ASSERT here returns from Map only, so the calling test would go on with a null map.
    ASSERT_NE(map, nullptr);
  }
  // Lets the input guard run out.
  void Open() {
    // Three ticks of 40 ms bring the guard from 3 to 0, as many as GMapWnd starts with.
    for (int i = 0; i < 3; ++i) RunTasksAt(uitest::g_now + 40);
  }

  gametest::TestHost core;
  GMapWnd* map = nullptr;
};

TEST_F(LevelMapTest, InputIsSwallowedForTheFirstThreeTicks) {
  Run("gPressed = 0");
  Map({"name = 'map_level_button1', vx = 100, vy = 100, funcs = { press = function() gPressed = gPressed + 1 end }"});
  EXPECT_EQ(map->GetInputGuard(), 3);
  // The same click is made with the guard at 3, at 1 and at 0; only the last may reach the
  // button's press function.
  Down(105, 105);
  Up(105, 105);
  RunTasksAt(uitest::g_now + 40);
  RunTasksAt(uitest::g_now + 40);
  EXPECT_EQ(map->GetInputGuard(), 1);
  Down(105, 105);
  Up(105, 105);
  EXPECT_EQ(Global("gPressed"), "0");
  RunTasksAt(uitest::g_now + 40);
  EXPECT_EQ(map->GetInputGuard(), 0);
  Down(105, 105);
  Up(105, 105);
  EXPECT_EQ(Global("gPressed"), "1");
}

TEST_F(LevelMapTest, HoverShowsTheLevelAndItsGroupedScore) {
  // The fraction .9 shows that the score is cut to 1234567 and not rounded up; the second button
  // has a level but a score of 0.
  Map({"name = 'map_level_button5', vx = 100, vy = 100, level_num = 5, level_score = 1234567.9",
       "name = 'map_level_button6', vx = 200, vy = 100, level_num = 6, level_score = 0"});
  GVShopPopup* popup = map->GetLevelPopup();
  ASSERT_NE(popup, nullptr);
  auto* five = Find<GMapItem>("map_level_button5");
  EXPECT_EQ(five->GetLevelNumber(), 5);
  EXPECT_EQ(five->GetLevelScore(), 1234567);
  EXPECT_EQ(popup->GetPhase(), GVPhased::kHidden);
  Open();
  Move(205, 105);  // a level without a score: no popup
  EXPECT_EQ(popup->GetHint(), "");
  EXPECT_EQ(popup->GetPhase(), GVPhased::kHidden);
  Move(105, 105);
  EXPECT_EQ(popup->GetHint(), "#Level: 5");
  EXPECT_EQ(popup->GetCountHint(), "#Score: $1,234,567");
  // The button stands at (100, 100), so adding 17 to x and taking 17 from y gives (117, 83).
  EXPECT_FLOAT_EQ(popup->GetPosition().x, 117);
  EXPECT_FLOAT_EQ(popup->GetPosition().y, 83);
  EXPECT_NE(popup->GetPhase(), GVPhased::kHidden);
  Move(400, 400);
  const int phase = popup->GetPhase();
  // Hiding may take time, so a popup still on its way out is accepted too.
  EXPECT_TRUE(phase == GVPhased::kHiding || phase == GVPhased::kHidden) << phase;
}

TEST_F(LevelMapTest, AMapWithoutAPopupStillTakesHover) {
  Map({"name = 'map_level_button5', vx = 100, vy = 100, level_num = 5, level_score = 10"}, false);
  EXPECT_EQ(map->GetLevelPopup(), nullptr);
  Open();
  Move(105, 105);
  Move(400, 400);
  // There is no value to compare: the test passes when enter and leave both get through with a
  // null popup.
  SUCCEED();
}

TEST_F(LevelMapTest, ButtonsMoveOnlyInEditModeAndTheFileRecordsThem) {
  Map({"name = 'map_level_button1', vx = 100, vy = 100, dragable = true"});
  Open();
  auto* button = Find<GMapItem>("map_level_button1");
  // The same gesture is made twice, first with edit mode off, where the button must stay, then
  // with it on.
  Down(105, 105);
  Move(150, 160);
  Move(160, 170);
  Up(160, 170);
  EXPECT_FLOAT_EQ(button->GetPosition().x, 100);
  EXPECT_FLOAT_EQ(button->GetPosition().y, 100);
  Run("CPP_Map_EnterEditMode()");
  EXPECT_TRUE(map->IsEditMode());
  Down(105, 105);
  Move(150, 160);
  Move(160, 170);
  Up(160, 170);
  // The button ends at the release point itself, (160, 170), not shifted by the 5 pixels at which
  // it was grabbed.
  EXPECT_FLOAT_EQ(button->GetPosition().x, 160);
  EXPECT_FLOAT_EQ(button->GetPosition().y, 170);
  Run("CPP_Map_QuitEditMode()");
  EXPECT_FALSE(map->IsEditMode());
  EXPECT_EQ(ReadUserFile("user:map_coords.lua"), "map_levels_coords = {\nmap_level_button1 = { x=160, y=170 },\n};");
}

TEST_F(LevelMapTest, TheFileListsPrefixedButtonsInStringOrder) {
  // Covers the edges of the prefix test: a name equal to the prefix is listed, while one a
  // character shorter and one with another beginning are left out. The fractions 41.2 and 120.7
  // come out as 41 and 120.
  Map({"name = 'map_level_button2', vx = 300, vy = 41.2", "name = 'map_level_button10', vx = 120.7, vy = 88",
       "name = 'map_level_button', vx = 5, vy = 6", "name = 'decoration', vx = 1, vy = 2",
       "name = 'map_level_butto', vx = 1, vy = 2"});
  Run("CPP_Map_QuitEditMode()");  // also when edit mode is off
  EXPECT_EQ(ReadUserFile("user:map_coords.lua"),
            "map_levels_coords = {\n"
            "map_level_button = { x=5, y=6 },\n"
            "map_level_button10 = { x=120, y=88 },\n"
            "map_level_button2 = { x=300, y=41 },\n"
            "};");
}

TEST_F(LevelMapTest, AnEmptyMapWritesAnEmptyTable) {
  Map({}, false);
  // With no controls only the opening and closing lines remain, which is still a valid Lua table.
  Run("CPP_Map_QuitEditMode()");
  EXPECT_EQ(ReadUserFile("user:map_coords.lua"), "map_levels_coords = {\n};");
}

TEST_F(LevelMapTest, AnUnwritableFileKeepsTheOldOneAndLeavesEditMode) {
  Map({"name = 'map_level_button1', vx = 100, vy = 100"}, false);
  const std::string path = ResolvePath("user:map_coords.lua", false).ToStdString();
  ASSERT_FALSE(path.empty());
  // A directory standing at the file's path makes the save fail.
  ASSERT_TRUE(std::filesystem::create_directories(path));
  Run("CPP_Map_EnterEditMode()");
  Run("CPP_Map_QuitEditMode()");
  EXPECT_FALSE(map->IsEditMode());
  // The directory can't be read as a file either, hence the marker.
  EXPECT_EQ(ReadUserFile("user:map_coords.lua"), "<missing>");
  EXPECT_NE(LogText().find("Cannot write the coordinates file user:map_coords.lua"), std::string::npos) << LogText();
  // Frees the path again, so that the directory does not block saves in later tests.
  std::filesystem::remove(path);
}

TEST_F(LevelMapTest, TheEditFunctionsGoWithTheMap) {
  Map({});
  // Shows that the function was there first, so the nil checks after the delete mean that the
  // destructor removed it.
  EXPECT_EQ(Global("CPP_Map_QuitEditMode"), "<function>");
  delete map;
  EXPECT_EQ(Global("CPP_Map_EnterEditMode"), "<nil>");
  EXPECT_EQ(Global("CPP_Map_QuitEditMode"), "<nil>");
}

}  // namespace
