/*
 * Prepares a view's vehicles for drawing and lays flat shadows and light cones on the ground under
 * and ahead of them. PrepareVehicles comes first for a view, because SubmitCarsForRender reads the
 * ViewCulled and Visible marks that it renews. The Build functions turn wheel contacts or ground
 * probes into world-space vertices without touching the device, and return an empty result when
 * the ground frame can't be had. The Draw functions then set programs, textures and states on the
 * current device, and put the depth-write state back when they have drawn.
 */
#include "passes/car_pass.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/render_device.h"
#include "passes/world_pass_state.h"
#include "physics/loose_props.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"
#include "world/scenario.h"

namespace bm {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

Vec3 ContactOf(const Car& car, int wheel) {
    const float* c = car.WheelContact[wheel];
    return {c[0], c[1], c[2]};
}

// The fields not set here stay 0 from their initialisers, which keeps the 40-byte layout filled.
CarDecalVertex DecalVertex(const Vec3& p, uint32_t colour, float u, float v) {
    CarDecalVertex out;
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = p.z;
    out.colour = colour;
    out.u = u;
    out.v = v;
    return out;
}

// A rim model's minimum or maximum x; 1.0 without the model.
float RimX(const Car& car, int wheel, bool maximum) {
    const Model* rim = ModelAt(car.RimModel[wheel]);
    if (rim == nullptr) return 1.0f;
    return maximum ? rim->bounds[3] : rim->bounds[0];
}

// The five vertices of a ground shadow: the corners at x from xMin to xMax
// across and z from zMax to zMin along, around the centre, with the
// texture's corners, then their middle; all opaque black.
void SetShadowQuad(CarDecalVertex out[5], const Vec3& centre, const Vec3& across, const Vec3& along,
                   float xMin, float xMax, float zMin, float zMax) {
    auto corner = [&](float x, float z) { return centre + across * x + along * z; };
    // Order is front left, front right, rear left, rear right. kCarShadowIndices fans its
    // triangles around vertex 4 on that basis, so another order would fold the quad over itself.
    const Vec3 p0 = corner(xMin, zMax), p1 = corner(xMax, zMax), p2 = corner(xMin, zMin),
               p3 = corner(xMax, zMin);
    out[0] = DecalVertex(p0, kOpaqueBlack, 0.0f, 0.0f);
    out[1] = DecalVertex(p1, kOpaqueBlack, 1.0f, 0.0f);
    out[2] = DecalVertex(p2, kOpaqueBlack, 0.0f, 1.0f);
    out[3] = DecalVertex(p3, kOpaqueBlack, 1.0f, 1.0f);
    out[4] = DecalVertex((p0 + p1 + p2 + p3) * 0.25f, kOpaqueBlack, 0.5f, 0.5f);
}

// The race's ground-shadow draw: the view's matrices, the shadow programs,
// the texture, alpha blending over the depth-tested ground; four triangles.
void DrawGroundShadowQuad(RenderDevice& device, Texture* texture, const CarDecalVertex vertices[5]) {
    float transposed[16];
    // One buffer serves both matrices, so each upload has to come before the next transpose.
    TransposeMatrix4(ViewMatrix, transposed);
    SetVertexConstant("ViewMtx", transposed, 3);
    TransposeMatrix4(ProjectionMatrix, transposed);
    SetVertexConstant("ProjMtx", transposed, 4);
    device.SetVertexDeclaration(Shaders.VertexLayouts[24]);
    device.SetVertexShader(Shaders.VertexPrograms[39]);
    device.SetPixelShader(Shaders.PixelPrograms[51]);
    const float brightness[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetPixelConstant("SpurBrightness", brightness, 1);
    device.SetTexture(0, texture);
    device.SetSamplerState(0, SharedStates.SamplerBilinearClamp);
    device.SetBlendState(SharedStates.BlendAlpha);
    // This state stays set on return; DrawDecals and DrawShadow both change it back to
    // DepthTestWrite.
    device.SetDepthStencilState(SharedStates.DepthTest);
    device.DrawIndexedUserPrimitives(4, kCarShadowIndices, vertices, sizeof(CarDecalVertex), 5);
}

// The shadow, then the cone added over it, of a car's decals; the states
// the ground pass expects afterwards.
void DrawDecals(RenderDevice& device, Texture* shadowTexture, const CarDecals& decals) {
    // Has to come first: the cone sets no matrices, vertex layout or vertex program of its own and
    // draws with those the shadow has set.
    DrawGroundShadowQuad(device, shadowTexture, decals.shadowVertices);
    if (decals.cone) {
        device.SetBlendState(SharedStates.BlendAdditive);
        device.SetTexture(0, StdTextures.LightConeTexture);
        device.SetSamplerState(0, SharedStates.SamplerBilinearClamp);
        device.SetPixelShader(Shaders.PixelPrograms[96]);
        const float intensity[4] = {decals.coneIntensity, decals.coneIntensity, decals.coneIntensity,
                                    decals.coneIntensity};
        SetPixelConstant("TrafficLightConeIntensity", intensity, 1);
        device.DrawIndexedUserPrimitives(4, kCarConeIndices, decals.coneVertices, sizeof(CarDecalVertex), 6);
    }
    // Needed with or without a cone, since the shadow alone leaves the depth state changed and the
    // cone leaves additive blending on.
    device.SetBlendState(SharedStates.BlendAlpha);
    device.SetDepthStencilState(SharedStates.DepthTestWrite);
}

// The cone's six vertices ahead of a car: near corners w to either side at
// the front s, far corners 3w to either side d further on, and the two
// points on the centre line; p lies on the ground under the car, F points
// forward and L to the car's right.
void SetCone(CarDecalVertex out[6], const Vec3& p, const Vec3& L, const Vec3& F, float w, float s, float d) {
    // The texture's top row lies along the far edge and its bottom row along the near one. With w
    // 20, s 25 and d 100, the far corners are 60 to either side at 125 ahead, the near ones 20 to
    // either side at 25.
    out[0] = DecalVertex(p - L * (3.0f * w) + F * (s + d), kOpaqueWhite, 0.0f, 0.0f);
    out[1] = DecalVertex(p + L * (3.0f * w) + F * (s + d), kOpaqueWhite, 1.0f, 0.0f);
    out[2] = DecalVertex(p - L * w + F * s, kOpaqueWhite, 0.0f, 1.0f);
    out[3] = DecalVertex(p + L * w + F * s, kOpaqueWhite, 1.0f, 1.0f);
    out[4] = DecalVertex(p + F * (s + d), kOpaqueWhite, 0.5f, 0.0f);
    out[5] = DecalVertex(p + F * s, kOpaqueWhite, 0.5f, 1.0f);
}

Vec3 ProbeOffset(const Trailer& trailer, int32_t probe) {
    // Taken relative to the body and scaled from the body's units to those of the drawn world, ten
    // to one. Differences between probes need no more than this; BuildTrailerShadow adds the
    // body's position back for the centre.
    return (trailer.GroundProbes[probe].hitPoint - trailer.Body.position) * 10.0f;
}

}  // namespace

TrafficDrawFrame TrafficDrawFrameOf(const RenderView& view, const WorldPassInputs& inputs) {
    TrafficDrawFrame frame;
    frame.started = RaceOf(inputs).TrafficStarted != 0;
    frame.replay = ReplayOf(inputs).ReplayPlaying != 0;
    frame.dark = inputs.CarNightLights;
    std::copy_n(view.position, 3, frame.camera);
    return frame;
}

CarDecals BuildCarDecals(const Car& car, const CarDecalInputs& inputs) {
    CarDecals out;
    const Model* body = ModelAt(car.ModelIndex);
    if ((car.Flags & kCarWheelContactBits) == 0 || body == nullptr) return out;
    const float* b = body->bounds;

    // The shadow's extents in the car's frame (x lateral, z along it).
    float xMin = b[0], xMax = b[3], zMin = b[2], zMax = b[5];
    const bool shared = car.ShadowShared != 0;
    // A shared shadow keeps the body model's box. Otherwise the width runs between the outer edges
    // of the rims, and a car with IsMinilader set takes this path even when its shadow is shared.
    if (!shared || car.IsMinilader) {
        const float front = car.MountFront[0];
        const float rear = car.MountRear[0];
        // Wheels 0 and 2 are on the left, 1 and 3 on the right, and the wider axle wins. With
        // mounts at 8 in front and 8.5 behind and rims reaching -1, xMin is min(-9, -9.5) - 0.05 =
        // -9.55.
        xMin = std::min(RimX(car, 0, false) - front, RimX(car, 2, false) - rear) - 0.05f;
        xMax = std::max(front + RimX(car, 1, true), rear + RimX(car, 3, true)) + 0.05f;
        zMin = b[2] - 0.05f;
        zMax = b[5] + 0.05f;
        if (car.IsMinilader) {
            zMin += 7.0f;
            zMax -= 10.0f;
        }
    }

    // The ground's frame from the four contact points.
    const Vec3 c0 = ContactOf(car, 0), c1 = ContactOf(car, 1), c2 = ContactOf(car, 2), c3 = ContactOf(car, 3);
    // From the middle of the rear contacts to the middle of the front ones; lateral runs from the
    // left pair to the right pair in the same way.
    const Vec3 forward = (c0 + c1) * 0.5f - (c2 + c3) * 0.5f;
    const Vec3 lateral = (c1 + c3) * 0.5f - (c0 + c2) * 0.5f;
    // Four contacts seldom form an exact rectangle, so forward and lateral may not be square to
    // each other. The crosses rebuild a square frame: n points up out of the ground, L to the
    // right and F ahead. Swapping the operands of any one would flip its axis.
    const Vec3 n = Normalised(Cross(forward, lateral));
    const Vec3 L = Normalised(Cross(n, forward));
    const Vec3 F = Normalised(Cross(L, n));

    const Vec3 a = (c0 + c1 + c2 + c3) * 0.25f;
    Vec3 centre;
    if (shared) {
        // Shifts the quad so that its middle lies on the mean contact point. With z from -20 to 24
        // the shift is 2 back, and the shadow reaches 22 both ways.
        centre = a - F * ((zMin + zMax) * 0.5f);
    } else {
        const Vec3 pos{car.Pos[0], car.Pos[1], car.Pos[2]};
        // Moves along F only, to the point level with the car's origin, so the extents, which are
        // measured from that origin, line up with the body while the quad stays on the ground.
        centre = a + F * Dot(pos - a, F);
    }
    // Lifts the quad off the surface, where it would otherwise fight the ground for depth.
    centre += n * 0.1f;

    out.shadow = true;
    SetShadowQuad(out.shadowVertices, centre, L, F, xMin, xMax, zMin, zMax);

    const bool highBeam = (car.LightFlags & kCarHighBeamLit) != 0;
    // The shadow is already filled in at this point, so leaving here returns it without a cone. A
    // lit high beam is enough by itself, even when the race has no night lights.
    if (car.Slot == inputs.viewCar || !inputs.coneTexture || !(inputs.nightLights || highBeam)) return out;

    // The cone has axes of its own: its sideways direction follows the front wheels alone, not the
    // mean of both axles.
    const Vec3 F2 = Normalised(forward);
    const Vec3 L2 = Normalised(c1 - c0);
    // Carries the length 0.5, which raises the cone above the shadow it is added over.
    const Vec3 up = Normalised(Cross(F2, L2)) * 0.5f;
    const float w = 2.0f * b[3];
    const float s = b[5];
    // With b[3] = 10, w is 20 and the cone is 100 long, or 150 on high beam.
    const float d = w * (highBeam ? 7.5f : 5.0f);
    out.cone = true;
    SetCone(out.coneVertices, centre + up, L2, F2, w, s, d);
    // Outside the night scene the strength drops to a quarter: 4 becomes 1, and 6 becomes 1.5.
    out.coneIntensity = (highBeam ? 6.0f : 4.0f) * (inputs.nightScene ? 1.0f : 0.25f);
    return out;
}

void DrawCarShadowAndLightCone(const Car& car, const CarDecalInputs& inputs) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    const CarDecals decals = BuildCarDecals(car, inputs);
    if (!decals.shadow) return;
    DrawDecals(*device, car.ShadowTexture, decals);
}

