/*
 * Drives the gallery window through script calls against a store that the fixture hands to the
 * mediator. SetUp has to come before Open, because PostCreate loads the first page at once and
 * uses the store, the string table and the script's SetBouqetPoise. That function keeps the
 * ratings in gRatings, where the tests read them. AddRecords fills the store, Open builds a layout
 * with the wanted number of slots, and SlotsShown is compared with the pattern from Shown.
 */
#include "src/screens/gallerywnd.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/files/stringtable.h"
#include "core/files/stringtable_test_util.h"
#include "core/gfx/imagecodec.h"
#include "core/gfx/texture.h"
#include "core/ui/button.h"
#include "core/ui/image.h"
#include "core/ui/text.h"
#include "src/game/mediator.h"
#include "src/game/scriptcall.h"
#include "src/screens/bunchrecord.h"
#include "src/screens/screens_test_fixture.h"

namespace {

using screentest::ScreenTest;

// Reads the log as it stands at the call; a log that can't be opened gives an empty string.
std::string GameLog() {
  std::ifstream in(ResolvePath("user:debug_log.csv", false).ToStdString());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GalleryWndTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The template prints its arguments in the order given, so the expected texts also prove that
    // DateText passes day, month name and year in that order.
    std::string rows = tbtest::Row("photo_txt", "Made") + tbtest::Row("photo_date", "%1% %2% %3%");
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) rows += tbtest::Row("month_" + std::to_string(m), months[m - 1]);
    std::string xml = tbtest::Sheet(rows);
    strings.LoadFromBuffer(xml.data(), xml.size());
    host.strings = &strings;
    auto gallery = std::make_unique<GGallery>();
    // The plain pointer is taken before the move; the mediator owns the gallery until TearDown
    // replaces it with null.
    store = gallery.get();
    hub.SetGallery(std::move(gallery));
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    // A slot without a call stays nil, which tells it from a slot rated 0.
    Run("gRatings = {} function SetBouqetPoise(slot, rating) gRatings[slot] = rating end");
  }
  void TearDown() override {
    // The mediator outlives the test, and the handler captures this fixture, so both are reset
    // before the fixture goes.
    hub.SetGallery(nullptr);
    host.strings = nullptr;
    SetFatalScriptHandler(nullptr);
    ScreenTest::TearDown();
  }
  // Records named p0, p1, ... with the poises given (the date is stamped as today's).
  void AddRecords(const std::vector<float>& poises) {
    for (float poise : poises) {
      GGalleryRecord r;
      // Pending records count too, since nothing is committed until the loop ends. In an empty
      // store Count() stays 0 while PendingCount() grows, which gives p0, p1, p2.
      GGallery::SetRecordName(&r, str::Format("p%d", store->Count() + store->PendingCount()));
      bunchrecord::PutFloat(&r, bunchrecord::kPoise, poise);
      store->AddPendingRecord(r);
    }
    store->CommitPending();
  }
  void Open(int slots = 12) {
    std::string layout = "GGalleryWnd{ name = 'gallery', w = 800, h = 600, ";
    // The picture and the text sit inside their slot window, one level below the gallery's own
    // children, and PostCreate still finds them from the gallery.
    for (int n = 1; n <= slots; ++n) {
      const std::string k = std::to_string(n);
      layout += "Window{ name = 'bouqet_" + k + "', w = 110, h = 110, Bitmap{ name = 'icon_" + k +
                "' }, Text{ name = 'photo_txt_" + k + "', w = 100, h = 20 } }, ";
    }
    layout += "Button{ name = 'prev_btn' }, Button{ name = 'next_btn' } }";
    Build(layout);
    wnd = Find<GGalleryWnd>("gallery");
    ASSERT_NE(wnd, nullptr);
  }
  bool Visible(const std::string& name) { return dialog->FindChild(name.c_str(), -1)->IsVisible(); }
  std::vector<bool> SlotsShown() {
    std::vector<bool> out;
    for (size_t i = 0; i < wnd->SlotCount(); ++i) out.push_back(wnd->Slot(i)->IsVisible());
    return out;
  }
  // Records fill the slots from the front, so a count describes the whole pattern: Shown(1) is one
  // true and eleven false. on must not exceed total.
  static std::vector<bool> Shown(int on, int total = 12) {
    std::vector<bool> out(static_cast<size_t>(total), false);
    for (int i = 0; i < on; ++i) out[static_cast<size_t>(i)] = true;
    return out;
  }

  TStringTable strings;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  GGallery* store = nullptr;
  GGalleryWnd* wnd = nullptr;
  std::vector<std::string> fatal;
};

