#pragma once
// TScriptCode: a script file compiled once into a precompiled chunk, shared by name through
// the asset manager (which holds it weakly: it stays cached while someone holds it).
#include <memory>

#include "core/assets/asset.h"
#include "core/base/str.h"

class TScriptCode : public TAsset {
  TB_ASSET_CLASS(TScriptCode, TAsset)

 public:
  // Copies the bytes (zero bytes included).
  TScriptCode(const char* bytes, int size);
  ~TScriptCode() override = default;

  static std::shared_ptr<TScriptCode> Cast(const std::shared_ptr<TAsset>& asset);
  // The compiled code of the file; empty on failure with the compiler's message in errorText.
  // An empty luaPath means "assets/?;../?;?". Compiling runs none of the script.
  static std::shared_ptr<TScriptCode> Load(const str& fileName, const str& luaPath,
                                           str* errorText);

  // The chunk bytes; run them with GetSize(), never the text length.
  str GetCode() const { return mCode; }
  int GetSize() const { return mSize; }

 private:
  str mCode;
  int mSize = 0;
};
