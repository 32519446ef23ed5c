// Tag methods and the per-type metatable rule.
#include "lua/ltm.h"

#include "lua/lobject.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/ltable.h"

// Finds the handler that a value supplies for an event such as __index or __add, and the metatable
// it comes from. luaT_init interns the event names once per global state, and the lookups then use
// those strings as keys. Tables and full userdata carry their own metatable, while other types
// share one slot per type.
const char* const luaT_typenames[] = {"nil",      "boolean", "userdata", "number", "string", "table",
                                      "function", "userdata", "thread",  "wstring", "proto", "upval"};

void luaT_init(lua_State* L) {
  // Must keep the order of TMS, whose values index tmname: TM_MODE is 3 and gets "__mode".
  static const char* const eventnames[] = {"__index", "__newindex", "__gc", "__mode", "__eq",
                                           "__add",   "__sub",      "__mul", "__div", "__pow",
                                           "__unm",   "__lt",       "__le",  "__concat", "__call"};
  for (int i = 0; i < TM_N; i++) {
    G(L)->tmname[i] = luaS_new(L, eventnames[i]);
    luaS_fix(G(L)->tmname[i]);
  }
}

// Lookup with the absence cache of the first events.
const TObject* luaT_gettm(Table* events, TMS event, TString* ename) {
  const TObject* tm = luaH_getstr(events, ename);
  if (ttisnil(tm)) {
    // The set bit lets gfasttm answer NULL without a lookup next time.
    if (event <= TM_EQ) events->flags |= cast_byte(1u << event);
    return NULL;
  }
  return tm;
}

const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event) {
  switch (ttype(o)) {
    case LUA_TTABLE:
      return luaH_getstr(hvalue(o)->metatable, G(L)->tmname[event]);
    case LUA_TUSERDATA:
      return luaH_getstr(uvalue(o)->uv.metatable, G(L)->tmname[event]);
    default:
      // Any other value: its type's slot is the handler of every event.
      return typemt(L, ttype(o));
  }
}

Table* luaT_getmetatable(lua_State* L, const TObject* o) {
  switch (ttype(o)) {
    case LUA_TTABLE:
      return hvalue(o)->metatable;
    case LUA_TUSERDATA:
      return uvalue(o)->uv.metatable;
    default: {
      const TObject* mt = typemt(L, ttype(o));
      return ttistable(mt) ? hvalue(mt) : NULL;
    }
  }
}
