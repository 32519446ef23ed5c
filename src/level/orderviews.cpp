/*
 * Puts orders on the level field: a phone that rings for calling orders, a table with seats for
 * drive-up customers, and the customer objects themselves. The views hold an order id, not a
 * pointer, and look the record up in the current level's orders manager when they need it, so a
 * finished order simply reads as null. Poise and ring time become star counts that pick animation
 * states. A click on a calling order hands over to the main Lua script, which accepts it and opens
 * the popup. Seating must assign the order id before it takes a seat or shows stars, because both
 * steps work from that id.
 */
#include "src/level/orderviews.h"

#include <cmath>
#include <memory>

#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "core/ui/window.h"
#include "lua/lua.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvobject.h"
#include "src/objects/objectparts.h"
#include "src/objects/objectscript.h"

namespace {

GLevel* Level() { return GLogicalMediator::Instance().GetLevel(); }

// Sets "star_<n>", then the transition from the old count ("_lost" of the old count when
// lower, "_earn" of the new one when higher, the empty state when equal).
void ShowStarStates(GFieldObject* object, int n, int old) {
  object->SetSimpleAnimState(str::Format("star_%d", n));
  str transition;
  if (n < old) {
    transition = str::Format("star_%d_lost", old);
  } else if (n > old) {
    transition = str::Format("star_%d_earn", n);
  }
  object->SetSimpleAnimState(transition);
}

// Runs the acceptance text of the order in the main script: the popup gets the order as it
// is now, the order is accepted, the popup opens. Every text of the order is quoted.
void RunAcceptText(GOrdersManager* manager, int orderId) {
  GOrderInfo info;
  if (!manager || !manager->FindOrder(orderId, &info)) return;
  TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr;
  if (!main) return;
  str text = "orderItemParamsData = " + GLogicalMediator::Instance().OrderToLuaText(info) + ";" +
             str::Format("CPP_OnAcceptOrder(%d);", orderId) + "DoModal('scripts/order_info.lua'); ";
  main->DoLuaString(text);
}

// The lost-order text at a field point.
void ShowOrderLostText(const TVec2& at) {
  GLevel* level = Level();
  if (level && level->GetStats()) level->GetStats()->ShowLossText(at, OrderLostText(level->GetLostOrderPenalty()));
}

// A window that is null or of another class gives null here, so callers treat both as having no
// queue.
GOrderQueueBase* QueueOf(TWindow* queue) { return dynamic_cast<GOrderQueueBase*>(queue); }

// The first name of a scene set, empty when none.
str FirstScene(const std::set<str>& scenes) { return scenes.empty() ? str() : *scenes.begin(); }

}  // namespace

// Null when there is no level or its manager is of another class; callers have to test the result.
GOrdersManager* CurrentOrdersManager() {
  GLevel* level = Level();
  return level ? dynamic_cast<GOrdersManager*>(level->GetOrdersManager()) : nullptr;
}

// Init of the phone and the table registers them as well, but only if the current level's manager
// can be found at that moment. This pass works on the manager it is given instead. If the level
// holds several phones or tables, the last one in the list is registered.
void RegisterOrderViewsOfLevel(GLevel* level, GOrdersManager& manager) {
  if (!level) return;
  GOrdersPhone* phone = nullptr;
  GOrdersTable* table = nullptr;
  for (GGameObject* object : level->SimpleObjects().Entries()) {
    if (auto* p = dynamic_cast<GOrdersPhone*>(object)) phone = p;
    if (auto* t = dynamic_cast<GOrdersTable*>(object)) table = t;
  }
  if (phone) manager.RegisterPhone(phone, phone->GetObjectId());
  if (table) manager.RegisterTable(table, table->GetObjectId());
}

void RegisterOrderClasses() {
  GObjectFactory& factory = GObjectFactory::Instance();
  factory.RegisterObjectClass("GOrderClient", &GOrderClient::Create);
  factory.RegisterObjectClass("GOrdersPhone", &GOrdersPhone::Create);
  factory.RegisterObjectClass("GOrdersTable", &GOrdersTable::Create);
}

