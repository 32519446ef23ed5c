#pragma once
// Tutorials: the entries read from the tutorial files ("tutorials" tables of
// "scripts/levels/tutorials.lua" and "scripts/levels/tutorial_%02d.lua") and the processor
// that starts them on reported actions, clicks and object creations, shows one at a time
// through the tutorial window manager, filters clicks and closes them on actions, clicks,
// timers and buttons.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/base/animtask.h"
#include "core/base/random.h"
#include "core/base/str.h"
#include "core/script/luabind.h"
#include "src/game/levelparts.h"
#include "src/level/tutorialhost.h"

class GTutorialEntry;
class GTutorialProcessor;
class TLuaFunction;
class TLuaTable;
class TScript;

// A point read from a tutorial table; (2147483647, 2147483647) is unset.
struct GTutorialPoint {
  static constexpr int kUnset = 2147483647;
  int x = kUnset, y = kUnset;
  GTutorialPoint() = default;
  GTutorialPoint(int px, int py) : x(px), y(py) {}
  bool IsSet() const { return !(x == kUnset && y == kUnset); }
  bool operator==(const GTutorialPoint& o) const { return x == o.x && y == o.y; }
};

// "x"/"y" of the sub-table under key, or of the table itself when that is not a table.
GTutorialPoint ReadLuaPoint(TLuaTable* table, const char* key, const GTutorialPoint& def);
// [1]/[2] the same way.
GTutorialPoint ReadIntPair(TLuaTable* table, const char* key, const GTutorialPoint& def);
// NextUInt32 * 2^-32 as a float.
float RandomUnitFloat(TRandom& random);

class GTutorialComponent {
 public:
  virtual ~GTutorialComponent() = default;
  // Reads the table; false when the component is not valid.
  virtual bool Load(TLuaTable* table, GTutorialEntry* entry) = 0;
};

class GTutorialFilter : public GTutorialComponent, public GTutorialFilterBase {
 public:
  bool Load(TLuaTable* table, GTutorialEntry* entry) override;
  // The block-all filter (a -1 in place of a table).
  void LoadBlockAll(GTutorialEntry* entry);
  bool Matches(GGameObject* object) override;
  str GetObjectName() const override;

  GTutorialEntry* owner = nullptr;
  bool blockAll = false;
  bool isInterface = false;
  bool isOther = false;
  str id;
  GTutorialPoint pos;
  int cellX = 0, cellY = 0;
};

class GTutorialInitor : public GTutorialComponent {
 public:
  ~GTutorialInitor() override;
  bool Load(TLuaTable* table, GTutorialEntry* entry) override;
  // The start test for a reporting object (counts the report down).
  bool Test(GGameObject* object);

  GTutorialEntry* owner = nullptr;
  str id;
  str wish;
  str action;
  GTutorialPoint pos;
  int counter = 0;
  int remaining = 0;
  GTutorialEntry* dependence = nullptr;
  GTutorialEntry* waitTutorial = nullptr;
  str dependenceName;
  str waitName;
  bool notDisabled = false;
  bool creationWait = false;
  TLuaFunction* isWork = nullptr;
};

class GTutorialCloseTriger : public GTutorialComponent, public TClickListener {
 public:
  bool Load(TLuaTable* table, GTutorialEntry* entry) override;
  void Start();
  // True when the action closed the tutorial.
  bool OnAction(const str& action);
  void OnObjectClick(GGameObject* object);
  bool IsTimeUp() const;
  // The close button: "HideTutorial(false);" on the next frame.
  void OnClick() override;

  GTutorialEntry* owner = nullptr;
  int timer = 0;
  uint32_t startTime = 0;
  std::vector<str> actions;  // in the order they must be reported
  size_t actionCounter = 0;
  str button;
  std::vector<std::set<str>> clickSteps;
  size_t step = 0;
  // "back": an action that undoes what led to this step closes it and leads back to the named
  // step (whose own actions count as not done again) instead of the next one.
  std::map<str, str> backActions;
  str backTo;
};

class GTutorialAction : public GTutorialComponent, public TClickListener {
 public:
  ~GTutorialAction() override;
  bool Load(TLuaTable* table, GTutorialEntry* entry) override;
  // Presents the tutorial; false when its window could not be shown (it was closed then).
  bool Show();
  // The click rule; an allowed click may hide a target's arrow.
  bool AllowsClick(GGameObject* object);
  // The skip button: "SkipTutorial(); ..." on the next frame.
  void OnClick() override;
  const std::vector<GTutorialFilter*>& CurrentNotBlock() const { return notBlock; }
  // Moves the shown arrows on objects to where their objects are now.
  void FollowArrows();

  GTutorialEntry* owner = nullptr;
  str msg, bg, image;
  int transferring = 1;
  std::vector<GTutorialFilter*> notBlockLoaded;  // owned
  std::vector<GTutorialFilter*> notBlock;        // the current list (of the loaded ones)
  size_t notBlockIndex = 0;
  bool fixedSkipButton = false;
  str skipButtonId;
  str window;
  std::vector<GTutorialFilter*> targets;  // owned; null for an empty place
  std::vector<TRect> levelArrowRects;
  std::vector<bool> followed;  // the object targets whose arrow is shown
  bool hideArrows = false;
  bool hasNotBlock = false;
  bool stop = false;
  GTutorialCloseTriger* close = nullptr;  // owned
  bool skipeable = true;
  int x = 0, y = 0, targetBits = 0;
  int delay = 0;
  int orderBlock = 0;

