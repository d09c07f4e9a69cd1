#include "tests/support/fake_audio_output.h"

#include <cstring>

namespace bm {

namespace {

class FakeStream final : public AudioStream {
public:
    explicit FakeStream(std::shared_ptr<FakeAudioDevice> device) : d_(std::move(device)) {}
    ~FakeStream() override { d_->hasStream = false; }

    uint32_t SizeBytes() const override { return static_cast<uint32_t>(d_->ring.size()); }
    bool GetCurrentPosition(uint32_t* playByte, uint32_t* writeByte) override {
        const uint32_t bpf = d_->BytesPerFrame();
        *playByte = d_->playFrame * bpf;
        *writeByte = (d_->playFrame + d_->writeLead) % d_->streamFrames * bpf;
        return true;
    }
    bool Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) override {
        d_->locks.push_back({offset, bytes});
        const uint32_t size = SizeBytes();
        if (d_->lockFails || bytes > size || size == 0) return false;
        offset %= size;
        *regions = LockedRegions{};
        regions->first = d_->ring.data() + offset;
        regions->firstBytes = bytes < size - offset ? bytes : size - offset;
        if (regions->firstBytes < bytes) {
            regions->second = d_->ring.data();
            regions->secondBytes = bytes - regions->firstBytes;
        }
        return true;
    }
    void Unlock(const LockedRegions&) override {}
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
    bool IsPlaying() const override { return b_->playing; }

private:
    std::shared_ptr<FakeAudioDevice::Buffer> b_;
};

}  // namespace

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
    device_->ring.assign(static_cast<size_t>(frames) * static_cast<size_t>(channels) * 2, 0xEE);
    device_->playFrame = 0;
    device_->locks.clear();
    return std::make_unique<FakeStream>(device_);
}

std::unique_ptr<SoundBuffer> FakeAudioOutput::CreateBuffer(const WaveFormat& format,
                                                           std::span<const uint8_t> data) {
    if (data.empty()) return nullptr;
    auto b = std::make_shared<FakeAudioDevice::Buffer>();
    b->format = format;
    b->data.assign(data.begin(), data.end());
    device_->buffers.push_back(b);
    return std::make_unique<FakeBuffer>(b);
}

}  // namespace bm
