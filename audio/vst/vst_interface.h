// The VST 2 plug-in interface as the host uses it: the plug-in record, the
// dispatcher opcodes and host callback opcodes we send or answer. The record
// keeps the binary layout plug-ins are built against.
#pragma once

#include <cstdint>

namespace TorvVst {

struct AEffect;

// Host callback and dispatcher: (effect, opcode, index, value, pointer, opt).
using audioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                         intptr_t value, void* ptr, float opt);
using tDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                     intptr_t value, void* ptr, float opt);
using tProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
using tProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                    int32_t frames);
using tSetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using tGetParameterProc = float (*)(AEffect* effect, int32_t index);

// The entry point a plug-in library exports ("VSTPluginMain", or "main").
using tPluginEntry = AEffect* (*)(audioMasterCallback host);

// 'VstP'
constexpr int32_t kEffectMagic = ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P';

struct AEffect {
  int32_t magic;
  tDispatcherProc dispatcher;
  tProcessProc process;  // accumulating process of old plug-ins; not used
  tSetParameterProc setParameter;
  tGetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1;
  intptr_t resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID;
  int32_t version;
  tProcessProc processReplacing;
  tProcessDoubleProc processDoubleReplacing;
  char future[56];
};

// Dispatcher opcodes.
enum : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
};

// Host callback opcodes.
enum : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterIdle = 3,
};

// What the host answers to audioMasterVersion.
constexpr intptr_t kHostVersion = 2400;

}  // namespace TorvVst
