// The sample bank and the WAV readers: loading, sharing, releasing, the WAV
// table of good and damaged files, and the stand-alone buffers.

#include <cstring>
#include <string>
#include <vector>

#include "tests/audio/sound_fixture.h"
#include "tests/support/mutations.h"

namespace bm::test {
namespace {

// Feeds WAV images, good and damaged, to the sample bank and to the stand-alone buffers. The bank
// tests write a file, load it through SoundSystem and use the returned id as the index into
// S().samples, where the stored values, use counts and voices can be checked. Stand-alone buffers
// do not go through the bank; their bytes and format are read from the fake device's records.
// Start() has to succeed before anything is loaded.
std::vector<int16_t> Ramp16(size_t n) {
    std::vector<int16_t> out(n);
    // Runs from -32768 in steps of 37: -32768, -32731, -32694 and so on. As 37 is odd, no value
    // comes twice within 65536 frames, so a shifted or lost frame shows up.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(static_cast<int32_t>(i * 37 % 65536) - 32768);
    return out;
}

// Copies the values in the machine's own byte order, which equals the order in a WAV file on a
// little-endian machine.
std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> out(pcm.size() * 2);
    std::memcpy(out.data(), pcm.data(), out.size());
    return out;
}

// One row of the table. When loads is false, the test checks nothing beyond the refused load, so
// the fields after it are left at zero or empty.
struct WavCase {
    const char* what;
    std::vector<uint8_t> file;
    bool loop;
    bool loads;
    int32_t frames;                    // of one copy
    size_t stored;                     // values stored (copies and guard)
    std::vector<int32_t> firstValues;  // the stored values from the start
    int32_t guard;                     // the last stored value
};

TEST_F(SoundTest, WavTable) {
    ASSERT_TRUE(Start());
    const std::vector<int16_t> hundred = Ramp16(100);
    const std::vector<int16_t> four096 = Ramp16(4096);
    std::vector<int16_t> big(600000);
    // The value tells the place: if the sample is cut to 491520 frames, the last one kept is
    // number 491519 and holds 519.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<int16_t>(i % 1000);
    // 8-bit WAV samples are unsigned with 0x80 as the middle, so these three become -128, 0 and
    // 127.
    const std::vector<uint8_t> eightBit = {0x00, 0x80, 0xFF};

    std::vector<uint8_t> cut = MonoWav16(hundred, 22050);
    cut.resize(30);  // no complete header
    // Declares 2000 data bytes where only 200 follow, so the loader has to count the 100 frames
    // that are there.
    std::vector<uint8_t> shortData =
        WavWriter().Format(1, 1, 22050, 16).Samples16(hundred).DeclaredDataSize(2000).Build();
    std::vector<uint8_t> badChunk =
        WavWriter().Format(1, 1, 22050, 16).ExtraChunk("LIST", {1, 2, 3}).Samples16(hundred).Build();
    // The extra chunk claims more bytes than the file has.
    const uint32_t huge = 0x7FFFFFF0u;
    // Offset 40 is the size field of the LIST chunk: 12 bytes of RIFF header, 24 of format chunk
    // and 4 of chunk name come before it.
    std::memcpy(badChunk.data() + 40, &huge, 4);

    // A one-shot is stored once, plus a guard value that repeats its last frame. A loop is stored
    // 16384 / frames + 1 times, and its guard repeats the first frame, the one that follows when
    // the loop starts over. Three frames give 5462 copies and 16387 values; 4096 frames give 5
    // copies and 20481 values.
    const WavCase cases[] = {
        {"canonical 16-bit one-shot",
         MonoWav16(hundred, 22050),
         false,
         true,
         100,
         101,
         {hundred[0], hundred[1], hundred[2]},
         hundred[99]},
        {"an extra chunk before the data",
         WavWriter()
             .Format(1, 1, 22050, 16)
             .ExtraChunk("LIST", std::vector<uint8_t>(10, 7))
             .Samples16(hundred)
             .Build(),
         false,
         true,
         100,
         101,
         {hundred[0], hundred[1]},
         hundred[99]},
        {"8-bit made signed", MonoWav8(eightBit, 11025), false, true, 3, 4, {-128, 0, 127}, 127},
        {"8-bit loop guard is the first byte",
         MonoWav8(eightBit, 11025),
         true,
         true,
         3,
         3 * (16384 / 3 + 1) + 1,
         {-128, 0, 127, -128, 0, 127},
         -128},
        {"stereo", WavWriter().Format(1, 2, 22050, 16).Samples16(hundred).Build(), false, false, 0, 0, {}, 0},
        {"float", WavWriter().Format(3, 1, 22050, 16).Samples16(hundred).Build(), false, false, 0, 0, {}, 0},
        {"32-bit float",
         WavWriter().Format(3, 1, 22050, 32).Samples16(hundred).Build(),
         false,
         false,
         0,
         0,
         {},
         0},
        {"ADPCM", WavWriter().Format(2, 1, 22050, 4).Samples16(hundred).Build(), false, false, 0, 0, {}, 0},
        {"600,000 frames are cut", MonoWav16(big, 22050), false, true, 491520, 491521, {0, 1, 2}, 519},
        {"4096-frame loop: 5 copies and the guard",
         MonoWav16(four096, 22050),
         true,
         true,
         4096,
         5 * 4096 + 1,
         {four096[0], four096[1]},
         four096[0]},
        {"4096-frame one-shot: once and the guard",
         MonoWav16(four096, 22050),
         false,
         true,
         4096,
         4097,
         {four096[0]},
         four096[4095]},
        {"truncated header", cut, false, false, 0, 0, {}, 0},
        {"data size beyond the file: the frames that are there",
         shortData,
         false,
         true,
         100,
         101,
         {hundred[0]},
         hundred[99]},
        {"0 frames", MonoWav16({}, 22050), false, false, 0, 0, {}, 0},
        {"0 frames looping", MonoWav16({}, 22050), true, false, 0, 0, {}, 0},
        {"half a 16-bit frame",
         WavWriter().Format(1, 1, 22050, 16).Bytes(std::vector<uint8_t>{1}).Build(),
         true,
         false,
         0,
         0,
         {},
         0},
        {"a chunk running past the end", badChunk, false, false, 0, 0, {}, 0},
        {"empty file", {}, false, false, 0, 0, {}, 0},
    };
    int n = 0;
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A name for each case, so that no case can share an entry with an earlier one.
        const std::string name = "wav" + std::to_string(n++) + ".wav";
        dir.Write(name, c.file);
        const int32_t id = SoundSystem::LoadSample(name, c.loop);
        // Has to stop the test on a mismatch: an unexpected -1 would be used as an index below.
        ASSERT_EQ(id >= 0, c.loads);
        if (!c.loads) continue;
        const SoundSample& e = S().samples[id];
        EXPECT_EQ(e.frames, c.frames);
        EXPECT_EQ(e.loop, c.loop ? 1 : 0);
        std::vector<int32_t> values;
        // The flag tells which of the two arrays holds the sample. Both are widened to 32 bits so
        // that the same checks serve either width.
        if (e.eightBit != 0) {
            EXPECT_EQ(e.rate, 11025);
            for (int8_t v : e.pcm8)
                values.push_back(v);
        } else {
            EXPECT_EQ(e.rate, 22050);
            for (int16_t v : e.pcm16)
                values.push_back(v);
        }
        ASSERT_EQ(values.size(), c.stored);
        for (size_t i = 0; i < c.firstValues.size(); ++i)
            EXPECT_EQ(values[i], c.firstValues[i]) << i;
        EXPECT_EQ(values.back(), c.guard);
        // The last value is left out here, as the guard has its own check above.
        if (c.loop) {  // every copy is the first one
            for (size_t i = 0; i + 1 < values.size(); ++i)
                ASSERT_EQ(values[i], values[i % static_cast<size_t>(c.frames)]) << i;
        }
        SoundSystem::ReleaseSample(id);
    }
}

