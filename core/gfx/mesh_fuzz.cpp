// Fuzzes the ".mesh" reader: every index of a loaded mesh is below its vertex count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/gfx/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMesh mesh;
  if (ParseMesh(data, size, &mesh)) {
    for (uint16_t i : mesh.indices)
      if (i >= mesh.vertices.size()) std::abort();
  }
  return 0;
}
