/*
 * Builds and draws the coloured ribbon along the ideal line ahead of the followed car, and
 * separately colours the lights beside the road. For the ribbon, ComputeDrivingLineWindow sets how
 * far it reaches and fades, BuildDrivingLine walks the segment records to cover that window and
 * emits a vertex pair per record, and DrawDrivingLine submits the result from memory. Closed
 * tracks wrap at the last record, while open ones shorten the window near their ends. The road
 * lights keep their colours in the track's own groups, which UpdateDrivingLineColours refreshes
 * when the followed car changes.
 */
#include "passes/driving_line.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "drivers/speed_advice.h"
#include "gfx/render_device.h"
#include "passes/world_cars.h"
#include "passes/world_pass_state.h"
#include "platform/config.h"
#include "platform/math3d.h"
#include "platform/strings.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "roads/road_state.h"
#include "world/scenario.h"

namespace bm {

namespace {

// Red, green and blue with an empty top byte; BuildDrivingLine puts the opacity there.
constexpr uint32_t kLineGreen = 0x4bd74bu;
constexpr uint32_t kLineYellow = 0xdbc12bu;
constexpr uint32_t kLineRed = 0xd93b0bu;
constexpr float kLineHalfWidth = 10.0f;
constexpr float kLineLift = 2.0f;
// One budget for the backward and forward walks together. Each step adds one quad, so the ribbon
// cannot outgrow its arrays.
constexpr int32_t kLineWalkSteps = kDrivingLineQuads;

float SegmentStart(const TrackRoads& track, int32_t i) {
    return track.segments[static_cast<size_t>(i)].distance;
}

// Length of segment i: to the start of the record after it (the closing
// record of a closed track lies at the track's length).
float SegmentLength(const TrackRoads& track, int32_t i) {
    return SegmentStart(track, i + 1) - SegmentStart(track, i);
}

// Requires one record beyond count, because the length of the last segment is read from the record
// after it.
bool TrackUsable(const TrackRoads& track) {
    return track.count >= 2 && track.segments.size() >= static_cast<size_t>(track.count) + 1;
}

// The line's colour (no alpha) at a car speed against an advised speed.
uint32_t LineColour(float advised, float speed) {
    // The colour blends over 10 units on either side of the advised speed. With 100 advised, 90 is
    // still pure green, 95 is halfway to yellow, 105 halfway from yellow to red, and 110 is red.
    if (speed < advised - 10.0f) return kLineGreen;
    if (speed < advised) return LerpColour(kLineGreen, kLineYellow, 1.0f - (advised - speed) * 0.1f);
    if (speed < advised + 10.0f) return LerpColour(kLineYellow, kLineRed, (speed - advised) * 0.1f);
    return kLineRed;
}

uint32_t Opacity(float value) {
    // The negated test also turns a NaN into 0 before the conversion to an integer.
    if (!(value > 0.0f)) return 0;
    return static_cast<uint32_t>(std::floor(std::min(value, 255.0f) + 0.5f));
}

// Opacity of a pair at rel units past the reference point.
uint32_t PairOpacity(float rel, const DrivingLineWindow& w) {
    const float full = w.alpha * 255.0f;
    // Rises from 0 at the start of the fade to full at the reference point: halfway in, with alpha
    // 1, it gives 128. A fade length of zero makes the pair invisible instead of dividing by zero.
    if (rel < 0.0f) return w.fadeIn != 0.0f ? Opacity((rel / w.fadeIn + 1.0f) * full) : 0;
    if (rel <= w.ahead) return Opacity(full);
    return w.fadeOut > 0.0f ? Opacity((1.0f - (rel - w.ahead) / w.fadeOut) * full) : 0;
}

}  // namespace

uint32_t LerpColour(uint32_t a, uint32_t b, float t) {
    // The weight is held in 256ths. At 256 the result is exactly b, and at 0 exactly a; the 128
    // added below rounds each channel. Halfway between 75 and 219 gives 147.
    const auto k = static_cast<uint32_t>(std::clamp(std::floor(t * 256.0f + 0.5f), 0.0f, 256.0f));
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFFu;
        const uint32_t cb = (b >> shift) & 0xFFu;
        out |= (((ca * (256u - k) + cb * k + 128u) >> 8) & 0xFFu) << shift;
    }
    return out;
}

