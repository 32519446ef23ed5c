// The C interface.
#include "lua/lapi.h"

#include <cstdio>
#include <cstring>

#include "lua/ldebug.h"
#include "lua/ldo.h"
#include "lua/lfunc.h"
#include "lua/lgc.h"
#include "lua/llibs.h"
#include "lua/lmem.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/ltable.h"
#include "lua/ltm.h"
#include "lua/lvm.h"

// Frames may not grow beyond this many slots through lua_checkstack.
#define LUA_MAXCSTACK 2048

// These checks state what the caller owes: the values an operation consumes must already be on the
// stack.
#define api_checknelems(L, n) api_check(L, (n) <= (L->top - L->base))
#define api_checkvalidindex(L, i) api_check(L, (i) != NULL)

// Pushes grow the stack by themselves once the frame's limit is reached near the end.
#define api_incr_top(L)                                                   \
  {                                                                       \
    if (L->top >= L->ci->top && L->stack_last - L->top <= 1) luaD_growstack(L, 1); \
    L->top++;                                                             \
  }

// A writable nil for unacceptable indices (reads give nil, writes go nowhere).
static TObject* dummyslot() {
  // One slot per thread, set back to nil on each request so that a value written earlier can't be
  // read later. Do not keep the pointer.
  static thread_local TObject dummy;
  setnilvalue(&dummy);
  return &dummy;
}

// Address of an index, or NULL when it is not acceptable.
static TObject* negindex(lua_State* L, int idx) {
  // An ordinary negative index counts back from the top, -1 being the last value; one that falls
  // below the frame's base is not acceptable.
  if (idx > LUA_REGISTRYINDEX) return (L->top + idx < L->base) ? NULL : L->top + idx;
  switch (idx) {
    case LUA_REGISTRYINDEX:
      return registry(L);
    case LUA_GLOBALSINDEX:
      return gt(L);
    default:
      break;
  }
  if (idx >= LUA_REGISTRYINTBASE) {  // upvalues of the running C closure
    // The running function sits in the slot just below its frame's base. LUA_GLOBALSINDEX - 1
    // gives n = 1, the first upvalue.
    TObject* func = L->base - 1;
    int n = LUA_GLOBALSINDEX - idx;
    if (!ttisfunction(func) || !clvalue(func)->c.isC) return NULL;
    return (n <= clvalue(func)->c.nupvalues) ? &clvalue(func)->c.upvalue[n - 1] : NULL;
  }
  // below -40000: the registry's integer keys
  int key = LUA_REGISTRYINTBASE - idx;
  // The index LUA_REGISTRYINTBASE - 5 means key 5. A key that is absent comes back as the shared
  // nil object, which writeadr must catch so that it is never overwritten.
  if (!ttistable(registry(L))) return NULL;
  return cast(TObject*, luaH_getnum(hvalue(registry(L)), key));
}

static TObject* index2adr(lua_State* L, int idx) {
  if (idx > 0) {
    TObject* o = L->base + (idx - 1);
    return (o >= L->top) ? NULL : o;
  }
  if (idx == 0) return NULL;
  return negindex(L, idx);
}

// For reads: an unacceptable index reads as nil.
static const TObject* readadr(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  return o ? o : &luaO_nilobject;
}

// For writes.
static TObject* writeadr(lua_State* L, int idx) {
  TObject* o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return dummyslot();
  return o;
}

void luaA_pushobject(lua_State* L, const TObject* o) {
  setobj2s(L->top, o);
  incr_top(L);
}

// Makes room for size more values and raises the frame's limit to match. A frame that holds 2000
// values may ask for 48 more, but 49 gives 0 and changes nothing.
LUA_API int lua_checkstack(lua_State* L, int size) {
  if ((L->top - L->base + size) > LUA_MAXCSTACK) return 0;
  luaD_checkstack(L, size);
  if (L->ci->top < L->top + size) L->ci->top = L->top + size;
  return 1;
}

