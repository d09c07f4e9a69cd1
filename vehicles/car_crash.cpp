// Crash damage: sparks and crash strength, the car's crash reaction and the
// impact wear of a towed trailer's hits.
#include "vehicles/car_crash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/particles.h"
#include "gfx/buffers.h"
#include "physics/loose_props.h"
#include "platform/random.h"
#include "vehicles/body_parts.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "world/model_pose.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Turns one contact into its visible and mechanical results. Car::ApplyCrash hands the crash to
// DeformBodyMesh, which emits sparks, measures a strength and, when damage applies, moves mesh
// vertices, panes and dummies around the contact point. The strength comes back to ApplyCrash,
// which adds shake and component damage from it and then tests the wheels against the velocity
// change itself. The dent code only widens a vertex range in the model; UploadDentedVertices later
// copies that range to the GPU buffers and empties it. Car::ApplyImpactWear repeats the damage
// sums without touching the mesh.
constexpr float kDentThreshold = 40.0f;
// Compared with slide-weighted values, while kDentThreshold is compared with DeformationFactor
// times speed change; passing either one is enough to get a strength back.
constexpr float kScrapeThreshold = 5.0f;
// The most one contact may emit in one call, however far SparkTime lags behind the race clock.
constexpr int32_t kMostSparks = 100;
constexpr uint32_t kSparkColour = 0xFFFFA040u;
constexpr float kWheelReattachTime = 7.0f;

// A fresh random byte: bits 8 to 15 of the generator's state after a step.
int32_t SparkByte() {
    return static_cast<int32_t>((SimpleRandomStep() >> 8) & 0xFFu);
}
// The sum of two bytes minus 255.
float SparkTriangle() {
    // Each byte is 0 to 255, so the result runs from -255 to 255 with values near 0 the most
    // frequent; sparks therefore cluster around the contact instead of filling a box evenly.
    const int32_t a = SparkByte();
    return static_cast<float>(a + SparkByte() - 255);
}

void EmitSparks(const EffectMoment& moment, int32_t count, const Vec3& at, const Vec3& n, const Vec3& w) {
    const float slide = Length(w);
    for (int32_t i = 0; i < count; ++i) {
        Vec3 r;
        // 255 / 102 = 2.5, so each coordinate scatters by at most 2.5 game units.
        r.x = SparkTriangle() * (1.0f / 102.0f);
        r.y = SparkTriangle() * (1.0f / 102.0f);
        r.z = SparkTriangle() * (1.0f / 102.0f);
        // Taking out the part along the normal keeps the start points in the contact plane, which
        // needs n to have unit length.
        const Vec3 position = at + r - n * Dot(r, n);
        Vec3 q;
        // The factor is 1/1020, so the sideways speed reaches a quarter of slide + 10: with a
        // slide of 30 it lies between -10 and 10.
        q.x = SparkTriangle() * (slide + 10.0f) * 0.0009803922f;
        const int32_t b0 = SparkByte();
        // Subtracting 63 instead of 255 shifts the range to -63 ... 447, so most sparks fly
        // towards positive y. With a slide of 30 the factor is 13 / 1020, giving about -0.8 to
        // 5.7.
        q.y = static_cast<float>(b0 + SparkByte() - 63) * (0.1f * slide + 10.0f) * 0.0009803922f;
        q.z = SparkTriangle() * (slide + 10.0f) * 0.0009803922f;
        // The random factor is 0.5 to 1.0, so between half and all of the scatter along the normal
        // is removed and the sparks leave flat along the surface.
        const float e = Dot(q, n) * (static_cast<float>(SparkByte()) / 510.0f + 0.5f);
        const Vec3 velocity = w + q - n * e;
        ParticleDescriptor spark;
        spark.emitter = 0;
        // Gives 768 to 1279, so sparks of one burst don't vanish together.
        spark.lifetime = static_cast<uint16_t>(768 + SimpleRandom() % 512u);
        spark.position[0] = position.x;
        spark.position[1] = position.y;
        spark.position[2] = position.z;
        spark.velocity[0] = velocity.x;
        spark.velocity[1] = velocity.y;
        spark.velocity[2] = velocity.z;
        spark.size = 0.75f;
        spark.colour = kSparkColour;
        EmitParticle(spark, moment);
    }
}

