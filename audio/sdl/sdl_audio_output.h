#pragma once
// The sound output on SDL2: one audio device (signed 16-bit, 2 or 4
// channels). Its callback, on SDL's audio thread, plays the stream ring that
// the mixer writes and sums the music rings and the playing stand-alone
// buffers, each with its own volume. It never waits for the game: the ring and the buffers' play
// state are atomics, and a released stream or buffer waits for a callback
// that is running to end before its memory goes.
//
// The play cursor of the stream and of a music ring is the frame the next
// callback starts at; the write cursor lies one device period after it, so
// the writer never writes what the next callback reads.

#include <memory>

#include "audio/audio_output.h"

namespace bm {

// The output; the device opens with AudioOutput::Open. The SDL "dummy"
// driver, which plays nothing, counts as an emulated device.
std::unique_ptr<AudioOutput> CreateSdlAudioOutput();

}  // namespace bm
