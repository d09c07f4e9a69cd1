// The world's part of a full race load and unload with the data pack's
// scenario: load, unload, unload again with every device resource and
// loaded texture given back; a failure at each required step and at every
// device creation, each unloaded cleanly; and the load on a loader thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "gfx/cube_maps.h"
#include "gfx/texture_loader.h"
#include "platform/byte_source.h"
#include "platform/clock.h"
#include "race/frame_time.h"
#include "race/race_loader.h"
#include "race/replay_state.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/shared_data_pack.h"
#include "tests/world/objects_fixture.h"
#include "tools/datapack/data_pack.h"
#include "tools/datapack/demo_layout.h"
#include "tools/datapack/pack_objects.h"
#include "world/dynamic_objects.h"
#include "world/named_objects.h"
#include "world/path_objects.h"
#include "world/tree_files.h"

namespace bm::test {
namespace {

class FullLoadTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(test::CopyDataPack(dir.path()));
        FreeObjValues();  // the pack's object values script
        Scenario.CollisionReader = nullptr;
        SetSoundEnableSetting(true);
        audio_ = std::make_shared<FakeAudioDevice>();
        ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(audio_)));
        std::strcpy(RaceInfo.ScenarioName, "Demo");
        RaceInfo.ScenarioVariant = 1;
        RaceInfo.Track = 0;
        texturesBefore_ = LoadedTextureCount();
        resourcesBefore_ = device_->registered_count();
    }
    void TearDown() override {
        UnloadRaceWorld();
        SoundSystem::Shutdown();
        ObjectsTest::TearDown();
    }

    // The world's part of a full race load (race control's order): the
    // scenario, the debris set, the scene objects' bounds and the named
    // objects, then what the mission script adds and the race sounds.
    bool LoadRaceWorld() {
        if (!LoadScenario(RaceInfo.ScenarioName, RaceInfo.Track, roads)) {
            UnloadScenario(false, roads);
            return false;
        }
        debris_ = LoadDebrisModel();
        ClearDynamicObjects();
        for (SceneObject& object : Scenario.SceneObjects) {
            if (object.objectDef >= 0 && static_cast<size_t>(object.objectDef) < Scenario.ObjectDefs.size() &&
                Scenario.ObjectDefs[static_cast<size_t>(object.objectDef)].modelNumber >= 0)
                UpdateSceneObjectBounds(object);
        }
        for (size_t i = 0; i < Scenario.NamedObjects.size(); ++i)
            ResetNamedObj(static_cast<int32_t>(i));
        if (!AddObjects("Baustelle")) return false;
        LoadPathObjectSounds();
        return true;
    }
    void UnloadRaceWorld() {
        SoundSystem::FreeAllSamples();
        FreeDebrisModel(debris_);
        debris_ = -1;
        UnloadScenario(false, roads);
    }
    // After an unload only the colour masks and the environment cube stay
    // (the next load releases them); with them released everything the load
    // made is given back.
    void ExpectEverythingGivenBack() {
        ReleaseColorMasks();
        ReleaseCrossCubeMap();
        EXPECT_EQ(device_->registered_count(), resourcesBefore_) << "device resources";
        EXPECT_EQ(LoadedTextureCount(), texturesBefore_) << "loaded textures";
        EXPECT_EQ(Models.UsedSlots, 0);
        EXPECT_EQ(TreeModels.usedSlots, 0);
        EXPECT_EQ(TrxTreeModels.usedSlots, 0);
        EXPECT_EQ(DebrisSets.usedSlots, 0);
        EXPECT_TRUE(Scenario.ObjectDefs.empty());
        EXPECT_TRUE(Scenario.DynamicObjects.empty());
        EXPECT_TRUE(Scenario.PathObjects.empty());
        EXPECT_TRUE(Scenario.NamedObjects.empty());
        EXPECT_EQ(Scenario.UnitBox, nullptr);
        EXPECT_STREQ(Scenario.ScenarioName, "nix");
    }

    int32_t debris_ = -1;
    int32_t texturesBefore_ = 0;
    int32_t resourcesBefore_ = 0;
    std::shared_ptr<FakeAudioDevice> audio_;
};

const ObjectDef* FindDef(const char* name) {
    for (const ObjectDef& def : Scenario.ObjectDefs)
        if (std::strcmp(def.name, name) == 0) return &def;
    return nullptr;
}