// The corner directions of the wheels (wheels 6 and 7 never break off).
constexpr float kWheelCorner[kCarWheelSlots][3] = {
    {-0.7071f, -1.0f, 0.7071f}, {0.7071f, -1.0f, 0.7071f}, {-0.7071f, -1.0f, -0.7071f},
    {0.7071f, -1.0f, -0.7071f}, {-1.0f, -1.0f, 0.0f},      {1.0f, -1.0f, 0.0f},
};

// Widens the model's range of vertices changed since the last upload.
void MarkDentedVertex(Model& mesh, int32_t vertex) {
    // A negative first vertex means an empty range. The last vertex needs no such test, because
    // its empty value of -1 loses to every valid index in the max.
    if (mesh.dentFirstVertex < 0 || vertex < mesh.dentFirstVertex) mesh.dentFirstVertex = vertex;
    mesh.dentLastVertex = std::max(mesh.dentLastVertex, vertex);
}

// The glass panes of a node near the hit crack, then break (one state per
// call); a gun hit breaks the panes it strikes.
void CrackPanes(const Model& mesh, const ModelNode& n, BodyPartSet& parts, int32_t node, const Vec3& pl,
                float excess, bool force) {
    // Two bits per pane, pane b at bit 2b, which is why a 16-bit word holds no more than eight
    // panes.
    uint16_t word = parts.Nodes[node].Panes;
    const uint16_t before = word;
    const int32_t paneCount = std::min<int32_t>(n.paneCount, 8);
    for (int32_t b = 0; b < paneCount; ++b) {
        const int32_t index = n.firstPane + b;
        if (index < 0 || static_cast<size_t>(index) >= mesh.panes.size()) break;
        const int32_t state = (word >> (2 * b)) & 3;
        // State 2 is final: a broken pane is neither measured nor changed again.
        if (state >= 2) continue;
        const GlassPane& pane = mesh.panes[static_cast<size_t>(index)];
        const Vec3 a0{pane.halfAxes[0][0], pane.halfAxes[0][1], pane.halfAxes[0][2]};
        const Vec3 a1{pane.halfAxes[1][0], pane.halfAxes[1][1], pane.halfAxes[1][2]};
        const Vec3 a2{pane.halfAxes[2][0], pane.halfAxes[2][1], pane.halfAxes[2][2]};
        Vec3 frame[3];
        // The frame turns the pane into an axis-aligned box, so the distance can be taken one axis
        // at a time. The half lengths fit its rows only while the pane's three half axes are
        // perpendicular.
        BuildOrthonormalBasis(a0, a1, frame);
        const Vec3 rel = pl - Vec3{pane.centre[0], pane.centre[1], pane.centre[2]};
        const float half[3] = {Length(a0), Length(a1), Length(a2)};
        float outside2 = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float c = Dot(rel, frame[axis]);
            // Only the part beyond the half length counts, so a point inside the box has distance
            // 0.
            if (c * c > half[axis] * half[axis]) {
                const float o = std::fabs(c) - half[axis];
                outside2 += o * o;
            }
        }
        float dist = std::sqrt(outside2);
        int32_t next = state;
        if (!force) {
            // The floor of 10 keeps a direct hit from dividing by 0. Up to that distance an excess
            // of 150 cracks a whole pane (150 / 10 = 15) and 300 breaks a cracked one.
            dist = std::max(dist, 10.0f);
            float s = excess / dist;
            if (dist > 20.0f) s *= 0.5f;
            // Both tests read the old state, not next, so even a huge excess takes a whole pane
            // only to cracked; the break needs another crash.
            if (state == 0 && s >= 15.0f) next = 1;
            if (state == 1 && s >= 30.0f) next = 2;
        } else if (dist < 3.0f) {
            next = 2;
        }
        // Clears the pane's two bits before writing the new state; for b = 2 the mask is 0x30.
        word = static_cast<uint16_t>((word & ~(3u << (2 * b))) | (static_cast<uint32_t>(next) << (2 * b)));
    }
    if (word != before) {
        // Written only on a change, so Cracked stays as it was when no pane reacted.
        parts.Nodes[node].Panes = word;
        parts.Cracked = 1;
    }
}

