-- The particle library: run in every new particle script state before the renderer's
-- attributes and the effect script. Arithmetic on member handles, nodes and constant vectors
-- builds expression nodes; handle:Init and handle:Anim compile them into the birth and update
-- programs.

kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

ValueMT = {}
ValueMT.__lt = function(...) return CreateValue("lt", arg) end
ValueMT.__le = function(...) return CreateValue("le", arg) end
ValueMT.__add = function(...) return CreateValue("add", arg) end
ValueMT.__sub = function(...) return CreateValue("sub", arg) end
ValueMT.__div = function(...) return CreateValue("div", arg) end
ValueMT.__mul = function(...) return CreateValue("mul", arg) end
ValueMT.__unm = function(...) return CreateValue("unm", arg) end
ValueMT.__index = function(value, key)
  if type(key) == "number" then
    return CreateValue("vindex", {value, key})
  end
  return ValueMT[key]
end

function CreateValue(name, args)
  t = {cmd = name, params = args}
  setmetatable(t, ValueMT)
  return t
end

ParticleMemberMT.__lt = function(...) return CreateValue("lt", arg) end
ParticleMemberMT.__le = function(...) return CreateValue("le", arg) end
ParticleMemberMT.__add = function(...) return CreateValue("add", arg) end
ParticleMemberMT.__sub = function(...) return CreateValue("sub", arg) end
ParticleMemberMT.__div = function(...) return CreateValue("div", arg) end
ParticleMemberMT.__mul = function(...) return CreateValue("mul", arg) end
ParticleMemberMT.__unm = function(...) return CreateValue("unm", arg) end
ParticleMemberMT.__index = function(handle, key)
  if type(key) == "number" then
    base, size = GetParticleMemberParts(handle)
    return CreateValue("index", {base, key})
  end
  return ParticleMemberMT[key]
end
ParticleMemberMT.Init = function(handle, p)
  base, size = GetParticleMemberParts(handle)
  CompileParameters({CreateValue("assign", {p, base, size})})
  AccumulateInitStream()
end
ParticleMemberMT.Anim = function(handle, p)
  base, size = GetParticleMemberParts(handle)
  CompileParameters({CreateValue("assign", {p, base, size})})
  AccumulateAnimStream()
end

function fGreater(a, b) return fLess(b, a) end
function fGreaterEqual(a, b) return fLessEqual(b, a) end

function Init(statement)
  CompileParameters({statement})
  AccumulateAnimStream()
end

function Anim(statement)
  CompileParameters({statement})
  AccumulateAnimStream()
end

-- Nested nodes call this again: each call returns its own table (the global is scratch).
function CompileParameters(list)
  sizes = {}
  local mine = sizes
  table.foreachi(list, function(i, p) mine[i] = CompileParam(p) end)
  return mine
end

function Spawn(n)
  CreateParticles(n)
  Create()
end

local function Constant(v)
  setmetatable(v, ValueMT)
  return v
end
function Value(x) return Constant({x}) end
function Vec2(x, y) return Constant({x, y}) end
function Vec3(x, y, z) return Constant({x, y, z}) end
function Color(r, g, b, a) return Constant({r, g, b, a}) end

function SetBlendMode(mode) SetRendererOption1(kBlendMode, mode) end

function NewParticleGenerator()
  local a = 0
  ParticlesPerSecond = function(pps, ms)
    a = a + ms
    local n = math.floor(a / 1000 * pps)
    a = a - math.floor(n * 1000 / pps)
    return n
  end
  return ParticlesPerSecond
end

function NewTimeout(seconds)
  local d = seconds
  return function(s)
    if d < 0 then return true end
    d = d - s
    return false
  end
end

function SetTexture(name) _SetTexture(name) end

function RequireVelocity()
  if not pVelocity then pVelocity = Allocate(2) end
end

function SetUpGravity(accel)
  RequireVelocity()
  pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update() end

function GUI_Slider(default) return default end
function GUI_Texture(default) return default end
function GUI_Select(default) return default end
function GUI_PickTexture(default) return default end
function GUI_ColorPick(r, g, b, a) return r, g, b, a end
