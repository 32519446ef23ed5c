// Reads precompiled chunks, byte-swapping those of the other byte order.
#include "lua/lundump.h"

#include <cstring>

#include "lua/ldebug.h"
#include "lua/lfunc.h"
#include "lua/lmem.h"
#include "lua/lopcodes.h"
#include "lua/lstring.h"
#include "lua/lzio.h"

namespace {

// Turns the bytes of a precompiled chunk into a tree of Proto objects. luaU_undump picks a name
// for messages, checks the header and reads the main function; LoadFunction reaches nested
// functions through LoadConstants, which calls it again. One LoadState is shared by all these
// calls, and LoadHeader must come first because it sets swap, which the later multi-byte reads
// obey. The order of the reads is the file format itself. Bad input raises a Lua error, so the
// loaders return no failure codes.
struct LoadState {
  lua_State* L;
  ZIO* Z;
  Mbuffer* b;
  int swap;
  const char* name;
  int depth;  // nesting of the function being read
};

// Deepest nesting of function records read (the parser cannot nest deeper either).
const int kMaxDepth = 200;

// Elements read per step: a chunk claiming a huge count only costs memory for what it holds.
const int kStep = 4096;

[[noreturn]] void unexpectedEnd(LoadState* S) { luaG_runerror(S->L, "unexpected end of file in %s", S->name); }

[[noreturn]] void badCode(LoadState* S) { luaG_runerror(S->L, "bad code in %s", S->name); }

int ezgetc(LoadState* S) {
  int c = zgetc(S->Z);
  if (c == EOZ) unexpectedEnd(S);
  return c;
}

void LoadBlock(LoadState* S, void* b, size_t size) {
  if (size > 0 && luaZ_read(S->Z, b, size) != 0) unexpectedEnd(S);
}

void swapBytes(void* p, size_t size) {
  unsigned char* c = static_cast<unsigned char*>(p);
  // size must not be 0, or size - 1 would wrap to the largest size_t; the calls in this file pass
  // 2 or more.
  for (size_t i = 0, j = size - 1; i < j; i++, j--) {
    unsigned char t = c[i];
    c[i] = c[j];
    c[j] = t;
  }
}

// n items of the given size, each reversed when the chunk has the other byte order.
void LoadItems(LoadState* S, void* b, size_t n, size_t size) {
  LoadBlock(S, b, n * size);
  if (S->swap && size > 1) {
    unsigned char* p = static_cast<unsigned char*>(b);
    for (size_t i = 0; i < n; i++) swapBytes(p + i * size, size);
  }
}

int LoadByte(LoadState* S) { return ezgetc(S); }

int LoadInt(LoadState* S) {
  int32_t x;
  LoadItems(S, &x, 1, sizeof(x));
  // Counts and code positions come through here, so callers can use the result as a loop bound
  // without testing its sign.
  if (x < 0) luaG_runerror(S->L, "bad integer in %s", S->name);
  return x;
}

size_t LoadSize(LoadState* S) {
  uint32_t x;
  LoadItems(S, &x, 1, sizeof(x));
  return x;
}

lua_Number LoadNumber(LoadState* S) {
  lua_Number x;
  LoadItems(S, &x, 1, sizeof(x));
  return x;
}

// Reads n bytes into the load buffer, growing it only as the data arrives.
char* LoadToBuffer(LoadState* S, size_t n) {
  // With n = 200000 and an empty buffer, the requested sizes are 65536, 131072 and then 200000
  // (twice 131072, capped at n). A size far beyond the real data thus fails at the end of the
  // stream before much memory is taken.
  size_t done = 0;
  while (done < n) {
    size_t piece = n - done;
    if (piece > 65536) piece = 65536;
    size_t need = done + piece;
    if (need > luaZ_sizebuffer(S->b)) {
      size_t sz = luaZ_sizebuffer(S->b) * 2;
      if (sz < need) sz = need;
      if (sz > n) sz = n;
      luaZ_openspace(S->L, S->b, sz);
    }
    LoadBlock(S, luaZ_buffer(S->b) + done, piece);
    done += piece;
  }
  return luaZ_buffer(S->b);
}

TString* LoadString(LoadState* S) {
  size_t size = LoadSize(S);
  // Size 0 means no string at all; an empty string has size 1 for its zero byte.
  if (size == 0) return NULL;
  char* s = LoadToBuffer(S, size);
  return luaS_newlstr(S->L, s, size - 1);  // the trailing '\0' is not part of the string
}

TString* LoadWString(LoadState* S) {
  size_t size = LoadSize(S);  // units, the trailing zero unit included
  if (size == 0) return NULL;
  char* s = LoadToBuffer(S, size * sizeof(lua_WChar));
  if (S->swap) {
    // LoadToBuffer delivers raw bytes, so the 16-bit units still have to be reversed one by one.
    for (size_t i = 0; i < size; i++) swapBytes(s + 2 * i, 2);
  }
  return luaS_newlwstr(S->L, reinterpret_cast<const lua_WChar*>(s), size - 1);
}

// Grows an array of the prototype to hold `want' elements (its size field tracks the allocation).
template <typename T>
void growTo(LoadState* S, T*& v, int& size, int want) {
  if (want <= size) return;
  int newsize = size * 2;
  if (newsize < want) newsize = want;
  luaM_reallocvector(S->L, v, size, newsize, T);
  // Set after the reallocation, so if that raises an error the field still matches the old block.
  size = newsize;
}

// Cuts the slack left by doubling, so the size field ends as the exact count: checkextra loops up
// to sizecode, and LoadFunction compares it with sizelineinfo.
template <typename T>
void shrinkTo(LoadState* S, T*& v, int& size, int n) {
  if (size != n) {
    luaM_reallocvector(S->L, v, size, n, T);
    size = n;
  }
}

// An array of plain items (ints, instructions) read in steps.
template <typename T>
void LoadVector(LoadState* S, T*& v, int& size, int n) {
  // For n = 10000 the pieces are 4096, 4096 and 1808; the array grows to 4096, 8192 and 16384
  // elements, and shrinkTo then cuts it to 10000.
  int done = 0;
  while (done < n) {
    int piece = n - done < kStep ? n - done : kStep;
    growTo(S, v, size, done + piece);
    LoadItems(S, v + done, piece, sizeof(T));
    done += piece;
  }
  shrinkTo(S, v, size, n);
}

Proto* LoadFunction(LoadState* S, TString* p);

void LoadLocals(LoadState* S, Proto* f) {
  int n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    if (i >= f->sizelocvars) {
      int old = f->sizelocvars;
      growTo(S, f->locvars, f->sizelocvars, i + 1);
      // The size field already counts the new slots, which the reallocation leaves unset. They are
      // cleared before the next read, which may raise an error and leave the prototype half
      // filled.
      for (int j = old; j < f->sizelocvars; j++) f->locvars[j].varname = NULL;
    }
    TString* name = LoadString(S);
    if (name == NULL) badCode(S);
    f->locvars[i].varname = name;
    f->locvars[i].startpc = LoadInt(S);
    f->locvars[i].endpc = LoadInt(S);
  }
  shrinkTo(S, f->locvars, f->sizelocvars, n);
}

