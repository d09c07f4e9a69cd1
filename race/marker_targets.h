#pragma once
// The cars that the running objectives want marked (the contact markers of
// race mode 20): per objective that asks for one, the target car and the
// marker's size factor. Race control refreshes the list after every
// evaluation of the objectives; the marker drawing reads it.
//
// Thread rule: main thread.

#include <array>
#include <cstddef>
#include <cstdint>

namespace bm {

struct MarkerTarget {
    int32_t Car = -1;
    float Size = 0.0f;
};

inline constexpr int32_t kMaxMarkerTargets = 32;

struct MarkerTargets {
    std::array<MarkerTarget, kMaxMarkerTargets> Entries{};
    int32_t Count = 0;  // entries in use; further targets are left out

    void Clear() { Count = 0; }
    void Add(int32_t car, float size) {
        if (Count < kMaxMarkerTargets) Entries[static_cast<size_t>(Count++)] = MarkerTarget{car, size};
    }
};

// The one list of the process.
MarkerTargets& CurrentMarkerTargets();

}  // namespace bm