// Rounds value / step to a whole count from 0 to 10, with an exact half going down. With step 10,
// 25 gives 2 (rest 5 is not above 5), 26 gives 3, and 109 first gives 11 and is then clamped to
// 10. A zero step or a non-finite argument gives 0.
int OrderStarCount(float value, float step) {
  if (!(step != 0) || !std::isfinite(value) || !std::isfinite(step)) return 0;
  double q = static_cast<double>(value) / step;
  // Both early returns keep q between -1 and 11, so the cast to int below cannot overflow, however
  // small the step is.
  if (q >= 11) return 10;
  if (q <= -1) return 0;
  int n = static_cast<int>(q);
  double rest = static_cast<double>(value) - static_cast<double>(n) * step;
  if (rest > static_cast<double>(step) * 0.5) ++n;
  return n < 0 ? 0 : n > 10 ? 10 : n;
}

// --- GOrderClient

GGameObject* GOrderClient::Create() { return new GOrderClient(); }

GGameObject* GOrderClient::Clone() const {
  auto* copy = new GOrderClient();
  copy->CopySimple(*this);
  return copy;
}

bool GOrderClient::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                        TLuaTable* typeTable) {
  GSimpleObject::Init(name, instance, levelType, saved, typeTable);
  return true;
}

// Id 0 stands for no order and skips the lookup. The record is fetched anew on each call, so
// callers must be ready for null once the manager no longer finds the order.
GOrder* GOrderClient::GetOrder() const {
  GOrdersManager* manager = mOrderId != 0 ? CurrentOrdersManager() : nullptr;
  return manager ? manager->FindOrderRecord(mOrderId) : nullptr;
}

str GOrderClient::ClientKey() const {
  GOrder* order = GetOrder();
  return order && order->clientType ? order->clientType->key : str();
}

bool GOrderClient::IsNotLocked(int) {
  GOrder* order = GetOrder();
  return !mDisabled && order && order->state == GOrder::kCalling;
}

// Only the first queued action counts: a receive action further back does not yet ask for a
// supply.
bool GOrderClient::NeedsSupply() {
  GNameKind first;
  return mActions.First(first) && first.kind == kActionReceive;
}

std::vector<str> GOrderClient::DebugDump() {
  std::vector<str> lines = GFieldObject::DebugDump();
  if (GOrder* order = GetOrder()) lines.push_back(str::Format("poise = %d\n", static_cast<int>(order->poise)));
  mDebugLines = lines;
  return lines;
}

// Does nothing while the count is unchanged, unless forced. A drop from 7 to 6 sends "star_6",
// "star_7_lost" and the attention animation; a drop from 6 to 5 ends in the angry one, because the
// boundary is 6. A rise shows the earned star alone, unless forced.
void GOrderClient::ShowPoiseStars(float poise, float step, bool force) {
  if (!GetOrder()) return;
  int n = OrderStarCount(poise, step);
  if (n == mStars && !force) return;
  ShowStarStates(this, n, mStars);
  if (n < mStars || force) SetSimpleAnimState(ClientKey() + (n >= 6 ? "_draw_attention_begin" : "_angry_begin"));
  // Stored last, since the transition and the test for a drop above both need the old count.
  mStars = n;
}

void GOrderClient::StartAttention() {
  if (!GetOrder()) return;
  GVObject* view = mVisual ? mVisual->FindChild("main_view") : nullptr;
  if (view && ObjectVisuals().HasEffects(view)) ObjectVisuals().StartEffect(view, "ObjectHighlightGlow");
  SetSimpleAnimState(ClientKey() + "_draw_attention_begin");
  SetSimpleAnimState("bunch_ico");
}

// The tutorial hears of the click even if no order is calling, as long as the client is not
// disabled. The rest runs only for a calling order, which leaves the waiting queue before the
// script accepts it.
void GOrderClient::OnClick() {
  if (mDisabled) return;
  GLogicalMediator::Instance().OnTutorialClick(this);
  GOrder* order = GetOrder();
  if (!order || order->state != GOrder::kCalling) return;
  GOrdersManager* manager = CurrentOrdersManager();
  // Read before the script runs, because accepting may change the order that the key is looked up
  // through.
  str key = ClientKey();
  if (auto* table = dynamic_cast<GOrdersTable*>(manager ? manager->GetTable() : nullptr)) {
    if (GOrderQueueBase* queue = QueueOf(table->GetQueue())) queue->RemoveOrder(mOrderId);
  }
  RunAcceptText(manager, mOrderId);
  SetSimpleAnimState("hide_bunch_ico");
  // Ends the glow that StartAttention put on the same child view.
  if (GVObject* view = mVisual ? mVisual->FindChild("main_view") : nullptr) {
    ObjectVisuals().StopEffect(view, "ObjectHighlightGlow");
  }
  SetSimpleAnimState(key);
}

