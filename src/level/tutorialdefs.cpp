// Reading the tutorial entries and their components from the tutorial files.
#include <cmath>

#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "src/game/corehost.h"
#include "src/game/gameobject.h"
#include "src/game/scriptcall.h"
#include "src/level/tutorial.h"

namespace {

// Drops the fraction toward zero (3.9 gives 3, -3.9 gives -3). NaN becomes 0 and values outside
// the int range are clamped before the cast, since casting such a double to int is undefined
// behaviour in C++.
int TruncNumber(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The sub-table under key, or (owned = false) the table itself.
TLuaTable* SubTableOrSelf(TLuaTable* table, const char* key, bool* owned) {
  // A null key skips the lookup, so the caller reads the table it already holds. The caller
  // deletes the result only when owned is true; otherwise it would free a table that belongs to
  // someone else.
  TLuaTable* sub = key ? table->GetTable(key) : nullptr;
  *owned = sub != nullptr;
  return sub ? sub : table;
}

// A field that is the number -1.
bool IsMinusOne(TLuaTable* table, const char* key) {
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  if (!table->PushField(key)) return false;
  // The type is checked first because lua_tonumber also converts strings, and the string "-1" must
  // not count as the number.
  return lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == -1;
}

bool IsMinusOneAt(TLuaTable* table, double index) {
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  if (!table->PushFieldAt(index)) return false;
  return lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == -1;
}

bool HasIndex(TLuaTable* table, double index) {
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  return table->PushFieldAt(index);
}

bool HasField(TLuaTable* table, const char* key) {
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  return table->PushField(key);
}

// "pos" as a table, else "x"/"y" of the table itself; unset when neither is there.
GTutorialPoint ReadPosition(TLuaTable* table) {
  // A "pos" table wins over "x"/"y" beside it. A coordinate missing from the chosen table reads as
  // 0, so {x = 5} gives (5, 0).
  if (TLuaTable* sub = table->GetTable("pos")) {
    GTutorialPoint p = ReadLuaPoint(sub, nullptr, GTutorialPoint(0, 0));
    delete sub;
    return p;
  }
  if (HasField(table, "x") || HasField(table, "y")) return ReadLuaPoint(table, nullptr, GTutorialPoint(0, 0));
  return GTutorialPoint();
}

// The strings of a field that is a string or a list of them (other elements are skipped).
std::vector<str> ReadStringOrList(TLuaTable* table, const char* key) {
  std::vector<str> out;
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  if (!table->PushField(key)) return out;
  // lua_type keeps numbers out; lua_isstring would accept them as well.
  if (lua_type(L, -1) == LUA_TSTRING) {
    out.push_back(LuaToStr(L, -1));
    return out;
  }
  if (!lua_istable(L, -1)) return out;
  TLuaTable list(L);
  int n = list.GetN();
  for (int i = 1; i <= n; ++i) {
    // Drops the element pushed in this pass, so the Lua stack does not grow with the length of the
    // list.
    TLuaStackGuard inner(L);
    if (list.PushFieldAt(i) && lua_type(L, -1) == LUA_TSTRING) out.push_back(LuaToStr(L, -1));
  }
  return out;
}

}  // namespace

GTutorialPoint ReadLuaPoint(TLuaTable* table, const char* key, const GTutorialPoint& def) {
  if (!table) return def;
  bool owned = false;
  TLuaTable* t = SubTableOrSelf(table, key, &owned);
  GTutorialPoint p = def;
  // The field is probed before it is read, so an absent coordinate keeps the one from def exactly.
  // With def (7, 9), {x = 2.8} gives (2, 9). The pop balances the probe's push.
  if (t->PushField("x")) {
    lua_pop(t->GetState(), 1);
    p.x = TruncNumber(t->GetNumber("x", def.x));
  }
  if (t->PushField("y")) {
    lua_pop(t->GetState(), 1);
    p.y = TruncNumber(t->GetNumber("y", def.y));
  }
  if (owned) delete t;
  return p;
}

GTutorialPoint ReadIntPair(TLuaTable* table, const char* key, const GTutorialPoint& def) {
  if (!table) return def;
  bool owned = false;
  TLuaTable* t = SubTableOrSelf(table, key, &owned);
  // Takes the pair from array places 1 and 2 rather than from named fields, with def filling a
  // gap: {3} with def (0, 0) gives (3, 0).
  GTutorialPoint p(TruncNumber(t->GetNumberAt(1, def.x)), TruncNumber(t->GetNumberAt(2, def.y)));
  if (owned) delete t;
  return p;
}

float RandomUnitFloat(TRandom& random) {
  // The factor is slightly below 1/2^32. The largest input, 4294967295, gives about 0.99999997,
  // which rounds to the float 0.99999994, so the result stays below 1. With exactly 1/2^32 it
  // would round up to 1.0.
  return static_cast<float>(random.NextUInt32() * 2.3283063671497593e-10);
}

// --- Filters ----------------------------------------------------------------------------------

bool GTutorialFilter::Load(TLuaTable* table, GTutorialEntry* entry) {
  owner = entry;
  id = table->GetString("id");
  pos = ReadPosition(table);
  isInterface = table->GetBool("interface");
  isOther = table->GetBool("other");
  GTutorialPoint cell = ReadIntPair(table, "highlight_cell", GTutorialPoint(0, 0));
  cellX = cell.x;
  cellY = cell.y;
  // A filter needs a name or a position; the interface and other flags or a highlight cell alone
  // do not make it valid.
  return !id.IsEmpty() || pos.IsSet();
}

void GTutorialFilter::LoadBlockAll(GTutorialEntry* entry) {
  // The owner is needed here because Matches compares against the entry's argument at the time of
  // the call, not against a value stored on loading.
  owner = entry;
  blockAll = true;
}

// A block-all filter matches just the object that is the owner's current argument. Interface and
// other filters match no game object. For the rest, name and position must both agree where they
// are given.
bool GTutorialFilter::Matches(GGameObject* object) {
  if (!object) return false;
  if (blockAll) return owner && owner->argument == object;
  if (isInterface || isOther) return false;
  if (!id.IsEmpty() && id != object->GetName()) return false;
  if (pos.IsSet()) {
    const TVec2& p = object->GetPosition();
    // Both coordinates are truncated before comparing, so an object at (12.7, 4.2) matches the
    // position (12, 4).
    if (TruncNumber(p.x) != pos.x || TruncNumber(p.y) != pos.y) return false;
  }
  return true;
}

str GTutorialFilter::GetObjectName() const { return (blockAll || isInterface || isOther) ? str() : id; }

namespace {

// A filter table, or -1 for a block-all filter; null when neither is valid.
GTutorialFilter* MakeFilter(TLuaTable* list, double index, GTutorialEntry* entry) {
  // The number form is tested first because it has no table to load. A filter returned from here
  // belongs to the caller.
  if (IsMinusOneAt(list, index)) {
    auto* f = new GTutorialFilter;
    f->LoadBlockAll(entry);
    return f;
  }
  TLuaTable* t = list->GetTableAt(index);
  if (!t) return nullptr;
  auto* f = new GTutorialFilter;
  bool valid = f->Load(t, entry);
  delete t;
  if (!valid) {
    delete f;
    return nullptr;
  }
  return f;
}

// A filter list: a list of filter tables (or -1); a table without [1] is one filter; the
// number -1 alone is one block-all filter. keepPlaces keeps null entries for elements that
// give no filter.
std::vector<GTutorialFilter*> ReadFilters(TLuaTable* table, const char* key, GTutorialEntry* entry,
                                          bool keepPlaces) {
  std::vector<GTutorialFilter*> out;
  if (IsMinusOne(table, key)) {
    auto* f = new GTutorialFilter;
    f->LoadBlockAll(entry);
    out.push_back(f);
    return out;
  }
  TLuaTable* t = table->GetTable(key);
  if (!t) return out;
  // An empty table also lands here: it is tried as one filter, fails to load and leaves the list
  // empty.
  if (!HasIndex(t, 1)) {
    auto* f = new GTutorialFilter;
    if (f->Load(t, entry)) {
      out.push_back(f);
    } else {
      delete f;
    }
  } else {
    int n = t->GetN();
    for (int i = 1; i <= n; ++i) {
      GTutorialFilter* f = MakeFilter(t, i, entry);
      // With keepPlaces, a list of good, bad, good gives three entries with null in the middle, so
      // indexes still line up with the script; without it, two. Users of a list with kept places
      // must check for null.
      if (f || keepPlaces) out.push_back(f);
    }
  }
  delete t;
  return out;
}

}  // namespace

// --- Initor -----------------------------------------------------------------------------------

GTutorialInitor::~GTutorialInitor() { delete isWork; }

bool GTutorialInitor::Load(TLuaTable* table, GTutorialEntry* entry) {
  owner = entry;
  id = table->GetString("id");
  wish = table->GetString("wish");
  action = table->GetString("action");
  notDisabled = table->GetNumber("not_disabled") != 0;
  pos = ReadPosition(table);
  counter = TruncNumber(table->GetNumber("counter"));
  // Test counts this copy down, while counter keeps the loaded value.
  remaining = counter;
  isWork = table->GetFunction("isWork");
  // Waiting for creation takes effect only together with an id.
  creationWait = table->GetNumber("wait_creating") != 0 && !id.IsEmpty();
  dependenceName = table->GetString("dependence");
  waitName = table->GetString("wait_tutorial");
  // A dependence or a wait_tutorial does not make an initor valid by itself; it needs an action, a
  // wish or a creation wait too. The entry discards an initor that fails here.
  bool valid = !action.IsEmpty() || !wish.IsEmpty() || creationWait;
  if (!valid && (!dependenceName.IsEmpty() || !waitName.IsEmpty())) {
    ShowErrorBox("Initor для туториала '" + entry->name + "' не создан(не указаны необходимые параметры)");
  }
  return valid;
}

// The order of checks matters because this call changes state: a report that fails on name,
// position or dependence returns before the countdown and does not use it up.
bool GTutorialInitor::Test(GGameObject* object) {
  if (!id.IsEmpty() && (!object || object->GetName() != id)) return false;
  if (pos.IsSet()) {
    if (!object) return false;
    const TVec2& p = object->GetPosition();
    if (TruncNumber(p.x) != pos.x || TruncNumber(p.y) != pos.y) return false;
  }
  if (dependence && !dependence->done) return false;
  // With counter 3, two matching reports return false (3 to 2, 2 to 1) and the third goes on. A
  // counter of 0 or 1 adds no wait. The count stays at 1 afterwards, so later reports are not held
  // back again.
  if (remaining > 1) {
    --remaining;
    return false;
  }
  // The shown tutorial does not start again (a report while it is shown reaches the next).
  if (owner->done || owner->open) return false;
  if (!isWork) return true;
  lua_State* L = isWork->GetState();
  TLuaStackGuard guard(L);
  // A nonzero result from the call means no start. Otherwise Lua truth applies: only nil and false
  // refuse, so a script returning 0 still starts the tutorial.
  if (isWork->Call() != 0) return false;
  return lua_toboolean(L, -1) != 0;
}

// --- Close trigger ----------------------------------------------------------------------------

bool GTutorialCloseTriger::Load(TLuaTable* table, GTutorialEntry* entry) {
  owner = entry;
  timer = TruncNumber(table->GetNumber("timer"));
  // Matched from the list's last element to its first.
  std::vector<str> names = ReadStringOrList(table, "action");
  // The list {"a", "b"} is stored as b, a, which gives the matching order without reversing it
  // later.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!it->IsEmpty()) actions.push_back(*it);
  }
  button = table->GetString("button");
  if (TLuaTable* back = table->GetTable("back")) {
    ForEachTableEntry(back, [&](TLuaObjectWrapper* key, TLuaObjectWrapper* value) {
      if (key->IsString() && value->IsString() && !value->GetString().IsEmpty()) {
        backActions[key->GetString()] = value->GetString();
      }
    });
    delete back;
  }
  lua_State* L = table->GetState();
  {
    TLuaStackGuard guard(L);
    if (table->PushField("click")) {
      if (lua_type(L, -1) == LUA_TSTRING) {
        // Each click step is a set of names. A single string makes one step with one name; {"a",
        // {"b", "c"}} makes two steps, the second holding b and c.
        clickSteps.push_back({LuaToStr(L, -1)});
      } else if (lua_istable(L, -1)) {
        TLuaTable list(L);
        int n = list.GetN();
        for (int i = 1; i <= n; ++i) {
          TLuaStackGuard inner(L);
          if (!list.PushFieldAt(i)) continue;
          std::set<str> names;
          if (lua_type(L, -1) == LUA_TSTRING) {
            names.insert(LuaToStr(L, -1));
          } else if (lua_istable(L, -1)) {
            TLuaTable set(L);
            int m = set.GetN();
            for (int j = 1; j <= m; ++j) {
              TLuaStackGuard element(L);
              if (set.PushFieldAt(j) && lua_type(L, -1) == LUA_TSTRING) names.insert(LuaToStr(L, -1));
            }
          }
          // An element that gives no name adds no step, so the steps after it move up.
          if (!names.empty()) clickSteps.push_back(names);
        }
      }
    }
  }
  // Back actions do not count: a table with only "back" is rejected, and the action then has no
  // close trigger.
  return timer != 0 || !actions.empty() || !clickSteps.empty() || !button.IsEmpty();
}

