// Path-object files (.sni): the reader on the bytes in memory, then a few
// frames of motion (every orientation mode) and the queueing for the draw
// list; the path objects are freed after each input.

#include "camera/render_view.h"
#include "platform/byte_source.h"
#include "render/frame_constants.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/object_writers.h"
#include "world/path_objects.h"
#include "world/scenario.h"

namespace bm::fuzz {
namespace {

class EveryModel final : public ModelSlotTable {
public:
    bool HasModel(int32_t) const override { return true; }
};

}  // namespace

void FuzzOne(std::span<const uint8_t> data) {
    static const EveryModel models;
    MemorySource source(data);
    if (ReadPathObjects(source)) {
        const RenderView listener;
        for (int frame = 0; frame < 4; ++frame)
            UpdatePathObjects(0.05f, listener);
        DrawList.Models = &models;
        QueuePathObjects(RenderView{});
        ResetModelDrawList();
        DrawList.Models = nullptr;
    }
    FreePathObjects();
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::SniData sni;
    for (int16_t mode = 0; mode <= 4; ++mode)
        test::AddSquarePath(sni, 100.0f * mode, 0, 10, 50, 36, mode, mode, mode == 2 ? "Rotor" : "");
    sni.points[3].turnRate = 100.0f;
    std::vector<std::vector<uint8_t>> seeds = {test::WriteSni(sni)};
    test::SniData one;
    test::AddSquarePath(one, 0, 0, 0, 1, 200, 1, 2);
    one.objects[0].pointCount = 1;
    seeds.push_back(test::WriteSni(one));
    return seeds;
}

}  // namespace bm::fuzz