LUA_API void lua_xmove(lua_State* from, lua_State* to, int n) {
  if (from == to) return;
  api_checknelems(from, n);
  // The values stay in place above the lowered top until they are copied. Growing the other
  // thread's stack does not move this one, so the pointers into it hold.
  from->top -= n;
  for (int i = 0; i < n; i++) {
    setobj2s(to->top, from->top + i);
    api_incr_top(to);
  }
}

// The handler is kept in the global state, so it is shared by all threads of that state. The
// former one is returned for the caller to restore.
LUA_API lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf) {
  lua_CFunction old = G(L)->panic;
  G(L)->panic = panicf;
  return old;
}

LUA_API lua_State* lua_newthread(lua_State* L) {
  // Collecting comes before the thread is made, since nothing refers to the new thread until it is
  // on the stack. Afterwards it lives only as long as something still refers to it.
  luaC_checkGC(L);
  lua_State* L1 = luaE_newthread(L);
  setthvalue(L->top, L1);
  api_incr_top(L);
  return L1;
}

// Basic stack manipulation.

LUA_API int lua_gettop(lua_State* L) { return cast(int, L->top - L->base); }

// Growing fills the new slots with nil but does not make room, so a large rise needs
// lua_checkstack first. A negative index names the value that becomes the last: -1 changes
// nothing, -2 drops one value.
LUA_API void lua_settop(lua_State* L, int idx) {
  if (idx >= 0) {
    while (L->top < L->base + idx) setnilvalue(L->top++);
    L->top = L->base + idx;
  } else {
    L->top += idx + 1;
  }
}

LUA_API void lua_remove(lua_State* L, int idx) {
  StkId p = index2adr(L, idx);
  // Pseudo-indices give addresses outside the frame, such as the registry or an upvalue; these
  // can't be shifted and are ignored.
  if (p == NULL || p < L->base || p >= L->top) return;
  while (++p < L->top) setobjs2s(p - 1, p);
  L->top--;
}

LUA_API void lua_insert(lua_State* L, int idx) {
  StkId p = index2adr(L, idx);
  if (p == NULL || p < L->base || p >= L->top) return;
  // Shifts upwards from the end, using the free slot at top as scratch space, which then holds the
  // old last value. With a, b, c and index 1 the result is c, a, b; the top does not move.
  for (StkId q = L->top; q > p; q--) setobjs2s(q, q - 1);
  setobjs2s(p, L->top);
}

LUA_API void lua_replace(lua_State* L, int idx) {
  api_checknelems(L, 1);
  TObject* o = writeadr(L, idx);
  // The globals must remain a table, so another kind of value is popped without being stored.
  if (o == gt(L) && !ttistable(L->top - 1)) {
    L->top--;
    return;
  }
  setobj(o, L->top - 1);
  L->top--;
}

LUA_API void lua_pushvalue(lua_State* L, int idx) {
  setobj2s(L->top, readadr(L, idx));
  api_incr_top(L);
}

// Access functions (stack -> C).

LUA_API int lua_type(lua_State* L, int idx) {
  // Uses index2adr rather than readadr, because readadr would turn a missing value into nil and
  // hide LUA_TNONE.
  const TObject* o = index2adr(L, idx);
  return (o == NULL) ? LUA_TNONE : ttype(o);
}

LUA_API const char* lua_typename(lua_State* L, int t) {
  (void)L;
  if (t == LUA_TNONE) return "no value";
  if (t < 0 || t > LUA_TWSTRING) return "?";
  return luaT_typenames[t];
}

LUA_API int lua_iscfunction(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  return (o == NULL) ? 0 : iscfunction(o);
}

LUA_API int lua_isnumber(lua_State* L, int idx) {
  TObject n;
  const TObject* o = index2adr(L, idx);
  return (o != NULL && tonumber(o, &n));
}

// Numbers count as strings because they can be converted. Wide strings count too, but their text
// has to be read with lua_towstring, as lua_tostring gives NULL for them.
LUA_API int lua_isstring(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  return (t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TWSTRING);
}

LUA_API int lua_isuserdata(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  return (o != NULL && (ttisuserdata(o) || ttislightuserdata(o)));
}

LUA_API int lua_rawequal(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaO_rawequalObj(o1, o2);
}

