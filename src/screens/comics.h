#pragma once
// Comic pages: a page window ("GComicsWnd") runs its pictures ("GComicsItem") one after another.
// A picture is a zooming thumbnail with a small timeline of its own: zoom in, its texts in turn
// (each with its balloon and an optional sound event), zoom out. When the last picture is done
// the page runs "OnEndAnim();".
#include <list>
#include <vector>

#include "core/base/task.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/screens/screenscript.h"

class GVTextObject;

class GComicsItem : public GVThumbnail, public TTask {
 public:
  enum EventKind { kZoomIn = 0, kNextText = 1, kZoomOut = 2 };
  struct Text {
    str balloon;
    str label;
    str sound;
    int duration = 0;
    GVTextObject* object = nullptr;  // a child of the picture's visual object
  };
  struct Event {
    int kind;
    uint32_t time;
  };

  GComicsItem() = default;
  ~GComicsItem() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GComicsItem"; }
  bool IsKindOf(TClassId id) const override;
  // Builds the texts and the timeline and hides the picture.
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;

  // Renders every text again (after the display's assets were restored).
  bool Update() override;

  // Plays the timeline from its start.
  void Start();
  bool IsPlaying() const { return !playing_.empty(); }

  const std::vector<Text>& GetTexts() const { return texts_; }
  const std::list<Event>& GetTimeline() const { return timeline_; }
  GVTextObject* GetCurrentTextObject() const { return currentObject_; }
  const str& GetCurrentText() const { return currentText_; }
  uint32_t GetElapsed() const { return elapsed_; }
  bool IsSoundOn() const { return soundOn_; }

 private:
  uint32_t ClockNow();
  void HandleEvent(const Event& event);

  std::vector<Text> texts_;
  std::list<Event> timeline_;
  std::list<Event> playing_;
  uint32_t elapsed_ = 0;
  uint32_t lastTime_ = 0;
  size_t nextText_ = 0;
  bool soundOn_ = false;
  str currentText_;
  GVTextObject* currentObject_ = nullptr;
  int currentDuration_ = 0;
  bool taskAdded_ = false;
};

class GComicsWnd : public GVInterfaceLayer {
 public:
  GComicsWnd() = default;
  ~GComicsWnd() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GComicsWnd"; }
  bool IsKindOf(TClassId id) const override;
  // The layer's post-create, "CPP_StartComicsPage_<name>", then the pictures of "pictures".
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;

  // Starts the page's timer and the current picture; at the end only "OnEndAnim();".
  void StartPage();

  const std::vector<GComicsItem*>& GetPictures() const { return pictures_; }
  // The index of the current picture (the count once the page is over).
  size_t GetCurrent() const { return current_; }

 private:
  std::vector<GComicsItem*> pictures_;
  size_t current_ = 0;
  TScreenBindings bindings_;
};
