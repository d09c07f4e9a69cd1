/*
 * Works out each segment's turn radius, the apexes of big and sharp curves and a curve grade, and
 * ties direction-arrow objects to segments. PrepareTrackGeometry runs the steps of Geometry in a
 * fixed order, and they change the track and object records in place. Radii come first, the apex
 * steps mark segments from them, ApexIndices turns the marks into segment numbers, and CurveGrades
 * follows those numbers. A turn radius of 0 stands for a straight, and its sign gives the side of
 * the turn.
 */
#include "roads/track_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/math3d.h"
#include "roads/hermite.h"

namespace bm {
namespace {

// A temporary mark that ApexIndices replaces by an index. The track loader takes at most 32767
// records, so no real index equals it.
constexpr uint16_t kApexMark = 0xFFFF;

float Length(const float v[3]) {
    return std::sqrt(Dot(v, v));
}

float Curvature(float radius) {
    return radius != 0.0f ? 1.0f / radius : 0.0f;
}

// A curvature back to a radius; beyond -10000 .. 10000 (or not finite) the
// radius is 0.
float RadiusOf(float curvature) {
    const float radius = curvature != 0.0f ? 1.0f / curvature : 0.0f;
    return std::fabs(radius) <= 10000.0f ? radius : 0.0f;
}

bool OtherSign(float a, float b) {
    return (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f);
}

class Geometry {
public:
    Geometry(TrackRoads& track, TrackObjects& objects, const TrackScenario* scenario)
        : track_(track), objects_(objects), scenario_(scenario), count_(track.count) {}

    void TurnRadii();
    void SmoothRoadRadii();
    void SmoothTurnRadii();
    void DirectionArrows();
    void BigCurveApexes();
    void SharpCurveApexes();
    void ApexIndices();
    void CurveGrades();

private:
    // Also valid for i equal to count_, because the loader keeps at least one record after the
    // usable segments.
    TrackSegment& S(int32_t i) { return track_.segments[static_cast<size_t>(i)]; }

    // The remainder of a negative number is negative in C++: with 100 segments, -2 stays -2 and is
    // then moved to 98.
    int32_t Wrap(int32_t i) const {
        i %= count_;
        return i < 0 ? i + count_ : i;
    }
    // A neighbour: wrapped on a closed track, limited to 0 .. count - 1 on
    // an open one.
    int32_t Near(int32_t i) const { return track_.closed ? Wrap(i) : std::clamp(i, 0, count_ - 1); }

    float TurnCurvature(int32_t i) { return Curvature(S(i).turnRadius); }
    void Forward(int32_t i, float out[3]) {
        for (int k = 0; k < 3; ++k)
            out[k] = S(i).ForwardAxis(k);
    }
    float ForwardDot(int32_t i, int32_t j) {
        float a[3], b[3];
        Forward(i, a);
        Forward(j, b);
        return Dot(a, b);
    }
    float TurnRadiusAt(const float a[3], const float b[3], const float c[3], const float up[3]);
    bool ApexTest(int32_t i, float radius, int32_t reach);
    int32_t Scan(int32_t i, int32_t direction, float radius, float limit, bool wrap);

