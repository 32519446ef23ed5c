// Public C interface of the script runtime.
#ifndef TB_LUA_LUA_H
#define TB_LUA_LUA_H

#include <cstdarg>
#include <cstddef>

#define LUA_VERSION "Lua 5.0.2"
#define LUA_COPYRIGHT "Copyright (C) 1994-2004 Tecgraf, PUC-Rio"
#define LUA_AUTHORS "R. Ierusalimschy, L. H. de Figueiredo & W. Celes"

// As a result count this keeps everything the callee returns, so the caller has to compare stack
// tops to learn how many values arrived.
#define LUA_MULTRET (-1)

// Pseudo-indices.
#define LUA_REGISTRYINDEX (-10000)
#define LUA_GLOBALSINDEX (-10001)
// Upvalues count down from just below the globals index: i = 1 gives -10002. With i = 0 the macro
// would name the globals table itself.
#define lua_upvalueindex(i) (LUA_GLOBALSINDEX - (i))
// Indices below this address the registry's integer keys: -40001 is registry[1].
#define LUA_REGISTRYINTBASE (-40000)
// Upvalue indices would reach this range only at i = 30000, which also gives -40001.
#define lua_registryintindex(n) (LUA_REGISTRYINTBASE - (n))

// Status codes.
#define LUA_ERRRUN 1
#define LUA_ERRFILE 2
#define LUA_ERRSYNTAX 3
#define LUA_ERRMEM 4
#define LUA_ERRERR 5

typedef struct lua_State lua_State;

// Arguments start at index 1; the return value says how many values on top of the stack are
// results. tab_remove returns 1 because the removed element, fetched before the shift, is on top
// again at the end.
typedef int (*lua_CFunction)(lua_State* L);
typedef const char* (*lua_Chunkreader)(lua_State* L, void* ud, size_t* sz);
typedef int (*lua_Chunkwriter)(lua_State* L, const void* p, size_t sz, void* ud);
// Allocation function: (user data, block, old size, new size); new size 0 frees and returns null.
typedef void* (*lua_Alloc)(void* ud, void* ptr, size_t osize, size_t nsize);

// Type tags.
#define LUA_TNONE (-1)
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TSTRING 4
#define LUA_TTABLE 5
#define LUA_TFUNCTION 6
#define LUA_TUSERDATA 7
#define LUA_TTHREAD 8
#define LUA_TWSTRING 9

// Minimum stack space a C function can count on.
#define LUA_MINSTACK 20

typedef double lua_Number;
// The prototypes below spell this type as unsigned short, so the two must change together.
typedef unsigned short lua_WChar;

#define LUA_API extern

// State manipulation.
LUA_API lua_State* lua_open(void);
LUA_API void lua_close(lua_State* L);
// Also leaves the new thread on the stack of L. The returned pointer does not keep it alive, so it
// must stay reachable from the state.
LUA_API lua_State* lua_newthread(lua_State* L);
LUA_API lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf);

// Basic stack manipulation.
LUA_API int lua_gettop(lua_State* L);
// Growing fills the new slots with nil. tab_sort relies on this: settop(2) turns a missing
// comparator into a nil at index 2, which sort_less tests.
LUA_API void lua_settop(lua_State* L, int idx);
LUA_API void lua_pushvalue(lua_State* L, int idx);
LUA_API void lua_remove(lua_State* L, int idx);
LUA_API void lua_insert(lua_State* L, int idx);
LUA_API void lua_replace(lua_State* L, int idx);
LUA_API int lua_checkstack(lua_State* L, int sz);
LUA_API void lua_xmove(lua_State* from, lua_State* to, int n);

// Access functions.
LUA_API int lua_isnumber(lua_State* L, int idx);
LUA_API int lua_isstring(lua_State* L, int idx);
LUA_API int lua_iscfunction(lua_State* L, int idx);
LUA_API int lua_isuserdata(lua_State* L, int idx);
LUA_API int lua_type(lua_State* L, int idx);
LUA_API const char* lua_typename(lua_State* L, int tp);

LUA_API int lua_equal(lua_State* L, int idx1, int idx2);
LUA_API int lua_rawequal(lua_State* L, int idx1, int idx2);
LUA_API int lua_lessthan(lua_State* L, int idx1, int idx2);

LUA_API lua_Number lua_tonumber(lua_State* L, int idx);
LUA_API int lua_toboolean(lua_State* L, int idx);
// A number is converted to a string in place, so calling this on a key during a lua_next traversal
// confuses the next step.
LUA_API const char* lua_tostring(lua_State* L, int idx);
LUA_API const unsigned short* lua_towstring(lua_State* L, int idx);
LUA_API size_t lua_strlen(lua_State* L, int idx);
LUA_API lua_CFunction lua_tocfunction(lua_State* L, int idx);
LUA_API void* lua_touserdata(lua_State* L, int idx);
LUA_API lua_State* lua_tothread(lua_State* L, int idx);
LUA_API const void* lua_topointer(lua_State* L, int idx);