// The sparks of a crash that slides along the body, at the rate of the
// push into the surface times the slide.
void EmitCrashSparks(const CrashInfo& crash, DeformationHistory& history, float t, float slide,
                     const EffectMoment& at) {
    const Vec3& n = crash.Normal;
    const Vec3& w = crash.Tangent;
    const Vec3& v3 = crash.DeltaV;
    // Sparks per second: a harder push or a faster slide gives more, and a contact lacking either
    // gives none.
    const float rate = std::fabs(Dot(n, v3)) * slide;
    if (rate > 0.01f) {
        // The lower bound of 0.001 limits the rate to 1000 sparks per second.
        const float interval = std::max(1.0f / rate, 0.001f);
        // SparkTime is when the next spark is due. With an interval of 0.02 and a lag of 0.05 the
        // count is floor(2.5) + 1 = 3 and SparkTime moves on by 0.06, to 0.01 ahead of the clock;
        // a call at the same moment then gets floor(-0.5) + 1 = 0.
        const int32_t count = std::clamp(
            static_cast<int32_t>(std::floor((t - history.SparkTime) / interval)) + 1, 0, kMostSparks);
        // Advances even when the slide is too slow to show sparks, so those skipped are not made
        // up for later.
        history.SparkTime += static_cast<float>(count) * interval;
        if (slide >= 0.5f && count > 0) {
            // The body's position is held at a tenth of the game's scale, while LocalPoint is
            // already in game units; hence the factor of 10 before adding them.
            const Vec3 bodyPosition = history.Body != nullptr ? history.Body->position * 10.0f : Vec3{};
            EmitSparks(at, count, bodyPosition + crash.LocalPoint, n, w);
        }
    }
}

// The dummies of a node near the dent are pushed aside; those pushed far
// are hidden.
void PushDummiesAside(Model& mesh, const ModelNode& nd, const DeformationHistory& history, const Vec3& pm,
                      const Vec3& um, float r1, float excess) {
    const int32_t dummyCount = static_cast<int32_t>(mesh.dummies.size());
    int32_t steps = 0;
    // The dummies of a node form a linked list. Counting steps against the number of dummies ends
    // the walk even if the links form a loop.
    for (int32_t dIndex = nd.firstDummy; dIndex >= 0 && dIndex < dummyCount && steps < dummyCount; ++steps) {
        DummyNode& dummy = mesh.dummies[static_cast<size_t>(dIndex)];
        // The link is followed before any continue below, otherwise a skipped dummy would be
        // visited again until the steps run out.
        dIndex = dummy.link;
        if ((dummy.value & kDummyHidden) != 0) continue;
        Vec3 y{dummy.transform[12], dummy.transform[13], dummy.transform[14]};
        const Vec3 o{dummy.worldPosition[0], dummy.worldPosition[1], dummy.worldPosition[2]};
        const float limit = y.z < history.RearAxleZ || y.z > history.FrontAxleZ ? 1.5f : 1.1f;
        const float d = Length(y - pm);
        if (!(d < r1)) continue;
        // Mostly the direction of the velocity change, plus a fifth of a unit pointing away from
        // the contact, so the dent also spreads outwards.
        const Vec3 dir = (d > 0.0f ? (y - pm) * (1.0f / (5.0f * d)) : Vec3{}) + um;
        const float dirLength = Length(dir);
        if (!(dirLength > 0.0f)) continue;
        const double dd = static_cast<double>(d);
        // Dividing by dirLength makes f the distance moved. The cosines ripple the dent between
        // about 0.5 and 1.5 times its linear fall-off; at d = 0 with r1 = 4 and excess 60 it is
        // 1.5 * 4 * 60 * 0.002 = 0.72.
        const float f = static_cast<float>((std::cos(3.5 * dd) + std::cos(dd)) * 0.25 + 1.0) * (r1 - d) *
                        excess * 0.02f / dirLength * 0.1f;
        y += dir * f;
        // Measured from the rest position, so the pushes of several crashes add up towards the
        // same limit.
        const float moved = Length(y - o);
        if (moved > limit) y = o + (y - o) * (limit / moved);
        dummy.transform[12] = y.x;
        dummy.transform[13] = y.y;
        dummy.transform[14] = y.z;
        // Uses the distance before the limit was applied. Dummies of kinds 1, 16 and 33 are moved
        // but stay visible.
        if (moved > 0.2f && dummy.kind != 1 && dummy.kind != 16 && dummy.kind != 33)
            dummy.value |= kDummyHidden;
    }
}

}  // namespace

