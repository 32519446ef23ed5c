// Code generator: emits instructions, manages registers, constants and jump lists.
#include "lua/lcode.h"

#include <cstdlib>

#include "lua/ldebug.h"
#include "lua/ldo.h"
#include "lua/llex.h"
#include "lua/lmem.h"
#include "lua/lobject.h"
#include "lua/lopcodes.h"
#include "lua/lparser.h"
#include "lua/ltable.h"

// Turns expression descriptors into instructions appended to the function's code, putting off the
// choice of a result register where it can. luaK_dischargevars turns a variable into VRELOCABLE
// (an emitted instruction whose A field is still open) or VNONRELOC (a value in a fixed register),
// while a comparison becomes a VJMP. Unresolved jumps form lists linked through their own offset
// fields; e->t and e->f hold the exits for a true and a false value. Temporary registers form a
// stack topped by fs->freereg, so they must be freed in the reverse order of their reservation.
#define hasjumps(e) ((e)->t != (e)->f)

// Sets n registers starting at from to nil, widening a preceding OP_LOADNIL when the ranges touch
// or overlap. After a load of 2..3, a request for from 4 and n 2 passes 4 <= 3 + 1 and moves B to
// 5, with no new instruction. With a jump target here, a jump would bypass the widened
// instruction, so a separate one is emitted.
void luaK_nil(FuncState* fs, int from, int n) {
  Instruction* previous;
  if (fs->pc > fs->lasttarget &&  // no jumps to the current position?
      GET_OPCODE(*(previous = &fs->f->code[fs->pc - 1])) == OP_LOADNIL) {
    int pfrom = GETARG_A(*previous);
    int pto = GETARG_B(*previous);
    if (pfrom <= from && from <= pto + 1) {  // can both be joined?
      if (from + n - 1 > pto) SETARG_B(*previous, from + n - 1);
      return;
    }
  }
  luaK_codeABC(fs, OP_LOADNIL, from, from + n - 1, 0);
}

// Jumps waiting for this pc would only land on the new jump. Clearing jpc before emitting keeps
// dischargejpc from fixing them here; they join the new jump's list instead and later go straight
// to its final target.
int luaK_jump(FuncState* fs) {
  int jpc = fs->jpc;  // jumps to here are kept on hold
  fs->jpc = NO_JUMP;
  int j = luaK_codeAsBx(fs, OP_JMP, 0, NO_JUMP);
  luaK_concat(fs, &j, jpc);
  return j;
}

// The test sits directly before its jump, the layout getjumpcontrol depends on.
static int condjump(FuncState* fs, OpCode op, int A, int B, int C) {
  luaK_codeABC(fs, op, A, B, C);
  return luaK_jump(fs);
}

static void fixjump(FuncState* fs, int pc, int dest) {
  Instruction* jmp = &fs->f->code[pc];
  // Offsets count from the instruction after the jump: a jump at 10 to 15 stores 4.
  int offset = dest - (pc + 1);
  lua_assert(dest != NO_JUMP);
  if (std::abs(offset) > MAXARG_sBx) luaX_syntaxerror(fs->ls, "control structure too long");
  SETARG_sBx(*jmp, offset);
}

// Marks the current pc as a jump target (so that instructions there are not merged).
int luaK_getlabel(FuncState* fs) {
  fs->lasttarget = fs->pc;
  return fs->pc;
}

// Until it is fixed, a jump's offset field holds the distance to the next jump in its list.
static int getjump(FuncState* fs, int pc) {
  int offset = GETARG_sBx(fs->f->code[pc]);
  if (offset == NO_JUMP) return NO_JUMP;  // a jump to itself ends the list
  return (pc + 1) + offset;
}

// Returns the test that governs the jump at pc, or the jump itself when it is unconditional.
static Instruction* getjumpcontrol(FuncState* fs, int pc) {
  Instruction* pi = &fs->f->code[pc];
  if (pc >= 1 && testOpMode(GET_OPCODE(*(pi - 1)), OpModeT)) return pi - 1;
  return pi;
}