// Unlike lua_rawequal this may run a metamethod, and so may run script code. An index without a
// value compares as unequal.
LUA_API int lua_equal(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : equalobj(L, o1, o2);
}

LUA_API int lua_lessthan(lua_State* L, int index1, int index2) {
  StkId o1 = index2adr(L, index1);
  StkId o2 = index2adr(L, index2);
  return (o1 == NULL || o2 == NULL) ? 0 : luaV_lessthan(L, o1, o2);
}

// Gives 0 for a value that can't be converted; use lua_isnumber to tell that from a real 0.
LUA_API lua_Number lua_tonumber(lua_State* L, int idx) {
  TObject n;
  const TObject* o = index2adr(L, idx);
  if (o != NULL && tonumber(o, &n)) return nvalue(o);
  return 0;
}

LUA_API int lua_toboolean(lua_State* L, int idx) {
  const TObject* o = index2adr(L, idx);
  // Only nil and false count as false, so the number 0 and an empty string give 1. An index
  // without a value gives 0.
  return (o != NULL) && !l_isfalse(o);
}

LUA_API const char* lua_tostring(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return NULL;
  if (ttisstring(o)) return svalue(o);
  if (ttisnumber(o)) {
    // The number is replaced by its string in its own slot, which keeps the string reachable
    // during the collection that may follow. Used on a key during lua_next, this would change the
    // key and upset the traversal.
    luaV_tostring(L, o);
    luaC_checkGC(L);
    return svalue(o);
  }
  return NULL;
}

LUA_API const unsigned short* lua_towstring(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return NULL;
  if (ttiswstring(o)) return getwstr(wsvalue(o));
  if (ttisnumber(o)) {
    luaV_towstring(L, o);
    luaC_checkGC(L);
    return getwstr(wsvalue(o));
  }
  return NULL;
}

LUA_API size_t lua_strlen(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL || o == &luaO_nilobject) return 0;
  if (ttisstring(o) || ttiswstring(o)) return tsvalue(o)->tsv.len;
  if (ttisnumber(o)) {
    // Converts in place as lua_tostring does, so asking for a length can change the type of the
    // value.
    luaV_tostring(L, o);
    return tsvalue(o)->tsv.len;
  }
  return 0;
}

LUA_API lua_CFunction lua_tocfunction(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  return (o == NULL || !iscfunction(o)) ? NULL : clvalue(o)->c.f;
}

static void* udataptr(Udata* u) {
  // The low bit of len marks a block that holds a pointer instead of data. The caller then gets
  // the stored pointer, not the address of the block. memcpy reads it without assuming alignment.
  if (u->uv.len & 1) {  // a boxed pointer
    void* p;
    memcpy(&p, u + 1, sizeof(p));
    return p;
  }
  return u + 1;
}

LUA_API void* lua_touserdata(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TUSERDATA:
      return udataptr(uvalue(o));
    case LUA_TLIGHTUSERDATA:
      return pvalue(o);
    default:
      return NULL;
  }
}

LUA_API lua_State* lua_tothread(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  return (o == NULL || !ttisthread(o)) ? NULL : thvalue(o);
}

LUA_API const void* lua_topointer(lua_State* L, int idx) {
  StkId o = index2adr(L, idx);
  if (o == NULL) return NULL;
  switch (ttype(o)) {
    case LUA_TTABLE:
      return hvalue(o);
    case LUA_TFUNCTION:
      return clvalue(o);
    case LUA_TTHREAD:
      return thvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      // Goes through lua_touserdata so that a boxed pointer gives the same address in both
      // functions.
      return lua_touserdata(L, idx);
    default:
      return NULL;
  }
}

// Push functions (C -> stack).

LUA_API void lua_pushnil(lua_State* L) {
  setnilvalue(L->top);
  api_incr_top(L);
}

LUA_API void lua_pushnumber(lua_State* L, lua_Number n) {
  setnvalue(L->top, n);
  api_incr_top(L);
}

LUA_API void lua_pushlstring(lua_State* L, const char* s, size_t len) {
  // The collector gets its turn before the string is made; a new string that is not yet on the
  // stack could be freed by it.
  luaC_checkGC(L);
  setsvalue2s(L->top, luaS_newlstr(L, s, len));
  api_incr_top(L);
}

