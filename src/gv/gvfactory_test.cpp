// The factory: cache keys, prototype and direct modes, creators, purging and clearing; the
// child container's instantiation and the parameters.
#include "src/gv/gvfactory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files/xml.h"
#include "src/gv/gv_test_fixture.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvparams.h"
#include "src/gv/gvtextobject.h"
#include "src/gv/gvtextures.h"

namespace {

// Counts the objects of its class alive.
class CountedObject : public GVObject {
 public:
  // Construction and destruction are the only places that change alive, so an object that the
  // factory drops without deleting leaves the count too high.
  CountedObject() { ++alive; }
  ~CountedObject() override { --alive; }
  static int alive;
};
int CountedObject::alive = 0;

// Makes counted objects; attaching fails.
class FailingCreator : public GVFactory::GVObjectCreator {
 public:
  using GVObjectCreator::GVObjectCreator;
  // Refusing here makes CreateObject fail after the object already exists, which is the path where
  // the factory has to delete it.
  bool Attach(GVObject*, GVManager*, GVObject*, bool) override { return false; }
  str GetTypeName() const override { return "failing"; }

 protected:
  // Prototypes come from here as well as copies, which is why one object stays counted while the
  // cache holds it.
  GVObject* NewObject() const override { return new CountedObject(); }
};

// This is a printf format whose single %d is the main's deltaX, so a literal percent sign added to
// the text would have to be doubled. The second child's id carries a creator name after the
// question mark.
const char* kRose = R"(<d><main id="rose" deltaX="%d"><images><img name="tiles.png"/></images>
    <framelist><frame w="20" h="20"/><frame x="20" w="20" h="20"/></framelist>
    <objects><obj id="petal"><framelist><frame w="4" h="4"/></framelist></obj>
      <obj id="title?text" deltaY="3"><framelist><frame w="4" h="4"/></framelist></obj>
    </objects></main></d>)";

class GVFactoryTest : public GVTest {
 protected:
  // Calling it again with another number replaces the description without touching the cache,
  // which lets a test tell a fresh read from a cached one. The text has to fit in 1024 bytes,
  // since snprintf cuts off anything longer.
  void PutRose(int deltaX) {
    char text[1024];
    std::snprintf(text, sizeof text, kRose, deltaX);
    PutXml("rose", text);
  }
  // The caller owns the result, and a failed creation comes back as a null pointer.
  std::unique_ptr<GVObject> Make(const char* reference, bool prototypes = true) {
    return std::unique_ptr<GVObject>(GVFactory::Instance().CreateObject(reference, prototypes));
  }
};

TEST_F(GVFactoryTest, CacheKeysFollowTheExamples) {
  GVFactory& f = GVFactory::Instance();
  // The factory is one shared instance, so the prefix is put back at the end of the test. The
  // checks in between are EXPECT, which do not return early, so a failed one cannot skip that
  // step.
  f.descriptionPrefix = "xml/";
  struct Case {
    const char* reference;
    const char* key;
  } top[] = {
      {"flowers/rose", "xml/flowers/rose.xml"}, {"label?text", "xml/label.xml"},
      {"group@right", "xml/group.xml@right"},   {"group@#2@x?text", "xml/group.xml@#2@x"},
      {"?text", ""},                            {"", ""},
  };
  // The key drops everything from the question mark and puts ".xml" before the first "@":
  // "group@#2@x?text" becomes "xml/group.xml@#2@x". A reference with no name in front of the
  // creator has an empty key.
  for (const Case& c : top) EXPECT_EQ(f.MakeCacheKey(c.reference, nullptr), str(c.key)) << c.reference;
  GVObject bed, rose;
  rose.id = "rose";
  // With a parent given, the name is a child's: the parent's id takes the place of the description
  // and the child's name follows the "@".
  EXPECT_EQ(f.MakeCacheKey("petal", &rose), str("xml/rose.xml@petal"));
  EXPECT_EQ(f.MakeCacheKey("title?text", &rose), str("xml/rose.xml@title"));
  // A child without a name is written as "#0", whether or not a creator follows.
  EXPECT_EQ(f.MakeCacheKey("", &rose), str("xml/rose.xml@#0"));
  EXPECT_EQ(f.MakeCacheKey("?text", &rose), str("xml/rose.xml@#0"));
  // A grandparent's id goes between the two: the key still starts with the nearest parent, rose,
  // then names bed, then petal. An empty id there also turns into "#0".
  rose.parent = &bed;
  bed.id = "bed";
  EXPECT_EQ(f.MakeCacheKey("petal", &rose), str("xml/rose.xml@bed@petal"));
  bed.id = "";
  EXPECT_EQ(f.MakeCacheKey("petal", &rose), str("xml/rose.xml@#0@petal"));
  // The link was set by hand, without bed listing rose as a child, so it is cleared before the two
  // locals are destroyed.
  rose.parent = nullptr;
  f.descriptionPrefix = "::xml/";
}

