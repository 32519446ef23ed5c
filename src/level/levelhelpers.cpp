/*
 * Free functions that look the planner, the level and its statistics up in the mediator on every
 * call and keep nothing themselves. Stock and statistics calls tolerate a missing planner or
 * level: changes are dropped, counts come back as 0 and tests as false. Hence callers need no null
 * checks of their own, except on the pointers returned by the first few functions.
 */
#include "src/level/levelhelpers.h"

#include "core/script/luadata.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"
#include "src/objects/objectparts.h"

namespace levelobj {

GActionPlannerBase* Planner() { return GLogicalMediator::Instance().GetActionPlanner(); }

GSeedSelectionBase* Seeds() {
  GActionPlannerBase* planner = Planner();
  return planner ? planner->GetSeedSelection() : nullptr;
}

GLevel* Level() { return GLogicalMediator::Instance().GetLevel(); }

GLevelStats* Stats() {
  GLevel* level = Level();
  return level ? level->GetLevelStats() : nullptr;
}

void AddStock(const str& product, int delta, bool onlyExisting) {
  if (GActionPlannerBase* planner = Planner()) planner->AddProduct(product, delta, onlyExisting);
}

bool StockHas(const str& product, int n) {
  GActionPlannerBase* planner = Planner();
  return planner && planner->HasProduct(product, n);
}

int StockCount(const str& product) {
  GActionPlannerBase* planner = Planner();
  return planner ? planner->GetProductCount(product) : 0;
}

int MirrorCount(const str& product) {
  GLevelStats* stats = Stats();
  int count = 0;
  // A failed lookup returns 0 even if it has already written to count.
  if (!stats || !stats->GetMirrorProductStats(product, &count, nullptr, nullptr)) return 0;
  return count;
}

void ClickPopupHelp(int eventId) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // The flag must be up while ShowPopupHelp runs and down again afterwards, or later help requests
  // would pass as answers to this click.
  hub.SetClickPopupHelp();
  hub.ShowPopupHelp(eventId);
  hub.ClearClickPopupHelp();
}

void TutorialAction(GGameObject* object, const str& action) {
  GLogicalMediator::Instance().OnTutorialAction(object, action);
}

void Sound(const str& name) { GLogicalMediator::Instance().PlaySoundEvent(name, 0.0); }

bool InPlay() {
  GLevel* level = Level();
  return level && level->IsInPlay();
}

void SetChildShown(GVObject* visual, const char* child, bool visible) {
  GVObject* found = visual ? visual->FindChild(child) : nullptr;
  if (!found) return;
  found->visible = visible;
  found->dirty = true;
}

GAcceleratorQueue* QueueOf(TWindow* window) { return AsAcceleratorQueue(window); }

str UnitsSaveText(const str& name, const str& own, int units) {
  str key = LuaFieldKey(name);
  // With 3 units and no own fragment the text after the key is "={source=3;};".
  if (own.IsEmpty()) return key + str::Format("={source=%d;};", units);
  return key + "={" + own + str::Format(" source=%d;};", units);
}

}  // namespace levelobj