LUA_API void lua_pushstring(lua_State* L, const char* s) {
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlstring(L, s, strlen(s));
}

// Counts 16-bit units up to the zero, not characters. s must not be NULL; lua_pushwstring handles
// that case before it calls this.
LUA_API size_t lua_wcslen(const unsigned short* s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

LUA_API void lua_pushlwstring(lua_State* L, const unsigned short* s, size_t len) {
  luaC_checkGC(L);
  setwsvalue2s(L->top, luaS_newlwstr(L, s, len));
  api_incr_top(L);
}

LUA_API void lua_pushwstring(lua_State* L, const unsigned short* s) {
  if (s == NULL)
    lua_pushnil(L);
  else
    lua_pushlwstring(L, s, lua_wcslen(s));
}

LUA_API const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  luaC_checkGC(L);
  return luaO_pushvfstring(L, fmt, argp);
}

LUA_API const char* lua_pushfstring(lua_State* L, const char* fmt, ...) {
  luaC_checkGC(L);
  va_list argp;
  va_start(argp, fmt);
  const char* ret = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return ret;
}

LUA_API void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) {
  luaC_checkGC(L);
  // The upvalues stay on the stack while the closure is allocated and are popped only afterwards.
  // If a and b were pushed with n = 2, a becomes the first upvalue and b the second, and the
  // closure takes their place.
  api_checknelems(L, n);
  Closure* cl = luaF_newCclosure(L, n);
  cl->c.f = fn;
  L->top -= n;
  while (n--) setobj2n(&cl->c.upvalue[n], L->top + n);
  setclvalue(L->top, cl);
  api_incr_top(L);
}

void lua_pushplaincclosure(lua_State* L, lua_CFunction fn, int n) {
  lua_pushcclosure(L, fn, n);
  // The flag goes on the closure that was pushed just now, so nothing may be pushed between the
  // two lines.
  clvalue(L->top - 1)->c.plain = 1;
}

LUA_API void lua_pushboolean(lua_State* L, int b) {
  setbvalue(L->top, (b != 0));
  api_incr_top(L);
}

LUA_API void lua_pushlightuserdata(lua_State* L, void* p) {
  setpvalue(L->top, p);
  api_incr_top(L);
}

LUA_API void lua_pushboxedpointer(lua_State* L, void* p) {
  luaC_checkGC(L);
  // Stores the pointer itself in a collected block; udataptr unwraps it again. What p points to is
  // not copied.
  Udata* u = luaS_newboxedpointer(L, p);
  setuvalue(L->top, u);
  api_incr_top(L);
}

// Get functions (Lua -> stack).

LUA_API void lua_gettable(lua_State* L, int idx) {
  const TObject* t = readadr(L, idx);
  TObject tcopy = *t;  // the index may live in a table that a metamethod changes
  // The key stays on the stack during the lookup, which may run a metamethod; the result then
  // takes its slot.
  const TObject* v = luaV_gettable(L, &tcopy, L->top - 1, 0);
  setobj2s(L->top - 1, v);
}

LUA_API void lua_rawget(lua_State* L, int idx) {
  const TObject* t = readadr(L, idx);
  // A value that is no table gives nil here instead of an error. The key is replaced in either
  // case, so the stack height stays the same.
  if (!ttistable(t)) {
    setnilvalue(L->top - 1);
    return;
  }
  setobj2s(L->top - 1, luaH_get(hvalue(t), L->top - 1));
}

LUA_API void lua_rawgeti(lua_State* L, int idx, int n) {
  const TObject* o = readadr(L, idx);
  if (!ttistable(o)) {
    setnilvalue(L->top);
  } else {
    setobj2s(L->top, luaH_getnum(hvalue(o), n));
  }
  api_incr_top(L);
}

LUA_API void lua_newtable(lua_State* L) {
  luaC_checkGC(L);
  sethvalue(L->top, luaH_new(L, 0, 0));
  api_incr_top(L);
}