void LoadUpvalues(LoadState* S, Proto* f) {
  int n = LoadInt(S);
  // A count of 0 is accepted for any nups, since stripped chunks leave the names out.
  if (n != 0 && n != f->nups)
    luaG_runerror(S->L, "bad nupvalues in %s: read %d; expected %d", S->name, n, f->nups);
  luaM_reallocvector(S->L, f->upvalues, f->sizeupvalues, n, TString*);
  f->sizeupvalues = n;
  for (int i = 0; i < n; i++) f->upvalues[i] = NULL;
  for (int i = 0; i < n; i++) {
    TString* name = LoadString(S);
    if (name == NULL) badCode(S);
    f->upvalues[i] = name;
  }
}

void LoadConstants(LoadState* S, Proto* f) {
  int n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    if (i >= f->sizek) {
      int old = f->sizek;
      growTo(S, f->k, f->sizek, i + 1);
      for (int j = old; j < f->sizek; j++) setnilvalue(&f->k[j]);
    }
    TObject* o = &f->k[i];
    int t = LoadByte(S);
    switch (t) {
      case LUA_TNUMBER:
        setnvalue(o, LoadNumber(S));
        break;
      case LUA_TSTRING: {
        TString* s = LoadString(S);
        if (s == NULL) badCode(S);  // a string constant needs its object
        setsvalue2n(o, s);
        break;
      }
      case LUA_TWSTRING: {
        TString* s = LoadWString(S);
        if (s == NULL) badCode(S);
        setwsvalue2n(o, s);
        break;
      }
      case LUA_TNIL:
        setnilvalue(o);
        break;
      default:
        luaG_runerror(S->L, "bad constant type (%d) in %s", t, S->name);
    }
  }
  shrinkTo(S, f->k, f->sizek, n);
  n = LoadInt(S);
  for (int i = 0; i < n; i++) {
    if (i >= f->sizep) {
      int old = f->sizep;
      growTo(S, f->p, f->sizep, i + 1);
      // Cleared first because loading a nested function can fail midway.
      for (int j = old; j < f->sizep; j++) f->p[j] = NULL;
    }
    f->p[i] = LoadFunction(S, f->source);
  }
  shrinkTo(S, f->p, f->sizep, n);
}

