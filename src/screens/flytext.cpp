/*
 * Keeps a text window's mover stepping on a 30 ms timer and gives both window classes a creator,
 * whose address doubles as the class id that IsKindOf compares.
 */
#include "src/screens/flytext.h"

GFlyText::GFlyText() = default;

GFlyText::~GFlyText() { mover_.Finish(); }

TWindow* GFlyText::Create() { return new GFlyText(); }
TClassId GFlyText::GetClassId() { return reinterpret_cast<TClassId>(&GFlyText::Create); }
bool GFlyText::IsKindOf(TClassId id) const { return id == GetClassId() || TText::IsKindOf(id); }

void GFlyText::Init(TWindowStyle& style) {
  TText::Init(style);
  SetTimer(30, true, true, false);
}

bool GFlyText::OnTimer() {
  mover_.Step();
  // True keeps the timer running.
  return true;
}

TWindow* GControlEditor::Create() { return new GControlEditor(); }
TClassId GControlEditor::GetClassId() { return reinterpret_cast<TClassId>(&GControlEditor::Create); }
bool GControlEditor::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }
