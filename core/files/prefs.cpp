// Per-user preferences in tagged, enciphered records.
#include "core/files/prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <zlib.h>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/base/settings.h"
#include "core/files/xml.h"

namespace {

str Lower(const str& s) {
  str r = s;
  r.ToLower();
  return r;
}

// Low byte first on any machine. The casts come before the shifts because a byte of 0x80 or more
// shifted by 24 as an int would overflow. The caller makes sure that four bytes are there.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// The length written counts the body alone, so a reader steps 8 + length bytes to the next record.
// The tag must have at least four characters.
void PutRecord(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
  out.insert(out.end(), tag, tag + 4);
  PutU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// The text of a value: its bytes up to the first NUL.
str ValueText(const TPrefs::Value& v) {
  size_t n = 0;
  while (n < v.size() && v[n] != 0) ++n;
  return str(reinterpret_cast<const char*>(v.data()), static_cast<unsigned>(n));
}

// The NUL is part of the stored value: "5" becomes two bytes, 35 00. ValueText cuts it off again
// when reading.
TPrefs::Value TextValue(const str& text) {
  const char* p = text.CStr();
  TPrefs::Value v(p, p + text.Length());
  v.push_back(0);
  return v;
}

// The enciphered length of a plain body: padded to the next multiple of 8, one whole block
// more when it already is one.
size_t CipherLength(size_t plain) { return (plain / 8 + 1) * 8; }

// The plain body of a pair's record: key length, key with its NUL, value, checksum.
size_t PairBodyLength(const str& key, size_t valueLength) {
  return 2 + static_cast<size_t>(key.Length()) + 1 + valueLength + 4;
}

// The checksum of a "KVPC" body: CRC-32 of the plain bytes before it.
uint32_t PairChecksum(const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}


// Ids of player blocks: a block read without one takes its index; a block made here takes a
// random id with the top bit set, so the two never meet.
constexpr uint64_t kMadeIdBit = uint64_t{1} << 63;

// A fixed mixing of the bits with no state: the same input gives the same output in each process,
// which FixIds relies on. NewBlockId uses it to spread its seed.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t NewBlockId() {
  // Seeded again in a forked child, whose generator would repeat its parent's ids.
  static std::mt19937_64 gen;
  static pid_t seededFor = 0;
  if (seededFor != ::getpid()) {
    seededFor = ::getpid();
    std::random_device device;
    uint64_t seed = (static_cast<uint64_t>(device()) << 32) ^ device();
    seed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    gen.seed(Mix(seed ^ static_cast<uint64_t>(seededFor)));
  }
  return gen() | kMadeIdBit;
}

// Grows the blocks to n, new player blocks with new ids (0 = to be given one by FixIds).
void GrowBlocks(TPrefs::Install& entry, size_t n, bool made) {
  // Ids are brought level with the blocks first, so that the pushes below stay in step. Blocks are
  // added and not removed: a list already longer than n is left alone.
  entry.blockIds.resize(entry.blocks.size(), 0);
  while (entry.blocks.size() < n) {
    entry.blocks.emplace_back();
    // The block is already in the list here, so a size of 1 means it is the shared one. From an
    // empty list, n = 3 with made set gives the ids 0, random, random.
    entry.blockIds.push_back(entry.blocks.size() == 1 || !made ? 0 : NewBlockId());
  }
}

// After reading: the shared block has id 0, a player block without one takes its index, and a
// repeated id (a damaged or hand-made file) is replaced the same way in every process.
void FixIds(TPrefs::Install& entry) {
  entry.blockIds.resize(entry.blocks.size(), 0);
  std::set<uint64_t> seen;
  // Example: stored ids 0, 0, 1. Block 1 has none and takes 1; block 2 then repeats 1 and gets
  // Mix(1 + 2) with the top bit set, which keeps it apart from plain index ids.
  for (size_t i = 0; i < entry.blockIds.size(); ++i) {
    uint64_t& id = entry.blockIds[i];
    if (i == 0) {
      id = 0;
      continue;
    }
    if (id == 0) id = i;
    while (!seen.insert(id).second) id = Mix(id + i) | kMadeIdBit;
  }
}

// Starts at 1, so the shared block is not found this way. The result is a block index; the player
// number is one less.
int IndexOfId(const TPrefs::Install& entry, uint64_t id) {
  for (size_t i = 1; i < entry.blockIds.size(); ++i) {
    if (entry.blockIds[i] == id) return static_cast<int>(i);
  }
  return -1;
}

const TPrefs::Value* FindValue(const TPrefs::Install* entry, size_t block, const str& key) {
  if (entry == nullptr || block >= entry->blocks.size()) return nullptr;
  auto it = entry->blocks[block].find(key);
  return it == entry->blocks[block].end() ? nullptr : &it->second;
}

bool SameValue(const TPrefs::Value* a, const TPrefs::Value* b) {
  return a == b || (a != nullptr && b != nullptr && *a == *b);
}

// The exclusive lock of the file's writers: flock on "<file>.lock", waited for a while.
class WriterLock {
 public:
  explicit WriterLock(const str& fileName) {
    str real = ResolvePath(fileName, false);
    // A name that resolves to nothing leaves the object without a lock but not failed, as does a
    // lock file that cannot be opened: Save then goes on unlocked. Failed() is true only when the
    // lock itself could not be taken.
    if (real.IsEmpty()) return;
    std::string path = real.ToStdString() + ".lock";
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise hold
    // the lock after this object closes its own copy.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      LogPrintf("Cannot open the lock file %s (%s); saving without it", LogEscape(path).c_str(),
                std::strerror(errno));
      return;
    }
    // Tries without blocking and sleeps 10 ms between tries, so a stuck holder delays a save by
    // about ten seconds and not for ever. An errno other than busy or interrupted ends the wait at
    // once.
    for (int wait = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++wait) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || wait == kWaitSteps) {
        LogPrintf("Cannot lock %s (%s)", LogEscape(path).c_str(),
                  errno == EWOULDBLOCK ? "another instance holds it" : std::strerror(errno));
        failed_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  bool Failed() const { return failed_; }

 private:
  static constexpr int kWaitSteps = 1000;  // 10 s
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace

bool TPrefs::PairFits(const str& key, size_t valueLength) {
  // The key length with its NUL is stored in two bytes, hence 0xFFFF. The other limit is the one
  // ParseRecords puts on a record, so what passes here is not refused for its size when read back.
  return static_cast<size_t>(key.Length()) + 1 <= 0xFFFF &&
         CipherLength(PairBodyLength(key, valueLength)) <= kPrefsMaxRecord;
}

// Load at the end needs the cipher to read the file and the install key to select an entry, so
// both are set before it. Load may still replace the install key.
TPrefs::TPrefs(bool persistent, const str& fileName) : fileName_(fileName), persistent_(persistent) {
  encryptionKey_ = GetSetting(settingnames::kEncryptionKey);
  if (encryptionKey_.IsEmpty()) LogPrintf("ERROR: No encryption key set before TPrefs construction!");
  cipher_ = std::make_unique<CipherContext>(encryptionKey_);
  installKey_ = GetSetting(settingnames::kInstallKey);
  if (installKey_.IsEmpty()) installKey_ = "unknown";
  installKey_ = Lower(installKey_);
  Load();
}

// Saves whether or not dirty_ is set; a store that is not persistent returns from Save at once.
TPrefs::~TPrefs() { Save(); }

// --- Access -------------------------------------------------------------------------------

const std::vector<TPrefs::Block>* TPrefs::FindBlocks() const {
  auto it = installs_.find(installKey_);
  return it == installs_.end() ? nullptr : &it->second.blocks;
}

std::vector<TPrefs::Block>& TPrefs::CurrentBlocks() {
  Install& entry = installs_[installKey_];
  entry.installKey = installKey_;
  return entry.blocks;
}

const TPrefs::Block* TPrefs::FindBlock(int user) const {
  const std::vector<Block>* blocks = FindBlocks();
  // Player -1 is the shared block at index 0, player 0 is block 1, and so on. Smaller numbers are
  // refused before the cast, which would turn them into huge indexes.
  if (blocks == nullptr || user < -1) return nullptr;
  size_t index = static_cast<size_t>(user + 1);
  return index < blocks->size() ? &(*blocks)[index] : nullptr;
}

void TPrefs::SelectInstall(const str& key) {
  installKey_ = Lower(key);
  CurrentBlocks();
}

str TPrefs::GetString(const str& key, const str& def, int user) const {
  const Block* block = FindBlock(user);
  if (block == nullptr) return def;
  auto it = block->find(key);
  return it == block->end() ? def : ValueText(it->second);
}

// The default takes the same way through text as a stored value. A stored text that does not start
// with a number gives 0, not the default.
int TPrefs::GetInt(const str& key, int def, int user) const {
  return std::atoi(GetString(key, str::Format("%d", def), user).CStr());
}

// Gives 0 when the value was copied and also when the player has no block, -1 when the block lacks
// the key, and otherwise the size needed, with nothing copied. Calling with a null buffer
// therefore asks for the size.
int TPrefs::GetBinary(const str& key, void* buffer, unsigned size, int user) const {
  const Block* block = FindBlock(user);
  if (block == nullptr) return 0;
  auto it = block->find(key);
  if (it == block->end()) return -1;
  const Value& v = it->second;
  if (buffer == nullptr || size < v.size()) return static_cast<int>(v.size());
  if (!v.empty()) std::memcpy(buffer, v.data(), v.size());
  return 0;
}

void TPrefs::SetBinary(const str& key, const void* data, int length, int user, bool saveNow) {
  if (user < -1) return;
  if (!PairFits(key, length > 0 ? static_cast<size_t>(length) : 0)) {
    // Its record would be refused when read back, and every player after it with it.
    LogPrintf("ERROR: Preference \"%s\" (%d bytes) is larger than a record of %s can hold; "
              "it is not stored, and %s keeps its previous content",
              LogEscape(key.ToStdString()).c_str(), length, fileName_.CStr(), fileName_.CStr());
    ReportSaveFailure(fileName_, "a value is larger than a record can hold");
    return;
  }
  CurrentBlocks();
  Install& entry = installs_[installKey_];
  // User + 2 blocks are needed because the shared one comes first: player 0 needs two. Players
  // skipped on the way get empty blocks and ids of their own.
  GrowBlocks(entry, static_cast<size_t>(user + 2), true);
  const auto* p = static_cast<const uint8_t*>(data);
  Value v;
  if (p != nullptr && length > 0) v.assign(p, p + length);
  // Save, called at the end, replaces installs_, so neither this reference nor entry may be used
  // after it.
  Block& block = entry.blocks[static_cast<size_t>(user + 1)];
  auto it = block.find(key);
  // Storing an equal value is no change. Otherwise a plain repeat would write the file and, in
  // Merge, override what another instance has set since.
  if (it == block.end() || it->second != v) {
    block[key] = std::move(v);
    // Looks up the player's id, so it must come after GrowBlocks has made one.
    NoteChange(user, key);
    dirty_ = true;
  }
  // The file is written only when something changed since it was last written.
  if (saveNow && dirty_) Save();
}

void TPrefs::SetString(const str& key, const str& value, int user, bool saveNow) {
  Value v = TextValue(value);
  SetBinary(key, v.data(), static_cast<int>(v.size()), user, saveNow);
}

void TPrefs::SetInt(const str& key, int value, int user, bool saveNow) {
  SetString(key, str::Format("%d", value), user, saveNow);
}

int TPrefs::GetUserCount() const {
  const std::vector<Block>* blocks = FindBlocks();
  return blocks == nullptr || blocks->empty() ? 0 : static_cast<int>(blocks->size()) - 1;
}

void TPrefs::RemoveUser(int user) {
  if (user < 0 || user >= GetUserCount()) return;
  Install& entry = installs_[installKey_];
  entry.blockIds.resize(entry.blocks.size(), 0);
  const auto index = static_cast<size_t>(user + 1);
  // The id is taken before the erases, since afterwards the index names the next player.
  uint64_t id = entry.blockIds[index];
  changed_[installKey_].erase(id);
  auto base = base_.find(installKey_);
  // A player that base_ does not know was not in the file at the last load or save, so there is no
  // removal to carry over to it.
  if (base != base_.end() && IndexOfId(base->second, id) > 0) removed_[installKey_].insert(id);
  // Players behind this one move down by one but keep their ids; blocks and ids are erased
  // together, or later ids would belong to the wrong blocks.
  entry.blocks.erase(entry.blocks.begin() + static_cast<long>(index));
  entry.blockIds.erase(entry.blockIds.begin() + static_cast<long>(index));
  dirty_ = true;
}

uint64_t TPrefs::GetUserId(int user) const {
  auto it = installs_.find(installKey_);
  if (user < 0 || it == installs_.end()) return 0;
  const auto index = static_cast<size_t>(user + 1);
  return index < it->second.blockIds.size() ? it->second.blockIds[index] : 0;
}

// Changes are filed under the id and not the number, so they stay with their player when
// RemoveUser shifts the numbers.
void TPrefs::NoteChange(int user, const str& key) {
  changed_[installKey_][GetUserId(user)].insert(key);  // the shared block's id is 0
}

// --- Saving -------------------------------------------------------------------------------

std::vector<uint8_t> TPrefs::BuildImage() const {
  std::vector<uint8_t> out;
  BuildImageChecked(installs_, out);
  return out;
}

bool TPrefs::BuildImageChecked(const Installs_t& installs, std::vector<uint8_t>& out) const {
  out.clear();
  bool fits = true;
  auto keyBody = [this](const str& key) {
    Value plain = TextValue(key);
    return cipher_->EncryptBytes(plain.data(), static_cast<int>(plain.size()), false);
  };
  // The first record names the install in use; ParseRecords gives it back as firstKey. The key of
  // an install then stands in front of its blocks.
  PutRecord(out, "IKEY", keyBody(installKey_));
  for (const auto& item : installs) {
    PutRecord(out, "IKEY", keyBody(item.first));
    const std::vector<Block>& blocks = item.second.blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
      // Block index in two bytes, low first: 300 gives 2C 01. Player blocks add eight bytes of id,
      // so their record body has 10 bytes and the shared one 2.
      std::vector<uint8_t> user = {static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)};
      if (i > 0) {
        uint64_t id = i < item.second.blockIds.size() ? item.second.blockIds[i] : i;
        for (int b = 0; b < 8; ++b) user.push_back(static_cast<uint8_t>((id >> (8 * b)) & 0xFF));
      }
      PutRecord(out, "USER", user);
      for (const auto& kv : blocks[i]) {
        if (!PairFits(kv.first, kv.second.size())) {
          LogPrintf("ERROR: Preference \"%s\" of block %d (%d bytes) is larger than a record can hold",
                    LogEscape(kv.first.ToStdString()).c_str(), static_cast<int>(i),
                    static_cast<int>(kv.second.size()));
          fits = false;
          continue;
        }
        Value plain;
        // For "vol" = "5" the body is 04 00, then vol and its NUL, then 35 00, then four checksum
        // bytes taken over the eight before them. The whole is enciphered, checksum included.
        auto keyLength = static_cast<uint16_t>(kv.first.Length() + 1);
        plain.push_back(static_cast<uint8_t>(keyLength & 0xFF));
        plain.push_back(static_cast<uint8_t>(keyLength >> 8));
        const char* k = kv.first.CStr();
        plain.insert(plain.end(), k, k + kv.first.Length());
        plain.push_back(0);
        plain.insert(plain.end(), kv.second.begin(), kv.second.end());
        uint32_t sum = PairChecksum(plain.data(), plain.size());
        for (int b = 0; b < 4; ++b) plain.push_back(static_cast<uint8_t>((sum >> (8 * b)) & 0xFF));
        PutRecord(out, "KVPC", cipher_->EncryptBytes(plain.data(), static_cast<int>(plain.size()), false));
      }
    }
  }
  return fits;
}

