// Debug interface, run-time error messages and the code verifier.
#include "lua/ldebug.h"

#include "lua/lapi.h"

#include <cstdarg>
#include <cstring>

#include "lua/ldo.h"
#include "lua/lfunc.h"
#include "lua/lobject.h"
#include "lua/lopcodes.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/ltable.h"
#include "lua/ltm.h"
#include "lua/lvm.h"

// Reports on running calls, words run-time errors and verifies bytecode. lua_getstack turns a
// level into an index into the CallInfo array, kept in ar->i_ci, from which lua_getinfo,
// lua_getlocal and lua_setlocal find the frame, so it is good only while that call is active. One
// instruction walk, symbexec, serves both luaG_checkcode and getobjname, which uses it to learn
// how a register got its value. The luaG_ error functions build a message on the stack and pass it
// to luaG_errormsg, which runs a handler if one is set and leaves through luaD_throw, so they do
// not return.
static const char* getfuncname(CallInfo* ci, const char** name);

#define getluaproto(ci) (isLua(ci) ? ci_func(ci)->l.p : NULL)

// savedpc points past the instruction in progress, which is why luaD_precall raises it before a
// call hook: at code + 1, pcRel gives 0. C functions give -1.
static int currentpc(CallInfo* ci) {
  if (!isLua(ci) || ci->savedpc == NULL) return -1;
  return pcRel(ci->savedpc, ci_func(ci)->l.p);
}

static int currentline(CallInfo* ci) {
  int pc = currentpc(ci);
  if (pc < 0) return -1;
  return getline(ci_func(ci)->l.p, pc);
}

void luaG_inithooks(lua_State* L) { L->hookinit = 1; }

LUA_API int lua_sethook(lua_State* L, lua_Hook func, int mask, int count) {
  // A null hook and an empty mask both mean off; clearing both keeps the mask from selecting
  // events for a missing hook.
  if (func == NULL || mask == 0) {
    mask = 0;
    func = NULL;
  }
  L->hook = func;
  L->basehookcount = count;
  resethookcount(L);
  L->hookmask = cast_byte(mask);
  L->hookinit = 0;
  return 1;
}

LUA_API lua_Hook lua_gethook(lua_State* L) { return L->hook; }
LUA_API int lua_gethookmask(lua_State* L) { return L->hookmask; }
LUA_API int lua_gethookcount(lua_State* L) { return L->basehookcount; }

// Walks outwards from the innermost call. A Lua frame counts once, plus once for each tail call
// lost in it. With tailcalls = 2 in the running function, level 3 goes 3, 2, 0 and stops at the
// caller, while level 1 goes 1, 0, -2 and names a lost call, marked by i_ci = 0. That index is
// free because base_ci is not reported as a level.
LUA_API int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  int status;
  CallInfo* ci;
  for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
    level--;
    if (isLua(ci)) level -= ci->tailcalls;  // skip lost tail calls
  }
  if (level > 0 || ci == L->base_ci) {
    status = 0;
  } else if (level < 0) {  // a lost tail call
    status = 1;
    ar->i_ci = 0;
  } else {
    status = 1;
    ar->i_ci = cast(int, ci - L->base_ci);
  }
  return status;
}

LUA_API const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n) {
  CallInfo* ci = L->base_ci + ar->i_ci;
  Proto* fp = getluaproto(ci);
  const char* name = NULL;
  if (fp) {
    name = luaF_getlocalname(fp, n, currentpc(ci));
    // Pushed only when a name was found, so the caller pops once per non-null result.
    if (name) luaA_pushobject(L, ci->base + (n - 1));
  }
  return name;
}

LUA_API const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n) {
  CallInfo* ci = L->base_ci + ar->i_ci;
  Proto* fp = getluaproto(ci);
  // The value is popped even when no local gets set; its slot stays readable for the copy below.
  L->top--;  // pop new value
  const char* name = NULL;
  if (fp) {
    name = luaF_getlocalname(fp, n, currentpc(ci));
    if (!name || name[0] == '(')  // `(' starts private locals
      name = NULL;
    else
      setobjs2s(ci->base + (n - 1), L->top);
  }
  return name;
}