// Queues a receive action and asks the planner to carry it out. The order is marked as waiting for
// its pacifier only once the planner has taken the click; OnWaterDelivered clears that mark and
// applies the change of poise.
bool GOrderClient::RequestWater() {
  GOrder* order = GetOrder();
  if (!order) return false;
  AddAction(FirstScene(mReceiveScenes), kActionReceive);
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  if (!planner || !planner->PlanObjectClick(this)) return false;
  order->pacifierPending = true;
  return true;
}

bool GOrderClient::OnWaterDelivered() {
  GOrder* order = GetOrder();
  if (!order) return false;
  order->pacifierPending = false;
  if (GOrdersManager* manager = CurrentOrdersManager()) manager->ChangePoise(mOrderId, kPacifierWater);
  return true;
}

// --- GOrdersPhone

GGameObject* GOrdersPhone::Create() { return new GOrdersPhone(); }

// Takes the ringing order out of the queue window first, because that entry was added with a
// pointer to this phone.
GOrdersPhone::~GOrdersPhone() {
  if (GOrderQueueBase* queue = OrderQueue()) {
    if (mCurrentOrder != 0) queue->RemoveOrder(mCurrentOrder);
  }
  SetQueue(nullptr);
  mCallQueue.clear();
}

GGameObject* GOrdersPhone::Clone() const {
  auto* copy = new GOrdersPhone();
  copy->CopySimple(*this);
  return copy;
}

GOrderQueueBase* GOrdersPhone::OrderQueue() const { return QueueOf(mQueue); }

GOrder* GOrdersPhone::GetCurrentOrder() const {
  GOrdersManager* manager = mCurrentOrder != 0 ? CurrentOrdersManager() : nullptr;
  return manager ? manager->FindOrderRecord(mCurrentOrder) : nullptr;
}

// Starts at most one postponed call per tick, and only while the phone is free. CallClient sets
// mBusy again, so the remaining ids wait in order of arrival.
bool GOrdersPhone::Tick() {
  if (!mBusy && !mCallQueue.empty()) {
    int id = mCallQueue.front();
    mCallQueue.pop_front();
    CallClient(id);
  }
  return true;
}

bool GOrdersPhone::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                        TLuaTable* typeTable) {
  GSimpleObject::Init(name, instance, levelType, saved, typeTable);
  if (GOrdersManager* manager = CurrentOrdersManager()) manager->RegisterPhone(this, GetObjectId());
  return true;
}

// Unlike the client's test, this one leaves mDisabled out: StartRinging disables the phone while
// it rings, and that is just when it has to take the accepting click.
bool GOrdersPhone::IsNotLocked(int) {
  GOrder* order = GetCurrentOrder();
  return order && order->state == GOrder::kCalling;
}

std::vector<str> GOrdersPhone::DebugDump() {
  std::vector<str> lines = GFieldObject::DebugDump();
  if (GOrder* order = GetCurrentOrder()) {
    lines.push_back(str::Format("call_poise = %d\n", static_cast<int>(order->ringTimer)));
  }
  mDebugLines = lines;
  return lines;
}

// Writes no entry at all when the base class has nothing to save; the table, in contrast, always
// writes one.
bool GOrdersPhone::SaveState(str& text) {
  str own;
  GFieldObject::SaveState(own);
  if (!own.IsEmpty()) text += LuaFieldKey(mName) + "={" + own + "};";
  return true;
}

// Removes the queue entry but leaves mCurrentOrder as it is, so GetCurrentOrder can still find the
// order after the ringing has stopped. That is why the click and lock tests look at the order's
// state too.
void GOrdersPhone::ForgetQueuedCall() {
  if (GOrderQueueBase* queue = OrderQueue()) {
    if (mCurrentOrder != 0) queue->RemoveOrder(mCurrentOrder);
  }
}

void GOrdersPhone::OnRemoveFromLevel() {
  if (!mQueue) return;
  ForgetQueuedCall();
  SetQueue(nullptr);
}

void GOrdersPhone::OnActivityPaused() {
  if (!mVisual) return;
  // The visual state has to be saved before "normal" replaces it; otherwise resuming would bring
  // back the idle look instead of, say, a ringing phone.
  mVisual->SaveState();
  SetSimpleAnimState("normal");
}

