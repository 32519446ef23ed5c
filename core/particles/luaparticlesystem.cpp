// The Lua particle system: script bindings, the expression compiler and the particle loops.
#include "core/particles/luaparticlesystem.h"

#include <cmath>
#include <cstring>
#include <new>
#include <set>

#include "core/gfx/assetmap.h"
#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/base/guid.h"
#include "core/base/random.h"
#include "core/base/settings.h"
#include "core/gfx/texture.h"
#include "core/script/script.h"
#include "core/script/scriptcode.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualib.h"

// The library chunk, compiled at build time.
extern const unsigned char tb_lua_chunk_particles[];
extern const std::size_t tb_lua_chunk_particles_size;

namespace {

int gLiveSystems = 0;
uint32_t gNextSystemId = 0;
TScript* gSharedScript = nullptr;
int gSharedUsers = 0;
std::set<const TLuaParticleSystem*>& LiveSet() {
  static std::set<const TLuaParticleSystem*> live;
  return live;
}

const char kMemberMT[] = "ParticleMemberMT";

int TruncInt(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(d);
}

void PushMember(lua_State* L, const TParticleMember& m) {
  lua_boxpointer(L, reinterpret_cast<void*>(static_cast<uintptr_t>(m.Pack())));
  lua_getglobal(L, kMemberMT);
  lua_setmetatable(L, -2);
}

// A member handle at idx: a boxed pointer whose metatable is "ParticleMemberMT".
bool ToMember(lua_State* L, int idx, TParticleMember* out) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
  lua_getglobal(L, kMemberMT);
  bool ok = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  if (!ok) return false;
  *out = TParticleMember::Unpack(
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_unboxpointer(L, idx))));
  return true;
}

// --- bindings --------------------------------------------------------------------------------

using RawMethod = int (*)(TLuaParticleSystem*, lua_State*);
struct BindingRecord {
  TLuaParticleSystem* system;
  RawMethod method;
};

int Trampoline(lua_State* L) {
  auto* rec = static_cast<BindingRecord*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (!rec || !TLuaParticleSystem::IsLive(rec->system)) return 0;
  return rec->method(rec->system, L);
}

void Bind(lua_State* L, const char* name, TLuaParticleSystem* system, RawMethod method) {
  lua_pushstring(L, name);
  auto* rec = static_cast<BindingRecord*>(lua_newuserdata(L, sizeof(BindingRecord)));
  rec->system = system;
  rec->method = method;
  lua_pushcclosure(L, Trampoline, 1);
  lua_settable(L, LUA_GLOBALSINDEX);
}

template <int N>
int SetRendererOptionN(TLuaParticleSystem* s, lua_State* L) {
  float v[4] = {};
  for (int i = 0; i < N; ++i) v[i] = static_cast<float>(lua_tonumber(L, i + 2));
  const char* name = lua_tostring(L, 1);
  s->SetRendererOption(name ? name : "", v, N);
  return 0;
}
int LSetNumParticles(TLuaParticleSystem* s, lua_State* L) {
  s->SetNumParticles(TruncInt(lua_tonumber(L, 1)));
  return 0;
}
int LSetTexture(TLuaParticleSystem* s, lua_State* L) {
  const char* name = lua_tostring(L, 1);
  if (name) s->SetTexture(name);
  return 0;
}
int LCreateParticles(TLuaParticleSystem* s, lua_State* L) {
  s->CreateParticles(static_cast<float>(lua_tonumber(L, 1)));
  return 0;
}
int LAllocate(TLuaParticleSystem* s, lua_State* L) {
  TParticleMember m;
  if (!s->Allocate(static_cast<uint8_t>(TruncInt(lua_tonumber(L, 1)) & 0xFF), &m)) return 0;
  PushMember(L, m);
  return 1;
}
int LCompileParam(TLuaParticleSystem* s, lua_State* L) { return s->CompileParam(L); }
int LGetParticleMemberParts(TLuaParticleSystem*, lua_State* L) {
  TParticleMember m;
  if (!ToMember(L, 1, &m)) return 0;
  lua_pushnumber(L, m.offset);
  lua_pushnumber(L, m.width);
  return 2;
}
int LGetParticleCount(TLuaParticleSystem* s, lua_State* L) {
  lua_pushnumber(L, s->GetParticleCount());
  return 1;
}
int LAccumulateInit(TLuaParticleSystem* s, lua_State*) {
  s->AccumulateInitStream();
  return 0;
}
int LAccumulateAnim(TLuaParticleSystem* s, lua_State*) {
  s->AccumulateAnimStream();
  return 0;
}
int LDone(TLuaParticleSystem* s, lua_State*) {
  s->Done();
  return 0;
}

