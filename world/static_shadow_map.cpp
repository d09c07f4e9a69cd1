/*
 * Loads a grid of depths into Scenario.ShadowMap and tests world points against it. The header and
 * the grid are stored together only after the whole file has been read, so an empty grid is the
 * one sign of "no shadow map" that the lookup needs. The lookup relies on the reader's checks:
 * sizes of at least 2 and usable scales.
 */
#include "world/static_shadow_map.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/byte_source.h"
#include "platform/log.h"
#include "world/scenario.h"

namespace bm {
namespace {

constexpr uint32_t kShadowMapHeaderSize = 68;

// The lookup divides by these scales, so zero, infinity and NaN are refused at load time.
bool UsableScale(float scale) {
    return scale != 0.0f && std::isfinite(scale);
}

// floor(value) as a 64-bit number, saturated at the 32-bit range; value is
// not NaN.
int64_t SaturatedFloor(float value) {
    // The limits are tested before the cast because converting a float outside the target's range
    // is undefined; infinities end at the limits too.
    const float f = std::floor(value);
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f < -2147483648.0f) return INT32_MIN;
    return static_cast<int64_t>(f);
}

}  // namespace

bool ReadStaticShadowMap(ByteSource& source) {
    StaticShadowMap& map = Scenario.ShadowMap;
    FreeStaticShadowMap();
    uint8_t bytes[kShadowMapHeaderSize];
    if (!source.ReadExact(bytes, kShadowMapHeaderSize)) return false;
    ShadowMapHeader header;
    std::memcpy(&header, bytes, kShadowMapHeaderSize);
    // Bilinear lookup needs two columns and two rows; this also keeps width - 2 and height - 2
    // from going negative.
    if (header.width < 2 || header.height < 2) return false;
    if (!UsableScale(header.uScale) || !UsableScale(header.vScale) || !UsableScale(header.depthScale))
        return false;
    const uint64_t values = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
    if (!RecordsFit(source, values, 4)) return false;
    std::vector<float> grid(values);
    if (!source.ReadExact(grid.data(), values * 4)) return false;
    map.header = header;
    map.StaticShadowGrid = std::move(grid);
    return true;
}

void LoadStaticShadowMap(const char* path) {
    FreeStaticShadowMap();
    FileSource source(path);
    if (!source.IsOpen()) return;
    if (!ReadStaticShadowMap(source)) LogLine("Static shadow map: %s is damaged, no static shadow\n", path);
}

bool IsInStaticShadow(float x, float y, float z) {
    const StaticShadowMap& map = Scenario.ShadowMap;
    if (map.StaticShadowGrid.empty()) return false;
    const ShadowMapHeader& h = map.header;
    const float* m = h.projection;
    // The point is multiplied as a row vector, so u takes elements 0, 3 and 6 of the matrix.
    const float u = (m[0] * x + m[3] * y + m[6] * z - h.uOffset) / h.uScale;
    const float v = (m[1] * x + m[4] * y + m[7] * z - h.vOffset) / h.vScale;
    const float d = (m[2] * x + m[5] * y + m[8] * z - h.depthOffset) / h.depthScale;
    if (std::isnan(u) || std::isnan(v) || std::isnan(d)) return false;

    int64_t iu = SaturatedFloor(u);
    int64_t iv = SaturatedFloor(v);
    // The remainders by 1 with the sign of the value, as fmod gives them
    // (exact: u - trunc(u) is representable).
    const float fu = u - std::trunc(u);
    // Outside the grid the cell is clamped but the fraction is not: with width 4, u = 3.5 reads
    // columns 2 and 3 at 0.5, and u = -0.25 weights columns 0 and 1 by 1.25 and -0.25.
    const float fv = v - std::trunc(v);
    if (iu < 0) iu = 0;
    if (iu > h.width - 2) iu = h.width - 2;
    if (iv < 0) iv = 0;
    if (iv > h.height - 2) iv = h.height - 2;
    const float* row0 = map.StaticShadowGrid.data() + iv * h.width + iu;
    const float* row1 = row0 + h.width;
    const float height = row0[0] * (1.0f - fu) * (1.0f - fv) + row0[1] * fu * (1.0f - fv) +
                         row1[0] * (1.0f - fu) * fv + row1[1] * fu * fv;
    // The margin keeps surfaces from shadowing themselves; with a u scale of 2 and a depth scale
    // of 4, d must exceed the grid by more than 0.5.
    return d > height + h.uScale / h.depthScale;
}

void FreeStaticShadowMap() {
    StaticShadowMap& map = Scenario.ShadowMap;
    std::vector<float>().swap(map.StaticShadowGrid);
    map.header = ShadowMapHeader{};
}

}  // namespace bm
