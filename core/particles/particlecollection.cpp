// Particle collection and the 2-D quad renderer.
#include "core/particles/particlecollection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/gfx/animtexture.h"
#include "core/base/settings.h"
#include "core/gfx/texture.h"
#include "core/gfx/texturedata.h"

// --- collection ------------------------------------------------------------------------------

TParticleCollection::~TParticleCollection() { Reset(); }

void TParticleCollection::SetCapacity(int count, int floatsPerParticle, float* buf) {
  // Reset must come before external is assigned, because it uses the old value to decide whether
  // the old buffer is to be deleted.
  Reset();
  if (count < 0) count = 0;
  if (floatsPerParticle < 0) floatsPerParticle = 0;
  stride = floatsPerParticle * 4;
  if (buf) {
    buffer = buf;
    external = true;
  } else {
    // The factors are widened before multiplying so the product is not computed in int. The
    // trailing parentheses zero the floats; a buffer passed in keeps its contents.
    buffer = new float[static_cast<size_t>(count) * static_cast<size_t>(floatsPerParticle)]();
    external = false;
  }
  capacity = count;
  // The lists store addresses of elements of this vector, so it gets its full size before the
  // first push and must not be resized while either list is in use.
  nodes_.assign(static_cast<size_t>(count), TParticleNode());
  for (int i = 0; i < count; ++i) {
    nodes_[i].block = buffer + static_cast<size_t>(i) * static_cast<size_t>(floatsPerParticle);
    free.PushFront(&nodes_[i]);
  }
  liveCount = 0;
}

void TParticleCollection::Reset() {
  // A buffer supplied by the caller is only forgotten here, never deleted.
  if (!external) delete[] buffer;
  buffer = nullptr;
  capacity = stride = liveCount = 0;
  external = false;
  live.Clear();
  free.Clear();
  nodes_.clear();
}

TParticleNode* TParticleCollection::Spawn() {
  // The block still holds the floats of the particle that used it last, so the caller has to
  // initialise all of them.
  TParticleNode* n = free.PopFront();
  if (!n) return nullptr;
  live.PushFront(n);
  ++liveCount;
  return n;
}

void TParticleCollection::Kill(TParticleNode* node) {
  // The node must be on the live list, since Remove takes a node without a predecessor for the
  // head. Killing also rewrites node->next to point into the free list, so a loop over live
  // particles must fetch the next node beforehand.
  live.Remove(node);
  free.PushFront(node);
  --liveCount;
}

// --- renderer --------------------------------------------------------------------------------