TEST_F(GalleryWndTest, AnEmptyGalleryHidesEverySlotAndBothArrows) {
  Open();
  EXPECT_EQ(wnd->SlotCount(), 12u);
  EXPECT_EQ(SlotsShown(), Shown(0));
  EXPECT_FALSE(Visible("next_btn"));
  EXPECT_FALSE(Visible("prev_btn"));
  // The result is the page number, counted from 0, not a number of records.
  EXPECT_EQ(Eval("CPP_LoadFirstPage()"), "0");
}

TEST_F(GalleryWndTest, ThirteenRecordsPageAsTwelveAndOne) {
  AddRecords(std::vector<float>(13, 100.0f));
  Open();
  EXPECT_EQ(SlotsShown(), Shown(12));
  EXPECT_TRUE(Visible("next_btn"));
  EXPECT_FALSE(Visible("prev_btn"));
  EXPECT_EQ(Eval("CPP_LoadNextPage()"), "1");
  EXPECT_EQ(SlotsShown(), Shown(1));
  // Page 1 starts at record 12, which AddRecords named p12.
  EXPECT_EQ(wnd->PageRecords().at(0).Name(), "p12");
  EXPECT_FALSE(Visible("next_btn"));
  EXPECT_TRUE(Visible("prev_btn"));
  // At the end nothing moves and the slots keep what they showed.
  EXPECT_EQ(Eval("CPP_LoadNextPage()"), "1");
  EXPECT_EQ(SlotsShown(), Shown(1));
  // The step past the end emptied mPage although the slots still show p12. ReloadPage reads the
  // same page again and brings the record back.
  EXPECT_TRUE(wnd->PageRecords().empty());
  EXPECT_EQ(Eval("CPP_ReloadPage()"), "1");
  EXPECT_EQ(wnd->PageRecords().size(), 1u);
  EXPECT_EQ(Eval("CPP_LoadPrevPage()"), "0");
  EXPECT_EQ(SlotsShown(), Shown(12));
  // Stepping back from the first page stays on page 0.
  EXPECT_EQ(Eval("CPP_LoadPrevPage()"), "0");
}

TEST_F(GalleryWndTest, TwelveRecordsMakeOnePageWithoutArrows) {
  AddRecords(std::vector<float>(12, 0.0f));
  Open();
  EXPECT_EQ(SlotsShown(), Shown(12));
  EXPECT_FALSE(Visible("next_btn"));
  EXPECT_FALSE(Visible("prev_btn"));
}

// The record's poise is on the scale of ten stars of 100: a slot shows the stars the bouquet
// screen showed, a whole star more above half a star.
TEST_F(GalleryWndTest, RatingsAreTheStarsOfTenTheBouquetScreenShowed) {
  // The cases sit on both sides of the half stars: 150 is exactly one and a half and stays at 1,
  // while 151 gives 2. 1500 and -20 are held to 10 and 0.
  struct Case {
    float poise;
    int stars;
  } cases[] = {{0, 0},   {50, 0},   {51, 1},   {100, 1},  {150, 1},   {151, 2},  {400, 4},
               {449, 4}, {451, 5},  {650, 6},  {651, 7},  {1000, 10}, {1500, 10}, {-20, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GGalleryWnd::Rating(c.poise), c.stars) << c.poise;
    // The bouquet screen's own rule in gallery mode (steps of 100).
    EXPECT_EQ(bunchrecord::Stars(c.poise, 100), c.stars) << c.poise;
  }
  AddRecords({400, 651, 1000});
  Open();
  EXPECT_EQ(Eval("gRatings[1]"), "4");
  EXPECT_EQ(Eval("gRatings[2]"), "7");
  EXPECT_EQ(Eval("gRatings[3]"), "10");
  // Three records make three calls; slot 4 is hidden without being rated.
  EXPECT_EQ(Eval("gRatings[4]"), "nil");
  EXPECT_TRUE(fatal.empty());
}

// The day, the month's name and the year: 5 March and 3 May never read alike.
TEST_F(GalleryWndTest, TheDateNamesItsMonth) {
  struct Case {
    int day, month, year;
    const char* text;
  } cases[] = {
      {5, 3, 2009, "Made 5 Mar 2009"},  {3, 5, 2009, "Made 3 May 2009"}, {28, 12, 2026, "Made 28 Dec 2026"},
      {1, 1, 2010, "Made 1 Jan 2010"},  {0, 0, 0, "Made"},               {12, 13, 2009, "Made"},
      {32, 1, 2009, "Made"},            {5, 3, 0, "Made"},
  };
  for (const Case& c : cases) {
    GGalleryRecord r;
    // The date lies in the record as day, month and then the year with its low byte first: 2009 is
    // 0x07d9, so byte 6 is 0xd9 and byte 7 is 0x07.
    r.bytes[4] = static_cast<uint8_t>(c.day);
    r.bytes[5] = static_cast<uint8_t>(c.month);
    r.bytes[6] = static_cast<uint8_t>(c.year & 0xff);
    r.bytes[7] = static_cast<uint8_t>(c.year >> 8);
    EXPECT_EQ(GGalleryWnd::DateText(r).ToStdString(), c.text) << c.day << "." << c.month << "." << c.year;
  }
}

