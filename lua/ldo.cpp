// Stack and calls, protected execution and error recovery, coroutines, the protected parser.
#include "lua/ldo.h"

#include <dlfcn.h>
#include <unwind.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lua/lcstack.h"
#include "lua/ldebug.h"
#include "lua/lfunc.h"
#include "lua/lgc.h"
#include "lua/lmem.h"
#include "lua/lobject.h"
#include "lua/lopcodes.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/ltable.h"
#include "lua/ltm.h"
#include "lua/lvm.h"

// Error recovery. A protected call sets a recovery point; luaD_throw goes back to the innermost
// one by longjmp when every frame in between is the runtime's own with nothing to destroy, and
// as a private exception when a guarded frame (a C function from outside the runtime, a hook, a
// reader or writer, a scope marked LuaGuardedFrame) was entered since the point was set, so that
// the exception runs the destructors of those frames. Only the protected points catch it; no
// error ever leaves the runtime as an exception.
struct lua_longjmp {
  struct lua_longjmp* previous;
  jmp_buf b;
  volatile int status;
  int guarded;  // luai_cstack.guarded when the point was set
};

namespace {
struct LuaError {
  lua_longjmp* target;
};

#ifndef NDEBUG
// Checks that no frame between the raise and the protected point (the innermost frame of
// luaD_rawrunprotected) has cleanups or handlers, that is an exception-handling table: longjmp
// must not cross one.
_Unwind_Reason_Code check_crossed(struct _Unwind_Context* ctx, void* arg) {
  if (_Unwind_GetRegionStart(ctx) == reinterpret_cast<uintptr_t>(&luaD_rawrunprotected)) return _URC_END_OF_STACK;
  if (_Unwind_GetLanguageSpecificData(ctx) != 0) {
    *static_cast<uintptr_t*>(arg) = _Unwind_GetIP(ctx);
    return _URC_END_OF_STACK;
  }
  return _URC_NO_REASON;
}

void check_no_cleanup_crossed() {
  uintptr_t cleanup_ip = 0;
  _Unwind_Backtrace(check_crossed, &cleanup_ip);
  if (cleanup_ip != 0) {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(cleanup_ip), &info);
    fprintf(stderr, "lua: an error would longjmp over a frame with cleanups (%s+0x%zx)\n",
            info.dli_fname ? info.dli_fname : "?",
            static_cast<size_t>(cleanup_ip - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    abort();
  }
}
#endif
}  // namespace

void luaD_seterrorobj(lua_State* L, int errcode, StkId oldtop) {
  switch (errcode) {
    case LUA_ERRMEM:
      setsvalue2s(oldtop, luaS_newliteral(L, MEMERRMSG));
      break;
    case LUA_ERRERR:
      setsvalue2s(oldtop, luaS_newliteral(L, "error in error handling"));
      break;
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN:
    default:
      setobjs2s(oldtop, L->top - 1);
      break;
  }
  L->top = oldtop + 1;
}

void luaD_throw(lua_State* L, int errcode) {
  lua_longjmp* lj = L->errorJmp;
  if (lj) {
    lj->status = errcode;
    if (luai_cstack.guarded == lj->guarded) {
#ifndef NDEBUG
      check_no_cleanup_crossed();
#endif
      _longjmp(lj->b, 1);
    }
    throw LuaError{lj};
  }
  G(L)->panic(L);
  exit(EXIT_FAILURE);
}

static void push_foreign_message(lua_State* L, void*) {
  setsvalue2s(L->top, luaS_newliteral(L, "C++ exception"));
  incr_top(L);
}

int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud) {
  struct lua_longjmp lj;
  lj.status = 0;
  lj.previous = L->errorJmp;
  lj.guarded = luai_cstack.guarded;
  L->errorJmp = &lj;
  volatile bool foreign = false;
  if (_setjmp(lj.b) == 0) {
    try {
      (*f)(L, ud);
    } catch (const LuaError&) {
      if (lj.status == 0) lj.status = LUA_ERRRUN;
    } catch (const std::bad_alloc&) {
      lj.status = LUA_ERRMEM;
    } catch (...) {
      // A foreign exception from native code: it ends here as a run-time error, whose message
      // is made once the handler is left (making it may raise).
      foreign = true;
    }
  }
  // Everything entered since the point was set is gone.
  luai_cstack.guarded = lj.guarded;
  L->errorJmp = lj.previous;
  if (foreign) lj.status = luaD_rawrunprotected(L, push_foreign_message, NULL) == 0 ? LUA_ERRRUN : LUA_ERRMEM;
  return lj.status;
}

