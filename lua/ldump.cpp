// Writes compiled functions as precompiled chunks; also lists their code as text.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lua/lcstack.h"
#include "lua/lobject.h"
#include "lua/lopcodes.h"
#include "lua/lstate.h"
#include "lua/lundump.h"

namespace {

// Lives in luaU_dumpx's frame for one dump. A nonzero strip drops line, local and upvalue-name
// information.
struct DumpState {
  lua_State* L;
  lua_Chunkwriter writer;
  void* data;
  int strip;
};

// The writer is the caller's code: a guarded frame for error recovery.
void DumpBlock(const void* b, size_t size, DumpState* D) {
  // Raised for the call so that an error from the writer leaves these frames as an exception, not
  // a longjmp, and objects in the writer's frame are destroyed.
  luai_cstack.guarded++;
  (*D->writer)(D->L, b, size, D->data);
  luai_cstack.guarded--;
}

void DumpByte(int y, DumpState* D) {
  char x = cast(char, y);
  DumpBlock(&x, sizeof(x), D);
}

void DumpInt(int x, DumpState* D) {
  // Narrowed to a fixed width first, so that the chunk holds the 4 bytes DumpHeader announces.
  int32_t v = x;
  DumpBlock(&v, sizeof(v), D);
}

// Sizes are 4 bytes in the chunk whatever the host's size_t.
void DumpSize(size_t x, DumpState* D) {
  uint32_t v = cast(uint32_t, x);
  DumpBlock(&v, sizeof(v), D);
}

void DumpNumber(lua_Number x, DumpState* D) { DumpBlock(&x, sizeof(x), D); }

// A null string is a size of 0 alone. An empty string has size 1 for its '\0', so the two stay
// distinct; "abc" gives size 4 and then 4 bytes.
void DumpString(const TString* s, DumpState* D) {
  if (s == NULL) {
    DumpSize(0, D);
    return;
  }
  size_t size = s->tsv.len + 1;  // include the trailing '\0'
  DumpSize(size, D);
  DumpBlock(getstr(s), size, D);
}

// Has no null case, unlike DumpString: it is called for wide string constants. The size counts
// units, not bytes: 3 units give 4, followed by 4 * sizeof(lua_WChar) bytes.
void DumpWString(const TString* s, DumpState* D) {
  size_t size = s->tsv.len + 1;  // units, the trailing zero unit included
  DumpSize(size, D);
  DumpBlock(getwstr(s), size * sizeof(lua_WChar), D);
}

void DumpFunction(const Proto* f, const TString* p, DumpState* D);

void DumpCode(const Proto* f, DumpState* D) {
  DumpInt(f->sizecode, D);
  DumpBlock(f->code, sizeof(Instruction) * f->sizecode, D);
}

void DumpLocals(const Proto* f, DumpState* D) {
  // Stripping writes a count of 0 and no entries, so the layout of the chunk stays the same.
  int n = D->strip ? 0 : f->sizelocvars;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) {
    DumpString(f->locvars[i].varname, D);
    DumpInt(f->locvars[i].startpc, D);
    DumpInt(f->locvars[i].endpc, D);
  }
}

void DumpLines(const Proto* f, DumpState* D) {
  int n = D->strip ? 0 : f->sizelineinfo;
  DumpInt(n, D);
  // With n at 0 the writer is still called, with a size of 0, so it has to accept an empty block.
  DumpBlock(f->lineinfo, sizeof(int) * n, D);
}

// DumpFunction writes nups separately, so the number of upvalues survives stripping while the
// names go.
void DumpUpvalues(const Proto* f, DumpState* D) {
  int n = D->strip ? 0 : f->sizeupvalues;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) DumpString(f->upvalues[i], D);
}

