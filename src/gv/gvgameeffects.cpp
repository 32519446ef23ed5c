/*
 * Loads, copies, times and draws effects that are bound to an object. The drawing ones change a
 * copy of the incoming draw specification and send a frame back through the object's DrawFrame, so
 * the caller's specification stays untouched. The glow's strength changes in timer ticks and is
 * only read while drawing. The move highlight and the phantom hold weak references to a field
 * object, so they look it up again on each call. The grid and the view are file-wide pointers set
 * by Install.
 */
#include "src/gv/gvgameeffects.h"

#include <cstdio>
#include <cstdlib>

#include "core/files/xml.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvtextures.h"
#include "src/gv/gvxml.h"
#include "src/gv/statenames.h"

namespace {

// Borrowed, not owned: Install just replaces the pointer, so whoever installs an object has to
// install null before deleting it.
GVNavigationGrid* g_grid = nullptr;
GVFieldView* g_view = nullptr;

// A positive float attribute, else the default.
float PositiveAttr(TXmlNode* element, const char* name, float def) {
  // Zero and negative values fall back to the default as well, which keeps the alpha divider
  // usable as a divisor.
  float v = GetFloatAttr(element, name, def);
  return v > 0 ? v : def;
}

}  // namespace

GVNavigationGrid* GVNavigationGrid::Current() { return g_grid; }
void GVNavigationGrid::Install(GVNavigationGrid* grid) { g_grid = grid; }
GVFieldView* GVFieldView::Current() { return g_view; }
void GVFieldView::Install(GVFieldView* view) { g_view = view; }
float GVFieldView::Scale() { return g_view ? g_view->GetViewScale() : 1.0f; }

// --- the move highlight ---

GVBase* GVMovedRectHighlight::CopyTo(GVBase* target) {
  // The target is not copied, so a fresh copy needs its own SetTarget before Start succeeds.
  return target && target->GetKind() == kGVKindEffect ? target : nullptr;
}

bool GVMovedRectHighlight::Start() { return target_.Get() != nullptr; }

bool GVMovedRectHighlight::Stop() {
  // After this a new Start fails until a target is set again.
  target_.Clear();
  return true;
}

bool GVMovedRectHighlight::Update(const TDrawSpec& spec) {
  (void)spec;
  // The object may have been deleted since the last call, in which case this is null and nothing
  // is outlined.
  GVFieldObject* object = target_.Get();
  if (object)
    if (GVNavigationGrid* grid = GVNavigationGrid::Current()) grid->DrawDebug(object);
  return true;
}

// --- the additive pass ---

bool GVObjectHighlight::Load(TXmlNode* element, GVBase* owner) {
  if (!GVEffect::Load(element, owner)) return false;
  alphaDivider = PositiveAttr(element, "alpha_divider", 2.0f);
  // Set after the base Load, so it replaces both the constructor's kUpdate and whatever the base
  // left there.
  targets = kDraw;
  return true;
}

GVBase* GVObjectHighlight::CopyTo(GVBase* target) {
  // An effect of another class fails the cast and gives null, before anything is written to it.
  auto* t = target && target->GetKind() == kGVKindEffect ? dynamic_cast<GVObjectHighlight*>(target) : nullptr;
  if (!t || !GVEffect::CopyTo(t)) return nullptr;
  t->alphaDivider = alphaDivider;
  return t;
}

void GVObjectHighlight::Draw(const TDrawSpec& spec) {
  GVFrame* frame = bound ? bound->GetCurrentFrame() : nullptr;
  if (!frame) return;
  TDrawSpec copy = spec;
  // With the default divider of 2, an object drawn at alpha 0.8 gets a second pass at 0.4.
  copy.mAlpha = copy.mAlpha / alphaDivider;
  copy.mBlendMode = GVData::kBlendAdd;
  bound->DrawFrame(copy, frame);
}

// --- the blur ---

bool GVObjectBlur::Load(TXmlNode* element, GVBase* owner) {
  if (!GVEffect::Load(element, owner)) return false;
  blurDelta = PositiveAttr(element, "blur_delta", 2.0f);
  targets = kDraw;
  return true;
}

