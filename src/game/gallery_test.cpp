#include "src/game/gallery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files/file_test_fixture.h"
#include "core/files/prefs.h"

namespace {

class GalleryTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    prefs_.reset(new TPrefs(true));
    gallery_.SetPrefs(prefs_.get());
  }
  void TearDown() override {
    prefs_.reset();
    FileLayerTest::TearDown();
  }
  static GGalleryRecord Record(uint8_t tag, const char* name = "") {
    GGalleryRecord r;
    r.bytes[0] = tag;
    r.bytes[44] = tag;  // first item slot
    r.bytes[459] = tag;
    GGallery::SetRecordName(&r, name);
    return r;
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) gallery_.AddPendingRecord(Record(static_cast<uint8_t>(i)));
    gallery_.CommitPending();
  }
  std::unique_ptr<TPrefs> prefs_;
  GGallery gallery_;
};

TEST_F(GalleryTest, PagesOfTwelve) {
  Fill(25);
  std::vector<GGalleryRecord> page;
  EXPECT_EQ(gallery_.FirstPage(&page), 12);
  EXPECT_FALSE(gallery_.HasPreviousPage());
  EXPECT_TRUE(gallery_.HasNextPage());
  page.clear();
  EXPECT_EQ(gallery_.NextPage(&page), 12);
  page.clear();
  EXPECT_EQ(gallery_.NextPage(&page), 1);
  EXPECT_EQ(page[0].bytes[0], 24);
  EXPECT_FALSE(gallery_.HasNextPage());
  EXPECT_EQ(gallery_.NextPage(&page), 0);
  EXPECT_EQ(gallery_.GetPage(), 2);
  page.clear();
  EXPECT_EQ(gallery_.PrevPage(&page), 12);
  EXPECT_EQ(gallery_.GetPage(), 1);
  EXPECT_EQ(gallery_.GetRecordOnPage(3, true, true)->bytes[0], 15);
  EXPECT_EQ(gallery_.GetSelection(), 15);
  EXPECT_EQ(gallery_.GetRecordOnPage(30, false, true), nullptr);
  EXPECT_EQ(gallery_.GetSelection(), -1);
}

TEST_F(GalleryTest, ExactlyOnePageHasNoNext) {
  Fill(12);
  std::vector<GGalleryRecord> page;
  EXPECT_EQ(gallery_.FirstPage(&page), 12);
  EXPECT_EQ(gallery_.NextPage(&page), 0);
  EXPECT_EQ(gallery_.GetPage(), 0);
}

TEST_F(GalleryTest, RecordsAreDatedAndNamesCut) {
  gallery_.AddPendingRecord(Record(1, "a-name-of-thirty-characters!!!"));
  EXPECT_EQ(gallery_.Count(), 0);
  gallery_.CommitPending();
  const GGalleryRecord& r = gallery_.GetRecord(0);
  EXPECT_EQ(r.Name(), str("a-name-of-thirty-charact"));
  EXPECT_GE(r.Year(), 2024);
  EXPECT_GE(r.Month(), 1);
  EXPECT_LE(r.Month(), 12);
  EXPECT_NE(gallery_.ReplaceRecord(1, Record(9)), 0);
  EXPECT_EQ(gallery_.ReplaceRecord(0, Record(9)), 0);
  EXPECT_EQ(gallery_.GetRecord(0).bytes[44], 9);
  gallery_.AddPendingRecord(Record(2));
  gallery_.DiscardPending();
  gallery_.CommitPending();
  EXPECT_EQ(gallery_.Count(), 1);
}

TEST_F(GalleryTest, StoredBlocksAndTheirCounts) {
  prefs_->SetInt("curuser", 0);
  Fill(3);
  gallery_.SaveToPrefs(0);
  GGallery other(prefs_.get());
  other.LoadFromPrefs(0);
  ASSERT_EQ(other.Count(), 3);
  EXPECT_EQ(other.GetRecord(2).bytes, gallery_.GetRecord(2).bytes);
  // Saving an empty gallery keeps what is stored; Clear stores the empty one.
  GGallery empty(prefs_.get());
  empty.SaveToPrefs(0);
  other.LoadFromPrefs(0);
  EXPECT_EQ(other.Count(), 3);
  empty.Clear();
  other.LoadFromPrefs(0);
  EXPECT_EQ(other.Count(), 0);
  // A block longer than announced wins, without its incomplete tail.
  std::vector<uint8_t> block(1000, 7);
  prefs_->SetInt("gallery_count", 1, 1);
  prefs_->SetBinary("gallery", block.data(), 1000, 1);
  other.LoadFromPrefs(1);
  ASSERT_EQ(other.Count(), 2);
  EXPECT_EQ(other.GetRecord(1).bytes[459], 7);
  // A count without a block: that many cleared records.
  prefs_->SetInt("gallery_count", 3, 2);
  other.LoadFromPrefs(2);
  ASSERT_EQ(other.Count(), 3);
  EXPECT_EQ(other.GetRecord(0).bytes[0], 0);
}

TEST_F(GalleryTest, ACountPastAnyGalleryReadsOnlyTheStoredRecords) {
  std::vector<uint8_t> block(2 * GGalleryRecord::kSize, 5);
  struct Case {
    int count;
    bool withBlock;
    int records;
  } cases[] = {{0x7fffffff, true, 2}, {0x7fffffff, false, 0}, {10001, true, 2}, {10000, false, 10000}};
  for (const Case& c : cases) {
    GGallery other(prefs_.get());
    prefs_->SetInt("gallery_count", c.count, 3);
    if (c.withBlock) prefs_->SetBinary("gallery", block.data(), static_cast<int>(block.size()), 3);
    other.LoadFromPrefs(3);
    EXPECT_EQ(other.Count(), c.records) << c.count << (c.withBlock ? " with" : " without") << " a block";
    prefs_->RemoveUser(3);
  }
}