TEST_F(GVFactoryTest, PrototypesAreReadOnceDirectCreationReadsEveryTime) {
  GVFactory& f = GVFactory::Instance();
  PutRose(10);
  std::unique_ptr<GVObject> a = Make("rose"), b = Make("rose");
  ASSERT_TRUE(a && b);
  // The two copies are separate objects, yet they share the frame list of their prototype.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->GetFrames(), b->GetFrames());
  EXPECT_EQ(f.GetMode(), GVFactory::kIdle);
  int cached = f.CacheSize();
  EXPECT_EQ(cached, 3);  // rose, its petal and its title
  // The description now says 20, while the cached prototype was read when it said 10.
  PutRose(20);
  std::unique_ptr<GVObject> c = Make("rose");
  EXPECT_EQ(c->descData.deltaX, 10.0f);  // the description is not read again
  std::unique_ptr<GVObject> d = Make("rose", false), e = Make("rose", false);
  ASSERT_TRUE(d && e);
  EXPECT_EQ(d->descData.deltaX, 20.0f);
  // Direct objects share no frame list, neither with the prototype's copies nor with each other.
  EXPECT_NE(d->GetFrames(), a->GetFrames());
  EXPECT_NE(d->GetFrames(), e->GetFrames());
  EXPECT_EQ(f.CacheSize(), cached);  // nothing cached
  EXPECT_EQ(f.GetMode(), GVFactory::kIdle);
  // Direct objects own their children, attached like copies.
  ASSERT_EQ(d->ChildCount(), 2);
  EXPECT_TRUE(d->children->instantiated);
  EXPECT_EQ(d->ChildAt(0)->Parent(), d.get());
  EXPECT_EQ(d->ChildAt(0)->GetManager(0), &manager);
  EXPECT_NE(dynamic_cast<GVTextObject*>(d->ChildAt(1)), nullptr);
  // The three entries that must leave the list with d are the object itself, its petal and its
  // title.
  size_t listed = manager.DrawList().size();
  d.reset();
  EXPECT_EQ(manager.DrawList().size(), listed - 3);
  // After ClearCache the description is read again.
  f.ClearCache();
  // The copies a, b and c are still alive here, so clearing the cache has to leave them usable
  // until the test ends.
  EXPECT_EQ(f.CacheSize(), 0);
  EXPECT_EQ(Make("rose")->descData.deltaX, 20.0f);
}

TEST_F(GVFactoryTest, TextCreators) {
  GVFactory& f = GVFactory::Instance();
  // Without a description there is nothing to read: the creator alone supplies the object, which
  // has no frames but is still attached to the manager.
  std::unique_ptr<GVObject> empty = Make("?text");
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(dynamic_cast<GVTextObject*>(empty.get()), nullptr);
  EXPECT_EQ(dynamic_cast<GVShadowTextObject*>(empty.get()), nullptr);
  EXPECT_EQ(empty->GetFrames(), nullptr);
  EXPECT_EQ(empty->GetManager(0), &manager);
  std::unique_ptr<GVObject> shadow = Make("?shadowtext"), direct = Make("?text", false);
  EXPECT_NE(dynamic_cast<GVShadowTextObject*>(shadow.get()), nullptr);
  EXPECT_NE(dynamic_cast<GVTextObject*>(direct.get()), nullptr);
  PutXml("score", R"(<d><main id="score" deltaX="7"><images><img name="tiles.png"/></images>
      <framelist><frame w="20" h="20"/></framelist></main></d>)");
  std::unique_ptr<GVObject> score = Make("score?shadowtext");
  ASSERT_NE(score, nullptr);
  EXPECT_NE(dynamic_cast<GVShadowTextObject*>(score.get()), nullptr);
  EXPECT_EQ(score->descData.deltaX, 7.0f);
  // The creator name is not part of the key, so one cached description serves every class made
  // from it.
  EXPECT_TRUE(f.IsCached("::xml/score.xml"));
  // The class of a copy follows the reference it was asked for with, not the object that filled
  // the cache.
  std::unique_ptr<GVObject> plain = Make("score");  // the same prototype, the default class
  EXPECT_EQ(dynamic_cast<GVTextObject*>(plain.get()), nullptr);
  // A child whose id names a creator.
  PutRose(1);
  std::unique_ptr<GVObject> rose = Make("rose");
  // The child keeps its whole id, creator part included, so it has to be looked up as "title?text"
  // although its cache key ends in "@title".
  GVObject* title = rose->FindChild("title?text");
  ASSERT_NE(title, nullptr);
  EXPECT_NE(dynamic_cast<GVTextObject*>(title), nullptr);
  EXPECT_EQ(title->descData.deltaY, 3.0f);
  EXPECT_NE(dynamic_cast<GVTextObject*>(f.GetPrototype("rose")->FindChild("title?text")), nullptr);
}