bool TPrefs::PreserveBadFile() {
  str real = ResolvePath(fileName_, false);
  if (real.IsEmpty() || ::access(real.CStr(), F_OK) != 0) {
    badPreserved_ = true;  // nothing there to keep
    return true;
  }
  str badName = FreeDamagedCopyName(fileName_);
  std::vector<uint8_t> bytes;
  bool copied = false;
  int fd = OpenRegularFile(real.CStr(), O_RDONLY);
  if (FILE* in = fd >= 0 ? ::fdopen(fd, "rb") : nullptr) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    copied = std::ferror(in) == 0;
    std::fclose(in);
  } else if (fd >= 0) {
    ::close(fd);
  }
  bool kept = false;
  if (!badName.IsEmpty()) {
    str badReal = ResolvePath(badName, false);
    // Bytes read without an error are written out as a copy and the original stays. If reading
    // failed, the file itself is moved aside, which needs no reading.
    kept = copied ? SaveFileAtomic(badName, bytes.data(), static_cast<int>(bytes.size()))
                  : !badReal.IsEmpty() && std::rename(real.CStr(), badReal.CStr()) == 0;  // aside whole
  }
  if (kept) {
    // Remembered so that a later try, after a save that failed further on, does not make another
    // copy. Save clears it once the file is written.
    badPreserved_ = true;
    LogPrintf("Preference file %s could not be read completely; a copy was kept as %s",
              fileName_.CStr(), badName.CStr());
  } else {
    LogPrintf("Preference file %s could not be read completely, and no copy could be kept; "
              "it is not replaced", fileName_.CStr());
  }
  return kept;
}

