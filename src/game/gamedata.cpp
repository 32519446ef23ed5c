/*
 * Reads the game's static tables from a Lua data file and a string table, answers lookups on them,
 * and holds the level being played. Load runs the file in a script of its own and Parse copies
 * tables into maps, so lookups there need no Lua; two helper functions are still called in the
 * script, with their answers cached. The level methods replace or drop the owned level and tell
 * the hub about it. The seed and combo methods turn events in the field into counts, statistics,
 * order needs and on-screen text.
 */
#include "src/game/gamedata.h"

#include <cmath>
#include <limits>

#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/files/file.h"
#include "core/script/luabind.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "core/script/scriptcode.h"
#include "lua/lauxlib.h"
#include "src/game/corehost.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"

namespace {

// Nothing but blanks: a chunk without a statement.
bool IsBlankText(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  // A file of zero length ends up here too, so it counts as blank.
  return true;
}

}  // namespace

namespace {

// Pushes the global table of the name; false (nothing pushed) when it is not a table.
bool PushGlobalTable(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
  // On success the table stays on the stack and the caller has to pop it, as the lua_pop after
  // each loop in Parse does.
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// The position is the kind number that GetBunchObjectId and GetBunchObjectName take: 0 for clients
// up to 3 for accessories. Reordering the list would change what callers get.
const char* const kBunchKinds[4] = {"clients", "flowers", "vases", "accessories"};

}  // namespace

bool IsSeedType(const str& baseType) { return baseType == "seed" || baseType == "hothouse_seed"; }

bool GObjectUpgrade::AppendSaveText(str& text) const {
  // With seq 3, upg_lev 2 and upg_on_lev 5 this appends "{seq=3;upg_lev=2;upg_on_lev=5;};". At
  // upg_lev 0 the text stays as it was and the result is still true.
  if (upg_lev != 0) text += str::Format("{seq=%d;upg_lev=%d;upg_on_lev=%d;};", seq, upg_lev, upg_on_lev);
  return true;
}

GGameData::GGameData() {
  // The name is the key under which the level looks up the score. The text is a fallback that
  // Parse replaces when the string table has one.
  mCombos[0] = {"combo_hand", "MAX!<br>"};
  mCombos[1] = {"combo_seed", "CORRECT!<br>"};
}

GGameData::~GGameData() {
  delete mLevel;
  mLevel = nullptr;
}

void GGameData::Load() {
  // An existing script is kept, so a second Load runs the file on top of the globals already
  // there. Reload drops the script first to start clean.
  if (!mScript) mScript = std::make_unique<TScript>();
  mState = 0;
  if (TScript* main = GetCoreHost()->GetMainScript()) {
    // The binding holds a pointer to this object, so the main script must not call Restart after
    // the object is destroyed.
    LuaBindMember(main->GetState(), "Restart", this, &GGameData::Restart);
  }
  lua_State* L = mScript->GetState();
  if (!FileExists(kDataFile)) {
    LogPrintf("ERROR: game data file %s not found", kDataFile);
  } else {
    str errorText;
    std::vector<uint8_t> source;
    // If the read itself fails, empty is false and the compile step below gets to report the
    // reason.
    bool empty = ReadWholeFile(kDataFile, source) &&
                 IsBlankText(reinterpret_cast<const char*>(source.data()), source.size());
    std::shared_ptr<TScriptCode> code = empty ? nullptr : TScriptCode::Load(kDataFile, str(), &errorText);
    // Stays at -1 when no code was obtained, in which case errorText holds the reason. A positive
    // value is Lua's own error, with its message on the stack, and 0 means the chunk is ready to
    // run.
    int loadStatus = -1;
    if (code) {
      str bytes = code->GetCode();
      loadStatus = luaL_loadbuffer(L, bytes.CStr(), static_cast<size_t>(code->GetSize()), kDataFile);
    }
    if (empty) {
      LogPrintf("ERROR: game data file %s is empty; the game goes on without its data", kDataFile);
    } else if (loadStatus != 0) {
      // A file that cannot be compiled is reported; its tables stay empty.
      str reason = loadStatus > 0 ? LuaToStr(L, -1) : errorText;
      // The message was copied into reason first, since Lua may free the string once it is off the
      // stack.
      if (loadStatus > 0) lua_pop(L, 1);
      LogPrintf("ERROR: game data file %s does not load: %s", kDataFile,
                LogEscape(reason.IsEmpty() ? std::string("no reason given") : reason.ToStdString()).c_str());
    } else {
      bool ran = false;
      try {
        // Runs the chunk that luaL_loadbuffer left on the stack. An exception and a nonzero result
        // are treated alike.
        ran = mScript->RunFunction(0, 0) == 0;
      } catch (...) {
        ran = false;
      }
      if (!ran) {
        lua_settop(L, 0);
        FatalCannotRunFunction(kDataFile);
      }
    }
  }
  // Runs even if the file was absent or did not load, so tables from an earlier load are cleared
  // and the string table is still read.
  Parse();
}

void GGameData::Reload() {
  // Forgetting the reported names lets a function that the new file also lacks be logged again.
  mMissingFunctions.clear();
  // Destroys the old script, so a pointer obtained from GetScript earlier is no longer valid. The
  // current level is left alone.
  mScript.reset();
  mState = 0;
  mLoadingLevel = 0;
  Load();
}

void GGameData::Parse() {
  GCoreHost* host = GetCoreHost();
  str hand = host->GetString("combo_hand_text");
  // An empty text leaves the entry as it is, which is the constructor's default or a text from an
  // earlier Parse.
  if (!hand.IsEmpty()) mCombos[0].text = hand;
  str seed = host->GetString("combo_seed_text");
  if (!seed.IsEmpty()) mCombos[1].text = seed;

  lua_State* L = mScript->GetState();
  TLuaStackGuard guard(L);
  mLifeCycleTypes.clear();
  if (PushGlobalTable(L, "life_cycle_types")) {
    // A nil key starts the walk. lua_next then leaves a key and a value, and the loop pops just
    // the value because the key is needed to find the next entry.
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      // The key type is tested before the conversion because Lua's string conversion changes a
      // number key in place, which would confuse lua_next.
      if (lua_type(L, -2) == LUA_TSTRING) mLifeCycleTypes[LuaToStr(L, -2)] = TruncToInt(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }

  for (int k = 0; k < 4; ++k) {
    mBunchIds[k].clear();
    mBunchNames[k].clear();
  }
  if (PushGlobalTable(L, "id_bunch_object")) {
    for (int k = 0; k < 4; ++k) {
      lua_pushstring(L, kBunchKinds[k]);
      lua_gettable(L, -2);
      if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
          // Either name = id or [id] = name.
          int keyType = lua_type(L, -2);
          int valueType = lua_type(L, -1);
          str name;
          // An entry of neither form keeps this -1 and fails the range test below, so it is
          // skipped.
          double id = -1;
          if (keyType == LUA_TSTRING && valueType == LUA_TNUMBER) {
            name = LuaToStr(L, -2);
            id = lua_tonumber(L, -1);
          } else if (keyType == LUA_TNUMBER && valueType == LUA_TSTRING) {
            id = lua_tonumber(L, -2);
            name = LuaToStr(L, -1);
          }
          int n = TruncToInt(id);
          // Ids are stored in one byte, so 256 is dropped here and does not wrap round to 0. Both
          // rose = 7 and [7] = "rose" end up as the id 7 for "rose" and the name "rose" for 7.
          if (n >= 0 && n <= 255 && !name.IsEmpty()) {
            mBunchIds[k][name] = static_cast<unsigned char>(n);
            mBunchNames[k][static_cast<unsigned char>(n)] = name;
          }
          lua_pop(L, 1);
        }
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }

  mSeedPoints.clear();
  if (PushGlobalTable(L, "seed_points")) {
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
        std::vector<std::pair<int, int>>& points = mSeedPoints[LuaToStr(L, -2)];
        // Lua lists start at 1 and the first nil ends the walk, so a gap cuts off the points
        // behind it. The vector counts from 0: of {{10,20},{30,40}}, GetSeedPoint with index 1
        // returns 30 and 40.
        for (int i = 1;; ++i) {
          lua_rawgeti(L, -1, i);
          if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
          }
          if (lua_istable(L, -1)) {
            lua_rawgeti(L, -1, 1);
            // The first coordinate now lies on top, which moves the point's table from -1 to -2.
            lua_rawgeti(L, -2, 2);
            points.emplace_back(TruncToInt(lua_tonumber(L, -2)), TruncToInt(lua_tonumber(L, -1)));
            lua_pop(L, 2);
          }
          lua_pop(L, 1);
        }
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }

  mFeeScoreText = host->GetString("fee_score_text");
  mReadyProductScoreText = host->GetString("readyproduct_score_text");
  if (mReadyProductScoreText == "#####") mReadyProductScoreText = "READY:<br>";

  mSeasonStarts.clear();
  if (TScript* main = host->GetMainScript()) {
    for (int i = 0; i <= 9; ++i) {
      int start = TruncToInt(main->GetGlobalNumber(str::Format("gBeginSeason%d", i).CStr()));
      // Starts that are not positive are left out and later ones move up, so a position in the
      // list need not match the number in the global's name. GetSeason expects the values in
      // ascending order.
      if (start > 0) mSeasonStarts.push_back(start);
    }
  }
}

TLuaTable* GGameData::GetProductTypes() { return mScript ? mScript->GetGlobalTable("product_types") : nullptr; }

int GGameData::GetLifeCycleType(const str& name) const {
  auto it = mLifeCycleTypes.find(name);
  return it == mLifeCycleTypes.end() ? 0 : it->second;
}

unsigned char GGameData::GetBunchObjectId(const str& name, int kind) const {
  // The kind indexes a fixed array of four, so it is checked first. An unknown name also gives 0,
  // which cannot be told from an entry whose id is 0.
  if (kind < 0 || kind > 3) return 0;
  auto it = mBunchIds[kind].find(name);
  return it == mBunchIds[kind].end() ? 0 : it->second;
}

str GGameData::GetBunchObjectName(unsigned char id, int kind) const {
  if (kind < 0 || kind > 3) return str();
  auto it = mBunchNames[kind].find(id);
  return it == mBunchNames[kind].end() ? str() : it->second;
}

std::pair<int, int> GGameData::GetSeedPoint(const str& name, int i) const {
  auto it = mSeedPoints.find(name);
  // An unknown name and an index out of range both give 0, 0, which could also be a real point;
  // GetSeedPointCount tells them apart.
  if (it == mSeedPoints.end() || i < 0 || i >= static_cast<int>(it->second.size())) return {0, 0};
  return it->second[static_cast<size_t>(i)];
}

int GGameData::GetSeedPointCount(const str& name) const {
  auto it = mSeedPoints.find(name);
  return it == mSeedPoints.end() ? 0 : static_cast<int>(it->second.size());
}

int GGameData::GetSeason(int levelNumber) const {
  for (size_t i = 0; i < mSeasonStarts.size(); ++i) {
    // Finds the first start above the level. With starts 10, 20 and 30, level 5 gives 1, level 10
    // gives 2 and level 30 gives 0, since no start lies beyond it.
    if (mSeasonStarts[i] > levelNumber) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool GGameData::DefinesFunction(const char* name) {
  if (!mScript) return false;
  lua_State* L = mScript->GetState();
  lua_getglobal(L, name);
  bool defined = lua_isfunction(L, -1);
  lua_pop(L, 1);
  // insert reports true just the first time a name goes in, which keeps repeated lookups from
  // filling the log.
  if (!defined && mMissingFunctions.insert(name).second) {
    LogPrintf("ERROR: game data file %s defines no function %s", kDataFile, name);
  }
  return defined;
}

int GGameData::ConvertToUep(const str& product) {
  auto it = mUepCache.find(product);
  if (it != mUepCache.end()) return it->second;
  // This 0 is not cached, so the function is looked for again on the next call and can be found
  // after a Reload.
  if (!DefinesFunction("ConvertToUEP")) return 0;
  int value = ScriptCallIntWithText(mScript.get(), "ConvertToUEP", product);
  mUepCache[product] = value;
  return value;
}

int GGameData::IsHothouseSeed(const str& name) {
  auto it = mHothouseCache.find(name);
  if (it != mHothouseCache.end()) return it->second;
  if (!mScript) return -1;
  if (!DefinesFunction("IsHothouseSeed")) return 0;  // without the helper no seed is a hothouse one
  int value = ScriptCallIntWithText(mScript.get(), "IsHothouseSeed", name);
  // A negative value means the call gave no answer, so it is not kept and the next request asks
  // the script again. 0 and positive values are final.
  if (value >= 0) mHothouseCache[name] = value;
  return value;
}

bool GGameData::GetSeedBaseType(const str& name, str* baseType) {
  int kind = IsHothouseSeed(name);
  // On failure the caller's text is left untouched. A null baseType is allowed and turns the call
  // into a plain check.
  if (kind < 0) return false;
  if (baseType) *baseType = kind > 0 ? "hothouse_seed" : "seed";
  return true;
}

// emplace does not overwrite, so the first value registered for a name stays: 5 followed by 9
// leaves 5.
void GGameData::RegisterAccessoryValue(const str& name, int value) { mAccessoryValues.emplace(name, value); }

int GGameData::GetAccessoryValue(const str& name) const {
  auto it = mAccessoryValues.find(name);
  return it == mAccessoryValues.end() ? 0 : it->second;
}

const str& GGameData::GetComboName(int kind) const {
  // The result is a reference, so an unknown kind needs an object that outlives the call.
  static const str empty;
  auto it = mCombos.find(kind);
  return it == mCombos.end() ? empty : it->second.name;
}

const str& GGameData::GetComboText(int kind) const {
  static const str empty;
  auto it = mCombos.find(kind);
  return it == mCombos.end() ? empty : it->second.text;
}

bool GGameData::LoadLevel(int levelNumber) {
  mActiveSeeds.clear();
  mClosing = false;
  // The old level goes before the hub makes the managers for the new one. It also sets the state
  // to 0, so state 1 has to be set after it.
  UnloadLevel();
  GLogicalMediator::Instance().MakeLevelManagers();
  mState = 1;
  mLoadingLevel = levelNumber;
  // mLevel stays null while the factory works; during that time GetLevel falls back to the level
  // set through SetLevelUnderLoad.
  GLevel* level = nullptr;
  GObjectFactory::Instance().CreateLevel(levelNumber, false, &level);
  mLevel = level;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // State 2 needs both a level and a game window. Without the window the level is kept and the
  // method returns true, but OnLoaded is not called and the state is 0.
  if (mLevel && hub.GetGameWnd()) {
    mLevel->OnLoaded();
    mState = 2;
  } else {
    mState = 0;
  }
  // The hub is told even if no level was created, in which case it receives null. The loading
  // number is still set during this call.
  hub.OnLevelLoaded(mLevel);
  mLoadingLevel = 0;
  return mLevel != nullptr;
}

bool GGameData::UnloadLevel() {
  mActiveSeeds.clear();
  mState = 0;
  if (!mLevel) return false;
  // The hub gets the level while it still exists; deleting it first would hand over a dangling
  // pointer.
  GLogicalMediator::Instance().UnloadLevel(mLevel, false);
  delete mLevel;
  mLevel = nullptr;
  return true;
}

bool GGameData::CloseLevel() {
  // The flag stays set after this method returns, until the next LoadLevel clears it.
  mClosing = true;
  if (mLevel) mLevel->ReleaseObjects();
  GLogicalMediator::Instance().ClearWindows();
  return UnloadLevel();
}

bool GGameData::Restart() {
  GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd();
  if (!mLevel || !wnd) return false;
  // The number has to be read before UnloadLevel deletes the level that holds it.
  int number = mLevel->GetLevelNumber();
  UnloadLevel();
  wnd->LoadLevel(number);
  return true;
}

void GGameData::AddActiveSeed(const str& seed) {
  // The count grows even without a level; the statistics and the order needs follow just when
  // there is one.
  ++mActiveSeeds[seed];
  if (!mLevel) return;
  if (GLevelStatsBase* stats = mLevel->GetStats()) stats->AddSeedCount(seed, 1);
  if (GOrdersManagerBase* orders = mLevel->GetOrdersManager()) orders->UpdateProductNeeds();
}

void GGameData::OnSeedRemoved(const str& seed, bool update) {
  auto it = mActiveSeeds.find(seed);
  // The count stops at 0, and a seed that was not counted gets no entry. With update false nothing
  // beyond this count changes.
  if (it != mActiveSeeds.end() && it->second > 0) --it->second;
  if (!update || !mLevel) return;
  if (GLevelStatsBase* stats = mLevel->GetStats()) stats->AddSeedCount(seed, -1);
  if (GOrdersManagerBase* orders = mLevel->GetOrdersManager()) orders->UpdateProductNeeds();
}

int GGameData::GetActiveSeedCount(const str& seed) const {
  auto it = mActiveSeeds.find(seed);
  return it == mActiveSeeds.end() ? 0 : it->second;
}

void GGameData::OnSeedPlanted(GGameObject* object, const str& baseType) {
  // The type id is compared exactly, so an object of a derived kind is ignored even if IsKindOf
  // would accept it.
  if (!object || object->GetTypeId() != GTypeId::GLifeCycleObject || !IsSeedType(baseType)) return;
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  str seed = planner ? planner->GetActiveSeed(baseType) : str();
  ++mActiveSeeds[seed];
  object->SetPlantedSeed(seed);
  GOrdersManagerBase* orders = mLevel ? mLevel->GetOrdersManager() : nullptr;
  if (orders) orders->GetProductNeedAmount(seed);
  if (mLevel) {
    if (GLevelStatsBase* stats = mLevel->GetStats()) stats->AddSeedCount(seed, 1);
  }
  // The needs are refreshed after the new seed is counted and before the need is read for the
  // hints below.
  if (orders) orders->UpdateProductNeeds();
  if (mLevel) {
    std::vector<GGameObject*> waiting;
    mLevel->FindObjectsInLifeCycleState(baseType, &waiting);
    int need = orders ? orders->GetProductNeedAmount(seed) : 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
      // Hints appear when enough objects wait to cover the need. With 3 waiting and a need of 2,
      // the first two show the hint and the third hides it; with a need of 4 all three hide it.
      if (static_cast<int>(i) < need && need <= static_cast<int>(waiting.size())) {
        waiting[i]->ShowSeedHint(seed);
      } else {
        waiting[i]->HideSeedHint();
      }
    }
  }
  // Comes last because the loop may just have given the planted object a hint. It also runs when
  // there is no level.
  object->HideSeedHint();
}

bool GGameData::AwardComboScore(GGameObject* object, int kind, const str& item, int count) {
  // Refusals come before any score, sound or text, so a false result leaves no trace. The kind is
  // checked before mCombos is indexed, which would otherwise add an empty entry.
  if (!object || count == 0 || (kind != 0 && kind != 1) || !mCombos.count(kind) || !mLevel) return false;
  const Combo& combo = mCombos[kind];
  int score = 0;
  if (kind == 0) {
    if (item != "ground" && item != "water" && item != "pot" && item != "product") return false;
    // A hand combo earns a flat score whatever the count, while a seed combo multiplies it: a
    // score of 20 with a count of 3 gives 60 and the text ends in "+60".
    score = mLevel->GetProductScore(combo.name);
  } else {
    score = mLevel->GetProductScore(combo.name) * count;
  }
  GLogicalMediator& hub = GLogicalMediator::Instance();
  GLevelStatsBase* stats = mLevel->GetStats();
  if (stats) stats->AddMoney(score, 0);
  str text = "<outline color='000000' size='2'>" + combo.text;
  if (kind == 0) {
    text += " +" + FillMoneyTemplate(hub.FormatMoney(true), str::Format("%d", score));
  } else {
    text += str::Format("+%d", score);
  }
  text += "</outline>";
  if (stats) stats->ShowFlyText(object->GetPosition(), text);
  // The sound plays and the method returns true even if the level has no statistics object; the
  // money, the text and the combo count are then skipped.
  hub.PlaySoundEvent(kind == 0 ? "score_chain_bonus" : "score_during_level", 0.0);
  if (stats) stats->CountCombo(kind);
  return true;
}