LUA_API void* lua_newuserdata(lua_State* L, size_t size) {
  luaC_checkGC(L);
  Udata* u = luaS_newudata(L, size);
  setuvalue(L->top, u);
  api_incr_top(L);
  // The caller gets the memory behind the header. It belongs to the collector, so the address is
  // good only while the userdata can still be reached.
  return u + 1;
}

LUA_API int lua_getmetatable(lua_State* L, int objindex) {
  const TObject* obj = index2adr(L, objindex);
  // Nothing is pushed when 0 is returned, so the caller must pop only after a 1.
  if (obj == NULL) return 0;
  Table* mt = luaT_getmetatable(L, obj);
  if (mt == NULL) return 0;
  sethvalue(L->top, mt);
  api_incr_top(L);
  return 1;
}

LUA_API void lua_getfenv(lua_State* L, int idx) {
  const TObject* o = readadr(L, idx);
  // Only Lua functions carry an environment of their own; for anything else the globals are given.
  setobj2s(L->top, isLfunction(o) ? &clvalue(o)->l.g : gt(L));
  api_incr_top(L);
}

LUA_API void lua_gettypemetatable(lua_State* L, int tag) {
  // Tags start at 1, so nil, whose tag is 0, has no entry. Something is pushed in either case.
  if (tag >= 1 && tag < NUM_TYPE_SLOTS && ttistable(typemt(L, tag))) {
    setobj2s(L->top, typemt(L, tag));
  } else {
    setnilvalue(L->top);
  }
  api_incr_top(L);
}

// Set functions (stack -> Lua).

LUA_API void lua_settable(lua_State* L, int idx) {
  api_checknelems(L, 2);
  const TObject* t = readadr(L, idx);
  TObject tcopy = *t;
  // Key and value are popped only after the store, so they stay reachable while a metamethod runs.
  luaV_settable(L, &tcopy, L->top - 2, L->top - 1);
  L->top -= 2;
}

LUA_API void lua_rawset(lua_State* L, int idx) {
  api_checknelems(L, 2);
  const TObject* t = readadr(L, idx);
  // For a value that is no table nothing is stored, yet key and value are popped, so the caller's
  // stack comes out the same.
  if (ttistable(t)) setobj2t(luaH_set(L, hvalue(t), L->top - 2), L->top - 1);
  L->top -= 2;
}

LUA_API void lua_rawseti(lua_State* L, int idx, int n) {
  api_checknelems(L, 1);
  const TObject* o = readadr(L, idx);
  if (ttistable(o)) setobj2t(luaH_setnum(L, hvalue(o), n), L->top - 1);
  L->top--;
}

LUA_API int lua_setmetatable(lua_State* L, int objindex) {
  api_checknelems(L, 1);
  const TObject* obj = readadr(L, objindex);
  TObject* mt = L->top - 1;
  int res = 1;
  Table* h = NULL;
  // Nil does not leave the object without a metatable but gives it the default one. Any other
  // value that is no table makes the call fail with 0, and the value is still popped.
  if (ttisnil(mt))
    h = hvalue(defaultmeta(L));
  else if (ttistable(mt))
    h = hvalue(mt);
  if (h == NULL) {
    res = 0;
  } else {
    switch (ttype(obj)) {
      case LUA_TTABLE:
        hvalue(obj)->metatable = h;
        break;
      case LUA_TUSERDATA:
        uvalue(obj)->uv.metatable = h;
        break;
      default:
        res = 0;
        break;
    }
  }
  L->top--;
  return res;
}

LUA_API int lua_setfenv(lua_State* L, int idx) {
  api_checknelems(L, 1);
  const TObject* o = readadr(L, idx);
  // The index was resolved before this pop, so -2 names a function that lies just below the new
  // environment. The popped slot still holds that value for the lines below.
  L->top--;
  if (isLfunction(o) && ttistable(L->top)) {
    clvalue(o)->l.g = *(L->top);
    return 1;
  }
  return 0;
}

LUA_API void lua_settypemetatable(lua_State* L, int tag) {
  api_checknelems(L, 1);
  if (tag >= 1 && tag < NUM_TYPE_SLOTS && ttistable(L->top - 1)) setobj(typemt(L, tag), L->top - 1);
  L->top--;
}

