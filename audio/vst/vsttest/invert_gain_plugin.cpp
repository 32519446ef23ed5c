// A small VST 2 effect for the host tests. Built several times: exporting
// "VSTPluginMain" (TEST_ENTRY_VSTPLUGINMAIN), only "main" (TEST_ENTRY_MAIN),
// or neither (TEST_ENTRY_NONE); TEST_NO_EFFECT makes the entry give none,
// TEST_WIDE gives it four inputs and outputs, TEST_NO_REPLACING leaves out the
// replacing process.
#include <cstdio>
#include <cstring>

#include "audio/vst/vst_interface.h"
#include "audio/vst/vsttest/invert_gain_plugin.h"

using namespace TorvVst;
using vsttest::tPluginState;

namespace {

// The effect must stay the first member: the host holds an AEffect pointer, and effClose casts it
// back to the whole tPlugin in order to delete it.
struct tPlugin {
  AEffect effect;
  tPluginState state;
};

tPluginState* StateOf(AEffect* e) { return static_cast<tPluginState*>(e->object); }

// Calls past the 256th are dropped, not wrapped round. The mirror is used once both of its
// pointers are set and while it has room; it belongs to the test and so outlives the effect.
void Record(AEffect* e, int32_t opcode, int32_t index, intptr_t value, float opt) {
  tPluginState* s = StateOf(e);
  if (s->recordCount < tPluginState::kMaxRecords)
    s->records[s->recordCount++] = {opcode, index, value, opt};
  if (s->mirror && s->mirrorCount && *s->mirrorCount < s->mirrorCapacity)
    s->mirror[(*s->mirrorCount)++] = opcode;
}

intptr_t Dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // Recording comes before the switch because effClose deletes the state it writes to. After that
  // case neither e nor s may be touched.
  Record(e, opcode, index, value, opt);
  tPluginState* s = StateOf(e);
  switch (opcode) {
    case effClose:
      delete reinterpret_cast<tPlugin*>(e);
      return 0;
    case effSetProgram:
      s->program = int32_t(value);
      return 0;
    case effGetParamName: {
      static const char* const kNames[2][2] = {{"Gain", "Invert"}, {"0x10", "0x010"}};
      // Program 1 picks the second row and any other number the first, so an out-of-range program
      // still has names.
      const char* const* names = kNames[s->program == 1 ? 1 : 0];
      // The host's buffer needs room for at least 7 bytes, "Invert" and its end mark. A bad index
      // leaves the buffer as it was.
      if (index >= 0 && index < 2) std::strcpy(static_cast<char*>(ptr), names[index]);
      return 0;
    }
    case effMainsChanged:
      s->resumed = value != 0;
      return 0;
    default:
      return 0;
  }
}

void SetParameter(AEffect* e, int32_t index, float value) {
  if (index == 0) StateOf(e)->gain = value;
  if (index == 1) StateOf(e)->invert = value;
}

float GetParameter(AEffect* e, int32_t index) {
  return index == 0 ? StateOf(e)->gain : index == 1 ? StateOf(e)->invert : 0.0f;
}

[[maybe_unused]] void ProcessReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  tPluginState* s = StateOf(e);
  // Gain 0.5 with invert 1.0 gives -0.5; with invert 0.49 it stays at 0.5.
  const float k = s->gain * (s->invert >= 0.5f ? -1.0f : 1.0f);
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i] * k;
  ++s->processCalls;
  s->lastFrames = frames;
}

AEffect* Create(audioMasterCallback host) {
#ifdef TEST_NO_EFFECT
  const bool noEffect = true;
#else
  const bool noEffect = false;
#endif
  if (noEffect) return nullptr;
  // The parentheses zero the whole record, so the counters start at 0, the mirror is off, and
  // processReplacing stays null when it is left out.
  tPlugin* p = new tPlugin();
  AEffect& e = p->effect;
  e.magic = kEffectMagic;
  e.dispatcher = &Dispatcher;
  e.setParameter = &SetParameter;
  e.getParameter = &GetParameter;
  e.numPrograms = 2;
  e.numParams = 2;
#ifdef TEST_WIDE
  e.numInputs = 4;
  e.numOutputs = 4;
#else
  e.numInputs = 2;
  e.numOutputs = 2;
#endif
  e.object = &p->state;
#ifndef TEST_NO_REPLACING
  e.processReplacing = &ProcessReplacing;
#endif
  p->state.gain = 1.0f;
  // Asked last, with object already set, so a host that calls the dispatcher during the query
  // finds a state to record into. Without a host the version stays 0.
  p->state.hostVersion = host ? host(&e, audioMasterVersion, 0, 0, nullptr, 0.0f) : 0;
  return &e;
}

}  // namespace

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(TEST_ENTRY_VSTPLUGINMAIN)
TEST_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) { return Create(host); }
#elif defined(TEST_ENTRY_MAIN)
// Exported under the name "main", as old plug-ins do.
TEST_EXPORT AEffect* TestPluginMain(audioMasterCallback host) __asm__("main");
TEST_EXPORT AEffect* TestPluginMain(audioMasterCallback host) { return Create(host); }
#else
TEST_EXPORT AEffect* SomeOtherEntry(audioMasterCallback host) { return Create(host); }
#endif
