// The pack's car: "Autos\Kestrel\" (a small two-door coupe), its six-wheel
// test variant "Autos\Kestrel6\", the car table rows of the front end's text
// database and the engine, intake, load, shift and horn sounds.
#include "tools/datapack/car_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/car_writers.h"
#include "tests/support/ds_writer.h"
#include "tests/support/trailer_writers.h"
#include "tests/support/wav_writer.h"
#include "tools/datapack/career_pack.h"

namespace bm::datapack {
namespace {

constexpr uint32_t kRate = 22050;

// The handling values of the Kestrel, chosen for the Demo loop's long
// straights and its two slow bends at the race setup's default assist of 50.
// The race physics pulls with 12 x 1.635 = 19.6 m/s^2, so a grip of 1.0
// would hold about two real g; the values below are measured on a flat
// level (tests/vehicles/car_road_test.cpp): 0-100 km/h in about 7 s, 100-0
// in about 36 m, a slalom without tipping.
//
// | value              | table row   | why
// |--------------------|-------------|-------------------------------------------------------------
// | mass 1150 kg       | car 32      | a light coupe: quick but not nervous off the line
// | 52 % on the front  | car 27      | slightly nose-heavy: stable under braking into the bends
// | grip 0.37          | car 20      | x 1.39 for the assist: about 1 g in the bends, 1.2 g under
// |                    |             | the brake (x 1.17 while the pedal is held): 36 m from 100 km/h
// | rear grip 1.1      | car 21      | the rear a little stronger, so the car does not spin when
// |                    |             | lifting off in a bend
// | slip 0.35 / 0.32   | car 23, 24  | soft front stiffness: the car turns in progressively, the
// |                    |             | firmer rear keeps it straight
// | slip reduction 40  | car 39, 40  | wheelspin loses grip gently, no snap at the limit
// | burnout grip 0.8   | car 57      | a burnout (first gear, rear wheels spinning) keeps 80 % of
// |                    |             | the rear grip, so the car still pulls away; at 0 it would sit
// |                    |             | spinning its wheels
// | restoring 0.6      | car 25      | the steering straightens after a bend without oscillating
// | spring 7000        | car 17      | a wheel's spring pushes 2 x^2 x rate x 1.22 at the share x of
// |                    |             | its travel: the car's weight (1150 kg x 19.6) rests at x =
// |                    |             | 0.57, the wheels at their mounts; much softer and the body
// |                    |             | sits on its bump stops and the tyres carry no load
// | damper 12          | car 16      | not read by the handling: the damper follows the spring (a
// |                    |             | little over critical damping for this spring)
// | travel -2.0 / +1.5 | car 18, 19  | 20 cm down, 15 cm up (game units)
// | anti-roll 3        | car 26      | adds to the spring's own roll stiffness about as much again:
// |                    |             | little body roll; the value scales the travel difference of
// |                    |             | the two wheels of an axle against the spring, so values in
// |                    |             | the hundreds throw the car into the air
// | centre of gravity  | car 28      | 45 cm: low, as a coupe
// | rear drive         | car 36      | a sporty car; the diff lock of 30 % (car 41) keeps the inner
// |                    |             | wheel from spinning
// | five gears, 3.9    | gearbox,    | first gear pulls to about 70 km/h, fifth to about 245 km/h
// |                    | car 37      | at the rev limit (the table's top speed, car 10, says so)
// | torque 110-228 Nm  | engine      | a broad peak at 4000 to 5000 rpm; the table ends at 8000 rpm
// |                    |             | (its end, not the 7000 of engine row 2, is the rpm limit);
// |                    |             | the net torque falls to 0 and the rev limiter cuts in near
// |                    |             | 7650 rpm
// | air drag 0.32      | car 38      | a sleek coupe: the drag (0.6 x 0.32 x the box's front area
// |                    |             | x v^2) costs about 1.4 kN at the top speed, less than the
// |                    |             | engine pulls there, so the rev limit ends the speed
// | tyres 3.1 / 2.0    | tyre 2 - 4  | 31 cm tyres on 20 cm rims, 22 cm wide
test::CarTableValues KestrelValues() {
    return test::CarTableValues{};
}

// A looping engine-like tone: the firing frequency of four cylinders at the
// rpm with its harmonics, a slow throb and a little noise; a whole number of
// periods so that the loop joins.
std::vector<uint8_t> EngineSound(double rpm, double rough) {
    const double firing = rpm / 60.0 * 2.0;
    const auto periods = static_cast<size_t>(std::max(8.0, std::round(firing * 0.5)));
    const auto frames = static_cast<size_t>(std::round(static_cast<double>(periods) * kRate / firing));
    const double f = static_cast<double>(periods) * kRate / static_cast<double>(frames);
    std::vector<int16_t> pcm(frames);
    uint32_t noise = 12345;
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        noise = noise * 1103515245u + 12345u;
        const double n = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * rough;
        const double v = 0.5 * std::sin(twoPi * f * t) + 0.25 * std::sin(twoPi * 2.0 * f * t + 0.7) +
                         0.15 * std::sin(twoPi * 0.5 * f * t) + 0.1 * std::sin(twoPi * 3.0 * f * t + 1.9) + n;
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 12000.0));
    }
    return test::MonoWav16(pcm, kRate);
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