bool ComputeDrivingLineWindow(const TrackRoads& track, float carDistance, DrivingLineWindow& out) {
    out = DrivingLineWindow{};
    if (!TrackUsable(track) || !std::isfinite(carDistance)) return false;
    const float length = track.RoadLength;
    if (track.closed && !(length > 0.0f)) return false;
    // The window hangs on a point 200 units ahead of the car, not on the car itself.
    float ref = carDistance + 200.0f;
    if (track.closed) {
        // fmod keeps the sign of its input, hence the correction for negative results. On a 5000
        // unit track a car at 4900 gets the reference 100.
        ref = std::fmod(ref, length);
        if (ref < 0.0f) ref += length;
    } else {
        ref = std::min(ref, length);
    }
    out.reference = ref;
    // Short tracks shrink the window in proportion: 2000 units halves all three lengths.
    if (length < 4000.0f) {
        const float scale = length * 0.00025f;
        out.ahead *= scale;
        out.fadeOut *= scale;
        out.fadeIn *= scale;
    }
    if (!track.closed) {
        // Distance left to the second last record, where the ribbon of an open track has to be
        // faded out.
        float rem = SegmentStart(track, track.count - 2) - ref;
        if (rem < out.ahead + out.fadeOut) {
            // Enough road remains for the whole fade, so only the full part is cut: with 400 left
            // and a fade of 300, ahead becomes 100.
            if (rem > out.fadeOut) {
                out.ahead = rem - out.fadeOut;
            } else {
                rem = std::max(rem, 0.0f);
                // Inside the last fade the ribbon also dims as a whole: 150 left of 300 gives
                // alpha 0.5, half the fade-in and a fade-out of 150.
                out.alpha = out.fadeOut > 0.0f ? rem / out.fadeOut : 0.0f;
                out.fadeIn *= out.alpha;
                out.ahead = 0.0f;
                out.fadeOut = rem;
            }
        }
        // Keeps the fade-in from reaching back past the second record.
        out.fadeIn = std::min(out.fadeIn, ref - SegmentStart(track, 1));
    }
    return out.alpha > 0.0f;
}

bool BuildDrivingLine(const TrackRoads& track, const DrivingLineCar& car, DrivingLineRibbon& out) {
    out.pairs = 0;
    DrivingLineWindow w;
    if (!ComputeDrivingLineWindow(track, car.distance, w)) return false;
    const int32_t n = track.count;
    const float length = track.RoadLength;
    auto next = [n](int32_t i) { return i + 1 == n ? 0 : i + 1; };
    auto previous = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };

    // The segment of the reference point: at most n steps, so segments of
    // no length cannot hold the walk.
    int32_t s = std::clamp(car.segment, 0, n - 1);
    // Signed gap from the reference to the car. Rounding to whole laps picks the short way round:
    // 4900 against 100 on 5000 units gives -200 instead of 4800.
    float e = car.distance - w.reference;
    if (track.closed) e -= length * std::round(e / length);
    int32_t steps = 0;
    // Walks forward until the gap is closed, and the next loop steps back if it overshot. With
    // segments of 60 units and a gap of -200, four steps leave 40 and one step back leaves -20.
    // Both loops share the step count.
    for (; e < 0.0f && steps < n; ++steps) {
        e += SegmentLength(track, s);
        s = next(s);
    }
    for (; e > 0.0f && steps < n; ++steps) {
        s = previous(s);
        e -= SegmentLength(track, s);
    }

    // The first and the last segment of the ribbon.
    int32_t budget = kLineWalkSteps;
    int32_t first = s;
    // The reference as seen from the lap that first lies in. Stepping back over record 0 adds a
    // track length, so the comparison with the record's distance stays valid.
    float refBack = w.reference;
    while (SegmentStart(track, first) > refBack - w.fadeIn) {
        if (budget == 0) {
            // When the budget runs out, the fade-in is shortened to the road actually covered, so
            // the ribbon still starts transparent.
            w.fadeIn = refBack - SegmentStart(track, first);
            break;
        }
        if (first == 0) {
            if (!track.closed) break;
            refBack += length;
        }
        first = previous(first);
        --budget;
    }
    int32_t last = s;
    float refAhead = w.reference;
    // Extends the ribbon until the full part and the fade-out are covered, moving the reference
    // back a lap at the wrap.
    while (SegmentStart(track, last) < refAhead + w.ahead + w.fadeOut) {
        if (budget == 0) {
            const float rem = SegmentStart(track, last) - refAhead;
            // The same cut as near the end of an open track, applied here to the point where the
            // budget ran out.
            if (rem > w.fadeOut) {
                w.ahead = rem - w.fadeOut;
            } else {
                w.alpha = w.fadeOut > 0.0f ? std::max(rem, 0.0f) / w.fadeOut : 0.0f;
                w.ahead = 0.0f;
                w.fadeOut = std::max(rem, 0.0f);
            }
            break;
        }
        if (last == n - 1) {
            if (!track.closed) break;
            refAhead -= length;
        }
        last = next(last);
        --budget;
    }

    // The pairs from the first segment to the last.
    float rel = SegmentStart(track, first) - refBack;
    // rel grows by segment lengths instead of being read from record distances, so it has no jump
    // where a closed track wraps.
    for (int32_t i = first;; i = next(i)) {
        const TrackSegment& seg = track.segments[static_cast<size_t>(i)];
        const uint32_t colour = LineColour(seg.advisedSpeed, car.speed) | (PairOpacity(rel, w) << 24);
        for (int32_t side = 0; side < 2; ++side) {
            SkidVertex& v = out.vertices[out.pairs * 2 + side];
            // The two vertices lie 10 units to either side of the ideal line, along the segment's
            // side axis; the lift below keeps the ribbon clear of the road surface.
            const float offset = seg.idealOffset + (side == 0 ? -kLineHalfWidth : kLineHalfWidth);
            for (int k = 0; k < 3; ++k)
                v.position[k] = seg.position[k] + seg.SideAxis(k) * offset;
            v.position[1] += kLineLift;
            v.colour = colour;
            v.colour2 = colour;
            v.uv[0] = static_cast<float>(side);
            v.uv[1] = 0.0f;
            std::fill_n(v.zero, 3, 0.0f);
        }
        ++out.pairs;
        // Tested after the pair is written, so the last segment is included; the second condition
        // guards the vertex array.
        if (i == last || out.pairs == kDrivingLinePairs) break;
        rel += SegmentLength(track, i);
    }
    // A single pair has no area, so the result is reported as empty.
    if (out.pairs < 2) {
        out.pairs = 0;
        return false;
    }

    // Faded ends: the first pair takes the second's colour.
    const uint32_t firstColour = out.vertices[2].colour & 0x00FFFFFFu;
    // The last pair keeps its own colour and loses its opacity. Both colours are read before the
    // loop writes, which matters when the ribbon has just two pairs and vertex 2 belongs to the
    // last one.
    const uint32_t lastColour = out.vertices[(out.pairs - 1) * 2].colour & 0x00FFFFFFu;
    for (int32_t side = 0; side < 2; ++side) {
        out.vertices[side].colour = out.vertices[side].colour2 = firstColour;
        SkidVertex& end = out.vertices[(out.pairs - 1) * 2 + side];
        end.colour = end.colour2 = lastColour;
    }
    for (int32_t q = 0; q + 1 < out.pairs; ++q) {
        const auto b = static_cast<uint16_t>(2 * q);
        // Two triangles per quad across neighbouring pairs; the first quad is 0, 2, 1 and 1, 2, 3.
        const uint16_t quad[6] = {b,
                                  static_cast<uint16_t>(b + 2),
                                  static_cast<uint16_t>(b + 1),
                                  static_cast<uint16_t>(b + 1),
                                  static_cast<uint16_t>(b + 2),
                                  static_cast<uint16_t>(b + 3)};
        std::copy_n(quad, 6, out.indices + q * 6);
    }
    return true;
}

