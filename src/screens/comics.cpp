/*
 * Plays a page of comic pictures one after another, each with its own timed texts.
 * GComicsItem::PostCreate turns the style into a timeline of zoom and text events and creates the
 * text objects hidden. Start copies that timeline into a queue, which OnTimer works off by elapsed
 * clock time, fading the current text in between events. GComicsWnd's own timer waits until the
 * current picture has stopped playing, starts the next one, and runs the script's OnEndAnim after
 * the last.
 */
#include "src/screens/comics.h"

#include <algorithm>
#include <memory>

#include "core/app/platform.h"
#include "core/script/luawrap.h"
#include "core/ui/windowanim.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "src/game/mediator.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvtextobject.h"

namespace {

// The entry as a table wrapper of its own, or null.
std::unique_ptr<TLuaTable> AsTable(TLuaObjectWrapper* value) {
  lua_State* L = value->GetState();
  if (!L) return nullptr;
  // Declared before the push, so that the guard covers the pushed value on every way out.
  TLuaStackGuard guard(L);
  value->Push();
  if (!lua_istable(L, -1)) return nullptr;
  return std::make_unique<TLuaTable>(L);
}

bool IsStringValue(TLuaObjectWrapper* value) {
  lua_State* L = value->GetState();
  if (!L) return false;
  TLuaStackGuard guard(L);
  value->Push();
  // lua_isstring would accept numbers too; the exact type check keeps a number in the list from
  // being used as a window name.
  return lua_type(L, -1) == LUA_TSTRING;
}

struct FontSpec {
  str name = "arial";
  int size = 14;
  TVec4 color{0, 0, 0, 1};
};

// Without a table the default is returned whole; with one, each missing field falls back by
// itself, so a table with only a name keeps the default size and colour.
FontSpec ReadFont(TLuaTable* font, const FontSpec& def) {
  FontSpec f = def;
  if (!font) return f;
  f.name = font->GetStringAt(1, def.name);
  f.size = static_cast<int>(font->GetNumberAt(2, def.size));
  f.color = font->GetVec4At(3, def.color);
  return f;
}

// Makes the object a child of the parent's children (created when the parent has none).
void AdoptChild(GVObject* parent, GVObject* child) {
  if (!parent->children) {
    parent->children = new GVChilds();
    parent->children->owner = parent;
    parent->children->instantiated = true;
  }
  child->SetParent(parent);
  // The managers are asked for by index until null comes back, so the child joins the ones its
  // parent is in.
  for (int i = 0; GVManager* manager = parent->GetManager(i); ++i) child->AddToManager(manager, true);
}

void SetObjectVisible(GVObject* object, bool visible) {
  if (!object) return;
  object->visible = visible;
  object->dirty = true;
}

}  // namespace

// --- GComicsItem -------------------------------------------------------------------------------

TWindow* GComicsItem::Create() { return new GComicsItem(); }
TClassId GComicsItem::GetClassId() { return reinterpret_cast<TClassId>(&GComicsItem::Create); }
bool GComicsItem::IsKindOf(TClassId id) const { return id == GetClassId() || GVThumbnail::IsKindOf(id); }

GComicsItem::~GComicsItem() {
  if (taskAdded_) {
    if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveTask(this);
  }
}

uint32_t GComicsItem::ClockNow() {
  TWindowAnim* anim = GetAnim();
  // Without an animation clock the time stands still at 0, so no time adds up in OnTimer.
  return anim ? anim->GetTime() : 0;
}

