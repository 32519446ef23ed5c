// The Lua particle system: compiling, emitting, updating and expiring particles, and the
// particle library the scripts see.
#include "core/particles/luaparticlesystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/assets/assetmanager.h"
#include "core/files/file_test_fixture.h"
#include "core/particles/particle_test_util.h"
#include "core/base/settings.h"
#include "core/script/script.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"

// The library chunk the particle system runs.
extern const unsigned char tb_lua_chunk_particles[];
extern const std::size_t tb_lua_chunk_particles_size;

namespace {

// Fixture for tests that build a real system with its default renderer and drive it through Lua
// text or the C++ calls. Expected block offsets follow from the renderer's ten floats: position at
// 0, up at 2, colour at 5. Whatever a script allocates starts at float 10.
class ParticleSystemTest : public FileLayerTest {
 protected:
  // The fixed seed makes random draws repeat from run to run, so a failure in a range test can be
  // reproduced.
  void SetUp() override {
    FileLayerTest::SetUp();
    SeedParticleRandom(7);
  }
  // Two tests turn on the shared script through this setting. Clearing it here keeps a later test
  // from running in a Lua state that other systems have bound.
  void TearDown() override {
    SetSetting("lpsonescript", "");
    FileLayerTest::TearDown();
  }
  // Runs Lua text in the system's state; fails the test on a Lua error.
  static void Lua(TLuaParticleSystem& s, const std::string& code) {
    // The ASSERT macros return from this helper only, so after a Lua error the calling test
    // carries on with its next line, already marked as failed.
    lua_State* L = s.GetState();
    int top = lua_gettop(L);
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=test"), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    lua_settop(L, top);
  }
  static double Number(TLuaParticleSystem& s, const char* name) {
    return s.GetScript()->GetGlobalNumber(name);
  }
  // Distinguishes a global that was refused or removed from one holding a value. The pop leaves
  // the Lua stack at the height it had before the call.
  static bool IsNil(TLuaParticleSystem& s, const char* name) {
    lua_State* L = s.GetState();
    lua_getglobal(L, name);
    bool nil = lua_isnil(L, -1);
    lua_pop(L, 1);
    return nil;
  }
  static const char* ClassOf(const TParticleInstruction& i) { return i.function->GetClassName(); }

