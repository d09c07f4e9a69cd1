/*
 * Plans the town from a handful of constants into plain lists of nodes, streets, blocks, houses,
 * lamps, trees and track points. The constructor fills them once, and the rest of the pack reads
 * them through one shared const instance. The steps feed one another: streets refer to nodes by
 * index, houses are set into the blocks, lamps follow the streets through StreetPoint and
 * StreetDirection, and trees look for courtyards that the houses leave free. Variation comes from
 * hashes of indices and fixed numbers, with no random state. The ground's heights are formulas on
 * the same constants and don't read the lists.
 */
#include "tools/datapack/town_layout.h"

#include <algorithm>
#include <cmath>

#include "tools/datapack/pack_noise.h"

namespace bm::datapack {
namespace {

constexpr float kHalfPi = 1.5707963f;

// Arm indices of a junction: +x, +z, -x, -z.
constexpr int kEast = 0, kNorth = 1, kWest = 2, kSouth = 3;

float Length2(float x, float z) {
    return std::sqrt(x * x + z * z);
}

// The colours of the houses' plaster (the wall texture's own colour times
// these).
constexpr uint32_t kFacadeTints[] = {0xFFFFFFFFu, 0xFFFFE6C8u, 0xFFE8EEF4u, 0xFFFFDCD2u,
                                     0xFFF4F0DCu, 0xFFE6F0DCu, 0xFFFFF0B4u, 0xFFDCDCE6u};

}  // namespace

// The plan is built on the first call, and C++ runs the initialiser of a local static once even
// when threads arrive together. The lists don't change afterwards, so references into them stay
// valid for the rest of the run.
const TownLayout& TownLayout::Get() {
    static const TownLayout layout;
    return layout;
}

// The order matters: BuildHouses reads blocks_, BuildLamps walks streets_, and BuildTrees reads
// both blocks_ and houses_. Run earlier, a step would find its input empty and quietly add
// nothing. BuildTrack works from the constants alone.
TownLayout::TownLayout() {
    BuildStreets();
    BuildBlocks();
    BuildHouses();
    BuildLamps();
    BuildTrack();
    BuildTrees();
}

void TownLayout::BuildStreets() {
    // Appends a node and returns its index, which the streets store instead of a pointer because
    // nodes_ may move its elements as it grows. halfX belongs to the road that runs along x, so it
    // is measured along z, and the other way round for halfZ.
    auto node = [this](float x, float z, std::initializer_list<int> arms, float halfX, float halfZ) {
        TownNode n;
        n.position[0] = x;
        n.position[1] = z;
        for (const int a : arms)
            n.arms[a] = true;
        n.halfX = halfX;
        n.halfZ = halfZ;
        // A corner's end is passed no arms and so is no junction. Streets then run right up to it
        // without a trim, and no junction surface is laid there.
        n.junction = arms.size() >= 3;
        nodes_.push_back(n);
        return static_cast<int32_t>(nodes_.size()) - 1;
    };
    // The four-way junctions of the inner streets.
    int32_t inner[2][2];  // [x index][z index]
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 2; ++k)
            inner[i][k] = node(i == 0 ? -kInnerStreet : kInnerStreet, k == 0 ? -kInnerStreet : kInnerStreet,
                               {kEast, kNorth, kWest, kSouth}, kStreetHalf, kStreetHalf);
    // The ring in its direction of travel: each side's two T junctions
    // between the ends of the corners before and after it.
    const float a = kRingLine, c = kRingLine - kRingCorner, s = kInnerStreet;
    struct Side {
        float from[2], step[2];  // the corner's end where the side begins, the direction of travel
        int inward;              // the arm of its T junctions that leads into the town
        bool alongX;
    };
    // The four sides follow one another counter-clockwise from the south. With a = 1350 and c =
    // 1100 the south side starts at (-1100, -1350), and the east side at (1350, -1100), where the
    // corner between them ends.
    const Side sides[4] = {{{-c, -a}, {1, 0}, kNorth, true},
                           {{a, -c}, {0, 1}, kWest, false},
                           {{c, a}, {-1, 0}, kSouth, true},
                           {{-a, c}, {0, -1}, kEast, false}};
    std::vector<int32_t> ring;  // every node of the ring in order
    std::vector<std::array<int32_t, 2>> tees(4);
    for (int k = 0; k < 4; ++k) {
        const Side& side = sides[k];
        const float halfX = side.alongX ? kRingHalf : kStreetHalf;
        const float halfZ = side.alongX ? kStreetHalf : kRingHalf;
        const int through[2] = {side.alongX ? kEast : kNorth, side.alongX ? kWest : kSouth};
        ring.push_back(node(side.from[0], side.from[1], {}, halfX, halfZ));
        for (int t = 0; t < 2; ++t) {
            const float along = t == 0 ? -s : s;
            // Makes the T junctions come in travel order. On the south side the sign is +1 and
            // they lie at x = -450, then 450; on the north side, driven westwards, it is -1 and
            // they lie at 450, then -450.
            const float sign = side.step[0] + side.step[1];  // +1 or -1
            const float x = side.alongX ? along * sign : side.from[0];
            const float z = side.alongX ? side.from[1] : along * sign;
            tees[static_cast<size_t>(k)][static_cast<size_t>(t)] =
                node(x, z, {through[0], through[1], side.inward}, halfX, halfZ);
            ring.push_back(tees[static_cast<size_t>(k)][static_cast<size_t>(t)]);
        }
        // The corner's start at the side's end.
        ring.push_back(node(side.alongX ? side.step[0] * c : side.from[0],
                            side.alongX ? side.from[1] : side.step[1] * c, {}, halfX, halfZ));
    }
    // How far a street's own surface stays back from a junction's centre: half the width of the
    // road it meets plus the kerb's radius. A street along x entering a four-way junction stops 40
    // + 80 = 120 short, and one running north from the ring's south side starts 54 + 80 = 134 in.
    // JunctionOutline puts the exits of its arms at the same distances, so the two must change
    // together.
    auto exitDistance = [this](int32_t n, bool alongX) {
        const TownNode& t = nodes_[static_cast<size_t>(n)];
        if (!t.junction) return 0.0f;
        return (alongX ? t.halfZ : t.halfX) + kCornerKerb;
    };
    auto street = [&](int32_t from, int32_t to, bool isRing) {
        TownStreet st;
        st.from = from;
        st.to = to;
        st.ring = isRing;
        st.halfWidth = isRing ? kRingHalf : kStreetHalf;
        const TownNode& f = nodes_[static_cast<size_t>(from)];
        const TownNode& t = nodes_[static_cast<size_t>(to)];
        const bool alongX =
            std::fabs(t.position[0] - f.position[0]) > std::fabs(t.position[1] - f.position[1]);
        st.trimStart = exitDistance(from, alongX);
        st.trimEnd = exitDistance(to, alongX);
        streets_.push_back(st);
    };
    const auto n = static_cast<int32_t>(ring.size());
    for (int32_t i = 0; i < n; ++i) {
        const int32_t from = ring[static_cast<size_t>(i)], to = ring[static_cast<size_t>((i + 1) % n)];
        // Each side put four nodes into the ring: its start, two T junctions and its end. The step
        // from the fourth to the next side's first is therefore the corner, and the last one wraps
        // to ring[0] to close the loop.
        if (i % 4 == 3) {
            // A corner: a quarter circle about its centre.
            TownStreet st;
            st.from = from;
            st.to = to;
            st.ring = true;
            st.corner = true;
            st.halfWidth = kRingHalf;
            const float* p = nodes_[static_cast<size_t>(from)].position;
            const float* q = nodes_[static_cast<size_t>(to)].position;
            // The centre shares one coordinate with each end.
            st.centre[0] = std::fabs(p[0]) < std::fabs(q[0]) ? p[0] : q[0];
            st.centre[1] = std::fabs(p[1]) < std::fabs(q[1]) ? p[1] : q[1];
            streets_.push_back(st);
        } else {
            street(from, to, true);
        }
    }
    // The inner streets, south to north and west to east, from the ring's T
    // junction through both four-way junctions to the ring again.
    for (int i = 0; i < 2; ++i) {
        // tees[2] was filled from east to west, so the northern junction for x index i is found at
        // 1 - i. With i = 0 the street at x = -450 ends at tees[2][1]. Without the swap the last
        // pieces would run diagonally.
        street(tees[0][static_cast<size_t>(i)], inner[i][0], false);
        street(inner[i][0], inner[i][1], false);
        street(inner[i][1], tees[2][static_cast<size_t>(1 - i)], false);
    }
    // The west side was likewise filled from north to south, hence 1 - k for tees[3], while the
    // east side's order already matches k.
    for (int k = 0; k < 2; ++k) {
        street(tees[3][static_cast<size_t>(1 - k)], inner[0][k], false);
        street(inner[0][k], inner[1][k], false);
        street(inner[1][k], tees[1][static_cast<size_t>(k)], false);
    }
    // Must stay in ascending z, because OpenLine in the level's builder walks this list once and
    // takes the gaps between neighbours as open track.
    crossings_ = {{-kRingLine, kRingHalf},
                  {-kInnerStreet, kStreetHalf},
                  {kInnerStreet, kStreetHalf},
                  {kRingLine, kRingHalf}};
}

