// Loading the pack's car sixteen times (a full field of a race) on the
// recording backend:
//  - BM_CarLoad16: Car::Load of slots 0 ... 15 (the car tables, the body,
//    shadow, collision, dirt, rim and driver files, the rigs, the dummies,
//    the handling set-up), then the cars' assets freed;
//  - BM_CarFilesLoad16, the floor: the same six models through LoadModel
//    with the same texture folders and tyre shapes, and the collision file
//    through ReadCollisionFile, sixteen times, then freed the same way.
// The difference is the car's own work: its table rows, the shadow and
// dirt textures, its set-up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/recording_folder.h"
#include "physics/collision_file.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "tests/support/car_writers.h"
#include "vehicles/car.h"
#include "world/model_loader.h"
#include "world/model_table.h"

namespace bm {
namespace {

constexpr int32_t kCars = 16;

struct Fixture {
    bench::RecordingFolder folder;
    TextDatabase database;
    RaceInfoBlock race;

    Fixture() {
        for (const test::CarFile& file : test::CarFolderFiles("Kestrel"))
            folder.dir.Write(file.path, file.bytes);
        test::DsWriter ds;
        test::AddCarTableRows(ds, test::CarTableValues{});
        if (!database.Read(ds.Build())) std::abort();
        race.CarCount = kCars;
        race.PlayerCar = 0;
    }
};

// The car's folder and the device made current at each benchmark's start
// (repetitions may interleave with the other benchmarks of the executable).
Fixture& Shared() {
    static Fixture fixture;
    fixture.folder.Use();
    return fixture;
}

void BM_CarLoad16(benchmark::State& state) {
    Fixture& f = Shared();
    auto cars = std::make_unique<Car[]>(kCars);
    CarLoadContext context;
    context.Database = &f.database;
    context.Race = &f.race;
    for (auto _ : state) {
        for (int32_t i = 0; i < kCars; ++i) {
            CarSetup setup;
            setup.CarId = 1;
            Car& car = cars[static_cast<size_t>(i)];
            if (!car.Load(i, setup, context) || car.ModelIndex < 0 || car.RimModel[3] < 0 ||
                car.DriverModel < 0 || car.CollisionShape == nullptr)
                state.SkipWithError("the car's files did not load");
        }
        for (int32_t i = 0; i < kCars; ++i)
            cars[static_cast<size_t>(i)].FreeAssets();
    }
    state.SetLabel("Car::Load of 16 cars and their free");
}
BENCHMARK(BM_CarLoad16)->Unit(benchmark::kMillisecond);

void BM_CarFilesLoad16(benchmark::State& state) {
    Shared();
    const test::CarTableValues v;
    // The tyre shape blocks the car passes for its rims (tyre radius well
    // above the rim radius, so no correction applies).
    const float outer = v.tyreRadius + (v.tyreRadius - v.rimRadius) * 0.05f;
    const WheelSize wheel{v.tyreWidth, v.rimRadius, outer};
    const std::string textures = "Autos\\Kestrel\\Textures";
    const std::string driverTextures = "Autos\\Kestrel\\Driver\\Textures";
    int32_t slots[kCars][6];
    for (auto _ : state) {
        for (auto& car : slots) {
            car[0] = LoadModel("Autos\\Kestrel\\Kestrel.mox", textures.c_str(), true, nullptr, nullptr);
            int k = 1;
            for (const char* rim : {"hl", "hr", "vl", "vr"}) {
                const std::string path = std::string("Autos\\Kestrel\\Kestrel_r_") + rim + ".mox";
                car[k++] = LoadModel(path.c_str(), textures.c_str(), true, nullptr, &wheel);
            }
            car[5] = LoadModel("Autos\\Kestrel\\Driver\\Kestrel_dr00_1.mox", driverTextures.c_str(), true,
                               nullptr, nullptr);
            std::unique_ptr<CollisionShape> shapes = ReadCollisionFile("Autos\\Kestrel\\Kestrel_colli.cpo");
            if (car[0] < 0 || shapes == nullptr) state.SkipWithError("no files");
            benchmark::DoNotOptimize(shapes.get());
        }
        for (auto& car : slots) {
            for (const int32_t slot : car)
                FreeModel(slot, false);
        }
    }
    state.SetLabel("LoadModel of the same 6 models and ReadCollisionFile, 16 times, and their free");
}
BENCHMARK(BM_CarFilesLoad16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm
