// Opening and closing states and threads.
#include "lua/lstate.h"

#include <cstdlib>

#include "lua/ldebug.h"
#include "lua/ldo.h"
#include "lua/lfunc.h"
#include "lua/lgc.h"
#include "lua/lmem.h"
#include "lua/lstring.h"
#include "lua/ltable.h"
#include "lua/ltm.h"

static void* l_defaultalloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  (void)ud;
  (void)osize;
  // Zero is handled apart because realloc with size 0 is not portable. With a null ptr, realloc
  // allocates, so the last line serves both new and resized blocks.
  if (nsize == 0) {
    free(ptr);
    return NULL;
  }
  return realloc(ptr, nsize);
}

static int default_panic(lua_State* L) {
  (void)L;
  return 0;
}

// Builds the stack and the base call frame of L1, charging the memory to L. The two are the same
// when the main thread is opened.
static void stack_init(lua_State* L1, lua_State* L) {
  L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TObject);
  L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
  L1->top = L1->stack;
  // The last EXTRA_STACK slots lie beyond this mark and are held in reserve.
  L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
  L1->base_ci = luaM_newvector(L, BASIC_CI_SIZE, CallInfo);
  L1->ci = L1->base_ci;
  L1->ci->state = CI_C;
  L1->ci->nresults = 0;
  L1->ci->savedpc = NULL;
  L1->ci->hookpc = NULL;
  L1->ci->tailcalls = 0;
  setnilvalue(L1->top++);  // the "function" entry of this base frame
  L1->base = L1->ci->base = L1->top;
  L1->ci->top = L1->top + LUA_MINSTACK;
  L1->size_ci = BASIC_CI_SIZE;
  L1->end_ci = L1->base_ci + L1->size_ci;
}

static void freestack(lua_State* L, lua_State* L1) {
  luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
  luaM_freearray(L, L1->stack, L1->stacksize, TObject);
}

// Gives every pointer and size a defined value before the first allocation that can fail. The
// cleanup depends on it: lua_newstate tests L->stack, and freestack passes size_ci along with
// base_ci, which must then be 0 and null.
static void preinit_state(lua_State* L) {
  L->stack = NULL;
  L->stacksize = 0;
  L->errorJmp = NULL;
  L->hook = NULL;
  L->hookmask = 0;
  L->hookinit = 0;
  L->basehookcount = 0;
  L->allowhook = 1;
  // Copies basehookcount, so it has to come after that field is set.
  resethookcount(L);
  L->openupval = NULL;
  L->size_ci = 0;
  L->nCcalls = 0;
  L->base_ci = L->ci = NULL;
  L->end_ci = NULL;
  L->errfunc = 0;
  L->gclist = NULL;
  L->top = L->base = L->stack_last = NULL;
  setnilvalue(gt(L));
}

static Table* newplaintable(lua_State* L, Table* mt) {
  Table* t = luaH_new(L, 0, 0);
  t->metatable = mt;
  return t;
}

// The opening steps, run protected.
static void f_luaopen(lua_State* L, void* ud) {
  (void)ud;
  global_State* tmp = G(L);
  global_State* g = luaM_new(L, global_State);
  g->frealloc = tmp->frealloc;
  g->ud = tmp->ud;
  // Read after the allocation above, so the count already includes g itself.
  g->nblocks = tmp->nblocks;
  g->mainthread = L;
  g->GCthreshold = 0;  // no collection while opening
  g->nresume = 0;
  g->strt.size = 0;
  g->strt.nuse = 0;
  g->strt.hash = NULL;
  setnilvalue(&g->_registry);
  setnilvalue(&g->_defaultmeta);
  luaZ_initbuffer(L, &g->buff);
  g->panic = default_panic;
  g->rootgc = NULL;
  g->rootudata = NULL;
  g->tmudata = NULL;
  setnilvalue(gkey(g->dummynode));
  setnilvalue(gval(g->dummynode));
  g->dummynode->next = NULL;
  for (int i = 0; i < TM_N; i++) g->tmname[i] = NULL;
  for (int i = 0; i < NUM_TYPE_SLOTS; i++) setnilvalue(&g->typemt[i]);
  // From here on a failure is cleaned up through g, so each field that the cleanup reads must be
  // set before this line.
  L->l_G = g;
  G(L)->GCthreshold = MAX_LUMEM;  // collector off until opening finished
  stack_init(L, L);
  luaS_resize(L, MINSTRTABSIZE);
  // default metatable: an empty table that is its own metatable
  Table* dm = luaH_new(L, 0, 0);
  dm->metatable = dm;
  sethvalue(defaultmeta(L), dm);
  // per-type slots 1 .. 10
  Table* slots[NUM_TYPE_SLOTS];
  // Slot 0 is left nil, so both loops start at 1.
  for (int i = 1; i < NUM_TYPE_SLOTS; i++) slots[i] = newplaintable(L, dm);
  for (int i = 1; i < NUM_TYPE_SLOTS; i++) sethvalue(typemt(L, i), slots[i]);
  sethvalue(gt(L), luaH_new(L, 0, 4));
  sethvalue(registry(L), luaH_new(L, 4, 4));
  luaT_init(L);
  luaX_init(L);
  // Created now and exempt from collection, so that reporting a lack of memory needs no memory.
  luaS_fix(luaS_newliteral(L, MEMERRMSG));
  // The first collection comes when use has grown to four times what the opened state occupies.
  g->GCthreshold = 4 * G(L)->nblocks;
}

