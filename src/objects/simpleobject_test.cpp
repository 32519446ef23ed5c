/*
 * Checks simple, accelerated and heap objects mainly by what they call: small subclasses and fakes
 * record states and calls, and the tests compare the records in order. Tests on the ObjectsTest
 * fixture mostly build their objects from Lua tables through Load, Clone and Init, while the
 * others create them directly. The call log is shared, so some tests clear it just before the
 * steps they measure.
 */
#include "src/objects/simpleobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/objects/objects_test_fixture.h"

using namespace objtest;

namespace {

// Records the simple states it is given.
class StateRecorder : public GSimpleObject {
 public:
  GGameObject* Clone() const override { return nullptr; }
  // Recorded instead of passed to the base, so the tests need no visual.
  int SetSimpleAnimState(const str& state) override {
    states.push_back(state.ToStdString());
    return 0;
  }
  std::vector<std::string> states;
};

// A simple object that accepts clicks.
class Clickable : public GSimpleObject {
 public:
  // Goes past GSimpleObject's constant false to the base's own answer, which lets the highlight
  // start.
  bool IsNotLocked(int kind) override { return GFieldObject::IsNotLocked(kind); }
};

// Logs the calls that change the control. The answer to a new name is set by known and does not
// depend on the name itself.
class TestAccelerator : public GAcceleratorControl {
 public:
  str GetTargetName() const override { return target; }
  bool SetTargetName(const str& name) override {
    target = name;
    Call("acc.Set " + name.ToStdString());
    return known;
  }
  void ClearTarget() override {
    target = str();
    Call("acc.Clear");
  }
  void Hide() override { Call("acc.Hide"); }
  str target;
  bool known = true;
};

// Keeps both ends of the link in step: adding points the listener at this container, and removing
// tells it that its target is gone.
class TestContainer : public GIContainerListener {
 public:
  void AddObjectListener(GIObjectListener* l) override {
    listeners.push_back(l);
    l->Rebind(this);
  }
  void RemoveObjectListener(GIObjectListener* l) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    l->OnTargetGone();
  }
  GGameObject* GetOwnerObject() const override { return nullptr; }
  std::vector<GIObjectListener*> listeners;
};

TEST(SimpleObjectTest, ShowNumberSetsUpToThreeDigits) {
  // The cases sit at the borders: 998 is the last number split into digits and 999 the first at
  // the cap. 100 needs its inner zeros, 42 leaves the third state as passed, and -5 must look like
  // 0.
  struct Case {
    int n;
    std::vector<std::string> states;
  } cases[] = {
      {1234, {"p1_9", "p2_9", "p3_9"}}, {999, {"p1_9", "p2_9", "p3_9"}}, {998, {"p1_9", "p2_9", "p3_8"}},
      {100, {"p1_1", "p2_0", "p3_0"}},  {42, {"p1_4", "p2_2", "t"}},     {7, {"p1_7", "s", "t"}},
      {0, {"p1_0", "s", "t"}},          {-5, {"p1_0", "s", "t"}},
  };
  for (const Case& c : cases) {
    StateRecorder o;
    o.ShowNumber(c.n, "p", "s", "t");
    EXPECT_EQ(o.states, c.states) << c.n;
  }
  // Hidden digits without names are left alone.
  StateRecorder o;
  o.ShowNumber(7, "p", "", "");
  EXPECT_EQ(o.states, (std::vector<std::string>{"p1_7"}));
}

TEST(SimpleObjectTest, BusyIndicatorStates) {
  StateRecorder o;
  // The first decrement leaves a count of 1, hence the third check_on. The next reaches 0 and
  // hides the tick, and the surplus one keeps the count at 0 but sets the hiding states again.
  o.IncBusy();
  o.IncBusy();
  o.DecBusy();
  o.DecBusy();
  o.DecBusy();
  EXPECT_EQ(o.GetBusyCount(), 0);
  EXPECT_EQ(o.states, (std::vector<std::string>{"check_on", "check_on", "check_on", "hide_number", "check_hide",
                                                "hide_number", "check_hide"}));
}

