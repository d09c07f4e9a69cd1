// The vehicle type file: the keyword sections and their data lines, the
// torque curve with the friction added back, the gears, the top speed's
// random factor, the trailer choice by weight, the cleared record and the
// loading's own random draws.
#include <gtest/gtest.h>

#include <string>

#include "platform/random.h"
#include "tests/support/log_capture.h"
#include "tests/traffic/traffic_fixture.h"
#include "traffic/traffic_types.h"

namespace bm::test {
namespace {

class TrafficTypeFileTest : public TrafficTest {
protected:
    // Reads a type file of the lines (joined with CR LF) for the kind.
    bool Read(const std::vector<std::string>& lines, TrafficVehicleType& type,
              const std::string& kind = "car") {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        WriteText("Traffic/" + kind + "/_" + kind + ".trf", text);
        return ReadTrafficTypeFile(kind.c_str(), type, random_);
    }
    TrafficLoadRandom random_;
};

TEST_F(TrafficTypeFileTest, TorqueCurveKeepsTheGrossTorqueAndTheEngineValues) {
    TrafficVehicleType t;
    ASSERT_TRUE(Read({"!car", "#NMKU", "100, 150, 200"}, t));
    EXPECT_FLOAT_EQ(t.MaxTorque, 200.0f);
    EXPECT_FLOAT_EQ(t.EngineFriction, 0.12f);
    EXPECT_FLOAT_EQ(t.EngineInertia, 0.1f);
    EXPECT_FLOAT_EQ(t.TorqueCurve[0], 100.0f);
    EXPECT_NEAR(t.TorqueCurve[1], 162.57f, 0.005f);
    EXPECT_NEAR(t.TorqueCurve[2], 225.13f, 0.005f);
    for (int k = 3; k < kTrafficTorquePoints; ++k)
        EXPECT_EQ(t.TorqueCurve[k], 0.0f) << k;
}

TEST_F(TrafficTypeFileTest, LinesThatFailTheFileOrPass) {
    struct Case {
        std::vector<std::string> lines;
        bool reads;
    };
    const Case cases[] = {
        {{"!car", "#REIF", "7, 7, 12, -12, 3, 0, -1.5, 1, 1, 10"}, true},
        {{"!CAR", "#TOPS", "100"}, true},  // the name without regard to case
        {{"!car", "#REIF ", "7, 7, 12, -12, 3, 0, -1.5, 1, 1, 10"}, false},  // trailing blank
        {{"!car", "#REIF x", "7, 7, 12, -12, 3, 0, -1.5, 1, 1, 10"}, false},
        {{"!car", "#reif", "7, 7, 12, -12, 3, 0, -1.5, 1, 1, 10"}, false},  // keywords keep their case
        {{"!car", "REIF", "7"}, false},                                     // no "#"
        {{"!car", "#REIF", "7, 7, 12, -12, 3, 0, -1.5, 1, 1"}, false},      // a number short
        {{"!car", "#GETR", "4, 3, -10, 0, 12, 8"}, false},                  // a ratio short
        {{"!car", "#GRIP", "1, 0.3"}, false},
        {{"!car", "#SOUN"}, true},  // a keyword without its data line ends the file
        {{"!bus", "#TOPS", "100"}, false},
        {{"car", "#TOPS", "100"}, false},
        {{"; only a comment"}, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TrafficVehicleType t;
        EXPECT_EQ(Read(c.lines, t), c.reads) << c.lines[0] << " / " << (c.lines.size() > 1 ? c.lines[1] : "");
        if (!c.reads) {
            EXPECT_NE(log.Text().find("Traffic\\car\\_car.trf"), std::string::npos) << log.Text();
        }
    }
}

TEST_F(TrafficTypeFileTest, SectionsAndTheirValues) {
    TrafficVehicleType t;
    ASSERT_TRUE(Read({"!car", "#REIF", "7, 6, 12, -11, 3.1, 0, -0.5, 0.3, 9, 90", "#GETR",
                      "4, 9, -14, 0, 14, 9, 6, 4.6, 3.7, 3.1, 2.8, 2.5, 2.2", "#GRIP", "1, 0.3, 1200",
                      "#SOUN", "3000", "#LITS", "1, 2, -20, 3, 4, 20", "#TOPS", "120", "#BLINK"},
                     t));
    EXPECT_FLOAT_EQ(t.FrontTrack, 7.0f);
    EXPECT_FLOAT_EQ(t.RearTrack, 6.0f);
    EXPECT_FLOAT_EQ(t.FrontAxleZ, 12.0f);
    EXPECT_FLOAT_EQ(t.RearAxleZ, -11.0f);
    EXPECT_FLOAT_EQ(t.WheelRadius, 3.1f);
    EXPECT_FLOAT_EQ(t.SuspensionLow, -1.0f);
    EXPECT_FLOAT_EQ(t.SuspensionHigh, 0.7f);
    // The spring carries a quarter of 1200 kg x 12 at the share 1 / 1.7.
    EXPECT_NEAR(t.Spring, 1200.0f / (1.0f / 1.7f) * 12.0f * 0.25f, 0.1f);
    EXPECT_FLOAT_EQ(t.Damping, t.Spring * 0.3f);
    EXPECT_EQ(t.GearCount, 6);
    EXPECT_FLOAT_EQ(t.GearRatios[7], 3.1f);  // 8 ratios read, the rest ignored
    EXPECT_FLOAT_EQ(t.Ratio(1), 14.0f);
    EXPECT_FLOAT_EQ(t.Mass, 1200.0f);
    EXPECT_FLOAT_EQ(t.Drag, 0.3f * 32.0f);
    EXPECT_STREQ(t.EngineSoundName, "nixlalla");
    EXPECT_FLOAT_EQ(t.RearLampPosition[2], -20.0f);
    EXPECT_FLOAT_EQ(t.FrontLampPosition[0], 3.0f);
    EXPECT_FLOAT_EQ(t.BlinkRate, 1.0f);
    EXPECT_FLOAT_EQ(t.MassBalance, 0.55f);
    EXPECT_STREQ(t.TypeName, "car");
}

TEST_F(TrafficTypeFileTest, TopSpeedOf80KmhIsSlowWithARandomFactor) {
    for (int i = 0; i < 50; ++i) {
        TrafficVehicleType t;
        ASSERT_TRUE(Read({"!car", "#TOPS", "80"}, t));
        EXPECT_EQ(t.Slow, 1);
        EXPECT_GE(t.TopSpeed, 17.7f);
        EXPECT_LE(t.TopSpeed, 26.7f);
    }
    TrafficVehicleType fast;
    ASSERT_TRUE(Read({"!car", "#TOPS", "81"}, fast));
    EXPECT_EQ(fast.Slow, 0);
}

TEST_F(TrafficTypeFileTest, TrailerChoiceByWeight) {
    struct Case {
        const char* line;
        int tankaufl;  // of 200 reads
        int none;
    };
    const Case cases[] = {
        {"100 Box", 0, 200},              // the first pair is the chance of none
        {"0 none 5 tankaufl", 200, 0},    // always the second
        {"0 none 5 tankaufl 7", 200, 0},  // a weight without a name is not counted
        {"-5 none 2 tankaufl", 0, 200},   // weights that sum to 0 or less choose none
    };
    for (const Case& c : cases) {
        int tank = 0;
        int none = 0;
        for (int i = 0; i < 200; ++i) {
            TrafficVehicleType t;
            ASSERT_TRUE(Read({"!car", "#TRAILER", c.line}, t));
            tank += std::string(t.TrailerName) == "tankaufl" ? 1 : 0;
            none += t.TrailerName[0] == '\0' ? 1 : 0;
        }
        EXPECT_EQ(tank, c.tankaufl) << c.line;
        EXPECT_EQ(none, c.none) << c.line;
    }
    // 60 / 30 / 10: each share within a few percent over many draws.
    int counts[3] = {};
    for (int i = 0; i < 2000; ++i) {
        TrafficVehicleType t;
        ASSERT_TRUE(Read({"!car", "#TRAILER", "60 kein 30 Box 10 tankaufl"}, t));
        const std::string name = t.TrailerName;
        ++counts[name.empty() ? 0 : name == "Box" ? 1 : 2];
    }
    EXPECT_NEAR(counts[0], 1200, 100);
    EXPECT_NEAR(counts[1], 600, 80);
    EXPECT_NEAR(counts[2], 200, 60);
}

TEST_F(TrafficTypeFileTest, TheRecordIsClearedBeforeTheFileIsRead) {
    TrafficVehicleType t;
    ASSERT_TRUE(Read({"!car", "#REIF", "7, 6, 12, -11, 3.1, 0, -1.5, 1, 1, 10", "#GRIP", "1, 0.3, 1200",
                      "#TRAILER", "0 none 5 tankaufl"},
                     t));
    ASSERT_STREQ(t.TrailerName, "tankaufl");
    // A second file without those sections reads as zeros, not as what the
    // record held.
    ASSERT_TRUE(Read({"!car", "#TOPS", "100"}, t));
    EXPECT_EQ(t.FrontTrack, 0.0f);
    EXPECT_EQ(t.WheelRadius, 0.0f);
    EXPECT_EQ(t.Mass, 0.0f);
    EXPECT_EQ(t.GearCount, 0);
    EXPECT_EQ(t.TrailerName[0], '\0');
    EXPECT_EQ(t.Spring, 0.0f);  // no travel: no spring rather than a division by zero
}

TEST_F(TrafficTypeFileTest, TheLoadingDrawsNeverTouchTheProgramWideGenerator) {
    const uint32_t before = SimpleRandomState().load();
    const uint32_t ownBefore = random_.State;
    TrafficVehicleType t;
    ASSERT_TRUE(Read({"!car", "#TOPS", "100", "#TRAILER", "50 none 50 Box"}, t));
    EXPECT_EQ(SimpleRandomState().load(), before);
    // Two steps of the loading's own generator: the top speed and the trailer.
    uint32_t expected = ownBefore * kSimpleRandomMultiplier;
    expected *= kSimpleRandomMultiplier;
    EXPECT_EQ(random_.State, expected);
}

}  // namespace
}  // namespace bm::test
