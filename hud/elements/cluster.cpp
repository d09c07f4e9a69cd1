/*
 * Follows one car's instruments and draws them from pieces of a single texture. Update brings the
 * car's speed, revs, nitro, gear and flame into members, smoothing the two needles, and Draw
 * renders from those members, so a Reset or Update has to come first. Positions go from the layout
 * table's design units through a ClusterMapping into the element's rectangle, while digits and
 * needles take their proportions from their texture pieces. A change of the script's speed marker
 * leaves by another path, as an event message on the same screen. Update may delete the element.
 */
#include "hud/elements/cluster.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "hud/core/hud_batch.h"
#include "hud/core/hud_cars.h"
#include "hud/elements/combi_description.h"
#include "hud/elements/event_message.h"
#include "hud/elements/hud_colour.h"
#include "hud/elements/hud_element_data.h"
#include "platform/config.h"
#include "platform/units.h"
#include "race/race_info.h"
#include "render/std_textures.h"

namespace bm {
namespace {

constexpr int32_t kMarkerTitleColumn = 1163;
constexpr int32_t kKmhColumn = 203;
constexpr int32_t kMphColumn = 204;
// The camera setting at which Update fades the cluster out.
constexpr int32_t kCockpitCamera = 3;

// The car's speedometer: its speed in the unit of the options, whole.
int32_t ClusterSpeedometer(const CarMotion& car) {
    // The sign is dropped, so a reversing car shows a positive speed; 3.6 turns metres per second
    // into km/h. A speed of -10.2 gives 36.72, which the half added before floor rounds to 37.
    const float kmh = std::fabs(car.Speed) * 3.6f;
    return static_cast<int32_t>(std::floor((Switches.SpeedInMph ? kmh * kKmhToMph : kmh) + 0.5f));
}

// A limiter of 0 or less counts as not set, and MaxRpm stands in for it.
float ClusterRevLimit(const CarDrivetrain& drivetrain, const CarHandling& handling) {
    return drivetrain.LimiterRpm > 0.0f ? drivetrain.LimiterRpm : handling.MaxRpm;
}

// The design-to-layout mapping of the cluster's rectangle.
struct ClusterMapping {
    float sx = 0.0f, ox = 0.0f, sy = 0.0f, oy = 0.0f;
    float X(float x) const { return x * sx + ox; }
    float Y(float y) const { return y * sy + oy; }
};

void DrawClusterPiece(TextureBase* texture, uint32_t colour, const ClusterMapping& m, const float* position,
                      const float* coords) {
    DrawHudQuad(texture, colour, m.X(position[0]), m.Y(position[1]), m.X(position[2]), m.Y(position[3]),
                coords[0], coords[1], coords[2], coords[3], true);
}

// A row of digit pieces from the anchor, aligned as the table says.
void DrawClusterDigits(TextureBase* texture, uint32_t colour, const ClusterMapping& m,
                       const std::vector<const float*>& pieces, float referenceHeight, float size,
                       float spacing, float aspect, const float anchor[2], int32_t align) {
    // The empty test also protects the spacing sum: size() - 1 is unsigned and would wrap around
    // to a huge number. referenceHeight is a divisor below.
    if (pieces.empty() || referenceHeight == 0.0f) return;
    std::vector<float> widths;
    float total = spacing * static_cast<float>(pieces.size() - 1);
    for (const float* c : pieces) {
        // A piece keeps the proportions it has in the texture; aspect makes its u and v extents
        // comparable. With size 40, aspect 2 and a reference height of 0.1, a piece 0.05 wide
        // becomes 40 wide.
        widths.push_back((c[2] - c[0]) * size * aspect / referenceHeight);
        total += widths.back();
    }
    float x = anchor[0];
    // Alignment 0 keeps the anchor as the left edge. The total has no gap after the last piece, so
    // centred and right-aligned rows sit exactly on the anchor.
    if (align == 1) x -= total * 0.5f;
    if (align == 2) x -= total;
    const float baseline = anchor[1];
    for (size_t i = 0; i < pieces.size(); ++i) {
        const float* c = pieces[i];
        // y grows downwards, so baseline - size is the top edge and the digits stand on the
        // anchor.
        DrawHudQuad(texture, colour, m.X(x), m.Y(baseline - size), m.X(x + widths[i]), m.Y(baseline), c[0],
                    c[1], c[2], c[3], true);
        x += widths[i] + spacing;
    }
}

void DrawClusterNeedle(TextureBase* texture, uint32_t colour, const ClusterMapping& m, const float center[2],
                       float inner, float outer, float angle, const float coords[4], float aspect,
                       bool hasMask, const float maskPosition[4], const float maskCoords[4]) {
    if (hasMask) {
        SetHudMask(texture, m.X(maskPosition[0]), m.Y(maskPosition[1]), m.X(maskPosition[2]),
                   m.Y(maskPosition[3]), maskCoords[0], maskCoords[1], maskCoords[2], maskCoords[3]);
    }
    const NeedleQuad q = MakeNeedleQuad(center, inner, outer, angle, coords, aspect);
    DrawHudQuadCorners(m.X(q.p[0][0]), m.Y(q.p[0][1]), m.X(q.p[1][0]), m.Y(q.p[1][1]), m.X(q.p[2][0]),
                       m.Y(q.p[2][1]), m.X(q.p[3][0]), m.Y(q.p[3][1]), q.t[0][0], q.t[0][1], q.t[1][0],
                       q.t[1][1], q.t[2][0], q.t[2][1], q.t[3][0], q.t[3][1], colour, texture, true);
    if (hasMask) {
        // Quads are gathered in a batch, so the needle must be flushed while its mask is set,
        // before the next call replaces the mask with a neutral one.
        FlushHudBatch();
        SetHudMask(nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    }
}

}  // namespace

std::vector<int32_t> SpeedDigits(int32_t value) {
    std::vector<int32_t> digits;
    if (value < 0) return digits;
    // Remainders come out last digit first, 407 as 7, 0, 4, hence the reversal afterwards. Testing
    // at the end of the loop is what gives 0 its one digit.
    do {
        digits.push_back(value % 10);
        value /= 10;
    } while (value > 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

NeedleQuad MakeNeedleQuad(const float center[2], float ri, float ro, float angle, const float c[4],
                          float aspect) {
    NeedleQuad q;
    const float tu0 = c[0], tv0 = c[1], tu1 = c[2], tv1 = c[3];
    // The order of the table's coordinates tells how the needle lies in the texture. With both
    // axes running the same way it points along v, its tip at tv0; with one axis reversed it
    // points along u, its tip at tu0. Either way corners 0 to 1 run along the needle and 0 to 3
    // across it.
    if ((tv1 - tv0) * (tu1 - tu0) >= 0.0f) {
        const float t[4][2] = {{tu0, tv1}, {tu0, tv0}, {tu1, tv0}, {tu1, tv1}};
        std::copy(&t[0][0], &t[0][0] + 8, &q.t[0][0]);
    } else {
        const float t[4][2] = {{tu1, tv0}, {tu0, tv0}, {tu0, tv1}, {tu1, tv1}};
        std::copy(&t[0][0], &t[0][0] + 8, &q.t[0][0]);
    }
    // Multiplying u by the aspect measures both directions in texture heights, so their ratio is
    // the needle's true shape.
    const float lu = (q.t[1][0] - q.t[0][0]) * aspect, lv = q.t[1][1] - q.t[0][1];
    const float wu = (q.t[3][0] - q.t[0][0]) * aspect, wv = q.t[3][1] - q.t[0][1];
    const float length = std::sqrt(lu * lu + lv * lv);
    const float width = std::sqrt(wu * wu + wv * wv);
    // Half the needle's width, from its length on screen and its shape in the texture: radii 10
    // and 110 with a width of a tenth of the length give 5. A piece of no length collapses to a
    // line instead of dividing by 0.
    const float w = length > 0.0f ? (ro - ri) * (width / length) * 0.5f : 0.0f;
    // Angle 0 points straight up, as y grows downwards, and growing angles turn clockwise. (px,
    // py) is the needle's right-hand side, which keeps the corner order inner left, outer left,
    // outer right, inner right.
    const float dx = std::sin(angle), dy = -std::cos(angle);
    const float px = std::cos(angle), py = std::sin(angle);
    const float cx = center[0], cy = center[1];
    const float p[4][2] = {{cx + ri * dx - w * px, cy + ri * dy - w * py},
                           {cx + ro * dx - w * px, cy + ro * dy - w * py},
                           {cx + ro * dx + w * px, cy + ro * dy + w * py},
                           {cx + ri * dx + w * px, cy + ri * dy + w * py}};
    std::copy(&p[0][0], &p[0][0] + 8, &q.p[0][0]);
    return q;
}

float RevNeedleAngle(const CombiDescription& d, float rpm, float revLimit) {
    // A share of 1 lands on the red-line angle, not on the end of the scale, so the needle can
    // pass the red line. With angles -2, 1 and 1.5 for minimum, red line and maximum, half the
    // limit gives -0.5, and 1.2 times the limit gives 1.6, held at 1.5.
    const float share = revLimit > 0.0f ? rpm / revLimit : 0.0f;
    const float angle = share * (d.revRedLineAngle - d.revMinAngle) + d.revMinAngle;
    // The bounds are sorted first because std::clamp needs low <= high, and a scale may run
    // anticlockwise.
    return std::clamp(angle, std::min(d.revMinAngle, d.revMaxAngle), std::max(d.revMinAngle, d.revMaxAngle));
}

int32_t HudCombi::Car() const {
    const RenderView* shown = view();
    const int32_t car = shown != nullptr ? shown->followedCar : 0;
    // Keeps the index inside the car arrays whatever the view follows; without a view it is car 0.
    return std::clamp(car, 0, kMaxCars - 1);
}

void HudCombi::Reset() {
    alpha = 0.0f;
    hidden = false;
    const auto car = (*cars_)[Car()];
    const CarDrivetrain& drivetrain = car;
    speedValue = ClusterSpeedometer(car);
    // Taken over unsmoothed, as is the nitro below, so the needles start at the car's values
    // instead of sweeping there.
    rpm = drivetrain.EngineRpm;
    revLimit = ClusterRevLimit(car, car);
    nitro = drivetrain.NitroAmount;
    gear = drivetrain.Gear;
    markerValue = 0;
    // Forgetting the marker makes the next Update announce it again if the script still shows one.
    markerShown = false;
    flameAlpha = 0.0f;
    flamePhase = 0.0f;
    shiftHint = false;
}

void HudCombi::ShowSpeedMarker(int32_t value) {
    HudScreen* screen = owner();
    const EventDescription& ed = data_->event;
    // A speed message that is not yet blending out takes the new value and a fresh hold time, so a
    // quickly changing marker does not pile up messages. Update has already checked the screen and
    // data_ for null.
    for (HudElementLink* e = screen->elements.first; e != nullptr; e = e->next()) {
        auto* element = static_cast<HudElement*>(e);
        if (element->tag != kHudTagEvent) continue;
        // The tag test above is what permits this downcast.
        auto* message = static_cast<HudEventMessage*>(element);
        if (message->mode == kEventModeTitleAndValue && message->soundKind == kEventSoundsCluster &&
            message->state != EventState::BlendingOut) {
            message->value = value;
            message->holdTime = ed.onChangeHoldTime;
            return;
        }
    }
    auto* message = new HudEventMessage(data_);
    message->mode = kEventModeTitleAndValue;
    message->soundKind = kEventSoundsCluster;
    message->result = 1;
    message->SetText(data_->UiText(kMarkerTitleColumn).c_str());
    message->SetUnitText(data_->UiText(Switches.SpeedInMph ? kMphColumn : kKmhColumn).c_str());
    message->value = value;
    message->holdTime = ed.onChangeHoldTime;
    QueueEventMessage(message, *screen);
}

void HudCombi::Update(float dt) {
    HudScreen* screen = owner();
    if (screen == nullptr || data_ == nullptr) return;
    const CombiDescription& d = data_->combi;
    // 1.
    const int32_t port =
        screen == &RaceViews[0].hud ? 0 : std::clamp(static_cast<int32_t>(screen - &RaceViews[1].hud), 0, 3);
    const bool inCar = CameraSetting[port] == kCockpitCamera;
    StepFade(*screen, !inCar, dt);
    // The element frees itself once it is hidden and fully faded. The return has to follow at
    // once, since no member may be touched after the delete.
    if (hidden && alpha == 0.0f) {
        delete this;
        return;
    }
    const auto car = (*cars_)[Car()];
    const CarDrivetrain& drivetrain = car;
    const CarHandling& handling = car;
    const CarControl& control = car;
    const CarScriptFields& script = car;
    // 2. to 4.
    speedValue = ClusterSpeedometer(car);
    // The gap to the real value shrinks by the factor revErrorMul per second, whatever the frame
    // rate. With 0.01 and dt 0.5 a tenth of it remains: from 3000 towards 5000 the needle reaches
    // 4800.
    rpm = std::pow(d.revErrorMul, dt) * (rpm - drivetrain.EngineRpm) + drivetrain.EngineRpm;
    revLimit = ClusterRevLimit(drivetrain, handling);
    nitro = std::pow(d.nitroErrorMul, dt) * (nitro - drivetrain.NitroAmount) + drivetrain.NitroAmount;
    // 5. (a blend time of 0 switches at once)
    if (control.NitroActive != 0) {
        // Both blends start from the current flameAlpha, so nitro released halfway through fades
        // back from there without a jump.
        flameAlpha = d.flameBlendIn > 0.0f ? std::min(flameAlpha + dt / d.flameBlendIn, 1.0f) : 1.0f;
    } else {
        flameAlpha = d.flameBlendOut > 0.0f ? std::max(flameAlpha - dt / d.flameBlendOut, 0.0f) : 0.0f;
    }
    // 6.
    if (d.flameCycle > 0.0f) {
        const float phase = flamePhase + dt / d.flameCycle;
        // Dropping the whole part keeps the phase in one cycle even when dt spans several: 0.9
        // plus 1.35 becomes 0.25.
        flamePhase = phase - std::floor(phase);
    }
    // 7.
    gear = drivetrain.Gear;
    shiftHint = false;
    // Neutral and reverse give no hint. For a forward gear the hint lights when the next gear
    // would bring more torque to the wheels at the same road speed. With ratios 2 and 1.5 at 6000
    // rpm the next gear turns at 4500; torques of 280 now and 400 there compare as 560 against
    // 600, so it lights.
    if (gear >= 1) {
        const float r = GearRatioOf(handling, gear);
        const float next = GearRatioOf(handling, gear + 1);
        const bool burning = control.NitroActive != 0;
        // A ratio of 0 counts as no gear, which also keeps r from dividing by 0.
        if (r != 0.0f && next != 0.0f)
            shiftHint = EngineTorqueOf(handling, burning, drivetrain.EngineRpm * next / r, 1.0f) * next >
                        EngineTorqueOf(handling, burning, drivetrain.EngineRpm, 1.0f) * r;
    }
    // 8.
    if (script.SpeedMarkerShown == 0) {
        markerValue = 0;
        markerShown = false;
    } else {
        const auto n = static_cast<int32_t>(std::floor(script.SpeedMarker));
        // Whole values are compared, so a marker moving from 99.2 to 99.7 sends nothing new. After
        // the script has hidden the marker, even the same value is announced again.
        if (!markerShown || markerValue != n) {
            ShowSpeedMarker(n);
            markerValue = n;
            markerShown = true;
        }
    }
}

void HudCombi::Draw() {
    const HudScreen* screen = owner();
    Texture* texture = StdTextures.ClusterTexture;
    // 1.
    if (texture == nullptr || alpha == 0.0f || screen == nullptr || data_ == nullptr) return;
    const CombiDescription& d = data_->combi;
    const float refW = d.referenceRect[2] - d.referenceRect[0];
    const float refH = d.referenceRect[3] - d.referenceRect[1];
    // These three are divisors of the mapping and the aspect below.
    if (refW == 0.0f || refH == 0.0f || texture->height() == 0) return;
    // 2.
    float x0 = left, y0 = top, x1 = right, y1 = bottom;
    if (alpha < 1.0f) {
        const float dx = (x0 + x1) * 0.5f - screen->layoutWidth * 0.5f;
        const float dy = (y0 + y1) * 0.5f - screen->layoutHeight * 0.5f;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.000001f) {
            // Pushes the cluster away from the layout's centre by 100 units times the square of
            // the missing alpha: 25 units at alpha 0.5, three quarters of that in split screen.
            // Dividing by length leaves the direction alone, so an element exactly at the centre
            // has to be skipped.
            const float k = (1.0f - alpha) * (1.0f - alpha) * 100.0f *
                            (RaceInfo.SplitScreen != 0 ? 0.75f : 1.0f) / length;
            x0 += dx * k;
            x1 += dx * k;
            y0 += dy * k;
            y1 += dy * k;
        }
    }
    // 3.
    ClusterMapping m;
    // Maps the reference rectangle onto the shifted element. A reference of 0 to 200 on 600 to 700
    // gives sx 0.5 and ox 600, so design x 100 lands on 650.
    m.sx = (x1 - x0) / refW;
    m.ox = x0 - d.referenceRect[0] * m.sx;
    m.sy = (y1 - y0) / refH;
    m.oy = y0 - d.referenceRect[1] * m.sy;
    const float aspect = static_cast<float>(texture->width()) / static_cast<float>(texture->height());
    // 4.
    const uint32_t white = (AlphaByte(alpha) << 24) | 0xFFFFFFu;
    const auto a256 = static_cast<uint32_t>(std::floor(alpha * 256.0f + 0.5f));
    // 5.
    DrawClusterPiece(texture, white, m, d.bgPosition, d.bgCoords);
    if (Switches.SpeedInMph) {
        DrawClusterPiece(texture, white, m, d.mphPosition, d.mphCoords);
    } else {
        DrawClusterPiece(texture, white, m, d.kmhPosition, d.kmhCoords);
    }
    // 6.
    std::vector<const float*> pieces;
    for (int32_t digit : SpeedDigits(speedValue))
        pieces.push_back(d.speedDigits[digit]);
    // The height of digit 0 is the reference for the whole number, so its digits share one scale.
    // The gear below uses its own piece's height and is therefore always gearTextSize high.
    DrawClusterDigits(texture, ScaleTextAlpha(d.speedTextColor, a256), m, pieces,
                      d.speedDigits[0][3] - d.speedDigits[0][1], d.speedTextSize, d.speedTextSpacing, aspect,
                      d.speedTextPosition, d.speedTextAlign);
    // 7. Gears above 9 have no piece.
    const float* gearPiece = gear == -1               ? d.gearReverse
                             : gear == 0              ? d.gearNeutral
                             : gear >= 1 && gear <= 9 ? d.gearDigits[gear]
                                                      : nullptr;
    if (gearPiece != nullptr) {
        DrawClusterDigits(texture, ScaleTextAlpha(d.gearTextColor, a256), m, {gearPiece},
                          gearPiece[3] - gearPiece[1], d.gearTextSize, d.gearTextSpacing, aspect,
                          d.gearTextPosition, d.gearTextAlign);
    }
    // 8.
    if (shiftHint && d.hasHintOn) DrawClusterPiece(texture, white, m, d.hintOnPosition, d.hintOnCoords);
    if (!shiftHint && d.hasHintOff) DrawClusterPiece(texture, white, m, d.hintOffPosition, d.hintOffCoords);
    // 9.
    const float nitroAngle = (1.0f - nitro) * d.nitroMinAngle + nitro * d.nitroMaxAngle;
    DrawClusterNeedle(texture, white, m, d.nitroCenter, d.nitroInnerRadius, d.nitroOuterRadius, nitroAngle,
                      d.nitroNeedleCoords, aspect, d.nitroHasMask, d.nitroMaskPosition, d.nitroMaskCoords);
    // 10.
    DrawClusterNeedle(texture, white, m, d.revCenter, d.revInnerRadius, d.revOuterRadius,
                      RevNeedleAngle(d, rpm, revLimit), d.revNeedleCoords, aspect, d.revHasMask,
                      d.revMaskPosition, d.revMaskCoords);
    // 11.
    if (flameAlpha > 0.0f && d.flameFrameCount > 0) {
        // Eight frames at phase 0.3 give frame 2. The clamp holds the index inside the frames
        // should rounding bring the phase to 1.
        const int32_t k =
            std::clamp(static_cast<int32_t>(std::floor(static_cast<float>(d.flameFrameCount) * flamePhase)),
                       0, d.flameFrameCount - 1);
        // Multiplying by alpha makes the flame fade along with the cluster.
        DrawClusterPiece(texture, (AlphaByte(flameAlpha * alpha) << 24) | 0xFFFFFFu, m, d.flamePosition,
                         d.flameFrames[k]);
    }
    // 12.
    FlushHudBatch();
}

}  // namespace bm