  TAssetManager manager;
};

// The default renderer takes its attributes before any script runs: widths 2, 2, 1, 4 and 1 add up
// to 10 floats. Colour therefore starts at 2 + 2 + 1 = 5, and a script's own attributes can only
// come after these.
TEST_F(ParticleSystemTest, RendererAttributesComeFirst) {
  TLuaParticleSystem s;
  EXPECT_EQ(s.GetFloatsPerParticle(), 10);
  EXPECT_EQ(s.GetAttributeWidths(), (std::vector<uint8_t>{2, 2, 1, 4, 1}));
  Lua(s, "a, b = GetParticleMemberParts(pColor); c = kBlendAdditiveAlpha");
  EXPECT_EQ(Number(s, "a"), 5);
  EXPECT_EQ(Number(s, "b"), 4);
  EXPECT_EQ(Number(s, "c"), 2);
}

// Without a budget the request is dropped, not saved. If the 3 stayed in the accumulator, they
// would burst out at the first creation after SetNumParticles.
TEST_F(ParticleSystemTest, CreatingBeforeTheBudgetDoesNothing) {
  TLuaParticleSystem s;
  s.CreateParticles(3);
  EXPECT_EQ(s.GetParticleCount(), 0);
  EXPECT_EQ(s.GetAccumulator(), 0);
}

TEST_F(ParticleSystemTest, AFullCollectionKeepsTheRestOfTheAccumulator) {
  TLuaParticleSystem s;
  s.SetNumParticles(3);
  s.CreateParticles(3);
  EXPECT_EQ(s.GetParticleCount(), 3);
  EXPECT_EQ(s.GetAccumulator(), 0);
  // With no free particle left, the request for 2 still uses up one unit, and the remaining 1
  // stays in the accumulator for a later call.
  s.CreateParticles(2);
  EXPECT_EQ(s.GetParticleCount(), 3);
  EXPECT_EQ(s.GetAccumulator(), 1);
}

// A particle is created while the accumulator is above zero, and each one takes a whole unit off.
// The first 0.5 yields a particle and leaves -0.5; the second brings the sum to exactly 0, which
// yields none. Two halves thus make one particle.
TEST_F(ParticleSystemTest, HalfParticlesAverageOut) {
  TLuaParticleSystem s;
  s.SetNumParticles(10);
  s.CreateParticles(0.5f);
  EXPECT_EQ(s.GetParticleCount(), 1);
  EXPECT_EQ(s.GetAccumulator(), -0.5f);
  s.CreateParticles(0.5f);
  EXPECT_EQ(s.GetParticleCount(), 1);
  EXPECT_EQ(s.GetAccumulator(), 0);
  // A new particle starts from the renderer's defaults.
  const float* p = s.GetCollection()->live.Front()->block;
  EXPECT_EQ(p[3], -1);
  EXPECT_EQ(p[4], 1);
  EXPECT_EQ(p[8], 1);
}

// Covers what CompileParam does with each form of table. A table of two numbers folds into a
// single vector push, while a table holding a handle is compiled element by element and then
// joined.
TEST_F(ParticleSystemTest, CompileRules) {
  TLuaParticleSystem s;
  Lua(s, "w = CompileParam({1, 2})");
  EXPECT_EQ(Number(s, "w"), 2);
  ASSERT_EQ(s.GetPending().size(), 1u);
  EXPECT_NE(dynamic_cast<FPush<TVec2>*>(s.GetPending()[0].function.get()), nullptr);
  // Wrapping the call in a table and counting its entries shows that these calls return no value
  // at all. One number and five numbers are both outside the sizes that fold into a vector, and
  // the pending list stays at one step.
  Lua(s, "n1 = table.getn({CompileParam({1})}); n5 = table.getn({CompileParam({1, 2, 3, 4, 5})})");
  EXPECT_EQ(Number(s, "n1"), 0);
  EXPECT_EQ(Number(s, "n5"), 0);
  EXPECT_EQ(s.GetPending().size(), 1u);
  Lua(s, "w = CompileParam({cmd = 'fAge', params = {}})");
  EXPECT_EQ(Number(s, "w"), 1);
  ASSERT_EQ(s.GetPending().size(), 2u);
  EXPECT_STREQ(ClassOf(s.GetPending()[1]), "FAge");
  EXPECT_EQ(s.GetPending()[1].argCount, 0);
  // The handle prevents folding, so the arguments go first and the joining step last: read pUp,
  // push 3, FVec. Its widths 2 and 1 fit in the three inline bytes, so the width pool is not
  // needed.
  Lua(s, "w = CompileParam({pUp, 3})");
  ASSERT_EQ(s.GetPending().size(), 5u);
  auto* get = dynamic_cast<FGetParticleParam*>(s.GetPending()[2].function.get());
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->GetOffset(), 2);
  EXPECT_EQ(get->GetWidth(), 2);
  EXPECT_NE(dynamic_cast<FPush<float>*>(s.GetPending()[3].function.get()), nullptr);
  EXPECT_STREQ(ClassOf(s.GetPending()[4]), "FVec");
  EXPECT_EQ(s.GetPending()[4].argCount, 2);
  EXPECT_EQ(s.GetPending()[4].inlineWidths[0], 2);
  EXPECT_EQ(s.GetPending()[4].inlineWidths[1], 1);
  EXPECT_EQ(Number(s, "w"), 1);
}

// Value(5) meets the same rule as a table of one number and adds no step. A bare number does
// compile to a float push, and so does a string that reads as a number.
TEST_F(ParticleSystemTest, ValueOfOneNumberCompilesToNothing) {
  TLuaParticleSystem s;
  Lua(s, "CompileParam(Value(5))");
  EXPECT_EQ(s.GetPending().size(), 0u);
  Lua(s, "w = CompileParam(5); w2 = CompileParam('2.5')");
  ASSERT_EQ(s.GetPending().size(), 2u);
  EXPECT_EQ(dynamic_cast<FPush<float>*>(s.GetPending()[1].function.get())->GetValue(), 2.5f);
}

