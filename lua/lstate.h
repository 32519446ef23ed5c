// Global state, threads and call records.
#ifndef TB_LUA_LSTATE_H
#define TB_LUA_LSTATE_H

#include "lua/lobject.h"
#include "lua/ltm.h"
#include "lua/lua.h"
#include "lua/lzio.h"

struct lua_longjmp;  // defined in ldo.cpp

// Table of globals / registry / default metatable access.
#define gt(L) (&(L)->_gt)
#define registry(L) (&G(L)->_registry)
#define defaultmeta(L) (&G(L)->_defaultmeta)
#define typemt(L, tag) (&G(L)->typemt[tag])

// Extra stack space for tag methods and other extra slots.
#define EXTRA_STACK 5
#define BASIC_CI_SIZE 8
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)

typedef struct stringtable {
  GCObject** hash;
  ls_nstr nuse;  // number of elements
  int size;
} stringtable;

// Information about a call.
typedef struct CallInfo {
  StkId base;  // base for called function (the function itself is at base - 1)
  StkId top;   // top for this function
  int state;   // bit field of CI_*
  int nresults;  // results the caller wants (LUA_MULTRET: all)
  const Instruction* savedpc;  // Lua functions: next instruction
  int tailcalls;  // number of tail calls lost under this entry
  const Instruction* hookpc;  // last instruction the line hook saw (NULL: none yet)
} CallInfo;

#define CI_C (1 << 0)        // a C function
#define CI_FRESH (1 << 1)    // Lua function entered by luaD_call (machine returns to C after it)
#define CI_YIELD (1 << 3)    // C function suspended in a yield
#define CI_HOOKED (1 << 4)   // running a hook

#define ci_func(ci) (clvalue((ci)->base - 1))
#define isLua(ci) (!((ci)->state & CI_C))

// Global part shared by all threads of a state.
typedef struct global_State {
  stringtable strt;
  lua_Alloc frealloc;  // allocation function
  void* ud;            // its user data
  GCObject* rootgc;    // list of (almost) all collectable objects
  GCObject* rootudata;  // (separated) list of all userdata
  GCObject* tmudata;   // list of userdata to be finalised
  Mbuffer buff;        // temporary buffer for string concatenation
  lu_mem GCthreshold;
  lu_mem nblocks;      // number of bytes currently allocated
  lua_CFunction panic; // to be called in unprotected errors
  TObject _registry;
  TObject _defaultmeta;
  struct lua_State* mainthread;
  Node dummynode[1];   // common node array for all empty tables
  TString* tmname[TM_N];  // array with tag-method names
  TObject typemt[NUM_TYPE_SLOTS];  // per-type metatables, tags 0 .. 10
  unsigned short nresume;  // lua_resume calls running, nested in one another
} global_State;

// Per-thread state.
struct lua_State {
  CommonHeader;
  StkId top;   // first free slot in the stack
  StkId base;  // base of current function
  global_State* l_G;
  CallInfo* ci;  // call info for current function
  StkId stack_last;  // last free slot in the stack
  StkId stack;       // stack base
  int stacksize;
  CallInfo* end_ci;   // points after end of ci array
  CallInfo* base_ci;  // array of CallInfo's
  unsigned short size_ci;  // size of array `base_ci'
  unsigned short nCcalls;  // number of nested C calls
  lu_byte hookmask;
  lu_byte allowhook;
  lu_byte hookinit;
  int basehookcount;
  int hookcount;
  lua_Hook hook;
  TObject _gt;  // table of globals
  GCObject* openupval;  // list of open upvalues in this stack
  GCObject* gclist;
  struct lua_longjmp* errorJmp;  // current error recover point
  ptrdiff_t errfunc;  // current error handling function (stack index)
};

#define G(L) (L->l_G)

// Union of all collectable objects.
union GCObject {
  GCheader gch;
  union TString ts;
  union Udata u;
  union Closure cl;
  struct Table h;
  struct Proto p;
  struct UpVal uv;
  struct lua_State th;  // thread
};

// Macros to convert a GCObject into a specific value.
#define gcotots(o) check_exp((o)->gch.tt == LUA_TSTRING || (o)->gch.tt == LUA_TWSTRING, &((o)->ts))
#define gcotou(o) (&((o)->u))
#define gcotocl(o) (&((o)->cl))
#define gcotoh(o) (&((o)->h))
#define gcotop(o) (&((o)->p))
#define gcotouv(o) (&((o)->uv))
#define ngcotouv(o) (&((o)->uv))
#define gcototh(o) (&((o)->th))

// Macro to convert any value into a GCObject.
#define valtogco(v) (cast(GCObject*, (v)))

lua_State* luaE_newthread(lua_State* L);
void luaE_freethread(lua_State* L, lua_State* L1);

#endif
