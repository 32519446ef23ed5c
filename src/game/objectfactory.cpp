/*
 * Turns names and script tables into game objects, mostly by looking up a registered creator and
 * loading what it made. Creators must be registered before the first request, as an unknown class
 * gives null. Scenes, and objects not asked for as fresh, are stored by name after a successful
 * load and cloned from then on; a failed build stores nothing, so it can be tried again. Clear
 * drops stored things but leaves the registrations and both serial counters alone.
 */
#include "src/game/objectfactory.h"

#include "core/script/luawrap.h"
#include "src/game/gamedata.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/statistic.h"

GObjectFactory& GObjectFactory::Instance() {
  static GObjectFactory factory;
  return factory;
}

// At exit the hub may already be gone: nothing here reaches it.
GObjectFactory::~GObjectFactory() {
  mPrototypes.clear();
  mScenes.clear();
  mGameData.reset();
}

bool GObjectFactory::RegisterObjectClass(const str& name, ObjectCreator creator) {
  // The result is true even for a null creator or a name already taken, when nothing is stored.
  return mObjectClasses.Register(name, creator);
}

bool GObjectFactory::RegisterSceneClass(const str& name, SceneCreator creator) {
  return mSceneClasses.Register(name, creator);
}

bool GObjectFactory::RegisterCommandClass(const str& sceneClassName, CommandCreator creator) {
  return mCommandClasses.Register(sceneClassName, creator);
}

bool GObjectFactory::RegisterTaskClass(int taskType, TaskCreator creator) {
  if (creator) mTaskClasses.emplace(taskType, creator);
  return true;
}

GGameObject* GObjectFactory::BuildObject(const str& name, TLuaTable* table) {
  if (!table) return nullptr;
  GGameObject* object = mObjectClasses.Create(table->GetString("class_name"));
  if (!object) return nullptr;
  if (!object->Load(name, table)) {
    delete object;
    return nullptr;
  }
  return object;
}

GGameObject* GObjectFactory::CreateObject(const str& name, TLuaTable* table, bool fresh) {
  if (fresh) return BuildObject(name, table);
  auto it = mPrototypes.find(name);
  if (it == mPrototypes.end()) {
    std::unique_ptr<GGameObject> prototype(BuildObject(name, table));
    if (!prototype) return nullptr;
    // The name alone is the key: once it is stored, a different table passed with the same name is
    // ignored.
    it = mPrototypes.emplace(name, std::make_unique<ProductCreator<GGameObject>>(std::move(prototype), name)).first;
  }
  return it->second->CreateInstance();
}

GLogicalSceneBase* GObjectFactory::CreateScene(const str& name, TLuaTable* table) {
  auto it = mScenes.find(name);
  // The factory keeps no hold on a copy, while the scene returned by the first request stays owned
  // by mScenes.
  if (it != mScenes.end()) return it->second->Clone(++mSceneSerial);
  if (!table) return nullptr;
  GSceneManagerBase* manager = GLogicalMediator::Instance().GetSceneManager();
  TScript* scenesScript = manager ? manager->GetScenesScript() : nullptr;
  if (!scenesScript) return nullptr;
  std::unique_ptr<GLogicalSceneBase> scene(mSceneClasses.Create(table->GetString("class_name")));
  if (!scene) return nullptr;
  // The index is one more than the number of stored scenes: the first gets 1, and a failed load
  // leaves its index to the next scene.
  if (!scene->Load(name, scenesScript, table, static_cast<int>(mScenes.size()) + 1)) return nullptr;
  GLogicalSceneBase* stored = scene.get();
  mScenes.emplace(name, std::move(scene));
  return stored;
}

GLogicalSceneBase* GObjectFactory::FindScene(const str& name) const {
  auto it = mScenes.find(name);
  return it == mScenes.end() ? nullptr : it->second.get();
}

GPersonageCommandBase* GObjectFactory::CreateCommand(const str& sceneClassName) const {
  return mCommandClasses.Create(sceneClassName);
}

GObjectTaskBase* GObjectFactory::CreateTask(GTaskData* descriptor, GTaskListener* scene) {
  if (!descriptor) return nullptr;
  auto it = mTaskClasses.find(descriptor->subType);
  if (it == mTaskClasses.end()) return nullptr;
  GObjectTaskBase* task = it->second();
  if (!task) return nullptr;
  // Set before Setup, which can therefore read it; a failed setup still uses up the number.
  descriptor->serialId = ++mTaskSerial;
  if (!task->Setup(descriptor, scene)) {
    task->Destroy(!GLogicalMediator::Instance().IsGameDataIdle());
    return nullptr;
  }
  return task;
}

bool GObjectFactory::CreateLevel(int levelNumber, bool reload, GLevel** level) {
  auto created = std::make_unique<GLevel>();
  if (!created->Load("scripts/levels/stages.lua", levelNumber, reload)) {
    if (level) *level = nullptr;
    return false;
  }
  if (!reload) GStatistic::Instance().OnLevelStart(levelNumber);
  // With a null level pointer the loaded level is deleted on return, and the result is still true.
  if (level) *level = created.release();
  return true;
}

GGameData* GObjectFactory::GetGameData() {
  if (mGameData) return mGameData.get();
  mGameData = std::make_unique<GGameData>();
  // mGameData is already set here, so a GetGameData call made during Reload gets this holder and
  // does not make a second one.
  mGameData->Reload();
  GLogicalMediator::Instance().SetGameData(mGameData.get());
  return mGameData.get();
}

void GObjectFactory::Clear(bool deleteGameData, bool clearScenes) {
  mPrototypes.clear();
  if (deleteGameData && mGameData) {
    // The mediator is cleared first so that it keeps no pointer to the deleted holder; a different
    // holder set there is left alone.
    if (GLogicalMediator::Instance().GetGameData() == mGameData.get()) {
      GLogicalMediator::Instance().SetGameData(nullptr);
    }
    mGameData.reset();
  }
  if (clearScenes) mScenes.clear();
}

bool GObjectFactory::MatchesObjectKind(GGameObject* object, const str& criterion) const {
  const int id = TypeIdOfClass(criterion);
  return object && id != 0 && object->IsKindOf(id);
}