    TrackRoads& track_;
    TrackObjects& objects_;
    const TrackScenario* scenario_;
    int32_t count_;
};

// The radius of the circle through A, B and C after levelling A and C to B's
// plane and making them equidistant from B; game units, signed by the side
// of the turn, 0 for a straight.
float Geometry::TurnRadiusAt(const float a[3], const float b[3], const float c[3], const float up[3]) {
    float pa[3], pc[3];
    // ha and hc are the heights of A and C over B along the up axis. Taking them off leaves the
    // bend within the road's plane, so crests and dips do not count as turns.
    const float ha = (a[0] - b[0]) * up[0] + (a[1] - b[1]) * up[1] + (a[2] - b[2]) * up[2];
    const float hc = (c[0] - b[0]) * up[0] + (c[1] - b[1]) * up[1] + (c[2] - b[2]) * up[2];
    for (int k = 0; k < 3; ++k) {
        pa[k] = a[k] - up[k] * ha;
        pc[k] = c[k] - up[k] * hc;
    }
    float frame[9];
    MatrixFromDirection(frame, pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]);
    const float frameUp[3] = {frame[1], frame[4], frame[7]};
    const float frameSide[3] = {frame[0], frame[3], frame[6]};
    float da[3], dc[3];
    const float ha2 = (pa[0] - b[0]) * frameUp[0] + (pa[1] - b[1]) * frameUp[1] + (pa[2] - b[2]) * frameUp[2];
    const float hc2 = (pc[0] - b[0]) * frameUp[0] + (pc[1] - b[1]) * frameUp[1] + (pc[2] - b[2]) * frameUp[2];
    for (int k = 0; k < 3; ++k) {
        da[k] = pa[k] - frameUp[k] * ha2 - b[k];
        dc[k] = pc[k] - frameUp[k] * hc2 - b[k];
    }
    const float la = Length(da);
    const float lc = Length(dc);
    // Scaling both arms to their mean length puts B opposite the middle of the chord, as the
    // formula below needs.
    const float mean = 0.5f * (la + lc);
    for (int k = 0; k < 3; ++k) {
        da[k] = la > 0.0f ? da[k] * (mean / la) : 0.0f;
        dc[k] = lc > 0.0f ? dc[k] * (mean / lc) : 0.0f;
    }
    float toMid[3], across[3];
    for (int k = 0; k < 3; ++k) {
        toMid[k] = 0.5f * (da[k] + dc[k]);
        across[k] = dc[k] - da[k];
    }
    // With h the distance from B to the chord's middle and c half the chord, the circle's radius
    // is (c * c + h * h) / (2 * h). s is h / 2 and q is c / 2, so q * q / s + s is the same value:
    // h 10 and c 100 give 2500 / 5 + 5 = 505.
    const float s = 0.5f * Length(toMid);
    const float q = 0.25f * Length(across);
    if (!(s > 0.001f)) return 0.0f;
    float radius = q * q / s + s;
    if (!(radius >= 0.00001f)) return 0.0f;
    // toMid points from B towards the circle's centre, so its sign along the side axis is the side
    // of the turn.
    if (Dot(toMid, frameSide) < 0.0f) radius = -radius;
    return radius;
}

// Measures each segment against those two before and two after it and stores a tenth of the
// radius, so the radius limits in the apex steps count tens of game units. On an open track the
// record at count_ serves as the far point of the last segments.
void Geometry::TurnRadii() {
    for (TrackSegment& segment : track_.segments)
        segment.turnRadius = 0.0f;
    const int32_t first = track_.closed ? 0 : 2;
    for (int32_t i = first; i < count_; ++i) {
        const int32_t ia = track_.closed ? Wrap(i - 2) : i - 2;
        const int32_t ic = track_.closed ? Wrap(i + 2) : std::min(i + 2, count_);
        const float up[3] = {S(i).UpAxis(0), S(i).UpAxis(1), S(i).UpAxis(2)};
        S(i).turnRadius = TurnRadiusAt(S(ia).position, S(i).position, S(ic).position, up) * 0.1f;
    }
    if (!track_.closed) {
        // Segments 0 and 1 have no segment two before them: segment 1 takes
        // the radius of segment 2 (the first one computed), segment 0 that of
        // segment 1, and the record after the last segment that of the last.
        S(1).turnRadius = count_ > 2 ? S(2).turnRadius : 0.0f;
        S(0).turnRadius = S(1).turnRadius;
        S(count_).turnRadius = S(count_ - 1).turnRadius;
    }
}

// Averages curvatures, not radii, because a straight has radius 0 and would distort a mean of
// radii. The weights are 1/4, 1/2 and 1/4: a radius of 100 between two straights becomes 200. The
// copy lets each mean use unsmoothed neighbours.
void Geometry::SmoothRoadRadii() {
    std::vector<float> curvature(static_cast<size_t>(count_));
    for (int32_t i = 0; i < count_; ++i)
        curvature[static_cast<size_t>(i)] = Curvature(S(i).roadRadius);
    for (int32_t i = 0; i < count_; ++i) {
        const float before = curvature[static_cast<size_t>(Near(i - 1))];
        const float here = curvature[static_cast<size_t>(i)];
        const float after = curvature[static_cast<size_t>(Near(i + 1))];
        S(i).roadRadius = RadiusOf((4.0f * before + 8.0f * here + 4.0f * after) / 16.0f);
    }
}

// Each pass works from a fresh copy. A lone radius of 30 among straights becomes 90 on three
// segments after the first pass, and 270, 135, 90, 135, 270 on five after the second.
void Geometry::SmoothTurnRadii() {
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<float> curvature(static_cast<size_t>(count_));
        for (int32_t i = 0; i < count_; ++i)
            curvature[static_cast<size_t>(i)] = TurnCurvature(i);
        for (int32_t i = 0; i < count_; ++i) {
            const float before = curvature[static_cast<size_t>(Near(i - 1))];
            const float here = curvature[static_cast<size_t>(i)];
            const float after = curvature[static_cast<size_t>(Near(i + 1))];
            S(i).turnRadius = RadiusOf((before + here + after) * 0.33333334f);
        }
    }
}

