// The damage parameters, the per-step wear of a car and its repair.
#include "vehicles/car_damage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/log.h"
#include "platform/random.h"
#include "platform/text/text_database.h"
#include "platform/text_table_reader.h"
#include "platform/vec3.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_tunables.h"
#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm {

// Damage here moves in three stages: the parameters are read from a text file over built-in
// defaults, a per-step update turns heat, distance, braking and over-revving into wear, and a
// repair puts the car back to zero. The update works on values that may already have been raised
// since the last step, limits how fast each component may grow, and only then derives failure, the
// overall figure, the severities and the damage points. The severities and the brake overheat it
// leaves behind feed the next step, so the order of its stages matters. The keyword table, the
// field table and the tyre distance index share one numbering and must change together.
const char* const kDamageKeywords[kDamageParamCount] = {
    "DAM_TEMP_COOL",   "DAM_TEMP_HEAT",    "DAM_TEMP_GEAR",     "DAM_TEMP_NITRO",  "DAM_TEMP_MIN",
    "DAM_TEMP_MAX",    "DAM_TEMP_MOTOR",   "DAM_TIRE_DRIFT",    "DAM_TIRE_2WHEEL", "DAM_TIRE_DIST",
    "DAM_TIRE_TEMP",   "DAM_TIRE_GRIP",    "DAM_TIRE_SCHLUPF",  "DAM_BRAKE_TEMP",  "DAM_BRAKE_HEAT",
    "DAM_BRAKE_COOL",  "DAM_SHOCK_FACTOR", "DAM_SHOCK_OFFROAD", "DAM_CRASH_HULL",  "DAM_CRASH_BRAKE",
    "DAM_CRASH_CHASS", "DAM_CRASH_MOTOR",  "DAM_CRASH_ANIM",    "DAM_GEAR_SCHALT", "DAM_CRASH_GEAR",
    "DAM_HULL_STREAM",
};

