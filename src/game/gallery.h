#pragma once
// The bouquet gallery: one 460-byte record for every bouquet the player arranged (kept in the
// player's preferences as "gallery_count" and "gallery"), a JPEG picture of each in the
// per-user folder, the records made during the current level, and paging by 12.
#include <array>
#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "src/game/levelparts.h"

class TPrefs;

// The stored record: the byte layout is the saved format.
struct GGalleryRecord {
  static constexpr size_t kSize = 460;
  static constexpr size_t kNameSize = 25;  // at most 24 characters, zero-padded
  std::array<uint8_t, kSize> bytes{};

  uint8_t PictureNumber1() const { return bytes[0]; }
  uint8_t PictureNumber2() const { return bytes[1]; }
  uint8_t ItemCount() const { return bytes[3]; }
  uint8_t Day() const { return bytes[4]; }
  uint8_t Month() const { return bytes[5]; }
  uint16_t Year() const { return static_cast<uint16_t>(bytes[6] | (bytes[7] << 8)); }
  // The picture name (up to the first zero of its field).
  str Name() const;
};

// "user:" + name + ".jpg".
str GalleryPictureFile(const str& name);
// 1 to 24 characters, each a letter, a digit or "_": nothing that a path could act on (a name
// from save data becomes a file name only then).
bool IsSafePictureName(const str& name);
// A new picture name, "i%03d_%d_%02d%02d%02d%02d%02d%02d" from the two numbers and the local
// time (years since 1900, month from 0, day, hour, minute, second), with "_2", "_3", ... added
// while a picture of that name exists. The file name goes to *file when given.
str GalleryPictureName(int number1, int number2, str* file = nullptr);

class GGallery : public GGalleryBase {
 public:
  static constexpr int kPageSize = 12;

  // The store whose shared "curuser" names the current player, and which holds the records;
  // without one, the game's store (the application's) at each use.
  explicit GGallery(TPrefs* prefs = nullptr) : mPrefs(prefs) {}
  void SetPrefs(TPrefs* prefs) { mPrefs = prefs; }

  static void ClearRecord(GGalleryRecord* record);
  static void SetRecordName(GGalleryRecord* record, const str& name);
  // Today's day, month (1..12) and four-digit year.
  static void SetRecordDate(GGalleryRecord* record);

  // The saved record at the index (kept in range by the caller).
  const GGalleryRecord& GetRecord(int index) const { return mSaved[static_cast<size_t>(index)]; }
  int Count() const { return static_cast<int>(mSaved.size()); }
  int PendingCount() const { return static_cast<int>(mPending.size()); }

  void AddPendingRecord(GGalleryRecord record);
  // Whether a saved record (but the one at except) or a pending one bears the picture name.
  bool IsNameUsed(const str& name, int except = -1) const;
  // 0 when the index was within the saved list and the dated record replaced it.
  int ReplaceRecord(int index, GGalleryRecord record);
  void CommitPending() override;
  // Drops the pending records and deletes their pictures, except one that a saved record or a
  // stored record of any player names.
  void DiscardPending() override;
  // Whether a saved record or a stored record of any player bears the picture name.
  bool IsPictureListed(const str& name) const;

  // The record at the index (on the current page when relative), selected when asked; null
  // (and no selection) outside the list.
  const GGalleryRecord* GetRecordOnPage(int index, bool relativeToPage, bool select);
  const GGalleryRecord* GetSelectedRecord();
  int GetSelection() const { return mSelection; }

  int FillPage(std::vector<GGalleryRecord>* out);
  int FirstPage(std::vector<GGalleryRecord>* out);
  int PrevPage(std::vector<GGalleryRecord>* out);
  int NextPage(std::vector<GGalleryRecord>* out);
  int RefreshPage(std::vector<GGalleryRecord>* out);
  int GetPage() const { return mPage; }
  bool HasPreviousPage() const { return mHasPrevious; }
  bool HasNextPage() const { return mHasNext; }

  // Stores the saved list for the user (nothing when it is empty). A gallery loaded for
  // another player is not stored over this one's.
  void SaveToPrefs(int user) override;
  void LoadFromPrefs(int user);
  void Reload(int user) override;
  // Empties both lists and stores the empty gallery for the current player.
  void Clear() override;
  // Deletes the picture of every stored record of the user.
  void DeletePictures(int user) override;
  // The player the saved list was loaded for (-2 before any load), by index at that time.
  int GetLoadedUser() const { return mLoadedUser; }
  // Writes the saved list for the current player at once (an edited record is on disk before
  // the picture it replaces goes).
  void SaveForCurrentUser() { SaveToPrefs(CurrentUser()); }

 private:
  std::vector<GGalleryRecord> Read(int user) const;
  int CurrentUser() const;
  TPrefs* Prefs() const;

  TPrefs* mPrefs;
  std::vector<GGalleryRecord> mSaved, mPending;
  int mPage = 0;
  bool mHasPrevious = false, mHasNext = false;
  int mSelection = -1;
  int mLoadedUser = -2;
  uint64_t mLoadedUserId = 0;  // its block's id (0 = none), which stays when blocks move
};