CarDecals BuildTrafficDecals(const TrafficCar& car, const TrafficDecalInputs& inputs) {
    CarDecals out;
    const TrafficVehicleType* type = car.Type();
    const Model* body = type != nullptr ? ModelAt(type->MainModel) : nullptr;
    // A missing type leaves body null, so this test also covers the uses of type below.
    if (body == nullptr || car.Active == 0) return out;
    // All four wheels must be down here, whereas BuildCarDecals goes on with a single contact bit
    // set.
    for (int32_t i = 0; i < 4; ++i)
        if (car.WheelOnGround[i] == 0) return out;
    const float* b = body->bounds;

    // The contact points: 0 front left, 1 front right, 2 rear left, 3 rear
    // right, in the world.
    Vec3 c[4];
    const Vec3 position = LoadVec3(car.Position);
    for (int32_t i = 0; i < 4; ++i) {
        const bool front = i < 2;
        const float track = front ? type->FrontTrack : type->RearTrack;
        // The lowest point of the wheel in the car's own frame: odd wheels go to the right, and
        // the height is the axle's plus the suspension travel less the radius. Wheel 2, for
        // example, lies at -RearTrack and RearAxleZ.
        const Vec3 local{(i & 1) != 0 ? track : -track,
                         car.WheelSuspension[i] - type->WheelRadius + (front ? type->FrontY : type->RearY),
                         front ? type->FrontAxleZ : type->RearAxleZ};
        c[i] = position + Mul(car.Orientation, local);
    }
    // The ground's frame from the two diagonals.
    const Vec3 n = Normalised(Cross(c[0] - c[3], c[1] - c[2]));
    const Vec3 along = (c[0] + c[1]) * 0.5f - (c[2] + c[3]) * 0.5f;
    // Taking out the part along n makes F lie in the ground plane, so L comes out at unit length
    // without being normalised.
    const Vec3 F = Normalised(along - n * Dot(along, n));
    const Vec3 L = Cross(n, F);
    const Vec3 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;

    out.shadow = true;
    SetShadowQuad(out.shadowVertices, centre + n * 0.2f, L, F, b[0], b[3], b[2], b[5]);

    const bool headlights = (car.LightBits & kTrafficHeadlightsLit) != 0;
    if (!inputs.coneTexture || !(inputs.dark || headlights)) return out;
    // The same width, length and strength figures as in BuildCarDecals, but with no exception for
    // a followed car.
    const float w = 2.0f * b[3];
    out.cone = true;
    SetCone(out.coneVertices, centre + n * 0.5f, L, F, w, b[5], w * (headlights ? 7.5f : 5.0f));
    out.coneIntensity = (headlights ? 6.0f : 4.0f) * (inputs.nightScene ? 1.0f : 0.25f);
    return out;
}

