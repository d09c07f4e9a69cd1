// The software mixer on the fake output: golden vectors of the voice kinds
// and the 3D gain law, the cursor rules with late blocks, the echo and the
// clipping.

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/audio/sound_fixture.h"

namespace bm::test {
namespace {

class MixerTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        ASSERT_TRUE(Start());
    }
    // Sound on a fresh fake output in the given layout.
    void Restart(bool quad) {
        SoundSystem::FreeAllSamples();
        SoundSystem::Shutdown();
        device = std::make_shared<FakeAudioDevice>();
        ASSERT_TRUE(Start(quad));
    }
    int32_t PlayAt(int32_t sample, uint32_t flags, int32_t kind, float volume) {
        const int32_t v = SoundSystem::PlaySample(sample, flags, kind);
        SoundSystem::SetVoiceVolume(v, volume);
        return v;
    }
    std::vector<int32_t> Gains(int32_t v, int n) {
        return std::vector<int32_t>(Voice(v).gainTarget, Voice(v).gainTarget + n);
    }
};

TEST_F(MixerTest, UnityPresetVoiceCopiesTheSampleExactly) {
    for (bool quad : {false, true}) {
        SCOPED_TRACE(quad ? "quad" : "stereo");
        Restart(quad);
        const std::vector<int16_t> pcm = NoisePcm(1000);
        const int32_t id = Load("n.wav", pcm, true);
        const int32_t v = PlayAt(id, kPlayLoop, kVoicePreset, 1.0f);
        Prime();
        EXPECT_EQ(Gains(v, 4), (std::vector<int32_t>{4096, 4096, 4096, 4096}));
        EXPECT_EQ(Voice(v).stepTarget, 4096);
        // Two blocks; the second runs across the end of the loop.
        const uint32_t start = NextBlockFrame();
        Step(480, 10);
        Step(600, 12);
        for (int ch = 0; ch < S().Channels(); ++ch) {
            const std::vector<int16_t> out = Output(start, 1080, ch);
            for (uint32_t j = 0; j < out.size(); ++j)
                ASSERT_EQ(out[j], pcm[(j + 1) % 1000]) << "channel " << ch << " frame " << j;
        }
        EXPECT_EQ(S().mixedVoices, 1);
        EXPECT_EQ(S().activeVoices, 1);
    }
}