namespace {

bool SameInstalls(const std::map<str, TPrefs::Install>& a, const std::map<str, TPrefs::Install>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(i->first == j->first) || i->second.blocks != j->second.blocks ||
        i->second.blockIds != j->second.blockIds) {
      return false;
    }
  }
  return true;
}

int IndexValue(const TPrefs::Value* v) { return v == nullptr ? -1 : std::atoi(ValueText(*v).CStr()); }

// The block index a user-index value names in from, found by id in to; -1 when it is gone.
int MoveUserIndex(int user, const TPrefs::Install& from, const TPrefs::Install& to) {
  // Numbers that name no player in from pass unchanged. Example: ids 0, A, B in from and 0, B in
  // to: user 1 has id B, now at index 1, so the result is 0.
  if (user < 0 || static_cast<size_t>(user) + 1 >= from.blockIds.size()) return user;
  int at = IndexOfId(to, from.blockIds[static_cast<size_t>(user) + 1]);
  return at < 0 ? -1 : at - 1;
}

}  // namespace

// A three-way merge: disk is what the file holds now, base_ what it held when last read or written
// here, installs_ the state in memory. It starts from disk and applies removed_ and changed_. It
// changes no member; Save takes over the two results once the file is written.
void TPrefs::Merge(const Parsed& disk, Installs_t& file, Installs_t& memory) const {
  file = disk.installs;
  // Removals elsewhere are only trusted from a file that was there and read to its end.
  const bool trusted = disk.exists && disk.complete;
  for (const auto& item : installs_) {
    const str& installKey = item.first;
    const Install& mine = item.second;
    auto found = file.find(installKey);
    if (found == file.end()) {
      file[installKey] = mine;
      continue;
    }
    Install& out = found->second;
    auto baseIt = base_.find(installKey);
    const Install* base = baseIt == base_.end() ? nullptr : &baseIt->second;
    auto changedIt = changed_.find(installKey);
    auto keysOf = [&](uint64_t id) -> const std::set<str>* {
      if (changedIt == changed_.end()) return nullptr;
      auto k = changedIt->second.find(id);
      return k == changedIt->second.end() || k->second.empty() ? nullptr : &k->second;
    };
    // Block index of the player in use. A missing value gives -1 + 1 = 0, the shared block, which
    // the test against it below does not reach.
    const int inUse = userIndexKey_.IsEmpty() ? -1 : IndexValue(FindValue(&mine, 0, userIndexKey_)) + 1;

    auto removedIt = removed_.find(installKey);
    if (removedIt != removed_.end()) {
      for (uint64_t id : removedIt->second) {
        int at = IndexOfId(out, id);
        if (at < 0) continue;
        int was = base ? IndexOfId(*base, id) : -1;
        // Carried out only if the block on disk still equals the one in base_, so edits by another
        // instance are not lost with it.
        if (was > 0 && base->blocks[static_cast<size_t>(was)] == out.blocks[static_cast<size_t>(at)]) {
          out.blocks.erase(out.blocks.begin() + at);
          out.blockIds.erase(out.blockIds.begin() + at);
        } else {
          LogPrintf("Preference file %s: player %d was removed here but changed by another instance "
                    "since; it is kept", fileName_.CStr(), at - 1);
        }
      }
    }

    // The shared block must exist at index 0, since the loop takes that index for it without a
    // search.
    if (!mine.blocks.empty()) GrowBlocks(out, 1, false);
    for (size_t i = 0; i < mine.blocks.size(); ++i) {
      const uint64_t id = i == 0 ? 0 : mine.blockIds[i];
      const int at = i == 0 ? 0 : IndexOfId(out, id);
      const std::set<str>* keys = keysOf(id);
      if (at < 0) {
        // An id missing from disk was either added here, and is then appended, or was in base_ and
        // is gone from the file. The latter stays gone, if the file was read whole, unless it was
        // changed here or is in use.
        const bool wasThere = base != nullptr && IndexOfId(*base, id) > 0;
        if (wasThere && trusted) {
          if (keys == nullptr && static_cast<int>(i) != inUse) continue;  // removed elsewhere
          LogPrintf("Preference file %s: player %d was removed by another instance but is %s "
                    "here; it is kept whole", fileName_.CStr(), static_cast<int>(out.blocks.size()) - 1,
                    keys != nullptr ? "changed" : "in use");
        }
        out.blocks.push_back(mine.blocks[i]);
        out.blockIds.push_back(id);
        continue;
      }
      if (keys == nullptr) continue;
      const int baseAt = base == nullptr ? -1 : i == 0 ? 0 : IndexOfId(*base, id);
      for (const str& key : *keys) {
        const Value* ours = FindValue(&mine, i, key);
        if (ours == nullptr) continue;
        const Value* theirs = FindValue(&out, static_cast<size_t>(at), key);
        const Value* before = baseAt < 0 ? nullptr : FindValue(base, static_cast<size_t>(baseAt), key);
        // Logged when the disk value differs from both base and ours. Base 1, disk 2, ours 3 is a
        // conflict; disk 1 or 3 is not. In each case ours is written.
        if (!SameValue(theirs, before) && !SameValue(theirs, ours)) {
          LogPrintf("Preference file %s: \"%s\" of %s was changed by another instance too; this "
                    "save's value is kept", fileName_.CStr(), LogEscape(key.ToStdString()).c_str(),
                    at == 0 ? "the shared block" : str::Format("player %d", at - 1).CStr());
        }
        out.blocks[static_cast<size_t>(at)][key] = *ours;
      }
    }
  }

  memory = file;
  if (userIndexKey_.IsEmpty()) return;
  // The user index follows its block: in memory this store's own, in the file the last
  // value set.
  for (const auto& item : installs_) {
    const Install& mine = item.second;
    Install& out = file[item.first];
    Install& held = memory[item.first];
    if (out.blocks.empty()) continue;
    const Value* ours = FindValue(&mine, 0, userIndexKey_);
    const Value* theirs = nullptr;
    auto d = disk.installs.find(item.first);
    if (d != disk.installs.end()) theirs = FindValue(&d->second, 0, userIndexKey_);
    auto changedIt = changed_.find(item.first);
    const bool setHere = changedIt != changed_.end() && changedIt->second.count(0) != 0 &&
                         changedIt->second.at(0).count(userIndexKey_) != 0;
    if (ours != nullptr) {
      // The number stored counts players in this store's order, so it is translated by id to the
      // merged order.
      held.blocks[0][userIndexKey_] = TextValue(str::Format("%d", MoveUserIndex(IndexValue(ours), mine, out)));
    } else {
      held.blocks[0].erase(userIndexKey_);
    }
    // The file takes this store's index if it was set here or the install is new to the file.
    // Otherwise the value on disk stays, translated from the disk's order; file and memory can
    // then name different players.
    if (setHere || d == disk.installs.end()) {
      if (ours != nullptr) out.blocks[0][userIndexKey_] = held.blocks[0][userIndexKey_];
    } else if (theirs != nullptr) {
      out.blocks[0][userIndexKey_] = TextValue(str::Format("%d", MoveUserIndex(IndexValue(theirs), d->second, out)));
    }
  }
}

