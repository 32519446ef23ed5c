/*
 * Carries out window drawing through the engine's render front. Frame, target, clip, viewport and
 * fill calls are plain forwards; the texture, text and triangle calls each wrap their drawing in a
 * 2-D block of their own. The forwarding class stays private here and is handed out as one shared
 * object, while the base class's defaults reach the render front by themselves, so a replacement
 * front can inherit them.
 */
#include "core/ui/drawfront.h"

#include "core/gfx/renderfront.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/texture.h"

namespace {

class TEngineDrawFront : public TWindowDrawFront {
 public:
  bool BeginDraw() override { return Front()->BeginDraw(false); }
  void EndDraw() override { Front()->EndDraw(true); }
  bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture) override {
    return Front()->BeginRenderTarget(texture, 0);
  }
  void EndRenderTarget() override { Front()->EndRenderTarget(); }
  TRect GetClip() override { return Front()->TopClipRect(); }
  void PushClip(const TRect& rect) override { Front()->PushClipRect(rect); }
  void PopClip() override { Front()->PopClipRect(); }
  void PushViewport(const TRect& rect) override { Front()->SetViewport(rect); }
  void PopViewport() override { Front()->RestoreViewport(); }
  TRect GetScreenRect() override { return Front()->GetViewport(); }
  void FillRect(const TRect& rect, const float colour[4]) override {
    Front()->FillRect(rect, colour);
  }
  void DrawTexture(const std::shared_ptr<TTexture>& texture, const TRect& rect) override {
    // The size test also guards the scale below, which divides by the texture's width and height.
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return;
    TRenderFront* front = Front();
    // Begin2d reports whether this call opened the block; a block that was already open must stay
    // open for its owner.
    bool opened = front->Begin2d();
    TDrawSpec spec(TVec2(static_cast<float>(rect.left), static_cast<float>(rect.top)));
    spec.mFlags |= TDrawSpec::kPivot;
    spec.mPivot = TVec2(0, 0);
    // A 100 x 50 texture in a rectangle 200 wide and 25 high gets the factors 2 and 0.5.
    spec.mMatrix.Scale(static_cast<float>(rect.Width()) / static_cast<float>(texture->GetWidth()),
                       static_cast<float>(rect.Height()) / static_cast<float>(texture->GetHeight()));
    // Set after Scale, so the corner's position goes into the matrix unscaled.
    spec.mMatrix.m[2][0] = static_cast<float>(rect.left);
    spec.mMatrix.m[2][1] = static_cast<float>(rect.top);
    texture->Draw(spec);
    if (opened) front->End2d();
  }

 private:
  static TRenderFront* Front() { return TRenderFront::Instance(); }
};

}  // namespace

void TWindowDrawFront::DrawTextureSpec(const std::shared_ptr<TTexture>& texture,
                                       const TDrawSpec& spec) {
  // Unlike the class above, these defaults accept having no render front and then draw nothing.
  TRenderFront* front = TRenderFront::Existing();
  if (!texture || !front) return;
  End2dGuard guard(front->Begin2d());
  texture->Draw(spec);
}

void TWindowDrawFront::DrawTextSprite(TTextSprite* sprite, const TRect& rect, float scale,
                                      int spacing, float alpha) {
  TRenderFront* front = TRenderFront::Existing();
  if (!sprite || !front) return;
  End2dGuard guard(front->Begin2d());
  sprite->DrawInRect(rect, scale, spacing, alpha, nullptr);
}

void TWindowDrawFront::DrawTriangles(const std::shared_ptr<TTexture>& texture,
                                     TLitVertex* vertices, unsigned count) {
  TRenderFront* front = TRenderFront::Existing();
  if (!front || !vertices || count == 0) return;
  End2dGuard guard(front->Begin2d());
  front->SetTexture(texture);
  front->DrawVertices(4, TVertexSet(vertices, count));
  // Unset again, so the texture does not stay selected for whatever draws next.
  front->SetTexture(nullptr);
}

TWindowDrawFront* DefaultWindowDrawFront() {
  // Built on the first call and shared by all callers, who must not delete it.
  static TEngineDrawFront front;
  return &front;
}
