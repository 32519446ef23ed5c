/*
 * Implements the developer cheats of the level screen and the manager that runs them by key. Most
 * cheats are generated by three macros; those with more logic are written out as classes. A
 * key-down goes from GLevelCheats to GCheatManager, which finds the cheat by its key, runs it and
 * rebuilds the overlay text from the hints. The cheats act on the level through GCheatHost, whose
 * pointer they receive when they are added. The host must therefore outlive the manager and its
 * cheats.
 */
#include "src/game/cheats.h"

#include "core/base/vec.h"
#include "core/gfx/textsprite.h"
#include "core/script/script.h"
#include "src/game/gamelog.h"

namespace {

// The manager's constructor gives this module writer 0, so these lines are dropped until another
// writer is set.
#define CHEAT_LOG(text) GLOG(kLogDebug, "cheats", text)

// A cheat that inverts its state and passes it on.
#define TOGGLE_CHEAT(Class, key, description, initially, action, logText) \
  class Class : public GBaseCheat {                                      \
   public:                                                               \
    Class() : GBaseCheat(key, description, initially) {}                 \
    void RunCheat() override {                                           \
      Toggle();                                                          \
      Apply();                                                           \
      CHEAT_LOG(logText);                                                \
    }                                                                    \
                                                                         \
   private:                                                              \
    void Apply() {                                                       \
      const bool on = mOn;                                               \
      (void)on;                                                          \
      action;                                                            \
    }                                                                    \
  };

// A switch of the grid's debug drawing, which draws what the switch says from the start.
#define GRID_CHEAT(Class, key, description, initially, action, logText) \
  class Class : public GBaseCheat {                                    \
   public:                                                             \
    Class() : GBaseCheat(key, description, initially) {}               \
    void RunCheat() override {                                         \
      Toggle();                                                        \
      ApplyInitialState();                                             \
      CHEAT_LOG(logText);                                              \
    }                                                                  \
    void ApplyInitialState() override {                                \
      const bool on = mOn;                                             \
      action;                                                          \
    }                                                                  \
  };

// For actions without a state: mOn stays false, so the hint stays white. The action may be several
// statements separated by semicolons, as in GCheatGroundZero, but a comma outside parentheses
// would split it into further macro arguments.
#define PLAIN_CHEAT(Class, key, description, action, logText) \
  class Class : public GBaseCheat {                           \
   public:                                                    \
    Class() : GBaseCheat(key, description) {}                 \
    void RunCheat() override {                                \
      action;                                                 \
      CHEAT_LOG(logText);                                     \
    }                                                         \
  };

class GCheatDrawCheatHint : public GBaseCheat {
 public:
  GCheatDrawCheatHint() : GBaseCheat('H', "hide cheat hint") {}
  void RunCheat() override {
    Toggle();
    // For this cheat, on means hidden, so the overlay gets the inverse of the state.
    if (mManager && mHost && mHost->HasLevelScreen()) mManager->SetOverlayShown(!mOn);
    CHEAT_LOG("GCheatDrawCheatHint::RunCheat()");
  }
};

PLAIN_CHEAT(GCheatStartObjectEditor, 'O', "object editor", mHost->OpenLevelInEditor(),
            "GCheatStartObjectEditor::RunCheat()")
GRID_CHEAT(GCheatDrawWalkalability, 'W', "walkability", true, mHost->SetDrawWalkability(on),
           "GCheatDrawWalkalability::RunCheat()")
GRID_CHEAT(GCheatDrawGrid, 'G', "grid", false, mHost->SetDrawGrid(on), "GCheatDrawGrid::RunCheat()")
GRID_CHEAT(GCheatDrawPathPoints, 'P', "path points", false, mHost->SetDrawPathPoints(on),
           "GCheatDrawPathPoints::RunCheat()")
PLAIN_CHEAT(GCheatReloadAll, 'R', "reload all", mHost->RestartLevel(), "GCheatReloadAll::RunCheat()")
PLAIN_CHEAT(GCheatEndGameWin, 'A', "cheat win", mHost->ForceExpertWin(), "GCheatEndGameWin::RunCheat()")
PLAIN_CHEAT(GCheatEndGameLoose, 'Z', "cheat loose", mHost->ForceLoss(),
            "GCheatEndGameLoose::RunCheat()")

class GCheatPositionEditor : public GBaseCheat {
 public:
  GCheatPositionEditor() : GBaseCheat('Q', "position editor") {}
  // The state follows the editor instead of being inverted. An open editor is closed with saving;
  // otherwise editing begins only while the scene manager is idle. When it is busy, neither the
  // state nor the hint changes.
  void RunCheat() override {
    if (mHost->IsPositionEditOpen()) {
      mHost->EndPositionEditing(true);
      mOn = false;
      // Empty arguments keep the key and the description; the call only recolours the hint after
      // mOn has changed.
      BuildHintText(str(), str());
    } else if (mHost->IsSceneManagerIdle()) {
      mHost->BeginPositionEditing();
      mOn = true;
      BuildHintText(str(), str());
    }
    CHEAT_LOG("GCheatPositionEditor::RunCheat()");
  }
};

PLAIN_CHEAT(GCheatJumpToLevelNumber, 'L', "jump to level",
            mHost->RunInMainScript("DoModal('scripts/jump_level.lua');"),
            "GCheatJumpToLevelNumber::RunCheat()")
PLAIN_CHEAT(GCheatAddScores, 'S', "add 50 scores", mHost->AddMoney(50), "GCheatAddScores::RunCheat()")
TOGGLE_CHEAT(GCheatDrawObjectRects, 'K', "object rects", false, mHost->SetDrawObjectRects(on),
             "GCheatToggleDrawObjectRects::RunCheat()")
TOGGLE_CHEAT(GCheatObjectDebugInfo, 'I', "objects info", false, mHost->SetObjectDebugInfo(on),
             "GCheatObjectDebugInfo::RunCheat()")
GRID_CHEAT(GCheatDrawMovedRect, 'E', "moved rect", false, mHost->SetWalkabilityDebug(on),
           "GCheatDrawMovedRect::RunCheat()")

class GCheatAddProduct : public GBaseCheat {
 public:
  GCheatAddProduct() : GBaseCheat('M', "add 5 flowers") {}
  void RunCheat() override {
    if (!mHost->HasStatsAndStoreHouse()) return;
    static const char* const kProducts[] = {
        "rose",   "iris",     "basil",    "umbrella", "milk",      "black_susan",
        "packed_ground", "dry_plant", "butter", "dahlia", "elephant", "fuchsia",
        "hibiscus", "tree_fern", "tulip",  "paradise", "pansies"};
    // "product" is the storehouse's free room: storing the unit takes its room.
    for (const char* name : kProducts) {
      // Asked anew for each product, because every stored unit uses up room. With room for 3,
      // rose, iris and basil are stored and the rest of the list is skipped. The check comes
      // before the counting, so the statistics don't include a unit that found no room.
      if (!mHost->HasProduct("product", 1)) continue;
      mHost->CountProduct(name);
      mHost->StoreHouseAddOne(name);
    }
  }
};

class GCheatZeroSeeds : public GBaseCheat {
 public:
  GCheatZeroSeeds() : GBaseCheat('C', "zero active seeds") {}
  void RunCheat() override {
    // The two kinds are handled separately, so a missing active seed of one doesn't keep the other
    // from being changed.
    for (const char* kind : {"seed", "hothouse_seed"}) {
      str seed = mHost->GetActiveSeed(kind);
      if (seed.IsEmpty()) continue;
      // The count is set to 1, whatever it was before, and the seed image is updated with the same
      // number.
      mHost->SetProductCount(seed, 1, false);
      mHost->SetSeedType(seed, 1);
    }
    CHEAT_LOG("GCheatZeroSeeds::RunCheat()");
  }
};

PLAIN_CHEAT(GCheatDecWater, 'X', "dec water",
            mHost->TakeUnits("waterpump_1", GCheatHost::kWaterPump, 1), "GCheatZeroWater::RunCheat()")
PLAIN_CHEAT(GCheatGroundZero, 'U', "zero ground",
            mHost->TakeUnits("heapground_1", GCheatHost::kHeapGround, 1);
            mHost->TakeUnits("heapground_1", GCheatHost::kPotGroundMachine, 1),
            "GCheatGroundZero::RunCheat()")
TOGGLE_CHEAT(GCheatTutorialOutputSpam, 'T', "tutorial output", true,
             GLogManager::Instance().SetWriter("Tutorial", on ? 1 : 0), "GCheatTutorialOutputSpam::RunCheat()")

}  // namespace