void GOrdersPhone::OnActivityResumed() {
  if (mVisual) mVisual->RestoreState();
}

// Sets mBusy, so calls to clients requested during the ringing are postponed until StopRinging
// clears it.
void GOrdersPhone::StartRinging(GOrder& order) {
  mCurrentOrder = order.id;
  SetSimpleAnimState("phone_call");
  SetDisabled(true, str());
  mBusy = true;
  if (GOrderQueueBase* queue = OrderQueue()) queue->AddCustomer(this, order.id);
  GLogicalMediator::Instance().OnPhoneClientBegin();
  // Star counts run from 0 to 10, so -1 differs from each of them and the first ShowRingStars
  // always shows its state. A first count of 10 sends "star_10" and then "star_10_earn".
  mRingStars = -1;
}

// The ring sound is tied to a change of the count, so calling this again with the same count stays
// silent.
void GOrdersPhone::ShowRingStars(float ringTimer, float ringStep) {
  if (!GetCurrentOrder()) return;
  int n = OrderStarCount(ringTimer, ringStep);
  if (n == mRingStars) return;
  ShowStarStates(this, n, mRingStars);
  GLogicalMediator::Instance().PlaySoundEvent("phone_ring", 0.0);
  mRingStars = n;
}

void GOrdersPhone::MissCall(GOrder&) {
  ShowOrderLostText(mPosition);
  StopRinging();
}

// Shared end of a missed and an accepted call. It frees the phone, closes the planner's command
// for it and drops the queue entry; ids waiting in mCallQueue stay and are taken up by Tick.
void GOrdersPhone::StopRinging() {
  SetSimpleAnimState("normal");
  SetDisabled(false, str());
  mBusy = false;
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) {
    planner->CompleteCommandFor(this, nullptr);
  }
  ForgetQueuedCall();
}

void GOrdersPhone::OnClick() {
  GOrder* order = GetCurrentOrder();
  if (!order || order->state != GOrder::kCalling) return;
  // Runs while the phone still holds the order, so the script sees it as calling; only then is the
  // ringing state taken down.
  RunAcceptText(CurrentOrdersManager(), mCurrentOrder);
  StopRinging();
  GLogicalMediator::Instance().OnTutorialClick(this);
}

// Calls a client back to raise the order's poise. mBusy covers both ringing and calling back,
// while mCalling marks only the latter. If order 5 is requested during ringing, 5 is queued,
// StopRinging clears mBusy, and the next Tick passes 5 in here again, where it becomes
// mCallTarget.
void GOrdersPhone::CallClient(int orderId) {
  if (mBusy) {
    mCallQueue.push_back(orderId);
    return;
  }
  mCallTarget = orderId;
  mBusy = true;
  mCalling = true;
  AddAction(FirstScene(mMakeScenes), kActionMake);
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) planner->OnObjectClick(this, false);
}

void GOrdersPhone::OnCallDone() {
  mCalling = false;
  // mBusy is still set here, so a call requested while the poise changes is queued instead of
  // starting inside this one. mCalling is already clear, so OnOrderFinished leaves the completed
  // call alone.
  if (GOrdersManager* manager = CurrentOrdersManager()) manager->ChangePoise(mCallTarget, kPacifierPhoneCall);
  mBusy = false;
}

void GOrdersPhone::OnOrderFinished(int orderId) {
  // Only a call-back under way is ended: a phone ringing for another order stays busy.
  if (orderId != mCallTarget || !mCalling) return;
  // The running scene is aborted and its queued action removed before the phone is freed, so that
  // Tick cannot start the next call on top of them.
  if (GSceneManagerBase* scenes = GLogicalMediator::Instance().GetSceneManager()) scenes->AbortScenesOf(this);
  mActions.Remove(FirstScene(mMakeScenes), kActionMake);
  mBusy = false;
  mCalling = false;
}

// --- GOrdersTable

GGameObject* GOrdersTable::Create() { return new GOrdersTable(); }

// Only the queue entries are removed here; the customer objects are not deleted, as the table
// knows them by object id alone.
GOrdersTable::~GOrdersTable() {
  if (GOrderQueueBase* queue = OrderQueue()) {
    for (const auto& customer : mCustomers) queue->RemoveOrder(customer.first);
  }
  mCustomers.clear();
  mSeats.clear();
}