void DrawTrafficLightCones(const TrafficRecord* record, const RenderView& view,
                           const WorldPassInputs& inputs) {
    MarkPass("DrawTrafficLightCones");
    RenderDevice* device = CurrentRenderDevice;
    if (record == nullptr || record->Cars == nullptr || device == nullptr ||
        RaceOf(inputs).TrafficStarted == 0)
        return;
    TrafficDecalInputs decalInputs;
    decalInputs.dark = inputs.CarNightLights;
    decalInputs.nightScene = Scenario.NightFlag;
    decalInputs.coneTexture = StdTextures.LightConeTexture != nullptr;
    const float range = record->TrafficViewRange;
    // The smaller of the two counts keeps the loop within the record's capacity should the active
    // count be larger.
    const int32_t n = std::min(record->ActiveTrafficCount, record->TrafficCapacity);
    for (int32_t i = 0; i < n; ++i) {
        const TrafficCar& car = record->Cars[i];
        // Squares are compared, so no root is needed. A car exactly at the range is still drawn; a
        // NaN distance is not.
        if (!(DistanceSquared(car.Position, view.position) <= range * range)) continue;
        const CarDecals decals = BuildTrafficDecals(car, decalInputs);
        if (decals.shadow) DrawDecals(*device, StdTextures.CarShadowTexture, decals);
    }
}

