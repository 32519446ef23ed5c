// Loading, copying, attaching, parenting and the effective data of visual objects.
#include "src/gv/gvobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/gv/gv_test_fixture.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvhittest.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvtextures.h"
#include "src/gv/statenames.h"

namespace {

class GVObjectTest : public GVTest {
 protected:
  std::unique_ptr<GVObject> Make(const char* reference) {
    return std::unique_ptr<GVObject>(GVFactory::Instance().CreateObject(reference));
  }
  static float Tx(GVObject* o) { return o->GetDrawSpec()->mMatrix.m[2][0]; }
  static float Ty(GVObject* o) { return o->GetDrawSpec()->mMatrix.m[2][1]; }
  // The order of the given objects in the manager's draw list.
  std::vector<GVObject*> Order(std::initializer_list<GVObject*> among) {
    std::vector<GVObject*> out;
    for (auto& entry : manager.DrawList())
      for (GVObject* o : among)
        if (entry.second == o) out.push_back(o);
    return out;
  }
};

TEST_F(GVObjectTest, LoadsTheFixtureDescription) {
  GVObject* p = GVFactory::Instance().GetPrototype("flower");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetId(), str("flower"));
  EXPECT_EQ(p->descData.deltaX, 100.0f);
  ASSERT_NE(p->GetTextures(), nullptr);
  EXPECT_EQ(p->GetTextures()->GetCount(), 1);
  ASSERT_NE(p->GetFrames(), nullptr);
  EXPECT_EQ(p->GetFrames()->GetCount(), 3);  // the 0 x 0 frame is dropped
  ASSERT_NE(p->states, nullptr);
  EXPECT_EQ(p->states->GetCount(), 2);  // "open" and the default; the one without "id" dropped
  EXPECT_GE(p->states->Find(DefaultStateKey()), 0);
  EXPECT_EQ(p->params.GetText("kind"), str("rose"));
  EXPECT_EQ(p->params.GetText("price"), str("12"));
  ASSERT_NE(p->hitTester, nullptr);
  EXPECT_EQ(p->hitTester->GetTypeName(), str("default"));
  EXPECT_EQ(p->stateIndex, -1);  // a prototype plays nothing
  EXPECT_EQ(p->Parent(), nullptr);
  ASSERT_EQ(p->ChildCount(), 4);
  const char* ids[] = {"petal", "bud", "leaf", "stem"};
  int links[] = {1, 2, 3, 0};
  for (int i = 0; i < 4; ++i) {
    GVObject* c = p->ChildAt(i);
    EXPECT_EQ(c->GetId(), str(ids[i]));
    EXPECT_EQ(c->link, links[i]);
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(c->GetTextures(), p->GetTextures());  // no "images": the parent's list
    EXPECT_EQ(c->hitTester->GetTypeName(), str("default"));  // inherited
  }
  EXPECT_EQ(p->FindChild("leaf"), p->ChildAt(2));
  EXPECT_EQ(p->FindChild("nothing"), nullptr);
  GVObject* dew = p->ChildAt(0)->FindChild("dew");
  ASSERT_NE(dew, nullptr);
  EXPECT_EQ(dew->GetTextures(), p->GetTextures());
}

TEST_F(GVObjectTest, RefusalsAndErrorsGiveNullWithALogLine) {
  GVFactory& f = GVFactory::Instance();
  struct Case {
    const char* reference;
    const char* log;
  } cases[] = {
      {"noframes", "object ::xml/noframes.xml has neither frames nor children"},
      {"nomain", "::xml/nomain.xml has no \"main\""},
      {"nosuch", "::xml/nosuch.xml not found"},
      {"flower@nothing", "no object \"nothing\""},
      {"group@#-1", "no object \"#-1\""},
      {"flower@bud", "object ::xml/flower.xml@bud has neither frames nor children"},  // no images alone
      {"flower?fancy", "no object creator \"fancy\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.GetPrototype(c.reference), nullptr) << c.reference;
    EXPECT_EQ(f.CreateObject(c.reference), nullptr) << c.reference;
    EXPECT_NE(LogText().find(c.log), std::string::npos) << c.reference << "\n" << LogText();
  }
  EXPECT_EQ(f.GetPrototype(""), nullptr);
  EXPECT_EQ(f.CacheSize(), 0);
  EXPECT_TRUE(manager.DrawList().empty());
}

TEST_F(GVObjectTest, ReferencesWithSegmentsAndChildrenOnlyObjects) {
  GVFactory& f = GVFactory::Instance();
  GVObject* group = f.GetPrototype("group");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetFrames(), nullptr);
  EXPECT_EQ(group->states, nullptr);  // no frames, no states
  // Two described children and the exported flower; the missing export is skipped.
  ASSERT_EQ(group->ChildCount(), 3);
  EXPECT_EQ(group->ChildAt(2), f.GetPrototype("flower"));
  ASSERT_EQ(group->children->exported.size(), 1u);
  EXPECT_NE(LogText().find("::xml/missing.xml not found"), std::string::npos);
  GVObject* right = f.GetPrototype("group@right");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->GetId(), str("right"));
  EXPECT_EQ(right->descData.flip, 1);
  GVObject* second = f.GetPrototype("group@#1");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetId(), str("right"));
  EXPECT_EQ(f.MakeCacheKey("group@right", nullptr), str("::xml/group.xml@right"));
  EXPECT_EQ(f.MakeCacheKey("flower", nullptr), str("::xml/flower.xml"));
}

