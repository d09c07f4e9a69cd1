/*
 * Gives a train or helicopter its model, its physics body and its place in the draw list.
 * LoadRailModel fills the parts, whose shapes then go to MakePlacedBody; PlaceBody sets the pose,
 * which FadeShadow and QueueRailModel read. The body holds metres and the renderer takes game
 * units, hence the factor 10 wherever a position crosses over. The body keeps a bare pointer to
 * shapes that die with the model, so call DropPlacedBody before FreeRailModel.
 */
#include "traffic/tracks/rail_models.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "physics/collision_file.h"
#include "physics/collision_shape.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/log.h"
#include "platform/math3d.h"
#include "platform/strings.h"
#include "render/frame_constants.h"
#include "world/model_records.h"
#include "world/model_table.h"
#include "world/race_environment.h"
#include "world/static_shadow_map.h"

namespace bm {

bool LoadRailModel(const char* folder, RailModelParts& out) {
    out = RailModelParts{};
    const std::string base = StrFormat("Trains\\%s", folder);
    const int32_t slot = LoadModel(StrFormat("%s\\%s.mox", base.c_str(), folder).c_str(),
                                   (base + "\\Textures").c_str(), false, nullptr, nullptr);
    const Model* model = ModelAt(slot);
    if (model == nullptr) {
        LogLine("Trains: no model in %s\n", base.c_str());
        return false;
    }
    std::unique_ptr<CollisionShape> shapes =
        ReadCollisionFile(StrFormat("%s\\%s_colli.cpo", base.c_str(), folder));
    if (shapes == nullptr) {
        LogLine("Trains: no collision shapes in %s\n", base.c_str());
        // The slot is not in the parts yet, so the caller could not free the model; it has to go
        // here.
        FreeModel(slot, true);
        return false;
    }
    BindCollisionShapesToModelSlot(shapes.get(), slot);
    out.model = slot;
    out.shapes = shapes.get();
    // Ownership passes to the model's slot at this point; the pointer in the parts only borrows
    // the shapes.
    Models.ModelCollisionShapes[slot] = shapes.release();
    std::copy_n(model->bounds, 6, out.bounds);
    out.sample = SoundSystem::LoadSample(StrFormat("%s\\%s.wav", base.c_str(), folder), true);
    return true;
}

void FreeRailModel(RailModelParts& parts) {
    FreeModel(parts.model, true);
    parts = RailModelParts{};
}

// Init comes first, as the fields set after it must last. The world is given the body's address
// and DropPlacedBody removes it by that address, so the body must not move in memory in between.
void MakePlacedBody(RigidBody& body, int32_t kind, uint32_t group, const CollisionShape* shapes, void* owner,
                    int32_t index) {
    body.Init();
    body.kind = kind;
    body.ownerRecord = owner;
    body.ownerIndex = index;
    body.collisionGroup = group;
    body.collisionMask = 255;
    body.friction = 0.75f;
    body.shapes = shapes;
    body.motionState = kMotionPlaced;
    body.mass = 0.0f;
    // Zero inverse mass and zero inverse inertia make the body immovable to contact impulses; only
    // PlaceBody changes its pose.
    body.invMass = 0.0f;
    body.velocity = Vec3{};
    body.angularVelocity = Vec3{};
    body.inertia = Mat3{};
    body.inertiaWorld = ZeroMat3();
    body.invInertiaWorld = ZeroMat3();
    if (PhysicsWorld* world = RacePhysics.RacePhysicsWorld) world->AddBody(&body);
}

void DropPlacedBody(RigidBody& body) {
    if (PhysicsWorld* world = RacePhysics.RacePhysicsWorld) world->RemoveBody(&body);
}

void PlaceBody(RigidBody& body, const float position[3], const float rows[9]) {
    body.position = Vec3{position[0], position[1], position[2]};
    std::copy_n(rows, 9, body.rotation.m);
    MatrixToQuaternion(body.orientation, rows);
    body.UpdateDerived();
}

void ShadowSamplePoint(const RigidBody& body, const float bounds[6], float out[3]) {
    // For an upright body at height 5 m with a box from 0 to 40, the middle is 20 and the sample
    // lies at 5 x 10 + 20 = 70.
    const float mid = (bounds[1] + bounds[4]) * 0.5f;
    const float* up = body.rotation.m + 3;
    const float p[3] = {body.position.x, body.position.y, body.position.z};
    for (int k = 0; k < 3; ++k)
        out[k] = p[k] * 10.0f + up[k] * mid;
}

int32_t StaticShadowAt(const RigidBody& body, const float bounds[6]) {
    float point[3];
    ShadowSamplePoint(body, bounds, point);
    return IsInStaticShadow(point[0], point[1], point[2]) ? 1 : 0;
}

void FadeShadow(const RigidBody& body, const float bounds[6], float frameTime, int32_t& inShadow,
                float& shadowFactor) {
    inShadow = StaticShadowAt(body, bounds);
    const Vec3& v = body.velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // At 2.2 m/s the divisor is 0.6 - 0.2 = 0.4 s, so a frame of 0.02 s moves the factor by 0.05.
    // The cap of 0.4 keeps the divisor at 0.2 or more, so it cannot reach zero.
    const float rate = frameTime / (0.6f - std::min(speed / 11.0f, 0.4f));
    shadowFactor = std::clamp(shadowFactor + (inShadow != 0 ? rate : -rate), 0.0f, 1.0f);
}

void QueueRailModel(const RigidBody& body, int32_t model, float shadowFactor, float drawDistance,
                    const RenderView& view) {
    const float p[3] = {body.position.x * 10.0f, body.position.y * 10.0f, body.position.z * 10.0f};
    const float d[3] = {p[0] - view.position[0], p[1] - view.position[1], p[2] - view.position[2]};
    // Squared distances save the root, and the negated test also turns away a position that is not
    // a number.
    if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= drawDistance * drawDistance)) return;
    TunnelLightRecord light;
    const TunnelLightRecord* lightArg = nullptr;
    LightDummyHit hit;
    if (FindNearestLightDummy(p[0], p[1], p[2], &hit)) {
        light.x = hit.direction[0];
        light.y = hit.direction[1];
        light.z = hit.direction[2];
        light.color = hit.colour;
        lightArg = &light;
    }
    const int32_t index = QueueModelInstance(view, p[0], p[1], p[2], 1.0f, model, body.rotation.m, 0.0f, -1,
                                             nullptr, lightArg, DrawKind::PathHelicopterTrain);
    // A negative index means no entry was queued, and there is nothing to shade.
    if (index >= 0) DrawList.Entries[index].shade = shadowFactor;
}

}  // namespace bm
