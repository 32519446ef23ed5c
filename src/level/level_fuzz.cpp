// The level loader over stored level tables with the game's own classes. The input is save
// text, read as data (never run): a table { number = n, LevelData = {...}, Base_types = {...},
// dynamic_objects = {...}, block = {...} } whose tables the level's script holds in place of
// what its level file would build, and whose block is the level's saved block in the player's
// record. Level n loads from them (every object made and initialised), starts and plays a few
// seconds, writes the next level's block into the record, and level n + 1 loads from that
// block. The written block must read back as a table.
//
// Seeds: at start the game's levels (assets/scripts/levels/level_N.lua) and the test levels
// (src/testdata) are loaded by the real loader and their tables written as save text into the
// first corpus folder, each with and without a saved block.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/files/file.h"
#include "core/files/fuzz_workfolder.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "src/game/audioevents.h"
#include "src/game/cheats.h"
#include "src/game/corehost.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/profile.h"
#include "src/game/savetext.h"
#include "src/game/scriptcall.h"
#include "src/game/statistic.h"
#include "src/level/actionplanner.h"
#include "src/level/cheathost.h"
#include "src/level/expander.h"
#include "src/level/flowerbed.h"
#include "src/level/levelclasses.h"
#include "src/level/levelgrid.h"
#include "src/level/leveltables_util.h"
#include "src/level/lifecycleobject.h"
#include "src/level/machines.h"
#include "src/level/objectcontainer.h"
#include "src/level/objecttask.h"
#include "src/level/ordersmanager.h"
#include "src/level/orderviews.h"
#include "src/level/personage.h"
#include "src/level/scenemanager.h"
#include "src/level/seedsac.h"
#include "src/level/tutorial.h"
#include "src/level/upgradesmanager.h"
#include "src/objects/objectclasses.h"

namespace {

// What the main script of the game offers a level.
constexpr const char* kMainScript = R"(
modals = {}
function DoModal(name) end
function PopModal() end
function getReachedTrophies() end
function GetMoney() return gGlobalPlayerInfo.money end
function SetUserVariable() end
function LevelCompleted() end
function CPP_OnOrdersBarInitComplete() end
function CPP_OnProductsBarInitComplete() end
)";
constexpr const char* kFreshRecord = "gGlobalPlayerInfo = { serialization = {}, money = 0 }";

// t[name] of the table at the absolute index t pushed; the value on the top stored there.
void GetField(lua_State* L, int t, const char* name) {
  lua_pushstring(L, name);
  lua_gettable(L, t);
}
void SetField(lua_State* L, int t, const char* name) {
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_settable(L, t);
}

str Text(const std::string& bytes) { return str(bytes.data(), static_cast<unsigned>(bytes.size())); }

unsigned gNow = 1000;
unsigned Now() { return gNow; }

class Host : public GCoreHost {
 public:
  Host() {
    SetCoreHost(this);
    GLogicalMediator::Instance().BindScriptFunctions();
    GPlayerProfile::Instance().BindScriptFunctions();
    GStatistic::Instance().Attach(&script);
  }
  TScript* GetMainScript() override { return &script; }
  str GetString(const str&) override { return str(); }
  TTaskList* GetTopModalTasks() override { return &tasks; }
  void OpenUrl(const str&) override {}
  TScript script;
  TTaskList tasks;
};

class Wnd : public GGameWndBase {
 public:
  bool LoadLevel(int) override { return true; }
  void SetPlayMode(int) override {}
  void ResetForLevelStart() override {}
  void StopFlyingScores() override {}
  void RefreshScoreText() override {}
  void SetPaused(int, bool) override {}
  TWindow* GetQueueAccelerator() override { return nullptr; }
};

class Ctrl : public GGameCtrlBase {
 public:
  TVec2 GetFieldOffset() override { return TVec2(0, 0); }
};

struct World {
  std::string root;
  Host host;
  Wnd wnd;
  Ctrl ctrl;
};

void Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  if (!in || !out) __builtin_trap();
}

