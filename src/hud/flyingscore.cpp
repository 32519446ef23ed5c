/*
 * Moves a visual object along keyframes of offset, scale, centre, rotation and alpha, and hides it
 * when the flight ends. A style table or StartStraightFlight builds the path, SetPath copies it
 * and Start notes the time; each timer tick then passes the clock to Advance, which calls Evaluate
 * and stops the flight when it is over. Evaluate overwrites the output's offsets, so the score
 * adds its origin after it on every running tick. The pool holds plain pointers and takes an
 * object as free when it is not running. All flights share one view source.
 */
#include "src/hud/flyingscore.h"

#include <iterator>
#include <memory>

#include "core/script/luawrap.h"
#include "core/ui/windowanim.h"
#include "core/ui/windowstyle.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"

// --- the field view

namespace {

// Without a game window or a field layer the view is left untouched and the answer is false.
bool FieldLayerView(GFlyView* view) {
  GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd();
  GVManager* field = wnd ? wnd->GetFieldLayer() : nullptr;
  if (!field) return false;
  view->origin = TVec2(field->Viewport().left, field->Viewport().top);
  view->zoom = 1.0f;
  return true;
}

GFlyViewSource g_viewSource = &FieldLayerView;

}  // namespace

// Null brings back the default, so g_viewSource is never null and GetFlyView calls it unchecked.
void SetFlyViewSource(GFlyViewSource source) { g_viewSource = source ? source : &FieldLayerView; }

bool GetFlyView(GFlyView* view) { return g_viewSource(view); }

// --- GVFlyingObject

void GVFlyingObject::SetPath(const GVKeyframePath& path, float seconds, bool viewRelative) {
  mPath = path;
  mViewRelative = viewRelative;
  // The fraction of a millisecond is cut off. A flight under way keeps its start time, so a new
  // path is entered at the time already elapsed.
  mDuration = static_cast<int>(seconds * 1000.0f);
}

void GVFlyingObject::Start() {
  // A second Start must not reset the time, or the running flight would jump back to its
  // beginning.
  if (mRunning) return;
  ResetStartTime();
  mRunning = true;
  if (mOutput) {
    mOutput->visible = true;
    mOutput->dirty = true;
  }
}

void GVFlyingObject::Stop() {
  if (!mRunning) return;
  if (mOutput) {
    mOutput->visible = false;
    mOutput->dirty = true;
  }
  mRunning = false;
  mStartTime = 0;
}

bool GVFlyingObject::Evaluate(float t) {
  if (!mOutput || mPath.empty()) return false;
  // The first keyframe strictly later than t: with keys 1, 2 and 3, t = 2 gives 3 here and 2 as
  // the lower one. The divisor below is therefore always above zero.
  auto upper = mPath.upper_bound(t);
  GVData state;
  bool inside = false;
  if (upper == mPath.begin()) {
    state.Assign(upper->second);
    state.visible = false;
  } else {
    const GVData& lo = std::prev(upper)->second;
    // A path of one keyframe ends here or in the branch above, so it is never inside.
    if (upper == mPath.end()) {
      state.Assign(lo);
      state.visible = false;
    } else {
      const GVData& hi = upper->second;
      float t0 = std::prev(upper)->first;
      float f = (t - t0) / (upper->first - t0);
      auto mix = [f](float a, float b) { return a + (b - a) * f; };
      state.Assign(lo);
      state.deltaX = mix(lo.deltaX, hi.deltaX);
      state.deltaY = mix(lo.deltaY, hi.deltaY);
      state.scaling = mix(lo.scaling, hi.scaling);
      state.centerX = mix(lo.centerX, hi.centerX);
      state.centerY = mix(lo.centerY, hi.centerY);
      state.rotate = mix(lo.rotate, hi.rotate);
      state.alpha = mix(lo.alpha, hi.alpha);
      // Visibility cannot be blended; it holds from one keyframe until the next.
      state.visible = lo.visible;
      inside = true;
    }
  }
  float zoom = 1.0f;
  GFlyView view;
  if (mViewRelative && GetFlyView(&view)) zoom = view.zoom;
  // The path's own scaling divides the centre, without the view's zoom: centre 10 at scaling 2
  // gives 5 at any zoom.
  float s = state.scaling;
  mOutput->deltaX = state.deltaX * zoom;
  mOutput->deltaY = state.deltaY * zoom;
  mOutput->scaling = s * zoom;
  // A path scaled to 0 keeps its centre unscaled rather than dividing by zero.
  mOutput->centerX = s != 0.0f ? state.centerX / s : state.centerX;
  mOutput->centerY = s != 0.0f ? state.centerY / s : state.centerY;
  mOutput->rotate = state.rotate;
  mOutput->visible = state.visible;
  mOutput->alpha = state.alpha;
  mOutput->dirty = true;
  return inside;
}

