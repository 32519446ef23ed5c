#pragma once
// GActionPlanner: turns a click on a field object into work for the walking characters. A
// click starts the logical scene of the object's first action for the nearest idle character,
// joins a scene or command already under way, queues a command until the object is free, or
// stays in the plan list until a character becomes idle; an idle character then takes queued
// commands, delivers what it carries, takes queued records (same-kind supply records chained
// into one trip) or returns its seeds. The planner also keeps the product stock, the seed
// selection and the command manager.
//
// Plan records hold their objects by id; every use looks them up, and the level's removal
// paths cancel the records of an object before it goes.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "src/game/levelparts.h"
#include "src/level/logicalscene.h"
#include "src/level/personagecommand.h"
#include "src/level/productstock.h"
#include "src/level/scenemanager.h"

class GFieldObject;
class GPersonage;
class GSceneManager;

using PlanRecord = ScenePlanRecord;

// An expander source on its way to a container line.
struct PendingCarry {
  str sourceType;
  str product;
  str sourceName;
  str holderName;
  str containerName;
  int sourceLine = 0;
  int targetLine = 0;
  int shownByPlanner = 0;
};

class GActionPlanner : public GActionPlannerBase {
 public:
  GActionPlanner();
  ~GActionPlanner() override;
  GActionPlanner(const GActionPlanner&) = delete;
  GActionPlanner& operator=(const GActionPlanner&) = delete;

  // --- What the game core calls.
  void ResetAll() override { Reset(false); }
  void ResetKeepStock() override { Reset(true); }
  void CancelPlans(GGameObject* object) override { CancelPlansFor(object); }
  // The object leaves the level: its plans, commands and seed reservations go.
  void ForgetObject(GGameObject* object) override { CancelPlansFor(object); }
  str GetActiveSeed(const str& kind) override { return mSeeds.GetActiveSeed(kind); }
  void OnObjectClick(GGameObject* object, bool checkAcceptance) override { Click(object, checkAcceptance); }
  void AddProduct(const str& name, int delta, bool onlyExisting) override {
    mStock.AddProduct(name, delta, onlyExisting);
  }
  void SetProductCount(const str& name, int value, bool create) override {
    mStock.SetProductCount(name, value, create);
  }
  int GetProductCount(const str& name) override { return mStock.GetProductCount(name); }
  bool HasProduct(const str& name, int n) override { return mStock.HasProduct(name, n); }
  void HighlightPendingTargets(bool on) override;
  void ResetExpanderCarries() override;
  void CreatePersonageCommand(GGameObject* personage, GLogicalSceneBase* scene) override {
    CommandFromScene(personage, scene);
  }
  void CompleteCommandFor(GGameObject*, GLogicalSceneBase*) override { mCommands->RunFirstReady(); }
  bool IsSeedChange(GGameObject* personage, GGameObject* target, const str& product, int kind) override;
  GSeedSelection* GetSeedSelection() override { return &mSeeds; }
  bool PlanObjectClick(GGameObject* object) override { return Click(object, false); }
  // A sac whose seed the orders need glows while enough idle flowerbeds of its kind want a
  // seed and none of that kind is selected; the sacs of the active seeds are left as they are.
  void RefreshSeedSacs() override;

  // --- The planner's own operations (with their results).
  // A click; true when it was accepted (planned, joined, queued or absorbed).
  bool Click(GGameObject* object, bool checkAcceptance);
  // fromClick: the plan answers a player's click, so its hints may show.
  bool Plan(PlanRecord record, bool fromClick = false);
  // With a scene its first plan record becomes a command for the character; without one the
  // character is idle and gets its next work.
  bool CommandFromScene(GGameObject* personage, GLogicalSceneBase* scene);
  bool AssignWork(GGameObject* personage);
  bool TryAutoServe(GGameObject* object, bool force);
  bool CancelPlansFor(GGameObject* object);
  void RemovePendingCarry(const str& sourceName);
  // A free expander source for the product is reserved to be carried to the container's
  // line, and its own action planned; true also when that carry is already pending.
  bool RequestExpanderCarry(const str& product, GGameObject* container, int line);
  void Reset(bool keepStock);
  bool HasProduct(const str& name, int n) const { return mStock.HasProduct(name, n); }
  void ChangeSelectedSeedStock(const str& kind, int delta) { mSeeds.ChangeSelectedSeedStock(kind, delta); }
  // The seed sac the holder's seeds go back to: a sac wanting them in the bed the holder
  // stands in, else the one they came from when it wants them, else the nearest such sac of
  // the beds of their kind; none when the holder has no seeds.
  GGameObject* FindSeedReturnTarget(GPersonage* holder);

