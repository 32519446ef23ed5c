// The HUD bars on a level screen made by the window script: the queue accelerator's queues,
// icons and presses; the orders bar's items, hearts, pacifiers, autosell, order and
// visibility; the products bar's rows, sorting and seed-bag glow; the product popups' fades.
#include "src/hud/hudbars_test_fixture.h"

#include "src/gv/gvtextobject.h"
#include "src/hud/flyingscore.h"
#include "src/hud/seedinfopopup.h"
#include "src/level/seedsac.h"

namespace hudbars {
namespace {

using gametest::Calls;

// The level screen is made in SetUp, so each test starts with an accelerator whose queues are
// empty.
class AcceleratorTest : public HudBarsTest {
 protected:
  void SetUp() override {
    HudBarsTest::SetUp();
    MakeScreen();
  }
  GVImage* Icon(const char* name) { return In<GVImage>(accelerator, name); }
  // Registers the object before returning it, so that a lookup by name finds it and the level's
  // unload reaches it.
  Served* Place(const char* name) {
    auto* o = new Served(name);
    level->RegisterObject(o);
    return o;
  }
};

// The queues have a rank: water is queued first, yet the ringing phone takes the button. The
// drive-up queued behind it moves up when the call is removed, and water shows once no customer is
// left.
TEST_F(AcceleratorTest, CustomersShowTheirKindsIconsAndTheResourceIconTakesOverWhenTheLastGoes) {
  EXPECT_FALSE(accelerator->IsShown());
  Served* table = Place("table_1");
  Served* phone = Place("phone_1");
  GOrder& drive = MakeOrder(GOrder::kDriveUp, GOrder::kWaiting, {{"rose", 1, 1}}, "lady");
  GOrder& call = MakeOrder(GOrder::kPhone, GOrder::kCalling, {{"rose", 1, 1}}, "girl");
  accelerator->AddResource("water");
  accelerator->AddCustomer(phone, call.id, call.state, call.kind);
  EXPECT_TRUE(accelerator->IsShown());
  EXPECT_EQ(StateName(Icon("queueacc_phonecustomer_icon")), "clients_small_girl");
  EXPECT_EQ(StateName(Icon("incoming_call_phone_icon")), "taxophone");
  EXPECT_EQ(Glowing(Icon("incoming_call_phone_icon")), 1);  // the first glow only
  EXPECT_EQ(StateName(Icon("queueacc_customer_icon")), "normal");
  EXPECT_EQ(StateName(Icon("queuepnt_resource_icon")), "normal");
  // The front customer's object is bound.
  EXPECT_EQ(accelerator->GetTarget(), phone);
  EXPECT_EQ(phone->GetAccelerator(), accelerator);
  accelerator->AddCustomer(table, drive.id, drive.state, drive.kind);
  accelerator->RemoveOrder(call.id);
  // The link has two ends, the accelerator's target and the object's accelerator; when the target
  // changes, the old object has to lose its end too.
  EXPECT_EQ(phone->GetAccelerator(), nullptr);
  EXPECT_EQ(StateName(Icon("queueacc_customer_icon")), "clients_small_lady");
  EXPECT_EQ(Glowing(Icon("queueacc_customer_icon")), 1);
  EXPECT_EQ(StateName(Icon("queueacc_phonecustomer_icon")), "normal");
  EXPECT_EQ(Glowing(Icon("incoming_call_phone_icon")), 0);
  EXPECT_EQ(accelerator->GetTarget(), table);
  accelerator->RemoveOrder(drive.id);
  EXPECT_TRUE(accelerator->IsShown());
  EXPECT_EQ(StateName(Icon("queuepnt_resource_icon")), "resources_water");
  EXPECT_EQ(StateName(Icon("queueacc_customer_icon")), "normal");
  // Water was queued by name without a source object, so the button stays shown while it has
  // nothing to act on.
  EXPECT_EQ(accelerator->GetTarget(), nullptr);
}

// In the table, state 1 queues with both kinds, state 0 queues with kind 1 but not with kind 2,
// and state 2 queues with neither.
TEST_F(AcceleratorTest, OnlyRingingOrdersAndWaitingDriveUpsQueueAndAnOrderLeavesWithAllItsEntries) {
  Served* o = Place("table_1");
  struct Case {
    int state, kind;
    bool queued;
  } cases[] = {{1, 2, true}, {1, 1, true}, {0, 1, true}, {0, 2, false}, {2, 1, false}, {2, 2, false}};
  for (const Case& c : cases) {
    // Emptied for each row, so the count can only be 0 or 1 and does not depend on the rows
    // before.
    accelerator->ClearQueues();
    accelerator->AddCustomer(o, 7, c.state, c.kind);
    EXPECT_EQ(accelerator->GetCustomerCount(), c.queued ? 1u : 0u) << c.state << "/" << c.kind;
  }
  accelerator->ClearQueues();
  // State 1 with kind 2 queued in the table above, so here it is the null object alone that keeps
  // the entry out.
  accelerator->AddCustomer(nullptr, 7, 1, 2);
  EXPECT_EQ(accelerator->GetCustomerCount(), 0u);
  accelerator->AddCustomer(o, 7, 1, 2);
  accelerator->AddCustomer(o, 8, 1, 2);
  accelerator->AddCustomer(o, 7, 1, 2);
  // The queue holds ids 7, 8, 7. Removing 7 takes both of its entries and leaves one, not two;
  // removing 8 then empties the queue and hides the button.
  accelerator->RemoveOrder(7);
  EXPECT_EQ(accelerator->GetCustomerCount(), 1u);
  accelerator->RemoveOrder(8);
  EXPECT_EQ(accelerator->GetCustomerCount(), 0u);
  EXPECT_FALSE(accelerator->IsShown());
  // The orders' views give only the id: the state and kind come from the orders manager.
  GOrder& call = MakeOrder(GOrder::kPhone, GOrder::kCalling, {{"rose", 1, 1}});
  GOrder& taken = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}});
  // Goes through TWindow first, so the cast has to find the queue interface from a plain window
  // pointer, as a caller that knows nothing but the window would.
  GOrderQueueBase* queue = dynamic_cast<GOrderQueueBase*>(static_cast<TWindow*>(accelerator));
  ASSERT_NE(queue, nullptr);
  // One order is already accepted and id 999 belongs to no order, so both lookups end without an
  // entry.
  queue->AddCustomer(o, taken.id);
  queue->AddCustomer(o, 999);
  EXPECT_EQ(accelerator->GetCustomerCount(), 0u);
  queue->AddCustomer(o, call.id);
  EXPECT_EQ(accelerator->GetCustomerCount(), 1u);
  queue->RemoveOrder(call.id);
  EXPECT_EQ(accelerator->GetCustomerCount(), 0u);
}

