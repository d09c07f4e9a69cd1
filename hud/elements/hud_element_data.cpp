/*
 * Loads and unloads the sounds held in the shared HUD record and looks up its UI texts. The five
 * event sounds take their names from the record's own event description, while the timer sound
 * gets its name from the caller and has its own create and destroy pair, so either group can be
 * replaced alone.
 */
#include "hud/elements/hud_element_data.h"

#include "platform/text/text_database.h"

namespace bm {

std::string HudElementData::UiText(int32_t column) const {
    if (texts == nullptr) return {};
    return texts->GetUiText(column);
}

void CreateEventSounds(HudElementData& data) {
    const EventDescription& d = data.event;
    HudEventSounds& s = data.sounds;
    LoadHudSound(d.soundBlendIn, s.blendIn);
    LoadHudSound(d.soundBlendOut, s.blendOut);
    LoadHudSound(d.soundCountUp, s.countUp);
    LoadHudSound(d.soundSuccess, s.success);
    LoadHudSound(d.soundFailure, s.failure);
}

void DestroyEventSounds(HudElementData& data) {
    HudEventSounds& s = data.sounds;
    UnloadHudSound(s.blendIn);
    UnloadHudSound(s.blendOut);
    UnloadHudSound(s.countUp);
    UnloadHudSound(s.success);
    UnloadHudSound(s.failure);
}

void CreateTimerSound(HudElementData& data, const char* fileName) {
    LoadHudSound(fileName, data.sounds.timer);
}

void DestroyTimerSound(HudElementData& data) {
    UnloadHudSound(data.sounds.timer);
}

}  // namespace bm
