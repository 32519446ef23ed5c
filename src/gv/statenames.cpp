/*
 * Turns state names such as "tab_new" into integer keys and back through one shared dictionary.
 * MakeKey cuts the name with SplitWords, looks up or adds each word with GetWordId and appends the
 * ids to a key. NameOf walks the bytes back through words_. An id is a word's position in words_
 * plus one, so keys keep their meaning only until Clear.
 */
#include "src/gv/statenames.h"

#include <cstring>

#include "core/base/debuglog.h"

namespace {

inline bool WordEnd(char c) { return c == '\0' || c == '_'; }

// Built during static initialisation, literals stored without copying.
const uint64_t gDefaultKey = TStateNames::Instance().MakeKey("normal", false);
const uint64_t gFallbackKey = TStateNames::Instance().MakeKey("any", false);

}  // namespace

// Reads 0 if called from another file's static initialiser that runs before this file's.
uint64_t DefaultStateKey() { return gDefaultKey; }
uint64_t FallbackStateKey() { return gFallbackKey; }

TStateNames& TStateNames::Instance() {
  static TStateNames names;
  return names;
}

TStateNames::~TStateNames() { Clear(); }

bool TStateNames::WordLess::operator()(const char* a, const char* b) const {
  for (;; ++a, ++b) {
    bool ea = WordEnd(*a), eb = WordEnd(*b);
    // A word that ends first sorts first ("tab" before "tabs"). When both end together neither is
    // less, so "tab_new" finds "tab".
    if (ea || eb) return ea && !eb;
    signed char ca = static_cast<signed char>(*a), cb = static_cast<signed char>(*b);
    if (ca != cb) return ca < cb;
  }
}

int TStateNames::GetWordId(const char* word, bool copy) {
  if (word == nullptr || WordEnd(*word)) return 0;
  auto it = index_.find(word);
  if (it != index_.end()) return it->second;
  size_t n = 0;
  while (!WordEnd(word[n])) ++n;
  if (words_.size() >= static_cast<size_t>(TDefStateConfig::kMaxWordId)) {
    // A further id would spill into the next word's byte of every key built with it.
    LogPrintf("State names: too many words (%d), \"%.*s\" refused", TDefStateConfig::kMaxWordId,
              static_cast<int>(n), word);
    return 0;
  }
  const char* stored = word;
  if (copy) {
    char* c = new char[n + 1];
    std::memcpy(c, word, n);
    c[n] = '\0';
    ownedCopies_.push_back(c);
    stored = c;
  }
  words_.push_back(stored);
  int id = static_cast<int>(words_.size());
  // The map must hold the stored pointer, because the caller's text may die once a copy was asked
  // for.
  index_.emplace(stored, id);
  return id;
}

void TStateNames::SplitWords(const char* name) {
  parts_.clear();
  if (name == nullptr || *name == '\0') return;
  const char* p = name;
  for (;;) {
    parts_.push_back(p);
    while (!WordEnd(*p)) ++p;
    if (*p == '\0') return;
    ++p;
    if (*p == '\0') {
      // A trailing "_" leaves an empty last word, which gets id 0 and adds nothing to the key.
      parts_.push_back(p);
      return;
    }
  }
}

uint64_t TStateNames::MakeKey(const char* name, bool copy) {
  if (name == nullptr || *name == '\0') return 0;
  SplitWords(name);
  GVStateKey key;
  // With "tab" as 1 and "new" as 2, "tab_new" gives 1 + 2 * 256 = 513.
  for (const char* part : parts_) key.AppendWordId(GetWordId(part, copy));
  parts_.clear();
  return key.Get();
}

str TStateNames::NameOf(uint64_t key) const {
  str out;
  for (int s = 0; s < 64; s += TDefStateConfig::kBitsPerWord) {
    int id = static_cast<int>((key >> s) & 0xFF);
    if (id == 0 || id > static_cast<int>(words_.size())) continue;
    const char* w = words_[static_cast<size_t>(id - 1)];
    size_t n = 0;
    while (!WordEnd(w[n])) ++n;
    if (!out.IsEmpty()) out += '_';
    out.Append(w, static_cast<unsigned>(n));
  }
  return out;
}

void TStateNames::Clear() {
  for (char* c : ownedCopies_) delete[] c;
  ownedCopies_.clear();
  words_.clear();
  index_.clear();
  parts_.clear();
}
