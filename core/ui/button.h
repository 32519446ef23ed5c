#pragma once
// TButton: a push, toggle or radio button whose looks are child images, one layer per visual
// state, with hover and click sounds, an optional hit mask, a script command, and the
// messages that tell the dialog and the script that it was pressed. Window type "Button".
#include <memory>
#include <vector>

#include "core/ui/buttonlink.h"
#include "core/ui/layeredwindow.h"
#include "core/ui/windowspider.h"

class TLuaFunction;
class TSound;
class TTexture;

class TButton : public TLayeredWindow, public TButtonLink {
 public:
  enum Type { kPush = 0, kToggle = 1, kRadio = 2 };
  enum State { kUp = 0, kDown = 1, kOver = 2, kFired = 3 };
  // Button flag bits.
  static constexpr unsigned kSendToParent = 0x1;
  static constexpr unsigned kToggledOn = 0x2;
  static constexpr unsigned kClose = 0x4;
  // The bits SetButtonFlags takes.
  static constexpr unsigned kSetBeginGroup = 0x1;
  static constexpr unsigned kSetSendToParent = 0x2;
  static constexpr unsigned kSetClose = 0x4;
  static constexpr unsigned kSetDefault = 0x8;
  static constexpr unsigned kSetCancel = 0x10;
  // Sound slots.
  static constexpr int kClickSound = 1;
  static constexpr int kRolloverSound = 2;

  // What a press runs before its message goes out.
  class Action {
   public:
    virtual ~Action() = default;
    virtual void Run(TButton* button) = 0;
  };
  // Hands a script function to the main script with a kCommandOnly message
  // "LuaAction:<name>"; the script's GetButtonName then returns the button's name.
  class LuaAction : public Action {
   public:
    explicit LuaAction(TLuaFunction* function) : function_(function) {}
    ~LuaAction() override;
    void Run(TButton* button) override;
    TLuaFunction* GetFunction() const { return function_; }

   private:
    TLuaFunction* function_;
  };

  TButton();
  // Releases any capture, frees the mask and the action.
  ~TButton() override;

  static TWindow* Create();
  static TClassId GetClassId();
  // The window when it is a TButton, else null.
  static TButton* FromWindow(TWindow* window);
  str GetClassName() const override { return "TButton"; }
  bool IsKindOf(TClassId id) const override;
  bool OnAttach() override;
  // "sound", "rolloversound", "mask", "type", "scale", "sendToParent", "beginGroup", "close",
  // "default", "cancel", "on", "graphics" with "hflip", "vflip", "rotate", and "command".
  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;
  bool OnMouseLeave() override;
  // The full press; true when the button's modal window is still on top afterwards.
  bool Fire() override;
  // Shows the state's layer and plays its sound.
  virtual void OnStateChange(int newState, int oldState);
  virtual void SetState(int state);

  void SetButtonType(int type) { buttonType_ = type; }
  int GetButtonType() const { return buttonType_; }
  int GetState() const { return state_; }
  // Only sets bits (kSet* above).
  void SetButtonFlags(unsigned bits);
  unsigned GetButtonFlags() const override { return buttonFlags_; }
  // Takes the action (the previous one is deleted).
  void SetAction(Action* action);
  Action* GetAction() const { return action_; }
  void SetSound(int index, const str& name);
  std::shared_ptr<TSound> GetSound(int index) const;
  // Copies the texture's pixels when it can be locked; otherwise the old mask stays.
  void SetMask(const std::shared_ptr<TTexture>& texture);
  bool HasMask() const { return !mask_.empty(); }
  // Plays the sound of the slot (0 to 2) when one is set.
  virtual void PlaySound(int slot);
  // The point (local) misses the button or its mask; a miss runs OnMouseLeave first.
  bool IsOutside(TPoint point);

  void SetToggleState(bool on) override;
  void Toggle();
  bool GetToggleState() const override { return (buttonFlags_ & kToggledOn) != 0; }
  // One click: true when the button left the window tree through its own action.
  bool Click() override;
  void SetCommand(TLuaFunction* command) override;

 protected:
  int buttonType_ = kPush;
  int state_ = kUp;
  unsigned buttonFlags_ = 0;
  Action* action_ = nullptr;
  std::shared_ptr<TSound> sounds_[3];
  std::vector<uint32_t> mask_;
  int maskWidth_ = 0;
  int maskHeight_ = 0;
};

// Turns off the other buttons of a radio group: pass 0 finds the group's first window (flag
// 0x8) up to the button, pass 1 walks from there to the next group.
class TRadioButtonSpider : public TWindowSpider {
 public:
  explicit TRadioButtonSpider(TButton* button) : button(button) {}
  bool Visit(TWindow* window) override;

  int pass = 0;
  bool inGroup = false;
  TWindow* groupStart = nullptr;
  TButton* button;
};