// A cow warning ranks below customers: it owns the button while it is alone, and a ringing phone
// takes over the icon, the glow and the target without removing the warning from its queue.
TEST_F(AcceleratorTest, ACowWarningShowsTheHiddenButtonWithTheCowIconAndCustomersComeFirst) {
  Served* cow = Place("cow_1");
  Served* phone = Place("phone_1");
  EXPECT_FALSE(accelerator->IsShown());
  // A warning without a cow has nothing to bind, so it is dropped and the button stays hidden.
  accelerator->AddCowWarning(nullptr, "milk");
  EXPECT_EQ(accelerator->GetCowWarningCount(), 0u);
  accelerator->AddCowWarning(cow, "milk");
  EXPECT_TRUE(accelerator->IsShown());
  EXPECT_EQ(StateName(Icon("cow_warning_icon")), "phonepanel_milk");
  EXPECT_EQ(Glowing(Icon("cow_warning_icon")), 1);
  EXPECT_EQ(accelerator->GetTarget(), cow);
  // A press on the cow's warning acts on the cow.
  accelerator->OnDown(TVec2(0, 0));
  EXPECT_EQ(cow->clicks, 1);
  GOrder& call = MakeOrder(GOrder::kPhone, GOrder::kCalling, {{"rose", 1, 1}});
  accelerator->AddCustomer(phone, call.id, call.state, call.kind);
  EXPECT_EQ(StateName(Icon("cow_warning_icon")), "normal");
  EXPECT_EQ(Glowing(Icon("cow_warning_icon")), 0);
  EXPECT_EQ(accelerator->GetTarget(), phone);
  // Warnings are removed by product name, and the result tells whether one was queued: "eggs"
  // never was, "milk" still is although the phone covers it.
  EXPECT_FALSE(accelerator->RemoveCowWarning("eggs"));
  EXPECT_TRUE(accelerator->RemoveCowWarning("milk"));
  EXPECT_EQ(cow->GetAccelerator(), nullptr);
}

// A press has two outcomes. With a target it clicks that object; with no target and a resource in
// front it offers that resource by name through the upgrades manager.
TEST_F(AcceleratorTest, AResourceWithoutASourceLeavesNoTargetAndAPressOffersTheQuickBuy) {
  accelerator->AddResource("seeds");
  EXPECT_TRUE(accelerator->IsShown());
  EXPECT_EQ(StateName(Icon("queuepnt_resource_icon")), "resources_seeds");
  EXPECT_EQ(accelerator->GetTarget(), nullptr);
  EXPECT_EQ(accelerator->GetTargetName(), "");
  accelerator->OnDown(TVec2(0, 0));
  EXPECT_EQ(upgrades->offers, (std::vector<std::string>{"seeds"}));
  // A source of the resource is bound and pressed instead.
  Served* pump = Place("pump_1");
  // The sourceless seeds have to leave first, or they would remain queued ahead of the water
  // source that the next press is meant to reach.
  accelerator->RemoveResource("seeds");
  accelerator->AddResourceSource(pump, "water");
  EXPECT_EQ(accelerator->GetTarget(), pump);
  accelerator->OnDown(TVec2(0, 0));
  EXPECT_EQ(pump->clicks, 1);
  // Still the single offer from the first press: clicking the pump did not open a second quick
  // buy.
  EXPECT_EQ(upgrades->offers.size(), 1u);
  EXPECT_FALSE(accelerator->RemoveResource("seeds"));
}

// The queues hold pointers to level objects, so unloading the level has to empty all three of
// them. The phone sits in two queues at once, which shows that clearing one does not leave it
// behind in another.
TEST_F(AcceleratorTest, TheQueuesForgetTheLevelsObjectsWhenTheLevelGoes) {
  Served* phone = Place("phone_1");
  GOrder& call = MakeOrder(GOrder::kPhone, GOrder::kCalling, {{"rose", 1, 1}});
  accelerator->AddCustomer(phone, call.id, call.state, call.kind);
  accelerator->AddResource("water");
  accelerator->AddCowWarning(phone, "milk");
  GObjectFactory::Instance().GetGameData()->UnloadLevel();
  EXPECT_EQ(accelerator->GetCustomerCount() + accelerator->GetResourceCount() + accelerator->GetCowWarningCount(), 0u);
  EXPECT_EQ(accelerator->GetTarget(), nullptr);
  EXPECT_FALSE(accelerator->IsShown());
  accelerator->OnDown(TVec2(0, 0));  // nothing left to act on
  EXPECT_TRUE(upgrades->offers.empty());
}

// Restoring brings back the remembered visibility and does not look at the queues: the button
// shows again although ClearQueues has left nothing in them.
TEST_F(AcceleratorTest, TheButtonsVisibilityIsSavedAndRestored) {
  accelerator->AddResource("water");
  accelerator->SaveVisibility();
  accelerator->ClearQueues();
  EXPECT_FALSE(accelerator->IsShown());
  accelerator->RestoreVisibility();
  EXPECT_TRUE(accelerator->IsShown());
}

// The churn is placed before the script creates the window, so the name in the style can be
// resolved to an object already registered.
TEST_F(AcceleratorTest, ABaseAcceleratorActsOnTheObjectItsStyleNames) {
  Served* churn = Place("churn_1");
  Run("GResourceQueuedAccelerator{ name = 'named', xml_anim = 'ctlbutton', accelerator_for = 'churn_1' }()");
  auto* named = dynamic_cast<GResourceQueuedAccelerator*>(dialog->FindChild("named", -1));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetTarget(), churn);
  named->OnDown(TVec2(0, 0));
  EXPECT_EQ(churn->clicks, 1);
  // An unknown name reports false and also clears the old target, so the button does not go on
  // acting on the churn.
  EXPECT_FALSE(named->SetTargetName("nobody"));
  EXPECT_EQ(named->GetTarget(), nullptr);
}

// --- the orders bar

class OrdersBarTest : public HudBarsTest {
 protected:
  // The tutorial processor is installed after the screen is made. Both logs are then emptied, the
  // script's by reading it, so expectations do not include calls from building the screen.
  void SetUp() override {
    HudBarsTest::SetUp();
    MakeScreen();
    auto tutorial = std::make_unique<gametest::TestTutorial>();
    hub.SetTutorialProcessor(std::move(tutorial));
    Calls().clear();
    ScriptCalls();
  }
  // Gives null when the bar made no item for the order, which is how the tests recognise a refused
  // order.
  GOrdersBarItem* Add(GOrder& order) {
    ordersBar->AddOrder(order);
    return ordersBar->FindItem(order.id);
  }
  TVec2 Pos(GVBaseInterfaceControl* c) { return c->GetPosition(); }
  // A missing control or object gives -1, which matches none of the alphas expected here.
  float Alpha(GVBaseInterfaceControl* c) { return c && c->GetObject() ? c->GetObject()->alpha : -1; }
  // Counts over the whole log, so the result is a running total for the test and not the losses of
  // the last update.
  int HeartLosses() {
    int n = 0;
    for (const std::string& c : Calls()) n += c.find("heart_lost") != std::string::npos;
    return n;
  }
};

// An item's rect is its slot and its position is where it is drawn now. The first item gets slot
// 20,35 but starts at x 170, and the second slot lies one item height of 40 and a gap of 9 lower,
// at 84.
TEST_F(OrdersBarTest, ItemsComeFromTheItemScriptOneBelowTheOtherAndSlideIn) {
  GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 2, 2}});
  GOrder& b = MakeOrder(GOrder::kDriveUp, GOrder::kAccepted, {{"tulip", 1, 1}});
  GOrder& ringing = MakeOrder(GOrder::kPhone, GOrder::kCalling, {{"rose", 1, 1}});
  GOrdersBarItem* ia = Add(a);
  ASSERT_NE(ia, nullptr);
  EXPECT_EQ(ia->GetParent(), ordersBar);
  EXPECT_EQ(ia->GetName(), str::Format("orders_bar_item_%d", a.id));
  EXPECT_EQ(ia->GetHeight(), 40);
  EXPECT_EQ(ia->GetRect().left, 20);
  EXPECT_EQ(ia->GetRect().top, 35);
  EXPECT_FLOAT_EQ(Pos(ia).x, 170);
  GOrdersBarItem* ib = Add(b);
  ASSERT_NE(ib, nullptr);
  EXPECT_EQ(ib->GetRect().top, 35 + 40 + 9);
  EXPECT_EQ(ScriptCalls(), "ShowOrdersBar true|ShowOrdersBar true");
  // A second add and an order not accepted change nothing.
  ordersBar->AddOrder(a);
  // A ringing order is refused, and the repeated add of the first order finds its item, so the bar
  // still holds two.
  EXPECT_EQ(Add(ringing), nullptr);
  EXPECT_EQ(ordersBar->Items().size(), 2u);
  // Five ticks slide the new item from x 170 to 20.
  for (int i = 0; i < 5; ++i) ordersBar->OnTimer();
  EXPECT_FLOAT_EQ(Pos(ia).x, 20);
  EXPECT_FLOAT_EQ(Pos(ia).y, 35);
  EXPECT_FLOAT_EQ(Pos(ib).y, 84);
  // Accepting an order whose products are all missing books no ready money.
  EXPECT_EQ(stats->GetMoney(), 0);
  EXPECT_TRUE(fatal.empty());
}

