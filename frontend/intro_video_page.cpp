/*
 * Plays the opening videos behind a one-time flag, then sees to a playlist and restarts the menu
 * music from it, so the playlist step has to come before the restart.
 */
#include "frontend/intro_video_page.h"

#include "audio/music_stream.h"
#include "audio/playlist.h"
#include "audio/video_player.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "platform/config.h"

namespace bm {

bool IntroVideosPending = true;

void PlayIntroVideos(int32_t language) {
    if (!PlayVideo("Videos\\NVX.wmv")) return;
    if (!PlayVideo("Videos\\Korvane.wmv")) return;
    // The last video: nothing follows it, played or not.
    static_cast<void>(PlayVideo(language == 2 ? "Videos\\BM_Intro.wmv" : "Videos\\BK3_Intro.wmv"));
}

void RestartMenuMusic(const GameOptions& options) {
    // 1. No next track follows this stop.
    MusicStream& stream = TheMusicStream();
    // Detached before Stop, so that the end of the old track has no listener left to start another
    // one.
    stream.SetListener(nullptr);
    stream.Stop();
    // 2. The playlist's next track.
    StartMusic();
    // 3.
    SoundLevels.MusicLevel.store(static_cast<float>(options.GameValues[kGameOptMusicVolume]) * 0.01f);
}

void UpdateIntroVideoPage(FrontEnd& frontEnd) {
    // 1.
    if (IntroVideosPending) {
        // Cleared before the videos play, so a chain that breaks off is not tried again at the
        // next update.
        IntroVideosPending = false;
        PlayIntroVideos(frontEnd.Language);
    }
    // 2.
    if (!LoadPlaylistFile()) BuildDefaultPlaylist();
    // 3.
    if (frontEnd.Options != nullptr) RestartMenuMusic(*frontEnd.Options);
}

}  // namespace bm
