#include "src/objects/fieldobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/task.h"
#include "core/script/luadata.h"
#include "src/game/objecttimer.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvgameeffects.h"
#include "src/gv/statenames.h"
#include "src/objects/cellgeometry.h"
#include "src/objects/objects_test_fixture.h"
#include "src/objects/simpleobject.h"

using namespace objtest;

namespace {

// Widens the cells to int, row after row, so that a whole grid can be compared with a plain list
// of numbers.
std::vector<int> Cells(const GFieldObject& o) { return std::vector<int>(o.GetLogGrid().begin(), o.GetLogGrid().end()); }

// A simple object that holds anything and records what its product operations tell it.
class Holder : public GSimpleObject {
 public:
  // Returns a raw pointer that the caller has to own; CopySimple() carries over the base state.
  GGameObject* Clone() const override {
    auto* copy = new Holder();
    copy->CopySimple(*this);
    return copy;
  }
  // The base refuses products, as the end of HeldProducts shows with "plain", so without this
  // override PutProduct() would leave the box empty.
  bool CanReceiveProduct(const str&, int) override { return true; }
  // Called on the object that holds the item, while AttachHolder() is called on the item's source
  // object. The pair shows up in the log as "box.carry a", then "a.holder box".
  void SetCarriedObject(GFieldObject* o) override { Call(Name() + ".carry " + o->GetName().ToStdString()); }
  void AttachHolder(GFieldObject* h, bool) override { Call(Name() + ".holder " + h->GetName().ToStdString()); }
  void OnProductStored(const str& p) override { Call(Name() + ".stored " + p.ToStdString()); }
  void OnProductReceived(GFieldObject* from, const str& p) override {
    Call(Name() + ".received " + p.ToStdString() + " from " + from->GetName().ToStdString());
  }
  void OnProductConsumed(const str& p, int n) override { Call(Name() + ".consumed " + p.ToStdString() + " " + std::to_string(n)); }
  std::string Name() const { return mName.ToStdString(); }
};

// Fills in just the source, the name under which the level is asked for the object an item came
// from.
GActionParams Item(const char* source) { return GActionParams{source, str(), str(), 0}; }

TEST_F(ObjectsTest, LoadReadsTheTypeTable) {
  auto heap = Prototype("heap");
  ASSERT_TRUE(heap);
  EXPECT_EQ(heap->GetName(), "heap");
  EXPECT_EQ(heap->GetBaseType(), "heap");
  EXPECT_EQ(heap->GetScriptName(), "scripts/objects/heap.lua");
  EXPECT_EQ(heap->GetDeltaZ(), 3.0f);
  EXPECT_EQ(heap->GetDeltaWzX(), 4);
  EXPECT_EQ(heap->GetDeltaWzZ(), 1.5f);
  EXPECT_EQ(heap->GetRefuseLatency(), 250);
  EXPECT_EQ(heap->GetTimerPeriod(), 200);
  ASSERT_EQ(heap->GetTasks().size(), 2u);  // the entry that is no table is skipped
  GTaskData* grow = heap->FindTaskData("grow");
  ASSERT_TRUE(grow);
  EXPECT_EQ(grow->tickCount, 3);
  EXPECT_EQ(grow->delay, 500);
  // Task data points back at the object it belongs to, here the prototype;
  // ClonesShareTheTypeAndStartEmpty checks that a clone gets its own back pointer.
  EXPECT_EQ(grow->owner, heap.get());
  EXPECT_EQ(heap->FindTaskData("walk")->subType, 1);
  EXPECT_FALSE(heap->FindTaskData("junk"));
  ASSERT_EQ(heap->GetTriggers().size(), 2u);
  EXPECT_EQ(heap->GetTriggers()[0].functionName, "TickA");
  EXPECT_EQ(heap->GetTriggers()[1].functionName, "TickB");
  const std::vector<TVec2>& away = *heap->GetAwayPoints();
  ASSERT_EQ(away.size(), 3u);
  // Away points are stored as offsets; GetAwayPoint() adds them to the object's position.
  EXPECT_EQ(away[1], TVec2(-10, 0));
  EXPECT_EQ(away[2], TVec2(0, 7));
  // Three seeds and two hothouse seeds, each item from the object itself.
  EXPECT_EQ(heap->GetProductCount(), 5);
  EXPECT_EQ(heap->GetHeldCount("seed"), 3);
  EXPECT_EQ(heap->GetHeldCount("hothouse_seed"), 2);
  EXPECT_EQ((*heap->GetProductItems("seed"))[0].source, "heap");
  EXPECT_EQ(heap->GetReceiveScenes(), (std::set<str>{"5", "milk", "seed"}));
  EXPECT_EQ(heap->GetMakeScenes(), (std::set<str>{"bouquet"}));
  EXPECT_EQ(heap->GetLogGridWidth(), 2);
  EXPECT_EQ(heap->GetLogGridHeight(), 2);
  // Cells are stored row by row, so with width 2 these are the rows {1, 1} and {1, 0}.
  EXPECT_EQ(Cells(*heap), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(heap->GetMask().width, 4);  // the footprint with its border
  // Loading a prototype asks for its visuals once and creates none; creation waits for Init() on a
  // clone.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"visuals.Prototype heap@obj"}));

  auto plain = Prototype("plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetTimerPeriod(), 0);  // no "triggers": runs on every pass
  EXPECT_EQ(plain->GetRefuseLatency(), 500);
  EXPECT_FALSE(plain->HasLogGrid());
  // Without a grid a cell reads as 0, so callers need not ask HasLogGrid() first.
  EXPECT_EQ(plain->GetLogGridCell(0), 0);
}

TEST_F(ObjectsTest, LogGridRowsKeepToTheirWidth) {
  // Row 1: a text cell leaves its place to the next number. Row 2 is no table (a row of
  // zeros). 300 keeps its low byte. The last row holds a number under a key the length does
  // not count, one more than the width: it is dropped.
  auto odd = Prototype("odd_grid");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->GetLogGridWidth(), 4);
  EXPECT_EQ(odd->GetLogGridHeight(), 4);
  // Four rows of four. Row 1 has three numbers once the text is skipped, so its last place stays
  // 0. Index 8 starts row 3 and holds 300 - 256 = 44.
  EXPECT_EQ(Cells(*odd), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 0, 300 & 0xFF, 0, 0, 0, 4, 5, 6, 7}));
  // With 16 cells the valid indices are 0 to 15; -1 and 16 lie just outside and read as 0.
  EXPECT_EQ(odd->GetLogGridCell(-1), 0);
  EXPECT_EQ(odd->GetLogGridCell(2), 3);
  EXPECT_EQ(odd->GetLogGridCell(16), 0);
}

