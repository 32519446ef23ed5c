#pragma once
// The engine string: one pointer to a shared, reference-counted representation.
// Copies share; every change unshares first. Not thread-safe (plain counts).
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct StrRep {
  char* buffer;   // heap, NUL-terminated
  int refCount;
  int capacity;   // bytes of buffer, terminator included
};

class str {
 public:
  // Flag bits of Find, FindChar and Replace.
  enum Flags : int {
    kIgnoreCase = 1,  // compare through toupper
    kAll = 2,         // Replace: every occurrence
    kBackwards = 4,   // search from the end; start counts from the end
  };

  str() : rep_(nullptr) {}
  str(const char* s);                    // NOLINT: implicit on purpose
  str(const char* buffer, unsigned n);   // first n bytes, NUL-terminated at n
  str(const std::string& s);             // NOLINT: convenience
  str(const str& other);
  str(str&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  ~str();

  // Queries.
  int Length() const;
  bool IsEmpty() const { return Length() == 0; }
  const char* CStr() const;
  char At(unsigned index) const;
  int ToInt() const;
  float ToFloat() const;
  int Find(const str& text, int flags = 0, int start = 0) const;
  int FindChar(char c, int flags = 0, int start = 0) const;
  str Substr(int start, int count = -1) const;
  int Compare(const str& other) const;
  bool operator==(const str& o) const { return Compare(o) == 0; }
  bool operator!=(const str& o) const { return Compare(o) != 0; }
  bool operator<(const str& o) const { return Compare(o) < 0; }
  bool operator>(const str& o) const { return Compare(o) > 0; }
  bool operator<=(const str& o) const { return Compare(o) <= 0; }
  bool operator>=(const str& o) const { return Compare(o) >= 0; }
  // Byte equality, independent of the collation library.
  bool Equals(const char* s) const;
  str operator+(const str& other) const;
  str operator+(char c) const;
  std::string ToStdString() const { return std::string(CStr(), static_cast<size_t>(Length())); }

  // printf formatting.
  static str VFormat(const char* format, va_list args);
  static str Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // Changes in place (each unshares first).
  str& operator=(const str& other);
  str& operator=(str&& other) noexcept;
  str& operator=(const char* s);
  void Assign(const char* buffer, unsigned n);
  void AssignEmpty();
  void SetFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  str& operator+=(const str& other);
  str& operator+=(const char* s);
  str& operator+=(char c);
  void Append(const char* buffer, unsigned n);
  // Writes n bytes at position (-1 = at the end), growing by doubling; terminates after them
  // when terminate is true. Returns position + n.
  int Write(int position, const void* buffer, unsigned n, bool terminate = true);
  void Erase(int start, int count = -1);
  void Replace(const str& from, const str& to, int flags = 0, int start = 0);
  void ToLower();
  void Reserve(int n);

  // Introspection (tests and diagnostics).
  int Capacity() const { return rep_ ? rep_->capacity : 0; }
  int RefCount() const { return rep_ ? rep_->refCount : 0; }
  const StrRep* Rep() const { return rep_; }

 private:
  void Release();
  void Unshare();
  void SetRep(StrRep* rep);
  static StrRep* NewRep(int capacity);
  // Make sure the own (unshared) buffer holds at least `needed` bytes (terminator included);
  // grows to exactly `needed` or by doubling.
  bool Grow(int needed, bool doubling);

  StrRep* rep_;
};

str operator+(const char* a, const str& b);

namespace std {
template <>
struct hash<str> {
  size_t operator()(const str& s) const noexcept;
};
}  // namespace std

// --- UTF-8 and wide (UTF-16) text ---------------------------------------------------------
// Length of the sequence a lead byte starts: 0 for NUL, 4 for >= 0xF0, 3 for >= 0xE0,
// 2 for >= 0xC0, else 1.
int Utf8SequenceLength(const char* bytes);
// Characters in a NUL-terminated UTF-8 text; never walks past the terminator (a sequence cut
// short by the terminator counts as one character). Null counts 0.
int Utf8Length(const char* text);
// One code point, or 0 for a malformed sequence.
uint32_t Utf8Decode(const char* bytes);
// Writes 1 to 4 bytes and returns their number, or 0 (nothing written) for U+FEFF, U+FFFE,
// U+FFFF and values above U+10FFFF.
int Utf8Encode(uint32_t codePoint, char* out);
str StrFromCodePoint(uint32_t codePoint);
// UTF-16 <-> UTF-8.
str WideToNarrow(const char16_t* wide);
// The text as UTF-16 in one process-wide buffer, valid until the next call.
const char16_t* NarrowToWide(const str& text);

// The engine's text order: the collation library "vnlocale.dll" ("vnCollate") from the
// program's folder when present, else unsigned byte order. Negative, 0 or positive.
int CollateCompare(const char* a, const char* b);
// Forgets the collation lookup so the next comparison looks again (tests only; frees a
// loaded library).
void ResetCollationForTesting();
