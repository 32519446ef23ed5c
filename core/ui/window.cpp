/*
 * Keeps a tree of on-screen windows and carries geometry, stacking, input and drawing through it.
 * Child lists run front to back, so hit testing walks them forward and drawing walks them
 * backward. Rectangles are relative to the parent, so points are shifted one ancestor at a time.
 * Input enters through OnEvent, which calls a virtual input operation and hands what stays
 * unhandled to a window further back or to the parent, ending at the modal boundary. Changes of
 * size and flags are reported to the modal window, which tracks what covers it. The serial
 * counter, the watcher list and the swallow flag are shared by all windows.
 */
#include "core/ui/window.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/base/settings.h"
#include "core/ui/drawfront.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowanim.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowspider.h"
#include "core/ui/windowstyle.h"

namespace {
// Counted up by the constructor and not given back, so the id still tells a destroyed window from
// a new one that landed at the same address.
int g_windowSerial = 0;

// Never destroyed: windows may still go during static destruction.
std::vector<TWindowWatcher*>& Watchers() {
  static auto* watchers = new std::vector<TWindowWatcher*>();
  return *watchers;
}
// One flag for all windows: whichever window's OnEvent next sees a character event clears it and
// reports the event as handled.
bool g_swallowNextChar = false;

// Tells OnEvent whose b and c must be converted when an event moves to another window; for other
// types these fields travel unchanged.
bool IsMouseEvent(int type) {
  return type == kEventLButtonDown || type == kEventOtherButton || type == kEventLButtonUp ||
         type == kEventMouseMove || type == kEventHover;
}

void Invalidate() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}
}  // namespace

TWindow::TWindow() : serialId_(g_windowSerial++) {}

// The order matters: the covering entry is cleared while parent_ still leads to the modal window,
// and the watchers hear of the children before they hear of this window.
TWindow::~TWindow() {
  if (anim_) {
    anim_->Detach();
    anim_ = nullptr;
  }
  TWindowManager* wm = TWindowManager::GetInstance();
  if (wm) wm->Invalidate();
  // The search starts at the parent. A modal window would otherwise stop at itself, and by now
  // virtual calls on it reach TWindow's own versions.
  if (TModalWindow* modal = parent_ ? parent_->GetModalWindow() : nullptr) {
    modal->SetCovering(this, false);
  }
  DestroyChildren();
  if (parent_) parent_->RemoveChild(this);
  // Fetched again because the children's destructors have run since the first call.
  wm = TWindowManager::GetInstance();
  if (wm) wm->OnWindowDestroyed(this);
  if (!Watchers().empty()) {
    // A copy is walked because OnWindowGone may change the shared list, which would invalidate
    // iterators into it. A watcher added meanwhile is not told of this window.
    std::vector<TWindowWatcher*> watchers = Watchers();
    for (TWindowWatcher* w : watchers) {
      // A watcher may remove another one while it is told.
      if (std::find(Watchers().begin(), Watchers().end(), w) != Watchers().end()) w->OnWindowGone(this, serialId_);
    }
  }
}

// Null and an already listed watcher are ignored, so adding twice still means one call per window
// and one removal.
void TWindow::AddWatcher(TWindowWatcher* watcher) {
  if (watcher && std::find(Watchers().begin(), Watchers().end(), watcher) == Watchers().end()) {
    Watchers().push_back(watcher);
  }
}

void TWindow::RemoveWatcher(TWindowWatcher* watcher) {
  Watchers().erase(std::remove(Watchers().begin(), Watchers().end(), watcher), Watchers().end());
}

// The task is detached and forgotten, not deleted. A later GetAnim makes a new one, and a second
// call here does nothing.
void TWindow::ReleaseAnim() {
  if (anim_) {
    anim_->Detach();
    anim_ = nullptr;
  }
}

TWindow* TWindow::Create() { return new TWindow(); }
TClassId TWindow::GetClassId() { return reinterpret_cast<TClassId>(&TWindow::Create); }
bool TWindow::IsKindOf(TClassId id) const { return id == GetClassId(); }

TModalWindow* AsModalWindow(TWindow* window) {
  if (!window || !window->IsKindOf(TModalWindow::GetClassId())) return nullptr;
  return static_cast<TModalWindow*>(window);
}

void TWindow::Init(TWindowStyle& style) {
  name_ = style.GetString("name", str());
  PlaceFromStyle(style);
}

