// A visual-object description as the game reads it: the input is a description file beside
// the game's own (assets/visuals, so that its references reach them), made into an object by
// reference through the prototype cache and copied; every state is entered and played, the
// effects and interpolators run, the hit tester asked, the data brought up to date.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/files/fuzz_workfolder.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvstates.h"

namespace {

std::string SetUpFolder() {
  std::string root = SetUpFuzzWorkFolder("gvobject-fuzz");
  std::string cmd = "mkdir -p " + root + "/xml && cp " + TB_SOURCE_ROOT + "/assets/visuals/*.xml " + root + "/xml/";
  if (std::system(cmd.c_str()) != 0) __builtin_trap();
  GVFactory& f = GVFactory::Instance();
  f.descriptionPrefix = "::xml/";
  f.texturePrefix = "::";
  return root;
}

// Plays every state of the object and its first children, as a screen would.
void Exercise(GVObject* o, int depth) {
  if (!o || depth > 3) return;
  o->UpdateVisual();
  if (o->states) {
    for (int i = 0; i < o->states->GetCount() && i < 16; ++i) {
      GVState* s = o->states->GetItem(i);
      o->SetState(s->key, (i & 1) == 0, 0, (i & 2) != 0);
      for (int position = 0; position < 6; ++position) {
        o->SetFrame(position * 7 - 1);
        o->Tick();
      }
      o->UpdateVisual();
    }
  }
  o->HitTest(TVec2(10, 10), 4);
  o->HitTestTopmost(TVec2(-5, 300), 4);
  o->GetCurrentFrame();
  for (int i = 0; i < o->ChildCount() && i < 8; ++i) Exercise(o->ChildAt(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = SetUpFolder();
  if (size > 16384) return 0;
  std::FILE* out = std::fopen((root + "/xml/fuzzed.xml").c_str(), "wb");
  if (!out) __builtin_trap();
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  GVFactory& f = GVFactory::Instance();
  GVManager manager;
  f.currentManager = &manager;
  // The whole description, then (when the first byte says so) an object inside it by id.
  std::string reference = "fuzzed";
  if (size > 1 && data[0] == '<' && (data[1] & 1)) reference += "@#1";
  GVObject* o = f.CreateObject(str(reference.c_str()));
  Exercise(o, 0);
  GVObject* copy = o ? f.CreateObject(str(reference.c_str())) : nullptr;
  Exercise(copy, 0);
  GVObject* direct = f.CreateObject(str(reference.c_str()), false);
  Exercise(direct, 0);
  manager.Update();
  delete direct;
  delete copy;
  delete o;
  f.ClearCache();
  f.currentManager = nullptr;
  return 0;
}