// Whether the list holds a jump that does not produce a value (or produces an inverted one).
static int need_value(FuncState* fs, int list, int cond) {
  for (; list != NO_JUMP; list = getjump(fs, list)) {
    Instruction i = *getjumpcontrol(fs, list);
    // Only an OP_TEST with the matching C can hand its tested value on as the result. Comparisons
    // and plain jumps leave no value behind, so exp2reg must load a boolean for them.
    if (GET_OPCODE(i) != OP_TEST || GETARG_C(i) != cond) return 1;
  }
  return 0;
}

static void patchtestreg(Instruction* i, int reg) {
  // With no destination wanted, A is set to the tested register itself, so the copy made by
  // OP_TEST changes nothing.
  if (reg == NO_REG) reg = GETARG_B(*i);
  SETARG_A(*i, reg);
}

// Resolves a whole list, choosing by the kind of jump: tests with C set go to ttarget and copy
// into treg, tests with C zero go to ftarget and copy into freg, and jumps without a test go to
// dtarget.
static void patchlistaux(FuncState* fs, int list, int ttarget, int treg, int ftarget, int freg,
                         int dtarget) {
  while (list != NO_JUMP) {
    // The link must be read first, because fixjump overwrites the field that holds it.
    int next = getjump(fs, list);
    Instruction* i = getjumpcontrol(fs, list);
    if (GET_OPCODE(*i) != OP_TEST) {
      fixjump(fs, list, dtarget);
    } else if (GETARG_C(*i)) {
      patchtestreg(i, treg);
      fixjump(fs, list, ttarget);
    } else {
      patchtestreg(i, freg);
      fixjump(fs, list, ftarget);
    }
    list = next;
  }
}

static void dischargejpc(FuncState* fs) {
  patchlistaux(fs, fs->jpc, fs->pc, NO_REG, fs->pc, NO_REG, fs->pc);
  fs->jpc = NO_JUMP;
}

void luaK_patchlist(FuncState* fs, int list, int target) {
  // No instruction exists at pc yet, so such jumps are put on hold in jpc; an earlier target can
  // be fixed at once.
  if (target == fs->pc) {
    luaK_patchtohere(fs, list);
  } else {
    lua_assert(target < fs->pc);
    patchlistaux(fs, list, target, NO_REG, target, NO_REG, target);
  }
}

void luaK_patchtohere(FuncState* fs, int list) {
  luaK_getlabel(fs);
  luaK_concat(fs, &fs->jpc, list);
}

// Appends list l2 to the tail of *l1. An empty *l1 simply becomes l2, and an empty l2 changes
// nothing.
void luaK_concat(FuncState* fs, int* l1, int l2) {
  if (l2 == NO_JUMP) return;
  if (*l1 == NO_JUMP) {
    *l1 = l2;
    return;
  }
  int list = *l1;
  int next;
  while ((next = getjump(fs, list)) != NO_JUMP) list = next;  // last element
  fixjump(fs, list, l2);
}

void luaK_checkstack(FuncState* fs, int n) {
  int newstack = fs->freereg + n;
  // maxstacksize is the high-water mark of registers and never falls; the limit is checked before
  // the value is narrowed to a byte.
  if (newstack > fs->f->maxstacksize) {
    if (newstack >= MAXSTACK) luaX_syntaxerror(fs->ls, "function or expression too complex");
    fs->f->maxstacksize = cast_byte(newstack);
  }
}

void luaK_reserveregs(FuncState* fs, int n) {
  luaK_checkstack(fs, n);
  fs->freereg += n;
}

static void freereg(FuncState* fs, int reg) {
  // Registers of active locals and operands that stand for constants (MAXSTACK and up) are not
  // temporaries and are left alone. Anything else must be the topmost register, as the assert
  // checks.
  if (reg >= fs->nactvar && reg < MAXSTACK) {
    fs->freereg--;
    lua_assert(reg == fs->freereg);
  }
}

