/*
 * Forwards drawing calls to the engine's render front through one static object and keeps a
 * pointer to a front installed in its place. Current chooses between the two at every call, so a
 * change made by Install shows at the next lookup.
 */
#include "src/gv/gvdrawfront.h"

#include <algorithm>

#include "core/gfx/texture.h"

namespace {

class EngineFront : public GVDrawFront {
 public:
  bool Begin2d() override {
    TRenderFront* f = TRenderFront::Existing();
    // False also when a block is already open, so a caller that ends only what it opened leaves
    // the outer block alone.
    return f && !f->IsIn2d() && f->Begin2d();
  }
  void End2d() override {
    if (TRenderFront* f = TRenderFront::Existing()) f->End2d();
  }
  void DrawTexture(TTexture* texture, const TDrawSpec& spec) override {
    if (texture) texture->Draw(spec);
  }
  bool CanRenderToTexture() override {
    TRenderFront* f = TRenderFront::Instance();
    std::shared_ptr<TTexture> probe = TTexture::CreateBlank(8, 8, 0);
    if (!probe || !f->BeginRenderTarget(probe, 0)) return false;
    f->EndRenderTarget();
    return true;
  }
  void DrawShape(int primitive, const TTransformedVertex* vertices, unsigned count) override {
    TRenderFront* f = TRenderFront::Instance();
    bool opened = !f->IsIn2d() && f->Begin2d();
    TVertexSet set(const_cast<TTransformedVertex*>(vertices), count);
    f->DrawVertices(primitive, set);
    if (opened) f->End2d();
  }
};

EngineFront gEngineFront;
GVDrawFront* gInstalled = nullptr;

}  // namespace

void GVRect::Unite(const GVRect& o) {
  left = std::min(left, o.left);
  top = std::min(top, o.top);
  right = std::max(right, o.right);
  bottom = std::max(bottom, o.bottom);
}

GVDrawFront* GVDrawFront::Current() { return gInstalled ? gInstalled : &gEngineFront; }

// Ownership stays with the caller: the front must live until another one or null replaces it.
void GVDrawFront::Install(GVDrawFront* front) { gInstalled = front; }