TEST_F(GalleryWndTest, SlotsShowTheDateAndThePictureOrABlankWithALogLine) {
  AddRecords({100, 100});
  // The first record has its picture.
  const GGalleryRecord dated = store->GetRecord(0);
  // Four bytes a pixel make a row of 103 * 4 = 412 bytes. p1 gets no file, so the two slots take
  // different branches in ShowPage.
  std::vector<uint8_t> pixels(103 * 89 * 4, 0x80);
  ASSERT_TRUE(WriteJpeg("user:p0.jpg", 1.0f, 103, 89, 103 * 4, pixels.data()));
  Open();
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The store stamps the date itself, so the expected text is built from the record read back and
  // not from a fixed day.
  const std::string date = str::Format("Made %d %s %d", dated.Day(), months[dated.Month() - 1], dated.Year()).ToStdString();
  EXPECT_EQ(wnd->Text(0)->GetText().ToStdString(), date);
  ASSERT_NE(wnd->Icon(0)->GetTexture(), nullptr);
  EXPECT_EQ(wnd->Icon(0)->GetTexture()->GetWidth(), 103);
  // The layout gives the icon no size, so its width comes from the picture.
  EXPECT_EQ(wnd->Icon(0)->GetWidth(), 103);
  EXPECT_NE(GameLog().find("user:p1.jpg not found!"), std::string::npos);
  EXPECT_NE(GameLog().find("Alert;GGalleryWnd"), std::string::npos);
  EXPECT_EQ(Eval("gRatings[2]"), "1") << "the slot still shows its rating";
}

TEST_F(GalleryWndTest, ATamperedPictureNameNeverBecomesAPath) {
  Put("secret.jpg", "not for the gallery");
  AddRecords({100});
  GGalleryRecord r = store->GetRecord(0);
  GGallery::SetRecordName(&r, "../secret");
  store->ReplaceRecord(0, r);
  Open();
  EXPECT_TRUE(wnd->Slot(0)->IsVisible());
  // The alert for an unusable name leaves the name out, while the one for a missing file quotes
  // the path. No trace of the name in the log shows that the path was not even looked for.
  EXPECT_EQ(GameLog().find("secret"), std::string::npos);
  EXPECT_NE(GameLog().find("not usable"), std::string::npos);
}

TEST_F(GalleryWndTest, EditingPicksARecordOfTheCurrentPage) {
  AddRecords(std::vector<float>(20, 100.0f));
  Open();
  EXPECT_EQ(Eval("CPP_LoadNextPage()"), "1");
  // The script's 3.9 is cut to 3, and on page 1 that is record 12 + 3 = 15.
  EXPECT_EQ(Eval("CPP_EditBouqet(3.9)"), "1");
  EXPECT_EQ(store->GetSelection(), 15);
  // Page 1 holds records 12 to 19, so its indexes run from 0 to 7. A miss also drops the earlier
  // selection.
  EXPECT_EQ(Eval("CPP_EditBouqet(12)"), "0");
  EXPECT_EQ(store->GetSelection(), -1);
}

TEST_F(GalleryWndTest, OnlyCompleteSlotsAreUsedAndTheOpeningIsReported) {
  AddRecords({100, 100, 100});
  // The second slot has a Text where an image is needed, which makes it incomplete and ends the
  // search after slot 1.
  Build("GGalleryWnd{ name = 'gallery', Window{ name = 'bouqet_1', Bitmap{ name = 'icon_1' }, Text{ name = 'photo_txt_1' } }, "
        "Window{ name = 'bouqet_2', Text{ name = 'icon_2' }, Text{ name = 'photo_txt_2' } } }");
  wnd = Find<GGalleryWnd>("gallery");
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->SlotCount(), 1u) << "icon_2 is no picture";
  // Records 2 and 3 have no slot, so ShowPage skips them before it calls the script.
  EXPECT_EQ(Eval("gRatings[2]"), "nil");
  // Two ticks bring the count to the one at which the opening is reported.
  wnd->OnTimer();
  wnd->OnTimer();
  dialog->DeleteChildren();
  // The script names go with the window's destructor, so pending deletions are carried out before
  // the check.
  wm->DeletePendingWindows();
  EXPECT_EQ(Eval("CPP_LoadFirstPage"), "nil");
}

}  // namespace
