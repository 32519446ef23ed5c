// Prototypes, closures and upvalues.
#include "lua/lfunc.h"

#include "lua/lgc.h"
#include "lua/lmem.h"
#include "lua/lstate.h"

Closure* luaF_newCclosure(lua_State* L, int nelems) {
  Closure* c = cast(Closure*, luaM_malloc(L, sizeCclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->c.isC = 1;
  c->c.nupvalues = cast_byte(nelems);
  c->c.plain = 0;
  c->c.gclist = NULL;
  return c;
}

Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* e) {
  Closure* c = cast(Closure*, luaM_malloc(L, sizeLclosure(nelems)));
  luaC_link(L, valtogco(c), LUA_TFUNCTION);
  c->l.isC = 0;
  c->l.g = *e;
  c->l.nupvalues = cast_byte(nelems);
  c->l.plain = 0;
  c->l.gclist = NULL;
  c->l.p = NULL;
  for (int i = 0; i < nelems; i++) c->l.upvals[i] = NULL;
  return c;
}

// The open upvalue for stack slot level, created when absent (the list is sorted by level, top first).
UpVal* luaF_findupval(lua_State* L, StkId level) {
  GCObject** pp = &L->openupval;
  UpVal* p;
  while (*pp != NULL && (p = ngcotouv(*pp))->v >= level) {
    if (p->v == level) return p;
    pp = &p->next;
  }
  UpVal* v = luaM_new(L, UpVal);
  v->tt = LUA_TUPVAL;
  v->marked = 1;  // open upvalues are never collected while open
  v->v = level;
  setnilvalue(&v->value);
  v->next = *pp;
  *pp = valtogco(v);
  return v;
}

void luaF_close(lua_State* L, StkId level) {
  UpVal* p;
  while (L->openupval != NULL && (p = ngcotouv(L->openupval))->v >= level) {
    setobj(&p->value, p->v);
    p->v = &p->value;
    L->openupval = p->next;
    luaC_link(L, valtogco(p), LUA_TUPVAL);
  }
}

Proto* luaF_newproto(lua_State* L) {
  Proto* f = luaM_new(L, Proto);
  luaC_link(L, valtogco(f), LUA_TPROTO);
  f->k = NULL;
  f->sizek = 0;
  f->p = NULL;
  f->sizep = 0;
  f->code = NULL;
  f->sizecode = 0;
  f->sizelineinfo = 0;
  f->sizeupvalues = 0;
  f->nups = 0;
  f->upvalues = NULL;
  f->numparams = 0;
  f->is_vararg = 0;
  f->maxstacksize = 0;
  f->lineinfo = NULL;
  f->sizelocvars = 0;
  f->locvars = NULL;
  f->lineDefined = 0;
  f->source = NULL;
  f->gclist = NULL;
  return f;
}

void luaF_freeproto(lua_State* L, Proto* f) {
  luaM_freearray(L, f->code, f->sizecode, Instruction);
  luaM_freearray(L, f->p, f->sizep, Proto*);
  luaM_freearray(L, f->k, f->sizek, TObject);
  luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
  luaM_freearray(L, f->locvars, f->sizelocvars, struct LocVar);
  luaM_freearray(L, f->upvalues, f->sizeupvalues, TString*);
  luaM_freelem(L, f);
}

void luaF_freeclosure(lua_State* L, Closure* c) {
  int size = (c->c.isC) ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
  luaM_free(L, c, size);
}

// Name of the local_number-th active local variable at pc, or NULL.
const char* luaF_getlocalname(const Proto* f, int local_number, int pc) {
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {
      local_number--;
      if (local_number == 0) return getstr(f->locvars[i].varname);
    }
  }
  return NULL;
}