// On a corner the angle grows by a quarter turn from the `from` node, which is right because the
// ring runs counter-clockwise. The south-east corner has its centre at (1100, -1100): t = 0 gives
// -90 degrees and (1100, -1350), t = 1 gives 0 degrees and (1350, -1100). Since both forms move
// evenly with t, a distance along the street divided by StreetLength is the right parameter.
void TownLayout::StreetPoint(const TownStreet& s, float t, float out[2]) const {
    const float* p = nodes_[static_cast<size_t>(s.from)].position;
    const float* q = nodes_[static_cast<size_t>(s.to)].position;
    if (!s.corner) {
        out[0] = p[0] + (q[0] - p[0]) * t;
        out[1] = p[1] + (q[1] - p[1]) * t;
        return;
    }
    const float a0 = std::atan2(p[1] - s.centre[1], p[0] - s.centre[0]);
    const float a = a0 + kHalfPi * t;
    out[0] = s.centre[0] + kRingCorner * std::cos(a);
    out[1] = s.centre[1] + kRingCorner * std::sin(a);
}

// The corner's direction is the derivative of the circle in StreetPoint, already of unit length:
// at -90 degrees it is (1, 0), due east. The straight form divides by the length, so a street
// needs two distinct ends.
void TownLayout::StreetDirection(const TownStreet& s, float t, float out[2]) const {
    const float* p = nodes_[static_cast<size_t>(s.from)].position;
    const float* q = nodes_[static_cast<size_t>(s.to)].position;
    if (!s.corner) {
        const float l = Length2(q[0] - p[0], q[1] - p[1]);
        out[0] = (q[0] - p[0]) / l;
        out[1] = (q[1] - p[1]) / l;
        return;
    }
    const float a0 = std::atan2(p[1] - s.centre[1], p[0] - s.centre[0]);
    const float a = a0 + kHalfPi * t;
    out[0] = -std::sin(a);
    out[1] = std::cos(a);
}