GGameObject* GOrdersTable::Clone() const {
  auto* copy = new GOrdersTable();
  copy->CopySimple(*this);
  // Load builds the seats and Init does not, so a clone gets them only through this copy.
  copy->mSeats = mSeats;
  return copy;
}

GOrderQueueBase* GOrdersTable::OrderQueue() const { return QueueOf(mQueue); }

GFieldObject* GOrdersTable::Phone() const {
  GOrdersManager* manager = CurrentOrdersManager();
  return manager ? AsFieldObject(manager->GetPhoneObject()) : nullptr;
}

// Rebuilds the seats from the approach points. Each point is an offset from the table's position,
// so seats follow the table when it moves, and each seat starts free with order id 0.
bool GOrdersTable::Load(const str& typeName, TLuaTable* table) {
  bool loaded = GSimpleObject::Load(typeName, table);
  mSeats.clear();
  for (const TVec2& point : mApproachPoints) mSeats.push_back(GOrderSeat{point.x, point.y, 0, true});
  return loaded;
}

bool GOrdersTable::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
                        TLuaTable* typeTable) {
  GSimpleObject::Init(name, instance, levelType, saved, typeTable);
  mMaxClients = levelType ? TruncToInt(levelType->GetNumber("max_clients_num", 0)) : 0;
  mSkill = levelType ? TruncToInt(levelType->GetNumber("skill", 0)) : 0;
  // The script's limit for this skill can only lower the level's number: with max_clients_num 4
  // and a result of 3 the table seats 3, while a result of 6 leaves 4.
  int m = LuaCallIntFunction(mScript.get(), "GetMaxClient", mSkill, 0);
  if (m < mMaxClients) mMaxClients = m;

  lua_State* L = mScript->GetState();
  {
    // Restores the Lua stack on leaving the block, whether the function is missing, fails or
    // leaves its two results there.
    TLuaStackGuard guard(L);
    lua_getglobal(L, "GetPhoneDelta");
    if (!lua_isfunction(L, -1) || mScript->RunFunction(0, 2) != 0) {
      FatalCannotRunFunction("GetPhoneDelta");
    } else {
      // (a, b) puts the phone at (x + b, y + a).
      mPhoneY = ScriptToInt(mScript.get(), -2);
      mPhoneX = ScriptToInt(mScript.get(), -1);
    }
  }
  if (GOrdersManager* manager = CurrentOrdersManager()) manager->RegisterTable(this, GetObjectId());
  return true;
}

// Not a plain query: for an order client it takes a seat under the client's order id. Call it once
// per customer and after SetOrder, or the seat cannot be found again by ReleaseSeat. Any other
// requester gets (0, 0) and takes nothing.
TVec2 GOrdersTable::GetApproachPoint(TVec2& out, GGameObject* requester) {
  auto* customer = dynamic_cast<GOrderClient*>(requester);
  out = customer ? TakeSeat(customer->GetOrderId()) : TVec2(0, 0);
  return out;
}

void GOrdersTable::BeginMovingState(const TVec2& point) {
  GFieldObject::BeginMovingState(point);
  if (GFieldObject* phone = Phone()) phone->BeginMovingState(point);
}

// The phone travels with the table at its fixed offset and judges its own spot, so the two can end
// up with different move states.
void GOrdersTable::UpdateMovingState(const TVec2& point, bool allowed) {
  if (GFieldObject* phone = Phone()) {
    phone->UpdateMovingState(TVec2(point.x + static_cast<float>(mPhoneX), point.y + static_cast<float>(mPhoneY)),
                             allowed);
  }
  GFieldObject::UpdateMovingState(point, allowed);
}

void GOrdersTable::EndMovingState(bool cancel) {
  GFieldObject* phone = Phone();
  // A phone that joined during the move was never lifted: it neither blocks nor moves back.
  if (phone && phone->GetMoveState() == kNotMoving) phone = nullptr;
  // Table and phone land together or not at all: if either stands on a forbidden spot, both are
  // cancelled. The result is worked out before either move is ended, because it depends on both
  // move states.
  bool accepted = !cancel && GetMoveState() == kMovingAllowed && (!phone || phone->GetMoveState() == kMovingAllowed);
  GFieldObject::EndMovingState(!accepted);
  if (phone) phone->EndMovingState(!accepted);
}