static void freeexp(FuncState* fs, expdesc* e) {
  if (e->k == VNONRELOC) freereg(fs, e->info);
}

// Index of constant v under key k in the function's constant table (added when absent).
static int addk(FuncState* fs, TObject* k, TObject* v) {
  // fs->h maps a constant's key to its index in f->k, so equal constants share one entry.
  const TObject* idx = luaH_get(fs->h, k);
  if (ttisnumber(idx)) return cast_int(nvalue(idx));
  Proto* f = fs->f;
  int oldsize = f->sizek;
  luaM_growvector(fs->L, f->k, fs->nk, f->sizek, TObject, MAXARG_Bx, "constant table overflow");
  // Slots beyond nk stay nil until used, so a walk over the full array size finds no uninitialised
  // objects.
  for (int i = oldsize; i < f->sizek; i++) setnilvalue(&f->k[i]);
  setobj2n(&f->k[fs->nk], v);
  TObject* slot = luaH_set(fs->L, fs->h, k);
  setnvalue(slot, cast_num(fs->nk));
  return fs->nk++;
}

int luaK_stringK(FuncState* fs, TString* s) {
  TObject o;
  setsvalue(&o, s);
  return addk(fs, &o, &o);
}

int luaK_wstringK(FuncState* fs, TString* w) {
  TObject o;
  setwsvalue(&o, w);
  return addk(fs, &o, &o);
}

int luaK_numberK(FuncState* fs, lua_Number r) {
  TObject o;
  setnvalue(&o, r);
  return addk(fs, &o, &o);
}

static int nil_constant(FuncState* fs) {
  TObject k, v;
  setnilvalue(&v);
  sethvalue(&k, fs->h);  // nil cannot be a key: the table itself stands for it
  return addk(fs, &k, &v);
}

void luaK_setcallreturns(FuncState* fs, expdesc* e, int nresults) {
  if (e->k == VCALL) {  // an open function call?
    // The C field holds the result count plus one: one result stores 2, and a count of -1, meaning
    // all results, stores 0.
    SETARG_C(getcode(fs, e), nresults + 1);
    if (nresults == 1) {  // a `regular' expression
      e->k = VNONRELOC;
      // The result replaces the called function in its register, so the value's place is fixed.
      e->info = GETARG_A(getcode(fs, e));
    }
  }
}

// Turns a variable or open call into a value. A local already sits in its register and needs no
// code; the other reads are emitted with A as 0, to be filled in by discharge2reg.
void luaK_dischargevars(FuncState* fs, expdesc* e) {
  switch (e->k) {
    case VLOCAL:
      e->k = VNONRELOC;
      break;
    case VUPVAL:
      e->info = luaK_codeABC(fs, OP_GETUPVAL, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    case VGLOBAL:
      e->info = luaK_codeABx(fs, OP_GETGLOBAL, 0, e->info);
      e->k = VRELOCABLE;
      break;
    case VINDEXED:
      // The key's register was reserved after the table's, so it must be freed first.
      freereg(fs, e->aux);
      freereg(fs, e->info);
      e->info = luaK_codeABC(fs, OP_GETTABLE, 0, e->info, e->aux);
      e->k = VRELOCABLE;
      break;
    case VCALL:
      luaK_setcallreturns(fs, e, 1);
      break;
    default:
      break;  // there is one value available (somewhere)
  }
}

static int code_label(FuncState* fs, int A, int b, int jump) {
  luaK_getlabel(fs);  // these instructions may be jump targets
  return luaK_codeABC(fs, OP_LOADBOOL, A, b, jump);
}

static void discharge2reg(FuncState* fs, expdesc* e, int reg) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
      luaK_nil(fs, reg, 1);
      break;
    case VFALSE:
    case VTRUE:
      luaK_codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0);
      break;
    case VK:
      luaK_codeABx(fs, OP_LOADK, reg, e->info);
      break;
    case VRELOCABLE: {
      // The instruction is already emitted; patching its A field sends the result to reg without
      // an extra OP_MOVE.
      Instruction* pc = &getcode(fs, e);
      SETARG_A(*pc, reg);
      break;
    }
    case VNONRELOC:
      if (reg != e->info) luaK_codeABC(fs, OP_MOVE, reg, e->info, 0);
      break;
    default:
      lua_assert(e->k == VVOID || e->k == VJMP);
      return;  // nothing to do
  }
  e->info = reg;
  e->k = VNONRELOC;
}

