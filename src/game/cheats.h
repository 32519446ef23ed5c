#pragma once
// Developer cheats on the level screen: single keys that switch debug drawing, end or change
// the running level, edit object positions and switch log output. The playfield control owns
// one GCheatManager and offers it every key first; the cheats exist only when the main
// script's gCheatMode is 1.
#include <memory>
#include <vector>

#include "core/base/str.h"

class GCheatManager;
class TScript;
class TTextSprite;

// What the cheats reach of the level, the level hub, its managers and the level screen.
class GCheatHost {
 public:
  enum SourceClass { kWaterPump, kHeapGround, kPotGroundMachine };

  virtual ~GCheatHost() = default;
  // The level window and its playfield control exist.
  virtual bool HasLevelScreen() = 0;
  virtual void OpenLevelInEditor() = 0;
  // The navigation grid's debug drawing.
  virtual void SetDrawWalkability(bool on) = 0;
  virtual void SetDrawGrid(bool on) = 0;
  virtual void SetDrawPathPoints(bool on) = 0;
  virtual void SetWalkabilityDebug(bool on) = 0;
  virtual void RestartLevel() = 0;
  virtual void ForceExpertWin() = 0;
  // Ends the running level as lost.
  virtual void ForceLoss() = 0;
  // Position editing (the position-writer plug-in and the scene manager).
  virtual bool IsPositionEditOpen() = 0;
  virtual bool IsSceneManagerIdle() = 0;
  virtual void BeginPositionEditing() = 0;
  virtual void EndPositionEditing(bool save) = 0;
  virtual void RunInMainScript(const str& text) = 0;
  // Adds money to the level's statistics (nothing without them).
  virtual void AddMoney(int amount) = 0;
  virtual void SetDrawObjectRects(bool on) = 0;
  virtual void SetObjectDebugInfo(bool on) = 0;
  // The level has statistics and a storehouse.
  virtual bool HasStatsAndStoreHouse() = 0;
  // The action planner's stocks.
  virtual bool HasProduct(const str& name, int count) = 0;
  virtual void AddProduct(const str& name, int delta, bool onlyExisting) = 0;
  virtual void SetProductCount(const str& name, int value, bool create) = 0;
  // One unit of the product counted in the level statistics.
  virtual void CountProduct(const str& name) = 0;
  // The storehouse's add-one operation; the unit takes one of its free room ("product").
  virtual void StoreHouseAddOne(const str& name) = 0;
  // The active seed of the kind ("seed", "hothouse_seed"), empty when none.
  virtual str GetActiveSeed(const str& kind) = 0;
  // The level window's seed image.
  virtual void SetSeedType(const str& name, int index) = 0;
  // Takes units from the named level object when it is of the class.
  virtual void TakeUnits(const str& objectName, SourceClass sourceClass, int count) = 0;
};

// Makes the host of the level screen's cheats; the level logic installs it at start-up
// (null before: the cheats then have nothing to act on and none is added).
using GCheatHostMaker = std::unique_ptr<GCheatHost> (*)();
inline GCheatHostMaker& CheatHostMaker() {
  static GCheatHostMaker maker = nullptr;
  return maker;
}

class GBaseCheat {
 public:
  GBaseCheat(char key, const char* description, bool on = false);
  virtual ~GBaseCheat() = default;
  GBaseCheat(const GBaseCheat&) = delete;
  GBaseCheat& operator=(const GBaseCheat&) = delete;

  virtual int GetKey() const { return mKey; }
  virtual const str& GetHint() const { return mHint; }
  virtual void RunCheat() = 0;
  // "<font color=\"00ff00\">K - description</font>" (white when off); an empty key text is
  // the key, an empty description keeps the stored one.
  virtual void BuildHintText(const str& description, const str& keyText);
  // Passes the initial state on where what it switches is drawn (the grid's layers).
  virtual void ApplyInitialState() {}

  bool IsOn() const { return mOn; }
  void SetContext(GCheatManager* manager, GCheatHost* host) {
    mManager = manager;
    mHost = host;
  }

 protected:
  // Inverts the state and rebuilds the hint.
  void Toggle();

  bool mOn;
  int mKey;
  str mHint;
  str mDescription;
  GCheatManager* mManager = nullptr;
  GCheatHost* mHost = nullptr;
};

class GCheatManager {
 public:
  // Sends the "cheats" log module to the dropping writer and makes the overlay sprite.
  explicit GCheatManager(GCheatHost* host);
  ~GCheatManager();
  GCheatManager(const GCheatManager&) = delete;
  GCheatManager& operator=(const GCheatManager&) = delete;

  // A cheat whose key is taken is refused (and freed); false then.
  bool AddCheat(std::unique_ptr<GBaseCheat> cheat);
  // The nineteen cheats, in the order H O W G P R A Z Q L S K I E M C X U T.
  void AddAllCheats();
  // The cheats when the script's gCheatMode is 1; returns whether they were added.
  bool AddCheatsIfEnabled(TScript* mainScript);
  // Runs the first cheat of the key; true when one ran.
  bool OnKey(int key);

  const str& GetOverlayText() const { return mOverlayText; }
  TTextSprite* GetOverlay() const { return mOverlay; }
  bool IsOverlayShown() const { return mOverlayShown; }
  void SetOverlayShown(bool shown) { mOverlayShown = shown; }
  const std::vector<std::unique_ptr<GBaseCheat>>& Cheats() const { return mCheats; }
  GBaseCheat* FindCheat(int key) const;

 private:
  void RebuildOverlay();

  GCheatHost* mHost;
  std::vector<std::unique_ptr<GBaseCheat>> mCheats;
  TTextSprite* mOverlay = nullptr;
  str mOverlayText;
  bool mOverlayShown = false;
};

// The cheats of the level screen: a manager on a host from the installed maker, made when the
// screen is initialised, and the key-downs offered to it before anything else sees them.
class GLevelCheats {
 public:
  GLevelCheats();
  ~GLevelCheats();
  GLevelCheats(const GLevelCheats&) = delete;
  GLevelCheats& operator=(const GLevelCheats&) = delete;

  // The manager, with the nineteen cheats when the script's gCheatMode is 1.
  void Init(TScript* mainScript);
  // Drops the manager and the host; the next Init starts from the cheats' initial states.
  void Release();
  bool IsInitialised() const { return mManager != nullptr; }
  // True when a cheat ran.
  bool OnKeyDown(int key);
  GCheatManager* GetManager() const { return mManager.get(); }
  GCheatHost* GetHost() const { return mHost.get(); }

 private:
  std::unique_ptr<GCheatHost> mHost;
  std::unique_ptr<GCheatManager> mManager;
};
