#pragma once
// GGameData: the static game data read from "scripts/levels/game_datas.lua" and the string
// table, and the holder of the current level (load, unload, close). Owned by the game
// factory and registered with the level hub.
#include <map>
#include <set>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/str.h"

class GGameObject;
class GLevel;
class TLuaTable;
class TScript;

// Tests whether a base type names a seed kind: "seed" or "hothouse_seed".
bool IsSeedType(const str& baseType);

// The upgrade record of a field object.
struct GObjectUpgrade {
  int upg_on_lev = 0;
  int upg_lev = 0;
  int seq = 0;
  bool IsEmpty() const { return upg_lev <= 0 || upg_on_lev <= 0; }
  // Appends "{seq=..;upg_lev=..;upg_on_lev=..;};" when upg_lev is not 0; true.
  bool AppendSaveText(str& text) const;
};

class GGameData {
 public:
  static constexpr const char* kDataFile = "scripts/levels/game_datas.lua";

  GGameData();
  ~GGameData();
  GGameData(const GGameData&) = delete;
  GGameData& operator=(const GGameData&) = delete;

  // Runs the data file in the holder's script and reads its tables. A missing file leaves
  // the tables empty; a file that fails while running is fatal.
  void Load();
  // A new script, then Load.
  void Reload();

  TLuaTable* GetProductTypes();
  TScript* GetScript() const { return mScript.get(); }
  int GetLifeCycleType(const str& name) const;
  unsigned char GetBunchObjectId(const str& name, int kind) const;
  str GetBunchObjectName(unsigned char id, int kind) const;
  std::pair<int, int> GetSeedPoint(const str& name, int i) const;
  int GetSeedPointCount(const str& name) const;
  int GetSeason(int levelNumber) const;
  int ConvertToUep(const str& product);
  int IsHothouseSeed(const str& name);
  bool GetSeedBaseType(const str& name, str* baseType);
  void RegisterAccessoryValue(const str& name, int value);
  int GetAccessoryValue(const str& name) const;
  const str& GetComboName(int kind) const;
  const str& GetComboText(int kind) const;
  const str& GetFeeScoreText() const { return mFeeScoreText; }
  const str& GetReadyProductScoreText() const { return mReadyProductScoreText; }
  const std::vector<int>& GetSeasonStarts() const { return mSeasonStarts; }

  // The current level.
  bool LoadLevel(int levelNumber);
  bool UnloadLevel();
  bool CloseLevel();
  // While LoadLevel builds a level, that level: the objects it makes reach it through the hub.
  GLevel* GetLevel() const { return mLevel ? mLevel : mLevelUnderLoad; }
  void SetLevelUnderLoad(GLevel* level) { mLevelUnderLoad = level; }
  bool IsClosing() const { return mClosing; }
  int GetState() const { return mState; }
  int GetLoadingLevel() const { return mLoadingLevel; }
  // The script function "Restart".
  bool Restart();

  // Seeds and combos.
  void OnSeedPlanted(GGameObject* object, const str& baseType);
  void AddActiveSeed(const str& seed);
  void OnSeedRemoved(const str& seed, bool update);
  int GetActiveSeedCount(const str& seed) const;
  bool AwardComboScore(GGameObject* object, int kind, const str& item, int count);

 private:
  struct Combo {
    str name;
    str text;
  };
  void Parse();

  bool mClosing = false;
  GLevel* mLevel = nullptr;
  GLevel* mLevelUnderLoad = nullptr;
  // True when the data file defines the function; logs each missing one once.
  bool DefinesFunction(const char* name);
  std::unique_ptr<TScript> mScript;
  std::set<std::string> mMissingFunctions;
  int mState = 0;
  int mLoadingLevel = 0;
  std::map<str, int> mUepCache;
  std::map<str, int> mLifeCycleTypes;
  std::map<str, int> mHothouseCache;
  std::map<int, Combo> mCombos;
  std::map<str, int> mActiveSeeds;
  std::map<str, int> mAccessoryValues;
  std::map<str, unsigned char> mBunchIds[4];
  std::map<unsigned char, str> mBunchNames[4];
  std::map<str, std::vector<std::pair<int, int>>> mSeedPoints;
  str mFeeScoreText;
  str mReadyProductScoreText;
  std::vector<int> mSeasonStarts;
};
