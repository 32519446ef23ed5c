/*
 * Checks asset class ids and casts, then the manager's weak cache and its release and restore
 * walks. The test assets write their callbacks into the list g_calls points to, which the fixture
 * sets before a test and clears after it. The walk tests compare that list to prove the order and
 * which assets were reached.
 */
#include "core/assets/assetmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Null outside the fixture, so assets made by the plain AssetTest record nothing.
std::vector<std::string>* g_calls = nullptr;

class TestAsset : public TAsset {
  TB_ASSET_CLASS(TestAsset, TAsset)
 public:
  explicit TestAsset(std::string n) : name(std::move(n)) {}
  void ReleaseVideoMemory() override {
    if (g_calls) g_calls->push_back("release " + name);
  }
  void Restore() override {
    if (g_calls) g_calls->push_back("restore " + name);
  }
  std::string name;
};

class DerivedAsset : public TestAsset {
  TB_ASSET_CLASS(DerivedAsset, TestAsset)
 public:
  using TestAsset::TestAsset;
};

class OtherAsset : public TAsset {
  TB_ASSET_CLASS(OtherAsset, TAsset)
};

class AssetManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls; }
  void TearDown() override { g_calls = nullptr; }
  TAssetManager manager;
  std::vector<std::string> calls;
};

TEST(AssetTest, KindsAndCasts) {
  std::shared_ptr<TAsset> base(new TAsset);
  std::shared_ptr<TAsset> derived(new DerivedAsset("d"));
  std::shared_ptr<TAsset> other(new OtherAsset);
  EXPECT_STREQ("TAsset", base->GetClassName());
  EXPECT_STREQ("DerivedAsset", derived->GetClassName());
  EXPECT_TRUE(base->IsKindOf(TAsset::IsATypeTag()));
  EXPECT_FALSE(base->IsKindOf(TestAsset::IsATypeTag()));
  EXPECT_TRUE(derived->IsKindOf(DerivedAsset::IsATypeTag()));
  EXPECT_TRUE(derived->IsKindOf(TestAsset::IsATypeTag()));
  EXPECT_TRUE(derived->IsKindOf(TAsset::IsATypeTag()));
  EXPECT_NE(TAsset::IsATypeTag(), TestAsset::IsATypeTag());

  // The cast goes through the object's own weak reference, so the result joins the existing owners
  // instead of starting a second count that would delete the object twice.
  std::shared_ptr<TestAsset> asTest = AssetCast<TestAsset>(derived);
  ASSERT_TRUE(asTest);
  EXPECT_EQ(derived.use_count(), 2);  // shares ownership
  EXPECT_TRUE(AssetCast<DerivedAsset>(derived));
  // The object is a plain TestAsset, whose IsKindOf does not accept the derived id.
  EXPECT_FALSE(AssetCast<DerivedAsset>(std::shared_ptr<TAsset>(new TestAsset("t"))));
  EXPECT_FALSE(AssetCast<TestAsset>(other));
  EXPECT_FALSE(AssetCast<TestAsset>(static_cast<TAsset*>(nullptr)));
  // Not owned yet: no owner to share with.
  TestAsset loose("x");
  EXPECT_FALSE(AssetCast<TestAsset>(&loose));
}

TEST_F(AssetManagerTest, CacheIsWeakAndExact) {
  EXPECT_EQ(TAssetManager::Instance(), &manager);
  std::shared_ptr<TAsset> a(new TestAsset("a"));
  manager.Add("tex/a.png:tex", a);
  EXPECT_EQ(manager.Find("tex/a.png:tex"), a);
  // Case and path spelling are not folded.
  EXPECT_FALSE(manager.Find("Tex/a.png:tex"));
  EXPECT_FALSE(manager.Find("tex//a.png:tex"));
  // One stored entry plus the two misses, which Find entered with empty references.
  EXPECT_EQ(manager.GetCount(), 3);
  a.reset();
  EXPECT_FALSE(manager.Find("tex/a.png:tex"));
  // The expired entry still counts until a release walk erases it.
  EXPECT_EQ(manager.GetCount(), 3);
  manager.ReleaseAll();
  EXPECT_EQ(manager.GetCount(), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(AssetManagerTest, AddReplacesAndRemoveErases) {
  std::shared_ptr<TAsset> first(new TestAsset("1")), second(new TestAsset("2"));
  manager.Add("n", first);
  manager.Add("n", second);
  EXPECT_EQ(manager.Find("n"), second);
  // Only the local variable owns it: the cache adds no count.
  EXPECT_EQ(first.use_count(), 1);
  manager.Remove("n");
  manager.Remove("never");
  EXPECT_EQ(manager.GetCount(), 0);
}

TEST_F(AssetManagerTest, ReleaseAndRestoreWalkLiveAssetsInNameOrder) {
  std::shared_ptr<TAsset> c(new TestAsset("c")), a(new TestAsset("a")), b(new TestAsset("b"));
  manager.Add("c", c);
  manager.Add("a", a);
  manager.Add("b", b);
  {
    std::shared_ptr<TAsset> dead(new TestAsset("dead"));
    // Expires at the closing brace, leaving a dead entry between "a" and "b".
    manager.Add("aa", dead);
  }
  manager.ReleaseAll();
  EXPECT_EQ(manager.GetCount(), 3);  // the dead entry was pruned
  b.reset();  // dies between the two walks
  manager.Find("zz");  // an empty entry: skipped and kept by RestoreAll
  manager.RestoreAll();
  EXPECT_EQ(calls, (std::vector<std::string>{"release a", "release b", "release c",
                                             "restore a", "restore c"}));
  // a, c, the dead b and the empty zz: restoring erases nothing.
  EXPECT_EQ(manager.GetCount(), 4);
}

TEST_F(AssetManagerTest, AssetMayChangeEntriesWhileReleased) {
  struct Remover : TestAsset {
    Remover(TAssetManager* m) : TestAsset("r"), mgr(m) {}
    void ReleaseVideoMemory() override {
      // Erases the entry the walk is standing on, which would invalidate an iterator kept across
      // the call.
      mgr->Remove("r");
      mgr->Add("s", keep);
    }
    TAssetManager* mgr;
    // Owned here because the cache alone would not keep the new asset alive.
    std::shared_ptr<TAsset> keep{new TestAsset("s")};
  };
  std::shared_ptr<TAsset> r(new Remover(&manager));
  manager.Add("r", r);
  manager.ReleaseAll();
  EXPECT_EQ(manager.GetCount(), 1);
  // Remover's override records nothing; "s" sorts after "r", so the walk still reaches the entry
  // added during it.
  EXPECT_EQ(calls, (std::vector<std::string>{"release s"}));
}

}  // namespace