void Geometry::DirectionArrows() {
    const int32_t columns = objects_.columns;
    const int32_t rows = objects_.rows;
    const bool grid = scenario_ != nullptr && columns > 0 && rows > 0 &&
                      objects_.cells.size() == static_cast<size_t>(columns) * static_cast<size_t>(rows);
    const int32_t definitions = scenario_ != nullptr ? scenario_->ObjectDefinitionCount() : 0;
    for (int32_t i = 0; grid && i < count_; ++i) {
        const float* p = S(i).position;
        // Turns a span of world coordinates into a run of cells limited to the grid. False means
        // the span misses the grid, and first and last are then unset. With 8 cells, -200 to 200
        // gives cells 3 and 4.
        auto range = [](float low, float high, int32_t across, int32_t& first, int32_t& last) {
            const float a = TrackObjects::GridCoordinate(low, across);
            const float b = TrackObjects::GridCoordinate(high, across);
            if (!(b >= 0.0f) || !(a <= static_cast<float>(across - 1))) return false;
            first = a > 0.0f ? static_cast<int32_t>(a) : 0;
            last = b < static_cast<float>(across - 1) ? static_cast<int32_t>(b) : across - 1;
            return true;
        };
        int32_t column0, column1, row0, row1;
        if (!range(p[0] - 200.0f, p[0] + 200.0f, columns, column0, column1)) continue;
        if (!range(p[2] - 200.0f, p[2] + 200.0f, rows, row0, row1)) continue;
        float forward[3];
        Forward(i, forward);
        for (int32_t row = row0; row <= row1; ++row) {
            for (int32_t column = column0; column <= column1; ++column) {
                const TrackObjectCell& cell = objects_.cells[static_cast<size_t>(row * columns + column)];
                for (int32_t k = cell.first; k < cell.first + cell.count; ++k) {
                    TrackObject& object = objects_.objects[static_cast<size_t>(k)];
                    if (object.definition < 0 || object.definition >= definitions ||
                        !scenario_->IsDirectionArrow(object.definition)) {
                        continue;
                    }
                    float offset[3];
                    for (int c = 0; c < 3; ++c)
                        offset[c] = object.position[c] - p[c];
                    const float d2 = Dot(offset, offset);
                    // The cells cover more than the circle around the segment, so the real limit
                    // of 200 units is tested here, squared.
                    if (!(d2 <= 40000.0f)) continue;
                    const float arrow[3] = {object.rotation[2], object.rotation[5], object.rotation[8]};
                    const float a = Dot(forward, arrow);
                    if (!(a >= 0.0f)) continue;
                    bool assign = object.segment < 0;
                    if (!assign) {
                        const TrackSegment& q = S(object.segment);
                        float toQ[3], forwardQ[3];
                        for (int c = 0; c < 3; ++c) {
                            toQ[c] = object.position[c] - q.position[c];
                            forwardQ[c] = q.ForwardAxis(c);
                        }
                        // r1 compares squared distances, new to old, and r2 alignments, old to
                        // new, so values below 1 favour segment i. Either may be up to 1.3 if the
                        // other makes up for it: squared distances 100 against 110 and alignments
                        // 0.90 against 0.95 give about 0.91 * 1.06 = 0.96, and the arrow moves to
                        // i.
                        const float r1 = (d2 + 0.000001f) / (Dot(toQ, toQ) + 0.000001f);
                        const float r2 = (Dot(forwardQ, arrow) + 0.000001f) / (a + 0.000001f);
                        assign = r1 <= 1.3f && r2 <= 1.3f && r1 * r2 <= 1.0f;
                    }
                    if (assign) {
                        object.segment = i;
                        object.variant = static_cast<uint16_t>(i);
                    }
                }
            }
        }
    }
    // The later steps take 0 as unmarked, and on a reload these fields still hold the last load's
    // indices, so they must be cleared before the apexes are sought.
    for (TrackSegment& segment : track_.segments) {
        segment.bigApex = 0;
        segment.sharpApex = 0;
    }
}