int LRandomRange(lua_State* L) {
  int lo = TruncInt(lua_tonumber(L, 1)), hi = TruncInt(lua_tonumber(L, 2));
  double span = static_cast<double>(hi) - lo + 1;
  lua_pushnumber(L, lo + std::trunc(ParticleRandom()->NextReal53() * span));
  return 1;
}
int LRandomFloat(lua_State* L) {
  lua_pushnumber(L, static_cast<float>(ParticleRandom()->NextUInt32() * (1.0 / 4294967296.0)));
  return 1;
}

// Runs text with a chunk name; errors go to "_ALERT" (or the log). The stack is kept.
void RunText(lua_State* L, const char* text, size_t size, const char* chunkName) {
  int top = lua_gettop(L);
  int status = luaL_loadbuffer(L, text, size, chunkName);
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  if (status != 0) {
    const char* msg = lua_tostring(L, -1);
    lua_getglobal(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
      lua_pushstring(L, msg ? msg : "error");
      lua_pcall(L, 1, 0, 0);
    } else {
      LogPrintf("Lua error: %s", msg ? msg : "error");
    }
  }
  lua_settop(L, top);
}

}  // namespace

// --- construction ----------------------------------------------------------------------------

bool TLuaParticleSystem::IsLive(const TLuaParticleSystem* system) {
  return LiveSet().count(system) != 0;
}
int TLuaParticleSystem::LiveSystems() { return gLiveSystems; }

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer) : renderer_(renderer) {
  if (!renderer_) {
    renderer_ = new T2dParticleRenderer();
    ownsRenderer_ = true;
  }
  collection_ = new TParticleCollection();
  if (gLiveSystems == 0) {
    TGuid g;
    NewGuid(&g);
    ParticleRandom()->SeedByArray(g.words, 4);
  }
  ++gLiveSystems;
  LiveSet().insert(this);
  if (GetSettingBool("lpsonescript")) systemId_ = gNextSystemId++;
  Reset();
}

TLuaParticleSystem::~TLuaParticleSystem() {
  LiveSet().erase(this);
  if (--gLiveSystems == 0) DeleteParticleRandom();
  if (script_ && script_ == gSharedScript) {
    if (--gSharedUsers <= 0) {
      delete gSharedScript;
      gSharedScript = nullptr;
      gSharedUsers = 0;
    } else {
      lua_State* L = script_->GetState();
      str text = str::Format("Update%u=nil", systemId_);
      RunText(L, text.CStr(), static_cast<size_t>(text.Length()), "=TLuaParticleSystem");
      lua_setgcthreshold(L, 0);
      lua_setgcthreshold(L, 20);
    }
  } else {
    delete script_;
  }
  script_ = nullptr;
  delete[] memory_;
  delete collection_;
  if (ownsRenderer_) delete renderer_;
}

lua_State* TLuaParticleSystem::GetState() const { return script_ ? script_->GetState() : nullptr; }

bool TLuaParticleSystem::Run(const str& text, const char* chunkName) {
  lua_State* L = GetState();
  if (!L) return false;
  RunText(L, text.CStr(), static_cast<size_t>(text.Length()),
          chunkName ? chunkName : text.CStr());
  return true;
}

