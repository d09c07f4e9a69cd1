/*
 * Each notice is driven by two values, state and stateTime. Update advances them and hands a
 * frame's surplus time on to the next state. Draw changes neither: EventPhaseOf turns them into a
 * blend fraction for each part, the EventMix helpers turn that into positions, sizes and colours,
 * and the result is mapped from the reference rectangle onto the box chosen by Place. Neighbours
 * in the screen's element list affect each other, since Reset hides the message before it and a
 * waiting message reads its predecessor's state. Reset therefore has to run once the message is in
 * a list and before it is drawn.
 */
#include "hud/elements/event_message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/render_view.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/elements/hud_colour.h"
#include "hud/elements/hud_element_data.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "render/std_textures.h"

namespace bm {
namespace {

// The shortest icon frame (a description made elsewhere than by its reader
// may hold frames of no length).
constexpr float kEventMinIconFrame = 0.001f;

// The screen's race view index (0 to 4), or -1 for another screen.
int32_t EventRaceScreenIndex(const HudScreen* screen) {
    // Screens are matched by address, so a copy of a view's screen would not be found.
    for (int32_t i = 0; i < kRaceViewCount; ++i) {
        if (screen == &RaceViews[i].hud) return i;
    }
    return -1;
}

// The box's layout slot by the camera the screen's player chose.
int32_t EventLayoutSlot(const HudScreen* screen) {
    // Views 0 and 1 both read the camera setting of port 0, view 2 reads port 1, and so on up to
    // view 4 with port 3. A screen that is no race view gets slot 0.
    const int32_t i = EventRaceScreenIndex(screen);
    if (i < 0) return 0;
    const int32_t port = i == 0 ? 0 : i - 1;
    const int32_t m = CameraSetting[port];
    constexpr int32_t kSlots[5] = {3, 0, 1, 2, 2};
    // A setting outside the table falls back to slot 0 instead of reading past it. Setting 0 gives
    // slot 3, and settings 3 and 4 share slot 2.
    return m >= 0 && m < 5 ? kSlots[m] : 0;
}

// How far a part is between two looks in the current phase: false when it
// is not drawn; `towards` tells which look t moves to (the rest look when
// blending in, the end look when blending out); t = 1 at rest.
struct EventPartPhase {
    bool drawn = false;
    bool blendingOut = false;
    float t = 1.0f;
};

// Both divisions are reached only when the blend has a positive length: with a time of 0 the part
// jumps straight to its rest look when blending in and vanishes right after its start when
// blending out.
EventPartPhase EventPhaseOf(EventState state, float stateTime, float inStart, float inTime, float outStart,
                            float outTime) {
    EventPartPhase p;
    switch (state) {
        case EventState::BlendingIn:
            // A part whose own start has not come yet stays undrawn, so plate, icon and text can
            // appear one after the other within one blend-in.
            if (stateTime < inStart) return p;
            p.drawn = true;
            if (stateTime < inStart + inTime) p.t = (stateTime - inStart) / inTime;
            return p;
        case EventState::Holding:
            p.drawn = true;
            return p;
        case EventState::BlendingOut:
            p.blendingOut = true;
            // Until its own start the part keeps its rest look at t = 0. With outStart 0.2 and
            // outTime 0.4, a stateTime of 0.3 gives t = 0.25, and past 0.6 the part is no longer
            // drawn.
            if (stateTime <= outStart) {
                p.drawn = true;
                p.t = 0.0f;
            } else if (stateTime <= outStart + outTime) {
                p.drawn = true;
                p.t = (stateTime - outStart) / outTime;
            }
            return p;
        case EventState::Waiting:
            break;
    }
    return p;
}

// The value of a part: blending in from `in` to `rest`, blending out from
// `rest` to `out`.
float EventMix(const EventPartPhase& p, float in, float rest, float out) {
    // While holding, blendingOut is false and t is 1, so the first formula's counterpart yields
    // exactly the move's end, the rest look.
    return p.blendingOut ? rest + (out - rest) * p.t : in + (rest - in) * p.t;
}
void EventMixN(const EventPartPhase& p, const float* in, const float* rest, const float* out, float* result,
               int n) {
    for (int i = 0; i < n; ++i)
        result[i] = EventMix(p, in[i], rest[i], out[i]);
}
uint32_t EventMixColour(const EventPartPhase& p, uint32_t in, uint32_t rest, uint32_t out) {
    return p.blendingOut ? LerpArgb(rest, out, p.t) : LerpArgb(in, rest, p.t);
}

}  // namespace

// The message keeps the data pointer without owning it, so the data must outlive the message. The
// box gets a marker value that tells Reset to place it; a box set by the creator beforehand is
// left alone.
HudEventMessage::HudEventMessage(const HudElementData* data) : data_(data) {
    tag = kHudTagEvent;
    left = top = right = bottom = kEventBoxUnplaced;
    holdTime = data_ != nullptr ? data_->event.defaultHoldTime : 3.0f;
}

void HudEventMessage::SetText(const char* newText) {
    // Longer text is cut to leave room for the terminator, and null gives an empty string. The cut
    // counts bytes, not characters.
    const size_t n = newText != nullptr ? strnlen(newText, sizeof text - 1) : 0;
    if (n > 0) std::memcpy(text, newText, n);
    text[n] = '\0';
}

void HudEventMessage::SetUnitText(const char* newText) {
    const size_t n = newText != nullptr ? strnlen(newText, sizeof unitText - 1) : 0;
    if (n > 0) std::memcpy(unitText, newText, n);
    unitText[n] = '\0';
}

int32_t HudEventMessage::DisplayedValue() const {
    // Adding 0.5 before floor rounds to the nearest whole number for negative parts too: value 150
    // with -49.6 pending gives floor(-49.1) = -50 and shows 100.
    return value + static_cast<int32_t>(std::floor(pendingDelta + 0.5f));
}

const EventIconDescription& HudEventMessage::IconDescription() const {
    // Every icon number other than 1 selects the first icon, so the index stays inside the array.
    return data_->event.icons[icon == 1 ? 1 : 0];
}

// Needs an owner screen and data, which Reset checks before calling. The centre comes from the
// camera's slot as a fraction of the screen's inner rectangle, and f is half the box's scale.
void HudEventMessage::Place() {
    const HudScreen* screen = owner();
    const EventDescription& d = data_->event;
    const int32_t slot = EventLayoutSlot(screen);
    const FloatRect& inner = screen->inner;
    const float cx = inner.left + (inner.right - inner.left) * d.elementPosRel[slot][0];
    float cy = inner.top + (inner.bottom - inner.top) * d.elementPosRel[slot][1];
    float f = 0.5f;
    if (RaceInfo.SplitScreen != 0) {
        const int32_t n = std::clamp(ViewCount, 1, 4);
        const bool sideBySide = n >= 2 && RaceViews[2].viewportX != RaceViews[1].viewportX;
        // In split screen the box shrinks to 85 percent for two views side by side and to 70
        // percent for the other layouts.
        f = n <= 2 && sideBySide ? 0.425f : 0.35f;
    }
    // Moves the centre up by what the half height loses, so the smaller box keeps the top edge of
    // the full-size one. With height 100 and f 0.35 the centre rises by 15 and the top is still 50
    // above the original centre.
    cy -= (0.5f - f) * d.elementHeight;
    left = cx - f * d.elementWidth;
    top = cy - f * d.elementHeight;
    right = cx + f * d.elementWidth;
    bottom = cy + f * d.elementHeight;
}

// Leaves state, stateTime and holdTime as they are, so a start delay set before the call still
// counts.
void HudEventMessage::Reset() {
    const HudScreen* screen = owner();
    // 1.
    alpha = screen != nullptr && screen->shown ? 1.0f : 0.0f;
    hidden = false;
    // 2.
    if (screen != nullptr && data_ != nullptr && left == kEventBoxUnplaced && top == kEventBoxUnplaced &&
        right == kEventBoxUnplaced && bottom == kEventBoxUnplaced)
        Place();
    // 3.
    shownValue = value;
    // Value and result set before this point count as already shown: they cause no counting, no
    // result sound and no size pulse.
    lastResult = result;
    pendingDelta = 0.0f;
    valueBlendTimer = 0.0f;
    iconFrame = 0;
    iconFrameTime = 0.0f;
    stateSoundPlayed = false;
    tickTimer = 0.0f;
    // 4.
    if (HudElementLink* p = previous(); p != nullptr) {
        // A new message pushes the one directly before it: the hidden flag makes that one's Update
        // cut its hold down to the minimum time.
        auto* before = static_cast<HudElement*>(p);
        if (before->tag == kHudTagEvent) before->hidden = true;
    }
}

// Update calls this before it handles the states, so the changes made here to holdTime and
// stateTime already apply in the same frame.
void HudEventMessage::UpdateValue(float dt) {
    const EventDescription& d = data_->event;
    // 1.
    pendingDelta += static_cast<float>(shownValue - value);
    // The difference goes into pendingDelta, which keeps the drawn number where it was. When value
    // goes from 100 to 150, -50 is added, and the display starts at 100 and climbs as the pending
    // part shrinks to 0.
    shownValue = value;
    // 2.
    const bool counting =
        state != EventState::Waiting && !(state == EventState::BlendingIn && stateTime < d.unitBlendInStart);
    // Counting waits until the unit and number begin to blend in; changes made earlier collect in
    // pendingDelta and are counted then.
    if (counting) {
        // A tick table with no positive span (a minimum at or below 0, or
        // the maximum not above it) gives no ticks.
        const bool tickable = d.countUpMinDiff > 0.0f && d.countUpMaxDiff > d.countUpMinDiff;
        if (pendingDelta != 0.0f && result == lastResult && soundKind == kEventSoundsOn && tickable) {
            const float diff = std::clamp(std::fabs(pendingDelta), d.countUpMinDiff, d.countUpMaxDiff);
            // The tick interval follows the logarithm of what is left to count. With limits 10 and
            // 1000 and times 0.25 and 0.05, a remainder of 100 gives q = 0.5 and a tick every 0.15
            // seconds; ticks slow down as the count nears its end.
            const float q = (std::log10(diff) - std::log10(d.countUpMinDiff)) /
                            (std::log10(d.countUpMaxDiff) - std::log10(d.countUpMinDiff));
            const float interval = (1.0f - q) * d.countUpMinDiffTime + q * d.countUpMaxDiffTime;
            tickTimer += dt;
            if (tickTimer >= interval) {
                PlayHudSound(data_->sounds.countUp);
                tickTimer = 0.0f;
            }
        } else {
            // Preloads the timer while nothing ticks, so the next count sounds its first tick at
            // once as long as its interval is no longer than this time.
            tickTimer = d.countUpMinDiffTime;
        }
        // Large remainders shrink to a hundredth per second at any frame rate, but that alone
        // would never reach 0. From 10 downwards the count runs at 20 per second and stops exactly
        // at 0, so a change of 1000 takes about 1.5 seconds.
        if (std::fabs(pendingDelta) > 10.0f) {
            pendingDelta *= std::pow(0.01f, dt);
        } else if (pendingDelta > 0.0f) {
            pendingDelta = std::max(pendingDelta - 20.0f * dt, 0.0f);
        } else if (pendingDelta < 0.0f) {
            pendingDelta = std::min(pendingDelta + 20.0f * dt, 0.0f);
        }
    }
    // 3.
    if (pendingDelta != 0.0f) {
        // As long as something is left to count, the hold cannot run out. This comes after the cut
        // for hidden messages, so a pushed message still finishes counting; restarting stateTime
        // then gives it the minimum hold afresh.
        holdTime = std::max(holdTime, d.onChangeHoldTime);
        if (state == EventState::Holding) stateTime = 0.0f;
    }
    // 4.
    if (result != lastResult) {
        // Runs once per change of result, since lastResult is brought up to date here. The hold is
        // stretched to cover the pulse of the number, and clearing pendingDelta makes the final
        // value show at once.
        holdTime = std::max({holdTime, d.onChangeHoldTime, d.valueBlendTime});
        lastResult = result;
        if (state == EventState::Holding) stateTime = 0.0f;
        valueBlendTimer = d.valueBlendTime;
        pendingDelta = 0.0f;
        if (soundKind == kEventSoundsOn) {
            if (result == 1) PlayHudSound(data_->sounds.success);
            if (result == 2) PlayHudSound(data_->sounds.failure);
        }
    } else {
        valueBlendTimer = std::max(0.0f, valueBlendTimer - dt);
    }
}

void HudEventMessage::Update(float dt) {
    const HudScreen* screen = owner();
    // Without a screen or data nothing advances, so such a message neither times out nor deletes
    // itself.
    if (screen == nullptr || data_ == nullptr) return;
    const EventDescription& d = data_->event;
    // 1.
    alpha = screen->alpha;
    // 2.
    if (hidden) {
        // Only time already spent holding counts towards the minimum. With a minimum of 0.5 and
        // 0.2 seconds held, at most 0.3 remain; before the hold starts the full 0.5 remains.
        const float limit =
            std::max(d.minimumHoldTime - (state == EventState::Holding ? stateTime : 0.0f), 0.0f);
        holdTime = std::min(holdTime, limit);
    }
    // 3.
    if (mode == kEventModeTitleAndValue) UpdateValue(dt);
    // 4.
    if (state == EventState::Waiting) {
        stateTime -= dt;
        valueBlendTimer = 0.0f;
        if (stateTime > 0.0f) return;
        const auto* before = static_cast<const HudElement*>(previous());
        if (before == nullptr || (before->tag != kHudTagEvent && before->tag != kHudTagCountdown)) {
            // Only the time past the delay goes into the blend-in: with 0.010 seconds of delay
            // left and a frame of 0.016, it starts with 0.006.
            dt = -stateTime;
        } else if (before->tag == kHudTagEvent) {
            const auto* prior = static_cast<const HudEventMessage*>(before);
            if (prior->state == EventState::BlendingOut && prior->stateTime >= d.blendOutStartNext) {
                // Starts the blend-in by as much as the predecessor is past its hand-over point,
                // but by no more than one frame, which keeps the two animations in step.
                dt = std::min(dt, prior->stateTime - d.blendOutStartNext);
            } else {
                // Holds the delay at 0 while queued. Otherwise stateTime would keep falling, and
                // the blend-in would skip ahead by the whole wait once the predecessor is gone.
                stateTime = 0.0f;
                return;
            }
        } else {
            // A countdown directly in front blocks the message for as long as it stays in the
            // list.
            stateTime = 0.0f;
            return;
        }
        state = EventState::BlendingIn;
        stateTime = 0.0f;
    }
    // 5.
    const EventIconDescription& iconLook = IconDescription();
    // Reached only after waiting has ended, so the icon animation starts together with the
    // blend-in.
    if (iconLook.cycleLength > 0.0f && iconLook.frameCount > 0) {
        iconFrameTime += dt;
        while (iconFrame < iconLook.frameCount) {
            // The minimum length makes each pass use up some time, so the loop ends even with
            // frames of length 0.
            const float length = std::max(iconLook.frameDuration[iconFrame], kEventMinIconFrame);
            if (iconFrameTime < length) break;
            if (iconFrame + 1 >= iconLook.frameCount && !iconLook.loopAnimation) break;  // stays on the last
            // The remainder is carried over, so a long frame can skip several pictures: with
            // pictures of 0.1 seconds, 0.25 seconds moves on by two and keeps 0.05.
            iconFrameTime -= length;
            ++iconFrame;
            if (iconFrame >= iconLook.frameCount) iconFrame -= iconLook.frameCount;
        }
    }
    const bool title = mode == kEventModeTitleAndValue;
    // 6.
    if (state == EventState::BlendingIn) {
        stateTime += dt;
        // The state lasts until both text and icon have arrived, so neither jumps when the hold
        // begins.
        const float length = std::max(title ? d.titleBlendInLength : d.singleTextBlendInLength,
                                      iconLook.iconBlendInStart + iconLook.iconBlendInTime);
        if (!stateSoundPlayed && stateTime >= d.soundBlendInStart) {
            PlayHudSound(data_->sounds.blendIn);
            stateSoundPlayed = true;
        }
        if (stateTime >= length) {
            // Time past the end of the blend-in is taken from the hold, which keeps the total
            // duration independent of the frame rate.
            holdTime -= stateTime - length;
            state = EventState::Holding;
            stateSoundPlayed = false;
            stateTime = 0.0f;
        }
        return;
    }
    // 7.
    if (state == EventState::Holding) {
        holdTime -= dt;
        stateTime += dt;
        if (holdTime > 0.0f) return;
        // Keeps the message up although holdTime goes on falling below 0. When a result arrives,
        // UpdateValue raises holdTime to at least the change hold time before this test, so the
        // outcome is still seen.
        if (holdUntilResult && title && result == 0) return;
        stateTime = -holdTime;
        holdTime = 0.0f;
        state = EventState::BlendingOut;
        stateSoundPlayed = false;
        return;  // the overshoot is this frame's part of the blend-out
    }
    // 8.
    if (state == EventState::BlendingOut) {
        stateTime += dt;
        const float length = std::max(title ? d.titleBlendOutLength : d.singleTextBlendOutLength,
                                      iconLook.iconBlendOutStart + iconLook.iconBlendOutTime);
        if (!stateSoundPlayed && stateTime >= d.soundBlendOutStart) {
            PlayHudSound(data_->sounds.blendOut);
            stateSoundPlayed = true;
        }
        // The message must have been created with new. No member may be touched after this, and
        // pointers to the message held by others become invalid during this Update call.
        if (stateTime >= length) delete this;
    }
}

void HudEventMessage::Draw() {
    // 1.
    if (data_ == nullptr || alpha == 0.0f || state == EventState::Waiting) return;
    const EventDescription& d = data_->event;
    // 2.
    RaceState& race = CurrentRaceState();
    // An exit time not set leaves the ending its own length: setting one
    // here could end the race sooner than without the message.
    if (race.RacePhase == kPhaseEnding && race.ExitDelay >= 0.0f)
        race.ExitDelay = std::max(race.ExitDelay, race.PhaseTimer + 0.5f);
    // 3.
    const float refW = d.referenceRect[2] - d.referenceRect[0];
    const float refH = d.referenceRect[3] - d.referenceRect[1];
    if (refW == 0.0f || refH == 0.0f) return;  // a frame of no size places nothing
    // Maps reference units to screen units as x * sx + ox. A reference frame from 0 to 200 on a
    // box from 100 to 200 gives sx = 0.5 and ox = 100, so x = 50 lands on 125.
    const float sx = (right - left) / refW;
    const float ox = left - d.referenceRect[0] * sx;
    const float sy = (bottom - top) / refH;
    const float oy = top - d.referenceRect[1] * sy;
    // 4.
    const uint32_t plate = (static_cast<uint32_t>(std::floor(alpha * 255.0f + 0.5f)) << 24) | 0xFFFFFFu;
    // The text factor runs to 256 and not 255 like the plate's alpha.
    const auto a256 = static_cast<uint32_t>(std::floor(alpha * 256.0f + 0.5f));
    TextureBase* texture = StdTextures.EventTexture;
    // 5.
    {
        const EventPartPhase p = EventPhaseOf(state, stateTime, d.bgBlendInStart, d.bgBlendInTime,
                                              d.bgBlendOutStart, d.bgBlendOutTime);
        if (p.drawn) {
            float r[4];
            EventMixN(p, d.bgBlendInPos, d.bgPosition, d.bgBlendOutPos, r, 4);
            DrawHudQuad(texture, plate, r[0] * sx + ox, r[1] * sy + oy, r[2] * sx + ox, r[3] * sy + oy,
                        d.bgCoords[0], d.bgCoords[1], d.bgCoords[2], d.bgCoords[3], true);
        }
    }
    // 6.
    const EventIconDescription& iconLook = IconDescription();
    // Also keeps the clamp below valid, whose upper limit would be -1 without frames.
    if (iconLook.frameCount > 0) {
        const EventPartPhase p =
            EventPhaseOf(state, stateTime, iconLook.iconBlendInStart, iconLook.iconBlendInTime,
                         iconLook.iconBlendOutStart, iconLook.iconBlendOutTime);
        if (p.drawn) {
            float r[4];
            EventMixN(p, iconLook.iconBlendInPos, iconLook.iconPosition, iconLook.iconBlendOutPos, r, 4);
            // The public icon field can change during the animation, and the other icon may have
            // fewer frames than iconFrame has reached.
            const int32_t frame = std::clamp(iconFrame, 0, iconLook.frameCount - 1);
            const float s = iconLook.frameScale[frame];
            const float cx = (r[0] + r[2]) * 0.5f;
            const float cy = (r[1] + r[3]) * 0.5f;
            // Scales the rectangle around its own centre: with s = 0.5, edges at 10 and 30 become
            // 15 and 25.
            const float x0 = s * r[0] + (1.0f - s) * cx;
            const float y0 = s * r[1] + (1.0f - s) * cy;
            const float x1 = s * r[2] + (1.0f - s) * cx;
            const float y1 = s * r[3] + (1.0f - s) * cy;
            const float* c = iconLook.frames[frame];
            DrawHudQuad(texture, plate, x0 * sx + ox, y0 * sy + oy, x1 * sx + ox, y1 * sy + oy, c[0], c[1],
                        c[2], c[3], true);
        }
    }
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    // In this case the title and the unit with its number leave towards a different end position
    // and size; their colours fade as usual.
    const bool objectiveEnd = RaceInfo.Mission != 0 && RaceInfo.DamageCausedLimit > 0;
    auto drawText = [&](const EventTextLayout& l, const char* s, bool obj) {
        const EventPartPhase p = EventPhaseOf(state, stateTime, l.textBlendInStart, l.textBlendInTime,
                                              l.textBlendOutStart, l.textBlendOutTime);
        if (!p.drawn || s[0] == '\0') return;
        float pos[2];
        EventMixN(p, l.textBlendInPos, l.textPosition, obj ? d.textBlendOutObjPos : l.textBlendOutPos, pos,
                  2);
        // Text height is scaled by the vertical factor alone, so a box stretched in width moves
        // texts apart without enlarging them.
        const float h =
            EventMix(p, l.textBlendInSize, l.textSize, obj ? d.textBlendOutObjSize : l.textBlendOutSize);
        const uint32_t colour =
            ScaleTextAlpha(EventMixColour(p, l.textBlendInColor, l.textColor, l.textBlendOutColor), a256);
        DrawVecTextShadowed(font, s, pos[0] * sx + ox, pos[1] * sy + oy, h * sy, colour,
                            static_cast<uint32_t>(std::clamp(l.textAlign, 0, 2)), true);
    };
    if (mode == kEventModeSingleText) {
        // 7.
        drawText(d.singleText, text, false);
    } else if (mode == kEventModeTitleAndValue) {
        // 8.1
        drawText(d.titleAndValue, text, objectiveEnd);
        // 8.2
        const int32_t r = std::clamp(result, 0, 2);
        const float size = d.valueSize[r];
        // On a result the number jumps to that result's size and shrinks back to the normal one as
        // the timer runs down. With sizes 10 and 20 and a blend time of 0.5, a timer of 0.25 gives
        // 15.
        const float v = valueBlendTimer > 0.0f && d.valueBlendTime > 0.0f
                            ? d.valueSize[0] + (size - d.valueSize[0]) * valueBlendTimer / d.valueBlendTime
                            : d.valueSize[0];
        // 8.3
        const EventPartPhase p = EventPhaseOf(state, stateTime, d.unitBlendInStart, d.unitBlendInTime,
                                              d.unitBlendOutStart, d.unitBlendOutTime);
        // The scale k below divides by unitSize, so a size of 0 leaves out both unit and number.
        if (p.drawn && d.unitSize != 0.0f) {
            float anchor[2];
            EventMixN(p, d.unitBlendInPos, d.unitPosition,
                      objectiveEnd ? d.unitBlendOutObjPos : d.unitBlendOutPos, anchor, 2);
            const float u = EventMix(p, d.unitBlendInSize, d.unitSize,
                                     objectiveEnd ? d.unitBlendOutObjSize : d.unitBlendOutSize);
            const uint32_t unitColour =
                ScaleTextAlpha(EventMixColour(p, d.unitBlendInColor, d.unitColor, d.unitBlendOutColor), a256);
            // The number takes its colours from the result but shares the unit's blend phase, so
            // both fade together.
            const uint32_t valueColour = ScaleTextAlpha(
                EventMixColour(p, d.valueColorIn[r], d.valueColor[r], d.valueColorOut[r]), a256);
            // 8.4
            const float k = u / d.unitSize;
            // The longest 32-bit value, -2147483648, needs 12 characters with its terminator.
            char number[16];
            std::snprintf(number, sizeof number, "%i", DisplayedValue());
            // Measured at the normal size and not at the pulsing size v, so the unit beside it
            // stays still during a pulse.
            const float w = MeasureVecFontText(font, number, d.valueSize[0] * k);
            const float unitW = MeasureVecFontText(font, unitText, u);
            // 8.5
            float unitX = anchor[0];
            // The anchor is the left end of number and unit together for alignment 0, their middle
            // for 1 and their right end otherwise. The offset, scaled by k, is the overlap or gap
            // between the two.
            if (d.unitAlign == 0) {
                unitX = anchor[0] + w - d.valueOffset[0] * k;
            } else if (d.unitAlign == 1) {
                unitX = anchor[0] + (w - d.valueOffset[0] * k) * 0.5f - unitW * 0.5f;
            } else {
                unitX = anchor[0] - unitW;
            }
            // 8.6
            DrawVecTextShadowed(font, unitText, unitX * sx + ox, anchor[1] * sy + oy, u * sy, unitColour, 0,
                                true);
            // 8.7
            const float vx = unitX + d.valueOffset[0] * k - w * 0.5f;
            const float vy = anchor[1] + (d.valueOffset[1] - d.valueSize[0] * 0.5f) * k;
            DrawVecTextShadowed(font, number, vx * sx + ox, vy * sy + oy, v * k * sy, valueColour, 9, true);
        }
    }
    // 9.
    FlushHudBatch();
}

// Walks the whole list because the last event message is wanted, but the first countdown. An event
// message wins even when a countdown stands behind it.
HudElement* EventQueueEnd(const HudScreen& screen) {
    HudElement* lastEvent = nullptr;
    HudElement* countdown = nullptr;
    for (HudElementLink* e = screen.elements.first; e != nullptr; e = e->next()) {
        auto* element = static_cast<HudElement*>(e);
        if (element->tag == kHudTagEvent) lastEvent = element;
        if (element->tag == kHudTagCountdown && countdown == nullptr) countdown = element;
    }
    return lastEvent != nullptr ? lastEvent : countdown;
}

// Takes over the message: after a null return it is already deleted and the caller's pointer must
// not be used.
HudEventMessage* QueueEventMessage(HudEventMessage* message, HudScreen& screen) {
    if (message == nullptr) return nullptr;
    if (!Hud::AttachElement(message, EventQueueEnd(screen), screen)) {
        delete message;
        return nullptr;
    }
    return message;
}

HudEventMessage* ShowEventText(const HudElementData& data, HudScreen& screen, const char* text, int32_t icon,
                               float delay) {
    auto* message = new HudEventMessage(&data);
    message->SetText(text);
    message->icon = icon;
    // A new message is in the Waiting state, where stateTime is the delay left; 0 lets it start in
    // its first Update if nothing in the queue blocks it.
    message->stateTime = delay;
    return QueueEventMessage(message, screen);
}

namespace Hud {

HudEventMessage* ShowEvent(const HudElementData& data, HudScreen& screen) {
    // SetText copies the characters during this call, so the pointer need not stay valid
    // afterwards.
    return ShowEventText(data, screen, data.UiText(1164).c_str());
}

}  // namespace Hud
}  // namespace bm
