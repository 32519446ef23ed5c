/*
 * Implements a reference-counted, copy-on-write byte string, with UTF-8 and UTF-16 helpers and
 * text collation. Copies of a str share one buffer; methods that edit it in place first call
 * Unshare, directly or through Grow, so other holders keep their text. A null rep_ stands for
 * empty text, and failed allocations can leave it null, which is why it is checked again after
 * Unshare. Length is found by scanning for the terminator, so a zero byte ends the text. Compare
 * goes through CollateCompare, which looks for a collation library once and otherwise compares
 * bytes.
 */
#include "core/base/str.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace {

const char kEmpty[] = "";

// The capacity includes the terminator: 3 characters get 16 bytes, 20 get 21.
int SmallCapacity(long long n) { return (n >= 15 && n <= INT_MAX - 1) ? static_cast<int>(n + 1) : 16; }

}  // namespace

// --- Representation ------------------------------------------------------------------------

StrRep* str::NewRep(int capacity) {
  if (capacity < 1) capacity = 1;
  auto* rep = static_cast<StrRep*>(malloc(sizeof(StrRep)));
  if (!rep) return nullptr;
  rep->buffer = static_cast<char*>(malloc(static_cast<size_t>(capacity)));
  // A header without a buffer is not handed out, so callers need to test just the returned
  // pointer.
  if (!rep->buffer) {
    free(rep);
    return nullptr;
  }
  rep->buffer[0] = 0;
  rep->refCount = 1;
  rep->capacity = capacity;
  return rep;
}

void str::Release() {
  // The last holder frees the buffer and the header; the others merely drop their count.
  if (rep_ && --rep_->refCount == 0) {
    free(rep_->buffer);
    free(rep_);
  }
  rep_ = nullptr;
}

// Takes over a reference already counted for this object and does not raise the count itself.
void str::SetRep(StrRep* rep) {
  Release();
  rep_ = rep;
}

// Gives this object a buffer of its own before a write. If the allocation fails, rep_ becomes null
// and the text is empty, while other holders keep theirs.
void str::Unshare() {
  if (!rep_ || rep_->refCount <= 1) return;
  int len = Length();
  StrRep* rep = NewRep(len + 1);
  if (rep) {
    memcpy(rep->buffer, rep_->buffer, static_cast<size_t>(len) + 1);
  }
  SetRep(rep);
}

// Ensures an unshared buffer of at least needed bytes, terminator included. From 16 bytes, a need
// of 40 gives 64 with doubling (16, 32, 64) and exactly 40 without.
bool str::Grow(int needed, bool doubling) {
  Unshare();
  if (!rep_) {
    int cap = needed < 16 ? 16 : needed;
    rep_ = NewRep(cap);
    return rep_ != nullptr;
  }
  if (rep_->capacity >= needed) return true;
  long long cap = needed;
  if (doubling) {
    cap = rep_->capacity > 0 ? rep_->capacity : 16;
    while (cap < needed) cap *= 2;
    // The capacity is stored as int, so doubling past its range falls back to the exact size.
    if (cap > INT_MAX) cap = needed;
  }
  char* buf = static_cast<char*>(realloc(rep_->buffer, static_cast<size_t>(cap)));
  // After a failed realloc the old buffer is still valid, so the text stays as it was.
  if (!buf) return false;
  rep_->buffer = buf;
  rep_->capacity = static_cast<int>(cap);
  return true;
}

// --- Construction --------------------------------------------------------------------------

str::str(const char* s) : rep_(nullptr) {
  // Null gives an allocated empty text, not a null rep_.
  if (!s) {
    rep_ = NewRep(16);
    return;
  }
  size_t len = strlen(s);
  if (len > static_cast<size_t>(INT_MAX - 1)) return;
  rep_ = NewRep(static_cast<int>(len) + 1);
  if (rep_) memcpy(rep_->buffer, s, len + 1);
}

str::str(const char* buffer, unsigned n) : rep_(nullptr) { Assign(buffer, n); }

str::str(const std::string& s) : rep_(nullptr) {
  Assign(s.data(), static_cast<unsigned>(s.size()));
}

str::str(const str& other) : rep_(other.rep_) {
  // A copy costs one count; the bytes are copied when one of the holders changes its text.
  if (rep_) ++rep_->refCount;
}

str::~str() { Release(); }

// --- Queries -------------------------------------------------------------------------------

int str::Length() const { return rep_ ? static_cast<int>(strlen(rep_->buffer)) : 0; }

// Never returns null, so the result can go straight to C functions.
const char* str::CStr() const { return rep_ ? rep_->buffer : kEmpty; }

