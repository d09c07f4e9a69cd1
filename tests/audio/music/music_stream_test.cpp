// The music stream: the music thread's start and stop handshakes, the end of
// a track delivered once on the main thread, the cursor rules of the ring
// and the volume law.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "audio/audio_decoder.h"
#include "tests/audio/music/music_fixture.h"

namespace bm::test {
namespace {

// Every frame the decoder gives for a file, at 48 kHz.
uint32_t DecodedFrames(const std::string& path) {
    AudioDecoder decoder;
    if (!decoder.Open(path, 48000)) return 0;
    uint8_t block[8192];
    uint32_t frames = 0;
    uint32_t bytes = 0;
    while (decoder.Read(block, sizeof block, &bytes) == DecodeResult::Data)
        frames += bytes / 4;
    return frames;
}

TEST_F(MusicTest, AShortTrackPlaysOutAndTellsTheListenerOnce) {
    ASSERT_TRUE(StartSound());
    device->musicRealTime = true;
    const std::string path = WriteTrack("short.wma", 0.5);
    MusicStream& stream = TheMusicStream();
    CountingListener listener;
    stream.SetListener(&listener);

    ASSERT_TRUE(stream.Start(path));
    EXPECT_TRUE(stream.Running());
    EXPECT_EQ(stream.State(), MusicState::Playing);
    auto ring = device->LastMusicRing();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->Playing());
    // The tone is in the ring from the start (the first step fills it before
    // it plays).
    int16_t loudest = 0;
    for (uint32_t f = 0; f < 4800; ++f)
        loudest = std::max<int16_t>(loudest, ring->Value(f, 0));
    EXPECT_GT(loudest, 4000);

    ASSERT_TRUE(WaitForEnd(stream, listener, 5000));
    EXPECT_EQ(listener.ends, 1);
    EXPECT_FALSE(listener.runningWhenTold);
    EXPECT_EQ(stream.State(), MusicState::Ended);
    EXPECT_FALSE(stream.Running());
    // The ring is gone, and the cursor had passed every decoded frame.
    {
        std::lock_guard<std::mutex> lock(ring->mutex);
        EXPECT_TRUE(ring->released);
        EXPECT_GE(ring->framesPlayed, DecodedFrames(path));
    }
    // Nothing more is delivered later.
    SleepMilliseconds(120);
    stream.DeliverTrackEnd();
    EXPECT_EQ(listener.ends, 1);
}

TEST_F(MusicTest, StopWhileIdleOnlyTellsTheListener) {
    ASSERT_TRUE(StartSound());
    MusicStream& stream = TheMusicStream();
    CountingListener listener;
    stream.SetListener(&listener);
    stream.Stop();
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(device->MusicRingsMade(), 0);
    EXPECT_FALSE(stream.Running());
    stream.SetListener(nullptr);
    stream.Stop();  // no listener: nothing at all
    EXPECT_EQ(listener.ends, 1);
}

TEST_F(MusicTest, StopEndsAPlayingTrackAndTellsTheListenerOnce) {
    ASSERT_TRUE(StartSound());
    const std::string path = WriteTrack("long.wma", 4.0);
    MusicStream& stream = TheMusicStream();
    CountingListener listener;
    stream.SetListener(&listener);
    ASSERT_TRUE(stream.Start(path));
    stream.Stop();
    EXPECT_EQ(listener.ends, 1);
    EXPECT_FALSE(stream.Running());
    auto ring = device->LastMusicRing();
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->Playing());
    // The ended thread is not delivered a second time.
    stream.DeliverTrackEnd();
    EXPECT_EQ(listener.ends, 1);
}

TEST_F(MusicTest, StopAfterATrackEndedBeforeItWasDeliveredTellsOnce) {
    ASSERT_TRUE(StartSound());
    const std::string path = WriteTrack("short.wma", 0.2);
    MusicStream& stream = TheMusicStream();
    CountingListener listener;
    stream.SetListener(&listener);
    ASSERT_TRUE(stream.Start(path));
    // The track plays out on the music thread; nobody delivers it.
    const uint32_t start = MillisecondClock();
    while (stream.State() != MusicState::Ended && MillisecondClock() - start < 5000) {
        device->AdvanceMusic(4800);
        SleepMilliseconds(5);
    }
    ASSERT_EQ(stream.State(), MusicState::Ended);
    EXPECT_EQ(listener.ends, 0);  // the thread never calls the listener
    stream.Stop();
    EXPECT_EQ(listener.ends, 1);
    stream.DeliverTrackEnd();
    EXPECT_EQ(listener.ends, 1);
}

