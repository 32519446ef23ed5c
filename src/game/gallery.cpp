/*
 * Holds a player's bouquet records in memory and moves them to and from the preferences. New
 * records wait in a pending list until they are committed to the saved list or discarded with
 * their pictures. Paging, selection and storing work on the saved list alone. The list remembers
 * which player it was loaded for, and saving compares that with the player asked for before it
 * writes anything.
 */
#include "src/game/gallery.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/files/prefs.h"
#include "src/game/application.h"

namespace {

// More records than any player makes (the stored block of that many is 4.6 MB).
constexpr int kMaxGalleryRecords = 10000;

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

}  // namespace

// The search for the zero stops at the end of the 25-byte field, so a stored name without one does
// not run on into the following bytes. Such a name comes out 25 long, which IsSafePictureName
// refuses.
str GGalleryRecord::Name() const {
  const char* name = reinterpret_cast<const char*>(bytes.data() + 8);
  size_t n = strnlen(name, kNameSize);
  return str(name, static_cast<unsigned>(n));
}

str GalleryPictureFile(const str& name) { return str("user:") + name + str(".jpg"); }

// Only plain ASCII ranges count, whatever the locale. "odd.name" fails at its dot, and separators
// and colons fail likewise.
bool IsSafePictureName(const str& name) {
  const unsigned n = name.Length();
  if (n == 0 || n >= GGalleryRecord::kNameSize) return false;
  for (unsigned i = 0; i < n; ++i) {
    const char c = name.At(i);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

str GalleryPictureName(int number1, int number2, str* file) {
  std::tm tm = LocalNow();
  // The month counts from 0 and the fields have no padding, so 11 February and 1 December both
  // give "111" for month and day. That is why existing files are checked next.
  str base = str::Format("i%03d_%d_%d%d%d%d%d%d", number1, number2, tm.tm_year,
                         tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  str name = base;
  // Names stay within the record's 24 characters: at most "_9".
  for (int suffix = 2; suffix <= 9 && FileExists(GalleryPictureFile(name)); ++suffix) {
    name = base + str::Format("_%d", suffix);
  }
  if (file) *file = GalleryPictureFile(name);
  return name;
}

void GGallery::ClearRecord(GGalleryRecord* record) { record->bytes.fill(0); }

// The whole field is cleared first so that nothing of a longer earlier name remains. At most 24
// bytes are copied, which leaves the last one zero.
void GGallery::SetRecordName(GGalleryRecord* record, const str& name) {
  uint8_t* field = record->bytes.data() + 8;
  std::memset(field, 0, GGalleryRecord::kNameSize);
  size_t n = std::min(static_cast<size_t>(name.Length()), GGalleryRecord::kNameSize - 1);
  std::memcpy(field, name.CStr(), n);
}

void GGallery::SetRecordDate(GGalleryRecord* record) {
  std::tm tm = LocalNow();
  int year = tm.tm_year + 1900;
  // The year is stored low byte first, as Year() reads it: 2024 is 7 * 256 + 232, so byte 6 gets
  // 232 and byte 7 gets 7.
  record->bytes[4] = static_cast<uint8_t>(tm.tm_mday);
  record->bytes[5] = static_cast<uint8_t>(tm.tm_mon + 1);
  record->bytes[6] = static_cast<uint8_t>(year & 0xff);
  record->bytes[7] = static_cast<uint8_t>((year >> 8) & 0xff);
}

// The record is passed by value, so the date goes into the copy and the caller's record stays as
// it was.
void GGallery::AddPendingRecord(GGalleryRecord record) {
  SetRecordDate(&record);
  mPending.push_back(record);
}

// The exception is an index into the saved list only; -1 matches no index there, so nothing is
// left out. Pending records are always compared.
bool GGallery::IsNameUsed(const str& name, int except) const {
  for (size_t i = 0; i < mSaved.size(); ++i) {
    if (static_cast<int>(i) != except && mSaved[i].Name() == name) return true;
  }
  for (const GGalleryRecord& r : mPending) {
    if (r.Name() == name) return true;
  }
  return false;
}

// Changes the list in memory only; the stored block follows with the next save. An index out of
// range gives 1 and changes nothing.
int GGallery::ReplaceRecord(int index, GGalleryRecord record) {
  if (index < 0 || index >= Count()) return 1;
  SetRecordDate(&record);
  mSaved[static_cast<size_t>(index)] = record;
  return 0;
}

void GGallery::CommitPending() {
  mSaved.insert(mSaved.end(), mPending.begin(), mPending.end());
  mPending.clear();
}

void GGallery::DiscardPending() {
  std::vector<GGalleryRecord> lost;
  lost.swap(mPending);
  for (const GGalleryRecord& r : lost) {
    const str name = r.Name();
    // The name is checked before it becomes a file name, and a picture that a kept record also
    // names stays.
    if (IsSafePictureName(name) && !IsPictureListed(name)) FileDelete(GalleryPictureFile(name));
  }
}

// The list in memory is searched first because it may hold records not stored yet. Without a store
// the loop still runs for -1, but Read then returns nothing.
bool GGallery::IsPictureListed(const str& name) const {
  for (const GGalleryRecord& r : mSaved) {
    if (r.Name() == name) return true;
  }
  TPrefs* prefs = Prefs();
  const int users = prefs ? prefs->GetUserCount() : 0;
  // -1: the shared block, which holds the gallery while there is no player.
  for (int user = -1; user < users; ++user) {
    for (const GGalleryRecord& r : Read(user)) {
      if (r.Name() == name) return true;
    }
  }
  return false;
}

// On page 1 the relative index 3 means record 12 + 3 = 15. A failed lookup drops the selection
// even when select is false. The pointer leads into the saved list and is good only until that
// list changes.
const GGalleryRecord* GGallery::GetRecordOnPage(int index, bool relativeToPage, bool select) {
  if (relativeToPage) index += mPage * kPageSize;
  if (index < 0 || index >= Count()) {
    mSelection = -1;
    return nullptr;
  }
  if (select) mSelection = index;
  return &mSaved[static_cast<size_t>(index)];
}

const GGalleryRecord* GGallery::GetSelectedRecord() {
  // Checked again because a load or a clear may have shortened the list since the selection was
  // made.
  if (mSelection < 0 || mSelection >= Count()) {
    mSelection = -1;
    return nullptr;
  }
  return &mSaved[static_cast<size_t>(mSelection)];
}

// Appends to the output without emptying it. With 25 records, page 2 covers 24 to 25 and adds one;
// a page past the end has both limits cut to 25 and adds none.
int GGallery::FillPage(std::vector<GGalleryRecord>* out) {
  int n = Count();
  int start = std::min(n, mPage * kPageSize);
  int end = std::min(n, mPage * kPageSize + kPageSize);
  for (int i = start; i < end; ++i) out->push_back(mSaved[static_cast<size_t>(i)]);
  mHasPrevious = start > 0;
  mHasNext = end < n;
  return end - start;
}

int GGallery::FirstPage(std::vector<GGalleryRecord>* out) {
  mPage = 0;
  return FillPage(out);
}

int GGallery::PrevPage(std::vector<GGalleryRecord>* out) {
  if (mPage == 0) return 0;
  --mPage;
  int filled = FillPage(out);
  if (filled == 0) ++mPage;
  return filled;
}

int GGallery::NextPage(std::vector<GGalleryRecord>* out) {
  // Rounded up: 12 records make 1 page, 25 make 3. The last page still passes this test, and the
  // empty fill then puts the page number back.
  int pages = (Count() + kPageSize - 1) / kPageSize;
  if (mPage >= pages) return 0;
  ++mPage;
  int filled = FillPage(out);
  if (filled == 0) --mPage;
  return filled;
}

int GGallery::RefreshPage(std::vector<GGalleryRecord>* out) {
  int pages = (Count() + kPageSize - 1) / kPageSize;
  return mPage < pages ? FillPage(out) : 0;
}

TPrefs* GGallery::Prefs() const { return mPrefs ? mPrefs : GetGamePrefs(); }

// Without a store or a current player this gives -1, the shared block.
int GGallery::CurrentUser() const {
  TPrefs* prefs = Prefs();
  return prefs ? prefs->GetInt(kCurrentUserKey, -1, -1) : -1;
}

void GGallery::SaveToPrefs(int user) {
  TPrefs* prefs = Prefs();
  if (!prefs) return;
  // The same player, even when another instance's save moved its block.
  const bool samePlayer = mLoadedUserId != 0 ? prefs->GetUserId(user) == mLoadedUserId : mLoadedUser == user;
  if (mLoadedUser != -2 && !samePlayer) {
    // Loaded for another player: this player's stored gallery is taken instead.
    LoadFromPrefs(user);
    return;
  }
  // Stands after the player check, so an empty list still switches players. Storing an empty
  // gallery is left to Clear.
  if (mSaved.empty()) return;
  std::vector<uint8_t> block;
  block.reserve(mSaved.size() * GGalleryRecord::kSize);
  for (const GGalleryRecord& r : mSaved) block.insert(block.end(), r.bytes.begin(), r.bytes.end());
  prefs->SetInt("gallery_count", Count(), user, false);
  // Taken before the save, which may move the blocks.
  mLoadedUser = user;
  mLoadedUserId = prefs->GetUserId(user);
  prefs->SetBinary("gallery", block.data(), static_cast<int>(block.size()), user, true);
}

std::vector<GGalleryRecord> GGallery::Read(int user) const {
  std::vector<GGalleryRecord> records;
  TPrefs* prefs = Prefs();
  int count = prefs ? prefs->GetInt("gallery_count", 0, user) : 0;
  if (count < 1) return records;
  // A count past any real gallery is damage: only the stored block says what there is.
  const bool damaged = count > kMaxGalleryRecords;
  if (damaged) {
    LogPrintf("ERROR: %s: gallery_count %d of player %d is past %d; only the stored records are read",
              prefs->GetFileName().CStr(), count, user, kMaxGalleryRecords);
    count = 1;
  }
  records.resize(static_cast<size_t>(count));
  // As used here, GetBinary gives 0 when the block fitted, -1 when there is none, and otherwise
  // the block's size, which sets the room for a second read.
  auto readInto = [&](std::vector<GGalleryRecord>* list) {
    return prefs->GetBinary("gallery", list->data(),
                             static_cast<unsigned>(list->size() * GGalleryRecord::kSize), user);
  };
  int result = readInto(&records);
  // The single record was only room to ask with. With a believable count and no block, the cleared
  // records are kept instead.
  if (result == -1 && damaged) records.clear();
  if (result == -1 || result == 0) return records;
  size_t stored = static_cast<size_t>(result);
  // Rounded up so that the whole block fits: 1000 bytes need 3 records, and the last, holding only
  // 80 bytes, is removed after the read.
  records.assign((stored + GGalleryRecord::kSize - 1) / GGalleryRecord::kSize, GGalleryRecord());
  if (readInto(&records) != 0) {
    records.clear();
  } else if (stored % GGalleryRecord::kSize != 0) {
    records.pop_back();
  }
  return records;
}

// Replaces the saved list only; pending records and the page number stay.
void GGallery::LoadFromPrefs(int user) {
  mSaved = Read(user);
  mLoadedUser = user;
  TPrefs* prefs = Prefs();
  mLoadedUserId = prefs ? prefs->GetUserId(user) : 0;
}

void GGallery::Reload(int user) {
  mHasPrevious = mHasNext = false;
  mPage = 0;
  LoadFromPrefs(user);
}

void GGallery::Clear() {
  mSaved.clear();
  mPending.clear();
  mPage = 0;
  int user = CurrentUser();
  // Marks the emptied list as the current player's, so a later save stores new records for that
  // player and does not load over them.
  mLoadedUser = user;
  TPrefs* prefs = Prefs();
  mLoadedUserId = prefs ? prefs->GetUserId(user) : 0;
  if (!prefs) return;
  uint8_t zero = 0;
  prefs->SetInt("gallery_count", 0, user, false);
  // Written directly because SaveToPrefs skips an empty list. One zero byte replaces the old
  // block, and with a count of 0 Read returns before it looks at it.
  prefs->SetBinary("gallery", &zero, 1, user, true);
}

void GGallery::DeletePictures(int user) {
  for (const GGalleryRecord& r : Read(user)) FileDelete(GalleryPictureFile(r.Name()));
}