// A queued click shows the waiting mark on the busy tick until a walker takes it (the tick
// again) or the plan is dropped (hidden); a scene taking the object clears it as well.
TEST(SimpleObjectTest, AWaitingClickShowsItsMarkOnTheBusyTick) {
  StateRecorder o;
  o.IncBusy();
  o.SetClickWaiting(true);
  o.SetClickWaiting(true);  // no change, no new state
  o.SetClickWaiting(false);
  EXPECT_EQ(o.states, (std::vector<std::string>{"check_on", "check_wait", "check_on"}));

  o.states.clear();
  // The count is still 1 from the first part, so the mark can show. CancelPlan then clears the
  // wait and gives the count back together, which is why no check_on comes between the mark and
  // the hiding states.
  o.SetClickWaiting(true);
  o.CancelPlan();
  EXPECT_FALSE(o.IsClickWaiting());
  EXPECT_EQ(o.states, (std::vector<std::string>{"check_wait", "hide_number", "check_hide"}));

  o.states.clear();
  o.IncBusy();
  o.SetClickWaiting(true);
  // Disabling clears the wait but leaves the count at 1, so the plain tick returns instead of
  // being hidden.
  o.SetDisabled(true, str());
  EXPECT_FALSE(o.IsClickWaiting());
  EXPECT_EQ(o.states, (std::vector<std::string>{"check_on", "check_wait", "check_on"}));
}

TEST(SimpleObjectTest, ContainerLink) {
  GSimpleObject o;
  TestContainer container;
  o.GetContainerLink().Attach(&container);
  EXPECT_EQ(o.GetContainerLink().GetTarget(), &container);
  EXPECT_EQ(container.listeners.size(), 1u);
  EXPECT_EQ(o.GetContainerLink().GetOwner(), &o);
  // Detaching must clear both sides: the container's list and the link's own target.
  o.GetContainerLink().Detach();
  EXPECT_TRUE(container.listeners.empty());
  EXPECT_EQ(o.GetContainerLink().GetTarget(), nullptr);
  {
    GSimpleObject leaving;
    leaving.GetContainerLink().Attach(&container);
  }
  EXPECT_TRUE(container.listeners.empty());  // the destructor detached
  // Works without a container too; cell index 0 reads back x and index 1 reads back y.
  o.SetChildPlacement(3, 4, 2);
  EXPECT_EQ(o.GetLineNumber(), 2);
  EXPECT_EQ(o.GetCellIndex(0), 3);
  EXPECT_EQ(o.GetCellIndex(1), 4);
}

TEST_F(ObjectsTest, ApproachPoints) {
  auto heap = Prototype("heap");
  std::unique_ptr<GFieldObject> o(AsFieldObject(heap->Clone()));
  auto placed = Placed(1);
  o->Init("", placed.get(), nullptr, nullptr, nullptr);
  ASSERT_EQ(o->GetApproachPoints()->size(), 2u);  // the entry that is no table is skipped
  TVec2 out;
  o->GetApproachPoint(out, nullptr);
  // The first point of the type is (5, 6), and it is taken relative to where the instance was
  // placed.
  EXPECT_EQ(out, TVec2(o->GetPosition().x + 5, o->GetPosition().y + 6));
  // Without approach points: (0, 0), not the position.
  auto plain = Prototype("plain");
  std::unique_ptr<GFieldObject> p(AsFieldObject(plain->Clone()));
  p->Init("p", placed.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(p->GetApproachPoint(out, nullptr), TVec2(0, 0));
  EXPECT_EQ(p->GetRoute(), nullptr);
}

TEST_F(ObjectsTest, HighlightOnlyWhereClicksAreAccepted) {
  visuals.makeVisuals = true;
  auto shown = Type("shown");
  // A plain simple object accepts no clicks: no highlight.
  GSimpleObject plain;
  plain.Load("shown", shown.get());
  plain.Init("plain", nullptr, nullptr, nullptr, nullptr);
  Clickable c;
  c.Load("shown", shown.get());
  c.Init("c", nullptr, nullptr, nullptr, nullptr);
  // Cleared after Load and Init, so the log holds nothing but the effects of the pointer and the
  // lock.
  Calls().clear();
  plain.OnMouseEnter();
  // The highlighted flag is set even though no effect starts, so the flag alone does not prove
  // that the object is lit.
  EXPECT_TRUE(plain.IsHighlighted());
  c.OnMouseEnter();
  c.SetLocked(true);  // locking while highlighted leaves
  EXPECT_FALSE(c.IsHighlighted());
  c.OnMouseEnter();  // locked: no effect
  // One start and one stop in all: the plain object adds nothing, and neither does entering the
  // locked one.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"effect start main_view ObjectHighlight",
                                               "effect stop main_view ObjectHighlight"}));
}

