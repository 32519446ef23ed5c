// Buffered input streams and growable scratch buffers.
#ifndef TB_LUA_LZIO_H
#define TB_LUA_LZIO_H

#include "lua/lua.h"
#include "lua/llimits.h"
#include "lua/lmem.h"

#define EOZ (-1)  // end of stream

typedef struct Zio ZIO;

#define char2int(c) cast(int, cast(unsigned char, (c)))

#define zgetc(z) (((z)->n--) > 0 ? char2int(*(z)->p++) : luaZ_fill(z))
#define zname(z) ((z)->name)

struct Zio {
  size_t n;          // bytes still unread
  const char* p;     // current position in buffer
  lua_Chunkreader reader;
  void* data;        // additional data
  const char* name;
  lua_State* L;      // state the reader runs in
  int wide;          // non-zero: the source is UTF-16LE
  // Set by luaZ_lookaheadw when it had to read the next block early: that block's unread part,
  // served by the next luaZ_fill before the reader is called again.
  const char* pend_p;
  size_t pend_n;
  char held[1];      // a byte kept back from a one-byte block
};

void luaZ_init(ZIO* z, lua_Chunkreader reader, void* data, const char* name);
size_t luaZ_read(ZIO* z, void* b, size_t n);  // read next n bytes; returns the number missing
int luaZ_lookahead(ZIO* z);
// The next two unread bytes as one little-endian 16-bit value, not consumed; EOZ at the end.
int luaZ_lookaheadw(ZIO* z);
int luaZ_fill(ZIO* z);

// Growable buffer.
typedef struct Mbuffer {
  char* buffer;
  size_t size;
} Mbuffer;

char* luaZ_openspace(lua_State* L, Mbuffer* buff, size_t n);

#define luaZ_initbuffer(L, buff) ((buff)->buffer = NULL, (buff)->size = 0)
#define luaZ_sizebuffer(buff) ((buff)->size)
#define luaZ_buffer(buff) ((buff)->buffer)
#define luaZ_resizebuffer(L, buff, sz) \
  (luaM_reallocvector(L, (buff)->buffer, (buff)->size, sz, char), (buff)->size = (sz))
#define luaZ_freebuffer(L, buff) luaZ_resizebuffer(L, buff, 0)

#endif
