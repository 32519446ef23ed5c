// The collector: weak tables, reachability through closures, threads and metatables.
#include <gtest/gtest.h>

#include <string>

#include "lua/lrt_test_util.h"
#include "lua/lstate.h"

namespace {

// Scripts run in a fresh state per test, drop or keep references, go through garbage collections,
// and their printed results or memory counts are checked. Where survival matters, junk tables are
// allocated after each collection, so that memory freed too early is likely to be reused and the
// error to show.
TEST(LuaGc, WeakTablesDropTheirEntries) {
  lrt::State s;
  ASSERT_EQ(s.Run("local keep = {}"
                  " wk = setmetatable({}, {__mode = 'k'}) wk[{}] = 1 wk[keep] = 2 wk[1] = {}"
                  " wv = setmetatable({}, {__mode = 'v'}) wv.a = {} wv.b = keep wv.c = 5"
                  " wkv = setmetatable({}, {__mode = 'kv'}) wkv[{}] = 1 wkv.x = {} wkv.y = keep"
                  " collect()"
                  " local n = 0 local k = next(wk, nil) while k do n = n + 1 k = next(wk, k) end out(n, wk[keep])"
                  " out(wv.a, wv.b == keep, wv.c)"
                  " n = 0 k = next(wkv, nil) while k do n = n + 1 k = next(wkv, k) end out(n, wkv.y == keep)"),
            "");
  // In wk only the entry with the unreachable key goes; in wkv an unreachable key or value is
  // enough, which leaves y.
  EXPECT_EQ(s.Out(), "2 2\nnil true 5\n1 true\n");
}

TEST(LuaGc, ReachableObjectsSurvive) {
  lrt::State s;
  ASSERT_EQ(s.Run("local function mk() local hidden = {v = 'up'} return function() return hidden.v end end"
                  " f = mk()"
                  " co = cocreate(function() local inner = {v = 'stack'} coyield() return inner.v end) coresume(co)"
                  " mt = setmetatable({}, {__index = {v = 'meta'}})"
                  " for i = 1, 5 do collect() local junk = {} for j = 1, 1000 do junk[j] = {j} end end"
                  " out(f(), mt.v, coresume(co))"),
            "");
  // Each value is reachable by one path only: an upvalue, a suspended coroutine's stack, a
  // metatable.
  EXPECT_EQ(s.Out(), "up meta true stack\n");
}

TEST(LuaGc, ClosureOutlivesItsCoroutine) {
  lrt::State s;
  ASSERT_EQ(s.Run("local co = cocreate(function() local x = {v = 'kept'} g = function() return x.v end coyield() end)"
                  " coresume(co) co = nil"
                  " for i = 1, 3 do collect() local junk = {} for j = 1, 1000 do junk[j] = {j} end end"
                  " out(g())"),
            "");
  // The captured x must outlive the stack it was created on, since g still uses it.
  EXPECT_EQ(s.Out(), "kept\n");
}

TEST(LuaGc, AutomaticCollectionKeepsMemoryBounded) {
  lrt::State s;
  ASSERT_EQ(s.Run("for i = 1, 200000 do local t = {i, tostring(i)} end"), "");
  // Each table is garbage after its own pass, so the count stays small without an explicit
  // collect().
  EXPECT_LT(lua_getgccount(s.L), 4096);
  // The threshold follows the live size.
  EXPECT_LE(lua_getgcthreshold(s.L), 4 * lua_getgccount(s.L) + 64);
}

}  // namespace