void DumpConstants(const Proto* f, DumpState* D) {
  int n = f->sizek;
  DumpInt(n, D);
  for (int i = 0; i < n; i++) {
    const TObject* o = &f->k[i];
    // The type byte decides what follows; nil has nothing after it.
    DumpByte(ttype(o), D);
    switch (ttype(o)) {
      case LUA_TNUMBER:
        DumpNumber(nvalue(o), D);
        break;
      case LUA_TSTRING:
        DumpString(tsvalue(o), D);
        break;
      case LUA_TWSTRING:
        DumpWString(wsvalue(o), D);
        break;
      case LUA_TNIL:
        break;
      default:
        lua_assert(0);  // cannot happen
        break;
    }
  }
  n = f->sizep;
  DumpInt(n, D);
  // Each nested function goes, complete, between its parent's constants and code. Passing
  // f->source lets a child with the same source leave it out.
  for (int i = 0; i < n; i++) DumpFunction(f->p[i], f->source, D);
}

void DumpFunction(const Proto* f, const TString* p, DumpState* D) {
  // Pointers are compared, not text. p is the source of the enclosing function, null for the
  // outermost one; a match is written as size 0, so a shared name is stored once.
  DumpString((f->source == p) ? NULL : f->source, D);
  DumpInt(f->lineDefined, D);
  DumpByte(f->nups, D);
  DumpByte(f->numparams, D);
  DumpByte(f->is_vararg, D);
  DumpByte(f->maxstacksize, D);
  DumpLines(f, D);
  DumpLocals(f, D);
  DumpUpvalues(f, D);
  DumpConstants(f, D);
  DumpCode(f, D);
}

// Records what the raw blocks depend on: byte order, type sizes and instruction field widths. A
// change to the order or width of anything written has to be matched in the code that reads
// chunks.
void DumpHeader(DumpState* D) {
  DumpBlock(LUA_SIGNATURE, 4, D);
  DumpByte(VERSION, D);
  DumpByte(luaU_endianness(), D);
  DumpByte(4, D);  // int
  DumpByte(4, D);  // size_t as written
  DumpByte(sizeof(Instruction), D);
  DumpByte(SIZE_OP, D);
  DumpByte(SIZE_A, D);
  DumpByte(SIZE_B, D);
  DumpByte(SIZE_C, D);
  DumpByte(sizeof(lua_Number), D);
  // A known value in the host's number format lets a reader detect another representation of the
  // same size.
  DumpNumber(TEST_NUMBER, D);
}

// ---------------------------------------------------------------- listing

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
  // One call adds at most 255 characters, as vsnprintf cuts the rest; the string listers append
  // piece by piece and so avoid this limit.
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  out += buf;
}

void listString(std::string& out, const TString* ts) {
  const char* s = getstr(ts);
  out += '"';
  for (size_t i = 0; i < ts->tsv.len; i++) {
    unsigned char c = cast(unsigned char, s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Three digits keep a following digit apart from the escape: byte 1 before '2' gives
        // \0012.
        if (c < 32 || c >= 127)
          appendf(out, "\\%03u", c);
        else
          out += cast(char, c);
    }
  }
  out += '"';
}

void listWString(std::string& out, const TString* ts) {
  const lua_WChar* s = getwstr(ts);
  out += "L\"";
  for (size_t i = 0; i < ts->tsv.len; i++) {
    // Control and non-ASCII units end up as at least four hex digits: a line feed becomes \x000A.
    unsigned c = s[i];
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 32 || c >= 127)
      appendf(out, "\\x%04X", c);
    else
      out += cast(char, c);
  }
  out += '"';
}

void listConstant(std::string& out, const Proto* f, int i) {
  // Indexes come straight from instruction operands, so one outside the constants is listed as ?
  // and not read.
  if (i < 0 || i >= f->sizek) {
    out += "?";
    return;
  }
  const TObject* o = &f->k[i];
  switch (ttype(o)) {
    case LUA_TNUMBER: appendf(out, "%.14g", nvalue(o)); break;
    case LUA_TSTRING: listString(out, tsvalue(o)); break;
    case LUA_TWSTRING: listWString(out, wsvalue(o)); break;
    case LUA_TNIL: out += "nil"; break;
    default: out += "?"; break;
  }
}

// Operands from MAXSTACK up name constants, lower ones registers: MAXSTACK + 3 lists constant 3,
// while register 3 gives a dash, its number being printed with the operands already.
void listRK(std::string& out, const Proto* f, int x) {
  if (x >= MAXSTACK) listConstant(out, f, x - MAXSTACK);
  else out += "-";
}