// The working folder's assets: a copy of the source tree's scripts.
World& TheWorld() {
  static World* world = [] {
    std::string root = SetUpFuzzWorkFolder("level-fuzz");
    std::string cmd = "mkdir -p " + root + "/assets && cp -r " + TB_SOURCE_ROOT + "/assets/scripts " + root + "/assets/";
    if (std::system(cmd.c_str()) != 0) __builtin_trap();
    // The test levels build on the content's first level under this name.
    Copy(root + "/assets/scripts/levels/level_1.lua", root + "/assets/scripts/levels/level_1_content.lua");
    BuildAssetIndex("assets", "");
    RegisterLevelClasses();
    SetFatalScriptHandler([](const str&) {});
    SetAudioEventSink([](const str&, bool, float) {});
    SetAppTimeSource(&Now);
    auto* w = new World;
    w->root = root;
    w->host.script.DoLuaString(kMainScript);
    GLogicalMediator& hub = GLogicalMediator::Instance();
    hub.SetGameWnd(&w->wnd);
    hub.SetGameCtrl(&w->ctrl);
    GObjectFactory::Instance().GetGameData();
    hub.MakeLevelManagers();
    return w;
  }();
  return *world;
}

// The input's save text; the load hook reads it again into the level's own script.
std::string gText;

bool LoadFromInput(GLevel& level, const str&, int number, bool editor) {
  return LoadLevelFromSaveText(level, Text(gText), number, editor);
}

void Advance(int ms) {
  for (int t = 0; t < ms; t += 10) {
    gNow += 10;
    TheWorld().host.tasks.Update(0);
  }
}

// Loads level n as the loader screen does (scenes, upgrades, then the level).
GLevel* LoadLevel(int number) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  if (GSceneManagerBase* scenes = hub.GetSceneManager()) scenes->LoadScenes("scripts/levels/scenes.lua");
  if (GUpgradesManagerBase* upgrades = hub.GetUpgradesManager()) upgrades->LoadUpgrades("scripts/levels");
  GGameData* data = GObjectFactory::Instance().GetGameData();
  return data->LoadLevel(number) ? data->GetLevel() : nullptr;
}

void UnloadLevel() { GObjectFactory::Instance().GetGameData()->UnloadLevel(); }

// Pushes gGlobalPlayerInfo.serialization["level_<n>"] of the main script (nil when absent).
void PushBlock(lua_State* M, int number) {
  int top = lua_gettop(M);
  lua_getglobal(M, "gGlobalPlayerInfo");
  if (lua_istable(M, -1)) GetField(M, top + 1, "serialization");
  if (lua_istable(M, -1)) {
    GetField(M, lua_gettop(M), ("level_" + std::to_string(number)).c_str());
  } else {
    lua_pushnil(M);
  }
  lua_replace(M, top + 1);
  lua_settop(M, top + 1);
}

