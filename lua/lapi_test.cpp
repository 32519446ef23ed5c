// The C interface: types, userdata, pseudo-indices, stack growth, metatables, memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lua/lobject.h"
#include "lua/lrt_test_util.h"
#include "lua/lstate.h"

namespace {

// The loop runs from tag 0 to LUA_TWSTRING, so the names table must hold one entry per tag in tag
// order. "userdata" appears twice because tags 2 and 7 share that name.
TEST(LuaApi, TypeNames) {
  lrt::State s;
  const char* const names[] = {"nil", "boolean", "userdata", "number", "string",
                               "table", "function", "userdata", "thread", "wstring"};
  for (int t = 0; t <= LUA_TWSTRING; t++) EXPECT_STREQ(lua_typename(s.L, t), names[t]);
  EXPECT_STREQ(lua_typename(s.L, LUA_TNONE), "no value");
  EXPECT_EQ(lua_type(s.L, 5), LUA_TNONE);
}

TEST(LuaApi, WideStringsThroughTheApi) {
  lrt::State s;
  const unsigned short w[] = {'a', 0x263A, 'c', 0};
  lua_pushwstring(s.L, w);
  EXPECT_EQ(lua_type(s.L, -1), LUA_TWSTRING);
  EXPECT_STREQ(lua_typename(s.L, lua_type(s.L, -1)), "wstring");
  // A wide string counts as a string for lua_isstring, yet lua_tostring gives null for it. Callers
  // that need the text must check for null or ask for the wide form.
  EXPECT_TRUE(lua_isstring(s.L, -1));
  EXPECT_EQ(lua_tostring(s.L, -1), nullptr);
  // Length is counted in 16-bit units without the closing zero: 'a', 0x263A and 'c' make 3.
  EXPECT_EQ(lua_strlen(s.L, -1), 3u);
  EXPECT_EQ(lua_wcslen(lua_towstring(s.L, -1)), 3u);
  EXPECT_EQ(lua_towstring(s.L, -1)[1], 0x263A);
  // Interned: the same units give the same object.
  lua_pushlwstring(s.L, w, 3);
  EXPECT_TRUE(lua_rawequal(s.L, -1, -2));
  lua_pushlstring(s.L, "a", 1);
  lua_pushlwstring(s.L, w, 1);
  EXPECT_FALSE(lua_rawequal(s.L, -1, -2));  // never equal to a byte string
  lua_pushwstring(s.L, nullptr);
  EXPECT_TRUE(lua_isnil(s.L, -1));
  // A number converts in place.
  lua_pushnumber(s.L, 12.5);
  // Conversion replaces the number in its stack slot, which is why the type of index -1 is checked
  // again right after the call.
  const unsigned short* n = lua_towstring(s.L, -1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(lua_type(s.L, -1), LUA_TWSTRING);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(n)), u"12.5");
  lua_pushnumber(s.L, 7);
  // lua_strlen accepts a number and measures its text, so 7 gives 1. A boolean has no text form
  // and gives 0 instead of an error.
  EXPECT_EQ(lua_strlen(s.L, -1), 1u);
  lua_pushboolean(s.L, 1);
  EXPECT_EQ(lua_strlen(s.L, -1), 0u);
  EXPECT_EQ(lua_towstring(s.L, -1), nullptr);
}

TEST(LuaApi, UserdataLengthsAndBoxedPointers) {
  lrt::State s;
  void* block = lua_newuserdata(s.L, 3);
  // The stored length is rounded up to an even number: 3 becomes 4, while 0 stays 0.
  EXPECT_EQ(uvalue(s.L->top - 1)->uv.len, 4u);
  EXPECT_EQ(lua_touserdata(s.L, -1), block);
  EXPECT_EQ(lua_topointer(s.L, -1), block);
  lua_newuserdata(s.L, 0);
  EXPECT_EQ(uvalue(s.L->top - 1)->uv.len, 0u);
  int target = 42;
  lua_pushboxedpointer(s.L, &target);
  EXPECT_EQ(lua_type(s.L, -1), LUA_TUSERDATA);
  // A boxed pointer has length 1, an odd value that the rounding in lua_newuserdata does not
  // produce. lua_touserdata then yields the stored pointer and not the address of the block.
  EXPECT_EQ(uvalue(s.L->top - 1)->uv.len, 1u);
  EXPECT_EQ(lua_touserdata(s.L, -1), &target);
  EXPECT_EQ(lua_topointer(s.L, -1), &target);
  // Both kinds get the userdata type's metatable.
  lua_getmetatable(s.L, -1);
  lua_gettypemetatable(s.L, LUA_TUSERDATA);
  EXPECT_TRUE(lua_rawequal(s.L, -1, -2));
  lua_settop(s.L, 0);
  lua_setgcthreshold(s.L, 0);  // boxed pointers are freed with their own size
}

