/*
 * Holds one recorder pointer, null until set and not owned or deleted here.
 */
#include "effects/effect_recorder.h"

namespace bm {
namespace {

EffectRecorder* g_recorder = nullptr;

}  // namespace

void SetEffectRecorder(EffectRecorder* recorder) {
    g_recorder = recorder;
}

EffectRecorder* CurrentEffectRecorder() {
    return g_recorder;
}

}  // namespace bm
