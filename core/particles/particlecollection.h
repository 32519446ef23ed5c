#pragma once
// Particle storage and drawing. A collection is a fixed budget of equal-sized float blocks
// moved between a live list and a free list, so creating and killing particles never
// allocates. The 2-D renderer draws every live particle as a textured quad, one draw call per
// system (more only past the 16-bit index limit), through one vertex array shared by all.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/gfx/renderfront.h"
#include "core/base/str.h"
#include "core/base/vec.h"

class TTexture;

// A list node: one particle block.
struct TParticleNode {
  float* block = nullptr;
  TParticleNode* prev = nullptr;
  TParticleNode* next = nullptr;
};

// Intrusive doubly linked list of particle nodes.
class TParticleList {
 public:
  TParticleNode* Front() const { return head_; }
  int Size() const { return size_; }
  bool IsEmpty() const { return head_ == nullptr; }
  void PushFront(TParticleNode* n) {
    n->prev = nullptr;
    n->next = head_;
    if (head_) head_->prev = n;
    head_ = n;
    ++size_;
  }
  TParticleNode* PopFront() {
    TParticleNode* n = head_;
    if (n) Remove(n);
    return n;
  }
  void Remove(TParticleNode* n) {
    if (n->prev) n->prev->next = n->next; else head_ = n->next;
    if (n->next) n->next->prev = n->prev;
    n->prev = n->next = nullptr;
    --size_;
  }
  void Clear() {
    head_ = nullptr;
    size_ = 0;
  }

 private:
  TParticleNode* head_ = nullptr;
  int size_ = 0;
};

class TParticleCollection {
 public:
  TParticleCollection() = default;
  virtual ~TParticleCollection();
  TParticleCollection(const TParticleCollection&) = delete;
  TParticleCollection& operator=(const TParticleCollection&) = delete;

  // Frees an owned buffer and empties both lists; then count blocks of floatsPerParticle
  // floats, in buffer (kept by the caller) or in a new owned one, all on the free list so that
  // the last block is handed out first.
  void SetCapacity(int count, int floatsPerParticle, float* buffer);
  // Frees an owned buffer; everything back to empty.
  void Reset();
  int GetLiveCount() const { return liveCount; }
  int GetCapacity() const { return capacity; }
  int GetFloatsPerParticle() const { return stride / 4; }

  // Takes the front free block onto the front of the live list; null when none is free.
  TParticleNode* Spawn();
  // Moves a live block to the front of the free list.
  void Kill(TParticleNode* node);

  float* buffer = nullptr;
  int32_t capacity = 0;
  int32_t stride = 0;  // bytes per particle
  bool external = false;
  TParticleList live;
  TParticleList free;
  int32_t liveCount = 0;

 private:
  std::vector<TParticleNode> nodes_;
};

class TParticleRenderer {
 public:
  virtual ~TParticleRenderer() = default;
  virtual void Draw(const TVec3* origin, float alpha, const TParticleList& live, int capacity) = 0;
  virtual void SetTexture(const std::shared_ptr<TTexture>& texture) = 0;
  virtual void SetOption(const str& name, const float* values) = 0;
  virtual const float* GetDefaults() = 0;
  virtual int GetDefaultCount() = 0;
  virtual void GetAttributeScript(str* out) = 0;
};

class T2dParticleRenderer : public TParticleRenderer {
 public:
  // Quads per indexed draw call: the 16-bit indices reach 65,536 vertices.
  static constexpr int kMaxIndexedQuads = 16384;

  T2dParticleRenderer();
  ~T2dParticleRenderer() override;

  void Draw(const TVec3* origin, float alpha, const TParticleList& live, int capacity) override;
  void SetTexture(const std::shared_ptr<TTexture>& texture) override;
  void SetOption(const str& name, const float* values) override;
  const float* GetDefaults() override { return defaults_; }
  int GetDefaultCount() override { return 10; }
  void GetAttributeScript(str* out) override;

  // Makes room in the shared arrays for n particles.
  void EnsureBuffers(int n);
  // Writes the live particles' vertices into the shared array (room must have been made);
  // returns the particles written.
  int FillVertices(const TVec3& origin, float alpha, const TParticleList& live);

  int GetBlendMode() const { return blendMode_; }
  TVec2 GetQuadSize() const { return quadSize_; }
  bool IsNonIndexed() const { return nonIndexed_; }
  int VerticesPerQuad() const { return nonIndexed_ ? 6 : 4; }
  const std::shared_ptr<TTexture>& GetTexture() const { return texture_; }

  // The shared arrays (tests and diagnostics).
  static TLitVertex* SharedVertices();
  static int SharedVertexCapacity();
  static const uint16_t* SharedIndices();
  static int SharedIndexCount();
  static int LiveRenderers();
  // What the last Draw submitted: its draw calls and the vertices over all of them.
  static int LastDrawCalls();
  static int LastDrawVertices();

 private:
  int32_t blendMode_ = 0;
  TVec2 quadSize_{1, 1};
  float defaults_[10] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
  std::shared_ptr<TTexture> texture_;
  bool nonIndexed_ = false;
};
