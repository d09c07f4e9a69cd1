/*
 * Keeps a pretend audio device in plain memory: the output and the objects it makes all share one
 * FakeAudioDevice, so a test can read their state after they are gone. Sound code writes samples
 * through Lock and Unlock, while the test moves the play cursors and looks at what the rings hold.
 * The ordinary stream works without locks and marks each written frame as fresh to detect
 * starvation. A music ring instead has its own mutex and takes its samples from a staging copy.
 * Code that needs both music locks takes musicMutex first, then the ring's mutex.
 */
#include "tests/support/fake_audio_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/clock.h"

namespace bm {

namespace {

class FakeStream final : public AudioStream {
public:
    explicit FakeStream(std::shared_ptr<FakeAudioDevice> device) : d_(std::move(device)) {}
    // Lets CreateStream make another stream; the ring and its counters stay on the device for the
    // test to read.
    ~FakeStream() override { d_->hasStream = false; }

    uint32_t SizeBytes() const override { return static_cast<uint32_t>(d_->ring.size()); }
    bool GetCurrentPosition(uint32_t* playByte, uint32_t* writeByte) override {
        // The write cursor wraps in frames before it is scaled to bytes. In a stereo ring of 1024
        // frames with the play cursor at 900 and a lead of 256, it is (1156 % 1024) * 4 = 528.
        const uint32_t bpf = d_->BytesPerFrame();
        *playByte = d_->playFrame * bpf;
        *writeByte = (d_->playFrame + d_->writeLead) % d_->streamFrames * bpf;
        return true;
    }
    bool Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) override {
        // Logged before the failure switch is looked at, so refused locks appear in the log too.
        d_->locks.push_back({offset, bytes});
        return !d_->lockFails && RingRegions(d_->ring.data(), SizeBytes(), offset, bytes, regions);
    }
    // The locked frames are fresh.
    void Unlock(const LockedRegions& regions) override {
        const uint32_t bpf = d_->BytesPerFrame();
        for (const auto& [from, bytes] :
             {std::pair{regions.first, regions.firstBytes}, std::pair{regions.second, regions.secondBytes}}) {
            if (from == nullptr || bpf == 0) continue;
            // The samples already went straight into the ring, so only the marks are left to set.
            // With 4 bytes per frame, 800 bytes from byte 400 mark frames 100 to 299.
            const size_t first = static_cast<size_t>(from - d_->ring.data()) / bpf;
            for (size_t f = first; f < first + bytes / bpf && f < d_->fresh.size(); ++f)
                d_->fresh[f] = 1;
        }
    }
    bool Play(bool looping) override {
        d_->playing = true;
        d_->looping = looping;
        return true;
    }
    bool Stop() override {
        d_->playing = false;
        ++d_->stopCalls;
        return true;
    }
    bool SetFrequency(int32_t hz) override {
        d_->frequency = hz;
        return true;
    }
    bool SetVolume(int32_t millibels) override {
        d_->volume = millibels;
        return true;
    }

private:
    std::shared_ptr<FakeAudioDevice> d_;
};

class FakeBuffer final : public SoundBuffer {
public:
    explicit FakeBuffer(std::shared_ptr<FakeAudioDevice::Buffer> b) : b_(std::move(b)) {}
    // The device's list shares this record, so a test can still inspect the buffer after its
    // release.
    ~FakeBuffer() override { b_->released = true; }

    bool Play(bool looping) override {
        b_->playing = true;
        b_->looping = looping;
        return true;
    }
    bool Stop() override {
        b_->playing = false;
        return true;
    }
    bool SetVolume(int32_t millibels) override {
        b_->volume = millibels;
        return true;
    }
    bool SetCurrentPosition(uint32_t byte) override {
        b_->position = byte;
        return true;
    }
    // No time runs for a buffer: even one that does not loop counts as playing until Stop, or
    // until the test clears the flag.
    bool IsPlaying() const override { return b_->playing; }

private:
    std::shared_ptr<FakeAudioDevice::Buffer> b_;
};

// A music ring: writes go to a staging copy and reach the ring at Unlock,
// under the ring's lock.
class FakeMusicStream final : public AudioStream {
public:
    // staging_ is sized through r_, so r_ must stay declared before it. A frame takes 4 bytes: two
    // channels of 16 bits.
    FakeMusicStream(std::shared_ptr<FakeAudioDevice> device, std::shared_ptr<FakeAudioDevice::MusicRing> ring)
        : d_(std::move(device)), r_(std::move(ring)), staging_(static_cast<size_t>(r_->frames) * 4, 0) {}
    ~FakeMusicStream() override {
        std::lock_guard<std::mutex> lock(r_->mutex);
        // Frees a slot, as CreateMusicRing counts only rings that are not released.
        r_->released = true;
        r_->playing = false;
        // The samples go with the stream, as a released ring's memory would;
        // the device keeps the counters of every ring it made.
        std::vector<int16_t>().swap(r_->pcm);
    }

