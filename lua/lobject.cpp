// Generic functions over values: numerals, formatting, chunk names.
#include "lua/lobject.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lua/ldo.h"
#include "lua/lmem.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/lvm.h"

// Shared helpers for tagged values, covering size encodings, raw equality, numeral parsing and
// message text. The numeral parsers return 1 and store a number only when the whole string is
// accepted. Formatting collects its pieces on the Lua stack and joins them there, while chunk
// names go into a buffer supplied by the caller.
const TObject luaO_nilobject = {LUA_TNIL, {NULL}};

// floor(log2(x)); -1 for 0.
int luaO_log2(unsigned int x) {
  int l = -1;
  // Whole bytes are skipped first: 300 sets l to 7 and x to 1, and the second loop ends with 8.
  while (x >= 256) {
    l += 8;
    x >>= 8;
  }
  while (x) {
    l++;
    x >>= 1;
  }
  return l;
}

// Encodes x as a "floating point byte" (eeeeexxx), rounding up: value (xxx) * 2^eeeee.
int luaO_int2fb(unsigned int x) {
  int e = 0;
  // Values below 8 stay exact; 9 becomes 5 with e = 1, encoded as 13, which fb2int expands to 10.
  while (x >= 8) {
    x = (x + 1) >> 1;
    e++;
  }
  return (e << 3) | cast(int, x);
}

int luaO_rawequalObj(const TObject* t1, const TObject* t2) {
  if (ttype(t1) != ttype(t2)) return 0;
  switch (ttype(t1)) {
    case LUA_TNIL:
      return 1;
    case LUA_TNUMBER:
      // NaN is unequal even to itself here.
      return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
      return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
      return pvalue(t1) == pvalue(t2);
    default:
      // Collectable objects are equal only when they are the same object.
      return gcvalue(t1) == gcvalue(t2);
  }
}

int luaO_str2d(const char* s, lua_Number* result) {
  char* endptr;
  lua_Number res = lua_str2number(s, &endptr);
  if (endptr == s) return 0;
  while (isspace(cast(unsigned char, *endptr))) endptr++;
  // Trailing whitespace is accepted but other text is not, so "12 " parses and "12x" fails.
  if (*endptr != '\0') return 0;
  *result = res;
  return 1;
}

static int hexdigit(lua_WChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool wspace(lua_WChar c) { return c == ' ' || (c >= 9 && c <= 13); }

int luaO_wstr2d(const lua_WChar* s, lua_Number* result) {
  const lua_WChar* p = s;
  lua_Number v = 0;
  bool neg = false;
  int base = 10;
  long expo = 0;
  bool expneg = false;
  // The hex branch takes no sign: "-0x10" goes to the decimal branch, stops at the x and is
  // rejected.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    int d;
    while ((d = hexdigit(*p)) >= 0) {
      v = v * 16 + d;
      p++;
    }
    if (*p == '.') {
      p++;
      lua_Number f = 1.0 / 16;
      while ((d = hexdigit(*p)) >= 0) {
        v += d * f;
        f /= 16;
        p++;
      }
      // A hex exponent is read only after a point and scales by powers of two: 0x1.8p3 is 1.5 * 8
      // = 12.
      if (*p == 'p' || *p == 'P') {
        p++;
        base = 2;
        if (*p == '+' || *p == '-') expneg = (*p++ == '-');
        while (*p >= '0' && *p <= '9') expo = expo * 10 + (*p++ - '0');
      }
    }
  } else {
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    if (*p == '.') {
      p++;
      lua_Number f = 0.1;
      while (*p >= '0' && *p <= '9') {
        v += (*p++ - '0') * f;
        f /= 10;
      }
    }
    if (*p == 'e' || *p == 'E') {
      p++;
      if (*p == '+' || *p == '-') expneg = (*p++ == '-');
      while (*p >= '0' && *p <= '9') {
        // Further digits are consumed but dropped once expo reaches 100000, which keeps it from
        // overflowing.
        if (expo < 100000) expo = expo * 10 + (*p - '0');
        p++;
      }
    }
  }
  if (p == s) return 0;
  if (expo != 0) {
    lua_Number m = std::pow(cast_num(base), cast_num(expo));
    v = expneg ? v / m : v * m;
  }
  if (neg) v = -v;
  while (*p < 256 && wspace(*p) && *p != 0) p++;
  if (*p != 0) return 0;
  *result = v;
  return 1;
}

static void pushstr(lua_State* L, const char* str, size_t l) {
  setsvalue2s(L->top, luaS_newlstr(L, str, l));
  incr_top(L);
}

// Formats with %d, %c, %f, %s and %%; the result is left on the stack.
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  // n starts at 1 for the empty string and grows by 2 per conversion, for the literal text before
  // it and its value.
  int n = 1;
  pushstr(L, "", 0);
  for (;;) {
    const char* e = strchr(fmt, '%');
    if (e == NULL) break;
    pushstr(L, fmt, cast(size_t, e - fmt));
    switch (*(e + 1)) {
      case 's': {
        const char* s = va_arg(argp, char*);
        if (s == NULL) s = "(null)";
        pushstr(L, s, strlen(s));
        break;
      }
      case 'c': {
        char buff[2];
        buff[0] = cast(char, va_arg(argp, int));
        buff[1] = '\0';
        pushstr(L, buff, 1);
        break;
      }
      case 'd':
        setnvalue(L->top, cast_num(va_arg(argp, int)));
        incr_top(L);
        break;
      case 'f':
        setnvalue(L->top, cast_num(va_arg(argp, l_uacNumber)));
        incr_top(L);
        break;
      case '%':
        pushstr(L, "%", 1);
        break;
      default: {
        char buff[3] = {'%', *(e + 1), '\0'};
        pushstr(L, buff, 2);
        break;
      }
    }
    n += 2;
    fmt = e + 2;
  }
  pushstr(L, fmt, strlen(fmt));
  // The tail makes n + 1 pieces: "x=%d" gives "", "x=", the number and "". Dropping n slots
  // afterwards leaves just the joined string.
  luaV_concat(L, n + 1, cast(int, L->top - L->base) - 1);
  L->top -= n;
  return svalue(L->top - 1);
}

const char* luaO_pushfstring(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return msg;
}

void luaO_chunkid(char* out, const char* source, int bufflen) {
  if (*source == '=') {
    strncpy(out, source + 1, bufflen);
    // strncpy adds no terminator when the source fills the buffer.
    out[bufflen - 1] = '\0';
    return;
  }
  if (*source == '@') {
    source++;
    int room = bufflen - cast(int, sizeof(" `...' "));
    int l = cast(int, strlen(source));
    out[0] = '\0';
    if (l > room) {
      // A long file name loses its beginning: with bufflen 60 the room is 52, so a 60-character
      // name keeps its last 52 after the dots.
      source += (l - room);
      strcat(out, "...");
    }
    strcat(out, source);
    return;
  }
  // Only the first line of a source string is shown.
  int len = cast(int, strcspn(source, "\n"));
  int room = bufflen - cast(int, sizeof(" [string \"...\"] "));
  if (len > room) len = room;
  strcpy(out, "[string \"");
  // A character left at len means the text was cut, by a newline or by lack of room, so dots are
  // added.
  if (source[len] != '\0') {
    strncat(out, source, len);
    strcat(out, "...");
  } else {
    strcat(out, source);
  }
  strcat(out, "\"]");
}
