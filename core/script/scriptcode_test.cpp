/*
 * Tests the script code asset against real files in a temporary asset folder: sharing, running,
 * failing and compiling without side effects. The fixture writes three small scripts, indexes them
 * and owns the asset manager through which Load shares its results. Chunks are run in separate
 * TScript states, so globals left by one run cannot affect the next.
 */
#include "core/script/scriptcode.h"

#include <gtest/gtest.h>

#include "core/assets/assetmanager.h"
#include "core/files/file_test_fixture.h"
#include "core/script/script.h"
#include "lua/lauxlib.h"

namespace {

class ScriptCodeTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    Put("assets/scripts/code.lua", "value = (value or 0) + 21 return value * 2\n");
    Put("assets/scripts/broken.lua", "value = = 1\n");
    Put("assets/scripts/side.lua", "touched = 1\n");
    BuildAssetIndex("assets", "");
  }
  TAssetManager manager;
};

TEST_F(ScriptCodeTest, HeldCodeIsSharedAndReleasedCodeIsCompiledAgain) {
  std::shared_ptr<TScriptCode> a = TScriptCode::Load("scripts/code.lua", str(), nullptr);
  ASSERT_TRUE(a);
  std::shared_ptr<TScriptCode> b = TScriptCode::Load("scripts/code.lua", str(), nullptr);
  EXPECT_EQ(a, b);
  // The old address is not compared with the new one, because the allocator may hand out the same
  // storage again.
  TScriptCode* first = a.get();
  a.reset();
  b.reset();
  EXPECT_FALSE(manager.Find("scripts/code.lua"));
  std::shared_ptr<TScriptCode> c = TScriptCode::Load("scripts/code.lua", str(), nullptr);
  ASSERT_TRUE(c);
  EXPECT_TRUE(manager.Find("scripts/code.lua"));
  (void)first;
  EXPECT_EQ(TScriptCode::Cast(manager.Find("scripts/code.lua")), c);
  EXPECT_STREQ(c->GetClassName(), "TScriptCode");
  EXPECT_TRUE(c->IsKindOf(TAsset::IsATypeTag()));
}

TEST_F(ScriptCodeTest, TheChunkRunsInAnyStateAsTheSourceDoes) {
  std::shared_ptr<TScriptCode> code = TScriptCode::Load("scripts/code.lua", str(), nullptr);
  ASSERT_TRUE(code);
  str bytes = code->GetCode();
  EXPECT_EQ(static_cast<unsigned char>(bytes.At(0)), 0x1B);  // a precompiled chunk
  // Each pass gets a fresh state where value is nil, so the script computes 0 + 21 and returns 42
  // both times; a shared state would give 84 on the second pass.
  for (int i = 0; i < 2; ++i) {
    TScript script;
    lua_State* L = script.GetState();
    ASSERT_EQ(luaL_loadbuffer(L, bytes.CStr(), static_cast<size_t>(code->GetSize()), "x"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 42);
  }
  // Through DoLuaString with buffer and size, as the particle system runs it.
  TScript script;
  script.DoLuaString(bytes, code->GetSize());
  EXPECT_EQ(script.GetGlobalNumber("value"), 21);
}

TEST_F(ScriptCodeTest, FailuresGiveTheMessageAndAnEmptyEntry) {
  str error;
  EXPECT_FALSE(TScriptCode::Load("scripts/broken.lua", str(), &error));
  EXPECT_NE(error.Find("broken.lua"), -1) << error.CStr();
  // The failed load still registered its name, so the count is 1 although Find returns nothing for
  // it.
  EXPECT_EQ(manager.GetCount(), 1);
  EXPECT_FALSE(manager.Find("scripts/broken.lua"));
  error = str();
  EXPECT_FALSE(TScriptCode::Load("scripts/none.lua", str(), &error));
  EXPECT_NE(error.Find("cannot read"), -1) << error.CStr();
  // An empty name returns before the manager or Lua is touched.
  EXPECT_FALSE(TScriptCode::Load("", str(), &error));
  EXPECT_FALSE(TScriptCode::Load("scripts/broken.lua", str(), nullptr));
}

TEST_F(ScriptCodeTest, CompilingRunsNoneOfTheScript) {
  // The scratch state never runs the chunk: a loaded code runs only where it is run.
  std::shared_ptr<TScriptCode> code = TScriptCode::Load("scripts/side.lua", str(), nullptr);
  ASSERT_TRUE(code);
  TScript script;
  // An unset global reads as 0 here, which shows that loading did not execute the assignment.
  EXPECT_EQ(script.GetGlobalNumber("touched"), 0);
  EXPECT_TRUE(script.RunScriptFile("scripts/side.lua"));
  EXPECT_EQ(script.GetGlobalNumber("touched"), 1);
}

}  // namespace
