#pragma once
// Writer of WAV files: "RIFF" header, a 16-byte "fmt " chunk, any extra
// chunks, then the "data" chunk. Header-only, so that tests, benchmarks and
// the data-pack tool can use it without linking the test support library.
//
//   WavWriter wav;
//   wav.Format(1, 1, 22050, 16).Samples16(pcm);
//   std::vector<uint8_t> bytes = wav.Build();
//
// For fixtures of damaged files the declared data size can be set apart from
// the bytes written, and extra chunks can be placed before the data chunk.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm::test {

static_assert(std::endian::native == std::endian::little, "the WAV writer assumes a little-endian host");

class WavWriter {
public:
    // Format tag (1 PCM, 3 float, 2 ADPCM ...), channels, rate, bits per
    // sample; block align and bytes per second follow from them.
    WavWriter& Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        tag_ = tag;
        channels_ = channels;
        rate_ = rate;
        bits_ = bits;
        return *this;
    }
    // A chunk written between the format chunk and the data chunk.
    WavWriter& ExtraChunk(std::string_view id, std::vector<uint8_t> payload) {
        std::string four(id.substr(0, 4));
        four.resize(4, ' ');
        extras_.push_back({four, std::move(payload)});
        return *this;
    }
    WavWriter& Samples16(std::span<const int16_t> samples) {
        Put(data_, samples.data(), samples.size() * 2);
        return *this;
    }
    WavWriter& Bytes(std::span<const uint8_t> bytes) {
        Put(data_, bytes.data(), bytes.size());
        return *this;
    }
    // Extra chunks of an odd size get the pad byte that RIFF puts after
    // them (the size field keeps the odd size).
    WavWriter& PadOddChunks() {
        pad_ = true;
        return *this;
    }
    // The data chunk before the format chunk (an order readers refuse).
    WavWriter& DataFirst() {
        dataFirst_ = true;
        return *this;
    }
    // The size written into the data chunk's header instead of the real one.
    WavWriter& DeclaredDataSize(uint32_t size) {
        declared_ = size;
        return *this;
    }

    std::vector<uint8_t> Build() const {
        const uint16_t blockAlign = static_cast<uint16_t>(channels_ * bits_ / 8);
        std::vector<uint8_t> w;
        Put(w, "RIFF", 4);
        PutU32(w, 0);  // patched below
        Put(w, "WAVE", 4);
        if (dataFirst_) PutData(w);
        Put(w, "fmt ", 4);
        PutU32(w, 16);
        PutU16(w, tag_);
        PutU16(w, channels_);
        PutU32(w, rate_);
        PutU32(w, rate_ * blockAlign);
        PutU16(w, blockAlign);
        PutU16(w, bits_);
        for (const Extra& e : extras_) {
            Put(w, e.id.data(), 4);
            PutU32(w, static_cast<uint32_t>(e.payload.size()));
            Put(w, e.payload.data(), e.payload.size());
            if (pad_ && (e.payload.size() & 1) != 0) w.push_back(0);
        }
        if (!dataFirst_) PutData(w);
        const uint32_t riffSize = static_cast<uint32_t>(w.size() - 8);
        std::memcpy(w.data() + 4, &riffSize, 4);
        return w;
    }

private:
    void PutData(std::vector<uint8_t>& w) const {
        Put(w, "data", 4);
        PutU32(w, declared_ ? *declared_ : static_cast<uint32_t>(data_.size()));
        Put(w, data_.data(), data_.size());
    }
    struct Extra {
        std::string id;  // four characters
        std::vector<uint8_t> payload;
    };
    static void Put(std::vector<uint8_t>& out, const void* bytes, size_t n) {
        const size_t at = out.size();
        out.resize(at + n);
        if (n != 0) std::memcpy(out.data() + at, bytes, n);
    }
    static void PutU16(std::vector<uint8_t>& out, uint16_t v) { Put(out, &v, 2); }
    static void PutU32(std::vector<uint8_t>& out, uint32_t v) { Put(out, &v, 4); }

    uint16_t tag_ = 1;
    uint16_t channels_ = 1;
    uint32_t rate_ = 22050;
    uint16_t bits_ = 16;
    std::vector<Extra> extras_;
    std::vector<uint8_t> data_;
    std::optional<uint32_t> declared_;
    bool pad_ = false;
    bool dataFirst_ = false;
};

// A mono 16-bit PCM file.
inline std::vector<uint8_t> MonoWav16(std::span<const int16_t> samples, uint32_t rate) {
    return WavWriter().Format(1, 1, rate, 16).Samples16(samples).Build();
}

// A mono 8-bit PCM file (unsigned bytes, 0x80 is silence).
inline std::vector<uint8_t> MonoWav8(std::span<const uint8_t> samples, uint32_t rate) {
    return WavWriter().Format(1, 1, rate, 8).Bytes(samples).Build();
}

// frames of a sine tone of the given frequency and peak amplitude.
inline std::vector<int16_t> SineTone(size_t frames, double hz, uint32_t rate, double amplitude) {
    std::vector<int16_t> out(frames);
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(twoPi * hz * static_cast<double>(i) / rate)));
    return out;
}

}  // namespace bm::test
