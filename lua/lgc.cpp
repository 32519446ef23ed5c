// Mark-and-sweep collector with weak tables and userdata finalisers.
#include "lua/lgc.h"

#include <cstring>

#include "lua/ldebug.h"
#include "lua/ldo.h"
#include "lua/lfunc.h"
#include "lua/lmem.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/ltable.h"
#include "lua/ltm.h"

// Mark bits: 0 marked; 1 (userdata) not finalised yet; 4 fixed (never collected).
// Tables being traversed keep their weakness in bits 1 (keys) and 2 (values).
#define MARKBIT 0
#define NOTFINBIT 1
#define FIXEDBIT 4
#define KEYWEAK (1 << 1)
#define VALUEWEAK (1 << 2)

// A fixed object counts as marked even with bit 0 clear, so the sweep keeps it. valismarked tests
// bit 0 alone.
#define ismarked(x) ((x)->gch.marked & ((1 << FIXEDBIT) | 1))
#define setmark(x) ((x)->gch.marked |= 1)
#define stringmark(s) ((s)->tsv.marked |= 1)
#define isfinalized(u) (!((u)->uv.marked & (1 << NOTFINBIT)))
#define markfinalized(u) ((u)->uv.marked &= cast_byte(~(1 << NOTFINBIT)))

namespace {
// State of one mark phase, held in mark's frame. All four lists are linked through the gclist
// field of the objects themselves, so an object can be on one of them at a time and marking
// allocates nothing.
struct GCState {
  GCObject* tmark;  // gray objects still to traverse
  GCObject* wk;     // tables with weak keys
  GCObject* wv;     // tables with weak values
  GCObject* wkv;    // tables with both
  global_State* g;
  lua_State* running;
};
}  // namespace

static void reallymarkobject(GCState* st, GCObject* o);

// The argument is evaluated several times, so it must have no side effects.
#define markvalue(st, o) \
  { if (iscollectable(o) && !ismarked(gcvalue(o))) reallymarkobject(st, gcvalue(o)); }
#define condmarkobject(st, o, c) \
  { if (iscollectable(o) && !ismarked(gcvalue(o)) && (c)) reallymarkobject(st, gcvalue(o)); }
// Reads the mark through t without a null test, so t must not be null; callers with optional
// pointers test them first.
#define markobject(st, t) \
  { if (!ismarked(valtogco(t))) reallymarkobject(st, valtogco(t)); }

