// Path objects: the ".sni" reader, the samplers, the motion along the path,
// the turning modes, the sound with its two thresholds, and the draw list.
#include "world/path_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "platform/byte_source.h"
#include "platform/config.h"
#include "race/frame_time.h"
#include "render/frame_constants.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/object_writers.h"
#include "tests/support/wav_writer.h"
#include "tests/world/world_fixture.h"

namespace bm::test {
namespace {

// Builds path files in memory, reads them into Scenario.PathObjects and Scenario.PathPoints, and
// moves the objects frame by frame to check position, orientation, draw entries and sound. Each
// object refers to a run of points in the shared list, and its parameter t counts along that run,
// the whole part naming the stretch between two points. Reading has to come before Frame, and
// Frame before queueing, since the update fills in the position and orientation that the draw list
// takes. The state is global, so the fixture clears it around each test; the sound tests extend
// the fixture with a fake audio device.
class PathObjectsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        CurrentFrameTime() = FrameTimeState{};
        SoundLevels.Reset();
    }
    // The path objects hold sample and voice numbers, so they are freed while the sound system is
    // still up.
    void TearDown() override {
        FreePathObjects();
        SoundSystem::FreeAllSamples();
        SoundSystem::Shutdown();
        SetSoundEnableSetting(true);
        SoundLevels.Reset();
        CurrentFrameTime() = FrameTimeState{};
        WorldTest::TearDown();
    }

    // Goes through the file's byte layout and the real reader, and hands back the reader's
    // verdict. A new read replaces the objects of the one before, so references from Object must
    // not be kept across it.
    static bool Read(const SniData& sni) {
        const std::vector<uint8_t> bytes = WriteSni(sni);
        MemorySource source(bytes);
        return ReadPathObjects(source);
    }
    // A wrong index throws here instead of reading past the end, which matters in tests where
    // objects are dropped.
    static PathObject& Object(size_t i) { return Scenario.PathObjects.at(i); }
    // Advances every object by dt seconds, with view 0 as the camera that the sound distance is
    // measured from.
    static void Frame(float dt) { UpdatePathObjects(dt, RaceViews[0]); }
    static float Distance(const float a[3], const float b[3]) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                         (a[2] - b[2]) * (a[2] - b[2]));
    }
    // Column c of a row-by-row 3x3 matrix.
    static std::array<float, 3> Column(const float m[9], int c) { return {m[c], m[3 + c], m[6 + c]}; }
};

TEST_F(PathObjectsTest, TheFileGivesObjectsAndPoints) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 5, 50, 36, 3, 1, "Heli_Rotor");
    sni.objects[0].volume = 80;
    sni.objects[0].pitch = 120;
    sni.objects[0].referenceDistance = 40;
    // Thirty-two characters fill the name field and leave no room for a terminator, so only 31
    // survive.
    AddSquarePath(sni, 500, 0, 5, 50, 36, 4, 3, std::string(32, 'x'));
    ASSERT_TRUE(Read(sni));
    ASSERT_EQ(Scenario.PathObjects.size(), 2u);
    EXPECT_EQ(Scenario.PathPoints.size(), 8u);
    const PathObject& heli = Object(0);
    EXPECT_EQ(heli.pointCount, 4);
    EXPECT_EQ(heli.model, 3);
    EXPECT_EQ(heli.firstPoint, 0);
    EXPECT_EQ(heli.orientationMode, 1);
    EXPECT_STREQ(heli.soundName, "Heli_Rotor");
    EXPECT_EQ(heli.volume, 80);
    EXPECT_EQ(heli.pitch, 120);
    EXPECT_EQ(heli.referenceDistance, 40);
    EXPECT_EQ(heli.t, 0.0f);
    EXPECT_EQ(heli.sample, -1);
    EXPECT_EQ(heli.voice, -1);
    EXPECT_EQ(heli.orientation[0], 1.0f);
    EXPECT_EQ(heli.position[0], 0.0f) << "at the origin until the first update";
    // The second path starts behind the first one's four points; point 5 is thus its second
    // corner, at x = 500 + 50.
    EXPECT_EQ(Object(1).firstPoint, 4);
    EXPECT_EQ(std::strlen(Object(1).soundName), 31u) << "a name without its terminator is cut";
    EXPECT_EQ(Scenario.PathPoints[5].x, 550.0f);
    EXPECT_EQ(Scenario.PathPoints[5].speed, 36.0f);
}

