/*
 * Loads triangle meshes from files into system memory and draws them through the render front. Get
 * answers from the asset manager's cache or runs Init, which reads the whole file and hands the
 * bytes to ParseMesh. Restore runs Init again with the name kept from the last good load.
 */
#include "core/gfx/model.h"

#include <algorithm>
#include <cstring>

#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/files/file.h"

namespace {

inline uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The signed cast brings back negative values: bytes 24 FA read as 64036, become -1500 and give
// -1.5.
inline float Fixed(const uint8_t* p) {
  return static_cast<float>(static_cast<int16_t>(U16(p))) / 1000.0f;
}

}  // namespace

bool ParseMesh(const uint8_t* data, size_t size, TMesh* mesh) {
  mesh->vertices.clear();
  mesh->indices.clear();
  if (size < 8 || std::memcmp(data, "TRIS", 4) != 0) return false;
  const size_t v = U16(data + 4), t = U16(data + 6);
  // One vertex and one triangle need 8 + 16 + 6 = 30 bytes; extra bytes at the end are ignored.
  // Both counts at 65535 give 1441778, so the sum cannot overflow.
  if (size < 8 + 16 * v + 6 * t) return false;
  const uint8_t* p = data + 8;
  mesh->vertices.resize(v);
  for (TUnlitVertex& vx : mesh->vertices) {
    float f[8];  // x y z nx ny nz tu tv
    for (int k = 0; k < 8; ++k, p += 2) f[k] = Fixed(p);
    vx = TUnlitVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
  }
  mesh->indices.resize(3 * t);
  for (uint16_t& index : mesh->indices) {
    index = U16(p);
    p += 2;
    // With no vertices, any index fails here. Both vectors are emptied so that the caller never
    // sees half a mesh.
    if (index >= v) {
      mesh->vertices.clear();
      mesh->indices.clear();
      return false;
    }
  }
  return true;
}

std::shared_ptr<TModel> TModel::Get(str file) {
  TAssetManager* m = TAssetManager::Instance();
  if (m) {
    if (std::shared_ptr<TModel> hit = AssetCast<TModel>(m->Find(file))) return hit;
  }
  std::shared_ptr<TModel> model(new TModel());
  if (!model->Init(file.CStr())) return nullptr;
  if (m) m->Add(file, model);
  return model;
}

bool TModel::Init(const char* fileArg) {
  str file(fileArg ? fileArg : "");
  mesh_.reset();
  if (file.Find(".mesh") < 0) return false;
  TFile f;
  if (!f.Open(file, kFileReadBinary)) {
    LogPrintf("TModel::Init: Failed to load %s", file.CStr());
    return false;
  }
  mesh_.reset(new TMesh());
  std::vector<uint8_t> bytes;
  int length = f.Length();
  if (length > 0) {
    bytes.resize(static_cast<size_t>(length));
    // Cuts the buffer to the bytes really read; a negative result counts as 0.
    bytes.resize(static_cast<size_t>(std::max(0, f.Read(bytes.data(), length))));
  }
  f.Close();
  // Tested ahead of ParseMesh so that a wrong tag fails without the log line for damaged files.
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "TRIS", 4) != 0) return false;
  if (!ParseMesh(bytes.data(), bytes.size(), mesh_.get())) {
    LogPrintf("TModel::Init: Damaged mesh file %s", file.CStr());
    return false;
  }
  mesh_->fileName = file;
  return true;
}

void TModel::Restore() {
  if (!mesh_) return;
  str file = mesh_->fileName;
  Init(file.CStr());
}

void TModel::Draw() {
  TRenderFront* front = TRenderFront::Existing();
  if (!mesh_ || !front || !front->IsIn3d() || mesh_->vertices.empty() || mesh_->indices.empty())
    return;
  TVertexSet set(mesh_->vertices.data(), static_cast<unsigned>(mesh_->vertices.size()));
  front->DrawIndexedVertices(static_cast<int>(gfx::Primitive::TriangleList), set,
                             mesh_->indices.data(), mesh_->IndexCount());
}
