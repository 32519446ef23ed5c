// Every window type the layouts may name has its creator once the game's classes are in, and
// every field-object class the game registers is placed by a level of the content.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/script/luadata.h"
#include "core/script/script.h"
#include "src/game/gamemain.h"
#include "src/game/objectfactory.h"
#include "src/gameclasses.h"

namespace {

TEST(GameWindowTypesTest, EveryTypeIsRegisteredInOrderWithItsCreator) {
  ASSERT_TRUE(RegisterGameClasses());
  const std::vector<std::string> expected = {
      "MainMenu", "OptionsWindow", "Slider", "SoundSlider", "HiscoreWindow", "ChoosePlayerWindow",
      "CreditsWindow", "ProgressBar", "ProgressBarWArrow", "GRIndicatorLabel", "GRoundIndicator", "Loader",
      "GLevelLoaderWnd", "GGameWnd", "GGameCtrl", "GSeparateLayer", "GFlyText", "InterfaceEditor", "GSceneCtrl",
      "GGalleryWnd", "GStorehousePopupWnd", "TutorialWindow", "Label", "particle_layer", "GFlyEmitter",
      "TPSimple", "TPRoaming", "TPTiedToField", "TPVOContoured", "GVPortScroller", "GOrdersBar",
      "GOrdersBarItem", "GProductsBar", "GProductsBarItem", "GButtonEx", "GBunchWnd", "GLevelStatsValues",
      "GLevelTryAgainValues", "GMouseEventListener", "GShopWnd", "GShopWndItem", "GMapItem",
      "GVInterfaceLayer", "GVImage", "GVParticledImage", "GVText", "GVButton", "GVCheckBox",
      "GVDragableButton", "GVPopupHint", "GVThumbnail", "GMapWnd", "GComicsWnd", "GComicsItem", "GTrophyItem",
      "GTrophyRoomWnd", "GVBlinkButton", "GVFlyingScore", "GVProductInfoPopup", "GVProductIconPopup",
      "GVShopPopup", "GVOrderInfoImage", "GOrderQueuedAccelerator", "GResourceQueuedAccelerator",
      "GSmartAccelerator", "GOrdersBarPacifier"};
  std::vector<std::string> names;
  for (const GWindowTypeEntry& entry : GameWindowTypes()) {
    names.push_back(entry.name);
    EXPECT_TRUE(entry.creator != nullptr) << entry.name;
  }
  EXPECT_EQ(names, expected);
  // "Label" is the indicator label under a second name.
  TWindowCreator label = nullptr, indicator = nullptr;
  for (const GWindowTypeEntry& entry : GameWindowTypes()) {
    if (std::string(entry.name) == "Label") label = entry.creator;
    if (std::string(entry.name) == "GRIndicatorLabel") indicator = entry.creator;
  }
  EXPECT_EQ(label, indicator);
  // The custom text edit has its own entry.
  EXPECT_NE(TextEditWindowType().creator, nullptr);
}

// The classes of the objects a level brings into play: those it places, their children and
// the objects they make (the bed's pots, the plants of the level's seeds, the drive-up's
// customers), as read from its tables.
constexpr const char* kPlacedClasses = R"(
local types = Base_types.object_types
local seen, classes = {}, {}
local function place(name)
  local t = types[name]
  if t == nil or seen[name] then return end
  seen[name] = true
  if t.class_name then classes[t.class_name] = true end
  for _, child in ipairs(t.childs or {}) do place(child.base_type) end
  if t.main_type then place(t.main_type) end
end
for _, o in pairs(LevelData.objects_data or {}) do place(o.base_type) end
for seed in pairs(LevelData.level.seed or {}) do place(seed) end
if table.getn((LevelData.level_orders or {}).drive_up or {}) > 0 then place("client") end
local names = {}
for name in pairs(classes) do table.insert(names, name) end
gPlaced = table.concat(names, ",")
)";

