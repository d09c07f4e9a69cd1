#pragma once
// Writers of the small scenario files: the sky table (.sky, a text table
// with carriage-return line ends), the level file (.lvl) and the lighting
// parameter file (.prc). Shared by the tests, the benchmarks and the data
// pack.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

// Lines joined with "\r\n" (a last line end included).
inline std::string SkyTableText(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

struct LevelFileData {
    float cameraPosition[3] = {0.0f, 20.0f, 0.0f};
    float cameraRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float sunDirection[3] = {0.3f, 0.8f, 0.2f};
    bool colours = true;  // write the second block
    uint32_t sunColour = 0xFFF0D0;
    uint32_t skyColour1 = 0x80B0FF;
    uint32_t skyColour2 = 0x2050A0;
    uint32_t fogColour = 0x90A0B0;
};

// One block of 64 bytes, or two with the colours.
inline std::vector<uint8_t> WriteLevelFile(const LevelFileData& data) {
    ByteWriter w;
    for (float v : data.cameraPosition)
        w.F32(v);
    for (float v : data.cameraRotation)
        w.F32(v);
    for (float v : data.sunDirection)
        w.F32(v);
    w.U32(0);
    if (data.colours) {
        w.U32(0).U32(data.sunColour).U32(data.skyColour1).U32(data.skyColour2).U32(data.fogColour).Zeros(44);
    }
    return w.bytes();
}

// One record of a lighting parameter file: the name in 32 bytes (zero
// padded; a name of 32 characters has no terminator) and its 4 value bytes.
struct PrcRecord {
    std::string name;
    uint32_t bits = 0;

    static PrcRecord Float(std::string_view name, float value) {
        PrcRecord r{std::string(name), 0};
        std::memcpy(&r.bits, &value, 4);
        return r;
    }
    static PrcRecord Integer(std::string_view name, int32_t value) {
        return PrcRecord{std::string(name), static_cast<uint32_t>(value)};
    }
};

inline std::vector<uint8_t> WritePrc(const std::vector<PrcRecord>& records) {
    ByteWriter w;
    for (const PrcRecord& r : records) {
        char name[32] = {};
        std::memcpy(name, r.name.data(), r.name.size() < 32 ? r.name.size() : 32);
        w.Raw(name, 32).U32(r.bits);
    }
    return w.bytes();
}

}  // namespace bm::test