// An order line is name, wanted units, missing units. Rose 3 - 1 = 2 and tulip 1 - 0 = 1 make 3
// ready units, worth 60 at 20 each, booked when the item is added.
TEST_F(OrdersBarTest, ReadyProductsOfANewItemAreBookedAsIncome) {
  GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 3, 1}, {"tulip", 1, 0}});
  Add(a);
  // 3 units are reserved already: 3 x 20.
  EXPECT_EQ(stats->GetMoney(), 60);
  EXPECT_EQ(stats->GetBonus(3), 60);
}

// An apostrophe ends a single-quoted Lua string and "]]" ends a long-bracket one, so a name pasted
// into either form would break the item script. Both names have to arrive unchanged in the
// controls' names.
TEST_F(OrdersBarTest, QuotesInNamesAreData) {
  GOrder& odd = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"it's", 1, 1}, {"a]]b", 1, 1}});
  GOrdersBarItem* item = Add(odd);
  ASSERT_NE(item, nullptr);
  EXPECT_NE(In(item, "product_val_it's"), nullptr);
  EXPECT_NE(In(item, "product_val_a]]b"), nullptr);
}

TEST_F(OrdersBarTest, AnItemScriptThatMakesNoItemAddsNoEntry) {
  Put("assets/scripts/order_item.lua", "GVImage{ name = 'something_else' }()");
  // The replaced script takes effect through a rebuilt asset index.
  BuildAssetIndex("assets", "");
  GOrder& b = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}});
  EXPECT_EQ(Add(b), nullptr);
  EXPECT_TRUE(ordersBar->Items().empty());
  // The window the script did make is not left on the dialog. Deletion is deferred, so the pending
  // windows are flushed before the test ends.
  EXPECT_EQ(dialog->FindChild("something_else", -1), nullptr);
  wm->DeletePendingWindows();
}

// Hearts are poise / 10 with the fraction cut, held between 0 and 10: 65 gives 6, 120 gives 10 and
// -5 gives 0. A loss plays the state of the old count (7 to 6 plays star_7_lost), a gain that of
// the new one (5 to 10 plays star_10_earn).
TEST_F(OrdersBarTest, HeartsCountWholeHeartsClampAndReportEveryOtherLoss) {
  GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}, {"tulip", 1, 1}});
  GOrdersBarItem* item = Add(a);
  GVImage* hearts = In<GVImage>(item, "order_hearts");
  struct Case {
    float poise;
    int hearts;
    const char* heartState;
    int losses;
  } cases[] = {
      {75, 7, "star_7", 0},        // the first update: no transition, no report
      {65, 6, "star_7_lost", 1},   // 6.5 hearts do not round up; 7 -> 6 reports
      {55, 5, "star_6_lost", 1},   // 6 -> 5 does not
      {120, 10, "star_10_earn", 1},  // clamped at 10
      {45, 4, "star_10_lost", 2},
      {40.1f, 4, "star_10_lost", 2},  // no change
      {-5, 0, "star_4_lost", 3},
  };
  // The rows run on one item in order, each starting from the hearts the row before left, so they
  // cannot be rearranged. The losses column is a running total: the drops that land on 6, 4 and 0
  // report, the drop to 5 does not.
  for (const Case& c : cases) {
    a.poise = c.poise;
    ordersBar->UpdateOrderItem(a);
    EXPECT_EQ(item->GetShownHearts(), c.hearts) << c.poise;
    EXPECT_EQ(StateName(hearts), c.heartState) << c.poise;
    EXPECT_EQ(HeartLosses(), c.losses) << c.poise;
  }
}

// Poise 80 gives the hidden highlight and 30 the critical one, while a full order at 90 shows the
// can-sell highlight. An order with two lines takes the "_small" variant of each state, one with
// three takes the plain name.
TEST_F(OrdersBarTest, TheItemsStateFollowsTheHeartsWithTheSmallSuffixBelowThreeLines) {
  for (int lines : {2, 3}) {
    std::vector<GOrderLine> products = {{"rose", 1, 1}, {"tulip", 1, 1}, {"iris", 1, 1}};
    // Cuts the list to the first two or three products, so the two orders differ in nothing but
    // their number of lines.
    products.resize(lines);
    GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kAccepted, products);
    GOrdersBarItem* item = Add(a);
    std::string suffix = lines < 3 ? "_small" : "";
    a.poise = 80;
    ordersBar->UpdateOrderItem(a);
    EXPECT_EQ(StateName(item), "highlight_hide" + suffix);
    a.poise = 30;
    ordersBar->UpdateOrderItem(a);
    EXPECT_EQ(StateName(item), "highlight_critical" + suffix);
    a.poise = 90;
    a.isFull = true;
    a.canSell = 1;
    ordersBar->UpdateOrderItem(a);
    // Full: the ready blink once, which also sets the item's state.
    EXPECT_EQ(StateName(item), "highlight_can_sell" + suffix);
    EXPECT_EQ(StateName(In(item, "sell_order_btn")), "sell_btn_blink");
  }
  std::vector<std::string> expected = {"tutorial.Action - phone_blink_sell", "tutorial.Action - order_blink_sell"};
  // Each of the two orders becomes full once and logs one phone blink, which makes 2; a blink
  // repeated by further updates would raise the count.
  int blinks = 0;
  for (const std::string& c : Calls()) blinks += c == expected[0];
  EXPECT_EQ(blinks, 2);
}

// Rose has 2 of 3 units missing, so it keeps its pot and gets no check mark. Tulip has none
// missing, so the check appears and its pot goes back to "normal".
TEST_F(OrdersBarTest, ProductLinesShowWhatIsMissing) {
  GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 3, 2}, {"tulip", 1, 0}});
  GOrdersBarItem* item = Add(a);
  ordersBar->UpdateOrderItem(a);
  EXPECT_EQ(StateName(In(item, "product_chk_rose")), "normal");
  EXPECT_EQ(StateName(In(item, "product_ico_pot_rose")), "pot_rose");
  EXPECT_EQ(StateName(In(item, "product_chk_tulip")), "check");
  EXPECT_EQ(StateName(In(item, "product_ico_pot_tulip")), "normal");
  // The card's pictures stay: a delivered product is still shown.
  EXPECT_EQ(StateName(In(item, "product_pic_rose")), "pot_rose");
  EXPECT_EQ(StateName(In(item, "product_pic_tulip")), "pot_tulip");
  // The sell button is enabled while something can be sold.
  EXPECT_FALSE(In<GVButton>(item, "sell_order_btn")->IsEnabled());
  a.canSell = 1;
  ordersBar->UpdateOrderItem(a);
  EXPECT_TRUE(In<GVButton>(item, "sell_order_btn")->IsEnabled());
}