TEST_F(ObjectsTest, ClonesShareTheTypeAndStartEmpty) {
  auto heap = Prototype("heap");
  // Gives the prototype a pending action, so that the empty list on the clone below proves that
  // actions are not copied.
  heap->AddAction("milk", kActionTake);
  std::unique_ptr<GFieldObject> copy(AsFieldObject(heap->Clone()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetTypeId(), GTypeId::GHeapActionObject);
  EXPECT_EQ(copy->GetScriptName(), heap->GetScriptName());
  EXPECT_EQ(Cells(*copy), Cells(*heap));
  EXPECT_EQ(copy->GetProductCount(), 5);
  EXPECT_EQ(copy->GetTriggers().size(), 2u);
  EXPECT_EQ(copy->GetTimerPeriod(), 200);
  ASSERT_TRUE(copy->FindTaskData("grow"));
  // A plain copy of the task data would still point at the prototype, and would dangle once that
  // is gone.
  EXPECT_EQ(copy->FindTaskData("grow")->owner, copy.get());
  EXPECT_TRUE(copy->GetActions().Empty());
  EXPECT_TRUE(copy->GetUpgrades().empty());
  // Separate scripts keep the Lua globals of clones apart, which
  // TriggersRunWhileActiveUntilTheyAnswerZero relies on.
  EXPECT_NE(copy->GetScript(), heap->GetScript());
}

TEST_F(ObjectsTest, InitRunsTheScriptAndPlacesTheObject) {
  // Has to come before Init(): the script's load hook receives this level number, and the timer
  // goes on the level window's task list. With no level the hook gets 0 and there is no timer.
  GLevel* level = LoadLevel(7);
  ASSERT_TRUE(level);
  visuals.makeVisuals = true;
  auto heap = Prototype("heap");
  std::unique_ptr<GFieldObject> o(AsFieldObject(heap->Clone()));
  auto placed = Placed(1);
  // The empty name makes Init() take the name from the placement table, here "heap_1".
  ASSERT_TRUE(o->Init("", placed.get(), nullptr, nullptr, nullptr));
  EXPECT_EQ(o->GetName(), "heap_1");
  EXPECT_EQ(Global(o.get(), "loads"), "");  // a table
  // Global() gives an empty text for a table, so a line of Lua copies the interesting parts into
  // plain globals first. A count of 1 shows that the load hook ran once.
  o->GetScript()->DoLuaString("first = loads[1] count = table.getn(loads) sq = math.sqrt(16)");
  EXPECT_EQ(Global(o.get(), "first"), "7|heap|heap_1");
  EXPECT_EQ(o->GetScript()->GetGlobalNumber("count"), 1);
  EXPECT_EQ(o->GetScript()->GetGlobalNumber("sq"), 4);  // the math library is open
  // The timer runs on the level window's task list at the type's period.
  ASSERT_TRUE(o->GetTimer());
  // Remove() answers true because the timer was queued. It also takes the timer off the list, so
  // from here on the test has to delete it.
  EXPECT_TRUE(host.tasks.Remove(o->GetTimer()));
  EXPECT_EQ(o->GetTimer()->GetOwner(), o.get());
  // A footprint snaps the position to its cell's centre, at the cell's depth.
  GNavCellPos cell = ScreenPointToCell(TVec2(300, 200));
  EXPECT_EQ(o->GetPosition(), CellToScreenPoint(cell));
  ASSERT_TRUE(o->GetVisual());
  EXPECT_EQ(o->GetVisual()->deltaX, o->GetPosition().x);
  // The column weighs a hundred times the row: column 20, row 23 would give a depth of 2023.
  EXPECT_EQ(o->GetViewDepth(), static_cast<float>(cell.column * 100 + cell.row));
  // Init() creates the ten upgrade records; a fresh clone has none.
  ASSERT_EQ(o->GetUpgrades().size(), 10u);
  EXPECT_EQ(o->GetUpgrades()[9].upg_lev, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"visuals.Prototype heap@obj", "visuals.Create heap@obj"}));
  // Kept aside because the object is about to go. Destroying the object clears the timer's owner
  // but does not delete the timer.
  GGameObjectTimer* timer = o->GetTimer();
  o.reset();
  EXPECT_EQ(timer->GetOwner(), nullptr);  // the timer ends at its next run
  delete timer;
}