TEST_F(PathObjectsTest, ObjectsWhosePointsLeaveTheListAreDropped) {
    SniData sni;
    // This object has four valid points and stays; the copies below each break one condition: at
    // least one point, a first point not below 0, and a run that ends within the list.
    AddSquarePath(sni, 0, 0, 0, 50, 36, 1, 0);
    sni.objects.push_back(sni.objects[0]);
    sni.objects.back().firstPoint = 1;  // 1 + 4 > 4 points
    sni.objects.push_back(sni.objects[0]);
    sni.objects.back().pointCount = 0;
    sni.objects.push_back(sni.objects[0]);
    sni.objects.back().firstPoint = -1;
    sni.objects.push_back(sni.objects[0]);
    sni.objects.back().pointCount = -4;
    sni.objects.push_back(sni.objects[0]);
    sni.objects.back().pointCount = 1;
    // The run 3 + 1 = 4 ends exactly at the end of the list, the last case that still fits.
    sni.objects.back().firstPoint = 3;
    sni.objects.back().model = 9;
    ASSERT_TRUE(Read(sni));
    // The four bad objects are gone and the good ones close up, so the last one written is now at
    // index 1.
    ASSERT_EQ(Scenario.PathObjects.size(), 2u);
    EXPECT_EQ(Object(1).model, 9) << "a path of one point stays";
    Frame(0.05f);
    EXPECT_EQ(Object(1).position[0], -50.0f) << "it stands on its point";
    EXPECT_EQ(Object(1).position[2], 50.0f);
}

TEST_F(PathObjectsTest, ShortOrDamagedFilesGiveNoObjects) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 0, 50, 36, 1, 0);
    // Each change touches only a count in the header while the data stays the same: one point or
    // object more than the file holds, or a count far beyond it.
    for (const auto& damage : std::vector<void (*)(SniData&)>{
             [](SniData& d) { d.pointCountField = 5; },
             [](SniData& d) { d.objectCountField = 2; },
             [](SniData& d) { d.objectCountField = 0x80000000u; },
             [](SniData& d) { d.pointCountField = 0xCCCCCCCDu; },
         }) {
        // A good read first fills both lists, so finding them empty afterwards proves that the
        // failed read cleared them.
        ASSERT_TRUE(Read(sni));
        SniData damaged = sni;
        damage(damaged);
        EXPECT_FALSE(Read(damaged));
        EXPECT_TRUE(Scenario.PathObjects.empty());
        EXPECT_TRUE(Scenario.PathPoints.empty());
    }
    const std::vector<uint8_t> header(15, 0);
    MemorySource shortHeader(header);
    EXPECT_FALSE(ReadPathObjects(shortHeader));
    LoadPathObjects("Scenarios\\S\\V1\\S.lvl");
    EXPECT_TRUE(Scenario.PathObjects.empty()) << "a missing file";
}

TEST_F(PathObjectsTest, TheSquareAt36KmhMovesAHundredUnitsASecond) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 0, 50, 36, 1, 0);  // side 100
    ASSERT_TRUE(Read(sni));
    PathObject& o = Object(0);
    float speed = 0.0f, turn = 0.0f;
    // All four points carry the same speed, so a sample between two of them must give 36 as well.
    SamplePathSpeed(o, 0.3f, &speed, &turn);
    EXPECT_FLOAT_EQ(speed, 36.0f);
    EXPECT_EQ(turn, 0.0f);
    float previous[3];
    SamplePathPosition(o, 0.0f, previous);
    EXPECT_FLOAT_EQ(previous[0], -50.0f);
    EXPECT_FLOAT_EQ(previous[2], -50.0f);
    // The curve runs faster through the corners (its tangents there are
    // diagonal and longer than the side): about a twentieth of a side.
    Frame(0.05f);
    EXPECT_NEAR(o.t, 0.05f, 0.01f) << "a twentieth of a side";
    // 36 km/h is 10 m/s, or 100 units a second at ten units to the metre; a frame of 0.05 s
    // therefore covers 5 units.
    EXPECT_NEAR(Distance(previous, o.position), 5.0f, 0.05f);
    // The step in t has to vary along the curve for the distance in space to stay at 5 units each
    // frame.
    for (int i = 0; i < 20; ++i) {
        std::memcpy(previous, o.position, sizeof previous);
        Frame(0.05f);
        EXPECT_NEAR(Distance(previous, o.position), 5.0f, 0.05f) << "100 units a second";
    }
    // The object faces its way, upright: along +x in the middle of the
    // first side.
    o.t = 0.45f;
    // The step of about 0.05 brings t close to 0.5, where the curve runs parallel to the side.
    // Column 2 of the orientation is the forward axis and column 1 the up axis.
    Frame(0.05f);
    EXPECT_NEAR(Column(o.orientation, 2)[0], 1.0f, 0.01f);
    EXPECT_NEAR(Column(o.orientation, 1)[1], 1.0f, 1e-3f);
    // Zero speed leaves it where it is.
    Scenario.PathPoints[0].speed = Scenario.PathPoints[1].speed = 0.0f;
    // The object is between points 0 and 1, and the speed is taken from both, so both had to be
    // zero for it to stand still.
    const float t = o.t;
    Frame(0.05f);
    EXPECT_EQ(o.t, t);
}

