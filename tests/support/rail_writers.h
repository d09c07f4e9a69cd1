#pragma once
// The trains and helicopters of a scenario: the text lists of a variant's
// helicopters ("default.hli") and trains ("default.trn") - blocks of
// "#Track", "#Object" or "#Train", "#Start" and "#Speed" lines, each line
// ended by a carriage return and a line feed, a block's line left empty not
// written - and the model folders below "Trains\": a train car (a
// locomotive or a wagon: a box body on two bogies with its axle (kind 20)
// and coupling (kind 24) dummies) and a helicopter (cabin, tail boom and
// rotor), each with its collision box and a looping sound. Shared by the
// tests and the data pack.
//
// Lengths in game units (ten to the metre); x right, y up, z forward.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/car_writers.h"
#include "tests/support/cpo_writer.h"
#include "tests/support/model_writers.h"
#include "tests/support/wav_writer.h"

namespace bm::test {

struct RailListBlock {
    std::string track;   // the "#Track" file name; empty: the line is left out
    std::string object;  // "#Object" folder (helicopters) or "#Train" folders (trains)
    std::string start;   // "#Start" value as written; empty: left out
    std::string speed;   // "#Speed" value as written; empty: left out
};

inline std::string RailListText(const std::vector<RailListBlock>& blocks, const char* objectKey) {
    std::string text = "; rail and air list\r\n";
    auto line = [&](const char* key, const std::string& value) {
        if (!value.empty()) text += std::string(key) + " " + value + "\r\n";
    };
    for (const RailListBlock& b : blocks) {
        line("#Track", b.track);
        line(objectKey, b.object);
        line("#Start", b.start);
        line("#Speed", b.speed);
    }
    return text;
}
inline std::string HeliListText(const std::vector<RailListBlock>& blocks) {
    return RailListText(blocks, "#Object");
}
inline std::string TrainListText(const std::vector<RailListBlock>& blocks) {
    return RailListText(blocks, "#Train");
}

struct TrainCarLook {
    float halfLength = 90.0f;  // the body from -halfLength to +halfLength
    float axleZ = 60.0f;       // the axles at +axleZ and -axleZ
    float couplerZ = 100.0f;   // the couplings at +couplerZ and -couplerZ
    bool locomotive = false;   // a cab at the front and a darker paint
    bool axles = true;         // the kind-20 dummies
    bool couplers = true;      // the kind-24 dummies
    bool collision = true;     // "<name>_colli.cpo"
    bool sound = true;         // "<name>.wav"
    uint32_t paint = 0x7A2A20;
};

namespace rail_detail {

inline void Dummy(MoxData& mox, uint32_t kind, float x, float y, float z) {
    MoxDummyData d;
    d.kind = kind;
    d.position[0] = d.parameters[12] = x;
    d.position[1] = d.parameters[13] = y;
    d.position[2] = d.parameters[14] = z;
    d.parameters[0] = d.parameters[5] = d.parameters[10] = d.parameters[15] = 1.0f;
    mox.dummies.push_back(d);
}

// A low hum of a rate and pitch, a second long, that loops without a click.
inline std::vector<uint8_t> HumWav(double hz, double amplitude) {
    return MonoWav16(SineTone(22050, hz, 22050, amplitude), 22050);
}

}  // namespace rail_detail

// The car: the body (material 1) on two bogies (material 2) between the
// buffers, a locomotive with its cab windows (material 3).
inline MoxData TrainCarModel(const TrainCarLook& look = {}) {
    MoxData mox;
    mox.materialIds = {1, 2, 3};
    MoxNodeData node;
    node.name = "Wagen";
    const float h = look.halfLength;
    const float body[2][3] = {{-14.0f, 9.0f, -h}, {14.0f, 38.0f, h}};
    node.firstPart = static_cast<int16_t>(mox.AddBox(body[0], body[1], 0, true));
    node.partCount = 1;
    for (const float z : {look.axleZ, -look.axleZ}) {
        const float lo[3] = {-11.0f, 0.0f, z - 14.0f};
        const float hi[3] = {11.0f, 9.0f, z + 14.0f};
        mox.AddBox(lo, hi, 1, true);
        ++node.partCount;
    }
    for (const float z : {look.couplerZ, -look.couplerZ}) {
        const float lo[3] = {-2.0f, 10.0f, std::fmin(z, z > 0 ? h : -h)};
        const float hi[3] = {2.0f, 13.0f, std::fmax(z, z > 0 ? h : -h)};
        mox.AddBox(lo, hi, 1, true);
        ++node.partCount;
    }
    if (look.locomotive) {
        const float lo[3] = {-14.5f, 27.0f, h - 22.0f};
        const float hi[3] = {14.5f, 34.0f, h + 0.5f};
        mox.AddBox(lo, hi, 2, true);
        ++node.partCount;
    }
    mox.nodes.push_back(node);
    if (look.axles) {
        rail_detail::Dummy(mox, 20, 0.0f, 4.0f, look.axleZ);
        rail_detail::Dummy(mox, 20, 0.0f, 4.0f, -look.axleZ);
    }
    if (look.couplers) {
        rail_detail::Dummy(mox, 24, 0.0f, 11.5f, look.couplerZ);
        rail_detail::Dummy(mox, 24, 0.0f, 11.5f, -look.couplerZ);
    }
    return mox;
}

inline std::string RailMtl(uint32_t paint, uint32_t second, uint32_t third) {
    char lines[3][2][32];
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = i == 0 ? paint : i == 1 ? second : third;
        std::snprintf(lines[i][0], sizeof lines[i][0], "Diffuse 0x%06X", c);
        std::snprintf(lines[i][1], sizeof lines[i][1], "Ambient 0x%06X", c);
    }
    return MtlText({"; rail and air", "#1", "MatClass 0 0 0 0", lines[0][0], lines[0][1], "#2",
                    "MatClass 0 0 0 0", lines[1][0], lines[1][1], "#3", "MatClass 0 0 0 0", lines[2][0],
                    lines[2][1]});
}

