// The wheels' marks on the ground, their dust, tyre smoke and spray, and the
// dirt the body picks up.

#include <algorithm>
#include <cmath>

#include "effects/clouds.h"
#include "effects/particles.h"
#include "effects/skid_marks.h"
#include "platform/random.h"
#include "platform/vec3.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "vehicles/wheel_ground.h"
#include "world/model_table.h"

namespace bm {
namespace {

constexpr uint16_t kLooseGround = 1;
constexpr uint16_t kSoftGround = 2;
constexpr uint16_t kWaterKind = 2;
// Limits how long dust lingers: from the cap, DustTimer needs three seconds without hard skidding
// to fall back to the 1.0 that clouds need.
constexpr float kMaxDust = 4.0f;
constexpr uint32_t kDustColour = 0xd8d8d8;
constexpr int32_t kCloudKindDust = 1;

// Per particle detail 0 ... 3.
constexpr float kCloudSpacingSq[4] = {25.0f, 16.0f, 9.0f, 4.0f};
constexpr float kCloudTimeBase[4] = {0.25f, 0.2f, 0.15f, 0.1f};
constexpr float kCloudTimeSpread[4] = {0.125f, 0.1f, 0.075f, 0.05f};
constexpr float kSmokeRate[4] = {2.5f, 3.0f, 3.5f, 4.0f};

int32_t Detail(const WheelEffectContext& context) {
    // The clamp keeps the result a valid index into the four-entry tables above.
    return std::clamp(context.ParticleDetail, 0, 3);
}

// 0 ... n-1 from the program's generator.
float Draw(uint32_t n) {
    return static_cast<float>(SimpleRandom() % n);
}

void Copy3(const float from[3], float to[3]) {
    std::copy_n(from, 3, to);
}

// The rim model's half width (half its bounding box's x extent); 1.0
// without a rim model.
float RimHalfWidth(const Car& car, int32_t wheel) {
    const Model* rim = ModelAt(car.RimModel[kRimOfWheel[wheel]]);
    return rim != nullptr ? (rim->bounds[3] - rim->bounds[0]) * 0.5f : 1.0f;
}

// The rims' size factor of the smoke: (the rim model's maximum x + 1) x 0.5;
// 1.0 without a rim model.
float RimSizeFactor(const Car& car, int32_t wheel) {
    const Model* rim = ModelAt(car.RimModel[kRimOfWheel[wheel]]);
    return rim != nullptr ? (rim->bounds[3] + 1.0f) * 0.5f : 1.0f;
}

// The surface under a wheel with a valid contact.
WheelSurface SurfaceUnder(const GroundContact& contact, const WheelEffectContext& context) {
    if (context.Ground == nullptr || contact.Valid == 0) return WheelSurface{};
    return context.Ground->Surface(contact.SurfaceId);
}

// Writes one edge of a strip at p: the corners p + side and p - side, raised
// by 0.1 along the normal.
void SetEdge(SkidCorner& plus, SkidCorner& minus, const float p[3], const float side[3],
             const float normal[3], uint32_t colour) {
    for (int k = 0; k < 3; ++k) {
        plus.position[k] = p[k] + side[k] + normal[k] * 0.1f;
        minus.position[k] = p[k] - side[k] + normal[k] * 0.1f;
    }
    plus.colour = colour;
    minus.colour = colour;
}

}  // namespace

// Each wheel's strip runs through three states: idle, started (a start point but no direction yet)
// and laying (corners 0 and 1 fixed, corners 2 and 3 following the wheel). A long, turned or
// tilted strip is handed to AddSkidMark and the next one continues from its end.
void Car::UpdateWheelTracks(const WheelEffectContext& context) {
    const float dt = context.FrameTime;
    if (dt <= 0.0f) return;
    const int32_t detail = Detail(context);
    for (int32_t i = 0; i < std::clamp(WheelCount, 0, kCarWheelSlots); ++i) {
        const bm::GroundContact& contact = GroundContact[i];
        const WheelSurface surface = SurfaceUnder(contact, context);
        // Soft ground is marked by a wheel that merely rolls, while loose ground needs a skid
        // above 0.5 or a spinning tyre.
        const bool soft = (surface.Flags & kSoftGround) != 0;
        const bool loose = (surface.Flags & kLooseGround) != 0;
        const bool spinning = TyreState[i] == 1;
        // 1.
        const bool marks = contact.Valid != 0 && (soft || (loose && (SkidAmount[i] > 0.5f || spinning)));
        // 2.
        DustTimer[i] = std::max(DustTimer[i] - dt, 0.0f);
        // Both timers run down before the marks test, so they also expire while the wheel is in
        // the air or leaves no mark.
        CloudTimer[i] = std::max(CloudTimer[i] - dt, 0.0f);
        SkidBuilder& strip = TrackStrip[i].Builder;
        const float* p = WheelContact[i];
        if (!marks) {
            // A running strip is closed once more, fading out.
            if (strip.state == kSkidLaying && DistanceSquared(p, strip.start) > 0.01f * 0.01f) {
                // Clearing the top byte sets the alpha of the far edge to 0, while the near edge
                // keeps its own, so the mark fades along its length.
                strip.mark.corners[2].colour &= 0x00ffffffu;
                strip.mark.corners[3].colour &= 0x00ffffffu;
                AddSkidMark(strip, context.Frame.Effects);
            }
            // A strip that was only started is dropped here without a mark, as it has no corners
            // yet.
            strip.state = kSkidIdle;
            continue;
        }
        // 3.
        uint32_t colour = 0;
        float alpha = 0.5f;
        if (soft) {
            colour = contact.Colour & 0x00ffffffu;
        } else {
            // A SkidAmount of 0.5 gives about 0.17, 0.7 gives 0.5, and from about 0.82 the cap of
            // 0.7 holds. A spinning tyre with SkidAmount below 0.4 gets a negative value, which
            // the clamp at edgeColour turns into 0.
            alpha = std::min((SkidAmount[i] - 0.4f) * 1.6666f, 0.7f);
            // The step's dt was already taken off above, so adding twice dt is a net gain of dt. A
            // hard skid, SkidAmount above about 0.79, must therefore last over a second from zero
            // before dust rises, whereas a spinning tyre raises it at once.
            if (alpha > 0.65f || spinning) DustTimer[i] = std::min(DustTimer[i] + 2.0f * dt, kMaxDust);
            if (DustTimer[i] > 1.0f || spinning) {
                // Whichever comes first releases a cloud: the timer for a slow wheel, the distance
                // for a fast one. At detail 3 the squared spacing of 4 means 2 units from the last
                // cloud.
                if (CloudTimer[i] <= 0.0f || DistanceSquared(p, CloudPos[i]) >= kCloudSpacingSq[detail]) {
                    Copy3(p, CloudPos[i]);
                    CloudTimer[i] = kCloudTimeBase[detail] + SimpleRandomFloat() * kCloudTimeSpread[detail];
                    const float d = DustTimer[i] + (spinning ? 1.0f : 0.0f);
                    const float r1 = Draw(1000);
                    const float r2 = Draw(1000);
                    const float still[3] = {0.0f, 0.0f, 0.0f};
                    // With a rim half width of 1.0 the size runs from 0.775 (r1 = 0) to about 1.27
                    // (r1 = 999).
                    const float size = ((r1 * 0.002f + 1.5f) * RimHalfWidth(*this, i) * 0.5f + 0.8f) * 0.5f;
                    SpawnCloud(context.Frame.Effects, p, still, size, 2.0f * d,
                               (r2 * 0.004f + 2.0f) * d * 0.25f, kDustColour, kCloudKindDust);
                }
            }
            // The tyre wears while it throws dust.
            if (context.DamageOn && i < 4)
                TyreWear[i] += DustTimer[i] * dt * context.Frame.DamageTable().TireTemp;
        }
        // Alpha goes into the top byte, so 0.5 becomes 127. The clamp must come before the cast,
        // since converting a negative float to an unsigned integer is undefined. On loose ground
        // colour is still 0, which makes the strip black.
        const uint32_t edgeColour =
            (static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24) | (colour & 0x00ffffffu);
        // 4.
        const Vec3 n = Wheels[i].contactNormal;
        float normal[3] = {n.x, n.y, n.z};
        // Without a contact normal the car's up axis, the middle column of Rot, stands in; a zero
        // normal would make the side vector zero and the strip without width.
        if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f) {
            normal[0] = Rot[1];
            normal[1] = Rot[4];
            normal[2] = Rot[7];
        }
        // One point gives no direction, so the first step only remembers where the strip starts
        // and the corners wait until the wheel has moved.
        if (strip.state == kSkidIdle) {
            Copy3(p, strip.start);
            Copy3(normal, strip.groundNormal);
            strip.startTime = context.Frame.Effects.raceClock;
            strip.direction[0] = strip.direction[1] = strip.direction[2] = 0.0f;
            TrackStrip[i].ContactId = contact.ContactId;
            strip.state = kSkidStarted;
            continue;
        }
        const float moved = std::sqrt(DistanceSquared(p, strip.start));
        // Guards the division by moved below and ignores jitter of a standing wheel.
        if (moved <= 0.01f) continue;
        float direction[3];
        for (int k = 0; k < 3; ++k)
            direction[k] = (p[k] - strip.start[k]) / moved;
        // The side vector: (normal x direction) x half width.
        const float h = RimHalfWidth(*this, i) * 1.067f;
        // With the normal along +y and travel along +z this points to +x with length h.
        const float side[3] = {(normal[1] * direction[2] - normal[2] * direction[1]) * h,
                               (normal[2] * direction[0] - normal[0] * direction[2]) * h,
                               (normal[0] * direction[1] - normal[1] * direction[0]) * h};
        // The first edge is built late, at the remembered start point, because its side vector
        // needs the direction found only now.
        if (strip.state == kSkidStarted) {
            SetEdge(strip.mark.corners[0], strip.mark.corners[1], strip.start, side, strip.groundNormal,
                    edgeColour);
            Copy3(direction, strip.direction);
            strip.state = kSkidLaying;
        }
        // Corner 3 is on the plus side like corner 0, and corner 2 on the minus side like corner
        // 1, so the corners 0 to 3 run round the outline. They are rewritten each step, which
        // stretches the strip to the wheel.
        SetEdge(strip.mark.corners[3], strip.mark.corners[2], p, side, normal, edgeColour);
        if (moved <= 1.0f) continue;
        // Both dot products are cosines for unit vectors: turn below 0.95 is a bend of more than
        // about 18 degrees, tilt below 0.98 a slope change of more than about 11.
        const float turn = direction[0] * strip.direction[0] + direction[1] * strip.direction[1] +
                           direction[2] * strip.direction[2];
        const float tilt = normal[0] * strip.groundNormal[0] + normal[1] * strip.groundNormal[1] +
                           normal[2] * strip.groundNormal[2];
        // A new contact id alone does not split the strip, so a flat surface made of many
        // triangles keeps long marks.
        const bool newGround = contact.ContactId != TrackStrip[i].ContactId && tilt < 0.98f;
        if (moved > 8.0f || turn < 0.95f || newGround) {
            // Copied before the call, so the next strip does not depend on what AddSkidMark leaves
            // in the builder.
            const SkidCorner first = strip.mark.corners[3];
            const SkidCorner second = strip.mark.corners[2];
            AddSkidMark(strip, context.Frame.Effects);
            // The next strip starts at the closing edge.
            strip.mark.corners[0] = first;
            strip.mark.corners[1] = second;
            Copy3(p, strip.start);
            Copy3(normal, strip.groundNormal);
            Copy3(direction, strip.direction);
            strip.startTime = context.Frame.Effects.raceClock;
            TrackStrip[i].ContactId = contact.ContactId;
            // Going straight to laying keeps the taken-over corners 0 and 1; the started state
            // would rebuild them and could open a gap at a bend.
            strip.state = kSkidLaying;
        }
    }
}

