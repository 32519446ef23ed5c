// The player types of the node classes, added to the patch factory when the program starts.
#include "audio/graph/patch_factory.h"
#include "audio/music/arrangement.h"
#include "audio/music/track_player.h"
#include "audio/nodes/clip_nodes.h"
#include "audio/nodes/loop_box.h"
#include "audio/nodes/mixer_nodes.h"
#include "audio/nodes/random_nodes.h"
#include "audio/nodes/repeater.h"
#include "audio/vst/vst_program.h"

namespace Torv {
namespace {

// Node classes add their line here.
[[maybe_unused]] const bool kRegistered = RegisterBuiltInPatchType("Mixer", &CreatePatchOf<cMixer>) &&
                         RegisterBuiltInPatchType("MixerChannel", &CreatePatchOf<cMixerChannel>) &&
                         RegisterBuiltInPatchType("Bus", &CreatePatchOf<cBus>) &&
                         RegisterBuiltInPatchType("Repeater", &CreatePatchOf<cRepeater>) &&
                         RegisterBuiltInPatchType("LoopBox", &CreatePatchOf<cLoopBox>) &&
                         RegisterBuiltInPatchType("Randomizer", &CreatePatchOf<cRandomizer>) &&
                         RegisterBuiltInPatchType("RandomSelector", &CreatePatchOf<cRandomSelector>) &&
                         RegisterBuiltInPatchType("MutualExclusion", &CreatePatchOf<cMutualExclusion>) &&
                         RegisterBuiltInPatchType("TrackPlayer", &CreatePatchOf<cTrackPlayer>) &&
                         RegisterBuiltInPatchType("Arrangement", &CreatePatchOf<cArrangement>) &&
                         RegisterBuiltInPatchType("ArrangementClip", &CreatePatchOf<cClipPlayer>) &&
                         RegisterBuiltInPatchType("Envelope", &CreatePatchOf<cEnvelope>) &&
                         RegisterBuiltInPatchType("AutomationClip", &CreatePatchOf<cAutomationClip>) &&
                         RegisterBuiltInPatchType("Parameter", &CreatePatchOf<cEventParameter>) &&
                         RegisterBuiltInPatchType("VstProgram", &CreatePatchOf<cVstProgram>) &&
                         RegisterBuiltInPatchType("VstInstrumentPlugin", &CreatePatchOf<cVstProgram>) &&
                         RegisterBuiltInPatchType("VstEffectPlugin", &CreatePatchOf<cVstProgram>);

}  // namespace
}  // namespace Torv
