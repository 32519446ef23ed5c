/* A stand-in outside module: records its entry's argument and every call of its fourth
   operation in the file named by KOB_STUB_LOG, one line each. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct Api Api;
typedef void (*Operation)(Api* self, const char* name, int32_t zero);
struct Api {
  const Operation* operations;
};

static void Record(const char* line) {
  const char* path = getenv("KOB_STUB_LOG");
  FILE* f = path ? fopen(path, "a") : NULL;
  if (!f) return;
  fputs(line, f);
  fclose(f);
}

static void Unused(Api* self, const char* name, int32_t zero) {
  (void)self; (void)name; (void)zero;
  Record("wrong operation\n");
}

static void ReportTrophy(Api* self, const char* name, int32_t zero) {
  char line[256];
  (void)self;
  snprintf(line, sizeof(line), "trophy %s %d\n", name, (int)zero);
  Record(line);
}

static const Operation kOperations[] = {Unused, Unused, Unused, ReportTrophy, Unused};
static Api kApi = {kOperations};

__attribute__((visibility("default"))) Api* GetKobGameAPI(int32_t version) {
  char line[64];
  snprintf(line, sizeof(line), "GetKobGameAPI %d\n", (int)version);
  Record(line);
  return &kApi;
}
