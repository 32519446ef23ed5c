/* A game-state plug-in for the tests: takes the key "plugin:take", answers "plugin:get" with
 * "from-plugin", says yes to the questions named by the last "plugin:yes" value, and counts
 * its calls (read through the exported PluginCalls). Built once with DestroyHandler and once
 * without it. */
#include <stdlib.h>
#include <string.h>

#include "core/app/vnmod.h"

typedef struct {
  VnHandler base;
  char yes[64];
} TestHandler;

static int g_calls;
static int g_destroyed;

static void Destroy(VnHandler* self) { (void)self; }

static int Set(VnHandler* self, const char* key, const char* value) {
  TestHandler* h = (TestHandler*)self;
  ++g_calls;
  if (strcmp(key, "plugin:yes") == 0) {
    strncpy(h->yes, value, sizeof(h->yes) - 1);
    h->yes[sizeof(h->yes) - 1] = 0;
  }
  return strcmp(key, "plugin:take") == 0;
}

static const char* Get(VnHandler* self, const char* key, const char* value) {
  (void)self;
  ++g_calls;
  return strcmp(key, "plugin:get") == 0 ? "from-plugin" : value;
}

static int Has(VnHandler* self, const char* what) {
  ++g_calls;
  return strstr(((TestHandler*)self)->yes, what) != NULL;
}

static int Restart(VnHandler* self) { return Has(self, "restart"); }
static int Menu(VnHandler* self) { return Has(self, "menu"); }
static int Mute(VnHandler* self) { return Has(self, "mute"); }
static int HoldOp(VnHandler* self) { return Has(self, "hold"); }

static const VnHandlerOps kOps = {Destroy, Set, Get, Restart, Menu, Mute, HoldOp};

VnHandler* CreateHandler(void) {
  TestHandler* h = (TestHandler*)calloc(1, sizeof(TestHandler));
  if (h) h->base.ops = &kOps;
  return &h->base;
}

#ifndef TB_PLUGIN_NO_DESTROY
void DestroyHandler(VnHandler* obj) {
  ++g_destroyed;
  free(obj);
}
#endif

int PluginCalls(void) { return g_calls; }
int PluginDestroyed(void) { return g_destroyed; }
