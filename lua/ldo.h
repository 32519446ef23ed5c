// Stack and call handling, error recovery, coroutines and the protected parser.
#ifndef TB_LUA_LDO_H
#define TB_LUA_LDO_H

#include "lua/lobject.h"
#include "lua/lstate.h"
#include "lua/lzio.h"

// Makes sure n free slots exist above the top (may move the stack).
#define luaD_checkstack(L, n)                                                     \
  if ((char*)L->stack_last - (char*)L->top <= (ptrdiff_t)((n) * sizeof(TObject))) \
    luaD_growstack(L, n);

#define incr_top(L) { luaD_checkstack(L, 1); L->top++; }

#define savestack(L, p) ((char*)(p) - (char*)L->stack)
#define restorestack(L, n) ((TObject*)((char*)L->stack + (n)))

#define saveci(L, p) ((char*)(p) - (char*)L->base_ci)
#define restoreci(L, n) ((CallInfo*)((char*)L->base_ci + (n)))

// Type of protected functions, to be run by `runprotected'.
typedef void (*Pfunc)(lua_State* L, void* ud);

void luaD_resetprotection(lua_State* L);
// Parses (bin = 0) or undumps (bin = 1) the chunk of z and pushes its closure; status code.
int luaD_protectedparser(lua_State* L, ZIO* z, int bin);
void luaD_callhook(lua_State* L, int event, int line);
// Sets up a call of the function at func (nresults wanted). PCRLUA: a Lua frame was entered and
// the machine must run it; PCRC: a C function ran and its results are in place; PCRYIELD: it yielded.
#define PCRLUA 0
#define PCRC 1
#define PCRYIELD 2
int luaD_precall(lua_State* L, StkId func, int nresults);
void luaD_call(lua_State* L, StkId func, int nResults);
int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t oldtop, ptrdiff_t ef);
// Leaves the current call: moves the results from firstResult up to the top into place.
void luaD_poscall(lua_State* L, int wanted, StkId firstResult);
void luaD_reallocCI(lua_State* L, int newsize);
void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);
// Grows the call list (or raises "stack overflow"); returns the new call record.
CallInfo* luaD_growCI(lua_State* L);

// Raises an error: back to the innermost protected point by longjmp, or as an exception when a
// guarded frame (see LuaGuardedFrame in lcstack.h) lies between.
[[noreturn]] void luaD_throw(lua_State* L, int errcode);
// Runs f protected; the status of its error, or 0. A frame of f holding objects with destructors
// must be marked with LuaGuardedFrame.
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);

// Puts the error message for errcode at oldtop.
void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop);

// Provided by the compiler modules.
Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff);
Proto* luaU_undump(lua_State* L, ZIO* z, Mbuffer* buff);
int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data);
void luaX_init(lua_State* L);

#endif
