// Fuzzes the animation descriptions: the binary ".anm" form and the XML form.
#include <cstddef>
#include <cstdint>

#include "core/gfx/animtexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TAnimSequence seq;
  if (ParseAnm(data, size, &seq)) {
    for (const TAnimFrame& f : seq.frames) (void)f.anchors.size();
  }
  TAnimSequence xml;
  ParseAnimXml(reinterpret_cast<const char*>(data), size, "fuzz.xml", &xml);
  return 0;
}
