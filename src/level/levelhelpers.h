#pragma once
// What the machines, sources and the storehouse reach through the level hub: the planner's
// product stock, the level and its statistics, popup help, tutorial actions and sounds.
#include "core/base/str.h"
#include "src/game/levelparts.h"

class GGameObject;
class GLevel;
class GAcceleratorQueue;
class GLevelStats;
class GVObject;
class TWindow;

namespace levelobj {

GActionPlannerBase* Planner();
// The planner's seed selection (none without a planner).
GSeedSelectionBase* Seeds();
GLevel* Level();
GLevelStats* Stats();
// The stock of the product: a change (only existing entries, or created when absent), a test.
void AddStock(const str& product, int delta, bool onlyExisting);
bool StockHas(const str& product, int n);
int StockCount(const str& product);
// The mirror count the level statistics keep for the product (0 when absent).
int MirrorCount(const str& product);
// The popup help of the event id as the answer to a click.
void ClickPopupHelp(int eventId);
void TutorialAction(GGameObject* object, const str& action);
void Sound(const str& name);
// The level is being played (modes 3 to 6).
bool InPlay();
// The save fragment of an object holding units: "name={<own> source=N;};", the object's own
// fragment inside when it has one.
str UnitsSaveText(const str& name, const str& own, int units);
// Shows or hides the named child of a visual (none: nothing happens).
void SetChildShown(GVObject* visual, const char* child, bool visible);
// The accelerator queue behind a HUD window, or null.
GAcceleratorQueue* QueueOf(TWindow* window);

}  // namespace levelobj