void DrawDrivingLine(const RenderView& view, const RaceState& race, const WorldPassCars* cars) {
    MarkPass("DrawDrivingLine");
    // Mirror, reduced and shadow views go without the line.
    if (view.mirrored || view.reduced || view.shadowView) return;
    RoadState& roads = Roads();
    const TrackRoads& track = roads.track;
    if (!track.loaded() || RaceInfo.IdealLine == 0) return;
    if (EqualsNoCase(Scenario.ScenarioName, "Autobahn") && race.RaceMode == 8) return;
    if (cars == nullptr) return;
    if (view.followedCar < 0 || view.followedCar >= std::min(cars->NumCars(), kMaxCars)) return;
    const CarMotion& car = (*cars)[view.followedCar];
    const CarRoads* carRoads = RoadsOf(roads, (*cars)[view.followedCar]);
    if (carRoads == nullptr) return;
    DrivingLineCar lineCar;
    lineCar.distance = carRoads->trackPosition.distance;
    lineCar.segment = carRoads->trackPosition.segment;
    // A speed that is not finite counts as standing still, so no NaN reaches the colour blend.
    lineCar.speed = std::isfinite(car.Speed) ? car.Speed : 0.0f;
    DrivingLineRibbon ribbon;
    if (!BuildDrivingLine(track, lineCar, ribbon)) return;

    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    float transposed[16];
    TransposeMatrix4(ViewMatrix, transposed);
    // Three rows are enough for the view matrix, since the fourth row of a transposed rigid
    // transform is constant.
    SetVertexConstant("ViewMtx", transposed, 3);
    TransposeMatrix4(ProjectionMatrix, transposed);
    SetVertexConstant("ProjMtx", transposed, 4);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetPixelConstant("DrivingLineColor", white, 1);
    device->SetVertexDeclaration(Shaders.VertexLayouts[24]);
    device->SetVertexShader(Shaders.VertexPrograms[39]);
    device->SetPixelShader(Shaders.PixelPrograms[52]);
    device->SetTexture(0, StdTextures.DrivingLineTexture);
    device->SetSamplerState(0, SharedStates.SamplerAnisoWrap);
    device->SetBlendState(SharedStates.BlendAlpha);
    // The ribbon is hidden by nearer geometry but leaves the depth buffer untouched; depth writes
    // are switched on again after the draw.
    device->SetDepthStencilState(SharedStates.DepthTest);
    const auto quads = static_cast<uint32_t>(ribbon.pairs - 1);
    device->DrawIndexedUserPrimitives(2 * quads, ribbon.indices, ribbon.vertices, sizeof(SkidVertex),
                                      static_cast<uint32_t>(ribbon.pairs * 2));
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
}

