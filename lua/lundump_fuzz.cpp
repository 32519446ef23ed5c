// Fuzz target: the chunk reader on arbitrary bytes. An accepted chunk whose code surely ends
// (no calls, no backward jumps) is also run, so a verifier gap shows up as a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lua/lcomp_test_util.h"
#include "lua/lopcodes.h"

namespace {

// True when no function of the tree calls or jumps backwards: every run of it ends.
bool Terminates(const Proto* f) {
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    switch (GET_OPCODE(i)) {
      case OP_CALL:
      case OP_TAILCALL:
      case OP_TFORLOOP:
        return false;
      case OP_JMP:
      case OP_FORLOOP:
      case OP_TFORPREP:
        if (GETARG_sBx(i) < 0) return false;
        break;
      default:
        break;
    }
  }
  for (int k = 0; k < f->sizep; k++)
    if (!Terminates(f->p[k])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = lua_open();  // a fresh state per input keeps memory bounded
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  lcomp::StringSource src{&bytes, false};
  ZIO z;
  luaZ_init(&z, lcomp::ReadString, &src, "=fuzz");
  if (luaD_protectedparser(L, &z, 1) == 0 && Terminates(clvalue(L->top - 1)->l.p)) lua_pcall(L, 0, 0, 0);
  lua_close(L);
  return 0;
}