TEST_F(GVObjectTest, ADescriptionThatExportsItselfIsRefusedNotLoadedForever) {
  PutXml("self", R"(<d><main id="self" export="self;other"><images><img name="tiles.png"/></images>
      <framelist><frame w="4" h="4"/></framelist></main></d>)");
  PutXml("other", R"(<d><main id="other" export="self"/></d>)");
  GVObject* p = GVFactory::Instance().GetPrototype("self");
  ASSERT_NE(p, nullptr);  // its frames still make it an object
  EXPECT_EQ(p->ChildCount(), 0);
  EXPECT_NE(LogText().find("::xml/self.xml refers to itself while loading"), std::string::npos);
  // "other" failed while "self" was loading (its one export came back round); now it loads.
  GVObject* other = GVFactory::Instance().GetPrototype("other");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->ChildAt(0), p);
}

TEST_F(GVObjectTest, AnElementWithTexturesButNoFramelistLoadsOnlyWithChildren) {
  PutXml("kids", R"(<d><main id="kids"><images><img name="tiles.png"/></images>
      <objects><obj id="k"><framelist><frame w="4" h="4"/></framelist></obj></objects></main></d>)");
  GVObject* p = GVFactory::Instance().GetPrototype("kids");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->GetTextures(), nullptr);
  EXPECT_EQ(p->GetFrames(), nullptr);
  EXPECT_EQ(p->states, nullptr);
  ASSERT_EQ(p->ChildCount(), 1);
  EXPECT_NE(p->ChildAt(0)->GetFrames(), nullptr);  // drawn from the parent's textures
}

TEST_F(GVObjectTest, CopiesShareFramesTexturesAndTheTester) {
  std::unique_ptr<GVObject> a = Make("flower"), b = Make("flower");
  ASSERT_TRUE(a && b);
  GVObject* p = GVFactory::Instance().GetPrototype("flower");
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->GetFrames(), p->GetFrames());
  EXPECT_EQ(b->GetTextures(), p->GetTextures());
  EXPECT_EQ(a->hitTester, p->hitTester);
  EXPECT_NE(a->states, p->states);
  EXPECT_EQ(a->states->GetCount(), p->states->GetCount());
  EXPECT_EQ(a->params.GetText("kind"), str("rose"));
  EXPECT_EQ(a->descData.deltaX, 100.0f);
  // The children are live copies now, the prototype's stay untouched.
  ASSERT_EQ(a->ChildCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(a->ChildAt(i), p->ChildAt(i));
    EXPECT_EQ(a->ChildAt(i)->Parent(), a.get());
    EXPECT_EQ(a->ChildAt(i)->GetFrames(), p->ChildAt(i)->GetFrames());
    EXPECT_EQ(a->ChildAt(i)->GetManager(0), &manager);
  }
  EXPECT_TRUE(a->children->instantiated);
  EXPECT_FALSE(p->children->instantiated);
  EXPECT_EQ(p->ChildAt(0)->Parent(), nullptr);
  EXPECT_EQ(a->GetCurrentStateKey(), DefaultStateKey());  // attached into "normal"
  EXPECT_EQ(a->GetManager(0), &manager);
  EXPECT_EQ(a->GetManager(1), nullptr);
  EXPECT_EQ(manager.DrawList().size(), 12u);  // two flowers, four children and a dew each
  // A copy of a copy takes its current state.
  a->SetOwnState(GVStateKey(str("open")), true, 0, false);
  std::unique_ptr<GVObject> c(GVFactory::Instance().CopyPrototype(a.get()));
  EXPECT_EQ(c->GetCurrentStateKey(), GVStateKey(str("open")).Get());
  c.reset();
  // Deleting the copies takes their children out of the manager; the prototype stays whole.
  a.reset();
  b.reset();
  EXPECT_TRUE(manager.DrawList().empty());
  EXPECT_EQ(p->ChildCount(), 4);
  EXPECT_EQ(p->ChildAt(0)->ChildCount(), 1);
}

