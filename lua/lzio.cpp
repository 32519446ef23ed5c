// Buffered input streams.
#include "lua/lzio.h"

#include <cstring>

#include "lua/lcstack.h"
#include "lua/lmem.h"
#include "lua/lstate.h"

// The reader is the caller's code: a guarded frame for error recovery.
static const char* readblock(ZIO* z, size_t* size) {
  luai_cstack.guarded++;
  const char* buff = z->reader(z->L, z->data, size);
  luai_cstack.guarded--;
  return buff;
}

int luaZ_fill(ZIO* z) {
  if (z->pend_p != NULL) {
    z->p = z->pend_p;
    z->n = z->pend_n;
    z->pend_p = NULL;
    if (z->n == 0) return luaZ_fill(z);
    z->n--;
    return char2int(*(z->p++));
  }
  size_t size = 0;
  const char* buff = readblock(z, &size);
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

// Peeks the next two bytes. When the current block holds a single unread byte, that byte is
// kept in the stream itself and the next block is read early (and served afterwards).
int luaZ_lookaheadw(ZIO* z) {
  if (z->n == 0) {
    if (luaZ_fill(z) == EOZ) return EOZ;
    z->n++;
    z->p--;
  }
  if (z->n >= 2) return char2int(z->p[0]) | (char2int(z->p[1]) << 8);
  if (z->pend_p != NULL) {  // already read ahead
    return (z->pend_n > 0) ? (char2int(z->p[0]) | (char2int(z->pend_p[0]) << 8)) : char2int(z->p[0]);
  }
  z->held[0] = z->p[0];
  size_t size = 0;
  const char* buff = readblock(z, &size);
  z->p = z->held;
  z->n = 1;
  if (buff == NULL || size == 0) return char2int(z->held[0]);  // end of input after this byte
  z->pend_p = buff;
  z->pend_n = size;
  return char2int(z->held[0]) | (char2int(buff[0]) << 8);
}

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name) {
  z->reader = reader;
  z->data = data;
  z->name = name;
  z->n = 0;
  z->p = NULL;
  z->L = NULL;
  z->wide = 0;
  z->pend_p = NULL;
  z->pend_n = 0;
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
