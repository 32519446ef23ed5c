// The effect registry, effect containers, the running lists and the four phases of an
// object, with a probe effect that logs what it is asked.
#include "src/gv/gveffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/files/xml.h"
#include "core/ui/modalwindow.h"
#include "src/gv/gv_effect_fixture.h"
#include "src/gv/gvgameeffects.h"
#include "src/gv/gvinterpolators.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvxml.h"
#include "src/gv/statenames.h"

namespace {

// Shared by the probes, in call order. SetUp empties it, and tests clear it again before the calls
// whose exact lines they compare.
std::vector<std::string> g_log;

// Logs "<id>:<call>"; "update"="0" vetoes the drawing, "stop"="0" refuses to stop.
class ProbeEffect : public GVEffect {
 public:
  str GetTypeName() const override { return "Probe"; }
  bool Load(TXmlNode* element, GVBase* owner) override {
    // The base goes first because it refuses a null element before an attribute is read from it.
    if (!GVEffect::Load(element, owner)) return false;
    updateAnswer = GetBoolAttr(element, "update", true);
    stopAnswer = GetBoolAttr(element, "stop", true);
    return true;
  }
  GVBase* CopyTo(GVBase* target) override {
    // The base copy answers null for a target that is no effect, and the cast keeps that null. A
    // target of another effect class gets the base fields but the answer is still null.
    auto* t = dynamic_cast<ProbeEffect*>(GVEffect::CopyTo(target));
    if (t) {
      t->updateAnswer = updateAnswer;
      t->stopAnswer = stopAnswer;
    }
    return t;
  }
  // Needed because the base Start answers false, which would keep the probe out of the lists. The
  // comma operator logs first, then yields the answer.
  bool Start() override { return Log("start"), true; }
  bool Stop() override { return Log("stop"), stopAnswer; }
  bool Tick(TAnimTask*) override { return Log("tick"), true; }
  bool Update(const TDrawSpec&) override { return Log("update"), updateAnswer; }
  void Draw(const TDrawSpec&) override { Log("draw"); }
  void OnFrameChanged(int previous) override { Log("frame" + std::to_string(previous)); }
  void Apply(GVData& data) override {
    Log("apply");
    // Makes the number of passes visible: from 1, one pass gives 0.5 and a second would give 0.25.
    data.alpha *= 0.5f;
  }
  // std::string must not be built from a null pointer, so a null id becomes an empty prefix and
  // the line reads ":start".
  void Log(const std::string& what) { g_log.push_back(std::string(id.CStr() ? id.CStr() : "") + ":" + what); }

