/*
 * Gives the root asset class its id, its tag function's address.
 */
#include "core/assets/asset.h"

TAssetClassId TAsset::IsATypeTag() {
  return reinterpret_cast<TAssetClassId>(&TAsset::IsATypeTag);
}
