/*
 * Builds containers from Lua tables and checks their registries, hit testing, cell placement, save
 * text and take-over. Children are often stack objects: a registry holds only links, and a child
 * declared after its container dies first and unlinks itself. Recorded calls land in a shared
 * list, which is cleared just before the step to be compared.
 */
#include "src/level/objectcontainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/level/plants_test_fixture.h"

using namespace planttest;

namespace {

// A child that records the calls the container makes and can leave it from inside them.
class Child : public GSimpleObject {
 public:
  // With detach set, the child drops its container link from inside a recorded call, while the
  // container is still looping over it.
  explicit Child(const char* name, bool detach = false) : leaves(detach) { mName = name; }
  void SetVisible(bool visible) override {
    Call(std::string("visible ") + mName.CStr() + (visible ? " on" : " off"));
    if (leaves) mContainerLink.Detach();
  }
  void Activate() override {
    Call(std::string("activate ") + mName.CStr());
    if (leaves) mContainerLink.Detach();
  }
  bool HitTest(int, int) const override { return hit; }
  void GiveVisual(float depth) {
    if (!mVisual) mVisual = NewVisual("child");
    mVisual->deltaZ = depth;
  }
  // The pointer must go back to null, or the next GiveVisual would write into the deleted visual.
  void DropVisual() {
    delete mVisual;
    mVisual = nullptr;
  }
  bool leaves;
  bool hit = false;
};

class ContainerTest : public PlantsTest {
 protected:
  // The text nil for saved becomes a null table, a container without a save. The Lua tables die on
  // return, while the container lives on.
  std::unique_ptr<GObjectContainer> Make(
      const std::string& type = "{}", const std::string& instance = "{ pos_x = 100, pos_y = 50 }",
      const std::string& saved = "nil") {
    auto c = std::make_unique<GObjectContainer>();
    std::unique_ptr<TLuaTable> typeTable = Lua(type);
    EXPECT_TRUE(c->Load("box", typeTable.get()));
    c->SetBaseType("box");
    std::unique_ptr<TLuaTable> inst = Lua(instance);
    std::unique_ptr<TLuaTable> save = saved == "nil" ? nullptr : Lua(saved);
    EXPECT_TRUE(c->Init("bed1", inst.get(), nullptr, save.get(), typeTable.get()));
    return c;
  }
};

// When b detaches during its visit, Erase moves the loop's cursor on to c and marks it as removed,
// so Find does not step again. Stepping twice would skip c; keeping the old iterator would use a
// freed list node.
TEST_F(ContainerTest, LoopsSurviveChildrenThatDetachThemselves) {
  auto box = Make();
  Child a("a"), b("b", true), c("c");
  for (Child* child : {&a, &b, &c}) box->AddChild(child);
  EXPECT_EQ(b.GetContainer(), box.get());
  Calls().clear();
  box->SetVisible(true);
  EXPECT_EQ(Calls(), std::vector<std::string>({"visible a on", "visible b on", "visible c on"}));
  EXPECT_EQ(box->Children().Size(), 2u);
  EXPECT_EQ(b.GetContainer(), nullptr);
  // The skip flag passes a child over once at activation.
  Child d("d", true);
  // As the last entry, d moves the cursor to the end of the list when it detaches, and the loop
  // must stop there.
  box->AddChild(&d);
  a.SetSkipActivation(true);
  Calls().clear();
  box->Activate();
  EXPECT_EQ(Calls(), std::vector<std::string>({"activate c", "activate d"}));
  Calls().clear();
  box->Activate();
  EXPECT_EQ(Calls(), std::vector<std::string>({"activate a", "activate c"}));
}

// Covers both orders of destruction: a dying child removes its entry from the registry, and a
// dying registry clears the child's target and container without deleting the child.
TEST_F(ContainerTest, DeletingEitherSideOnlyUnlinks) {
  auto box = Make();
  auto child = std::make_unique<Child>("a");
  box->AddChild(child.get());
  child.reset();
  EXPECT_TRUE(box->Children().Empty());
  Child kept("b");
  box->AddChild(&kept);
  box.reset();
  EXPECT_EQ(kept.GetContainer(), nullptr);
  EXPECT_EQ(kept.GetContainerLink().GetTarget(), nullptr);
}

TEST_F(ContainerTest, HitTestContentsTakesTheDeepestAndTheLaterOnATie) {
  auto box = Make();
  Child a("a"), b("b"), c("c"), d("d");
  for (Child* child : {&a, &b, &c, &d}) box->AddChild(child);
  EXPECT_EQ(box->HitTestContents(TVec2(1, 1)), nullptr);
  // c is hit but has no visual and so counts as depth 0, below the 5 of a and b; between those two
  // the later b wins.
  a.hit = b.hit = c.hit = true;
  a.GiveVisual(5);
  b.GiveVisual(5);
  d.GiveVisual(9);  // deepest, but not hit
  EXPECT_EQ(box->HitTestContents(TVec2(1, 1)), &b);
  // Without visuals every content counts as depth 0: the last hit wins.
  a.DropVisual();
  b.DropVisual();
  EXPECT_EQ(box->HitTestContents(TVec2(1, 1)), &c);
  // b at -1 now loses to the depth 0 of a and c, which have no visual; c is the later of them.
  b.GiveVisual(-1);
  EXPECT_EQ(box->HitTestContents(TVec2(1, 1)), &c);
  EXPECT_EQ(box->InnerHitTest(1, 1), &c);
}

// Away points are offsets from the container's position: 100 + 10 and 50 + 5 give (110, 55). Both
// axes must match, so a point off by 0.03 on one axis fails, and the container's own position is
// no away point.
TEST_F(ContainerTest, AwayPointsWithinOneHundredth) {
  auto box = Make("{ away_points = { {x = 10, y = 5} } }");
  struct Case {
    float x, y;
    bool away;
  } cases[] = {{110, 55, true},
               {110.005f, 54.995f, true},
               {110.03f, 55, false},
               {110, 55.03f, false},
               {100, 50, false}};
  for (const Case& c : cases)
    EXPECT_EQ(box->IsAwayPoint(TVec2(c.x, c.y)), c.away) << c.x << "," << c.y;
}

// The grid has three columns and two rows, so column 3 and row -1 are outside, while (2, 1) is the
// last cell.
TEST_F(ContainerTest, PlacesChildrenOnItsCells) {
  auto box = Make("{ log_grid = { {1, 1, 1}, {1, 1, 1} } }");
  Child a("a");
  // The cast picks one of two overloads; a bare nullptr would be ambiguous.
  EXPECT_FALSE(box->PlaceChild(static_cast<GSimpleObject*>(nullptr), 0, 0, false));
  EXPECT_FALSE(box->PlaceChild(&a, 3, 0, true));
  EXPECT_FALSE(box->PlaceChild(&a, 0, -1, true));
  ASSERT_TRUE(box->PlaceChild(&a, 2, 1, true));
  GNavCellPos cell = ScreenPointToCell(box->GetPosition());
  TVec2 expected = CellToScreen(cell.column + 2, cell.row + 1);
  EXPECT_EQ(a.GetPosition().x, expected.x);
  EXPECT_EQ(a.GetPosition().y, expected.y);
  EXPECT_EQ(a.GetCellIndex(0), 2);
  EXPECT_EQ(a.GetCellIndex(1), 1);
  EXPECT_TRUE(box->PlaceChild(&a, 7, 7, false));
}

// Both the point and its pot are children, yet only one childs entry is expected: it carries the
// point's name and the pot's base type.
TEST_F(ContainerTest, SaveTextHoldsChildsAndExpanders) {
  ASSERT_NE(StartLevel(), nullptr);
  auto box = Make();
  GSimpleObject point;
  point.SetName("point_1");
  auto pot = Plant("{}", "nil", "{ script_name = 'scripts/objects/plant.lua' }", "pot_1");
  pot->SetBaseType("pot");
  box->AddChild(&point);
  box->AddChild(pot.get());
  // Without a partner the pot writes nothing.
  str text;
  ASSERT_TRUE(box->SaveState(text));
  EXPECT_EQ(text, str("bed1={pos_x=100; pos_y=50;};"));
  pot->SetPartner(&point);
  point.SetPartner(pot.get());
  TestExpander bird;
  bird.SetName("expander_1");
  bird.SetBaseType("o'birdies");
  ASSERT_TRUE(box->AddExpander(&bird, 2));
  EXPECT_FALSE(box->AddExpander(&bird, 2));
  text = str();
  ASSERT_TRUE(box->SaveState(text));
  EXPECT_EQ(text,
            str("bed1={pos_x=100; pos_y=50;childs={point_1={dynamic=1;pos_x=-1000; pos_y=-1000;"
                "base_type=\"pot\";index=0;};};expanders={{type=\"o'birdies\",line=2};};};"));
  EXPECT_TRUE(box->RemoveExpander(&bird));
  EXPECT_FALSE(box->RemoveExpander(&bird));
  EXPECT_EQ(bird.GetContainer(), nullptr);
}

TEST_F(ContainerTest, SavedExpandersComeBackAtInit) {
  ASSERT_NE(StartLevel(), nullptr);
  auto box = Make("{}", "{ pos_x = 100, pos_y = 50 }",
                  "{ pos_x = 100, pos_y = 50, expanders = { {type = 'birdies', line = 2}, {type = "
                  "'', line = 1},"
                  " {type = 'nothing'}, {type = 'birdies', line = 0.7} } }");
  std::vector<GSimpleObject*> expanders = box->Expanders().Objects();
  ASSERT_EQ(expanders.size(), 2u);
  EXPECT_EQ(expanders[0]->GetLineNumber(), 2);
  EXPECT_EQ(expanders[1]->GetLineNumber(), 0);
  EXPECT_TRUE(box->HasExpanderOnLine("birdies", 2));
  EXPECT_FALSE(box->HasExpanderOnLine("birdies", 1));
  EXPECT_TRUE(box->HoldsExpander("birdies"));
  str text;
  ASSERT_TRUE(box->SaveState(text));
  EXPECT_EQ(text,
            str("bed1={pos_x=100; "
                "pos_y=50;expanders={{type=\"birdies\",line=2};{type=\"birdies\",line=0};};};"));
}

// The word worm reaches the queries through main_expected of the type, while HasExpanderOfType
// looks at the base type ladybird.
TEST_F(ContainerTest, ExpanderQueries) {
  auto box = Make();
  std::unique_ptr<TLuaTable> type = Lua("{ main_expected = 'worm' }");
  TestExpander a, b;
  a.Load("ladybird", type.get());
  b.Load("ladybird", type.get());
  a.SetName("a");
  b.SetName("b");
  a.SetBaseType("ladybird");
  b.SetBaseType("ladybird");
  // a comes first in the registry but is not free, so FindFreeExpander has to go on to b.
  a.free = false;
  box->AddExpander(&a, 0);
  box->AddExpander(&b, 1);
  EXPECT_EQ(box->FindExpanderOnLine("worm", 1), &b);
  EXPECT_EQ(box->FindExpanderOnLine("worm", 3), nullptr);
  EXPECT_EQ(box->FindFreeExpander("worm"), &b);
  EXPECT_TRUE(box->HasExpanderWithProduct("worm"));
  EXPECT_FALSE(box->HasExpanderWithProduct("raven"));
  EXPECT_TRUE(box->HasExpanderOfType("ladybird"));
  EXPECT_EQ(box->GetDefaultTankVolume(), 10);
}

// p1 exists in both containers, p2 only in the old one. The old p1 replaces the new p1 in the
// registry and takes its position, cell and line. p2 leaves the level, but its partner potB is
// kept as a child.
TEST_F(ContainerTest, TakeOverKeepsTheOldPoints) {
  ASSERT_NE(StartLevel(), nullptr);
  auto oldBox = Make();
  auto newBox = Make();
  auto* p1 = new GFlowerbedPoint();
  p1->SetName("p1");
  auto* p2 = new GFlowerbedPoint();
  p2->SetName("p2");
  auto* potA = new GSimpleObject();
  potA->SetName("pot_a");
  auto* potB = new GSimpleObject();
  potB->SetName("pot_b");
  for (GGameObject* o : std::vector<GGameObject*>{p1, p2, potA, potB})
    ASSERT_TRUE(level->RegisterObject(o));
  p1->SetPartner(potA);
  p2->SetPartner(potB);
  oldBox->AddChild(p1);
  oldBox->AddChild(p2);
  auto* n1 = new GFlowerbedPoint();
  n1->SetName("p1");
  n1->SetPosition(TVec2(300, 200));
  n1->SetChildPlacement(4, 5, 1);
  newBox->AddChild(n1);
  newBox->TakeOverFrom(oldBox.get());
  std::vector<GSimpleObject*> children = newBox->Children().Objects();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], p1);
  EXPECT_EQ(children[1], potB);
  EXPECT_EQ(p1->GetContainer(), newBox.get());
  EXPECT_EQ(p1->GetPosition().x, 300);
  EXPECT_EQ(p1->GetCellIndex(0), 4);
  EXPECT_EQ(p1->GetLineNumber(), 1);
  EXPECT_EQ(potA->GetCellIndex(1), 5);
  EXPECT_TRUE(oldBox->Children().Empty());
  GGameObject* found = nullptr;
  EXPECT_FALSE(level->FindObject("p2", &found));
  EXPECT_TRUE(level->FindObject("p1", &found));
  // The taken-over point is not activated again.
  Calls().clear();
  EXPECT_TRUE(p1->ConsumeSkipActivation());
  EXPECT_TRUE(potB->ConsumeSkipActivation());
}

