/*
 * Shows one page of saved bouquets at a time in slot windows that the layout supplies. PostCreate
 * binds the script functions, collects the slots and loads the first page. Later paging goes
 * through Load, which has the store fill mPage, redraws the slots if there is something to draw
 * and then sets the arrows. The mediator holds the store and is asked for it again on each use;
 * without a store a load gives an empty page and returns 0.
 */
#include "src/screens/gallerywnd.h"

#include "core/files/file.h"
#include "core/gfx/texture.h"
#include "core/ui/button.h"
#include "core/ui/image.h"
#include "core/ui/text.h"
#include "core/ui/windowhost.h"
#include "core/files/stringtable.h"
#include "core/ui/windowscript.h"
#include "src/game/gamelog.h"
#include "src/game/mediator.h"
#include "src/game/scriptcall.h"
#include "src/screens/bunchrecord.h"

namespace {

const char* const kModule = "GGalleryWnd";
const char* const kBlank = "gallery/white_blank";

// The class check comes before the cast, so a child of the right name but another class counts as
// absent.
template <class T>
T* FindAs(TWindow* parent, const str& name) {
  TWindow* w = parent->FindChild(name, -1);
  return w && w->IsKindOf(T::GetClassId()) ? static_cast<T*>(w) : nullptr;
}

// Gives an empty string when there is no host or no string table.
str Label(const str& label, const str& a1 = str(), const str& a2 = str(), const str& a3 = str()) {
  TWindowHost* host = GetWindowHost();
  TStringTable* strings = host ? host->GetStringTable() : nullptr;
  return strings ? strings->GetString(label, a1, a2, a3) : str();
}

void SetIcon(TImage* icon, const str& file) {
  if (icon) icon->SetImage(TTexture::GetWithFlags(file, 0), 1.0f);
}

}  // namespace

TWindow* GGalleryWnd::Create() { return new GGalleryWnd(); }
TClassId GGalleryWnd::GetClassId() { return reinterpret_cast<TClassId>(&GGalleryWnd::Create); }
bool GGalleryWnd::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

// The bindings hold this window's address, so they are cleared while it is still whole.
GGalleryWnd::~GGalleryWnd() { mBindings.Clear(); }

// Null both for no gallery and for one of another class, so callers need a single check.
GGallery* GGalleryWnd::Store() const { return dynamic_cast<GGallery*>(GLogicalMediator::Instance().GetGallery()); }

void GGalleryWnd::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  mBindings.Member("CPP_LoadFirstPage", this, &GGalleryWnd::LoadFirstPage);
  mBindings.Member("CPP_LoadPrevPage", this, &GGalleryWnd::LoadPrevPage);
  mBindings.Member("CPP_LoadNextPage", this, &GGalleryWnd::LoadNextPage);
  mBindings.Member("CPP_ReloadPage", this, &GGalleryWnd::ReloadPage);
  mBindings.Member("CPP_EditBouqet", this, &GGalleryWnd::EditBouqet);
  mPage.clear();
  mSlots.clear();
  mIcons.clear();
  mTexts.clear();
  for (int n = 1; n <= GGallery::kPageSize; ++n) {
    TWindow* slot = FindChild(str::Format("bouqet_%d", n), -1);
    TImage* icon = FindAs<TImage>(this, str::Format("icon_%d", n));
    TText* text = FindAs<TText>(this, str::Format("photo_txt_%d", n));
    // The first incomplete slot ends the search. The three lists therefore have equal length, and
    // index i means slot i + 1 in each of them.
    if (!slot || !icon || !text) break;
    mSlots.push_back(slot);
    mIcons.push_back(icon);
    mTexts.push_back(text);
  }
  mNext = FindAs<TButton>(this, "next_btn");
  mPrev = FindAs<TButton>(this, "prev_btn");
  LoadFirstPage();
  SetTimer(30, true, true, false);
}

bool GGalleryWnd::OnTimer() {
  // Testing for equality sends the report once, on the second tick.
  if (++mTicks == 2) GLogicalMediator::Instance().OnTutorialAction(nullptr, "gallery_opened");
  return true;
}

