/*
 * Compiles a script file into Lua bytecode in a throwaway state and hands it out as a shared
 * asset. Load first asks the asset manager for a live copy; otherwise it loads the file, dumps the
 * compiled function through AppendWriter into a DumpBuffer, and copies those bytes into a new
 * TScriptCode. The result is then registered under the file name, even when it is empty.
 */
#include "core/script/scriptcode.h"

#include <cstdlib>
#include <cstring>

#include "core/assets/assetmanager.h"
#include "core/script/script.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"

namespace {

struct DumpBuffer {
  char* data = nullptr;
  size_t size = 0;
  bool failed = false;
};

// Appends every block, growing the buffer to exactly the bytes written so far.
int AppendWriter(lua_State*, const void* p, size_t sz, void* ud) {
  DumpBuffer* b = static_cast<DumpBuffer*>(ud);
  if (sz == 0 || b->failed) return 1;
  // When realloc fails the old block stays valid, so data keeps pointing at it and Load can still
  // free it.
  char* grown = static_cast<char*>(std::realloc(b->data, b->size + sz));
  if (!grown) {
    b->failed = true;
    return 1;
  }
  b->data = grown;
  std::memcpy(b->data + b->size, p, sz);
  b->size += sz;
  return 1;
}

}  // namespace

// Null bytes or a size of zero or less give an empty chunk with mSize 0, so both fields agree.
TScriptCode::TScriptCode(const char* bytes, int size)
    : mCode(bytes ? bytes : "", bytes && size > 0 ? static_cast<unsigned>(size) : 0u),
      mSize(bytes && size > 0 ? size : 0) {}

std::shared_ptr<TScriptCode> TScriptCode::Cast(const std::shared_ptr<TAsset>& asset) {
  return AssetCast<TScriptCode>(asset);
}

std::shared_ptr<TScriptCode> TScriptCode::Load(const str& fileName, const str& luaPath,
                                               str* errorText) {
  if (fileName.IsEmpty()) return nullptr;
  TAssetManager* manager = TAssetManager::Instance();
  if (manager) {
    if (std::shared_ptr<TScriptCode> cached = Cast(manager->Find(fileName))) return cached;
  }
  InstallLuaFileHooks();
  std::shared_ptr<TScriptCode> result;
  lua_State* scratch = lua_open();
  if (!scratch) return nullptr;
  str path = luaPath.IsEmpty() ? str("assets/?;../?;?") : luaPath;
  str setPath = str("LUA_PATH='") + path + str("' ;");
  lua_dostring(scratch, setPath.CStr());
  if (luaL_loadfile(scratch, fileName.CStr()) != 0) {
    if (errorText) {
      // The message belongs to the scratch state, so it is copied before lua_close.
      const char* message = lua_tostring(scratch, -1);
      *errorText = message ? message : "";
    }
  } else {
    DumpBuffer buffer;
    lua_dump(scratch, AppendWriter, &buffer);
    if (!buffer.failed) {
      result = std::make_shared<TScriptCode>(buffer.data, static_cast<int>(buffer.size));
    } else if (errorText) {
      *errorText = "not enough memory";
    }
    std::free(buffer.data);
  }
  lua_close(scratch);
  if (manager) manager->Add(fileName, result);
  return result;
}
