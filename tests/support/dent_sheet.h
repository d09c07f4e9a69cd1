#pragma once
// A loaded body model built in memory for the dent tests: a flat sheet of
// (2 half + 1)^2 vertices one unit apart in the x-z plane around the origin
// (y 0, normals up) with its rest copy, one node with one part, and with
// lamp a lamp dummy (kind 20) at (1, 0, 0). Hits from above at the origin
// dent it.

#include "world/model_records.h"

namespace bm::test {

inline void BuildDentSheet(Model& model, int half, bool lamp = true) {
    model = Model{};
    model.nodes.resize(1);
    for (int i = 0; i < 4; ++i)
        model.nodes[0].local[i * 5] = 1.0f;
    model.nodes[0].partCount = 1;
    for (int z = -half; z <= half; ++z) {
        for (int x = -half; x <= half; ++x) {
            MoxVertex v{};
            v.position[0] = static_cast<float>(x);
            v.position[2] = static_cast<float>(z);
            v.normal[1] = 1.0f;
            model.vertices.push_back(v);
            model.restCopy.push_back({{v.position[0], 0.0f, v.position[2]}, {0.0f, 1.0f, 0.0f}});
        }
    }
    ModelPart part;
    part.lastVertex = static_cast<int32_t>(model.vertices.size()) - 1;
    model.parts.push_back(part);
    if (!lamp) return;
    DummyNode dummy;
    dummy.kind = 20;
    dummy.transform[12] = dummy.worldPosition[0] = 1.0f;
    model.nodes[0].firstDummy = 0;
    model.dummies.push_back(dummy);
}

// The vertex at the sheet's centre.
inline size_t DentSheetCentre(int half) {
    const int side = 2 * half + 1;
    return static_cast<size_t>(half * side + half);
}

}  // namespace bm::test