 private:
  void PointArrow(size_t index, GTutorialFilter* target);
  // The box the arrow on the object stands on, in the arrows' units.
  TRect ObjectArrowBox(GGameObject* object, bool log);
};

class GTutorialEntry {
 public:
  ~GTutorialEntry();
  bool Load(TLuaTable* table, const str& name, const str& sourcePath, GTutorialProcessor* processor);
  void Open(GGameObject* argument, bool silent);
  void Close(bool force);

  str name;
  str sourcePath;
  GTutorialProcessor* processor = nullptr;
  GTutorialAction* action = nullptr;    // owned
  GTutorialInitor* initor = nullptr;    // owned
  GGameObject* argument = nullptr;
  bool done = false;
  bool open = false;
  bool postBlock = false;
  str onOpen, onClose, nextTutorial;
  std::vector<std::pair<int, int>> allowedPoints;
  bool isGlobal = false;
  // Passed silently when every action that closes it was reported before it opens.
  bool passIfDone = false;
  std::set<GTutorialEntry*> linked;
};

class GTutorialProcessor : public GTutorialProcessorBase {
 public:
  struct Services {
    GTutorialWindowManagerBase* windows = nullptr;
    GTutorialClock* clock = nullptr;       // the platform's when null
    GTutorialScreen* screen = nullptr;     // the default screen when null
    TRandom* random = nullptr;             // an own generator seeded with the time when null
  };
  GTutorialProcessor();
  explicit GTutorialProcessor(const Services& services);
  ~GTutorialProcessor() override;
  GTutorialProcessor(const GTutorialProcessor&) = delete;
  GTutorialProcessor& operator=(const GTutorialProcessor&) = delete;

  bool LoadLevelTutorials(const str& path) override;
  bool LoadTutorialFile(const str& path) override;
  void UnloadTutorials(const str& path) override;
  void ResetState() override;
  void DeleteAll() override;

  bool OnClick(GGameObject* object) override;
  void OnObjectCreated(GGameObject* object) override;
  void OnAction(GGameObject* object, const str& action) override;
  void CloseTutorial(bool force) override;
  bool IsTutorialShown() override { return mCurrent != nullptr; }
  bool IsPointAllowed(int column, int row) override;
  void ShowTutorialByName(const str& name, GGameObject* argument, bool front) override;
  void ShowTutorial(GTutorialEntry* entry, GGameObject* argument, bool front);
  void SkipTutorial();

  // Lua globals of the tutorial files.
  int Random(int lo, int hi);

  GTutorialEntry* FindEntry(const str& name) const;
  GTutorialEntry* GetCurrent() const { return mCurrent; }
  bool IsSkipMode() const { return mSkipMode; }
  bool AreClicksRefused() const { return mClicksRefused; }
  void SetClicksRefused(bool refused) { mClicksRefused = refused; }
  int GetShownCount() const { return mShownCount; }
  size_t GetQueueSize() const { return mQueue.size(); }
  void SetNamedPoint(const str& name, const TVec2& point) { mNamedPoints[name] = point; }
  bool FindNamedPoint(const str& name, TVec2* point) const;
  void AddPendingLink(const str& name, GTutorialEntry** slot, GTutorialEntry* owner);
  void OnTimerTick();
  void OnTimerGone();

  GTutorialWindowManagerBase* Windows() const { return mWindows; }
  GTutorialClock* Clock() const { return mClock; }
  GTutorialScreen* Screen() const { return mScreen; }
  TScript* MainScript() const;
  GLevel* Level() const;

 private:
  struct PendingLink {
    str name;
    GTutorialEntry** slot;
    GTutorialEntry* owner;
  };
  struct QueueItem {
    GTutorialEntry* entry;
    GGameObject* argument;
  };
  void AddEntry(GTutorialEntry* entry);
  void DeleteEntry(GTutorialEntry* entry);
  void ResolvePendingLinks();
  void RebuildLookups();
  void StartTimer();
  void RemoveTimer();
  bool IsReady(GTutorialEntry* entry) const;
  bool IsAlreadyDone(GTutorialEntry* entry) const;
  int CurrentLevelNumber() const;

  GTutorialWindowManagerBase* mWindows;
  GTutorialClock* mClock;
  GTutorialScreen* mScreen;
  std::unique_ptr<TRandom> mOwnRandom;
  TRandom* mRandom;
  std::map<str, std::unique_ptr<TScript>> mScripts;
  std::map<str, GTutorialEntry*> mEntries;
  std::vector<PendingLink> mPendingLinks;
  std::multimap<str, GTutorialInitor*> mActionLookup;
  std::multimap<str, GTutorialInitor*> mCreationLookup;
  std::vector<QueueItem> mQueue;
  GTutorialEntry* mCurrent = nullptr;
  class GTutorialTimer;
  GTutorialTimer* mTimer = nullptr;
  bool mLoaded = false;
  bool mLoading = false;
  bool mSkipMode = false;
  bool mClicksRefused = false;
  bool mClosing = false;
  int mShownCount = 0;
  std::map<str, TVec2> mNamedPoints;
  // The actions reported since the last reset (the level's own run).
  std::set<str> mReported;

 public:
  // The step counts as not done, nor its close actions as reported (an action undid them).
  void ForgetDone(GTutorialEntry* entry);

 private:
  lua_State* mBoundState = nullptr;
  TLuaBindings mMainBindings;
};

// A processor on the platform's time and the default screen, without a window manager until
// the level screen installs one.
std::unique_ptr<GTutorialProcessorBase> MakeTutorialProcessor();