// A corner is measured along its arc, 250 times a quarter turn or about 393 units, and not as the
// chord between its nodes.
float TownLayout::StreetLength(const TownStreet& s) const {
    if (s.corner) return kRingCorner * kHalfPi;
    const float* p = nodes_[static_cast<size_t>(s.from)].position;
    const float* q = nodes_[static_cast<size_t>(s.to)].position;
    return Length2(q[0] - p[0], q[1] - p[1]);
}

void TownLayout::BuildBlocks() {
    // The edges of the carriageways that bound the blocks: 1350 - 54 = 1296 at the ring, and 490
    // and 410 on the two sides of an inner street. The same spans serve for x and z, so the plan
    // is symmetric.
    const float ringInner = kRingLine - kRingHalf, innerEdge = kInnerStreet + kStreetHalf,
                innerNear = kInnerStreet - kStreetHalf;
    const float spans[3][2] = {{-ringInner, -innerEdge}, {-innerNear, innerNear}, {innerEdge, ringInner}};
    // Picks a block corner's radius by where it lies. Beside the railway it is square; where two
    // sides of the ring meet it is 250 - 54 = 196, which keeps the kerb concentric with the ring's
    // centre line; elsewhere it is the junction kerb's 80.
    auto radius = [&](float x, float z) {
        if (std::fabs(x) <= kRailCorridor + 0.5f) return 0.0f;
        if (std::fabs(std::fabs(x) - ringInner) < 0.5f && std::fabs(std::fabs(z) - ringInner) < 0.5f)
            return kRingCorner - kRingHalf;
        return kCornerKerb;
    };
    for (const auto& row : spans) {
        for (int col = 0; col < 3; ++col) {
            // The middle column is cut by the railway's corridor.
            std::vector<std::array<float, 2>> pieces;
            // The middle column becomes two blocks, x from -410 to -60 and from 60 to 410, so each
            // row holds four blocks and the town twelve.
            if (col == 1) {
                pieces = {{spans[1][0], -kRailCorridor}, {kRailCorridor, spans[1][1]}};
            } else {
                pieces = {{spans[col][0], spans[col][1]}};
            }
            for (const auto& piece : pieces) {
                TownBlock b;
                b.x0 = piece[0];
                b.x1 = piece[1];
                b.z0 = row[0];
                b.z1 = row[1];
                b.radius[0] = radius(b.x0, b.z0);
                b.radius[1] = radius(b.x1, b.z0);
                b.radius[2] = radius(b.x1, b.z1);
                b.radius[3] = radius(b.x0, b.z1);
                // Only the eastern side of a block that ends at x = -60, or the western side of
                // one that starts at x = 60, faces the railway. The half unit of tolerance spares
                // an exact comparison of floats.
                b.corridor[1] = std::fabs(b.x1 + kRailCorridor) < 0.5f;
                b.corridor[3] = std::fabs(b.x0 - kRailCorridor) < 0.5f;
                blocks_.push_back(b);
            }
        }
    }
}