// The flower is removed and the point stays as an empty place: its partner is cleared, and the
// active seed added by hand is given back.
TEST_F(ContainerTest, RemovesItsLifeCycleChildren) {
  ASSERT_NE(StartLevel(), nullptr);
  auto box = Make();
  auto* point = new GFlowerbedPoint();
  point->SetName("point_1");
  ASSERT_TRUE(level->RegisterObject(point));
  auto flowerType = std::string("{ script_name = 'scripts/objects/plant.lua', is_flower = true }");
  GLifeCycleObject* flower = Plant("{}", "nil", flowerType, "flower_1").release();
  ASSERT_TRUE(level->RegisterObject(flower));
  Data()->AddActiveSeed("rose");
  flower->SetPartner(point);
  point->SetPartner(flower);
  box->AddChild(point);
  box->AddChild(flower);
  EXPECT_EQ(box->RemoveAllPots(), 1);
  EXPECT_EQ(point->GetPartner(), nullptr);
  EXPECT_EQ(Data()->GetActiveSeedCount("rose"), 0);
  EXPECT_EQ(box->Children().Objects(), std::vector<GSimpleObject*>({point}));
  GGameObject* found = nullptr;
  EXPECT_FALSE(level->FindObject("flower_1", &found));
}

}  // namespace
