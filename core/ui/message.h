#pragma once
// TMessage: a small record {type, name, target window} that windows and scripts exchange
// through the window manager's queue.
#include "core/base/str.h"
#include "core/ui/window.h"

enum TMessageType : int {
  kGeneric = 0,
  kCloseWindow = 1,
  kDefaultAction = 2,
  kButtonPress = 3,
  kPressAnyKey = 4,
  kQuitNow = 5,
  kModalClosed = 6,
  kTextEditChanged = 7,
  kCommandOnly = 8,
  kSliderValChanged = 9,
  kSliderMouseUp = 10,
  kSliderPageUp = 11,
  kSliderPageDown = 12,
  kUserMessageBase = 1000,
};

class TMessage {
 public:
  TMessage(int type, const str& name, TWindow* target = nullptr)
      : mType(type), mName(name), mTarget(target) {}
  virtual ~TMessage() = default;
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  static TClassId GetClassId();
  virtual str GetClassName() const { return "TMessage"; }
  virtual bool IsKindOf(TClassId id) const { return id == GetClassId(); }
  // The message handlers and windows see: a message that wraps another gives that one.
  virtual TMessage* Unwrapped() { return this; }

  int mType;
  str mName;
  TWindow* mTarget;  // not owning; null lets the window manager choose
};

// A handler the window manager asks about untargeted messages, in registration order.
class TMessageHandler {
 public:
  virtual ~TMessageHandler() = default;
  // true: the message was taken (the manager deletes it).
  virtual bool Accept(TMessage* message) = 0;
};