TEST_F(ParticleSystemTest, UnknownTypeAlertsAndCompilesNothing) {
  TLuaParticleSystem s;
  // Replacing _ALERT catches the message in a global where the test can read it.
  Lua(s, "gAlert = ''; _ALERT = function(m) gAlert = m end");
  Lua(s, "w = CompileParam({cmd = 'fNoSuch', params = {1}})");
  EXPECT_EQ(s.GetScript()->GetGlobalString("gAlert").ToStdString(), "Type not found: fNoSuch");
  EXPECT_EQ(Number(s, "w"), 0);
  // Parameters are compiled before the type name is looked up, so the push of 1 is already pending
  // when the lookup fails, and it is not taken back.
  EXPECT_EQ(s.GetPending().size(), 1u) << "only the parameter";
}

TEST_F(ParticleSystemTest, StatementCompilation) {
  TLuaParticleSystem s;
  // Programs are in postfix order. Steps 0 to 2 read pScale, push 0.99 and multiply. FAssign takes
  // three arguments, the product and two more, which accounts for steps 3 and 4. Emitting the
  // statement also empties the pending list.
  Lua(s, "pScale:Anim(pScale * 0.99)");
  const auto& anim = s.GetAnimProgram();
  ASSERT_EQ(anim.size(), 6u);
  EXPECT_STREQ(ClassOf(anim[0]), "TParticleFunction");
  EXPECT_STREQ(ClassOf(anim[2]), "FMul");
  EXPECT_STREQ(ClassOf(anim[5]), "FAssign");
  EXPECT_EQ(anim[5].argCount, 3);
  EXPECT_TRUE(s.GetPending().empty());
  // The global Init adds to the update program; a handle's Init to the birth program.
  Lua(s, "Init(pScale:Init(2))");
  EXPECT_EQ(s.GetInitProgram().size(), 4u);
  Lua(s, "Init(pColor[4] + 1)");
  // The birth program keeps its 4 steps while the update program gains 5: the handle, the index 4,
  // the index step, the 1 and the FAdd. The earlier Init(pScale:Init(2)) added nothing here,
  // because the inner call had already moved its steps to the birth program. The reference anim
  // follows the growing vector.
  EXPECT_EQ(s.GetInitProgram().size(), 4u);
  EXPECT_EQ(anim.size(), 6u + 5u);
  EXPECT_STREQ(ClassOf(anim.back()), "FAdd");
  // Numeric keys build index nodes on handles and vindex nodes on nodes.
  Lua(s, "a = pPosition[2].cmd; b = (pPosition + pUp)[1].cmd; c = fGreater(1, 2).cmd");
  EXPECT_EQ(s.GetScript()->GetGlobalString("a").ToStdString(), "index");
  EXPECT_EQ(s.GetScript()->GetGlobalString("b").ToStdString(), "vindex");
  EXPECT_EQ(s.GetScript()->GetGlobalString("c").ToStdString(), "fLess");
}

TEST_F(ParticleSystemTest, NestedNodesGetTheirOwnWidths) {
  TLuaParticleSystem s;
  // fFade's second argument is a nested 4-wide node; the outer widths must not be replaced.
  Lua(s, "w = CompileParam(fFade(fAge(), Color(1, 1, 1, 1) * 0.5, 100, Color(0, 0, 0, 0)))");
  EXPECT_EQ(Number(s, "w"), 4);
  const TParticleInstruction& fade = s.GetPending().back();
  EXPECT_STREQ(ClassOf(fade), "FFade");
  // The four arguments exceed the three inline bytes, so their widths go to the pool. Compiling
  // the nested product happens in the middle of this and records widths of its own, so the outer
  // list has to be kept apart from it.
  ASSERT_EQ(fade.argCount, 4);
}