static void funcinfo(lua_Debug* ar, StkId func) {
  Closure* cl = clvalue(func);
  if (cl->c.isC) {
    ar->source = "=[C]";
    ar->linedefined = -1;
    ar->what = "C";
  } else {
    ar->source = cl->l.p->source ? getstr(cl->l.p->source) : "=?";
    ar->linedefined = cl->l.p->lineDefined;
    ar->what = (ar->linedefined == 0) ? "main" : "Lua";
  }
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

// Scans the hash part of the globals table, where string keys live. If the value has several
// names, the first one met wins.
static const char* travglobals(lua_State* L, const TObject* o) {
  Table* g = hvalue(gt(L));
  int i = sizenode(g);
  while (i--) {
    Node* n = gnode(g, i);
    if (luaO_rawequalObj(o, gval(n)) && ttisstring(gkey(n))) return getstr(tsvalue(gkey(n)));
  }
  return NULL;
}

static void info_tailcall(lua_State* L, lua_Debug* ar) {
  (void)L;
  ar->name = ar->namewhat = "";
  ar->what = "tail";
  ar->linedefined = ar->currentline = -1;
  ar->source = "=(tail call)";
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
  ar->nups = 0;
}

// An unknown option makes the result 0, but the letters after it are still handled. A null ci
// means the function was given as a value, so it has no current line and no calling instruction to
// name it.
static int getinfo(lua_State* L, const char* what, lua_Debug* ar, StkId f, CallInfo* ci) {
  int status = 1;
  for (; *what; what++) {
    switch (*what) {
      case 'S':
        funcinfo(ar, f);
        break;
      case 'l':
        ar->currentline = (ci) ? currentline(ci) : -1;
        break;
      case 'u':
        ar->nups = clvalue(f)->c.nupvalues;
        break;
      case 'n':
        ar->namewhat = (ci) ? getfuncname(ci, &ar->name) : NULL;
        if (ar->namewhat == NULL) {
          // try to find a global name
          if ((ar->name = travglobals(L, f)) != NULL)
            ar->namewhat = "global";
          else
            ar->namewhat = "";
        }
        break;
      case 'f':
        // Written above the top, which lua_getinfo raises only after the last option.
        setobj2s(L->top, f);
        break;
      default:
        status = 0;
    }
  }
  return status;
}

LUA_API int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  int status = 1;
  if (*what == '>') {
    StkId f = L->top - 1;
    if (!ttisfunction(f)) luaG_runerror(L, "value for `lua_getinfo' is not a function");
    status = getinfo(L, what + 1, ar, f, NULL);
    L->top--;
  } else if (ar->i_ci != 0) {
    CallInfo* ci = L->base_ci + ar->i_ci;
    status = getinfo(L, what, ar, ci->base - 1, ci);
  } else {
    info_tailcall(L, ar);
  }
  if (strchr(what, 'f')) incr_top(L);
  return status;
}

// Symbolic execution and code checking.

#define check(x) \
  if (!(x)) return 0;
#define checkjump(pt, pc) check(0 <= pc && pc < pt->sizecode)
// Like check, this returns 0 from the enclosing function. It expands to an if with its own
// semicolon, so it needs braces when an else follows.
#define checkreg(pt, reg) check((reg) < (pt)->maxstacksize)

static int precheck(const Proto* pt) {
  check(pt->sizecode > 0);
  check(pt->maxstacksize <= MAXSTACK);
  check(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0);
  // A vararg function needs one register more, for the `arg' table pushed by adjust_varargs.
  check(pt->numparams + pt->is_vararg <= pt->maxstacksize);
  check(pt->sizeupvalues == 0 || pt->sizeupvalues == pt->nups);
  check(GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN);
  return 1;
}

// An open call marks the end of its results only by the top, so the next instruction must be one
// that reads up to the top.
static int checkopenop(const Proto* pt, int pc) {
  if (pc + 1 >= pt->sizecode) return 0;
  Instruction i = pt->code[pc + 1];
  switch (GET_OPCODE(i)) {
    case OP_CALL:
    case OP_TAILCALL:
    case OP_RETURN:
      check(GETARG_B(i) == 0);
      return 1;
    case OP_SETLISTO:
      return 1;
    default:
      return 0;  // invalid instruction after an open call
  }
}

// An instruction that takes its operands up to the top must come right after an open call.
static int followsopencall(const Proto* pt, int pc) {
  if (pc == 0) return 0;
  Instruction i = pt->code[pc - 1];
  OpCode op = GET_OPCODE(i);
  return (op == OP_CALL || op == OP_TAILCALL) && GETARG_C(i) == 0;
}

// Operands from MAXSTACK up are constants: MAXSTACK + 3 is constant 3 and needs sizek > 3. Values
// from maxstacksize to MAXSTACK - 1 are neither register nor constant and fail.
static int checkRK(const Proto* pt, int r) {
  return (r < pt->maxstacksize || (r >= MAXSTACK && r - MAXSTACK < pt->sizek));
}