TEST(AcceleratedObjectTest, AttachAndDetach) {
  TestAccelerator acc;
  gametest::Calls().clear();
  {
    GAcceleratedObject o;
    o.SetName("churn_1");
    // No control is a valid argument: the answer is true and nothing is logged.
    EXPECT_TRUE(o.AttachAccelerator(nullptr));
    // A refused name is reported as false, yet the object keeps the control and detaches it later.
    acc.known = false;
    EXPECT_FALSE(o.AttachAccelerator(&acc));
    EXPECT_EQ(o.GetAccelerator(), &acc);
    std::unique_ptr<GAcceleratedObject> copy(static_cast<GAcceleratedObject*>(o.Clone()));
    EXPECT_EQ(copy->GetAccelerator(), &acc);
    // The new name no longer matches the control's target, so neither the explicit detach nor the
    // copy's destructor may touch the control.
    copy->SetName("other");
    copy->DetachAccelerator();  // the control serves churn_1: left alone
    EXPECT_EQ(copy->GetAccelerator(), &acc);
    EXPECT_EQ(acc.target, "churn_1");
  }
  // The destructor detached the control it served.
  EXPECT_EQ(gametest::Calls(), (std::vector<std::string>{"acc.Set churn_1", "acc.Hide", "acc.Hide", "acc.Clear"}));
  EXPECT_EQ(acc.target, "");
}

TEST_F(ObjectsTest, AcceleratorClickIsAClick) {
  GAcceleratedObject o;
  o.SetName("a");
  // The argument plays no part: the click takes the same way to the planner as a direct one.
  o.OnAcceleratorClick(0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"planner.Click a direct"}));
}

TEST_F(ObjectsTest, HeapMainActionKind) {
  // Each row drops the list that won in the row before, which shows the precedence take, receive,
  // make. The last row lists another product only, so the kind is 0.
  struct Case {
    const char* scenes;
    int kind;
  } cases[] = {
      {"take_scenes={'milk'}, receive_scenes={'milk'}, make_scenes={'milk'}", kActionTake},
      {"receive_scenes={'milk'}, make_scenes={'milk'}", kActionReceive},
      {"make_scenes={'milk'}", kActionMake},
      {"take_scenes={'water'}", 0},
  };
  for (const Case& c : cases) {
    auto table = Lua(std::string("{class_name='GHeapActionObject', main_expected='milk', ") + c.scenes + "}");
    GHeapActionObject heap;
    ASSERT_TRUE(heap.Load("h", table.get()));
    EXPECT_EQ(heap.GetMainActionKind(), c.kind) << c.scenes;
  }
}

TEST_F(ObjectsTest, HeapOffersItsActionAgain) {
  visuals.makeVisuals = true;
  auto heap = Prototype<GHeapActionObject>("heap");
  ASSERT_TRUE(heap);
  EXPECT_EQ(heap->GetMainExpected(), "milk");
  EXPECT_EQ(heap->GetMainExpectedSubtype(), "proto_sub");
  // Init does not work out the action kind again, so the clone has to bring it along from the
  // prototype.
  std::unique_ptr<GHeapActionObject> o(static_cast<GHeapActionObject*>(heap->Clone()));
  EXPECT_EQ(o->GetMainActionKind(), kActionTake);
  EXPECT_EQ(o->GetMainExpectedSubtype(), "proto_sub");
  auto placed = Placed(1);
  o->Init("", placed.get(), nullptr, nullptr, nullptr);
  str product;
  EXPECT_TRUE(o->GetMainProduct(product));
  // The instance's subtype has replaced "proto_sub" from the type.
  EXPECT_EQ(product, "rose");
  o->Activate();
  GNameKind first;
  ASSERT_TRUE(o->GetActions().First(first));
  EXPECT_EQ(first.name, "milk");
  EXPECT_EQ(first.kind, kActionTake);
  // Stands for the action being used up; the end of the scene must bring it back exactly once.
  o->GetActions().Remove("milk", kActionTake);
  o->OnSceneEnd("take_milk");
  EXPECT_EQ(o->GetActions().Size(), 1u);
  // Pausing hides the busy tick and keeps the state; resuming shows it again.
  GVObject* tick = o->GetVisual()->FindChild("check_obj");
  o->PauseActivity();
  EXPECT_FALSE(tick->visible);
  o->ResumeActivity();
  EXPECT_TRUE(tick->visible);
  // Without an instance table the type's subtype stays.
  std::unique_ptr<GHeapActionObject> bare(static_cast<GHeapActionObject*>(heap->Clone()));
  bare->Init("bare", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(bare->GetMainExpectedSubtype(), "proto_sub");
}

}  // namespace