void TLuaParticleSystem::Reset() {
  poolIndex_ = 0;
  pending_.clear();
  anim_.clear();
  init_.clear();
  registered_.clear();
  widths_.clear();
  collection_->Reset();
  delete[] memory_;
  memory_ = nullptr;

  bool oneScript = GetSettingBool("lpsonescript");
  bool fresh = false;
  if (oneScript && gSharedScript) {
    if (script_ != gSharedScript) {
      if (script_) delete script_;
      script_ = gSharedScript;
      ++gSharedUsers;
    }
  } else {
    if (script_ && script_ != gSharedScript) delete script_;
    script_ = new TScript(nullptr);
    lua_State* L = script_->GetState();
    luaopen_math(L);
    lua_settop(L, 0);
    lua_pushstring(L, kMemberMT);
    lua_newtable(L);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_register(L, "RandomRange", LRandomRange);
    lua_register(L, "RandomFloat", LRandomFloat);
    if (oneScript) {
      gSharedScript = script_;
      ++gSharedUsers;
    }
    fresh = true;
  }
  lua_State* L = script_->GetState();

  creators_["assign"] = &FAssign::Create;
  creators_["lt"] = &FLt::Create;
  creators_["le"] = &FLe::Create;
  creators_["add"] = &FAdd::Create;
  creators_["unm"] = &FUnm::Create;
  creators_["mul"] = &FMul::Create;
  creators_["div"] = &FDiv::Create;
  creators_["sub"] = &FSub::Create;
  creators_["index"] = &FIndex::Create;
  creators_["vindex"] = &FVIndex::Create;
  creators_["newindex"] = &FNewIndex::Create;

  RegisterCreator("fTimeScale", &FTimeScale::Create);
  RegisterCreator("fAge", &FAge::Create);
  RegisterCreator("fPick", &FPick::Create);
  RegisterCreator("fFade", &FFade::Create);
  RegisterCreator("fOpenCycle", &FOpenCycle::Create);
  RegisterCreator("fClosedCycle", &FClosedCycle::Create);
  RegisterCreator("fAlpha", &FAlpha::Create);
  RegisterCreator("fDebug", &FDebug::Create);
  RegisterCreator("fDistance", &FDistance::Create);
  RegisterCreator("f2dRadius", &F2dRadius::Create);
  RegisterCreator("f2dRotation", &F2dRotation::Create);
  RegisterCreator("fVec", &FVec::Create);
  RegisterCreator("fRange", &FRange::Create);
  RegisterCreator("fExpire", &FExpire::Create);
  RegisterCreator("fLess", &FLt::Create);
  RegisterCreator("fLessEqual", &FLe::Create);

  BindScriptFunctions(L);

  if (fresh) {
    int top = lua_gettop(L);
    if (lua_dobuffer(L, reinterpret_cast<const char*>(tb_lua_chunk_particles),
                     tb_lua_chunk_particles_size, "particles.lua") != 0) {
      LogPrintf("The particle library did not run");
    }
    lua_settop(L, top);
  }

  floatsPerParticle_ = 0;
  str attributes;
  renderer_->GetAttributeScript(&attributes);
  Run(attributes, "TLuaParticleSystem ParticleRenderer init string");
}

void TLuaParticleSystem::BindScriptFunctions(lua_State* L) {
  Bind(L, "SetRendererOption1", this, &SetRendererOptionN<1>);
  Bind(L, "SetRendererOption2", this, &SetRendererOptionN<2>);
  Bind(L, "SetRendererOption3", this, &SetRendererOptionN<3>);
  Bind(L, "SetRendererOption4", this, &SetRendererOptionN<4>);
  Bind(L, "SetNumParticles", this, &LSetNumParticles);
  Bind(L, "_SetTexture", this, &LSetTexture);
  Bind(L, "CreateParticles", this, &LCreateParticles);
  Bind(L, "Allocate", this, &LAllocate);
  Bind(L, "CompileParam", this, &LCompileParam);
  Bind(L, "GetParticleMemberParts", this, &LGetParticleMemberParts);
  Bind(L, "GetParticleCount", this, &LGetParticleCount);
  Bind(L, "AccumulateInitStream", this, &LAccumulateInit);
  Bind(L, "AccumulateAnimStream", this, &LAccumulateAnim);
  Bind(L, "Done", this, &LDone);
}

void TLuaParticleSystem::BindPerUpdate(lua_State* L) {
  Bind(L, "CreateParticles", this, &LCreateParticles);
  Bind(L, "Done", this, &LDone);
}

// --- registries ------------------------------------------------------------------------------