void TownLayout::BuildHouses() {
    constexpr float kSetBack = 4.0f;
    const float p = kPavementWidth;
    // How far along a side a house keeps from a rounded corner of the yard.
    auto cornerInset = [&](float r) {
        // The row's front line runs 4 units inside the yard's edge and leaves the rounded corner
        // where it cuts the corner's circle. For a kerb radius of 80 the yard's radius is 45 and d
        // is 41, so the inset is 41 - 18.5 + 2, about 24.5; for 196 it is about 123. A square
        // corner needs none.
        if (r <= p) return 0.0f;
        const float inner = r - p, d = inner - kSetBack;
        return d - std::sqrt(std::max(0.0f, inner * inner - d * d)) + 2.0f;
    };
    uint32_t serial = 0;
    for (size_t bi = 0; bi < blocks_.size(); ++bi) {
        const TownBlock& b = blocks_[bi];
        // The depth is drawn once for a block, so that its four rows line up and the side rows can
        // be cut back by the same amount.
        const uint32_t bh = Hash(static_cast<int32_t>(bi), 0, 0, 801);
        const float depth = 100.0f + 30.0f * Unit(bh);
        // The yard's edge where the houses' fronts stand.
        const float fx0 = b.x0 + p + kSetBack, fx1 = b.x1 - p - kSetBack;
        const float fz0 = b.z0 + p + kSetBack, fz1 = b.z1 - p - kSetBack;
        // Each side (south, east, north, west): a row along it, the south
        // and north rows over the whole width, the east and west ones
        // between them.
        for (int side = 0; side < 4; ++side) {
            if (b.corridor[side]) continue;
            const bool alongX = side == 0 || side == 2;
            // The row's corners: radii at its start and end.
            const float r0 = b.radius[side == 0 ? 0 : side == 1 ? 1 : side == 2 ? 3 : 0];
            const float r1 = b.radius[side == 0 ? 1 : side == 1 ? 2 : side == 2 ? 2 : 3];
            float from = 0.0f, to = 0.0f;
            if (alongX) {
                from = fx0 + cornerInset(r0);
                to = fx1 - cornerInset(r1);
                if (b.corridor[3]) from = fx0 - p;  // along the corridor the houses reach its edge
                if (b.corridor[1]) to = fx1 + p;
            } else {
                // The east and west rows begin 2 units behind the backs of the south and north
                // rows, or at the rounded corner if that reaches further. With a depth of 100 a
                // radius of 196 wins, as 123 is more than 102.
                from = std::max(fz0 + depth + 2.0f, fz0 + cornerInset(r0));
                to = std::min(fz1 - depth - 2.0f, fz1 - cornerInset(r1));
            }
            float at = from;
            int32_t k = 0;
            // Fills the row from its start until 60 units or less are left. A row that begins
            // shorter than that, or ends before it starts, gets no house.
            while (to - at > 60.0f) {
                const uint32_t h = Hash(static_cast<int32_t>(bi), side, k++, 802);
                float width = 80.0f + 80.0f * Unit(h);
                // Takes in a remainder too small for a house of its own. With 200 left and a drawn
                // width of 140 the rest would be 60, so the house becomes 200 wide and closes the
                // row.
                if (to - at - width < 70.0f) width = to - at;
                const float gap = Unit(h * 7u) < 0.25f ? 12.0f + 20.0f * Unit(h * 11u) : 0.0f;
                House house;
                const float mid = at + width * 0.5f;
                const float inward = kSetBack + depth * 0.5f;
                switch (side) {
                    case 0:
                        house.centre[0] = mid;
                        house.centre[1] = b.z0 + p + inward;
                        break;
                    case 2:
                        house.centre[0] = mid;
                        house.centre[1] = b.z1 - p - inward;
                        break;
                    case 1:
                        house.centre[0] = b.x1 - p - inward;
                        house.centre[1] = mid;
                        break;
                    default:
                        house.centre[0] = b.x0 + p + inward;
                        house.centre[1] = mid;
                        break;
                }
                // Along x: the house's own x runs along the street; along z
                // it is turned a quarter.
                house.angle = alongX ? 0.0f : kHalfPi;
                // Half a unit less at each end leaves neighbours one unit apart, so that their
                // side walls don't share a plane.
                house.halfSize[0] = width * 0.5f - 0.5f;
                house.halfSize[1] = depth * 0.5f;
                // The factor stays below 3 so that even a Unit value of exactly 1 gives 4 storeys
                // and not 5. Three storeys make a wall of 3 * 30 - 3 = 87 units.
                const int storeys = 2 + static_cast<int>(Unit(h * 13u) * 2.99f);
                house.wallHeight = 30.0f * static_cast<float>(storeys) - 3.0f;
                // Gabled roofs and, now and then, flat ones.
                house.roofHeight = Unit(h * 17u) < 0.3f ? 0.0f : 28.0f + 12.0f * Unit(h * 19u);
                house.base = kKerbHeight;
                houses_.push_back(house);
                // Pushed together with the house, because AddHouses pairs the two lists by index.
                // The unsigned sum may wrap without harm.
                tints_.push_back(kFacadeTints[(serial++ + h) % std::size(kFacadeTints)]);
                at += width + gap;
            }
        }
    }
}

