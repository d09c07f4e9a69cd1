// The replay's sound events: recording positioned one-shots with their
// parameters, trimming, and starting them again during forward playback.

#include <vector>

#include "tests/audio/sound_fixture.h"

namespace bm::test {
namespace {

// Checks the ring of recorded sound starts by writing it and reading it back through the sound
// system, on a fake output and with hand-set replay clocks. StartAt sets the race clock and plays
// a one-shot, which adds a record while ReplayRecording is on; Times lists the ring from oldest to
// newest; Replay plays a time window and reports the samples it started. The tests share the
// replay state and the sound state, so recording is switched on only after both samples are
// loaded.
class SoundEventTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        ASSERT_TRUE(Start());
        shot = Load("shot.wav", std::vector<int16_t>(200, 100), false);
        other = Load("other.wav", std::vector<int16_t>(200, 100), false);
        ASSERT_GE(other, 0);
        CurrentReplayState().ReplayRecording = 1;
    }
    // A positioned one-shot started at the given race clock; its voice is
    // stopped again unless keep.
    int32_t StartAt(float time, int32_t sample, bool keep = false) {
        // The record takes its time from the race clock, so the clock has to be set before the
        // sample is played.
        CurrentReplayState().RaceClock = time;
        const int32_t v = SoundSystem::PlaySample(sample, 0, kVoice3D);
        if (!keep) SoundSystem::StopVoice(v);
        return v;
    }
    std::vector<float> Times() {
        std::vector<float> out;
        // Slots wrap at the capacity, so the walk begins at eventStart and not at slot 0. With
        // 2048 slots, a start of 2047 and a count of 2, it reads slots 2047 and 0.
        for (int32_t k = 0; k < S().eventCount; ++k)
            out.push_back(S().events[(S().eventStart + k) % kSoundEventCapacity].time);
        return out;
    }
    // Replays [from, until) and returns the sample of each voice started.
    std::vector<int32_t> Replay(float from, float until) {
        // With every voice cleared first, a voice active afterwards can only come from this
        // window. The result is in voice order, which matches time order as long as starts take
        // the lowest free voice.
        for (SoundVoice& v : S().voices)
            v.active = 0;
        ReplayState& r = CurrentReplayState();
        r.ReplayPlaying = 1;
        r.ReplayTime = until;
        SoundSystem::ReplaySoundEvents(from);
        // Playback blocks recording, so it is switched off again for tests that call StartAt after
        // a replay.
        r.ReplayPlaying = 0;
        std::vector<int32_t> started;
        for (const SoundVoice& v : S().voices) {
            if (v.active != 0) started.push_back(v.sampleId);
        }
        return started;
    }
    int32_t shot = -1;
    int32_t other = -1;
};

TEST_F(SoundEventTest, AStartAndTheParametersSetRightAfterItAreRecorded) {
    const int32_t v = StartAt(3.5f, shot, true);
    SoundSystem::SetVoiceDistance(v, 15.0f);
    SoundSystem::SetVoiceVolume(v, 0.25f);
    SoundSystem::SetVoicePitch(v, 1.5f);
    SoundSystem::SetVoicePosition(v, 1.0f, 2.0f, 3.0f);
    ASSERT_EQ(S().eventCount, 1);
    const SoundEventRecord& e = S().events[0];
    EXPECT_EQ(e.time, 3.5f);
    EXPECT_EQ(e.sample, shot);
    EXPECT_EQ(e.kind, kVoice3D);
    EXPECT_EQ(e.changeMask, kEventDistance | kEventVolume | kEventPitch | kEventPosition);
    EXPECT_EQ(e.distance, 15.0f);  // as passed, not x 2.5
    EXPECT_EQ(e.volume, 0.25f);
    EXPECT_EQ(e.pitch, 1.5f);
    EXPECT_EQ(e.position[2], 3.0f);

    // Replayed: the same sample with the same parameters.
    const std::vector<int32_t> started = Replay(3.0f, 4.0f);
    ASSERT_EQ(started, std::vector<int32_t>{shot});
    const SoundVoice& r = Voice(0);
    // The record holds the distance as passed and the scale is applied on playing: 15 x 2.5 =
    // 37.5. Storing the scaled value would apply it twice.
    EXPECT_EQ(r.referenceDistance, 37.5f);
    EXPECT_EQ(r.volume, 0.25f);
    EXPECT_EQ(r.step, 48000.0f * 1.5f / 48000.0f);
    EXPECT_EQ(r.sourcePosition[1], 2.0f);
    EXPECT_EQ(r.dirty, 1u);
    EXPECT_EQ(S().eventCount, 1);  // playback records nothing
}

TEST_F(SoundEventTest, OnlyParametersBeforeTheNextStartAreRecorded) {
    // Both voices keep running, so the two starts hold different voices and the volume call below
    // names the older one. Its record is already closed, and the newer record must not take the
    // change either.
    const int32_t first = StartAt(1.0f, shot, true);
    StartAt(1.0f, other, true);
    SoundSystem::SetVoiceVolume(first, 0.5f);
    EXPECT_EQ(S().events[0].changeMask, 0u);
    EXPECT_EQ(S().events[1].changeMask, 0u);
    // A looping or non-positioned start is never recorded and ends the
    // recording of the one before.
    const int32_t third = StartAt(2.0f, shot, true);
    SoundSystem::PlaySample(other, kPlayLoop, kVoice3D);
    SoundSystem::SetVoiceVolume(third, 0.5f);
    SoundSystem::PlaySample(other, 0, kVoicePreset);
    EXPECT_EQ(S().eventCount, 3);
    EXPECT_EQ(S().events[2].changeMask, 0u);
    // -1 means that no record is open for parameter changes.
    EXPECT_EQ(S().lastEventIndex, -1);
}

