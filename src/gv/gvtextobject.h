#pragma once
// Text objects: visual objects that show a formatted text instead of texture frames. They
// load, save and copy like any visual object; the plain kind and the kind with a shadow
// copy of its text are made by the factory's creators "text" and "shadowtext".
#include "src/gv/gvobject.h"

class GVTextObject : public GVObject {
 public:
  GVTextObject() = default;
};

class GVShadowTextObject : public GVTextObject {
 public:
  GVShadowTextObject() = default;
};