// Push functions.
LUA_API void lua_pushnil(lua_State* L);
LUA_API void lua_pushnumber(lua_State* L, lua_Number n);
LUA_API void lua_pushlstring(lua_State* L, const char* s, size_t l);
LUA_API void lua_pushstring(lua_State* L, const char* s);
LUA_API void lua_pushlwstring(lua_State* L, const unsigned short* s, size_t len);
LUA_API void lua_pushwstring(lua_State* L, const unsigned short* s);
LUA_API const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp);
LUA_API const char* lua_pushfstring(lua_State* L, const char* fmt, ...);
LUA_API void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
LUA_API void lua_pushboolean(lua_State* L, int b);
LUA_API void lua_pushlightuserdata(lua_State* L, void* p);
LUA_API void lua_pushboxedpointer(lua_State* L, void* p);

// Get functions.
LUA_API void lua_gettable(lua_State* L, int idx);
LUA_API void lua_rawget(lua_State* L, int idx);
LUA_API void lua_rawgeti(lua_State* L, int idx, int n);
LUA_API void lua_newtable(lua_State* L);
LUA_API void* lua_newuserdata(lua_State* L, size_t sz);
LUA_API int lua_getmetatable(lua_State* L, int objindex);
LUA_API void lua_getfenv(lua_State* L, int idx);
LUA_API void lua_gettypemetatable(lua_State* L, int tag);

// Set functions.
LUA_API void lua_settable(lua_State* L, int idx);
// Pops the key and the value without running metamethods. A relative idx counts from before the
// pop, so a table lying just under the pair is -3.
LUA_API void lua_rawset(lua_State* L, int idx);
LUA_API void lua_rawseti(lua_State* L, int idx, int n);
LUA_API int lua_setmetatable(lua_State* L, int objindex);
LUA_API int lua_setfenv(lua_State* L, int idx);
// The slots sit in the global state, so all its threads share them. Tables and full userdata use
// their own metatable instead.
LUA_API void lua_settypemetatable(lua_State* L, int tag);

// Load and call.
LUA_API void lua_call(lua_State* L, int nargs, int nresults);
// The function lies below its nargs arguments; with it at index 1, nargs is gettop - 1. On failure
// one error value replaces them all. An errfunc of 0 means no handler.
LUA_API int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);
LUA_API int lua_cpcall(lua_State* L, lua_CFunction func, void* ud);
LUA_API int lua_load(lua_State* L, lua_Chunkreader reader, void* dt, const char* chunkname);
LUA_API int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data);

// Coroutines.
LUA_API int lua_yield(lua_State* L, int nresults);
LUA_API int lua_resume(lua_State* L, int narg);

// Garbage collection (kilobytes).
LUA_API int lua_getgcthreshold(lua_State* L);
LUA_API int lua_getgccount(lua_State* L);
LUA_API void lua_setgcthreshold(lua_State* L, int newthreshold);

// Miscellaneous.
LUA_API const char* lua_version(void);
// Raises the value on top of the stack and does not return; the int result only allows the form
// "return lua_error(L)".
LUA_API int lua_error(lua_State* L);
// Pops a key and pushes the next key and its value, or pushes nothing and returns 0 at the end.
// Start with nil, and pop just the value between steps so that the key remains.
LUA_API int lua_next(lua_State* L, int idx);
LUA_API void lua_concat(lua_State* L, int n);
LUA_API int lua_maxn(lua_State* L, int idx);
LUA_API size_t lua_wcslen(const unsigned short* s);

// Memory: the allocation function of the global state.
LUA_API lua_Alloc lua_getallocf(lua_State* L, void** ud);
// Existing blocks are later resized and freed through the new function, so it must accept blocks
// obtained from the previous one.
LUA_API void lua_setallocf(lua_State* L, lua_Alloc f, void* ud);
// Opens a state whose every block goes through `f` (null: the C library's realloc/free).
LUA_API lua_State* lua_newstate(lua_Alloc f, void* ud);