static void restore_stack_limit(lua_State* L) {
  L->stack_last = L->stack + L->stacksize - 1 - EXTRA_STACK;
  if (L->size_ci > LUA_MAXCALLS) {  // there was an overflow?
    int inuse = cast(int, L->ci - L->base_ci);
    if (inuse + 1 < LUA_MAXCALLS) luaD_reallocCI(L, LUA_MAXCALLS);
  }
}

// Stack reallocation.

static void correctstack(lua_State* L, TObject* oldstack) {
  L->top = (L->top - oldstack) + L->stack;
  for (GCObject* up = L->openupval; up != NULL; up = up->gch.next)
    gcotouv(up)->v = (gcotouv(up)->v - oldstack) + L->stack;
  for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
    ci->top = (ci->top - oldstack) + L->stack;
    ci->base = (ci->base - oldstack) + L->stack;
  }
  L->base = L->ci->base;
}

void luaD_reallocstack(lua_State* L, int newsize) {
  TObject* oldstack = L->stack;
  luaM_reallocvector(L, L->stack, L->stacksize, newsize + 1 + EXTRA_STACK, TObject);
  L->stacksize = newsize + 1 + EXTRA_STACK;
  L->stack_last = L->stack + newsize;
  correctstack(L, oldstack);
}

void luaD_reallocCI(lua_State* L, int newsize) {
  CallInfo* oldci = L->base_ci;
  luaM_reallocvector(L, L->base_ci, L->size_ci, newsize, CallInfo);
  L->size_ci = cast(unsigned short, newsize);
  L->ci = (L->ci - oldci) + L->base_ci;
  L->end_ci = L->base_ci + L->size_ci;
}

void luaD_growstack(lua_State* L, int n) {
  if (n <= L->stacksize)
    luaD_reallocstack(L, 2 * L->stacksize);
  else
    luaD_reallocstack(L, L->stacksize + n + EXTRA_STACK);
}

CallInfo* luaD_growCI(lua_State* L) {
  if (L->size_ci > LUA_MAXCALLS) luaD_throw(L, LUA_ERRERR);  // overflow while handling overflow
  luaD_reallocCI(L, 2 * L->size_ci);
  if (L->size_ci > LUA_MAXCALLS) luaG_runerror(L, "stack overflow");
  return L->ci;
}

// The next call record (end_ci is one past the last usable record).
static inline CallInfo* inc_ci(lua_State* L) {
  if (L->ci + 1 == L->end_ci) luaD_growCI(L);
  return ++L->ci;
}

void luaD_callhook(lua_State* L, int event, int line) {
  lua_Hook hook = L->hook;
  if (hook && L->allowhook) {
    ptrdiff_t top = savestack(L, L->top);
    ptrdiff_t ci_top = savestack(L, L->ci->top);
    lua_Debug ar;
    ar.event = event;
    ar.currentline = line;
    ar.i_ci = (event == LUA_HOOKTAILRET) ? 0 : cast(int, L->ci - L->base_ci);
    luaD_checkstack(L, LUA_MINSTACK);
    L->ci->top = L->top + LUA_MINSTACK;
    L->allowhook = 0;
    luai_cstack.guarded++;
    (*hook)(L, &ar);
    luai_cstack.guarded--;
    L->allowhook = 1;
    L->ci->top = restorestack(L, ci_top);
    L->top = restorestack(L, top);
  }
}