TrailerShadow BuildTrailerShadow(const Trailer& trailer) {
    TrailerShadow out;
    if (trailer.Type == nullptr) return out;
    // A single probe without a hit drops the whole shadow, as the ground frame needs all four
    // points.
    for (const RayProbe& probe : trailer.GroundProbes)
        if (probe.hit == 0) return out;
    const float* b = trailer.Type->Bounds;
    // The probes lie at the box's corners: 0 front left, 1 front right, 2
    // rear left, 3 rear right.
    Vec3 p[kTrailerProbes];
    for (int32_t i = 0; i < kTrailerProbes; ++i)
        p[i] = ProbeOffset(trailer, i);
    const Vec3 along = (p[0] + p[1]) * 0.5f - (p[2] + p[3]) * 0.5f;
    const Vec3 across = (p[1] + p[3]) * 0.5f - (p[0] + p[2]) * 0.5f;
    Vec3 n = Normalised(Cross(along, across));
    // Keeps n pointing up even if the probes give the opposite turn; otherwise the 0.2 lift below
    // would push the shadow under the ground and width would change sides.
    if (n.y < 0.0f) n = n * -1.0f;
    const Vec3 forward = trailer.Body.WorldOffset(Vec3{0.0f, 0.0f, 1.0f});
    // The direction comes from the body and not from the probes, laid flat into the ground plane.
    // On level ground a forward of (0, 0.6, 0.8) loses its 0.6 and becomes (0, 0, 1).
    const Vec3 length = Normalised(forward - n * Dot(forward, n));
    const Vec3 width = Cross(n, length);

    // The probes are offsets from the body, so its position, times ten, is added here. The last
    // term centres the box on the mean probe: with z from -30 to 50 it moves back 10, and the
    // shadow reaches 40 each way.
    const Vec3 centre = (p[0] + p[1] + p[2] + p[3]) * 0.25f + trailer.Body.position * 10.0f + n * 0.2f -
                        length * ((b[2] + b[5]) * 0.5f);
    out.shadow = true;
    SetShadowQuad(out.vertices, centre, width, length, b[0], b[3], b[2], b[5]);
    return out;
}