// The second placement completes what Init had to put off, such as a centred position while the
// window's own size was still zero.
void TWindow::PostCreate(TWindowStyle& style) {
  if (style.GetBool("fit", false)) FitToChildren();
  PlaceFromStyle(style);
}

namespace {

// Coordinate codes: positions up to 40000 are pixels from the near edge, up to 106666 centred
// (80000 is the middle), above that from the far edge (160000 is the far edge); negative ones
// count from the far edge unless the style aligns. Sizes up to 80000 are pixels, above that
// relative to the parent (160000 reaches its far edge); negative sizes put the position at
// the window's far edge.
constexpr int kCodeNearMax = 40000;
constexpr int kCodeCentreMax = 106666;
constexpr int kCodeCentre = 80000;
constexpr int kCodeFar = 160000;
constexpr int kCodeSizeMax = 80000;

// Resolved values stay where a rectangle's edges can still be added up.
int ClampToInt(int64_t v) {
  // 2^29 is 536870912; a left edge and a width both at this limit add up to 2^30, which still fits
  // an int.
  constexpr int64_t kLimit = int64_t{1} << 29;
  return static_cast<int>(std::max(-kLimit, std::min(kLimit, v)));
}

// 40000 is a plain pixel, while 40001 and -1 are coded. PlaceFromStyle uses this to wait until the
// extents a code depends on are known.
bool IsCodedPosition(int v) { return v > kCodeNearMax || v < 0; }
bool IsCodedSize(int s) { return s < 0 || s > kCodeSizeMax; }

// Wide arithmetic: scripts may hand any 32-bit code.
int64_t ResolvePosition(int64_t v, int64_t size, int64_t parentSize, bool aligned) {
  // In an 800 wide parent, -10 gives 790; with alignment it stays -10.
  if (v < 0) return aligned ? v : parentSize + v;
  if (v <= kCodeNearMax) return v;
  // A 200 wide window in an 800 wide parent: 80000 gives 400 - 100 = 300, and 80010 gives 310.
  if (v <= kCodeCentreMax) return parentSize / 2 - size / 2 + (v - kCodeCentre);
  // In an 800 wide parent, 160000 gives 800 and 159900 gives 700.
  return v + parentSize - kCodeFar;
}

// One axis: the position and size codes with the centre and far-edge alignment bits, against
// the parent's extent (hasParent false: only the alignment applies).
void ResolveAxis(int* pos, int* size, bool centre, bool far, bool aligned, bool hasParent,
                 int parentSize) {
  int64_t v = *pos;
  int64_t s = *size;
  // Centred codes skip this shift because ResolvePosition takes off half the size itself.
  // Otherwise position 100 with size 40 becomes 80 when centred and 60 when aligned to the far
  // edge.
  if (v < kCodeNearMax || v > kCodeCentreMax) {
    if (centre) {
      v -= s / 2;
    } else if (far) {
      v -= s;
    }
  }
  if (s == 0 || !hasParent) {
    // Only the alignment applies.
  } else if (s > kCodeSizeMax && v <= kCodeNearMax) {
    // The position comes first because the size is measured from it. Position 20 and size 160000
    // in an 800 wide parent give 800 - 20 = 780, which ends at the parent's far edge.
    v = ResolvePosition(v, s, parentSize, aligned);
    s = s + parentSize - v - kCodeFar;
  } else if (s >= 0 && s <= kCodeSizeMax) {
    v = ResolvePosition(v, s, parentSize, aligned);
  } else if (s < 0 && -s <= kCodeSizeMax) {
    // The position names the far edge here: position 300 with size -100 becomes position 200 with
    // size 100.
    s = -s;
    v = ResolvePosition(v, s, parentSize, aligned) - s;
  } else if (s < 0 && v <= kCodeNearMax) {
    // A relative size below -80000 at a near position is taken as that relative size.
    s = -s;
    v = ResolvePosition(v, s, parentSize, aligned);
    s = s + parentSize - v - kCodeFar;
  } else {
    // A relative size with a centred or far-edge position.
    if (s < 0) s = -s;
    // For a centred code, d is the offset from the parent's middle. The size shrinks by twice
    // that, so the window keeps one parent edge and its centre moves by d.
    const int64_t d = v <= kCodeCentreMax ? v - kCodeCentre : v + parentSize - kCodeFar;
    if (d >= 0) {
      // Position 80010 and size 160000 in an 800 wide parent: d is 10, the size 780 and the
      // position 20, so the centre is at 410.
      s = s + parentSize - 2 * d - kCodeFar;
      v = 2 * d;
    } else {
      // The mirror case: 79990 gives d = -10, size 780 and position 0, so the centre is at 390.
      s = s + parentSize + 2 * d - kCodeFar;
      v = 0;
    }
  }
  *pos = ClampToInt(v);
  *size = ClampToInt(s);
}

}  // namespace

