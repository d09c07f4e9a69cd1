#include "traffic/driving/obstacle_prediction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/moving_object.h"
#include "platform/random.h"
#include "traffic/driving/planned_path.h"
#include "traffic/driving/traffic_driving.h"
#include "traffic/graph/traffic_contacts.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"

namespace bm {

namespace {

constexpr float kTrainMargin = 100.0f;  // a train's box is this much larger all round
constexpr float kEdgeTolerance = 0.0001f;
constexpr float kHeightRange = 50.0f;     // contacts further above or below are not seen
constexpr float kStillVelocity2 = 0.01f;  // a contact slower than 0.1 m/s stands
// Below this |Vr|^2 the two move alike and never come closer: no time of
// closest approach (the division would give NaN for a key of the map).
constexpr float kSameVelocity2 = 1e-6f;
constexpr float kRequestHorizon = 10.0f;  // seconds ahead that a request is posted
constexpr float kCrawlSpeed = 5.55556f;   // 20 km/h past a light or loose thing
constexpr float kCreepSpeed = 3.6f;       // past a standing thing with room
constexpr float kCreepRoom = 1.2f;        // metres of overlap that leave room
constexpr float kNearEdge = 25.0f;        // an edge this near the path flashes (and honks)

struct Box2 {
    float minX, maxX, minZ, maxZ;
};

Box2 FootprintBox(const MovingObject& entity) {
    const MovingBounds b = entity.Bounds();
    const float grow = entity.Kind() == kMovingTrain ? kTrainMargin : 0.0f;
    return {b.min.x - grow, b.max.x + grow, b.min.z - grow, b.max.z + grow};
}

Vec3 Ground(const Vec3& v) {
    return Vec3{v.x, 0.0f, v.z};
}

float Dot2(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.z * b.z;
}

float Length2(const Vec3& a) {
    return Dot2(a, a);
}

// The flagged contacts' lateral reading across the path: the overlap of
// the two footprints seen from the path and whether the contact's edge is
// near it.
struct Lateral {
    bool overlap = false;
    float width = 0.0f;  // game units
    bool flash = false;
    bool horn = false;
};

Lateral LateralOverlap(const PlannedPath& path, const MovingObject& self, const MovingObject& other,
                       float side) {
    constexpr float kNone = std::numeric_limits<float>::max();
    float otherMin = kNone, otherMax = -kNone, selfMin = kNone, selfMax = -kNone;
    for (const Vec3& corner : Corners(other)) {
        const float o = LateralOffsetOf(path, corner);
        if (o == kNone) continue;
        otherMin = std::min(otherMin, o);
        otherMax = std::max(otherMax, o);
    }
    for (const Vec3& corner : Corners(self)) {
        const float o = LateralOffsetOf(path, corner);
        if (o == kNone) continue;
        selfMin = std::min(selfMin, o);
        selfMax = std::max(selfMax, o);
    }
    Lateral l;
    float otherEdge = 0.0f;
    if (side < 0.0f) {
        otherEdge = otherMin;
        l.overlap = !(otherMin > selfMax);
        l.width = otherMin - selfMax;
    } else {
        otherEdge = otherMax;
        l.overlap = !(selfMin > otherMax);
        l.width = otherMax - selfMin;
    }
    l.flash = std::fabs(otherEdge) < kNearEdge;
    l.horn = l.flash && l.overlap;
    return l;
}

}  // namespace

std::optional<float> ExtentToward(const MovingObject& entity, const Vec3& direction) {
    const Mat3 r = entity.Rotation();
    // The direction in the entity's own frame, on its ground plane.
    float dx = Dot(direction, Row(r, 0));
    float dz = Dot(direction, Row(r, 2));
    const float length = std::sqrt(dx * dx + dz * dz);
    if (!(length > 0.0f)) return std::nullopt;
    dx /= length;
    dz /= length;
    const Box2 box = FootprintBox(entity);
    const auto within = [](float v, float lo, float hi) {
        return v >= lo - kEdgeTolerance && v <= hi + kEdgeTolerance;
    };
    for (const float x : {box.maxX, box.minX}) {
        if (dx == 0.0f) break;
        const float s = x / dx;
        if (s > 0.0f && within(s * dz, box.minZ, box.maxZ)) return s;
    }
    for (const float z : {box.maxZ, box.minZ}) {
        if (dz == 0.0f) break;
        const float s = z / dz;
        if (s > 0.0f && within(s * dx, box.minX, box.maxX)) return s;
    }
    return std::nullopt;
}

std::optional<float> RearExtent(const MovingObject& entity) {
    return ExtentToward(entity, Row(entity.Rotation(), 2) * -1.0f);
}

std::array<Vec3, 4> Corners(const MovingObject& entity) {
    const Mat3 r = entity.Rotation();
    const Box2 box = FootprintBox(entity);
    const Vec3 p = entity.Position();
    const auto corner = [&](float x, float z) { return Ground(p + Row(r, 0) * x + Row(r, 2) * z); };
    return {corner(box.minX, box.minZ), corner(box.maxX, box.minZ), corner(box.maxX, box.maxZ),
            corner(box.minX, box.maxZ)};
}

float PredictObstacles(TrafficDriver& driver, float& obstacleDistance) {
    if (driver.path == nullptr || driver.contactSlot < 0 || driver.handle.vehicle == nullptr) return 0.0f;
    PlannedPath& path = *driver.path;
    const TrafficRegistry& registry = *path.registry;
    const TrafficContact* own = registry.contacts.Find(static_cast<uint32_t>(driver.contactSlot));
    if (own == nullptr || own->entity == nullptr) return 0.0f;
    const MovingObject& self = *own->entity;
    // Set-up 1.
    float position[3];
    driver.handle.vehicle->GetPosition(position);
    const Vec3 p{position[0], position[1], position[2]};
    std::vector<TrafficContact*>& near = driver.nearContacts;
    near.clear();
    if (ObstaclesNear(registry, p, near) == 0) return 0.0f;
    // Set-up 2. A vehicle standing still looks along its path.
    float velocity[3];
    driver.handle.vehicle->GetVelocity(velocity);
    Vec3 v{velocity[0], 0.0f, velocity[2]};
    if (Length2(v) < 1.0f) v = Normalised(Ground(PathTangent(path, driver.lookParam)));
    const float signedSpeed = SignedSpeed(driver);

    const MovingObject* chosen = nullptr;
    float earliest = std::numeric_limits<float>::max();
    float shift = 0.0f, distance = 0.0f;
    bool flash = false, horn = false, direct = false;
    for (const TrafficContact* contact : near) {
        const MovingObject& m = *contact->entity;
        // 1.
        if (!m.FlagA()) continue;
        const Vec3 mp = m.Position();
        if (std::fabs(p.y - mp.y) > kHeightRange) continue;
        // 2.
        Vec3 vo = Ground(m.Velocity());
        if (Length2(vo) < kStillVelocity2) vo = Vec3{};
        const Vec3 vr = vo - v;
        const Vec3 r = Ground(mp - p) * 0.1f;
        if (r.x == 0.0f && r.z == 0.0f) continue;
        // 3. Some are reacted to only from behind them.
        if (m.FlagC()) {
            const Vec3 heading = Normalised(Ground(Row(m.Rotation(), 2)));
            if (Dot2(Normalised(r), heading) < 0.5f) continue;
        }
        // 4.
        const float vr2 = Length2(vr);
        if (vr2 < kSameVelocity2) continue;
        const float tc = -Dot2(r, vr) / vr2;
        // 5. Behind the vehicle only a train counts.
        if (Dot2(v, r) < 0.0f && m.Kind() != kMovingTrain) continue;
        // 6.
        const std::optional<float> rm = ExtentToward(m, r * -1.0f);
        const std::optional<float> rs = ExtentToward(self, r);
        if (!rm || !rs) continue;
        const float side = v.x * r.z - v.z * r.x;
        // Whether the two footprints meet across the path, touching now or
        // at the closest approach: only then does this contact ask for a
        // speed. One that passes by posts nothing, else its earlier time
        // would put its leftover distance ahead of the request of the
        // contact that is really met.
        bool meets = false;
        // 7. Touching or nearly, within about 26 degrees ahead.
        const float rLength = std::sqrt(Length2(r));
        const float cosine = Dot2(r, v) / (rLength * std::sqrt(Length2(v)));
        if ((*rs + *rm) / 10.0f + 4.0f >= rLength && cosine >= 0.9f && cosine <= 1.1f) {
            const Lateral l = LateralOverlap(path, self, m, side);
            flash = l.flash;
            horn = l.horn;
            if (l.overlap) {
                chosen = &m;
                earliest = tc;
                distance = 0.0f;
                shift = l.width / 10.0f;
                direct = true;
                meets = true;
            }
        }
        // 8. The positions at the closest approach.
        const std::optional<float> rear = RearExtent(m);
        const float rb = rear ? *rear / 10.0f : 0.0f;
        const float speedO = std::sqrt(Length2(vo));
        if (tc < -rb / (speedO > 0.0f ? speedO : 0.000001f)) continue;
        const Vec3 ps = Ground(p) * 0.1f + v * tc;
        const Vec3 pm = Ground(mp) * 0.1f + vo * tc;
        const float miss2 = Length2(ps - pm);
        const Vec3 apart = pm - ps;
        const Vec3 d = Length2(apart) > 0.0f ? Normalised(apart) : Normalised(r);
        const std::optional<float> rm2 = ExtentToward(m, d * -1.0f);
        const std::optional<float> rs2 = ExtentToward(self, d);
        if (!rm2 || !rs2) continue;
        const float margin =
            (*rs2 + *rm2) / 10.0f + std::max(0.0f, signedSpeed - 16.6667f) * 0.015015f * 132.0f + 0.5f;
        if (margin * margin >= miss2) {
            if (tc < earliest) {
                chosen = &m;
                earliest = tc;
            }
            distance = std::max(0.0f, std::sqrt(Length2(v)) * tc - margin - 2.0f);
            const Lateral l = LateralOverlap(path, self, m, side);
            flash = l.flash;
            horn = l.horn;
            if (!l.overlap) continue;
            shift = l.width / 10.0f;
            meets = true;
        }
        // 9.
        if (!meets || chosen == nullptr || !(direct || earliest < kRequestHorizon)) continue;
        auto request = std::make_unique<SpeedRequest>();
        const float mass = m.Mass();
        if ((mass > 0.1f && mass < driver.obstacleFactor * 100.0f) || m.Kind() == kMovingLooseProp) {
            request->speed = kCrawlSpeed;
        } else {
            request->speed = speedO;
            if (speedO < 1.0f) request->speed = std::fabs(shift) < kCreepRoom ? kCreepSpeed : 0.0f;
        }
        request->shift = chosen->Kind() == kMovingTriggerObstacle ? 0.01f : shift * 10.0f;
        request->distance = distance * 10.0f;
        driver.speedRequests[tc] = std::move(request);
    }
    // After all contacts.
    if (chosen == nullptr) return 0.0f;
    const int32_t kind = chosen->Kind();
    if (flash && (kind == kMovingComputerCar || kind == kMovingPlayerCar) && earliest < 2.0f) {
        const float r = -0.005f * static_cast<float>(SimpleRandom() % 100);
        if (driver.flashTimer <= r)
            driver.flashTimer = 0.005f * static_cast<float>(SimpleRandom() % 100) + 0.3f;
    }
    if (horn && kind == kMovingPlayerCar && earliest < 1.5f && !driver.hornOn)
        driver.hornTimer = 0.005f * static_cast<float>(SimpleRandom() % 100) + 0.3f;
    obstacleDistance = distance * 10.0f;
    return shift * 10.0f;
}

}  // namespace bm
