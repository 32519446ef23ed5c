#pragma once
// The draw front: the one object through which all drawing code reaches the display. It
// tracks the frame, render-target, 2-D and 3-D blocks (logging misordered calls), keeps the
// clip stack and the bound texture, measures the frame rate and forwards to the renderer.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "platform/gfx/device.h"

class TTexture;
class TRenderer;
class TTextSprite;

// The 32-byte vertex layouts of the vertex-set kinds.
using TUnlitVertex = gfx::UnlitVertex;              // kind 0 (and above 3)
using TLitVertex = gfx::LitVertex;                  // kinds 1 and 2
using TTransformedVertex = gfx::TransformedVertex;  // kind 3

// Handle of a record {kind, vertices, count}, held in place (no allocation per set). The
// vertices belong to the caller.
class TVertexSet {
 public:
  TVertexSet(TLitVertex* vertices, unsigned count);
  TVertexSet(TTransformedVertex* vertices, unsigned count);
  TVertexSet(TUnlitVertex* vertices, unsigned count);
  TVertexSet(int kind, void* vertices, unsigned count);
  TVertexSet(const TVertexSet&) = delete;
  TVertexSet& operator=(const TVertexSet&) = delete;

  void SetCount(unsigned count) { record_.count = count; }
  unsigned GetCount() const { return record_.count; }
  int GetKind() const { return record_.kind; }
  void* GetVertices() const { return record_.vertices; }

 private:
  struct Record {
    int kind;
    void* vertices;
    unsigned count;
  };
  Record record_;
};

// How a texture, text or visual object is drawn.
struct TDrawSpec {
  enum Flags {
    kMirrorX = 1,
    kMirrorY = 2,
    kSourceRect = 4,  // mSourceRect is given (else the whole texture)
    kPivot = 8,       // mPivot is given (else the centre of the source)
  };
  TDrawSpec() : TDrawSpec(TVec2(0, 0)) {}
  explicit TDrawSpec(const TVec2& position, float alpha = 1.0f, float scale = 1.0f, int flags = 0);

  TMat3 mMatrix;
  TVec2 mPivot;
  float mTint[4] = {1, 1, 1, 1};
  float mAlpha = 1.0f;
  TRect mSourceRect;
  int mFlags = 0;
  int mBlendMode = -1;
};

// Fills four lit vertices of a quad: corners transformed (written back), colour, uv corners
// (P, P) (Q, P) (Q, Q) (P, Q).
void BuildQuadVertices(const TVec2& offset, TLitVertex out[4], TVec2 corners[4], const TVec2 uv[2],
                       const TMat3& transform, float alpha, const float rgb[3]);

class TRenderFront {
 public:
  // The front, made (with its renderer) on the first call.
  static TRenderFront* Instance();
  // The front when it exists, else null (does not create it).
  static TRenderFront* Existing();
  static void Destroy();

  bool BeginDraw(bool refreshBack);
  void EndDraw(bool present);
  bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture, int mode);
  void EndRenderTarget();
  bool Begin2d();
  bool Begin3d();
  void End2d();
  void End3d();
  bool IsIn2d() const { return in2d_; }
  bool IsIn3d() const { return in3d_; }
  bool IsInDrawBlock() const { return inDraw_ || inRenderTarget_; }

  void DrawVertices(int primitive, const TVertexSet& set);
  void DrawIndexedVertices(int primitive, const TVertexSet& set, const uint16_t* indices,
                           int indexCount);
  void FillRect(const TRect& rect, const float colour[4],
                const std::shared_ptr<TTexture>& target = nullptr);
  void SetTexture(const std::shared_ptr<TTexture>& texture);
  std::shared_ptr<TTexture> GetTexture() const { return texture_; }
  void SetBlendMode(int mode);
  void SetCullMode(int mode);
  void SetFilter(int filter);
  bool RequiresSquareTextures() const;
  void SetOption(const str& name, const str& value);

  TRect GetViewport() const;
  void SetViewport(const TRect& rect);
  void RestoreViewport();
  void PushClipRect(const TRect& rect);
  void PopClipRect();
  TRect TopClipRect() const;

  // Flips the statistics overlay; true when it is now off.
  bool ToggleOverlayFlag();
  bool OverlayOn() const { return overlay_; }
  float GetFps() const { return fps_; }
  // The overlay's text for the current values.
  str OverlayText() const;

  TRenderer* GetRenderer() const { return renderer_; }

 private:
  TRenderFront();
  ~TRenderFront();

  TRenderer* renderer_ = nullptr;
  uint32_t ring_[15] = {};
  uint32_t ringIndex_ = 0;
  float fps_ = 0;
  bool overlay_ = false;
  TTextSprite* overlaySprite_ = nullptr;  // made on first use
  std::shared_ptr<TTexture> texture_;
  std::vector<TRect> clipStack_;
  bool in2d_ = false, in3d_ = false, inDraw_ = false, inRenderTarget_ = false;
};

// Ends 2-D mode when it goes out of scope, while armed.
struct End2dGuard {
  bool armed = false;
  explicit End2dGuard(bool a) : armed(a) {}
  ~End2dGuard() {
    if (armed) {
      armed = false;
      if (TRenderFront* f = TRenderFront::Existing()) f->End2d();
    }
  }
};