int GGalleryWnd::Rating(float poise) { return bunchrecord::Stars(poise, bunchrecord::kRecordPoiseMax / 10); }

str GGalleryWnd::DateText(const GGalleryRecord& record) {
  const str made = Label("photo_txt");
  const int day = record.Day(), month = record.Month();
  // This checks ranges, not month lengths. Month 13 would have no name to look up, so the label
  // stands alone.
  if (day < 1 || day > 31 || month < 1 || month > 12 || record.Year() == 0) return made;
  const str date = Label("photo_date", str::Format("%d", day), Label(str::Format("month_%d", month)),
                         str::Format("%d", record.Year()));
  // Without a label the date stands alone, with no leading space.
  return made.IsEmpty() ? date : made + " " + date;
}

// The four paging functions differ just in the store method passed as page. showAlways is set for
// the first page because an empty store must still hide the slots. For the others a result of 0
// leaves the slots as they were, although mPage is already empty by then.
int GGalleryWnd::Load(int (GGallery::*page)(std::vector<GGalleryRecord>*), bool showAlways) {
  mPage.clear();
  GGallery* store = Store();
  const int filled = store ? (store->*page)(&mPage) : 0;
  if (filled > 0 || showAlways) ShowPage();
  UpdateArrows();
  return store ? store->GetPage() : 0;
}

int GGalleryWnd::LoadFirstPage() { return Load(&GGallery::FirstPage, true); }
int GGalleryWnd::LoadPrevPage() { return Load(&GGallery::PrevPage, false); }
int GGalleryWnd::LoadNextPage() { return Load(&GGallery::NextPage, false); }
int GGalleryWnd::ReloadPage() { return Load(&GGallery::RefreshPage, false); }

int GGalleryWnd::EditBouqet(int n) {
  GGallery* store = Store();
  // n counts from 0 on the store's current page: on page 1, 3 picks record 12 + 3 = 15.
  return store && store->GetRecordOnPage(n, true, true) ? 1 : 0;
}

void GGalleryWnd::ShowPage() {
  TWindowScript* script = ScreenScript();
  size_t i = 0;
  for (; i < mPage.size() && i < static_cast<size_t>(GGallery::kPageSize); ++i) {
    // A layout may have fewer slots than the page has records; the extra records are skipped.
    if (i >= mSlots.size()) continue;
    const GGalleryRecord& record = mPage[i];
    mSlots[i]->SetWindowFlags(mSlots[i]->GetFlags() | TWindow::kFlagVisible);
    const str name = record.Name();
    const str file = GalleryPictureFile(name);
    if (!bunchrecord::IsSafePictureName(name)) {
      // A name from the store that is no plain picture name never becomes a path.
      GLOG(kLogAlert, kModule, "Gallery picture name not usable: blank picture shown");
      SetIcon(mIcons[i], kBlank);
    } else if (FileExists(file)) {
      SetIcon(mIcons[i], kBlank);
      SetIcon(mIcons[i], file);
    } else {
      GLOG(kLogAlert, kModule, file + " not found!");
      SetIcon(mIcons[i], kBlank);
    }
    mTexts[i]->SetText(DateText(record));
    const int rating = Rating(bunchrecord::GetFloat(record, bunchrecord::kPoise));
    // The script numbers the slots from 1.
    if (script) ScriptCallIntWithInts(script, "SetBouqetPoise", {static_cast<int>(i) + 1, rating});
  }
  // i carries on from the loop above: after 1 record, slots 2 to 12 are hidden.
  for (; i < static_cast<size_t>(GGallery::kPageSize); ++i) {
    if (i < mSlots.size()) mSlots[i]->SetWindowFlags(mSlots[i]->GetFlags() & ~TWindow::kFlagVisible);
  }
}

void GGalleryWnd::UpdateArrows() {
  GGallery* store = Store();
  if (!store) return;
  auto show = [](TButton* b, bool on) {
    if (b) b->SetWindowFlags(on ? (b->GetFlags() | TWindow::kFlagVisible) : (b->GetFlags() & ~TWindow::kFlagVisible));
  };
  show(mNext, store->HasNextPage());
  show(mPrev, store->HasPreviousPage());
}