TEST_F(ObjectsTest, HookArgumentsAreNeverReadAsLua) {
  auto heap = Prototype("heap");
  std::unique_ptr<GFieldObject> o(AsFieldObject(heap->Clone()));
  // This placement's name contains a quote, a closing bracket and a Lua statement. Pasted into
  // source text it would end the string early and set evil; handed over as a value it arrives
  // unchanged.
  auto placed = Placed(2);
  o->Init("", placed.get(), nullptr, nullptr, nullptr);
  o->GetScript()->DoLuaString("first = loads[1]");
  EXPECT_EQ(Global(o.get(), "first"), "0|heap|it's'); evil = 1 --");
  // A global that was never set reads as 0, so 0 here means the assignment did not run.
  EXPECT_EQ(o->GetScript()->GetGlobalNumber("evil"), 0);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(ObjectsTest, WithoutAnInstanceTableTheObjectIsNotPlaced) {
  visuals.makeVisuals = true;
  auto heap = Prototype("heap");
  std::unique_ptr<GFieldObject> o(AsFieldObject(heap->Clone()));
  o->Init("named", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(o->GetName(), "named");
  EXPECT_TRUE(IsNoPoint(o->GetPosition()));
  // The prototype's own offset is 3; without a placement table the object stays at 0.
  EXPECT_EQ(o->GetDeltaZ(), 0.0f);
  ASSERT_TRUE(o->GetVisual());
  EXPECT_EQ(o->GetVisual()->deltaX, 0.0f);  // left where the visual stood
  EXPECT_FALSE(o->GetTimer());              // no level window
}

TEST_F(ObjectsTest, AScriptThatCannotRunIsFatal) {
  for (const char* type : {"broken", "missing"}) {
    fatal.clear();
    auto proto = Prototype(type);
    std::unique_ptr<GFieldObject> o(AsFieldObject(proto->Clone()));
    o->Init("x", nullptr, nullptr, nullptr, nullptr);
    // The script's path is reported once for each type. The list is cleared at the top of the
    // loop, so the second type cannot pass on the first one's entry.
    EXPECT_EQ(fatal, (std::vector<std::string>{proto->GetScriptName().ToStdString()})) << type;
  }
  // No script named: nothing to run.
  fatal.clear();
  auto plain = Prototype("plain");
  std::unique_ptr<GFieldObject> o(AsFieldObject(plain->Clone()));
  o->Init("x", nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(ObjectsTest, BoundFunctionsReachTheObject) {
  GLevel* level = LoadLevel(1);
  visuals.makeVisuals = true;
  auto heap = Prototype("heap");
  // Held by a raw pointer because the registered object is later destroyed through the level, when
  // it ticks after CPP_WantDestroy(). A unique_ptr here would delete it a second time.
  auto* o = AsFieldObject(heap->Clone());
  auto placed = Placed(1);
  o->Init("", placed.get(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(level->RegisterObject(o));
  // The timer leaves the task list before it is deleted, so the list never holds a dead pointer.
  // The test calls Tick() itself from here on.
  host.tasks.Remove(o->GetTimer());
  delete o->GetTimer();
  Calls().clear();
  TScript* s = o->GetScript();
  // CPP_SetVisible(0) has to hide the object although Lua itself counts 0 as true, so the binding
  // must read the number and not Lua's truth value.
  s->DoLuaString(
      "d = CPP_SetAnimState('idle') e = CPP_SetSimpleAnimState('idle') CPP_SetVisible(0)"
      " CPP_SetSimpleAnimCoef(2.5) ScriptDump('x') CPP_ParticleFX(1, 2, 'fx', 3) CPP_PlaySound('moo')");
  EXPECT_EQ(s->GetGlobalNumber("d"), 0);
  EXPECT_FALSE(o->GetVisual()->visible);
  EXPECT_EQ(o->GetVisual()->speed, 2.5f);
  // The animation speed reaches the children of the visual as well as its root.
  EXPECT_EQ(o->GetVisual()->ChildAt(1)->speed, 2.5f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sound moo"}));
  // Destruction waits for an active tick.
  s->DoLuaString("CPP_WantDestroy()");
  // Still inactive, so the request to be destroyed stays pending and the level still finds the
  // object.
  o->Tick();
  GGameObject* found = nullptr;
  EXPECT_TRUE(level->FindObject("heap_1", &found));
  o->Activate();
  // This tick destroys the object and leaves o dangling; after it the test may look the object up
  // by name but must not use the pointer.
  o->Tick();
  EXPECT_FALSE(level->FindObject("heap_1", &found));
}

TEST_F(ObjectsTest, TriggersRunWhileActiveUntilTheyAnswerZero) {
  auto heap = Prototype("heap");
  std::unique_ptr<GFieldObject> a(AsFieldObject(heap->Clone()));
  std::unique_ptr<GFieldObject> b(AsFieldObject(heap->Clone()));
  a->Init("a", nullptr, nullptr, nullptr, nullptr);
  b->Init("b", nullptr, nullptr, nullptr, nullptr);
  a->Tick();  // inactive: nothing, and the count stays
  EXPECT_EQ(a->GetTickCount(), 0);
  a->Activate();
  // TickA answers zero on its third run and is dropped, while TickB still runs in that same pass.
  // The passes are A1 B1, A2 B2, A3 B3 and then B4 alone.
  for (int i = 0; i < 4; ++i) a->Tick();
  EXPECT_EQ(Global(a.get(), "ticks"), "A1 B1 A2 B2 A3 B3 B4 ");
  EXPECT_EQ(a->GetTriggers().size(), 1u);
  // The other clone keeps its own list.
  b->Activate();
  b->Tick();
  EXPECT_EQ(Global(b.get(), "ticks"), "A1 B1 ");
  EXPECT_EQ(b->GetTriggers().size(), 2u);
  // A trigger the script does not define is fatal.
  b->GetScript()->DoLuaString("TickB = nil");
  b->Tick();
  EXPECT_EQ(fatal, (std::vector<std::string>{"TickB"}));
}

TEST_F(ObjectsTest, SaveTexts) {
  auto plain = Prototype("plain");
  std::unique_ptr<GFieldObject> o(AsFieldObject(plain->Clone()));
  auto placed = Placed(1);
  o->Init("p", placed.get(), nullptr, nullptr, nullptr);
  // SaveState() appends, so text already in the buffer has to survive in front of the new fields.
  str text = "x=1;";
  EXPECT_FALSE(o->SaveState(text));
  // The placement is at 300, 200 and is written unchanged: this type has no footprint, so the
  // position is not snapped to a cell.
  EXPECT_EQ(text, "x=1;pos_x=300; pos_y=200;");

  // Twelve saved upgrades: the first ten are read; buying comes back as 1.
  std::string upgrades = "{";
  // The two surplus entries carry upg_lev 2 while the ten before them carry 0. Had they been read,
  // they would be written out again by SaveState() below.
  for (int i = 0; i < 12; ++i) upgrades += "{upg_on_lev=3, upg_lev=" + std::to_string(i < 10 ? 0 : 2) + ", seq=" + std::to_string(i) + "},";
  auto saved = Lua("{pos_x=10.9, pos_y=-20.5, buying=2, upgrade=" + upgrades + "}}");
  std::unique_ptr<GFieldObject> u(AsFieldObject(plain->Clone()));
  // Both tables are given, and the saved position wins over the placed one.
  u->Init("u", placed.get(), nullptr, saved.get(), nullptr);
  EXPECT_TRUE(u->IsBuying());
  str none;
  EXPECT_FALSE(u->SaveState(none));
  // Fractions are cut towards zero: 10.9 becomes 10 and -20.5 becomes -20. The upgrade list is
  // left out because all ten records have upg_lev 0.
  EXPECT_EQ(none, "pos_x=10; pos_y=-20;buying=1;");
  // The arguments are upg_on_lev, seq and upg_lev. The saved record with seq 2 matches and is
  // updated, and it becomes the one record worth writing.
  u->SetUpgrade(3, 2, 1);
  str one;
  EXPECT_TRUE(u->SaveState(one));
  EXPECT_EQ(one, "pos_x=10; pos_y=-20;buying=1;upgrade={{seq=2;upg_lev=1;upg_on_lev=3;};};");
}

TEST_F(ObjectsTest, HeapFragmentsWrapUnderTheNameAndReadBack) {
  auto heap = Prototype("heap");
  // The first name can stand as a bare Lua key. The others cannot: a hyphen, a leading digit, a
  // reserved word, and a name with quotes and a space.
  for (const char* name : {"heap_2", "heap-1", "2nd", "end", "it's \"odd\""}) {
    std::unique_ptr<GFieldObject> o(AsFieldObject(heap->Clone()));
    auto placed = Placed(1);
    o->Init(name, placed.get(), nullptr, nullptr, nullptr);
    // No record has seq 1 yet, so the first free one is taken, which is why the restored object is
    // checked at index 0.
    o->SetUpgrade(4, 1, 2);
    str text;
    EXPECT_TRUE(o->SaveState(text));
    std::string body = str::Format("pos_x=%d; pos_y=%d;upgrade={{seq=1;upg_lev=2;upg_on_lev=4;};};",
                                   static_cast<int>(o->GetPosition().x), static_cast<int>(o->GetPosition().y))
                           .ToStdString();
    EXPECT_EQ(text.ToStdString(), (LuaFieldKey(name) + "={").ToStdString() + body + "};");
    // Spells out the bare form literally, so that one case does not lean on LuaFieldKey() for its
    // expected text.
    if (std::string(name) == "heap_2") {
      EXPECT_EQ(text.ToStdString(), "heap_2={" + body + "};");
    }

    // Inside the level's save block the fragment reads back as data, and its table restores
    // the object.
    lua_State* L = levelScript.GetState();
    str error;
    str block = "level_1={" + text + "};";
    // Parses the block in the level script's state; a badly written key would fail here or make
    // one of the table lookups below come back empty.
    ASSERT_TRUE(LuaReadData(L, block.CStr(), block.Length(), "save", &error)) << name << ": " << error.CStr();
    std::unique_ptr<TLuaTable> all(new TLuaTable(L));
    std::unique_ptr<TLuaTable> level(all->GetTable("level_1"));
    ASSERT_TRUE(level);
    std::unique_ptr<TLuaTable> saved(level->GetTable(name));
    ASSERT_TRUE(saved) << name;
    std::unique_ptr<GFieldObject> back(AsFieldObject(heap->Clone()));
    // No placement table is passed, so a matching position can have come from the saved data
    // alone.
    back->Init(name, nullptr, nullptr, saved.get(), nullptr);
    EXPECT_EQ(back->GetPosition(), o->GetPosition());
    EXPECT_EQ(back->GetUpgrades()[0].seq, 1);
    EXPECT_EQ(back->GetUpgrades()[0].upg_lev, 2);
  }
}

TEST_F(ObjectsTest, UpgradeRecords) {
  auto plain = Prototype("plain");
  std::unique_ptr<GFieldObject> o(AsFieldObject(plain->Clone()));
  o->Init("u", nullptr, nullptr, nullptr, nullptr);
  // After a plain Init() the records have seq 0 and upg_lev 0, so a call with seq 0 finds record 0
  // by its number.
  o->SetUpgrade(1, 0, 1);  // seq 0 matches the first free record
  o->SetUpgrade(2, 5, 1);  // the first record with upg_lev 0 (record 1)
  o->SetUpgrade(3, 5, 2);  // the record with seq 5
  // The sequence numbers -1 and 10 fall outside 0 to 9 and are ignored; otherwise record 2, the
  // next free one, would have been filled.
  o->SetUpgrade(4, -1, 1);
  o->SetUpgrade(4, 10, 1);
  const auto& u = o->GetUpgrades();
  ASSERT_EQ(u.size(), 10u);
  EXPECT_EQ(u[0].upg_on_lev, 1);
  EXPECT_EQ(u[1].seq, 5);
  EXPECT_EQ(u[1].upg_lev, 2);
  EXPECT_EQ(u[1].upg_on_lev, 3);
  EXPECT_EQ(u[2].upg_lev, 0);
}

TEST_F(ObjectsTest, HeldProducts) {
  GLevel* level = LoadLevel(1);
  auto* a = new Holder();
  auto* b = new Holder();
  auto* box = new Holder();
  a->SetName("a");
  b->SetName("b");
  box->SetName("box");
  // Registration lets the level find a and b by the source names in the items, so that they can be
  // told what happens to their products.
  for (Holder* h : {a, b, box}) ASSERT_TRUE(level->RegisterObject(h));
  EXPECT_TRUE(box->PutProduct("milk", Item("a"), nullptr));
  EXPECT_TRUE(box->PutProduct("milk", Item("b"), nullptr));
  EXPECT_EQ(box->GetProductCount(), 2);
  EXPECT_TRUE(box->HasProduct("milk", 2));
  EXPECT_FALSE(box->HasProduct("milk", 3));
  GActionParams peek;
  // Reads the last item put in without taking it out: two items are still there for the calls
  // below.
  EXPECT_TRUE(box->PeekProduct("milk", peek));
  EXPECT_EQ(peek.source, "b");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a.stored milk", "b.stored milk"}));
  Calls().clear();
  // Hold looks at the first item; Give hands out the last.
  EXPECT_TRUE(box->HoldProduct("milk", 0));
  // Hands over b's item, the last one, to a. The log shows b attached to the box first and then a
  // told of the delivery, and one item, from a, remains.
  EXPECT_TRUE(box->GiveProduct(a, "milk", nullptr));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"box.carry a", "a.holder box", "box.carry b", "b.holder box",
                                               "a.received milk from box"}));
  EXPECT_EQ(box->GetHeldCount("milk"), 1);
  Calls().clear();
  // Uses up the remaining item; its source a is attached to the box before it hears of the
  // consumption.
  EXPECT_TRUE(box->ConsumeProduct("milk"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"box.carry a", "a.holder box", "a.consumed milk 1"}));
  EXPECT_FALSE(box->ConsumeProduct("milk"));
  EXPECT_FALSE(box->GiveProduct(nullptr, "milk", nullptr));
  EXPECT_FALSE(box->HoldProduct("milk", 0));
  EXPECT_FALSE(box->PeekProduct("water", peek));
  EXPECT_FALSE(box->HasAnyProduct());
  EXPECT_EQ(box->GetProductCount(), 0);
  EXPECT_EQ(box->GetHeldCount("water"), 0);
  // An item from an object the level does not know is kept all the same.
  Calls().clear();
  EXPECT_TRUE(box->PutProduct("seed", Item("gone"), nullptr));
  EXPECT_TRUE(box->HasAnyProduct());
  EXPECT_TRUE(Calls().empty());
  box->ClearProducts();
  EXPECT_EQ(box->GetProductCount(), 0);
  // The base receives nothing.
  auto plain = Prototype("plain");
  EXPECT_FALSE(plain->PutProduct("milk", Item("a"), nullptr));
}

TEST_F(ObjectsTest, ActionsFollowTheSceneSets) {
  auto heap = Prototype("heap");
  EXPECT_TRUE(heap->AddAction("milk", kActionReceive));
  // The same name and kind is already pending, so the list does not grow. The same name with
  // another kind, as on the next step, is a separate entry.
  EXPECT_FALSE(heap->AddAction("milk", kActionReceive));
  EXPECT_TRUE(heap->AddAction("milk", kActionTake));
  // "bouquet" stands in the make scenes and not in the receive scenes, so it is refused for this
  // kind and accepted for kActionMake.
  EXPECT_FALSE(heap->AddAction("bouquet", kActionTake));
  EXPECT_TRUE(heap->AddAction("bouquet", kActionMake));
  EXPECT_FALSE(heap->AddAction("milk", 4));
  EXPECT_EQ(heap->GetActions().Size(), 3u);
  // Kind 2 asks whether it can receive, kind 1 whether it holds enough.
  EXPECT_FALSE(heap->AcceptsAction("seed", kActionTake, 1));
  // The object holds three seeds, so three are enough and four are not.
  EXPECT_TRUE(heap->AcceptsAction("seed", kActionReceive, 3));
  EXPECT_FALSE(heap->AcceptsAction("seed", kActionReceive, 4));
  // This kind checks neither the name nor the count against what is held.
  EXPECT_TRUE(heap->AcceptsAction("nothing", kActionMake, 9));
}

TEST_F(ObjectsTest, AwayPointsCycle) {
  auto heap = Prototype("heap");
  std::unique_ptr<GFieldObject> o(AsFieldObject(heap->Clone()));
  auto placed = Placed(1);
  o->Init("", placed.get(), nullptr, nullptr, nullptr);
  TVec2 p = o->GetPosition();
  std::vector<TVec2> got;
  for (int i = 0; i < 4; ++i) {
    TVec2 out;
    o->GetAwayPoint(out, nullptr);
    got.push_back(out);
  }
  // Three offsets are handed out in turn, (10, 5), (-10, 0) and (0, 7), and the fourth call starts
  // again with the first.
  EXPECT_EQ(got, (std::vector<TVec2>{TVec2(p.x + 10, p.y + 5), TVec2(p.x - 10, p.y), TVec2(p.x, p.y + 7),
                                     TVec2(p.x + 10, p.y + 5)}));
  auto plain = Prototype("plain");
  TVec2 out;
  EXPECT_TRUE(IsNoPoint(plain->GetAwayPoint(out, nullptr)));
}

TEST_F(ObjectsTest, MoveModeAgainstTheGrid) {
  // Turns on logging for this channel before anything moves, because the loop looks for the
  // end-of-move rows in the log file.
  GLogManager::Instance().SetWriter("GGameObject", 2);
  GLevel* level = LoadLevel(2);
  auto heap = Prototype("heap");
  std::unique_ptr<GFieldObject> o(AsFieldObject(heap->Clone()));
  auto placed = Placed(1);
  o->Init("", placed.get(), nullptr, nullptr, nullptr);
  const TVec2 start = o->GetPosition();
  GNavCellPos startCell = ScreenPointToCell(start);
  Calls().clear();

  // stays says whether the object keeps its new cell, which takes a move that is both allowed and
  // not cancelled.
  struct Case {
    bool allowed;
    bool cancel;
    bool stays;
  } cases[] = {{true, true, false}, {false, false, false}, {true, false, true}};
  // The staying case has to be last: the other two expect to return to startCell, and after it the
  // object stands elsewhere.
  for (const Case& c : cases) {
    Calls().clear();
    o->BeginMovingState(TVec2(start.x - 4, start.y - 3));
    EXPECT_EQ(o->GetMoveState(), GFieldObject::kMovingAllowed);
    o->UpdateMovingState(TVec2(start.x + 112, start.y), c.allowed);
    EXPECT_EQ(o->GetMoveState(), c.allowed ? GFieldObject::kMovingAllowed : GFieldObject::kMovingBlocked);
    GNavCellPos moved = ScreenPointToCell(o->GetPosition());
    // While it is dragged the object already sits on cell centres, whether the spot is allowed or
    // blocked.
    EXPECT_EQ(o->GetPosition(), CellToScreenPoint(moved));
    EXPECT_EQ(o->GetViewDepth(), 0.0f);  // no visual
    o->EndMovingState(c.cancel);
    EXPECT_EQ(o->GetMoveState(), GFieldObject::kNotMoving);
    GNavCellPos end = c.stays ? moved : startCell;
    EXPECT_EQ(ScreenPointToCell(o->GetPosition()), end);
    // The footprint comes off the grid when the move begins, so the object does not block itself,
    // and goes back on when it ends, even if the move was cancelled.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"grid.Remove heap_1", "grid.Add heap_1 keep",
                                                 "tutorial.Action heap_1 end_moving"}));
    std::string row = str::Format("Info;GGameObject;EndMovingState(%d,%d);", end.column, end.row).CStr();
    EXPECT_NE(Get("user/debug_log.csv").find(row), std::string::npos) << row;
    if (c.stays) {
      // Makes sure that the drag of 112 pixels really crossed into another cell; otherwise staying
      // and returning would look alike.
      EXPECT_NE(end, startCell);
    }
  }
  // Placing a new object for an upgrade: its footprint was never stamped.
  Calls().clear();
  level->SetGameMode(GGameMode::kPlacingUpgrade);
  o->BeginMovingState(o->GetPosition());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ObjectsTest, MovingChangesLayersAndTheHighlight) {
  LoadLevel(2);
  visuals.makeVisuals = true;
  visuals.effects = true;
  auto plain = Prototype("shown");
  std::unique_ptr<GFieldObject> o(AsFieldObject(plain->Clone()));
  auto placed = Placed(1);
  o->Init("p", placed.get(), nullptr, nullptr, nullptr);
  // Puts the visual in the field layer by hand, so that its switch to the moving layer and back
  // can be seen.
  o->GetVisual()->AddToManager(&wnd.field, true);
  Calls().clear();
  o->BeginMovingState(o->GetPosition());
  EXPECT_TRUE(wnd.moving.Holds(o->GetVisual()));
  EXPECT_FALSE(wnd.field.Holds(o->GetVisual()));
  EXPECT_EQ(o->GetViewDepth(), 1000.0f + GZOrderAtPoint(o->GetPosition()));  // lifted
  o->UpdateMovingState(o->GetPosition(), false);  // 2 -> 1 changes nothing visible
  o->EndMovingState(false);
  EXPECT_TRUE(wnd.field.Holds(o->GetVisual()));
  EXPECT_FALSE(wnd.moving.Holds(o->GetVisual()));
  EXPECT_EQ(o->GetViewDepth(), GZOrderAtPoint(o->GetPosition()));
  // The highlight gets its target before it starts and loses it before it stops, so it does not
  // run without one. The tutorial hears of the move last, when the footprint is back on the grid.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "grid.Remove p", "effect target p main_view MovedRectHighlight",
                         "effect start main_view MovedRectHighlight", "effect target - main_view MovedRectHighlight",
                         "effect stop main_view MovedRectHighlight", "grid.Add p keep", "tutorial.Action p end_moving"}));
}

