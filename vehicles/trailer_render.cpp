// A trailer's models in a render pass (Trailer::PrepareRender): the body at
// the detail level of its distance and damage, and its wheels.
#include <algorithm>
#include <cstring>

#include "camera/render_view.h"
#include "platform/vec3.h"
#include "render/frame_constants.h"
#include "vehicles/car_crash.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"
#include "world/race_environment.h"

namespace bm {
namespace {

// Squared distances (game units) of the detail levels.
constexpr float kTrailerDetailNear = 250.0f * 250.0f;
constexpr float kTrailerDetailFar = 1000.0f * 1000.0f;
constexpr float kTrailerDamagedFar = 1500.0f * 1500.0f;

// The orientation a model is drawn with: its rows are the model's right, up
// and forward axes in the world, as the physics keeps a body's rotation.
void TrailerRenderRotation(const Mat3& rotation, float out[9]) {
    std::memcpy(out, rotation.m, sizeof rotation.m);
}

// Dented anywhere, or blackened by a fire.
bool TrailerDamaged(const Trailer& trailer) {
    if (const bm::Model* body = ModelAt(trailer.Type->Model); body != nullptr && body->scorch >= 0.01f)
        return true;
    const BodyPartSet& parts = trailer.BodyParts;
    const int32_t n = std::clamp(parts.NodeCount, 0, kMaxBodyParts);
    for (int32_t i = 0; i < n; ++i)
        if (parts.Nodes[i].DentAmount > 0.0f) return true;
    return false;
}

int32_t TrailerModelOfLevel(const TrailerType& type, int32_t level) {
    return level == 2 ? type.ModelLow : level == 1 ? type.ModelMed : type.Model;
}

// The detail level at a squared camera distance: full detail near by, and
// for a trailer torn off its tractor; a damaged one keeps the full model up
// to 1500 units (its loose parts show) and then takes the low one; a level
// whose model the type lacks falls back to the next finer one.
int32_t TrailerDetailLevel(const Trailer& trailer, float distanceSquared) {
    const TrailerType& type = *trailer.Type;
    int32_t level = 0;
    if (distanceSquared > kTrailerDetailNear && trailer.Coupling != nullptr &&
        trailer.Coupling->enabled != 0) {
        if (TrailerDamaged(trailer)) {
            level = distanceSquared > kTrailerDamagedFar && type.ModelLow >= 0 ? 2 : 0;
        } else {
            level = distanceSquared > kTrailerDetailFar ? 2 : 1;
        }
    }
    while (level > 0 && TrailerModelOfLevel(type, level) < 0)
        --level;
    return level;
}

}  // namespace

TrailerDrawEntries Trailer::PrepareRender(const RenderView& view, bool skipLightQuery) {
    TrailerDrawEntries entries;
    if (Visible == 0 || Free != 0 || Type == nullptr) return entries;
    const TrailerType& type = *Type;
    const Vec3 pos = Body.position * 10.0f;
    const float d2 = LengthSquared(pos - LoadVec3(view.position));
    if (d2 > DrawDistance * DrawDistance) return entries;
    // Dents of the last steps reach the vertex buffer before any draw.
    if (bm::Model* body = ModelAt(type.Model)) UploadDentedVertices(*body);

    entries.Level = TrailerDetailLevel(*this, d2);

    TunnelLightRecord light;
    const TunnelLightRecord* lightArg = nullptr;
    if (!skipLightQuery) {
        LightDummyHit hit;
        if (FindNearestLightDummy(pos.x, pos.y, pos.z, &hit)) {
            light.x = hit.direction[0];
            light.y = hit.direction[1];
            light.z = hit.direction[2];
            light.color = hit.colour;
            lightArg = &light;
        }
    }

    float rot[9];
    TrailerRenderRotation(Body.rotation, rot);
    // Posed at full detail, so that loose parts swing and broken-off parts
    // stay hidden.
    const NodeState* pose = entries.Level == 0 && BodyParts.NodeCount > 0
                                ? reinterpret_cast<const NodeState*>(BodyParts.Pose)
                                : nullptr;
    entries.Body =
        QueueModelInstance(view, pos.x, pos.y, pos.z, 1.0f, TrailerModelOfLevel(type, entries.Level), rot,
                           0.0f, -1, pose, lightArg, DrawKind::TrailerOrTraffic);
    if (entries.Body >= 0) DrawList.Entries[entries.Body].shade = ShadeFactor;
    if (entries.Level == 2) return entries;

    // The wheel model is made for the left side: the wheels at positive x
    // (odd indices) are turned half a turn about their vertical axis.
    const int32_t wheels = std::clamp(Body.wheelCount, 0, kTrailerWheelSlots);
    for (int32_t i = 0; i < wheels; ++i) {
        const Wheel& w = WheelStore[i];
        if (w.detached != 0) continue;
        float o[9];
        TrailerRenderRotation(w.worldRotation, o);
        if ((i & 1) != 0) {
            for (int k = 0; k < 3; ++k) {
                o[k] = -o[k];
                o[6 + k] = -o[6 + k];
            }
        }
        const int32_t index =
            QueueModelInstance(view, w.centre.x * 10.0f, w.centre.y * 10.0f, w.centre.z * 10.0f, 1.0f,
                               type.WheelModel, o, 0.0f, -1, nullptr, lightArg, DrawKind::TrailerOrTraffic);
        if (index < 0) continue;
        DrawList.Entries[index].shade = ShadeFactor;
        if (entries.FirstWheel < 0) entries.FirstWheel = index;
        ++entries.WheelCount;
    }
    return entries;
}

}  // namespace bm
