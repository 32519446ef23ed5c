#pragma once
// Tests with the real action planner and scene manager: level 1 with scenes and an object
// script of the test's own, a fake clock, and field objects (characters, seed sacs,
// flowerbeds) made from Lua type tables and registered in the level.
#include <memory>
#include <string>

#include "core/base/clock.h"
#include "core/base/str.h"
#include "src/game/level.h"
#include "src/level/actionplanner.h"
#include "src/level/flowerbed.h"
#include "src/level/objecttask.h"
#include "src/level/personage.h"
#include "src/level/scenemanager.h"
#include "src/level/seedsac.h"
#include "src/objects/objects_test_fixture.h"

namespace plannertest {

using namespace objtest;

inline unsigned gNow = 0;
inline unsigned FakeNow() { return gNow; }

class LevelPlannerTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterTaskClasses();
    RegisterSceneClasses();
    RegisterPersonageClasses();
    RegisterSeedSacClasses();
    gNow = 1000;
    SetAppTimeSource(&FakeNow);
  }
  void TearDown() override {
    if (scenes) scenes->Reset();
    if (planner) planner->ResetAll();
    if (GGameData* data = GObjectFactory::Instance().GetGameData()) data->UnloadLevel();
    hub.SetSceneManager(nullptr);
    host.tasks.Clear();
    SetAppTimeSource(nullptr);
    ObjectsTest::TearDown();
  }

  // Level 1 with a real planner and scene manager, the scenes of `scenesText` and the objects'
  // script (Lua text) at `scriptName` ("scripts/objects/..."); null when the level did not load.
  GLevel* StartLevel(const char* scenesText, const char* scriptName, const std::string& script) {
    Put("assets/scripts/levels/scenes.lua", scenesText);
    Put(std::string("assets/") + scriptName, script);
    BuildAssetIndex("assets", "");
    auto owned = std::make_unique<GActionPlanner>();
    planner = owned.get();
    hub.SetActionPlanner(std::move(owned));
    auto manager = std::make_unique<GSceneManager>();
    scenes = manager.get();
    hub.SetSceneManager(std::move(manager));
    scenes->LoadScenes("scripts/levels/scenes.lua");
    level = LoadLevel(1);
    return level;
  }

  // An object of the type table (Lua text), activated at `at`.
  template <class T>
  T* Add(T* o, const char* type, const char* name, const char* table, const TVec2& at) {
    std::unique_ptr<TLuaTable> t = Lua(table);
    EXPECT_TRUE(o->Load(type, t.get()));
    EXPECT_TRUE(o->Init(name, nullptr, nullptr, nullptr, nullptr));
    o->SetScreenPosition(at, 0);
    EXPECT_TRUE(level->RegisterObject(o));
    o->Activate();
    return o;
  }
  GPersonage* AddWalker(const char* name, const char* type, const TVec2& at) {
    return Add(new GPersonage(), type, name, walkerType, at);
  }
  // A seed sac of base type "sac" for the seed, activated at `at`.
  GSeedSac* AddSac(const char* name, const char* seed, const TVec2& at) {
    auto* sac = new GSeedSac();
    std::unique_ptr<TLuaTable> t = Lua(sacType);
    EXPECT_TRUE(sac->Load("sac", t.get()));
    std::unique_ptr<TLuaTable> inst = Lua(std::string("{ main_expected_subtype = '") + seed + "' }");
    EXPECT_TRUE(sac->Init(name, inst.get(), nullptr, nullptr, nullptr));
    sac->SetScreenPosition(at, 0);
    EXPECT_TRUE(level->RegisterObject(sac));
    sac->Activate();
    return sac;
  }
  // A flowerbed of base type "bed" from its type table (Lua text) at (x, y).
  GFlowerbed* AddFlowerbed(const char* name, const char* type, int x, int y) {
    auto* bed = new GFlowerbed();
    std::unique_ptr<TLuaTable> t = Lua(type);
    EXPECT_TRUE(bed->Load("bed", t.get()));
    bed->SetBaseType("bed");
    std::unique_ptr<TLuaTable> inst = Lua(str::Format("{ pos_x = %d, pos_y = %d }", x, y).CStr());
    EXPECT_TRUE(bed->Init(name, inst.get(), nullptr, nullptr, t.get()));
    EXPECT_TRUE(level->RegisterObject(bed));
    return bed;
  }

  // The type tables (Lua text) of the test's characters and seed sacs.
  const char* walkerType = "{ class_name = 'GPersonage' }";
  const char* sacType = "{ class_name = 'GSeedSac' }";

  GActionPlanner* planner = nullptr;
  GSceneManager* scenes = nullptr;
  GLevel* level = nullptr;
};

}  // namespace plannertest
