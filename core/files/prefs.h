#pragma once
// Per-user preferences: key/value blocks (block 0 shared, block k + 1 for user k) per install
// key, in "user:prefs.dat" as tagged records (little-endian):
//   "IKEY" n  enciphered install key with its NUL
//   "USER" n  u16 block index (plain), for a player block followed by its u64 id (n = 10;
//             older files hold n = 2, the id then is the index); following pairs belong to it
//   "KVPC" n  enciphered {u16 key length incl. NUL, key, NUL, value bytes, u32 CRC-32 of the
//             bytes before it}; older files hold "KVPR" records, the same without the CRC
// A record whose header holds but whose body does not decipher or fails its CRC is reported and
// skipped (the file then counts as damaged: a copy is kept before the next save); the records
// after it are read.
// The cipher is keyed by the setting "encryptionkey". An older XML form ("<>" at the start)
// is read and rewritten as records at once.
//
// Saving writes a temporary file, flushes it and renames it over the file; failures are logged
// and returned. A file that could not be read completely is first copied to "<file>.bad".
//
// Several processes may share the file. A save takes an exclusive lock ("<file>.lock"),
// reads the file again and writes what is there with only this store's changes since its
// last load or save put over it: the pairs it set, the player blocks it added or removed.
// Player blocks are matched by their ids, so a block moved by another process's removal is
// still found. A pair set in both: this (later) save wins, logged. A block removed here but
// changed elsewhere since stays; a block removed elsewhere but changed or in use here comes
// back whole; both logged. The store then holds the merged data, its user-index key (the
// current player) moved along with its block.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/base/cipher.h"
#include "core/base/str.h"

class TXmlNode;

class TPrefs {
 public:
  using Value = std::vector<uint8_t>;
  using Block = std::map<str, Value>;
  struct Install {
    str installKey;
    std::vector<Block> blocks;
    std::vector<uint64_t> blockIds;  // one per block; the shared block's is 0
  };

  // Reads "encryptionkey" and "installkey" ("unknown" when empty) and loads the file.
  explicit TPrefs(bool persistent, const str& fileName = "user:prefs.dat");
  ~TPrefs();  // saves
  TPrefs(const TPrefs&) = delete;
  TPrefs& operator=(const TPrefs&) = delete;

  str GetString(const str& key, const str& def, int user = -1) const;
  int GetInt(const str& key, int def, int user = -1) const;
  // -1 no such key (block exists); 0 no block, or copied; else the value's length when the
  // buffer is null or too small.
  int GetBinary(const str& key, void* buffer, unsigned size, int user = -1) const;
  // With saveNow the file is written when this or an earlier change is not yet in it; setting
  // a value it already has changes nothing.
  void SetString(const str& key, const str& value, int user = -1, bool saveNow = false);
  void SetBinary(const str& key, const void* data, int length, int user = -1, bool saveNow = false);
  void SetInt(const str& key, int value, int user = -1, bool saveNow = false);
  int GetUserCount() const;
  void RemoveUser(int user);

  // Merges with the file under its lock and writes it whole (nothing when not persistent:
  // then true). False when it could not be written; the previous file then stays, and so do
  // this store's data and changes, for the next save.
  bool Save();
  void Load();

  // The file image Save writes.
  std::vector<uint8_t> BuildImage() const;
  // True when a pair of this key and value length fits one record the reader accepts
  // (kPrefsMaxRecord enciphered bytes, a key of at most 65534 bytes). Larger values are not
  // stored: SetBinary and SetString log and keep the previous value.
  static bool PairFits(const str& key, size_t valueLength);

  // A key of the shared block whose value is a user index (the current player): a save that
  // merges moves it with its block, keeps this store's value in memory, and counts its block
  // as in use.
  void SetUserIndexKey(const str& key) { userIndexKey_ = key; }
  // The id of a player block of the current install (stable while blocks move); 0 when none.
  uint64_t GetUserId(int user) const;

  const str& GetInstallKey() const { return installKey_; }
  const str& GetFileName() const { return fileName_; }
  const std::map<str, Install>& Installs() const { return installs_; }
  // True when the last Load stopped before the end of the file.
  bool LoadWasIncomplete() const { return incomplete_; }

  // The checksum of the older XML form.
  static int32_t LegacyChecksum(const str& text);
  // Writes the older XML form of the store (tools and tests): the plain document, or with a
  // cipher the "data1"/"data2" wrapper.
  str BuildLegacyXml(bool enciphered) const;

 private:
  std::vector<Block>& CurrentBlocks();
  const std::vector<Block>* FindBlocks() const;
  const Block* FindBlock(int user) const;
  using Installs_t = std::map<str, Install>;
  // What a read of the file found.
  struct Parsed {
    Installs_t installs;
    str firstKey;          // the key of the first install record
    bool hasFirstKey = false;
    bool exists = false;   // the file is there
    bool complete = true;  // read to its end without damage
    bool legacy = false;   // the older XML form
  };
  void SelectInstall(const str& key);
  Parsed ReadFile() const;
  bool ParseRecords(const std::vector<uint8_t>& file, Parsed& out) const;
  void ParseLegacyXml(const std::vector<uint8_t>& file, Parsed& out) const;
  static void FillFromLegacyDocument(TXmlNode& doc, Installs_t& out);
  bool PreserveBadFile();
  // The image of installs; false (after a log line) when a record would be larger than the
  // reader accepts.
  bool BuildImageChecked(const Installs_t& installs, std::vector<uint8_t>& out) const;
  // The file's data with this store's changes put over it (see the top); memory gets the
  // store's data afterwards (its user-index key may differ from the file's).
  void Merge(const Parsed& disk, Installs_t& file, Installs_t& memory) const;
  void NoteChange(int user, const str& key);

  CipherContextPtr cipher_;
  std::map<str, Install> installs_;
  Installs_t base_;  // the file as last loaded or saved
  // Changes since then, by install key and block id: keys set, and blocks of base_ removed.
  std::map<str, std::map<uint64_t, std::set<str>>> changed_;
  std::map<str, std::set<uint64_t>> removed_;
  str userIndexKey_;
  str encryptionKey_;
  str fileName_;
  str installKey_;
  bool persistent_;
  bool incomplete_ = false;
  bool badPreserved_ = false;
  bool dirty_ = false;  // a change not yet written
};

// Record tags and limits.
constexpr uint32_t kPrefsMaxRecord = 4194304;
constexpr int kPrefsMaxUserBlock = 1024;
