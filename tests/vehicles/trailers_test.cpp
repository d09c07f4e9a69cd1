// Trailers of a generated box trailer type ("Haenger\Box\"): which names load
// a type, the body, wheels and ground probes of a trailer at its tractor,
// braking, the cargo shed at the first dent, the fire, and the one release
// that frees every slot, type and joint once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "effects/clouds.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "race/race_tunables.h"
#include "tests/support/trailer_writers.h"
#include "tests/world/model_fixture.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm::test {
namespace {

int32_t JointsIn(const PhysicsWorld& world) {
    int32_t n = 0;
    for (const PhysicsListNode<Joint>* node = world.joints.head; node != nullptr; node = node->next)
        ++n;
    return n;
}

int32_t LoadedTypes() {
    int32_t n = 0;
    for (int32_t i = 0; i < Trailers().TypeCount; ++i)
        if (Trailers().Types[static_cast<size_t>(i)].Free == 0) ++n;
    return n;
}

class TrailersTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        RacePhysics.RacePhysicsWorld = &world_;
        tow_.Init();
        tow_.position = Vec3{10.0f, 2.0f, 30.0f};
        tow_.UpdateDerived();
    }
    void TearDown() override {
        FreeAllTrailers(Cars());
        Cars().ResetAll();
        RacePhysics.RacePhysicsWorld = nullptr;
        ModelTest::TearDown();
    }
    void WriteTrailer(const std::string& name = "Box", const TrailerLook& look = {}) {
        for (const CarFile& file : TrailerFolderFiles(name, look))
            dir.Write(file.path, file.bytes);
    }
    // A trailer of a new type of the name at the tow body's hitch.
    Trailer& Attach(const std::string& name = "Box") {
        const int32_t type = AcquireTrailerType(name.c_str());
        EXPECT_GE(type, 0);
        const int32_t slot = Trailer::AttachTo(type, tow_, kHitch);
        EXPECT_GE(slot, 0);
        return Trailers().Trailers[static_cast<size_t>(slot < 0 ? 0 : slot)];
    }
    static constexpr float kHitch[3] = {0.0f, 0.5f, -2.0f};
    PhysicsWorld world_;
    RigidBody tow_;
};

TEST_F(TrailersTest, NamesAndFilesThatGiveATypeAndTypesAreNeverShared) {
    struct Case {
        const char* name;
        TrailerLook look;
        bool loads;
    };
    TrailerLook noHitch;
    noHitch.hitch = false;
    TrailerLook noCollision;
    noCollision.collision = false;
    const Case cases[] = {
        {"Box", {}, true},      {"kein", {}, false},         {"KEIN", {}, false},
        {"Kein", {}, false},    {"NoHitch", noHitch, false}, {"NoColli", noCollision, false},
        {"Missing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "Missing") WriteTrailer(c.name, c.look);
        const int32_t loadedBefore = LoadedTypes();
        const int32_t type = AcquireTrailerType(c.name);
        EXPECT_EQ(type >= 0, c.loads);
        EXPECT_EQ(LoadedTypes(), loadedBefore + (c.loads ? 1 : 0)) << "a failed load keeps no slot";
        if (type < 0) continue;
        const TrailerType& t = Trailers().Types[static_cast<size_t>(type)];
        EXPECT_GE(t.Model, 0);
        EXPECT_GE(t.ModelMed, 0);
        EXPECT_GE(t.ModelLow, 0);
        EXPECT_GE(t.WheelModel, 0);
        EXPECT_NE(t.ShadowTexture, nullptr);
        EXPECT_EQ(t.WheelCount, 2);
        EXPECT_FLOAT_EQ(t.WheelPos[0][0], -0.8f);
        EXPECT_FLOAT_EQ(t.WheelPos[1][0], 0.8f);
        EXPECT_FLOAT_EQ(t.Hitch[2], 1.6f);
        EXPECT_EQ(t.HasLooseCargo, 1);
        EXPECT_EQ(ModelAt(t.Model)->nodes[1].flags & 2u, 0u) << "cargo may break off";
        // Lit like a car: every vertex of each level carries a unit normal.
        for (const int32_t level : {t.Model, t.ModelMed, t.ModelLow}) {
            for (const MoxVertex& v : ModelAt(level)->vertices) {
                const float n = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                                          v.normal[2] * v.normal[2]);
                ASSERT_NEAR(n, 1.0f, 1e-5f) << "model " << level;
            }
        }
    }
    FreeAllTrailers(Cars());
    // Requested twice: two slots with models of their own.
    const int32_t a = AcquireTrailerType("Box");
    const int32_t b = AcquireTrailerType("Box");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(Trailers().Types[static_cast<size_t>(a)].Model, Trailers().Types[static_cast<size_t>(b)].Model);
}

