#include "vehicles/car_render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "camera/render_view.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "render/frame_constants.h"
#include "vehicles/car.h"
#include "world/model_pose.h"
#include "world/model_table.h"
#include "world/race_environment.h"

namespace bm {

namespace {

// c = a b for 3 x 3 matrices stored row by row.
void Multiply3(const float a[9], const float b[9], float c[9]) {
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(c, r, sizeof r);
}

// t = the transpose of a (t may be a).
void Transpose3(const float a[9], float t[9]) {
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[j * 3 + i];
    std::memcpy(t, r, sizeof r);
}

// The rotation by an angle about the x axis (the axle): y goes to (0, cos, sin).
void RotationX(float angle, float out[9]) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c};
    std::memcpy(out, m, sizeof m);
}

// Whether a car at the point with the radius lies outside the view.
bool OutsideView(const RenderView& view, const float pos[3], float radius) {
    if (view.shadowView) {
        // An orthographic view: the four side planes through its origin,
        // pushed out by half its width (left, right) or height (top, bottom).
        const float d[3] = {pos[0] - view.frustumOrigin[0], pos[1] - view.frustumOrigin[1],
                            pos[2] - view.frustumOrigin[2]};
        for (int plane = 1; plane <= 4; ++plane) {
            const float half = (plane <= 2 ? view.horizontalExtent : view.verticalExtent) * 0.5f;
            if (Dot3(view.frustum + plane * 3, d) + half < -radius) return true;
        }
        return false;
    }
    const float d[3] = {pos[0] - view.position[0], pos[1] - view.position[1], pos[2] - view.position[2]};
    for (int plane = 0; plane < 5; ++plane) {
        if (Dot3(view.frustum + plane * 3, d) < -radius) return true;
    }
    return false;
}

}  // namespace

float CarDrawLimit(int32_t viewDistLevel) {
    return viewDistLevel >= 2 ? 2500.0f : 4000.0f;
}

float OffsetByUlps(float value, int32_t n) {
    const int32_t bits = std::bit_cast<int32_t>(value);
    return std::bit_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(bits) + static_cast<uint32_t>(n)));
}

uint32_t BrakeLightColour(float brightness) {
    const float v = std::clamp(brightness, 0.0f, 1.0f) * 255.0f;
    return static_cast<uint32_t>(v) << 16;
}