// Convenience macros.
#define lua_boxpointer(L, u) (*(void**)(lua_newuserdata(L, sizeof(void*))) = (u))
// The value must be a full userdata holding a pointer; for a light userdata this would read
// through the pointer itself.
#define lua_unboxpointer(L, i) (*(void**)(lua_touserdata(L, i)))
// Popping 1 becomes settop(-2), which makes the second value from the top the new top.
#define lua_pop(L, n) lua_settop(L, -(n)-1)
#define lua_register(L, n, f) (lua_pushstring(L, n), lua_pushcfunction(L, f), lua_settable(L, LUA_GLOBALSINDEX))
#define lua_pushcfunction(L, f) lua_pushcclosure(L, f, 0)
#define lua_isfunction(L, n) (lua_type(L, n) == LUA_TFUNCTION)
#define lua_istable(L, n) (lua_type(L, n) == LUA_TTABLE)
#define lua_islightuserdata(L, n) (lua_type(L, n) == LUA_TLIGHTUSERDATA)
#define lua_isnil(L, n) (lua_type(L, n) == LUA_TNIL)
#define lua_isboolean(L, n) (lua_type(L, n) == LUA_TBOOLEAN)
#define lua_iswstring(L, n) (lua_type(L, n) == LUA_TWSTRING)
#define lua_isnone(L, n) (lua_type(L, n) == LUA_TNONE)
// Works because LUA_TNONE is -1 and LUA_TNIL is 0, while all the other tags are positive.
#define lua_isnoneornil(L, n) (lua_type(L, n) <= 0)
// The leading "" makes anything but a string literal fail to compile. The length comes from sizeof
// less the terminator, 4 - 1 = 3 for "str", so embedded zeros are kept.
#define lua_pushliteral(L, s) lua_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)

// Compatibility.
#define lua_getregistry(L) lua_pushvalue(L, LUA_REGISTRYINDEX)
// Expects the value on top: the name is pushed, then moved beneath it to give the key, value order
// that lua_settable pops.
#define lua_setglobal(L, s) (lua_pushstring(L, s), lua_insert(L, -2), lua_settable(L, LUA_GLOBALSINDEX))
#define lua_getglobal(L, s) (lua_pushstring(L, s), lua_gettable(L, LUA_GLOBALSINDEX))
#define LUA_NOREF (-2)
#define LUA_REFNIL (-1)
// The trailing 0 gives the error branch an int type to match luaL_ref.
#define lua_ref(L, lock) ((lock) ? luaL_ref(L, LUA_REGISTRYINDEX) : (lua_pushstring(L, "unlocked references are obsolete"), lua_error(L), 0))
#define lua_unref(L, ref) luaL_unref(L, LUA_REGISTRYINDEX, (ref))
#define lua_getref(L, ref) lua_rawgeti(L, LUA_REGISTRYINDEX, ref)

// Debug interface.
#define LUA_HOOKCALL 0
#define LUA_HOOKRET 1
#define LUA_HOOKLINE 2
#define LUA_HOOKCOUNT 3
#define LUA_HOOKTAILRET 4

#define LUA_MASKCALL (1 << LUA_HOOKCALL)
#define LUA_MASKRET (1 << LUA_HOOKRET)
#define LUA_MASKLINE (1 << LUA_HOOKLINE)
// Each mask is 1 shifted by its event number, so this one is 8. Tail returns have no mask of their
// own.
#define LUA_MASKCOUNT (1 << LUA_HOOKCOUNT)

#define LUA_IDSIZE 60

typedef struct lua_Debug lua_Debug;
typedef void (*lua_Hook)(lua_State* L, lua_Debug* ar);

// Level 0 is the running function and level 1 its caller; the result is 0 when the level is deeper
// than the stack.
LUA_API int lua_getstack(lua_State* L, int level, lua_Debug* ar);
LUA_API int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);
LUA_API const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n);
LUA_API const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n);
LUA_API const char* lua_getupvalue(lua_State* L, int funcindex, int n);
LUA_API const char* lua_setupvalue(lua_State* L, int funcindex, int n);
// Hook, mask and count are fields of lua_State, so each thread has its own.
LUA_API int lua_sethook(lua_State* L, lua_Hook func, int mask, int count);
LUA_API lua_Hook lua_gethook(lua_State* L);
LUA_API int lua_gethookmask(lua_State* L);
LUA_API int lua_gethookcount(lua_State* L);

// The letters in parentheses are those to pass in `what` to lua_getinfo; fields whose letter was
// not requested are not filled in.
struct lua_Debug {
  int event;
  const char* name;      // (n)
  const char* namewhat;  // (n) "global", "local", "field", "method"
  const char* what;      // (S) "Lua", "C", "main", "tail"
  const char* source;    // (S)
  int currentline;       // (l)
  int nups;              // (u)
  int linedefined;       // (S)
  // Holds at most 59 characters plus the terminator.
  char short_src[LUA_IDSIZE];  // (S)
  // Identifies the call record for later lua_getinfo and lua_getlocal calls, so it is meaningful
  // only while that function is still active.
  int i_ci;              // active function (private)
};

#endif