    uint32_t SizeBytes() const override { return r_->frames * 4; }
    bool GetCurrentPosition(uint32_t* playByte, uint32_t* writeByte) override {
        std::lock_guard<std::mutex> lock(r_->mutex);
        r_->Catch();
        *playByte = r_->playFrame * 4;
        *writeByte = (r_->playFrame + 256) % r_->frames * 4;
        return true;
    }
    bool Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) override {
        {
            std::lock_guard<std::mutex> lock(r_->mutex);
            ++r_->lockCalls;
        }
        // The regions point into the staging copy, so the writer can fill them without holding the
        // mutex and readers of pcm see nothing until Unlock.
        return RingRegions(staging_.data(), SizeBytes(), offset, bytes, regions);
    }
    void Unlock(const LockedRegions& regions) override {
        // One lock spans both regions, so a write that wraps round the ring's end becomes visible
        // as a whole.
        std::lock_guard<std::mutex> lock(r_->mutex);
        Publish(regions.first, regions.firstBytes);
        Publish(regions.second, regions.secondBytes);
    }
    bool Play(bool looping) override {
        std::lock_guard<std::mutex> lock(r_->mutex);
        // Counts the time of a ring that is already playing before clockStart is reset below;
        // otherwise those frames would be lost.
        r_->Catch();
        r_->playing = true;
        r_->looping = looping;
        r_->clockStart = r_->clock->Seconds();
        return true;
    }
    bool Stop() override {
        std::lock_guard<std::mutex> lock(r_->mutex);
        // Must come before playing is cleared, because Catch ignores a stopped ring.
        r_->Catch();
        r_->playing = false;
        return true;
    }
    bool SetFrequency(int32_t hz) override { return hz == r_->rate; }
    bool SetVolume(int32_t millibels) override {
        std::lock_guard<std::mutex> lock(r_->mutex);
        r_->volume = millibels;
        ++r_->volumeCalls;
        return true;
    }

private:
    void Publish(const uint8_t* from, uint32_t bytes) {
        if (from == nullptr) return;
        // Staging copy and pcm have the same size in bytes, so an offset in one is valid in the
        // other.
        const size_t at = static_cast<size_t>(from - staging_.data());
        std::memcpy(reinterpret_cast<uint8_t*>(r_->pcm.data()) + at, from, bytes);
    }

    std::shared_ptr<FakeAudioDevice> d_;
    std::shared_ptr<FakeAudioDevice::MusicRing> r_;
    std::vector<uint8_t> staging_;  // the writer's thread only
};

}  // namespace

void FakeAudioDevice::MusicRing::Catch() {
    if (!realTime || !playing) return;
    const double now = clock->Seconds();
    // At 48000 Hz, 0.0101 seconds make 484.8 frames due: the cursor moves 484 and clockStart only
    // by 484 / 48000 seconds, which leaves the 0.8 frame for the next call.
    const double due = (now - clockStart) * rate;
    if (due < 1.0) return;
    // The cap keeps the cast within 32 bits; frames above it stay due, since clockStart moves only
    // by the step taken.
    const uint32_t step = static_cast<uint32_t>(std::min(due, 1.0e9));
    clockStart += step / static_cast<double>(rate);
    Advance(step);
}

void FakeAudioDevice::MusicRing::Advance(uint32_t by) {
    if (!playing || frames == 0) return;
    // Added in 64 bits, so a large step cannot overflow before the wrap.
    playFrame = static_cast<uint32_t>((uint64_t{playFrame} + by) % frames);
    framesPlayed += by;
}

// Does not call Catch, so for a realTime ring this is the cursor as last brought up to date by a
// call on its stream.
uint32_t FakeAudioDevice::MusicRing::PlayFrame() const {
    std::lock_guard<std::mutex> lock(mutex);
    return playFrame;
}

uint64_t FakeAudioDevice::MusicRing::FramesPlayed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return framesPlayed;
}

bool FakeAudioDevice::MusicRing::Playing() const {
    std::lock_guard<std::mutex> lock(mutex);
    return playing;
}

int32_t FakeAudioDevice::MusicRing::Volume() const {
    std::lock_guard<std::mutex> lock(mutex);
    return volume;
}

int16_t FakeAudioDevice::MusicRing::Value(uint32_t frame, int channel) const {
    std::lock_guard<std::mutex> lock(mutex);
    // CreateMusicRing refuses rings of no frames, so empty samples mean a released ring.
    if (pcm.empty()) {
        std::fprintf(stderr, "fake audio: the samples of a released music ring were read\n");
        std::abort();
    }
    return pcm[(frame % frames) * 2 + static_cast<uint32_t>(channel)];
}

