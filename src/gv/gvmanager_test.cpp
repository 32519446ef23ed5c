// The manager's draw order, its lists and its view; the viewport's clamping and scrolling.
#include "src/gv/gvmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "src/gv/gv_test_fixture.h"

namespace {

TEST(GVViewportTest, ScrollToVisitsTheFractionsOfTheDistance) {
  GVViewport v(800, 600, 0, 0);
  v.minX = -10000;
  v.minY = -10000;
  v.maxX = 10000;
  v.maxY = 10000;
  EXPECT_EQ(v.ScrollTo(TVec2(120, 0), 4, true), 4);
  std::vector<float> visited;
  for (int i = 0; i < 5; ++i) {
    v.UpdateScroll();
    visited.push_back(v.left);
  }
  EXPECT_EQ(visited, (std::vector<float>{30, 40, 60, 120, 120}));
  EXPECT_EQ(v.lastStepX, 0.0f);  // the scroll has ended
  EXPECT_EQ(v.right, 920.0f);
  // Zero steps jump in one.
  EXPECT_EQ(v.ScrollTo(TVec2(50, 70), 0, true), 1);
  v.UpdateScroll();
  EXPECT_EQ(v.left, 50.0f);
  EXPECT_EQ(v.top, 70.0f);
  EXPECT_EQ(v.lastStepX, -70.0f);
  EXPECT_EQ(v.lastStepY, 70.0f);
  EXPECT_EQ(v.stepsLeft, 0);
}

TEST(GVViewportTest, ANonSmoothScrollTruncatesTowardZero) {
  struct Case {
    float target;
    float expect;
  } cases[] = {{10.7f, 10}, {-10.7f, -10}, {0.4f, 0}};
  for (const Case& c : cases) {
    GVViewport v(800, 600, 0, 0);
    v.minX = v.minY = -1000;
    v.maxX = v.maxY = 2000;
    v.ScrollBy(TVec2(c.target, c.target), 1, false);
    v.UpdateScroll();
    EXPECT_EQ(v.left, c.expect) << c.target;
    EXPECT_EQ(v.top, c.expect) << c.target;
    EXPECT_FALSE(v.smooth);
  }
}

TEST(GVViewportTest, ClampingKeepsTheViewInsideTheWorld) {
  GVViewport v(800, 600, 0, 0);
  v.maxX = 2000;
  v.maxY = 1000;
  struct Case {
    float x, y;
    float left, top;
  } cases[] = {
      {-50, -50, 0, 0}, {100, 200, 100, 200}, {1500, 900, 1200, 400}, {1200, 400, 1200, 400},
  };
  for (const Case& c : cases) {
    TVec2 rb = v.ClampPosition(TVec2(c.x, c.y));
    EXPECT_EQ(v.left, c.left) << c.x;
    EXPECT_EQ(v.top, c.top) << c.y;
    EXPECT_EQ(rb.x, c.left + 800) << c.x;
    EXPECT_EQ(rb.y, c.top + 600) << c.y;
  }
  // A world narrower than the view puts the view's right edge on the world's.
  GVViewport narrow(800, 600, 0, 0);
  narrow.maxX = 500;
  narrow.maxY = 600;
  narrow.ClampPosition(TVec2(0, 0));
  EXPECT_EQ(narrow.left, -300.0f);
  EXPECT_EQ(narrow.right, 500.0f);
  // Scrolling is clamped too, and the step reports what really moved.
  narrow.ScrollBy(TVec2(100, 0), 1, true);
  narrow.UpdateScroll();
  EXPECT_EQ(narrow.left, -300.0f);
  EXPECT_EQ(narrow.lastStepX, 0.0f);
}

class GVManagerTest : public GVTest {
 protected:
  void SetUp() override {
    GVTest::SetUp();
    PutXml("tile", R"(<d><main id="tile" deltaZ="3"><images><img name="tiles.png"/></images>
        <framelist><frame w="20" h="20"/></framelist></main></d>)");
  }
  // The order of the given objects in a manager's draw list.
  static std::vector<GVObject*> Order(const GVManager& m, std::initializer_list<GVObject*> among) {
    std::vector<GVObject*> out;
    for (auto& entry : m.DrawList())
      for (GVObject* o : among)
        if (entry.second == o) out.push_back(o);
    return out;
  }
  static void SetDepth(GVObject* o, float z) {
    o->deltaZ = z;
    o->dirty = true;
  }
};

TEST_F(GVManagerTest, EqualDepthsDrawInRegistrationOrderWhateverTheUpdateOrder) {
  // Registered before their depths are known and updated in address order: attached from
  // the highest address down, the draw list must still follow the attaching.
  GVFactory& f = GVFactory::Instance();
  std::vector<std::unique_ptr<GVObject>> made;
  for (int i = 0; i < 8; ++i) made.emplace_back(f.CopyPrototype(f.GetPrototype("tile")));
  std::sort(made.begin(), made.end(), [](const auto& x, const auto& y) { return x.get() > y.get(); });
  for (auto& o : made) ASSERT_TRUE(o->Attach(&manager, nullptr, true));
  manager.Update();
  std::vector<GVObject*> order;
  for (auto& entry : manager.DrawList()) order.push_back(entry.second);
  ASSERT_EQ(order.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(order[i], made[i].get()) << i;
    EXPECT_EQ(made[i]->effective.deltaZ, 3.0f);
  }
  // Raising the first and lowering it back draws it after the second.
  GVObject *a = made[0].get(), *b = made[1].get();
  SetDepth(a, 5);
  manager.Update();
  EXPECT_EQ(Order(manager, {a, b}), (std::vector<GVObject*>{b, a}));
  SetDepth(a, 0);
  manager.Update();
  EXPECT_EQ(Order(manager, {a, b}), (std::vector<GVObject*>{b, a}));
  EXPECT_EQ(manager.DrawList().rbegin()->second, a);  // after every other object of depth 3
}

TEST_F(GVManagerTest, AnObjectInTwoManagersIsDrawnAndResortedInBoth) {
  std::unique_ptr<GVObject> a(GVFactory::Instance().CreateObject("tile"));
  std::unique_ptr<GVObject> b(GVFactory::Instance().CreateObject("tile"));
  manager.Update();
  GVManager second;
  b->AddToManager(&second, false);
  a->AddToManager(&second, false);
  EXPECT_EQ(Order(second, {a.get(), b.get()}), (std::vector<GVObject*>{b.get(), a.get()}));
  SetDepth(b.get(), 9);
  manager.Update();  // one update re-sorts the object in every manager it is in
  EXPECT_EQ(Order(manager, {a.get(), b.get()}), (std::vector<GVObject*>{a.get(), b.get()}));
  EXPECT_EQ(Order(second, {a.get(), b.get()}), (std::vector<GVObject*>{a.get(), b.get()}));
  front.Clear();
  second.Draw();
  manager.Draw();
  EXPECT_EQ(front.draws.size(), 4u);
  EXPECT_EQ(front.begins, 2);
  EXPECT_EQ(front.ends, 2);
  // Unregistering takes the very entry out; a manager that goes first leaves no trace.
  a->RemoveFromManager(&second, false);
  EXPECT_FALSE(second.Holds(a.get()));
  EXPECT_EQ(second.DrawList().size(), 1u);
  {
    GVManager third;
    a->AddToManager(&third, true);
    EXPECT_EQ(a->GetManager(1), &third);
  }
  EXPECT_EQ(a->GetManager(1), nullptr);
}

TEST_F(GVManagerTest, DrawGoesThroughTheViewport) {
  std::unique_ptr<GVObject> a(GVFactory::Instance().CreateObject("tile"));
  a->deltaX = 300;
  a->deltaY = 200;
  a->dirty = true;
  manager.Viewport().maxX = 2000;
  manager.Viewport().maxY = 2000;
  manager.Viewport().ClampPosition(TVec2(250, 150));
  manager.Draw();
  ASSERT_EQ(front.draws.size(), 1u);
  EXPECT_EQ(front.draws[0].spec.mMatrix.m[2][0], 50.0f);
  EXPECT_EQ(front.draws[0].spec.mMatrix.m[2][1], 50.0f);
  // Out of the view: culled.
  front.Clear();
  manager.Viewport().ClampPosition(TVec2(1000, 1000));
  manager.Draw();
  EXPECT_TRUE(front.draws.empty());
}

TEST_F(GVManagerTest, UpdateTouchesOnlyDirtyObjects) {
  std::unique_ptr<GVObject> a(GVFactory::Instance().CreateObject("tile"));
  std::unique_ptr<GVObject> b(GVFactory::Instance().CreateObject("tile"));
  manager.Update();
  EXPECT_FALSE(a->IsDirty());
  EXPECT_FALSE(b->IsDirty());
  a->alpha = 0.25f;
  a->dirty = true;
  b->effective.alpha = 0.75f;  // not dirty: left as it is
  manager.Update();
  EXPECT_EQ(a->effective.alpha, 0.25f);
  EXPECT_EQ(b->effective.alpha, 0.75f);
}

}  // namespace