namespace {

// The number of renderers alive owns the shared arrays below: they are built on demand by
// EnsureBuffers and freed when this count returns to zero.
int gRenderers = 0;
TLitVertex* gVertices = nullptr;
int gVertexCapacity = 0;
uint16_t* gIndices = nullptr;
int gIndexCount = 0;
int gVertexLayout = 0;  // vertices per quad the shared array was laid out for
int gLastCalls = 0;
int gLastVertices = 0;

// Corners 0 and 1 form one row and 2 and 3 the other. kCornerUv uses the same numbering, so the
// two tables must change together.
const float kCornerOffset[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
const float kCornerUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
const int kIndexedCorners[4] = {0, 1, 2, 3};
// Two triangles with the same winding, sharing the edge between corners 1 and 2. The index pattern
// in EnsureBuffers spells out the same order.
const int kListCorners[6] = {0, 1, 2, 1, 3, 2};

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

T2dParticleRenderer::T2dParticleRenderer() {
  ++gRenderers;
  // The setting is read once per renderer, so changing it later affects only renderers created
  // afterwards.
  nonIndexed_ = GetSetting("brokenindexedverts", "").ToInt() != 0;
}

T2dParticleRenderer::~T2dParticleRenderer() {
  if (--gRenderers == 0) {
    delete[] gVertices;
    delete[] gIndices;
    gVertices = nullptr;
    gIndices = nullptr;
    // The sizes are cleared along with the pointers, otherwise the next renderer's EnsureBuffers
    // would believe that it still had room.
    gVertexCapacity = 0;
    gIndexCount = 0;
    gVertexLayout = 0;
  }
}

TLitVertex* T2dParticleRenderer::SharedVertices() { return gVertices; }
int T2dParticleRenderer::SharedVertexCapacity() { return gVertexCapacity; }
const uint16_t* T2dParticleRenderer::SharedIndices() { return gIndices; }
int T2dParticleRenderer::SharedIndexCount() { return gIndexCount; }
int T2dParticleRenderer::LiveRenderers() { return gRenderers; }
int T2dParticleRenderer::LastDrawCalls() { return gLastCalls; }
int T2dParticleRenderer::LastDrawVertices() { return gLastVertices; }

void T2dParticleRenderer::SetTexture(const std::shared_ptr<TTexture>& texture) {
  texture_ = texture;
  // A null texture leaves the quad size as it was.
  if (texture_) {
    quadSize_ = TVec2(static_cast<float>(texture_->GetWidth()),
                      static_cast<float>(texture_->GetHeight()));
  }
}

void T2dParticleRenderer::SetOption(const str& name, const float* values) {
  if (name.Equals("blendmode") && values) blendMode_ = static_cast<int>(values[0]);
}

// The order and widths here fix the block layout that FillVertices reads by number: position 0-1,
// up 2-3, scale 4, colour 5-8, frame 9. They add up to the ten floats of defaults_.
void T2dParticleRenderer::GetAttributeScript(str* out) {
  *out =
      "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = "
      "Allocate(4);\npFrame = Allocate(1);\n";
}

void T2dParticleRenderer::EnsureBuffers(int n) {
  int v = VerticesPerQuad();
  if (n <= 0) return;
  // Renderers of both layouts may share the arrays: a change of layout rebuilds them.
  bool indicesShort = !nonIndexed_ && gIndexCount < 6 * std::min(n, kMaxIndexedQuads);
  if (gVertexLayout == v && gVertexCapacity >= n * v && !indicesShort) return;
  // Twice the need is allocated so that modest growth does not rebuild. For n = 100 indexed quads
  // this gives 800 vertices, enough for up to 200 particles.
  int cap = 2 * n * v;
  delete[] gVertices;
  gVertices = new TLitVertex[static_cast<size_t>(cap)]();
  const int* corners = nonIndexed_ ? kListCorners : kIndexedCorners;
  for (int i = 0; i < cap; ++i) {
    TLitVertex& vx = gVertices[i];
    // The corner pattern repeats for each quad. In the non-indexed layout vertex 9 has 9 % 6 = 3,
    // which is corner 1.
    int c = corners[i % v];
    // FillVertices does not write reserved or specular, so the values set here must suit every
    // quad drawn later.
    vx.reserved = 0.5f;
    vx.specular = 0xFFFFFFFFu;
    vx.tu = kCornerUv[c][0];
    vx.tv = kCornerUv[c][1];
  }
  gVertexCapacity = cap;
  gVertexLayout = v;
  delete[] gIndices;
  // The non-indexed layout keeps no index array, and the pointer must be null for the next delete.
  gIndices = nullptr;
  gIndexCount = 0;
  if (!nonIndexed_) {
    // One batch's worth at most: every batch starts its own vertices at index 0.
    int quads = std::min(2 * n, kMaxIndexedQuads);
    gIndexCount = 6 * quads;
    gIndices = new uint16_t[static_cast<size_t>(gIndexCount)];
    for (int q = 0; q < quads; ++q) {
      // Quad 1 starts at vertex 4 and gets 4, 5, 6, 5, 7, 6. The last possible quad, 16383, ends
      // at index 65535, the largest that fits 16 bits.
      uint16_t c = static_cast<uint16_t>(4 * q);
      uint16_t* p = gIndices + 6 * q;
      p[0] = c;
      p[1] = static_cast<uint16_t>(c + 1);
      p[2] = static_cast<uint16_t>(c + 2);
      p[3] = static_cast<uint16_t>(c + 1);
      p[4] = static_cast<uint16_t>(c + 3);
      p[5] = static_cast<uint16_t>(c + 2);
    }
  }
}

int T2dParticleRenderer::FillVertices(const TVec3& origin, float alpha, const TParticleList& live) {
  const int v = VerticesPerQuad();
  const int* corners = nonIndexed_ ? kListCorners : kIndexedCorners;
  std::shared_ptr<TAnimatedTexture> anim = AssetCast<TAnimatedTexture>(texture_);
  float texW = 1, texH = 1;  // surface size, for frame rectangles
  float uScale = 1, vScale = 1;  // image part of the surface, for whole-texture quads
  if (texture_ && texture_->GetData()) {
    const TTextureData* d = texture_->GetData();
    // Without a usable surface size the divisors stay 1, which avoids dividing by zero.
    if (d->surfaceWidth > 0 && d->surfaceHeight > 0) {
      texW = static_cast<float>(d->surfaceWidth);
      texH = static_cast<float>(d->surfaceHeight);
      // An image 100 wide on a surface 128 wide gives 0.78125, so the quad stops at the image's
      // edge and leaves out the padding.
      uScale = static_cast<float>(d->imageWidth) / texW;
      vScale = static_cast<float>(d->imageHeight) / texH;
    }
  }
  const bool writeUv = anim || uScale != 1.0f || vScale != 1.0f;
  const bool animMode = anim && GetSettingBool("animatedparticles");
  const TAnimFrame* frame0 = anim ? anim->GetFrame(0) : nullptr;
  const float bx = origin.x - 0.5f, by = origin.y - 0.5f, bz = origin.z;
  int written = 0;
  TLitVertex* out = gVertices;
  const int room = gVertexCapacity / v;
  // The walk starts at the most recently spawned particle. Particles beyond the room in the array
  // are left out instead of being written past its end.
  for (const TParticleNode* n = live.Front(); n && written < room; n = n->next, ++written) {
    const float* p = n->block;
    float scale = p[4];
    float sx = quadSize_.x * scale, sy = quadSize_.y * scale;
    float cx = p[0] + bx, cy = p[1] + by;
    float ux = p[2], uy = p[3];
    float u0 = 0, v0 = 0, u1 = uScale, v1 = vScale;
    if (anim) {
      int f = static_cast<int>(p[9]);
      TRect r = anim->GetFrameRect(f);
      u0 = r.left / texW;
      v0 = r.top / texH;
      u1 = r.right / texW;
      v1 = r.bottom / texH;
      // In this mode the quad takes the size of the current frame instead of quadSize_.
      if (animMode) {
        const TAnimFrame* fr = anim->GetFrame(f);
        int w = r.right - r.left, h = r.bottom - r.top;
        sx = w * scale;
        sy = h * scale;
        if (fr && frame0) {
          // Moves the centre so that the registration point stays where frame 0 has it. With
          // registration 10 and width 20 in frame 0, and 12 and 30 in this one, the shift is (10 -
          // 12) + 5 = 3 times the scale.
          cx += scale * ((frame0->regX - fr->regX) + (w - frame0->w) / 2);
          cy += scale * ((frame0->regY - fr->regY) + (h - frame0->h) / 2);
        }
      }
    }
    TColor32 col = TColor32::FromColor(Clamp01(p[5]), Clamp01(p[6]), Clamp01(p[7]), Clamp01(p[8]));
    col.SetAlpha(static_cast<int>(col.GetAlpha() * alpha));
    const uint32_t diffuse = col.Get();
    for (int k = 0; k < v; ++k, ++out) {
      int c = corners[k];
      float t0 = kCornerOffset[c][0], t1 = kCornerOffset[c][1];
      // The quad's right side is the up vector turned a quarter, (-uy, ux), and its downward side
      // is minus up. Up is not normalised, so its length scales the quad too.
      out->x = cx - uy * sx * t0 - ux * sy * t1;
      out->y = cy + ux * sx * t0 - uy * sy * t1;
      out->z = bz;
      out->diffuse = diffuse;
      if (writeUv) {
        out->tu = kCornerUv[c][0] == 0 ? u0 : u1;
        out->tv = kCornerUv[c][1] == 0 ? v0 : v1;
      }
    }
  }
  return written;
}

void T2dParticleRenderer::Draw(const TVec3* origin, float alpha, const TParticleList& live,
                               int capacity) {
  // Cleared before the early return, so a refused draw reports zero calls and vertices.
  gLastCalls = gLastVertices = 0;
  if (capacity <= 0 || !origin) return;
  // Sizing by capacity keeps the arrays from being rebuilt as the live count rises, and the
  // maximum covers a list longer than the stated capacity.
  EnsureBuffers(std::max(capacity, live.Size()));
  TRenderFront* front = TRenderFront::Existing();
  // Without a render front the vertices are still filled and counted; only the submission is
  // skipped.
  if (front) {
    front->SetTexture(texture_);
    front->SetBlendMode(blendMode_);
  }
  int quads = FillVertices(*origin, alpha, live);
  const int prim = static_cast<int>(gfx::Primitive::TriangleList);
  if (nonIndexed_) {
    gLastCalls = quads > 0 ? 1 : 0;
    gLastVertices = 6 * quads;
    if (front && quads > 0) {
      TVertexSet set(gVertices, static_cast<unsigned>(6 * quads));
      front->DrawVertices(prim, set);
    }
  } else {
    for (int first = 0; first < quads; first += kMaxIndexedQuads) {
      int batch = std::min(kMaxIndexedQuads, quads - first);
      ++gLastCalls;
      gLastVertices += 4 * batch;
      if (front) {
        // Each batch passes its own slice of the vertices, so the same indices from 0 serve them
        // all. With 16394 quads the second batch starts at vertex 65536 and holds 10 quads.
        TVertexSet set(gVertices + 4 * first, static_cast<unsigned>(4 * batch));
        front->DrawIndexedVertices(prim, set, gIndices, 6 * batch);
      }
    }
  }
  // The blend mode goes back to 0 so that it does not carry over into whatever is drawn next.
  if (front) front->SetBlendMode(0);
}