// Registered classes no level places: the bases that only their subclasses bring, and the
// classes still waiting for the level that brings them. A class leaves the waiting list when
// its level comes.
const std::set<std::string> kBaseClasses = {"GSimpleObject", "GHeapActionObject", "GObjectContainer"};
const std::set<std::string> kWaitingForALevel = {
    "GBirdies",   "GCompost",     "GDryer",           "GExpanderSource", "GGoopherHome", "GHeapGround",
    "GHeapPot",   "GPackMachine", "GPotGroundMachine", "GRefrigerator",   "GSeasonObject"};

// Runs the content's level files as the level loader does, each read from the source tree
// (a file's includes are served from there too).
class LevelFiles {
 public:
  LevelFiles() {
    script_.DoLuaString(
        "gFiles = {}\n"
        "function dofile(name) local f = assert(loadstring(assert(gFiles[name], name), name)); return f() end");
  }
  void Provide(const std::string& name) {
    std::ifstream in(std::string(TB_SOURCE_ROOT) + "/assets/" + name);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << name;
    const std::string code = "gFiles[" + LuaQuote(str(name.c_str())).ToStdString() +
                             "] = " + LuaQuote(str(text.str().c_str())).ToStdString();
    script_.DoLuaString(str(code.c_str()));
  }
  TScript& Script() { return script_; }

 private:
  TScript script_;
};

int LevelCount() {
  LevelFiles files;
  files.Provide("scripts/levels/level_list.lua");
  files.Script().DoLuaString("dofile('scripts/levels/level_list.lua'); gCount = table.getn(LevelList)");
  return static_cast<int>(files.Script().GetGlobalNumber("gCount"));
}

// The classes level n brings into play.
std::set<std::string> PlacedBy(int n) {
  LevelFiles files;
  files.Provide("scripts/levels/stages.lua");
  files.Provide("scripts/levels/level_" + std::to_string(n) + ".lua");
  files.Script().DoLuaString(str::Format("function CPP_GetLevelNum() return %d end", n));
  files.Script().DoLuaString("dofile('scripts/levels/stages.lua')");
  files.Script().DoLuaString(kPlacedClasses);
  std::set<std::string> placed;
  std::string list = files.Script().GetGlobalString("gPlaced").ToStdString();
  for (size_t at = 0; at < list.size();) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    placed.insert(list.substr(at, comma - at));
    at = comma + 1;
  }
  return placed;
}

TEST(PlacedClassesTest, EveryRegisteredObjectClassIsPlacedByALevelOrWaitsForOne) {
  RegisterGameClasses();
  const int levels = LevelCount();
  ASSERT_GE(levels, 4);
  std::set<std::string> placed;
  for (int n = 1; n <= levels; ++n) {
    std::set<std::string> own = PlacedBy(n);
    EXPECT_GE(own.size(), 8u) << "level " << n << " was not read";
    placed.insert(own.begin(), own.end());
  }
  std::vector<str> registered = GObjectFactory::Instance().ObjectClassNames();
  ASSERT_FALSE(registered.empty());
  std::set<std::string> names;
  for (const str& name : registered) {
    const std::string n = name.ToStdString();
    names.insert(n);
    const bool listed = kBaseClasses.count(n) || kWaitingForALevel.count(n);
    if (placed.count(n)) {
      EXPECT_FALSE(listed) << n << " is placed by a level now: take it off the list of classes no level places";
    } else {
      EXPECT_TRUE(listed) << "no level places " << n << ", and it is not listed as waiting for its level";
    }
  }
  for (const std::set<std::string>* list : {&kBaseClasses, &kWaitingForALevel}) {
    for (const std::string& n : *list) EXPECT_TRUE(names.count(n)) << n << " is listed but not registered";
  }
  for (const std::string& n : placed) EXPECT_TRUE(names.count(n)) << "a level places " << n << ", which is not registered";
}

}  // namespace
