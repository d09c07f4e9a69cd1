#pragma once
// What the HUD elements share: the layout tables read at program start, the
// event and timer sounds, and the text database of the UI texts. One record,
// owned by the game's HUD; every element keeps a pointer to it.
//
// Main thread (the race loading thread only reads it while it builds a
// race's elements).

#include <cstdint>
#include <string>

#include "hud/core/hud_sounds.h"
#include "hud/elements/combi_description.h"
#include "hud/elements/event_description.h"
#include "hud/infobox/info_description.h"
#include "hud/minimap/map_description.h"

namespace bm {

class TextDatabase;
struct LocationZoneSet;

// The event messages' five sounds and the info panels' timer tick; a sound
// without a buffer is silent.
struct HudEventSounds {
    HudSound blendIn = nullptr;
    HudSound blendOut = nullptr;
    HudSound countUp = nullptr;
    HudSound success = nullptr;
    HudSound failure = nullptr;
    HudSound timer = nullptr;
};

struct HudElementData {
    EventDescription event;
    CombiDescription combi;
    InfoDescriptions info;
    MapDescription map;
    HudEventSounds sounds;
    const TextDatabase* texts = nullptr;
    // The career's locations (the map view's location icons and names);
    // null: none.
    const LocationZoneSet* locations = nullptr;
    // Speeds in mph (the options' speed unit).
    bool mph = false;

    // The UI text of column `column` in the current language; "" without a
    // database.
    std::string UiText(int32_t column) const;
};

// At program start, after the event description: the five event sounds
// from its "Sounds" names (an empty name or a failing file: silent).
void CreateEventSounds(HudElementData& data);
// At program end: each sound leaves the HUD's list, stopped and released.
void DestroyEventSounds(HudElementData& data);
// The timer sound of the info panels from its file name.
void CreateTimerSound(HudElementData& data, const char* fileName);
void DestroyTimerSound(HudElementData& data);

}  // namespace bm
