// Fuzzes the XML reader (plain and ZXML) and the writer's round trip.
#include <cstddef>
#include <cstdint>

#include "core/files/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TXmlNode doc;
  doc.LoadFromBuffer(reinterpret_cast<const char*>(data), size);
  str text = doc.ToString();
  TXmlNode again;
  again.LoadFromString(text.CStr());
  return 0;
}
