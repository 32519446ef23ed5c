// Buffered input streams.
#include "lua/lzio.h"

#include <cstring>

#include "lua/lmem.h"
#include "lua/lstate.h"

int luaZ_fill(ZIO* z) {
  size_t size = 0;
  const char* buff = z->reader(z->L, z->data, &size);
  if (buff == NULL || size == 0) return EOZ;
  z->n = size - 1;
  z->p = buff;
  return char2int(*(z->p++));
}

int luaZ_lookahead(ZIO* z) {
  if (z->n == 0) {
    if (luaZ_fill(z) == EOZ) return EOZ;
    z->n++;
    z->p--;
  }
  return char2int(*z->p);
}

// Peeks two bytes of the current block. When the block holds a single unread byte the second
// one is unknown: the value then carries only that byte (so it never reads as a byte-order mark).
int luaZ_lookaheadw(ZIO* z) {
  if (z->n == 0) {
    if (luaZ_fill(z) == EOZ) return EOZ;
    z->n++;
    z->p--;
  }
  if (z->n < 2) return char2int(z->p[0]);
  return char2int(z->p[0]) | (char2int(z->p[1]) << 8);
}

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name) {
  z->reader = reader;
  z->data = data;
  z->name = name;
  z->n = 0;
  z->p = NULL;
  z->L = NULL;
  z->wide = 0;
}

size_t luaZ_read(ZIO* z, void* b, size_t n) {
  while (n) {
    if (z->n == 0) {
      if (luaZ_fill(z) == EOZ) return n;
      z->n++;
      z->p--;
    }
    size_t m = (n <= z->n) ? n : z->n;
    memcpy(b, z->p, m);
    z->n -= m;
    z->p += m;
    b = (char*)b + m;
    n -= m;
  }
  return 0;
}

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n) {
  if (n > buff->size) {
    if (n < LUA_MINBUFFER) n = LUA_MINBUFFER;
    luaZ_resizebuffer(L, buff, n);
  }
  return buff->buffer;
}