char str::At(unsigned index) const {
  unsigned len = static_cast<unsigned>(Length());
  return index < len ? rep_->buffer[index] : 0;
}

int str::ToInt() const { return rep_ ? atoi(rep_->buffer) : 0; }

float str::ToFloat() const { return rep_ ? static_cast<float>(atof(rep_->buffer)) : 0.0f; }

namespace {

inline bool BytesMatch(const char* a, const char* b, int n, bool ignoreCase) {
  for (int i = 0; i < n; ++i) {
    // toupper is defined for unsigned byte values, so a negative char must be converted first.
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (ignoreCase) {
      x = static_cast<unsigned char>(toupper(x));
      y = static_cast<unsigned char>(toupper(y));
    }
    if (x != y) return false;
  }
  return true;
}

// With kBackwards, start counts from the end. Searching "abcabc" for "abc" backwards tries
// position 3 first with start 0, but position 2 first with start 1 and so finds 0. An empty text
// is never a match, while an empty needle matches at the first position tried.
int FindIn(const char* hay, int len, const char* needle, int nlen, int flags, int start) {
  if (len == 0 || start < 0 || start >= len) return -1;
  bool ignoreCase = (flags & str::kIgnoreCase) != 0;
  if (flags & str::kBackwards) {
    for (int pos = len - nlen - start; pos >= 0; --pos) {
      if (BytesMatch(hay + pos, needle, nlen, ignoreCase)) return pos;
    }
  } else {
    for (int pos = start; pos <= len - nlen; ++pos) {
      if (BytesMatch(hay + pos, needle, nlen, ignoreCase)) return pos;
    }
  }
  return -1;
}

}  // namespace

int str::Find(const str& text, int flags, int start) const {
  return FindIn(CStr(), Length(), text.CStr(), text.Length(), flags, start);
}

int str::FindChar(char c, int flags, int start) const {
  return FindIn(CStr(), Length(), &c, 1, flags, start);
}

str str::Substr(int start, int count) const {
  int len = Length();
  if (start < 0 || start >= len || count == 0) return str();
  // A negative or too large count means the rest: "hello" from 3 with count 10 gives "lo".
  if (count < 0 || count > len - start) count = len - start;
  return str(CStr() + start, static_cast<unsigned>(count));
}

int str::Compare(const str& other) const {
  if (rep_ == other.rep_) return 0;
  // Empty texts are settled here, so they sort first whatever the collation library says.
  bool e1 = !rep_ || !rep_->buffer[0];
  bool e2 = !other.rep_ || !other.rep_->buffer[0];
  if (e1 && e2) return 0;
  if (e1) return -1;
  if (e2) return 1;
  // Only the low byte of the collation result counts, read as a signed byte.
  int r = static_cast<int8_t>(static_cast<uint8_t>(CollateCompare(CStr(), other.CStr()) & 0xFF));  // NOLINT(bugprone-signed-char-misuse)
  // A collation result of 200 becomes -56 and gives -1, while 256 has a low byte of 0 and counts
  // as equal.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool str::Equals(const char* s) const { return strcmp(CStr(), s ? s : kEmpty) == 0; }

str str::operator+(const str& other) const {
  int a = Length(), b = other.Length();
  str result;
  long long total = static_cast<long long>(a) + b;
  // A sum too long for an int length yields empty text, not a shortened one.
  if (total > INT_MAX - 1) return result;
  result.rep_ = NewRep(total >= 15 ? static_cast<int>(total) + 1 : 16);
  if (!result.rep_) return result;
  memcpy(result.rep_->buffer, CStr(), static_cast<size_t>(a));
  memcpy(result.rep_->buffer + a, other.CStr(), static_cast<size_t>(b));
  result.rep_->buffer[total] = 0;
  return result;
}

str str::operator+(char c) const {
  int len = Length();
  str result;
  if (len > INT_MAX - 2) return result;
  result.rep_ = NewRep(len >= 14 ? len + 2 : 16);
  if (!result.rep_) return result;
  memcpy(result.rep_->buffer, CStr(), static_cast<size_t>(len));
  result.rep_->buffer[len] = c;
  result.rep_->buffer[len + 1] = 0;
  return result;
}

str operator+(const char* a, const str& b) { return str(a) + b; }

// Formats into a stack buffer first; up to 4095 characters are copied from there. Longer output is
// formatted a second time into a buffer of the exact size the first pass reported.
str str::VFormat(const char* format, va_list args) {
  str result;
  if (!format) return result;
  char buf[4096];
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(buf, sizeof(buf), format, copy);
  va_end(copy);
  if (n < 0) return result;
  if (n < static_cast<int>(sizeof(buf))) {
    result.Assign(buf, static_cast<unsigned>(n));
    return result;
  }
  result.rep_ = NewRep(n + 1);
  if (!result.rep_) return result;
  // vsnprintf uses up its argument list, so each pass needs a fresh copy.
  va_copy(copy, args);
  vsnprintf(result.rep_->buffer, static_cast<size_t>(n) + 1, format, copy);
  va_end(copy);
  return result;
}

str str::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  str result = VFormat(format, args);
  va_end(args);
  return result;
}

