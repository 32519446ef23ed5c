/* A collation library for the tests: reverse byte order. Results carry their sign only in the
   low byte (both int values are positive), as the engine reads just that byte. */
#include <string.h>

__attribute__((visibility("default"))) int vnCollate(const char* a, const char* b) {
  int c = strcmp(a, b);
  if (c == 0) return 0x100;
  return c < 0 ? 0x101 : 0x1FF;
}