CarDrawEntries Car::PrepareRender(const CarRenderContext& context) {
    CarDrawEntries entries;
    ViewCulled = 0;
    QueuedForDraw = 0;
    // Dents of the last steps reach the vertex buffer before any draw.
    if (Model* body = ModelAt(ModelIndex)) UploadDentedVertices(*body);
    const RenderView& view = *context.View;

    if (Length(LoadVec3(Pos) - LoadVec3(view.position)) > context.DrawLimit) {
        ViewCulled = -1;
        return entries;
    }
    Trailer* trailer = context.Preview ? nullptr : TrailerAt(TrailerIndex);
    if (trailer != nullptr) trailer->DrawDistance = context.DrawLimit;

    // A car placed a moment ago blinks: hidden for 0.2 s of every 0.5 s
    // while it still counts as in view, so its shadow stays.
    if (PlacementTimer > 0.0f && !context.InRaceMenu && !context.ReplayPlaying &&
        std::fmod(PlacementTimer, 0.5f) < 0.2f) {
        return entries;
    }
    // The towed trailer is drawn whenever its car is near enough, also when
    // the car itself is outside the view (the trailer may be inside it).
    if (trailer != nullptr) trailer->Visible = 1;

    if (OutsideView(view, Pos, BoundingRadius)) {
        ViewCulled = -1;
        return entries;
    }

    TunnelLightRecord light;
    const TunnelLightRecord* lightArg = nullptr;
    if (!context.Preview) {
        LightDummyHit hit;
        if (FindNearestLightDummy(Pos[0], Pos[1], Pos[2], &hit)) {
            light.x = hit.direction[0];
            light.y = hit.direction[1];
            light.z = hit.direction[2];
            light.color = hit.colour;
            lightArg = &light;
        }
    }

    const NodeState* nodeStates =
        BodyParts.NodeCount > 0 ? reinterpret_cast<const NodeState*>(BodyParts.Pose) : nullptr;
    Model* body = ModelAt(ModelIndex);
    // The draw list takes an orientation by rows (row r: where the model's
    // axis r points), the transpose of Rot.
    float rows[9];
    Transpose3(Rot, rows);
    if (ModelIndex >= 0) {
        entries.Body = QueueModelInstance(view, Pos[0], Pos[1], Pos[2], 1.0f, ModelIndex, rows, 0.0f, -1,
                                          nodeStates, lightArg, DrawKind::Car);
        if (entries.Body >= 0) {
            DrawListEntry& e = DrawList.Entries[entries.Body];
            e.shade = ShadeFactor;
            e.brakeColour = BrakeLightColour(BrakeLight);
            const int32_t materials = body != nullptr ? static_cast<int32_t>(body->materials.size()) : 0;
            for (int i = 0; i < 3; ++i) {
                const int32_t m = Data != nullptr ? Data->BrakeLightMaterials[i] : 0;
                e.brakeMaterials[i] = m >= 1 && m <= materials ? static_cast<uint16_t>(m) : 0;
            }
        }
        QueuedForDraw = 1;
    }

    // The wheels' camber about the car's forward axis.
    for (int32_t i = 0; i < 4; ++i) {
        const float halfTrack = (i < 2 ? MountFront : MountRear)[0];
        const float lift = (SpringRange[1] - SpringRange[0]) * 0.1f + SuspensionTravel[i];
        WheelCamber[i] = std::atan(lift / (2.0f * halfTrack));
    }

    QueueRims(view, body, nodeStates, lightArg, context.ReplayPlaying, entries);

    if (entries.Body < 0) return entries;

    // The rims sort just in front of the body, nearest first; the driver and
    // the head just behind it.
    const float bodyKey = DrawList.Entries[entries.Body].sortKey;
    const int32_t n = entries.RimCount;
    if (n >= 1 && n <= 4) {
        DrawListEntry* rims = DrawList.Entries + entries.FirstRim;
        for (int32_t k = 1; k < n; ++k) {
            for (int32_t j = k; j > 0 && rims[j].sortKey < rims[j - 1].sortKey; --j)
                std::swap(rims[j], rims[j - 1]);
        }
        for (int32_t k = 0; k < n; ++k)
            rims[k].sortKey = OffsetByUlps(bodyKey, -(n - k));
    }

    if (DriverModel >= 0) {
        const float arms = std::clamp(SteerActual * 3.3333333f, -1.5f, 1.5f);
        entries.Driver = QueueModelInstance(view, Pos[0], Pos[1], Pos[2], 1.0f, DriverModel, rows, arms, -1,
                                            nullptr, lightArg, DrawKind::Car);
        if (entries.Driver >= 0) {
            DrawList.Entries[entries.Driver].shade = ShadeFactor;
            DrawList.Entries[entries.Driver].sortKey = OffsetByUlps(bodyKey, 1);
        }
    }
    if (DriverHeadModel >= 0) {
        float sway[9];
        MatrixFromEuler(HeadSway[0] * 0.5f, HeadSway[1] * 0.6f, HeadSway[2] * 0.4f, sway);
        float o[9];
        Multiply3(Rot, sway, o);
        const float head[3] = {Pos[0] + Rot[0] * HeadPos[0] + Rot[1] * HeadPos[1] + Rot[2] * HeadPos[2],
                               Pos[1] + Rot[3] * HeadPos[0] + Rot[4] * HeadPos[1] + Rot[5] * HeadPos[2],
                               Pos[2] + Rot[6] * HeadPos[0] + Rot[7] * HeadPos[1] + Rot[8] * HeadPos[2]};
        Transpose3(o, o);
        entries.Head = QueueModelInstance(view, head[0], head[1], head[2], 1.0f, DriverHeadModel, o, 0.0f, -1,
                                          nullptr, lightArg, DrawKind::Car);
        if (entries.Head >= 0) {
            DrawList.Entries[entries.Head].shade = ShadeFactor;
            DrawList.Entries[entries.Head].sortKey = OffsetByUlps(bodyKey, 1);
        }
    }
    return entries;
}