namespace {

constexpr int32_t kTyreDistField = 9;  // "DAM_TIRE_DIST"
// The largest value a damage parameter may hold: every factor of the model
// is far below it, and products of such values stay finite.
constexpr float kMaxDamageValue = 1.0e6f;
// Refused lines logged one by one; the rest are only counted.
constexpr int32_t kRefusedLinesLogged = 8;

// A plain decimal number: an optional "-", digits with at most one ".",
// at least one digit, nothing else.
bool IsPlainDecimal(const char* text) {
    const char* p = text;
    if (*p == '-') ++p;
    bool digit = false;
    bool point = false;
    for (; *p != 0; ++p) {
        if (*p >= '0' && *p <= '9') {
            digit = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}
// Five of these bins form a sliding window of about half a second, in which one component may gain
// at most kDamageRateLimit points.
constexpr float kDamageBinLength = 0.1f;
constexpr float kDamageRateLimit = 30.0f;
// Compared with the rise since the last update before the rate limit cuts it, so a hard crash
// still asks for a replay.
constexpr float kReplayJump = 20.0f;

// The order must be that of kDamageKeywords, because the index found for a keyword is used here
// directly. The caller passes 0 to kDamageParamCount - 1; nothing here checks it.
float* DamageParamField(DamageParams& params, int32_t index) {
    float* fields[kDamageParamCount] = {
        &params.TempCool,      &params.TempHeat,         &params.TempGear,     &params.TempNitro,
        &params.TempMin,       &params.TempMax,          &params.TempMotor,    &params.TireDrift,
        &params.Tire2Wheel,    &params.TyreWearPerMetre, &params.TireTemp,     &params.TireGrip,
        &params.TireSchlupf,   &params.BrakeTemp,        &params.BrakeHeat,    &params.BrakeCool,
        &params.ShockFactor,   &params.ShockOffroad,     &params.CrashHull,    &params.CrashBrake,
        &params.CrashChassis,  &params.CrashMotor,       &params.CrashGearbox, &params.GearSchalt,
        &params.CrashBodyPart, &params.HullStream,
    };
    return fields[index];
}

float SeverityOf(float value) {
    const float s = std::clamp((value - 50.0f) * 0.02f, 0.0f, 1.0f);
    return s * s;
}

// One integer conversion: "%", flags, width, precision, then d or i. The
// position after it, or null when the text there is no such conversion.
const char* IntegerConversionEnd(const char* p) {
    ++p;  // '%'
    // strchr also finds the terminating zero of its search string, so without the test for 0 the
    // loop would run past the end of the text.
    while (*p != 0 && std::strchr("-+ #0", *p) != nullptr)
        ++p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    // A "*" width or a length modifier such as "l" ends up here as null, since either would need
    // other arguments than the single int that is passed.
    return (*p == 'd' || *p == 'i') ? p + 1 : nullptr;
}

// The five components in their order.
struct ComponentRef {
    float* value;
    DamageComponent* record;
};

}  // namespace

// Every call starts from the defaults, so nothing of an earlier load survives. When a keyword
// occurs twice, its last accepted value wins.
void LoadDamageParams(DamageParams& params, std::string_view path) {
    static const DamageParams kDefaults;
    params = kDefaults;
    // The file holds kilometres; the field the wear per metre.
    float tyreDistance = 300.0f;
    TextTableReader reader;
    if (reader.Load(path)) {
        // The path is a string_view and need not be zero-terminated, so it is logged with an
        // explicit length, which printf takes as an int.
        const int pathLength = static_cast<int>(std::min<size_t>(path.size(), 1024));
        bool set[kDamageParamCount] = {};
        int32_t refused = 0;
        reader.RemoveCharacter('"');
        while (reader.NextLine()) {
            if (!reader.NextField()) break;
            const char* keyword = reader.Field();
            int32_t index = -1;
            for (int32_t k = 0; k < kDamageParamCount; ++k)
                if (std::strcmp(keyword, kDamageKeywords[k]) == 0) index = k;
            if (index < 0 || !reader.NextField()) continue;
            // A value that is no plain number, not finite or out of all
            // measure (a damaged file) leaves the field as it was; so does a
            // tyre distance that is not above 0 (its wear per metre would be
            // infinite or negative).
            const float value = reader.FieldFloat();
            const bool plain = IsPlainDecimal(reader.Field());
            // A NaN fails this comparison as well, so it is refused as out of range.
            const bool inRange = std::fabs(value) <= kMaxDamageValue;
            if (!plain || !inRange || (index == kTyreDistField && !(value > 0.0f))) {
                if (refused++ < kRefusedLinesLogged)
                    LogLine("Damage: %.*s: %s value \"%s\" refused (%s); the value before it stays\n",
                            pathLength, path.data(), kDamageKeywords[index], reader.Field(),
                            !plain     ? "not a number"
                            : !inRange ? "out of range"
                                       : "a tyre distance must be above 0");
                continue;
            }
            // Set only for accepted values: a keyword whose lines were all refused counts as
            // missing in the closing log line.
            set[index] = true;
            if (index == kTyreDistField)
                tyreDistance = value;
            else
                *DamageParamField(params, index) = value;
        }
        const auto missing = std::count(std::begin(set), std::end(set), false);
        if (refused > kRefusedLinesLogged)
            LogLine("Damage: %.*s: %d values refused in all\n", pathLength, path.data(), refused);
        if (missing > 0) {
            const int32_t first =
                static_cast<int32_t>(std::find(std::begin(set), std::end(set), false) - set);
            LogLine("Damage: %.*s: %d of %d keywords not set (the first %s); their defaults hold\n",
                    pathLength, path.data(), static_cast<int>(missing), kDamageParamCount,
                    kDamageKeywords[first]);
        }
    }
    // Done once at the end, so it also covers the default and a missing file. 300 km gives 0.1 /
    // 300 = 0.00033 per metre, which adds up to 100 after 300,000 m.
    params.TyreWearPerMetre = 0.1f / tyreDistance;
}

// The text comes from a database, so it serves as a format only after a scan shows that it
// consumes exactly the one int passed. "Gear %d" with gear 3 gives "Gear 3"; "Gear %s" fails the
// scan and is printed as plain text, giving "Gear %s 3".
void FormatGearBrokenText(const char* text, int32_t gear, char* out, size_t size) {
    if (size == 0) return;
    if (text == nullptr) text = "";
    int32_t conversions = 0;
    bool clean = true;
    for (const char* p = text; *p != 0 && clean;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        const char* end = IntegerConversionEnd(p);
        if (end == nullptr) {
            clean = false;
        } else {
            ++conversions;
            p = end;
        }
    }
    if (clean && conversions == 1) {
        // Checked above: exactly one integer conversion and nothing else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(out, size, text, gear);
#pragma GCC diagnostic pop
    } else {
        std::snprintf(out, size, "%s %d", text, gear);
    }
}

// Values and component records are cleared together: a PrevValue left above or below its value
// would look like a change in the next update and distort the rate limit. The points go back to
// the model's full value, or to 0 when the index has no model.
void Car::ClearDamage() {
    EngineDamage = GearboxDamage = ChassisDamage = HullDamage = BrakeDamage = 0.0f;
    EngineComponent = GearboxComponent = ChassisComponent = HullComponent = BrakeComponent =
        DamageComponent{};
    for (float& wear : TyreWear)
        wear = 0.0f;
    WorstTyreWear = 0.0f;
    Damage = 0.0f;
    EngineBlowTime = -1.0f;
    SmokePuffTime = -1.0f;
    for (uint8_t& burst : TyreBurst)
        burst = 0;
    for (uint8_t& broken : BrokenGear)
        broken = 0;
    BrokenGearCount = 0;
    EngineTemp = BrakeTemp = BrakeOverheat = 0.0f;
    EngineStutterTime = 0.0f;
    EngineSmoothTime = 0.0f;
    DamagePointsPending = 0;
    const Model* model = ModelAt(ModelIndex);
    PointsValue = PointsLeft = model != nullptr ? model->objValue : 0;
}

void Car::Repair(const ReplayMoment& moment, const TowedTrailer* trailer) {
    // 1.
    Reinit(false, RaceInfo.Arcade, moment, trailer);
    // 2.
    Wrecked = 0;
    EndReason = 0;
    EndReasonShown = 0;
    WreckDelay = 0.0f;
    ExplosionState = 0;
    ExplosionTime = 0.0f;
    // 3. to 5. and 8. (the components' rate-limit records start over too:
    // a repaired component must not carry its old value into the limit)
    ClearDamage();
    // 6.
    NitroAmount = RaceInfo.Nitro;
    // 7.
    SirenPhase = HasSiren != 0 ? 1.0f - static_cast<float>(Slot) * 0.0237f : 0.0f;
}

// Runs once per simulation step with FrameTime in seconds. Brake wear uses the severity and
// overheat of the previous step, while stutter and smoke use the values just computed. With the
// default range of 80 to 130 degrees, heat damages the engine from an EngineTemp of 0.2, because
// 50 x 0.2 reaches the 10 degrees asked for.
void Car::UpdateDamage(const CarDamageContext& context) {
    const DamageParams& p = context.Frame.DamageTable();
    const float dt = context.FrameTime;
    const float maxRpm = MaxRpm > 0.0f ? MaxRpm : 1.0f;
    const float rpmShare = EngineRpm / maxRpm;

    // With damage off only the engine temperature moves. Damage values stay as they are, and
    // pending damage points remain pending.
    if (!context.DamageOn || NoDamage != 0) {
        if (NitroActive != 0) EngineTemp += p.TempNitro * p.TempHeat * dt;
        if (Throttle > 0.2f && context.RaceClock > 10.0f) EngineTemp += rpmShare * p.TempHeat * dt;
        EngineTemp = std::clamp(EngineTemp - p.TempCool * dt, 0.0f, 1.0f);
        return;
    }

    // 1. to 4. Over-revving and broken gears.
    WearGearbox(p, dt, rpmShare, context);
    // 5. Nitro and load heat.
    if (NitroActive != 0) EngineTemp += p.TempNitro * p.TempHeat * dt;
    // With the defaults, load heats by at most 0.01 per second at full revs against 0.04 of
    // cooling, so load alone cannot warm the engine. Nitro adds 4 x 0.01 = 0.04 and just balances
    // the cooling; both together heat it.
    if (Throttle > 0.1f && context.RaceClock > 10.0f) EngineTemp += rpmShare * p.TempHeat * dt;
    // 6. Cooling.
    EngineTemp = std::clamp(EngineTemp - p.TempCool * dt, 0.0f, 1.0f);
    // 7. Heat damage.
    if (ScoringHold == 0 && (p.TempMax - p.TempMin) * EngineTemp >= 10.0f)
        EngineDamage += EngineTemp * p.TempMotor * dt;
    // 8. Distance wear (game units to metres).
    const float d = Distance(Pos, PrevPos) * 0.1f;
    // The low four bits of Flags select the wheels that wear in this step. With the default, 30 m
    // add 0.01 to each of them.
    if (d > 0.0f)
        for (int32_t w = 0; w < 4; ++w)
            if ((Flags & (1u << w)) != 0) TyreWear[w] += p.TyreWearPerMetre * d;
    // 9. Tyres.
    bool allBurst = true;
    WorstTyreWear = 0.0f;
    for (int32_t w = 0; w < 4; ++w) {
        // The burst flag is tested so that a worn-out tyre raises its event once, not in every
        // later step.
        if (TyreWear[w] >= 100.0f && TyreBurst[w] == 0) TyreBurstEvent(*this, w, context);
        TyreWear[w] = std::min(TyreWear[w], 100.0f);
        WorstTyreWear = std::max(WorstTyreWear, TyreWear[w]);
        if (TyreBurst[w] == 0) allBurst = false;
    }
    // A full 100 would make the tyre factor of the overall figure 0 and Damage 100, so it is kept
    // for the case of all four tyres burst. At 99 an otherwise undamaged car gets a Damage of 53.
    if (WorstTyreWear == 100.0f && !allBurst) WorstTyreWear = 99.0f;
    // 10. Brakes.
    const float s = Speed * 0.035971224f;
    const float weight = MassCopy * Tunables().Gravity;
    const float loads = WheelLoad[0] + WheelLoad[1] + WheelLoad[2] + WheelLoad[3];
    // Heating grows with speed, brake input and the load on the wheels relative to the car's
    // weight; a car whose wheels carry nothing does not heat its brakes.
    const float h = weight != 0.0f ? loads / weight * Brake * s : 0.0f;
    // Worn or overheated brakes take up less heat. Both factors lie between 0 and 1, which keeps
    // the root real.
    const float w = std::min(std::sqrt((1.0f - BrakeComponent.Severity) * (1.0f - BrakeOverheat)), 1.0f);
    BrakeTemp += p.BrakeHeat * dt * w * h;
    // Cooling grows with the square of the speed, and a car at 1 or below does not cool its brakes
    // at all.
    if (Speed > 1.0f && BrakeTemp > 0.0f) BrakeTemp -= p.BrakeCool * dt * s * s * 0.75f;
    BrakeTemp = std::clamp(BrakeTemp, 0.0f, 100.0f);
    // Overheat starts at 90 and, as BrakeTemp is capped at 100, reaches at most 0.5. With the
    // default factor of 0.5 the brakes then wear by 0.25 per second.
    BrakeOverheat = std::clamp((BrakeTemp - 90.0f) * 0.05f, 0.0f, 1.0f);
    BrakeDamage = std::min(BrakeDamage + BrakeOverheat * p.BrakeTemp * dt, 100.0f);
    // 11.
    ChassisDamage = std::min(ChassisDamage, 100.0f);
    HullDamage = std::min(HullDamage, 100.0f);
    // 12. Action replay and the rate limit.
    const ComponentRef components[5] = {{&EngineDamage, &EngineComponent},
                                        {&GearboxDamage, &GearboxComponent},
                                        {&ChassisDamage, &ChassisComponent},
                                        {&HullDamage, &HullComponent},
                                        {&BrakeDamage, &BrakeComponent}};
    // PrevValue is the value at the end of the last update, so the rise covers this step's wear
    // and whatever was added in between. A wrecked car skips the limit.
    if (Wrecked == 0) {
        for (const ComponentRef& c : components) {
            float& value = *c.value;
            DamageComponent& record = *c.record;
            if (value - record.PrevValue > kReplayJump && (Flags & kCarOutOfRace) == 0 &&
                context.Links != nullptr)
                context.Links->RequestActionReplay(2, context.Frame.Effects.raceClock - 3.0f, 3.0f);
            record.BinClock += dt;
            // The clock crosses zero once per 0.1 s and is set back by that length. A long step
            // shifts several bins: from 0, a step of 0.25 s shifts three times and leaves -0.05.
            while (record.BinClock > 0.0f) {
                for (int32_t b = kDamageBinCount - 1; b > 0; --b)
                    record.RecentBins[b] = record.RecentBins[b - 1];
                record.RecentBins[0] = 0.0f;
                record.BinClock -= kDamageBinLength;
            }
            float recent = 0.0f;
            for (const float bin : record.RecentBins)
                recent += bin;
            const float allowance = kDamageRateLimit - recent;
            // The part above the allowance is dropped, not postponed. With empty bins a jump from
            // 10 to 60 ends at 40, and the component gains nothing more until those 30 points
            // leave the window.
            if (value - record.PrevValue > allowance) value = record.PrevValue + allowance;
            record.RecentBins[0] += value - record.PrevValue;
        }
    }
    // 13. The engine is dead.
    if (EngineDamage >= 100.0f) {
        EngineDamage = 100.0f;
        // Called in every step while the engine stands at 100, because the event also drives the
        // exhaust smoke after its first call.
        EngineFailureEvent(*this, context);
        Flags |= kCarFailed;
    }
    // 14. The overall figure and the severities.
    double product = (1.0 - static_cast<double>(EngineDamage) * 0.01);
    // At 100 these four leave a factor of 0.02 rather than 0, so none of them alone brings the car
    // to 100, while a dead engine does.
    for (const float value : {GearboxDamage, ChassisDamage, HullDamage, BrakeDamage})
        product *= 1.0 - static_cast<double>(value) * 0.0098;
    product *= 1.0 - static_cast<double>(WorstTyreWear) * 0.01;
    // The sixth root of the six factors is their geometric mean. Gearbox damage of 50 alone gives
    // 0.51, a root of 0.894 and a Damage of 10. The product is held at 0 or above, since pow of a
    // negative base with this exponent gives NaN.
    Damage = static_cast<float>(std::floor((1.0 - std::pow(std::max(product, 0.0), 1.0 / 6.0)) * 100.0));
    // Engine damage is not averaged away: at 50 it alone would give 10, but Damage becomes 50.
    Damage = std::max(Damage, EngineDamage);
    if (EngineDamage >= 100.0f) Damage = 100.0f;
    EngineComponent.Severity = SeverityOf(EngineDamage);
    GearboxComponent.Severity = SeverityOf(GearboxDamage);
    ChassisComponent.Severity = SeverityOf(ChassisDamage);
    BrakeComponent.Severity = SeverityOf(BrakeDamage);
    // 15.
    for (const ComponentRef& c : components)
        c.record->PrevValue = *c.value;
    // 16.
    if (SteerTarget > 0.2f)
        PullDirection = -1.0f;
    else if (SteerTarget < -0.2f)
        PullDirection = 1.0f;
    // 17. Engine stutter.
    UpdateEngineStutter(dt);
    // 18.
    if (EngineDamage > 90.0f && (Wrecked == 0 || EngineBlowTime > 2.0f)) EngineSmoke(*this, context);
    // 19. Damage points.
    if (DamagePointsPending != 0) {
        const int32_t left = std::max(
            static_cast<int32_t>(std::floor((1.0f - Damage * 0.01f) * static_cast<float>(PointsValue))), 0);
        // PointsLeft only falls here, so the same loss is never credited twice. With a PointsValue
        // of 1000 and a Damage of 25, 750 are left and the first credit is 250.
        if (left < PointsLeft) {
            if (context.Links != nullptr) context.Links->AddDamageCaused(*this, PointsLeft - left);
            PointsLeft = left;
        }
        DamagePointsPending = 0;
    }
}

// The gearbox's wear: the torque at the wheels in this gear and in the
// next, over-revving and the gears that break.
void Car::WearGearbox(const DamageParams& p, float dt, float rpmShare, const CarDamageContext& context) {
    // 1. The torque at the wheels in this gear and in the next.
    const int32_t g = Gear;
    // Gear k is stored at index k + 1, after reverse and neutral, so this limit keeps k + 1 inside
    // the ratio slots.
    const int32_t n = std::clamp<int32_t>(GearCount, 0, kGearRatioCount - 2);
    // These starting values hold in neutral and reverse, where t1 above t0 makes any revving count
    // as over-revving.
    float t1 = 1.1f;
    float t0 = 1.0f;
    if (g >= 1) {
        const float ratio = GearRatioOf(g);
        const float nextRatio = GearRatioOf(g + 1);
        // The engine speed after a shift up at the same road speed: 6000 rpm with ratios 2.0 and
        // 1.5 becomes 4500.
        const float rpm2 = ratio > 0.0f ? EngineRpm * nextRatio / ratio : EngineRpm;
        t1 = EngineTorque(rpm2, 1.0f) * nextRatio;
        t0 = EngineTorque(EngineRpm, 1.0f) * ratio;
    }
    // 2. Over-revving.
    if (t1 > t0 && t1 > 1.0f) {
        if (rpmShare > 0.9f && context.RaceClock > 10.0f)
            EngineTemp += p.TempGear * p.TempHeat * dt * rpmShare;
        // Integer division: with six gears it is 0 in gears 1 to 5 and 1 in the sixth, which
        // removes the wear where no higher gear is left.
        const int32_t topGear = n > 0 ? g / n : 0;
        GearboxDamage +=
            static_cast<float>(1 - topGear) * ((t1 - t0) / t1 + 1.0f) * rpmShare * p.GearSchalt * dt;
    }
    // 3.
    GearboxDamage = std::min(GearboxDamage, 100.0f);
    // 4. Gear breakage.
    const int32_t broken = BrokenGearCount;
    // With six gears the first breaks at 70, the next at 75 and so on up to the fifth at 90, at
    // most one per step. The second condition always leaves one gear whole.
    if (GearboxDamage >= 100.0f - static_cast<float>(n - broken) * 5.0f && broken + 1 < n) {
        int32_t k = 0;
        // The engaged gear is never chosen. At least two gears are whole on entry, so one other
        // than the engaged gear remains to be found. This relies on BrokenGearCount matching the
        // flags.
        do {
            k = static_cast<int32_t>(SimpleRandom() % static_cast<uint32_t>(n)) + 1;
        } while (BrokenGear[k + 1] != 0 || k == g);
        BrokenGear[k + 1] = 1;
        ++BrokenGearCount;
        if (context.Hud != nullptr) {
            char message[256];
            const char* text = context.Texts != nullptr ? context.Texts->GetUiText(kTextGearBroken) : "";
            FormatGearBrokenText(text, k, message, sizeof message);
            context.Hud->AppendCarMessage(Slot, message);
        }
    }
}

// A damaged engine stutters: its throttle is held low for random spells.
void Car::UpdateEngineStutter(float dt) {
    // Smooth and stutter spells alternate, each timer starting the other as it runs out. While the
    // engine is healthy the smooth timer is held at 1 s, which starts the cycle once the severity
    // rises above 0.
    const float f = EngineComponent.Severity;
    if (f <= 0.0f) {
        EngineStutterTime = 0.0f;
        EngineSmoothTime = 1.0f;
    } else {
        if (EngineStutterTime > 0.0f) {
            EngineStutterTime -= dt;
            if (EngineStutterTime <= 0.0f) {
                EngineStutterTime = 0.0f;
                const float u = static_cast<float>(SimpleRandom() % 100u) * 0.01f;
                // Worse damage shortens the smooth spells. At severity 0.25 and u = 0.5 the spell
                // is 0.775 + 0.1 = 0.875 s; at severity 1 it is 0.2 s. The added 0.1 keeps the
                // timer above 0, without which the cycle would stop.
                EngineSmoothTime = (1.0f - 0.9f * f) * u * 2.0f + 0.1f;
            }
        }
        if (EngineSmoothTime > 0.0f) {
            EngineSmoothTime -= dt;
            if (EngineSmoothTime <= 0.0f) {
                EngineSmoothTime = 0.0f;
                const float u = static_cast<float>(SimpleRandom() % 100u) * 0.01f;
                // Stutter spells grow with the severity instead: u = 0.5 gives 0.225 s at severity
                // 0.25 and 0.6 s at severity 1.
                EngineStutterTime = u * f + 0.1f;
            }
        }
    }
}

}  // namespace bm