TEST_F(TrailersTest, ATrailerHangsAtItsTractorsHitchAndWeighsHalfOnTwoWheels) {
    struct Case {
        const char* name;
        int32_t axles;
        bool wheelModel;
        int32_t wheels;
        float massShare;  // of the mass of its shapes
    };
    const Case cases[] = {
        {"One", 1, true, 2, 0.5f},
        {"Two", 2, true, 4, 1.0f},
        {"Bare", 1, false, 0, 0.5f},
    };
    float fullMass = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrailerLook look;
        look.axles = c.axles;
        look.wheelModel = c.wheelModel;
        WriteTrailer(c.name, look);
        Trailer& t = Attach(c.name);
        ASSERT_NE(t.Type, nullptr);
        EXPECT_EQ(t.Body.kind, 5);
        EXPECT_EQ(TrailerOfBody(t.Body), &t);
        EXPECT_EQ(t.Body.wheelCount, c.wheels);
        EXPECT_GE(t.Body.nodeIndex, 0) << "in the world";
        ASSERT_NE(t.Coupling, nullptr);
        EXPECT_EQ(t.Coupling->bodyA, &tow_);
        // The two anchors meet.
        const Vec3 a = tow_.position + tow_.WorldOffset(t.Coupling->anchorA);
        const Vec3 b = t.Body.position + t.Body.WorldOffset(t.Coupling->anchorB);
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
        // Behind the tractor: the hitch at -2 m, the type's hitch 1.6 m ahead
        // of its origin and its rear end 4 m behind it.
        EXPECT_NEAR(t.Length, -2.0f - (1.6f + 4.0f), 1e-4f);
        RigidBody shapesOnly;
        shapesOnly.shapes = t.Type->Collision;
        shapesOnly.ComputeMassProperties(100.0f, 1.0f);
        if (c.wheels == 4) fullMass = shapesOnly.mass;
        EXPECT_NEAR(t.Body.mass, shapesOnly.mass * c.massShare, 1e-3f);
        // The ground probes: over the wheels' travel, or over the box
        // without wheels.
        const RayProbe& p = t.GroundProbes[0];
        if (c.wheels > 0) {
            const Wheel& w = t.WheelStore[0];
            EXPECT_NEAR(p.origin.y, w.attachment.y + 0.2f + w.radius, 1e-5f);
            EXPECT_NEAR(p.length, 0.4f + 2.0f * w.radius + 1.0f, 1e-5f);
        } else {
            EXPECT_NEAR(p.origin.y, t.Type->Bounds[4] * 0.1f, 1e-5f);
            EXPECT_NEAR(p.length, (t.Type->Bounds[4] - t.Type->Bounds[1]) * 0.1f + 1.0f, 1e-5f);
        }
        EXPECT_FLOAT_EQ(p.origin.x, t.Type->Bounds[0] * 0.085f);
        EXPECT_FLOAT_EQ(p.origin.z, t.Type->Bounds[5] * 0.075f);
    }
    EXPECT_GT(fullMass, 0.0f);
}

