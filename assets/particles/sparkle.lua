-- Sparks bursting out in a ring, turning and shrinking; a new burst every half second.
pVelocity = Allocate(2)
pLife = Allocate(1)
pSpin = Allocate(1)
SetNumParticles(200)
SetTexture("spark")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity:Init(f2dRadius(fRange(40, 120)))
pColor:Init(fPick(Color(1, 0.9, 0.4, 1), Color(1, 0.6, 0.8, 1), Color(0.7, 0.9, 1, 1)))
pScale:Init(fRange(0.8, 1.6))
pSpin:Init(fRange(0, 6.28))
pLife:Init(0)

pPosition:Anim(pPosition + fTimeScale(pVelocity))
pVelocity:Anim(pVelocity * 0.98)
pSpin:Anim(pSpin + fTimeScale(4))
pUp:Anim(f2dRotation(pSpin))
pLife:Anim(pLife + fAge())
pScale:Anim(pScale * 0.99)
Anim(fExpire(fLess(1200, pLife)))

burst = NewTimeout(0)
function Update(seconds)
  if burst(seconds) then
    CreateParticles(24)
    burst = NewTimeout(0.5)
  end
end
