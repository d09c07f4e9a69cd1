#pragma once
// The intro video page's work: the opening videos (each only when the one
// before ran to its end), the music playlist (or the default one) and the
// menu music. The page itself (frontend/pages/video_pages.h) runs it in its
// one update and then opens the main menu; a race of the command line runs
// it before the race starts.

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
void UpdateIntroVideoPage(FrontEnd& frontEnd);

}  // namespace bm
