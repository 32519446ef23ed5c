/*
 * Creates the manager in Init and draws it after the window, so its objects lie on top.
 */
#include "src/screens/scenectrl.h"

#include "src/gv/gvmanager.h"

// Both are defined here, where GVManager is a complete type, as unique_ptr needs to delete it.
GSceneCtrl::GSceneCtrl() = default;
GSceneCtrl::~GSceneCtrl() = default;

TWindow* GSceneCtrl::Create() { return new GSceneCtrl(); }
TClassId GSceneCtrl::GetClassId() { return reinterpret_cast<TClassId>(&GSceneCtrl::Create); }
bool GSceneCtrl::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void GSceneCtrl::Init(TWindowStyle& style) {
  TWindow::Init(style);
  mManager = std::make_unique<GVManager>();
  mManager->SetOwnerWindow(this);
}

void GSceneCtrl::Draw() {
  TWindow::Draw();
  if (mManager) mManager->Draw();
}
