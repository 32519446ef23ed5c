#pragma once
// The bouquet gallery ("GGalleryWnd"): the saved bouquets in pages of twelve, each slot with
// its picture, date and rating; the layout script pages through them and picks one for the
// bouquet screen to edit.
#include <vector>

#include "core/ui/window.h"
#include "src/game/gallery.h"
#include "src/screens/screenscript.h"

class TButton;
class TImage;
class TText;

class GGalleryWnd : public TWindow {
 public:
  GGalleryWnd() = default;
  ~GGalleryWnd() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GGalleryWnd"; }
  bool IsKindOf(TClassId id) const override;
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;

  // The script functions: the store's page number afterwards, and 1 / 0 for a pick.
  int LoadFirstPage();
  int LoadPrevPage();
  int LoadNextPage();
  int ReloadPage();
  int EditBouqet(int n);

  const std::vector<GGalleryRecord>& PageRecords() const { return mPage; }
  size_t SlotCount() const { return mSlots.size(); }
  TWindow* Slot(size_t i) const { return mSlots[i]; }
  TImage* Icon(size_t i) const { return mIcons[i]; }
  TText* Text(size_t i) const { return mTexts[i]; }

  // The slot's date line: "photo_txt", then "photo_date" filled with the day, the month's name
  // ("month_1" .. "month_12") and the year, so that no order of day and month is misread;
  // "photo_txt" alone for a record without a date.
  static str DateText(const GGalleryRecord& record);
  // The stars of ten the bouquet screen showed for the record's poise (0 .. 1000).
  static int Rating(float poise);

 private:
  GGallery* Store() const;
  void ShowPage();
  void UpdateArrows();
  int Load(int (GGallery::*page)(std::vector<GGalleryRecord>*), bool showAlways);

  std::vector<GGalleryRecord> mPage;
  std::vector<TWindow*> mSlots;
  std::vector<TImage*> mIcons;
  std::vector<TText*> mTexts;
  TButton* mPrev = nullptr;
  TButton* mNext = nullptr;
  int mTicks = 0;
  TScreenBindings mBindings;
};