// Walks the code up to lastpc. With reg = NO_REG it verifies everything (result 0 on failure);
// otherwise it returns the last instruction before lastpc that changed register reg.
static int symbexec(const Proto* pt, int lastpc, int reg, Instruction* result) {
  int last = pt->sizecode - 1;  // the final return: a neutral instruction
  check(precheck(pt));
  for (int pc = 0; pc < lastpc; pc++) {
    const Instruction i = pt->code[pc];
    OpCode op = GET_OPCODE(i);
    int a = GETARG_A(i);
    int b = 0;
    int c = 0;
    if (cast(int, op) >= NUM_OPCODES) continue;  // ignored by the machine
    checkreg(pt, a);
    switch (getOpMode(op)) {
      case iABC:
        b = GETARG_B(i);
        c = GETARG_C(i);
        if (testOpMode(op, OpModeBreg)) {
          checkreg(pt, b);
        } else if (testOpMode(op, OpModeBrk)) {
          check(checkRK(pt, b));
        }
        if (testOpMode(op, OpModeCrk)) check(checkRK(pt, c));
        break;
      case iABx:
        b = GETARG_Bx(i);
        if (testOpMode(op, OpModeK)) check(b < pt->sizek);
        break;
      case iAsBx:
        b = GETARG_sBx(i);
        break;
    }
    if (testOpMode(op, OpModesetA)) {
      if (a == reg) last = pc;
    }
    if (testOpMode(op, OpModeT)) {
      // A test may skip the jump that follows it, so pc + 2 must exist as well.
      check(pc + 2 < pt->sizecode);  // check skip
      check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
    }
    switch (op) {
      case OP_LOADK:
        check(b < pt->sizek);
        break;
      case OP_LOADBOOL:
        check(c == 0 || pc + 2 < pt->sizecode);
        break;
      case OP_LOADNIL:
        if (a <= reg && reg <= b) last = pc;
        break;
      case OP_GETUPVAL:
      case OP_SETUPVAL:
        check(b < pt->nups);
        break;
      case OP_GETGLOBAL:
      case OP_SETGLOBAL:
        check(ttisstring(&pt->k[b]));
        break;
      case OP_SELF:
        checkreg(pt, a + 1);
        if (reg == a + 1) last = pc;
        break;
      case OP_CONCAT:
        // The first condition rules out a constant as the end of the range, the second asks for at
        // least two operands.
        check(c < MAXSTACK && b < c);
        break;
      case OP_TFORLOOP:
        checkreg(pt, a + c + 5);
        if (reg >= a) last = pc;
        // fall through
      case OP_FORLOOP:
        checkreg(pt, a + 2);
        // fall through
      case OP_JMP:
      case OP_TFORPREP: {
        if (op == OP_TFORLOOP) b = 0;
        if (op == OP_TFORPREP) checkreg(pt, a + 1);
        int dest = pc + 1 + b;
        check(0 <= dest && dest < pt->sizecode);
        // A search follows forward jumps up to lastpc, so skipped code does not count as setting
        // reg. At pc 4 with b = 3 the target is 8: pc becomes 7 and the loop step makes it 8.
        // Verification has to see the skipped code too, so it never jumps.
        if (reg != NO_REG && pc < dest && dest <= lastpc) pc += b;
        break;
      }
      case OP_CALL:
      case OP_TAILCALL:
        // B is the argument count plus one: b = 3 means the function in a and arguments up to a +
        // 2. C is the result count plus one, so 0 becomes LUA_MULTRET below.
        if (b != 0) {
          checkreg(pt, a + b - 1);
        } else {
          check(followsopencall(pt, pc));
        }
        c--;
        if (c == LUA_MULTRET) {
          check(checkopenop(pt, pc));
        } else if (c != 0) {
          checkreg(pt, a + c - 1);
        }
        // The call may overwrite registers from a up, so an earlier source for them no longer
        // holds.
        if (reg >= a) last = pc;
        break;
      case OP_RETURN:
        if (b == 0) check(followsopencall(pt, pc));
        b--;
        if (b > 0) checkreg(pt, a + b - 1);
        break;
      case OP_SETLIST:
        // The low bits of b are the zero-based place of the last element in this batch, stored
        // from a + 1 on. The mask relies on LFIELDS_PER_FLUSH being a power of two.
        checkreg(pt, a + (b & (LFIELDS_PER_FLUSH - 1)) + 1);
        break;
      case OP_CLOSURE: {
        check(b < pt->sizep);
        check(pt->p[b] != NULL);
        // One instruction per upvalue follows, telling where the new closure gets it.
        int nup = pt->p[b]->nups;
        check(pc + nup < pt->sizecode);
        for (; nup > 0; nup--) {
          OpCode op1 = GET_OPCODE(pt->code[pc + nup]);
          check(op1 == OP_GETUPVAL || op1 == OP_MOVE);
        }
        break;
      }
      default:
        break;
    }
  }
  *result = pt->code[last];
  return 1;
}

// Returns 1 if the code passes. Nested prototypes are not walked, so they need calls of their own.
int luaG_checkcode(const Proto* pt) {
  Instruction r;
  return symbexec(pt, pt->sizecode, NO_REG, &r);
}

