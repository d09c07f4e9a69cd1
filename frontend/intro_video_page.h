#pragma once
// The intro video page: the first page of every run. Its one update plays
// the opening videos (each only when the one before ran to its end), loads
// the music playlist (or builds the default one) and starts the menu music.
//
// Until the page system exists, FrontEnd::Run runs this update once right
// after the settling step, where the page would be created and updated;
// making the main menu page is left to the page system.

#include <cstdint>

namespace bm {

class FrontEnd;
struct GameOptions;

// True at program start; cleared when the intro videos have been started
// once (main thread).
extern bool IntroVideosPending;

// The opening videos: "Videos\NVX.wmv", then "Videos\Korvane.wmv", then
// "Videos\BM_Intro.wmv" for language 2 or "Videos\BK3_Intro.wmv" for the
// others; a video that does not run to its end stops the chain.
void PlayIntroVideos(int32_t language);

// Stops the music (no next track follows), starts the playlist's next track
// when sound and music are on, and sets the music level from the options'
// music volume.
void RestartMenuMusic(const GameOptions& options);

// The page's update: the videos while IntroVideosPending is set, the
// playlist file or the default playlist, the menu music.
void UpdateIntroVideoPage(FrontEnd& frontEnd);  // Stand-in: UpdateIntroVideoPage.

}  // namespace bm