// Away from an apex the curvature must not grow in magnitude over reach
// segments on either side.
bool Geometry::ApexTest(int32_t i, float radius, int32_t reach) {
    // The radius must not be 0. Curvatures are compared with their sign, and equal ones pass. For
    // radius 50 and reach 2, neighbours of 0.018 and then 0.015 on both sides pass against 0.02 at
    // i.
    float left = 1.0f / radius;
    float right = left;
    for (int32_t j = 1; j <= reach; ++j) {
        const float kl = TurnCurvature(Near(i - j));
        const float kr = TurnCurvature(Near(i + j));
        const bool ok = radius < 0.0f ? (kl >= left && kr >= right) : (kl <= left && kr <= right);
        if (!ok) return false;
        left = kl;
        right = kr;
    }
    return true;
}

// The last segment of the curve from i in one direction: at most
// 5 + |r| x 0.3125 segments while the radius keeps its sign, stays within the
// limit and does not shrink.
int32_t Geometry::Scan(int32_t i, int32_t direction, float radius, float limit, bool wrap) {
    // A radius of 80 allows 30 steps. If the first neighbour already fails, i itself is returned.
    const int32_t steps = 5 + static_cast<int32_t>(std::fabs(radius) * 0.3125f);
    float previous = std::fabs(radius);
    int32_t result = i;
    for (int32_t step = 1; step <= steps; ++step) {
        int32_t j = i + direction * step;
        if (wrap) {
            j = Wrap(j);
        } else if (j < 0 || j > count_ - 1) {
            break;
        }
        const float r = S(j).turnRadius;
        if (r == 0.0f || !(std::fabs(r) <= limit) || OtherSign(r, radius) || std::fabs(r) < previous) break;
        result = j;
        previous = std::fabs(r);
    }
    return result;
}

// A candidate needs a radius of at most 250 and a heading change of about 30 degrees or more
// between the ends of its curve. On an open track the last bound keeps four segments ahead of i
// for ApexTest.
void Geometry::BigCurveApexes() {
    const int32_t first = track_.closed ? 0 : 3;
    const int32_t last = track_.closed ? count_ - 1 : count_ - 5;
    int32_t firstApex = -1;
    for (int32_t i = first; i <= last; ++i) {
        const float r = S(i).turnRadius;
        if (r == 0.0f || !(std::fabs(r) <= 250.0f)) continue;
        if (!ApexTest(i, r, 4)) continue;
        const int32_t end = Scan(i, 1, r, 300.0f, track_.closed);
        const int32_t start = Scan(i, -1, r, 300.0f, track_.closed);
        if (ForwardDot(start, end) > 0.866f) continue;
        bool skip = false;
        // Thins out marks within seven segments. The later apex replaces the earlier one, unless
        // the earlier belongs to an opposite curve of less than half its radius.
        for (int32_t k = i - 1; k >= 0 && k >= i - 7; --k) {
            if (S(k).bigApex == 0) continue;
            const float rk = S(k).turnRadius;
            if (OtherSign(rk, r) && std::fabs(rk) < 0.5f * std::fabs(r)) {
                skip = true;
            } else {
                S(k).bigApex = 0;
            }
            break;
        }
        if (skip) continue;
        if (track_.closed) {
            // The look back stops at segment 0, so this covers the joint of a closed track: with
            // 200 segments and the first apex at 3, candidates from 195 on are dropped.
            if (firstApex < 0) {
                firstApex = i;
            } else if (i >= firstApex + count_ - 8) {
                continue;
            }
        }
        S(i).bigApex = kApexMark;
    }
}

