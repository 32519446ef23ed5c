#pragma once
// GPlayerProfile: the player's progress is the main script's table gGlobalPlayerInfo; this
// loads it from and saves it to the current player's preferences as save text, keeps the
// player's integer settings and calls the scripts' profile functions.
//
// Stored text is read as data, never run. Text that does not read as a table is kept under
// kBackupKey; the player starts from the scripts' defaults, and nothing is written over the
// stored profile until the player plays (a completed level, or a profile the player clears).
#include "core/base/str.h"
#include "core/base/vec.h"

class TLuaTable;
class TScript;

class GPlayerProfile {
 public:
  static constexpr const char* kProfileKey = "gGlobalPlayerInfo";
  static constexpr const char* kBackupKey = "gGlobalPlayerInfo_unreadable";

  // The first call binds "CPP_LoadGO", "CPP_WriteGO", "CPP_GetLastLevelNum",
  // "CPP_ClearCurrentProfile" and "CPP_ClearGallery" in the main window script.
  static GPlayerProfile& Instance();
  GPlayerProfile(const GPlayerProfile&) = delete;
  GPlayerProfile& operator=(const GPlayerProfile&) = delete;

  void Load();
  void Save();
  int GetUserInt(const str& key, int def);
  // Written at once when it changed.
  void SetUserInt(const str& key, int value);
  // The scripts' "LevelCompleted" with the six values (the last three as 0 or 1), then Save.
  int LevelCompleted(int level, int score, int money, int flag1, int flag2, int flag3);
  int GetLastLevelNum(int n);
  int GetMoney();
  int IncMoney(int amount);
  int GetTotalScore();
  // "SetDefaultInfo();" and Save.
  void ClearCurrent();
  // Empties the hub's gallery and stores it empty for the current player.
  void ClearGallery();

  // True while the profile in the script stands in for one that could not be read.
  bool IsHoldingStoredProfile() const { return mHeld; }
  // The player the script's profile was loaded for (-2 before any load).
  int GetLoadedUser() const { return mLoadedUser; }

  // Binds the five script functions into the current main script (done by the first call).
  void BindScriptFunctions();
  // Back to a new run's state: nothing loaded, nothing held.
  void Reset() {
    mHeld = false;
    mLoadedUser = -2;
  }

 private:
  GPlayerProfile();
  int GetLastLevelNumOfFirst() { return GetLastLevelNum(0); }

  bool mHeld = false;
  int mLoadedUser = -2;
};

// The integer point {x, y} of the table, or of its sub-table name when there is one; the
// default's components stand in for missing numbers.
TPoint ReadLuaPoint(TLuaTable* table, const str& name, const TPoint& def);

// A new table in the script (owned by the caller) with every entry of the table under its
// key's text, and the leading run of table values also under their index 1, 2, ...; null
// when either is missing.
TLuaTable* CopyTableEntries(TScript* script, TLuaTable* table);