// The cast keeps the key in 0 to 255 where char is signed, so characters above 127 don't become
// negative. BuildHintText is virtual, but during construction the version of this class runs, so
// an override in a derived cheat has no effect on the first hint.
GBaseCheat::GBaseCheat(char key, const char* description, bool on)
    : mOn(on), mKey(static_cast<unsigned char>(key)) {
  BuildHintText(description, str());
}

void GBaseCheat::BuildHintText(const str& description, const str& keyText) {
  str key = keyText.IsEmpty() ? str::Format("%c", mKey) : keyText;
  // The description is remembered, so later calls with an empty one can still build the full hint.
  // For 'G' and "grid" the visible text is "G - grid", green when on and white when off.
  if (!description.IsEmpty()) mDescription = description;
  mHint = str::Format("<font color=\"%s\">%s - %s</font>", mOn ? "00ff00" : "ffffff", key.CStr(),
                      mDescription.CStr());
}

void GBaseCheat::Toggle() {
  mOn = !mOn;
  BuildHintText(str(), str());
}

GCheatManager::GCheatManager(GCheatHost* host) : mHost(host) {
  // Set before any cheat is added, since AddCheat already logs each hint to this module.
  GLogManager::Instance().SetWriter("cheats", 0);
  mOverlay = TTextSprite::Create(str(), 300, 300, 0, "arial", 15, TColor(1, 1, 1, 1));
}

