#include "src/hud/levelvisuals.h"

#include <set>
#include <vector>

#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvobject.h"
#include "src/hud/gamectrl.h"

namespace {

// Arrows lie over every object of the field.
constexpr float kArrowDepth = 1.0e6f;

GGameCtrl* Playfield() { return dynamic_cast<GGameCtrl*>(GLogicalMediator::Instance().GetGameCtrl()); }

// While the ground is drawn the playfield hides every screen beneath the level screen, which
// then need not be drawn.
void SetPlayfieldOpaque(bool opaque) {
  GGameCtrl* ctrl = Playfield();
  if (!ctrl) return;
  unsigned flags = ctrl->GetFlags();
  ctrl->SetWindowFlags(opaque ? (flags | TWindow::kFlagOpaque) : (flags & ~TWindow::kFlagOpaque));
}

// A visual made in the playfield's manager (the factory's current one without a playfield).
GVObject* CreateInField(const str& reference) {
  GVFactory& factory = GVFactory::Instance();
  GVManager* saved = factory.currentManager;
  if (GGameCtrl* ctrl = Playfield()) {
    if (ctrl->GetFieldManager()) factory.currentManager = ctrl->GetFieldManager();
  }
  GVObject* object = factory.CreateObject(reference);
  factory.currentManager = saved;
  return object;
}

class GFieldLevelVisual : public GLevelVisual {
 public:
  explicit GFieldLevelVisual(GVObject* root) : mRoot(root) {
    // The objects' visuals join as children the ground does not own.
    if (!mRoot->children) {
      mRoot->children = new GVChilds();
      mRoot->children->owner = mRoot;
    }
    SetPlayfieldOpaque(true);
  }
  ~GFieldLevelVisual() override {
    // The ground deletes its own children only: attached visuals still there (a visual that
    // went before took itself out) let go of it first.
    std::vector<GVObject*> children = mRoot->children->Items();
    for (GVObject* child : children) {
      if (mAttached.count(child)) child->SetParent(nullptr);
    }
    delete mRoot;
    SetPlayfieldOpaque(false);
  }
  void SetColorMultipliers(const float multipliers[4]) override {
    for (int i = 0; i < 4; ++i) mRoot->tint[i] = multipliers[i];
    mRoot->dirty = true;
  }
  void AttachChild(GVObject* visual) override {
    if (!visual || visual == mRoot || visual->parent == mRoot) return;
    visual->SetParent(mRoot);
    mAttached.insert(visual);
    visual->fromParent.dirty = true;
    mRoot->UpdateVisual();
    visual->UpdateVisual();
  }

 private:
  GVObject* mRoot;
  // The field objects' visuals, told from the ground's own children (pointers compared only).
  std::set<GVObject*> mAttached;
};

}  // namespace

std::unique_ptr<GLevelVisual> MakeFieldLevelVisual(const str& reference) {
  GVObject* root = CreateInField(reference);
  if (!root) return nullptr;
  return std::make_unique<GFieldLevelVisual>(root);
}

GVObject* MakeFieldTutorialArrow(int) {
  GVObject* arrow = CreateInField("visuals/tutorial_arrow");
  if (!arrow) return nullptr;
  arrow->deltaZ = kArrowDepth;
  arrow->visible = false;
  arrow->dirty = true;
  return arrow;
}

void InstallLevelVisualMakers() {
  GLevel::SetVisualMaker(&MakeFieldLevelVisual);
  GLevel::SetArrowMaker(&MakeFieldTutorialArrow);
}
