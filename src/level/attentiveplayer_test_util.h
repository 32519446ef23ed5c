// An attentive player's policy for a level of the content: at each look she takes the orders
// that come, sells the full ones, keeps as many pots on the bed as the orders still want, takes
// the most wanted seed, plants, waters, picks and refills the pump and the pot stack when they
// ask. She feeds, waters and milks the cow whenever she asks, and churns butter from milk the
// orders do not want while they want butter. What she decides is done by a way of acting of the caller's: clicks on the objects
// themselves (the level tests) or clicks where they are drawn (the whole-program tests).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/level/ordersmanager.h"
#include "src/level/orderviews.h"
#include "src/objects/fieldobject.h"
#include "src/objects/objectclasses.h"

namespace attentive {

// The ways of acting: a click on an object, the sale of a full order.
class Actions {
 public:
  virtual ~Actions() = default;
  virtual void Click(GGameObject* object) = 0;
  virtual void Sell(int orderId) = 0;
};

// How far a player falls short of the attentive one: she waters a plant only this long after
// she first saw it ask, and every n-th seed she takes is the wrong one (0: never).
struct Habits {
  int lateWaterMs = 0;
  int wrongSeedEvery = 0;
};

class Player {
 public:
  explicit Player(GLevel* level, Habits habits = {}) : level_(level), habits_(habits) {
    orders_ = dynamic_cast<GOrdersManager*>(level->GetOrdersManager());
    table_ = dynamic_cast<GOrdersTable*>(Find("drive_up_1"));
    phone_ = Find("phone_1");
    for (const GLevelObjectRegistry* r : {&level->SimpleObjects(), &level->Containers(), &level->Personages()}) {
      for (GGameObject* o : r->Entries()) {
        if (o->GetBaseType() == "bed_point") points_.push_back(o);
        if (o->IsKindOf(GTypeId::GSeedSac)) sacs_[o->GetSeedType().ToStdString()] = o;
        if (o->IsKindOf(GTypeId::GCow)) cows_.push_back(o);
        if (o->IsKindOf(GTypeId::GChurn)) churns_.push_back(o);
      }
    }
    for (const char* source : {"waterpump_1", "potstack_1", "hayrack_1"}) {
      if (GGameObject* o = Find(source)) sources_.push_back(o);
    }
  }

  bool Ready() const { return orders_ && !sacs_.empty() && !points_.empty(); }

  // The first half of a look: the full orders are sold.
  void SellFull(Actions* act) const {
    if (!orders_) return;
    std::vector<int> full;
    for (const std::map<int, GOrder>* list : {&orders_->DriveUpOrders(), &orders_->PhoneOrders()}) {
      for (const auto& entry : *list) {
        if (entry.second.state == GOrder::kAccepted && entry.second.isFull) full.push_back(entry.first);
      }
    }
    for (int id : full) act->Sell(id);
  }

