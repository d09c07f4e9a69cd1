#pragma once
// The ground under the wheels: what the car update needs of the level where
// a wheel touches it. A wheel contact on level geometry names a triangle
// (its ground id: the triangle range in the high 16 bits, the triangle
// within the range in the low 16 bits) and the contact's barycentric place
// in it. The level's material of that triangle gives a base surface, three
// blend surfaces and a blend mode (bit c: vertex blend channel c is used);
// each vertex carries three blend channel values and a shade value (bytes).
// Every surface has a wheel-surface record: its class (the rolling and skid
// sounds), front and rear grip, drag and surface factor in percent, and
// flags (bit 0 loose ground, bit 1 soft ground), and a ground colour.

#include <cstdint>

namespace bm {

struct GroundContact;

// A surface's values for the wheels.
struct WheelSurface {
    uint16_t SurfaceClass = 0;   // 0 asphalt, 1 grass, 2 gravel
    uint16_t FrontGrip = 100;    // percent
    uint16_t RearGrip = 100;     // percent
    uint16_t Drag = 0;           // percent
    uint16_t Factor = 0;         // percent: dust, smoke and dirt of the wheels
    uint16_t Flags = 0;          // bit 0 loose ground, bit 1 soft ground
    uint32_t Colour = 0x808080;  // 0xRRGGBB
};

// The material of a level triangle as the wheels see it.
struct GroundTriangle {
    int32_t BaseSurface = -1;
    int32_t BlendSurface[3] = {-1, -1, -1};
    uint16_t BlendMode = 0;      // bit c: blend channel c is used
    uint8_t Channel[3][3] = {};  // per vertex, the three blend channel values
    uint8_t Shade[3] = {};       // per vertex
};

class WheelGround {
public:
    virtual ~WheelGround() = default;
    // The triangle a ground id names; false when it names none.
    virtual bool Triangle(int32_t groundId, GroundTriangle& out) const = 0;
    // The record of a surface id; a default record (full grip, no drag)
    // for an id without one.
    virtual WheelSurface Surface(int32_t surfaceId) const = 0;
};

// Resolves the ground under a wheel contact (its ContactId, U and V set):
// Mesh and Triangle from the id, then the surface and its class, the
// ground colour and the shaded colour. For every blend channel the mode
// uses, the channel's weight at the contact, w = clamp(value x 8 - 896, 0,
// 255) with the value interpolated over the triangle in steps of 1/256,
// blends the channel surface's colour over the colour so far, and a weight
// above 128 makes that surface the contact's. The shade s = clamp((143 -
// interpolated shade) x 8, 0, 255) gives the shaded colour = colour x (128
// + s / 2) / 256. Valid and the surface factor are set; false (the contact
// invalid) when the id names no triangle. Returns the ground colour through
// the contact.
bool GroundMaterialUnderWheel(GroundContact& contact, const WheelGround& ground);

}  // namespace bm