TEST_F(MusicTest, StartWhilePlayingStopsTheOldTrackFirst) {
    ASSERT_TRUE(StartSound());
    const std::string first = WriteTrack("first.wma", 4.0, 440.0);
    const std::string second = WriteTrack("second.wma", 4.0, 660.0);
    MusicStream& stream = TheMusicStream();
    CountingListener listener;
    stream.SetListener(&listener);
    ASSERT_TRUE(stream.Start(first));
    auto old = device->LastMusicRing();
    ASSERT_TRUE(stream.Start(second));
    auto now = device->LastMusicRing();
    ASSERT_NE(old, now);
    {
        std::lock_guard<std::mutex> lock(old->mutex);
        EXPECT_TRUE(old->released);
        EXPECT_FALSE(old->playing);
    }
    EXPECT_TRUE(now->Playing());
    EXPECT_EQ(device->MusicRingsMade(), 2);
    EXPECT_EQ(stream.FileName(), second);
    // A replaced track is not an end the listener answers.
    EXPECT_EQ(listener.ends, 0);
    EXPECT_TRUE(stream.Running());
}

TEST_F(MusicTest, StartFailsForMissingEmptyRefusedAndUndecodableFiles) {
    ASSERT_TRUE(StartSound());
    dir.Write("noise.wma", std::string(5000, 'x'));
    MusicStream& stream = TheMusicStream();
    CountingListener listener;
    stream.SetListener(&listener);
    for (const std::string& path : {std::string(), dir / "missing.wma", std::string("/etc/hostname"),
                                    std::string("../outside.wma"), dir / "noise.wma"}) {
        EXPECT_FALSE(stream.Start(path)) << path;
        EXPECT_FALSE(stream.Running()) << path;
    }
    EXPECT_EQ(device->MusicRingsMade(), 0);
    EXPECT_EQ(listener.ends, 0);
    EXPECT_EQ(stream.State(), MusicState::Failed);
}

TEST_F(MusicTest, StartFailsWithSoundOff) {
    SetSoundEnableSetting(false);
    ASSERT_TRUE(StartSound());  // switched off: nothing is made
    const std::string path = WriteTrack("t.wma", 0.5);
    EXPECT_FALSE(TheMusicStream().Start(path));
}

TEST_F(MusicTest, ADamagedTrackEndsLikeOneThatPlayedOut) {
    ASSERT_TRUE(StartSound());
    device->musicRealTime = true;
    std::vector<uint8_t> bytes = WriteWmaFile(TonePcm(3.0, 44100, 2, 440.0, 8000), 44100, 2);
    // Garbage over the second half of the data.
    for (size_t i = bytes.size() / 2; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    const std::string path = dir.Write("damaged.wma", bytes);
    MusicStream& stream = TheMusicStream();
    CountingListener listener;
    stream.SetListener(&listener);
    ASSERT_TRUE(stream.Start(path));
    ASSERT_TRUE(WaitForEnd(stream, listener, 8000));
    EXPECT_EQ(listener.ends, 1);
}

// The volume law: level x 0.66 in millibels, limited to -10000 ... 0.
TEST_F(MusicTest, VolumeFollowsTheMusicLevel) {
    ASSERT_TRUE(StartSound());
    const std::string path = WriteTrack("t.wma", 4.0);
    struct Case {
        float level;
        int32_t millibels;
    };
    for (const Case c : {Case{0.0f, -10000}, Case{1.0f, -360}, Case{0.5f, -962}, Case{0.0001f, -8360},
                         Case{0.00001f, -10000}}) {
        SoundLevels.MusicLevel.store(c.level);
        MusicStream& stream = TheMusicStream();
        ASSERT_TRUE(stream.Start(path));
        EXPECT_EQ(device->LastMusicRing()->Volume(), c.millibels) << c.level;
        stream.Stop();
    }
}

// The cursor rules, one track driven by hand on this thread.
class MusicPumpTest : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        ASSERT_TRUE(StartSound());
    }
    void TearDown() override {
        stream_.ReleaseBuffer();
        stream_.CloseFile();
        MusicTest::TearDown();
    }
    void Open(const std::string& path) {
        stream_.PrepareTrack(path, SoundSystem::Device(), 48000);
        ASSERT_TRUE(stream_.OpenFile());
        ASSERT_TRUE(stream_.CreateBuffer());
        stream_.ResetCursors();
        ring_ = device->LastMusicRing();
        ASSERT_NE(ring_, nullptr);
        ASSERT_TRUE(stream_.Ring()->Play(true));
    }
    MusicStream stream_;
    std::shared_ptr<FakeAudioDevice::MusicRing> ring_;
};