void DrawShadow(const Trailer& trailer) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    const TrailerShadow shadow = BuildTrailerShadow(trailer);
    if (!shadow.shadow) return;
    // Type can be used without a test, since BuildTrailerShadow sets the shadow only for a trailer
    // that has one.
    DrawGroundShadowQuad(*device, trailer.Type->ShadowTexture, shadow.vertices);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
}

VehicleDrawFacts VehicleDrawFactsOf(const Car& car) {
    VehicleDrawFacts facts;
    facts.finished = (car.Flags & kCarOutOfRace) != 0;
    facts.cockpitOnly = car.LookBack != 0;
    facts.forceDraw = car.ForceDrawCount;
    facts.timers[0] = car.ForceFarTimer;
    facts.timers[1] = car.WreckDelay;
    return facts;
}

void PrepareVehicles(const RenderView& view, const WorldPassInputs& inputs, const VehicleViewRace& race) {
    MarkPass("PrepareVehicles");
    TrailerTables& trailers = Trailers();
    // Has to come before the cars are prepared, as they set these marks again. One left over from
    // an earlier view would make SubmitCarsForRender draw decals for a car that is out of this
    // view.
    for (int32_t i = 0; i < trailers.TrailerCount; ++i)
        trailers.Trailers[static_cast<size_t>(i)].Visible = 0;
    CarArray& cars = Cars();
    CarRenderContext context;
    context.View = &view;
    context.DrawLimit = inputs.CarDrawLimit;
    context.InRaceMenu = inputs.InRaceMenu;
    context.ReplayPlaying = ReplayOf(inputs).ReplayPlaying != 0;
    const VehicleViewKind kind = VehicleViewKindOf(view);
    for (int32_t i = 0; i < cars.NumCars; ++i) {
        Car& car = cars[i];
        // Placed ahead of the draw test, so a car that this view leaves out still has its sway
        // updated.
        if (car.Active != 0) car.UpdateHeadSway();
        if (car.Active != 0 && car.BodyEnabled != 0 &&
            VehicleDrawnInView(kind, race, i, VehicleDrawFactsOf(car))) {
            car.PrepareRender(context);
        } else {
            // Replaces what an earlier view left behind; SubmitCarsForRender takes any negative
            // value as out of view.
            car.ViewCulled = -1;
            car.QueuedForDraw = 0;
        }
    }
    SubmitLoosePropsForRender(RaceLooseProps, view);
    // Comes after the car loop, when the Visible marks for this view have been set.
    for (int32_t i = 0; i < trailers.TrailerCount; ++i)
        trailers.Trailers[static_cast<size_t>(i)].PrepareRender(view, false);
    if (inputs.Trains != nullptr) {
        for (int32_t i = 0; i < inputs.Trains->count; ++i)
            QueueTrainModel(inputs.Trains->cars[static_cast<size_t>(i)], view);
    }
    if (inputs.Helis != nullptr) {
        for (int32_t i = 0; i < inputs.Helis->count; ++i)
            QueueHeliModel(inputs.Helis->helis[static_cast<size_t>(i)], view);
    }
    if (inputs.Traffic != nullptr)
        QueueTrafficCarModels(*inputs.Traffic, view, TrafficDrawFrameOf(view, inputs));
}