static void discharge2anyreg(FuncState* fs, expdesc* e) {
  if (e->k != VNONRELOC) {
    luaK_reserveregs(fs, 1);
    discharge2reg(fs, e, fs->freereg - 1);
  }
}

// Brings the value and its pending jumps together in reg. For x and y with both in locals, the
// test on x has C 0, so need_value finds nothing to load: y is moved to reg, and the test is
// patched to copy x there and jump past the move.
static void exp2reg(FuncState* fs, expdesc* e, int reg) {
  discharge2reg(fs, e, reg);
  if (e->k == VJMP) luaK_concat(fs, &e->t, e->info);  // this jump joins the `t' list
  if (hasjumps(e)) {
    int p_f = NO_JUMP;  // position of an eventual LOAD false
    int p_t = NO_JUMP;  // position of an eventual LOAD true
    if (need_value(fs, e->t, 1) || need_value(fs, e->f, 0)) {
      int fj = NO_JUMP;  // first jump (over the LOAD instructions)
      // A value already in reg must skip the two loads that follow.
      if (e->k != VJMP) fj = luaK_jump(fs);
      // The 1 makes this load skip the next instruction, so the false path does not go on to load
      // true.
      p_f = code_label(fs, reg, 0, 1);
      p_t = code_label(fs, reg, 1, 0);
      luaK_patchtohere(fs, fj);
    }
    int final = luaK_getlabel(fs);  // position after the whole expression
    // Tests in the false list with C 0 carry the value themselves and go to the end; the others go
    // to the load of false. The next call mirrors this for the true list.
    patchlistaux(fs, e->f, p_f, NO_REG, final, reg, p_f);
    patchlistaux(fs, e->t, final, reg, p_t, NO_REG, p_t);
  }
  e->f = e->t = NO_JUMP;
  e->info = reg;
  e->k = VNONRELOC;
}

void luaK_exp2nextreg(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  // Freeing before reserving lets the result take over the register of its own temporary.
  freeexp(fs, e);
  luaK_reserveregs(fs, 1);
  exp2reg(fs, e, fs->freereg - 1);
}

int luaK_exp2anyreg(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  if (e->k == VNONRELOC) {
    if (!hasjumps(e)) return e->info;  // already in a register
    // Settling the jumps writes to the register, which would change a local's value; a temporary
    // can be reused in place.
    if (e->info >= fs->nactvar) {      // the register is not a local?
      exp2reg(fs, e, e->info);
      return e->info;
    }
  }
  luaK_exp2nextreg(fs, e);
  return e->info;
}

// Leaves a constant or relocatable value as it is where possible; pending jumps force it into a
// register, since they need one place to meet.
void luaK_exp2val(FuncState* fs, expdesc* e) {
  if (hasjumps(e))
    luaK_exp2anyreg(fs, e);
  else
    luaK_dischargevars(fs, e);
}

