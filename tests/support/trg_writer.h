#pragma once
// Writer of trigger files (".trg"): a 32-byte header, records of 128 bytes
// (centre, three half axes, flag word, a 76-byte name) and the script chunk
// that configures the triggers. Header-only.
//
//   TrgWriter trg;
//   trg.Box("Gate", {0, 0, 100}, {10, 5, 1});
//   trg.script = "Gate = {OnEnter = function() end}";
//   std::vector<uint8_t> bytes = trg.Build();

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

struct TrgRecord {
    std::array<float, 3> centre{};
    std::array<std::array<float, 3>, 3> axes{};  // half axes
    uint32_t flags = 0x40000000u | 0x30000000u;  // active, for every race car
    std::string name;                            // written into 76 bytes, cut there (no terminator when 76)
};

struct TrgWriter {
    uint32_t magic = 0x54524947u;
    uint32_t version = 0x10001u;
    uint16_t columns = 16;
    uint16_t rows = 16;
    std::vector<TrgRecord> records;
    std::string script;
    // Counts written in place of the real ones (-1: the real one).
    int64_t countOverride = -1;
    int64_t scriptSizeOverride = -1;

    // An axis-aligned box of the given half extents.
    TrgRecord& Box(std::string_view name, std::array<float, 3> centre, std::array<float, 3> half,
                   uint32_t flags = 0x70000000u) {
        TrgRecord& r = records.emplace_back();
        r.name = std::string(name);
        r.centre = centre;
        r.axes = {{{half[0], 0.0f, 0.0f}, {0.0f, half[1], 0.0f}, {0.0f, 0.0f, half[2]}}};
        r.flags = flags;
        return r;
    }

    std::vector<uint8_t> Build() const {
        ByteWriter w;
        w.U32(magic).U32(version).U16(columns).U16(rows);
        w.I32(countOverride >= 0 ? static_cast<int32_t>(countOverride)
                                 : static_cast<int32_t>(records.size()));
        w.I32(static_cast<int32_t>(records.size()));
        w.U32(scriptSizeOverride >= 0 ? static_cast<uint32_t>(scriptSizeOverride)
                                      : static_cast<uint32_t>(script.size()));
        w.Zeros(8);
        for (const TrgRecord& r : records) {
            for (float v : r.centre)
                w.F32(v);
            for (const auto& axis : r.axes)
                for (float v : axis)
                    w.F32(v);
            w.U32(r.flags);
            std::string name = r.name.substr(0, 76);
            name.resize(76, '\0');
            w.Bytes(name);
        }
        w.Bytes(script);
        return w.bytes();
    }
};

}  // namespace bm::test