bool TPrefs::Save() {
  if (!persistent_) return true;
  // One writer at a time: the file is read again and written under the lock.
  WriterLock lock(fileName_);
  const char* problem = nullptr;
  // These locals take the whole result. A failure on the way leaves installs_, changed_, removed_
  // and dirty_ as they were, so the next save can try again.
  Parsed disk;
  Installs_t file;
  Installs_t memory;
  std::vector<uint8_t> image;
  if (lock.Failed()) {
    problem = "another instance keeps the preference file locked";
  } else {
    disk = ReadFile();
    if (disk.exists && !SameInstalls(disk.installs, base_)) {
      LogPrintf("Preference file %s was changed by another instance; its changes are kept", fileName_.CStr());
    }
    Merge(disk, file, memory);
    // A file its own reader would refuse is never written; a damaged file is only replaced
    // once a copy of it is safe.
    if (!BuildImageChecked(file, image)) {
      problem = "a value is larger than a record can hold";
    } else if (!disk.complete && !badPreserved_ && !PreserveBadFile()) {
      problem = "the damaged file could not be kept aside";
    }
  }
  if (problem != nullptr) ReportSaveFailure(fileName_, problem);
  if (problem != nullptr || !SaveFileAtomic(fileName_, image.data(), static_cast<int>(image.size()))) {
    LogPrintf("Preferences were not saved to %s", fileName_.CStr());
    return false;
  }
  // base_ takes what was written, not a copy of installs_, as the two can differ in the user
  // index. changed_ and removed_ are emptied since the file now contains them.
  installs_ = std::move(memory);
  base_ = std::move(file);
  changed_.clear();
  removed_.clear();
  badPreserved_ = false;
  dirty_ = false;
  return true;
}

