/*
 * Plays one music file at a time by decoding it on a worker thread into a sound ring. Start passes
 * the path, output and rate to the worker, then blocks until the worker has filled the ring once
 * and begun playing, or has failed. From then on the worker tops up the ring in timed steps. The
 * mutex guards the state, and one condition variable serves both ways: it wakes the starter on a
 * state change and the worker on a stop. The listener is told from Stop or DeliverTrackEnd, on the
 * caller's thread.
 */
#include "audio/music_stream.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "audio/sound_system.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace bm {

namespace {

// Frames from `from` forward to `to` in the ring (0 when equal).
uint32_t RingDistance(uint32_t from, uint32_t to) {
    // Adding the ring size first keeps the unsigned subtraction from wrapping. Both arguments must
    // be below that size: from 10 frames before the end to frame 5 gives 15.
    return (to + kMusicRingFrames - from) % kMusicRingFrames;
}

}  // namespace

MusicStream::MusicStream() = default;

MusicStream::~MusicStream() {
    EndThread();
}

MusicState MusicStream::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void MusicStream::SetState(MusicState state) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = state;
    }
    changed_.notify_all();
}

// Also joins a worker that has finished by itself, since a std::thread must be joined before it is
// reassigned or destroyed. The worker must not call this, as it would join itself.
void MusicStream::EndThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared under the mutex although it is atomic: otherwise the worker could test it, miss
        // the notify and sleep out its whole step.
        run_.store(false, std::memory_order_release);
    }
    changed_.notify_all();
    thread_.join();
}

bool MusicStream::Start(std::string_view path) {
    // 1. A playing track (or one that ended and was not delivered yet) is
    // replaced.
    EndThread();
    // 2. An empty, missing or refused path.
    fileName_ = std::string(path);
    if (path.empty()) return false;
    const std::optional<std::string> native = ResolveExistingPath(path);
    if (!native) {
        LogLine("Music: cannot find %s\n", fileName_.c_str());
        return false;
    }
    AudioOutput* output = SoundSystem::State().enabled ? SoundSystem::Device() : nullptr;
    if (output == nullptr) {
        LogLine("Music: sound is off\n");
        return false;
    }
    // 3-4. The thread.
    PrepareTrack(*native, output, SoundSystem::State().outputRate);
    {
        // Set before the thread exists, so the wait below cannot take the previous track's final
        // state for this one's.
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = MusicState::Starting;
    }
    try {
        thread_ = std::thread(&MusicStream::Run, this);
    } catch (const std::system_error&) {
        LogLine("Music: the thread cannot be created\n");
        run_.store(false);
        SetState(MusicState::Failed);
        return false;
    }
    // 5. Wait until it plays or gives up.
    MusicState state;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return state_ != MusicState::Starting; });
        state = state_;
    }
    if (state == MusicState::Playing) return true;
    LogLine("Music: cannot play %s\n", fileName_.c_str());
    // The worker has already given up. Joining it here keeps DeliverTrackEnd from seeing a thread
    // that is still joinable.
    thread_.join();
    return false;
}

// The listener is called even when nothing was playing. The join inside EndThread keeps
// DeliverTrackEnd from reporting the same track again.
void MusicStream::Stop() {
    EndThread();
    if (listener_ != nullptr) listener_->OnTrackEnded(*this);
}

// A joinable thread in the Ended state marks an end not yet reported. The join comes before the
// callback, so the listener may call Start from inside it.
void MusicStream::DeliverTrackEnd() {
    if (!thread_.joinable() || State() != MusicState::Ended) return;
    thread_.join();
    if (listener_ != nullptr) listener_->OnTrackEnded(*this);
}

// Needs no lock: Start has joined the old worker, and creating the new thread makes these writes
// visible to it.
void MusicStream::PrepareTrack(std::string nativePath, AudioOutput* output, int32_t rate) {
    nativePath_ = std::move(nativePath);
    output_ = output;
    rate_ = rate;
    run_.store(true, std::memory_order_release);
}