TEST_F(PathObjectsTest, ThePathWrapsSmoothly) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 0, 50, 36, 1, 0);
    ASSERT_TRUE(Read(sni));
    const PathObject& o = Object(0);
    float before[3], at[3], after[3], end[3];
    // With four points the parameter 4 is the same place as 0. The samples lie 0.001 to either
    // side of it, so a jump in position or pace at the seam would show as unequal distances.
    SamplePathPosition(o, 3.999f, before);
    SamplePathPosition(o, 4.0f, at);
    SamplePathPosition(o, 0.001f, after);
    SamplePathPosition(o, 0.0f, end);
    EXPECT_NEAR(Distance(at, end), 0.0f, 1e-4f);
    EXPECT_NEAR(Distance(before, at), Distance(at, after), 1e-3f)
        << "the same step on both sides of the wrap";
    // Moving across the wrap: the parameter comes back near 0.
    PathObject& moving = Object(0);
    // One frame carries t past 4, so the update has to take the length of the path off again.
    moving.t = 3.98f;
    Frame(0.05f);
    EXPECT_LT(moving.t, 0.1f);
    EXPECT_GE(moving.t, 0.0f);
    // Negative and non-finite parameters sample a point of the path.
    float p[3];
    SamplePathPosition(o, -0.5f, p);
    EXPECT_TRUE(std::isfinite(p[0]));
    // NaN is sampled like parameter 0, the first corner at x = -50.
    SamplePathPosition(o, NAN, p);
    EXPECT_FLOAT_EQ(p[0], -50.0f);
}