// --- Loading ------------------------------------------------------------------------------

void TPrefs::Load() {
  installs_.clear();
  base_.clear();
  changed_.clear();
  removed_.clear();
  incomplete_ = false;
  dirty_ = false;

  // An install.txt with text names the install itself; an empty one means that the first key in
  // the preference file decides.
  bool keyFromFile = false;
  if (FileExists("install.txt")) {
    std::vector<uint8_t> text;
    ReadWholeFile("install.txt", text);
    if (text.empty()) {
      keyFromFile = true;
    } else {
      installKey_ = Lower(str(reinterpret_cast<const char*>(text.data()), static_cast<unsigned>(text.size())));
    }
  }

  Parsed disk = ReadFile();
  incomplete_ = !disk.complete;
  if (keyFromFile && disk.hasFirstKey) installKey_ = disk.firstKey;
  installs_ = disk.installs;
  base_ = std::move(disk.installs);
  SelectInstall(installKey_);
  if (disk.legacy) Save();  // rewritten as records at once
}

TPrefs::Parsed TPrefs::ReadFile() const {
  Parsed out;
  TFile file;
  if (!file.Open(fileName_, kFileReadBinary)) {
    // A file that is there but cannot be read must not be replaced unseen.
    str real = ResolvePath(fileName_, false);
    if (!real.IsEmpty() && ::access(real.CStr(), F_OK) == 0) {
      // Existing but not complete: Save will then not replace the file until PreserveBadFile has
      // kept it.
      out.exists = true;
      out.complete = false;
      LogPrintf("Preference file %s exists but cannot be read", fileName_.CStr());
    }
    return out;
  }
  out.exists = true;
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Length()));
  int got = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<int>(bytes.size()));
  file.Close();
  if (got < 0) got = 0;
  if (static_cast<size_t>(got) != bytes.size()) {
    out.complete = false;
    bytes.resize(static_cast<size_t>(got));
  }

  if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '>') {
    out.legacy = true;
    ParseLegacyXml(bytes, out);
  } else if (!ParseRecords(bytes, out)) {
    out.complete = false;
    LogPrintf("Preference file %s is damaged; what could be read is used", fileName_.CStr());
  }
  // Both parsers may leave player ids at 0; they are settled here, before the installs are
  // compared or merged.
  for (auto& item : out.installs) FixIds(item.second);
  return out;
}