// Order products use the level screen's second icon popup, so the first one has to stay hidden
// throughout. Leaving the image hides the popup, and so does the mouse leaving the whole bar while
// an image is still entered.
TEST_F(OrdersBarTest, AProductImageShowsTheSecondPopupWhileHovered) {
  GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}});
  GOrdersBarItem* item = Add(a);
  auto* image = In<GVOrderInfoImage>(item, "product_ico_pot_rose");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetProduct(), "rose");
  GVProductIconPopup* popup = screen->GetProductIconPopup2();
  image->OnEnter(TVec2(0, 0));
  EXPECT_EQ(popup->GetPhase(), GVPhased::kWaiting);
  EXPECT_EQ(popup->GetHint(), "popup_seedinfo_rose_header");
  image->OnLeave(TVec2(0, 0));
  EXPECT_EQ(popup->GetPhase(), GVPhased::kHidden);
  image->OnEnter(TVec2(0, 0));
  ordersBar->OnMouseLeave();
  EXPECT_EQ(popup->GetPhase(), GVPhased::kHidden);
  EXPECT_EQ(screen->GetProductIconPopup()->GetPhase(), GVPhased::kHidden);
}

// While the timer runs the alpha follows 0.25 + 0.5 x elapsed share: with 500 of 1000 left it is
// 0.5, with 100 left 0.7. The progress picture is the elapsed share times 8 with the fraction cut,
// so 100 left gives 7.2 and shows timer_7.
TEST_F(OrdersBarTest, ThePacifierTimerRaisesTheButtonsAlphaAndItsEndEnablesIt) {
  GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}});
  GOrdersBarItem* item = Add(a);
  auto* button = In<GVButton>(item, "order_pacifier_btn");
  GVImage* progress = In<GVImage>(item, "order_pacifier_progressbar");
  RecordingPhone phone;
  orders->RegisterPhone(&phone);
  // Goes through the script function, so the path from script to orders manager to registered
  // phone is covered as well as the button.
  Run(str::Format("CPP_OnOrderPacifier(%d, 1)", a.id).CStr());
  EXPECT_EQ(phone.calls, std::vector<int>{a.id});
  EXPECT_FALSE(button->IsEnabled());
  EXPECT_FLOAT_EQ(Alpha(button), 0.25f);
  a.callbackInterval = 1000;
  struct Case {
    float left, alpha;
    const char* timer;
  } cases[] = {{1000, 0.25f, "timer_0"}, {500, 0.5f, "timer_4"}, {100, 0.7f, "timer_7"}};
  for (const Case& c : cases) {
    a.coolDown = c.left;
    ordersBar->UpdateOrderItem(a);
    EXPECT_FLOAT_EQ(Alpha(button), c.alpha) << c.left;
    EXPECT_EQ(StateName(progress), c.timer) << c.left;
  }
  // A phone pacifier while the timer runs changes nothing.
  a.coolDown = 300;
  Run(str::Format("CPP_OnOrderPacifier(%d, 1)", a.id).CStr());
  EXPECT_EQ(phone.calls.size(), 1u);
  // Zero still counts as not finished: the button stays disabled until a negative cool-down
  // arrives, and only then does the alpha jump to 1.
  a.coolDown = 0;  // nothing either
  ordersBar->UpdateOrderItem(a);
  EXPECT_FALSE(button->IsEnabled());
  a.coolDown = -1;
  ordersBar->UpdateOrderItem(a);
  EXPECT_TRUE(button->IsEnabled());
  EXPECT_FLOAT_EQ(Alpha(button), 1.0f);
  EXPECT_EQ(StateName(progress), "normal");
  // The phone is a local object and the orders manager holds its address, so it has to be
  // unregistered before the test returns.
  orders->UnregisterPhone(&phone);
}

// The pacifier of kind 2 reaches the registered table, not a phone. The dropped one is checked up
// to the script call, and the sell-off one is used directly on the bar.
TEST_F(OrdersBarTest, DroppedPacifiersAndTheOtherKinds) {
  GOrder& drive = MakeOrder(GOrder::kDriveUp, GOrder::kAccepted, {{"rose", 1, 1}});
  GOrdersBarItem* item = Add(drive);
  RecordingTable table;
  orders->RegisterTable(&table);
  Run(str::Format("CPP_OnOrderPacifier(%d, 2)", drive.id).CStr());
  EXPECT_EQ(table.served, std::vector<int>{drive.id});
  EXPECT_FALSE(In<GVButton>(item, "order_pacifier_btn")->IsEnabled());
  // A dropped phone pacifier asks the script function with its kind.
  auto* dragged = dynamic_cast<GOrdersBarPacifier*>(dialog->FindChild("phone_pacifier", -1));
  ASSERT_NE(dragged, nullptr);
  EXPECT_EQ(dragged->GetKind(), 1);
  // Replaces the real function with one that logs, so the drop shows exactly which arguments it
  // passes. It comes after the table check, which needs the real function.
  Run("function CPP_OnOrderPacifier(id, kind) Log('pacifier ' .. id .. ' ' .. kind) end");
  ScriptCalls();
  item->OnDropTarget(dragged, TVec2(0, 0));
  EXPECT_EQ(ScriptCalls(), str::Format("pacifier %d 1", drive.id).CStr());
  orders->UnregisterTable(&table);
  // The sell-off pacifier: shown by the level's flag, disabled once used.
  auto* sellOff = dynamic_cast<GOrdersBarPacifier*>(dialog->FindChild("sell_off_pacifier_btn", -1));
  EXPECT_TRUE(sellOff->GetObject()->visible);
  ordersBar->OnOrderPacifier(drive.id, kPacifierSellOff);
  EXPECT_FALSE(sellOff->IsEnabled());
}