int TLuaParticleSystem::RegisterFunction(str name, TParticleFunction* function) {
  registered_.push_back(function);
  int n = static_cast<int>(registered_.size());
  if (function) function->SetName(name);
  TParticleMember m;
  m.offset = static_cast<int16_t>(-n);
  m.width = function ? function->ResultWidth(0, nullptr) : 0;
  lua_State* L = GetState();
  lua_pushstring(L, name.CStr());
  PushMember(L, m);
  lua_settable(L, LUA_GLOBALSINDEX);
  return -n;
}

void TLuaParticleSystem::RegisterInstance(str name,
                                          const std::shared_ptr<TParticleFunction>& function) {
  instances_[name] = function;
  Run(str::Format("function %s(...) return CreateValue('%s',arg); end", name.CStr(), name.CStr()));
}

void TLuaParticleSystem::RegisterCreator(str name, TParticleCreator creator) {
  creators_[name] = creator;
  Run(str::Format("function %s(...) return CreateValue('%s',arg); end", name.CStr(), name.CStr()));
}

std::shared_ptr<TParticleFunction> TLuaParticleSystem::FindFunction(const str& name) {
  auto c = creators_.find(name);
  if (c != creators_.end() && c->second) return std::shared_ptr<TParticleFunction>(c->second());
  auto i = instances_.find(name);
  if (i != instances_.end() && i->second) {
    i->second->SetName(name);
    return i->second;
  }
  Run(str::Format("_ALERT('Type not found: %s');", name.CStr()));
  return nullptr;
}

// --- compiler --------------------------------------------------------------------------------

int TLuaParticleSystem::CompileParam(lua_State* L) {
  if (lua_gettop(L) < 1) return 0;
  const int v = 1;
  if (lua_istable(L, v)) {
    int n = lua_maxn(L, v);
    bool allNumbers = true;
    for (int i = 1; i <= n && allNumbers; ++i) {
      lua_rawgeti(L, v, i);
      allNumbers = lua_type(L, -1) == LUA_TNUMBER;
      lua_pop(L, 1);
    }
    lua_pushstring(L, "cmd");
    lua_gettable(L, v);
    bool hasCmd = !lua_isnil(L, -1);
    if (hasCmd || !allNumbers) {
      // An expression node: its parameters first, then the function.
      str name;
      if (hasCmd) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, -2);
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1)) name = lua_tostring(L, -1);
        lua_pop(L, 1);
      }
      lua_pop(L, 1);  // cmd
      int params;
      if (name.IsEmpty()) {
        name = "fVec";
        lua_pushvalue(L, v);
      } else {
        lua_pushstring(L, "params");
        lua_gettable(L, v);
      }
      params = lua_gettop(L);
      int count = lua_istable(L, params) ? lua_maxn(L, params) : 0;
      lua_getglobal(L, "CompileParameters");
      lua_pushvalue(L, params);
      int sizes = 0;
      if (lua_pcall(L, 1, 1, 0) == 0) {
        sizes = lua_gettop(L);
      } else {
        const char* msg = lua_tostring(L, -1);
        LogPrintf("Lua error: %s", msg ? msg : "CompileParameters failed");
        lua_pop(L, 1);
      }
      if (count > 255) {
        LogPrintf("Particle instruction %s refused: %d arguments (at most 255)", name.CStr(),
                  count);
        lua_pushnumber(L, 0);
        return 1;
      }
      TParticleInstruction ins;
      ins.argCount = static_cast<uint8_t>(count);
      uint8_t* widths = ins.inlineWidths;
      if (count > 3) {
        if (poolIndex_ + count > kWidthPoolSize) {
          LogPrintf("Particle instruction %s refused: the width pool is full", name.CStr());
          lua_pushnumber(L, 0);
          return 1;
        }
        ins.poolOffset = static_cast<int16_t>(poolIndex_);
        widths = pool_ + poolIndex_;
      }
      for (int i = 0; i < count; ++i) {
        int w = 0;
        if (sizes && lua_istable(L, sizes)) {
          lua_rawgeti(L, sizes, i + 1);
          if (lua_type(L, -1) == LUA_TNUMBER) w = TruncInt(lua_tonumber(L, -1));
          lua_pop(L, 1);
        }
        widths[i] = static_cast<uint8_t>(w);
      }
      ins.function = FindFunction(name);
      if (!ins.function) {
        lua_pushnumber(L, 0);
        return 1;
      }
      if (count > 3) poolIndex_ += count;
      uint8_t width = ins.function->ResultWidth(ins.argCount, widths);
      pending_.push_back(std::move(ins));
      lua_pushnumber(L, width);
      return 1;
    }
    lua_pop(L, 1);  // cmd
    float f[4] = {};
    for (int i = 0; i < n && i < 4; ++i) {
      lua_rawgeti(L, v, i + 1);
      f[i] = static_cast<float>(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    TParticleInstruction ins;
    switch (n) {
      case 2: ins.function = std::make_shared<FPush<TVec2>>(TVec2(f[0], f[1])); break;
      case 3: ins.function = std::make_shared<FPush<TVec3>>(TVec3(f[0], f[1], f[2])); break;
      case 4: ins.function = std::make_shared<FPush<TVec4>>(TVec4(f[0], f[1], f[2], f[3])); break;
      default: return 0;
    }
    pending_.push_back(std::move(ins));
    lua_pushnumber(L, n);
    return 1;
  }
  if (lua_type(L, v) == LUA_TNUMBER || lua_isnumber(L, v)) {
    TParticleInstruction ins;
    ins.function = std::make_shared<FPush<float>>(static_cast<float>(lua_tonumber(L, v)));
    pending_.push_back(std::move(ins));
    lua_pushnumber(L, 1);
    return 1;
  }
  TParticleMember m;
  if (ToMember(L, v, &m)) {
    TParticleInstruction ins;
    ins.function = std::make_shared<FGetParticleParam>(m.Pack());
    ins.inlineWidths[0] = static_cast<uint8_t>(m.offset & 0xFF);
    ins.inlineWidths[1] = static_cast<uint8_t>(m.width & 0xFF);
    pending_.push_back(std::move(ins));
    lua_pushnumber(L, m.width & 0xFF);
    return 1;
  }
  lua_pushnumber(L, 0);
  return 1;
}

