// The traffic cars' lights: the indicators, brake lights, headlights and
// siren clock of a frame, the shade fade, the level of detail by distance
// and damage, the bodies' own dirt in the draw list, and the lamps handed to
// the flare list.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "camera/render_view.h"
#include "render/frame_constants.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_record.h"
#include "vehicles/car_flares.h"

namespace bm {
namespace {

// Each case sets the phase one frame short of the wanted value, runs a single update and compares
// the whole light mask. A stray bit from another light therefore fails the case as well as a
// missing one.
TEST(TrafficLights, IndicatorsBlinkOnceASecondLitInTheFirstHalf) {
    struct Case {
        int32_t signal;
        float phase;  // after the frame
        uint16_t bits;
    };
    // Left, right and hazard are lit at 0.3 and dark at 0.7. The headlights are checked at 0.7 to
    // show that they do not blink with the phase, and the horn at 0.3 to show that its signal
    // lights nothing.
    const Case cases[] = {
        {kSignalLeft, 0.3f, kTrafficLeftIndicatorLit},
        {kSignalRight, 0.3f, kTrafficRightIndicatorLit},
        {kSignalHazard, 0.3f, kTrafficLeftIndicatorLit | kTrafficRightIndicatorLit},
        {kSignalLeft, 0.7f, 0},
        {kSignalHazard, 0.7f, 0},
        {kSignalHeadlights, 0.7f, kTrafficHeadlightsLit},
        {kSignalHorn, 0.3f, 0},
    };
    for (const Case& c : cases) {
        TrafficCar car;
        car.Signals[c.signal] = 1;
        // The update advances the phase before it is judged. For a wanted 0.3 the car starts at
        // 0.28, and the frame of 0.02 s brings it to 0.3.
        car.IndicatorPhase = c.phase - 0.02f;
        UpdateTrafficCarLights(car, 0.02f);
        EXPECT_EQ(car.LightBits, c.bits) << "signal " << c.signal << " at " << c.phase;
    }
    TrafficCar car;
    // 0.99 plus 0.02 is 1.01, which has to come back as 0.01. The rest past 1 is kept and not
    // reset to 0, so the blink keeps its rhythm at any frame time.
    car.IndicatorPhase = 0.99f;
    UpdateTrafficCarLights(car, 0.02f);
    EXPECT_NEAR(car.IndicatorPhase, 0.01f, 1e-5f) << "the phase wraps past 1";
}

// The brake lights come on once the brake light level, following the brake
// by 1 a second, passes 0.2, and go out once it falls below 0.05.
TEST(TrafficLights, BrakeLightsFollowTheirTimeline) {
    struct Step {
        float brake;
        float seconds;  // held for
        bool lit;       // at the end
    };
    // The brake light level carries over from step to step, so the order counts. It climbs to 0.15
    // and falls back to 0, then reaches 0.1 (dark) and 0.24 (lit). After a full second at 1 it
    // takes 0.9 s of release to fall to 0.1, still above 0.05 and so still lit, and 0.1 s more
    // puts the lights out. The last step reaches 0.1 again, and this time the lights stay dark, as
    // they were off before.
    const std::vector<Step> timeline = {
        {0.15f, 1.0f, false},                                            // a light brake never lights them
        {0.0f, 0.5f, false},  {1.0f, 0.1f, false}, {1.0f, 0.14f, true},  // on after 0.2 s
        {1.0f, 1.0f, true},   {0.0f, 0.9f, true},                        // out after 0.95 s
        {0.0f, 0.1f, false},  {0.1f, 1.0f, false},                       // 0.1: no new light
    };
    TrafficCar car;
    float time = 0.0f;
    bool everLitLightly = false;
    for (const Step& s : timeline) {
        car.Brake = s.brake;
        // Rounding keeps the frame count whole. 0.14 / 0.02 may come out just under 7 in floating
        // point, and cutting it off would drop a frame.
        const int frames = static_cast<int>(std::lround(s.seconds / 0.02f));
        for (int f = 0; f < frames; ++f) {
            UpdateTrafficCarLights(car, 0.02f);
            // This looks at each frame, not only at the end of a step, so a short flash under
            // light braking is caught too. It applies to the steps braking at 0.15 and 0.1.
            if (s.brake > 0.0f && s.brake < 0.2f && (car.LightBits & kTrafficBrakeLightsLit) != 0)
                everLitLightly = true;
        }
        time += s.seconds;
        EXPECT_EQ((car.LightBits & kTrafficBrakeLightsLit) != 0, s.lit) << "at " << time << " s";
        // No step brakes harder than 1, so the bound is 1 throughout: the level may reach the full
        // brake but not overshoot it.
        EXPECT_LE(car.BrakeLightLevel, std::max(s.brake, 1.0f));
    }
    EXPECT_FALSE(everLitLightly);
}

// Five frames of 0.1 s add up to 0.5 s. With the signal off, one frame takes the clock back to
// exactly 0 instead of leaving it standing at 0.5, so the siren's next run starts from the
// beginning.
TEST(TrafficLights, TheSirensClockRunsWhileItsSignalIsOn) {
    TrafficCar car;
    car.Signals[kSignalSiren] = 1;
    for (int f = 0; f < 5; ++f)
        UpdateTrafficCarLights(car, 0.1f);
    EXPECT_NEAR(car.SirenTime, 0.5f, 1e-5f);
    car.Signals[kSignalSiren] = 0;
    UpdateTrafficCarLights(car, 0.1f);
    EXPECT_EQ(car.SirenTime, 0.0f);
}

// A record of one active car of one type (no models loaded).
struct OneCar {
    TrafficRecord record;
    // The arrays must exist before car() and type() are used, as both index into them. The car's
    // Owner points at the record inside this object, so a OneCar that was moved would leave its
    // car pointing at the old place. The view range of 4000 units is 400 m.
    OneCar() {
        record.Types = std::make_unique<TrafficVehicleType[]>(1);
        record.TrafficTypeCount = 1;
        record.Cars = std::make_unique<TrafficCar[]>(1);
        record.TrafficCapacity = record.LoadedTrafficCount = record.ActiveTrafficCount = 1;
        record.TrafficViewRange = 4000.0f;
        car().Owner = &record;
        car().Index = 0;
        car().TypeIndex = 0;
        car().Active = 1;
    }
    TrafficCar& car() { return record.Cars[0]; }
    TrafficVehicleType& type() { return record.Types[0]; }
};

TEST(TrafficLights, TheShadeFadesFasterTheFasterTheCarDrives) {
    struct Case {
        float speed;
        float start;
        float dt;
        float shade;
    };
    // Outside any static shadow the shade falls towards 0 by dt / (0.6 -
    // min(speed / 11, 0.4)).
    const Case cases[] = {
        {0.0f, 1.0f, 0.3f, 0.5f},
        {11.0f / 3.0f * 0.5f, 1.0f, 0.1f, 1.0f - 0.1f / 0.4333333f},
        {10.0f, 1.0f, 0.1f, 0.5f},
        {10.0f, 0.3f, 0.1f, 0.0f},
    };
    // At rest the fade takes 0.6 s, so 0.3 s removes half. At 10 m/s, 10 / 11 is capped at 0.4,
    // the fade takes 0.2 s and 0.1 s removes 0.5. Starting at 0.3, the same frame would end at
    // -0.2, and the shade stops at 0.
    for (const Case& c : cases) {
        OneCar one;
        one.car().Speed = c.speed;
        one.car().ShadeFactor = c.start;
        UpdateTrafficShadowFade(one.record, c.dt);
        // The expected values hold only for a car outside a shadow, so this confirms the premise
        // of the cases.
        EXPECT_EQ(one.car().InShadow, 0);
        EXPECT_NEAR(one.car().ShadeFactor, c.shade, 1e-4f) << c.speed << " m/s";
    }
}

// The levels of detail: 0 main, 1 medium, 2 low.
TEST(TrafficLights, TheLevelOfDetailFollowsDistanceAndDamage) {
    struct Case {
        const char* name;
        float metres;
        bool medium;
        bool low;
        bool brokenPart;
        bool wrecked;
        int32_t level;
    };
    // The 25 m limit still belongs to the main model. A missing model gives way to the next more
    // detailed one: far without low takes medium, and with neither takes main. A broken part holds
    // the main model at 120 m. A wreck knows only main and low, so beyond 150 m without a low
    // model it goes back to main even though a medium one exists.
    const Case cases[] = {
        {"near", 20.0f, true, true, false, false, 0},
        {"at 25 m", 25.0f, true, true, false, false, 0},
        {"middle", 50.0f, true, true, false, false, 1},
        {"middle without a medium model", 50.0f, false, true, false, false, 0},
        {"far", 120.0f, true, true, false, false, 2},
        {"far without a low model", 120.0f, true, false, false, false, 1},
        {"far with neither", 120.0f, false, false, false, false, 0},
        {"a part broken off", 120.0f, true, true, true, false, 0},
        {"wrecked within 150 m", 140.0f, true, true, false, true, 0},
        {"wrecked beyond 150 m", 160.0f, true, true, false, true, 2},
        {"wrecked beyond, no low model", 160.0f, true, false, false, true, 0},
    };
    for (const Case& c : cases) {
        // A fresh type and car for each case keep flags and models of one case out of the next. A
        // slot of -1 means that the type has no such model.
        TrafficVehicleType type;
        type.MainModel = 1;
        type.ModelMedium = c.medium ? 2 : -1;
        type.ModelLow = c.low ? 3 : -1;
        TrafficCar car;
        car.Wrecked = c.wrecked ? 1 : 0;
        if (c.brokenPart) {
            // The flag sits on the last of the three nodes, so the check has to go through all the
            // counted parts to find it.
            car.Parts.NodeCount = 3;
            car.Parts.Pose[2].Flags = kNodeBrokenOff;
        }
        const float units = c.metres * 10.0f;
        // The function takes the squared distance in units, ten to the metre. 25 m becomes 250
        // units and is passed as 62500.
        EXPECT_EQ(TrafficCarDetail(car, type, units * units), c.level) << c.name;
    }
}

// Every model slot holds a model.
class AnyModel final : public ModelSlotTable {
public:
    // This lets the invented model numbers 1 to 3 be queued without loading any model.
    bool HasModel(int32_t /*index*/) const override { return true; }
};

// Two cars of one type, one of them dirty, each with four wheels: each body
// carries its own car's dirt into the draw list, the wheels none.
TEST(TrafficLights, EachBodyIsQueuedWithItsOwnCarsDirt) {
    TrafficRecord record;
    record.Types = std::make_unique<TrafficVehicleType[]>(1);
    record.TrafficTypeCount = 1;
    record.Types[0].MainModel = 1;
    record.Types[0].FrontWheelModel = 2;
    record.Types[0].RearWheelModel = 3;
    record.Cars = std::make_unique<TrafficCar[]>(2);
    record.TrafficCapacity = record.LoadedTrafficCount = record.ActiveTrafficCount = 2;
    record.TrafficViewRange = 4000.0f;
    for (int32_t i = 0; i < 2; ++i) {
        TrafficCar& car = record.Cars[i];
        car.Owner = &record;
        car.Index = i;
        car.TypeIndex = 0;
        car.Active = 1;
        car.Position[0] = 100.0f * static_cast<float>(i);
        car.Body.wheelCount = 4;
    }
    record.Cars[0].DirtLevel = 0.35f;
    const AnyModel models;
    // The draw list is global and is left pointing at a local table for the length of the test.
    // The old table is put back at the end, before the local one goes out of scope.
    const ModelSlotTable* before = DrawList.Models;
    DrawList.Models = &models;
    // Emptying the list first makes the count and the entry numbers below belong to these two cars
    // alone.
    ResetModelDrawList();
    RenderView view{};
    TrafficDrawFrame frame;
    frame.started = true;
    QueueTrafficCarModels(record, view, frame);
    // Each car queues one body and four wheels, which gives ten entries for the two. The assertion
    // comes before the loop reads them.
    ASSERT_EQ(DrawList.Count, 10);
    // A dirt of -1 marks an entry that takes none, as the wheels do. The clean second body carries
    // 0, which is a different thing from -1.
    const float dirt[10] = {0.35f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    for (int32_t e = 0; e < 10; ++e) {
        // Entries run in groups of five: the body, two front wheels, two rear wheels. Entry 7 has
        // remainder 2, so it is a front wheel of the second car and expects model 2.
        EXPECT_EQ(DrawList.Entries[e].model, e % 5 == 0 ? 1 : e % 5 < 3 ? 2 : 3) << "entry " << e;
        EXPECT_EQ(DrawList.Entries[e].dirt, dirt[e]) << "entry " << e;
    }
    ResetModelDrawList();
    DrawList.Models = before;
}

struct FlareSeen {
    float position[3];
    float direction[3];
    float size;
    uint32_t colour;
};

class FlareRecorder final : public LightFlareSink {
public:
    // The position and direction are copied by value, since the pointers need only be valid during
    // the call. The owner and the list number play no part in these tests.
    void AddFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                  int16_t /*owner*/, int32_t /*list*/) override {
        FlareSeen f{};
        std::copy_n(position, 3, f.position);
        std::copy_n(direction, 3, f.direction);
        f.size = size;
        f.colour = colour;
        seen.push_back(f);
    }
    std::vector<FlareSeen> seen;
};

// A type without a main model: its lamps stand at the type's lamp places
// (front 6 to the right, 5 up, 20 ahead; rear 6, 5, -20).
TEST(TrafficLights, WithoutLampDummiesTheTypesLampPlacesShine) {
    struct Case {
        const char* name;
        bool dark;
        uint16_t bits;
        int32_t white;
        float whiteSize;
        int32_t red;
        uint32_t redColour;
        int32_t amber;
    };
    // White lamps have size 5 in the dark and 10 with the headlights on. Braking does not add red
    // flares in the dark but raises the alpha of the two tail lamps from 0x80 to 0xFF. One
    // indicating side gives two amber flares, and hazard lights give four.
    const Case cases[] = {
        {"by day, nothing lit", false, 0, 0, 0.0f, 0, 0, 0},
        {"in the dark", true, 0, 2, 5.0f, 2, 0x80FF4040u, 0},
        {"headlights on by day", false, kTrafficHeadlightsLit, 2, 10.0f, 0, 0, 0},
        {"braking by day", false, kTrafficBrakeLightsLit, 0, 0.0f, 2, 0xFFFF4040u, 0},
        {"braking in the dark", true, kTrafficBrakeLightsLit, 2, 5.0f, 2, 0xFFFF4040u, 0},
        {"indicating right", false, kTrafficRightIndicatorLit, 0, 0.0f, 0, 0, 2},
        {"hazard lights", false, kTrafficLeftIndicatorLit | kTrafficRightIndicatorLit, 0, 0.0f, 0, 0, 4},
    };
    for (const Case& c : cases) {
        OneCar one;
        const float front[3] = {6.0f, 5.0f, 20.0f};
        const float rear[3] = {6.0f, 5.0f, -20.0f};
        std::copy_n(front, 3, one.type().FrontLampPosition);
        std::copy_n(rear, 3, one.type().RearLampPosition);
        // Moving the car off the origin shows that the lamp places are taken relative to it: the
        // pair lies at x = 94 and x = 106, and both are 6 units from 100.
        one.car().Position[0] = 100.0f;
        one.car().LightBits = c.bits;
        TrafficDrawFrame frame;
        frame.started = true;
        frame.dark = c.dark;
        FlareRecorder sink;
        AddTrafficFlares(one.record, frame, sink);
        int32_t white = 0, red = 0, amber = 0;
        for (const FlareSeen& f : sink.seen) {
            // The flares are sorted by colour alone. Whatever is neither white nor amber falls
            // into the red branch, where the exact colour is compared, so an unexpected colour
            // fails there.
            if (f.colour == 0xFFFFFFFFu) {
                ++white;
                EXPECT_FLOAT_EQ(f.size, c.whiteSize) << c.name;
                EXPECT_FLOAT_EQ(f.direction[2], 1.0f) << c.name;
                EXPECT_FLOAT_EQ(std::fabs(f.position[0] - 100.0f), 6.0f) << c.name;
            } else if (f.colour == 0xFFFFC040u) {
                ++amber;
                // The indicators stand 7.5 units from the car's middle, further out than the 6 of
                // the lamp place itself.
                EXPECT_FLOAT_EQ(std::fabs(f.position[0] - 100.0f), 7.5f) << c.name;
            } else {
                ++red;
                EXPECT_EQ(f.colour, c.redColour) << c.name;
                EXPECT_FLOAT_EQ(f.direction[2], -1.0f) << c.name;
            }
        }
        EXPECT_EQ(white, c.white) << c.name;
        EXPECT_EQ(red, c.red) << c.name;
        EXPECT_EQ(amber, c.amber) << c.name;
    }
}

TEST(TrafficLights, NoFlaresBeforeTheStartForAWreckOrOutOfRange) {
    struct Case {
        const char* name;
        bool started;
        bool wrecked;
        bool active;
        float x;
    };
    // The first row is the control that does shine. Each other row changes one field of it, so a
    // silent result can be put down to that field. The last one lies 1 unit beyond the view range
    // of 4000.
    const Case cases[] = {
        {"shines", true, false, true, 100.0f},
        {"before the traffic started", false, false, true, 100.0f},
        {"a wreck", true, true, true, 100.0f},
        {"parked", true, false, false, 100.0f},
        {"beyond the view range", true, false, true, 4001.0f},
    };
    for (const Case& c : cases) {
        OneCar one;
        one.car().Wrecked = c.wrecked ? 1 : 0;
        one.car().Active = c.active ? 1 : 0;
        one.car().Position[0] = c.x;
        TrafficDrawFrame frame;
        frame.started = c.started;
        // In the dark the lamps shine without any light bit set, so an empty list is due to the
        // case and not to daylight.
        frame.dark = true;
        FlareRecorder sink;
        AddTrafficFlares(one.record, frame, sink);
        // Only the first row is expected to give flares. It is recognised by its address, which
        // works because c is a reference into the array and not a copy.
        EXPECT_EQ(sink.seen.empty(), &c != cases) << c.name;
    }
}

}  // namespace
}  // namespace bm
