// The pack's cars: "Autos\Kestrel\" (a small two-door coupe), "Autos\Heron\"
// (a four-door saloon), "Autos\Wren\" (a hatchback) and "Autos\Dray\" (a
// van), the Kestrel's six-wheel test variant "Autos\Kestrel6\" with the
// trailer it tows, the car table rows of the front end's text database and
// the engine, intake, load, shift and horn sounds.
#include "tools/datapack/car_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/car_writers.h"
#include "tests/support/ds_writer.h"
#include "tests/support/race_sound_writers.h"
#include "tests/support/texture_writers.h"
#include "tests/support/trailer_writers.h"
#include "tests/support/wav_writer.h"
#include "tools/datapack/career_pack.h"
#include "tools/datapack/pack_texts.h"

namespace bm::datapack {
namespace {

constexpr uint32_t kRate = 22050;

test::CarTableValues KestrelValues() {
    test::CarTableValues v;
    ApplyPackHandling(v);
    return v;
}

}  // namespace

// The handling values of the pack's cars, chosen for the Demo loop's long
// straights and its two slow bends at the race setup's default assist of 50.
// The race physics pulls with 12 x 1.635 = 19.6 m/s^2; a tyre holds its grip
// (with the assist's x 1.39 and the surface's share) times its load, and
// its side force grows with the slip angle in proportion to that grip and
// load. Measured in the headless race (the launch test of tests/tools/race_run):
// from a standing start at full throttle the rear wheels spin for about half
// a second while the clutch takes up the revved engine, then the car pulls
// through first gear on its tyres and reaches 100 km/h after about 7 s.
//
// | value              | table row   | why
// |--------------------|-------------|-------------------------------------------------------------
// | mass 1150 kg       | car 32      | a light coupe (each model of the pack its own, below)
// | 45 % on the front  | car 27      | the driven rear carries the larger share: the rear tyres'
// |                    |             | hold grows with it; the balance in a bend does not move (each
// |                    |             | axle's side force grows with its own load)
// | grip 0.65          | car 20      | front and rear alike: the rear tyres hold the engine's pull in
// |                    |             | first gear (with 0.37 they held about half of it: the wheels
// |                    |             | spun through all of first gear, and the automatic gearbox
// |                    |             | holds first gear while a driven wheel spins); the computer
// |                    |             | drivers plan their bends and braking with it, so it sets
// |                    |             | their pace too
// | rear grip 1.1      | car 21      | the rear a little stronger, so the car does not spin when
// |                    |             | lifting off in a bend; a much stronger rear (the rear's side
// |                    |             | force growing faster with the slip angle than the front's)
// |                    |             | makes the car run wide on long bends, where the computer
// |                    |             | drivers' road steering, aiming the nose along the road, has
// |                    |             | no term for it
// | slip 0.35 / 0.32   | car 23, 24  | soft front stiffness: the car turns in progressively, the
// |                    |             | firmer rear keeps it straight
// | slip reduction 40  | car 39, 40  | wheelspin loses grip gently, no snap at the limit
// | burnout grip 1.0   | car 57      | a spinning start keeps the whole rear grip, so the spin of the
// |                    |             | clutch's take-up ends at once (below 1 the grip lost to the
// |                    |             | spin keeps the wheels spinning)
// | restoring 0.6      | car 25      | the steering straightens after a bend without oscillating
// | spring 7000        | car 17      | a wheel's spring pushes 2 x^2 x rate x 1.22 at the share x of
// |                    |             | its travel: the car's weight rests at about x = 0.57, the
// |                    |             | wheels at their mounts; much softer and the body sits on its
// |                    |             | bump stops and the tyres carry no load
// | damper 12          | car 16      | not read by the handling: the damper follows the spring
// | travel -2.0 / +1.5 | car 18, 19  | 20 cm down, 15 cm up (game units)
// | anti-roll 3        | car 26      | adds to the spring's own roll stiffness about as much again:
// |                    |             | little body roll; values in the hundreds throw the car into
// |                    |             | the air
// | centre of gravity  | car 28      | 45 cm: low, as a coupe
// | rear drive         | car 36      | a sporty car; the diff lock of 30 % (car 41) keeps the inner
// |                    |             | wheel from spinning
// | five gears, 3.9    | gearbox,    | 2.4, 1.75, 1.35, 1.08, 0.9: first gear pulls to about 95 km/h,
// |                    | car 37      | so that its pull (ratio x torque) stays below the rear tyres'
// |                    |             | hold
// | torque 72-148 Nm   | engine      | a broad peak at 4000 to 5000 rpm (x 1.2 for the assist); the
// |                    |             | table ends at 8000 rpm (its end, not the 7000 of engine row 2,
// |                    |             | is the rpm limit)
// | air drag 0.32      | car 38      | a sleek coupe: the drag (0.6 x 0.32 x the box's front area
// |                    |             | x v^2) ends the speed at about 220 km/h in fifth gear
// | tyres 3.1 / 2.0    | tyre 2 - 4  | 31 cm tyres on 20 cm rims, 22 cm wide
void ApplyPackHandling(test::CarTableValues& v) {
    v.mass = 1150;
    v.frontWeight = 45;
    v.grip = 0.65f;
    v.rearGrip = 1.1f;
    v.slipFront = 0.35f;
    v.slipRear = 0.32f;
    v.slipRedFront = v.slipRedRear = 40;
    v.burnoutGrip = 1.0f;
    v.restoring = 0.6f;
    v.springRate = 7000;
    v.damper = 12;
    v.springMin = 2.0f;
    v.springMax = 1.5f;
    v.antiRoll = 3.0f;
    v.cogHeight = 4.5f;
    v.driven = 1;
    v.diffLock = 30;
    v.gears = {2.4f, 1.75f, 1.35f, 1.08f, 0.9f};
    v.finalDrive = 3.9f;
    v.maxRpm = 7000.0f;
    v.rpmStep = 500.0f;
    v.torque = {72, 91, 107, 120, 130, 138, 143, 146, 148, 148, 146, 142, 135, 127, 116, 98, 0};
    v.airDrag = 0.32f;
    v.topSpeedKmh = 220.0f;
}

namespace {

// A car model of the pack: its table column, folder, name, maker, shape,
// what it weighs, its class and its colour set 0.
struct PackModel {
    int32_t id;
    const char* folder;
    const char* name;
    const char* make;
    test::CarShape shape;
    int32_t mass;
    int32_t carClass;
    uint32_t paint;
};

std::vector<PackModel> PackModels() {
    return {
        {1, "Kestrel", "Kestrel GT", "Halden", test::CoupeShape(), 1150, 200, 0x1E5FB4},
        {3, "Heron", "Heron Saloon", "Morrow", test::SaloonShape(), 1300, 190, 0x8E949C},
        {4, "Wren", "Wren Hatch", "Pellbridge", test::HatchbackShape(), 1050, 170, 0xE0B020},
        {5, "Dray", "Dray Van", "Ostrand", test::VanShape(), 1650, 140, 0xE8E8E4},
    };
}

// Every model drives on the Kestrel's handling, engine and gearbox; what a
// model's body sets apart is its mass, its wheels' places and sizes, the
// driver's eye and the cameras about its size (the Kestrel's own values
// for the Kestrel).
test::CarTableValues ModelValues(const PackModel& m) {
    test::CarTableValues v = KestrelValues();
    const test::CarShape& s = m.shape;
    const test::CarShape coupe = test::CoupeShape();
    v.carId = m.id;
    v.modelId = m.id;
    v.name = m.name;
    v.modelName = m.folder;
    v.mass = m.mass;
    v.carClass = m.carClass;
    // The tyres of each model in a pair of tyre columns of their own.
    v.tyreFront = 2 * m.id - 1;
    v.tyreRear = 2 * m.id;
    v.tyreRadius = s.tyreRadius;
    v.tyreWidth = s.tyreWidth;
    v.rimRadius = s.rimRadius;
    v.wheelY = s.tyreRadius;
    v.trackFront = v.trackRear = s.track;
    v.axleFront = s.axleFront;
    v.axleRear = s.axleRear;
    v.eye = s.eye;
    v.arms = {s.eye[0], test::kCarArmsLift, 0.0f, 0.0f};
    const float length = (s.front - s.rear) / (coupe.front - coupe.rear);
    const float height = s.boxSize[1] / coupe.boxSize[1];
    v.chaseDistance *= length;
    v.chaseHeight *= height;
    v.targetHeight *= height;
    v.hoodHeight += (s.boxCentre[1] + s.boxSize[1] * 0.5f) - (coupe.boxCentre[1] + coupe.boxSize[1] * 0.5f);
    v.bumperHeight += s.eye[1] - coupe.eye[1];
    return v;
}

// A short decaying click-and-whine of a gear change.
std::vector<uint8_t> ShiftSound(double hz) {
    const size_t frames = kRate / 5;
    std::vector<int16_t> pcm(frames);
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double envelope = std::exp(-t * 18.0);
        pcm[i] = static_cast<int16_t>(std::lround(
            (0.6 * std::sin(twoPi * hz * t) + 0.4 * std::sin(twoPi * hz * 2.7 * t)) * envelope * 14000.0));
    }
    return test::MonoWav16(pcm, kRate);
}

// The paint schemes of the pack's cars beyond their own colour: the colour
// sets 1 to 14 of the body's material, one per computer driver; the first
// eight are the stock colours of the car writers' paint list.
std::vector<uint32_t> PaintSchemes() {
    std::vector<uint32_t> schemes(std::begin(test::kCarStockColours), std::end(test::kCarStockColours));
    schemes.insert(schemes.end(), {0x7828A0, 0x14A0A0, 0xA01E50, 0x5A7814, 0xDC5A8C, 0xB48C5A});
    return schemes;
}

// The computer drivers of the free race (table 9): names in row 2 and the
// colour numbers of their cars in row 3, drivers 1 to 14; every driver
// paints his car in a scheme of his own.
void AddDrivers(test::DsWriter& ds) {
    static const char* const kNames[] = {"Aldo Ferris", "Brenna Holt", "Cas Verlaine", "Dita Moravec",
                                         "Emil Brask",  "Fenna Idris", "Gideon Lowe",  "Hana Sorel",
                                         "Ivo Tamm",    "Juno Patera", "Kasimir Ode",  "Lore Vance",
                                         "Milo Acre",   "Nell Quist"};
    constexpr int32_t kDriverTable = 9;
    for (int32_t i = 0; i < 14; ++i) {
        ds.Set(kDriverTable, 2, i + 1, test::DsCell::Text(kNames[i]));
        ds.Set(kDriverTable, 3, i + 1, test::DsCell::Int(i + 1));
    }
}

// A positive float (at most 60000) as a 16-bit float; below the smallest
// normal value it is 0.
uint16_t HalfOf(float value) {
    if (!(value >= 6.2e-5f)) return 0;
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t exponent = ((bits >> 23) & 0xFFu) - 127u + 15u;
    return static_cast<uint16_t>(std::min(exponent, 30u) << 10 | ((bits >> 13) & 0x3FFu));
}

// The car preview's showroom as a half-float cube of 32 x 32 faces: a
// bright ceiling with two long light strips along z, grey walls getting
// lighter towards the ceiling and a dark floor, all a little warm.
std::vector<uint8_t> ShowroomCube() {
    constexpr uint32_t kEdge = 32;
    std::vector<uint16_t> data;
    data.reserve(6u * kEdge * kEdge * 4u);
    for (int face = 0; face < 6; ++face) {
        for (uint32_t y = 0; y < kEdge; ++y) {
            for (uint32_t x = 0; x < kEdge; ++x) {
                const float s = 2.0f * (static_cast<float>(x) + 0.5f) / kEdge - 1.0f;
                const float t = 2.0f * (static_cast<float>(y) + 0.5f) / kEdge - 1.0f;
                // The direction of the texel, faces +x, -x, +y, -y, +z, -z.
                const float d[6][3] = {{1.0f, -t, -s}, {-1.0f, -t, s}, {s, 1.0f, t},
                                       {s, -1.0f, -t}, {s, -t, 1.0f},  {-s, -t, -1.0f}};
                const float* v = d[face];
                const float up = v[1] / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                float level = up >= 0.0f ? 0.45f + 1.1f * std::pow(up, 0.7f) : 0.4f + 0.3f * up;
                const float across = v[1] > 0.0f ? std::fabs(v[0] / v[1]) : 1.0f;
                if (v[1] > 0.0f && across > 0.25f && across < 0.55f) level = 3.0f;
                const float rgb[3] = {level * 1.04f, level, level * 0.94f};
                for (const float c : rgb)
                    data.push_back(HalfOf(c));
                data.push_back(HalfOf(1.0f));
            }
        }
    }
    return test::WriteDds(test::DdsCubeHeader(kEdge, 1), data);
}

}  // namespace

