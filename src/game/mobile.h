#pragma once
// Step-by-step movement of windows: something that can be moved (GSCanMove), a rule for the
// next position from the steps still to go (GSMoveType, the straight LineMove) and two movers
// that count the steps down and finish the move: GMobile for a text window, GWndMobile for a
// fly window with a finish listener. Owners call Step from their own timers.
#include "core/ui/window.h"

class TLuaParticleSystem;

class GSCanMove {
 public:
  virtual ~GSCanMove() = default;
  virtual void SetPosition(float x, float y) {
    mX = x;
    mY = y;
  }
  virtual void GetPosition(float* x, float* y) const {
    *x = mX;
    *y = mY;
  }

  float mX = 0;
  float mY = 0;
};

class GSMoveType {
 public:
  virtual ~GSMoveType() = default;
  // Moves the target for the steps still to go.
  virtual void Step(GSCanMove* target, float remaining) = 0;
};

// The displacement per remaining step: a move slows down toward its end.
class LineMove : public GSMoveType {
 public:
  LineMove(float dx = 0, float dy = 0) : mDx(dx), mDy(dy) {}
  void Step(GSCanMove* target, float remaining) override;

  float mDx;
  float mDy;
};

// Told when a window move ends; also the source a particle layer drives an emitter through.
class GFinishMobileLstnr {
 public:
  virtual ~GFinishMobileLstnr() = default;
  virtual void Update(int milliseconds) = 0;
  virtual void OnMoveFinished() = 0;
  virtual TLuaParticleSystem* GetParticleSystem() = 0;
};

// A window a GWndMobile moves: it places itself at the points the mover hands it.
class GFlyWindow : public TWindow {
 public:
  virtual void SetFlyPosition(int x, int y) = 0;
};

// Moves a text window (a TTextHolder) and clears its text at the end.
class GMobile : public GSCanMove {
 public:
  GMobile() = default;
  // A move still running is finished.
  ~GMobile() override;
  GMobile(const GMobile&) = delete;
  GMobile& operator=(const GMobile&) = delete;

  // Stores the point; the target moves there, truncated.
  void SetPosition(float x, float y) override;
  void Step();
  void Finish();

  GSMoveType* mMoveType = nullptr;  // not owned
  float mSteps = 0;
  TWindow* mTarget = nullptr;       // not owned
};

class GWndMobile : public GSCanMove {
 public:
  GWndMobile() = default;
  // A move still running is finished (the listener told, the window hidden).
  ~GWndMobile() override;
  GWndMobile(const GWndMobile&) = delete;
  GWndMobile& operator=(const GWndMobile&) = delete;

  // Stores the point; the target's SetFlyPosition with the point truncated.
  void SetPosition(float x, float y) override;
  // Sets the target and the listener and hides the window.
  void Bind(GFlyWindow* window, GFinishMobileLstnr* listener);
  // Forgets the target and the listener without telling them.
  void Unbind();
  // Shows the target and takes the first step at once.
  void Start(GSMoveType* moveType, float steps);
  void Step();
  void Finish();

  GSMoveType* mMoveType = nullptr;          // not owned
  float mSteps = 0;
  GFlyWindow* mTarget = nullptr;            // not owned
  GFinishMobileLstnr* mListener = nullptr;  // not owned
};
