// Crash damage: sparks and crash strength, the car's crash reaction and the
// impact wear of a towed trailer's hits.
#include "vehicles/car_crash.h"

#include <algorithm>
#include <cmath>

#include "effects/particles.h"
#include "platform/random.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "world/model_table.h"

namespace bm {
namespace {

constexpr float kDentThreshold = 40.0f;
constexpr float kScrapeThreshold = 5.0f;
constexpr int32_t kMostSparks = 100;
constexpr uint32_t kSparkColour = 0xFFFFA040u;
constexpr float kWheelReattachTime = 7.0f;

// A fresh random byte: bits 8 to 15 of the generator's state after a step.
int32_t SparkByte() {
    return static_cast<int32_t>((SimpleRandomStep() >> 8) & 0xFFu);
}
// The sum of two bytes minus 255.
float SparkTriangle() {
    const int32_t a = SparkByte();
    return static_cast<float>(a + SparkByte() - 255);
}

void EmitSparks(int32_t count, const Vec3& at, const Vec3& n, const Vec3& w) {
    const float slide = Length(w);
    for (int32_t i = 0; i < count; ++i) {
        Vec3 r;
        r.x = SparkTriangle() * (1.0f / 102.0f);
        r.y = SparkTriangle() * (1.0f / 102.0f);
        r.z = SparkTriangle() * (1.0f / 102.0f);
        const Vec3 position = at + r - n * Dot(r, n);
        Vec3 q;
        q.x = SparkTriangle() * (slide + 10.0f) * 0.0009803922f;
        const int32_t b0 = SparkByte();
        q.y = static_cast<float>(b0 + SparkByte() - 63) * (0.1f * slide + 10.0f) * 0.0009803922f;
        q.z = SparkTriangle() * (slide + 10.0f) * 0.0009803922f;
        const float e = Dot(q, n) * (static_cast<float>(SparkByte()) / 510.0f + 0.5f);
        const Vec3 velocity = w + q - n * e;
        ParticleDescriptor spark;
        spark.emitter = 0;
        spark.lifetime = static_cast<uint16_t>(768 + SimpleRandom() % 512u);
        spark.position[0] = position.x;
        spark.position[1] = position.y;
        spark.position[2] = position.z;
        spark.velocity[0] = velocity.x;
        spark.velocity[1] = velocity.y;
        spark.velocity[2] = velocity.z;
        spark.size = 0.75f;
        spark.colour = kSparkColour;
        EmitParticle(spark);
    }
}

// The corner directions of the wheels (wheels 6 and 7 never break off).
constexpr float kWheelCorner[kCarWheelSlots][3] = {
    {-0.7071f, -1.0f, 0.7071f}, {0.7071f, -1.0f, 0.7071f}, {-0.7071f, -1.0f, -0.7071f},
    {0.7071f, -1.0f, -0.7071f}, {-1.0f, -1.0f, 0.0f},      {1.0f, -1.0f, 0.0f},
};

}  // namespace

float DeformBodyMesh(const CrashInfo& crash, DeformationHistory& history, bool force, bool noDamage,
                     const CrashContext& context) {
    const float t = context.RaceClock;
    const Vec3& n = crash.Normal;
    const Vec3& w = crash.Tangent;
    const Vec3& v3 = crash.DeltaV;
    // 1.
    history.SparkTime = std::clamp(history.SparkTime, t - 0.5f, t + 0.5f);
    // 2. Sparks.
    const float slide = Length(w);
    const float rate = std::fabs(Dot(n, v3)) * slide;
    if (rate > 0.01f) {
        const float interval = std::max(1.0f / rate, 0.001f);
        const int32_t count = std::clamp(
            static_cast<int32_t>(std::floor((t - history.SparkTime) / interval)) + 1, 0, kMostSparks);
        history.SparkTime += static_cast<float>(count) * interval;
        if (slide >= 0.5f && count > 0) {
            const Vec3 bodyPosition = history.Body != nullptr ? history.Body->position * 10.0f : Vec3{};
            EmitSparks(count, bodyPosition + crash.LocalPoint, n, w);
        }
    }
    // 3. Strengths; there is no scrape buffer, so the scrape counts as 0.
    const float v = Length(v3);
    const float impact = history.DeformationFactor * v;
    const float scrape = 0.0f;
    const Model* model = ModelAt(history.ModelIndex);
    if (model == nullptr || (impact <= kDentThreshold && scrape <= kScrapeThreshold && !force)) return 0.0f;
    // 4.
    const float strength = history.StrengthFactor * v;
    // 5. (The dent of the mesh comes with the deformation.)
    (void)noDamage;
    return strength;
}

void BuildOrthonormalBasis(const Vec3& a, const Vec3& b, Vec3 rows[3]) {
    const auto unit = [](const Vec3& u) {
        const float length = Length(u);
        return length > 0.0f ? u * (1.0f / length) : u;
    };
    rows[0] = unit(a);
    rows[2] = unit(Cross(rows[0], b));
    rows[1] = unit(Cross(rows[2], rows[0]));
}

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
        const DamageParams& p = CurrentDamageParams();
        const Vec3 u = v * (1.0f / speed);
        const float c = (s - 40.0f) * 0.0125f;
        HullDamage += p.CrashHull * c;
        BrakeDamage += p.CrashBrake * c;
        const float e = std::fabs(Dot(u, Row(Body.rotation, 1))) * c;
        EngineDamage += p.CrashMotor * e;
        GearboxDamage += p.CrashGearbox * e;
        float h = std::fabs(Dot(u, Row(Body.rotation, 0))) * c;
        if (CarData.DamageScaled != 0) h *= p.ShockOffroad;
        ChassisDamage += p.CrashChassis * h;
    }
    // 5. Wheels break off (only disappear until the loose props can carry
    // them).
    if ((Flags & kCarComputerDriven) != 0 || NoWheelDetach != 0) return;
    // V in the car's frame: Rot transposed times V (Rot's columns are the
    // car's axes).
    Vec3 local;
    local.x = -0.36f * (Rot[0] * v.x + Rot[3] * v.y + Rot[6] * v.z);
    local.y = -0.36f * (Rot[1] * v.x + Rot[4] * v.y + Rot[7] * v.z);
    local.z = -0.36f * (Rot[2] * v.x + Rot[5] * v.y + Rot[8] * v.z);
    for (int32_t i = 0; i < kCarWheelSlots; ++i) {
        Wheel& wheel = Wheels[i];
        if (wheel.detached != 0) continue;
        const Vec3 corner{kWheelCorner[i][0], kWheelCorner[i][1], kWheelCorner[i][2]};
        if (Dot(local, corner) < 100.0f) continue;
        wheel.detached = 1;
        WheelReattachTime[i] = kWheelReattachTime;
    }
}

void Car::ApplyImpactWear(const Vec3& deltaV, bool damageOn) {
    if (!damageOn) return;
    const float m = Length(deltaV);
    if (!(2.0f * m > 40.0f)) return;
    const DamageParams& p = CurrentDamageParams();
    const float c = (2.0f * m - 40.0f) * 0.0125f;
    const Vec3 u = deltaV * (1.0f / m);
    HullDamage += p.CrashHull * c;
    BrakeDamage += p.CrashBrake * c;
    const float e = std::fabs(Dot(u, Row(Body.rotation, 1))) * c;
    EngineDamage += std::min(p.CrashMotor * e, 30.0f);
    GearboxDamage += p.CrashGearbox * e;
    float h = std::fabs(Dot(u, Row(Body.rotation, 0))) * c;
    if (CarData.DamageScaled != 0) h *= p.ShockOffroad;
    ChassisDamage += p.CrashChassis * h;
}

}  // namespace bm