TEST_F(FullLoadTest, ThePackScenarioLoadsAndUnloadsTwiceClean) {
    ASSERT_TRUE(LoadRaceWorld());
    // The objects: models with their values, the oak as its impostor, the
    // crate never loose.
    const ObjectDef* kiosk = FindDef("Kiosk");
    ASSERT_NE(kiosk, nullptr);
    const int32_t kioskModel = datapack::kKioskObject;  // the definitions' models take the slots in order
    EXPECT_EQ(kiosk->modelNumber, kioskModel);
    EXPECT_EQ(ModelAt(kioskModel)->objValue, 500);
    EXPECT_NE(Models.AltModelTable[kioskModel], nullptr);
    EXPECT_EQ(kiosk->looseClass, -1) << "kind 11 with collision shapes";
    ASSERT_NE(Models.ModelCollisionShapes[kioskModel], nullptr) << "Colli\\Kiosk.cpo";
    // The kiosk's placement stands on the ground with the box of its
    // collision shape.
    const SceneObject* kioskPlacement = nullptr;
    for (const SceneObject& o : Scenario.SceneObjects)
        if (o.objectDef == datapack::kKioskObject) kioskPlacement = &o;
    ASSERT_NE(kioskPlacement, nullptr);
    EXPECT_NEAR(kioskPlacement->bounds[4] - kioskPlacement->position[1] * 0.1f, 2.3f, 1e-4f)
        << "the box of its collision shape, in metres";
    const ObjectDef* oak = FindDef("Eiche");
    ASSERT_NE(oak, nullptr);
    EXPECT_EQ(oak->kind, kObjectKindTreeImpostor);
    EXPECT_GT(TrxTreeModels.slots[oak->modelNumber]->scale, 0.0f);
    EXPECT_EQ(TreeModels.usedSlots, 0) << "the oak's tree slot was freed";
    const ObjectDef* crate = FindDef("zus_Kiste");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->looseClass, -2);
    EXPECT_NE(Scenario.UnitBox, nullptr);
    // Debris, dynamic objects, the named gate, the balloon and its sound.
    ASSERT_GE(debris_, 0);
    EXPECT_EQ(DebrisSets.slots[debris_]->pieceCount, 6);
    EXPECT_EQ(Scenario.DynamicObjectCount, 7);
    const DynamicObject& shelter = Scenario.DynamicObjects[6];
    EXPECT_EQ(shelter.objectDef, datapack::kShelterObject);
    EXPECT_NEAR(shelter.bounds[4] - shelter.position[1] * 0.1f, 2.55f, 1e-4f) << "the roof's top";
    ASSERT_EQ(Scenario.NamedObjects.size(), 1u);
    EXPECT_EQ(Scenario.NamedObjects[0].positionMoveState, kMoveIdle);
    ASSERT_EQ(Scenario.PathObjects.size(), 1u);
    EXPECT_EQ(Scenario.PathObjects[0].model, datapack::kBalloonModelSlot);
    EXPECT_GE(Scenario.PathObjects[0].sample, 0);
    EXPECT_TRUE(Scenario.ScenarioLoaded);

    UnloadRaceWorld();
    ExpectEverythingGivenBack();
    UnloadRaceWorld();
    ExpectEverythingGivenBack();

    // And once more from the start: the same tables.
    ASSERT_TRUE(LoadRaceWorld());
    EXPECT_EQ(FindDef("Kiosk")->modelNumber, kioskModel);
    EXPECT_EQ(Scenario.DynamicObjectCount, 7);
    UnloadRaceWorld();
    ExpectEverythingGivenBack();
}

// The oak is drawn from its impostor's geometry times the scale the loader
// gave it from the tree: it must stand as a tree of a few metres to about
// twenty (game units, ten to the metre) with its foot at its placement.
TEST_F(FullLoadTest, ThePacksOakStandsAsATreeOfSensibleSize) {
    ASSERT_TRUE(LoadRaceWorld());
    const ObjectDef* oak = FindDef("Eiche");
    ASSERT_NE(oak, nullptr);
    ASSERT_EQ(oak->kind, kObjectKindTreeImpostor);
    const TrxTreeModel& model = *TrxTreeModels.slots[oak->modelNumber];

    std::ifstream file(dir / "Scenarios/Demo/V1/Objects/Eiche.trx", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    MemorySource source(bytes);
    TrxFileData trx;
    ASSERT_EQ(ReadTrxFile(source, &trx), TreeFileError::None);
    ASSERT_FALSE(trx.vertices.empty());
    float low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = high[a] = trx.vertices[0].values[a];
        for (const TrxVertex& v : trx.vertices) {
            low[a] = std::min(low[a], v.values[a]);
            high[a] = std::max(high[a], v.values[a]);
        }
    }
    // The leaf cards' centres lie in a crown high on the trunk.
    const float trunkTop = high[1];
    for (const TrxLeafVertex& leaf : trx.leafVertices) {
        EXPECT_GT(leaf.values[kTrxLeafPosition + 1], 0.4f * trunkTop) << "leaves in the crown";
        high[1] = std::max(high[1], leaf.values[kTrxLeafPosition + 1]);
    }

    int placed = 0;
    for (const SceneObject& o : Scenario.SceneObjects) {
        if (o.objectDef < 0 || &Scenario.ObjectDefs[static_cast<size_t>(o.objectDef)] != oak) continue;
        ++placed;
        const float k = model.scale * o.scale;
        EXPECT_GE((high[1] - low[1]) * k, 30.0f) << "height";
        EXPECT_LE((high[1] - low[1]) * k, 250.0f) << "height";
        EXPECT_LE((high[0] - low[0]) * k, 250.0f) << "width";
        EXPECT_LE((high[2] - low[2]) * k, 250.0f) << "depth";
        EXPECT_NEAR(low[1] * k, 0.0f, 1.0f) << "the foot at the placement";
        EXPECT_LE(oak->boundingRadius, 250.0f);
    }
    EXPECT_EQ(placed, static_cast<int>(datapack::DemoLayout::Get().Trees().size()));
}

