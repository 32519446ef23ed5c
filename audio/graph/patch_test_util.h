// Test helpers for the sound system: recording node classes registered as
// player types, project XML builders and fixture archives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/pack/vsk_writer.h"
#include "audio/graph/patch_factory.h"
#include "audio/graph/sound_node.h"
#include "audio/data/sound_reader.h"
#include "audio/graph/sound_system.h"

namespace vesktest {

// What the probes saw, in order: "Play Boom", "Stop Boom", "Kill Boom",
// "Push Root", "Pending Boom 5", ...
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

inline std::string PatchName(Torv::cIPatchHolder* patch) {
  Torv::cPropertySet* def = patch ? patch->GetPropertySet() : nullptr;
  return def ? std::string(def->Find(Torv::Ids::Name).GetString()) : std::string("?");
}

// A node that logs what reaches it and otherwise behaves as the base.
class cProbeSound : public Torv::cSound {
 public:
  ~cProbeSound() override { ++Destroyed(); }
  static int& Destroyed() {
    static int count = 0;
    return count;
  }
  std::string Name() { return PatchName(this); }
  int32_t Play(int64_t time) override {
    Log().push_back("Play " + Name());
    return cSound::Play(time);
  }
  int32_t Stop() override {
    Log().push_back("Stop " + Name());
    return cSound::Stop();
  }
  int32_t Stop(int64_t time) override {
    Log().push_back("StopAt " + Name());
    return cSound::Stop(time);
  }
  int32_t Kill() override {
    Log().push_back("Kill " + Name());
    return cSound::Kill();
  }
  int32_t PushParameters() override {
    Log().push_back("Push " + Name());
    return cSound::PushParameters();
  }
  int32_t SetPendingPlayPosition(int32_t position) override {
    Log().push_back("Pending " + Name() + " " + std::to_string(position));
    return cSound::SetPendingPlayPosition(position);
  }
  int32_t SetInsertEffects(const Torv::cPropertySet& effects) override {
    mEffects.clear();
    for (const auto& e : effects.Properties())
      mEffects[int32_t(e.first)] = PatchName_(e.second.GetPropertySet());
    return Torv::kOk;
  }
  int32_t HandleParameterChange(uint32_t id, const Torv::tVariant& value, bool propagate) override {
    mHandled[id] = value;
    return cSound::HandleParameterChange(id, value, propagate);
  }
  // Answers position queries with a fixed position when set.
  int32_t GetCurrentPosition(int32_t* position) override {
    if (miPosition < 0) return cSound::GetCurrentPosition(position);
    *position = miPosition;
    return Torv::kOk;
  }
  void Register() { RegisterForUpdate(); }
  int32_t Update() override {
    ++miUpdates;
    return Torv::kOk;
  }

  std::map<int32_t, std::string> mEffects;
  std::map<uint32_t, Torv::tVariant> mHandled;
  int32_t miPosition = -1;
  int miUpdates = 0;

 private:
  static std::string PatchName_(Torv::cPropertySet* def) {
    return def ? std::string(def->Find(Torv::Ids::Name).GetString()) : std::string("?");
  }
};

// A probe that owns an argument set, as an arrangement does.
class cArgumentProbe : public cProbeSound {
 public:
  cArgumentProbe() { mArguments = &mOwnArguments; }
  Torv::cPropertySet mOwnArguments;
};

// An event parameter: declares an argument slot only.
class cParameterProbe : public Torv::cPatchHolder {
 public:
  int32_t HandleParameterChange(uint32_t, const Torv::tVariant&, bool) override {
    return Torv::kOk;
  }
};

// A patch that is no sound node (as a VST program is).
class cPlainPatch : public Torv::cPatchHolder {
 public:
  int32_t HandleParameterChange(uint32_t, const Torv::tVariant&, bool) override {
    return Torv::kOk;
  }
};

// Registers the probe types: "Probe", "ArgProbe", "Parameter" and "Plain".
inline void RegisterProbeTypes() {
  Torv::RegisterPatchType("Probe", &Torv::CreatePatchOf<cProbeSound>);
  Torv::RegisterPatchType("ArgProbe", &Torv::CreatePatchOf<cArgumentProbe>);
  Torv::RegisterPatchType("Parameter", &Torv::CreatePatchOf<cParameterProbe>);
  Torv::RegisterPatchType("Plain", &Torv::CreatePatchOf<cPlainPatch>);
}

// Project XML.
inline std::string List(const std::vector<std::string>& names) {
  std::string s = "<StringList>";
  for (const std::string& n : names) s += "<String>" + n + "</String>";
  return s + "</StringList>";
}
inline std::string Text(const std::string& key, const std::string& value) {
  return "<" + key + ">" + value + "</" + key + ">";
}
inline std::string Def(const std::string& name, const std::string& type,
                       const std::string& body = "") {
  std::string s = "<PropertySet>";
  if (!name.empty()) s += "<Name>" + name + "</Name>";
  if (!type.empty()) s += "<PlayerType>" + type + "</PlayerType>";
  return s + body + "</PropertySet>";
}
inline std::string Settings(int priority) {
  return Def("Project Settings", "", "<LoadPriority>" + std::to_string(priority) + "</LoadPriority>");
}
inline std::string Project(const std::string& name, const std::string& sets) {
  return "<Project><Name>" + name + "</Name><Patch>" + sets + "</Patch></Project>";
}

// Loads a project document into the sound system.
inline int32_t LoadXml(const std::string& member, const std::string& xml) {
  Torv::cMemoryReader reader(xml.data(), uint32_t(xml.size()));
  return Torv::cTorvSoundSystem::Get()->LoadProject(member, &reader);
}

// Writes <folder>/<base>.VSK holding <base>.xml and any extra members.
inline bool WriteProjectArchive(const std::string& folder, const std::string& base,
                                const std::string& xml,
                                std::vector<Torv::tVskMemberData> extra = {}) {
  Torv::tVskMemberData member;
  member.mName = base + ".xml";
  member.mBytes.assign(xml.begin(), xml.end());
  extra.insert(extra.begin(), member);
  return Torv::WriteVsk(folder + "/" + base + ".VSK", extra);
}

template <class T = cProbeSound>
T* FindProbe(const char* name) {
  Torv::cSound* sound = nullptr;
  Torv::cTorvSoundSystem::Get()->FindOrCreateSound(Torv::NameId(name), &sound);
  return dynamic_cast<T*>(sound);
}

// A sound system with the probe types registered and an empty log, shut down
// and cleared after each test.
class cGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Torv::cTorvSoundSystem::Init();
    RegisterProbeTypes();
    Log().clear();
  }
  void TearDown() override {
    Torv::cTorvSoundSystem::Shutdown();
    Torv::ResetPatchTypes();
    Torv::cUnhasher::Clear();
  }
  // Loads the definitions as project "Test".
  void Load(const std::string& sets) { ASSERT_EQ(LoadXml("Test.xml", Project("Test", sets)), Torv::kOk); }
};

}  // namespace vesktest