void GComicsItem::PostCreate(TWindowStyle& style) {
  GVThumbnail::PostCreate(style);
  TWindowScript* script = ScreenScript();
  // Read once here; changing the global later doesn't affect a picture that already exists.
  soundOn_ = script && static_cast<int>(script->GetGlobalNumber("gComicsSound")) != 0;
  // The cast drops fractions, so a fade time below 1 becomes 0 and the timeline gets neither zoom
  // event.
  const int fade = static_cast<int>(style.GetNumber("fade_time", 1.0));
  uint32_t running = 0;
  if (fade != 0) {
    timeline_.push_back({kZoomIn, 0});
    running = static_cast<uint32_t>(fade);
  }
  std::unique_ptr<TLuaTable> entries(style.GetTable("text_vobjects"));
  const int flags = style.GetInt("flags", 4);
  FontSpec pictureFont;
  {
    std::unique_ptr<TLuaTable> font(style.GetTable("font"));
    pictureFont = ReadFont(font.get(), FontSpec());
  }
  const float minScale = static_cast<float>(style.GetNumber("min_scale", 0.5));
  if (entries && mObject) {
    mObject->UpdateVisual();
    ForEachTableValue(entries.get(), [&](TLuaObjectWrapper* value) {
      std::unique_ptr<TLuaTable> entry = AsTable(value);
      if (!entry) return;
      Text text;
      text.label = entry->GetStringAt(1, str());
      text.sound = entry->GetStringAt(2, str());
      text.balloon = entry->GetStringAt(3, str());
      text.duration = static_cast<int>(entry->GetNumberAt(4, 0));
      const int x = static_cast<int>(entry->GetNumberAt(5, 0));
      const int y = static_cast<int>(entry->GetNumberAt(6, 0));
      const int w = static_cast<int>(entry->GetNumberAt(7, 0));
      const int h = static_cast<int>(entry->GetNumberAt(8, 0));
      FontSpec font;
      font.size = 13;
      // The picture's font fills the gaps in an entry's own font; an entry without one stays at
      // arial 13.
      if (std::unique_ptr<TLuaTable> own{entry->GetTable("font")}) font = ReadFont(own.get(), pictureFont);
      const int textFlags = static_cast<int>(entry->GetNumber("flags", flags));
      // Each event is stamped with the time its text begins. With a fade of 100 and texts of 500
      // and 300, zoom in is at 0, the texts at 100 and 600, and zoom out at 900.
      if (text.duration > 0) {
        timeline_.push_back({kNextText, running});
        running += static_cast<uint32_t>(text.duration);
      }
      GVObject* created = GVFactory::Instance().CreateObject("?text");
      text.object = dynamic_cast<GVTextObject*>(created);
      // The factory returns the base type; an object that is no text would have no owner, so it is
      // deleted here. A text object goes to the picture through AdoptChild.
      if (!text.object) delete created;
      if (text.object) {
        if (w > 0 && h > 0) {
          const TVec2 anchor(kGVAnchorHalf, kGVAnchorHalf);
          GVTextParams p;
          p.boxWidth = w;
          p.boxHeight = h;
          p.alignFlags = textFlags;
          p.font = font.name;
          // The size is raised to make up for the smallest scale: 13 at 0.5 becomes 26. A scale of
          // zero leaves it as it is and avoids the division.
          p.fontSize = minScale != 0 ? static_cast<int>(static_cast<float>(font.size) / minScale) : font.size;
          p.color = TColor(font.color.x, font.color.y, font.color.z, font.color.w);
          p.anchor = &anchor;
          text.object->SetTextParams(p);
          // A blank for now; OnTimer sets the real words once the text's turn comes.
          text.object->SetText(" ");
        }
        AdoptChild(mObject, text.object);
        text.object->deltaX = static_cast<float>(x);
        text.object->deltaY = static_cast<float>(y);
        SetObjectVisible(text.object, false);
      }
      if (GVObject* balloon = mObject->FindChild(text.balloon)) SetObjectVisible(balloon, false);
      texts_.push_back(text);
    });
  }
  if (fade != 0) timeline_.push_back({kZoomOut, running});
  SetVisible(false);
  if (TPlatform* platform = TPlatform::GetInstance()) taskAdded_ = platform->AddTask(this);
}

// Runs as a platform task and renders the text objects again; returning true keeps it in the list.
bool GComicsItem::Update() {
  for (const Text& text : texts_) {
    if (text.object) text.object->Render();
  }
  return true;
}

void GComicsItem::Start() {
  // The queue is a copy because playing empties it, and timeline_ must stay whole for another
  // start.
  playing_ = timeline_;
  elapsed_ = 0;
  nextText_ = 0;
  currentText_ = str();
  currentObject_ = nullptr;
  // Set before the OnTimer call below, or the time since the last run would count as elapsed and
  // events would come too early.
  lastTime_ = ClockNow();
  SetVisible(true);
  // Called directly so that an event at time 0 happens now and not on the next tick.
  OnTimer();
}

void GComicsItem::HandleEvent(const Event& event) {
  if (event.kind == kZoomIn) {
    Show();
    // With no current object, OnTimer leaves the texts alone until the next text event.
    currentObject_ = nullptr;
  } else if (event.kind == kZoomOut) {
    Hide();
    currentObject_ = nullptr;
  } else if (event.kind == kNextText) {
    if (nextText_ < texts_.size()) {
      const Text& text = texts_[nextText_];
      if (mObject) {
        if (GVObject* balloon = mObject->FindChild(text.balloon)) {
          SetObjectVisible(balloon, true);
          balloon->deltaZ = 9;
        }
        currentObject_ = text.object;
        // The label is resolved when the text appears, not when the window is built.
        currentText_ = GVText::Resolve(text.label);
        currentDuration_ = text.duration;
        if (text.object) {
          SetObjectVisible(text.object, true);
          text.object->deltaZ = 10;
        }
      }
      if (soundOn_) GLogicalMediator::Instance().PlaySoundEvent(text.sound, 0);
    }
    // Moves on even when there is no object to show, so the next event gets the next entry.
    ++nextText_;
  }
}