TEST(LuaApi, PseudoIndicesReachTheRegistry) {
  lrt::State s;
  lua_newtable(s.L);
  lua_pushliteral(s.L, "three");
  lua_rawseti(s.L, -2, 1);
  // This pops the table and stores it as registry[3]. Index -40003 then reads it back, since a
  // pseudo-index of -40000 - n stands for registry[n]; -40004 names an unset slot and reads as
  // nil.
  lua_rawseti(s.L, LUA_REGISTRYINDEX, 3);
  lua_pushvalue(s.L, -40003);
  ASSERT_EQ(lua_type(s.L, -1), LUA_TTABLE);
  lua_rawgeti(s.L, -1, 1);
  EXPECT_STREQ(lua_tostring(s.L, -1), "three");
  lua_pushvalue(s.L, -40004);
  EXPECT_TRUE(lua_isnil(s.L, -1));
  EXPECT_EQ(lua_type(s.L, lua_registryintindex(3)), LUA_TTABLE);
  // -40000 is an upvalue index: never acceptable (no C closure here).
  EXPECT_EQ(lua_type(s.L, -40000), LUA_TNONE);
  lua_pushvalue(s.L, LUA_GLOBALSINDEX);
  lua_pushvalue(s.L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_rawequal(s.L, -1, -2));
}

static int upvalue_probe(lua_State* L) {
  // The closure is created with one upvalue, so index 1 must give the number and index 2, just
  // past the end, must read as no value without raising an error.
  lua_pushboolean(L, lua_type(L, lua_upvalueindex(1)) == LUA_TNUMBER);
  lua_pushboolean(L, lua_type(L, lua_upvalueindex(2)) == LUA_TNONE);
  return 2;
}

TEST(LuaApi, UpvalueIndicesStopAtTheClosuresUpvalues) {
  lrt::State s;
  lua_pushnumber(s.L, 1);
  lua_pushcclosure(s.L, upvalue_probe, 1);
  lua_call(s.L, 0, 2);
  EXPECT_TRUE(lua_toboolean(s.L, -1));
  EXPECT_TRUE(lua_toboolean(s.L, -2));
}

// A numeric field n wins over the contents and is truncated: {n = 3.9, 1} gives 3 although only
// one element exists. A non-numeric n is ignored, so {n = 'x', 5, 6} gives 2. Otherwise the
// largest numeric key counts, holes included, and a key of 2.5 is cut to 2.
TEST(LuaApi, Maxn) {
  struct Case {
    const char* table;
    int n;
  } const cases[] = {
      {"{1, 2, nil, 4}", 4}, {"{n = 7}", 7},    {"{[2.5] = true}", 2}, {"{}", 0},
      {"{n = 'x', 5, 6}", 2}, {"{[10] = 1, 2}", 10}, {"{1, 2, 3, nil}", 3}, {"{n = 3.9, 1}", 3},
  };
  lrt::State s;
  for (const auto& c : cases) {
    std::string code = std::string("return ") + c.table;
    ASSERT_EQ(luaL_loadbuffer(s.L, code.data(), code.size(), "=t"), 0);
    ASSERT_EQ(lua_pcall(s.L, 0, 1, 0), 0);
    EXPECT_EQ(lua_maxn(s.L, -1), c.n) << c.table;
    lua_pop(s.L, 1);
  }
}

static int push_many(lua_State* L) {
  for (int i = 0; i < 100; i++) lua_pushnumber(L, i);
  // The function gets no arguments, so lua_gettop sees just the 100 values pushed by the loop.
  // None of these pushes is preceded by lua_checkstack.
  lua_pushnumber(L, lua_gettop(L));
  return 1;
}