TEST_F(TrailersTest, BrakingTheFirstDentAndTheFire) {
    WriteTrailer();
    Trailer& t = Attach();
    const float g = Tunables().Gravity;
    // A car braking fully gives 0.7; a car that does not brake, 0.
    for (const float brake : {0.7f, 0.0f}) {
        t.BrakeFactor = brake;
        UpdateTrailers(0.04f, VehicleFrame{});
        const Wheel& w = t.WheelStore[1];
        EXPECT_NEAR(w.brakeTorque, w.grip * w.radius * t.Body.mass * g / 2.0f * brake, 1e-3f) << brake;
    }
    // The first dent anywhere sheds all the cargo: the bed's collision set
    // without the crates, the wheels twice as stiff, the crates thrown off.
    const float massBefore = t.Body.mass;
    t.BodyParts.Nodes[0].DentAmount = 0.003f;
    UpdateTrailers(0.04f, VehicleFrame{});
    EXPECT_EQ(t.CargoShed, 1);
    EXPECT_EQ(t.Body.shapes, t.Type->Collision2.get());
    EXPECT_LT(t.Body.mass, massBefore);
    EXPECT_NEAR(t.WheelStore[0].springRate, t.Body.mass * g * 2.0f / 2.0f, 1e-2f);
    for (int32_t i = 0; i < 3; ++i)
        UpdateTrailers(0.04f, VehicleFrame{});
    ASSERT_EQ(t.BodyParts.NodeCount, 3);
    EXPECT_EQ(t.BodyParts.Nodes[1].Kind, 6);
    EXPECT_EQ(t.BodyParts.Nodes[1].PartState, -1);
    EXPECT_EQ(t.BodyParts.Nodes[2].PartState, -1);
    // Shedding twice changes nothing; taking the cargo back restores it.
    const float shedMass = t.Body.mass;
    t.SwitchCollisionSet(true);
    EXPECT_EQ(t.Body.mass, shedMass);
    t.SwitchCollisionSet(false);
    EXPECT_EQ(t.Body.shapes, t.Type->Collision);
    // The mass of its creation again, halved on its one axle.
    EXPECT_NEAR(t.Body.mass, massBefore, 1e-2f);

    // A burning trailer of length 0 still throws one fire and one smoke
    // cloud per emission; the fire burns down.
    t.Length = 0.0f;
    t.BurnTime = 5.0f;
    t.FireTimer = t.SmokeTimer = 0.0f;
    const int32_t clouds = Clouds.liveCount;
    t.UpdateFire(0.01f, 3, EffectMoment{});
    EXPECT_EQ(Clouds.liveCount - clouds, 2);
    EXPECT_FLOAT_EQ(t.BurnTime, 4.99f);
    // The fire blackens the main model by half a unit a second up to a
    // third and no further.
    const Model* body = ModelAt(t.Type->Model);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->scorch, 0.005f);
    for (int32_t i = 0; i < 100; ++i)
        t.UpdateFire(0.01f, 3, EffectMoment{});
    EXPECT_GE(body->scorch, 0.3f);
    EXPECT_LT(body->scorch, 0.3f + 0.005f + 1e-6f);
}

TEST_F(TrailersTest, TheCarsSetUpAgainPutsItsTrailersWheelsPartsAndCargoBack) {
    WriteTrailer();
    Model carBody;
    carBody.nodes.resize(1);
    constexpr int32_t kCarSlot = 4000;
    Models.ModelTable[kCarSlot] = &carBody;
    Car& car = Cars()[0];
    car.ModelIndex = kCarSlot;
    car.TrailerIndex = Trailer::AttachTo(AcquireTrailerType("Box"), tow_, kHitch);
    Trailer* t = TrailerAt(car.TrailerIndex);
    ASSERT_NE(t, nullptr);
    const float massAtStart = t->Body.mass;
    // A crash: a wheel off, a dent that sheds the crates.
    t->WheelStore[1].detached = 1;
    t->BodyParts.Nodes[0].DentAmount = 0.003f;
    for (int32_t i = 0; i < 4; ++i)
        UpdateTrailers(0.04f, VehicleFrame{});
    ASSERT_EQ(t->CargoShed, 1);
    ASSERT_EQ(t->BodyParts.Nodes[2].PartState, -1);
    ASSERT_NE(t->BodyParts.Pose[2].Flags & kNodeBrokenOff, 0u);

    car.Repair(ReplayMoment{});
    Models.ModelTable[kCarSlot] = nullptr;
    car.ModelIndex = -1;
    EXPECT_EQ(t->WheelStore[1].detached, 0);
    EXPECT_EQ(t->CargoShed, 0);
    EXPECT_EQ(t->Body.shapes, t->Type->Collision);
    EXPECT_NEAR(t->Body.mass, massAtStart, 1e-2f) << "as heavy as at the start";
    for (int32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(t->BodyParts.Nodes[n].PartState, 0);
        EXPECT_EQ(t->BodyParts.Nodes[n].DentAmount, 0.0f);
        EXPECT_EQ(t->BodyParts.Pose[n].Flags, 0u) << "the crates are shown again";
    }
    EXPECT_EQ(t->BodyParts.Nodes[1].Kind, 6);
    // The cargo back on board keeps it from shedding again at once, and it
    // does shed at the next dent.
    UpdateTrailers(0.04f, VehicleFrame{});
    EXPECT_EQ(t->CargoShed, 0);
    t->BodyParts.Nodes[0].DentAmount = 0.003f;
    UpdateTrailers(0.04f, VehicleFrame{});
    EXPECT_EQ(t->CargoShed, 1);
}