void TownLayout::BuildLamps() {
    constexpr float kSpacing = 360.0f;
    constexpr float kFromKerb = 6.0f;
    for (const TownStreet& s : streets_) {
        const float length = StreetLength(s);
        // Keeps lamps 40 units clear of the junctions' surfaces. The 900 units from the ring to an
        // inner junction leave 174 to 740.
        const float from = s.trimStart + 40.0f, to = length - s.trimEnd - 40.0f;
        if (to <= from) continue;
        // Lamps are spread evenly with one at each end, so the real spacing differs from kSpacing:
        // 566 units give two lamps, 566 apart. A ring corner, with 313 units, gets a single one in
        // its middle.
        const auto count = std::max(1, static_cast<int>(std::floor((to - from) / kSpacing)) + 1);
        for (int i = 0; i < count; ++i) {
            const float along =
                count == 1 ? (from + to) * 0.5f
                           : from + (to - from) * static_cast<float>(i) / static_cast<float>(count - 1);
            // Both sides, staggered by half a spacing on the left.
            for (const float side : {1.0f, -1.0f}) {
                float q[2];
                float shift = side < 0.0f ? kSpacing * 0.5f : 0.0f;
                // A left lamp that would pass the end steps back instead. With lamps at 174 and
                // 740 on the right, the left ones stand at 354 and 740 - 180 = 560. On a ring
                // corner neither shift fits, so only the right side, the outer one, is lit.
                if (side < 0.0f && along + shift > to) shift = -kSpacing * 0.5f;
                if (side < 0.0f && along + shift < from) continue;
                StreetPoint(s, (along + shift) / length, q);
                float e[2];
                StreetDirection(s, (along + shift) / length, e);
                const float right[2] = {e[1], -e[0]};
                TownLamp lamp;
                const float offset = s.halfWidth + kFromKerb;
                lamp.position[0] = q[0] + right[0] * side * offset;
                lamp.position[1] = q[1] + right[1] * side * offset;
                lamp.towards[0] = -right[0] * side;
                lamp.towards[1] = -right[1] * side;
                // None in the railway's corridor.
                if (std::fabs(lamp.position[0]) < kRailCorridor + 20.0f) continue;
                lamps_.push_back(lamp);
            }
        }
    }
}