TEST_F(ParticleSystemTest, RegisteredFunctionsAreNegativeMembers) {
  TLuaParticleSystem s;
  // RegisterFunction gets raw pointers to these stack objects, so the system cannot own them. They
  // must stay alive for as long as a program that uses them may run.
  FPush<TVec2> wind(TVec2(3, 4)), other(TVec2(5, 6));
  // Function n is stored as offset -(n+1), which keeps function 0 distinct from float 0 of the
  // particle: the first becomes -1 and the second -2.
  EXPECT_EQ(s.RegisterFunction("gWind", &wind), -1);
  EXPECT_EQ(s.RegisterFunction("gOther", &other), -2);
  EXPECT_EQ(other.GetName(), str("gOther"));
  Lua(s, "o, w = GetParticleMemberParts(gOther)");
  EXPECT_EQ(Number(s, "o"), -2);
  EXPECT_EQ(Number(s, "w"), 2);
  // Lua indices start at 1, so gWind[2] is the second component of (3, 4). The 4 ends up in p[2],
  // the first float of pUp.
  Lua(s, "SetNumParticles(4); pPosition:Init(gOther); pUp:Init(Vec2(gWind[2], 0))");
  s.CreateParticles(1);
  const float* p = s.GetCollection()->live.Front()->block;
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(p[1], 6);
  EXPECT_EQ(p[2], 4);
  // An instance is shared and takes the name it is found under.
  auto shared = std::make_shared<FPush<float>>(9.0f);
  s.RegisterInstance("gNine", shared);
  Lua(s, "CompileParam(gNine()); CompileParam(gNine())");
  ASSERT_EQ(s.GetPending().size(), 2u);
  // Both calls compile to steps that hold the same object, not copies, so any state kept in an
  // instance is common to all its uses.
  EXPECT_EQ(s.GetPending()[0].function, shared);
  EXPECT_EQ(shared->GetName(), str("gNine"));
}

// pLife starts at 2. The first update lowers it to 1, which is not below 0.5; the second lowers it
// to 0 and the particle expires. The order of the two Anim lines matters: testing before
// subtracting would delay the expiry by one update.
TEST_F(ParticleSystemTest, ExpiredParticlesReturnToTheFreeList) {
  TLuaParticleSystem s;
  ASSERT_TRUE(s.LoadScript(
      "pLife = Allocate(1); SetNumParticles(5); pLife:Init(2);"
      "pLife:Anim(pLife - 1); Anim(fExpire(fLess(pLife, 0.5)))"));
  s.CreateParticles(3);
  EXPECT_EQ(s.GetParticleCount(), 3);
  s.UpdateParticles(16);
  EXPECT_EQ(s.GetParticleCount(), 3);
  s.UpdateParticles(16);
  EXPECT_EQ(s.GetParticleCount(), 0);
  EXPECT_EQ(s.GetCollection()->free.Size(), 5);
  // Filling the whole budget again proves that the three expired blocks can be reused.
  s.CreateParticles(5);
  EXPECT_EQ(s.GetParticleCount(), 5);
}

// Traces one 500 ms update. The script receives 0.5 seconds, and the generator turns 10 per second
// over 500 ms into 5 particles. They then move 100 * 0.5 = 50 and gain 1000 * 0.5 = 500 of
// vertical velocity. The velocity sits at floats 10 and 11, right after the renderer's attributes.
TEST_F(ParticleSystemTest, UpdateRunsTheScriptThenMovesParticles) {
  TLuaParticleSystem s;
  ASSERT_TRUE(s.LoadScript(
      "RequireVelocity(); SetNumParticles(100); pVelocity:Init(Vec2(100, 0));"
      "pPosition:Anim(pPosition + fTimeScale(pVelocity)); SetUpGravity(1000);"
      "gen = NewParticleGenerator();"
      "function Update(s) gSeconds = s; CreateParticles(gen(10, s * 1000)) end"));
  s.Update(500);
  EXPECT_DOUBLE_EQ(Number(s, "gSeconds"), 0.5);
  ASSERT_EQ(s.GetParticleCount(), 5);
  const float* p = s.GetCollection()->live.Front()->block;
  EXPECT_FLOAT_EQ(p[0], 50);  // moved after being created in the same update
  EXPECT_FLOAT_EQ(p[11], 500);  // velocity after gravity
  s.Update(500);
  EXPECT_EQ(s.GetParticleCount(), 10);
  EXPECT_EQ(s.IsDone(), 0);
  // A Done() in the body of a script has no lasting effect, since LoadScript clears the flag after
  // the body has run. It has to be called later, for example from Update.
  s.LoadScript("Done()");
  EXPECT_EQ(s.IsDone(), 0) << "loading clears the flag after running";
  Lua(s, "Done()");
  EXPECT_EQ(s.IsDone(), 1);
}