// Rules of sound code besides those of the verifier: known opcodes only, a concatenation within
// the frame, and operands taken "up to the top" only right after an open call.
int checkextra(const Proto* f) {
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    OpCode op = GET_OPCODE(i);
    if (cast_int(op) >= NUM_OPCODES) return 0;
    switch (op) {
      // C is the last register of the concatenated run, so it must be a valid slot index.
      case OP_CONCAT:
        if (GETARG_C(i) >= f->maxstacksize) return 0;
        break;
      case OP_CALL:
      case OP_TAILCALL:
      case OP_RETURN:
      case OP_SETLISTO:
        // B of 0 means that the values run up to the stack top, which the call just before must
        // have left open with C of 0. A fixed count such as B = 3 needs no such partner.
        if (op == OP_SETLISTO || GETARG_B(i) == 0) {
          if (pc == 0) return 0;
          Instruction prev = f->code[pc - 1];
          OpCode pop = GET_OPCODE(prev);
          if ((pop != OP_CALL && pop != OP_TAILCALL) || GETARG_C(prev) != 0) return 0;
        }
        break;
      default:
        break;
    }
  }
  return 1;
}

Proto* LoadFunction(LoadState* S, TString* p) {
  // The main function counts as level 1, so level 200 loads and level 201 is refused.
  if (++S->depth > kMaxDepth) badCode(S);
  Proto* f = luaF_newproto(S->L);
  f->source = LoadString(S);
  if (f->source == NULL) f->source = p;
  f->lineDefined = LoadInt(S);
  f->nups = cast_byte(LoadByte(S));
  f->numparams = cast_byte(LoadByte(S));
  f->is_vararg = cast_byte(LoadByte(S));
  f->maxstacksize = cast_byte(LoadByte(S));
  LoadVector(S, f->lineinfo, f->sizelineinfo, LoadInt(S));
  LoadLocals(S, f);
  LoadUpvalues(S, f);
  LoadConstants(S, f);
  LoadVector(S, f->code, f->sizecode, LoadInt(S));
  // What the machine relies on besides the instructions themselves.
  if (f->maxstacksize > MAXSTACK || f->numparams + (f->is_vararg ? 1 : 0) > f->maxstacksize ||
      f->is_vararg > 1 || (f->sizelineinfo != 0 && f->sizelineinfo != f->sizecode) || f->sizecode == 0)
    badCode(S);
  // checkextra goes first, so luaG_checkcode is given known opcodes only.
  if (!checkextra(f) || !luaG_checkcode(f)) badCode(S);
  S->depth--;
  return f;
}

void TestSize(LoadState* S, int s, const char* what) {
  int r = LoadByte(S);
  if (r != s)
    luaG_runerror(S->L, "virtual machine mismatch in %s: size of %s is %d but read %d", S->name, what, s, r);
}

void LoadHeader(LoadState* S) {
  char sig[4];
  LoadBlock(S, sig, sizeof(sig));
  if (memcmp(sig, LUA_SIGNATURE, sizeof(sig)) != 0) luaG_runerror(S->L, "bad signature in %s", S->name);
  int version = LoadByte(S);
  if (version > VERSION)
    luaG_runerror(S->L, "%s too new: read version %d.%d; expected at most %d.%d", S->name, version >> 4,
                  version & 15, VERSION >> 4, VERSION & 15);
  if (version < VERSION0)
    luaG_runerror(S->L, "%s too old: read version %d.%d; expected at least %d.%d", S->name, version >> 4,
                  version & 15, VERSION0 >> 4, VERSION0 & 15);
  // Must be known before LoadNumber below, the first multi-byte value that depends on it.
  S->swap = (luaU_endianness() != LoadByte(S));
  TestSize(S, 4, "int");
  TestSize(S, 4, "size_t");
  TestSize(S, sizeof(Instruction), "Instruction");
  TestSize(S, SIZE_OP, "OP");
  TestSize(S, SIZE_A, "A");
  TestSize(S, SIZE_B, "B");
  TestSize(S, SIZE_C, "C");
  TestSize(S, sizeof(lua_Number), "number");
  lua_Number x = LoadNumber(S);
  // Only the whole part has to match. The negated form also refuses NaN, for which both
  // comparisons are false.
  if (!(x >= 31415926.0 && x < 31415927.0)) luaG_runerror(S->L, "unknown number format in %s", S->name);
}

}  // namespace

Proto* luaU_undump(lua_State* L, ZIO* Z, Mbuffer* buff) {
  LoadState S;
  const char* s = zname(Z);
  if (s == NULL) s = "?";
  // '@' and '=' mark file and literal names and are dropped, so "=chunk" is reported as "chunk". A
  // name that begins like a chunk is probably the chunk itself and is not printed.
  if (*s == '@' || *s == '=')
    S.name = s + 1;
  else if (*s == LUA_SIGNATURE[0])
    S.name = "binary string";
  else
    S.name = s;
  S.L = L;
  S.Z = Z;
  S.b = buff;
  S.swap = 0;
  S.depth = 0;
  LoadHeader(&S);
  Proto* f = LoadFunction(&S, luaS_newliteral(L, "=?"));
  if (f->nups != 0) badCode(&S);  // the main function's closure has no upvalues
  return f;
}