// The phone order waits two ticks at full alpha, then fades through 1, 0.8, 0.6, 0.4 and 0.2 over
// five ticks and stays at 0.2. The drive-up order is just as full but neither fades nor sells
// itself.
TEST_F(OrdersBarTest, AFullPhoneOrderFadesOverFiveTicksAndSellsItselfOnce) {
  Run("gOrderAutosellDelay = 2");
  GOrder& phone = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 0}});
  GOrder& drive = MakeOrder(GOrder::kDriveUp, GOrder::kAccepted, {{"rose", 1, 0}});
  GOrdersBarItem* item = Add(phone);
  GOrdersBarItem* driveItem = Add(drive);
  phone.isFull = drive.isFull = true;
  std::vector<float> alphas;
  for (int tick = 0; tick < 12; ++tick) {
    ordersBar->OnTimer();
    alphas.push_back(Alpha(item));
  }
  // Comparing the vectors compares floats exactly, so the fade has to produce the same values as
  // these literals, not merely close ones.
  EXPECT_EQ(alphas, (std::vector<float>{1, 1, 1, 0.8f, 0.6f, 0.4f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(phone.state, GOrder::kSelling);
  EXPECT_FLOAT_EQ(Alpha(driveItem), 1);
  EXPECT_EQ(drive.state, GOrder::kAccepted);
  // Sold once: a second request in a later tick would have found the order selling.
  phone.state = GOrder::kAccepted;
  for (int tick = 0; tick < 5; ++tick) ordersBar->OnTimer();
  EXPECT_EQ(phone.state, GOrder::kAccepted);
}

// A move changes the orders' queue positions at once, but the bar reads them on its next tick. The
// display list and the slots change on that tick, and the items then slide to their new places.
TEST_F(OrdersBarTest, MovingAnOrderReordersTheItemsOnTheNextTick) {
  GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kCalling, {{"rose", 1, 1}});
  GOrder& b = MakeOrder(GOrder::kPhone, GOrder::kCalling, {{"rose", 1, 1}});
  // Accepted through the manager, which shows them on the bar it holds.
  orders->AcceptOrder(a.id);
  orders->AcceptOrder(b.id);
  GOrdersBarItem* ia = ordersBar->FindItem(a.id);
  GOrdersBarItem* ib = ordersBar->FindItem(b.id);
  ASSERT_TRUE(ia && ib);
  // Six ticks let both entry slides finish, so the positions checked later come from the move
  // alone.
  for (int i = 0; i < 6; ++i) ordersBar->OnTimer();
  EXPECT_EQ(ordersBar->DisplayList(), (std::vector<GOrdersBarItem*>{ia, ib}));
  Run(str::Format("CPP_MoveOrderDown(%d)", a.id).CStr());
  EXPECT_LT(b.queuePosition, a.queuePosition);
  ordersBar->OnTimer();
  EXPECT_EQ(ordersBar->DisplayList(), (std::vector<GOrdersBarItem*>{ib, ia}));
  EXPECT_EQ(ib->GetRect().top, 35);
  EXPECT_EQ(ia->GetRect().top, 84);
  // Together with the tick that reordered the bar these make five, the length of a slide, so both
  // items have reached their slots.
  for (int i = 0; i < 4; ++i) ordersBar->OnTimer();
  EXPECT_FLOAT_EQ(Pos(ia).y, 84);
  EXPECT_FLOAT_EQ(Pos(ib).y, 35);
  Run(str::Format("CPP_MoveOrderUp(%d)", a.id).CStr());
  ordersBar->OnTimer();
  EXPECT_EQ(ordersBar->DisplayList(), (std::vector<GOrdersBarItem*>{ia, ib}));
}

// The bar keeps a wanted visibility apart from the blocking, and the script call returns the wish
// as it was before the call. Blocking hides the bar without touching that wish.
TEST_F(OrdersBarTest, BlockingHidesTheBarAndKeepsTheWantedVisibility) {
  Run("r = tostring(CPP_SetOrdersBarVisible(false))");
  EXPECT_EQ(Global("r"), "false");
  EXPECT_FALSE(ordersBar->IsVisible());
  Run("r = tostring(CPP_SetOrdersBarVisible(true))");
  EXPECT_TRUE(ordersBar->IsVisible());
  screen->SetBarsBlocked(true);
  EXPECT_FALSE(ordersBar->IsVisible());
  Run("r = tostring(CPP_SetOrdersBarVisible(false))");
  EXPECT_EQ(Global("r"), "true");  // the old wish
  EXPECT_FALSE(ordersBar->IsVisible());
  // The hide requested during blocking did not replace the wish, so releasing the block shows the
  // bar again.
  screen->SetBarsBlocked(false);
  EXPECT_TRUE(ordersBar->IsVisible());
  screen->SetBarsBlocked(true);
  ordersBar->SetVisible(true);
  screen->SetBarsBlocked(false);
  EXPECT_TRUE(ordersBar->IsVisible());
}

// The display list is filled by a tick and emptied by a removal, and the next tick rebuilds it
// with the remaining item moved up to top 35.
TEST_F(OrdersBarTest, RemovingAnItemAndAllItems) {
  GOrder& a = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}});
  GOrder& b = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}});
  GOrdersBarItem* ia = Add(a);
  Add(b);
  ordersBar->OnTimer();
  ordersBar->RemoveOrderItem(a);
  EXPECT_EQ(ordersBar->FindItem(a.id), nullptr);
  EXPECT_TRUE(ordersBar->DisplayList().empty());
  // The removed item has left the bar but can still be read through this pointer, because windows
  // are deleted later, by DeletePendingWindows.
  EXPECT_EQ(ia->GetParent(), nullptr);
  ordersBar->RemoveOrderItem(a);  // no item: nothing
  ordersBar->OnTimer();
  EXPECT_EQ(ordersBar->FindItem(b.id)->GetRect().top, 35);
  // The items are taken out of the bar's list at once; their windows are looked for on the dialog
  // only after the pending deletion has run.
  ordersBar->RemoveAllItems();
  EXPECT_TRUE(ordersBar->Items().empty());
  wm->DeletePendingWindows();
  EXPECT_EQ(dialog->FindChild(str::Format("orders_bar_item_%d", b.id), -1), nullptr);
}

// The bar's texts fly from the level screen's pool.
class OrdersBarTextTest : public HudBarsTest {
 protected:
  // The window type has to be registered before MakeScreen, because the script text passed to it
  // calls GVFlyingScore by name. Three texts are made, more than the checks here have in flight
  // together.
  void SetUp() override {
    HudBarsTest::SetUp();
    ws->RegisterWindowType("GVFlyingScore", &GVFlyingScore::Create);
    MakeScreen(
        "GVFlyingScore{ name = 'flying_score_0', w = 80, h = 20, label = '#0', font = { 'arial', 14 } }, "
        "GVFlyingScore{ name = 'flying_score_1', w = 80, h = 20, label = '#0', font = { 'arial', 14 } }, "
        "GVFlyingScore{ name = 'flying_score_2', w = 80, h = 20, label = '#0', font = { 'arial', 14 } }");
  }
  // A missing text counts as not running, so the number tells how many of the three pooled texts
  // are in flight.
  int Running() {
    int n = 0;
    for (const char* name : {"flying_score_0", "flying_score_1", "flying_score_2"}) {
      auto* score = GVFlyingScore::From(dialog->FindChild(name, -1));
      n += score && score->IsRunning();
    }
    return n;
  }
};

// Stopping the scores between steps makes each count start from zero. The sale gives two texts
// because money and bonus are both set, while the lost order and the poise drop are counted
// without a stop between them, 1 and then 2.
TEST_F(OrdersBarTextTest, ReadyProductsASaleAndALostOrderShowTheirTexts) {
  GOrder& ready = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 2, 1}});
  ordersBar->AddOrder(ready);
  EXPECT_EQ(Running(), 1);  // the ready products' score
  screen->StopFlyingScores();
  ready.money = 50;
  ready.bonus = 10;
  ordersBar->RemoveOrderItem(ready);
  EXPECT_EQ(Running(), 2);  // the money and the bonus
  screen->StopFlyingScores();
  GOrder& lost = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}});
  ordersBar->AddOrder(lost);
  EXPECT_EQ(Running(), 0);  // nothing ready: no score
  ordersBar->ShowOrderLost(lost);
  EXPECT_EQ(Running(), 1);
  lost.sellOffValue = 5;
  ordersBar->ShowPoiseDrop(lost);
  EXPECT_EQ(Running(), 2);
  // Orders without an item show nothing.
  screen->StopFlyingScores();
  // This order's item went with the sale above, so neither call has a place to fly a text from.
  ordersBar->ShowOrderLost(ready);
  ordersBar->ShowPoiseDrop(ready);
  EXPECT_EQ(Running(), 0);
}