void TLuaParticleSystem::AccumulateInitStream() {
  for (auto& i : pending_) init_.push_back(std::move(i));
  pending_.clear();
}

void TLuaParticleSystem::AccumulateAnimStream() {
  for (auto& i : pending_) anim_.push_back(std::move(i));
  pending_.clear();
}

bool TLuaParticleSystem::Allocate(uint8_t width, TParticleMember* out) {
  if (floatsPerParticle_ + width > kMaxFloats) {
    LogPrintf("Allocate(%d) refused: a particle holds at most %d floats (%d in use)", width,
              kMaxFloats, floatsPerParticle_);
    return false;
  }
  if (static_cast<int>(widths_.size()) >= kMaxAttributes) {
    LogPrintf("Allocate(%d) refused: a particle has at most %d attributes", width, kMaxAttributes);
    return false;
  }
  out->offset = floatsPerParticle_;
  out->width = width;
  floatsPerParticle_ = static_cast<uint8_t>(floatsPerParticle_ + width);
  widths_.push_back(width);
  return true;
}

// --- particles -------------------------------------------------------------------------------

void TLuaParticleSystem::SetNumParticles(int count) {
  if (count < 0) count = 0;
  if (count > kMaxParticles) {
    LogPrintf("SetNumParticles(%d) refused: at most %d particles", count, kMaxParticles);
    return;
  }
  float* memory = new (std::nothrow) float[static_cast<size_t>(count) * floatsPerParticle_ + 1]();
  if (!memory) {
    LogPrintf("SetNumParticles(%d) refused: out of memory", count);
    return;
  }
  collection_->Reset();
  delete[] memory_;
  memory_ = memory;
  collection_->SetCapacity(count, floatsPerParticle_, memory_);
}

void TLuaParticleSystem::PrepareState(TParticleState* state, TParticleEvalContext* context,
                                      uint32_t elapsed) {
  state->widths = widths_.data();
  state->DefineSlots(0, widths_.data(), static_cast<int>(widths_.size()));
  state->capacity = state->count;
  state->elapsed = elapsed;
  state->floats = collection_->GetFloatsPerParticle();
  context->system = this;
  context->functions = &registered_;
}

