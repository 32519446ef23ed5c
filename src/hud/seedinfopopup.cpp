/*
 * Connects the seed sacs' hint calls to one popup window through a single static host, which holds
 * a plain pointer and is registered only while a popup is installed.
 */
#include "src/hud/seedinfopopup.h"

#include "src/hud/productpopups.h"
#include "src/level/seedsac.h"

namespace {

class PopupHost : public GProductInfoHost {
 public:
  void ShowProductInfo(const str& product, const TVec2& at) override {
    if (!popup || product.IsEmpty()) return;
    popup->SetProduct(product);
    popup->MoveTo(static_cast<int>(at.x), static_cast<int>(at.y));
    popup->Show();
  }
  void HideProductInfo() override {
    if (popup) popup->Hide();
  }
  GVProductInfoPopup* popup = nullptr;
};

PopupHost& Host() {
  static PopupHost host;
  return host;
}

}  // namespace

void InstallSeedInfoPopup(GVProductInfoPopup* popup) {
  Host().popup = popup;
  ProductInfoHost() = popup ? &Host() : nullptr;
}

void ReleaseSeedInfoPopup(GVProductInfoPopup* popup) {
  // An older popup released late must not unhook the one installed after it.
  if (!popup || Host().popup != popup) return;
  InstallSeedInfoPopup(nullptr);
}