// A two-tone horn, looped by the race sound while the button is held.
std::vector<uint8_t> HornSound() {
    const size_t frames = kRate / 2;
    std::vector<int16_t> pcm(frames);
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v = std::sin(twoPi * 400.0 * t) + std::sin(twoPi * 500.0 * t);
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(v * 0.4, -1.0, 1.0) * 12000.0));
    }
    return test::MonoWav16(pcm, kRate);
}

}  // namespace

void AddCar(std::vector<PackFile>& files) {
    for (test::CarFile& file : test::CarFolderFiles("Kestrel"))
        files.push_back({std::move(file.path), std::move(file.bytes)});
    test::CarBodyLook six;
    six.thirdAxle = true;
    six.hitch = true;
    six.paint = 0xB43C1E;
    for (test::CarFile& file : test::CarFolderFiles("Kestrel6", six))
        files.push_back({std::move(file.path), std::move(file.bytes)});
    // The trailer the six-wheel car tows.
    for (test::CarFile& file : test::TrailerFolderFiles("Box"))
        files.push_back({std::move(file.path), std::move(file.bytes)});
    files.push_back({"Autos/Kestrel/Hupe.wav", HornSound()});

    // The engine: the motor and exhaust sets of three rpm points, the
    // intake and load sounds and the gear changes.
    for (const int rpm : {2000, 4000, 6000}) {
        files.push_back({"Motoren2/m_ms_1_" + std::to_string(rpm) + ".wav", EngineSound(rpm, 0.05)});
        files.push_back({"Motoren2/m_ap_1_" + std::to_string(rpm) + ".wav", EngineSound(rpm * 0.5, 0.15)});
    }
    files.push_back({"Motoren2/m_saug_1.wav", EngineSound(3000.0, 0.4)});
    files.push_back({"Motoren2/m_last_1.wav", EngineSound(2500.0, 0.25)});
    files.push_back({"Motoren2/ge_scht.wav", ShiftSound(900.0)});
    files.push_back({"Motoren2/ge_schd.wav", ShiftSound(700.0)});
    files.push_back({"Motoren2/ge_schr.wav", ShiftSound(1200.0)});

    // The car tables: car 1 the Kestrel, car 2 its six-wheel variant.
    test::DsWriter ds;
    test::AddCarTableRows(ds, KestrelValues());
    test::CarTableValues six6 = KestrelValues();
    six6.carId = 2;
    six6.modelId = 2;
    six6.name = "Kestrel Six";
    six6.modelName = "Kestrel6";
    six6.mass = 1450;
    six6.trailerName = "Box";
    // The chase camera farther back and higher, behind the trailer's rear
    // end (about 9 m behind the car) rather than inside its cargo.
    six6.chaseDistance = 130.0f;
    six6.chaseHeight = 28.0f;
    test::AddCarTableRows(ds, six6);
    // The model's vinyl and rim tables hold no choices.
    ds.Set(120, 1, 0, test::DsCell::Text("Kestrel"));
    ds.Set(140, 1, 0, test::DsCell::Text("Kestrel"));
    ds.Set(136, 1, 0, test::DsCell::Text("Felgen"));
    ds.Set(136, 2, 0, test::DsCell::Text("Ids"));
    AddCareerRows(ds);
    files.push_back({"FrontEnd2/FrontEnd.ds", ds.Build()});
}

}  // namespace bm::datapack