GVBase* GVObjectBlur::CopyTo(GVBase* target) {
  auto* t = target && target->GetKind() == kGVKindEffect ? dynamic_cast<GVObjectBlur*>(target) : nullptr;
  if (!t || !GVEffect::CopyTo(t)) return nullptr;
  t->blurDelta = blurDelta;
  return t;
}

void GVObjectBlur::Draw(const TDrawSpec& spec) {
  GVFrame* frame = bound ? bound->GetCurrentFrame() : nullptr;
  if (!frame) return;
  const float d = blurDelta, a = spec.mAlpha;
  // The centre, the four sides, the four corners; each ring weighs half the one inside.
  struct Offset {
    float x, y, weight;
  };
  // The weights add up to one whole frame: 0.25 + 4 * 0.125 + 4 * 0.0625 = 1.
  static const Offset kOffsets[9] = {{0, 0, 0.25f},    {-1, 0, 0.125f},   {1, 0, 0.125f},
                                     {0, -1, 0.125f},  {0, 1, 0.125f},    {-1, 1, 0.0625f},
                                     {1, 1, 0.0625f},  {-1, -1, 0.0625f}, {1, -1, 0.0625f}};
  TDrawSpec copy = spec;
  // The starting position is kept apart because place overwrites the matrix each time; moving it
  // relative to the last draw would let the offsets pile up. With tx 100 and a delta of 2, the
  // left draw is at 98.
  const float tx = copy.mMatrix.m[2][0], ty = copy.mMatrix.m[2][1];
  auto place = [&](const Offset& o) {
    copy.mMatrix.m[2][0] = tx + o.x * d;
    copy.mMatrix.m[2][1] = ty + o.y * d;
  };
  // The first pass has zero tint and carries the weight in alpha; it must come first so that the
  // additive pass lands on top of it.
  for (int i = 0; i < 4; ++i) copy.mTint[i] = 0;
  copy.mBlendMode = GVData::kBlendNormal;
  for (const Offset& o : kOffsets) {
    place(o);
    copy.mAlpha = o.weight * a;
    bound->DrawFrame(copy, frame);
  }
  copy.mBlendMode = GVData::kBlendAdd;
  copy.mAlpha = a;
  for (const Offset& o : kOffsets) {
    place(o);
    // In the second pass the weight moves to the colour while alpha stays at the object's own. The
    // fourth tint value has to go back to 1 because the first pass set it to 0.
    copy.mTint[0] = copy.mTint[1] = copy.mTint[2] = o.weight;
    copy.mTint[3] = 1;
    bound->DrawFrame(copy, frame);
  }
}

// --- the glow ---

bool GVObjectHighlightGlow::Load(TXmlNode* element, GVBase* owner) {
  if (!GVEffect::Load(element, owner)) return false;
  float m = GetFloatAttr(element, "max_alpha", 1.0f);
  // Anything outside the range above 0 up to 1 counts as 1.
  maxLevel = m > 0 && m <= 1 ? m : 1.0f;
  int c[4];
  str text = element->GetAttribute("tint");
  // All four integers must be read, otherwise the default tint is used whole; "255,0,51,255" gives
  // 1, 0, 0.2, 1.
  if (!text.IsEmpty() && std::sscanf(text.CStr(), "%d,%d,%d,%d", &c[0], &c[1], &c[2], &c[3]) == 4) {
    for (int i = 0; i < 4; ++i) tint[i] = static_cast<float>(c[i]) / 255.0f;
  } else {
    const float def[4] = {0.6f, 0.5f, 0.1f, 1.0f};
    for (int i = 0; i < 4; ++i) tint[i] = def[i];
  }
  targets = kDraw;
  return true;
}

GVBase* GVObjectHighlightGlow::CopyTo(GVBase* target) {
  auto* t = target && target->GetKind() == kGVKindEffect ? dynamic_cast<GVObjectHighlightGlow*>(target) : nullptr;
  if (!t || !GVEffect::CopyTo(t)) return nullptr;
  t->maxLevel = maxLevel;
  for (int i = 0; i < 4; ++i) t->tint[i] = tint[i];
  return t;
}

bool GVObjectHighlightGlow::Start() {
  // Reset before the check, so a glow that cannot start is left dark too.
  level = 0;
  falling = false;
  if (!bound) return false;
  return StartTimer(30);
}