TEST(LuaApi, PushesGrowTheStack) {
  lrt::State s;
  lua_pushcfunction(s.L, push_many);
  ASSERT_EQ(lua_pcall(s.L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(s.L, -1), 100);
  lua_settop(s.L, 0);
  for (int i = 0; i < 5000; i++) lua_pushnumber(s.L, i);
  // Index 4000 holds 3999 because the loop starts at 0 and stack indices start at 1. Reading a
  // slot this deep also shows that the values survive the growth of the stack.
  EXPECT_EQ(lua_tonumber(s.L, 4000), 3999);
  lua_settop(s.L, 0);
  EXPECT_TRUE(lua_checkstack(s.L, 2000));
  // The limit applies to explicit requests: with an empty stack 2000 slots are granted and 2049
  // refused, although the plain pushes above went to 5000.
  EXPECT_FALSE(lua_checkstack(s.L, 2049));
}

TEST(LuaApi, Metatables) {
  lrt::State s;
  lua_newtable(s.L);
  // A fresh table already has a metatable, the one shared by the table type, so lua_getmetatable
  // succeeds without any earlier lua_setmetatable.
  ASSERT_TRUE(lua_getmetatable(s.L, -1));
  lua_gettypemetatable(s.L, LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(s.L, -1, -2));
  lua_pop(s.L, 2);
  // nil restores the default metatable (an empty table that is its own metatable).
  lua_pushnil(s.L);
  EXPECT_TRUE(lua_setmetatable(s.L, -2));
  ASSERT_TRUE(lua_getmetatable(s.L, -1));
  // The second call asks for the metatable of the metatable just pushed. Both being the same
  // object proves that the default is its own metatable.
  ASSERT_TRUE(lua_getmetatable(s.L, -1));
  EXPECT_TRUE(lua_rawequal(s.L, -1, -2));
  lua_settop(s.L, 0);
  // Values of other types report their slot; nil has none.
  lua_pushnumber(s.L, 1);
  ASSERT_TRUE(lua_getmetatable(s.L, -1));
  lua_gettypemetatable(s.L, LUA_TNUMBER);
  EXPECT_TRUE(lua_rawequal(s.L, -1, -2));
  lua_pushnil(s.L);
  EXPECT_FALSE(lua_getmetatable(s.L, -1));
  lua_pushnumber(s.L, 1);
  lua_newtable(s.L);
  EXPECT_FALSE(lua_setmetatable(s.L, -2));  // numbers take no own metatable
  lua_settop(s.L, 0);
  // Replacing a slot: only tables are stored.
  lua_newtable(s.L);
  lua_pushliteral(s.L, "mark");
  lua_pushnumber(s.L, 9);
  lua_rawset(s.L, -3);
  lua_settypemetatable(s.L, LUA_TNUMBER);
  // The number 3 is popped but not stored, so the slot keeps the table holding mark. The empty
  // stack and the lookup below check both halves of this.
  lua_pushnumber(s.L, 3);
  lua_settypemetatable(s.L, LUA_TNUMBER);
  EXPECT_EQ(lua_gettop(s.L), 0);
  // mark was set directly in the metatable and no __index was added, yet indexing a number finds
  // it there.
  EXPECT_EQ(s.Eval("(1).mark"), "9");
  lua_gettypemetatable(s.L, 0);
  EXPECT_TRUE(lua_isnil(s.L, -1));
}

TEST(LuaApi, ConcatAndFormat) {
  lrt::State s;
  lua_concat(s.L, 0);
  EXPECT_STREQ(lua_tostring(s.L, -1), "");
  lua_pushliteral(s.L, "x");
  lua_pushnumber(s.L, 2);
  lua_pushliteral(s.L, "y");
  // Concatenation takes the top three values and converts the number on the way, so "x", 2 and "y"
  // become "x2y".
  lua_concat(s.L, 3);
  EXPECT_STREQ(lua_tostring(s.L, -1), "x2y");
  EXPECT_STREQ(lua_pushfstring(s.L, "%s=%d %f %c%%", "k", 42, 1.5, 'z'), "k=42 1.5 z%");
  lua_pushstring(s.L, nullptr);
  EXPECT_TRUE(lua_isnil(s.L, -1));
}

TEST(LuaApi, ThreadsShareGlobals) {
  lrt::State s;
  ASSERT_EQ(s.Run("shared = 5"), "");
  lua_State* t = lua_newthread(s.L);
  lua_getglobal(t, "shared");
  EXPECT_EQ(lua_tonumber(t, -1), 5);
  lua_pushnumber(t, 8);
  // lua_xmove pops the value from the thread and pushes it on the main state, which works because
  // both belong to the same global state.
  lua_xmove(t, s.L, 1);
  EXPECT_EQ(lua_tonumber(s.L, -1), 8);
}

// An allocator with a byte budget; over budget it fails.
struct Budget {
  size_t used = 0;
  // The largest size_t means no limit, so a Budget only starts to refuse once a test lowers this
  // field.
  size_t limit = static_cast<size_t>(-1);
};

static void* budget_alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  Budget* b = static_cast<Budget*>(ud);
  if (nsize == 0) {
    free(ptr);
    b->used -= osize;
    return nullptr;
  }
  // Only growth is checked against the limit. With used 100 and limit 120, growing a block from 30
  // to 60 would need 130 and fails, while shrinking passes even when the budget is spent.
  if (nsize > osize && b->used + (nsize - osize) > b->limit) return nullptr;
  void* p = realloc(ptr, nsize);
  // The count changes only on success, because a failed realloc leaves the old block allocated and
  // still owned by the caller.
  if (p) b->used = b->used - osize + nsize;
  return p;
}

