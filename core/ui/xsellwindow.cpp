/*
 * Fills a panel of game adverts from an XML file and opens the link that a script call picks. The
 * newest window built while a script exists takes over two script globals, which reach it through
 * the file-level pointer g_bound; its destructor clears them. Init has to set the file name before
 * SetupXSell reads it, and SetupXSell has to run before LaunchGameLink has links to open. Slot
 * names count from 1, while mLinks counts from 0.
 */
#include "core/ui/xsellwindow.h"

#include <cmath>
#include <memory>

#include "core/base/debuglog.h"
#include "core/files/xml.h"
#include "core/script/luabind.h"
#include "core/ui/textholder.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "platform/url.h"

namespace {

TXSellWindow* g_bound = nullptr;
lua_State* g_boundState = nullptr;

void ScriptSetupXSell() {
  if (g_bound) g_bound->SetupXSell();
}

void ScriptLaunchGameLink(double index) {
  if (g_bound) g_bound->LaunchGameLink(index);
}

void OpenLink(const str& url) {
  if (url.IsEmpty()) return;
  if (!platform::IsOpenableUrl(url.ToStdString())) {
    LogPrintf("Refused to open the link '%s': only http:// and https:// addresses open", url.CStr());
    return;
  }
  if (TWindowHost* host = GetWindowHost()) host->OpenUrl(url);
}

}  // namespace

TXSellWindow::TXSellWindow() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  // Without a script nothing is bound, and g_bound keeps the window it had.
  if (!script) return;
  g_bound = this;
  g_boundState = script->GetState();
  LuaBindFunction(g_boundState, "SetupXSell", &ScriptSetupXSell);
  LuaBindFunction(g_boundState, "LaunchGameLink", &ScriptLaunchGameLink);
}

TXSellWindow::~TXSellWindow() {
  // A newer window may hold the globals by now; they must then survive this one.
  if (g_bound != this) return;
  g_bound = nullptr;
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  // The script may have changed since the binding, so the saved state is only compared until it
  // proves to be the current one.
  if (script && script->GetState() == g_boundState) {
    LuaUnbind(g_boundState, "SetupXSell");
    LuaUnbind(g_boundState, "LaunchGameLink");
  }
  g_boundState = nullptr;
}

TXSellWindow* TXSellWindow::BoundWindow() { return g_bound; }

TWindow* TXSellWindow::Create() { return new TXSellWindow(); }
// The address of Create serves as the class id, so no table of ids is needed.
TClassId TXSellWindow::GetClassId() { return reinterpret_cast<TClassId>(&TXSellWindow::Create); }
bool TXSellWindow::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void TXSellWindow::Init(TWindowStyle& style) {
  mConfig = style.GetString("config", mConfig);
  mAutoExpand = style.GetBool("autoexpand", false);
}

void TXSellWindow::SetChildText(const str& name, const str& text) {
  // A missing child and a child that holds no text both give null here and are skipped.
  if (auto* holder = dynamic_cast<TTextHolder*>(FindChild(name, -1))) holder->SetText(text);
}

void TXSellWindow::HideChild(const str& name) {
  if (TWindow* child = FindChild(name, -1)) child->SetWindowFlags(child->GetFlags() & ~kFlagVisible);
}

// Moves a child so that its old top left corner becomes its centre. A 20 by 10 button at (100, 40)
// in its parent goes to (90, 35) with autoexpand on. Every call shifts from the current place, so
// a second SetupXSell on the same children would move them again.
void TXSellWindow::Recentre(const str& name) {
  TWindow* child = FindChild(name, -1);
  if (!child || child == this) return;
  TRect r = child->GetGlobalRect();
  TPoint at{r.left, r.top};
  if (mAutoExpand && child->GetParent()) at = child->GetParent()->GlobalToLocal(at);
  child->MoveTo(at.x - child->GetWidth() / 2, at.y - child->GetHeight() / 2);
}

void TXSellWindow::SetupXSell() {
  int count = 0;
  TXmlNode doc;
  doc.LoadFromFile(mConfig);
  if (TXmlNode* root = doc.FindChild("xsell")) {
    bool siteLink = false;
    for (size_t i = 0; i < root->ChildCount(); ++i) {
      TXmlNode* node = root->Child(i);
      str tag = node->GetName();
      if (tag == "gameinfo") {
        // The window holds seven links; later entries are left out.
        if (count >= kLinks) continue;
        // Counts games alone, so other elements between them use up no slot.
        ++count;
        if (dynamic_cast<TTextHolder*>(FindChild(str::Format("descrip%d", count), -1))) {
          str text = node->GetAttribute("description");
          str linkText = node->GetAttribute("linktext");
          if (!linkText.IsEmpty()) {
            text = text + " <u><font color=\"003cff\"><a id='" + str::Format("xsellbutton%d", count) +
                   "'>" + linkText + "</a></font></u>";
          }
          SetChildText(str::Format("descrip%d", count), text);
        }
        mLinks[static_cast<size_t>(count - 1)] = node->GetAttribute("link");
      } else if (tag == "sitelink") {
        siteLink = true;
        mSiteLink = node->GetAttribute("link");
      } else if (tag == "centertext") {
        SetChildText("centertext1", node->GetAttribute("text1"));
        SetChildText("centertext2", node->GetAttribute("text2"));
      }
    }
    if (!siteLink) HideChild("gamesite");
  } else {
    LogPrintf("Cross-promotion: no \"xsell\" element in %s", mConfig.CStr());
  }
  // With three games this hides slots 4 to 8. Slot 8 has no link and is hidden even when seven
  // games are listed.
  for (int slot = count + 1; slot <= kSlots; ++slot) {
    HideChild(str::Format("descrip%d", slot));
    HideChild(str::Format("xsellbutton%d", slot));
  }
  for (int i = 1; i <= kLinks; ++i) Recentre(str::Format("xsellbutton%d", i));
  Recentre("sitelogo");
  Recentre("vorniclogo");
  Recentre("gamesite");
}

void TXSellWindow::LaunchGameLink(double index) {
  // Written as a negated test so that NaN is turned away too; converting NaN or a huge double to
  // int is undefined. The cast then drops the fraction: 2.9 picks game 2.
  if (!(std::fabs(index) < 1e9)) return;
  int i = static_cast<int>(index);
  if (i == 0) {
    OpenLink(mSiteLink);
  } else if (i >= 1 && i <= kLinks) {
    OpenLink(mLinks[static_cast<size_t>(i - 1)]);
  }
}
