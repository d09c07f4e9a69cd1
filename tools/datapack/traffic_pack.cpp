// The pack's traffic kinds, built on the lofted shapes of the pack's cars:
//
// | kind       | shape                     | mass    | engine                       | top speed |
// |------------|---------------------------|---------|------------------------------|-----------|
// | compact    | the hatchback             | 950 kg  | 80-130 Nm, five gears        | 150 km/h  |
// | saloon     | the saloon                | 1350 kg | 140-220 Nm, five gears       | 180 km/h  |
// | van        | the van                   | 1900 kg | 180-260 Nm, five gears       | 130 km/h  |
// | lkw_<col>  | the van, 1.3 x wide,      | 7500 kg | 400-700 Nm, six gears        | 90 km/h   |
// |            | 1.5 x high, 1.7 x long    |         | tows the box trailer "Box"   |           |
//
// The lorry comes in green, red, blue and yellow ("lkw_gruen", "lkw_rot",
// "lkw_blau", "lkw_gelb"); the street list names it "lkw_FARBE", which
// draws a colour for every lorry. The gears are the engine's turns per
// wheel turn (final drive included): first gear takes a car from rest to
// about 50 km/h, the top gear reaches the top speed near 6000 rpm.
#include "tools/datapack/traffic_pack.h"

#include <string>

#include "tests/support/traffic_writers.h"

namespace bm::datapack {
namespace {

struct PackKind {
    std::string name;
    test::TrafficKindLook look;
};

test::TrafficKindLook KindLook(const test::CarShape& shape, uint32_t paint, float mass,
                               std::vector<float> torque, std::vector<float> gears, float topSpeedKmh,
                               const char* engine, float soundRpm) {
    test::TrafficKindLook look;
    look.shape = shape;
    look.paint = paint;
    look.axles = {shape.axleFront, shape.axleRear};
    test::TrafficTypeValues v = test::TrafficValuesOf(shape);
    v.mass = mass;
    v.torque = std::move(torque);
    v.gears = std::move(gears);
    v.topSpeedKmh = topSpeedKmh;
    v.engineSound = engine;
    v.soundRpm = soundRpm;
    look.values = v;
    return look;
}

std::vector<PackKind> PackKinds() {
    std::vector<PackKind> kinds;
    kinds.push_back(
        {"compact",
         KindLook(test::HatchbackShape(), 0x2A7A40, 950.0f, {80, 100, 115, 125, 130, 128, 120, 100, 0},
                  {-13.0f, 0.0f, 13.0f, 8.5f, 6.0f, 4.5f, 3.6f}, 150.0f, "tr_compact", 3000.0f)});
    kinds.push_back(
        {"saloon",
         KindLook(test::SaloonShape(), 0x8E949C, 1350.0f, {140, 175, 200, 215, 220, 215, 200, 175, 0},
                  {-12.0f, 0.0f, 12.0f, 7.8f, 5.4f, 4.1f, 3.3f}, 180.0f, "tr_saloon", 2800.0f)});
    kinds.push_back(
        {"van", KindLook(test::VanShape(), 0xE8E8E4, 1900.0f, {180, 220, 250, 260, 255, 240, 210, 0},
                         {-15.0f, 0.0f, 15.0f, 9.5f, 6.3f, 4.6f, 3.9f}, 130.0f, "tr_van", 2500.0f)});
    const test::CarShape lorry = test::ScaledCarShape(test::VanShape(), 1.3f, 1.5f, 1.7f);
    const std::pair<const char*, uint32_t> colours[] = {
        {"lkw_gruen", 0x2A7A40}, {"lkw_rot", 0xB42828}, {"lkw_blau", 0x1E5FB4}, {"lkw_gelb", 0xE0B020}};
    for (const auto& [name, paint] : colours) {
        test::TrafficKindLook look =
            KindLook(lorry, paint, 7500.0f, {400, 550, 650, 700, 690, 640, 0},
                     {-30.0f, 0.0f, 30.0f, 19.0f, 12.5f, 8.5f, 6.3f, 5.0f}, 90.0f, "tr_lorry", 1800.0f);
        // Always the box trailer, coupled a little behind the rear bumper.
        look.values.trailers = "0 none 1 Box";
        look.hitchZ = lorry.rear - 1.5f;
        kinds.push_back({name, look});
    }
    return kinds;
}

// "Town": the kinds mixed evenly, at most eight lorries; every kind honks.
test::StreetListValues TownStreetList(int32_t capacity) {
    test::StreetListValues v;
    v.capacity = capacity;
    v.viewRange = 180.0f;
    v.nearRange = 120.0f;
    v.spawnPercent = 60;
    for (const char* name : {"compact", "saloon", "van", "lkw_FARBE"}) {
        test::StreetListKind k;
        k.name = name;
        k.horn = "tr_horn";
        const bool lorry = std::string(name) == "lkw_FARBE";
        k.maxCount = lorry ? 8 : 0;
        k.speedFactor = lorry ? 0.8f : 0.9f;
        // The road classes the kind may drive on: the streets' (1) and the
        // ring's (2).
        k.classA = lorry ? 2 : 1;
        k.classB = lorry ? 1 : 2;
        v.kinds.push_back(k);
    }
    return v;
}

}  // namespace

void AddTraffic(std::vector<PackFile>& files) {
    const auto add = [&](test::TrafficFile file) {
        files.push_back({std::move(file.path), std::move(file.bytes)});
    };
    for (const PackKind& kind : PackKinds())
        for (test::TrafficFile& file : test::TrafficKindFiles(kind.name, kind.look))
            add(std::move(file));
    add(test::TrafficEngineSample("tr_compact", 3000.0, 0.06));
    add(test::TrafficEngineSample("tr_saloon", 2800.0, 0.04));
    add(test::TrafficEngineSample("tr_van", 2500.0, 0.1));
    add(test::TrafficEngineSample("tr_lorry", 1800.0, 0.2));
    add({"Traffic/TRmotoren/tr_horn.wav", test::TwoToneHornSound()});
    for (test::TrafficFile& file : test::TrafficDirtFiles())
        add(std::move(file));
    files.push_back(TownStreetListFile(kTownTrafficCars));
}

PackFile TownStreetListFile(int32_t capacity) {
    test::TrafficFile file = test::StreetListFile("Town", TownStreetList(capacity));
    return {std::move(file.path), std::move(file.bytes)};
}

}  // namespace bm::datapack