TEST_F(GVFactoryTest, FailuresGiveNull) {
  GVFactory& f = GVFactory::Instance();
  PutRose(1);
  // An empty reference names neither a description nor a creator, unlike "?text", so nothing can
  // be made in either mode.
  EXPECT_EQ(Make(""), nullptr);
  EXPECT_EQ(Make("", false), nullptr);
  EXPECT_EQ(f.GetPrototype(""), nullptr);
  EXPECT_EQ(Make("rose?fancy"), nullptr);
  EXPECT_EQ(Make("rose?fancy", false), nullptr);
  EXPECT_EQ(Make("?fancy"), nullptr);
  EXPECT_NE(LogText().find("no object creator \"fancy\" for rose?fancy"), std::string::npos);
  // Failures must put the mode back as well, or later calls would start in the wrong one.
  EXPECT_EQ(f.GetMode(), GVFactory::kIdle);
  // A description that exports itself is refused in direct mode too.
  PutXml("self", R"(<d><main id="self" export="self"><images><img name="tiles.png"/></images>
      <framelist><frame w="4" h="4"/></framelist></main></d>)");
  std::unique_ptr<GVObject> self = Make("self", false);
  ASSERT_NE(self, nullptr);
  // Only the export is refused; the main object itself is still made, just without a child.
  EXPECT_EQ(self->ChildCount(), 0);
  EXPECT_NE(LogText().find("::xml/self.xml refers to itself while loading"), std::string::npos);
  // Released now because the test ends by expecting an empty draw list.
  self.reset();
  // A failed attach deletes the new object.
  f.RegisterCreator("failing", [](GVFactory* factory) { return new FailingCreator(factory); });
  // The first round caches a counted prototype and must delete the copy whose attaching failed;
  // the second builds directly and must delete that object too. The count is therefore 1 after
  // both.
  for (bool prototypes : {true, false}) {
    EXPECT_EQ(Make("rose?failing", prototypes), nullptr);
    EXPECT_EQ(CountedObject::alive, 1) << prototypes;  // the cached prototype alone
  }
  f.ClearCache();
  EXPECT_EQ(CountedObject::alive, 0);
  EXPECT_TRUE(manager.DrawList().empty());
}

TEST_F(GVFactoryTest, PurgeByPrefix) {
  GVFactory& f = GVFactory::Instance();
  ASSERT_EQ(::mkdir((root_ + "/xml/levels").c_str(), 0755), 0);
  // Takes the id through %s, so the three levels differ in nothing but their names.
  const char* level = R"(<d><main id="%s"><images><img name="tiles.png"/></images>
      <framelist><frame w="20" h="20"/></framelist></main></d>)";
  for (const char* name : {"level1", "level10", "level2"}) {
    char text[512];
    std::snprintf(text, sizeof text, level, name);
    PutXml(std::string("levels/") + name, text);
    ASSERT_NE(f.GetPrototype(str("levels/") + name), nullptr) << name;
  }
  // The match has to end at the whole name: "level1" is the beginning of "level10" as text, but
  // the key "level1.xml" is not the beginning of "level10.xml".
  EXPECT_TRUE(f.Purge("levels/level1"));
  EXPECT_FALSE(f.IsCached("::xml/levels/level1.xml"));
  EXPECT_TRUE(f.IsCached("::xml/levels/level10.xml"));
  EXPECT_TRUE(f.IsCached("::xml/levels/level2.xml"));
  EXPECT_FALSE(f.Purge("levels/level1"));  // nothing left under it
  // Both references give an empty key, which as a prefix would match the entire cache, so they
  // must be refused. The final count of 2 confirms that nothing went.
  EXPECT_FALSE(f.Purge(""));
  EXPECT_FALSE(f.Purge("?text"));
  EXPECT_EQ(f.CacheSize(), 2);
}