  bool updateAnswer = true, stopAnswer = true;
};

// Gives the tests one object whose targets cover different bit sets: 15 is 1 + 2 + 4 + 8, 10 is
// draw and apply, 2 is draw alone and 1 is update alone.
class GVEffectsTest : public GVEffectTest {
 protected:
  void SetUp() override {
    GVEffectTest::SetUp();
    g_log.clear();
    // Must come before an object is made, since unregistered element names are skipped on loading.
    // The registry lives as long as the process, so repeating this for the next test just replaces
    // the entry.
    GVEffectRegistry::Instance().Register("Probe", [] { return new ProbeEffect(); });
    // Two frames; own effects "own" (all phases) and "veto"; the state "busy" brings "s1".
    PutXml("probe", R"(<d><main id="probe"><images><img name="beds.png"/></images>
      <framelist><frame w="32" h="32" centering="left"/><frame x="32" w="32" h="32" centering="left"/></framelist>
      <effects><Probe id="own" targets="15"/><Nonsense id="x"/><Probe id="veto" targets="1" update="0"/></effects>
      <states><state id="normal"/>
        <state id="busy"><Probe id="s1" targets="10"/><Probe id="stubborn" targets="2" stop="0"/></state></states>
      </main></d>)");
  }
  // The cast is unchecked, so i must name a probe. Index 0 is "own" and 1 is "veto", because the
  // skipped element between them takes no place.
  static ProbeEffect* Own(GVObject* o, int i) { return static_cast<ProbeEffect*>(o->effects->GetItem(i)); }
  // Compares whole lines, so "own:frame" would not count "own:frame0".
  static int Count(const std::string& line) {
    int n = 0;
    for (const std::string& l : g_log) n += l == line;
    return n;
  }
};

TEST_F(GVEffectsTest, RegistryNamesClassesAndKinds) {
  struct Row {
    const char* name;
    const char* className;
    GVEffectClassId id;
  } rows[] = {
      {"MovedRectHighlight", "GVMovedRectHighlight", GVMovedRectHighlight::ClassId()},
      {"ObjectHighlight", "GVObjectHighlight", GVObjectHighlight::ClassId()},
      {"ObjectBlur", "GVObjectBlur", GVObjectBlur::ClassId()},
      {"ObjectHighlightGlow", "GVObjectHighlightGlow", GVObjectHighlightGlow::ClassId()},
      {"WishPhantom", "GVObjectWishPhantom", GVObjectWishPhantom::ClassId()},
      {"ScaleInterpolator", "GVScaleInterpolator", GVScaleInterpolator::ClassId()},
      {"DeltaMoveInterpolator", "GVDeltaMoveInterpolator", GVDeltaMoveInterpolator::ClassId()},
      {"AlphaInterpolator", "GVAlphaInterpolator", GVAlphaInterpolator::ClassId()},
      {"RotateInterpolator", "GVRotateInterpolator", GVRotateInterpolator::ClassId()},
      {"SplineMoveInterpolator", "GVSplineMoveInterpolator", GVSplineMoveInterpolator::ClassId()},
  };
  for (const Row& r : rows) {
    // Create hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<GVEffect> e(GVEffectRegistry::Instance().Create(r.name));
    ASSERT_TRUE(e) << r.name;
    EXPECT_STREQ(e->GetClassName(), r.className);
    EXPECT_EQ(e->GetTypeName(), r.name);
    EXPECT_EQ(e->GetKind(), kGVKindEffect);
    EXPECT_TRUE(e->IsKindOf(r.id)) << r.name;
    EXPECT_TRUE(e->IsKindOf(GVEffect::ClassId())) << r.name;
    // Checks every pair both ways, so two classes sharing an id, or an IsKindOf that accepts too
    // much, would show up here.
    for (const Row& other : rows)
      if (other.id != r.id) {
        EXPECT_FALSE(e->IsKindOf(other.id)) << r.name << " is not " << other.name;
      }
  }
  EXPECT_EQ(GVEffectRegistry::Instance().Create("Sparkle"), nullptr);
  EXPECT_EQ(GVEffectRegistry::Instance().Create(""), nullptr);
  GVEffect plain;
  EXPECT_STREQ(plain.GetClassName(), "GVEffect");
  // A plain base effect can be built, but StartOne would turn it away.
  EXPECT_FALSE(plain.Start());
}

TEST_F(GVEffectsTest, ALaterRegistrationWins) {
  GVEffectRegistry& r = GVEffectRegistry::Instance();
  r.Register("ObjectHighlight", [] { return new ProbeEffect(); });
  std::unique_ptr<GVEffect> e(r.Create("ObjectHighlight"));
  EXPECT_TRUE(dynamic_cast<ProbeEffect*>(e.get()));
  // Puts the real creator back: the registry is shared with the other tests, and some of them
  // create this type by name.
  r.Register("ObjectHighlight", [] { return new GVObjectHighlight(); });
  e.reset(r.Create("ObjectHighlight"));
  EXPECT_STREQ(e->GetClassName(), "GVObjectHighlight");
}

TEST_F(GVEffectsTest, LoadingSkipsUnknownAndFailedElements) {
  TXmlNode doc;
  TXmlNode* fx = doc.AddChild("effects");
  fx->AddChild("Sparkle");
  fx->AddChild("ObjectHighlight")->SetAttribute("id", "hl");
  fx->AddChild("ScaleInterpolator");  // no keys: refused
  GVCustomEffects c;
  // One usable element out of three is enough for true; the other two leave no gap in the
  // container.
  EXPECT_TRUE(c.Load(fx, nullptr));
  ASSERT_EQ(c.GetCount(), 1);
  EXPECT_EQ(c.GetItem(0)->GetTypeName(), "ObjectHighlight");
  // Find takes the effect's id, not its type name, and answers the index.
  EXPECT_EQ(c.Find("hl"), 0);
  GVCustomEffects empty;
  TXmlNode* none = doc.AddChild("effects");
  none->AddChild("Sparkle");
  EXPECT_FALSE(empty.Load(none, nullptr));
  EXPECT_EQ(empty.GetCount(), 0);
  // The base's attributes.
  TXmlNode* e = doc.AddChild("Probe");
  // 6 is 2 + 4, the draw and frame bits. All three values differ from the defaults (1, true and no
  // id), so an attribute that was not read would be noticed.
  e->SetAttribute("targets", "6");
  e->SetAttribute("enable", "0");
  e->SetAttribute("id", "p");
  ProbeEffect p;
  ASSERT_TRUE(p.Load(e, nullptr));
  EXPECT_EQ(p.targets, 6);
  EXPECT_FALSE(p.enabled);
  EXPECT_EQ(p.id, "p");
  EXPECT_FALSE(p.Save(e));
  // Null is refused by the base before the probe reads its own attributes.
  EXPECT_FALSE(p.Load(nullptr, nullptr));
}

TEST_F(GVEffectsTest, CopiesHoldRegisteredEffectsOnly) {
  GVCustomEffects source;
  auto* hl = new GVObjectHighlight();
  // A field of the derived class: finding 4 in the copy shows that the derived CopyTo ran and not
  // just the base's.
  hl->alphaDivider = 4;
  hl->id = "hl";
  source.Add(hl);
  source.Add(new GVEffect());  // type "": never copied
  int owner = 0;
  // The address is used only as a value to compare; no GVBase lives there.
  source.owner = reinterpret_cast<GVBase*>(&owner);
  GVCustomEffects copy;
  ASSERT_TRUE(source.CopyTo(&copy));
  ASSERT_EQ(copy.GetCount(), 1);
  auto* c = dynamic_cast<GVObjectHighlight*>(copy.GetItem(0));
  ASSERT_TRUE(c);
  // The copy must be a separate object, since each container deletes its own items.
  EXPECT_NE(c, hl);
  EXPECT_EQ(c->alphaDivider, 4.0f);
  EXPECT_EQ(c->id, "hl");
  EXPECT_EQ(copy.owner, source.owner);
  // Reset before the containers are destroyed, so neither still holds a pointer that leads to no
  // GVBase.
  copy.owner = source.owner = nullptr;
}

TEST_F(GVEffectsTest, PhasesOfAnAttachedObject) {
  std::unique_ptr<GVObject> o = Make("probe");
  ASSERT_TRUE(o && o->effects);
  ASSERT_EQ(o->effects->GetCount(), 2);  // "Nonsense" skipped
  // Making the object has already bound its effects, which must happen before an effect can find a
  // task list for a timer.
  EXPECT_EQ(Own(o.get(), 0)->bound, o.get());
  // Nothing runs before it is started.
  g_log.clear();
  manager.Draw();
  EXPECT_TRUE(g_log.empty());
  // The picture is drawn without running effects: "veto" is loaded and bound, but an effect that
  // was not started has no say.
  EXPECT_EQ(front.draws.size(), 1u);

  o->effects->StartEffect(0);
  EXPECT_EQ(o->effects->GetActiveCount(), 1);
  // Targets 15 enter the effect once in each phase list, while the running list still counts it as
  // one.
  for (int bit : {1, 2, 4, 8}) EXPECT_EQ(o->effects->List(bit).size(), 1u) << bit;
  g_log.clear();
  front.Clear();
  // Requests the rebuild of the effective data, which is the moment Apply takes part in.
  o->dirty = true;
  manager.Draw();
  // Apply while rebuilding, update before the draw and draw after it.
  EXPECT_EQ(g_log, (std::vector<std::string>{"own:apply", "own:update", "own:draw"}));
  EXPECT_FLOAT_EQ(o->effective.alpha, 0.5f);
  ASSERT_EQ(front.draws.size(), 1u);
  // The halved alpha has to reach the specification given to the front, not just the object's own
  // data.
  EXPECT_FLOAT_EQ(front.draws[0].spec.mAlpha, 0.5f);
  g_log.clear();
  // Effects are told the frame that was left, so going from 0 to 1 logs 0.
  o->SetFrame(1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"own:frame0"}));
  g_log.clear();
  // The caller is only passed through to Tick, so null is fine for an effect that ignores it.
  o->effects->TickAll(nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"own:tick"}));
  // The valid indexes are 0 and 1, so these three calls name no effect. 2 would be valid if the
  // unregistered element had kept a place.
  o->effects->StartEffect(-1);
  o->effects->StartEffect(2);
  o->effects->StopEffect(7);
  EXPECT_EQ(o->effects->GetActiveCount(), 1);
}

