/*
 * Decides which plug-in files may load, loads them with dlopen and drives the effect they return.
 * Open sends a path through ResolvePluginPath, then the loader, then the entry point; after that
 * every opcode goes through Dispatch, while parameter changes and audio use the effect's own
 * function pointers. The policy is shared by the whole process behind one mutex and falls back to
 * the environment unless overridden. The effect's code lives in the loaded library, so the effect
 * must be closed before the loader is released.
 */
#include "audio/vst/vst_host.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/data/library_statics.h"
#include "audio/data/message.h"
#include "audio/data/property_set.h"

namespace TorvVst {

// --- policy --------------------------------------------------------------------

namespace {

struct tPolicy {
  bool mbOverridden = false;
  bool mbEnabled = false;
  std::string mFolder;
};

// Guards each access to Policy(). It is not recursive, so PluginsEnabled and PluginFolder must not
// be called with it held.
std::mutex& PolicyMutex() {
  static std::mutex* m = Torv::MakeLibraryStatic<std::mutex>();
  return *m;
}

tPolicy& Policy() {
  static tPolicy* p = Torv::MakeLibraryStatic<tPolicy>();
  return *p;
}

// Looks at whole components between slashes: "a/../b" is caught, while "a..b" and "..." pass.
bool HasDotDotComponent(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// The folder when it is usable: absolute and without "..".
std::string CheckedFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/' || HasDotDotComponent(folder)) return std::string();
  return folder;
}

// Follows links and needs the path to exist; gives "" on failure, which callers read as missing.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return std::string();
  return buffer;
}

}  // namespace

void SetPluginPolicy(bool enabled, const std::string& folder) {
  std::lock_guard<std::mutex> lock(PolicyMutex());
  // The folder is stored as given; PluginFolder checks it when it is read.
  Policy().mbOverridden = true;
  Policy().mbEnabled = enabled;
  Policy().mFolder = folder;
}

void ResetPluginPolicy() {
  std::lock_guard<std::mutex> lock(PolicyMutex());
  // A default policy is not overridden, which hands the decision back to the environment.
  Policy() = tPolicy();
}

bool PluginsEnabled() {
  std::lock_guard<std::mutex> lock(PolicyMutex());
  if (Policy().mbOverridden) return Policy().mbEnabled;
  // Read on each call, so a later change of the variable takes effect. Only the exact text "1"
  // enables.
  const char* env = std::getenv("VESK_VST_ENABLE");
  return env && std::strcmp(env, "1") == 0;
}

std::string PluginFolder() {
  std::lock_guard<std::mutex> lock(PolicyMutex());
  if (Policy().mbOverridden) return CheckedFolder(Policy().mFolder);
  const char* env = std::getenv("VESK_VST_FOLDER");
  return CheckedFolder(env ? env : "");
}

bool ResolvePluginPath(const char* path, std::string* resolved, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!PluginsEnabled()) return fail("plug-ins are disabled");
  const std::string folder = PluginFolder();
  if (folder.empty()) return fail("no plug-in folder is set");
  std::string p = path ? path : "";
  if (p.empty()) return fail("no path");
  if (HasDotDotComponent(p)) return fail("the path contains \"..\"");
  // From here on p starts with '/', so the search for the last slash below cannot fail.
  if (p[0] != '/') p = folder + "/" + p;
  const std::string realFolder = RealPath(folder);
  if (realFolder.empty()) return fail("the plug-in folder does not exist");
  // The trailing slash keeps a sibling out: with "/plug/" as prefix, "/plug-old/x.so" does not
  // match. The root already ends in one.
  const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
  auto inside = [&prefix](const std::string& real) {
    // The length test excludes the folder itself, which is why the missing-file branch compares
    // dir with realFolder separately.
    return real.compare(0, prefix.size(), prefix) == 0 && real.size() > prefix.size();
  };
  std::string realFile = RealPath(p);
  if (realFile.empty()) {
    // A missing file in a real folder inside the plug-in folder is handed on
    // as named, for the load to fail and say why.
    const size_t slash = p.find_last_of('/');
    // For a file directly under the root the part before the slash is empty, so "/" is named
    // instead.
    const std::string dir = RealPath(slash == 0 ? "/" : p.substr(0, slash));
    if (dir.empty() || (dir != realFolder && !inside(dir + "/")))
      return fail("the file's folder is not inside the plug-in folder");
    // The real folder is joined with the file name as given, e.g. "/real/plug" and "/absent.so".
    if (resolved) *resolved = dir + p.substr(slash);
    return true;
  }
  if (!inside(realFile)) return fail("the path is outside the plug-in folder");
  if (resolved) *resolved = realFile;
  return true;
}