bool GOrdersTable::SaveState(str& text) {
  str own;
  GFieldObject::SaveState(own);
  str key = LuaFieldKey(mName);
  if (!own.IsEmpty()) {
    // The skill fields directly follow the base text inside one Lua table, so that text has to end
    // with a separator. With no base text the entry is still written, for example as skill=2;
    // max_cl=3;, to keep both values.
    text += key + "={" + own + str::Format(" skill=%d; max_cl=%d;};", mSkill, mMaxClients);
  } else {
    text += key + str::Format("={skill=%d; max_cl=%d;};", mSkill, mMaxClients);
  }
  return true;
}

void GOrdersTable::OnRemoveFromLevel() {
  GOrderQueueBase* queue = OrderQueue();
  if (!queue) return;
  // Clears the queue window only; mCustomers and the seats keep their entries.
  for (const auto& customer : mCustomers) queue->RemoveOrder(customer.first);
}

void GOrdersTable::PlacePhone() {
  GFieldObject* phone = Phone();
  if (!phone) return;
  // The position is cut to whole units before the offset is added: x 120.9 with mPhoneX 40 gives
  // 160, not 160.9. The saturated addition keeps extreme coordinates from overflowing int.
  TVec2 at(static_cast<float>(SaturatedAdd(TruncToInt(mPosition.x), mPhoneX)),
           static_cast<float>(SaturatedAdd(TruncToInt(mPosition.y), mPhoneY)));
  phone->SetScreenPosition(at, GZOrderAtPoint(at));
}

// Takes maxClients as given, without the script limit that Init applies. Lowering it sends nobody
// away: customers on seats beyond the new limit stay until they are released.
void GOrdersTable::SetSkill(int skill, int maxClients) {
  mSkill = skill;
  mMaxClients = maxClients;
  SetSimpleAnimState(str::Format("table_%d", skill));
}

// Both the client limit and the number of seats bound the search: with 4 seats and a limit of 2,
// only the first two are counted, even if the others are free.
int GOrdersTable::CountFreeSeats() const {
  int free = 0;
  for (int i = 0; i < mMaxClients && i < static_cast<int>(mSeats.size()); ++i) {
    if (mSeats[static_cast<size_t>(i)].free) ++free;
  }
  return free;
}

// Takes the first free seat within the same bounds as CountFreeSeats. A table at (300, 200) with a
// seat offset of (-40, 25) returns (260, 225). With nothing free it returns kNoPoint in both
// coordinates, which SeatCustomer avoids by counting first.
TVec2 GOrdersTable::TakeSeat(int orderId) {
  for (int i = 0; i < mMaxClients && i < static_cast<int>(mSeats.size()); ++i) {
    GOrderSeat& seat = mSeats[static_cast<size_t>(i)];
    if (!seat.free) continue;
    seat.free = false;
    seat.orderId = orderId;
    return TVec2(mPosition.x + seat.offsetX, mPosition.y + seat.offsetY);
  }
  return TVec2(kNoPoint, kNoPoint);
}

// Returns null without taking a seat if there is no level or the "client" type gives no
// GOrderClient. The caller must have found a free seat beforehand.
GOrderClient* GOrdersTable::CreateCustomer(GOrder& order) {
  GLevel* level = Level();
  if (!level) return nullptr;
  GGameObject* made = level->CreateObjectOfType("client", nullptr, str());
  auto* customer = dynamic_cast<GOrderClient*>(made);
  if (!customer) {
    // The error is logged once per table, since each later attempt to seat someone would fail in
    // the same way.
    if (!mClientTypeReported) {
      LogPrintf("ERROR: the level's object type \"client\" %s; drive-up customers cannot be seated",
                made ? "is not of class GOrderClient" : "cannot be made");
      mClientTypeReported = true;
    }
    if (made) level->DeleteObject(made);
    return nullptr;
  }
  customer->SetSimpleAnimState(order.clientType ? order.clientType->key : str());
  // Has to come before the calls below: the seat is stored under this id, and ShowPoiseStars and
  // StartAttention return at once if the client has no order.
  customer->SetOrder(order.id);
  TVec2 point;
  GetApproachPoint(point, customer);
  customer->SetScreenPosition(point, GZOrderAtPoint(point));
  customer->ShowPoiseStars(order.poise, order.poiseStep, false);
  customer->StartAttention();
  if (GVObject* visual = customer->GetVisual()) visual->UpdateVisual();
  return customer;
}