GCheatManager::~GCheatManager() {
  // The cheats hold a pointer to this manager, so they go while it and its overlay are still
  // whole.
  mCheats.clear();
  TTextSprite::Delete(mOverlay);
}

// Returns the first match; AddCheat refuses a key that is taken, so there is at most one. The
// pointer still belongs to the manager.
GBaseCheat* GCheatManager::FindCheat(int key) const {
  for (const auto& c : mCheats) {
    if (c->GetKey() == key) return c.get();
  }
  return nullptr;
}

bool GCheatManager::AddCheat(std::unique_ptr<GBaseCheat> cheat) {
  // A refused cheat is freed on return, because the parameter owns it. The cheat added first keeps
  // the key.
  if (!cheat || FindCheat(cheat->GetKey())) return false;
  // The context comes before the cheat joins the list, so one found by its key always has its
  // manager and host pointers set.
  cheat->SetContext(this, mHost);
  GLOG(kLogDebug, "cheats", cheat->GetHint());
  mCheats.push_back(std::move(cheat));
  RebuildOverlay();
  return true;
}

// The order here is the order of the overlay's lines. A second call adds nothing, as the keys are
// taken, but passes the current states on again.
void GCheatManager::AddAllCheats() {
  AddCheat(std::make_unique<GCheatDrawCheatHint>());
  AddCheat(std::make_unique<GCheatStartObjectEditor>());
  AddCheat(std::make_unique<GCheatDrawWalkalability>());
  AddCheat(std::make_unique<GCheatDrawGrid>());
  AddCheat(std::make_unique<GCheatDrawPathPoints>());
  AddCheat(std::make_unique<GCheatReloadAll>());
  AddCheat(std::make_unique<GCheatEndGameWin>());
  AddCheat(std::make_unique<GCheatEndGameLoose>());
  AddCheat(std::make_unique<GCheatPositionEditor>());
  AddCheat(std::make_unique<GCheatJumpToLevelNumber>());
  AddCheat(std::make_unique<GCheatAddScores>());
  AddCheat(std::make_unique<GCheatDrawObjectRects>());
  AddCheat(std::make_unique<GCheatObjectDebugInfo>());
  AddCheat(std::make_unique<GCheatDrawMovedRect>());
  AddCheat(std::make_unique<GCheatAddProduct>());
  AddCheat(std::make_unique<GCheatZeroSeeds>());
  AddCheat(std::make_unique<GCheatDecWater>());
  AddCheat(std::make_unique<GCheatGroundZero>());
  AddCheat(std::make_unique<GCheatTutorialOutputSpam>());
  // Only the grid cheats override this, so walkability is switched on here and the other grid
  // layers off. A cheat made by TOGGLE_CHEAT passes nothing on until its first key press: tutorial
  // output starts as on, and the first press sets its writer to 0.
  for (const auto& c : mCheats) c->ApplyInitialState();
}

bool GCheatManager::AddCheatsIfEnabled(TScript* mainScript) {
  // The cheats use the host without checking it, some already while their initial state is
  // applied, so none are added when it is null.
  if (!mainScript || !mHost || mainScript->GetGlobalNumber("gCheatMode") != 1) return false;
  AddAllCheats();
  return true;
}

bool GCheatManager::OnKey(int key) {
  GBaseCheat* cheat = FindCheat(key);
  if (!cheat) return false;
  cheat->RunCheat();
  // Running a cheat may have changed its hint's colour, and the overlay holds a copy of the text.
  RebuildOverlay();
  return true;
}

// Builds the whole text anew: the heading, then one line for each cheat, indented by a space. The
// text is kept even when there is no sprite to show it.
void GCheatManager::RebuildOverlay() {
  str text = "Cheats:\n";
  for (const auto& c : mCheats) text = text + " " + c->GetHint() + "\n";
  mOverlayText = text;
  if (mOverlay) mOverlay->SetText(mOverlayText);
}

// --- the level screen's cheats -----------------------------------------------------------------

GLevelCheats::GLevelCheats() = default;

GLevelCheats::~GLevelCheats() { Release(); }

void GLevelCheats::Init(TScript* mainScript) {
  // Starting from nothing makes a repeated Init give fresh cheats in their initial states, and
  // frees the old manager before its host is replaced.
  Release();
  GCheatHostMaker maker = CheatHostMaker();
  if (maker) mHost = maker();
  // The manager is made even without a host or with cheats disabled. IsInitialised() is then true,
  // but OnKeyDown() finds no cheat and returns false.
  mManager = std::make_unique<GCheatManager>(mHost.get());
  mManager->AddCheatsIfEnabled(mainScript);
}

// The cheats hold the host: the manager goes first.
void GLevelCheats::Release() {
  mManager.reset();
  mHost.reset();
}

// Before Init and after Release there is no manager, and the key counts as not handled.
bool GLevelCheats::OnKeyDown(int key) { return mManager && mManager->OnKey(key); }