// Loading a second script does not reset the system: its attributes and steps are added to those
// of the first, and pA is still visible. The layout grows to 10 + 1 + 3 = 14 floats, and the
// second statement's six steps follow the first six, putting its FMul at 6 + 2 = 8.
TEST_F(ParticleSystemTest, SecondScriptAppends) {
  TLuaParticleSystem s;
  ASSERT_TRUE(s.LoadScript("pA = Allocate(1); pA:Anim(pA + 1)"));
  ASSERT_TRUE(s.LoadScript("pB = Allocate(3); pA:Anim(pA * 2)"));
  EXPECT_EQ(s.GetFloatsPerParticle(), 14);
  EXPECT_EQ(s.GetAnimProgram().size(), 12u);
  EXPECT_STREQ(ClassOf(s.GetAnimProgram()[2]), "FAdd");
  EXPECT_STREQ(ClassOf(s.GetAnimProgram()[8]), "FMul");
}

// SetNumParticles fixes the block size from the layout at that moment, here 10 floats. pLate then
// gets offsets 10 to 13, for which these blocks have no room, although the reported layout is 14.
TEST_F(ParticleSystemTest, LayoutGrownAfterTheBudgetIsNotWrittenPastTheParticle) {
  TLuaParticleSystem s;
  ASSERT_TRUE(s.LoadScript("SetNumParticles(2); pLate = Allocate(4); pLate:Init(Color(1, 2, 3, 4))"));
  EXPECT_EQ(s.GetFloatsPerParticle(), 14);
  s.CreateParticles(2);
  ASSERT_EQ(s.GetParticleCount(), 2);
  // Both blocks of 10 floats sit back to back: the second particle's colour is untouched.
  const float* mem = s.GetCollection()->buffer;
  EXPECT_EQ(mem[10 + 5], 1.0f);
  // Float 13 is where the 4 of the first particle's pLate would land. It must still hold the
  // second particle's default of -1.
  EXPECT_EQ(mem[10 + 3], -1.0f);
}

// The sum runs 10 + 200 = 210; 50 more would make 260 and is refused without changing it. The 300
// is cut to a byte, 44, giving 254. One more float reaches the limit of 255 exactly, and the next
// is refused.
TEST_F(ParticleSystemTest, AllocateRefusesPast255Floats) {
  TLuaParticleSystem s;
  Lua(s, "a = Allocate(200); b = Allocate(50); c = Allocate(300)");
  EXPECT_FALSE(IsNil(s, "a"));
  EXPECT_TRUE(IsNil(s, "b"));
  EXPECT_FALSE(IsNil(s, "c")) << "300 taken modulo 256 is 44";
  EXPECT_EQ(s.GetFloatsPerParticle(), 254);
  Lua(s, "d = Allocate(1)");
  EXPECT_FALSE(IsNil(s, "d"));
  Lua(s, "e = Allocate(1)");
  EXPECT_TRUE(IsNil(s, "e"));
  EXPECT_NE(LogText().find("Allocate(1) refused"), std::string::npos);
}

// The limit is 1 << 20, or 1,048,576 particles. A refusal happens before the current collection is
// touched, so the capacity of 3 and both live particles remain.
TEST_F(ParticleSystemTest, AnOversizedBudgetIsRefused) {
  TLuaParticleSystem s;
  Lua(s, "SetNumParticles(3); CreateParticles(2); SetNumParticles(1e9)");
  EXPECT_EQ(s.GetCollection()->capacity, 3);
  EXPECT_EQ(s.GetParticleCount(), 2);
  EXPECT_NE(LogText().find("SetNumParticles(1000000000) refused"), std::string::npos);
}

