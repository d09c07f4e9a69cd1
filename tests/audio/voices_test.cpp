// Voices and listeners: the play calls with their spare rule, the setters
// and the checks of caller numbers.

#include <vector>

#include "tests/audio/sound_fixture.h"

namespace bm::test {
namespace {

// Every test starts with the sound system running and one 300-frame sample loaded at 24000 Hz.
// That rate is half of the 48000 Hz behind the step checks, so the sample's step at normal pitch
// is 0.5.
class VoiceTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        ASSERT_TRUE(Start());
        sample = Load("v.wav", std::vector<int16_t>(300, 1000), true, 24000);
        ASSERT_GE(sample, 0);
    }
    // Takes the first n voices.
    void Busy(int n) {
        // Plays take the lowest free voice, so on an empty table the i-th call must return i. The
        // plays loop so that the voices stay taken. A failed ASSERT here only leaves this helper,
        // and the calling test goes on.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(SoundSystem::PlaySample(sample, kPlayLoop, kVoicePreset), i);
    }
    int32_t sample = -1;
};

// Runs the three play calls against the same number of busy voices. PlaySample may take the last
// free voice, while the other two need at least two free: with 46 busy all three get voice 46,
// with 47 busy only PlaySample gets one, voice 47.
TEST_F(VoiceTest, VoiceTable) {
    struct Case {
        const char* what;
        int busy;
        int32_t id;
        int plain;     // PlaySample
        int spare;     // PlaySampleIfSpare
        int atVolume;  // PlaySampleAtVolume
    };
    const Case cases[] = {
        {"all free", 0, 0, 0, 0, 0},
        {"46 busy: two spare", 46, 0, 46, 46, 46},
        {"47 busy: only the reserve", 47, 0, 47, -1, -1},
        {"48 busy", 48, 0, -1, -1, -1},
        {"sample -1", 0, -1, -1, -1, -1},
        {"sample 300", 0, 300, -1, -1, -1},
        {"sample entry without data", 0, 7, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the table by hand, because the voice taken by the previous case's final PlaySample
        // is never stopped and Busy counts from voice 0.
        for (SoundVoice& v : S().voices)
            v.active = 0;
        Busy(c.busy);
        // An id of 0 in the table stands for the loaded sample, whose number is known only at run
        // time; other ids are passed on as they are.
        const int32_t id = c.id == 0 ? sample : c.id;
        const int32_t before = S().voices[47].active;
        int32_t got = SoundSystem::PlaySampleIfSpare(id, 0, kVoicePreset);
        EXPECT_EQ(got, c.spare);
        // Each voice gained is given back before the next call. With 46 busy, a voice kept here
        // would leave one free, and PlaySampleAtVolume would return -1 instead of 46.
        if (got >= 0) SoundSystem::StopVoice(got);
        got = SoundSystem::PlaySampleAtVolume(id, 0, kVoicePreset, 0.5f);
        EXPECT_EQ(got, c.atVolume);
        if (got >= 0) {
            EXPECT_EQ(Voice(got).volume, 0.5f);
            SoundSystem::StopVoice(got);
        }
        got = SoundSystem::PlaySample(id, 0, kVoicePreset);
        EXPECT_EQ(got, c.plain);
        if (got < 0) {
            // Only the last voice is compared: it must still be 1 when all 48 are busy, and still
            // 0 in the cases that fail because of the sample id.
            EXPECT_EQ(S().voices[47].active, static_cast<uint32_t>(before));  // no voice changed
        }
    }
}

TEST_F(VoiceTest, PlaySetsUpTheVoice) {
    const int32_t v = SoundSystem::PlaySample(sample, kPlayLoop | kPlayTrackListener, kVoice3D);
    ASSERT_EQ(v, 0);
    const SoundVoice& voice = Voice(v);
    EXPECT_EQ(voice.active, 1u);
    EXPECT_EQ(voice.dirty, 1u);
    EXPECT_EQ(voice.kind, kVoice3D);
    EXPECT_EQ(voice.loop, 1u);
    EXPECT_EQ(voice.trackListener, 1u);
    EXPECT_EQ(voice.sampleId, sample);
    EXPECT_EQ(voice.frames, 300);
    EXPECT_EQ(voice.sampleRate, 24000);
    // 24000 / 48000, the sample's rate over the output rate.
    EXPECT_EQ(voice.step, 0.5f);
    EXPECT_EQ(voice.volume, 0.0f);  // silent until a volume is set
    EXPECT_EQ(voice.referenceDistance, 2.0f);
    EXPECT_EQ(voice.stepCurrent, 0);
    EXPECT_EQ(voice.gainCurrent[0], 0);
}

TEST_F(VoiceTest, Setters) {
    const int32_t v = SoundSystem::PlaySample(sample, kPlayLoop, kVoicePreset);
    SoundVoice& voice = Voice(v);
    // Cleared by hand, since a fresh play leaves it at 1 and the check below could not show that
    // SetVoiceDistance marks the voice.
    voice.dirty = 0;
    SoundSystem::SetVoiceDistance(v, 15.0f);
    // The distance is stored scaled by 2.5: 15 x 2.5 = 37.5.
    EXPECT_EQ(voice.referenceDistance, 37.5f);
    EXPECT_EQ(voice.dirty, 1u);
    SoundSystem::SetVoicePitch(v, 2.0f);
    EXPECT_EQ(voice.step, 1.0f);  // 24000 x 2 / 48000
    SoundSystem::SetVoicePosition(v, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(voice.sourcePosition[2], 3.0f);

    // A corner sets both axes at once: corner 3 is pan 0.66 with frontRear -0.66, and corner 0 is
    // the exact opposite. The calls with 4 and -1 must then leave corner 0's values standing.
    SoundSystem::SetVoiceCorner(v, 3);
    EXPECT_EQ(voice.pan, 0.66f);
    EXPECT_EQ(voice.frontRear, -0.66f);
    SoundSystem::SetVoiceCorner(v, 0);
    EXPECT_EQ(voice.pan, -0.66f);
    EXPECT_EQ(voice.frontRear, 0.66f);
    SoundSystem::SetVoiceCorner(v, 4);  // changes nothing
    SoundSystem::SetVoiceCorner(v, -1);
    EXPECT_EQ(voice.pan, -0.66f);
    EXPECT_EQ(voice.frontRear, 0.66f);
    // A side sets the pan and also puts frontRear back to 0, here from the 0.66 that corner 0
    // left. Side 2 then leaves the pan at 0.66.
    SoundSystem::SetVoiceSide(v, 1);
    EXPECT_EQ(voice.pan, 0.66f);
    EXPECT_EQ(voice.frontRear, 0.0f);
    SoundSystem::SetVoiceSide(v, 2);
    EXPECT_EQ(voice.pan, 0.66f);

    // 4 is the highest listener number accepted, so 5 and -1 are the nearest numbers outside the
    // range.
    SoundSystem::SetVoiceListener(v, 4);
    EXPECT_EQ(voice.listener, 4);
    SoundSystem::SetVoiceListener(v, 5);  // changes nothing
    SoundSystem::SetVoiceListener(v, -1);
    EXPECT_EQ(voice.listener, 4);

    SoundSystem::SetVoiceKind(v, kVoice3D);
    EXPECT_EQ(voice.kind, kVoice3D);
    SoundSystem::StopVoice(v);
    EXPECT_EQ(voice.active, 0u);
    SoundSystem::SetVoiceKind(v, kVoicePreset);  // only playing voices switch
    EXPECT_EQ(voice.kind, kVoice3D);
}

TEST_F(VoiceTest, VoiceNumbersOutsideTheTableAreIgnored) {
    // A copy of the whole table, taken before the calls, so that a write landing in any voice
    // shows up in the field comparison below.
    const std::vector<SoundVoice> before(S().voices, S().voices + kVoiceCount);
    // -1 and 48 lie directly beside the valid range of 0 to 47.
    for (int32_t v : {-1, 48, 1000}) {
        SoundSystem::SetVoiceVolume(v, 1.0f);
        SoundSystem::SetVoicePitch(v, 1.0f);
        SoundSystem::SetVoiceDistance(v, 1.0f);
        SoundSystem::SetVoicePosition(v, 1.0f, 1.0f, 1.0f);
        SoundSystem::SetVoiceListener(v, 1);
        SoundSystem::SetVoiceCorner(v, 1);
        SoundSystem::SetVoiceSide(v, 1);
        SoundSystem::SetVoiceKind(v, 1);
        SoundSystem::StopVoice(v);
    }
    for (int i = 0; i < kVoiceCount; ++i) {
        const SoundVoice& a = S().voices[i];
        const SoundVoice& b = before[static_cast<size_t>(i)];
        EXPECT_EQ(a.active, b.active) << i;
        EXPECT_EQ(a.dirty, b.dirty) << i;
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_EQ(a.volume, b.volume) << i;
        EXPECT_EQ(a.step, b.step) << i;
        EXPECT_EQ(a.referenceDistance, b.referenceDistance) << i;
        EXPECT_EQ(a.sourcePosition[0], b.sourcePosition[0]) << i;
        EXPECT_EQ(a.listener, b.listener) << i;
        EXPECT_EQ(a.pan, b.pan) << i;
    }
    // The extra listeners end at 4, and entry 0 is reached only through SetListener. Had either
    // call been accepted, an entry would hold 1 in position[0].
    SoundSystem::SetExtraListener(5, 1.0f, 1.0f, 1.0f, kIdentity);
    SoundSystem::SetExtraListener(0, 1.0f, 1.0f, 1.0f, kIdentity);
    for (const SoundListener& l : S().listeners)
        EXPECT_EQ(l.position[0], 0.0f);
    SoundSystem::SetExtraListener(4, 1.0f, 2.0f, 3.0f, kIdentity);
    EXPECT_EQ(S().listeners[4].position[1], 2.0f);
    SoundSystem::SetListener(7.0f, 8.0f, 9.0f, kIdentity);
    EXPECT_EQ(S().listeners[0].position[2], 9.0f);
    EXPECT_EQ(S().listeners[0].orientation[8], 1.0f);
}

// A refused kind must not use up a voice either: after five refusals and one good play, the last
// play here still gets voice 1.
TEST_F(VoiceTest, KindsBeyondTwoAreRefused) {
    for (int32_t kind : {3, 4, 5, 6, -1}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(SoundSystem::PlaySample(sample, kPlayLoop, kind), -1);
    }
    const int32_t v = SoundSystem::PlaySample(sample, kPlayLoop, kVoicePreset);
    // An unknown kind is also refused on a playing voice, which keeps the kind it has.
    SoundSystem::SetVoiceKind(v, 4);
    EXPECT_EQ(Voice(v).kind, kVoicePreset);
    EXPECT_EQ(SoundSystem::PlaySample(sample, 0, kVoiceUnity), 1);
}

TEST_F(VoiceTest, WaypointSoundIsAPositionedOneShot) {
    EXPECT_EQ(PlayWaypointSound(), -1);  // not loaded
    // The waypoint sound looks its sample up in the current race's samples, so it returns -1 until
    // this entry names a loaded one.
    CurrentRaceSamples().waypoint = sample;
    const int32_t v = PlayWaypointSound();
    ASSERT_GE(v, 0);
    EXPECT_EQ(Voice(v).kind, kVoice3D);
    EXPECT_EQ(Voice(v).loop, 0u);
}

TEST_F(VoiceTest, SoundOffIgnoresEverySetterButThePosition) {
    const int32_t v = SoundSystem::PlaySample(sample, kPlayLoop, kVoicePreset);
    // Switched off only after the play, so that there is an active voice to set. Volume stands for
    // the ignored setters and stays at the 0 a new voice starts with, while the position is still
    // stored.
    S().enabled = false;
    SoundSystem::SetVoiceVolume(v, 0.7f);
    EXPECT_EQ(Voice(v).volume, 0.0f);
    SoundSystem::SetVoicePosition(v, 4.0f, 5.0f, 6.0f);
    EXPECT_EQ(Voice(v).sourcePosition[0], 4.0f);
    S().enabled = true;
}

}  // namespace
}  // namespace bm::test
