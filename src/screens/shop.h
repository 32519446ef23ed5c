#pragma once
// The shop's hover popup: a popup hint with a second line (the count hint) shown in a text
// child of its own.
#include "core/base/str.h"
#include "src/gv/gvcontrols.h"

class GVShopPopup : public GVPopupHint {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVShopPopup"; }
  bool IsKindOf(TClassId id) const override;
  static GVShopPopup* From(TWindow* window);

  // The hint's keys, then "cnt_hinttextcontrol" and "cnt_hint".
  void Init(TWindowStyle& style) override;
  // The hint, and the count text hidden.
  void SetHint(const str& text) override;
  // Shows the text in the count text; an empty text changes nothing.
  virtual void SetCountHint(const str& text);
  const str& GetCountHint() const { return mCountHint; }

 protected:
  str mCountHint;
  str mCountControl;
};