// Everything of "Trains/<name>/" for a car.
inline std::vector<CarFile> TrainCarFiles(const std::string& name, const TrainCarLook& look = {}) {
    const std::string base = "Trains/" + name + "/";
    std::vector<CarFile> files;
    files.push_back({base + name + ".mox", WriteMox(TrainCarModel(look))});
    files.push_back({base + name + ".MTL", CarTextBytes(RailMtl(look.paint, 0x202020, 0x304858))});
    if (look.collision)
        files.push_back(
            {base + name + "_colli.cpo",
             CpoWriter().Box({28.0f, 38.0f, 2.0f * look.halfLength}, {0.0f, 19.0f, 0.0f}).Build()});
    if (look.sound)
        files.push_back({base + name + ".wav", rail_detail::HumWav(look.locomotive ? 55.0 : 40.0, 0.4)});
    return files;
}

// The helicopter: a cabin (material 1), the tail boom with its fin
// (material 1) and the rotor blades (material 2) above; its bottom at y = 0.
inline MoxData HeliModel() {
    MoxData mox;
    mox.materialIds = {1, 2, 3};
    MoxNodeData node;
    node.name = "Heli";
    const float cabin[2][3] = {{-9.0f, 0.0f, -12.0f}, {9.0f, 20.0f, 18.0f}};
    node.firstPart = static_cast<int16_t>(mox.AddBox(cabin[0], cabin[1], 0, true));
    const float boom[2][3] = {{-2.0f, 10.0f, -60.0f}, {2.0f, 15.0f, -12.0f}};
    const float fin[2][3] = {{-1.0f, 10.0f, -62.0f}, {1.0f, 26.0f, -54.0f}};
    const float mast[2][3] = {{-1.5f, 20.0f, -1.5f}, {1.5f, 25.0f, 1.5f}};
    const float bladeA[2][3] = {{-55.0f, 25.0f, -2.0f}, {55.0f, 26.0f, 2.0f}};
    const float bladeB[2][3] = {{-2.0f, 25.0f, -55.0f}, {2.0f, 26.0f, 55.0f}};
    const float window[2][3] = {{-9.5f, 9.0f, 8.0f}, {9.5f, 18.0f, 18.5f}};
    mox.AddBox(boom[0], boom[1], 0, true);
    mox.AddBox(fin[0], fin[1], 0, true);
    mox.AddBox(mast[0], mast[1], 1, true);
    mox.AddBox(bladeA[0], bladeA[1], 1, true);
    mox.AddBox(bladeB[0], bladeB[1], 1, true);
    mox.AddBox(window[0], window[1], 2, true);
    node.partCount = 7;
    mox.nodes.push_back(node);
    return mox;
}

inline std::vector<CarFile> HeliFiles(const std::string& name, bool collision = true) {
    const std::string base = "Trains/" + name + "/";
    std::vector<CarFile> files;
    files.push_back({base + name + ".mox", WriteMox(HeliModel())});
    files.push_back({base + name + ".MTL", CarTextBytes(RailMtl(0x1E3C78, 0x181818, 0x304858))});
    if (collision)
        files.push_back({base + name + "_colli.cpo",
                         CpoWriter().Box({18.0f, 20.0f, 30.0f}, {0.0f, 10.0f, 3.0f}).Build()});
    files.push_back({base + name + ".wav", rail_detail::HumWav(24.0, 0.5)});
    return files;
}

}  // namespace bm::test
