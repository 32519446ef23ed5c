/*
 * Turns property changes into calls on one hosted plug-in. A Url opens it, a program number is
 * stored and forwarded, a parameter list is copied into a map, and other ids are looked up as
 * parameter names. The stored list reaches the plug-in through ApplyParameters, which
 * OnEndSetPatch calls once the base class has finished, so a list changed later needs a call of
 * its own.
 */
#include "audio/vst/vst_program.h"

#include "audio/data/message.h"

namespace Torv {

namespace {
const uint32_t kUrl = NameId("Url");
const uint32_t kVstParameterList = NameId("VstParameterList");
const uint32_t kProgramNumber = NameId("ProgramNumber");
}  // namespace

cVstProgram::cVstProgram() = default;
cVstProgram::~cVstProgram() = default;

int32_t cVstProgram::HandleParameterChange(uint32_t id, const tVariant& value, bool) {
  if (id == kUrl) {
    if (mPlugin) return kOk;  // a loaded plug-in stays
    if (value.GetType() != tVariant::kString || value.GetString().empty()) return kOk;
    cAutoPtr<TorvVst::cVstPlugin> plugin(new TorvVst::cVstPlugin);
    if (plugin->Open(value.GetString().c_str()) != kOk) {
      // Nothing loaded: the patch gives no effect and a later "Url" may try again.
      Trace("cVstProgram: cannot open %s\n", value.GetString().c_str());
      return kOk;
    }
    // Ownership moves here after Open has succeeded, so mPlugin is either null or a plug-in that
    // opened.
    mPlugin = std::move(plugin);
    mPluginPath = value.GetString();
    // A number that arrived before the Url was just stored, so it is sent now; -1 means none.
    if (miProgramNumber >= 0) mPlugin->SetProgram(miProgramNumber);
  } else if (id == kVstParameterList) {
    cSharedPtr<tFloatMap> map = value.GetFloatMap();
    // Compares the map pointers, not the contents; mLastMap keeps the old map alive, so its
    // address cannot be reused.
    if (map && map != mLastMap) {
      mParameterValues.clear();
      for (const auto& entry : *map) mParameterValues[int32_t(entry.first)] = entry.second;
      mLastMap = map;
    }
  } else if (id == kProgramNumber) {
    miProgramNumber = value.IsEmpty() ? -1 : value.GetInt();
    if (mPlugin && miProgramNumber >= 0) mPlugin->SetProgram(miProgramNumber);
  } else {
    // While a patch is being set, named parameters are skipped and its list decides the values.
    if (IsSettingPatch() || !mPlugin) return kOk;
    int32_t index = -1;
    if (mPlugin->FindParameter(id, &index) == kOk) mPlugin->SetParameter(index, value.GetFloat());
  }
  return kOk;
}

int32_t cVstProgram::OnEndSetPatch() {
  cPatchHolder::OnEndSetPatch();
  return ApplyParameters();
}

int32_t cVstProgram::GetPlugin(TorvVst::cVstPlugin** plugin) {
  if (!mPlugin) return kNotFound;
  if (plugin) *plugin = mPlugin.get();
  return kOk;
}

int32_t cVstProgram::ApplyParameters() {
  if (!mPlugin) return kOk;
  for (const auto& entry : mParameterValues) mPlugin->SetParameter(entry.first, entry.second);
  return kOk;
}

TorvMix::cIInsertEffect* cVstProgram::GetInsertEffect() {
  return mPlugin && mPlugin->IsOpen() ? mPlugin.get() : nullptr;
}

}  // namespace Torv