TEST_F(GVFactoryTest, PurgeNeverLeavesAPrototypeHoldingADeletedChild) {
  GVFactory& f = GVFactory::Instance();
  std::unique_ptr<GVObject> live = Make("group");
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(f.IsCached("::xml/group.xml"));
  ASSERT_TRUE(f.IsCached("::xml/flower.xml@petal"));
  // The exported flower goes, and with it the group that holds it and the flower's own
  // described children; nothing else.
  PutXml("other", R"(<d><main id="other"><images><img name="tiles.png"/></images>
      <framelist><frame w="20" h="20"/></framelist></main></d>)");
  // An unrelated prototype that must survive the purge.
  ASSERT_NE(f.GetPrototype("other"), nullptr);
  // Matching by prefix is not enough here: the key of dew starts with its parent petal,
  // "::xml/petal.xml@flower@dew", and group's key does not mention flower at all.
  EXPECT_TRUE(f.Purge("flower"));
  for (const char* key : {"::xml/flower.xml", "::xml/group.xml", "::xml/flower.xml@petal",
                          "::xml/flower.xml@stem", "::xml/petal.xml@flower@dew"})
    EXPECT_FALSE(f.IsCached(key)) << key;
  EXPECT_TRUE(f.IsCached("::xml/other.xml"));
  // Purging a child's own key drops its parent too.
  ASSERT_NE(f.GetPrototype("group"), nullptr);
  // The drop climbs through the holders: petal takes flower with it, and flower takes group.
  EXPECT_TRUE(f.Purge("flower@petal"));
  EXPECT_FALSE(f.IsCached("::xml/flower.xml"));
  EXPECT_FALSE(f.IsCached("::xml/group.xml"));
  // Live copies do not depend on the prototypes; new ones load again.
  EXPECT_EQ(live->ChildCount(), 3);
  // The third child is the exported flower; finding its petal shows that the copy's whole subtree
  // outlived the purge.
  EXPECT_EQ(live->ChildAt(2)->FindChild("petal")->GetId(), str("petal"));
  std::unique_ptr<GVObject> again = Make("group");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ChildCount(), 3);
}

TEST_F(GVFactoryTest, ChildrenOfMainsWithoutIdsDoNotMeet) {
  PutXml("a", R"(<d><main><images><img name="tiles.png"/></images>
      <objects><obj id="x" deltaX="1"><framelist><frame w="4" h="4"/></framelist></obj></objects></main></d>)");
  PutXml("b", R"(<d><main><images><img name="tiles.png"/></images>
      <objects><obj id="x" deltaX="2"><framelist><frame w="4" h="4"/></framelist></obj></objects></main></d>)");
  GVFactory& f = GVFactory::Instance();
  GVObject* a = f.GetPrototype("a");
  GVObject* b = f.GetPrototype("b");
  ASSERT_TRUE(a && b);
  // Both descriptions have a child x under a main without an id. If the two children shared a key,
  // b would receive a's x and its deltaX of 1 instead of 2.
  EXPECT_EQ(a->FindChild("x")->descData.deltaX, 1.0f);
  EXPECT_EQ(b->FindChild("x")->descData.deltaX, 2.0f);
  // The description's name with "#" in front stands in for the missing id and keeps the keys
  // apart.
  EXPECT_TRUE(f.IsCached("::xml/#a.xml@x"));
  EXPECT_TRUE(f.IsCached("::xml/#b.xml@x"));
}