// --- Changes -------------------------------------------------------------------------------

str& str::operator=(const str& other) {
  if (rep_ == other.rep_) return *this;
  StrRep* rep = other.rep_;
  // Counted before SetRep releases the old buffer, so the incoming one is held throughout.
  if (rep) ++rep->refCount;
  SetRep(rep);
  return *this;
}

str& str::operator=(str&& other) noexcept {
  if (this != &other) {
    Release();
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

str& str::operator=(const char* s) {  // NOLINT(bugprone-unhandled-self-assignment)
  if (rep_ && s >= rep_->buffer && s < rep_->buffer + rep_->capacity) {
    str copy(s);  // s points into our own buffer
    *this = std::move(copy);
    return *this;
  }
  str fresh(s);
  *this = std::move(fresh);
  return *this;
}

// Builds the new buffer before SetRep releases the old one, so the source may be part of this
// text. A null source or an oversized n gives empty text.
void str::Assign(const char* buffer, unsigned n) {
  if (n > static_cast<unsigned>(INT_MAX - 1)) n = 0;
  StrRep* rep = NewRep(SmallCapacity(n));
  if (rep) {
    if (buffer && n) memcpy(rep->buffer, buffer, n);
    rep->buffer[buffer ? n : 0] = 0;
  }
  SetRep(rep);
}

void str::AssignEmpty() { Release(); }

void str::SetFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  str result = VFormat(format, args);
  // The result is complete before the old text goes, so the arguments may point into this string.
  va_end(args);
  *this = std::move(result);
}

void str::Append(const char* buffer, unsigned n) {
  if (!buffer || n == 0) return;
  int len = Length();
  // Too long a result leaves the text unchanged.
  if (static_cast<long long>(len) + n > INT_MAX - 1) return;
  // The source may lie in our own buffer.
  std::vector<char> tmp;
  if (rep_ && buffer >= rep_->buffer && buffer < rep_->buffer + rep_->capacity) {
    tmp.assign(buffer, buffer + n);
    buffer = tmp.data();
  }
  // Grow may move or replace the buffer, which is why an overlapping source was copied above.
  if (!Grow(len + static_cast<int>(n) + 1, false)) return;
  memcpy(rep_->buffer + len, buffer, n);
  rep_->buffer[len + static_cast<int>(n)] = 0;
}

str& str::operator+=(const str& other) {
  str keep(other);  // NOLINT(performance-unnecessary-copy-initialization): other may be *this
  Append(keep.CStr(), static_cast<unsigned>(keep.Length()));
  return *this;
}

str& str::operator+=(const char* s) {
  if (s) Append(s, static_cast<unsigned>(strlen(s)));
  return *this;
}

str& str::operator+=(char c) {
  // A zero character would only add a second terminator, so it is skipped.
  if (c == 0) return *this;
  Append(&c, 1);
  return *this;
}

// Overwrites from position, growing as needed, and returns the end of the written bytes for the
// next call. On "abcdef", writing "XY" at 2 returns 4 and gives "abXYef", or "abXY" with
// terminate. A position outside the text appends.
int str::Write(int position, const void* buffer, unsigned n, bool terminate) {
  int len = Length();
  if (position < 0 || position > len) position = len;
  long long end = static_cast<long long>(position) + n;
  if (end + 1 > INT_MAX) return position;
  std::vector<char> tmp;
  const char* src = static_cast<const char*>(buffer);
  if (rep_ && src && src >= rep_->buffer && src < rep_->buffer + rep_->capacity) {
    tmp.assign(src, src + n);
    src = tmp.data();
  }
  // Doubling keeps a long run of small writes from reallocating each time.
  if (!Grow(static_cast<int>(end) + 1, true)) return position;
  if (src && n) memcpy(rep_->buffer + position, src, n);
  // Without terminate the old text past the written bytes stays; past the old end a
  // terminator is always needed.
  if (terminate || end > len) rep_->buffer[end] = 0;
  return static_cast<int>(end);
}

void str::Erase(int start, int count) {
  int len = Length();
  if (start < 0 || start >= len || count == 0) return;
  Unshare();
  if (!rep_) return;
  if (count < 0 || count >= len - start) {
    rep_->buffer[start] = 0;
    return;
  }
  // The extra byte moves the terminator along: erasing 2 at 1 from "abcdef" moves "def" and its
  // zero, giving "adef".
  memmove(rep_->buffer + start, rep_->buffer + start + count,
          static_cast<size_t>(len - start - count) + 1);
}

void str::Replace(const str& from, const str& to, int flags, int start) {
  str f(from), t(to);  // NOLINT(performance-unnecessary-copy-initialization): may share our buffer
  int flen = f.Length(), tlen = t.Length();
  // An empty search text replaces nothing, except that an empty string becomes the replacement.
  if (flen == 0) {
    if (IsEmpty()) *this = t;
    return;
  }
  int pos = Find(f, flags, start);
  while (pos >= 0) {
    int len = Length();
    Unshare();
    if (!rep_) return;
    // A longer replacement needs the room before the tail moves right; a shorter one fits as it
    // is.
    if (tlen > flen && !Grow(len - flen + tlen + 1, false)) return;
    memmove(rep_->buffer + pos + tlen, rep_->buffer + pos + flen,
            static_cast<size_t>(len - pos - flen) + 1);
    memcpy(rep_->buffer + pos, t.CStr(), static_cast<size_t>(tlen));
    if (!(flags & kAll)) return;
    int newLen = len - flen + tlen;
    if (flags & kBackwards) {
      int next = pos - flen;  // the next candidate lies wholly before the replaced text
      if (next < 0) return;
      // Turns the position back into a distance from the end. In "aXbX" with X to "YY", the first
      // hit is 3, next is 2, and start becomes 5 - 1 - 2 = 2, so Find begins at 2.
      pos = Find(f, flags, newLen - flen - next);
    } else {
      // Continues behind the inserted text, so replacing "a" by "aa" ends.
      int next = pos + tlen;
      if (next >= newLen) return;
      pos = Find(f, flags, next);
    }
  }
}

void str::ToLower() {
  if (IsEmpty()) return;
  Unshare();
  if (!rep_) return;
  for (char* p = rep_->buffer; *p; ++p) {
    *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  }
}

// Moves the text into a new unshared buffer. n counts bytes with the terminator, and the capacity
// never falls below 16 or the current text.
void str::Reserve(int n) {
  int len = Length();
  int cap = n < 16 ? 16 : n;
  if (cap < len + 1) cap = len + 1;
  StrRep* rep = NewRep(cap);
  if (!rep) return;
  memcpy(rep->buffer, CStr(), static_cast<size_t>(len) + 1);
  SetRep(rep);
}

// Hashes the bytes and not the buffer address, so equal texts agree, and a null rep_ hashes like
// an allocated empty text.
size_t std::hash<str>::operator()(const str& s) const noexcept {
  size_t h = 1469598103934665603ull;
  for (const char* p = s.CStr(); *p; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 1099511628211ull;
  }
  return h;
}

// --- UTF-8 ---------------------------------------------------------------------------------

int Utf8SequenceLength(const char* bytes) {
  unsigned char c = static_cast<unsigned char>(*bytes);
  if (c == 0) return 0;
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  // A stray continuation byte (0x80 to 0xBF) counts as one, so a caller still moves forward.
  return 1;
}

int Utf8Length(const char* text) {
  if (!text) return 0;
  int count = 0;
  const char* p = text;
  while (*p) {
    int n = Utf8SequenceLength(p);
    ++count;
    int i = 1;
    while (i < n && p[i]) ++i;  // stop at the terminator inside a cut sequence
    p += i;
  }
  return count;
}

uint32_t Utf8Decode(const char* bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  unsigned char lead = p[0];
  if (lead == 0) return 0;
  if (lead < 0x80) return lead;
  // A continuation byte cannot start a character, so it decodes to 0 like the terminator.
  if (lead < 0xC0) return 0;
  int n = lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2);
  uint32_t v = lead;
  for (int i = 1; i < n; ++i) {
    if (!(p[i] & 0x80)) return 0;  // also stops at the terminator
    v = (v << 6) + p[i];
  }
  static const uint32_t kOffsets[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
  // The offset removes the marker bits summed in above: C3 A9 adds up to 0x3169, and less 0x3080
  // that is 0xE9.
  return v - kOffsets[n];
}

// Writes up to 4 bytes without a terminator and returns how many; 0 means the code point was
// refused and out is untouched.
int Utf8Encode(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp <= 0xFFFF) {
    if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return 0;
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp > 0x10FFFF) return 0;
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

str StrFromCodePoint(uint32_t codePoint) {
  char buf[4];
  int n = Utf8Encode(codePoint, buf);
  if (n == 0) return str();
  return str(buf, static_cast<unsigned>(n));
}

str WideToNarrow(const char16_t* wide) {
  if (!wide) return str();
  std::string s = platform::Utf16ToUtf8(wide, platform::Utf16Length(wide));
  return str(s.data(), static_cast<unsigned>(s.size()));
}

namespace {
// One buffer serves every NarrowToWide call, so a result holds only until the next call, and calls
// from several threads must not overlap.
char16_t* gWideBuffer = nullptr;
size_t gWideCapacity = 0;
}  // namespace

const char16_t* NarrowToWide(const str& text) {
  static const char16_t kEmptyWide[1] = {0};
  if (text.IsEmpty()) {
    // Empty text also frees the buffer, which ends the life of the pointer returned before.
    free(gWideBuffer);
    gWideBuffer = nullptr;
    gWideCapacity = 0;
    return kEmptyWide;
  }
  std::u16string wide = platform::Utf8ToUtf16(text.CStr(), static_cast<size_t>(text.Length()));
  if (wide.size() + 1 > gWideCapacity) {
    // Leaves room for later texts: "abc" needs 4 units and gets 7.
    size_t cap = 2 * static_cast<size_t>(text.Length()) + 1;
    if (cap < wide.size() + 1) cap = wide.size() + 1;
    auto* buf = static_cast<char16_t*>(realloc(gWideBuffer, cap * sizeof(char16_t)));
    if (!buf) return kEmptyWide;
    gWideBuffer = buf;
    gWideCapacity = cap;
  }
  memcpy(gWideBuffer, wide.data(), wide.size() * sizeof(char16_t));
  gWideBuffer[wide.size()] = 0;
  return gWideBuffer;
}

// --- Collation -----------------------------------------------------------------------------

namespace {

using CollateFn = int (*)(const char*, const char*);

// The loaded collation library; owns its handle.
class TDllCollateHandler {
 public:
  TDllCollateHandler(platform::LibraryHandle lib, CollateFn fn) : lib_(lib), fn_(fn) {}
  // fn_ points into the library, so it must not be called after this.
  ~TDllCollateHandler() { platform::FreeLibrary(lib_); }
  TDllCollateHandler(const TDllCollateHandler&) = delete;
  TDllCollateHandler& operator=(const TDllCollateHandler&) = delete;
  int Compare(const char* a, const char* b) const { return fn_(a, b); }

 private:
  platform::LibraryHandle lib_;
  CollateFn fn_;
};

std::mutex gCollateMutex;
std::atomic<bool> gCollateLooked{false};
TDllCollateHandler* gCollate = nullptr;

void LookUpCollation() {
  std::lock_guard<std::mutex> lock(gCollateMutex);
  // Two threads can both find the flag unset; the second to get the lock stops here and does not
  // load the library again.
  if (gCollateLooked.load(std::memory_order_acquire)) return;
  platform::LibraryHandle lib = platform::LoadOptionalLibrary("vnlocale.dll");
  if (lib) {
    auto fn = reinterpret_cast<CollateFn>(platform::LibrarySymbol(lib, "vnCollate"));
    if (fn) {
      gCollate = new TDllCollateHandler(lib, fn);
    } else {
      // A library without the symbol is of no use, and gCollate stays null to select the byte
      // comparison.
      platform::FreeLibrary(lib);
    }
  }
  // Set last, with release order, so a thread that reads true also sees the finished gCollate. A
  // failed search is remembered too.
  gCollateLooked.store(true, std::memory_order_release);
}

int ByteCompare(const char* a, const char* b) {
  int c = strcmp(a, b);  // compares as unsigned bytes
  // strcmp may return any magnitude; reducing it to -1, 0 or 1 keeps the sign intact when Compare
  // takes the low byte.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CollateCompare(const char* a, const char* b) {
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  if (!gCollateLooked.load(std::memory_order_acquire)) LookUpCollation();
  if (gCollate) return gCollate->Compare(a, b);
  return ByteCompare(a, b);
}

// Makes the next comparison search again. CollateCompare uses gCollate without the lock, so no
// other thread may be comparing meanwhile.
void ResetCollationForTesting() {
  std::lock_guard<std::mutex> lock(gCollateMutex);
  delete gCollate;
  gCollate = nullptr;
  gCollateLooked.store(false, std::memory_order_release);
}