bool TPrefs::ParseRecords(const std::vector<uint8_t>& file, Parsed& out) const {
  // kDamaged: the header held and pos is already past the record, so reading can go on. kBroken:
  // the length cannot be used, so the next record's start is unknown.
  enum Read { kRead, kDamaged, kBroken };
  size_t pos = 0;
  size_t at = 0;  // where the record being read starts
  char tag = 0;
  bool checked = false;  // a pair record with its checksum ("KVPC")
  std::vector<uint8_t> body;
  // A record whose header holds is passed over when its body is damaged: the records after
  // it are still read.
  auto readRecord = [&]() -> Read {
    at = pos;
    if (file.size() - pos < 8) return kBroken;
    tag = static_cast<char>(file[pos]);
    checked = std::memcmp(&file[pos], "KVPC", 4) == 0;
    uint32_t n = GetU32(&file[pos + 4]);
    if (n == 0 || n > kPrefsMaxRecord || file.size() - pos - 8 < n) return kBroken;
    const uint8_t* start = &file[pos + 8];
    pos += 8 + n;
    if (tag == 'U') {
      body.assign(start, start + n);
      return kRead;
    }
    body = cipher_->DecryptBytes(start, static_cast<int>(n), false);
    if (body.empty()) return kDamaged;
    if (checked) {
      if (body.size() < 4) return kDamaged;
      size_t plain = body.size() - 4;
      // The last four bytes are the checksum of those before them; they are cut off so that pair
      // bodies with and without one look alike below.
      uint32_t stored = GetU32(&body[plain]);
      if (stored != PairChecksum(body.data(), plain)) return kDamaged;
      body.resize(plain);
    }
    return kRead;
  };
  auto bodyText = [&]() {
    size_t n = 0;
    while (n < body.size() && body[n] != 0) ++n;
    return Lower(str(reinterpret_cast<const char*>(body.data()), static_cast<unsigned>(n)));
  };
  bool damaged = false;
  auto skip = [&](const char* why) {
    LogPrintf("Preference file %s: the record at byte %zu %s; it is skipped", fileName_.CStr(), at, why);
    damaged = true;
  };

  if (file.empty()) return true;
  if (readRecord() != kRead || tag != 'I') return false;
  str key = bodyText();
  out.firstKey = key;
  out.hasFirstKey = true;
  // Stays valid while other installs are added, because a std::map does not move its elements.
  Install* entry = &out.installs[key];
  entry->installKey = key;
  size_t block = 0;

  while (pos < file.size()) {
    Read result = readRecord();
    if (result == kBroken) return false;
    if (tag != 'I' && tag != 'U' && tag != 'K') return false;  // not a record of ours
    if (result == kDamaged) {
      // Without its install key the records after it have no place.
      if (tag == 'I') return false;
      skip("is damaged");
      continue;
    }
    switch (tag) {
      case 'I': {
        str k = bodyText();
        entry = &out.installs[k];
        entry->installKey = k;
        block = 0;
        break;
      }
      case 'U': {
        if (body.size() < 2) return false;
        unsigned index = body[0] | body[1] << 8;
        if (index > static_cast<unsigned>(kPrefsMaxUserBlock)) return false;
        // Index 2 needs three blocks; gaps in the numbering become empty blocks.
        GrowBlocks(*entry, index + 1, false);
        // A record of just two bytes leaves the id at 0, and FixIds then gives the index.
        if (index > 0 && body.size() >= 10) {
          uint64_t id = 0;
          for (int b = 7; b >= 0; --b) id = id << 8 | body[2 + static_cast<size_t>(b)];
          entry->blockIds[index] = id;
        }
        block = index;
        break;
      }
      case 'K': {
        // k counts the key's NUL, and the value starts at 2 + k. In the body 04 00, vol, NUL, 35
        // 00, k is 4 and the value begins at byte 6.
        size_t k = body.size() < 2 ? 0 : (body[0] | body[1] << 8);
        if (body.size() < 2 || body.size() < k + 2) {
          skip("holds a key longer than itself");
          break;
        }
        size_t keyLength = 0;
        while (keyLength < k && body[2 + keyLength] != 0) ++keyLength;
        str name(reinterpret_cast<const char*>(&body[2]), static_cast<unsigned>(keyLength));
        // A pair before the first block record has no block: ignored.
        if (block < entry->blocks.size()) {
          entry->blocks[block][name] = Value(body.begin() + static_cast<long>(2 + k), body.end());
        }
        break;
      }
      default:
        return false;
    }
  }
  return !damaged;
}