void TLuaParticleSystem::RunProgram(const std::vector<TParticleInstruction>& program,
                                    TParticleState* state, TParticleEvalContext* c) {
  c->base = c->top = 0;
  c->stack.count = 0;
  for (const TParticleInstruction& ins : program) {
    if (!c->SetArgs(ins.argCount)) return;
    if (!ins.function->Evaluate(state, c)) return;
    c->top = c->base;
  }
}

void TLuaParticleSystem::CreateParticles(float n) {
  if (collection_->capacity == 0) return;
  accumulator_ += n;
  TParticleEvalContext context;
  TParticleState state;
  PrepareState(&state, &context, 0);
  if (!(accumulator_ > 0)) return;
  const int floats = collection_->GetFloatsPerParticle();
  const int defaults = std::min(renderer_->GetDefaultCount(), floats);
  const float* def = renderer_->GetDefaults();
  do {
    accumulator_ -= 1;
    TParticleNode* node = collection_->free.PopFront();
    if (!node) break;
    std::memset(node->block, 0, static_cast<size_t>(floats) * sizeof(float));
    if (defaults > 0) std::memcpy(node->block, def, static_cast<size_t>(defaults) * sizeof(float));
    state.data = node->block;
    state.alive = 1;
    RunProgram(init_, &state, &context);
    collection_->live.PushFront(node);
    ++collection_->liveCount;
  } while (accumulator_ > 0);
}

void TLuaParticleSystem::UpdateParticles(int ms) {
  if (collection_->liveCount == 0) return;
  TParticleEvalContext context;
  TParticleState state;
  PrepareState(&state, &context, static_cast<uint32_t>(ms < 0 ? 0 : ms));
  TParticleNode* node = collection_->live.Front();
  while (node) {
    TParticleNode* next = node->next;
    state.data = node->block;
    state.alive = 1;
    RunProgram(anim_, &state, &context);
    if (state.alive == 0) collection_->Kill(node);
    node = next;
  }
}

void TLuaParticleSystem::DrawAt(const TVec3& origin) {
  if (collection_->liveCount == 0) return;
  renderer_->Draw(&origin, drawAlpha, collection_->live, collection_->capacity);
}

void TLuaParticleSystem::SetTexture(const str& name) {
  TAssetMap map;
  map.AddAsset(name, nullptr, true);
  std::shared_ptr<TTexture> tex;
  if (map.HasAsset(name)) tex = map.GetTexture(name);
  if (!tex) {
    map.SetAutoLoad(true);
    tex = map.GetTexture(directory_ + name);
  }
  if (tex) renderer_->SetTexture(tex);
}

void TLuaParticleSystem::SetRendererOption(const str& option, const float* values, int) {
  renderer_->SetOption(option, values);
}

// --- scripts ---------------------------------------------------------------------------------

bool TLuaParticleSystem::LoadScript(str s) {
  accumulator_ = 0;
  lua_State* L = GetState();
  if (!L) return false;
  if (s.Find(".lua") < 0) {
    int top = lua_gettop(L);
    script_->DoLuaString(s);
    lua_settop(L, top);
  } else {
    if (!FileExists(s)) return false;
    int slash = s.FindChar('/', str::kBackwards);
    directory_ = slash >= 0 ? s.Substr(0, slash + 1) : str();
    str error;
    std::shared_ptr<TScriptCode> code =
        TScriptCode::Load(s, directory_ + "?;assets/?;assets/fx/?", &error);
    if (!code) {
      if (!error.IsEmpty()) LogPrintf("%s", error.CStr());
      return false;
    }
    code_ = code;
    int top = lua_gettop(L);
    script_->DoLuaString(code_->GetCode(), code_->GetSize(), 0);
    lua_settop(L, top);
  }
  if (GetSettingBool("lpsonescript")) Run(str::Format("Update%u=Update", systemId_));
  done_ = 0;
  return true;
}

void TLuaParticleSystem::Update(int ms) {
  lua_State* L = GetState();
  if (L) {
    double seconds = ms / 1000.0;
    if (GetSettingBool("lpsonescript")) {
      BindPerUpdate(L);
      Run(str::Format("Update%u(%f);", systemId_, seconds));
    } else {
      Run(str::Format("Update(%f);", seconds));
    }
  }
  UpdateParticles(ms);
}