// The seeds: each level file of our content loaded by the real loader (its stages.lua), its
// tables as save text; and the same with the next level's block the level wrote.
void WriteSeeds(const std::string& folder) {
  World& world = TheWorld();
  std::string levels = world.root + "/assets/scripts/levels/";
  struct Seed {
    std::string file, name;
    int number;
  };
  std::vector<Seed> files;
  std::string source = TB_SOURCE_ROOT;
  for (int n = 1;; ++n) {
    std::string f = source + "/assets/scripts/levels/level_" + std::to_string(n) + ".lua";
    if (::access(f.c_str(), R_OK) != 0) break;
    files.push_back({f, "level_" + std::to_string(n), n});
  }
  if (DIR* dir = ::opendir((source + "/src/testdata").c_str())) {
    while (dirent* e = ::readdir(dir)) {
      for (const char* sub : {"/level_1.lua", "/levels/level_1.lua"}) {
        std::string f = source + "/src/testdata/" + e->d_name + sub;
        if (e->d_name[0] != '.' && ::access(f.c_str(), R_OK) == 0) files.push_back({f, std::string(e->d_name) + "-level_1", 1});
      }
    }
    ::closedir(dir);
  }
  GLevel::SetLoadHook(nullptr);
  lua_State* M = world.host.script.GetState();
  int made = 0;
  for (const auto& file : files) {
    std::string target = levels + "level_" + std::to_string(file.number) + ".lua";
    Copy(file.file, target);
    world.host.script.DoLuaString(kFreshRecord);
    GLevel* level = LoadLevel(file.number);
    if (!level) {
      std::fprintf(stderr, "level_fuzz: %s does not load\n", file.file.c_str());
      continue;
    }
    {
    lua_State* L = level->GetScript().GetState();
    TLuaStackGuard guard(L);
    TLuaStackGuard mainGuard(M);
    lua_newtable(L);
    int seed = lua_gettop(L);
    for (const char* name : {"LevelData", "Base_types", "dynamic_objects"}) {
      lua_getglobal(L, name);
      SetField(L, seed, name);
    }
    lua_pushnumber(L, file.number);
    SetField(L, seed, "number");
    std::string base = folder + "/content-" + file.name;
    ++made;
    std::ofstream(base + ".txt", std::ios::binary) << SerializeLuaValue(L, seed).CStr();
    level->StartLevel();
    Advance(3000);
    level->SaveLevelBlock();
    PushBlock(M, file.number + 1);
    str block = SerializeLuaValue(M, -1);
    if (ReadSaveText(L, block)) SetField(L, seed, "block");
    lua_pushnumber(L, file.number + 1);
    SetField(L, seed, "number");
    std::ofstream(base + "-saved.txt", std::ios::binary) << SerializeLuaValue(L, seed).CStr();
    }
    UnloadLevel();
    // The content's own file back in its place.
    std::string own = source + "/assets/scripts/levels/level_" + std::to_string(file.number) + ".lua";
    if (::access(own.c_str(), R_OK) == 0) Copy(own, target);
  }
  if (made == 0) __builtin_trap();
}

}  // namespace

// The inputs run in the work folder, so the paths given are made absolute first, and the
// findings go to the folder the run started in.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  char* cwd = ::getcwd(nullptr, 0);
  std::string here = cwd ? cwd : ".";
  std::free(cwd);
  bool prefix = false;
  std::string corpus;
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    if (i > 0 && arg[0] != '-') {
      if (arg[0] != '/') arg = here + "/" + arg;
      struct stat st;
      if (corpus.empty() && ::stat(arg.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) corpus = arg;
    }
    if (arg.rfind("-artifact_prefix=", 0) == 0) prefix = true;
    args.push_back(arg);
  }
  if (!prefix) args.push_back("-artifact_prefix=" + here + "/");
  for (std::string& arg : args) pointers.push_back(&arg[0]);
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
  TheWorld();
  // The first folder given is the corpus libFuzzer writes to; the content's seeds go there.
  if (!corpus.empty()) WriteSeeds(corpus);
  GLevel::SetLoadHook(&LoadFromInput);
  // Back where the run started, for what libFuzzer reads before the first input (-dict=...).
  if (::chdir(here.c_str()) != 0) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  if (::chdir(world.root.c_str()) != 0) __builtin_trap();
  lua_State* M = world.host.script.GetState();
  TLuaStackGuard guard(M);
  if (size > 65536) return 0;
  gText.assign(reinterpret_cast<const char*>(data), size);
  if (!ReadSaveText(M, Text(gText)) || !lua_istable(M, -1)) return 0;
  int input = lua_gettop(M);
  // Level numbers as a player's record holds them.
  GetField(M, input, "number");
  int number = 1;
  if (lua_type(M, -1) == LUA_TNUMBER) {
    double n = lua_tonumber(M, -1);
    if (n >= 1 && n <= 99) number = static_cast<int>(n);
  }
  lua_pop(M, 1);
  lua_settop(M, input);
  if (!PutSavedBlockFromSaveText(M, Text(gText), number)) return 0;

  if (GLevel* level = LoadLevel(number)) {
    level->StartLevel();
    Advance(500);
    level->SaveLevelBlock();
    PushBlock(M, number + 1);
    // What the level wrote is text built from its data; it must have run.
    if (!lua_istable(M, -1)) {
      std::fprintf(stderr, "level_fuzz: the written block does not run:\n%s\n", level->BuildSaveBlock().CStr());
      __builtin_trap();
    }
    lua_settop(M, input);
    UnloadLevel();
    if (GLevel* next = LoadLevel(number + 1)) next->StartLevel();
    UnloadLevel();
  }
  return 0;
}