TEST_F(GVFactoryTest, InstantiateKeepsOrderAndExportedMembership) {
  GVFactory& f = GVFactory::Instance();
  GVObject* proto = f.GetPrototype("group");
  ASSERT_NE(proto, nullptr);
  // A copy of the pointers, kept to compare with after the prototype's list has been shared.
  std::vector<GVObject*> before = proto->children->Items();
  // A copy shares the prototype's children; clearing it before Instantiate deletes none.
  std::unique_ptr<GVObject> shared(f.CopyPrototype(proto));
  ASSERT_NE(shared->children, nullptr);
  EXPECT_EQ(shared->children->Items(), before);
  // While this flag is false the list merely borrows the prototype's children, so clearing it may
  // forget them but not delete them.
  EXPECT_FALSE(shared->children->instantiated);
  shared->children->Clear();
  EXPECT_EQ(shared->ChildCount(), 0);
  shared.reset();
  // The copy has a list of its own over the same pointers, so emptying it leaves the prototype's
  // list as it was.
  ASSERT_EQ(proto->children->Items(), before);
  for (GVObject* c : before) EXPECT_FALSE(c->GetId().IsEmpty());  // still alive
  // Instantiated: live copies in the same order; the exported one is still the exported one.
  std::unique_ptr<GVObject> live = Make("group");
  ASSERT_EQ(live->ChildCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(live->ChildAt(i), before[static_cast<size_t>(i)]);
    EXPECT_EQ(live->ChildAt(i)->GetId(), before[static_cast<size_t>(i)]->GetId());
    EXPECT_EQ(live->ChildAt(i)->Parent(), live.get());
  }
  ASSERT_EQ(live->children->exported.size(), 1u);
  // The exported list has to point at the new copy's child, not at the prototype's object it was
  // copied from.
  EXPECT_EQ(live->children->exported[0], live->ChildAt(2));
  EXPECT_EQ(live->children->exported[0]->GetId(), str("flower"));
  // In direct mode the exported object is loaded for the copy alone and attached once.
  size_t listed = manager.DrawList().size();
  std::unique_ptr<GVObject> direct = Make("group", false);
  ASSERT_NE(direct, nullptr);
  ASSERT_EQ(direct->ChildCount(), 3);
  EXPECT_NE(direct->ChildAt(2), f.GetPrototype("flower"));
  EXPECT_EQ(direct->children->exported[0], direct->ChildAt(2));
  EXPECT_EQ(direct->ChildAt(2)->Parent(), direct.get());
  // The list held just the live group before, so an equal second group doubles it; attaching the
  // exported flower twice would give more.
  EXPECT_EQ(manager.DrawList().size(), listed * 2);
  direct.reset();
  live.reset();
  // The prototypes are still cached at this point, so an empty list also shows that they are not
  // in it.
  EXPECT_TRUE(manager.DrawList().empty());
}

TEST(GVParamsTest, OrderTextsAndNumbers) {
  TXmlNode doc;
  doc.LoadFromString(R"(<params zeta="1" alpha="two" mid="2.5"/>)");
  ASSERT_EQ(doc.ChildCount(), 1u);
  GVParams p;
  EXPECT_FALSE(p.Load(nullptr, nullptr));
  ASSERT_TRUE(p.Load(doc.Child(0), nullptr));
  EXPECT_EQ(p.GetCount(), 3);
  // Set returns the entry's position: changing an existing name keeps its place, while a new name
  // goes to the end, here 3.
  EXPECT_EQ(p.Set("zeta", "3"), 0);  // positions in attribute order
  EXPECT_EQ(p.Set("alpha", "two"), 1);
  EXPECT_EQ(p.Set("new", "x"), 3);
  // Values are kept as text and read as numbers on request; a missing name gives the caller's
  // default.
  EXPECT_EQ(p.GetInt("zeta", -1), 3);
  EXPECT_EQ(p.GetFloat("mid", 0), 2.5f);
  EXPECT_EQ(p.GetInt("none", -1), -1);
  EXPECT_EQ(p.GetText("none"), str(""));
  TXmlNode out("params");
  ASSERT_TRUE(p.Save(&out));
  ASSERT_EQ(out.AttributeCount(), 4u);
  const char* names[] = {"alpha", "mid", "new", "zeta"};  // written by name order
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out.Attribute(i)->name, str(names[i]));
  EXPECT_EQ(out.GetAttribute("zeta"), str("3"));
  GVParams copy;
  ASSERT_NE(p.CopyTo(&copy), nullptr);
  EXPECT_EQ(copy.GetText("mid"), str("2.5"));
  // Values of the other types as text.
  GVParamValue f;
  f.type = GVParamValue::kFloat;
  f.floatValue = 1.5f;
  EXPECT_EQ(f.AsText(), str("1.500000"));
  // AsText converts in place, so the value is of type text afterwards.
  EXPECT_EQ(f.type, GVParamValue::kText);
  GVParamValue i;
  i.type = GVParamValue::kInt;
  i.intValue = -12;
  EXPECT_EQ(i.AsText(), str("-12"));
}

}  // namespace
