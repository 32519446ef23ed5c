#pragma once
// GSceneManager: runs the logical scenes. It owns the scenes script in which
// "scripts/levels/scenes.lua" and the scene hooks run, has the game factory build the scene
// prototypes, starts running copies, keeps them in start order and ends them: when a scene
// finishes by itself, when an object it uses leaves the level, when a carried expander source
// is dropped, or when the level is reset. It remembers the walking characters that aborted
// scenes set free.
//
// Running scenes may end (and remove themselves) while the list is walked, also in nested
// walks: removals are then flagged at once and carried out when the outermost walk ends, and
// no walk touches a flagged entry.
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "src/game/levelparts.h"
#include "src/level/logicalscene.h"

class GSceneFunctions;
class TScript;

// A running scene list with changes deferred while it is walked.
class SceneList {
 public:
  struct Entry {
    GLogicalScene* scene;
    bool gone;
  };
  void Add(GLogicalScene* scene);
  // Flags the first live entry of the scene at once; erased now or when the walk ends.
  void Remove(GLogicalScene* scene);
  void BeginWalk() { ++mDepth; }
  void EndWalk();
  void Clear();
  // Live entries: listed and not removed.
  bool Contains(const GLogicalScene* scene) const;
  size_t Size() const { return mEntries.size(); }
  const Entry& At(size_t i) const { return mEntries[i]; }
  int GetDepth() const { return mDepth; }
  size_t LiveCount() const;
  // The live scenes in start order, those added during a walk last.
  std::vector<GLogicalScene*> LiveScenes() const;

 private:
  std::vector<Entry> mEntries;
  int mDepth = 0;
  std::vector<std::pair<GLogicalScene*, bool>> mPending;  // (scene, append)
};

// A walking character that could take on a click, with the scene it would join.
struct GSceneCandidate {
  GGameObject* character = nullptr;
  GLogicalScene* scene = nullptr;
  GPersonageCommandBase* command = nullptr;
};

class GSceneManager : public GSceneManagerBase {
 public:
  GSceneManager();
  ~GSceneManager() override;
  GSceneManager(const GSceneManager&) = delete;
  GSceneManager& operator=(const GSceneManager&) = delete;

  void LoadScenes(const str& file) override;
  void Reset() override;
  TScript* GetScenesScript() override { return mScript.get(); }
  // No hook runs and no scene is under way (the current scene is only set during hooks).
  bool IsIdle() override { return !mCurrentScene && RunningCount() == 0; }
  const str& GetFileName() const { return mFileName; }

  // A running copy of the named scene binding the first object, then the list; none without a
  // list, a name, a prototype, a full binding, or when the scene ended while it started.
  GLogicalScene* RunScene(const str& name, const SceneAction& action, GGameObject* first,
                          const std::vector<GGameObject*>* objects);
  GLogicalScene* StartScene(const str& name, const SceneAction& action, GGameObject* first,
                            const std::vector<GGameObject*>& objects, bool begin);
  // The name a seed sac's scene runs under ("GSeedSac_place", "GSeedSac_change").
  str AdjustSceneName(const str& name, GGameObject* first, const std::vector<GGameObject*>& objects) const;

  void OnSceneFinished(GLogicalScene* scene);
  void OnObjectReleased(GLogicalScene* scene, GGameObject* object, bool notify);
  // Breaks off every scene (none) or those holding the object: no hook, no tutorial action.
  int AbortScenes(GGameObject* object);
  int AbortScenesOf(GGameObject* object) override { return object ? AbortScenes(object) : 0; }
  int DetachObject(GGameObject* object, std::vector<GLogicalSceneBase*>* out = nullptr) override;
  int ReleaseCarriedSource(GGameObject* object);
  bool IsObjectInScene(GGameObject* object);
  void FindJoinableSceneByObject(std::vector<GSceneCandidate>& candidates, GGameObject* object, const str& product,
                                 int kind);
  void FindJoinableSceneByType(std::vector<GSceneCandidate>& candidates, GGameObject* object, const str& product,
                               int kind);
  void ResumeFreedPersonages();
  // The scene script functions of the scenes script.
  virtual void BindScriptFunctions();

  // The scene whose hook runs (what the scene script functions act on), none between hooks.
  GLogicalScene* GetCurrentScene() const { return mCurrentScene; }
  // Sets the current scene for one hook call and puts the previous one back afterwards (none
  // when that one has gone meanwhile).
  class CurrentSceneScope {
   public:
    CurrentSceneScope(GSceneManager* manager, GLogicalScene* scene);
    ~CurrentSceneScope();
    CurrentSceneScope(const CurrentSceneScope&) = delete;
    CurrentSceneScope& operator=(const CurrentSceneScope&) = delete;

   private:
    GSceneManager* mManager;
    GLogicalScene* mPrevious;
  };

  bool IsRunning(const GLogicalScene* scene) const { return mRunning.Contains(scene); }
  size_t RunningCount() const { return mRunning.LiveCount(); }
  // The live running scenes in start order.
  std::vector<GLogicalScene*> RunningScenes() const;
  const std::vector<GObjectId>& GetFreedPersonages() const { return mFreedPersonages; }

 private:
  // Stops, unlists and deletes one scene (the list entry goes when the walk ends).
  void Discard(GLogicalScene* scene, bool releasePlans);
  void DeleteScene(GLogicalScene* scene);
  void FreePersonagesOf(GLogicalScene* scene);
  static bool IsPersonage(GGameObject* object);

  GLogicalScene* mCurrentScene = nullptr;
  std::unique_ptr<TScript> mScript;
  std::vector<std::unique_ptr<TScript>> mRetiredScripts;
  str mFileName;
  SceneList mRunning;
  std::vector<GObjectId> mFreedPersonages;
  // The handler the scene script functions of every loaded script call.
  std::unique_ptr<GSceneFunctions> mFunctions;
};

// The four scene classes and their personage command classes with the game factory.
void RegisterSceneClasses();
