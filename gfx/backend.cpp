/*
 * Numbers backend objects and answers two lookups: how many vertices a draw reads and which
 * attribute location a vertex element takes.
 */
#include "gfx/backend.h"

#include <atomic>

namespace bm {
namespace {
// Atomic because objects may be created on any thread; relaxed order suffices, as only uniqueness
// matters.
std::atomic<uint32_t> g_nextBackendObjectId{1};
}  // namespace

BackendObject::BackendObject() : id_(g_nextBackendObjectId.fetch_add(1, std::memory_order_relaxed)) {}

uint32_t PrimitiveVertexCount(PrimitiveType type, uint32_t count) {
    // Without this, an empty strip or fan would count one or two vertices. Four triangles read 12
    // vertices as a list, 6 as a strip.
    if (count == 0) return 0;
    switch (type) {
        case PrimitiveType::PointList:
            return count;
        case PrimitiveType::LineList:
            return count * 2;
        case PrimitiveType::LineStrip:
            return count + 1;
        case PrimitiveType::TriangleList:
            return count * 3;
        case PrimitiveType::TriangleStrip:
        case PrimitiveType::TriangleFan:
            return count + 2;
    }
    return 0;
}

int AttributeLocation(DeclUsage usage, uint32_t usageIndex) {
    switch (usage) {
        case DeclUsage::Position:
            return usageIndex == 0 ? 0 : -1;
        case DeclUsage::Normal:
            return usageIndex == 0 ? 1 : -1;
        // The index limits keep the ranges apart: colours end at 3, texture coordinates at 11.
        case DeclUsage::Color:
            return usageIndex < 2 ? static_cast<int>(2 + usageIndex) : -1;
        case DeclUsage::TexCoord:
            return usageIndex < 8 ? static_cast<int>(4 + usageIndex) : -1;
        case DeclUsage::PositionT:
            return usageIndex == 0 ? 12 : -1;
    }
    return -1;
}

}  // namespace bm