// Collects the extra arguments of a vararg function into its `arg' table.
static void adjust_varargs(lua_State* L, int nfixargs, StkId base) {
  int actual = cast(int, L->top - base);
  if (actual < nfixargs) {
    luaD_checkstack(L, nfixargs - actual);
    for (; actual < nfixargs; ++actual) setnilvalue(L->top++);
  }
  actual -= nfixargs;
  Table* htab = luaH_new(L, actual, 1);
  for (int i = 0; i < actual; i++) setobj2n(luaH_setnum(L, htab, i + 1), L->top - actual + i);
  TObject nname;
  setsvalue(&nname, luaS_newliteral(L, "n"));
  setnvalue(luaH_set(L, htab, &nname), cast_num(actual));
  L->top -= actual;
  sethvalue(L->top, htab);
  incr_top(L);
}

// Replaces a non-function by its `__call' handler, the object becoming the first argument.
static StkId tryfuncTM(lua_State* L, StkId func) {
  const TObject* tm = luaT_gettmbyobj(L, func, TM_CALL);
  ptrdiff_t funcr = savestack(L, func);
  if (!ttisfunction(tm)) luaG_typeerror(L, func, "call");
  for (StkId p = L->top; p > func; p--) setobjs2s(p, p - 1);
  incr_top(L);
  func = restorestack(L, funcr);
  setobj2s(func, tm);
  return func;
}

int luaD_precall(lua_State* L, StkId func, int nresults) {
  if (!ttisfunction(func)) func = tryfuncTM(L, func);
  Closure* cl = clvalue(func);
  if (!cl->c.isC) {
    Proto* p = cl->l.p;
    ptrdiff_t funcr = savestack(L, func);
    if (p->is_vararg) {
      adjust_varargs(L, p->numparams, func + 1);
      func = restorestack(L, funcr);
    }
    if ((char*)L->stack_last - (char*)L->top <= (ptrdiff_t)(p->maxstacksize * sizeof(TObject))) {
      luaD_growstack(L, p->maxstacksize);
      func = restorestack(L, funcr);
    }
    CallInfo* ci = inc_ci(L);
    StkId base = func + 1;
    L->base = ci->base = base;
    ci->top = base + p->maxstacksize;
    ci->savedpc = p->code;
    ci->hookpc = NULL;
    ci->tailcalls = 0;
    ci->state = 0;
    ci->nresults = nresults;
    // Registers past the parameters start as nil (extra arguments are dropped).
    StkId st = base + p->numparams + p->is_vararg;
    if (st > L->top) st = L->top;
    for (StkId lim = ci->top; st < lim; st++) setnilvalue(st);
    L->top = ci->top;
    if (L->hookmask & LUA_MASKCALL) {
      ci->savedpc++;  // hooks assume pc is already incremented
      luaD_callhook(L, LUA_HOOKCALL, -1);
      ci->savedpc--;
    }
    return PCRLUA;
  }
  // C function
  ptrdiff_t funcr = savestack(L, func);
  luaD_checkstack(L, LUA_MINSTACK);
  CallInfo* ci = inc_ci(L);
  L->base = ci->base = restorestack(L, funcr) + 1;
  ci->top = L->top + LUA_MINSTACK;
  ci->state = CI_C;
  ci->nresults = nresults;
  ci->savedpc = NULL;
  ci->hookpc = NULL;
  ci->tailcalls = 0;
  if (L->hookmask & LUA_MASKCALL) luaD_callhook(L, LUA_HOOKCALL, -1);
  lua_unlock(L);
  int n;
  if (cl->c.plain) {
    n = (*cl->c.f)(L);
  } else {
    luai_cstack.guarded++;  // an error leaving it is an exception; its count is reset then
    n = (*cl->c.f)(L);
    luai_cstack.guarded--;
  }
  lua_lock(L);
  if (n < 0) return PCRYIELD;
  luaD_poscall(L, nresults, L->top - n);
  return PCRC;
}

