#pragma once
// Product popups: a small hint with a product's icon and title that follows the mouse over
// the bars, and an information panel (icon, title, description, stock count) that waits,
// fades in, stays and fades out by the window clock. Texts are string-table keys made from
// the product name; the icon's state is the product name.
#include <cstdint>

#include "core/base/str.h"
#include "src/gv/gvcontrols.h"

class GVProductIconPopup : public GVPopupHint {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVProductIconPopup"; }
  bool IsKindOf(TClassId id) const override;
  static GVProductIconPopup* From(TWindow* window);

  void PostCreate(TWindowStyle& style) override;
  // The title key as the hint and the icon's state; an empty name changes nothing.
  virtual void SetProduct(const str& name);
};

class GVProductInfoPopup : public GVImage, public GVPhased {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVProductInfoPopup"; }
  bool IsKindOf(TClassId id) const override;
  static GVProductInfoPopup* From(TWindow* window);

  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;
  virtual void Show();
  virtual void Hide();
  // Ignored for an empty name and while fully shown.
  virtual void SetProduct(const str& name);

  const str& GetProduct() const { return mProduct; }
  int GetPhase() const { return mPhase; }

 protected:
  uint32_t Now();
  str mProduct;
};

// "popup_seedinfo_<name>_header" and "popup_seedinfo_<name>_info".
str ProductHeaderKey(const str& name);
str ProductInfoKey(const str& name);
