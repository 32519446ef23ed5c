/*
 * Fills a version block from macros the build may define, with 0 and empty text as fallbacks; the
 * four version parts fall back together when TB_VERSION_MAJOR is undefined.
 */
#include "core/app/versionblock.h"

#ifndef TB_VERSION_MAJOR
#define TB_VERSION_MAJOR 0
#define TB_VERSION_MINOR 0
#define TB_VERSION_PATCH 0
#define TB_VERSION_TWEAK 0
#endif
#ifndef TB_PRODUCT_NAME
#define TB_PRODUCT_NAME ""
#endif
#ifndef TB_INTERNAL_NAME
#define TB_INTERNAL_NAME ""
#endif

bool ReadVersionBlock(TVersionBlock* out) {
  out->version = str::Format("%d.%d.%d.%d", TB_VERSION_MAJOR, TB_VERSION_MINOR, TB_VERSION_PATCH,
                             TB_VERSION_TWEAK);
  // Leading blanks are dropped, so a name of blanks alone comes out empty.
  const char* product = TB_PRODUCT_NAME;
  while (*product == ' ' || *product == '\t') ++product;
  out->productName = product;
  out->internalName = TB_INTERNAL_NAME;
  return true;
}