// Visuals whose main view carries a real move highlight; the effect calls are the default's.
class HighlightVisuals : public GObjectVisuals {
 public:
  bool LoadPrototype(const str&) override { return true; }
  GVObject* CreateVisual(const str& id) override {
    GVObject* visual = NewVisual(id.CStr());
    GVObject* view = visual->FindChild("main_view");
    view->effects = new GVEffects();
    view->effects->owner = view;
    highlight = new GVMovedRectHighlight();
    view->effects->Add(highlight);
    return visual;
  }
  // Borrowed from the visual made last and overwritten by the next CreateVisual(); it is of use
  // just as long as that visual lives.
  GVMovedRectHighlight* highlight = nullptr;
};

TEST_F(ObjectsTest, TheMoveHighlightTargetsTheMovedObject) {
  HighlightVisuals made;
  // Set before Prototype(), so that loading and Init() both go through these visuals. The object
  // is declared after made and is therefore destroyed before it.
  SetObjectVisuals(&made);
  auto shown = Prototype("shown");
  std::unique_ptr<GFieldObject> o(AsFieldObject(shown->Clone()));
  auto placed = Placed(1);
  o->Init("p", placed.get(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(made.highlight);
  o->BeginMovingState(o->GetPosition());
  EXPECT_TRUE(made.highlight->IsRunning());
  // The cast gives the base class pointer that the highlight stores, so that pointers of the same
  // type are compared.
  EXPECT_EQ(made.highlight->GetTarget(), static_cast<GVFieldObject*>(o.get()));
  o->EndMovingState(true);
  EXPECT_FALSE(made.highlight->IsRunning());
  EXPECT_EQ(made.highlight->GetTarget(), nullptr);
  // No such effect: nothing to start.
  EXPECT_FALSE(made.StartEffect(o->GetVisual()->FindChild("main_view"), "ObjectHighlight"));
  EXPECT_FALSE(made.HasEffects(o->GetVisual()));
}

TEST_F(ObjectsTest, LifeSwitches) {
  auto plain = Prototype("plain");
  std::unique_ptr<GFieldObject> o(AsFieldObject(plain->Clone()));
  o->Init("p", nullptr, nullptr, nullptr, nullptr);
  o->Activate();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"tutorial.Action p created_base_plain"}));
  EXPECT_TRUE(o->IsActive());
  o->Suspend();
  EXPECT_FALSE(o->IsActive());
  o->Resume();
  EXPECT_TRUE(o->IsActive());
  o->SetClickWaiting(true);
  // Both calls answer with the enabled state that results: false here, true below. Disabling also
  // drops the active state and the click wait, and enabling makes the object active again.
  EXPECT_FALSE(o->SetDisabled(true, "label"));
  EXPECT_FALSE(o->IsEnabled());
  EXPECT_FALSE(o->IsActive());
  EXPECT_FALSE(o->IsClickWaiting());
  EXPECT_TRUE(o->SetDisabled(false, ""));
  EXPECT_TRUE(o->IsActive());
  o->SetTutorialBlocked(true);
  EXPECT_TRUE(o->IsLocked());
  EXPECT_FALSE(o->IsNotLocked(0));
  // A click goes to the planner; pressing and hovering follow the pointer.
  Calls().clear();
  o->OnMouseEnter();
  // The click is passed on at the press; no release is sent in this test, yet the planner is
  // called.
  o->OnMouseDown(TVec2(1, 1));
  EXPECT_TRUE(o->IsPressed());
  EXPECT_TRUE(o->IsHighlighted());
  o->OnMouseLeave();
  EXPECT_FALSE(o->IsPressed());
  EXPECT_FALSE(o->IsHighlighted());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"planner.Click p direct"}));
  EXPECT_FALSE(o->HitTest(0, 0));
  Calls().clear();
  EXPECT_FALSE(o->OnActionPlanned());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sound click_ok"}));
  // Busy count never below 0; a cancelled plan lowers it and stops the wait.
  o->IncBusy();
  o->SetWaitingSince(50);
  o->CancelPlan();
  o->DecBusy();
  EXPECT_EQ(o->GetBusyCount(), 0);
  EXPECT_EQ(o->GetWaitingSince(), 0);
  o->Stop();
  EXPECT_TRUE(o->IsStopped());
}

