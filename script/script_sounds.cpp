#include "script/script_sounds.h"

#include "script/script_libraries.h"

namespace bm {

void UpdateSpeakers() {}
void ApplySpeakerVolume() {}
void StopAllSpeakers() {}

void RegisterSoundLibrary(lua_State*) {}

}  // namespace bm