// Returns an operand that names a register when below MAXSTACK, or a constant otherwise: constant
// 3 becomes MAXSTACK + 3. Constants with an index too large for the field are loaded into a
// register.
int luaK_exp2RK(FuncState* fs, expdesc* e) {
  luaK_exp2val(fs, e);
  switch (e->k) {
    case VNIL:
      if (fs->nk + MAXSTACK <= MAXARG_C) {  // the constant fits in an operand?
        e->info = nil_constant(fs);
        e->k = VK;
        return e->info + MAXSTACK;
      }
      break;
    case VK:
      if (e->info + MAXSTACK <= MAXARG_C) return e->info + MAXSTACK;
      break;
    default:
      break;
  }
  return luaK_exp2anyreg(fs, e);  // not a constant in range: use a register
}

void luaK_storevar(FuncState* fs, expdesc* var, expdesc* exp) {
  switch (var->k) {
    case VLOCAL:
      // The expression is evaluated directly into the local's register, so its own temporary is
      // released first.
      freeexp(fs, exp);
      exp2reg(fs, exp, var->info);
      return;
    case VUPVAL: {
      int e = luaK_exp2anyreg(fs, exp);
      luaK_codeABC(fs, OP_SETUPVAL, e, var->info, 0);
      break;
    }
    case VGLOBAL: {
      int e = luaK_exp2anyreg(fs, exp);
      luaK_codeABx(fs, OP_SETGLOBAL, e, var->info);
      break;
    }
    case VINDEXED: {
      int e = luaK_exp2RK(fs, exp);
      luaK_codeABC(fs, OP_SETTABLE, var->info, var->aux, e);
      break;
    }
    default:
      lua_assert(0);  // not a variable
      break;
  }
  freeexp(fs, exp);
}

void luaK_self(FuncState* fs, expdesc* e, expdesc* key) {
  luaK_exp2anyreg(fs, e);
  // Releasing the object's register first lets func reuse it. OP_SELF fills two adjacent
  // registers: the method in func and the object in func + 1, ready as the first argument.
  freeexp(fs, e);
  int func = fs->freereg;
  luaK_reserveregs(fs, 2);
  luaK_codeABC(fs, OP_SELF, func, e->info, luaK_exp2RK(fs, key));
  freeexp(fs, key);
  e->info = func;
  e->k = VNONRELOC;
}

static void invertjump(FuncState* fs, expdesc* e) {
  Instruction* pc = getjumpcontrol(fs, e->info);
  lua_assert(testOpMode(GET_OPCODE(*pc), OpModeT) && GET_OPCODE(*pc) != OP_TEST);
  // A comparison keeps its expected outcome in A, so flipping it reverses the jump. In OP_TEST, A
  // is a register, which is why the assert excludes it.
  SETARG_A(*pc, !(GETARG_A(*pc)));
}

static int jumponcond(FuncState* fs, expdesc* e, int cond) {
  if (e->k == VRELOCABLE) {
    Instruction ie = getcode(fs, e);
    if (GET_OPCODE(ie) == OP_NOT) {
      fs->pc--;  // drop the OP_NOT and test its operand the other way
      return condjump(fs, OP_TEST, NO_REG, GETARG_B(ie), !cond);
    }
  }
  discharge2anyreg(fs, e);
  freeexp(fs, e);
  // The jump is taken when the truth of the value equals cond. A stays NO_REG until patchtestreg
  // learns whether the value is needed.
  return condjump(fs, OP_TEST, NO_REG, e->info, cond);
}

// Emits code that falls through when e is true and jumps when it is false; the jump joins e->f. A
// comparison jumps on true, so it is inverted first.
void luaK_goiftrue(FuncState* fs, expdesc* e) {
  int pc;  // pc of the last jump
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VK:
    case VTRUE:
      pc = NO_JUMP;  // always true
      break;
    case VFALSE:
      pc = luaK_jump(fs);  // always jump
      break;
    case VJMP:
      invertjump(fs, e);
      pc = e->info;
      break;
    default:
      pc = jumponcond(fs, e, 0);
      break;
  }
  luaK_concat(fs, &e->f, pc);
}