TEST_F(ObjectsTest, BusyTickIsTintedGreen) {
  visuals.makeVisuals = true;
  auto plain = Prototype("shown");
  std::unique_ptr<GFieldObject> o(AsFieldObject(plain->Clone()));
  o->Init("p", nullptr, nullptr, nullptr, nullptr);
  GVObject* tick = o->GetVisual()->FindChild("check_obj");
  ASSERT_TRUE(tick);
  // Starts red at a value other than the expected 0, so the check shows that the tint is replaced
  // and not just added to.
  tick->tint[0] = 0.5f;
  o->IncBusy();
  EXPECT_EQ(std::vector<float>(tick->tint, tick->tint + 4), (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(ObjectsTest, StateNamesOutliveTheirText) {
  visuals.makeVisuals = true;
  auto shown = Prototype("shown");
  std::unique_ptr<GFieldObject> o(AsFieldObject(shown->Clone()));
  o->Init("s", nullptr, nullptr, nullptr, nullptr);
  {
    // The unusual prefix keeps these names from having been registered elsewhere. Their first
    // registration then comes from text that is gone at the end of this block.
    std::string text = "zqxw_fresh";
    o->GetScript()->DoLuaString(("CPP_SetAnimState('" + text + "')").c_str());
    o->SetSimpleAnimState(str(("zqxw_" + std::string("later")).c_str()));
  }
  TStateNames& names = TStateNames::Instance();
  // MakeKey() finds the key made above, and NameOf() has to read a copy of the name; a kept
  // pointer to the caller's text would now be dangling.
  EXPECT_EQ(names.NameOf(names.MakeKey("zqxw_fresh", true)), "zqxw_fresh");
  EXPECT_EQ(names.NameOf(names.MakeKey("zqxw_later", true)), "zqxw_later");
}

TEST_F(ObjectsTest, DebugDump) {
  auto heap = Prototype("heap");
  std::unique_ptr<GFieldObject> o(AsFieldObject(heap->Clone()));
  o->Init("h", nullptr, nullptr, nullptr, nullptr);
  o->SetScreenPosition(TVec2(28, 630), 0);
  EXPECT_EQ(o->DebugDump(), (std::vector<str>{"id  = h\npos = (28,630)\nlog = (20,23)\nz   = 0\n"}));
  o->AddAction("milk", kActionTake);
  // The scene line comes from the pending action and is missing while there is none, as in the
  // dump before.
  EXPECT_EQ(o->DebugDump()[0], "id  = h\npos = (28,630)\nlog = (20,23)\nz   = 0\nscene = 'milk'\n");
}

TEST(NameKindListTest, PairsAreUnique) {
  NameKindList list;
  GNameKind first;
  // On an empty list First() reports false, so a caller must check the result before using the
  // pair.
  EXPECT_FALSE(list.First(first));
  EXPECT_TRUE(list.AddUnique("milk", 1));
  EXPECT_FALSE(list.AddUnique("milk", 1));
  EXPECT_TRUE(list.AddUnique("milk", 2));
  EXPECT_EQ(list.Size(), 2u);
  // Removal needs both name and kind to match; kind 3 was never added, so the two entries stay.
  EXPECT_FALSE(list.Remove("milk", 3));
  EXPECT_TRUE(list.Remove("milk", 1));
  ASSERT_TRUE(list.First(first));
  EXPECT_EQ(first.name, "milk");
  EXPECT_EQ(first.kind, 2);
}

}  // namespace
