/* A collation library for the tests: reverse byte order. Results carry their sign only in the
   low byte (both int values are positive), as the engine reads just that byte.
   Built with TB_LOCALE_NO_COLLATE it lacks vnCollate and counts its loads in the environment
   variable TB_LOCALE_LOADS instead. */
#include <string.h>

#ifdef TB_LOCALE_NO_COLLATE
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void CountLoad(void) {
  const char* loads = getenv("TB_LOCALE_LOADS");
  char text[16];
  snprintf(text, sizeof text, "%d", (loads ? atoi(loads) : 0) + 1);
  setenv("TB_LOCALE_LOADS", text, 1);
}

__attribute__((visibility("default"))) int vnCompareNot(const char* a, const char* b) {
  return strcmp(a, b);
}
#else
__attribute__((visibility("default"))) int vnCollate(const char* a, const char* b) {
  int c = strcmp(a, b);
  if (c == 0) return 0x100;
  return c < 0 ? 0x101 : 0x1FF;
}
#endif