// Load and call.

LUA_API void lua_call(lua_State* L, int nargs, int nresults) {
  api_checknelems(L, nargs + 1);
  // The function lies below its arguments: with two arguments it is the third value from the top.
  // Errors are not caught here; use lua_pcall for that.
  StkId func = L->top - (nargs + 1);
  luaD_call(L, func, nresults);
}

// Packs the arguments of a call, because luaD_pcall hands its callback a single pointer.
struct CallS {
  StkId func;
  int nresults;
};

static void f_call(lua_State* L, void* ud) {
  struct CallS* c = cast(struct CallS*, ud);
  luaD_call(L, c->func, c->nresults);
}

LUA_API int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
  ptrdiff_t func = 0;
  if (errfunc != 0) {
    StkId ef = index2adr(L, errfunc);
    // The handler is kept as an offset, since the stack may be moved during the call and a pointer
    // would go stale. An index outside the stack leaves 0, which means no handler.
    if (ef != NULL && ef >= L->stack && ef < L->top) func = savestack(L, ef);
  }
  struct CallS c;
  c.func = L->top - (nargs + 1);
  c.nresults = nresults;
  return luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
}

struct CCallS {
  lua_CFunction func;
  void* ud;
};

// Runs inside the protected call, so running out of memory while the closure is made is caught as
// well. The function gets ud as its one argument, and its results are dropped.
static void f_Ccall(lua_State* L, void* ud) {
  struct CCallS* c = cast(struct CCallS*, ud);
  Closure* cl = luaF_newCclosure(L, 0);
  cl->c.f = c->func;
  setclvalue(L->top, cl);
  incr_top(L);
  setpvalue(L->top, c->ud);
  incr_top(L);
  luaD_call(L, L->top - 2, 0);
}

LUA_API int lua_cpcall(lua_State* L, lua_CFunction func, void* ud) {
  struct CCallS c;
  c.func = func;
  c.ud = ud;
  return luaD_pcall(L, f_Ccall, &c, savestack(L, L->top), 0);
}

LUA_API int lua_load(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname) {
  ZIO z;
  if (!chunkname) chunkname = "?";
  luaZ_init(&z, reader, data, chunkname);
  // The state must be set before the lookahead, which may call the reader for the first block.
  z.L = L;
  // Looks at the first byte without using it up. 27 is the escape character that begins a
  // precompiled Lua chunk; anything else is parsed as source text.
  int c = luaZ_lookahead(&z);
  return luaD_protectedparser(L, &z, (c == 27));
}

LUA_API int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data) {
  api_checknelems(L, 1);
  TObject* o = L->top - 1;
  // Functions with upvalues are refused with 0, because a dump holds only the prototype and not
  // the upvalues' values. The function stays on the stack.
  if (isLfunction(o) && clvalue(o)->l.nupvalues == 0) {
    luaU_dump(L, clvalue(o)->l.p, writer, data);
    return 1;
  }
  return 0;
}

// Garbage-collection functions (kilobytes).

#define GCscalel(x) ((x) >> 10)
#define GCscale(x) (cast(int, GCscalel(x)))
// The cast comes before the shift: 3000000 kilobytes are about 3.07 billion bytes, more than a
// 32-bit int can hold.
#define GCunscale(x) (cast(lu_mem, x) << 10)

LUA_API int lua_getgcthreshold(lua_State* L) {
  lu_mem t = GCscalel(G(L)->GCthreshold);
  // An unlimited threshold may exceed an int even in kilobytes, so it is reported as INT_MAX.
  return t > cast(lu_mem, INT_MAX) ? INT_MAX : cast(int, t);
}

LUA_API int lua_getgccount(lua_State* L) { return GCscale(G(L)->nblocks); }

LUA_API void lua_setgcthreshold(lua_State* L, int newthreshold) {
  // 4194304 kilobytes are 4 gigabytes; from there on the threshold counts as unlimited.
  if (cast(lu_mem, newthreshold) > GCscalel(MAX_LUMEM) || newthreshold >= 4194304)
    G(L)->GCthreshold = MAX_LUMEM;
  else
    G(L)->GCthreshold = GCunscale(newthreshold < 0 ? 0 : newthreshold);
  // The new limit takes effect at once, so a threshold of 0 forces a collection.
  luaC_checkGC(L);
}