bool GVObjectHighlightGlow::Stop() {
  falling = false;
  level = 0;
  StopTimer();
  return true;
}

// With maxLevel 1 the level goes 0, 0.11, 0.209 and so on, passing 1 on the 23rd tick; the 24th
// sets it to exactly 1 and turns it round. Falling takes as many ticks, so a full pulse is 48
// ticks, about 1.4 seconds at 30 ms.
bool GVObjectHighlightGlow::Tick(TAnimTask* caller) {
  (void)caller;
  // Each half aims 0.1 beyond its end, so it gets there in a few steps and turns.
  if (!falling) {
    if (level < maxLevel) {
      level += 0.1f * (maxLevel + 0.1f - level);
    } else {
      level = maxLevel;
      falling = true;
    }
  } else {
    if (level > 0) {
      level -= 0.1f * (level + 0.1f);
    } else {
      // The last falling step can end slightly below 0, so the level is set to 0 before it rises
      // again.
      level = 0;
      falling = false;
    }
  }
  return true;
}

void GVObjectHighlightGlow::Draw(const TDrawSpec& spec) {
  // Skips the pass at the dark end of the pulse, including the slightly negative level before the
  // turn.
  if (!(level > 0.001f)) return;
  GVFrame* frame = bound ? bound->GetCurrentFrame() : nullptr;
  if (!frame) return;
  TDrawSpec copy = spec;
  for (int i = 0; i < 4; ++i) copy.mTint[i] = tint[i];
  copy.mAlpha = copy.mAlpha * level;
  copy.mBlendMode = GVData::kBlendAdd;
  bound->DrawFrame(copy, frame);
}

// --- the wish phantom ---

bool GVObjectWishPhantom::Load(TXmlNode* element, GVBase* owner) {
  if (!GVEffect::Load(element, owner)) return false;
  targets = kDraw;
  return true;
}

GVBase* GVObjectWishPhantom::CopyTo(GVBase* target) {
  return target && target->GetKind() == kGVKindEffect ? target : nullptr;
}

bool GVObjectWishPhantom::Stop() {
  target_.Clear();
  return true;
}

void GVObjectWishPhantom::Draw(const TDrawSpec& spec) {
  GVFieldObject* object = target_.Get();
  // States and frames are both needed: the state is found by name, and its first entry picks the
  // frame.
  if (!object || !bound || !bound->states || !bound->frames) return;
  str name = str::Format("phantom_%s", object->GetFirstWish().CStr());
  GVState* phantom = bound->states->GetItem(bound->states->Find(GVStateKey(name)));
  // An object without a picture for this wish simply shows no phantom.
  if (!phantom) return;
  GVFrame* frame = bound->frames->GetItem(phantom->GetFrameAt(0));
  if (!frame) return;
  GVState* current = bound->GetCurrentState();
  float cx = current ? current->deltaX : 0, cy = current ? current->deltaY : 0;
  float s = GVFieldView::Scale();
  TDrawSpec copy = spec;
  // The incoming rectangle belongs to the frame being shown, so it is replaced by the phantom
  // frame's own.
  copy.mSourceRect = TRect(frame->left, frame->top, frame->right, frame->bottom);
  copy.mAlpha = copy.mAlpha * 0.8f;
  copy.mBlendMode = GVData::kBlendNormal;
  // Only the difference between the two states is added, scaled to the view: deltas of 30 and 10
  // at scale 0.5 move the picture by 10.
  copy.mMatrix.m[2][0] += (phantom->deltaX - cx) * s;
  copy.mMatrix.m[2][1] += (phantom->deltaY - cy) * s;
  bound->DrawFrame(copy, frame);
}

// Each name registered here equals the GetTypeName of the class it makes, so the two have to
// change together.
void GVRegisterGameEffects(GVEffectRegistry& r) {
  r.Register("MovedRectHighlight", [] { return new GVMovedRectHighlight(); });
  r.Register("ObjectHighlight", [] { return new GVObjectHighlight(); });
  r.Register("ObjectBlur", [] { return new GVObjectBlur(); });
  r.Register("ObjectHighlightGlow", [] { return new GVObjectHighlightGlow(); });
  r.Register("WishPhantom", [] { return new GVObjectWishPhantom(); });
}