  // "receive_%s", "take_%s", "make_%s"; false (out emptied) for any other kind.
  static bool MakeActionName(const str& product, int kind, str& out);
  // The object's first queued action as a record (target none without one).
  static PlanRecord GetFirstAction(GGameObject* object);
  static bool HasUsableFirstAction(GGameObject* object);
  // Cats first, in their order, for "make_goopher".
  static void PreferCats(const str& action, std::vector<GSceneCandidate>& list);

  // --- Inspection.
  GProductStock& GetStock() { return mStock; }
  GCommandManager& GetCommandManager() { return *mCommands; }
  // The queued records, oldest first.
  std::vector<PlanRecord> GetPlanList() const;
  size_t IndexedCount(const str& product) const;
  const std::vector<PendingCarry>& GetPendingCarries() const { return mCarries; }
  // Appends a carry as RequestExpanderCarry does (tests, the level's restore).
  void AddPendingCarry(const PendingCarry& carry) { mCarries.push_back(carry); }

 private:
  struct Queued {
    PlanRecord record;
    uint64_t serial = 0;
  };
  using PlanList = std::list<Queued>;

  bool FindCounterpart(PlanRecord& record, PlanRecord& out);
  bool FindReceiverFor(const str& product, int kind, PlanRecord& out);
  bool JoinRunningWork(bool supply, const PlanRecord& counterpart, const PlanRecord& record);
  bool StartAction(GPersonage* w, const PlanRecord& record, const PlanRecord* extra, GSceneCandidate* out);
  bool RequestCarryForPest(GFieldObject* target, const str& product);
  // What a pest target's plan becomes.
  enum class PestPlan {
    kAsIs = 0,          // not absorbed: plan the record as it is
    kExpander = 1,      // the record now names the expander of the target's line
    kExpanderBusy = 3,  // that expander is at work already: the click is absorbed
  };
  PestPlan ResolvePestTarget(PlanRecord& record, bool reserve);
  bool IsCarryPending(const str& sourceName) const;
  // The objects of the target's line that want the product get a busy count.
  void BusyLineFor(GFieldObject* target, const str& product);
  bool PlaceHeldOutward(GPersonage* w, const str& product);
  bool DeliverHeldItems(GPersonage* w);
  bool CollectMoreOfHeld(GPersonage* w, int kind);
  bool DeliverHeld(GPersonage* w, const str& category);
  bool ReturnSeeds(GPersonage* w);

  void Enqueue(const PlanRecord& record);
  PlanList::iterator FindSerial(uint64_t serial);
  // Out of the list and the index; the iterator after it.
  PlanList::iterator Erase(PlanList::iterator it);
  void ClearPlans();
  std::vector<uint64_t> Serials() const;
  void Served(GFieldObject* target, GPersonage* w);

  static GFieldObject* Target(const PlanRecord& record);
  static GSceneManager* Scenes();

  PlanList mPlans;
  std::map<str, std::vector<uint64_t>> mIndex;
  uint64_t mNextSerial = 1;
  std::unique_ptr<GCommandManager> mCommands;
  std::vector<GSceneCandidate> mCandidates;
  GProductStock mStock;
  GSeedSelection mSeeds;
  std::vector<PendingCarry> mCarries;
};

GPersonage* AsPersonage(GGameObject* object);

// The planner and the scene manager the hub makes for its levels.
void InstallPlannerMakers();