TEST_F(MusicPumpTest, StepsWriteAtMost65536FramesAndKeep1024Free) {
    Open(WriteTrack("long.wma", 12.0));
    // Steps with the cursor moved on by various amounts between them.
    const uint32_t moves[] = {0, 0, 0, 8192, 1, 3000, 9000, 20000, 65536, 100, 40000, 70000, 8193, 0};
    uint32_t play = 0;
    for (const uint32_t move : moves) {
        device->AdvanceMusic(move);
        play = (play + move) % kMusicRingFrames;
        const uint32_t before = stream_.WritePosition();
        int64_t free = static_cast<int64_t>(play) - before;
        if (free <= 0) free += kMusicRingFrames;
        free = std::min<int64_t>(free - kMusicSafetyFrames, kMusicStepFrames);
        ASSERT_TRUE(stream_.Pump());
        const uint32_t written = (stream_.WritePosition() + kMusicRingFrames - before) % kMusicRingFrames;
        if (free <= kMusicMinFrames) {
            EXPECT_EQ(written, 0u) << move;
        } else {
            // Whole blocks until no more than 8192 frames are free.
            EXPECT_LE(written, free) << move;
            EXPECT_GE(written, free - kMusicMinFrames) << move;
        }
        // Never closer than 1024 frames behind the cursor.
        const uint32_t queued = (stream_.WritePosition() + kMusicRingFrames - play) % kMusicRingFrames;
        EXPECT_LE(queued, kMusicRingFrames - kMusicSafetyFrames) << move;
    }
    EXPECT_EQ(stream_.FramesLeft(), -1);
    EXPECT_EQ(stream_.Underruns(), 0);
}

TEST_F(MusicPumpTest, ATrackShorterThanTheRingIsSilencedAndCountedDown) {
    const std::string path = WriteTrack("short.wma", 0.5);
    const uint32_t frames = DecodedFrames(path);
    ASSERT_GT(frames, 20000u);
    Open(path);
    ASSERT_TRUE(stream_.Pump());
    // Every frame was queued, then silence up to 65536.
    EXPECT_EQ(stream_.FramesLeft(), static_cast<int32_t>(frames));
    EXPECT_EQ(stream_.WritePosition(), 65536u);
    for (uint32_t f = frames; f < 65536; f += 97)
        ASSERT_EQ(ring_->Value(f, 0), 0) << f;
    EXPECT_NE(ring_->Value(frames / 2, 0), 0);
    // The stream ends when the cursor has passed the last written frame.
    device->AdvanceMusic(frames - 1);
    ASSERT_TRUE(stream_.Pump());
    EXPECT_TRUE(stream_.RunFlag());
    EXPECT_EQ(stream_.FramesLeft(), 1);
    device->AdvanceMusic(1);
    ASSERT_TRUE(stream_.Pump());
    EXPECT_LE(stream_.FramesLeft(), 0);
    EXPECT_FALSE(stream_.RunFlag());
}

TEST_F(MusicPumpTest, ACursorThatOvertakesTheWrittenFramesCountsAnUnderrun) {
    Open(WriteTrack("long.wma", 8.0));
    ASSERT_TRUE(stream_.Pump());
    ASSERT_TRUE(stream_.Pump());
    device->AdvanceMusic(kMusicRingFrames - kMusicSafetyFrames);  // everything queued has played
    ASSERT_TRUE(stream_.Pump());
    EXPECT_EQ(stream_.Underruns(), 1);
}

// 1,000 starts and stops of a real thread, for ThreadSanitizer: every stop
// tells the listener once, and one ring exists at a time. The track is short
// (a fifth of a second): each start decodes the whole of it in its first
// step, and a longer one only made every start decode more (the first step
// of a 2 s track decoded 65,536 frames) without another handshake.
TEST_F(MusicTest, AThousandStartsAndStopsRunClean) {
    ASSERT_TRUE(StartSound());
    const std::string path = WriteTrack("t.wma", 0.2);
    MusicStream& stream = TheMusicStream();
    CountingListener listener;
    stream.SetListener(&listener);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(stream.Start(path)) << i;
        if (i % 3 == 0) device->AdvanceMusic(4096);
        if (i % 7 == 0) stream.DeliverTrackEnd();
        stream.Stop();
        ASSERT_EQ(listener.ends, i + 1);
    }
    EXPECT_EQ(device->MusicRingsMade(), 1000);
    EXPECT_FALSE(stream.Running());
}

}  // namespace
}  // namespace bm::test
