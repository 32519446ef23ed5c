#pragma once
// GObjectFactory: makes field objects, logical scenes, personage commands, object tasks and
// levels by name. Class registries map a class name (the "class_name" of a type table) to a
// creator and are filled at start-up by one explicit registration function. The first
// request for a named object or scene builds and loads a prototype; later requests get
// copies. The factory also owns the game-data holder.
#include <map>
#include <vector>
#include <memory>

#include "core/base/str.h"

class GGameData;
class GGameObject;
class GLevel;
class GLogicalSceneBase;
class GObjectTaskBase;
class GPersonageCommandBase;
class GTaskData;
class GTaskListener;
class TLuaTable;

// A name -> creator map; the first registration of a name stays.
template <class T>
class GClassRegistry {
 public:
  using Creator = T* (*)();
  bool Register(const str& name, Creator creator) {
    if (creator) mCreators.emplace(name, creator);
    return true;
  }
  T* Create(const str& name) const {
    auto it = mCreators.find(name);
    return it == mCreators.end() ? nullptr : it->second();
  }
  bool Has(const str& name) const { return mCreators.count(name) != 0; }
  size_t Count() const { return mCreators.size(); }
  std::vector<str> Names() const {
    std::vector<str> names;
    for (const auto& entry : mCreators) names.push_back(entry.first);
    return names;
  }

 private:
  std::map<str, Creator> mCreators;
};

// Owns one object prototype under its name and hands out copies.
class BaseProductCreator {
 public:
  virtual ~BaseProductCreator() = default;
  virtual const str& GetName() const = 0;
};

template <class T>
class ProductCreator : public BaseProductCreator {
 public:
  ProductCreator(std::unique_ptr<T> prototype, const str& name)
      : mPrototype(std::move(prototype)), mName(name) {}
  const str& GetName() const override { return mName; }
  T* CreateInstance() const { return mPrototype ? mPrototype->Clone() : nullptr; }
  const T* GetPrototype() const { return mPrototype.get(); }

 private:
  std::unique_ptr<T> mPrototype;
  str mName;
};

class GObjectFactory {
 public:
  static GObjectFactory& Instance();
  ~GObjectFactory();
  GObjectFactory(const GObjectFactory&) = delete;
  GObjectFactory& operator=(const GObjectFactory&) = delete;

  using ObjectCreator = GGameObject* (*)();
  using SceneCreator = GLogicalSceneBase* (*)();
  using CommandCreator = GPersonageCommandBase* (*)();
  using TaskCreator = GObjectTaskBase* (*)();

  bool RegisterObjectClass(const str& name, ObjectCreator creator);
  bool RegisterSceneClass(const str& name, SceneCreator creator);
  bool RegisterCommandClass(const str& sceneClassName, CommandCreator creator);
  // The class of a task type (0 simple, 1 moving, 2 chasing); other types make nothing.
  bool RegisterTaskClass(int taskType, TaskCreator creator);
  bool IsObjectClassRegistered(const str& name) const { return mObjectClasses.Has(name); }
  std::vector<str> ObjectClassNames() const { return mObjectClasses.Names(); }

  // fresh: a new object of the table's class loaded from it; otherwise a copy of the named
  // prototype (built from the table on the first request). Null when the class is not
  // registered or the load fails.
  GGameObject* CreateObject(const str& name, TLuaTable* table, bool fresh);
  // The stored scene itself on the first request (built from the table once the scenes
  // script is loaded), copies with serials 1, 2, 3 ... afterwards.
  GLogicalSceneBase* CreateScene(const str& name, TLuaTable* table);
  GLogicalSceneBase* FindScene(const str& name) const;
  GPersonageCommandBase* CreateCommand(const str& sceneClassName) const;
  // A task of the description's type with the next serial, or null (an unknown type uses
  // no serial; a task whose setup fails is destroyed).
  GObjectTaskBase* CreateTask(GTaskData* descriptor, GTaskListener* scene);
  // A level loaded from "scripts/levels/stages.lua"; false (level null) when it fails.
  bool CreateLevel(int levelNumber, bool reload, GLevel** level);
  // The game-data holder, made, loaded and handed to the hub on first use.
  GGameData* GetGameData();
  GGameData* ExistingGameData() const { return mGameData.get(); }

  // Deletes the object prototypes; the holder and the stored scenes when asked.
  void Clear(bool deleteGameData, bool clearScenes);
  // The test of an object against a scene slot's kind criterion: a class name whose class the
  // object is or derives from.
  bool MatchesObjectKind(GGameObject* object, const str& criterion) const;

  int GetTaskSerial() const { return mTaskSerial; }
  int GetSceneSerial() const { return mSceneSerial; }
  size_t PrototypeCount() const { return mPrototypes.size(); }
  size_t SceneCount() const { return mScenes.size(); }

 private:
  GObjectFactory() = default;
  GGameObject* BuildObject(const str& name, TLuaTable* table);

  std::map<str, std::unique_ptr<ProductCreator<GGameObject>>> mPrototypes;
  GClassRegistry<GGameObject> mObjectClasses;
  GClassRegistry<GLogicalSceneBase> mSceneClasses;
  GClassRegistry<GPersonageCommandBase> mCommandClasses;
  std::map<int, TaskCreator> mTaskClasses;
  std::unique_ptr<GGameData> mGameData;
  std::map<str, std::unique_ptr<GLogicalSceneBase>> mScenes;
  int mTaskSerial = 0;
  int mSceneSerial = 0;
};
