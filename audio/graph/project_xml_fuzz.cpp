// Fuzzes the project XML reader and the property-set document reader.
#include <cstdint>

#include "audio/graph/fuzz_util.h"
#include "audio/data/project.h"
#include "audio/data/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    vesktest::SilenceMessages();
    // The static initializer runs for the first input only, so the silenced messages and the
    // property table carry over to every later input.
    Torv::BuildPropertyTable();
    return true;
  }();
  (void)once;
  {
    Torv::cMemoryReader bytes(data, uint32_t(size), false);
    Torv::cTorvProject project;
    Torv::ParseProjectDocument(&bytes, &project);
    for (const auto& def : project.mDefinitions)
      for (const auto& p : def.second->Properties()) {
        // Each getter is tested because a property may hold another kind of value.
        if (auto list = p.second.GetStringSet()) (void)list->mStrings.size();
        if (auto map = p.second.GetFloatMap()) (void)map->size();
      }
  }
  {
    // A new reader starts at the first byte again instead of where the project parse left off.
    Torv::cMemoryReader bytes(data, uint32_t(size), false);
    Torv::cPropertySet set;
    Torv::ParsePropertySetDocument(&bytes, &set);
  }
  {
    // With no project given, the reader makes its own.
    Torv::cMemoryReader bytes(data, uint32_t(size), false);
    Torv::cXmlReader reader;
    Torv::cXmlProjectReader handler(&reader, nullptr);
    reader.Parse(&bytes);
  }
  return 0;
}
