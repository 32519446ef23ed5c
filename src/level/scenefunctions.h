#pragma once
// The script functions of the scenes script: the scene hooks in "scripts/levels/scenes.lua"
// do their work through them (the walking character taking, placing and making products, pots
// put on the ground, seeds taken and put back, expander sources carried, customers served).
// Each acts on the scene manager's current scene and addresses its objects by slot index; slot
// 0 is the walking character. Without a current scene, with a missing object or one of another
// class a function does nothing and answers 0.
#include "core/base/str.h"

class GActionPlanner;
class GFieldObject;
class GGameObject;
class GLevel;
class GLogicalScene;
class GPersonage;
class GSceneManager;
struct lua_State;

class GSceneFunctions {
 public:
  explicit GSceneFunctions(GSceneManager* manager) : mManager(manager) {}
  GSceneFunctions(const GSceneFunctions&) = delete;
  GSceneFunctions& operator=(const GSceneFunctions&) = delete;

  // The 33 globals, each a closure over this handler.
  void Bind(lua_State* L);

  // The direction (1 down, then clockwise to 8 down-left) of an approach offset; 0 for the
  // zero offset and offsets on a sector border that no test takes.
  static int QuadrantOf(int dx, int dy);

  // The character's base types that count as cats for the goopher.
  static bool IsCatType(const str& baseType);

  // What completes a pending expander carry (the source moves to its destination line); none:
  // the carry stays pending.
  using CarryCompleter = bool (*)(GGameObject* source);
  static CarryCompleter& ExpanderCarryCompleter();

  // --- The functions, in registration order.
  void PlaySceneSound(str name);
  int SetAnimState(int i, str state);
  int SetSimpleAnimState(int i, str state);
  void PlacePotOnGround(int i);
  void TakeFlower(int i, int keep);
  void TakeAction(int i, str product);
  void MakeAction(int i, str product);
  void SeedFlower(int i);
  int PlaceAction(int i, str product, int count);
  void ProductToStatistic(int number);
  void Unblock(int i);
  void TakeUnit(int i, int j);
  void TakeSeed(int i, int take, int count);
  void FindEmptySeedSac();
  void CreatePersonageCommand(int i, int j, str name, int kind, str product, str action, int flag);
  void RechargeGround(int i, int j);
  void TakeProductCow(int i, str product, str text, int count);
  void SayToClient(int i);
  void PlaceCola(int i);
  void TakeProductChurn(int i, str product, str text);
  void TakeProductDryer(int i, str product, str text);
  void TakeProductPackMachine(int i, str product, str text);
  void PlaceFlowerOutward(int i);
  void MoveExpander(int i);
  void PersonageCarriesExpander(int flag);
  int FindGoopherHome(int i);
  int GoopherAction(int i, str product);
  int GetObjectApproachQuadrant(int i);
  void StoreHouseFPChanged(str name);
  void ShowDirectedPersObjects(int i);
  void CheckBlinkHS();
  void PersTake(str product);
  void StoreHeldProduct(str product);
  void PersPlace(str product);

 private:
  GLogicalScene* Scene() const;
  // Object i of the current scene (none without a scene).
  GGameObject* Object(int i) const;
  GFieldObject* FieldObject(int i) const;
  // Object i when it is of the class (kind test), else none.
  GGameObject* ObjectOfKind(int i, int typeId) const;
  // Slot 0 when it is a walking character.
  GPersonage* Character() const;
  // The item {source, empty, text, 1} of the machine's product taken by the character.
  void TakeMachineProduct(int i, int typeId, const str& product, const str& text);
  // Object i out of the scene, out of every other scene and out of the level.
  void DeleteSlotObject(int i, GGameObject* object);
  static GLevel* Level();
  static GActionPlanner* Planner();

  GSceneManager* mManager;
};
