#pragma once
// The video player: PlayVideo shows one video file (WMV1, WMV2, WMV3 or VC-1
// in an ASF file, the extension replaced by "WMV") full screen and returns
// when it ends or the player skips it. FFmpeg decodes it; each picture is
// converted to 32-bit BGRA into one of two alternating dynamic textures and
// drawn as a screen quad, letter-boxed to 4:3 or 16:9 with black bars. The
// soundtrack plays through a music ring of the sound output, and pictures
// are shown when their time comes on the soundtrack's clock (the play cursor
// of the ring); a video without sound, or with sound off, follows the clock
// it is given (the machine's in the game). Pictures that are late when the
// next one is already due are dropped. The video ends when its last picture
// has had its time.
//
// It runs its own loop on the main thread (the front end's loop does not run
// meanwhile): it pumps the window messages and polls the input every pass,
// waits out and resets a lost device like the main loop, and delivers the
// music stream's track ends. Every pass that shows nothing sleeps on the
// clock, so a stream that yields nothing never makes it spin.

#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace bm {

// True when the video plays to its end (also when its data ends early, when
// a picture cannot be decoded, or when the program is asked to quit); false
// when videos are switched off ("PlayVideos"), when the file is missing or
// anything cannot be opened or made, and when the player skipped it with a
// new key press or a newly pressed controller button.
// The clock paces the pictures of a video without sound and every wait.
[[nodiscard]] bool PlayVideo(std::string_view path, Clock& clock = SystemClock());

// A video counts as 16:9 when (16 x height + width / 2) / width is 9 in
// integer arithmetic, else as 4:3.
bool IsWideVideo(int32_t width, int32_t height);

// Where the picture goes, as fractions of the screen (0 ... 1, y down).
struct VideoPlacement {
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
};
// A screen wider than the video gets bars left and right, a narrower one bars
// above and below.
VideoPlacement PlaceVideo(float screenAspect, int32_t width, int32_t height);

// What the last PlayVideo did (main thread).
struct VideoStatistics {
    int32_t width = 0;
    int32_t height = 0;
    int32_t picturesShown = 0;
    int32_t picturesDropped = 0;
    bool withSound = false;  // the soundtrack played through the output
    bool skipped = false;    // by the player
    double seconds = 0.0;    // on the clock, from the first picture's clock start to the end
};
const VideoStatistics& LastVideoStatistics();

}  // namespace bm