TEST_F(GVEffectsTest, AnUpdateVetoHidesTheObjectAndSkipsItsDrawEffects) {
  std::unique_ptr<GVObject> o = Make("probe");
  ASSERT_TRUE(o && o->effects);
  // Starting order, not container order, decides the list order: the update list becomes {veto,
  // own}. Started the other way round, "own" would be asked before the veto.
  o->effects->StartEffect(1);  // the veto, first in the update list
  o->effects->StartEffect(0);
  g_log.clear();
  front.Clear();
  manager.Draw();
  EXPECT_TRUE(front.draws.empty());
  EXPECT_EQ(Count("veto:update"), 1);
  EXPECT_EQ(Count("own:update"), 0);  // the pass ends at the first false
  EXPECT_EQ(Count("own:draw"), 0);
  // "own" is still running, so the drawing that returns below is due to the veto leaving the
  // update list.
  o->effects->StopEffect(1);
  front.Clear();
  manager.Draw();
  EXPECT_EQ(front.draws.size(), 1u);
}

TEST_F(GVEffectsTest, StartingTwiceAndStoppingLeaveNoStrayEntries) {
  std::unique_ptr<GVObject> o = Make("probe");
  ASSERT_TRUE(o && o->effects);
  GVEffects* fx = o->effects;
  g_log.clear();
  fx->StartEffect(0);
  // running_ is already true, so StartOne returns before it asks Start or adds an entry.
  fx->StartEffect(0);
  EXPECT_EQ(Count("own:start"), 1);
  EXPECT_EQ(fx->GetActiveCount(), 1);
  EXPECT_EQ(fx->List(GVEffect::kDraw).size(), 1u);
  // Its targets change while it runs: stopping still takes it out of every list.
  Own(o.get(), 0)->targets = 0;
  fx->StopEffect(0);
  // 0 selects the running list; the other values are the four phases. Removal by the current
  // targets, now 0, would have left entries in the phase lists.
  for (int bit : {0, 1, 2, 4, 8}) EXPECT_TRUE(fx->List(bit).empty()) << bit;
  EXPECT_FALSE(Own(o.get(), 0)->IsRunning());
  // Stopping an idle effect asks nothing.
  g_log.clear();
  fx->StopEffect(0);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(GVEffectsTest, StateChangesMoveTheStateEffectsOnly) {
  std::unique_ptr<GVObject> o = Make("probe");
  ASSERT_TRUE(o && o->effects);
  GVEffects* fx = o->effects;
  fx->StartEffect(0);
  // The state change starts the state's effects in the object's own set, next to those started by
  // hand.
  o->SetOwnState(GVStateKey(str("busy")), true, 0, false);
  GVState* busy = o->GetCurrentState();
  ASSERT_TRUE(busy && busy->effects);
  ASSERT_EQ(busy->effects->GetCount(), 2);
  EXPECT_EQ(busy->effects->GetItem(0)->bound, o.get());
  // "own", "s1" and "stubborn".
  EXPECT_EQ(fx->GetActiveCount(), 3);
  EXPECT_EQ(fx->List(GVEffect::kApply).size(), 2u);  // "own" and "s1"
  // Only "own" has bit 1; the state's effects have targets 10 and 2.
  EXPECT_EQ(fx->List(GVEffect::kUpdate).size(), 1u);
  o->SetOwnState(DefaultStateKey(), true, 0, false);
  // "s1" left; "stubborn" refused to stop and stays in all its lists; "own" stays.
  ASSERT_EQ(fx->GetActiveCount(), 2);
  // Removal keeps the starting order: {own, s1, stubborn} becomes {own, stubborn}.
  EXPECT_EQ(fx->List(0)[0], fx->GetItem(0));
  EXPECT_EQ(fx->List(0)[1], busy->effects->GetItem(1));
  // "own" and "stubborn" both have the draw bit. Of the apply list's two effects, only "own" is
  // left.
  EXPECT_EQ(fx->List(GVEffect::kDraw).size(), 2u);
  EXPECT_EQ(fx->List(GVEffect::kApply).size(), 1u);
}

TEST_F(GVEffectsTest, ADeletedStateEffectLeavesTheLists) {
  std::unique_ptr<GVObject> o = Make("probe");
  ASSERT_TRUE(o);
  o->SetOwnState(GVStateKey(str("busy")), true, 0, false);
  GVEffects* fx = o->effects;
  // Puts the two state effects in the saved list as well, so their deletion has to clean both
  // places.
  fx->SaveActive();
  EXPECT_EQ(fx->GetActiveCount(), 2);
  GVState* busy = o->GetCurrentState();
  // Each effect's destructor calls Forget on the object's set, even for "stubborn": a refused stop
  // does not hold back destruction.
  delete busy->effects;
  // The state must not keep the pointer to the deleted container.
  busy->effects = nullptr;
  for (int bit : {0, 1, 2, 4, 8}) EXPECT_TRUE(fx->List(bit).empty()) << bit;
  EXPECT_TRUE(fx->Saved().empty());
  manager.Draw();  // nothing left to call
  fx->ResumeSaved();
  EXPECT_EQ(fx->GetActiveCount(), 0);
}

TEST_F(GVEffectsTest, SaveStopAllAndResume) {
  std::unique_ptr<GVObject> o = Make("probe");
  ASSERT_TRUE(o && o->effects);
  GVEffects* fx = o->effects;
  fx->StartEffect(1);
  o->SetOwnState(GVStateKey(str("busy")), true, 0, false);
  // Copied, because List refers to the live list, which the calls below change. It holds {veto,
  // s1, stubborn}.
  std::vector<GVEffect*> before = fx->List(0);
  ASSERT_EQ(before.size(), 3u);
  fx->SaveActive();
  fx->StopAll(fx);  // the object's own container: "veto" stops, the state's keep running
  EXPECT_EQ(fx->GetActiveCount(), 2);
  fx->StopAll(o->GetCurrentState()->effects);
  EXPECT_EQ(fx->GetActiveCount(), 1);  // "stubborn"
  g_log.clear();
  fx->ResumeSaved();
  // "stubborn" never stopped, so it is not asked to start again. The other two start in their
  // saved order.
  EXPECT_EQ(g_log, (std::vector<std::string>{"veto:start", "s1:start"}));
  std::vector<GVEffect*> after = fx->List(0);
  EXPECT_EQ(after.size(), before.size());
  // Membership is compared, not order: the list is now {stubborn, veto, s1}, since restarted
  // effects join at the end.
  for (GVEffect* e : before) EXPECT_NE(std::find(after.begin(), after.end(), e), after.end());
}

TEST_F(GVEffectsTest, CopiedObjectsGetTheirOwnEffects) {
  std::unique_ptr<GVObject> a = Make("probe"), b = Make("probe");
  ASSERT_TRUE(a && b && a->effects && b->effects);
  EXPECT_NE(a->effects->GetItem(0), b->effects->GetItem(0));
  EXPECT_EQ(b->effects->GetItem(0)->bound, b.get());
  // The owner is what GetParent answers, so it must be the new object and not one it shares data
  // with.
  EXPECT_EQ(b->effects->owner, b.get());
  a->effects->StartEffect(0);
  EXPECT_EQ(b->effects->GetActiveCount(), 0);
  // Another object's set does not take an effect that runs elsewhere.
  b->effects->StartOne(a->effects->GetItem(0));
  // The effect's link already names a's set, so StartOne refuses it before calling Start.
  EXPECT_EQ(b->effects->GetActiveCount(), 0);
  a.reset();  // its running effect goes with it
  // The refusal left no entry in b's lists, so drawing cannot reach the effect that went with a.
  manager.Draw();
}

TEST_F(GVEffectsTest, FrameTicksReachTheRunningEffects) {
  std::unique_ptr<GVObject> o = Make("probe");  // "normal" plays two frames at 100 ms
  ASSERT_TRUE(o && o->GetTimer());
  o->effects->StartEffect(0);
  g_log.clear();
  Run(100);
  // The frame moves on before the effects tick, so a Tick already sees the new frame.
  EXPECT_EQ(g_log, (std::vector<std::string>{"own:frame0", "own:tick"}));
  // A still picture gets a frame timer only while effects run on it.
  PutXml("still", R"(<d><main id="still"><images><img name="beds.png"/></images>
      <framelist><frame w="32" h="32"/></framelist>
      <states><state id="normal"/><state id="lit"><Probe id="lit"/></state></states></main></d>)");
  std::unique_ptr<GVObject> still = Make("still");
  ASSERT_TRUE(still);
  // One frame and no running effect leave nothing to time; entering "lit" starts an effect and
  // brings the timer.
  EXPECT_EQ(still->GetTimer(), nullptr);
  still->SetOwnState(GVStateKey(str("lit")), true, 0, false);
  ASSERT_NE(still->GetTimer(), nullptr);
  g_log.clear();
  Run(100);
  EXPECT_EQ(Count("lit:tick"), 1);
}

TEST_F(GVEffectsTest, EffectTimersRunOnTheModalWindow) {
  PutXml("glow", R"(<d><main id="glow"><images><img name="beds.png"/></images>
      <framelist><frame w="32" h="32"/></framelist><effects><ObjectHighlightGlow/></effects></main></d>)");
  auto* modal = new TModalWindow();
  auto* inner = new TWindow();
  modal->AddChild(inner);
  // Declared before the object, so it is destroyed after it and the object's manager outlives it.
  GVManager windowed;
  windowed.SetOwnerWindow(inner);
  // New objects join the factory's current manager. The fixture's manager is put back right after
  // the creation, so later objects do not land in this window.
  GVFactory::Instance().currentManager = &windowed;
  std::unique_ptr<GVObject> o(GVFactory::Instance().CreateObject("glow"));
  GVFactory::Instance().currentManager = &manager;
  ASSERT_TRUE(o && o->effects);
  auto* glow = static_cast<GVObjectHighlightGlow*>(o->effects->GetItem(0));
  o->effects->StartEffect(0);
  ASSERT_TRUE(glow->IsRunning() && glow->GetTimer());
  // The manager belongs to the inner window, so the timer's list is found through the modal window
  // around it, ahead of the host's frame list.
  EXPECT_TRUE(modal->GetTaskList()->Contains(glow->GetTimer()));
  EXPECT_FALSE(host.tasks.Contains(glow->GetTimer()));
  // Effect timers follow application time, so the clock is moved by hand before the window's tasks
  // run.
  GVEffectHost::now += 30;
  modal->RunTasks(0);
  EXPECT_FLOAT_EQ(glow->level, 0.11f);
  // The window goes first: the glow forgets its timer.
  delete modal;
  // The window's task list owned the timer, and the timer's destructor cleared the effect's
  // pointer.
  EXPECT_EQ(glow->GetTimer(), nullptr);
  // Destroys the effect after its timer: with the pointer cleared, its destructor has no freed
  // task to detach.
  o.reset();
}

}  // namespace