TEST_F(MixerTest, A3DVoiceAtTheListenerIsHeardOnEverySpeakerAtSqrtOfAThird) {
    for (bool quad : {false, true}) {
        for (float volume : {100.0f, 0.5f}) {
            SCOPED_TRACE(quad ? "quad" : "stereo");
            Restart(quad);
            const int32_t id = Load("dc.wav", std::vector<int16_t>(500, 10000), true);
            const float orientation[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
            SoundSystem::SetListener(5.0f, 1.0f, 2.0f, orientation);
            const int32_t v = PlayAt(id, kPlayLoop, kVoice3D, volume);
            SoundSystem::SetVoicePosition(v, 5.0f, 1.0f, 2.0f);
            Prime();
            const float g = std::min(volume, 1.0f) * 4096.0f;
            const int32_t expected = static_cast<int32_t>(std::sqrt(0.33f) * g);
            EXPECT_EQ(expected, volume > 1.0f ? 2352 : 1176);
            const int channels = S().Channels();
            EXPECT_EQ(Gains(v, channels), std::vector<int32_t>(static_cast<size_t>(channels), expected));
            const uint32_t start = NextBlockFrame();
            Step(480, 10);
            for (int ch = 0; ch < channels; ++ch) {
                for (int16_t value : Output(start, 480, ch))
                    ASSERT_EQ(value, (10000 * expected) >> 12);
            }
        }
    }
}

TEST_F(MixerTest, AzimuthTable) {
    struct Direction {
        const char* what;
        float x, y, z;  // in the listener's frame: right, up, forward
        std::vector<int32_t> stereo;
        std::vector<int32_t> quad;  // front left, front right, rear left, rear right
    };
    const Direction directions[] = {
        {"ahead", 0, 0, 10, {2896, 2896}, {3547, 3547, 2048, 2048}},
        {"right", 10, 0, 0, {0, 4096}, {2048, 3547, 2048, 3547}},
        {"behind", 0, 0, -10, {2896, 2896}, {2048, 2048, 3547, 3547}},
        {"left", -10, 0, 0, {4096, 0}, {3547, 2048, 3547, 2048}},
        {"above", 0, 10, 0, {2352, 2352}, {2352, 2352, 2352, 2352}},
    };
    // Two listeners: at the origin looking along +Z, and elsewhere turned to
    // look along +X (right is -Z).
    struct Listener {
        float position[3];
        float orientation[9];
    };
    const Listener listeners[] = {
        {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{100, 5, -20}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
    };
    for (bool quad : {false, true}) {
        Restart(quad);
        const int32_t id = Load("dc.wav", std::vector<int16_t>(500, 10000), true);
        for (const Listener& l : listeners) {
            SoundSystem::SetListener(l.position[0], l.position[1], l.position[2], l.orientation);
            const float* m = l.orientation;
            for (const Direction& d : directions) {
                SCOPED_TRACE(std::string(quad ? "quad " : "stereo ") + d.what);
                const int32_t v = PlayAt(id, kPlayLoop, kVoice3D, 100.0f);
                // World position: listener + x right + y up + z forward.
                const float wx = l.position[0] + d.x * m[0] + d.y * m[1] + d.z * m[2];
                const float wy = l.position[1] + d.x * m[3] + d.y * m[4] + d.z * m[5];
                const float wz = l.position[2] + d.x * m[6] + d.y * m[7] + d.z * m[8];
                SoundSystem::SetVoicePosition(v, wx, wy, wz);
                SoundSystem::UpdateVoiceGains(v);
                EXPECT_EQ(Gains(v, quad ? 4 : 2), quad ? d.quad : d.stereo);
                SoundSystem::StopVoice(v);
            }
        }
    }
}

// The gain law takes acos of normalised components; rounding and a listener
// whose axes are a little longer than 1 must not push the argument past 1.
TEST_F(MixerTest, DirectionsRightAheadOrAboveGiveTheExactDirectionGains) {
    for (bool quad : {false, true}) {
        Restart(quad);
        const int32_t id = Load("dc.wav", std::vector<int16_t>(500, 10000), true);
        const std::vector<int32_t> ahead =
            quad ? std::vector<int32_t>{3547, 3547, 2048, 2048} : std::vector<int32_t>{2896, 2896};
        const std::vector<int32_t> above(quad ? 4 : 2, 2352);
        for (int degrees = 0; degrees < 360; degrees += 7) {
            const float a = static_cast<float>(degrees) * 0.017453292f;
            const float s = std::sin(a);
            const float c = std::cos(a);
            // Right (c, 0, -s), up (0, 1, 0), forward (s, 0, c) as columns.
            const float orientation[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
            const float lp[3] = {3.1f, 1.2f, -7.9f};
            SoundSystem::SetListener(lp[0], lp[1], lp[2], orientation);
            for (float k : {0.3f, 1.0f, 2.5f, 3.7f, 7.0f, 10.0f, 13.3f, 25.0f, 77.7f, 150.0f, 999.0f}) {
                SCOPED_TRACE(testing::Message() << degrees << " degrees, " << k << " m");
                const int32_t v = PlayAt(id, kPlayLoop, kVoice3D, 1e9f);
                SoundSystem::SetVoicePosition(v, lp[0] + k * s, lp[1], lp[2] + k * c);
                SoundSystem::UpdateVoiceGains(v);
                EXPECT_EQ(Gains(v, quad ? 4 : 2), ahead);
                SoundSystem::SetVoicePosition(v, lp[0], lp[1] + k, lp[2]);
                SoundSystem::UpdateVoiceGains(v);
                EXPECT_EQ(Gains(v, quad ? 4 : 2), above);
                SoundSystem::StopVoice(v);
            }
        }
        // Axes a little too long, a source just off straight above: the
        // elevation's argument lies past 1.
        const float drifted[9] = {1.001f, 0, 0, 0, 1.001f, 0, 0, 0, 1.001f};
        SoundSystem::SetListener(0, 0, 0, drifted);
        const int32_t v = PlayAt(id, kPlayLoop, kVoice3D, 1e9f);
        SoundSystem::SetVoicePosition(v, 0.2f, 9.998f, 0.0f);
        SoundSystem::UpdateVoiceGains(v);
        EXPECT_EQ(Gains(v, quad ? 4 : 2), above);
        SoundSystem::StopVoice(v);
    }
}

// What one late block did: frames written, where relative to the previous
// play cursor, and the late counter.
struct LateBlock {
    uint32_t frames;
    uint32_t offsetFromLastPlay;
    int32_t lateCounter;
    bool operator==(const LateBlock&) const = default;
};

class StallTest : public MixerTest {
protected:
    // A noise loop at unity plays from a play cursor at firstFrame; after one
    // normal block the device stalls for stall frames.
    LateBlock Stall(uint32_t firstFrame, uint32_t stall) {
        Restart(false);
        pcm = NoisePcm(1000);
        const int32_t id = Load("n.wav", pcm, true);
        PlayAt(id, kPlayLoop, kVoicePreset, 1.0f);
        device->playFrame = firstFrame;
        Prime();
        Step(480, 10);
        const int32_t lastPlay = S().lastPlayCursor;
        device->locks.clear();
        Step(stall, 62);
        if (device->locks.size() != 1) return {0, 0, S().lateCounter};
        const FakeAudioDevice::LockCall lock = device->locks[0];
        return {lock.bytes / 4,
                (lock.offset / 4 + kStreamFrames - static_cast<uint32_t>(lastPlay)) % kStreamFrames,
                S().lateCounter};
    }
    std::vector<int16_t> pcm;
};

TEST_F(StallTest, AStallLongerThanTheMixAheadDropsItsLateFrames) {
    const LateBlock block = Stall(10000, 3000);
    // The block belongs 2048 + 288 frames after the last play cursor; the safe
    // position is the write cursor (256 frames after the play cursor) plus
    // 240 bytes: 980 frames are late.
    EXPECT_EQ(block, (LateBlock{3000 - 980, 2336 + 980, 2000}));
    // What is written continues the voice where the dropped frames end.
    const uint32_t at = (10480 + 2336 + 980) % kStreamFrames;
    const std::vector<int16_t> out = Output(at, 2020, 0);
    for (uint32_t j = 0; j < out.size(); ++j)
        ASSERT_EQ(out[j], pcm[(480 + 980 + 1 + j) % 1000]) << j;
}

TEST_F(StallTest, AStallAcrossTheEndOfTheRingIsLateLikeOneInItsMiddle) {
    const LateBlock middle = Stall(10000, 3000);
    const std::vector<int16_t> middleOut = Output((10480 + 2336 + 980) % kStreamFrames, 2020, 1);
    // The play cursor wraps during the stall: it ends 712 frames into the
    // ring.
    const LateBlock acrossEnd = Stall(kStreamFrames - 2768, 3000);
    EXPECT_EQ(acrossEnd, middle);
    EXPECT_EQ(Output((kStreamFrames - 2288 + 2336 + 980) % kStreamFrames, 2020, 1), middleOut);
    // A stall that ends before the end of the ring, for comparison.
    EXPECT_EQ(Stall(kStreamFrames - 6768, 3000), middle);
}

TEST_F(StallTest, TwoLateBlocksWithinTwoSecondsRaiseTheMixAhead) {
    Stall(10000, 3000);
    EXPECT_EQ(S().lateCounter, 2000);
    Step(480, 10);  // exactly 2000 does not count
    EXPECT_EQ(S().mixAhead, 2048);
    EXPECT_EQ(S().lateCounter, 1990);
    Step(3000, 62);  // late again
    EXPECT_EQ(S().lateCounter, 1928 + 2000);
    Step(480, 10);
    EXPECT_EQ(S().mixAhead, 3072);
    EXPECT_EQ(S().lateCounter, 990);

    // Two seconds apart: no raise.
    Stall(10000, 3000);
    Step(480, 2100);
    EXPECT_EQ(S().lateCounter, 0);
    Step(3000, 62);
    Step(480, 10);
    EXPECT_EQ(S().mixAhead, 2048);
}

TEST_F(StallTest, AStallBeyondTheMixAheadsReachIsLateOnceThenQueuedAhead) {
    // 12000 frames are more than the mix-ahead can reach (8192): a slow
    // frame. The queue grows at once to hold one as long with a quarter to
    // spare: 12000 + 3000 + the gap (288) + 20 ms (960) = 16248 frames
    // after the play cursor. The block starts where the last one ended
    // (2336 after the last play cursor), 9980 frames of it are late (up to
    // the safe position 316 frames after the play cursor).
    const LateBlock block = Stall(10000, 12000);
    EXPECT_EQ(block, (LateBlock{12000 + 16248 - 2336 - 9980, 12000 + 316, 2000}));
    EXPECT_EQ(S().lastPlayCursor, 22480);
    EXPECT_EQ(S().queuedAhead, 16248);
    // What is written continues the voice where the dropped frames end.
    const std::vector<int16_t> out = Output(22480 + 316, 200, 0);
    for (uint32_t j = 0; j < out.size(); ++j)
        ASSERT_EQ(out[j], pcm[(480 + 9980 + 1 + j) % 1000]) << j;

    // The next stall as long is not late, and its block joins the last.
    device->locks.clear();
    Step(12000, 250);
    ASSERT_EQ(device->locks.size(), 1u);
    EXPECT_EQ(device->locks[0].offset / 4, (22480u + 16248u) % kStreamFrames);
    EXPECT_EQ(S().lateCounter, 1750);
}

// A frame loop at 1.7 to 3 frames a second on an output that plays in real
// time: after the first slow frame, which finds too little queued, the
// output never starves; once frames are short again the queue shrinks back
// to the mix-ahead.
TEST_F(StallTest, ASlowFrameLoopDoesNotStarveTheOutput) {
    for (const bool quad : {false, true}) {
        SCOPED_TRACE(quad ? "quad" : "stereo");
        Restart(quad);
        pcm = NoisePcm(1000);
        const int32_t id = Load("n.wav", pcm, true);
        PlayAt(id, kPlayLoop, kVoicePreset, 0.5f);
        // The restart clears the whole stream: it holds silence until the
        // ring has been played once (2.7 s), after that only what the mixer
        // wrote.
        Prime();
        // A second at 60 frames a second: nothing starves.
        auto frame = [&](uint32_t ms) { Step(ms * 48, ms); };
        for (int i = 0; i < 60; ++i)
            frame(16);
        EXPECT_EQ(device->starvedFrames, 0u);
        // The slow frames: 600 ms, then a mix of 340 to 600 ms.
        frame(600);
        const uint32_t firstStretches = device->starvedStretches;
        EXPECT_LE(firstStretches, 1u);
        for (int i = 0; i < 60; ++i)
            frame(i % 3 == 0 ? 600 : (i % 3 == 1 ? 340 : 470));
        EXPECT_EQ(device->starvedStretches, firstStretches) << device->starvedFrames << " frames starved";
        // Back at 60 frames a second for ten seconds.
        for (int i = 0; i < 600; ++i)
            frame(16);
        EXPECT_EQ(device->starvedStretches, firstStretches);
        EXPECT_EQ(S().queuedAhead, S().mixAhead + S().largestGap) << "the latency is back to the mix-ahead";
    }
}

TEST_F(MixerTest, NoCursorMovementOrAFailingLockWritesNothing) {
    const int32_t id = Load("n.wav", NoisePcm(1000), true);
    PlayAt(id, kPlayLoop, kVoicePreset, 1.0f);
    Prime();
    device->locks.clear();
    Step(0, 10);
    EXPECT_TRUE(device->locks.empty());
    device->lockFails = true;
    Step(480, 10);
    EXPECT_EQ(device->locks.size(), 1u);
    EXPECT_EQ(S().lastPlayCursor, 480);
    for (uint8_t b : device->ring)
        ASSERT_EQ(b, 0);
}

TEST_F(MixerTest, TheMixedOutputFollowsTheStreamLevelAndTheMasterVolume) {
    const int32_t id = Load("dc.wav", std::vector<int16_t>(500, 10000), true);
    const int32_t v = PlayAt(id, kPlayLoop, kVoicePreset, 1.0f);
    Prime();
    EXPECT_EQ(device->volume, 0);
    SoundLevels.StreamMillibels.store(-10000);  // muted for a pause
    Step(480, 10);
    EXPECT_EQ(device->volume, -10000);
    SoundLevels.StreamMillibels.store(0);
    SetMasterVolumeSetting(0.5f);
    SoundSystem::SetVoiceVolume(v, 1.0f);
    Step(480, 10);
    EXPECT_EQ(device->volume, 0);
    EXPECT_EQ(Voice(v).gainTarget[0], 2048);
}

TEST_F(MixerTest, TheEchoDrainsIn512Milliseconds) {
    const int32_t id = Load("n.wav", NoisePcm(1000), true);
    const int32_t v = PlayAt(id, kPlayLoop, kVoicePreset, 1.0f);
    Prime();
    SoundSystem::SetHallEffect(true);
    for (int i = 0; i < 64; ++i)
        Step(384, 8);  // 8 ms each: the level rises by 64
    EXPECT_EQ(S().echoLevel, 4096);
    Step(384, 8);
    SoundSystem::StopVoice(v);
    SoundSystem::SetHallEffect(false);
    int32_t lastEcho = 0;
    for (int i = 1; i <= 64; ++i) {
        const uint32_t start = NextBlockFrame();
        Step(384, 8);
        EXPECT_EQ(S().echoLevel, 4096 - 64 * i);
        bool sound = false;
        for (int16_t value : Output(start, 384, 0))
            sound = sound || value != 0;
        if (sound) lastEcho = i;
    }
    EXPECT_EQ(S().echoLevel, 0);
    EXPECT_GT(lastEcho, 0);   // the ring's history still sounded
    EXPECT_LT(lastEcho, 64);  // and died away while the level fell
    for (int32_t r : S().echoRing)
        ASSERT_EQ(r, 0);
    const uint32_t start = NextBlockFrame();
    Step(384, 8);
    for (int16_t value : Output(start, 384, 1))
        ASSERT_EQ(value, 0);
}

TEST_F(MixerTest, FortyEightFullScaleVoicesClipPerChannelWithoutOverflow) {
    for (bool quad : {false, true}) {
        SCOPED_TRACE(quad ? "quad" : "stereo");
        Restart(quad);
        const int32_t id = Load("full.wav", {32767, -32768}, true);
        for (int i = 0; i < kVoiceCount; ++i)
            ASSERT_EQ(PlayAt(id, kPlayLoop, kVoiceUnity, 1.0f), i);
        Prime();
        uint32_t start = NextBlockFrame();
        Step(480, 10);
        for (int ch = 0; ch < S().Channels(); ++ch) {
            const std::vector<int16_t> out = Output(start, 480, ch);
            for (uint32_t j = 0; j < out.size(); ++j)
                ASSERT_EQ(out[j], j % 2 == 0 ? -32768 : 32767) << j;
        }
        // Hard left: the left channels clip, the right ones stay silent.
        for (int i = 0; i < kVoiceCount; ++i) {
            Voice(i).kind = kVoicePreset;
            Voice(i).pan = -1.0f;
            Voice(i).dirty = 1;
        }
        Step(480, 10);
        start = NextBlockFrame();
        Step(480, 10);
        for (int ch = 0; ch < S().Channels(); ++ch) {
            const bool left = ch % 2 == 0;
            for (int16_t value : Output(start, 480, ch))
                ASSERT_TRUE(left ? (value == 32767 || value == -32768) : value == 0) << ch;
        }
    }
}

TEST_F(MixerTest, AOneShot3DVoiceEndsAfterTheFartherEarPassedTheEnd) {
    const int32_t id = Load("shot.wav", std::vector<int16_t>(1000, 5000), false);
    const int32_t v = PlayAt(id, 0, kVoice3D, 100.0f);
    SoundSystem::SetListener(0, 0, 0, kIdentity);
    SoundSystem::SetVoicePosition(v, 10.0f, 0.0f, 0.0f);  // right: the left ear is 1 m farther
    Prime();
    const int64_t len = 1000 * 4096;
    const SoundVoice& voice = Voice(v);
    ASSERT_GT(voice.delayTarget[0], voice.delayTarget[1] + 130 * 4096);
    bool sawNearEarDone = false;
    for (int i = 0; i < 100 && voice.active != 0; ++i) {
        if (voice.position - voice.delayCurrent[1] >= len) sawNearEarDone = true;
        Step(100, 2);
    }
    EXPECT_EQ(voice.active, 0u);
    EXPECT_TRUE(sawNearEarDone);  // the voice still played then
    EXPECT_GE(voice.position - voice.delayTarget[0], len);
}

TEST_F(MixerTest, DelaysFarBeyondAShortLoopStayInsideIt) {
    std::vector<int16_t> pcm(100);
    for (int i = 0; i < 100; ++i)
        pcm[static_cast<size_t>(i)] = static_cast<int16_t>(1000 + i);
    const int32_t id = Load("short.wav", pcm, true);
    const int32_t v = PlayAt(id, kPlayLoop, kVoice3D, 1000.0f);
    SoundSystem::SetListener(0, 0, 0, kIdentity);
    SoundSystem::SetVoicePosition(v, 0.0f, 0.0f, 30.0f);  // about 4200 frames of delay
    Prime();
    ASSERT_GT(Voice(v).delayTarget[0], 40 * 100 * 4096);
    const uint32_t start = NextBlockFrame();
    Step(480, 10);
    Step(480, 10);
    // Every read lies inside the loop: 1000..1099 at a gain of 2896.
    for (int16_t value : Output(start, 960, 0)) {
        ASSERT_GE(value, (1000 * 2896) >> 12);
        ASSERT_LE(value, (1099 * 2896) >> 12);
    }
}

TEST_F(MixerTest, SilentVoices) {
    const int32_t id = Load("dc.wav", std::vector<int16_t>(500, 10000), true);
    // A one-shot that is inaudible ends.
    const int32_t shot = SoundSystem::PlaySample(id, 0, kVoicePreset);
    // A looping 3D voice that is inaudible keeps its place.
    const int32_t loop3d = PlayAt(id, kPlayLoop | kPlayTrackListener, kVoice3D, 100.0f);
    SoundSystem::SetListener(0, 0, 0, kIdentity);
    SoundSystem::SetVoicePosition(loop3d, 0.0f, 0.0f, 5.0f);
    Prime();
    EXPECT_EQ(Voice(shot).active, 0u);
    Step(480, 10);
    SoundSystem::SetVoiceVolume(loop3d, 0.0f);
    Step(480, 10);  // ramps down
    Step(480, 10);
    EXPECT_EQ(Voice(loop3d).silent, 1u);
    const int64_t kept = Voice(loop3d).position;
    Step(480, 10);
    EXPECT_EQ(Voice(loop3d).position, kept);
    EXPECT_EQ(S().mixedVoices, 0);
    // Audible again: gains set at once, no ramp from silence.
    SoundSystem::SetVoiceVolume(loop3d, 100.0f);
    const uint32_t start = NextBlockFrame();
    Step(480, 10);
    EXPECT_EQ(Voice(loop3d).silent, 0u);
    for (int16_t value : Output(start, 480, 0))
        ASSERT_EQ(value, (10000 * 2896) >> 12);
}

}  // namespace
}  // namespace bm::test