// Miscellaneous.

LUA_API const char* lua_version(void) { return LUA_VERSION; }

LUA_API int lua_error(lua_State* L) {
  api_checknelems(L, 1);
  // Control does not come back from here, which is why no value is returned. The error value is
  // the one on top of the stack.
  luaG_errormsg(L);
}

// Replaces the key on top with the next key and puts its value above it. Start with nil, and pop
// the value but leave the key before the next call. At the end the key is removed and 0 returned;
// a value that is no table ends at once in the same way.
LUA_API int lua_next(lua_State* L, int idx) {
  const TObject* t = readadr(L, idx);
  if (!ttistable(t)) {
    L->top--;
    return 0;
  }
  int more = luaH_next(L, hvalue(t), L->top - 1);
  if (more) {
    api_incr_top(L);
  } else {
    L->top -= 1;  // remove key
  }
  return more;
}

LUA_API void lua_concat(lua_State* L, int n) {
  api_checknelems(L, n);
  if (n >= 2) {
    // The result lands in the lowest of the n slots, so dropping n - 1 values leaves it on top.
    // The collector runs only then, when the result is safely on the stack.
    luaV_concat(L, n, cast(int, L->top - L->base) - 1);
    L->top -= (n - 1);
    luaC_checkGC(L);
  } else if (n == 0) {  // push empty string
    setsvalue2s(L->top, luaS_newlstr(L, "", 0));
    api_incr_top(L);
  }
  // else n == 1; nothing to do
}

LUA_API int lua_maxn(lua_State* L, int idx) {
  const TObject* t = readadr(L, idx);
  if (!ttistable(t)) return 0;
  return luaH_maxn(hvalue(t));
}

LUA_API lua_Alloc lua_getallocf(lua_State* L, void** ud) {
  // ud may be NULL when the caller wants only the function.
  if (ud) *ud = G(L)->ud;
  return G(L)->frealloc;
}

// Blocks that already exist are resized and freed through the new function, so it must be able to
// handle memory from the former one.
LUA_API void lua_setallocf(lua_State* L, lua_Alloc f, void* ud) {
  G(L)->frealloc = f;
  G(L)->ud = ud;
}

// Upvalue access for the debug interface.

static const char* aux_upvalue(lua_State* L, int funcindex, int n, TObject** val) {
  const TObject* fi = readadr(L, funcindex);
  if (!ttisfunction(fi)) return NULL;
  Closure* f = clvalue(fi);
  if (f->c.isC) {
    if (n > f->c.nupvalues || n < 1) return NULL;
    *val = &f->c.upvalue[n - 1];
    // C upvalues have no names. The empty name still differs from NULL, which means that there is
    // no such upvalue.
    return "";
  }
  Proto* p = f->l.p;
  // Checked against the number of names, because the name is read from that list. The value is
  // reached through a shared cell, so a write can be seen by other closures that use the same
  // variable.
  if (n > p->sizeupvalues || n < 1) return NULL;
  *val = f->l.upvals[n - 1]->v;
  return getstr(p->upvalues[n - 1]);
}

LUA_API const char* lua_getupvalue(lua_State* L, int funcindex, int n) {
  TObject* val = NULL;
  const char* name = aux_upvalue(L, funcindex, n, &val);
  if (name) {
    setobj2s(L->top, val);
    api_incr_top(L);
  }
  return name;
}

LUA_API const char* lua_setupvalue(lua_State* L, int funcindex, int n) {
  TObject* val = NULL;
  api_checknelems(L, 1);
  // Looked up before the pop, so a relative funcindex still counts the new value on top.
  const char* name = aux_upvalue(L, funcindex, n, &val);
  // The value is popped only on success; after NULL it is still on the stack and the caller has to
  // remove it.
  if (name) {
    L->top--;
    setobj(val, L->top);
  }
  return name;
}
