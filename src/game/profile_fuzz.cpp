// A stored profile as the game takes it: the save text read as data (a table, else the
// defaults, as GPlayerProfile::Load does), brought up to date by the main script, then used as
// a level's end uses it (the finished level, its statistics, the trophies, the money) and
// saved again. None of the script's profile functions may fail on what was stored, and what is
// saved must read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/script/script.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "src/game/savetext.h"

namespace {

// The main script's chunk (its loop is returned, not started) with the few window functions
// it uses stubbed.
TScript* MainScript() {
  static TScript* script = [] {
    auto* s = new TScript;
    s->DoLuaString(
        "ReadFile = function() return true end; Color = function() return {} end;"
        "CPP_AddTrophy = function(name) end");
    std::ifstream in(std::string(TB_SOURCE_ROOT) + "/assets/scripts/mainloop.lua", std::ios::binary);
    std::stringstream chunk;
    chunk << in.rdbuf();
    if (chunk.str().empty()) __builtin_trap();
    s->DoLuaString(str(chunk.str().c_str()));
    return s;
  }();
  return script;
}

// Runs the text; false with the message printed when it fails.
bool Run(lua_State* L, const char* text) {
  if (luaL_loadbuffer(L, text, std::char_traits<char>::length(text), "=profile") != 0 ||
      lua_pcall(L, 0, 0, 0) != 0) {
    std::fprintf(stderr, "profile: %s\n", lua_tostring(L, -1));
    lua_pop(L, 1);
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  lua_State* L = MainScript()->GetState();
  lua_settop(L, 0);
  str text(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
  if (ReadSaveText(L, text) && lua_istable(L, -1)) {
    lua_setglobal(L, "gGlobalPlayerInfo");
  } else {
    lua_settop(L, 0);
    if (!Run(L, "SetDefaultInfo()")) __builtin_trap();
  }
  if (!Run(L, "CheckVersionProfiles(); SetGlobalVariable()")) __builtin_trap();
  if (!Run(L,
           "local n = GetCountLevel(0) + GetCountLevel(3); IsLevelCompleted(3); LevelBestScore(3);"
           "LevelStatistic(3, 2, 0, 0); LevelStatistic(3, 2, 1, 5); IncMoney(-10);"
           "LevelCompleted(3, 120, 40, 1, 0, 1); LevelCompleted(1, 0, 0, 0, 0, 0);"
           "getReachedTrophies(); GetMoney(); GetTotalScore(); SetUserVariable()"))
    __builtin_trap();
  lua_getglobal(L, "gGlobalPlayerInfo");
  str saved = SerializeLuaValue(L, -1);
  lua_settop(L, 0);
  str error;
  if (!ReadSaveText(L, saved, &error) || !lua_istable(L, -1)) {
    std::fprintf(stderr, "profile: the saved profile does not read back: %s\n", error.CStr());
    __builtin_trap();
  }
  lua_settop(L, 0);
  Run(L, "gGlobalPlayerInfo = nil");
  lua_setgcthreshold(L, 0);
  return 0;
}