// Returns without changing anything while a code on either axis depends on an extent that is still
// zero. Bits 0x1 and 0x2 of the alignment act on x, 0x4 and 0x8 on y.
void TWindow::PlaceFromStyle(TWindowStyle& style) {
  int x = style.GetInt("x", 0);
  int y = style.GetInt("y", 0);
  // Without a size in the style the current one is used, so a window fitted to its children is
  // placed by its fitted size.
  int w = style.GetInt("w", GetWidth());
  int h = style.GetInt("h", GetHeight());
  const int parentW = parent_ ? parent_->GetWidth() : 0;
  const int parentH = parent_ ? parent_->GetHeight() : 0;
  if (parent_) {
    if ((IsCodedSize(w) || IsCodedPosition(x)) && parentW == 0) return;
    if ((IsCodedSize(h) || IsCodedPosition(y)) && parentH == 0) return;
  }
  // ResolveAxis leaves a position unresolved when the size is 0, so without this return a raw code
  // such as 80000 would be stored as a pixel coordinate.
  if (IsCodedPosition(x) && w == 0) return;
  if (IsCodedPosition(y) && h == 0) return;
  int align = style.GetInt("align", -1);
  const bool aligned = align != -1;
  // -1 has all bits set and would otherwise switch on every alignment at once. An explicit 0 sets
  // no bit either, but still counts as aligned for negative positions.
  if (!aligned) align = 0;
  ResolveAxis(&x, &w, (align & 0x1) != 0, (align & 0x2) != 0, aligned, parent_ != nullptr,
              parentW);
  ResolveAxis(&y, &h, (align & 0x4) != 0, (align & 0x8) != 0, aligned, parent_ != nullptr,
              parentH);
  // Extents already set are kept: the second pass after the children only fills in.
  MoveTo(rect_.left != 0 ? rect_.left : x, rect_.top != 0 ? rect_.top : y);
  // Zero stands for not set, each value on its own: a width of 200 stays, while a zero height
  // still takes the resolved one.
  SetSize(GetWidth() != 0 ? GetWidth() : w, GetHeight() != 0 ? GetHeight() : h);
}

// Without a parent there is nothing to resolve against and the values are taken as pixels. For a
// 100 wide window in a 500 wide parent, 80000 gives 250 - 50 = 200.
void TWindow::MoveToCoded(int x, int y) {
  if (!parent_) {
    MoveTo(x, y);
    return;
  }
  MoveTo(ClampToInt(ResolvePosition(x, GetWidth(), parent_->GetWidth(), false)),
         ClampToInt(ResolvePosition(y, GetHeight(), parent_->GetHeight(), false)));
}

bool TWindow::OnMouseHover(TPoint point) {
  TWindowManager* wm = TWindowManager::GetInstance();
  THoverHandler* handler = wm ? wm->GetHoverHandler() : nullptr;
  return handler ? handler->OnHover(this, point) : false;
}

void TWindow::OnSetFocus(TWindow* /*previous*/) {}

// Padded with spaces, not zeros: id 26 gives six spaces and then 1a.
str TWindow::GetIdName() const { return str::Format("%8x", static_cast<unsigned>(serialId_)); }

void TWindow::SetWindowFlags(unsigned flags) {
  // The caller's low byte is dropped: passing 0 to a window with flags 0x103 stores 0x003, so it
  // stays modal and focusable but is no longer visible.
  unsigned stored = (flags & ~kLowByte) | (flags_ & kLowByte);
  bool visibleChanged = ((stored ^ flags_) & kFlagVisible) != 0;
  flags_ = stored;
  if (visibleChanged) Invalidate();
  if (TModalWindow* modal = GetModalWindow()) {
    if (modal != this) ReportCovering(modal->GetWidth(), modal->GetHeight());
  }
}

// False is reported too, so a window that lost its opaque flag or its full size leaves the cover
// set. A modal window does not report itself.
void TWindow::ReportCovering(int width, int height) {
  TModalWindow* modal = GetModalWindow();
  if (!modal || modal == this) return;
  bool covers = (flags_ & kFlagOpaque) && GetWidth() == width && GetHeight() == height;
  modal->SetCovering(this, covers);
}

