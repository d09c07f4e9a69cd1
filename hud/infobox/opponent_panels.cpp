// The panels of the objectives that concern one opponent: the combo panel
// the hit-count, destroy, stop, bombs and shoot objectives share, and the
// contact panel.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hud/core/hud_batch.h"
#include "hud/infobox/info_panels.h"

namespace bm {
namespace {

// Seconds a mode stays up before the panel moves on to the next enabled one.
constexpr float kModeShowTime = 5.0f;
// Change per second, so fading a mode out takes half a second and fading the next one in takes
// another half.
constexpr float kCrossfadeSpeed = 2.0f;

}  // namespace

// The base is built with the first combo kind, then a valid slot moves the panel to the kind of
// its own car, which is how GameObjectivePanels::Combo finds it. The colour slot has a limit of
// its own and is checked separately.
OpponentComboPanel::OpponentComboPanel(const InfoDescriptions& d, int32_t slot)
    : HudInfoPanel(kInfoOpponentCombo, d, kTableOpponentCombo) {
    if (slot >= 0 && slot < kMaxCars) {
        kind = kInfoOpponentCombo + static_cast<uint32_t>(slot);
        opponent = slot;
        order = description().order + description().orderBySlot * slot;
    }
    colourSlot = slot >= 0 && slot < kInfoColourSlots ? slot : -1;
}

void OpponentComboPanel::EnableMode(int32_t m, bool stars) {
    if (m < 0 || m >= kInfoComboModes) return;
    modeEnabled[m] = true;
    if (stars) {
        modeStarsShown[m] = true;
        // Lifts a negative count to 0 but keeps stars already earned.
        modeStars[m] = std::max(modeStars[m], 0);
    }
}

// Searches the modes as a ring and tries the starting mode last, so a mode that is the only one
// enabled returns itself. With five modes, a search from mode 4 tries 0 first. The result is -1
// when none is enabled.
int32_t OpponentComboPanel::NextEnabledMode(int32_t from) const {
    for (int32_t step = 1; step <= kInfoComboModes; ++step) {
        // From no mode yet (-1) the search starts at mode 0.
        const int32_t m = ((from < 0 ? -1 : from) + step + kInfoComboModes) % kInfoComboModes;
        if (modeEnabled[m]) return m;
    }
    return -1;
}

void OpponentComboPanel::TakeValues(const InfoRaceValues& v) {
    if (opponent >= 0 && opponent < kMaxCars) {
        collisions = v.collisionsWith[opponent];
        // Converting a float outside the int32_t range is undefined, so the value is clamped to
        // limits that fit.
        damage = static_cast<int32_t>(std::clamp(std::floor(v.damageOf[opponent]), -1.0e9f, 1.0e9f));
        explosions = v.explosions[opponent];
        shots = v.shots[opponent];
    }
    damageMax = 100;
}

void OpponentComboPanel::Reset(const InfoRaceValues& v) {
    HudInfoPanel::Reset(v);
    // Taking the counters here means that old differences don't cause a flash in the first Update.
    TakeValues(v);
    flashTimer = 0.0f;
    int32_t first = -1;
    // A shot or explosion event decides the opening mode first, then hits, destroy and stop in
    // that order. If nothing matches, mode is left alone and Update searches for one.
    if (modeEnabled[kShots] && v.shotEvent)
        first = kShots;
    else if (modeEnabled[kBombs] && v.explosionEvent)
        first = kBombs;
    else
        for (int32_t m : {kHits, kDestroy, kStop})
            if (first < 0 && modeEnabled[m]) first = m;
    if (first >= 0) {
        mode = first;
        starsEarned = modeStars[first];
        starsShown = modeStarsShown[first];
        modeTimer = kModeShowTime;
        crossfade = 1.0f;
    }
}

void OpponentComboPanel::Update(float dt, const InfoRaceValues& v) {
    HudInfoPanel::Update(dt, v);
    flashTimer = std::max(flashTimer - dt, 0.0f);
    const float blend = description().blendTime;
    int32_t e = -1;
    if (opponent >= 0 && opponent < kMaxCars) {
        // A new count is accepted only while its mode is more than half faded in, so the number
        // changes and flashes where the player can see it.
        const bool takes = crossfade > 0.5f;
        if (modeEnabled[kDestroy])
            damage = static_cast<int32_t>(std::clamp(std::floor(v.damageOf[opponent]), -1.0e9f, 1.0e9f));
        const struct {
            int32_t m;
            int32_t now;
            int32_t* kept;
            bool event;
        } counters[] = {{kHits, v.collisionsWith[opponent], &collisions, false},
                        {kBombs, v.explosions[opponent], &explosions, v.explosionEvent},
                        {kShots, v.shots[opponent], &shots, v.shotEvent}};
        for (const auto& c : counters) {
            if (!modeEnabled[c.m]) continue;
            // A change in a mode not on show leaves the kept value old. The difference therefore
            // returns every frame and keeps asking for that mode until it is visible and takes the
            // value. If several are waiting, the later row wins, so shots come before bombs and
            // bombs before hits.
            if (c.now != *c.kept) {
                e = c.m;
                if (mode == c.m && takes) {
                    *c.kept = c.now;
                    flashTimer = blend;
                }
            }
            // An event asks for its mode even when the count hasn't changed, but starts no flash.
            if (c.event) e = c.m;
        }
    }
    damageMax = 100;

    int32_t n = mode;
    if (e < 0) {
        // The show time runs only at full alpha, so a panel still fading in doesn't use it up.
        if (alpha == 1.0f) modeTimer = std::max(modeTimer - dt, 0.0f);
        n = NextEnabledMode(mode);
        if (n == mode) modeTimer = kModeShowTime;  // the only enabled mode stays
    } else if (e == mode) {
        modeTimer = kModeShowTime;
    } else {
        // A timer of 0 skips the rest of the current mode's show time and starts the fade-out
        // below at once.
        modeTimer = 0.0f;
        n = e;
    }
    if (n < 0) return;  // no mode enabled yet
    if (modeTimer <= 0.0f) {
        crossfade = std::max(crossfade - kCrossfadeSpeed * dt, 0.0f);
        // The exact comparison works because std::max stops the value at 0. The mode is swapped
        // only at this point, while its text is invisible; the refilled timer then makes the next
        // frames fade in.
        if (crossfade == 0.0f) {
            starValue = std::min(static_cast<float>(modeStars[n]), starTimer);
            mode = n;
            modeTimer = kModeShowTime;
        }
    } else {
        crossfade = std::min(crossfade + kCrossfadeSpeed * dt, 1.0f);
    }
    if (mode >= 0) {
        // Copied every frame, so stars set through SetComboStars appear without a mode change.
        starsEarned = modeStars[mode];
        starsShown = modeStarsShown[mode];
    }
}

void OpponentComboPanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    const InfoPanelDescription& d = description();
    const uint32_t background = flashTimer > 0.0f && d.blendTime > 0.0f
                                    ? LerpColour(d.flashColor, BaseColour(), alpha, flashTimer / d.blendTime)
                                    : ScaleAlpha(BaseColour(), alpha);
    DrawPanelBackground(*this, m, background);
    int32_t slot = 0;
    for (int32_t i = 0; i < kInfoComboModes; ++i) {
        if (!modeEnabled[i]) continue;
        const InfoModeIcon& icon = d.modeIcons[i];
        const uint32_t colour = i == mode ? LerpColour(icon.active, icon.inactive, alpha, crossfade)
                                          : ScaleAlpha(icon.inactive, alpha);
        // The picture comes from mode i but the position from the running slot, which packs the
        // icons without gaps. With only hits and shots enabled, they take positions 0 and 1.
        DrawPanelQuad(m, d.modeIcons[slot].position, icon.coords, colour);
        ++slot;
    }
    // Stars and figures fade with the mode as well as with the panel; the background and the icon
    // row follow the panel's alpha alone and stay up during a switch.
    const float f = crossfade * alpha;
    DrawPanelStars(*this, m, PanelAlphaByte(f));
    char value[16], count[24];
    switch (mode) {
        case kHits:
            std::snprintf(value, sizeof value, "%i", collisions);
            std::snprintf(count, sizeof count, "/%i", collisionTarget);
            break;
        case kDestroy:
            std::snprintf(value, sizeof value, "%i", damage);
            std::snprintf(count, sizeof count, "/%i%%", damageMax);
            break;
        case kBombs:
            std::snprintf(value, sizeof value, "%i", explosions);
            std::snprintf(count, sizeof count, "/%i", explosionTarget);
            break;
        case kShots:
            std::snprintf(value, sizeof value, "%i", shots);
            std::snprintf(count, sizeof count, "/%i", shotTarget);
            break;
        // Stop has no figures, so it draws its overlay and returns before the text.
        case kStop:
            if (d.hasOverlay)
                DrawPanelQuad(m, d.overlayPosition, d.overlayCoords, (PanelAlphaByte(f) << 24) | 0x00FFFFFFu);
            return;
        // Also catches a mode of -1, which must not reach the modePairs index below.
        default:
            return;
    }
    DrawValueAndCount(descriptions(), d.modePairs[mode], value, count, m, f);
}

void ContactPanel::Draw() const {
    const ReferenceMapping m = MapReference(*this);
    if (!m.valid) return;
    const InfoPanelDescription& d = description();
    const uint32_t a = PanelAlphaByte(alpha);
    // The background keeps its own alpha while the panel fades.
    DrawPanelBackground(*this, m, BaseColour());
    DrawPanelIcon(*this, m, a);
    DrawPanelStars(*this, m, a);
    // The alpha byte goes in the top 8 bits above a white tint.
    if (d.hasOverlay) DrawPanelQuad(m, d.overlayPosition, d.overlayCoords, (a << 24) | 0x00FFFFFFu);
}

}  // namespace bm