bool GOrdersTable::SeatCustomer(GOrder& order) {
  if (CountFreeSeats() == 0) return false;
  GOrderClient* customer = CreateCustomer(order);
  if (!customer) return false;
  if (GOrderQueueBase* queue = OrderQueue()) queue->AddCustomer(customer, order.id);
  // Keeps the object id instead of the pointer, so FindCustomer can return null for a customer
  // that no longer exists.
  mCustomers[order.id] = customer->GetObjectId();
  GLogicalMediator::Instance().OnDriveUpClientBegin();
  return true;
}

void GOrdersTable::UpdateCustomer(GOrder& order) {
  if (GOrderClient* customer = FindCustomer(order.id)) customer->ShowPoiseStars(order.poise, order.poiseStep, false);
}

// Forces the animations even if the star count is the same, where UpdateCustomer shows changes
// only.
void GOrdersTable::RefreshCustomer(GOrder& order) {
  if (GOrderClient* customer = FindCustomer(order.id)) customer->ShowPoiseStars(order.poise, order.poiseStep, true);
}

GOrderClient* GOrdersTable::FindCustomer(int orderId) const {
  auto it = mCustomers.find(orderId);
  return it == mCustomers.end() ? nullptr : dynamic_cast<GOrderClient*>(GGameObject::FindById(it->second));
}

// Expects the seat to be freed by ReleaseSeat. The map and queue entries go even if the object
// itself can no longer be found.
void GOrdersTable::RemoveCustomer(int orderId) {
  auto it = mCustomers.find(orderId);
  if (it == mCustomers.end()) return;
  GGameObject* customer = GGameObject::FindById(it->second);
  mCustomers.erase(it);
  if (GOrderQueueBase* queue = OrderQueue()) queue->RemoveOrder(orderId);
  if (!customer) return;
  // Scenes must let go of the customer before it is deleted, or they could keep working on a
  // destroyed object.
  if (GSceneManagerBase* scenes = GLogicalMediator::Instance().GetSceneManager()) scenes->DetachObject(customer);
  GLevel* level = Level();
  // If there is no level or it does not accept the deletion, the object is deleted here so that it
  // does not leak.
  if (!level || !level->DeleteObject(customer)) delete customer;
}

// Frees the seat that holds this order and removes its customer with it. An id without a taken
// seat changes nothing, so a second release does no harm.
void GOrdersTable::ReleaseSeat(int orderId) {
  // Every seat is searched: a seat beyond a lowered limit still frees its customer.
  for (GOrderSeat& seat : mSeats) {
    if (seat.free || seat.orderId != orderId) continue;
    seat.free = true;
    RemoveCustomer(orderId);
    return;
  }
}

void GOrdersTable::OnCustomerLost(GOrder& order) {
  ShowOrderLostText(mPosition);
  ReleaseSeat(order.id);
  // Counterpart of OnDriveUpClientBegin in SeatCustomer; a served customer reports its end in the
  // same way.
  GLogicalMediator::Instance().OnDriveUpClientEnd();
}

void GOrdersTable::OnCustomerServed(GOrder& order) {
  ReleaseSeat(order.id);
  GLogicalMediator::Instance().OnDriveUpClientEnd();
}

// Showing customers also puts them back on their seats, worked out from the table's present
// position, so they are right even if the table moved while they were hidden. Hiding leaves their
// positions alone.
void GOrdersTable::SetCustomersVisible(bool visible) {
  for (const auto& entry : mCustomers) {
    auto* customer = dynamic_cast<GOrderClient*>(GGameObject::FindById(entry.second));
    GVObject* visual = customer ? customer->GetVisual() : nullptr;
    if (!visual) continue;
    visual->visible = visible;
    visual->dirty = true;
    if (!visible || mSeats.empty()) continue;
    // Fallback for a customer whose order id is on no seat: it is placed at the first one.
    const GOrderSeat* seat = &mSeats.front();
    for (const GOrderSeat& s : mSeats) {
      if (s.orderId == customer->GetOrderId()) {
        seat = &s;
        break;
      }
    }
    TVec2 at(mPosition.x + seat->offsetX, mPosition.y + seat->offsetY);
    customer->SetScreenPosition(at, GZOrderAtPoint(at));
  }
}