// Objects with contents of their own are linked into the gray list, not traversed here, so deep
// structures cannot exhaust the C stack. A userdata recurses a single level, as its metatable is a
// table and is merely linked.
static void reallymarkobject(GCState* st, GCObject* o) {
  setmark(o);
  switch (o->gch.tt) {
    case LUA_TUSERDATA:
      markobject(st, gcotou(o)->uv.metatable);
      break;
    case LUA_TFUNCTION:
      gcotocl(o)->c.gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TTABLE:
      gcotoh(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TTHREAD:
      gcototh(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    case LUA_TPROTO:
      gcotop(o)->gclist = st->tmark;
      st->tmark = o;
      break;
    default:  // strings, wide strings, upvalues are marked here
      break;
  }
}

static void marktmu(GCState* st) {
  // Marked directly, without the ismarked test, because a userdata holds no reference to follow
  // except its metatable, which the second loop handles.
  for (GCObject* u = st->g->tmudata; u; u = u->gch.next) setmark(u);  // may be marked, if left from a previous GC
  for (GCObject* u = st->g->tmudata; u; u = u->gch.next) markobject(st, gcotou(u)->uv.metatable);
}

// Moves unmarked userdata with a __gc metamethod from rootudata to tmudata and returns their total
// size. It must run after marking, when unmarked means unreachable. The moved ones keep their
// order and go before those already waiting: A and B found with X pending give A, B, X.
size_t luaC_separateudata(lua_State* L) {
  size_t deadmem = 0;
  GCObject** p = &G(L)->rootudata;
  GCObject* curr;
  GCObject* collected = NULL;
  // Points at the link to fill next. If nothing is collected it still addresses `collected', which
  // then simply takes over the old tmudata list.
  GCObject** lastcollected = &collected;
  while ((curr = *p) != NULL) {
    Udata* u = gcotou(curr);
    if (ismarked(curr) || isfinalized(u)) {
      p = &curr->gch.next;
    } else if (fasttm(L, u->uv.metatable, TM_GC) == NULL) {
      // It stays in rootudata unmarked, so the coming sweep frees it unless something kept for a
      // finaliser still reaches it.
      markfinalized(u);  // needs no finaliser
      p = &curr->gch.next;
    } else {  // must call its __gc: move to the end of `collected'
      deadmem += udatablocksize(u);
      *p = curr->gch.next;
      curr->gch.next = NULL;
      *lastcollected = curr;
      lastcollected = &curr->gch.next;
    }
  }
  *lastcollected = G(L)->tmudata;
  G(L)->tmudata = collected;
  return deadmem;
}

// The node is not unlinked, so collision chains through it stay whole. The new key type stops the
// collector from following a pointer to an object about to be freed.
static void removekey(Node* n) {
  setnilvalue(gval(n));
  if (iscollectable(gkey(n))) setttype(gkey(n), LUA_TNONE);  // dead key
}

static void traversetable(GCState* st, Table* h) {
  int weakkey = 0, weakvalue = 0;
  markobject(st, h->metatable);
  const TObject* mode = gfasttm(st->g, h->metatable, TM_MODE);
  if (mode && ttisstring(mode)) {
    weakkey = (strchr(svalue(mode), 'k') != NULL);
    weakvalue = (strchr(svalue(mode), 'v') != NULL);
    if (weakkey || weakvalue) {
      GCObject** weaklist;
      // Recomputed in each cycle, since the mode string may have changed. For "kv" the bits are 2
      // | 4 = 6.
      h->marked &= ~(KEYWEAK | VALUEWEAK);
      h->marked |= cast_byte((weakkey << 1) | (weakvalue << 2));
      // Reusing gclist is possible because propagatemarks took the table off the gray list before
      // calling here.
      weaklist = (weakkey && weakvalue) ? &st->wkv : (weakkey) ? &st->wk : &st->wv;
      h->gclist = *weaklist;
      *weaklist = valtogco(h);
    }
  }
  if (!weakvalue) {
    for (int i = h->sizearray; i--;) markvalue(st, &h->array[i]);
  }
  for (int i = sizenode(h); i--;) {
    Node* n = gnode(h, i);
    if (!ttisnil(gval(n))) {
      condmarkobject(st, gkey(n), !weakkey);
      // Values of a table with weak keys alone are marked whatever becomes of the key, so a value
      // that refers to its own key keeps the entry alive.
      condmarkobject(st, gval(n), !weakvalue);
    }
  }
}

// Strings have nothing to traverse, so their bit is set directly. The null tests let a function
// that is not completely filled in be traversed.
static void traverseproto(GCState* st, Proto* f) {
  if (f->source) stringmark(f->source);
  for (int i = 0; i < f->sizek; i++) {
    if (ttisanystring(f->k + i)) stringmark(tsvalue(f->k + i));
  }
  for (int i = 0; i < f->sizeupvalues; i++) {
    if (f->upvalues[i]) stringmark(f->upvalues[i]);
  }
  for (int i = 0; i < f->sizep; i++) {
    if (f->p[i]) markobject(st, f->p[i]);
  }
  for (int i = 0; i < f->sizelocvars; i++) {
    if (f->locvars[i].varname) stringmark(f->locvars[i].varname);
  }
}

static void traverseclosure(GCState* st, Closure* cl) {
  if (cl->c.isC) {
    for (int i = 0; i < cl->c.nupvalues; i++) markvalue(st, &cl->c.upvalue[i]);
  } else {
    markobject(st, cl->l.p);
    markvalue(st, &cl->l.g);
    for (int i = 0; i < cl->l.nupvalues; i++) {
      UpVal* u = cl->l.upvals[i];
      // A slot may still be null if the closure is not completely built.
      if (u) {  // an open upvalue's value may live on an unreachable thread's stack
        markvalue(st, u->v);
        u->marked = 1;
      }
    }
  }
}

// Halves an array when less than a quarter is in use and it is above twice the basic size. With 64
// call records and 15 in use, 60 < 64 gives 32, which leaves room to grow before the next
// reallocation; with 16 in use nothing happens.
static void checkstacksizes(lua_State* L, StkId max) {
  int used = cast(int, L->ci - L->base_ci);
  if (4 * used < L->size_ci && 2 * BASIC_CI_SIZE < L->size_ci) luaD_reallocCI(L, L->size_ci / 2);
  used = cast(int, max - L->stack);
  if (4 * used < L->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < L->stacksize)
    luaD_reallocstack(L, L->stacksize / 2);
}

static void traversestack(GCState* st, lua_State* L1) {
  markvalue(st, gt(L1));
  StkId lim = L1->top;
  // Finds the highest slot that an active call may use, which can lie above the current top.
  for (CallInfo* ci = L1->base_ci; ci <= L1->ci; ci++) {
    if (lim < ci->top) lim = ci->top;
  }
  StkId o;
  for (o = L1->stack; o < L1->top; o++) markvalue(st, o);
  // Slots above the top may hold stale pointers to objects that this cycle frees. Setting them to
  // nil keeps a later rise of the top from exposing them.
  for (; o <= lim; o++) setnilvalue(o);
  // Only threads that are not running are shrunk: the running one may hold stack pointers.
  if (L1 != st->running) checkstacksizes(L1, lim);
}

// Runs until no gray object is left. Each case unlinks the head before traversing it, because the
// traversal pushes new objects at the head and may use the table's gclist for a weak list.
static void propagatemarks(GCState* st) {
  while (st->tmark) {
    switch (st->tmark->gch.tt) {
      case LUA_TTABLE: {
        Table* h = gcotoh(st->tmark);
        st->tmark = h->gclist;
        traversetable(st, h);
        break;
      }
      case LUA_TFUNCTION: {
        Closure* cl = gcotocl(st->tmark);
        st->tmark = cl->c.gclist;
        traverseclosure(st, cl);
        break;
      }
      case LUA_TTHREAD: {
        lua_State* th = gcototh(st->tmark);
        st->tmark = th->gclist;
        traversestack(st, th);
        break;
      }
      case LUA_TPROTO: {
        Proto* p = gcotop(st->tmark);
        st->tmark = p->gclist;
        traverseproto(st, p);
        break;
      }
      default:
        st->tmark = NULL;
        break;
    }
  }
}

// Strings are values, never weak references.
static int valismarked(const TObject* o) {
  // Marks the string as a side effect, so a string in a weak table survives the sweep and its
  // entry is not cleared on its account.
  if (ttisanystring(o)) stringmark(tsvalue(o));
  return !iscollectable(o) || (o->value.gc->gch.marked & 1);
}

static void cleartablekeys(GCObject* l) {
  while (l) {
    Table* h = gcotoh(l);
    for (int i = sizenode(h); i--;) {
      Node* n = gnode(h, i);
      if (!ttisnil(gval(n)) && !valismarked(gkey(n))) removekey(n);
    }
    l = h->gclist;
  }
}

static void cleartablevalues(GCObject* l) {
  while (l) {
    Table* h = gcotoh(l);
    for (int i = h->sizearray; i--;) {
      TObject* o = &h->array[i];
      if (!valismarked(o)) setnilvalue(o);
    }
    for (int i = sizenode(h); i--;) {
      Node* n = gnode(h, i);
      if (!ttisnil(gval(n)) && !valismarked(gval(n))) removekey(n);
    }
    l = h->gclist;
  }
}

// The caller has already unlinked o. The sizes handed to luaM_free must equal those of the
// allocation, as the memory accounting depends on them.
static void freeobj(lua_State* L, GCObject* o) {
  switch (o->gch.tt) {
    case LUA_TPROTO:
      luaF_freeproto(L, gcotop(o));
      break;
    case LUA_TFUNCTION:
      luaF_freeclosure(L, gcotocl(o));
      break;
    case LUA_TUPVAL:
      luaM_freelem(L, gcotouv(o));
      break;
    case LUA_TTABLE:
      luaH_free(L, gcotoh(o));
      break;
    case LUA_TTHREAD:
      luaE_freethread(L, gcototh(o));
      break;
    case LUA_TSTRING:
      luaM_free(L, o, sizestring(gcotots(o)->tsv.len));
      break;
    case LUA_TWSTRING:
      luaM_free(L, o, sizewstring(gcotots(o)->tsv.len));
      break;
    case LUA_TUSERDATA:
      luaM_free(L, o, udatablocksize(gcotou(o)));
      break;
    default:
      break;
  }
}

// Frees unmarked objects (all of them when `all'); clears the marks of the survivors.
static GCObject** sweeplist(lua_State* L, GCObject** p, int all) {
  GCObject* curr;
  while ((curr = *p) != NULL) {
    if (!all && ismarked(curr)) {
      // the weakness bits are a table's only; a userdata keeps its not-finalised bit
      curr->gch.marked &= cast_byte(curr->gch.tt == LUA_TTABLE ? ~(1 | KEYWEAK | VALUEWEAK) : ~1);
      p = &curr->gch.next;
    } else {
      *p = curr->gch.next;
      freeobj(L, curr);
    }
  }
  return p;
}

// Strings hang in the buckets of the string table, not in rootgc, so each bucket is swept as a
// list and nuse follows every removal.
static void sweepstrings(lua_State* L, int all) {
  stringtable* tb = &G(L)->strt;
  for (int i = 0; i < tb->size; i++) {
    GCObject** p = &tb->hash[i];
    GCObject* curr;
    while ((curr = *p) != NULL) {
      if (!all && ismarked(curr)) {
        curr->gch.marked &= cast_byte(~1);
        p = &curr->gch.next;
      } else {
        *p = curr->gch.next;
        tb->nuse--;
        freeobj(L, curr);
      }
    }
  }
}

static void checkSizes(lua_State* L, size_t deadmem) {
  global_State* g = G(L);
  // Shrinks the table when less than a quarter full: size 1024 with 200 strings becomes 512,
  // provided that 1024 exceeds twice MINSTRTABSIZE.
  if (g->strt.nuse < cast(ls_nstr, g->strt.size / 4) && g->strt.size > MINSTRTABSIZE * 2)
    luaS_resize(L, g->strt.size / 2);
  if (luaZ_sizebuffer(&g->buff) > LUA_MINBUFFER * 2) {
    size_t newsize = luaZ_sizebuffer(&g->buff) / 2;
    luaZ_resizebuffer(L, &g->buff, newsize);
  }
  // Lets memory double before the next cycle, less the userdata awaiting finalisers, whose memory
  // is about to become free: 1000 in use with 200 of them gives 1800.
  g->GCthreshold = 2 * g->nblocks - deadmem;
}

static void do1gcTM(lua_State* L, Udata* udata) {
  // Looked up again at call time, since an earlier finaliser may have changed the metatable.
  const TObject* tm = fasttm(L, udata->uv.metatable, TM_GC);
  if (tm != NULL) {
    setobj2s(L->top, tm);
    setuvalue(L->top + 1, udata);
    L->top += 2;
    luaD_call(L, L->top - 2, 0);
  }
}

void luaC_callGCTM(lua_State* L) {
  lu_byte oldah = L->allowhook;
  L->allowhook = 0;
  L->top++;  // keeps the userdata alive while its finaliser runs
  // The head is read anew each time, as a finaliser may itself trigger a collection that adds
  // userdata to the list.
  while (G(L)->tmudata != NULL) {
    GCObject* o = G(L)->tmudata;
    Udata* udata = gcotou(o);
    // Back in rootudata before the call, so the lists are consistent whatever the finaliser does.
    // With its mark cleared and the finalised bit set, a later cycle frees it if unreachable,
    // without a second __gc call.
    G(L)->tmudata = udata->uv.next;
    udata->uv.next = G(L)->rootudata;
    G(L)->rootudata = o;
    setuvalue(L->top - 1, udata);
    o->gch.marked &= cast_byte(~1);
    markfinalized(udata);
    do1gcTM(L, udata);
  }
  L->top--;
  L->allowhook = oldah;
}

// Userdata in tmudata are not swept here; luaC_callGCTM clears their marks when it returns them to
// rootudata.
void luaC_sweep(lua_State* L, int all) {
  sweepstrings(L, all);
  sweeplist(L, &G(L)->rootudata, all);
  // Freeing a thread links its closed upvalues at the head: sweep those as well at the end.
  do {
    sweeplist(L, &G(L)->rootgc, all);
  } while (all && G(L)->rootgc != NULL);
}

static void markroot(GCState* st, lua_State* L) {
  global_State* g = st->g;
  markvalue(st, defaultmeta(L));
  for (int i = 0; i < NUM_TYPE_SLOTS; i++) markvalue(st, &g->typemt[i]);
  markvalue(st, registry(L));
  traversestack(st, g->mainthread);
  // A running coroutine may be referenced from nowhere else, so it is a root too.
  if (L != g->mainthread) markobject(st, L);
}

static size_t mark(lua_State* L) {
  GCState st;
  st.g = G(L);
  st.running = L;
  st.tmark = NULL;
  st.wkv = st.wk = st.wv = NULL;
  markroot(&st, L);
  propagatemarks(&st);
  // Weak values go before finalisable userdata are marked again, so a finaliser cannot find a
  // dying object through them. Weak keys are cleared after that, so entries keyed by such a
  // userdata are still there for its finaliser.
  cleartablevalues(st.wkv);
  cleartablevalues(st.wv);
  GCObject* wkv = st.wkv;  // keys are cleared after preserving userdata
  // Both lists restart empty to gather weak tables first reached through userdata kept for
  // finalisers. wk is not reset: its keys have not been cleared yet, so old and new tables share
  // one pass.
  st.wkv = NULL;
  st.wv = NULL;
  size_t deadmem = luaC_separateudata(L);
  marktmu(&st);
  propagatemarks(&st);
  cleartablekeys(wkv);
  cleartablekeys(st.wk);
  cleartablevalues(st.wv);
  cleartablekeys(st.wkv);
  cleartablevalues(st.wkv);
  return deadmem;
}

void luaC_collectgarbage(lua_State* L) {
  size_t deadmem = mark(L);
  luaC_sweep(L, 0);
  // The threshold is set before finalisers run, so that their allocations are measured against the
  // new limit.
  checkSizes(L, deadmem);
  luaC_callGCTM(L);
}

// New objects start unmarked. No Lua code runs between marking and sweeping, so an object linked
// by a program cannot be caught halfway through a cycle.
void luaC_link(lua_State* L, GCObject* o, lu_byte tt) {
  o->gch.next = G(L)->rootgc;
  G(L)->rootgc = o;
  o->gch.marked = 0;
  o->gch.tt = tt;
}