// Works in stages with early returns. Sparks come first and need neither a model nor damage; the
// strength is settled before the damage switch is tested, so callers get it with damage off too.
// Everything after the radii changes the mesh, and there the node poses must be updated before the
// node loop reads them.
float DeformBodyMesh(const CrashInfo& crash, DeformationHistory& history, bool force, bool noDamage,
                     const CrashContext& context) {
    const float t = context.RaceClock;
    const Vec3& w = crash.Tangent;
    const Vec3& v3 = crash.DeltaV;
    // 1.
    history.SparkTime = std::clamp(history.SparkTime, t - 0.5f, t + 0.5f);
    // 2. Sparks.
    const float slide = Length(w);
    EmitCrashSparks(crash, history, t, slide, context.Frame.Effects);
    // 3. Strengths; a model without a scrape buffer takes no scrape.
    const float v = Length(v3);
    const float impact = history.DeformationFactor * v;
    const Model* model = ModelAt(history.ModelIndex);
    const bool scrapeBuffer = model != nullptr && !model->scrapes.empty();
    // The 0.5 lets a slide count even with hardly any velocity change. With a factor of 1, v = 10
    // and slide = 5 this is 10.5 * 5 * 0.2 = 10.5, which passes its threshold though the impact of
    // 10 does not pass the dent threshold.
    const float scrape = scrapeBuffer ? history.DeformationFactor * (v + 0.5f) * slide * 0.2f : 0.0f;
    if (model == nullptr || (impact <= kDentThreshold && scrape <= kScrapeThreshold && !force)) return 0.0f;
    // 4.
    const float strength = history.StrengthFactor * v;
    // 5.
    if (!context.DamageOn || noDamage) return strength;
    // 6. Radii and excesses.
    const float r1 = std::clamp(impact * 0.02f, 4.0f, 10.0f);
    // Like r1 this stays between 4 and 10 units: a scrape of 600 reaches 6 units, and anything up
    // to 400 uses the minimum.
    const float r2 = std::clamp(scrape * 0.01f, 4.0f, 10.0f);
    const float scrapeExcess = std::max(scrape - kScrapeThreshold, 0.0f);
    float excess = impact - kDentThreshold;
    if (excess < 0.0f) {
        // A contact that passed only the scrape threshold ends here with the mesh unchanged. A
        // forced hit goes on with excess 0, which makes the terms scaled by it zero while panes
        // can still break.
        if (!force) return strength;
        excess = 0.0f;
    }
    Model& mesh = *ModelAt(history.ModelIndex);
    // 7. The model frame: the rows of the body's rotation are its axes.
    const Mat3 m = history.Body != nullptr ? history.Body->rotation : Mat3{};
    const Vec3 pm = Mul(m, crash.LocalPoint);
    // Unit direction of the velocity change, or zero when there is none, as dividing by v would
    // fail.
    const Vec3 um = v > 0.0f ? Mul(m, v3 * (1.0f / v)) : Vec3{};
    // 8. Every node's pose in model space (at the origin, unturned).
    static constexpr float kIdentity[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BodyPartSet* parts = history.BodyParts;
    const int32_t partNodes = parts != nullptr ? parts->NodeCount : 0;
    const NodeAngles* angles = partNodes > 0 ? reinterpret_cast<const NodeAngles*>(parts->Pose) : nullptr;
    // Fills the nodes' world matrices that the loop below reads; the identity matrix as root makes
    // them model-space poses. Without body parts the angles are null.
    UpdateNodeMatrices(mesh, kIdentity, 0, angles);
    mesh.deformed = true;
    // The scrape buffer only when it matches the mesh.
    float* scrapes = mesh.scrapes.size() == mesh.vertices.size() ? mesh.scrapes.data() : nullptr;
    if (scrapes != nullptr) mesh.scraped = true;
    // 9.
    const float k = std::sqrt(history.DeformationFactor) * 0.6f + 0.4f;
    const int32_t vertexCount = static_cast<int32_t>(mesh.vertices.size());
    const bool haveRest = mesh.restCopy.size() == mesh.vertices.size();
    const int32_t nodeCount = static_cast<int32_t>(mesh.nodes.size());
    // 10.
    for (int32_t node = 0; node < nodeCount; ++node) {
        const ModelNode& nd = mesh.nodes[static_cast<size_t>(node)];
        // Skips the whole node, its panes and dummies included.
        if (nd.partCount <= 0) continue;
        // 10.1 The node frame.
        const Vec3 pivot{nd.world[12], nd.world[13], nd.world[14]};
        Mat3 rp;
        SetRow(rp, 0, Vec3{nd.world[0], nd.world[1], nd.world[2]});
        SetRow(rp, 1, Vec3{nd.world[4], nd.world[5], nd.world[6]});
        SetRow(rp, 2, Vec3{nd.world[8], nd.world[9], nd.world[10]});
        // The rows are the node's axes, so the product gives the contact point in the node's own
        // coordinates, the space its vertices are stored in.
        const Vec3 pl = Mul(rp, pm - pivot);
        const Vec3 ul = Mul(rp, um);
        // 10.2 The dent amount of the node's part.
        float amount = 0.0f;
        const Vec3 axis{nd.values[0], nd.values[1], nd.values[2]};
        // The part's base dent depends on how well the hit lines up with the node's axis: for an
        // excess of 100 it is 0.05 along the axis and 0.025 across it. A near-zero axis or push
        // leaves it at 0, since neither could be normalised.
        if (partNodes > 0 && Length(axis) > 0.001f && Length(ul) > 0.0f)
            amount = (std::fabs(Dot(ul * (1.0f / Length(ul)), axis * (1.0f / Length(axis)))) + 1.0f) * 0.5f *
                     excess * 0.0005f;
        // 10.3 The vertices.
        for (int32_t part = nd.firstPart; part < nd.firstPart + nd.partCount; ++part) {
            if (part < 0 || static_cast<size_t>(part) >= mesh.parts.size()) break;
            const ModelPart& range = mesh.parts[static_cast<size_t>(part)];
            const int32_t first = std::max(range.firstVertex, 0);
            const int32_t last = std::min(range.lastVertex, vertexCount - 1);
            for (int32_t i = first; i <= last; ++i) {
                MoxVertex& vertex = mesh.vertices[static_cast<size_t>(i)];
                Vec3 x{vertex.position[0], vertex.position[1], vertex.position[2]};
                float d = Length(x - pl);
                // The paint is scraped off around the contact.
                if (scrapes != nullptr && d < r2 && scrapeExcess > 0.0f) {
                    // Falls off linearly to nothing at r2 and adds up over crashes; at the centre
                    // a scrape excess of 100 adds 0.2.
                    scrapes[i] += (r2 - d) / r2 * scrapeExcess * 0.002f;
                    MarkDentedVertex(mesh, i);
                }
                if (!(d < r1)) continue;
                // Without a matching rest copy the current position stands in for it, and the
                // limit then bounds this one hit instead of the sum of all.
                const Vec3 o = haveRest ? Vec3{mesh.restCopy[static_cast<size_t>(i)].position[0],
                                               mesh.restCopy[static_cast<size_t>(i)].position[1],
                                               mesh.restCopy[static_cast<size_t>(i)].position[2]}
                                        : x;
                const Vec3 dir = (d > 0.0f ? (x - pl) * (1.0f / (5.0f * d)) : Vec3{}) + ul;
                const float dirLength = Length(dir);
                if (!(dirLength > 0.0f)) continue;
                const double dd = static_cast<double>(d);
                // The dummies' formula with a stronger ripple. At d = 0 with r1 = 4 and excess 60
                // the move is 1.66 * 4 * 60 * 0.002 = 0.797; between the axles with k = 1 the
                // limit below cuts that to 0.75.
                const float f = static_cast<float>((std::cos(3.5 * dd) + std::cos(dd)) * 0.33 + 1.0) *
                                (r1 - d) * excess * 0.02f / dirLength * 0.1f;
                // Takes the unlimited move, so a part already bent to its limit still collects
                // dent amount.
                amount = std::max(amount, std::fabs(f));
                // The model-space z of the vertex (through the node's pose).
                const float z = x.x * nd.world[2] + x.y * nd.world[6] + x.z * nd.world[10] + nd.world[14];
                // The overhangs beyond the axles may give twice as far as the middle of the body.
                const float limit = (z < history.RearAxleZ || z > history.FrontAxleZ ? 1.5f : 0.75f) * k;
                x += dir * f;
                const float moved = Length(x - o);
                if (moved > limit) {
                    x = o + (x - o) * (limit / moved);
                    d = limit / moved;
                }
                const double gd = static_cast<double>(d);
                const float g =
                    std::min(static_cast<float>((std::cos(3.5 * gd) + std::cos(gd) + 2.0) * 0.3 + 1.0) *
                                 (r1 - d) / r1 * excess * 0.05f,
                             10.0f) *
                    0.05f;
                Vec3 c;
                // Three separate statements fix which draw goes to which axis; as arguments of one
                // call their order would be open.
                c.x = static_cast<float>(SimpleRandom() % 200u);
                c.y = static_cast<float>(SimpleRandom() % 200u);
                c.z = static_cast<float>(SimpleRandom() % 200u);
                Vec3 normal{vertex.normal[0], vertex.normal[1], vertex.normal[2]};
                // Tilts the normal against the push and roughens it at random, so the dent catches
                // light unevenly. g is at most 0.5, which gives a tilt of up to 0.1 and a jitter
                // of up to 0.25 per axis.
                normal = normal - ul * (0.2f * g) + (c - Vec3{100.0f, 100.0f, 100.0f}) * (0.005f * g);
                const float normalLength = Length(normal);
                // A normal that cancels out to zero is stored as it is instead of being divided by
                // 0.
                if (normalLength > 0.0f) normal = normal * (1.0f / normalLength);
                vertex.position[0] = x.x;
                vertex.position[1] = x.y;
                vertex.position[2] = x.z;
                vertex.normal[0] = normal.x;
                vertex.normal[1] = normal.y;
                vertex.normal[2] = normal.z;
                MarkDentedVertex(mesh, i);
            }
        }
        // 10.4 The glass panes of the node.
        if (parts != nullptr && node < partNodes) CrackPanes(mesh, nd, *parts, node, pl, excess, force);
        // 10.5 The dummies are pushed aside; those pushed far are hidden.
        PushDummiesAside(mesh, nd, history, pm, um, r1, excess);
        // 10.6 The node's part takes the dent (not during a replay).
        if (partNodes > 0 && node < partNodes && !context.Replay.Playback && nd.radius > 0.0f)
            parts->Nodes[node].DentAmount +=
                amount / std::sqrt(nd.radius) * context.Frame.DamageTable().CrashBodyPart;
    }
    // 11. The snapshot of this time stamp.
    history.RecordDent(context.Replay);
    // 12.
    return strength;
}

// Copies one contiguous span, so untouched vertices between two dents go along. For vertices 10 to
// 19 that is ten entries, or 40 bytes from offset 40 in the dirt buffer with 4-byte floats.
void UploadDentedVertices(Model& model) {
    const int32_t first = model.dentFirstVertex;
    const int32_t last = std::min(model.dentLastVertex, static_cast<int32_t>(model.vertices.size()) - 1);
    // Emptied before any of the returns below, so every path leaves the range clear.
    model.dentFirstVertex = model.dentLastVertex = -1;
    if (first < 0 || last < first) return;
    // The scrape values of the same vertices into the dirt buffer.
    if (model.dirtBuffer != nullptr && model.scrapes.size() == model.vertices.size()) {
        const auto offset = static_cast<uint32_t>(first) * sizeof(float);
        const auto size = static_cast<uint32_t>(last - first + 1) * sizeof(float);
        // The sum is made in 64 bits so that it can't wrap round and pass the size test.
        if (uint64_t{offset} + size <= model.dirtBuffer->size()) {
            if (void* target = model.dirtBuffer->LockRange(offset, size)) {
                std::memcpy(target, model.scrapes.data() + first, size);
                model.dirtBuffer->Unlock();
            }
        }
    }
    // Tested only now because the dirt buffer is filled independently of the vertex buffer.
    if (model.vertexBuffer == nullptr) return;
    const auto offset = static_cast<uint32_t>(first) * sizeof(MoxVertex);
    const auto size = static_cast<uint32_t>(last - first + 1) * sizeof(MoxVertex);
    if (uint64_t{offset} + size > model.vertexBuffer->size()) return;
    void* target = model.vertexBuffer->LockRange(offset, size);
    if (target == nullptr) return;
    std::memcpy(target, model.vertices.data() + first, size);
    model.vertexBuffer->Unlock();
}

// Row 2 has to come before row 1, which is built from it. For a = (2, 0, 0) and b = (1, 3, 0) the
// rows are (1, 0, 0), (0, 1, 0) and (0, 0, 1). If a and b are parallel or one is zero, the cross
// product vanishes and rows 1 and 2 stay zero.
void BuildOrthonormalBasis(const Vec3& a, const Vec3& b, Vec3 rows[3]) {
    const auto unit = [](const Vec3& u) {
        const float length = Length(u);
        return length > 0.0f ? u * (1.0f / length) : u;
    };
    rows[0] = unit(a);
    rows[2] = unit(Cross(rows[0], b));
    rows[1] = unit(Cross(rows[2], rows[0]));
}

// Shake and MaxCrashStrength are updated before the damage test, so they also follow crashes with
// damage off. The shake starts above a strength of 6.25; a strength of 100 adds 10 * 0.04 - 0.1 =
// 0.3.
void Car::ApplyCrash(const CrashInfo& crash, const CrashContext& context) {
    // 1.
    const float s = DeformBodyMesh(crash, Deformation, false, NoDamage != 0, context);
    // 2.
    ImpactShake += std::clamp(std::sqrt(s) * 0.04f - 0.1f, 0.0f, 1.0f);
    MaxCrashStrength = std::max(MaxCrashStrength, s);
    // 3.
    if (!context.DamageOn || NoDamage != 0) return;
    // 4.
    const Vec3& v = crash.DeltaV;
    const float speed = Length(v);
    if (s > 40.0f && speed > 0.0f) {
        const DamageParams& p = context.Frame.DamageTable();
        const Vec3 u = v * (1.0f / speed);
        // Rises linearly from 0 at a strength of 40 to 1 at 120 and has no upper bound.
        const float c = (s - 40.0f) * 0.0125f;
        HullDamage += p.CrashHull * c;
        BrakeDamage += p.CrashBrake * c;
        // Engine and gearbox wear counts only the share of the push along the body's y axis, and
        // the chassis below only that along x; a push purely along z wears hull and brakes alone.
        const float e = std::fabs(Dot(u, Row(Body.rotation, 1))) * c;
        EngineDamage += p.CrashMotor * e;
        GearboxDamage += p.CrashGearbox * e;
        float h = std::fabs(Dot(u, Row(Body.rotation, 0))) * c;
        if (CarData.DamageScaled != 0) h *= p.ShockOffroad;
        ChassisDamage += p.CrashChassis * h;
    }
    // 5. Wheels break off and roll away as loose props of their rims.
    if ((Flags & kCarComputerDriven) != 0 || NoWheelDetach != 0 || context.Props == nullptr) return;
    // V in the car's frame: Rot transposed times V (Rot's columns are the
    // car's axes).
    Vec3 local;
    // The minus sign turns the velocity change round to point at the side that was struck, since a
    // car is pushed away from what it hits.
    local.x = -0.36f * (Rot[0] * v.x + Rot[3] * v.y + Rot[6] * v.z);
    local.y = -0.36f * (Rot[1] * v.x + Rot[4] * v.y + Rot[7] * v.z);
    local.z = -0.36f * (Rot[2] * v.x + Rot[5] * v.y + Rot[8] * v.z);
    const Vec3 carPosition{Pos[0], Pos[1], Pos[2]};
    // The clamp keeps i inside the per-wheel tables, whatever the count says.
    for (int32_t i = 0; i < std::clamp(WheelCount, 0, kCarWheelSlots); ++i) {
        Wheel& wheel = Wheels[i];
        if (wheel.detached != 0) continue;
        const Vec3 corner{kWheelCorner[i][0], kWheelCorner[i][1], kWheelCorner[i][2]};
        // Depends on the velocity change alone, not on the strength. A change of 400 along the
        // car's negative z gives 144 * 0.7071 = 101.8 for wheels 0 and 1, so both break off; one
        // of 280 straight up gives 100.8 for each of the six listed corners.
        if (Dot(local, corner) < 100.0f) continue;
        // The wheel's rim as it is drawn, where the wheel was.
        LooseProp* rim = SpawnLooseProp(*context.Props, context.Replay.Time, -1, RimModel[kRimOfWheel[i]], -1,
                                        wheel.centre * 10.0f, Transposed(wheel.worldRotation), 1.0f);
        // Without a prop the wheel stays on the car, so it can't vanish with nothing rolling away.
        if (rim == nullptr) continue;
        const Vec3 away = (rim->position - carPosition) * 0.2f;
        const float r1 = SimpleRandomFloat();
        const float r2 = SimpleRandomFloat();
        const float r3 = SimpleRandomFloat();
        // The rim is thrown away from the car and upwards; a downward share of the offset is
        // dropped so that it doesn't reduce the lift.
        rim->velocity = Vec3{3.0f - 6.0f * r1 + away.x, (r2 + 1.0f) * 6.0f + std::max(away.y, 0.0f),
                             3.0f - 6.0f * r3 + away.z};
        rim->angularVelocity = Vec3{};
        // Has to follow the velocity assignments, so that the copied state includes them.
        CopyObjectStateToBody(*rim);
        wheel.detached = 1;
        WheelReattachTime[i] = kWheelReattachTime;
    }
}

// Uses twice the velocity change where ApplyCrash uses the crash strength, so wear starts above a
// change of 20 and the factor c reaches 1 at 60. Past the threshold m can't be 0, which makes the
// division for u valid.
void Car::ApplyImpactWear(const Vec3& deltaV, bool damageOn, const DamageParams& p) {
    if (!damageOn) return;
    const float m = Length(deltaV);
    if (!(2.0f * m > 40.0f)) return;
    const float c = (2.0f * m - 40.0f) * 0.0125f;
    const Vec3 u = deltaV * (1.0f / m);
    HullDamage += p.CrashHull * c;
    BrakeDamage += p.CrashBrake * c;
    const float e = std::fabs(Dot(u, Row(Body.rotation, 1))) * c;
    // Limits the engine wear of a single impulse to 30; the other components take theirs in full.
    EngineDamage += std::min(p.CrashMotor * e, 30.0f);
    GearboxDamage += p.CrashGearbox * e;
    float h = std::fabs(Dot(u, Row(Body.rotation, 0))) * c;
    if (CarData.DamageScaled != 0) h *= p.ShockOffroad;
    ChassisDamage += p.CrashChassis * h;
}

}  // namespace bm