bool MusicStream::OpenFile() {
    if (!decoder_.Open(nativePath_, rate_)) return false;
    blockAlign_ = decoder_.Format().blockAlign;
    if (!block_) block_ = std::make_unique<uint8_t[]>(kMusicBlockBytes);
    return true;
}

void MusicStream::CloseFile() {
    decoder_.Close();
    block_.reset();
}

bool MusicStream::CreateBuffer() {
    if (output_ == nullptr) return false;
    ring_ = output_->CreateMusicRing(rate_, kMusicRingFrames);
    if (!ring_) return false;
    // A new ring is silent; cleared again all the same.
    LockedRegions regions;
    if (ring_->Lock(0, ring_->SizeBytes(), &regions)) {
        if (regions.first != nullptr) std::memset(regions.first, 0, regions.firstBytes);
        if (regions.second != nullptr) std::memset(regions.second, 0, regions.secondBytes);
        ring_->Unlock(regions);
    }
    // Forgets the volume set on the last ring, as the new one has not been given any.
    lastVolume_ = INT32_MAX;
    return true;
}

void MusicStream::ReleaseBuffer() {
    // The ring goes right after: a stop it refuses changes nothing.
    if (ring_) static_cast<void>(ring_->Stop());
    ring_.reset();
}

void MusicStream::ResetCursors() {
    write_ = 0;
    lastPlay_ = 0;
    lastQueued_ = 0;
    // Negative means the file's end has not been reached; from zero up it is a countdown of frames
    // still to be heard.
    framesLeft_ = -1;
}

void MusicStream::UpdateVolume(bool force) {
    if (!ring_) return;
    const int32_t millibels =
        LevelToMillibels(SoundLevels.MusicLevel.load(std::memory_order_relaxed) * 0.66f);
    if (millibels == lastVolume_ && !force) return;
    // Remembered only on success, so a refused volume is tried again at the next step.
    if (ring_->SetVolume(millibels)) lastVolume_ = millibels;
}

// One step of the worker. False means an error; a finished track returns true with run_ cleared.
bool MusicStream::Pump() {
    if (!ring_ || !decoder_.IsOpen()) return false;
    // 1. The play cursor.
    uint32_t playByte = 0;
    uint32_t writeByte = 0;
    if (!ring_->GetCurrentPosition(&playByte, &writeByte)) return false;
    const uint32_t play = playByte / blockAlign_ % kMusicRingFrames;
    // A distance within one lap, so steps must come closer together than the ring takes to play
    // through.
    const uint32_t played = RingDistance(lastPlay_, play);
    // 2. After the file's end: count the queued frames down; the steps until
    // then go on silencing what is free.
    if (framesLeft_ >= 0) {
        framesLeft_ -= static_cast<int32_t>(played);
        if (framesLeft_ <= 0) {
            run_.store(false, std::memory_order_release);
            return true;
        }
    } else if (lastQueued_ > 0 && played >= lastQueued_) {
        // The cursor reached frames that were never written.
        underruns_.fetch_add(1, std::memory_order_relaxed);
    }
    // 3. What is free before the cursor.
    lastPlay_ = play;
    int64_t free = static_cast<int64_t>(play) - static_cast<int64_t>(write_);
    // Equal cursors count as a whole free ring, which is what the first step needs with both at 0.
    // The safety margin then keeps the writer from closing up on the cursor.
    if (free <= 0) free += kMusicRingFrames;
    free -= kMusicSafetyFrames;
    if (free > kMusicStepFrames) free = kMusicStepFrames;
    if (free > kMusicMinFrames) {
        // 4. Decoded blocks, then silence after the end.
        while (free > kMusicMinFrames) {
            uint32_t written = 0;
            uint32_t bytes = 0;
            const DecodeResult result = decoder_.Read(block_.get(), kMusicBlockBytes, &bytes);
            if (result == DecodeResult::Error) return false;
            LockedRegions regions;
            if (result == DecodeResult::End) {
                // Set once, before silence moves write_, so that only real audio is counted. With
                // play at 100 and write_ at 400 it becomes 300; a later step that finds 120 played
                // leaves 180.
                if (framesLeft_ < 0) framesLeft_ = static_cast<int32_t>(RingDistance(play, write_));
                const auto silence = static_cast<uint32_t>(free);
                if (!ring_->Lock(write_ * blockAlign_, silence * blockAlign_, &regions)) return false;
                // Without silence the ring would repeat old audio once the cursor passed the last
                // decoded frame.
                if (regions.first != nullptr) std::memset(regions.first, 0, regions.firstBytes);
                if (regions.second != nullptr) std::memset(regions.second, 0, regions.secondBytes);
                ring_->Unlock(regions);
                written = silence;
            } else {
                if (!ring_->Lock(write_ * blockAlign_, bytes, &regions)) return false;
                // A block that crosses the ring's end comes back as two regions; the second
                // continues where the first stopped in the block.
                std::memcpy(regions.first, block_.get(), regions.firstBytes);
                if (regions.second != nullptr)
                    std::memcpy(regions.second, block_.get() + regions.firstBytes, regions.secondBytes);
                ring_->Unlock(regions);
                written = bytes / blockAlign_;
            }
            write_ = (write_ + written) % kMusicRingFrames;
            // May go below zero, because a block is written whole even if it is longer than the
            // space left.
            free -= written;
        }
    }
    lastQueued_ = framesLeft_ >= 0 ? 0 : RingDistance(play, write_);
    return true;
}