// --- loader --------------------------------------------------------------------

cVstPluginLoader::~cVstPluginLoader() {
  if (mModule) dlclose(mModule);
}

bool cVstPluginLoader::Load(const char* path) {
  if (mModule) {
    dlclose(mModule);
    mModule = nullptr;
  }
  if (!path || !*path) return false;
  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later call;
  // RTLD_LOCAL keeps equal names such as "main" in several plug-ins from being shared between
  // them.
  mModule = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  return mModule != nullptr;
}

tPluginEntry cVstPluginLoader::GetEntry() const {
  if (!mModule) return nullptr;
  void* entry = dlsym(mModule, "VSTPluginMain");
  if (!entry) entry = dlsym(mModule, "main");
  return reinterpret_cast<tPluginEntry>(entry);
}

// --- host callback -------------------------------------------------------------

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  static std::atomic<bool> idleSeen{false};
  switch (opcode) {
    case audioMasterVersion:
      return kHostVersion;
    case audioMasterIdle:
      // exchange gives the old value, so only the first idle call in the process is traced, even
      // with several threads.
      if (!idleSeen.exchange(true)) Torv::Trace("(Future idle calls will not be displayed!)\n");
      return 0;
    case audioMasterAutomate:
    default:
      return 0;
  }
}

// --- plug-in -------------------------------------------------------------------

cVstPlugin::cVstPlugin() = default;

cVstPlugin::~cVstPlugin() { Close(); }

void cVstPlugin::Close() {
  // Order matters: suspend, then close, both while the library is still mapped; only then may the
  // loader go.
  if (mEffect) {
    Dispatch(effMainsChanged, 0, 0);
    Dispatch(effClose);
    mEffect = nullptr;
  }
  mEntry = nullptr;
  mLoader.reset();
  mParameters.clear();
  // Makes the first block after the next Open announce its size again.
  muBlockSize = 0;
}

intptr_t cVstPlugin::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (!mEffect || !mEffect->dispatcher) return 0;
  return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

int32_t cVstPlugin::Open(const char* path) {
  Close();
  mLoader.reset(new cVstPluginLoader);
  std::string file, why;
  if (!ResolvePluginPath(path, &file, &why)) {
    // Disabled plug-ins are silent; a refused path is worth a message.
    if (PluginsEnabled())
      Torv::ShowMessage("VST plug-in refused: %s (%s)\n", path ? path : "", why.c_str());
    else
      Torv::Trace("cVstPlugin::Open: %s: %s\n", path ? path : "", why.c_str());
    return Torv::kNotFound;
  }
  if (!mLoader->Load(file.c_str())) {
    // Fetched before the loader is reset, since another dl call could replace the error text.
    const char* error = dlerror();
    Torv::ShowMessage("VST plug-in cannot be loaded: %s (%s)\n", file.c_str(),
                      error ? error : "unknown error");
    mLoader.reset();
    return Torv::kNotFound;
  }
  mEntry = mLoader->GetEntry();
  // A library without an entry point and an entry that returns null end in the same failure below.
  AEffect* effect = mEntry ? mEntry(&HostCallback) : nullptr;
  if (!effect || !effect->dispatcher) {
    Torv::ShowMessage("VST plug-in has no effect: %s\n", file.c_str());
    mEntry = nullptr;
    mLoader.reset();
    return Torv::kNotFound;
  }
  // Must be set before the first Dispatch, which does nothing without an effect. The effect stays
  // suspended until Process resumes it.
  mEffect = effect;
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(effSetProgram, 0, 0);
  BuildParameterMap();
  return Torv::kOk;
}