// Accepts shorter and slighter bends than the big curves, about 11.5 degrees of turn, but with a
// radius of at most 100. Neighbouring marks are all kept.
void Geometry::SharpCurveApexes() {
    const int32_t first = track_.closed ? 0 : 3;
    const int32_t last = track_.closed ? count_ - 1 : count_ - 5;
    for (int32_t i = first; i <= last; ++i) {
        const float r = S(i).turnRadius;
        if (r == 0.0f || !(std::fabs(r) <= 100.0f)) continue;
        if (!ApexTest(i, r, 2)) continue;
        const int32_t end = Scan(i, 1, r, 500.0f, true);
        const int32_t start = Scan(i, -1, r, 500.0f, true);
        if (ForwardDot(start, end) <= 0.98f) S(i).sharpApex = kApexMark;
    }
}

// Every segment up to an apex names that apex. The walk back is bounded by
// the track length (a lone apex at segment 0 writes 0, which the walk would
// otherwise read as empty for ever).
void Geometry::ApexIndices() {
    for (uint16_t TrackSegment::*field : {&TrackSegment::bigApex, &TrackSegment::sharpApex}) {
        for (int32_t i = 0; i < count_; ++i) {
            if (S(i).*field != kApexMark) continue;
            S(i).*field = static_cast<uint16_t>(i);
            int32_t j = i;
            for (int32_t steps = 1; steps < count_; ++steps) {
                if (track_.closed) {
                    j = Wrap(j - 1);
                } else if (--j < 0) {
                    break;
                }
                // Marks not yet converted count as filled too, so the walk stops at the previous
                // apex. Apexes at 10 and 25 give segments 0 to 10 the value 10 and 11 to 25 the
                // value 25; on a closed track the segments after 25 get 10.
                if (S(j).*field != 0) break;
                S(j).*field = static_cast<uint16_t>(i);
            }
        }
    }
}

void Geometry::CurveGrades() {
    for (int32_t s = 0; s < count_; ++s) {
        const int32_t a = S(s).bigApex;
        const float ra = a < count_ ? S(a).turnRadius : 0.0f;
        if (ra == 0.0f) {
            S(s).curveGrade = 0;
            continue;
        }
        // The segment after apex a already holds the index of the next apex, which becomes b.
        const int32_t next = track_.closed ? Wrap(a + 1) : std::min(a + 1, count_);
        const int32_t b = std::min<int32_t>(S(next).bigApex, count_);
        const float rb = S(b).turnRadius;
        float distance = S(b).distance - S(a).distance;
        // On a closed track the next apex may lie past the joint, where the distance starts again.
        if (track_.closed && distance < 0.0f) distance += track_.RoadLength;
        distance *= 0.1f;
        // Two tight opposite turns close together get grade 5, signed by the first. Radii 20 and
        // -30 with 250 units between them give a distance of 25, below the limit of 30.
        if (OtherSign(ra, rb) && std::fabs(ra) < 100.0f && std::fabs(rb) < 100.0f && distance > 0.0f &&
            distance < std::min(1.5f * std::fabs(ra), 40.0f)) {
            S(s).curveGrade = ra > 0.0f ? 5 : -5;
            continue;
        }
        const float f = S(a).roadRadius;
        // The radius of the mean curvature of turn and road at the apex: 60 and 30 give 40, which
        // is grade 2. If the two cancel out, the result is infinite and the grade is 1.
        const float r = f != 0.0f ? 1.0f / ((1.0f / ra + 1.0f / f) / 2.0f) : ra;
        int16_t grade = std::fabs(r) > 80.0f ? 1 : std::fabs(r) > 25.0f ? 2 : 3;
        if (!(f > 0.0f)) grade = static_cast<int16_t>(-grade);
        S(s).curveGrade = grade;
    }
}

}  // namespace

// Pass radii as true once for each fresh read of the segments: smoothing overwrites roadRadius, so
// a second run would flatten the road further.
void PrepareTrackGeometry(TrackRoads& track, TrackObjects& objects, const TrackScenario* scenario,
                          bool radii) {
    if (!track.loaded()) return;
    Geometry geometry(track, objects, scenario);
    if (radii) {
        geometry.TurnRadii();
        geometry.SmoothRoadRadii();
        geometry.SmoothTurnRadii();
    }
    geometry.DirectionArrows();
    geometry.BigCurveApexes();
    geometry.SharpCurveApexes();
    geometry.ApexIndices();
    geometry.CurveGrades();
}

}  // namespace bm