TEST_F(ParticleSystemTest, WidthPoolOverflowIsRefused) {
  TLuaParticleSystem s;
  // 250-argument picks: four fit the 1,024-byte pool, the fifth is refused.
  std::string make = "function Many() local t = {} for i = 1, 250 do t[i] = 1 end return fPick(unpack(t)) end";
  Lua(s, make);
  // Four picks use 4 * 250 = 1,000 bytes of the pool; a fifth would need 1,250. The pushes for its
  // arguments are pending too, so the test counts FPick steps and not the size of the list.
  for (int i = 0; i < 5; ++i) Lua(s, "w = CompileParam(Many())");
  EXPECT_EQ(Number(s, "w"), 0);
  int picks = 0;
  for (const auto& ins : s.GetPending()) picks += std::strcmp(ClassOf(ins), "FPick") == 0;
  EXPECT_EQ(picks, 4);
  EXPECT_NE(LogText().find("the width pool is full"), std::string::npos);
  // This is a separate limit from the pool: argCount is one byte, so 300 arguments could not be
  // recorded and would wrap to 44.
  Lua(s, "local t = {} for i = 1, 300 do t[i] = 1 end w = CompileParam(fPick(unpack(t)))");
  EXPECT_EQ(Number(s, "w"), 0);
  EXPECT_NE(LogText().find("300 arguments"), std::string::npos);
}

// A timeout looks at the time gathered by earlier calls and fires once that exceeds its length.
// With steps of 0.4 and a length of 1, the third call sees 0.8 and the fourth 1.2. For the same
// reason a timeout of 0 is false on its first call and true on the second.
TEST_F(ParticleSystemTest, LibraryTimeoutsAndGenerators) {
  TLuaParticleSystem s;
  Lua(s,
      "local to = NewTimeout(1); r = '' for i = 1, 4 do r = r .. tostring(to(0.4)) .. ' ' end;"
      "local z = NewTimeout(0); z1 = z(1); z2 = z(1);"
      "local g = NewParticleGenerator(); total = 0; bad = 0;"
      "for i = 1, 20 do local n = g(10, 50); total = total + n; if n > 1 then bad = bad + 1 end end;"
      "same = (ParticlesPerSecond == g);"
      "lo, hi = 99, -99; for i = 1, 200 do local v = RandomRange(1, 3); if v < lo then lo = v end;"
      " if v > hi then hi = v end end;"
      "lo2, hi2 = 99, -99; for i = 1, 200 do local v = RandomRange(2.9, 3.9); if v < lo2 then lo2 = v end;"
      " if v > hi2 then hi2 = v end end;"
      "f = RandomFloat(); g1 = GUI_Slider(3); c1, c2, c3, c4 = GUI_ColorPick(1, 2, 3, 4)");
  EXPECT_EQ(s.GetScript()->GetGlobalString("r").ToStdString(), "false false false true ");
  EXPECT_FALSE(s.GetScript()->GetGlobalNumber("z1"));
  lua_State* L = s.GetState();
  // The booleans are read from the stack because lua_tonumber gives 0 for true and false alike.
  lua_getglobal(L, "z1");
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_getglobal(L, "z2");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_getglobal(L, "same");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);
  // Each call asks for 10 per second over 50 ms, half a particle. Twenty calls must add up to 10,
  // with no call returning more than 1.
  EXPECT_EQ(Number(s, "total"), 10);
  EXPECT_EQ(Number(s, "bad"), 0);
  // RandomRange includes both ends, and fractional bounds are cut to whole numbers: 2.9 and 3.9
  // act as 2 and 3. With 200 draws, missing an end is practically impossible.
  EXPECT_EQ(Number(s, "lo"), 1);
  EXPECT_EQ(Number(s, "hi"), 3);
  EXPECT_EQ(Number(s, "lo2"), 2);
  EXPECT_EQ(Number(s, "hi2"), 3);
  EXPECT_GE(Number(s, "f"), 0);
  EXPECT_LT(Number(s, "f"), 1);
  EXPECT_EQ(Number(s, "g1"), 3);
  EXPECT_EQ(Number(s, "c4"), 4);
}

TEST_F(ParticleSystemTest, BlendModeAndRendererOptions) {
  TLuaParticleSystem s;
  Lua(s, "SetBlendMode(kBlendSubtractive)");
  // The cast holds because a system built without a renderer creates a 2-D one.
  auto* r = static_cast<T2dParticleRenderer*>(s.GetRenderer());
  EXPECT_EQ(r->GetBlendMode(), 3);
  // The option call passes two values, but the blend mode uses only the first, 4.
  Lua(s, "SetRendererOption2('blendmode', 4, 9)");
  EXPECT_EQ(r->GetBlendMode(), 4);
}

