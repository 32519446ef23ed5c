// Precompiled chunks: writing, reading and listing compiled functions.
#ifndef TB_LUA_LUNDUMP_H
#define TB_LUA_LUNDUMP_H

#include <string>

#include "lua/lobject.h"
#include "lua/lzio.h"

// Chunk header constants.
#define LUA_SIGNATURE "\033Lua"
#define VERSION 0x50
#define VERSION0 0x50  // oldest version read
#define TEST_NUMBER ((lua_Number)3.14159265358979323846E7)

// Reads a chunk from z (positioned at the signature) and returns its main function.
Proto* luaU_undump(lua_State* L, ZIO* z, Mbuffer* buff);

// Writes the header and the main function through w; the writer's result is ignored.
int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data);
// The same; strip != 0 leaves out line numbers, local names and upvalue names.
int luaU_dumpx(lua_State* L, const Proto* f, lua_Chunkwriter w, void* data, int strip);

// Byte-order byte of this machine: 1 little-endian.
int luaU_endianness(void);

// Text listing of f's code (and of its nested functions when nested is true):
// a heading per function, then one line per instruction "pc [line] OPNAME args ; comment".
std::string luaU_listing(const Proto* f, bool nested = true);

#endif