// Each money text of an order flies from its item on the screen with its sign and colour:
// gains rise, losses sink.
TEST_F(OrdersBarTextTest, EachMoneyTextOfAnOrderFliesFromItsItemWithItsSignAndColour) {
  struct Case {
    const char* change;
    std::function<void(GOrder&)> make;
    const char* colour;
    const char* sign;
    bool rises;
  };
  // Each row makes its change on a fresh order. In the tip row money and bonus are both 10, and
  // the text that flies has the tip's colour; in the sale row the bonus is 0 and the money's
  // colour is expected.
  const std::vector<Case> cases = {
      {"sale", [&](GOrder& o) { o.money = 50, o.bonus = 0, ordersBar->RemoveOrderItem(o); }, "44ff88", " +", true},
      {"tip", [&](GOrder& o) { o.money = 10, o.bonus = 10, ordersBar->RemoveOrderItem(o); }, "ffff00", " +", true},
      {"lost order", [&](GOrder& o) { ordersBar->ShowOrderLost(o); }, "FF0000FF", "-", false},
      {"sell-off fee", [&](GOrder& o) { o.sellOffValue = 5, ordersBar->ShowPoiseDrop(o); }, "ff4444", "", false},
  };
  for (const Case& c : cases) {
    GOrder& order = MakeOrder(GOrder::kPhone, GOrder::kAccepted, {{"rose", 1, 1}});
    ordersBar->AddOrder(order);
    GOrdersBarItem* item = ordersBar->FindItem(order.id);
    ASSERT_TRUE(item) << c.change;
    // Taken before the change, because the sale and tip rows remove the item and its place could
    // not be asked for afterwards.
    const TRect r = item->GetGlobalRect();
    // Stops whatever adding the order started, so the running text found below belongs to the
    // change.
    screen->StopFlyingScores();
    c.make(order);
    GVFlyingScore* flying = nullptr;
    for (const char* name : {"flying_score_0", "flying_score_1", "flying_score_2"}) {
      auto* score = GVFlyingScore::From(dialog->FindChild(name, -1));
      if (score && score->IsRunning() && !flying) flying = score;
    }
    ASSERT_TRUE(flying) << c.change << " flies nothing";
    const std::string text = flying->GetTextObject()->GetText().ToStdString();
    EXPECT_NE(text.find(c.colour), std::string::npos) << c.change << ": " << text;
    EXPECT_NE(text.find(c.sign), std::string::npos) << c.change << ": " << text;
    EXPECT_FALSE(flying->IsViewRelative()) << c.change << ": a HUD point must not follow the field";
    EXPECT_GE(flying->GetOrigin().x, r.left) << c.change;
    EXPECT_LE(flying->GetOrigin().x, r.right) << c.change;
    EXPECT_GE(flying->GetOrigin().y, r.top) << c.change;
    EXPECT_LE(flying->GetOrigin().y, r.bottom) << c.change;
    const GVKeyframePath& path = flying->GetPath();
    ASSERT_GE(path.size(), 2u) << c.change;
    // The path is ordered by key, so begin is the first frame and rbegin the last. Screen y grows
    // downwards, so a smaller deltaY at the end means the text rises.
    EXPECT_EQ(path.rbegin()->second.deltaY < path.begin()->second.deltaY, c.rises) << c.change;
    screen->StopFlyingScores();
    // The lost-order and fee rows leave their item on the bar; it is removed so that the next row
    // starts with an empty one.
    if (ordersBar->FindItem(order.id)) ordersBar->RemoveOrderItem(order);
  }
}

// --- the products bar

class ProductsBarTest : public HudBarsTest {
 protected:
  // The item's picture is described as 300 wide before the screen is made. That width sets the
  // distance between the bar's two columns.
  void SetUp() override {
    HudBarsTest::SetUp();
    PutXml("visuals/product_item", Described("product_item", {}, 300, 20));
    MakeScreen();
  }
  GProductsBarItem* Item(const char* name) { return productsBar->FindItem(name); }
  // A space follows each name, the last one too, so expected strings end with a space, as in "b c
  // a ".
  std::string Order() {
    std::string out;
    for (GProductsBarItem* i : productsBar->DisplayList()) out += i->GetProductName().ToStdString() + " ";
    return out;
  }
  // Reads the rect, which is the slot the item is heading for; GetPosition tells where it is
  // during the slide. The item has to exist, as the pointer is not checked.
  std::string Slot(const char* name) {
    const TRect& r = Item(name)->GetRect();
    return std::to_string(r.left) + "," + std::to_string(r.top);
  }
};

// The icon and the count are made with the item, outside the bar: they must draw over the
// item's card, not under it.
TEST_F(ProductsBarTest, AnItemsIconAndCountDrawOverItsCard) {
  productsBar->SetProducts({{"a", 2}});
  GProductsBarItem* a = Item("a");
  ASSERT_NE(a, nullptr);
  for (const char* part : {"product_icon", "product_text"}) {
    GVBaseInterfaceControl* control = GVBaseInterfaceControl::From(a->FindChild(part, -1));
    ASSERT_NE(control, nullptr) << part;
    EXPECT_GT(control->GetDepth(), a->GetDepth()) << part << " is drawn under the card";
  }
}

