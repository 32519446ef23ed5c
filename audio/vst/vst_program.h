// The VST program patch: the live patch of "VstProgram", "VstInstrumentPlugin"
// and "VstEffectPlugin". It holds one plug-in loaded from its "Url", the
// program number and the parameter values of its patch, and gives a bus the
// plug-in as an insert effect. Properties naming a plug-in parameter (by the
// id of the parameter's name) set that parameter: this is how automation
// reaches plug-ins.
#pragma once

#include <cstdint>
#include <map>

#include "audio/nodes/mixer_nodes.h"
#include "audio/graph/patch_holder.h"
#include "audio/vst/vst_host.h"

namespace Torv {

class cVstProgram : public cPatchHolder, public cIInsertEffectSource {
 public:
  cVstProgram();
  ~cVstProgram() override;

  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t OnEndSetPatch() override;

  // 0 with the plug-in, or 2 (and `plugin` unchanged) without one.
  virtual int32_t GetPlugin(TorvVst::cVstPlugin** plugin);
  // Hands every stored parameter value to the plug-in.
  virtual int32_t ApplyParameters();

  // cIInsertEffectSource: the opened plug-in, or null (the bus skips it).
  TorvMix::cIInsertEffect* GetInsertEffect() override;

  int32_t GetProgramNumber() const { return miProgramNumber; }
  const cString& GetPluginPath() const { return mPluginPath; }
  const std::map<int32_t, float>& GetParameterValues() const { return mParameterValues; }

 private:
  cString mUnused;
  int32_t miProgramNumber = -1;
  cString mPluginPath;
  cAutoPtr<TorvVst::cVstPlugin> mPlugin;
  std::map<int32_t, float> mParameterValues;
  cSharedPtr<tFloatMap> mLastMap;  // the map the values were copied from
};

}  // namespace Torv