void cVstPlugin::BuildParameterMap() {
  mParameters.clear();
  if (!mEffect) return;
  char name[256];
  std::memset(name, 0, sizeof(name));
  for (int32_t i = 0; i < mEffect->numParams; ++i) {
    Dispatch(effGetParamName, i, 0, name);
    name[sizeof(name) - 1] = '\0';  // a plug-in may leave the text open
    const uint32_t id = Torv::NameId(name, strnlen(name, sizeof(name)));
    // When two names give the same id, the later index replaces the earlier one.
    mParameters[id] = i;
    Torv::Trace("Param %03d: %s\n", i, name);
  }
}

int32_t cVstPlugin::SetProgram(int32_t program) {
  // With no effect open this does nothing, the map ends up empty and the result is still kOk.
  Dispatch(effSetProgram, 0, program);
  BuildParameterMap();
  return Torv::kOk;
}

int32_t cVstPlugin::FindParameter(uint32_t nameId, int32_t* index) const {
  auto it = mParameters.find(nameId);
  if (it == mParameters.end()) return Torv::kNotFound;
  if (index) *index = it->second;
  return Torv::kOk;
}

int32_t cVstPlugin::SetParameter(int32_t index, float value) {
  // Indices come from project data: never past the effect's parameters.
  if (mEffect && mEffect->setParameter && index >= 0 && index < mEffect->numParams)
    mEffect->setParameter(mEffect, index, value);
  return Torv::kOk;
}

void cVstPlugin::Process(float** inputs, float** outputs, int32_t frames) {
  if (!mEffect || frames <= 0) return;
  // Computed in 64 bits because eight times a large frame count does not fit 32: 882 frames
  // announce 7056.
  const uint64_t announced = uint64_t(frames) * 8;
  // The announced size only grows. After 7056, a block of 500 frames (4000) changes nothing and
  // 1000 frames (8000) announces again.
  if (announced > muBlockSize && announced <= 0xFFFFFFFFu) {
    Dispatch(effMainsChanged, 0, 0);
    muBlockSize = uint32_t(announced);
    Dispatch(effSetBlockSize, 0, intptr_t(muBlockSize));
    Dispatch(effMainsChanged, 0, 1);
  }
  if (!mEffect->processReplacing) {
    // Only the old accumulating process: pass the block through unchanged.
    for (int c = 0; c < 2; ++c)
      if (inputs[c] != outputs[c]) std::memcpy(outputs[c], inputs[c], size_t(frames) * sizeof(float));
    return;
  }
  // At least two, so an effect with one channel still gets both pointers of the chain.
  const int32_t ins = std::max(mEffect->numInputs, 2);
  const int32_t outs = std::max(mEffect->numOutputs, 2);
  if (ins == 2 && outs == 2) {
    mEffect->processReplacing(mEffect, inputs, outputs, frames);
    return;
  }
  // More channels than the chain has: silence in, scratch out.
  const size_t extra = size_t(ins - 2) + size_t(outs - 2);
  // Extra inputs come first, extra outputs after them. With 4 inputs, 6 outputs and 100 frames
  // that is 600 floats: 200 of silence, then 400 of scratch. The buffer never shrinks.
  if (mScratch.size() < extra * size_t(frames)) mScratch.resize(extra * size_t(frames));
  // Cleared on every block, because a change of frame count can put inputs where an earlier block
  // wrote outputs.
  std::fill(mScratch.begin(), mScratch.begin() + (ins - 2) * frames, 0.0f);
  mInputPointers.assign(size_t(ins), nullptr);
  mOutputPointers.assign(size_t(outs), nullptr);
  // Taken after the resize, which may have moved the buffer.
  float* next = mScratch.data();
  for (int32_t c = 0; c < ins; ++c) {
    if (c < 2) {
      mInputPointers[c] = inputs[c];
    } else {
      mInputPointers[c] = next;
      next += frames;
    }
  }
  for (int32_t c = 0; c < outs; ++c) {
    if (c < 2) {
      mOutputPointers[c] = outputs[c];
    } else {
      mOutputPointers[c] = next;
      next += frames;
    }
  }
  mEffect->processReplacing(mEffect, mInputPointers.data(), mOutputPointers.data(), frames);
}

}  // namespace TorvVst
