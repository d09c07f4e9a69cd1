#pragma once
// The music stream: plays one compressed music file (WMA) at a time. A thread
// of its own decodes the file (audio/audio_decoder.h) in blocks of 8192
// bytes and writes them ahead of the play cursor into a music ring of the
// sound output (131,072 frames, looping), outside the software mixer. The
// stream follows the music level, and tells a listener (normally the
// playlist, audio/playlist.h) when a track has ended.
//
// Threads. The main thread owns the stream: Start, Stop, DeliverTrackEnd,
// the listener, and joining the music thread all happen there, and the
// listener is only ever called there. The music thread owns the decoder and
// the ring and shares three things: the run flag (atomic), the running flag
// (atomic) and the state, which it changes under the stream's mutex and
// announces on its condition variable (Start waits on it; Stop's wake-up
// ends the thread's 50 ms wait at once). When a track plays out, the thread
// only ends; the main thread's next DeliverTrackEnd (the front end calls it
// every frame) joins it and tells the listener. So the listener hears of each
// end exactly once, and a start that it makes runs on the main thread.
//
// One stream exists, TheMusicStream(), from first use to exit.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "audio/audio_decoder.h"
#include "audio/audio_output.h"

namespace bm {

inline constexpr uint32_t kMusicRingFrames = 131072;  // about 3 s at 44.1 kHz
inline constexpr uint32_t kMusicSafetyFrames = 1024;  // kept free before the play cursor
inline constexpr uint32_t kMusicStepFrames = 65536;   // the most written per step
inline constexpr uint32_t kMusicMinFrames = 8192;     // a step writes only when more is free
inline constexpr uint32_t kMusicBlockBytes = 8192;    // one decoded block
inline constexpr uint32_t kMusicStepMilliseconds = 50;

// The thread's state: 0 starting, 1 playing, 2 ended, 3 failed to start.
enum class MusicState : int32_t { Starting = 0, Playing = 1, Ended = 2, Failed = 3 };

class MusicStream;

// Told on the main thread when a track has ended: it played out, or Stop
// ended it (Stop with nothing playing tells it too).
class MusicStreamListener {
public:
    virtual ~MusicStreamListener() = default;
    virtual void OnTrackEnded(MusicStream& stream) = 0;
};

class MusicStream {
public:
    MusicStream();
    // Ends a playing track without telling the listener.
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // ---- Main thread ------------------------------------------------------

    // Ends a playing track first (without telling the listener: the track
    // is replaced, not over), then, with a path of an existing file, starts
    // the thread for it and waits until it plays. True when it plays; false
    // for an empty, missing or refused path, with sound off, when the thread
    // cannot be made, or when the file cannot be opened, decoded or given a
    // ring.
    [[nodiscard]] bool Start(std::string_view path);
    // Ends a playing track (or joins one that ended by itself) and tells the
    // listener; with nothing playing it only tells the listener.
    void Stop();
    // Joins a track that played out and tells the listener. Called once per
    // frame by the loops of the main thread.
    void DeliverTrackEnd();

    void SetListener(MusicStreamListener* listener) { listener_ = listener; }
    MusicStreamListener* Listener() const { return listener_; }
    // The path the last Start was given.
    const std::string& FileName() const { return fileName_; }

    // ---- Any thread -----------------------------------------------------------

    bool Running() const { return running_.load(std::memory_order_acquire); }
    MusicState State() const;
    // Steps that found the play cursor past the last written frame.
    int64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }

    // ---- The music thread (tests drive one track by hand on one thread) ----

    // Sets what a track is played on: the native path of the file and the
    // output with its rate, and raises the run flag. Start does this before
    // it starts the thread.
    void PrepareTrack(std::string nativePath, AudioOutput* output, int32_t rate);
    // Opens the file; false when it cannot be decoded.
    [[nodiscard]] bool OpenFile();
    // Makes the ring on the output, silent; false when it cannot be made.
    [[nodiscard]] bool CreateBuffer();
    // Write position 0, last play position 0, frames left -1.
    void ResetCursors();
    // One step: after the file's end counts the queued frames down and ends
    // the track; otherwise fills what is free before the play cursor (less
    // the safety margin, at most 65,536 frames, only when more than 8,192
    // are free) with decoded blocks, and after the file's end with silence.
    // False on a decode or lock error.
    [[nodiscard]] bool Pump();
    // Applies the music level (x 0.66, in millibels) to the ring when it
    // changed, or always with force.
    void UpdateVolume(bool force);
    void ReleaseBuffer();  // stops and releases the ring
    void CloseFile();

    AudioStream* Ring() const { return ring_.get(); }
    bool RunFlag() const { return run_.load(std::memory_order_acquire); }
    uint32_t WritePosition() const { return write_; }
    int32_t FramesLeft() const { return framesLeft_; }
    int32_t LastVolume() const { return lastVolume_; }

private:
    void Run();
    void SetState(MusicState state);
    // Ends the thread, if any, and joins it.
    void EndThread();

    // Main thread.
    std::string fileName_;
    MusicStreamListener* listener_ = nullptr;
    std::thread thread_;

    // Shared.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    MusicState state_ = MusicState::Ended;  // under mutex_
    std::atomic<bool> run_{false};
    std::atomic<bool> running_{false};
    std::atomic<int64_t> underruns_{0};

    // Set before the thread starts, then the thread's.
    std::string nativePath_;
    AudioOutput* output_ = nullptr;
    int32_t rate_ = 0;
    AudioDecoder decoder_;
    std::unique_ptr<AudioStream> ring_;
    std::unique_ptr<uint8_t[]> block_;  // the decode buffer, 8192 bytes
    uint32_t blockAlign_ = 4;
    uint32_t write_ = 0;       // frames
    uint32_t lastPlay_ = 0;    // frames
    uint32_t lastQueued_ = 0;  // frames written ahead of the cursor after the last step
    int32_t framesLeft_ = -1;  // -1 while the file delivers data
    int32_t lastVolume_ = INT32_MAX;
};

// The one music stream of the program.
MusicStream& TheMusicStream();

}  // namespace bm