TEST_F(GVObjectTest, APrototypesCopyFallsBackToAny) {
  PutXml("anystate", R"(<d><main id="x"><images><img name="tiles.png"/></images>
      <framelist><frame w="4" h="4"/><frame x="4" w="4" h="4"/></framelist>
      <states><state id="any" alpha="0.5"/></states></main></d>)");
  GVFactory& f = GVFactory::Instance();
  std::unique_ptr<GVObject> withAny(f.CopyPrototype(f.GetPrototype("anystate")));
  EXPECT_EQ(withAny->GetCurrentStateKey(), FallbackStateKey());
  std::unique_ptr<GVObject> withoutAny(f.CopyPrototype(f.GetPrototype("flower")));
  EXPECT_EQ(withoutAny->stateIndex, -1);
  EXPECT_EQ(withoutAny->GetCurrentFrame(), nullptr);
  // Attached without entering "normal" it keeps that and draws nothing.
  ASSERT_TRUE(withoutAny->Attach(&manager, nullptr, false));
  withoutAny->Draw(GVRect(0, 0, 800, 600));
  EXPECT_TRUE(front.draws.empty());
  // A missing state name falls back to "any", or changes nothing.
  EXPECT_EQ(withAny->SetOwnState(GVStateKey(str("nosuch")), true, 0, false), 0);
  EXPECT_EQ(withAny->GetCurrentStateKey(), FallbackStateKey());
  EXPECT_EQ(withAny->SetOwnState(DefaultStateKey(), true, 0, false), 200);  // 2 frames x 100 ms
}

TEST_F(GVObjectTest, LinkStages) {
  std::unique_ptr<GVObject> f = Make("flower");
  ASSERT_TRUE(f);
  manager.Update();
  GVObject *petal = f->FindChild("petal"), *bud = f->FindChild("bud"), *leaf = f->FindChild("leaf"),
           *stem = f->FindChild("stem"), *dew = petal->FindChild("dew");
  struct Expect {
    GVObject* o;
    float x, y;
  };
  auto check = [&](const char* when, std::initializer_list<Expect> list) {
    for (const Expect& e : list) {
      EXPECT_EQ(Tx(e.o), e.x) << when << " " << e.o->GetId().CStr();
      EXPECT_EQ(Ty(e.o), e.y) << when << " " << e.o->GetId().CStr();
    }
  };
  // Stage 1 follows only the run-time position, stage 2 also the description's, stage 3 also
  // the state's; link 0 never follows.
  check("loaded", {{f.get(), 100, 50}, {petal, 10, 0}, {bud, 120, 50}, {leaf, 100, 55}, {stem, 1, 0}, {dew, 13, 0}});
  for (GVObject* o : {f.get(), petal, bud, leaf, stem, dew}) EXPECT_FALSE(o->IsDirty()) << o->GetId().CStr();

  f->deltaX = 7;
  f->dirty = true;
  EXPECT_TRUE(petal->IsDirty());
  manager.Update();
  check("moved", {{f.get(), 107, 50}, {petal, 17, 0}, {bud, 127, 50}, {leaf, 107, 55}, {stem, 1, 0}, {dew, 20, 0}});

  f->SetOwnState(GVStateKey(str("open")), true, 0, false);
  manager.Update();
  check("open", {{f.get(), 107, 48}, {petal, 17, 0}, {bud, 127, 50}, {leaf, 107, 53}, {stem, 1, 0}});
  EXPECT_EQ(leaf->effective.alpha, 0.5f);
  EXPECT_EQ(bud->effective.alpha, 1.0f);
  EXPECT_EQ(f->effective.alpha, 0.5f);

  // A link-0 child updated while its parent is dirty still gets its own pass.
  stem->deltaX = 4;
  stem->dirty = true;
  f->deltaY = 1;
  f->dirty = true;
  stem->UpdateVisual();
  EXPECT_EQ(Tx(stem), 5.0f);  // its own 4 and the description's 1
  EXPECT_FALSE(stem->IsDirty());
  EXPECT_FALSE(f->IsDirty());

  // What a parent got from its own parent goes on down: hide the flower, every linked child hides.
  f->visible = false;
  f->dirty = true;
  manager.Update();
  EXPECT_FALSE(petal->effective.visible);
  EXPECT_FALSE(dew->effective.visible);
  EXPECT_TRUE(stem->effective.visible);
}