bool GVFlyingObject::Advance(uint32_t now) {
  if (!mRunning) return false;
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  uint32_t elapsed = now - mStartTime;
  float t = static_cast<float>(elapsed) / 1000.0f;
  bool inside = mOutput ? Evaluate(t) : false;
  // A tick exactly at the duration still runs. A negative duration counts as 0, since the cast
  // would turn it into a huge one. Stop comes after Evaluate so that the output ends hidden.
  if (elapsed > static_cast<uint32_t>(mDuration < 0 ? 0 : mDuration) || !inside) Stop();
  return mRunning;
}

// --- GVFlyingScore

TWindow* GVFlyingScore::Create() { return new GVFlyingScore(); }
TClassId GVFlyingScore::GetClassId() { return reinterpret_cast<TClassId>(&GVFlyingScore::Create); }
bool GVFlyingScore::IsKindOf(TClassId id) const { return id == GetClassId() || GVShadowText::IsKindOf(id); }

GVFlyingScore* GVFlyingScore::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVFlyingScore*>(window) : nullptr;
}

namespace {

TVec2 ReadPoint(TLuaTable* entry, int index) {
  std::unique_ptr<TLuaTable> point(entry->GetTableAt(index));
  if (!point) return TVec2(0, 0);
  return TVec2(static_cast<float>(point->GetNumberAt(1, 0)), static_cast<float>(point->GetNumberAt(2, 0)));
}

int TableSize(TLuaTable* table) {
  lua_State* L = table->GetState();
  TLuaStackGuard guard(L);
  table->Push();
  return luaL_getn(L, lua_gettop(L));
}

// "path_data": entries {time, {x, y}, scaling, {cx, cy}, rotate, visible, alpha}.
GVKeyframePath ReadPath(TLuaTable* data) {
  GVKeyframePath path;
  int n = TableSize(data);
  for (int i = 1; i <= n; ++i) {
    std::unique_ptr<TLuaTable> entry(data->GetTableAt(i));
    // An entry that is not a table is skipped, and the rest still count.
    if (!entry) continue;
    float time = static_cast<float>(entry->GetNumberAt(1, 0));
    // The map sorts by time, so entries may come in any order; of two with the same time the later
    // one wins.
    GVData& key = path[time];
    TVec2 pos = ReadPoint(entry.get(), 2);
    key.deltaX = pos.x;
    key.deltaY = pos.y;
    key.scaling = static_cast<float>(entry->GetNumberAt(3, 0));
    TVec2 centre = ReadPoint(entry.get(), 4);
    key.centerX = centre.x;
    key.centerY = centre.y;
    key.rotate = static_cast<float>(entry->GetNumberAt(5, 0));
    key.visible = entry->GetNumberAt(6, 0) != 0;
    key.alpha = static_cast<float>(entry->GetNumberAt(7, 0));
  }
  return path;
}

}  // namespace

void GVFlyingScore::Init(TWindowStyle& style) {
  GVShadowText::Init(style);
  mOriginX = static_cast<float>(style.GetNumber("fly_x", 0));
  mOriginY = static_cast<float>(style.GetNumber("fly_y", 0));
  float duration = static_cast<float>(style.GetNumber("duration", 0));
  GVKeyframePath path;
  std::unique_ptr<TLuaTable> data(style.GetTable("path_data"));
  if (data) {
    path = ReadPath(data.get());
  } else {
    // A single hidden keyframe: a flight started on it stops at its first tick.
    GVData& key = path[0.0f];
    key.deltaX = key.deltaY = 0;
    key.scaling = 1;
    key.centerX = key.centerY = 0;
    key.rotate = 0;
    key.visible = false;
    key.alpha = 1;
  }
  // A "path_data" without usable entries leaves the path and the duration as they were.
  if (!path.empty()) SetPath(path, duration, false);
  SetScore(style.GetInt("score", 0));
}

void GVFlyingScore::PostCreate(TWindowStyle& style) {
  GVShadowText::PostCreate(style);
  SetTimer(40, true, true, false);
}

// Must read the same clock as OnTimer, with the same 0 when there is none, or the elapsed time
// would be wrong.
void GVFlyingScore::ResetStartTime() { mStartTime = GetAnim() ? GetAnim()->GetTime() : 0; }