// Goes from the inside out: objects and strings are freed while the global state still works, then
// the stack, and last the two blocks that everything before depends on.
static void close_state(lua_State* L) {
  luaF_close(L, L->stack);
  if (G(L)) {
    luaC_sweep(L, 1);  // collect all elements
    luaS_freeall(L);
    luaZ_freebuffer(L, &G(L)->buff);
  }
  freestack(L, L);
  global_State* g = G(L);
  // Copied to locals because g, which holds them, is itself freed with them.
  lua_Alloc f = g->frealloc;
  void* ud = g->ud;
  f(ud, L, sizeof(lua_State), 0);
  f(ud, g, sizeof(global_State), 0);
}

lua_State* luaE_newthread(lua_State* L) {
  lua_State* L1 = cast(lua_State*, luaM_malloc(L, sizeof(lua_State)));
  // Linked before stack_init allocates: if that raises an error, the collector already owns the
  // thread and can free it, with the null fields from preinit_state.
  luaC_link(L, valtogco(L1), LUA_TTHREAD);
  preinit_state(L1);
  L1->l_G = L->l_G;
  stack_init(L1, L);
  // The new thread starts with the same table of globals, not a copy of it.
  setobj2n(gt(L1), gt(L));
  return L1;
}

void luaE_freethread(lua_State* L, lua_State* L1) {
  // Close its open upvalues; they stay alive through the sweep that frees this thread.
  while (L1->openupval != NULL) {
    UpVal* p = ngcotouv(L1->openupval);
    // The value moves from the dying stack into the upvalue itself, so closures that share it keep
    // working.
    setobj(&p->value, p->v);
    p->v = &p->value;
    // Must precede luaC_link, which reuses the next field for the collector's list.
    L1->openupval = p->next;
    luaC_link(L, valtogco(p), LUA_TUPVAL);
    p->marked = 1;
  }
  freestack(L, L1);
  luaM_free(L, L1, sizeof(lua_State));
}

LUA_API lua_State* lua_newstate(lua_Alloc f, void* ud) {
  if (f == NULL) f = l_defaultalloc;
  lua_State* L = cast(lua_State*, f(ud, NULL, 0, sizeof(lua_State)));
  if (L == NULL) return NULL;
  // A temporary global state holding only the allocation function, until the real one exists.
  global_State tmp;
  tmp.frealloc = f;
  tmp.ud = ud;
  // The thread was allocated directly through f, so its size is entered by hand.
  tmp.nblocks = sizeof(lua_State);
  tmp.GCthreshold = MAX_LUMEM;
  // The main thread is not put on the collector's list, so its object header is filled in here.
  L->tt = LUA_TTHREAD;
  L->marked = 0;
  L->next = NULL;
  preinit_state(L);
  L->l_G = &tmp;
  if (luaD_rawrunprotected(L, f_luaopen, NULL) != 0) {
    // partial state: free what was built
    if (G(L) != &tmp) {
      global_State* g = G(L);
      // Without a string table the failure came before any object was created, and there is
      // nothing to sweep.
      if (g->strt.hash) {
        luaC_sweep(L, 1);
        luaS_freeall(L);
      }
      luaZ_freebuffer(L, &g->buff);
      if (L->stack) freestack(L, L);
      f(ud, g, sizeof(global_State), 0);
    }
    f(ud, L, sizeof(lua_State), 0);
    return NULL;
  }
  return L;
}

LUA_API lua_State* lua_open(void) { return lua_newstate(l_defaultalloc, NULL); }

static void callallgcTM(lua_State* L, void* ud) {
  (void)ud;
  luaC_callGCTM(L);
}

LUA_API void lua_close(lua_State* L) {
  L = G(L)->mainthread;  // only the main thread can be closed
  luaF_close(L, L->stack);
  luaC_separateudata(L);  // separate userdata to be finalised
  // The handler is a position in the stack, which loses its meaning when the loop below resets the
  // stack.
  L->errfunc = 0;
  do {  // repeat until no more errors
    // An error in a finaliser leaves its frames and call depth behind, so each round starts again
    // from the base frame and carries on with the finalisers still waiting.
    L->ci = L->base_ci;
    L->base = L->top = L->ci->base;
    L->nCcalls = 0;
  } while (luaD_rawrunprotected(L, callallgcTM, NULL) != 0);
  close_state(L);
}
