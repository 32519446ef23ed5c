/* A local hiscore server library for the tests: records the calls it gets; the test reads
 * them back through StubRecord. */
#include <stdio.h>
#include <string.h>

static char g_record[2048];
static int g_created;

static void Append(const char* text) {
  size_t used = strlen(g_record);
  if (used + strlen(text) + 1 < sizeof(g_record)) strcat(g_record, text);
}

unsigned HiscoreServer_CreateLocalServer(void) {
  ++g_created;
  Append("create;");
  return 0x5150u;
}

void HiscoreServer_SetServerInfo(unsigned server, const char* game, const char* key,
                                 const char** modes, int modeCount, const char** medals,
                                 int medalCount) {
  char line[256];
  int i;
  (void)key;
  snprintf(line, sizeof(line), "info:%x:%s:", server, game);
  Append(line);
  for (i = 0; i < modeCount; ++i) {
    Append(modes[i]);
    Append(",");
  }
  Append(":");
  for (i = 0; medals && i < medalCount; ++i) {
    Append(medals[i]);
    Append(",");
  }
  Append(";");
}

void HiscoreServer_LoadServerDefFile(unsigned server) {
  char line[64];
  snprintf(line, sizeof(line), "deffile:%x;", server);
  Append(line);
}

void HiscoreServer_FreeLocalServer(unsigned server) {
  char line[64];
  snprintf(line, sizeof(line), "free:%x;", server);
  Append(line);
}

const char* StubRecord(void) { return g_record; }
void StubReset(void) { g_record[0] = 0; }
