// String library: the byte-string functions, patterns, format, pack/unpack and lualex.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lua/lauxlib.h"
#include "lua/lcstack.h"
#include "lua/llibs.h"
#include "lua/lua.h"
#include "lua/lualib.h"

namespace {

// Implements the string library for Lua: each str_ function reads its arguments from the Lua
// stack, builds a result in a luaL_Buffer or std::string and returns the number of values pushed.
// Searches fill a MatchState and call match, which limits nesting and hands over to do_match;
// captures gather in the MatchState until push_captures or add_replacement puts them on the stack.
// str_pack and str_unpack share their item codes and byte-order helpers. Errors leave through
// luaL_error without returning, so functions that own C++ objects set up a LuaGuardedFrame first.
// luaopen_string registers everything.
inline unsigned char uchar(char c) { return (unsigned char)c; }

// Conversions that behave like the x86 truncating instructions: out of range gives the
// smallest value instead of undefined behaviour.
int32_t trunc32(lua_Number d) {
  // Both bounds are exclusive: -2147483648.5 passes and truncates to -2147483648. NaN fails both
  // comparisons and so also ends as INT32_MIN.
  if (d > -2147483649.0 && d < 2147483648.0) return (int32_t)d;
  return INT32_MIN;
}

int64_t trunc64(lua_Number d) {
  // The exact lower bound fails this test but still gets the right value from the fallback, since
  // it equals INT64_MIN.
  if (d > -9223372036854775808.0 && d < 9223372036854775808.0) return (int64_t)d;
  return INT64_MIN;
}

// A position relative to the string's end when negative.
long relpos(long pos, size_t len) { return pos >= 0 ? pos : (long)len + pos + 1; }

// ---------------------------------------------------------------- simple functions

int str_len(lua_State* L) {
  size_t l;
  luaL_checklstring(L, 1, &l);
  lua_pushnumber(L, (lua_Number)l);
  return 1;
}

int str_sub(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  // Positions count from 1 and both ends are included. For "hello" with 2 and -2, end becomes 5 -
  // 2 + 1 = 4 and the result is "ell"; after clamping, a start past the end gives the empty
  // string.
  long start = relpos(luaL_checkint32(L, 2), l);
  long end = relpos(luaL_optint32(L, 3, -1), l);
  if (start < 1) start = 1;
  if (end > (long)l) end = (long)l;
  if (start <= end)
    lua_pushlstring(L, s + start - 1, end - start + 1);
  else
    lua_pushliteral(L, "");
  return 1;
}

// f receives each byte as a value from 0 to 255, because the ctype functions are undefined for
// other negative values than EOF, which a signed char could yield.
int map_bytes(lua_State* L, int (*f)(int)) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_putchar(&b, f(uchar(s[i])));
  luaL_pushresult(&b);
  return 1;
}

int str_lower(lua_State* L) { return map_bytes(L, tolower); }
int str_upper(lua_State* L) { return map_bytes(L, toupper); }

int str_rep(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  int n = luaL_checkint32(L, 2);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  // An empty string would add nothing on each round, so the loop is skipped whatever n is. A zero
  // or negative n gives the empty string.
  if (l > 0)
    for (; n > 0; n--) luaL_addlstring(&b, s, l);
  luaL_pushresult(&b);
  return 1;
}

int str_byte(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  long pos = relpos(luaL_optint32(L, 2, 1), l);
  // Out of range, position 0 included, returns no value at all rather than nil or an error.
  if (pos <= 0 || (size_t)pos > l) return 0;
  lua_pushnumber(L, uchar(s[pos - 1]));
  return 1;
}

int str_char(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    int c = luaL_checkint32(L, i);
    // The round trip through char preserves only 0 to 255: 256 comes back as 0 and -1 as 255, and
    // both are refused.
    luaL_argcheck(L, uchar((char)c) == c, i, "invalid value");
    luaL_putchar(&b, uchar((char)c));
  }
  luaL_pushresult(&b);
  return 1;
}

int dump_writer(lua_State*, const void* p, size_t size, void* ud) {
  luaL_addlstring((luaL_Buffer*)ud, (const char*)p, size);
  return 1;
}

