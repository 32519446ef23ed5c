#pragma once
// Personage commands: work given to a walking character that cannot start yet (an object of
// it is in use, or the character is busy). A command remembers what the action's logical
// scene needs and starts it once its objects are free; the command manager keeps the
// commands per character, starts them when they are ready and cancels them when their objects
// go. Commands hold their objects by id and look them up on every use.
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "src/game/levelparts.h"
#include "src/level/logicalscene.h"

struct GSceneCandidate;

class GBaseCommand : public GPersonageCommandBase {
 public:
  ~GBaseCommand() override = default;
  virtual bool RefersTo(GGameObject* object) const = 0;
  virtual bool TryRun(GGameObject* object) = 0;
  virtual bool TryRunNow(GGameObject* object) = 0;
  virtual bool Matches(GGameObject* object, const str& product, int kind) const = 0;
  virtual GGameObject* GetPersonage() const = 0;
  virtual const str& GetProduct() const = 0;
  virtual int GetKind() const = 0;
  virtual int GetPlanCount() const = 0;
  virtual void AddPlanRecord(const ScenePlanRecord& record) = 0;
  virtual void Cancel() = 0;
  virtual bool IsJoinable() const = 0;
  virtual bool RemovePlanRecordsFor(GGameObject* object) = 0;
  virtual bool Run() = 0;
};

class GPersonageCommand : public GBaseCommand {
 public:
  static GPersonageCommandBase* Create() { return new GPersonageCommand(); }

  // True with a character, at least one object and an action name.
  bool Init(GGameObject* personage, const std::vector<GGameObject*>& objects, int kind, const str& product,
            const str& action, const std::vector<ScenePlanRecord>* records, bool joinable);

  bool RefersTo(GGameObject* object) const override;
  bool TryRun(GGameObject* object) override;
  bool TryRunNow(GGameObject* object) override { return TryRun(object); }
  bool Matches(GGameObject* object, const str& product, int kind) const override;
  GGameObject* GetPersonage() const override { return GGameObject::FindById(mPersonage); }
  const str& GetProduct() const override { return mProduct; }
  int GetKind() const override { return mKind; }
  int GetPlanCount() const override { return static_cast<int>(mPlanRecords.size()); }
  void AddPlanRecord(const ScenePlanRecord& record) override { mPlanRecords.push_back(record); }
  void Cancel() override;
  bool IsJoinable() const override { return mJoinable; }
  bool RemovePlanRecordsFor(GGameObject* object) override;
  bool Run() override;
  virtual bool IsReady() const;

  const str& GetAction() const { return mAction; }
  const std::vector<GObjectId>& GetObjectIds() const { return mObjects; }

 protected:
  bool PersonageEnabled() const;
  // The living objects, in order (gone ones skipped).
  std::vector<GGameObject*> LiveObjects() const;

  GObjectId mPersonage = 0;
  std::vector<GObjectId> mObjects;
  int mKind = 0;
  str mProduct;
  str mAction;
  std::vector<ScenePlanRecord> mPlanRecords;
  bool mJoinable = false;
};

// Waits for the character only.
class GOnlyPersonageCommand : public GPersonageCommand {
 public:
  static GPersonageCommandBase* Create() { return new GOnlyPersonageCommand(); }
  bool TryRun(GGameObject*) override { return PersonageEnabled() && Run(); }
  bool IsReady() const override { return PersonageEnabled(); }
};

class GCommandManager {
 public:
  GCommandManager() = default;
  ~GCommandManager() { Clear(); }
  GCommandManager(const GCommandManager&) = delete;
  GCommandManager& operator=(const GCommandManager&) = delete;

  // Queued for the character, not started; none without a character, objects, a scene
  // prototype for the action or a command class for the scene's class.
  GPersonageCommand* CreateCommand(GGameObject* personage, const std::vector<GGameObject*>* objects, int kind,
                                   const str& product, const str& action,
                                   const std::vector<ScenePlanRecord>* records, bool joinable);
  // Tries the character's first command only; true when it had one.
  bool TryRunFirst(GGameObject* personage);
  // Starts the first command (characters in name order) that can run.
  bool RunFirstReady();
  bool HasCommand(const str& characterName) const;
  // At most one command: the first match whose character is not a candidate yet and takes
  // one more unit.
  void CollectMatching(std::vector<GSceneCandidate>& candidates, GGameObject* object, const str& product, int kind);
  int CancelCommandsFor(GGameObject* object);
  int ReleaseCommandsFor(GGameObject* object);
  void Clear();
  size_t CommandCount(const str& characterName) const;
  // The command still waits in the character's queue.
  bool IsQueued(const str& name, const GPersonageCommand* command) const;

 private:
  using Queue = std::list<std::unique_ptr<GPersonageCommand>>;
  // Takes the command out of its queue while it runs, so that nested calls never see it; it
  // goes back to its place when it did not start.
  bool TryRunDetached(const str& name, GPersonageCommand* command);
  // The commands as they are now, for walks that may change the queues.
  std::vector<std::pair<str, GPersonageCommand*>> Snapshot() const;
  // Deletes the command when it is still queued.
  bool Erase(const str& name, GPersonageCommand* command);

  std::map<str, Queue> mQueues;
};
