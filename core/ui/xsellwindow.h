#pragma once
// TXSellWindow: the panel that advertises other games. Its script builds the children
// (description texts "descrip1".."descrip8", link buttons "xsellbutton1".."xsellbutton8",
// "centertext1", "centertext2", "gamesite", "sitelogo", "vorniclogo"), then calls
// SetupXSell, which fills them from the description file; LaunchGameLink opens a game's page.
// Only http:// and https:// links are opened.
#include <array>

#include "core/ui/window.h"

class TXSellWindow : public TWindow {
 public:
  static constexpr int kLinks = 7;
  static constexpr int kSlots = 8;

  // Binds "SetupXSell" and "LaunchGameLink" in the main window script to this window.
  TXSellWindow();
  // The two globals are cleared when they still lead here.
  ~TXSellWindow() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TXSellWindow"; }
  bool IsKindOf(TClassId id) const override;
  // "config" and "autoexpand"; the window is placed by PostCreate.
  void Init(TWindowStyle& style) override;

  // Fills the children from the description file.
  void SetupXSell();
  // 0 the site link, 1 to 7 the games in file order; anything else opens nothing.
  void LaunchGameLink(double index);

  const str& GetLink(int index) const { return mLinks[static_cast<size_t>(index)]; }
  const str& GetSiteLink() const { return mSiteLink; }
  const str& GetConfig() const { return mConfig; }
  bool GetAutoExpand() const { return mAutoExpand; }
  // The window the script globals lead to, or null.
  static TXSellWindow* BoundWindow();

 private:
  void SetChildText(const str& name, const str& text);
  void HideChild(const str& name);
  void Recentre(const str& name);

  std::array<str, kLinks> mLinks;
  str mSiteLink;
  str mConfig = "xsell/xsell.xml";
  bool mAutoExpand = false;
};
