#pragma once
// The string table: every player-visible text, looked up by label. Loaded from spreadsheet
// XML ("strings.xml", plain or in the "ZXML" wrapper) by a plain text scan: each "<Row"
// starts a row, the first two "<Data" cells of a row are the label and the text.
#include <map>
#include <vector>

#include "core/base/str.h"

class TStringTable {
 public:
  TStringTable() = default;

  // Adds the rows of the file (a later row replaces an earlier one with the same label).
  // False when the file cannot be read.
  bool Load(const str& path);
  // Clears the table, then Load.
  bool Reload(const str& path);
  // Adds the rows of a text already in memory (plain or "ZXML").
  void LoadFromBuffer(const char* bytes, size_t n);

  // The expanded text: "%n%" inserts argument n (from 1), "%%" a "%", "%name%" the text of
  // another label. A missing label or a failed escape gives "#####" and a log line.
  str Lookup(const str& label, int argumentCount, const str* arguments) const;
  // Lookup with five arguments (those not given are empty).
  str GetString(const str& label, const str& a1 = str(), const str& a2 = str(),
                const str& a3 = str(), const str& a4 = str(), const str& a5 = str()) const;
  // Appends every label beginning with "FLASH_"; when there is none, every label of the form
  // "flash%2d_%2d".
  void CollectFlashLabels(std::vector<str>& out) const;

  bool Has(const str& label) const { return table_.count(label) != 0; }
  int Count() const { return static_cast<int>(table_.size()); }
  void Clear() { table_.clear(); }

 private:
  std::map<str, str> table_;
};

// The text of a failed lookup.
extern const char* const kMissingStringText;

// False when the text holds a NUL byte or a byte of 0xC0 or above.
bool StrIsSingleByte(const str& text);