  // The second half: the orders that come are taken; what they still miss is grown. nowMs is
  // the player's own clock, for her habits.
  void Tend(Actions* act, int nowMs = 0) {
    if (!orders_) return;
    std::map<std::string, int> wanted;
    for (const std::map<int, GOrder>* list : {&orders_->DriveUpOrders(), &orders_->PhoneOrders()}) {
      for (const auto& entry : *list) {
        const GOrder& order = entry.second;
        if (order.state == GOrder::kCalling) {
          if (order.kind == GOrder::kDriveUp) {
            if (GOrderClient* client = table_ ? table_->FindCustomer(order.id) : nullptr) act->Click(client);
          } else if (phone_ && AsFieldObject(phone_)->IsNotLocked(0)) {
            act->Click(phone_);
          }
        }
        if (order.state == GOrder::kCalling || order.state == GOrder::kAccepted) {
          for (const GOrderLine& line : order.lines) {
            wanted[line.name.ToStdString()] += order.state == GOrder::kAccepted ? line.missing : line.amount;
          }
        }
      }
    }
    // What grows already counts against what is wanted, and so do the ripe flowers and the stock.
    for (const char* state : {"grow", "water", "bloom"}) {
      for (GGameObject* plant : InState(state)) --wanted[plant->GetBaseType().ToStdString()];
    }
    for (const auto& sac : sacs_) {
      wanted[sac.first] -= static_cast<int>(InState(sac.first.c_str()).size());
      int stock = 0, collected = 0, sold = 0;
      if (level_->GetLevelStats()->GetProductStats(sac.first.c_str(), &stock, &collected, &sold)) {
        wanted[sac.first] -= stock;
      }
    }
    std::string most;
    int mostCount = 0, stillWanted = 0;
    for (const auto& w : wanted) {
      if (w.second > 0 && sacs_.count(w.first)) stillWanted += w.second;
      if (sacs_.count(w.first) && w.second > mostCount) {
        most = w.first;
        mostCount = w.second;
      }
    }
    // An empty pot waits for a seed: the most wanted one is taken from its sac, and planted at
    // the next look, once it is in hand (a pot clicked with none is refused with a hint). A seed
    // in hand that is not wanted goes back to its sac first.
    std::vector<GGameObject*> empty = InState("seed");
    if (!empty.empty()) {
      const std::string inHand = SeedInHand();
      if (inHand.empty()) {
        if (!most.empty()) {
          GGameObject* sac = sacs_.at(most);
          if (habits_.wrongSeedEvery > 0 && ++seedsTaken_ % habits_.wrongSeedEvery == 0) {
            for (const auto& other : sacs_) {
              if (other.first != most) {
                sac = other.second;
                break;
              }
            }
          }
          if (Free(sac)) act->Click(sac);
        }
      } else if (!most.empty() && inHand != most && wanted[inHand] <= 0 && sacs_.count(inHand)) {
        if (Free(sacs_.at(inHand))) act->Click(sacs_.at(inHand));
      } else {
        for (GGameObject* pot : empty) {
          if (Free(pot)) act->Click(pot);
        }
      }
    }
    int pots = static_cast<int>(empty.size());
    for (GGameObject* point : points_) {
      if (pots >= stillWanted) break;
      if (Free(point) && AsFieldObject(point)->IsNotLocked(0)) {
        act->Click(point);
        ++pots;
      }
    }
    for (GGameObject* plant : InState("water")) {
      const int since = thirstySeen_.emplace(plant->GetObjectId(), nowMs).first->second;
      if (Free(plant) && nowMs - since >= habits_.lateWaterMs) {
        act->Click(plant);
        thirstySeen_.erase(plant->GetObjectId());
      }
    }
    for (const auto& sac : sacs_) {
      for (GGameObject* ripe : InState(sac.first.c_str())) {
        if (Free(ripe)) act->Click(ripe);
      }
    }
    for (GGameObject* source : sources_) {
      if (Free(source) && AsksForCharge(source)) act->Click(source);
    }
    // Milk the orders still want stays in the storehouse; the rest is churned while butter is
    // wanted. Ready butter is always taken. The cow is milked while her milk is wanted or the
    // storehouse keeps room for the flowers.
    const int spareMilk = Stock("milk") - wanted["milk"];
    const int butterWanted = wanted["butter"] - Stock("butter");
    GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
    const int room = planner ? planner->GetProductCount("product") : 0;
    for (GGameObject* cow : cows_) {
      if (!Free(cow) || !AsFieldObject(cow)->IsNotLocked(0)) continue;
      const bool milk = cow->GetLifeStateName() == str("product");
      if (!milk || spareMilk < std::max(0, butterWanted) || room > 4) act->Click(cow);
    }
    for (GGameObject* churn : churns_) {
      auto* machine = AsFieldObject(churn);
      if (!Free(churn) || !machine->IsNotLocked(0)) continue;
      const NameKindList& actions = machine->GetActions();
      const bool ready = !actions.Empty() && actions.Items().front().kind == kActionTake;
      if (ready || (spareMilk > 0 && butterWanted > 0)) act->Click(churn);
    }
  }

  void Look(Actions* act, int nowMs = 0) {
    SellFull(act);
    Tend(act, nowMs);
  }

  // The seed the walking characters carry ("" when none).
  static std::string SeedInHand() {
    GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
    return planner ? planner->GetActiveSeed("seed").ToStdString() : std::string();
  }
  int Stock(const char* product) const {
    int stock = 0, collected = 0, sold = 0;
    return level_->GetLevelStats()->GetProductStats(product, &stock, &collected, &sold) ? stock : 0;
  }
  static bool Free(GGameObject* o) { return AsFieldObject(o) && AsFieldObject(o)->GetBusyCount() == 0; }
  static bool AsksForCharge(GGameObject* o) {
    const NameKindList& actions = AsFieldObject(o)->GetActions();
    return !actions.Empty() && actions.Items().front().kind == kActionMake;
  }

 private:
  GGameObject* Find(const char* name) const {
    GGameObject* o = nullptr;
    return level_->FindAnyObject(str(name), &o) ? o : nullptr;
  }
  std::vector<GGameObject*> InState(const char* state) const {
    std::vector<GGameObject*> found;
    level_->FindObjectsInLifeCycleState(state, &found);
    return found;
  }

  GLevel* level_;
  Habits habits_;
  std::map<GObjectId, int> thirstySeen_;
  int seedsTaken_ = 0;
  GOrdersManager* orders_ = nullptr;
  GOrdersTable* table_ = nullptr;
  GGameObject* phone_ = nullptr;
  std::vector<GGameObject*> points_;
  std::map<std::string, GGameObject*> sacs_;
  std::vector<GGameObject*> sources_;
  std::vector<GGameObject*> cows_;
  std::vector<GGameObject*> churns_;
};

}  // namespace attentive