void TownLayout::BuildTrack() {
    // The loop's corners: east along the ring's south side, north on its
    // east side, west through the town, north, east, north again to the
    // ring's north side, west and south round the ring to the start.
    struct Corner {
        float x, z, radius;
    };
    // The street turns use a radius of 80 + 40 = 120, the distance at which the inner streets'
    // surfaces end before a junction. The two arcs at the ends of a straight must fit into it: 250
    // + 120 against 900 on the east side.
    const float a = kRingLine, s = kInnerStreet, turn = kCornerKerb + kStreetHalf;
    const Corner corners[] = {{-a, -a, kRingCorner}, {a, -a, kRingCorner}, {a, -s, turn},
                              {-s, -s, turn},        {-s, s, turn},        {s, s, turn},
                              {s, a, turn},          {-a, a, kRingCorner}};
    const auto n = static_cast<int32_t>(std::size(corners));
    std::vector<std::array<float, 2>> dense;
    for (int32_t i = 0; i < n; ++i) {
        const Corner& prev = corners[(i + n - 1) % n];
        const Corner& at = corners[i];
        const Corner& next = corners[(i + 1) % n];
        float din[2] = {at.x - prev.x, at.z - prev.z}, dout[2] = {next.x - at.x, next.z - at.z};
        const float lin = Length2(din[0], din[1]), lout = Length2(dout[0], dout[1]);
        for (int k = 0; k < 2; ++k) {
            din[k] /= lin;
            dout[k] /= lout;
        }
        // The arc from the tangent point before the corner to the one after.
        const float start[2] = {at.x - din[0] * at.radius, at.z - din[1] * at.radius};
        // The centre lies towards the turn: din turned by the sign of the turn.
        const float cross = din[0] * dout[1] - din[1] * dout[0];
        const float normal[2] = {-din[1] * (cross > 0.0f ? 1.0f : -1.0f),
                                 din[0] * (cross > 0.0f ? 1.0f : -1.0f)};
        const float centre[2] = {start[0] + normal[0] * at.radius, start[1] + normal[1] * at.radius};
        const float a0 = std::atan2(start[1] - centre[1], start[0] - centre[0]);
        constexpr int kArcSteps = 48;
        for (int k = 0; k <= kArcSteps; ++k) {
            const float angle =
                a0 + (cross > 0.0f ? 1.0f : -1.0f) * kHalfPi * static_cast<float>(k) / kArcSteps;
            dense.push_back(
                {centre[0] + at.radius * std::cos(angle), centre[1] + at.radius * std::sin(angle)});
        }
        // The straight to the next corner's arc, densely.
        const float end[2] = {at.x + dout[0] * at.radius, at.z + dout[1] * at.radius};
        const float nextStart[2] = {next.x - dout[0] * next.radius, next.z - dout[1] * next.radius};
        const float straight = Length2(nextStart[0] - end[0], nextStart[1] - end[1]);
        const int steps = std::max(1, static_cast<int>(straight / 5.0f));
        // Leaves out both ends of the straight, since the arcs already hold those points and
        // repeating them would add segments of no length.
        for (int k = 1; k < steps; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(steps);
            dense.push_back({end[0] + (nextStart[0] - end[0]) * f, end[1] + (nextStart[1] - end[1]) * f});
        }
    }
    // Equal steps along it.
    std::vector<double> length{0.0};
    for (size_t i = 1; i <= dense.size(); ++i) {
        const auto& p = dense[i - 1];
        const auto& q = dense[i % dense.size()];
        length.push_back(length.back() + std::hypot(static_cast<double>(q[0]) - static_cast<double>(p[0]),
                                                    static_cast<double>(q[1]) - static_cast<double>(p[1])));
    }
    const double total = length.back();
    // Rounding to a whole number of steps closes the loop without a short last one, so the true
    // step, total / count, is near kTrackSpacing but seldom exactly it.
    const auto count = static_cast<int32_t>(std::lround(total / static_cast<double>(kTrackSpacing)));
    std::vector<std::array<float, 2>> points;
    size_t j = 0;
    for (int32_t k = 0; k < count; ++k) {
        const double at = total * k / count;
        // The distances rise with k, so j only moves forward and the whole resampling is a single
        // pass. `at` stays below the total, which keeps j + 1 within the list.
        while (length[j + 1] < at)
            ++j;
        const auto& p = dense[j];
        const auto& q = dense[(j + 1) % dense.size()];
        const auto f = static_cast<float>((at - length[j]) / (length[j + 1] - length[j]));
        points.push_back({p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f});
    }
    // The start on the ring's south side, west of the railway.
    size_t start = 0;
    float best = 1e30f;
    for (size_t k = 0; k < points.size(); ++k) {
        // Looks for the point nearest to (-800, -1350) and then turns the list so that it becomes
        // the first, with distance 0.
        const float d = std::hypot(points[k][0] + 800.0f, points[k][1] + a);
        if (d < best) {
            best = d;
            start = k;
        }
    }
    std::rotate(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(start), points.end());
    const auto m = static_cast<int32_t>(points.size());
    const float step = static_cast<float>(total / count);
    track_.resize(points.size());
    for (int32_t i = 0; i < m; ++i) {
        TrackPoint& t = track_[static_cast<size_t>(i)];
        t.position[0] = points[static_cast<size_t>(i)][0];
        t.position[2] = points[static_cast<size_t>(i)][1];
        t.position[1] = 0.0f;
        const auto& before = points[static_cast<size_t>((i + m - 1) % m)];
        const auto& after = points[static_cast<size_t>((i + 1) % m)];
        // The direction is taken between the neighbours on both sides, wrapping at the ends, which
        // smooths it where arcs and straights meet.
        const float dx = after[0] - before[0], dz = after[1] - before[1];
        const float l = std::hypot(dx, dz);
        t.direction[0] = dx / l;
        t.direction[1] = dz / l;
        t.distance = step * static_cast<float>(i);
    }
    for (int32_t i = 0; i < m; ++i) {
        const TrackPoint& p = track_[static_cast<size_t>((i + m - 1) % m)];
        const TrackPoint& q = track_[static_cast<size_t>((i + 1) % m)];
        const float ha = std::atan2(p.direction[0], p.direction[1]);
        const float hb = std::atan2(q.direction[0], q.direction[1]);
        float d = hb - ha;
        // A heading that passes due south jumps by a full turn; bringing the difference back to
        // within half a turn stops a false spike in the curvature there.
        if (d > 3.14159265f) d -= 6.2831853f;
        if (d < -3.14159265f) d += 6.2831853f;
        // The two headings are two steps apart. They are measured from +z towards +x, so a left
        // turn lowers them and the minus sign makes its curvature positive: about 1/250 on a ring
        // corner, about -1/120 on the right turns in the streets.
        track_[static_cast<size_t>(i)].curvature = -d / (2.0f * step);
    }
}

