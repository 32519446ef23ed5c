// Parser of script sources: builds function prototypes through the code generator.
#ifndef TB_LUA_LPARSER_H
#define TB_LUA_LPARSER_H

#include "lua/llimits.h"
#include "lua/lobject.h"
#include "lua/lzio.h"

// Kinds of expression descriptors.
typedef enum {
  VVOID,       // no value
  VNIL,
  VTRUE,
  VFALSE,
  VK,          // info = index of constant in `k'
  VLOCAL,      // info = local register
  VUPVAL,      // info = index of upvalue in `upvalues'
  VGLOBAL,     // info = index of the global's name in `k'
  VINDEXED,    // info = table register; aux = index register (or `k')
  VJMP,        // info = instruction pc
  VRELOCABLE,  // info = instruction pc
  VNONRELOC,   // info = result register
  VCALL        // info = result register
} expkind;

typedef struct expdesc {
  expkind k;
  int info, aux;
  int t;  // patch list of `exit when true'
  int f;  // patch list of `exit when false'
} expdesc;

struct BlockCnt;  // defined in lparser.cpp
struct LexState;

// State of the function being compiled.
typedef struct FuncState {
  Proto* f;                 // current function header
  Table* h;                 // finds (and reuses) elements of `k'
  struct FuncState* prev;   // enclosing function
  struct LexState* ls;      // lexical state
  lua_State* L;             // copy of the Lua state
  struct BlockCnt* bl;      // chain of current blocks
  int pc;                   // next position to code
  int lasttarget;           // pc of the last jump target
  int jpc;                  // list of pending jumps to `pc'
  int freereg;              // first free register
  int nk;                   // number of elements in `k'
  int np;                   // number of elements in `p'
  int nlocvars;             // number of elements in `locvars'
  int nactvar;              // number of active local variables
  expdesc upvalues[MAXUPVALUES];
  int actvar[MAXVARS];      // declared-variable stack
} FuncState;

// Parses the source of z into the main function (not vararg).
Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff);

// Nesting limit of expressions, blocks and assignment lists.
#define LUA_MAXPARSERLEVEL 200

#endif