TEST_F(PathObjectsTest, CoincidingPointsGiveNoDirectionButNoNumberFaults) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 0, 50, 36, 1, 2);
    // Three points in one place make stretches without length or direction, where dividing by the
    // length would give NaN or infinity.
    sni.points[1] = sni.points[0];
    sni.points[2] = sni.points[0];
    ASSERT_TRUE(Read(sni));
    for (int i = 0; i < 100; ++i) {
        Frame(0.05f);
        for (const float v : Object(0).position)
            ASSERT_TRUE(std::isfinite(v));
        for (const float v : Object(0).orientation)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(PathObjectsTest, ATurnRateOf100SpinsOnceASecond) {
    SniData sni;
    // Speed 0 keeps the object on its point, so only the spin changes.
    AddSquarePath(sni, 0, 0, 0, 50, 0, 1, kPathSpin);
    for (SniPointData& p : sni.points)
        p.turnRate = 100.0f;
    ASSERT_TRUE(Read(sni));
    PathObject& o = Object(0);
    float speed = 0.0f, turn = 0.0f;
    SamplePathSpeed(o, 1.5f, &speed, &turn);
    // The sampler gives radians a second: a rate of 100 becomes 2 pi, and a quarter of a second
    // then turns the object by pi / 2.
    EXPECT_NEAR(turn, 6.2831855f, 1e-5f);
    Frame(0.25f);
    EXPECT_NEAR(o.spin, 1.5707964f, 1e-5f);
    // A quarter turn: the forward column is the x axis.
    EXPECT_NEAR(Column(o.orientation, 2)[0], 1.0f, 1e-5f);
    EXPECT_NEAR(Column(o.orientation, 0)[2], -1.0f, 1e-5f);
    // These 400 frames of 0.1 s make 40 turns, yet the angle has to stay within one turn either
    // way instead of growing without end.
    for (int i = 0; i < 400; ++i) {
        Frame(0.1f);
        ASSERT_GT(o.spin, -6.2831855f);
        ASSERT_LT(o.spin, 6.2831855f);
    }
}

TEST_F(PathObjectsTest, BankingLeansIntoCurvesOnly) {
    // A straight run (many points on a line, closed far away) and a circle.
    SniData sni;
    SniObjectData straight;
    straight.pointCount = 8;
    straight.orientationMode = kPathBankStrong;
    sni.objects.push_back(straight);
    // Points 100 units apart along x. At t = 2.5 the neighbouring points 1 to 4 all lie on the
    // line, and the closing stretch from the last point to the first is far away.
    for (int i = 0; i < 8; ++i)
        sni.points.push_back({static_cast<float>(i) * 100.0f, 0, i < 7 ? 0.0f : 1e-3f, 36, 0});
    SniObjectData circle;
    circle.pointCount = 16;
    // The circle's points follow the eight of the straight path in the shared list.
    circle.firstPoint = 8;
    circle.orientationMode = kPathBankWeak;
    sni.objects.push_back(circle);
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * 6.2831855f / 16.0f;
        sni.points.push_back({200.0f * std::cos(a), 0, 200.0f * std::sin(a), 36, 0});
    }
    ASSERT_TRUE(Read(sni));
    Object(0).t = 2.5f;
    Object(1).t = 2.5f;
    Frame(0.05f);
    const auto up = Column(Object(0).orientation, 1);
    EXPECT_NEAR(up[1], 1.0f, 1e-5f) << "no bank on a straight path";
    // On the circle (counter-clockwise seen from +y looking down... the
    // centre lies on the object's side): the up axis leans towards the centre.
    const PathObject& c = Object(1);
    const auto lean = Column(c.orientation, 1);
    // The circle is centred on the origin, so the negated position points to the centre; height is
    // left out, as only the sideways lean counts.
    const float toCentre[3] = {-c.position[0], 0.0f, -c.position[2]};
    EXPECT_GT(lean[0] * toCentre[0] + lean[2] * toCentre[2], 0.0f);
    // An up component of 0.9999 is a tilt of about 0.8 degrees, so this rules out an object that
    // stays practically upright.
    EXPECT_LT(lean[1], 0.9999f);
    // A sharp curve for a strong bank stays a rotation.
    SniData sharp;
    // The sides are only 2 units long while a frame covers 5, so the object passes more than two
    // corners' worth of way at each step.
    AddSquarePath(sharp, 0, 0, 0, 1, 36, 1, kPathBankStrong);
    ASSERT_TRUE(Read(sharp));
    for (int i = 0; i < 50; ++i) {
        Frame(0.05f);
        for (const float v : Object(0).orientation)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(PathObjectsTest, PathObjectsAreQueuedForTheWorldPass) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 0, 50, 36, 1, 0);
    AddSquarePath(sni, 0, 0, 0, 50, 36, -1, 0);
    ASSERT_TRUE(Read(sni));
    class OnlyModelOne final : public ModelSlotTable {
    public:
        // Stands in for the loaded models: only slot 1 counts as present, so the object with model
        // -1 has to be left out.
        bool HasModel(int32_t index) const override { return index == 1; }
    } slots;
    ResetModelDrawList();
    DrawList.Models = &slots;
    // The update comes first because the queued entry takes its position and orientation from the
    // object.
    Frame(0.05f);
    QueuePathObjects(RaceViews[0]);
    ASSERT_EQ(DrawList.Count, 1) << "an object without a model is skipped";
    const DrawListEntry& e = DrawList.Entries[0];
    EXPECT_EQ(e.model, 1);
    EXPECT_EQ(e.kind, DrawKind::PathHelicopterTrain);
    EXPECT_EQ(e.scale, 1.0f);
    EXPECT_EQ(e.startNode, -1);
    EXPECT_EQ(e.position[0], Object(0).position[0]);
    EXPECT_EQ(e.orientation[8], Object(0).orientation[8]);
    ResetModelDrawList();
    // The slot table is a local of this test, so the global pointer must not outlive it.
    DrawList.Models = nullptr;
}

// Adds a running sound system on a fake device and a tenth of a second of sound as Rotor.wav. The
// view is reset so that the camera distance depends only on what a test sets.
class PathSoundTest : public PathObjectsTest {
protected:
    void SetUp() override {
        PathObjectsTest::SetUp();
        SetSoundEnableSetting(true);
        device_ = std::make_shared<FakeAudioDevice>();
        ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(device_)));
        std::vector<int16_t> pcm(4800, 1000);
        dir.Write("Sounds/Rotor.wav", MonoWav16(pcm, 48000));
        RaceViews[0] = RenderView{};
    }
    // Counts the idle voices; a result of kVoiceCount means that nothing is playing.
    int32_t FreeVoices() const {
        int32_t n = 0;
        for (const SoundVoice& v : SoundSystem::State().voices)
            if (v.active == 0) ++n;
        return n;
    }
    std::shared_ptr<FakeAudioDevice> device_;
};

