-- Petals drifting down, each turning through the frames of the petal sheet.
pVelocity = Allocate(2)
pLife = Allocate(1)
pPhase = Allocate(1)
SetNumParticles(120)
SetTexture("petal.xml")
SetBlendMode(kBlendNormal)

pPosition:Init(fVec(fRange(-200, 200), -20))
pVelocity:Init(fRange(Vec2(-15, 30), Vec2(15, 60)))
pPhase:Init(fRange(0, 4))
pLife:Init(0)

pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife + fAge())
-- Eight frames a second, wrapping after the fourth.
pPhase:Anim(pPhase + fTimeScale(8))
pPhase:Anim(pPhase - fLess(4, pPhase) * 4)
pFrame:Anim(pPhase)
Anim(fExpire(fLess(6000, pLife)))

gen = NewParticleGenerator()
function Update(seconds)
  CreateParticles(gen(12, seconds * 1000))
end
