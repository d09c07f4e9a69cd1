#pragma once
// The record of one world pass (RenderWorld), built on the stack for one
// call and handed to the visibility and scene-item steps, and the two lists
// the pass builds per call.

#include <cstdint>

#include "passes/sort_key_pairs.h"
#include "passes/world_pass_state.h"

namespace bm {

struct RenderView;

struct WorldPassContext {
    RenderView* view = nullptr;
    WorldPassInputs inputs;  // the frame's, as RenderWorld was given them
    bool mainView = false;
    int32_t flareArgument = -1;  // 3 in a main view, else -1
    float clock = 0.0f;          // the replay's time while a replay plays, else the race time
    int32_t viewRange = 0;       // radius of the visible chunk area, in chunks
    float camera[3] = {};
    float frustumOrigin[3] = {};
    // Up to five planes (-n, constant): a sphere of centre c and radius r
    // lies wholly outside when (-n) . c - constant > r.
    float planes[5][4] = {};
    int32_t planeCount = 0;
    int32_t itemBudget = 0;
    int32_t trackStart = 0;  // the track window: first and last segment drawn
    int32_t trackEnd = -1;
    int32_t itemCount = 0;
    int32_t trxCount = 0;
};

// The visible chunks of the current pass: {dx^2 + dz^2 in chunks, entry
// number x 2^20 + chunk index}, with the x and z offsets of each entry by
// its entry number (edge chunks repeated outside the grid are moved by
// multiples of 1024). Sorted nearest first after the ranges are collected.
inline constexpr int32_t kMaxViewRange = 15;
inline constexpr int32_t kMaxVisibleChunks = (2 * kMaxViewRange + 1) * (2 * kMaxViewRange + 1);
struct VisibleChunkList {
    KeyPair entries[kMaxVisibleChunks];
    float offsets[kMaxVisibleChunks][2];
    int32_t count = 0;
};
extern VisibleChunkList VisibleChunks;

inline constexpr uint32_t kEntryShift = 20;
inline constexpr uint32_t kChunkIndexMask = (1u << kEntryShift) - 1;

}  // namespace bm
