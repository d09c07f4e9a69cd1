// The damage panels: the followed car's damage, an opponent's damage, the
// damage caused to the scenery.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hud/infobox/info_panels.h"

namespace bm {
namespace {

// Rounds down, so 99.9 shows as 99. The clamp comes before the cast because converting a float
// outside the int32_t range is undefined.
int32_t WholeDamage(float damage) {
    return static_cast<int32_t>(std::clamp(std::floor(damage), -1.0e9f, 1.0e9f));
}

// The count text is a percentage or thousands ("k").
void DrawDamagePair(const HudInfoPanel& p, const ReferenceMapping& m, int32_t value, bool thousands,
                    int32_t count) {
    char a[16], b[24];
    std::snprintf(a, sizeof a, "%i", value);
    if (thousands)
        std::snprintf(b, sizeof b, "/%ik", count);
    else
        std::snprintf(b, sizeof b, "/%i%%", count);
    DrawValueAndCount(p.descriptions(), p.description().pair, a, b, m, p.alpha);
}

}  // namespace

void DamagePanel::Take(const InfoRaceValues& v) {
    damage = WholeDamage(v.damage);
    // Zero stands for "no limit" and makes Draw show a plain percentage instead of the
    // damage/limit pair.
    maxDamage = v.mission ? v.maxDamage : 0;
}

void DamagePanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    const InfoPanelDescription& d = description();
    DrawPanelFrame(*this, m, ScaleAlpha(Failed() ? d.colorFail : BaseColour(), alpha));
    if (maxDamage == 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%i%%", damage);
        DrawPanelTextAt(descriptions(), d.text, text, m, alpha);
    } else {
        DrawDamagePair(*this, m, damage, false, maxDamage);
    }
}

void OppDamagePanel::Take(const InfoRaceValues& v) {
    // With an opponent slot outside the array the panel keeps the damage it had.
    if (opponent >= 0 && opponent < kMaxCars) damage = WholeDamage(v.damageOf[opponent]);
    // A limit of 0 becomes 100, so Draw has a count to print and a threshold to compare with.
    maxDamage = v.oppDamageLimit != 0 ? v.oppDamageLimit : 100;
}

void OppDamagePanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    DrawPanelFrame(*this, m, ScaleAlpha(damage > maxDamage ? description().colorFail : BaseColour(), alpha));
    DrawDamagePair(*this, m, damage, false, maxDamage);
}

namespace {

// Picks the scenery damage and its limit together, so the two come from the same source. Reset and
// Update both go through here.
void DamageCausedSource(const InfoRaceValues& v, int32_t& target, int32_t& limit) {
    if (v.propDamageLimit == 0) {
        target = v.damageCaused;
        limit = 0;
    } else {
        target = v.propDamageTotal;
        limit = v.propDamageLimit;
    }
}

}  // namespace

void DamageCausedPanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    DamageCausedSource(v, target, limit);
    lag = 0.0f;
    // Starts level with the target, so a reset doesn't set the number counting.
    shown = target;
}

void DamageCausedPanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    const int32_t old = target;
    DamageCausedSource(v, target, limit);
    // The lag absorbs a jump of the target, so the shown number moves on from where it was. When
    // the target goes from 1000 to 1500 the lag becomes -500; half a second later it is about -50
    // and the panel shows 1450.
    lag += static_cast<float>(static_cast<int64_t>(old) - target);
    // Within 10 points the lag shrinks by 20 a second and lands exactly on zero, which the
    // exponential decay below would only approach.
    if (std::fabs(lag) <= 10.0f) {
        const float step = 20.0f * dt;
        lag = lag > 0.0f ? std::max(lag - step, 0.0f) : std::min(lag + step, 0.0f);
    } else {
        lag *= std::pow(0.01f, dt);
    }
    // Summed in 64 bits, because lag and target together may leave the int32_t range.
    const int64_t sum = static_cast<int64_t>(std::floor(lag + 0.5f)) + target;
    shown = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Rounds up to whole thousands: 0 gives 0, 1 and 1000 give 1, 1001 gives 2. The 64-bit sum keeps
// the added 999 from overflowing.
int32_t ThousandsUp(int32_t points) {
    return static_cast<int32_t>((static_cast<int64_t>(points) + 999) / 1000);
}

void DamageCausedPanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    const InfoPanelDescription& d = description();
    // Compares the real target, not the lagging number, so the fail colour appears while the
    // digits are still counting up.
    const bool failed = limit != 0 && target > limit;
    DrawPanelFrame(*this, m, ScaleAlpha(failed ? d.colorFail : BaseColour(), alpha));
    if (limit == 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%i", shown);
        DrawPanelTextAt(descriptions(), d.text, text, m, alpha);
    } else {
        DrawDamagePair(*this, m, ThousandsUp(shown), true, ThousandsUp(limit));
    }
}

}  // namespace bm