// XORs the bytes into four lanes by position: AB gives 0x41 ^ 0x4200 = 16961. Bytes from 0x80 up
// are sign-extended first and so also flip the lanes above theirs, and this must stay for old sums
// to match.
int32_t TPrefs::LegacyChecksum(const str& text) {
  uint32_t sum = 0;
  const char* p = text.CStr();
  for (int i = 0; i < text.Length(); ++i) {
    auto widened = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[i])));
    sum ^= widened << (8 * (i % 4));
  }
  return static_cast<int32_t>(sum);
}

void TPrefs::ParseLegacyXml(const std::vector<uint8_t>& file, Parsed& out) const {
  TXmlNode root;
  root.LoadFromBuffer(reinterpret_cast<const char*>(file.data()), file.size());
  // Without a key the document itself is the preference data; with one it is a wrapper, with the
  // enciphered text in data1 and its checksum in data2.
  if (encryptionKey_.IsEmpty()) {
    if (TXmlNode* first = root.FindChild("install")) {
      out.firstKey = Lower(first->GetAttribute("vninstallkey"));
      out.hasFirstKey = true;
    }
    FillFromLegacyDocument(root, out.installs);
    return;
  }
  TXmlNode* data1 = root.FindChild("data1");
  TXmlNode* data2 = root.FindChild("data2");
  if (data1 == nullptr || data2 == nullptr) {
    out.complete = false;
    LogPrintf("Legacy preference file %s lacks its data; starting empty", fileName_.CStr());
    return;
  }
  str text = cipher_->TransformString(data1->GetAttribute("data"));
  int32_t expected = static_cast<int32_t>(std::strtol(data2->GetAttribute("data").CStr(), nullptr, 10));
  if (LegacyChecksum(text) != expected) {
    out.complete = false;
    LogPrintf("Legacy preference file %s failed its checksum; starting empty", fileName_.CStr());
    return;
  }
  TXmlNode doc;
  doc.LoadFromString(text.CStr());
  if (TXmlNode* first = doc.FindChild("install")) {
    out.firstKey = Lower(first->GetAttribute("vninstallkey"));
    out.hasFirstKey = true;
  }
  FillFromLegacyDocument(doc, out.installs);
}