TEST(LuaApi, FailingAllocatorGivesTheMemoryError) {
  Budget b;
  {
    lrt::State s(lua_newstate(budget_alloc, &b));
    ASSERT_NE(s.L, nullptr);
    void* ud = nullptr;
    EXPECT_EQ(lua_getallocf(s.L, &ud), budget_alloc);
    EXPECT_EQ(ud, &b);
    // The limit is set relative to current use, so the state itself fits and the script's million
    // small tables run out of memory.
    b.limit = b.used + 64 * 1024;
    const char* code = "local t = {} for i = 1, 1000000 do t[i] = {i} end";
    ASSERT_EQ(luaL_loadbuffer(s.L, code, strlen(code), "=m"), 0);
    EXPECT_EQ(lua_pcall(s.L, 0, 0, 0), LUA_ERRMEM);
    EXPECT_STREQ(lua_tostring(s.L, -1), "not enough memory");
    lua_pop(s.L, 1);
    // Lifting the limit and evaluating again shows that the state stays usable after a memory
    // error.
    b.limit = static_cast<size_t>(-1);
    EXPECT_EQ(s.Eval("1 + 1"), "2");
  }
  EXPECT_EQ(b.used, 0u);  // closing frees every block
  // Opening fails cleanly at every step when memory runs out.
  for (size_t limit = 0; limit < 20000; limit += 97) {
    Budget small;
    small.limit = limit;
    lua_State* L = lua_newstate(budget_alloc, &small);
    if (L) {
      lua_close(L);
    }
    EXPECT_EQ(small.used, 0u) << limit;
  }
}

TEST(LuaApi, BlockTooBig) {
  lrt::State s;
  EXPECT_EQ(s.Run("local t = {} t[1] = 1"), "");
  lua_State* L = s.L;
  // A table constructor cannot ask for more than the array limit.
  EXPECT_NE(s.Run("local t = {&100000000}").find("table overflow"), std::string::npos);
  (void)L;
}

static int gc_mark(lua_State* L) {
  lua_pushliteral(L, "gc_ran");
  lua_rawget(L, LUA_REGISTRYINDEX);
  // The finaliser has no upvalues, so it finds its counter through the light userdata that the
  // test stored in the registry.
  int* count = static_cast<int*>(lua_touserdata(L, -1));
  (*count)++;
  return 0;
}

TEST(LuaApi, GcMetamethodsRunAtCollectionAndClose) {
  // The counter is declared outside the inner scope because closing the state still runs
  // finalisers that write through its address.
  int count = 0;
  {
    lrt::State s;
    lua_pushliteral(s.L, "gc_ran");
    lua_pushlightuserdata(s.L, &count);
    lua_rawset(s.L, LUA_REGISTRYINDEX);
    lua_newtable(s.L);
    lua_pushliteral(s.L, "__gc");
    lua_pushcfunction(s.L, gc_mark);
    lua_rawset(s.L, -3);
    lua_setglobal(s.L, "gcmeta");
    // The call to the undefined newud fails while the arguments are evaluated, so keep stays unset
    // here. The script error comes back as text; the userdata are made through the C interface
    // below.
    ASSERT_EQ(s.Run("keep = setmetatable(newud(), gcmeta)"), "test:1: attempt to call global `newud' (a nil value)");
    lua_newuserdata(s.L, 4);
    lua_getglobal(s.L, "gcmeta");
    lua_setmetatable(s.L, -2);
    lua_setglobal(s.L, "keep");
    lua_newuserdata(s.L, 4);
    lua_getglobal(s.L, "gcmeta");
    lua_setmetatable(s.L, -2);
    lua_pop(s.L, 1);
    // A threshold of 0 forces a full collection at once. The userdata held by keep survives it,
    // and the popped one is finalised.
    lua_setgcthreshold(s.L, 0);
    EXPECT_EQ(count, 1);  // the unreachable one
    lua_setgcthreshold(s.L, 0);
    EXPECT_EQ(count, 1);  // finalised only once
  }
  EXPECT_EQ(count, 2);  // the one still referenced runs at close
}

