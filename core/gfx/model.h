#pragma once
// Mesh models: a triangle mesh from a ".mesh" file, kept in system memory and drawn as an
// indexed triangle list inside 3-D mode.
//
// ".mesh" (little-endian): "TRIS", u16 vertex count V, u16 triangle count T, V vertices of
// eight s16 values (position, normal, texture u v; each the stored integer / 1000), then T
// triangles of three u16 vertex indices.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/assets/asset.h"
#include "core/gfx/renderfront.h"
#include "core/base/str.h"

struct TMesh {
  std::vector<TUnlitVertex> vertices;
  std::vector<uint16_t> indices;  // three per triangle
  str fileName;
  int VertexCount() const { return static_cast<int>(vertices.size()); }
  int IndexCount() const { return static_cast<int>(indices.size()); }
};

// Parses a whole ".mesh" file. False when the tag is wrong, the bytes end before the counts
// say, or an index is not below the vertex count.
bool ParseMesh(const uint8_t* data, size_t size, TMesh* mesh);

class TModel : public TAsset {
  TB_ASSET_CLASS(TModel, TAsset)
 public:
  TModel() = default;
  ~TModel() override = default;

  // The cached model of the file, or a new one loaded from it (entered only when it loads).
  static std::shared_ptr<TModel> Get(str file);
  bool Init(const char* file);
  const TMesh* GetMesh() const { return mesh_.get(); }

  // Draws the mesh with the current world transform and texture (inside Begin3d).
  void Draw();

  void ReleaseVideoMemory() override {}
  void Restore() override;

 private:
  std::unique_ptr<TMesh> mesh_;
};
