#pragma once
// Animation-state names and their 64-bit keys. A state name is words joined by "_"; each
// word gets a small id from one process-wide dictionary and the key holds one id a byte,
// first word in byte 0. Keys are compared as integers; names are converted once.
// Main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "core/base/str.h"

// The state key configuration: 64-bit keys of at most eight one-byte word ids.
struct TDefStateConfig {
  using Key = uint64_t;
  static constexpr int kBitsPerWord = 8;
  static constexpr int kMaxWordId = 255;
};

class TStateNames {
 public:
  static TStateNames& Instance();

  // The id of the word at `word` (up to "_" or the end); a new word is added with the next
  // id (copied when `copy`, else the caller's text must live as long as the program).
  // 0 for a null or empty word, one beginning with "_", or a new word past the last id.
  int GetWordId(const char* word, bool copy);
  // Fills the scratch list with the start of each word of name.
  void SplitWords(const char* name);
  // The key of a whole name; 0 for a null or empty one.
  uint64_t MakeKey(const char* name, bool copy);
  // The name of a key: each non-zero byte's word, joined by "_".
  str NameOf(uint64_t key) const;
  int WordCount() const { return static_cast<int>(words_.size()); }
  void Clear();

  ~TStateNames();

 private:
  TStateNames() = default;
  TStateNames(const TStateNames&) = delete;
  TStateNames& operator=(const TStateNames&) = delete;

  // Orders words by their bytes up to "_" or the end (signed characters).
  struct WordLess {
    bool operator()(const char* a, const char* b) const;
  };

  std::vector<const char*> words_;
  std::map<const char*, int, WordLess> index_;
  std::vector<char*> ownedCopies_;
  std::vector<const char*> parts_;
};

template <class Config>
class TState {
 public:
  using Key = typename Config::Key;
  TState() = default;
  TState(Key key) : key_(key) {}  // NOLINT: keys and states mix freely
  // The key of a name read at run time (the dictionary copies new words).
  explicit TState(const str& name)
      : key_(name.IsEmpty() ? 0 : TStateNames::Instance().MakeKey(name.CStr(), true)) {}

  // Adds a word id into the first empty byte; 0 changes nothing, a full key stays as it is.
  void AppendWordId(int id) {
    int s = 0;
    while (s < 64 && (key_ >> s) != 0) s += Config::kBitsPerWord;
    if (s < 64) key_ |= static_cast<Key>(static_cast<uint32_t>(id)) << s;
  }
  Key Get() const { return key_; }
  operator Key() const { return key_; }  // NOLINT
  str Name() const { return TStateNames::Instance().NameOf(key_); }

 private:
  Key key_ = 0;
};

using GVStateKey = TState<TDefStateConfig>;

// "normal": the state an attached object enters; "any": the fallback of a missing state.
uint64_t DefaultStateKey();
uint64_t FallbackStateKey();
