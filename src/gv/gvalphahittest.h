#pragma once
// The alpha hit tester: a point hits when it lies within the opaque extent of its row and of
// its column in the frame's picture. The spans are worked out once, when the tester is
// attached, from the texture pixels (each texture locked once for the frames that use it).
#include <cstdint>
#include <memory>
#include <vector>

#include "src/gv/gvhittest.h"

class TTexture;

class GVAlphaHitTester : public GVHitTester {
 public:
  // Alpha bytes above this are opaque.
  static constexpr uint32_t kOpaqueAbove = 80;

  // One frame's spans: first -1 is a row or column without opaque pixels.
  struct Span {
    int first = -1, last = -1;
  };
  // Spans are kept for the rows and columns that lie on the texture (from rowBase and
  // columnBase); the others have no opaque pixels.
  struct Mask {
    int left = 0, top = 0, right = 0, bottom = 0;
    int rowBase = 0, columnBase = 0;
    std::vector<Span> rows, columns;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    Span Row(int r) const;
    Span Column(int c) const;
  };

  GVAlphaHitTester() = default;
  ~GVAlphaHitTester() override { Release(); }

  bool HitTest(int x, int y, const GVFrame& frame) override;
  // Builds a mask for every frame of the object (none without frames); false for null.
  bool Attach(GVObject* object) override;
  str GetTypeName() const override { return "alpha"; }

  // Builds the mask of one frame, keeping the texture locked for the next frame when asked.
  void BuildMask(int frameIndex, bool keepLocked);
  const Mask* GetMask(int frameIndex) const;

 private:
  // Ends the pixel access.
  void Release();
  bool Opaque(int x, int y) const;

  std::shared_ptr<TTexture> texture_;
  uint32_t* pixels_ = nullptr;
  int pitch_ = 0, texWidth_ = 0, texHeight_ = 0;
  bool locked_ = false;
  int currentTexture_ = -1;
  std::vector<std::unique_ptr<Mask>> masks_;
  GVObject* object_ = nullptr;
};
