#pragma once
// The link between an object and the container that holds it. The container side keeps the
// object listeners it registered; the object side knows the container's listener it is
// registered with and clears that link when the container lets go of it.
class GGameObject;
class GIObjectListener;

// The container's side.
class GIContainerListener {
 public:
  virtual ~GIContainerListener() = default;
  // Stores the object listener and rebinds it to this container.
  virtual void AddObjectListener(GIObjectListener* listener) = 0;
  // Forgets the object listener and tells it the target is gone.
  virtual void RemoveObjectListener(GIObjectListener* listener) = 0;
  // The container.
  virtual GGameObject* GetOwnerObject() const = 0;
};

class GIObjectListener {
 public:
  virtual ~GIObjectListener() = default;
  virtual void Attach(GIContainerListener* target) = 0;
  virtual void Detach() = 0;
  // Sets the target without registering.
  virtual void SetTarget(GIContainerListener* target) = 0;
  // Detaches, then sets the target.
  virtual void Rebind(GIContainerListener* target) = 0;
  virtual void OnTargetGone() = 0;
};

template <class Owner>
class GObjectListener : public GIObjectListener {
 public:
  explicit GObjectListener(Owner* owner) : mOwner(owner) {}
  ~GObjectListener() override { Detach(); }
  GObjectListener(const GObjectListener&) = delete;
  GObjectListener& operator=(const GObjectListener&) = delete;

  void Attach(GIContainerListener* target) override {
    Detach();
    if (target) {
      target->AddObjectListener(this);
    } else {
      mTarget = nullptr;
    }
  }
  void Detach() override {
    GIContainerListener* target = mTarget;
    if (target) target->RemoveObjectListener(this);
    mTarget = nullptr;
  }
  void SetTarget(GIContainerListener* target) override { mTarget = target; }
  void Rebind(GIContainerListener* target) override {
    Detach();
    SetTarget(target);
  }
  void OnTargetGone() override { mTarget = nullptr; }

  GIContainerListener* GetTarget() const { return mTarget; }
  Owner* GetOwner() const { return mOwner; }

 private:
  GIContainerListener* mTarget = nullptr;
  Owner* mOwner;
};
