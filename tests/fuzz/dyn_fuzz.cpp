// Dynamic-object files (.dyn) against a fixed small world (three object
// definitions, one with a sphere, a grid of 4 x 4 cells): the reader adds
// its objects, one of them moves across the grid, and the table is cleared
// after each input.

#include <cstring>
#include <memory>

#include "physics/collision_shape.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/object_writers.h"
#include "world/dynamic_objects.h"
#include "world/model_table.h"
#include "world/scenario.h"

namespace bm::fuzz {
namespace {

void MakeWorld() {
    static const bool made = [] {
        Scenario.GX = 4;
        Scenario.GZ = 4;
        Scenario.Quads.resize(16);
        Scenario.ObjectDefs.resize(3);
        const char* names[3] = {"Kiste", "Baum", "Leer"};
        for (int i = 0; i < 3; ++i) {
            std::strcpy(Scenario.ObjectDefs[static_cast<size_t>(i)].name, names[i]);
            Scenario.ObjectDefs[static_cast<size_t>(i)].modelNumber = static_cast<int16_t>(i == 0 ? 5 : -1);
        }
        auto sphere = std::make_unique<SphereShape>();
        sphere->radius = 2.0f;
        Models.ModelCollisionShapes[5] = sphere.release();
        return true;
    }();
    (void)made;
}

}  // namespace

void FuzzOne(std::span<const uint8_t> data) {
    MakeWorld();
    ClearDynamicObjects();
    MemorySource source(data);
    if (ReadDynamicObjects(source) && Scenario.DynamicObjectCount > 0) {
        const float far[3] = {5000.0f, 0.0f, -5000.0f};
        SetDynamicObjectPosition(0, far);
        UpdateDynamicObjectBounds(Scenario.DynamicObjects[0]);
    }
    ClearDynamicObjects();
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::DynData dyn;
    dyn.typeNames = {"Kiste", "Fehlt", "baum"};
    dyn.records = {{0, {10, 0, 20}, {0, 0, 0, 1}, 2.0f},
                   {1, {30, 0, 20}, {0, 0, 0, 1}, 1.0f},
                   {2, {-1500, 0, 1500}, {0, 0.5f, 0, 0.8f}, 1.0f}};
    std::vector<std::vector<uint8_t>> seeds = {test::WriteDyn(dyn)};
    dyn.namedPool = std::string("Tor\0", 4);
    dyn.namedCount = 1;
    seeds.push_back(test::WriteDyn(dyn));
    return seeds;
}

}  // namespace bm::fuzz