void luaD_poscall(lua_State* L, int wanted, StkId firstResult) {
  if (L->hookmask & LUA_MASKRET) {
    ptrdiff_t fr = savestack(L, firstResult);
    luaD_callhook(L, LUA_HOOKRET, -1);
    firstResult = restorestack(L, fr);
  }
  StkId res = L->base - 1;  // final position of the first result
  L->ci--;
  L->base = L->ci->base;
  while (wanted != 0 && firstResult < L->top) {
    setobjs2s(res++, firstResult++);
    wanted--;
  }
  while (wanted-- > 0) setnilvalue(res++);
  L->top = res;
}

// Refuses to nest deeper when the native stack is nearly used up. The error is raised with the
// count at its limit, so its handler runs in the reserve as after too many nested calls.
static void cstackoverflow(lua_State* L) {
  if (luaI_cstackbelow(luai_cstack.fatal)) luaD_throw(L, LUA_ERRERR);  // the reserve is used up too
  if (L->nCcalls < LUA_MAXCCALLS) {
    L->nCcalls = LUA_MAXCCALLS;
    luaG_runerror(L, "C stack overflow");
  }
}

// Calls the function at func (arguments above it); results replace them.
void luaD_call(lua_State* L, StkId func, int nResults) {
  if (++L->nCcalls >= LUA_MAXCCALLS) {
    if (L->nCcalls == LUA_MAXCCALLS)
      luaG_runerror(L, "C stack overflow");
    else if (L->nCcalls >= (LUA_MAXCCALLS + (LUA_MAXCCALLS >> 3)))
      luaD_throw(L, LUA_ERRERR);  // error while handling stack error
  }
  if (luaI_cstackbelow(luaI_cstack().error)) cstackoverflow(L);
  int r = luaD_precall(L, func, nResults);
  if (r == PCRLUA) {
    L->ci->state |= CI_FRESH;
    luaV_execute(L);
  } else if (r == PCRYIELD) {
    luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  }
  L->nCcalls--;
  luaC_checkGC(L);
}

static void resume(lua_State* L, void* ud) {
  int nargs = *cast(int*, ud);
  CallInfo* ci = L->ci;
  if (ci == L->base_ci) {  // not started: call the function below the arguments
    int r = luaD_precall(L, L->top - (nargs + 1), LUA_MULTRET);
    if (r != PCRLUA) return;  // a C function ran (or yielded)
    L->ci->state |= CI_FRESH;
  } else {  // resuming from a yield
    ci->state &= ~CI_YIELD;
    if (ci->state & CI_C) {
      // finish the interrupted C call: its results are the resume arguments
      int nresults = ci->nresults;
      luaD_poscall(L, nresults, L->top - nargs);
      if (nresults >= 0) L->top = L->ci->top;
    } else {  // yielded inside a hook: just continue
      L->base = L->ci->base;
    }
  }
  if (isLua(L->ci)) luaV_execute(L);
}

// The message goes on top; a dead coroutine also drops the values pushed for it. A running
// coroutine's frame is left alone.
static int resume_error(lua_State* L, const char* msg, bool drop) {
  if (drop) L->top = L->ci->base;
  setsvalue2s(L->top, luaS_new(L, msg));
  incr_top(L);
  return LUA_ERRRUN;
}