// --- Action -----------------------------------------------------------------------------------

GTutorialAction::~GTutorialAction() {
  // notBlock holds copies of these same pointers, so it is not freed here; doing so would delete
  // the filters twice. Null places in targets are harmless to delete.
  for (GTutorialFilter* f : notBlockLoaded) delete f;
  for (GTutorialFilter* f : targets) delete f;
  delete close;
}

bool GTutorialAction::Load(TLuaTable* table, GTutorialEntry* entry) {
  owner = entry;
  orderBlock = TruncNumber(table->GetNumber("OrderBlock"));
  {
    TLuaTable* list = table->GetTable("not_block");
    // Remembers that the field was given even if no filter comes out of it, so an empty not_block
    // table differs from a missing one.
    hasNotBlock = list != nullptr || IsMinusOne(table, "not_block");
    delete list;
  }
  notBlockLoaded = ReadFilters(table, "not_block", entry, false);
  msg = table->GetString("msg");
  hideArrows = table->GetNumber("HideArrows") != 0;
  bg = table->GetString("bg");
  image = table->GetString("image");
  // Absent means skippable; a script must write 0 to turn it off.
  skipeable = table->GetNumber("skipeable", 1) != 0;
  fixedSkipButton = table->GetBool("FixedSkipButton");
  skipButtonId = table->GetString("SkipButtonId");
  window = table->GetString("window");
  transferring = TruncNumber(table->GetNumber("transferring", 1));
  if (TLuaTable* position = table->GetTable("position")) {
    x = TruncNumber(position->GetNumber("x"));
    y = TruncNumber(position->GetNumber("y"));
    if (TLuaTable* bits = position->GetTable("target")) {
      int n = bits->GetN();
      // The list is a set of flags joined by OR: {1, 4} contributes 5, and repeats change nothing.
      for (int i = 1; i <= n; ++i) targetBits |= TruncNumber(bits->GetNumberAt(i));
      delete bits;
    }
    delete position;
  }
  delay = TruncNumber(table->GetNumber("delay"));
  targets = ReadFilters(table, "target", entry, true);
  stop = table->GetNumber("stop") != 0;
  if (TLuaTable* closeTable = table->GetTable("close")) {
    close = new GTutorialCloseTriger;
    if (!close->Load(closeTable, entry)) {
      delete close;
      close = nullptr;
    }
    delete closeTable;
  }
  // Starts as the loaded list. Ownership stays with notBlockLoaded.
  notBlock = notBlockLoaded;
  return true;
}

