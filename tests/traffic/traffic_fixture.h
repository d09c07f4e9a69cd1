#pragma once
// The traffic on the recording backend: a temporary game folder with the
// traffic's files written by tests/support/traffic_writers.h, a physics
// world for the cars' bodies, a race block of the scenario "Test" and a
// traffic record that the test frees; every texture and device resource the
// load made is given back (ModelTest).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "race/race_info.h"
#include "tests/support/physics_scenes.h"
#include "tests/support/traffic_writers.h"
#include "tests/support/trailer_writers.h"
#include "tests/world/model_fixture.h"
#include "traffic/traffic_loading.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm::test {

class TrafficTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        RacePhysics.RacePhysicsWorld = &world_;
        // The ground: the level's collision group, which far traffic cars
        // collide with.
        scene_.AddGround()->collisionGroup = 4;
        std::snprintf(race_.ScenarioName, sizeof race_.ScenarioName, "Test");
        race_.TrafficDensity = 100;
        race_.RaceMode = 3;
    }
    void TearDown() override {
        FreeTraffic(record_);
        FreeAllTrailers(Cars());
        RacePhysics.RacePhysicsWorld = nullptr;
        ModelTest::TearDown();
    }
    void WriteFiles(const std::vector<TrafficFile>& files) const {
        for (const TrafficFile& file : files)
            dir.Write(file.path, file.bytes);
    }
    // A kind's folder; the default kind is a small hatchback.
    void WriteKind(const std::string& kind, const TrafficKindLook& look = {}) const {
        WriteFiles(TrafficKindFiles(kind, look));
    }
    void WriteStreetList(const StreetListValues& values) const {
        WriteFiles({StreetListFile("Test", values)});
    }
    void WriteText(const std::string& path, const std::string& text) const { dir.Write(path, text); }
    // n cars of the small kind loaded, towing a trailer of the name (null:
    // none) with its pairs of wheels.
    void LoadSmallCars(int32_t n, const char* trailer = nullptr, int32_t trailerAxles = 1) {
        TrafficKindLook look;
        if (trailer != nullptr) {
            look.values.trailers = std::string("0 none 1 ") + trailer;
            look.hitchZ = -24.0f;
            TrailerLook trailerLook;
            trailerLook.axles = trailerAxles;
            for (const CarFile& file : TrailerFolderFiles(trailer, trailerLook))
                dir.Write(file.path, file.bytes);
        }
        WriteKind("small", look);
        StreetListValues v;
        v.capacity = n;
        StreetListKind kind;
        kind.name = "small";
        v.kinds = {kind};
        WriteStreetList(v);
        LoadTraffic(record_, race_);
        ASSERT_EQ(record_.LoadedTrafficCount, n);
    }
    // The count of loaded cars of each type name.
    int32_t CarsOfKind(const char* name) {
        int32_t n = 0;
        for (int32_t i = 0; i < record_.LoadedTrafficCount; ++i)
            if (const TrafficVehicleType* t = record_.Cars[i].Type();
                t != nullptr && EqualsName(t->TypeName, name))
                ++n;
        return n;
    }
    static bool EqualsName(const char* a, const char* b) { return std::string(a) == std::string(b); }

    PhysicsScene scene_;
    PhysicsWorld& world_ = scene_.world;
    RaceInfoBlock race_;
    TrafficRecord record_;
};

}  // namespace bm::test
