// The VST 2 plug-in host: loads a plug-in library, opens its effect at
// 44100 Hz, maps parameter name ids to indices, forwards program and
// parameter changes and runs the effect as an insert of a mixer's chain.
//
// Loading native code named by a project is off by default. When enabled,
// only libraries inside the configured plug-in folder load; every other path
// is refused with a message. The environment sets it up (VESK_VST_ENABLE=1,
// VESK_VST_FOLDER=/abs/path) unless SetPluginPolicy has been called.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/mix/float_mixer.h"
#include "audio/data/torv_base.h"
#include "audio/vst/vst_interface.h"

namespace TorvVst {

// --- where plug-ins may come from -------------------------------------------

// Enables or disables plug-in loading and sets the plug-in folder (absolute,
// no ".." component; anything else allows nothing). Overrides the
// environment until ResetPluginPolicy.
void SetPluginPolicy(bool enabled, const std::string& folder);
// Back to the environment: VESK_VST_ENABLE ("1" enables) and VESK_VST_FOLDER.
void ResetPluginPolicy();
bool PluginsEnabled();
// The plug-in folder in force ("" when none).
std::string PluginFolder();

// The file a plug-in path names when it may load: a relative path is taken
// inside the plug-in folder, an absolute one must lie inside it; no ".."
// component, and the real file (links followed) must be inside the real
// folder; a missing file whose real folder is inside is given as named, for
// the load to fail. Gives false with the reason in `why` otherwise.
bool ResolvePluginPath(const char* path, std::string* resolved, std::string* why);

// --- the library -------------------------------------------------------------

class cVstPluginLoader {
 public:
  cVstPluginLoader() = default;
  virtual ~cVstPluginLoader();  // frees the library
  cVstPluginLoader(const cVstPluginLoader&) = delete;
  cVstPluginLoader& operator=(const cVstPluginLoader&) = delete;

  // Loads the library by path; whether a module was loaded.
  bool Load(const char* path);
  // "VSTPluginMain", else "main"; null when neither is exported.
  tPluginEntry GetEntry() const;
  bool IsLoaded() const { return mModule != nullptr; }

 private:
  void* mModule = nullptr;
};

// The host callback handed to every plug-in.
intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                      float opt);

// --- the plug-in -------------------------------------------------------------

class cVstPlugin : public TorvMix::cIInsertEffect {
 public:
  cVstPlugin();
  // Suspends and closes the effect, then frees the library.
  virtual ~cVstPlugin();
  cVstPlugin(const cVstPlugin&) = delete;
  cVstPlugin& operator=(const cVstPlugin&) = delete;

  // Loads the library (allowed paths only, see ResolvePluginPath), opens the
  // effect at 44100 Hz with program 0 and builds the parameter map. 0, or 2
  // when the path is refused, the library cannot be loaded, it has no entry
  // point or its entry gives no effect.
  int32_t Open(const char* path);
  // Selects a program and rebuilds the parameter map. 0.
  int32_t SetProgram(int32_t program);
  // 0 with the index, or 2 when no parameter has the name id.
  int32_t FindParameter(uint32_t nameId, int32_t* index) const;
  // Sets a parameter of the effect (indices outside the effect are ignored). 0.
  int32_t SetParameter(int32_t index, float value);
  // Runs the effect over non-interleaved channels: announces a longer block
  // first (eight times the frame count, between a suspend and a resume).
  void Process(float** inputs, float** outputs, int32_t frames) override;

  bool IsOpen() const { return mEffect != nullptr; }
  AEffect* GetEffect() const { return mEffect; }
  uint32_t GetAnnouncedBlockSize() const { return muBlockSize; }
  const std::map<uint32_t, int32_t>& GetParameterMap() const { return mParameters; }

 private:
  void BuildParameterMap();
  void Close();
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);

  Torv::cAutoPtr<cVstPluginLoader> mLoader;
  AEffect* mEffect = nullptr;
  tPluginEntry mEntry = nullptr;
  [[maybe_unused]] void* mListener = nullptr;  // no listener is ever set
  std::map<uint32_t, int32_t> mParameters;
  Torv::cString mName, mVendor, mProduct, mProgramName;  // not used
  uint32_t muBlockSize = 0;
  // Channel pointers for effects with more than two inputs or outputs: the
  // extra channels read silence and write to scratch.
  std::vector<float*> mInputPointers;
  std::vector<float*> mOutputPointers;
  std::vector<float> mScratch;
};

}  // namespace TorvVst