TEST_F(ParticleSystemTest, LoadScriptFiles) {
  TLuaParticleSystem s;
  EXPECT_FALSE(s.LoadScript("fx/missing.lua"));
  Put("assets/fx/ok.lua", "pX = Allocate(1); SetNumParticles(2); gLoaded = 1");
  Put("assets/fx/bad.lua", "this is not lua");
  // The index is built after both files are written so that LoadScript can find them.
  BuildAssetIndex("assets", "");
  ASSERT_TRUE(s.LoadScript("assets/fx/ok.lua")) << LogText();
  EXPECT_EQ(s.GetScriptDirectory(), str("assets/fx/"));
  EXPECT_EQ(Number(s, "gLoaded"), 1);
  EXPECT_EQ(s.GetFloatsPerParticle(), 11);
  // A file that does not compile is never run, so the layout keeps the 11 floats from the script
  // loaded before it.
  EXPECT_FALSE(s.LoadScript("assets/fx/bad.lua"));
  EXPECT_EQ(s.GetFloatsPerParticle(), 11);
}

// Systems sharing one Lua state would overwrite each other's global Update, so each system's
// function is kept under a name ending in its id. Destroying a system removes its own entry and
// leaves the shared state usable for the rest.
TEST_F(ParticleSystemTest, OneScriptSharedBySystems) {
  SetSetting("lpsonescript", "1");
  auto first = std::make_unique<TLuaParticleSystem>();
  auto second = std::make_unique<TLuaParticleSystem>();
  EXPECT_EQ(first->GetScript(), second->GetScript());
  EXPECT_EQ(second->GetSystemId(), first->GetSystemId() + 1);
  uint32_t a = first->GetSystemId(), b = second->GetSystemId();
  std::string na = "Update" + std::to_string(a), nb = "Update" + std::to_string(b);
  ASSERT_TRUE(first->LoadScript("SetNumParticles(4); function Update(s) CreateParticles(1) end"));
  ASSERT_TRUE(second->LoadScript("SetNumParticles(4); function Update(s) CreateParticles(2) end"));
  EXPECT_FALSE(IsNil(*second, na.c_str()));
  EXPECT_FALSE(IsNil(*second, nb.c_str()));
  TScript* shared = second->GetScript();
  first.reset();
  EXPECT_TRUE(IsNil(*second, na.c_str()));
  second->Update(10);
  // A count of 2 shows that the second system ran its own Update; the first one's would have
  // created 1.
  EXPECT_EQ(second->GetParticleCount(), 2);
  EXPECT_EQ(second->GetScript(), shared);
}

TEST_F(ParticleSystemTest, BindingsOfADestroyedSystemDoNothing) {
  SetSetting("lpsonescript", "1");
  auto keep = std::make_unique<TLuaParticleSystem>();
  auto gone = std::make_unique<TLuaParticleSystem>();
  gone.reset();
  // The globals were last bound to the destroyed system.
  Lua(*keep, "h = Allocate(2); SetNumParticles(3); CreateParticles(1)");
  EXPECT_TRUE(IsNil(*keep, "h"));
  EXPECT_EQ(keep->GetParticleCount(), 0);
}

TEST_F(ParticleSystemTest, LibraryIsAPrecompiledChunk) {
  ASSERT_GT(tb_lua_chunk_particles_size, 4u);
  // These four bytes are the signature that opens every precompiled Lua chunk; source text would
  // not begin with them. The size check above keeps the comparison inside the array.
  EXPECT_EQ(std::memcmp(tb_lua_chunk_particles, "\x1bLua", 4), 0);
  TLuaParticleSystem s;
  Lua(s, "a = type(ValueMT.__add); b = type(NewTimeout); c = kBlendMode");
  EXPECT_EQ(s.GetScript()->GetGlobalString("a").ToStdString(), "function");
  EXPECT_EQ(s.GetScript()->GetGlobalString("b").ToStdString(), "function");
  EXPECT_EQ(s.GetScript()->GetGlobalString("c").ToStdString(), "blendmode");
}

}  // namespace