void listFunction(std::string& out, const Proto* f, bool nested, const char* what) {
  const char* src = f->source ? getstr(f->source) : "=?";
  if (*src == '@' || *src == '=') src++;
  else if (*src == '\033') src = "binary string";
  appendf(out, "%s <%s:%d> (%d instructions)\n", what, src, f->lineDefined, f->sizecode);
  appendf(out, "%d%s params, %d stacks, %d upvalues, %d locals, %d constants, %d functions\n",
          f->numparams, f->is_vararg ? "+" : "", f->maxstacksize, f->nups, f->sizelocvars, f->sizek,
          f->sizep);
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    OpCode o = GET_OPCODE(i);
    int a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i);
    int bx = GETARG_Bx(i), sbx = GETARG_sBx(i);
    // Without line information the line is 0, which selects the [-] column.
    int line = (f->lineinfo && pc < f->sizelineinfo) ? f->lineinfo[pc] : 0;
    const char* name = (cast_int(o) < NUM_OPCODES) ? luaP_opnames[o] : "?";
    appendf(out, "\t%d\t", pc + 1);
    if (line > 0) appendf(out, "[%d]\t", line);
    else out += "[-]\t";
    appendf(out, "%-9s\t", name);
    // Ends the entry before getOpMode is applied to a number that is no opcode.
    if (cast_int(o) >= NUM_OPCODES) {
      out += "\n";
      continue;
    }
    switch (getOpMode(o)) {
      case iABC: appendf(out, "%d %d %d", a, b, c); break;
      case iABx: appendf(out, "%d %d", a, bx); break;
      case iAsBx: appendf(out, "%d %d", a, sbx); break;
    }
    switch (o) {
      case OP_LOADK:
      case OP_GETGLOBAL:
      case OP_SETGLOBAL:
        out += "\t; ";
        listConstant(out, f, bx);
        break;
      case OP_GETUPVAL:
      case OP_SETUPVAL:
        // Checked against the stored names, not nups, since a stripped function has upvalues
        // without names.
        if (b < f->sizeupvalues && f->upvalues[b]) appendf(out, "\t; %s", getstr(f->upvalues[b]));
        break;
      case OP_GETTABLE:
      case OP_SELF:
        if (c >= MAXSTACK) {
          out += "\t; ";
          listRK(out, f, c);
        }
        break;
      case OP_SETTABLE:
      case OP_ADD:
      case OP_SUB:
      case OP_MUL:
      case OP_DIV:
      case OP_BAND:
      case OP_BOR:
      case OP_SHL:
      case OP_SHR:
      case OP_POW:
      case OP_EQ:
      case OP_LT:
      case OP_LE:
        if (b >= MAXSTACK || c >= MAXSTACK) {
          out += "\t; ";
          listRK(out, f, b);
          out += " ";
          listRK(out, f, c);
        }
        break;
      case OP_JMP:
      case OP_FORLOOP:
      case OP_TFORPREP:
        // Jumps count from the next instruction and the listing counts from 1, hence the 2: at pc
        // 4, listed as 5, an sbx of 3 leads to index 8, listed as 9.
        appendf(out, "\t; to %d", sbx + pc + 2);
        break;
      case OP_CLOSURE:
        appendf(out, "\t; function %d", bx);
        break;
      default:
        break;
    }
    out += "\n";
  }
  if (nested) {
    for (int i = 0; i < f->sizep; i++) {
      out += "\n";
      listFunction(out, f->p[i], true, "function");
    }
  }
}

}  // namespace

// Reads the first byte of an int holding 1: 1 on little-endian hosts, 0 on big-endian ones.
int luaU_endianness(void) {
  int x = 1;
  return *cast(char*, &x);
}

int luaU_dumpx(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data, int strip) {
  DumpState D;
  D.L = L;
  D.writer = w;
  D.data = data;
  D.strip = strip;
  DumpHeader(&D);
  DumpFunction(f, NULL, &D);
  return 0;
}

int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data) {
  return luaU_dumpx(L, f, w, data, 0);
}

std::string luaU_listing(const Proto* f, bool nested) {
  std::string out;
  listFunction(out, f, nested, "main");
  return out;
}