TEST(LuaApi, GcThresholdIsInKilobytes) {
  lrt::State s;
  EXPECT_GT(lua_getgccount(s.L), 0);
  // 4194304 kilobytes are 2^32 bytes, one more than 32 bits can hold, so the check also accepts a
  // value one kilobyte lower.
  lua_setgcthreshold(s.L, 4194304);
  EXPECT_GE(lua_getgcthreshold(s.L), 4194303);
  lua_setgcthreshold(s.L, 0);
  // After the forced collection the threshold is set to twice the memory still in use.
  EXPECT_EQ(lua_getgcthreshold(s.L), 2 * lua_getgccount(s.L));
}

}  // namespace

namespace {

// Throwing an int takes a path that lua_error does not use. The protected call must turn it into
// an ordinary run-time error and leave the state usable.
static int throws_foreign(lua_State*) { throw 42; }

TEST(LuaApi, ForeignExceptionsEndAtTheProtectedCall) {
  lrt::State s;
  lua_pushcfunction(s.L, throws_foreign);
  EXPECT_EQ(lua_pcall(s.L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(s.L, -1), "C++ exception");
  lua_pop(s.L, 1);
  EXPECT_EQ(s.Eval("1 + 2"), "3");
}

}  // namespace

namespace {

TEST(LuaApi, OddUserdataSizesRoundUp) {
  lrt::State s;
  lua_newuserdata(s.L, 1);
  EXPECT_EQ(uvalue(s.L->top - 1)->uv.len, 2u);
  lua_newuserdata(s.L, 7);
  EXPECT_EQ(uvalue(s.L->top - 1)->uv.len, 8u);
}

struct Bytes {
  std::string data;
  size_t pos = 0;
};

// Hands out one byte per call.
static const char* one_byte(lua_State*, void* ud, size_t* size) {
  Bytes* b = static_cast<Bytes*>(ud);
  if (b->pos >= b->data.size()) {
    *size = 0;
    return nullptr;
  }
  *size = 1;
  // The position advances on each call, and the data must stay alive until loading ends because
  // the reader returns a pointer into it.
  return b->data.data() + b->pos++;
}

// Writes the mark FF FE and then each character low byte first, so 'r' becomes 72 00. The zero
// high byte is right for ASCII text only.
static std::string utf16le(const char* text) {
  std::string out = "\xFF\xFE";
  for (const char* p = text; *p; p++) {
    out.push_back(*p);
    out.push_back('\0');
  }
  return out;
}

TEST(LuaApi, ByteOrderMarkSelectsTheWideSource) {
  lrt::State s;
  // Found even when the reader hands out one byte at a time.
  Bytes b;
  b.data = utf16le("# first line skipped\nreturn 40 + 2");
  ASSERT_EQ(lua_load(s.L, one_byte, &b, "=wide"), 0) << lua_tostring(s.L, -1);
  ASSERT_EQ(lua_pcall(s.L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tonumber(s.L, -1), 42);
  lua_pop(s.L, 1);
  // A single-byte source still loads.
  Bytes one;
  one.data = " ";
  EXPECT_EQ(lua_load(s.L, one_byte, &one, "=one"), 0);
  lua_pop(s.L, 1);
  // FE FF is not a byte-order mark here: the bytes reach the lexer and fail.
  std::string be = "\xFE\xFFreturn 1";
  EXPECT_EQ(luaL_loadbuffer(s.L, be.data(), be.size(), "=be"), LUA_ERRSYNTAX);
  lua_pop(s.L, 1);
}

}  // namespace

namespace {

int g_depth = 0;
static int recurse_c(lua_State* L) {
  g_depth++;
  lua_pushcfunction(L, recurse_c);
  lua_call(L, 0, 0);
  return 0;
}

TEST(LuaApi, CStackOverflowAtExactly200NestedCalls) {
  lrt::State s;
  g_depth = 0;
  lua_pushcfunction(s.L, recurse_c);
  EXPECT_EQ(lua_pcall(s.L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(s.L, -1), "C stack overflow");
  // Each body adds one before it calls the next, and the refused call never reaches its body. The
  // counter therefore stops one short of the limit of 200.
  EXPECT_EQ(g_depth, 199);  // the 200th nested call is refused
  lua_pop(s.L, 1);
  g_depth = 0;
  lua_pushcfunction(s.L, recurse_c);
  EXPECT_EQ(lua_pcall(s.L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(g_depth, 199);  // the count was restored after the error
}

}  // namespace
