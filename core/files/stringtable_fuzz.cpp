// Fuzzes the string table's scan of spreadsheet XML (plain or "ZXML") and the expansion of
// the texts it finds.
#include <cstddef>
#include <cstdint>

#include "core/files/stringtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringTable table;
  table.LoadFromBuffer(reinterpret_cast<const char*>(data), size);
  const str args[3] = {"1", "%%", "%a%"};
  table.Lookup("a", 3, args);
  table.GetString("b", "x");
  std::vector<str> labels;
  table.CollectFlashLabels(labels);
  for (const str& l : labels) table.GetString(l);
  return 0;
}