void SubmitCarsForRender(const RenderView& view, const WorldPassInputs& inputs) {
    MarkPass("SubmitCarsForRender");
    const CarArray& cars = Cars();
    CarDecalInputs decalInputs;
    // Passes on the followed car's index so that BuildCarDecals leaves out that car's cone; its
    // shadow is still drawn.
    decalInputs.viewCar = view.followedCar;
    decalInputs.nightLights = inputs.CarNightLights;
    decalInputs.nightScene = Scenario.NightFlag;
    decalInputs.coneTexture = StdTextures.LightConeTexture != nullptr;
    for (int32_t i = 0; i < cars.NumCars; ++i) {
        const Car& car = cars[i];
        if (car.Active == 0) continue;
        // A car out of view whose trailer is drawn keeps its decals.
        if (car.ViewCulled < 0) {
            const Trailer* trailer = TrailerAt(car.TrailerIndex);
            if (trailer == nullptr || trailer->Visible == 0) continue;
        }
        DrawCarShadowAndLightCone(car, decalInputs);
    }
}

void SubmitTrailersForRender() {
    MarkPass("SubmitTrailersForRender");
    const TrailerTables& trailers = Trailers();
    for (int32_t i = 0; i < trailers.TrailerCount; ++i) {
        const Trailer& trailer = trailers.Trailers[static_cast<size_t>(i)];
        // Only the Free mark is tested, not Visible, so a trailer in use lays its shadow even when
        // its models are out of view.
        if (trailer.Free == 0) DrawShadow(trailer);
    }
}

}  // namespace bm