void AddCar(std::vector<PackFile>& files) {
    files.push_back({"stdstuff/Showroom.dds", ShowroomCube()});
    const std::vector<PackModel> models = PackModels();
    for (const PackModel& m : models) {
        test::CarBodyLook look;
        look.shape = m.shape;
        look.paint = m.paint;
        look.schemes = PaintSchemes();
        for (test::CarFile& file : test::CarFolderFiles(m.folder, look))
            files.push_back({std::move(file.path), std::move(file.bytes)});
    }
    test::CarBodyLook six;
    six.thirdAxle = true;
    six.hitch = true;
    six.paint = 0xB43C1E;
    six.schemes = PaintSchemes();
    for (test::CarFile& file : test::CarFolderFiles("Kestrel6", six))
        files.push_back({std::move(file.path), std::move(file.bytes)});
    // The trailer the six-wheel car tows.
    for (test::CarFile& file : test::TrailerFolderFiles("Box"))
        files.push_back({std::move(file.path), std::move(file.bytes)});
    files.push_back({"Autos/Kestrel/Hupe.wav", test::TwoToneHornSound()});

    // The engine: the motor and exhaust sets of three rpm points, the
    // intake and load sounds and the gear changes.
    for (const int rpm : {2000, 4000, 6000}) {
        files.push_back(
            {"Motoren2/m_ms_1_" + std::to_string(rpm) + ".wav", test::EngineToneSound(rpm, 0.05)});
        files.push_back(
            {"Motoren2/m_ap_1_" + std::to_string(rpm) + ".wav", test::EngineToneSound(rpm * 0.5, 0.15)});
    }
    files.push_back({"Motoren2/m_saug_1.wav", test::EngineToneSound(3000.0, 0.4)});
    files.push_back({"Motoren2/m_last_1.wav", test::EngineToneSound(2500.0, 0.25)});
    files.push_back({"Motoren2/ge_scht.wav", ShiftSound(900.0)});
    files.push_back({"Motoren2/ge_schd.wav", ShiftSound(700.0)});
    files.push_back({"Motoren2/ge_schr.wav", ShiftSound(1200.0)});

    // The car tables: car 1 the Kestrel, car 2 its six-wheel variant (not
    // for opponents: it tows its trailer), cars 3 to 5 the other models.
    test::DsWriter ds;
    test::CarTableValues six6 = ModelValues(models[0]);
    six6.carId = 2;
    six6.modelId = 2;
    six6.name = "Kestrel Six";
    six6.modelName = "Kestrel6";
    six6.mass = 1450;
    // All four axle wheels driven: the six wheels share the car's weight and
    // its trailer's drawbar load, and the rear pair alone would spin through
    // first gear with the trailer behind (held in first gear at the rev
    // limit, the gearbox wore to damage 1 without a contact).
    six6.driven = 3;
    six6.forOpponents = 0;
    six6.trailerName = "Box";
    // The chase camera farther back and higher, behind the trailer's rear
    // end (about 9 m behind the car) rather than inside its cargo.
    six6.chaseDistance = 130.0f;
    six6.chaseHeight = 28.0f;
    test::AddCarTableRows(ds, ModelValues(models[0]));
    test::AddCarTableRows(ds, six6);
    for (size_t k = 1; k < models.size(); ++k)
        test::AddCarTableRows(ds, ModelValues(models[k]));
    // The makers of the cars (row 52), shown above the car pages' lists.
    for (const PackModel& m : models)
        ds.Set(23, 52, static_cast<size_t>(m.id), test::DsCell::Text(m.make));
    ds.Set(23, 52, 2, test::DsCell::Text(models[0].make));
    // The model's vinyl and rim tables hold no choices.
    ds.Set(120, 1, 0, test::DsCell::Text("Kestrel"));
    ds.Set(140, 1, 0, test::DsCell::Text("Kestrel"));
    ds.Set(136, 1, 0, test::DsCell::Text("Felgen"));
    ds.Set(136, 2, 0, test::DsCell::Text("Ids"));
    AddCareerRows(ds);
    AddUiTexts(ds);
    AddSettingsTexts(ds);
    AddDrivers(ds);
    files.push_back({"FrontEnd2/FrontEnd.ds", ds.Build()});
}

}  // namespace bm::datapack