// Every exit frees the ring and decoder before it sets the final state, since that state lets the
// main thread go on.
void MusicStream::Run() {
    // 1-2. The file and the ring.
    if (!OpenFile()) {
        LogLine("Music: cannot decode %s\n", nativePath_.c_str());
        SetState(MusicState::Failed);
        return;
    }
    if (!CreateBuffer()) {
        LogLine("Music: no music ring\n");
        CloseFile();
        SetState(MusicState::Failed);
        return;
    }
    // 3-4. The first step fills the ring before it plays.
    LogLine("Music: playing %s\n", nativePath_.c_str());
    UpdateVolume(true);
    ResetCursors();
    if (!Pump()) {
        LogLine("Music: the first block cannot be decoded\n");
        ReleaseBuffer();
        CloseFile();
        SetState(MusicState::Failed);
        return;
    }
    // 5. Playing.
    if (!ring_->Play(true)) {
        LogLine("Music: the stream does not play\n");
        ReleaseBuffer();
        CloseFile();
        SetState(MusicState::Failed);
        return;
    }
    // Set before the Playing state, so a caller released from Start already finds it true.
    running_.store(true, std::memory_order_release);
    SetState(MusicState::Playing);
    // 6. A step every 50 ms until the end or a stop; a decode or lock error
    // ends the track as if it had played out.
    while (run_.load(std::memory_order_acquire)) {
        UpdateVolume(false);
        if (!Pump()) {
            LogLine("Music: decoding failed in %s\n", nativePath_.c_str());
            break;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // EndThread cuts this sleep short. The mutex is held only here, not while decoding, so
        // State does not wait for a step.
        changed_.wait_for(lock, std::chrono::milliseconds(kMusicStepMilliseconds),
                          [this] { return !run_.load(std::memory_order_acquire); });
    }
    // 7. Ended; the main thread tells the listener.
    ReleaseBuffer();
    CloseFile();
    running_.store(false, std::memory_order_release);
    SetState(MusicState::Ended);
}

MusicStream& TheMusicStream() {
    // Built on the first call; its destructor at program exit joins a worker that is still
    // playing.
    static MusicStream stream;
    return stream;
}

}  // namespace bm