TWindow* TWindow::SetParent(TWindow* parent) {
  TWindow* old = parent_;
  parent_ = parent;
  return old;
}

bool TWindow::AddChild(TWindow* child, bool check) {
  if (!child || child == this) return false;
  bool present = child->parent_ == this;
  if (present) {
    // The parent pointer alone does not prove membership, since SetParent changes it without
    // touching a list; the list decides.
    present = false;
    for (TWindow* c : children_) present = present || c == child;
  }
  if (!present) {
    if (child->parent_) child->parent_->RemoveChild(child);
    children_.push_front(child);
    child->parent_ = this;
    Invalidate();
  }
  // OnAttach runs with the child already linked, so it can look up its ancestors. A refused child
  // is unlinked but not deleted, and the caller keeps it.
  if (check && !child->OnAttach()) {
    child->parent_ = nullptr;
    if (!children_.empty() && children_.front() == child) children_.pop_front();
    child->SetSize(child->GetWidth(), child->GetHeight());
    return false;
  }
  return true;
}

void TWindow::RemoveChild(TWindow* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (*it == child) {
      children_.erase(it);
      Invalidate();
      break;
    }
  }
  if (child->parent_ == this) {
    // Without this the modal window would go on counting a child that has left it as covering.
    if (TModalWindow* modal = GetModalWindow()) modal->SetCovering(child, false);
    child->parent_ = nullptr;
  }
}

void TWindow::ChangeZOrder(int mode, TWindow* sibling) {
  if (!parent_) return;
  std::list<TWindow*>& list = parent_->children_;
  auto self = list.begin();
  while (self != list.end() && *self != this) ++self;
  if (self == list.end()) return;
  switch (mode) {
    case 0:
      list.erase(self);
      list.push_back(this);
      break;
    case 1:
      list.erase(self);
      list.push_front(this);
      break;
    case 2:
      if (self == list.begin()) return;
      // In the list c b a, moving a puts it before b and gives c a b.
      list.splice(std::prev(self), list, self);
      break;
    case 3: {
      auto next = std::next(self);
      if (next == list.end()) return;
      // The neighbour behind is moved in front instead: c a b becomes a c b when c steps back.
      list.splice(self, list, next);
      break;
    }
    default: {
      // The window leaves the list before the sibling is looked up, so naming the window itself
      // counts as a missing sibling and puts it at the back.
      list.erase(self);
      auto at = list.begin();
      while (at != list.end() && *at != sibling) ++at;
      if (at == list.end()) {
        list.push_back(this);
        return;  // no invalidation for a missing sibling
      }
      list.insert(at, this);
      break;
    }
  }
  Invalidate();
}

void TWindow::ForEachChild(TWindowSpider* spider, bool reverse) {
  if (!spider) return;
  if (reverse) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
      if (!spider->Visit(*it)) return;
    }
    return;
  }
  for (auto it = children_.begin(); it != children_.end();) {
    TWindow* child = *it;
    ++it;  // the visitor may remove the visited child
    if (!spider->Visit(child)) return;
  }
}

// Each child is unlinked before the delete, so its destructor finds no parent to call back.
// Reading the front anew each round also copes with a destructor that changes the list.
void TWindow::DestroyChildren() {
  while (!children_.empty()) {
    TWindow* child = children_.front();
    children_.pop_front();
    child->parent_ = nullptr;
    delete child;
  }
}

// Goes through the window manager, so the children outlive this call, unlike with DestroyChildren.
// The forward walk is needed because the visitor takes children out of the list.
void TWindow::DeleteChildren() {
  ChildrenDelete visitor(this, TWindowManager::GetInstance());
  ForEachChild(&visitor, false);
}

// Searches depth first and front to back, so among equal names the frontmost branch wins. A
// negative depth is passed on as -1 and does not run out.
TWindow* TWindow::FindChild(const str& name, int depth) {
  if (name_ == name) return this;
  if (depth == 0) return nullptr;
  for (TWindow* child : children_) {
    if (TWindow* found = child->FindChild(name, depth < 0 ? -1 : depth - 1)) return found;
  }
  return nullptr;
}

bool TWindow::IsShownInModal() const {
  for (const TWindow* w = this; w; w = w->parent_) {
    // Tested before the modal flag, so a hidden modal window makes everything in it count as not
    // shown.
    if (!(w->flags_ & kFlagVisible)) return false;
    if (w->flags_ & kFlagModal) return true;
  }
  return false;
}

