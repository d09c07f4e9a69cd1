#pragma once
// The race's calls into the cameras: the race views set up from the race
// block, the options and the screen at every race load and car swap, and
// the race cameras of a race frame.
//
// Thread rule: SetUpRaceViewsFor runs on the race loading thread before the
// race's first frame; the rest on the main thread.

#include <cstdint>

#include "racecamera/stunt_sequence.h"

namespace bm {

struct RaceInfoBlock;
struct RaceSession;

// The race's one stunt-camera sequence (the start's fly-by and the
// mission's camera flights); the race's calls hand it to the cameras and
// the replay.
StuntCameraSequence& CurrentStuntCamera();

// What a stunt-camera sequence of the race touches: the race's sequence, the
// mission script's side of it (the session's; null: no script is asked), the
// current view and the race's cars.
StuntCameraLinks RaceStuntCameraLinks(StuntCameraScript* script);

// SetUpRaceViews with the race's split-screen flag, car count, player car and
// input ports, the split-layout option, "StartProj" and the screen's safe
// area.
void SetUpRaceViewsFor(const RaceInfoBlock& race);

// The start fly-by of a race on a track (race start, after the cars are
// placed): built ahead of the player's car and started as the running
// stunt-camera sequence; nothing in the modes and races without one.
void StartRaceFlyBy(const RaceSession& session, const RaceInfoBlock& race);

// The start fly-by's path given up (a camera cut follows): what the
// blackout's fade back in does unless the race start kept the path.
void FreeRaceFlyByPath();

// The skip key: while a stunt-camera sequence runs before the player's
// countdown (the fly-by), it ends and the race clocks get the rest of its
// time. True when it skipped.
bool SkipRaceStuntCamera(const RaceSession& session);

// The race camera of every drawn view, each view current in turn, for the
// car it follows, with the controller of that car's input port; a single
// view fills a width x height screen. In split screen view 0 then takes
// view 1's position and orientation. Before them the stop time of a running
// stunt-camera sequence runs down. A stunt camera's time factor goes to the
// next frame's time scale.
void UpdateRaceCameras(const RaceSession& session, int32_t viewCount, int32_t width, int32_t height,
                       float frameTime, bool halted);

}  // namespace bm
