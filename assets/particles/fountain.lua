-- A fountain of soft glowing drops: thrown up, pulled down, fading as they age.
pVelocity = Allocate(2)
pLife = Allocate(1)
SetNumParticles(300)
SetTexture("glow")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(f2dRadius(4))
pVelocity:Init(fRange(Vec2(-60, -260), Vec2(60, -200)))
pScale:Init(fRange(0.4, 0.9))
pColor:Init(Color(0.5, 0.8, 1, 1))
pLife:Init(0)

SetUpGravity(400)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife + fAge())
pColor:Anim(fAlpha(Vec3(0.5, 0.8, 1), fFade(pLife, 1, 900, 1, 600, 0)))
Anim(fExpire(fLess(1500, pLife)))

gen = NewParticleGenerator()
function Update(seconds)
  CreateParticles(gen(120, seconds * 1000))
end