TWindow* TWindow::FindChildAt(TPoint point, std::list<TWindow*>::const_iterator from) {
  for (auto it = from; it != children_.cend(); ++it) {
    TWindow* child = *it;
    // Hidden children are passed over, which lets the point reach a window behind them.
    if (child->rect_.Contains(point.x, point.y) && child->IsShownInModal()) return child;
  }
  return this;
}

TWindow* TWindow::FindDeepestChildAt(TPoint point, int depth) {
  TWindow* window = this;
  for (;;) {
    // Also reached when a positive depth runs out during the descent; -1 is not counted down.
    if (depth == 0) return nullptr;
    TWindow* child = window->FindChildAt(point);
    if (child == window) return window;
    point = child->ParentToLocal(point);
    window = child;
    if (depth > 0) --depth;
  }
}

TModalWindow* TWindow::GetModalWindow() {
  for (TWindow* w = this; w; w = w->parent_) {
    // The nearest modal flag ends the search even when that window is not a TModalWindow; the
    // result is then null and no outer one is tried.
    if (w->flags_ & kFlagModal) return AsModalWindow(w);
  }
  return nullptr;
}

// rect_ is already in the parent's coordinates, so the sum starts with the parent's offset;
// LocalToGlobal starts with the window's own.
TRect TWindow::GetGlobalRect() const {
  TRect r = rect_;
  for (const TWindow* p = parent_; p; p = p->parent_) {
    r.left += p->rect_.left;
    r.right += p->rect_.left;
    r.top += p->rect_.top;
    r.bottom += p->rect_.top;
  }
  return r;
}

TPoint TWindow::LocalToGlobal(TPoint p) const {
  for (const TWindow* w = this; w; w = w->parent_) p = w->LocalToParent(p);
  return p;
}

// Walking upward works for this direction as well, because the steps are plain subtractions and
// their order does not matter.
TPoint TWindow::GlobalToLocal(TPoint p) const {
  for (const TWindow* w = this; w; w = w->parent_) p = w->ParentToLocal(p);
  return p;
}

void TWindow::MoveTo(int x, int y) {
  int w = rect_.Width(), h = rect_.Height();
  rect_ = TRect(x, y, x + w, y + h);
  Invalidate();
}

void TWindow::SetSize(int width, int height) {
  rect_.right = rect_.left + width;
  rect_.bottom = rect_.top + height;
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) return;
  wm->OnWindowResized(this);
  TWindow* root = wm->GetRootWindow();
  if (root) ReportCovering(root->GetWidth(), root->GetHeight());
}

void TWindow::FitToChildren() {
  GetLargest largest(this);
  ForEachChild(&largest, false);
  SetSize(largest.mRight, largest.mBottom);
}

TWindowAnim* TWindow::GetAnim() {
  if (anim_) return anim_;
  TModalWindow* modal = GetModalWindow();
  if (!modal) return nullptr;
  // The task goes to the modal window's list and this class does not delete it; anim_ lets later
  // calls reuse it.
  anim_ = new TWindowAnim(this, modal->GetClock());
  modal->AddTask(anim_);
  return anim_;
}

int TWindow::SetTimer(int ms, bool repeat, bool restart, bool catchUp) {
  TWindowAnim* anim = GetAnim();
  return anim ? anim->SetTimer(ms, repeat, restart, catchUp) : 0;
}

void TWindow::SetSwallowNextChar(bool on) { g_swallowNextChar = on; }
bool TWindow::SwallowNextChar() { return g_swallowNextChar; }