// New items start at x 800 and slide to their slot. The columns lie at 10 and 10 + 300 = 310 and
// the rows at 0 and 55, which makes four slots, so the fifth item goes to 0,0.
TEST_F(ProductsBarTest, ItemsEnterFromTheRightAndFillTwoRowsThenOverflowToTheCorner) {
  productsBar->SetProducts({{"a", 5}});
  GProductsBarItem* a = Item("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetWidth(), 300);
  EXPECT_EQ(a->GetCount(), 5);
  EXPECT_FLOAT_EQ(a->GetPosition().x, 800);
  EXPECT_EQ(Slot("a"), "10,0");
  productsBar->OnTimer();  // the relayout starts the slide again from where it is
  for (int i = 0; i < 4; ++i) productsBar->OnTimer();
  EXPECT_FLOAT_EQ(a->GetPosition().x, 10);
  productsBar->SetProducts({{"a", 5}, {"b", 4}, {"c", 3}, {"d", 2}, {"e", 1}});
  productsBar->OnTimer();
  EXPECT_EQ(Order(), "a b c d e ");
  EXPECT_EQ(Slot("a"), "10,0");
  EXPECT_EQ(Slot("b"), "310,0");
  EXPECT_EQ(Slot("c"), "10,55");
  EXPECT_EQ(Slot("d"), "310,55");
  EXPECT_EQ(Slot("e"), "0,0");
}

// The sort has to be stable: b and c both have 3 and keep their order ahead of a with 1. An
// unstable order could swap them on each tick and keep them sliding for ever.
TEST_F(ProductsBarTest, LargestCountsComeFirstAndEqualCountsStayWhereTheyAre) {
  productsBar->SetProducts({{"a", 1}, {"b", 3}, {"c", 3}});
  productsBar->OnTimer();
  EXPECT_EQ(Order(), "b c a ");
  for (int i = 0; i < 5; ++i) productsBar->OnTimer();
  EXPECT_FALSE(Item("b")->IsSliding());
  // Equal counts: nothing moves on later ticks.
  productsBar->OnTimer();
  EXPECT_FALSE(Item("b")->IsSliding());
  EXPECT_FALSE(Item("c")->IsSliding());
  // A count change re-sorts on the next tick.
  productsBar->SetProducts({{"a", 9}, {"b", 3}, {"c", 3}});
  productsBar->OnTimer();
  EXPECT_EQ(Order(), "a b c ");
  EXPECT_EQ(Slot("a"), "10,0");
  EXPECT_TRUE(Item("b")->IsSliding());
}

// SetProducts takes the complete list, not a change to it: a is removed by its amount of 0 and c
// because it is no longer named, while b stays with its 2.
TEST_F(ProductsBarTest, ZeroAmountsAndMissingProductsRemoveTheirItems) {
  productsBar->SetProducts({{"a", 1}, {"b", 2}, {"c", 3}});
  productsBar->SetProducts({{"a", 0}, {"b", 2}});
  EXPECT_EQ(Item("a"), nullptr);
  EXPECT_EQ(Item("c"), nullptr);
  EXPECT_EQ(Item("b")->GetCount(), 2);
  EXPECT_EQ(productsBar->Items().size(), 1u);
  // A quote in a product's name is data.
  productsBar->SetProducts({{"it's", 1}});
  EXPECT_NE(Item("it's"), nullptr);
}

TEST_F(ProductsBarTest, TheScriptShowsAndHidesTheBar) {
  Run("CPP_SetProductsBarVisible(false)");
  EXPECT_FALSE(productsBar->IsVisible());
  Run("CPP_SetProductsBarVisible(true)");
  EXPECT_TRUE(productsBar->IsVisible());
}

// The replaced script runs without error but creates no window, so the bar has to notice the
// missing item and keep no empty entry for the product.
TEST_F(ProductsBarTest, AnItemScriptThatMakesNoItemAddsNothing) {
  Put("assets/scripts/product_item.lua", "x = 1");
  BuildAssetIndex("assets", "");
  productsBar->SetProducts({{"x", 1}});
  EXPECT_EQ(Item("x"), nullptr);
  EXPECT_TRUE(productsBar->Items().empty());
}

// The glow and the link belong together: the item glows, targets the bag of the same seed and
// passes its own press on to it.
TEST_F(ProductsBarTest, TheGlowLinksTheSeedBagAndBlockingUnlinksIt) {
  auto* bag = new Served("sac_1", GTypeId::GSeedSac);
  bag->seed = "rose";
  level->RegisterObject(bag);
  productsBar->SetProducts({{"rose", 2}, {"tulip", 1}});
  GProductsBarItem* rose = Item("rose");
  GVImage* icon = In<GVImage>(rose, "product_icon");
  // Seed sacs ask the level screen, which asks the orders manager.
  screen->SetProductGlow("rose", true);
  EXPECT_EQ(Glowing(icon), 2);
  EXPECT_EQ(bag->GetAccelerator(), rose);
  EXPECT_EQ(rose->GetTarget(), bag);
  EXPECT_TRUE(rose->IsShown());
  rose->OnDown(TVec2(0, 0));
  EXPECT_EQ(bag->clicks, 1);
  // Blocking ends the glow and the link but remembers that the glow was wanted, so releasing the
  // block restores both without a second call.
  screen->SetBarsBlocked(true);
  EXPECT_EQ(Glowing(icon), 0);
  EXPECT_EQ(bag->GetAccelerator(), nullptr);
  screen->SetBarsBlocked(false);
  EXPECT_EQ(Glowing(icon), 2);
  EXPECT_EQ(bag->GetAccelerator(), rose);
  // The item goes: the bag lets go of it.
  productsBar->SetProducts({{"tulip", 1}});
  EXPECT_EQ(bag->GetAccelerator(), nullptr);
  // A product without an item on the bar is ignored.
  productsBar->SetProductGlow("nothing", true);
}

TEST_F(ProductsBarTest, HoveringAnItemShowsTheProductPopup) {
  productsBar->SetProducts({{"rose", 2}});
  GVProductIconPopup* popup = screen->GetProductIconPopup();
  ASSERT_NE(popup, nullptr);
  Item("rose")->OnEnter(TVec2(0, 0));
  EXPECT_EQ(popup->GetPhase(), GVPhased::kWaiting);
  EXPECT_EQ(popup->GetHint(), "popup_seedinfo_rose_header");
  EXPECT_EQ(StateName(In(popup, "product_info_popup_icon")), "rose");
  // No tick has run since the item was added, so it still stands at its entry x of 800 and the
  // popup opens 20 to the right of that.
  EXPECT_FLOAT_EQ(popup->GetPosition().x, 820);
  productsBar->OnLeave(TVec2(0, 0));
  EXPECT_EQ(popup->GetPhase(), GVPhased::kHidden);
}

// --- the product popups

class ProductPopupTest : public HudBarsTest {
 protected:
  // The header string is set before the screen is made. The popup waits 500 ms and fades for 400
  // ms, and the times in the tests below are counted from these two values.
  void SetUp() override {
    HudBarsTest::SetUp();
    core->strings["popup_seedinfo_rose_header"] = "#Rose";
    MakeScreen(
        "GVProductInfoPopup{ name = 'product_info_popup', xml_anim = 'visuals/popup', fade_time = 400, "
        "  wait_time = 500, show_time = 1000, "
        "  GVText{ name = 'product_info_popup_count', label = '', w = 40, h = 20, font = { 'arial', 12 } }, "
        "  GVText{ name = 'product_info_popup_info', label = '', w = 40, h = 20, font = { 'arial', 12 } }, "
        "  GVImage{ name = 'product_info_popup_icon', xml_anim = 'visuals/popup' } }");
    info = screen->GetProductInfoPopup();
    ASSERT_NE(info, nullptr);
  }
  // Takes an absolute time, sets the clock to it and runs one tick, so calls have to be made with
  // rising times.
  void At(unsigned t) {
    uitest::g_now = t;
    info->OnTimer();
  }
  float Alpha() { return info->GetObject()->alpha; }
  GVProductInfoPopup* info = nullptr;
};

// The hide comes at alpha 0.5 and fades from there at the speed of the fade-in: 0.5 x 400 = 200
// ms. So 100 ms later the alpha is 0.25 and after 200 ms it is 0.
TEST_F(ProductPopupTest, ThePanelWaitsFadesInAndAHideHalfWayFadesOutFromThere) {
  const unsigned t0 = uitest::g_now;
  info->Show();
  At(t0 + 499);
  EXPECT_EQ(info->GetPhase(), GVPhased::kWaiting);
  EXPECT_FALSE(info->GetObject()->visible);
  At(t0 + 500);
  EXPECT_EQ(info->GetPhase(), GVPhased::kShowing);
  At(t0 + 700);  // half-way through the 400 ms fade-in
  EXPECT_FLOAT_EQ(Alpha(), 0.5f);
  EXPECT_FLOAT_EQ(info->GetObject()->scaling, 0.5f);
  info->Hide();
  At(t0 + 800);
  EXPECT_FLOAT_EQ(Alpha(), 0.25f);
  At(t0 + 900);  // 200 ms after the hide
  EXPECT_FLOAT_EQ(Alpha(), 0);
  // At exactly 200 ms the alpha is 0, and the phase is checked one millisecond later. The object's
  // own visible flag is checked after one more tick.
  At(t0 + 901);
  EXPECT_EQ(info->GetPhase(), GVPhased::kHidden);
  At(t0 + 940);
  EXPECT_FALSE(info->GetObject()->visible);
  // A hide while waiting hides at once.
  info->Show();
  info->Hide();
  EXPECT_EQ(info->GetPhase(), GVPhased::kHidden);
}

// While the popup is fully shown a new product is refused, so its content does not change under
// the player's eyes. Once it is fading out the new product is accepted.
TEST_F(ProductPopupTest, TheProductIsIgnoredWhileFullyShownAndTheCountComesFromTheStock) {
  stock->stock["rose"] = 4;
  info->SetProduct("rose");
  EXPECT_EQ(info->GetProduct(), "rose");
  EXPECT_EQ(StateName(In(info, "product_info_popup_icon")), "rose");
  const unsigned t0 = uitest::g_now;
  info->Show();
  At(t0 + 500);
  // 500 ms after the fade-in began, longer than its 400, so this tick finds the fade complete and
  // the popup fully shown.
  At(t0 + 1000);
  EXPECT_EQ(info->GetPhase(), GVPhased::kShown);
  info->SetProduct("tulip");
  EXPECT_EQ(info->GetProduct(), "rose");
  info->Hide();
  info->SetProduct("tulip");  // fading: taken
  EXPECT_EQ(info->GetProduct(), "tulip");
  EXPECT_EQ(StateName(In(info, "product_info_popup_icon")), "tulip");
  // An empty name does not clear the popup; it keeps the last product.
  info->SetProduct("");
  EXPECT_EQ(info->GetProduct(), "tulip");
}

// Both popups have been asked to show but are still waiting, so the reset also has to cancel a
// popup that is not visible yet.
TEST_F(ProductPopupTest, TheLevelScreenHidesItsPopupsForALevelStart) {
  info->Show();
  screen->GetProductIconPopup()->Show();
  screen->ResetForLevelStart();
  EXPECT_EQ(info->GetPhase(), GVPhased::kHidden);
  EXPECT_EQ(screen->GetProductIconPopup()->GetPhase(), GVPhased::kHidden);
}

// The popup is reached through a global hook, so a seed sac needs no pointer to the level screen.
// The point it passes becomes the popup's left and top.
TEST_F(ProductPopupTest, TheSeedSacsShowTheirSeedInTheLevelScreensPopup) {
  GProductInfoHost* host = ProductInfoHost();
  ASSERT_NE(host, nullptr);
  host->ShowProductInfo("rose", TVec2(30, 40));
  EXPECT_EQ(info->GetProduct(), "rose");
  EXPECT_EQ(info->GetPhase(), GVPhased::kWaiting);
  EXPECT_EQ(info->GetRect().left, 30);
  EXPECT_EQ(info->GetRect().top, 40);
  host->HideProductInfo();
  EXPECT_EQ(info->GetPhase(), GVPhased::kHidden);
  // Another popup's release leaves this one installed; its own release empties the hook.
  ReleaseSeedInfoPopup(nullptr);
  EXPECT_EQ(ProductInfoHost(), host);
  ReleaseSeedInfoPopup(info);
  EXPECT_EQ(ProductInfoHost(), nullptr);
}

}  // namespace
}  // namespace hudbars

