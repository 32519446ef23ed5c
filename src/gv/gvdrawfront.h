#pragma once
// Where visual objects send their textured quads: by default the engine's draw front (each
// texture draws itself); a recording front keeps the draw list instead (tests, benchmarks).
#include <vector>

#include "core/gfx/renderfront.h"

class TTexture;

// A rectangle of four floats (the view, an object's bounds).
struct GVRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  GVRect() = default;
  GVRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  // Touching edges intersect.
  bool Intersects(const GVRect& o) const {
    return !(right < o.left || o.right < left || bottom < o.top || o.bottom < top);
  }
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  void Unite(const GVRect& o);
  bool operator==(const GVRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

class GVDrawFront {
 public:
  virtual ~GVDrawFront() = default;
  // Opens a 2-D block; true when this call opened it.
  virtual bool Begin2d() = 0;
  virtual void End2d() = 0;
  virtual void DrawTexture(TTexture* texture, const TDrawSpec& spec) = 0;
  // Whether drawing into textures works now (the engine's: opens and closes a render-target
  // block on a small blank texture).
  virtual bool CanRenderToTexture() = 0;
  // Draws coloured screen-space vertices (primitive 4 triangle list, 5 strip), inside a 2-D
  // block (the engine's opens one when none is open).
  virtual void DrawShape(int primitive, const TTransformedVertex* vertices, unsigned count) = 0;

  // The front in use: the one installed, else the engine's.
  static GVDrawFront* Current();
  // Installs a front; null goes back to the engine's.
  static void Install(GVDrawFront* front);
};

// Keeps every draw: the texture and the specification it was given.
class GVRecordingFront : public GVDrawFront {
 public:
  struct Record {
    TTexture* texture;
    TDrawSpec spec;
  };
  bool Begin2d() override {
    ++begins;
    return true;
  }
  void End2d() override { ++ends; }
  void DrawTexture(TTexture* texture, const TDrawSpec& spec) override { draws.push_back({texture, spec}); }
  bool CanRenderToTexture() override { return renderTargets; }
  void DrawShape(int primitive, const TTransformedVertex* vertices, unsigned count) override {
    shapes.push_back({primitive, std::vector<TTransformedVertex>(vertices, vertices + count)});
  }
  struct Shape {
    int primitive;
    std::vector<TTransformedVertex> vertices;
  };
  std::vector<Shape> shapes;
  void Clear() { draws.clear(); }

  std::vector<Record> draws;
  int begins = 0, ends = 0;
  bool renderTargets = true;
};
