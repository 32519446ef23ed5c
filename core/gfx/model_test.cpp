/*
 * Checks model loading end to end: Mesh builds the bytes of a file, Put stores them under a name
 * and TModel::Get loads them through that name with a :: prefix. The cases cover decoding and
 * caching, reloading through the asset manager, and files that must fail and stay out of the
 * cache.
 */
#include "core/gfx/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/files/file_test_fixture.h"

namespace {

// A count left at -1 is worked out from the data, at 8 values a vertex and 3 indices a triangle. A
// given count is written as it stands, so the header can claim more than the data holds.
std::string Mesh(const std::vector<int16_t>& values, const std::vector<uint16_t>& indices,
                 int vertexCount = -1, int triangleCount = -1) {
  std::string s = "TRIS";
  auto u16 = [&](int v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  u16(vertexCount >= 0 ? vertexCount : static_cast<int>(values.size() / 8));
  u16(triangleCount >= 0 ? triangleCount : static_cast<int>(indices.size() / 3));
  for (int16_t v : values) u16(static_cast<uint16_t>(v));
  for (uint16_t i : indices) u16(i);
  return s;
}

class ModelTest : public FileLayerTest {
 protected:
  TAssetManager manager_;
};

TEST_F(ModelTest, CoordinatesAreThousandths) {
  // The 24 values make three vertices; the second starts at the ninth value, so its tv is 8 /
  // 1000.
  std::vector<int16_t> values = {-1500, 32767, 0, 0, 1000, 0, 250, -32768, 1, 2, 3, 4,
                                 5,     6,     7, 8, 0,    0, 0,   0,      0, 0, 0, 0};
  Put("tri.mesh", Mesh(values, {0, 1, 2, 2, 1, 0}));
  std::shared_ptr<TModel> m = TModel::Get("::tri.mesh");
  ASSERT_NE(m, nullptr);
  const TMesh* mesh = m->GetMesh();
  ASSERT_EQ(mesh->VertexCount(), 3);
  ASSERT_EQ(mesh->IndexCount(), 6);
  EXPECT_FLOAT_EQ(mesh->vertices[0].x, -1.5f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].y, 32.767f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].ny, 1.0f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].tu, 0.25f);
  EXPECT_FLOAT_EQ(mesh->vertices[0].tv, -32.768f);
  EXPECT_FLOAT_EQ(mesh->vertices[1].tv, 0.008f);
  EXPECT_EQ(mesh->indices[3], 2);
  EXPECT_STREQ(mesh->fileName.CStr(), "::tri.mesh");
  EXPECT_EQ(TModel::Get("::tri.mesh"), m);
  EXPECT_STREQ(m->GetClassName(), "TModel");
}

TEST_F(ModelTest, EmptyMeshLoadsAndRestoreReloads) {
  Put("empty.mesh", Mesh({}, {}));
  std::shared_ptr<TModel> m = TModel::Get("::empty.mesh");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetMesh()->VertexCount(), 0);
  // Same name, new content: the model already held in m must go from no vertices to one.
  Put("empty.mesh", Mesh({1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0}));
  manager_.RestoreAll();
  ASSERT_NE(m->GetMesh(), nullptr);
  EXPECT_EQ(m->GetMesh()->VertexCount(), 1);
}

TEST_F(ModelTest, BadFilesFail) {
  // A valid mesh, so only the file name can make it fail.
  Put("tri.dat", Mesh({0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}));
  Put("tag.mesh", "TRAS\0\0\0\0");
  // Two vertices and one triangle need 8 + 32 + 6 = 46 bytes, but only 30 are there.
  Put("short.mesh", Mesh({1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0}, 2, 1));
  Put("tris.mesh", Mesh({1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0}, 1, 5));
  // The size fits, so the failure comes from index 1, which is not below the vertex count of 1.
  Put("index.mesh", Mesh({1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 0}));
  struct Case {
    const char* file;
    const char* line;  // null: no log line
  };
  const Case cases[] = {{"::tri.dat", nullptr},
                        {"::tag.mesh", nullptr},
                        {"::missing.mesh", "TModel::Init: Failed to load ::missing.mesh"},
                        {"::short.mesh", "TModel::Init: Damaged mesh file ::short.mesh"},
                        {"::tris.mesh", "TModel::Init: Damaged mesh file ::tris.mesh"},
                        {"::index.mesh", "TModel::Init: Damaged mesh file ::index.mesh"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(TModel::Get(c.file), nullptr);
    if (c.line) {
      EXPECT_NE(LogText().find(c.line), std::string::npos);
    }
    EXPECT_EQ(manager_.Find(c.file), nullptr);
  }
}

}  // namespace