void TownLayout::BuildTrees() {
    // Oaks in the fields round the town, away from the ring, the railway and
    // the map's edge.
    constexpr float kTreeGrid = 170.0f;
    for (int32_t gz = -15; gz <= 15; ++gz) {
        for (int32_t gx = -15; gx <= 15; ++gx) {
            // Each cell of the grid draws its own hash, and the multipliers below take further
            // values from it. A tree's place thus depends on its cell alone, not on which other
            // cells were kept.
            const uint32_t h = Hash(gx, gz, 0, 811);
            if (Unit(h) > 0.25f) continue;
            const float x = (static_cast<float>(gx) + 0.2f + 0.6f * Unit(h * 3u)) * kTreeGrid;
            const float z = (static_cast<float>(gz) + 0.2f + 0.6f * Unit(h * 5u)) * kTreeGrid;
            if (std::fabs(x) > 2700.0f || std::fabs(z) > 2700.0f) continue;
            if (InTown(x, z, 120.0f) || std::fabs(x) < kRailCorridor + 120.0f) continue;
            trees_.push_back({x, z});
        }
    }
    // One in the middle of each courtyard that the houses leave open.
    for (const TownBlock& b : blocks_) {
        const float x = 0.5f * (b.x0 + b.x1), z = 0.5f * (b.z0 + b.z1);
        bool free = true;
        for (const House& h : houses_) {
            // A courtyard is taken if a house comes within 70 units of its middle on both axes.
            // Turned houses have their width along z, so the next test swaps the half sizes. The
            // outer blocks stay free: with a depth of 100 a west house stands 314 units from the
            // middle, against 50 + 70.
            if (std::fabs(h.centre[0] - x) < h.halfSize[0] + 70.0f &&
                std::fabs(h.centre[1] - z) < h.halfSize[1] + 70.0f && h.angle == 0.0f)
                free = false;
            if (std::fabs(h.centre[0] - x) < h.halfSize[1] + 70.0f &&
                std::fabs(h.centre[1] - z) < h.halfSize[0] + 70.0f && h.angle != 0.0f)
                free = false;
        }
        if (free) trees_.push_back({x, z});
    }
}