LUA_API int lua_resume(lua_State* L, int nargs) {
  lua_lock(L);
  if (L->ci == L->base_ci) {
    if (nargs >= L->top - L->base) return resume_error(L, "cannot resume dead coroutine", true);
  } else if (!(L->ci->state & CI_YIELD)) {
    return resume_error(L, "cannot resume non-suspended coroutine", false);
  }
  // Each resume nests on the native stack of the resumer: refuse before it runs out (or, when
  // its size is not known, after as many nested resumes as nested C calls).
  global_State* g = G(L);
  if (luaI_cstackknown() ? luaI_cstackbelow(luai_cstack.refuse) : g->nresume >= LUA_MAXCCALLS) {
    L->top -= nargs;  // the coroutine stays as it was
    return resume_error(L, "C stack overflow", false);
  }
  lu_byte old_allowhooks = L->allowhook;
  g->nresume++;
  int status = luaD_rawrunprotected(L, resume, &nargs);
  g->nresume--;
  if (status != 0) {
    L->ci = L->base_ci;
    L->base = L->ci->base;
    L->nCcalls = 0;
    luaF_close(L, L->base);
    luaD_seterrorobj(L, status, L->base);
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  lua_unlock(L);
  return status;
}

LUA_API int lua_yield(lua_State* L, int nresults) {
  lua_lock(L);
  CallInfo* ci = L->ci;
  if (L->nCcalls > 0) luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  if (ci->state & CI_C) {
    if ((ci - 1)->state & CI_C) luaG_runerror(L, "cannot yield a C function");
    if (L->top - nresults > L->base) {  // move the results down
      for (int i = 0; i < nresults; i++) setobjs2s(L->base + i, L->top - nresults + i);
      L->top = L->base + nresults;
    }
  }
  ci->state |= CI_YIELD;
  lua_unlock(L);
  return -1;
}

int luaD_pcall(lua_State* L, Pfunc func, void* u, ptrdiff_t old_top, ptrdiff_t ef) {
  unsigned short oldnCcalls = L->nCcalls;
  ptrdiff_t old_ci = saveci(L, L->ci);
  lu_byte old_allowhooks = L->allowhook;
  ptrdiff_t old_errfunc = L->errfunc;
  L->errfunc = ef;
  int status = luaD_rawrunprotected(L, func, u);
  if (status != 0) {
    StkId oldtop = restorestack(L, old_top);
    luaF_close(L, oldtop);
    luaD_seterrorobj(L, status, oldtop);
    L->nCcalls = oldnCcalls;
    L->ci = restoreci(L, old_ci);
    L->base = L->ci->base;
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
  }
  L->errfunc = old_errfunc;
  return status;
}

// The protected parser.

struct SParser {
  ZIO* z;
  Mbuffer buff;
  int bin;
  lu_mem oldthreshold;
};

static void f_parser(lua_State* L, void* ud) {
  struct SParser* p = cast(struct SParser*, ud);
  G(L)->GCthreshold = p->oldthreshold;
  luaC_checkGC(L);
  p->oldthreshold = G(L)->GCthreshold;
  G(L)->GCthreshold = MAX_LUMEM;  // nothing is anchored while parsing: no collection
  if (!p->bin && luaZ_lookaheadw(p->z) == 0xFEFF) {  // bytes FF FE: a UTF-16LE source
    char bom[2];
    luaZ_read(p->z, bom, 2);
    p->z->wide = 1;
  }
  Proto* tf = p->bin ? luaU_undump(L, p->z, &p->buff) : luaY_parser(L, p->z, &p->buff);
  Closure* cl = luaF_newLclosure(L, 0, gt(L));
  cl->l.p = tf;
  setclvalue(L->top, cl);
  incr_top(L);
}

int luaD_protectedparser(lua_State* L, ZIO* z, int bin) {
  struct SParser p;
  p.z = z;
  p.bin = bin;
  if (z->L == NULL) z->L = L;
  luaZ_initbuffer(L, &p.buff);
  p.oldthreshold = G(L)->GCthreshold;
  int status = luaD_pcall(L, f_parser, &p, savestack(L, L->top), L->errfunc);
  G(L)->GCthreshold = p.oldthreshold;
  luaZ_freebuffer(L, &p.buff);
  if (status == 0) luaC_checkGC(L);
  return status;
}