void FakeAudioDevice::AdvanceMusic(uint32_t frames) {
    std::lock_guard<std::mutex> list(musicMutex);
    for (auto& r : musicRings) {
        std::lock_guard<std::mutex> lock(r->mutex);
        r->Advance(frames);
    }
}

std::shared_ptr<FakeAudioDevice::MusicRing> FakeAudioDevice::LastMusicRing() {
    std::lock_guard<std::mutex> list(musicMutex);
    return musicRings.empty() ? nullptr : musicRings.back();
}

int32_t FakeAudioDevice::MusicRingsMade() {
    std::lock_guard<std::mutex> list(musicMutex);
    return static_cast<int32_t>(musicRings.size());
}

// Needs a stream made first, as the cursor wraps at streamFrames. Playing five frames marked 1 0 0
// 1 0 adds three starved frames in two stretches; starving outlives the call, so a run split over
// two calls counts once.
void FakeAudioDevice::Advance(uint32_t frames) {
    if (playing && fresh.size() == streamFrames) {
        for (uint32_t i = 0; i < frames; ++i) {
            uint8_t& f = fresh[(playFrame + i) % streamFrames];
            if (f == 0) {
                ++starvedFrames;
                if (!starving) ++starvedStretches;
                starving = true;
            } else {
                starving = false;
            }
            // A played frame has to be written again before the cursor's next pass.
            f = 0;
        }
    }
    playFrame = (playFrame + frames) % streamFrames;
}

int16_t FakeAudioDevice::Sample(uint32_t frame, int channel) const {
    int16_t v = 0;
    const size_t at = (frame % streamFrames) * BytesPerFrame() + static_cast<size_t>(channel) * 2;
    std::memcpy(&v, ring.data() + at, 2);
    return v;
}

bool FakeAudioOutput::Open(int32_t, int32_t, OutputCaps* caps) {
    ++device_->openCalls;
    if (!device_->opens) return false;
    caps->maxRate = device_->maxRate;
    caps->emulated = device_->emulated;
    return true;
}

std::unique_ptr<AudioStream> FakeAudioOutput::CreateStream(int32_t rate, int32_t channels, uint32_t frames) {
    if (device_->streamFails || device_->hasStream) return nullptr;
    device_->hasStream = true;
    device_->streamRate = rate;
    device_->streamChannels = channels;
    device_->streamFrames = frames;
    // Filled with a nonzero pattern instead of silence, so frames that were never written can be
    // told from written zeros.
    device_->ring.assign(static_cast<size_t>(frames) * static_cast<size_t>(channels) * 2, 0xEE);
    device_->playFrame = 0;
    device_->locks.clear();
    // No frame starts fresh, so playing before the first Unlock counts as starvation.
    device_->fresh.assign(frames, 0);
    device_->starvedFrames = 0;
    device_->starvedStretches = 0;
    device_->starving = false;
    return std::make_unique<FakeStream>(device_);
}

std::unique_ptr<SoundBuffer> FakeAudioOutput::CreateBuffer(const WaveFormat& format,
                                                           std::span<const uint8_t> data) {
    if (data.empty()) return nullptr;
    auto b = std::make_shared<FakeAudioDevice::Buffer>();
    b->format = format;
    // Copied, so the caller's data need not outlive the call.
    b->data.assign(data.begin(), data.end());
    device_->buffers.push_back(b);
    return std::make_unique<FakeBuffer>(b);
}

}  // namespace bm

namespace bm {

std::unique_ptr<AudioStream> FakeAudioOutput::CreateMusicRing(int32_t rate, uint32_t frames) {
    std::lock_guard<std::mutex> list(device_->musicMutex);
    if (device_->musicRingFails || frames == 0 || rate <= 0) return nullptr;
    int live = 0;
    for (const auto& r : device_->musicRings) {
        std::lock_guard<std::mutex> lock(r->mutex);
        if (!r->released) ++live;
    }
    // Released rings stay in the list but take up no slot.
    if (live >= kMusicRingSlots) return nullptr;
    auto ring = std::make_shared<FakeAudioDevice::MusicRing>();
    ring->rate = rate;
    ring->frames = frames;
    ring->pcm.assign(static_cast<size_t>(frames) * 2, 0);
    ring->realTime = device_->musicRealTime;
    ring->clock = device_->musicClock;
    // Listed only once it is filled in, and under musicMutex, so no other thread meets a half-made
    // ring.
    device_->musicRings.push_back(ring);
    return std::make_unique<FakeMusicStream>(device_, ring);
}

}  // namespace bm
