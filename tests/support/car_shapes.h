#pragma once
// The pack's car models as shapes: each body is lofted from cross-sections
// along the car (a rounded lower body with bonnet, wings and boot, its
// wheel arches cut out, and a glasshouse of windscreen, side windows, roof
// and rear window on top of it), with bumpers and wing mirrors as parts of
// their own that can come off, lamps as lit parts and a dark interior that
// shows through the tinted glass. The same shape gives the wheels (a tyre
// with a rounded, treaded profile, a spoked rim and a brake disc), the
// cockpit seen from the driver's seat (dashboard with two dials, pillars,
// roof lining and door tops), the driver's arms with the steering wheel in
// the cockpit and the driver seen from outside (helmet and shoulders,
// torso, arms on the wheel). Lengths in game units (ten to the metre); x right, y up, z
// forward; the origin on the ground between the axles.
//
// Shared by the tests, the benchmarks and the data pack (car_writers.h
// writes a car folder from a shape).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/model_writers.h"

namespace bm::test {

// A value along the car: keys (z, value) in increasing z, joined smoothly.
using CarCurve = std::vector<std::array<float, 2>>;

enum class CarTail : uint8_t {
    Notch,  // a boot behind the rear window (coupe, saloon)
    Hatch,  // the rear window slopes down to a tailgate (hatchback)
    Box,    // the roof runs to a vertical rear (van)
};

struct CarShape {
    std::string kind = "coupe";
    // Plan and side view of the lower body.
    float front = 21.0f;  // the body's nose (the bumper stands proud of it)
    float rear = -20.25f;
    CarCurve halfWidth;  // the half width at the widest
    CarCurve deck;       // the height of the top (bonnet, belt, boot) in the middle
    CarCurve floor;      // the underside
    // The glasshouse: the windscreen's foot and head, the roof's rear edge
    // and the rear window's foot (for a hatch or a box the tail), the roof
    // height along the car, the roof's narrowing towards the top and the
    // glass of the side windows.
    CarTail tail = CarTail::Notch;
    float screenBase = 6.5f;
    float screenTop = 0.5f;
    float roofRear = -8.5f;
    float rearBase = -14.5f;
    float tailRise = 0.0f;  // share of the roof height left at the tail (hatch)
    CarCurve roof;
    float tumble = 0.14f;                  // the roof's side inset, share of the belt's half width
    float sideGlassRear = -11.0f;          // the side glass's rear end (the C pillar's front)
    float sideGlassFront = 99.0f;          // the side glass's front end (99: up to the A pillar)
    std::vector<float> pillars = {-6.6f};  // B (and further) pillars' middles along z
    // Chassis.
    float axleFront = 12.5f;
    float axleRear = -12.5f;
    float track = 7.4f;  // half track
    float tyreRadius = 3.1f;
    float rimRadius = 2.0f;
    float tyreWidth = 2.2f;
    int32_t spokes = 5;
    // Details.
    bool paintedBumpers = true;
    bool rearSeats = true;
    std::array<float, 3> eye = {-3.2f, 9.0f, -5.0f};  // the driver's eye (and the head's pivot)
    // The collision box (size, centre).
    std::array<float, 3> boxSize = {16.8f, 9.0f, 41.5f};
    std::array<float, 3> boxCentre = {0.0f, 6.0f, 0.25f};
};

// The pack's shapes: a coupe, a saloon, a hatchback and a van.
CarShape CoupeShape();
CarShape SaloonShape();
CarShape HatchbackShape();
CarShape VanShape();

// The material numbers of a body model (its material file's "#n").
enum : uint32_t {
    kCarPaint = 0,
    kCarGlass = 1,
    kCarHeadlight = 2,
    kCarTailLight = 3,
    kCarTrim = 4,
    kCarInterior = 5,
    kCarBodyMaterials = 6,
};

// The body's geometry: node 0's parts first (the shell, glass, lamps,
// interior), then one part range per loose part (front bumper, rear bumper,
// left and right wing mirror), each about its own pivot.
struct CarBodyMesh {
    MoxData mox;  // vertices, triangles, parts and material ids; no nodes
    int32_t shellParts = 0;
    struct Loose {
        std::string name;
        int32_t firstPart = 0;
        int32_t partCount = 0;
        std::array<float, 3> pivot{};
    };
    std::vector<Loose> loose;
};
CarBodyMesh CarShapeBody(const CarShape& shape);

// The wheel: the tyre (material 0, "profiel01.tga") between the rim radius
// and the tyre radius, the rim's lip and spokes (1), hub (2) and the brake
// disc behind the spokes (3), about the x axis, its outer side +x.
MoxData CarShapeWheel(const CarShape& shape);

// The cockpit seen from the eye: dashboard, binnacle and dials (their
// needles at rest), A, B and C pillars and the roof lining
// in the shape's glasshouse, door tops, and the rear-view mirror (its glass
// material 2 showing the mirror's picture).
struct CarMirrorGlass {
    float left, right, bottom, top, z;
};
CarMirrorGlass CarShapeMirror(const CarShape& shape);
MoxData CarShapeCockpit(const CarShape& shape);

// The driver's arms in the cockpit, in the frame of the arms' place (the
// model table's rows 46 to 48: x and z of the eye, 0.8 up): sleeves, gloved
// hands and the steering wheel in them (material 3), the wheel turned by
// `turn` radians (positive: clockwise as the driver sees it); the morph
// shapes are the arms turned both ways.
inline constexpr float kCarArmsLift = 0.8f;
MoxData CarShapeArms(const CarShape& shape, float turn = 0.0f);

// The driver seen from outside (car space): seated torso, arms and gloves
// on the steering wheel turned by `turn` radians (positive: clockwise as
// the driver sees it); the morph shapes are the same figure turned both
// ways.
MoxData CarShapeDriver(const CarShape& shape, float turn);

// The helmeted head about its pivot at the eye, with the neck and the
// shoulders (material 3, the suit), which sway with it.
MoxData CarShapeHead();

}  // namespace bm::test