TEST_F(GalleryTest, AGalleryLoadedForOnePlayerIsNeverStoredForAnother) {
  prefs_->SetString("name", "A", 0);
  prefs_->SetString("name", "B", 1);
  Fill(2);
  gallery_.SaveToPrefs(0);
  GGallery b(prefs_.get());
  b.LoadFromPrefs(1);
  EXPECT_EQ(b.Count(), 0);
  // Player 1 becomes current without a reload: its save takes its own (empty) gallery.
  gallery_.SaveToPrefs(1);
  EXPECT_EQ(gallery_.Count(), 0);
  EXPECT_EQ(gallery_.GetLoadedUser(), 1);
  b.LoadFromPrefs(1);
  EXPECT_EQ(b.Count(), 0);
  b.LoadFromPrefs(0);
  EXPECT_EQ(b.Count(), 2);
}

// Another instance removes the player before this gallery's: a save moves the player to a
// lower index, and the gallery is still stored for it.
TEST_F(GalleryTest, AGalleryIsStoredForItsPlayerAfterAnotherInstanceMovedIt) {
  prefs_->SetUserIndexKey("curuser");
  prefs_->SetString("name", "A", 0);
  prefs_->SetString("name", "B", 1);
  prefs_->SetInt("curuser", 1, -1, true);
  gallery_.LoadFromPrefs(1);
  {
    TPrefs other(true);
    other.RemoveUser(0);
  }
  Fill(2);  // kept in memory while the other instance saved
  prefs_->SetInt("soundoff", 1, -1, true);
  ASSERT_EQ(prefs_->GetInt("curuser", -1), 0);
  gallery_.SaveToPrefs(0);
  EXPECT_EQ(gallery_.Count(), 2);
  GGallery b(prefs_.get());
  b.LoadFromPrefs(0);
  EXPECT_EQ(b.Count(), 2);
  EXPECT_STREQ(prefs_->GetString("name", "", 0).CStr(), "B");
}

// The fields are unpadded, so two moments can share a name: a used one gets a suffix.
TEST_F(GalleryTest, PictureNamesKeepTheirFormatAndNeverCollide) {
  str file;
  str name = GalleryPictureName(5, 3, &file);
  std::string n = name.CStr();
  ASSERT_EQ(n.substr(0, 7), "i005_3_");
  EXPECT_GE(n.size(), 7u + 8u);  // years since 1900 and five fields of one or two digits
  EXPECT_EQ(n.find_first_not_of("0123456789", 7), std::string::npos);
  EXPECT_LE(n.size(), 24u);
  EXPECT_EQ(file, str("user:") + name + str(".jpg"));
  Put("user/" + n + ".jpg", "x");
  str second = GalleryPictureName(5, 3);
  if (std::string(second.CStr()).substr(0, n.size()) == n) {  // the same second
    EXPECT_EQ(std::string(second.CStr()), n + "_2");
  }
  EXPECT_NE(second, name);
}

// The bouquets of a level left unfinished never join the gallery: their pictures go with them,
// but never a picture that a record kept by the gallery or by any player's stored gallery names
// (nor a name from save data that is no plain picture name).
TEST_F(GalleryTest, DiscardedRecordsTakeOnlyTheirOwnPicturesAlong) {
  prefs_->SetInt("curuser", 0);
  prefs_->SetString("name", "A", 0);
  GGallery other(prefs_.get());
  other.AddPendingRecord(Record(1, "theirs"));
  other.CommitPending();
  other.SaveToPrefs(1);
  gallery_.LoadFromPrefs(0);
  gallery_.AddPendingRecord(Record(2, "kept"));
  gallery_.CommitPending();
  for (const char* name : {"lost1", "lost2", "kept", "theirs", "odd.name"}) {
    gallery_.AddPendingRecord(Record(3, name));
    Put(std::string("user/") + name + ".jpg", "j");
  }
  Put("user/unrelated.jpg", "j");
  gallery_.DiscardPending();
  EXPECT_EQ(gallery_.PendingCount(), 0);
  EXPECT_EQ(gallery_.Count(), 1);
  EXPECT_FALSE(Exists("user/lost1.jpg"));
  EXPECT_FALSE(Exists("user/lost2.jpg"));
  EXPECT_TRUE(Exists("user/kept.jpg")) << "a saved record names it";
  EXPECT_TRUE(Exists("user/theirs.jpg")) << "another player's stored record names it";
  EXPECT_TRUE(Exists("user/odd.name.jpg"));
  EXPECT_TRUE(Exists("user/unrelated.jpg"));
  // Committed (a won level), a record keeps its picture through the next discard.
  gallery_.AddPendingRecord(Record(4, "won"));
  Put("user/won.jpg", "j");
  gallery_.CommitPending();
  gallery_.DiscardPending();
  EXPECT_TRUE(Exists("user/won.jpg"));
}

TEST_F(GalleryTest, DeletingAPlayersPicturesLeavesTheGallery) {
  prefs_->SetInt("curuser", 0);
  gallery_.AddPendingRecord(Record(1, "pic1"));
  gallery_.AddPendingRecord(Record(2, "pic2"));
  gallery_.CommitPending();
  gallery_.SaveToPrefs(0);
  Put("user/pic1.jpg", "j");
  Put("user/pic2.jpg", "j");
  Put("user/other.jpg", "j");
  gallery_.DeletePictures(0);
  EXPECT_FALSE(Exists("user/pic1.jpg"));
  EXPECT_FALSE(Exists("user/pic2.jpg"));
  EXPECT_TRUE(Exists("user/other.jpg"));
  EXPECT_EQ(gallery_.Count(), 2);
}

}  // namespace