float TownLayout::GroundHeight(float x, float z) const {
    // Level out to 150 m beyond the ring, then fields rolling up to hills
    // at the map's edge.
    // The railway runs out of the town through a valley of its own.
    const float edge = std::max(std::fabs(x), std::fabs(z));
    // The hills fade in from 60 to 700 units beside the line, and with distance from 1439 + 350 =
    // 1789 to 2900, measured on squares round the origin like the town itself.
    const float valley = SmoothStep(kRailCorridor, 700.0f, std::fabs(x));
    const float rise = valley * SmoothStep(kTownEdge + 350.0f, 2900.0f, edge);
    const float roll = 10.0f * std::sin(x / 310.0f + 0.7f) * std::cos(z / 270.0f - 0.3f) +
                       6.0f * std::sin((x - z * 0.5f) / 190.0f);
    const float hills = 150.0f + 50.0f * std::sin(x / 430.0f) * std::cos(z / 380.0f);
    // The gentle roll starts sooner, 100 units beyond the town's edge. It is zero at that edge and
    // at the corridor's, so the fields meet the pavement and the corridor's rim at exactly
    // kKerbHeight.
    const float near = SmoothStep(kRailCorridor, 300.0f, std::fabs(x)) *
                       SmoothStep(kTownEdge + 100.0f, kTownEdge + 600.0f, edge);
    return kKerbHeight + near * (roll + 10.0f) + rise * hills;
}

// The floor is flat out to 45 units and then climbs to the kerb's height at 60, so 52.5 gives
// 0.75. Further out it stays at 1.5.
float TownLayout::CorridorHeight(float x) {
    const float d = std::fabs(x);
    if (d <= kRailFloor) return 0.0f;
    return kKerbHeight * std::min(1.0f, (d - kRailFloor) / (kRailCorridor - kRailFloor));
}

// Tests a square, rounded nowhere, with its very edge outside. A margin widens it evenly on the
// four sides.
bool TownLayout::InTown(float x, float z, float margin) {
    return std::fabs(x) < kTownEdge + margin && std::fabs(z) < kTownEdge + margin;
}

}  // namespace bm::datapack