// A register operand turns negative here and gives `?', so a field indexed by a variable stays
// unnamed.
static const char* kname(Proto* p, int c) {
  c = c - MAXSTACK;
  if (c >= 0 && c < p->sizek && ttisstring(&p->k[c])) return svalue(&p->k[c]);
  return "?";
}

// Tries an active local first, then the instruction that last loaded the register before pc. If
// none did, symbexec hands back the final return, which matches no case and gives null. Locals
// count from 1 and registers from 0, hence stackpos + 1.
static const char* getobjname(CallInfo* ci, int stackpos, const char** name) {
  if (!isLua(ci)) return NULL;
  Proto* p = ci_func(ci)->l.p;
  int pc = currentpc(ci);
  if (pc < 0) return NULL;
  *name = luaF_getlocalname(p, stackpos + 1, pc);
  if (*name) return "local";
  Instruction i;
  if (!symbexec(p, pc, stackpos, &i)) return NULL;
  switch (GET_OPCODE(i)) {
    case OP_GETGLOBAL: {
      int g = GETARG_Bx(i);
      if (g < p->sizek && ttisstring(&p->k[g])) {
        *name = svalue(&p->k[g]);
        return "global";
      }
      break;
    }
    case OP_MOVE: {
      int a = GETARG_A(i);
      int b = GETARG_B(i);
      // A copy takes its source's name. Following only moves from lower registers makes the
      // recursion end.
      if (b < a) return getobjname(ci, b, name);
      break;
    }
    case OP_GETTABLE:
      *name = kname(p, GETARG_C(i));
      return "field";
    case OP_SELF:
      *name = kname(p, GETARG_C(i));
      return "method";
    default:
      break;
  }
  return NULL;
}

// The name comes from the calling instruction, so the caller must be a Lua function whose frame
// still exists; a tail call has replaced it. ci must lie above base_ci, since ci - 1 is read.
static const char* getfuncname(CallInfo* ci, const char** name) {
  if ((isLua(ci) && ci->tailcalls > 0) || !isLua(ci - 1)) return NULL;
  ci--;  // calling function
  int pc = currentpc(ci);
  if (pc < 0) return NULL;
  Instruction i = ci_func(ci)->l.p->code[pc];
  if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL) return getobjname(ci, GETARG_A(i), name);
  return NULL;
}

static int isinstack(CallInfo* ci, const TObject* o) {
  return ci->base <= o && o < ci->top;
}

// Only a value in the current frame has a register to trace; others are reported by type alone.
void luaG_typeerror(lua_State* L, const TObject* o, const char* op) {
  const char* name = NULL;
  const char* t = luaT_typenames[ttype(o)];
  const char* kind = (isinstack(L->ci, o)) ? getobjname(L->ci, cast(int, o - L->base), &name) : NULL;
  if (kind)
    luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, t);
  else
    luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State* L, StkId p1, StkId p2) {
  if (ttisstring(p1)) p1 = p2;
  luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2) {
  TObject temp;
  // Strings that convert count as numbers: for "10" + {} the table is blamed, for {} + nil the
  // first operand.
  if (luaV_tonumber(p1, &temp) == NULL) p2 = p1;  // first operand is wrong
  luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2) {
  const char* t1 = luaT_typenames[ttype(p1)];
  const char* t2 = luaT_typenames[ttype(p2)];
  if (t1[2] == t2[2])
    luaG_runerror(L, "attempt to compare two %s values", t1);
  else
    luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

// Pushes a second, prefixed message, so the one to raise is on top either way. Errors in C
// functions get no position.
static void addinfo(lua_State* L, const char* msg) {
  CallInfo* ci = L->ci;
  if (isLua(ci)) {
    char buff[LUA_IDSIZE];
    int line = currentline(ci);
    Proto* p = getluaproto(ci);
    luaO_chunkid(buff, p->source ? getstr(p->source) : "?", LUA_IDSIZE);
    luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
  }
}

void luaG_errormsg(lua_State* L) {
  // errfunc is a stack offset, which survives reallocation; 0 means none. The handler goes below
  // the message and its single result replaces both. It stays set during the call, so an error
  // inside it calls it again until luaD_call gives up with LUA_ERRERR.
  if (L->errfunc != 0) {  // an error handling function?
    StkId errfunc = restorestack(L, L->errfunc);
    if (!ttisfunction(errfunc)) luaD_throw(L, LUA_ERRERR);
    setobjs2s(L->top, L->top - 1);  // move argument
    setobjs2s(L->top - 1, errfunc);  // push function
    incr_top(L);
    luaD_call(L, L->top - 2, 1);
  }
  luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  addinfo(L, luaO_pushvfstring(L, fmt, argp));
  va_end(argp);
  luaG_errormsg(L);
}