// The rims: on the hub nodes of the suspension rigs, rebuilt from the
// recorded pose during a replay, else where the physics placed the wheels.
void Car::QueueRims(const RenderView& view, Model* body, const NodeState* nodeStates,
                    const TunnelLightRecord* lightArg, bool replayPlaying, CarDrawEntries& entries) {
    auto queueRim = [&](int32_t wheel, const float position[3], const float orientation[9]) {
        const int32_t model = RimModel[kRimOfWheel[wheel]];
        const int32_t index = QueueModelInstance(view, position[0], position[1], position[2], 1.0f, model,
                                                 orientation, 0.0f, -1, nullptr, lightArg, DrawKind::Car);
        if (index < 0) return;
        DrawList.Entries[index].shade = ShadeFactor;
        if (entries.FirstRim < 0) entries.FirstRim = index;
        ++entries.RimCount;
    };

    if (SuspensionRig[0].Set() && body != nullptr) {
        // The rims follow the hub nodes of the suspension rigs, posed for
        // this car.
        float parent[16] = {};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                parent[r * 4 + c] = Rot[c * 3 + r];
        parent[12] = Pos[0];
        parent[13] = Pos[1];
        parent[14] = Pos[2];
        parent[15] = 1.0f;
        UpdateNodeMatrices(
            *body, parent, 0,
            nodeStates != nullptr ? reinterpret_cast<const NodeAngles*>(BodyParts.Pose) : nullptr);
        for (int32_t i = 0; i < 4; ++i) {
            if (Wheels[i].detached) continue;
            const WheelSuspensionRig& rig = SuspensionRig[i];
            const int32_t hub = rig.Nodes[kRigL];
            if (hub == kNoSegment || hub >= static_cast<int32_t>(body->nodes.size())) continue;
            const float* world = body->nodes[static_cast<size_t>(hub)].world;
            float n[9];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    n[r * 3 + c] = world[c * 4 + r];
            const bool right = i == 1 || i == 3;
            if (right ? rig.WheelSide < 0.0f : rig.WheelSide >= 0.0f) {
                for (int r = 0; r < 3; ++r) {
                    n[r * 3] = -n[r * 3];
                    n[r * 3 + 2] = -n[r * 3 + 2];
                }
            }
            float spin[9];
            RotationX(WheelAngle[i], spin);
            float rest[9];
            QuaternionToMatrix3(rest, Wheels[i].baseOrientation);
            float o[9];
            Multiply3(n, spin, o);
            Multiply3(o, rest, o);
            const float offset = right ? rig.ArmOffset : -rig.ArmOffset;
            const float position[3] = {world[12] + o[0] * offset, world[13] + o[3] * offset,
                                       world[14] + o[6] * offset};
            Transpose3(o, o);
            queueRim(i, position, o);
        }
    } else if (replayPlaying) {
        // The physics does not move the wheels during a replay: each rim is
        // rebuilt from the car's recorded pose, suspension travel, rolling
        // angle and steering (turned by the sine of the steer value).
        const int32_t count = std::clamp(WheelCount, 0, kCarWheelSlots);
        for (int32_t i = 0; i < count; ++i) {
            const Wheel& w = Wheels[i];
            if (w.detached) continue;
            const float steer = i < 2 ? WheelSteer[i] : (i >= 4 ? WheelSteer[i - 2] : 0.0f);
            const float travel = SuspensionTravel[i];
            const float hub[3] = {w.attachment.x * 10.0f + w.suspensionAxis.x * travel,
                                  w.attachment.y * 10.0f + w.suspensionAxis.y * travel,
                                  w.attachment.z * 10.0f + w.suspensionAxis.z * travel};
            const float position[3] = {Pos[0] + Rot[0] * hub[0] + Rot[1] * hub[1] + Rot[2] * hub[2],
                                       Pos[1] + Rot[3] * hub[0] + Rot[4] * hub[1] + Rot[5] * hub[2],
                                       Pos[2] + Rot[6] * hub[0] + Rot[7] * hub[1] + Rot[8] * hub[2]};
            float turn[9];
            MatrixRotationY(std::sin(steer), turn);
            float spin[9];
            RotationX(WheelAngle[i], spin);
            float rest[9];
            QuaternionToMatrix3(rest, w.baseOrientation);
            float o[9];
            Multiply3(Rot, turn, o);
            Multiply3(o, spin, o);
            Multiply3(o, rest, o);
            Transpose3(o, o);
            queueRim(i, position, o);
        }
    } else {
        // The rims where the physics placed the wheels.
        const int32_t count = std::clamp(WheelCount, 0, kCarWheelSlots);
        for (int32_t i = 0; i < count; ++i) {
            const Wheel& w = Wheels[i];
            if (w.detached) continue;
            const float position[3] = {w.centre.x * 10.0f, w.centre.y * 10.0f, w.centre.z * 10.0f};
            float o[9];
            Transpose3(w.worldRotation.m, o);
            queueRim(i, position, o);
        }
    }
}

void Car::UpdateHeadSway() {
    const float* m = MotionValues;
    HeadSway[0] = std::clamp(0.6f * m[0] + 0.2f * m[2], -0.5f, 0.5f) * 2.0f;
    HeadSway[1] = std::clamp(0.3f * m[3], -0.6f, 0.6f) * 1.6666667f;
    HeadSway[2] = std::clamp(0.6f * m[1] + 0.2f * m[4], -0.4f, 0.4f) * 2.5f;
}

}  // namespace bm
