#pragma once
// The front end's flags that the race sets when it hands control back (a
// menu over the race, the in-race menu, the map view's way back, the load
// state), the count of full-screen page backgrounds the front end shows
// (while it is not 0 the race does not run) and the race's display settings that go back into the game
// options when the race is left. The race writes them; the front end reads them when it dispatches the race's
// events and copies the stored display settings into its option record.
//
// Thread rule: main thread only; the car-swap load writes LoadState while
// the main thread shows the loading page.

#include <cstdint>

namespace bm {

// The race's display settings: the camera view (in the stored copy, the
// first player's camera mode) and the mission script's request for the
// rear-view mirror (the player's own mirror is the runtime option, which the
// mirror key switches). Every race load and restart clears the request. The
// arrows follow their runtime option alone.
struct RaceDisplaySettings {
    int32_t CameraView = 0;
    uint8_t MirrorShown = 0;
    bool operator==(const RaceDisplaySettings&) const = default;
};

struct RaceMenuState {
    uint8_t MenuOverRace = 0;  // a menu or requester is over the race; the race stands still
    // What to do when the page over the race closes (the front-end pages
    // write it): 1 continue, 2 restart, 3 open the in-race menu; other
    // values do nothing.
    int32_t MenuOverRaceAction = 0;
    uint8_t InRaceMenu = 0;     // the in-race menu is open
    uint8_t SecondMenu = 0;     // the front end's second menu flag (cleared when the in-race menu opens)
    uint8_t MapViewReturn = 0;  // leaving the map view returns to the race (else the engine menu)
    int32_t LoadState = 0;      // 0 after the race was left; 2 after a car swap loaded
    uint8_t LetterboxShown = 0;
    int32_t BackgroundCount = 0;  // full-screen page backgrounds the front end shows over the race
    int32_t LightSetCounter = 0;  // lighting set of the scenario, 0 ... 2

    RaceDisplaySettings Display;        // as the race left them
    RaceDisplaySettings StoredDisplay;  // the copy for the game options
    // Set when StoredDisplay holds a new copy; the front end clears it when
    // it has taken the copy.
    uint8_t DisplayStored = 0;
};

// The one record of the process.
RaceMenuState& CurrentRaceMenuState();

}  // namespace bm