#include "src/game/gamemain.h"
#include "src/hud/hudtypes.h"

namespace hudbars {
namespace {

// The types have to be installed before the table is searched. Each expected creator is compared
// by address, so a name bound to another class's creator fails as well.
TEST(HudBarTypesTest, TheBarsAcceleratorsAndPopupsJoinTheGameTable) {
  ASSERT_TRUE(InstallHudWindowTypes());
  // Compares names by value, not by pointer, and returns a null creator for an unknown name, so a
  // missing entry fails its own expectation instead of crashing.
  auto creator = [](const char* name) {
    for (const GWindowTypeEntry& e : GameWindowTypes()) {
      if (str(e.name) == str(name)) return e.creator;
    }
    return TWindowCreator(nullptr);
  };
  EXPECT_EQ(creator("GOrdersBar"), &GOrdersBar::Create);
  EXPECT_EQ(creator("GOrdersBarItem"), &GOrdersBarItem::Create);
  EXPECT_EQ(creator("GOrdersBarPacifier"), &GOrdersBarPacifier::Create);
  EXPECT_EQ(creator("GVOrderInfoImage"), &GVOrderInfoImage::Create);
  EXPECT_EQ(creator("GProductsBar"), &GProductsBar::Create);
  EXPECT_EQ(creator("GProductsBarItem"), &GProductsBarItem::Create);
  EXPECT_EQ(creator("GOrderQueuedAccelerator"), &GOrderQueuedAccelerator::Create);
  EXPECT_EQ(creator("GResourceQueuedAccelerator"), &GResourceQueuedAccelerator::Create);
  EXPECT_EQ(creator("GSmartAccelerator"), &GSmartAccelerator::Create);
  EXPECT_EQ(creator("GVProductIconPopup"), &GVProductIconPopup::Create);
  EXPECT_EQ(creator("GVProductInfoPopup"), &GVProductInfoPopup::Create);
  // The kinds the bars and the level screen test looked-up children with.
  std::unique_ptr<TWindow> smart(GSmartAccelerator::Create());
  EXPECT_TRUE(smart->IsKindOf(GResourceQueuedAccelerator::GetClassId()));
  EXPECT_TRUE(smart->IsKindOf(GOrdersBarAccelerator::GetClassId()));
  EXPECT_TRUE(smart->IsKindOf(GVImage::GetClassId()));
  // The smart accelerator offers a queue and the products bar item does not, although both are
  // orders bar accelerators; code that looks for a queue has to ask for it separately from the
  // kind.
  EXPECT_NE(AsAcceleratorQueue(smart.get()), nullptr);
  std::unique_ptr<TWindow> item(GProductsBarItem::Create());
  EXPECT_TRUE(item->IsKindOf(GOrdersBarAccelerator::GetClassId()));
  EXPECT_EQ(AsAcceleratorQueue(item.get()), nullptr);
  std::unique_ptr<TWindow> icon(GVProductIconPopup::Create());
  EXPECT_TRUE(icon->IsKindOf(GVPopupHint::GetClassId()));
}

// The growth booster's indicator over the field, in a layer of its own on the level screen.
class BoosterIndicatorTest : public HudBarsTest {
 protected:
  // The script text ends with a comma because it is placed in front of other windows in the
  // screen's list.
  void SetUp() override {
    HudBarsTest::SetUp();
    MakeScreen("GVImage{ name = 'booster_indicator', xml_anim = 'visuals/icon' }, ");
    indicator = In<GVImage>(dialog, "booster_indicator");
    ASSERT_NE(indicator, nullptr);
  }
  // Each step may be missing, the object, its main view, the effects or the glow, and a missing
  // one counts as no glow.
  bool Glows() {
    GVObject* view = indicator->GetObject() ? indicator->GetObject()->FindChild("main_view") : nullptr;
    GVEffect* glow = view && view->effects ? view->effects->FindByType("ObjectHighlightGlow") : nullptr;
    return glow && glow->IsRunning();
  }
  GVImage* indicator = nullptr;
};

// The first growth booster puts the indicator near the heap, above its foot at y 400 and within 48
// of its x 300, and starts the glow.
TEST_F(BoosterIndicatorTest, ANewGrowBoosterShowsOverTheGroundHeapOnceAndALevelStartHidesIt) {
  EXPECT_FALSE(indicator->GetVisibleField()) << "the indicator shows before any booster";
  auto* heap = new Served("heapground_1");
  heap->SetPosition(TVec2(300, 400));
  level->RegisterObject(heap);
  // Other boosters than growth's show nothing.
  level->ApplyGrowBooster("water", 2.0f);
  EXPECT_FALSE(indicator->GetVisibleField());
  level->ApplyGrowBooster("grow", 1.5f);
  EXPECT_TRUE(indicator->GetVisibleField());
  EXPECT_TRUE(Glows());
  const TVec2 at = indicator->GetPosition();
  EXPECT_LT(at.y, 400.0f) << "the indicator stands below the heap's foot";
  EXPECT_NEAR(at.x, 300.0f, 48.0f);
  EXPECT_FLOAT_EQ(level->GetGrowBooster("grow"), 1.5f);
  // A second charge replaces the factor only; the indicator stays where it is.
  heap->SetPosition(TVec2(600, 100));
  level->ApplyGrowBooster("grow", 2.0f);
  // The new factor replaces the old one: 2.0, not 1.5 x 2.0 = 3.0.
  EXPECT_FLOAT_EQ(level->GetGrowBooster("grow"), 2.0f);
  EXPECT_EQ(indicator->GetPosition().x, at.x);
  screen->ResetForLevelStart();
  EXPECT_FALSE(indicator->GetVisibleField());
}

// Without a heap there is nothing to stand over, but the booster still has to be shown, so the
// indicator appears at the place it already had.
TEST_F(BoosterIndicatorTest, WithoutAGroundHeapTheIndicatorShowsWhereItStands) {
  const TVec2 at = indicator->GetPosition();
  level->ApplyGrowBooster("grow", 1.5f);
  EXPECT_TRUE(indicator->GetVisibleField());
  EXPECT_EQ(indicator->GetPosition().x, at.x);
  EXPECT_EQ(indicator->GetPosition().y, at.y);
}

}  // namespace
}  // namespace hudbars