bool GComicsItem::OnTimer() {
  GVThumbnail::OnTimer();
  const uint32_t now = ClockNow();
  elapsed_ += now - lastTime_;
  lastTime_ = now;
  if (playing_.empty()) return true;
  // A copy, because the entry is popped before it is handled.
  const Event first = playing_.front();
  // At most one event is handled per tick. After a long gap the others that are due follow on the
  // next ticks, in order.
  if (elapsed_ >= first.time) {
    if (first.kind == kZoomIn || first.kind == kNextText || first.kind == kZoomOut) {
      playing_.pop_front();
      HandleEvent(first);
    }
  } else if (currentObject_) {
    // A text fades in over the first 30 % of its time; one without a duration shows at once.
    float progress = 1.0f;
    if (currentDuration_ > 0) {
      // The next event marks the end of this text, so its start is that time less the duration.
      // With the next event at 600 and a duration of 500 it starts at 100; at 175 the alpha is 75
      // / 150 = 0.5, and it is full from 250 on.
      const float start = static_cast<float>(first.time) - static_cast<float>(currentDuration_);
      progress = (static_cast<float>(elapsed_) - start) / (0.3f * static_cast<float>(currentDuration_));
      progress = std::min(1.0f, std::max(0.0f, progress));
    }
    currentObject_->SetText(currentText_);
    currentObject_->alpha = progress;
    currentObject_->dirty = true;
  }
  return true;
}

// --- GComicsWnd --------------------------------------------------------------------------------

TWindow* GComicsWnd::Create() { return new GComicsWnd(); }
TClassId GComicsWnd::GetClassId() { return reinterpret_cast<TClassId>(&GComicsWnd::Create); }
bool GComicsWnd::IsKindOf(TClassId id) const { return id == GetClassId() || GVInterfaceLayer::IsKindOf(id); }

GComicsWnd::~GComicsWnd() { bindings_.Clear(); }

void GComicsWnd::PostCreate(TWindowStyle& style) {
  GVInterfaceLayer::PostCreate(style);
  // The window's name is part of the global's name, so pages with different names can be started
  // separately.
  const std::string binding = ("CPP_StartComicsPage_" + GetName()).ToStdString();
  bindings_.Member(binding.c_str(), this, &GComicsWnd::StartPage);
  std::unique_ptr<TLuaTable> names(style.GetTable("pictures"));
  ForEachTableValue(names.get(), [&](TLuaObjectWrapper* value) {
    if (!IsStringValue(value)) return;
    TWindow* w = FindChild(value->GetString(), -1);
    // Names that lead to no window, or to one of another class, are skipped, so the cast holds and
    // the page plays the rest in list order.
    if (w && w->IsKindOf(GComicsItem::GetClassId())) pictures_.push_back(static_cast<GComicsItem*>(w));
  });
  current_ = 0;
}

void GComicsWnd::StartPage() {
  SetTimer(40, true, true, false);
  // Covers a page without pictures and one that has already finished, as nothing here sets
  // current_ back after the last picture; both report the end at once.
  if (current_ >= pictures_.size()) {
    RunScreenLua("OnEndAnim();");
    return;
  }
  pictures_[current_]->Start();
}

bool GComicsWnd::OnTimer() {
  GVInterfaceLayer::OnTimer();
  // Once the last picture is done, current_ stays at the end, and this check keeps later ticks
  // from running OnEndAnim again.
  if (current_ >= pictures_.size() || pictures_[current_]->IsPlaying()) return true;
  GComicsItem* done = pictures_[current_];
  if (GVObject* object = done->GetObject()) {
    // 153 of 255 is 60 %, so a finished picture is dimmed while the next one plays in front of it.
    object->SetTint(153, 153, 153, 255);
    object->dirty = true;
  }
  done->SetDepth(0);
  ++current_;
  if (current_ < pictures_.size()) {
    pictures_[current_]->Start();
    pictures_[current_]->SetDepth(100);
    return true;
  }
  // The whole page returns to full brightness before the script hears of the end.
  for (GComicsItem* picture : pictures_) {
    if (GVObject* object = picture->GetObject()) {
      object->SetTint(255, 255, 255, 255);
      object->dirty = true;
    }
  }
  RunScreenLua("OnEndAnim();");
  return true;
}