bool GVFlyingScore::OnTimer() {
  uint32_t now = GetAnim() ? GetAnim()->GetTime() : 0;
  // Advance writes fresh offsets first, so the origin added below does not pile up from tick to
  // tick.
  Advance(now);
  if (mRunning && mOutput) {
    TVec2 offset(mOriginX, mOriginY);
    GFlyView view;
    if (mViewRelative && GetFlyView(&view)) {
      // Evaluate has zoomed only the path's offsets; the origin is converted here. Point (300,
      // 250) in a view at (100, 50) with zoom 0.5 gives (100, 100).
      offset = TVec2((mOriginX - view.origin.x) * view.zoom, (mOriginY - view.origin.y) * view.zoom);
    }
    mOutput->deltaX += offset.x;
    mOutput->deltaY += offset.y;
    mOutput->dirty = true;
  }
  return true;
}

void GVFlyingScore::SetText(const str& text) {
  GVShadowText::SetText(text);
  // Read again after the base call, so that the flight drives the object the control has now.
  mOutput = GetObject();
  if (mOutput) {
    mOutput->visible = false;
    mOutput->dirty = true;
  }
}

void GVFlyingScore::SetScore(int score) {
  // A new control's score is 0, so a score of 0 leaves its text as it is.
  if (score == mScore) return;
  SetText(str::Format("%d", score));
  mScore = score;
}

// --- GFlyingScorePool

GFlyingScorePool::~GFlyingScorePool() {
  // Stop is called on the pooled objects, so they must outlive the pool.
  StopAll();
  mObjects.clear();
}

GVFlyingObject* GFlyingScorePool::Add(const str& name, GVFlyingObject* object) {
  mObjects[name] = object;
  return object;
}

GVFlyingObject* GFlyingScorePool::GetFree() const {
  for (const auto& entry : mObjects) {
    if (entry.second && !entry.second->IsRunning()) return entry.second;
  }
  return nullptr;
}

void GFlyingScorePool::StopAll() {
  for (auto& entry : mObjects) {
    if (entry.second && entry.second->IsRunning()) entry.second->Stop();
  }
}

bool GFlyingScorePool::SetStartPoint(GVFlyingObject* object, const TVec2& point) {
  if (!object) return false;
  // On a running object this moves the origin at once, while Start changes nothing.
  object->SetOrigin(point);
  object->Start();
  return true;
}

void GFlyingScorePool::StartStraightFlight(GVFlyingObject* object, int direction, const GVData& start,
                                           float seconds, float speed, bool viewRelative) {
  if (!object) return;
  GVData first;
  first.Assign(start);
  GVObject* output = object->GetOutput();
  bool codedX = (static_cast<int>(start.centerX) & kCodedCentre) != 0;
  bool codedY = (static_cast<int>(start.centerY) & kCodedCentre) != 0;
  if ((codedX || codedY) && output) {
    GVRect bounds = output->GetBounds(nullptr, false);
    // Half the size is divided by the current scaling: bounds 80 wide at scaling 2 give a centre
    // of 20.
    float s = output->scaling != 0.0f ? output->scaling : 1.0f;
    if (codedX) first.centerX = (bounds.right - bounds.left) / 2.0f / s;
    if (codedY) first.centerY = (bounds.bottom - bounds.top) / 2.0f / s;
  }
  GVKeyframePath path;
  path[0.0f].Assign(first);
  float distance = seconds * speed;
  GVData last;
  last.Assign(first);
  bool moves = true;
  switch (direction) {
    case 1:
      last.deltaY -= distance;
      break;
    case 2:
      last.deltaY += distance;
      break;
    case 3:
      last.deltaX -= distance;
      break;
    case 4:
      last.deltaX += distance;
      break;
    default:
      moves = false;
      break;
  }
  if (moves) {
    last.alpha = 0.5f;
    // At 0 seconds this overwrites the first keyframe, and the flight ends at its first tick.
    path[seconds].Assign(last);
  }
  object->SetPath(path, seconds, viewRelative);
}

bool GFlyingScorePool::ShowFlyText(const TVec2& point, const str& text, bool gain, bool viewRelative) {
  GVFlyingObject* object = GetFree();
  if (!object) return false;
  // The text is shown as it is ("#"), never looked up in the string table.
  if (auto* score = dynamic_cast<GVFlyingScore*>(object)) score->SetText(text.CStr()[0] == '#' ? text : "#" + text);
  // The text is set before this point because the coded centre is measured from the output's
  // bounds.
  GVData start;
  start.alpha = 1.0f;
  start.centerX = static_cast<float>(kCodedCentre);
  start.centerY = static_cast<float>(kCodedCentre);
  if (gain) {
    StartStraightFlight(object, 1, start, 2.0f, 50.0f, viewRelative);
  } else {
    StartStraightFlight(object, 2, start, 1.5f, 30.0f, viewRelative);
  }
  // Comes last: Start shows the output and takes the time, so the path must be in place.
  return SetStartPoint(object, point);
}