TEST_F(PathSoundTest, TheVoiceStartsAbove0007AndStopsBelow0006) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 0, 1, 0, 1, 0, "Rotor");
    sni.objects[0].volume = 100;
    sni.objects[0].referenceDistance = 4;  // d0 = 10 m
    ASSERT_TRUE(Read(sni));
    LoadPathObjectSounds();
    PathObject& o = Object(0);
    ASSERT_GE(o.sample, 0);
    EXPECT_EQ(SoundSystem::State().samples[o.sample].loop, 1);
    // The gain is (10 / (D + 10))^2: 0.0075 at D = 105.47 m, 0.0065 at
    // 114.03 m, 0.0055 at 124.84 m (camera distance in units x 0.1).
    auto at = [&](float metres) {
        // Metres become units here. The object stands about one unit from the origin, so the
        // camera's x is its distance to within roughly 0.1 m.
        RaceViews[0].position[0] = metres * 10.0f;
        Frame(0.02f);
    };
    at(124.8f);
    EXPECT_EQ(o.voice, -1);
    // The gain is about 0.0065, below the starting threshold of 0.007 but above the stopping one
    // of 0.006. The same distance gives silence here and a playing voice further down, because the
    // outcome depends on whether the voice already runs; this keeps it from switching on and off
    // at the edge.
    at(114.0f);
    EXPECT_EQ(o.voice, -1) << "between the thresholds nothing starts";
    at(105.4f);
    ASSERT_GE(o.voice, 0);
    const SoundVoice& v = SoundSystem::State().voices[o.voice];
    EXPECT_EQ(v.kind, kVoice3D);
    EXPECT_EQ(v.loop, 1u);
    EXPECT_FLOAT_EQ(v.referenceDistance, 4.0f * 2.5f);
    // A file volume of 100 is full volume, 1.0, scaled by the setting for this group of sounds.
    EXPECT_FLOAT_EQ(v.volume, 1.0f * SampleVolumes.Volumes.Heli);
    EXPECT_FLOAT_EQ(v.sourcePosition[0], o.position[0] * 0.1f);
    at(114.0f);
    EXPECT_GE(o.voice, 0) << "between the thresholds it keeps playing";
    at(124.8f);
    EXPECT_EQ(o.voice, -1);
    EXPECT_EQ(FreeVoices(), kVoiceCount);
}

TEST_F(PathSoundTest, NoVoiceWhileFewerThanTwoAreFree) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 0, 1, 0, 1, 0, "Rotor");
    // This gives a reference distance of 40 * 2.5 = 100 m with the camera close by, so the gain is
    // near 1 and only the lack of voices can hold the sound back.
    sni.objects[0].referenceDistance = 40;
    ASSERT_TRUE(Read(sni));
    LoadPathObjectSounds();
    const int32_t sample = Object(0).sample;
    // One voice stays free, which is too few; stopping voice 0 below makes it two, and the next
    // update starts the sound.
    for (int i = 0; i < kVoiceCount - 1; ++i)
        ASSERT_GE(SoundSystem::PlaySample(sample, kPlayLoop, kVoice3D), 0);
    Frame(0.02f);
    EXPECT_EQ(Object(0).voice, -1);
    SoundSystem::StopVoice(0);
    Frame(0.02f);
    EXPECT_GE(Object(0).voice, 0) << "tried again the next frame";
}

TEST_F(PathSoundTest, WithoutASoundOrAFileThereIsNoSample) {
    SniData sni;
    AddSquarePath(sni, 0, 0, 0, 1, 0, 1, 0, "");
    AddSquarePath(sni, 0, 0, 0, 1, 0, 1, 0, "Fehlt");
    ASSERT_TRUE(Read(sni));
    LoadPathObjectSounds();
    EXPECT_EQ(Object(0).sample, -1);
    EXPECT_EQ(Object(1).sample, -1);
    // An update with sample -1 must pass without taking a voice.
    Frame(0.02f);
    EXPECT_EQ(FreeVoices(), kVoiceCount);
}

}  // namespace
}  // namespace bm::test
