/*
 * Moves the four vertices of an axis-aligned rectangle so that its edges fall halfway between
 * pixel centres, and extends their attributes to match. PlaceScreenQuad converts the positions to
 * viewport pixels, refuses whatever is not a rectangle with a vertex on each corner, pairs each
 * vertex with its two neighbours, moves the edges by FirstCoveredCentre and computes the new
 * attribute values with Extend. The results gather in a local copy that goes back to the caller's
 * buffer at the end, so a refusal leaves the vertices as they were.
 */
#include "gfx/screen_quads.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bm {
namespace {

constexpr int kCorners = 4;
// Sizes the local copy of the vertices in PlaceScreenQuad, which refuses a larger stride.
constexpr uint32_t kMaxStride = 256;

// Where each vertex sits in viewport pixels (x right, y down), and where it
// goes.
struct Corner {
    double x = 0.0, y = 0.0;
    double placedX = 0.0, placedY = 0.0;
    int rowPartner = -1;     // the vertex on the same row, at the other edge
    int columnPartner = -1;  // the vertex in the same column
};

// The float at `at`, widened: the placing works in double precision.
double ReadFloat(const uint8_t* at) {
    // Copied as bytes, since a vertex element need not be aligned for a float.
    float v;
    std::memcpy(&v, at, sizeof v);
    return static_cast<double>(v);
}

void WriteFloat(uint8_t* at, float v) {
    std::memcpy(at, &v, sizeof v);
}

uint32_t FloatCount(DeclType type) {
    switch (type) {
        case DeclType::Float1:
            return 1;
        case DeclType::Float2:
            return 2;
        case DeclType::Float3:
            return 3;
        case DeclType::Float4:
            return 4;
        default:
            return 0;
    }
}

bool IsByteQuad(DeclType type) {
    return type == DeclType::D3DColor || type == DeclType::UByte4N || type == DeclType::UByte4;
}

// Gives 0 for a type that is neither floats nor four bytes. The stride check then tests the offset
// alone, which is enough because neither attribute loop touches such an element.
uint32_t ElementSize(DeclType type) {
    return IsByteQuad(type) ? 4 : FloatCount(type) * 4;
}

// The value of an attribute at a vertex's new place: the old value moved
// along the row and the column by the change over each edge of the quad.
double Extend(const Corner& c, double value, double rowValue, double columnValue, const Corner& row,
              const Corner& column) {
    // Neither divisor is zero, because the row partner differs in x and the column partner in y.
    // With u going from 0 at x = 0 to 1 at x = 640, a vertex moved to x = -0.5 gets u =
    // -0.00078125.
    const double alongRow = (rowValue - value) / (row.x - c.x);
    const double alongColumn = (columnValue - value) / (column.y - c.y);
    return value + (c.placedX - c.x) * alongRow + (c.placedY - c.y) * alongColumn;
}

}  // namespace

// Rounds to the nearest 1/256 and then up to a whole pixel. Both 79.99999 and 80.00001 become 80
// in the first step and stay there, whereas rounding 80.00001 up directly would give 81; an edge
// at 80.25 does give 81.
int64_t FirstCoveredCentre(double edge) {
    return static_cast<int64_t>(
        std::ceil(std::nearbyint(edge * kScreenQuadSubpixels) / kScreenQuadSubpixels));
}