// ---- Road lights ----------------------------------------------------------------------

uint32_t RoadLightColour(double speedValue) {
    // A value of 1 gives yellow, with red and green both full. At 1.2 green drops to 128, from 1.4
    // the light is pure red, and at 0.6 or less pure green. Values that are not finite give
    // yellow.
    const double x = std::isfinite(speedValue) ? 2.5 * (speedValue - 1.0) : 0.0;
    auto channel = [](double v) {
        return static_cast<uint32_t>(std::floor(255.0 * std::clamp(v, 0.0, 1.0) + 0.5));
    };
    return 0xFF000000u | (channel(1.0 + x) << 16) | (channel(1.0 - x) << 8);
}

void ColourRoadLights(TrackRoads& track, int32_t car, int32_t carSegment, double speedValue) {
    // Four state bits for each of cars 0 to 7, one colour for each.
    if (car < 0 || car >= kTrackLightsPerGroup || track.lightGroups.empty()) return;
    const auto groups = static_cast<int32_t>(track.lightGroups.size());
    // Stays 0 when no group lies beyond the car's segment, so a car past the last group lights the
    // first one.
    int32_t g = 0;
    for (int32_t i = 0; i < groups; ++i) {
        if (static_cast<int32_t>(track.lightGroups[static_cast<size_t>(i)].segment) > carSegment) {
            g = i;
            break;
        }
    }
    const int32_t h = g + 1 == groups ? 0 : g + 1;
    TrackLightGroup& groupG = track.lightGroups[static_cast<size_t>(g)];
    TrackLightGroup& groupH = track.lightGroups[static_cast<size_t>(h)];
    // Bit 2 of the car's four state bits: for car 2 this is 0x400.
    const uint32_t reached = 4u << (4 * car);
    groupG.lightStates |= reached;

    // The next group too where the road runs on: the forward axes of g's last
    // and h's first light.
    const size_t lastOfG = static_cast<size_t>(groupG.firstLight) + groupG.lightCount - 1u;
    const size_t firstOfH = groupH.firstLight;
    // The counts are tested before the indices are used, because lastOfG does not name a light of
    // the group when it has none.
    if (groupG.lightCount > 0 && groupH.lightCount > 0 && lastOfG < track.lights.size() &&
        firstOfH < track.lights.size()) {
        const float* a = track.lights[lastOfG].orientation;
        const float* b = track.lights[firstOfH].orientation;
        const float dot = a[2] * b[2] + a[5] * b[5] + a[8] * b[8];
        // For unit axes 0.5 means a bend of at most 60 degrees between the two lights.
        if (dot >= 0.5f) groupH.lightStates |= reached;
    }
    const uint32_t colour = RoadLightColour(speedValue);
    groupG.colours[static_cast<size_t>(car)] = colour;
    // The next group gets the colour even when its state bit was not set above.
    groupH.colours[static_cast<size_t>(car)] = colour;
}

void UpdateDrivingLineColours(const RenderView& view, RoadLightColouring& colouring,
                              CarPartsList<const CarCore, const CarHandling, const CarMotion> cars) {
    if (Switches.DrivingLineMode != 2) return;
    RoadState& roads = Roads();
    const int32_t c = view.followedCar;
    // The work is done once for each change of the followed car, and lastColouredCar remembers
    // which one was handled. Negative indices leave that memory as it is.
    if (c == colouring.lastColouredCar || roads.track.lightGroups.empty() || c < 0) return;
    colouring.lastColouredCar = c;
    if (c >= std::min(cars.NumCars(), kMaxCars)) return;
    const auto car = cars[c];
    CarRoads* carRoads = RoadsOf(roads, car);
    if (carRoads == nullptr) return;
    // The display's call of the speed advice; the car's own advice, which the
    // simulation reads, stays as the step left it.
    const CarAdvice kept = carRoads->advice;
    const float value = UpdateSpeedAdvice(roads, car, true);
    carRoads->advice = kept;
    ColourRoadLights(roads.track, c, carRoads->trackPosition.segment, static_cast<double>(value));
}

}  // namespace bm