TEST_F(FullLoadTest, AMissingRequiredFileUnloadsCleanly) {
    for (const char* file : {"Demo.lvl", "Demo.geo", "Demo.qad", "Tracks/Roads.net", "Tracks/Demo_00.trk"}) {
        SCOPED_TRACE(file);
        const std::string path = dir / ("Scenarios/Demo/V1/" + std::string(file));
        const std::string saved = ReadFileText(path);
        std::remove(path.c_str());
        EXPECT_FALSE(LoadRaceWorld());
        ExpectEverythingGivenBack();
        dir.Write("Scenarios/Demo/V1/" + std::string(file), saved);
    }
    ASSERT_TRUE(LoadRaceWorld());
}

TEST_F(FullLoadTest, EveryFailedDeviceCreationUnloadsCleanly) {
    const Call creations[] = {Call::CreateVertexBuffer, Call::CreateIndexBuffer, Call::CreateTexture,
                              Call::CreateCubeTexture};
    size_t counts[std::size(creations)] = {};
    backend_->ClearCalls();
    ASSERT_TRUE(LoadRaceWorld());
    for (size_t k = 0; k < std::size(creations); ++k)
        counts[k] = backend_->Count(creations[k]);
    UnloadRaceWorld();
    ExpectEverythingGivenBack();
    EXPECT_GT(counts[0], 10u);
    EXPECT_GT(counts[2], 10u);
    int failedLoads = 0;
    for (size_t k = 0; k < std::size(creations); ++k) {
        for (size_t n = 0; n < counts[k]; ++n) {
            SCOPED_TRACE(std::string(CallName(creations[k])) + " #" + std::to_string(n));
            backend_->FailNext(creations[k], 1, static_cast<int>(n));
            if (!LoadRaceWorld()) ++failedLoads;
            backend_->FailNext(creations[k], 0);
            UnloadRaceWorld();
            ExpectEverythingGivenBack();
            if (HasFailure()) return;
        }
    }
    // Only the buffers of the pack's 36 terrain chunks are required; the
    // scenario loads with anything else the device could not make missing.
    EXPECT_EQ(failedLoads, 36);
}

// The race load's way: a loader thread runs the load and reports through
// the loader flags, which the main thread polls; the unload runs on the
// main thread.
TEST_F(FullLoadTest, TheLoadRunsOnALoaderThread) {
    LoadFailed = 0;
    RaceReady = 0;
    LoaderBusy = 1;
    std::thread loader([this] {
        const bool loaded = LoadRaceWorld();
        if (loaded) {
            RaceReady = 1;
        } else {
            LoadFailed = 1;
        }
        LoaderBusy = 0;
    });
    while (LoaderBusy.load() != 0)
        SleepMilliseconds(1);
    loader.join();
    ASSERT_EQ(LoadFailed.load(), 0);
    ASSERT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(Scenario.DynamicObjectCount, 7);
    // A few frames of the main thread.
    for (int i = 0; i < 10; ++i) {
        CurrentFrameTime().FrameTime = 0.04f;
        UpdateNamedObjs(0.04f, CurrentReplayState().RaceClock);
        SyncMovedNamedObjBodies();
        UpdatePathObjects(0.04f, RaceViews[0]);
    }
    RaceReady = 0;
    UnloadRaceWorld();
    ExpectEverythingGivenBack();
}

}  // namespace
}  // namespace bm::test