// A track whose road behind a placed car runs the given distance to its
// side (game units, along +x); none when absent.
class SideRoadBehind final : public CarRoadLink {
public:
    float PlaceOnTrack(const CarCore&, int32_t, const float[3]) override { return 0.0f; }
    bool RoadPointBehind(const CarCore&, const float point[3], float out[3]) override {
        std::copy_n(point, 3, asked);
        for (int k = 0; k < 3; ++k)
            out[k] = point[k] + (k == 0 ? side : 0.0f);
        return track;
    }
    void ResetRoute(CarParts<const CarCore, const CarMotion>) override {}
    float side = 0.0f;
    bool track = true;
    float asked[3] = {};
};

TEST_F(TrailersTest, APlacedCarsTrailerTurnsTowardsTheRoadBehindIt) {
    WriteTrailer();
    Car& car = Cars()[0];
    car.Body.Init();
    car.Body.UpdateDerived();
    std::copy_n(kHitch, 3, car.TrailerHitch);
    car.TrailerIndex = Trailer::AttachTo(AcquireTrailerType("Box"), car.Body, kHitch);
    Trailer* t = TrailerAt(car.TrailerIndex);
    ASSERT_NE(t, nullptr);
    // The hitch 0.5 m up and 2 m behind the car, the trailer's rear end 7.6
    // m behind it: from the hitch (0, 5, -20) to the road point (side, 0,
    // -76) the sideways share of 20 units is 20 / sqrt(20² + 5² + 56²).
    const float share = 20.0f / std::sqrt(20.0f * 20.0f + 25.0f + 56.0f * 56.0f);
    struct Case {
        const char* name;
        float side;
        bool track;
        float sine;  // of the trailer's turn; its rear end to the road's side
    };
    const Case cases[] = {
        {"straight road", 0.0f, true, 0.0f},
        {"road bending to +x", 20.0f, true, share},
        {"road bending to -x", -20.0f, true, -share},
        {"no track", 20.0f, false, 0.0f},
    };
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideRoadBehind roads;
        roads.side = c.side;
        roads.track = c.track;
        car.PlaceAt(0, 0.0f, 0.0f, 0.0f, identity, {0.0f, &roads, false});
        EXPECT_NEAR(roads.asked[2], t->Length * 10.0f, 1e-4f) << "asked at the trailer's rear end";
        const Vec3 forward = t->Body.WorldOffset(Vec3{0.0f, 0.0f, 1.0f});
        const Vec3 rear = t->Body.position + t->Body.WorldOffset(Vec3{0.0f, 0.0f, t->Type->Bounds[2] * 0.1f});
        EXPECT_NEAR(-forward.x, c.sine, 1e-4f);
        if (c.sine != 0.0f) {
            EXPECT_GT(rear.x * c.side, 0.0f) << "the rear end towards the road";
        }
        // Coupled at the hitch all the same.
        const Vec3 a = car.Body.position + car.Body.WorldOffset(t->Coupling->anchorA);
        const Vec3 b = t->Body.position + t->Body.WorldOffset(t->Coupling->anchorB);
        EXPECT_NEAR(Length(a - b), 0.0f, 1e-4f);
    }
}

TEST_F(TrailersTest, OneReleaseFreesEachSlotTypeAndJointOnce) {
    WriteTrailer();
    Car& car = Cars()[0];
    car.TrailerIndex = Trailer::AttachTo(AcquireTrailerType("Box"), tow_, kHitch);
    ASSERT_EQ(car.TrailerIndex, 0);
    Car& other = Cars()[1];
    other.TrailerIndex = Trailer::AttachTo(AcquireTrailerType("Box"), tow_, kHitch);
    ASSERT_EQ(other.TrailerIndex, 1);
    EXPECT_EQ(JointsIn(world_), 2);
    // The car swap releases one car's trailer ...
    ReleaseTrailer(car);
    EXPECT_EQ(car.TrailerIndex, -1);
    EXPECT_EQ(JointsIn(world_), 1);
    EXPECT_NE(Trailers().Trailers[0].Free, 0);
    EXPECT_NE(Trailers().Types[0].Free, 0);
    ReleaseTrailer(car);  // nothing more
    // ... and a new one takes the freed slots.
    car.TrailerIndex = Trailer::AttachTo(AcquireTrailerType("Box"), tow_, kHitch);
    EXPECT_EQ(car.TrailerIndex, 0);
    EXPECT_EQ(Trailers().TypeCount, 2);
    // The unload frees the rest once, also after the world went first.
    RacePhysics.RacePhysicsWorld = nullptr;
    FreeAllTrailers(Cars());
    EXPECT_EQ(Trailers().TrailerCount, 0);
    EXPECT_EQ(Trailers().TypeCount, 0);
    EXPECT_EQ(other.TrailerIndex, -1);
    FreeAllTrailers(Cars());
}

}  // namespace
}  // namespace bm::test