// Runs in stages: a swallowed character, the window's own operation, the focus for a press, then
// passing the event on. focusMoved travels with it so that one press moves the focus at most once.
bool TWindow::OnEvent(const TEvent& e, bool focusMoved) {
  bool handled = false;
  const TPoint point{e.b, e.c};
  if ((e.type == kEventChar || e.type == kEventWideChar) && g_swallowNextChar) {
    g_swallowNextChar = false;
    return true;
  }
  switch (e.type) {
    case kEventLButtonDown: handled = OnMouseDown(point); break;
    case kEventOtherButton: handled = OnMouseButton(point, e.a); break;
    case kEventLButtonUp: handled = OnMouseUp(point); break;
    case kEventMouseMove: handled = OnMouseMove(point); break;
    case kEventHover: handled = OnMouseHover(point); break;
    case kEventKeyDown: handled = OnKeyDown(static_cast<uint8_t>(e.a & 0xFF), e.d); break;
    case kEventKeyUp: handled = OnKeyUp(static_cast<uint8_t>(e.a & 0xFF)); break;
    case kEventChar: handled = OnChar(static_cast<uint8_t>(e.a & 0xFF)); break;
    case kEventWideChar: {
      str text = StrFromCodePoint(static_cast<uint32_t>(e.a));
      handled = OnText(text);
      // 0x41 is one byte of text and may go on to OnChar as 65; 0xE9 takes two bytes in UTF-8 and
      // does not.
      if (!handled && text.Length() == 1) handled = OnChar(static_cast<uint8_t>(e.a & 0xFF));
      break;
    }
    default: break;
  }
  // Comes after the handler and also applies to a handled press. If no window from here up is
  // focusable, focusMoved stays false and the next window to get the event looks again.
  if (e.type == kEventLButtonDown && !focusMoved) {
    TWindow* target = this;
    while (target && !(target->flags_ & kFlagFocusable)) target = target->parent_;
    if (target) {
      if (TWindowManager* wm = TWindowManager::GetInstance()) wm->SetFocusWindow(target);
      focusMoved = true;
    }
  }
  if (handled) return true;

  // Unhandled input does not leave the modal window. A button release or a key press becomes a
  // message here, for example raw:A for 0x41; other events just end.
  if (flags_ & kFlagModal) {
    if (!GetSettingBool("overlaymouse")) {
      str name;
      if (e.type == kEventLButtonUp) {
        name = "mouse:up";
      } else if (e.type == kEventKeyDown) {
        name = str("raw:") + static_cast<char>(e.a & 0xFF);
      }
      TWindowManager* wm = TWindowManager::GetInstance();
      if (!name.IsEmpty() && wm) wm->PostMessage(new TMessage(kPressAnyKey, name, nullptr));
    }
    return false;
  }

  if (!parent_) return false;
  TEvent up = e;
  const bool mouse = IsMouseEvent(e.type);
  if (mouse) {
    TPoint p = LocalToParent(point);
    up.b = p.x;
    up.c = p.y;
  }
  auto self = parent_->children_.cbegin();
  while (self != parent_->children_.cend() && *self != this) ++self;
  // The search starts one past this window, so it finds windows further back. If this window is
  // not in the list the range is empty and the parent gets the event.
  auto from = self == parent_->children_.cend() ? self : std::next(self);
  // A key event's b and c were not converted, so they are looked up as they stand in the parent's
  // coordinates; (0, 0) can hit a sibling at the parent's origin.
  TWindow* sibling = parent_->FindChildAt(TPoint{up.b, up.c}, from);
  if (sibling == parent_) return parent_->OnEvent(up, focusMoved);
  TPoint global = parent_->LocalToGlobal(TPoint{up.b, up.c});
  TWindow* target = sibling->FindDeepestChildAt(sibling->GlobalToLocal(global), -1);
  if (!target) target = sibling;
  if (mouse) {
    TPoint p = target->GlobalToLocal(global);
    up.b = p.x;
    up.c = p.y;
  }
  return target->OnEvent(up, focusMoved);
}

bool TWindow::DrawTree(int pass) {
  if (!(flags_ & kFlagVisible)) return false;
  if (pass == 1) {
    // A window joins the backdrop only if its parent did. The flag set below carries this down the
    // tree and lets pass 2 skip the window.
    if (!(flags_ & kFlagBackdrop) || !parent_ || !(parent_->flags_ & kFlagDrawnInBackdrop)) {
      return false;
    }
    flags_ |= kFlagDrawnInBackdrop;
  } else if (pass == 2 && (flags_ & kFlagDrawnInBackdrop)) {
    return false;
  }
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowDrawFront* front = wm ? wm->GetDrawFront() : DefaultWindowDrawFront();
  TRect global = GetGlobalRect();
  TRect clip;
  clip.Intersect(front->GetClip(), global);
  // The children are clipped to this area too, so nothing of them could show; true still tells the
  // caller that the window took part in the pass.
  if (clip.IsEmpty()) return true;
  front->PushViewport(global);
  front->PushClip(clip);
  Draw();
  // Back to front, so the topmost child is painted last.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    TWindow* child = *it;
    if (child->flags_ & kFlagModal) continue;
    child->DrawTree(pass);
  }
  DrawAfterChildren();
  // Popped after DrawAfterChildren, which thus still works in this window's viewport and clip.
  front->PopViewport();
  front->PopClip();
  return true;
}