// The position of a child decides its block: the first is the shared one, the rest are players in
// order, whatever their names. Ids stay 0 for FixIds to fill. Two install elements with the same
// key go into one entry, the later values winning.
void TPrefs::FillFromLegacyDocument(TXmlNode& doc, Installs_t& out) {
  for (size_t i = 0; i < doc.ChildCount(); ++i) {
    TXmlNode* install = doc.Child(i);
    if (!install->GetName().Equals("install")) continue;
    str key = Lower(install->GetAttribute("vninstallkey"));
    Install& entry = out[key];
    entry.installKey = key;
    for (size_t k = 0; k < install->ChildCount(); ++k) {
      TXmlNode* blockNode = install->Child(k);
      GrowBlocks(entry, k + 1, false);
      for (size_t a = 0; a < blockNode->AttributeCount(); ++a) {
        const TXmlAttribute* attr = blockNode->Attribute(a);
        entry.blocks[k][attr->name] = TextValue(attr->value);
      }
    }
  }
}

// Values go out as text up to their first NUL and ids are not written, so binary values with a NUL
// inside are cut and player ids do not survive this format.
str TPrefs::BuildLegacyXml(bool enciphered) const {
  TXmlNode root;
  for (const auto& item : installs_) {
    TXmlNode* install = root.AddChild("install");
    install->SetAttribute("vninstallkey", item.first);
    for (size_t i = 0; i < item.second.blocks.size(); ++i) {
      TXmlNode* block = install->AddChild(i == 0 ? "shared" : "user");
      for (const auto& kv : item.second.blocks[i]) block->SetAttribute(kv.first, ValueText(kv.second));
    }
  }
  str plain = root.ToString();
  if (!enciphered) return plain;
  std::vector<uint8_t> b64 = cipher_->EncryptBytes(plain.CStr(), plain.Length(), true);
  str data1(reinterpret_cast<const char*>(b64.data()), static_cast<unsigned>(b64.empty() ? 0 : b64.size() - 1));
  TXmlNode wrapper;
  wrapper.AddChild("data1")->SetAttribute("data", data1);
  // Taken over the plain document, since the reader checks it after deciphering.
  wrapper.AddChild("data2")->SetAttribute("data", str::Format("%d", LegacyChecksum(plain)));
  return wrapper.ToString();
}