TEST_F(SoundTest, LoadTwiceReleaseThreeTimes) {
    ASSERT_TRUE(Start());
    dir.Write("Sounds/waypoint.wav", MonoWav16(Ramp16(200), 22050));
    // The file was written with a forward slash and in other letter case than the second name.
    // Both spellings have to find it and to share one entry, which is then used twice.
    const int32_t a = SoundSystem::LoadSample("Sounds\\waypoint.wav", false);
    const int32_t b = SoundSystem::LoadSample("SOUNDS\\WayPoint.WAV", false);
    ASSERT_GE(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(S().samples[a].useCount, 2);
    // The same file looping is another entry.
    const int32_t looping = SoundSystem::LoadSample("Sounds\\waypoint.wav", true);
    EXPECT_NE(looping, a);
    // The loop flag is part of what identifies an entry, because the stored copies and the guard
    // differ.
    EXPECT_EQ(S().sampleCount, 2);

    // The first release only lowers the use count from 2 to 1; the second frees the entry and its
    // data.
    SoundSystem::ReleaseSample(a);
    EXPECT_TRUE(S().samples[a].inUse);
    SoundSystem::ReleaseSample(a);
    EXPECT_FALSE(S().samples[a].inUse);
    EXPECT_EQ(S().samples[a].Data(), nullptr);
    SoundSystem::ReleaseSample(a);  // ignored
    EXPECT_EQ(S().samples[looping].useCount, 1);
    // A failed load returns -1, so this id can reach ReleaseSample and must leave the bank alone.
    SoundSystem::ReleaseSample(-1);
    SoundSystem::ReleaseSample(300);

    // The freed entry is used again before the count grows.
    dir.Write("other.wav", MonoWav16(Ramp16(50), 22050));
    EXPECT_EQ(SoundSystem::LoadSample("other.wav", false), a);
    EXPECT_EQ(S().sampleCount, 2);
    // A missing file leaves the bank as it was.
    EXPECT_EQ(SoundSystem::LoadSample("missing.wav", false), -1);
    EXPECT_EQ(S().sampleCount, 2);
}

TEST_F(SoundTest, AFullBankRefusesMore) {
    ASSERT_TRUE(Start());
    dir.Write("s.wav", MonoWav16(Ramp16(10), 22050));
    // The names differ in their path spelling only, so each takes an entry.
    std::string prefix;
    // Sharing goes by the spelling of the name and does not resolve "./". Each round adds one
    // more, so the same file fills the slots in order, from 0 to kSampleSlots - 1.
    for (int i = 0; i < kSampleSlots; ++i) {
        ASSERT_EQ(SoundSystem::LoadSample(prefix + "s.wav", false), i);
        prefix += "./";
    }
    // The file itself would load, so the refusal comes from the full bank alone.
    EXPECT_EQ(SoundSystem::LoadSample(prefix + "s.wav", false), -1);
    EXPECT_EQ(S().sampleCount, kSampleSlots);
    // A known name is still shared.
    EXPECT_EQ(SoundSystem::LoadSample("s.wav", false), 0);
}

TEST_F(SoundTest, ReleasingAPlayingSampleStopsItsVoices) {
    ASSERT_TRUE(Start());
    const int32_t id = Load("a.wav", Ramp16(500), true);
    const int32_t other = Load("b.wav", Ramp16(500), true);
    // Two voices of different kinds play the sample that is released, and a third plays another
    // one, which has to go on.
    const int32_t v1 = SoundSystem::PlaySample(id, kPlayLoop, kVoicePreset);
    const int32_t v2 = SoundSystem::PlaySample(id, kPlayLoop, kVoice3D);
    const int32_t v3 = SoundSystem::PlaySample(other, kPlayLoop, kVoicePreset);
    ASSERT_GE(v3, 0);
    SoundSystem::ReleaseSample(id);
    EXPECT_EQ(Voice(v1).active, 0u);
    // The voice's pointer has to be cleared along with the voice, since the sample data it pointed
    // to is gone.
    EXPECT_EQ(Voice(v1).data, nullptr);
    EXPECT_EQ(Voice(v2).active, 0u);
    EXPECT_EQ(Voice(v3).active, 1u);
    // Playing the freed id is refused.
    EXPECT_EQ(SoundSystem::PlaySample(id, 0, kVoicePreset), -1);
}

TEST_F(SoundTest, FreeAllSamplesEmptiesTheBankStopsTheStreamAndTheVoices) {
    ASSERT_TRUE(Start());
    const int32_t id = Load("a.wav", Ramp16(500), true);
    // Starts the stream so that both the playing device and the streamRestarted flag have
    // something to lose.
    ASSERT_TRUE(SoundSystem::RestartStream());
    SoundSystem::PlaySample(id, kPlayLoop, kVoicePreset);
    // Set by hand, so that the return to 0 can be told from a count that was never raised.
    S().eventCount = 5;
    EXPECT_TRUE(SoundSystem::FreeAllSamples());
    EXPECT_FALSE(device->playing);
    EXPECT_EQ(S().sampleCount, 0);
    EXPECT_EQ(S().samples[id].Data(), nullptr);
    for (const SoundVoice& v : S().voices)
        EXPECT_EQ(v.active, 0u);
    EXPECT_EQ(S().eventCount, 0);
    EXPECT_FALSE(S().streamRestarted);
}

// Every prefix of a valid file, and every byte of it overwritten: the loaders
// never take more than the bytes they were given.
TEST_F(SoundTest, DamagedFilesNeverReadPastTheirBytes) {
    ASSERT_TRUE(Start());
    const std::vector<int16_t> pcm = Ramp16(40);
    const std::vector<std::vector<uint8_t>> fixtures = {
        WavWriter().Format(1, 1, 22050, 16).ExtraChunk("LIST", {9, 9, 9, 9}).Samples16(pcm).Build(),
        MonoWav8(std::vector<uint8_t>(40, 0x90), 11025),
    };
    int n = 0;
    for (const std::vector<uint8_t>& fixture : fixtures) {
        ForEachMutation(fixture, [&](std::span<const uint8_t> bytes) {
            dir.Write("d.wav", std::vector<uint8_t>(bytes.begin(), bytes.end()));
            // The loop flag alternates from one mutation to the next, so both ways of storing a
            // sample meet damaged files.
            const int32_t id = SoundSystem::LoadSample("d.wav", ++n % 2 == 0);
            if (id >= 0) {
                const SoundSample& e = S().samples[id];
                const size_t perFrame = e.eightBit != 0 ? 1 : 2;
                // 44 bytes is the least a header takes: 12 for RIFF, 24 for the format chunk and 8
                // for the data chunk's name and size. The undamaged first file has 40 frames of 2
                // bytes, and 80 + 44 = 124 fits its 136 bytes; the second fits exactly, 40 + 44 =
                // 84. The count is that of one copy, as the copies of a loop would exceed the
                // file.
                EXPECT_LE(static_cast<size_t>(e.frames) * perFrame + 44, bytes.size());
                // Needed before the next round: the name stays the same, so an entry still in use
                // would be shared and the new bytes never read.
                SoundSystem::ReleaseSample(id);
            }
            if (CreateSoundBufferFromWavFile("d.wav") != nullptr) {
                // The returned buffer is already destroyed here, but the fake device keeps its
                // record of the bytes.
                EXPECT_LE(device->buffers.back()->data.size() + 44, bytes.size());
            }
            if (CreateSoundBufferFromWavImage(bytes) != nullptr) {
                EXPECT_LE(device->buffers.back()->data.size() + 44, bytes.size());
            }
        });
    }
    // All loaded samples were released, yet the count stays at 1: a release does not lower it, and
    // each load took the same slot again.
    EXPECT_EQ(S().sampleCount, 1);
}

TEST_F(SoundTest, StandAloneBufferFromAFile) {
    ASSERT_TRUE(Start());
    const std::vector<int16_t> pcm = Ramp16(300);
    // Any format goes to the output, which decides.
    dir.Write("Hud/stereo.wav",
              WavWriter().Format(1, 2, 44100, 16).ExtraChunk("junk", {1, 2}).Samples16(pcm).Build());
    // Backslashes and letter case are forgiven here too; the file on disk is Hud/stereo.wav.
    auto buffer = CreateSoundBufferFromWavFile("hud\\STEREO.wav");
    ASSERT_NE(buffer, nullptr);
    const FakeAudioDevice::Buffer& b = *device->buffers.back();
    EXPECT_EQ(b.format.formatTag, 1);
    EXPECT_EQ(b.format.channels, 2);
    EXPECT_EQ(b.format.samplesPerSecond, 44100u);
    // Two channels of 2 bytes make a frame of 4 bytes, and 44100 of those make 176400 bytes a
    // second.
    EXPECT_EQ(b.format.blockAlign, 4);
    EXPECT_EQ(b.format.averageBytesPerSecond, 176400u);
    EXPECT_EQ(b.data, Pcm16Bytes(pcm));
    EXPECT_TRUE(buffer->SetVolume(LevelToMillibels(0.5f)));
    EXPECT_TRUE(buffer->Play(true));
    // Half the level is 2000 x log10(0.5) = -602 hundredths of a decibel.
    EXPECT_EQ(b.volume, -602);
    EXPECT_TRUE(b.playing);
    // Dropping the buffer releases it on the device. The device's own record lives on, so it can
    // still be looked at.
    buffer.reset();
    EXPECT_TRUE(device->buffers.back()->released);

    EXPECT_EQ(CreateSoundBufferFromWavFile("missing.wav"), nullptr);
    std::vector<uint8_t> cut = MonoWav16(pcm, 22050);
    // 40 bytes end right after the name of the data chunk, before its size.
    cut.resize(40);
    dir.Write("cut.wav", cut);
    EXPECT_EQ(CreateSoundBufferFromWavFile("cut.wav"), nullptr);
    dir.Write("empty.wav", MonoWav16({}, 22050));
    EXPECT_EQ(CreateSoundBufferFromWavFile("empty.wav"), nullptr);
    // A declared size beyond the file gives the bytes that are there.
    dir.Write("long.wav",
              WavWriter().Format(1, 1, 22050, 16).Samples16(pcm).DeclaredDataSize(100000).Build());
    ASSERT_NE(CreateSoundBufferFromWavFile("long.wav"), nullptr);
    EXPECT_EQ(device->buffers.back()->data, Pcm16Bytes(pcm));
}

TEST_F(SoundTest, StandAloneBufferFromAnImageStaysInsideIt) {
    ASSERT_TRUE(Start());
    const std::vector<int16_t> pcm = Ramp16(64);
    // The offsets used below follow from this layout: "RIFF" at 0, "WAVE" at 8, "LIST" at 36 with
    // its size at 40 and 6 bytes from 44, "data" at 50 with its size at 54, and 128 bytes of
    // samples from 58 to the end at 186.
    const std::vector<uint8_t> good = WavWriter()
                                          .Format(1, 1, 22050, 16)
                                          .ExtraChunk("LIST", std::vector<uint8_t>(6, 1))
                                          .Samples16(pcm)
                                          .Build();
    ASSERT_NE(CreateSoundBufferFromWavImage(good), nullptr);
    EXPECT_EQ(device->buffers.back()->data, Pcm16Bytes(pcm));
    EXPECT_EQ(device->buffers.back()->format.samplesPerSecond, 22050u);

    std::vector<uint8_t> notRiff = good;
    notRiff[0] = 'X';
    EXPECT_EQ(CreateSoundBufferFromWavImage(notRiff), nullptr);
    std::vector<uint8_t> notWave = good;
    notWave[8] = 'X';
    EXPECT_EQ(CreateSoundBufferFromWavImage(notWave), nullptr);
    // No "data" chunk inside the image.
    std::vector<uint8_t> noData = good;
    // The renamed chunk is still well formed, so the search steps over it and reaches the end of
    // the image without finding any data.
    std::memcpy(noData.data() + 50, "dat4", 4);
    EXPECT_EQ(CreateSoundBufferFromWavImage(noData), nullptr);
    // A chunk size that jumps past the end.
    std::vector<uint8_t> jump = good;
    // Added to offset 44 in 32 bits, this size would wrap round to 28, back inside the image. The
    // search has to refuse it and not go on from there.
    const uint32_t far = 0xFFFFFFF0u;
    std::memcpy(jump.data() + 40, &far, 4);
    EXPECT_EQ(CreateSoundBufferFromWavImage(jump), nullptr);
    // A data chunk longer than the image: what is there.
    std::vector<uint8_t> cut(good.begin(), good.end() - 28);
    ASSERT_NE(CreateSoundBufferFromWavImage(cut), nullptr);
    // Of the 128 sample bytes the last 28 were cut off, which leaves 100.
    EXPECT_EQ(device->buffers.back()->data.size(), 100u);
    EXPECT_EQ(CreateSoundBufferFromWavImage({}), nullptr);
}

}  // namespace
}  // namespace bm::test