// The slip speed s of each touching wheel drives the body's dirt, the smoke and the spray. Smoke
// and spray each pair a running clock with the time the next particle is due, so one step can emit
// several or none.
void Car::EmitTyreSmoke(const WheelEffectContext& context) {
    const float dt = context.FrameTime;
    if (dt <= 0.0f) return;
    const int32_t detail = Detail(context);
    Model* body = ModelAt(ModelIndex);
    for (int32_t i = 0; i < std::clamp(WheelCount, 0, kCarWheelSlots); ++i) {
        const bm::GroundContact& contact = GroundContact[i];
        if (contact.Valid == 0) continue;
        // 1.
        const float factor = contact.SurfaceFactor;
        // The cockpit view suppresses the smoke of the first two wheels; their dirt and spray go
        // on.
        const bool smokes = factor > 0.0f && !(context.CockpitView && i < 2);
        const uint32_t smokeColour = contact.ShadedColour & 0x00ffffffu;
        const float rimSpeed = TyreRadius(i) * 0.1f * WheelSpin[i];
        // Zero when the rim turns as fast as the wheel travels. With SlipLong 30, a locked wheel
        // gives 30 and a rim speed of 35 gives -5.
        const float relativeSlip = SlipLong[i] - rimSpeed;
        const float s = std::sqrt(SlipLat[i] * SlipLat[i] + relativeSlip * relativeSlip);
        // 2.
        if (body != nullptr) {
            const float dirt = std::clamp(body->dirtLevel, 0.0f, 1.0f);
            // Growth slows as dirt builds up: full rate at 0, half at 0.25, none at 1. The added
            // 0.01 lets a surface with factor 0 still dirty the body a little. The clamp above
            // keeps the square root's argument from being negative.
            body->dirtLevel =
                std::min(dirt + s * (factor + 0.01f) * (1.0f - std::sqrt(dirt)) * dt * 0.0004f, 1.0f);
        }
        // 3.
        if (smokes) {
            SmokeClock[i] += dt;
            if (s <= 1.0f) {
                // Resetting both together leaves no backlog of clouds for the next slide.
                SmokeClock[i] = 0.0f;
                SmokeNext[i] = 0.0f;
            } else {
                const float sizeFactor = RimSizeFactor(*this, i);
                // Seconds between clouds: at detail 3, factor 0.5 and s = 5 this is 1 / (4 x 0.5 x
                // 5) = 0.1. The divisor is above zero because smokes requires a positive factor
                // and s exceeds 1 here.
                const float step = 1.0f / (kSmokeRate[detail] * factor * s);
                const float start = SmokeClock[i] - dt;
                // With dt 0.05, step 0.02 and both clocks at 0 before the step, clouds are due at
                // 0, 0.02 and 0.04, and 0.06 remains for the next step.
                while (SmokeNext[i] < SmokeClock[i]) {
                    // The due time as a fraction of the step, 0, 0.4 and 0.8 in that example,
                    // spreads the clouds between the previous and the present contact point
                    // instead of bunching them.
                    const float f = std::clamp((SmokeNext[i] - start) / dt, 0.0f, 1.0f);
                    // The random part spans about 0.4 x s to either side; at s = 10 that is -4 to
                    // 3.96 around SlipLat, before halving.
                    const float lateral = ((Draw(200) - 100.0f) * 0.01f * s * 0.4f + SlipLat[i]) * 0.5f;
                    const float vertical = -Draw(100) * 0.01f * s * 0.05f * 0.5f;
                    const float longitudinal = (relativeSlip - Draw(100) * 0.01f * s * 0.1f) * 0.5f;
                    // Into the world along the car's right, up and forward axes.
                    float velocity[3];
                    for (int r = 0; r < 3; ++r)
                        velocity[r] =
                            Rot[r * 3] * lateral + Rot[r * 3 + 1] * vertical + Rot[r * 3 + 2] * longitudinal;
                    float position[3];
                    for (int k = 0; k < 3; ++k) {
                        position[k] =
                            WheelContactPrev[i][k] + (WheelContact[i][k] - WheelContactPrev[i][k]) * f;
                        position[k] -= (1.0f - f) * velocity[k] * dt * 10.0f;
                    }
                    const float size = (Draw(1000) * 0.001f + 0.5f) * sizeFactor * 2.0f;
                    const float spin = Draw(1000) * 0.0015f + 0.5f;
                    SpawnCloud(context.Frame.Effects, position, velocity, size, spin, 1.0f, smokeColour,
                               kCloudKindDust);
                    // Adding to the due time, not restarting from the clock, carries the remainder
                    // over and keeps the rate independent of the step length.
                    SmokeNext[i] += step;
                }
            }
        }
        // 4.
        const WheelSurface surface = SurfaceUnder(contact, context);
        if (surface.Kind != kWaterKind) continue;
        // Halving means that spray starts at a slip above 2, while smoke starts above 1.
        const float w = s * 0.5f;
        SprayClock[i] += dt;
        if (w <= 1.0f) {
            SprayClock[i] = 0.0f;
            SprayNext[i] = 0.0f;
            continue;
        }
        while (SprayNext[i] < SprayClock[i]) {
            ParticleDescriptor drop;
            drop.emitter = kParticleWaterDrops;
            drop.lifetime = 1000;
            std::copy_n(WheelContact[i], 3, drop.position);
            for (int r = 0; r < 3; ++r)
                drop.velocity[r] = Rot[r * 3] * SlipLat[i] * 0.5f + Rot[r * 3 + 2] * relativeSlip * 0.5f;
            // Lifts the drops along the world's vertical axis, on top of half the slip along the
            // car's right and forward axes.
            drop.velocity[1] += w * 0.5f;
            drop.size = 1.0f;
            drop.colour = 0xc0ffffffu;
            EmitParticle(drop, context.Frame.Effects);
            // The random factor is 0.8 to 1.2, so w = 2 gives a drop every 0.04 to 0.06 seconds,
            // and faster slip shortens the gap.
            SprayNext[i] += (Draw(256) * 0.0015686274f + 0.8f) * 0.1f / w;
        }
    }
}

}  // namespace bm