// The mirror of luaK_goiftrue: true values jump through e->t, so a comparison's jump already has
// the right sense.
void luaK_goiffalse(FuncState* fs, expdesc* e) {
  int pc;
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      pc = NO_JUMP;  // always false
      break;
    case VTRUE:
      pc = luaK_jump(fs);
      break;
    case VJMP:
      pc = e->info;
      break;
    default:
      pc = jumponcond(fs, e, 1);
      break;
  }
  luaK_concat(fs, &e->t, pc);
}

static void codenot(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE:
      e->k = VTRUE;
      break;
    case VK:
    case VTRUE:
      e->k = VFALSE;
      break;
    case VJMP:
      invertjump(fs, e);
      break;
    case VRELOCABLE:
    case VNONRELOC:
      discharge2anyreg(fs, e);
      freeexp(fs, e);
      e->info = luaK_codeABC(fs, OP_NOT, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    default:
      lua_assert(0);
      break;
  }
  // After the swap a test's C no longer matches what need_value expects of its list, so exp2reg
  // loads real booleans instead of copying the operand.
  int temp = e->f;  // the true and false lists change places
  e->f = e->t;
  e->t = temp;
}

void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k) {
  // Only the key is settled here; t->info must already name the table's register, as
  // luaK_dischargevars uses it as one.
  t->aux = luaK_exp2RK(fs, k);
  t->k = VINDEXED;
}

void luaK_prefix(FuncState* fs, UnOpr op, expdesc* e) {
  if (op == OPR_MINUS) {
    luaK_exp2val(fs, e);
    if (e->k == VK && ttisnumber(&fs->f->k[e->info])) {
      // The negated number gets its own constant, since the original entry may be shared with
      // other uses.
      e->info = luaK_numberK(fs, -nvalue(&fs->f->k[e->info]));  // folded
    } else {
      luaK_exp2anyreg(fs, e);
      freeexp(fs, e);
      e->info = luaK_codeABC(fs, OP_UNM, 0, e->info, 0);
      e->k = VRELOCABLE;
    }
  } else {
    codenot(fs, e);
  }
}

// Runs after the left operand is parsed and before the right one, so the left value must be
// settled before the right operand's code follows it.
void luaK_infix(FuncState* fs, BinOpr op, expdesc* v) {
  switch (op) {
    case OPR_AND:
      luaK_goiftrue(fs, v);
      // True exits of the left operand continue at the right operand; its false exits stay pending
      // in v->f until the whole expression is finished.
      luaK_patchtohere(fs, v->t);
      v->t = NO_JUMP;
      break;
    case OPR_OR:
      luaK_goiffalse(fs, v);
      luaK_patchtohere(fs, v->f);
      v->f = NO_JUMP;
      break;
    case OPR_CONCAT:
      luaK_exp2nextreg(fs, v);  // operands of a concatenation go on the stack
      break;
    default:
      luaK_exp2RK(fs, v);
      break;
  }
}

static void codebinop(FuncState* fs, expdesc* res, BinOpr op, int o1, int o2) {
  if (op <= OPR_POW) {  // arithmetic or bitwise
    // Relies on the arithmetic operators standing in the same order in BinOpr and OpCode.
    OpCode opc = cast(OpCode, (op - OPR_ADD) + OP_ADD);
    res->info = luaK_codeABC(fs, opc, 0, o1, o2);
    res->k = VRELOCABLE;
  } else {  // comparison
    // Indexed from OPR_NE. Inequality is OP_EQ with the expected outcome 0, and a > b is coded as
    // b < a with OP_LT.
    static const OpCode ops[] = {OP_EQ, OP_EQ, OP_LT, OP_LE, OP_LT, OP_LE};
    int cond = 1;
    if (op >= OPR_GT) {  // `>' and `>=' exchange their operands
      int temp = o1;
      o1 = o2;
      o2 = temp;
    } else if (op == OPR_NE) {
      cond = 0;
    }
    res->info = condjump(fs, ops[op - OPR_NE], cond, o1, o2);
    res->k = VJMP;
  }
}