// --- Entry ------------------------------------------------------------------------------------

GTutorialEntry::~GTutorialEntry() {
  delete action;
  delete initor;
}

bool GTutorialEntry::Load(TLuaTable* table, const str& entryName, const str& path, GTutorialProcessor* owner) {
  name = entryName;
  sourcePath = path;
  processor = owner;
  TLuaTable* message = table->GetTable("message");
  if (!message) {
    // Without a message there is no tutorial to show: the "run" code, if present, executes at once
    // during loading, and false tells the caller that no entry was set up.
    str run = table->GetString("run");
    if (!run.IsEmpty()) {
      if (TScript* main = GetCoreHost()->GetMainScript()) main->DoLuaString(run);
    }
    return false;
  }
  action = new GTutorialAction;
  action->Load(message, this);
  delete message;
  if (TLuaTable* initorTable = table->GetTable("initor")) {
    initor = new GTutorialInitor;
    if (!initor->Load(initorTable, this)) {
      delete initor;
      initor = nullptr;
    }
    delete initorTable;
  }
  // Runs after a failed initor has been dropped, because the processor receives addresses of
  // pointers inside it. The initor must stay alive at the same address while those links are
  // pending.
  if (initor) {
    if (!initor->dependenceName.IsEmpty()) processor->AddPendingLink(initor->dependenceName, &initor->dependence, this);
    if (!initor->waitName.IsEmpty()) processor->AddPendingLink(initor->waitName, &initor->waitTutorial, this);
  }
  onOpen = table->GetString("onopen");
  onClose = table->GetString("onclose");
  postBlock = table->GetNumber("post_block") != 0;
  nextTutorial = table->GetString("next_tutorial");
  if (TLuaTable* points = table->GetTable("allowed_points")) {
    int n = points->GetN();
    for (int i = 1; i <= n; ++i) {
      if (TLuaTable* cell = points->GetTableAt(i)) {
        // The null key reads the pair from the cell itself. Elements that are not tables are
        // skipped, so {{2, 3}, 7, {4}} gives (2, 3) and (4, 0).
        GTutorialPoint p = ReadIntPair(cell, nullptr, GTutorialPoint(0, 0));
        allowedPoints.emplace_back(p.x, p.y);
        delete cell;
      }
    }
    delete points;
  }
  isGlobal = table->GetBool("is_global");
  passIfDone = table->GetBool("pass_if_done");
  return true;
}
