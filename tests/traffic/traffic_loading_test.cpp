// The traffic load: the street list's header and kinds, the kind draw with
// its limits, the wheels from a model's dummies, the active share, damaged
// lists and kinds, the shared dirt of the bodies, and the unload that gives
// everything back.
#include <gtest/gtest.h>

#include <string>

#include "gfx/textures.h"
#include "platform/random.h"
#include "render/std_textures.h"
#include "tests/support/log_capture.h"
#include "tests/traffic/traffic_fixture.h"
#include "world/model_table.h"

namespace bm::test {
namespace {

// A maxCount of 0 sets no limit on the cars of the kind. The other fields keep their defaults, and
// a test fills in those it needs.
StreetListKind Kind(const std::string& name, int32_t maxCount = 0) {
    StreetListKind k;
    k.name = name;
    k.maxCount = maxCount;
    return k;
}

TEST_F(TrafficTest, StreetListHeader) {
    struct Case {
        int32_t raceMode;
        int32_t capacity;
        float view, second, nearRange;
        std::optional<int32_t> spawn;
        int32_t wantCapacity;
        float wantSecond, wantNear;
        int32_t wantSpawn;
    };
    // The cases run in order on one record, and the spawn share depends on it: 50 at first, 80
    // from the second list, still 80 when the third gives none, then 130 cut to 100, which the
    // remaining lists keep. Ranges are written in metres and kept in units, so 150 becomes 1500
    // and the missing ranges become 3000 and 1875. A capacity of 300 is cut to 250 in modes 1 and
    // 2 but not in mode 3.
    const Case cases[] = {
        {3, 12, 150, 0, 0, std::nullopt, 12, 3000, 1875, 50},  // 2 x and 1.25 x the view range
        {3, 12, 150, 400, 90, 80, 12, 4000, 900, 80},
        {3, 12, 150, 0, 0, std::nullopt, 12, 3000, 1875, 80},  // no field 7: the last list's value
        {3, 12, 150, 0, 0, 130, 12, 3000, 1875, 100},          // capped at 100
        {1, 300, 150, 0, 0, std::nullopt, 250, 3000, 1875, 100},
        {2, 300, 150, 0, 0, std::nullopt, 250, 3000, 1875, 100},
        {3, 300, 150, 0, 0, std::nullopt, 300, 3000, 1875, 100},
    };
    for (const Case& c : cases) {
        StreetListValues v;
        v.capacity = c.capacity;
        v.viewRange = c.view;
        v.secondRange = c.second;
        v.nearRange = c.nearRange;
        v.spawnPercent = c.spawn;
        // One kind is written so that the list is valid, and the reader's return value is the
        // number of kinds, here 1.
        v.kinds = {Kind("car")};
        WriteStreetList(v);
        // The mode has to be set before the list is read, as the capacity limit is applied during
        // the reading.
        race_.RaceMode = c.raceMode;
        EXPECT_EQ(ReadStreetList(record_, race_), 1);
        EXPECT_EQ(record_.TrafficCapacity, c.wantCapacity) << c.capacity << " in mode " << c.raceMode;
        EXPECT_FLOAT_EQ(record_.TrafficViewRange, c.view * 10.0f);
        EXPECT_FLOAT_EQ(record_.TrafficSecondRange, c.wantSecond);
        EXPECT_FLOAT_EQ(record_.TrafficNearRange, c.wantNear);
        EXPECT_EQ(record_.TrafficSpawnPercent, c.wantSpawn);
    }
}

// The three kinds cover all optional fields, a horn alone, and none at all. A missing sound reads
// as an empty name, and a missing siren setting as -1, which keeps it apart from a setting of 0.
TEST_F(TrafficTest, StreetListKindsAndTheirOptionalFields) {
    StreetListValues v;
    StreetListKind police = Kind("police", 2);
    police.speedFactor = 1.2f;
    police.value2 = 0.5f;
    police.value3 = 300;  // kept in 8 bits
    police.classA = 7;
    police.classB = 9;
    police.horn = "horn1";
    police.siren = "siren1";
    police.sirenSetting = 3;
    StreetListKind bus = Kind("bus");
    bus.horn = "horn2";
    v.kinds = {police, bus, Kind("car")};
    WriteStreetList(v);
    // The entries are kept in the order of the list. The assertion stops the test before it looks
    // into entries that were not read.
    ASSERT_EQ(ReadStreetList(record_, race_), 3);
    const StreetListEntry& p = record_.Entries[0];
    EXPECT_STREQ(p.kindName, "police");
    EXPECT_FLOAT_EQ(p.speedFactor, 1.2f);
    // The value is stored one higher than it is written: 0.5 in the list becomes 1.5 in the entry.
    EXPECT_FLOAT_EQ(p.value2, 1.5f);
    // Only the low 8 bits survive, so 300 is read back as 44.
    EXPECT_EQ(p.value3, 300 & 0xFF);
    EXPECT_EQ(p.maxCount, 2);
    EXPECT_EQ(p.classA, 7);
    EXPECT_EQ(p.classB, 9);
    EXPECT_STREQ(p.hornSound, "horn1");
    EXPECT_STREQ(p.sirenSound, "siren1");
    EXPECT_EQ(p.sirenSetting, 3);
    EXPECT_STREQ(record_.Entries[1].hornSound, "horn2");
    EXPECT_EQ(record_.Entries[1].sirenSetting, -1);
    EXPECT_STREQ(record_.Entries[2].hornSound, "");
    EXPECT_EQ(record_.Entries[2].sirenSetting, -1);
}

TEST_F(TrafficTest, DrawsKeepTheKindsEvenAndStopAtTheirLimits) {
    WriteKind("small");
    TrafficKindLook saloon;
    saloon.shape = SaloonShape();
    // The axles are set to those of the saloon's own shape, so that the wheel dummies fit the
    // body.
    saloon.axles = {saloon.shape.axleFront, saloon.shape.axleRear};
    WriteKind("saloon", saloon);
    StreetListValues v;
    v.kinds = {Kind("small"), Kind("saloon")};
    WriteStreetList(v);
    // The draw is random, so the balance is checked over three loads. Ten cars of two kinds may
    // differ by at most one, and as the two counts add up to ten, that means five of each. The
    // record is reused, so it is freed before the next load.
    for (int race = 0; race < 3; ++race) {
        LoadTraffic(record_, race_);
        ASSERT_EQ(record_.LoadedTrafficCount, 10);
        EXPECT_LE(std::abs(CarsOfKind("small") - CarsOfKind("saloon")), 1);
        FreeTraffic(record_);
    }
    // With a single kind limited to 3 the draw has nothing left after three cars. The capacity
    // stays at the 10 of the list while the loaded count stops at 3. The three cars also bring
    // three type records, although they are all of one kind.
    StreetListValues limited;
    limited.kinds = {Kind("small", 3)};
    WriteStreetList(limited);
    LoadTraffic(record_, race_);
    EXPECT_EQ(record_.TrafficCapacity, 10);
    EXPECT_EQ(record_.LoadedTrafficCount, 3);
    EXPECT_EQ(record_.TrafficTypeCount, 3);
}

TEST_F(TrafficTest, TheActiveShareOfTheLoadedCars) {
    WriteKind("small");
    struct Case {
        int32_t density;
        int32_t active;
    };
    // The share is a percentage of the loaded cars with the fraction dropped: 50 % of 25 is 12.5
    // and gives 12. A density of 150 is held at all 25. Even at 0 every car is loaded, and only
    // the active count changes.
    for (const Case c : {Case{50, 12}, Case{100, 25}, Case{0, 0}, Case{150, 25}}) {
        StreetListValues v;
        v.capacity = 25;
        v.kinds = {Kind("small")};
        WriteStreetList(v);
        // The density is set before the load because the active count is worked out there.
        race_.TrafficDensity = c.density;
        LoadTraffic(record_, race_);
        EXPECT_EQ(record_.LoadedTrafficCount, 25);
        EXPECT_EQ(record_.ActiveTrafficCount, c.active) << c.density;
        FreeTraffic(record_);
    }
}

TEST_F(TrafficTest, WheelsFromTheModelsDummies) {
    struct Case {
        std::vector<float> axles;
        std::optional<float> hitchZ;
        int32_t wheels;
        float hitchZWant;  // metres
    };
    // An expected hitch of 0 does not mean a hitch at 0. It selects the check against the rear of
    // the model further down. In the first case the dummy at -24 units gives -2.4 m.
    const Case cases[] = {
        {{12.5f, -12.5f}, -24.0f, 4, -2.4f},
        // Five pairs: the first four give eight wheels, the hitch after
        // them is not seen (the rear of the model gives the hitch).
        {{20.0f, 10.0f, 0.0f, -10.0f, -20.0f}, -30.0f, 8, 0.0f},
    };
    for (const Case& c : cases) {
        TrafficKindLook look;
        look.axles = c.axles;
        look.hitchZ = c.hitchZ;
        WriteKind("small", look);
        StreetListValues v;
        v.capacity = 1;
        v.kinds = {Kind("small")};
        WriteStreetList(v);
        LoadTraffic(record_, race_);
        // The type and car at index 0 are read below, so the test stops here if nothing was
        // loaded.
        ASSERT_EQ(record_.LoadedTrafficCount, 1);
        const TrafficVehicleType& t = record_.Types[0];
        EXPECT_EQ(t.WheelCount, c.wheels);
        EXPECT_EQ(record_.Cars[0].Body.wheelCount, c.wheels);
        // Wheels lie in pairs, left at the even index and right at the odd one after it, with
        // mirrored x. The step of 2 visits each pair once.
        for (int32_t w = 0; w < c.wheels; w += 2) {
            EXPECT_LT(t.WheelPositions[w][0], 0.0f) << "left first";
            EXPECT_FLOAT_EQ(t.WheelPositions[w][0], -t.WheelPositions[w + 1][0]);
        }
        EXPECT_FLOAT_EQ(t.FrontAxleZ, c.axles.front());
        // With eight wheels the rear axle is the fourth pair, at -10, and not the fifth at -20,
        // which was left out. With four wheels it is simply the last axle.
        EXPECT_FLOAT_EQ(t.RearAxleZ, c.wheels == 8 ? c.axles[3] : c.axles.back());
        // The radius comes out at 98 % of the tyre's, with a tolerance of 0.1 units.
        EXPECT_NEAR(t.WheelRadius, look.shape.tyreRadius * 0.98f, 0.1f);
        if (c.hitchZWant != 0.0f) {
            EXPECT_FLOAT_EQ(t.HitchPosition[2], c.hitchZWant);
        } else {
            // The rear bound is turned from units into metres and the hitch is put 0.05 m behind
            // it; a bound of -30 would give -3.05 m. The model is looked up here, so this has to
            // come before the traffic is freed.
            EXPECT_NEAR(t.HitchPosition[2], ModelAt(t.MainModel)->bounds[2] * 0.1f - 0.05f, 1e-5f);
        }
        FreeTraffic(record_);
    }
}

// Every traffic body takes the traffic's shared dirt and scratches
// ("Traffic\Dirt.tga", "Traffic\Scratch.tga"), never a pair in its own
// folder; its detail and wheel models take none.
TEST_F(TrafficTest, TheBodiesTakeTheSharedDirtAndScratches) {
    WriteFiles(TrafficDirtFiles());
    WriteKind("small");
    // This pair in the kind's own folder is a decoy. If the loader looked there first, the pointer
    // comparisons below would fail.
    WriteTexture("Traffic/small/Textures", "Dirt");
    WriteTexture("Traffic/small/Textures", "Scratch");
    StreetListValues v;
    v.capacity = 2;
    v.kinds = {Kind("small")};
    WriteStreetList(v);
    // The shared textures must be in place before the traffic is loaded, since the bodies take
    // them from here during the load.
    StdTextures.TrafficDirtTexture = LoadTexture("Traffic", "Dirt.tga", nullptr, true);
    StdTextures.TrafficScratchTexture = LoadTexture("Traffic", "Scratch.tga", nullptr, true);
    ASSERT_NE(StdTextures.TrafficDirtTexture, nullptr);
    ASSERT_NE(StdTextures.TrafficScratchTexture, nullptr);
    LoadTraffic(record_, race_);
    ASSERT_GE(record_.TrafficTypeCount, 1);
    const TrafficVehicleType& t = record_.Types[0];
    const Model* body = ModelAt(t.MainModel);
    ASSERT_NE(body, nullptr);
    // Comparing pointers, not contents, proves that the body uses the shared texture itself and
    // not a second load of a similar file.
    EXPECT_EQ(body->dirtTexture, StdTextures.TrafficDirtTexture);
    EXPECT_EQ(body->scratchTexture, StdTextures.TrafficScratchTexture);
    EXPECT_NE(body->dirtBuffer, nullptr);
    EXPECT_TRUE(body->vehicle);
    for (const int32_t other : {t.ModelMedium, t.ModelLow, t.FrontWheelModel}) {
        ASSERT_NE(ModelAt(other), nullptr);
        EXPECT_EQ(ModelAt(other)->dirtTexture, nullptr);
    }
    FreeTraffic(record_);
    // The one use left is the test's own load from above. The count has to be read before that use
    // is released too.
    EXPECT_EQ(StdTextures.TrafficScratchTexture->UseCount(), 1) << "the unload gives its use back";
    ReleaseLoadedTexture(StdTextures.TrafficDirtTexture);
    ReleaseLoadedTexture(StdTextures.TrafficScratchTexture);
    // The globals outlive the test, so they are cleared after the release and do not hand a
    // released texture to whatever runs next.
    StdTextures.TrafficDirtTexture = nullptr;
    StdTextures.TrafficScratchTexture = nullptr;
}

TEST_F(TrafficTest, DamagedListsAndKindsLoadNoTrafficAndNameTheFile) {
    // A sound kind is on disk throughout, so where no car is loaded the cause lies in the list or
    // in the kind it names.
    WriteKind("small");
    struct Case {
        const char* what;
        std::string list;  // the street list's text; empty: no file
        const char* named;
        int32_t loaded;
    };
    // Each row gives the file that the log must name. For a kind that is not there it is the
    // kind's own file, not the list. The last row is damaged but usable: the one kind that was
    // read fills all 10 places, and the list is still reported.
    const Case cases[] = {
        {"no list", "", "Traffic\\Streets\\Test.slt", 0},
        {"no header", "; nothing\r\n", "Traffic\\Streets\\Test.slt", 0},
        {"short header", "10, 150, 1\r\nsmall, 1, 0, 0, 0, 0, 0\r\n", "Traffic\\Streets\\Test.slt", 0},
        {"no kinds", "10, 150, 0, 0, 0, 0\r\n", "Traffic\\Streets\\Test.slt", 0},
        {"short kind", "10, 150, 1, 0, 0, 0\r\nsmall, 1, 0\r\n", "Traffic\\Streets\\Test.slt", 0},
        {"missing type", "10, 150, 1, 0, 0, 0\r\nnone, 1, 0, 0, 0, 0, 0\r\n", "Traffic\\none\\_none.trf", 0},
        // Three kinds announced, one line: the list ends at the line read.
        {"fewer lines", "10, 150, 3, 0, 0, 0\r\nsmall, 1, 0, 0, 0, 0, 0\r\n", "Traffic\\Streets\\Test.slt",
         10},
    };
    for (const Case& c : cases) {
        if (c.list.empty()) {
            // The result of the removal is ignored, because the file need not exist when the first
            // case runs.
            std::remove((dir / "Traffic/Streets/Test.slt").c_str());
        } else {
            WriteText("Traffic/Streets/Test.slt", c.list);
        }
        // A damaged list sets the density to 0, so it is put back to 100 for each case. Otherwise
        // the check for 0 below could pass on the value left by the case before.
        race_.TrafficDensity = 100;
        // A new capture for each case keeps the messages of earlier loads out of the search.
        LogCapture log;
        LoadTraffic(record_, race_);
        EXPECT_EQ(record_.LoadedTrafficCount, c.loaded) << c.what;
        EXPECT_NE(log.Text().find(c.named), std::string::npos) << c.what << ": " << log.Text();
        // A list that cannot be read or names no kind takes the race's
        // traffic share away; a list without a header or a kind that does
        // not load leaves it.
        const std::string what = c.what;
        // The check for 0 thus covers the missing list, the short header, the list without kinds
        // and the short kind.
        if (c.loaded == 0 && what != "missing type" && what != "no header") {
            EXPECT_EQ(race_.TrafficDensity, 0) << c.what;
        }
        // This also runs after loads that made no car, so freeing must cope with a record that
        // holds no traffic.
        FreeTraffic(record_);
    }
}

TEST_F(TrafficTest, AFailedKindMakesNoCarAndIsCounted) {
    WriteKind("small");
    struct Case {
        const char* kind;
        TrafficKindLook look;
    };
    TrafficKindLook noModel;
    noModel.mainModel = false;
    TrafficKindLook noCollision;
    noCollision.collision = false;
    TrafficKindLook noWheel;
    noWheel.wheelModel = false;
    // Each of the three kinds lacks exactly one thing: the main model, the collision or the wheel
    // model. Each is enough to make the kind fail.
    for (const Case& c : {Case{"nomodel", noModel}, Case{"nocolli", noCollision}, Case{"nowheel", noWheel}}) {
        WriteKind(c.kind, c.look);
        StreetListValues v;
        v.capacity = 6;
        v.kinds = {Kind("small"), Kind(c.kind)};
        WriteStreetList(v);
        const int32_t modelsBefore = Models.UsedSlots;
        (void)modelsBefore;
        LoadTraffic(record_, race_);
        EXPECT_EQ(record_.LoadedTrafficCount, CarsOfKind("small")) << c.kind;
        EXPECT_EQ(CarsOfKind(c.kind), 0) << c.kind;
        // Every one of the six places ends up either as a car or as a counted failure. A failed
        // draw uses up its place and is not replaced by a car of the other kind.
        EXPECT_EQ(record_.LoadedTrafficCount + record_.FailedKindCount, 6) << c.kind;
        // Without at least one failure the faulty kind would never have been drawn, and the other
        // checks would prove nothing.
        EXPECT_GT(record_.FailedKindCount, 0) << c.kind;
        // The failed kinds left no model behind: every loaded model belongs
        // to a type record.
        int32_t models = 0;
        // The whole model table is counted, so the sum below is right only if the previous round
        // gave back all its models.
        for (int32_t slot = 0; slot < kModelSlotCount; ++slot)
            models += ModelAt(slot) != nullptr ? 1 : 0;
        // Each type record stands for five models. A model left over from a failed kind would make
        // the count larger than that.
        EXPECT_EQ(models, record_.TrafficTypeCount * 5) << c.kind;
        FreeTraffic(record_);
    }
}

TEST_F(TrafficTest, LorriesOfARandomColourAndTheUnloadGivesEverythingBack) {
    // Only the four coloured kinds exist on disk. The list names lkw_FARBE, for which no files are
    // written, so each car can load only if the name is turned into one of these four.
    for (const char* colour : {"lkw_gruen", "lkw_rot", "lkw_blau", "lkw_gelb"})
        WriteKind(colour);
    StreetListValues v;
    v.capacity = 12;
    v.kinds = {Kind("lkw_FARBE")};
    WriteStreetList(v);
    // The state of the simple generator is noted right before the load, as any draw from it in
    // between would change the value.
    const uint32_t before = SimpleRandomState().load();
    LoadTraffic(record_, race_);
    EXPECT_EQ(SimpleRandomState().load(), before) << "the loading draws from its own generator";
    EXPECT_EQ(record_.LoadedTrafficCount, 12);
    int32_t colours = 0;
    for (const char* colour : {"lkw_gruen", "lkw_rot", "lkw_blau", "lkw_gelb"})
        colours += CarsOfKind(colour) > 0 ? 1 : 0;
    // The colour is drawn anew and not once for the whole kind, so 12 cars must show at least two.
    // All four are not demanded, since a random draw may miss some.
    EXPECT_GE(colours, 2);
    EXPECT_EQ(world_.bodyCount, 12 + 1) << "the cars and the ground";
    FreeTraffic(record_);
    // The load adds one body per car to the one already in the world. Freeing has to take away
    // exactly those 12 and leave the ground.
    EXPECT_EQ(world_.bodyCount, 1) << "the ground";
    EXPECT_EQ(record_.TrafficCapacity, 0);
    EXPECT_EQ(record_.ActiveTrafficCount, 0);
    EXPECT_EQ(record_.TrafficTypeCount, 0);
    // The entire table is searched, so wheels and the coarser models count as well as the bodies.
    for (int32_t slot = 0; slot < kModelSlotCount; ++slot)
        EXPECT_EQ(ModelAt(slot), nullptr) << slot;
}

}  // namespace
}  // namespace bm::test