TEST_F(SoundEventTest, NothingIsRecordedWithoutTheRecorderOrDuringPlayback) {
    CurrentReplayState().ReplayRecording = 0;
    StartAt(1.0f, shot);
    CurrentReplayState().ReplayRecording = 1;
    // Recording stays on here, so it is playback alone that keeps this second start out of the
    // ring.
    CurrentReplayState().ReplayPlaying = 1;
    StartAt(1.0f, shot);
    EXPECT_EQ(S().eventCount, 0);
}

TEST_F(SoundEventTest, TheRingWrapsAndAFullRingRecordsNothing) {
    for (int i = 0; i < 100; ++i)
        StartAt(static_cast<float>(i) * 0.01f, shot);
    SoundSystem::DropSoundEventsBefore(1.0f);
    // Dropping all 100 events moves the start forward and does not set it back to 0, so the next
    // events begin at slot 100.
    EXPECT_EQ(S().eventStart, 100);
    EXPECT_EQ(S().eventCount, 0);
    // These fill slots 100 to 2047 (1948 events) and then 0 to 41 (42 events), so the next start
    // lands in slot 42.
    for (int i = 0; i < 1990; ++i)
        StartAt(2.0f + static_cast<float>(i) * 0.001f, shot);
    EXPECT_EQ(S().eventCount, 1990);
    StartAt(5.0f, other);
    EXPECT_EQ(S().lastEventIndex, 42);
    while (S().eventCount < kSoundEventCapacity)
        StartAt(6.0f, shot);
    StartAt(7.0f, other);
    EXPECT_EQ(S().eventCount, kSoundEventCapacity);
    // A start that finds the ring full leaves no record open; otherwise its parameters would
    // change the record of an earlier sound.
    EXPECT_EQ(S().lastEventIndex, -1);
    // Trimming the history frees the oldest.
    SoundSystem::DropSoundEventsBefore(2.5f);
    // The events from 2.0 up to but not including 2.5, one every 0.001, are 500, so the start
    // moves from slot 100 to 600.
    EXPECT_EQ(S().eventStart, (100 + 500) % kSoundEventCapacity);
    EXPECT_EQ(S().eventCount, kSoundEventCapacity - 500);
}

TEST_F(SoundEventTest, ReplayWindows) {
    // Only the event at 3.0 uses the other sample, so a result shows which events were played, and
    // the pair at 2.0 shows that equal times are all played.
    for (float t : {1.0f, 2.0f, 2.0f, 3.0f, 4.0f})
        StartAt(t, t == 3.0f ? other : shot);
    struct Window {
        const char* what;
        float from;
        float until;
        std::vector<int32_t> started;
    };
    const Window windows[] = {
        {"an event at from is played", 2.0f, 2.5f, {shot, shot}},
        {"an event at the replay time waits", 2.5f, 3.0f, {}},
        {"it comes with the next frame", 3.0f, 3.5f, {other}},
        {"a window over several", 0.5f, 4.5f, {shot, shot, shot, other, shot}},
        {"before the first", 0.0f, 0.9f, {}},
        {"after the last", 4.1f, 9.0f, {}},
        {"paused", 3.0f, 3.0f, {}},
        {"backwards", 3.5f, 2.5f, {}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(Replay(w.from, w.until), w.started);
    }
}

TEST_F(SoundEventTest, EventsFindTwoFreeVoicesOrAreSkipped) {
    StartAt(1.0f, shot);
    // One voice is left free, which is not enough for the event to start. Replay can't be used
    // here because it would clear these flags first.
    for (int i = 0; i < kVoiceCount - 1; ++i)
        S().voices[i].active = 1;
    CurrentReplayState().ReplayTime = 2.0f;
    SoundSystem::ReplaySoundEvents(0.0f);
    EXPECT_EQ(S().voices[kVoiceCount - 1].active, 0u);
}

// A rewind sets the clock back: the events after the new time belong to the
// abandoned race, and the ring stays ordered for the search.
TEST_F(SoundEventTest, ARewindCutsTheRingAtTheNewTime) {
    for (float t : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        StartAt(t, shot);
    // Starting at 2.5 after 5.0 removes the events at 3, 4 and 5 before the new one is added.
    StartAt(2.5f, other);
    EXPECT_EQ(Times(), (std::vector<float>{1.0f, 2.0f, 2.5f}));
    EXPECT_EQ(Replay(2.0f, 3.0f), (std::vector<int32_t>{shot, other}));
    EXPECT_EQ(Replay(2.6f, 9.0f), (std::vector<int32_t>{}));
    // Events at the same time stay.
    StartAt(2.5f, shot);
    EXPECT_EQ(Times(), (std::vector<float>{1.0f, 2.0f, 2.5f, 2.5f}));
}

TEST_F(SoundEventTest, LoadRestartAndUnloadEmptyTheRingEvenWithSoundOff) {
    const int32_t v = StartAt(1.0f, shot, true);
    SoundSystem::ResetSoundEvents();
    EXPECT_EQ(S().eventCount, 0);
    EXPECT_EQ(S().lastEventIndex, -1);
    SoundSystem::SetVoiceVolume(v, 0.5f);  // no record to change
    // A new record goes in so that freeing the samples has something to empty, this time with
    // sound off.
    StartAt(2.0f, shot);
    S().enabled = false;
    EXPECT_TRUE(SoundSystem::FreeAllSamples());
    S().enabled = true;
    EXPECT_EQ(S().eventCount, 0);
    EXPECT_EQ(S().eventStart, 0);
}

}  // namespace
}  // namespace bm::test