void luaK_posfix(FuncState* fs, BinOpr op, expdesc* e1, expdesc* e2) {
  switch (op) {
    case OPR_AND:
      lua_assert(e1->t == NO_JUMP);
      luaK_dischargevars(fs, e2);
      // Either operand being false ends the expression, so both false lists merge; e1 then takes
      // over the value and true list of e2.
      luaK_concat(fs, &e1->f, e2->f);
      e1->k = e2->k;
      e1->info = e2->info;
      e1->aux = e2->aux;
      e1->t = e2->t;
      break;
    case OPR_OR:
      lua_assert(e1->f == NO_JUMP);
      luaK_dischargevars(fs, e2);
      luaK_concat(fs, &e1->t, e2->t);
      e1->k = e2->k;
      e1->info = e2->info;
      e1->aux = e2->aux;
      e1->f = e2->f;
      break;
    case OPR_CONCAT:
      luaK_exp2val(fs, e2);
      // In a .. b .. c the right part is coded first, say over registers 1 to 2. Lowering its B to
      // 0 makes one OP_CONCAT cover 0 to 2, which needs the operands in adjacent registers.
      if (e2->k == VRELOCABLE && GET_OPCODE(getcode(fs, e2)) == OP_CONCAT) {
        lua_assert(e1->info == GETARG_B(getcode(fs, e2)) - 1);
        freeexp(fs, e1);
        SETARG_B(getcode(fs, e2), e1->info);  // merge into one OP_CONCAT
        e1->k = e2->k;
        e1->info = e2->info;
      } else {
        luaK_exp2nextreg(fs, e2);
        freeexp(fs, e2);
        freeexp(fs, e1);
        e1->info = luaK_codeABC(fs, OP_CONCAT, 0, e1->info, e2->info);
        e1->k = VRELOCABLE;
      }
      break;
    default: {
      // luaK_infix has already settled e1, so this only computes its operand again. e2 lies above
      // e1 on the register stack and is freed first.
      int o1 = luaK_exp2RK(fs, e1);
      int o2 = luaK_exp2RK(fs, e2);
      freeexp(fs, e2);
      freeexp(fs, e1);
      codebinop(fs, e1, op, o1, o2);
    }
  }
}

// Replaces the line recorded for the instruction emitted last, so at least one must exist.
void luaK_fixline(FuncState* fs, int line) { fs->f->lineinfo[fs->pc - 1] = line; }

int luaK_code(FuncState* fs, Instruction i, int line) {
  Proto* f = fs->f;
  // Waiting jumps are fixed while pc still is their target.
  dischargejpc(fs);  // `pc' will change
  // Growing may move the array, so pointers into the code must not be kept across an emit.
  // lineinfo is grown alongside, with one line for each instruction.
  luaM_growvector(fs->L, f->code, fs->pc, f->sizecode, Instruction, MAX_INT, "code size overflow");
  f->code[fs->pc] = i;
  luaM_growvector(fs->L, f->lineinfo, fs->pc, f->sizelineinfo, int, MAX_INT, "code size overflow");
  f->lineinfo[fs->pc] = line;
  return fs->pc++;
}

int luaK_codeABC(FuncState* fs, OpCode o, int a, int b, int c) {
  lua_assert(getOpMode(o) == iABC);
  return luaK_code(fs, CREATE_ABC(o, a, b, c), fs->ls->lastline);
}

int luaK_codeABx(FuncState* fs, OpCode o, int a, unsigned int bc) {
  // Opcodes with a signed offset also pass through here, with the offset given as the raw unsigned
  // field.
  lua_assert(getOpMode(o) == iABx || getOpMode(o) == iAsBx);
  return luaK_code(fs, CREATE_ABx(o, a, bc), fs->ls->lastline);
}