TEST_F(GVObjectTest, ADepthChangeResortsTheDrawList) {
  // Each brought to its depth at once, so that registration order decides.
  std::unique_ptr<GVObject> a = Make("group@left");
  ASSERT_TRUE(a);
  a->UpdateVisual();
  std::unique_ptr<GVObject> b = Make("group@left");
  ASSERT_TRUE(b);
  b->UpdateVisual();
  EXPECT_EQ(Order({a.get(), b.get()}), (std::vector<GVObject*>{a.get(), b.get()}));
  a->deltaZ = 5;
  a->dirty = true;
  manager.Update();
  EXPECT_EQ(a->effective.deltaZ, 6.0f);  // plus the description's 1
  EXPECT_EQ(Order({a.get(), b.get()}), (std::vector<GVObject*>{b.get(), a.get()}));
  a->deltaZ = 0;
  a->dirty = true;
  manager.Update();
  EXPECT_EQ(Order({a.get(), b.get()}), (std::vector<GVObject*>{b.get(), a.get()}));  // re-sorted later
  // An object in two managers is re-sorted in both.
  GVManager second;
  a->AddToManager(&second, false);
  b->AddToManager(&second, false);
  a->deltaZ = -3;
  a->dirty = true;
  a->UpdateVisual();
  EXPECT_EQ(second.DrawList().begin()->second, a.get());
  EXPECT_EQ(manager.DrawList().begin()->second, a.get());
  a->RemoveFromManager(&second, false);
  EXPECT_FALSE(second.Holds(a.get()));
  EXPECT_EQ(a->GetManager(1), nullptr);
}

TEST_F(GVObjectTest, ReparentingAndDestruction) {
  std::unique_ptr<GVObject> f = Make("flower");
  std::unique_ptr<GVObject> extra = Make("group@left");
  ASSERT_TRUE(f && extra);
  extra->SetParent(f.get());
  EXPECT_EQ(f->ChildCount(), 5);
  EXPECT_EQ(f->FindChild("left"), extra.get());
  extra->SetParent(nullptr);
  EXPECT_EQ(f->ChildCount(), 4);
  // Removing a child renumbers the index: later children are still found.
  GVObject* bud = f->FindChild("bud");
  delete bud;
  EXPECT_EQ(f->ChildCount(), 3);
  EXPECT_EQ(f->FindChild("leaf"), f->ChildAt(1));
  EXPECT_EQ(f->FindChild("stem"), f->ChildAt(2));
  EXPECT_EQ(f->FindChild("bud"), nullptr);
  // A manager that goes first leaves its objects without it.
  {
    GVManager temporary;
    extra->AddToManager(&temporary, true);
    EXPECT_EQ(extra->GetManager(1), &temporary);
  }
  EXPECT_EQ(extra->GetManager(1), nullptr);
  f.reset();
  EXPECT_EQ(manager.DrawList().size(), 1u);  // only extra remains
}

TEST_F(GVObjectTest, SaveWritesOnlyAttributesParamsIdExportAndLink) {
  std::unique_ptr<GVObject> g = Make("group");
  ASSERT_TRUE(g);
  TXmlNode doc;
  doc.LoadFromString(R"(<obj hit_test="alpha"><images/><framelist/><states/><effects/><params/></obj>)");
  TXmlNode* e = doc.Child(0);
  ASSERT_TRUE(g->Save(e));
  EXPECT_EQ(e->GetAttribute("id"), str("group"));
  EXPECT_EQ(e->GetAttribute("export"), str("flower"));
  EXPECT_EQ(e->GetAttribute("link"), str(""));
  EXPECT_EQ(e->GetAttribute("hit_test"), str("alpha"));  // not ours to write
  for (const char* gone : {"framelist", "states", "effects", "params"})
    EXPECT_EQ(e->FindChild(gone), nullptr) << gone;
  EXPECT_NE(e->FindChild("images"), nullptr);  // only the object that loaded a list touches it
  ASSERT_NE(e->FindChild("objects"), nullptr);
  EXPECT_EQ(e->FindChild("objects")->ChildCount(), 0u);

  std::unique_ptr<GVObject> f = Make("flower");
  f->FindChild("stem")->link = 0;
  TXmlNode out("obj");
  ASSERT_TRUE(f->Save(&out));
  EXPECT_EQ(out.GetAttribute("deltaX"), str("100"));
  EXPECT_FALSE(out.HasAttribute("export"));
  ASSERT_NE(out.FindChild("params"), nullptr);
  EXPECT_EQ(out.FindChild("params")->GetAttribute("kind"), str("rose"));
  TXmlNode loaded("obj");
  loaded.AddChild("images");
  ASSERT_TRUE(GVFactory::Instance().GetPrototype("flower")->Save(&loaded));
  EXPECT_EQ(loaded.FindChild("images"), nullptr);  // its own list, which writes nothing
  TXmlNode stem("obj");
  ASSERT_TRUE(f->FindChild("stem")->Save(&stem));
  EXPECT_EQ(stem.GetAttribute("link"), str("0"));
}

}  // namespace