int str_dump(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  // lua_dump works on the value at the top of the stack, so extra arguments are dropped before the
  // buffer is set up.
  lua_settop(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (!lua_dump(L, dump_writer, &b)) luaL_error(L, "unable to dump given function");
  luaL_pushresult(&b);
  return 1;
}

// ---------------------------------------------------------------- pattern matching

const int kMaxCaptures = 32;
// These two stand in capture[].len in place of a length. Being negative, they cannot clash with a
// real one.
const int kCapUnfinished = -1;
const int kCapPosition = -2;
const int kMaxMatchDepth = 5000;  // nested matching steps allowed when the stack size is not known
const char kEsc = '%';
const char* const kSpecials = "^$*+?.([%-";

// State of one search. src_init and src_end bound the subject, which may contain zero bytes; the
// pattern has no end pointer and stops at its first zero byte. Entries below level are in use,
// either closed, still open or position captures. depth counts the match calls now active.
struct MatchState {
  const char* src_init;
  const char* src_end;
  lua_State* L;
  int level;
  int depth;
  struct {
    const char* init;
    long len;
  } capture[kMaxCaptures];
};

int check_capture(MatchState* ms, int l) {
  // Turns the digit character into an index: '1' gives 0, while '0' gives -1 and is refused. A
  // capture that is still open cannot be referred to either.
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
    return luaL_error(ms->L, "invalid capture index");
  return l;
}

int capture_to_close(MatchState* ms) {
  // Searching from the newest entry makes a `)' close the innermost open capture, so in "((a)b)"
  // the first one closes capture 2.
  for (int level = ms->level - 1; level >= 0; level--)
    if (ms->capture[level].len == kCapUnfinished) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the position just after the single-character item at p, which is where a repetition
// suffix would stand. The item is only measured here, not matched.
const char* class_end(MatchState* ms, const char* p) {
  switch (*p++) {
    case kEsc:
      if (*p == '\0') luaL_error(ms->L, "%s", "malformed pattern (ends with `%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      // The body runs before the test for `]', so a `]' straight after `[' or `[^' belongs to the
      // set: "[]]" matches a closing bracket.
      do {  // look for the closing ']'
        if (*p == '\0') luaL_error(ms->L, "%s", "malformed pattern (missing `]')");
        if (*(p++) == kEsc && *p != '\0') p++;  // an escaped character, e.g. `%]'
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

// The class letters are ASCII: folding them by hand gives tolower's result in every locale,
// without a library call for each character matched.
bool match_class(int c, int cl) {
  bool res;
  bool upper = cl >= 'A' && cl <= 'Z';
  switch (upper ? cl + ('a' - 'A') : cl) {
    case 'a': res = isalpha(c); break;
    case 'c': res = iscntrl(c); break;
    case 'd': res = isdigit(c); break;
    case 'l': res = islower(c); break;
    case 'p': res = ispunct(c); break;
    case 's': res = isspace(c); break;
    case 'u': res = isupper(c); break;
    case 'w': res = isalnum(c); break;
    case 'x': res = isxdigit(c); break;
    case 'z': res = (c == 0); break;
    // Not a class letter, so the escaped character stands for itself, as in `%.'. This returns
    // before the inversion, which applies to upper-case class letters alone: `%D' is everything
    // but digits.
    default: return cl == c;
  }
  return upper ? !res : res;
}

// p points at '[', ec at the closing ']'.
bool match_bracket(int c, const char* p, const char* ec) {
  // sig is the answer for a character found in the set. For "[^a-c]" it is false, so 'b' hits the
  // range and gives false, while 'x' runs through to the end and gives true.
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;
  }
  while (++p < ec) {
    if (*p == kEsc) {
      p++;
      if (match_class(c, uchar(*p))) return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      p += 2;
      if (uchar(*(p - 2)) <= c && c <= uchar(*p)) return sig;
    } else if (uchar(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

// Tests one character against the item between p and ep, where ep comes from class_end; for a set,
// ep - 1 is therefore its closing bracket. The caller makes sure that there is a character to
// test.
bool single_match(int c, const char* p, const char* ep) {
  switch (*p) {
    case '.': return true;
    case kEsc: return match_class(c, uchar(*(p + 1)));
    case '[': return match_bracket(c, p, ep - 1);
    default: return uchar(*p) == c;
  }
}

const char* do_match(MatchState* ms, const char* s, const char* p);

// A pattern is refused where its nesting would use up the native stack. A step takes a few
// hundred bytes, so looking every 16 steps keeps well inside the reserve.
bool TooDeep(int depth) {
  // Without known stack bounds the count decides. As match asks only at multiples of 16, the first
  // depth refused is then 5008.
  if (!luaI_cstackknown()) return depth > kMaxMatchDepth;
  return luaI_cstackbelow(luai_cstack.refuse);
}

// No destructor keeps the count: an error leaves these frames by longjmp, abandoning the state.
const char* match(MatchState* ms, const char* s, const char* p) {
  // Entry point for each recursive step. It returns the end of the match or NULL, and the count
  // goes down again on both results, so depth is the current nesting and not a total.
  int depth = ++ms->depth;
  if ((depth & 15) == 0 && TooDeep(depth)) luaL_error(ms->L, "pattern too complex");
  const char* r = do_match(ms, s, p);
  ms->depth--;
  return r;
}

// p points at the two delimiters after `%b'. With "()" on "(a(b)c)d" cont runs 1, 2, 1, 0 and the
// result points at 'd'. The closing delimiter is tested first, so with two equal delimiters the
// next occurrence ends the match.
const char* match_balance(MatchState* ms, const char* s, const char* p) {
  if (*p == 0 || *(p + 1) == 0) luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->src_end || *s != *p) return NULL;
  int b = *p, e = *(p + 1);
  int cont = 1;
  while (++s < ms->src_end) {
    if (*s == e) {
      if (--cont == 0) return s + 1;
    } else if (*s == b) {
      cont++;
    }
  }
  return NULL;
}

// Greedy repetition: measures the longest run, then gives back one character at a time until the
// rest of the pattern matches. For "a*ab" on "aaab" i starts at 3, where "ab" fails, and succeeds
// at 2. i = 0 is tried too, so the item may be absent.
const char* max_expand(MatchState* ms, const char* s, const char* p, const char* ep) {
  long i = 0;
  while (s + i < ms->src_end && single_match(uchar(*(s + i)), p, ep)) i++;
  for (; i >= 0; i--) {  // try the longest run first
    const char* res = match(ms, s + i, ep + 1);
    if (res) return res;
  }
  return NULL;
}

// Lazy repetition: the rest of the pattern is tried first, and one more character is taken only
// when that fails. It gives up when the next character does not fit the item or the subject ends.
const char* min_expand(MatchState* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    const char* res = match(ms, s, ep + 1);
    if (res != NULL) return res;
    if (s < ms->src_end && single_match(uchar(*s), p, ep))
      s++;
    else
      return NULL;
  }
}

// Opens a capture and matches the rest of the pattern inside this call. what is kCapUnfinished for
// a normal capture, which end_capture later turns into a length, or kCapPosition, which stays as
// it is.
const char* start_capture(MatchState* ms, const char* s, const char* p, int what) {
  if (ms->level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
  ms->capture[ms->level].init = s;
  ms->capture[ms->level].len = what;
  ms->level++;
  const char* res = match(ms, s, p);
  // Undone on failure, so a caller that backtracks and tries another way finds the captures as
  // they were.
  if (res == NULL) ms->level--;
  return res;
}

const char* end_capture(MatchState* ms, const char* s, const char* p) {
  int l = capture_to_close(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char* res = match(ms, s, p);
  // Reopens the capture, since a longer or shorter run tried by the caller may reach the same `)'
  // again and must find it open.
  if (res == NULL) ms->capture[l].len = kCapUnfinished;
  return res;
}

const char* match_capture(MatchState* ms, const char* s, int l) {
  l = check_capture(ms, l);
  // A position capture has length -2, which becomes a huge size_t here; the comparison below then
  // fails, so a reference to it matches nothing.
  size_t len = (size_t)ms->capture[l].len;
  if ((size_t)(ms->src_end - s) >= len && memcmp(ms->capture[l].init, s, len) == 0) return s + len;
  return NULL;
}

// Matches the pattern at p against the subject at s, returning the end of the match or NULL. Plain
// items, `%b', `%f' and back references advance s and p within the loop; only captures and
// repetitions call match again. A long plain pattern therefore uses no extra native stack.
const char* do_match(MatchState* ms, const char* s, const char* p) {
  for (;;) {
    switch (*p) {
      case '(':
        if (*(p + 1) == ')') return start_capture(ms, s, p + 2, kCapPosition);
        return start_capture(ms, s, p + 1, kCapUnfinished);
      case ')':
        return end_capture(ms, s, p + 1);
      case '\0':
        return s;
      case '$':
        // `$' is an anchor only as the last character of the pattern. Elsewhere it breaks out of
        // the switch and is matched as an ordinary character.
        if (*(p + 1) == '\0') return s == ms->src_end ? s : NULL;
        break;
      case kEsc:
        if (*(p + 1) == 'b') {
          s = match_balance(ms, s, p + 2);
          if (s == NULL) return NULL;
          // Skips `%b' and its two delimiters, four characters that match_balance has found to be
          // present.
          p += 4;
          continue;
        }
        if (*(p + 1) == 'f') {
          p += 2;
          if (*p != '[') luaL_error(ms->L, "%s", "missing `[' after `%f' in pattern");
          const char* ep = class_end(ms, p);
          // Both edges of the subject count as a zero byte. `%f[%w]' thus succeeds at the 'c' of
          // "the cat", where a space outside the set meets a letter inside it, and also before a
          // word at the very start.
          int prev = (s == ms->src_init) ? '\0' : uchar(*(s - 1));
          int cur = (s < ms->src_end) ? uchar(*s) : '\0';
          if (match_bracket(prev, p, ep - 1) || !match_bracket(cur, p, ep - 1)) return NULL;
          // Only p moves: a frontier tests a place between two characters and consumes neither.
          p = ep;
          continue;
        }
        if (isdigit(uchar(*(p + 1)))) {
          s = match_capture(ms, s, uchar(*(p + 1)));
          if (s == NULL) return NULL;
          p += 2;
          continue;
        }
        break;
      default:
        break;
    }
    // a single-character class, perhaps with a repetition suffix
    const char* ep = class_end(ms, p);
    // At the end of the subject m is false without reading a character; the items marked `?', `*'
    // and `-' can still match there as empty.
    bool m = s < ms->src_end && single_match(uchar(*s), p, ep);
    switch (*ep) {
      case '?': {
        const char* res;
        // Tries with the character first. If the rest then fails, the item is dropped and the loop
        // goes on from the same s, without another nested call.
        if (m && (res = match(ms, s + 1, ep + 1)) != NULL) return res;
        p = ep + 1;
        continue;
      }
      case '*':
        return max_expand(ms, s, p, ep);
      case '+':
        // The one required character is already taken, so max_expand starts after it and may find
        // zero more.
        return m ? max_expand(ms, s + 1, p, ep) : NULL;
      case '-':
        return min_expand(ms, s, p, ep);
      default:
        if (!m) return NULL;
        s++;
        p = ep;
        continue;
    }
  }
}

void push_capture(MatchState* ms, int i) {
  long l = ms->capture[i].len;
  // Reached when the pattern ends with a capture still open, as in "(a": do_match accepts the end
  // of the pattern without looking at the captures.
  if (l == kCapUnfinished) luaL_error(ms->L, "unfinished capture");
  if (l == kCapPosition)
    lua_pushnumber(ms->L, (lua_Number)(ms->capture[i].init - ms->src_init + 1));
  else
    lua_pushlstring(ms->L, ms->capture[i].init, (size_t)l);
}

// Pushes the captures, or the whole match [s, e) when there are none and s is given.
int push_captures(MatchState* ms, const char* s, const char* e) {
  // The number of captures depends on the pattern, so stack space is requested before any are
  // pushed.
  luaL_checkstack(ms->L, ms->level, "too many captures");
  if (ms->level == 0 && s) {
    lua_pushlstring(ms->L, s, e - s);
    return 1;
  }
  for (int i = 0; i < ms->level; i++) push_capture(ms, i);
  return ms->level;
}

void init_match(MatchState* ms, lua_State* L, const char* s, size_t l) {
  ms->L = L;
  ms->src_init = s;
  ms->src_end = s + l;
  ms->level = 0;
  ms->depth = 0;
}

// Plain search by length, so zero bytes in either string are ordinary data. memchr jumps to the
// next candidate for the first byte and memcmp checks the others; an empty p is found at once at
// s.
const char* find_plain(const char* s, size_t ls, const char* p, size_t lp) {
  if (lp == 0) return s;
  if (lp > ls) return NULL;
  // The last start where p still fits, which keeps the memcmp below inside s.
  const char* last = s + (ls - lp);
  for (const char* q = s; q <= last; q++) {
    q = (const char*)memchr(q, *p, last - q + 1);
    if (q == NULL) return NULL;
    if (memcmp(q + 1, p + 1, lp - 1) == 0) return q;
  }
  return NULL;
}

int str_find(lua_State* L) {
  size_t l1, l2;
  const char* s = luaL_checklstring(L, 1, &l1);
  const char* p = luaL_checklstring(L, 2, &l2);
  // From here init is an offset from 0, clamped to 0 .. l1. The value l1 is allowed, so that an
  // empty match just after the last character can be found.
  long init = relpos(luaL_optint32(L, 3, 1), l1) - 1;
  if (init < 0)
    init = 0;
  else if ((size_t)init > l1)
    init = (long)l1;
  // A true fourth argument, or a pattern without special characters, needs no matcher.
  if (lua_toboolean(L, 4) || strpbrk(p, kSpecials) == NULL) {
    const char* s2 = find_plain(s + init, l1 - init, p, l2);
    if (s2) {
      lua_pushnumber(L, (lua_Number)(s2 - s + 1));
      // The end position is inclusive. "l" in "hello" gives 3 and 3, and an empty pattern gives 1
      // and 0, an end before its start.
      lua_pushnumber(L, (lua_Number)(s2 - s + l2));
      return 2;
    }
  } else {
    MatchState ms;
    bool anchor = (*p == '^');
    if (anchor) p++;
    const char* s1 = s + init;
    init_match(&ms, L, s, l1);
    do {
      ms.level = 0;
      const char* res = match(&ms, s1, p);
      if (res != NULL) {
        lua_pushnumber(L, (lua_Number)(s1 - s + 1));
        lua_pushnumber(L, (lua_Number)(res - s));
        // With s NULL nothing extra is pushed when the pattern has no captures, so the caller gets
        // just the two positions.
        return push_captures(&ms, NULL, NULL) + 2;
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  lua_pushnil(L);
  return 1;
}

// One step of the iterator made by str_gfind. Its upvalues are the subject, the pattern and the
// offset where the next search starts. `^' has no special meaning here, since it reaches do_match
// and is matched as a plain character.
int gfind_step(lua_State* L) {
  const char* s = lua_tostring(L, lua_upvalueindex(1));
  size_t ls = lua_strlen(L, lua_upvalueindex(1));
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  MatchState ms;
  init_match(&ms, L, s, ls);
  for (const char* src = s + (size_t)lua_tonumber(L, lua_upvalueindex(3)); src <= ms.src_end; src++) {
    ms.level = 0;
    const char* e = match(&ms, src, p);
    if (e != NULL) {
      size_t next = e - s;
      // Without this an empty match would be found again forever. At the end of the subject the
      // offset becomes ls + 1, so the next call skips the loop and returns nothing, which ends a
      // for loop.
      if (e == src) next++;  // an empty match moves on by one
      lua_pushnumber(L, (lua_Number)next);
      lua_replace(L, lua_upvalueindex(3));
      return push_captures(&ms, src, e);
    }
  }
  return 0;
}

int str_gfind(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  // The starting offset. Together with the two strings left by lua_settop it makes up the three
  // upvalues.
  lua_pushnumber(L, 0);
  lua_pushplaincclosure(L, gfind_step, 3);
  return 1;
}

// Appends the replacement for the match [s, e). A string or number is used as a template in which
// `%1' to `%9' insert captures; a function is called with the captures, or with the whole match if
// there are none.
void add_replacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
  lua_State* L = ms->L;
  if (lua_type(L, 3) == LUA_TSTRING || lua_type(L, 3) == LUA_TNUMBER) {
    const char* r = lua_tostring(L, 3);
    size_t l = lua_strlen(L, 3);
    for (size_t i = 0; i < l; i++) {
      if (r[i] != kEsc) {
        luaL_putchar(b, r[i]);
        continue;
      }
      i++;  // the character after the escape
      if (!isdigit(uchar(r[i]))) {
        luaL_putchar(b, r[i]);
      } else {
        // check_capture refuses `%0' and any number above the captures in the pattern, so `%1' is
        // an error if the pattern has none.
        push_capture(ms, check_capture(ms, uchar(r[i])));
        luaL_addvalue(b);
      }
    }
    return;
  }
  lua_pushvalue(L, 3);
  int n = push_captures(ms, s, e);
  lua_call(L, n, 1);
  int t = lua_type(L, -1);
  if (t == LUA_TSTRING || t == LUA_TNUMBER)
    luaL_addvalue(b);
  else if (t == LUA_TWSTRING)
    luaL_error(L, "invalid replacement value (a wstring)");
  else
    lua_pop(L, 1);  // any other result removes the match
}

int str_gsub(lua_State* L) {
  size_t srcl;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checkstring(L, 2);
  // By default there is no real limit: an empty pattern can match before each character and once
  // at the end, which makes srcl + 1 matches.
  int max_s = luaL_optint32(L, 4, (int)(srcl + 1));
  bool anchor = (*p == '^');
  if (anchor) p++;
  int t = lua_type(L, 3);
  if (t == LUA_TWSTRING) luaL_typerror(L, 3, "string");
  luaL_argcheck(L, t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TFUNCTION, 3,
                "string or function expected");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  MatchState ms;
  init_match(&ms, L, src, srcl);
  int n = 0;
  while (n < max_s) {
    // A successful match leaves its captures recorded, so they are cleared before the next try.
    ms.level = 0;
    const char* e = match(&ms, src, p);
    if (e) {
      n++;
      add_replacement(&ms, &b, src, e);
    }
    // Progress is made on each round: either past the match, or by copying one character after an
    // empty match or a failure. For "abc" with "%w*" and "x", the word is replaced, then the empty
    // match at the end, giving "xx" and 2.
    if (e && e > src)
      src = e;
    else if (src < ms.src_end)
      luaL_putchar(&b, *src++);
    else
      break;
    if (anchor) break;
  }
  // Copies what is left after the match limit or an anchored try ended the loop early.
  luaL_addlstring(&b, src, ms.src_end - src);
  luaL_pushresult(&b);
  lua_pushnumber(L, (lua_Number)n);
  return 2;
}

// ---------------------------------------------------------------- format

const int kMaxItem = 512;
// Longest specification accepted, counting the percent sign and the conversion letter.
const int kMaxFormat = 20;
const char* const kFlags = "-+ #0";

void add_quoted(lua_State* L, luaL_Buffer* b, int arg) {
  size_t l;
  const char* s = luaL_checklstring(L, arg, &l);
  luaL_putchar(b, '"');
  for (; l > 0; l--, s++) {
    switch (*s) {
      case '"':
      case '\\':
      case '\n':
        luaL_putchar(b, '\\');
        luaL_putchar(b, *s);
        break;
      case '\0':
        // All three digits are written so that a digit following in the data cannot be read as
        // part of the escape.
        luaL_addlstring(b, "\\000", 4);
        break;
      default:
        luaL_putchar(b, *s);
        break;
    }
  }
  luaL_putchar(b, '"');
}

// One character of %Q; wide tells the escape width of unprintable characters.
void add_quoted_char(luaL_Buffer* b, unsigned c, bool wide) {
  static const char kNamed[] = "abtnvfr";  // characters 7 to 13
  char buf[8];
  // Character 10 picks index 3, which is 'n'.
  if (c >= 7 && c <= 13) {
    luaL_putchar(b, '\\');
    luaL_putchar(b, kNamed[c - 7]);
  } else if (c == '"' || c == '\\') {
    luaL_putchar(b, '\\');
    luaL_putchar(b, (char)c);
  } else if (c >= 256 || !isprint((int)c)) {
    // The fixed width lets str_lualex read the text back: it takes at most two hex digits, or four
    // in wide mode, so a following letter such as 'a' is not absorbed.
    int n = snprintf(buf, sizeof(buf), wide ? "\\x%04x" : "\\x%02x", c);
    luaL_addlstring(b, buf, (size_t)n);
  } else {
    luaL_putchar(b, (char)c);
  }
}

void add_wide_quoted(lua_State* L, luaL_Buffer* b, int arg) {
  if (lua_type(L, arg) == LUA_TWSTRING) {
    size_t l = lua_strlen(L, arg);
    const unsigned short* w = lua_towstring(L, arg);
    luaL_putchar(b, 'L');
    luaL_putchar(b, '"');
    for (size_t i = 0; i < l; i++) add_quoted_char(b, w[i], true);
  } else {
    size_t l;
    const char* s = luaL_checklstring(L, arg, &l);
    luaL_putchar(b, '"');
    for (size_t i = 0; i < l; i++) add_quoted_char(b, uchar(s[i]), false);
  }
  luaL_putchar(b, '"');
}

// Appends the argument as raw bytes, least significant first.
void add_raw(lua_State* L, luaL_Buffer* b, int arg, char code) {
  lua_Number d = luaL_checknumber(L, arg);
  unsigned char bytes[8];
  size_t n = 0;
  uint64_t v = 0;
  switch (code) {
    case 'F': {
      memcpy(&v, &d, 8);
      n = 8;
      break;
    }
    case 'f': {
      float f = (float)d;
      uint32_t u;
      memcpy(&u, &f, 4);
      v = u;
      n = 4;
      break;
    }
    case 'd': v = (uint64_t)trunc64(d); n = 4; break;
    case 'w': v = (uint64_t)trunc64(d); n = 2; break;
    case 'b': v = (uint64_t)trunc64(d); n = 1; break;
    default: return;
  }
  // Shifting fixes the byte order independently of the machine.
  for (size_t i = 0; i < n; i++) bytes[i] = (unsigned char)(v >> (8 * i));
  luaL_addlstring(b, (const char*)bytes, n);
}

// Copies one specification into form, ready for snprintf, and returns the position of its
// conversion letter. From "5.2f" it makes "%5.2f" and returns the 'f'.
const char* scan_format(lua_State* L, const char* strfrmt, char* form, bool* hasprecision) {
  const char* p = strfrmt;
  while (*p != '\0' && strchr(kFlags, *p)) p++;
  if (isdigit(uchar(*p))) p++;  // width: at most two digits
  if (isdigit(uchar(*p))) p++;
  if (*p == '.') {
    p++;
    *hasprecision = true;
    if (isdigit(uchar(*p))) p++;  // precision: at most two digits
    if (isdigit(uchar(*p))) p++;
  }
  if (isdigit(uchar(*p))) luaL_error(L, "invalid format (width or precision too long)");
  // p - strfrmt + 2 counts the percent sign, the modifiers and the letter; at the limit of 20 the
  // terminator goes into the last element of form.
  if (p - strfrmt + 2 > kMaxFormat) luaL_error(L, "invalid format (too long)");
  form[0] = '%';
  memcpy(form + 1, strfrmt, p - strfrmt + 1);
  form[p - strfrmt + 2] = '\0';
  return p;
}

int str_format(lua_State* L) {
  int arg = 1;
  size_t sfl;
  const char* strfrmt = luaL_checklstring(L, arg, &sfl);
  const char* strfrmt_end = strfrmt + sfl;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (strfrmt < strfrmt_end) {
    if (*strfrmt != kEsc) {
      luaL_putchar(&b, *strfrmt++);
      continue;
    }
    if (*++strfrmt == kEsc) {
      luaL_putchar(&b, *strfrmt++);
      continue;
    }
    char form[kMaxFormat + 1];  // a specification of kMaxFormat characters and its terminator
    // Width and precision have at most two digits, so the longest number is about 410 characters:
    // the largest negative double with "%.99f" has a sign, 309 digits, a point and 99 decimals.
    char buff[kMaxItem];
    bool hasprecision = false;
    int n = 0;
    // Only a single digit followed by `$' is recognised as the old positional form.
    if (isdigit(uchar(*strfrmt)) && *(strfrmt + 1) == '$')
      return luaL_error(L, "obsolete option (d$) to `format'");
    arg++;
    strfrmt = scan_format(L, strfrmt, form, &hasprecision);
    // The format ended before a conversion letter, as with a lone `%' at its end; what scan_format
    // copied was the terminator.
    if (strfrmt >= strfrmt_end) return luaL_error(L, "invalid option to `format'");
    switch (*strfrmt++) {
      case 'c':
      case 'd':
      case 'i':
        // Numbers beyond the int range print as -2147483648 here, while the unsigned conversions
        // below wrap: 3e9 with `%u' stays 3000000000 and -1 becomes 4294967295.
        n = snprintf(buff, sizeof(buff), form, (int)trunc32(luaL_checknumber(L, arg)));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        n = snprintf(buff, sizeof(buff), form, (unsigned int)(uint32_t)trunc64(luaL_checknumber(L, arg)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        n = snprintf(buff, sizeof(buff), form, (double)luaL_checknumber(L, arg));
        break;
      case 'q':
        add_quoted(L, &b, arg);
        // The quoting functions write straight to the buffer, so the snprintf result handling
        // after the switch is skipped.
        continue;
      case 'Q':
        add_wide_quoted(L, &b, arg);
        continue;
      case 'B': {
        int t = lua_type(L, arg);
        // nil and a missing argument are accepted and print as "false".
        if (t != LUA_TBOOLEAN && t != LUA_TNIL && t != LUA_TNONE) luaL_typerror(L, arg, "boolean");
        luaL_addstring(&b, lua_toboolean(L, arg) ? "true" : "false");
        continue;
      }
      case 'b': {
        // The letter after `%b' picks the raw layout, so it is consumed as part of the
        // specification.
        char code = strfrmt < strfrmt_end ? *strfrmt++ : '\0';
        add_raw(L, &b, arg, code);
        continue;
      }
      case 's': {
        size_t l;
        const char* s = luaL_checklstring(L, arg, &l);
        // A width is at most 99 and could not pad such a string, so nothing is lost by skipping
        // snprintf. This path also keeps zero bytes, at which snprintf would stop.
        if (!hasprecision && l >= 100) {
          lua_pushvalue(L, arg);  // too long to format: keep it whole
          luaL_addvalue(&b);
          continue;
        }
        n = snprintf(buff, sizeof(buff), form, s);
        break;
      }
      default:
        return luaL_error(L, "invalid option to `format'");
    }
    // up to the first zero byte: "%c" of 0 appends nothing
    if (n > 0) luaL_addstring(&b, buff);
  }
  luaL_pushresult(&b);
  return 1;
}

// ---------------------------------------------------------------- pack and unpack

bool is_string_code(char c) { return c == 'A' || c == 'z' || c == 'p' || c == 'P' || c == 'a'; }

// strchr also finds the terminator of its string, so a zero byte in the format is ruled out
// separately.
bool is_item_code(char c) { return strchr("bchHiIlLfdnBAzpPa", c) != NULL && c != '\0'; }

// Reads a decimal number; absent reads as -1.
long read_count(const char** p, const char* end) {
  // The -1 lets callers tell a missing count from an explicit 0, which matters for `A' in
  // str_unpack.
  if (*p >= end || !isdigit(uchar(**p))) return -1;
  long n = 0;
  while (*p < end && isdigit(uchar(**p))) {
    // Further digits are consumed but ignored once n has nine digits, so the result never exceeds
    // 999999999 and cannot overflow.
    if (n < 100000000) n = n * 10 + (**p - '0');
    (*p)++;
  }
  return n;
}

void bad_code(lua_State* L, char c) {
  char msg[16];
  snprintf(msg, sizeof(msg), "bad code `%c'", c);
  luaL_argerror(L, 1, msg);
}

// Appends the low nbytes bytes of v. 0x1234 in two bytes gives 12 34 when big and 34 12 otherwise;
// get_uint reverses it.
void put_uint(std::string& out, uint64_t v, int nbytes, bool big) {
  for (int i = 0; i < nbytes; i++) {
    int shift = 8 * (big ? nbytes - 1 - i : i);
    out.push_back((char)(unsigned char)(v >> shift));
  }
}

uint64_t get_uint(const unsigned char* p, int nbytes, bool big) {
  uint64_t v = 0;
  for (int i = 0; i < nbytes; i++) v |= (uint64_t)p[big ? nbytes - 1 - i : i] << (8 * i);
  return v;
}

// Builds a binary record from a format and the arguments after it. Each item code uses one
// argument per repetition, so "i3" takes three, and the byte order can change between items.
int str_pack(lua_State* L) {
  size_t fl;
  const char* p = luaL_checklstring(L, 1, &fl);
  const char* end = p + fl;
  int arg = 2;
  bool big = false;
  LuaGuardedFrame guard;  // errors must unwind the strings below
  std::string out;
  int pad_state = 0;  // 0 none yet, 1 open, 2 closed
  size_t pad_start = 0;
  long pad_size = 0;
  int pad_fill = 0;
  while (p < end) {
    char c = *p++;
    bool wide = false;
    if (c == 'w') {
      if (p >= end) break;
      wide = true;
      c = *p++;
    }
    switch (c) {
      case '<':
      case '=':
        // `=' selects little-endian too, whatever the machine uses.
        big = false;
        continue;
      case '>':
        big = true;
        continue;
      case ' ':
      case ',':
        continue;
      // The first `@size:fill' opens a padded field and the next `@' closes it, filling up to
      // size. "@8z@" with "abc" writes 4 bytes and then 4 of fill. Longer content is not cut, a
      // field left open gets no padding, and later `@' marks have no effect.
      case '@': {
        long size = read_count(&p, end);
        long fill = 0;
        if (p < end && *p == ':') {
          p++;
          fill = read_count(&p, end);
        }
        if (pad_state == 0) {
          pad_state = 1;
          pad_start = out.size();
          pad_size = size < 0 ? 0 : size;
          pad_fill = fill < 0 ? 0 : (int)(fill & 0xFF);
        } else if (pad_state == 1) {
          pad_state = 2;
          size_t written = out.size() - pad_start;
          if ((long)written < pad_size) out.append((size_t)pad_size - written, (char)pad_fill);
        }
        continue;
      }
      default:
        break;
    }
    if (!is_item_code(c)) bad_code(L, c);
    long count = read_count(&p, end);
    // A missing count and a count of 0 both mean one item.
    if (count <= 0) count = 1;
    for (long k = 0; k < count; k++, arg++) {
      if (is_string_code(c)) {
        std::string data;
        size_t len;
        if (wide) {
          const unsigned short* w = luaL_checklwstring(L, arg, &len);
          // Wide units follow the current byte order as well, so data already holds the final
          // bytes.
          for (size_t i = 0; i < len; i++) put_uint(data, w[i], 2, big);
        } else {
          const char* s = luaL_checklstring(L, arg, &len);
          data.assign(s, len);
        }
        // The prefix holds the number of characters, not bytes, for wide strings also; str_unpack
        // multiplies by the unit size.
        if (c == 'p') put_uint(out, len, 1, big);
        if (c == 'P') put_uint(out, len, 2, big);
        if (c == 'a') put_uint(out, len, 4, big);
        out += data;
        if (c == 'z') out.append(wide ? 2 : 1, '\0');
        continue;
      }
      if (c == 'B') {
        if (lua_type(L, arg) != LUA_TBOOLEAN) luaL_error(L, "expected a boolean");
        out.push_back(lua_toboolean(L, arg) ? 1 : 0);
        continue;
      }
      lua_Number d = luaL_checknumber(L, arg);
      switch (c) {
        // `b' and `c' differ for large numbers: 4294967301 gives 5 through trunc64, but trunc32
        // yields INT32_MIN, whose low byte is 0.
        case 'b': out.push_back((char)(unsigned char)trunc64(d)); break;
        case 'c': out.push_back((char)(unsigned char)trunc32(d)); break;
        case 'h': put_uint(out, (uint16_t)trunc32(d), 2, big); break;
        case 'H': put_uint(out, (uint16_t)trunc64(d), 2, big); break;
        case 'i':
        case 'l': put_uint(out, (uint32_t)trunc32(d), 4, big); break;
        case 'I':
        case 'L': put_uint(out, (uint32_t)trunc64(d), 4, big); break;
        case 'f': {
          float f = (float)d;
          uint32_t u;
          memcpy(&u, &f, 4);
          put_uint(out, u, 4, big);
          break;
        }
        default: {  // 'd', 'n'
          uint64_t u;
          // The bits of the double go through put_uint, so floating-point items obey the byte
          // order like integers.
          memcpy(&u, &d, 8);
          put_uint(out, u, 8, big);
          break;
        }
      }
    }
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// Pushes a string of n characters read from p (wide: 2n bytes).
void push_data(lua_State* L, const unsigned char* p, size_t n, bool wide, bool big) {
  if (!wide) {
    lua_pushlstring(L, (const char*)p, n);
    return;
  }
  // The vector must be released if lua_pushlwstring raises an error.
  LuaGuardedFrame guard;
  std::vector<unsigned short> w(n);
  for (size_t i = 0; i < n; i++) w[i] = (unsigned short)get_uint(p + 2 * i, 2, big);
  lua_pushlwstring(L, w.data(), n);
}

// Reads items from the string in argument 1 by the format in argument 2, starting at the position
// in argument 3. It returns the next position first and then the values. Running out of data is
// not an error: reading stops and the values found so far are returned.
int str_unpack(lua_State* L) {
  size_t ls, fl;
  const unsigned char* s = (const unsigned char*)luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &fl);
  const char* end = p + fl;
  long init = luaL_optint32(L, 3, 1);
  size_t pos = init > 1 ? (size_t)init - 1 : 0;
  bool big = false;
  int base = lua_gettop(L);
  while (p < end) {
    char c = *p++;
    bool wide = false;
    if (c == 'w') {
      if (p >= end) break;
      wide = true;
      c = *p++;
    }
    if (c == '<' || c == '=') {
      big = false;
      continue;
    }
    if (c == '>') {
      big = true;
      continue;
    }
    if (c == ' ' || c == ',') continue;
    if (!is_item_code(c)) bad_code(L, c);
    long count = read_count(&p, end);
    long reps = count <= 0 ? 1 : count;
    // For `A' the number is a length, not a repetition: "A5" gives one string of five characters,
    // "A" one character and "A0" an empty string.
    if (c == 'A') reps = 1;
    for (long k = 0; k < reps; k++) {
      // pos may start beyond the data, where an unsigned subtraction would wrap round.
      size_t left = pos < ls ? ls - pos : 0;
      const unsigned char* q = s + pos;
      luaL_checkstack(L, 1, "too many results");
      if (is_string_code(c)) {
        size_t unit = wide ? 2 : 1;
        size_t n, skip = 0;
        if (c == 'A') {
          n = count < 0 ? 1 : (size_t)count;
        } else if (c == 'z') {
          size_t i = 0;
          while (i + unit <= left && get_uint(q + i, (int)unit, big) != 0) i += unit;
          if (i + unit > left) goto done;  // no terminator
          n = i / unit;
          skip = unit;
        } else {
          int lb = c == 'p' ? 1 : c == 'P' ? 2 : 4;
          // Leaving before pos changes makes the returned position point at the item that could
          // not be read.
          if (left < (size_t)lb) goto done;
          n = (size_t)get_uint(q, lb, big);
          q += lb;
          left -= lb;
          skip = lb;  // the length prefix comes before the data
        }
        // Dividing left, rather than multiplying n, keeps a large length from overflowing the
        // test.
        if (n > left / unit) goto done;
        push_data(L, q, n, wide, big);
        // n counts characters and skip the terminator or prefix. A `p' item holding "abc" advances
        // by 3 + 1 = 4.
        pos += n * unit + skip;
        continue;
      }
      int size = (c == 'b' || c == 'c' || c == 'B') ? 1 : (c == 'h' || c == 'H') ? 2 : (c == 'd' || c == 'n') ? 8 : 4;
      if (left < (size_t)size) goto done;
      uint64_t v = get_uint(q, size, big && size > 1);
      switch (c) {
        case 'b': lua_pushnumber(L, (lua_Number)(uint8_t)v); break;
        // The narrowing casts decide the sign: a byte of 0xFF is 255 for `b' and -1 for `c'.
        case 'c': lua_pushnumber(L, (lua_Number)(int8_t)(uint8_t)v); break;
        case 'h': lua_pushnumber(L, (lua_Number)(int16_t)(uint16_t)v); break;
        case 'H': lua_pushnumber(L, (lua_Number)(uint16_t)v); break;
        case 'i':
        case 'l': lua_pushnumber(L, (lua_Number)(int32_t)(uint32_t)v); break;
        case 'I':
        case 'L': lua_pushnumber(L, (lua_Number)(uint32_t)v); break;
        case 'B': lua_pushboolean(L, v != 0); break;
        case 'f': {
          uint32_t u = (uint32_t)v;
          float f;
          memcpy(&f, &u, 4);
          lua_pushnumber(L, (lua_Number)f);
          break;
        }
        default: {
          double d;
          memcpy(&d, &v, 8);
          lua_pushnumber(L, d);
          break;
        }
      }
      pos += size;
    }
  }
done:
  lua_pushnumber(L, (lua_Number)(pos + 1));
  // The position is known only at the end, so it is moved below the values, straight after the
  // original arguments.
  lua_insert(L, base + 1);
  return lua_gettop(L) - base;
}

// ---------------------------------------------------------------- lualex

void lex_put(luaL_Buffer* b, unsigned c, bool wide) {
  // A wide unit is written as two bytes, low byte first, whatever the machine's order.
  luaL_putchar(b, (char)(c & 0xFF));
  if (wide) luaL_putchar(b, (char)((c >> 8) & 0xFF));
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces the backslash escapes in a string by the characters they stand for. With a nonzero
// second argument each resulting character takes two bytes, and plain input bytes are widened with
// a zero high byte.
int str_lualex(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  bool wide = luaL_checknumber(L, 2) != 0;
  const char* end = s + l;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (s < end) {
    unsigned char c = uchar(*s++);
    if (c != '\\') {
      lex_put(&b, c, wide);
      continue;
    }
    if (s >= end) {  // a backslash at the very end
      lex_put(&b, 0, wide);
      break;
    }
    c = uchar(*s++);
    switch (c) {
      case 'a': lex_put(&b, 7, wide); break;
      case 'b': lex_put(&b, 8, wide); break;
      case 'f': lex_put(&b, 12, wide); break;
      case 'n': lex_put(&b, 10, wide); break;
      case 'r': lex_put(&b, 13, wide); break;
      case 't': lex_put(&b, 9, wide); break;
      case 'v': lex_put(&b, 11, wide); break;
      case 'x': {
        // Without a hex digit after it, `\x' stands for the letter itself.
        if (s >= end || hex_value(uchar(*s)) < 0) {
          lex_put(&b, 'x', wide);
          break;
        }
        unsigned v = 0;
        // Stops at the first non-digit or the width limit: "\x414" gives 'A' and then '4' in
        // narrow mode, but the single unit 0x414 in wide mode.
        for (int i = 0; i < (wide ? 4 : 2) && s < end && hex_value(uchar(*s)) >= 0; i++)
          v = v * 16 + (unsigned)hex_value(uchar(*s++));
        lex_put(&b, v, wide);
        break;
      }
      default:
        if (isdigit(c)) {
          unsigned v = c - '0';
          for (int i = 1; i < 3 && s < end && isdigit(uchar(*s)); i++) v = v * 10 + (unsigned)(*s++ - '0');
          // Up to three decimal digits are read and cut to one byte even in wide mode, so "\300"
          // gives 44.
          lex_put(&b, v & 0xFF, wide);
        } else {
          // Other characters stand for themselves, which covers an escaped quote, backslash or
          // newline.
          lex_put(&b, c, wide);
        }
        break;
    }
  }
  luaL_pushresult(&b);
  return 1;
}

const luaL_reg str_funcs[] = {
    {"len", str_len},       {"sub", str_sub},     {"lower", str_lower},   {"upper", str_upper},
    {"char", str_char},     {"rep", str_rep},     {"byte", str_byte},     {"format", str_format},
    {"dump", str_dump},     {"find", str_find},   {"gfind", str_gfind},   {"gsub", str_gsub},
    {"lualex", str_lualex}, {NULL, NULL},
};

const luaL_reg str_record_funcs[] = {
    {"pack", str_pack},
    {"unpack", str_unpack},
    {NULL, NULL},
};

}  // namespace

LUALIB_API int luaopen_string(lua_State* L) {
  luaL_openplainlib(L, LUA_STRLIBNAME, str_funcs, 0);
  // The table is pushed again for lua_settypemetatable, so that the library itself can still be
  // extended below and returned.
  lua_pushvalue(L, -1);
  lua_settypemetatable(L, LUA_TSTRING);  // strings index the library: s:upper()
  luaL_openplainlib(L, NULL, str_record_funcs, 0);
  return 1;
}