bool PlaceScreenQuad(uint8_t* vertices, uint32_t stride, std::span<const DeclElement> elements,
                     const Viewport& viewport) {
    if (vertices == nullptr || stride > kMaxStride || viewport.width == 0 || viewport.height == 0)
        return false;
    const DeclElement* position = nullptr;
    for (const DeclElement& e : elements) {
        if (e.stream == 0 && e.usage == DeclUsage::Position && e.usageIndex == 0) position = &e;
    }
    if (position == nullptr || (position->type != DeclType::Float3 && position->type != DeclType::Float4) ||
        position->offset + ElementSize(position->type) > stride) {
        return false;
    }

    // Clip space to viewport pixels; pixel centres lie on whole numbers.
    const double width = viewport.width;
    const double height = viewport.height;
    Corner corners[kCorners];
    for (int i = 0; i < kCorners; ++i) {
        const uint8_t* at = vertices + static_cast<size_t>(i) * stride + position->offset;
        // With w exactly 1 there is no perspective divide to undo, so x and y map straight to
        // pixels below.
        if (position->type == DeclType::Float4 && ReadFloat(at + 12) != 1.0) return false;
        const double x = ReadFloat(at);
        const double y = ReadFloat(at + 4);
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        // Clip y points up and pixel y down, hence the flip: on a 640 by 480 viewport (-1, 1)
        // becomes (0, 0) and (1, -1) becomes (640, 480).
        corners[i].x = (x + 1.0) * 0.5 * width;
        corners[i].y = (1.0 - y) * 0.5 * height;
    }
    const auto [minX, maxX] = std::minmax({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    const auto [minY, maxY] = std::minmax({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    if (!(minX < maxX) || !(minY < maxY)) return false;
    // One vertex at each corner.
    bool seen[kCorners] = {};
    for (Corner& c : corners) {
        // Exact comparison is enough, since equal clip coordinates go through the same arithmetic.
        // A quad rotated even slightly is refused.
        if ((c.x != minX && c.x != maxX) || (c.y != minY && c.y != maxY)) return false;
        // Slots 0 to 3 are top left, top right, bottom left and bottom right. Four vertices in
        // four different slots fill them all, whatever their order in the buffer.
        const int slot = (c.x == maxX ? 1 : 0) + (c.y == maxY ? 2 : 0);
        if (seen[slot]) return false;
        seen[slot] = true;
    }
    for (int i = 0; i < kCorners; ++i) {
        for (int j = 0; j < kCorners; ++j) {
            // With one vertex on each corner, each of the two tests holds for exactly one j, so
            // both partners are set before they serve as indices.
            if (corners[j].y == corners[i].y && corners[j].x != corners[i].x) corners[i].rowPartner = j;
            if (corners[j].x == corners[i].x && corners[j].y != corners[i].y) corners[i].columnPartner = j;
        }
    }

    // Each edge to the boundary before the first centre at or beyond it.
    const double left = static_cast<double>(FirstCoveredCentre(minX)) - 0.5;
    const double right = static_cast<double>(FirstCoveredCentre(maxX)) - 0.5;
    const double top = static_cast<double>(FirstCoveredCentre(minY)) - 0.5;
    const double bottom = static_cast<double>(FirstCoveredCentre(maxY)) - 0.5;
    for (Corner& c : corners) {
        c.placedX = c.x == minX ? left : right;
        c.placedY = c.y == minY ? top : bottom;
    }

    // The attributes first (they read the old values of the partners), then
    // the positions.
    uint8_t placed[kCorners][kMaxStride];
    // Whole vertices are copied, so bytes that no element below rewrites survive the copy back.
    for (int i = 0; i < kCorners; ++i)
        std::memcpy(placed[i], vertices + static_cast<size_t>(i) * stride, stride);
    for (const DeclElement& e : elements) {
        if (e.stream != 0 || &e == position || e.offset + ElementSize(e.type) > stride) continue;
        const uint32_t floats = FloatCount(e.type);
        for (int i = 0; i < kCorners; ++i) {
            const Corner& c = corners[i];
            const Corner& row = corners[c.rowPartner];
            const Corner& column = corners[c.columnPartner];
            const uint8_t* self = vertices + static_cast<size_t>(i) * stride + e.offset;
            const uint8_t* rowAt = vertices + static_cast<size_t>(c.rowPartner) * stride + e.offset;
            const uint8_t* columnAt = vertices + static_cast<size_t>(c.columnPartner) * stride + e.offset;
            for (uint32_t k = 0; k < floats; ++k) {
                const double v = Extend(c, ReadFloat(self + k * 4), ReadFloat(rowAt + k * 4),
                                        ReadFloat(columnAt + k * 4), row, column);
                WriteFloat(placed[i] + e.offset + k * 4, static_cast<float>(v));
            }
            if (IsByteQuad(e.type)) {
                for (uint32_t k = 0; k < 4; ++k) {
                    const double v = Extend(c, self[k], rowAt[k], columnAt[k], row, column);
                    // A vertex moved outwards can leave the byte range, where the cast would be
                    // undefined. A ramp from 0 to 255 over 100 pixels, moved out by 0.5, gives
                    // -1.275, which is stored as 0.
                    placed[i][e.offset + k] = static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
                }
            }
        }
    }
    for (int i = 0; i < kCorners; ++i) {
        uint8_t* at = placed[i] + position->offset;
        // The inverse of the mapping to pixels above: -0.5 on a width of 640 gives -1.0015625. The
        // bytes of z and w stay as copied.
        WriteFloat(at, static_cast<float>(corners[i].placedX / width * 2.0 - 1.0));
        WriteFloat(at + 4, static_cast<float>(1.0 - corners[i].placedY / height * 2.0));
        std::memcpy(vertices + static_cast<size_t>(i) * stride, placed[i], stride);
    }
    return true;
}

}  // namespace bm
